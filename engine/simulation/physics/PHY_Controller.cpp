// Character controllers: the record table, the two frame passes and the
// slot layer over the physics layer's controllers.
#include "engine/simulation/physics/detail/PHY_Controller.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_NxController.h"
#include "engine/simulation/physics/detail/PHY_Reports.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"

// First bit and width of the controllers' field inside a 64-bit group mask. With 2 and 1 the field
// is the single bit of value 4. Records store masks built from these values at creation, so a
// later change does not reach them by itself.
uint8_t PHY_g_ucControllerGroupFirstBit = 2;
uint8_t PHY_g_ucControllerGroupBitCount = 1;

namespace {

PHY_st_ControllerRecord* CtrlTable() { return PHY_g_pstScene ? PHY_g_pstScene->m_pstControllers : nullptr; }
// Zero whenever CtrlTable is null, so a loop bounded by this count can use the table without a
// test.
uint32_t CtrlCount() { return PHY_g_pstScene && PHY_g_pstScene->m_pstControllers ? PHY_g_pstScene->m_ulControllerCount : 0; }

MATH_st_Vector CtrlVec(const NxVec3& v) { return {v.x, v.y, v.z}; }
bool CtrlFinite(const MATH_st_Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Masks are kept as two 32-bit words with the high one first; this joins them.
uint64_t CtrlValue(uint32_t high, uint32_t low) { return (static_cast<uint64_t>(high) << 32) | low; }

MATH_st_Vector CtrlOwnerPosition(OBJ_cl_GameObject* o) {
    if (!o->m_pvTransform) return {0, 0, 0};
    // The matrix wins when an object has both identity bits. Without either, or without a
    // transform, the origin is returned.
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return OBJ_fn_pstMatrix(o)->T;
    if (o->m_ulIdentity & OBJ_k_Id_Position) return *OBJ_fn_pstPositionVector(o);
    return {0, 0, 0};
}

void CtrlPlaceOwner(OBJ_cl_GameObject* o, const MATH_st_Vector& p) {
    // An owner with no place to store a position gets one first. The identity and transform are
    // read again afterwards, because this call is meant to change them.
    if (!(o->m_ulIdentity & (OBJ_k_Id_Position | OBJ_k_Id_Matrix)))
        PHY_g_stWorldServices.m_pfnChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_Position);
    if (!o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) OBJ_fn_pstMatrix(o)->T = p;
    else if (o->m_ulIdentity & OBJ_k_Id_Position) *OBJ_fn_pstPositionVector(o) = p;
}

}  // namespace

// ---- Groups ---------------------------------------------------------------------------------------------
uint64_t PHY_fn_ullGroupRangeMask() {
    const uint32_t n = PHY_g_ucControllerGroupBitCount, b = PHY_g_ucControllerGroupFirstBit;
    // Shifting a 64-bit value by 64 or more is undefined, hence the two guards. Width 3 at bit 4
    // gives 7 << 4 = 0x70.
    const uint64_t ones = n >= 64 ? ~0ull : (1ull << n) - 1;
    return b >= 64 ? 0 : ones << b;
}

uint32_t PHY_fn_ulGroupRangeField(uint64_t value) {
    const uint32_t b = PHY_g_ucControllerGroupFirstBit;
    if (b >= 64) return 0;
    // Cuts the field out and moves it down to bit 0: with width 3 at bit 4, 0x50 gives 5.
    return static_cast<uint32_t>((value & PHY_fn_ullGroupRangeMask()) >> b);
}

void PHY_fn_vSetControllerMove(PHY_st_ControllerRecord* r, uint32_t mode, const MATH_st_Vector* move) {
    if (!r) return;
    // The mode shares the flag word, so the other flags are kept and a mode too large for its bits
    // is cut. A null move keeps the previous vector.
    r->m_ulFlags = (r->m_ulFlags & ~PHY_k_CtrlModeMask) | ((mode << PHY_k_CtrlModeShift) & PHY_k_CtrlModeMask);
    if (move) r->m_stMove = *move;
}

// ---- Records --------------------------------------------------------------------------------------------------
PHY_st_ControllerRecord* PHY_fn_pGetController(uint32_t index) {
    // A record inside the count may still be free, so callers that need a live controller must
    // also test m_poOwner.
    return index < CtrlCount() ? CtrlTable() + index : nullptr;
}

// Fills the record at once but only queues the physics controller, which
// PHY_fn_vCreateControllerNow builds from the words pushed at the end. Code that runs in between
// must cope with a record whose NxController is still missing. Returns null without a scene, size,
// foot position or free record.
PHY_st_ControllerRecord* PHY_fn_pCreateController(const MATH_st_Vector* size, OBJ_cl_GameObject* owner,
                                                  float stepOffset, float slopeLimit, const MATH_st_Vector* foot) {
    PHY_st_Scene* s = PHY_g_pstScene;
    if (!s || !s->m_poScene || !size || !foot) return nullptr;
    // The table is made with the first controller and zeroed, so every record starts out free.
    if (!s->m_pstControllers) {
        s->m_ucControllersCollide = 1;
        PHY_fn_vAllocControllerTable();
        const uint32_t bytes = PHY_k_ControllerMax * sizeof(PHY_st_ControllerRecord);
        s->m_pstControllers = static_cast<PHY_st_ControllerRecord*>(MEM_fn_pvAlloc(bytes));
        std::memset(static_cast<void*>(s->m_pstControllers), 0, bytes);
        s->m_ulControllerCount = 0;
    }
    // Takes the first record without an owner, or the one just past the count when all are owned.
    uint32_t index = 0;
    while (index < s->m_ulControllerCount && s->m_pstControllers[index].m_poOwner) ++index;
    if (index >= PHY_k_ControllerMax) {
        DBG_fn_vError("PHY: no controller record is free (%u in use); increase PHY_k_ControllerMax\n",
                      PHY_k_ControllerMax);
        return nullptr;
    }
    // The count marks the highest record ever used. Releasing leaves it alone, so loops over it
    // meet free records.
    if (index == s->m_ulControllerCount) ++s->m_ulControllerCount;
    PHY_st_ControllerRecord* r = s->m_pstControllers + index;
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    r->m_fGravityScale = 1.0f;
    // The owner doubles as the in-use mark: a record with a null owner is handed out again by the
    // search above.
    r->m_poOwner = owner;
    // Capsule sizes: A is the radius and C half the straight part, so A + C is half the height. A
    // size of 0.8, 0.8, 1.8 gives 0.4, 0.4 and 0.5, and 0.4 + 0.5 = 0.9.
    r->m_fSizeA = 0.5f * size->x;
    r->m_fSizeB = 0.5f * size->y;
    r->m_fSizeC = 0.5f * (size->z - size->x);
    r->m_ulFlags = PHY_k_CtrlActive | PHY_k_CtrlFirstStep;
    // The collide mask gets only the first bit of the field, the own mask all of it. With the
    // default one-bit field both are 4, so controllers collide with each other.
    const uint64_t collide = PHY_g_ucControllerGroupFirstBit < 64 ? 1ull << PHY_g_ucControllerGroupFirstBit : 0;
    const uint64_t own = PHY_fn_ullGroupRangeMask();
    r->m_aulGroupMasks[0] = static_cast<uint32_t>(collide >> 32);
    r->m_aulGroupMasks[1] = static_cast<uint32_t>(collide);
    r->m_aulGroupMasks[2] = static_cast<uint32_t>(own >> 32);
    r->m_aulGroupMasks[3] = static_cast<uint32_t>(own);
    r->m_stPosition = r->m_stStepPosition = *foot;
    NxVec3 g(0, 0, PHY_k_Gravity);
    if (s->m_poScene) s->m_poScene->getGravity(g);
    r->m_stGravity = CtrlVec(g);
    r->m_ucKind = 2;
    r->m_ulIndex = index;
    r->m_fPushLimit = 10.0f;
    r->m_stGroundNormal = {0, 0, 1};
    r->m_fStepOffset = stepOffset;
    // PHY_fn_vCreateControllerNow reads these words by position, so both must change together. The
    // physics layer wants the centre, so half the height is added to the foot: a foot at 0 and
    // height 1.8 give 0.9. The final 2 is the capsule kind.
    const PHY_tdul_Word w[10] = {index,
                                 PHY_fn_ulWordOfFloat(foot->x),
                                 PHY_fn_ulWordOfFloat(foot->y),
                                 PHY_fn_ulWordOfFloat(foot->z + 0.5f * size->z),
                                 PHY_fn_ulWordOfFloat(r->m_fSizeA),
                                 PHY_fn_ulWordOfFloat(r->m_fSizeB),
                                 PHY_fn_ulWordOfFloat(r->m_fSizeC),
                                 PHY_fn_ulWordOfFloat(stepOffset),
                                 PHY_fn_ulWordOfFloat(slopeLimit),
                                 2};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 0, w, sizeof(w));
    return r;
}

void PHY_fn_vReleaseController(uint32_t index) {
    // Only queues the request. The record keeps its owner until PHY_fn_vReleaseControllerRecord
    // runs.
    const PHY_tdul_Word w[1] = {index};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 1, w, sizeof(w));
}

void PHY_fn_vSetControllerPosition(const MATH_st_Vector* foot, uint32_t index) {
    PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    if (!r || !foot) return;
    // The next move then treats the controller as grounded, so speed gathered in a fall is not
    // carried to the new place.
    r->m_ulFlags &= ~PHY_k_CtrlAirborne;
    // The foot is raised by C + A to the capsule's centre. PHY_fn_vGetControllerPosition takes the
    // same amount off again.
    const PHY_tdul_Word w[4] = {index, PHY_fn_ulWordOfFloat(foot->x), PHY_fn_ulWordOfFloat(foot->y),
                                PHY_fn_ulWordOfFloat(foot->z + r->m_fSizeC + r->m_fSizeA)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 2, w, sizeof(w));
}

void PHY_fn_vResizeController(const MATH_st_Vector* size, uint32_t index) {
    PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    if (!r || !size) return;
    float a = 0.5f * size->x, b = 0.5f * size->y, c = 0.5f * size->z, shift = 0.0f;
    if (r->m_ucKind == 2) {
        c = 0.5f * (size->z - size->x);
        // Moves the centre so that the feet stay put. It must be worked out before the old sizes
        // are overwritten below. Shrinking from 0.4 + 0.5 to 0.4 + 0.2 gives -0.3: the centre
        // drops from 0.9 to 0.6 and the foot stays at 0.
        shift = (a + c) - (r->m_fSizeA + r->m_fSizeC);
    }
    r->m_fSizeA = a;
    r->m_fSizeB = b;
    r->m_fSizeC = c;
    const PHY_tdul_Word w[8] = {index, r->m_ucKind, PHY_fn_ulWordOfFloat(a), PHY_fn_ulWordOfFloat(b),
                                PHY_fn_ulWordOfFloat(c), 0, 0, PHY_fn_ulWordOfFloat(shift)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 3, w, sizeof(w));
}

void PHY_fn_vSetControllerStepOffset(uint32_t index, float value) {
    // The record is left alone here; PHY_fn_vStoreControllerStepOffset writes both the record and
    // the controller.
    const PHY_tdul_Word w[2] = {index, PHY_fn_ulWordOfFloat(value)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 4, w, sizeof(w));
}

bool PHY_fn_bSetControllerBoxSize(uint32_t index, const MATH_st_Vector* size) {
    PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    // True means "not refused", not "changed": a missing record or size, or a capsule, also gives
    // true.
    if (!r || !size) return true;
    if (r->m_ucKind == 0) {
        const MATH_st_Vector half{0.5f * size->x, 0.5f * size->y, 0.5f * size->z};
        // The box is resized directly, not through the queue. If that fails, the record keeps its
        // old sizes and still matches the controller.
        if (!PHY_fn_bGrowBoxController(index, &half)) return false;
        r->m_fSizeA = half.x;
        r->m_fSizeB = half.y;
        r->m_fSizeC = half.z;
    } else if (r->m_ucKind == 1) {
        r->m_fSizeA = r->m_fSizeB = r->m_fSizeC = 0.5f * size->z;
    }
    return true;
}

bool PHY_fn_bRefreshCapsuleShape(uint32_t index) {
    const PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    if (!r || r->m_ucKind != PHY_k_NxControllerCapsule) return false;
    // Sends the sizes already in the record once more, with a zero shift so the capsule does not
    // move.
    const PHY_tdul_Word w[8] = {index, r->m_ucKind, PHY_fn_ulWordOfFloat(r->m_fSizeA), PHY_fn_ulWordOfFloat(r->m_fSizeB),
                                PHY_fn_ulWordOfFloat(r->m_fSizeC), 0, 0, PHY_fn_ulWordOfFloat(0.0f)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 3, w, sizeof(w));
    return true;
}

void PHY_fn_vSetCapsuleShapeValue(uint32_t index, uint32_t value) {
    PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    if (r && r->m_ucKind == PHY_k_NxControllerCapsule) r->m_ulShapeValue = value;
}

void PHY_fn_vGetControllerPosition(uint32_t index, MATH_st_Vector* out) {
    PHY_fn_vGetNxControllerPosition(index, out);
    const PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    // The physics layer reports the centre; a capsule's callers get the foot. A centre at 0.9 with
    // A 0.4 and C 0.5 gives 0.
    if (r && r->m_ucKind == 2) out->z -= r->m_fSizeC + r->m_fSizeA;
}

void PHY_fn_vApplyControllerGroups(PHY_st_Scene*, uint32_t index, uint32_t collideHigh, uint32_t collideLow,
                                   uint32_t ownHigh, uint32_t ownLow) {
    PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    if (!r) return;
    // The masks are stored even when there is no actor yet; PHY_fn_vCreateControllerNow applies
    // them again once the shapes exist.
    r->m_aulGroupMasks[0] = collideHigh;
    r->m_aulGroupMasks[1] = collideLow;
    r->m_aulGroupMasks[2] = ownHigh;
    r->m_aulGroupMasks[3] = ownLow;
    const uint32_t field = PHY_fn_ulGroupRangeField(CtrlValue(collideHigh, collideLow));
    // Five bits give group numbers 0 to 31, which is all a 32-bit set can hold.
    const uint32_t n = PHY_g_ucControllerGroupBitCount < 5 ? PHY_g_ucControllerGroupBitCount : 5;
    uint32_t active = 0;
    // Bit i is set when group number i shares a bit with the collide field. For width 2 and field
    // 2, numbers 2 and 3 match, giving 12. Group 0 shares no bit with anything and is never
    // active.
    for (uint32_t i = 0; i < (1u << n); ++i)
        if (i & field) active |= 1u << i;
    r->m_ulActiveGroups = active;
    NxController* c = PHY_fn_poGetController(index);
    NxActor* actor = c ? c->getActor() : nullptr;
    if (!actor) return;
    NxGroupsMask mask;
    // The shape mask has the low word first, unlike the records: own bits go in the first pair,
    // collide bits in the second.
    mask.bits0 = ownLow;
    mask.bits1 = ownHigh;
    mask.bits2 = collideLow;
    mask.bits3 = collideHigh;
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 i = 0; i < actor->getNbShapes(); ++i) {
        shapes[i]->setGroupsMask(mask);
        // The own field, taken as a number, becomes the shape's group. It is this number that the
        // active set of a moving controller is tested against.
        shapes[i]->setGroup(static_cast<NxCollisionGroup>(PHY_fn_ulGroupRangeField(CtrlValue(ownHigh, ownLow))));
        // Null userData makes the contact report treat the shape as having no shape id.
        shapes[i]->userData = nullptr;
        shapes[i]->setFlag(NX_SF_VISUALIZATION, false);
    }
}

void PHY_fn_vSetControllersCollide(bool on) {
    const uint64_t mask = PHY_fn_ullGroupRangeMask();
    for (uint32_t i = 0; i < CtrlCount(); ++i) {
        PHY_st_ControllerRecord* r = CtrlTable() + i;
        NxController* c = PHY_fn_poGetController(i);
        if (!r->m_poOwner || !c || !c->getActor()) continue;
        uint64_t own = CtrlValue(r->m_aulGroupMasks[2], r->m_aulGroupMasks[3]);
        // Only the own mask changes. With the defaults, turning it off takes 4 to 0, so the shapes
        // move from group 1 to group 0, which no active set contains.
        own = on ? (own | mask) : (own & ~mask);
        PHY_fn_vApplyControllerGroups(PHY_g_pstScene, i, r->m_aulGroupMasks[0], r->m_aulGroupMasks[1],
                                      static_cast<uint32_t>(own >> 32), static_cast<uint32_t>(own));
    }
    if (PHY_g_pstScene) PHY_g_pstScene->m_ucControllersCollide = on ? 1 : 0;
}

namespace {

// Tests a slightly reduced capsule against the scene, at the given centre or at the current one.
// The controller's own shape can be among the hits, so the count is corrected for it at the end.
bool CtrlOverlap(uint32_t index, const MATH_st_Vector* centre, bool nameTarget) {
    PHY_st_ControllerRecord* r = PHY_fn_pGetController(index);
    PHY_st_Scene* s = PHY_g_pstScene;
    if (!r || !r->m_poOwner || r->m_ucKind != 2 || !s || !s->m_poScene) return false;
    NxController* c = PHY_fn_poGetController(index);
    MATH_st_Vector p;
    if (centre) {
        p = *centre;
    } else {
        PHY_fn_vGetNxControllerPosition(index, &p);
    }
    // The lower end is raised by the step offset so that obstacles low enough to step onto do not
    // count, and the radius is cut by 0.03 so that mere contact does not either. With centre 0.9,
    // A 0.4, C 0.5 and step offset 0.3, the segment runs from 0.7 to 1.4 with radius 0.37.
    const NxCapsule capsule(NxSegment(NxVec3(p.x, p.y, p.z - r->m_fSizeC + r->m_fStepOffset),
                                      NxVec3(p.x, p.y, p.z + r->m_fSizeC)),
                            r->m_fSizeA - 0.03f);
    OverlapShapes report;
    NxActor* actor = c ? c->getActor() : nullptr;
    if (nameTarget && actor && actor->getNbShapes()) report.m_poTarget = actor->getShapes()[0];
    s->m_poScene->overlapCapsuleShapes(capsule, NX_ALL_SHAPES, 0, nullptr, &report, r->m_ulActiveGroups, nullptr,
                                       true);
    // The controller can meet its own shape only when both its collide and own masks have bits in
    // the controllers' field.
    const bool selfPossible = PHY_fn_ulGroupRangeField(CtrlValue(r->m_aulGroupMasks[0], r->m_aulGroupMasks[1])) &&
                              PHY_fn_ulGroupRangeField(CtrlValue(r->m_aulGroupMasks[2], r->m_aulGroupMasks[3]));
    if (!selfPossible) return report.m_ulShapeCount >= 1;
    // At its current place one hit is taken to be the controller itself, so an overlap needs two.
    if (!nameTarget) return report.m_ulShapeCount > 1;
    // At another centre its own shape may be out of reach, so one hit is taken off only if that
    // shape was found. A single hit means free when it was the own shape and blocked otherwise.
    return report.m_ucFound ? report.m_ulShapeCount > 1 : report.m_ulShapeCount >= 1;
}

}  // namespace

bool PHY_fn_bControllerOverlaps(uint32_t index) { return CtrlOverlap(index, nullptr, false); }
bool PHY_fn_bControllerOverlapsAt(uint32_t index, const MATH_st_Vector* centre) {
    return centre && CtrlOverlap(index, centre, true);
}

float PHY_fn_fGetControllerPushForce(NxActor* actor, NxController* controller) {
    auto* record = actor ? static_cast<PHY_st_ActorRecord*>(actor->userData) : nullptr;
    // An actor without a record gets a value so large that the controller's limit decides.
    float value = record ? record->m_fPushValue : 100000.0f;
    const uint32_t frame = TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0;
    if (record) {
        // An actor can be pushed once per frame; later calls in the same frame get 0, even from
        // another controller.
        if (record->m_ulPushFrame == frame) value = 0.0f;
        else record->m_ulPushFrame = frame;
    }
    float limit = 10.0f;
    // The controller is found by comparing pointers through the table. Without an owned match the
    // limit stays at 10. An actor value of 25 and a limit of 10 give 10.
    for (uint32_t i = 0; controller && i < CtrlCount(); ++i)
        if (PHY_fn_poGetController(i) == controller && CtrlTable()[i].m_poOwner) limit = CtrlTable()[i].m_fPushLimit;
    return value < limit ? value : limit;
}

void PHY_fn_vSetControllerGroundNormal(NxController* controller, const NxVec3* normal) {
    for (uint32_t i = 0; controller && normal && i < CtrlCount(); ++i)
        if (PHY_fn_poGetController(i) == controller) CtrlTable()[i].m_stGroundNormal = CtrlVec(*normal);
}

// ---- The frame passes ------------------------------------------------------------------------------------------
void PHY_fn_vMoveControllers(float step) {
    // First of the two passes. It leaves the foot position from before the move in m_stPosition,
    // which PHY_fn_vStepControllers needs to measure the velocity, so it has to run first.
    PHY_st_Scene* s = PHY_g_pstScene;
    for (uint32_t i = 0; i < CtrlCount(); ++i) {
        PHY_st_ControllerRecord* r = CtrlTable() + i;
        if (!r->m_poOwner || !(r->m_ulFlags & PHY_k_CtrlActive) || !(r->m_poOwner->m_ucRuntimeFlags & OBJ_k_Rt_Active))
            continue;
        PHY_fn_vGetControllerPosition(i, &r->m_stPosition);
        // A controller that has dropped below the ground plane is switched off, and both passes
        // skip it while the flag is clear.
        if (r->m_stPosition.z < PHY_k_GroundPlaneDistance) {
            r->m_ulFlags &= ~PHY_k_CtrlActive;
            continue;
        }
        const uint32_t mode = PHY_fn_ulControllerMode(r);
        MATH_st_Vector d = r->m_stMove;
        float f = 1.0f;
        // The mode says what m_stMove means. Mode 0 is a speed over this step: 3 with a step of
        // 0.02 moves 0.06. Mode 1 is a speed over the last frame's time, 2 and 3 are plain
        // distances, and from 4 on it is a target: 5 from position 2 gives 3.
        if (mode == 0) f = step;
        else if (mode == 1) f = s->m_fLastFrameTime;
        else if (mode >= 4) d = {d.x - r->m_stPosition.x, d.y - r->m_stPosition.y, d.z - r->m_stPosition.z};
        // A NaN or infinite move would spread into the controller's position, so it counts as no
        // move.
        if (!CtrlFinite(d)) d = {0, 0, 0};
        const bool grounded = !(r->m_ulFlags & PHY_k_CtrlAirborne);
        const float gz = r->m_stGravity.z;
        // In the air gravity adds up over the steps; on the ground it is set afresh to one step's
        // worth, which keeps the controller pressed down without gathering speed. With gravity
        // -10, step 0.02 and scale 1, falling gives -0.2, then -0.4, while standing stays at -0.2.
        if (!grounded) r->m_fVerticalSpeed += gz * step;
        else r->m_fVerticalSpeed = gz * r->m_fGravityScale * step;
        // An upward move takes off only from the ground and replaces the gravity speed just set.
        // While airborne it is ignored.
        if (d.z > 1e-6f && grounded) {
            r->m_ulFlags |= PHY_k_CtrlAirborne;
            r->m_fVerticalSpeed = d.z;
        }
        // Height is left out here because it is passed to the move separately, as vertical speed
        // times step.
        const MATH_st_Vector h{d.x * f, d.y * f, 0};
        const MATH_st_Vector& n = r->m_stGroundNormal;
        // How far the ground rises under this move. With normal (-0.6, 0, 0.8) and a move of 0.1
        // along x, the dot product is -0.06 and w is 0.048. Walking uphill raises the step offset
        // by that much; on flat ground or downhill the stored offset is used unchanged.
        const float w = -(h.x * n.x + h.y * n.y + h.z * n.z) * n.z;
        PHY_fn_vSetNxControllerStepOffset(i, w > 0.0f ? r->m_fStepOffset + w : r->m_fStepOffset);
        r->m_ulCollisionFlags = PHY_fn_ulMoveController(i, &h, 1.0f, r->m_ulActiveGroups, r->m_fVerticalSpeed * step,
                                                          s->m_ucSceneChanged != 0);
        if (r->m_ulCollisionFlags & NXCC_COLLISION_DOWN) {
            r->m_ulFlags &= ~PHY_k_CtrlAirborne;
        } else {
            r->m_ulFlags |= PHY_k_CtrlAirborne;
            // Off the ground the old slope no longer applies; an upright normal keeps it from
            // raising the next step offset.
            r->m_stGroundNormal = {0, 0, 1};
        }
    }
}

// Second pass: reads where each controller ended up, measures its velocity and places and turns
// its owner. The update call comes before any position is read.
void PHY_fn_vStepControllers(float step) {
    if (!CtrlCount()) return;
    PHY_fn_vUpdateControllers();
    for (uint32_t i = 0; i < CtrlCount(); ++i) {
        PHY_st_ControllerRecord* r = CtrlTable() + i;
        OBJ_cl_GameObject* o = r->m_poOwner;
        if (!o || !(r->m_ulFlags & PHY_k_CtrlActive)) continue;
        MATH_st_Vector q;
        // There is no earlier position to compare with yet, so the stored one is used and the
        // measured velocity stays at the zero from creation.
        if (r->m_ulFlags & PHY_k_CtrlFirstStep) {
            r->m_ulFlags &= ~PHY_k_CtrlFirstStep;
            q = r->m_stPosition;
        } else {
            PHY_fn_vGetControllerPosition(i, &q);
            r->m_stStepPosition = q;
            // Still a distance at this point; it is divided by the step further down.
            r->m_stMeasuredVelocity = {q.x - r->m_stPosition.x, q.y - r->m_stPosition.y, q.z - r->m_stPosition.z};
        }
        // The low three bits hold the kind, and zero means no attachment.
        const uint32_t kind = r->m_stAttachment.m_ulKind & 7;
        if (kind) {
            MATH_st_Vector point = r->m_stAttachment.m_stVector;
            // Kind 3 gives its point relative to the owner, the other kinds use it as it is.
            if (kind == 3) {
                const MATH_st_Vector op = CtrlOwnerPosition(o);
                point = {op.x + point.x, op.y + point.y, op.z + point.z};
            }
            // The offset from foot to point stays in the record after the attachment ends, so the
            // owner keeps its shift. Owner x 4, vector x 1 and foot x 3 give 4 + 1 - 3 = 2.
            r->m_stAttachmentOffset = {point.x - q.x, point.y - q.y, point.z - q.z};
        }
        // A pending attachment is taken over only after the current one was used, so it acts from
        // the next step. Without a new one the current attachment ends after a single step.
        if (r->m_stPendingAttachment.m_ulKind & 7) {
            r->m_stAttachment = r->m_stPendingAttachment;
            r->m_stPendingAttachment.m_ulKind &= ~7u;
        } else {
            r->m_stAttachment.m_ulKind &= ~7u;
        }
        // A zero step has no velocity to measure.
        if (step > 0.0f) {
            r->m_stMeasuredVelocity.x /= step;
            r->m_stMeasuredVelocity.y /= step;
            r->m_stMeasuredVelocity.z /= step;
        }
        CtrlPlaceOwner(o, {q.x + r->m_stAttachmentOffset.x, q.y + r->m_stAttachmentOffset.y,
                           q.z + r->m_stAttachmentOffset.z});
        // Only an owner with a matrix can be turned; one with just a position is moved and nothing
        // more.
        if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) {
            MATH_st_Matrix* M = OBJ_fn_pstMatrix(o);
            if (r->m_stTurnSpeed.x * step != 0.0f) MATH_fn_vRotateMatrixX(M, r->m_stTurnSpeed.x * step);
            if (r->m_stTurnSpeed.y * step != 0.0f) MATH_fn_vRotateMatrixY(M, r->m_stTurnSpeed.y * step);
            if (r->m_stTurnSpeed.z * step != 0.0f) MATH_fn_vRotateMatrixZ(M, r->m_stTurnSpeed.z * step);
        }
    }
}

// ---- Executor bodies --------------------------------------------------------------------------------------------
void PHY_fn_vCreateControllerNow(const uintptr_t* w) {
    // Reads the words in the order PHY_fn_pCreateController pushes them: index, centre, the three
    // half sizes, step offset, slope limit and kind.
    const uint32_t index = static_cast<uint32_t>(w[0]);
    if (index >= PHY_k_ControllerMax) return;
    const MATH_st_Vector centre{PHY_fn_fFloatOfWord(w[1]), PHY_fn_fFloatOfWord(w[2]), PHY_fn_fFloatOfWord(w[3])};
    const MATH_st_Vector size{PHY_fn_fFloatOfWord(w[4]), PHY_fn_fFloatOfWord(w[5]), PHY_fn_fFloatOfWord(w[6])};
    PHY_fn_poCreateNxController(static_cast<uint8_t>(w[9]), PHY_g_pstScene ? PHY_g_pstScene->m_poScene : nullptr, index,
                                &centre, &size, PHY_fn_fFloatOfWord(w[7]), PHY_fn_fFloatOfWord(w[8]));
    if (PHY_g_pstScene) PHY_g_pstScene->m_ucShapesChanged = 1;
    // The group masks can reach the shapes only now that the controller exists, so the ones stored
    // in the record are applied here.
    if (PHY_st_ControllerRecord* r = PHY_fn_pGetController(index))
        PHY_fn_vApplyControllerGroups(PHY_g_pstScene, index, r->m_aulGroupMasks[0], r->m_aulGroupMasks[1],
                                      r->m_aulGroupMasks[2], r->m_aulGroupMasks[3]);
}

void PHY_fn_vReleaseControllerRecord(uint32_t index) {
    // Clearing the owner is what frees the record for the next creation; the table count stays the
    // same.
    if (PHY_st_ControllerRecord* r = PHY_fn_pGetController(index)) r->m_poOwner = nullptr;
    PHY_fn_vReleaseNxController(index);
    if (PHY_g_pstScene) PHY_g_pstScene->m_ucShapesChanged = 1;
}

void PHY_fn_vResizeControllerNow(const uintptr_t* w) {
    const uint32_t index = static_cast<uint32_t>(w[0]);
    const uint32_t kind = static_cast<uint32_t>(w[1]);
    const MATH_st_Vector size{PHY_fn_fFloatOfWord(w[2]), PHY_fn_fFloatOfWord(w[3]), PHY_fn_fFloatOfWord(w[4])};
    if (kind == 0) {
        PHY_fn_vResizeBoxController(index, &size);
    } else if (kind == 2) {
        PHY_fn_vResizeCapsuleController(index, &size);
        MATH_st_Vector p;
        PHY_fn_vGetNxControllerPosition(index, &p);
        // The shift worked out in PHY_fn_vResizeController moves the centre after the resize, so
        // that the feet stay at their height.
        p.z += PHY_fn_fFloatOfWord(w[7]);
        PHY_fn_vSetNxControllerPosition(index, &p);
    }
}

void PHY_fn_vStoreControllerStepOffset(uint32_t index, float value) {
    // The record must hold the value too: PHY_fn_vMoveControllers sets the controller's offset
    // again from it on every move and would otherwise undo this call.
    if (PHY_st_ControllerRecord* r = PHY_fn_pGetController(index)) r->m_fStepOffset = value;
    PHY_fn_vSetNxControllerStepOffset(index, value);
}
