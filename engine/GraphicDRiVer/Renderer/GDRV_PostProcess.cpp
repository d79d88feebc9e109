/*
 * Draws the screen-aligned quad and looks after the post-processing record with its render
 * targets, shader handles and render textures. The start stores the device, installs the reset
 * hooks on the driver, drops old targets and makes new ones only with HDR on. Around a device
 * reset the hooks release the targets and make them again for the new size. The frame chain itself
 * is empty.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_PostProcess.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_FormatClass.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderStates.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Resources.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTexture.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_ShaderHandle.h"
#include "engine/MEMory/MEM.h"

GDRV_st_PostProcess GDRV_g_stPostProcess{};

namespace {

// The layout has to match the vertex format set for the draw: four position floats, then three
// pairs of texture coordinates, 16 + 24 = 40 bytes.
struct ScreenQuadVertex {
    float m_fX, m_fY, m_fZ, m_fRhw;
    float m_afTexture[3][2];
};
static_assert(sizeof(ScreenQuadVertex) == 40);

}  // namespace

void GDRV_fn_vDrawScreenQuad(const GDRV_st_ScreenRect* pstScreen, const GDRV_st_ScreenRect* pstTexture1,
                             const GDRV_st_ScreenRect* pstTexture2, const GDRV_st_ScreenRect* pstTexture3) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    IDirect3DDevice9* device = driver ? driver->m_pstDevice : nullptr;
    if (!device) return;
    IDirect3DSurface9* target = nullptr;
    if (device->GetRenderTarget(0, &target) != D3D_OK || !target) return;
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    // GetRenderTarget added a reference to the surface; only its size is needed, so the reference
    // is given back at once.
    target->Release();
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetVertexShader(nullptr);
    // XYZRHW marks the positions as already in screen pixels, so Direct3D does not transform them
    // again.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX3);
    // Only the second and third rectangles have a default; the first and the screen rectangle are
    // read without a null test, so callers must pass both.
    const GDRV_st_ScreenRect* textures[3] = {pstTexture1, pstTexture2 ? pstTexture2 : &GDRV_C_WholeScreen,
                                             pstTexture3 ? pstTexture3 : &GDRV_C_WholeScreen};
    const float width = static_cast<float>(desc.Width);
    const float height = static_cast<float>(desc.Height);
    ScreenQuadVertex quad[4];
    // Bit 0 of the corner picks the right side and bit 1 the bottom: top left, top right, bottom
    // left, bottom right, the order in which a strip makes two triangles of them.
    for (uint32_t corner = 0; corner < 4; ++corner) {
        const bool right = (corner & 1) != 0;
        const bool bottom = (corner & 2) != 0;
        ScreenQuadVertex& v = quad[corner];
        // Direct3D 9 has its pixel centres on whole coordinates, so the half-pixel shift lines
        // texels up with pixels: fractions 0 and 1 on a target 640 wide give -0.5 and 639.5.
        v.m_fX = (right ? pstScreen->m_fRight : pstScreen->m_fLeft) * width - 0.5f;
        v.m_fY = (bottom ? pstScreen->m_fBottom : pstScreen->m_fTop) * height - 0.5f;
        v.m_fZ = 0.5f;
        v.m_fRhw = 1.0f;
        for (uint32_t t = 0; t < 3; ++t) {
            v.m_afTexture[t][0] = right ? textures[t]->m_fRight : textures[t]->m_fLeft;
            v.m_afTexture[t][1] = bottom ? textures[t]->m_fBottom : textures[t]->m_fTop;
        }
    }
    GDRV_fn_vDrawPrimitiveUP(driver, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenQuadVertex));
}

void GDRV_fn_vPostProcessFrame(const GDRV_st_PostFrameInput*) {}

namespace {

void postBindNoise(uint32_t ulSampler) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    driver->m_pstDevice->SetTexture(ulSampler, nullptr);
    GDRV_fn_vSetSamplerState(driver, ulSampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    GDRV_fn_vSetSamplerState(driver, ulSampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

}  // namespace

void GDRV_fn_vBindNoiseTextureA(uint32_t ulSampler) { postBindNoise(ulSampler); }
void GDRV_fn_vBindNoiseTextureB() { postBindNoise(1); }

void GDRV_fn_vReleasePostRenderTargets() {
    for (uint32_t i = 0; i < GDRV_C_PostTargetCount; ++i)
        GDRV_fn_vReleaseComPointer(&GDRV_g_stPostProcess.m_apstTargets[i]);
    // The valid bits go with the targets, so no bit outlives its texture.
    GDRV_g_stPostProcess.m_ulValidFlags = 0;
}

void GDRV_fn_vReleasePostShaders() {
    for (uint32_t i = 0; i < GDRV_C_PostShaderCount; ++i) {
        // The reference names the slot itself: setting it to null empties the slot, and a second
        // call cannot release the same handle again.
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
    // For a back buffer of 1280 by 720, 426 + 32 = 458 goes up to 465 and 240 + 32 = 272 goes up
    // to 285.
    const auto height = static_cast<uint32_t>(GDRV_fn_lRoundUpToMultipleOf15(static_cast<int32_t>(ulHeight / 3 + 32)));
    for (uint32_t i = 0; i < GDRV_C_PostTargetCount; ++i) {
        // A target that exists is kept at its old size, so a change of size needs a release first,
        // as the reset hooks and the start arrange.
        if (GDRV_g_stPostProcess.m_apstTargets[i]) continue;
        IDirect3DTexture9* target =
            GDRV_fn_pCreateTexture(GDRV_k_FormatA8R8G8B8, nullptr, width, height, 1, GDRV_C_TextureRenderTarget);
        if (!target) return false;
        GDRV_g_stPostProcess.m_apstTargets[i] = target;
        GDRV_g_stPostProcess.m_ulValidFlags |= 1u << i;
    }
    return true;
}

void GDRV_fn_vRelocatePostProcess() {
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    // The device and the entries of m_apstTargets are Direct3D objects rather than engine heap
    // blocks, so this step leaves them out.
    for (GDRV_st_RenderTexture** texture : {&post.m_pstThirdA, &post.m_pstThirdB, &post.m_pstSceneA, &post.m_pstSceneB})
        GDRV_fn_vFixUpRenderTexture(texture);
    for (uint32_t i = 0; i < GDRV_C_PostShaderCount; ++i) {
        MEM_fn_vRelocate(post.m_apstVertexShaders[i]);
        MEM_fn_vRelocate(post.m_apstPixelShaders[i]);
    }
}

void GDRV_fn_vPostProcessBeforeReset() { GDRV_fn_vReleasePostRenderTargets(); }

void GDRV_fn_vPostProcessAfterReset(uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_fn_bCreatePostRenderTargets(ulWidth, ulHeight);  // a failure leaves the effects without targets
}

void GDRV_fn_vSetPostProcessResetHooks() {
    // The driver has to exist before this call; without one no hook is installed.
    if (!GDRV_g_pstDriver) return;
    GDRV_g_pstDriver->m_pfnPostProcessBeforeReset = GDRV_fn_vPostProcessBeforeReset;
    GDRV_g_pstDriver->m_pfnPostProcessAfterReset = GDRV_fn_vPostProcessAfterReset;
}

void GDRV_fn_vInitPostProcess(uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_g_stPostProcess.m_pstDevice = GDRV_fn_pGetDevice();
    GDRV_fn_vSetPostProcessResetHooks();
    // Targets of an earlier start are given back, not forgotten.
    GDRV_fn_vReleasePostRenderTargets();
    // Only the low 16 bits of each size are used, enough for sides up to 65535 pixels.
    if (GDRV_g_bUseHDR) GDRV_fn_bCreatePostRenderTargets(ulWidth & 0xFFFF, ulHeight & 0xFFFF);
}
