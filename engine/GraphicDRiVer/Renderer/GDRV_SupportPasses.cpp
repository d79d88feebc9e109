/*
 * Feeds the post-processing shaders: it binds shader pairs, computes the constants for depth of
 * field and directional blur, and clears the one-third targets. Shaders and targets come from the
 * shared post-processing record, constants go to the driver. Most steps write fixed registers
 * starting at c0, so depth of field and directional blur overwrite each other's values, and each
 * must be set just before the draw that uses it.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_SupportPasses.h"

#include <algorithm>

#include "engine/GraphicDRiVer/GDRV/GDRV_DeviceBinding.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/Renderer/GDRV_PostProcess.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderStates.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderTexture.h"

namespace {

constexpr uint32_t kBoxBlurDefaultPair = 44;
constexpr uint32_t kBoxBlurFirstPair = 45;  // size 3
constexpr uint32_t kBoxBlurSmallest = 3;
constexpr uint32_t kBoxBlurLargest = 16;
constexpr uint32_t kTapCount = 15;           // c0 to c14, the last one the centre
constexpr float kTapStep = 0.002f;
constexpr float kTapWeight = 1.0f / 15.0f;
constexpr float kDepthOfFieldGap = 0.001f;

// Clears one target through its level-0 surface made render target 0.
void ClearThird(GDRV_st_RenderTexture* target, D3DCOLOR colour) {
    IDirect3DDevice9* device = GDRV_g_stPostProcess.m_pstDevice;
    if (!device || !target || !target->m_stTexture.m_pstTexture) return;
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel hands out a reference that this function owns, hence the Release after the
    // clear.
    if (target->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &level) != D3D_OK || !level) return;
    // The level stays bound as render target 0 on return; the former target is not put back, so a
    // caller that goes on drawing must bind its own.
    device->SetRenderTarget(0, level);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    level->Release();
}

}  // namespace

void GDRV_fn_vSetPostShaderPair(uint32_t ulPair) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || ulPair >= GDRV_C_PostShaderCount) return;
    // The two halves are independent: a slot without one of the shaders leaves the one bound
    // before in place.
    if (const GDRV_st_ShaderHandle* vs = GDRV_g_stPostProcess.m_apstVertexShaders[ulPair])
        GDRV_fn_vSetVertexShader(driver, vs);
    if (const GDRV_st_ShaderHandle* ps = GDRV_g_stPostProcess.m_apstPixelShaders[ulPair])
        GDRV_fn_vSetPixelShader(driver, ps);
}

void GDRV_fn_vSetPostBoxBlur(uint32_t ulSize) {
    const bool sized = ulSize >= kBoxBlurSmallest && ulSize <= kBoxBlurLargest;
    // The size is checked before the subtraction, which would wrap for sizes below 3. Size 3 gives
    // pair 45, size 9 gives 51 and size 16 gives 58.
    GDRV_fn_vSetPostShaderPair(sized ? kBoxBlurFirstPair + (ulSize - kBoxBlurSmallest) : kBoxBlurDefaultPair);
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    const BOOL off[2] = {FALSE, FALSE};
    GDRV_fn_vSetPixelShaderConstantB(driver, 0, off, 2);  // only where the device has static flow control
}

float GDRV_fn_fProjectedDepth(float fDistance, float fNear, float fFar) {
    // Perspective depth, equal to far * (d - near) / (d * (far - near)): 0 at the near plane and 1
    // at the far plane. With near 1, far 100 and distance 2 it is 1.0101 - 0.5051, about 0.505, so
    // most of the range is spent close to the camera.
    const float z = fFar / (fFar - fNear) + fFar * fNear / ((fNear - fFar) * fDistance);
    // Also 0 for what a zero distance or an empty depth range gives (an
    // infinity or no number at all).
    return z > 0.0f ? std::min(z, 1.0f) : 0.0f;
}

void GDRV_fn_vSetDepthOfFieldConstants(const GDRV_st_DepthOfField* d, float fNear, float fFar) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    const float far = fFar * driver->m_stVideoSettings.m_fFarClipCoef;
    const float x0 = GDRV_fn_fProjectedDepth(d->m_fD0, fNear, far);
    // Each depth is pushed at least one gap beyond the one before, since the spans below are
    // divisors. Two distances that both project to 0.5 give 0.5 and 0.501, a span of 0.001 and a
    // slope of 1000. The push can carry a value slightly above 1.
    const float x1 = std::max(GDRV_fn_fProjectedDepth(d->m_fD1, fNear, far), x0 + kDepthOfFieldGap);
    const float x2 = std::max(GDRV_fn_fProjectedDepth(d->m_fD2, fNear, far), x1 + kDepthOfFieldGap);
    const float x3 = std::max(GDRV_fn_fProjectedDepth(d->m_fD3, fNear, far), x2 + kDepthOfFieldGap);
    const float nearSpan = x1 - x0;
    const float farSpan = x3 - x2;
    // Two linear ramps as slope and offset. The first two values give (z - x0) / nearSpan, 0 at x0
    // and 1 at x1. The fourth and seventh give the far ramp, 0 at x2 and m_fFarAmount at x3.
    const float c[8] = {1.0f / nearSpan,
                        -x0 / nearSpan,
                        d->m_fNearAmount,
                        d->m_fFarAmount / farSpan,
                        nearSpan,
                        farSpan,
                        -x2 * d->m_fFarAmount / farSpan,
                        d->m_fLast / 256.0f};
    GDRV_fn_vSetPixelShaderConstantF(driver, 0, c, 2);
}

void GDRV_fn_vSetDirectionalBlurTaps(uint8_t ucDirectionX, uint8_t ucDirectionY, float fLength, float fValue) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    float taps[kTapCount * 4] = {};  // the last tap stays at the centre; z and w stay 0
    for (uint32_t i = 0; i + 1 < kTapCount; ++i) {
        // Indices 0 to 13 less 6.5 give offsets from -6.5 to 6.5 steps, symmetric about the
        // centre. A length of 10 along a direction of 1 spreads the taps from -0.13 to 0.13.
        const float offset = (static_cast<float>(i) - 6.5f) * fLength * kTapStep;
        taps[i * 4 + 0] = offset * static_cast<float>(ucDirectionX);
        taps[i * 4 + 1] = offset * static_cast<float>(ucDirectionY);
    }
    GDRV_fn_vSetPixelShaderConstantF(driver, 0, taps, kTapCount);
    float weights[kTapCount * 4];
    for (uint32_t i = 0; i < kTapCount; ++i) {
        // Two sets of weights share each register: x and y pick the centre tap alone, z and w
        // average all 15 taps and add up to 1.
        const float centre = i + 1 == kTapCount ? 1.0f : 0.0f;
        weights[i * 4 + 0] = centre;
        weights[i * 4 + 1] = centre;
        weights[i * 4 + 2] = kTapWeight;
        weights[i * 4 + 3] = kTapWeight;
    }
    GDRV_fn_vSetPixelShaderConstantF(driver, 16, weights, kTapCount);
    const float last[4] = {32.0f, 16.0f, 16.0f, fValue};
    GDRV_fn_vSetPixelShaderConstantF(driver, 100, last, 1);
}

void GDRV_fn_vClearThirdTargets(uint8_t bClearSecond, uint8_t bBlueOff) {
    // In a D3DCOLOR the lowest byte is blue, so the two values differ in that channel only.
    ClearThird(GDRV_g_stPostProcess.m_pstThirdA, bBlueOff ? 0x80808000u : 0x80808080u);
    if (bClearSecond) ClearThird(GDRV_g_stPostProcess.m_pstThirdB, 0);
}
