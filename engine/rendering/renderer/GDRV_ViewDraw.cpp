/*
 * Draws one camera view with Direct3D 9, from the shadow pass to the interface on top.
 * GDRV_fn_vRenderView sets the order: GDRV_fn_vBeginView builds matrices, lights, pass lists and
 * the target, then come the opaque lists, the transparent lists with their sorted queues, the
 * shadowed lights, the overlay and the UI, and GDRV_fn_vEndView unbinds what was used. The steps
 * talk to one another through the renderer context, mainly its flags, projection kind and queue
 * index, so moving one step changes what later ones read. Probe blending and the single-element
 * draw work on that same context.
 */
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_EffectComponents.h"
#include "engine/rendering/renderer/detail/GDRV_ScreenDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ImpactDraw.h"
#include "engine/rendering/renderer/detail/GDRV_ParticleBatches.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_FrameEnd.h"
#include "engine/rendering/renderer/detail/GDRV_OcclusionQueries.h"
#include "engine/rendering/renderer/detail/GDRV_PassLists.h"
#include "engine/rendering/renderer/detail/GDRV_RenderQueues.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_ScenePass.h"
#include "engine/rendering/renderer/detail/GDRV_ShadowPass.h"
#include "engine/rendering/renderer/detail/GDRV_ViewPassCounts.h"
#include "engine/rendering/renderer/detail/GRO_VegetationDraw.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/rendering/video/VID_Manager.h"
#include "platform/d3d9/d3d9_api.h"
#include "ui/binding/GUI.h"

namespace {

// A screen-space draw (no vertex variant, no vertex lights) without
// ambient constants, as screen text is drawn.
constexpr uint32_t kViewDrawScreenKeyWord = 0x80000001u;

// A driver without a device counts as no driver, so one null test lets callers use m_pstDevice
// directly.
GDRV_cl_Driver* viewDrawDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

// Pass lists (the classification's numbering).
constexpr uint32_t kOpaqueStaticList = 0;
constexpr uint32_t kOpaqueSkinnedList = 1;
constexpr uint32_t kTransparentStaticList = 2;
constexpr uint32_t kTransparentSkinnedList = 3;
constexpr uint32_t kScreenSpaceList = 4;
constexpr uint32_t kCameraAttachedList = 6;
// The kind list the alpha re-pass draws again.
constexpr uint32_t kAlphaRepassKindList = 5;
// The depth bias of the opaque lists.
constexpr float kOpaqueDepthBias = -0.0000002f;
// The register numbers the view set-up writes outside the driver's map.
constexpr uint32_t kViewOriginRegister = 100;
// Takes near, far, their difference and their product, as GDRV_fn_vSetupViewProjection fills them.
constexpr uint32_t kDepthRangeRegister = 101;
// Three registers from here on, 27 to 29, take the camera rows; the vertex copy fills 87 to 89.
constexpr uint32_t kCameraAxesPixelRegister = 27;
constexpr uint32_t kCameraAxesVertexRegister = 87;
// Entry of the driver's vertex-register map that takes the projection.
constexpr uint32_t kViewProjectionRegisterEntry = 0;
constexpr uint32_t kScreenTextureSampler = 7;
// A light that casts shadows (its flag bit 11).
constexpr uint16_t kLightCastsShadows = 0x800;
// A light faded out this frame (its flag bit 12).
constexpr uint16_t kLightFadedOut = 0x1000;
constexpr uint32_t kProbeWeightRegister = 6;
// The probes' view-space positions: the first probe's at this register, a
// blended second one's at the next.
constexpr uint32_t kProbePositionRegister = 4;
// Their cube textures: the first probe's on sampler 8, a blended second
// one's on sampler 9 (both clamped and filtered since the context's
// creation); the world's ambient probe on sampler 11.
constexpr uint32_t kProbeCubeSampler = 8;
constexpr uint32_t kAmbientProbeSampler = 11;
// The far alpha quad: half extent of its corners along the viewport rows.
constexpr float kAlphaQuadExtent = 1280.0f;
constexpr uint32_t kAlphaQuadModeRegister = 2;
constexpr uint32_t kAlphaQuadZeroRegister = 117;
constexpr uint32_t kAlphaQuadTreeSlot = 6;
// Shader model 3 and later write the depth range.
constexpr int32_t kDepthRangePixelLevel = 13;

// The two switches a view render restores whatever its passes did.
struct ViewSwitches {
    uint8_t m_bDepthOnly;
    uint8_t m_bDrawHidden;
};
// The braces fill the fields by position, so their order must match the one in ViewSwitches.
ViewSwitches viewSaveSwitches() { return {GDRV_g_bDepthOnly, GDRV_g_bDrawHidden}; }
void viewRestoreSwitches(const ViewSwitches& saved) {
    GDRV_g_bDepthOnly = saved.m_bDepthOnly;
    GDRV_g_bDrawHidden = saved.m_bDrawHidden;
}

// Pixel constant 6: the two probe weights (the last two values unused).
void viewSetProbeWeights(const GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    if (!driver) return;
    const float weights[4] = {c->m_fProbeWeight, c->m_fProbeWeightB, 0.0f, 0.0f};
    GDRV_fn_vSetPixelShaderConstantF(driver, kProbeWeightRegister, weights, 1);
}

// The first cube texture of a light's extra record (possibly a linked
// light's), or null.
IDirect3DCubeTexture9* viewProbeCube(const LIG_st_Light* light) {
    // The chain stops at the first missing link: no light, no extra record or no holder gives
    // null.
    const LIG_st_LightExtra* extra = light ? LIG_fn_pstGetLightExtra(light) : nullptr;
    const GDRV_st_CubeTextureHolder* holder = extra ? extra->m_apstCubeTextures[0] : nullptr;
    return holder ? holder->m_pstCube : nullptr;
}

// Probe i (0 the first, 1 a blended second): its view-space position (the
// fourth row of its light-space entry) at register 4 + i and its cube
// texture on sampler 8 + i. A light outside the light table gives no
// position; the register is left as it was.
void viewBindProbe(GDRV_cl_Driver* driver, const LIG_st_Light* light, uint32_t index) {
    if (const MATH_st_Matrix* entry = LIG_fn_pstLightRecord(light->m_uwSlotId))
        GDRV_fn_vSetPixelShaderConstantF(driver, kProbePositionRegister + index, &entry->T.x, 1);
    // A light without a cube puts null here, which unbinds the sampler, so an earlier probe's cube
    // does not stay on it.
    driver->m_pstDevice->SetTexture(kProbeCubeSampler + index, viewProbeCube(light));
}

// What the depth-only mode saved.
uint32_t g_ulDepthOnlySavedFlags;
ViewSwitches g_stDepthOnlySavedSwitches;

// The view must ask for occlusion and the renderer must not forbid it. The view's wish is read
// from m_ulViewRenderFlags, so GDRV_fn_vRenderView has to store the flags before this is called.
bool viewHasOcclusion(const GDRV_st_RendererContext* c) {
    return (c->m_ulViewRenderFlags & GDRV_k_ViewRenderOcclusion) && !(c->m_ulFlags & GDRV_C_RendererNoOcclusion);
}

// A visual is skinned when its model has a skeleton; a missing visual or model counts as rigid.
bool viewVisualIsSkinned(const GFX_st_Visual* visual) {
    return visual && visual->m_pstModel && visual->m_pstModel->m_pstSkeleton;
}

void viewDrawVisual(GDRV_st_RendererContext* c, void* pvVisual) {
    GFX_st_Visual* visual = static_cast<GFX_st_Visual*>(pvVisual);
    if (viewVisualIsSkinned(visual))
        GDRV_fn_vDrawSkinnedVisual(c, visual);
    else
        GDRV_fn_vDrawRigidVisual(c, visual);
}

// These visuals take the rigid path without a look at their skeleton. Both the normal view and the
// alpha re-pass call this, each with its own depth and blend states already set.
void viewDrawCameraAttached(GDRV_st_RendererContext* c) {
    const BAS_st_Array<void*>& list = c->m_astPassLists[kCameraAttachedList];
    for (uint32_t i = 0; i < list.m_ulCount; ++i) GDRV_fn_vDrawRigidVisual(c, static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&list)[i]));
}

// The far alpha quad: one screen-covering strip at the viewport matrix's
// centre that writes the far alpha value.
void viewDrawAlphaQuad(GDRV_cl_Driver* driver, GDRV_st_RendererContext* c) {
    // These four states are pushed here and popped in reverse order at the end, so the caller's
    // depth, blend and cull settings survive the quad.
    GDRV_fn_vPushRenderState(driver, D3DRS_ZENABLE);
    GDRV_fn_vPushRenderState(driver, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPushRenderState(driver, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPushRenderState(driver, D3DRS_CULLMODE);
    // Without depth test, depth writes or blending the quad replaces the value of each pixel it
    // covers and leaves the depth buffer as the scene wrote it.
    GDRV_fn_vSetZEnable(driver, 0);
    GDRV_fn_vSetZWriteEnable(driver, 0);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float mode[4] = {10.0f, 0.0f, 0.0f, 0.0f};
    GDRV_fn_vSetVertexShaderConstantF(driver, kAlphaQuadZeroRegister, zero, 1);
    GDRV_fn_vSetPixelShaderConstantF(driver, kAlphaQuadModeRegister, mode, 1);
    // The built-in tree of slot 6 decides the alpha the quad writes.
    if (SHD_st_ShaderTreeSet* set = c->m_apstBuiltInTrees[kAlphaQuadTreeSlot]) {
        // A freshly reset draw state carries nothing over from the last visual, so the tree is
        // compiled for the screen-space key alone.
        GFX_st_DrawState draw;
        GFX_fn_vResetDrawState(&draw);
        draw.m_ulKeyWord = kViewDrawScreenKeyWord;
        uint32_t words[2] = {draw.m_ulKeyWord, 0};
        SHD_fn_bCompileShaderTree(&set->m_astTrees[0], &draw, words, true);
    }
    // The axes of the viewport matrix decide the winding of the strip, so culling is off and
    // either winding is drawn.
    GDRV_fn_vSetCullMode(driver, D3DCULL_NONE);
    const MATH_st_Matrix& v = c->m_stViewportMatrix;
    const float e = kAlphaQuadExtent;
    // Corners are centre plus or minus 1280 along both axes, with y moved up by half a unit. With
    // unit axes and a centre of (640, 360) the first corner is (-640, -920.5) and the last (1920,
    // 1639.5), well past a 1280 by 720 view.
    const GDRV_st_ScreenTextVertex quad[4] = {
        {v.T.x - e * v.X.x - e * v.Y.x, v.T.y - e * v.X.y - e * v.Y.y - 0.5f, 1.0f, 1.0f, 0.0f, 0.0f},
        {v.T.x + e * v.X.x - e * v.Y.x, v.T.y + e * v.X.y - e * v.Y.y - 0.5f, 1.0f, 1.0f, 1.0f, 0.0f},
        {v.T.x - e * v.X.x + e * v.Y.x, v.T.y - e * v.X.y + e * v.Y.y - 0.5f, 1.0f, 1.0f, 0.0f, 1.0f},
        {v.T.x + e * v.X.x + e * v.Y.x, v.T.y + e * v.X.y + e * v.Y.y - 0.5f, 1.0f, 1.0f, 1.0f, 1.0f}};
    GDRV_fn_vSetVertexDeclarationByIndex(GDRV_C_ScreenTextDeclaration);
    // Four strip vertices make two triangles. Direct3D 9 clears stream 0 after a DrawPrimitiveUP
    // call, so the next mesh draw has to bind its vertex stream again.
    driver->m_pstDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(GDRV_st_ScreenTextVertex));
    // The blend mode is not among the pushed states, so it is set to plain source-alpha blending
    // for whatever draws next.
    GDRV_fn_vSetBlendMode(driver, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    GDRV_fn_vPopRenderState(driver, D3DRS_CULLMODE);
    GDRV_fn_vPopRenderState(driver, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPopRenderState(driver, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPopRenderState(driver, D3DRS_ZENABLE);
}

// The alpha channel of the main HDR view rewritten for the god-ray pass.
void viewAlphaRepass(GDRV_cl_Driver* driver, GDRV_st_RendererContext* c) {
    // With the alpha channel alone writable, the draws below cannot change the colours already in
    // the target. The mask goes back to 0xF, which is red, green, blue and alpha, at the end.
    GDRV_fn_vSetColorWriteEnable(driver, D3DCOLORWRITEENABLE_ALPHA);
    viewDrawAlphaQuad(driver, c);
    GDRV_fn_vPushRenderState(driver, D3DRS_ZENABLE);
    GDRV_fn_vPushRenderState(driver, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPushRenderState(driver, D3DRS_ALPHABLENDENABLE);
    // The scene's depth still decides what is visible, while blending stays off so that alpha is
    // overwritten rather than mixed.
    GDRV_fn_vSetZEnable(driver, 1);
    GDRV_fn_vSetZWriteEnable(driver, 0);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    // GDRV_fn_vDrawOverlayPass leaves the projection kind at 1, the orthographic one. The visuals
    // here need the perspective matrix of the scene, or they would not line up with their colours.
    c->m_ucProjectionKind = 0;
    GDRV_fn_vSetupViewProjection(c, nullptr);
    // Raised for the camera-attached visuals and the kind list, and lowered again before the
    // impact marks.
    c->m_ucViewActive = 1;
    viewDrawCameraAttached(c);
    if (c->m_astKindLists[kAlphaRepassKindList].m_ulCount) {
        GDRV_fn_vPushRenderState(driver, D3DRS_POINTSPRITEENABLE);
        // Depth writes are pushed a second time inside the outer push. The inner pop brings back
        // the disabled state set above, the outer one the state from before this function.
        GDRV_fn_vPushRenderState(driver, D3DRS_ZWRITEENABLE);
        GDRV_fn_vPushRenderState(driver, D3DRS_ALPHATESTENABLE);
        GDRV_fn_vSetPointSpriteEnable(driver, 1);
        GDRV_fn_vSetZWriteEnable(driver, 1);
        GDRV_fn_vSetAlphaTestEnable(driver, 0);
        GDRV_fn_vDrawKindList(c, kAlphaRepassKindList);
        GDRV_fn_vPopRenderState(driver, D3DRS_ALPHATESTENABLE);
        GDRV_fn_vPopRenderState(driver, D3DRS_ZWRITEENABLE);
        GDRV_fn_vPopRenderState(driver, D3DRS_POINTSPRITEENABLE);
        GDRV_fn_vResetDefaultVisual(c);
    }
    c->m_ucViewActive = 0;
    // The same marks are drawn with 0 by GDRV_fn_vDrawClosingQueues; the 1 tells the two draws
    // apart.
    if (c->m_ulViewRenderFlags & GDRV_k_ViewRenderEffects) GDRV_fn_vDrawImpactMarks(c, 1);
    GDRV_fn_vSetBlendMode(driver, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    GDRV_fn_vPopRenderState(driver, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPopRenderState(driver, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPopRenderState(driver, D3DRS_ZENABLE);
    GDRV_fn_vSetColorWriteEnable(driver, 0xF);
}

}  // namespace

// Renders a whole view into the current target. The steps below depend on their order: opaque
// draws lay down the depth that transparent ones test against, and the lists must be walked before
// the queues they fill can be sorted and drawn.
void GDRV_fn_vRenderView(uint32_t ulFlags, uint32_t ulClearColour) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!driver || !c) return;
    // Read once for the whole view. A device that is not ready skips just the alpha re-pass at the
    // end; the other draw calls are still issued.
    const bool usable = driver->m_pstDevice->TestCooperativeLevel() == D3D_OK;
    // GDRV_fn_vBeginView raises this flag and GDRV_fn_vEndView lowers it, so a call made from
    // inside a running view returns before it can touch that view's lists and matrices.
    if (c->m_ulFlags & GDRV_C_RendererDrawingView) return;
    GDRV_fn_vBeginScene(driver);
    const ViewSwitches saved = viewSaveSwitches();
    // Dropping the request here, before the flags are stored and passed on, spares the later
    // shadow tests from asking the global option again.
    if (!(GDRV_g_ulShadowOptions & GDRV_k_ShadowsEnabled)) ulFlags &= ~GDRV_k_ViewRenderShadows;
    c->m_ulViewRenderFlags = ulFlags;
    c->m_ucSkipDust = 0;
    // In this short path the scene is skipped: the target is begun, the UI drawn and the view
    // ended. GDRV_fn_vBeginView does not run, so the pass lists and view matrices are not rebuilt.
    if (c->m_ucDrawRequestValue || VID_fn_bIsListedVideo()) {
        c->m_ucSkipDust = 1;
        GDRV_fn_ucBeginViewTarget(c, ulClearColour, ulFlags);
        GDRV_fn_vDrawViewUI(c);
        GDRV_fn_vEndView(c);
        viewRestoreSwitches(saved);
        return;
    }
    ++GDRV_g_stViewPassCounts.m_ulViews;
    GDRV_fn_vBeginView(c, ulClearColour, ulFlags);
    // While this flag is up, lightUsable makes shadow-receiving visuals skip lights that have a
    // shadow map this frame. Their light is left to the shadowed-light pass further down instead
    // of being counted twice.
    if ((ulFlags & GDRV_k_ViewRenderShadows) && c->m_stShadowLights.m_ulCount) c->m_ulFlags |= GDRV_C_RendererViewShadows;
    // The keep marks are reset before the first draw, since the element draws record their
    // render-list entries as they go.
    for (uint32_t i = 0; i < c->m_stRenderList.m_ulCount; ++i) BAS_fn_pGetData(&c->m_stRenderList)[i].m_ucKeep = 0;
    // The negative bias pulls opaque surfaces slightly towards the viewer. One step of a 24-bit
    // depth buffer is about 0.00000006, so this is a little over three steps.
    GDRV_fn_vSetDepthBias(driver, kOpaqueDepthBias, 0.0f);
    GDRV_fn_vDrawOpaqueLists(c);
    // The request holds for one view: it is lowered even when there is no vegetation list to draw.
    if (c->m_ucDrawVegetation == 1) {
        if (c->m_pstVegetationList) GRO_fn_vDrawVegetationList(c->m_pstVegetationList);
        c->m_ucDrawVegetation = 0;
    }
    // Camera-attached visuals are drawn without the opaque bias. The pops bring it back for the
    // draws that follow.
    if (c->m_astPassLists[kCameraAttachedList].m_ulCount) {
        GDRV_fn_vPushRenderState(driver, D3DRS_DEPTHBIAS);
        GDRV_fn_vPushRenderState(driver, D3DRS_SLOPESCALEDEPTHBIAS);
        GDRV_fn_vSetDepthBias(driver, 0.0f, 0.0f);
        viewDrawCameraAttached(c);
        GDRV_fn_vPopRenderState(driver, D3DRS_SLOPESCALEDEPTHBIAS);
        GDRV_fn_vPopRenderState(driver, D3DRS_DEPTHBIAS);
    }
    // Walking these lists mostly fills the render queues, because GDRV_fn_vDrawModelElement queues
    // transparent groups instead of drawing them. That is why sorting comes after it.
    GDRV_fn_vDrawTransparentLists(c);
    // Queue 6 is drawn right below, and 5 and 0 in GDRV_fn_vDrawClosingQueues.
    for (uint32_t queue : {6u, 5u, 0u}) GDRV_fn_vSortRenderQueue(queue, c);
    GDRV_fn_vDrawRenderQueue(c, 6);
    // Lowered before the light passes, so lights with a shadow map are no longer held back from
    // receivers.
    c->m_ulFlags &= ~GDRV_C_RendererViewShadows;
    if (c->m_ucShadowsReady && (ulFlags & GDRV_k_ViewRenderShadows) && !GDRV_g_bNoShadowPass) {
        // Blending is off on entry to the shadowed-light pass and on again afterwards for the sun
        // and the closing queues.
        GDRV_fn_vSetAlphaBlendEnable(driver, 0);
        GDRV_fn_vDrawShadowedLights(c);
        GDRV_fn_vSetAlphaBlendEnable(driver, 1);
        // The sun is handled on its own: it becomes the shadow light with split 0, its split rows
        // are uploaded, and the current light is cleared afterwards so that later draws are not
        // taken for light-pass draws.
        if (c->m_pstSunLight && (c->m_pstSunLight->m_uwFlags & kLightCastsShadows)) {
            c->m_pstShadowLight = c->m_pstSunLight;
            c->m_ucShadowSplit = 0;
            // A negative entry means there is no register for the rows, and the upload is left
            // out.
            const int32_t reg = GDRV_g_alPixelRegisters[GDRV_k_SplitRowPixelEntry];
            if (reg >= 0)
                GDRV_fn_vSetPixelShaderConstantF(driver, static_cast<uint32_t>(reg),
                                                 &c->m_aafShadowConstants[GDRV_C_SunShadowRegisters][0],
                                                 GDRV_C_SplitRowCount);
            GDRV_fn_vBindSunShadow(c);
            GDRV_fn_vSetCurrentLight(c, nullptr);
        }
    }
    GDRV_fn_vDrawClosingQueues(c, 0);
    if (!c->m_pstSpecialCamera) GDRV_fn_vDrawOverlayPass(c);
    // Runs after the overlay and before the UI, in the main view with HDR on and enough sun-shaft
    // strength. It changes the projection kind, so draws placed after it cannot count on the
    // overlay's orthographic matrix.
    if (usable && GDRV_g_bHdrActive && GDRV_g_bMainView && c->m_fSunShaftLevel > GDRV_k_SunShaftThreshold)
        viewAlphaRepass(driver, c);
    // The state takes the bits of a float; those of 0.0 are all zero, so a plain 0 switches the
    // bias off.
    GDRV_fn_vSetRenderState(driver, D3DRS_DEPTHBIAS, 0);
    if (driver->m_pstCaps && (driver->m_pstCaps->RasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS))
        GDRV_fn_vSetRenderState(driver, D3DRS_SLOPESCALEDEPTHBIAS, 0);
    GDRV_fn_vDrawViewUI(c);
    GDRV_fn_vEndView(c);
    viewRestoreSwitches(saved);
}

// Prepares everything the draws of a view read. Matrices come first because lights, frustum and
// shadows are computed from them; the render target is begun after the shadow pass and depth
// pre-pass, so that the visible draws go to the view's own target.
void GDRV_fn_vBeginView(GDRV_st_RendererContext* c, uint32_t ulClearColour, uint32_t ulFlags) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    if (!driver || !c) return;
    // The lists still hold the previous view's order, so the sorted flag falls in the same step
    // that marks the view as running.
    c->m_ulFlags = (c->m_ulFlags & ~GDRV_C_RendererPassListsSorted) | GDRV_C_RendererDrawingView;
    GDRV_fn_vSetupViewProjection(c, nullptr);
    // The lights' data in this view's space, and their distance fades.
    LIG_fn_vComputeViewSpaceLights(&c->m_stViewMatrix);
    // With a frozen frustum the old planes stay in use while the camera moves on. Otherwise the
    // frustum follows the view-projection matrix built just above.
    if (!GDRV_g_bFreezeFrustum && c->m_pstFrustum && c->m_pstCurrentCamera) {
        c->m_pstFrustum->m_pstCameraMatrix = c->m_pstCurrentCamera->m_pstMatrix;
        GDRV_fn_vSetupViewFrustum(&c->m_stViewProjectionMatrix, c->m_pstFrustum);
    }
    GDRV_fn_vSetZEnable(driver, 1);
    GDRV_fn_vSetZWriteEnable(driver, 1);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    GDRV_fn_vSetZFuncLessEqual(driver);
    GDRV_fn_vUpdateViewLights(c);
    if (ulFlags & GDRV_k_ViewRenderShadows) {
        GDRV_fn_vRenderShadowPass(c);
    } else {
        // A shadow light left from an earlier view would otherwise be picked up by
        // GDRV_fn_vSelectVisualLights and given to receivers.
        c->m_ulFlags &= ~GDRV_C_RendererSunSplits;
        c->m_pstShadowLight = nullptr;
    }
    if (c->m_pstSunLight) GDRV_fn_vSetupSunShafts(c, c->m_pstSunLight);
    // Entries of the register map can be negative, and then nothing is uploaded. The matrix goes
    // out transposed, in four registers.
    const int32_t projectionRegister = GDRV_g_alVertexRegisters[kViewProjectionRegisterEntry];
    if (projectionRegister >= 0)
        GDRV_fn_vSetVertexShaderConstantF(driver, static_cast<uint32_t>(projectionRegister),
                                          &c->m_stProjectionTransposed.X.x, 4);
    if (c->m_pstCurrentView) GFX_fn_vSetCurrentView(c->m_pstCurrentView, c->m_pstCurrentCamera);
    GDRV_fn_vClassifyViewVisuals(c);
    GDRV_fn_vSortPassLists(c);
    const bool occlusion = (ulFlags & GDRV_k_ViewRenderOcclusion) && !(c->m_ulFlags & GDRV_C_RendererNoOcclusion);
    // The pre-pass is limited to the main view; the queries further down are issued for other
    // views with occlusion too.
    if (occlusion && GDRV_g_bMainView) GDRV_fn_vDrawDepthPrePass(c);
    GDRV_fn_ucBeginViewTarget(c, ulClearColour, ulFlags);
    if (occlusion) GDRV_fn_vIssueOcclusionQueries(c);
    GDRV_fn_vSetZWriteEnable(driver, 1);
    // A view without depth gets both the test and the writes switched off, which overrides the
    // states set earlier in this function.
    if (!(ulFlags & GDRV_k_ViewRenderDepth)) {
        GDRV_fn_vSetZEnable(driver, 0);
        GDRV_fn_vSetZWriteEnable(driver, 0);
    }
    GDRV_fn_vDispatchEffectComponents(c);
    // Transparent groups go to the queue with this index unless their material or visual names
    // another. The overlay pass later moves it to 1.
    c->m_ulQueueIndex = 0;
    const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GDRV_fn_vSetVertexShaderConstantF(driver, kViewOriginRegister, origin, 1);
    // The view starts with no second probe and no blend pending; a visual's own blend is set and
    // reset around its draw.
    c->m_pstProbeLight = nullptr;
    c->m_ucProbeBlendDone = 1;
    GDRV_fn_vSetViewLightingConstants(c);
}

// Releases what the view bound and resets its per-view state. It also closes the short UI path,
// which never raised the drawing flag.
void GDRV_fn_vEndView(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    if (!driver || !c) return;
    GDRV_fn_vClearVertexRegisterCache();
    GDRV_fn_vClearPixelRegisterCache();
    IDirect3DDevice9* device = driver->m_pstDevice;
    // The device holds a reference to each bound texture, so clearing the sixteen samplers lets
    // textures be released between views.
    for (DWORD stage = 0; stage < 16; ++stage) device->SetTexture(stage, nullptr);
    device->SetIndices(nullptr);
    // Without known caps just stream 0 is cleared, because a stream number past the device's limit
    // is not valid.
    const DWORD streams = driver->m_pstCaps ? driver->m_pstCaps->MaxStreams : 1;
    for (DWORD stream = 0; stream < streams; ++stream) device->SetStreamSource(stream, nullptr, 0, 0);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    // Setting the counts to zero empties the queues but keeps their storage for the next view.
    for (GDRV_st_RenderQueue& queue : c->m_astRenderQueue) queue.m_ulCount = 0;
    c->m_ulFlags &= ~GDRV_C_RendererDrawingView;
    c->m_pstSunLight = nullptr;
}

// Rebuilds the context's matrices for the current camera and projection kind. A given view matrix
// replaces the camera's; null takes the inverse of the camera's placement. It may be called again
// in the middle of a view, and whoever changes the kind must call it before drawing.
void GDRV_fn_vSetupViewProjection(GDRV_st_RendererContext* c, const MATH_st_Matrix* pstViewMatrix) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    GFX_st_Camera* camera = c ? c->m_pstCurrentCamera : nullptr;
    if (!c || !camera) return;
    const uint16_t width = c->m_stViewRect.m_uwWidth, height = c->m_stViewRect.m_uwHeight;
    // An empty view rectangle would divide by zero, so its aspect is 1. A view of 1280 by 720
    // gives about 1.778.
    c->m_fAspect = height ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    const float nearZ = GFX_fn_fCameraNear(camera);
    const float farZ = GFX_fn_fCameraFar(camera);
    c->m_fFarDistance = farZ;
    // Kind 1 is an orthographic box one unit high and as wide as the aspect, from depth 0 to far.
    // The depth range and fixed-function projection keep their earlier values in this case.
    if (c->m_ucProjectionKind == 1) {
        MATH_fn_vOrthoMatrix(&c->m_stProjectionMatrix, c->m_fAspect, 1.0f, 0.0f, farZ);
    } else {
        // A special camera with a current view takes its projection from that view instead of from
        // field of view and aspect.
        if (c->m_pstSpecialCamera && c->m_pstCurrentView)
            GFX_fn_vBuildViewProjection(c->m_pstCurrentView, &c->m_stProjectionMatrix);
        else
            MATH_fn_vPerspectiveMatrix(&c->m_stProjectionMatrix, camera->m_fFieldOfView, c->m_fAspect, nearZ, farZ);
        if (driver) {
            if (SHD_fn_lPixelShaderLevel() >= kDepthRangePixelLevel) {
                // Near 0.5 and far 100 give 0.5, 100, 99.5 and 50.
                const float range[4] = {nearZ, farZ, farZ - nearZ, nearZ * farZ};
                GDRV_fn_vSetPixelShaderConstantF(driver, kDepthRangeRegister, range, 1);
            }
            D3DMATRIX fixed;
            // D3DX is given half the field-of-view value that the engine's own perspective
            // function takes.
            D3DXMatrixPerspectiveFovLH(&fixed, camera->m_fFieldOfView * 0.5f, c->m_fAspect, nearZ, farZ);
            GDRV_fn_vSetProjection(driver, &fixed);
        }
    }
    if (c->m_pstCurrentView) GFX_fn_vBuildViewportMatrix(c->m_pstCurrentView, &c->m_stViewportMatrix);
    if (pstViewMatrix)
        c->m_stViewMatrix = *pstViewMatrix;
    else
        MATH_fn_vInvertMatrix(&c->m_stViewMatrix, camera->m_pstMatrix);
    // Inverted from the final view matrix, not copied from the camera, so it also fits a matrix
    // passed in by the caller.
    MATH_fn_vInvertMatrix(&c->m_stInverseViewMatrix, &c->m_stViewMatrix);
    // Points are row vectors here, so the view matrix stands to the left of the projection. The
    // transposed copies are the ones sent to shaders.
    MATH_fn_vMulMatrix(&c->m_stViewProjectionMatrix, &c->m_stViewMatrix, &c->m_stProjectionMatrix);
    MATH_fn_vTransposeMatrix(&c->m_stViewProjectionTransposed, &c->m_stViewProjectionMatrix);
    MATH_fn_vTransposeMatrix(&c->m_stProjectionTransposed, &c->m_stProjectionMatrix);
}

// Draws static before skinned visuals, then mesh particles and opaque effects, and leaves the
// depth state that the transparent draws expect.
void GDRV_fn_vDrawOpaqueLists(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    if (!driver || !c) return;
    GDRV_fn_vDrawPassList(c, kOpaqueStaticList);
    const bool occlusion = viewHasOcclusion(c);
    // With occlusion on and outside a light pass, depth writes are forced on for skinned visuals
    // and restored after them.
    const bool pushed = occlusion && !(c->m_ulFlags & GDRV_C_RendererLightCurrent);
    if (pushed) {
        GDRV_fn_vPushRenderState(driver, D3DRS_ZWRITEENABLE);
        GDRV_fn_vSetZWriteEnable(driver, 1);
    }
    GDRV_fn_vDrawPassList(c, kOpaqueSkinnedList);
    if (pushed) GDRV_fn_vPopRenderState(driver, D3DRS_ZWRITEENABLE);
    GDRV_fn_vDrawMeshParticles(c);
    GDRV_fn_vDrawOpaqueEffects(c);
    // Without occlusion, depth writes end here so that transparent surfaces do not hide one
    // another.
    if (occlusion)
        GDRV_fn_vSetZFuncLessEqual(driver);
    else
        GDRV_fn_vSetZWriteEnable(driver, 0);
}

void GDRV_fn_vDrawTransparentLists(GDRV_st_RendererContext* c) {
    GDRV_fn_vDrawPassList(c, kTransparentStaticList);
    GDRV_fn_vDrawPassList(c, kTransparentSkinnedList);
}

// Impact marks go between queue 5 and queue 0. The depth test is switched on at the end, whatever
// state the queues left.
void GDRV_fn_vDrawClosingQueues(GDRV_st_RendererContext* c, uint32_t ulFlag) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    if (!driver || !c) return;
    GDRV_fn_vDrawRenderQueue(c, 5);
    if (c->m_ulViewRenderFlags & GDRV_k_ViewRenderEffects) GDRV_fn_vDrawImpactMarks(c, ulFlag);
    GDRV_fn_vDrawRenderQueue(c, 0);
    GDRV_fn_vSetZEnable(driver, 1);
}

// Draws sprites and screen-space visuals over the scene with the orthographic projection, which
// stays active when it returns.
void GDRV_fn_vDrawOverlayPass(GDRV_st_RendererContext* c) {
    if (!c) return;
    c->m_ucProjectionKind = 1;
    GDRV_fn_vSetupViewProjection(c, nullptr);
    // Sprite particles live in the scene, so the main view switches to perspective for them and
    // back again. Each change of kind needs a new set-up call to take effect.
    if (GDRV_g_bMainView) {
        c->m_ucProjectionKind = 0;
        GDRV_fn_vSetupViewProjection(c, nullptr);
        GDRV_fn_vDrawSpriteParticles(c);
        c->m_ucProjectionKind = 1;
        GDRV_fn_vSetupViewProjection(c, nullptr);
    }
    GDRV_fn_vDrawScreenSprites(c);
    if (c->m_astPassLists[kScreenSpaceList].m_ulCount) {
        // Transparent groups of these visuals now collect in queue 1, apart from the scene's, and
        // are drawn once the list has been walked.
        c->m_ulQueueIndex = 1;
        const BAS_st_Array<void*>& list = c->m_astPassLists[kScreenSpaceList];
        for (uint32_t i = 0; i < list.m_ulCount; ++i) viewDrawVisual(c, BAS_fn_pGetData(&list)[i]);
        GDRV_fn_vDrawRenderQueue(c, 1);
    }
}

// Draws the interface when a request is waiting and clears the request, so one request is served
// by one view.
void GDRV_fn_vDrawViewUI(GDRV_st_RendererContext* c) {
    if (!c || c->m_ucDrawRequest != 1) return;
    const GDRV_st_Viewport& r = c->m_stViewRect;
    GUI_fn_vSetViewRect(r.m_uwWidth, r.m_uwHeight, r.m_uwX, r.m_uwY);
    GUI_fn_vDrawPageStacks();
    c->m_ucDrawRequest = 0;
}

// Binds the view's probes, camera rows and screen texture. The matrices must already be set up,
// since the rows come from the inverse view matrix.
void GDRV_fn_vSetViewLightingConstants(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* driver = viewDrawDriver();
    if (!driver || !c) return;
    if (c->m_pstAmbientProbe) {
        driver->m_pstDevice->SetTexture(kAmbientProbeSampler, viewProbeCube(c->m_pstAmbientProbe));
        GDRV_fn_vSetTextureFilter(0, kAmbientProbeSampler, 0);
    }
    if (c->m_ucProbeCount && c->m_apstProbeSlot[0]) {
        // The first probe lights the view alone until a visual blends in a second one.
        LIG_st_Light* first = c->m_apstProbeSlot[0];
        first->m_fLightFade = 1.0f;
        LIG_fn_vSetLightFlags(first, static_cast<uint16_t>(first->m_uwFlags & ~kLightFadedOut));
        c->m_fProbeWeight = 1.0f;
        c->m_fProbeWeightB = 0.0f;
        if (LIG_fn_pstGetLightExtra(first)) viewBindProbe(driver, first, 0);
        // Sampler 9 belongs to a blended second probe, and at the start of a view there is none.
        driver->m_pstDevice->SetTexture(kProbeCubeSampler + 1, nullptr);
    }
    const MATH_st_Matrix& camera = c->m_stInverseViewMatrix;
    // Each row collects one coordinate of the camera's axes and position, so a dot product with
    // (x, y, z, 1) turns a view-space point into world space. An unturned camera at (10, 2, 5)
    // maps (0, 0, 1) to (10, 2, 6).
    const float axes[3][4] = {{camera.X.x, camera.Y.x, camera.Z.x, camera.T.x},
                              {camera.X.y, camera.Y.y, camera.Z.y, camera.T.y},
                              {camera.X.z, camera.Y.z, camera.Z.z, camera.T.z}};
    GDRV_fn_vSetPixelShaderConstantF(driver, kCameraAxesPixelRegister, &axes[0][0], 3);
    GDRV_fn_vSetVertexShaderConstantF(driver, kCameraAxesVertexRegister, &axes[0][0], 3);
    // A non-zero m_ulReserved0 also marks visuals as depth-pass draws; the screen texture is
    // unbound then.
    GDRV_st_RenderTexture* screen = c->m_ulReserved0 ? nullptr : c->m_pstScreenTexture;
    GDRV_fn_vSetTexture(driver, kScreenTextureSampler, screen ? &screen->m_stTexture : nullptr);
    GDRV_fn_vSetTextureFilter(0, kScreenTextureSampler, 0);
}

// Shares the view's lighting between the first probe and the given light. The weight belongs to
// the first probe: 0.25 leaves it a quarter and gives the light 0.75.
void GDRV_fn_vSetProbeBlend(LIG_st_Light* pstLight, float fWeight) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c) return;
    c->m_fProbeWeight = fWeight;
    c->m_fProbeWeightB = 1.0f - fWeight;
    LIG_st_Light* first = c->m_ucProbeCount ? c->m_apstProbeSlot[0] : nullptr;
    if (first) first->m_fLightFade = fWeight;
    if (pstLight) pstLight->m_fLightFade = 1.0f - fWeight;
    LIG_st_Light* out = fWeight <= 0.0f ? first : pstLight;
    LIG_st_Light* in = fWeight <= 0.0f ? pstLight : first;
    if (out) LIG_fn_vSetLightFlags(out, out->m_uwFlags | kLightFadedOut);
    if (in) LIG_fn_vSetLightFlags(in, in->m_uwFlags & ~kLightFadedOut);
    viewSetProbeWeights(c);
    if (pstLight && LIG_fn_pstGetLightExtra(pstLight)) {
        c->m_pstProbeLight = pstLight;
        // The number of the view's own probes is the index of the next free place: with one probe
        // the light goes to register 5 and sampler 9.
        if (GDRV_cl_Driver* driver = viewDrawDriver()) viewBindProbe(driver, pstLight, c->m_ucProbeCount);
    }
    c->m_ucProbeBlendDone = 0;
}

// Gives the first probe full weight again and uploads it, so the next visual does not inherit a
// blend.
void GDRV_fn_vResetProbeBlend() {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c) return;
    if (c->m_pstProbeLight && !c->m_ucProbeBlendDone) c->m_ucProbeBlendDone = 1;
    c->m_fProbeWeight = 1.0f;
    c->m_fProbeWeightB = 0.0f;
    viewSetProbeWeights(c);
}

void GDRV_fn_vBeginDepthOnlyMode() {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c) return;
    g_ulDepthOnlySavedFlags = c->m_ulFlags;
    g_stDepthOnlySavedSwitches = viewSaveSwitches();
    // This assigns the flags instead of adding to them, so whatever else was set is gone. The
    // lists count as sorted and occlusion is forbidden.
    c->m_ulFlags = GDRV_C_RendererPassListsSorted | GDRV_C_RendererNoOcclusion;
    GDRV_g_bDepthOnly = 1;
    GDRV_g_bDrawHidden = 1;
}

// Drops the context's pointers to cameras, probes and lights of the world. None of them is freed
// here; the point is that nothing is read through them once their owners are gone.
void GDRV_fn_vForgetWorldView() {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c) return;
    if (c->m_pstFrustum) c->m_pstFrustum->m_pstCameraMatrix = nullptr;
    if (c->m_pstFrustumAux) c->m_pstFrustumAux->m_pstCameraMatrix = nullptr;
    c->m_pstCurrentView = nullptr;
    c->m_pstCurrentCamera = nullptr;
    c->m_pstShadowLight = nullptr;
    for (LIG_st_Light*& probe : c->m_apstProbeSlot) probe = nullptr;
    for (LIG_st_Light*& light : c->m_apstDrawLights) light = nullptr;
    c->m_stShadowListB.m_ulCount = 0;
    c->m_stShadowListC.m_ulCount = 0;
}

MATH_st_Matrix* GDRV_fn_pGetCameraMatrix() { return GFX_fn_pGetRendererCameraMatrix(); }

// Draws a single element outside the pass lists. It fills the context fields that the list draws
// would have set, and the object's transform has to be in place already.
void GDRV_fn_vDrawElement(GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!viewDrawDriver() || !c || !pstVisual || !pstElement || !pstElement->m_pstMesh ||
        !pstElement->m_pstMesh->m_pstVertexBuffer)
        return;
    GFX_st_DrawState draw;
    GFX_fn_vResetDrawState(&draw);
    draw.m_pstEnvironment = c->m_pstEnvironment;
    c->m_fFrameValue = c->m_fTime;
    // 65025 is 255 times 255, the product of two full fade bytes. Fades of 255 and 128 give 32640,
    // an opacity of about 0.5.
    c->m_fDrawOpacity = static_cast<float>(pstVisual->m_uwFadeProduct) / 65025.0f;
    // 0xFF stands for no morph set.
    c->m_ucDrawMorphSet = 0xFF;
    GDRV_fn_vSelectVisualLights(c, pstVisual, &draw);
    GDRV_fn_vDrawModelElement(c, pstElement, pstVisual, &draw);
}
