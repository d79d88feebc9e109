/*
 * Produces the sound of two surfaces in contact by looping the surface texture's sample, with
 * pitch and volume that follow the contact speed. TContactGenerator is a tool that owns a
 * LoopingPath: Update turns the speed into sound parameters for the loop, and Process passes each
 * request on to the loop's output tool. Create needs a surface with a loaded sample and a non-zero
 * level. Start then makes the generator active, Update follows changes of speed or surface, and
 * Stop ends it until the next Start.
 */
#include "sound/voices/detail/SNDcontactgen.h"

#include <cmath>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/voices/detail/SNDpaths.h"

namespace {

// -96 dB in 16.16, that is -6291456. Update compares with exactly this value to detect silence.
constexpr SndReal congenFloor = -96 * 65536;

// A 16.16 value of a float, saturated instead of overflowing.
SndReal congenToReal(double fValue) {
    const double fScaled = std::trunc(fValue * 65536.0);
    // Written as a negated test so that a NaN also ends here instead of reaching the cast.
    if (!(fScaled > -2147483648.0)) return INT32_MIN;
    if (fScaled > 2147483647.0) return INT32_MAX;
    return static_cast<SndReal>(fScaled);
}

// The texture's sample as a counted handle, empty unless it is a loaded sample.
SND_tdhToolResource congenTextureSample(const SND_tdstSoundTexture* pTexture) {
    if (!pTexture) return {};
    SND_tdhToolResource hSample = pTexture->hSample;
    const _tdstBlockResourceMem* pBlock = hSample.GetObjectPtr();
    if (!pBlock || SND_fn_ulBlockWord(pBlock, SND_k_ulResourceKind) != 1 ||
        SND_fn_ulBlockWord(pBlock, SND_k_ulResourceData) == 0)
        return {};
    return hSample;
}

}  // namespace

// The result tells whether the texture exists, not whether it can play: a texture without a loaded
// sample returns true with *pbLoadedSample false. Both outputs are written in either case.
bool SND_fn_bGetContactTexture(int32_t lSurfaceType, float* pfLevel, bool* pbLoadedSample) {
    const SND_tdstSoundTexture* pTexture = SND_fn_pFindSoundTexture(lSurfaceType);
    *pfLevel = pTexture ? pTexture->fContactLevel : 0.0f;
    *pbLoadedSample = congenTextureSample(pTexture).GetIndex() != 0;
    return pTexture != nullptr;
}

// The gain lowered by 96 * (1 - ratio^0.2) dB, where ratio is speed over maximum speed. At full
// speed the gain is unchanged; at 1/32 of it the fifth root is 0.5, so the volume is about 48 dB
// lower. A maximum speed that is not positive, or a pitch not above the minimum, gives the floor.
SndReal SND_fn_rContactVolume(float fGainDb, float fSpeed, float fMaximumSpeed, float fPitch) {
    if (!(fMaximumSpeed > 0.0f) || !(fPitch > SND_k_fContactMinPitch)) return congenFloor;
    const double fRatio = fSpeed >= fMaximumSpeed ? 1.0 : static_cast<double>(fSpeed) / fMaximumSpeed;
    // Subtracted in 64 bits, as either term may already be saturated at a 32-bit limit.
    const int64_t llVolume = static_cast<int64_t>(congenToReal(fGainDb)) -
                             static_cast<int64_t>(congenToReal(96.0 * (1.0 - std::pow(fRatio, 0.2))));
    if (llVolume < congenFloor) return congenFloor;
    return llVolume > INT32_MAX ? INT32_MAX : static_cast<SndReal>(llVolume);
}

TContactGenerator::~TContactGenerator() { CloseLoop(); }

int32_t TContactGenerator::Create(TContactGenerator** ppTool, const SND_tdstAudioFormat& stFormat,
                                  int32_t lSurfaceType, float fMaximumSpeed) {
    float fLevel = 0.0f;
    bool bSample = false;
    SND_fn_bGetContactTexture(lSurfaceType, &fLevel, &bSample);
    // A zero level must be refused here, because the speed factor divides by it.
    if (!bSample || fLevel == 0.0f) return -1;
    TContactGenerator* pTool = nullptr;
    if (SND_fn_lCreateToolOf(&pTool, stFormat) != 0) return -1;
    pTool->m_fMaximumSpeed = fMaximumSpeed;
    pTool->m_fSpeedFactor = 1.0f / fLevel;
    pTool->m_lSurfaceType = lSurfaceType;
    if (!pTool->OpenLoop(lSurfaceType)) {
        SND_fn_vDeleteToolOf(&pTool);
        return -1;
    }
    *ppTool = pTool;
    return 0;
}

// Replaces the current loop. On failure no loop is left, and both loop pointers are null.
bool TContactGenerator::OpenLoop(int32_t lSurfaceType) {
    CloseLoop();
    const SND_tdhToolResource hSample = congenTextureSample(SND_fn_pFindSoundTexture(lSurfaceType));
    if (hSample.GetIndex() == 0) return false;
    _SoundParam stParam = {};
    stParam.rPitch = SND_k_rOne;
    // The loop opens at the floor volume; the real values arrive with Update's SetSoundParams.
    stParam.rVolume = congenFloor;
    stParam.ucPan = 64;
    stParam.ucFlags = SND_k_ucParam2D;
    const SND_EffectChainDesc stNoChain;
    if (LoopingPath::Create(&m_pLoop, m_stFormat, hSample, stParam, stNoChain) != 0) {
        m_pLoop = nullptr;
        return false;
    }
    m_pLoopOutput = m_pLoop->GetOutputTool(0);
    if (!m_pLoopOutput) {
        CloseLoop();
        return false;
    }
    return true;
}

void TContactGenerator::CloseLoop() {
    // The output tool belongs to the path, so this pointer must not outlive it.
    m_pLoopOutput = nullptr;
    if (!m_pLoop) return;
    CPath* pPath = m_pLoop;
    SND_fn_vDeletePath(&pPath);
    m_pLoop = nullptr;
}

// Active is set before Update, because Update calls Stop when the surface cannot play, and that
// must have the last word.
void TContactGenerator::Start(float fGainDb, const SND_tdstContactValues& stValues) {
    m_ulPosition = 0;
    m_bActive = true;
    Update(fGainDb, stValues);
}

void TContactGenerator::Update(float fGainDb, const SND_tdstContactValues& stValues) {
    const bool bNewSurface = stValues.lSurfaceType != m_lSurfaceType;
    if (bNewSurface) {
        float fLevel = 0.0f;
        bool bSample = false;
        SND_fn_bGetContactTexture(stValues.lSurfaceType, &fLevel, &bSample);
        // A texture without a level gives no speed factor: such a surface is
        // treated as one without a sample.
        if (fLevel == 0.0f || !bSample) {
            CloseLoop();
            Stop();
            return;
        }
        m_fSpeedFactor = 1.0f / fLevel;
    }
    const float fSpeed = stValues.fSpeed < m_fMaximumSpeed ? stValues.fSpeed : m_fMaximumSpeed;
    const float fUnit = SND_fn_fNextRandomUnit();
    // The level is the speed that gives pitch 1 before the random variation. For a random unit
    // from 0 to 1 the last factor runs from 0.9 to 1.0: at level 4 and speed 2 the pitch lies
    // between 0.45 and 0.5.
    const float fPitch = fSpeed * m_fSpeedFactor * (0.95f + 0.05f * (2.0f * fUnit - 1.0f));
    const float fGiven = fPitch >= SND_k_fContactMinPitch ? fPitch : SND_k_fContactMinPitch;
    // Takes the pitch before it is raised to the minimum: a contact too slow for the minimum pitch
    // must come out silent, not as a low drone.
    const SndReal rVolume = SND_fn_rContactVolume(fGainDb, fSpeed, m_fMaximumSpeed, fPitch);
    m_bSilent = rVolume == congenFloor;

    _SoundParam stParam = {};
    stParam.rPitch = congenToReal(fGiven);
    stParam.rVolume = rVolume;
    stParam.ucPan = 64;
    stParam.ucFlags = SND_k_ucParam2D;
    m_rLastPitch = stParam.rPitch;
    m_rLastVolume = rVolume;

    // The loop can be missing even though the surface is unchanged, so that case opens it too.
    if (bNewSurface || !m_pLoop) {
        if (!OpenLoop(stValues.lSurfaceType)) {
            Stop();
            return;
        }
        m_lSurfaceType = stValues.lSurfaceType;
    }
    m_pLoop->SetSoundParams(stParam, 0);
}

// The loop stays open, but forgetting the surface makes the next Start with a real surface open a
// new one.
void TContactGenerator::Stop() {
    m_lSurfaceType = SND_k_lNoSurface;
    m_ulPosition = 0;
    m_bActive = false;
}

bool TContactGenerator::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == SND_k_ulKindPcm16 && stFormat.ulChannels == 1;
}

// The channel count is left open, unlike in IsFormatValid.
bool TContactGenerator::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == m_stFormat.ulKind && stFormat.ulRate == m_stFormat.ulRate;
}

float TContactGenerator::GetPosition() {
    if (!m_bActive || m_stFormat.ulRate == 0) return -1.0f;
    return static_cast<float>(m_ulPosition) / static_cast<float>(m_stFormat.ulRate);
}

void TContactGenerator::Pause() {
    m_lState = SND_k_lToolPaused;
    if (m_pLoop) m_pLoop->Pause();
}

void TContactGenerator::Resume() {
    m_lState = SND_k_lToolRunning;
    if (m_pLoop) m_pLoop->Resume();
}

int32_t TContactGenerator::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    if (m_lState == SND_k_lToolFinished) return C_FINISHED;
    if (m_lState != SND_k_lToolRunning) return C_ERROR;
    // While silent the loop is not asked for samples. The whole request is reported as produced,
    // and C_NO_DATA tells the caller that nothing was written.
    if (!m_bActive || m_bSilent || !m_pLoopOutput) {
        *pulProduced = pRequest->ulCount;
        return C_NO_DATA;
    }
    m_pLoopOutput->Process(pRequest, pulProduced, this);
    return C_OK;
}
