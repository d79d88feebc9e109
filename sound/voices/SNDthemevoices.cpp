// The voice manager's side of themes: making a theme voice, the rules a part
// must meet, handing over the next part, and the two notifications that flow
// back from the theme path to the theme side.
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/detail/SNDthemepath.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

using ThmvToolLock = SND_ToolLock;

constexpr uint32_t thmvErrTheme = 32;

// The low 16 bits of the id are the resource number and the high 16 the group, so 0x00030012
// prints as resource 18 from the group 3. szFormat needs two integer conversions in that order.
// Without a part both numbers are 0.
void thmvReport(const char* szFormat, const _tdstBlockResourceMem* pPart) {
    const uint32_t ulId = pPart ? SND_fn_ulBlockWord(pPart, SND_k_ulResourceId) : 0;
    char acText[256];
    std::snprintf(acText, sizeof acText, szFormat, ulId & 0xFFFFu, ulId >> 16);
    SND_fn_vDisplayError(thmvErrTheme, acText);
}

constexpr const char* thmvHardwareFirst =
    "Theme only support resource part using tool software mixing, hardware resources are not supported. "
    "(resource %d from the group %d)";
constexpr const char* thmvHardwareNext =
    "Theme only support resource part using tool software mixing, hardware resources are not supported."
    "(resource %d from the group %d)";
constexpr const char* thmvTransit =
    "you are trying to transit on a theme containing 3D multitrack with a different track combinaison. "
    "(resource %d from the group %d)";

// A sample part must be mixed in software; other kinds pass here.
bool thmvEligible(const _tdstBlockResourceMem* pPart) {
    return !pPart || SND_fn_ulBlockWord(pPart, SND_k_ulResourceKind) != 1 ||
           SND_fn_ulBlockWord(pPart, SND_k_ulResourceK1SoftwareMixing) != 0;
}

// 1, or the track count of a three-dimensional multitrack (also through the
// first part of a theme).
uint32_t thmvTrackCount(_tdstBlockResourceMem* pPart) {
    if (!pPart) return 1;
    if (SND_fn_ulBlockWord(pPart, SND_k_ulResourceKind) == 5) {
        uint32_t ulCount = 0, ulEntry = 0;
        uint8_t* pucParts = SND_fn_pGetResourceList(pPart, &ulCount, &ulEntry);
        SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
        // The first word of a list entry names the part's object. An empty list or a missing
        // object manager leaves pFirst null and the answer 1.
        auto* pFirst = ulCount && pManager ? static_cast<_tdstBlockResourceMem*>(
                                                 pManager->GetObjectOf(SND_fn_ulBlockWord(pucParts, 0)))
                                           : nullptr;
        // Only a first part that is not itself a theme is followed, so the recursion goes one
        // level deep at most.
        return pFirst && pFirst != pPart && SND_fn_ulBlockWord(pFirst, SND_k_ulResourceKind) != 5
                   ? thmvTrackCount(pFirst)
                   : 1;
    }
    if (!SND_fn_bIsMultitrack3D(pPart)) return 1;
    uint32_t ulTracks = 0;
    SND_fn_pGetResourceTracks(pPart, &ulTracks);
    return ulTracks ? ulTracks : 1;
}

// The largest channel count and rate over a theme's parts (over the tracks
// of a multitrack part; a synthesis part's stored values).
SND_tdstAudioFormat thmvLargestFormat(_tdstBlockResourceMem* pTheme) {
    // Channels and rate grow separately: a mono part at 48000 and a stereo part at 22050 give
    // stereo at 48000, though neither part has that format.
    SND_tdstAudioFormat stFormat = {SND_k_ulKindPcm16, 1, 0};
    uint32_t ulCount = 0, ulEntry = 0;
    uint8_t* pucParts = SND_fn_pGetResourceList(pTheme, &ulCount, &ulEntry);
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    auto take = [&stFormat](uint32_t ulChannels, uint32_t ulRate) {
        // More than two channels are passed over, not clamped: a part with 6 channels at 48000
        // leaves the channel count as it was but can still raise the rate.
        if (ulChannels > stFormat.ulChannels && ulChannels <= 2) stFormat.ulChannels = ulChannels;
        if (ulRate > stFormat.ulRate) stFormat.ulRate = ulRate;
    };
    for (uint32_t i = 0; pManager && i < ulCount; ++i) {
        auto* pPart = static_cast<_tdstBlockResourceMem*>(
            pManager->GetObjectOf(SND_fn_ulBlockWord(pucParts + size_t(i) * ulEntry, 0)));
        if (!pPart) continue;
        switch (SND_fn_ulBlockWord(pPart, SND_k_ulResourceKind)) {
        case 1:
            take(SND_fn_ulBlockWord(pPart, SND_k_ulResourceK1Channels),
                 SND_fn_ulBlockWord(pPart, SND_k_ulResourceK1SampleRate));
            break;
        case 6: {
            uint32_t ulTracks = 0;
            const uint8_t* pucTracks = SND_fn_pGetResourceTracks(pPart, &ulTracks);
            for (uint32_t t = 0; t < ulTracks; ++t) {
                const uint8_t* pucTrack = pucTracks + size_t(t) * SND_k_ulTrackEntrySize;
                take(SND_fn_ulBlockWord(pucTrack, SND_k_ulTrackChannels), SND_fn_ulBlockWord(pucTrack, SND_k_ulTrackRate));
            }
            break;
        }
        default: break;
        }
    }
    if (stFormat.ulRate == 0) stFormat.ulRate = 44100;
    return stFormat;
}

// A theme voice has one track per output of its first part: its track
// table is made again for a positioned multitrack's tracks, each playing
// where the voice's first track plays.
bool thmvFitTracks(_SND_tdstVoice* pVoice, uint32_t ulTracks) {
    // A voice that does not own its path, has no track table or already fits is left alone, and
    // that counts as success.
    if (!pVoice->ulOwnPath || !pVoice->pTracks || pVoice->ulTrackCount == ulTracks) return true;
    auto* pTracks = static_cast<SND_tdstVoiceTrack*>(SND_fn_pvMallocSnd(sizeof(SND_tdstVoiceTrack) * ulTracks, 16));
    auto* pucScratch = static_cast<uint8_t*>(SND_fn_pvMallocSnd(SND_k_ulTrackScratchBytes * ulTracks, 16));
    // Both blocks are obtained before the old ones are freed, so on failure the voice keeps its
    // complete table and its old count.
    if (!pTracks || !pucScratch) {
        if (pTracks) SND_fn_vFreeSnd(pTracks);
        if (pucScratch) SND_fn_vFreeSnd(pucScratch);
        return false;
    }
    const uint32_t ulSoftware = pVoice->pTracks[0].ulSoftware;
    for (uint32_t i = 0; i < ulTracks; ++i) pTracks[i] = {ulSoftware, SND_k_lNoTrackVoice};
    std::memset(pucScratch, 0, SND_k_ulTrackScratchBytes * ulTracks);
    SND_fn_vFreeSnd(pVoice->pTracks);
    if (pVoice->pucTrackScratch) SND_fn_vFreeSnd(pVoice->pucTrackScratch);
    pVoice->pTracks = pTracks;
    pVoice->pucTrackScratch = pucScratch;
    pVoice->ulTrackCount = ulTracks;
    // The new tracks share one ulSoftware value, so the hardware count is either none or the full
    // number: three tracks copied from a hardware track give 3.
    pVoice->lHardwareTracks = ulSoftware ? 0 : static_cast<int32_t>(ulTracks);
    return true;
}

ThemePath* thmvPath(_SND_tdstVoice* pVoice) {
    return pVoice && pVoice->ulPathKind == SND_k_ulPathTheme ? static_cast<ThemePath*>(pVoice->pPath) : nullptr;
}

}  // namespace

// Returns 1 on success and 0 on failure, unlike ThemePath::Create with its 0 and -1. pParams and
// pChains must hold an entry per track, so the track table has to be settled before the call.
int32_t CVoiceManager::CreateThemePath(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hFirst,
                                       const SND_tdhToolResource& hNext, const _SoundParam* pParams, void* pvOwner,
                                       const SND_EffectChainDesc* pChains) {
    // PlayThemeVoice already holds this lock when it calls here, so the lock has to nest.
    ThmvToolLock oLock;
    if (!IsInitialised() || !pVoice || pVoice->ulPathKind != SND_k_ulPathTheme) return 0;
    const uint32_t ulTracks = pVoice->ulTrackCount ? pVoice->ulTrackCount : 1;
    void* pvFormats = SND_fn_pvMallocSnd(sizeof(SND_tdstAudioFormat) * ulTracks, 16);
    void* pvParams = SND_fn_pvMallocSnd(sizeof(_SoundParam) * ulTracks, 16);
    if (!pvFormats || !pvParams) {
        if (pvFormats) SND_fn_vFreeSnd(pvFormats);
        if (pvParams) SND_fn_vFreeSnd(pvParams);
        return 0;
    }
    auto* pFormats = static_cast<SND_tdstAudioFormat*>(pvFormats);
    auto* pUsed = static_cast<_SoundParam*>(pvParams);
    // Hardware tracks get one format taken over the theme's parts, as the path keeps its formats
    // when the part changes.
    const SND_tdstAudioFormat stHardware = thmvLargestFormat(pVoice->hResource.GetObjectPtr());
    for (uint32_t i = 0; i < ulTracks; ++i) {
        // Changes go to a copy: PlayThemeVoice still needs the real values in pParams for the
        // voice list.
        pUsed[i] = pParams[i];
        const bool bSoftware = !pVoice->pTracks || pVoice->pTracks[i].ulSoftware;
        pFormats[i] = bSoftware ? GetOutputFormat() : stHardware;
        if (!bSoftware) {
            // The hardware voice applies the real values.
            pUsed[i].rPitch = SND_k_rOne;
            pUsed[i].rVolume = 0;
            pUsed[i].ucPan = 64;
        }
    }
    ThemePath* pPath = nullptr;
    const int32_t lBuilt = ThemePath::Create(&pPath, pFormats, hFirst, hNext, pUsed, pChains, ulTracks);
    SND_fn_vFreeSnd(pvFormats);
    SND_fn_vFreeSnd(pvParams);
    if (lBuilt != 0) return 0;
    // This id is what the two theme notifications carry. Without an owner the voice itself stands
    // for the theme.
    pPath->m_ulThemeId = pvOwner ? reinterpret_cast<uintptr_t>(pvOwner) : reinterpret_cast<uintptr_t>(pVoice);
    pVoice->pPath = pPath;
    return 1;
}

// Both parts are checked before a voice exists, so a refused part leaves nothing to undo. hFirst
// must have an object; an empty hNext is accepted. The voice is then created, fitted to the first
// part's tracks, given its path and started. Returns null on failure.
_SND_tdstVoice* CVoiceManager::PlayThemeVoice(const SND_tdhToolResource& hTheme, const SND_tdhToolResource& hFirst,
                                              const SND_tdhToolResource& hNext, const _SoundParam& stParam,
                                              int32_t lPriority, uint32_t ulCull, void* pvOwner,
                                              const SND_EffectChainDesc& stChain) {
    ThmvToolLock oLock;
    _tdstBlockResourceMem* pFirst = hFirst.GetObjectPtr();
    if (!IsInitialised() || !pFirst) return nullptr;
    if (!thmvEligible(pFirst)) {
        thmvReport(thmvHardwareFirst, pFirst);
        return nullptr;
    }
    _tdstBlockResourceMem* pNext = hNext.GetObjectPtr();
    if (pNext && !thmvEligible(pNext)) {
        thmvReport(thmvHardwareNext, pNext);
        return nullptr;
    }
    _SND_tdstVoice* pVoice = CreateVoice(hTheme, stParam);
    if (!pVoice) return nullptr;
    // Has to come before ulTracks is read, which sizes the arrays below and matches the path's
    // output count.
    if (!thmvFitTracks(pVoice, thmvTrackCount(pFirst))) {
        DeleteVoice(pVoice);
        return nullptr;
    }
    const uint32_t ulTracks = pVoice->ulTrackCount ? pVoice->ulTrackCount : 1;
    auto* pParams = static_cast<_SoundParam*>(SND_fn_pvMallocSnd(sizeof(_SoundParam) * ulTracks, 16));
    void* pvChains = SND_fn_pvMallocSnd(sizeof(SND_EffectChainDesc) * ulTracks, 16);
    auto* pChains = static_cast<SND_EffectChainDesc*>(pvChains);
    bool bOk = pParams && pChains;
    if (bOk) {
        ComputeTrackParams(pVoice, stParam, pParams);
        const bool bEmptyForHardware = GetRenderer() && GetRenderer()->AppliesEffectChains();
        for (uint32_t i = 0; i < ulTracks; ++i) {
            new (pChains + i) SND_EffectChainDesc();
            const bool bHardware = pVoice->pTracks && !pVoice->pTracks[i].ulSoftware;
            // When the renderer applies chains itself, a hardware track keeps an empty one here,
            // and stChain goes to the voice list instead.
            if (!(bHardware && bEmptyForHardware)) pChains[i] = stChain;
        }
        bOk = CreateThemePath(pVoice, hFirst, hNext, pParams, pvOwner, pChains) != 0;
    }
    if (bOk) {
        if (pVoice->lHardwareTracks > 0) {
            uint32_t ulHw = 0;
            // Packs the hardware tracks' parameters to the front in place. ulHw never passes i, so
            // no entry is overwritten before it is read: with tracks software, hardware, hardware,
            // entries 1 and 2 move to 0 and 1 and ulHw ends at 2.
            for (uint32_t i = 0; i < ulTracks; ++i)
                if (!pVoice->pTracks[i].ulSoftware) pParams[ulHw++] = pParams[i];
            pVoice->pListEntry = GetVoiceList().Add(pVoice->hResource.GetIndex(), reinterpret_cast<uintptr_t>(pVoice),
                                                    ulHw, pParams, lPriority, ulCull, &stChain, ulHw);
            bOk = pVoice->pListEntry != nullptr;
            if (bOk) pVoice->ulPathState = SND_k_ulPathEnding;
        } else {
            bOk = StartTracks(pVoice, nullptr, stChain) != 0;
        }
    }
    if (pChains)
        for (uint32_t i = 0; i < ulTracks; ++i) pChains[i].~SND_EffectChainDesc();
    if (pvChains) SND_fn_vFreeSnd(pvChains);
    if (pParams) SND_fn_vFreeSnd(pParams);
    if (!bOk) {
        StopVoice(pVoice);
        return nullptr;
    }
    SND_fn_vCountVoiceStarted();
    return pVoice;
}

// Returns 1 when the path took the part and 0 otherwise, with a report for an unsuitable part or
// mismatched tracks. An empty hNext passes the checks on a path with one output, because
// thmvTrackCount gives 1 for it.
int32_t CVoiceManager::SetNextThemePart(_SND_tdstVoice* pVoice, const SND_tdhToolResource& hNext) {
    ThmvToolLock oLock;
    if (!IsInitialised() || !pVoice || !IsVoice(pVoice)) return 0;
    _tdstBlockResourceMem* pNext = hNext.GetObjectPtr();
    if (!thmvEligible(pNext)) {
        thmvReport(thmvHardwareFirst, pNext);
        return 0;
    }
    ThemePath* pPath = thmvPath(pVoice);
    // The outputs were fixed when the path was made, so a part needing another number cannot join:
    // a positioned part with four tracks is refused on a path with one output.
    if (!pPath || pPath->GetOutputCount() != thmvTrackCount(pNext)) {
        thmvReport(thmvTransit, pNext);
        return 0;
    }
    // Equal counts are not enough for a positioned multitrack: track by track, in order, the
    // position modes must match those of the current part. Two tracks with differing modes swapped
    // are refused.
    if (pNext && SND_fn_bIsMultitrack3D(pNext)) {
        _tdstBlockResourceMem* pCurrent = pPath->GetCurrentHandle().GetObjectPtr();
        bool bSame = pCurrent && SND_fn_bIsMultitrack3D(pCurrent);
        uint32_t ulNextTracks = 0, ulCurrentTracks = 0;
        const uint8_t* pucNext = SND_fn_pGetResourceTracks(pNext, &ulNextTracks);
        // pucCurrent stays null when the current part is not such a multitrack; bSame is then
        // false and the loop never reads it.
        const uint8_t* pucCurrent = bSame ? SND_fn_pGetResourceTracks(pCurrent, &ulCurrentTracks) : nullptr;
        bSame = bSame && ulNextTracks == ulCurrentTracks;
        for (uint32_t t = 0; bSame && t < ulNextTracks; ++t)
            bSame = SND_fn_ulBlockWord(pucNext + size_t(t) * SND_k_ulTrackEntrySize, SND_k_ulTrackPositionMode) ==
                    SND_fn_ulBlockWord(pucCurrent + size_t(t) * SND_k_ulTrackEntrySize, SND_k_ulTrackPositionMode);
        if (!bSame) {
            thmvReport(thmvTransit, pNext);
            return 0;
        }
    }
    return pPath->SetNextPart(hNext);
}
