#pragma once
// Many crossing tests against one outline: its edges bucketed once on a
// uniform grid, so that a segment meets only the edges of the cells it
// passes instead of every edge. The answers are those of
// GEO_fn_bSegmentCrossesOutline2D on the same outline.
#include <cstdint>
#include <vector>

#include "engine/geometry/GEO_Outline.h"

class GEO_cl_EdgeGrid {
public:
    // The outline's arrays are read, not copied: they must stay as they are
    // while the grid is used.
    explicit GEO_cl_EdgeGrid(const GEO_st_Outline& outline);
    bool SegmentCrosses(const MATH_st_Vector* start, const MATH_st_Vector* end) const;

private:
    struct Edge {
        uint32_t ulStart, ulEnd;
    };
    GEO_st_Outline m_stOutline;
    float m_fMinX = 0, m_fMinY = 0, m_fMaxX = 0, m_fMaxY = 0;
    float m_fCellWidth = 1, m_fCellHeight = 1, m_fPad = 0;
    int32_t m_lColumns = 0, m_lRows = 0;
    std::vector<uint32_t> m_aulCellStart;  // per cell, its first edge; one more entry at the end
    std::vector<Edge> m_astEdges;
    bool m_bFallBack = false;              // coordinates the grid cannot place: every edge is tested
};
