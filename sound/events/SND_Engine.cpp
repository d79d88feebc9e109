#include "sound/events/SND_Engine.h"

#include <atomic>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/events/detail/SND_Containers.h"
#include "sound/events/detail/SND_Events.h"
#include "sound/events/detail/SND_Micro.h"
#include "sound/events/detail/SND_Requests.h"
#include "sound/events/detail/SND_Resources.h"
#include "sound/events/detail/SND_Themes.h"
#include "sound/events/detail/SND_Types.h"
#include "sound/events/detail/SND_Volumes.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// Written under the sound lock; read by any thread (the shutdown clears the
// engine-up flag before it takes the lock, so that sends arriving meanwhile
// are refused).
std::atomic<bool> g_bEngEngineUp{false};
std::atomic<bool> g_bEngRendererUp{false};
// Whether SND_fn_lInitVoices started the voice manager.
bool g_bEngVoicesUp = false;
// The event layer's pointer to the current project: nothing in this layer
// reads the project through it yet; project unload clears it.
const void* g_pEngCurrentProject = nullptr;

// ---- Adapters for the core's service table ----
void engSetDefaultRollOff(float fSaturation, float fBackground, float fLinear, float fInaudible) {
    const _RollOffParam stRollOff = {fSaturation, fBackground, fLinear, fInaudible};
    SND_fn_vSetDefaultSoundRollOff(&stRollOff);
}
SND_tdstRequestFade* engFindRequestFade(uint32_t ulRequestId) {
    SND_tdstSoundRequest* pRequest = SND_fn_pFindRequest(static_cast<int32_t>(ulRequestId));
    return pRequest ? &pRequest->stVolume : nullptr;
}
int32_t engGetRequestVolume(uint32_t ulRequestId, int32_t lFlag) {
    return SND_fn_rGetRequestVolume(static_cast<int32_t>(ulRequestId), static_cast<uint32_t>(lFlag));
}
void engSetRequestVolume(int32_t lLevel, uint32_t ulRequestId) {
    SND_fn_vSetRequestVolume(lLevel, static_cast<int32_t>(ulRequestId));
}
bool engIsTypeKnown(uint32_t ulTypeId) { return SND_fn_bIsRegisteredSoundObjectType(static_cast<int32_t>(ulTypeId)); }

}  // namespace

bool SND_fn_bIsSoundEngineUp() { return g_bEngEngineUp.load(); }
bool SND_fn_bIsSoundRendererUp() { return g_bEngRendererUp.load(); }

int32_t SND_fn_lInitVoices(const SND_tdstInitRecord* pRecord) {
    SND_fn_vResetResourceVoices();
    // The options' rate, read by the core's one checked parser.
    const SND_tdstAudioFormat stFormat = {SND_k_ulKindPcm16, 2, SND_fn_ulGetOutputFrequency()};
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    // The manager's start empties its microphone list.
    g_bEngVoicesUp = pManager && pManager->Init(stFormat, pRecord ? pRecord->hWindow : nullptr) == 0;
    // The default roll-off reaches the renderer when the project gives one
    // (SND_fn_vSetDefaultSoundRollOff); until then the renderer keeps its own.
    SND_fn_vCreateThemeStreamList();
    SND_fn_vResetSequenceVoices();
    return g_bEngVoicesUp ? 1 : 0;
}

void SND_fn_vDesInitVoices() {
    SND_fn_vDestroyThemeStreamList();
    // Contacts that ended softly after their request went are still listed.
    SND_fn_vDestroySynthVoices();
    if (!g_bEngVoicesUp) return;
    g_bEngVoicesUp = false;
    if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->DesInit();
}

void SND_fn_vUpdateVoices() {
    if (!g_bEngVoicesUp) return;
    if (CVoiceManager* pManager = SND_fn_pGetVoiceManager()) pManager->FrameUpdate();
    EnterCriticalSectionTool_();
    SND_fn_vStepThemeStreamPlayers();
    QuitCriticalSectionTool();
}

void SND_fn_vClearCurrentProjectPointer() { g_pEngCurrentProject = nullptr; }

bool SND_fn_bInitSound(const SND_tdstInitRecord* pRecord) {
    SND_ThreadSndLock oLock;
    SND_fn_vInitErrorSnd();
    SND_fn_vSetSoftDirectory(pRecord && pRecord->szSoftDirectory ? pRecord->szSoftDirectory : "");
    SND_fn_vInitOptions();
    SND_fn_vInitSoundObjectTypes();
    SND_fn_vInitMicros();
    SND_fn_vInitRequests();
    const bool bRenderer = SND_fn_lInitVoices(pRecord) == 1;
    SND_fn_vSeedRandom();
    SND_fn_vResetResourceVoices();
    SND_fn_bInitSndToc();
    SND_fn_bEnableProjectSettings();
    SND_fn_vInitTimer();
    g_bEngRendererUp = bRenderer;
    g_bEngEngineUp = true;
    return bRenderer;
}

int32_t SND_fn_bDesInitSound() {
    if (!g_bEngEngineUp.exchange(false)) return 0;
    SND_fn_vKillAllMicros();
    SND_fn_vEnterCriticalSectionThreadSnd_();
    // Every request of every type goes at once.
    SND_fn_vDesInitRequests();
    SND_fn_vDesInitSoundObjectTypes();
    SND_fn_vFreeVolumeLines();
    SND_fn_bUnloadProject();
    if (g_bEngRendererUp) {
        SND_fn_vResetResourceVoices();
        SND_fn_vDesInitSndToc();
    }
    // The voice layer is stopped whatever the renderer did: a manager that
    // never started is left alone, and whatever its start made goes.
    SND_fn_vDesInitVoices();
    g_bEngRendererUp = false;
    SND_fn_vDesinitTimer();
    SND_fn_vDesInitSndData();
    SND_fn_vReleaseObserverMaps();
    SND_fn_vDestroyVoiceManager();
    SND_fn_vResetProjectSettings();
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vDesInitThreadSnd();
    const bool bSupervision = SND_fn_vGetHModuleDbg() != nullptr;
    SND_fn_vDesInitErrorSnd();
    SND_fn_vReleaseDebugModule();
    return bSupervision ? 1 : 0;
}

void SND_fn_vFillEventServices(SND_st_CoreServices* pServices) {
    SND_fn_vFillVoiceServices(pServices);
    pServices->m_pfnStopEventsUsingAtomicObject = &SND_fn_vStopEventsUsingAtomicObject;
    pServices->m_pfnLoadResBinarySnd = &SND_fn_bLoadResBinarySnd;
    pServices->m_pfnUnloadResourceBlock = &SND_fn_vUnLoadResBinarySnd;
    // The resource layer's one stop of everything that plays a resource.
    pServices->m_pfnStopResourceVoices = &SND_fn_vStopBeforeUnLoadResSnd;
    pServices->m_pfnGetResourceVoiceData = &SND_fn_lGetBlockVoiceData;
    pServices->m_pfnGetResourceVoiceDataEx = &SND_fn_lGetBlockVoiceDataEx;
    pServices->m_pfnClearCurrentProjectPointer = &SND_fn_vClearCurrentProjectPointer;
    pServices->m_pfnSetDefaultSoundRollOff = &engSetDefaultRollOff;
    pServices->m_pfnFindRequestFade = &engFindRequestFade;
    pServices->m_pfnGetRequestVolume = &engGetRequestVolume;
    pServices->m_pfnSetRequestVolume = &engSetRequestVolume;
    pServices->m_pfnIsSoundObjectTypeKnown = &engIsTypeKnown;
    // The theme stream list hears of its voices' parts.
    pServices->m_pfnThemePartEnding = &SND_fn_bOnThemePartEnding;
    pServices->m_pfnThemePartStarted = &SND_fn_vOnThemePartStarted;
}
