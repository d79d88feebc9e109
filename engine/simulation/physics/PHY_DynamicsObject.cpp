/*
 * Builds, replaces and tears down the physics instances behind a game object's dynamics component.
 * A reference-counted model supplies numbered configurations of bodies, parts and joints, and a
 * state holds the actors, shape instances and joints made from one of them. Instances are built in
 * that order and released in reverse, with the state's configuration index giving the length of
 * its pointer arrays. Most changes to live actors go through the physics command queue, so the
 * order in which commands are pushed matters. The rest converts poses between objects and bodies,
 * derives masses from shapes, carries velocities across a configuration switch and mends pointers
 * after memory is relocated.
 */
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_ContactReport.h"
#include "engine/simulation/physics/detail/PHY_Controller.h"
#include "engine/simulation/physics/detail/PHY_DynamicsFrame.h"
#include "engine/simulation/physics/detail/PHY_ForceField.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/simulation/physics/detail/RAG_Ragdoll.h"

namespace {

using dynobj_Word = PHY_tdul_Word;

// Values that the layer keeps for the body's flags and commands.
constexpr uint32_t dynobj_kBodyFlagKinematic = 128;    // NX_BF_KINEMATIC
constexpr uint32_t dynobj_kActorFlagNoResponse = 2;    // NX_AF_DISABLE_RESPONSE
constexpr uint8_t dynobj_kRecordSimulationOnly = 0x01;
constexpr uint8_t dynobj_kRecordKeep = 0x02;
// Bits that a new body record starts without, whatever its definition says; the keep and
// simulation-only bits are recomputed from the definition instead.
constexpr uint8_t dynobj_kRecordClearedBits = 0x04 | 0x10 | 0x20;
// A summed body mass has to exceed this to count; otherwise the default mass below replaces it.
constexpr float dynobj_kMinMass = 0.000001f;
constexpr float dynobj_kDefaultMass = 10.0f;
constexpr uint16_t dynobj_kShapeKindSimulated = 0x0020;   // shape-set entry flag bit 5

// The count is in command words; the queue is given the size in bytes.
void dynobj_Push(uint32_t id, const dynobj_Word* words, uint32_t count) {
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, id, words, count * uint32_t(sizeof(dynobj_Word)));
}

// A command on the record's actor with one float.
void dynobj_PushActorFloat(PHY_st_ActorRecord* r, uint32_t id, float value) {
    // A null record or one without an actor is skipped, so callers can pass body slots that were
    // left empty.
    if (!r || !r->m_poActor) return;
    const dynobj_Word w[2] = {PHY_fn_ulWordOfPointer(r->m_poActor), PHY_fn_ulWordOfFloat(value)};
    dynobj_Push(id, w, 2);
}

// 41/42 (body flags) and 43/44 (actor flags) on the record's actor.
void dynobj_PushActorFlag(PHY_st_ActorRecord* r, uint32_t id, uint32_t flag) {
    if (!r || !r->m_poActor) return;
    const dynobj_Word w[2] = {PHY_fn_ulWordOfPointer(r->m_poActor), flag};
    dynobj_Push(id, w, 2);
}

void dynobj_PushActorOnly(PHY_st_ActorRecord* r, uint32_t id) {
    if (!r || !r->m_poActor) return;
    const dynobj_Word w[1] = {PHY_fn_ulWordOfPointer(r->m_poActor)};
    dynobj_Push(id, w, 1);
}

// 45: collisions of the record's actor on or off (the record is the argument).
void dynobj_PushCollisions(PHY_st_ActorRecord* r, bool on) {
    if (!r || !r->m_poActor) return;
    const dynobj_Word w[2] = {PHY_fn_ulWordOfPointer(r), on ? 1u : 0u};
    dynobj_Push(45, w, 2);
}

void dynobj_PushMass(PHY_st_ActorRecord* r, float mass) {
    const MATH_st_Vector one{1.0f, 1.0f, 1.0f};
    PHY_fn_vQueueScaledActorVector(r, mass, &one);
}

// Returns null for a count of zero, which is why a null array in a state can simply mean that its
// configuration has none of that kind. The entries are cleared because creation may leave some of
// them null and later loops test for that.
template <class T> T** dynobj_NewPointers(uint32_t count) {
    if (!count) return nullptr;
    auto** a = static_cast<T**>(MEM_fn_pvAlloc(count * uint32_t(sizeof(T*))));
    std::memset(a, 0, count * sizeof(T*));
    return a;
}

// Both identity bits must be set before the extended block is read, and the block itself may still
// be null.
const PHY_st_ShapeSet* dynobj_ShapeSet(const OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_ShapeSet) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
        return nullptr;
    return o->m_pstExtended->pstShapeSet;
}

const COL_st_Primitive* dynobj_Shape(const OBJ_cl_GameObject* o, uint32_t index) {
    return PHY_fn_pstGetShape(dynobj_ShapeSet(o), index);
}

// The object's transform as a matrix (identity without one).
void dynobj_ObjectMatrix(OBJ_cl_GameObject* o, MATH_st_Matrix* out) {
    MATH_fn_vSetIdentity(out);
    if (!o || !o->m_pvTransform) return;
    // The matrix bit is tested first. An object with only a position gives an identity rotation
    // with its translation filled in.
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) *out = *OBJ_fn_pstMatrix(o);
    else if (o->m_ulIdentity & OBJ_k_Id_Position) out->T = *OBJ_fn_pstPositionVector(o);
}

PHY_st_DynamicsConfig* dynobj_Current(const PHY_st_DynamicsModel* m, const PHY_st_DynamicsState* s) {
    return PHY_fn_pstGetDynamicsConfig(m, s->m_ucConfig);
}

// Takes the pointer by reference so that the owner's copy is cleared too. The elements are freed
// before the header that points to them.
void dynobj_FreeArray(BAS_st_ArrayBase*& a) {
    if (!a) return;
    BAS_fn_vFreeArray(a);
    MEM_fn_vFree(a);
    a = nullptr;
}

bool dynobj_IsDynamic(const PHY_st_ActorRecord* r) { return r && r->m_poActor && r->m_poActor->isDynamic(); }

// Body actor record of one body definition.
PHY_st_ActorRecord* dynobj_NewBodyRecord(const PHY_st_BodyDef* d, OBJ_cl_GameObject* o) {
    // The body starts at its source pose: a new body is kinematic, so the
    // pose command below only sets a target for the next step, which the
    // set-up's kinematic switch then drops; a body on a bone or a shape
    // would stay at the object's origin.
    MATH_st_Matrix pose;
    PHY_fn_vGetBodySourcePose(d, o, &pose);
    PHY_st_ActorRecord* r = PHY_fn_pNewBodyActor(&pose);
    if (!r) return nullptr;
    r->m_poOwner = o;
    PHY_fn_vQueueActorGravity(r, (d->m_ucFlags & PHY_k_BodyGravity) != 0);
    if (r->m_poActor) {
        dynobj_PushActorFloat(r, 37, PHY_fn_fGetLinearDamping(d));
        dynobj_PushActorFloat(r, 38, PHY_fn_fGetAngularDamping(d));
        // A provisional mass: the parts that decide the real one belong to the configuration, so
        // PHY_fn_vInstantiateConfig sends the computed mass once the record is returned.
        dynobj_PushMass(r, 100.0f);
        dynobj_PushActorFloat(r, 23, PHY_fn_fGetBodyValue(d, PHY_k_BodyMaxAngularVelocity));
        dynobj_PushActorFloat(r, 48, PHY_fn_fGetBodyValue(d, PHY_k_BodySleepLinearVelocity));
        dynobj_PushActorFloat(r, 49, PHY_fn_fGetBodyValue(d, PHY_k_BodySleepAngularVelocity));
    }
    // Clears the bits the definition controls before setting them again, and leaves the record's
    // other flags as the actor's creation set them.
    uint8_t flags = uint8_t(r->m_ucFlags & ~(dynobj_kRecordKeep | dynobj_kRecordSimulationOnly | dynobj_kRecordClearedBits));
    if (d->m_ucFlags & PHY_k_BodyKeep) flags |= dynobj_kRecordKeep;
    if (d->m_ucFlags & PHY_k_BodySimulationOnly) flags |= dynobj_kRecordSimulationOnly;
    r->m_ucFlags = flags;
    // 43 raises the actor flag and 44 clears it, so the command is sent in both cases and the
    // result does not depend on the actor's initial flags.
    dynobj_PushActorFlag(r, (d->m_ucFlags & PHY_k_BodyNoResponse) ? 43 : 44, dynobj_kActorFlagNoResponse);
    PHY_fn_vQueueActorPose(r, &pose);
    return r;
}

// A sphere, box or capsule whose shape-set entry has bit 5.
bool dynobj_IsFlaggedPrimitive(const PHY_st_ShapeInstance* inst, const OBJ_cl_GameObject* o) {
    const COL_st_Primitive* prim = dynobj_Shape(o, inst->m_ucShapeIndex);
    if (!prim || !(prim->m_uwFlags & dynobj_kShapeKindSimulated)) return false;
    return prim->m_ucKind == COL_k_PrimSphere || prim->m_ucKind == COL_k_PrimBox ||
           prim->m_ucKind == COL_k_PrimOrientedBox || prim->m_ucKind == COL_k_PrimCapsule;
}

// Motion of one body while velocities are carried between configurations. During merging, linear
// and angular first hold mass-weighted sums and become averages only after the division; children
// counts the bodies summed into the entry.
struct dynobj_Motion {
    MATH_st_Vector linear;
    MATH_st_Vector angular;
    float mass;
    uint32_t children;
};

// Leaves everything zero for a missing or non-dynamic actor. With zero mass, such a body adds no
// weight when it is merged into a parent.
void dynobj_ReadMotion(const PHY_st_ActorRecord* r, dynobj_Motion* m) {
    *m = {};
    if (!r || !r->m_poActor) return;
    if (r->m_poActor->isDynamic()) PHY_fn_vGetActorLinearVelocity(r, &m->linear);
    const NxVec3 w = r->m_poActor->isDynamic() ? r->m_poActor->getAngularVelocity() : NxVec3();
    m->angular = {w.x, w.y, w.z};
    m->mass = r->m_poActor->isDynamic() ? r->m_poActor->getMass() : 0.0f;
}

void dynobj_SendMotion(PHY_st_ActorRecord* r, const dynobj_Motion& m) {
    if (!r || !r->m_poActor) return;
    PHY_fn_vQueueActorLinearVelocity(r, &m.linear);
    PHY_fn_vQueueActorAngularVelocity(r, &m.angular);
}

}  // namespace

// ---- Records -----------------------------------------------------------------------
void PHY_fn_vResetDynamicsHeader(PHY_st_DynamicsState* s) {
    // Must read the three pointers before they are cleared below. A zeroed record therefore gives
    // 0, while a state that still pointed at instances gives 1.
    s->m_ucSnapPending = (s->m_ppstBodies || s->m_ppstParts || s->m_ppvJoints) ? 1 : 0;
    s->m_ucConfig = 0;
    // The pointers are only overwritten, not freed. Anything the state still owns has to be
    // released beforehand, as PHY_fn_vResetDynamicsState does.
    s->m_ppstBodies = nullptr;
    s->m_ppstParts = nullptr;
    s->m_ppvJoints = nullptr;
    s->m_stReports = {};
    s->m_stReports.m_wValue = -1;
    s->m_pstExtraActor = nullptr;
    s->m_pvRagdoll = nullptr;
    s->m_pstController = nullptr;
    s->m_ucFlags &= uint8_t(~0x07u);
    // Each reset header gets its own array block. PHY_fn_vResetDynamicsState empties this array
    // but keeps the block, so whoever discards the state must free it separately.
    s->m_pstArray = static_cast<BAS_st_ArrayBase*>(MEM_fn_pvAlloc(sizeof(BAS_st_ArrayBase)));
    *s->m_pstArray = {};
}

namespace {
PHY_st_DynamicsObject* dynobj_NewRecord(uint8_t kind, PHY_st_DynamicsModel* model) {
    auto* d = static_cast<PHY_st_DynamicsObject*>(MEM_fn_pvAlloc(sizeof(PHY_st_DynamicsObject)));
    // The clearing has to come before the header reset, which tests the old pointers and masks the
    // old flags.
    std::memset(d, 0, sizeof(*d));
    d->m_ucKind = kind;
    if (kind == PHY_k_DynamicsRigid) PHY_fn_vResetDynamicsHeader(&d->m_stState);
    d->m_pstModel = model;
    // The record holds one reference on its model, given back in PHY_fn_vReleaseDynamicsObject.
    if (model) ++model->m_uwReferenceCount;
    return d;
}
}  // namespace

PHY_st_DynamicsObject* PHY_fn_poNewDynamicsObject(PHY_st_DynamicsModel* model) {
    return dynobj_NewRecord(PHY_k_DynamicsRigid, model);
}

PHY_st_DynamicsObject* PHY_fn_poNewSecondDynamics(PHY_st_DynamicsModel* model) {
    return dynobj_NewRecord(PHY_k_DynamicsSecond, model);
}

// A zone record has no model; its reference is held on the force field instead.
PHY_st_DynamicsObject* PHY_fn_poNewZoneDynamics(PHY_st_ForceField* zone) {
    PHY_st_DynamicsObject* d = dynobj_NewRecord(PHY_k_DynamicsSecond, nullptr);
    d->m_pstZone = zone;
    if (zone) ++zone->m_uwReferenceCount;
    return d;
}

void PHY_fn_vReleaseDynamicsObject(PHY_st_DynamicsObject* d) {
    if (!d) return;
    // The run counts keep a plain pointer to the crate's record, so it is cleared before the
    // record's memory is freed.
    if (PHY_g_stRunCounts.m_pstCrate == d) PHY_g_stRunCounts.m_pstCrate = nullptr;
    if (d->m_ucKind == PHY_k_DynamicsRigid) {
        // Runs while the model reference is still held, because the configuration counts needed to
        // walk the instance arrays are read from the model.
        PHY_fn_vResetDynamicsState(&d->m_stState, d->m_pstModel, true, true);
        dynobj_FreeArray(d->m_stState.m_pstArray);
    }
    PHY_fn_vReleaseDynamicsModel(d->m_pstModel);
    if (d->m_ucKind == PHY_k_DynamicsSecond) PHY_fn_vReleaseForceField(d->m_pstZone);
    // The contact array's header lies inside the record, so only its elements are freed here and
    // the header goes with the record.
    BAS_fn_vFreeArray(&d->m_stContacts);
    MEM_fn_vFree(d);
}

void PHY_fn_vDeleteDynamics(PHY_st_DynamicsObject* d) { PHY_fn_vReleaseDynamicsObject(d); }

// Shares the model and the zone by reference but copies no running state: a rigid clone starts
// without instances, attachment or active flag. Other kinds give null.
PHY_st_DynamicsObject* PHY_fn_poCloneDynamicsComponent(const PHY_st_DynamicsObject* c) {
    if (!c) return nullptr;
    if (c->m_ucKind == PHY_k_DynamicsRigid) return PHY_fn_poNewDynamicsObject(c->m_pstModel);
    if (c->m_ucKind == PHY_k_DynamicsSecond) {
        PHY_st_DynamicsObject* d = PHY_fn_poNewSecondDynamics(c->m_pstModel);
        d->m_pstZone = c->m_pstZone;
        // The constructor used above counts only the model, so the zone's reference is added by
        // hand to match the release in PHY_fn_vReleaseDynamicsObject.
        if (d->m_pstZone) ++d->m_pstZone->m_uwReferenceCount;
        return d;
    }
    return nullptr;
}

void PHY_fn_vReleaseDynamicsComponent(PHY_st_DynamicsObject* c) { PHY_fn_vReleaseDynamicsObject(c); }

void PHY_fn_vAttachDynamicsToMatrix(PHY_st_DynamicsObject* d, MATH_st_Matrix* matrix) {
    // One pointer serves both kinds of attachment and the byte beside it tells which type it has,
    // so the two must change together. The target is borrowed; releasing the record does not free
    // it.
    d->m_pvAttachment = matrix;
    d->m_ucAttachedToPosition = 0;
}

void PHY_fn_vAttachDynamicsToPosition(PHY_st_DynamicsObject* d, MATH_st_Vector* position) {
    d->m_pvAttachment = position;
    d->m_ucAttachedToPosition = 1;
}

// ---- Poses and masses ----------------------------------------------------------------
void PHY_fn_vGetBodySourcePose(const PHY_st_BodyDef* body, OBJ_cl_GameObject* o, MATH_st_Matrix* out) {
    dynobj_ObjectMatrix(o, out);
    if (PHY_fn_ucGetPoseSource(body) == PHY_k_PoseBone) {
        // The bone's current matrix (its translation carries the object's
        // scale) placed by the object's matrix with unit rows; the identity
        // for a bone the object does not have.
        PHY_st_SkeletonView skeleton;
        if (!PHY_fn_bGetSkeleton(o, &skeleton) || body->m_ucSourceIndex >= skeleton.ucBoneCount) {
            *out = MATH_g_stIdentityMatrix;
            return;
        }
        // The object's matrix is copied out first because the output is about to be overwritten
        // with the product.
        MATH_st_Matrix bone, object = *out;
        MATH_fn_vNormalizeMatrixRows(&object);
        PHY_fn_vGetBoneMatrix(o, body->m_ucSourceIndex, false, &bone);
        MATH_fn_vMulMatrixAffine(out, &bone, &object);
        MATH_fn_vOrthonormalizeMatrix(out);
        return;
    }
    if (PHY_fn_ucGetPoseSource(body) == PHY_k_PoseShape) {
        // A shape-posed body sits at its primitive's centre in the object's frame.
        MATH_st_Vector centre;
        const COL_st_Primitive* prim = dynobj_Shape(o, body->m_ucSourceIndex);
        // If the primitive is missing or has no centre, the body stays at the object's own
        // position.
        if (prim && COL_fn_bGetShapeCenter(prim, &centre)) {
            MATH_st_Vector world;
            // The centre is transformed while the matrix still has the object's scale. With a
            // scale of 2 and a centre at x = 1, the body lands 2 units along the object's X axis;
            // orthonormalizing first would put it at 1. The temporary keeps the matrix intact
            // during the transform.
            MATH_fn_vTransformPoint(&world, out, &centre);
            out->T = world;
        }
    }
    MATH_fn_vOrthonormalizeMatrix(out);
}

// The reverse of PHY_fn_vGetBodySourcePose: reads where the simulation has put the actor and moves
// the bone or object that the body's pose comes from. Objects without a transform are left alone.
void PHY_fn_vWriteBackBodyPose(const PHY_st_BodyDef* body, const PHY_st_ActorRecord* r, OBJ_cl_GameObject* o) {
    if (!r || !r->m_poActor || !o || !o->m_pvTransform) return;
    MATH_st_Matrix pose;
    PHY_fn_vGetActorPosition(r, &pose);
    // A bone-posed body places its bone (the object's current bone matrices,
    // when it has them).
    if (PHY_fn_ucGetPoseSource(body) == PHY_k_PoseBone) {
        PHY_fn_vSetBoneWorldMatrix(o, body->m_ucSourceIndex, &pose);
        return;
    }
    if (PHY_fn_ucGetPoseSource(body) == PHY_k_PoseShape) {
        // A shape-posed body carries what holds its primitive: the bone the
        // primitive follows, else the object. Whatever moved the body from
        // where its source puts it moves that holder the same way, so a body
        // at rest leaves it where it is and the next source pose gives the
        // body back.
        const COL_st_Primitive* prim = dynobj_Shape(o, body->m_ucSourceIndex);
        // Without the primitive there is no source pose to measure the movement from, so nothing
        // is written.
        if (!prim) return;
        MATH_st_Matrix source, sourceInverse, motion, holder, placed;
        PHY_fn_vGetBodySourcePose(body, o, &source);
        MATH_fn_vInvertMatrix(&sourceInverse, &source);
        // Inverse source times pose is the world movement that takes the source onto the actor.
        // For example, without rotation, a source at x = 5 and an actor at x = 7 give a motion of
        // +2, so a holder at x = 4 is placed at x = 6.
        MATH_fn_vMulMatrixAffine(&motion, &sourceInverse, &pose);
        PHY_st_SkeletonView skeleton;
        if ((prim->m_uwFlags & COL_k_PrimOnBone) && PHY_fn_bGetSkeleton(o, &skeleton) &&
            prim->m_ucBone < skeleton.ucCurrentCount) {
            MATH_st_Matrix bone, object;
            PHY_fn_vGetBoneMatrix(o, prim->m_ucBone, false, &bone);
            dynobj_ObjectMatrix(o, &object);
            // Bone matrices are relative to the object, so the holder is brought into world space
            // before the world motion is applied after it.
            MATH_fn_vMulMatrixAffine(&holder, &bone, &object);
            MATH_fn_vMulMatrixAffine(&placed, &holder, &motion);
            PHY_fn_vSetBoneWorldMatrix(o, prim->m_ucBone, &placed);
            return;
        }
        dynobj_ObjectMatrix(o, &holder);
        MATH_fn_vMulMatrixAffine(&placed, &holder, &motion);
        if (o->m_ulIdentity & OBJ_k_Id_Matrix) {
            MATH_st_Matrix* m = OBJ_fn_pstMatrix(o);
            // The rows are copied one by one so that anything else stored in the object's matrix
            // keeps its value.
            m->X = placed.X;
            m->Y = placed.Y;
            m->Z = placed.Z;
            m->T = placed.T;
        } else if (o->m_ulIdentity & OBJ_k_Id_Position) {
            *OBJ_fn_pstPositionVector(o) = placed.T;
        }
        return;
    }
    // Bodies with any other pose source do not drive the object.
    if (PHY_fn_ucGetPoseSource(body) != PHY_k_PoseObject) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) {
        MATH_st_Matrix* m = OBJ_fn_pstMatrix(o);
        m->X = pose.X;
        m->Y = pose.Y;
        m->Z = pose.Z;
        m->T = pose.T;
    } else if (o->m_ulIdentity & OBJ_k_Id_Position) {
        *OBJ_fn_pstPositionVector(o) = pose.T;
    }
}

// Part kinds other than bone and shape, and shapes whose primitive is missing, have volume 0 and
// so add nothing to the body's mass.
float PHY_fn_fGetPartVolume(const PHY_st_PartDef* p, OBJ_cl_GameObject* o) {
    if (PHY_fn_ucGetPartKind(p) == PHY_k_PartBone) return PHY_fn_fGetBoneBoxVolume(o, p->m_ucSourceIndex);
    if (PHY_fn_ucGetPartKind(p) != PHY_k_PartShape) return 0.0f;
    // The same volume as every other user of the primitive reads, so that a
    // body's mass agrees with the mass the primitive's density gives alone.
    const COL_st_Primitive* prim = dynobj_Shape(o, p->m_ucSourceIndex);
    return prim ? COL_fn_fGetPrimitiveVolume(prim) : 0.0f;
}

// Sums density times volume times 1000 over the parts that name this body. For example, parts of
// density 1 with volumes 0.01 and 0.02 give 10 + 20 = 30. A body whose parts add up to practically
// nothing gets the default mass of 10, so it does not end up massless.
float PHY_fn_fGetBodyMass(const PHY_st_DynamicsConfig* c, uint32_t body, OBJ_cl_GameObject* o) {
    float mass = 0.0f;
    for (uint32_t i = 0; i < c->m_ucPartCount; ++i) {
        const PHY_st_PartDef& p = c->m_pstParts[i];
        // Written as a negated comparison so that a NaN density is skipped along with zero and
        // negative ones.
        if (p.m_ucBodyIndex != body || !(p.m_fDensity > 0.0f)) continue;
        mass += p.m_fDensity * PHY_fn_fGetPartVolume(&p, o) * 1000.0f;
    }
    return mass > dynobj_kMinMass ? mass : dynobj_kDefaultMass;
}

// ---- Instances ---------------------------------------------------------------------
bool PHY_fn_bHasDynamicsInstances(const PHY_st_DynamicsState* s) {
    return s->m_ppstBodies || s->m_ppstParts || s->m_ppvJoints;
}

// Fills a state that must not hold instances yet, since the arrays are overwritten without being
// released. Bodies come first because parts and joints are given the state and look to its bodies;
// the bodies are switched to their final kinematic setting only after everything is attached.
void PHY_fn_vInstantiateConfig(PHY_st_DynamicsModel* m, PHY_st_DynamicsState* s, uint32_t index,
                               OBJ_cl_GameObject* o) {
    // Not const: a joint set-up may mend its definition's frame.
    PHY_st_DynamicsConfig* c = PHY_fn_pstGetDynamicsConfig(m, index);
    if (!c) return;
    const uint32_t n = c->m_ucBodyCount, parts = c->m_ucPartCount;
    s->m_ppstBodies = dynobj_NewPointers<PHY_st_ActorRecord>(n);
    s->m_ppstParts = dynobj_NewPointers<PHY_st_ShapeInstance>(parts);
    for (uint32_t b = 0; b < n; ++b) {
        PHY_st_ActorRecord* r = dynobj_NewBodyRecord(&c->m_pstBodies[b], o);
        s->m_ppstBodies[b] = r;
        // A body that could not be made leaves a null slot, and the remaining bodies keep their
        // indices.
        if (!r) continue;
        r->m_ucIndex = uint8_t(b);
        // Replaces the provisional mass with the one computed from the configuration's parts.
        if (r->m_poActor) dynobj_PushMass(r, PHY_fn_fGetBodyMass(c, b, o));
    }
    // The flag is cleared and then raised by the first part that is not a flagged primitive. It
    // stays clear when every part made is a flagged sphere, box or capsule, or when there are no
    // parts.
    s->m_ucFlags &= uint8_t(~PHY_k_StateMassFromShapes);
    for (uint32_t i = 0; i < parts; ++i) {
        PHY_st_ShapeInstance* inst = PHY_fn_poCreatePartInstance(n, s, &c->m_pstParts[i], o);
        s->m_ppstParts[i] = inst;
        if (!inst) continue;
        inst->m_ucPartIndex = uint8_t(i);
        if (!(s->m_ucFlags & PHY_k_StateMassFromShapes) && !dynobj_IsFlaggedPrimitive(inst, o))
            s->m_ucFlags |= PHY_k_StateMassFromShapes;
    }
    // Kinds that make no joint leave their entry empty.
    s->m_ppvJoints = dynobj_NewPointers<void>(c->m_ucJointCount);
    for (uint32_t j = 0; j < c->m_ucJointCount; ++j)
        s->m_ppvJoints[j] = PHY_fn_poSetUpJoint(c, j, s, o);
    // Release and relocation use this index to find the array lengths, so it has to match the
    // configuration the arrays were built from.
    s->m_ucConfig = uint8_t(index);

    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    const uint8_t saved = q ? q->m_ucRecord : 0;
    // Recording keeps the commands below in the queue, in order, when the queue asks for that
    // while building. The previous setting is restored afterwards, so nested callers such as the
    // configuration switch keep their own mode.
    if (q && q->m_ucRecordWhileBuilding) q->m_ucRecord = 1;
    for (uint32_t b = 0; b < n; ++b) {
        PHY_st_ActorRecord* r = s->m_ppstBodies[b];
        const bool kinematic = (c->m_pstBodies[b].m_ucFlags & PHY_k_BodyKinematic) != 0;
        // 41 raises the kinematic flag and 42 clears it. Command 24 follows only for non-kinematic
        // bodies and has to come after the flag change.
        dynobj_PushActorFlag(r, kinematic ? 41 : 42, dynobj_kBodyFlagKinematic);
        dynobj_PushCollisions(r, true);
        if (!kinematic) dynobj_PushActorOnly(r, 24);
    }
    if (q) q->m_ucRecord = saved;
}

// Releases the instances and returns the state to configuration 0. The object array is emptied but
// stays allocated, and the snap-pending byte is left for the caller to decide. A ragdoll survives
// when releaseRagdoll is false, which is how activation keeps it.
void PHY_fn_vResetDynamicsState(PHY_st_DynamicsState* s, PHY_st_DynamicsModel* m, bool releaseRagdoll, bool) {
    if (s->m_pstArray) s->m_pstArray->m_ulCount = 0;
    // Looked up before the index is set to 0 further down, because its counts bound the release
    // loops.
    const PHY_st_DynamicsConfig* c = dynobj_Current(m, s);
    if (s->m_ppvJoints) {
        // Joints go first, then shape instances, then actors, so nothing is released while
        // something built on it still exists.
        for (uint32_t i = 0; c && i < c->m_ucJointCount; ++i)
            PHY_fn_vReleaseJoint(static_cast<PHY_st_JointRecord*>(s->m_ppvJoints[i]));
        MEM_fn_vFree(s->m_ppvJoints);
        s->m_ppvJoints = nullptr;
    }
    if (s->m_ppstParts) {
        for (uint32_t i = 0; c && i < c->m_ucPartCount; ++i)
            if (s->m_ppstParts[i]) PHY_fn_vReturnShapeInstance(s->m_ppstParts[i]);
        MEM_fn_vFree(s->m_ppstParts);
        s->m_ppstParts = nullptr;
    }
    if (s->m_ppstBodies) {
        for (uint32_t i = 0; c && i < c->m_ucBodyCount; ++i) PHY_fn_vReleaseActor(s->m_ppstBodies[i]);
        MEM_fn_vFree(s->m_ppstBodies);
        s->m_ppstBodies = nullptr;
    }
    PHY_fn_vReleaseActor(s->m_pstExtraActor);
    dynobj_FreeArray(s->m_stReports.m_pstFirst);
    dynobj_FreeArray(s->m_stReports.m_pstSecond);
    s->m_stReports.m_wValue = -1;
    s->m_ucConfig = 0;
    s->m_pstExtraActor = nullptr;
    if (releaseRagdoll && s->m_pvRagdoll) RAG_fn_vDeleteRagdoll(static_cast<RAG_st_Ragdoll*>(s->m_pvRagdoll));
    if (releaseRagdoll) s->m_pvRagdoll = nullptr;
    if (s->m_pstController) {
        // The controller is removed by a queued command that names its index; only the pointer is
        // dropped here.
        const dynobj_Word w[1] = {s->m_pstController->m_ulIndex};
        dynobj_Push(1, w, 1);
        s->m_pstController = nullptr;
    }
}

// Second-kind records only restart their time. Rigid records drop their instances, keep their
// ragdoll and become active; new instances are not built here.
void PHY_fn_vActivateDynamics(PHY_st_DynamicsObject* d) {
    if (!d) return;
    if (d->m_ucKind == PHY_k_DynamicsSecond) {
        d->m_fTime = 0.0f;
        return;
    }
    // A state that still held instances snaps its new bodies to the animated
    // pose at the next update.
    const bool held = PHY_fn_bHasDynamicsInstances(&d->m_stState);
    PHY_fn_vResetDynamicsState(&d->m_stState, d->m_pstModel, false, false);
    if (held) d->m_stState.m_ucSnapPending = 1;
    d->m_ucFlags = uint8_t((d->m_ucFlags | PHY_k_DynamicsActive) & ~PHY_k_DynamicsRebuildJoints);
}

// Only clears the active flag; the instances stay in place until a reset.
void PHY_fn_vRestDynamics(PHY_st_DynamicsObject* d) {
    if (d && d->m_ucKind == PHY_k_DynamicsRigid) d->m_ucFlags &= uint8_t(~PHY_k_DynamicsActive);
}

// Frees the instances and the ragdoll, while the component record itself stays attached to the
// object.
void PHY_fn_vReleaseObjectDynamics(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Dynamics)) return;
    PHY_st_DynamicsObject* d = OBJ_fn_pGetDynamicsPointer(o);
    if (!d || d->m_ucKind != PHY_k_DynamicsRigid) return;
    PHY_fn_vRestDynamics(d);
    PHY_fn_vResetDynamicsState(&d->m_stState, d->m_pstModel, true, true);
}

// Moves a state to configuration a. Without instances it is simply built; otherwise the new set is
// built beside the old one, velocities are carried over and the old set is released.
// Configurations act as levels: a body's parent index refers to a body in the configuration one
// lower. Going down merges children into parents, and going up hands each body its ancestor's
// motion. An index out of range or equal to the current one changes nothing.
void PHY_fn_vSwitchDynamicsConfiguration(PHY_st_DynamicsState* s, PHY_st_DynamicsModel* m, uint32_t a,
                                         OBJ_cl_GameObject* o) {
    if (!m || a >= m->m_ucConfigCount) return;
    if (!PHY_fn_bHasDynamicsInstances(s)) {
        PHY_fn_vInstantiateConfig(m, s, a, o);
        return;
    }
    const uint32_t b = s->m_ucConfig;
    if (a == b) return;
    // Built in a separate state because the old actors must stay alive until their velocities have
    // been read.
    PHY_st_DynamicsState fresh{};
    PHY_fn_vResetDynamicsHeader(&fresh);
    PHY_fn_vInstantiateConfig(m, &fresh, a, o);
    const PHY_st_DynamicsConfig* cb = &m->m_pstConfigs[b];
    const PHY_st_DynamicsConfig* ca = &m->m_pstConfigs[a];
    // Sized by the body count (at most 255 per configuration).
    dynobj_Motion level[256], parent[256];
    // The velocities follow the new bodies' kinematic flags in the queue:
    // sent at once they would reach bodies that are still kinematic and be
    // dropped.
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    const uint8_t saved = q ? q->m_ucRecord : 0;
    if (q && q->m_ucRecordWhileBuilding) q->m_ucRecord = 1;
    for (uint32_t i = 0; i < cb->m_ucBodyCount; ++i) dynobj_ReadMotion(s->m_ppstBodies[i], &level[i]);
    if (a < b) {
        // Works down one level per pass, because parent indices reach only into the next lower
        // configuration.
        for (uint32_t k = b; k > a; --k) {
            const PHY_st_DynamicsConfig* child = &m->m_pstConfigs[k];
            const uint32_t parents = m->m_pstConfigs[k - 1].m_ucBodyCount;
            for (uint32_t p = 0; p < parents; ++p) parent[p] = {};
            for (uint32_t i = 0; i < child->m_ucBodyCount; ++i) {
                // Only the low seven bits are the parent index: 0x83 means parent 3.
                const uint32_t p = child->m_pstBodies[i].m_ucParent & 0x7F;
                if (p >= parents) continue;
                const dynobj_Motion& c = level[i];
                // Weighted by mass so that a heavy child dominates. Children of mass 2 and 6
                // moving at 4 and 0 give (2 * 4 + 6 * 0) / 8 = 1.
                parent[p].linear.x += c.mass * c.linear.x;
                parent[p].linear.y += c.mass * c.linear.y;
                parent[p].linear.z += c.mass * c.linear.z;
                parent[p].angular.x += c.mass * c.angular.x;
                parent[p].angular.y += c.mass * c.angular.y;
                parent[p].angular.z += c.mass * c.angular.z;
                parent[p].mass += c.mass;
                ++parent[p].children;
            }
            for (uint32_t p = 0; p < parents; ++p) {
                dynobj_Motion& q = parent[p];
                // A parent whose children have no mass keeps its zero velocities, and the division
                // is avoided. Within this loop q is the parent's entry and hides the command queue
                // of the same name.
                if (q.mass != 0.0f) {
                    const float inv = 1.0f / q.mass;
                    q.linear = {q.linear.x * inv, q.linear.y * inv, q.linear.z * inv};
                    q.angular = {q.angular.x * inv, q.angular.y * inv, q.angular.z * inv};
                    // The mean mass of the children, not their sum, becomes the parent's weight in
                    // the next pass: masses 2 and 6 give 4.
                    q.mass /= float(q.children);
                }
                // Entries beyond the parent count are stale but not read, since the next pass
                // covers exactly this many bodies.
                level[p] = q;
            }
        }
        for (uint32_t i = 0; i < ca->m_ucBodyCount; ++i) dynobj_SendMotion(fresh.m_ppstBodies[i], level[i]);
    } else {
        for (uint32_t i = 0; i < ca->m_ucBodyCount; ++i) {
            // Follows the parent links from a down to b. With a = 3 and b = 1, body 5 whose parent
            // is 2, whose parent in turn is 0, takes the motion of old body 0.
            uint32_t at = i;
            bool reached = true;
            for (uint32_t k = a; k > b; --k) {
                const PHY_st_DynamicsConfig* ck = &m->m_pstConfigs[k];
                if (at >= ck->m_ucBodyCount) { reached = false; break; }
                at = ck->m_pstBodies[at].m_ucParent & 0x7F;
            }
            // A body whose chain leaves the valid range gets no velocity commands.
            if (!reached || at >= cb->m_ucBodyCount) continue;
            dynobj_SendMotion(fresh.m_ppstBodies[i], level[at]);
        }
    }
    if (q) q->m_ucRecord = saved;
    // Still uses the old configuration index in the state, so it must run before the assignment
    // below replaces it.
    PHY_fn_vResetDynamicsState(s, m, true, true);
    // The reset only empties this array. It is freed here because the copy below brings in the new
    // state's own array, and ownership of everything in it passes to the caller's state.
    if (s->m_pstArray) dynobj_FreeArray(s->m_pstArray);
    *s = fresh;
}

// Takes the bodies out of free simulation without releasing them. The extra actor only loses its
// collisions; its kinematic flag is not touched.
void PHY_fn_vMakeDynamicsKinematic(PHY_st_DynamicsObject* d) {
    if (!d || d->m_ucKind != PHY_k_DynamicsRigid) return;
    PHY_st_DynamicsState* s = &d->m_stState;
    const PHY_st_DynamicsConfig* c = dynobj_Current(d->m_pstModel, s);
    if (c && s->m_ppstBodies)
        for (uint32_t i = 0; i < c->m_ucBodyCount; ++i) {
            dynobj_PushActorFlag(s->m_ppstBodies[i], 41, dynobj_kBodyFlagKinematic);
            dynobj_PushCollisions(s->m_ppstBodies[i], false);
        }
    dynobj_PushCollisions(s->m_pstExtraActor, false);
}

// True as soon as one body's actor is dynamic; false for other kinds of record and before any
// instances exist.
bool PHY_fn_bTestModelActors(const PHY_st_DynamicsObject* d) {
    if (!d || d->m_ucKind != PHY_k_DynamicsRigid || !d->m_stState.m_ppstBodies) return false;
    const PHY_st_DynamicsConfig* c = dynobj_Current(d->m_pstModel, &d->m_stState);
    for (uint32_t i = 0; c && i < c->m_ucBodyCount; ++i)
        if (dynobj_IsDynamic(d->m_stState.m_ppstBodies[i])) return true;
    return false;
}

// ---- Relocation --------------------------------------------------------------------
void PHY_fn_vRelocateDynamicsState(PHY_st_DynamicsState* s, const PHY_st_DynamicsModel* m) {
    const PHY_st_DynamicsConfig* c = dynobj_Current(m, s);
    // The arrays themselves come before their entries, since the loops below read the entries
    // through the new array addresses.
    MEM_fn_vRelocate(s->m_ppstBodies);
    MEM_fn_vRelocate(s->m_ppstParts);
    MEM_fn_vRelocate(s->m_ppvJoints);
    for (uint32_t i = 0; c && s->m_ppstBodies && i < c->m_ucBodyCount; ++i) MEM_fn_vRelocate(s->m_ppstBodies[i]);
    for (uint32_t i = 0; c && s->m_ppstParts && i < c->m_ucPartCount; ++i) MEM_fn_vRelocate(s->m_ppstParts[i]);
    for (uint32_t i = 0; c && s->m_ppvJoints && i < c->m_ucJointCount; ++i)
        PHY_fn_vRelocateJoint(&s->m_ppvJoints[i]);
    MEM_fn_vRelocate(s->m_pstExtraActor);
    MEM_fn_vRelocate(s->m_stReports.m_pstFirst);
    MEM_fn_vRelocate(s->m_stReports.m_pstSecond);
    if (MEM_fn_bShouldFollow(s->m_stReports.m_pstFirst)) {
        BAS_fn_vRelocateArrayData(s->m_stReports.m_pstFirst);
        // Only in contact-collecting mode does this array hold contact entries with pointers of
        // their own, and they can be reached only after the array's data pointer has been mended.
        if (s->m_stReports.m_ucFlag == PHY_k_CollectContacts) PHY_fn_vRelocateContactArray(s->m_stReports.m_pstFirst);
    }
    if (MEM_fn_bShouldFollow(s->m_stReports.m_pstSecond)) BAS_fn_vRelocateArrayData(s->m_stReports.m_pstSecond);
    MEM_fn_vRelocate(s->m_pstArray);
    if (MEM_fn_bShouldFollow(s->m_pstArray)) BAS_fn_vRelocateArrayData(s->m_pstArray);
    MEM_fn_vRelocate(s->m_pstController);
    MEM_fn_vRelocate(s->m_pvRagdoll);
    if (MEM_fn_bShouldFollow(s->m_pvRagdoll)) RAG_fn_vRelocateRagdoll(static_cast<RAG_st_Ragdoll*>(s->m_pvRagdoll));
}

void PHY_fn_vRelocateDynamics(PHY_st_DynamicsObject* d) {
    if (!MEM_fn_bBeginRelocation(d)) return;
    // The run counts follow the crate's record to its new place.
    if (const PHY_st_DynamicsObject* crate = PHY_g_stRunCounts.m_pstCrate; crate && MEM_fn_pvRelocatedAddress(crate) == d)
        PHY_g_stRunCounts.m_pstCrate = d;
    // Goes before the state, which reads its body, part and joint counts through this pointer.
    PHY_fn_vRelocateDynamicsModelRef(&d->m_pstModel);
    MEM_fn_vRelocate(d->m_pvAttachment);
    if (d->m_ucKind == PHY_k_DynamicsRigid) PHY_fn_vRelocateDynamicsState(&d->m_stState, d->m_pstModel);
    if (d->m_ucKind == PHY_k_DynamicsSecond) PHY_fn_vRelocateForceRef(&d->m_pstZone);
    // Mends the array and the object pointer inside each contact.
    BAS_fn_vRelocateArray(&d->m_stContacts, &PHY_st_DynamicsContact::m_poOther);
}
