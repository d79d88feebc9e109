#pragma once
// Inside tests and nearest surface points of the four solid shapes that a
// collision primitive can be: a sphere, an axis-aligned box, an oriented box
// and a capsule. Bodies pushed out of a shape (cloth particles on a
// character) ask whether a point lies in the shape and, when it does, where
// the nearest point of its surface is.
//
// A point on the surface is not inside: a point pushed onto the surface stays
// put the next time it is tested. The nearest surface point of a point inside
// is the exit through the nearest face; of a point outside, the nearest point
// of the shape. A degenerate shape (radius 0, a box with no volume) has no
// inside. From the exact centre of a sphere the nearest surface point lies
// along +z; from a point on a capsule's axis, along the part of +z across the
// axis (of +x for an axis along z).
#include "engine/foundation/geometry/detail/GEO_OrientedBox.h"
#include "engine/foundation/geometry/detail/GEO_Shapes.h"
#include "engine/foundation/math/MATH.h"

bool GEO_fn_bPointInSphereShape(const GEO_st_Sphere* pstShape, const MATH_st_Vector* pstPoint);
bool GEO_fn_bPointInBoxShape(const GEO_st_Box* pstShape, const MATH_st_Vector* pstPoint);
// The box spans -extents/2 .. +extents/2 in the frame of its matrix, which
// may carry a scale (its affine inverse brings points into that frame).
bool GEO_fn_bPointInOrientedBoxShape(const GEO_st_OrientedBox* pstShape, const MATH_st_Vector* pstPoint);
bool GEO_fn_bPointInCapsuleShape(const GEO_st_Capsule* pstShape, const MATH_st_Vector* pstPoint);

void GEO_fn_vClosestOnSphereShape(const GEO_st_Sphere* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut);
void GEO_fn_vClosestOnBoxShape(const GEO_st_Box* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut);
void GEO_fn_vClosestOnOrientedBoxShape(const GEO_st_OrientedBox* pstShape, const MATH_st_Vector* pstPoint,
                                       MATH_st_Vector* pstOut);
void GEO_fn_vClosestOnCapsuleShape(const GEO_st_Capsule* pstShape, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut);
