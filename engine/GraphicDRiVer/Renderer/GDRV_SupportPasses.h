#pragma once
// The renderer's steps of the post chain (they will take the view's
// post-process block and camera in place of the plain values below).
//
// What the post chain leaves to the renderer: the box-blur shader for a
// blur size, the depth-of-field constants, the directional blur's taps and
// the neutral clears of the two one-third targets. They read the
// post-processing record GDRV_g_stPostProcess.
#include <cstdint>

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

// Binds the vertex and the pixel shader of post-processing slot n, each
// when the slot has one.
void GDRV_fn_vSetPostShaderPair(uint32_t ulPair);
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
// Clears the first one-third target to 0x80808080 (0x80808000 with
// bBlueOff) and, with bClearSecond, the second to 0. A target whose level-0
// surface cannot be had is left alone.
void GDRV_fn_vClearThirdTargets(uint8_t bClearSecond, uint8_t bBlueOff);
// The projected depth of a distance for a camera, clamped to [0, 1] (0 for
// a distance of 0 or a camera without depth range).
float GDRV_fn_fProjectedDepth(float fDistance, float fNear, float fFar);
