#pragma once
// What the physics natives share: the current object and its rigid dynamics
// record, and their argument and result words.
#include <cstring>

#include "ai/natives/AI_NativeHelpers.h"
#include "ai/runtime/AI_Engine.h"
#include "engine/math/MATH.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/physics/PHY_DynamicsObject.h"

namespace phyn {

inline OBJ_cl_GameObject* phyn_Object() { return AI_g_pstEngine ? AI_g_pstEngine->m_pstCurrentObject : nullptr; }

// The object's rigid dynamics record, or null.
inline PHY_st_DynamicsObject* phyn_DynamicsOf(OBJ_cl_GameObject* o) {
    PHY_st_DynamicsObject* d = o ? OBJ_fn_pGetDynamics(o) : nullptr;
    return d && d->m_ucKind == PHY_k_DynamicsRigid ? d : nullptr;
}
inline PHY_st_DynamicsObject* phyn_Dynamics() { return phyn_DynamicsOf(phyn_Object()); }

inline uint8_t phyn_Byte(AI_Word w) { return static_cast<uint8_t>(w); }
inline float phyn_Float(AI_Word w) { return AI_fn_fWordFloat(w); }
inline AI_Word phyn_Bool(bool b) { return b ? 1 : 0; }

// A vector argument (copied: the word may name any byte of the value stack);
// zero and false without one.
inline bool phyn_Vector(AI_Word w, MATH_st_Vector* out) {
    const void* p = AI_fn_pWordBytes(w, sizeof(*out));
    if (!p) {
        *out = {0.0f, 0.0f, 0.0f};
        return false;
    }
    std::memcpy(out, p, sizeof(*out));
    return true;
}

template <class T> AI_Word phyn_Write(AI_Word w, const T& value) {
    if (void* p = AI_fn_pWordBytes(w, sizeof(value))) std::memcpy(p, &value, sizeof(value));
    return w;
}

}  // namespace phyn
