#include "engine/rendering/graphics/detail/GFX_Render.h"

#include <cstring>
#include <iterator>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/detail/GFX_EffectResource.h"
#include "engine/rendering/graphics/detail/GFX_PostProcess.h"
#include "engine/rendering/graphics/detail/GFX_RenderTargetPool.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/graphics/GFX_Services.h"

GFX_st_View* GFX_g_pstCurrentView = nullptr;
uint32_t GFX_g_ulRenderOptions = GFX_k_RenderOptionsAtStart;

namespace {

int32_t s_lDisplayWidth = 0;
int32_t s_lDisplayHeight = 0;

struct RenderLoaderRow {
    uint16_t uwType;
    LOA_tdpfn_Loader pfnLoader;
};

// The graphic record types, in the order they are bound. The particle-system
// models' row names no loader: its type and loader belong to the effects,
// which the caller names.
constexpr uint32_t kRenderParticleRow = 9;
constexpr RenderLoaderRow kRenderLoaderRows[] = {
    {LOA_k_TypeTexture, MAT_fn_lLoadTexture},
    {MAT_C_TypeTextureList, MAT_fn_lLoadTextureList},
    {GRO_C_SkeletonType, GRO_fn_lLoadSkeleton},
    {GRO_C_ModelType, GRO_fn_lLoadModel},
    {GDRV_C_FontType, GDRV_fn_pstLoadFont},
    {GFX_C_EffectResourceType, GFX_fn_lLoadEffect},
    {GRO_C_ColorStreamType, GRO_fn_lLoadColorStream},
    {MAT_C_TypeMaterial, MAT_fn_lLoadMaterial},
    {SHD_k_ShaderTreeSetType, SHD_fn_lLoadShaderTreeSet},
    {0, nullptr},   // the particle-system models
    {LIG_k_LightExtraType, LIG_fn_lLoadLightExtra},
    {SHD_C_ShaderObjectType, SHD_fn_lLoadShaderObject},
    {GRO_C_MeshType, GRO_fn_lLoadMeshEntry},
    {GFX_k_PostProcessParamsType, GFX_fn_lLoadPostProcessParams},
};
static_assert(std::size(kRenderLoaderRows) == 14 && !kRenderLoaderRows[kRenderParticleRow].pfnLoader);

}  // namespace

// ---- Start -----------------------------------------------------------------------------------

void GFX_fn_vCreateShaderManager() {
    if (!SHD_g_pstShaderManager) SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
}

void GFX_fn_vDestroyShaderManager() {
    if (!SHD_g_pstShaderManager) return;
    SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
    MEM_fn_vFree(SHD_g_pstShaderManager);
    SHD_g_pstShaderManager = nullptr;
}

void GFX_fn_vRegisterLoaders(uint16_t uwParticleSystemType, LOA_tdpfn_Loader pfnParticleSystemLoader) {
    // Each type once: a second start keeps the bindings it finds.
    if (!LOA_g_pstLoader) return;
    for (uint32_t i = 0; i < std::size(kRenderLoaderRows); ++i) {
        RenderLoaderRow row = kRenderLoaderRows[i];
        if (i == kRenderParticleRow) row = {uwParticleSystemType, pfnParticleSystemLoader};
        if (!LOA_fn_pfnFindLoader(LOA_g_pstLoader, row.uwType)) LOA_fn_lRegisterLoader(row.uwType, row.pfnLoader);
    }
}

void GFX_fn_vCreateNoiseTable() {
    GDRV_fn_pstCreateNoiseHolder(true);
}

bool GFX_fn_bInitRenderManagers(HWND hWindow, bool bWindowed, int32_t lWidth, int32_t lHeight) {
    // A driver that exists is kept: making a second one would lose the first
    // with its device.
    if (!GDRV_g_pstDriver && !GDRV_fn_bCreateDriver(hWindow, bWindowed ? 1 : 0, static_cast<uint32_t>(lWidth),
                                                     static_cast<uint32_t>(lHeight))) {
        DBG_fn_vError("the display driver could not be created: nothing of the rendering layer was made\n");
        return false;
    }
    s_lDisplayWidth = lWidth;
    s_lDisplayHeight = lHeight;
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    const uint32_t flags = driver->m_stVideoSettings.m_ulFlags;
    GFX_g_ulRenderOptions = (GFX_g_ulRenderOptions & ~GFX_k_RenderOptionShadows) |
                            ((flags & GDRV_C_VideoDisplayShadow) ? GFX_k_RenderOptionShadows : 0u) |
                            GFX_k_RenderOptionStarted;
    GFX_g_stServices.m_pfnInitPostProcess(static_cast<uint32_t>(lWidth), static_cast<uint32_t>(lHeight));
    GFX_g_stServices.m_pfnCreateRenderer();
    if (!GFX_g_pstRenderTargetPool) GFX_g_pstRenderTargetPool = GFX_fn_pstCreateRenderTargetPool();
    // Lights registered before the managers started keep their slots.
    if (!LIG_fn_ulLightTableCapacity()) LIG_fn_vInitLightTable();
    GFX_fn_vCreateShaderManager();
    SHD_fn_vEmptyClassicWorkArray();
    if (!SHD_g_pstClassicVertexSet) {
        SHD_g_pstClassicVertexSet = SHD_fn_pstCreateVertexVariantSet();
        SHD_fn_vAddRefVariantSet(SHD_g_pstClassicVertexSet);
    }
    if (!SHD_g_pstClassicPixelSet) {
        SHD_g_pstClassicPixelSet = SHD_fn_pstCreatePixelVariantSet();
        SHD_fn_vAddRefVariantSet(SHD_g_pstClassicPixelSet);
    }
    // The slots of an earlier start give their references back first.
    SHD_fn_vReleaseSimpleShaders();
    SHD_fn_vCompileSimpleShaders();
    return true;
}

void GFX_fn_vGetDisplayMode(int32_t* plWidth, int32_t* plHeight) {
    if (plWidth && s_lDisplayWidth) *plWidth = s_lDisplayWidth;
    if (plHeight && s_lDisplayHeight) *plHeight = s_lDisplayHeight;
}

void GFX_fn_vInitRender() {
    if (!GDRV_g_pstTextContext) GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
    GDRV_fn_vCreateDefaultMaterials();
    // Absent by default; its absence changes nothing.
    GDRV_fn_vLoadCompressionDLL();
    if (!MAT_g_pstTextureSlots) MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
    if (!MAT_g_pstDeferredRelease) MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
    MAT_fn_vCreateDefaultTexture();
    MAT_fn_vCreateDefaultMaterial();
    MAT_fn_vReserveCopyList(16);
}

void GFX_fn_vFinishRenderStart() {
    STX_st_RevudOdoruva* grid = GFX_fn_pstGetCurrentRevudOdoruvaGrid();
    if (!grid) return;
    MAT_fn_vVisitSlotEntries(
        [](MAT_st_TextureTableEntry* entry, void* user) {
            STX_fn_vAttachSlot(static_cast<STX_st_RevudOdoruva*>(user), entry);
        },
        grid);
}

// ---- World restart ---------------------------------------------------------------------------

void GFX_fn_vResetRender() {
    GFX_fn_vResetRenderTargetPool();
    GDRV_fn_vClearFrameLists();
    GDRV_fn_vResetSlotObjectLists();
}

void GFX_fn_vReleasePendingMaterials() { MAT_fn_vReleaseCopiedMaterials(); }

// ---- Close -----------------------------------------------------------------------------------

void GFX_fn_vCloseRender() {
    GDRV_fn_vUnloadCompressionDLL();
    GDRV_fn_vReleaseDefaultMaterials();
    // The pool's targets go now; its record stays until the second stage.
    if (GFX_g_pstRenderTargetPool) GFX_fn_vDestroyRenderTargetPool(GFX_g_pstRenderTargetPool);
    // The placeholder's text mesh holds buffers of the text context's pool,
    // and the context's fonts hold materials whose slots live in the texture
    // table: both go before the table.
    GFX_fn_vReleasePlaceholderModel();
    GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
    GDRV_g_pstTextContext = nullptr;
    GFX_fn_vReleasePendingMaterials();
    MAT_fn_vFreeCopyList();
    MAT_fn_vReleaseDefaultTexture();
    MAT_fn_vReleaseDefaultMaterial();
    // The streamer before the table: its lists free their entries in it.
    MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
    MAT_g_pstDeferredRelease = nullptr;
    if (MAT_g_pstTextureSlots) {
        MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
        MAT_g_pstTextureSlots = nullptr;
    }
    GFX_g_pstCurrentView = nullptr;
}

void GFX_fn_vReleaseNoiseAndPostProcess() {
    if (GDRV_g_pstNoiseTable) {
        GDRV_fn_vFreeGlobalNoiseTable();
    }
    GFX_g_stServices.m_pfnReleasePostShaders();
    GFX_g_stServices.m_pfnReleasePostRenderTargets();
}

void GFX_fn_vCloseRenderManagers() {
    // Nothing when the first stage has released them already.
    MAT_fn_vReleaseDefaultTexture();
    MAT_fn_vReleaseDefaultMaterial();
    GFX_g_stServices.m_pfnDestroyRenderer();
    if (GFX_st_RenderTargetPool* pool = GFX_g_pstRenderTargetPool) {
        GFX_fn_vDestroyRenderTargetPool(pool);
        MEM_fn_vFree(pool);
        GFX_g_pstRenderTargetPool = nullptr;
    }
    SHD_fn_vReleaseSimpleShaders();
    SHD_fn_vReleaseVertexVariantSet();
    SHD_fn_vReleasePixelVariantSet();
    SHD_fn_vFreeClassicWorkArray();
    LIG_fn_vFreeLightTable();
    // The shader manager's shaders are device objects: they go before the
    // device does.
    GFX_fn_vDestroyShaderManager();
    GDRV_fn_vDestroyDriver();
    s_lDisplayWidth = 0;
    s_lDisplayHeight = 0;
}

void GFX_fn_vRelocateRenderDevice() {
    GFX_fn_vRelocatePlaceholderModel();
    GFX_g_stServices.m_pfnRelocateRenderer();
    MEM_fn_vRelocate(GFX_g_pstRenderTargetPool);
    if (MEM_fn_bShouldFollow(GFX_g_pstRenderTargetPool)) GFX_fn_vRelocateRenderTargetPool(GFX_g_pstRenderTargetPool);
    // The driver's record and everything it holds in the heap (once per
    // compaction: the step marks what it has done).
    GDRV_fn_vRelocateDriverOnce();
    if (GDRV_g_stRadixScratch.m_pvData) GDRV_fn_vRelocatePointerArray(&GDRV_g_stRadixScratch);
    MEM_fn_vRelocate(GDRV_g_pstNoiseTable);
    if (MEM_fn_bShouldFollow(GDRV_g_pstNoiseTable)) GDRV_fn_vRelocateNoiseTable(GDRV_g_pstNoiseTable);
    MEM_fn_vRelocate(GDRV_g_pstTextContext);
    if (MEM_fn_bShouldFollow(GDRV_g_pstTextContext)) GDRV_fn_vRelocateTextContext(GDRV_g_pstTextContext);
}

void GFX_fn_vRelocateRenderMaterials() {
    LIG_fn_vRelocateLightTables();
    MAT_fn_vRelocateMaterialGlobals();
    GDRV_fn_vRelocateRendererMaterials();
    MEM_fn_vRelocate(MAT_g_pstTextureSlots);
    if (MEM_fn_bShouldFollow(MAT_g_pstTextureSlots)) MAT_fn_vRelocateTextureTable(MAT_g_pstTextureSlots);
    MEM_fn_vRelocate(MAT_g_pstDeferredRelease);
    if (MEM_fn_bShouldFollow(MAT_g_pstDeferredRelease)) MAT_fn_vRelocateTextureStreamer(MAT_g_pstDeferredRelease);
    MAT_fn_vRelocateTextureRef(&MAT_g_pstDefaultTexture);
}

void GFX_fn_vRelocateRenderShaders() {
    SHD_fn_vRelocateSimpleShaders();
    SHD_fn_vRelocateClassicVariants();
    SHD_fn_vRelocateShaderManager();
}
