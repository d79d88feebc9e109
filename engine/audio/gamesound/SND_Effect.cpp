/*
 * Provides a low-pass filter as an effect the sound engine can create, feed with sample blocks and
 * destroy. BombEffect takes a cutoff and marks its coefficients stale, and the next Process call
 * recomputes them with the block's rate before filtering. The filter works in place, one channel
 * at a time, and keeps each channel's last two inputs and outputs so that consecutive blocks join
 * without a break. Objects and filter state come from the sound engine's allocator, so they are
 * built with placement new and must be freed through it.
 */
#include "engine/audio/gamesound/detail/SND_Effect.h"

#include <cmath>
#include <cstring>
#include <new>

#include "sound/include/SNDinclude.h"

namespace {

// The ratio of cutoff to rate at which the filter gives up: the tangent
// below explodes as the cutoff approaches half the rate.
constexpr double k_dEffectNyquistLimit = 0.4999375;
constexpr double k_dEffectPi = 3.14159265358979323846;

}  // namespace

namespace UserEffects {

Butterworth::Butterworth() {
    // The sound engine's allocator ends the program in order when refused.
    void* pv = SND_fn_pvMallocSnd(sizeof(tdstButterworthState), 16);
    // The braces zero the histories and coefficients. Zero coefficients would produce silence, so
    // SetCoefficients must run before any samples are filtered.
    m_pState = new (pv) tdstButterworthState{};
    // Both bits must be set for filtering. SetCoefficients switches the active bit and
    // BombEffect::Enable the enabled bit, so neither overrides the other.
    m_pState->ulFlags = k_ulButterworthActive | k_ulButterworthEnabled;
    m_pState->pvSelf = m_pState;
    m_pState->fGain = 1.0f;
}

Butterworth::~Butterworth() { SND_fn_vFreeSnd(m_pState); }

void Butterworth::ProcessChannel(uint32_t ulChannel, float* pfSamples, uint32_t ulFrames) {
    tdstButterworthState& s = *m_pState;
    constexpr uint32_t ulOn = k_ulButterworthActive | k_ulButterworthEnabled;
    if ((s.ulFlags & ulOn) != ulOn || ulChannel >= k_ulButterworthChannels || !pfSamples) return;
    // Each channel has two slots per history: channel 3 uses 6 and 7. They are worked on in locals
    // and written back at the end for the next block.
    float x1 = s.a_fInput[2 * ulChannel], x2 = s.a_fInput[2 * ulChannel + 1];
    float y1 = s.a_fOutput[2 * ulChannel], y2 = s.a_fOutput[2 * ulChannel + 1];
    const float a0 = s.a0, a1 = s.a1, a2 = s.a2, c1 = s.c1, c2 = s.c2, g = s.fGain;
    // One step of the recursion; the same sequence of operations in the
    // four-at-a-time loop and in the tail, so both give the same bits.
    auto step = [&](float& fSample) {
        const float u = fSample * g;
        // The feedback terms are added because SetCoefficients has already negated c1 and c2.
        const float y = a0 * u + a1 * x1 + a2 * x2 + c1 * y1 + c2 * y2;
        x2 = x1;
        x1 = u;
        y2 = y1;
        y1 = y;
        // Only the sample written out is limited to -1..1. The history keeps the unlimited y, so
        // clipping does not feed back into the filter.
        fSample = y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
    };
    uint32_t i = 0;
    for (; i + 4 <= ulFrames; i += 4) {
        step(pfSamples[i]);
        step(pfSamples[i + 1]);
        step(pfSamples[i + 2]);
        step(pfSamples[i + 3]);
    }
    for (; i < ulFrames; ++i) step(pfSamples[i]);
    s.a_fInput[2 * ulChannel] = x1;
    s.a_fInput[2 * ulChannel + 1] = x2;
    s.a_fOutput[2 * ulChannel] = y1;
    s.a_fOutput[2 * ulChannel + 1] = y2;
}

ButterworthLowPass::ButterworthLowPass() { m_pState->ulKind = k_ulButterworthLowPassKind; }

void ButterworthLowPass::SetCoefficients(uint32_t ulRate, float fCutoff, float fGainDb) {
    tdstButterworthState& s = *m_pState;
    // Converts decibels to an amplitude factor: 0 dB gives 1, 20 dB gives 10.
    const double g = std::pow(10.0, double(fGainDb) * 0.05);
    // A rate of 0 has no pass band at all: leave the samples alone.
    const double r = ulRate ? double(fCutoff) / double(ulRate) : 1.0;
    // The negated comparison also catches a NaN ratio. A cutoff of 20000 or more is bypassed only
    // at unity gain, since any other gain still has to be applied by the filter.
    if (!(r < k_dEffectNyquistLimit) || (float(g) == 1.0f && fCutoff >= 20000.0f)) {
        s.ulFlags &= ~uint32_t(k_ulButterworthActive);
        return;
    }
    s.ulFlags |= k_ulButterworthActive;
    // For a cutoff of 12000 at rate 48000, r is 0.25 and C is 1, so a0 and a2 are about 0.293, a1
    // 0.586, c1 0 and c2 -0.172. A constant input then keeps its level: 1.172 / (1 + 0.172) = 1.
    const double C = 1.0 / std::tan(k_dEffectPi * r);
    const double dSqrt2 = std::sqrt(2.0);
    const double a0 = 1.0 / (C * C + dSqrt2 * C + 1.0);
    s.a0 = float(a0);
    s.a1 = float(2.0 * a0);
    s.a2 = float(a0);
    s.c1 = float(-2.0 * a0 * (1.0 - C * C));
    s.c2 = float(-a0 * (1.0 - dSqrt2 * C + C * C));
    s.fGain = float(g);
}

}  // namespace UserEffects

HRESULT BombEffect::GetDataLayout(uint32_t* pulLayout) {
    if (!pulLayout) return E_POINTER;
    if (*pulLayout == SND_k_ulEffectLayoutPlanar) *pulLayout = SND_k_ulEffectLayoutPlanar;
    return S_OK;
}

// Accepts the cutoff as a float or a 32-bit integer. A refused value leaves the previous cutoff in
// force.
HRESULT BombEffect::SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) {
    if (ucId != k_ucCutoff || !pvValue) return E_FAIL;
    float f;
    if (ulKind == SND_k_ulEffectValueFloat) {
        std::memcpy(&f, pvValue, sizeof f);
    } else if (ulKind == SND_k_ulEffectValueInteger) {
        int32_t l;
        std::memcpy(&l, pvValue, sizeof l);
        f = float(l);
    } else {
        return E_FAIL;
    }
    // Written so that a NaN fails too.
    if (!(f >= k_fMinCutoff && f <= k_fMaxCutoff)) return E_FAIL;
    m_fCutoff = f;
    // The coefficients also depend on the sample rate, which is not known here, so the work is
    // left to Prepare.
    m_ulStale = 1;
    return S_OK;
}

void BombEffect::Enable(uint8_t ucFlag) {
    uint32_t& ulFlags = m_oFilter.GetState()->ulFlags;
    if (ucFlag) ulFlags |= UserEffects::k_ulButterworthEnabled;
    else ulFlags &= ~uint32_t(UserEffects::k_ulButterworthEnabled);
}

void* BombEffect::Prepare(uint32_t ulRate) {
    if (m_ulStale) {
        m_oFilter.SetCoefficients(ulRate, m_fCutoff, m_fGainDb);
        m_ulStale = 0;
    }
    return m_oFilter.GetState();
}

HRESULT BombEffect::Process(SND_tdstEffectBlock* pBlock) {
    // A null data pointer is accepted when the block has no frames.
    if (!pBlock || (!pBlock->pfData && pBlock->ulFrames)) return E_POINTER;
    Prepare(pBlock->ulRate);
    // Channels past the history's eight are passed through as they are.
    const uint32_t ulChannels = pBlock->ucChannels < UserEffects::k_ulButterworthChannels
                                    ? pBlock->ucChannels
                                    : uint32_t(UserEffects::k_ulButterworthChannels);
    // Channels lie one after another in the buffer: with 480 frames, channel 2 starts at sample
    // 960.
    for (uint32_t c = 0; c < ulChannels; ++c)
        m_oFilter.ProcessChannel(c, pBlock->pfData + size_t(c) * pBlock->ulFrames, pBlock->ulFrames);
    return S_OK;
}

HRESULT SND_fn_lCreateBombEffect(uint32_t, IVeskEffect** ppEffect) {
    if (!ppEffect) return E_POINTER;
    void* pv = SND_fn_pvMallocSnd(sizeof(BombEffect), 16);
    *ppEffect = new (pv) BombEffect();
    return S_OK;
}

HRESULT SND_fn_lDestroyBombEffect(uint32_t, IVeskEffect* pEffect) {
    if (pEffect) {
        // The destructor must run before the free, because it releases the filter's separately
        // allocated state. The object must come from SND_fn_lCreateBombEffect; null is accepted.
        static_cast<BombEffect*>(pEffect)->~BombEffect();
        SND_fn_vFreeSnd(pEffect);
    }
    return S_OK;
}
