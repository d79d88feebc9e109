/*
 * Registers, creates and runs sound effects. CEffectManager maps an id to a pair of create and
 * destroy callbacks; the built-in effects use the same registration. A chain is a list of copied
 * effect items, each an id and an argument, not of live effects. TEffect is the tool that owns one
 * live effect: its Process pulls a block from the input, brings it to the layout the effect asks
 * for and lets the effect change it in place. Live effects must be destroyed before their id is
 * unregistered, since the manager finds the destroy callback by that id.
 */
#include "sound/dsp/detail/SNDeffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/include/SNDinclude.h"

namespace {

// szFormat must hold exactly one %d for the value; a text longer than 255 characters is cut.
void effectReport(const char* szFormat, uint32_t ulValue) {
    char acText[256];
    std::snprintf(acText, sizeof acText, szFormat, static_cast<int>(ulValue));
    SND_fn_vDisplayError(SND_k_ulErrFatal, acText);
}

// Reads a parameter as float whatever its kind, so an integer 3 arrives as 3.0. The bytes are
// copied because pvValue need not be aligned for a float. On an unknown kind or a null pointer,
// *pfValue stays unwritten.
bool effectReadFloat(uint32_t ulKind, const void* pvValue, float* pfValue) {
    if (!pvValue) return false;
    if (ulKind == SND_k_ulEffectValueFloat) {
        std::memcpy(pfValue, pvValue, sizeof(float));
    } else if (ulKind == SND_k_ulEffectValueInteger) {
        int32_t l;
        std::memcpy(&l, pvValue, sizeof l);
        *pfValue = static_cast<float>(l);
    } else {
        return false;
    }
    return *pfValue == *pfValue;  // not a number is out of every range
}

bool effectInRange(float f, float fLow, float fHigh) { return f >= fLow && f <= fHigh; }

constexpr float k_fEffectPi = 3.1415927f;

}  // namespace

// ---- Manager ---------------------------------------------------------------------------------

CEffectManager* CEffectManager::GetInstance() {
    // A function-local static: its first construction is thread-safe.
    static CEffectManager s_oManager;
    return &s_oManager;
}

CEffectManager::~CEffectManager() {
    if (m_oEffects.GetCount() != 0)
        SND_fn_vDisplayError(SND_k_ulErrFatal, "CEffectManager::~CEffectManager() -> Not all effects have been unregistered");
    m_oEffects.Clear();
}

// Only the same two callbacks together count as a duplicate; a pair that shares just one of them
// gets an id of its own. pulId may be null and is written on success alone.
HRESULT CEffectManager::RegisterEffect(const SND_tdstEffectCallbacks& stPair, uint32_t* pulId) {
    if (!stPair.pfnCreateFx) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "SND_RegisterEffect -> Invalid CreateFx callback value (should not be NULL)");
        return E_FAIL;
    }
    if (!stPair.pfnDestroyFx) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "SND_RegisterEffect -> Invalid DestroyFx callback value (should not be NULL)");
        return E_FAIL;
    }
    for (auto* p = m_oEffects.First(); p != m_oEffects.End(); p = m_oEffects.Next(p)) {
        if (p->value.pfnCreateFx == stPair.pfnCreateFx && p->value.pfnDestroyFx == stPair.pfnDestroyFx) {
            effectReport("This effect is already registered (ID = %d)", p->key);
            return E_FAIL;
        }
    }
    const uint32_t ulId = m_ulNextId;
    // The highest value is never handed out. Ids only count upwards, so the id of an unregistered
    // effect is not given to a later one.
    if (ulId == 0xFFFFFFFFu) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "SND_RegisterEffect -> No more user effect ID available");
        return E_FAIL;
    }
    ++m_ulNextId;
    m_oEffects.InsertUnique(ulId, stPair);
    if (pulId) *pulId = ulId;
    return S_OK;
}

HRESULT CEffectManager::UnregisterEffect(uint32_t ulId) {
    auto* p = m_oEffects.Find(ulId);
    if (p == m_oEffects.End()) {
        effectReport("Could not unregister this Effect ID (%d), because it is not registered", ulId);
        return E_FAIL;
    }
    m_oEffects.Erase(p);
    return S_OK;
}

bool CEffectManager::IsRegistered(uint32_t ulId) const { return m_oEffects.Find(ulId) != m_oEffects.End(); }

// An unknown id leaves *ppEffect as it was. Otherwise the result is whatever the creator answers,
// so success with a null effect is possible and the caller has to check for it.
HRESULT CEffectManager::CreateEffect(const SND_tdstEffectItem& stItem, IVeskEffect** ppEffect) {
    auto* p = m_oEffects.Find(stItem.ulEffectId);
    if (p == m_oEffects.End()) {
        effectReport("Could not create effect, this Effect ID (%d), has not beent registered", stItem.ulEffectId);
        return E_FAIL;
    }
    return p->value.pfnCreateFx(stItem.ulArgument, ppEffect);
}

// The item must carry the id and argument the effect was created with, as they select the callback
// and are passed to it. The caller's pointer is not cleared here; TEffect::CreateEffect does that
// itself.
HRESULT CEffectManager::DestroyEffect(const SND_tdstEffectItem& stItem, IVeskEffect** ppEffect) {
    if (!ppEffect || !*ppEffect) return E_FAIL;
    auto* p = m_oEffects.Find(stItem.ulEffectId);
    if (p == m_oEffects.End()) {
        effectReport("Could not destroy effect, this Effect ID (%d), has not been registered", stItem.ulEffectId);
        return E_FAIL;
    }
    return p->value.pfnDestroyFx(stItem.ulArgument, *ppEffect);
}

HRESULT SND_RegisterEffect(const SND_tdstEffectCallbacks& stPair, uint32_t* pulId) {
    return CEffectManager::GetInstance()->RegisterEffect(stPair, pulId);
}

// Every check comes before the first allocation, so a refused call has nothing to give back and
// leaves a null handle. The items are copied, which lets callers pass items from their own stack,
// as SND_fn_lCreateBuiltInEffectChain does.
HRESULT CreateEffectChain(uint8_t ucCount, const SND_tdstEffectItem* const* ppItems, VESKFXCHAINHANDLE* phChain) {
    if (!phChain) return E_FAIL;
    *phChain = nullptr;
    if (!ppItems) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "CreateEffectChain -> Invalid Pointer");
        return E_FAIL;
    }
    if (ucCount == 0) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "CreateEffectChain -> Invalid number of effects, should be greater than 0");
        return E_FAIL;
    }
    for (uint32_t i = 0; i < ucCount; ++i)
        if (!ppItems[i]) {
            SND_fn_vDisplayError(SND_k_ulErrFatal, "CreateEffectChain -> Invalid Pointer");
            return E_FAIL;
        }
    void* pvVector = SND_fn_pvMallocSnd(sizeof(VeskVector<SND_tdstEffectItem*>), 8);
    auto* pChain = new (pvVector) VeskVector<SND_tdstEffectItem*>();
    for (uint32_t i = 0; i < ucCount; ++i) {
        auto* pItem = static_cast<SND_tdstEffectItem*>(SND_fn_pvMallocSnd(sizeof(SND_tdstEffectItem), 4));
        *pItem = *ppItems[i];
        pChain->PushBack(pItem);
    }
    *phChain = pChain;
    return S_OK;
}

HRESULT DestroyEffectChain(VESKFXCHAINHANDLE* phChain) {
    if (!phChain || !*phChain) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "DestroyEffectChain -> Invalid VESKFXCHAINHANDLE Object");
        return E_FAIL;
    }
    VeskVector<SND_tdstEffectItem*>* pChain = *phChain;
    if (pChain->GetCount() == 0) return E_FAIL;
    // The chain owns its item copies, so they go first. The vector was built by placement new and
    // therefore needs the explicit destructor call before its memory is freed.
    for (SND_tdstEffectItem* pItem : *pChain) SND_fn_vFreeSnd(pItem);
    pChain->~VeskVector<SND_tdstEffectItem*>();
    SND_fn_vFreeSnd(pChain);
    *phChain = nullptr;
    return S_OK;
}

// ---- Built-in registration -------------------------------------------------------------------

namespace {

// Answers S_OK even when no memory was had and *ppEffect is null; TEffect::CreateEffect turns that
// case into a failure.
template <class T>
HRESULT effectCreateFilter(uint32_t ulArgument, IVeskEffect** ppEffect) {
    void* pv = SND_fn_pvMallocSnd(sizeof(T), 16);
    *ppEffect = pv ? new (pv) T(ulArgument) : nullptr;
    return S_OK;
}

HRESULT effectCreateSniffer(uint32_t, IVeskEffect** ppEffect) {
    void* pv = SND_fn_pvMallocSnd(sizeof(CVESKSnifferEffect), 16);
    *ppEffect = pv ? new (pv) CVESKSnifferEffect() : nullptr;
    return S_OK;
}

// T must be the type the matching creator built, since the cast is unchecked and picks the
// destructor. Registering both functions as a pair keeps them together.
template <class T>
HRESULT effectDestroy(uint32_t, IVeskEffect* pEffect) {
    if (pEffect) {
        static_cast<T*>(pEffect)->~T();
        SND_fn_vFreeSnd(pEffect);
    }
    return S_OK;
}

}  // namespace

// Shared by the create and destroy functions below; null means that no built-in chain exists.
VESKFXCHAINHANDLE SND_g_hBuiltInEffectChain = nullptr;

HRESULT SND_fn_lRegisterBuiltInEffects(uint32_t a_ulIds[4]) {
    // The order here fixes which element of a_ulIds belongs to which effect, so the
    // SND_k_ulBuiltIn indices must follow it.
    const SND_tdstEffectCallbacks a_stPairs[4] = {
        {&effectCreateFilter<CVESKLowPassEffect>, &effectDestroy<CVESKLowPassEffect>},
        {&effectCreateFilter<CVESKBandPassEffect>, &effectDestroy<CVESKBandPassEffect>},
        {&effectCreateFilter<CVESKOcclusionEffect>, &effectDestroy<CVESKOcclusionEffect>},
        {&effectCreateSniffer, &effectDestroy<CVESKSnifferEffect>},
    };
    for (uint32_t i = 0; i < 4; ++i) {
        const HRESULT hr = SND_RegisterEffect(a_stPairs[i], &a_ulIds[i]);
        // Effects registered before a failure stay registered. A second call without unregistering
        // fails at the first pair, which is then a duplicate.
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

void SND_fn_vUnregisterBuiltInEffects(uint32_t a_ulIds[4]) {
    for (uint32_t i = 0; i < 4; ++i) {
        CEffectManager::GetInstance()->UnregisterEffect(a_ulIds[i]);
        a_ulIds[i] = 0;
    }
}

// Needs the ids filled in by SND_fn_lRegisterBuiltInEffects. A chain from an earlier call is
// destroyed first, so its items are not lost when the handle is overwritten.
HRESULT SND_fn_lCreateBuiltInEffectChain(const uint32_t a_ulIds[4]) {
    const SND_tdstEffectItem stOcclusion = {a_ulIds[SND_k_ulBuiltInOcclusion], 0};
    const SND_tdstEffectItem stLowPass = {a_ulIds[SND_k_ulBuiltInLowPass], 0};
    const SND_tdstEffectItem* a_pItems[2] = {&stOcclusion, &stLowPass};
    if (SND_g_hBuiltInEffectChain) DestroyEffectChain(&SND_g_hBuiltInEffectChain);
    return CreateEffectChain(2, a_pItems, &SND_g_hBuiltInEffectChain);
}

void SND_fn_vDestroyBuiltInEffectChain() {
    if (SND_g_hBuiltInEffectChain) DestroyEffectChain(&SND_g_hBuiltInEffectChain);
    SND_g_hBuiltInEffectChain = nullptr;
}

// ---- Butterworth filters ---------------------------------------------------------------------

Butterworth::Butterworth(uint32_t ulArgument) : m_ulArgument(ulArgument) {
    m_pState = static_cast<SND_tdstFilterState*>(SND_fn_pvMallocSnd(sizeof(SND_tdstFilterState), 16));
    // Zeroed history means the filter starts from silence. The coefficients are zero as well and
    // would mute the sound, so SetCoefficients has to run before the first block is filtered.
    std::memset(m_pState, 0, sizeof *m_pState);
    m_pState->ulState = SND_k_ulEffectEnabled | SND_k_ulEffectActive;
    m_pState->ulClass = 0x10001;
    // The state points to itself, so a plain byte copy would still refer to the original.
    m_pState->pvSelf = m_pState;
    m_pState->fGain = 1.0f;
}

Butterworth::~Butterworth() { SND_fn_vFreeSnd(m_pState); }

// Runs a second-order recursive filter in place over planar data: with 256 frames, channel 1
// starts at sample 256. Each output comes from the current input, the last two inputs and the last
// two outputs.
void Butterworth::Process(uint32_t ulChannels, uint32_t ulFrames, float* pfData) {
    SND_tdstFilterState& s = *m_pState;
    const uint32_t ulOn = SND_k_ulEffectEnabled | SND_k_ulEffectActive;
    // Enabled is the user's switch, active is set or cleared by SetCoefficients; without both, the
    // samples pass unchanged.
    if ((s.ulState & ulOn) != ulOn || !pfData) return;
    // The history holds eight channels: a block of more is left as it is.
    if (ulChannels > SND_k_ulFilterChannels) return;
    const float a0 = s.a0, a1 = s.a1, a2 = s.a2, c3 = s.c3, c4 = s.c4, g = s.fGain;
    for (uint32_t c = 0; c < ulChannels; ++c) {
        float* p = pfData + size_t(c) * ulFrames;
        float x1 = s.a_fInput[2 * c], x2 = s.a_fInput[2 * c + 1];
        float y1 = s.a_fOutput[2 * c], y2 = s.a_fOutput[2 * c + 1];
        for (uint32_t j = 0; j < ulFrames; ++j) {
            const float x = p[j] * g;
            // c3 and c4 already carry their sign, so the feedback is added. The gain is applied to
            // the input, hence x1 and x2 hold scaled samples.
            const float y = a0 * x + a1 * x1 + a2 * x2 + c3 * y1 + c4 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            p[j] = y;
        }
        // Kept for the next block, which would otherwise start from stale history and click at the
        // seam.
        s.a_fInput[2 * c] = x1, s.a_fInput[2 * c + 1] = x2;
        s.a_fOutput[2 * c] = y1, s.a_fOutput[2 * c + 1] = y2;
    }
}

// Computes a Butterworth low-pass through the bilinear transform. With the cutoff at a quarter of
// the rate, n is 0.25 and C is 1, which gives a0 = a2 = 0.293, a1 = 0.586, c3 = 0 and c4 = -0.172;
// a constant signal then passes at gain 1.
void ButterworthLowPass::SetCoefficients(uint32_t ulRate, float fCutoff, float fGainDb) {
    SND_tdstFilterState& s = *m_pState;
    const float n = ulRate ? fCutoff / static_cast<float>(ulRate) : 1.0f;
    const float G = std::pow(10.0f, fGainDb / 20.0f);
    // The cutoff must stay just under half the rate: at 48000 Hz the limit is 23997 Hz. The
    // negated comparison also catches NaN, and a rate of 0 gives n = 1 and ends here too. Unity
    // gain with a cutoff of 20000 Hz or more needs no filtering.
    if (!(n < 0.4999375f) || (G == 1.0f && fCutoff >= 20000.0f)) {
        s.ulState &= ~SND_k_ulEffectActive;
        return;
    }
    s.ulState |= SND_k_ulEffectActive;
    const float C = 1.0f / std::tan(k_fEffectPi * n);
    const float r2 = std::sqrt(2.0f);
    s.a0 = 1.0f / (1.0f + r2 * C + C * C);
    s.a1 = 2.0f * s.a0;
    s.a2 = s.a0;
    s.c3 = -2.0f * s.a0 * (1.0f - C * C);
    s.c4 = -s.a0 * (1.0f - r2 * C + C * C);
    s.fGain = G;
}

// C follows from the bandwidth and D from the centre. If both are a quarter of the rate, C is 1
// and D is about 0, so a0 = 0.5, a2 = -0.5 and both feedback terms vanish; the centre frequency
// then passes at gain 1.
void ButterworthBandPass::SetCoefficients(uint32_t ulRate, float fBandwidth, float fCentre, float fGainDb) {
    SND_tdstFilterState& s = *m_pState;
    const float fRate = ulRate ? static_cast<float>(ulRate) : 1.0f;
    const float C = 1.0f / std::tan(k_fEffectPi * fBandwidth / fRate);
    const float D = 2.0f * std::cos(2.0f * k_fEffectPi * fCentre / fRate);
    const float G = std::pow(10.0f, fGainDb / 20.0f);
    // The exact comparison works because 0 dB gives a power of exactly 1.
    if (G == 1.0f && fBandwidth >= 20000.0f) {
        s.ulState &= ~SND_k_ulEffectActive;
        return;
    }
    s.ulState |= SND_k_ulEffectActive;
    s.a0 = 1.0f / (1.0f + C);
    s.a1 = 0.0f;
    s.a2 = -s.a0;
    s.c3 = s.a0 * C * D;
    s.c4 = s.a0 * (1.0f - C);
    s.fGain = G;
}

// ---- Effects ---------------------------------------------------------------------------------

namespace {
// Only the value 1 enables; any other value switches the effect off.
void effectEnableState(uint32_t* pulState, uint8_t ucFlag) {
    if (ucFlag == 1) *pulState |= SND_k_ulEffectEnabled;
    else *pulState &= ~SND_k_ulEffectEnabled;
}
}  // namespace

HRESULT CVESKLowPassEffect::GetDataLayout(uint32_t* pulLayout) {
    if (pulLayout) *pulLayout = SND_k_ulEffectLayoutPlanar;
    return S_OK;
}

// Id 0 is the cutoff in Hz, id 1 the gain in dB. A refused value changes nothing. An accepted one
// only marks the filter dirty, because the sample rate needed for the coefficients is first known
// in Prepare.
HRESULT CVESKLowPassEffect::SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) {
    float f;
    if (!effectReadFloat(ulKind, pvValue, &f)) return E_FAIL;
    if (ucId == 0 && effectInRange(f, 20.0f, 20000.0f)) m_fCutoff = f;
    else if (ucId == 1 && effectInRange(f, -96.0f, 6.0f)) m_fGain = f;
    else return E_FAIL;
    m_bDirty = true;
    return S_OK;
}

void CVESKLowPassEffect::Enable(uint8_t ucFlag) { effectEnableState(&m_oFilter.GetState()->ulState, ucFlag); }

void* CVESKLowPassEffect::Prepare(uint32_t ulRate) {
    // The costly tangent and power are computed only after a parameter change, not for each block.
    if (m_bDirty) {
        m_oFilter.SetCoefficients(ulRate, m_fCutoff, m_fGain);
        m_bDirty = false;
    }
    return m_oFilter.GetState();
}

HRESULT CVESKLowPassEffect::Process(SND_tdstEffectBlock* pBlock) {
    if (!pBlock) return S_OK;
    Prepare(pBlock->ulRate);
    m_oFilter.Process(pBlock->ucChannels, pBlock->ulFrames, pBlock->pfData);
    return S_OK;
}

HRESULT CVESKBandPassEffect::GetDataLayout(uint32_t* pulLayout) {
    if (pulLayout) *pulLayout = SND_k_ulEffectLayoutPlanar;
    return S_OK;
}

// Id 0 is the centre and id 1 the bandwidth, both in Hz; id 2 is the gain in dB.
HRESULT CVESKBandPassEffect::SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) {
    float f;
    if (!effectReadFloat(ulKind, pvValue, &f)) return E_FAIL;
    if (ucId == 0 && effectInRange(f, 20.0f, 20000.0f)) m_fCentre = f;
    else if (ucId == 1 && effectInRange(f, 40.0f, 20000.0f)) m_fBandwidth = f;
    else if (ucId == 2 && effectInRange(f, -96.0f, 6.0f)) m_fGain = f;
    else return E_FAIL;
    m_bDirty = true;
    return S_OK;
}

void CVESKBandPassEffect::Enable(uint8_t ucFlag) { effectEnableState(&m_oFilter.GetState()->ulState, ucFlag); }

void CVESKBandPassEffect::update(uint32_t ulRate) {
    if (m_bDirty) {
        // SetCoefficients takes the bandwidth before the centre, the reverse of the parameter ids.
        m_oFilter.SetCoefficients(ulRate, m_fBandwidth, m_fCentre, m_fGain);
        m_bDirty = false;
    }
}

void* CVESKBandPassEffect::Prepare(uint32_t ulRate) {
    update(ulRate);
    return m_oFilter.GetState();
}

HRESULT CVESKBandPassEffect::Process(SND_tdstEffectBlock* pBlock) {
    if (!pBlock) return S_OK;
    update(pBlock->ulRate);
    m_oFilter.Process(pBlock->ucChannels, pBlock->ulFrames, pBlock->pfData);
    return S_OK;
}

// Id 3 is a mode of two bits, other ids go to the band-pass. Bit 0 keeps the bandwidth and bit 1
// the gain; a cleared bit resets its value to neutral. Mode 1 thus sets the gain to 0 dB, and a
// later mode 3 does not bring the old gain back.
HRESULT CVESKOcclusionEffect::SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) {
    if (ucId != 3) return CVESKBandPassEffect::SetParameter(ucId, ulKind, pvValue);
    float f;
    if (!effectReadFloat(ulKind, pvValue, &f) || !effectInRange(f, 0.0f, 3.0f)) return E_FAIL;
    // The fraction is cut off, so 2.7 selects mode 2.
    m_ulMode = static_cast<uint32_t>(f);
    if (!(m_ulMode & 2)) m_fGain = 0.0f;
    if (!(m_ulMode & 1)) m_fBandwidth = 20000.0f;
    m_bDirty = true;
    return S_OK;
}

HRESULT CVESKOcclusionEffect::Process(SND_tdstEffectBlock* pBlock) {
    // Without bit 0 the samples are left untouched.
    if (pBlock && (m_ulMode & 1)) CVESKBandPassEffect::Process(pBlock);
    return S_OK;
}

HRESULT CVESKSnifferEffect::GetDataLayout(uint32_t* pulLayout) {
    if (pulLayout) *pulLayout = SND_k_ulEffectLayoutPlanar;
    return S_OK;
}

void CVESKSnifferEffect::Enable(uint8_t ucFlag) { effectEnableState(&m_a_ulState[0], ucFlag); }

// ---- TEffect ---------------------------------------------------------------------------------

TEffect::~TEffect() {
    // Goes through the manager so that the callback paired with the creator frees the effect; its
    // id must still be registered at this point.
    if (m_pEffect) CEffectManager::GetInstance()->DestroyEffect(m_stItem, &m_pEffect);
    SND_fn_vFreeSnd(m_pfInterleaved);
}

int32_t TEffect::Create(TEffect** ppTool, const SND_tdstAudioFormat& stFormat) {
    return SND_fn_lCreateToolOf(ppTool, stFormat);
}

void TEffect::Delete(TEffect** ppTool) { SND_fn_vDeleteToolOf(ppTool); }

HRESULT TEffect::CreateEffect(const SND_tdstEffectItem& stItem) {
    if (m_pEffect) {
        // The old effect has to go before m_stItem is overwritten, as the manager needs the old id
        // and argument. If the new effect then fails, m_pEffect stays null and Process passes the
        // sound through unchanged.
        CEffectManager::GetInstance()->DestroyEffect(m_stItem, &m_pEffect);
        m_pEffect = nullptr;
    }
    m_stItem = stItem;
    IVeskEffect* pEffect = nullptr;
    const HRESULT hr = CEffectManager::GetInstance()->CreateEffect(stItem, &pEffect);
    if (FAILED(hr)) return E_FAIL;
    // A creator may answer success and make nothing; that is a failure here.
    if (!pEffect) return E_FAIL;
    m_pEffect = pEffect;
    return S_OK;
}

HRESULT TEffect::SetEffectParameter(uint8_t ucId, const SND_tdstEffectParamValue& stValue) {
    if (!m_pEffect) return E_FAIL;
    return m_pEffect->SetParameter(ucId, stValue.ucKind, stValue.a_ucValue);
}

// The flag is kept in the tool as well as passed on, because Process skips the effect entirely
// unless it is 1.
void TEffect::SetEnabled(uint8_t ucFlag) {
    m_ucEnabled = ucFlag;
    if (m_pEffect) m_pEffect->Enable(ucFlag);
}

bool TEffect::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == SND_k_ulKindFloat && (stFormat.ulChannels == 1 || stFormat.ulChannels == 2);
}

bool TEffect::IsInputFormatValid(const SND_tdstAudioFormat& stFormat) {
    return stFormat.ulKind == SND_k_ulKindFloat && stFormat.ulChannels == m_stFormat.ulChannels &&
           stFormat.ulRate == m_stFormat.ulRate;
}

// The id is ignored and the answer is 1 even when there was no input.
int32_t TEffect::RemoveInput(int32_t) {
    m_pInput = nullptr;
    m_ulInputCount = 0;
    return 1;
}

int32_t TEffect::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    const uint32_t n = pRequest->ulCount;
    if (!m_pInput) {
        *pulProduced = n;
        return C_NO_DATA;
    }
    uint32_t ulGot = 0;
    const int32_t lResult = SND_fn_lMapWrapperResult(this, m_pInput->Process(pRequest, &ulGot, this), n, &ulGot);
    *pulProduced = ulGot;
    if (lResult == C_ERROR || lResult == C_NO_DATA) return lResult;
    if (m_ucEnabled != 1 || !m_pEffect || ulGot == 0) return lResult;
    // The count is held to the requested frames, which bounds the samples touched below.
    if (ulGot > n) ulGot = n;
    const uint32_t ulChannels = m_stFormat.ulChannels;
    SND_tdstEffectBlock stBlock = {0, static_cast<uint8_t>(ulChannels), m_stFormat.ulRate, ulGot,
                                   static_cast<float*>(pRequest->pvBuffer)};
    uint32_t ulLayout = 0;
    m_pEffect->GetDataLayout(&ulLayout);
    // Mono has the same order in both layouts and needs no copying.
    const bool bInterleave = ulLayout == SND_k_ulEffectLayoutInterleaved && ulChannels == 2;
    float* pfData = stBlock.pfData;
    const size_t ulSamples = size_t(ulChannels) * ulGot;
    if (bInterleave) {
        void* pv = m_pfInterleaved;
        // If the scratch buffer cannot grow, the block is returned without the effect instead of
        // failing the whole chain.
        if (!SND_fn_bGrowToolBuffer(&pv, &m_ulInterleavedCapacity, ulSamples * sizeof(float))) return lResult;
        m_pfInterleaved = static_cast<float*>(pv);
        // Reordering within one buffer would overwrite samples not yet read, hence the copy. With
        // three frames, L0 L1 L2 R0 R1 R2 becomes L0 R0 L1 R1 L2 R2.
        std::memcpy(m_pfInterleaved, pfData, ulSamples * sizeof(float));
        for (uint32_t j = 0; j < ulGot; ++j)
            for (uint32_t i = 0; i < ulChannels; ++i) pfData[j * ulChannels + i] = m_pfInterleaved[i * ulGot + j];
    }
    m_pEffect->Process(&stBlock);
    // The tools further on expect planar data again, so the same exchange runs backwards.
    if (bInterleave) {
        std::memcpy(m_pfInterleaved, pfData, ulSamples * sizeof(float));
        for (uint32_t j = 0; j < ulGot; ++j)
            for (uint32_t i = 0; i < ulChannels; ++i) pfData[i * ulGot + j] = m_pfInterleaved[j * ulChannels + i];
    }
    return lResult;
}

// ---- The core's service entries --------------------------------------------------------------

namespace {

// The service entries take untyped pointers; pvDescription must point to an
// SND_tdstEffectCallbacks.
HRESULT effectServiceRegister(const void* pvDescription, uint32_t* pulId) {
    if (!pvDescription) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "SND_RegisterEffect -> Invalid CreateFx callback value (should not be NULL)");
        return E_FAIL;
    }
    return SND_RegisterEffect(*static_cast<const SND_tdstEffectCallbacks*>(pvDescription), pulId);
}

HRESULT effectServiceUnregister(uint32_t ulId) { return CEffectManager::GetInstance()->UnregisterEffect(ulId); }

HRESULT effectServiceCreateChain(uint32_t ulCount, const void* const* ppvEntries, void** ppvChain) {
    if (!ppvChain) return E_FAIL;
    *ppvChain = nullptr;
    // The chain's count is a byte: a larger count would be cut, not refused.
    if (ulCount > 0xFF) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "CreateEffectChain -> Invalid number of effects, should be at most 255");
        return E_FAIL;
    }
    VESKFXCHAINHANDLE hChain = nullptr;
    const HRESULT hr = CreateEffectChain(static_cast<uint8_t>(ulCount),
                                         reinterpret_cast<const SND_tdstEffectItem* const*>(ppvEntries), &hChain);
    *ppvChain = hChain;
    return hr;
}

HRESULT effectServiceDestroyChain(void** ppvChain) {
    // The null is passed on so that DestroyEffectChain reports the error.
    if (!ppvChain) return DestroyEffectChain(nullptr);
    // The typed copy is written back afterwards: the caller's handle becomes null on success and
    // keeps its value on failure.
    auto hChain = static_cast<VESKFXCHAINHANDLE>(*ppvChain);
    const HRESULT hr = DestroyEffectChain(&hChain);
    *ppvChain = hChain;
    return hr;
}

}  // namespace

// Sets the four effect entries and leaves the rest of the structure alone.
void SND_fn_vFillEffectServices(SND_st_CoreServices* pServices) {
    pServices->m_pfnRegisterEffect = &effectServiceRegister;
    pServices->m_pfnUnregisterEffect = &effectServiceUnregister;
    pServices->m_pfnCreateEffectChain = &effectServiceCreateChain;
    pServices->m_pfnDestroyEffectChain = &effectServiceDestroyChain;
}
