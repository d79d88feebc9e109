#pragma once
// Dynamics objects: what a game object simulated as rigid bodies holds in
// its dynamics slot. The record ties the object to a shared dynamics model
// (one reference) and keeps the live instances of one configuration: an
// actor record per body, a shape instance per part and a joint per joint
// definition. Every change to the physics layer goes through the command
// queue. The slot holds either this record (kind 0) or the second kind
// (kind 1), which only shares the first byte and the model.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/physics/detail/PHY_DynamicsModel.h"
#include "engine/simulation/physics/detail/PHY_Records.h"

struct BAS_st_ArrayBase;
struct OBJ_cl_GameObject;
struct PHY_st_ControllerRecord;
struct PHY_st_ForceField;

constexpr uint8_t PHY_k_DynamicsRigid = 0;
constexpr uint8_t PHY_k_DynamicsSecond = 1;

// The report block of a state: a flag byte, a signed value (-1 when
// emptied) and two growable arrays.
struct PHY_st_DynamicsReports {
    uint8_t m_ucFlag;
    uint8_t m_ucSpare;
    int16_t m_wValue;
    BAS_st_ArrayBase* m_pstFirst;
    BAS_st_ArrayBase* m_pstSecond;
};

// State flags.
constexpr uint8_t PHY_k_StateMassFromShapes = 0x04;   // some part is not a flagged primitive

struct PHY_st_DynamicsState {
    uint8_t m_ucConfig;                       // current configuration
    uint8_t m_ucSnapPending;                  // snap the bodies at the next update
    uint8_t m_aucSpare[2];
    PHY_st_ActorRecord** m_ppstBodies;        // one per body (null entries allowed)
    PHY_st_ShapeInstance** m_ppstParts;       // one per part
    void** m_ppvJoints;                       // one joint record per joint definition
    PHY_st_DynamicsReports m_stReports;
    PHY_st_ActorRecord* m_pstExtraActor;      // carries shapes added without a body
    BAS_st_ArrayBase* m_pstArray;               // emptied by every reset and fetch
    void* m_pvRagdoll;
    PHY_st_ControllerRecord* m_pstController;
    uint8_t m_ucFlags;
    uint8_t m_aucSpare2[3];
};

// Record flags.
constexpr uint8_t PHY_k_DynamicsActive = 0x01;
constexpr uint8_t PHY_k_DynamicsRebuildJoints = 0x02;

// A contact of the object's bodies as the AI's contact watches read it: the
// other object, a key, two values, the kind bits (0x01, 0x02, 0x04) and a
// flag byte.
struct PHY_st_DynamicsContact {
    OBJ_cl_GameObject* m_poOther;
    uint8_t m_ucKey;
    uint8_t m_ucValueA;
    uint8_t m_ucValueB;
    uint8_t m_ucKindBits;
    uint8_t m_ucFlag;
};

struct PHY_st_DynamicsObject {
    uint8_t m_ucKind;                         // first byte: 0 this record, 1 the second kind
    uint8_t m_ucAttachedToPosition;           // 1: m_pvAttachment is a position, 0: a matrix
    uint8_t m_aucSpare[2];
    PHY_st_DynamicsState m_stState;
    PHY_st_DynamicsModel* m_pstModel;         // one reference held
    uint8_t m_ucFlags;
    uint8_t m_aucSpare2[3];
    void* m_pvAttachment;                     // the object's transform
    float m_fTime;                            // kind 1: its second word, cleared on activation
    PHY_st_ForceField* m_pstZone;             // kind 1: the dynamics zone it refers to (one reference held)
    BAS_st_Array<PHY_st_DynamicsContact> m_stContacts;   // kind 0: this frame's contacts
};

// ---- Records -----------------------------------------------------------------------
// Initialises a state without releasing anything (snap pending set when it
// still held instance arrays).
void PHY_fn_vResetDynamicsHeader(PHY_st_DynamicsState* state);
// A new kind-0 record for the model, taking a reference on it.
PHY_st_DynamicsObject* PHY_fn_poNewDynamicsObject(PHY_st_DynamicsModel* model);
// A new kind-1 record; its body belongs to the second-kind side.
PHY_st_DynamicsObject* PHY_fn_poNewSecondDynamics(PHY_st_DynamicsModel* model);
// A kind-1 record referring to a dynamics zone (time 0), taking a
// reference on it; a null zone is allowed (a request delivers it later).
PHY_st_DynamicsObject* PHY_fn_poNewZoneDynamics(PHY_st_ForceField* zone);
// Releases the instances, the model reference and the record (either kind).
void PHY_fn_vReleaseDynamicsObject(PHY_st_DynamicsObject* dynamics);
void PHY_fn_vDeleteDynamics(PHY_st_DynamicsObject* dynamics);
// Kind 0: a new record for the same model (no state copied); kind 1: a new
// second-kind record for the same model and zone.
PHY_st_DynamicsObject* PHY_fn_poCloneDynamicsComponent(const PHY_st_DynamicsObject* component);
void PHY_fn_vReleaseDynamicsComponent(PHY_st_DynamicsObject* component);
void PHY_fn_vAttachDynamicsToMatrix(PHY_st_DynamicsObject* dynamics, MATH_st_Matrix* matrix);
void PHY_fn_vAttachDynamicsToPosition(PHY_st_DynamicsObject* dynamics, MATH_st_Vector* position);

// ---- Instances ---------------------------------------------------------------------
// Builds configuration `index` of the model into an empty state. An index
// past the model's configurations builds nothing.
void PHY_fn_vInstantiateConfig(PHY_st_DynamicsModel* model, PHY_st_DynamicsState* state, uint32_t index,
                               OBJ_cl_GameObject* object);
// Releases every instance and leaves the state at configuration 0.
void PHY_fn_vResetDynamicsState(PHY_st_DynamicsState* state, PHY_st_DynamicsModel* model, bool releaseRagdoll,
                                bool spare);
// Resets the state and marks the record active, joints not to rebuild; the
// next fetch instantiates configuration 0. Null does nothing.
void PHY_fn_vActivateDynamics(PHY_st_DynamicsObject* dynamics);
// Deactivation: the record stops being instantiated and read back.
void PHY_fn_vRestDynamics(PHY_st_DynamicsObject* dynamics);
// Before a game object is deleted: a kind-0 record in the object's slot
// (identity 0x80) stops being instantiated and lets go of its bodies, part
// instances and joints, through the command queue. The record and its model
// reference stay for the object's own release, so nothing is released twice;
// a second call finds nothing left to release.
void PHY_fn_vReleaseObjectDynamics(OBJ_cl_GameObject* object);
// Switches a live object to configuration `index`, carrying the bodies'
// velocities over along the parent chain.
void PHY_fn_vSwitchDynamicsConfiguration(PHY_st_DynamicsState* state, PHY_st_DynamicsModel* model, uint32_t index,
                                         OBJ_cl_GameObject* object);
// Every body kinematic with collisions off, and the extra actor's off too.
void PHY_fn_vMakeDynamicsKinematic(PHY_st_DynamicsObject* dynamics);
// True when an actor of the current instances passes the actor test.
bool PHY_fn_bTestModelActors(const PHY_st_DynamicsObject* dynamics);
bool PHY_fn_bHasDynamicsInstances(const PHY_st_DynamicsState* state);

// Body mass: density x volume x 1000 over the body's parts with a density
// above 0; 10.0 when that sum is at or below 0.000001.
float PHY_fn_fGetBodyMass(const PHY_st_DynamicsConfig* config, uint32_t body, OBJ_cl_GameObject* object);
// Volume of a part: a shape part's collision primitive, a bone part's bone
// box (the product of its extents); 0 for other parts.
float PHY_fn_fGetPartVolume(const PHY_st_PartDef* part, OBJ_cl_GameObject* object);
// World pose of a body from its pose source, orthonormalised.
void PHY_fn_vGetBodySourcePose(const PHY_st_BodyDef* body, OBJ_cl_GameObject* object, MATH_st_Matrix* out);
// Writes a body's simulated pose into the object by its pose source.
void PHY_fn_vWriteBackBodyPose(const PHY_st_BodyDef* body, const PHY_st_ActorRecord* record,
                               OBJ_cl_GameObject* object);

// ---- Relocation --------------------------------------------------------------------
void PHY_fn_vRelocateDynamicsState(PHY_st_DynamicsState* state, const PHY_st_DynamicsModel* model);
void PHY_fn_vRelocateDynamics(PHY_st_DynamicsObject* dynamics);
