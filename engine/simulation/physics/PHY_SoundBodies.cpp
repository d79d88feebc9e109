/*
 * Lets other modules look up an object's current physics bodies, their mean velocity and the
 * geometry of one collision primitive. The body queries share one filter that accepts a dynamics
 * record of kind 0; any other object gets null, zero or a zero vector. The geometry query goes
 * through the extended record's shape set instead.
 */
#include "engine/simulation/physics/detail/PHY_SoundBodies.h"

#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_DynamicsOps.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"

namespace {
const PHY_st_DynamicsObject* soundBodiesRecord(OBJ_cl_GameObject* o) {
    const PHY_st_DynamicsObject* d = o ? OBJ_fn_pGetDynamicsPointer(o) : nullptr;
    return (d && d->m_ucKind == 0) ? d : nullptr;
}
}  // namespace

void* PHY_fn_pGetBody(OBJ_cl_GameObject* poObject, uint32_t ulBody) {
    const PHY_st_DynamicsObject* d = soundBodiesRecord(poObject);
    // The range test must come before the narrowing cast: 256 cast to a byte would be 0 and name
    // the wrong body.
    if (!d || ulBody >= PHY_fn_ucGetCurrentBodyCount(d)) return nullptr;
    return PHY_fn_pGetBodyInstance(d, uint8_t(ulBody));
}

// Null bodies are skipped, so the output is packed and a position in it is not a body index: with
// bodies 0 and 2 present out of three, entries 0 and 1 are written and 2 is returned.
uint32_t PHY_fn_ulGetCurrentBodies(OBJ_cl_GameObject* poObject, void** ppvBodies, uint32_t ulMax) {
    const PHY_st_DynamicsObject* d = soundBodiesRecord(poObject);
    if (!d || !ppvBodies) return 0;
    const uint32_t n = PHY_fn_ucGetCurrentBodyCount(d);
    uint32_t ulWritten = 0;
    for (uint32_t i = 0; i < n && ulWritten < ulMax; ++i)
        if (void* pv = PHY_fn_pGetBodyInstance(d, uint8_t(i))) ppvBodies[ulWritten++] = pv;
    return ulWritten;
}

void PHY_fn_vApplyToCurrentBodies(OBJ_cl_GameObject* poObject, MATH_st_Vector* pstOut) {
    *pstOut = MATH_st_Vector{0.0f, 0.0f, 0.0f};
    if (const PHY_st_DynamicsObject* d = soundBodiesRecord(poObject)) PHY_fn_vGetMeanLinearVelocity(d, poObject, pstOut);
}

bool COL_fn_bGetPrimitiveGeometry(OBJ_cl_GameObject* o, uint8_t ucIndex, float afHalfSizes[3], MATH_st_Matrix* pstM) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended) return false;
    const PHY_st_ShapeSet* set = o->m_pstExtended->pstShapeSet;
    if (!set || ucIndex >= set->m_ucShapeCount) return false;
    const COL_st_Primitive* p = PHY_fn_pstGetShape(set, ucIndex);
    if (!p) return false;
    // The three values are copied raw, whatever the primitive's type, so their meaning depends on
    // that type.
    for (uint32_t i = 0; i < 3; ++i) afHalfSizes[i] = p->m_afGeometry[i];
    COL_fn_vGetPrimitiveMatrix(o, ucIndex, pstM);
    return true;
}
