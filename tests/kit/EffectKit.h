#pragma once
// Effect components for tests of the effect sets and of their users: a
// kind-1 component whose emitter has its own parameter record, and the few
// emitter fields those tests set or read.
//
// Header only: the programs that include it link the effects module already.
#include <cstring>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"

namespace effectkit {

// Makes c a kind-1 component (its old payload destroyed) whose emitter holds
// a fresh parameter record of that capacity and continuous byte and, when
// `live` is not 0, a particle buffer with that many zeroed particles that
// live a minute. Its automatic start counts as done: the test starts it.
inline PAR_st_EffectEmitter* GiveEmitter(GFX_st_EffectComponent* c, uint16_t live = 0, uint8_t continuous = 1,
                                         uint16_t capacity = 8) {
    PAR_st_EffectEmitter* templ = PAR_fn_pstNewEffectEmitter();
    PAR_st_EffectParticleParams* params = PAR_fn_pstNewEffectParticleParams();
    params->m_ucContinuous = continuous;
    params->m_uwCapacity = capacity;
    PAR_fn_vSetEffectParams(templ, params);
    GFX_st_EffectComponent t;
    GFX_fn_vInitEffectComponent(&t);
    t.m_ulKind = GFX_k_FxKindParticles;
    t.m_pvPayload = templ;
    GFX_fn_vCopyEffectComponent(c, &t);
    PAR_fn_vDeleteEffectEmitter(templ);
    auto* e = static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload);
    c->m_ulFlags |= GFX_k_FxCompAutoStarted;
    PAR_fn_vFreeEffectBuffer(e);
    if (!live) return e;
    PAR_fn_vSetEffectCapacity(e, live > capacity ? live : capacity);
    PAR_fn_bReserveVertexData(e);
    std::memset(e->m_pvBuffer, 0, e->m_ulBufferBytes);
    const uint32_t bytes = PAR_fn_ulEffectRecordBytes(e);
    for (uint32_t i = 0; i < live; ++i) static_cast<uint8_t*>(e->m_pvBuffer)[i * bytes + 31] = 255;   // life code
    e->m_uwLiveCount = live;
    return e;
}

inline PAR_st_EffectEmitter* EmitterOf(const GFX_st_EffectComponent* c) {
    return c->m_ulKind == GFX_k_FxKindParticles ? static_cast<PAR_st_EffectEmitter*>(c->m_pvPayload) : nullptr;
}

}  // namespace effectkit
