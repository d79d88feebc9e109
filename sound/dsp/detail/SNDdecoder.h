#pragma once
// Decoders turn the coded bytes of a source into 16-bit sample frames for a
// voice's tool chain. The codec word of a resource picks the class.
#include "sound/dsp/detail/SNDtool.h"

enum : uint32_t {
    SND_k_ulCodecPcm = 1,
    SND_k_ulCodecAdpcm = 2,
    SND_k_ulCodecImaAdpcm = 3,
    SND_k_ulCodecOggVorbis = 4,
};

class TDecoder : public CTool {
public:
    using tdfnRelease = void (*)(TDecoder** ppDecoder);

    // Codec 1 to 4 with the owner's format and the resource; any other codec
    // reports error 24. 0 and the decoder, or -1 and nothing.
    static int32_t Create(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat, uint32_t ulCodec,
                          const SND_tdhToolResource& hResource);
    // Destroys through the concrete class's release function, frees, clears.
    static void Release(TDecoder** ppDecoder);

    // A creator of one codec; the factory table is filled with the codecs built.
    using tdfnCreate = int32_t (*)(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                                   const SND_tdhToolResource& hResource);

protected:
    tdfnRelease m_pfnRelease = nullptr;
};

// Uncompressed 16-bit PCM: the source writes straight into the caller's buffer.
class TPCM : public TDecoder {
public:
    TPCM();
    static int32_t CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                                  const SND_tdhToolResource& hResource);

    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    void SetPosition(SndReal rSeconds) override;
    float GetPosition() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;
    void Reset() override;

    CTool* GetInput() const { return m_pInput; }
    uint32_t GetFramePosition() const { return m_ulPosition; }

private:
    static void ReleaseInstance(TDecoder** ppDecoder);

    CTool* m_pInput = nullptr;
    SND_tdstToolRequest m_stReadRequest = {};
    uint32_t m_ulFrameShift = 0;
    uint32_t m_ulPosition = 0;
};
