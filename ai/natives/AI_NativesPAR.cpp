// Particle and effect natives of the current object (PAR).
//
// The particle system tree of an object lives in its particle component
// (identity flag OBJ_k_Id_Particles); without it the natives do nothing.
#include <atomic>
#include <iterator>

#include "ai/natives/AI_Natives.h"
#include "engine/GraphicDRiVer/PAR/DFX_DustTask.h"
#include "engine/GraphicDRiVer/PAR/PAR_ParticleComponent.h"
#include "engine/GraphicDRiVer/PAR/PAR_SystemInstance.h"
#include "engine/base/TIM_Timer.h"
#include "engine/math/MATH_Matrix.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/objects/record/OBJ_Record.h"
#include "engine/objects/OBJ_Transform.h"
#include "engine/world/WOR_World.h"

std::atomic<OBJ_cl_GameObject*> PAR_g_poBurstingObject{nullptr};

namespace {

PAR_cl_ParticleSystemInstance* parn_System(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Particles) || !o->m_pstExtended || !o->m_pstExtended->pstParticles)
        return nullptr;
    return o->m_pstExtended->pstParticles->m_pstInstance;
}

// The object's matrix, or the identity at its position for an object that
// has a position only.
MATH_st_Matrix parn_EmissionMatrix(OBJ_cl_GameObject* o) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) m = *OBJ_fn_pstMatrix(o);
    else m.T = *OBJ_fn_pGetPosition(o);
    return m;
}

float parn_Time() {
    const TIM_st_Timer* timer = TIM_g_pstTimer;
    return timer ? float(timer->m_dGameTime) : 0.0f;
}

}  // namespace

// The burst lands in the system before the frame's draw gathers it: the
// visibility and level of detail are refreshed at once so that the count
// takes the current LOD's scale.
AI_Word AI_Function_PAR_EmitBurst(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_g_pstEngine ? AI_g_pstEngine->m_pstCurrentObject : nullptr;
    PAR_cl_ParticleSystemInstance* system = parn_System(o);
    if (!system) return 0;
    PAR_fn_vRefreshSystemVisibility(o, WOR_g_pstCurrentWorld, system, true);
    const MATH_st_Matrix matrix = parn_EmissionMatrix(o);
    PAR_fn_vEmitBurst(system, &matrix, parn_Time(), nullptr);
    PAR_g_poBurstingObject.store(o, std::memory_order_relaxed);
    return 0;
}

const AI_st_NativePair* AI_fn_pNativesPAR(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x4B6, PAR_EmitBurst, "n:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
