#pragma once
// Actor records: every layer actor the engine creates is paired with a
// record taken from the scene's actor pool (4096 records), and the actor's
// user data points back to it. Creation calls the layer directly; release
// and every change afterwards go through the command queue.
#include <cstdint>

#include "engine/foundation/math/MATH.h"
#include "engine/simulation/physics/detail/PHY_Records.h"

class NxActor;
struct NxShapeDesc;
struct PHY_st_Scene;

constexpr float PHY_k_ActorPushValue = 100.0f;

// Takes a record from the scene's pool (push value 100, push frame 0, owner
// null, index 255, flags 0); null when there is no scene or the pool is
// exhausted (nothing changes then).
PHY_st_ActorRecord* PHY_fn_pTakeActorRecord();

// An empty dynamic body, kinematic until its creator clears the flag, at
// the pose (identity when null). Null when no record or no actor could be
// had; a record whose actor the layer refused goes back to the pool.
PHY_st_ActorRecord* PHY_fn_pNewBodyActor(const MATH_st_Matrix* pose);
// A static actor with the one shape of the description.
PHY_st_ActorRecord* PHY_fn_pNewShapeActor(PHY_st_Scene* scene, NxShapeDesc* shape, const MATH_st_Matrix* pose);
// A record for an actor made elsewhere (ragdolls): group 1, user data the
// record. Null for a null actor or an exhausted pool.
PHY_st_ActorRecord* PHY_fn_pWrapActor(NxActor* actor);
// Creates the record's actor from one shape: a body (kinematic at once)
// when `dynamic` is asked and the shape is not a triangle mesh, else a
// static actor. The shape's visualisation flag is cleared. The record keeps
// a null actor when the layer refuses it.
void PHY_fn_vCreateActorFromShape(PHY_st_ActorRecord* record, NxShapeDesc* shape, bool dynamic,
                                  const MATH_st_Matrix* pose);

// Pushes the release command and gives the record back to the pool. A null
// record or one without an owner is left alone (it stays taken until the
// scene is reset).
void PHY_fn_vReleaseActor(PHY_st_ActorRecord* record);

// Pose and velocity reads. Without a record or an actor they answer the
// identity rotation (matrices) or zero; a static actor has translation 0.
void PHY_fn_vGetActorPosition(const PHY_st_ActorRecord* record, MATH_st_Matrix* out);
void PHY_fn_vGetActorOrientation(const PHY_st_ActorRecord* record, MATH_st_Matrix* out);
void PHY_fn_vGetActorWorldPosition(const PHY_st_ActorRecord* record, MATH_st_Vector* out);
void PHY_fn_vGetActorLinearVelocity(const PHY_st_ActorRecord* record, MATH_st_Vector* out);
bool PHY_fn_bActorMoving(const PHY_st_ActorRecord* record);

// Command wrappers: each pushes nothing when the record or its actor is
// null. Matrices are engine matrices (rows are the axes, translation last).
// 18: the actor is released at the command; the record forgets its actor
// and owner at once.
void PHY_fn_vQueueActorRelease(PHY_st_ActorRecord* record);
void PHY_fn_vQueueActorPosition(PHY_st_ActorRecord* record, const MATH_st_Vector* position);        // 19
void PHY_fn_vQueueActorOrientation(PHY_st_ActorRecord* record, const MATH_st_Matrix* rotation);     // 20
void PHY_fn_vQueueActorPose(PHY_st_ActorRecord* record, const MATH_st_Matrix* pose);                // 22
// 26: mass m and inertia m * (x, y, z).
void PHY_fn_vQueueScaledActorVector(PHY_st_ActorRecord* record, float magnitude, const MATH_st_Vector* vector);
void PHY_fn_vQueueActorMassOffsetGlobal(PHY_st_ActorRecord* record, const MATH_st_Vector* offset);  // 27
void PHY_fn_vQueueActorMassOffsetLocal(PHY_st_ActorRecord* record, const MATH_st_Vector* offset);   // 28
void PHY_fn_vQueueActorForce(PHY_st_ActorRecord* record, const MATH_st_Vector* force);              // 29
// 31 to 34 by the two flags: a force (mode 0) or an impulse (mode 1).
void PHY_fn_vQueueActorForceAtPos(PHY_st_ActorRecord* record, const MATH_st_Vector* force,
                                  const MATH_st_Vector* position, bool localForce, bool localPosition);
void PHY_fn_vQueueActorImpulseAtPos(PHY_st_ActorRecord* record, const MATH_st_Vector* impulse,
                                    const MATH_st_Vector* position, bool localForce, bool localPosition);
// With `torque`: a torque impulse (35 world, 36 local); without: an impulse
// at the centre of mass (32 world force, 34 local force).
void PHY_fn_vQueueActorImpulse(PHY_st_ActorRecord* record, const MATH_st_Vector* impulse, bool local, bool torque);
void PHY_fn_vQueueActorTorque(PHY_st_ActorRecord* record, const MATH_st_Vector* torque);            // 35
void PHY_fn_vQueueActorGravity(PHY_st_ActorRecord* record, bool on);                 // 41/42, flag 1
void PHY_fn_vQueueActorFreezeRotation(PHY_st_ActorRecord* record, bool freeze);      // 41/42, 0x10 and 0x20
void PHY_fn_vQueueActorKinematic(PHY_st_ActorRecord* record, bool kinematic);        // 41/42, 0x80
// 43 (set: no response to contacts) or 44 (clear), actor flag 2.
void PHY_fn_vQueueActorResponse(PHY_st_ActorRecord* record, bool disable);
void PHY_fn_vQueueActorLinearVelocity(PHY_st_ActorRecord* record, const MATH_st_Vector* velocity);  // 50
void PHY_fn_vQueueActorAngularVelocity(PHY_st_ActorRecord* record, const MATH_st_Vector* velocity); // 51

// Engine matrix and vector to the layer's pose, and back (rotation
// transposed: the layer's columns are the engine's rows).
struct NxMat34;
void PHY_fn_vMatrixToPose(const MATH_st_Matrix* matrix, NxMat34* pose);
void PHY_fn_vPoseToMatrix(const NxMat34* pose, MATH_st_Matrix* matrix);
