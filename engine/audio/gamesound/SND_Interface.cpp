/*
 * Owns the sound interface object and the module's global state, and takes them through creation,
 * start, reset, language change, shutdown and relocation. Creating the module allocates the
 * objects and starts the sound thread; SND_fn_bStartInterface can bring up the sound engine only
 * after the sound manager data is loaded. The flags ucEnabled and ucStarted tell the rest of the
 * code, the sound thread included, how far this has come. Shutdown and language changes hold the
 * thread, and destruction stops it before freeing what it reads.
 */
#include "engine/audio/gamesound/detail/SND_Interface.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Data.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_LiveRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Play.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/detail/SND_Thread.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/text/TXT.h"
#include "platform/window/window.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/VPSP.h"

SND_cl_VeskInterface* SND_g_poInterface = nullptr;
SND_CallbackMgr* SND_g_poCallbackMgr = nullptr;
SND_tdstSoundModuleRecord* SND_g_pstSoundModuleRecord = nullptr;
uint32_t* SND_g_pulMicroKeyCounter = nullptr;
bool SND_g_bLanguageSwitchInProgress = false;
char SND_g_szLanguageName[SND_k_ulLanguageNameSize] = {};
SND_tdstMicro* SND_g_pstListener = nullptr;
SND_tdstMicroCallbacks SND_g_stListenerCallbacks = {};
VPVS_tdstListenerCallbacks SND_g_stVolumetricListenerCallbacks = {};

namespace {

// Set by the first start that runs to its end and left set by shutdown, so it tells about the
// past, not about the present state.
bool sndInterface_bStartedOnce = false;

// The flags are read by the sound thread while the main thread sets them.
uint8_t sndInterface_ucLoad(const uint8_t& ucFlag) { return __atomic_load_n(&ucFlag, __ATOMIC_ACQUIRE); }
// The release store pairs with the acquire load above: a thread that sees the new flag value also
// sees what was written before it.
void sndInterface_vStore(uint8_t& ucFlag, uint8_t ucValue) { __atomic_store_n(&ucFlag, ucValue, __ATOMIC_RELEASE); }

// Frees the records and then the array that points to them, for an interface that is going away.
// Null places are allowed.
void sndInterface_vFreeRecords(BAS_st_Array<void*>* pstArray) {
    for (uint32_t i = 0; i < pstArray->m_ulCount; ++i)
        if (void* pvRecord = *BAS_fn_pGetElement(pstArray, i)) MEM_fn_vFree(pvRecord);
    BAS_fn_vFreeArray(pstArray);
}

// Frees the records but only clears the array, as the interface stays in use after a reset.
void sndInterface_vEmptyRecords(BAS_st_Array<void*>* pstArray) {
    for (uint32_t i = 0; i < pstArray->m_ulCount; ++i)
        if (void* pvRecord = *BAS_fn_pGetElement(pstArray, i)) MEM_fn_vFree(pvRecord);
    BAS_fn_vClearArray(pstArray);
}

void sndInterface_vRelocateRecords(BAS_st_Array<void*>* pstArray) {
    // The array's storage is brought up to date first, because the record pointers visited below
    // lie in it.
    BAS_fn_vRelocateArrayData(pstArray);
    for (uint32_t i = 0; i < pstArray->m_ulCount; ++i) {
        void** ppvRecord = BAS_fn_pGetElement(pstArray, i);
        MEM_fn_vRelocatePointer(ppvRecord);
        // The record is marked at its new address. Pointers inside it are not followed here, so a
        // record type that gains any needs its own handling.
        if (MEM_fn_bShouldFollow(*ppvRecord)) MEM_fn_bBeginRelocation(*ppvRecord);
    }
}

// The volumetric layer reads the listener as three floats.
void sndInterface_vListenerPosition(float* pfOut) {
    // Without a callback or a listener the caller's three floats stay unchanged.
    if (!SND_g_stListenerCallbacks.pfnPosition || !SND_g_pstListener) return;
    // Starts from the caller's values, so a callback that writes nothing leaves the position as it
    // was.
    _SND_tdstVectorFloat stVector = {pfOut[0], pfOut[1], pfOut[2]};
    SND_g_stListenerCallbacks.pfnPosition(SND_g_pstListener, &stVector);
    pfOut[0] = stVector.x;
    pfOut[1] = stVector.y;
    pfOut[2] = stVector.z;
}

void sndInterface_vListenerFront(float* pfOut) {
    if (!SND_g_stListenerCallbacks.pfnFront || !SND_g_pstListener) return;
    _SND_tdstVectorFloat stVector = {pfOut[0], pfOut[1], pfOut[2]};
    SND_g_stListenerCallbacks.pfnFront(SND_g_pstListener, &stVector);
    pfOut[0] = stVector.x;
    pfOut[1] = stVector.y;
    pfOut[2] = stVector.z;
}

// Meant for blocks that hold no pointers: the block is marked, and nothing inside it is followed.
void sndInterface_vRelocateBlock(void* pvBlock) {
    if (pvBlock && MEM_fn_bShouldFollow(pvBlock)) MEM_fn_bBeginRelocation(pvBlock);
}

}  // namespace

bool SND_fn_bSoundEnabled() {
    const SND_cl_VeskInterface* po = SND_g_poInterface;
    return po && sndInterface_ucLoad(po->m_stFlags.ucEnabled);
}

bool SND_fn_bEngineStarted() {
    const SND_cl_VeskInterface* po = SND_g_poInterface;
    return po && sndInterface_ucLoad(po->m_stFlags.ucStarted);
}

bool SND_fn_bStartedOnce() { return sndInterface_bStartedOnce; }

// Enabled is set once the sound engine is up, started only after the settings, project and sound
// types are handled. During the steps between them a first start is not yet ready.
bool SND_fn_bInterfaceReady() { return SND_fn_bSoundEnabled() && SND_fn_bEngineStarted(); }

bool SND_fn_bSoundModuleRecordExists() { return SND_g_pstSoundModuleRecord != nullptr; }

// Ids count as enabled by default: with no interface or no table the answer is true. The table is
// indexed directly, so the id must be below SND_k_ulExclusiveIds.
bool SND_fn_bIsExclusiveEnabled(uint16_t uwId) {
    const SND_cl_VeskInterface* po = SND_g_poInterface;
    return !po || !po->m_pucExclusiveEnabled || po->m_pucExclusiveEnabled[uwId] != 0;
}

void SND_fn_vSetExclusiveEnabled(uint16_t uwId, uint8_t ucEnabled) {
    SND_cl_VeskInterface* po = SND_g_poInterface;
    if (!po) return;
    if (!po->m_pucExclusiveEnabled) {
        // Enabling an id needs no table, as a missing table already means enabled.
        if (ucEnabled) return;
        po->m_pucExclusiveEnabled = static_cast<uint8_t*>(MEM_fn_pvAlloc(SND_k_ulExclusiveIds));
        // Filled with 1 so that the first disabled id changes nothing else: disabling id 7 creates
        // a table of ones and then clears entry 7 alone.
        std::memset(po->m_pucExclusiveEnabled, 1, SND_k_ulExclusiveIds);
    }
    po->m_pucExclusiveEnabled[uwId] = ucEnabled;
}

void SND_fn_vSetSoundModuleRecord(uint32_t ulDirectoryIndex, uint32_t ulKey) {
    if (!SND_g_pstSoundModuleRecord) return;
    SND_g_pstSoundModuleRecord->ulDirectoryIndex = ulDirectoryIndex;
    SND_g_pstSoundModuleRecord->ulKey = ulKey;
}

// ---- Module ------------------------------------------------------------------------------------

void SND_fn_vCreateSoundModule() {
    SND_g_pstSoundModuleRecord =
        static_cast<SND_tdstSoundModuleRecord*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundModuleRecord)));
    SND_g_pstSoundModuleRecord->ulDirectoryIndex = 0;
    SND_g_pstSoundModuleRecord->ulKey = 0;
    // This also starts the sound thread, while ucEnabled is still 0 from the cleared memory.
    SND_fn_poCreateInterface();
    SND_g_pulMicroKeyCounter = static_cast<uint32_t*>(MEM_fn_pvAlloc(sizeof(uint32_t)));
    *SND_g_pulMicroKeyCounter = 0;
    *SND_g_pulMicroKeyCounter = 1;
    SND_g_poCallbackMgr = SND_fn_poNewCallbackMgr();
    SND_g_stListenerCallbacks = SND_fn_stGetMicroCallbacks();
    // The two adapters call through SND_g_stListenerCallbacks, which is why it is filled first.
    SND_g_stVolumetricListenerCallbacks = {sndInterface_vListenerPosition, sndInterface_vListenerFront};
    SND_fn_vCreateSoundManagerData();
    SND_fn_vCreateSoundPools();
    SND_fn_vRegisterResourceLoaders();
}

void SND_fn_vDestroySoundModule() {
    // The thread first: it reads the interface and the table.
    SND_fn_vStopSoundThread();
    // A sound engine still up goes down before the interface it calls back.
    if (SND_g_poInterface && SND_g_poInterface->m_stFlags.ucEnabled) SND_fn_vShutdownSound(SND_g_poInterface);
    // The thread is stopped once more inside this call, so SND_fn_vStopSoundThread has to accept a
    // thread that is already stopped. The same holds for the hold and release made by
    // SND_fn_vShutdownSound just before.
    if (SND_g_poInterface) SND_fn_vDestroyInterface();
    // Each global is set to null after its block is freed, so the null tests elsewhere, relocation
    // included, pass over it.
    if (SND_g_pstSoundModuleRecord) MEM_fn_vFree(SND_g_pstSoundModuleRecord);
    SND_g_pstSoundModuleRecord = nullptr;
    if (SND_g_pulMicroKeyCounter) MEM_fn_vFree(SND_g_pulMicroKeyCounter);
    SND_g_pulMicroKeyCounter = nullptr;
    if (SND_g_poCallbackMgr) SND_fn_vDeleteCallbackMgr(SND_g_poCallbackMgr);
    SND_g_poCallbackMgr = nullptr;
    SND_fn_vDestroySoundManagerData();
    SND_fn_vDestroySoundPools();
    SND_fn_vPublishGameSoundLink(nullptr);
    SND_fn_vCloseSoundBin();
    SND_fn_vFreeSoundFat();
}

SND_cl_VeskInterface* SND_fn_poCreateInterface() {
    auto* po = static_cast<SND_cl_VeskInterface*>(MEM_fn_pvAlloc(sizeof(SND_cl_VeskInterface)));
    // Zeroed memory gives cleared flags, empty arrays and null pointers, the state that the tests
    // in start and destruction count on.
    std::memset(static_cast<void*>(po), 0, sizeof(SND_cl_VeskInterface));
    po->m_pstDefaultSoundRecord = SND_fn_poNewSoundRecord();
    // The interface's own reference, given up in SND_fn_vDestroyInterface.
    ++po->m_pstDefaultSoundRecord->uwReferenceCount;
    po->m_pstDefaultMix = SND_fn_poNewSoundMix();
    // The default mix begins inactive; SND_fn_bStartInterface activates it near its end.
    po->m_pstDefaultMix->ucActive = 0;
    po->m_pstDefaultMix->ucSuspended = 0;
    po->m_pstDefaultMix->ucPriority = 0;
    po->m_lCurrentEnvironment = -1;
    po->m_lPreviousEnvironment = -1;
    po->m_lSubtitleKey = -1;
    po->m_lSubtitleRequest = -1;
    SND_g_szLanguageName[0] = 0;
    // Published only once its fields are set, and before the thread starts, because the thread
    // reads the interface.
    SND_g_poInterface = po;
    SND_fn_vStartSoundThread();
    return po;
}

void SND_fn_vDestroyInterface() {
    SND_cl_VeskInterface* po = SND_g_poInterface;
    if (!po) return;
    // The thread reads the interface: it is joined first.
    SND_fn_vStopSoundThread();
    // Cleared before anything is freed, so SND_fn_bSoundEnabled and the other queries already
    // answer as if there were no interface.
    SND_g_poInterface = nullptr;
    sndInterface_vFreeRecords(&po->m_stPlayingEvents);
    sndInterface_vFreeRecords(&po->m_stBodyEvents);
    sndInterface_vFreeRecords(&po->m_stPendingPlays);
    sndInterface_vFreeRecords(&po->m_stLineDucks);
    // The sound record is reference-counted, so only the interface's share is given up. The mix
    // below is freed outright, after it is taken out of the live records that relocation visits.
    if (po->m_pstDefaultSoundRecord) SND_fn_vReleaseSoundRecord(po->m_pstDefaultSoundRecord);
    if (po->m_pstDefaultMix) {
        SND_fn_vForgetLiveRecord(po->m_pstDefaultMix);
        MEM_fn_vFree(po->m_pstDefaultMix);
    }
    BAS_fn_vFreeArray(&po->m_stSwitchValues);
    BAS_fn_vFreeArray(&po->m_stTwoKeyValues);
    BAS_fn_vFreeArray(&po->m_stVolumetricSounds);
    BAS_fn_vFreeArray(&po->m_stKeyedPositions);
    if (po->m_pucExclusiveEnabled) MEM_fn_vFree(po->m_pucExclusiveEnabled);
    SND_fn_vFreeProjectData(po);
    MEM_fn_vFree(po);
}

// ---- Start-up and shutdown ---------------------------------------------------------------------

bool SND_fn_bStartInterface() {
    SND_cl_VeskInterface* po = SND_g_poInterface;
    // Nothing has been changed when this returns false, so the caller can try again once the sound
    // manager data is loaded.
    if (!po || !SND_g_pstSoundManagerData || !SND_g_pstSoundManagerData->ucLoaded) return false;
    LOA_fn_vAddPendingWorkHook(SND_fn_bCommitBankLoads);
    po->m_aucLine1Gates[0] = 1;
    po->m_aucLine1Gates[1] = 0;
    po->m_lDistanceModel = 0;
    po->m_lSubtitleKey = -1;
    // Every switch starts at 1; SND_fn_vResetInterface puts back the same state.
    std::memset(po->m_aucIndexSwitches, 1, sizeof(po->m_aucIndexSwitches));
    SND_g_lCurrentLanguageId = LOC_fn_lGetLanguage();
    // The sound engine's error report and its texts read the link from here on.
    SND_fn_vPublishGameSoundLink(po);

    HWND hWindow = SND_g_stServices.m_pfnGetMainWindow();
    // Without a main window, both the window and the instance are passed on as null.
    void* hInstance = hWindow ? reinterpret_cast<void*>(GetWindowLongA(hWindow, GWL_HINSTANCE)) : nullptr;
    const SND_tdstInitRecord stRecord = {hInstance, hWindow, "."};
    if (!SND_fn_bInitSound(&stRecord)) {
        sndInterface_vStore(po->m_stFlags.ucEnabled, 0);
        // The engine may be up without its renderer: take it down again.
        SND_fn_bDesInitSound();
        return false;
    }
    // The sound engine seeds this thread's C run-time generator from the
    // time of day; a run in fixed steps draws the same every time.
    if (TIM_fn_bFixedStep()) CRT_srand(SND_k_ulFixedStepRandomSeed);
    // The listener callbacks are handed over before SND_fn_vResetListener adds the listener below.
    SND_fn_vSetMicroCallbacks(&SND_g_stListenerCallbacks);
    // Set before the steps that can still fail. A false return from here on leaves the engine up
    // and the flag set, and by that flag SND_fn_vDestroySoundModule knows it must shut the engine
    // down.
    sndInterface_vStore(po->m_stFlags.ucEnabled, 1);
    if (!SND_fn_bReadSoundIni(po)) return false;
    if (!SND_fn_bLoadProject(po)) return false;
    SND_fn_vResetListener();
    SND_fn_bCreateLineEffect(po);
    SND_fn_vSetSoundDopplerFactor(0.0f);
    // The flag keeps the spatial layer from being initialised twice; shutdown clears it after
    // VPVS_Desinit.
    if (!po->m_ucSpatialLayerOn) {
        VPVS_Init(&SND_g_stVolumetricListenerCallbacks);
        po->m_ucSpatialLayerOn = 1;
    }
    // The types' roll-off callbacks come with their registration.
    SND_fn_bRegisterSoundTypes(po);
    SND_fn_vActivateSoundMix(po->m_pstDefaultMix, 0, 0.0f, 0.0f, 0, 0.0f);
    // Comes last, since reset and language changes test this flag and need all of the above in
    // place.
    sndInterface_vStore(po->m_stFlags.ucStarted, 1);
    sndInterface_bStartedOnce = true;
    return true;
}

void SND_fn_vShutdownSound(SND_cl_VeskInterface* po) {
    if (!po) return;
    // The thread waits until sound enabled is clear: it never calls a
    // sound engine that is going down.
    SND_fn_vHoldSoundThread();
    // The listener and the line effect are taken down while the sound engine still exists.
    SND_fn_vReleaseListener();
    SND_fn_vDestroyLineEffect(po);
    // If the engine is not enabled, its own teardown is skipped, but the listener, the volume
    // lines and the array are still dealt with.
    if (po->m_stFlags.ucEnabled) {
        if (po->m_ucSpatialLayerOn) {
            // The volumetric sounds are forgotten before the layer that plays them is closed.
            SND_fn_vForgetVolumetricSounds();
            VPVS_Desinit();
            po->m_ucSpatialLayerOn = 0;
        }
        // What the banks and the project loaded goes before the engine does.
        SND_fn_vUnloadAllBanks();
        SND_fn_vDropAtomicObject(SND_k_ulProjectId);
        SND_fn_bDesInitSound();
    }
    // The sound engine's volume lines went with it: a late call must not
    // reach them.
    SND_fn_vForgetEngineVolumeLines();
    BAS_fn_vFreeArray(&po->m_stVolumetricSounds);
    // Cleared before the thread is let go, so that its first look at the flag already finds sound
    // disabled.
    sndInterface_vStore(po->m_stFlags.ucEnabled, 0);
    SND_fn_vReleaseSoundThread();
}

void SND_fn_vResetInterface(SND_cl_VeskInterface* po) {
    if (!po || !sndInterface_ucLoad(po->m_stFlags.ucStarted)) return;
    // Sounds stop first, before the callback manager, the switches and the tables behind them are
    // put back.
    SND_fn_vStopAllSounds(po);
    if (SND_g_poCallbackMgr) SND_fn_vResetCallbackMgr(SND_g_poCallbackMgr);
    std::memset(po->m_aucIndexSwitches, 1, sizeof(po->m_aucIndexSwitches));
    sndInterface_vEmptyRecords(&po->m_stLineDucks);
    // The counter exists from module creation to destruction, so its presence stands for a live
    // module. The listener is replaced by a new one.
    if (SND_g_pulMicroKeyCounter) SND_fn_vResetListener();
    // The sound engine's threads read these tables and the talk fields in
    // their callbacks, under the callback manager's lock.
    SND_fn_vLockCallbackMgr(__FILE__, __LINE__);
    po->m_lSubtitleKey = -1;
    po->m_lSubtitleRequest = -1;
    // Only the counts drop to 0; the storage of these two arrays stays for the next entries, while
    // the keyed positions give theirs up.
    po->m_stSwitchValues.m_ulCount = 0;
    po->m_stTwoKeyValues.m_ulCount = 0;
    BAS_fn_vFreeArray(&po->m_stKeyedPositions);
    po->m_ucTalkMixActive = 0;
    po->m_ucDuckSwitch = 0;
    SND_fn_vUnlockCallbackMgr();
}

void SND_fn_vSetLanguage(uint8_t ucSwitch) {
    SND_cl_VeskInterface* po = SND_g_poInterface;
    if (!po || !sndInterface_ucLoad(po->m_stFlags.ucStarted) || !po->m_stFlags.ucEnabled) return;
    // The sound engine's file hooks read sound.bin during the switch, and the
    // thread reads the language's lists: it waits between two steps, so that
    // the two never share the file's position.
    SND_fn_vHoldSoundThread();
    // A nonzero switch selects the language reported by LOC_fn_lGetLanguage, zero selects language
    // 1. The id and the file position must change together, as they describe the same language.
    if (ucSwitch) {
        SND_g_lCurrentLanguageId = LOC_fn_lGetLanguage();
        SND_g_ulCurrentLanguagePosition = SND_g_ulEngineLanguagePosition;
    } else {
        SND_g_lCurrentLanguageId = 1;
        SND_g_ulCurrentLanguagePosition = SND_g_ulLanguage1Position;
    }
    const int32_t lLanguage = SND_g_lCurrentLanguageId;
    // Names are looked up by the id itself, from 1 to LOC_k_LanguageCount; an id outside that
    // range gives an empty name instead of a read past the table.
    const char* szName = lLanguage >= 1 && lLanguage <= LOC_k_LanguageCount ? LOC_k_LanguageNames[lLanguage] : "";
    std::strncpy(SND_g_szLanguageName, szName, sizeof(SND_g_szLanguageName) - 1);
    // strncpy adds no terminator when the name fills the space it is given, so the last byte is
    // set here.
    SND_g_szLanguageName[sizeof(SND_g_szLanguageName) - 1] = 0;
    // Raised just around the switch, so that code run from within SND_fn_vSetCurrentLanguage can
    // tell that one is under way.
    SND_g_bLanguageSwitchInProgress = true;
    SND_fn_vSetCurrentLanguage(SND_g_szLanguageName);
    SND_g_bLanguageSwitchInProgress = false;
    SND_fn_vReleaseSoundThread();
}

void SND_fn_vReleaseListener() {
    if (SND_g_pstListener) SND_fn_vKillMicro(SND_g_pstListener);
    SND_g_pstListener = nullptr;
    // Back to 1, the value the counter gets when the module is created.
    if (SND_g_pulMicroKeyCounter) *SND_g_pulMicroKeyCounter = 1;
}

void SND_fn_vResetListener() {
    // The old listener is removed before a new one is added, so the module holds one at most.
    SND_fn_vReleaseListener();
    SND_tdstMicro* pstMicro = SND_fn_pAddMicro();
    // A failed add returns a marker, not null. It is turned into null here because the listener
    // adapters and SND_fn_vReleaseListener test for null.
    SND_g_pstListener = pstMicro == SND_k_pNoMicro ? nullptr : pstMicro;
}

// ---- Relocation --------------------------------------------------------------------------------

void SND_fn_vRelocateSoundModule() {
    // The global is updated before it is copied to po; otherwise the fields below would be reached
    // through the old address.
    MEM_fn_vRelocate(SND_g_poInterface);
    SND_cl_VeskInterface* po = SND_g_poInterface;
    if (po && MEM_fn_bBeginRelocation(po)) {
        MEM_fn_vRelocate(po->m_pstDefaultSoundRecord);
        if (po->m_pstDefaultSoundRecord) SND_fn_vFixUpSoundRecord(po->m_pstDefaultSoundRecord);
        MEM_fn_vRelocate(po->m_pstDefaultMix);
        if (po->m_pstDefaultMix) SND_fn_vFixUpSoundMix(po->m_pstDefaultMix);
        // Only the slot pointers are updated here; of the mixes, the default one alone is followed
        // in this block.
        for (SND_tdstSoundMix*& pstSlot : po->m_apstMixSlots) MEM_fn_vRelocate(pstSlot);
        sndInterface_vRelocateRecords(&po->m_stLineDucks);
        sndInterface_vRelocateRecords(&po->m_stPlayingEvents);
        sndInterface_vRelocateRecords(&po->m_stPendingPlays);
        sndInterface_vRelocateRecords(&po->m_stBodyEvents);
        BAS_fn_vRelocateArrayData(&po->m_stVolumetricSounds);
        BAS_fn_vRelocateArrayData(&po->m_stSwitchValues);
        BAS_fn_vRelocateArrayData(&po->m_stTwoKeyValues);
        BAS_fn_vRelocateArrayData(&po->m_stKeyedPositions);
        // The table is brought up to date and then marked as a plain block, since it holds bytes
        // and no pointers.
        MEM_fn_vRelocate(po->m_pucExclusiveEnabled);
        sndInterface_vRelocateBlock(po->m_pucExclusiveEnabled);
    }
    MEM_fn_vRelocate(SND_g_pstSoundModuleRecord);
    sndInterface_vRelocateBlock(SND_g_pstSoundModuleRecord);
    MEM_fn_vRelocate(SND_g_pulMicroKeyCounter);
    sndInterface_vRelocateBlock(SND_g_pulMicroKeyCounter);
    MEM_fn_vRelocate(SND_g_poCallbackMgr);
    if (SND_g_poCallbackMgr) SND_fn_vRelocateCallbackMgr(SND_g_poCallbackMgr);
    // The manager data follows the same order as the rest: first the pointer, then the contents at
    // the new address.
    MEM_fn_vRelocate(SND_g_pstSoundManagerData);
    if (SND_g_pstSoundManagerData) SND_fn_vFixUpSoundManagerData(SND_g_pstSoundManagerData);
    SND_fn_vRelocateSoundPools();
    SND_fn_vRelocateLiveRecords();
    // po is null when no interface exists, so the function called here has to accept null.
    SND_fn_vRelocateSoundData(po);
    SND_fn_vRelocateBankQueues();
}
