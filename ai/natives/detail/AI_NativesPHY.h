#pragma once
// What the physics natives share: the current object's rigid dynamics
// record, their argument and result words, and posting physics commands.
#include <initializer_list>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace phyn {

// The object's rigid dynamics record, or null.
inline PHY_st_DynamicsObject* phyn_DynamicsOf(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = o ? OBJ_fn_pGetDynamics(o) : nullptr;
    return d && d->m_ucKind == PHY_k_DynamicsRigid ? d : nullptr;
}
inline PHY_st_DynamicsObject* phyn_Dynamics() { return phyn_DynamicsOf(AI_fn_poCurrentObject()); }

// Posts a physics command (PHY_k_Command...) with its argument words: run at
// once, or recorded while the scene steps.
inline void phyn_Post(uint32_t id, std::initializer_list<PHY_tdul_Word> words) {
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, id, words.begin(), uint32_t(words.size() * sizeof(PHY_tdul_Word)));
}

}  // namespace phyn
