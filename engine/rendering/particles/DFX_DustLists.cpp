/*
 * Maintains the renderer's gathered and drawn lists of particle components: registration appends
 * to the gathered list only, while forgetting a component or a model filters both.
 */
#include "engine/rendering/particles/detail/DFX_DustLists.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"

namespace {

// Removes the entries the test names, keeping the order of the others.
template <class Test> void RemoveWhere(BAS_st_Array<void*>* list, Test test) {
    // Compacts in place: kept never passes i, so no unread entry is overwritten. Dropping B from
    // A, B, C moves C to slot 1 and leaves a count of 2.
    uint32_t kept = 0;
    void** data = BAS_fn_pGetData(list);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(list); ++i)
        if (!test(static_cast<PAR_st_ParticleComponent*>(data[i]))) data[kept++] = data[i];
    list->m_ulCount = kept;
}

}  // namespace

void DFX_fn_vRegisterDustRecord(PAR_st_ParticleComponent* component) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c || !component) return;
    void* entry = component;
    // Duplicates are not checked: a component registered twice is listed twice, and forgetting it
    // removes both entries.
    BAS_fn_ulPushValue(&c->m_stDustGathered, &entry);
}

void DFX_fn_vForgetDustRecord(PAR_st_ParticleComponent* component) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c || !component) return;
    // Compares addresses only, without reading the component.
    auto same = [component](PAR_st_ParticleComponent* p) { return p == component; };
    RemoveWhere(&c->m_stDustGathered, same);
    RemoveWhere(&c->m_stDustDrawn, same);
}

void DFX_fn_vForgetDustModel(PAR_st_SystemModel* model) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c || !model) return;
    auto holds = [model](PAR_st_ParticleComponent* p) { return PAR_fn_bComponentHasModel(p, model); };
    RemoveWhere(&c->m_stDustGathered, holds);
    RemoveWhere(&c->m_stDustDrawn, holds);
}
