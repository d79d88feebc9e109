#pragma once
// The last tool of a voice's chain: runs the voice's effects on float data,
// with the occlusion band filter and the low-pass always appended. The band
// stands for the walls between sound and listener, the low-pass for the
// obstruction of the direct path; changes of the walls are smoothed over
// 0.25 s. With every effect disabled the input passes through unconverted.
#include "sound/dsp/detail/SNDconverter.h"
#include "sound/dsp/detail/SNDpath.h"
#include "sound/include/SNDinclude.h"

// A band as the occlusion computes it; laid out like the material's fields.
struct SND_tdstOcclusionBand {
    float fCentre;
    float fBandwidth;
    float fGain;
    uint32_t ulFlags;
};

void SND_fn_vAddOcclusionMaterial(float fWeight, SND_tdstOcclusionBand* pBand, const SND_tdstOcclusionBand& stMaterial);
void SND_fn_vMergeOcclusionPath(float fWeight, SND_tdstOcclusionBand* pResult, const SND_tdstOcclusionBand& stBand);

class TEffectChain : public CTool {
public:
    ~TEffectChain() override;

    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    // Creates (or reformats) the two converters.
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    void SetVolume(SndReal) override {}
    float GetPosition() override { return -1.0f; }
    void Reset() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    int32_t SetChainDesc(const SND_EffectChainDesc& stDesc);
    void SetOcclusion(const SND_OcclusionDesc* pOcclusion);
    int32_t PushParameters(bool bForce);

    const SND_tdstOcclusionBand& GetBand() const { return m_stBand; }
    const SND_EffectChainDesc& GetChainDesc() const { return m_stDesc; }
    CEffectPath& GetEffectPath() { return m_oEffectPath; }
    bool IsSmoothing() const { return m_hTimer != SND_k_hNoTimer; }

private:
    CTool* m_pInput = nullptr;
    int32_t m_lOutputInputId = -1;
    TConverter* m_pInputConverter = nullptr;
    CEffectPath m_oEffectPath;
    TConverter* m_pOutputConverter = nullptr;
    bool m_bDescChanged = true;
    SND_EffectChainDesc m_stDesc;
    bool m_bInitialised = false;
    bool m_bOcclusionChanged = false;
    bool m_bObstructionChanged = false;
    float m_fObstruction = 0.0f;
    SND_tdstOcclusionBand m_stBand = {20000.0f, 20000.0f, 0.0f, 0};
    SND_hTimer m_hTimer = SND_k_hNoTimer;
    uint32_t m_ulMaterialCount = 0;
    float m_fWeightSum = 0.0f;
    SND_tdstOcclusionBand m_stStartBand = {20000.0f, 20000.0f, 0.0f, 0};
};

int32_t SND_fn_lCreateEffectChainTool(TEffectChain** ppTool, const SND_tdstAudioFormat& stFormat);
void SND_fn_vDeleteEffectChainTool(TEffectChain** ppTool);
