#pragma once
// Dynamics models: shared, reference-counted descriptions of how a game
// object is simulated as rigid bodies. A model holds configurations; each
// lists its bodies, the parts (collision shapes or skeleton bones) they
// carry and the joints between them. The definitions are packed (16, 12 and
// 100 bytes, no pointer) because every model of every world stays in memory,
// and every array is one engine-heap block of exactly its count.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;

// Body definition flags.
constexpr uint8_t PHY_k_BodyKinematic = 0x01;
constexpr uint8_t PHY_k_BodyGravity = 0x02;
constexpr uint8_t PHY_k_BodyPoseSourceMask = 0x0C;   // bits 2 and 3
constexpr uint8_t PHY_k_BodySimulationOnly = 0x10;   // never snapped to the animated pose
constexpr uint8_t PHY_k_BodyNoResponse = 0x40;
constexpr uint8_t PHY_k_BodyKeep = 0x80;             // copied into the actor record's bit 1

// Pose sources of a body.
constexpr uint8_t PHY_k_PoseObject = 0;
constexpr uint8_t PHY_k_PoseBone = 1;
constexpr uint8_t PHY_k_PoseShape = 2;

// The five unsigned 16-bit floats of a body definition.
enum PHY_en_BodyValue : uint8_t {
    PHY_k_BodyValueUnused = 0,      // 100.0 by default
    PHY_k_BodyMaxAngularVelocity = 1,
    PHY_k_BodySleepLinearVelocity = 2,
    PHY_k_BodySleepAngularVelocity = 3,
    PHY_k_BodyValueLast = 4,        // 0.0 by default
};

struct PHY_st_BodyDef {
    uint8_t m_ucFlags;
    uint8_t m_ucSourceIndex;        // bone (pose source 1) or shape (pose source 2)
    uint8_t m_ucParent;             // bits 0-6: body of the previous configuration
    uint8_t m_ucLinearDamping;      // value / 255
    uint8_t m_ucAngularDamping;     // value / 255
    uint8_t m_ucSpare;
    uint16_t m_auwValues[5];        // unsigned 16-bit floats (PHY_en_BodyValue)
};
static_assert(sizeof(PHY_st_BodyDef) == 16);

// Part kinds; kind 2 is stored as body index 253 and is never instantiated.
constexpr uint8_t PHY_k_PartShape = 0;
constexpr uint8_t PHY_k_PartBone = 1;
constexpr uint8_t PHY_k_PartOther = 2;
constexpr uint8_t PHY_k_PartKindTwoBody = 253;
constexpr uint8_t PHY_k_NoBody = 0xFF;
constexpr uint8_t PHY_k_PartFlagBone = 0x01;
constexpr uint8_t PHY_k_PartFlagCopied = 0x02;       // copied into the part instance
constexpr uint8_t PHY_k_PartFlagWritten = 0x80;      // set by every writer

struct PHY_st_PartDef {
    uint8_t m_ucBodyIndex;          // 0xFF none; 253 kind 2
    uint8_t m_ucFlags;
    uint8_t m_ucSourceIndex;        // shape (kind 0) or bone (kind 1)
    uint8_t m_ucBoneIndex;          // the bone a shape part follows; 0xFF none
    float m_fDensity;
    uint8_t m_ucThree;              // always 3
    uint8_t m_aucSpare[3];
};
static_assert(sizeof(PHY_st_PartDef) == 12);

// Halves of a joint definition, single values.
enum PHY_en_JointHalf : uint8_t {
    PHY_k_JointSpring = 0,
    PHY_k_JointMotorVelocity,
    PHY_k_JointDamper,
    PHY_k_JointDamping,
    PHY_k_JointBreakForce,
    PHY_k_JointBreakTorque,
};
// Vectors of a joint definition: three floats, or three halves for limits.
enum PHY_en_JointVector : uint8_t {
    PHY_k_JointFrameRow0 = 0,
    PHY_k_JointFrameRow1,
    PHY_k_JointFrameRow2,
    PHY_k_JointAnchorOffset,
    PHY_k_JointSpringAngles,        // degrees
    PHY_k_JointDamperSaturation,
    PHY_k_JointLowLimit,
    PHY_k_JointHighLimit,
};
constexpr uint8_t PHY_k_JointKindCount = 7;   // kinds from 7 on create no joint

struct PHY_st_JointDef {
    uint8_t m_ucKind;               // bits 0-6
    uint8_t m_ucFirstBody;          // at or above the body count: the world
    uint8_t m_ucSecondBody;
    uint8_t m_ucAnchorBone;
    uint16_t m_auwLowLimit[3];      // IEEE halves
    uint16_t m_auwHighLimit[3];
    float m_afFrame[3][3];
    float m_afAnchorOffset[3];      // in the joint frame
    float m_afSpringAngles[3];      // degrees
    uint16_t m_uwSpring;
    uint16_t m_uwMotorVelocity;
    float m_afDamperSaturation[3];  // first and third used
    uint16_t m_uwDamper;
    uint16_t m_uwDamping;
    uint16_t m_uwBreakForce;
    uint16_t m_uwBreakTorque;
};
static_assert(sizeof(PHY_st_JointDef) == 100);

constexpr uint8_t PHY_k_ConfigFlag = 0x01;   // from the data; cleared when the arrays are freed

struct PHY_st_DynamicsConfig {
    uint8_t m_ucBodyCount;
    uint8_t m_ucPartCount;
    uint8_t m_ucJointCount;
    uint8_t m_ucFlags;
    PHY_st_BodyDef* m_pstBodies;    // null when the count is 0
    PHY_st_PartDef* m_pstParts;
    PHY_st_JointDef* m_pstJoints;
};

struct PHY_st_DynamicsModel {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucConfigCount;
    uint8_t m_ucSpare;
    PHY_st_DynamicsConfig* m_pstConfigs;   // null when the count is 0
};

// The engine's built-in default model, never cleared from the loader's
// address table when released; null until one is made.
extern PHY_st_DynamicsModel* PHY_g_pstDefaultDynamicsModel;

// ---- Values ----------------------------------------------------------------------
// Engine joint type of a joint kind; -1 for kinds from 7 on.
int32_t PHY_fn_lJointKindToType(uint8_t kind);
void PHY_fn_vVec3ToHalf3(uint16_t* halves, const MATH_st_Vector* vector);
void PHY_fn_vHalf3ToVec3(MATH_st_Vector* vector, const uint16_t* halves);

// ---- Models and configurations ---------------------------------------------------
// `count` empty configurations, reference count 0.
PHY_st_DynamicsModel* PHY_fn_poNewDynamicsModel(uint8_t count);
// Appends an empty configuration and answers it; null when the model already
// holds 255.
PHY_st_DynamicsConfig* PHY_fn_pstAddDynamicsConfig(PHY_st_DynamicsModel* model);
// Stores the counts, clears the flags, allocates the arrays and fills them
// with defaults. Arrays the configuration held are freed first.
void PHY_fn_vInitDynamicsArrays(PHY_st_DynamicsConfig* config, uint8_t bodies, uint8_t parts, uint8_t joints);
// Frees the three arrays, zeroes the counts and clears flag bit 0.
void PHY_fn_vFreeDynamicsArrays(PHY_st_DynamicsConfig* config);
// The model built from an object's skeleton (the collision object's model
// entries) and its collision-shape set; null when nothing is to simulate.
PHY_st_DynamicsModel* PHY_fn_poNewDefaultDynamicsModel(OBJ_cl_GameObject* object);
// Drops one reference; at zero clears the loader's entry of the model
// (except for the built-in default) and frees it. Null does nothing.
void PHY_fn_vReleaseDynamicsModel(PHY_st_DynamicsModel* model);

// ---- Defaults ---------------------------------------------------------------------
void PHY_fn_vDefaultBodyDef(PHY_st_BodyDef* body);
void PHY_fn_vDefaultPartDef(PHY_st_PartDef* part);
void PHY_fn_vDefaultJointDef(PHY_st_JointDef* joint);

// ---- Editing (arrays stay exactly as long as their counts) -----------------------
// Insertions clamp the index to the count, removals to the last element;
// removing from an empty array does nothing; the array is freed when it
// becomes empty. A full array (255) takes no more.
PHY_st_BodyDef* PHY_fn_pInsertBodyDef(PHY_st_DynamicsConfig* config, uint32_t index);
// With `fix`, parts on the removed body and joints naming it are removed,
// and greater body indexes in parts and joints drop by 1.
void PHY_fn_vRemoveBodyDef(PHY_st_DynamicsConfig* config, uint32_t index, bool fix);
// Swaps a body with its predecessor (`up`) or successor; with `fix` the two
// indexes are swapped wherever parts and joints name them.
void PHY_fn_vSwapBodyDefs(PHY_st_DynamicsConfig* config, uint32_t index, bool up, bool fix);
PHY_st_PartDef* PHY_fn_pInsertPartDef(PHY_st_DynamicsConfig* config, uint32_t index);
void PHY_fn_vRemovePartDef(PHY_st_DynamicsConfig* config, uint32_t index);
PHY_st_JointDef* PHY_fn_pInsertJointDef(PHY_st_DynamicsConfig* config, uint32_t index);
void PHY_fn_vRemoveJointDef(PHY_st_DynamicsConfig* config, uint32_t index);
// Appends a body posed by shape `shape` and a part putting the shape on it.
void PHY_fn_vAddShapeBody(PHY_st_DynamicsConfig* config, uint8_t shape);

// ---- Bounded accessors: null when the index is at or above the count ---------------
PHY_st_DynamicsConfig* PHY_fn_pstGetDynamicsConfig(const PHY_st_DynamicsModel* model, uint32_t index);
PHY_st_BodyDef* PHY_fn_pstGetBodyDef(const PHY_st_DynamicsConfig* config, uint32_t index);
PHY_st_PartDef* PHY_fn_pstGetPartDef(const PHY_st_DynamicsConfig* config, uint32_t index);
PHY_st_JointDef* PHY_fn_pstGetJointDef(const PHY_st_DynamicsConfig* config, uint32_t index);

uint8_t PHY_fn_ucGetPartKind(const PHY_st_PartDef* part);
void PHY_fn_vSetPartKind(PHY_st_PartDef* part, uint8_t kind);
uint8_t PHY_fn_ucGetPoseSource(const PHY_st_BodyDef* body);
void PHY_fn_vSetPoseSource(PHY_st_BodyDef* body, uint8_t source);
float PHY_fn_fGetBodyValue(const PHY_st_BodyDef* body, PHY_en_BodyValue which);
void PHY_fn_vSetBodyValue(PHY_st_BodyDef* body, PHY_en_BodyValue which, float value);
float PHY_fn_fGetLinearDamping(const PHY_st_BodyDef* body);
float PHY_fn_fGetAngularDamping(const PHY_st_BodyDef* body);
void PHY_fn_vGetJointVector(const PHY_st_JointDef* joint, PHY_en_JointVector which, MATH_st_Vector* out);
void PHY_fn_vSetJointVector(PHY_st_JointDef* joint, PHY_en_JointVector which, const MATH_st_Vector* value);
float PHY_fn_fGetJointHalf(const PHY_st_JointDef* joint, PHY_en_JointHalf which);
void PHY_fn_vSetJointHalf(PHY_st_JointDef* joint, PHY_en_JointHalf which, float value);

// ---- Relocation --------------------------------------------------------------------
void PHY_fn_vRelocateDynamicsModel(PHY_st_DynamicsModel* model);
// Translates a model pointer held in another record, then runs the model's
// step; values at or below 0x2000 are not pointers.
void PHY_fn_vRelocateDynamicsModelRef(PHY_st_DynamicsModel** slot);
