#pragma once
// The target of a view render and the pass over the current view. The frame
// end of a view is GDRV_FrameEnd.h.
#include <cstdint>

#include "engine/rendering/renderer/detail/GDRV_FrameEnd.h"

struct GFX_st_View;
struct GDRV_st_RendererContext;

// The target of a view render: with flag 0x1 and a current view drawn
// scaled (its height times its factor differs from its height), the view's
// whole rectangle is cleared once first; with flag 0x100 the view's pool
// target (its second one while the render-to-texture views are drawn, else
// its first) is pushed and the view made current again; flags & 7 clear
// colour, depth (1.0) and stencil (0). Answers the pool index pushed, or 255.
uint8_t GDRV_fn_ucBeginViewTarget(GDRV_st_RendererContext* pstContext, uint32_t ulClearColour, uint32_t ulFlags);

// Renders the context's current view with the render flags the context
// holds (GDRV_fn_vRenderView). Nothing without a context or a current view.
void GDRV_fn_vRenderPass();
