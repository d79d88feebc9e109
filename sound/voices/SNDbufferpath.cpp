#include "sound/voices/detail/SNDbufferpath.h"

#include "sound/core/SNDcore.h"
#include "sound/renderer/SNDdsrenderer.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

// The type word of the path's own record in the object table: a resource
// made at run time, which the table never frees.
constexpr uint32_t bufpathRuntimeResource = 0x20000001u;

uint32_t bufpathPositionFormat() {
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    return pManager ? pManager->GetPositionFormat() : static_cast<uint32_t>(SND_E_POSITION_PAN);
}

}  // namespace

uint32_t SND_fn_ulBufferDecoderKind(uint32_t ulFormatKind) {
    switch (ulFormatKind) {
    case 1: return SND_k_ulCodecPcm;
    case 2: return SND_k_ulCodecImaAdpcm;
    case 3: return SND_k_ulCodecOggVorbis;
    default: return 0;
    }
}

BufferPath::BufferPath() : CPath(1) {
    SND_fn_vSetBlockWord(&m_stResource, SND_k_ulResourceKind, 1);
    SND_fn_vSetBlockWord(&m_stResource, SND_k_ulResourceData, 1);
    SND_fn_vSetBlockWord(&m_stResource, SND_k_ulResourceK1PanSwitch, 1);
}

BufferPath::~BufferPath() {
    SND_fn_vDeleteTransition(&m_pTransition);
    TBuffer::Release(&m_pBufferQueue);
    SND_fn_vDeleteToolChain(&m_pToolChain);
    m_hOwnResource.Release();
}

int32_t BufferPath::Create(BufferPath** ppPath, uint32_t ulDecoderKind, const SND_tdstAudioFormat& stInput,
                           const SND_tdstAudioFormat& stOutput, const SND_tdstBufferVoiceDesc& stDesc,
                           uint32_t ulVoiceId) {
    if (!ppPath) return -1;
    BufferPath* pPath = nullptr;
    if (SND_fn_lCreatePathOf(&pPath, stOutput) != 0) return -1;
    SND_fn_vSetBlockWord(&pPath->m_stResource, SND_k_ulResourceK1Channels, stInput.ulChannels);
    SND_fn_vSetBlockWord(&pPath->m_stResource, SND_k_ulResourceK1SampleRate, stInput.ulRate);
    SND_fn_vSetBlockWord(&pPath->m_stResource, SND_k_ulResourceK1Codec, ulDecoderKind);
    pPath->m_stInputFormat = stInput;
    pPath->m_ulBufferWord = stDesc.ulKind;
    pPath->m_ulDecoderKind = ulDecoderKind;
    pPath->m_pfnBufferDone = stDesc.pfnDone;
    pPath->m_ulUserData = stDesc.ulArgument;

    bool bOk = SND_fn_lCreateTransition(&pPath->m_pTransition, pPath->m_stFormat) == 0;
    if (bOk) {
        pPath->m_pTransition->SetNearEndCallback(&BufferPath::OnNearEnd, pPath);
        pPath->m_pTransition->SetEndCallback(&BufferPath::OnEnd, pPath);
        pPath->m_pTransition->SetEndHeardCallback(&BufferPath::OnEndHeard, pPath);
        const SND_tdstBufferDesc stTool = {stDesc.ulKind, stDesc.pfnFill, stDesc.pfnDone};
        bOk = SND_fn_lCreateBufferTool(&pPath->m_pBufferQueue, stInput, stTool, ulVoiceId) == 0;
    }
    // Registered where an object table runs; the path plays without it.
    if (bOk && pPath->m_hOwnResource.GetIndex() == 0) {
        if (SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance()) {
            // The registration's own handle gives its reference back once the path holds one.
            SNDObjectHandle hEntry = pManager->RegisterRuntimeObject(&pPath->m_stResource, bufpathRuntimeResource);
            pPath->m_hOwnResource = hEntry;
            hEntry.Release();
        }
    }
    bOk = bOk && pPath->Build();
    if (!bOk) {
        CPath* pBase = pPath;
        SND_fn_vDeletePath(&pBase);
        return -1;
    }
    *ppPath = pPath;
    return 0;
}

// The chain is given no resource handle: the mixer thread re-arms it, and a
// handle copied there would change the object table's counts outside the
// sound lock that guards the table. The chain's tools read nothing from the
// record; the path keeps it registered for those who look it up.
bool BufferPath::Build() {
    const SND_tdhToolResource hNone;
    if (SND_ToolChain::Create(&m_pToolChain, m_stInputFormat, m_stFormat, m_ulDecoderKind, hNone) != 0) return false;
    m_lSourceInput = m_pToolChain->ConnectSource(m_pBufferQueue);
    if (m_lSourceInput == -1) return false;
    if (m_lTransitionInput == -1) m_lTransitionInput = m_pTransition->AddInput(m_pToolChain->GetOutputTool());
    return m_lTransitionInput != -1;
}

int32_t BufferPath::QueueBuffer(const SND_tdstGameBuffer& stBuffer, uintptr_t ulValue, bool bEnd) {
    return m_pBufferQueue ? m_pBufferQueue->QueueBuffer(stBuffer, ulValue, bEnd) : -1;
}

int32_t BufferPath::QueueEndMarker() { return m_pBufferQueue ? m_pBufferQueue->QueueEndMarker() : -1; }

void BufferPath::FlushBuffers() {
    if (m_pBufferQueue) m_pBufferQueue->FlushBuffers();
}

void BufferPath::Pause() {
    if (m_pTransition) m_pTransition->Pause();
    if (m_pToolChain) m_pToolChain->Pause();
    if (m_pBufferQueue) m_pBufferQueue->Pause();
}

void BufferPath::Resume() {
    if (m_pBufferQueue) m_pBufferQueue->Resume();
    if (m_pToolChain) m_pToolChain->Resume();
    if (m_pTransition) m_pTransition->Resume();
}

float BufferPath::GetTime() { return m_pTransition ? m_pTransition->GetPosition() : -1.0f; }

void BufferPath::GetOutputGains(SndReal* prLeft, SndReal* prRight, uint32_t) {
    *prLeft = 0;
    *prRight = 0;
}

CTool* BufferPath::GetOutputTool(uint32_t) { return m_pTransition; }

void BufferPath::SetSoundParams(const _SoundParam& stParam, uint32_t) {
    if (!m_pToolChain) return;
    // No resource: no resource-specific rule applies to the game's buffers.
    _PrivateSoundParam stPrivate = {};
    SND_fn_vBestConvertionForSndParToPrivSndPar(&stParam, &stPrivate, bufpathPositionFormat(), nullptr, -1);
    m_pToolChain->ApplyVolumePan(&stPrivate);
}

void BufferPath::SetEffectChain(const SND_EffectChainDesc& stDesc, uint32_t) {
    if (m_pToolChain) m_pToolChain->SetEffectChainDesc(stDesc);
}

void BufferPath::SetOcclusionParams(const SND_OcclusionDesc& stOcclusion) {
    if (m_pToolChain) m_pToolChain->SetOcclusion(&stOcclusion);
}

// ---- Transition callbacks: the mixer thread, the tool lock held ------------------------------

void BufferPath::OnNearEnd(void* pvPath) { static_cast<BufferPath*>(pvPath)->m_lState = 1; }

void BufferPath::OnEnd(void* pvPath) {
    auto* pPath = static_cast<BufferPath*>(pvPath);
    pPath->m_lState = 2;
    if (!pPath->m_pToolChain || !pPath->m_pBufferQueue) return;
    pPath->m_pToolChain->DisconnectSource(pPath->m_lSourceInput);
    pPath->m_lSourceInput = -1;
    const SND_tdhToolResource hNone;
    // The tools are kept: the formats are those they were made for.
    SND_ToolChain* pChain = pPath->m_pToolChain;
    TTransition* pTransition = pPath->m_pTransition;
    const bool bArmed = pChain->Rebind(pPath->m_stInputFormat, pPath->m_stFormat, pPath->m_ulDecoderKind, hNone) &&
                        pChain->Init(pPath->m_stInputFormat, pPath->m_stFormat, pPath->m_ulDecoderKind, hNone) &&
                        (pPath->m_lSourceInput = pChain->ConnectSource(pPath->m_pBufferQueue)) != -1;
    if (bArmed && pTransition->GetInput() == pChain->GetOutputTool()) return;
    // A chain that could not be kept as it was must not stay behind the
    // transition: its tools may be gone.
    pTransition->RemoveInput(pPath->m_lTransitionInput);
    pPath->m_lTransitionInput = bArmed ? pTransition->AddInput(pChain->GetOutputTool()) : -1;
}

void BufferPath::OnEndHeard(void* pvPath) {
    auto* pPath = static_cast<BufferPath*>(pvPath);
    if (pPath->m_pBufferQueue) pPath->m_pBufferQueue->ClearEndState();
    pPath->m_lState = 0;
    if (pPath->m_pfnBufferDone) pPath->m_pfnBufferDone(pPath->m_ulUserData, SND_k_lBufferEndHeard, 0);
}
