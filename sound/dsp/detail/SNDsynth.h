#pragma once
// The contact synthesis's tools on 16-bit mono samples: a second-order
// low-pass, a recursive filter of any order, the noise and tic excitations
// and the modal resonator bank. Outputs are clamped to 16 bits, never wrapped.
#include <cstdint>

#include "sound/dsp/detail/SNDtool.h"

// A single-input tool on kind 1 mono frames whose input has its kind and rate.
class CMonoSynthTool : public CSingleInputTool {
public:
    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;

protected:
    void OnInputAdded() override;
    // Pulls n frames of the input into the tool's buffer: the input's result.
    int32_t PullInput(uint32_t ulFrames, uint32_t* pulProduced);
    // The first channel's sample of frame i of the last pull.
    int16_t InputSample(uint32_t i) const { return m_pwPulled[size_t(i) * m_ulInputChannels]; }
    ~CMonoSynthTool() override;

    int16_t* m_pwInput = nullptr;
    const int16_t* m_pwPulled = nullptr;  // where the input left its frames
    uint32_t m_ulInputCapacity = 0;
    uint32_t m_ulInputChannels = 1;
};

// Truncated to an integer; 32767 at or above, -32768 below.
int16_t SND_fn_wSynthClamp(float fValue);

class TBW2LowPassFilter : public CMonoSynthTool {
public:
    void SetCutoff(float fHz);
    void UpdateCoefficients();
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;
    void GetCoefficients(float a_fOut[5]) const;

private:
    float m_fCutoff = -1.0f;
    float m_fY1 = 0, m_fY2 = 0, m_fX1 = 0, m_fX2 = 0;
    float m_fA0 = 0, m_fA1 = 0, m_fA2 = 0, m_fB1 = 0, m_fB2 = 0;
};
int32_t SND_fn_lCreateLowPassTool(TBW2LowPassFilter** ppTool, const SND_tdstAudioFormat& stFormat);

class TIIRFilter : public CMonoSynthTool {
public:
    ~TIIRFilter() override;
    void SetAllPole(const float* pfA, uint32_t ulOrder);
    void SetCoefficients(uint32_t ulOrder, const float* pfA, const float* pfB);
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

private:
    void NewSet(uint32_t ulOrder);
    uint32_t m_ulOrder = 0;
    float* m_pfSet = nullptr;  // a, b, input history, output history: N floats each
    float* m_pfWork = nullptr;
    uint32_t m_ulWorkCapacity = 0;
};
int32_t SND_fn_lCreateIIRFilter(TIIRFilter** ppTool, const SND_tdstAudioFormat& stFormat);

// A generator: no input, kind 1 mono frames.
class CSynthGenerator : public CTool {
public:
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsFinished() override { return !m_bActive; }
    float GetPosition() override;
    bool IsActive() const { return m_bActive; }

protected:
    // The answer of an idle state or an inactive generator; true when answered.
    bool AnswerIdle(uint32_t ulFrames, uint32_t* pulProduced, int32_t* plResult) const;
    bool m_bActive = false;
    uint32_t m_ulSamples = 0;
};

class TNoiseGenerator : public CSynthGenerator {
public:
    static int32_t Create(TNoiseGenerator** ppTool, const SND_tdstAudioFormat& stFormat);
    void Trigger(float fAmplitude, float fDecay);
    void Stop();
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;
    float GetAmplitude() const { return m_fAmplitude; }

private:
    float m_fAmplitude = 0;
    float m_fDecay = 0;
};

class TTicGenerator : public CSynthGenerator {
public:
    static int32_t Create(TTicGenerator** ppTool, const SND_tdstAudioFormat& stFormat);
    void Trigger(float fAmplitude, float fHz);
    void Stop();
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

private:
    float m_fPeakScale = 0;
    float m_fW = 0;
    float m_fRate = 0;
    float m_fAmplitude = 0;
};

// One mode of a body: frequency in Hz, gain, decay rate in 1/s (negative decays).
struct SND_tdstMode {
    float fFrequency;
    float fGain;
    float fDecay;
};
struct SND_tdstModeTable {
    const SND_tdstMode* pModes;
    uint32_t ulCount;
};

class TModalResonator : public CMonoSynthTool {
public:
    TModalResonator();
    ~TModalResonator() override;
    static int32_t Create(TModalResonator** ppTool, const SND_tdstAudioFormat& stFormat);
    void SetGainAndModes(float fGain, const SND_tdstMode* pModes, uint32_t ulCount);
    void UpdateCoefficients();
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;
    bool IsFinished() override { return m_bFinished; }

    // c2, c1, y1, y2, b of a mode.
    const float* GetModeCoefficients(uint32_t ulMode) const { return m_pfCoefficients + 5 * ulMode; }
    // Chooses the four-modes-at-a-time path (tests and benchmarks compare both).
    void SetSsePath(bool bSse) { m_bSse = bSse; }

private:
    void RunScalar(uint32_t ulFrames);
    void RunSse(uint32_t ulFrames);

    uint32_t m_ulModes = 0;
    const SND_tdstMode* m_pModes = nullptr;
    float* m_pfCoefficients = nullptr;
    uint32_t m_ulCoefficientModes = 0;
    float* m_pfAccumulator = nullptr;
    uint32_t m_ulAccumulatorCapacity = 0;
    bool m_bFinished = false;
    bool m_bSse = false;
    float m_fGain = 1.0f;
};
