/*
 * Sets one byte in the object's dynamics state; the snapping itself is left to a later step.
 */
#include "engine/physics/PHY_SnapPending.h"

#include "engine/objects/record/OBJ_Record.h"
#include "engine/physics/PHY_DynamicsObject.h"

void PHY_fn_vMarkSnapPending(OBJ_cl_GameObject* poObject) {
    PHY_st_DynamicsObject* d = poObject ? OBJ_fn_pGetDynamicsPointer(poObject) : nullptr;
    // Other kinds leave before m_stState is read.
    if (!d || d->m_ucKind != PHY_k_DynamicsRigid) return;
    if (PHY_fn_bHasDynamicsInstances(&d->m_stState)) d->m_stState.m_ucSnapPending = 1;
}
