/*
 * Renders a view, covers it with its overlay materials and draws single model elements, going
 * straight to the Direct3D device. Rendering a view opens the scene and leaves the pass its input
 * in the renderer context; GDRV_fn_vRenderFrame later closes that scene. Both kinds of draw follow
 * one path: reset a draw state, let the material's first layer prepare it, set the vertex
 * declaration, then draw.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_ViewDraw.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_DeviceBinding.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTargets.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"
#include "engine/GraphicDRiVer/GFX/GFX_DrawHelpers.h"
#include "engine/GraphicDRiVer/GFX/GFX_RendererAccess.h"
#include "engine/GraphicDRiVer/GFX/GFX_View.h"
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GFX/MAT_DrawSetup.h"
#include "engine/GraphicDRiVer/GRO/GRO_Model.h"
#include "engine/GraphicDRiVer/GRO/mesh/GRO_Mesh.h"
#include "engine/GraphicDRiVer/MAT/MAT_Material.h"
#include "engine/GraphicDRiVer/Renderer/GDRV_ElementSetup.h"
#include "engine/GraphicDRiVer/Renderer/GDRV_ScenePass.h"
#include "engine/GraphicDRiVer/SHD/SHD_ShaderTree.h"
#include "engine/GraphicDRiVer/Text/GDRV_TextLayout.h"

namespace {

// A screen-space draw (no vertex variant, no vertex lights) without
// ambient constants, as screen text is drawn.
constexpr uint32_t kViewDrawScreenKeyWord = 0x80000001u;

// Answers the driver only when it has a device, so callers test a single pointer before using
// either.
GDRV_cl_Driver* viewDrawDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

}  // namespace

void GDRV_fn_vRenderView(GFX_st_View* pstView, uint32_t ulFlags) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!driver || !context || !pstView) return;
    GDRV_fn_vBeginScene(driver);
    // The view, the flags and the far distance must all be in place before GDRV_fn_vRenderPass,
    // which takes no arguments and reads the context instead. A view without a camera gets a far
    // distance of 0.
    GFX_fn_vSetCurrentView(pstView, pstView->m_pstCamera);
    context->m_ulViewRenderFlags = ulFlags;
    context->m_fFarDistance = pstView->m_pstCamera ? GFX_fn_fCameraFar(pstView->m_pstCamera) : 0.0f;
    GDRV_fn_vRenderPass();
}

void GDRV_fn_vDrawOverlaySlots(GFX_st_View* pstView) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    if (!driver || !pstView) return;
    GFX_st_ViewRect r;
    GFX_fn_vGetViewRect(pstView, &r);
    const float x0 = r.m_uwX, y0 = r.m_uwY;
    // The far edges are exclusive pixel positions: x 100 with width 640 gives 740.
    const float x1 = x0 + r.m_uwWidth, y1 = y0 + r.m_uwHeight;
    for (const GFX_st_ViewOverlaySlot& slot : pstView->m_astOverlaySlots) {
        MAT_st_Material* material = slot.m_pstMaterial;
        // Written as a negated comparison so that a value that is not a number is skipped as well.
        if (!(slot.m_fValue > GDRV_k_OverlayThreshold) || !material || !material->m_ucLayerCount) continue;
        GFX_st_DrawState draw;
        GFX_fn_vResetDrawState(&draw);
        draw.m_ulKeyWord = kViewDrawScreenKeyWord;
        // An overlay belongs to no visual, so none is passed, and the clock is held at 0.
        if (!MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(material, 0), nullptr, &draw, 0.0f)) continue;
        // Corners go top left, top right, bottom left, bottom right, the order in which a strip of
        // two triangles fills the rectangle. The positions are already in pixels, with w at 1.
        const GDRV_st_ScreenTextVertex quad[4] = {{x0, y0, 0.0f, 1.0f, 0.0f, 0.0f},
                                                  {x1, y0, 0.0f, 1.0f, 1.0f, 0.0f},
                                                  {x0, y1, 0.0f, 1.0f, 0.0f, 1.0f},
                                                  {x1, y1, 0.0f, 1.0f, 1.0f, 1.0f}};
        GDRV_fn_vSetVertexDeclarationByIndex(GDRV_C_ScreenTextDeclaration);
        // The quad can live on the stack because DrawPrimitiveUP has finished with the caller's
        // memory when it returns.
        driver->m_pstDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(GDRV_st_ScreenTextVertex));
    }
}

void GDRV_fn_vDrawElement(GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual) {
    GRO_cl_Mesh* mesh = pstElement ? pstElement->m_pstMesh : nullptr;
    if (!viewDrawDriver() || !pstVisual || !mesh || !mesh->m_pstVertexBuffer) return;
    // Bound once for the whole mesh, as all its groups draw from the same buffers.
    GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
    GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_ucVertexSize);
    float realClock = 0.0f, gameClock = 0.0f;
    // The call delivers both clocks together; only the game clock is used here.
    GFX_fn_vGetRendererClocks(&realClock, &gameClock);
    for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
        const GRO_st_MeshElement& group = mesh->element(g);
        if (!group.m_uwPrimitiveCount) continue;
        const uint8_t slot = group.m_ucMaterialSlot;
        // The slot number is checked against the element's slot count, so a missing table, a
        // number out of range and an empty slot all end as null and fall back to the default
        // material below.
        MAT_st_Material* material =
            pstElement->m_ppstSlots && slot < pstElement->m_ucSlotCount ? pstElement->m_ppstSlots[slot] : nullptr;
        if (!material) material = MAT_g_pstDefaultMaterial;
        if (!material || !material->m_ucLayerCount) continue;
        // A fresh state for each group keeps one material's settings from reaching the next.
        GFX_st_DrawState draw;
        GFX_fn_vResetDrawState(&draw);
        if (!MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(material, 0), pstVisual, &draw, gameClock)) continue;
        GDRV_fn_vSetElementVertexDecl(mesh, pstVisual->m_ulFlags, nullptr);
        // A mesh without an index buffer is drawn straight from its vertex order.
        if (mesh->m_pstIndexBuffer)
            GRO_fn_vDrawIndexedElement(&group);
        else
            GRO_fn_vDrawElement(&group);
    }
}
