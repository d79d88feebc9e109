#pragma once
// Sound records (type 20179), sound banks (19915) and the three sound
// actions (20112 bank event, 13968 mix, 23184 volumetric): reference-counted
// bigfile records with their loaders, release, copy and relocation steps.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct SND_tdstEventRecord;
struct SND_tdstSoundMix;

constexpr uint16_t SND_k_TypeSoundRecord = 20179;
constexpr uint16_t SND_k_TypeSoundBank = 19915;
constexpr uint16_t SND_k_TypeBankEventAction = 20112;
constexpr uint16_t SND_k_TypeMixAction = 13968;
constexpr uint16_t SND_k_TypeVolumetricAction = 23184;
constexpr uint32_t SND_k_SoundRecordIds = 4;
constexpr uint32_t SND_k_NoKey = 0xFFFFFFFFu;

struct SND_tdstVector3 {
    float x, y, z;
};

struct SND_tdstSoundRecord {
    uint16_t uwReferenceCount;
    uint8_t ucVolumetricCreated;
    uint8_t ucLoaded;
    uint32_t ulVersionFlags;      // low 16: flags (bit 0 extension, bit 1 list mode); high 16: format version
    void* pvOwned;
    uint8_t aucBytes[4];          // aucBytes[3] bit 1: the bank key is in the record
    float fParam6;
    float fAngle;                 // degrees
    uint32_t ulIdCount;           // at most 4
    int32_t alIds[SND_k_SoundRecordIds];
    int32_t lEventId;
    SND_tdstVector3 astVectors[4];
    float fParam5;
    float fParam4;
    float fParam3;
    float fParam2;
    uint32_t ulParam1;
    float fVolumeOffset;
    float fLength;
    uint32_t ulBankKey;
    uint8_t ucKind;
    uint8_t ucListMode;
    uint8_t ucSoundType;
};

struct SND_tdstSoundBank {
    uint16_t uwReferenceCount;
    uint8_t ucFlags;              // bit 0: proximity bank
    uint8_t ucRecordCount;
    uint32_t ulBankId;            // -1 none
    float fRadius;                // -1: no limit
    BAS_st_Array<SND_tdstEventRecord*> stEvents;
    uint8_t ucOwnId;
    uint8_t ucFailed;
};

constexpr uint8_t SND_k_BankFlag_Proximity = 0x01;

// The header every sound action begins with.
struct SND_tdstSoundAction {
    uint16_t uwReferenceCount;
    void* pvOwned;
    uint8_t ucFlags;              // bit 0: fire once
    uint8_t ucType;               // 3, 4 or 5
    uint8_t ucTriggerKind;        // 0 to 6
    uint32_t ulFireCount;
};

struct SND_tdstBankEventAction {
    SND_tdstSoundAction stHeader;
    uint8_t ucUseCaller;
    float fDelay;
    int32_t lRequest;
    uint32_t ulBankSlot;          // 0 to 19
    uint8_t ucEventIndex;
    void* pvObject;               // game object, held
};

struct SND_cl_MTParams {
    SND_tdstSoundAction stHeader;
    SND_tdstSoundMix* pstMix;     // held
    uint8_t ucFadeCurve;
    uint8_t ucReleaseCurve;
    float fFadeTime;
    float fReleaseFadeTime;
    float fDuration;              // -1 unlimited
};

struct SND_tdstVolumetricAction {
    SND_tdstSoundAction stHeader;
    uint8_t ucMask;               // bit i selects override i + 1
    uint32_t ulSubVersion;
    SND_tdstSoundRecord* pstRecord;  // held
    float fOverride1;
    float fOverride2;
    uint32_t ulOverride3;
    float afOverride456[3];
    float fOverride7;
    uint8_t ucFadeCurve;
    float fFadeTime;
    void* pvObject;               // game object, held
};

constexpr uint8_t SND_k_ActionFlag_Once = 0x01;
constexpr uint8_t SND_k_ActionBankEvent = 3;
constexpr uint8_t SND_k_ActionMix = 4;
constexpr uint8_t SND_k_ActionVolumetric = 5;

// ---- Sound records ---------------------------------------------------------------------------
// The defaults, reference count 0.
SND_tdstSoundRecord* SND_fn_poNewSoundRecord();
void* SND_fn_pvLoadSoundRecord(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads the body; ulOwnKey is the key of the record's own entry (its bank key
// unless the record names one). More than 4 ids keep four and consume the
// rest, with a message. False when the data runs out.
bool SND_fn_bReadSoundRecord(SND_tdstSoundRecord* poRecord, ByteReader& data, uint32_t ulOwnKey);
void SND_fn_vReleaseSoundRecord(SND_tdstSoundRecord* poRecord);
void SND_fn_vFixUpSoundRecord(SND_tdstSoundRecord* poRecord);
void SND_fn_vCopySoundRecord(SND_tdstSoundRecord* poDestination, const SND_tdstSoundRecord* poSource);

// ---- Sound banks ---------------------------------------------------------------------------------
SND_tdstSoundBank* SND_fn_poNewSoundBank();
void* SND_fn_pvLoadSoundBank(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reads the body (event records in their places); false when the data runs
// out (what was read stays, so it is released with the bank).
bool SND_fn_bReadSoundBank(SND_tdstSoundBank* poBank, ByteReader& data, ByteReader& keys);
void SND_fn_vReleaseSoundBank(SND_tdstSoundBank* poBank);
void SND_fn_vFixUpSoundBank(SND_tdstSoundBank* poBank);
// Copies id, radius, flags and own id; the events are copied into event
// records of the destination's own, so each bank frees only its own.
void SND_fn_vCopySoundBank(SND_tdstSoundBank* poDestination, const SND_tdstSoundBank* poSource);
SND_tdstEventRecord* SND_fn_pGetBankEvent(const SND_tdstSoundBank* poBank, uint32_t ulIndex);
// The event reference (id slot) of an entry; null for a gap, a failed bank or
// an index past the events.
int32_t* SND_fn_ulGetBankEventData(const SND_tdstSoundBank* poBank, uint32_t ulIndex);
uint32_t SND_fn_ulGetBankEventCount(const SND_tdstSoundBank* poBank);
uint8_t SND_fn_ucGetBankFlags(const SND_tdstSoundBank* poBank);
uint32_t SND_fn_ulGetBankId(const SND_tdstSoundBank* poBank);

// ---- Sound actions -----------------------------------------------------------------------------------
void* SND_fn_pvLoadBankEventAction(int32_t lEntry, const LOA_st_LoadContext& roContext);
void* SND_fn_pvLoadMixAction(int32_t lEntry, const LOA_st_LoadContext& roContext);
void* SND_fn_pvLoadVolumetricAction(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Bodies of the three actions (keys from the key list); false when cut short.
bool SND_fn_bReadBankEventAction(SND_tdstBankEventAction* poAction, ByteReader& data, ByteReader& keys);
bool SND_fn_bReadMixAction(SND_cl_MTParams* poAction, ByteReader& data, ByteReader& keys);
bool SND_fn_bReadVolumetricAction(SND_tdstVolumetricAction* poAction, ByteReader& data, ByteReader& keys);
// Lowers the reference count of any sound action; at zero releases what it
// holds (by type), forgets it in the loader and frees it.
void SND_fn_vReleaseSoundReference(void* pvAction);
void SND_fn_vFixUpSoundAction(void* pvAction);

// Registers the loaders of the sound records: manager data, sound records,
// banks, mixes, the three actions and sound sets.
void SND_fn_vRegisterResourceLoaders();
