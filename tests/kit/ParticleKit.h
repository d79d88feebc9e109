#pragma once
// Particle-system models for tests: a model that emits without a material
// (its tree's material answer is set instead), with constant curves that a
// test may change before the curves are compiled.
#include "engine/rendering/particles/PAR.h"

namespace particlekit {

// count slots, rate particles per second, lifetime life; no start delay, no
// steady rate; the test holds one reference.
inline PAR_st_SystemModel* newModel(int32_t count, uint32_t rate = 10, float life = 1.0f) {
    PAR_st_SystemModel* m = PAR_fn_pstNewSystemModel();
    m->m_lParticleCount = m->m_lStoredParticleCount = count;
    m->m_ulRate = m->m_ulBurstMax = rate;
    m->m_fLifeMin = m->m_fLifeMax = life;
    m->m_fStartDelayMin = m->m_fStartDelayMax = 0.0f;
    m->m_ulFlags = 0;
    m->m_ucRenderState = 1;   // as if the tree had a material
    PAR_fn_vFinishSystemModel(m);
    ++m->m_uwRefCount;
    return m;
}

// A raw table's two keys hold (x, y, z, w); then the curves are compiled again.
inline void setTable(PAR_st_SystemModel* m, uint32_t table, float x, float y = 0, float z = 0, float w = 0) {
    PAR_st_KeyTable& t = m->m_astKeyTables[table];
    if (!t.m_pstKeys || t.m_ucCapacity < 2) {
        PAR_fn_vFreeKeyTable(&t);
        PAR_fn_vInitKeyTable(&t, 1);
    }
    PAR_fn_vSetDefaultKeys(&t, x, y, z, w);
    PAR_fn_vFinishSystemModel(m);
}

// A child entry's rate table holds value at both keys (given storage again
// when a reset dropped it).
inline void setRate(PAR_st_KeyTable* t, float value) {
    if (!t->m_pstKeys || t->m_ucCapacity < 2) {
        PAR_fn_vFreeKeyTable(t);
        PAR_fn_vInitKeyTable(t, 1);
    }
    PAR_fn_vSetDefaultKeys(t, value, 0, 0, 0);
}

// A top-level component bound to m (one reference taken).
inline PAR_st_ParticleComponent* newComponent(PAR_st_SystemModel* m) {
    PAR_st_ParticleComponent* c = PAR_fn_pstNewParticleComponent(nullptr);
    PAR_fn_vSetComponentModel(c, m);
    c->m_pstInstance->m_bVisible = 1;
    return c;
}

}  // namespace particlekit
