/*
 * Gives the queue, outline and queue-drawing calls empty bodies, so callers can make them without
 * any effect or stored state.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_RenderQueues.h"

void GDRV_fn_vQueueElementDraw(GDRV_st_RendererContext*, uint32_t, GFX_st_Visual*, float, uint32_t, uint32_t) {}
void GDRV_fn_vQueueOutlineDraw(GDRV_st_RendererContext*, GFX_st_Visual*, uint32_t, uint32_t) {}
void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext*, uint32_t) {}
void GDRV_fn_vDrawOutlines(GDRV_st_RendererContext*, uint32_t) {}
