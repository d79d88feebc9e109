/*
 * Provides the storage of one global context pointer, null at start-up.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"

GDRV_st_RendererContext* GDRV_g_pstRendererContext = nullptr;
