/*
 * Sets up shader constants for post-processing and runs a few of its passes: a sized box blur,
 * depth-of-field ramps, directional blur taps, a stencil-masked two-pass blur and the clearing of
 * two targets. The passes share the global driver and GDRV_g_stPostProcess, whose scene targets
 * serve in turn as source and destination. Render target 0 stays on whatever was drawn or cleared
 * last, so callers have to bind their own target afterwards.
 */
#include "engine/rendering/renderer/detail/GDRV_SupportPasses.h"

#include <algorithm>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"

namespace {

constexpr uint32_t kBoxBlurDefaultPair = 44;
constexpr uint32_t kBoxBlurFirstPair = 45;  // size 3
constexpr uint32_t kBoxBlurSmallest = 3;
constexpr uint32_t kBoxBlurLargest = 16;
constexpr uint32_t kTapCount = 15;           // c0 to c14, the last one the centre
constexpr float kTapStep = 0.002f;
constexpr float kTapWeight = 1.0f / 15.0f;
// Smallest distance between neighbouring depth-of-field edges; it keeps the spans that are divided
// by from becoming zero.
constexpr float kDepthOfFieldGap = 0.001f;
constexpr uint32_t kStencilBlurBit = 0x20;
constexpr float kStencilBlurScale = 0.40625f;
constexpr float kReferenceWidth = 1280.0f;
constexpr float kReferenceHeight = 720.0f;
constexpr uint32_t kCopyPair = 0;

// Level 0 of a target's texture, one reference; null when there is none.
IDirect3DSurface9* LevelZero(const GDRV_st_RenderTexture* target) {
    IDirect3DSurface9* level = nullptr;
    if (!target || !target->m_stTexture.m_pstTexture) return nullptr;
    if (target->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &level) != D3D_OK) return nullptr;
    return level;
}

// Reference and mask are the same single bit, so EQUAL passes pixels with the bit set and NOTEQUAL
// those with it clear. Nothing is written to the stencil, which lets the later passes test the
// same mask again.
void StencilTest(GDRV_cl_Driver* driver, uint32_t function) {
    GDRV_fn_vSetRenderState(driver, D3DRS_STENCILENABLE, TRUE);
    GDRV_fn_vSetStencilFunc(driver, function, kStencilBlurBit, kStencilBlurBit);
    GDRV_fn_vSetStencilOps(driver, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    GDRV_fn_vSetStencilWriteMask(driver, 0);
}

// One pass of the blur: into a surface (a null one draws nothing), reading
// a target, with the box blur of a size.
void BlurPass(IDirect3DSurface9* into, const GDRV_st_RenderTexture* from, uint32_t box, const float* offset,
              const GDRV_st_ScreenRect* screen) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!into) return;
    // Left bound on return; the masked copy in GDRV_fn_vStencilMaskedBlur draws into this same
    // target and reads the texture bound below.
    driver->m_pstDevice->SetRenderTarget(0, into);
    GDRV_fn_vSetPixelShaderConstantF(driver, 32, offset, 1);
    GDRV_fn_vSetTexture(driver, 0, from ? &from->m_stTexture : nullptr);
    GDRV_fn_vSetPostBoxBlur(box);
    GDRV_fn_vDrawScreenQuad(screen, screen);
}

// Clears one target through its level-0 surface made render target 0.
void ClearThird(GDRV_st_RenderTexture* target, D3DCOLOR colour) {
    IDirect3DDevice9* device = GDRV_g_stPostProcess.m_pDevice;
    if (!device || !target || !target->m_stTexture.m_pstTexture) return;
    IDirect3DSurface9* level = nullptr;
    if (target->m_stTexture.m_pstTexture->GetSurfaceLevel(0, &level) != D3D_OK || !level) return;
    // Binding target 0 also resets the D3D9 viewport to the whole surface, so the clear is not
    // confined to an earlier, smaller viewport.
    device->SetRenderTarget(0, level);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    level->Release();
}

}  // namespace

void GDRV_fn_vSetPostBoxBlur(uint32_t ulSize) {
    // Sizes 3 to 16 map to shader pairs 45 to 58, so size 5 selects 47; other sizes fall back to
    // pair 44.
    const bool sized = ulSize >= kBoxBlurSmallest && ulSize <= kBoxBlurLargest;
    GDRV_fn_vSetPostShaderPair(sized ? kBoxBlurFirstPair + (ulSize - kBoxBlurSmallest) : kBoxBlurDefaultPair,
                               &GDRV_g_stPostProcess);
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    const BOOL off[2] = {FALSE, FALSE};
    GDRV_fn_vSetPixelShaderConstantB(driver, 0, off, 2);  // only where the device has static flow control
}

float GDRV_fn_fProjectedDepth(float fDistance, float fNear, float fFar) {
    // Gives 0 at the near plane and 1 at the far plane, but not linearly: with near 1 and far 101,
    // a distance of 2 already yields 1.01 - 0.505 = 0.505.
    const float z = fFar / (fFar - fNear) + fFar * fNear / ((fNear - fFar) * fDistance);
    // Also 0 for what a zero distance or an empty depth range gives (an
    // infinity or no number at all).
    return z > 0.0f ? std::min(z, 1.0f) : 0.0f;
}

void GDRV_fn_vSetDepthOfFieldConstants(const GDRV_st_DepthOfField* d, float fNear, float fFar) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    // The far-clip coefficient is applied here, so fFar has to come in without it.
    const float far = fFar * driver->m_stVideoSettings.m_fFarClipCoef;
    const float x0 = GDRV_fn_fProjectedDepth(d->m_fD0, fNear, far);
    // Later edges are pushed at least the gap beyond the one before, so equal or unordered
    // distances still give positive spans.
    const float x1 = std::max(GDRV_fn_fProjectedDepth(d->m_fD1, fNear, far), x0 + kDepthOfFieldGap);
    const float x2 = std::max(GDRV_fn_fProjectedDepth(d->m_fD2, fNear, far), x1 + kDepthOfFieldGap);
    const float x3 = std::max(GDRV_fn_fProjectedDepth(d->m_fD3, fNear, far), x2 + kDepthOfFieldGap);
    const float nearSpan = x1 - x0;
    const float farSpan = x3 - x2;
    // Elements 0 and 1 are scale and bias of a ramp that is 0 at x0 and 1 at x1: edges 0.2 and 0.6
    // give 2.5 and -0.5, so depth 0.4 maps to 0.5. Elements 3 and 6 do the same for the far side,
    // from 0 at x2 to the far amount at x3.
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
        // The 14 outer taps lie evenly on both sides of the centre, from -6.5 to +6.5 steps; a
        // length of 10 puts the outermost at 0.13 times the direction.
        const float offset = (static_cast<float>(i) - 6.5f) * fLength * kTapStep;
        taps[i * 4 + 0] = offset * static_cast<float>(ucDirectionX);
        taps[i * 4 + 1] = offset * static_cast<float>(ucDirectionY);
    }
    GDRV_fn_vSetPixelShaderConstantF(driver, 0, taps, kTapCount);
    float weights[kTapCount * 4];
    for (uint32_t i = 0; i < kTapCount; ++i) {
        // Two weight sets share the registers: x and y pick the centre tap alone, z and w average
        // the 15 taps with weights that add up to 1.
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

void GDRV_fn_vStencilMaskedBlur(IDirect3DSurface9* pstDestination, const GDRV_st_ScreenRect* pstScreen,
                                float fFrameWidth, float fFrameHeight, const GDRV_st_StencilBlur* b) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    for (uint32_t sampler = 0; sampler < 2; ++sampler) {
        GDRV_fn_vSetTextureFilter(2, sampler, 0);
        GDRV_fn_vSetSamplerState(driver, sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        GDRV_fn_vSetSamplerState(driver, sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // Mode 1 blurs where the stencil bit is set, mode 2 where it is clear; other values blur
    // without a stencil test.
    const bool masked = b->m_lStencilMode == 1 || b->m_lStencilMode == 2;
    if (masked) StencilTest(driver, b->m_lStencilMode == 1 ? D3DCMP_EQUAL : D3DCMP_NOTEQUAL);
    const float sx = fFrameWidth / kReferenceWidth;
    const float sy = fFrameHeight / kReferenceHeight;

    // Horizontal: the second scene target into the first, over the whole target.
    const float strength = b->m_fFadeLength == 0.0f ? 1.0f : std::min(1.0f, b->m_fFadeTimer / b->m_fFadeLength);
    const float fade[4] = {0.0f, 0.0f, strength, 0.0f};
    GDRV_fn_vSetPixelShaderConstantF(driver, 0, fade, 1);
    // The frame width cancels out, so the step is a fixed share of the texture: a width of 4 gives
    // 4 / 1280 * 0.40625, about 0.00127. The frame size must still be non-zero.
    const float horizontal[4] = {b->m_fWidthX * sx / fFrameWidth * kStencilBlurScale, 0.0f, 0.0f, 0.0f};
    IDirect3DSurface9* sceneA = LevelZero(GDRV_g_stPostProcess.m_pstSceneA);
    // With a mask, pixels failing the test keep what the first target held before. The copy at the
    // end shows exactly those pixels, so that target must already contain the picture.
    BlurPass(sceneA, GDRV_g_stPostProcess.m_pstSceneB, b->m_ucBoxX, horizontal, &GDRV_C_WholeScreen);
    if (sceneA) sceneA->Release();

    // Vertical: the first into the destination, over the screen rectangle.
    const float vertical[4] = {0.0f, b->m_fWidthY * sy / fFrameHeight * kStencilBlurScale, 0.0f, 0.0f};
    const bool intoSceneB = (b->m_ulEffectFlags & GDRV_C_StencilBlurIntoSceneB) != 0;
    // The second scene target can be overwritten now because the horizontal pass has finished
    // reading it. LevelZero adds a reference, released at the end; pstDestination remains the
    // caller's and is not released.
    IDirect3DSurface9* second = intoSceneB ? LevelZero(GDRV_g_stPostProcess.m_pstSceneB) : pstDestination;
    BlurPass(second, GDRV_g_stPostProcess.m_pstSceneA, b->m_ucBoxY, vertical, pstScreen);

    GDRV_fn_vSetTextureFilter(1, 0, 0);
    if (masked) {
        // The side the blur left alone takes the first target unblurred, in
        // the same target (none when the vertical pass had none).
        StencilTest(driver, b->m_lStencilMode == 1 ? D3DCMP_NOTEQUAL : D3DCMP_EQUAL);
        if (second) {
            GDRV_fn_vSetPostShaderPair(kCopyPair, &GDRV_g_stPostProcess);
            GDRV_fn_vDrawScreenQuad(pstScreen, pstScreen);
        }
        GDRV_fn_vSetRenderState(driver, D3DRS_STENCILENABLE, FALSE);
    }
    if (intoSceneB && second) second->Release();
}

void GDRV_fn_vClearThirdTargets(uint8_t bClearSecond, uint8_t bBlueOff) {
    // The colours are ARGB, so bBlueOff zeroes the blue byte and leaves alpha, red and green at
    // 0x80.
    ClearThird(GDRV_g_stPostProcess.m_pstThirdA, bBlueOff ? 0x80808000u : 0x80808080u);
    if (bClearSecond) ClearThird(GDRV_g_stPostProcess.m_pstThirdB, 0);
}
