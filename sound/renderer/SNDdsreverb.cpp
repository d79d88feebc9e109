// The listener's EAX reverb: the preset the game chose last, a morph of
// about a second from what is heard to it, and the switch that silences the
// reverb without losing the choice.
#include <cmath>
#include <cstring>

#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/SNDdsrenderer.h"

namespace {

constexpr SndReal k_rReverbStepSeconds = 0x1999;  // 0.1 s in 16.16
// This is 1000 s in 16.16. A morph whose start lies at least this far back is not stepped any more
// but ended at its target.
constexpr SndReal k_rReverbGiveUpSeconds = static_cast<SndReal>(1000) * 65536;

// A preset's words in the order the project stores them, into the card's block.
void reverbFromPreset(const SND_tdstReverbPreset& stPreset, EAXREVERBPROPERTIES* pBlock) {
    // Word 0 is the preset's id and the stored words follow from index 1, so the copy fits only
    // while a_ulWords holds at most 27 words.
    uint32_t a_ulWord[28];
    a_ulWord[0] = static_cast<uint32_t>(stPreset.lId);
    std::memcpy(&a_ulWord[1], stPreset.a_ulWords, sizeof stPreset.a_ulWords);
    // The words are raw bits: f reads the same four bytes as a float without converting the
    // number, and l below reads them as a signed integer.
    auto f = [&](int i) {
        float fValue;
        std::memcpy(&fValue, &a_ulWord[i], 4);
        return fValue;
    };
    auto l = [&](int i) { return static_cast<LONG>(a_ulWord[i]); };
    EAXREVERBPROPERTIES& b = *pBlock;
    b.ulEnvironment = 26;
    b.lRoom = l(1);
    b.lRoomHF = l(2);
    b.lRoomLF = l(3);
    b.flRoomRolloffFactor = f(4);
    b.flDecayTime = f(5);
    b.flDecayHFRatio = f(6);
    b.flDecayLFRatio = f(7);
    b.lReflections = l(8);
    b.flReflectionsDelay = f(9);
    b.vReflectionsPan = {f(10), f(11), f(12)};
    b.lReverb = l(13);
    b.flReverbDelay = f(14);
    b.vReverbPan = {f(15), f(16), f(17)};
    b.flEnvironmentSize = f(18);
    b.flEnvironmentDiffusion = f(19);
    b.flEchoTime = f(20);
    b.flEchoDepth = f(21);
    b.flModulationTime = f(22);
    b.flModulationDepth = f(23);
    b.flHFReference = f(24);
    b.flLFReference = f(25);
    b.flAirAbsorptionHF = f(26);
    b.ulFlags = a_ulWord[27];
}

// Whatever the two sides hold, the card gets a finite value.
float reverbFinite(float fValue, float fFallback) {
    // The value itself is kept when finite, then the fallback, then 0, so neither a NaN nor an
    // infinity gets through.
    if (std::isfinite(fValue)) return fValue;
    return std::isfinite(fFallback) ? fFallback : 0.0f;
}

float reverbLinear(float a, float b, float t) {
    // Equal sides come back untouched, so a field both presets share does not drift by rounding
    // during the morph.
    if (a == b) return a;
    return reverbFinite((1.0f - t) * a + t * b, b);
}

LONG reverbLinearLevel(LONG a, LONG b, float t) {
    if (a == b) return a;
    // Blended in double, because a float cannot hold every 32-bit level exactly. The cut is toward
    // zero: -1000 and -501 at t = 0.5 give -750.5, stored as -750.
    const double dValue = (1.0 - t) * a + static_cast<double>(t) * b;
    return static_cast<LONG>(std::trunc(dValue));
}

// exp of the weighted logarithms; a side not above 0 has no logarithm, so
// such a field moves linearly instead.
float reverbGeometric(float a, float b, float t) {
    // The blend moves by equal ratios per step instead of equal differences: 1 to 4 at t = 0.5
    // gives 2, where the linear blend gives 2.5.
    if (a == b) return a;
    if (!(a > 0.0f) || !(b > 0.0f)) return reverbLinear(a, b, t);
    return reverbFinite(std::exp((1.0f - t) * std::log(a) + t * std::log(b)), b);
}

// Both vectors are local copies, so shortening them leaves the caller's blocks alone. A pan longer
// than 1 keeps its direction, for example (3, 0, 4) of length 5 becomes (0.6, 0, 0.8); shorter
// ones are not stretched.
EAXVECTOR reverbPan(EAXVECTOR a, EAXVECTOR b, float t) {
    for (EAXVECTOR* p : {&a, &b}) {
        const float fLength = std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z);
        if (fLength > 1.0f) *p = {p->x / fLength, p->y / fLength, p->z / fLength};
    }
    return {reverbLinear(a.x, b.x, t), reverbLinear(a.y, b.y, t), reverbLinear(a.z, b.z, t)};
}

float reverbDelay(float a, float b, float t, float fLimit) {
    // The small offset lets a delay of 0 take the geometric path, which needs both sides above 0:
    // 0 to 0.1 at t = 0.5 gives about 0.0032. The limit below also applies when both sides are
    // equal.
    float fValue = a == b ? a : reverbGeometric(a + 0.0001f, b + 0.0001f, t);
    if (fValue > fLimit) fValue = fLimit;
    return fValue;
}

}  // namespace

// At or beyond either end the block is copied whole, without the limits the blended fields get; a
// NaN t counts as the start. Each field is computed from its own pair alone, so pResult may be the
// same block as s or d.
void SND_fn_vInterpolateReverb(const EAXREVERBPROPERTIES& s, const EAXREVERBPROPERTIES& d, float t,
                               EAXREVERBPROPERTIES* pResult) {
    if (t >= 1.0f) {
        *pResult = d;
        return;
    }
    if (!(t > 0.0f)) {
        *pResult = s;
        return;
    }
    EAXREVERBPROPERTIES& r = *pResult;
    r.ulEnvironment = 26;
    r.flEnvironmentDiffusion = reverbLinear(s.flEnvironmentDiffusion, d.flEnvironmentDiffusion, t);
    r.flEchoDepth = reverbLinear(s.flEchoDepth, d.flEchoDepth, t);
    r.flModulationDepth = reverbLinear(s.flModulationDepth, d.flModulationDepth, t);
    r.flAirAbsorptionHF = reverbLinear(s.flAirAbsorptionHF, d.flAirAbsorptionHF, t);
    r.flRoomRolloffFactor = reverbLinear(s.flRoomRolloffFactor, d.flRoomRolloffFactor, t);
    r.lRoom = reverbLinearLevel(s.lRoom, d.lRoom, t);
    r.lRoomHF = reverbLinearLevel(s.lRoomHF, d.lRoomHF, t);
    r.lRoomLF = reverbLinearLevel(s.lRoomLF, d.lRoomLF, t);
    r.lReflections = reverbLinearLevel(s.lReflections, d.lReflections, t);
    r.lReverb = reverbLinearLevel(s.lReverb, d.lReverb, t);
    r.flEnvironmentSize = reverbGeometric(s.flEnvironmentSize, d.flEnvironmentSize, t);
    r.flDecayTime = reverbGeometric(s.flDecayTime, d.flDecayTime, t);
    r.flDecayHFRatio = reverbGeometric(s.flDecayHFRatio, d.flDecayHFRatio, t);
    r.flDecayLFRatio = reverbGeometric(s.flDecayLFRatio, d.flDecayLFRatio, t);
    r.flEchoTime = reverbGeometric(s.flEchoTime, d.flEchoTime, t);
    r.flModulationTime = reverbGeometric(s.flModulationTime, d.flModulationTime, t);
    r.flHFReference = reverbGeometric(s.flHFReference, d.flHFReference, t);
    r.flLFReference = reverbGeometric(s.flLFReference, d.flLFReference, t);
    r.flReflectionsDelay = reverbDelay(s.flReflectionsDelay, d.flReflectionsDelay, t, 0.3f);
    r.flReverbDelay = reverbDelay(s.flReverbDelay, d.flReverbDelay, t, 0.1f);
    r.vReflectionsPan = reverbPan(s.vReflectionsPan, d.vReflectionsPan, t);
    r.vReverbPan = reverbPan(s.vReverbPan, d.vReverbPan, t);
    // Between the ends a flag is set only if both sides have it; 0x3F with 0x20 gives 0x20.
    r.ulFlags = s.ulFlags & d.ulFlags;
}

// Every send goes through here, and without a listener it does nothing. Set takes a non-const
// pointer, hence the local copy. szCall is only the text handed to the result report, and the
// callers in this file ignore the return value.
bool ZEZidar3E::SendReverb(const EAXREVERBPROPERTIES& stBlock, const char* szCall) {
    if (!m_pEAXListener) return false;
    EAXREVERBPROPERTIES stCopy = stBlock;
    return SND_fn_lReportDSResult(m_pEAXListener->Set(EAXPROPERTYID_EAX_FXSlot0,
                                                      EAXREVERB_ALLPARAMETERS | EAXREVERB_IMMEDIATE, nullptr, 0,
                                                      &stCopy, sizeof stCopy),
                                  szCall) != 0;
}

// Id 0 selects the disabled block. An unknown id is reported before anything is changed, so the
// current target and a running morph stay as they are.
void ZEZidar3E::SetReverbEffect(int32_t lPresetId) {
    const SND_tdstReverbPreset* pPreset = nullptr;
    if (lPresetId != 0) {
        pPreset = SND_fn_pFindReverbPreset(lPresetId);
        if (!pPreset) {
            SND_fn_vDisplayError(SND_k_ulErrWarning, "Invalid reverb effect Id.");
            return;
        }
    }
    if (!SND_fn_bIsDSRendererInitialised() || !IsEAXActive()) return;
    if (pPreset) {
        reverbFromPreset(*pPreset, &m_stTargetReverb);
    } else {
        m_stTargetReverb = m_stDisabledReverb;
        // While no reverb has been set yet, the start side becomes the disabled block too, so the
        // morph runs between two equal blocks.
        if (m_bReverbNotYetSet) m_stCurrentReverb = m_stDisabledReverb;
    }
    // Nothing is sent from here: the flags only ask StepReverbTransition to take the start time on
    // its next call and blend from there.
    if (m_bReverbOn || m_bReverbNotYetSet) {
        m_bTransitionStart = true;
        m_bTransitionPending = true;
    } else {
        // Heard when the reverb is switched on; a morph still pending from
        // before would otherwise send it to a card whose reverb is off.
        m_stCurrentReverb = m_stTargetReverb;
        m_bTransitionPending = false;
        m_bTransitionStart = false;
    }
}

// Switching on returns 1 when the reverb is on afterwards and 0 when it cannot be. Switching off
// returns 0 when the disabled block was sent and 1 when there was nothing to switch off.
int32_t ZEZidar3E::SetEAXActive(bool bActive) {
    if (!SND_fn_bIsDSRendererInitialised()) {
        SND_fn_vDisplayError(0, "Cannot enable EAX, DirectSound object is not created yet");
        return 0;
    }
    if (bActive) {
        if (!IsEAXActive()) {
            SND_fn_vDisplayErrorEx(0, "Cannot enable EAX, EAX is not supported on this sound card", 2);
            return 0;
        }
        if (m_bReverbOn) return 1;
        // SetReverbEffect stores a choice made while the reverb is off straight into the current
        // block, so this sends the latest one without a morph.
        SendReverb(m_stCurrentReverb,
                   "m_lpEAXListener->Set(EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS | EAXREVERB_IMMEDIATE, "
                   "NULL,0,&m_lCurrentEAXReverb,sizeof(EAXREVERBPROPERTIES))");
        m_bReverbOn = true;
        return 1;
    }
    if (IsEAXActive() && m_bReverbOn) {
        // Only the card gets the disabled block; m_stCurrentReverb is not overwritten, which is
        // how the choice survives until the reverb is switched on again.
        SendReverb(m_stDisabledReverb,
                   "m_lpEAXListener->Set(EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS | EAXREVERB_IMMEDIATE, "
                   "NULL,0,&m_EAXDisabledPreset,sizeof(EAXREVERBPROPERTIES))");
        m_bReverbOn = false;
        return 0;
    }
    return 1;
}

// Meant to be called repeatedly. The first call after a request only notes the time; later calls
// send at most one block each, so after a long gap the steps are caught up one call at a time.
void ZEZidar3E::StepReverbTransition() {
    if (!IsEAXActive() || !m_bTransitionPending) return;
    const SndReal rNow = SND_fn_rGetCurrentTime(m_hTimer);
    if (m_bTransitionStart) {
        m_rTransitionStart = rNow;
        m_rTransitionStep = 0x10000;
        m_bTransitionStart = false;
        return;
    }
    const int64_t llElapsed = static_cast<int64_t>(rNow) - m_rTransitionStart;
    // Step n is due once more than n tenths of a second have passed: step 3 waits for 6553 * 3 =
    // 19659 units, about 0.3 s. The product needs 64 bits, as it outgrows 32 from step 6 on.
    if (llElapsed <= static_cast<int64_t>(k_rReverbStepSeconds) * m_rTransitionStep / 65536) return;
    const int32_t lStep = m_rTransitionStep >> 16;
    // Steps 1 to 10 blend at t = 0.1 to 1.0, each from the unchanged current block, so the steps
    // stay even. Step 11 falls through and closes the morph.
    if (llElapsed < k_rReverbGiveUpSeconds && lStep <= 10) {
        SND_fn_vInterpolateReverb(m_stCurrentReverb, m_stTargetReverb, static_cast<float>(lStep) / 10.0f,
                                  &m_stTransitingReverb);
        SendReverb(m_stTransitingReverb,
                   "m_lpEAXListener->Set(EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS|EAXREVERB_IMMEDIATE, "
                   "NULL,0,&m_lTransitingEAXReverb,sizeof(EAXREVERBPROPERTIES))");
        m_rTransitionStep += 0x10000;
        return;
    }
    // Only here does the target become the current block; moving it earlier would shift the start
    // of the remaining blends.
    m_stCurrentReverb = m_stTargetReverb;
    SendReverb(m_stCurrentReverb,
               "m_lpEAXListener->Set(EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS|EAXREVERB_IMMEDIATE, "
               "NULL,0,&m_lCurrentEAXReverb,sizeof(EAXREVERBPROPERTIES))");
    m_bTransitionPending = false;
}
