/*
 * Connects the engine's core and its public sound calls to the one voice manager.
 * SND_fn_vFillVoiceServices hands the core a table of the small functions in the unnamed
 * namespace, and the core then creates, starts, drives and destroys the manager through that
 * table. The public functions below look the manager up on each call and fall back to a fixed
 * answer while there is none. Voice pointers from the core are untyped and are looked up in the
 * manager's list before use. Where a public function takes the sound thread's lock, it takes it
 * before entering the manager, whose voice methods take the tool lock inside it.
 */
#include "sound/voices/detail/SNDvoiceentries.h"

#include <cstring>
#include <new>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

constexpr const char* kVeEngineVersion = "27.2.0";
constexpr uint32_t kVeErrWarning = 8;

// Holds the sound thread's critical section for one scope, so every early return of the functions
// below releases it. Copying is deleted because a second object would leave the section twice for
// one entry.
struct VeSoundLock {
    VeSoundLock() { SND_fn_vEnterCriticalSectionThreadSnd_(); }
    ~VeSoundLock() { SND_fn_vQuitCriticalSectionThreadSnd(); }
    VeSoundLock(const VeSoundLock&) = delete;
    VeSoundLock& operator=(const VeSoundLock&) = delete;
};

// A decimal number after an optional '-', up to the first other character.
int32_t veReadNumber(const char* sz) {
    bool bNegative = false;
    if (*sz == '-') {
        bNegative = true;
        ++sz;
    }
    int64_t llValue = 0;
    while (*sz >= '0' && *sz <= '9') {
        llValue = llValue * 10 + (*sz - '0');
        // The clamp runs after each digit, so the next multiplication starts from at most
        // 2147483647 and stays far inside 64 bits however long the digits go on. "99999999999"
        // therefore gives 2147483647, and with a leading '-' it gives -2147483647. Text without a
        // leading digit gives 0.
        if (llValue > 0x7FFFFFFF) llValue = 0x7FFFFFFF;
        ++sz;
    }
    return static_cast<int32_t>(bNegative ? -llValue : llValue);
}

CVoiceManager* veManager() { return SND_fn_pGetVoiceManager(); }

// Turns an untyped handle into a voice only while the manager still lists it. A voice is freed
// when it ends, so a caller may hold an address that is no longer a voice; IsVoice compares
// addresses and never reads through the pointer. The null result is what the manager's voice
// methods accept as "nothing to do".
_SND_tdstVoice* veVoice(CVoiceManager* pManager, void* pvVoice) {
    auto* pVoice = static_cast<_SND_tdstVoice*>(pvVoice);
    return pManager && pVoice && pManager->IsVoice(pVoice) ? pVoice : nullptr;
}

// ---- The core's service entries ----
CVoiceManager* veCreateManager() {
    // The manager lives in memory of the sound allocator, so construction is a placement new and
    // veDestroyManager has to run the destructor by hand before it frees the block. A plain delete
    // would return the block to the wrong allocator.
    void* pv = SND_fn_pvMallocSnd(sizeof(CVoiceManager), 16);
    return pv ? new (pv) CVoiceManager() : nullptr;
}
void veDestroyManager(CVoiceManager* pManager) {
    if (!pManager) return;
    pManager->~CVoiceManager();
    SND_fn_vFreeSnd(pManager);
}
void veSetPositionCallback(CVoiceManager* pManager, int32_t (*pfn)(int32_t, float*)) {
    pManager->SetRetUserBusCallBack(pfn);
}
bool veIsEAXAvailable(CVoiceManager* pManager) { return pManager->IsEAXCompatible(); }
bool veSetEAXActive(CVoiceManager* pManager, bool bActive) { return pManager->SetEAXActive(bActive); }
// Passes the renderer description on to a manager that is already running. Before
// CVoiceManager::Init has succeeded ApplyProjectSettings answers 0, so this gives false;
// veStartRenderer has to come first.
bool veInitManager(const SND_tdstRendererDesc* pRenderer) {
    CVoiceManager* pManager = veManager();
    return pManager && pManager->ApplyProjectSettings(pRenderer) != 0;
}
// More than a query: OnProjectLoaded may rebuild the voice list with the renderer's groups and
// sets up the sources before it answers. Without a manager the answer is 0.
int32_t veIsManagerReady() {
    CVoiceManager* pManager = veManager();
    return pManager ? pManager->OnProjectLoaded() : 0;
}
void veShutdownManager() {
    if (CVoiceManager* pManager = veManager()) pManager->OnProjectUnloaded();
}
void veGetVersion(uint32_t* pulMajor, uint32_t* pulMinor, uint32_t* pulPatch) {
    int32_t a, b, c;
    SND_fn_vGetVersion(&a, &b, &c);
    *pulMajor = static_cast<uint32_t>(a);
    *pulMinor = static_cast<uint32_t>(b);
    *pulPatch = static_cast<uint32_t>(c);
}
// The renderer is made by the voice manager's start; before it nothing of
// the renderer's globals needs preparing.
int32_t vePrepareRendererGlobals(void*) { return 1; }
// The core's renderer start is the voice manager's: it makes the one
// renderer of the process with the format ({kind, channels, rate}) and
// connects the master chain to it. The record is the window the device
// cooperates with; without one, the game's window in front.
int32_t veStartRenderer(const SND_tdstRendererFormat* pFormat, void* pvWindow) {
    CVoiceManager* pManager = veManager();
    if (!pManager || !pFormat) return -1;
    HWND hWnd = static_cast<HWND>(pvWindow);
    if (!hWnd) hWnd = GetForegroundWindow();
    if (!hWnd) hWnd = GetActiveWindow();
    // The three words of the format are passed in the order kind, channels, rate. Init refuses a
    // second start, so -1 also comes back when the manager is already running.
    return pManager->Init({pFormat->ulOne, pFormat->ulTwo, pFormat->ulFrequency}, hWnd);
}
// Sound data about to be freed goes to the renderer's release of sound data:
// no resource's sample span may point into it afterwards.
int32_t veUnloadSoundDataObject(void* pvSndData) {
    SND_ToolLock oLock;
    if (ZEZidar3E* pRenderer = ZEZidar3E::GetCurrentDS()) pRenderer->ForgetSoundData(pvSndData);
    return 0;
}
void vePauseVoice(CVoiceManager* pManager, void* pv) { pManager->PauseVoice(veVoice(pManager, pv)); }
void veResumeVoice(CVoiceManager* pManager, void* pv) { pManager->ResumeVoice(veVoice(pManager, pv)); }
// Starts nothing: it reports whether the voice is still playing. The poll behind it destroys a
// voice that has ended, so after a 0 the caller's pointer must not be used as a voice any more.
int32_t vePlayVoice(CVoiceManager* pManager, void* pv) {
    _SND_tdstVoice* pVoice = veVoice(pManager, pv);
    return pVoice ? pManager->IsVoicePlaying(pVoice) : 0;
}
void veStopVoice(CVoiceManager* pManager, void* pv) { pManager->StopVoice(veVoice(pManager, pv)); }
float veGetVoicePosition(CVoiceManager* pManager, void* pv) {
    return pManager->GetVoicePosition(veVoice(pManager, pv));
}
void veStopVoiceAtEnd(CVoiceManager* pManager, void* pv) { pManager->StopVoiceAtEnd(veVoice(pManager, pv)); }
// The last two arguments are unnamed because they have no effect here; they only keep the
// signature that the service table expects. An exit time at or before the present position ends
// and frees the voice at once.
void veSetVoiceExitTime(CVoiceManager* pManager, void* pv, float fTime, const int32_t*, void*) {
    pManager->SetVoiceExitTime(veVoice(pManager, pv), fTime);
}
void* veGetVoiceResourceInfo(void* pv) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    _SND_tdstVoice* pVoice = veVoice(pManager, pv);
    return pVoice ? pVoice->hResource.GetObjectPtr() : nullptr;
}
// 1 while a voice of the manager plays the resource, else 0.
int32_t veGetResourceUseState(_tdstBlockResourceMem* pResource) {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    if (!pManager || !pResource) return 0;
    // The lock covers the whole walk, since another thread that stops a voice would free the node
    // whose pNext is read next. The loop ends at the first match, and there is a single exit so
    // that the lock is always left.
    EnterCriticalSectionTool_();
    int32_t lUsed = 0;
    for (_SND_tdstVoice* p = pManager->GetFirstVoice(); p && !lUsed; p = p->pNext)
        lUsed = p->hResource.GetObjectPtr() == pResource ? 1 : 0;
    QuitCriticalSectionTool();
    return lUsed;
}
void veStopAllVoices(CVoiceManager* pManager) {
    // StopVoice unlinks and frees the voice it is given, so each turn finds a new head and the
    // loop ends with an empty list. Holding the lock around the loop keeps other threads from
    // adding voices between two stops.
    EnterCriticalSectionTool_();
    while (_SND_tdstVoice* p = pManager->GetFirstVoice()) pManager->StopVoice(p);
    QuitCriticalSectionTool();
}
// The renderer keeps no entries waiting outside its own upload jobs.
void veUpdatePendingEntries() {}

}  // namespace

// Every pointer set here leads to a function of the unnamed namespace, so this table is the only
// way the core reaches them. A new service needs its function above with exactly the signature of
// the member it is stored in.
void SND_fn_vFillVoiceServices(SND_st_CoreServices* pServices) {
    pServices->m_pfnInitVoiceManager = &veInitManager;
    pServices->m_pfnIsVoiceManagerReady = &veIsManagerReady;
    pServices->m_pfnShutdownVoiceManager = &veShutdownManager;
    pServices->m_pfnGetVersion = &veGetVersion;
    pServices->m_pfnCreateVoiceManager = &veCreateManager;
    pServices->m_pfnDestroyVoiceManager = &veDestroyManager;
    pServices->m_pfnSetPositionCallback = &veSetPositionCallback;
    pServices->m_pfnIsEAXAvailable = &veIsEAXAvailable;
    pServices->m_pfnSetEAXActive = &veSetEAXActive;
    pServices->m_pfnPrepareRendererGlobals = &vePrepareRendererGlobals;
    pServices->m_pfnStartRenderer = &veStartRenderer;
    pServices->m_pfnUnloadSoundDataObject = &veUnloadSoundDataObject;
    pServices->m_pfnPauseVoice = &vePauseVoice;
    pServices->m_pfnResumeVoice = &veResumeVoice;
    pServices->m_pfnPlayVoice = &vePlayVoice;
    pServices->m_pfnStopVoice = &veStopVoice;
    pServices->m_pfnGetVoicePosition = &veGetVoicePosition;
    pServices->m_pfnStopVoiceAtEnd = &veStopVoiceAtEnd;
    pServices->m_pfnSetVoiceExitTime = &veSetVoiceExitTime;
    pServices->m_pfnGetVoiceResourceInfo = &veGetVoiceResourceInfo;
    pServices->m_pfnGetResourceUseState = &veGetResourceUseState;
    pServices->m_pfnStopAllVoices = &veStopAllVoices;
    pServices->m_pfnUpdatePendingEntries = &veUpdatePendingEntries;
}

// ---- Version ---------------------------------------------------------------------------------

void SND_fn_vReadVersionText(const char* szText, int32_t* plMajor, int32_t* plMinor, int32_t* plPatch) {
    *plMajor = *plMinor = *plPatch = 0;
    if (!szText) return;
    // The leading 'M' only raises a warning and parsing goes on. As 'M' is no digit, a text such
    // as "M27.2.0" reads as major 0, minor 2, patch 0.
    if (szText[0] == 'M')
        SND_fn_vDisplayErrorEx(kVeErrWarning, "Sound engine version cannot begin with the character 'M'.", 3);
    char acBuffer[16];
    // strncpy writes no terminator when the text has 15 or more characters, so the last byte is
    // set by hand. The copy is needed as well because the dots are overwritten with zeros to cut
    // the text into numbers, and the source is constant.
    std::strncpy(acBuffer, szText, 15);
    acBuffer[15] = 0;
    char* pFirst = std::strchr(acBuffer, '.');
    if (!pFirst) return;
    *pFirst = 0;
    *plMajor = veReadNumber(acBuffer);
    // The minor number is stored only once a second dot is found. "27.2.0" gives 27, 2, 0, whereas
    // "27.2" gives 27, 0, 0 and a text without dots leaves all three at the 0 they were set to on
    // entry.
    char* pSecond = std::strchr(pFirst + 1, '.');
    if (!pSecond) return;
    *pSecond = 0;
    *plMinor = veReadNumber(pFirst + 1);
    *plPatch = veReadNumber(pSecond + 1);
}

void SND_fn_vGetVersion(int32_t* plMajor, int32_t* plMinor, int32_t* plPatch) {
    SND_fn_vReadVersionText(kVeEngineVersion, plMajor, plMinor, plPatch);
}

// ---- Settings --------------------------------------------------------------------------------

void SND_fn_vSetRetUserBusCallBack(int32_t (*pfnCallback)(int32_t lId, float* pfPosition)) {
    VeSoundLock oLock;
    if (CVoiceManager* pManager = veManager()) pManager->SetRetUserBusCallBack(pfnCallback);
}

void SND_fn_vSetSoundEffect(int32_t lPresetId) {
    VeSoundLock oLock;
    // The preset is recorded before the manager is asked for, so SND_fn_lGetSoundEffect can answer
    // without a manager. The second call hands the preset to a running renderer and does nothing
    // before Init.
    SND_fn_vSetReverbEffect(lPresetId);
    if (CVoiceManager* pManager = veManager()) pManager->SetReverbEffect(lPresetId);
}

int32_t SND_fn_lGetSoundEffect() {
    VeSoundLock oLock;
    return SND_fn_lGetReverbEffect();
}

int32_t SND_fn_bSetAudioMode(int32_t lMode) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    return pManager ? pManager->SetAudioMode(lMode) : 0;
}

int32_t SND_fn_lGetAudioMode() {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    // Without a manager the answer is 1, the same mode that CVoiceManager::GetAudioMode reports
    // before it is initialised.
    return pManager ? pManager->GetAudioMode() : 1;
}

int32_t SND_fn_bIsAudioModeSupported(int32_t lMode) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    return pManager ? pManager->IsAudioModeSupported(lMode) : 0;
}

int32_t SND_fn_bSetSlowMotionFactor(float fFactor) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    // The factor becomes 16.16 fixed point: 0.5 is passed on as 32768 and 1.0 as 65536. The cast
    // cuts off what lies below 1/65536.
    return pManager ? pManager->SetSlowMotionFactor(static_cast<SndReal>(fFactor * 65536.0f)) : 0;
}

int32_t SND_fn_lGetNumberOfVoices() {
    CVoiceManager* pManager = veManager();
    if (!pManager) return 0;
    EnterCriticalSectionTool_();
    // -1 marks a manager that has no renderer yet and is answered with a silent 0, while a
    // renderer that really reports 0 voices also raises the warning. The message is shown only
    // after the tool lock has been left.
    const int32_t lCount =
        pManager->GetRenderer() ? static_cast<int32_t>(pManager->GetRenderer()->GetAudibleVoiceCount()) : -1;
    QuitCriticalSectionTool();
    if (lCount < 0) return 0;
    if (lCount == 0) SND_fn_vDisplayError(kVeErrWarning, "Number of voices is set to \"0\" in your .ini file!");
    return lCount;
}

void SND_fn_vSetNumberOfVoices(uint32_t ulCount) {
    CVoiceManager* pManager = veManager();
    if (!pManager) return;
    EnterCriticalSectionTool_();
    if (pManager->GetRenderer()) pManager->GetRenderer()->SetAudibleVoiceCount(ulCount);
    QuitCriticalSectionTool();
}

int32_t SND_fn_lGetNumberOfVoicesLocked() {
    VeSoundLock oLock;
    // Takes the sound thread's lock first and the tool lock inside the call. Code that needs both
    // has to keep this order, or two threads could each wait for the lock the other holds.
    return SND_fn_lGetNumberOfVoices();
}

int32_t SND_fn_lGetMTTChannelIdFromMTTChannelName(const char* szName) {
    VeSoundLock oLock;
    return szName ? SND_fn_lGetMTTChannelIdFromName(szName) : -2;
}

// ---- Buffer voices ---------------------------------------------------------------------------

_SoundParam SND_fn_stBufferVoiceSoundParam(const SND_tdstBufferVoiceParams* pLevels) {
    _SoundParam st = {};
    st.ucFlags = SND_k_ucParam2D;
    if (!pLevels) {
        st.rPitch = SND_k_rOne;
        st.rVolume = 0;
        st.ucPan = 64;
        return st;
    }
    st.rPitch = static_cast<SndReal>(pLevels->fPitch * 65536.0f);
    st.rVolume = static_cast<SndReal>(pLevels->fVolume * 65536.0f);
    st.ucPan = pLevels->ucPan;
    return st;
}

int32_t SND_fn_lCreateBufferVoice(const SND_tdstAudioFormat* pFormat, const void* pvBufferDesc,
                                  const SND_tdstBufferVoiceParams* pLevels, uint32_t* pulRecommendedSize) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    const _SoundParam stParam = SND_fn_stBufferVoiceSoundParam(pLevels);
    const SND_EffectChainDesc stChain;
    int32_t lId = -1;
    if (pManager && pFormat) lId = pManager->CreateBufferVoice(*pFormat, pvBufferDesc, &stParam, stChain,
                                                               pulRecommendedSize);
    // A failed creation, including one without a manager or a format, always leaves 0 in the
    // recommended size. The caller can then size its buffers from that value without first testing
    // the id.
    if (lId == -1 && pulRecommendedSize) *pulRecommendedSize = 0;
    return lId;
}

void SND_fn_vSetBufferVoiceParams(int32_t lId, const SND_tdstBufferVoiceParams* pLevels) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    // Null levels mean no change here, unlike at creation, where they select the default
    // parameters.
    if (!pManager || !pLevels) return;
    const SND_EffectChainDesc stChain;
    pManager->SetBufferVoiceParams(lId, SND_fn_stBufferVoiceSoundParam(pLevels), stChain);
}

void SND_fn_vDestroyBufferVoice(int32_t lId) {
    VeSoundLock oLock;
    if (CVoiceManager* pManager = veManager()) pManager->DestroyBufferVoice(lId);
}

void SND_fn_vPauseBufferVoice(int32_t lId) {
    VeSoundLock oLock;
    if (CVoiceManager* pManager = veManager()) pManager->PauseBufferVoice(lId);
}

void SND_fn_vResumeBufferVoice(int32_t lId) {
    VeSoundLock oLock;
    if (CVoiceManager* pManager = veManager()) pManager->ResumeBufferVoice(lId);
}

float SND_fn_fGetBufferVoicePosition(int32_t lId) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    return pManager ? pManager->GetBufferVoicePosition(lId) : -1.0f;
}

int32_t SND_fn_lQueueBufferVoiceData(int32_t lId, const void* pvBuffer, uintptr_t ulUser, uint32_t ulEnd) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    return pManager ? pManager->QueueBufferVoiceData(lId, pvBuffer, ulUser, ulEnd) : -1;
}

int32_t SND_fn_lQueueBufferVoiceEnd(int32_t lId) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    return pManager ? pManager->QueueBufferVoiceEnd(lId) : -1;
}

int32_t SND_fn_lFlushAndEndBufferVoice(int32_t lId) {
    VeSoundLock oLock;
    CVoiceManager* pManager = veManager();
    if (!pManager) return -1;
    // The flush comes before the end marker is queued, so that the marker is not flushed away with
    // the data. The call after it takes the sound thread's lock a second time on the same thread,
    // so that lock has to stay re-entrant.
    pManager->FlushBufferVoice(lId);
    return SND_fn_lQueueBufferVoiceEnd(lId);
}
