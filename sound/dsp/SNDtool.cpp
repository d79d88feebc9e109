/*
 * Gives audio tools their default behaviour, along with the helpers and random sources they share.
 * CTool holds a format and a running, paused or finished state; its own Read and Process deliver
 * nothing and report an error, so a tool that makes sound must supply its own. CSingleInputTool
 * adds one input slot and hands position calls to whatever is connected there. The noise generator
 * keeps its state per thread, while the other random functions draw from the C runtime.
 */
#include "sound/dsp/detail/SNDtool.h"

#include <cstdio>
#include <ctime>

#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"

CTool::~CTool() { m_hResource.Release(); }

bool CTool::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind != SND_k_ulKindNone && (stFormat.ulChannels == 1 || stFormat.ulChannels == 2);
}

// Returns 1 on success; a refused format leaves the current one in place.
int32_t CTool::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!IsFormatValid(stFormat)) return 0;
    m_stFormat = stFormat;
    return 1;
}

void CTool::SetVolume(SndReal) {}
void CTool::SetSourcePosition(uint32_t) {}
SndReal CTool::GetSourcePosition() { return -SND_k_rOne; }
void CTool::SetPosition(SndReal) {}
// Minus one means no position is known; SND_ToolChain::GetPosition passes it on as it is.
float CTool::GetPosition() { return -1.0f; }
int32_t CTool::GetReserved() { return 0; }

void CTool::Pause() {
    // Only a running tool can be paused, so a finished one stays finished through Pause and
    // Resume.
    if (m_lState == SND_k_lToolRunning) m_lState = SND_k_lToolPaused;
}

void CTool::Resume() {
    if (m_lState == SND_k_lToolPaused) m_lState = SND_k_lToolRunning;
}

bool CTool::IsFinished() { return m_lState == SND_k_lToolFinished; }

int32_t CTool::Read(SND_tdstToolRequest*, uint32_t* pulDelivered, CTool*, bool) {
    if (pulDelivered) *pulDelivered = 0;
    return C_ERROR;
}

int32_t CTool::Process(SND_tdstToolRequest*, uint32_t* pulProduced, CTool*) {
    if (pulProduced) *pulProduced = 0;
    return C_ERROR;
}

void CTool::Reset() { m_lState = SND_k_lToolRunning; }

void CTool::ReportMixError(const CTool* pTool, const char* szFile, int32_t lLine, const char* szText) {
    char acMessage[1024];
    const void* pvResource = pTool ? pTool->m_hResource.GetObjectPtr() : nullptr;
    if (pvResource)
        std::snprintf(acMessage, sizeof acMessage, "%s\nError occuring while mixing res Id 0x%x.", szText ? szText : "",
                      SND_fn_ulBlockWord(pvResource, SND_k_ulResourceId));
    else
        std::snprintf(acMessage, sizeof acMessage, "%s\nError occuring while mixing an undefined res.",
                      szText ? szText : "");
    _snd_assert_message("", szFile, lLine, acMessage);
}

// True means the caller should stop and return the tool's state as its result, as
// TTransition::Process does. When false, the count is left untouched.
bool SND_fn_bAnswerIdleState(const CTool* pTool, uint32_t* pulProduced) {
    if (pTool->m_lState != SND_k_lToolPaused && pTool->m_lState != SND_k_lToolFinished) return false;
    *pulProduced = 0;
    return true;
}

int32_t SND_fn_lMapWrapperResult(CTool* pTool, int32_t lResult, uint32_t ulRequested, uint32_t* pulProduced) {
    // C_ERROR goes back with the count left as it was, while a code outside the known range
    // becomes C_ERROR with a count of zero.
    if (lResult == C_ERROR) return C_ERROR;
    if (lResult < C_ERROR || lResult > C_NEAR_END_OF_STREAM_NO_DATA) {
        *pulProduced = 0;
        return C_ERROR;
    }
    if (lResult == C_FINISHED || lResult == C_END_OF_STREAM) pTool->m_lState = SND_k_lToolFinished;
    // An input without data counts as having filled the whole request.
    if (lResult == C_NO_DATA) *pulProduced = ulRequested;
    return lResult;
}

// The buffer only ever grows: with a capacity of 4096, a request for 1000 bytes returns at once.
// On failure the old buffer and capacity stay valid.
bool SND_fn_bGrowToolBuffer(void** ppvBuffer, uint32_t* pulCapacity, size_t ulBytes) {
    if (ulBytes <= *pulCapacity && *ppvBuffer) return true;
    if (ulBytes > 0xFFFFFFFFu) return false;
    void* pvNew = SND_fn_pvReallocSnd(*ppvBuffer, ulBytes ? ulBytes : 1, 16);
    if (!pvNew) return false;
    *ppvBuffer = pvNew;
    *pulCapacity = static_cast<uint32_t>(ulBytes);
    return true;
}

// ---- Single-input tools ----------------------------------------------------------------------

int32_t CSingleInputTool::AddInput(CTool* pInput) {
    // A second input is refused until the first is removed. The only id ever given is 0.
    if (!pInput || m_pInput) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    m_pInput = pInput;
    m_ulInputCount = 1;
    OnInputAdded();
    return 0;
}

int32_t CSingleInputTool::ModifyInput(CTool* pInput, int32_t lId) { return SND_fn_lModifySingleInput(this, pInput, lId); }

int32_t CSingleInputTool::RemoveInput(int32_t lId) {
    // Returns 1 for success and 0 for failure, the reverse of AddInput's 0 for success.
    if (!m_pInput || lId != 0) return 0;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

void CSingleInputTool::SetPosition(SndReal rSeconds) {
    if (m_pInput) m_pInput->SetPosition(rSeconds);
}

float CSingleInputTool::GetPosition() { return m_pInput ? m_pInput->GetPosition() : -1.0f; }

void SND_fn_vDeleteTool(CTool** ppTool) {
    if (!ppTool || !*ppTool) return;
    CTool* pTool = *ppTool;
    // The memory comes from the sound allocator, so the destructor is called by hand before the
    // block is freed.
    pTool->~CTool();
    SND_fn_vFreeSnd(pTool);
    *ppTool = nullptr;
}

// ---- Value range, random numbers -------------------------------------------------------------

bool SND_tdstValueRange::Create(float fLowValue, float fHighValue, uint32_t ulBoundKind) {
    fLow = fLowValue;
    fHigh = fHighValue;
    ulBounds = ulBoundKind;
    // The values are stored even when the answer is false. Equal bounds are accepted.
    return !(fLowValue > fHighValue);
}

bool SND_tdstValueRange::Contains(float fValue) const {
    // Kind 2 leaves out both ends, 3 the low end, 4 the high end, and others include both. In a
    // range of 0 to 1, the value 1 is inside for kind 3 but not for kind 4.
    switch (ulBounds) {
    case 2: return fValue > fLow && fValue < fHigh;
    case 3: return fValue > fLow && fValue <= fHigh;
    case 4: return fValue >= fLow && fValue < fHigh;
    default: return fValue >= fLow && fValue <= fHigh;
    }
}

SndReal SND_fn_rRandomUpTo(SndReal rMax) {
    // Both operands are scaled to fixed point, so the quotient runs from 0 to one and the highest
    // draw gives rMax itself.
    const SndReal rUnit = SND_fn_rDivRealRealSnd(CRT_rand() * SND_k_rOne, CRT_RAND_MAX * SND_k_rOne);
    return SND_fn_rMulRealRealSnd(rUnit, rMax);
}

// The clock has a resolution of one second, so two calls within the same second start the same
// sequence.
void SND_fn_vSeedRandom() { CRT_srand(static_cast<unsigned int>(std::time(nullptr))); }

namespace {
// Each thread's own: the mixer thread's noise never moves what another
// thread draws, and no two threads step one state.
thread_local uint32_t t_ulSndNoiseSeed = 0;
}  // namespace

uint32_t SND_fn_lNextNoiseRandom() {
    // Relies on unsigned wrap-around at 32 bits. Each thread starts from 0, so its first value is
    // 1013904223 and threads draw the same sequence.
    t_ulSndNoiseSeed = t_ulSndNoiseSeed * 1664525u + 1013904223u;
    return t_ulSndNoiseSeed;
}

namespace {

// A value near 1 would round up to 1.0 in single precision.
float sndToolUnit(double dUnit) {
    const float fUnit = static_cast<float>(dUnit);
    // The constant is the largest float below 1, which keeps the result under 1.
    return fUnit < 1.0f ? fUnit : 0x1.fffffep-1f;
}

}  // namespace

// Scales by 2 to the power of -32, so a draw of 0x80000000 gives 0.5.
float SND_fn_fNextNoiseUnit() { return sndToolUnit(SND_fn_lNextNoiseRandom() * (1.0 / 4294967296.0)); }

float SND_fn_fNextRandomUnit() {
    // Two draws of fifteen bits make thirty, finer than a float's mantissa.
    const uint32_t ulHigh = static_cast<uint32_t>(CRT_rand());
    const uint32_t ulLow = static_cast<uint32_t>(CRT_rand());
    return sndToolUnit(static_cast<double>((ulHigh << 15) | ulLow) * (1.0 / 1073741824.0));
}
