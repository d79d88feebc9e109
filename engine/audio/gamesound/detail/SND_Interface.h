#pragma once
// The game sound interface: the one object that owns the connection to the
// sound engine, the module's singletons, module start and stop, start-up
// once the start world is loaded, shutdown, reset, the language choice and
// the listener. Every other game sound operation tests the interface's two
// flags (sound enabled, engine started) before it reaches the sound engine.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/window/window.h"
#include "sound/include/SNDinclude.h"

struct OBJ_cl_GameObject;
struct SND_tdstSoundRecord;
struct SND_tdstSoundMix;
struct SND_tdstMicro;
struct SND_tdstMicroCallbacks;
struct VPVS_tdstListenerCallbacks;
class SND_CallbackMgr;

constexpr uint32_t SND_k_ulMixSlotCount = 10;
constexpr uint32_t SND_k_ulIndexSwitchCount = 32;
constexpr uint32_t SND_k_ulSoundDataFolderSize = 260;
constexpr uint32_t SND_k_ulLanguageNameSize = 32;
constexpr uint32_t SND_k_ulExclusiveIds = 65536;

// The interface: one instance on the engine heap, all zero at creation unless
// said otherwise.
struct SND_cl_VeskInterface {
    uint8_t m_ucSpatialLayerOn;     // the volumetric layer of the sound engine was initialised
    uint8_t m_ucDefaultRollOffSet;  // the manager data carried a default roll-off
    char m_szSoundDataFolder[SND_k_ulSoundDataFolderSize];  // always ends in a backslash once read
    SND_tdstSoundRecord* m_pstDefaultSoundRecord;  // one reference held
    SND_tdstSoundMix* m_pstDefaultMix;             // activated at the end of start-up
    uint8_t m_ucTopMixPriority;                    // highest occupied mix slot
    void* m_pvProjectData;                         // the project file's bytes, kept while the engine lives
    BAS_st_Array<void*> m_stLineDucks;             // line levels to restore after a delay (records)
    BAS_st_Array<void*> m_stPlayingEvents;         // requests started on game objects (records)
    BAS_st_Array<void*> m_stPendingPlays;          // plays waiting for their time (records)
    BAS_st_ArrayBase m_stVolumetricSounds;         // volumetric sound entries, by value
    SND_tdstSoundMix* m_apstMixSlots[SND_k_ulMixSlotCount];  // one active mix per priority
    uint8_t m_ucTalkMixActive;                     // adds level table 3 to the sound types' levels
    uint8_t m_ucDuckSwitch;                        // adds level table 2
    BAS_st_ArrayBase m_stSwitchValues;             // byte-keyed switch values, by value
    BAS_st_ArrayBase m_stTwoKeyValues;             // values keyed by two bytes, by value
    uint8_t m_aucLine1Gates[2];                    // the level gate and the mute gate of volume line 1
    int32_t m_lDistanceModel;                      // set by the AI, read by the roll-off callback
    uint8_t m_aucIndexSwitches[SND_k_ulIndexSwitchCount];
    uint8_t m_ucAllPaused;
    float m_fMasterFadeLevel;                      // dB of the video sound type
    float m_fMasterFadeTarget;
    float m_fMasterFadeRate;                       // dB per second; 0: no fade
    float m_fMasterFadeTime;                       // seconds of the last fade step
    int32_t m_lCurrentEnvironment;                 // environment slot, -1 none
    int32_t m_lPreviousEnvironment;
    uint8_t m_uc3DMode;
    uint8_t m_ucEAXWanted;
    uint8_t m_ucFirstPlayDone;
    int32_t m_lLineEffectId;                       // the user effect's id
    void* m_pvLineEffectChain;                     // its chain handle
    uint8_t m_ucLineEffectSlot;                    // the effect's index in its chain (0)
    // Sound enabled, engine started and project failed, as one record: the
    // sound engine's error report reads the first two and sets the third
    // through the game link while the project loads.
    SND_st_VeskInterfaceFlags m_stFlags;
    uint32_t m_ulSpatialWord;                      // always 0
    uint8_t m_ucLineEffectCreated;
    int32_t m_lSubtitleKey;                        // -1: none
    int32_t m_lSubtitleRequest;                    // -1: none
    BAS_st_Array<void*> m_stBodyEvents;            // requests started on physics bodies (records)
    BAS_st_ArrayBase m_stKeyedPositions;           // by value
    // One enable byte per 16-bit exclusive id (0: sequences start no event
    // of that id); made when an id is first disabled, null: all enabled.
    uint8_t* m_pucExclusiveEnabled;
};

// The sound module record: its existence tells other modules that the sound
// module is present.
struct SND_tdstSoundModuleRecord {
    uint32_t ulDirectoryIndex;
    uint32_t ulKey;
};

// ---- Singletons (created by the module start, released by its stop) ---------------------------
// (The sound manager data, SND_g_pstSoundManagerData, is declared with its record.)
extern SND_cl_VeskInterface* SND_g_poInterface;
extern SND_CallbackMgr* SND_g_poCallbackMgr;
extern SND_tdstSoundModuleRecord* SND_g_pstSoundModuleRecord;
extern uint32_t* SND_g_pulMicroKeyCounter;
// Set while the sound engine changes its language (its file hooks then serve
// objects out of sound.bin).
extern bool SND_g_bLanguageSwitchInProgress;
extern char SND_g_szLanguageName[SND_k_ulLanguageNameSize];
// The listener added at start-up; null when there is none.
extern SND_tdstMicro* SND_g_pstListener;

// The listener's callbacks handed to the sound engine at start-up (position,
// velocity, front, top) and the two the volumetric layer reads; the callback
// manager fills them; an empty slot takes the sound engine's default.
extern SND_tdstMicroCallbacks SND_g_stListenerCallbacks;
extern VPVS_tdstListenerCallbacks SND_g_stVolumetricListenerCallbacks;

// ---- Accessors ---------------------------------------------------------------------------------
inline SND_cl_VeskInterface* SND_fn_poGetInterface() { return SND_g_poInterface; }
// The interface exists and its flag is set.
bool SND_fn_bSoundEnabled();
bool SND_fn_bEngineStarted();
// Both flags: requests may reach the sound engine.
bool SND_fn_bInterfaceReady();
// Whether a start-up succeeded since the process began (for the run report).
bool SND_fn_bStartedOnce();
// The sound module record exists (between module start and stop).
bool SND_fn_bSoundModuleRecordExists();

// The enable byte of an exclusive id: true without the interface or when
// the id was never disabled. Setting does nothing without the interface.
bool SND_fn_bIsExclusiveEnabled(uint16_t uwId);
void SND_fn_vSetExclusiveEnabled(uint16_t uwId, uint8_t ucEnabled);

// The world loader names each main world it loads; nothing without the record.
void SND_fn_vSetSoundModuleRecord(uint32_t ulDirectoryIndex, uint32_t ulKey);

// ---- Module ------------------------------------------------------------------------------------
// Module start: the module record, the interface (and its sound thread), the
// microphone key counter, the manager data with its defaults, and the loaders
// of the sound record types.
void SND_fn_vCreateSoundModule();
// Module stop: the interface destroyed (its thread joined), every singleton freed.
void SND_fn_vDestroySoundModule();
SND_cl_VeskInterface* SND_fn_poCreateInterface();
void SND_fn_vDestroyInterface();
// Start-up, once the start world's record has loaded: true when started. A
// false start leaves every game sound operation doing nothing. In fixed
// steps the calling thread's C run-time generator is then seeded with
// SND_k_ulFixedStepRandomSeed in place of the sound engine's time of day.
constexpr unsigned int SND_k_ulFixedStepRandomSeed = 1;
bool SND_fn_bStartInterface();
// Stops the sound engine; engine started stays set, sound enabled is cleared.
void SND_fn_vShutdownSound(SND_cl_VeskInterface* poInterface);
// Only when started: stops every sound and empties the per-world state.
void SND_fn_vResetInterface(SND_cl_VeskInterface* poInterface);
// The engine's language (true) or language 1 (false); only when started.
void SND_fn_vSetLanguage(uint8_t ucSwitch);
void SND_fn_vReleaseListener();
void SND_fn_vResetListener();
// Relocation step of the module's records.
void SND_fn_vRelocateSoundModule();
