#pragma once
// The shape records that the whole geometry library passes around, and the
// distance and closest-point routines between points, lines, segments,
// planes, boxes and triangles.
//
// Conventions shared by the distance, box and overlap routines:
// - distances are compared squared; touching counts as overlap unless a
//   routine says otherwise;
// - 1e-6 is the "zero" of lengths, parameters and determinants, 1e-9 the null
//   vector of MATH_fn_bIsNullVector, 1e-4 the degenerate triangle;
// - "2D" routines use x and y only.
// Every routine is a plain, re-entrant function: no allocation, no state, no
// error reporting; results are returned or written to caller-owned records.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct CRV_st_KeyCurve;

struct GEO_st_Sphere {
    MATH_st_Vector stCentre;
    float fRadius;
};

// Axis-aligned box; valid when min <= max on every axis. The empty box (start
// of an accumulation) has min = +FLT_MAX and max = -FLT_MAX.
struct GEO_st_Box {
    MATH_st_Vector stMin;
    MATH_st_Vector stMax;
};

// Every point within the radius of the segment A-B.
struct GEO_st_Capsule {
    MATH_st_Vector stA;
    MATH_st_Vector stB;
    float fRadius;
};

struct GEO_st_Segment {
    MATH_st_Vector stStart;
    MATH_st_Vector stEnd;
};

// Unit normal and offset: the signed value of p is n.p + d.
struct GEO_st_Plane {
    MATH_st_Vector stNormal;
    float fD;
};

// A box of full extents placed by a matrix: centre at the translation, axes
// along the rotation rows, spanning -extents/2 .. +extents/2 in its frame.
struct GEO_st_FramedBox {
    MATH_st_Vector stExtents;
    MATH_st_Matrix stMatrix;
};

// ---- Point, line and segment ------------------------------------------------------
// The line through L0 and L1 must not be degenerate for the three line
// routines; two equal points give L0 as the projection.
void GEO_fn_vProjectPointOnLine(const MATH_st_Vector* L0, const MATH_st_Vector* L1, const MATH_st_Vector* P,
                                MATH_st_Vector* out);
float GEO_fn_fSqDistPointLine(const MATH_st_Vector* L0, const MATH_st_Vector* L1, const MATH_st_Vector* P);
float GEO_fn_fSqDistPointLine2D(const MATH_st_Vector* L0, const MATH_st_Vector* L1, const MATH_st_Vector* P);
float GEO_fn_fSqDistPointSegment(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P);
float GEO_fn_fDistPointSegment(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P);
// The number of points (keys) of a key curve: its own keys when it holds them
// in place, else its key references.
int32_t GEO_fn_lGetPointCount(const CRV_st_KeyCurve* curve);
float GEO_fn_fSqDistPointSegment2D(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P);
float GEO_fn_fDistPointSegment2D(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P);
// A degenerate segment gives A.
void GEO_fn_vClosestPointOnSegment(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P,
                                   MATH_st_Vector* out);
// Returns |P - out| (not squared).
float GEO_fn_fClosestPointOnSegmentClamped(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* P,
                                           MATH_st_Vector* out);
// (P - Q).n: signed distance from the plane through Q with unit normal n.
float GEO_fn_fPlaneDistance(const MATH_st_Vector* Q, const MATH_st_Vector* n, const MATH_st_Vector* P);
float GEO_fn_fAbsPlaneDistance(const MATH_st_Vector* Q, const MATH_st_Vector* n, const MATH_st_Vector* P);

// ---- Segments and triangles ---------------------------------------------------------
// Parallel tolerance 1e-5 on the determinant, compared in double precision.
float GEO_fn_fSqDistSegmentSegment(const MATH_st_Vector* A0, const MATH_st_Vector* A1, const MATH_st_Vector* B0,
                                   const MATH_st_Vector* B1);
// The same on two records, parallel tolerance 1e-6 in single precision.
float GEO_fn_fSqDistSegments(const GEO_st_Segment* a, const GEO_st_Segment* b);
// 1 when the two segments meet (their squared distance is within the
// library's zero, 1e-6 squared lengths included), else 0.
int32_t GEO_fn_lSegmentSegmentTest(const GEO_st_Segment* a, const GEO_st_Segment* b);
float GEO_fn_fSqDistPointTriangle(const MATH_st_Vector* P, const MATH_st_Vector* V0, const MATH_st_Vector* V1,
                                  const MATH_st_Vector* V2);
float GEO_fn_fSqDistSegmentTriangle(const GEO_st_Segment* s, const MATH_st_Vector* V0, const MATH_st_Vector* V1,
                                    const MATH_st_Vector* V2);
// Weights (wA, wB, wC) of P, assumed in the triangle's plane; a triangle of
// (projected) area below 1e-6 gives (1, 0, 0).
void GEO_fn_vBarycentricCoordinates(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                    const MATH_st_Vector* P, MATH_st_Vector* out);

// ---- Boxes -------------------------------------------------------------------------------
// 0 inside (bounds inclusive).
float GEO_fn_fSqDistanceToBox(const MATH_st_Vector* P, const GEO_st_Box* box);
float GEO_fn_fSqDistPointBoxClamped(const MATH_st_Vector* P, const GEO_st_Box* box);
float GEO_fn_fSqDistPointBox(const MATH_st_Vector* P, const GEO_st_Box* box);
// Line P + t dir; *pfParameter (when not null) receives t of a closest point.
// A null direction measures from P with t = 0.
float GEO_fn_fSqDistLineBox(const MATH_st_Vector* P, const MATH_st_Vector* dir, const GEO_st_Box* box,
                            float* pfParameter);
float GEO_fn_fSqDistSegmentBox(const MATH_st_Vector* start, const MATH_st_Vector* end, const GEO_st_Box* box);

// Lengths of the three rotation rows.
void GEO_fn_vGetAxisLengths(const MATH_st_Matrix* M, MATH_st_Vector* out);

// ---- Point tests resting on these records (scalar and vector helpers) ---------------
// min < p < max strictly on all three axes.
bool GEO_fn_bPointStrictlyInBox(const GEO_st_Box* box, const MATH_st_Vector* p);
// p, brought into the box frame by the rigid inverse of its matrix, lies
// strictly inside -extents/2 .. +extents/2 (a point on a face does not count).
bool GEO_fn_bPointInFramedBox(const GEO_st_FramedBox* box, const MATH_st_Vector* p);
