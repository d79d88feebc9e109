#pragma once
// An effect of the sound engine: a processing object that works on blocks of
// 32-bit float samples. The engine's own effects and the game's user effects
// derive from it; the effect manager creates and destroys them through the
// callbacks they were registered with.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

// One block given to IVeskEffect::Process: planar floats, channel i at
// pfData + i * ulFrames.
struct SND_tdstEffectBlock {
    uint8_t ucReserved;
    uint8_t ucChannels;
    uint32_t ulRate;
    uint32_t ulFrames;
    float* pfData;
};

enum : uint32_t {
    SND_k_ulEffectLayoutPlanar = 1,
    SND_k_ulEffectLayoutInterleaved = 2,
};

enum : uint32_t {
    SND_k_ulEffectValueFloat = 1,
    SND_k_ulEffectValueInteger = 2,
};

class IVeskEffect {
public:
    // Writes the layout the effect processes (SND_k_ulEffectLayout...).
    virtual HRESULT GetDataLayout(uint32_t* pulLayout) = 0;
    // E_FAIL for an id the effect does not have or a value out of range; the
    // old value is then kept.
    virtual HRESULT SetParameter(uint8_t ucId, uint32_t ulKind, const void* pvValue) = 0;
    virtual void Enable(uint8_t ucFlag) = 0;
    // Brings the coefficients up to date for the rate; the effect's state block.
    virtual void* Prepare(uint32_t ulRate) = 0;
    virtual HRESULT Process(SND_tdstEffectBlock* pBlock) = 0;
    virtual ~IVeskEffect() = default;
};

// The pair an effect class is registered with.
struct SND_tdstEffectCallbacks {
    HRESULT (*pfnCreateFx)(uint32_t ulArgument, IVeskEffect** ppEffect);
    HRESULT (*pfnDestroyFx)(uint32_t ulArgument, IVeskEffect* pEffect);
};
