#pragma once
// Per-shape routines of the collision volumes (spheres, capsules and the
// physics box): bounding boxes, moved boxes, point classification with a
// contact normal, sweeps of segments against capsules and their parts, and
// the contact times of two moving spheres.
#include <cstdint>

#include "engine/foundation/geometry/detail/GEO_Shapes.h"

// The physics layer's box: half extents, then the rigid matrix that places it.
struct GEO_st_BoxShape {
    MATH_st_Vector stHalfExtents;
    MATH_st_Matrix stMatrix;
};

// Point classification codes (5 to 10 are the box face codes).
constexpr int32_t GEO_k_Outside = 0;
constexpr int32_t GEO_k_InSphere = 1;
constexpr int32_t GEO_k_InStartCap = 2;
constexpr int32_t GEO_k_InEndCap = 3;
constexpr int32_t GEO_k_InCapsuleBody = 4;

// Results of GEO_fn_lSegmentHitsCapsule.
constexpr int32_t GEO_k_CapsuleMiss = 0;
constexpr int32_t GEO_k_CapsuleHitBody = 1;
constexpr int32_t GEO_k_CapsuleHitStartCap = 2;
constexpr int32_t GEO_k_CapsuleHitEndCap = 3;

// ---- Bounding boxes and moved boxes ----------------------------------------------------
void GEO_fn_vBoxOfSphere(const GEO_st_Sphere* sphere, GEO_st_Box* out);
void GEO_fn_vBoxOfBoxShape(const GEO_st_BoxShape* box, GEO_st_Box* out);
// out = in with half extents x s and matrix in.matrix x M; out may be in.
void GEO_fn_vTransformBoxShape(GEO_st_BoxShape* out, const GEO_st_BoxShape* in, const MATH_st_Matrix* M, float s);

// ---- Classification and contact normals -------------------------------------------------
int32_t GEO_fn_lClassifyPointSphere(const GEO_st_Sphere* sphere, const MATH_st_Vector* point);
int32_t GEO_fn_lClassifyPointCapsule(const GEO_st_Capsule* capsule, const MATH_st_Vector* point);
int32_t GEO_fn_lClassifyPointBoxShape(const GEO_st_BoxShape* box, const MATH_st_Vector* point);
// Normalised unless null (every component below 1e-9), then left as computed;
// a code that does not belong to the shape gives the zero vector.
void GEO_fn_vSphereContactNormal(int32_t code, const MATH_st_Vector* point, const MATH_st_Vector* centre,
                                 MATH_st_Vector* out);
void GEO_fn_vCapsuleContactNormal(int32_t code, const MATH_st_Vector* point, const GEO_st_Capsule* capsule,
                                  MATH_st_Vector* out);
void GEO_fn_vBoxShapeContactNormal(int32_t code, const GEO_st_BoxShape* box, MATH_st_Vector* out);

// ---- Sweeps and contacts ---------------------------------------------------------------------
// r_a + r_b - distance, or -1 when apart.
float GEO_fn_fSpherePenetration(const GEO_st_Sphere* a, const GEO_st_Sphere* b);
// Number of contact times (0, 1 or 2) of two linearly moving spheres, in
// units of the motion vectors; with two, the smaller comes first. Spheres in
// contact give time 0. Equal motions without contact give 0.
int32_t GEO_fn_lMovingSpheresContact(const GEO_st_Sphere* a, const MATH_st_Vector* motionA, const GEO_st_Sphere* b,
                                     const MATH_st_Vector* motionB, float* pfTime0, float* pfTime1);
// First contact fraction t in [0, 1] of the segment with the flat-capped
// cylinder of the capsule's axis and radius.
bool GEO_fn_bSegmentHitsCylinder(const GEO_st_Segment* segment, const GEO_st_Capsule* cylinder, float* pfT);
// First entry along the segment in length units; a segment starting inside,
// or of zero length, misses.
bool GEO_fn_bSegmentHitsSphere(const GEO_st_Segment* segment, const GEO_st_Sphere* sphere, float* pfT);
// 0 miss, 1 body (t a fraction), 2 start cap, 3 end cap (t a length).
int32_t GEO_fn_lSegmentHitsCapsule(const GEO_st_Segment* segment, const GEO_st_Capsule* capsule, float* pfT);
// Crossings of the line through the segment with the capsule's surface, as
// distances from the segment start along the line's unit direction, in the
// order cylinder, start cap, end cap (not sorted). Returns 0, 1 or 2.
int32_t GEO_fn_lLineCapsuleCrossings(const GEO_st_Segment* segment, const GEO_st_Capsule* capsule, float* pfDist0,
                                     float* pfDist1);
// The capsule's ends brought into the rigid frame, then against the box.
bool GEO_fn_bCapsuleFramedBoxOverlap(const GEO_st_Capsule* capsule, const MATH_st_Matrix* frame, const GEO_st_Box* box);
