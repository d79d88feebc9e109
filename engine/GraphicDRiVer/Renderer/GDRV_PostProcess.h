#pragma once
// The post-processing record as far as the driver's device reset needs it:
// its render targets are default-pool objects, released before every reset
// and made again afterwards for the new back-buffer size. The visual
// effects add the rest of the targets and the shader set to this record.
#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct GDRV_st_RenderTexture;
struct GDRV_st_ShaderHandle;
struct GFX_st_View;
struct IDirect3DSurface9;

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

// What the frame end hands the post chain for one view and frame.
struct GDRV_st_PostFrameInput {
    uint16_t m_uwLeft;                          // the view's rectangle in pixels of the scene texture
    uint16_t m_uwRight;
    uint16_t m_uwTop;
    uint16_t m_uwBottom;
    GDRV_st_RenderTexture* m_pstScene;          // null (or without a texture) ends the chain at once
    IDirect3DSurface9* m_pstDistortionDepth;
    IDirect3DTexture9* m_pstDistortionMap;
    float m_fSaturation;
    IDirect3DTexture9* m_pstFinalTexture;       // sampler 1 of the final pass
    void* m_pvUnread;
    IDirect3DTexture9* m_pstCurveTexture;
    IDirect3DTexture9* m_pstHeatTexture;        // sampler 4 of the final pass
    uint8_t m_bGlare;                           // display flag bit 23
    uint8_t m_bGlareAlt;                        // display flag bit 24
    const void* m_pstCurveSource;               // the view's colour curves
    IDirect3DTexture9* m_pstCurveTarget;
    GFX_st_View* m_pstFrameView;
    GFX_st_View* m_pstView;
    float m_fNear;                              // the camera's clip values
    float m_fFar;
};

// The post-processing chain of one view's frame. It draws nothing yet: the
// frame end already hands it its input, and the render targets that were
// current on entry stay current.
void GDRV_fn_vPostProcessFrame(const GDRV_st_PostFrameInput* pstInput);
// The chain's two grey-noise textures, on the given sampler (A) or sampler 1
// (B) with wrapping addressing. None exists yet: the sampler is left empty.
void GDRV_fn_vBindNoiseTextureA(uint32_t ulSampler);
void GDRV_fn_vBindNoiseTextureB();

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

// Relocation step of the post-processing record: its render textures (each
// with its own step) and its shader handles (translated).
void GDRV_fn_vRelocatePostProcess();

// The driver's post-process hooks: release before a reset, make again after.
void GDRV_fn_vPostProcessBeforeReset();
void GDRV_fn_vPostProcessAfterReset(uint32_t ulWidth, uint32_t ulHeight);
// Installs that pair on the driver.
void GDRV_fn_vSetPostProcessResetHooks();
