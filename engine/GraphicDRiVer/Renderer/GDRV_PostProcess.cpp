#include "engine/GraphicDRiVer/Renderer/GDRV_PostProcess.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_FormatClass.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderHandle.h"

GDRV_st_PostProcess GDRV_g_stPostProcess{};

void GDRV_fn_vReleasePostRenderTargets() {
    for (uint32_t i = 0; i < GDRV_C_PostTargetCount; ++i)
        GDRV_fn_vReleaseComPointer(&GDRV_g_stPostProcess.m_apstTargets[i]);
    GDRV_g_stPostProcess.m_ulValidFlags = 0;
}

void GDRV_fn_vReleasePostShaders() {
    for (uint32_t i = 0; i < GDRV_C_PostShaderCount; ++i) {
        if (GDRV_st_ShaderHandle*& vs = GDRV_g_stPostProcess.m_apstVertexShaders[i]) {
            GDRV_fn_vReleaseVertexShaderHandle(vs);
            vs = nullptr;
        }
        if (GDRV_st_ShaderHandle*& ps = GDRV_g_stPostProcess.m_apstPixelShaders[i]) {
            GDRV_fn_vReleasePixelShaderHandle(ps);
            ps = nullptr;
        }
    }
}

bool GDRV_fn_bCreatePostRenderTargets(uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_g_stPostProcess.m_pstDevice = GDRV_fn_pGetDevice();
    // A third of the back buffer with a margin, in multiples of 15.
    const auto width = static_cast<uint32_t>(GDRV_fn_lRoundUpToMultipleOf15(static_cast<int32_t>(ulWidth / 3 + 32)));
    const auto height = static_cast<uint32_t>(GDRV_fn_lRoundUpToMultipleOf15(static_cast<int32_t>(ulHeight / 3 + 32)));
    for (uint32_t i = 0; i < GDRV_C_PostTargetCount; ++i) {
        if (GDRV_g_stPostProcess.m_apstTargets[i]) continue;
        IDirect3DTexture9* target =
            GDRV_fn_pCreateTexture(GDRV_k_FormatA8R8G8B8, nullptr, width, height, 1, GDRV_C_TextureRenderTarget);
        if (!target) return false;
        GDRV_g_stPostProcess.m_apstTargets[i] = target;
        GDRV_g_stPostProcess.m_ulValidFlags |= 1u << i;
    }
    return true;
}

void GDRV_fn_vPostProcessBeforeReset() { GDRV_fn_vReleasePostRenderTargets(); }

void GDRV_fn_vPostProcessAfterReset(uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_fn_bCreatePostRenderTargets(ulWidth, ulHeight);  // a failure leaves the effects without targets
}

void GDRV_fn_vSetPostProcessResetHooks() {
    if (!GDRV_g_pstDriver) return;
    GDRV_g_pstDriver->m_pfnPostProcessBeforeReset = GDRV_fn_vPostProcessBeforeReset;
    GDRV_g_pstDriver->m_pfnPostProcessAfterReset = GDRV_fn_vPostProcessAfterReset;
}

void GDRV_fn_vInitPostProcess(uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_g_stPostProcess.m_pstDevice = GDRV_fn_pGetDevice();
    GDRV_fn_vSetPostProcessResetHooks();
    // Targets of an earlier start are given back, not forgotten.
    GDRV_fn_vReleasePostRenderTargets();
    if (GDRV_g_bUseHDR) GDRV_fn_bCreatePostRenderTargets(ulWidth & 0xFFFF, ulHeight & 0xFFFF);
}
