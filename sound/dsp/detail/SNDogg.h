#pragma once
// Ogg Vorbis sound data: the bytes are pulled from the source 512 at a time
// into the Ogg sync layer, packets go through the Vorbis synthesis, and the
// float output becomes 16-bit interleaved frames. The library states stay in
// the source file.
#include <cstdint>

#include "sound/dsp/detail/SNDcodeddecoder.h"

// One float sample as the decoder writes it: trunc(x * 32767) saturated, or
// with the four-at-a-time path, x limited to -1..1 first.
int16_t SND_fn_wOggSample(float fValue, bool bClampFirst);
// SND_fn_wOggSample with the clamp first, over ulCount samples written
// ulStride apart: the same values, in a loop without calls or branches.
void SND_fn_vOggClampedSamples(const float* pfIn, uint32_t ulCount, int16_t* pwOut, uint32_t ulStride);

struct SND_tdstOggStates;

class TOggVorbis : public TCodedDecoder {
public:
    TOggVorbis();
    ~TOggVorbis() override;
    static int32_t CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                                  const SND_tdhToolResource& hResource);

    void SetPosition(SndReal rSeconds) override;
    float GetPosition() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;
    void Reset() override;

    // The four-at-a-time conversion, chosen at every creation.
    static bool IsSseConversion();

private:
    friend class TCodedDecoder;
    static void ReleaseInstance(TDecoder** ppDecoder);
    bool Prepare() override;
    // Pulls 512 bytes into the sync layer: the source's result, *pulGot the bytes.
    int32_t Feed(uint32_t* pulGot);
    // The resumable header stage: 1 ready, 0 not yet (the result to answer
    // in *plResult), -1 failed (reported).
    int32_t Headers(int32_t* plResult);
    void Fail();
    void ReleaseStates();
    void Convert(int16_t* pwOut, float** ppfPcm, uint32_t ulFrames) const;

    SND_tdstOggStates* m_pStates = nullptr;
    bool m_bReady = false;
    bool m_bSyncStarted = false;
    bool m_bStreamStarted = false;
    bool m_bSynthesisStarted = false;
    uint32_t m_ulHeaderPackets = 0;
    int32_t m_lNearEnd = 0;
    int32_t m_lEnd = 0;
    uint32_t m_ulPosition = 0;
    uint32_t m_ulBytesRead = 0;
    bool m_bPacketPending = false;
};
