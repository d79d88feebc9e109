#pragma once
// Effects in the tool graph: the registry of effect classes, chain handles,
// the four built-in effects (low-pass, band-pass, occlusion filter and a
// sniffer that does nothing) and TEffect, the tool that runs one instance.
#include <cstdint>

#include "sound/core/SNDcore.h"
#include "sound/dsp/detail/SNDsoundparam.h"
#include "sound/dsp/detail/SNDtool.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

// A list of effect item copies; null when none.
using VESKFXCHAINHANDLE = VeskVector<SND_tdstEffectItem*>*;

class CEffectManager {
public:
    // Made on first use, thread-safely; lives until program exit.
    static CEffectManager* GetInstance();

    HRESULT RegisterEffect(const SND_tdstEffectCallbacks& stPair, uint32_t* pulId);
    HRESULT UnregisterEffect(uint32_t ulId);
    bool IsRegistered(uint32_t ulId) const;
    HRESULT CreateEffect(const SND_tdstEffectItem& stItem, IVeskEffect** ppEffect);
    HRESULT DestroyEffect(const SND_tdstEffectItem& stItem, IVeskEffect** ppEffect);
    uint32_t GetRegisteredCount() const { return m_oEffects.GetCount(); }

    ~CEffectManager();

private:
    CEffectManager() = default;
    VeskMap<uint32_t, SND_tdstEffectCallbacks> m_oEffects;
    uint32_t m_ulNextId = 0;
};

HRESULT SND_RegisterEffect(const SND_tdstEffectCallbacks& stPair, uint32_t* pulId);
HRESULT CreateEffectChain(uint8_t ucCount, const SND_tdstEffectItem* const* ppItems, VESKFXCHAINHANDLE* phChain);
HRESULT DestroyEffectChain(VESKFXCHAINHANDLE* phChain);

// The built-ins, registered and unregistered by the voices' start and stop:
// low-pass, band-pass, occlusion, sniffer, in that order.
enum : uint32_t { SND_k_ulBuiltInLowPass, SND_k_ulBuiltInBandPass, SND_k_ulBuiltInOcclusion, SND_k_ulBuiltInSniffer };
HRESULT SND_fn_lRegisterBuiltInEffects(uint32_t a_ulIds[4]);
void SND_fn_vUnregisterBuiltInEffects(uint32_t a_ulIds[4]);
// {occlusion, 0} then {low-pass, 0}, kept in SND_g_hBuiltInEffectChain.
HRESULT SND_fn_lCreateBuiltInEffectChain(const uint32_t a_ulIds[4]);
void SND_fn_vDestroyBuiltInEffectChain();
extern VESKFXCHAINHANDLE SND_g_hBuiltInEffectChain;

// ---- The built-in effects --------------------------------------------------------------------

enum : uint32_t {
    SND_k_ulEffectEnabled = 0x10,
    SND_k_ulEffectActive = 0x1,
};

// A filter's state: the state word, the class word, its own address, the
// coefficients, the input gain and two samples of history per channel for
// eight channels.
struct SND_tdstFilterState {
    uint32_t ulState;
    uint32_t ulClass;
    void* pvSelf;
    float a0, a1, a2, c3, c4;
    float fGain;
    float a_fInput[16];
    float a_fOutput[16];
};

constexpr uint32_t SND_k_ulFilterChannels = 8;

class Butterworth {
public:
    explicit Butterworth(uint32_t ulArgument);
    virtual ~Butterworth();
    Butterworth(const Butterworth&) = delete;
    Butterworth& operator=(const Butterworth&) = delete;
    // In place, channel by channel, while enabled and active. A block of more
    // channels than the history holds is left untouched.
    void Process(uint32_t ulChannels, uint32_t ulFrames, float* pfData);
    SND_tdstFilterState* GetState() const { return m_pState; }

protected:
    SND_tdstFilterState* m_pState;
    uint32_t m_ulArgument;
};

class ButterworthLowPass : public Butterworth {
public:
    using Butterworth::Butterworth;
    void SetCoefficients(uint32_t ulRate, float fCutoff, float fGainDb);
};

class ButterworthBandPass : public Butterworth {
public:
    using Butterworth::Butterworth;
    void SetCoefficients(uint32_t ulRate, float fBandwidth, float fCentre, float fGainDb);
};

class CVESKLowPassEffect : public IVeskEffect {
public:
    explicit CVESKLowPassEffect(uint32_t ulArgument) : m_oFilter(ulArgument) {}
    HRESULT GetDataLayout(uint32_t* pulLayout) override;
    HRESULT SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) override;
    void Enable(uint8_t ucFlag) override;
    void* Prepare(uint32_t ulRate) override;
    HRESULT Process(SND_tdstEffectBlock* pBlock) override;
    const ButterworthLowPass& GetFilter() const { return m_oFilter; }

private:
    bool m_bDirty = true;
    float m_fGain = 0.0f;
    float m_fCutoff = 20000.0f;
    ButterworthLowPass m_oFilter;
};

class CVESKBandPassEffect : public IVeskEffect {
public:
    explicit CVESKBandPassEffect(uint32_t ulArgument) : m_oFilter(ulArgument) {}
    HRESULT GetDataLayout(uint32_t* pulLayout) override;
    HRESULT SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) override;
    void Enable(uint8_t ucFlag) override;
    void* Prepare(uint32_t ulRate) override;
    HRESULT Process(SND_tdstEffectBlock* pBlock) override;
    const ButterworthBandPass& GetFilter() const { return m_oFilter; }

protected:
    void update(uint32_t ulRate);
    bool m_bDirty = true;
    float m_fGain = 0.0f;
    float m_fCentre = 20000.0f;
    float m_fBandwidth = 20000.0f;
    ButterworthBandPass m_oFilter;
};

class CVESKOcclusionEffect : public CVESKBandPassEffect {
public:
    using CVESKBandPassEffect::CVESKBandPassEffect;
    HRESULT SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) override;
    HRESULT Process(SND_tdstEffectBlock* pBlock) override;
    uint32_t GetMode() const { return m_ulMode; }

private:
    uint32_t m_ulMode = 0;
};

class CVESKSnifferEffect : public IVeskEffect {
public:
    CVESKSnifferEffect() { m_a_ulState[0] = 0x11, m_a_ulState[1] = 0x10002; }
    HRESULT GetDataLayout(uint32_t* pulLayout) override;
    HRESULT SetParameter(uint8_t, uint32_t, const void*) override { return S_OK; }
    void Enable(uint8_t ucFlag) override;
    void* Prepare(uint32_t) override { return m_a_ulState; }
    HRESULT Process(SND_tdstEffectBlock*) override { return S_OK; }

private:
    uint32_t m_a_ulState[2] = {};
};

// ---- TEffect ---------------------------------------------------------------------------------

// Runs one effect instance on planar float data. Without an instance (a
// creation that made none) the data passes through.
class TEffect : public CSingleInputTool {
public:
    ~TEffect() override;
    static int32_t Create(TEffect** ppTool, const SND_tdstAudioFormat& stFormat);
    static void Delete(TEffect** ppTool);

    HRESULT CreateEffect(const SND_tdstEffectItem& stItem);
    HRESULT SetEffectParameter(uint8_t ucId, const SND_tdstEffectParamValue& stValue);
    bool IsEnabled() const { return m_ucEnabled != 0; }
    uint8_t GetEnableByte() const { return m_ucEnabled; }
    // Stores the flag and passes it to the instance.
    void SetEnabled(uint8_t ucFlag);
    IVeskEffect* GetEffect() const { return m_pEffect; }

    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    int32_t RemoveInput(int32_t lId) override;
    void SetVolume(SndReal) override {}
    void SetPosition(SndReal) override {}
    float GetPosition() override { return -1.0f; }
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

private:
    IVeskEffect* m_pEffect = nullptr;
    SND_tdstEffectItem m_stItem = {};
    uint8_t m_ucEnabled = 1;
    float* m_pfInterleaved = nullptr;
    uint32_t m_ulInterleavedCapacity = 0;
};

// The core's locked effect entries reach the manager through these entries
// of its service table.
void SND_fn_vFillEffectServices(SND_st_CoreServices* pServices);
