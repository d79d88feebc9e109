/*
 * Changes and reads the bodies, parts and joints of a rigid dynamics object. Most changes to
 * bodies and parts are packed into words and pushed on one shared command queue, while reads go
 * straight to the NxActor or NxJoint. Indexes are checked against the counts of the object's
 * current configuration, so an object of another kind, or one without a model or instances, counts
 * as having nothing and the loops do no work. Joint anchors and axes, controller motion and some
 * record bits are written at once instead of being queued.
 */
#include "engine/simulation/physics/detail/PHY_DynamicsOps.h"

#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"

namespace {

using dynops_Word = PHY_tdul_Word;

// The whole-object velocity setters pass over a record with this bit. The one-body setters do not
// test it here.
constexpr uint8_t dynops_kRecordNoVelocity = 0x04;   // actor-record flag bit 2
// Bit in a primitive's flags. A body posed from a shape joins the mean queries only when its
// primitive has it.
constexpr uint16_t dynops_kShapeFollowsBone = 0x0008;

// The count is in words but the queue wants bytes, hence the multiplication. Callers pass arrays
// from their own stack, so the words are valid only until this call returns.
void dynops_Push(uint32_t id, const dynops_Word* w, uint32_t count) {
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, id, w, count * uint32_t(sizeof(dynops_Word)));
}

// The gate behind nearly every function here. A null object, another kind or a missing model gives
// null, which the count helpers turn into zero.
const PHY_st_DynamicsConfig* dynops_Config(const PHY_st_DynamicsObject* d) {
    if (!d || d->m_ucKind != PHY_k_DynamicsRigid || !d->m_pstModel) return nullptr;
    return PHY_fn_pstGetDynamicsConfig(d->m_pstModel, d->m_stState.m_ucConfig);
}

// The body count when the object has a model and body instances, else 0.
uint32_t dynops_Bodies(const PHY_st_DynamicsObject* d) {
    // The count comes from the configuration and not from the array, so m_ppstBodies must hold at
    // least m_ucBodyCount entries.
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    return c && d->m_stState.m_ppstBodies ? c->m_ucBodyCount : 0;
}

// An index past the end gives null, and so does any index on a null object, since the count is
// then zero. Callers need no range check of their own, but must expect null.
PHY_st_ActorRecord* dynops_Body(const PHY_st_DynamicsObject* d, uint32_t i) {
    return i < dynops_Bodies(d) ? d->m_stState.m_ppstBodies[i] : nullptr;
}

// Null has two causes: there is no such record, or the record has no actor.
NxActor* dynops_Actor(const PHY_st_DynamicsObject* d, uint32_t i) {
    const PHY_st_ActorRecord* r = dynops_Body(d, i);
    return r ? r->m_poActor : nullptr;
}

// Slots inside this count may still be null, because PHY_fn_vForgetPartInstance empties a slot
// without lowering the count.
uint32_t dynops_Parts(const PHY_st_DynamicsObject* d) {
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    return c && d->m_stState.m_ppstParts ? c->m_ucPartCount : 0;
}

bool dynops_Dynamic(const NxActor* a) { return a && a->isDynamic(); }
// A static actor gives false here, so a test for "not simulated" has to ask for not dynamic or
// kinematic. The dynamic check comes first because body flags belong to dynamic actors only.
bool dynops_Kinematic(const NxActor* a) { return a && a->isDynamic() && a->readBodyFlag(NX_BF_KINEMATIC); }

// The id picks the direction: callers send 41 to switch the flag on and 42 to switch it off, with
// the flag bit as the second word.
void dynops_Flag(PHY_st_ActorRecord* r, uint32_t id, uint32_t flag) {
    if (!r || !r->m_poActor) return;
    const dynops_Word w[2] = {PHY_fn_ulWordOfPointer(r->m_poActor), flag};
    dynops_Push(id, w, 2);
}

// Serves 39 and 40, which carry no operand besides the actor.
void dynops_ActorOnly(PHY_st_ActorRecord* r, uint32_t id) {
    if (!r || !r->m_poActor) return;
    const dynops_Word w[1] = {PHY_fn_ulWordOfPointer(r->m_poActor)};
    dynops_Push(id, w, 1);
}

void dynops_ActorFloat(PHY_st_ActorRecord* r, uint32_t id, float value) {
    if (!r || !r->m_poActor) return;
    const dynops_Word w[2] = {PHY_fn_ulWordOfPointer(r->m_poActor), PHY_fn_ulWordOfFloat(value)};
    dynops_Push(id, w, 2);
}

// 45 and 46 take the record.
void dynops_RecordSwitch(PHY_st_ActorRecord* r, uint32_t id, bool on) {
    // The actor must exist even though the command carries the record's pointer and not the
    // actor's.
    if (!r || !r->m_poActor) return;
    const dynops_Word w[2] = {PHY_fn_ulWordOfPointer(r), on ? 1u : 0u};
    dynops_Push(id, w, 2);
}

// The vector is all ones, so the mass alone decides what is queued.
void dynops_Mass(PHY_st_ActorRecord* r, float mass) {
    const MATH_st_Vector one{1.0f, 1.0f, 1.0f};
    PHY_fn_vQueueScaledActorVector(r, mass, &one);
}

void dynops_AngularVelocity(const NxActor* a, MATH_st_Vector* out) {
    const NxVec3 w = a && a->isDynamic() ? a->getAngularVelocity() : NxVec3();
    *out = {w.x, w.y, w.z};
}

// A missing or static actor weighs nothing, so it adds nothing to the weighted means below.
float dynops_MassOf(const NxActor* a) { return a && a->isDynamic() ? a->getMass() : 0.0f; }

// The pose-source rule of the mean queries.
bool dynops_Counts(const PHY_st_DynamicsConfig* c, uint32_t i, OBJ_cl_GameObject* o) {
    // The configuration is not checked and the index is not bounded here. Callers loop below
    // dynops_Bodies, which is zero without a configuration.
    const PHY_st_BodyDef& b = c->m_pstBodies[i];
    const uint8_t source = PHY_fn_ucGetPoseSource(&b);
    if (source == PHY_k_PoseBone) return true;
    // A shape-posed body needs the object's shape set, which is reached through m_pstExtended, so
    // both identity bits and the pointer are tested before it is followed. Without an object, only
    // bone-posed bodies count.
    if (source != PHY_k_PoseShape || !o || !(o->m_ulIdentity & OBJ_k_Id_ShapeSet) ||
        !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
        return false;
    const COL_st_Primitive* p = PHY_fn_pstGetShape(o->m_pstExtended->pstShapeSet, b.m_ucSourceIndex);
    return p && (p->m_uwFlags & dynops_kShapeFollowsBone);
}

// Mass-weighted mean of a velocity over the counting bodies; false with the
// index of the first body that does not count.
template <class Read>
bool dynops_Mean(const PHY_st_DynamicsObject* d, OBJ_cl_GameObject* o, Read read, MATH_st_Vector* out,
                 uint32_t* first) {
    *out = {0.0f, 0.0f, 0.0f};
    // A count above zero implies a configuration, so the loop may hand c on without testing it.
    const uint32_t n = dynops_Bodies(d);
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    MATH_st_Vector sum{0.0f, 0.0f, 0.0f};
    float mass = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        if (!dynops_Counts(c, i, o)) {
            *first = i;
            // The partial sum is dropped and the output stays zero. Callers then use the velocity
            // of the body named by first, which is written on this path only.
            return false;
        }
        const NxActor* a = dynops_Actor(d, i);
        MATH_st_Vector v{0.0f, 0.0f, 0.0f};
        // The reader gets both the index and the actor because the linear velocity is fetched
        // through the record and the angular one through the actor.
        read(d, i, a, &v);
        const float m = dynops_MassOf(a);
        sum = {sum.x + m * v.x, sum.y + m * v.y, sum.z + m * v.z};
        mass += m;
    }
    // With no bodies, or none that has mass, the output stays zero instead of being divided by
    // zero. Masses 1 and 3 with x speeds 4 and 0 sum to 4 over a mass of 4, giving a mean of 1.
    if (mass != 0.0f) *out = {sum.x / mass, sum.y / mass, sum.z / mass};
    return true;
}

void dynops_ReadLinear(const PHY_st_DynamicsObject* d, uint32_t i, const NxActor*, MATH_st_Vector* v) {
    PHY_fn_vGetActorLinearVelocity(dynops_Body(d, i), v);
}
void dynops_ReadAngular(const PHY_st_DynamicsObject*, uint32_t, const NxActor* a, MATH_st_Vector* v) {
    dynops_AngularVelocity(a, v);
}

}  // namespace

// ---- Whole object --------------------------------------------------------------------
void PHY_fn_vSetDynamicsPose(PHY_st_DynamicsObject* d, const MATH_st_Matrix* pose) {
    // Every body gets the same pose, so the bodies of a larger object lose their arrangement.
    // PHY_fn_vMoveDynamicsBy is the call that keeps their spacing.
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) PHY_fn_vQueueActorPose(dynops_Body(d, i), pose);
}

// Here too each body is sent to the one given point, not to a point relative to the others.
void PHY_fn_vSetDynamicsPosition(PHY_st_DynamicsObject* d, const MATH_st_Vector* p) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) PHY_fn_vQueueActorPosition(dynops_Body(d, i), p);
}

// Each body is moved from its own world position, so distances between bodies hold: bodies at x 1
// and 3 moved by 2 go to 3 and 5.
void PHY_fn_vMoveDynamicsBy(PHY_st_DynamicsObject* d, const MATH_st_Vector* offset) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) {
        MATH_st_Vector at;
        PHY_fn_vGetActorWorldPosition(dynops_Body(d, i), &at);
        const MATH_st_Vector to{at.x + offset->x, at.y + offset->y, at.z + offset->z};
        PHY_fn_vQueueActorPosition(dynops_Body(d, i), &to);
    }
}

void PHY_fn_vSetDynamicsOrientationQuat(PHY_st_DynamicsObject* d, const MATH_st_Quaternion* q) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) {
        const NxActor* a = dynops_Actor(d, i);
        // This loop pushes its command directly, without a helper that would drop a body lacking
        // an actor, so it has to skip such a body itself.
        if (!a) continue;
        // The command expects the actor and then x, y, z, w; the scalar part goes last.
        const dynops_Word w[5] = {PHY_fn_ulWordOfPointer(a), PHY_fn_ulWordOfFloat(q->x), PHY_fn_ulWordOfFloat(q->y),
                                  PHY_fn_ulWordOfFloat(q->z), PHY_fn_ulWordOfFloat(q->w)};
        dynops_Push(21, w, 5);
    }
}

void PHY_fn_vSetDynamicsOrientation(PHY_st_DynamicsObject* d, const MATH_st_Matrix* rotation) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) PHY_fn_vQueueActorOrientation(dynops_Body(d, i), rotation);
}

// Stops at the first moving body. An object with no bodies counts as not moving.
bool PHY_fn_bAnyDynamicsBodyMoving(const PHY_st_DynamicsObject* d) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i)
        if (PHY_fn_bActorMoving(dynops_Body(d, i))) return true;
    return false;
}

namespace {
// Calls send for each body whose velocity the simulation may change, and is shared by the linear
// and angular setters.
template <class Send> void dynops_ForSimulated(PHY_st_DynamicsObject* d, Send send) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) {
        PHY_st_ActorRecord* r = dynops_Body(d, i);
        const NxActor* a = r ? r->m_poActor : nullptr;
        // The order matters: r may be null, but then a is null too and the first test already
        // skips the body, so the flags are read only from a real record.
        if (!dynops_Dynamic(a) || dynops_Kinematic(a) || (r->m_ucFlags & dynops_kRecordNoVelocity)) continue;
        send(r);
    }
}
}  // namespace

namespace {
// The object's active character controller, when it has one.
PHY_st_ControllerRecord* dynops_Controller(PHY_st_DynamicsObject* d) {
    // Unlike dynops_Config this does not ask for a model, so a controller is found even on an
    // object that has none. An inactive controller is treated as absent.
    if (!d || d->m_ucKind != PHY_k_DynamicsRigid) return nullptr;
    PHY_st_ControllerRecord* c = d->m_stState.m_pstController;
    return c && (c->m_ulFlags & PHY_k_CtrlActive) ? c : nullptr;
}
}  // namespace

// Reaches simulated bodies through the queue, but writes an active controller's move at once. An
// object can have both, and then both are set.
void PHY_fn_vSetLinearVelocity(PHY_st_DynamicsObject* d, const MATH_st_Vector* v) {
    dynops_ForSimulated(d, [v](PHY_st_ActorRecord* r) { PHY_fn_vQueueActorLinearVelocity(r, v); });
    // A controller moves by its velocity (move mode 0).
    if (PHY_st_ControllerRecord* c = dynops_Controller(d)) {
        c->m_stMove = *v;
        // Only the mode bits are cleared, which selects mode 0. Flags outside the mask keep their
        // values.
        c->m_ulFlags &= ~PHY_k_CtrlModeMask;
    }
}

void PHY_fn_vSetAngularVelocity(PHY_st_DynamicsObject* d, const MATH_st_Vector* v) {
    dynops_ForSimulated(d, [v](PHY_st_ActorRecord* r) { PHY_fn_vQueueActorAngularVelocity(r, v); });
    // The turn speed is stored without touching the move mode, unlike in the linear setter.
    if (PHY_st_ControllerRecord* c = dynops_Controller(d)) c->m_stTurnSpeed = *v;
}

// Gives the mass-weighted mean only if every body passes dynops_Counts. Otherwise the first body
// that fails supplies the result alone: if bodies 0 and 1 pass and body 2 does not, the output is
// the velocity of body 2.
void PHY_fn_vGetMeanLinearVelocity(const PHY_st_DynamicsObject* d, OBJ_cl_GameObject* o, MATH_st_Vector* out) {
    uint32_t first = 0;
    if (!dynops_Mean(d, o, dynops_ReadLinear, out, &first)) PHY_fn_vGetActorLinearVelocity(dynops_Body(d, first), out);
}

// Same rule as the linear query, but the fallback reads the actor instead of the record.
void PHY_fn_vGetMeanAngularVelocity(const PHY_st_DynamicsObject* d, OBJ_cl_GameObject* o, MATH_st_Vector* out) {
    uint32_t first = 0;
    if (!dynops_Mean(d, o, dynops_ReadAngular, out, &first)) dynops_AngularVelocity(dynops_Actor(d, first), out);
}

// Gives the angular velocity of the first body that dynops_Counts rejects. When every body passes,
// or there are none, the output stays zero.
void PHY_fn_vGetCountingAngularVelocity(const PHY_st_DynamicsObject* d, OBJ_cl_GameObject* o, MATH_st_Vector* out) {
    *out = {0.0f, 0.0f, 0.0f};
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i)
        if (!dynops_Counts(c, i, o)) {
            dynops_AngularVelocity(dynops_Actor(d, i), out);
            return;
        }
}

// A plain average over the number of bodies, not a weighted one: masses 2 and 4 give 3. A static
// body adds 0 but is still counted in the divisor, so 2 and a static body give 1.
float PHY_fn_fGetMeanDynamicsMass(const PHY_st_DynamicsObject* d, OBJ_cl_GameObject* o) {
    const uint32_t n = dynops_Bodies(d);
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const float m = dynops_MassOf(dynops_Actor(d, i));
        // The mass is read before this test so that a body that does not count can return its own
        // mass in place of the average.
        if (!dynops_Counts(c, i, o)) return m;
        sum += m;
    }
    return n ? sum / float(n) : 0.0f;
}

// Each body receives the full force, not a share, so three bodies take three times the given force
// in total.
void PHY_fn_vAddDynamicsForce(PHY_st_DynamicsObject* d, const MATH_st_Vector* force) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) PHY_fn_vQueueActorForce(dynops_Body(d, i), force);
}

// Splits the mass evenly whatever the bodies weighed before: 10 over four bodies gives 2.5 each.
// With no bodies the loop never runs, so nothing is divided by zero.
void PHY_fn_vSetDynamicsTotalMass(PHY_st_DynamicsObject* d, float mass) {
    const uint32_t n = dynops_Bodies(d);
    for (uint32_t i = 0; i < n; ++i) dynops_Mass(dynops_Body(d, i), mass / float(n));
}

void PHY_fn_vSetDynamicsGravity(PHY_st_DynamicsObject* d, bool on) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) PHY_fn_vQueueActorGravity(dynops_Body(d, i), on);
}

void PHY_fn_vSetDynamicsCollisions(PHY_st_DynamicsObject* d, bool enable) {
    const uint32_t n = dynops_Bodies(d);
    // Besides saving work, this guards the read of m_stState after the loop: a count above zero
    // proves that the object exists and is rigid.
    if (!n) return;
    for (uint32_t i = 0; i < n; ++i) dynops_RecordSwitch(dynops_Body(d, i), 45, enable);
    // The extra actor is held outside the body array, so the loop does not reach it. The helper
    // ignores it when it is null.
    dynops_RecordSwitch(d->m_stState.m_pstExtraActor, 45, enable);
}

// Sends one command for each ordered pair of parts with the first on bodyA and the second on
// bodyB. Two parts on A and three on B give six commands. If both indexes name the same body, each
// pair is sent twice, once in each order.
void PHY_fn_vSetDynamicsShapePairFlag(PHY_st_DynamicsObject* d, uint8_t bodyA, uint8_t bodyB, bool flag) {
    const uint32_t parts = dynops_Parts(d);
    if (!parts || bodyA >= dynops_Bodies(d) || bodyB >= dynops_Bodies(d)) return;
    const PHY_st_ActorRecord* a = dynops_Body(d, bodyA);
    const PHY_st_ActorRecord* b = dynops_Body(d, bodyB);
    PHY_st_ShapeInstance* const* instances = d->m_stState.m_ppstParts;
    for (uint32_t i = 0; i < parts; ++i)
        for (uint32_t j = 0; j < parts; ++j) {
            PHY_st_ShapeInstance* s = instances[i];
            PHY_st_ShapeInstance* t = instances[j];
            // Skips a part paired with itself, emptied slots, and instances that have no shape
            // index.
            if (i == j || !s || !t || s->m_ucShapeIndex == PHY_k_NoIndex || t->m_ucShapeIndex == PHY_k_NoIndex) continue;
            if (s->m_pstActor != a || t->m_pstActor != b) continue;
            // This command starts with the scene and then names the two instances, unlike the
            // others here, which start with their target.
            const dynops_Word w[4] = {PHY_fn_ulWordOfPointer(PHY_g_pstScene), PHY_fn_ulWordOfPointer(s),
                                      PHY_fn_ulWordOfPointer(t), flag ? 1u : 0u};
            dynops_Push(54, w, 4);
        }
}

// Only the first part with this shape index is changed, because the lookup stops at its first
// match.
void PHY_fn_vSetDynamicsShapeCollision(PHY_st_DynamicsObject* d, uint8_t shapeIndex, bool enabled) {
    PHY_st_ShapeInstance* s = PHY_fn_poFindPartInstanceByShape(d, shapeIndex);
    if (!s) return;
    // The word has the opposite sense of the parameter: 0 for enabled and 1 for disabled. Command
    // 45 uses 1 for on, so the two must not be mixed up.
    const dynops_Word w[2] = {PHY_fn_ulWordOfPointer(s), enabled ? 0u : 1u};
    dynops_Push(5, w, 2);
}

void PHY_fn_vSetSingleActiveBody(PHY_st_DynamicsObject* d, uint8_t body) {
    const uint32_t n = dynops_Bodies(d);
    // An index out of range changes nothing. Without this test every body would be switched off,
    // since none would match.
    if (body >= n) return;
    for (uint32_t i = 0; i < n; ++i) {
        // The chosen body gets its switch on and command 39, the rest get it off and command 40,
        // so exactly one body is left active.
        dynops_RecordSwitch(dynops_Body(d, i), 45, i == body);
        dynops_ActorOnly(dynops_Body(d, i), i == body ? 39 : 40);
    }
}

// Takes one body out of play: switches it off, sends 40, raises flag 128, drops its joints and
// last marks the record. The other bodies are not touched.
void PHY_fn_vDetachDynamicsBody(PHY_st_DynamicsObject* d, uint8_t body, bool keep) {
    PHY_st_ActorRecord* r = dynops_Body(d, body);
    if (!r) return;
    dynops_RecordSwitch(r, 45, false);
    dynops_ActorOnly(r, 40);
    // The same command and bit that PHY_fn_vSetDynamicsKinematic sends for on.
    dynops_Flag(r, 41, 128);
    // The joints that hold the body let it go.
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    // The joint array is optional, so it is tested along with the configuration on each pass.
    for (uint32_t i = 0; c && d->m_stState.m_ppvJoints && i < c->m_ucJointCount; ++i) {
        auto* joint = static_cast<PHY_st_JointRecord*>(d->m_stState.m_ppvJoints[i]);
        if (PHY_fn_bJointLinks(joint, r)) PHY_fn_vDropJoint(joint);
    }
    // With keep, bit 0x02 is cleared, otherwise it is set; the other bits stay. The record is
    // written at once, while the commands above are queued.
    r->m_ucFlags = uint8_t(keep ? (r->m_ucFlags & ~0x02u) : (r->m_ucFlags | 0x02u));
}

// Differs from the kinematic switch below only in the flag bit.
void PHY_fn_vSetDynamicsBodyFlag16(PHY_st_DynamicsObject* d, bool on) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) dynops_Flag(dynops_Body(d, i), on ? 41 : 42, 16);
}

// Applies to every body, whatever its definition says. PHY_fn_vRestoreDynamicsKinematic brings
// back the defined state.
void PHY_fn_vSetDynamicsKinematic(PHY_st_DynamicsObject* d, bool on) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) dynops_Flag(dynops_Body(d, i), on ? 41 : 42, 128);
}

void PHY_fn_vSetDynamicsContinuous(PHY_st_DynamicsObject* d, bool enable) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) dynops_RecordSwitch(dynops_Body(d, i), 46, enable);
}

// Sends 41 or 42 to each body according to its own definition, so it corrects a blanket switch in
// either direction. The configuration needs no null test because the loop makes no pass without
// one.
void PHY_fn_vRestoreDynamicsKinematic(PHY_st_DynamicsObject* d) {
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i)
        dynops_Flag(dynops_Body(d, i), (c->m_pstBodies[i].m_ucFlags & PHY_k_BodyKinematic) ? 41 : 42, 128);
}

// One body that is static, kinematic or without an actor is enough for true. An object with no
// bodies gives false.
bool PHY_fn_bDynamicsNotAllSimulated(const PHY_st_DynamicsObject* d) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) {
        const NxActor* a = dynops_Actor(d, i);
        if (!dynops_Dynamic(a) || dynops_Kinematic(a)) return true;
    }
    return false;
}

bool PHY_fn_bDynamicsAnyGravity(const PHY_st_DynamicsObject* d) {
    for (uint32_t i = 0; i < dynops_Bodies(d); ++i) {
        const NxActor* a = dynops_Actor(d, i);
        // The library's flag turns gravity off, hence the negation. Kinematic bodies are included
        // here.
        if (dynops_Dynamic(a) && !a->readBodyFlag(NX_BF_DISABLE_GRAVITY)) return true;
    }
    return false;
}

// ---- One body ----------------------------------------------------------------------------
PHY_st_ActorRecord* PHY_fn_pGetBodyInstance(const PHY_st_DynamicsObject* d, uint8_t body) { return dynops_Body(d, body); }
uint8_t PHY_fn_ucGetCurrentBodyCount(const PHY_st_DynamicsObject* d) { return uint8_t(dynops_Bodies(d)); }
// Zero means either configuration 0 or no configuration at all. PHY_fn_poGetCurrentConfiguration
// tells the two apart by returning null.
uint8_t PHY_fn_ucGetCurrentConfiguration(const PHY_st_DynamicsObject* d) {
    return dynops_Config(d) ? d->m_stState.m_ucConfig : 0;
}
// Stricter than dynops_Config: a model whose bodies have not been instanced gives null. The object
// is tested here because m_stState is read before dynops_Config can check it.
const PHY_st_DynamicsConfig* PHY_fn_poGetCurrentConfiguration(const PHY_st_DynamicsObject* d) {
    return d && d->m_stState.m_ppstBodies ? dynops_Config(d) : nullptr;
}

// In this group a bad body index is not rejected; it reaches the called function as a null record.
void PHY_fn_vSetBodyPosition(PHY_st_DynamicsObject* d, uint8_t body, const MATH_st_Vector* p) {
    PHY_fn_vQueueActorPosition(dynops_Body(d, body), p);
}
void PHY_fn_vGetBodyPosition(const PHY_st_DynamicsObject* d, uint8_t body, MATH_st_Vector* out) {
    PHY_fn_vGetActorWorldPosition(dynops_Body(d, body), out);
}
void PHY_fn_vGetBodyPose(const PHY_st_DynamicsObject* d, uint8_t body, MATH_st_Matrix* out) {
    PHY_fn_vGetActorPosition(dynops_Body(d, body), out);
}
// Has no filter for static, kinematic or flagged bodies and leaves the controller alone, unlike
// PHY_fn_vSetLinearVelocity.
void PHY_fn_vSetBodyLinearVelocity(PHY_st_DynamicsObject* d, uint8_t body, const MATH_st_Vector* v) {
    PHY_fn_vQueueActorLinearVelocity(dynops_Body(d, body), v);
}
void PHY_fn_vGetBodyLinearVelocity(const PHY_st_DynamicsObject* d, uint8_t body, MATH_st_Vector* out) {
    PHY_fn_vGetActorLinearVelocity(dynops_Body(d, body), out);
}
void PHY_fn_vSetBodyAngularVelocity(PHY_st_DynamicsObject* d, uint8_t body, const MATH_st_Vector* v) {
    PHY_fn_vQueueActorAngularVelocity(dynops_Body(d, body), v);
}
void PHY_fn_vGetBodyAngularVelocity(const PHY_st_DynamicsObject* d, uint8_t body, MATH_st_Vector* out) {
    dynops_AngularVelocity(dynops_Actor(d, body), out);
}
void PHY_fn_vAddBodyForce(PHY_st_DynamicsObject* d, uint8_t body, const MATH_st_Vector* force) {
    PHY_fn_vQueueActorForce(dynops_Body(d, body), force);
}
// Torque is offered for a single body only; there is no whole-object counterpart here.
void PHY_fn_vAddBodyTorque(PHY_st_DynamicsObject* d, uint8_t body, const MATH_st_Vector* torque) {
    PHY_fn_vQueueActorTorque(dynops_Body(d, body), torque);
}
void PHY_fn_vSetBodyMass(PHY_st_DynamicsObject* d, uint8_t body, float mass) { dynops_Mass(dynops_Body(d, body), mass); }
float PHY_fn_fGetBodyMassOf(const PHY_st_DynamicsObject* d, uint8_t body) {
    const NxActor* a = dynops_Actor(d, body);
    return a ? a->getMass() : 0.0f;
}
// Damping goes through the queue but is read back from the actor. Linear damping uses command 37
// and angular damping 38.
void PHY_fn_vSetBodyLinearDamping(PHY_st_DynamicsObject* d, uint8_t body, float value) {
    dynops_ActorFloat(dynops_Body(d, body), 37, value);
}
float PHY_fn_fGetBodyLinearDamping(const PHY_st_DynamicsObject* d, uint8_t body) {
    const NxActor* a = dynops_Actor(d, body);
    return a ? a->getLinearDamping() : 0.0f;
}
void PHY_fn_vSetBodyAngularDamping(PHY_st_DynamicsObject* d, uint8_t body, float value) {
    dynops_ActorFloat(dynops_Body(d, body), 38, value);
}
float PHY_fn_fGetBodyAngularDamping(const PHY_st_DynamicsObject* d, uint8_t body) {
    const NxActor* a = dynops_Actor(d, body);
    return a ? a->getAngularDamping() : 0.0f;
}
// Sends 39 or 40 alone and leaves the collision switch as it is, unlike
// PHY_fn_vSetSingleActiveBody.
void PHY_fn_vWakeBody(PHY_st_DynamicsObject* d, uint8_t body, bool wake) {
    dynops_ActorOnly(dynops_Body(d, body), wake ? 39 : 40);
}
bool PHY_fn_bBodyAwakeAndColliding(const PHY_st_DynamicsObject* d, uint8_t body) {
    const NxActor* a = dynops_Actor(d, body);
    return a && !a->readActorFlag(NX_AF_DISABLE_COLLISION) && !a->isSleeping();
}
bool PHY_fn_bBodyKinematic(const PHY_st_DynamicsObject* d, uint8_t body) {
    // Separates a missing body, which gives false, from a record whose actor is null or static,
    // which gives true below.
    if (!dynops_Body(d, body)) return false;
    const NxActor* a = dynops_Actor(d, body);
    return !dynops_Dynamic(a) || dynops_Kinematic(a);
}
// The centre is in the actor's own frame, not in world space.
void PHY_fn_vGetBodyMassCentre(const PHY_st_DynamicsObject* d, uint8_t body, MATH_st_Vector* out) {
    const NxActor* a = dynops_Actor(d, body);
    const NxVec3 c = dynops_Dynamic(a) ? a->getCMassLocalPosition() : NxVec3();
    *out = {c.x, c.y, c.z};
}
// Not the opposite of PHY_fn_bBodyAwakeAndColliding: a missing actor gives false from both.
bool PHY_fn_bBodySleeping(const PHY_st_DynamicsObject* d, uint8_t body) {
    const NxActor* a = dynops_Actor(d, body);
    return dynops_Dynamic(a) && a->isSleeping();
}

// ---- One part ------------------------------------------------------------------------------
uint8_t PHY_fn_ucGetCurrentPartCount(const PHY_st_DynamicsObject* d) { return uint8_t(dynops_Parts(d)); }

// Null can also mean a slot inside the range that was emptied earlier.
PHY_st_ShapeInstance* PHY_fn_poGetPartInstance(const PHY_st_DynamicsObject* d, uint8_t part) {
    return part < dynops_Parts(d) ? d->m_stState.m_ppstParts[part] : nullptr;
}

// Matches the shape index stored in the instance, not its slot number. The first match wins and
// empty slots are skipped.
PHY_st_ShapeInstance* PHY_fn_poFindPartInstanceByShape(const PHY_st_DynamicsObject* d, uint8_t shape) {
    for (uint32_t i = 0; i < dynops_Parts(d); ++i)
        if (PHY_st_ShapeInstance* s = d->m_stState.m_ppstParts[i]; s && s->m_ucShapeIndex == shape) return s;
    return nullptr;
}

// If several parts share a bone, only the first in slot order is returned.
PHY_st_ShapeInstance* PHY_fn_poFindPartInstanceByBone(const PHY_st_DynamicsObject* d, uint8_t bone) {
    for (uint32_t i = 0; i < dynops_Parts(d); ++i)
        if (PHY_st_ShapeInstance* s = d->m_stState.m_ppstParts[i]; s && s->m_ucBoneIndex == bone) return s;
    return nullptr;
}

// The instance knows its part, and the part's definition names the body. An instance whose part
// index lies outside the current configuration gives PHY_k_NoBody.
uint8_t PHY_fn_ucGetPartInstanceBody(const PHY_st_DynamicsObject* d, const PHY_st_ShapeInstance* instance) {
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    if (!c || !instance || instance->m_ucPartIndex >= c->m_ucPartCount) return PHY_k_NoBody;
    return c->m_pstParts[instance->m_ucPartIndex].m_ucBodyIndex;
}

// Only empties the slot; nothing is released here. The count stays the same, so the other parts
// keep their indexes.
void PHY_fn_vForgetPartInstance(PHY_st_DynamicsObject* d, uint8_t part) {
    if (part < dynops_Parts(d)) d->m_stState.m_ppstParts[part] = nullptr;
}

void PHY_fn_vSetPartMaterial(PHY_st_DynamicsObject* d, uint8_t part, uint16_t material) {
    PHY_st_ShapeInstance* s = PHY_fn_poGetPartInstance(d, part);
    if (!s) return;
    const dynops_Word w[2] = {PHY_fn_ulWordOfPointer(s), material};
    dynops_Push(6, w, 2);
}

uint16_t PHY_fn_uwGetPartMaterialId(const PHY_st_DynamicsObject* d, OBJ_cl_GameObject* o, uint8_t part,
                                    uint32_t subIndex) {
    const PHY_st_ShapeInstance* s = PHY_fn_poGetPartInstance(d, part);
    // The shape set is reached only after both identity bits and the pointer are confirmed, as in
    // dynops_Counts.
    if (!s || !o || !(o->m_ulIdentity & OBJ_k_Id_ShapeSet) || !(o->m_ulIdentity & OBJ_k_Id_Extended) ||
        !o->m_pstExtended)
        return 0;
    const COL_st_Primitive* p = PHY_fn_pstGetShape(o->m_pstExtended->pstShapeSet, s->m_ucShapeIndex);
    // Indexes from 8 up are held at the last slot, so 12 reads slot 7. A shape that is not found
    // gives 0.
    return p ? p->m_auwSurfaceIds[subIndex < 8 ? subIndex : 7] : 0;
}

// ---- One joint -----------------------------------------------------------------------------
uint8_t PHY_fn_ucGetCurrentJointCount(const PHY_st_DynamicsObject* d) {
    const PHY_st_DynamicsConfig* c = dynops_Config(d);
    return c && d->m_stState.m_ppvJoints ? c->m_ucJointCount : 0;
}

// The slot is returned untyped, and released joints are returned too. dynops_LiveJoint filters
// those out.
void* PHY_fn_pGetJointInstance(const PHY_st_DynamicsObject* d, uint8_t joint) {
    return joint < PHY_fn_ucGetCurrentJointCount(d) ? d->m_stState.m_ppvJoints[joint] : nullptr;
}

namespace {

PHY_st_JointRecord* dynops_Joint(const PHY_st_DynamicsObject* d, uint8_t joint) {
    return static_cast<PHY_st_JointRecord*>(PHY_fn_pGetJointInstance(d, joint));
}

// Gives null for a record marked released, so the functions that call NxJoint directly do not use
// a joint that was let go.
NxJoint* dynops_LiveJoint(const PHY_st_DynamicsObject* d, uint8_t joint) {
    const PHY_st_JointRecord* r = dynops_Joint(d, joint);
    return r && !r->m_ucReleased ? r->m_poJoint : nullptr;
}

// Lets callers pass null for a result they do not want.
void dynops_Out(MATH_st_Vector* out, const NxVec3& v) {
    if (out) *out = MATH_st_Vector{v.x, v.y, v.z};
}

// Testing a in the loop condition matters: without it, a null actor would match the first body
// that has none. 0xFF stands for no match.
uint8_t dynops_BodyOf(const PHY_st_DynamicsObject* d, const NxActor* a) {
    for (uint32_t i = 0; a && i < dynops_Bodies(d); ++i)
        if (dynops_Actor(d, i) == a) return uint8_t(i);
    return 0xFF;
}

}  // namespace

// Set on the NxJoint at once and not through the queue, unlike the body setters. The point is in
// world space.
void PHY_fn_vSetDynamicsJointAnchor(PHY_st_DynamicsObject* d, uint8_t joint, const MATH_st_Vector* v) {
    if (NxJoint* j = dynops_LiveJoint(d, joint); j && v) j->setGlobalAnchor(NxVec3(v->x, v->y, v->z));
}

void PHY_fn_vGetDynamicsJointAnchor(const PHY_st_DynamicsObject* d, uint8_t joint, MATH_st_Vector* out) {
    NxJoint* j = dynops_LiveJoint(d, joint);
    dynops_Out(out, j ? j->getGlobalAnchor() : NxVec3());
}

void PHY_fn_vSetDynamicsJointAxis(PHY_st_DynamicsObject* d, uint8_t joint, const MATH_st_Vector* v) {
    if (NxJoint* j = dynops_LiveJoint(d, joint); j && v) j->setGlobalAxis(NxVec3(v->x, v->y, v->z));
}

void PHY_fn_vGetDynamicsJointAxis(const PHY_st_DynamicsObject* d, uint8_t joint, MATH_st_Vector* out) {
    NxJoint* j = dynops_LiveJoint(d, joint);
    dynops_Out(out, j ? j->getGlobalAxis() : NxVec3());
}

// The library returns both break limits together, so the torque is fetched and dropped. A missing
// or released joint gives 0.
float PHY_fn_fGetDynamicsJointMaxForce(const PHY_st_DynamicsObject* d, uint8_t joint) {
    NxJoint* j = dynops_LiveJoint(d, joint);
    if (!j) return 0.0f;
    NxReal force, torque;
    j->getBreakable(force, torque);
    return force;
}

float PHY_fn_fGetDynamicsJointMaxTorque(const PHY_st_DynamicsObject* d, uint8_t joint) {
    NxJoint* j = dynops_LiveJoint(d, joint);
    if (!j) return 0.0f;
    NxReal force, torque;
    j->getBreakable(force, torque);
    return torque;
}

// Returns the joint's type and the indexes of the two bodies it connects. Either output pointer
// may be null.
int32_t PHY_fn_lGetDynamicsJointType(const PHY_st_DynamicsObject* d, uint8_t joint, uint8_t* first, uint8_t* second) {
    NxJoint* j = dynops_LiveJoint(d, joint);
    NxActor* a[2] = {nullptr, nullptr};
    if (j) j->getActors(&a[0], &a[1]);
    // With a live joint, an actor that is null (the world) or not part of this object gives 0xFF.
    // Without one, both indexes are 0, which looks the same as body 0.
    if (first) *first = j ? dynops_BodyOf(d, a[0]) : 0;
    if (second) *second = j ? dynops_BodyOf(d, a[1]) : 0;
    return j ? int32_t(j->getType()) : 0;
}

// From here on the setters hand over the record itself and do not filter out released joints,
// unlike the anchor and axis calls.
void PHY_fn_vSetDynamicsJointLimits(PHY_st_DynamicsObject* d, uint8_t joint, const MATH_st_Vector* low,
                                    const MATH_st_Vector* high) {
    PHY_fn_vSetJointLimits(dynops_Joint(d, joint), low, high);
}
void PHY_fn_vSetDynamicsJointMaxForce(PHY_st_DynamicsObject* d, uint8_t joint, float value) {
    PHY_fn_vSetJointMaxForce(dynops_Joint(d, joint), value);
}
void PHY_fn_vSetDynamicsJointMaxTorque(PHY_st_DynamicsObject* d, uint8_t joint, float value) {
    PHY_fn_vSetJointMaxTorque(dynops_Joint(d, joint), value);
}
void PHY_fn_vSetDynamicsJointSpringEnabled(PHY_st_DynamicsObject* d, uint8_t joint, bool on) {
    PHY_fn_vSetJointSpringEnabled(dynops_Joint(d, joint), on);
}
void PHY_fn_vSetDynamicsJointSpringTargetDeg(PHY_st_DynamicsObject* d, uint8_t joint, const MATH_st_Vector* angles) {
    PHY_fn_vSetJointSpringTargetDeg(dynops_Joint(d, joint), angles);
}
void PHY_fn_vSetDynamicsJointSpringCompressForce(PHY_st_DynamicsObject* d, uint8_t joint, float value) {
    PHY_fn_vSetJointSpringCompressForce(dynops_Joint(d, joint), value);
}
void PHY_fn_vSetDynamicsJointMotorVelocity(PHY_st_DynamicsObject* d, uint8_t joint, float value) {
    PHY_fn_vSetJointMotorVelocity(dynops_Joint(d, joint), value);
}
void PHY_fn_vSetDynamicsJointDamperCompressForce(PHY_st_DynamicsObject* d, uint8_t joint, float value) {
    PHY_fn_vSetJointDamperCompressForce(dynops_Joint(d, joint), value);
}
void PHY_fn_vSetDynamicsJointDamping(PHY_st_DynamicsObject* d, uint8_t joint, float value) {
    PHY_fn_vSetJointDamping(dynops_Joint(d, joint), value);
}
void PHY_fn_vSetDynamicsJointDamperSaturation(PHY_st_DynamicsObject* d, uint8_t joint,
                                              const MATH_st_Vector* velocities) {
    PHY_fn_vSetJointDamperSaturation(dynops_Joint(d, joint), velocities);
}
