#pragma once
// Many crossing tests of segments that all start at one point: the
// outline's edges bucketed by the directions they cover as seen from it,
// with their distances, so that a segment meets only the near edges of its
// own direction. The answers are those of GEO_fn_bSegmentCrossesOutline2D
// on the same outline from that point.
#include <cstdint>
#include <vector>

#include "engine/geometry/GEO_Outline.h"

class GEO_cl_EdgeFan {
public:
    // The outline's arrays are read, not copied: they must stay as they are
    // while the fan is used.
    GEO_cl_EdgeFan(const GEO_st_Outline& outline, const MATH_st_Vector& origin);
    bool SegmentCrosses(const MATH_st_Vector* end) const;

private:
    struct Edge {
        uint32_t ulStart, ulEnd;
        double dSqDistance;  // from the origin, a little short
    };
    GEO_st_Outline m_stOutline;
    MATH_st_Vector m_stOrigin;
    std::vector<uint32_t> m_aulBinStart;  // per direction bin, its first edge; one more at the end
    std::vector<Edge> m_astEdges;
    std::vector<Edge> m_astEverywhere;    // edges through or next to the origin: in every direction
    bool m_bFallBack = false;
};
