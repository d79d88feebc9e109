/*
 * Defines the world render settings, whose first seventeen values start as 0xFFFFFFFF; members not
 * listed start zeroed.
 */
#include "engine/rendering/graphics/detail/GFX_RenderSettings.h"

GFX_st_WorldRenderSettings GFX_g_stWorldRenderSettings = {
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
