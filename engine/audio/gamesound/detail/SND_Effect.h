#pragma once
// The game's own effect in the sound engine's effect chains: BombEffect, a
// second-order Butterworth low-pass filter that muffles the sounds of a sound
// type. The interface registers its create and destroy functions with the
// sound engine at sound start; the sound engine creates one per chain that
// holds it and calls it through IVeskEffect.
#include <cstdint>

#include "sound/include/SNDinclude.h"

namespace UserEffects {

enum : uint32_t {
    // Coefficients valid and the filter changes samples.
    k_ulButterworthActive = 0x1,
    // Switched on by the effect.
    k_ulButterworthEnabled = 0x10,
    k_ulButterworthLowPassKind = 0x20001,
    // Audio channels the history holds; further channels pass unchanged.
    k_ulButterworthChannels = 8,
};

// One filter's state, kept in a block of its own. Output coefficients are
// stored with their sign so that both terms are added.
struct tdstButterworthState {
    uint32_t ulFlags;
    uint32_t ulKind;
    void* pvSelf;
    float a0, a1, a2;
    float c1, c2;
    float fGain;
    // {x[n-1], x[n-2]} and {y[n-1], y[n-2]} per audio channel.
    float a_fInput[2 * k_ulButterworthChannels];
    float a_fOutput[2 * k_ulButterworthChannels];
};

class Butterworth {
public:
    Butterworth();
    virtual ~Butterworth();
    Butterworth(const Butterworth&) = delete;
    Butterworth& operator=(const Butterworth&) = delete;

    tdstButterworthState* GetState() const { return m_pState; }
    // Filters ulFrames samples of one audio channel in place while the state
    // is both active and enabled. The written sample is limited to -1..1; the
    // history keeps the unlimited value.
    void ProcessChannel(uint32_t ulChannel, float* pfSamples, uint32_t ulFrames);

protected:
    tdstButterworthState* m_pState;
};

class ButterworthLowPass : public Butterworth {
public:
    ButterworthLowPass();
    // Recomputes the coefficients for a sample rate, cutoff (Hz) and gain
    // (dB); a cutoff at or near half the rate, or a unity gain with a cutoff
    // of 20 kHz or more, makes the filter inactive.
    void SetCoefficients(uint32_t ulRate, float fCutoff, float fGainDb);
};

}  // namespace UserEffects

class BombEffect : public IVeskEffect {
public:
    // Parameter 0: the cutoff in Hz.
    static constexpr uint8_t k_ucCutoff = 0;
    static constexpr float k_fMinCutoff = 1.0f;
    static constexpr float k_fMaxCutoff = 24000.0f;

    BombEffect() = default;

    // S_OK; the layout is written back only when the word asks for the
    // planar layout (1), which is the one the filter works on.
    HRESULT GetDataLayout(uint32_t* pulLayout) override;
    // Only the cutoff, in 1..24000 Hz; anything else gives E_FAIL and keeps
    // the old value.
    HRESULT SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) override;
    void Enable(uint8_t ucFlag) override;
    // Recomputes the coefficients when a parameter changed since; the state.
    void* Prepare(uint32_t ulRate) override;
    // Filters each audio channel's block in place; with more than eight audio
    // channels the first eight are filtered and the rest pass unchanged.
    HRESULT Process(SND_tdstEffectBlock* pBlock) override;

    float GetCutoff() const { return m_fCutoff; }
    float GetGainDb() const { return m_fGainDb; }
    const UserEffects::ButterworthLowPass& GetFilter() const { return m_oFilter; }

private:
    uint32_t m_ulStale = 1;
    float m_fGainDb = 0.0f;
    float m_fCutoff = k_fMaxCutoff;
    UserEffects::ButterworthLowPass m_oFilter;
};

// The pair registered with the sound engine (SND_tdstEffectCallbacks): the
// creator answers 0 with a new effect; the destroyer runs its destructor and
// frees its block.
HRESULT SND_fn_lCreateBombEffect(uint32_t ulArgument, IVeskEffect** ppEffect);
HRESULT SND_fn_lDestroyBombEffect(uint32_t ulArgument, IVeskEffect* pEffect);
