#pragma once
// IMA ADPCM in the engine's own layout: a 28-byte header, ten frames of plain
// PCM, then one continuous run of 4-bit codes (mono two samples a byte, high
// nibble first; stereo one frame a byte, left in the high nibble), and an
// optional final sample for a mono sound of odd length.
#include <cstdint>

#include "sound/dsp/detail/SNDcodeddecoder.h"

constexpr uint32_t SND_k_ulImaHeaderSize = 28;
constexpr uint32_t SND_k_ulImaVersion = 5;
constexpr uint32_t SND_k_ulImaPcmHeadFrames = 10;
constexpr uint32_t SND_k_ulImaMaxStepIndex = 88;

struct SND_tdstImaChannel {
    int16_t wPredictor;
    uint8_t ucIndex;
};

// One nibble of a channel: the new predictor, which is also the sample.
int16_t SND_fn_wImaDecodeNibble(SND_tdstImaChannel* pState, uint8_t ucNibble);
// The engine's encoder of the same arithmetic: codes for the frames (mono
// needs an even count), packed as the decoder reads them; the states carry
// on from call to call. Writes frames * channels / 2 bytes.
void SND_fn_vImaEncode(const int16_t* pwSamples, uint32_t ulFrames, uint32_t ulChannels,
                       SND_tdstImaChannel* pStates, uint8_t* pucOut);

class TImaAdpcm : public TCodedDecoder {
public:
    TImaAdpcm();
    ~TImaAdpcm() override;
    static int32_t CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                                  const SND_tdhToolResource& hResource);

    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    void SetPosition(SndReal rSeconds) override;
    float GetPosition() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;
    void Reset() override;

private:
    friend class TCodedDecoder;
    static void ReleaseInstance(TDecoder** ppDecoder);
    bool Prepare() override;
    // False (finished, reported) when the header is refused.
    bool TakeHeader(const uint8_t* pucHeader);
    // The data has ended: what is left to write is the pending sample and,
    // for a mono sound of odd length, the final one.
    void BeginEnd();
    // Writes what is left of them that fits after *pulWritten; true once
    // nothing is left.
    bool WriteEnd(int16_t* pwOut, uint32_t ulRoom, uint32_t* pulWritten);

    uint32_t m_ulFrameShift = 0;
    uint32_t m_ulPosition = 0;
    uint8_t* m_pucBuffer = nullptr;
    uint32_t m_ulBufferSize = 0;
    SND_tdstImaChannel m_a_stChannels[2] = {};
    uint8_t m_a_ucHeader[SND_k_ulImaHeaderSize] = {};
    bool m_bHeaderRead = false;
    bool m_bStereo = false;
    uint32_t m_ulPcmHeadLeft = SND_k_ulImaPcmHeadFrames;
    int16_t m_wPending = 0;
    bool m_bPending = false;
    bool m_bEndPending = false;
    bool m_bFinalLeft = false;
};
