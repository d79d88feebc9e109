#pragma once
// Yes/no tests between spheres, capsules, boxes, segments, rays and planes.
// Touching counts as overlap unless a test says otherwise.
#include "engine/foundation/geometry/detail/GEO_Shapes.h"

// ---- Spheres, capsules and points -------------------------------------------------
bool GEO_fn_bSpheresOverlap(const GEO_st_Sphere* a, const GEO_st_Sphere* b);
bool GEO_fn_bSphereBoxOverlap(const GEO_st_Sphere* sphere, const GEO_st_Box* box);
bool GEO_fn_bCapsuleSphereOverlap(const GEO_st_Capsule* capsule, const GEO_st_Sphere* sphere);
bool GEO_fn_bCapsulesOverlap(const GEO_st_Capsule* a, const GEO_st_Capsule* b);
bool GEO_fn_bCapsuleBoxOverlap(const GEO_st_Capsule* capsule, const GEO_st_Box* box);
bool GEO_fn_bPointInSphere(const GEO_st_Sphere* sphere, const MATH_st_Vector* point);
bool GEO_fn_bPointWithinCapsule(const GEO_st_Capsule* capsule, const MATH_st_Vector* point);
// The centre is brought into the box frame by the affine inverse of its matrix.
bool GEO_fn_bSphereFramedBoxOverlap(const MATH_st_Vector* centre, float radius, const GEO_st_FramedBox* box);

// ---- Boxes ----------------------------------------------------------------------------
bool GEO_fn_bBoxesOverlap(const GEO_st_Box* a, const GEO_st_Box* b);
bool GEO_fn_bBoxesOverlapXY(const GEO_st_Box* a, const GEO_st_Box* b);
// Two boxes, each given by min and max in the frame of its (rigid) matrix:
// not separated along any of the 15 axes. Equality does not separate.
bool GEO_fn_bFramedBoxesOverlap(const MATH_st_Matrix* MA, const GEO_st_Box* a, const GEO_st_Box* b,
                                const MATH_st_Matrix* MB);
// The plane through P (relative to the box centre) with normal n meets the box.
bool GEO_fn_bPlaneCutsBox(const MATH_st_Vector* P, const MATH_st_Vector* n, const GEO_st_Box* box);

// ---- Segments and rays -------------------------------------------------------------------
bool GEO_fn_bSegmentHitsBox(const MATH_st_Vector* start, const GEO_st_Box* box, const MATH_st_Vector* end);
// Segment start .. start + delta, brought into the frame of the rigid matrix;
// the box is given in that frame.
bool GEO_fn_bSegmentHitsFramedBox(const MATH_st_Matrix* M, const MATH_st_Vector* start, const MATH_st_Vector* delta,
                                  const GEO_st_Box* box);
// Unit direction; out = the first surface point along the ray (the exit
// point for an origin inside or on the sphere).
bool GEO_fn_bRaySphereHit(const GEO_st_Sphere* sphere, const MATH_st_Vector* origin, const MATH_st_Vector* dir,
                          MATH_st_Vector* out);
// False when parallel (|d.n| < 1e-6) or behind the origin; t = 0 is a hit.
bool GEO_fn_bRayPlaneHit(const MATH_st_Vector* dir, const MATH_st_Vector* normal, const MATH_st_Vector* origin,
                         const MATH_st_Vector* planePoint, MATH_st_Vector* out, float* pfParameter);
// The segment start .. start + delta crosses the sphere's surface; a tangent
// segment or one wholly inside does not. A segment shorter than 1e-3 counts
// when its start lies in or on the sphere.
bool GEO_fn_bSegmentCrossesSphere(const GEO_st_Sphere* sphere, const MATH_st_Vector* start,
                                  const MATH_st_Vector* delta);
