#include "engine/rendering/shaders/detail/SHD_SimpleShaders.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_Services.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"

GDRV_st_ShaderHandle* SHD_g_apstSimpleVertexShaders[SHD_C_SimpleVertexShaderCount] = {};
GDRV_st_ShaderHandle* SHD_g_apstSimplePixelShaders[SHD_C_SimplePixelShaderCount] = {};
uint32_t SHD_g_ulSimpleShadersCompiled = 0;

const char* const SHD_k_aszSimpleVertexEntries[SHD_C_SimpleVertexShaderCount] = {
    "PrimitiveVShader",
    "StaticGeometryVShader",
    nullptr,  // slot 0's shader
    "ScreenSpaceColorQuarnVShader",
    "ScreenSpaceColor1TCVShader",
    "ScreenSpaceColor1TCQuarnVShader",
    "ScreenSpace2Color1TCVShader",
    "ScreenSpaceColor2TCVShader",
    "ScreenSpace1TCVShader",
    "ScreenSpace2TCVShader",
    "ImpactVShader",
    "ImpactWithBumpVShader",
};

const char* const SHD_k_aszSimplePixelEntries[SHD_C_SimplePixelShaderCount] = {
    "TexModColorPShader",
    "TexModColorPShaderQuarn",
    "CopyColorPShader",
    "CopyVtxColorModulateAlphaPShader",
    "TexModColorLrpBackgPShader",
    "WhiteColorPShader",
    "ImpactPShader",
    "ImpactWithBumpPShader",
    "ImpactGodRayPShader",
    "ImpactWithBumpGodRayPShader",
    "TexModColor2XPShader",
    "TexModColor4XPShader",
    "TexModColorNegativePShader",
    "TexModColorPlainAlphaPShader",
    "ImpactLinearFogPShader",
    "ImpactWithBumpLinearFogPShader",
    "ImpactLinearFogGodRayPShader",
    "ImpactWithBumpLinearFogGodRayPShader",
    "ConstantColorPShader",
};

namespace {

// The pixel slots in the order they are compiled.
constexpr uint8_t kPixelOrder[SHD_C_SimplePixelShaderCount] = {0,  1,  2, 3, 4, 5, 18, 10, 11, 12,
                                                               13, 6,  7, 8, 9, 14, 15, 16, 17};

// The slot's shader: the manager's when it has one for the key, else
// compiled through it; with one reference for the slot. The cache files are
// kept per card vendor, not per shader model, so the key carries the profile
// it was compiled for: a device that chooses another model (or a card of the
// same vendor with other caps) must not be handed byte code it cannot run.
// Profile indices start at 1, so keys stored before the profile was part of
// them never match and those shaders are compiled anew.
GDRV_st_ShaderHandle* Get(SHD_cl_ShaderManager* manager, uint16_t index, uint8_t kind, const char* entry,
                          uint32_t profile) {
    SHD_st_ShaderKey key;
    std::memset(&key, 0, sizeof key);
    key.m_aulWords[0] = profile;
    key.m_auwHalves[0] = index;
    key.m_ucWorldIndex = manager->m_ucWorldIndex;
    key.m_ucCategory = SHD_C_CategorySimple;
    key.m_ucKind = kind;

    GDRV_st_ShaderHandle* handle = nullptr;
    SHD_st_CacheSlot* slot = manager->pstFindShader(&key);
    if (slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle) {
        handle = slot->m_pstEntry->m_pstHandle;
    } else {
        char path[SHD_C_SimpleShaderPathSize];
        SHD_fn_vSimpleShaderPath(path);
        const D3DXMACRO macros[] = {{"KOLM_PC", "1"}, {nullptr, nullptr}};
        SHD_st_ShaderRequest request;
        std::memset(&request, 0, sizeof request);
        request.m_stKey = key;
        request.m_szPath = path;
        request.m_szEntryPoint = entry;
        request.m_ulProfile = profile;
        request.m_pstMacros = macros;
        const SHD_st_ShaderEntry* got = manager->pstGetShader(&request);
        if (got) handle = got->m_pstHandle;
    }
    if (handle) ++handle->m_uwRefCount;
    return handle;
}

}  // namespace

void SHD_fn_vSimpleShaderPath(char* szPath) {
    // Bounded as the path buffer is: the folder, then the file in what remains.
    std::strncpy(szPath, "SimpleShaders/", SHD_C_SimpleShaderPathSize);
    szPath[SHD_C_SimpleShaderPathSize - 1] = 0;
    std::strncat(szPath, "SimpleShaders.hlsl", SHD_C_SimpleShaderPathSize - 1 - std::strlen(szPath));
}

void SHD_fn_vCompileSimpleShaders() {
    SHD_g_ulSimpleShadersCompiled = 0;
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    // Without a device no shader can be made: nothing is compiled for nothing.
    if (!manager || !GDRV_g_pstDriver) return;
    // A stop asked for while a cold cache compiles them leaves the rest
    // out: no frame will draw with them, and those compiled are kept.
    const auto stopped = [] { return SHD_g_stServices.m_pfnStopRequested(); };
    for (uint16_t i = 0; i < SHD_C_SimpleVertexShaderCount && !stopped(); ++i) {
        const char* entry = SHD_k_aszSimpleVertexEntries[i];
        if (!entry) continue;
        SHD_g_apstSimpleVertexShaders[i] =
            Get(manager, i, SHD_C_KindVertex, entry, GDRV_g_ulVertexShaderProfile);
        if (SHD_g_apstSimpleVertexShaders[i]) ++SHD_g_ulSimpleShadersCompiled;
    }
    GDRV_st_ShaderHandle* shared = SHD_g_apstSimpleVertexShaders[0];
    if (shared) ++shared->m_uwRefCount;
    SHD_g_apstSimpleVertexShaders[2] = shared;
    for (const uint8_t i : kPixelOrder) {
        if (stopped()) break;
        SHD_g_apstSimplePixelShaders[i] =
            Get(manager, i, SHD_C_KindPixel, SHD_k_aszSimplePixelEntries[i], GDRV_g_ulPixelShaderProfile);
        if (SHD_g_apstSimplePixelShaders[i]) ++SHD_g_ulSimpleShadersCompiled;
    }
}

void SHD_fn_vReleaseSimpleShaders() {
    for (GDRV_st_ShaderHandle*& slot : SHD_g_apstSimpleVertexShaders) {
        if (slot) GDRV_fn_vReleaseVertexShaderHandle(slot);
        slot = nullptr;
    }
    for (GDRV_st_ShaderHandle*& slot : SHD_g_apstSimplePixelShaders) {
        if (slot) GDRV_fn_vReleasePixelShaderHandle(slot);
        slot = nullptr;
    }
}

void SHD_fn_vRelocateSimpleShaders() {
    for (GDRV_st_ShaderHandle*& slot : SHD_g_apstSimpleVertexShaders) GDRV_fn_vRelocateVertexShaderRef(&slot);
    for (GDRV_st_ShaderHandle*& slot : SHD_g_apstSimplePixelShaders) GDRV_fn_vRelocatePixelShaderRef(&slot);
}
