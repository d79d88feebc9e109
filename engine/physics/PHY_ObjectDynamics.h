#pragma once
// What a game object holds of the physics side: its dynamics record (a rigid
// body of kind 0, or the second dynamics kind 1) made for a reference-counted
// dynamics model, and its reference-counted collision shape set.
#include <cstdint>

#include "engine/math/MATH.h"

struct PHY_st_DynamicsModel {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwActorCount;
};

constexpr uint8_t PHY_k_DynamicsRigid = 0;
constexpr uint8_t PHY_k_DynamicsSecond = 1;

struct PHY_st_DynamicsObject {
    uint8_t m_ucKind;                 // first byte: 0 rigid dynamics, 1 the second kind
    uint8_t m_ucActive;
    uint8_t m_ucAttachedToPosition;   // 1: m_pvAttachment is a position, 0: a matrix
    PHY_st_DynamicsModel* m_pstModel;
    void* m_pvAttachment;             // the object's transform the actors follow
    float m_fTime;                    // kind 1
    uint32_t m_ulStateFlags;          // kind 0: bit 2 lets the mass follow the shapes
};
constexpr uint32_t PHY_k_StateMassFromShapes = 0x4;

// A model with a count of actors, reference count 0.
PHY_st_DynamicsModel* PHY_fn_pstNewDynamicsModel(uint16_t actorCount);
void PHY_fn_vReleaseDynamicsModel(PHY_st_DynamicsModel* model);
// New records for the model, each taking a reference on it.
PHY_st_DynamicsObject* PHY_fn_poNewDynamicsObject(PHY_st_DynamicsModel* model);
PHY_st_DynamicsObject* PHY_fn_poNewSecondDynamics(PHY_st_DynamicsModel* model);
// Frees a record of either kind and releases its model.
void PHY_fn_vDeleteDynamics(PHY_st_DynamicsObject* dynamics);
// Resets the state from the model and sets the active mode; null does nothing.
void PHY_fn_vActivateDynamics(PHY_st_DynamicsObject* dynamics);
void PHY_fn_vRestDynamics(PHY_st_DynamicsObject* dynamics);
void PHY_fn_vAttachDynamicsToMatrix(PHY_st_DynamicsObject* dynamics, MATH_st_Matrix* matrix);
void PHY_fn_vAttachDynamicsToPosition(PHY_st_DynamicsObject* dynamics, MATH_st_Vector* position);
// True when the current model has an actor.
bool PHY_fn_bTestModelActors(const PHY_st_DynamicsObject* dynamics);
void PHY_fn_vRelocateDynamics(PHY_st_DynamicsObject* dynamics);

struct COL_st_Primitive;

// A collision shape set: up to 255 slots of shared, reference-counted
// primitives (a slot may be empty).
struct PHY_st_ShapeSet {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwShapeCount;        // slots, at most 255
    PHY_st_ShapeSet* m_pstLinked;   // the set this one was made from and resets from; one reference held
    uint32_t m_ulResetCount;
    uint8_t m_ucKind;               // copied with the set
    COL_st_Primitive** m_ppstShapes;   // m_uwShapeCount slots (engine heap)
};
constexpr uint16_t PHY_k_ShapeSetMaxShapes = 255;

// A set of n empty slots (at most 255), reference count 0.
PHY_st_ShapeSet* PHY_fn_pstNewShapeSet(uint16_t shapeCount);
// A new set (reference count 0) for the same number of shapes, sharing the
// source's shapes (a reference on each).
PHY_st_ShapeSet* PHY_fn_pstNewInstanceShapeSet(const PHY_st_ShapeSet* source);
// The slot takes the shape (a reference on it); the shape it held loses one.
void PHY_fn_vSetShape(PHY_st_ShapeSet* set, COL_st_Primitive* shape, uint16_t slot);
// The shape in the slot; null for an empty slot or past the set.
COL_st_Primitive* PHY_fn_pstGetShape(const PHY_st_ShapeSet* set, uint32_t slot);
// Drops one reference; at zero each shape loses one, the linked set is
// released and the set freed.
void PHY_fn_vReleaseShapeSet(PHY_st_ShapeSet* set);
// A set made from another takes that set's shapes again; then every shape's
// geometry goes back to its reference geometry.
void PHY_fn_vResetShapeSet(PHY_st_ShapeSet* set);
void PHY_fn_vRelocateShapeSet(PHY_st_ShapeSet* set);
