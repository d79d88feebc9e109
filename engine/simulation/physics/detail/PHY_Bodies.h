#pragma once
// Bodies, shapes and attachment points: what the dynamics objects take from
// a game object to build their layer bodies (its matrix, its skeleton, the
// collision primitives of its shape set), and the way back (placing the
// object or one of its bones so that an attachment point lands at a world
// matrix). Every operation degrades to the identity or to nothing when the
// object lacks the part it needs or an index is out of range.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;
struct PHY_st_ActorRecord;
struct PHY_st_ShapeInstance;
struct PHY_st_DynamicsConfig;

// The object's skeleton as the physics side reads it (filled through the
// world services): per bone its parent (255 a root) and its rest matrix,
// each at a stride in bytes, and the current bone matrices when the object
// has them (in the object's space, writable).
struct PHY_st_SkeletonView {
    uint8_t ucBoneCount;
    uint8_t ucCurrentCount;           // 0: no current matrices
    const uint8_t* pucParents;
    uint32_t ulParentStride;
    const MATH_st_Matrix* pstRest;
    uint32_t ulRestStride;
    MATH_st_Matrix* pstCurrent;
    // Two vectors per bone that automatic joint definitions take as their
    // low and high limits; null when the skeleton carries none.
    const MATH_st_Vector* pstJointVectors;
};

// An attachment descriptor: bits 2-3 of the first byte the kind (0 the
// object's origin, 1 a bone, 2 a primitive), bit 7 an empty descriptor; the
// second byte the bone or primitive index.
constexpr uint8_t PHY_k_AttachOrigin = 0;
constexpr uint8_t PHY_k_AttachBone = 1;
constexpr uint8_t PHY_k_AttachPrimitive = 2;
constexpr uint8_t PHY_k_AttachEmpty = 0x80;
inline uint8_t PHY_fn_ucAttachKind(uint8_t first) { return (first >> 2) & 3; }

// The turn of a turned capsule about its own x axis (the float nearest
// -3.141516, not -pi).
constexpr float PHY_k_TurnedCapsuleAngle = -3.141516f;

// ---- Object and bone matrices ----------------------------------------------------------------------------
// The smallest axis length of the object's full matrix; 1 for a
// position-only object.
float PHY_fn_fGetObjectScale(const OBJ_cl_GameObject* object);
// The full matrix, or the identity rotation at the position.
void PHY_fn_vGetObjectMatrix(const OBJ_cl_GameObject* object, MATH_st_Matrix* out);
// Copies into the full matrix; a position-only object is left alone.
void PHY_fn_vSetObjectMatrix(OBJ_cl_GameObject* object, const MATH_st_Matrix* matrix);
// The same, and when the old axis lengths were all within 0.0001 of 1 they
// are applied to the new matrix again, so that an unscaled object stays
// unscaled.
void PHY_fn_vSetObjectMatrixKeepScale(OBJ_cl_GameObject* object, const MATH_st_Matrix* matrix);
// The object's skeleton; false when it has none.
bool PHY_fn_bGetSkeleton(OBJ_cl_GameObject* object, PHY_st_SkeletonView* out);
// Bone i: the current matrix (unless `rest`, or the object has none), else
// the rest matrix, its translation times the object scale. The identity for
// an index out of range or an object without skeleton.
void PHY_fn_vGetBoneMatrix(OBJ_cl_GameObject* object, uint8_t bone, bool rest, MATH_st_Matrix* out);
// Parent steps from `bone` up to `ancestor` (0 when equal); 255 when the
// ancestor is not on the chain or an index is out of range.
uint8_t PHY_fn_ucBoneChainDistance(const PHY_st_SkeletonView* skeleton, uint8_t bone, uint8_t ancestor);
// Places bone b at a world matrix: its current matrix becomes the world
// matrix in the object's frame (an animated object's next pose may write
// it again). Nothing for bone 255, an object without current bone matrices
// or an index out of range.
void PHY_fn_vSetBoneWorldMatrix(OBJ_cl_GameObject* object, uint8_t bone, const MATH_st_Matrix* world);

// ---- Primitives and attachment points ---------------------------------------------------------------------
// Primitive i of the object's shape set: its local placement, times its
// bone's matrix when on a bone; a turned capsule then turned about its own
// x axis. The identity without primitives or for an index out of range.
void COL_fn_vGetPrimitiveMatrix(OBJ_cl_GameObject* object, uint8_t index, MATH_st_Matrix* out);
// The frame of the primitive's bone seen from the primitive (the inverse of
// its local placement; a bone-attached capsule mirrored in y), translation
// times the object scale. Answers the bone (255 when not on a bone, out of
// range or without primitives; the identity then).
uint8_t PHY_fn_ucGetPrimitiveBoneMatrix(OBJ_cl_GameObject* object, uint8_t index, MATH_st_Matrix* out);
// The world matrix of an attachment point (the empty mark is not looked at).
void PHY_fn_vGetAttachMatrix(OBJ_cl_GameObject* object, const uint8_t* descriptor, MATH_st_Matrix* out);
// Queues the pose of the record's actor at the attachment point.
void PHY_fn_vPoseActorAtAttachPoint(OBJ_cl_GameObject* object, const uint8_t* descriptor, PHY_st_ActorRecord* actor);
// Moves the object or one of its bones so that the attachment point lands
// at `world`. An empty descriptor or another kind does nothing.
void PHY_fn_vPlaceAttachPoint(OBJ_cl_GameObject* object, const uint8_t* descriptor, const MATH_st_Matrix* world);

// ---- Mass and shapes -------------------------------------------------------------------------------------
// The mass a primitive gives a body: its mass x scale when above 0, else
// volume x density x 1000 x scale when above 0, else 100.
float PHY_fn_fPrimitiveBodyMass(OBJ_cl_GameObject* object, uint8_t index);
// Queues that mass (command 26, inertia (m, m, m)) for the record's actor;
// nothing without primitives, for an index out of range or a record
// without actor.
void PHY_fn_vSetBodyMassFromPrimitive(OBJ_cl_GameObject* object, PHY_st_ActorRecord* actor, uint8_t index);
// The layer shape of primitive i (sphere, box from corners, box from half
// sizes, capsule; sizes times the object scale), placed in the object's
// frame or, with an actor record, relative to that actor. The instance
// comes from the scene's pool and keeps the primitive index. Null for
// other kinds, an index out of range or when the layer gives no shape.
PHY_st_ShapeInstance* PHY_fn_pstCreatePrimitiveShape(OBJ_cl_GameObject* object, uint8_t index,
                                                     PHY_st_ActorRecord* actor, PHY_st_ActorRecord** extraActor);

// The layer shape of one of the object's collision meshes (identity 0x20
// and a mesh table): the only mesh when there is one, else mesh `index`.
// The mesh lies in the object's frame, or relative to the actor record when
// one is given. The instance keeps the mesh index (second index) and the
// caller's `value` (part index). Null without a table, for an index past it,
// a mesh without a cooked list or when the layer gives no shape.
PHY_st_ShapeInstance* PHY_fn_pstCreateMeshShape(OBJ_cl_GameObject* object, uint8_t index, uint8_t value,
                                                PHY_st_ActorRecord* actor, PHY_st_ActorRecord** extraActor);

// Automatic joint definition for body `body` of a configuration, posed by a
// bone-attached primitive: the other body whose bone (its own, or its
// primitive's) is the nearest ancestor of this body's bone becomes its
// parent (the first on a tie), and a joint definition is appended with the
// body, the parent, the bone and the skeleton's two joint vectors of that
// bone as halves (zero when the skeleton has none). Nothing without a
// skeleton, for a body not so posed, without a parent or in a full
// configuration.
void PHY_fn_vAddJointDefinitionFromSkeleton(OBJ_cl_GameObject* object, PHY_st_DynamicsConfig* config, uint8_t body);

// ---- Growable arrays {data, capacity, count} --------------------------------------------------------------
struct PHY_st_GrowArray {
    void* m_pvData;
    uint32_t m_ulCapacity;
    uint32_t m_ulCount;
};
// Entries of three words whose first is a pointer.
struct PHY_st_Triplet {
    void* m_pvPointer;
    uintptr_t m_aulWords[2];
};
PHY_st_GrowArray* PHY_fn_pstNewArray();
// Frees the data and clears the three fields.
void PHY_fn_vFreeArray(PHY_st_GrowArray* array);
// Frees the data and the record.
void PHY_fn_vDeleteArray(PHY_st_GrowArray* array);
// The data pointer, then every entry's pointer.
void PHY_fn_vRelocateTriplets(PHY_st_GrowArray* array);
// One pointer variable: translated only when it points into the moved heap.
void PHY_fn_vRelocatePointerVar(void** variable);
