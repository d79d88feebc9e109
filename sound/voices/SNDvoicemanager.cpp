/*
 * Owns the playing voices and the chain they sound through: a mixer feeds a pitch shifter, which
 * feeds the renderer. Init builds that chain and makes the manager the current one, and DesInit
 * takes it down in reverse. PlayVoice makes a voice and, where the voice has its own path, the
 * path too; software tracks become mixer inputs, while hardware tracks wait in the voice list
 * until its callbacks connect them. UpdateVoice and PollVoice keep a voice going and destroy it
 * once it has ended, so a 0 from them means the pointer is gone. The tool lock guards this state
 * and is entered again by nested calls.
 */
#include "sound/voices/SNDvoicemanager.h"

#include <atomic>
#include <cstring>
#include <new>

#include "sound/dsp/SNDdsp.h"
#include "sound/dsp/SNDsources.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/detail/SNDbuffervoices.h"
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/detail/SNDsynthpath.h"
#include "sound/voices/detail/SNDsynthvoices.h"

namespace {

// The manager the voice list's callbacks and the user-bus thunk reach: the
// one that was initialised last.
CVoiceManager* g_pVmCurrent = nullptr;

using VmToolLock = SND_ToolLock;

constexpr uint32_t kVmErrStart = 0;
constexpr uint32_t kVmErrWarning = 8;

// A play position in seconds as the 16.16 time the markers are kept in. A
// record's rate and sizes can make the position of a long or slow voice pass
// 32,768 seconds: it saturates there rather than wrapping.
SndReal MarkerTime(float fSeconds) { return SND_fn_lTruncateFloat(static_cast<double>(fSeconds) * 65536.0); }

// Adapts the game's callback, which takes a signed id and an array of three floats, to the vector
// form used when track parameters are made. The callback may change the array, and the result is
// copied back. Without a current manager or callback the position stays as it was.
void vmUserBusThunk(uint32_t ulBusId, _SND_tdstVectorFloat* pPosition) {
    if (!g_pVmCurrent || !g_pVmCurrent->GetRetUserBusCallBack()) return;
    float a_fPosition[3] = {pPosition->x, pPosition->y, pPosition->z};
    g_pVmCurrent->GetRetUserBusCallBack()(static_cast<int32_t>(ulBusId), a_fPosition);
    pPosition->x = a_fPosition[0];
    pPosition->y = a_fPosition[1];
    pPosition->z = a_fPosition[2];
}

_tdstBlockResourceMem* vmResource(const _SND_tdstVoice* pVoice) { return pVoice->hResource.GetObjectPtr(); }

// The track table entry i of a multitrack, or null.
const uint8_t* vmTrackEntry(_tdstBlockResourceMem* pResource, uint32_t ulTrack) {
    uint32_t ulCount = 0;
    const uint8_t* pucTracks = SND_fn_pGetResourceTracks(pResource, &ulCount);
    return pucTracks && ulTrack < ulCount ? pucTracks + ulTrack * SND_k_ulTrackEntrySize : nullptr;
}

// The renderer voices an entry of the voice list costs: a sample's or a
// synthesis voice's 1, a 3D multitrack's hardware tracks.
uint32_t vmHardwareCost(const _SND_tdstVoice* pVoice) {
    return pVoice->lHardwareTracks > 0 ? static_cast<uint32_t>(pVoice->lHardwareTracks) : 1u;
}

// Whether one part of a theme would play in hardware on its own: a sample by
// the renderer's judgement, a multitrack by its tracks or its hardware flag,
// a silence (timing only, nothing to hand a hardware voice) never. The
// renderer's judgement reads a sample's words, so other kinds must not reach
// it: a silence judged that way sent its theme to the voice list, where the
// theme path is never pulled and no part ever ends.
bool vmThemePartInHardware(CAudioRenderer* pRenderer, _tdstBlockResourceMem* pPart, const _SoundParam& stParam) {
    switch (SND_fn_ulGetVoiceResourceKind(pPart)) {
    case 1:
        return pRenderer->CanPlayInHardware(pPart, &stParam);
    case 6: {
        // The loop has no count because vmTrackEntry returns null after the last track. One mono
        // track that is not in 2D mode is enough for hardware; only when there is none does the
        // multitrack's own flag decide.
        for (uint32_t i = 0; const uint8_t* pucEntry = vmTrackEntry(pPart, i); ++i)
            if (SND_fn_ulBlockWord(pucEntry, SND_k_ulTrackPositionMode) != SND_k_ulTrackMode2D &&
                SND_fn_ulBlockWord(pucEntry, SND_k_ulTrackChannels) == 1)
                return true;
        return SND_fn_ulBlockWord(pPart, SND_k_ulResourceK6Hardware) != 0;
    }
    default:
        return false;
    }
}

}  // namespace

// ---- Resource queries ------------------------------------------------------------------------------

uint32_t SND_fn_ulGetVoiceResourceKind(const _tdstBlockResourceMem* pResource) {
    if (!pResource || SND_fn_ulBlockWord(pResource, SND_k_ulResourceData) == 0) return 0;
    return SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind);
}

bool SND_fn_bIsResourceLooping(const _tdstBlockResourceMem* pResource) {
    switch (SND_fn_ulGetVoiceResourceKind(pResource)) {
    case 1:
        return SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1Looping) != 0;
    case 6:
        return SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6Looping) != 0;
    case 5:
        // For kind 5 the word has the opposite sense of the other two: zero means that the theme
        // loops.
        return SND_fn_ulBlockWord(pResource, SND_k_ulResourceK5Looping) == 0;
    default:
        return false;
    }
}

namespace {
// Atomic so that the count can be read without taking the tool lock. PlayVoice adds to it only
// after the voice has really been set up, so failed attempts are not counted.
std::atomic<uint32_t> g_ulVmVoicesStarted{0};
}  // namespace

uint32_t SND_fn_ulVoicesStarted() { return g_ulVmVoicesStarted.load(); }
void SND_fn_vCountVoiceStarted() { g_ulVmVoicesStarted.fetch_add(1); }

bool SND_fn_bIsMultitrack3D(_tdstBlockResourceMem* pResource) {
    if (SND_fn_ulGetVoiceResourceKind(pResource) != 6) return false;
    uint32_t ulCount = 0;
    const uint8_t* pucTracks = SND_fn_pGetResourceTracks(pResource, &ulCount);
    for (uint32_t i = 0; i < ulCount; ++i)
        if (SND_fn_ulBlockWord(pucTracks + i * SND_k_ulTrackEntrySize, SND_k_ulTrackPositionMode) !=
            SND_k_ulTrackMode2D)
            return true;
    return false;
}

// Copies nine consecutive 32-bit words out of the resource, word i from ulOffset + 4 * i, so the
// last one starts 32 bytes in. For kinds other than 1 and 6 it returns false and leaves pDesc
// untouched, which is why CreatePath zeroes its description beforehand.
bool SND_fn_bGetResourceDataDesc(const _tdstBlockResourceMem* pResource, _tdstSndDataDesc* pDesc) {
    uint32_t ulOffset;
    switch (SND_fn_ulGetVoiceResourceKind(pResource)) {
    case 1:
        ulOffset = SND_k_ulResourceK1SndData;
        break;
    case 6:
        ulOffset = SND_k_ulResourceK6SndData;
        break;
    default:
        return false;
    }
    uint32_t a_ulWords[9];
    for (uint32_t i = 0; i < 9; ++i) a_ulWords[i] = SND_fn_ulBlockWord(pResource, ulOffset + 4 * i);
    *pDesc = {a_ulWords[0], a_ulWords[1], a_ulWords[2], a_ulWords[3], a_ulWords[4],
              a_ulWords[5], a_ulWords[6], a_ulWords[7], a_ulWords[8]};
    return true;
}

// The loop start is stored in samples and divided by the sample rate: 22050 samples at 44100 Hz
// give 0.5 seconds. A rate of 0 gives 0 and avoids the division.
float SND_fn_fGetResourceLoopStart(const _tdstBlockResourceMem* pResource) {
    if (SND_fn_ulGetVoiceResourceKind(pResource) != 1) return 0.0f;
    const uint32_t ulRate = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1SampleRate);
    if (ulRate == 0) return 0.0f;
    return static_cast<float>(SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1LoopStartSamples)) /
           static_cast<float>(ulRate);
}

bool SND_fn_bResourceUsesEffects(_tdstBlockResourceMem* pResource) {
    switch (SND_fn_ulGetVoiceResourceKind(pResource)) {
    case 1:
        return SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1Effects) != 0;
    case 6:
        return SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6Effects) != 0;
    case 9:
        return SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9Effects) != 0;
    case 5: {
        uint32_t ulCount = 0, ulEntry = 0;
        uint8_t* pucParts = SND_fn_pGetResourceList(pResource, &ulCount, &ulEntry);
        SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
        for (uint32_t i = 0; pManager && i < ulCount; ++i) {
            auto* pPart = static_cast<_tdstBlockResourceMem*>(
                pManager->GetObjectOf(SND_fn_ulBlockWord(pucParts + i * ulEntry, 0)));
            // Parts that are themes themselves are skipped, and so is the resource itself, so the
            // recursion goes one level deep and cannot run in circles. A part that cannot be
            // resolved counts as using no effects.
            if (pPart && pPart != pResource && SND_fn_ulGetVoiceResourceKind(pPart) != 5 &&
                SND_fn_bResourceUsesEffects(pPart))
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

uint32_t SND_fn_ulGetVoicePositionFormat() { return g_pVmCurrent ? g_pVmCurrent->GetPositionFormat() : 0; }

// ---- Construction and life cycle --------------------------------------------------------------

CVoiceManager::CVoiceManager() {
    // Reset leaves the initialised flag and the user-bus callback alone, so both are set here
    // first. For the same reason a callback that was given before Init is still in place
    // afterwards.
    m_ulInitialised = 0;
    m_pfnUserBus = nullptr;
    Reset();
}

CVoiceManager::~CVoiceManager() {
    // DesInit is also what stops the remaining voices and clears the voice list, whose entries
    // carry voice addresses as their owners.
    if (m_ulInitialised) DesInit();
    if (g_pVmCurrent == this) g_pVmCurrent = nullptr;
}

// The voice list takes plain function pointers, so these are static methods. They find their voice
// through the owner value given to Add, and those that need the manager find it through
// g_pVmCurrent.
void CVoiceManager::FillCallbacks() {
    m_stCallbacks.pfnCreate = &CVoiceManager::ListCreate;
    m_stCallbacks.pfnRelease = &CVoiceManager::ListRelease;
    m_stCallbacks.pfnUpdate = &CVoiceManager::ListUpdate;
    m_stCallbacks.pfnPause = &CVoiceManager::ListPause;
    m_stCallbacks.pfnResume = &CVoiceManager::ListResume;
    m_stCallbacks.pfnPosition = &CVoiceManager::ListPosition;
    m_stCallbacks.pfnIsPlaying = &CVoiceManager::ListIsPlaying;
    m_stCallbacks.pfnKeepWhenCulled = &CVoiceManager::ListKeepWhenCulled;
    m_stCallbacks.pfnGroup = &CVoiceManager::ListGroup;
}

// Gives the manager a renderer made elsewhere, and only before Init. Such a renderer is not owned:
// DesInit disconnects from it but neither stops nor forgets it. If it is not a ZEZidar3E the cast
// leaves m_pDSRenderer null, and then no hardware streams can be created and the EAX calls answer
// false.
void CVoiceManager::SetRenderer(CAudioRenderer* pRenderer) {
    VmToolLock oLock;
    if (m_ulInitialised) return;
    m_pRenderer = pRenderer;
    m_pDSRenderer = dynamic_cast<ZEZidar3E*>(pRenderer);
    m_bOwnRenderer = false;
}

void CVoiceManager::Reset() {
    VmToolLock oLock;
    // Only the pointers are dropped, nothing is freed, so this must not run while the chain is
    // alive. A renderer set through SetRenderer is kept, because Init calls Reset and then looks
    // for it.
    if (m_bOwnRenderer) m_pRenderer = m_pDSRenderer = nullptr;
    m_pMixer = nullptr;
    m_pPitchShifter = nullptr;
    m_lOutputConnection = -1;
    m_lNextBufferVoiceId = 0;
    m_rSlowMotion = SND_k_rOne;
    m_lSpeakerMode = 1;
    m_ulPositionFormat = SND_E_POSITION_PAN;
    m_lAudioMode = 1;
    FillCallbacks();
}

// Returns 0 on success and -1 on any failure or when already initialised. The lock is entered by
// hand here, so each way out has to leave it; the steps after the effect set-up do so through the
// fail lambda.
int32_t CVoiceManager::Init(const SND_tdstAudioFormat& stFormat, void* pvStartRecord) {
    EnterCriticalSectionTool_();
    if (m_ulInitialised) {
        QuitCriticalSectionTool();
        return -1;
    }
    Reset();
    m_oVoiceList.Clear();
    m_pFirstBufferVoice = m_pLastBufferVoice = nullptr;
    m_ulBufferVoiceCount = 0;

    if (SND_fn_lRegisterBuiltInEffects(m_a_ulEffectIds) != S_OK) {
        SND_fn_vDisplayError(kVmErrStart, "Failed to register VESK private effects.");
        QuitCriticalSectionTool();
        return -1;
    }
    if (SND_fn_lCreateBuiltInEffectChain(m_a_ulEffectIds) != S_OK) {
        SND_fn_vDisplayError(kVmErrStart, "Failed to create VESK private effect chain.");
        SND_fn_vUnregisterBuiltInEffects(m_a_ulEffectIds);
        QuitCriticalSectionTool();
        return -1;
    }
    m_bEffectsRegistered = true;

    // Undoes whatever had been built when a step failed: the tools first, then an owned renderer,
    // and last the effect chain and its registrations. It does not disconnect the pitch shifter
    // from the renderer, so a caller that has made that connection must remove it first.
    auto fail = [this]() {
        SND_fn_vDeleteToolOf(&m_pMixer);
        SND_fn_vDeleteToolOf(&m_pPitchShifter);
        m_lOutputConnection = -1;
        m_oVoiceList.Clear();
        if (m_bOwnRenderer) {
            SND_fn_vStopDSRenderer(&m_pDSRenderer);
            m_pRenderer = nullptr;
        }
        SND_fn_vDestroyBuiltInEffectChain();
        SND_fn_vUnregisterBuiltInEffects(m_a_ulEffectIds);
        m_bEffectsRegistered = false;
        QuitCriticalSectionTool();
        return -1;
    };

    // With a renderer already given by SetRenderer, the format and window passed in create
    // nothing. The own flag is set only after a successful creation, because fail and DesInit use
    // it to decide whether to stop the renderer.
    if (!m_pRenderer) {
        if (SND_fn_lCreateDSRenderer(stFormat, static_cast<HWND>(pvStartRecord), &m_pDSRenderer, m_bMixerThread) !=
            0) {
            m_pDSRenderer = nullptr;
            return fail();
        }
        m_pRenderer = m_pDSRenderer;
        m_bOwnRenderer = true;
    }
    // A single group is enough to start with. OnProjectLoaded replaces the list with one built
    // from the renderer's groups if nothing has been entered by then.
    if (!m_oVoiceList.InitSingleGroup(&m_stCallbacks, m_pRenderer->GetAudibleVoiceCount())) return fail();

    m_ulOutputFrequency = stFormat.ulRate;
    // The tools are built with the format the renderer reports, which may differ from the one
    // asked for. Only m_ulOutputFrequency keeps the rate that was asked for.
    m_stOutputFormat = m_pRenderer->GetFormat();
    if (SND_fn_lCreateToolOf(&m_pPitchShifter, m_stOutputFormat) != 0) return fail();
    if (SND_fn_lCreateAdder(&m_pMixer, m_stOutputFormat) != 0) return fail();
    m_lOutputConnection = m_pRenderer->AddInput(m_pPitchShifter);
    if (m_lOutputConnection < 0 || m_pPitchShifter->AddInput(m_pMixer) < 0) {
        // The renderer would keep an input that points to the pitch shifter, which fail is about
        // to delete, so the first connection is removed when the second one fails.
        if (m_lOutputConnection >= 0) m_pRenderer->RemoveInput(m_lOutputConnection);
        return fail();
    }
    m_pPitchShifter->SetPitch(m_rSlowMotion);

    const int32_t lMode = m_pRenderer->GetRenderingMode();
    // Mode 3 is kept, and every other mode the renderer reports counts as 1. The position format
    // follows from it: angles for mode 3, pan otherwise.
    m_lAudioMode = lMode == 3 ? 3 : 1;
    m_lSpeakerMode = m_lAudioMode;
    m_ulPositionFormat = m_lAudioMode == 3 ? SND_E_POSITION_ANGLE : SND_E_POSITION_PAN;
    m_ulInitialised = 1;
    // Set only after every step has succeeded, so the list's callbacks and the user-bus thunk
    // never reach a half-built manager.
    g_pVmCurrent = this;
    QuitCriticalSectionTool();
    return 0;
}

void CVoiceManager::DesInit() {
    {
        VmToolLock oLock;
        if (!m_ulInitialised) return;
        // Every voice goes first: their tracks are inputs of the mixer that
        // goes next, and a voice kept past this would hold ids of nothing.
        while (m_pFirstVoice) StopVoice(m_pFirstVoice);
        // Buffer voices the game did not destroy go too: their paths feed
        // the mixer, and the next Init starts with an empty list.
        while (SND_tdstBufferVoice* pBuffer = m_pFirstBufferVoice) {
            DestroyBufferVoice(static_cast<int32_t>(pBuffer->ulId));
            if (m_pFirstBufferVoice == pBuffer) break;  // an id the lookup refuses: never spin
        }
        // The list is detached and cleared while the renderer still exists. After it the output
        // connection is removed before the two tools are deleted, as the renderer would otherwise
        // pull from freed memory.
        SND_fn_vDetachHWVoiceList(&m_oVoiceList);
        m_oVoiceList.Clear();
        if (m_pRenderer && m_lOutputConnection >= 0) m_pRenderer->RemoveInput(m_lOutputConnection);
        m_lOutputConnection = -1;
        SND_fn_vDeleteToolOf(&m_pMixer);
        SND_fn_vDeleteToolOf(&m_pPitchShifter);
        // Stopped under the lock: a tick of the mixer thread waits for the
        // lock or the stop event, so it wakes on the event without the lock
        // and the thread ends owning nothing.
        if (m_bOwnRenderer) {
            SND_fn_vStopDSRenderer(&m_pDSRenderer);
            m_pRenderer = nullptr;
            m_bOwnRenderer = false;
        }
        m_ulInitialised = 0;
    }
    // The effects go after the voices, the tools and an owned renderer, which may have been using
    // the chain. The flag keeps them from being unregistered twice.
    if (m_bEffectsRegistered) {
        SND_fn_vDestroyBuiltInEffectChain();
        SND_fn_vUnregisterBuiltInEffects(m_a_ulEffectIds);
        m_bEffectsRegistered = false;
    }
    // Cleared last, because the voices stopped above go through list callbacks that need the
    // current manager. The comparison leaves another manager that has since become the current one
    // in place.
    if (g_pVmCurrent == this) g_pVmCurrent = nullptr;
}

void CVoiceManager::FrameUpdate() {
    VmToolLock oLock;
    if (!m_ulInitialised) return;
    m_oVoiceList.FrameUpdate();
    m_pRenderer->UpdateFrame();
}

int32_t CVoiceManager::OnProjectLoaded() {
    VmToolLock oLock;
    if (!m_ulInitialised) return 0;
    const uint32_t* pulGroups = nullptr;
    uint32_t ulGroups = 0;
    m_pRenderer->GetVoiceGroups(&pulGroups, &ulGroups);
    // An initialised list that holds entries is left alone: voices point to those entries through
    // pListEntry, and clearing the list would leave these pointers dangling. The groups then take
    // effect only when the project is loaded with an empty list.
    if (!m_oVoiceList.IsInitialised() || m_oVoiceList.GetEntries().empty()) {
        m_oVoiceList.Clear();
        m_oVoiceList.Init(&m_stCallbacks, m_pRenderer->GetAudibleVoiceCount(), pulGroups, ulGroups);
    }
    SND_fn_bInitSources();
    return m_pRenderer->OnProjectLoaded() == 1 ? 1 : 0;
}

void CVoiceManager::OnProjectUnloaded() {
    VmToolLock oLock;
    if (!m_ulInitialised) return;
    // The reverse of OnProjectLoaded: the renderer lets go of the project before the sources are
    // shut down.
    m_pRenderer->OnProjectUnloaded();
    SND_fn_vDesInitSources();
}

int32_t CVoiceManager::ApplyProjectSettings(const void* pvSettings) {
    VmToolLock oLock;
    if (!m_ulInitialised) return 0;
    return m_pRenderer->ApplyProjectSettings(pvSettings);
}

void CVoiceManager::ClearVoiceList() {
    VmToolLock oLock;
    // The entries go; the voices that lived only in the list go with them.
    for (_SND_tdstVoice* pVoice = m_pFirstVoice; pVoice;) {
        // The next pointer is read first because StopVoice frees the voice. Voices without a list
        // entry, which play only through the mixer, go on playing.
        _SND_tdstVoice* pNext = pVoice->pNext;
        if (pVoice->pListEntry) StopVoice(pVoice);
        pVoice = pNext;
    }
    m_oVoiceList.Clear();
    if (m_ulInitialised) m_oVoiceList.InitSingleGroup(&m_stCallbacks, m_pRenderer->GetAudibleVoiceCount());
}

// ---- Voices ----------------------------------------------------------------------------------

bool CVoiceManager::IsVoice(const _SND_tdstVoice* pVoice) const {
    VmToolLock oLock;
    for (const _SND_tdstVoice* p = m_pFirstVoice; p; p = p->pNext)
        if (p == pVoice) return true;
    return false;
}

// Makes a voice and links it at the end of the list, but starts no sound and makes no path. It
// decides three things that the rest relies on: whether the voice has its own path, which kind of
// path that is, and which of its tracks go to hardware. Returns null for a resource without kind
// or data, or when memory runs out, with nothing left linked.
_SND_tdstVoice* CVoiceManager::CreateVoice(const SND_tdhToolResource& hResource, const _SoundParam& stParam) {
    VmToolLock oLock;
    _tdstBlockResourceMem* pResource = hResource.GetObjectPtr();
    const uint32_t ulKind = SND_fn_ulGetVoiceResourceKind(pResource);
    if (ulKind == 0) return nullptr;

    void* pvVoice = SND_fn_pvMallocSnd(sizeof(_SND_tdstVoice), 16);
    if (!pvVoice) return nullptr;
    // The empty braces zero the voice's fields that have no other default, so the list entry, the
    // path and the hardware track count start out as nothing.
    auto* pVoice = new (pvVoice) _SND_tdstVoice{};
    pVoice->hResource = hResource;

    switch (ulKind) {
    case 1:
        // A sample has its own path only when its software-mixing word is set; otherwise it is
        // handed whole to the voice list and the renderer plays it. Kinds 5, 6, 8 and 9 always
        // have their own path.
        pVoice->ulOwnPath = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1SoftwareMixing) != 0;
        break;
    case 5:
    case 6:
    case 8:
    case 9:
        pVoice->ulOwnPath = 1;
        break;
    default:
        pVoice->ulOwnPath = 0;
        break;
    }

    const bool b3D = SND_fn_bIsMultitrack3D(pResource);
    if (pVoice->ulOwnPath) {
        // Only a 3D multitrack is split into separate tracks, as each of them needs its own
        // position. Every other voice counts as one track, even a multitrack whose tracks are all
        // 2D.
        pVoice->ulTrackCount = 1;
        if (b3D) {
            uint32_t ulCount = 0;
            SND_fn_pGetResourceTracks(pResource, &ulCount);
            pVoice->ulTrackCount = ulCount ? ulCount : 1;
        }
        pVoice->pTracks = static_cast<SND_tdstVoiceTrack*>(
            SND_fn_pvMallocSnd(sizeof(SND_tdstVoiceTrack) * pVoice->ulTrackCount, 16));
        pVoice->pucTrackScratch =
            static_cast<uint8_t*>(SND_fn_pvMallocSnd(SND_k_ulTrackScratchBytes * pVoice->ulTrackCount, 16));
        // The voice is not linked yet, so it is taken apart by hand here; DeleteVoice would try to
        // unlink it.
        if (!pVoice->pTracks || !pVoice->pucTrackScratch) {
            if (pVoice->pTracks) SND_fn_vFreeSnd(pVoice->pTracks);
            if (pVoice->pucTrackScratch) SND_fn_vFreeSnd(pVoice->pucTrackScratch);
            pVoice->~_SND_tdstVoice();
            SND_fn_vFreeSnd(pvVoice);
            return nullptr;
        }
        std::memset(pVoice->pucTrackScratch, 0, SND_k_ulTrackScratchBytes * pVoice->ulTrackCount);
        // Every track starts as software and unconnected. If the renderer offers no hardware
        // voices the block below is skipped, and the whole voice stays in the mixer.
        for (uint32_t i = 0; i < pVoice->ulTrackCount; ++i) pVoice->pTracks[i] = {1, SND_k_lNoTrackVoice};
    }

    switch (ulKind) {
    case 5:
        pVoice->ulPathKind = SND_k_ulPathTheme;
        break;
    case 9:
        pVoice->ulPathKind = SND_k_ulPathSynth;
        break;
    default:
        pVoice->ulPathKind = SND_fn_bIsResourceLooping(pResource) ? SND_k_ulPathLooping : SND_k_ulPathOneShot;
        break;
    }

    // Where each track plays.
    if (pVoice->ulOwnPath && m_pRenderer && m_pRenderer->SupportsHardwareVoices()) {
        if (b3D) {
            const bool bHardwareFlag = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6Hardware) != 0;
            for (uint32_t i = 0; i < pVoice->ulTrackCount; ++i) {
                const uint8_t* pucEntry = vmTrackEntry(pResource, i);
                const bool bWide = pucEntry && (SND_fn_ulBlockWord(pucEntry, SND_k_ulTrackPositionMode) ==
                                                    SND_k_ulTrackMode2D ||
                                                SND_fn_ulBlockWord(pucEntry, SND_k_ulTrackChannels) > 1);
                // A track that is 2D or has more than one channel goes to the mixer unless the
                // multitrack's hardware flag is set. Without the flag, a mono 3D, a stereo 3D and
                // a mono 2D track get 0, 1, 1, which later counts as one hardware track. A missing
                // table entry counts as hardware.
                pVoice->pTracks[i].ulSoftware = (bWide && !bHardwareFlag) ? 1 : 0;
            }
        } else {
            bool bHardware = false;
            switch (ulKind) {
            case 1:
                bHardware = m_pRenderer->CanPlayInHardware(pResource, &stParam);
                break;
            case 5: {
                uint32_t ulCount = 0, ulEntry = 0;
                uint8_t* pucParts = SND_fn_pGetResourceList(pResource, &ulCount, &ulEntry);
                SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
                bHardware = ulCount != 0 && pManager;
                for (uint32_t i = 0; bHardware && i < ulCount; ++i) {
                    auto* pPart = static_cast<_tdstBlockResourceMem*>(
                        pManager->GetObjectOf(SND_fn_ulBlockWord(pucParts + i * ulEntry, 0)));
                    // A theme has one track for all its parts, so a single part that cannot play
                    // in hardware, or cannot be resolved, sends the whole theme to the mixer. An
                    // empty theme also goes there.
                    bHardware = pPart && vmThemePartInHardware(m_pRenderer, pPart, stParam);
                }
                break;
            }
            case 6:
                bHardware = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6Hardware) != 0;
                break;
            case 9:
                // A synthesis resource's render mode is its channel-count
                // word (the renderer's reader knows samples and multitracks).
                bHardware = !(stParam.ucFlags & SND_k_ucParam2D) &&
                            SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9Channels) == 1;
                break;
            default:
                break;
            }
            for (uint32_t i = 0; i < pVoice->ulTrackCount; ++i) pVoice->pTracks[i].ulSoftware = bHardware ? 0 : 1;
        }
    }
    // From here on lHardwareTracks above 0 means that the voice is run through the voice list,
    // even if some of its tracks are software. UpdateVoice, PollVoice and the pause calls branch
    // on it.
    for (uint32_t i = 0; pVoice->ulOwnPath && i < pVoice->ulTrackCount; ++i)
        if (!pVoice->pTracks[i].ulSoftware) ++pVoice->lHardwareTracks;

    const SND_tdstMarkerTable stTable = SND_fn_stGetMarkerTable(pResource);
    // A theme is marked as having markers even when its own table is empty.
    pVoice->ulHasMarkers = (stTable.ulCount != 0 || ulKind == 5) ? 1 : 0;

    pVoice->pList = this;
    pVoice->pPrevious = m_pLastVoice;
    if (m_pLastVoice)
        m_pLastVoice->pNext = pVoice;
    else
        m_pFirstVoice = pVoice;
    m_pLastVoice = pVoice;
    ++m_ulVoiceCount;
    return pVoice;
}

// Fills one parameter block per track, so pOut needs room for ulTrackCount blocks, or for one when
// the voice has no own path. Three cases are told apart: a 3D multitrack places each track by its
// table entry, a sample with a speaker kind is placed like one track, and anything else takes the
// sound's parameters unchanged.
void CVoiceManager::ComputeTrackParams(_SND_tdstVoice* pVoice, const _SoundParam& stParam, _SoundParam* pOut) {
    _tdstBlockResourceMem* pResource = vmResource(pVoice);
    const bool b3D = SND_fn_bIsMultitrack3D(pResource);
    const uint32_t ulTracks = pVoice->ulOwnPath ? pVoice->ulTrackCount : 1;
    // A sample whose 3D mode is a speaker kind stands at that speaker around
    // the microphone (kind 5 at the source's distance), as a track would.
    const uint32_t ulSpeaker = SND_fn_ulGetVoiceResourceKind(pResource) == 1
                                   ? SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1Kind3D)
                                   : SND_k_ulNoSpeakerKind;
    for (uint32_t i = 0; i < ulTracks; ++i) {
        if (b3D) {
            MakeTrackParams(stParam, pResource, i, &pOut[i]);
        } else if (ulSpeaker != SND_k_ulNoSpeakerKind) {
            // A track entry is made up on the spot, zero except for the speaker kind, so that
            // samples and multitracks share the same placement code. No user-bus callback is
            // passed for it.
            uint8_t aucEntry[SND_k_ulTrackEntrySize] = {};
            SND_fn_vSetBlockWord(aucEntry, SND_k_ulTrackUserBus, ulSpeaker);
            VmToolLock oLock;
            SND_fn_vMakeTrackParams(&stParam, aucEntry, i, false, nullptr, &pOut[i]);
        } else {
            pOut[i] = stParam;
        }
    }
}

void CVoiceManager::MakeTrackParams(const _SoundParam& stParam, _tdstBlockResourceMem* pResource, uint32_t ulTrack,
                                    _SoundParam* pOut) {
    VmToolLock oLock;
    const uint8_t* pucEntry = vmTrackEntry(pResource, ulTrack);
    if (!pucEntry) {
        *pOut = stParam;
        return;
    }
    // The thunk is passed only when the game has set a callback, so without one the default
    // placement applies.
    SND_fn_vMakeTrackParams(&stParam, pucEntry, ulTrack, false, m_pfnUserBus ? vmUserBusThunk : nullptr, pOut);
}

// Makes the path that produces the voice's sound and stores it in pPath; returns 0 on success and
// -1 otherwise. Nothing is connected yet, which is the work of StartTracks. PlayVoice is therefore
// no way to start a theme or a synthesis voice, as both get -1 here.
int32_t CVoiceManager::CreatePath(_SND_tdstVoice* pVoice, const _SoundParam* pTrackParams,
                                  const SND_EffectChainDesc& stChain) {
    _tdstBlockResourceMem* pResource = vmResource(pVoice);
    const uint32_t ulTracks = pVoice->ulTrackCount;
    const bool b3D = SND_fn_bIsMultitrack3D(pResource);
    const bool bEAX = m_pRenderer->IsEAXActive();
    const bool bRendererChains = m_pRenderer->AppliesEffectChains();

    SND_tdstAudioFormat* pFormats = static_cast<SND_tdstAudioFormat*>(
        SND_fn_pvMallocSnd(sizeof(SND_tdstAudioFormat) * ulTracks, 16));
    _SoundParam* pParams = static_cast<_SoundParam*>(SND_fn_pvMallocSnd(sizeof(_SoundParam) * ulTracks, 16));
    void* pvChains = SND_fn_pvMallocSnd(sizeof(SND_EffectChainDesc) * ulTracks, 16);
    // The three arrays are working copies for the path's creation and are freed before returning.
    // If one allocation fails, those that succeeded are released.
    if (!pFormats || !pParams || !pvChains) {
        if (pFormats) SND_fn_vFreeSnd(pFormats);
        if (pParams) SND_fn_vFreeSnd(pParams);
        if (pvChains) SND_fn_vFreeSnd(pvChains);
        return -1;
    }
    auto* pChains = static_cast<SND_EffectChainDesc*>(pvChains);
    for (uint32_t i = 0; i < ulTracks; ++i) {
        // The block comes from the sound allocator, so each chain is constructed in place here and
        // destroyed by hand at the end, before the memory is freed.
        new (&pChains[i]) SND_EffectChainDesc();
        const bool bSoftware = pVoice->pTracks[i].ulSoftware != 0;
        if (bSoftware) {
            // A software track has to arrive in the mixer's format with pitch, volume and effects
            // already applied, because the mixer is given nothing but the tool.
            pFormats[i] = m_pMixer->m_stFormat;
            pParams[i] = pTrackParams[i];
            pChains[i] = stChain;
        } else {
            uint32_t ulChannels = 1, ulRate = m_stOutputFormat.ulRate;
            if (b3D) {
                const uint8_t* pucEntry = vmTrackEntry(pResource, i);
                if (pucEntry) {
                    ulChannels = SND_fn_ulBlockWord(pucEntry, SND_k_ulTrackChannels);
                    ulRate = SND_fn_ulBlockWord(pucEntry, SND_k_ulTrackRate);
                }
            } else if (SND_fn_ulGetVoiceResourceKind(pResource) == 1) {
                ulChannels = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1Channels);
                ulRate = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1SampleRate);
            }
            // A hardware track leaves the path as 16-bit PCM with the channels and rate of the
            // sound itself. For kinds whose format is not read here, it is one channel at the
            // output rate.
            pFormats[i] = {SND_k_ulKindPcm16, ulChannels, ulRate};
            pParams[i] = pTrackParams[i];
            // Pitch, volume and pan are set to fixed values because the hardware stream applies
            // the real ones, which StartTracks and ListUpdate hand to it. Leaving them in would
            // apply them twice.
            pParams[i].rPitch = SND_k_rOne;
            pParams[i].rVolume = 0;
            pParams[i].ucPan = 64;
            pParams[i].ucFlags = SND_k_ucParam2D;
            // Occlusion and effects are applied either by the renderer or in the path. The
            // occlusion is cleared while EAX is active, and the chain stays empty when the
            // renderer applies chains itself. ListUpdate makes the same two choices and must stay
            // in step with this.
            if (bEAX) pParams[i].stOcclusion = SND_OcclusionDesc{};
            if (!bRendererChains) pChains[i] = stChain;
        }
    }

    int32_t lResult = -1;
    _tdstSndDataDesc stDesc = {};
    SND_fn_bGetResourceDataDesc(pResource, &stDesc);
    switch (pVoice->ulPathKind) {
    case SND_k_ulPathOneShot: {
        OneShotPath* pPath = nullptr;
        lResult = SND_fn_lCreateOneShotPath(&pPath, stDesc, pFormats, pVoice->hResource, pParams, pChains);
        if (lResult == 0) pVoice->pPath = pPath;
        break;
    }
    case SND_k_ulPathLooping:
        if (b3D) {
            CMultitrack3DLoopingPath* pPath = nullptr;
            lResult = CMultitrack3DLoopingPath::Create(&pPath, pFormats, pVoice->hResource, pParams, pChains);
            if (lResult == 0) pVoice->pPath = pPath;
        } else {
            // A looping voice that is not a 3D multitrack has exactly one track, so the first
            // element of each array is all it needs.
            LoopingPath* pPath = nullptr;
            lResult = LoopingPath::Create(&pPath, pFormats[0], pVoice->hResource, pParams[0], pChains[0]);
            if (lResult == 0) pVoice->pPath = pPath;
        }
        break;
    default:
        // Theme and synthesis voices make their paths themselves.
        lResult = -1;
        break;
    }

    for (uint32_t i = 0; i < ulTracks; ++i) pChains[i].~SND_EffectChainDesc();
    SND_fn_vFreeSnd(pvChains);
    SND_fn_vFreeSnd(pParams);
    SND_fn_vFreeSnd(pFormats);
    return lResult;
}

// Creates and starts a voice by one of three ways. A voice without its own path goes straight into
// the voice list; one with hardware tracks gets a path and then a list entry, whose callback
// connects the tracks; one with software tracks only is connected to the mixer at once. On failure
// everything made so far is released and null is returned.
_SND_tdstVoice* CVoiceManager::PlayVoice(const SND_tdhToolResource& hResource, const _SoundParam& stParam,
                                         int32_t lPriority, uint32_t ulCull, const SND_EffectChainDesc& stChain) {
    VmToolLock oLock;
    if (!m_ulInitialised) return nullptr;
    _SND_tdstVoice* pVoice = CreateVoice(hResource, stParam);
    if (!pVoice) return nullptr;
    _tdstBlockResourceMem* pResource = vmResource(pVoice);
    SND_EffectChainDesc stUsed;
    // The caller's chain is used only for a resource that is marked for effects; others get an
    // empty chain.
    if (SND_fn_bResourceUsesEffects(pResource)) stUsed = stChain;

    const uint32_t ulTracks = pVoice->ulOwnPath ? pVoice->ulTrackCount : 1;
    void* pvParams = SND_fn_pvMallocSnd(sizeof(_SoundParam) * ulTracks, 16);
    if (!pvParams) {
        DeleteVoice(pVoice);
        return nullptr;
    }
    auto* pParams = static_cast<_SoundParam*>(pvParams);
    ComputeTrackParams(pVoice, stParam, pParams);

    bool bOk = true;
    if (pVoice->ulOwnPath) {
        bOk = CreatePath(pVoice, pParams, stUsed) == 0;
        if (bOk && pVoice->lHardwareTracks > 0) {
            // The hardware tracks' parameters, one block each, in track order.
            uint32_t ulHw = 0;
            for (uint32_t i = 0; i < ulTracks; ++i)
                if (!pVoice->pTracks[i].ulSoftware) pParams[ulHw++] = pParams[i];
            pVoice->pListEntry = m_oVoiceList.Add(pResource ? pVoice->hResource.GetIndex() : 0,
                                                  reinterpret_cast<uintptr_t>(pVoice), ulHw, pParams, lPriority,
                                                  ulCull, &stUsed, vmHardwareCost(pVoice));
            bOk = pVoice->pListEntry != nullptr;
            // Any state other than SND_k_ulPathMade counts as alive in IsOwnPathAlive, so the
            // voice is not taken for finished while it has no renderer voice yet.
            if (bOk) pVoice->ulPathState = SND_k_ulPathEnding;
        } else if (bOk) {
            bOk = StartTracks(pVoice, nullptr, stUsed) != 0;
        }
    } else {
        pVoice->pListEntry = m_oVoiceList.Add(pVoice->hResource.GetIndex(), reinterpret_cast<uintptr_t>(pVoice), 1,
                                              pParams, lPriority, ulCull, &stUsed, 1);
        bOk = pVoice->pListEntry != nullptr;
    }
    SND_fn_vFreeSnd(pvParams);
    if (!bOk) {
        // StopVoice copes with a voice at any stage, since it tests the list entry, the path and
        // the track ids before it releases them.
        StopVoice(pVoice);
        return nullptr;
    }
    SND_fn_vCountVoiceStarted();
    return pVoice;
}

// Connects every track of an existing path, in track order, and returns 0 at the first one that
// fails. Tracks already connected stay so, and the caller has to release them. Software tracks of
// a mixed voice are connected in the same pass, so they start together with its hardware tracks.
int32_t CVoiceManager::StartTracks(_SND_tdstVoice* pVoice, const _SoundParam* pHardwareParams,
                                   const SND_EffectChainDesc& stChain) {
    VmToolLock oLock;
    if (!pVoice->pPath) return 0;
    const int32_t lPriority = pVoice->pListEntry ? pVoice->pListEntry->lPriority : 0;
    uint32_t ulHw = 0;
    for (uint32_t i = 0; i < pVoice->ulTrackCount; ++i) {
        CTool* pTool = pVoice->pPath->GetOutputTool(i);
        if (!pTool) return 0;
        if (pVoice->pTracks[i].ulSoftware) {
            const int32_t lId = m_pMixer->AddInput(pTool);
            if (lId < 0) return 0;
            pVoice->pTracks[i].lVoiceId = lId;
            continue;
        }
        if (!pHardwareParams) return 0;
        // pHardwareParams holds blocks for the hardware tracks only, so it is indexed by their own
        // count and not by i. A voice whose tracks are software, hardware, hardware reads blocks 0
        // and 1 for tracks 1 and 2.
        const _SoundParam& stTrack = pHardwareParams[ulHw++];
        const uintptr_t hStream =
            m_pDSRenderer ? m_pDSRenderer->CreateHardwareStream(pTool, vmResource(pVoice), lPriority, i, &stTrack, 0)
                          : static_cast<uintptr_t>(-1);
        if (hStream == static_cast<uintptr_t>(-1)) return 0;
        pVoice->pTracks[i].lVoiceId = static_cast<intptr_t>(hStream);
        m_pRenderer->SetHardwareStreamParams(hStream, &stTrack, 0);
    }
    (void)stChain;
    pVoice->ulPathState = SND_k_ulPathStarted;
    return 1;
}

// Disconnects all tracks and deletes the path; the voice itself stays. It runs more than once for
// the same voice, for example from StopVoice and again from DeleteVoice, and the test of pPath
// ends the later runs.
void CVoiceManager::StopTracks(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    if (!pVoice->pPath) return;
    // A theme path's notifications still queued for the mixer go with it.
    if (pVoice->ulPathKind == SND_k_ulPathTheme)
        SND_fn_ulCancelMixerCallbacks(reinterpret_cast<uintptr_t>(pVoice->pPath));
    // StartTracks connects in order and stops at the first failure, so a first track without an id
    // means that no track has one.
    if (pVoice->ulTrackCount && pVoice->pTracks[0].lVoiceId != SND_k_lNoTrackVoice) {
        for (uint32_t i = 0; i < pVoice->ulTrackCount; ++i) {
            SND_tdstVoiceTrack& stTrack = pVoice->pTracks[i];
            if (stTrack.lVoiceId == SND_k_lNoTrackVoice) continue;
            if (stTrack.ulSoftware) {
                if (m_pMixer) m_pMixer->RemoveInput(static_cast<int32_t>(stTrack.lVoiceId));
            } else if (m_pRenderer) {
                m_pRenderer->DestroyHardwareStream(static_cast<uintptr_t>(stTrack.lVoiceId));
            }
            stTrack.lVoiceId = SND_k_lNoTrackVoice;
        }
    }
    // The path goes only after its tools have been removed from the mixer and the renderer, which
    // would otherwise pull sound from deleted tools.
    SND_fn_vDeletePath(&pVoice->pPath);
    pVoice->ulPathState = SND_k_ulPathMade;
}

// Closes the gap in the doubly linked list. The first and last pointers move only when the voice
// really stands at that end.
void CVoiceManager::UnlinkVoice(_SND_tdstVoice* pVoice) {
    if (pVoice->pPrevious)
        pVoice->pPrevious->pNext = pVoice->pNext;
    else if (m_pFirstVoice == pVoice)
        m_pFirstVoice = pVoice->pNext;
    if (pVoice->pNext)
        pVoice->pNext->pPrevious = pVoice->pPrevious;
    else if (m_pLastVoice == pVoice)
        m_pLastVoice = pVoice->pPrevious;
    pVoice->pNext = pVoice->pPrevious = nullptr;
    if (m_ulVoiceCount) --m_ulVoiceCount;
}

// Frees the voice and what belongs to it, but does not deal with a voice list entry. The list
// keeps the voice's address as its owner, so a voice that has an entry must go through StopVoice.
void CVoiceManager::DeleteVoice(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    UnlinkVoice(pVoice);
    if (pVoice->ulOwnPath) {
        StopTracks(pVoice);
        if (pVoice->pTracks) SND_fn_vFreeSnd(pVoice->pTracks);
        if (pVoice->pucTrackScratch) SND_fn_vFreeSnd(pVoice->pucTrackScratch);
    }
    pVoice->~_SND_tdstVoice();
    SND_fn_vFreeSnd(pVoice);
}

// The full way to end a voice: list entry, tracks and path, then the memory. The pointer is
// invalid afterwards. Null is accepted, which the service entries rely on for handles that are no
// longer voices.
void CVoiceManager::StopVoice(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    if (!pVoice) return;
    if (pVoice->pListEntry) {
        SND_VoiceListEntry* pEntry = pVoice->pListEntry;
        // The entry is taken out of the voice before the list is told, so a callback run from Stop
        // does not find an entry that is on its way out.
        pVoice->pListEntry = nullptr;
        m_oVoiceList.Stop(pEntry);
    }
    if (pVoice->ulOwnPath) StopTracks(pVoice);
    DeleteVoice(pVoice);
}

// Answers whether a voice with its own path still sounds, and when it does not, releases its
// tracks and path as a side effect. The voice object stays, so the caller decides when to stop it.
int32_t CVoiceManager::IsOwnPathAlive(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    bool bAlive;
    if (!pVoice->pPath) {
        bAlive = false;
    } else if (pVoice->pPath->IsFinished()) {
        // Hardware streams play out what was handed to them.
        bAlive = false;
        // The path being finished only means that it has no more sound to give. The voice lives on
        // while one of its hardware streams has not reached a drained state; software tracks have
        // nothing left to play. Synthesis voices skip this and end with their path.
        for (uint32_t i = 0; pVoice->ulPathKind != SND_k_ulPathSynth && i < pVoice->ulTrackCount; ++i) {
            const SND_tdstVoiceTrack& stTrack = pVoice->pTracks[i];
            if (stTrack.ulSoftware || stTrack.lVoiceId == SND_k_lNoTrackVoice || !m_pDSRenderer) continue;
            CHWStreamToolPC* pStream = m_pDSRenderer->FindHardwareStream(static_cast<uintptr_t>(stTrack.lVoiceId));
            if (pStream && pStream->GetState() != SND_k_lHWStreamDrained &&
                pStream->GetState() != SND_k_lHWStreamDrainedToo)
                bAlive = true;
        }
    } else {
        bAlive = pVoice->ulPathState != SND_k_ulPathMade;
    }
    if (!bAlive) StopTracks(pVoice);
    return bAlive ? 1 : 0;
}

int32_t CVoiceManager::UpdateHardwareTracks(_SND_tdstVoice* pVoice, const _SoundParam* pParams,
                                            const SND_EffectChainDesc* pChain) {
    if (!pVoice->pListEntry) return 0;
    const int32_t lAlive = m_oVoiceList.Update(pVoice->pListEntry, pParams, pChain);
    // Once the list reports the voice as ended, its entry must not be handed to the list again, so
    // it is forgotten here. StopVoice then skips the list.
    if (!lAlive) pVoice->pListEntry = nullptr;
    return lAlive;
}

// Applies new parameters and reports whether the voice goes on. A result of 0 means that the voice
// has been stopped and freed, so the caller must drop its pointer. It is also 0 when the manager
// is not initialised or the voice is null.
int32_t CVoiceManager::UpdateVoice(_SND_tdstVoice* pVoice, const _SoundParam& stParam,
                                   const SND_EffectChainDesc& stChain) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice) return 0;
    _tdstBlockResourceMem* pResource = vmResource(pVoice);
    SND_EffectChainDesc stUsed;
    if (SND_fn_bResourceUsesEffects(pResource)) stUsed = stChain;

    const uint32_t ulTracks = pVoice->ulOwnPath ? pVoice->ulTrackCount : 1;
    void* pvParams = SND_fn_pvMallocSnd(sizeof(_SoundParam) * ulTracks, 16);
    // Without memory for the parameters the voice simply keeps its former ones; returning 0 would
    // tell the caller that it was gone.
    if (!pvParams) return 1;
    auto* pParams = static_cast<_SoundParam*>(pvParams);
    ComputeTrackParams(pVoice, stParam, pParams);

    int32_t lAlive = 0;
    if (pVoice->ulOwnPath) {
        const bool bPathAlive = pVoice->pPath && pVoice->ulPathState != SND_k_ulPathMade;
        if (bPathAlive) {
            // Software tracks get their parameters straight from here, while hardware tracks get
            // theirs through the list below. Occlusion is set once for the whole path, from the
            // first track's block.
            for (uint32_t i = 0; i < ulTracks; ++i) {
                if (!pVoice->pTracks[i].ulSoftware) continue;
                pVoice->pPath->SetSoundParams(pParams[i], i);
                pVoice->pPath->SetEffectChain(stUsed, i);
            }
            pVoice->pPath->SetOcclusionParams(pParams[0].stOcclusion);
            lAlive = 1;
        }
        if (pVoice->lHardwareTracks > 0) {
            uint32_t ulHw = 0;
            for (uint32_t i = 0; i < ulTracks; ++i)
                if (!pVoice->pTracks[i].ulSoftware) pParams[ulHw++] = pParams[i];
            lAlive = UpdateHardwareTracks(pVoice, pParams, &stUsed);
        }
        // The path is asked only when the list has not already given the voice up, so both have to
        // agree that it is alive. Voices with software tracks only come here with the result of
        // the path test above.
        if (lAlive) lAlive = IsOwnPathAlive(pVoice);
    } else {
        lAlive = UpdateHardwareTracks(pVoice, pParams, &stUsed);
    }
    SND_fn_vFreeSnd(pvParams);

    const SND_tdstWaveMarkerTarget stTarget = {stParam.lTypeId, stParam.ulSoundObject};
    // A key of -1 means that nobody is to be told about markers, so the table is left empty.
    const SND_tdstMarkerTable stTable =
        stTarget.lKey != -1 ? SND_fn_stGetMarkerTable(pResource) : SND_tdstMarkerTable{};
    if (lAlive) {
        const float fPosition = GetPositionLocked(pVoice);
        // A negative position means that there is none at the moment, so the markers wait for a
        // later update.
        if (fPosition >= 0.0f &&
            !UpdateWaveMarkers(pVoice, MarkerTime(fPosition), &stTarget, stTable))
            SND_fn_vDisplayError(kVmErrWarning, "");
        return 1;
    }
    // An ended voice has no position left, so a fixed negative time, which no playing voice
    // passes, goes to the markers in its place. This has to come before StopVoice, which frees the
    // voice they are kept for.
    if (!UpdateWaveMarkers(pVoice, -2 * SND_k_rOne, &stTarget, stTable)) SND_fn_vDisplayError(kVmErrWarning, "");
    StopVoice(pVoice);
    return 0;
}

// Checks a voice without changing its parameters and otherwise ends like UpdateVoice: a 0 for an
// ended voice means that it has been freed. With a null target, as from IsVoicePlaying, no markers
// are handled at all.
int32_t CVoiceManager::PollVoice(_SND_tdstVoice* pVoice, const SND_tdstWaveMarkerTarget* pTarget) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice) return 0;
    SND_tdstMarkerTable stTable;
    if (pTarget && pTarget->lKey != -1) stTable = SND_fn_stGetMarkerTable(vmResource(pVoice));

    int32_t lAlive;
    // A voice with hardware tracks is judged by the list, even if it also has software tracks, and
    // the list can ask IsOwnPathAlive through its callback. Only voices without hardware tracks
    // are asked directly.
    if (pVoice->lHardwareTracks > 0 || !pVoice->ulOwnPath) {
        lAlive = pVoice->pListEntry ? m_oVoiceList.Poll(pVoice->pListEntry) : 0;
        if (!lAlive) pVoice->pListEntry = nullptr;
    } else {
        lAlive = IsOwnPathAlive(pVoice);
    }
    if (!lAlive) {
        if (pTarget && !UpdateWaveMarkers(pVoice, -2 * SND_k_rOne, pTarget, stTable))
            SND_fn_vDisplayError(kVmErrWarning, "");
        StopVoice(pVoice);
        return 0;
    }
    const float fPosition = GetPositionLocked(pVoice);
    if (pTarget && fPosition >= 0.0f &&
        !UpdateWaveMarkers(pVoice, MarkerTime(fPosition), pTarget, stTable))
        SND_fn_vDisplayError(kVmErrWarning, "");
    return 1;
}

int32_t CVoiceManager::IsVoicePlaying(_SND_tdstVoice* pVoice) { return PollVoice(pVoice, nullptr); }

void CVoiceManager::PauseVoice(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice) return;
    // Voices kept in the list are paused through it, and ListPause then pauses the path and sets
    // ulPaused. Only voices that play through the mixer alone are handled here directly.
    if (pVoice->lHardwareTracks > 0 || !pVoice->ulOwnPath) {
        if (pVoice->pListEntry) m_oVoiceList.Pause(pVoice->pListEntry);
    } else if (pVoice->pPath) {
        pVoice->pPath->Pause();
        pVoice->ulPaused = 1;
    }
}

void CVoiceManager::ResumeVoice(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice) return;
    if (pVoice->lHardwareTracks > 0 || !pVoice->ulOwnPath) {
        if (pVoice->pListEntry) m_oVoiceList.Resume(pVoice->pListEntry);
    } else if (pVoice->pPath) {
        pVoice->pPath->Resume();
        pVoice->ulPaused = 0;
    }
}

// Gives the position in seconds, or -1 when there is neither a path nor a list entry to ask. For a
// voice with its own path the path's time counts, even if its tracks are in hardware. The caller
// must hold the tool lock.
float CVoiceManager::GetPositionLocked(_SND_tdstVoice* pVoice) {
    if (pVoice->ulOwnPath) return pVoice->pPath ? pVoice->pPath->GetTime() : -1.0f;
    return pVoice->pListEntry ? m_oVoiceList.GetPosition(pVoice->pListEntry) : -1.0f;
}

float CVoiceManager::GetVoicePosition(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    // Two different negative values: -65536 means that the manager is not running, and -1 that the
    // voice is unknown or has no position.
    if (!m_ulInitialised) return -65536.0f;
    if (!pVoice) return -1.0f;
    return GetPositionLocked(pVoice);
}

// Only a voice with its own path can be moved; for one that the renderer plays directly the call
// has no effect.
void CVoiceManager::SetVoicePosition(_SND_tdstVoice* pVoice, SndReal rSeconds) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice || !pVoice->pPath) return;
    pVoice->pPath->SetTime(rSeconds);
}

void CVoiceManager::SetVoiceResource(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hResource) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice) return;
    pVoice->hResource = hResource;
    // Streams that are already connected are told about the new resource. Tracks without a stream
    // need nothing, because StartTracks reads the resource from the voice when it connects them.
    for (uint32_t i = 0; pVoice->ulOwnPath && i < pVoice->ulTrackCount; ++i)
        if (!pVoice->pTracks[i].ulSoftware && pVoice->pTracks[i].lVoiceId != SND_k_lNoTrackVoice)
            m_pRenderer->SetHardwareStreamResource(static_cast<uintptr_t>(pVoice->pTracks[i].lVoiceId),
                                                   hResource.GetObjectPtr());
}

void CVoiceManager::StopVoiceAtEnd(_SND_tdstVoice* pVoice) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice) return;
    // The cast gives null for a missing path and for paths of other types, so the call changes
    // nothing for them.
    if (auto* pLooping = dynamic_cast<LoopingPath*>(pVoice->pPath)) pLooping->StopLooping();
}

void CVoiceManager::SetVoiceExitTime(_SND_tdstVoice* pVoice, float fTime) {
    VmToolLock oLock;
    if (!m_ulInitialised || !pVoice) return;
    const float fPosition = GetPositionLocked(pVoice);
    // At position 4.0 an exit time of 3.0 stops and frees the voice at once, while 10.0 lets the
    // current pass play to its end. When the position is unknown, only a time of 0 or less stops
    // it directly.
    if (fTime <= 0.0f || (fPosition >= 0.0f && fTime <= fPosition)) {
        StopVoice(pVoice);
        return;
    }
    // Later exits end the voice at the end of its current pass.
    StopVoiceAtEnd(pVoice);
}

// ---- The voice list's callbacks --------------------------------------------------------------

int32_t CVoiceManager::ListCreate(uintptr_t ulOwner, uint32_t* pulResource, const _SoundParam* pParams,
                                  int32_t lPriority, uint32_t ulCull, const SND_EffectChainDesc* pChain) {
    CVoiceManager* pManager = g_pVmCurrent;
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (!pManager || !pVoice) return -1;
    if (!pVoice->ulOwnPath)
        return SND_fn_pstGetHWVoiceCallbacks()->pfnCreate(ulOwner, pulResource, pParams, lPriority, ulCull, pChain);
    if (!pVoice->pPath) return -1;
    SND_EffectChainDesc stEmpty;
    return pManager->StartTracks(pVoice, pParams, pChain ? *pChain : stEmpty) ? 0 : -1;
}

void CVoiceManager::ListRelease(int32_t lVoice, uintptr_t ulOwner, uint32_t ulKill) {
    CVoiceManager* pManager = g_pVmCurrent;
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (!pManager || !pVoice) return;
    if (!pVoice->ulOwnPath) {
        SND_fn_pstGetHWVoiceCallbacks()->pfnRelease(lVoice, ulOwner, ulKill);
        return;
    }
    // With ulKill set the path is deleted as well. Without it the path is kept and only its tracks
    // are disconnected, so that a later ListCreate can connect the same path again.
    if (ulKill) {
        pManager->StopTracks(pVoice);
        return;
    }
    pVoice->ulPathState = SND_k_ulPathEnding;
    // An impact is a moment: a synthesis voice that loses its renderer voice
    // ends it rather than ring it again when the voice comes back.
    if (pVoice->ulPathKind == SND_k_ulPathSynth && pVoice->pPath) static_cast<SynthPath*>(pVoice->pPath)->StopImpact();
    if (pVoice->ulTrackCount && pVoice->pTracks[0].lVoiceId != SND_k_lNoTrackVoice) {
        for (uint32_t i = 0; i < pVoice->ulTrackCount; ++i) {
            SND_tdstVoiceTrack& stTrack = pVoice->pTracks[i];
            if (stTrack.lVoiceId == SND_k_lNoTrackVoice) continue;
            if (stTrack.ulSoftware)
                pManager->m_pMixer->RemoveInput(static_cast<int32_t>(stTrack.lVoiceId));
            else
                pManager->m_pRenderer->DestroyHardwareStream(static_cast<uintptr_t>(stTrack.lVoiceId));
            // The cleared id keeps a later StopTracks from removing the same input or stream a
            // second time.
            stTrack.lVoiceId = SND_k_lNoTrackVoice;
        }
    }
}

int32_t CVoiceManager::ListUpdate(int32_t lVoice, uintptr_t ulOwner, const _SoundParam* pParams,
                                  const SND_EffectChainDesc* pChain) {
    CVoiceManager* pManager = g_pVmCurrent;
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (!pManager || !pVoice) return 0;
    if (!pVoice->ulOwnPath) return SND_fn_pstGetHWVoiceCallbacks()->pfnUpdate(lVoice, ulOwner, pParams, pChain);
    bool bAny = false;
    uint32_t ulHw = 0;
    for (uint32_t i = 0; i < pVoice->ulTrackCount; ++i) {
        SND_tdstVoiceTrack& stTrack = pVoice->pTracks[i];
        if (stTrack.ulSoftware) continue;
        // pParams holds one block per hardware track, packed as PlayVoice and UpdateVoice do it,
        // so the index moves on only past hardware tracks.
        const _SoundParam& stTrackParam = pParams[ulHw++];
        if (pVoice->pPath) {
            if (!pManager->m_pRenderer->AppliesEffectChains() && pChain) pVoice->pPath->SetEffectChain(*pChain, i);
            if (!pManager->m_pRenderer->IsEAXActive()) pVoice->pPath->SetOcclusionParams(stTrackParam.stOcclusion);
        }
        // A single stream that accepts its parameters is enough to report the voice as alive; 0
        // means that no hardware track is playing.
        if (stTrack.lVoiceId != SND_k_lNoTrackVoice &&
            pManager->m_pRenderer->SetHardwareStreamParams(static_cast<uintptr_t>(stTrack.lVoiceId), &stTrackParam,
                                                           0))
            bAny = true;
    }
    return bAny ? 1 : 0;
}

void CVoiceManager::ListPause(int32_t lVoice, uintptr_t ulOwner) {
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (pVoice && !pVoice->ulOwnPath) return SND_fn_pstGetHWVoiceCallbacks()->pfnPause(lVoice, ulOwner);
    if (!pVoice || !pVoice->pPath) return;
    // Pausing the path holds all tracks at once, the software ones of a mixed voice included. The
    // streams and mixer inputs stay connected.
    pVoice->pPath->Pause();
    pVoice->ulPaused = 1;
}

void CVoiceManager::ListResume(int32_t lVoice, uintptr_t ulOwner) {
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (pVoice && !pVoice->ulOwnPath) return SND_fn_pstGetHWVoiceCallbacks()->pfnResume(lVoice, ulOwner);
    if (!pVoice || !pVoice->pPath) return;
    pVoice->pPath->Resume();
    pVoice->ulPaused = 0;
}

float CVoiceManager::ListPosition(int32_t lVoice, uintptr_t ulOwner) {
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (pVoice && !pVoice->ulOwnPath) return SND_fn_pstGetHWVoiceCallbacks()->pfnPosition(lVoice, ulOwner);
    if (!pVoice || !pVoice->pPath) return -1.0f;
    return pVoice->pPath->GetTime();
}

int32_t CVoiceManager::ListIsPlaying(int32_t lVoice, uintptr_t ulOwner) {
    CVoiceManager* pManager = g_pVmCurrent;
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (!pManager || !pVoice) return 0;
    if (!pVoice->ulOwnPath) return SND_fn_pstGetHWVoiceCallbacks()->pfnIsPlaying(lVoice, ulOwner);
    // This may release the path of a voice that has ended, but never frees the voice, so the owner
    // value held by the list stays valid.
    return pManager->IsOwnPathAlive(pVoice);
}

int32_t CVoiceManager::ListKeepWhenCulled(uintptr_t ulOwner, uint32_t*) {
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    if (!pVoice) return 0;
    // A synthesis voice stays (and can come back) while one of its group's
    // contacts is being stopped, so that stop still finds it; otherwise it
    // goes like a one-shot.
    if (pVoice->ulOwnPath && pVoice->ulPathKind == SND_k_ulPathSynth)
        return pVoice->pSynthGroup && SND_fn_bIsSynthGroupStopping(pVoice->pSynthGroup) ? 1 : 0;
    // A looping sound is kept when it loses its renderer voice, since it can be taken up again
    // later; a one-shot is let go.
    return SND_fn_bIsResourceLooping(vmResource(pVoice)) ? 1 : 0;
}

uint32_t CVoiceManager::ListGroup(const SND_VoiceListEntry*, uintptr_t ulOwner) {
    CVoiceManager* pManager = g_pVmCurrent;
    auto* pVoice = reinterpret_cast<_SND_tdstVoice*>(ulOwner);
    // Group 0 is the answer for voices without their own path and when there is no manager or
    // renderer to ask.
    if (!pManager || !pVoice || !pVoice->ulOwnPath || !pManager->m_pRenderer) return 0;
    return pManager->m_pRenderer->GetVoiceGroup();
}

// ---- Multitrack channel tracks ---------------------------------------------------------------

void CVoiceManager::SetMTTTrackVolume(SndReal rVolume, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                                      int32_t lChannel) {
    VmToolLock oLock;
    if (!m_ulInitialised) return;
    // The volume is stored first, so that GetMTTTrackVolume reports it even if no voice is
    // playing. After that every voice with a path is told, and each path gets the track and
    // channel to match against its own.
    SND_fn_vStoreMTTTrackVolume(lChannel, lTrack, rVolume);
    for (_SND_tdstVoice* p = m_pFirstVoice; p; p = p->pNext)
        if (p->ulOwnPath && p->pPath) p->pPath->ChangeTrackVolume(rVolume, rDuration, ulCurve, lTrack, lChannel);
}

SndReal CVoiceManager::GetMTTTrackVolume(int32_t lTrack, int32_t lChannel) {
    VmToolLock oLock;
    return SND_fn_rGetMTTTrackVolume(lChannel, lTrack);
}

// Reaches the paths that exist now. Unlike SetMTTTrackVolume, it does not store the volume itself.
void CVoiceManager::FadeMTTTrack(SndReal rVolume, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                                 int32_t lChannel) {
    VmToolLock oLock;
    if (!m_ulInitialised) return;
    for (_SND_tdstVoice* p = m_pFirstVoice; p; p = p->pNext)
        if (p->ulOwnPath && p->pPath) p->pPath->FadeTrack(rVolume, rDuration, ulCurve, lTrack, lChannel);
}

// ---- Global settings -------------------------------------------------------------------------

int32_t CVoiceManager::SetAudioMode(int32_t lMode) {
    VmToolLock oLock;
    if (!m_ulInitialised || (lMode != 1 && lMode != 3)) return 0;
    if (m_pRenderer->SetRenderingMode(lMode) != 1) return 0;
    // The mode is read back because the renderer may settle on another one than was asked for.
    // Speaker mode and position format follow the renderer, while m_lAudioMode keeps the request:
    // asking for 3 and getting 1 leaves a speaker mode of 1, pan positions and an audio mode of 3.
    const int32_t lNow = m_pRenderer->GetRenderingMode();
    m_lSpeakerMode = lNow == 3 ? 3 : 1;
    m_ulPositionFormat = lNow == 3 ? SND_E_POSITION_ANGLE : SND_E_POSITION_PAN;
    m_lAudioMode = lMode;
    return 1;
}

int32_t CVoiceManager::GetAudioMode() {
    VmToolLock oLock;
    return m_ulInitialised ? m_lAudioMode : 1;
}

int32_t CVoiceManager::IsAudioModeSupported(int32_t lMode) {
    VmToolLock oLock;
    return m_ulInitialised && m_pRenderer->IsRenderingModeSupported(lMode) ? 1 : 0;
}

// Needs no test for initialisation, because Reset sets the pan format in the constructor already.
uint32_t CVoiceManager::GetPositionFormat() {
    VmToolLock oLock;
    return m_ulPositionFormat;
}

int32_t CVoiceManager::SetSlowMotionFactor(SndReal rFactor) {
    VmToolLock oLock;
    m_rSlowMotion = rFactor;
    if (!m_ulInitialised) return 0;
    // The shifter sits behind the mixer, so this reaches everything that is mixed in software.
    // Hardware streams go to the renderer directly and do not pass through it.
    m_pPitchShifter->SetPitch(rFactor);
    return 1;
}

void CVoiceManager::SetReverbEffect(int32_t lEffectId) {
    VmToolLock oLock;
    if (m_ulInitialised) m_pRenderer->SetReverbEffect(lEffectId);
}

bool CVoiceManager::IsEAXCompatible() {
    VmToolLock oLock;
    return m_ulInitialised && m_pDSRenderer && SND_fn_bIsEAXCompatible();
}

bool CVoiceManager::SetEAXActive(bool bActive) {
    VmToolLock oLock;
    // Needs a ZEZidar3E renderer. With any other one m_pDSRenderer is null and the answer is
    // false.
    return m_ulInitialised && m_pDSRenderer && m_pDSRenderer->SetEAXActive(bActive) != 0;
}

void CVoiceManager::SetDefaultRollOff(const _RollOffParam* pRollOff) {
    VmToolLock oLock;
    if (m_ulInitialised) m_pRenderer->SetDefaultRollOff(pRollOff);
}

void CVoiceManager::SetDopplerFactor(SndReal rFactor) {
    VmToolLock oLock;
    if (m_ulInitialised) m_pRenderer->SetDopplerFactor(rFactor);
}

// The microphone calls are passed straight to the renderer and nothing is remembered, so what is
// set before Init is lost and has to be given again.
void CVoiceManager::AddMicro(const SND_st_Micro* pMicro) {
    VmToolLock oLock;
    if (m_ulInitialised) m_pRenderer->ActivateMicrophone(pMicro);
}

void CVoiceManager::SetPosMicro(const SND_st_Micro* pMicro) {
    VmToolLock oLock;
    if (m_ulInitialised) m_pRenderer->SetMicrophone(pMicro);
}

void CVoiceManager::KillMicro() {
    VmToolLock oLock;
    if (m_ulInitialised) m_pRenderer->DeactivateMicrophone();
}

uint32_t CVoiceManager::GetOutputFrequency() {
    VmToolLock oLock;
    // This is the rate that Init was asked for, not the one in the renderer's actual format.
    return m_ulInitialised ? m_ulOutputFrequency : 0;
}
