#include "engine/GraphicDRiVer/GFX/GFX_Render.h"

#include "engine/DBG/DBG.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/GraphicDRiVer/GDRV/VID_Manager.h"
#include "engine/GraphicDRiVer/GFX/GFX_EffectResource.h"
#include "engine/GraphicDRiVer/GFX/GFX_PostProcess.h"
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GRO/GRO_Model.h"
#include "engine/GraphicDRiVer/GRO/GRO_Skeleton.h"
#include "engine/GraphicDRiVer/GRO/mesh/GRO_Mesh.h"
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"
#include "engine/GraphicDRiVer/MAT/MAT_Material.h"
#include "engine/GraphicDRiVer/MAT/MAT_Texture.h"
#include "engine/GraphicDRiVer/MAT/MAT_TextureList.h"
#include "engine/GraphicDRiVer/MAT/MAT_TextureTable.h"
#include "engine/GraphicDRiVer/Renderer/GDRV_Renderer.h"
#include "engine/GraphicDRiVer/SHD/SHD_ClassicVariants.h"
#include "engine/GraphicDRiVer/SHD/SHD_ShaderManager.h"
#include "engine/GraphicDRiVer/SHD/SHD_SimpleShaders.h"
#include "engine/GraphicDRiVer/SHD/SHD_TreeSet.h"
#include "engine/GraphicDRiVer/Text/GDRV_Font.h"
#include "engine/bigfile/LOA_Loader.h"
#include "engine/MEMory/MEM.h"

GFX_st_View* GFX_g_pstCurrentView = nullptr;

namespace {

int32_t s_lDisplayWidth = 0;
int32_t s_lDisplayHeight = 0;

// Binds the graphic record types to their loaders, in the order of the
// resource-type table; the types not built yet have no row. Before the
// bigfile directory is read, and once per loader.
void GFX_fn_vRegisterLoaders() {
    if (!LOA_g_pstLoader) return;
    auto bind = [](uint16_t uwType, LOA_tdpfn_Loader pfnLoader) {
        if (!LOA_fn_pfnFindLoader(LOA_g_pstLoader, uwType)) LOA_fn_lRegisterLoader(uwType, pfnLoader);
    };
    bind(LOA_k_TypeTexture, MAT_fn_lLoadTexture);
    bind(MAT_C_TypeTextureList, MAT_fn_lLoadTextureList);
    bind(GDRV_C_FontType, GDRV_fn_pstLoadFont);
    bind(GRO_C_MeshType, GRO_fn_lLoadMeshEntry);
    bind(GFX_C_EffectResourceType, GFX_fn_lLoadEffect);
    bind(GRO_C_SkeletonType, GRO_fn_lLoadSkeleton);
    bind(GRO_C_ModelType, GRO_fn_lLoadModel);
    bind(GRO_C_ColorStreamType, GRO_fn_lLoadColorStream);
    bind(MAT_C_TypeMaterial, MAT_fn_lLoadMaterial);
    bind(SHD_k_ShaderTreeSetType, SHD_fn_lLoadShaderTreeSet);
    bind(SHD_C_ShaderObjectType, SHD_fn_lLoadShaderObject);
    bind(GFX_k_PostProcessParamsType, GFX_fn_lLoadPostProcessParams);
}

}  // namespace

void GFX_fn_vInitRenderManagers(bool bWindowed, HWND hWindow, int32_t lWidth, int32_t lHeight) {
    // The render managers draw through the driver's device. Without a device
    // the program still runs its frames, drawing nothing.
    if (!GDRV_fn_bCreateDriver(hWindow, bWindowed ? 1 : 0, static_cast<uint32_t>(lWidth),
                               static_cast<uint32_t>(lHeight)))
        DBG_fn_vTrace("[D3D9 Driver init] no device: the program runs without one\n");
    s_lDisplayWidth = lWidth;
    s_lDisplayHeight = lHeight;
    if (!SHD_g_pstShaderManager) SHD_g_pstShaderManager = SHD_fn_pstCreateShaderManager();
    SHD_fn_vEmptyClassicWorkArray();
    if (!SHD_g_pstClassicVertexSet) {
        SHD_g_pstClassicVertexSet = SHD_fn_pstCreateVertexVariantSet();
        SHD_fn_vAddRefVariantSet(SHD_g_pstClassicVertexSet);
    }
    if (!SHD_g_pstClassicPixelSet) {
        SHD_g_pstClassicPixelSet = SHD_fn_pstCreatePixelVariantSet();
        SHD_fn_vAddRefVariantSet(SHD_g_pstClassicPixelSet);
    }
    SHD_fn_vCompileSimpleShaders();
    GDRV_fn_pstCreateRenderer();
    GFX_fn_vRegisterLoaders();
}

void GFX_fn_vGetDisplayMode(int32_t* plWidth, int32_t* plHeight) {
    if (plWidth && s_lDisplayWidth) *plWidth = s_lDisplayWidth;
    if (plHeight && s_lDisplayHeight) *plHeight = s_lDisplayHeight;
}

void GFX_fn_vCloseRenderManagers() {
    // Nothing when the first stage has released it already.
    MAT_fn_vReleaseDefaultMaterial();
    LIG_fn_vFreeLightTable();
    GDRV_fn_vDestroyRenderer();
    SHD_fn_vReleaseSimpleShaders();
    SHD_fn_vReleaseVertexVariantSet();
    SHD_fn_vReleasePixelVariantSet();
    SHD_fn_vFreeClassicWorkArray();
    if (SHD_g_pstShaderManager) {
        SHD_fn_vDestroyShaderManager(SHD_g_pstShaderManager);
        MEM_fn_vFree(SHD_g_pstShaderManager);
        SHD_g_pstShaderManager = nullptr;
    }
    // The driver goes last: the managers above may still hold device resources.
    GDRV_fn_vDestroyDriver();
    s_lDisplayWidth = 0;
    s_lDisplayHeight = 0;
}

void GFX_fn_vInitRender() {
    if (!MAT_g_pstTextureSlots) MAT_g_pstTextureSlots = MAT_fn_pstCreateTextureTable();
    if (!MAT_g_pstDeferredRelease) MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
    if (!MAT_g_pstDefaultTexture) MAT_fn_vCreateDefaultTexture();
    MAT_fn_vCreateDefaultMaterial();
    MAT_fn_vReserveCopyList(16);
    if (!GDRV_g_pstTextContext) GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
    // A second start keeps the manager that exists.
    VID_fn_poCreateManager();
}

void GFX_fn_vCloseRender() {
    // The placeholder's text mesh holds buffers of the text context's pool.
    GFX_fn_vReleasePlaceholderModel();
    // Its fonts hold materials whose slots live in the texture table.
    GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
    GDRV_g_pstTextContext = nullptr;
    MAT_fn_vReleaseCopiedMaterials();
    MAT_fn_vFreeCopyList();
    MAT_fn_vReleaseDefaultTexture();
    MAT_fn_vReleaseDefaultMaterial();
    // The streamer first: its lists free their entries in the table.
    MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
    MAT_g_pstDeferredRelease = nullptr;
    if (MAT_g_pstTextureSlots) {
        MAT_fn_vDestroyTextureTable(MAT_g_pstTextureSlots);
        MAT_g_pstTextureSlots = nullptr;
    }
    VID_fn_vDestroyManager();
    GFX_g_pstCurrentView = nullptr;
}

void GFX_fn_vSetCurrentView(GFX_st_View* pstView) { GFX_g_pstCurrentView = pstView; }
bool GFX_fn_bApplyDisplaySettings() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver) return false;
    // The renderer's HDR switch follows the driver's video setting; a change
    // needs the reset after which the post-processing targets are made again
    // (or not) for the new state.
    const uint8_t wantedHDR = (driver->m_stVideoSettings.m_ulFlags & GDRV_C_VideoUseHDR) ? 1 : 0;
    bool changed = false;
    if (wantedHDR != GDRV_g_bUseHDR) {
        GDRV_g_bUseHDR = wantedHDR;
        changed = true;
    }
    // Window mode, resolution and multisampling: new presentation parameters.
    if (GDRV_fn_bApplyVideoSettings()) changed = true;
    return changed;
}

void GFX_fn_vRelocateRender() {
    GFX_fn_vRelocatePlaceholderModel();
    // The driver's record and everything it holds in the heap (once per
    // compaction: the step marks what it has done).
    GDRV_fn_vRelocateDriverOnce();
    // The video manager lies outside the engine heap; its command list does not.
    if (VID_g_poManager) BAS_fn_vRelocateArrayData(&VID_g_poManager->m_stCommands);
    SHD_fn_vRelocateShaderManager();
    SHD_fn_vRelocateSimpleShaders();
    GDRV_fn_vRelocateRenderer();
    MAT_fn_vRelocateMaterialGlobals();
    MEM_fn_vRelocate(MAT_g_pstTextureSlots);
    if (MEM_fn_bShouldFollow(MAT_g_pstTextureSlots)) MAT_fn_vRelocateTextureTable(MAT_g_pstTextureSlots);
    MEM_fn_vRelocate(MAT_g_pstDeferredRelease);
    if (MEM_fn_bShouldFollow(MAT_g_pstDeferredRelease)) MAT_fn_vRelocateTextureStreamer(MAT_g_pstDeferredRelease);
    MAT_fn_vRelocateTextureRef(&MAT_g_pstDefaultTexture);
    SHD_fn_vRelocateClassicVariants();
    MEM_fn_vRelocate(GDRV_g_pstTextContext);
    if (MEM_fn_bShouldFollow(GDRV_g_pstTextContext)) GDRV_fn_vRelocateTextContext(GDRV_g_pstTextContext);
}
