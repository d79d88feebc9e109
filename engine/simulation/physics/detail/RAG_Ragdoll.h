#pragma once
// Ragdolls: a game object whose dynamics bodies carry sphere and capsule
// shapes on its bones becomes a chain of free bodies joined by revolute and
// spherical joints, and back. AI code describes the chain in one of four
// templates; a ragdoll made for a template then walks through its states,
// driven by two steps of the dynamics tasks: RAG_fn_vUpdate before the
// simulation and RAG_fn_vUpdateAfterFetch after its results are fetched.
//
// A bone is named by the bone index its shape instance carries. Its
// collision frame is the bone's world matrix moved to its shape's centre:
// the object's shape-set primitive of that shape placed on the bone, or,
// for a shape without one, the pose the dynamics side keeps it at.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

class NxActor;
class NxJoint;
struct OBJ_cl_GameObject;
struct PHY_st_ActorRecord;
struct PHY_st_ShapeInstance;

constexpr uint32_t RAG_k_Templates = 4;
constexpr uint32_t RAG_k_Parts = 16;
constexpr uint8_t RAG_k_None = 255;

// States: low nibble the current one, high nibble the requested one.
constexpr uint8_t RAG_k_Following = 0;
constexpr uint8_t RAG_k_Simulating = 1;
constexpr uint8_t RAG_k_Settling = 2;
constexpr uint8_t RAG_k_Released = 3;
constexpr uint8_t RAG_k_NotStarted = 4;

// Flag bits.
constexpr uint8_t RAG_k_ImpulsePending = 0x01;
constexpr uint8_t RAG_k_JointsBuilt = 0x02;
constexpr uint8_t RAG_k_Gravity = 0x04;
constexpr uint8_t RAG_k_OverlapTest = 0x20;
constexpr uint8_t RAG_k_OverlapFound = 0x40;

constexpr uint8_t RAG_k_Revolute = 0;
constexpr uint8_t RAG_k_Spherical = 1;

struct RAG_st_TemplatePart {
    uint8_t m_ucFirstBone;       // its body is the joint's first actor; its frame carries the axis
    uint8_t m_ucSecondBone;      // its body is the second actor; the joint sits at its position
    uint8_t m_ucJointType;       // 0 revolute, 1 spherical, others no joint
    MATH_st_Vector m_stAxis;     // in the first bone's collision frame
    float m_fP0;                 // revolute: low limit (radians, from rest); spherical: swing spring (on above 0)
    float m_fP1;                 // revolute: high limit; spherical: swing limit
    float m_fP2;                 // spherical: twist limit (-p2 to +p2)
    float m_fP3;                 // spherical: twist spring (on above 0)
    MATH_st_Vector m_stSwingAxis;
};

struct RAG_st_Template {
    uint8_t m_ucPartCount;       // part slots to scan, at most 16
    uint16_t m_uwPartMask;       // bit i: part i is defined
    RAG_st_TemplatePart m_astParts[RAG_k_Parts];
};

struct RAG_st_TemplateTable {
    RAG_st_Template m_astTemplates[RAG_k_Templates];
    uint16_t m_uwUsedMask;       // bit i: template i in use
};

struct RAG_st_Ragdoll {
    PHY_st_ActorRecord* m_apstBodyRecords[RAG_k_Parts];   // the object's dynamics body of each matched bone
    PHY_st_ShapeInstance* m_apstShapes[RAG_k_Parts];      // its shape on the bone
    NxJoint* m_apoJoints[RAG_k_Parts];                    // by template part
    NxActor* m_apoBodies[RAG_k_Parts];                    // the ragdoll's own bodies, by bone
    uint8_t m_aucBones[RAG_k_Parts];                      // the bone list
    MATH_st_Vector m_astRecorded[RAG_k_Parts];            // collision-frame positions of the last followed frame
    uint8_t m_ucBoneCount;
    uint8_t m_ucTemplate;
    uint8_t m_ucState;
    uint8_t m_ucFlags;
    uint8_t m_ucRootIndex;                                 // 255 none
    uint8_t m_ucImpulseBone;
    uint8_t m_ucZero;
    uint8_t m_ucRequestedRoot;                             // 255 none
    MATH_st_Vector m_stImpulse;
    MATH_st_Vector m_stImpulsePoint;
    float m_afRestAngles[RAG_k_Parts];
    float m_fFrameTime;                                    // seconds; 1/30 at first
    float m_fRestFactor;                                   // 0.02 at first
    float m_fTakeOverFactor;                               // 0 at first
    uint64_t m_ullLastUpdate;                              // milliseconds of game time
    OBJ_cl_GameObject* m_poObject;
};

inline uint8_t RAG_fn_ucCurrentState(const RAG_st_Ragdoll* r) { return r->m_ucState & 0x0F; }
inline uint8_t RAG_fn_ucRequestedState(const RAG_st_Ragdoll* r) { return r->m_ucState >> 4; }
inline void RAG_fn_vRequestState(RAG_st_Ragdoll* r, uint8_t state) {
    r->m_ucState = static_cast<uint8_t>((r->m_ucState & 0x0F) | (state << 4));
}

// ---- Templates ---------------------------------------------------------------------------------------
// Module start allocates the table, the physics reset clears it, the module
// stop frees it.
extern RAG_st_TemplateTable* RAG_g_pstTemplateTable;
void RAG_fn_vAllocTemplateTable();
void RAG_fn_vClearTemplateTable();
void RAG_fn_vFreeTemplateTable();
void RAG_fn_vRelocateTemplateTable();
// The lowest free template, its part count stored; 255 when all four are in
// use, when there is no table, or for a part count above 16 (with a message).
uint8_t RAG_fn_ucAllocTemplate(uint8_t partCount);
// A template in use, or null.
RAG_st_Template* RAG_fn_pstGetTemplate(uint8_t index);

// ---- Ragdolls ----------------------------------------------------------------------------------------
// A ragdoll for the object on a template in use (current state 4, requested
// 0), kept in the object's dynamics record when it has a rigid one (a
// ragdoll it held before is deleted). Null, with a message, for an index
// outside 0 to 3 or a template not in use.
RAG_st_Ragdoll* RAG_fn_pstCreateRagdoll(OBJ_cl_GameObject* object, uint8_t templateIndex);
// Joints, bodies, then the record. Null does nothing.
void RAG_fn_vDeleteRagdoll(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vUpdate(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vUpdateAfterFetch(RAG_st_Ragdoll* ragdoll);
// The steps' parts, for the frame steps and the AI natives.
bool RAG_fn_bMatchBones(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vFollowAnimation(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vCreateBodies(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vCreateJoints(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vReleaseJoints(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vReleaseBodies(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vClampVelocities(RAG_st_Ragdoll* ragdoll);
void RAG_fn_vApplyImpulse(RAG_st_Ragdoll* ragdoll);
bool RAG_fn_bSettle(RAG_st_Ragdoll* ragdoll);
uint32_t RAG_fn_ulOverlapMask(RAG_st_Ragdoll* ragdoll);
// Contact collection of the object's rigid dynamics record on or off, with
// the actor groups of its bodies and of the ragdoll's (command 47: 2 on, 1
// off).
void RAG_fn_vSetContactCollection(RAG_st_Ragdoll* ragdoll, bool on);
// Command 25 for the ragdoll body of a bone; nothing for a bone it lacks.
void RAG_fn_vSetBoneMass(RAG_st_Ragdoll* ragdoll, uint8_t boneId, float mass);
void RAG_fn_vSetTargetBone(RAG_st_Ragdoll* ragdoll, uint8_t boneId);
// An impulse for the next simulating step: at a point, on a bone (255 none).
void RAG_fn_vSetImpulse(RAG_st_Ragdoll* ragdoll, const MATH_st_Vector* impulse, const MATH_st_Vector* point,
                        uint8_t boneId);
// The AI's release of an object's ragdoll: a value other than 0 asks it to
// give its bodies back (requested state 3), 0 to follow the animation again
// (requested state 0). Nothing for an object without a ragdoll.
void RAG_fn_vRagdollOperation(OBJ_cl_GameObject* object, uint32_t value);
void RAG_fn_vRelocateRagdoll(RAG_st_Ragdoll* ragdoll);
