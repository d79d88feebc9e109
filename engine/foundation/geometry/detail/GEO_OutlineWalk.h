#pragma once
// The edge walk shared by the outline sources (not a public header).
#include <cstdint>

#include "engine/foundation/geometry/detail/GEO_Outline.h"

namespace geo {

// Kind of contour c, or -1 when it has none.
inline int32_t contourKind(const GEO_st_Outline& o, uint32_t c) {
    if (!o.pstContourKinds || c < o.ulFirstKindedContour) return -1;
    return o.pstContourKinds[c - o.ulFirstKindedContour].lKind;
}

// Calls fn(contour, first point, edge start index, edge end index) for every
// edge in walk order: per contour the closing edge first. fn returns false to
// stop the walk. skipKind2 leaves out the contours of kind 2.
template <class F>
void walkEdges(const GEO_st_Outline& o, bool skipKind2, F&& fn) {
    if (!o.pstPoints || !o.puwContourCounts) return;
    uint32_t first = 0;
    for (uint32_t c = 0; c < o.uwContourCount; ++c) {
        const uint32_t n = o.puwContourCounts[c];
        if (n > 0 && !(skipKind2 && contourKind(o, c) == GEO_k_ContourKindIgnored)) {
            if (!fn(c, first, first + n - 1, first)) return;
            for (uint32_t i = 0; i + 1 < n; ++i)
                if (!fn(c, first, first + i, first + i + 1)) return;
        }
        first += n;
    }
}

}  // namespace geo
