#pragma once
// The scene renderer's pass and frame end in their least form. The view's
// lists, queues and screen passes that a full pass draws come with the
// scene renderer; until then a pass draws nothing and only puts the device
// in the state the view's draws expect.
struct GFX_st_View;

// One pass on the renderer context's current view: the device viewport
// becomes the view's pixel rectangle. Nothing without a device, a context
// or a current view.
void GDRV_fn_vRenderPass();
// Ends the frame of a view that GDRV_fn_vRenderView (Renderer/GDRV_ViewDraw.h)
// opened: the scene its render opened is closed (the driver's count). The
// view is not read yet. Nothing without a device.
void GDRV_fn_vRenderFrame(GFX_st_View* pstView);
