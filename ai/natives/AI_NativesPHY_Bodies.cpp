// Rigid-body physics of the current object (PHY): the motion, masses and
// states of its bodies, forces, configurations, contacts and scale, and the
// scene-wide values.
//
// Every change goes to the physics command queue, which runs it at once or,
// while the scene steps, at the flush after the step. Queries read the
// layer's actors. A body is an index into the current configuration; an
// object without a rigid dynamics record, a model or that body changes
// nothing and reads 0, false, the zero vector or the identity matrix.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesPHY.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "platform/physx/physx_api.h"

namespace {

using namespace phyn;
using phyn_Word = PHY_tdul_Word;

// Serves as "no filter" for the body and shape arguments of ListContacts and as "the extra actor"
// in phyn_ObjectBody. It cannot clash with a real body: counts are bytes, so the highest index is
// 254.
constexpr uint8_t phyn_kAny = 255;
// Tested in the same m_ucFlags byte whose bits 0x01 and 0x02 the SetBodyFlag natives write, so
// those writes must leave this bit alone.
constexpr uint8_t phyn_kBodyFlagListContacts = 0x08;   // the body's contacts are listed while it is awake

// A body of the current configuration with its engine actor, or null.
PHY_st_ActorRecord* phyn_BodyOf(PHY_st_DynamicsObject* d, uint8_t body) {
    // A body instance can exist without an engine actor. Asking for both here means that code
    // holding a result of this function may use m_poActor without a further test.
    PHY_st_ActorRecord* r = PHY_fn_pGetBodyInstance(d, body);
    return r && r->m_poActor ? r : nullptr;
}
// Natives hand the result straight to the post helpers below. A null result makes those helpers
// drop the command, which is how a bad index ends up changing nothing.
PHY_st_ActorRecord* phyn_Body(AI_Word w) { return phyn_BodyOf(phyn_Dynamics(), AI_fn_ucWordByte(w)); }

// Dereferences r without a test, so each caller must already hold a non-null record.
phyn_Word phyn_Actor(const PHY_st_ActorRecord* r) { return PHY_fn_ulWordOfPointer(r->m_poActor); }
// Command operands are plain words, so each float goes through this conversion before it stands
// beside pointers and integers in a command.
phyn_Word phyn_F(float f) { return PHY_fn_ulWordOfFloat(f); }

// Every body of the current configuration that has an actor, in order.
template <class Visit> void phyn_ForBodies(PHY_st_DynamicsObject* d, Visit visit) {
    // The count is taken once, before the first visit. Bodies without an actor are skipped but
    // keep their number, so a visitor may see 0, 2, 3 and must not treat the index as a running
    // count.
    const uint8_t n = PHY_fn_ucGetCurrentBodyCount(d);
    for (uint8_t i = 0; i < n; ++i)
        if (PHY_st_ActorRecord* r = phyn_BodyOf(d, i)) visit(i, r);
}

// Accepts null so that a native can pass phyn_Body(...) directly. The operands are the engine
// actor and then x, y, z.
void phyn_PostActorVector(PHY_st_ActorRecord* r, uint32_t id, const MATH_st_Vector& v) {
    if (r) phyn_Post(id, {phyn_Actor(r), phyn_F(v.x), phyn_F(v.y), phyn_F(v.z)});
}
// Same layout as phyn_PostActorVector with one more word at the end, the PhysX force mode, which
// decides whether the vector counts as a force or as an impulse.
void phyn_PostForce(PHY_st_ActorRecord* r, uint32_t id, const MATH_st_Vector& v, uint32_t mode) {
    if (r) phyn_Post(id, {phyn_Actor(r), phyn_F(v.x), phyn_F(v.y), phyn_F(v.z), mode});
}
// Eight operands: the actor, the force, the position and the mode. Force and position have the
// same type, so swapping them would compile and still post a command.
void phyn_PostForceAt(PHY_st_ActorRecord* r, uint32_t id, const MATH_st_Vector& f, const MATH_st_Vector& p,
                      uint32_t mode) {
    if (r)
        phyn_Post(id, {phyn_Actor(r), phyn_F(f.x), phyn_F(f.y), phyn_F(f.z), phyn_F(p.x), phyn_F(p.y), phyn_F(p.z),
                       mode});
}
// Takes the finished inertia about the three axes. Nothing is multiplied by the mass here, so
// callers that hold ratios or box sides must do that first.
void phyn_PostMass(PHY_st_ActorRecord* r, float m, float ix, float iy, float iz) {
    if (r) phyn_Post(PHY_k_CommandSetMassAndInertia, {phyn_Actor(r), phyn_F(m), phyn_F(ix), phyn_F(iy), phyn_F(iz)});
}
// Raising and clearing are two different commands rather than one command with an on/off operand,
// and each command carries a single flag.
void phyn_PostFlag(PHY_st_ActorRecord* r, bool raise, uint32_t flag) {
    if (r) phyn_Post(raise ? PHY_k_CommandRaiseBodyFlag : PHY_k_CommandClearBodyFlag, {phyn_Actor(r), flag});
}

// Commands 45 and 46 take the actor record itself.
void phyn_PostRecord(PHY_st_ActorRecord* r, uint32_t id, phyn_Word value) {
    // The actor is tested here as well because some callers pass m_pstExtraActor, which has not
    // gone through phyn_BodyOf. The operand is the record's address, so phyn_Actor must not be
    // used for these commands.
    if (r && r->m_poActor) phyn_Post(id, {PHY_fn_ulWordOfPointer(r), value});
}

// One bad component spoils the whole vector, so all three must pass. std::isfinite is false both
// for NaN and for either infinity.
bool phyn_Finite(const MATH_st_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The squares can overflow although the vector itself is finite: a component of 1e20 squares to
// 1e40, beyond the range of a float, and the length can then be infinite.
float phyn_Length(const MATH_st_Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The output is zeroed before the lookup, so an object without a rigid record reads as standing
// still. The object is fetched separately because the mean is computed from both the record and
// the object.
void phyn_MeanLinear(MATH_st_Vector* out) {
    *out = {0.0f, 0.0f, 0.0f};
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (PHY_st_DynamicsObject* d = phyn_DynamicsOf(o)) PHY_fn_vGetMeanLinearVelocity(d, o, out);
}

// The velocity of the whole object as 0x160 sets it.
void phyn_SetLinearVelocity(MATH_st_Vector v) {
    if (PHY_st_DynamicsObject* d = phyn_Dynamics()) PHY_fn_vSetLinearVelocity(d, &v);
}

// ---- Scale --------------------------------------------------------------------------
MATH_st_Matrix* phyn_FullMatrix() {
    // The identity bit is tested before the matrix is asked for, so an object without that bit
    // gives null here and counts as unscaled in the functions below.
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    return o && (o->m_ulIdentity & OBJ_k_Id_Matrix) ? OBJ_fn_pstMatrix(o) : nullptr;
}
// A scale multiplies the rows of the rotation, so a row's length is the scale of that axis: a row
// (0, 2, 0) gives 2. The sign is lost, so a mirrored axis reads as positive. Any row number other
// than 0 and 1 picks Z.
float phyn_RowScale(int row) {
    const MATH_st_Matrix* m = phyn_FullMatrix();
    if (!m) return 1.0f;
    const MATH_st_Vector& r = row == 0 ? m->X : row == 1 ? m->Y : m->Z;
    return phyn_Length(r);
}
float phyn_SmallestScale() {
    if (!phyn_FullMatrix()) return 1.0f;
    // Rows of length 2, 1 and 3 give 1. std::fmin passes over a NaN operand when the other one is
    // a number.
    return std::fmin(phyn_RowScale(0), std::fmin(phyn_RowScale(1), phyn_RowScale(2)));
}
void phyn_Scale(float x, float y, float z) {
    // Needs only a current object. Unlike the natives that act on bodies, scaling does not ask for
    // a rigid dynamics record.
    if (OBJ_cl_GameObject* o = AI_fn_poCurrentObject()) OBJ_fn_vSetScale(o, x, y, z);
}

}  // namespace

// ---- Whole-object motion ----------------------------------------------------------------

AI_Word AI_Function_PHY_GetLinearVelocity(const AI_Word* args) {
    // A native that yields a vector or a matrix gets the destination in args[0] and returns the
    // word that the write gives back. Its own script arguments therefore start at args[1], as in
    // GetBodyPosition.
    MATH_st_Vector v;
    phyn_MeanLinear(&v);
    return AI_fn_ulWriteWordValue(args[0], v);
}

AI_Word AI_Function_PHY_GetSpeed(const AI_Word*) {
    MATH_st_Vector v;
    // The mean velocity is formed first and its length taken afterwards, so this is the speed of
    // the object as a whole and not an average of the bodies' speeds.
    phyn_MeanLinear(&v);
    return AI_fn_ulFloatWord(phyn_Length(v));
}

// A velocity with a NaN or an infinite component becomes zero, in the
// argument too.
AI_Word AI_Function_PHY_SetLinearVelocity(const AI_Word* args) {
    MATH_st_Vector v;
    // An argument that cannot be read leaves the velocity as it is, which differs from a readable
    // but non-finite one: that one stops the object.
    if (!AI_fn_bReadWordValue(args[0], &v)) return 0;
    if (!phyn_Finite(v)) {
        v = {0.0f, 0.0f, 0.0f};
        AI_fn_ulWriteWordValue(args[0], v);
    }
    phyn_SetLinearVelocity(v);
    return 0;
}

// Keeps the direction of the current mean velocity and changes only its length. With (3, 0, 4) and
// a speed of 10, the length is 5, k is 2 and the result is (6, 0, 8). A negative speed reverses
// the direction.
AI_Word AI_Function_PHY_SetSpeed(const AI_Word* args) {
    const float speed = AI_fn_fWordFloat(args[0]);
    MATH_st_Vector v;
    phyn_MeanLinear(&v);
    const float length = phyn_Length(v);
    // An object at rest has no direction to keep, so whatever speed is asked for, it gets the zero
    // vector. The test also guards the division, and a NaN length fails it too.
    if (length > 0.0f && std::isfinite(speed)) {
        const float k = speed / length;
        v = {v.x * k, v.y * k, v.z * k};
    } else {
        v = {0.0f, 0.0f, 0.0f};
    }
    // Needed even after the test above: a length of 1e-20 with a speed of 1e20 makes k overflow to
    // infinity, and infinity times a zero component is NaN.
    if (!phyn_Finite(v)) v = {0.0f, 0.0f, 0.0f};
    phyn_SetLinearVelocity(v);
    return 0;
}

AI_Word AI_Function_PHY_SetAngularVelocity(const AI_Word* args) {
    MATH_st_Vector v;
    if (!AI_fn_bReadWordValue(args[0], &v)) return 0;
    // Hands the layer one angular velocity for the whole record. The per-body counterpart is
    // SetBodyAngularVelocity.
    if (PHY_st_DynamicsObject* d = phyn_Dynamics()) PHY_fn_vSetAngularVelocity(d, &v);
    return 0;
}

AI_Word AI_Function_PHY_GetAngularVelocity(const AI_Word* args) {
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    // v is preset to zero, so without a rigid record the script still receives a defined vector.
    if (PHY_st_DynamicsObject* d = phyn_DynamicsOf(o)) PHY_fn_vGetMeanAngularVelocity(d, o, &v);
    return AI_fn_ulWriteWordValue(args[0], v);
}

// Entries 0x16E and 0x172 share one behaviour, so a change to GetAngularVelocity reaches scripts
// that use either number.
AI_Word AI_Function_PHY_GetAngularVelocityB(const AI_Word* args) { return AI_Function_PHY_GetAngularVelocity(args); }

// Works on the whole record with one shared zero vector: the force first, then both velocities.
// This function itself asks for no sleep and no disabling, which SetBodyAwake and WakeOneBody do.
AI_Word AI_Function_PHY_StopMotion(const AI_Word*) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (!d) return 0;
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    PHY_fn_vAddDynamicsForce(d, &zero);
    PHY_fn_vSetLinearVelocity(d, &zero);
    PHY_fn_vSetAngularVelocity(d, &zero);
    return 0;
}

AI_Word AI_Function_PHY_AddForce(const AI_Word* args) {
    MATH_st_Vector f;
    if (!AI_fn_bReadWordValue(args[0], &f)) return 0;
    if (PHY_st_DynamicsObject* d = phyn_Dynamics()) PHY_fn_vAddDynamicsForce(d, &f);
    return 0;
}

// Second number for the same action: 0x16D forwards to the code of 0x16C.
AI_Word AI_Function_PHY_AddForceB(const AI_Word* args) { return AI_Function_PHY_AddForce(args); }

AI_Word AI_Function_PHY_SetTotalMass(const AI_Word* args) {
    if (PHY_st_DynamicsObject* d = phyn_Dynamics()) PHY_fn_vSetDynamicsTotalMass(d, AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_PHY_GetMeanMass(const AI_Word*) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    PHY_st_DynamicsObject* d = phyn_DynamicsOf(o);
    // Reads a mean and not a total, so it is not the inverse of SetTotalMass: a script must not
    // expect to get back the number it set there.
    return AI_fn_ulFloatWord(d ? PHY_fn_fGetMeanDynamicsMass(d, o) : 0.0f);
}

AI_Word AI_Function_PHY_UpdateMassFromShapes(const AI_Word*) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    phyn_ForBodies(
        d, [](uint8_t, PHY_st_ActorRecord* r) { phyn_Post(PHY_k_CommandUpdateMassFromShapes, {phyn_Actor(r)}); });
    // This is the configuration's full body count, including bodies that the loop skipped because
    // they have no actor. It can therefore be larger than the number of commands posted.
    return PHY_fn_ucGetCurrentBodyCount(d);
}

AI_Word AI_Function_PHY_SetGravityEnabled(const AI_Word* args) {
    // Any non-zero word switches gravity on, not just 1.
    if (PHY_st_DynamicsObject* d = phyn_Dynamics()) PHY_fn_vSetDynamicsGravity(d, args[0] != 0);
    return 0;
}

AI_Word AI_Function_PHY_IsGravityEnabled(const AI_Word*) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    return AI_fn_ulBoolWord(d && PHY_fn_bDynamicsAnyGravity(d));
}

AI_Word AI_Function_PHY_SetKinematic(const AI_Word* args) {
    if (PHY_st_DynamicsObject* d = phyn_Dynamics()) PHY_fn_vSetDynamicsKinematic(d, args[0] != 0);
    return 0;
}

AI_Word AI_Function_PHY_RestoreKinematic(const AI_Word*) {
    if (PHY_st_DynamicsObject* d = phyn_Dynamics()) PHY_fn_vRestoreDynamicsKinematic(d);
    return 0;
}

// True also for a record without a model or body instances; false for a
// configuration without bodies.
AI_Word AI_Function_PHY_IsAnyBodyNotFree(const AI_Word*) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (!d) return 0;
    if (!d->m_pstModel) return 1;
    const PHY_st_DynamicsConfig* c = PHY_fn_pstGetDynamicsConfig(d->m_pstModel, d->m_stState.m_ucConfig);
    // This test has to come before the one for instances: an empty configuration may have no
    // instance array and would otherwise answer true. When no configuration is found, c is null
    // and the instance test decides.
    if (c && !c->m_ucBodyCount) return 0;
    if (!d->m_stState.m_ppstBodies) return 1;
    return AI_fn_ulBoolWord(PHY_fn_bDynamicsNotAllSimulated(d));
}

AI_Word AI_Function_PHY_SetGroupValue(const AI_Word* args) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (!d) return 0;
    // Keeps the low 32 bits of the argument, where SetBodyByte and SetCollisionGroup cut theirs
    // down to a byte.
    const phyn_Word value = static_cast<uint32_t>(args[0]);
    phyn_ForBodies(d, [value](uint8_t, PHY_st_ActorRecord* r) { phyn_PostRecord(r, PHY_k_CommandEnableActor, value); });
    // The extra actor is not one of the configuration's bodies, so phyn_ForBodies never reaches it
    // and it needs its own command. phyn_PostRecord drops the command when there is no such actor.
    phyn_PostRecord(d->m_stState.m_pstExtraActor, PHY_k_CommandEnableActor, value);
    return 0;
}

// Only the named body stays enabled and awake: first the switches of every
// body, then the wake-ups and sleeps.
AI_Word AI_Function_PHY_WakeOneBody(const AI_Word* args) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    const uint8_t body = AI_fn_ucWordByte(args[0]);
    // The index is checked before anything is posted. Without this, an argument of 5 on an object
    // with three bodies would match none of them, and all three would be disabled and put to
    // sleep.
    if (!d || body >= PHY_fn_ucGetCurrentBodyCount(d)) return 0;
    // For body 1 of three, this pass posts the switches 0, 1, 0 and the next pass posts sleep,
    // wake, sleep. The extra actor is left alone, unlike in SetGroupValue.
    phyn_ForBodies(d, [body](uint8_t i, PHY_st_ActorRecord* r) {
        phyn_PostRecord(r, PHY_k_CommandEnableActor, i == body ? 1 : 0);
    });
    // These commands take the engine actor, while the switches above take the record, which is why
    // one pass uses phyn_PostRecord and the other phyn_Post.
    phyn_ForBodies(d, [body](uint8_t i, PHY_st_ActorRecord* r) {
        phyn_Post(i == body ? PHY_k_CommandWakeUp : PHY_k_CommandPutToSleep, {phyn_Actor(r)});
    });
    return 0;
}

AI_Word AI_Function_PHY_SetBodyFlags48(const AI_Word* args) {
    const bool on = args[0] != 0;
    // Freezes or frees rotation about X and Y and leaves the Z flag alone, so a frozen body can
    // still turn about Z. Each flag is its own command: three bodies give six commands.
    phyn_ForBodies(phyn_Dynamics(), [on](uint8_t, PHY_st_ActorRecord* r) {
        phyn_PostFlag(r, on, NX_BF_FROZEN_ROT_X);
        phyn_PostFlag(r, on, NX_BF_FROZEN_ROT_Y);
    });
    return 0;
}

AI_Word AI_Function_PHY_SetBodyByte(const AI_Word* args) {
    // Reduced to a byte before posting, so only the low part of the argument reaches the command.
    // The extra actor does not receive it.
    const phyn_Word value = AI_fn_ucWordByte(args[0]);
    phyn_ForBodies(phyn_Dynamics(), [value](uint8_t, PHY_st_ActorRecord* r) {
        phyn_PostRecord(r, PHY_k_CommandEnableSkeletons, value);
    });
    return 0;
}

AI_Word AI_Function_PHY_SetDynamicsFlag(const AI_Word* args) {
    // Changes bit 0 of the state's flags in place instead of posting a command, so it holds at
    // once, even while the scene steps. The other seven bits are kept.
    if (PHY_st_DynamicsObject* d = phyn_Dynamics())
        d->m_stState.m_ucFlags = uint8_t(args[0] ? (d->m_stState.m_ucFlags | 0x01u) : (d->m_stState.m_ucFlags & ~0x01u));
    return 0;
}

// Pair flags of two bodies, then of every pair of their shapes.
AI_Word AI_Function_PHY_SetBodyPairFlags(const AI_Word* args) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    const uint8_t a = AI_fn_ucWordByte(args[0]), b = AI_fn_ucWordByte(args[1]);
    PHY_st_ActorRecord* ra = phyn_BodyOf(d, a);
    PHY_st_ActorRecord* rb = phyn_BodyOf(d, b);
    // Both bodies need an engine actor and the scene must exist. Nothing is posted for half a
    // pair.
    if (!ra || !rb || !PHY_g_pstScene) return 0;
    const phyn_Word flags = static_cast<uint32_t>(args[2]);
    // The operands are the two actor records, not their engine actors, so phyn_Actor does not fit
    // here.
    phyn_Post(PHY_k_CommandSetActorPairFlags,
              {PHY_fn_ulWordOfPointer(PHY_g_pstScene), PHY_fn_ulWordOfPointer(ra), PHY_fn_ulWordOfPointer(rb), flags});
    // The shapes receive only on or off, taken from the low byte. Flags of 0x100 reach the actor
    // pair unchanged but switch the shape pairs off, while 0x101 switches them on.
    PHY_fn_vSetDynamicsShapePairFlag(d, a, b, (flags & 0xFF) != 0);
    return 0;
}

namespace {
// A body detached without keeping its bone hides the bone it follows: the
// bone's current matrix shrinks to nearly nothing.
void phyn_HideBodyBone(OBJ_cl_GameObject* o, const PHY_st_DynamicsObject* d, uint8_t body) {
    // Works from the body's definition in the configuration and not from its instance, so it does
    // not depend on what detaching did to that instance.
    const PHY_st_DynamicsConfig* c = PHY_fn_pstGetDynamicsConfig(d->m_pstModel, d->m_stState.m_ucConfig);
    if (!c || !c->m_pstBodies || body >= c->m_ucBodyCount) return;
    const PHY_st_BodyDef& b = c->m_pstBodies[body];
    PHY_st_SkeletonView skeleton;
    // Only a body whose pose comes from a bone has something to hide. The index is checked against
    // the current skeleton because the definition and the skeleton are separate data and need not
    // agree in size.
    if (PHY_fn_ucGetPoseSource(&b) != PHY_k_PoseBone || !PHY_fn_bGetSkeleton(o, &skeleton) || !skeleton.pstCurrent ||
        b.m_ucSourceIndex >= skeleton.ucCurrentCount)
        return;
    // Everything not set below stays zero, the translation included. The small diagonal, rather
    // than zero, keeps the matrix invertible: its determinant is about 1e-12.
    MATH_st_Matrix hidden{};
    hidden.X.x = hidden.Y.y = hidden.Z.z = 0.0001f;
    hidden.Tw = 1.0f;
    // Overwrites this one entry of the current pose. Entries of other bones are not touched here.
    skeleton.pstCurrent[b.m_ucSourceIndex] = hidden;
}
}  // namespace

AI_Word AI_Function_PHY_DetachBody(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    PHY_st_DynamicsObject* d = phyn_DynamicsOf(o);
    const uint8_t body = AI_fn_ucWordByte(args[0]);
    const bool keep = AI_fn_ucWordByte(args[1]) != 0;
    // Asks for the instance only, not for an engine actor, so a body without an actor can be
    // detached too. phyn_Body would refuse it.
    if (!d || !PHY_fn_pGetBodyInstance(d, body)) return 0;
    PHY_fn_vDetachDynamicsBody(d, body, keep);
    if (!keep) phyn_HideBodyBone(o, d, body);
    return 0;
}

// ---- Per-body state --------------------------------------------------------------------

AI_Word AI_Function_PHY_SetBodyMassInertia(const AI_Word* args) {
    // Arguments 2 to 4 are inertias per unit of mass. A mass of 10 with a ratio of 0.5 posts an
    // inertia of 5 on that axis.
    const float m = AI_fn_fWordFloat(args[1]);
    phyn_PostMass(phyn_Body(args[0]), m, m * AI_fn_fWordFloat(args[2]), m * AI_fn_fWordFloat(args[3]),
                  m * AI_fn_fWordFloat(args[4]));
    return 0;
}

// The inertia of a solid box of the sides.
AI_Word AI_Function_PHY_SetBodyMassBox(const AI_Word* args) {
    const float m = AI_fn_fWordFloat(args[1]);
    const float x = AI_fn_fWordFloat(args[2]), y = AI_fn_fWordFloat(args[3]), z = AI_fn_fWordFloat(args[4]);
    // Each axis takes the squares of the two other sides, which are full lengths and not half
    // extents. A mass of 12 with sides 1, 2, 3 makes k equal to 1 and gives the inertias 13, 10
    // and 5.
    const float k = m * (1.0f / 12.0f);
    phyn_PostMass(phyn_Body(args[0]), m, k * (y * y + z * z), k * (x * x + z * z), k * (x * x + y * y));
    return 0;
}

AI_Word AI_Function_PHY_SetBodyMass(const AI_Word* args) {
    const float m = AI_fn_fWordFloat(args[1]);
    // Posts the mass as the inertia of all three axes too, as SetBodyMassInertia would with ratios
    // of 1. Any inertia set earlier is replaced, so a box or custom inertia has to be set again
    // afterwards.
    phyn_PostMass(phyn_Body(args[0]), m, m, m, m);
    return 0;
}

AI_Word AI_Function_PHY_GetBodyMass(const AI_Word* args) {
    return AI_fn_ulFloatWord(PHY_fn_fGetBodyMassOf(phyn_Dynamics(), AI_fn_ucWordByte(args[0])));
}

AI_Word AI_Function_PHY_SetBodyLinearDamping(const AI_Word* args) {
    // The actor is needed for the operand list itself, so the null test has to stand here and
    // cannot be left to a post helper.
    if (PHY_st_ActorRecord* r = phyn_Body(args[0]))
        phyn_Post(PHY_k_CommandSetLinearDamping, {phyn_Actor(r), phyn_F(AI_fn_fWordFloat(args[1]))});
    return 0;
}

// Reads the current state and not the queue. While the scene steps, a value set just before is
// still waiting for the flush, so this may return the older one.
AI_Word AI_Function_PHY_GetBodyLinearDamping(const AI_Word* args) {
    return AI_fn_ulFloatWord(PHY_fn_fGetBodyLinearDamping(phyn_Dynamics(), AI_fn_ucWordByte(args[0])));
}

AI_Word AI_Function_PHY_SetBodyAngularDamping(const AI_Word* args) {
    if (PHY_st_ActorRecord* r = phyn_Body(args[0]))
        phyn_Post(PHY_k_CommandSetAngularDamping, {phyn_Actor(r), phyn_F(AI_fn_fWordFloat(args[1]))});
    return 0;
}

AI_Word AI_Function_PHY_GetBodyAngularDamping(const AI_Word* args) {
    return AI_fn_ulFloatWord(PHY_fn_fGetBodyAngularDamping(phyn_Dynamics(), AI_fn_ucWordByte(args[0])));
}

AI_Word AI_Function_PHY_SetBodyAwake(const AI_Word* args) {
    // Wakes the body or puts it to sleep without touching its enable switch, whereas WakeOneBody
    // changes both.
    if (PHY_st_ActorRecord* r = phyn_Body(args[0]))
        phyn_Post(args[1] ? PHY_k_CommandWakeUp : PHY_k_CommandPutToSleep, {phyn_Actor(r)});
    return 0;
}

AI_Word AI_Function_PHY_IsBodyAwake(const AI_Word* args) {
    // The layer's test joins being awake with colliding, so a false answer does not prove that the
    // body is asleep.
    return AI_fn_ulBoolWord(PHY_fn_bBodyAwakeAndColliding(phyn_Dynamics(), AI_fn_ucWordByte(args[0])));
}

// The body index is checked like every other body's.
AI_Word AI_Function_PHY_SetBodyKinematic(const AI_Word* args) {
    // A missing body needs no test here because phyn_PostFlag ignores null.
    phyn_PostFlag(phyn_Body(args[0]), args[1] != 0, NX_BF_KINEMATIC);
    return 0;
}

AI_Word AI_Function_PHY_IsBodyKinematic(const AI_Word* args) {
    return AI_fn_ulBoolWord(PHY_fn_bBodyKinematic(phyn_Dynamics(), AI_fn_ucWordByte(args[0])));
}

AI_Word AI_Function_PHY_UpdateBodyMassFromShapes(const AI_Word* args) {
    if (PHY_st_ActorRecord* r = phyn_Body(args[0])) phyn_Post(PHY_k_CommandUpdateMassFromShapes, {phyn_Actor(r)});
    return 0;
}

// Entries 0x168 and 0x95A share this one action.
AI_Word AI_Function_PHY_UpdateBodyMassFromShapesB(const AI_Word* args) {
    return AI_Function_PHY_UpdateBodyMassFromShapes(args);
}

namespace {
// Bits 0 and 1 of a body's flags byte (bit 1 also marks a detached body).
void phyn_SetBodyBit(const AI_Word* args, uint8_t bit) {
    // Works on the record in place, without a command and without asking for an engine actor. Only
    // the given bit changes: with flags 0x08, setting bit 0x02 gives 0x0A and clearing it gives
    // 0x08 again.
    if (PHY_st_ActorRecord* r = PHY_fn_pGetBodyInstance(phyn_Dynamics(), AI_fn_ucWordByte(args[0])))
        r->m_ucFlags = uint8_t(args[1] ? (r->m_ucFlags | bit) : (r->m_ucFlags & ~bit));
}
}  // namespace

AI_Word AI_Function_PHY_SetBodyFlag0(const AI_Word* args) {
    phyn_SetBodyBit(args, 0x01);
    return 0;
}

AI_Word AI_Function_PHY_SetBodyFlag1(const AI_Word* args) {
    // Because this bit also marks a detached body, writing it changes that mark as well, and
    // GetBodyFlag1 cannot tell which of the two uses set it.
    phyn_SetBodyBit(args, 0x02);
    return 0;
}

AI_Word AI_Function_PHY_GetBodyFlag1(const AI_Word* args) {
    const PHY_st_ActorRecord* r = PHY_fn_pGetBodyInstance(phyn_Dynamics(), AI_fn_ucWordByte(args[0]));
    return AI_fn_ulBoolWord(r && (r->m_ucFlags & 0x02));
}

AI_Word AI_Function_PHY_GetBodyValue(const AI_Word* args) {
    const PHY_st_ActorRecord* r = PHY_fn_pGetBodyInstance(phyn_Dynamics(), AI_fn_ucWordByte(args[0]));
    // The value lives in the body's record and not in the engine. A missing body reads 0, the same
    // as a body whose value is 0.
    return AI_fn_ulFloatWord(r ? r->m_fPushValue : 0.0f);
}

AI_Word AI_Function_PHY_SetBodyValue(const AI_Word* args) {
    // Stored directly in the record, so GetBodyValue sees it at once, even during a step.
    if (PHY_st_ActorRecord* r = PHY_fn_pGetBodyInstance(phyn_Dynamics(), AI_fn_ucWordByte(args[0])))
        r->m_fPushValue = AI_fn_fWordFloat(args[1]);
    return 0;
}

AI_Word AI_Function_PHY_SetBodySleepAngularVelocity(const AI_Word* args) {
    // In PhysX a body becomes ready to sleep when its motion stays under its thresholds. This sets
    // the angular one, and the next native sets the linear one.
    if (PHY_st_ActorRecord* r = phyn_Body(args[0]))
        phyn_Post(PHY_k_CommandSetSleepAngularVelocity, {phyn_Actor(r), phyn_F(AI_fn_fWordFloat(args[1]))});
    return 0;
}

AI_Word AI_Function_PHY_SetBodySleepLinearVelocity(const AI_Word* args) {
    if (PHY_st_ActorRecord* r = phyn_Body(args[0]))
        phyn_Post(PHY_k_CommandSetSleepLinearVelocity, {phyn_Actor(r), phyn_F(AI_fn_fWordFloat(args[1]))});
    return 0;
}

AI_Word AI_Function_PHY_GetBodyMassCentre(const AI_Word* args) {
    // c has no starting value, unlike in the position and velocity getters, so what a missing body
    // reads has to come from PHY_fn_vGetBodyMassCentre.
    MATH_st_Vector c;
    PHY_fn_vGetBodyMassCentre(phyn_Dynamics(), AI_fn_ucWordByte(args[1]), &c);
    return AI_fn_ulWriteWordValue(args[0], c);
}

AI_Word AI_Function_PHY_SetBodyMassCentre(const AI_Word* args) {
    // The vector is in the body's own frame. The global variant below differs only in the command
    // it posts.
    phyn_PostActorVector(phyn_Body(args[0]), PHY_k_CommandSetMassCentreLocal, AI_fn_stWordVector(args[1]));
    return 0;
}

AI_Word AI_Function_PHY_SetBodyMassCentreGlobal(const AI_Word* args) {
    phyn_PostActorVector(phyn_Body(args[0]), PHY_k_CommandSetMassCentreGlobal, AI_fn_stWordVector(args[1]));
    return 0;
}

// Adds an offset to the present centre: a centre of (0, 1, 0) and an offset of (0, -0.5, 0) post
// (0, 0.5, 0). The sum is formed when the native is called, not when the command runs, and the
// command carries the finished position.
AI_Word AI_Function_PHY_MoveBodyMassCentre(const AI_Word* args) {
    PHY_st_ActorRecord* r = phyn_Body(args[0]);
    if (!r) return 0;
    MATH_st_Vector c;
    PHY_fn_vGetBodyMassCentre(phyn_Dynamics(), AI_fn_ucWordByte(args[0]), &c);
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    phyn_PostActorVector(r, PHY_k_CommandSetMassCentreLocal, {c.x + v.x, c.y + v.y, c.z + v.z});
    return 0;
}

// ---- Per-body pose, velocity and forces ----------------------------------------------------

AI_Word AI_Function_PHY_GetBodyMatrix(const AI_Word* args) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    // The body index is in args[1] because args[0] is the destination of the matrix. The guard
    // leaves m at the identity when the body has no actor.
    if (phyn_BodyOf(d, AI_fn_ucWordByte(args[1]))) PHY_fn_vGetBodyPose(d, AI_fn_ucWordByte(args[1]), &m);
    return AI_fn_ulWriteWordValue(args[0], m);
}

AI_Word AI_Function_PHY_SetBodyMatrix(const AI_Word* args) {
    PHY_st_ActorRecord* r = phyn_Body(args[0]);
    const void* p = AI_fn_pWordBytes(args[1], sizeof(MATH_st_Matrix));
    // Both the body and the full matrix must be available before anything is queued, so a body is
    // never moved without also being turned.
    if (!r || !p) return 0;
    MATH_st_Matrix m;
    // Copied byte by byte, so the script's memory need not be aligned as a matrix.
    std::memcpy(&m, p, sizeof(m));
    // Position and orientation go out as two separate requests; the translation row feeds the
    // first and the whole matrix the second.
    PHY_fn_vQueueActorPosition(r, &m.T);
    PHY_fn_vQueueActorOrientation(r, &m);
    return 0;
}

AI_Word AI_Function_PHY_SetBodyPosition(const AI_Word* args) {
    PHY_st_ActorRecord* r = phyn_Body(args[0]);
    MATH_st_Vector p;
    // The position is read only when the body exists, and an unreadable argument leaves the body
    // where it is.
    if (r && AI_fn_bReadWordValue(args[1], &p)) PHY_fn_vQueueActorPosition(r, &p);
    return 0;
}

AI_Word AI_Function_PHY_GetBodyPosition(const AI_Word* args) {
    MATH_st_Vector p{0.0f, 0.0f, 0.0f};
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (phyn_BodyOf(d, AI_fn_ucWordByte(args[1]))) PHY_fn_vGetBodyPosition(d, AI_fn_ucWordByte(args[1]), &p);
    return AI_fn_ulWriteWordValue(args[0], p);
}

// The three axes are the rows of the orientation.
AI_Word AI_Function_PHY_SetBodyAxes(const AI_Word* args) {
    PHY_st_ActorRecord* r = phyn_Body(args[0]);
    if (!r) return 0;
    // Starting from the identity gives the parts that the axes do not fill defined values. Only
    // the orientation is queued, so the body keeps its position.
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    // All three axes must be readable before anything is queued. They are passed on as given:
    // nothing in this function normalises them or makes them perpendicular, so the caller should
    // supply an orthonormal set.
    if (!AI_fn_bReadWordValue(args[1], &m.X) || !AI_fn_bReadWordValue(args[2], &m.Y) || !AI_fn_bReadWordValue(args[3], &m.Z)) return 0;
    PHY_fn_vQueueActorOrientation(r, &m);
    return 0;
}

// A missing body writes the identity's rows, so that the caller never reads
// what it did not set.
AI_Word AI_Function_PHY_GetBodyAxes(const AI_Word* args) {
    // Here the body is args[0] and the three outputs follow it, since this native returns no value
    // and so has no destination word in front.
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (phyn_BodyOf(d, AI_fn_ucWordByte(args[0]))) PHY_fn_vGetBodyPose(d, AI_fn_ucWordByte(args[0]), &m);
    AI_fn_ulWriteWordValue(args[1], m.X);
    AI_fn_ulWriteWordValue(args[2], m.Y);
    AI_fn_ulWriteWordValue(args[3], m.Z);
    return 0;
}

AI_Word AI_Function_PHY_SetBodyLinearVelocity(const AI_Word* args) {
    phyn_PostActorVector(phyn_Body(args[0]), PHY_k_CommandSetLinearVelocity, AI_fn_stWordVector(args[1]));
    return 0;
}

AI_Word AI_Function_PHY_GetBodyLinearVelocity(const AI_Word* args) {
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (phyn_BodyOf(d, AI_fn_ucWordByte(args[1]))) PHY_fn_vGetBodyLinearVelocity(d, AI_fn_ucWordByte(args[1]), &v);
    return AI_fn_ulWriteWordValue(args[0], v);
}

AI_Word AI_Function_PHY_SetBodyAngularVelocity(const AI_Word* args) {
    phyn_PostActorVector(phyn_Body(args[0]), PHY_k_CommandSetAngularVelocity, AI_fn_stWordVector(args[1]));
    return 0;
}

AI_Word AI_Function_PHY_GetBodyAngularVelocity(const AI_Word* args) {
    MATH_st_Vector v{0.0f, 0.0f, 0.0f};
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (phyn_BodyOf(d, AI_fn_ucWordByte(args[1]))) PHY_fn_vGetBodyAngularVelocity(d, AI_fn_ucWordByte(args[1]), &v);
    return AI_fn_ulWriteWordValue(args[0], v);
}

AI_Word AI_Function_PHY_AddBodyForce(const AI_Word* args) {
    // NX_FORCE acts over the step, so a lasting push must be applied again for each step. A force
    // of 10 on a mass of 2 changes the speed by about 0.083 in a step of 1/60 second.
    phyn_PostForce(phyn_Body(args[0]), PHY_k_CommandAddForce, AI_fn_stWordVector(args[1]), NX_FORCE);
    return 0;
}

AI_Word AI_Function_PHY_AddBodyForceB(const AI_Word* args) { return AI_Function_PHY_AddBodyForce(args); }

AI_Word AI_Function_PHY_AddBodyLocalForce(const AI_Word* args) {
    // The vector is given in the body's own frame, so the push turns with the body.
    phyn_PostForce(phyn_Body(args[0]), PHY_k_CommandAddLocalForce, AI_fn_stWordVector(args[1]), NX_FORCE);
    return 0;
}

namespace {
// The command for a global or local force at a global or local position.
uint32_t phyn_ForceAtId(bool localForce, bool localPosition) {
    // The force and the position each choose their frame on their own: (true, false) means a force
    // in the body's frame applied at a point in the world.
    if (localForce)
        return localPosition ? PHY_k_CommandAddLocalForceAtLocalPosition : PHY_k_CommandAddLocalForceAtPosition;
    return localPosition ? PHY_k_CommandAddForceAtLocalPosition : PHY_k_CommandAddForceAtPosition;
}
AI_Word phyn_ForceAt(const AI_Word* args, uint32_t id) {
    // The four natives below differ only in the command id. All of them read the body, the force
    // and the position in that order and post with NX_FORCE.
    phyn_PostForceAt(phyn_Body(args[0]), id, AI_fn_stWordVector(args[1]), AI_fn_stWordVector(args[2]), NX_FORCE);
    return 0;
}
}  // namespace

// The ids 31 to 34 in these four lines are bare numbers rather than PHY_k_ names, so they must be
// changed by hand if the physics commands are ever renumbered.
AI_Word AI_Function_PHY_AddBodyForceAtPos(const AI_Word* args) { return phyn_ForceAt(args, 31); }
AI_Word AI_Function_PHY_AddBodyForceAtLocalPos(const AI_Word* args) { return phyn_ForceAt(args, 32); }
AI_Word AI_Function_PHY_AddBodyLocalForceAtPos(const AI_Word* args) { return phyn_ForceAt(args, 33); }
AI_Word AI_Function_PHY_AddBodyLocalForceAtLocalPos(const AI_Word* args) { return phyn_ForceAt(args, 34); }

// A torque (global or local), or a force at the body's own origin.
AI_Word AI_Function_PHY_AddBodyTorqueOrForce(const AI_Word* args) {
    // args[3] chooses between torque and force, and args[2] chooses the frame of the vector. Both
    // forms use NX_IMPULSE and so change the momentum at once: an impulse of 10 on a free mass of
    // 2 adds 5 to its speed.
    PHY_st_ActorRecord* r = phyn_Body(args[0]);
    const MATH_st_Vector v = AI_fn_stWordVector(args[1]);
    const bool local = AI_fn_ucWordByte(args[2]) != 0;
    if (AI_fn_ucWordByte(args[3]))
        phyn_PostForce(r, local ? PHY_k_CommandAddLocalTorque : PHY_k_CommandAddTorque, v, NX_IMPULSE);
    else
        phyn_PostForceAt(r, local ? PHY_k_CommandAddLocalForceAtLocalPosition : PHY_k_CommandAddForceAtLocalPosition, v,
                         {0.0f, 0.0f, 0.0f}, NX_IMPULSE);
    return 0;
}

AI_Word AI_Function_PHY_AddBodyForceAtPosMode(const AI_Word* args) {
    // Each vector is followed by its frame switch: args[2] belongs to the force in args[1], and
    // args[4] to the position in args[3]. Unlike the four natives above, this one posts an
    // impulse.
    phyn_PostForceAt(phyn_Body(args[0]), phyn_ForceAtId(AI_fn_ucWordByte(args[2]) != 0, AI_fn_ucWordByte(args[4]) != 0),
                     AI_fn_stWordVector(args[1]), AI_fn_stWordVector(args[3]), NX_IMPULSE);
    return 0;
}

AI_Word AI_Function_PHY_AddBodyTorque(const AI_Word* args) {
    phyn_PostForce(phyn_Body(args[0]), PHY_k_CommandAddTorque, AI_fn_stWordVector(args[1]), NX_FORCE);
    return 0;
}

// Entries 0x1B3 and 0x1B5 share this one action.
AI_Word AI_Function_PHY_AddBodyTorqueB(const AI_Word* args) { return AI_Function_PHY_AddBodyTorque(args); }

AI_Word AI_Function_PHY_GetBodyValueVectorA(const AI_Word* args) {
    return AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{0.0f, 0.0f, 0.0f});
}
AI_Word AI_Function_PHY_GetBodyValueVectorB(const AI_Word* args) {
    return AI_fn_ulWriteWordValue(args[0], MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

// ---- Configuration, contacts, counts and scale --------------------------------------------

AI_Word AI_Function_PHY_SetConfiguration(const AI_Word* args) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    PHY_st_DynamicsObject* d = phyn_DynamicsOf(o);
    // Kept at 32 bits for the comparison with the configuration count. Cut down to a byte, an
    // argument of 256 would become 0 and select the first configuration instead of being refused.
    const uint32_t index = static_cast<uint32_t>(args[0]);
    // After a switch, body and shape numbers refer to the new configuration, so a script should
    // not go on using indices it took from the old one.
    if (d && d->m_pstModel && index < d->m_pstModel->m_ucConfigCount)
        PHY_fn_vSwitchDynamicsConfiguration(&d->m_stState, d->m_pstModel, index, o);
    return 0;
}

AI_Word AI_Function_PHY_GetConfiguration(const AI_Word*) {
    return PHY_fn_ucGetCurrentConfiguration(phyn_Dynamics());
}

AI_Word AI_Function_PHY_GetBodyCount(const AI_Word*) { return PHY_fn_ucGetCurrentBodyCount(phyn_Dynamics()); }

// Shapes are called parts in the physics layer. These are the numbers that the shape filter of
// ListContacts looks up.
AI_Word AI_Function_PHY_GetShapeCount(const AI_Word*) { return PHY_fn_ucGetCurrentPartCount(phyn_Dynamics()); }

AI_Word AI_Function_PHY_HasPhysics(const AI_Word*) {
    const PHY_st_DynamicsObject* d = phyn_Dynamics();
    // A record alone is not enough: at least one of the body, part or joint arrays must exist.
    return AI_fn_ulBoolWord(d && (d->m_stState.m_ppstBodies || d->m_stState.m_ppstParts || d->m_stState.m_ppvJoints));
}

AI_Word AI_Function_PHY_SetCollisionGroup(const AI_Word* args) {
    PHY_st_DynamicsObject* d = phyn_Dynamics();
    if (!d) return 0;
    const phyn_Word group = AI_fn_ucWordByte(args[0]);
    // The group command takes the engine actor, unlike the enable command in SetGroupValue, which
    // takes the record.
    phyn_ForBodies(d, [group](uint8_t, PHY_st_ActorRecord* r) { phyn_Post(PHY_k_CommandSetActorGroup, {phyn_Actor(r), group}); });
    // The extra actor lies outside the configuration's bodies, and here it is tested in place
    // because phyn_Actor needs a record.
    if (PHY_st_ActorRecord* extra = d->m_stState.m_pstExtraActor; extra && extra->m_poActor)
        phyn_Post(PHY_k_CommandSetActorGroup, {phyn_Actor(extra), group});
    return 0;
}

AI_Word AI_Function_PHY_GetDynamicsByte(const AI_Word*) {
    const PHY_st_DynamicsObject* d = phyn_Dynamics();
    return d ? d->m_stState.m_ucSnapPending : 0;
}

AI_Word AI_Function_PHY_GetContactFlags(const AI_Word*) {
    const PHY_st_DynamicsObject* d = phyn_Dynamics();
    // The same field that ListContacts compares with PHY_k_CollectContacts before it reads the
    // list.
    return d ? d->m_stState.m_stReports.m_ucFlag : 0;
}

namespace {
// Whether a body's contacts may be listed: its actor is disabled or asleep,
// or its record asks for them while it is awake.
bool phyn_ContactsListable(PHY_st_DynamicsObject* d, const PHY_st_ActorRecord* r, uint8_t body) {
    // A body that does not exist is not refused. The filter in ListContacts then simply matches no
    // entry, and the result is an empty list instead of 255.
    if (!r) return true;
    if (r->m_ucFlags & phyn_kBodyFlagListContacts) return true;
    // Reached only without the 0x08 flag. An awake, colliding body that is not sleeping gives
    // false, and ListContacts turns that into 255.
    return !PHY_fn_bBodyAwakeAndColliding(d, body) || PHY_fn_bBodySleeping(d, body);
}

// Contact entries reach the AI array through one staging copy.
alignas(16) unsigned char phyn_aucContactStaging[sizeof(PHY_st_ContactEntry)];
}  // namespace

AI_Word AI_Function_PHY_ListContacts(const AI_Word* args) {
    const uint8_t maximum = AI_fn_ucWordByte(args[1]);
    // Returns before the array is looked up, so a maximum of 0 leaves the script's array as it was
    // instead of emptying it.
    if (!maximum) return 0;
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    PHY_st_DynamicsObject* d = phyn_DynamicsOf(o);
    const bool skipSelf = AI_fn_ucWordByte(args[2]) != 0;
    const uint8_t body = AI_fn_ucWordByte(args[3]), shape = AI_fn_ucWordByte(args[4]);
    // The refusal also comes before the array is cleared, so after this return the array still
    // holds its earlier entries.
    if (d && body != phyn_kAny && !phyn_ContactsListable(d, PHY_fn_pGetBodyInstance(d, body), body)) return 255;
    if (d && shape != phyn_kAny) {
        const PHY_st_ShapeInstance* s = PHY_fn_poGetPartInstance(d, shape);
        // A shape is judged by the body that owns it, since waking and sleeping belong to bodies.
        // An unknown shape passes and later matches nothing.
        const uint8_t owner = s ? PHY_fn_ucGetPartInstanceBody(d, s) : phyn_kAny;
        if (s && !phyn_ContactsListable(d, s->m_pstActor, owner)) return 255;
    }
    AI_st_Array* array = AI_fn_pObjectFromHandle(static_cast<AI_Handle>(args[0]));
    if (!array) return 0;
    // Cleared before the tests below, so a call that finds no usable list leaves an empty array
    // and not the result of an earlier call.
    AI_fn_vArrayClear(array);
    // The list pointer is used only while the report state is PHY_k_CollectContacts. In any other
    // state the list counts as missing.
    const BAS_st_ArrayBase* list = d && d->m_stState.m_stReports.m_ucFlag == PHY_k_CollectContacts
                                       ? d->m_stState.m_stReports.m_pstFirst
                                       : nullptr;
    // Whole entries are copied, so the script's array must have been made for elements of exactly
    // this size. With another size it stays empty.
    if (!list || !list->m_pvData || array->m_uwElementSize != sizeof(PHY_st_ContactEntry)) return 0;
    const auto* entries = static_cast<const PHY_st_ContactEntry*>(list->m_pvData);
    uint32_t appended = 0;
    // The limit counts appended entries and not examined ones, so entries that the filters reject
    // do not use up the maximum.
    for (uint32_t i = 0; i < list->m_ulCount && appended < maximum; ++i) {
        const PHY_st_ContactEntry& e = entries[i];
        // Both sides name the same object when two bodies of one object touch each other.
        if (skipSelf && e.m_apoObject[0] == e.m_apoObject[1]) continue;
        // The body number must stand on the same side as the current object. With a filter of 2, a
        // contact between our body 5 and another object's body 2 is skipped.
        if (body != phyn_kAny && !((e.m_apoObject[0] == o && e.m_aucBodyId[0] == body) ||
                                   (e.m_apoObject[1] == o && e.m_aucBodyId[1] == body)))
            continue;
        // Same rule for the shape number. When both filters are given, an entry has to pass both.
        if (shape != phyn_kAny && !((e.m_apoObject[0] == o && e.m_aucShapeId[0] == shape) ||
                                    (e.m_apoObject[1] == o && e.m_aucShapeId[1] == shape)))
            continue;
        std::memcpy(phyn_aucContactStaging, &e, sizeof(e));
        // Writing at m_lCount, one past the last entry, is what appends. The staging buffer is
        // filled again on the next pass, so this relies on the call taking the bytes out of it.
        AI_fn_vArraySetAt(array, array->m_lCount, AI_fn_ulPointerWord(phyn_aucContactStaging));
        ++appended;
    }
    return appended;
}

namespace {
// A body of another object, or its extra actor for 255. The word must name
// a live game object: any other address is refused.
PHY_st_ActorRecord* phyn_ObjectBody(AI_Word objectWord, uint8_t body) {
    // The object comes from a script word and need not be the current one. The name passed along
    // labels this lookup, so it should be adjusted if the helper gets a second user.
    OBJ_cl_GameObject* o = AI_fn_poWordObject(objectWord, "PHY_SetObjectPairFlags");
    if (!o) return nullptr;
    PHY_st_DynamicsObject* d = phyn_DynamicsOf(o);
    if (!d) return nullptr;
    PHY_st_ActorRecord* r = body == phyn_kAny ? d->m_stState.m_pstExtraActor : PHY_fn_pGetBodyInstance(d, body);
    // Covers both sources: neither the extra actor nor the instance has been tested for an engine
    // actor yet.
    return r && r->m_poActor ? r : nullptr;
}
}  // namespace

AI_Word AI_Function_PHY_SetObjectPairFlags(const AI_Word* args) {
    PHY_st_ActorRecord* a = phyn_ObjectBody(args[0], AI_fn_ucWordByte(args[1]));
    PHY_st_ActorRecord* b = phyn_ObjectBody(args[2], AI_fn_ucWordByte(args[3]));
    // The two bodies may belong to different objects. Nothing is posted unless both resolve and a
    // scene exists, and the return value of 0 or 1 tells the script which it was.
    if (!a || !b || !PHY_g_pstScene) return 0;
    // Sets flags for the actor pair only. SetBodyPairFlags goes on to the pairs of shapes, and
    // this native does not.
    phyn_Post(PHY_k_CommandSetActorPairFlags, {PHY_fn_ulWordOfPointer(PHY_g_pstScene), PHY_fn_ulWordOfPointer(a),
                                               PHY_fn_ulWordOfPointer(b), static_cast<uint32_t>(args[4])});
    return 1;
}

AI_Word AI_Function_PHY_GetScale(const AI_Word*) { return AI_fn_ulFloatWord(phyn_SmallestScale()); }

AI_Word AI_Function_PHY_SetUniformScale(const AI_Word* args) {
    const float v = AI_fn_fWordFloat(args[0]);
    // Compares with the smallest axis and leaves the object alone when the difference is at most
    // 1e-6, so repeating the same scale does no work. A NaN argument fails the comparison and
    // changes nothing.
    if (std::fabs(phyn_SmallestScale() - v) > 1e-6f) phyn_Scale(v, v, v);
    return 0;
}

AI_Word AI_Function_PHY_SetScaleX(const AI_Word* args) {
    // The other two axes are set to 1 and not kept: after a scale of (2, 2, 2), an argument of 3
    // passes (3, 1, 1). To change several axes together, use SetScale.
    phyn_Scale(AI_fn_fWordFloat(args[0]), 1.0f, 1.0f);
    return 0;
}
AI_Word AI_Function_PHY_SetScaleY(const AI_Word* args) {
    phyn_Scale(1.0f, AI_fn_fWordFloat(args[0]), 1.0f);
    return 0;
}
AI_Word AI_Function_PHY_SetScaleZ(const AI_Word* args) {
    phyn_Scale(1.0f, 1.0f, AI_fn_fWordFloat(args[0]));
    return 0;
}
AI_Word AI_Function_PHY_SetScale(const AI_Word* args) {
    phyn_Scale(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]));
    return 0;
}
// These three read the lengths of the matrix rows, so an object without a matrix gives 1.
AI_Word AI_Function_PHY_GetScaleX(const AI_Word*) { return AI_fn_ulFloatWord(phyn_RowScale(0)); }
AI_Word AI_Function_PHY_GetScaleY(const AI_Word*) { return AI_fn_ulFloatWord(phyn_RowScale(1)); }
AI_Word AI_Function_PHY_GetScaleZ(const AI_Word*) { return AI_fn_ulFloatWord(phyn_RowScale(2)); }

// ---- Scene values ----------------------------------------------------------------------------

AI_Word AI_Function_PHY_SetGravity(const AI_Word* args) {
    MATH_st_Vector g;
    // The scene is tested first because its address is the first operand. An unreadable vector
    // leaves gravity unchanged.
    if (PHY_g_pstScene && AI_fn_bReadWordValue(args[0], &g))
        phyn_Post(PHY_k_CommandSetGravity, {PHY_fn_ulWordOfPointer(PHY_g_pstScene), phyn_F(g.x), phyn_F(g.y), phyn_F(g.z)});
    return 0;
}

AI_Word AI_Function_PHY_GetGravity(const AI_Word* args) {
    MATH_st_Vector g;
    // g has no starting value, so the result rests entirely on what this call writes.
    PHY_fn_vGetSceneGravity(&g);
    return AI_fn_ulWriteWordValue(args[0], g);
}

namespace {
// The command id selects which scene value is changed. Without a scene the request is dropped.
AI_Word phyn_SetSceneSetting(uint32_t id, AI_Word value) {
    if (PHY_g_pstScene) phyn_Post(id, {PHY_fn_ulWordOfPointer(PHY_g_pstScene), phyn_F(AI_fn_fWordFloat(value))});
    return 0;
}
}  // namespace

AI_Word AI_Function_PHY_SetSceneValueA(const AI_Word* args) {
    return phyn_SetSceneSetting(PHY_k_CommandSetRestitution, args[0]);
}
// The indices 0, 1 and 2 in these getters must stay paired with the restitution, dynamic friction
// and static friction commands in the setters beside them.
AI_Word AI_Function_PHY_GetSceneValueA(const AI_Word*) { return AI_fn_ulFloatWord(PHY_fn_fGetSceneSetting(0)); }
AI_Word AI_Function_PHY_SetSceneValueB(const AI_Word* args) {
    return phyn_SetSceneSetting(PHY_k_CommandSetDynamicFriction, args[0]);
}
AI_Word AI_Function_PHY_GetSceneValueB(const AI_Word*) { return AI_fn_ulFloatWord(PHY_fn_fGetSceneSetting(1)); }
AI_Word AI_Function_PHY_SetSceneValueC(const AI_Word* args) {
    return phyn_SetSceneSetting(PHY_k_CommandSetStaticFriction, args[0]);
}
AI_Word AI_Function_PHY_GetSceneValueC(const AI_Word*) { return AI_fn_ulFloatWord(PHY_fn_fGetSceneSetting(2)); }

// Counts outside 1 to 10 are ignored.
AI_Word AI_Function_PHY_SetStepAndIterations(const AI_Word* args) {
    // The two settings are independent: an ignored count does not stop the new step from being
    // set.
    PHY_fn_vSetNominalStep(AI_fn_fWordFloat(args[0]));
    PHY_fn_vSetMaxSubSteps(AI_fn_ucWordByte(args[1]));
    return 0;
}

AI_Word AI_Function_PHY_GetStepTime(const AI_Word*) {
    // Read directly from the scene record. A result of 0 can mean that there is no scene, so a
    // script should not divide by it unchecked.
    return AI_fn_ulFloatWord(PHY_g_pstScene ? PHY_g_pstScene->m_fNominalStep : 0.0f);
}

AI_Word AI_Function_PHY_SetStepTimeB(const AI_Word* args) {
    // A second step length, stored apart from the nominal step that SetStepAndIterations sets;
    // GetStepTimeB reads it back.
    PHY_fn_vSetLongStepLength(AI_fn_fWordFloat(args[0]));
    return 0;
}

AI_Word AI_Function_PHY_GetStepTimeB(const AI_Word*) {
    return AI_fn_ulFloatWord(PHY_g_pstScene ? PHY_g_pstScene->m_fLongStepLength : 0.0f);
}

AI_Word AI_Function_PHY_SetIterations(const AI_Word* args) {
    PHY_fn_vSetMaxSubSteps(AI_fn_ucWordByte(args[0]));
    return 0;
}

AI_Word AI_Function_PHY_GetIterations(const AI_Word*) { return PHY_fn_ulGetMaxSubSteps(); }

AI_Word AI_Function_PHY_ReleaseString(const AI_Word* args) {
    // The local looks unused, but creating and destroying it is all this native does with its
    // argument, so it must not be removed.
    const AI_cl_TakenString text(args[0]);
    return 0;
}

// Numbers 0x1C6 and 0x70A do nothing, but their table entries still need a function to point to.
AI_Word AI_Function_PHY_Nothing1C6(const AI_Word*) { return 0; }
AI_Word AI_Function_PHY_Nothing70A(const AI_Word*) { return 0; }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesPHY_Bodies(size_t* pCount) {
    // Static storage keeps the table alive after the return, since the caller receives a pointer
    // to it. The text after each name gives the result before the colon and the arguments after
    // it, and must agree with the words the native reads: "n:ipipi" stands for args[0] to args[4].
    // The rows are in ascending order of number.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x15E, PHY_GetLinearVelocity, "V:"),
        AI_NATIVE(0x15F, PHY_GetSpeed, "f:"),
        AI_NATIVE(0x160, PHY_SetLinearVelocity, "n:p"),
        AI_NATIVE(0x161, PHY_SetSpeed, "n:f"),
        AI_NATIVE(0x162, PHY_SetGravity, "n:p"),
        AI_NATIVE(0x163, PHY_GetGravity, "V:"),
        AI_NATIVE(0x164, PHY_SetGravityEnabled, "n:i"),
        AI_NATIVE(0x165, PHY_IsGravityEnabled, "b:"),
        AI_NATIVE(0x166, PHY_SetTotalMass, "n:f"),
        AI_NATIVE(0x167, PHY_GetMeanMass, "f:"),
        AI_NATIVE(0x168, PHY_UpdateBodyMassFromShapes, "n:i"),
        AI_NATIVE(0x169, PHY_UpdateMassFromShapes, "i:"),
        AI_NATIVE(0x16A, PHY_SetBodyMassInertia, "n:iffff"),
        AI_NATIVE(0x16B, PHY_SetBodyMassBox, "n:iffff"),
        AI_NATIVE(0x16C, PHY_AddForce, "n:p"),
        AI_NATIVE(0x16D, PHY_AddForceB, "n:p"),
        AI_NATIVE(0x16E, PHY_GetAngularVelocityB, "V:"),
        AI_NATIVE(0x16F, PHY_SetBodyFlag0, "n:ii"),
        AI_NATIVE(0x171, PHY_SetAngularVelocity, "n:p"),
        AI_NATIVE(0x172, PHY_GetAngularVelocity, "V:"),
        AI_NATIVE(0x173, PHY_SetDynamicsFlag, "n:i"),
        AI_NATIVE(0x175, PHY_SetGroupValue, "n:i"),
        AI_NATIVE(0x176, PHY_WakeOneBody, "n:i"),
        AI_NATIVE(0x177, PHY_SetBodyFlags48, "n:i"),
        AI_NATIVE(0x178, PHY_SetKinematic, "n:i"),
        AI_NATIVE(0x179, PHY_SetBodyByte, "n:i"),
        AI_NATIVE(0x17A, PHY_SetBodyKinematic, "n:ii"),
        AI_NATIVE(0x17B, PHY_IsAnyBodyNotFree, "b:"),
        AI_NATIVE(0x17C, PHY_IsBodyKinematic, "b:i"),
        AI_NATIVE(0x17D, PHY_RestoreKinematic, "n:"),
        AI_NATIVE(0x17E, PHY_SetBodyPairFlags, "n:iii"),
        AI_NATIVE(0x17F, PHY_DetachBody, "n:ii"),
        AI_NATIVE(0x180, PHY_GetScale, "f:"),
        AI_NATIVE(0x181, PHY_SetUniformScale, "n:f"),
        AI_NATIVE(0x182, PHY_SetScaleX, "n:f"),
        AI_NATIVE(0x183, PHY_SetScaleY, "n:f"),
        AI_NATIVE(0x184, PHY_SetScaleZ, "n:f"),
        AI_NATIVE(0x185, PHY_SetScale, "n:fff"),
        AI_NATIVE(0x186, PHY_GetScaleX, "f:"),
        AI_NATIVE(0x187, PHY_GetScaleY, "f:"),
        AI_NATIVE(0x188, PHY_GetScaleZ, "f:"),
        AI_NATIVE(0x189, PHY_StopMotion, "n:"),
        AI_NATIVE(0x198, PHY_SetConfiguration, "n:i"),
        AI_NATIVE(0x199, PHY_GetConfiguration, "c:"),
        AI_NATIVE(0x19A, PHY_SetCollisionGroup, "n:i"),
        AI_NATIVE(0x19B, PHY_GetDynamicsByte, "c:"),
        AI_NATIVE(0x19C, PHY_ListContacts, "c:iiiii"),
        AI_NATIVE(0x19D, PHY_GetContactFlags, "c:"),
        AI_NATIVE(0x19E, PHY_GetBodyCount, "c:"),
        AI_NATIVE(0x19F, PHY_GetBodyMatrix, "M:i"),
        AI_NATIVE(0x1A0, PHY_SetBodyMatrix, "n:ip"),
        AI_NATIVE(0x1A1, PHY_SetBodyPosition, "n:ip"),
        AI_NATIVE(0x1A2, PHY_GetBodyPosition, "V:i"),
        AI_NATIVE(0x1A3, PHY_SetBodyAxes, "n:ippp"),
        AI_NATIVE(0x1A4, PHY_GetBodyAxes, "n:ippp"),
        AI_NATIVE(0x1A5, PHY_SetBodyLinearVelocity, "n:ip"),
        AI_NATIVE(0x1A6, PHY_GetBodyLinearVelocity, "V:i"),
        AI_NATIVE(0x1A7, PHY_SetBodyAngularVelocity, "n:ip"),
        AI_NATIVE(0x1A8, PHY_GetBodyAngularVelocity, "V:i"),
        AI_NATIVE(0x1A9, PHY_AddBodyForce, "n:ip"),
        AI_NATIVE(0x1AA, PHY_GetBodyValueVectorA, "V:i"),
        AI_NATIVE(0x1AB, PHY_AddBodyForceB, "n:ip"),
        AI_NATIVE(0x1AC, PHY_AddBodyLocalForce, "n:ip"),
        AI_NATIVE(0x1AD, PHY_AddBodyForceAtPos, "n:ipp"),
        AI_NATIVE(0x1AE, PHY_AddBodyForceAtLocalPos, "n:ipp"),
        AI_NATIVE(0x1AF, PHY_AddBodyLocalForceAtPos, "n:ipp"),
        AI_NATIVE(0x1B0, PHY_AddBodyLocalForceAtLocalPos, "n:ipp"),
        AI_NATIVE(0x1B1, PHY_AddBodyTorqueOrForce, "n:ipii"),
        AI_NATIVE(0x1B2, PHY_AddBodyForceAtPosMode, "n:ipipi"),
        AI_NATIVE(0x1B3, PHY_AddBodyTorque, "n:ip"),
        AI_NATIVE(0x1B4, PHY_GetBodyValueVectorB, "V:i"),
        AI_NATIVE(0x1B5, PHY_AddBodyTorqueB, "n:ip"),
        AI_NATIVE(0x1B6, PHY_SetBodyMass, "n:if"),
        AI_NATIVE(0x1B7, PHY_GetBodyMass, "f:i"),
        AI_NATIVE(0x1B8, PHY_SetBodyLinearDamping, "n:if"),
        AI_NATIVE(0x1B9, PHY_GetBodyLinearDamping, "f:i"),
        AI_NATIVE(0x1BA, PHY_SetBodyAngularDamping, "n:if"),
        AI_NATIVE(0x1BB, PHY_GetBodyAngularDamping, "f:i"),
        AI_NATIVE(0x1C4, PHY_SetBodyAwake, "n:ii"),
        AI_NATIVE(0x1C5, PHY_IsBodyAwake, "b:i"),
        AI_NATIVE(0x1C6, PHY_Nothing1C6, "n:"),
        AI_NATIVE(0x1C7, PHY_GetShapeCount, "c:"),
        AI_NATIVE(0x690, PHY_GetBodyValue, "f:i"),
        AI_NATIVE(0x691, PHY_SetBodyValue, "n:if"),
        AI_NATIVE(0x699, PHY_ReleaseString, "n:s"),
        AI_NATIVE(0x69E, PHY_SetObjectPairFlags, "i:oioii"),
        AI_NATIVE(0x70A, PHY_Nothing70A, "n:"),
        AI_NATIVE(0x733, PHY_SetSceneValueA, "n:f"),
        AI_NATIVE(0x734, PHY_GetSceneValueA, "f:"),
        AI_NATIVE(0x735, PHY_SetSceneValueB, "n:f"),
        AI_NATIVE(0x736, PHY_GetSceneValueB, "f:"),
        AI_NATIVE(0x737, PHY_SetSceneValueC, "n:f"),
        AI_NATIVE(0x738, PHY_GetSceneValueC, "f:"),
        AI_NATIVE(0x739, PHY_SetStepAndIterations, "n:fi"),
        AI_NATIVE(0x73A, PHY_GetStepTime, "f:"),
        AI_NATIVE(0x73B, PHY_SetStepTimeB, "n:f"),
        AI_NATIVE(0x73C, PHY_GetStepTimeB, "f:"),
        AI_NATIVE(0x73D, PHY_SetIterations, "n:i"),
        AI_NATIVE(0x73E, PHY_GetIterations, "i:"),
        AI_NATIVE(0x73F, PHY_SetBodyMassCentreGlobal, "n:ip"),
        AI_NATIVE(0x740, PHY_SetBodyMassCentre, "n:ip"),
        AI_NATIVE(0x741, PHY_GetBodyMassCentre, "V:i"),
        AI_NATIVE(0x742, PHY_MoveBodyMassCentre, "n:ip"),
        AI_NATIVE(0x745, PHY_SetBodySleepAngularVelocity, "n:if"),
        AI_NATIVE(0x746, PHY_SetBodySleepLinearVelocity, "n:if"),
        AI_NATIVE(0x747, PHY_HasPhysics, "b:"),
        AI_NATIVE(0x95A, PHY_UpdateBodyMassFromShapesB, "n:i"),
        AI_NATIVE(0x95C, PHY_SetBodyFlag1, "n:ii"),
        AI_NATIVE(0x95D, PHY_GetBodyFlag1, "b:i"),
    };
    *pCount = std::size(kEntries);
    // The count comes from the table itself, so adding a row needs no other change here.
    return kEntries;
}
