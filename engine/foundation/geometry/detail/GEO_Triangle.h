#pragma once
// Triangles, convex polygons and queries of shapes against triangle lists.
#include <cstdint>

#include "engine/foundation/geometry/detail/GEO_Shapes.h"

// Triangle i uses vertices index[3i], index[3i + 1], index[3i + 2] when the
// index array is given, else the three vectors from vertex 3i.
struct GEO_st_TriangleList {
    int32_t lCount;
    const MATH_st_Vector* pstVertices;
    const int32_t* plIndices;
};

// Triangle kinds after reduction.
constexpr int32_t GEO_k_TrianglePoint = 1;
constexpr int32_t GEO_k_TriangleSegment = 2;
constexpr int32_t GEO_k_TriangleProper = 3;

// Sphere-triangle contact kinds.
constexpr int32_t GEO_k_ContactFace = 0;
constexpr int32_t GEO_k_ContactEdge = 1;
constexpr int32_t GEO_k_ContactVertex = 2;

// Called with the three vertices and the unit normal (zero for a collapsed
// triangle); returning true stops the walk.
typedef bool (*GEO_tdpfn_TriangleCallback)(void* pvContext, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                           const MATH_st_Vector* C, const MATH_st_Vector* n);

// True as soon as a callback returns true; false when none does (also for a
// count of 0 or less).
bool GEO_fn_bForEachTriangle(const GEO_st_TriangleList* list, void* pvContext, GEO_tdpfn_TriangleCallback pfnCallback);
// 3 for a proper triangle; 2 with both outputs set for one reduced to a
// segment; 1 with the first output set for one reduced to a point.
int32_t GEO_fn_lClassifyTriangle(const MATH_st_Vector* A, const MATH_st_Vector* B, const MATH_st_Vector* C,
                                 MATH_st_Vector* pstFirst, MATH_st_Vector* pstSecond);

// ---- Shapes against a triangle list ----------------------------------------------------
bool GEO_fn_bSphereHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_Sphere* sphere);
bool GEO_fn_bFramedBoxHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_FramedBox* box);
bool GEO_fn_bCapsuleHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_Capsule* capsule);
bool GEO_fn_bSegmentHitsTriangleList(const GEO_st_TriangleList* list, const GEO_st_Segment* segment);

// ---- Single triangles -----------------------------------------------------------------------
// Touching extents are rejected. Outputs may be null.
bool GEO_fn_bSphereTriangleContact(const MATH_st_Vector* centre, float radius, const MATH_st_Vector* A,
                                   const MATH_st_Vector* B, const MATH_st_Vector* C, const MATH_st_Vector* n,
                                   MATH_st_Vector* pstContact, int32_t* plKind);
bool GEO_fn_bSphereTriangleTouch(const GEO_st_Sphere* sphere, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                 const MATH_st_Vector* C, const MATH_st_Vector* n);
// The crossing point and (when pfSqDist is not null) its squared distance
// from the start. A segment parallel to the plane never hits.
bool GEO_fn_bSegmentHitsTriangle(const MATH_st_Vector* start, const MATH_st_Vector* end, const MATH_st_Vector* A,
                                 const MATH_st_Vector* B, const MATH_st_Vector* C, const MATH_st_Vector* n,
                                 MATH_st_Vector* pstPoint, float* pfSqDist);
// Strictly closer than the radius.
bool GEO_fn_bCapsuleTriangleOverlap(const GEO_st_Capsule* capsule, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                    const MATH_st_Vector* C);
bool GEO_fn_bFramedBoxTriangleOverlap(const GEO_st_FramedBox* box, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                      const MATH_st_Vector* C);
bool GEO_fn_bBoxTriangleOverlap(const GEO_st_Box* box, const MATH_st_Vector* A, const MATH_st_Vector* B,
                                const MATH_st_Vector* C);

// ---- Polygons and lines -----------------------------------------------------------------------
// Against a point (count 1), a segment (2) or a convex polygon (3 or more).
bool GEO_fn_bSegmentHitsPolygon(uint16_t uwCount, const MATH_st_Vector* start, const MATH_st_Vector* end,
                                const MATH_st_Vector* points, MATH_st_Vector* pstPoint);
// Parameters of the mutually closest points of P0 + s d0 and P1 + t d1;
// false when the lines are parallel (|d0 x d1|^2 <= 1e-6).
bool GEO_fn_bLineLineParameters(const MATH_st_Vector* d0, const MATH_st_Vector* d1, const MATH_st_Vector* P0,
                                const MATH_st_Vector* P1, float* pfS, float* pfT);

// Weights (w0, w1, w2) of a point against the triangle a, b, c, computed in
// the coordinate plane where the triangle's projection is largest; (1, 0, 0)
// for a degenerate triangle (area term below 1e-6).
void GEO_fn_vTriangleWeights(const MATH_st_Vector* pstPoint, const MATH_st_Vector* pstA, const MATH_st_Vector* pstB,
                             const MATH_st_Vector* pstC, float afOut[3]);
