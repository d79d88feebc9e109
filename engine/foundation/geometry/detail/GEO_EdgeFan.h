#pragma once
// Many crossing tests of segments that all start at one point: the
// outline's edges bucketed by the directions they cover as seen from it,
// with their distances, so that a segment meets only the near edges of its
// own direction. The answers are those of GEO_fn_bSegmentCrossesOutline2D
// on the same outline from that point.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/foundation/geometry/detail/GEO_Outline.h"

class GEO_cl_EdgeFan {
public:
    // The outline's arrays are read, not copied: they must stay as they are
    // while the fan is used. A fan remembers the edge that blocked its last
    // test: one thread at a time uses it.
    GEO_cl_EdgeFan(const GEO_st_Outline& outline, const MATH_st_Vector& origin);
    bool SegmentCrosses(const MATH_st_Vector* end) const;
    static constexpr int32_t kBins = 256;  // directions round the origin

private:
    struct Edge {
        uint32_t ulStart, ulEnd;
        double dSqDistance;  // from the origin, a little short
    };
    GEO_st_Outline m_stOutline;
    MATH_st_Vector m_stOrigin;
    std::array<uint32_t, kBins + 1> m_aulBinStart;  // per direction bin, its first edge; one more at the end
    std::vector<Edge> m_astEdges;
    std::vector<Edge> m_astEverywhere;    // edges through or next to the origin: in every direction
    bool m_bFallBack = false;
    mutable Edge m_stLastBlocker{0, 0, 0.0};  // the edge that blocked the last segment (none while its ends match)
};
