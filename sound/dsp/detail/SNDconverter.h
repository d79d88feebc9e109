#pragma once
// Converts between 16-bit interleaved samples and planar floats. The result
// is left in a buffer and the caller's request is pointed at it; a partner
// converter writes its result straight into the buffer its partner's caller
// gave, so a pair around the effects costs one float buffer.
#include "sound/dsp/detail/SNDtool.h"

class TConverter : public CSingleInputTool {
public:
    enum : uint32_t { k_ulSame = 0, k_ulToFloat = 1, k_ulToPcm = 2, k_ulNoInput = 3 };

    ~TConverter() override;
    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    // Also sets the mode for an accepted input.
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    void SetVolume(SndReal) override {}
    float GetPosition() override { return -1.0f; }
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    uint32_t GetMode() const { return m_ulMode; }

    TConverter* m_pPartner = nullptr;
    void* m_pCallerBuffer = nullptr;

private:
    uint32_t m_ulMode = k_ulNoInput;
    void* m_pvOwn = nullptr;
    uint32_t m_ulOwnCapacity = 0;  // bytes
};

int32_t SND_fn_lCreateConverter(TConverter** ppTool, const SND_tdstAudioFormat& stFormat);
void SND_fn_vDeleteConverter(TConverter** ppTool);

// The conversions, over m frames of c channels.
void SND_fn_vPcm16ToPlanarFloat(float* pOut, const int16_t* pIn, uint32_t ulFrames, uint32_t ulChannels);
// Rounded to nearest (ties to even) and saturated to 16 bits; not a number gives 0.
void SND_fn_vPlanarFloatToPcm16(int16_t* pOut, const float* pIn, uint32_t ulFrames, uint32_t ulChannels);
