#pragma once
// The engine's own ADPCM: log-domain quantised differences in blocks, with a
// state record of every channel at the start of each period of blocks so
// that decoding can restart there. Mode 1 codes 4 bits with an adaptive
// two-pole, four-zero predictor; other modes code 6 bits with a fixed
// second-order reconstruction. Stereo may be coded as sum and difference.
#include <cstdint>

#include "sound/dsp/detail/SNDcodeddecoder.h"

constexpr uint32_t SND_k_ulAdpcmPrefixSize = 8;
constexpr uint32_t SND_k_ulAdpcmHeaderSize = 48;
constexpr uint32_t SND_k_ulAdpcmVersion = 8;
constexpr uint32_t SND_k_ulAdpcmStateSize = 52;
constexpr uint32_t SND_k_ulAdpcmMaxChannels = 6;

// One channel's decoder state; its 52-byte record is the same in the data.
struct SND_tdstAdpcmChannel {
    int32_t lScale;        // y
    int32_t lEstimate1;    // mode 1: sez of the previous sample; else the first-output value
    int32_t lEstimate2;    // mode 1: sez two samples back
    int16_t a_wPole[2];    // a1, a2
    int16_t a_wZero[4];    // b1 to b4
    int16_t a_wSr[2];      // mode 1: sr1, sr2
    int16_t a_wDq[5];      // mode 1: dq1 to dq5, newest first
    int32_t lPrevSample;   // other modes
    int32_t lPrevDiff;     // other modes
};

void SND_fn_vAdpcmReadState(const uint8_t* pucRecord, bool bMode1, SND_tdstAdpcmChannel* pState);
void SND_fn_vAdpcmWriteState(const SND_tdstAdpcmChannel& stState, bool bMode1, uint8_t* pucRecord);
// One code with a channel's state: the output sample (the low 16 bits).
int16_t SND_fn_wAdpcmDecode4(SND_tdstAdpcmChannel* pState, uint32_t ulCode);
int16_t SND_fn_wAdpcmDecode6(SND_tdstAdpcmChannel* pState, uint32_t ulCode);
// Sum and difference to left and right, saturated.
void SND_fn_vAdpcmSumDifference(int32_t lA, int32_t lB, int16_t* pwLeft, int16_t* pwRight);
// The state a decoder starts a channel with.
SND_tdstAdpcmChannel SND_fn_stAdpcmInitialState(uint32_t ulChannel);

class TAdpcm : public TCodedDecoder {
public:
    TAdpcm();
    ~TAdpcm() override;
    static int32_t CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                                  const SND_tdhToolResource& hResource);

    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    void SetPosition(SndReal rSeconds) override;
    float GetPosition() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;
    void Reset() override;

private:
    friend class TCodedDecoder;
    static void ReleaseInstance(TDecoder** ppDecoder);
    // 0 when the header is taken; else the result to answer.
    int32_t ReadHeader();
    // Reads exactly the count (strict); the source's result.
    int32_t ReadBytes(uint8_t* pucDest, uint32_t ulCount, uint32_t* pulGot);
    void DecodeBlock(uint32_t ulCodes);
    void Refuse(const char* szWhat);
    uint32_t BlockBytes(uint32_t ulCodes) const { return ulCodes * m_ulBits / 8 + 1; }

    uint8_t m_a_ucHeader[SND_k_ulAdpcmHeaderSize] = {};
    uint32_t m_ulMode = 0, m_ulChannels = 0, m_ulSumDiff = 0, m_ulBits = 0;
    uint32_t m_ulCodesPerBlock = 0, m_ulBlocksPerPeriod = 0, m_ulBlocks = 0, m_ulLastCodes = 0;
    uint32_t m_ulTotalFrames = 0;
    SND_tdstAdpcmChannel m_a_stStates[SND_k_ulAdpcmMaxChannels] = {};
    uint8_t* m_pucBlock = nullptr;
    uint32_t m_ulBlockSize = 0;
    int16_t* m_pwFrames = nullptr;  // decoded frames not yet delivered start at m_ulFrameAt
    uint32_t m_ulFramesSize = 0;
    uint32_t m_ulFrameAt = 0;
    uint32_t m_ulFramesLeft = 0;
    uint8_t m_a_ucCarry[SND_k_ulAdpcmStateSize * SND_k_ulAdpcmMaxChannels] = {};
    uint32_t m_ulCarried = 0;
    uint32_t m_ulFrameSize = 0;
    bool m_bHeaderRead = false;
    bool m_bFirstPeriod = false;
    bool m_bFirstFrame = false;
    int16_t m_a_wFirstFrame[SND_k_ulAdpcmMaxChannels] = {};
    uint32_t m_ulBlockIndex = 0;
    uint32_t m_ulBlocksSince = 0;
    uint32_t m_ulPosition = 0;
    bool m_bSeekPending = false;
    uint32_t m_ulSkip = 0;
    bool m_bEnd = false;
};
