#pragma once
// What the view passes did in the run, for the run report's "view passes"
// line: views rendered, element draws, queued groups, depth pre-pass element
// draws and occlusion queries issued.
#include <cstdint>

struct GDRV_st_ViewPassCounts {
    uint32_t m_ulViews, m_ulElementDraws, m_ulQueuedGroups, m_ulDepthPrePassDraws, m_ulOcclusionQueries;
};

extern GDRV_st_ViewPassCounts GDRV_g_stViewPassCounts;
