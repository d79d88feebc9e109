/*
 * Gives renderers their common base: one input slot, neutral answers for features a renderer may
 * lack, and the pointer to the current renderer. AddInput fills the slot and RemoveInput empties
 * it, both using the id from GetInputId. Other sound code reaches the active renderer through
 * SND_fn_pGetCurrentRenderer and must expect null.
 */
#include "sound/dsp/detail/SNDrenderer.h"

int32_t CAudioRenderer::AddInput(CTool* pInput) {
    if (!pInput || m_ulInputCount != 0) return -1;
    SND_tdstAudioFormat stInput;
    pInput->GetFormat(&stInput);
    if (!IsInputFormatValid(stInput)) return -1;
    m_pInputTool = pInput;
    m_ulInputCount = 1;
    return GetInputId();
}

// AddInput accepts nothing while the slot is taken, so the old input is removed first and
// connected again if the new one is refused.
int32_t CAudioRenderer::ModifyInput(CTool* pInput, int32_t lId) {
    CTool* pOld = m_pInputTool;
    RemoveInput(lId);
    if (AddInput(pInput) >= 0) return 1;
    if (pOld && m_ulInputCount == 0) AddInput(pOld);
    return 0;
}

int32_t CAudioRenderer::RemoveInput(int32_t lId) {
    if (m_ulInputCount == 0 || lId != GetInputId()) return 0;
    m_ulInputCount = 0;
    m_pInputTool = nullptr;
    return 1;
}

SndReal CAudioRenderer::GetLatency() { return 0; }
SndReal CAudioRenderer::GetBufferLength() { return GetLatency(); }
void CAudioRenderer::SetAudibleVoiceCount(uint32_t) {}
void CAudioRenderer::ReservedA() {}
bool CAudioRenderer::AppliesEffectChains() { return false; }
bool CAudioRenderer::IsEAXActive() { return false; }
// Points into the renderer itself, so it is valid only as long as the renderer lives.
const SND_tdstOcclusionMaterial* CAudioRenderer::GetDefaultOcclusionMaterial() { return &m_stNeutralMaterial; }
bool CAudioRenderer::SupportsHardwareVoices() { return false; }
uint32_t CAudioRenderer::GetVoiceGroup() { return 0; }
int32_t CAudioRenderer::ReservedB(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
bool CAudioRenderer::CanPlayInHardware(const _tdstBlockResourceMem*, const _SoundParam*) { return false; }
int32_t CAudioRenderer::DestroyHardwareStream(uintptr_t) { return 0; }
int32_t CAudioRenderer::SetHardwareStreamParams(uintptr_t, const _SoundParam*, uintptr_t) { return 0; }
int32_t CAudioRenderer::SetHardwareStreamResource(uintptr_t, const _tdstBlockResourceMem*) { return 0; }
void CAudioRenderer::LoadHardwareData(const void*, void*, const void*, uintptr_t) {}
void CAudioRenderer::PurgeResourceBuffers(uint32_t) {}

int32_t CAudioRenderer::Init(const SND_tdstAudioFormat& stFormat) {
    // Only mono and stereo are accepted; on refusal the earlier format stays.
    if (stFormat.ulKind == SND_k_ulKindNone || (stFormat.ulChannels != 1 && stFormat.ulChannels != 2)) return 0;
    m_stFormat = stFormat;
    return 1;
}

namespace {
CAudioRenderer* s_pSndCurrentRenderer = nullptr;
}

CAudioRenderer* SND_fn_pGetCurrentRenderer() { return s_pSndCurrentRenderer; }
void SND_fn_vSetCurrentRenderer(CAudioRenderer* pRenderer) { s_pSndCurrentRenderer = pRenderer; }

float SND_fn_fGetRendererLatency() {
    CAudioRenderer* pRenderer = s_pSndCurrentRenderer;
    // Latency is 16.16, so 0x8000 becomes 0.5; without a renderer it is 0.
    return pRenderer ? static_cast<float>(pRenderer->GetLatency()) / 65536.0f : 0.0f;
}
