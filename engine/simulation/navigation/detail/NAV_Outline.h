#pragma once
// Outline geometry in the ground plane: outline pieces (closed polygons
// whose points carry the height of their corner and an entry naming it),
// their area and winding, point and crossing searches, the outline of a
// corner chain moved sideways by a margin, and the tracing of a
// self-crossing outline into simple pieces. z is carried along.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/navigation/detail/NAV_ContourSet.h"

struct NAV_st_Navshape;

struct NAV_st_Outline {
    BAS_st_Array<MATH_st_Vector> stPoints;
    BAS_st_Array<NAV_st_OutlineEntry> stEntries;
};

// Two points closer than this (squared, in the plane) count as one.
constexpr float NAV_k_PointMergeDistance = 0.02f;
// A crossing this close (squared) to a segment's end does not count.
constexpr float NAV_k_CrossingEndDistance = 1e-6f;
// Edges closer to parallel are not tested for crossing.
constexpr float NAV_k_ParallelLimit = 1e-5f;
constexpr float NAV_k_DegenerateOffset = 0.1f;
// Above it (dot product of the unit edge directions) a left turn gets three points.
constexpr float NAV_k_SharpCornerLimit = -0.7f;

// Signed area (counter-clockwise positive); 0 below three points.
float NAV_fn_fOutlineArea(const NAV_st_Outline* outline);
int32_t NAV_fn_lFindOutlinePoint(const NAV_st_Outline* outline, const MATH_st_Vector* point);
int32_t NAV_fn_lFindNearOutlinePoint(const NAV_st_Outline* outline, const MATH_st_Vector* point);
float NAV_fn_fCross2D(const MATH_st_Vector* a, const MATH_st_Vector* b, const MATH_st_Vector* c);
int32_t NAV_fn_lWindingNumber(const MATH_st_Vector* point, const NAV_st_Outline* outline);
// Every point of a near a point of b, or inside b; an empty a gives true.
bool NAV_fn_bOutlineInside(const NAV_st_Outline* a, const NAV_st_Outline* b);
bool NAV_fn_bSegmentCrossesOutline(const NAV_st_Outline* outline, const MATH_st_Vector* from, const MATH_st_Vector* to);
// The edge that edge i (from the start point, or point i) crosses first; -1 when none.
int32_t NAV_fn_lFindSelfCrossing(const NAV_st_Outline* outline, int32_t edge, const MATH_st_Vector* start,
                                 MATH_st_Vector* crossing);
// An edge of b that the segment crosses, walking b's edges once from the
// start index (wrapping) forwards or backwards; -1 when none. Crossings at
// an end of either segment and edges nearly parallel to it do not count,
// nor a crossing whose direction does not fit the sense.
int32_t NAV_fn_lFindCrossingOnOutline(const NAV_st_Outline* b, const MATH_st_Vector* from, const MATH_st_Vector* to,
                                      int32_t startIndex, bool backwards, bool sense, MATH_st_Vector* crossing);
// The first edge of a, walked once from the start edge (which begins at the
// override when one is given), that crosses b with the sense set; b's edge
// is written back through bIndex, where b's walk also starts. The part of
// the start edge before the override is tried last.
int32_t NAV_fn_lFindEdgeIntersection(const NAV_st_Outline* a, int32_t startEdge, const NAV_st_Outline* b,
                                     bool backwards, int32_t* bIndex, MATH_st_Vector* crossing,
                                     const MATH_st_Vector* startOverride);
// Inserts the point at the position unless it lies within the merge
// distance of the point before it or of the first point; true when inserted.
bool NAV_fn_vAddPolygonPoint(NAV_st_Outline* outline, uint32_t* position, const MATH_st_Vector* point,
                             const NAV_st_OutlineEntry* entry);
void NAV_fn_vAddCornerPoint(NAV_st_Outline* outline, const MATH_st_Vector* point, uint32_t cornerIndex, uint8_t kind,
                            NAV_st_Navshape* navshape);
void NAV_fn_vOffsetCorner(NAV_st_Outline* outline, uint32_t cornerIndex, const MATH_st_Vector* previous,
                          const MATH_st_Vector* corner, const MATH_st_Vector* next, float margin,
                          NAV_st_Navshape* navshape);
// The navshape's corner chain moved to its left by its type margin.
void NAV_fn_vBuildOffsetOutline(NAV_st_Outline* outline, NAV_st_Navshape* navshape);
// Appends one simple piece of the source from the start edge (and,
// recursively, the pieces cut off at its self-crossings).
void NAV_fn_lTracePolygonPiece(BAS_st_Array<NAV_st_Outline>* pieces, uint32_t startEdge, const NAV_st_Outline* source,
                               const MATH_st_Vector* crossing);
void NAV_fn_vFreeOutline(NAV_st_Outline* outline);
void NAV_fn_vFreeOutlineList(BAS_st_Array<NAV_st_Outline>* pieces);
// Removes pieces of fewer than three points or of negative area.
void NAV_fn_vCleanNavshapePieces(BAS_st_Array<NAV_st_Outline>* pieces);
