/*
 * Defines the shared, zero-initialised counters of views and element draws.
 */
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"

GDRV_st_ViewPassCounts GDRV_g_stViewPassCounts{};
