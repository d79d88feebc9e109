#include "engine/rendering/driver/GDRV_DrawReport.h"

GDRV_st_DrawReport GDRV_g_stDrawReport;
