#pragma once
// Collision primitives: the simple shapes of a game object's collision shape
// set (a point, a segment, a sphere, an axis-aligned box, an oriented box or
// a capsule), each keeping the geometry as loaded (reference) and as the game
// changed it (current). A primitive may follow one bone, or two (a segment or
// capsule between two bones).
#include <cstdint>

#include "engine/geometry/GEO_Shapes.h"
#include "engine/math/MATH.h"

constexpr uint8_t COL_k_PrimPoint = 0;
constexpr uint8_t COL_k_PrimSegment = 1;
constexpr uint8_t COL_k_PrimSphere = 2;
constexpr uint8_t COL_k_PrimBox = 3;
constexpr uint8_t COL_k_PrimOrientedBox = 4;
constexpr uint8_t COL_k_PrimCapsule = 5;
constexpr uint8_t COL_k_PrimNone = 6;

constexpr uint16_t COL_k_PrimTwoBones = 0x0001;   // never set without the bone flag
constexpr uint16_t COL_k_PrimOnBone = 0x0008;
constexpr uint8_t COL_k_NoBone = 255;

constexpr uint32_t COL_k_PrimGeometryWords = 19;

// Geometry by kind (floats): point (x, y, z); segment (a, b); sphere (centre,
// radius); box (min, max); oriented box (half extents, then a 4x4 placement,
// translation last); capsule (a, b, radius).
struct COL_st_Primitive {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwFlags;
    uint8_t m_ucKind;
    uint8_t m_ucByte;
    uint8_t m_ucBone;
    uint8_t m_ucSecondBone;
    uint32_t m_aulWords[4];
    uint16_t m_uwMassHalf;            // binary16; -1.0 (no mass given) at creation
    uint16_t m_uwDensityHalf;         // binary16; 1.0 at creation
    uint16_t m_auwSurfaceIds[8];      // the eight parameter ids; 0xFFFF at creation
    float m_afGeometry[COL_k_PrimGeometryWords];
    float m_afReferenceGeometry[COL_k_PrimGeometryWords];
};

// Reference count 0, flags 0, kind 6 (none), no bone.
COL_st_Primitive* COL_fn_poNewPrimitive();
// Drops one reference; at zero frees the record.
void COL_fn_vReleasePrimitive(COL_st_Primitive* primitive);
// Sets the kind and both geometries from `count` words (at most 19).
void COL_fn_vSetPrimitiveGeometry(COL_st_Primitive* primitive, uint8_t kind, const float* words, uint32_t count);
// The reference geometry copied over the current one.
void COL_fn_vResetPrimitive(COL_st_Primitive* primitive);
// Point and sphere: the stored position; oriented box: its translation;
// segment, box and capsule: the middle of their two points. False (and the
// origin) for kind 6.
bool COL_fn_bGetShapeCenter(const COL_st_Primitive* primitive, MATH_st_Vector* out);
// The axis-aligned box of the current geometry placed by the matrix, with the
// radii of spheres and capsules multiplied by `scale`. A null matrix is the
// identity. False (and the box untouched) for kind 6.
bool COL_fn_bGetPrimitiveWorldBox(const COL_st_Primitive* primitive, const MATH_st_Matrix* matrix, float scale,
                                  GEO_st_Box* out);
// A segment or capsule whose two ends are the translations of two bone
// matrices (already in world space); other kinds use the first matrix.
bool COL_fn_bGetPrimitiveTwoBoneBox(const COL_st_Primitive* primitive, const MATH_st_Matrix* first,
                                    const MATH_st_Matrix* second, float scale, GEO_st_Box* out);
