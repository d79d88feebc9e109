#include "engine/rendering/renderer/detail/GDRV_ScenePass.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"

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
    GDRV_fn_vRenderView(context->m_ulViewRenderFlags, 0);
}

uint8_t GDRV_fn_ucBeginViewTarget(GDRV_st_RendererContext* pstContext, uint32_t ulClearColour, uint32_t ulFlags) {
    GDRV_cl_Driver* driver = scenePassDriver();
    if (!driver || !pstContext) return kNoPoolTarget;
    uint8_t index = kNoPoolTarget;
    GFX_st_View* view = pstContext->m_pstCurrentView;
    if ((ulFlags & GDRV_k_ViewRenderClearColour) && view) {
        // A scaled view draws into part of its target: the rest is cleared
        // so that no picture of an earlier frame shows around it.
        const float scaled = float(view->m_uwHeight) * view->m_fSizeFactorY + 0.5f;
        if (static_cast<uint16_t>(scaled) != view->m_uwHeight) {
            GDRV_fn_vSetViewport(driver, 0, 0, view->m_uwWidth, view->m_uwHeight);
            driver->m_pstDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
            // The view's own rectangle again for its passes.
            GDRV_fn_vSetViewportFrom(driver, &pstContext->m_stViewRect);
        }
    }
    if ((ulFlags & GDRV_k_ViewRenderPoolTarget) && view) {
        // The quadtree switch is off only while the render-to-texture views draw.
        const uint8_t target = GDRV_g_bFreezeFrustum ? view->m_ucFirstTarget : view->m_ucRenderTarget;
        if (target != kNoPoolTarget && GFX_fn_bPushPoolRenderTargetByIndex(target)) {
            index = target;
            GFX_fn_vSetCurrentView(view, pstContext->m_pstCurrentCamera);
        }
    }
    const DWORD clear = ulFlags & (GDRV_k_ViewRenderClearColour | GDRV_k_ViewRenderClearDepth | GDRV_k_ViewRenderClearStencil);
    if (clear) driver->m_pstDevice->Clear(0, nullptr, clear, ulClearColour, 1.0f, 0);
    return index;
}
