#pragma once
// Joint records: the engine's side of a layer joint between two actor
// records of a dynamics object (null for the world). The first byte is the
// released flag: 0 while the record holds a layer joint; the scene's break
// report sets it when the layer drops a broken joint, so the record never
// touches that joint again.
#include <cstdint>

#include "engine/math/MATH.h"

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
    uint8_t m_ucRelativePose;        // the relative pose below is set
    uint8_t m_ucType;                // engine joint type
    NxJoint* m_poJoint;              // its user data points back here
    void* m_pvEffector;              // spring-and-damper effector, none yet
    MATH_st_Matrix m_stRelativePose;
};

// Engine joint types 0 to 8 are the layer's kinds of the same number;
// type 7 and types past 8 make no joint, and neither do two world ends.
// The record comes from the engine heap; null without a scene or for a
// type without a joint. A joint that the layer refuses leaves a released
// record (a message says so).
PHY_st_JointRecord* PHY_fn_poCreateJoint(PHY_st_Scene* scene, int32_t type, PHY_st_ActorRecord* first,
                                         PHY_st_ActorRecord* second);
// Releases the layer joint (when still held) and frees the record. Null
// does nothing.
void PHY_fn_vReleaseJoint(PHY_st_JointRecord* record);
void PHY_fn_vSetJointMaxForce(PHY_st_JointRecord* record, float value);
void PHY_fn_vSetJointMaxTorque(PHY_st_JointRecord* record, float value);

// Builds joint definition `index` of the configuration for a state whose
// bodies are built: the joint, its frame (a definition whose frame has a
// row of no length gets the default frame written back), its global anchor
// and axis and its breaking limits. Null for kinds without a joint.
PHY_st_JointRecord* PHY_fn_poSetUpJoint(PHY_st_DynamicsConfig* config, uint32_t index, PHY_st_DynamicsState* state,
                                        OBJ_cl_GameObject* object);
// Rebuilds joint `index` of the state's joint array from its definition
// (the old record released, the new one at the same index).
void PHY_fn_vRebuildJoint(PHY_st_DynamicsConfig* config, uint32_t index, PHY_st_DynamicsState* state,
                          OBJ_cl_GameObject* object);
// Releases the layer joint (when still held) and marks the record
// released; the record stays in its entry.
void PHY_fn_vDropJoint(PHY_st_JointRecord* record);
// True when the record's held joint has the actor of `body` at either end.
bool PHY_fn_bJointLinks(const PHY_st_JointRecord* record, const PHY_st_ActorRecord* body);

// Relocation of a joint-array entry: the record's new place is told to
// its layer joint.
void PHY_fn_vRelocateJoint(void** slot);
