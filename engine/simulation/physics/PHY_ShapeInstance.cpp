// Shape instances: creation on an actor, the extra actor or an actor of
// their own, the kind creators, queries, mask edits, release and relocation.
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/COL_Primitive.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_TriList.h"

// Turns engine geometry into shapes of the physics layer and ties each shape to a shape instance.
// The kind creators fill a layer description and hand it to PHY_fn_poCreateShapeInstance, which
// picks the carrier: the given actor, else the shared extra actor when this switch is on, else a
// new static actor. Shape and instance point at each other through m_poShape and userData, so
// creation, release and relocation must keep both ends in step. Materials, triggers, poses and
// masks are not applied here but pushed to the command queue. Part instances come from the scene's
// pool and go back to it when a creation step fails.
bool PHY_g_bShapesOnExtraActor = true;

namespace {

using Word = PHY_tdul_Word;

// Callers count in words while the queue takes a size in bytes, so the conversion is kept in this
// one place.
void ShiPush(uint32_t id, const Word* words, uint32_t count) {
    PHY_fn_vPushCommand(PHY_g_pstCommandQueue, id, words, count * static_cast<uint32_t>(sizeof(Word)));
}

// The object's current transform: its matrix, or its position with no
// rotation; the identity without either.
void ShiObjectPose(OBJ_cl_GameObject* o, MATH_st_Matrix* out) {
    MATH_fn_vSetIdentity(out);
    if (!o || !o->m_pvTransform) return;
    // The matrix is tested first, so an object flagged with both a matrix and a position gets its
    // full matrix, rotation included.
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) {
        *out = *OBJ_fn_pstMatrix(o);
    } else if (o->m_ulIdentity & OBJ_k_Id_Position) {
        const MATH_st_Vector* p = OBJ_fn_pstPositionVector(o);
        float* e = MATH_fn_pfMatrix(out);
        // Elements 12 to 14 are the translation row; the rotation part stays the identity set
        // above.
        e[12] = p->x;
        e[13] = p->y;
        e[14] = p->z;
    }
}

// Looks the shape up by address in the actor's current list and never dereferences it, so a
// pointer to a shape that has already gone can be passed in. A missing record, actor or shape
// counts as not held.
bool ShiActorHoldsShape(const PHY_st_ActorRecord* record, const NxShape* shape) {
    NxActor* a = record ? record->m_poActor : nullptr;
    if (!a || !shape) return false;
    NxShape* const* shapes = a->getShapes();
    for (NxU32 i = 0; i < a->getNbShapes(); ++i)
        if (shapes[i] == shape) return true;
    return false;
}

// The shape on an existing actor; the scene's shapes changed.
NxShape* ShiShapeOn(PHY_st_ActorRecord* record, NxShapeDesc* desc) {
    NxShape* shape = record->m_poActor->createShape(*desc);
    // The flag is raised only when the layer really made a shape; a refused description leaves the
    // scene as it was.
    if (shape && PHY_g_pstScene) PHY_g_pstScene->m_ucShapesChanged = 1;
    return shape;
}

// A new static actor for the object at its current transform, carrying the
// shape; the record remembers the object.
PHY_st_ActorRecord* ShiOwnActor(OBJ_cl_GameObject* object, NxShapeDesc* desc) {
    MATH_st_Matrix pose;
    ShiObjectPose(object, &pose);
    PHY_st_ActorRecord* r = PHY_fn_pNewShapeActor(PHY_g_pstScene, desc, &pose);
    // The owner is set only here, on a record made for this object; an actor passed in by a caller
    // keeps the owner it has.
    if (r) r->m_poOwner = object;
    return r;
}

// Common start for the descriptions built from scratch. The negative mass leaves the mass to be
// worked out from the density, and the negative skin width leaves the layer's global setting in
// force. The kind creators fill in the dimensions afterwards.
void ShiDefaults(NxShapeDesc* d) {
    d->localPose.id();
    d->density = 1.0f;
    d->mass = -1.0f;
    d->skinWidth = -1.0f;
    d->groupsMask = NxGroupsMask{};
}

// The rotation that carries the local y axis onto `dir` (unit), as the rows
// of an engine matrix.
void ShiAxisY(const MATH_st_Vector& dir, float* e) {
    // Builds a right-handed frame around y. For dir (1,0,0), |y.x| is 1, so ref is (0,0,1); d is
    // 0, x becomes (0,0,1) and z = x cross y = (0,1,0). The 0.9 limit keeps ref well away from y,
    // so lx cannot come near zero for a unit dir. A dir that is not of unit length would break
    // both the projection and the limit.
    const MATH_st_Vector y = dir;
    // Any axis not parallel to y gives the x row.
    MATH_st_Vector ref = std::fabs(y.x) < 0.9f ? MATH_st_Vector{1.0f, 0.0f, 0.0f} : MATH_st_Vector{0.0f, 0.0f, 1.0f};
    // x = ref - (ref.y) y, normalised; z = x cross y.
    const float d = ref.x * y.x + ref.y * y.y + ref.z * y.z;
    MATH_st_Vector x{ref.x - d * y.x, ref.y - d * y.y, ref.z - d * y.z};
    const float lx = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    x = MATH_st_Vector{x.x / lx, x.y / lx, x.z / lx};
    const MATH_st_Vector z{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
    const float rows[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
    // Writes three floats in each row of four; the fourth float of a row and the translation keep
    // what the caller put there.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e[4 * r + c] = rows[r][c];
}

// The layer description of a primitive's current geometry in the object's
// frame; false for kinds that have no layer shape.
struct ShiPrimitiveShape {
    // One slot for each kind of description, of which a single one is filled. `chosen` points into
    // this same struct, so the struct must outlive the use of the pointer, and a copy of it would
    // still point into the source.
    NxSphereShapeDesc sphere;
    NxBoxShapeDesc box;
    NxCapsuleShapeDesc capsule;
    NxShapeDesc* chosen = nullptr;
    MATH_st_Matrix local;
};

// Reads m_afGeometry by kind; the meaning of each float depends on m_ucKind. The pose starts as
// the identity, so a case writes only the parts it changes. On false `chosen` stays null and must
// not be used.
bool ShiDescribePrimitive(const COL_st_Primitive* p, ShiPrimitiveShape* out) {
    const float* g = p->m_afGeometry;
    MATH_fn_vSetIdentity(&out->local);
    float* e = MATH_fn_pfMatrix(&out->local);
    switch (p->m_ucKind) {
    case COL_k_PrimSphere:
        ShiDefaults(&out->sphere);
        out->sphere.radius = g[3];
        e[12] = g[0], e[13] = g[1], e[14] = g[2];
        out->chosen = &out->sphere;
        return true;
    case COL_k_PrimBox:
        ShiDefaults(&out->box);
        // The geometry holds two opposite corners, while the layer wants half extents and a
        // centre. Corners (1,0,0) and (3,4,6) give dimensions (1,2,3) and, on the next line, the
        // centre (2,2,3).
        out->box.dimensions = NxVec3(0.5f * (g[3] - g[0]), 0.5f * (g[4] - g[1]), 0.5f * (g[5] - g[2]));
        e[12] = 0.5f * (g[0] + g[3]), e[13] = 0.5f * (g[1] + g[4]), e[14] = 0.5f * (g[2] + g[5]);
        out->chosen = &out->box;
        return true;
    case COL_k_PrimOrientedBox:
        ShiDefaults(&out->box);
        // Here the first three floats are already half extents, and a whole 4x4 matrix follows
        // from float 3 on; it replaces the identity completely, translation included.
        out->box.dimensions = NxVec3(g[0], g[1], g[2]);
        std::memcpy(e, g + 3, 16 * sizeof(float));
        out->chosen = &out->box;
        return true;
    case COL_k_PrimCapsule: {
        ShiDefaults(&out->capsule);
        // Floats 0 to 2 and 3 to 5 are the two end points of the axis, and float 6 is the radius.
        // The height is the distance between the end points without the round caps: ends (0,0,0)
        // and (0,0,4) with radius 1 give height 4 and centre (0,0,2), and the capsule measures 6
        // from tip to tip.
        const MATH_st_Vector d{g[3] - g[0], g[4] - g[1], g[5] - g[2]};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        out->capsule.radius = g[6];
        out->capsule.height = len;
        // The layer's capsule runs along its local y axis, so y is turned onto the segment. With
        // coinciding ends there is no direction to divide out; the rotation stays the identity and
        // the capsule is in effect a sphere.
        if (len > 0.0f) ShiAxisY(MATH_st_Vector{d.x / len, d.y / len, d.z / len}, e);
        e[12] = 0.5f * (g[0] + g[3]), e[13] = 0.5f * (g[1] + g[4]), e[14] = 0.5f * (g[2] + g[5]);
        out->chosen = &out->capsule;
        return true;
    }
    default: return false;
    }
}

}  // namespace

// Sets the back pointer from shape to instance and puts the indices and the relative pose in their
// neutral state. Because it wipes the indices, callers write the shape or bone index after
// creation, not before. The flags, the owner and the triangle list are left alone.
void PHY_fn_vInitShapeInstance(PHY_st_ShapeInstance* instance) {
    if (instance->m_poShape) instance->m_poShape->userData = instance;
    instance->m_ucShapeIndex = PHY_k_NoIndex;
    instance->m_ucSecondIndex = PHY_k_NoIndex;
    instance->m_ucBoneIndex = PHY_k_NoIndex;
    MATH_fn_vSetIdentity(&instance->m_stRelativePose);
}

// The one place where an instance gets its shape. Null means no shape was made; the instance
// itself stays with the caller, who has to give it back if it came from the pool. When `local` is
// given it overwrites the pose in the caller's description; without it the description's own pose
// counts.
PHY_st_ShapeInstance* PHY_fn_poCreateShapeInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                   NxShapeDesc* shape, PHY_st_ShapeInstance* instance,
                                                   OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor) {
    if (!instance || !shape) return nullptr;
    // Cleared before anything can fail, so after a failed creation a release finds no shape and
    // does nothing.
    instance->m_poShape = nullptr;
    if (!PHY_g_pstScene || !PHY_g_pstScene->m_poScene) return nullptr;
    if (local) PHY_fn_vMatrixToPose(local, &shape->localPose);

    NxShape* made = nullptr;
    PHY_st_ActorRecord* carrier = nullptr;
    if (actor) {
        // A given record without a live actor yields no shape and ends in the error below; there
        // is no fall back to the extra actor or to a new one.
        if (actor->m_poActor) made = ShiShapeOn(actor, shape);
        carrier = actor;
    } else if (PHY_g_bShapesOnExtraActor && extraActor && *extraActor && (*extraActor)->m_poActor) {
        carrier = *extraActor;
        made = ShiShapeOn(carrier, shape);
    } else {
        carrier = ShiOwnActor(object, shape);
        if (carrier) {
            // The new actor was made from this single description, so its first shape is the one
            // wanted.
            made = carrier->m_poActor->getNbShapes() > 0 ? carrier->m_poActor->getShapes()[0] : nullptr;
            // Hands the new actor back to the caller, so the object's next shape without a body
            // joins it instead of getting an actor of its own.
            if (PHY_g_bShapesOnExtraActor && extraActor) *extraActor = carrier;
        }
    }
    if (!made) {
        DBG_fn_vError("PHY: the physics layer gave no shape; the shape is skipped\n");
        return nullptr;
    }
    made->setFlag(NX_SF_VISUALIZATION, false);
    instance->m_poShape = made;
    instance->m_pstActor = carrier;
    instance->m_poObject = object;
    // Must come after m_poShape is set, since the back pointer is written only when there is a
    // shape.
    PHY_fn_vInitShapeInstance(instance);
    return instance;
}

PHY_st_ShapeInstance* PHY_fn_poCreateSphereInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                    float radius, PHY_st_ShapeInstance* instance,
                                                    OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor) {
    NxSphereShapeDesc d;
    ShiDefaults(&d);
    d.radius = radius;
    // A reused instance may still name a triangle list, and PHY_fn_uwGetMeshSurfaceWord would then
    // answer for a mesh this shape does not have.
    if (instance) instance->m_poTriList = nullptr;
    return PHY_fn_poCreateShapeInstance(local, actor, &d, instance, object, extraActor);
}

// The dimensions are half extents, passed on unchanged: (1,2,3) makes a box of 2 by 4 by 6.
PHY_st_ShapeInstance* PHY_fn_poCreateBoxInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                 const MATH_st_Vector* dimensions, PHY_st_ShapeInstance* instance,
                                                 OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor) {
    if (!dimensions) return nullptr;
    NxBoxShapeDesc d;
    ShiDefaults(&d);
    d.dimensions = NxVec3(dimensions->x, dimensions->y, dimensions->z);
    if (instance) instance->m_poTriList = nullptr;
    return PHY_fn_poCreateShapeInstance(local, actor, &d, instance, object, extraActor);
}

namespace {
// Shared by the plain and the swept capsule, which differ only in the flags given to the
// description. The height excludes the caps, and the capsule lies along the y axis of `local`.
PHY_st_ShapeInstance* ShiCapsule(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor, float radius, float height,
                                 NxU32 flags, PHY_st_ShapeInstance* instance, OBJ_cl_GameObject* object,
                                 PHY_st_ActorRecord** extraActor) {
    NxCapsuleShapeDesc d;
    ShiDefaults(&d);
    d.radius = radius;
    d.height = height;
    d.flags = flags;
    if (instance) instance->m_poTriList = nullptr;
    return PHY_fn_poCreateShapeInstance(local, actor, &d, instance, object, extraActor);
}
}  // namespace

PHY_st_ShapeInstance* PHY_fn_poCreateCapsuleInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                     float radius, float height, PHY_st_ShapeInstance* instance,
                                                     OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor) {
    return ShiCapsule(local, actor, radius, height, 0, instance, object, extraActor);
}

PHY_st_ShapeInstance* PHY_fn_poCreateSweptCapsuleInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                          float radius, float height, PHY_st_ShapeInstance* instance,
                                                          OBJ_cl_GameObject* object,
                                                          PHY_st_ActorRecord** extraActor) {
    return ShiCapsule(local, actor, radius, height, NX_SWEPT_SHAPE, instance, object, extraActor);
}

// Accepts lists whose description is a triangle mesh or a convex; other types give null before
// anything is created. Material and sidedness come from the list's record, not from the loaded
// description. Without a record the material index is 0 and the shape is single sided.
PHY_st_ShapeInstance* PHY_fn_poCreateTriListInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                     PHY_cl_TriList* list, PHY_st_ShapeInstance* instance,
                                                     OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor) {
    if (!list || !list->po_ShapeDesc) return nullptr;
    // A copy of the list's description: the list is shared by every object
    // that uses it and stays as loaded.
    NxTriangleMeshShapeDesc mesh;
    NxConvexShapeDesc convex;
    NxShapeDesc* d = nullptr;
    const uint8_t doubleSided = list->pst_Record ? list->pst_Record->m_ucDoubleSided : 0;
    if (list->po_ShapeDesc->getType() == NX_SHAPE_MESH) {
        mesh = *static_cast<const NxTriangleMeshShapeDesc*>(list->po_ShapeDesc);
        if (mesh.meshData) {
            mesh.materialIndex = list->pst_Record ? PHY_fn_usTriListMaterial(list->pst_Record) : 0;
            // The flag is cleared as well as set, so the record decides even when the copied
            // description already carries the bit.
            if (doubleSided) mesh.meshFlags |= NX_MESH_DOUBLE_SIDED;
            else mesh.meshFlags &= ~static_cast<NxU32>(NX_MESH_DOUBLE_SIDED);
        }
        d = &mesh;
    } else if (list->po_ShapeDesc->getType() == NX_SHAPE_CONVEX) {
        convex = *static_cast<const NxConvexShapeDesc*>(list->po_ShapeDesc);
        if (convex.meshData) {
            convex.materialIndex = list->pst_Record ? PHY_fn_usTriListMaterial(list->pst_Record) : 0;
            if (doubleSided) convex.meshFlags |= NX_MESH_DOUBLE_SIDED;
            else convex.meshFlags &= ~static_cast<NxU32>(NX_MESH_DOUBLE_SIDED);
        }
        d = &convex;
    } else {
        return nullptr;
    }
    PHY_st_ShapeInstance* made = PHY_fn_poCreateShapeInstance(local, actor, d, instance, object, extraActor);
    // The list is noted only once the shape exists; surface queries on the instance read their
    // triangles through it.
    if (made) made->m_poTriList = list;
    return made;
}

// Creates the shape at once but queues its material, trigger state and mask, each command naming
// the instance by its address. Nothing is queued unless creation succeeded, so no command is left
// behind for an instance without a shape.
PHY_st_ShapeInstance* PHY_fn_poCreatePrimitiveInstance(PHY_st_ActorRecord* actor, OBJ_cl_GameObject* object,
                                                       const COL_st_Primitive* primitive,
                                                       PHY_st_ShapeInstance* instance,
                                                       PHY_st_ActorRecord** extraActor, bool trigger) {
    if (!primitive || !instance) return nullptr;
    ShiPrimitiveShape shape;
    if (!ShiDescribePrimitive(primitive, &shape)) return nullptr;
    instance->m_poTriList = nullptr;
    if (!PHY_fn_poCreateShapeInstance(&shape.local, actor, shape.chosen, instance, object, extraActor))
        return nullptr;
    const Word self = PHY_fn_ulWordOfPointer(instance);
    // 0xFFFF marks a primitive without a surface id; command 6 is then left out and the shape
    // keeps the material index of its description.
    if (primitive->m_auwSurfaceIds[0] != 0xFFFF) {
        const Word w[2] = {self, PHY_fn_usMaterialIndexOfId(primitive->m_auwSurfaceIds[0])};
        ShiPush(6, w, 2);
    }
    if (trigger) ShiPush(10, &self, 1);
    PHY_fn_vQueueShapeMask(instance, primitive->m_aulWords);
    return instance;
}

// Needs an object with extended data, where the shape set hangs. A lookup that finds no shape
// gives a null primitive, which PHY_fn_poCreatePrimitiveInstance turns into a null result.
PHY_st_ShapeInstance* PHY_fn_poCreateShapeSetInstance(PHY_st_ActorRecord* actor, OBJ_cl_GameObject* object,
                                                      uint8_t shapeIndex, PHY_st_ShapeInstance* instance,
                                                      PHY_st_ActorRecord** extraActor, bool trigger) {
    if (!object || !(object->m_ulIdentity & OBJ_k_Id_Extended) || !object->m_pstExtended) return nullptr;
    const COL_st_Primitive* p = PHY_fn_pstGetShape(object->m_pstExtended->pstShapeSet, shapeIndex);
    PHY_st_ShapeInstance* made = PHY_fn_poCreatePrimitiveInstance(actor, object, p, instance, extraActor, trigger);
    // Written last because creation resets the index to PHY_k_NoIndex.
    if (made) made->m_ucShapeIndex = shapeIndex;
    return made;
}

// ---- Pool, release --------------------------------------------------------------------------------------------
PHY_st_ShapeInstance* PHY_fn_pTakeShapeInstance() {
    PHY_st_Pool* pool = PHY_g_pstScene ? PHY_g_pstScene->m_pstShapeInstancePool : nullptr;
    auto* si = pool ? static_cast<PHY_st_ShapeInstance*>(PHY_fn_pvTakePoolEntry(pool)) : nullptr;
    if (!si) return nullptr;
    // Pool entries are reused, so the old contents are wiped. Zero is a usable index, however, and
    // the call below therefore sets the indices to PHY_k_NoIndex and the relative pose to the
    // identity.
    std::memset(static_cast<void*>(si), 0, sizeof(*si));
    PHY_fn_vInitShapeInstance(si);
    return si;
}

void PHY_fn_vReturnShapeInstance(PHY_st_ShapeInstance* instance) {
    if (!instance) return;
    // The shape goes first, while the entry still holds the pointers needed to find it; after the
    // entry is back in the pool it can be handed out again.
    PHY_fn_vReleaseShapeInstance(instance);
    if (PHY_g_pstScene && PHY_g_pstScene->m_pstShapeInstancePool)
        PHY_fn_vReturnPoolEntry(PHY_g_pstScene->m_pstShapeInstancePool, instance);
}

void PHY_fn_vReleaseShapeInstance(PHY_st_ShapeInstance* instance) {
    if (!instance || !instance->m_poShape) return;
    // The actor may be gone (released, its record reused): its shapes went
    // with it, so only a shape the carrier still holds is released.
    if (ShiActorHoldsShape(instance->m_pstActor, instance->m_poShape)) {
        instance->m_pstActor->m_poActor->releaseShape(*instance->m_poShape);
        if (PHY_g_pstScene) PHY_g_pstScene->m_ucShapesChanged = 1;
    }
    // Cleared whether or not the carrier still held the shape, so a second release returns at the
    // first test.
    instance->m_poShape = nullptr;
}

// ---- Queries ---------------------------------------------------------------------------------------------------
void PHY_fn_vGetShapeGlobalPosition(const PHY_st_ShapeInstance* instance, MATH_st_Vector* out) {
    const NxVec3 p = instance && instance->m_poShape ? instance->m_poShape->getGlobalPosition() : NxVec3();
    *out = MATH_st_Vector{p.x, p.y, p.z};
}

void PHY_fn_vGetShapeLocalPosition(const PHY_st_ShapeInstance* instance, MATH_st_Vector* out) {
    const NxVec3 p = instance && instance->m_poShape ? instance->m_poShape->getLocalPosition() : NxVec3();
    *out = MATH_st_Vector{p.x, p.y, p.z};
}

// Only the rotation is filled in; the translation stays zero from the identity. Without a shape
// the result is the whole identity.
void PHY_fn_vGetShapeLocalOrientation(const PHY_st_ShapeInstance* instance, MATH_st_Matrix* out) {
    NxMat34 pose;
    pose.id();
    if (instance && instance->m_poShape) pose.M = instance->m_poShape->getLocalOrientation();
    PHY_fn_vPoseToMatrix(&pose, out);
}

void PHY_fn_vGetShapeGlobalOrientation(const PHY_st_ShapeInstance* instance, MATH_st_Matrix* out) {
    NxMat34 pose;
    pose.id();
    if (instance && instance->m_poShape) pose.M = instance->m_poShape->getGlobalOrientation();
    PHY_fn_vPoseToMatrix(&pose, out);
}

float PHY_fn_fGetShapeSphereRadius(const PHY_st_ShapeInstance* instance) {
    // The layer's cast gives null for a shape of another kind, so a box or a capsule reports
    // radius 0.
    NxSphereShape* s = instance && instance->m_poShape ? instance->m_poShape->isSphere() : nullptr;
    return s ? s->getRadius() : 0.0f;
}

void PHY_fn_vGetShapeBoxDimensions(const PHY_st_ShapeInstance* instance, MATH_st_Vector* out) {
    NxBoxShape* b = instance && instance->m_poShape ? instance->m_poShape->isBox() : nullptr;
    const NxVec3 d = b ? b->getDimensions() : NxVec3();
    *out = MATH_st_Vector{d.x, d.y, d.z};
}

// Finds the surface id of one triangle of the instance's mesh. Any failed step gives 0xFFFF: a
// slot other than 0, no list or record, or an index out of range.
uint16_t PHY_fn_uwGetMeshSurfaceWord(const PHY_st_ShapeInstance* instance, uint8_t slot, uint32_t triangle) {
    const PHY_cl_TriList* list = instance ? instance->m_poTriList : nullptr;
    const PHY_st_TriListRecord* r = list ? list->pst_Record : nullptr;
    if (slot != 0 || !r || !r->m_puwTriangles || triangle >= r->m_uwTriangleCount) return 0xFFFF;
    // Each triangle takes four words and the last is its material slot: triangle 5 reads word 5 *
    // 4 + 3 = 23. The slot is checked against the material count before it indexes the id table.
    const uint16_t material = r->m_puwTriangles[size_t(triangle) * 4 + 3];
    return r->m_puwMaterialIds && material < r->m_ulMaterialCount ? r->m_puwMaterialIds[material] : 0xFFFF;
}

// ---- Bone boxes -------------------------------------------------------------------------------------------------
namespace {

// The stride is in bytes, so the matrices may sit inside larger records; plain indexing on the
// matrix type would land in the wrong place. The caller keeps `i` below the bone count.
const MATH_st_Matrix& ShiRest(const PHY_st_SkeletonView& s, uint32_t i) {
    return *reinterpret_cast<const MATH_st_Matrix*>(reinterpret_cast<const uint8_t*>(s.pstRest) +
                                                     size_t(i) * s.ulRestStride);
}
uint8_t ShiParent(const PHY_st_SkeletonView& s, uint32_t i) { return s.pucParents[size_t(i) * s.ulParentStride]; }

constexpr float ShiBoneThickness = 0.25f;   // half thickness per unit of bone length
constexpr float ShiBoneMinLength = 0.000001f;

bool ShiFinite(const MATH_st_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Gives the box in the bone's own frame as centre and half extents. One child at (2,0,0) gives
// length 2 and thickness 0.5; with scale 1 the centre is (1,0,0) and the half extents are (1.5,
// 0.5, 0.5). The outputs are zeroed first, but the last test can still return false with values
// written, so callers must heed the result.
bool PHY_fn_bGetBoneBox(OBJ_cl_GameObject* object, uint8_t bone, MATH_st_Vector* centre, MATH_st_Vector* half) {
    *centre = MATH_st_Vector{0.0f, 0.0f, 0.0f};
    *half = MATH_st_Vector{0.0f, 0.0f, 0.0f};
    PHY_st_SkeletonView s;
    if (!PHY_fn_bGetSkeleton(object, &s) || bone >= s.ucBoneCount) return false;
    MATH_st_Matrix inverse;
    MATH_fn_vInvertMatrix(&inverse, &ShiRest(s, bone));
    // The bone reaches from its origin to the origins of its children, all
    // in its own rest frame.
    MATH_st_Vector lo{0.0f, 0.0f, 0.0f}, hi{0.0f, 0.0f, 0.0f};
    float length = 0.0f;
    for (uint32_t c = 0; c < s.ucBoneCount; ++c) {
        // Skipping the bone itself keeps one that is listed as its own parent from counting as its
        // own child.
        if (c == bone || ShiParent(s, c) != bone) continue;
        MATH_st_Vector p;
        MATH_fn_vTransformPoint(&p, &inverse, &ShiRest(s, c).T);
        if (!ShiFinite(p)) continue;
        // Both corners start at the bone's origin, so the box contains the origin even when all
        // children lie to one side.
        lo = MATH_st_Vector{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = MATH_st_Vector{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        length = std::fmax(length, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    float thickness = ShiBoneThickness * length;
    // Written as a negation so that a length that is not a number also takes this branch. Children
    // lying on the bone's origin lead here too.
    if (!(length > ShiBoneMinLength)) {
        // A bone without children (a hand, a head) is a cube about its
        // origin, sized by the step from its parent.
        const uint8_t parent = ShiParent(s, bone);
        // A lone root has no step to measure: its parent is out of range or is the bone itself,
        // and so it gets no box.
        if (parent >= s.ucBoneCount || parent == bone) return false;
        MATH_st_Vector p;
        MATH_fn_vTransformPoint(&p, &inverse, &ShiRest(s, parent).T);
        // The corners are at the origin here, so the thickness alone makes the size: a step of 2
        // from the parent gives 0.5, a cube with sides of 1.
        thickness = ShiBoneThickness * std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (!(thickness > ShiBoneMinLength) || !std::isfinite(thickness)) return false;
    }
    // Bone matrices carry the object's scale in their translation; so does the box.
    const float scale = PHY_fn_fGetObjectScale(object);
    *centre = MATH_st_Vector{0.5f * (lo.x + hi.x) * scale, 0.5f * (lo.y + hi.y) * scale, 0.5f * (lo.z + hi.z) * scale};
    *half = MATH_st_Vector{(0.5f * (hi.x - lo.x) + thickness) * scale, (0.5f * (hi.y - lo.y) + thickness) * scale,
                           (0.5f * (hi.z - lo.z) + thickness) * scale};
    // Checked after scaling, as the scale itself may be bad or may push a finite size to infinity.
    return std::isfinite(half->x) && std::isfinite(half->y) && std::isfinite(half->z) && ShiFinite(*centre);
}

float PHY_fn_fGetBoneBoxVolume(OBJ_cl_GameObject* object, uint8_t bone) {
    MATH_st_Vector centre, half;
    if (!PHY_fn_bGetBoneBox(object, bone, &centre, &half)) return 0.0f;
    // The extents are halves, so each side counts twice: (1.5, 0.5, 0.5) gives 8 * 0.375 = 3.
    return 8.0f * half.x * half.y * half.z;
}

namespace {

// The carrier's pose as the layer holds it (a static actor too).
void ShiCarrierPose(const PHY_st_ShapeInstance* instance, MATH_st_Matrix* out) {
    MATH_fn_vSetIdentity(out);
    const NxActor* a = instance->m_pstActor ? instance->m_pstActor->m_poActor : nullptr;
    if (!a) return;
    const NxMat34 pose = a->getGlobalPose();
    PHY_fn_vPoseToMatrix(&pose, out);
}

// The bone's rigid world frame: its matrix (current pose) placed by the
// object's matrix with unit rows, as attachment points are.
void ShiBoneWorld(OBJ_cl_GameObject* object, uint8_t bone, MATH_st_Matrix* out) {
    MATH_st_Matrix b, o;
    PHY_fn_vGetBoneMatrix(object, bone, false, &b);
    PHY_fn_vGetObjectMatrix(object, &o);
    // Unit rows take the object's scale out of its rotation, so it does not stretch the bone's
    // translation a second time.
    MATH_fn_vNormalizeMatrixRows(&o);
    MATH_fn_vMulMatrixAffine(out, &b, &o);
    MATH_fn_vOrthonormalizeMatrix(out);
}

// A bone part: the bone's box on the body (or the extra actor), placed on
// the bone's current pose; the instance keeps the bone and the body's pose
// relative to it.
PHY_st_ShapeInstance* ShiBonePart(const PHY_st_PartDef* part, PHY_st_ActorRecord* body, OBJ_cl_GameObject* object,
                                  PHY_st_ActorRecord** extraActor) {
    const uint8_t bone = part->m_ucSourceIndex;
    MATH_st_Vector centre, half;
    // The box is worked out before a pool entry is taken, so a bone without one fails with nothing
    // to give back.
    if (!PHY_fn_bGetBoneBox(object, bone, &centre, &half)) return nullptr;
    MATH_st_Matrix boneWorld, boxWorld, carrier, inverse, local;
    ShiBoneWorld(object, bone, &boneWorld);
    MATH_st_Matrix box = MATH_g_stIdentityMatrix;
    box.T = centre;
    MATH_fn_vMulMatrixAffine(&boxWorld, &box, &boneWorld);
    // The shape's pose relative to the actor that will carry it: the body's,
    // the extra actor's, or (a new actor made at the object) the object's.
    PHY_st_ActorRecord* holder = body ? body : (extraActor && PHY_g_bShapesOnExtraActor ? *extraActor : nullptr);
    // The choice of holder must match the one PHY_fn_poCreateShapeInstance makes later, or the box
    // would be placed relative to the wrong actor. With no live holder and no body, ShiOwnActor
    // will place a new actor at the object's pose, so that pose is used instead.
    if (holder && holder->m_poActor) {
        const NxMat34 pose = holder->m_poActor->getGlobalPose();
        PHY_fn_vPoseToMatrix(&pose, &carrier);
    } else {
        ShiObjectPose(object, &carrier);
        MATH_fn_vOrthonormalizeMatrix(&carrier);
    }
    MATH_fn_vInvertMatrix(&inverse, &carrier);
    // From the box to the world, then from the world into the carrier's frame; the order of the
    // factors matters.
    MATH_fn_vMulMatrixAffine(&local, &boxWorld, &inverse);
    PHY_st_ShapeInstance* instance = PHY_fn_pTakeShapeInstance();
    if (!instance) return nullptr;
    if (!PHY_fn_poCreateBoxInstance(&local, body, &half, instance, object, extraActor)) {
        PHY_fn_vReturnShapeInstance(instance);
        return nullptr;
    }
    // Set after creation, which would have reset it.
    instance->m_ucBoneIndex = bone;
    // Read back from the actor that really carries the shape, since it may have been made just
    // now.
    ShiCarrierPose(instance, &carrier);
    MATH_fn_vInvertMatrix(&inverse, &boneWorld);
    // Stores the carrier as seen from the bone, so this pose times the bone's world frame gives
    // the carrier again. Without rotation, a bone at (0,0,5) and a carrier at (0,0,3) store
    // (0,0,-2).
    MATH_fn_vMulMatrixAffine(&instance->m_stRelativePose, &carrier, &inverse);
    return instance;
}

}  // namespace

// ---- Part instances --------------------------------------------------------------------------------------------
PHY_st_ShapeInstance* PHY_fn_poNewPartInstance(const PHY_st_PartDef* part, PHY_st_ActorRecord* body,
                                               OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor) {
    if (!part) return nullptr;
    const uint8_t kind = PHY_fn_ucGetPartKind(part);
    PHY_st_ShapeInstance* instance = nullptr;
    // A bone part takes its size from the skeleton, a shape part from the object's shape set;
    // m_ucSourceIndex is a bone index in the first case and a shape index in the second. Other
    // kinds give null.
    if (kind == PHY_k_PartBone) {
        instance = ShiBonePart(part, body, object, extraActor);
        if (!instance) return nullptr;
    } else if (kind == PHY_k_PartShape) {
        instance = PHY_fn_pTakeShapeInstance();
        if (!instance) return nullptr;
        if (!PHY_fn_poCreateShapeSetInstance(body, object, part->m_ucSourceIndex, instance, extraActor, false)) {
            PHY_fn_vReturnShapeInstance(instance);
            return nullptr;
        }
        // A shape part names its bone in a field of its own, and it must be written after creation
        // has reset the index.
        instance->m_ucBoneIndex = part->m_ucBoneIndex;
    } else {
        return nullptr;
    }
    // Bit 0 mirrors the part's copied flag; the other bits are kept.
    instance->m_ucFlags = static_cast<uint8_t>((instance->m_ucFlags & ~1u) |
                                               ((part->m_ucFlags & PHY_k_PartFlagCopied) ? 1u : 0u));
    return instance;
}

// Picks the body the part belongs to. An index out of range falls back to the first body: index 5
// of 2 bodies uses body 0. Without bodies the part goes to the state's extra actor, and passing
// its address lets the first such part create the actor and later ones share it.
PHY_st_ShapeInstance* PHY_fn_poCreatePartInstance(uint32_t bodyCount, PHY_st_DynamicsState* state,
                                                  const PHY_st_PartDef* part, OBJ_cl_GameObject* object) {
    if (!state || !part) return nullptr;
    PHY_st_ActorRecord* body = nullptr;
    if (bodyCount && state->m_ppstBodies)
        body = state->m_ppstBodies[part->m_ucBodyIndex < bodyCount ? part->m_ucBodyIndex : 0];
    return PHY_fn_poNewPartInstance(part, body, object, &state->m_pstExtraActor);
}

// ---- Poses -----------------------------------------------------------------------------------------------------
bool PHY_fn_bGetPrimitiveShapePose(const COL_st_Primitive* primitive, MATH_st_Matrix* out) {
    if (!primitive || !out) return false;
    ShiPrimitiveShape shape;
    if (!ShiDescribePrimitive(primitive, &shape)) return false;
    *out = shape.local;
    return true;
}

void PHY_fn_vQueueShapePose(PHY_st_ShapeInstance* instance, const MATH_st_Matrix* pose) {
    if (!instance || !instance->m_poShape || !pose) return;
    // Rows X, Y and Z of four floats each, then the translation.
    const float* e = MATH_fn_pfMatrix(pose);
    // The instance takes word 0, the rows words 1 to 12 and the translation words 13 to 15; word
    // 16 is not written below and stays zero from this initialiser.
    Word w[17] = {PHY_fn_ulWordOfPointer(instance)};
    for (int i = 0; i < 12; ++i) w[1 + i] = PHY_fn_ulWordOfFloat(e[i]);
    for (int i = 0; i < 3; ++i) w[13 + i] = PHY_fn_ulWordOfFloat(e[12 + i]);
    // The first 17 is the command id and the second the number of words; they are equal by chance.
    ShiPush(17, w, 17);
}

// ---- Masks -----------------------------------------------------------------------------------------------------
void PHY_fn_vQueueShapeMask(PHY_st_ShapeInstance* instance, const uint32_t* mask) {
    if (!instance || !mask) return;
    // Command 12 takes each pair high word first.
    const Word w[5] = {PHY_fn_ulWordOfPointer(instance), mask[1], mask[0], mask[3], mask[2]};
    ShiPush(12, w, 5);
}

// Changes words 2 and 3 and sends words 0 and 1 along as they stand, because the command takes the
// whole mask. Clearing comes before setting, so a bit in both arguments ends up set: 0110 with
// clear 0010 and set 0001 gives 0101. The edit is made on a local copy; the instance's own mask is
// not written here.
void PHY_fn_vEditShapeMaskHigh(PHY_st_ShapeInstance* instance, uint32_t set2, uint32_t clear2, uint32_t set3,
                               uint32_t clear3) {
    if (!instance) return;
    uint32_t m[4];
    std::memcpy(m, instance->m_aulGroupsMask, sizeof(m));
    m[2] = (m[2] & ~clear2) | set2;
    m[3] = (m[3] & ~clear3) | set3;
    PHY_fn_vQueueShapeMask(instance, m);
}

// The counterpart for words 0 and 1, with the same rule that setting wins over clearing; words 2
// and 3 are sent unchanged.
void PHY_fn_vEditShapeMaskLow(PHY_st_ShapeInstance* instance, uint32_t set0, uint32_t clear0, uint32_t set1,
                              uint32_t clear1) {
    if (!instance) return;
    uint32_t m[4];
    std::memcpy(m, instance->m_aulGroupsMask, sizeof(m));
    m[0] = (m[0] & ~clear0) | set0;
    m[1] = (m[1] & ~clear1) | set1;
    PHY_fn_vQueueShapeMask(instance, m);
}

// ---- Relocation ------------------------------------------------------------------------------------------------
void PHY_fn_vRelocateShapeInstance(PHY_st_ShapeInstance* instance) {
    if (!instance) return;
    MEM_fn_vRelocate(instance->m_poObject);
    MEM_fn_vRelocate(instance->m_poTriList);
    MEM_fn_vRelocate(instance->m_pstActor);
    // The shape still holds the instance's former address, so the back pointer is written again
    // from where the instance now lives.
    if (instance->m_poShape) instance->m_poShape->userData = instance;
}
