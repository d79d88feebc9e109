#pragma once
// The post-processing module: one record that owns what the per-frame post
// chain draws into or samples besides the scene itself (render targets sized
// from the back buffer, a depth surface, four lookup textures filled by the
// processor) and the numbered shader set of every full-screen pass; the
// chain itself; and the screen quad every pass draws.
//
// Runs on the thread of the "Draw" task and on the main thread during device
// resets; the frame scheduler never overlaps the two. No lock.
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_PostShaderSource;
struct GDRV_st_RenderTexture;
struct GDRV_st_ShaderHandle;
struct GFX_st_View;

constexpr uint32_t GDRV_C_PostShaderCount = 76;
constexpr uint32_t GDRV_C_PostSmallTargets = 4;

// Every texture is a one-level texture; targets are A8R8G8B8 render targets
// in the default pool, the lookup textures (ramp, scanlines, noise) managed
// textures filled by the processor. W x H is the size given to the creation;
// W15 x H15 a third of it plus a 32-pixel border, raised to a multiple of 15.
struct GDRV_st_PostProcess {
    // The full-size and one-third targets are render textures: the support
    // passes and the frame end bind and draw into them through the driver's
    // texture records.
    GDRV_st_RenderTexture* m_pstSceneA;        // W x H
    GDRV_st_RenderTexture* m_pstSceneB;        // W x H
    GDRV_st_RenderTexture* m_pstThirdA;        // max(W/3, 1) x max(H/3, 1): velocity and blur-amount maps
    GDRV_st_RenderTexture* m_pstThirdB;
    IDirect3DSurface9* m_pstThirdDepth;        // D24S8, the size of the one-third targets
    IDirect3DTexture9* m_pstLumReduceH;        // (W/12 + 1) x (H + 1); the witness of the chain's size check
    IDirect3DTexture9* m_pstLumReduceHV;       // (W/12 + 1) x (H/12 + 1)
    IDirect3DTexture9* m_pstRampTexture;       // 256 x 16 colour ramp of the heat view
    IDirect3DTexture9* m_pstScanlineTexture;   // 16 x 16
    IDirect3DTexture9* m_pstNoiseA;            // 64 x 64 grey noise
    IDirect3DTexture9* m_pstNoiseB;
    uint8_t m_bNoiseFilled;                    // 1 once both noise textures hold noise
    uint8_t m_bTargetsCleared;                 // 1 once the targets were cleared after creation
    IDirect3DTexture9* m_apstSmall[GDRV_C_PostSmallTargets];  // the small-target size
    IDirect3DTexture9* m_pstSmallE;
    IDirect3DTexture9* m_pstHeatA;             // W15 x H15: the heat-view blur
    IDirect3DTexture9* m_pstHeatB;
    IDirect3DTexture9* m_pstBloomA;            // bright pass and glare; holds the final glare
    IDirect3DTexture9* m_pstBloomB;            // glare ping-pong, scratch of god rays, heat and depth of field
    IDirect3DTexture9* m_pstGodRays;
    IDirect3DTexture9* m_pstFinalCopy;
    // The shader set: slot n of both arrays is post shader n; every vertex
    // slot holds the one shared vertex shader (a reference each).
    GDRV_st_ShaderHandle* m_apstVertexShaders[GDRV_C_PostShaderCount];
    GDRV_st_ShaderHandle* m_apstPixelShaders[GDRV_C_PostShaderCount];
    uint8_t m_bShadersBuilt;
    IDirect3DDevice9* m_pDevice;               // the driver's device, refreshed at every creation and frame
};
extern GDRV_st_PostProcess GDRV_g_stPostProcess;
// The small-target size of the last creation.
extern uint32_t GDRV_g_ulPostSmallWidth;
extern uint32_t GDRV_g_ulPostSmallHeight;
// 64 x 64 checkerboard, made by the chain the first time it runs.
extern IDirect3DTexture9* GDRV_g_pstCheckerTexture;

// ---- Module and targets --------------------------------------------------------------------------
// The start with the back-buffer size: the device, the driver's two reset
// hooks, every target and lookup field, both flags and the built flag of the
// shader set zeroed (what an earlier start made is released first), then the
// targets when HDR is on.
void GDRV_fn_vInitPostProcess(uint32_t ulWidth, uint32_t ulHeight);
// Makes every target for W x H in a fixed order; false at the first failure
// (except the first one-third target, whose failure does not stop it), with
// what was made so far left in place. The small-target size is set first.
bool GDRV_fn_bCreatePostRenderTargets(GDRV_st_PostProcess* pstRecord, uint32_t ulWidth, uint32_t ulHeight);
// Releases every target, lookup texture (the checkerboard included) and the
// depth surface; an absent one is skipped, so a second call does nothing.
// The noise is filled again at its next binding.
void GDRV_fn_vReleasePostRenderTargets();
// The driver's reset hooks: release before, make again for the new size after.
void GDRV_fn_vPostBeforeReset();
void GDRV_fn_vPostAfterReset(uint32_t ulWidth, uint32_t ulHeight);
// Clears the targets once after their creation: the first one-third target
// to 0x80808080 (no motion), the second to 0, then the reduction, heat,
// god-ray and bloom targets to 0.
void GDRV_fn_vClearPostTargetsOnce();
// Lock level 0, fill, unlock; a failed lock returns its error and writes nothing.
HRESULT GDRV_fn_bFillRampTexture(IDirect3DTexture9* pstTexture);
HRESULT GDRV_fn_bFillScanlineTexture(IDirect3DTexture9* pstTexture);
// One C run-time rand() per texel, as a grey level.
HRESULT GDRV_fn_bFillNoiseTexture(IDirect3DTexture9* pstTexture);
// The grey-noise textures on the given sampler (A) or sampler 1 (B), with
// wrapping addressing; both are filled first when they hold no noise yet.
void GDRV_fn_vBindNoiseTextureA(uint32_t ulSampler);
void GDRV_fn_vBindNoiseTextureB();
// A 64 x 64 managed checkerboard (texels with x + y odd white, others
// black, alpha alike), or null when it cannot be made or filled.
IDirect3DTexture9* GDRV_fn_pstCreateCheckerTexture(IDirect3DDevice9* pstDevice);
// The value unchanged when it is a multiple of 15 (0 included), else the
// next multiple of 15 above it.
uint32_t GDRV_fn_ulAlignUpTo15(uint32_t ulValue);
// Relocation step of the record: its render textures (each with its own
// step) and its shader handles (translated).
void GDRV_fn_vRelocatePostProcess();

// ---- The shader set --------------------------------------------------------------------------------
// Builds the set once (nothing when built): at pixel-shader level 10 or
// lower every slot is left empty; else the shared vertex shader goes in all
// 76 vertex slots and the pixel shaders are built in the set's order. A
// shader that does not compile leaves its slot empty.
void GDRV_fn_vBuildPostShaders();
// The shared vertex shader and pixel shader n from the shader cache,
// compiled from the source (and stored) when the cache has no shader for its
// key, or (pixel shaders) when forced. The handle comes with one reference
// for the caller. True when an out pointer was given.
bool GDRV_fn_bGetPostVertexShader(GDRV_st_ShaderHandle** ppstOut);
bool GDRV_fn_bGetPostPixelShader(uint32_t ulNumber, const char* szSource, GDRV_st_ShaderHandle** ppstOut,
                                 uint8_t bForce);
// Pixel shaders 44-58, 65, 63, 64 and 68 from their named sources; the AND
// of the results.
bool GDRV_fn_bBuildPostBoxBlurShaders(GDRV_st_PostProcess* pstRecord, uint8_t bForce, uint8_t bReport);
// One named pixel shader into a slot; false when the source has neither a
// name nor a text. A failure is handed to the engine's message hook with
// the number and the file's path when bReport is set.
bool GDRV_fn_bBuildNamedPostShader(const GDRV_st_PostShaderSource* pstSource, GDRV_st_ShaderHandle** ppstSlot,
                                   uint32_t ulNumber, uint8_t bForce, uint8_t bReport);
// Binds vertex slot n and pixel slot n; an empty slot leaves that stage's
// shader as it is.
void GDRV_fn_vSetPostShaderPair(uint32_t ulNumber, const GDRV_st_PostProcess* pstRecord);
// Releases every shader of both arrays, empties the slots and clears the
// built flag.
void GDRV_fn_vReleasePostShaders();
// Pixel slots holding a shader.
uint32_t GDRV_fn_ulCountPostPixelShaders();
// The pixel shaders the last build made (the program's report).
extern uint32_t GDRV_g_ulPostShadersBuilt;

// ---- The screen quad and the chain ---------------------------------------------------------------
// A rectangle in fractions (0 to 1) of a target's width and height.
struct GDRV_st_ScreenRect {
    float m_fLeft;
    float m_fTop;
    float m_fRight;
    float m_fBottom;
};
constexpr GDRV_st_ScreenRect GDRV_C_WholeScreen{0.0f, 0.0f, 1.0f, 1.0f};

// The quad of every screen pass: over the part of the current render target
// that the screen rectangle gives, half-texel aligned at z 0.5, with up to
// three texture rectangles on its corners (the others default to the whole
// texture). Identity transforms, no vertex shader, pre-transformed vertices.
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
    IDirect3DSurface9* m_pstDistortionDepth;    // depth surface of the distortion map; the chain releases it
    IDirect3DTexture9* m_pstDistortionMap;
    float m_fSaturation;                        // above 0 raises, below lowers
    IDirect3DTexture9* m_pstFinalTexture;       // sampler 1 of the final pass
    void* m_pvUnread;
    IDirect3DTexture9* m_pstCurveTexture;       // 256 x 1, sampler 3 of the final pass
    IDirect3DTexture9* m_pstHeatTexture;        // sampler 4 of the final pass
    uint8_t m_bGlare;                           // display flag bit 23
    uint8_t m_bGlareAlt;                        // display flag bit 24
    const float (*m_pstCurveSource)[5];         // the view's colour curves: three channels of five points
    IDirect3DTexture9* m_pstCurveTarget;        // re-baked this frame
    GFX_st_View* m_pstFrameView;
    GFX_st_View* m_pstView;                     // its post-process block gives the parameters
    float m_fNear;                              // the camera's clip values
    float m_fFar;
};
// The input being processed (null outside the chain's first call).
extern const GDRV_st_PostFrameInput* GDRV_g_pstPostFrameInput;
// Frames that went through the chain (a scene was there) since the start.
extern uint32_t GDRV_g_ulPostFramesProcessed;

// The post-processing chain of one view's frame. The render target and
// depth surface current on entry are current again on return; samplers 0-3
// are left without textures.
void GDRV_fn_vPostProcessFrame(const GDRV_st_PostFrameInput* pstInput);

// Fifteen Gaussian taps: tap 0 at offset 0 with weight G0 = 1 / sqrt(2 pi d^2)
// (the multiplier does not apply to it), then for k = 1..7 the pair at
// +-k x scale / size with multiplier x G0 x exp(-k^2 / 2d^2). Always true.
bool GDRV_fn_bGetGaussianTaps(uint32_t ulSize, float afOffsets[15], float afWeights[15][4], float fDeviation,
                              float fMultiplier, float fScale);
// Nine offsets of the 3 x 3 neighbourhood, row by row, as float4 (z, w 0).
void GDRV_fn_vSetSampleOffsets3x3(float afOut[9][4], uint32_t ulWidth, uint32_t ulHeight);
// Clears four bands of the current render target to 0: 32 pixels outside
// each edge of the rectangle (fractions of width x height) and one inside.
void GDRV_fn_vClearTargetBorder(const GDRV_st_ScreenRect* pstRect, uint32_t ulWidth, uint32_t ulHeight);
// Bakes three five-point curves (points at 0, 63.75, 127.5, 191.25, 255,
// values 0-255) into the 256 texels of a curve texture, alpha 255.
bool GDRV_fn_bBakeCurveTexture(IDirect3DTexture9* pstTexture, const float (*pafCurve)[5]);
// The god rays of the chain into the god-ray target.
void GDRV_fn_vRenderGodRays(const GDRV_st_PostFrameInput* pstInput, float fThreshold);
// The heat view's blur of the scene into the second bloom target.
void GDRV_fn_vRenderHeatBlur(const GDRV_st_PostFrameInput* pstInput);
// The scanline pattern multiplied over the view rectangle.
bool GDRV_fn_bDrawScanlineOverlay(const GDRV_st_ScreenRect* pstView, uint32_t ulViewHeight);
