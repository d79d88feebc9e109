/*
 * Holds the screen-sprite draw, whose empty body leaves the context untouched.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_EffectDraw.h"

void GDRV_fn_vDrawScreenSprites(GDRV_st_RendererContext*) {}
