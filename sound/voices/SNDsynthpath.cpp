/*
 * Turns a kind 9 resource and contact values into sound. The sources (tic, impact noise, rolling
 * and scraping) are made on their first contact; all but the noise excite one resonator, whose
 * output joins the noise in a mixer and then passes the pitch shifter, the volume and pan tool and
 * the fader. Build sets up the fixed part of that chain and has to succeed before parameters or
 * contacts arrive. The mode and noise tables are not copied: the path holds pointers into the
 * resource's data, which OnResourceChanged renews when that data changes.
 */
#include "sound/voices/detail/SNDsynthpath.h"

#include <cstdio>
#include <cstring>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/detail/SNDcontactgen.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// Size of the data behind the block header. An object no larger than the header gives 0 instead of
// wrapping round.
uint32_t synpDataSize(const _tdstBlockResourceMem* pResource) {
    const uint32_t ulObject = SND_fn_ulGetAtomicObjectSize(pResource);
    return ulObject > SND_k_ulResourceBlockSize ? ulObject - SND_k_ulResourceBlockSize : 0;
}

// Where the two tables lie in data of ulDataSize bytes, as the words of the
// block (or disk header) say; false when either leaves the data or is not
// on a 4-byte boundary.
bool synpLocateTables(const void* pvWords, const uint8_t* pucData, uint32_t ulDataSize, uint32_t* pulModes,
                      uint32_t* pulModeCount, uint32_t* pulNoise, uint32_t* pulOrder) {
    const uint32_t ulModes = SND_fn_ulBlockWord(pvWords, SND_k_ulResourceK9Modes);
    const uint32_t ulCount = SND_fn_ulBlockWord(pvWords, SND_k_ulResourceK9ModeCount);
    const uint32_t ulNoise = SND_fn_ulBlockWord(pvWords, SND_k_ulResourceK9NoiseTable);
    // The sums are made in 64 bits so that a huge offset or count cannot wrap and pass the test.
    // With no modes the offset is not checked at all.
    if (ulCount != 0 &&
        (ulModes % 4 != 0 || uint64_t(ulModes) + uint64_t(ulCount) * SND_k_ulSynthModeSize > ulDataSize))
        return false;
    // The noise table must be there even when it is empty: its order word has to fit before it is
    // read. The coefficients are checked after that: in 100 bytes of data a table at 80 may have
    // order 4 (80 + 4 + 16 = 100) but not 5.
    if (ulNoise % 4 != 0 || uint64_t(ulNoise) + 4 > ulDataSize) return false;
    uint32_t ulOrder = 0;
    std::memcpy(&ulOrder, pucData + ulNoise, sizeof ulOrder);
    if (uint64_t(ulNoise) + 4 + uint64_t(ulOrder) * 4 > ulDataSize) return false;
    *pulModes = ulModes, *pulModeCount = ulCount, *pulNoise = ulNoise, *pulOrder = ulOrder;
    return true;
}

// Float to 16.16 fixed point, held to the range of int32_t: 1.5 becomes 98304, 40000 becomes
// INT32_MAX. The first test is a negated comparison so that NaN fails it too and gives INT32_MIN;
// casting NaN to an integer would be undefined.
SndReal synpToReal(float fValue) {
    const double f = static_cast<double>(fValue) * 65536.0;
    if (!(f > -2147483648.0)) return INT32_MIN;
    return f > 2147483647.0 ? INT32_MAX : static_cast<SndReal>(f);
}

// Pan is the fallback while there is no voice manager to ask.
uint32_t synpPositionFormat() {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    return pManager ? pManager->GetPositionFormat() : static_cast<uint32_t>(SND_E_POSITION_PAN);
}

}  // namespace

// Takes the bits of the word as a float. The memcpy avoids reading a uint32_t through a float
// pointer, which the aliasing rules forbid.
float SND_fn_fSynthWord(const _tdstBlockResourceMem* pResource, uint32_t ulOffset) {
    float f;
    const uint32_t ulWord = SND_fn_ulBlockWord(pResource, ulOffset);
    std::memcpy(&f, &ulWord, sizeof f);
    return f;
}

// Copies the synthesis words of a disk header into the memory block once the tables are checked.
// The offsets come from the disk header but the order word is read from pMem, so the data must
// already stand behind the block header there. A refusal reports an error and leaves the block
// unchanged.
bool SND_fn_bCopySynthResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem,
                               uint32_t ulDataSize) {
    const uint8_t* pucData = pMem->a_ucBytes + SND_k_ulResourceBlockSize;
    uint32_t ulModes = 0, ulCount = 0, ulNoise = 0, ulOrder = 0;
    if (!synpLocateTables(pDisk, pucData, ulDataSize, &ulModes, &ulCount, &ulNoise, &ulOrder)) {
        char acText[160];
        std::snprintf(acText, sizeof acText,
                      "Synthesis resource 0x%x: its mode or impact noise table does not lie inside its data.",
                      SND_fn_ulBlockWord(pDisk, SND_k_ulResourceId));
        SND_fn_vDisplayError(24, acText);
        return false;
    }
    // The same offsets serve both sides, so disk header and memory block must keep one layout over
    // this range.
    std::memcpy(pMem->a_ucBytes + SND_k_ulResourceK1PanSwitch, pDisk->a_ucBytes + SND_k_ulResourceK1PanSwitch,
                SND_k_ulResourceK9End - SND_k_ulResourceK1PanSwitch);
    return true;
}

// Finds the tables of a loaded resource. Both outputs are emptied first, so after a false the
// caller holds no stale pointer. On success they point into the resource's own data and hold only
// while that data stays in place.
bool SND_fn_bGetSynthTables(_tdstBlockResourceMem* pResource, SND_tdstModeTable* pModes,
                            SND_tdstImpactNoiseTable* pNoise) {
    *pModes = {};
    *pNoise = {};
    if (!pResource || SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind) != 9 ||
        SND_fn_ulBlockWord(pResource, SND_k_ulResourceData) == 0)
        return false;
    const uint8_t* pucData = pResource->a_ucBytes + SND_k_ulResourceBlockSize;
    uint32_t ulModes = 0, ulCount = 0, ulNoise = 0, ulOrder = 0;
    if (!synpLocateTables(pResource, pucData, synpDataSize(pResource), &ulModes, &ulCount, &ulNoise, &ulOrder))
        return false;
    // A resource without modes is still accepted: it gives a null table with count 0.
    pModes->pModes = ulCount ? reinterpret_cast<const SND_tdstMode*>(pucData + ulModes) : nullptr;
    pModes->ulCount = ulCount;
    pNoise->ulOrder = ulOrder;
    pNoise->pfCoefficients = reinterpret_cast<const float*>(pucData + ulNoise + 4);
    return true;
}

// ---- SynthPath -----------------------------------------------------------------------------------

SynthPath::~SynthPath() {
    // Runs from the sources towards the output. Some tools may be null here, since sources wait
    // for their first contact and Build may have stopped part way.
    SND_fn_vDeleteToolOf(&m_pTic);
    SND_fn_vDeleteToolOf(&m_pImpactNoise);
    SND_fn_vDeleteToolOf(&m_pRolling);
    SND_fn_vDeleteToolOf(&m_pScraping);
    SND_fn_vDeleteToolOf(&m_pRollingFilter);
    SND_fn_vDeleteToolOf(&m_pResonator);
    SND_fn_vDeleteAdder(&m_pMixer);
    SND_fn_vDeleteToolOf(&m_pPitchShifter);
    SND_fn_vDeleteVolPan(&m_pVolPan);
    SND_fn_vDeleteFader(&m_pFader);
}

_tdstBlockResourceMem* SynthPath::Resource() const { return m_hResource.GetObjectPtr(); }

// Makes a complete path or none: *ppPath is written only on success, with 0 as the answer, and
// stays untouched when the answer is -1.
int32_t SynthPath::Create(SynthPath** ppPath, const SND_tdstAudioFormat& stFormat, const SND_tdhToolResource& hResource,
                          const _SoundParam& stParam, const SND_EffectChainDesc& stChain) {
    _tdstBlockResourceMem* pResource = hResource.GetObjectPtr();
    if (!ppPath || !pResource || SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind) != 9 ||
        SND_fn_ulBlockWord(pResource, SND_k_ulResourceData) == 0)
        return -1;
    SynthPath* pPath = nullptr;
    if (SND_fn_lCreatePathOf(&pPath, stFormat) != 0) return -1;
    pPath->m_hResource = hResource;
    if (!pPath->Build()) {
        // The delete function takes the address of a CPath pointer, and a SynthPath** does not
        // convert to that.
        CPath* pBase = pPath;
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    // SetSoundParams skips tools that are null, so values given before Build would be lost.
    pPath->SetSoundParams(stParam, 0);
    pPath->SetEffectChain(stChain, 0);
    pPath->SetOcclusionParams(stParam.stOcclusion);
    *ppPath = pPath;
    return 0;
}

// Makes the tools a path needs from the start and links them. The noise and filter switches and
// the format are read once, here; gains, top speed and cutoffs are read afresh on contact. After a
// false the tools already made wait for the destructor.
bool SynthPath::Build() {
    _tdstBlockResourceMem* pResource = Resource();
    if (!SND_fn_bGetSynthTables(pResource, &m_stModes, &m_stNoise)) return false;
    m_bImpactNoise = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9ImpactNoise) != 0;
    m_bRollingFilter = SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9RollingFilter) != 0;
    m_stSynthFormat = {SND_k_ulKindPcm16, SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9Channels),
                       SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9SampleRate)};
    // The shifter stands where the formats meet: it has the resource's channel count but the
    // path's sample kind and rate. The tools before it use the resource's format, those after it
    // the path's.
    const SND_tdstAudioFormat stPitch = {m_stFormat.ulKind, m_stSynthFormat.ulChannels, m_stFormat.ulRate};
    const bool bMade = SND_fn_lCreateFader(&m_pFader, m_stFormat) == 0 &&
                       SND_fn_lCreateVolPan(&m_pVolPan, m_stFormat) == 0 &&
                       SND_fn_lCreatePitchShifter(&m_pPitchShifter, stPitch) == 0 &&
                       SND_fn_lCreateAdder(&m_pMixer, m_stSynthFormat) == 0 &&
                       TMultiModalResonator::Create(&m_pResonator, m_stSynthFormat) == 0;
    // Each tool takes the one before it in the signal as its input, so the links run from the
    // fader back to the resonator.
    if (bMade && m_pFader->AddInput(m_pVolPan) != -1 && m_pVolPan->AddInput(m_pPitchShifter) != -1 &&
        m_pPitchShifter->AddInput(m_pMixer) != -1 && (m_lResonatorInMixer = m_pMixer->AddInput(m_pResonator)) != -1)
        return true;
    // The tools go with the path.
    return false;
}

// Strikes the body once. Returns 1 when the tic was triggered, 0 when the resource is gone or a
// tool cannot be made or linked. Tools made before a failure stay and serve the next impact.
int32_t SynthPath::Impact(const SND_tdstImpactValues& stValues) {
    _tdstBlockResourceMem* pResource = Resource();
    if (!pResource) return 0;
    // v is the strike's share of the top speed, held to 0..1. With fMax 10, a strength of 4 gives
    // 0.4, so the tic gets 0.16 and the noise is scaled by 0.064; a strength of 12 gives 1.
    const float fMax = SND_fn_fSynthWord(pResource, SND_k_ulResourceK9MaxSpeed);
    const float fStrength = stValues.fStrength;
    float v = 0.0f;
    if (fMax < fStrength) v = 1.0f;
    else if (fMax > 0.0f && fStrength > 0.0f) v = fStrength / fMax;

    const float fDamping = SND_fn_fSynthWord(pResource, SND_k_ulResourceK9Damping);
    const SND_tdstSoundTexture* pTexture = SND_fn_pFindSoundTexture(stValues.lSurfaceType);
    // Body and surface damping add up, and r is the inverse of the sum: 0.002 and 0.003 give
    // 0.005, so r is 200. An unknown surface adds nothing. Surface damping alone is not enough:
    // the body's own must exceed 0.0001.
    const float k = fDamping + (pTexture ? pTexture->fDamping : 0.0f);
    // A body without damping rings at no frequency: the tic is a click.
    const float r = fDamping <= 0.0001f || !(k > 0.0f) ? 0.0f : 1.0f / k;

    if (!m_pTic && TTicGenerator::Create(&m_pTic, m_stSynthFormat) != 0) return 0;
    if (m_bImpactNoise && !m_pImpactNoise && TImpactNoiseGenerator::Create(&m_pImpactNoise, m_stSynthFormat) != 0)
        return 0;
    // A key of -1 means not linked yet, so later impacts do not add the same source twice. The tic
    // excites the resonator, while the noise goes straight into the mixer, past the modes.
    if (m_lTicKey == -1 && (m_lTicKey = m_pResonator->AddExcitation(m_pTic, &m_stModes)) == -1) return 0;
    if (m_pImpactNoise && m_lNoiseInMixer == -1 && (m_lNoiseInMixer = m_pMixer->AddInput(m_pImpactNoise)) == -1)
        return 0;
    m_pResonator->SetExcitation(m_lTicKey, SND_fn_fSynthWord(pResource, SND_k_ulResourceK9ResonatorGain), &m_stModes);
    m_fLastTicAmplitude = v * v;
    m_fLastTicFrequency = r;
    m_pTic->Trigger(v * v, r);
    if (m_bImpactNoise) {
        // The level is in decibels and its linear form in 16.16, so 65536 gives an L of 1. With
        // the cube of v the noise falls faster than the tic: at half the speed the tic keeps a
        // quarter, the noise an eighth.
        const SndReal rLevel = synpToReal(SND_fn_fSynthWord(pResource, SND_k_ulResourceK9NoiseLevel));
        const float L = static_cast<float>(SND_fn_lDecibelToLinear8(rLevel)) / 65536.0f;
        m_pImpactNoise->Trigger(L * v * v * v, SND_fn_fSynthWord(pResource, SND_k_ulResourceK9NoiseDecay), r,
                                SND_fn_fSynthWord(pResource, SND_k_ulResourceK9NoiseGain), &m_stNoise);
    }
    return 1;
}

int32_t SynthPath::Rolling(const SND_tdstContactValues& stValues) { return Contact(stValues, true); }
int32_t SynthPath::Scraping(const SND_tdstContactValues& stValues) { return Contact(stValues, false); }

// Serves the first call of a contact as well as its later updates, so tools are made and linked
// only where they are still lacking. Rolling may pass a low pass filter on its way to the
// resonator, scraping does not. A 0 is returned only before the generator is started.
int32_t SynthPath::Contact(const SND_tdstContactValues& stValues, bool bRolling) {
    _tdstBlockResourceMem* pResource = Resource();
    if (!pResource) return 0;
    const float fMax = SND_fn_fSynthWord(pResource, SND_k_ulResourceK9MaxSpeed);
    TContactGenerator*& pGenerator = bRolling ? m_pRolling : m_pScraping;
    const bool bFilter = bRolling && m_bRollingFilter;
    if (!pGenerator && TContactGenerator::Create(&pGenerator, m_stSynthFormat, stValues.lSurfaceType, fMax) != 0)
        return 0;
    if (bFilter && !m_pRollingFilter && SND_fn_lCreateLowPassTool(&m_pRollingFilter, m_stSynthFormat) != 0) return 0;

    // The key belongs to the tool that feeds the resonator: the filter if there is one, otherwise
    // the generator. SetExcitation below must get that same key, hence the reference to the
    // member.
    int32_t& lKey = bFilter ? m_lFilterKey : (bRolling ? m_lRollingKey : m_lScrapingKey);
    if (bFilter) {
        if (m_lFilterKey == -1 && (m_lFilterKey = m_pResonator->AddExcitation(m_pRollingFilter, &m_stModes)) == -1)
            return 0;
        // Here the generator feeds the filter only. Adding it to the resonator as well would let
        // the unfiltered sound through.
        if (m_lRollingInFilter == -1 && (m_lRollingInFilter = m_pRollingFilter->AddInput(pGenerator)) == -1) return 0;
    } else if (lKey == -1 && (lKey = m_pResonator->AddExcitation(pGenerator, &m_stModes)) == -1) {
        return 0;
    }

    const float fGain =
        SND_fn_fSynthWord(pResource, bRolling ? SND_k_ulResourceK9RollingGain : SND_k_ulResourceK9ScrapingGain);
    pGenerator->Start(fGain, stValues);
    m_pResonator->SetExcitation(lKey, SND_fn_fSynthWord(pResource, SND_k_ulResourceK9ResonatorGain), &m_stModes);
    if (bFilter) {
        const float fMin = static_cast<float>(SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9MinCutoff));
        const float fTop = static_cast<float>(SND_fn_ulBlockWord(pResource, SND_k_ulResourceK9MaxCutoff));
        // The cutoff moves with speed from fMin to fTop: with fMax 10, speed 5 and cutoffs 200 and
        // 2200, w is 0.5 and the cutoff 1200. Speeds above fMax count as 1, and an fMax of 0 is
        // kept out of the division.
        float w = 1.0f;
        if (!(fMax < stValues.fSpeed)) w = fMax > 0.0f ? stValues.fSpeed / fMax : 0.0f;
        const float fHalf = static_cast<float>(m_stFormat.ulRate) * 0.5f;
        const float fCutoff = fMin + w * (fTop - fMin);
        m_fLastCutoff = fCutoff < fHalf ? fCutoff : fHalf;
        m_pRollingFilter->SetCutoff(m_fLastCutoff);
    }
    pGenerator->Update(fGain, stValues);
    return 1;
}

// Stops the sources only. The resonator is left alone, so the body may ring on, and IsFinished
// waits for it.
void SynthPath::StopImpact() {
    if (m_pTic) m_pTic->Stop();
    if (m_pImpactNoise) m_pImpactNoise->Stop();
}

void SynthPath::StopRolling() {
    if (m_pRolling) m_pRolling->Stop();
}

void SynthPath::StopScraping() {
    if (m_pScraping) m_pScraping->Stop();
}

// Speaks of the sources alone: false does not mean silence, as the resonator may still ring. A
// source not made yet counts as inactive.
bool SynthPath::IsImpactActive() {
    return (m_pTic && !m_pTic->IsFinished()) || (m_pImpactNoise && !m_pImpactNoise->IsFinished());
}

bool SynthPath::IsRollingActive() { return m_pRolling && !m_pRolling->IsFinished(); }
bool SynthPath::IsScrapingActive() { return m_pScraping && !m_pScraping->IsFinished(); }

void SynthPath::OnResourceChanged(uint32_t ulResourceId) {
    _tdstBlockResourceMem* pResource = Resource();
    if (!pResource || SND_fn_ulBlockWord(pResource, SND_k_ulResourceData) == 0 ||
        SND_fn_ulBlockWord(pResource, SND_k_ulResourceId) != ulResourceId)
        return;
    // The data may have moved: the tables are found again before the
    // coefficients are computed from them.
    SND_tdstModeTable stModes;
    SND_tdstImpactNoiseTable stNoise;
    // m_stModes is changed in place because its address was given to the resonator with the
    // excitation. If the tables are not found both are emptied, so the path keeps no pointer into
    // the old data.
    if (SND_fn_bGetSynthTables(pResource, &stModes, &stNoise)) {
        m_stModes = stModes;
        m_stNoise = stNoise;
    } else {
        m_stModes = {};
        m_stNoise = {};
    }
    if (m_pResonator) m_pResonator->UpdateAllCoefficients();
    if (m_pRollingFilter) m_pRollingFilter->UpdateCoefficients();
}

void SynthPath::Pause() {
    // Resume has to list the same tools, or one paused here would stay paused.
    CTool* a_pTools[] = {m_pRolling, m_pScraping, m_pTic,   m_pImpactNoise, m_pRollingFilter,
                         m_pResonator, m_pMixer, m_pPitchShifter, m_pVolPan, m_pFader};
    for (CTool* pTool : a_pTools)
        if (pTool) pTool->Pause();
}

void SynthPath::Resume() {
    CTool* a_pTools[] = {m_pRolling, m_pScraping, m_pTic,   m_pImpactNoise, m_pRollingFilter,
                         m_pResonator, m_pMixer, m_pPitchShifter, m_pVolPan, m_pFader};
    for (CTool* pTool : a_pTools)
        if (pTool) pTool->Resume();
}

void SynthPath::StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget, uint32_t, uint32_t) {
    if (m_pFader) m_pFader->StartFade(rDuration, ulCurve, rTarget);
}

void SynthPath::SetFadeLevel(SndReal rLevel) {
    if (m_pFader) m_pFader->SetLevel(rLevel);
}

void SynthPath::GetFadeState(SND_tdstFadeState* pState) {
    if (m_pFader) m_pFader->GetFadeState(pState);
    else *pState = {};
}

void SynthPath::SetFadeState(const SND_tdstFadeState& stState) {
    if (m_pFader) m_pFader->SetFadeState(stState);
}

void SynthPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t) {
    if (m_pVolPan) {
        m_pVolPan->GetEffectiveGains(prLeft, prRight);
        return;
    }
    *prLeft = *prRight = SND_k_rOne;
}

// There are two ways to end: the sources and the resonator are all done, or the fader is, which
// cuts off a body that still rings. Sources not made yet count as done.
bool SynthPath::IsFinished() {
    const bool bSources = (!m_pTic || m_pTic->IsFinished()) && (!m_pImpactNoise || m_pImpactNoise->IsFinished()) &&
                          (!m_pRolling || m_pRolling->IsFinished()) && (!m_pScraping || m_pScraping->IsFinished());
    if (m_pResonator && m_pResonator->IsFinished() && bSources) return true;
    return m_pFader && m_pFader->IsFinished();
}

// Turns the public parameters into a left and a right gain and a pitch. In mono both gains carry
// the volume and the position is ignored. A position format that is neither pan nor angle leaves
// both gains at 0.
void SynthPath::SetSoundParams(const _SoundParam& stParam, uint32_t) {
    _PrivateSoundParam stPrivate = {};
    SND_fn_vBestConvertionForSndParToPrivSndPar(&stParam, &stPrivate, synpPositionFormat(), Resource(), -1);
    if (m_pVolPan) {
        SndReal rLeft = 0, rRight = 0;
        if (m_stFormat.ulChannels == 1) {
            rLeft = rRight = SND_fn_lDecibelToLinear8(stPrivate.rVolume);
        } else if (stPrivate.ulPositionFormat == SND_E_POSITION_PAN) {
            SndReal rLeftDb = 0, rRightDb = 0;
            SND_fn_vVolPanToVolLR(stPrivate.rVolume, stPrivate.uPosition.a_ucPan[0], &rLeftDb, &rRightDb);
            rLeft = SND_fn_lDecibelToLinear8(rLeftDb);
            rRight = SND_fn_lDecibelToLinear8(rRightDb);
        } else if (stPrivate.ulPositionFormat == SND_E_POSITION_ANGLE) {
            // The previous Dolby angle goes into the conversion and the result is kept for the
            // next call, so this value is state and not just a copy of the parameter.
            m_lSurroundAngle = SND_fn_lSoundAngleToDolbyAngle(m_lSurroundAngle, stPrivate.uPosition.lAngle);
            const SndReal rGain = SND_fn_lDecibelToLinear8(stPrivate.rVolume);
            // Coefficient and volume are multiplied in 16.16: a coefficient of 0.5 becomes 32768,
            // and at a gain of 65536 the side gets 32768.
            rLeft = SND_fn_rMulRealRealSnd(SND_fn_lTruncateFloat(SND_fn_fGetDolbyLtCoef(m_lSurroundAngle) * 65536.0),
                                           rGain);
            rRight = SND_fn_rMulRealRealSnd(SND_fn_lTruncateFloat(SND_fn_fGetDolbyRtCoef(m_lSurroundAngle) * 65536.0),
                                            rGain);
        }
        m_pVolPan->SetPanGains(rLeft, rRight);
    }
    if (m_pPitchShifter) m_pPitchShifter->SetPitch(stPrivate.rPitch);
}
