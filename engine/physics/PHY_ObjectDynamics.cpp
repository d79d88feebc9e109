#include "engine/physics/PHY_ObjectDynamics.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

namespace {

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
    if (--model->m_uwReferenceCount == 0) MEM_fn_vFree(model);
}

PHY_st_DynamicsObject* PHY_fn_poNewDynamicsObject(PHY_st_DynamicsModel* model) {
    return NewRecord(PHY_k_DynamicsRigid, model);
}

PHY_st_DynamicsObject* PHY_fn_poNewSecondDynamics(PHY_st_DynamicsModel* model) {
    return NewRecord(PHY_k_DynamicsSecond, model);
}

void PHY_fn_vDeleteDynamics(PHY_st_DynamicsObject* dynamics) {
    if (!dynamics) return;
    PHY_fn_vReleaseDynamicsModel(dynamics->m_pstModel);
    MEM_fn_vFree(dynamics);
}

void PHY_fn_vActivateDynamics(PHY_st_DynamicsObject* dynamics) {
    if (!dynamics) return;
    dynamics->m_ucActive = 1;
    dynamics->m_fTime = 0.0f;
}

void PHY_fn_vRestDynamics(PHY_st_DynamicsObject* dynamics) {
    if (dynamics) dynamics->m_ucActive = 0;
}

void PHY_fn_vAttachDynamicsToMatrix(PHY_st_DynamicsObject* dynamics, MATH_st_Matrix* matrix) {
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
    PHY_st_ShapeSet* s = NewZeroed<PHY_st_ShapeSet>();
    s->m_uwShapeCount = shapeCount;
    return s;
}

PHY_st_ShapeSet* PHY_fn_pstNewInstanceShapeSet(const PHY_st_ShapeSet* source) {
    return PHY_fn_pstNewShapeSet(source->m_uwShapeCount);
}

void PHY_fn_vReleaseShapeSet(PHY_st_ShapeSet* set) {
    if (!set) return;
    if (--set->m_uwReferenceCount != 0) return;
    PHY_fn_vReleaseShapeSet(set->m_pstLinked);
    MEM_fn_vFree(set);
}

void PHY_fn_vResetShapeSet(PHY_st_ShapeSet* set) { ++set->m_ulResetCount; }

void PHY_fn_vRelocateShapeSet(PHY_st_ShapeSet* set) {
    if (!MEM_fn_bBeginRelocation(set)) return;
    MEM_fn_vRelocate(set->m_pstLinked);
    if (MEM_fn_bShouldFollow(set->m_pstLinked)) PHY_fn_vRelocateShapeSet(set->m_pstLinked);
}
