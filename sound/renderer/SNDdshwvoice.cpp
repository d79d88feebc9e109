/*
 * Plays sample resources through DirectSound buffers, with a short attack buffer, a loop buffer or
 * both for each voice. Callers hold a handle, which leads either to a voice of its own or to an
 * entry in the resource's voice list; that list makes and drives the real voices through callbacks
 * that find the handle by its owner number. Creating a voice only prepares it: a renderer walk
 * starts prepared voices and another moves them from attack to loop. Polling or updating an ended
 * voice frees it, and its handle goes too, so a result of 0 means the id is finished. The
 * parameter functions at the end adapt a sound's settings to a single buffer and also serve the
 * hardware streams.
 */
#include "sound/renderer/detail/SNDdshwvoice.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <new>
#include <unordered_map>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwdata.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/renderer/detail/SNDparamconv.h"
#include "sound/renderer/detail/SNDvoicelist.h"

namespace {

// The code of pitch and frequency reports.
constexpr uint32_t hwvPitchCode = 29;

// One real voice. It goes from prepared to playing when the start walk reaches it, and to stopped
// when the device refuses to play; the next poll frees a stopped voice.
struct HwvVoice {
    int32_t lId = -1;
    uint32_t ulState = SND_k_ulHWVoiceStopped;
    // Tells which buffer of the pair is sounding. It is set from the start when the resource has
    // no attack buffer.
    bool bOnLoop = false;
    bool bPaused = false;
    // Stays set after the first pause, so the stored position can also stand in for an unusable
    // cursor after resuming.
    bool bHasPausePosition = false;
    int32_t lPriority = 0;
    _tdstBlockResourceMem* pResource = nullptr;
    // The buffer pair borrowed from the renderer; hwvFree gives it back.
    SND_DSBufferCacheEntry* pEntry = nullptr;
    _SoundParam stParams = {};
    SND_OcclusionCache stOcclusion;
    float fPausePosition = 0;
    // The voice's own place in the list, which lets it be removed without a search.
    std::list<HwvVoice*>::iterator itSelf;
};

// A handle of the voice manager: a voice of its own, or an entry of the
// resource's voice list (null once the list went).
struct HwvHandle {
    bool bInList = false;
    // Used only by a handle outside a list. For a handle in one, the id of the real voice is in
    // the entry.
    int32_t lVoice = -1;
    // Once this is null the list must not be touched through pList either; each use of the list
    // checks the entry first.
    SND_VoiceListEntry* pEntry = nullptr;
    SND_VoiceList* pList = nullptr;
    _tdstBlockResourceMem* pResource = nullptr;
};

// Every voice in creation order, and the voices and handles by id.
std::list<HwvVoice*> s_lstHwvVoices;
std::unordered_map<int32_t, HwvVoice*> s_mapHwvVoices;
std::unordered_map<int32_t, HwvHandle> s_mapHwvHandles;
// Voice ids and handle ids are counted separately and both start at 1, so the same number can name
// a voice and an unrelated handle. An id must be looked up in its own map.
int32_t s_lHwvNextVoice = 1;
int32_t s_lHwvNextHandle = 1;

// Gives the next free id and moves the counter on. After 0x7FFFFFFF it returns to 1 instead of
// overflowing. Because the counter keeps running, a freed id is not given out again until the
// numbers have come round, which keeps an old id from soon naming something new.
template <class Map>
int32_t hwvNextId(int32_t* plNext, const Map& map) {
    // Ids are never negative and never one in use, whatever the count.
    while (true) {
        const int32_t lId = *plNext;
        *plNext = lId == 0x7FFFFFFF ? 1 : lId + 1;
        if (!map.count(lId)) return lId;
    }
}

uint32_t hwvWord(const void* pvBlock, uint32_t ulOffset) { return SND_fn_ulBlockWord(pvBlock, ulOffset); }

HwvVoice* hwvFind(int32_t lVoice) {
    auto it = s_mapHwvVoices.find(lVoice);
    return it == s_mapHwvVoices.end() ? nullptr : it->second;
}

HwvHandle* hwvFindHandle(int32_t lHandle) {
    auto it = s_mapHwvHandles.find(lHandle);
    return it == s_mapHwvHandles.end() ? nullptr : &it->second;
}

bool hwvIs2D(const _SoundParam& stParams) { return (stParams.ucFlags & SND_k_ucParam2D) != 0; }
bool hwvIsMono(const HwvVoice* p) { return hwvWord(p->pResource, SND_k_ulResourceK1FrameShift) == 1; }
DSBufferEx* hwvAttack(const HwvVoice* p) { return p->pEntry ? p->pEntry->m_pFirst : nullptr; }
DSBufferEx* hwvLoop(const HwvVoice* p) { return p->pEntry ? p->pEntry->m_pSecond : nullptr; }
DSBufferEx* hwvInUse(const HwvVoice* p) { return p->bOnLoop ? hwvLoop(p) : hwvAttack(p); }
uint32_t hwvRate(const HwvVoice* p) { return hwvWord(p->pResource, SND_k_ulResourceK1SampleRate); }

// EAX without the report of a renderer not yet set up.
bool hwvEAX() { return SND_fn_bIsDSRendererInitialised() && SND_fn_bIsEAXCompatible(); }

// DirectSound takes a non-zero priority only for buffers created with deferred location, so none
// is passed when optimisation is off.
DWORD hwvPlayPriority(const HwvVoice* p) {
    return SND_fn_bIsNoOptimisation() ? 0 : static_cast<DWORD>(p->lPriority);
}

// The stored parameters as the buffers play them.
_SoundParam hwvPreparedParams(HwvVoice* p) {
    _SoundParam stOut;
    // A render mode of 1 is passed on as mono, which keeps the voice's position for 3D. Other
    // voices have the position turned into level and pan, unless they are already 2D.
    SND_fn_vPrepareHWParams(&p->stParams, SND_fn_lReadResourceRenderMode(p->pResource) == 1,
                            hwvWord(p->pResource, SND_k_ulResourceK1PanSwitch) != 0, &stOut);
    // Without EAX a mono 3D voice on hardware buffers is occluded here.
    if (p->pEntry && !hwvIs2D(p->stParams) && hwvIsMono(p) &&
        hwvWord(p->pResource, SND_k_ulResourceK1SoftwareMixing) == 0 && !hwvEAX())
        SND_fn_vApplyOcclusion(&p->stOcclusion, stOut.ucFlags, &stOut.stOcclusion, &stOut.rVolume);
    return stOut;
}

ZEZidar3E* hwvRenderer() { return ZEZidar3E::GetCurrentDS(); }

// The record goes: its buffers back to the renderer, out of the list.
void hwvFree(HwvVoice* p) {
    // Callers must not use the pointer afterwards. With no current renderer there is nobody to
    // take the buffers back, and the entry is simply dropped.
    if (p->pEntry) {
        if (ZEZidar3E* pRenderer = hwvRenderer()) pRenderer->ReleaseBuffers(p->pEntry);
        p->pEntry = nullptr;
    }
    s_lstHwvVoices.erase(p->itSelf);
    s_mapHwvVoices.erase(p->lId);
    delete p;
}

// Returns whether the device accepted the play call. Room and occlusion go out just before it, so
// the first sound already has them.
bool hwvPlay(HwvVoice* p, DSBufferEx* pBuffer, bool bLooping) {
    if (hwvEAX()) {
        pBuffer->SendRoom();
        pBuffer->SendOcclusion(true);
    }
    return SND_fn_lReportDSResult(pBuffer->Play(hwvPlayPriority(p), bLooping ? DSBPLAY_LOOPING : 0),
                                  "lpDSBufferEx->Play(0, lPrio, dwFlags)") != 0;
}

// Prepares the parameters and both buffers.
void hwvPrepareBuffers(HwvVoice* p) {
    // Both buffers are set up and not just the one in use, so the loop buffer is ready before the
    // voice switches to it.
    const _SoundParam stParams = hwvPreparedParams(p);
    for (DSBufferEx* pBuffer : {hwvAttack(p), hwvLoop(p)})
        if (pBuffer) SND_fn_vPrepareHWBuffer(pBuffer, &stParams, hwvRate(p));
}

// The attack buffer's or loop buffer's position in bytes; 0 when it cannot
// be read.
int32_t hwvBufferPosition(DSBufferEx* pBuffer) {
    int32_t lPlay = 0, lWrite = 0;
    if (!SND_fn_lReportDSResult(pBuffer->GetCurrentPosition(&lPlay, &lWrite),
                                "lpDSBufferEx->GetCurrentPosition(&dwCurPos, &dwWriteCurPos)"))
        return 0;
    return lPlay;
}

// ---- The real voices ----

int32_t hwvCreate(_tdstBlockResourceMem* pResource, const _SoundParam* pParams, int32_t lPriority) {
    // Builds a voice and returns its id, or -1 with nothing left behind. No sound starts here.
    ZEZidar3E* pRenderer = hwvRenderer();
    if (!pRenderer || !pResource || !pParams) return -1;
    HwvVoice* p = new (std::nothrow) HwvVoice();
    if (!p) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, "Problem while Allocating memory.", 3);
        return -1;
    }
    p->lId = hwvNextId(&s_lHwvNextVoice, s_mapHwvVoices);
    // The voice is listed and mapped before its buffers are requested, because hwvFree on the
    // failure path removes it from both.
    p->itSelf = s_lstHwvVoices.insert(s_lstHwvVoices.end(), p);
    s_mapHwvVoices[p->lId] = p;
    p->lPriority = SND_fn_bIsNoOptimisation() ? 0 : lPriority;
    p->pResource = pResource;
    p->pEntry = pRenderer->AcquireBuffers(pResource, hwvIs2D(*pParams));
    // Either buffer is enough: a resource may have only an attack or only a loop.
    if (!p->pEntry || (!hwvAttack(p) && !hwvLoop(p))) {
        hwvFree(p);
        return -1;
    }
    p->stOcclusion = SND_OcclusionCache();
    p->stParams = *pParams;
    p->bOnLoop = hwvAttack(p) == nullptr;
    hwvPrepareBuffers(p);
    p->ulState = SND_k_ulHWVoicePrepared;
    return p->lId;
}

// Whether the voice still lives; an ended one is freed.
int32_t hwvPoll(HwvVoice* p) {
    bool bLives = false;
    // A prepared voice counts as living although it makes no sound yet; otherwise a poll before
    // the start walk would free it.
    if (p->ulState == SND_k_ulHWVoicePrepared) {
        bLives = true;
    } else if (p->ulState == SND_k_ulHWVoicePlaying) {
        // Looping voices end only when killed.
        DSBufferEx* pBuffer = hwvInUse(p);
        // A paused voice has a stopped buffer, and one with a loop may be caught between attack
        // and loop, so neither is judged by IsPlaying. Only a one-shot ends when its buffer stops.
        bLives = p->bPaused || hwvLoop(p) != nullptr || (pBuffer && pBuffer->IsPlaying());
    }
    // After a result of 0 the voice is gone, and the caller may not touch it again.
    if (!bLives) hwvFree(p);
    return bLives ? 1 : 0;
}

void hwvKill(HwvVoice* p) {
    if (p->ulState == SND_k_ulHWVoicePlaying) {
        if (DSBufferEx* pBuffer = hwvInUse(p)) {
            SND_fn_lReportDSResult(pBuffer->Stop(), "lpDSBufferEx->Stop()");
            // The buffer is rewound before it goes back to the renderer: neither starting a voice
            // nor preparing its buffer sets the position, so a later voice could begin in the
            // middle of the sound. A paused voice is still in the playing state and is rewound as
            // well.
            SND_fn_lReportDSResult(pBuffer->SetPosition(0), "lpDSBufferEx->SetCurrentPosition(0)");
        }
    }
    hwvFree(p);
}

// The position in seconds from the start of the sound. A voice that is not playing, or a resource
// with no byte rate, gives 0.
float hwvPosition(HwvVoice* p) {
    if (p->bPaused && p->bHasPausePosition) return p->fPausePosition;
    if (p->ulState != SND_k_ulHWVoicePlaying) return 0;
    const float fBytesPerSecond = static_cast<float>(hwvWord(p->pResource, SND_k_ulResourceK1BytesPerSecond));
    if (fBytesPerSecond <= 0) return 0;
    if (p->bOnLoop) {
        DSBufferEx* pLoop = hwvLoop(p);
        if (!pLoop) return 0;
        int32_t lBytes = hwvBufferPosition(pLoop);
        if (lBytes < 0) lBytes = 0;
        float fBytes = static_cast<float>(lBytes);
        // The loop buffer counts from its own start, so the attack's length is added. With 44100
        // attack bytes, a loop cursor at 22050 and 88200 bytes per second, the position is 66150 /
        // 88200 = 0.75 s. It falls back to the attack's end on each lap.
        if (hwvAttack(p)) fBytes += static_cast<float>(hwvWord(p->pResource, SND_k_ulResourceK1AttackBytes));
        return fBytes / fBytesPerSecond;
    }
    DSBufferEx* pAttack = hwvAttack(p);
    if (!pAttack) return 0;
    // An attack buffer that has stopped is taken as played to its end, and the resource's whole
    // length is returned.
    if (!pAttack->IsPlaying()) {
        const uint32_t ulRate = hwvRate(p);
        return ulRate ? static_cast<float>(hwvWord(p->pResource, SND_k_ulResourceK1TotalFrames)) /
                            static_cast<float>(ulRate)
                      : 0.0f;
    }
    const int32_t lBytes = hwvBufferPosition(pAttack);
    // After a resume the cursor may not show a usable value; the position stored at the pause is
    // then given rather than a jump to 0.
    if (lBytes <= 0 && p->bHasPausePosition) return p->fPausePosition;
    return static_cast<float>(lBytes < 0 ? 0 : lBytes) / fBytesPerSecond;
}

void hwvPause(HwvVoice* p) {
    if (p->ulState == SND_k_ulHWVoicePlaying && !p->bPaused) {
        // The position is read before the buffer stops and before the voice is marked paused.
        // Afterwards hwvPosition would take a stopped attack for a finished one, or answer with
        // the position of an earlier pause.
        p->fPausePosition = hwvPosition(p);
        p->bHasPausePosition = true;
        if (DSBufferEx* pBuffer = hwvInUse(p)) SND_fn_lReportDSResult(pBuffer->Stop(), "lpDSBufferEx->Stop()");
    }
    // A voice that is only prepared is just marked; the start walk passes over it until it is
    // resumed.
    p->bPaused = true;
}

void hwvResume(HwvVoice* p) {
    if (!p->bPaused) return;
    p->bPaused = false;
    // A voice paused before it started has nothing to restart: with the mark cleared, the next
    // start walk picks it up.
    if (p->ulState != SND_k_ulHWVoicePlaying) return;
    hwvPrepareBuffers(p);
    DSBufferEx* pBuffer = hwvInUse(p);
    // The buffer stopped without rewinding: it plays on from there.
    p->ulState = pBuffer && hwvPlay(p, pBuffer, p->bOnLoop) ? SND_k_ulHWVoicePlaying : SND_k_ulHWVoiceStopped;
}

int32_t hwvUpdate(HwvVoice* p, const _SoundParam* pParams) {
    // A voice that has ended goes with the update that sees it.
    if (!hwvPoll(p)) return 0;
    // Null parameters keep the stored ones, which are then applied again.
    if (pParams) p->stParams = *pParams;
    // The parameters go to both buffers, so a voice still on its attack meets the current level
    // and pitch when the loop takes over.
    const _SoundParam stParams = hwvPreparedParams(p);
    for (DSBufferEx* pBuffer : {hwvAttack(p), hwvLoop(p)})
        if (pBuffer) SND_fn_vApplyHWParams(pBuffer, &stParams, hwvRate(p));
    return 1;
}

void hwvStart(HwvVoice* p) {
    // The attack comes first if there is one, and it plays once even when a loop follows. A lone
    // loop buffer is started looping straight away.
    DSBufferEx* pBuffer = hwvAttack(p) ? hwvAttack(p) : hwvLoop(p);
    if (!pBuffer) {
        p->ulState = SND_k_ulHWVoiceStopped;
        return;
    }
    SND_fn_lReportDSResult(pBuffer->Acquire(), "lpDSBufferEx->AcquireResources(0, 0, NULL)");
    const bool bLooping = pBuffer == hwvLoop(p);
    p->ulState = hwvPlay(p, pBuffer, bLooping) ? SND_k_ulHWVoicePlaying : SND_k_ulHWVoiceStopped;
}

// Moves a voice to its loop buffer once the attack has been heard, and returns without change
// before that. Both buffers must exist, which the walk checks. If the loop cannot be played the
// state stays stopped and the next poll frees the voice.
void hwvSwitchToLoop(HwvVoice* p) {
    DSBufferEx* pAttack = hwvAttack(p);
    DSBufferEx* pLoop = hwvLoop(p);
    const uint32_t ulAttackBytes = hwvWord(p->pResource, SND_k_ulResourceK1AttackBytes);
    const bool bStopped = !pAttack->IsPlaying();
    int32_t lPosition = 0;
    if (!bStopped) lPosition = hwvBufferPosition(pAttack);
    // The attack is over when the cursor has passed the attack's bytes or when the buffer has
    // already stopped. In the second case the position stays 0 and the loop starts at its
    // beginning.
    if (!bStopped && (lPosition < 0 || static_cast<uint32_t>(lPosition) < ulAttackBytes)) return;
    // The attack buffer holds the loop's first bytes too: the loop goes on
    // from as far as they were heard.
    const uint32_t ulLoopStart =
        lPosition > 0 && static_cast<uint32_t>(lPosition) >= ulAttackBytes ? static_cast<uint32_t>(lPosition) -
                                                                                  ulAttackBytes
                                                                            : 0;
    // With 44100 attack bytes and the cursor at 46000, the loop starts 1900 bytes in, right where
    // the attack buffer has got to.
    const _SoundParam stParams = hwvPreparedParams(p);
    p->ulState = SND_k_ulHWVoiceStopped;
    p->bOnLoop = true;
    SND_fn_lReportDSResult(pLoop->SetPosition(ulLoopStart), "lpDSLoopBufferEx->SetCurrentPosition(dwPos)");
    SND_fn_vPrepareHWBuffer(pLoop, &stParams, hwvRate(p));
    if (hwvPlay(p, pLoop, true)) p->ulState = SND_k_ulHWVoicePlaying;
    // The attack is stopped only after the loop was started, so no gap opens between them. It is
    // then rewound for its next use.
    SND_fn_lReportDSResult(pAttack->Stop(), "lpDSAttackBufferEx->Stop()");
    SND_fn_lReportDSResult(pAttack->SetPosition(0), "lpDSAttackBufferEx->SetCurrentPosition(0)");
}

// ---- The resource's voice list: the owner is the handle ----

HwvHandle* hwvOwnerHandle(uintptr_t ulOwner) {
    // Handle ids fit in a positive 32-bit integer. A larger owner is refused, because cutting it
    // down could hit a real handle: 0x100000005 would turn into 5.
    return ulOwner <= 0x7FFFFFFF ? hwvFindHandle(static_cast<int32_t>(ulOwner)) : nullptr;
}

int32_t hwvListCreate(uintptr_t ulOwner, uint32_t*, const _SoundParam* pParams, int32_t lPriority, uint32_t,
                      const SND_EffectChainDesc*) {
    // The list knows only an owner number, so the resource comes from the handle that number
    // names. Without such a handle no voice is made and the list gets -1.
    HwvHandle* pHandle = hwvOwnerHandle(ulOwner);
    return pHandle ? hwvCreate(pHandle->pResource, pParams, lPriority) : -1;
}
void hwvListRelease(int32_t lVoice, uintptr_t, uint32_t) {
    // A voice that a poll or update has already freed is no longer found, and its release does
    // nothing.
    if (HwvVoice* p = hwvFind(lVoice)) hwvKill(p);
}
int32_t hwvListUpdate(int32_t lVoice, uintptr_t, const _SoundParam* pParams, const SND_EffectChainDesc*) {
    HwvVoice* p = hwvFind(lVoice);
    return p ? hwvUpdate(p, pParams) : 0;
}
void hwvListPause(int32_t lVoice, uintptr_t) {
    if (HwvVoice* p = hwvFind(lVoice)) hwvPause(p);
}
void hwvListResume(int32_t lVoice, uintptr_t) {
    if (HwvVoice* p = hwvFind(lVoice)) hwvResume(p);
}
float hwvListPosition(int32_t lVoice, uintptr_t) {
    HwvVoice* p = hwvFind(lVoice);
    return p ? hwvPosition(p) : 0.0f;
}
int32_t hwvListIsPlaying(int32_t lVoice, uintptr_t) {
    HwvVoice* p = hwvFind(lVoice);
    return p ? hwvPoll(p) : 0;
}
int32_t hwvListKeep(uintptr_t ulOwner, uint32_t*) {
    // A culled looping voice waits to come back; a one-shot dies.
    HwvHandle* pHandle = hwvOwnerHandle(ulOwner);
    return pHandle && hwvWord(pHandle->pResource, SND_k_ulResourceK1Looping) ? 1 : 0;
}

const SND_tdstVoiceListCallbacks k_stHwvListCallbacks = {hwvListCreate, hwvListRelease, hwvListUpdate,
                                                        hwvListPause,  hwvListResume,  hwvListPosition,
                                                        hwvListIsPlaying, hwvListKeep, nullptr};

// ---- The voice manager's table: the voice is a handle ----

_tdstBlockResourceMem* hwvResourceOf(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    // Index 0 and indexes beyond the table give no resource, which makes creation return -1 and
    // keeps no culled voice.
    if (!pManager || ulIndex == 0 || ulIndex >= pManager->GetTableCount()) return nullptr;
    return static_cast<_tdstBlockResourceMem*>(pManager->GetObjectOf(ulIndex));
}

// In this table the ids given to the voice manager are handles, so its calls go through the public
// functions below. For a resource with a list of its own, they pass through that list and the
// other callbacks before they reach a real voice.
int32_t hwvMgrCreate(uintptr_t, uint32_t* pulResource, const _SoundParam* pParams, int32_t lPriority, uint32_t,
                     const SND_EffectChainDesc*) {
    return pulResource ? SND_fn_lCreateHWVoice(*pulResource, pParams, lPriority) : -1;
}
void hwvMgrRelease(int32_t lHandle, uintptr_t, uint32_t) { SND_fn_vKillHWVoice(lHandle); }
int32_t hwvMgrUpdate(int32_t lHandle, uintptr_t, const _SoundParam* pParams, const SND_EffectChainDesc*) {
    return SND_fn_lUpdateHWVoice(lHandle, pParams);
}
void hwvMgrPause(int32_t lHandle, uintptr_t) { SND_fn_vPauseHWVoice(lHandle); }
void hwvMgrResume(int32_t lHandle, uintptr_t) { SND_fn_vResumeHWVoice(lHandle); }
float hwvMgrPosition(int32_t lHandle, uintptr_t) { return SND_fn_fGetHWVoicePosition(lHandle); }
int32_t hwvMgrIsPlaying(int32_t lHandle, uintptr_t) { return SND_fn_lPollHWVoice(lHandle); }
int32_t hwvMgrKeep(uintptr_t, uint32_t* pulResource) {
    const _tdstBlockResourceMem* pResource = pulResource ? hwvResourceOf(*pulResource) : nullptr;
    return pResource && hwvWord(pResource, SND_k_ulResourceK1Looping) ? 1 : 0;
}

const SND_tdstVoiceListCallbacks k_stHwvMgrCallbacks = {hwvMgrCreate,   hwvMgrRelease,   hwvMgrUpdate,
                                                       hwvMgrPause,    hwvMgrResume,    hwvMgrPosition,
                                                       hwvMgrIsPlaying, hwvMgrKeep,     nullptr};

}  // namespace

// ---- Handles ----

int32_t SND_fn_lCreateHWVoiceOnBlock(_tdstBlockResourceMem* pResource, const _SoundParam* pParams,
                                     int32_t lPriority) {
    ZEZidar3E* pRenderer = hwvRenderer();
    if (!pRenderer || !pResource || !pParams) return -1;
    // The id is taken first because the list needs it as owner. A failed creation uses the number
    // up but stores no handle.
    const int32_t lHandle = hwvNextId(&s_lHwvNextHandle, s_mapHwvHandles);
    HwvHandle stHandle;
    stHandle.pResource = pResource;
    // A resource with a voice list leaves it to that list when a real voice exists; one without
    // gets its voice at once.
    if (SND_VoiceList* pList = pRenderer->GetResourceVoiceList(pResource)) {
        stHandle.bInList = true;
        stHandle.pList = pList;
        stHandle.pEntry = pList->Add(0, static_cast<uintptr_t>(lHandle), 1, pParams, lPriority, 0, nullptr);
        if (!stHandle.pEntry) return -1;
    } else {
        stHandle.lVoice = hwvCreate(pResource, pParams, lPriority);
        if (stHandle.lVoice == -1) return -1;
    }
    // Only a successful creation is recorded, so an id in the map had an entry or a voice when it
    // was stored.
    s_mapHwvHandles[lHandle] = stHandle;
    return lHandle;
}

int32_t SND_fn_lCreateHWVoice(uint32_t ulResourceIndex, const _SoundParam* pParams, int32_t lPriority) {
    return SND_fn_lCreateHWVoiceOnBlock(hwvResourceOf(ulResourceIndex), pParams, lPriority);
}

int32_t SND_fn_lPollHWVoice(int32_t lHandle) {
    HwvHandle* pHandle = hwvFindHandle(lHandle);
    if (!pHandle) return 0;
    int32_t lLives = 0;
    if (pHandle->bInList) {
        // A handle whose list was detached counts as ended, and so does one whose voice was killed
        // with its resource. Either way the handle is erased below.
        lLives = pHandle->pEntry ? pHandle->pList->Poll(pHandle->pEntry) : 0;
    } else if (HwvVoice* p = hwvFind(pHandle->lVoice)) {
        lLives = hwvPoll(p);
    }
    // The caller learns of the end once, through this 0. Later calls with the same id find no
    // handle.
    if (!lLives) s_mapHwvHandles.erase(lHandle);
    return lLives;
}

void SND_fn_vKillHWVoice(int32_t lHandle) {
    HwvHandle* pHandle = hwvFindHandle(lHandle);
    if (!pHandle) return;
    if (pHandle->bInList) {
        if (pHandle->pEntry) pHandle->pList->Stop(pHandle->pEntry);
    } else if (HwvVoice* p = hwvFind(pHandle->lVoice)) {
        hwvKill(p);
    }
    // The handle goes whether or not anything was still sounding, so killing twice, or killing an
    // unknown id, does nothing.
    s_mapHwvHandles.erase(lHandle);
}

void SND_fn_vPauseHWVoice(int32_t lHandle) {
    HwvHandle* pHandle = hwvFindHandle(lHandle);
    if (!pHandle) return;
    if (pHandle->bInList) {
        if (pHandle->pEntry) pHandle->pList->Pause(pHandle->pEntry);
    } else if (HwvVoice* p = hwvFind(pHandle->lVoice)) {
        hwvPause(p);
    }
}

void SND_fn_vResumeHWVoice(int32_t lHandle) {
    HwvHandle* pHandle = hwvFindHandle(lHandle);
    if (!pHandle) return;
    if (pHandle->bInList) {
        if (pHandle->pEntry) pHandle->pList->Resume(pHandle->pEntry);
    } else if (HwvVoice* p = hwvFind(pHandle->lVoice)) {
        hwvResume(p);
    }
}

int32_t SND_fn_lUpdateHWVoice(int32_t lHandle, const _SoundParam* pParams) {
    HwvHandle* pHandle = hwvFindHandle(lHandle);
    if (!pHandle) return 0;
    int32_t lLives = 0;
    if (pHandle->bInList) {
        lLives = pHandle->pEntry && pParams ? pHandle->pList->Update(pHandle->pEntry, pParams, nullptr) : 0;
    } else if (HwvVoice* p = hwvFind(pHandle->lVoice)) {
        lLives = hwvUpdate(p, pParams);
    }
    // An update can find that the sound is over, just as a poll can, and then removes the handle
    // in the same way.
    if (!lLives) s_mapHwvHandles.erase(lHandle);
    return lLives;
}

float SND_fn_fGetHWVoicePosition(int32_t lHandle) {
    HwvHandle* pHandle = hwvFindHandle(lHandle);
    if (!pHandle) return 0;
    // A handle whose list entry is gone gives -1, while an unknown handle or a vanished voice
    // gives 0.
    if (pHandle->bInList) return pHandle->pEntry ? pHandle->pList->GetPosition(pHandle->pEntry) : -1.0f;
    HwvVoice* p = hwvFind(pHandle->lVoice);
    return p ? hwvPosition(p) : 0.0f;
}

// The two tables are not interchangeable: this one expects handle ids and the next one expects ids
// of real voices, and the numbers overlap.
const SND_tdstVoiceListCallbacks* SND_fn_pstGetHWVoiceCallbacks() { return &k_stHwvMgrCallbacks; }
const SND_tdstVoiceListCallbacks* SND_fn_pstGetResourceVoiceListCallbacks() { return &k_stHwvListCallbacks; }

bool SND_fn_bGetHWVoiceInfo(int32_t lHandle, SND_tdstHWVoiceInfo* pInfo) {
    HwvHandle* pHandle = hwvFindHandle(lHandle);
    if (!pHandle) return false;
    int32_t lVoice = pHandle->lVoice;
    if (pHandle->bInList) {
        // An entry that is not playing has no real voice to describe. On a false result the
        // caller's structure is left untouched.
        if (!pHandle->pEntry || pHandle->pEntry->ulState != SND_k_ulVoicePlaying) return false;
        lVoice = pHandle->pEntry->lVoice;
    }
    const HwvVoice* p = hwvFind(lVoice);
    if (!p) return false;
    *pInfo = {p->ulState, p->bOnLoop, p->bPaused, p->lPriority, hwvAttack(p), hwvLoop(p)};
    return true;
}

// ---- The renderer's walks ----

void SND_fn_vStartPreparedHWVoices() {
    // Starting a voice changes its state but does not free it, even when the device refuses, so
    // the list can be walked directly.
    for (HwvVoice* p : s_lstHwvVoices)
        if (p->ulState == SND_k_ulHWVoicePrepared && !p->bPaused) hwvStart(p);
}

void SND_fn_vSwitchHWVoicesToLoop() {
    // Only voices with both buffers that are still on their attack are looked at. A paused one
    // waits, since its stopped attack would be taken for a finished one.
    for (HwvVoice* p : s_lstHwvVoices)
        if (p->ulState == SND_k_ulHWVoicePlaying && !p->bOnLoop && !p->bPaused && hwvAttack(p) && hwvLoop(p))
            hwvSwitchToLoop(p);
}

void SND_fn_vKillHWVoicesOfResource(const _tdstBlockResourceMem* pResource) {
    for (auto it = s_lstHwvVoices.begin(); it != s_lstHwvVoices.end();) {
        // The iterator moves on before the kill, which erases the voice's own element. Handles
        // that named the voice stay until their next poll or update finds nothing and removes
        // them.
        HwvVoice* p = *it++;
        if (p->pResource == pResource) hwvKill(p);
    }
}

void SND_fn_vDetachHWVoiceList(SND_VoiceList* pList) {
    if (!pList) return;
    // Only entries a handle made in this list name real voices: a list of
    // other owners is left alone.
    for (SND_VoiceListEntry* pEntry : pList->GetEntries()) {
        // An owner number from another user of the list may happen to equal a handle id, so the
        // handle must also name this very list and entry.
        HwvHandle* pHandle = hwvOwnerHandle(pEntry->ulOwner);
        if (!pHandle || !pHandle->bInList || pHandle->pList != pList || pHandle->pEntry != pEntry) continue;
        if (pEntry->ulState == SND_k_ulVoicePlaying)
            if (HwvVoice* p = hwvFind(pEntry->lVoice)) hwvKill(p);
        // The handle itself remains, with nothing behind it, so its holder gets 0 at the next poll
        // instead of reaching into a list that has gone.
        pHandle->pEntry = nullptr;
    }
}

void SND_fn_vReleaseAllHWVoices() {
    while (!s_lstHwvVoices.empty()) hwvKill(s_lstHwvVoices.front());
    // The id counters are not reset, so ids still held from before do not at once name new voices.
    s_mapHwvHandles.clear();
}

uint32_t SND_fn_ulGetHWVoiceCount() { return static_cast<uint32_t>(s_lstHwvVoices.size()); }

// ---- Parameters on one buffer ----

void SND_fn_vPrepareHWParams(const _SoundParam* pParams, bool bMono, bool bPanSwitch, _SoundParam* pOut) {
    *pOut = *pParams;
    // Mono and 2D sounds pass through as copied. For the rest, volume, pitch and pan are worked
    // out from the position, since a stereo buffer cannot be placed in 3D by the device.
    if (hwvIs2D(*pParams) || bMono) return;
    _PrivateSoundParam stPrivate;
    SND_fn_vSndParToPrivSndPar(pParams, &stPrivate, SND_E_POSITION_PAN);
    pOut->rVolume = stPrivate.rVolume;
    pOut->rPitch = stPrivate.rPitch;
    // With the pan switch off, a fixed 64 replaces the pan worked out from the position.
    pOut->ucPan = bPanSwitch ? stPrivate.uPosition.a_ucPan[0] : 64;
    // What the microphone makes of the position is in the level and the pan
    // now; such a buffer is never placed in 3D.
    pOut->ucFlags |= SND_k_ucParam2D;
}

void SND_fn_vApplyHWParams(DSBufferEx* pBuffer, const _SoundParam* pParams, uint32_t ulRate) {
    if (!pBuffer || !pParams) return;
    // The pitch is 16.16 fixed point, so 65536 leaves the rate unchanged. A pitch of 98304 (1.5)
    // at 22050 Hz gives 33075 Hz. That product is already too large for a signed 32-bit integer,
    // hence the 64 bits.
    const int64_t llFrequency = (static_cast<int64_t>(pParams->rPitch) * ulRate) >> 16;
    // A frequency outside the range is reported but still sent on, limited only to what a DWORD
    // can hold.
    if (llFrequency < SND_k_ulHWMinFrequency || llFrequency > SND_k_ulHWMaxFrequency) {
        char acText[96];
        std::snprintf(acText, sizeof acText, "frequency: %.0f out of range for Direct Sound",
                      static_cast<double>(llFrequency));
        SND_fn_vDisplayErrorEx(hwvPitchCode, acText, 3);
    }
    const DWORD ulFrequency =
        llFrequency < 0 ? 0 : llFrequency > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(llFrequency);
    SND_fn_lReportDSResult(pBuffer->SetFrequency(ulFrequency), "lpDSBufferEx->SetFrequency(dwFrequency)");

    // The volume is in decibels as 16.16 fixed point, and DirectSound takes hundredths of a
    // decibel: -6 dB is -393216, which becomes -600.
    int64_t llVolume = static_cast<int64_t>(pParams->rVolume) * 100 / 65536;
    if (!pBuffer->m_b3DOn) {
        // A buffer that has a 3D interface gets no pan, even while its 3D processing is off.
        if (!pBuffer->m_pBuffer3D)
            SND_fn_lReportDSResult(pBuffer->SetPan(SND_fn_lPanToMillibels(pParams->ucPan)),
                                   "lpDSBufferEx->SetPan(lPan)");
    } else {
        const ZEZidar3E* pRenderer = ZEZidar3E::GetCurrentDS();
        const float* f = pRenderer ? pRenderer->GetMicrophone() : nullptr;
        if (f) {
            // The first three microphone values are its position and the next three its velocity.
            // Attenuation with distance is added here in decibels because the buffers' equal
            // minimum and maximum distances keep the device from applying its own. Without a
            // renderer there is no microphone and the distance is ignored.
            const _SND_tdstVectorFloat stDistance = {pParams->stPosition.x - f[0], pParams->stPosition.y - f[1],
                                                     pParams->stPosition.z - f[2]};
            const float fVolume = SND_fn_fDistanceToVolumeEx(
                SND_fn_fPseudoNormeVectorSnd(&stDistance),
                (pParams->ucFlags & SND_k_ucParamOwnRollOff) ? &pParams->stRollOff : nullptr);
            llVolume += static_cast<int64_t>(fVolume * 100.0f);
        }
        if (hwvIs2D(*pParams)) {
            SND_fn_vDisplayErrorEx(hwvPitchCode,
                                   "\nSetParam : No position specified for a 3D buffer.  Position requested for 3D "
                                   "buffers.\n)",
                                   3);
        } else {
            const _SND_tdstVectorFloat& v = pParams->stPosition;
            _SND_tdstVectorFloat w = pParams->stVelocity;
            // A sound placed around the microphone travels with the listener:
            // it moves as fast as the listener was last said to, so the
            // device hears no Doppler shift between them.
            if ((pParams->ucFlags & SND_k_ucParamWithListener) && f) w = {f[3], f[4], f[5]};
            // The z axis is mirrored to suit DirectSound's left-handed axes, in the velocity below
            // as well, so that movement and place agree. Both are deferred until the listener
            // commits them.
            SND_fn_lReportDSResult(pBuffer->m_pBuffer3D->SetPosition(v.x, v.y, -v.z, DS3D_DEFERRED),
                                   "m_lpDSBuffer3D8->SetPosition(x, y, -z, DS3D_DEFERRED)");
            SND_fn_lReportDSResult(pBuffer->m_pBuffer3D->SetVelocity(w.x, w.y, -w.z, DS3D_DEFERRED),
                                   "m_lpDSBuffer3D8->SetVelocity(x, y, -z, DS3D_DEFERRED)");
        }
    }
    // The limits come after the distance has been added. DirectSound cannot amplify, so a sum of
    // 300 (+3 dB) plays at 0, which is full volume.
    if (llVolume < DSBVOLUME_MIN) llVolume = DSBVOLUME_MIN;
    if (llVolume > 0) llVolume = 0;
    SND_fn_lReportDSResult(pBuffer->SetVolume(static_cast<LONG>(llVolume)), "lpDSBufferEx->SetVolume(lVolume)");

    // Only a buffer with an EAX source is occluded by the card.
    if (pBuffer->m_pEAX) {
        // The occlusion is worked out even for a buffer mixed in software, but it is sent only to
        // one the hardware plays.
        pBuffer->ComputeOcclusion(pParams->stOcclusion);
        if (pBuffer->IsInHardware()) pBuffer->SendOcclusion(false);
    }
}

// Readies a buffer for a new voice, a resumed one or the switch to the loop. The parameters are
// applied after the two volume calls, so the real level is the one that remains. The rewinding is
// left to others.
void SND_fn_vPrepareHWBuffer(DSBufferEx* pBuffer, const _SoundParam* pParams, uint32_t ulRate) {
    if (!pBuffer) return;
    SND_fn_lReportDSResult(pBuffer->SetVolume(DSBVOLUME_MIN), "lpDSBufferEx->SetVolume(-10000)");
    SND_fn_lReportDSResult(pBuffer->SetVolume(0), "lpDSBufferEx->SetVolume(0)");
    SND_fn_vApplyHWParams(pBuffer, pParams, ulRate);
    if (pBuffer->m_b3DOn && pBuffer->m_pBuffer3D) {
        // Equal minimum and maximum distances switch off DirectSound's own roll-off, which would
        // otherwise come on top of the one already counted into the volume.
        SND_fn_lReportDSResult(pBuffer->m_pBuffer3D->SetMinDistance(SND_k_fHWNoAttenuationDistance, DS3D_DEFERRED),
                               "m_lpDSBuffer3D8->SetMinDistance(fMinDistance, DS3D_DEFERRED)");
        SND_fn_lReportDSResult(pBuffer->m_pBuffer3D->SetMaxDistance(SND_k_fHWNoAttenuationDistance, DS3D_DEFERRED),
                               "m_lpDSBuffer3D8->SetMaxDistance(fMaxDistance, DS3D_DEFERRED)");
    }
}
