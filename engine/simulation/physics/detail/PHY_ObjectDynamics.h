#pragma once
// What a game object holds of the physics side: its dynamics record (a rigid
// body of kind 0, or the second dynamics kind 1) made for a reference-counted
// dynamics model, and its reference-counted collision shape set.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

// The dynamics record and its model live in their own headers.
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"

struct COL_st_Primitive;

// A collision shape set: up to 255 slots of shared, reference-counted
// primitives (a slot may be empty). A set made from another (its source)
// keeps a reference on it and resets from it.
struct PHY_st_ShapeSet {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucShapeCount;          // slots
    uint8_t m_ucKind;                // copied with the set; not interpreted here
    PHY_st_ShapeSet* m_pstLinked;    // the source set, or null
    COL_st_Primitive** m_ppstShapes;   // m_ucShapeCount slots (engine heap)
};
constexpr uint16_t PHY_k_ShapeSetMaxShapes = 255;
// First and next answer this index when no shape is left.
constexpr uint8_t PHY_k_NoShape = 0xFF;

// Gives the set a table of `slots` null shapes (at most 255) and clears its
// header: references 0, count 0, kind 0, no source. The caller sets the count.
void PHY_fn_vInitShapeSet(PHY_st_ShapeSet* set, uint16_t slots);
// A new set of n empty slots (at most 255), count n, reference count 0.
PHY_st_ShapeSet* PHY_fn_pstNewShapeSet(uint16_t shapeCount);
// A new set (reference count 0, no source) with the template's count and
// kind, sharing its shapes (a reference on each).
PHY_st_ShapeSet* PHY_fn_pNewSharedShapeSet(const PHY_st_ShapeSet* templ);
// Count and kind from the template, references 0, and a new record for every
// shape of the template: its flags, kind bytes, masses, surface ids and both
// geometries, detached from bones (both bone indexes 255). A set without a
// table gets one for the template's count; one too small for it is left
// unchanged, with a message.
void PHY_fn_vCopyShapeSet(PHY_st_ShapeSet* set, const PHY_st_ShapeSet* templ);
// The slot takes the shape (a reference on it); the shape it held loses one
// and, at zero, is forgotten by the loader and freed.
void PHY_fn_vSetShape(PHY_st_ShapeSet* set, COL_st_Primitive* shape, uint16_t slot);
// The shape in the slot; null for an empty slot or past the set.
COL_st_Primitive* PHY_fn_pstGetShape(const PHY_st_ShapeSet* set, uint32_t slot);
// The first non-null slot and its shape, or PHY_k_NoShape and null; the next
// after `index` likewise.
uint8_t PHY_fn_cFirstShape(const PHY_st_ShapeSet* set, COL_st_Primitive** shape);
uint8_t PHY_fn_cNextShape(uint8_t index, const PHY_st_ShapeSet* set, COL_st_Primitive** shape);
// Drops one reference; at zero each shape loses one, the source set is
// released the same way, the loader forgets the set's address and the set is
// freed.
void PHY_fn_vReleaseShapeSet(PHY_st_ShapeSet* set);
// A set with a source takes the source's shapes again; then every shape's
// geometry goes back to its reference geometry.
void PHY_fn_vResetShapeSet(PHY_st_ShapeSet* set);
void PHY_fn_vRelocateShapeSet(PHY_st_ShapeSet* set);
