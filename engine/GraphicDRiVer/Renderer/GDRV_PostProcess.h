#pragma once
// The post-processing record as far as the driver's device reset needs it:
// its render targets are default-pool objects, released before every reset
// and made again afterwards for the new back-buffer size. The visual
// effects add the rest of the targets and the shader set to this record.
#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct GDRV_st_RenderTexture;
struct GDRV_st_ShaderHandle;

constexpr uint32_t GDRV_C_PostTargetCount = 1;  // the reduced-size target so far
constexpr uint32_t GDRV_C_PostShaderCount = 76;

struct GDRV_st_PostProcess {
    IDirect3DDevice9* m_pstDevice;
    IDirect3DTexture9* m_apstTargets[GDRV_C_PostTargetCount];  // null: not made
    uint32_t m_ulValidFlags;                                   // bit i: target i is valid
    GDRV_st_ShaderHandle* m_apstVertexShaders[GDRV_C_PostShaderCount];
    GDRV_st_ShaderHandle* m_apstPixelShaders[GDRV_C_PostShaderCount];
    GDRV_st_RenderTexture* m_pstThirdA;  // the one-third targets, cleared to neutral by the support passes
    GDRV_st_RenderTexture* m_pstThirdB;
    GDRV_st_RenderTexture* m_pstSceneA;  // the full-size targets the chain draws between
    GDRV_st_RenderTexture* m_pstSceneB;
};
extern GDRV_st_PostProcess GDRV_g_stPostProcess;

// A rectangle in fractions (0 to 1) of a target's width and height.
struct GDRV_st_ScreenRect {
    float m_fLeft;
    float m_fTop;
    float m_fRight;
    float m_fBottom;
};
constexpr GDRV_st_ScreenRect GDRV_C_WholeScreen{0.0f, 0.0f, 1.0f, 1.0f};

// The quad of every screen pass: over the part of the current render target
// that the screen rectangle gives, half-texel aligned, with up to three
// texture rectangles on its corners (the first is required; the others
// default to the whole texture). Identity transforms, no vertex shader,
// pre-transformed vertices.
void GDRV_fn_vDrawScreenQuad(const GDRV_st_ScreenRect* pstScreen, const GDRV_st_ScreenRect* pstTexture1,
                             const GDRV_st_ScreenRect* pstTexture2 = nullptr,
                             const GDRV_st_ScreenRect* pstTexture3 = nullptr);

// The post-processing start: the device, the reset hooks, the targets of an
// earlier start released, and the targets for the size when HDR is on.
void GDRV_fn_vInitPostProcess(uint32_t ulWidth, uint32_t ulHeight);
// Releases every target that exists; a second call does nothing.
void GDRV_fn_vReleasePostRenderTargets();
// Releases every post-processing shader there is and empties its slot.
void GDRV_fn_vReleasePostShaders();
// Makes the targets for a back-buffer size, one after another; false at the
// first that fails (those made so far stay).
bool GDRV_fn_bCreatePostRenderTargets(uint32_t ulWidth, uint32_t ulHeight);

// The driver's post-process hooks: release before a reset, make again after.
void GDRV_fn_vPostProcessBeforeReset();
void GDRV_fn_vPostProcessAfterReset(uint32_t ulWidth, uint32_t ulHeight);
// Installs that pair on the driver.
void GDRV_fn_vSetPostProcessResetHooks();
