#pragma once
// The contact synthesis's small graphs: the impact noise (an enveloped noise
// burst through two all-pole filters, scaled, mixed with a tic) and the
// multi-modal resonator (excitations grouped by the mode table they drive,
// one mixer and one resonator bank per group, the groups mixed).
#include <cstdint>

#include "sound/dsp/detail/SNDadder.h"
#include "sound/dsp/detail/SNDsynth.h"
#include "sound/dsp/detail/SNDvolpan.h"

// The impact noise table of a synthesis resource: an order N, then N floats
// that both filters take as their all-pole set.
struct SND_tdstImpactNoiseTable {
    uint32_t ulOrder;
    const float* pfCoefficients;
};

class TImpactNoiseGenerator : public CTool {
public:
    ~TImpactNoiseGenerator() override;
    static int32_t Create(TImpactNoiseGenerator** ppTool, const SND_tdstAudioFormat& stFormat);

    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    float GetPosition() override;
    void Pause() override;
    void Resume() override;
    bool IsFinished() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    void Trigger(float fAmplitude, float fNoiseDecay, float fTicHz, float fNoiseGain,
                 const SND_tdstImpactNoiseTable* pTable);
    void Stop();
    TNoiseGenerator* GetNoise() const { return m_pNoise; }

private:
    bool Build();
    void ReleaseAll();

    TVolPan* m_pVolPan = nullptr;
    TNoiseGenerator* m_pNoise = nullptr;
    TIIRFilter* m_pFirst = nullptr;
    TIIRFilter* m_pSecond = nullptr;
    TTicGenerator* m_pTic = nullptr;
    TAdder* m_pMixer = nullptr;
};

class TMultiModalResonator : public CTool {
public:
    ~TMultiModalResonator() override;
    static int32_t Create(TMultiModalResonator** ppTool, const SND_tdstAudioFormat& stFormat);

    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    float GetPosition() override { return -1.0f; }
    bool IsFinished() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    // The excitation's key, or -1.
    int32_t AddExcitation(CTool* pTool, const SND_tdstModeTable* pTable);
    void SetExcitation(int32_t lKey, float fGain, const SND_tdstModeTable* pTable);
    void UpdateAllCoefficients();

    uint32_t GetGroupCount() const { return m_ulGroups; }
    // The group index of a key, -1 when none holds it.
    int32_t GetGroupOf(int32_t lKey) const;

private:
    struct Excitation {
        CTool* pTool;
        int32_t lKey;
        int32_t lInputId;
        Excitation* pNext;
    };
    struct Group {
        TAdder* pMixer;
        SND_tdstAudioFormat stFormat;
        TModalResonator* pResonator;
        Excitation* pExcitations;
        const SND_tdstModeTable* pTable;
        Group* pNext;
    };
    // The group for a table: its own, the first empty one, or a new one.
    Group* GroupFor(const SND_tdstModeTable* pTable);
    bool Join(Group* pGroup, CTool* pTool, int32_t lKey);
    void FreeGroup(Group* pGroup);

    Group* m_pFirst = nullptr;
    Group* m_pLast = nullptr;
    uint32_t m_ulGroups = 0;
    TAdder* m_pOutput = nullptr;
    int32_t m_lNextKey = 1;
};
