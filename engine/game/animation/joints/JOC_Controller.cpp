/*
 * Supplies the weight ramp, default behaviour and allocation that joint controllers inherit, and
 * the lookups through which the natives reach them. A controller sits in a slot of the set that
 * hangs from an object's animation component; a lookup goes from object to component to set to
 * slot, and a missing link gives null. The weight moves in two stages: SetWeight stores a target
 * and a time, and UpdateWeight then advances the value. The remaining helpers turn bone keys into
 * node indexes and give null-tolerant access to an object's reference count and matrix.
 */
#include "engine/game/animation/joints/detail/JOC_Controller.h"

#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

// ---- Weight blend ------------------------------------------------------------------------------
void JOC_fn_vBlendWeight(JOC_st_Blend* pstBlend, float fDt) {
    // Dividing the remaining distance by the remaining time keeps the ramp linear: from 0 to 1
    // with time 1.0, a step of 0.25 gives 0.25 with 0.75 left, and the next gives 0.5. A step that
    // reaches or passes the end takes the other branch and lands exactly on the target, so the
    // division never meets a zero time.
    if (pstBlend->m_fTime > 0.0f && pstBlend->m_fTime > fDt) {
        pstBlend->m_fValue += fDt * (pstBlend->m_fTarget - pstBlend->m_fValue) / pstBlend->m_fTime;
        pstBlend->m_fTime -= fDt;
        if (pstBlend->m_fValue >= 1.0f) pstBlend->m_fValue = 1.0f;
        else if (pstBlend->m_fValue <= 0.0f) pstBlend->m_fValue = 0.0f;
    } else {
        pstBlend->m_fValue = pstBlend->m_fTarget;
        pstBlend->m_fTime = 0.0f;
    }
}

// ---- The base class ------------------------------------------------------------------------------
JOC_cl_Controller::JOC_cl_Controller() : m_ucFlags(JOC_k_CtlEnabled), m_stWeight{0.0f, 0.0f, 0.0f} {}

JOC_cl_Controller::~JOC_cl_Controller() = default;

void JOC_cl_Controller::UpdateWeight(JOC_st_ControllerManager*, float fDt) { JOC_fn_vBlendWeight(&m_stWeight, fDt); }

void JOC_cl_Controller::SetWeight(float fTargetWeight, float fBlendTime) {
    m_stWeight.m_fTarget = fTargetWeight;
    m_stWeight.m_fTime = fBlendTime;
    // Without this, the old value would stay visible until the next UpdateWeight.
    if (fBlendTime == 0.0f) m_stWeight.m_fValue = fTargetWeight;
}

bool JOC_cl_Controller::AppliesToGroupMember() const { return false; }

void* JOC_cl_Controller::operator new(std::size_t size) {
    // An exhausted engine heap ends the program inside the allocator.
    return MEM_fn_pvAlloc(static_cast<uint32_t>(size));
}

void JOC_cl_Controller::operator delete(void* pv) { MEM_fn_vFree(pv); }

// ---- Access for the natives ----------------------------------------------------------------------
ACT_st_AnimComponent* JOC_fn_pstGetAnimComponent(OBJ_cl_GameObject* poObject) {
    if (!poObject || !(poObject->m_ulIdentity & OBJ_k_Id_Animation) || !poObject->m_pstExtended) return nullptr;
    return poObject->m_pstExtended->pstAnimation;
}

JOC_st_ControllerSet* JOC_fn_pstGetObjectSet(OBJ_cl_GameObject* poObject) {
    ACT_st_AnimComponent* c = JOC_fn_pstGetAnimComponent(poObject);
    return c ? static_cast<JOC_st_ControllerSet*>(c->m_pvControllerSet) : nullptr;
}

JOC_cl_Controller** JOC_fn_ppoGetSlot(OBJ_cl_GameObject* poObject, uint32_t ulSlot, const char* pszWho) {
    JOC_st_ControllerSet* set = JOC_fn_pstGetObjectSet(poObject);
    if (!set || !set->m_ppoSlots) {
        DBG_fn_vError("%s: the object has no joint-controller set\n", pszWho ? pszWho : "joint controller");
        return nullptr;
    }
    // Slot indexes come from AI data: one beyond the set would write past it.
    if (ulSlot >= set->m_ucSlotCount) {
        DBG_fn_vError("%s: slot %u is not below the set's %u slots\n", pszWho ? pszWho : "joint controller",
                      static_cast<unsigned>(ulSlot), static_cast<unsigned>(set->m_ucSlotCount));
        return nullptr;
    }
    return &set->m_ppoSlots[ulSlot];
}

JOC_cl_Controller* JOC_fn_poGetController(OBJ_cl_GameObject* poObject, uint32_t ulSlot, const char* pszWho) {
    JOC_cl_Controller** slot = JOC_fn_ppoGetSlot(poObject, ulSlot, pszWho);
    return slot ? *slot : nullptr;
}

bool JOC_fn_bPlaceController(OBJ_cl_GameObject* poObject, uint32_t ulSlot, JOC_cl_Controller* poController,
                             const char* pszWho) {
    JOC_cl_Controller** slot = JOC_fn_ppoGetSlot(poObject, ulSlot, pszWho);
    if (!slot) {
        // Ownership has already passed to this function, so a failed placement deletes the
        // controller and the caller must not touch it after false.
        delete poController;
        return false;
    }
    // The slot is switched before the old controller dies, so a lookup during its destructor finds
    // the new one. A null poController simply empties the slot.
    JOC_cl_Controller* old = *slot;
    *slot = poController;
    delete old;
    return true;
}

uint8_t JOC_fn_ucResolveBone(OBJ_cl_GameObject* poObject, uint32_t ulKey, bool bByIndex) {
    // A key at or above JOC_k_NoBone would be cut to a wrong index by the byte cast. The index is
    // not compared with the skeleton's node count here.
    if (bByIndex) return ulKey < JOC_k_NoBone ? static_cast<uint8_t>(ulKey) : JOC_k_NoBone;
    ACT_st_AnimView view;
    ACT_fn_vCollectAnimComponents(&view, poObject);
    if (!view.m_pstSkeleton) return JOC_k_NoBone;
    return GRO_fn_ucFindSkeletonNode(view.m_pstSkeleton, ulKey);
}

// ---- Targets -----------------------------------------------------------------------------------------
void JOC_fn_vHoldObject(OBJ_cl_GameObject* poObject) {
    if (poObject) OBJ_fn_vAddReference(poObject);
}

void JOC_fn_vReleaseObject(OBJ_cl_GameObject* poObject) {
    if (poObject) OBJ_fn_vReleaseGameObject(poObject, 0);
}

void JOC_fn_vGetObjectMatrix(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstOut) {
    *pstOut = MATH_g_stIdentityMatrix;
    // Without a transform the result stays identity; with just a position it is identity plus that
    // translation.
    if (!poObject || !poObject->m_pvTransform) return;
    if (poObject->m_ulIdentity & OBJ_k_Id_Matrix) *pstOut = *OBJ_fn_pstMatrix(poObject);
    else if (poObject->m_ulIdentity & OBJ_k_Id_Position) pstOut->T = *OBJ_fn_pstPositionVector(poObject);
}
