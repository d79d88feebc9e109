/*
 * Starts the pass for the current view, prepares a view's render target and closes the scene at
 * the end of a frame. The pass takes its view and flags from the renderer context, so both must be
 * set there beforehand, as GDRV_fn_vRenderView does. The target and frame steps need a driver with
 * a device.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_ScenePass.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTargets.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"
#include "engine/GraphicDRiVer/GFX/GFX_RenderTargetPool.h"
#include "engine/GraphicDRiVer/GFX/GFX_View.h"
#include "engine/GraphicDRiVer/Renderer/GDRV_ViewDraw.h"

namespace {

constexpr uint8_t kNoPoolTarget = 0xFF;

GDRV_cl_Driver* scenePassDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

}  // namespace

void GDRV_fn_vRenderPass() {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context || !context->m_pstCurrentView) return;
    // The first argument is the flag word, not a view, so this selects a different overload from
    // the one that calls this function.
    GDRV_fn_vRenderView(context->m_ulViewRenderFlags, 0);
}

uint8_t GDRV_fn_ucBeginViewTarget(GDRV_st_RendererContext* pstContext, uint32_t ulClearColour, uint32_t ulFlags) {
    GDRV_cl_Driver* driver = scenePassDriver();
    if (!driver || !pstContext) return kNoPoolTarget;
    uint8_t index = kNoPoolTarget;
    GFX_st_View* view = pstContext->m_pstCurrentView;
    if ((ulFlags & GDRV_k_ViewRenderPoolTarget) && view) {
        const uint8_t target = view->m_ucFirstTarget;
        // The index is recorded only after a successful push, so 255 tells the caller that no pool
        // target was pushed. The clear below still runs, on whatever target is bound.
        if (target != kNoPoolTarget && GFX_fn_bPushPoolRenderTargetByIndex(target)) {
            index = target;
            GFX_fn_vSetCurrentView(view, pstContext->m_pstCurrentCamera);
        }
    }
    // The low flag bits go to Clear unchanged: flags 0x103 leave 3, colour and depth.
    const DWORD clear = ulFlags & (GDRV_k_ViewRenderClearColour | GDRV_k_ViewRenderClearDepth | GDRV_k_ViewRenderClearStencil);
    if (clear) driver->m_pstDevice->Clear(0, nullptr, clear, ulClearColour, 1.0f, 0);
    return index;
}

void GDRV_fn_vRenderFrame(GFX_st_View*) {
    if (GDRV_cl_Driver* driver = scenePassDriver()) GDRV_fn_vEndScene(driver);
}
