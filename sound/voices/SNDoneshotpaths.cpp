// The one-shot paths: a sample through one tool chain, a multitrack mixed down
// to one output or kept one output per track, and a silence.
#include <algorithm>
#include <cstring>
#include <new>

#include "sound/dsp/SNDdsp.h"
#include "sound/dsp/SNDsources.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// The lowest level used here, -96 dB in 16.16 fixed point.
constexpr SndReal kOspFloor = -96 * 65536;
constexpr uint32_t kOspMinTracks = 2;
// The two multitrack classes accept from 2 to 16 tracks and refuse other counts, when a path is
// created and when the mixed-down path is switched.
constexpr uint32_t kOspMaxTracks = 16;

_tdstBlockResourceMem* ospResource(const SND_tdhToolResource& h) { return h.GetObjectPtr(); }

// The id is passed along with the pitch limit; an empty handle gives 0.
uint32_t ospResourceId(const SND_tdhToolResource& h) {
    _tdstBlockResourceMem* p = ospResource(h);
    return p ? SND_fn_ulBlockWord(p, SND_k_ulResourceId) : 0;
}

// A sample's source format: kind 1, its channel count (1 or 2, else 0 so the
// chain refuses it) and its rate.
SND_tdstAudioFormat ospSampleFormat(const _tdstBlockResourceMem* pResource) {
    uint32_t ulChannels = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1Channels);
    if (ulChannels != 1 && ulChannels != 2) ulChannels = 0;
    return {SND_k_ulKindPcm16, ulChannels, SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1SampleRate)};
}

// The count is in the low 16 bits of its word, so the rest is masked off. A resource that is not
// kind 6 gives 0, which is below the minimum and makes the callers refuse it.
uint32_t ospTrackCount(_tdstBlockResourceMem* pResource) {
    if (SND_fn_ulGetVoiceResourceKind(pResource) != 6) return 0;
    return SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6TrackCount) & 0xFFFFu;
}

// The track table when it holds every track the count names; else null.
const uint8_t* ospTracks(_tdstBlockResourceMem* pResource, uint32_t ulTracks) {
    uint32_t ulCount = 0;
    const uint8_t* p = SND_fn_pGetResourceTracks(pResource, &ulCount);
    return p && ulCount >= ulTracks ? p : nullptr;
}

// Reads one word of one track's entry. Entries follow each other at a fixed size, so track 2
// starts at twice that size. The track is not checked here: callers stay below the count that
// ospTracks accepted.
uint32_t ospTrackWord(const uint8_t* pucTracks, uint32_t ulTrack, uint32_t ulOffset) {
    return SND_fn_ulBlockWord(pucTracks + ulTrack * SND_k_ulTrackEntrySize, ulOffset);
}

SND_tdstAudioFormat ospTrackFormat(const uint8_t* pucTracks, uint32_t ulTrack) {
    return {SND_k_ulKindPcm16, ospTrackWord(pucTracks, ulTrack, SND_k_ulTrackChannels),
            ospTrackWord(pucTracks, ulTrack, SND_k_ulTrackRate)};
}

// Keeps a level between -96 dB and 0. It takes 64 bits so that the sum of two levels cannot
// overflow before the test: -60 dB and -50 dB add up to -110 dB and come back as -96 dB.
SndReal ospClampLevel(int64_t llLevel) {
    if (llLevel < kOspFloor) return kOspFloor;
    if (llLevel > 0) return 0;
    return static_cast<SndReal>(llLevel);
}

// Parameters that change nothing but the volume: normal pitch and the centre pan, 64. Tracks of a
// mixed-down path use them, as position and pitch are applied once after the mix.
_PrivateSoundParam ospNeutral(SndReal rVolume) {
    _PrivateSoundParam st = {};
    st.rPitch = SND_k_rOne;
    st.rVolume = rVolume;
    st.ulPositionFormat = SND_E_POSITION_PAN;
    st.uPosition.a_ucPan[0] = 64;
    return st;
}

// Returns zeroed memory with no constructor run, so it suits plain records, pointers and numbers.
// The effect chain descriptions have a destructor and are therefore built separately in
// OneShotMULTITRACK3DPath::Create. A count of 0 still allocates one element, which keeps null as
// the sign of failure.
template <class T>
T* ospAllocArray(uint32_t ulCount) {
    void* pv = SND_fn_pvMallocSnd(sizeof(T) * (ulCount ? ulCount : 1), 16);
    if (!pv) return nullptr;
    std::memset(pv, 0, sizeof(T) * (ulCount ? ulCount : 1));
    return static_cast<T*>(pv);
}
template <class T>
void ospFree(T*& p) {
    if (p) SND_fn_vFreeSnd(p);
    p = nullptr;
}

}  // namespace

// ---- Description references ------------------------------------------------------------------

void SND_fn_vTakeDescReferences(const _tdstSndDataDesc& stDesc) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    if (!pManager) return;
    if (stDesc.ulStreamed) {
        if (stDesc.ulStreamedObject) pManager->AddReference(stDesc.ulStreamedObject);
        // For streamed data ulResidentOrHead only tells whether there is a head, and the head's
        // index is in ulHeadObject. For resident data the same field is itself the index.
        if (stDesc.ulResidentOrHead && stDesc.ulHeadObject) pManager->AddReference(stDesc.ulHeadObject);
    } else if (stDesc.ulResidentOrHead) {
        pManager->AddReference(stDesc.ulResidentOrHead);
    }
}

// Undoes one call of SND_fn_vTakeDescReferences on the same description. The paths guard it with
// m_bDescHeld, so that a description they never took is not released.
void SND_fn_vReleaseDescReferences(const _tdstSndDataDesc& stDesc) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    if (!pManager) return;
    if (stDesc.ulStreamed) {
        if (stDesc.ulStreamedObject) pManager->ReleaseEntry(stDesc.ulStreamedObject);
        if (stDesc.ulResidentOrHead && stDesc.ulHeadObject) pManager->ReleaseEntry(stDesc.ulHeadObject);
    } else if (stDesc.ulResidentOrHead) {
        pManager->ReleaseEntry(stDesc.ulResidentOrHead);
    }
}

SND_tdstTrackFadeList::~SND_tdstTrackFadeList() { ospFree(pEntries); }

// Adds a copy of the entry at the end, moving the entries to a larger array when full. Returns
// false if there is no memory, in which case the list keeps its former content.
bool SND_tdstTrackFadeList::Append(const SND_tdstTrackFadeState& stEntry) {
    if (ulCount == ulCapacity) {
        // Grows by half, but by at least one entry, since half of 0 or 1 is nothing: the capacity
        // goes 0, 1, 2, 3, 4, 6, 9.
        uint32_t ulNew = ulCapacity + ulCapacity / 2;
        if (ulNew < ulCount + 1) ulNew = ulCount + 1;
        auto* pNew = ospAllocArray<SND_tdstTrackFadeState>(ulNew);
        if (!pNew) return false;
        // The old array is freed only after its entries are copied. Entries are copied as bytes,
        // so they must remain plain records.
        if (pEntries) std::memcpy(pNew, pEntries, sizeof(SND_tdstTrackFadeState) * ulCount);
        ospFree(pEntries);
        pEntries = pNew;
        ulCapacity = ulNew;
    }
    pEntries[ulCount++] = stEntry;
    return true;
}

// Chooses the path class from the resource kind: 1 a sample, 6 a multitrack, 8 a silence; another
// kind returns -1. The three pointers are read as arrays only for a multitrack with positioned
// tracks, one entry per track. The other classes use entry 0, so one format, parameter set and
// chain will do.
int32_t SND_fn_lCreateOneShotPath(OneShotPath** ppPath, const _tdstSndDataDesc& stDesc,
                                  const SND_tdstAudioFormat* pFormats, const SND_tdhToolResource& hResource,
                                  const _SoundParam* pParams, const SND_EffectChainDesc* pChains) {
    _tdstBlockResourceMem* pResource = ospResource(hResource);
    switch (SND_fn_ulGetVoiceResourceKind(pResource)) {
    case 1: {
        OneShotSAMPLEPath* p = nullptr;
        if (OneShotSAMPLEPath::Create(&p, stDesc, pFormats[0], hResource, pParams[0], pChains[0]) != 0) return -1;
        *ppPath = p;
        return 0;
    }
    case 6:
        if (SND_fn_bIsMultitrack3D(pResource)) {
            *ppPath = nullptr;
            OneShotMULTITRACK3DPath* p = nullptr;
            if (OneShotMULTITRACK3DPath::Create(&p, stDesc, pFormats, hResource, pParams, pChains) != 0) return -1;
            *ppPath = p;
            return 0;
        } else {
            OneShotMULTITRACKPath* p = nullptr;
            if (OneShotMULTITRACKPath::Create(&p, stDesc, pFormats[0], hResource, pParams[0], pChains[0]) != 0)
                return -1;
            *ppPath = p;
            return 0;
        }
    case 8: {
        OneShotSILENCEPath* p = nullptr;
        if (OneShotSILENCEPath::Create(&p, pFormats[0], hResource) != 0) return -1;
        *ppPath = p;
        return 0;
    }
    default:
        return -1;
    }
}

// ---- Sample ----------------------------------------------------------------------------------

OneShotSAMPLEPath::~OneShotSAMPLEPath() {
    if (m_bDescHeld) SND_fn_vReleaseDescReferences(m_stDataDesc);
    m_bDescHeld = false;
    ReleaseTools();
}

// Returns the path to a state without tools. The source is disconnected from the chain before it
// is released, so the chain does not keep an input that is gone. It is used by the destructor and
// by a failed switch, after which the other methods find a null chain and do nothing.
void OneShotSAMPLEPath::ReleaseTools() {
    if (m_pToolChain && m_lSourceInput >= 0) m_pToolChain->DisconnectSource(m_lSourceInput);
    m_lSourceInput = -1;
    CSource::Release(&m_pSource);
    CSource::Release(&m_pNextSource);
    SND_fn_vDeleteToolChain(&m_pToolChain);
}

// Creates and connects what does not exist yet: the source, the tool chain, then the link between
// them. Since existing parts are skipped, it serves both the first build and the reconnection in
// SwitchToNextSource.
bool OneShotSAMPLEPath::BuildTools() {
    _tdstBlockResourceMem* pResource = ospResource(m_hResource);
    if (!m_pSource && CSource::Create(&m_pSource, m_stDataDesc, m_hResource) != 0) return false;
    if (!m_pToolChain) {
        if (SND_ToolChain::Create(&m_pToolChain, ospSampleFormat(pResource), m_stFormat,
                                  SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1Codec), m_hResource) != 0)
            return false;
    }
    if (m_lSourceInput < 0) {
        m_lSourceInput = m_pToolChain->ConnectSource(m_pSource);
        // The chain takes a single source, expected at input 0. Another result counts as failure,
        // and the index goes back to -1 so that ReleaseTools does not try to disconnect it.
        if (m_lSourceInput != 0) {
            m_lSourceInput = -1;
            return false;
        }
    }
    return true;
}

// The references on the data are taken before the source is created and are marked as held at
// once, so that deleting the path after a failed build gives them back. Parameters are applied
// last because the setters need the tool chain.
int32_t OneShotSAMPLEPath::Create(OneShotSAMPLEPath** ppPath, const _tdstSndDataDesc& stDesc,
                                  const SND_tdstAudioFormat& stFormat, const SND_tdhToolResource& hResource,
                                  const _SoundParam& stParam, const SND_EffectChainDesc& stChain) {
    if (SND_fn_ulGetVoiceResourceKind(ospResource(hResource)) != 1) return -1;
    OneShotSAMPLEPath* pPath = nullptr;
    if (SND_fn_lCreatePathOf(&pPath, stFormat) != 0) return -1;
    pPath->m_stDataDesc = stDesc;
    SND_fn_vTakeDescReferences(stDesc);
    // Set together with the take; the destructor relies on this flag alone.
    pPath->m_bDescHeld = true;
    pPath->m_hResource = hResource;
    if (!pPath->BuildTools()) {
        CPath* p = pPath;
        SND_fn_vDeletePath(&p);
        return -1;
    }
    pPath->SetSoundParams(stParam, 0);
    pPath->SetEffectChain(stChain, 0);
    pPath->SetOcclusionParams(stParam.stOcclusion);
    *ppPath = pPath;
    return 0;
}

void OneShotSAMPLEPath::Pause() {
    if (m_pSource) m_pSource->Pause();
    if (m_pToolChain) m_pToolChain->Pause();
}

void OneShotSAMPLEPath::Resume() {
    if (m_pSource) m_pSource->Resume();
    if (m_pToolChain) m_pToolChain->Resume();
}

void OneShotSAMPLEPath::SetTime(SndReal rSeconds) {
    if (m_pToolChain) m_pToolChain->SetPosition(rSeconds);
}

void OneShotSAMPLEPath::StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t, uint32_t) {
    if (m_pToolChain) m_pToolChain->StartFade(rDuration, ulCurve, rTarget);
}

void OneShotSAMPLEPath::SetFadeLevel(SndReal rLevel) {
    if (m_pToolChain) m_pToolChain->SetFadeLevel(rLevel);
}

// -1 stands for no position, here because there is no chain. LoopingPath::GetTime passes that
// value through.
float OneShotSAMPLEPath::GetTime() { return m_pToolChain ? m_pToolChain->GetPosition() : -1.0f; }

void OneShotSAMPLEPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t) {
    *prLeft = *prRight = SND_k_rOne;
    if (m_pToolChain) m_pToolChain->GetPanGains(prLeft, prRight);
}

CTool* OneShotSAMPLEPath::GetOutputTool(uint32_t ulOutput) {
    return ulOutput == 0 && m_pToolChain ? m_pToolChain->GetOutputTool() : nullptr;
}

// Converts the public parameters to the private form in the voice position format, then limits the
// pitch of streamed data. The conversion gets track -1 as a sample has no tracks. The result goes
// straight to the chain and is not kept in the path.
void OneShotSAMPLEPath::SetSoundParams(const _SoundParam& stParam, uint32_t) {
    if (!m_pToolChain) return;
    _PrivateSoundParam stPrivate = {};
    SND_fn_vBestConvertionForSndParToPrivSndPar(&stParam, &stPrivate, SND_fn_ulGetVoicePositionFormat(),
                                                ospResource(m_hResource), -1);
    stPrivate.rPitch = SND_fn_rClampStreamedPitch(stPrivate.rPitch, m_stDataDesc.ulStreamed != 0,
                                                  SND_E_STREAMED_PITCH_SAMPLE, ospResourceId(m_hResource));
    m_pToolChain->ApplyVolumePan(&stPrivate);
}

void OneShotSAMPLEPath::SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t) {
    if (m_pToolChain) m_pToolChain->SetEffectChainDesc(stDesc);
}

void OneShotSAMPLEPath::SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) {
    if (m_pToolChain) m_pToolChain->SetOcclusion(&stOcclusion);
}

void OneShotSAMPLEPath::GetFadeState(SND_tdstFadeState* pState) {
    if (m_pToolChain)
        m_pToolChain->GetFadeState(pState);
    else
        *pState = {};
}

void OneShotSAMPLEPath::SetFadeState(const SND_tdstFadeState& stState) {
    if (m_pToolChain) m_pToolChain->SetFadeState(stState);
}

// Opens the data of the next pass while the current one still plays. The source in use can open it
// itself if both are streamed or both resident. Otherwise a second source is created and waits in
// m_pNextSource until the switch.
bool OneShotSAMPLEPath::PrepareNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    if (!m_pSource) return false;
    if (stDesc.ulStreamed == m_stDataDesc.ulStreamed) return m_pSource->Open(stDesc) != 0;
    CSource::Release(&m_pNextSource);
    // An empty handle, as LoopingPath::OnNearEnd passes, stands for the resource already playing.
    return CSource::Create(&m_pNextSource, stDesc, hResource.GetIndex() ? hResource : m_hResource) == 0;
}

// Moves the path to its next data while keeping its tool chain: disconnect, replace the source if
// another was prepared, attach the data, set the chain up again, then reconnect through
// BuildTools. If a step fails the tools are released and the result is false, so the caller must
// ask for the output tool again.
bool OneShotSAMPLEPath::SwitchToNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    auto fail = [this]() {
        ReleaseTools();
        return false;
    };
    if (m_pToolChain && m_lSourceInput >= 0) {
        if (!m_pToolChain->DisconnectSource(m_lSourceInput)) return fail();
    }
    // BuildTools connects only when this index is negative, so it must be reset here or the source
    // would stay unconnected.
    m_lSourceInput = -1;
    if (m_pNextSource) {
        CSource::Release(&m_pSource);
        // Ownership moves from one member to the other. Clearing m_pNextSource keeps the source
        // from being released twice.
        m_pSource = m_pNextSource;
        m_pNextSource = nullptr;
    }
    // When no second source was prepared, this is the current source, which opened the new data in
    // PrepareNextSource and now starts on it.
    if (!m_pSource || !m_pSource->Attach(stDesc, hResource)) return fail();
    _tdstBlockResourceMem* pResource = ospResource(hResource);
    if (m_pToolChain) {
        // The chain's tools stay; their state and connections start again.
        const SND_tdstAudioFormat stSource = ospSampleFormat(pResource);
        const uint32_t ulCodec = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1Codec);
        if (!m_pToolChain->Rebind(stSource, m_stFormat, ulCodec, hResource) ||
            !m_pToolChain->Init(stSource, m_stFormat, ulCodec, hResource))
            return fail();
    }
    m_hResource = hResource;
    // The held references follow the description: the old ones are released through the old copy
    // before it is overwritten, then the new ones are taken. The flag stays true for the
    // destructor.
    if (m_bDescHeld) SND_fn_vReleaseDescReferences(m_stDataDesc);
    m_stDataDesc = stDesc;
    SND_fn_vTakeDescReferences(stDesc);
    m_bDescHeld = true;
    if (!BuildTools()) return fail();
    return true;
}

// ---- Multitrack, mixed down ------------------------------------------------------------------

OneShotMULTITRACKPath::~OneShotMULTITRACKPath() {
    if (m_bDescHeld) SND_fn_vReleaseDescReferences(m_stDataDesc);
    m_bDescHeld = false;
    ReleaseTools();
    ospFree(m_ppTrackFaders);
    ospFree(m_ppTrackChains);
    ospFree(m_plFaderInMixer);
    ospFree(m_plChainInFader);
    ospFree(m_plDecoderInChain);
    ospFree(m_pTrackDirty);
}

// ---- Both multitrack kinds -------------------------------------------------------------------------------------

bool OneShotMultitrackBase::HasTrack(int32_t lTrack, int32_t lChannel) const {
    return lTrack >= 0 && static_cast<uint32_t>(lTrack) < m_ulTrackCount && m_ppTrackChains[lTrack] &&
           static_cast<uint32_t>(lChannel) == m_ulChannelId;
}

// Acts on the fade level of the track's chain, whereas FadeTrack acts on the fader behind it. The
// two levels are separate, so a track can be faded without losing the volume set here. A duration
// of 0 sets the level at once instead of starting a fade.
void OneShotMultitrackBase::ChangeTrackVolume(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                                              int32_t lChannel) {
    if (!HasTrack(lTrack, lChannel)) return;
    if (rDuration == 0)
        m_ppTrackChains[lTrack]->SetFadeLevel(rTarget);
    else
        m_ppTrackChains[lTrack]->StartFade(rDuration, ulCurve, rTarget);
}

// Same rules as ChangeTrackVolume, applied to the track's fader. ApplyTools and ApplyTrack put
// that fader back to level 0 when they first set up a track.
void OneShotMultitrackBase::FadeTrack(SndReal rTarget, SndReal rDuration, uint32_t ulCurve, int32_t lTrack,
                                      int32_t lChannel) {
    if (!HasTrack(lTrack, lChannel) || !m_ppTrackFaders[lTrack]) return;
    if (rDuration == 0)
        m_ppTrackFaders[lTrack]->SetLevel(rTarget);
    else
        m_ppTrackFaders[lTrack]->StartFade(rDuration, ulCurve, rTarget);
}

// The first track speaks for the whole path; GetTrackFadeStates gives the state of the individual
// tracks.
void OneShotMultitrackBase::GetFadeState(SND_tdstFadeState* pState) {
    if (m_ulTrackCount && m_ppTrackChains[0])
        m_ppTrackChains[0]->GetFadeState(pState);
    else
        *pState = {};
}

// Appends one entry per track, even for a track without a chain, so that an entry's place in a
// list that began empty is its track number. SetTrackFadeStates relies on that order.
void OneShotMultitrackBase::GetTrackFadeStates(SND_tdstTrackFadeList* pList) {
    for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
        SND_tdstTrackFadeState stEntry = {};
        if (m_ppTrackChains[i]) {
            m_ppTrackChains[i]->GetFadeState(&stEntry.stFade);
            stEntry.ulChannelId = m_ulChannelId;
        }
        pList->Append(stEntry);
    }
}

// Restores states saved by GetTrackFadeStates, matching by position and channel. The shorter of
// the two counts ends the loop, and entries saved from another channel are skipped, so a different
// multitrack does not inherit them.
void OneShotMultitrackBase::SetTrackFadeStates(const SND_tdstTrackFadeList& stList) {
    for (uint32_t i = 0; i < m_ulTrackCount && i < stList.ulCount; ++i)
        if (m_ppTrackChains[i] && stList.pEntries[i].ulChannelId == m_ulChannelId)
            m_ppTrackChains[i]->SetFadeState(stList.pEntries[i].stFade);
}

// Deletes the tools and marks every connection as absent, but keeps the track arrays and their
// count. The destructor frees those; until then the other methods can still index them and find
// null pointers.
void OneShotMULTITRACKPath::ReleaseTools() {
    CSource::Release(&m_pSource);
    CSource::Release(&m_pNextSource);
    TMultiTrack::Delete(&m_pMultiTrack);
    for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
        SND_fn_vDeleteToolChain(&m_ppTrackChains[i]);
        SND_fn_vDeleteFader(&m_ppTrackFaders[i]);
        m_plFaderInMixer[i] = m_plChainInFader[i] = m_plDecoderInChain[i] = -1;
    }
    SND_fn_vDeleteAdder(&m_pMixer);
    SND_fn_vDeleteToolOf(&m_pPitchShifter);
    SND_fn_vDeleteVolPan(&m_pVolPan);
    SND_fn_vDeleteEffectChainTool(&m_pEffectChain);
    m_lSourceInput = m_lMixerInput = m_lPitchInput = m_lVolPanInput = -1;
}

// Sets the number of tracks. The arrays are replaced only when the capacity is too small; going
// from 4 tracks to 2 and back to 4 reuses them. Connections must already be undone for tracks that
// go, because this deletes their chains and faders without removing them from the mixer.
bool OneShotMULTITRACKPath::ResizeTracks(uint32_t ulCount) {
    if (ulCount > m_ulTrackCapacity) {
        auto* ppFaders = ospAllocArray<TFader*>(ulCount);
        auto* ppChains = ospAllocArray<SND_ToolChain*>(ulCount);
        auto* plA = ospAllocArray<int32_t>(ulCount);
        auto* plB = ospAllocArray<int32_t>(ulCount);
        auto* plC = ospAllocArray<int32_t>(ulCount);
        auto* pDirty = ospAllocArray<uint8_t>(ulCount);
        // The new arrays are obtained together before a member changes, so a failed allocation
        // frees the new ones and leaves the path as it was.
        if (!ppFaders || !ppChains || !plA || !plB || !plC || !pDirty) {
            ospFree(ppFaders), ospFree(ppChains), ospFree(plA), ospFree(plB), ospFree(plC), ospFree(pDirty);
            return false;
        }
        // Chains and faders are moved by pointer, so tracks that stay keep their tools and their
        // fade levels.
        for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
            ppFaders[i] = m_ppTrackFaders[i];
            ppChains[i] = m_ppTrackChains[i];
            plA[i] = m_plFaderInMixer[i];
            plB[i] = m_plChainInFader[i];
            plC[i] = m_plDecoderInChain[i];
            pDirty[i] = m_pTrackDirty[i];
        }
        ospFree(m_ppTrackFaders), ospFree(m_ppTrackChains), ospFree(m_plFaderInMixer);
        ospFree(m_plChainInFader), ospFree(m_plDecoderInChain), ospFree(m_pTrackDirty);
        m_ppTrackFaders = ppFaders;
        m_ppTrackChains = ppChains;
        m_plFaderInMixer = plA;
        m_plChainInFader = plB;
        m_plDecoderInChain = plC;
        m_pTrackDirty = pDirty;
        m_ulTrackCapacity = ulCount;
    }
    // Tracks beyond the new count go.
    for (uint32_t i = ulCount; i < m_ulTrackCount; ++i) {
        SND_fn_vDeleteToolChain(&m_ppTrackChains[i]);
        SND_fn_vDeleteFader(&m_ppTrackFaders[i]);
    }
    for (uint32_t i = m_ulTrackCount; i < ulCount; ++i) {
        // A slot may still hold values of an earlier, larger count, so new tracks are set
        // explicitly. The dirty mark makes ApplyTools give them their starting levels.
        m_ppTrackFaders[i] = nullptr;
        m_ppTrackChains[i] = nullptr;
        m_plFaderInMixer[i] = m_plChainInFader[i] = m_plDecoderInChain[i] = -1;
        m_pTrackDirty[i] = 1;
    }
    m_ulTrackCount = ulCount;
    return true;
}

// Builds and connects the chain of tools: the source feeds the multitrack tool, which feeds one
// tool chain and one fader per track; the faders meet in the mixer, then come pitch, volume and
// pan, and effects. Existing parts and connections with an index of 0 or more are skipped, so a
// switch can call it again. A false result may leave some parts built; the callers clean up.
bool OneShotMULTITRACKPath::BuildTools() {
    _tdstBlockResourceMem* pResource = ospResource(m_hResource);
    const uint8_t* pucTracks = ospTracks(pResource, m_ulTrackCount);
    if (!pucTracks) return false;
    if (!m_pSource && CSource::Create(&m_pSource, m_stDataDesc, m_hResource) != 0) return false;
    if (!m_pMultiTrack && TMultiTrack::Create(&m_pMultiTrack, m_ulTrackCount) != 0) return false;
    // Set at each build, since the data size may have changed with the description while the tool
    // was kept.
    m_pMultiTrack->SetDataLimit(m_stDataDesc.ulDataSize);
    if (m_lSourceInput < 0) {
        m_lSourceInput = m_pMultiTrack->AddInput(m_pSource);
        if (m_lSourceInput < 0) return false;
    }
    // The tracks are brought to one common format, the path's channels at the mix rate, since the
    // mixer adds them together. The pitch tool behind it has the path's own format.
    const SND_tdstAudioFormat stMix = {SND_k_ulKindPcm16, m_stFormat.ulChannels, m_ulMixRate};
    for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
        if (!m_ppTrackChains[i] &&
            SND_ToolChain::Create(&m_ppTrackChains[i], ospTrackFormat(pucTracks, i), stMix,
                                  ospTrackWord(pucTracks, i, SND_k_ulTrackCodec), m_hResource) != 0)
            return false;
        if (m_plDecoderInChain[i] < 0) {
            // The track's decoder is registered with the multitrack tool before the chain is
            // connected to that tool, so the tool knows which track this decoder reads.
            if (!m_pMultiTrack->AttachTrack(m_ppTrackChains[i]->GetDecoder(), i)) return false;
            m_plDecoderInChain[i] = m_ppTrackChains[i]->ConnectSource(m_pMultiTrack);
            if (m_plDecoderInChain[i] != 0) return false;
        }
        CTool* pOut = m_ppTrackChains[i]->GetOutputTool();
        if (!pOut) return false;
        if (!m_ppTrackFaders[i]) {
            // The fader takes the format that the chain really delivers, as the tool reports it,
            // not the one that was asked for.
            SND_tdstAudioFormat stOut;
            pOut->GetFormat(&stOut);
            if (SND_fn_lCreateFader(&m_ppTrackFaders[i], stOut) != 0) return false;
        }
        if (m_plChainInFader[i] < 0) {
            m_plChainInFader[i] = m_ppTrackFaders[i]->AddInput(pOut);
            if (m_plChainInFader[i] != 0) return false;
        }
    }
    if (!m_pMixer && SND_fn_lCreateAdder(&m_pMixer, stMix) != 0) return false;
    for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
        if (m_plFaderInMixer[i] >= 0) continue;
        // Faders are added in track order, and the index returned is kept per track because
        // SwitchToNextSource needs it to remove that input.
        m_plFaderInMixer[i] = m_pMixer->AddInput(m_ppTrackFaders[i]);
        if (m_plFaderInMixer[i] < 0) return false;
    }
    if (!m_pPitchShifter && SND_fn_lCreateToolOf(&m_pPitchShifter, m_stFormat) != 0) return false;
    if (m_lMixerInput < 0 && (m_lMixerInput = m_pPitchShifter->AddInput(m_pMixer)) < 0) return false;
    if (!m_pVolPan && SND_fn_lCreateVolPan(&m_pVolPan, m_stFormat) != 0) return false;
    if (m_lPitchInput < 0 && (m_lPitchInput = m_pVolPan->AddInput(m_pPitchShifter)) < 0) return false;
    if (!m_pEffectChain && SND_fn_lCreateEffectChainTool(&m_pEffectChain, m_stFormat) != 0) return false;
    if (m_lVolPanInput < 0 && (m_lVolPanInput = m_pEffectChain->AddInput(m_pVolPan)) < 0) return false;
    return true;
}

// Turns the stored volume and position into a left and a right linear gain for the whole mix. A
// mono output gets the same gain on both sides. A position format other than pan or angle leaves
// both gains at 0, which is silence on a stereo output.
void OneShotMULTITRACKPath::ApplyVolumePan() {
    if (!m_pVolPan) return;
    SndReal rLeft = 0, rRight = 0;
    const SndReal rVolume = m_stPrivParam.rVolume;
    if (m_stFormat.ulChannels == 1) {
        rLeft = rRight = SND_fn_lDecibelToLinear8(rVolume);
    } else if (m_stPrivParam.ulPositionFormat == SND_E_POSITION_PAN) {
        // The pan is used only if the resource's render mode is 1; otherwise the mix stays in the
        // centre, 64.
        const uint8_t ucPan =
            SND_fn_lReadResourceRenderMode(ospResource(m_hResource)) == 1 ? m_stPrivParam.uPosition.a_ucPan[0] : 64;
        SndReal rLeftDb = 0, rRightDb = 0;
        SND_fn_vVolPanToVolLR(rVolume, ucPan, &rLeftDb, &rRightDb);
        rLeft = SND_fn_lDecibelToLinear8(rLeftDb);
        rRight = SND_fn_lDecibelToLinear8(rRightDb);
    } else if (m_stPrivParam.ulPositionFormat == SND_E_POSITION_ANGLE) {
        // The new angle is computed from the previous one, so m_lDolbyAngle must be kept between
        // calls.
        m_lDolbyAngle = SND_fn_lSoundAngleToDolbyAngle(m_lDolbyAngle, m_stPrivParam.uPosition.lAngle);
        const float fLinear = static_cast<float>(SND_fn_lDecibelToLinear8(rVolume));
        rLeft = static_cast<SndReal>(fLinear * SND_fn_fGetDolbyLtCoef(m_lDolbyAngle));
        rRight = static_cast<SndReal>(fLinear * SND_fn_fGetDolbyRtCoef(m_lDolbyAngle));
    }
    m_pVolPan->SetPanGains(rLeft, rRight);
}

// Sends the stored parameters to the tools. BuildTools must have run before; missing tools are
// skipped.
void OneShotMULTITRACKPath::ApplyTools() {
    _tdstBlockResourceMem* pResource = ospResource(m_hResource);
    const uint8_t* pucTracks = ospTracks(pResource, m_ulTrackCount);
    ApplyVolumePan();
    for (uint32_t i = 0; pucTracks && i < m_ulTrackCount; ++i) {
        if (!m_ppTrackChains[i]) continue;
        // Only a new track gets its starting levels. Doing this for the others would undo volume
        // changes and fades already made on them when the path switches to its next data.
        if (m_pTrackDirty[i]) {
            m_ppTrackChains[i]->SetFadeLevel(SND_fn_rGetMTTTrackVolume(static_cast<int32_t>(m_ulChannelId),
                                                                       static_cast<int32_t>(i)));
            if (m_ppTrackFaders[i]) m_ppTrackFaders[i]->SetLevel(0);
        }
        // The volume stored in the track's entry is applied in its own chain. The volume requested
        // for the path is applied once, after the mix, by ApplyVolumePan.
        const _PrivateSoundParam stTrack =
            ospNeutral(static_cast<SndReal>(ospTrackWord(pucTracks, i, SND_k_ulTrackVolume)));
        m_ppTrackChains[i]->ApplyVolumePan(&stTrack);
        m_pTrackDirty[i] = 0;
    }
    if (m_pEffectChain) m_pEffectChain->SetChainDesc(m_stEffectChainDesc);
    if (m_pPitchShifter) m_pPitchShifter->SetPitch(m_stPrivParam.rPitch);
}

// Checks the resource before creating anything, then fills the path in the order later steps need:
// description, mix rate, track arrays, parameters, tools. ApplyTools comes last because it works
// on the tools that BuildTools made.
int32_t OneShotMULTITRACKPath::Create(OneShotMULTITRACKPath** ppPath, const _tdstSndDataDesc& stDesc,
                                      const SND_tdstAudioFormat& stFormat, const SND_tdhToolResource& hResource,
                                      const _SoundParam& stParam, const SND_EffectChainDesc& stChain) {
    _tdstBlockResourceMem* pResource = ospResource(hResource);
    const uint32_t ulTracks = ospTrackCount(pResource);
    if (ulTracks < kOspMinTracks || ulTracks > kOspMaxTracks) return -1;
    const uint8_t* pucTracks = ospTracks(pResource, ulTracks);
    if (!pucTracks) return -1;
    OneShotMULTITRACKPath* pPath = nullptr;
    if (SND_fn_lCreatePathOf(&pPath, stFormat) != 0) return -1;
    CPath* pBase = pPath;
    pPath->m_stDataDesc = stDesc;
    SND_fn_vTakeDescReferences(stDesc);
    pPath->m_bDescHeld = true;
    pPath->m_hResource = hResource;
    pPath->m_ulChannelId = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6ChannelId);
    // The mix runs at the highest track rate, so no track is reduced before it is added: tracks at
    // 22050 and 44100 are mixed at 44100.
    for (uint32_t i = 0; i < ulTracks; ++i)
        pPath->m_ulMixRate = std::max(pPath->m_ulMixRate, ospTrackWord(pucTracks, i, SND_k_ulTrackRate));
    pPath->m_stPrivParam = ospNeutral(0);
    // Must come before BuildTools, which indexes the track arrays up to m_ulTrackCount.
    if (!pPath->ResizeTracks(ulTracks)) {
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    SND_fn_vBestConvertionForSndParToPrivSndPar(&stParam, &pPath->m_stPrivParam, SND_fn_ulGetVoicePositionFormat(),
                                                pResource, -1);
    pPath->m_stPrivParam.rPitch = SND_fn_rClampStreamedPitch(pPath->m_stPrivParam.rPitch, stDesc.ulStreamed != 0,
                                                             SND_E_STREAMED_PITCH_MULTITRACK, 0);
    pPath->m_stEffectChainDesc = stChain;
    if (!pPath->BuildTools()) {
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    pPath->ApplyTools();
    *ppPath = pPath;
    return 0;
}

// The tools near the output stop first and the source last. Resume goes the other way, so that the
// data is available again before the tools that consume it run.
void OneShotMULTITRACKPath::Pause() {
    if (m_pVolPan) m_pVolPan->Pause();
    if (m_pEffectChain) m_pEffectChain->Pause();
    if (m_pPitchShifter) m_pPitchShifter->Pause();
    if (m_pMixer) m_pMixer->Pause();
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackChains[i]) m_ppTrackChains[i]->Pause();
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackFaders[i]) m_ppTrackFaders[i]->Pause();
    if (m_pMultiTrack) m_pMultiTrack->Pause();
    if (m_pSource) m_pSource->Pause();
}

void OneShotMULTITRACKPath::Resume() {
    if (m_pSource) m_pSource->Resume();
    if (m_pMultiTrack) m_pMultiTrack->Resume();
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackChains[i]) m_ppTrackChains[i]->Resume();
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackFaders[i]) m_ppTrackFaders[i]->Resume();
    if (m_pMixer) m_pMixer->Resume();
    if (m_pPitchShifter) m_pPitchShifter->Resume();
    if (m_pVolPan) m_pVolPan->Resume();
    if (m_pEffectChain) m_pEffectChain->Resume();
}

// The tracks play together from one source, so the first one gives the time. Without a chain the
// answer is -1, no position.
float OneShotMULTITRACKPath::GetTime() {
    return m_ulTrackCount && m_ppTrackChains[0] ? m_ppTrackChains[0]->GetPosition() : -1.0f;
}

// Estimates the output gains as the mean of the track gains times the gain after the mix. Two
// tracks at 65536 and 32768 have a mean of 49152; with a final gain of 32768 the result is 24576.
// A missing track chain gives 0 for both sides.
void OneShotMULTITRACKPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t) {
    int64_t llLeft = 0, llRight = 0;
    for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
        if (!m_ppTrackChains[i]) {
            *prLeft = *prRight = 0;
            return;
        }
        SndReal rL = 0, rR = 0;
        m_ppTrackChains[i]->GetPanGains(&rL, &rR);
        llLeft += rL;
        llRight += rR;
    }
    if (!m_ulTrackCount || !m_pVolPan) {
        *prLeft = *prRight = 0;
        return;
    }
    SndReal rVL = 0, rVR = 0;
    m_pVolPan->GetEffectiveGains(&rVL, &rVR);
    // The sums and products are in 64 bits: 65536 times 65536 already exceeds 32 bits. The shift
    // by 16 brings the product back to 16.16. The count was tested for zero above.
    const int64_t llMeanL = llLeft / static_cast<int64_t>(m_ulTrackCount);
    const int64_t llMeanR = llRight / static_cast<int64_t>(m_ulTrackCount);
    *prLeft = static_cast<SndReal>((llMeanL * rVL) >> 16);
    *prRight = static_cast<SndReal>((llMeanR * rVR) >> 16);
}

CTool* OneShotMULTITRACKPath::GetOutputTool(uint32_t ulOutput) { return ulOutput == 0 ? m_pEffectChain : nullptr; }

// The parameters are stored as well as applied, because a switch to the next data sends them again
// through ApplyTools.
void OneShotMULTITRACKPath::SetSoundParams(const _SoundParam& stParam, uint32_t) {
    SND_fn_vBestConvertionForSndParToPrivSndPar(&stParam, &m_stPrivParam, SND_fn_ulGetVoicePositionFormat(),
                                                ospResource(m_hResource), -1);
    m_stPrivParam.rPitch = SND_fn_rClampStreamedPitch(m_stPrivParam.rPitch, m_stDataDesc.ulStreamed != 0,
                                                      SND_E_STREAMED_PITCH_MULTITRACK, 0);
    if (m_pPitchShifter) m_pPitchShifter->SetPitch(m_stPrivParam.rPitch);
    ApplyVolumePan();
}

void OneShotMULTITRACKPath::SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t) {
    m_stEffectChainDesc = stDesc;
    if (m_pEffectChain) m_pEffectChain->SetChainDesc(stDesc);
}

// The occlusion is not kept in the path. PushParameters follows so that the effect tool takes up
// the new value.
void OneShotMULTITRACKPath::SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) {
    if (!m_pEffectChain) return;
    m_pEffectChain->SetOcclusion(&stOcclusion);
    m_pEffectChain->PushParameters(false);
}

// Creates a second source each time, unlike the sample path, which can reuse its own. An earlier
// one that was prepared but not used is released first.
bool OneShotMULTITRACKPath::PrepareNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    if (!m_pSource) return false;
    CSource::Release(&m_pNextSource);
    return CSource::Create(&m_pNextSource, stDesc, hResource.GetIndex() ? hResource : m_hResource) == 0;
}

// Replaces the data, and possibly the number, rate and codec of the tracks, while keeping the
// tools. The new resource is checked first, then come disconnection, source, shared state, tracks,
// reconnection and parameters. A failure releases the tools and returns false.
bool OneShotMULTITRACKPath::SwitchToNextSource(const _tdstSndDataDesc& stDesc, const SND_tdhToolResource& hResource) {
    auto fail = [this]() {
        ReleaseTools();
        return false;
    };
    _tdstBlockResourceMem* pResource = ospResource(hResource);
    const uint32_t ulTracks = ospTrackCount(pResource);
    const uint8_t* pucTracks = ospTracks(pResource, ulTracks);
    if (ulTracks < kOspMinTracks || ulTracks > kOspMaxTracks || !pucTracks) return fail();
    // Every connection goes; the tools stay for the new data.
    for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
        if (m_ppTrackChains[i] && m_plDecoderInChain[i] >= 0)
            m_ppTrackChains[i]->DisconnectSource(m_plDecoderInChain[i]);
        if (m_ppTrackFaders[i] && m_plChainInFader[i] >= 0) m_ppTrackFaders[i]->RemoveInput(m_plChainInFader[i]);
        if (m_pMixer && m_plFaderInMixer[i] >= 0) m_pMixer->RemoveInput(m_plFaderInMixer[i]);
        // BuildTools reconnects only what has a negative index, so every index is cleared with its
        // connection. This also has to be done before ResizeTracks, which may delete some of these
        // tools.
        m_plDecoderInChain[i] = m_plChainInFader[i] = m_plFaderInMixer[i] = -1;
    }
    if (m_pMultiTrack && m_lSourceInput >= 0) m_pMultiTrack->RemoveInput(m_lSourceInput);
    if (m_pPitchShifter && m_lMixerInput >= 0) m_pPitchShifter->RemoveInput(m_lMixerInput);
    if (m_pVolPan && m_lPitchInput >= 0) m_pVolPan->RemoveInput(m_lPitchInput);
    if (m_pEffectChain && m_lVolPanInput >= 0) m_pEffectChain->RemoveInput(m_lVolPanInput);
    m_lSourceInput = m_lMixerInput = m_lPitchInput = m_lVolPanInput = -1;
    for (CTool* pTool : {static_cast<CTool*>(m_pMultiTrack), static_cast<CTool*>(m_pMixer),
                         static_cast<CTool*>(m_pPitchShifter), static_cast<CTool*>(m_pVolPan),
                         static_cast<CTool*>(m_pEffectChain)}) {
        if (!pTool) continue;
        pTool->Reset();
        pTool->m_hResource = hResource;
    }
    if (m_pNextSource) {
        CSource::Release(&m_pSource);
        m_pSource = m_pNextSource;
        m_pNextSource = nullptr;
    }
    if (!m_pSource || !m_pSource->Attach(stDesc, hResource)) return fail();
    // The multitrack tool is kept, so it must learn the new track count before BuildTools attaches
    // the tracks to it.
    if (m_pMultiTrack && !m_pMultiTrack->SetTrackCount(ulTracks)) return fail();
    uint32_t ulMixRate = 0;
    for (uint32_t i = 0; i < ulTracks; ++i)
        ulMixRate = std::max(ulMixRate, ospTrackWord(pucTracks, i, SND_k_ulTrackRate));
    // Compared before the member is overwritten. The mixer keeps its format unless the rate really
    // changes.
    const bool bRateChanged = ulMixRate != m_ulMixRate;
    m_ulMixRate = ulMixRate;
    m_hResource = hResource;
    if (m_bDescHeld) SND_fn_vReleaseDescReferences(m_stDataDesc);
    m_stDataDesc = stDesc;
    SND_fn_vTakeDescReferences(stDesc);
    m_bDescHeld = true;
    const uint32_t ulOld = m_ulTrackCount;
    if (!ResizeTracks(ulTracks)) return fail();
    const SND_tdstAudioFormat stMix = {SND_k_ulKindPcm16, m_stFormat.ulChannels, m_ulMixRate};
    if (bRateChanged && m_pMixer && !m_pMixer->SetFormat(stMix)) return fail();
    // Handles the tracks that exist both before and after. Going from 4 to 6 tracks, 0 to 3 are
    // set up again here, while 4 and 5 are empty and get their tools in BuildTools. Going from 6
    // to 4, ResizeTracks has already deleted the last two.
    for (uint32_t i = 0; i < ulOld && i < ulTracks; ++i) {
        if (!m_ppTrackChains[i]) continue;
        const SND_tdstAudioFormat stTrack = ospTrackFormat(pucTracks, i);
        const uint32_t ulCodec = ospTrackWord(pucTracks, i, SND_k_ulTrackCodec);
        if (!m_ppTrackChains[i]->Rebind(stTrack, stMix, ulCodec, hResource) ||
            !m_ppTrackChains[i]->Init(stTrack, stMix, ulCodec, hResource))
            return fail();
        if (m_ppTrackFaders[i]) {
            // The chain may now deliver another format, so the fader is reset and given the new
            // one before BuildTools connects them again.
            m_ppTrackFaders[i]->Reset();
            CTool* pOut = m_ppTrackChains[i]->GetOutputTool();
            SND_tdstAudioFormat stOut;
            pOut->GetFormat(&stOut);
            if (!m_ppTrackFaders[i]->SetFormat(stOut)) return fail();
        }
    }
    if (!BuildTools()) return fail();
    ApplyTools();
    return true;
}

// ---- Multitrack, one output per track --------------------------------------------------------

OneShotMULTITRACK3DPath::~OneShotMULTITRACK3DPath() {
    if (m_bDescHeld) SND_fn_vReleaseDescReferences(m_stDataDesc);
    m_bDescHeld = false;
    ReleaseTools();
    if (m_pChains) {
        // The descriptions were built with placement new in memory from the sound allocator, so
        // each is destroyed by hand before that memory is freed.
        for (uint32_t i = 0; i < m_ulTrackCount; ++i) m_pChains[i].~SND_EffectChainDesc();
        SND_fn_vFreeSnd(m_pChains);
        m_pChains = nullptr;
    }
    ospFree(m_ppTrackChains);
    ospFree(m_ppTrackFaders);
    ospFree(m_plDecoderInChain);
    ospFree(m_plChainInFader);
    ospFree(m_pTrackDirty);
    ospFree(m_pPrivParams);
    ospFree(m_prRequested);
    ospFree(m_prTrackVolumes);
    ospFree(m_prApplied);
    ospFree(m_pFormats);
}

void OneShotMULTITRACK3DPath::ReleaseTools() {
    CSource::Release(&m_pSource);
    CSource::Release(&m_pNextSource);
    TMultiTrack::Delete(&m_pMultiTrack);
    for (uint32_t i = 0; m_ppTrackChains && i < m_ulTrackCount; ++i) {
        SND_fn_vDeleteToolChain(&m_ppTrackChains[i]);
        SND_fn_vDeleteFader(&m_ppTrackFaders[i]);
        m_plDecoderInChain[i] = m_plChainInFader[i] = -1;
    }
    m_lSourceInput = -1;
}

// Sets up the shared source and multitrack tool, then leaves each track to RebuildTrack. There is
// no mixer here: each track ends in its own fader, which is an output of the path.
bool OneShotMULTITRACK3DPath::BuildTools() {
    _tdstBlockResourceMem* pResource = ospResource(m_hResource);
    const uint8_t* pucTracks = ospTracks(pResource, m_ulTrackCount);
    if (!pucTracks) return false;
    if (!m_pSource && CSource::Create(&m_pSource, m_stDataDesc, m_hResource) != 0) return false;
    if (!m_pMultiTrack && TMultiTrack::Create(&m_pMultiTrack, m_ulTrackCount) != 0) return false;
    m_pMultiTrack->SetDataLimit(m_stDataDesc.ulDataSize);
    if (m_lSourceInput < 0 && (m_lSourceInput = m_pMultiTrack->AddInput(m_pSource)) < 0) return false;
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (!RebuildTrack(i)) return false;
    return true;
}

// Builds one track, or sets it up again for the next pass, without touching the others. BuildTools
// calls it for all tracks; CMultitrack3DLoopingPath::OnEnd calls it for the track that has ended.
// The decoder index tells the two cases apart: it is negative until the track was connected once.
bool OneShotMULTITRACK3DPath::RebuildTrack(uint32_t i) {
    _tdstBlockResourceMem* pResource = ospResource(m_hResource);
    const uint8_t* pucTracks = ospTracks(pResource, m_ulTrackCount);
    if (!pucTracks || !m_pMultiTrack || i >= m_ulTrackCount) return false;
    const SND_tdstAudioFormat stOut = {SND_k_ulKindPcm16, m_pFormats[i].ulChannels, m_pFormats[i].ulRate};
    if (m_ppTrackChains[i] && m_plDecoderInChain[i] >= 0) {
        // A rebuild for the next pass: the track starts again from its chain.
        m_ppTrackChains[i]->DisconnectSource(m_plDecoderInChain[i]);
        m_plDecoderInChain[i] = -1;
        if (m_ppTrackFaders[i] && m_plChainInFader[i] >= 0) m_ppTrackFaders[i]->RemoveInput(m_plChainInFader[i]);
        m_plChainInFader[i] = -1;
        if (m_ppTrackFaders[i]) m_ppTrackFaders[i]->Reset();
        // The decoder is detached from the multitrack tool here and attached again below, so that
        // the tool does not hold the same track's decoder twice.
        m_pMultiTrack->DetachTrack(m_ppTrackChains[i]->GetDecoder());
        const SND_tdstAudioFormat stTrack = ospTrackFormat(pucTracks, i);
        const uint32_t ulCodec = ospTrackWord(pucTracks, i, SND_k_ulTrackCodec);
        // The chain is kept, with its tools bound again to the track's format and codec and then
        // initialised. The creation below is therefore skipped, and only the connections are made
        // anew.
        if (!m_ppTrackChains[i]->Rebind(stTrack, stOut, ulCodec, m_hResource) ||
            !m_ppTrackChains[i]->Init(stTrack, stOut, ulCodec, m_hResource))
            return false;
    }
    if (!m_ppTrackChains[i] &&
        SND_ToolChain::Create(&m_ppTrackChains[i], ospTrackFormat(pucTracks, i), stOut,
                              ospTrackWord(pucTracks, i, SND_k_ulTrackCodec), m_hResource) != 0)
        return false;
    if (m_plDecoderInChain[i] < 0) {
        if (!m_pMultiTrack->AttachTrack(m_ppTrackChains[i]->GetDecoder(), i)) return false;
        m_plDecoderInChain[i] = m_ppTrackChains[i]->ConnectSource(m_pMultiTrack);
        if (m_plDecoderInChain[i] != 0) return false;
    }
    CTool* pOut = m_ppTrackChains[i]->GetOutputTool();
    if (!pOut) return false;
    if (!m_ppTrackFaders[i]) {
        SND_tdstAudioFormat stFormat;
        pOut->GetFormat(&stFormat);
        if (SND_fn_lCreateFader(&m_ppTrackFaders[i], stFormat) != 0) return false;
    }
    if (m_plChainInFader[i] < 0) {
        m_plChainInFader[i] = m_ppTrackFaders[i]->AddInput(pOut);
        if (m_plChainInFader[i] != 0) return false;
    }
    // Applied at each rebuild because the chain has just been created or initialised and needs the
    // stored volume, position and effects again.
    ApplyTrack(i);
    return true;
}

// Sends one track's stored state to its chain: volume, position, pitch and effects. The starting
// levels are set only while the track is marked dirty, so later calls keep the volume changes and
// fades made since.
void OneShotMULTITRACK3DPath::ApplyTrack(uint32_t i) {
    SND_ToolChain* pChain = m_ppTrackChains[i];
    if (!pChain) return;
    if (m_pTrackDirty[i]) {
        pChain->SetFadeLevel(SND_fn_rGetMTTTrackVolume(static_cast<int32_t>(m_ulChannelId), static_cast<int32_t>(i)));
        if (m_ppTrackFaders[i]) m_ppTrackFaders[i]->SetLevel(0);
    }
    _PrivateSoundParam stApplied = m_pPrivParams[i];
    // The track's own volume and the requested one are decibels, so they are added: -6 dB and -3
    // dB give -9 dB. The sum is kept apart from m_prRequested; writing it back there would add the
    // track volume again at each call.
    stApplied.rVolume = ospClampLevel(static_cast<int64_t>(m_prTrackVolumes[i]) + m_prRequested[i]);
    m_prApplied[i] = stApplied.rVolume;
    pChain->ApplyVolumePan(&stApplied);
    pChain->SetEffectChainDesc(m_pChains[i]);
    m_pTrackDirty[i] = 0;
}

// Builds the path for as many outputs as the resource has tracks; pFormats, pParams and pChains
// must have one entry for each. *ppPath is null from the start and is set only on success. The
// data references are taken early, so deleting the path on a later failure gives them back.
int32_t OneShotMULTITRACK3DPath::Create(OneShotMULTITRACK3DPath** ppPath, const _tdstSndDataDesc& stDesc,
                                        const SND_tdstAudioFormat* pFormats, const SND_tdhToolResource& hResource,
                                        const _SoundParam* pParams, const SND_EffectChainDesc* pChains) {
    *ppPath = nullptr;
    _tdstBlockResourceMem* pResource = ospResource(hResource);
    const uint32_t ulTracks = ospTrackCount(pResource);
    if (ulTracks < kOspMinTracks || ulTracks > kOspMaxTracks) return -1;
    const uint8_t* pucTracks = ospTracks(pResource, ulTracks);
    if (!pucTracks) return -1;

    void* pv = SND_fn_pvMallocSnd(sizeof(OneShotMULTITRACK3DPath), 16);
    if (!pv) return -1;
    auto* pPath = new (pv) OneShotMULTITRACK3DPath(ulTracks);
    CPath* pBase = pPath;
    pPath->m_hResource = hResource;
    pPath->m_ulChannelId = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK6ChannelId);
    pPath->m_stDataDesc = stDesc;
    SND_fn_vTakeDescReferences(stDesc);
    pPath->m_bDescHeld = true;

    pPath->m_pPrivParams = ospAllocArray<_PrivateSoundParam>(ulTracks);
    pPath->m_pFormats = ospAllocArray<SND_tdstAudioFormat>(ulTracks);
    pPath->m_prRequested = ospAllocArray<SndReal>(ulTracks);
    pPath->m_prTrackVolumes = ospAllocArray<SndReal>(ulTracks);
    pPath->m_prApplied = ospAllocArray<SndReal>(ulTracks);
    void* pvChains = SND_fn_pvMallocSnd(sizeof(SND_EffectChainDesc) * ulTracks, 16);
    pPath->m_ppTrackChains = ospAllocArray<SND_ToolChain*>(ulTracks);
    pPath->m_ppTrackFaders = ospAllocArray<TFader*>(ulTracks);
    pPath->m_plDecoderInChain = ospAllocArray<int32_t>(ulTracks);
    pPath->m_plChainInFader = ospAllocArray<int32_t>(ulTracks);
    pPath->m_pTrackDirty = ospAllocArray<uint8_t>(ulTracks);
    if (pvChains) {
        pPath->m_pChains = static_cast<SND_EffectChainDesc*>(pvChains);
        // Zeroed bytes are not enough for these descriptions: they are assigned to below and
        // destroyed by the destructor, so each must first be constructed.
        for (uint32_t i = 0; i < ulTracks; ++i) new (&pPath->m_pChains[i]) SND_EffectChainDesc();
    }
    pPath->m_ulTrackCount = ulTracks;
    if (!pPath->m_pPrivParams || !pPath->m_pFormats || !pPath->m_prRequested || !pPath->m_prTrackVolumes ||
        !pPath->m_prApplied || !pvChains || !pPath->m_ppTrackChains || !pPath->m_ppTrackFaders ||
        !pPath->m_plDecoderInChain || !pPath->m_plChainInFader || !pPath->m_pTrackDirty) {
        if (!pvChains) pPath->m_ulTrackCount = 0;
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    for (uint32_t i = 0; i < ulTracks; ++i) {
        pPath->m_pPrivParams[i] = ospNeutral(0);
        // The arrays start at zero, which is a valid input index, so -1 is written to mark the
        // tracks as not connected. RebuildTrack would otherwise skip the connections.
        pPath->m_plDecoderInChain[i] = pPath->m_plChainInFader[i] = -1;
        pPath->m_pTrackDirty[i] = 1;
        if (!pPath->IsFormatValid(pFormats[i])) {
            SND_fn_vDeletePath(&pBase);
            return -1;
        }
        pPath->m_pFormats[i] = pFormats[i];
        // The word is read as a signed number before it is widened. Taken as unsigned, a negative
        // level would become a large positive one and be clamped to 0, full volume.
        pPath->m_prTrackVolumes[i] =
            ospClampLevel(static_cast<int32_t>(ospTrackWord(pucTracks, i, SND_k_ulTrackVolume)));
    }
    pPath->m_stFormat = pFormats[0];
    for (uint32_t i = 0; i < ulTracks; ++i) {
        // Each output has its own parameters, and the track number is passed so that the
        // conversion can take that track into account.
        SND_fn_vBestConvertionForSndParToPrivSndPar(&pParams[i], &pPath->m_pPrivParams[i],
                                                    SND_fn_ulGetVoicePositionFormat(), pResource,
                                                    static_cast<int32_t>(i));
        pPath->m_pPrivParams[i].rPitch = SND_fn_rClampStreamedPitch(
            pPath->m_pPrivParams[i].rPitch, stDesc.ulStreamed != 0, SND_E_STREAMED_PITCH_MULTITRACK, 0);
        // The requested volume is kept apart from the track's own; ApplyTrack, reached through
        // BuildTools, adds the two.
        pPath->m_prRequested[i] = pPath->m_pPrivParams[i].rVolume;
        pPath->m_pChains[i] = pChains[i];
    }
    if (!pPath->BuildTools()) {
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    *ppPath = pPath;
    return 0;
}

void OneShotMULTITRACK3DPath::Pause() {
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackChains[i]) m_ppTrackChains[i]->Pause();
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackFaders[i]) m_ppTrackFaders[i]->Pause();
    if (m_pMultiTrack) m_pMultiTrack->Pause();
    if (m_pSource) m_pSource->Pause();
}

void OneShotMULTITRACK3DPath::Resume() {
    if (m_pSource) m_pSource->Resume();
    if (m_pMultiTrack) m_pMultiTrack->Resume();
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackChains[i]) m_ppTrackChains[i]->Resume();
    for (uint32_t i = 0; i < m_ulTrackCount; ++i)
        if (m_ppTrackFaders[i]) m_ppTrackFaders[i]->Resume();
}

// Gives one time for tracks that may end at different moments: the smallest position among those
// not yet ended. Positions 3.0, -2 and 2.5 give 2.5. The value -2 marks an ended track and is
// returned when all have ended; -1 marks a track without a position.
float OneShotMULTITRACK3DPath::GetTime() {
    if (!m_ppTrackChains) return -1.0f;
    bool bAllEnded = true, bAllNone = true, bAny = false;
    float fSmallest = 0.0f;
    for (uint32_t i = 0; i < m_ulTrackCount; ++i) {
        if (!m_ppTrackChains[i]) continue;
        const float f = m_ppTrackChains[i]->GetPosition();
        if (f != -2.0f) bAllEnded = false;
        if (f != -1.0f) bAllNone = false;
        // An ended track is left out of the minimum, otherwise its -2 would be the smallest value
        // and hide the tracks that still play.
        if (f == -2.0f) continue;
        if (!bAny || f < fSmallest) fSmallest = f;
        bAny = true;
    }
    if (!bAny && !bAllEnded) return -1.0f;
    if (bAllEnded) return -2.0f;
    if (bAllNone) return -1.0f;
    return fSmallest;
}

void OneShotMULTITRACK3DPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t ulOutput) {
    *prLeft = *prRight = SND_k_rOne;
    if (ulOutput < m_ulTrackCount && m_ppTrackChains[ulOutput]) m_ppTrackChains[ulOutput]->GetPanGains(prLeft, prRight);
}

// The output is the fader at the end of the track, so both the chain's level and the fader's act
// on what the caller mixes.
CTool* OneShotMULTITRACK3DPath::GetOutputTool(uint32_t ulOutput) {
    return ulOutput < m_ulTrackCount ? m_ppTrackFaders[ulOutput] : nullptr;
}

// Updates one track and applies it at once. The converted volume is stored as the requested one,
// from which ApplyTrack computes the applied volume; a number past the last track is ignored.
void OneShotMULTITRACK3DPath::SetSoundParams(const _SoundParam& stParam, uint32_t ulOutput) {
    if (ulOutput >= m_ulTrackCount) return;
    SND_fn_vBestConvertionForSndParToPrivSndPar(&stParam, &m_pPrivParams[ulOutput], SND_fn_ulGetVoicePositionFormat(),
                                                ospResource(m_hResource), static_cast<int32_t>(ulOutput));
    m_pPrivParams[ulOutput].rPitch = SND_fn_rClampStreamedPitch(
        m_pPrivParams[ulOutput].rPitch, m_stDataDesc.ulStreamed != 0, SND_E_STREAMED_PITCH_MULTITRACK, 0);
    m_prRequested[ulOutput] = m_pPrivParams[ulOutput].rVolume;
    ApplyTrack(ulOutput);
}

void OneShotMULTITRACK3DPath::SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t ulOutput) {
    // The description is only stored here. It reaches the track's chain with the next ApplyTrack,
    // that is, at the next SetSoundParams or RebuildTrack for this output.
    if (ulOutput < m_ulTrackCount) m_pChains[ulOutput] = stDesc;
}

bool OneShotMULTITRACK3DPath::PrepareNextSource(const _tdstSndDataDesc& stDesc,
                                                const SND_tdhToolResource& hResource) {
    if (!m_pSource) return false;
    CSource::Release(&m_pNextSource);
    return CSource::Create(&m_pNextSource, stDesc, hResource.GetIndex() ? hResource : m_hResource) == 0;
}

// ---- Silence ---------------------------------------------------------------------------------

OneShotSILENCEPath::~OneShotSILENCEPath() { SND_fn_vDeleteToolOf(&m_pSample); }

// Replaces the virtual sample with one of the length stored in the resource. The old one is
// deleted first, so after a failure there is no sample and the path reports -1 as its time.
bool OneShotSILENCEPath::MakeSample() {
    SND_fn_vDeleteToolOf(&m_pSample);
    _tdstBlockResourceMem* pResource = ospResource(m_hResource);
    if (SND_fn_ulGetVoiceResourceKind(pResource) != 8) return false;
    float fSeconds;
    // The length is stored as a float inside the block; copying its bytes reads it without
    // treating the block as a float object.
    std::memcpy(&fSeconds, reinterpret_cast<const uint8_t*>(pResource) + SND_k_ulResourceK8Length, sizeof fSeconds);
    // Half a second at a rate of 48000 gives 24000 samples; a fraction of a sample is cut off by
    // the cast below.
    const double dSamples = static_cast<double>(fSeconds) * m_stFormat.ulRate;
    // Written as a negated comparison so that a length that is not a number is refused too, along
    // with negative lengths and those under one sample. The upper limit keeps the cast to 32 bits
    // in range.
    if (!(dSamples >= 1.0) || dSamples > 4294967295.0) return false;
    const uint32_t a_ulRecord[3] = {0, 0, static_cast<uint32_t>(dSamples)};
    const SND_tdstAudioFormat stFormat = {SND_k_ulKindPcm16, m_stFormat.ulChannels, m_stFormat.ulRate};
    return TVirtualSample::Create(&m_pSample, stFormat, a_ulRecord, m_stFormat.ulRate) == 0;
}

// Silence needs neither a data description nor sound parameters, so the format and the resource
// are enough. The resource must be set before MakeSample, which reads the length from it.
int32_t OneShotSILENCEPath::Create(OneShotSILENCEPath** ppPath, const SND_tdstAudioFormat& stFormat,
                                   const SND_tdhToolResource& hResource) {
    if (SND_fn_ulGetVoiceResourceKind(ospResource(hResource)) != 8) return -1;
    OneShotSILENCEPath* pPath = nullptr;
    if (SND_fn_lCreatePathOf(&pPath, stFormat) != 0) return -1;
    pPath->m_hResource = hResource;
    if (!pPath->MakeSample()) {
        CPath* p = pPath;
        SND_fn_vDeletePath(&p);
        return -1;
    }
    *ppPath = pPath;
    return 0;
}

void OneShotSILENCEPath::Pause() {
    if (m_pSample) m_pSample->Pause();
}
void OneShotSILENCEPath::Resume() {
    if (m_pSample) m_pSample->Resume();
}
void OneShotSILENCEPath::SetTime(SndReal rSeconds) {
    if (m_pSample) m_pSample->SetPosition(rSeconds);
}
// The virtual sample wants a starting level, so its present one is read first and the fade
// continues from there without a jump. The curve is not used.
void OneShotSILENCEPath::StartFade(SndReal rDuration, uint32_t, SndReal rTarget, uint32_t, uint32_t) {
    if (!m_pSample) return;
    SND_tdstFadeState stState = {};
    m_pSample->GetFadeState(&stState);
    m_pSample->StartFade(rDuration, stState.rCurrentLevel, rTarget);
}
// Ends a fade in progress; the level itself is ignored.
void OneShotSILENCEPath::SetFadeLevel(SndReal) {
    if (m_pSample) m_pSample->StopFade();
}
float OneShotSILENCEPath::GetTime() { return m_pSample ? m_pSample->GetPosition() : -1.0f; }
// Silence has no volume or pan of its own, so both gains are reported as one.
void OneShotSILENCEPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t) {
    *prLeft = *prRight = SND_k_rOne;
}
CTool* OneShotSILENCEPath::GetOutputTool(uint32_t ulOutput) { return ulOutput == 0 ? m_pSample : nullptr; }
void OneShotSILENCEPath::GetFadeState(SND_tdstFadeState* pState) {
    if (m_pSample)
        m_pSample->GetFadeState(pState);
    else
        *pState = {};
}
void OneShotSILENCEPath::SetFadeState(const SND_tdstFadeState& stState) {
    if (m_pSample) m_pSample->SetFadeState(stState);
}
// The description is ignored, as there is no data to open. The sample is made again from the new
// resource's length, so the output tool is a new object that the caller must fetch again.
bool OneShotSILENCEPath::SwitchToNextSource(const _tdstSndDataDesc&, const SND_tdhToolResource& hResource) {
    m_hResource = hResource;
    return MakeSample();
}
