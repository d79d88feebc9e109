/*
 * Builds, relocates and tears down the one renderer context that GDRV_g_pstRenderer points to, and
 * keeps its device objects alive across a device reset. Creation zeroes the record, fills it step
 * by step and publishes the global at the end. The shadow map set-up runs at creation and again
 * after a reset, so it reuses the texture records it finds. The reset callbacks drop and remake
 * device objects while the context and its texture records stay where they are. Relocation
 * translates the context's pointers after memory has moved, and destruction unregisters the
 * callbacks before it frees what the context owns.
 */
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_ParticleBatches.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"
#include "engine/rendering/renderer/detail/GDRV_ScreenDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"

// The default camera looks through a pointer to this matrix, so it must outlive that camera.
// Creation writes it again before the camera is made.
MATH_st_Matrix GDRV_g_stDefaultCameraMatrix = MATH_g_stIdentityMatrix;

namespace {

// The index of ps_2_0 in the shader profile table: below it the device has
// no occlusion queries worth asking.
constexpr uint32_t kRendPixelShader20 = 10;
// Map sizes are in texels and the maps are square. The shadow constants and texture matrices are
// derived from them, so a new size carries through without other edits.
constexpr uint16_t kRendShadowMapSize = 1024;
constexpr uint16_t kRendSmallShadowMapSize = 512;
constexpr uint16_t kRendScreenTextureSize = 512;
constexpr float kRendShadowBias = 0.00002f;
// Half the edge of the default visual's box on each axis.
constexpr float kRendDefaultVisualExtent = 10000.0f;
// Visual flag bits the default visual's reset clears.
constexpr uint32_t kRendDefaultVisualCleared = (1u << 11) | (1u << 12) | (1u << 14) | (1u << 19) | (1u << 20);

// Which built-in graph fills each of the 14 slots (0: none).
constexpr uint8_t kRendSlotGraph[GDRV_C_BuiltInTreeSlots] = {1, 2, 3, 0, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0};
// The one slot whose set gets a tree for each level of detail; the other filled slots get only
// tree 0.
constexpr uint32_t kRendAllLodSlot = 10;

// Gives null while there is no driver, so callers test the result before they touch the device.
IDirect3DDevice9* RendDevice() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr; }

// Without a device the state is dropped and not remembered, so it has to be set again once a
// device exists.
void RendSampler(uint32_t ulSampler, D3DSAMPLERSTATETYPE eType, DWORD ulValue) {
    if (IDirect3DDevice9* device = RendDevice()) device->SetSamplerState(ulSampler, eType, ulValue);
}

// Mip filtering is switched off in both modes; the flag only chooses between blended and
// single-texel reads within the one level.
void RendShadowSampler(bool bLinear) {
    RendSampler(GDRV_g_ulShadowSampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    RendSampler(GDRV_g_ulShadowSampler, D3DSAMP_MINFILTER, bLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    RendSampler(GDRV_g_ulShadowSampler, D3DSAMP_MAGFILTER, bLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
}

// Coordinates outside 0..1 read the edge texel instead of wrapping round to the opposite side of
// the map.
void RendClampSampler(uint32_t ulSampler) {
    RendSampler(ulSampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    RendSampler(ulSampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    RendSampler(ulSampler, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
}

// A bias of 0 and a maximum level of 0 leave the full chain usable, the largest level included.
void RendNoMipBias(uint32_t ulSampler) {
    RendSampler(ulSampler, D3DSAMP_MIPMAPLODBIAS, 0);
    RendSampler(ulSampler, D3DSAMP_MAXMIPLEVEL, 0);
}

// A renderer texture of that size and classes, one reference, kept out of
// the loader's table. An existing record keeps its address and count: only
// its device objects are made again.
GDRV_st_RenderTexture* RendMakeTexture(GDRV_st_RenderTexture* pstRecord, uint16_t uwSize, uint32_t ulColour,
                                       uint32_t ulDepth, uint8_t bDepthIsTexture) {
    GDRV_st_RenderTexture* record = pstRecord;
    if (!record) {
        record = GDRV_fn_pstNewRendererTexture();
        record->m_stTexture.m_uwRefCount = 1;
        record->m_stTexture.m_ucRecordFlags |= MAT_C_TextureNotRegistered;
    } else {
        // The old surfaces go before new ones are made in the same record; without this step they
        // would still be attached when the creation call fills it.
        GDRV_fn_vReleaseRendererTextureSurfaces(record);
    }
    GDRV_fn_bCreateRendererTexture(record, uwSize, uwSize, ulColour, ulDepth, bDepthIsTexture);
    return record;
}

// The row-vector texture matrix scale (sx, sy, 1) then translation (tx, ty, 0).
MATH_st_Matrix RendTextureMatrix(float fScaleX, float fScaleY, float fMoveX, float fMoveY) {
    // With row vectors the translation sits in the T row, so a point maps to x * sx + tx and y *
    // sy + ty, while z is left unchanged.
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.X.x = fScaleX;
    m.Y.y = fScaleY;
    m.T.x = fMoveX;
    m.T.y = fMoveY;
    return m;
}

// The projection of the default camera until the view set-up takes over:
// the view is the camera's inverse, the projection a perspective of the
// back buffer's aspect; the frustum is built from their product.
void RendDefaultProjection(GDRV_st_RendererContext* c, GFX_st_Camera* pstCamera) {
    // Needs the camera's matrix and the view rectangle to be set already; creation fills both just
    // before the call.
    MATH_fn_vInvertMatrix(&c->m_stViewMatrix, pstCamera->m_pstMatrix);
    c->m_stInverseViewMatrix = *pstCamera->m_pstMatrix;
    // A zero size counts as 1, which keeps the aspect division defined. A 1920 by 1080 rectangle
    // gives 1.778.
    const uint16_t width = c->m_stViewRect.m_uwWidth ? c->m_stViewRect.m_uwWidth : 1;
    const uint16_t height = c->m_stViewRect.m_uwHeight ? c->m_stViewRect.m_uwHeight : 1;
    c->m_fAspect = static_cast<float>(width) / static_cast<float>(height);
    MATH_fn_vPerspectiveMatrix(&c->m_stProjectionMatrix, pstCamera->m_fFieldOfView, c->m_fAspect, pstCamera->m_fNear,
                               pstCamera->m_fFar);
    // View comes first and projection second, the order row vectors need. The transposed copies
    // are taken from the finished products, so they must be made again whenever either matrix
    // changes.
    MATH_fn_vMulMatrix(&c->m_stViewProjectionMatrix, &c->m_stViewMatrix, &c->m_stProjectionMatrix);
    MATH_fn_vTransposeMatrix(&c->m_stViewProjectionTransposed, &c->m_stViewProjectionMatrix);
    MATH_fn_vTransposeMatrix(&c->m_stProjectionTransposed, &c->m_stProjectionMatrix);
}

// The visual's transform and box are pointers into the context itself, so the context must stay
// allocated for as long as the visual does. The context's field is set before the reset call
// because the reset finds the visual through it.
void RendCreateDefaultVisual(GDRV_st_RendererContext* c) {
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    c->m_pstDefaultVisual = visual;
    visual->m_pvTransform = &c->m_stDefaultVisualMatrix;
    visual->m_pvBoundingVolume = c->m_stDefaultVisualBox;
    GDRV_fn_vResetDefaultVisual(c);
}

// Every list of the record, emptied (destruction) or translated (relocation).
template <class Visit>
void RendEachPointerList(GDRV_st_RendererContext* c, Visit visit) {
    // A pointer list missing from this walk would be neither freed at destruction nor translated
    // at relocation, since both go through here. Lists with other element types are handled
    // separately by each caller.
    visit(&c->m_stViewVisuals);
    for (BAS_st_Array<void*>& list : c->m_astPassLists) visit(&list);
    visit(&c->m_stHiddenVisuals);
    visit(&c->m_stShadowCasters);
    visit(&c->m_stShadowCastersB);
    visit(&c->m_stEffectVisuals);
    visit(&c->m_stOutlineVisuals);
    visit(&c->m_stShadowLights);
    visit(&c->m_stShadowListB);
    visit(&c->m_stShadowListC);
    for (BAS_st_Array<void*>& list : c->m_astObjectLists) visit(&list);
}

// Frees the storage of the lists only; the visuals, lights and other objects their entries point
// to are not released here.
void RendFreeLists(GDRV_st_RendererContext* c) {
    RendEachPointerList(c, [](BAS_st_Array<void*>* list) { BAS_fn_vFreeArray(list); });
    for (GDRV_st_RenderQueue& queue : c->m_astRenderQueue) BAS_fn_vFreeArray(&queue);
    BAS_fn_vFreeArray(&c->m_stOutlineList);
    BAS_fn_vFreeArray(&c->m_stOutlineListB);
    BAS_fn_vFreeArray(&c->m_stScreenSprites);
    for (BAS_st_Array<GDRV_st_KindEntry>& list : c->m_astKindLists) BAS_fn_vFreeArray(&list);
    for (GDRV_st_SlotList& list : c->m_astSlotLists) GDRV_fn_vFreeSlotList(&list);
    BAS_fn_vFreeArray(&c->m_stEntries);
    GDRV_fn_vFreeRenderList(c);
}

// Takes the field by reference so that the context does not keep a pointer to a released record.
void RendReleaseTexture(GDRV_st_RenderTexture*& pstRecord) {
    GDRV_fn_vReleaseRendererTexture(pstRecord);
    pstRecord = nullptr;
}

void RendFreeFrustum(GDRV_st_Frustum*& pstFrustum) {
    MEM_fn_vFree(pstFrustum);
    pstFrustum = nullptr;
}

}  // namespace

// ---- Creation ------------------------------------------------------------------------------------

GDRV_st_RendererContext* GDRV_fn_pstCreateRenderer() {
    // A second call hands back the existing context and changes nothing.
    if (GDRV_g_pstRenderer) return GDRV_g_pstRenderer;
    auto* c = static_cast<GDRV_st_RendererContext*>(MEM_fn_pvAlloc(sizeof(GDRV_st_RendererContext)));
    // Later steps rely on the zeroes: a null shadow map pointer makes GDRV_fn_vCreateShadowMaps
    // allocate a new record, and a null tree slot is what lets the built-in trees be filled.
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    GDRV_fn_vFreeRadixScratch();
    // The 81 declarations (DEC3N ones by their SHORT4N twins where the
    // device lacks the type); a refused one keeps handle 0.
    GDRV_fn_vCreateVertexDeclarations();
    if (GDRV_g_ulPixelShaderProfile < kRendPixelShader20) {
        c->m_ulFlags |= GDRV_C_RendererNoOcclusion;
        GDRV_g_bDepthOnly = 1;
        GDRV_g_bDrawHidden = 1;
    }
    GDRV_fn_vInitRendererContextFields(c);
    c->m_ucShadowFilter = 1;
    // The quadtree's classes serve every pass until the renderer says otherwise.
    c->m_ucQuadTreeSwitch = 1;
    c->m_ucQuadTreeAgingPeriod = 1;
    c->m_fPassSizeFactor = 100.0f;
    c->m_fPassTimeFactor = 5.0f;

    // The default camera, held by the context, looking through the renderer's matrix.
    GDRV_g_stDefaultCameraMatrix = MATH_g_stIdentityMatrix;
    // Starts the camera 10 units back along y and 3 up along z, with no rotation.
    GDRV_g_stDefaultCameraMatrix.T = {0.0f, -10.0f, 3.0f};
    GFX_st_Camera* camera = GFX_fn_pstCreateCamera();
    // This reference is the one GDRV_fn_vDestroyRenderer gives back.
    GFX_fn_vAddCameraRef(camera);
    GFX_fn_vSetCameraMatrixPointer(camera, &GDRV_g_stDefaultCameraMatrix);
    c->m_pstDefaultCamera = camera;
    GDRV_fn_vSetRendererCamera(c, camera);
    // The rectangle must be known before the projection, which takes its aspect from it.
    c->m_stViewRect.m_uwWidth = GDRV_fn_uwBackBufferWidth();
    c->m_stViewRect.m_uwHeight = GDRV_fn_uwBackBufferHeight();
    RendDefaultProjection(c, camera);
    c->m_pstFrustum = GDRV_fn_pstNewFrustum();
    c->m_pstFrustum->m_pstCameraMatrix = camera->m_pstMatrix;
    // Only the main frustum gets its planes here, from the product computed by
    // RendDefaultProjection. The second one receives just its camera matrix.
    GDRV_fn_vSetupViewFrustum(&c->m_stViewProjectionMatrix, c->m_pstFrustum);
    c->m_pstFrustumAux = GDRV_fn_pstNewFrustum();
    c->m_pstFrustumAux->m_pstCameraMatrix = camera->m_pstMatrix;

    // The renderer's own environment: its defaults, lifted for HDR.
    std::memset(static_cast<void*>(&GDRV_g_stEnvironment), 0, sizeof GDRV_g_stEnvironment);
    GDRV_fn_vInitEnvironmentDefaults(&GDRV_g_stEnvironment);
    // With HDR on, the three colour channels of each ambient entry become 100 and the fourth 0,
    // replacing the defaults set just above.
    if (GDRV_g_bUseHDR) {
        for (float(&colour)[4] : GDRV_g_stEnvironment.stAmbient.m_aafColors) {
            colour[0] = colour[1] = colour[2] = 100.0f;
            colour[3] = 0.0f;
        }
    }
    c->m_pstCurrentView = nullptr;
    c->m_pstEnvironment = &GDRV_g_stEnvironment;
    // This is a request: GDRV_fn_vCreateShadowMaps clears it when the device cannot sample the
    // depth format, so it has to be set before that call.
    c->m_ucHardwareShadows = 1;
    RendShadowSampler(true);

    c->m_fShadowBiasA = kRendShadowBias;
    c->m_fShadowBiasB = 0.0001f;
    GDRV_fn_vCreateShadowMaps(c);
    // Passing null asks for a new record. Its depth surface is a plain one, not a texture that
    // shaders can sample.
    c->m_pstScreenTexture =
        RendMakeTexture(nullptr, kRendScreenTextureSize, GDRV_k_FormatR32F, GDRV_k_FormatD24S8, 0);

    DFX_fn_vCreateDustBuffers(c);
    // Destruction unregisters with the same two functions and the same context, so the two calls
    // must be kept alike.
    GDRV_fn_pRegisterResetCallbacks(GDRV_fn_vRendererBeforeReset, GDRV_fn_vRendererAfterReset, c, nullptr);
    for (uint32_t sampler : {8u, 9u}) {
        RendClampSampler(sampler);
        GDRV_fn_vSetTextureFilter(3, sampler, 1);
        RendNoMipBias(sampler);
    }

    // The occlusion pass's unit box and its first stock of queries.
    auto* occlusion = static_cast<GDRV_st_OcclusionSet*>(MEM_fn_pvAlloc(sizeof(GDRV_st_OcclusionSet)));
    // Zeroed before it is set up, and the queries are added only after the set exists.
    std::memset(static_cast<void*>(occlusion), 0, sizeof *occlusion);
    GDRV_fn_poCreateOcclusionSet(occlusion);
    GDRV_fn_vAddOcclusionQueries(occlusion, GDRV_C_OcclusionQueriesAtStart);
    c->m_pstOcclusionSet = occlusion;
    // The global and the context name the same set. Only one of them frees it, but relocation and
    // destruction must update both.
    GDRV_g_pstOcclusionSet = occlusion;

    RendCreateDefaultVisual(c);
    // Less-or-equal lets geometry drawn a second time at exactly the same depth still pass the
    // test.
    if (IDirect3DDevice9* device = RendDevice()) device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    GDRV_fn_vCreateBuiltInShaderTrees(c);
    GDRV_fn_vCreateQuadIndexBuffer();
    c->m_pstVegetationList = nullptr;
    c->m_ucDrawVegetation = 0;
    GDRV_fn_vCreateRendererScratchA();
    GDRV_fn_vAllocSortedSystems();
    // Published last, so code that looks the renderer up through the global finds null until the
    // context is complete.
    GDRV_g_pstRenderer = c;
    return c;
}

// Chooses the formats, makes the one large and two small shadow maps, then derives the constants
// and matrices shaders need to read them. It works both on empty fields and on records left from
// before a reset.
void GDRV_fn_vCreateShadowMaps(GDRV_st_RendererContext* c) {
    c->m_uwSmallShadowMapSize = kRendSmallShadowMapSize;
    c->m_uwShadowMapSize = kRendShadowMapSize;
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // The && binds tighter than the ?:, so DF16 is chosen only when hardware shadows are wanted
    // and the vendor is ATI; all other cases take D24S8.
    uint32_t depth = c->m_ucHardwareShadows && GDRV_fn_ulGetVendor() == GDRV_C_VendorAti ? GDRV_k_FormatDF16
                                                                                           : GDRV_k_FormatD24S8;
    // A device that cannot sample that depth format as a texture draws its
    // shadows into float colour targets instead: the maps are still made.
    if (c->m_ucHardwareShadows && driver && driver->m_pstDevice && !GDRV_fn_bCanSampleDepthFormatClass(depth, driver)) {
        // The flag stays cleared in the context, so a later call after a reset goes straight to
        // the colour-target path without asking the device again.
        c->m_ucHardwareShadows = 0;
        depth = GDRV_k_FormatD24S8;
    }
    const bool hardware = c->m_ucHardwareShadows != 0;
    // With hardware shadows the depth is read from the depth texture, so the colour target keeps
    // the ordinary format. Otherwise the float format is used if the device can render to it, with
    // A8R8G8B8 as the fallback.
    uint32_t colour = GDRV_k_FormatA8R8G8B8;
    if (!hardware && driver && GDRV_fn_bCanRenderToFormatClass(GDRV_k_FormatR32F, driver)) colour = GDRV_k_FormatR32F;
    const uint8_t depthIsTexture = hardware ? 1 : 0;

    c->m_pstShadowMap = RendMakeTexture(c->m_pstShadowMap, kRendShadowMapSize, colour, depth, depthIsTexture);
    c->m_ucShadowSplit = 0;
    // Texel steps come from the record's real width. At 1024, 1/s is about 0.00098, 4/s about
    // 0.0039, and the last value is 5 * (1 - 4/1024), about 4.98. The order of the ten values is
    // the layout of m_afMainMapConstants.
    const float s = c->m_pstShadowMap->m_uwWidth;
    const float constants[10] = {1.0f / s, kRendShadowBias, s,     2.0f / s,      4.0f / s,
                                 1.0f / s, 10.0f,           -10.0f, -20.0f / s, 5.0f * (1.0f - 4.0f / s)};
    std::memcpy(c->m_afMainMapConstants, constants, sizeof constants);
    const float w = c->m_pstShadowMap->m_uwWidth;
    const float h = c->m_pstShadowMap->m_uwHeight;
    // These two matrices map clip space, -1..1, onto opposite quarters of the large map. In the
    // first, x = -1 gives 0 and x = 1 gives 0.5, while the negative y scale turns y = 1 into the
    // top edge. The second lands in 0.5..1 on both axes. The added 0.5/w and 0.5/h are half a
    // texel, 0.5/1024 or about 0.00049, which lines Direct3D 9 pixels up with texel centres.
    c->m_astShadowMatrices[0] = RendTextureMatrix(0.25f, -0.25f, 0.25f + 0.5f / w, 0.25f + 0.5f / h);
    c->m_astShadowMatrices[1] = RendTextureMatrix(0.25f, -0.25f, 0.75f + 0.5f / w, 0.75f + 0.5f / h);
    for (uint32_t i = 2; i < GDRV_C_ShadowMatrixCount; ++i) c->m_astShadowMatrices[i] = MATH_g_stIdentityMatrix;

    for (uint32_t i = 0; i < 2; ++i) {
        c->m_apstSmallShadowMap[i] =
            RendMakeTexture(c->m_apstSmallShadowMap[i], kRendSmallShadowMapSize, colour, depth, depthIsTexture);
        // The map has just been remade and its old contents are gone, so an owner recorded earlier
        // must not be kept.
        c->m_auwSmallShadowOwner[i] = 0xFFFF;
    }
    constexpr float kSmall = kRendSmallShadowMapSize;
    const float small[4] = {kRendShadowBias, 1.0f / kSmall, kSmall, 2.0f / kSmall};
    std::memcpy(c->m_afSmallMapConstants, small, sizeof small);
    // A small map is used whole: x runs from 0 at -1 to 1 at +1, y is flipped, and the half texel
    // is 0.5/512, about 0.00098.
    c->m_stSmallShadowMatrix = RendTextureMatrix(0.5f, -0.5f, 0.5f + 0.5f / kSmall, 0.5f + 0.5f / kSmall);
    c->m_fSunShaftLevel = 0.0f;
    for (float& v : c->m_stSunScreenPos) v = 10000.0f;
}

// Fills only the slots that have a graph and are still empty, so calling it again neither replaces
// nor leaks an existing set.
void GDRV_fn_vCreateBuiltInShaderTrees(GDRV_st_RendererContext* c) {
    for (uint32_t slot = 0; slot < GDRV_C_BuiltInTreeSlots; ++slot) {
        const uint32_t graph = kRendSlotGraph[slot];
        if (!graph || c->m_apstBuiltInTrees[slot]) continue;
        SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
        // The context's own reference, given back by GDRV_fn_vReleaseBuiltInShaderTrees.
        SHD_fn_vAddRefShaderTreeSet(set);
        // Held by no bigfile entry: key 0, the graph number tells the trees apart.
        set->m_ulKey = 0;
        // Slot 10, which holds graph 11, builds the same graph once for each of the
        // SHD_k_TreeLevels levels.
        const uint32_t trees = slot == kRendAllLodSlot ? SHD_k_TreeLevels : 1;
        for (uint32_t lod = 0; lod < trees; ++lod) SHD_fn_bBuildBuiltinTree(graph, &set->m_astTrees[lod]);
        c->m_apstBuiltInTrees[slot] = set;
    }
}

// Clearing each slot as it is released makes a repeated call harmless and lets the creation
// function fill the slots again.
void GDRV_fn_vReleaseBuiltInShaderTrees(GDRV_st_RendererContext* c) {
    for (SHD_st_ShaderTreeSet*& set : c->m_apstBuiltInTrees) {
        if (set) SHD_fn_vReleaseShaderTreeSet(set);
        set = nullptr;
    }
}

// The slot is translated first and followed after, because the set must be read at its new
// address. Empty slots stay null.
void GDRV_fn_vFixUpBuiltInShaderTrees(GDRV_st_RendererContext* c) {
    for (SHD_st_ShaderTreeSet*& set : c->m_apstBuiltInTrees) {
        MEM_fn_vRelocate(set);
        if (set) SHD_fn_vFixUpShaderTreeSet(set);
    }
}

// ---- Device resets -------------------------------------------------------------------------------

void GDRV_fn_vRendererBeforeReset(void* pvContext, void*) {
    auto* c = static_cast<GDRV_st_RendererContext*>(pvContext);
    if (!c) return;
    DFX_fn_vReleaseDustBuffers(c);
    for (GDRV_st_RenderTexture* texture : {c->m_pstScreenTexture, c->m_apstSmallShadowMap[0],
                                           c->m_apstSmallShadowMap[1], c->m_pstShadowMap})
        if (texture) GDRV_fn_vReleaseRendererTextureSurfaces(texture);
}

void GDRV_fn_vRendererAfterReset(void* pvContext, void*) {
    auto* c = static_cast<GDRV_st_RendererContext*>(pvContext);
    if (!c) return;
    DFX_fn_vCreateDustBuffers(c);
    if (c->m_pstScreenTexture) GDRV_fn_vRecreateRendererTexture(c->m_pstScreenTexture);
    // Runs the whole choice of formats again on the existing records, and resets the small maps'
    // owners because their contents did not survive.
    GDRV_fn_vCreateShadowMaps(c);
    // A reset returns sampler states to their defaults, so samplers 8 to 15 are set again one by
    // one.
    for (uint32_t sampler = 8; sampler <= 15; ++sampler) {
        RendClampSampler(sampler);
        RendSampler(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        RendSampler(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        RendSampler(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        RendNoMipBias(sampler);
    }
    // Comes after the loop so that its filters win if the shadow sampler is one of 8 to 15.
    // Without hardware shadows it uses point reads, since blending neighbouring stored depths
    // would give a depth that belongs to no surface.
    RendShadowSampler(c->m_ucHardwareShadows != 0);
}

// ---- Destruction ---------------------------------------------------------------------------------

void GDRV_fn_vDestroyRenderer() {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!c) return;
    // Nothing calls back into a context that is going.
    GDRV_fn_bUnregisterResetCallbacks(GDRV_fn_vRendererBeforeReset, GDRV_fn_vRendererAfterReset, c, nullptr);
    // Gives back the reference taken at creation; the two fields are cleared so nothing below can
    // reach the camera through them.
    GFX_fn_vReleaseCamera(c->m_pstDefaultCamera);
    c->m_pstDefaultCamera = nullptr;
    c->m_pstCurrentCamera = nullptr;
    DFX_fn_vForgetDustRecords(c);
    GDRV_fn_vReleaseBuiltInShaderTrees(c);
    // Must run while the context is still allocated, since the list headers are fields of the
    // context.
    RendFreeLists(c);
    RendReleaseTexture(c->m_pstScreenTexture);
    RendReleaseTexture(c->m_apstSmallShadowMap[0]);
    RendReleaseTexture(c->m_apstSmallShadowMap[1]);
    RendReleaseTexture(c->m_pstShadowMap);
    RendFreeFrustum(c->m_pstFrustum);
    RendFreeFrustum(c->m_pstFrustumAux);
    if (GDRV_st_OcclusionSet* occlusion = c->m_pstOcclusionSet) {
        GDRV_fn_vReleaseOcclusionSet(occlusion);
        MEM_fn_vFree(occlusion);
    }
    c->m_pstOcclusionSet = nullptr;
    GDRV_g_pstOcclusionSet = nullptr;
    // The visual points at a matrix and a box inside the context, so it goes before the context is
    // freed.
    GFX_fn_vDestroyVisual(c->m_pstDefaultVisual);
    c->m_pstDefaultVisual = nullptr;
    GDRV_fn_vFreeRendererScratchA();
    GDRV_fn_vFreeSortedSystems();
    GDRV_fn_vReleaseQuadIndexBuffer();
    GDRV_fn_vFreeRadixScratch();
    GDRV_fn_vResizeVertexDeclarationTable(0);
    // The global is cleared before the memory is freed, so it does not name a dead context, and a
    // later creation call builds a new one.
    GDRV_g_pstRenderer = nullptr;
    MEM_fn_vFree(c);
}

// ---- Relocation ----------------------------------------------------------------------------------

void GDRV_fn_vRelocateRenderer() {
    // The global itself must be translated first; the overload then works on the context at its
    // new address.
    MEM_fn_vRelocate(GDRV_g_pstRenderer);
    GDRV_fn_vRelocateRenderer(GDRV_g_pstRenderer);
}

void GDRV_fn_vRelocateRenderer(GDRV_st_RendererContext* c) {
    // Once per compaction, whoever asks: the globals the context keeps a
    // copy of are translated here too, so only once.
    if (!c || !MEM_fn_bShouldFollow(c) || !MEM_fn_bBeginRelocation(c)) return;
    // In the record's order of translation; a list added to the context
    // takes its one line at its place here.
    GDRV_fn_vRelocatePostProcess();
    // The pattern used from here on: translate the field, then go into the object only if
    // MEM_fn_bShouldFollow agrees. Doing it the other way round would read through an old address.
    MEM_fn_vRelocate(c->m_pstDefaultCamera);
    if (MEM_fn_bShouldFollow(c->m_pstDefaultCamera)) GFX_fn_vRelocateCamera(c->m_pstDefaultCamera);
    // These cameras and the view are only re-pointed; unlike the default camera, their contents
    // are not translated from here.
    MEM_fn_vRelocate(c->m_pstCurrentCamera);
    MEM_fn_vRelocate(c->m_pstSpecialCamera);
    MEM_fn_vRelocate(c->m_pstCurrentView);
    // The outline lists (each entry's pointers too).
    GDRV_fn_vRelocateQueue(&c->m_stOutlineList);
    GDRV_fn_vRelocateQueue(&c->m_stOutlineListB);
    // The loop runs over addresses of the fields, because translating a copy of the pointer would
    // leave the context with the old one.
    for (GDRV_st_Frustum** frustum : {&c->m_pstFrustum, &c->m_pstFrustumAux}) {
        MEM_fn_vRelocate(*frustum);
        if (MEM_fn_bShouldFollow(*frustum)) GDRV_fn_vFixUpLinkedRecord(*frustum);
    }
    MEM_fn_vRelocate(c->m_pstOcclusionSet);
    // The global is a second copy of the same pointer and needs its own translation, though the
    // set's contents are translated once only, through the context's field.
    MEM_fn_vRelocate(GDRV_g_pstOcclusionSet);
    if (MEM_fn_bShouldFollow(c->m_pstOcclusionSet)) GDRV_fn_vRelocateOcclusionSet(c->m_pstOcclusionSet);
    MEM_fn_vRelocate(c->m_pstEnvironment);
    // The frame and pass lists, the hidden visuals among them (each pointer too).
    RendEachPointerList(c, GDRV_fn_vRelocatePointerArray);
    // The sixteen slot list pairs.
    for (GDRV_st_SlotList& list : c->m_astSlotLists) GDRV_fn_vRelocateSlotList(&list);
    // The seven render queues.
    for (GDRV_st_RenderQueue& queue : c->m_astRenderQueue) GDRV_fn_vRelocateQueue(&queue);
    // The effect lists by kind.
    for (BAS_st_Array<GDRV_st_KindEntry>& list : c->m_astKindLists) {
        // Each entry holds two pointers. The array call is given only m_pvOwner, so m_pvComponent
        // is translated by the loop, which runs after the array so that it reads the entries where
        // they now are.
        BAS_fn_vRelocateArray(&list, &GDRV_st_KindEntry::m_pvOwner);
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(&list); ++i)
            MEM_fn_vRelocate(BAS_fn_pGetElement(&list, i)->m_pvComponent);
    }
    DFX_fn_vRelocateDustBuffers(c);
    BAS_fn_vRelocateArray(&c->m_stScreenSprites, &GDRV_fn_vRelocateScreenSprite);
    // Lights the context names without holding them: translated only.
    for (LIG_st_Light*& light : c->m_apstProbeSlot) MEM_fn_vRelocate(light);
    for (LIG_st_Light*& light : c->m_apstCubeLights) MEM_fn_vRelocate(light);
    for (LIG_st_Light*& light : c->m_apstDrawLights) MEM_fn_vRelocate(light);
    MEM_fn_vRelocate(c->m_pstProbeLight);
    MEM_fn_vRelocate(c->m_pstSunLight);
    MEM_fn_vRelocate(c->m_pstShadowLight);
    MEM_fn_vRelocate(c->m_pstCurrentLight);
    // The same four textures that the reset callbacks and destruction handle; another texture held
    // by the context would need adding in all of those places.
    for (GDRV_st_RenderTexture** texture : {&c->m_pstScreenTexture, &c->m_apstSmallShadowMap[0],
                                            &c->m_apstSmallShadowMap[1], &c->m_pstShadowMap})
        GDRV_fn_vFixUpRenderTexture(texture);
    MEM_fn_vRelocate(c->m_pstDefaultVisual);
    if (MEM_fn_bShouldFollow(c->m_pstDefaultVisual)) GFX_fn_vRelocateVisual(c->m_pstDefaultVisual);
    GDRV_fn_vFixUpBuiltInShaderTrees(c);
    MEM_fn_vRelocate(c->m_pstAmbientProbe);
    // The vegetation list belongs to the world's merged set, whose step
    // translates the list and its objects; the context only re-points it.
    MEM_fn_vRelocate(c->m_pstVegetationList);
    GDRV_fn_vRelocateQuadIndexBuffer();
    // The records of the frame the context keeps beside the Part's fields.
    BAS_fn_vRelocateArray(&c->m_stEntries, &GDRV_st_RendererEntry::m_pvPointer);
    GDRV_fn_vRelocateRenderList(c);
    GDRV_fn_vRelocateRendererScratchA();
    GDRV_fn_vFixUpSortedSystems();
    // The remaining pointers are translated without being followed. A new pointer field in the
    // context needs a line in this function, or it keeps its old address after a compaction.
    MEM_fn_vRelocate(c->m_pstZones);
    MEM_fn_vRelocate(c->m_pstCurrentZone);
    MEM_fn_vRelocate(c->m_pstDefaultSet);
    MEM_fn_vRelocate(c->m_pstForcedSet);
    MEM_fn_vRelocate(c->m_pstSpecialSet);
    MEM_fn_vRelocate(c->m_pstAlphaSpecialSet);
}

// ---- Small operations ----------------------------------------------------------------------------

void GDRV_fn_vResetDefaultVisual(GDRV_st_RendererContext* c) {
    // Does nothing for a null context or when the default visual does not exist yet.
    GFX_st_Visual* visual = c ? c->m_pstDefaultVisual : nullptr;
    if (!visual) return;
    c->m_stDefaultVisualMatrix = MATH_g_stIdentityMatrix;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // The first three floats are the minimum corner and the last three the maximum, so the box
        // runs from -10000 to 10000 on each axis.
        c->m_stDefaultVisualBox[axis] = -kRendDefaultVisualExtent;
        c->m_stDefaultVisualBox[axis + 3] = kRendDefaultVisualExtent;
    }
    GFX_fn_vClearVisualLights(visual);
    // Clears bits 11, 12, 14, 19 and 20 and keeps the others. It goes through the setter, not a
    // direct write, so that the change is applied to the visual.
    GFX_fn_vSetVisualFlags(visual, visual->m_ulFlags & ~kRendDefaultVisualCleared);
}

// Lends the shared default visual to one position and box. The values hold until the next reset or
// set-up, so they must be used before another caller changes them.
void GRO_fn_vSetupVegetationDefaultVisual(const MATH_st_Vector* pstPosition, const float afBox[6]) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    GFX_st_Visual* visual = c ? c->m_pstDefaultVisual : nullptr;
    if (!visual) return;
    // Resetting first removes lights and flags left by an earlier use; it would also wipe the
    // position and box if it came after them.
    GDRV_fn_vResetDefaultVisual(c);
    c->m_stDefaultVisualMatrix.T = *pstPosition;
    // The size is taken from the context's field because the array parameter is really a pointer,
    // whose sizeof would be wrong. The caller must supply six floats, minimum corner first.
    std::memcpy(c->m_stDefaultVisualBox, afBox, sizeof c->m_stDefaultVisualBox);
    // One bit at a time, so that each change is applied (bit 14 makes the
    // visual's light list).
    for (const uint32_t bit : {12u, 19u, 14u}) GFX_fn_vSetVisualFlags(visual, visual->m_ulFlags | (1u << bit));
}

// A null context or a queue index out of range is ignored.
void GDRV_fn_vSortRenderQueue(uint32_t ulQueue, GDRV_st_RendererContext* c) {
    if (!c || ulQueue >= GDRV_C_RenderQueueCount) return;
    GDRV_st_RenderQueue* queue = &c->m_astRenderQueue[ulQueue];
    // The keys must be fresh before the sort that orders by them. They are computed even for a
    // queue of one entry, which then skips the sort.
    GDRV_fn_vComputeQueueKeys(queue);
    const uint32_t count = BAS_fn_ulGetCount(queue);
    if (count >= 2) GDRV_fn_vSortQueueEntries(BAS_fn_pGetData(queue), count);
}
