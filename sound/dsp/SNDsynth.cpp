/*
 * Implements the mono 16-bit tools of a pull-driven sound graph: two filters, two triggered
 * generators and a resonator. Process first answers for a paused, finished or otherwise idle tool.
 * The filters and the resonator then fetch a block from their input through PullInput, compute in
 * float and clamp to 16 bits at the end, while the generators compute samples from what Trigger
 * stored and a count of frames played. Filter histories, resonator states and frame counts carry
 * over between calls, so a sound continues seamlessly whatever block sizes are requested.
 */
#include "sound/dsp/detail/SNDsynth.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "engine/foundation/math/MATH.h"
#include "sound/include/SNDinclude.h"

namespace {

constexpr float k_fSynthTwoPi = 6.2831855f;

// Shared body of the create functions; the tool class is deduced from the pointer type.
template <class T>
int32_t synthCreate(T** ppTool, const SND_tdstAudioFormat& stFormat) {
    return SND_fn_lCreateToolOf(ppTool, stFormat);
}

bool synthMono(const SND_tdstAudioFormat& f) { return f.ulKind == SND_k_ulKindPcm16 && f.ulChannels == 1; }

// Called only once the tool is known not to be running, so a state that is neither paused nor
// finished counts as an error.
int32_t synthIdleResult(int32_t lState) {
    return lState == SND_k_lToolPaused ? C_PAUSED : lState == SND_k_lToolFinished ? C_FINISHED : C_ERROR;
}

}  // namespace

// Converting an out-of-range float to an integer is undefined in C++, so both limits are tested
// before the cast. The cast drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12.
int16_t SND_fn_wSynthClamp(float fValue) {
    if (fValue >= 32767.0f) return 32767;
    if (fValue < -32768.0f) return -32768;
    // NaN fails both comparisons above and is the only value unequal to itself; it becomes
    // silence.
    if (!(fValue == fValue)) return 0;
    return static_cast<int16_t>(fValue);
}

// ---- Mono single-input tools ----------------------------------------------------------------

CMonoSynthTool::~CMonoSynthTool() { SND_fn_vFreeSnd(m_pwInput); }

bool CMonoSynthTool::IsFormatValid(const SND_tdstAudioFormat& f) { return synthMono(f); }

// The channel count is left free, unlike the tool's own format, which must be mono; rate and kind
// must match because nothing here converts them.
bool CMonoSynthTool::IsInputFormatValid(const SND_tdstAudioFormat& f) {
    return f.ulKind == m_stFormat.ulKind && f.ulRate == m_stFormat.ulRate && f.ulChannels >= 1;
}

// The channel count sizes the pull buffer, so it has to be known before the first PullInput. Zero
// is raised to 1 to keep that size valid.
void CMonoSynthTool::OnInputAdded() {
    SND_tdstAudioFormat stInput;
    m_pInput->GetFormat(&stInput);
    m_ulInputChannels = stInput.ulChannels ? stInput.ulChannels : 1;
}

// Fetches up to ulFrames frames and leaves m_pwPulled pointing at them. The return code is the
// input's own, and each Process decides what to do with it.
int32_t CMonoSynthTool::PullInput(uint32_t ulFrames, uint32_t* pulProduced) {
    *pulProduced = 0;
    if (!m_pInput) return C_ERROR;
    // Two bytes per sample and channel, with one frame to spare: 512 stereo frames need 513 * 2 *
    // 2 = 2052 bytes.
    if (!SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pwInput), &m_ulInputCapacity,
                                (size_t(ulFrames) + 1) * 2 * m_ulInputChannels))
        return C_ERROR;
    SND_tdstToolRequest stRequest = {ulFrames, m_pwInput};
    const int32_t lResult = m_pInput->Process(&stRequest, pulProduced, this);
    // The input may swap the request's buffer pointer for one of its own, in which case the
    // samples are read from there without a copy.
    m_pwPulled = static_cast<const int16_t*>(stRequest.pvBuffer ? stRequest.pvBuffer : m_pwInput);
    // Later loops index by this count, so it must not exceed what was asked for.
    if (*pulProduced > ulFrames) *pulProduced = ulFrames;
    return lResult;
}

// ---- Low-pass -------------------------------------------------------------------------------

int32_t SND_fn_lCreateLowPassTool(TBW2LowPassFilter** ppTool, const SND_tdstAudioFormat& stFormat) {
    return synthCreate(ppTool, stFormat);
}

void TBW2LowPassFilter::SetCutoff(float fHz) {
    // Skips the trigonometry when nothing changes. A real change keeps the sample history, so the
    // cutoff can move while sound is playing.
    if (fHz == m_fCutoff) return;
    m_fCutoff = fHz;
    UpdateCoefficients();
}

// Second-order Butterworth design through the bilinear transform, with the tangent correcting the
// frequency warping. At a cutoff of a quarter of the rate, fK is 1, fS 1.414 and fD 0.293, giving
// A0 = A2 = 0.293, A1 = 0.586, B1 = 0 and B2 = 0.172; the gain at zero frequency is then 1.172 /
// 1.172 = 1. A negative cutoff or a zero rate leaves the coefficients as they were.
void TBW2LowPassFilter::UpdateCoefficients() {
    if (m_fCutoff < 0.0f || m_stFormat.ulRate == 0) return;
    const float fK = std::tan(3.1415927f * m_fCutoff / static_cast<float>(m_stFormat.ulRate));
    const float fS = fK * 2.0f * std::cos(0.7853982f);
    const float fK2 = fK * fK;
    const float fD = 1.0f / (1.0f + fS + fK2);
    m_fA0 = m_fA2 = fK2 * fD;
    m_fA1 = 2.0f * fK2 * fD;
    m_fB1 = 2.0f * (fK2 - 1.0f) * fD;
    m_fB2 = (1.0f - fS + fK2) * fD;
}

void TBW2LowPassFilter::GetCoefficients(float a_fOut[5]) const {
    a_fOut[0] = m_fA0, a_fOut[1] = m_fA1, a_fOut[2] = m_fA2, a_fOut[3] = m_fB1, a_fOut[4] = m_fB2;
}

int32_t TBW2LowPassFilter::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (m_lState != SND_k_lToolRunning) return synthIdleResult(m_lState);
    uint32_t ulGot = 0;
    const int32_t lResult = PullInput(pRequest->ulCount, &ulGot);
    // Without data the input's count is passed on, but the output buffer is not written and the
    // filter history stays as it was.
    if (lResult == C_NO_DATA || lResult == C_ERROR) {
        *pulProduced = lResult == C_NO_DATA ? ulGot : 0;
        return lResult;
    }
    if (lResult != C_OK) return lResult;
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    for (uint32_t i = 0; i < ulGot; ++i) {
        const float fX = InputSample(i);
        // The feedback terms use the unclamped float results; feeding back clamped samples would
        // add distortion to the filter's own state.
        const float fY = m_fA0 * fX + m_fA1 * m_fX1 + m_fA2 * m_fX2 - m_fB1 * m_fY1 - m_fB2 * m_fY2;
        m_fY2 = m_fY1;
        m_fY1 = fY;
        m_fX2 = m_fX1;
        m_fX1 = fX;
        pwOut[i] = SND_fn_wSynthClamp(fY);
    }
    *pulProduced = ulGot;
    return C_OK;
}

// ---- IIR ------------------------------------------------------------------------------------

int32_t SND_fn_lCreateIIRFilter(TIIRFilter** ppTool, const SND_tdstAudioFormat& stFormat) {
    return synthCreate(ppTool, stFormat);
}

TIIRFilter::~TIIRFilter() {
    SND_fn_vFreeSnd(m_pfSet);
    SND_fn_vFreeSnd(m_pfWork);
}

// One block holds four runs of ulOrder floats: feedback coefficients, feedforward coefficients,
// past inputs, past outputs. For order 2 they start at indices 0, 2, 4 and 6. Clearing the block
// also clears both histories, so a new set starts from silence. Order 0 leaves no block, and
// Process must test for that before using the pointers.
void TIIRFilter::NewSet(uint32_t ulOrder) {
    SND_fn_vFreeSnd(m_pfSet);
    m_pfSet = nullptr;
    m_ulOrder = ulOrder;
    if (ulOrder == 0) return;
    m_pfSet = static_cast<float*>(SND_fn_pvMallocSnd(sizeof(float) * 4 * ulOrder, 16));
    std::memset(m_pfSet, 0, sizeof(float) * 4 * ulOrder);
}

void TIIRFilter::SetAllPole(const float* pfA, uint32_t ulOrder) {
    NewSet(pfA ? ulOrder : 0);
    if (m_ulOrder == 0) return;
    std::memcpy(m_pfSet, pfA, sizeof(float) * m_ulOrder);
    // The first feedforward coefficient is 1 and the others stay zero from NewSet, so the input
    // enters unscaled and only the feedback shapes it.
    m_pfSet[m_ulOrder] = 1.0f;
}

void TIIRFilter::SetCoefficients(uint32_t ulOrder, const float* pfA, const float* pfB) {
    // Both arrays are required; if either is null the filter falls back to the empty set.
    NewSet(pfA && pfB ? ulOrder : 0);
    if (m_ulOrder == 0) return;
    std::memcpy(m_pfSet, pfA, sizeof(float) * m_ulOrder);
    std::memcpy(m_pfSet + m_ulOrder, pfB, sizeof(float) * m_ulOrder);
}

int32_t TIIRFilter::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (m_lState != SND_k_lToolRunning) return synthIdleResult(m_lState);
    const uint32_t ulFrames = pRequest->ulCount;
    if (!SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pfWork), &m_ulWorkCapacity, size_t(ulFrames + 1) * 4))
        return C_ERROR;
    uint32_t ulGot = 0;
    const int32_t lResult = PullInput(ulFrames, &ulGot);
    if (lResult == C_NO_DATA || lResult == C_ERROR) {
        *pulProduced = lResult == C_NO_DATA ? ulGot : 0;
        return lResult;
    }
    if (lResult != C_OK) return lResult;
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    const uint32_t n = m_ulOrder;
    if (n == 0) {
        // No coefficient set yet: the empty set, silence.
        std::memset(pwOut, 0, size_t(ulGot) * 2);
        *pulProduced = ulGot;
        return C_OK;
    }
    const float* pfA = m_pfSet;
    const float* pfB = m_pfSet + n;
    float* pfXh = m_pfSet + 2 * n;
    float* pfYh = m_pfSet + 3 * n;
    float* pfY = m_pfWork;
    // Negative indices reach into the previous blocks: -1 is history slot 0, the newest sample,
    // and -2 is slot 1.
    auto x = [&](int64_t i) -> float {
        return i >= 0 ? static_cast<float>(InputSample(static_cast<uint32_t>(i))) : pfXh[-i - 1];
    };
    auto y = [&](int64_t i) -> float { return i >= 0 ? pfY[i] : pfYh[-i - 1]; };
    for (uint32_t i = 0; i < ulGot; ++i) {
        float fSum = 0.0f;
        for (uint32_t j = 0; j < n; ++j) fSum += pfB[j] * x(int64_t(i) - j);
        // Starts at 1 because pfA[0] is taken to be 1 and is never read. With A = {1, -0.5} and B
        // = {1, 0}, an input of 100, 0, 0 gives 100, 50, 25.
        for (uint32_t k = 1; k < n; ++k) fSum -= pfA[k] * y(int64_t(i) - k);
        pfY[i] = fSum;
    }
    // The histories keep the last N samples, even across a block shorter than N.
    for (uint32_t k = n; k-- > 0;) {
        pfXh[k] = k < ulGot ? static_cast<float>(InputSample(ulGot - 1 - k)) : pfXh[k - ulGot];
        pfYh[k] = k < ulGot ? pfY[ulGot - 1 - k] : pfYh[k - ulGot];
    }
    for (uint32_t i = 0; i < ulGot; ++i) pwOut[i] = SND_fn_wSynthClamp(pfY[i]);
    *pulProduced = ulGot;
    return C_OK;
}

// ---- Generators -----------------------------------------------------------------------------

bool CSynthGenerator::IsFormatValid(const SND_tdstAudioFormat& f) { return synthMono(f); }

bool CSynthGenerator::IsInputFormatValid(const SND_tdstAudioFormat& f) {
    return f.ulKind == m_stFormat.ulKind && f.ulRate == m_stFormat.ulRate;
}

// Seconds since the last trigger, or -1 when nothing is sounding.
float CSynthGenerator::GetPosition() {
    if (!m_bActive || m_stFormat.ulRate == 0) return -1.0f;
    return static_cast<float>(m_ulSamples) / static_cast<float>(m_stFormat.ulRate);
}

// True means the call is fully answered and the caller must return *plResult at once; false means
// there is sound to compute, and *plResult is untouched. A running generator that is not triggered
// reports the full frame count with C_NO_DATA but writes no samples.
bool CSynthGenerator::AnswerIdle(uint32_t ulFrames, uint32_t* pulProduced, int32_t* plResult) const {
    *pulProduced = 0;
    if (m_lState == SND_k_lToolPaused) *plResult = C_PAUSED;
    else if (m_lState == SND_k_lToolFinished) *plResult = C_FINISHED;
    else if (m_lState != SND_k_lToolRunning) *plResult = C_ERROR;
    else if (!m_bActive) {
        *pulProduced = ulFrames;
        *plResult = C_NO_DATA;
    } else {
        return false;
    }
    return true;
}

int32_t TNoiseGenerator::Create(TNoiseGenerator** ppTool, const SND_tdstAudioFormat& stFormat) {
    return synthCreate(ppTool, stFormat);
}

void TNoiseGenerator::Trigger(float fAmplitude, float fDecay) {
    if (m_bActive && m_stFormat.ulRate) {
        const float fElapsed = static_cast<float>(m_ulSamples) / static_cast<float>(m_stFormat.ulRate);
        // What remains of the current burst is added to the new one, so this must run before the
        // old amplitude, decay and count are replaced. A burst of 0.8 with decay -1 has 0.29 left
        // after one second; a new 0.9 makes 1.19, which is capped at 1.
        fAmplitude += m_fAmplitude * std::exp(m_fDecay * fElapsed);
        if (fAmplitude > 1.0f) fAmplitude = 1.0f;
    }
    m_fAmplitude = fAmplitude;
    m_bActive = fAmplitude > 0.0f;
    m_fDecay = fDecay;
    m_ulSamples = 0;
}

void TNoiseGenerator::Stop() {
    m_ulSamples = 0;
    m_bActive = false;
}

int32_t TNoiseGenerator::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    int32_t lResult = C_OK;
    if (AnswerIdle(pRequest->ulCount, pulProduced, &lResult)) return lResult;
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    const uint32_t ulFrames = pRequest->ulCount;
    const float fRate = static_cast<float>(m_stFormat.ulRate);
    uint32_t i = 0;
    // A negative decay gives an exponential fall per second; zero or above holds a constant level
    // until Stop or another Trigger.
    if (m_fDecay < 0.0f) {
        for (; i < ulFrames; ++i) {
            const float fE = std::exp(m_fDecay * static_cast<float>(m_ulSamples) / fRate) * m_fAmplitude * 32767.0f;
            // Below one 16-bit step the output would round to zero, so the burst ends. At
            // amplitude 1 and decay -10 that happens after about 1.04 seconds.
            if (fE < 1.0f) {
                m_bActive = false;
                break;
            }
            pwOut[i] = static_cast<int16_t>(fE * (1.0f - 2.0f * SND_fn_fNextNoiseUnit()));
            ++m_ulSamples;
        }
    } else {
        const float fLevel = m_fAmplitude * 32767.0f;
        if (fLevel < 1.0f) {
            m_bActive = false;
        } else {
            for (; i < ulFrames; ++i) {
                pwOut[i] = static_cast<int16_t>(fLevel * (1.0f - 2.0f * SND_fn_fNextNoiseUnit()));
                ++m_ulSamples;
            }
        }
    }
    // The pull in which the sound dies still returns C_OK with a full block, its tail zeroed; the
    // next pull gets C_NO_DATA.
    if (!m_bActive) {
        m_ulSamples = 0;
        std::memset(pwOut + i, 0, size_t(ulFrames - i) * 2);
    }
    *pulProduced = ulFrames;
    return C_OK;
}

int32_t TTicGenerator::Create(TTicGenerator** ppTool, const SND_tdstAudioFormat& stFormat) {
    return synthCreate(ppTool, stFormat);
}

void TTicGenerator::Trigger(float fAmplitude, float fHz) {
    // Written as a negated test so NaN is refused too. A refused trigger leaves a tic already
    // playing alone.
    if (!(fAmplitude > 0.001f)) return;
    m_bActive = true;
    m_fW = k_fSynthTwoPi * fHz;
    m_fRate = -m_fW;
    float fG = 1.0f;
    if (m_fW != 0.0f) {
        // The decaying sine exp(-wt) * sin(wt) peaks where wt is pi/4, with a height of about
        // 0.322. Dividing by that height makes the loudest point equal fAmplitude: at amplitude 1
        // the scale is about 101,600 and the peak 32767. A zero frequency has no such peak and
        // would divide by zero, hence the test.
        const float fT0 = std::atan(1.0f) / m_fW;
        fG = std::exp(-m_fW * fT0) * std::sin(m_fW * fT0);
    }
    m_ulSamples = 0;
    m_fPeakScale = fAmplitude / fG * 32767.0f;
    m_fAmplitude = fAmplitude;
}

void TTicGenerator::Stop() {
    m_ulSamples = 0;
    m_bActive = false;
}

int32_t TTicGenerator::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    int32_t lResult = C_OK;
    if (AnswerIdle(pRequest->ulCount, pulProduced, &lResult)) return lResult;
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    const uint32_t ulFrames = pRequest->ulCount;
    const float fRate = static_cast<float>(m_stFormat.ulRate);
    uint32_t i = 0;
    if (m_fW != 0.0f) {
        for (; i < ulFrames; ++i) {
            const float fT = static_cast<float>(m_ulSamples) / fRate;
            const float fE = std::exp(m_fRate * fT) * m_fPeakScale;
            // The envelope is tested, not the sample, because the sine passes through zero while
            // the tic is still loud. At amplitude 1 the limit is reached after about 1.3 cycles.
            if (fE < 32.0f) {
                m_bActive = false;
                break;
            }
            pwOut[i] = SND_fn_wSynthClamp(fE * std::sin(m_fW * fT));
            ++m_ulSamples;
        }
    } else {
        // A click: five frames up, seven down, across pulls.
        const float fV = m_fAmplitude * 32767.0f;
        // With pulls of 8 frames, the first gives five high and three low, the second four low and
        // then four zeros. The factor of five makes the clamp bring amplitudes from about 0.2
        // upwards to full scale.
        for (; i < ulFrames && m_ulSamples < 12; ++i, ++m_ulSamples)
            pwOut[i] = SND_fn_wSynthClamp(m_ulSamples < 5 ? 5.0f * fV : -5.0f * fV);
        if (m_ulSamples >= 12) m_bActive = false;
    }
    if (!m_bActive) {
        m_ulSamples = 0;
        std::memset(pwOut + i, 0, size_t(ulFrames - i) * 2);
    }
    *pulProduced = ulFrames;
    return C_OK;
}

// ---- Modal resonator ------------------------------------------------------------------------

TModalResonator::TModalResonator() { m_bSse = SND_Is_SSE_Supported(); }

TModalResonator::~TModalResonator() {
    SND_fn_vFreeSnd(m_pfCoefficients);
    SND_fn_vFreeSnd(m_pfAccumulator);
}

int32_t TModalResonator::Create(TModalResonator** ppTool, const SND_tdstAudioFormat& stFormat) {
    return synthCreate(ppTool, stFormat);
}

void TModalResonator::SetGainAndModes(float fGain, const SND_tdstMode* pModes, uint32_t ulCount) {
    m_fGain = fGain;
    // The same table and count keep the computed coefficients, so values edited in place are not
    // noticed here. The table is not copied: UpdateCoefficients reads it through the stored
    // pointer, which must still be valid then.
    if (pModes == m_pModes && ulCount == m_ulModes) return;
    m_pModes = pModes;
    m_ulModes = pModes ? ulCount : 0;
    UpdateCoefficients();
}

// Each mode owns five floats: c[0] and c[1] are the feedback factors, c[2] and c[3] the last two
// outputs, c[4] the input gain. The storage only grows, and slots beyond the current modes are
// zeroed so they stay silent.
void TModalResonator::UpdateCoefficients() {
    const uint32_t ulOld = m_ulCoefficientModes;
    if (m_ulModes > ulOld) {
        // Rounded up to four modes so the four-at-a-time path needs no tail.
        const uint32_t ulSlots = (m_ulModes + 3) & ~3u;
        float* pfNew = static_cast<float*>(SND_fn_pvMallocSnd(sizeof(float) * 5 * ulSlots, 16));
        std::memset(pfNew, 0, sizeof(float) * 5 * ulSlots);
        if (m_pfCoefficients) std::memcpy(pfNew, m_pfCoefficients, sizeof(float) * 5 * ulOld);
        SND_fn_vFreeSnd(m_pfCoefficients);
        m_pfCoefficients = pfNew;
        m_ulCoefficientModes = ulSlots;
    }
    const bool bCountChanged = m_ulModes != ulOld;
    const float fRate = static_cast<float>(m_stFormat.ulRate);
    bool bReported = false;
    for (uint32_t m = 0; m < m_ulCoefficientModes; ++m) {
        float* c = m_pfCoefficients + 5 * m;
        if (m >= m_ulModes || fRate <= 0.0f) {
            c[0] = c[1] = c[4] = 0.0f;
            c[2] = c[3] = 0.0f;
            continue;
        }
        const SND_tdstMode& stMode = m_pModes[m];
        // The pole radius comes from the decay per second and its angle from the frequency. At
        // 48000 Hz, a 12000 Hz mode with decay -480 has radius 0.990 and angle pi/2, so c[0] is
        // 0.980, c[1] about 0 and c[4] 0.990 times the mode's gain.
        const float fR = std::exp(stMode.fDecay / fRate);
        const float fTheta = k_fSynthTwoPi * stMode.fFrequency / fRate;
        c[0] = fR * fR;
        c[1] = 2.0f * fR * std::cos(fTheta);
        c[4] = fR * std::sin(fTheta) * stMode.fGain;
        if (bCountChanged) c[2] = c[3] = 0.0f;
        // A frequency at or above half the rate would alias to a lower pitch, so the mode receives
        // no input.
        if (stMode.fFrequency >= fRate / 2.0f) c[4] = 0.0f;
        if (!(stMode.fDecay <= 0.0f)) {
            // A mode that grows would ring to full scale for ever: it is silenced.
            if (!bReported)
                SND_fn_vDisplayError(SND_k_ulErrWarning, "Modal resonator: a mode that does not decay is silenced.");
            bReported = true;
            c[4] = 0.0f;
            c[0] = c[1] = c[2] = c[3] = 0.0f;
        }
    }
}

// Adds each mode's output to the accumulator, which the caller must have cleared. The last two
// outputs go back into the coefficient block so ringing continues in the next call.
void TModalResonator::RunScalar(uint32_t ulFrames) {
    for (uint32_t m = 0; m < m_ulModes; ++m) {
        float* c = m_pfCoefficients + 5 * m;
        float fY1 = c[2], fY2 = c[3];
        for (uint32_t i = 0; i < ulFrames; ++i) {
            const float fY = c[1] * fY1 - c[0] * fY2 + c[4] * static_cast<float>(InputSample(i));
            fY2 = fY1;
            fY1 = fY;
            m_pfAccumulator[i] += fY;
        }
        c[2] = fY1;
        c[3] = fY2;
    }
}

void TModalResonator::RunSse(uint32_t ulFrames) {
    // Four modes side by side, the same operations in the same order as the
    // scalar loop; each lane is added to the accumulator in mode order.
    for (uint32_t m = 0; m < m_ulModes; m += 4) {
        // The aligned loads and stores need 16-byte alignment, and the five-float layout has to be
        // regrouped into one vector per field.
        alignas(16) float a_fC2[4], a_fC1[4], a_fY1[4], a_fY2[4], a_fB[4], a_fY[4];
        for (int l = 0; l < 4; ++l) {
            const float* c = m_pfCoefficients + 5 * (m + l);
            a_fC2[l] = c[0], a_fC1[l] = c[1], a_fY1[l] = c[2], a_fY2[l] = c[3], a_fB[l] = c[4];
        }
        const __m128 vC2 = _mm_load_ps(a_fC2), vC1 = _mm_load_ps(a_fC1), vB = _mm_load_ps(a_fB);
        __m128 vY1 = _mm_load_ps(a_fY1), vY2 = _mm_load_ps(a_fY2);
        // Unused lanes of the last group are computed but not added. Reading and writing their
        // slots stays within the block because its size is rounded up to four modes.
        const uint32_t ulLanes = m_ulModes - m < 4 ? m_ulModes - m : 4;
        for (uint32_t i = 0; i < ulFrames; ++i) {
            const __m128 vX = _mm_set1_ps(static_cast<float>(InputSample(i)));
            const __m128 vY = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(vC1, vY1), _mm_mul_ps(vC2, vY2)), _mm_mul_ps(vB, vX));
            vY2 = vY1;
            vY1 = vY;
            _mm_store_ps(a_fY, vY);
            for (uint32_t l = 0; l < ulLanes; ++l) m_pfAccumulator[i] += a_fY[l];
        }
        _mm_store_ps(a_fY1, vY1);
        _mm_store_ps(a_fY2, vY2);
        for (int l = 0; l < 4; ++l) {
            float* c = m_pfCoefficients + 5 * (m + l);
            c[2] = a_fY1[l];
            c[3] = a_fY2[l];
        }
    }
}

int32_t TModalResonator::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (m_lState != SND_k_lToolRunning) return synthIdleResult(m_lState);
    const uint32_t ulFrames = pRequest->ulCount;
    if (!SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pfAccumulator), &m_ulAccumulatorCapacity,
                                size_t(ulFrames + 1) * 4))
        return C_ERROR;
    uint32_t ulGot = 0;
    const int32_t lResult = PullInput(ulFrames, &ulGot);
    if (lResult == C_ERROR) return C_ERROR;
    if (lResult != C_OK && lResult != C_NO_DATA) return lResult;
    // A quiet input does not stop the resonator: it is fed silence so that modes already excited
    // can ring out.
    if (lResult == C_NO_DATA) {
        std::memset(m_pwInput, 0, (size_t(ulFrames) + 1) * 2 * m_ulInputChannels);
        m_pwPulled = m_pwInput;
    } else if (ulGot < ulFrames) {
        // Frames the input did not give are silence, in the tool's own buffer.
        const size_t ulFrameBytes = size_t(2) * m_ulInputChannels;
        // The input's own buffer must not be padded, so the samples move to the tool's buffer
        // first.
        if (m_pwPulled != m_pwInput) std::memmove(m_pwInput, m_pwPulled, ulGot * ulFrameBytes);
        std::memset(reinterpret_cast<uint8_t*>(m_pwInput) + ulGot * ulFrameBytes, 0, (ulFrames - ulGot) * ulFrameBytes);
        m_pwPulled = m_pwInput;
    }
    bool bActive = false;
    if (lResult != C_NO_DATA) {
        for (uint32_t i = 0; i < ulFrames && !bActive; ++i) {
            const float fMagnitude = MATH_fn_fAbs(static_cast<float>(InputSample(i)));
            bActive = m_bSse ? fMagnitude > 32.0f : fMagnitude >= 32.0f;
        }
    }
    // With a quiet input, the tool still counts as active while a mode's stored output reaches 32,
    // about a thousandth of full scale. Once neither holds, it reports C_NO_DATA and skips the
    // computation.
    for (uint32_t m = 0; m < m_ulModes && !bActive; ++m) {
        const float* c = m_pfCoefficients + 5 * m;
        bActive = MATH_fn_fAbs(c[2]) >= 32.0f || MATH_fn_fAbs(c[3]) >= 32.0f;
    }
    m_bFinished = !bActive;
    if (!bActive) return C_NO_DATA;
    std::memset(m_pfAccumulator, 0, size_t(ulFrames) * 4);
    if (m_bSse)
        RunSse(ulFrames);
    else
        RunScalar(ulFrames);
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    // The gain applies to the finished sum, outside the feedback, so changing it does not disturb
    // the ringing modes.
    for (uint32_t i = 0; i < ulFrames; ++i) pwOut[i] = SND_fn_wSynthClamp(m_pfAccumulator[i] * m_fGain);
    *pulProduced = ulFrames;
    return C_OK;
}
