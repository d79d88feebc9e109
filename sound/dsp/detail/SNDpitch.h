#pragma once
// The pitch shifter: resamples its input to its own rate and changes the
// pitch at the same time. The read position is fixed point with a 12-bit
// fraction; the last input frames of a block are kept so that consecutive
// blocks join without a gap or a repeated frame.
#include "sound/dsp/detail/SNDtool.h"

class TPitchShifter : public CTool {
public:
    TPitchShifter() = default;
    ~TPitchShifter() override;

    int32_t AddInput(CTool* pInput) override;
    int32_t ModifyInput(CTool* pInput, int32_t lId) override;
    int32_t RemoveInput(int32_t lId) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t SetFormat(const SND_tdstAudioFormat& stFormat) override;
    void SetPosition(SndReal rSeconds) override;
    float GetPosition() override;

    // With 1, allows the shortcuts only where the step is a whole number, a
    // half or a quarter.
    virtual void SetFastPath(int32_t lAllow);
    virtual void SetNearestNeighbour(int32_t lNearest);
    // 16.16 ratio; outside [0.008, 128] reported (error 29) and clamped.
    // Nonzero exactly when the step is not 1.0.
    virtual int32_t SetPitch(SndReal rRatio);

    uint32_t GetStep() const { return m_ulStep; }
    uint32_t GetPitch() const { return m_ulPitch; }
    uint32_t GetPhase() const { return m_ulPhase; }
    bool IsFastPathAllowed() const { return m_bFastPath; }
    CTool* GetInput() const { return m_pInput; }

protected:
    // Each writes ulFrames output frames from the work buffer starting at the
    // current phase.
    virtual void ResampleWhole(int16_t* pOut, uint32_t ulFrames) = 0;
    virtual void ResampleHalfQuarter(int16_t* pOut, uint32_t ulFrames) = 0;
    virtual void ResampleLinear(int16_t* pOut, uint32_t ulFrames) = 0;

    uint32_t m_ulStep = 4096;
    uint32_t m_ulPitch = 4096;
    SndReal m_rRatio = SND_k_rOne;
    uint32_t m_ulChannels = 0;
    uint32_t m_ulPhase = 0;
    bool m_bFastPath = true;
    CTool* m_pInput = nullptr;
    uint32_t m_ulWorkCapacity = 0;
    bool m_bPrime = true;
    uint32_t m_ulBytesPerFrame = 0;
    bool m_bNearestNeighbour = true;
    SND_tdstToolRequest m_stWork = {};
    void* m_pvWorkBlock = nullptr;
    int16_t m_a_wLast[2] = {};
    int16_t m_a_wBeforeLast[2] = {};
};

class TPitchShifterMMX : public TPitchShifter {
public:
    TPitchShifterMMX() { m_bNearestNeighbour = false; }
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

protected:
    void ResampleWhole(int16_t* pOut, uint32_t ulFrames) override;
    void ResampleHalfQuarter(int16_t* pOut, uint32_t ulFrames) override;
    void ResampleLinear(int16_t* pOut, uint32_t ulFrames) override;

private:
    // Resamples what the work buffer holds (ulAvailable frames), at most
    // ulRequested output frames; keeps the history and the new phase.
    uint32_t resample(int16_t* pOut, uint32_t ulRequested, uint32_t ulAvailable);
    const int16_t* work() const { return static_cast<const int16_t*>(m_pvWorkBlock); }
};

int32_t SND_fn_lCreatePitchShifter(TPitchShifter** ppTool, const SND_tdstAudioFormat& stFormat);
