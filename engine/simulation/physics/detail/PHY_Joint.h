#pragma once
// Joint records: the engine's side of a layer joint between two actor
// records of a dynamics object (null for the world). The first byte is the
// released flag: 0 while the record holds a layer joint; the scene's break
// report sets it when a joint breaks and hands the joint to the next flush
// for release, so the record never touches that joint again.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

class NxJoint;
struct PHY_st_ActorRecord;
struct PHY_st_DynamicsConfig;
struct PHY_st_DynamicsState;
struct PHY_st_JointDef;
struct PHY_st_Scene;
struct OBJ_cl_GameObject;

struct PHY_st_JointRecord {
    uint8_t m_ucReleased;            // 1: holds no layer joint
    uint8_t m_ucIndex;               // the joint definition's index
    uint8_t m_ucRelativePose;        // the relative pose below is set (fixed joints)
    uint8_t m_ucType;                // engine joint type
    NxJoint* m_poJoint;              // its user data points back here
    void* m_pvEffector;              // spring-and-damper effector of the sliding types, else null
    MATH_st_Matrix m_stRelativePose;  // identity; a fixed joint's second body offset from its first
};

struct PHY_st_Pool;

// ---- The joint pool -----------------------------------------------------------------------------------
// The scene's pool of PHY_k_JointPoolSize records (PHY_Scene.h), made and
// discarded with the scene: every slot free in index order at first.
PHY_st_Pool* PHY_fn_pstNewJointPool();
// Engine joint types 0 to 9 are the layer's kinds of the same number;
// type 7 and types past 9 make no joint, and neither do two world ends.
// The sliding types (0 prismatic, 2 cylindrical, 4 point-on-line) also get a
// spring-and-damper effector between the same actors, inactive until set.
// The record is taken from the scene's pool: null without a scene, for a
// type without a joint or when the pool is full. A joint that the layer
// refuses leaves a released record (a message says so).
PHY_st_JointRecord* PHY_fn_poAllocJoint(PHY_st_Scene* scene, int32_t type, PHY_st_ActorRecord* first,
                                        PHY_st_ActorRecord* second);
// The name the dynamics objects use for the same.
PHY_st_JointRecord* PHY_fn_poCreateJoint(PHY_st_Scene* scene, int32_t type, PHY_st_ActorRecord* first,
                                         PHY_st_ActorRecord* second);
// A joint between the first two bodies of a list; null for fewer than two.
PHY_st_JointRecord* PHY_fn_poCreateJointOnFirstBodies(PHY_st_ActorRecord* const* bodies, uint32_t count,
                                                      int32_t type);
// Releases the layer joint and its effector (when still held) and gives the
// record back to the pool. Null does nothing.
void PHY_fn_vReleaseJoint(PHY_st_JointRecord* record);
// Pool look-ups: the record of an index (null at or past the capacity), the
// index of a record (0xFFFF when it is not the pool's) and the free count.
PHY_st_JointRecord* PHY_fn_poJointByIndex(uint32_t index);
uint32_t PHY_fn_ulJointIndex(const PHY_st_JointRecord* record);
uint16_t PHY_fn_uwJointPoolFreeCount();
// Relocation of the pool's used records: each layer joint is told its
// record's new place.
void PHY_fn_vRelocateJointPool(PHY_st_Pool* pool);
void PHY_fn_vRelocateJointBackPointer(PHY_st_JointRecord* record);

// ---- Geometry and queries (nothing on a released record) ----------------------------------------------
void PHY_fn_vSetJointGlobalAnchor(PHY_st_JointRecord* record, const MATH_st_Vector* anchor);
void PHY_fn_vGetJointGlobalAnchor(PHY_st_JointRecord* record, MATH_st_Vector* out);
void PHY_fn_vSetJointGlobalAxis(PHY_st_JointRecord* record, const MATH_st_Vector* axis);
void PHY_fn_vGetJointGlobalAxis(PHY_st_JointRecord* record, MATH_st_Vector* out);
// Spherical joints only.
void PHY_fn_vSetJointSwingAxis(PHY_st_JointRecord* record, const MATH_st_Vector* axis);
// The layer's joint type; 0xFFFFFFFF for a released record or none.
uint32_t PHY_fn_ulGetJointType(PHY_st_JointRecord* record);
// The engine actor record at either end; null for the world or a released
// record.
PHY_st_ActorRecord* PHY_fn_poGetJointFirstActorRecord(PHY_st_JointRecord* record);
PHY_st_ActorRecord* PHY_fn_poGetJointSecondActorRecord(PHY_st_JointRecord* record);
// Breaking limits; a value at or below 0 means never to break.
void PHY_fn_vSetJointMaxForce(PHY_st_JointRecord* record, float value);
void PHY_fn_vSetJointMaxTorque(PHY_st_JointRecord* record, float value);

// The settings below act by the joint's layer type and do nothing on a
// released record or a type they do not apply to. Angles are in degrees.
// Limits from a low and a high vector: revolute x (the high never below the
// low), spherical twist x and swing max(y, 0), distance z (minimum at least
// 0, a maximum below the minimum taken as the minimum), the sliding and fixed
// types z along the axis through the anchor (at least 0.0001 either side),
// replacing the limits set before.
void PHY_fn_vSetJointLimits(PHY_st_JointRecord* record, const MATH_st_Vector* low, const MATH_st_Vector* high);
// The limits back, in the setter's units: revolute (low, 0, 0) and
// (high, 0, 0); spherical (twist low, 0, 0) and (twist high, swing, 0);
// distance (0, 0, minimum) and (0, 0, maximum); the sliding types the
// lower and the higher plane offset along the axis in z; a fixed joint all
// zero. Point-in-plane joints write nothing.
void PHY_fn_vGetJointLimits(PHY_st_JointRecord* record, MATH_st_Vector* low, MATH_st_Vector* high);
// The spring of revolute, spherical (twist) and distance joints; switching an
// effector off empties its spring and damper, switching it on changes nothing.
void PHY_fn_vSetJointSpringEnabled(PHY_st_JointRecord* record, bool on);
// Spring target y (revolute, spherical twist, distance); an effector takes
// the three spring distances.
void PHY_fn_vSetJointSpringTargetDeg(PHY_st_JointRecord* record, const MATH_st_Vector* angles);
// Effector only: the spring's and the damper's greatest compress force.
void PHY_fn_vSetJointSpringCompressForce(PHY_st_JointRecord* record, float value);
void PHY_fn_vSetJointDamperCompressForce(PHY_st_JointRecord* record, float value);
// The spring constant; an effector's greatest stretch force.
void PHY_fn_vSetJointMotorVelocity(PHY_st_JointRecord* record, float value);
// The spring's damper; an effector's damper greatest stretch force.
void PHY_fn_vSetJointDamping(PHY_st_JointRecord* record, float value);
// Effector only: the damper's compress (x) and stretch (z) saturation
// velocities.
void PHY_fn_vSetJointDamperSaturation(PHY_st_JointRecord* record, const MATH_st_Vector* velocities);

// Getters of the values above. The spring switch of an effector is whether
// any of its four forces is above zero. The spring vector: an effector's
// three distances, else (low limit, target, high limit). The damper vector:
// an effector's compress and stretch velocities in y and z (x untouched),
// else the spring vector. The two compress forces read 0 on revolute,
// spherical and distance joints.
bool PHY_fn_bGetJointSpringEnabled(PHY_st_JointRecord* record);
void PHY_fn_vGetJointSpringVector(PHY_st_JointRecord* record, MATH_st_Vector* out);
void PHY_fn_vGetJointDamperVector(PHY_st_JointRecord* record, MATH_st_Vector* out);
float PHY_fn_fGetJointSpringCompressForce(PHY_st_JointRecord* record);
float PHY_fn_fGetJointDamperCompressForce(PHY_st_JointRecord* record);
float PHY_fn_fGetJointSpringStiffness(PHY_st_JointRecord* record);
float PHY_fn_fGetJointDamping(PHY_st_JointRecord* record);

// The joint operations the AI natives pass their arguments to.
// The descriptor rebuilt from two vectors: the limits become the low and the
// high vector, as PHY_fn_vSetJointLimits takes them.
void PHY_fn_vRebuildJointFromVectors(PHY_st_JointRecord* record, const MATH_st_Vector* low,
                                     const MATH_st_Vector* high);
// The descriptor rebuilt from a vector and a value: the global axis becomes
// the vector (one of no length keeps the axis) and the limits span -value
// to +value on every component.
void PHY_fn_vRebuildJointFromVectorB(PHY_st_JointRecord* record, const MATH_st_Vector* axis, float value);
// The spring's value beside its constant: the damper (PHY_fn_vSetJointDamping).
void PHY_fn_vSetJointSpringValue(PHY_st_JointRecord* record, float value);
// The effector's damper: its compress and stretch saturation velocities.
void PHY_fn_vSetJointEffectorDamper(PHY_st_JointRecord* record, float compress, float stretch);
// The two further settings: the spring's and the damper's greatest compress force.
void PHY_fn_vSetJointSettingA(PHY_st_JointRecord* record, float value);
void PHY_fn_vSetJointSettingB(PHY_st_JointRecord* record, float value);

// Builds joint definition `index` of the configuration for a state whose
// bodies are built: the joint, its frame (a definition whose frame has a
// row of no length gets the default frame written back), its global anchor
// and axis, its limits (none for type 8), its breaking limits and, when any
// of its spring, motor, damper and damping values is above 0, its spring and
// damper (else the spring is switched off). Null for kinds without a joint.
PHY_st_JointRecord* PHY_fn_poSetUpJoint(PHY_st_DynamicsConfig* config, uint32_t index, PHY_st_DynamicsState* state,
                                        OBJ_cl_GameObject* object);
// Rebuilds joint `index` of the state's joint array from its definition
// (the old record released, the new one at the same index).
void PHY_fn_vRebuildJoint(PHY_st_DynamicsConfig* config, uint32_t index, PHY_st_DynamicsState* state,
                          OBJ_cl_GameObject* object);
// Releases the layer joint and its effector (when still held) and marks the
// record released; the record stays in its entry. While commands are
// recorded the release waits for the next flush.
void PHY_fn_vDropJoint(PHY_st_JointRecord* record);
// True when the record's held joint has the actor of `body` at either end.
bool PHY_fn_bJointLinks(const PHY_st_JointRecord* record, const PHY_st_ActorRecord* body);

// Relocation of a joint-array entry: the record's new place is told to
// its layer joint.
void PHY_fn_vRelocateJoint(void** slot);
