#pragma once
// The sound manager data (bigfile type 19758): the game's volume lines,
// sound types and channels, category names, environment slots and the three
// level tables from which every sound type's level is recomputed.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct SND_cl_VeskInterface;

constexpr uint16_t SND_k_TypeSoundManager = 19758;
constexpr uint32_t SND_k_VolumeLines = 8;
constexpr uint32_t SND_k_SoundTypes = 40;
constexpr uint32_t SND_k_Channels = 16;
constexpr uint32_t SND_k_Categories = 32;
constexpr uint32_t SND_k_EnvironmentSlots = 32;
constexpr uint32_t SND_k_NameChars = 128;
constexpr uint32_t SND_k_EnvironmentNameChars = 64;
constexpr uint32_t SND_k_TypeWords = 10;
constexpr uint32_t SND_k_TalkSoundType = 39;

struct SND_tdstVolumeLine {
    int32_t lId;                     // the sound engine's; -1 until registered
    float fLevel;                    // dB
    char szName[SND_k_NameChars];
};

struct SND_tdstSoundType {
    int32_t lSoundObjectType;        // -1 for the filler types
    int32_t lSpatialType;            // -1 for the filler types
    SND_tdstVolumeLine* pstLine;
    float fLevel;                    // dB
    char szName[SND_k_NameChars];
    uint32_t aulWords[SND_k_TypeWords];  // word k of 0: the line effect applies for index k
    uint8_t ucLineIndex;
    uint8_t ucNoObject;
    uint8_t ucByte3;                 // the F-bit-3 byte
    uint8_t ucRollOff;
    uint8_t ucEffectAttached;
};

struct SND_tdstChannel {
    char szName[SND_k_NameChars];
    uint8_t ucMaxPlaying;
    uint8_t ucByte2;
    uint8_t ucPlaying;
    uint8_t ucByte4;
};

struct SND_tdstEnvironmentSlot {
    uint32_t ulEffectId;
    uint32_t ulPriority;
    char szName[SND_k_EnvironmentNameChars];
};

struct SND_tdstSoundManagerData {
    uint8_t ucFormat;                // F
    uint32_t ulOptions;              // G
    char szTitle1[SND_k_NameChars];
    char szTitle2[SND_k_NameChars];
    uint8_t ucLoaded;
    uint8_t ucVolumeLineCount;
    uint8_t ucSoundTypeCount;
    uint8_t ucChannelCount;
    SND_tdstVolumeLine astVolumeLines[SND_k_VolumeLines];
    SND_tdstSoundType astSoundTypes[SND_k_SoundTypes];
    SND_tdstChannel astChannels[SND_k_Channels];
    float afRollOff[4];
    char aszCategories[SND_k_Categories][SND_k_NameChars];
    float fNearDistance;
    float fFarDistance;
    SND_tdstEnvironmentSlot astEnvironments[SND_k_EnvironmentSlots];
    float afLevelTable1[SND_k_SoundTypes];
    float afLevelTable2[SND_k_SoundTypes];
    float afLevelTable3[SND_k_SoundTypes];
};

// Format flags (F) and option flags (G).
constexpr uint8_t SND_k_ManagerF_RollOff = 0x01;
constexpr uint8_t SND_k_ManagerF_Titles = 0x02;
constexpr uint8_t SND_k_ManagerF_TypeRollOff = 0x04;
constexpr uint8_t SND_k_ManagerF_TypeByte3 = 0x08;
constexpr uint8_t SND_k_ManagerF_Distances = 0x80;
constexpr uint32_t SND_k_ManagerG_TypeWords = 0x01;
constexpr uint32_t SND_k_ManagerG_Environments = 0x02;

// The one block, made at module start.
extern SND_tdstSoundManagerData* SND_g_pstSoundManagerData;

// Module start and stop: the block with its defaults; its release.
void SND_fn_vCreateSoundManagerData();
void SND_fn_vDestroySoundManagerData();
void SND_fn_vInitSoundManagerData(SND_tdstSoundManagerData* pstData);
// Loader of type 19758: the block, read afresh from the entry.
void* SND_fn_pLoadSoundManagerData(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads the body into the block (defaults first). A record with more than 8
// volume lines, 40 sound types or 16 channels, or a sound type naming a line
// at or past the line count, is refused: defaults kept, loaded flag clear,
// message. Longer texts are cut to their fields and the rest consumed.
bool SND_fn_bReadSoundManagerData(SND_tdstSoundManagerData* pstData, ByteReader& data);
// Level of every type from the tables and the interface's duck switch and
// talk mix active flag (both taken as clear without the interface).
void SND_fn_vComputeVolumeLineLevels();
// Negative distances are ignored, and a far distance below the near one.
void SND_fn_vSetNearDistance(float fDistance);
void SND_fn_vSetFarDistance(float fDistance);
// Start-up: the volume lines, sound types and channels registered with the
// sound engine; false without the block or the interface.
bool SND_fn_bRegisterSoundTypes(SND_cl_VeskInterface* poInterface);

// The line effect: the game's low-pass effect in a chain of its own that a
// sound type's sound-object type runs through (only while sound is enabled;
// every operation does nothing without the effect).
bool SND_fn_bCreateLineEffect(SND_cl_VeskInterface* poInterface);
void SND_fn_vDestroyLineEffect(SND_cl_VeskInterface* poInterface);
// Types at or above the sound type count, or attached already, are left.
void SND_fn_vAttachLineEffectToType(SND_cl_VeskInterface* poInterface, uint32_t ulType);
// Every type whose word k (0 to 9) is 0.
void SND_fn_vAttachLineEffect(uint32_t ulIndex);
// Parameter 0 of the effect on one type, and the effect on or off.
void SND_fn_vSetVolumeLineEffectParam(SND_cl_VeskInterface* poInterface, uint32_t ulType, uint8_t ucOn, float fValue);
void SND_fn_vSetLineEffectParamAll(uint32_t ulIndex, uint8_t ucOn, float fValue);

// Relocation step of the block (each sound type points at its volume line).
void SND_fn_vFixUpSoundManagerData(SND_tdstSoundManagerData* pstData);
