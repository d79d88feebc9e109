#pragma once
// What the physics natives share: the current object's rigid dynamics
// record, and their argument and result words.
#include <cstring>

#include "ai/natives/AI_NativeHelpers.h"
#include "ai/runtime/AI_Engine.h"
#include "engine/math/MATH.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/physics/PHY_DynamicsObject.h"

namespace phyn {

// The object's rigid dynamics record, or null.
inline PHY_st_DynamicsObject* phyn_DynamicsOf(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = o ? OBJ_fn_pGetDynamics(o) : nullptr;
    return d && d->m_ucKind == PHY_k_DynamicsRigid ? d : nullptr;
}
inline PHY_st_DynamicsObject* phyn_Dynamics() { return phyn_DynamicsOf(AI_fn_poCurrentObject()); }

inline uint8_t phyn_Byte(AI_Word w) { return static_cast<uint8_t>(w); }
inline float phyn_Float(AI_Word w) { return AI_fn_fWordFloat(w); }
inline AI_Word phyn_Bool(bool b) { return b ? 1 : 0; }

}  // namespace phyn
