// The numbered shader set of every full-screen pass: built once at start-up
// through the shader cache from the sources built into the program, bound
// by number, released with the render managers.
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/detail/GDRV_PostShaderSources.h"
#include "engine/rendering/shaders/SHD.h"

uint32_t GDRV_g_ulPostShadersBuilt = 0;

namespace {

// Pixel-shader level (the profile index) up to which the set is not built:
// shader model 2.0 and below.
constexpr uint32_t kLowestPixelLevel = 10;
constexpr uint32_t kVertexProfile = 3;  // vs_2_0
constexpr uint16_t kPostKeyTag = 5;     // third 16-bit word of every post-processing key
// The pixel shaders built from the main list, in this order; the named set
// and shader 70 follow.
constexpr uint8_t kBuildOrder[] = {0,  1,  11, 12, 13, 18, 19, 20, 21, 2,  3,  17, 14, 4,  15, 5,
                                   6,  7,  8,  16, 9,  10, 22, 25, 23, 24, 26, 28, 29, 30, 32, 33,
                                   34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 69, 71, 31, 27};
constexpr uint8_t kNamedOrder[] = {44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 65, 63, 64, 68};
constexpr uint8_t kLastShader = 70;
constexpr const char* kReportFolder = "..\\GraphicDRiVer\\Hlsl\\PostProcessing\\PC\\";

SHD_st_ShaderKey PostKey(uint32_t number, uint8_t kind, const SHD_cl_ShaderManager* manager) {
    SHD_st_ShaderKey key;
    std::memset(&key, 0, sizeof key);
    key.m_aulWords[0] = number;
    key.m_auwHalves[2] = kPostKeyTag;
    key.m_ucWorldIndex = manager->m_ucWorldIndex;
    key.m_ucCategory = SHD_C_CategoryPost;
    key.m_ucKind = kind;
    return key;
}

// The cache's shader for the key, compiled from the text when the cache has
// none (or when forced); with one reference for the caller, or null.
GDRV_st_ShaderHandle* PostShader(uint32_t number, uint8_t kind, const char* text, uint8_t force) {
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    if (!manager || !text) return nullptr;
    SHD_st_ShaderKey key = PostKey(number, kind, manager);
    GDRV_st_ShaderHandle* handle = nullptr;
    const SHD_st_CacheSlot* slot = manager->pstFindShader(&key);
    if (!force && slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle) {
        handle = slot->m_pstEntry->m_pstHandle;
    } else {
        SHD_st_ShaderRequest request;
        std::memset(&request, 0, sizeof request);
        request.m_stKey = key;
        request.m_szSource = text;
        const bool vertex = kind == SHD_C_KindVertex;
        request.m_szEntryPoint = vertex ? "VertexShader_Main" : "PixelShader_Main";
        request.m_ulProfile = vertex ? kVertexProfile : GDRV_g_ulPixelShaderProfile;
        if (const SHD_st_ShaderEntry* entry = manager->pstGetShader(&request)) handle = entry->m_pstHandle;
    }
    if (handle) ++handle->m_uwRefCount;
    return handle;
}

void ReleaseSlot(GDRV_st_ShaderHandle*& slot, bool vertex) {
    if (!slot) return;
    if (vertex) GDRV_fn_vReleaseVertexShaderHandle(slot);
    else GDRV_fn_vReleasePixelShaderHandle(slot);
    slot = nullptr;
}

// Pixel shader n from the main list into its slot (a failure leaves it empty).
void BuildListed(GDRV_st_PostProcess* post, uint32_t number) {
    const GDRV_st_PostShaderSource* source = GDRV_fn_pstFindPostShaderSource(static_cast<int32_t>(number));
    ReleaseSlot(post->m_apstPixelShaders[number], false);
    GDRV_fn_bGetPostPixelShader(number, source ? source->m_szText : nullptr, &post->m_apstPixelShaders[number], 0);
}

}  // namespace

const GDRV_st_PostShaderSource* GDRV_fn_pstFindPostShaderSource(int32_t lNumber) {
    for (const GDRV_st_PostShaderSource& source : GDRV_g_astPostShaderSources)
        if (source.m_lNumber == lNumber) return &source;
    return nullptr;
}

bool GDRV_fn_bGetPostVertexShader(GDRV_st_ShaderHandle** ppstOut) {
    if (!ppstOut) return false;
    const GDRV_st_PostShaderSource* source = GDRV_fn_pstFindPostShaderSource(GDRV_C_PostVertexShaderNumber);
    *ppstOut = PostShader(0, SHD_C_KindVertex, source ? source->m_szText : nullptr, 0);
    return true;
}

bool GDRV_fn_bGetPostPixelShader(uint32_t ulNumber, const char* szSource, GDRV_st_ShaderHandle** ppstOut,
                                 uint8_t bForce) {
    if (!ppstOut) return false;
    *ppstOut = PostShader(ulNumber, SHD_C_KindPixel, szSource, bForce);
    return true;
}

bool GDRV_fn_bBuildNamedPostShader(const GDRV_st_PostShaderSource* pstSource, GDRV_st_ShaderHandle** ppstSlot,
                                   uint32_t ulNumber, uint8_t bForce, uint8_t bReport) {
    if (!pstSource || (!pstSource->m_szFileName && !pstSource->m_szText)) return false;
    if (*ppstSlot) ReleaseSlot(*ppstSlot, false);
    GDRV_fn_bGetPostPixelShader(ulNumber, pstSource->m_szText, ppstSlot, bForce);
    const bool built = *ppstSlot != nullptr;
    if (!built && bReport) {
        char path[260];
        std::snprintf(path, sizeof path, "%s%s", kReportFolder, pstSource->m_szFileName ? pstSource->m_szFileName : "");
        DBG_fn_vEmptyStub(ulNumber, path);
    }
    return built;
}

bool GDRV_fn_bBuildPostBoxBlurShaders(GDRV_st_PostProcess* pstRecord, uint8_t bForce, uint8_t bReport) {
    bool all = true;
    for (const uint8_t number : kNamedOrder) {
        const GDRV_st_PostShaderSource* source = GDRV_fn_pstFindPostShaderSource(number);
        // Every one is tried, whatever the ones before gave.
        all = GDRV_fn_bBuildNamedPostShader(source, &pstRecord->m_apstPixelShaders[number], number, bForce, bReport) &&
              all;
    }
    return all;
}

void GDRV_fn_vBuildPostShaders() {
    GDRV_st_PostProcess* post = &GDRV_g_stPostProcess;
    if (post->m_bShadersBuilt) return;
    if (GDRV_g_ulPixelShaderProfile <= kLowestPixelLevel) {
        GDRV_fn_vReleasePostShaders();
        return;
    }
    GDRV_st_ShaderHandle* shared = nullptr;
    GDRV_fn_bGetPostVertexShader(&shared);
    for (GDRV_st_ShaderHandle*& slot : post->m_apstVertexShaders) {
        ReleaseSlot(slot, true);
        if (shared) ++shared->m_uwRefCount;
        slot = shared;
    }
    if (shared) GDRV_fn_vReleaseVertexShaderHandle(shared);  // the fetch's own reference
    // A stop asked for while a cold shader cache compiles them leaves the
    // rest out (no frame will draw with them; those compiled are kept), and
    // the set counts as not built.
    const auto stopped = [] { return SHD_g_stServices.m_pfnStopRequested(); };
    bool whole = true;
    for (const uint8_t number : kBuildOrder) {
        if ((whole = !stopped()) == false) break;
        BuildListed(post, number);
    }
    if (whole && (whole = !stopped())) GDRV_fn_bBuildPostBoxBlurShaders(post, 0, 0);
    if (whole && (whole = !stopped())) BuildListed(post, kLastShader);
    post->m_bShadersBuilt = whole ? 1 : 0;
    GDRV_g_ulPostShadersBuilt = GDRV_fn_ulCountPostPixelShaders();
}

void GDRV_fn_vSetPostShaderPair(uint32_t ulNumber, const GDRV_st_PostProcess* pstRecord) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice || !pstRecord || ulNumber >= GDRV_C_PostShaderCount) return;
    if (const GDRV_st_ShaderHandle* vs = pstRecord->m_apstVertexShaders[ulNumber]) GDRV_fn_vSetVertexShader(driver, vs);
    if (const GDRV_st_ShaderHandle* ps = pstRecord->m_apstPixelShaders[ulNumber]) GDRV_fn_vSetPixelShader(driver, ps);
}

void GDRV_fn_vReleasePostShaders() {
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    for (uint32_t i = 0; i < GDRV_C_PostShaderCount; ++i) {
        ReleaseSlot(post.m_apstVertexShaders[i], true);
        ReleaseSlot(post.m_apstPixelShaders[i], false);
    }
    post.m_bShadersBuilt = 0;
}

uint32_t GDRV_fn_ulCountPostPixelShaders() {
    uint32_t count = 0;
    for (const GDRV_st_ShaderHandle* slot : GDRV_g_stPostProcess.m_apstPixelShaders) count += slot ? 1 : 0;
    return count;
}
