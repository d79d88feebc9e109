// The particle component of a game object: its system model and the dust
// step of the "Dust FX" frame task.
#include "engine/rendering/particles/PAR.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "engine/game/objects/detail/OBJ_Transform.h"

PAR_st_ParticleComponent* OBJ_g_pstLastParticleComponent = nullptr;

namespace {

// Null when the identity flag is missing, when there is no extended block, or when that block
// holds no particle component.
PAR_st_ParticleComponent* ParticlesOf(const OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Particles) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstParticles;
}

}  // namespace

void OBJ_fn_vSetParticleSystemModel(OBJ_cl_GameObject* poObject, PAR_st_SystemModel* pstModel) {
    // The flag goes first because ParticlesOf looks at it before it looks for the component.
    OBJ_fn_vChangeIdentityFlags(poObject, poObject->m_ulIdentity | OBJ_k_Id_Particles);
    PAR_st_ParticleComponent* component = ParticlesOf(poObject);
    if (!component) return;
    OBJ_g_pstLastParticleComponent = component;
    // A reference on the new model, the old released, the instance rebound.
    PAR_fn_vSetComponentModel(component, pstModel);
    // The instance is made once and kept: a later change of model binds the same instance again
    // and resets it.
    if (!component->m_pstInstance) component->m_pstInstance = PAR_fn_pstNewSystemInstance(component);
    PAR_fn_vSetSystemModel(component->m_pstInstance, component->m_pstModel);
    component->m_pstInstance->Reset();
}

void OBJ_fn_vStepDustParticles(OBJ_cl_GameObject* poObject) {
    PAR_st_ParticleComponent* component = ParticlesOf(poObject);
    if (!component || !component->m_pstInstance) return;
    const TIM_st_Timer* timer = TIM_g_pstTimer;
    // Without a timer the system is still updated, with a step and a game time of zero. A long
    // frame is cut to the maximum step, so the particles do not jump by the whole delay.
    float step = timer ? timer->m_fRawFrameDelta : 0.0f;
    if (step > TIM_k_MaxFrameDelta) step = TIM_k_MaxFrameDelta;
    // An object without a full matrix gives its position alone, and the identity matrix supplies
    // the rotation.
    MATH_st_Matrix placement = MATH_g_stIdentityMatrix;
    if ((poObject->m_ulIdentity & OBJ_k_Id_Matrix) && poObject->m_pvTransform)
        placement = *OBJ_fn_pstMatrix(poObject);
    else
        placement.T = *OBJ_fn_pGetPosition(poObject);
    PAR_fn_vUpdateSystem(component->m_pstInstance, 0, &placement, timer ? float(timer->m_dGameTime) : 0.0f, step, false,
                         nullptr, nullptr);
}
