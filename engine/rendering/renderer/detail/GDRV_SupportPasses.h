#pragma once
// The renderer's steps of the post chain (they will take the view's
// post-process block and camera in place of the plain values below).
//
// What the post chain leaves to the renderer: the box-blur shader for a
// blur size, the depth-of-field constants, the directional blur's taps, the
// stencil-masked blur and the neutral clears of the two one-third targets.
// They read the post-processing record GDRV_g_stPostProcess.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_ScreenRect;

// The depth of field as the view's block keeps it, in the block's order.
struct GDRV_st_DepthOfField {
    float m_fNearAmount;
    float m_fD0;
    float m_fD1;
    float m_fFarAmount;
    float m_fD2;
    float m_fD3;
    float m_fLast;
};

// What the stencil-masked blur reads of the view's block.
struct GDRV_st_StencilBlur {
    uint32_t m_ulEffectFlags;   // bit 6: the second pass writes the second scene target
    float m_fWidthX;            // blur widths, in pixels of a 1280 x 720 frame
    float m_fWidthY;
    uint8_t m_ucBoxX;           // box sizes of the two passes
    uint8_t m_ucBoxY;
    int32_t m_lStencilMode;     // 1 blur where the stencil has 0x20, 2 where it has not; else no stencil
    float m_fFadeTimer;         // the block's first fade: strength = timer / length, at most 1
    float m_fFadeLength;        // 0: full strength
};
constexpr uint32_t GDRV_C_StencilBlurIntoSceneB = 0x40;

// The box-blur pair for a size: 45 + (size - 3) for 3 to 16, else 44; then
// pixel-shader booleans 0 and 1 false where the device has static flow
// control.
void GDRV_fn_vSetPostBoxBlur(uint32_t ulSize);
// Pixel-shader constants c0 and c1 from the four distances projected for a
// camera (near plane, far plane before the driver's far-clip coefficient);
// distances that do not rise are forced 0.001 apart.
void GDRV_fn_vSetDepthOfFieldConstants(const GDRV_st_DepthOfField* pstDepthOfField, float fNear, float fFar);
// Taps c0 to c14 along (a, b) over a length (z and w written 0), weights
// c16 to c30 and c100 = (32, 16, 16, value).
void GDRV_fn_vSetDirectionalBlurTaps(uint8_t ucDirectionX, uint8_t ucDirectionY, float fLength, float fValue);
// The two-pass box blur of the first scene target, masked by stencil bit
// 0x20: horizontal from the second scene target into the first, vertical
// from the first into the destination (or the second scene target) over the
// screen rectangle, then the unblurred side copied with pair 0 under the
// opposite stencil test. The frame size scales the widths. A scene target
// whose level-0 surface cannot be had leaves that pass undrawn.
void GDRV_fn_vStencilMaskedBlur(IDirect3DSurface9* pstDestination, const GDRV_st_ScreenRect* pstScreen,
                                float fFrameWidth, float fFrameHeight, const GDRV_st_StencilBlur* pstBlur);
// Clears the first one-third target to 0x80808080 (0x80808000 with
// bBlueOff) and, with bClearSecond, the second to 0. A target whose level-0
// surface cannot be had is left alone.
void GDRV_fn_vClearThirdTargets(uint8_t bClearSecond, uint8_t bBlueOff);
// The projected depth of a distance for a camera, clamped to [0, 1] (0 for
// a distance of 0 or a camera without depth range).
float GDRV_fn_fProjectedDepth(float fDistance, float fNear, float fFar);
