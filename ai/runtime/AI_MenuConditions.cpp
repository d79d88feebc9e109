// The condition functions of the menu context: timers, input lists, device
// connections, object states (position, boxes, zones, animation, dynamics,
// contacts, navigation), one-shot sound notices and the frame's system
// events. Each works on the current entry and may write results for the
// procedure that the entry then runs.
#include <cstring>
#include <iterator>

#include "ai/runtime/AI_MenuContext.h"
#include "ai/runtime/detail/AI_MenuFire.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/interface/input/INP.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

namespace {

// Passed as the first argument of the zone search in CondInZone, which is its only use.
constexpr uint32_t kZoneKinds = 0x0C000000;
constexpr uint32_t kNoZone = 0x10000000;     // bit 28 of a zone test's answer
// Cap on the result objects written by CondObjectsLeaving, CondContacts and CondNavEvents. Their
// source lists can be longer, so each of them checks the index before it writes.
constexpr uint32_t kMaxCollected = 64;
// Integer 0 carries the count, so list entry i goes to integer i + 1 and the last one written is
// entry 126 in integer 127.
constexpr uint32_t kMaxListed = 127;          // entries after the count in result integers 1..127

const AI_st_MenuServices& Svc() { return AI_g_stMenuServices; }

// Picks the object most conditions test: object parameter 0 if it is set, else the menu's owner.
// Both can be null, so callers check the answer before they read from it.
OBJ_cl_GameObject* Tested() {
    OBJ_cl_GameObject* o = AI_fn_pMenuObject(0);
    return o ? o : AI_fn_pMenuOwner();
}

// The translation row with a full matrix, else the position block; false
// for an object without either.
bool Position(OBJ_cl_GameObject* o, MATH_st_Vector* out) {
    // The vector is written only when the answer is true, so a caller must test the answer before
    // it reads the coordinates.
    if (!o || !o->m_pvTransform || !(o->m_ulIdentity & (OBJ_k_Id_Position | OBJ_k_Id_Matrix))) return false;
    *out = (o->m_ulIdentity & OBJ_k_Id_Matrix) ? OBJ_fn_pstMatrix(o)->T : *OBJ_fn_pstPositionVector(o);
    return true;
}

// Reads the object without a null check, so callers must have ruled out null. The component lives
// in the extended block, hence the identity bit is tested before the pointer is followed.
ACT_st_AnimComponent* Animation(OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Extended) && o->m_pstExtended ? o->m_pstExtended->pstAnimation : nullptr;
}

// ---- Timer --------------------------------------------------------------------------

bool CondTimerElapsed() {
    // The state slot holds the time left between evaluations. With a parameter of 1.0 and frames
    // of 0.4, the first call stores 0.6, the second 0.2, and the third reaches -0.2 and fires.
    float left;
    if (AI_fn_bHasMenuStateSlot()) {
        left = AI_fn_fMenuStateFloat();
    } else {
        // A cell that cannot be had restarts the countdown every frame. The
        // cell starts at the countdown's start: a timer that fires at once
        // reads that value next time, not what the slot held before.
        AI_fn_vAllocMenuStateSlot();
        left = AI_fn_fMenuFloat(0);
        AI_fn_vSetMenuStateFloat(left);
    }
    // A held world stops the countdown but not the test: time left stays as it is, and a countdown
    // that starts at zero or below still fires.
    const bool held = Svc().m_pfnIsWorldHeld();
    if (!held) left -= AI_fn_fMenuFrameTime();
    if (left > 0.0f) {
        AI_fn_vSetMenuStateFloat(left);
        return false;
    }
    // The value at or below zero is not stored. The slot keeps the last positive value, or the
    // start value if the timer fired at once, and a further evaluation goes on from there.
    return true;
}

// ---- Objects ------------------------------------------------------------------------

bool CondAnimationIdle() {
    OBJ_cl_GameObject* o = Tested();
    if (!o) return false;
    // An object without animation counts as idle, while a missing object does not.
    if (!(o->m_ulIdentity & OBJ_k_Id_Animation)) return true;
    return Svc().m_pfnIsAnimationIdle(Animation(o));
}

// Decides which object owns the box and which is the point. With two objects given, the first has
// the box and the second is tested against it; otherwise the owner has the box and object 0 is the
// point. A missing object, box or position answers false, which CondOutsideBox then turns into
// true.
bool InsideBox() {
    OBJ_cl_GameObject* a;
    OBJ_cl_GameObject* b;
    if (AI_fn_ucMenuObjectCount() >= 2 && AI_fn_pMenuObject(1)) {
        a = AI_fn_pMenuObject(0);
        b = AI_fn_pMenuObject(1);
    } else {
        a = AI_fn_pMenuOwner();
        b = AI_fn_pMenuObject(0);
    }
    if (!a || !(a->m_ulIdentity & OBJ_k_Id_WorldBox) || !a->m_pstBoundingVolume) return false;
    MATH_st_Vector p;
    if (!Position(b, &p)) return false;
    const OBJ_st_BoundingVolume* v = a->m_pstBoundingVolume;
    if (a->m_ulIdentity & OBJ_k_Id_OrientedBox) {
        // A copy, because the object's position is added to its translation below and the stored
        // volume must stay unchanged. With a box translation of x = 1 on an object at x = 10, the
        // test uses x = 11.
        MATH_st_Matrix m = v->stOrientedBox.stMatrix;
        MATH_st_Vector at;
        if ((a->m_ulIdentity & OBJ_k_Id_Position) && Position(a, &at)) {
            m.T.x += at.x;
            m.T.y += at.y;
            m.T.z += at.z;
        }
        return MATH_fn_bPointInOrientedBox(&m, &v->stOrientedBox.stExtents, &p);
    }
    const GEO_st_Box& box = v->stWorldBox;
    // Points exactly on a face count as inside, on both the low and the high side.
    return p.x >= box.stMin.x && p.x <= box.stMax.x && p.y >= box.stMin.y && p.y <= box.stMax.y &&
           p.z >= box.stMin.z && p.z <= box.stMax.z;
}
bool CondInsideBox() { return InsideBox(); }
bool CondOutsideBox() { return !InsideBox(); }

bool CondObjectsLeaving() {
    const uint8_t* pending = Svc().m_pfnObjectDeletionPending();
    // A global flag checked first, so the object scan is skipped while no deletion is pending.
    if (!pending || !*pending) return false;
    uint32_t matches = 0;
    auto test = [&](OBJ_cl_GameObject* o) {
        // Needs the requested bit set and the deferred bit clear: an object with both bits, or
        // with the deferred bit alone, does not match.
        if (!o || (o->m_ucRuntimeFlags & (OBJ_k_Rt_DeleteRequested | OBJ_k_Rt_DeleteDeferred)) != OBJ_k_Rt_DeleteRequested)
            return;
        // Matches past 64 are still counted but no longer stored. An object named both as a
        // parameter and in the array is stored and counted twice.
        if (matches < kMaxCollected) AI_fn_vSetMenuResultObject(matches, o);
        ++matches;
    };
    for (uint32_t i = 0; i < AI_fn_ucMenuObjectCount(); ++i) test(AI_fn_pMenuObject(i));
    if (AI_fn_ucMenuExtraCount() > 0) {
        // The first extra parameter, when there is one, is a handle to an object array whose
        // members are tested after the directly named objects.
        const uint32_t handle = AI_fn_ulMenuExtra(0);
        const int32_t n = AI_fn_lArrayObjectCount(handle);
        for (int32_t i = 0; i < n; ++i) test(AI_fn_pArrayObjectAt(handle, i));
    }
    return matches > 0;
}

bool CondInZone() {
    OBJ_cl_GameObject* o = Tested();
    if (!o) return false;
    // The key comes from the second integer parameter; with fewer than two integers, all bits set
    // is passed instead.
    const uint32_t key = AI_fn_ucMenuIntCount() >= 2 ? static_cast<uint32_t>(AI_fn_lMenuInt(1)) : 0xFFFFFFFFu;
    const uint32_t w = COL_fn_ulNextZoneContact(kZoneKinds, o, key);
    // The raw answer is published before it is judged, so integer 0 is written even when the
    // condition fails.
    AI_fn_vSetMenuResultInt(0, static_cast<int32_t>(w));
    if (w & kNoZone) {
        AI_fn_vSetMenuResultObject(0, nullptr);
        return false;
    }
    // The zone test answers with an index into the overlap list; one past
    // its count reads nothing.
    const uint32_t index = w & 0xFF;
    const OBJ_st_Extended* x = (o->m_ulIdentity & OBJ_k_Id_Extended) ? o->m_pstExtended : nullptr;
    OBJ_cl_GameObject* entry = nullptr;
    if (x && x->ppoOverlaps && index < x->uwOverlapCount) entry = x->ppoOverlaps[index];
    // Written also when the lookup found nothing, so that the procedure sees null and not an
    // object from an earlier result. An answer of 0x0C000203 would look up overlap entry 3.
    AI_fn_vSetMenuResultObject(0, entry);
    return entry != nullptr;
}

bool WithinDistance() {
    OBJ_cl_GameObject* o = Tested();
    MATH_st_Vector p;
    const float* v = AI_fn_pMenuVector(0);
    // The position bit is required here even though Position would accept a matrix alone. Any
    // missing part answers false, so CondBeyondDistance reports true in that case.
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Position) || !v || !Position(o, &p)) return false;
    const float dx = p.x - v[0], dy = p.y - v[1], dz = p.z - v[2];
    // A distance equal to the float parameter counts as within.
    return MATH_fn_fSqrt(dx * dx + dy * dy + dz * dz) <= AI_fn_fMenuFloat(0);
}
bool CondWithinDistance() { return WithinDistance(); }
bool CondBeyondDistance() { return !WithinDistance(); }

bool CondComponentFlag() {
    OBJ_cl_GameObject* o = Tested();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_CollisionInfo) || !o->m_pstExtended) return false;
    const OBJ_st_CollisionInfo* info = o->m_pstExtended->pstCollisionInfo;
    return info && (info->ucLinkFlags & 0x01);
}

bool CondAnimationValueBelow() {
    OBJ_cl_GameObject* o = Tested();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Animation)) return false;
    return Svc().m_pfnAnimationValue(Animation(o)) < AI_fn_fMenuFloat(0);
}

// Stands in the table for condition numbers 12 and 14, which thereby have a function but do not
// fire.
bool CondNever() { return false; }

// ---- Sound notices ---------------------------------------------------------------------
// The six bytes: first start notice, playing, stop notice; then the second's.

uint8_t* Notices() {
    // Notices are looked up on the menu's owner, not on an object parameter. Both identity bits
    // must be set, hence the comparison with the whole mask.
    OBJ_cl_GameObject* o = AI_fn_pMenuOwner();
    constexpr uint32_t kSound = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    if (!o || (o->m_ulIdentity & kSound) != kSound) return nullptr;
    return Svc().m_pfnSoundNotices(o);
}

// Consumes the start notice so that it fires once, and marks the sound as playing. The base is 0
// or 3: with base 3 it clears byte 3 and sets byte 4.
bool StartNotice(uint32_t base) {
    uint8_t* n = Notices();
    if (!n || !n[base]) return false;
    n[base] = 0;
    n[base + 1] = 1;
    return true;
}
// Counterpart of StartNotice: it clears the stop notice at base + 2 and also the playing byte at
// base + 1.
bool StopNotice(uint32_t base) {
    uint8_t* n = Notices();
    if (!n || !n[base + 2]) return false;
    n[base + 2] = 0;
    n[base + 1] = 0;
    return true;
}
bool CondFirstStart() { return StartNotice(0); }
bool CondFirstStop() { return StopNotice(0); }
bool CondSecondStart() { return StartNotice(3); }
bool CondSecondStop() { return StopNotice(3); }

// ---- System events ---------------------------------------------------------------------

// Results: the value as one integer, or its first `bytes` bytes one by one.
template <uint32_t Kind, uint32_t Bytes>
bool CondSystemEvent() {
    // The message is only looked up here, not removed, and the result integers stay unwritten when
    // there is none of this kind.
    const BAS_st_FrameMessage* m = BAS_fn_pFindFrameMessage(Kind);
    if (!m) return false;
    // Zero bytes selects the whole value in integer 0. With Bytes = 4, integers 0 to 3 each
    // receive one payload byte.
    if (Bytes == 0) {
        AI_fn_vSetMenuResultInt(0, static_cast<int32_t>(m->m_uPayload.m_ulValue));
    } else {
        for (uint32_t i = 0; i < Bytes; ++i) AI_fn_vSetMenuResultInt(i, m->m_uPayload.m_aucBytes[i]);
    }
    return true;
}

// ---- Devices and input --------------------------------------------------------------------

bool DeviceList(const BAS_st_Array<uint32_t>& list) {
    const uint32_t n = list.m_ulCount;
    if (n == 0) return false;
    // The full count is stored, not the number of entries listed: with 200 devices integer 0 holds
    // 200 while only 127 entries follow. A procedure that walks the list must apply the cap
    // itself.
    AI_fn_vSetMenuResultInt(0, static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n && i < kMaxListed; ++i)
        AI_fn_vSetMenuResultInt(i + 1, static_cast<int32_t>(*BAS_fn_pGetElement(&list, i)));
    return true;
}
bool CondDevicesArrived() { return HID_g_poInputManager && DeviceList(HID_g_poInputManager->m_stArrived); }
bool CondDevicesRemoved() { return HID_g_poInputManager && DeviceList(HID_g_poInputManager->m_stRemoved); }

template <uint32_t List>
bool CondInputList() {
    const INP_cl_InputManager* m = INP_g_poInputManager;
    if (!m) return false;
    // The count is asked for with the list number plus one, the entries below with the number
    // itself: List 0 counts with 1 and reads with 0.
    const uint32_t n = m->GetInputCount(List + 1);
    if (n == 0) return false;
    AI_fn_vSetMenuResultInt(0, static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n && i < kMaxListed; ++i) {
        const uint32_t input = m->GetInput(i, List);
        // A zero input ends the list early. Integer 0 already holds the full count by then, so it
        // can be larger than the number of entries written.
        if (input == 0) break;
        AI_fn_vSetMenuResultInt(i + 1, static_cast<int32_t>(input));
    }
    return true;
}

bool CondInputIdle() { return INP_g_poInputManager && INP_g_poInputManager->TakeIdleFlag(); }

// ---- Dynamics -----------------------------------------------------------------------------

PHY_st_DynamicsObject* RigidDynamics(OBJ_cl_GameObject* o) {
    // Returns dynamics only of the rigid kind and null for all else, including a null object, so
    // the callers below need just one check.
    PHY_st_DynamicsObject* d = o ? OBJ_fn_pGetDynamicsPointer(o) : nullptr;
    return d && d->m_ucKind == PHY_k_DynamicsRigid ? d : nullptr;
}

template <uint8_t Set, uint8_t Clear>
bool CondBodyState() {
    // True as soon as one body of the current configuration has the Set bits and none of the Clear
    // bits. With Set 0x20 and Clear 0x10, flags 0x20 match while 0x30 and 0x00 do not.
    const PHY_st_DynamicsObject* d = RigidDynamics(AI_fn_pMenuOwner());
    if (!d || !d->m_pstModel || !d->m_stState.m_ppstBodies) return false;
    const uint8_t config = d->m_stState.m_ucConfig;
    // The configuration index comes from the state and is checked against the model's count before
    // it selects an entry, since that entry supplies the loop bound for the body array.
    if (config >= d->m_pstModel->m_ucConfigCount || !d->m_pstModel->m_pstConfigs) return false;
    const uint32_t bodies = d->m_pstModel->m_pstConfigs[config].m_ucBodyCount;
    for (uint32_t i = 0; i < bodies; ++i) {
        const PHY_st_ActorRecord* b = d->m_stState.m_ppstBodies[i];
        if (b && (b->m_ucFlags & (Set | Clear)) == Set) return true;
    }
    return false;
}

bool CondDynamicsContact() {
    const PHY_st_DynamicsObject* d = RigidDynamics(AI_fn_pMenuOwner());
    // Only the first holder of the reports is looked at; no holder or an empty one means no
    // contact.
    const BAS_st_ArrayBase* holder = d ? d->m_stState.m_stReports.m_pstFirst : nullptr;
    return holder && holder->m_ulCount != 0;
}

template <uint8_t Mask>
bool CondContacts() {
    const int32_t key = AI_fn_lMenuInt(0);
    const int32_t mode = AI_fn_lMenuInt(1);
    const PHY_st_DynamicsObject* d = RigidDynamics(AI_fn_pMenuOwner());
    if (!d || d->m_stContacts.m_ulCount == 0) return false;
    // Modes 1 to 3 list every matching contact, other modes list each object once. For contacts
    // with A, A and B, mode 0 yields A, B and a count of 2, mode 1 yields A, A, B and a count of
    // 3.
    const bool everyContact = mode >= 1 && mode <= 3;
    uint32_t collected = 0;
    for (uint32_t i = 0; i < d->m_stContacts.m_ulCount && collected < kMaxCollected; ++i) {
        const PHY_st_DynamicsContact& c = *BAS_fn_pGetElement(&d->m_stContacts, i);
        // A key of -1 accepts contacts with any key. Contacts without a partner object are dropped
        // before the alive test, which needs one.
        if (!(c.m_ucKindBits & Mask) || (key != -1 && key != c.m_ucKey) || !c.m_poOther) continue;
        if (!Svc().m_pfnIsObjectAlive(c.m_poOther)) continue;
        if (!everyContact) {
            bool seen = false;
            // The result objects written so far in this call serve as the list of those already
            // seen, so each accepted object has to be stored before the next contact is examined.
            for (uint32_t k = 0; k < collected && !seen; ++k) seen = AI_fn_pMenuResultObject(k) == c.m_poOther;
            if (seen) continue;
        }
        AI_fn_vSetMenuResultObject(collected, c.m_poOther);
        // Integers run parallel to the objects here: integer k belongs to object k. A value of 5
        // is stored as 5 if the contact's flag is set and as 0x1005 if it is zero.
        if (mode == 2) AI_fn_vSetMenuResultInt(collected, c.m_ucValueA + (c.m_ucFlag == 0 ? 0x1000 : 0));
        if (mode == 3) AI_fn_vSetMenuResultInt(collected, c.m_ucValueB);
        ++collected;
    }
    // In modes 2 and 3 integer 0 belongs to the first contact, so the count is written only in the
    // other modes. An empty contact list returned earlier and leaves it unwritten.
    if (mode != 2 && mode != 3) AI_fn_vSetMenuResultInt(0, static_cast<int32_t>(collected));
    return collected > 0;
}

// ---- Navigation ----------------------------------------------------------------------------

bool CondNavEvents() {
    OBJ_cl_GameObject* o = AI_fn_pMenuOwner();
    const OBJ_st_Extended* x = o && (o->m_ulIdentity & OBJ_k_Id_Extended) ? o->m_pstExtended : nullptr;
    NAV_st_Navshape* shape = x ? x->pstNetworkElement : nullptr;
    NAV_st_Network* network = shape ? NAV_fn_pstGetNavshapeNetwork(shape) : nullptr;
    if (!network) return false;
    // Set before the event list is examined, so it is on even after an evaluation that finds
    // nothing to report.
    network->m_ulTracking = 1;
    BAS_st_Array<NAV_st_ObjectEvent>& events = network->m_stObjectEvents;
    const uint32_t n = events.m_ulCount;
    if (n == 0) return false;
    // Integer 0 holds the number of events, so the code of event k goes to integer k + 1 while its
    // object goes to result object k. The list is emptied at the end, so each event is reported by
    // one evaluation only.
    AI_fn_vSetMenuResultInt(0, static_cast<int32_t>(n));
    const uint32_t elements = shape->m_stElements.m_ulCount;
    for (uint32_t k = 0; k < n; ++k) {
        const NAV_st_ObjectEvent& ev = *BAS_fn_pGetElement(&events, k);
        if (k < kMaxCollected) AI_fn_vSetMenuResultObject(k, ev.poObject);
        // Integers are kept while k + 1 fits the result block, as objects
        // are kept below 64.
        int32_t code;
        if (ev.ulKind == 0) {
            code = 6;
        } else if (ev.ulKind == 1) {
            // Reserved indexes and indexes past the elements read as field 0.
            const uint32_t index = ev.ulEdge;
            code = 2;
            // Adds the two-bit field at bits 10 and 11 of the element's state, giving codes 2 to
            // 5: a state of 0x0C00 has field 3 and yields 5.
            if (index < 0xFFFD && index < elements)
                code += (BAS_fn_pGetElement(&shape->m_stElements, index)->uwState >> 10) & 0x3;
        } else if (ev.ulKind == 2) {
            code = 0;
        } else {
            // An event of another kind leaves its integer unwritten but keeps its place, so later
            // codes still line up with their objects.
            continue;
        }
        if (k + 1 < AI_k_MenuResultInts) AI_fn_vSetMenuResultInt(k + 1, code);
    }
    // The count byte of results covers the integers written, not n + 1.
    events.m_ulCount = 0;
    return true;
}

// ---- Flag change (27, 28) --------------------------------------------------------------------
// Mode (integer parameter 0): 1 fires on a rise only, 2 on a fall only, any
// other value on every change; the first evaluation only records the flag.
template <uint8_t Bit>
bool CondFlagChange() {
    OBJ_cl_GameObject* o = AI_fn_pMenuObject(0);
    if (!o) return false;
    // Reduced to 0 or 1 so that the stored state, the mode test and the result integer can all use
    // the same value.
    const int32_t v = (o->m_ucRuntimeFlags & Bit) ? 1 : 0;
    if (!AI_fn_bHasMenuStateSlot()) {
        AI_fn_vAllocMenuStateSlot();
        AI_fn_vSetMenuStateInt(v);
        return false;
    }
    if (v == AI_fn_lMenuStateInt()) return false;
    // Recorded before the mode is checked. In mode 1 a fall from 1 to 0 does not fire, but it must
    // be stored or the next rise to 1 would look like no change.
    AI_fn_vSetMenuStateInt(v);
    const int32_t mode = AI_fn_lMenuInt(0);
    if ((mode == 1 && v != 1) || (mode == 2 && v != 0)) return false;
    AI_fn_vSetMenuResultInt(0, v);
    return true;
}

// Pairs each condition number with its function. The numbers have gaps (11, 13, 29 and 35 to 110
// are among those absent), so a position in the table is not a condition number.
constexpr AI_st_MenuConditionPair kConditions[] = {
    {1, &CondTimerElapsed},
    {2, &CondAnimationIdle},
    {3, &CondInsideBox},
    {4, &CondOutsideBox},
    {5, &CondObjectsLeaving},
    {6, &CondInZone},
    {7, &CondWithinDistance},
    {8, &CondBeyondDistance},
    {9, &CondComponentFlag},
    {10, &CondAnimationValueBelow},
    {12, &CondNever},
    {14, &CondNever},
    {15, &CondFirstStart},
    {16, &CondFirstStop},
    {17, &CondSystemEvent<1, 4>},
    {18, &CondSystemEvent<0, 0>},
    {19, &CondSystemEvent<2, 0>},
    {20, &CondSystemEvent<3, 4>},
    {21, &CondSystemEvent<4, 0>},
    {22, &CondDevicesArrived},
    {23, &CondDevicesRemoved},
    {24, &CondBodyState<0x20, 0x10>},
    {25, &CondDynamicsContact},
    {26, &CondSystemEvent<5, 4>},
    {27, &CondFlagChange<OBJ_k_Rt_Visible>},
    {28, &CondFlagChange<OBJ_k_Rt_Active>},
    {30, &CondSystemEvent<6, 0>},
    {31, &CondSystemEvent<7, 0>},
    {32, &CondSystemEvent<8, 0>},
    {33, &CondSecondStart},
    {34, &CondSecondStop},
    {111, &CondSystemEvent<9, 0>},
    {112, &CondSystemEvent<10, 3>},
    {113, &CondSystemEvent<12, 0>},
    {115, &CondNavEvents},
    {118, &CondInputList<0>},
    {119, &CondInputList<1>},
    {120, &CondInputList<2>},
    {121, &CondContacts<0x01>},
    {122, &CondContacts<0x04>},
    {123, &CondContacts<0x02>},
    {124, &CondInputIdle},
    {125, &CondBodyState<0x10, 0x20>},
    {126, &CondInputList<3>},
};

}  // namespace

// Has to be changed together with the table: adding or dropping a pair stops the build until the
// number agrees.
static_assert(std::size(kConditions) == 44, "the condition table has 44 pairs");

// Hands out the static table itself, which the caller must not free. The count is optional, and a
// null pointer skips it.
const AI_st_MenuConditionPair* AI_fn_pMenuConditionList(uint32_t* pulCount) {
    if (pulCount) *pulCount = static_cast<uint32_t>(std::size(kConditions));
    return kConditions;
}
