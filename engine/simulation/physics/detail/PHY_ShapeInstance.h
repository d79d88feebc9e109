#pragma once
// Shape instances: every layer shape the engine puts on an actor is wrapped
// in a PHY_st_ShapeInstance (PHY_Records.h), the shape's user data. Parts of
// dynamics configurations, the collision primitives of objects and triangle
// lists all become shape instances; commands 5 to 17 act on them.
//
// A shape made without an actor record goes onto the object's extra actor
// (made at the object's transform the first time) while
// PHY_g_bShapesOnExtraActor is set (the default); the caller passes the
// address of the slot that keeps that actor (its dynamics state's), or null
// when the object has none, and then each such shape gets its own actor.
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/simulation/physics/detail/PHY_Records.h"

struct NxShapeDesc;
struct COL_st_Primitive;
struct PHY_st_DynamicsState;
struct PHY_st_PartDef;

extern bool PHY_g_bShapesOnExtraActor;

// Shape user data = the instance, the three index bytes 255, the relative
// pose identity.
void PHY_fn_vInitShapeInstance(PHY_st_ShapeInstance* instance);

// Creates the described shape on `actor` (or as above without one), with
// `local` as its local pose when given, and initialises `instance` for it.
// Answers the instance, or null when there is no scene, no instance, or the
// layer gave no shape (the instance then holds no shape).
PHY_st_ShapeInstance* PHY_fn_poCreateShapeInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                   NxShapeDesc* shape, PHY_st_ShapeInstance* instance,
                                                   OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor);

// Kind creators: identity local pose (then `local` when given), density 1,
// mass -1, skin width -1, a zero groups mask. Only the triangle-list
// creator sets the instance's list.
PHY_st_ShapeInstance* PHY_fn_poCreateSphereInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                    float radius, PHY_st_ShapeInstance* instance,
                                                    OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor);
// `dimensions` are the box's half extents.
PHY_st_ShapeInstance* PHY_fn_poCreateBoxInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                 const MATH_st_Vector* dimensions, PHY_st_ShapeInstance* instance,
                                                 OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor);
// Capsule flags 0; the swept variant has flag 1.
PHY_st_ShapeInstance* PHY_fn_poCreateCapsuleInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                     float radius, float height, PHY_st_ShapeInstance* instance,
                                                     OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor);
PHY_st_ShapeInstance* PHY_fn_poCreateSweptCapsuleInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                          float radius, float height, PHY_st_ShapeInstance* instance,
                                                          OBJ_cl_GameObject* object,
                                                          PHY_st_ActorRecord** extraActor);
// The list's convex or triangle mesh; a triangle mesh gets the list's
// material and its double-sided flag. Null for a list without a mesh.
PHY_st_ShapeInstance* PHY_fn_poCreateTriListInstance(const MATH_st_Matrix* local, PHY_st_ActorRecord* actor,
                                                     PHY_cl_TriList* list, PHY_st_ShapeInstance* instance,
                                                     OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor);

// The shape of entry `shapeIndex` of the object's collision-shape set, by
// the primitive's kind and current geometry in the object's frame (sphere;
// box and oriented box as boxes; capsule), with the instance's shape index
// set. The primitive's first surface id names the shape's physics
// material (command 6), its four collision words become the shape's groups
// mask (command 12), and `trigger` makes it a trigger (command 10). Null
// for an entry that is empty, past the set, or of a kind that has no layer
// shape (point, segment, none).
PHY_st_ShapeInstance* PHY_fn_poCreateShapeSetInstance(PHY_st_ActorRecord* actor, OBJ_cl_GameObject* object,
                                                      uint8_t shapeIndex, PHY_st_ShapeInstance* instance,
                                                      PHY_st_ActorRecord** extraActor, bool trigger);
// The same for a primitive given directly (the shape index stays 255).
PHY_st_ShapeInstance* PHY_fn_poCreatePrimitiveInstance(PHY_st_ActorRecord* actor, OBJ_cl_GameObject* object,
                                                       const COL_st_Primitive* primitive,
                                                       PHY_st_ShapeInstance* instance,
                                                       PHY_st_ActorRecord** extraActor, bool trigger);

// A bone's box, from the object's skeleton at rest, in the bone's own
// frame: it spans the bone's origin and its children's origins, grown on
// every side by a quarter of the bone's length (its farthest child); a bone
// without children is a cube about its origin whose half side is a quarter
// of the step from its parent. Centre and half extents are times the object
// scale, as bone translations are. False (zeros) without a skeleton, for a
// bone out of range or a lone bone.
bool PHY_fn_bGetBoneBox(OBJ_cl_GameObject* object, uint8_t bone, MATH_st_Vector* centre, MATH_st_Vector* half);
// The product of that box's three extents; 0 without a box.
float PHY_fn_fGetBoneBoxVolume(OBJ_cl_GameObject* object, uint8_t bone);

// Part instances of a dynamics configuration. A shape part takes its
// shape-set entry (as the entry creator above, no trigger) on its body's
// actor record; `body` null puts it on the object's extra actor (slot
// `extraActor`). A bone part (the part's source index is the bone) is its
// bone's box, placed at the bone's current pose on the same carriers; its
// instance keeps the bone and, as relative pose, the carrier's pose seen
// from the bone. The instance comes from the pool and keeps bit 1 of the
// part's flags (instance flag bit 0); a shape part also its bone index.
// Null for other kinds, a shape part whose entry makes no shape and a bone
// part without a box.
PHY_st_ShapeInstance* PHY_fn_poNewPartInstance(const PHY_st_PartDef* part, PHY_st_ActorRecord* body,
                                               OBJ_cl_GameObject* object, PHY_st_ActorRecord** extraActor);
// The same for part definition `part` of a configuration with `bodyCount`
// bodies built into `state`: a body index at or past the count names the
// first body; without bodies the shape goes on the extra actor.
PHY_st_ShapeInstance* PHY_fn_poCreatePartInstance(uint32_t bodyCount, PHY_st_DynamicsState* state,
                                                  const PHY_st_PartDef* part, OBJ_cl_GameObject* object);

// The placement in the object's frame that a primitive's shape takes (as
// the primitive creators place it): its centre, the oriented box's own
// placement, a capsule's axis along y. False for kinds without a layer
// shape.
bool PHY_fn_bGetPrimitiveShapePose(const COL_st_Primitive* primitive, MATH_st_Matrix* out);
// Command 17: the instance's shape to the world pose (rotation rows and
// translation of `pose`).
void PHY_fn_vQueueShapePose(PHY_st_ShapeInstance* instance, const MATH_st_Matrix* pose);

// A new instance from the scene's shape-instance pool (zeroed, then
// initialised), or null; and its return. Returning also releases the shape.
PHY_st_ShapeInstance* PHY_fn_pTakeShapeInstance();
void PHY_fn_vReturnShapeInstance(PHY_st_ShapeInstance* instance);
// Releases the instance's shape from its actor (when both still exist) and
// forgets it.
void PHY_fn_vReleaseShapeInstance(PHY_st_ShapeInstance* instance);

// Queries of the layer shape; zeros (identity rotation) without one.
void PHY_fn_vGetShapeGlobalPosition(const PHY_st_ShapeInstance* instance, MATH_st_Vector* out);
void PHY_fn_vGetShapeLocalPosition(const PHY_st_ShapeInstance* instance, MATH_st_Vector* out);
void PHY_fn_vGetShapeLocalOrientation(const PHY_st_ShapeInstance* instance, MATH_st_Matrix* out);
void PHY_fn_vGetShapeGlobalOrientation(const PHY_st_ShapeInstance* instance, MATH_st_Matrix* out);
float PHY_fn_fGetShapeSphereRadius(const PHY_st_ShapeInstance* instance);   // 0 when not a sphere
void PHY_fn_vGetShapeBoxDimensions(const PHY_st_ShapeInstance* instance, MATH_st_Vector* out);

// A surface word of a mesh shape (one without a shape-set entry): slot 0
// is the material id of the mesh's triangle `triangle`, through its material
// slot; a mesh material has no further words. 0xFFFF for another slot, a
// shape without a mesh, a triangle out of range or a material slot past the
// mesh's material list.
uint16_t PHY_fn_uwGetMeshSurfaceWord(const PHY_st_ShapeInstance* instance, uint8_t slot, uint32_t triangle);

// Mask edits: each word = (word & ~clear) | set, then command 12 with the
// whole mask. Words 2 and 3, or words 0 and 1.
void PHY_fn_vEditShapeMaskHigh(PHY_st_ShapeInstance* instance, uint32_t set2, uint32_t clear2, uint32_t set3,
                               uint32_t clear3);
void PHY_fn_vEditShapeMaskLow(PHY_st_ShapeInstance* instance, uint32_t set0, uint32_t clear0, uint32_t set1,
                              uint32_t clear1);
// Command 12 with the four words (word 0 first).
void PHY_fn_vQueueShapeMask(PHY_st_ShapeInstance* instance, const uint32_t* mask);

void PHY_fn_vRelocateShapeInstance(PHY_st_ShapeInstance* instance);
