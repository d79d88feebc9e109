#pragma once
// Character controllers: a table of 256 records, each moving one game object
// with a capsule controller of the physics layer. The record says how to move
// (a velocity, a displacement or a target point); each frame the move pass
// applies gravity, jumps and slopes, and after the scene step the step pass
// writes the position (optionally attached) into the object and turns it.
//
// Under the records, the slot layer (PHY_NxController.h) keeps the table of
// the layer's controllers, addressed by the same index.
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/simulation/physics/detail/PHY_NxController.h"

class NxActor;
class NxController;
struct NxVec3;
struct OBJ_cl_GameObject;
struct PHY_st_Scene;

constexpr uint32_t PHY_k_ControllerMax = 256;

constexpr uint32_t PHY_k_CtrlAirborne = 0x1;
constexpr uint32_t PHY_k_CtrlActive = 0x2;
constexpr uint32_t PHY_k_CtrlFirstStep = 0x8;
constexpr uint32_t PHY_k_CtrlModeShift = 4;
constexpr uint32_t PHY_k_CtrlModeMask = 0x70;

struct PHY_st_ControllerAttachment {
    uint32_t m_ulKind;               // low 3 bits: 0 none, 3 relative to the owner, 5 absolute point
    MATH_st_Vector m_stVector;
};

struct PHY_st_ControllerRecord {
    OBJ_cl_GameObject* m_poOwner;    // null: a free record
    float m_fSizeA;                  // capsule radius, box half extent x
    float m_fSizeB;
    float m_fSizeC;                  // half height of the capsule's cylinder
    MATH_st_Vector m_stGroundNormal;
    uint8_t m_ucKind;                // 2 capsule (the only kind created), 0 box, 1
    float m_fGravityScale;
    uint32_t m_ulFlags;
    float m_fVerticalSpeed;
    uint32_t m_ulIndex;
    uint32_t m_ulCollisionFlags;
    uint32_t m_ulActiveGroups;
    uint32_t m_aulGroupMasks[4];     // collide value then own value, each high word first
    MATH_st_Vector m_stMove;
    MATH_st_Vector m_stTurnSpeed;
    MATH_st_Vector m_stMeasuredVelocity;
    MATH_st_Vector m_stAttachmentOffset;
    MATH_st_Vector m_stPosition;
    MATH_st_Vector m_stStepPosition;
    MATH_st_Vector m_stGravity;
    float m_fPushLimit;
    float m_fStepOffset;
    PHY_st_ControllerAttachment m_stAttachment;
    PHY_st_ControllerAttachment m_stPendingAttachment;
    uint32_t m_ulShapeValue;         // a capsule's shape setting, kept for the scripts that set it
};

// Group configuration: the controllers' range of group bits.
extern uint8_t PHY_g_ucControllerGroupFirstBit;
extern uint8_t PHY_g_ucControllerGroupBitCount;

// The range mask ((1 << n) - 1) << b and a value's range field (its bits b
// to b + n - 1 shifted down).
uint64_t PHY_fn_ullGroupRangeMask();
uint32_t PHY_fn_ulGroupRangeField(uint64_t value);

inline uint32_t PHY_fn_ulControllerMode(const PHY_st_ControllerRecord* r) {
    return (r->m_ulFlags & PHY_k_CtrlModeMask) >> PHY_k_CtrlModeShift;
}
// Sets the mode and the move vector together.
void PHY_fn_vSetControllerMove(PHY_st_ControllerRecord* record, uint32_t mode, const MATH_st_Vector* move);

// ---- Records ------------------------------------------------------------------------------------------
// A record for the owner (command 0 creates its controller). The 257th is
// refused with a message and null.
PHY_st_ControllerRecord* PHY_fn_pCreateController(const MATH_st_Vector* size, OBJ_cl_GameObject* owner,
                                                  float stepOffset, float slopeLimit, const MATH_st_Vector* foot);
// The record at an index, or null (no scene, no table, index past the count).
PHY_st_ControllerRecord* PHY_fn_pGetController(uint32_t index);
// Pushes command 1: the record is freed and its controller released.
void PHY_fn_vReleaseController(uint32_t index);
void PHY_fn_vSetControllerPosition(const MATH_st_Vector* foot, uint32_t index);
void PHY_fn_vResizeController(const MATH_st_Vector* size, uint32_t index);
void PHY_fn_vSetControllerStepOffset(uint32_t index, float value);
bool PHY_fn_bSetControllerBoxSize(uint32_t index, const MATH_st_Vector* size);
// A capsule controller's shape brought back to its record: command 3 with
// the record's own extents and no shift. False, and nothing posted, for a
// controller of another kind or no record.
bool PHY_fn_bRefreshCapsuleShape(uint32_t index);
// A capsule controller's shape setting; other kinds keep theirs.
void PHY_fn_vSetCapsuleShapeValue(uint32_t index, uint32_t value);
void PHY_fn_vGetControllerPosition(uint32_t index, MATH_st_Vector* out);
void PHY_fn_vApplyControllerGroups(PHY_st_Scene* scene, uint32_t index, uint32_t collideHigh, uint32_t collideLow,
                                   uint32_t ownHigh, uint32_t ownLow);
void PHY_fn_vSetControllersCollide(bool on);
bool PHY_fn_bControllerOverlaps(uint32_t index);
bool PHY_fn_bControllerOverlapsAt(uint32_t index, const MATH_st_Vector* centre);
float PHY_fn_fGetControllerPushForce(NxActor* actor, NxController* controller);
void PHY_fn_vSetControllerGroundNormal(NxController* controller, const NxVec3* normal);
void PHY_fn_vMoveControllers(float step);
void PHY_fn_vStepControllers(float step);

// Executor bodies of commands 0 to 4.
void PHY_fn_vCreateControllerNow(const uintptr_t* words);
void PHY_fn_vReleaseControllerRecord(uint32_t index);
void PHY_fn_vResizeControllerNow(const uintptr_t* words);
void PHY_fn_vStoreControllerStepOffset(uint32_t index, float value);
