#pragma once
// The deferred element draws: the render queues that the colour pass fills
// with transparent and fading element groups, the outline list, and their
// draws. So far nothing is queued and a queue draws nothing.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_Visual;

void GDRV_fn_vQueueElementDraw(GDRV_st_RendererContext* pstContext, uint32_t ulQueue, GFX_st_Visual* pstVisual,
                               float fOpacity, uint32_t ulStartIndex, uint32_t ulPrimitiveCount);
void GDRV_fn_vQueueOutlineDraw(GDRV_st_RendererContext* pstContext, GFX_st_Visual* pstVisual, uint32_t ulStartIndex,
                               uint32_t ulPrimitiveCount);
void GDRV_fn_vDrawRenderQueue(GDRV_st_RendererContext* pstContext, uint32_t ulQueue);
void GDRV_fn_vDrawOutlines(GDRV_st_RendererContext* pstContext, uint32_t ulClass);
