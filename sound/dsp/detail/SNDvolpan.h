#pragma once
// Volume and pan: scales the input by a master volume and a left and a right
// gain, and spreads a mono input over a stereo output. Gains are applied in
// 2.14 fixed point.
#include "sound/dsp/detail/SNDtool.h"

class TVolPan : public CTool {
public:
    TVolPan() = default;

    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    // Same kind and rate; a stereo input only on a stereo tool.
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    // The master volume from a level in dB (16.16).
    void SetVolume(SndReal rDecibel) override;
    void SetPosition(SndReal rSeconds) override;
    float GetPosition() override;

    // 16.16 linear.
    virtual void SetPanGains(SndReal rLeft, SndReal rRight);
    virtual void GetPanGains(SndReal* prLeft, SndReal* prRight) const;
    // Master x pan, as computed at the last pull.
    virtual void GetEffectiveGains(SndReal* prLeft, SndReal* prRight) const;

    SndReal GetMasterVolume() const { return m_rMaster; }
    CTool* GetInput() const { return m_pInput; }

protected:
    CTool* m_pInput = nullptr;
    uint32_t m_ulInputBytesPerFrame = 2;
    uint32_t m_ulOutputBytesPerFrame = 2;
    uint32_t m_ulInputChannels = 1;
    SndReal m_rMaster = SND_k_rOne;
    SndReal m_rEffectiveLeft = SND_k_rOne;
    SndReal m_rEffectiveRight = SND_k_rOne;
    int32_t m_lKernelLeft = 0x4000;
    int32_t m_lKernelRight = 0x4000;
    SndReal m_rPanLeft = SND_k_rOne;
    SndReal m_rPanRight = SND_k_rOne;
};

class TVolPanMMX : public TVolPan {
public:
    ~TVolPanMMX() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

private:
    SND_tdstToolRequest m_stScratch = {};
    void* m_pvScratchBlock = nullptr;
    uint32_t m_ulScratchCapacity = 0;
};

int32_t SND_fn_lCreateVolPan(TVolPan** ppTool, const SND_tdstAudioFormat& stFormat);
void SND_fn_vDeleteVolPan(TVolPan** ppTool);
