/*
 * Creates, shares and frees dynamics models, the per-object records that use them, and sets of
 * collision primitives. A dynamics record takes one reference on its model at creation and gives
 * it back on deletion. A shape set holds one reference for each filled slot, so several sets can
 * share a primitive, and a change to its geometry shows in all of them. Models and shape sets
 * start at count zero, so an owner must add its reference before releasing.
 */
#include "engine/physics/PHY_ObjectDynamics.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/physics/COL_Primitive.h"

namespace {

// No constructor runs, so T must be a plain record for which all-zero bytes are a valid start.
template <class T> T* NewZeroed() {
    T* p = static_cast<T*>(MEM_fn_pvAlloc(sizeof(T)));
    std::memset(p, 0, sizeof(T));
    return p;
}

PHY_st_DynamicsObject* NewRecord(uint8_t kind, PHY_st_DynamicsModel* model) {
    PHY_st_DynamicsObject* d = NewZeroed<PHY_st_DynamicsObject>();
    d->m_ucKind = kind;
    d->m_pstModel = model;
    if (model) ++model->m_uwReferenceCount;
    return d;
}

}  // namespace

PHY_st_DynamicsModel* PHY_fn_pstNewDynamicsModel(uint16_t actorCount) {
    PHY_st_DynamicsModel* m = NewZeroed<PHY_st_DynamicsModel>();
    m->m_uwActorCount = actorCount;
    return m;
}

void PHY_fn_vReleaseDynamicsModel(PHY_st_DynamicsModel* model) {
    if (!model) return;
    // Expects a count of at least 1; from 0 the 16-bit value would wrap and the model would stay
    // allocated.
    if (--model->m_uwReferenceCount == 0) MEM_fn_vFree(model);
}

PHY_st_DynamicsObject* PHY_fn_poNewDynamicsObject(PHY_st_DynamicsModel* model) {
    return NewRecord(PHY_k_DynamicsRigid, model);
}

PHY_st_DynamicsObject* PHY_fn_poNewSecondDynamics(PHY_st_DynamicsModel* model) {
    return NewRecord(PHY_k_DynamicsSecond, model);
}

// Gives back the model reference taken in NewRecord. The attached matrix or position is not owned
// and is left alone.
void PHY_fn_vDeleteDynamics(PHY_st_DynamicsObject* dynamics) {
    if (!dynamics) return;
    PHY_fn_vReleaseDynamicsModel(dynamics->m_pstModel);
    MEM_fn_vFree(dynamics);
}

void PHY_fn_vActivateDynamics(PHY_st_DynamicsObject* dynamics) {
    if (!dynamics) return;
    dynamics->m_ucActive = 1;
    // Time restarts on each activation, even if the record was already active; resting leaves it
    // as it stands.
    dynamics->m_fTime = 0.0f;
}

void PHY_fn_vRestDynamics(PHY_st_DynamicsObject* dynamics) {
    if (dynamics) dynamics->m_ucActive = 0;
}

void PHY_fn_vAttachDynamicsToMatrix(PHY_st_DynamicsObject* dynamics, MATH_st_Matrix* matrix) {
    // One untyped pointer serves both kinds of attachment, so the flag must change with it to tell
    // a matrix from a position.
    dynamics->m_pvAttachment = matrix;
    dynamics->m_ucAttachedToPosition = 0;
}

void PHY_fn_vAttachDynamicsToPosition(PHY_st_DynamicsObject* dynamics, MATH_st_Vector* position) {
    dynamics->m_pvAttachment = position;
    dynamics->m_ucAttachedToPosition = 1;
}

bool PHY_fn_bTestModelActors(const PHY_st_DynamicsObject* dynamics) {
    return dynamics && dynamics->m_pstModel && dynamics->m_pstModel->m_uwActorCount > 0;
}

void PHY_fn_vRelocateDynamics(PHY_st_DynamicsObject* dynamics) {
    if (!MEM_fn_bBeginRelocation(dynamics)) return;
    MEM_fn_vRelocate(dynamics->m_pstModel);
    MEM_fn_vRelocate(dynamics->m_pvAttachment);
}

PHY_st_ShapeSet* PHY_fn_pstNewShapeSet(uint16_t shapeCount) {
    if (shapeCount > PHY_k_ShapeSetMaxShapes) {
        DBG_fn_vError("A collision shape set holds at most 255 shapes\n");
        // Too large a count is reported and cut to the limit, so the caller still gets a set, and
        // slots past the limit are ignored by PHY_fn_vSetShape.
        shapeCount = PHY_k_ShapeSetMaxShapes;
    }
    PHY_st_ShapeSet* s = NewZeroed<PHY_st_ShapeSet>();
    s->m_uwShapeCount = shapeCount;
    if (shapeCount) {
        const uint32_t bytes = uint32_t(shapeCount) * sizeof(COL_st_Primitive*);
        s->m_ppstShapes = static_cast<COL_st_Primitive**>(MEM_fn_pvAlloc(bytes));
        // Slots must start null because PHY_fn_vSetShape releases whatever a slot held before.
        std::memset(s->m_ppstShapes, 0, bytes);
    }
    return s;
}

PHY_st_ShapeSet* PHY_fn_pstNewInstanceShapeSet(const PHY_st_ShapeSet* source) {
    PHY_st_ShapeSet* s = PHY_fn_pstNewShapeSet(source->m_uwShapeCount);
    s->m_ucKind = source->m_ucKind;
    // The primitives are shared with the source, not copied; each filled slot adds a reference.
    for (uint16_t i = 0; i < s->m_uwShapeCount; ++i) PHY_fn_vSetShape(s, source->m_ppstShapes[i], i);
    return s;
}

void PHY_fn_vSetShape(PHY_st_ShapeSet* set, COL_st_Primitive* shape, uint16_t slot) {
    if (!set || slot >= set->m_uwShapeCount) return;
    COL_st_Primitive*& held = set->m_ppstShapes[slot];
    // The new reference comes before the release. Setting a slot to the shape it already holds, at
    // count 1, goes 1, 2, 1; the other order would free it at 0. A null shape empties the slot.
    if (shape) ++shape->m_uwReferenceCount;
    COL_fn_vReleasePrimitive(held);
    held = shape;
}

COL_st_Primitive* PHY_fn_pstGetShape(const PHY_st_ShapeSet* set, uint32_t slot) {
    return set && slot < set->m_uwShapeCount ? set->m_ppstShapes[slot] : nullptr;
}

void PHY_fn_vReleaseShapeSet(PHY_st_ShapeSet* set) {
    if (!set) return;
    if (--set->m_uwReferenceCount != 0) return;
    for (uint16_t i = 0; i < set->m_uwShapeCount; ++i) COL_fn_vReleasePrimitive(set->m_ppstShapes[i]);
    if (set->m_ppstShapes) MEM_fn_vFree(set->m_ppstShapes);
    // The set holds one reference on its linked set, so the release passes down the chain until a
    // count stays above zero or the link is null.
    PHY_fn_vReleaseShapeSet(set->m_pstLinked);
    MEM_fn_vFree(set);
}

void PHY_fn_vResetShapeSet(PHY_st_ShapeSet* set) {
    ++set->m_ulResetCount;
    if (const PHY_st_ShapeSet* source = set->m_pstLinked) {
        // Slots take the linked set's primitives again, undoing replacements; a slot that the
        // linked set lacks becomes empty. Only then is geometry reset, so it applies to the
        // primitives now held.
        for (uint16_t i = 0; i < set->m_uwShapeCount; ++i) PHY_fn_vSetShape(set, PHY_fn_pstGetShape(source, i), i);
    }
    for (uint16_t i = 0; i < set->m_uwShapeCount; ++i)
        if (set->m_ppstShapes[i]) COL_fn_vResetPrimitive(set->m_ppstShapes[i]);
}

void PHY_fn_vRelocateShapeSet(PHY_st_ShapeSet* set) {
    if (!MEM_fn_bBeginRelocation(set)) return;
    // The array pointer is updated before the loop, which reads the slots through it.
    MEM_fn_vRelocate(set->m_ppstShapes);
    for (uint16_t i = 0; i < set->m_uwShapeCount; ++i) MEM_fn_vRelocate(set->m_ppstShapes[i]);
    MEM_fn_vRelocate(set->m_pstLinked);
    if (MEM_fn_bShouldFollow(set->m_pstLinked)) PHY_fn_vRelocateShapeSet(set->m_pstLinked);
}
