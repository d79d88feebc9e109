/*
 * Defines the default light pointer, null at start, and two distance thresholds.
 */
#include "engine/rendering/graphics/detail/GFX_WorldSettings.h"

LIG_st_Light* GFX_g_pstDefaultLight = nullptr;
float GFX_g_afDistanceThresholds[2] = {4.0f, 2.0f};
