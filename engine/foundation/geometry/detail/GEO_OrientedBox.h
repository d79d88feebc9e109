#pragma once
// Oriented boxes: a box of full extents placed by a rigid transform (rows X,
// Y, Z the box's axes, row T its centre). Game objects carry one as their
// collision or trigger volume.
#include "engine/foundation/geometry/detail/GEO_Shapes.h"
#include "engine/foundation/math/MATH.h"

class ByteReader;

struct GEO_st_OrientedBox {
    MATH_st_Matrix stMatrix;    // expected orthonormal
    MATH_st_Vector stExtents;   // full edge lengths; the box spans -extents/2 .. +extents/2
};

// Bytes of the stored form: 16 floats of matrix (rows X, Y, Z, T), 3 of extents.
constexpr size_t GEO_k_OrientedBoxStoredSize = 76;

// Identity matrix, zero extents.
void GEO_fn_vResetOrientedBox(GEO_st_OrientedBox* box);
void GEO_fn_vCopyOrientedBox(GEO_st_OrientedBox* dst, const GEO_st_OrientedBox* src);
// Matrix through MATH_fn_vCopyAffine, then the extents.
void GEO_fn_vSetOrientedBox(GEO_st_OrientedBox* box, const MATH_st_Matrix* matrix, const MATH_st_Vector* extents);
inline void GEO_fn_vSetOrientedBoxExtentX(GEO_st_OrientedBox* box, float v) { box->stExtents.x = v; }
inline void GEO_fn_vSetOrientedBoxExtentY(GEO_st_OrientedBox* box, float v) { box->stExtents.y = v; }
inline void GEO_fn_vSetOrientedBoxExtentZ(GEO_st_OrientedBox* box, float v) { box->stExtents.z = v; }
inline void GEO_fn_vSetOrientedBoxExtents(GEO_st_OrientedBox* box, const MATH_st_Vector* v) { box->stExtents = *v; }
inline void GEO_fn_vSetOrientedBoxPosition(GEO_st_OrientedBox* box, const MATH_st_Vector* v) { box->stMatrix.T = *v; }
// Identity rotation, centre (min + max) / 2, extents max - min.
void GEO_fn_vOrientedBoxFromBox(GEO_st_OrientedBox* box, const GEO_st_Box* aabb);
// Reads the 76-byte stored form. A short record leaves the box reset, reports
// on the error channel and leaves the reader failed.
void GEO_fn_vReadOrientedBox(GEO_st_OrientedBox* box, ByteReader& reader);

// True when the boxes overlap (touching counts).
bool GEO_fn_bOrientedBoxesOverlap(const GEO_st_OrientedBox* a, const GEO_st_OrientedBox* b);
// Separating-axis test of box a, given in the frame of the min/max box.
bool GEO_fn_bOrientedBoxesOverlapSAT(const GEO_st_OrientedBox* a, const GEO_st_Box* frameBox);
// The smallest axis-aligned box enclosing the oriented box.
void GEO_fn_vOrientedBoxToAABB(const GEO_st_OrientedBox* box, GEO_st_Box* out);
// Faces included; extents must be positive.
bool GEO_fn_bPointInOrientedBox(const GEO_st_OrientedBox* box, const MATH_st_Vector* point);
