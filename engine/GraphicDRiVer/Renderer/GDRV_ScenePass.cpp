#include "engine/GraphicDRiVer/Renderer/GDRV_ScenePass.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTargets.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"

namespace {

GDRV_cl_Driver* scenePassDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

}  // namespace

void GDRV_fn_vRenderPass() {
    GDRV_cl_Driver* driver = scenePassDriver();
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!driver || !context || !context->m_pstCurrentView) return;
    GDRV_fn_vSetViewportFrom(driver, &context->m_stViewRect);
}

void GDRV_fn_vRenderFrame(GFX_st_View*) {
    if (GDRV_cl_Driver* driver = scenePassDriver()) GDRV_fn_vEndScene(driver);
}
