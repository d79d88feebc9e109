#include "engine/rendering/particles/detail/DFX_WorldParticles.h"

#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"

// The world start of the dust effects, in the particle module: the world
// module sits above it, so the world's table is read through its record.
void DFX_fn_vPrepareWorldParticles(WOR_cl_World* world) {
    if (!world) return;
    const WOR_st_ObjectTable& table = world->mo_AllGameObjectTable;
    const auto* pairs = reinterpret_cast<const WOR_st_TablePair*>(table.m_ppvData);
    for (uint32_t i = 0; i < table.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = pairs[i].poObject;
        if (!o || (reinterpret_cast<uintptr_t>(o) & 1u)) continue;
        if (!(o->m_ulIdentity & OBJ_k_Id_Particles) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
            continue;
        PAR_st_ParticleComponent* component = o->m_pstExtended->pstParticles;
        if (component) PAR_fn_vPrepareParticleComponent(component);
    }
}
