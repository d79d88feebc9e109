#pragma once
// The scene renderer's pass and frame end in their least form. The view's
// lists, queues and screen passes that a full pass draws come with the
// scene renderer; until then a pass draws nothing and only puts the device
// in the state the view's draws expect.
#include <cstdint>

struct GFX_st_View;
struct GDRV_st_RendererContext;

// The target of a view render: with flag 0x100 the view's pool target is
// pushed and the view made current again; flags & 7 clear colour, depth
// (1.0) and stencil (0). Answers the pool index pushed, or 255.
uint8_t GDRV_fn_ucBeginViewTarget(GDRV_st_RendererContext* pstContext, uint32_t ulClearColour, uint32_t ulFlags);

// Renders the context's current view with the render flags the context
// holds (GDRV_fn_vRenderView). Nothing without a context or a current view.
void GDRV_fn_vRenderPass();
// Ends the frame of a view that GDRV_fn_vRenderView (Renderer/GDRV_ViewDraw.h)
// opened: the scene its render opened is closed (the driver's count). The
// view is not read yet. Nothing without a device.
void GDRV_fn_vRenderFrame(GFX_st_View* pstView);
