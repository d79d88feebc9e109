#pragma once
// What the view passes did since the program started, for the run report.
#include <cstdint>

struct GDRV_st_ViewPassCounts {
    uint32_t m_ulViews, m_ulElementDraws, m_ulQueuedGroups, m_ulDepthPrePassDraws, m_ulOcclusionQueries;
};
inline GDRV_st_ViewPassCounts GDRV_g_stViewPassCounts{};
