#pragma once
// The circle view of an outline: the part of a disc around a centre that can
// be reached in a straight line without crossing a wall. Every edge that has
// the centre on its left is turned into angular pieces of a polar depth
// profile around the centre, the nearest wall winning in every direction;
// the profile then becomes a star-shaped polygon that follows the walls where
// they lie within the radius and the circle elsewhere.
#include <cstdint>

#include "engine/foundation/geometry/detail/GEO_Outline.h"

constexpr int32_t GEO_k_CircleViewCapacity = 128;
// The most points the polygon of a view can have: every entry, two radial
// points per gap and fewer than 40 arc points in all.
constexpr uint32_t GEO_k_CircleOutlineMaxPoints = 3 * GEO_k_CircleViewCapacity + 40;

struct GEO_st_CircleViewEntry {
    float fX, fY, fZ;  // relative to the centre
    float fAngle;      // atan2(y, x), -pi .. pi
    float fDistance;   // 2D distance from the centre
    uint8_t ubEndsWall;
    uint8_t ubStartsWall;
};

// Entries sorted by angle; before the finishing pass they form pieces
// (start, end) of walls that do not overlap in angle.
struct GEO_st_CircleView {
    MATH_st_Vector stCentre;  // its z is given to every output point
    float fRadius;
    float fRadiusSq;
    int32_t lCount;
    GEO_st_CircleViewEntry astEntries[GEO_k_CircleViewCapacity];
};

// The one or two pieces of a clipped edge.
struct GEO_st_CircleViewPieces {
    int32_t lCount;  // entries in use: 0, 2 or 4
    GEO_st_CircleViewEntry astEntries[4];
};

// Initialise, add every edge of every contour (closing edge first), finish.
void GEO_fn_vIntersectCircleOutline2D(GEO_st_CircleView* view, const GEO_st_Outline* outline, float radius,
                                      const MATH_st_Vector* centre);
void GEO_fn_vInitCircleView(GEO_st_CircleView* view, const MATH_st_Vector* centre, float radius);
void GEO_fn_vAddEdgeToCircleView(GEO_st_CircleView* view, const MATH_st_Vector* start, const MATH_st_Vector* end);
// Makes the edge relative to the centre and clips it to the disc; false when
// nothing of it lies inside.
bool GEO_fn_bClipEdgeToCircle(const GEO_st_CircleView* view, MATH_st_Vector* start, MATH_st_Vector* end);
void GEO_fn_vEdgeToViewEntries(GEO_st_CircleViewPieces* pieces, const MATH_st_Vector* start, const MATH_st_Vector* end);
// Where the ray from the centre through `ray` meets the line through the
// piece; takes the ray's angle and its own distance (flags cleared).
void GEO_fn_vPointOnEdgeAlongRay(GEO_st_CircleViewEntry* out, const GEO_st_CircleViewEntry* ray,
                                 const GEO_st_CircleViewEntry* pieceStart, const GEO_st_CircleViewEntry* pieceEnd);
// Inserts two entries before `index`; refused beyond the capacity (the pair
// is then lost and the view unchanged).
void GEO_fn_vInsertViewPair(GEO_st_CircleView* view, int32_t index, const GEO_st_CircleViewEntry* first,
                            const GEO_st_CircleViewEntry* second);
void GEO_fn_vRemoveViewPair(GEO_st_CircleView* view, int32_t index);
void GEO_fn_vRemoveViewEntry(GEO_st_CircleView* view, int32_t index);
void GEO_fn_vFinishCircleView(GEO_st_CircleView* view);
// Writes the polygon into the outline's points and contour-count arrays as
// one contour. At most `capacity` points are written (the polygon is cut
// short beyond it); GEO_k_CircleOutlineMaxPoints always suffices.
void GEO_fn_vBuildCircleOutline2D(const GEO_st_CircleView* view, GEO_st_Outline* outline, uint32_t capacity);
