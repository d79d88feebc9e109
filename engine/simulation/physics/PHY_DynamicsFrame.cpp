/*
 * Drives the rigid dynamics of a list of game objects on both sides of a physics step. The update
 * pass refreshes the sleep and awake flags of the bodies and, while a snap is pending, queues
 * actor and shape poses taken from the object. The fetch pass empties the report lists, collects
 * the step's results, writes simulated poses back to the objects and then finishes activations.
 * Body and part instances are matched to their definitions by position, so both sides must have
 * the same order and count. PHY_g_stRunCounts gathers totals along the way.
 */
#include "engine/simulation/physics/detail/PHY_DynamicsFrame.h"

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_Joint.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"
#include "engine/simulation/physics/detail/RAG_Ragdoll.h"

PHY_st_RunCounts PHY_g_stRunCounts = {};

namespace {

constexpr uint8_t dynframe_kInWorld = 0x01;            // runtime flag: the object is in a world
constexpr uint8_t dynframe_kDeletionRequested = 0x08;  // runtime flag
constexpr uint16_t dynframe_kAxisCodeAsIs = 0x123;     // node rows as they are
constexpr uint8_t dynframe_kSpaceWorld = 0;

// Accepts a null object, so the tasks can pass list entries unchecked. The identity bit is tested
// before the pointer is read, and dynamics of another kind answer null.
PHY_st_DynamicsObject* dynframe_Rigid(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Dynamics)) return nullptr;
    PHY_st_DynamicsObject* d = o->m_pstDynamics;
    return d && d->m_ucKind == PHY_k_DynamicsRigid ? d : nullptr;
}

// Only the count drops to zero; the storage stays with the array and can be filled again.
void dynframe_Empty(BAS_st_ArrayBase* a) {
    if (a) a->m_ulCount = 0;
}

// The object's transform as a matrix (identity without one).
void dynframe_ObjectMatrix(OBJ_cl_GameObject* o, MATH_st_Matrix* out) {
    // Identity goes in first because an object with only a position fills just T and needs valid
    // rows around it.
    MATH_fn_vSetIdentity(out);
    if (!o->m_pvTransform) return;
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) *out = *OBJ_fn_pstMatrix(o);
    else if (o->m_ulIdentity & OBJ_k_Id_Position) out->T = *OBJ_fn_pstPositionVector(o);
}

const PHY_st_ShapeSet* dynframe_ShapeSet(const OBJ_cl_GameObject* o) {
    // The shape set hangs from the extended record, so both identity bits and the record itself
    // are required.
    if (!(o->m_ulIdentity & OBJ_k_Id_ShapeSet) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended)
        return nullptr;
    return o->m_pstExtended->pstShapeSet;
}

// Shapes on a bone at or past the skeleton's bone count stay where they
// are; an object without a skeleton allows this many.
constexpr uint32_t dynframe_kBoneLimit = 128;

uint32_t dynframe_BoneLimit(OBJ_cl_GameObject* o) {
    PHY_st_SkeletonView skeleton;
    return PHY_fn_bGetSkeleton(o, &skeleton) ? skeleton.ucBoneCount : dynframe_kBoneLimit;
}

// A mesh shape on a bone follows the world matrix of the bone's node in the
// object's visual; false without a visual or when the graphics side poses
// nothing (its default entry), and the shape keeps its place.
bool dynframe_NodePose(OBJ_cl_GameObject* o, uint8_t bone, const MATH_st_Matrix* object, MATH_st_Matrix* out) {
    if (!(o->m_ulIdentity & OBJ_k_Id_Visual) || !o->m_pstVisual) return false;
    // The service writes into a local matrix, so the caller's matrix is untouched when it answers
    // false.
    MATH_st_Matrix pose = MATH_g_stIdentityMatrix;
    if (!PHY_g_stWorldServices.m_pfnNodeTransform(o->m_pstVisual, bone, object, dynframe_kAxisCodeAsIs,
                                                  dynframe_kSpaceWorld, &pose.X, &pose.Y, &pose.Z, &pose.T))
        return false;
    *out = pose;
    return true;
}

}  // namespace

// In a world, the actor gets the pose its definition's source gives for the object. Outside one no
// pose is computed: command 40 is pushed with the actor's pointer as its single word.
void PHY_fn_vSnapBody(OBJ_cl_GameObject* o, const PHY_st_BodyDef* body, PHY_st_ActorRecord* r) {
    if (!r || !r->m_poActor) return;
    if (o->m_ucRuntimeFlags & dynframe_kInWorld) {
        MATH_st_Matrix pose;
        PHY_fn_vGetBodySourcePose(body, o, &pose);
        PHY_fn_vQueueActorPose(r, &pose);
        return;
    }
    const PHY_tdul_Word w[1] = {PHY_fn_ulWordOfPointer(r->m_poActor)};
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 40, w, sizeof(w));
}

// Queues a pose for each part shape that has a usable source. Simple shapes are placed from their
// primitive, convex and mesh shapes from a node of the visual.
void PHY_fn_vSnapPartShapes(OBJ_cl_GameObject* o, PHY_st_DynamicsState* s, const PHY_st_DynamicsConfig* c) {
    if (!o || !s || !c || !s->m_ppstParts) return;
    const PHY_st_ShapeSet* set = dynframe_ShapeSet(o);
    const uint32_t boneLimit = dynframe_BoneLimit(o);
    MATH_st_Matrix object;
    dynframe_ObjectMatrix(o, &object);
    // The configuration's part count bounds the walk over the instance array, so the state must
    // have been built from this same configuration.
    for (uint32_t i = 0; i < c->m_ucPartCount; ++i) {
        PHY_st_ShapeInstance* inst = s->m_ppstParts[i];
        if (!inst || !inst->m_poShape) continue;
        switch (inst->m_poShape->getType()) {
        case NX_SHAPE_PLANE:
        case NX_SHAPE_SPHERE:
        case NX_SHAPE_BOX:
        case NX_SHAPE_CAPSULE: {
            const COL_st_Primitive* prim = PHY_fn_pstGetShape(set, inst->m_ucShapeIndex);
            MATH_st_Matrix local, pose;
            // This break leaves the switch only: the shape keeps its place and the loop goes on
            // with the next part.
            if (!prim || prim->m_ucBone >= boneLimit || !PHY_fn_bGetPrimitiveShapePose(prim, &local))
                break;
            if (prim->m_uwFlags & COL_k_PrimOnBone) {
                // A primitive on a bone follows the bone's current pose.
                MATH_st_Matrix bone, shape = local;
                // The primitive's own pose was copied to shape because local receives the product.
                // From here on local includes the bone, and the object matrix follows as the last
                // factor.
                PHY_fn_vGetBoneMatrix(o, prim->m_ucBone, false, &bone);
                MATH_fn_vMulMatrixAffine(&local, &shape, &bone);
            }
            MATH_fn_vMulMatrixAffine(&pose, &local, &object);
            // The layer takes rigid poses only: a scaled object gives its rotation.
            MATH_fn_vOrthonormalizeMatrix(&pose);
            PHY_fn_vQueueShapePose(inst, &pose);
            break;
        }
        case NX_SHAPE_CONVEX:
        case NX_SHAPE_MESH: {
            MATH_st_Matrix pose;
            // The bone limit is tested first, so the visual is not asked for a node past the
            // skeleton's count.
            if (inst->m_ucBoneIndex >= boneLimit || !dynframe_NodePose(o, inst->m_ucBoneIndex, &object, &pose)) break;
            MATH_fn_vOrthonormalizeMatrix(&pose);
            PHY_fn_vQueueShapePose(inst, &pose);
            break;
        }
        default:
            break;
        }
    }
}

// Sleep state is sampled before any snap is queued, so the flags describe the actor as the last
// step left it. A record without an actor counts as neither sleeping nor awake.
void PHY_fn_vUpdateDynamicsBodies(PHY_st_DynamicsModel* m, PHY_st_DynamicsState* s, OBJ_cl_GameObject* o) {
    const PHY_st_DynamicsConfig* c = PHY_fn_pstGetDynamicsConfig(m, s->m_ucConfig);
    if (!c) return;
    for (uint32_t i = 0; s->m_ppstBodies && i < c->m_ucBodyCount; ++i) {
        PHY_st_ActorRecord* r = s->m_ppstBodies[i];
        if (!r) continue;
        NxActor* a = r->m_poActor;
        const bool sleeping = a && a->isSleeping();
        // Both sleep bits are rebuilt in a copy while m_ucFlags still holds the previous state. A
        // body that slept and now moves ends with WasSleeping set and Sleeping clear, which marks
        // the change for one update.
        uint8_t f = uint8_t(r->m_ucFlags & ~(PHY_k_RecordWasSleeping | PHY_k_RecordSleeping));
        if (r->m_ucFlags & PHY_k_RecordSleeping) f |= PHY_k_RecordWasSleeping;
        if (sleeping) f |= PHY_k_RecordSleeping;
        r->m_ucFlags = f;
        if (!(r->m_ucFlags & PHY_k_RecordSimulationOnly) && s->m_ucSnapPending) PHY_fn_vSnapBody(o, &c->m_pstBodies[i], r);
        // Awake needs more than not sleeping: an actor with collision disabled loses the bit even
        // while it moves.
        const bool colliding = a && !a->readActorFlag(NX_AF_DISABLE_COLLISION);
        if (colliding && !sleeping) r->m_ucFlags |= PHY_k_RecordAwake;
        else r->m_ucFlags &= uint8_t(~PHY_k_RecordAwake);
    }
    // Shapes are placed once per object, after the loop, since one call covers all parts of the
    // configuration.
    if (s->m_ucSnapPending) PHY_fn_vSnapPartShapes(o, s, c);
}

// The pending snap is cleared last, because the bodies and the part shapes both test it or depend
// on it earlier in the same pass. A null list skips the loop, but the closing task still runs.
void PHY_fn_vDynamicsUpdateTask(OBJ_cl_GameObject* const* objects, uint32_t count) {
    for (uint32_t i = 0; objects && i < count; ++i) {
        PHY_st_DynamicsObject* d = dynframe_Rigid(objects[i]);
        if (!d) continue;
        PHY_st_DynamicsState* s = &d->m_stState;
        if (d->m_pstModel) PHY_fn_vUpdateDynamicsBodies(d->m_pstModel, s, objects[i]);
        if (s->m_pvRagdoll) RAG_fn_vUpdate(static_cast<RAG_st_Ragdoll*>(s->m_pvRagdoll));
        // An object without instances keeps its snap for a later frame.
        if (s->m_ucSnapPending && (PHY_fn_bHasDynamicsInstances(s) || s->m_pvRagdoll)) s->m_ucSnapPending = 0;
    }
    // The probe ray is cast again when shapes changed.
    PHY_fn_vUpdateTask();
}

namespace {

// A body posed by a bone or a shape carries the other body of its first
// fixed joint along at the joint's stored offset.
void dynframe_PlaceJointPartner(const PHY_st_DynamicsConfig* c, PHY_st_DynamicsState* s, const PHY_st_ActorRecord* r) {
    for (uint32_t j = 0; s->m_ppvJoints && j < c->m_ucJointCount; ++j) {
        const auto* joint = static_cast<const PHY_st_JointRecord*>(s->m_ppvJoints[j]);
        // Only a joint with a stored relative pose that links this record counts; others are
        // passed over.
        if (!joint || !joint->m_ucRelativePose || !PHY_fn_bJointLinks(joint, r)) continue;
        NxActor* ends[2] = {nullptr, nullptr};
        joint->m_poJoint->getActors(&ends[0], &ends[1]);
        const bool isFirst = ends[0] == r->m_poActor;
        NxActor* other = isFirst ? ends[1] : ends[0];
        PHY_st_ActorRecord* partner = nullptr;
        // The partner must be a body of this same state. A joint whose other end is null or
        // belongs elsewhere finds none, and the search ends there without trying further joints.
        for (uint32_t b = 0; other && b < c->m_ucBodyCount; ++b)
            if (s->m_ppstBodies[b] && s->m_ppstBodies[b]->m_poActor == other) partner = s->m_ppstBodies[b];
        if (!partner) return;
        MATH_st_Matrix pose, offset, placed;
        PHY_fn_vGetActorPosition(r, &pose);
        // The offset leads from the first actor to the second, so it is inverted when the record
        // is the second. With plain translations and an offset of 3 along x, a first body at 2
        // puts its partner at 5, and a second body at 5 puts its partner at 2.
        if (isFirst) offset = joint->m_stRelativePose;
        else MATH_fn_vInvertMatrix(&offset, &joint->m_stRelativePose);
        MATH_fn_vMulMatrixAffine(&placed, &pose, &offset);
        PHY_fn_vQueueActorPose(partner, &placed);
        return;
    }
}

}  // namespace

void PHY_fn_vReadBackDynamics(PHY_st_DynamicsModel* m, PHY_st_DynamicsState* s, OBJ_cl_GameObject* o) {
    const PHY_st_DynamicsConfig* c = PHY_fn_pstGetDynamicsConfig(m, s->m_ucConfig);
    if (!c || !s->m_ppstBodies) return;
    for (uint32_t i = 0; i < c->m_ucBodyCount; ++i) {
        const PHY_st_ActorRecord* r = s->m_ppstBodies[i];
        // The sleep bit is the stored one, not the actor's present state, so a body that fell
        // asleep in the step just fetched still has its final pose written.
        if (!r || (r->m_ucFlags & (PHY_k_RecordKeep | PHY_k_RecordSleeping))) continue;
        NxActor* a = r->m_poActor;
        // Kinematic actors are moved by poses given to them, so they have no simulated result to
        // return. The dynamic test comes first because a static actor has no body flags.
        if (!a || !a->isDynamic() || a->readBodyFlag(NX_BF_KINEMATIC)) continue;
        const uint8_t source = PHY_fn_ucGetPoseSource(&c->m_pstBodies[i]);
        // The partner is placed from the actor's simulated pose before that pose is written to the
        // object.
        if ((source == PHY_k_PoseBone || source == PHY_k_PoseShape) && c->m_ucJointCount)
            dynframe_PlaceJointPartner(c, s, r);
        PHY_fn_vWriteBackBodyPose(&c->m_pstBodies[i], r, o);
    }
}

// Does one of two jobs. With instances present it rebuilds the joints if asked and stops; without
// them it creates the configuration's instances and leaves a rebuild request set.
void PHY_fn_vFinishActivation(PHY_st_DynamicsObject* d, OBJ_cl_GameObject* o) {
    PHY_st_DynamicsState* s = &d->m_stState;
    if ((d->m_ucFlags & PHY_k_DynamicsRebuildJoints) && PHY_fn_bHasDynamicsInstances(s)) {
        PHY_st_DynamicsConfig* c = PHY_fn_pstGetDynamicsConfig(d->m_pstModel, s->m_ucConfig);
        for (uint32_t i = 0; c && i < c->m_ucJointCount; ++i) PHY_fn_vRebuildJoint(c, i, s, o);
        d->m_ucFlags &= uint8_t(~PHY_k_DynamicsRebuildJoints);
    }
    if (PHY_fn_bHasDynamicsInstances(s)) return;
    PHY_fn_vInstantiateConfig(d->m_pstModel, s, s->m_ucConfig, o);
    PHY_st_RunCounts& counts = PHY_g_stRunCounts;
    // The first object that gets a body 0 and has a transform is remembered, once per run. Both
    // heights start equal, so their difference is zero until a step has been fetched.
    if (!counts.m_bCrateSeen && s->m_ppstBodies && s->m_ppstBodies[0] && o->m_pvTransform) {
        counts.m_bCrateSeen = true;
        counts.m_pstCrate = d;
        MATH_st_Matrix m;
        PHY_fn_vGetBodySourcePose(PHY_fn_pstGetBodyDef(PHY_fn_pstGetDynamicsConfig(d->m_pstModel, s->m_ucConfig), 0),
                                  o, &m);
        counts.m_fCrateFirstZ = counts.m_fCrateLastZ = m.T.z;
    }
}

void PHY_fn_vDynamicsFetchTask(OBJ_cl_GameObject* const* objects, uint32_t count) {
    for (uint32_t i = 0; objects && i < count; ++i) {
        PHY_st_DynamicsObject* d = dynframe_Rigid(objects[i]);
        if (!d) continue;
        PHY_st_DynamicsState* s = &d->m_stState;
        // Emptied ahead of the fetch, so entries from the previous frame are gone before new
        // results arrive.
        dynframe_Empty(s->m_stReports.m_pstFirst);
        dynframe_Empty(s->m_stReports.m_pstSecond);
        s->m_stReports.m_wValue = -1;
        dynframe_Empty(s->m_pstArray);
    }
    // Recording stops, the results are fetched, controllers step and the
    // queued commands run.
    PHY_st_RunCounts& counts = PHY_g_stRunCounts;
    // Read before the fetch, so it tells whether a step was waiting whatever the fetch does to the
    // flag.
    const bool stepped = PHY_g_pstScene && PHY_g_pstScene->m_ucFetchPending;
    PHY_fn_vFetchAfterAiTask();
    if (stepped) ++counts.m_ulSteps;
    if (PHY_g_pstCommandQueue) counts.m_ulCommands += PHY_g_pstCommandQueue->m_ulExecuted;
    if (PHY_g_pstScene && PHY_g_pstScene->m_poScene) {
        const uint32_t actors = PHY_g_pstScene->m_poScene->getNbActors();
        if (actors > counts.m_ulMostActors) counts.m_ulMostActors = actors;
    }
    if (stepped && counts.m_pstCrate) {
        const PHY_st_DynamicsState& cs = counts.m_pstCrate->m_stState;
        if (cs.m_ppstBodies && cs.m_ppstBodies[0] && cs.m_ppstBodies[0]->m_poActor)
            counts.m_fCrateLastZ = cs.m_ppstBodies[0]->m_poActor->getGlobalPosition().z;
    }
    for (uint32_t i = 0; objects && i < count; ++i) {
        OBJ_cl_GameObject* o = objects[i];
        PHY_st_DynamicsObject* d = dynframe_Rigid(o);
        // An object about to be deleted is neither written to nor given new instances.
        if (!d || (o->m_ucRuntimeFlags & dynframe_kDeletionRequested)) continue;
        PHY_st_DynamicsState* s = &d->m_stState;
        // Read-back waits while joints are to be rebuilt, and it precedes activation, so bodies
        // created below are not read in the frame they appear.
        if (!(o->m_uwStatus & OBJ_k_St_Static) && PHY_fn_bHasDynamicsInstances(s) && d->m_pstModel &&
            !(d->m_ucFlags & PHY_k_DynamicsRebuildJoints))
            PHY_fn_vReadBackDynamics(d->m_pstModel, s, o);
        if (d->m_ucFlags & PHY_k_DynamicsActive) PHY_fn_vFinishActivation(d, o);
        if (s->m_pvRagdoll) RAG_fn_vUpdateAfterFetch(static_cast<RAG_st_Ragdoll*>(s->m_pvRagdoll));
    }
    PHY_fn_vUpdateTask();
}
