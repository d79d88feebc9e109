#pragma once
// Collision primitives: the simple shapes of a game object's collision shape
// set (a point, a segment, a sphere, an axis-aligned box, an oriented box or
// a capsule), each keeping the geometry as loaded (reference) and as the game
// changed it (current). A primitive may follow one bone, or two (a segment or
// capsule between two bones).
#include <cstdint>

#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

constexpr uint8_t COL_k_PrimPoint = 0;
constexpr uint8_t COL_k_PrimSegment = 1;
constexpr uint8_t COL_k_PrimSphere = 2;
constexpr uint8_t COL_k_PrimBox = 3;
constexpr uint8_t COL_k_PrimOrientedBox = 4;
constexpr uint8_t COL_k_PrimCapsule = 5;
constexpr uint8_t COL_k_PrimNone = 6;

constexpr uint16_t COL_k_PrimTwoBones = 0x0001;   // never set without the bone flag
constexpr uint16_t COL_k_PrimOnBone = 0x0008;
constexpr uint16_t COL_k_PrimTurnedCapsule = 0x0100;   // carried along; the body code turns the capsule
constexpr uint8_t COL_k_NoBone = 255;

constexpr uint32_t COL_k_PrimGeometryWords = 19;

// Geometry by kind (floats): point (x, y, z); segment (a, b); sphere (centre,
// radius); box (min, max); oriented box (half extents, then a 4x4 placement,
// translation last); capsule (a, b, radius).
struct COL_st_Primitive {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwFlags;
    uint8_t m_ucKind;
    uint8_t m_ucByte;                 // 0xFF at creation; the shape-set code's
    uint8_t m_ucBone;
    uint8_t m_ucSecondBone;
    uint32_t m_aulWords[4];           // the four collision words; 0 at creation, not copied
    uint16_t m_uwMassHalf;            // binary16; -1.0 (no mass given) at creation
    uint16_t m_uwDensityHalf;         // binary16; 1.0 at creation
    uint16_t m_auwSurfaceIds[8];      // the eight parameter ids (four i32 words of -1 at creation)
    float m_afGeometry[COL_k_PrimGeometryWords];
    float m_afReferenceGeometry[COL_k_PrimGeometryWords];
};

// Reference count 0, flags 0, kind 6 (none), no bone.
COL_st_Primitive* COL_fn_poNewPrimitive();
// A new primitive (reference count 0) with the source's flags, kind, byte,
// mass, density, parameter ids and both geometries; the four collision
// words are 0 and both bones 255.
COL_st_Primitive* COL_fn_poCopyPrimitive(const COL_st_Primitive* source);
// Drops one reference; at zero the loader forgets the address (when it holds
// it) and the record is freed.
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

// ---- Geometry setters and shapes ---------------------------------------------------------------
enum COL_en_Geometry : uint8_t { COL_k_Current = 0, COL_k_Reference = 1 };
// Set the kind and copy the kind's words into one geometry: point 3,
// segment 6, sphere 4, box 6 (min, max), oriented box 19, capsule 7.
void COL_fn_vSetPrimitivePoint(COL_st_Primitive* primitive, COL_en_Geometry which, const float* words);
void COL_fn_vSetPrimitiveSegment(COL_st_Primitive* primitive, COL_en_Geometry which, const float* words);
void COL_fn_vSetPrimitiveSphere(COL_st_Primitive* primitive, COL_en_Geometry which, const float* words);
void COL_fn_vSetPrimitiveBox(COL_st_Primitive* primitive, COL_en_Geometry which, const float* words);
void COL_fn_vSetPrimitiveOrientedBox(COL_st_Primitive* primitive, COL_en_Geometry which, const float* words);
void COL_fn_vSetPrimitiveCapsule(COL_st_Primitive* primitive, COL_en_Geometry which, const float* words);
// Unit geometry in both copies for the current kind: point and sphere at
// the origin (the sphere keeps its radius), segment and capsule from the
// origin to (0, 0, 1), box (-1, -1, -1)-(1, 1, 1), oriented box with unit
// half extents and the identity placement.
void COL_fn_vSetPrimitiveDefaultShape(COL_st_Primitive* primitive);
// flags = (flags | set) & ~clear. Clearing the bone flag clears the two-bone
// flag; setting the two-bone flag sets the bone flag and, on a segment or
// capsule, zeroes both end points of both geometries and makes the second
// bone the first; clearing it (when not set) gives the second bone 255.
void COL_fn_vChangePrimitiveFlags(COL_st_Primitive* primitive, uint16_t set, uint16_t clear);
// Points and segments always; a sphere with a radius that is not 0; a box
// or oriented box whose size is not null; a capsule whose radius is not 0
// and whose ends differ (its two bones with the two-bone flag, its two
// points without). Kind 6 and unknown kinds never.
bool COL_fn_bIsPrimitiveValid(const COL_st_Primitive* primitive);

// ---- Boxes, placement and volume ------------------------------------------------------------------
// The local box moved by `offset` (null: none). False for kind 6.
bool COL_fn_bGetPrimitiveBox(const COL_st_Primitive* primitive, const MATH_st_Vector* offset, GEO_st_Box* out);
// Capsules only: both points placed by the matrix, the box grown by radius x
// scale. False for any other kind.
bool COL_fn_bGetCapsuleWorldBox(const COL_st_Primitive* primitive, float scale, const MATH_st_Matrix* matrix,
                                GEO_st_Box* out);
// Identity rotation at the centre (point, sphere, segment, box); the stored
// placement (oriented box); for a capsule a rotation whose y axis runs from
// the first point to the second, at the middle. Last column (0, 0, 0, 1);
// the identity for kind 6.
void COL_fn_vGetPrimitiveLocalMatrix(const COL_st_Primitive* primitive, MATH_st_Matrix* out);
// Sphere 4/3 pi r^3, box the product of its sizes, oriented box that of its
// half extents, capsule r (4/3 r + length) r pi; 0 for other kinds.
float COL_fn_fGetPrimitiveVolume(const COL_st_Primitive* primitive);
// Converts the current geometry to `kind` and writes it into both
// geometries. False, and nothing changes, for pairs the conversion table
// does not hold (the same kind included).
bool COL_fn_bConvertPrimitive(COL_st_Primitive* primitive, uint8_t kind);
// Every component of the three rotation rows within 0.1 of 0.
bool COL_fn_bIsSmallRotation(const MATH_st_Matrix* matrix);
// Segment (6 words) and capsule (7 words) layouts through a matrix: both
// points transformed; the capsule radius multiplied by `scale`.
void COL_fn_vTransformSegment(float* out, const float* in, const MATH_st_Matrix* matrix);
void COL_fn_vTransformCapsule(float* out, const float* in, const MATH_st_Matrix* matrix, float scale);
