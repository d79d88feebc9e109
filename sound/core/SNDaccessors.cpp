/*
 * Carries the engine's calls on voices, effects, volume fades and resources to the sound core
 * through the function pointers in SND_g_stCoreServices. Those pointers are called without a test,
 * so the table has to be filled before the first call. Voice calls share one voice manager, made
 * on first demand, and do nothing or answer a neutral value when there is none. Resource queries
 * first turn an object-table index into a loaded block and treat a failed lookup as an idle or
 * empty resource. Settings, effect and request-fade entry points hold SND_ThreadSndLock while they
 * work.
 */
#include "sound/core/detail/SNDaccessors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/core/detail/SNDoptions.h"
#include "sound/include/SNDinclude.h"

namespace {

// Null until the first request and again after SND_fn_vDestroyVoiceManager. Code here reaches it
// through SND_fn_pGetVoiceManager, since a direct read may find null.
CVoiceManager* g_pVoiceManager = nullptr;

const SND_st_CoreServices& coreServices() { return SND_g_stCoreServices; }

// The loaded resource block of an object-table index, or null.
_tdstBlockResourceMem* resourceOfIndex(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    const SND_tdstObjectEntry* pEntry = pManager ? pManager->GetEntry(ulIndex) : nullptr;
    // Index 0 means no object. The masked type bits of the id must say resource, because the cast
    // below has no check of its own.
    if (!pEntry || ulIndex == 0 || (pEntry->ulId & SND_E_ADOT_MASK) != SND_E_ADOT_RESOURCE) return nullptr;
    return static_cast<_tdstBlockResourceMem*>(pManager->GetObjectOf(ulIndex));
}

}  // namespace

// If creation answers null, nothing is remembered and the next call tries again, which is why
// callers test the result. Even a mere query can create the manager.
CVoiceManager* SND_fn_pGetVoiceManager() {
    if (!g_pVoiceManager) g_pVoiceManager = coreServices().m_pfnCreateVoiceManager();
    return g_pVoiceManager;
}

void SND_fn_vDestroyVoiceManager() {
    CVoiceManager* pManager = g_pVoiceManager;
    // The global is cleared before the destroy call, so code reached from there cannot pick up the
    // dying manager. A later request makes a new one.
    g_pVoiceManager = nullptr;
    if (pManager) coreServices().m_pfnDestroyVoiceManager(pManager);
}

void SND_fn_vSetPositionCallback(int32_t (*pfnCallback)(int32_t lId, float* pfPosition)) {
    SND_ThreadSndLock oLock;
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    if (pManager) coreServices().m_pfnSetPositionCallback(pManager, pfnCallback);
}

HRESULT SND_fn_lRegisterUserEffect(const void* pvDescription, uint32_t* pulEffectId) {
    SND_ThreadSndLock oLock;
    return coreServices().m_pfnRegisterEffect(pvDescription, pulEffectId);
}

HRESULT SND_fn_lUnregisterUserEffect(uint32_t ulEffectId) {
    SND_ThreadSndLock oLock;
    return coreServices().m_pfnUnregisterEffect(ulEffectId);
}

HRESULT SND_fn_lCreateEffectChain(uint32_t ulCount, const void* const* ppvEntries, void** ppvChain) {
    SND_ThreadSndLock oLock;
    return coreServices().m_pfnCreateEffectChain(ulCount, ppvEntries, ppvChain);
}

HRESULT SND_fn_lDestroyEffectChain(void* pvChain) {
    SND_ThreadSndLock oLock;
    // The chain's owner empties its own copy of the handle.
    void* pvCopy = pvChain;
    return coreServices().m_pfnDestroyEffectChain(&pvCopy);
}

// The decibel value is scaled by 65536 to fixed point: -6.5 dB becomes -425984. An unknown request
// is dropped silently here, whereas SND_fn_vStartRequestVolumeFade reports it when asked for a
// timed fade.
void SND_fn_vChangeVolumeRequestWithFade(uint32_t ulRequestId, float fTargetDb, float fSeconds, uint32_t ulCurve) {
    SND_ThreadSndLock oLock;
    SND_fn_vClampDecibel(&fTargetDb);
    if (coreServices().m_pfnFindRequestFade(ulRequestId))
        SND_fn_vStartRequestVolumeFade(static_cast<SndReal>(fTargetDb * 65536.0f), ulRequestId, fSeconds, ulCurve);
}

void SND_fn_vStartRequestVolumeFade(SndReal rTarget, uint32_t ulRequestId, float fSeconds, uint32_t ulCurve) {
    const SND_st_CoreServices& s = coreServices();
    // A zero duration sets the volume at once, without needing a fade record.
    if (fSeconds == 0.0f) {
        s.m_pfnSetRequestVolume(rTarget, ulRequestId);
        return;
    }
    // The present volume becomes the start of the new fade, so a fade begun in the middle of
    // another continues from the level reached rather than jumping.
    const SndReal rCurrent = s.m_pfnGetRequestVolume(ulRequestId, 0);
    SND_tdstRequestFade* pFade = s.m_pfnFindRequestFade(ulRequestId);
    if (!pFade) {
        SND_fn_vDisplayErrorEx(10, "Cannot change volume for request, request not found.", 3);
        return;
    }
    // If the record already has this target, no new fade is set up and the volume goes straight to
    // it.
    if (rTarget == pFade->rTarget) {
        s.m_pfnSetRequestVolume(rTarget, ulRequestId);
        return;
    }
    // The old timer has to go before its handle is overwritten below, or nothing could destroy it
    // any more.
    if (pFade->hTimer != SND_k_hNoTimer) {
        SND_fn_vDestroyTimer(pFade->hTimer);
        pFade->hTimer = SND_k_hNoTimer;
    }
    pFade->rTarget = rTarget;
    pFade->rStart = rCurrent;
    pFade->ulCleared = 0;
    // 1 is a rising fade, 2 a falling one; a current volume equal to the target also counts as 2.
    pFade->ulDirection = rCurrent < rTarget ? 1 : 2;
    pFade->ulCurve = ulCurve;
    // Seconds use the same scale as volumes: 1.5 s is stored as 98304.
    pFade->rDuration = static_cast<SndReal>(fSeconds * 65536.0f);
    pFade->rTimeOffset = 0;
    pFade->hTimer = SND_fn_hCreateGameTimer();
}

bool SND_fn_bIsSoundObjectTypeValid(uint32_t ulTypeId) {
    return coreServices().m_pfnIsSoundObjectTypeKnown(ulTypeId);
}

void SND_fn_vEnable3DAlgorithm(bool bEnable) {
    SND_ThreadSndLock oLock;
    coreServices().m_pfnEnable3DAlgorithm(bEnable);
}

void SND_fn_vSet3DAlgorithm(uint32_t ulIndex) {
    SND_ThreadSndLock oLock;
    // Indices above 2 are ignored without a message.
    if (ulIndex <= 2) coreServices().m_pfnSet3DAlgorithm(ulIndex);
}

bool SND_fn_bIsEAXAvailable() {
    SND_ThreadSndLock oLock;
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    return pManager && coreServices().m_pfnIsEAXAvailable(pManager);
}

bool SND_fn_bSetEAXActive(bool bActive) {
    SND_ThreadSndLock oLock;
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    return pManager && coreServices().m_pfnSetEAXActive(pManager, bActive);
}

void* SND_fn_pGetDirectSoundObject() {
    SND_ThreadSndLock oLock;
    return coreServices().m_pfnGetDSObject();
}

// This and the voice calls that follow, down to SND_fn_vStopVoiceOfResourceAtPosition, take no
// lock themselves; any locking is up to the caller.
void SND_fn_vPauseVoiceOfResource(void* pvVoice) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    if (pManager) coreServices().m_pfnPauseVoice(pManager, pvVoice);
}

void SND_fn_vResumeVoiceOfResource(void* pvVoice) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    if (pManager) coreServices().m_pfnResumeVoice(pManager, pvVoice);
}

int32_t SND_fn_lPlayVoiceOfResource(void* pvVoice) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    return pManager ? coreServices().m_pfnPlayVoice(pManager, pvVoice) : 0;
}

void SND_fn_vStopVoiceOfResource(void* pvVoice) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    if (pManager) coreServices().m_pfnStopVoice(pManager, pvVoice);
}

float SND_fn_fGetVoicePositionOfResource(void* pvVoice) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    // Without a manager the answer is -1, which can be told apart from position 0 at the start of
    // a voice.
    return pManager ? coreServices().m_pfnGetVoicePosition(pManager, pvVoice) : -1.0f;
}

void SND_fn_vStopVoiceOfResourceAtEnd(void* pvVoice) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    if (pManager) coreServices().m_pfnStopVoiceAtEnd(pManager, pvVoice);
}

void SND_fn_vStopVoiceOfResourceAtPosition(void* pvVoice, const int32_t* plArgument) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    const SND_st_CoreServices& s = coreServices();
    if (!pManager) return;
    const float fPosition = SND_fn_fGetVoicePositionOfResource(pvVoice);
    void* pvInfo = nullptr;
    // The resource info is fetched only when an argument is given and its first value is not -1.
    // Otherwise the exit time is set with a null info pointer.
    if (plArgument && plArgument[0] != -1) pvInfo = s.m_pfnGetVoiceResourceInfo(pvVoice);
    s.m_pfnSetVoiceExitTime(pManager, pvVoice, fPosition, plArgument, pvInfo);
}

uint32_t SND_fn_ulGetOutputFrequency() {
    // Room for any value a user writes, so that a long one is refused whole
    // rather than read cut.
    char acValue[32];
    if (!SND_fn_bGetOptions("Renderer options", "Output frequency", acValue, sizeof acValue))
        return SND_k_ulDefaultOutputFrequency;
    // A value that is not a whole number of a usable rate would start the
    // renderer at a rate it cannot play.
    char* pEnd = nullptr;
    const long lValue = std::strtol(acValue, &pEnd, 10);
    // The whole text must be a number: "48000" passes, "48000Hz" stops at the H and is refused,
    // and so is an empty value. Both limits, 8000 and 192000, are themselves accepted.
    if (pEnd == acValue || *pEnd != 0 || lValue < 8000 || lValue > 192000) {
        char acText[96];
        // The rate in this text is written out by hand, so it has to change together with
        // SND_k_ulDefaultOutputFrequency.
        std::snprintf(acText, sizeof acText, "Invalid output frequency \"%s\": 44100 Hz used.", acValue);
        SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
        return SND_k_ulDefaultOutputFrequency;
    }
    return static_cast<uint32_t>(lValue);
}

bool SND_fn_bStartRenderer(void* pvRenderer) {
    const SND_tdstRendererFormat stFormat = {1, 2, SND_fn_ulGetOutputFrequency()};
    const SND_st_CoreServices& s = coreServices();
    // The two services report success differently: preparing answers 1, starting answers 0.
    if (s.m_pfnPrepareRendererGlobals(pvRenderer) != 1) return false;
    return s.m_pfnStartRenderer(&stFormat, pvRenderer) == 0;
}

void SND_fn_vStopAllVoices() {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    if (pManager) coreServices().m_pfnStopAllVoices(pManager);
    // Pending entries are updated after the voices were told to stop, inside the critical section,
    // and also when there is no voice manager.
    EnterCriticalSectionTool_();
    coreServices().m_pfnUpdatePendingEntries();
    QuitCriticalSectionTool();
}

int32_t SND_fn_lGetResourceUseStateOfIndex(uint32_t ulIndex) {
    _tdstBlockResourceMem* pResource = resourceOfIndex(ulIndex);
    const int32_t lState =
        pResource ? coreServices().m_pfnGetResourceUseState(pResource) : 0;
    // Answers 1 for a resource that is idle or not loaded, and 2 for any other use state, so
    // callers cannot tell idle from absent.
    return lState == 0 ? 1 : 2;
}

int32_t SND_fn_lGetResourceVoiceData(uint32_t ulIndex, void* pvOut) {
    _tdstBlockResourceMem* pResource = resourceOfIndex(ulIndex);
    // When the resource is not loaded, pvOut is left untouched and the answer is 0.
    return pResource ? coreServices().m_pfnGetResourceVoiceData(pResource, pvOut) : 0;
}

int32_t SND_fn_lGetResourceVoiceDataEx(uint32_t ulIndex, void* pvOut) {
    _tdstBlockResourceMem* pResource = resourceOfIndex(ulIndex);
    return pResource ? coreServices().m_pfnGetResourceVoiceDataEx(pResource, pvOut) : 0;
}

void SND_fn_vStopResourceVoices(uint32_t ulIndex) {
    _tdstBlockResourceMem* pResource = resourceOfIndex(ulIndex);
    if (pResource) coreServices().m_pfnStopResourceVoices(pResource);
}

// Appends one flag per track, in track order, without emptying the vector first: 1 for a track
// whose position mode is 2, else 0. Nothing is added for a resource without tracks.
void SND_fn_vGetResourceTrackFlags(uint32_t ulIndex, VeskVector<uint32_t>* pFlags) {
    _tdstBlockResourceMem* pResource = resourceOfIndex(ulIndex);
    uint32_t ulCount = 0;
    const uint8_t* pucTracks = pResource ? SND_fn_pGetResourceTracks(pResource, &ulCount) : nullptr;
    for (uint32_t i = 0; pucTracks && i < ulCount; ++i)
        pFlags->PushBack(SND_fn_ulBlockWord(pucTracks + i * SND_k_ulTrackEntrySize, SND_k_ulTrackPositionMode) == 2 ? 1 : 0);
}

// Only the first track is measured, its length divided by its rate: 88200 at a rate of 44100 gives
// 2.0. Resources without a valid track list answer 0.
float SND_fn_fGetResourceLength(uint32_t ulIndex) {
    _tdstBlockResourceMem* pResource = resourceOfIndex(ulIndex);
    uint32_t ulCount = 0;
    const uint8_t* pucTracks = pResource ? SND_fn_pGetResourceTracks(pResource, &ulCount) : nullptr;
    if (!pucTracks) return 0.0f;
    const uint32_t ulRate = SND_fn_ulBlockWord(pucTracks, SND_k_ulTrackRate);
    // A rate of 0 would give an infinite length to every caller's timing.
    if (ulRate == 0) return 0.0f;
    return static_cast<float>(SND_fn_ulBlockWord(pucTracks, SND_k_ulTrackLength)) / static_cast<float>(ulRate);
}

float SND_fn_fGetResourceStoredLength(uint32_t ulIndex) {
    _tdstBlockResourceMem* pResource = resourceOfIndex(ulIndex);
    if (!pResource) return 0.0f;
    float fLength;
    // The bytes are copied because the block is raw memory; reading it through a float pointer
    // could break alignment or aliasing rules. The resource kind is not checked here, so the
    // caller has to know that this field applies.
    std::memcpy(&fLength, reinterpret_cast<const uint8_t*>(pResource) + SND_k_ulResourceK8Length, sizeof fLength);
    return fLength;
}
