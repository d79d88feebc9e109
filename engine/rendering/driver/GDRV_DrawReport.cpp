/*
 * Defines the global draw report, which lives for the whole run.
 */
#include "engine/rendering/driver/detail/GDRV_DrawReport.h"

GDRV_st_DrawReport GDRV_g_stDrawReport;
