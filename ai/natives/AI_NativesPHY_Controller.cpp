// Character controller of the current object (PHY): creation, size,
// placement, motion requests and collision groups.
//
// The controller is the record the object's rigid dynamics record points to;
// commands name it by its index. Without a controller these natives change
// nothing and read 0, false or the zero vector (creation and the test for a
// controller excepted).
#include <cstdint>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesPHY.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

using namespace phyn;

constexpr float phyc_kDefaultStep = 0.1f;
constexpr uint32_t phyc_kPendingKindMask = 7;

// A value the scripts may set and nothing reads.
uint32_t phyc_g_ulUnusedValue = 0;

// The current object's controller record, or null (also for a slot whose
// record was freed or has since gone to another object).
PHY_st_ControllerRecord* phyc_Controller() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    PHY_st_DynamicsObject* d = phyn_DynamicsOf(o);
    PHY_st_ControllerRecord* c = d ? d->m_stState.m_pstController : nullptr;
    return c && c->m_poOwner == o ? c : nullptr;
}

// The size vector as the engine takes it: a capsule as wide as size x whose
// total height is its cylinder (size z) and two half caps.
MATH_st_Vector phyc_EngineSize(AI_Word w) {
    MATH_st_Vector s;
    AI_fn_bReadWordValue(w, &s);
    return {s.x, s.x, s.z + s.x};
}

// A vector field of the controller into the result; the zero vector without one.
AI_Word phyc_ReadVector(AI_Word out, MATH_st_Vector PHY_st_ControllerRecord::*field) {
    const PHY_st_ControllerRecord* c = phyc_Controller();
    return AI_fn_ulWriteWordValue(out, c ? c->*field : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

AI_Word phyc_Move(const AI_Word* args, uint32_t mode, bool pending) {
    PHY_st_ControllerRecord* c = phyc_Controller();
    if (!c) return 0;
    MATH_st_Vector move;
    AI_fn_bReadWordValue(args[0], &move);
    PHY_fn_vSetControllerMove(c, mode, &move);
    if (!pending) return 0;
    PHY_st_ControllerAttachment& p = c->m_stPendingAttachment;
    p.m_ulKind = (p.m_ulKind & ~phyc_kPendingKindMask) | mode;
    AI_fn_bReadWordValue(args[1], &p.m_stVector);
    return 0;
}

}  // namespace

// The capsule stands on the object's position; a step of exactly 0 means the default.
AI_Word AI_Function_PHY_CreateController(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    PHY_st_DynamicsObject* d = phyn_DynamicsOf(o);
    if (!d) return 0;
    const MATH_st_Vector size = phyc_EngineSize(args[0]);
    float step = AI_fn_fWordFloat(args[1]);
    if (step == 0.0f) step = phyc_kDefaultStep;
    MATH_st_Vector foot;
    OBJ_fn_vCopyPosition(o, &foot);
    d->m_stState.m_pstController = PHY_fn_pCreateController(&size, o, step, AI_fn_fWordFloat(args[2]), &foot);
    return 0;
}

AI_Word AI_Function_PHY_ReleaseController(const AI_Word*) {
    PHY_st_ControllerRecord* c = phyc_Controller();
    if (!c) return 0;
    PHY_fn_vReleaseController(c->m_ulIndex);
    phyn_Dynamics()->m_stState.m_pstController = nullptr;
    return 0;
}

AI_Word AI_Function_PHY_HasController(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return AI_fn_ulBoolWord(o && (o->m_ulIdentity & OBJ_k_Id_Dynamics) && phyc_Controller());
}

AI_Word AI_Function_PHY_GetControllerValue(const AI_Word*) {
    const PHY_st_ControllerRecord* c = phyc_Controller();
    return c ? c->m_ulCollisionFlags : 0;
}

AI_Word AI_Function_PHY_SetControllerWord(const AI_Word* args) {
    if (PHY_st_ControllerRecord* c = phyc_Controller()) c->m_ulActiveGroups = args[0];
    return 0;
}

AI_Word AI_Function_PHY_SetControllerPosition(const AI_Word* args) {
    PHY_st_ControllerRecord* c = phyc_Controller();
    if (!c) return 0;
    MATH_st_Vector p;
    AI_fn_bReadWordValue(args[0], &p);
    c->m_stPosition = c->m_stStepPosition = p;
    PHY_fn_vSetControllerPosition(&p, c->m_ulIndex);
    return 0;
}

// A capsule moves by the offsets that keep its lowest point where it was.
AI_Word AI_Function_PHY_SetControllerSize(const AI_Word* args) {
    PHY_st_ControllerRecord* c = phyc_Controller();
    if (!c) return 0;
    const MATH_st_Vector size = phyc_EngineSize(args[0]);
    PHY_fn_vResizeController(&size, c->m_ulIndex);
    return 0;
}

AI_Word AI_Function_PHY_SetControllerExtents(const AI_Word* args) {
    PHY_st_ControllerRecord* c = phyc_Controller();
    if (!c) return 0;
    MATH_st_Vector size;
    AI_fn_bReadWordValue(args[0], &size);
    return AI_fn_ulBoolWord(PHY_fn_bSetControllerBoxSize(c->m_ulIndex, &size));
}

AI_Word AI_Function_PHY_SetControllerStep(const AI_Word* args) {
    if (const PHY_st_ControllerRecord* c = phyc_Controller())
        PHY_fn_vSetControllerStepOffset(c->m_ulIndex, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_PHY_SetControllerValueA(const AI_Word* args) {
    if (PHY_st_ControllerRecord* c = phyc_Controller()) c->m_fGravityScale = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_PHY_SetControllerValueB(const AI_Word* args) {
    if (PHY_st_ControllerRecord* c = phyc_Controller()) c->m_fPushLimit = AI_fn_fWordFloat(args[0]);
    return 0;
}

AI_Word AI_Function_PHY_SetControllerOffset(const AI_Word* args) {
    if (PHY_st_ControllerRecord* c = phyc_Controller()) AI_fn_bReadWordValue(args[0], &c->m_stAttachmentOffset);
    return 0;
}

AI_Word AI_Function_PHY_GetControllerOffset(const AI_Word* args) {
    return phyc_ReadVector(args[0], &PHY_st_ControllerRecord::m_stAttachmentOffset);
}

AI_Word AI_Function_PHY_GetControllerRequestedPosition(const AI_Word* args) {
    return phyc_ReadVector(args[0], &PHY_st_ControllerRecord::m_stPosition);
}

AI_Word AI_Function_PHY_GetControllerPosition(const AI_Word* args) {
    return phyc_ReadVector(args[0], &PHY_st_ControllerRecord::m_stStepPosition);
}

AI_Word AI_Function_PHY_GetControllerDisplacement(const AI_Word* args) {
    return phyc_ReadVector(args[0], &PHY_st_ControllerRecord::m_stMeasuredVelocity);
}

AI_Word AI_Function_PHY_SetControllerVector(const AI_Word* args) {
    if (PHY_st_ControllerRecord* c = phyc_Controller()) AI_fn_bReadWordValue(args[0], &c->m_stGravity);
    return 0;
}

AI_Word AI_Function_PHY_GetControllerVector(const AI_Word* args) {
    return phyc_ReadVector(args[0], &PHY_st_ControllerRecord::m_stGravity);
}

// A capsule's radius and height given again to the physics controller from
// the record: 1 when asked, 0 for a controller of another kind.
AI_Word AI_Function_PHY_UpdateControllerShape(const AI_Word*) {
    const PHY_st_ControllerRecord* c = phyc_Controller();
    return c && PHY_fn_bRefreshCapsuleShape(c->m_ulIndex) ? 1 : 0;
}

AI_Word AI_Function_PHY_SetControllerShapeValue(const AI_Word* args) {
    if (const PHY_st_ControllerRecord* c = phyc_Controller()) PHY_fn_vSetCapsuleShapeValue(c->m_ulIndex, args[0]);
    return 0;
}

// ---- Motion requests: the mode the controller step interprets ---------------------------
AI_Word AI_Function_PHY_MoveControllerMode1(const AI_Word* args) { return phyc_Move(args, 1, false); }
AI_Word AI_Function_PHY_MoveControllerMode2(const AI_Word* args) { return phyc_Move(args, 2, false); }
AI_Word AI_Function_PHY_MoveControllerMode4(const AI_Word* args) { return phyc_Move(args, 4, false); }
// Modes 3 and 5 also leave a target for the step to take up.
AI_Word AI_Function_PHY_MoveControllerMode3(const AI_Word* args) { return phyc_Move(args, 3, true); }
AI_Word AI_Function_PHY_MoveControllerMode5(const AI_Word* args) { return phyc_Move(args, 5, true); }

// ---- Collision groups -----------------------------------------------------------------------
AI_Word AI_Function_PHY_SetControllerGroups(const AI_Word* args) {
    if (const PHY_st_ControllerRecord* c = phyc_Controller())
        PHY_fn_vApplyControllerGroups(PHY_g_pstScene, c->m_ulIndex, args[0], args[1], args[2], args[3]);
    return 0;
}

AI_Word AI_Function_PHY_SetControllerGroupRange(const AI_Word* args) {
    PHY_g_ucControllerGroupFirstBit = AI_fn_ucWordByte(args[0]);
    PHY_g_ucControllerGroupBitCount = AI_fn_ucWordByte(args[1]);
    return 0;
}

// Every controller's own groups take or lose the range's bits.
AI_Word AI_Function_PHY_SetControllerGroupBits(const AI_Word* args) {
    PHY_fn_vSetControllersCollide(args[0] != 0);
    return static_cast<uint32_t>(PHY_fn_ullGroupRangeMask());
}

AI_Word AI_Function_PHY_GetControllerGroupBits(const AI_Word*) {
    return PHY_g_pstScene ? PHY_g_pstScene->m_ucControllersCollide : 0;
}

AI_Word AI_Function_PHY_IsCommandQueueDeferred(const AI_Word*) {
    return AI_fn_ulBoolWord(PHY_g_pstCommandQueue && !PHY_g_pstCommandQueue->m_ucImmediate);
}

AI_Word AI_Function_PHY_SetUnusedValue(const AI_Word* args) {
    phyc_g_ulUnusedValue = args[0];
    return 0;
}

const AI_st_NativePair* AI_fn_pNativesPHY_Controller(size_t* pCount) {
    static const AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x692, PHY_MoveControllerMode2, "n:p"),
        AI_NATIVE(0x693, PHY_MoveControllerMode4, "n:p"),
        AI_NATIVE(0x694, PHY_UpdateControllerShape, "i:"),
        AI_NATIVE(0x695, PHY_SetControllerVector, "n:p"),
        AI_NATIVE(0x696, PHY_GetControllerVector, "V:"),
        AI_NATIVE(0x697, PHY_HasController, "b:"),
        AI_NATIVE(0x698, PHY_SetControllerShapeValue, "n:i"),
        AI_NATIVE(0x69A, PHY_MoveControllerMode3, "n:pp"),
        AI_NATIVE(0x69B, PHY_SetControllerGroupRange, "n:ii"),
        AI_NATIVE(0x69C, PHY_SetControllerGroups, "n:iiii"),
        AI_NATIVE(0x69D, PHY_MoveControllerMode5, "n:pp"),
        AI_NATIVE(0x949, PHY_CreateController, "n:pff"),
        AI_NATIVE(0x94A, PHY_GetControllerValue, "i:"),
        AI_NATIVE(0x94B, PHY_ReleaseController, "n:"),
        AI_NATIVE(0x94C, PHY_SetControllerPosition, "n:p"),
        AI_NATIVE(0x94D, PHY_SetControllerSize, "n:p"),
        AI_NATIVE(0x94E, PHY_SetControllerExtents, "b:p"),
        AI_NATIVE(0x94F, PHY_SetControllerValueA, "n:f"),
        AI_NATIVE(0x950, PHY_SetControllerStep, "n:f"),
        AI_NATIVE(0x951, PHY_SetControllerValueB, "n:f"),
        AI_NATIVE(0x952, PHY_SetControllerWord, "n:i"),
        AI_NATIVE(0x953, PHY_SetControllerGroupBits, "i:i"),
        AI_NATIVE(0x954, PHY_GetControllerGroupBits, "c:"),
        AI_NATIVE(0x955, PHY_SetControllerOffset, "n:p"),
        AI_NATIVE(0x956, PHY_GetControllerOffset, "V:"),
        AI_NATIVE(0x957, PHY_GetControllerRequestedPosition, "V:"),
        AI_NATIVE(0x958, PHY_GetControllerDisplacement, "V:"),
        AI_NATIVE(0x959, PHY_SetUnusedValue, "n:i"),
        AI_NATIVE(0x95B, PHY_IsCommandQueueDeferred, "b:"),
        AI_NATIVE(0x95E, PHY_GetControllerPosition, "V:"),
        AI_NATIVE(0x95F, PHY_MoveControllerMode1, "n:p"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
