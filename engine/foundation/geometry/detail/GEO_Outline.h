#pragma once
// 2D outlines: closed contours in the xy plane whose points carry a z that
// the 2D routines never use. Containment, measures, nearest edges, crossings,
// corners near a path, and silhouette vertices with their visibility.
//
// Conventions:
// - A point's index is its position in the points array; contour c starts at
//   the sum of the counts of the contours before it.
// - A contour of n points has n edges, walked closing edge first:
//   (p[n-1] -> p[0]), (p[0] -> p[1]), ..., (p[n-2] -> p[n-1]). Routines that
//   report the first edge found break ties in this order, contour by contour.
// - A contour is counter-clockwise (solid) when its signed area is positive;
//   clockwise contours, and those of zero area, are holes.
// - Containment is exact: no tolerance; the boundary includes end points.
// The outline does not own its arrays.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

struct GEO_st_ContourCircle {
    float fCentreX;
    float fCentreY;
    float fRadius;
};

// The first word is the contour's kind; the segment queries skip kind 2.
struct GEO_st_ContourKind {
    int32_t lKind;
    int32_t lData;
};
constexpr int32_t GEO_k_ContourKindIgnored = 2;

struct GEO_st_Outline {
    uint16_t uwContourCount;
    uint16_t uwPointCount;  // as filled by the producer; read by no routine here
    MATH_st_Vector* pstPoints;
    uint16_t* puwContourCounts;
    MATH_st_Vector* pstVertexDirections;      // one per point; for the path-corner query
    GEO_st_ContourCircle* pstContourCircles;  // one per contour; for the path-corner query
    GEO_st_ContourKind* pstContourKinds;      // or null
    uint32_t ulFirstKindedContour;            // contour described by the first kind entry
};

// ---- Containment and measures -------------------------------------------------------------
// Inside a counter-clockwise contour or on any contour's boundary, and not
// strictly inside a clockwise one. False when the points pointer is null.
bool GEO_fn_bPointInOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* point);
float GEO_fn_fPointInOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* point);
// Even-odd count over every edge with GEO_fn_bRayCrossesEdge2D.
bool GEO_fn_bPointInOutlineParity2D(const GEO_st_Outline* outline, const MATH_st_Vector* point);
// The ray from the point towards +x meets the edge a -> b (end points included).
bool GEO_fn_bRayCrossesEdge2D(const MATH_st_Vector* a, const MATH_st_Vector* b, const MATH_st_Vector* point);
float GEO_fn_fOutlineArea2D(const GEO_st_Outline* outline);
bool GEO_fn_bIsOutlineClockwise2D(const GEO_st_Outline* outline);
uint32_t GEO_fn_ulFirstPointOfContour(const GEO_st_Outline* outline, uint32_t contour);
// 3D perimeter of the contour; buffer[k] is the edge p[f+k] -> p[f+k+1], the
// closing edge last.
float GEO_fn_fContourEdgeLengths(const GEO_st_Outline* outline, uint32_t contour, uint32_t firstPoint, float* buffer);

// ---- Nearest edges and crossings ------------------------------------------------------------
struct GEO_st_NearestEdge {
    uintptr_t ulIdentifier;  // whatever the caller passes for the outline
    float fSqDistance;       // start with a large value
    int32_t lEdgeStart;
    int32_t lEdgeEnd;
};

// All -1 when no edge qualifies.
struct GEO_st_EdgeWithin {
    int32_t lEdgeStart;
    int32_t lEdgeEnd;
    int32_t lContour;
    int32_t lFirstPoint;
};

// All 0 when nothing is found.
struct GEO_st_PathVertex {
    int32_t lVertex;
    int32_t lFound;
    int32_t lPrevious;
    int32_t lNext;
};

// +infinity for an outline without edges.
float GEO_fn_fDistanceToOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* point);
// Update the record when this outline's nearest edge is strictly nearer.
void GEO_fn_vNearestOutlineEdge2D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                  GEO_st_NearestEdge* record, uintptr_t identifier);
void GEO_fn_vNearestOutlineEdge3D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                  GEO_st_NearestEdge* record, uintptr_t identifier);
// True when an edge is strictly closer than the radius; the record names the nearest.
bool GEO_fn_bNearestEdgeWithin2D(const GEO_st_Outline* outline, const MATH_st_Vector* point, GEO_st_EdgeWithin* record,
                                 float radius);
// First crossing along start -> end (a segment starting on an edge hits it,
// one ending on an edge does not); contours of kind 2 are skipped. Outputs
// may be null and are untouched on a miss.
bool GEO_fn_bSegmentHitsOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* start, const MATH_st_Vector* end,
                                  MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd);
// The same, ignoring the edge that starts at the given vertex.
bool GEO_fn_bSegmentHitsOutlineExceptEdge2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                            const MATH_st_Vector* end, int32_t excludedEdgeStart,
                                            MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd);
// The same, ignoring the two edges that meet at the given vertex.
bool GEO_fn_bSegmentHitsOutlineExceptVertex2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                              const MATH_st_Vector* end, int32_t excludedVertex,
                                              MATH_st_Vector* pstPoint, int32_t* plEdgeStart, int32_t* plEdgeEnd);
bool GEO_fn_bSegmentCrossesOutline2D(const GEO_st_Outline* outline, const MATH_st_Vector* start,
                                     const MATH_st_Vector* end);
// The test of one edge e0 -> e1 that GEO_fn_bSegmentCrossesOutline2D makes
// of every edge, for callers that choose the edges themselves.
bool GEO_fn_bSegmentCrossesEdge2D(const MATH_st_Vector* start, const MATH_st_Vector* end, const MATH_st_Vector* e0,
                                  const MATH_st_Vector* e1);
// The first corner (nearest to pathStart) that a body of half-width `width`
// moving along the path would brush. Always true; fills the record.
bool GEO_fn_bFirstVertexNearPath2D(const GEO_st_Outline* outline, const MATH_st_Vector* pathStart,
                                   const MATH_st_Vector* pathEnd, const int32_t* plExcludedVertex,
                                   GEO_st_PathVertex* record, float width);
// True when the segments cross strictly (touching or collinear segments do
// not); the point is interpolated on segment b, z included.
bool GEO_fn_bSegmentsIntersect2D(const MATH_st_Vector* aStart, const MATH_st_Vector* aEnd, const MATH_st_Vector* bStart,
                                 const MATH_st_Vector* bEnd, MATH_st_Vector* out);

// ---- Silhouette vertices ----------------------------------------------------------------------
// Global vertex indices. Arrays passed to GEO_fn_ulFilterVisibleVertices2D
// are 16-byte aligned, which the type guarantees.
struct alignas(16) GEO_st_Silhouette {
    int32_t lVertex;
    int32_t lChosen;  // neighbour on the side chosen by the caller's sign
    int32_t lPrevious;
    int32_t lNext;
};

// Silhouette vertices of every contour as seen from P, in walk order. At
// most `capacity` records are written (the caller gives one per point).
uint32_t GEO_fn_ulTangentVertices2D(const GEO_st_Outline* outline, float sign, const MATH_st_Vector* point,
                                    GEO_st_Silhouette* records, uint32_t capacity);
// Remove the records whose vertex a wall hides from P; returns the count left.
uint32_t GEO_fn_ulFilterVisibleVertices2D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                          GEO_st_Silhouette* records, uint32_t count);
uint32_t GEO_fn_ulFilterVisibleVerticesSimple2D(const GEO_st_Outline* outline, const MATH_st_Vector* point,
                                                GEO_st_Silhouette* records, uint32_t count);
// The silhouette records of one contour (lChosen not written), filtered
// against every edge of the outline. `records` holds one per contour point.
uint32_t GEO_fn_ulVisibleContourTangents2D(const GEO_st_Outline* outline, const MATH_st_Vector* point, uint32_t contour,
                                           uint32_t firstPoint, GEO_st_Silhouette* records);
// b and d on the same side of the line through a and c, or on it.
bool GEO_fn_bSameSideOfLine2D(const MATH_st_Vector* a, const MATH_st_Vector* c, const MATH_st_Vector* b,
                              const MATH_st_Vector* d);
