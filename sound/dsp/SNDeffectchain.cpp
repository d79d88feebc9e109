/*
 * Runs audio through a chain of effects and turns occlusion and obstruction data into settings for
 * the last two of them. Audio is pulled from the input through a converter to float, then the
 * effects, then a converter back to the tool's format; when the effects are all disabled, Process
 * reads the input directly. SetFormat has to come before AddInput, since it creates the
 * converters. SetChainDesc builds the effects, SetOcclusion works out a band and marks what
 * changed, and PushParameters writes the result into the settings and hands them on.
 */
#include "sound/dsp/detail/SNDeffectchain.h"

#include <cmath>
#include <cstring>

#include "sound/dsp/detail/SNDprojecttables.h"
#include "sound/dsp/detail/SNDrenderer.h"
#include "sound/include/SNDinclude.h"

namespace {

constexpr SND_tdstOcclusionBand k_stChainOpenBand = {20000.0f, 20000.0f, 0.0f, 0};

void chainClampBand(SND_tdstOcclusionBand* p) {
    SND_fn_vClampFloat(&p->fCentre, 20.0f, 20000.0f);
    SND_fn_vClampFloat(&p->fBandwidth, 40.0f, 20000.0f);
    SND_fn_vClampFloat(&p->fGain, -96.0f, 6.0f);
}

SND_tdstOcclusionBand chainBandOf(const SND_tdstOcclusionMaterial& m) {
    return {m.fCentre, m.fBandwidth, m.fGain, m.ulFlags};
}

void chainSetFloat(SND_tdstEffectSettings* pSettings, uint8_t ucId, float f) {
    SND_tdstEffectParamValue v = {};
    v.ucKind = SND_k_ulEffectValueFloat;
    std::memcpy(v.a_ucValue, &f, sizeof f);
    auto* p = pSettings->oMap.Find(ucId);
    if (p != pSettings->oMap.End()) p->value = v;
    else pSettings->oMap.InsertUnique(ucId, v);
}

void chainSetInteger(SND_tdstEffectSettings* pSettings, uint8_t ucId, int32_t l) {
    SND_tdstEffectParamValue v = {};
    v.ucKind = SND_k_ulEffectValueInteger;
    std::memcpy(v.a_ucValue, &l, sizeof l);
    auto* p = pSettings->oMap.Find(ucId);
    if (p != pSettings->oMap.End()) p->value = v;
    else pSettings->oMap.InsertUnique(ucId, v);
}

}  // namespace

// Narrows a path's band to its overlap with one more material and adds up the gains. With weight
// 1, a path of 500 to 1500 and a material of 1000 to 2000 leave 1000 to 1500, stored as centre
// 1250 and bandwidth 500.
void SND_fn_vAddOcclusionMaterial(float w, SND_tdstOcclusionBand* pB, const SND_tdstOcclusionBand& m) {
    SND_tdstOcclusionBand& b = *pB;
    if (m.ulFlags & SND_k_ulMaterialBandFilter) {
        // A light weight widens the material before the overlap is taken: at w = 1 its own
        // bandwidth counts, at w = 0 it grows to 20000.
        const float p = std::pow(w, 0.3f);
        const float fWide = (1.0f - p) * (20000.0f - m.fBandwidth) + m.fBandwidth;
        const float fMLow = m.fCentre - fWide / 2.0f, fMHigh = fMLow + fWide;
        const float fBLow = b.fCentre - b.fBandwidth / 2.0f, fBHigh = fBLow + b.fBandwidth;
        // Without an overlap the bandwidth would come out negative, so the path gets the lowest,
        // narrowest band and loses 96 in gain.
        if (fBHigh < fMLow || fMHigh < fBLow) {
            b.fBandwidth = 40.0f;
            b.fCentre = 20.0f;
            b.fGain -= 96.0f;
        } else {
            const float fLow = fBLow > fMLow ? fBLow : fMLow;
            const float fHigh = fBHigh < fMHigh ? fBHigh : fMHigh;
            b.fCentre = (fLow + fHigh) / 2.0f;
            b.fBandwidth = fHigh - fLow;
            SND_fn_vClampFloat(&b.fCentre, 20.0f, 20000.0f);
            SND_fn_vClampFloat(&b.fBandwidth, 40.0f, 20000.0f);
        }
    }
    if (m.ulFlags & SND_k_ulMaterialGain) b.fGain += m.fGain * w;
    b.ulFlags |= m.ulFlags;
}

// Blends a second path into the result instead of stacking it: edges and gain are interpolated by
// w. With w = 0.25, bands of 500 to 1500 and 1000 to 3000 give 625 to 1875, so centre and
// bandwidth are both 1250.
void SND_fn_vMergeOcclusionPath(float w, SND_tdstOcclusionBand* pR, const SND_tdstOcclusionBand& b) {
    SND_tdstOcclusionBand& r = *pR;
    if (b.ulFlags & SND_k_ulMaterialBandFilter) {
        const float fRLow = r.fCentre - r.fBandwidth / 2.0f, fRHigh = fRLow + r.fBandwidth;
        const float fBLow = b.fCentre - b.fBandwidth / 2.0f, fBHigh = fBLow + b.fBandwidth;
        float fLow = fRLow, fHigh = fRHigh;
        // A blend of bands that don't touch could land in the gap between them, so w has no say
        // here.
        if (fBHigh < fRLow || fRHigh < fBLow) {
            if (fRLow > fBLow) fLow = fBLow, fHigh = fBHigh;  // the lower band wins
        } else {
            fLow = w * fBLow + (1.0f - w) * fRLow;
            fHigh = w * fBHigh + (1.0f - w) * fRHigh;
        }
        r.fCentre = (fLow + fHigh) / 2.0f;
        r.fBandwidth = fHigh - fLow;
        SND_fn_vClampFloat(&r.fCentre, 20.0f, 20000.0f);
        SND_fn_vClampFloat(&r.fBandwidth, 40.0f, 20000.0f);
    }
    if (b.ulFlags & SND_k_ulMaterialGain) r.fGain = (1.0f - w) * r.fGain + w * b.fGain;
    r.ulFlags |= b.ulFlags;
}

// ---- TEffectChain ----------------------------------------------------------------------------

TEffectChain::~TEffectChain() {
    // The effects hold the input converter as their input: they go first.
    m_oEffectPath.Build(SND_EffectChainDesc(), nullptr);
    SND_fn_vDeleteConverter(&m_pOutputConverter);
    SND_fn_vDeleteConverter(&m_pInputConverter);
    if (m_hTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(m_hTimer);
}

bool TEffectChain::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    return (stFormat.ulKind == SND_k_ulKindPcm16 || stFormat.ulKind == SND_k_ulKindFloat) &&
           (stFormat.ulChannels == 1 || stFormat.ulChannels == 2);
}

bool TEffectChain::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    return (stFormat.ulKind == SND_k_ulKindPcm16 || stFormat.ulKind == SND_k_ulKindFloat) && stFormat == m_stFormat;
}

// Makes the converter pair on the first call and only changes its formats on later ones. The
// effects in between get float with the same channels and rate. Returns 1 on success, 0 on
// failure.
int32_t TEffectChain::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!IsFormatValid(stFormat)) return 0;
    m_stFormat = stFormat;
    const SND_tdstAudioFormat stFloat = {SND_k_ulKindFloat, stFormat.ulChannels, stFormat.ulRate};
    if (m_pInputConverter && m_pOutputConverter)
        return m_pOutputConverter->SetFormat(stFormat) && m_pInputConverter->SetFormat(stFloat) ? 1 : 0;
    if (SND_fn_lCreateConverter(&m_pInputConverter, stFloat) != 0) return 0;
    // Either both converters exist or neither, so a failed call can be repeated.
    if (SND_fn_lCreateConverter(&m_pOutputConverter, stFormat) != 0) {
        SND_fn_vDeleteConverter(&m_pInputConverter);
        return 0;
    }
    // Until effects are built, the input converter feeds the output converter directly; the id
    // lets SetChainDesc undo this link.
    m_lOutputInputId = m_pOutputConverter->AddInput(m_pInputConverter);
    m_pOutputConverter->m_pPartner = m_pInputConverter;
    return 1;
}

// Takes a single input and returns 0, or -1 for null, a second input, a call before SetFormat or a
// format other than the chain's. The exact match is what lets Process pass on the input's samples
// unconverted.
int32_t TEffectChain::AddInput(CTool* pInput) {
    if (!pInput || m_pInput || !m_pInputConverter) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    if (m_pInputConverter->AddInput(pInput) < 0) return -1;
    m_pInput = pInput;
    m_ulInputCount = 1;
    return 0;
}

// The old input has to go first, since AddInput refuses a second one. If the new one isn't
// accepted, the old one is attached again.
int32_t TEffectChain::ModifyInput(CTool* pInput, int32_t lId) {
    CTool* pOld = m_pInput;
    RemoveInput(lId);
    if (AddInput(pInput) >= 0) return 1;
    if (pOld && !m_pInput) AddInput(pOld);
    return 0;
}

int32_t TEffectChain::RemoveInput(int32_t) {
    if (!m_pInput) return 0;
    if (m_pInputConverter) m_pInputConverter->RemoveInput(0);
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

void TEffectChain::Reset() {
    m_lState = SND_k_lToolRunning;
    if (m_pInputConverter) m_pInputConverter->Reset();
    if (m_pOutputConverter) m_pOutputConverter->Reset();
    m_oEffectPath.ResetEffects();
}

int32_t TEffectChain::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    const uint32_t n = pRequest->ulCount;
    CTool* pSource = m_oEffectPath.AreAllEffectsDisabled() ? m_pInput : m_pOutputConverter;
    // Reports the whole count as produced but leaves the buffer unwritten.
    if (!pSource) {
        *pulProduced = n;
        return C_NO_DATA;
    }
    uint32_t ulGot = 0;
    const int32_t lResult = SND_fn_lMapWrapperResult(this, pSource->Process(pRequest, &ulGot, this), n, &ulGot);
    *pulProduced = ulGot;
    return lResult;
}

int32_t TEffectChain::SetChainDesc(const SND_EffectChainDesc& stDesc) {
    if (stDesc.m_ulChainChanged || m_bDescChanged) {
        m_bDescChanged = false;
        m_stDesc = stDesc;
        // The built-in effects go after the caller's, because PushParameters looks for them at the
        // end. Their ulWord of 0 is also what it writes when nothing is occluded or obstructed.
        if (SND_g_hBuiltInEffectChain) {
            SND_tdstEffectSettings stOff;
            stOff.ulWord = 0;
            for (SND_tdstEffectItem* pItem : *SND_g_hBuiltInEffectChain) m_stDesc.AppendEffect(*pItem, stOff);
        }
        CTool* pInput = m_pInputConverter;
        m_oEffectPath.Build(m_stDesc, &pInput);
        m_oEffectPath.SetFXParams(m_stDesc.m_oSettings);
        if (m_pOutputConverter) {
            if (m_lOutputInputId != -1) m_pOutputConverter->RemoveInput(m_lOutputInputId);
            CTool* pLast = m_oEffectPath.GetOutputTool(0);
            m_lOutputInputId = pLast ? m_pOutputConverter->AddInput(pLast) : -1;
        }
    } else if (stDesc.m_ulParamsChanged || stDesc.m_ulEnablesChanged) {
        // The stored list is longer by the built-in effects. With three effects from the caller
        // and two built in, entries 0 to 2 are copied, and 3 and 4 keep what PushParameters wrote.
        const uint32_t ulCount = stDesc.m_oSettings.GetCount() < m_stDesc.m_oSettings.GetCount()
                                     ? stDesc.m_oSettings.GetCount()
                                     : m_stDesc.m_oSettings.GetCount();
        for (uint32_t i = 0; i < ulCount; ++i) m_stDesc.m_oSettings[i] = stDesc.m_oSettings[i];
        m_oEffectPath.SetFXParams(m_stDesc.m_oSettings);
    }
    return 1;
}

void TEffectChain::SetOcclusion(const SND_OcclusionDesc* pOcclusion) {
    if (!pOcclusion) return;
    SND_tdstOcclusionBand r = k_stChainOpenBand;
    float fWeights = 0.0f;
    uint32_t ulCount = 0;
    // Counts come from the request's data: never past the arrays.
    const uint32_t ulPaths = pOcclusion->ulGroupCount < 2 ? pOcclusion->ulGroupCount : 2;
    for (uint32_t i = 0; i < ulPaths; ++i) {
        const SND_OcclusionGroup& stPath = pOcclusion->a_stGroups[i];
        SND_tdstOcclusionBand b = k_stChainOpenBand;
        const uint32_t ulPairs = stPath.ulPairCount < 5 ? stPath.ulPairCount : 5;
        ulCount += ulPairs;
        for (uint32_t j = 0; j < ulPairs; ++j) {
            const SND_OcclusionPair& stPair = stPath.a_stPairs[j];
            if (stPair.lMaterialId == 0) continue;
            const SND_tdstOcclusionMaterial* pMaterial = nullptr;
            if (stPair.lMaterialId == -1) {
                CAudioRenderer* pRenderer = SND_fn_pGetCurrentRenderer();
                pMaterial = pRenderer ? pRenderer->GetDefaultOcclusionMaterial() : nullptr;
            } else {
                pMaterial = SND_fn_pstFindOcclusionMaterial(stPair.lMaterialId);
            }
            // No member has been changed yet, so an unknown id leaves the previous occlusion in
            // force.
            if (!pMaterial) {
                SND_fn_vDisplayError(SND_k_ulErrWarning, "Invalid occlusion material Id.");
                return;
            }
            // Weights come from the request's data; outside 0 to 1 the powers
            // below give no number at all.
            float w = stPair.fWeight;
            // The negated test also turns a NaN into 0.
            if (!(w >= 0.0f)) w = 0.0f;
            if (w > 1.0f) w = 1.0f;
            fWeights += w;
            // The first material sets the band instead of narrowing one. Its weight acts through a
            // power of 0.1, so even a light one filters strongly: a bandwidth of 1000 opens only
            // to about 2272 at w = 0.5.
            if (j == 0) {
                b = chainBandOf(*pMaterial);
                b.fBandwidth += (20000.0f - b.fBandwidth) * (1.0f - std::pow(w, 0.1f));
                b.fGain *= w;
            } else {
                SND_fn_vAddOcclusionMaterial(w, &b, chainBandOf(*pMaterial));
            }
        }
        // The first path is taken whole and its fFactor isn't read.
        if (i == 0) r = b;
        else SND_fn_vMergeOcclusionPath(stPath.fFactor, &r, b);
    }
    chainClampBand(&r);

    const SND_tdstOcclusionBand& c = m_stBand;
    bool bChanged = !(r.fCentre == c.fCentre && r.fBandwidth == c.fBandwidth && r.fGain == c.fGain &&
                      r.ulFlags == c.ulFlags);
    // Between two fully open bands with zero gain, a different centre or different flags don't
    // count as a change.
    if (c.fBandwidth == 20000.0f && c.fGain == 0.0f && r.fBandwidth == 20000.0f && r.fGain == 0.0f) bChanged = false;
    m_bOcclusionChanged = bChanged;
    if (pOcclusion->fObstruction != m_fObstruction) {
        m_fObstruction = pOcclusion->fObstruction;
        m_bObstructionChanged = true;
    } else {
        m_bObstructionChanged = false;
    }
    // Average change of weight per material slot: a single one going from 0.2 to 0.6 gives 0.4 and
    // passes the 0.3 below, while four slots need a sum that moves by more than 1.2.
    float fChange = std::fabs(fWeights - m_fWeightSum);
    if (ulCount != 0) fChange /= static_cast<float>(ulCount);
    // Only a jump starts a fade; smaller changes take effect at once, and so does the first call.
    // A jump during a fade restarts the timer from the band reached so far.
    if (m_bInitialised && (ulCount != m_ulMaterialCount || fChange > 0.3f) && m_bOcclusionChanged) {
        if (m_hTimer == SND_k_hNoTimer) m_hTimer = SND_fn_hCreateTimer();
        else SND_fn_vResetTimer(m_hTimer);
        m_stStartBand = m_stBand;
    }
    m_bInitialised = true;
    if (m_hTimer == SND_k_hNoTimer) {
        if (m_bOcclusionChanged) m_stBand = r;
    } else {
        // The fade is complete when the timer passes 0.25. At 0.125 t is 0.5, so a centre going
        // from 8000 to 2000 stands at 5000. The target is worked out anew on each call, so a
        // moving one is followed.
        float t = SND_fn_fGetCurrentTime(m_hTimer) * 4.0f;
        if (t > 1.0f) {
            SND_fn_vDestroyTimer(m_hTimer);
            m_hTimer = SND_k_hNoTimer;
            t = 1.0f;
        }
        m_stBand.ulFlags = r.ulFlags;
        // Set on each step, since the comparison above may have found no change and PushParameters
        // would then skip the step.
        m_bOcclusionChanged = true;
        m_stBand.fCentre = t * r.fCentre + (1.0f - t) * m_stStartBand.fCentre;
        m_stBand.fBandwidth = t * r.fBandwidth + (1.0f - t) * m_stStartBand.fBandwidth;
        m_stBand.fGain = t * r.fGain + (1.0f - t) * m_stStartBand.fGain;
    }
    chainClampBand(&m_stBand);
    m_fWeightSum = fWeights;
    m_ulMaterialCount = ulCount;
}

// Stores band and obstruction in the last two settings, which must belong to the occlusion effect
// and then the low-pass. Returns early when neither changed, unless bForce is set.
int32_t TEffectChain::PushParameters(bool bForce) {
    if (!bForce && !m_bOcclusionChanged && !m_bObstructionChanged) return 1;
    const uint32_t ulCount = m_stDesc.m_oSettings.GetCount();
    if (ulCount >= 2) {
        SND_tdstEffectSettings& stLowPass = m_stDesc.m_oSettings[ulCount - 1];
        SND_tdstEffectSettings& stOcclusion = m_stDesc.m_oSettings[ulCount - 2];
        const float fObstruction = m_fObstruction > 0.0f ? m_fObstruction : 0.0f;
        // Obstruction 0 gives 20000, 0.5 about 1451 and 1 gives 120. Negative values were raised
        // to 0 because pow has no real result for them.
        chainSetFloat(&stLowPass, 0, 120.0f + (20000.0f - 120.0f) * (1.0f - std::pow(fObstruction, 0.1f)));
        chainSetInteger(&stOcclusion, 3, static_cast<int32_t>(m_stBand.ulFlags));
        chainSetFloat(&stOcclusion, 0, m_stBand.fCentre);
        chainSetFloat(&stOcclusion, 1, m_stBand.fBandwidth);
        chainSetFloat(&stOcclusion, 2, m_stBand.fGain);
        stLowPass.ulWord = m_fObstruction > 0.0f ? 1 : 0;
        stOcclusion.ulWord = m_stBand.ulFlags != 0 ? 1 : 0;
    }
    m_bOcclusionChanged = false;
    m_bObstructionChanged = false;
    m_oEffectPath.SetFXParams(m_stDesc.m_oSettings);
    return 1;
}

int32_t SND_fn_lCreateEffectChainTool(TEffectChain** ppTool, const SND_tdstAudioFormat& stFormat) {
    return SND_fn_lCreateToolOf(ppTool, stFormat);
}

void SND_fn_vDeleteEffectChainTool(TEffectChain** ppTool) { SND_fn_vDeleteToolOf(ppTool); }
