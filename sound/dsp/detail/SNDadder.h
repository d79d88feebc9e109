#pragma once
// The mixer: any number of inputs of one format summed into 16-bit PCM with
// saturation, so that a loud mix clips instead of wrapping round. Inputs are
// known by ids that are given once and never reused.
#include "sound/dsp/detail/SNDtool.h"

class TAdder : public CTool {
public:
    TAdder() = default;
    ~TAdder() override;

    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    static constexpr uint32_t GetBufferAlignment() { return 8; }
    uint32_t GetNodeCount() const { return m_ulNodeCount; }

private:
    struct Node {
        CTool* pTool;
        int32_t lId;
        SND_tdstAudioFormat stFormat;
        Node* pNext;
        Node* pPrev;
    };
    using tdfnMix = int32_t (TAdder::*)(SND_tdstToolRequest* pRequest, uint32_t* pulProduced);

    void chooseMix();
    Node* findNode(int32_t lId) const;
    int32_t mixSingle(SND_tdstToolRequest* pRequest, uint32_t* pulProduced);
    int32_t mixPair(SND_tdstToolRequest* pRequest, uint32_t* pulProduced);
    int32_t mixMany(SND_tdstToolRequest* pRequest, uint32_t* pulProduced);

    Node* m_pFirst = nullptr;
    Node* m_pLast = nullptr;
    uint32_t m_ulNodeCount = 0;
    uint32_t m_ulChannels = 0;
    uint32_t m_ulBytesPerFrame = 0;
    int32_t m_lNextId = 1;
    SND_tdstToolRequest m_stScratch = {};
    void* m_pvScratchBlock = nullptr;
    SND_tdstToolRequest m_stAccumulator = {};
    uint32_t m_ulScratchCapacity = 0;
    uint32_t m_ulAccumulatorCapacity = 0;
    tdfnMix m_pfnMix = &TAdder::mixSingle;
};

int32_t SND_fn_lCreateAdder(TAdder** ppAdder, const SND_tdstAudioFormat& stFormat);
void SND_fn_vDeleteAdder(TAdder** ppAdder);

// Merges one input's result into the mix result; false when the input's
// frames are not to be mixed.
bool SND_fn_bMergeMixResult(int32_t* plMix, int32_t lInput);

// The mixing kernels, on byte counts of 16-bit samples; each equals its
// per-sample definition.
void SND_fn_vMixAddSat16(int16_t* pDest, const int16_t* pSrc, uint32_t ulBytes);
void SND_fn_vWiden16To32(int32_t* pAcc, const int16_t* pSrc, uint32_t ulBytes);
void SND_fn_vAccumulate16To32(int32_t* pAcc, const int16_t* pSrc, uint32_t ulBytes);
void SND_fn_vNarrow32To16Sat(int16_t* pDest, const int32_t* pAcc, uint32_t ulBytes);
