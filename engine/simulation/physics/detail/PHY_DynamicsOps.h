#pragma once
// Operations game code runs on an object's rigid bodies: on the whole
// object, on one body, on one part and on one joint of the current
// configuration. Changes go through the command queue; queries read the
// layer's actors. Without a model or the instance array an operation does
// nothing and a query answers zero (false, the zero vector, the identity
// matrix); index arguments at or above the configuration's count likewise.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct MATH_st_Quaternion;
struct OBJ_cl_GameObject;
struct PHY_st_ActorRecord;
struct PHY_st_DynamicsConfig;
struct PHY_st_DynamicsObject;
struct PHY_st_ShapeInstance;

// ---- Whole object --------------------------------------------------------------------
void PHY_fn_vSetDynamicsPose(PHY_st_DynamicsObject* dynamics, const MATH_st_Matrix* pose);                 // 22
void PHY_fn_vSetDynamicsPosition(PHY_st_DynamicsObject* dynamics, const MATH_st_Vector* position);         // 19
// Each body to its current position (zero when not dynamic) plus the vector.
void PHY_fn_vMoveDynamicsBy(PHY_st_DynamicsObject* dynamics, const MATH_st_Vector* offset);
void PHY_fn_vSetDynamicsOrientationQuat(PHY_st_DynamicsObject* dynamics, const MATH_st_Quaternion* q);     // 21
void PHY_fn_vSetDynamicsOrientation(PHY_st_DynamicsObject* dynamics, const MATH_st_Matrix* rotation);      // 20
bool PHY_fn_bAnyDynamicsBodyMoving(const PHY_st_DynamicsObject* dynamics);
// Commands 50 and 51 on the dynamic, non-kinematic bodies whose record has
// flag bit 2 clear.
void PHY_fn_vSetLinearVelocity(PHY_st_DynamicsObject* dynamics, const MATH_st_Vector* velocity);
void PHY_fn_vSetAngularVelocity(PHY_st_DynamicsObject* dynamics, const MATH_st_Vector* velocity);
// Mass-weighted means over the counting bodies (a body posed by a bone, or
// by a shape that follows a bone); the first body that does not count
// answers with its own value.
void PHY_fn_vGetMeanLinearVelocity(const PHY_st_DynamicsObject* dynamics, OBJ_cl_GameObject* object,
                                   MATH_st_Vector* out);
void PHY_fn_vGetMeanAngularVelocity(const PHY_st_DynamicsObject* dynamics, OBJ_cl_GameObject* object,
                                    MATH_st_Vector* out);
// Zero when every body counts, else the first non-counting body's angular velocity.
void PHY_fn_vGetCountingAngularVelocity(const PHY_st_DynamicsObject* dynamics, OBJ_cl_GameObject* object,
                                        MATH_st_Vector* out);
float PHY_fn_fGetMeanDynamicsMass(const PHY_st_DynamicsObject* dynamics, OBJ_cl_GameObject* object);
void PHY_fn_vAddDynamicsForce(PHY_st_DynamicsObject* dynamics, const MATH_st_Vector* force);              // 29
// Command 26 on every body with the mass divided by the body count.
void PHY_fn_vSetDynamicsTotalMass(PHY_st_DynamicsObject* dynamics, float mass);
void PHY_fn_vSetDynamicsGravity(PHY_st_DynamicsObject* dynamics, bool on);
// Every body and the extra actor.
void PHY_fn_vSetDynamicsCollisions(PHY_st_DynamicsObject* dynamics, bool enable);
// Command 54 for every ordered pair of different shapes of the object's set
// whose part instances sit on body A and on body B.
void PHY_fn_vSetDynamicsShapePairFlag(PHY_st_DynamicsObject* dynamics, uint8_t bodyA, uint8_t bodyB, bool flag);
// Command 5 for the part instance of the shape, disabling when not enabled.
void PHY_fn_vSetDynamicsShapeCollision(PHY_st_DynamicsObject* dynamics, uint8_t shapeIndex, bool enabled);
// Collisions on and awake for the chosen body, off and asleep for the others.
void PHY_fn_vSetSingleActiveBody(PHY_st_DynamicsObject* dynamics, uint8_t body);
// The body stops colliding, sleeps and turns kinematic; the joints that
// hold it are released (their records stay, marked released); its record's
// bit 1 becomes the negation of `keep`.
void PHY_fn_vDetachDynamicsBody(PHY_st_DynamicsObject* dynamics, uint8_t body, bool keep);
void PHY_fn_vSetDynamicsBodyFlag16(PHY_st_DynamicsObject* dynamics, bool on);
void PHY_fn_vSetDynamicsKinematic(PHY_st_DynamicsObject* dynamics, bool on);
void PHY_fn_vSetDynamicsContinuous(PHY_st_DynamicsObject* dynamics, bool enable);                          // 46
// Each body kinematic as its definition says.
void PHY_fn_vRestoreDynamicsKinematic(PHY_st_DynamicsObject* dynamics);
// True when some body has no actor, is not dynamic or is kinematic.
bool PHY_fn_bDynamicsNotAllSimulated(const PHY_st_DynamicsObject* dynamics);
bool PHY_fn_bDynamicsAnyGravity(const PHY_st_DynamicsObject* dynamics);

// ---- One body ----------------------------------------------------------------------------
PHY_st_ActorRecord* PHY_fn_pGetBodyInstance(const PHY_st_DynamicsObject* dynamics, uint8_t body);
uint8_t PHY_fn_ucGetCurrentBodyCount(const PHY_st_DynamicsObject* dynamics);
uint8_t PHY_fn_ucGetCurrentConfiguration(const PHY_st_DynamicsObject* dynamics);
// The current configuration entry while its bodies are made, else null; its
// first byte (the body count) is not 0 while the object is simulated.
const PHY_st_DynamicsConfig* PHY_fn_poGetCurrentConfiguration(const PHY_st_DynamicsObject* dynamics);
void PHY_fn_vSetBodyPosition(PHY_st_DynamicsObject* dynamics, uint8_t body, const MATH_st_Vector* position);
void PHY_fn_vGetBodyPosition(const PHY_st_DynamicsObject* dynamics, uint8_t body, MATH_st_Vector* out);
void PHY_fn_vGetBodyPose(const PHY_st_DynamicsObject* dynamics, uint8_t body, MATH_st_Matrix* out);
void PHY_fn_vSetBodyLinearVelocity(PHY_st_DynamicsObject* dynamics, uint8_t body, const MATH_st_Vector* v);
void PHY_fn_vGetBodyLinearVelocity(const PHY_st_DynamicsObject* dynamics, uint8_t body, MATH_st_Vector* out);
void PHY_fn_vSetBodyAngularVelocity(PHY_st_DynamicsObject* dynamics, uint8_t body, const MATH_st_Vector* v);
void PHY_fn_vGetBodyAngularVelocity(const PHY_st_DynamicsObject* dynamics, uint8_t body, MATH_st_Vector* out);
void PHY_fn_vAddBodyForce(PHY_st_DynamicsObject* dynamics, uint8_t body, const MATH_st_Vector* force);     // 29
void PHY_fn_vAddBodyTorque(PHY_st_DynamicsObject* dynamics, uint8_t body, const MATH_st_Vector* torque);   // 35
void PHY_fn_vSetBodyMass(PHY_st_DynamicsObject* dynamics, uint8_t body, float mass);
float PHY_fn_fGetBodyMassOf(const PHY_st_DynamicsObject* dynamics, uint8_t body);
void PHY_fn_vSetBodyLinearDamping(PHY_st_DynamicsObject* dynamics, uint8_t body, float value);             // 37
float PHY_fn_fGetBodyLinearDamping(const PHY_st_DynamicsObject* dynamics, uint8_t body);
void PHY_fn_vSetBodyAngularDamping(PHY_st_DynamicsObject* dynamics, uint8_t body, float value);            // 38
float PHY_fn_fGetBodyAngularDamping(const PHY_st_DynamicsObject* dynamics, uint8_t body);
void PHY_fn_vWakeBody(PHY_st_DynamicsObject* dynamics, uint8_t body, bool wake);                           // 39/40
bool PHY_fn_bBodyAwakeAndColliding(const PHY_st_DynamicsObject* dynamics, uint8_t body);
// Whether a dynamic actor is kinematic; true for anything else.
bool PHY_fn_bBodyKinematic(const PHY_st_DynamicsObject* dynamics, uint8_t body);
// The actor's centre of mass in its local frame; zero without a dynamic actor.
void PHY_fn_vGetBodyMassCentre(const PHY_st_DynamicsObject* dynamics, uint8_t body, MATH_st_Vector* out);
// Whether the actor is asleep; false without a dynamic actor.
bool PHY_fn_bBodySleeping(const PHY_st_DynamicsObject* dynamics, uint8_t body);

// ---- One part ------------------------------------------------------------------------------
uint8_t PHY_fn_ucGetCurrentPartCount(const PHY_st_DynamicsObject* dynamics);
PHY_st_ShapeInstance* PHY_fn_poGetPartInstance(const PHY_st_DynamicsObject* dynamics, uint8_t part);
PHY_st_ShapeInstance* PHY_fn_poFindPartInstanceByShape(const PHY_st_DynamicsObject* dynamics, uint8_t shape);
PHY_st_ShapeInstance* PHY_fn_poFindPartInstanceByBone(const PHY_st_DynamicsObject* dynamics, uint8_t bone);
// The body index of the instance's part definition; 0xFF when none.
uint8_t PHY_fn_ucGetPartInstanceBody(const PHY_st_DynamicsObject* dynamics, const PHY_st_ShapeInstance* instance);
void PHY_fn_vForgetPartInstance(PHY_st_DynamicsObject* dynamics, uint8_t part);
void PHY_fn_vSetPartMaterial(PHY_st_DynamicsObject* dynamics, uint8_t part, uint16_t material);            // 6
// The surface id the part's shape-set entry gives for the sub-index (ids
// above 7 use the eighth); 0 without an entry.
uint16_t PHY_fn_uwGetPartMaterialId(const PHY_st_DynamicsObject* dynamics, OBJ_cl_GameObject* object, uint8_t part,
                                    uint32_t subIndex);

// ---- One joint -----------------------------------------------------------------------------
uint8_t PHY_fn_ucGetCurrentJointCount(const PHY_st_DynamicsObject* dynamics);
// The joint record, null when out of range or not built.
void* PHY_fn_pGetJointInstance(const PHY_st_DynamicsObject* dynamics, uint8_t joint);
// Joint `joint` of the current configuration through its record's own
// operations. A joint index past the count, an entry without a record or a
// record without a layer joint changes nothing; getters then answer zero.
void PHY_fn_vSetDynamicsJointAnchor(PHY_st_DynamicsObject* dynamics, uint8_t joint, const MATH_st_Vector* anchor);
void PHY_fn_vGetDynamicsJointAnchor(const PHY_st_DynamicsObject* dynamics, uint8_t joint, MATH_st_Vector* out);
void PHY_fn_vSetDynamicsJointAxis(PHY_st_DynamicsObject* dynamics, uint8_t joint, const MATH_st_Vector* axis);
void PHY_fn_vGetDynamicsJointAxis(const PHY_st_DynamicsObject* dynamics, uint8_t joint, MATH_st_Vector* out);
float PHY_fn_fGetDynamicsJointMaxForce(const PHY_st_DynamicsObject* dynamics, uint8_t joint);
float PHY_fn_fGetDynamicsJointMaxTorque(const PHY_st_DynamicsObject* dynamics, uint8_t joint);
// The layer type; the two ends' body indexes in the current configuration
// (0xFF for the world) go to `first` and `second` when given.
int32_t PHY_fn_lGetDynamicsJointType(const PHY_st_DynamicsObject* dynamics, uint8_t joint, uint8_t* first,
                                     uint8_t* second);
// One forwarding operation for each joint setting (PHY_Joint.h).
void PHY_fn_vSetDynamicsJointLimits(PHY_st_DynamicsObject* dynamics, uint8_t joint, const MATH_st_Vector* low,
                                    const MATH_st_Vector* high);
void PHY_fn_vSetDynamicsJointMaxForce(PHY_st_DynamicsObject* dynamics, uint8_t joint, float value);
void PHY_fn_vSetDynamicsJointMaxTorque(PHY_st_DynamicsObject* dynamics, uint8_t joint, float value);
void PHY_fn_vSetDynamicsJointSpringEnabled(PHY_st_DynamicsObject* dynamics, uint8_t joint, bool on);
void PHY_fn_vSetDynamicsJointSpringTargetDeg(PHY_st_DynamicsObject* dynamics, uint8_t joint,
                                             const MATH_st_Vector* angles);
void PHY_fn_vSetDynamicsJointSpringCompressForce(PHY_st_DynamicsObject* dynamics, uint8_t joint, float value);
void PHY_fn_vSetDynamicsJointMotorVelocity(PHY_st_DynamicsObject* dynamics, uint8_t joint, float value);
void PHY_fn_vSetDynamicsJointDamperCompressForce(PHY_st_DynamicsObject* dynamics, uint8_t joint, float value);
void PHY_fn_vSetDynamicsJointDamping(PHY_st_DynamicsObject* dynamics, uint8_t joint, float value);
void PHY_fn_vSetDynamicsJointDamperSaturation(PHY_st_DynamicsObject* dynamics, uint8_t joint,
                                              const MATH_st_Vector* velocities);
