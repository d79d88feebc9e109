/*
 * Holds effect chain descriptions and the processing paths built from them. CEffectPath::Build
 * turns a description into linked effect tools: the input tool feeds the first effect, each effect
 * feeds the next, and the last one is the path's output. SetFXParams then applies the settings to
 * the built effects by index, so it has to follow Build. The file also contains the common path
 * functions and the pitch limit for streamed sounds.
 */
#include "sound/dsp/detail/SNDpath.h"

#include <cstdio>

#include "sound/include/SNDinclude.h"

// ---- Effect chain descriptions ---------------------------------------------------------------

SND_EffectChainDesc& SND_EffectChainDesc::operator=(const SND_EffectChainDesc& other) {
    // Without this test, ClearEffects would free the very items about to be copied.
    if (this == &other) return *this;
    ClearEffects();
    for (uint32_t i = 0; i < other.m_oEffects.GetCount(); ++i) {
        const SND_tdstEffectItem* pItem = other.m_oEffects[i];
        SND_tdstEffectSettings stSettings;
        if (i < other.m_oSettings.GetCount()) stSettings = other.m_oSettings[i];
        // A missing item is replaced by one with id 0xFFFFFFFF, and missing settings by default
        // ones, so positions in the copy match those in the source.
        AppendEffect(pItem ? *pItem : SND_tdstEffectItem{0xFFFFFFFFu, 0}, stSettings);
    }
    m_ulChainChanged = other.m_ulChainChanged;
    m_ulParamsChanged = other.m_ulParamsChanged;
    m_ulEnablesChanged = other.m_ulEnablesChanged;
    return *this;
}

// The list owns its items, so they are freed before the pointers are dropped.
void SND_EffectChainDesc::ClearEffects() {
    for (SND_tdstEffectItem* pItem : m_oEffects) SND_fn_vFreeSnd(pItem);
    m_oEffects.Clear();
    m_oSettings.Clear();
}

// Stores a private heap copy of the item. Both lists grow together, which keeps an effect and its
// settings at the same index.
void SND_EffectChainDesc::AppendEffect(const SND_tdstEffectItem& stItem, const SND_tdstEffectSettings& stSettings) {
    auto* pItem = static_cast<SND_tdstEffectItem*>(SND_fn_pvMallocSnd(sizeof(SND_tdstEffectItem), 4));
    *pItem = stItem;
    m_oEffects.PushBack(pItem);
    m_oSettings.PushBack(stSettings);
}

// ---- CPath -----------------------------------------------------------------------------------

CPath::~CPath() { m_hResource.Release(); }

bool CPath::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == SND_k_ulKindPcm16 && (stFormat.ulChannels == 1 || stFormat.ulChannels == 2);
}

// An unsupported format returns 0 and leaves the current one in place.
int32_t CPath::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!IsFormatValid(stFormat)) return 0;
    m_stFormat = stFormat;
    return 1;
}

// One finished output is enough. Null outputs are skipped, and a path without outputs is never
// finished.
bool CPath::IsFinished() {
    bool bFinished = false;
    for (uint32_t i = 0; i < m_ulOutputCount; ++i) {
        CTool* pTool = GetOutputTool(i);
        if (!pTool || bFinished) continue;
        bFinished = pTool->IsFinished();
    }
    return bFinished;
}

// Pairs an explicit destructor call with the sound free, then nulls the caller's pointer, so a
// second call with it does nothing.
void SND_fn_vDeletePath(CPath** ppPath) {
    if (!ppPath || !*ppPath) return;
    CPath* pPath = *ppPath;
    pPath->~CPath();
    SND_fn_vFreeSnd(pPath);
    *ppPath = nullptr;
}

SndReal SND_fn_rClampStreamedPitch(SndReal rPitch, bool bStreamed, SND_tdeStreamedPitchKind eKind,
                                   uint32_t ulResourceId) {
    if (!bStreamed || rPitch <= SND_k_rOne) return rPitch;
    char acText[256];
    switch (eKind) {
    case SND_E_STREAMED_PITCH_SAMPLE:
        std::snprintf(acText, sizeof acText,
                      "Pitch factor cannot be greater than 1.0 for streamed resource 0x%x.\nPitch ratio will be clamp to 1.0)",
                      ulResourceId);
        break;
    case SND_E_STREAMED_PITCH_LOOPING:
        std::snprintf(acText, sizeof acText,
                      "Pitch factor cannot be greater than 1.0 for streamed resources 0x%x.\nPitch ratio will be clamp to 1.0)",
                      ulResourceId);
        break;
    default:
        std::snprintf(acText, sizeof acText,
                      "Pitch factor cannot be more than 1.0 for stream resource.\nPitch ratio will be clamp to 1.0)");
        break;
    }
    SND_fn_vDisplayErrorEx(SND_k_ulErrPitchLimit, acText, 3);
    return SND_k_rOne;
}

// ---- CEffectPath -----------------------------------------------------------------------------

CEffectPath::~CEffectPath() { destroyEffects(); }

// Delete takes the address of the list entry, hence the loop by reference. The input id is reset
// as well, since it belonged to the first effect just deleted.
void CEffectPath::destroyEffects() {
    for (TEffect*& pEffect : m_oEffects) TEffect::Delete(&pEffect);
    m_oEffects.Clear();
    m_lInput = -1;
}

// Replaces any existing chain. All effects are created with the input tool's format. An empty
// description succeeds, and the input tool then serves directly as the output.
HRESULT CEffectPath::Build(const SND_EffectChainDesc& stDesc, CTool* const* ppInput) {
    destroyEffects();
    if (!ppInput || !*ppInput) return E_FAIL;
    m_pInputTool = *ppInput;
    SND_tdstAudioFormat stFormat;
    m_pInputTool->GetFormat(&stFormat);
    CEffectManager* pManager = CEffectManager::GetInstance();
    const uint32_t ulCount = stDesc.GetEffectCount();
    HRESULT hr = S_OK;
    for (uint32_t i = 0; i < ulCount && hr == S_OK; ++i) {
        const SND_tdstEffectItem* pItem = stDesc.GetEffect(i);
        TEffect* pEffect = nullptr;
        if (!pItem || !pManager->IsRegistered(pItem->ulEffectId) || TEffect::Create(&pEffect, stFormat) != 0) {
            hr = E_FAIL;
            break;
        }
        // An effect without instance still takes its place in the chain and
        // passes its data through.
        if (FAILED(pEffect->CreateEffect(*pItem))) hr = E_FAIL;
        // Added even if CreateEffect failed, so that destroyEffects will release it.
        m_oEffects.PushBack(pEffect);
    }
    if (hr == S_OK) {
        // Links from the back and stops at index 1: with three effects, 2 takes its data from 1,
        // then 1 from 0. Effect 0 is left out because it is fed by the path's input tool below.
        for (uint32_t i = m_oEffects.GetCount(); i-- > 1;) {
            m_oEffects[i]->RemoveInput(0);
            if (m_oEffects[i]->AddInput(m_oEffects[i - 1]) == -1) {
                hr = E_FAIL;
                break;
            }
        }
        m_lInput = -1;
    }
    if (hr == S_OK && m_oEffects.GetCount()) {
        if (m_lInput != -1) m_oEffects[0]->RemoveInput(m_lInput);
        m_lInput = m_oEffects[0]->AddInput(m_pInputTool);
        if (m_lInput == -1) hr = E_FAIL;
    }
    if (hr != S_OK) m_pInputTool = nullptr;
    return hr;
}

// Only indices present in both lists are handled; surplus settings or effects are left alone. A
// rejected parameter stops the work at once, and the values set before it remain in force.
HRESULT CEffectPath::SetFXParams(const VeskVector<SND_tdstEffectSettings>& oSettings) {
    const uint32_t ulCount = oSettings.GetCount() < m_oEffects.GetCount() ? oSettings.GetCount() : m_oEffects.GetCount();
    for (uint32_t i = 0; i < ulCount; ++i) {
        TEffect* pEffect = m_oEffects[i];
        const SND_tdstEffectSettings& stSettings = oSettings[i];
        const auto& oMap = stSettings.oMap;
        for (auto* p = oMap.First(); p != oMap.End(); p = oMap.Next(p)) {
            if (FAILED(pEffect->SetEffectParameter(p->key, p->value))) {
                SND_fn_vDisplayErrorEx(SND_k_ulErrFatal, "CEffectPath::SetFXParams -> Problem setting parameters", 3);
                return E_FAIL;
            }
        }
        // Only the low byte of the word carries the enable value, so 0x0101 counts as 1.
        const uint8_t ucEnable = static_cast<uint8_t>(stSettings.ulWord);
        if (ucEnable != pEffect->GetEnableByte())
            pEffect->SetEnabled(ucEnable);
    }
    return S_OK;
}

// An empty chain counts as disabled, since there is no enabled effect in it.
bool CEffectPath::AreAllEffectsDisabled() const {
    for (TEffect* pEffect : m_oEffects)
        if (pEffect && pEffect->IsEnabled()) return false;
    return true;
}

void CEffectPath::ResetEffects() {
    for (TEffect* pEffect : m_oEffects)
        if (pEffect) pEffect->Reset();
}

// The index is ignored because the chain has a single output.
CTool* CEffectPath::GetOutputTool(uint32_t) {
    return m_oEffects.GetCount() ? m_oEffects[m_oEffects.GetCount() - 1] : m_pInputTool;
}
