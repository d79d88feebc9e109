/*
 * Turns game objects, bones and collision primitives into poses, masses and shapes for the physics
 * scene, and carries poses back the other way. Reading starts from a primitive or bone offset and
 * ends at the object's frame or the world. Writing a bone or primitive pose runs those steps
 * backwards, so scale or axis handling changed in a getter needs the matching change in its
 * setter. Shape creation builds on the same helpers and draws its records from a shared pool. The
 * value 255 stands for no bone, no parent or no distance.
 */
#include "engine/simulation/physics/detail/PHY_Bodies.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_CollisionMesh.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_Half.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"

namespace {

bool pbHasMatrix(const OBJ_cl_GameObject* o) { return o && (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform; }

// Rest matrices may sit inside larger records, so the step between bones is a byte stride: with a
// stride of 80, bone 3 starts at byte 240. The index is not checked here; it must already be below
// the bone count.
const MATH_st_Matrix& pbRest(const PHY_st_SkeletonView& s, uint8_t i) {
    return *reinterpret_cast<const MATH_st_Matrix*>(reinterpret_cast<const uint8_t*>(s.pstRest) + size_t(i) * s.ulRestStride);
}
uint8_t pbParent(const PHY_st_SkeletonView& s, uint8_t i) { return s.pucParents[size_t(i) * s.ulParentStride]; }

const COL_st_Primitive* pbPrimitive(OBJ_cl_GameObject* o, uint8_t index) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended) return nullptr;
    const PHY_st_ShapeSet* set = o->m_pstExtended->pstShapeSet;
    if (!set || index >= set->m_ucShapeCount) return nullptr;
    return PHY_fn_pstGetShape(set, index);
}

void pbScaleTranslation(MATH_st_Matrix* m, float s) { m->T = {m->T.x * s, m->T.y * s, m->T.z * s}; }

void pbLastColumn(MATH_st_Matrix* m) { MATH_fn_vSetMatrixLastColumn(m); }

}  // namespace

// ---- Object and bone matrices ----------------------------------------------------------------------------
float PHY_fn_fGetObjectScale(const OBJ_cl_GameObject* o) {
    if (!pbHasMatrix(o)) return 1.0f;
    float s = 1.0f;
    // One factor stands for all three axes. Objects without a matrix returned 1 above, so callers
    // can multiply by the result without a test.
    MATH_fn_vGetMinAxisScale(static_cast<const MATH_st_Matrix*>(o->m_pvTransform), &s);
    return s;
}

void PHY_fn_vGetObjectMatrix(const OBJ_cl_GameObject* o, MATH_st_Matrix* out) {
    if (pbHasMatrix(o)) {
        *out = *static_cast<const MATH_st_Matrix*>(o->m_pvTransform);
        return;
    }
    *out = MATH_g_stIdentityMatrix;
    // The same pointer field leads to a bare vector for a position-only object, so the identity
    // bits decide how it is read. Such an object gets identity axes with its own translation.
    if (o && (o->m_ulIdentity & OBJ_k_Id_Position) && o->m_pvTransform)
        out->T = *static_cast<const MATH_st_Vector*>(o->m_pvTransform);
}

void PHY_fn_vSetObjectMatrix(OBJ_cl_GameObject* o, const MATH_st_Matrix* m) {
    // A position-only object is left unchanged, as a whole matrix would overrun its vector.
    if (pbHasMatrix(o)) *OBJ_fn_pstMatrix(o) = *m;
}

void PHY_fn_vSetObjectMatrixKeepScale(OBJ_cl_GameObject* o, const MATH_st_Matrix* m) {
    if (!pbHasMatrix(o)) return;
    MATH_st_Vector old;
    MATH_fn_vGetMatrixScale(OBJ_fn_pstMatrix(o), &old);
    MATH_st_Matrix* target = OBJ_fn_pstMatrix(o);
    *target = *m;
    const MATH_st_Vector one{1.0f, 1.0f, 1.0f};
    if (MATH_fn_bVectorsNearlyEqual(&old, &one, 0.0001f)) {
        MATH_fn_vNormalizeMatrixRows(target);
        MATH_fn_vScaleRows(target, old.x, old.y, old.z);
    }
}

bool PHY_fn_bGetSkeleton(OBJ_cl_GameObject* o, PHY_st_SkeletonView* out) {
    *out = PHY_st_SkeletonView{};
    if (!o) return false;
    // A lookup that succeeds without parents or rest matrices counts as failed, and the view is
    // emptied because it may be half filled. After a true result both tables can be indexed
    // without a null test.
    if (!PHY_g_stWorldServices.m_pfnGetSkeleton(o, out) || !out->pucParents || !out->pstRest) {
        *out = PHY_st_SkeletonView{};
        return false;
    }
    // With no current matrices the count becomes zero, so readers fall back on the rest pose and
    // PHY_fn_vSetBoneWorldMatrix refuses to write.
    if (!out->pstCurrent) out->ucCurrentCount = 0;
    return true;
}

void PHY_fn_vGetBoneMatrix(OBJ_cl_GameObject* o, uint8_t bone, bool rest, MATH_st_Matrix* out) {
    *out = MATH_g_stIdentityMatrix;
    PHY_st_SkeletonView s;
    if (!PHY_fn_bGetSkeleton(o, &s) || bone >= s.ucBoneCount) return;
    *out = (!rest && bone < s.ucCurrentCount) ? s.pstCurrent[bone] : pbRest(s, bone);
    // Stored offsets are unscaled. At object scale 2, a bone kept at x = 3 comes back at x = 6,
    // still relative to the object.
    pbScaleTranslation(out, PHY_fn_fGetObjectScale(o));
}

uint8_t PHY_fn_ucBoneChainDistance(const PHY_st_SkeletonView* s, uint8_t bone, uint8_t ancestor) {
    // Walks up the parent table from `bone` until it meets `ancestor`. If the parent of 5 is 2 and
    // the parent of 2 is 0, the distance from 5 to 0 is 2; a bone to itself is 0. The result 255
    // means an index out of range or an ancestor that is not on the way up.
    if (!s || bone >= s->ucBoneCount || ancestor >= s->ucBoneCount) return 255;
    uint32_t steps = 0;
    // A damaged parent table may loop: at most one step per bone.
    for (uint8_t b = bone; steps <= s->ucBoneCount; ++steps) {
        if (b == ancestor) return static_cast<uint8_t>(steps < 255 ? steps : 255);
        b = pbParent(*s, b);
        // A parent outside the table ends the chain, and the test keeps pbParent from reading past
        // the table on the next round.
        if (b >= s->ucBoneCount) break;
    }
    return 255;
}

void PHY_fn_vSetBoneWorldMatrix(OBJ_cl_GameObject* o, uint8_t bone, const MATH_st_Matrix* world) {
    if (bone == 255) return;
    PHY_st_SkeletonView s;
    // The bound is the number of current matrices: a bone with just a rest matrix has nowhere to
    // store the pose.
    if (!PHY_fn_bGetSkeleton(o, &s) || bone >= s.ucCurrentCount) return;
    // Bone matrices are kept in the object's unscaled frame: reading one puts
    // the object's scale back on its translation and places it under the
    // object's normalised axes, so the write takes both off again. Dividing by
    // the full object matrix would shrink the bone's own axes instead.
    MATH_st_Matrix object, inverse;
    PHY_fn_vGetObjectMatrix(o, &object);
    MATH_fn_vNormalizeMatrixRows(&object);
    MATH_fn_vInvertMatrix(&inverse, &object);
    MATH_st_Matrix* current = &s.pstCurrent[bone];
    MATH_fn_vMulMatrixAffine(current, world, &inverse);
    const float scale = PHY_fn_fGetObjectScale(o);
    // Reverses the scaling in PHY_fn_vGetBoneMatrix: at scale 2 an offset of 6 is stored as 3.
    // With a zero scale the division is skipped and the offset stays as it is.
    if (scale > 0.0f) pbScaleTranslation(current, 1.0f / scale);
    pbLastColumn(current);
}

// ---- Primitives and attachment points ---------------------------------------------------------------------
void COL_fn_vGetPrimitiveMatrix(OBJ_cl_GameObject* o, uint8_t index, MATH_st_Matrix* out) {
    *out = MATH_g_stIdentityMatrix;
    const COL_st_Primitive* p = pbPrimitive(o, index);
    if (!p) return;
    COL_fn_vGetPrimitiveLocalMatrix(p, out);
    pbLastColumn(out);
    // The primitive's offset is applied first, then its bone's pose. `local` is a copy because
    // `out` is about to receive the product.
    if (p->m_uwFlags & COL_k_PrimOnBone) {
        MATH_st_Matrix bone, local = *out;
        PHY_fn_vGetBoneMatrix(o, p->m_ucBone, false, &bone);
        MATH_fn_vMulMatrixAffine(out, &local, &bone);
        pbLastColumn(out);
    }
    // The turn comes after the placement is complete. PHY_fn_pstCreatePrimitiveShape repeats this
    // step, and the two must agree or attachments and shapes would point different ways.
    if (p->m_ucKind == COL_k_PrimCapsule && (p->m_uwFlags & COL_k_PrimTurnedCapsule))
        MATH_fn_vRotateMatrixLocalX(out, PHY_k_TurnedCapsuleAngle);
}

uint8_t PHY_fn_ucGetPrimitiveBoneMatrix(OBJ_cl_GameObject* o, uint8_t index, MATH_st_Matrix* out) {
    *out = MATH_g_stIdentityMatrix;
    const COL_st_Primitive* p = pbPrimitive(o, index);
    // A missing primitive gives identity and 255, the same code as a primitive fixed to the
    // object, so a caller cannot tell the two apart by the return value.
    if (!p) return 255;
    MATH_st_Matrix local;
    COL_fn_vGetPrimitiveLocalMatrix(p, &local);
    pbLastColumn(&local);
    // The inverse offset leads from the primitive back to its carrier, the bone or the object.
    MATH_fn_vInvertMatrix(out, &local);
    const bool onBone = (p->m_uwFlags & COL_k_PrimOnBone) != 0;
    if (onBone && p->m_ucKind == COL_k_PrimCapsule) {
        // The capsule's frame against its bone's: y mirrored, translation too.
        MATH_st_Matrix frame = MATH_g_stIdentityMatrix, inverse = *out;
        frame.Y = {0.0f, -1.0f, 0.0f};
        MATH_fn_vMulMatrixAffine(out, &inverse, &frame);
    }
    pbLastColumn(out);
    pbScaleTranslation(out, PHY_fn_fGetObjectScale(o));
    return onBone ? p->m_ucBone : 255;
}

void PHY_fn_vGetAttachMatrix(OBJ_cl_GameObject* o, const uint8_t* d, MATH_st_Matrix* out) {
    MATH_st_Matrix object;
    PHY_fn_vGetObjectMatrix(o, &object);
    // Scale is taken off the object's axes because a bone's offset already carries it and would
    // otherwise be scaled twice.
    MATH_fn_vNormalizeMatrixRows(&object);
    const uint8_t kind = PHY_fn_ucAttachKind(d[0]);
    if (kind == PHY_k_AttachOrigin) {
        *out = object;
        return;
    }
    MATH_st_Matrix part = MATH_g_stIdentityMatrix;
    if (kind == PHY_k_AttachBone) {
        PHY_fn_vGetBoneMatrix(o, d[1], false, &part);
    } else if (kind == PHY_k_AttachPrimitive) {
        COL_fn_vGetPrimitiveMatrix(o, d[1], &part);
        // A rotation close to none is replaced by exactly none, with the offset kept, so the
        // attachment takes over the object's axes without a slight tilt.
        if (COL_fn_bIsSmallRotation(&part)) {
            const MATH_st_Vector t = part.T;
            part = MATH_g_stIdentityMatrix;
            part.T = t;
        }
    }
    MATH_fn_vMulMatrixAffine(out, &part, &object);
    MATH_fn_vOrthonormalizeMatrix(out);
    pbLastColumn(out);
}

void PHY_fn_vPoseActorAtAttachPoint(OBJ_cl_GameObject* o, const uint8_t* d, PHY_st_ActorRecord* actor) {
    MATH_st_Matrix m;
    PHY_fn_vGetAttachMatrix(o, d, &m);
    PHY_fn_vQueueActorPose(actor, &m);
}

void PHY_fn_vPlaceAttachPoint(OBJ_cl_GameObject* o, const uint8_t* d, const MATH_st_Matrix* world) {
    if (d[0] & PHY_k_AttachEmpty) return;
    switch (PHY_fn_ucAttachKind(d[0])) {
        case PHY_k_AttachOrigin:
            PHY_fn_vSetObjectMatrixKeepScale(o, world);
            break;
        case PHY_k_AttachBone:
            PHY_fn_vSetBoneWorldMatrix(o, d[1], world);
            break;
        case PHY_k_AttachPrimitive: {
            // Where the bone (or the object) must be for the primitive to lie at `world`.
            MATH_st_Matrix frame, target;
            const uint8_t bone = PHY_fn_ucGetPrimitiveBoneMatrix(o, d[1], &frame);
            // The carrier's pose is the inverse offset followed by `world`. At scale 1, with an
            // offset of x = 2 and no rotation, a primitive wanted at x = 10 puts its carrier at x
            // = 8.
            MATH_fn_vMulMatrixAffine(&target, &frame, world);
            pbLastColumn(&target);
            if (bone != 255) {
                PHY_fn_vSetBoneWorldMatrix(o, bone, &target);
            } else {
                PHY_fn_vSetObjectMatrixKeepScale(o, &target);
            }
            break;
        }
        default:
            break;
    }
}

// ---- Mass and shapes -------------------------------------------------------------------------------------
float PHY_fn_fPrimitiveBodyMass(OBJ_cl_GameObject* o, uint8_t index) {
    const COL_st_Primitive* p = pbPrimitive(o, index);
    if (!p) return 0.0f;
    const float s = PHY_fn_fGetObjectScale(o);
    const float m = PHY_fn_fHalfToFloat(p->m_uwMassHalf);
    // A stored mass wins over one worked out from volume and density. Without it, volume 0.002 and
    // density 1.5 give 0.002 * 1.5 * 1000 = 3, or 6 at object scale 2. If that product is not
    // positive, a flat 100 is returned without the scale.
    if (m > 0.0f) return m * s;
    const float fromVolume = COL_fn_fGetPrimitiveVolume(p) * PHY_fn_fHalfToFloat(p->m_uwDensityHalf) * 1000.0f;
    return fromVolume > 0.0f ? fromVolume * s : 100.0f;
}

void PHY_fn_vSetBodyMassFromPrimitive(OBJ_cl_GameObject* o, PHY_st_ActorRecord* actor, uint8_t index) {
    // The primitive is tested here because the mass function answers 0 for a missing one, and that
    // value must not reach the actor.
    if (!pbPrimitive(o, index) || !actor || !actor->m_poActor) return;
    const float mass = PHY_fn_fPrimitiveBodyMass(o, index);
    const MATH_st_Vector unit{1.0f, 1.0f, 1.0f};
    PHY_fn_vQueueScaledActorVector(actor, mass, &unit);
}

PHY_st_ShapeInstance* PHY_fn_pstCreatePrimitiveShape(OBJ_cl_GameObject* o, uint8_t index, PHY_st_ActorRecord* actor,
                                                     PHY_st_ActorRecord** extraActor) {
    const COL_st_Primitive* p = pbPrimitive(o, index);
    if (!p) return nullptr;
    const uint8_t kind = p->m_ucKind;
    if (kind < COL_k_PrimSphere || kind > COL_k_PrimCapsule) return nullptr;
    const float s = PHY_fn_fGetObjectScale(o);
    const float* g = p->m_afGeometry;

    // The placement, in the object's frame or relative to the actor.
    MATH_st_Matrix local;
    // The placement in the scaled object's units: the primitive's own offset
    // times the scale, then its bone (whose translation is scaled already).
    // A box from corners sits at its centre.
    COL_fn_vGetPrimitiveLocalMatrix(p, &local);
    pbLastColumn(&local);
    pbScaleTranslation(&local, s);
    if (p->m_uwFlags & COL_k_PrimOnBone) {
        MATH_st_Matrix bone, own = local;
        PHY_fn_vGetBoneMatrix(o, p->m_ucBone, false, &bone);
        MATH_fn_vMulMatrixAffine(&local, &own, &bone);
    }
    if (kind == COL_k_PrimCapsule && (p->m_uwFlags & COL_k_PrimTurnedCapsule))
        MATH_fn_vRotateMatrixLocalX(&local, PHY_k_TurnedCapsuleAngle);
    // With an actor, the shape's pose has to be relative to it: the placement goes out to the
    // world through the object, then back through the inverse of the actor's pose. The object's
    // axes are normalised because `local` already includes the scale. Without an actor the
    // placement stays in the object's frame.
    if (actor) {
        MATH_st_Matrix object, actorPose, world, inverse;
        PHY_fn_vGetObjectMatrix(o, &object);
        MATH_fn_vNormalizeMatrixRows(&object);
        PHY_fn_vGetActorPosition(actor, &actorPose);
        MATH_fn_vInvertRigidMatrix(&inverse, &actorPose);
        MATH_fn_vMulMatrixAffine(&world, &local, &object);
        MATH_fn_vMulMatrixAffine(&local, &world, &inverse);
    }
    pbLastColumn(&local);

    // The record is taken after the early exits above. If creation fails from here on it has to be
    // returned, or the pool loses an entry.
    PHY_st_ShapeInstance* instance = PHY_fn_pTakeShapeInstance();
    if (!instance) return nullptr;
    PHY_st_ShapeInstance* made = nullptr;
    switch (kind) {
        case COL_k_PrimSphere:
            made = PHY_fn_poCreateSphereInstance(&local, actor, g[3] * s, instance, o, extraActor);
            break;
        case COL_k_PrimBox: {
            // Two opposite corners become half extents: x from -1 to 3 at scale 2 gives 4 * 0.5 *
            // 2 = 4.
            const MATH_st_Vector h{(g[3] - g[0]) * 0.5f * s, (g[4] - g[1]) * 0.5f * s, (g[5] - g[2]) * 0.5f * s};
            made = PHY_fn_poCreateBoxInstance(&local, actor, &h, instance, o, extraActor);
            break;
        }
        case COL_k_PrimOrientedBox: {
            const MATH_st_Vector h{g[0] * s, g[1] * s, g[2] * s};
            made = PHY_fn_poCreateBoxInstance(&local, actor, &h, instance, o, extraActor);
            break;
        }
        case COL_k_PrimCapsule: {
            const MATH_st_Vector a{g[0], g[1], g[2]}, b{g[3], g[4], g[5]};
            // The height is the distance between the two end points, without the round caps: ends
            // at y = 0 and y = 3 at scale 2 give 6.
            const float height = MATH_fn_fDistance(&a, &b) * s;
            made = (p->m_uwFlags & COL_k_PrimTurnedCapsule)
                       ? PHY_fn_poCreateSweptCapsuleInstance(&local, actor, g[6] * s, height, instance, o, extraActor)
                       : PHY_fn_poCreateCapsuleInstance(&local, actor, g[6] * s, height, instance, o, extraActor);
            break;
        }
        default:
            break;
    }
    if (!made) {
        PHY_fn_vReturnShapeInstance(instance);
        return nullptr;
    }
    made->m_ucShapeIndex = index;
    return made;
}

PHY_st_ShapeInstance* PHY_fn_pstCreateMeshShape(OBJ_cl_GameObject* o, uint8_t index, uint8_t value,
                                                PHY_st_ActorRecord* actor, PHY_st_ActorRecord** extraActor) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_CollisionObject) || !o->m_pstCollisionObject) return nullptr;
    const COL_st_CollisionModel* table = o->m_pstCollisionObject->pstModel;
    if (!table || !table->m_ppvEntries || table->m_uwEntryCount == 0) return nullptr;
    // A model with a single mesh uses it whatever index is asked for; with several, the index has
    // to be in range.
    const uint8_t which = table->m_uwEntryCount == 1 ? 0 : index;
    if (which >= table->m_uwEntryCount) return nullptr;
    const auto* mesh = static_cast<const COL_st_CollisionMesh*>(table->m_ppvEntries[which]);
    if (!mesh || !mesh->m_poTriList) return nullptr;

    // The mesh lies in the object's frame; with an actor, relative to it.
    MATH_st_Matrix local = MATH_g_stIdentityMatrix;
    // Same conversion as for primitives, except that the mesh has no offset of its own, so the
    // object's pose is the world placement.
    if (actor) {
        MATH_st_Matrix object, actorPose, inverse;
        PHY_fn_vGetObjectMatrix(o, &object);
        MATH_fn_vNormalizeMatrixRows(&object);
        PHY_fn_vGetActorPosition(actor, &actorPose);
        MATH_fn_vInvertRigidMatrix(&inverse, &actorPose);
        MATH_fn_vMulMatrixAffine(&local, &object, &inverse);
    }
    pbLastColumn(&local);
    PHY_st_ShapeInstance* instance = PHY_fn_pTakeShapeInstance();
    if (!instance) return nullptr;
    PHY_st_ShapeInstance* made = PHY_fn_poCreateTriListInstance(&local, actor, mesh->m_poTriList, instance, o, extraActor);
    if (!made) {
        PHY_fn_vReturnShapeInstance(instance);
        return nullptr;
    }
    // No primitive stands behind a mesh shape, so the primitive index is marked as absent and the
    // mesh entry goes into the second index.
    made->m_ucShapeIndex = PHY_k_NoIndex;
    made->m_ucSecondIndex = which;
    made->m_ucPartIndex = value;
    return made;
}

namespace {
// The bone a body sits on: its own for a bone source, its primitive's for
// a shape source whose primitive is bone-attached; 255 otherwise.
uint8_t pbBodyBone(OBJ_cl_GameObject* o, const PHY_st_BodyDef* b) {
    const uint8_t source = PHY_fn_ucGetPoseSource(b);
    if (source == PHY_k_PoseBone) return b->m_ucSourceIndex;
    if (source != PHY_k_PoseShape) return 255;
    const COL_st_Primitive* p = pbPrimitive(o, b->m_ucSourceIndex);
    return p && (p->m_uwFlags & COL_k_PrimOnBone) ? p->m_ucBone : 255;
}
}  // namespace

void PHY_fn_vAddJointDefinitionFromSkeleton(OBJ_cl_GameObject* o, PHY_st_DynamicsConfig* c, uint8_t body) {
    if (!o || !c || body >= c->m_ucBodyCount || !c->m_pstBodies) return;
    PHY_st_SkeletonView s;
    if (!PHY_fn_bGetSkeleton(o, &s)) return;
    const PHY_st_BodyDef* own = &c->m_pstBodies[body];
    if (PHY_fn_ucGetPoseSource(own) != PHY_k_PoseShape) return;
    const uint8_t bone = pbBodyBone(o, own);
    if (bone >= s.ucBoneCount) return;
    uint8_t parent = 255, nearest = 255;
    for (uint32_t i = 0; i < c->m_ucBodyCount; ++i) {
        if (i == body) continue;
        // Looks for the nearest body up the skeleton. Bodies on unrelated bones, or further down
        // the chain, give 255 and are passed over because 255 is not below the starting value. Of
        // distances 3, 1 and 1, the first body at 1 wins.
        const uint8_t distance = PHY_fn_ucBoneChainDistance(&s, bone, pbBodyBone(o, &c->m_pstBodies[i]));
        if (distance < nearest) {
            nearest = distance;
            parent = static_cast<uint8_t>(i);
        }
    }
    if (parent == 255) return;
    // The joint goes behind the existing ones. There is no search for an earlier joint of this
    // body, so a second call adds another.
    PHY_st_JointDef* j = PHY_fn_pInsertJointDef(c, c->m_ucJointCount);
    if (!j) return;
    j->m_ucFirstBody = body;
    j->m_ucSecondBody = parent;
    j->m_ucAnchorBone = bone;
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    const MATH_st_Vector* v = s.pstJointVectors;
    // Each bone owns two neighbouring vectors, low limit first: bone 3 reads entries 6 and 7. A
    // skeleton without the table gives zero limits.
    PHY_fn_vVec3ToHalf3(j->m_auwLowLimit, v ? &v[2 * bone] : &zero);
    PHY_fn_vVec3ToHalf3(j->m_auwHighLimit, v ? &v[2 * bone + 1] : &zero);
}

// ---- Growable arrays --------------------------------------------------------------------------------------
PHY_st_GrowArray* PHY_fn_pstNewArray() {
    auto* a = static_cast<PHY_st_GrowArray*>(MEM_fn_pvAlloc(sizeof(PHY_st_GrowArray)));
    *a = PHY_st_GrowArray{};
    return a;
}

void PHY_fn_vFreeArray(PHY_st_GrowArray* a) {
    if (!a) return;
    // The storage goes but the header stays, reset to empty, so a second call finds nothing to
    // free.
    if (a->m_pvData) MEM_fn_vFree(a->m_pvData);
    *a = PHY_st_GrowArray{};
}

void PHY_fn_vDeleteArray(PHY_st_GrowArray* a) {
    if (!a) return;
    // Storage first: its address lives in the header that the next line frees.
    PHY_fn_vFreeArray(a);
    MEM_fn_vFree(a);
}

void PHY_fn_vRelocateTriplets(PHY_st_GrowArray* a) {
    if (!a) return;
    // The block's own address has to be corrected before its elements can be read. The smaller of
    // count and capacity bounds the walk: count 5 with capacity 4 touches 4 triplets.
    MEM_fn_vRelocate(a->m_pvData);
    auto* t = static_cast<PHY_st_Triplet*>(a->m_pvData);
    const uint32_t n = a->m_ulCount < a->m_ulCapacity ? a->m_ulCount : a->m_ulCapacity;
    for (uint32_t i = 0; t && i < n; ++i) MEM_fn_vRelocate(t[i].m_pvPointer);
}

void PHY_fn_vRelocatePointerVar(void** variable) { MEM_fn_vRelocatePointer(variable); }
