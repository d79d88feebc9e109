#pragma once
// Operations on axis-aligned boxes: accumulation from points and shapes,
// containment, transformed boxes, the greatest plane value over a box and
// the face code of a point. Overlap tests are in GEO_Overlap.h.
#include <cstdint>

#include "engine/foundation/geometry/detail/GEO_Shapes.h"

// Box face codes (shared with the point classification codes of the
// collision volumes).
constexpr int32_t GEO_k_FaceNone = 0;
constexpr int32_t GEO_k_FacePosX = 5;
constexpr int32_t GEO_k_FaceNegX = 6;
constexpr int32_t GEO_k_FacePosY = 7;
constexpr int32_t GEO_k_FaceNegY = 8;
constexpr int32_t GEO_k_FacePosZ = 9;
constexpr int32_t GEO_k_FaceNegZ = 10;

// The empty box: contains nothing, grows to exactly the first point added.
void GEO_fn_vResetBox(GEO_st_Box* box);
void GEO_fn_vAddPointToBox(const MATH_st_Vector* point, GEO_st_Box* box);
// Grows the box to contain the other.
void GEO_fn_vMergeBox(GEO_st_Box* pstBox, const GEO_st_Box* pstOther);
// Inclusive on every face, edge and corner.
bool GEO_fn_bPointInBox(const MATH_st_Vector* point, const GEO_st_Box* box);
// (max - min) / 2 on axis 0, 1 or 2.
float GEO_fn_fBoxHalfExtent(int32_t axis, const GEO_st_Box* box);
void GEO_fn_vBoxFromSegment(const GEO_st_Segment* segment, GEO_st_Box* out);
void GEO_fn_vBoxFromCapsule(const GEO_st_Capsule* capsule, GEO_st_Box* out);
// The tightest axis-aligned box of the box's corners transformed by M.
void GEO_fn_vTransformBox(GEO_st_Box* out, const MATH_st_Matrix* M, const GEO_st_Box* box);
// The box of the eight corners of `box` scaled about its centre by `scale`
// and transformed by M.
void GEO_fn_vBoxOfScaledTransformedBox(const MATH_st_Matrix* M, const GEO_st_Box* box, GEO_st_Box* out, float scale);
// d + sum of max(n_i min_i, n_i max_i): the greatest plane value over the corners.
float GEO_fn_fMaxPlaneDistanceBox(const GEO_st_Plane* plane, const GEO_st_Box* box);
// All six components finite and min <= max on every axis.
bool GEO_fn_bIsBoxValid(const GEO_st_Box* box);
// Face code (5 .. 10) of the axis nearest to the centre for a point inside
// the box, ties to x then y; 0 outside.
int32_t GEO_fn_lBoxFaceOfPoint(const MATH_st_Vector* point, const GEO_st_Box* box);
// Unit normal of a face code; any other code gives (0, 0, 0).
void GEO_fn_vBoxFaceNormal(int32_t code, MATH_st_Vector* out);
