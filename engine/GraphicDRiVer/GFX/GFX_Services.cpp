/*
 * Defines the one global services record, value-initialised at program start.
 */
#include "engine/GraphicDRiVer/GFX/GFX_Services.h"

GFX_st_Services GFX_g_stServices = {};
