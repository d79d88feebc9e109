/*
 * Finishes a view's frame: it gathers the post chain's input, runs the optional distortion and
 * motion passes, runs the chain, then draws stencil outlines and a noise overlay over the result.
 * GDRV_fn_vRenderFrame drives this order. The steps share the renderer context, the targets in
 * GDRV_g_stPostProcess and the view-projection matrix remembered from an earlier frame. Steps that
 * need another projection save the current kind and set it up again afterwards, and pushed render
 * states are popped in reverse order.
 */
#include "engine/rendering/renderer/detail/GDRV_FrameEnd.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"
#include "engine/rendering/renderer/detail/GDRV_RenderQueues.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"
#include "platform/kernel/kernel_api.h"

// Holds the matrix the camera motion pass compares with. The identity is a placeholder: it is not
// used until GDRV_g_bPreviousViewProjectionSet says a real matrix was stored.
MATH_st_Matrix GDRV_g_stPreviousViewProjection = MATH_g_stIdentityMatrix;
uint8_t GDRV_g_bPreviousViewProjectionSet = 0;

// Red, green, blue, alpha for each outline class. Classes count from 1, so class 1 reads row 0
// (green), class 2 red and class 3 yellow.
const float GDRV_k_aafOutlineColours[GDRV_k_OutlineClasses][4] = {
    {0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}};

namespace {

// Post block effect flags (its enabled-groups word) the frame end reads.
constexpr uint32_t kFeMotionBlur = 0x10;
// When set, GDRV_fn_vRenderFrame leaves the height values as they were, even if the view asks for
// them.
constexpr uint32_t kFeHeightsOff = 0x40;
constexpr uint32_t kFeScreenPass = 0x80;
constexpr uint32_t kFeDistortion = 0x400;
// View render-flag bit 5: the view wants its height values.
constexpr uint32_t kFeViewHeights = 0x20;
// Display flags copied into the post chain's input.
constexpr uint32_t kFeDisplayGlare = 1u << 23;
constexpr uint32_t kFeDisplayGlareAlt = 1u << 24;
// The neutral offset of the offset target (no displacement).
constexpr D3DCOLOR kFeNeutralOffset = 0x80808080;
// Draw-state words of the distortion draws (with and without the offset target).
constexpr uint32_t kFeDistortionOffsetDraw = 0x5800;
// Differs from the offset-target word by the single bit 0x1000.
constexpr uint32_t kFeDistortionDraw = 0x4800;
constexpr uint32_t kFeDistortionSampler = 15;
// Holds distortion scale x, scale y and the time. It is also the last of the four registers the
// camera motion matrix occupies from 28 on, so a distortion draw after that pass must set it
// again.
constexpr uint32_t kFeScreenParamsRegister = 31;
// The camera motion pass: its post shader and registers.
constexpr uint32_t kFeCameraMotionShader = 68;
constexpr uint32_t kFeCameraMotionMatrixRegister = 28;
constexpr float kFeCameraMotionClamp = 8.0f;
// The built-in trees of the overlays.
constexpr uint32_t kFeOutlineTreeSlot = 7;
constexpr uint32_t kFeNoiseTreeSlot = 8;
constexpr uint32_t kFeOverlayColourRegister = 2;
// The sun-shaft level grows over the first 0.3 of the sun's height.
constexpr float kFeSunShaftRamp = 3.3333333f;
// Must stay the reciprocal of kFeSunShaftRamp; otherwise the level jumps where the ramp meets the
// full intensity.
constexpr float kFeSunShaftRampEnd = 0.3f;
constexpr uint32_t kFeDistortionKindList = 4;
// Material flag-byte bits the distortion draws read.
constexpr uint8_t kFeMaterialOpaqueFlagged = 0x04;
constexpr uint8_t kFeMaterialBlended = 0x10;
// The 56-byte vertex of the screen overlays: position, normal, two float4
// coordinate sets.
constexpr uint32_t kFeOverlayDeclaration = 72;

// Returns null unless both driver and device exist, so callers that have tested the result can use
// m_pstDevice without another check.
GDRV_cl_Driver* feDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

const GFX_st_PostProcessParams* feParams(const GFX_st_View* view) {
    return view && view->m_pstPostProcess ? &view->m_pstPostProcess->m_stCurrent : nullptr;
}

// A view without a post block reports no effects, which keeps the optional passes off.
uint32_t feEffectFlags(const GFX_st_View* view) {
    const GFX_st_PostProcessParams* params = feParams(view);
    return params ? params->m_ulEnabledGroups : 0;
}

// The pool target of an index; an index outside the pool counts as none.
GDRV_st_RenderTexture* fePoolTarget(uint8_t ucIndex) {
    return ucIndex == GFX_k_NoRenderTarget ? nullptr : GFX_fn_pGetPoolRenderTexture(ucIndex);
}

IDirect3DTexture9* feTexture(const GDRV_st_RenderTexture* target) {
    return target ? target->m_stTexture.m_pstTexture : nullptr;
}

// Level 0 of a render texture as render target 0 (nothing without one: the
// pass then draws into what is current).
void feRenderInto(IDirect3DDevice9* device, GDRV_st_RenderTexture* target) {
    // GetSurfaceLevel adds a reference to the surface. The device keeps its own while the target
    // is set, so ours is released straight away.
    IDirect3DTexture9* texture = feTexture(target);
    IDirect3DSurface9* surface = nullptr;
    if (!texture || texture->GetSurfaceLevel(0, &surface) != D3D_OK || !surface) return;
    device->SetRenderTarget(0, surface);
    surface->Release();
}

// Rebuilds the context's matrices for the given kind. The change lasts until the next call, so
// callers keep the old m_ucProjectionKind and pass it back when they finish.
void feSetupProjection(GDRV_st_RendererContext* c, uint8_t ucKind) {
    c->m_ucProjectionKind = ucKind;
    GDRV_fn_vSetupViewProjection(c, nullptr);
}

// Step 3 of the frame end: the depths of three heights above the camera's
// near plane, read by the post chain's depth passes.
void feHeightValues(GDRV_st_RendererContext* c, const GFX_st_View* view) {
    // The caller must have set up projection kind 0 first, since m_stProjectionMatrix is read as
    // it stands. Without a camera the three values keep their earlier contents.
    const GFX_st_Camera* camera = c->m_pstCurrentCamera;
    if (!camera) return;
    const float h = GFX_fn_fCameraNear(camera) + view->m_afRendererDistances[0];
    const MATH_st_Vector points[3] = {
        {0.0f, h, 0.0f}, {0.0f, h + view->m_afRendererDistances[1], 0.0f}, {0.0f, h + view->m_afRendererDistances[2], 0.0f}};
    MATH_st_Vector projected[3];
    for (uint32_t i = 0; i < 3; ++i) MATH_fn_vTransformPoint(&projected[i], &c->m_stProjectionMatrix, &points[i]);
    c->m_fHeightBase = projected[0].z;
    // The scales are absolute depth differences from the base point, so they stay positive
    // whichever way depth runs.
    c->m_fHeightScale = std::fabs(projected[1].z - projected[0].z);
    c->m_fHeightScale2 = std::fabs(projected[2].z - projected[0].z);
}

// Collects what the post chain reads into one zeroed structure, so anything not filled here, such
// as near and far without a camera, is 0 or null. It must run before the view's m_ucDoubleBuffer
// is flipped, because that bit picks the textures.
void feBuildPostInput(GDRV_st_PostFrameInput* in, GDRV_st_RendererContext* c, GFX_st_View* view,
                      GFX_st_View* frameView, GDRV_st_RenderTexture* target, GDRV_st_RenderTexture* second) {
    std::memset(static_cast<void*>(in), 0, sizeof *in);
    GFX_st_ViewRect r{};
    GFX_fn_vGetViewRect(frameView, &r);
    const auto scaled = [](uint16_t value, float factor) { return static_cast<uint16_t>(float(value) * factor); };
    in->m_uwLeft = scaled(r.m_uwX, frameView->m_fSizeFactorX);
    in->m_uwTop = scaled(r.m_uwY, frameView->m_fSizeFactorY);
    // Position and size are cut to whole pixels separately, then added. With x 101, width 101 and
    // a factor of 0.5, left is 50 and right is 100, not 101.
    in->m_uwRight = static_cast<uint16_t>(in->m_uwLeft + scaled(r.m_uwWidth, frameView->m_fSizeFactorX));
    in->m_uwBottom = static_cast<uint16_t>(in->m_uwTop + scaled(r.m_uwHeight, frameView->m_fSizeFactorY));
    in->m_pstScene = second ? second : target;
    in->m_pstDistortionMap = feTexture(target);
    if (const GFX_st_Camera* camera = c->m_pstCurrentCamera) {
        in->m_fNear = GFX_fn_fCameraNear(camera);
        in->m_fFar = GFX_fn_fCameraFar(camera);
    }
    const uint8_t current = view->m_ucDoubleBuffer & 1;
    in->m_pstCurveTexture = view->m_apstCurveTextures[current];
    // The two curve textures swap roles: one is read while the other is the target. After the flip
    // at the end of the frame, this frame's target becomes the next one's source.
    in->m_pstCurveTarget = view->m_apstCurveTextures[current ^ 1];
    in->m_pstFinalTexture = view->m_apstSmallTargets[current];
    in->m_pstHeatTexture = feTexture(second);
    in->m_pstCurveSource = view->m_aafColorCurves;
    in->m_bGlare = (GFX_g_ulRenderOptions & kFeDisplayGlare) ? 1 : 0;
    in->m_bGlareAlt = (GFX_g_ulRenderOptions & kFeDisplayGlareAlt) ? 1 : 0;
    in->m_pstFrameView = frameView;
    in->m_pstView = view;
}

// One full-screen strip of declaration 72 over the orthographic view: x from
// -aspect / 2 to aspect / 2, y from -1/2 to 1/2 (the view looks along y, so
// the screen's vertical is z).
struct FeOverlayVertex {
    float m_afPosition[3];
    float m_afNormal[3];
    float m_afTex0[4];
    float m_afTex1[4];
};
static_assert(sizeof(FeOverlayVertex) == 56);

// Fills the corners in strip order: bit 0 of the index picks right, bit 1 picks bottom, giving top
// left, top right, bottom left, bottom right. With an aspect of 1.6, x runs from -0.8 to 0.8. The
// normals point back along y towards the viewer. Texture coordinates stay zero for the caller to
// fill.
void feOverlayCorners(const GDRV_st_RendererContext* c, FeOverlayVertex (&quad)[4]) {
    std::memset(static_cast<void*>(quad), 0, sizeof quad);
    const float halfWidth = 0.5f * c->m_fAspect;
    for (uint32_t corner = 0; corner < 4; ++corner) {
        FeOverlayVertex& v = quad[corner];
        v.m_afPosition[0] = (corner & 1) ? halfWidth : -halfWidth;
        v.m_afPosition[1] = 1.0f;
        v.m_afPosition[2] = (corner & 2) ? -0.5f : 0.5f;
        v.m_afNormal[1] = -1.0f;
    }
}

// The overlay's material set-up: the default visual through a built-in tree.
bool fePrepareOverlay(GDRV_st_RendererContext* c, uint32_t ulTreeSlot) {
    SHD_st_ShaderTreeSet* tree = c->m_apstBuiltInTrees[ulTreeSlot];
    MAT_st_Material* material = MAT_g_pstDefaultMaterial;
    // A false result means the overlay can't be drawn; both callers then skip the quad but still
    // restore their states.
    if (!tree || !material || !c->m_pstDefaultVisual) return false;
    GFX_st_DrawState draw;
    GFX_fn_vResetDrawState(&draw);
    return MAT_fn_bPrepareLayerDraw(0, material, c->m_pstDefaultVisual, &draw, &c->m_stViewMatrix, c->m_fTime, tree,
                                    nullptr, -1, 0);
}

void feDrawOverlayQuad(GDRV_cl_Driver* driver, const FeOverlayVertex (&quad)[4]) {
    GDRV_fn_vSetVertexDeclarationByIndex(kFeOverlayDeclaration);
    GDRV_fn_vDrawPrimitiveUP(driver, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FeOverlayVertex));
}

// 0 to 1: the platform's rand keeps the 0-32767 range on every system (the
// C library's reaches 2^31 - 1 here).
float feRandom() { return static_cast<float>(CRT_rand()) * (1.0f / 32767.0f); }

// The squared distance key of a kind-list entry: the third word, written by
// the dispatch; the lists sort in place by it.
void feSortKindList(BAS_st_Array<GDRV_st_KindEntry>* list) {
    GDRV_st_KindEntry* data = BAS_fn_pGetData(list);
    const uint32_t n = BAS_fn_ulGetCount(list);
    // A stable insertion sort keeps equal keys in dispatch order.
    for (uint32_t i = 1; i < n; ++i) {
        // The strict comparison stops at an equal key, which is what keeps the sort stable. Keys
        // 5, 3, 5 become 3, 5, 5 with the two fives in their old order. Lists of zero or one entry
        // never enter the loop.
        const GDRV_st_KindEntry moving = data[i];
        uint32_t j = i;
        for (; j > 0 && data[j - 1].m_ulSortKey > moving.m_ulSortKey; --j) data[j] = data[j - 1];
        data[j] = moving;
    }
}

}  // namespace

// ---- Small measures ------------------------------------------------------------------------------

float GDRV_fn_fDepthOfDistance(const GFX_st_Camera* pstCamera, float fDistance) {
    if (!pstCamera) return 0.0f;
    const float n = GFX_fn_fCameraNear(pstCamera);
    const float f = GFX_fn_fCameraFar(pstCamera);
    // The first term shrinks with distance and is negative when far exceeds near, so depth rises
    // steeply close to the camera and flattens out further away.
    const float depth = n * f / (n - f) / fDistance + f / (f - n);
    // A distance of 0 gives minus infinity and one below the near plane a
    // negative depth: both clamp to the near plane.
    if (!(depth > 0.0f)) return 0.0f;
    return depth < 1.0f ? depth : 1.0f;
}

// Model entries lie level after level, with m_ucElementCount entries in each. With 3 elements and
// 9 entries there are 3 levels, so element 1 at level 2 is entry 7. A level the model lacks falls
// back to level 0, and a missing or empty model returns ucElement unchanged.
uint8_t GDRV_fn_ucLodElementIndex(const GFX_st_Visual* pstVisual, uint8_t ucElement) {
    const GRO_st_Model* model = pstVisual ? pstVisual->m_pstModel : nullptr;
    if (!model || !model->m_ucElementCount) return ucElement;
    const uint32_t levels = model->m_ucEntryCount / model->m_ucElementCount;
    const uint32_t lod = pstVisual->m_ucLod < levels ? pstVisual->m_ucLod : 0;
    return static_cast<uint8_t>(ucElement + model->m_ucElementCount * lod);
}

// ---- Sun shafts ----------------------------------------------------------------------------------

void GDRV_fn_vSetupSunShafts(GDRV_st_RendererContext* c, LIG_st_Light* pstSun) {
    GFX_st_View* view = c ? c->m_pstCurrentView : nullptr;
    GFX_st_PostProcessBlock* block = view ? view->m_pstPostProcess : nullptr;
    if (!block || !pstSun) return;
    // Has to come first: distance and intensity are read below from the block these values
    // overwrite.
    if (const GDRV_st_Environment* environment = c->m_pstEnvironment)
        std::memcpy(block->m_afSunShaft, environment->afCurrentF, sizeof block->m_afSunShaft);
    const uint8_t savedKind = c->m_ucProjectionKind;
    feSetupProjection(c, 0);
    const MATH_st_Vector position = LIG_fn_stLightPosition(pstSun);
    const MATH_st_Vector direction = pstSun->m_pstMatrix ? pstSun->m_pstMatrix->Y : MATH_st_Vector{0.0f, 1.0f, 0.0f};
    const float distance = block->m_afSunShaft[GFX_k_SunShaftDistance];
    // The light is given a place far back against its direction, the matrix's Y axis, so that a
    // point can be projected. Without a matrix the direction is +y.
    const MATH_st_Vector sun{position.x - direction.x * distance, position.y - direction.y * distance,
                             position.z - direction.z * distance};
    MATH_st_Vector screen;
    MATH_fn_vTransformPointHomogeneous(&c->m_stViewProjectionMatrix, &sun, &screen);
    c->m_stSunScreenPos[0] = screen.x;
    c->m_stSunScreenPos[1] = screen.y;
    c->m_stSunScreenPos[2] = screen.z;
    MATH_st_Vector inView, towards;
    MATH_fn_vTransformPoint(&inView, &c->m_stViewMatrix, &sun);
    MATH_fn_vNormalize(&towards, &inView);
    // The view looks along y with z up: the sun's height is the z of its direction.
    const float height = towards.z;
    const float intensity = block->m_afSunShaft[GFX_k_SunShaftIntensity];
    float level = intensity;
    // Below the horizon there are no shafts. A height of 0.15 gives half the intensity, and from
    // 0.3 on the level equals the intensity, so there is no step at either end of the ramp.
    if (height < 0.0f)
        level = 0.0f;
    else if (height < kFeSunShaftRampEnd)
        level = height * kFeSunShaftRamp * intensity;
    c->m_fSunShaftLevel = level;
    feSetupProjection(c, savedKind);
}

// ---- Screen passes -------------------------------------------------------------------------------

void GDRV_fn_vDrawDistortionList(GDRV_st_RendererContext* c, bool bOffsetTarget, float fScaleX, float fScaleY) {
    GDRV_cl_Driver* driver = feDriver();
    if (!driver || !c) return;
    GDRV_fn_vPushRenderState(driver, D3DRS_ZWRITEENABLE);
    GDRV_fn_vSetZWriteEnable(driver, 0);
    // Without an offset target the draws touch just the red and green channels of the target.
    if (!bOffsetTarget) GDRV_fn_vSetColorWriteEnable(driver, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN);
    const float params[4] = {fScaleX, fScaleY, c->m_fTime, 0.0f};
    const BAS_st_Array<void*>& list = c->m_stHiddenVisuals;
    for (uint32_t i = 0; i < list.m_ulCount; ++i) {
        auto* visual = static_cast<GFX_st_Visual*>(BAS_fn_pGetData(&list)[i]);
        GRO_st_Model* model = visual ? visual->m_pstModel : nullptr;
        if (!model) continue;
        const uint32_t first = GDRV_fn_ucLodElementIndex(visual, 0);
        // The second test stops at the end of the entry table, in case the chosen level runs past
        // it.
        for (uint32_t e = 0; e < model->m_ucElementCount && first + e < model->m_ucEntryCount; ++e) {
            GRO_st_ModelElement* element = &model->pstElements()[first + e];
            GRO_cl_Mesh* mesh = element->m_pstMesh;
            if (!mesh || !mesh->m_pstVertexBuffer) continue;
            GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
            GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_ucVertexSize);
            for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
                const GRO_st_MeshElement& group = mesh->element(g);
                if (!group.m_uwPrimitiveCount) continue;
                const uint8_t slot = group.m_ucMaterialSlot;
                MAT_st_Material* material =
                    element->m_ppstSlots && slot < element->m_ucSlotCount ? element->m_ppstSlots[slot] : nullptr;
                // An empty or out-of-range slot falls back to the default material; the group is
                // skipped if that is missing too.
                if (!material) material = MAT_g_pstDefaultMaterial;
                if (!material) continue;
                GFX_st_DrawState draw;
                GFX_fn_vResetDrawState(&draw);
                // Set after the reset, which would wipe it, and before the layer set-up that
                // receives the draw state.
                draw.m_ulKeyWord = bOffsetTarget ? kFeDistortionOffsetDraw : kFeDistortionDraw;
                if (!MAT_fn_bPrepareLayerDraw(0, material, visual, &draw, &c->m_stViewMatrix, c->m_fTime, nullptr,
                                              nullptr, -1, 0))
                    continue;
                GDRV_fn_vSetElementVertexDecl(mesh, visual->m_ulFlags, nullptr);
                GDRV_fn_vSetAlphaBlendEnable(driver, (material->m_ucFlags & kFeMaterialBlended) ? 1 : 0);
                GDRV_fn_vSetAlphaTestEnable(driver, (material->m_ucFlags & kFeMaterialOpaqueFlagged) ? 1 : 0);
                // Bound after the layer set-up, for every group, so whatever that set-up puts on
                // this sampler or register, the draw sees the pass texture and the scale values.
                driver->m_pstDevice->SetTexture(kFeDistortionSampler, c->m_pstPassTexture);
                GDRV_fn_vSetPixelShaderConstantF(driver, kFeScreenParamsRegister, params, 1);
                if (mesh->m_pstIndexBuffer)
                    GRO_fn_vDrawIndexedElement(&group);
                else
                    GRO_fn_vDrawElement(&group);
            }
        }
    }
    GDRV_fn_vPopRenderState(driver, D3DRS_ZWRITEENABLE);
}

// Draws a full-screen pass into SceneA from the offset target and the screen texture, with a
// matrix that relates this frame's view-projection to the remembered one. It restores just the
// cull mode; depth write, colour write, alpha test and blend stay as set here.
void GDRV_fn_vDrawCameraMotionBlur(GFX_st_PostProcessBlock* pstPost, GDRV_st_RendererContext* c, float fAmount) {
    GDRV_cl_Driver* driver = feDriver();
    if (!driver || !c) return;
    IDirect3DDevice9* device = driver->m_pstDevice;
    GDRV_fn_vPushRenderState(driver, D3DRS_CULLMODE);
    GDRV_fn_vSetCullMode(driver, D3DCULL_NONE);
    GDRV_fn_vSetZWriteEnable(driver, 0);
    GDRV_fn_vSetColorWriteEnable(driver, 0xF);
    GDRV_fn_vSetAlphaTestEnable(driver, 0);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    const GFX_st_PostProcessParams* params = pstPost ? &pstPost->m_stCurrent : nullptr;
    const GFX_st_Camera* camera = c->m_pstCurrentCamera;
    const float nearPlane = camera ? GFX_fn_fCameraNear(camera) : 0.0f;
    // The start of the focus range never lies before the near plane.
    const float focusStart = params && params->m_fNearBlurEnd > nearPlane ? params->m_fNearBlurEnd : nearPlane;
    const float focusEnd = params ? params->m_fFarBlurStart : 0.0f;
    const float c0[4] = {GDRV_fn_fDepthOfDistance(camera, focusStart), GDRV_fn_fDepthOfDistance(camera, focusEnd),
                         fAmount, kFeCameraMotionClamp};
    GDRV_fn_vSetPixelShaderConstantF(driver, 0, c0, 1);
    // On the first use the current matrix stands in for the previous one, so the product is the
    // identity apart from rounding and the camera appears not to have moved.
    if (!GDRV_g_bPreviousViewProjectionSet) {
        GDRV_g_stPreviousViewProjection = c->m_stViewProjectionMatrix;
        GDRV_g_bPreviousViewProjectionSet = 1;
    }
    MATH_st_Matrix inversePrevious, product, transposed;
    MATH_fn_vInvertGeneralMatrix(&inversePrevious, &GDRV_g_stPreviousViewProjection);
    MATH_fn_vMulMatrix(&product, &c->m_stViewProjectionMatrix, &inversePrevious);
    MATH_fn_vTransposeMatrix(&transposed, &product);
    GDRV_fn_vSetPixelShaderConstantF(driver, kFeCameraMotionMatrixRegister, &transposed.X.x, 4);
    // Stored after the product is built, or the pass would compare the frame with itself. While
    // drawing is paused the old matrix is kept.
    if (!GDRV_g_bPausedDraw) GDRV_g_stPreviousViewProjection = c->m_stViewProjectionMatrix;
    // Direct3D 9 doesn't allow a texture to be sampled while it is the render target, so all 16
    // stages are emptied before SceneA is bound.
    for (DWORD stage = 0; stage < 16; ++stage) device->SetTexture(stage, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    feRenderInto(device, GDRV_g_stPostProcess.m_pstSceneA);
    device->SetTexture(0, feTexture(GDRV_g_stPostProcess.m_pstThirdA));
    device->SetTexture(1, feTexture(c->m_pstScreenTexture));
    GDRV_fn_vSetVertexShader(driver, GDRV_g_stPostProcess.m_apstVertexShaders[kFeCameraMotionShader]);
    GDRV_fn_vSetPixelShader(driver, GDRV_g_stPostProcess.m_apstPixelShaders[kFeCameraMotionShader]);
    GDRV_fn_vDrawScreenQuad(&GDRV_C_WholeScreen, &GDRV_C_WholeScreen);
    GDRV_fn_vPopRenderState(driver, D3DRS_CULLMODE);
}

// Runs the distortion and motion passes before the post chain. With an offset target, distortion
// is first drawn there and the camera pass then reads it; without one, and without camera motion,
// it goes straight into SceneA. The list of hidden visuals is emptied at the end, and the previous
// render target and depth surface are put back.
void GDRV_fn_vSetupFramePasses(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* driver = feDriver();
    GFX_st_View* view = c ? c->m_pstCurrentView : nullptr;
    GFX_st_PostProcessBlock* block = view ? view->m_pstPostProcess : nullptr;
    if (!driver || !block) return;
    const GFX_st_PostProcessParams& params = block->m_stCurrent;
    const bool distortion = (params.m_ulEnabledGroups & kFeDistortion) != 0;
    const bool offsetTarget = distortion && (params.m_ulFlags & GFX_k_PostProcessGroup10Option);
    const bool motion = (params.m_ulEnabledGroups & kFeMotionBlur) != 0;
    if (!distortion && !motion) return;
    c->m_pstPassTexture = feTexture(c->m_pstScreenTexture);
    GDRV_fn_vCompactRenderList(c);
    // The post targets are created on first need, at the view's scaled size.
    if (!GDRV_g_stPostProcess.m_pstThirdA)
        GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, GFX_fn_uwGetScaledPixelWidth(view),
                                         GFX_fn_uwGetScaledPixelHeight(view));

    IDirect3DDevice9* device = driver->m_pstDevice;
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    // Both getters add a reference, which the matching Release calls near the end give back. A
    // surface that wasn't bound leaves its pointer null and is skipped there.
    device->GetRenderTarget(0, &savedTarget);
    device->GetDepthStencilSurface(&savedDepth);
    const float amount = params.m_fGroup4BlurSize;
    // An offset target needs the camera pass even with no blur, since that pass is what reads
    // ThirdA.
    const bool motionTarget = offsetTarget || (motion && amount > 0.0f);
    if (motionTarget) {
        feRenderInto(device, GDRV_g_stPostProcess.m_pstThirdA);
        // Pixels no draw reaches must mean no displacement, so the target starts at the neutral
        // value rather than at zero.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kFeNeutralOffset, 1.0f, 0);
    } else {
        feRenderInto(device, GDRV_g_stPostProcess.m_pstSceneA);
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    const uint32_t saved[] = {D3DRS_STENCILENABLE, D3DRS_ALPHATESTENABLE, D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE,
                              D3DRS_COLORWRITEENABLE};
    for (uint32_t state : saved) GDRV_fn_vPushRenderState(driver, state);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    GDRV_fn_vSetRenderState(driver, D3DRS_STENCILENABLE, 0);
    GDRV_fn_vSetAlphaTestEnable(driver, 0);
    GDRV_fn_vSetZWriteEnable(driver, 1);
    GDRV_fn_vSetZEnable(driver, 1);
    feSetupProjection(c, 0);

    if (distortion) {
        // Sorted before drawing, as the draw function walks the list in its stored order.
        GDRV_fn_vRadixSortArray(&c->m_stHiddenVisuals);
        GDRV_fn_vDrawDistortionList(c, offsetTarget, params.m_fDistortionScaleX, params.m_fDistortionScaleY);
        BAS_st_Array<GDRV_st_KindEntry>* effects = &c->m_astKindLists[kFeDistortionKindList];
        feSortKindList(effects);
        const float c31[4] = {params.m_fDistortionScaleX, params.m_fDistortionScaleY, c->m_fTime, 0.0f};
        // Set here as well because the call above sets this register only when it has a group to
        // draw, and the kind list needs it either way.
        GDRV_fn_vSetPixelShaderConstantF(driver, kFeScreenParamsRegister, c31, 1);
        GDRV_fn_vDrawKindList(c, kFeDistortionKindList);
        BAS_fn_vClearArray(effects);
    }
    BAS_fn_vClearArray(&c->m_stHiddenVisuals);
    // With motion frozen the pass still runs with amount 0, so the offset target is still read and
    // the remembered matrix keeps up with the camera.
    if (motionTarget) GDRV_fn_vDrawCameraMotionBlur(block, c, block->m_ucFreezeMotion ? 0.0f : amount);
    if (motion || block->m_ucFreezeMotion) {
        // Frozen motion drops the recorded list instead of drawing object blur from it.
        if (block->m_ucFreezeMotion)
            GDRV_fn_vDropRenderList();
        else
            GDRV_fn_vDrawObjectMotionBlur(c);
    }

    device->SetTexture(0, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (savedTarget) {
        device->SetRenderTarget(0, savedTarget);
        savedTarget->Release();
    }
    if (savedDepth) {
        device->SetDepthStencilSurface(savedDepth);
        savedDepth->Release();
    }
    // Depth test is not among the saved states, so it stays enabled after this function. Colour
    // write and depth write get their saved values back from the pops below.
    GDRV_fn_vSetColorWriteEnable(driver, 0xF);
    GDRV_fn_vSetZEnable(driver, 1);
    GDRV_fn_vSetZWriteEnable(driver, 1);
    for (uint32_t i = sizeof saved / sizeof saved[0]; i-- > 0;) GDRV_fn_vPopRenderState(driver, saved[i]);
}

// ---- Overlays ------------------------------------------------------------------------------------

bool GDRV_fn_bDrawNoiseOverlay(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* driver = feDriver();
    const GFX_st_View* view = c ? c->m_pstCurrentView : nullptr;
    if (!driver || !view) return false;
    const uint8_t savedKind = c->m_ucProjectionKind;
    feSetupProjection(c, 1);
    FeOverlayVertex quad[4];
    feOverlayCorners(c, quad);
    const float width = c->m_stViewRect.m_uwWidth, height = c->m_stViewRect.m_uwHeight;
    // Two layers of grain, each shifted by a new offset every frame.
    const float shift[2][2] = {{feRandom(), feRandom()}, {feRandom(), feRandom()}};
    for (uint32_t corner = 0; corner < 4; ++corner) {
        FeOverlayVertex& v = quad[corner];
        const float u = (corner & 1) ? 1.0f : 0.0f, w = (corner & 2) ? 1.0f : 0.0f;
        v.m_afTex0[0] = view->m_fNoiseIntensity;
        v.m_afTex0[1] = v.m_afTex0[2] = v.m_afTex0[3] = 1.0f;
        // The first layer repeats every 32 pixels and the second every 64: a width of 1280 gives
        // 40 and 20 repeats. The extra random value of up to 0.1 differs per corner, so the
        // pattern is also slightly stretched.
        v.m_afTex1[0] = u * width / 32.0f + shift[0][0] + feRandom() / 10.0f;
        v.m_afTex1[1] = w * height / 32.0f + shift[0][1] + feRandom() / 10.0f;
        v.m_afTex1[2] = u * width / 64.0f + shift[1][0] + feRandom() / 10.0f;
        v.m_afTex1[3] = w * height / 64.0f + shift[1][1] + feRandom() / 10.0f;
    }
    const uint32_t states[] = {D3DRS_ZWRITEENABLE, D3DRS_CULLMODE, D3DRS_COLORWRITEENABLE, D3DRS_ALPHABLENDENABLE,
                               GDRV_C_RenderStateBlendMode, D3DRS_SEPARATEALPHABLENDENABLE};
    // Pushed before the material set-up, so changes it makes to these states are undone too.
    for (uint32_t state : states) GDRV_fn_vPushRenderState(driver, state);
    const bool drawn = fePrepareOverlay(c, kFeNoiseTreeSlot);
    if (drawn) {
        GDRV_fn_vBindNoiseTextureA(0);
        GDRV_fn_vBindNoiseTextureB();
        GDRV_fn_vSetZWriteEnable(driver, 0);
        GDRV_fn_vSetCullMode(driver, D3DCULL_NONE);
        GDRV_fn_vSetColorWriteEnable(driver, 0xF);
        GDRV_fn_vSetAlphaBlendEnable(driver, 1);
        // This blend gives 2 * source * destination: a grain value of 0.5 leaves the picture as it
        // is, lower values darken and higher ones brighten.
        GDRV_fn_vSetBlendMode(driver, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
        feDrawOverlayQuad(driver, quad);
        // Sampler states are not covered by the pushed render states, so the two samplers are set
        // to clamping by hand for later draws.
        for (uint32_t sampler : {0u, 1u}) {
            GDRV_fn_vSetSamplerState(driver, sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            GDRV_fn_vSetSamplerState(driver, sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        }
    }
    for (uint32_t i = sizeof states / sizeof states[0]; i-- > 0;) GDRV_fn_vPopRenderState(driver, states[i]);
    feSetupProjection(c, savedKind);
    return drawn;
}

// Fills the pixels whose stencil value is 1 with the colour of the class. The marks must already
// be in the stencil buffer, and a class outside 1 to GDRV_k_OutlineClasses is ignored. Stencil
// enable isn't saved here; GDRV_fn_vRenderFrame pushes it around the call.
void GDRV_fn_vDrawOutlineOverlay(GDRV_st_RendererContext* c, uint32_t ulClass) {
    GDRV_cl_Driver* driver = feDriver();
    if (!driver || !c || ulClass < 1 || ulClass > GDRV_k_OutlineClasses) return;
    const uint8_t savedKind = c->m_ucProjectionKind;
    feSetupProjection(c, 1);
    FeOverlayVertex quad[4];
    feOverlayCorners(c, quad);
    const uint32_t states[] = {D3DRS_ALPHABLENDENABLE, D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
                               D3DRS_CULLMODE};
    for (uint32_t state : states) GDRV_fn_vPushRenderState(driver, state);
    if (fePrepareOverlay(c, kFeOutlineTreeSlot)) {
        // Set after the layer set-up, so that the set-up can't replace the class colour in this
        // register.
        GDRV_fn_vSetPixelShaderConstantF(driver, kFeOverlayColourRegister, GDRV_k_aafOutlineColours[ulClass - 1], 1);
        GDRV_fn_vSetAlphaBlendEnable(driver, 0);
        GDRV_fn_vSetZEnable(driver, 0);
        GDRV_fn_vSetZWriteEnable(driver, 0);
        GDRV_fn_vSetAlphaTestEnable(driver, 0);
        GDRV_fn_vSetCullMode(driver, D3DCULL_NONE);
        GDRV_fn_vSetRenderState(driver, D3DRS_STENCILENABLE, 1);
        GDRV_fn_vSetStencilFunc(driver, D3DCMP_EQUAL, 1, 0xFFFFFFFF);
        // All three operations keep the value, so the overlay reads the marks without changing
        // them.
        GDRV_fn_vSetStencilOps(driver, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
        feDrawOverlayQuad(driver, quad);
    }
    // Runs even when the overlay wasn't drawn, so the marking function and the narrowed write mask
    // set by the caller don't reach later draws.
    GDRV_fn_vSetStencilFunc(driver, D3DCMP_ALWAYS, 0, 0xFFFFFFFF);
    GDRV_fn_vSetStencilWriteMask(driver, 0xFFFFFFFF);
    for (uint32_t i = sizeof states / sizeof states[0]; i-- > 0;) GDRV_fn_vPopRenderState(driver, states[i]);
    feSetupProjection(c, savedKind);
}

// ---- The frame end -------------------------------------------------------------------------------

void GDRV_fn_vRenderFrame(GFX_st_View* pstView, GFX_st_View* pstFrameView) {
    GDRV_cl_Driver* driver = feDriver();
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!driver || !c || !pstView) return;
    GFX_st_View* frameView = pstFrameView ? pstFrameView : pstView;
    IDirect3DDevice9* device = driver->m_pstDevice;
    GDRV_fn_vBeginScene(driver);
    GDRV_st_RenderTexture* target = fePoolTarget(pstView->m_ucFirstTarget);
    GDRV_st_RenderTexture* second = fePoolTarget(pstView->m_ucRenderTarget);

    const uint32_t effects = feEffectFlags(pstView);
    if ((pstView->m_ulRenderFlags & kFeViewHeights) || (effects & kFeHeightsOff)) {
        const uint8_t savedKind = c->m_ucProjectionKind;
        feSetupProjection(c, 0);
        // Needs projection kind 0, set on the line before; the saved kind is put back once the
        // heights are stored.
        if (!(effects & kFeHeightsOff)) feHeightValues(c, pstView);
        feSetupProjection(c, savedKind);
    }

    GDRV_st_PostFrameInput input;
    feBuildPostInput(&input, c, pstView, frameView, target, second);
    // Entries of elements not drawn again go, whether or not a screen pass
    // reads the list this frame: every drawn group records itself.
    GDRV_fn_vCompactRenderList(c);
    // These passes fill targets of the post chain, so they have to run before it. A nonzero
    // m_ucSkipDust leaves them out.
    if ((effects & (kFeMotionBlur | kFeScreenPass | kFeDistortion)) && !c->m_ucSkipDust) GDRV_fn_vSetupFramePasses(c);
    GDRV_fn_vPostProcessFrame(&input);
    // Flipped after the chain has run, so the next frame reads the curve texture that was the
    // target in this one.
    pstView->m_ucDoubleBuffer ^= 1;

    // Setting a render target in Direct3D 9 resets the viewport to the whole target, so the view's
    // rectangle is restored before the overlays.
    GDRV_fn_vSetTopViewportFrom(&c->m_stViewRect);
    GDRV_fn_vSetViewportFrom(driver, &c->m_stViewRect);
    GDRV_fn_vPushRenderState(driver, D3DRS_STENCILENABLE);
    const uint8_t savedNoShadow = GDRV_g_bNoShadowPass;
    // Cleared while outlines and noise are drawn; the saved value returns at the end.
    GDRV_g_bNoShadowPass = 0;

    if (BAS_fn_ulGetCount(&c->m_stOutlineList)) {
        GFX_st_ViewRect frameRect{};
        GFX_fn_vGetViewRect(frameView, &frameRect);
        const bool fullWidth = frameRect.m_uwWidth == GDRV_fn_uwBackBufferWidth();
        for (uint32_t outlineClass = 1; outlineClass <= GDRV_k_OutlineClasses; ++outlineClass) {
            // Outlines are drawn only if this class has entries and the frame view is as wide as
            // the back buffer.
            if (c->m_aulOutlineCount[outlineClass - 1] && fullWidth) {
                feSetupProjection(c, 0);
                if (c->m_pstFrustum && c->m_pstCurrentCamera) {
                    c->m_pstFrustum->m_pstCameraMatrix = c->m_pstCurrentCamera->m_pstMatrix;
                    // The frustum is rebuilt from the matrix just set up for kind 0, so this must
                    // follow the projection call.
                    GDRV_fn_vSetupViewFrustum(&c->m_stViewProjectionMatrix, c->m_pstFrustum);
                }
                GDRV_fn_vSetRenderState(driver, D3DRS_STENCILENABLE, 1);
                GDRV_fn_vSetStencilFunc(driver, D3DCMP_ALWAYS, 1, 0xFFFFFFFF);
                // Draws of the class write 1 wherever they pass, and the overlay later fills
                // exactly those pixels.
                GDRV_fn_vSetStencilOps(driver, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
                GDRV_fn_vSetStencilWriteMask(driver, 3);
                // Cleared for each class, or the marks of class 1 would also be filled with the
                // colour of class 2.
                device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
                GDRV_fn_vDrawOutlines(c, outlineClass);
                // The overlay doesn't set the colour mask itself, so all channels are enabled
                // here, whatever the marking draws left.
                GDRV_fn_vSetColorWriteEnable(driver, 0xF);
                GDRV_fn_vDrawOutlineOverlay(c, outlineClass);
            }
            // Reset even when the class was skipped, so counts don't pile up over frames.
            c->m_aulOutlineCount[outlineClass - 1] = 0;
        }
    }
    // Comes after the outlines, so the grain lies over them as well.
    if (c->m_pstCurrentView && c->m_pstCurrentView->m_fNoiseIntensity > GDRV_k_NoiseThreshold)
        GDRV_fn_bDrawNoiseOverlay(c);

    GDRV_fn_vPopRenderState(driver, D3DRS_STENCILENABLE);
    GDRV_g_bNoShadowPass = savedNoShadow;
    GDRV_fn_vEndScene(driver);
}
