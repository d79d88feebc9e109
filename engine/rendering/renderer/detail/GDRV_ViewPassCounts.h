#pragma once
// What the view passes did since the program started, for the run report:
// views rendered through their passes, element draws, queued groups, depth
// pre-pass draws and occlusion queries issued. Written only by the Draw
// task, which runs on one thread at a time; read by the report at the end.
#include <cstdint>

struct GDRV_st_ViewPassCounts {
    uint32_t m_ulViews, m_ulElementDraws, m_ulQueuedGroups, m_ulDepthPrePassDraws, m_ulOcclusionQueries;
};
extern GDRV_st_ViewPassCounts GDRV_g_stViewPassCounts;
