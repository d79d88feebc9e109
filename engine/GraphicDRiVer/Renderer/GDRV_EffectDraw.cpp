#include "engine/GraphicDRiVer/Renderer/GDRV_EffectDraw.h"

void GDRV_fn_vDispatchEffectComponents(GDRV_st_RendererContext*) {}
void GDRV_fn_vDrawKindList(GDRV_st_RendererContext*, uint32_t) {}
void GDRV_fn_vDrawOpaqueEffects(GDRV_st_RendererContext*) {}
