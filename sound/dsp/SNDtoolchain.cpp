/*
 * Owns the tools that carry one sound from its source to the output and keeps them wired in order:
 * decoder, pitch shifter, volume and pan, fader, effect chain. Frames are pulled from the far end,
 * through the tool GetOutputTool returns. Create makes a chain or sets up an existing one again;
 * to reuse a chain, Rebind first detaches and resets its tools and drops those that no longer fit,
 * and Create then fills the gaps and rewires. The remaining calls go straight to the tool
 * concerned and tolerate its absence.
 */
#include "sound/dsp/detail/SNDtoolchain.h"

#include <new>

#include "sound/dsp/detail/SNDrenderer.h"
#include "sound/include/SNDinclude.h"

// The latency is read once here; GetPosition uses this value for the chain's whole life.
SND_ToolChain::SND_ToolChain() : m_fLatency(SND_fn_fGetRendererLatency()) {}

int32_t SND_ToolChain::Create(SND_ToolChain** ppChain, const SND_tdstAudioFormat& stSource,
                              const SND_tdstAudioFormat& stOutput, uint32_t ulCodec,
                              const SND_tdhToolResource& hResource) {
    if (!ppChain) return -1;
    // The caller's pointer is also an input: null asks for a new chain, anything else must be a
    // live chain to set up again.
    SND_ToolChain* pChain = *ppChain;
    bool bMade = false;
    if (!pChain) {
        pChain = new (SND_fn_pvMallocSnd(sizeof(SND_ToolChain), 16)) SND_ToolChain();
        bMade = true;
    }
    if (!pChain->Init(stSource, stOutput, ulCodec, hResource)) {
        // A reused chain is deleted on failure too and the caller's pointer cleared, so no broken
        // chain stays in use.
        if (bMade) {
            pChain->~SND_ToolChain();
            SND_fn_vFreeSnd(pChain);
        } else {
            SND_fn_vDeleteToolChain(ppChain);
        }
        return -1;
    }
    *ppChain = pChain;
    return 0;
}

int32_t SND_ToolChain::Init(const SND_tdstAudioFormat& stSource, const SND_tdstAudioFormat& stOutput, uint32_t ulCodec,
                            const SND_tdhToolResource& hResource) {
    if (!SetSourceFormat(stSource) || !SetOutputFormat(stOutput)) return 0;
    // Must be set before Build, which creates the decoder from it, and after Rebind, which
    // compares it with the new codec.
    m_ulCodec = ulCodec;
    return Build(hResource);
}

bool SND_ToolChain::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == SND_k_ulKindPcm16 && (stFormat.ulChannels == 1 || stFormat.ulChannels == 2);
}

int32_t SND_ToolChain::SetSourceFormat(const SND_tdstAudioFormat& stFormat) {
    if (!IsFormatValid(stFormat)) return 0;
    m_stSourceFormat = stFormat;
    return 1;
}

int32_t SND_ToolChain::SetOutputFormat(const SND_tdstAudioFormat& stFormat) {
    if (!IsFormatValid(stFormat)) return 0;
    m_stOutputFormat = stFormat;
    return 1;
}

// Gives each existing tool its new format and creates the missing ones, then wires them. After the
// first failure the remaining steps are skipped and everything is destroyed, so the result is a
// full chain or none.
int32_t SND_ToolChain::Build(const SND_tdhToolResource& hResource) {
    bool bOk = true;
    if (m_pDecoder) bOk = m_pDecoder->SetFormat(m_stSourceFormat) != 0;
    else bOk = TDecoder::Create(&m_pDecoder, m_stSourceFormat, m_ulCodec, hResource) == 0;

    // The pitch shifter works on the source's channels; the volume and pan
    // tool spreads them over the output.
    const SND_tdstAudioFormat stPitch = {m_stOutputFormat.ulKind, m_stSourceFormat.ulChannels, m_stOutputFormat.ulRate};
    if (bOk) {
        // With a mono 22050 Hz source and a stereo 48000 Hz output, stPitch is mono at 48000 Hz.
        if (m_pPitchShifter) bOk = m_pPitchShifter->SetFormat(stPitch) != 0;
        else bOk = SND_fn_lCreatePitchShifter(&m_pPitchShifter, stPitch) == 0;
    }
    if (bOk) {
        if (m_pVolPan) bOk = m_pVolPan->SetFormat(m_stOutputFormat) != 0;
        else bOk = SND_fn_lCreateVolPan(&m_pVolPan, m_stOutputFormat) == 0;
    }
    if (bOk) {
        if (m_pFader) bOk = m_pFader->SetFormat(m_stOutputFormat) != 0;
        else bOk = SND_fn_lCreateFader(&m_pFader, m_stOutputFormat) == 0;
    }
    if (bOk) {
        if (m_pEffectChain) bOk = m_pEffectChain->SetFormat(m_stOutputFormat) != 0;
        else bOk = SND_fn_lCreateEffectChainTool(&m_pEffectChain, m_stOutputFormat) == 0;
    }
    if (bOk) {
        // The ids are kept because Rebind needs them to detach the inputs again.
        m_lFaderIdInEffectChain = m_pEffectChain->AddInput(m_pFader);
        m_lVolPanIdInFader = m_pFader->AddInput(m_pVolPan);
        if (m_pPitchShifter) {
            m_lPitchShifterIdInVolPan = m_pVolPan->AddInput(m_pPitchShifter);
            m_lDecoderIdInPitchShifter = m_pPitchShifter->AddInput(m_pDecoder);
        } else {
            // Without a pitch shifter the decoder takes its place, and its id goes in the same
            // field, so Rebind's removal works either way.
            m_lPitchShifterIdInVolPan = m_pVolPan->AddInput(m_pDecoder);
        }
        bOk = m_lVolPanIdInFader == 0 && m_lPitchShifterIdInVolPan == 0;
    }
    if (!bOk) {
        DestroyTools();
        return 0;
    }
    return 1;
}

// Readies the chain for another sound but leaves it unwired: Build, reached through Create, has to
// follow. Returns 0 with all tools destroyed if any step fails.
int32_t SND_ToolChain::Rebind(const SND_tdstAudioFormat& stSource, const SND_tdstAudioFormat& stOutput, uint32_t ulCodec,
                              const SND_tdhToolResource& hResource) {
    bool bOk = true;
    // An id of -1 means nothing is connected there. Once one removal fails, the later ones are
    // skipped.
    if (m_pPitchShifter && m_lDecoderIdInPitchShifter != -1)
        bOk = bOk && m_pPitchShifter->RemoveInput(m_lDecoderIdInPitchShifter);
    if (m_pVolPan && m_lPitchShifterIdInVolPan != -1) bOk = bOk && m_pVolPan->RemoveInput(m_lPitchShifterIdInVolPan);
    if (m_pFader && m_lVolPanIdInFader != -1) bOk = bOk && m_pFader->RemoveInput(m_lVolPanIdInFader);
    if (m_pEffectChain && m_lFaderIdInEffectChain != -1)
        bOk = bOk && m_pEffectChain->RemoveInput(m_lFaderIdInEffectChain);
    if (!bOk) {
        DestroyTools();
        return 0;
    }
    m_lFaderIdInEffectChain = m_lVolPanIdInFader = m_lDecoderIdInPitchShifter = m_lPitchShifterIdInVolPan = -1;
    CTool* a_pTools[5] = {m_pDecoder, m_pPitchShifter, m_pVolPan, m_pFader, m_pEffectChain};
    for (CTool* pTool : a_pTools) {
        if (!pTool) continue;
        pTool->Reset();
        // CTool::ReportMixError names the resource from this handle, so it has to follow the new
        // sound.
        pTool->m_hResource = hResource;
    }
    // The old codec and channel count are compared here, before the formats are overwritten below.
    // Tools dropped now are created again by Build; going from a mono to a stereo source, for
    // example, replaces the pitch shifter.
    if (ulCodec != m_ulCodec) TDecoder::Release(&m_pDecoder);
    if (stSource.ulChannels != m_stSourceFormat.ulChannels && m_pPitchShifter) SND_fn_vDeleteToolOf(&m_pPitchShifter);
    if (!SetOutputFormat(stOutput) || !SetSourceFormat(stSource)) {
        DestroyTools();
        return 0;
    }
    return 1;
}

void SND_ToolChain::DestroyTools() {
    TDecoder::Release(&m_pDecoder);
    SND_fn_vDeleteToolOf(&m_pPitchShifter);
    SND_fn_vDeleteVolPan(&m_pVolPan);
    SND_fn_vDeleteFader(&m_pFader);
    SND_fn_vDeleteEffectChainTool(&m_pEffectChain);
    // With the ids cleared, a later Rebind does not try to remove inputs that no longer exist.
    m_lFaderIdInEffectChain = m_lVolPanIdInFader = m_lDecoderIdInPitchShifter = m_lPitchShifterIdInVolPan = -1;
}

void SND_fn_vDeleteToolChain(SND_ToolChain** ppChain) {
    if (!ppChain || !*ppChain) return;
    (*ppChain)->~SND_ToolChain();
    SND_fn_vFreeSnd(*ppChain);
    *ppChain = nullptr;
}

int32_t SND_ToolChain::ConnectSource(CTool* pSource) { return m_pDecoder ? m_pDecoder->AddInput(pSource) : -1; }

int32_t SND_ToolChain::DisconnectSource(int32_t lId) { return m_pDecoder ? m_pDecoder->RemoveInput(lId) : 0; }

// Returns the tool furthest along that exists. After a successful Build that is the effect chain.
CTool* SND_ToolChain::GetOutputTool() const {
    if (m_pEffectChain) return m_pEffectChain;
    if (m_pFader) return m_pFader;
    if (m_pVolPan) return m_pVolPan;
    return m_pDecoder;
}

void SND_ToolChain::ApplyVolumePan(const _PrivateSoundParam* pParam) {
    if (!pParam) return;
    if (m_pVolPan) {
        // Both gains stay at zero, and so silent, when a stereo output gets a position format that
        // matches neither case below.
        SndReal rLeft = 0, rRight = 0;
        // A mono output has no place for a position, so only the volume counts.
        if (m_stOutputFormat.ulChannels == 1) {
            rLeft = rRight = SND_fn_lDecibelToLinear8(pParam->rVolume);
        } else if (pParam->ulPositionFormat == SND_E_POSITION_PAN) {
            SndReal rLeftDb = 0, rRightDb = 0;
            // Pan and volume are combined in decibels first, and each side is then converted to a
            // linear gain.
            SND_fn_vVolPanToVolLR(pParam->rVolume, pParam->uPosition.a_ucPan[0], &rLeftDb, &rRightDb);
            rLeft = SND_fn_lDecibelToLinear8(rLeftDb);
            rRight = SND_fn_lDecibelToLinear8(rRightDb);
        } else if (pParam->ulPositionFormat == SND_E_POSITION_ANGLE) {
            // The previous angle goes into the conversion and the result is stored, so each call
            // builds on the one before.
            m_lDolbyAngle = SND_fn_lSoundAngleToDolbyAngle(m_lDolbyAngle, pParam->uPosition.lAngle);
            const SndReal rGain = SND_fn_lDecibelToLinear8(pParam->rVolume);
            // The coefficient is brought to 16.16 fixed point, 0.5 becoming 32768, before it is
            // multiplied by the volume gain.
            rLeft = SND_fn_rMulRealRealSnd(SND_fn_lTruncateFloat(SND_fn_fGetDolbyLtCoef(m_lDolbyAngle) * 65536.0), rGain);
            rRight = SND_fn_rMulRealRealSnd(SND_fn_lTruncateFloat(SND_fn_fGetDolbyRtCoef(m_lDolbyAngle) * 65536.0), rGain);
        }
        m_pVolPan->SetPanGains(rLeft, rRight);
    }
    if (m_pPitchShifter) m_pPitchShifter->SetPitch(pParam->rPitch);
}

float SND_ToolChain::GetPosition() const {
    if (!m_pDecoder) return -1.0f;
    const float f = m_pDecoder->GetPosition();
    // These two values are markers, not seconds. They must leave before the latency is taken off,
    // or the clamp would turn them into 0.
    if (f == -1.0f || f == -2.0f) return f;
    // What is heard lags behind what is decoded: 1.5 seconds decoded with a latency of 0.1 gives
    // 1.4, and 0.05 gives 0.
    const float fHeard = f - m_fLatency;
    return fHeard < 0.0f ? 0.0f : fHeard;
}

void SND_ToolChain::SetPosition(SndReal rSeconds) {
    if (m_pDecoder) m_pDecoder->SetPosition(rSeconds);
}

void SND_ToolChain::GetPanGains(SndReal* prLeft, SndReal* prRight) const {
    if (m_pVolPan) {
        m_pVolPan->GetEffectiveGains(prLeft, prRight);
        return;
    }
    *prLeft = *prRight = SND_k_rOne;
}

void SND_ToolChain::StartFade(SndReal rDuration, uint32_t ulCurve, SndReal rTarget) {
    if (m_pFader) m_pFader->StartFade(rDuration, ulCurve, rTarget);
}

void SND_ToolChain::SetFadeLevel(SndReal rLevel) {
    if (m_pFader) m_pFader->SetLevel(rLevel);
}

void SND_ToolChain::GetFadeState(SND_tdstFadeState* pState) const {
    if (m_pFader) m_pFader->GetFadeState(pState);
    else *pState = {};
}

void SND_ToolChain::SetFadeState(const SND_tdstFadeState& stState) {
    if (m_pFader) m_pFader->SetFadeState(stState);
}

// Each tool keeps its own state, so the whole row is paused; a tool that has finished is not
// affected.
void SND_ToolChain::Pause() {
    CTool* a_pTools[5] = {m_pDecoder, m_pPitchShifter, m_pVolPan, m_pFader, m_pEffectChain};
    for (CTool* pTool : a_pTools)
        if (pTool) pTool->Pause();
}

void SND_ToolChain::Resume() {
    CTool* a_pTools[5] = {m_pDecoder, m_pPitchShifter, m_pVolPan, m_pFader, m_pEffectChain};
    for (CTool* pTool : a_pTools)
        if (pTool) pTool->Resume();
}

void SND_ToolChain::SetEffectChainDesc(const SND_EffectChainDesc& stDesc) {
    if (m_pEffectChain) m_pEffectChain->SetChainDesc(stDesc);
}

void SND_ToolChain::SetOcclusion(const SND_OcclusionDesc* pOcclusion) {
    if (!m_pEffectChain) return;
    m_pEffectChain->SetOcclusion(pOcclusion);
    m_pEffectChain->PushParameters(false);
}
