// The post-processing chain of one view's frame: the scene target through
// the distortion map, god rays and glare, the heat blur, the final colour
// pass and the optional depth of field, motion blur, stencil blur,
// composite and scanlines, every pass one screen quad between the module's
// targets.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/renderer/detail/GDRV_ParticleBatches.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "engine/rendering/renderer/detail/GDRV_SupportPasses.h"
#include "platform/kernel/kernel_api.h"

// Points at the caller's own struct, not a copy, and stays set after GDRV_fn_vPostProcessFrame
// returns. Whoever reads it later depends on the caller keeping that struct alive. It is null
// until the first frame gets past the entry checks.
const GDRV_st_PostFrameInput* GDRV_g_pstPostFrameInput = nullptr;
// Goes up once for a frame that has an input, a device and a scene texture; a frame turned away by
// the entry checks is not counted.
uint32_t GDRV_g_ulPostFramesProcessed = 0;

namespace {

// Effect flags of the view's parameter set.
constexpr uint32_t kStencilBlur = 0x001;
constexpr uint32_t kHeatView = 0x002;
constexpr uint32_t kScanlines = 0x004;
constexpr uint32_t kBlockCurve = 0x008;
constexpr uint32_t kMotionBlur = 0x010;
constexpr uint32_t kDepthOfField = 0x040;
constexpr uint32_t kZoomBlur = 0x080;
constexpr uint32_t kDistortion = 0x400;
constexpr uint32_t kBlueOffAfterComposite = 0x2;  // second flags word

// Shaders of the set the chain binds.
constexpr uint32_t kCopy = 0;
constexpr uint32_t kBrightPass = 7;
constexpr uint32_t kGaussian = 8;
constexpr uint32_t kFinalMain = 11;
constexpr uint32_t kFinalCopy = 13;
constexpr uint32_t kFinalHeatView = 19;
constexpr uint32_t kFinalHeat = 21;
constexpr uint32_t kHeatFirstPass = 26;
constexpr uint32_t kScanlinePattern = 27;
constexpr uint32_t kGodRayMask = 33;
constexpr uint32_t kFinalVariant = 38;
constexpr uint32_t kViewDepthOfField = 40;
constexpr uint32_t kSunRays = 41;
constexpr uint32_t kBlurAmount = 63;
constexpr uint32_t kComposite = 65;
constexpr uint32_t kVelocityBlur = 69;

constexpr float kMaxThreshold = 0.99215686f;  // keeps 2 / (1 - t) finite
// At or below this sun shaft level the god ray passes are skipped and the final pass gets FALSE
// for them in its second boolean.
constexpr float kGodRayStrengthFloor = 0.0001f;
// At or below this intensity the glare passes are replaced by one black clear of BloomA, the
// texture the final pass samples.
constexpr float kGlareStrengthFloor = 0.01f;
// The map is cleared to this mid value in each channel, so a texel no particle touches stays at
// the middle of its range.
constexpr D3DCOLOR kNoDistortion = 0x7F7F7F7F;
constexpr D3DCOLOR kNoMotion = 0x80808080;
// Pixels cleared outward on each side by GDRV_fn_vClearTargetBorder.
constexpr uint32_t kBorder = 32;
// One centre tap plus seven mirrored pairs. It must agree with the array sizes of
// GDRV_fn_bGetGaussianTaps, and fifteen offsets from register 0 end at register 14, below the
// weights at 16.
constexpr uint32_t kTaps = 15;
// Used as a value, not a bit index: it is both the reference and the mask of the stencil test, so
// the other stencil bits have no say in the split.
constexpr uint32_t kStencilSplitBit = 16;

// The glare's diagonal spacing: fixed on the first frame that runs the glare.
float g_fGlareSpacing = 0.0f;
// Tells "not set yet" from a spacing that really is 0, which a bloom spread of 0 would give.
bool g_bGlareSpacingSet = false;

struct Size {
    uint32_t w, h;
};

// Reads level 0. A null texture or a failed query gives 0 by 0, which callers test before dividing
// by it.
Size TextureSize(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc))) return {0, 0};
    return {desc.Width, desc.Height};
}

IDirect3DTexture9* TextureOf(const GDRV_st_RenderTexture* target) {
    return target ? target->m_stTexture.m_pstTexture : nullptr;
}

// Everything one frame of the chain works with.
struct Chain {
    // Pass and the sampler helpers need just driver, device and post, which is why the god ray and
    // heat blur functions can build a mostly zeroed Chain of their own.
    GDRV_cl_Driver* driver;
    IDirect3DDevice9* device;
    GDRV_st_PostProcess* post;
    GDRV_st_RendererContext* context;
    const GDRV_st_PostFrameInput* input;
    const GFX_st_View* view;
    const GFX_st_PostProcessBlock* block;
    const GFX_st_PostProcessParams* params;
    uint32_t flags;
    // True when the distortion group is on and the view covers noticeably less or more than its
    // full width or height. It switches on the extra work for the bands around the picture.
    bool scaled;
    IDirect3DTexture9* scene;
    Size sceneSize;
    // The view's edges as fractions of the scene texture, so the same rectangle serves targets of
    // other sizes.
    GDRV_st_ScreenRect viewRect;
    // The target and depth surface bound when the chain began. Both hold a reference taken by the
    // Get calls, which the end of GDRV_fn_vPostProcessFrame releases; either may be null.
    IDirect3DSurface9* savedTarget;
    IDirect3DSurface9* savedDepth;
    // Set when particles were sent to the distortion map this frame; it becomes the first boolean
    // of the final shader.
    bool distortionDrawn;
    bool godRays;
};

// Mip filtering is switched off in both cases, so these screen passes read level 0 alone.
void SetFilter(const Chain& c, uint32_t sampler, bool linear) {
    const DWORD filter = linear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    GDRV_fn_vSetSamplerState(c.driver, sampler, D3DSAMP_MINFILTER, filter);
    GDRV_fn_vSetSamplerState(c.driver, sampler, D3DSAMP_MAGFILTER, filter);
    GDRV_fn_vSetSamplerState(c.driver, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

void SetAddress(const Chain& c, uint32_t sampler, DWORD mode) {
    GDRV_fn_vSetSamplerState(c.driver, sampler, D3DSAMP_ADDRESSU, mode);
    GDRV_fn_vSetSamplerState(c.driver, sampler, D3DSAMP_ADDRESSV, mode);
}

// Level 0 of the texture becomes render target 0; false (nothing changed)
// when there is no texture or no surface.
bool RenderInto(const Chain& c, IDirect3DTexture9* texture) {
    // GetSurfaceLevel adds a reference. The device takes its own on SetRenderTarget, so the local
    // one is released at once. In Direct3D 9 this call also resets the viewport to the whole new
    // target.
    IDirect3DSurface9* level = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &level)) || !level) return false;
    c.device->SetRenderTarget(0, level);
    level->Release();
    return true;
}

// Direct3D 9 does not accept a null render target 0, hence the check. A null depth surface is
// legal and unbinds depth, so it is passed on as it is.
void RenderIntoSaved(const Chain& c) {
    if (c.savedTarget) c.device->SetRenderTarget(0, c.savedTarget);
    c.device->SetDepthStencilSurface(c.savedDepth);
}

// One pass: shader pair n, the source on sampler 0, a quad into the target
// (none drawn without a target).
void Pass(const Chain& c, uint32_t shader, IDirect3DTexture9* source, IDirect3DTexture9* target, bool linear,
          const GDRV_st_ScreenRect* screen = &GDRV_C_WholeScreen, const GDRV_st_ScreenRect* texture = nullptr) {
    // The target is bound first, so a missing one ends the pass before a quad can land on whatever
    // was bound earlier. Shader constants have to be set before calling, because the draw happens
    // in here. Source and target must be different textures, as Direct3D 9 does not define reading
    // from the bound target.
    if (!RenderInto(c, target)) return;
    GDRV_fn_vSetPostShaderPair(shader, c.post);
    c.device->SetTexture(0, source);
    SetFilter(c, 0, linear);
    // Without a texture rectangle the quad reads the same fractions it covers, so the picture
    // keeps its place even when source and target differ in size.
    GDRV_fn_vDrawScreenQuad(screen, texture ? texture : screen);
}

// Offsets start at pixel shader register 0. Fifteen of them fill 0 to 14, leaving register 15 for
// the bright pass and 16 onward for the weights.
void SetOffsets(const Chain& c, const float (*offsets)[4], uint32_t count) {
    GDRV_fn_vSetPixelShaderConstantF(c.driver, 0, &offsets[0][0], count);
}

void SetWeights(const Chain& c, const float (*weights)[4], uint32_t count) {
    GDRV_fn_vSetPixelShaderConstantF(c.driver, 16, &weights[0][0], count);
}

// The state every part of the chain starts from.
void ResetState(const Chain& c) {
    // Unbinding the textures keeps one that was sampled earlier from still being bound when a
    // later step renders into it.
    for (DWORD sampler = 0; sampler < 10; ++sampler) c.device->SetTexture(sampler, nullptr);
    GDRV_fn_vSetZEnable(c.driver, 0);
    GDRV_fn_vSetZWriteEnable(c.driver, 0);
    GDRV_fn_vSetCullMode(c.driver, D3DCULL_NONE);
    GDRV_fn_vSetAlphaBlendEnable(c.driver, 0);
    GDRV_fn_vSetAlphaTestEnable(c.driver, 0);
    GDRV_fn_vSetStencilFunc(c.driver, D3DCMP_ALWAYS, 0, 0);
    GDRV_fn_vSetStencilWriteMask(c.driver, 0);
    GDRV_fn_vSetStencilOps(c.driver, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
    GDRV_fn_vSetRenderState(c.driver, D3DRS_STENCILENABLE, FALSE);
    // 0xF enables red, green, blue and alpha. MotionBlur narrows this mask for a while and has to
    // put it back.
    GDRV_fn_vSetColorWriteEnable(c.driver, 0xF);
}

// ---- Bands of a scaled view ----------------------------------------------------------------------

struct Bands {
    RECT upper, lower;
    bool valid;
};

// The two bands of a target of height h above and below a scaled view's
// picture, from the view's top row plus t and bottom row less b (or the
// motion-blur form, which keeps the distortion's reach).
Bands ViewBands(const Chain& c, uint32_t targetHeight, bool motion) {
    Bands bands{};
    const GFX_st_View* v = c.view;
    // A view height of 0 would be a division by zero below, so the result stays invalid and
    // ClearBands then does nothing.
    if (!v || v->m_uwHeight == 0) return bands;
    const float hv = v->m_uwHeight;
    // Example: height 720, top row 0, m_fTop 0.1 and m_fHeight 0.8 put the picture between rows 72
    // and 648.
    const float top = static_cast<float>(v->m_uwTop) + std::trunc(hv * v->m_fTop);
    const float bottom = top + std::nearbyint(hv * v->m_fHeight);
    float t1, b1;
    if (motion) {
        // Half the vertical distortion scale, in view pixels, is taken off the picture at both
        // ends. With a scale of 0.1 in the 720 row example d is 36, so the bands reach rows 109
        // and 613 rather than 73 and 647.
        const float d = 0.5f * c.params->m_fDistortionScaleY * hv;
        t1 = std::ceil(top + d + 0.5f);
        b1 = std::ceil(bottom - d + 0.5f);
    } else {
        // One row inside the picture at either end, so the band overlaps the picture's edge row
        // instead of leaving a seam.
        t1 = top + 1.0f;
        b1 = bottom - 1.0f;
    }
    // Converts view rows to target rows. A 360 row target under a 720 row view gives 0.5, so rows
    // 73 and 647 become 36 and 323 after truncation.
    const float s = static_cast<float>(targetHeight) / hv;
    const auto width = static_cast<LONG>(std::trunc(static_cast<float>(v->m_uwWidth) * s));
    bands.upper = {0, 0, width, static_cast<LONG>(std::trunc(t1 * s))};
    bands.lower = {0, static_cast<LONG>(std::trunc(b1 * s)), width, static_cast<LONG>(std::trunc(hv * s))};
    bands.valid = true;
    return bands;
}

// Both bands in one clear of the current colour target.
void ClearBands(const Chain& c, const Bands& bands, D3DCOLOR colour) {
    // The clear goes to whichever target is bound, so a caller has to bind the right one first.
    if (!bands.valid) return;
    const D3DRECT rects[2] = {{bands.upper.left, bands.upper.top, bands.upper.right, bands.upper.bottom},
                              {bands.lower.left, bands.lower.top, bands.lower.right, bands.lower.bottom}};
    c.device->Clear(2, rects, D3DCLEAR_TARGET, colour, 1.0f, 0);
}

bool HeightScaled(const Chain& c) { return c.view && std::fabs(c.view->m_fHeight - 1.0f) > 0.001f; }
bool WidthScaled(const Chain& c) { return c.view && std::fabs(c.view->m_fWidth - 1.0f) > 0.001f; }

// ---- Steps -------------------------------------------------------------------------------------------

void DistortionMap(Chain& c) {
    const GDRV_st_PostFrameInput* in = c.input;
    // Without a map or its depth surface the step is left out and distortionDrawn stays false.
    if (!in->m_pstDistortionMap || !in->m_pstDistortionDepth) return;
    IDirect3DSurface9* level = nullptr;
    if (FAILED(in->m_pstDistortionMap->GetSurfaceLevel(0, &level)) || !level) return;
    c.device->SetRenderTarget(0, level);
    c.device->SetDepthStencilSurface(in->m_pstDistortionDepth);
    // The clear runs even when no particles follow, so the map never carries last frame's shapes
    // into the final pass, which binds it on sampler 6.
    c.device->Clear(0, nullptr, D3DCLEAR_TARGET, kNoDistortion, 1.0f, 0);
    if (c.context && c.context->m_ulPostValue) {
        GDRV_fn_vDrawPostParticles(in->m_pstFrameView);
        c.distortionDrawn = true;
    }
    level->Release();
    // The particle draw sets up its own states and textures, so the chain's starting state is put
    // back before the screen quads.
    ResetState(c);
    // The depth surface belongs to the map. Direct3D 9 wants a depth surface at least as large as
    // the colour target, so it is not left bound for the targets that follow; RenderIntoSaved
    // brings the frame's own one back.
    c.device->SetDepthStencilSurface(nullptr);
}

void EnsureTargets(Chain& c) {
    GDRV_st_PostProcess* post = c.post;
    const uint32_t w = c.sceneSize.w, h = c.sceneSize.h;
    if (!post->m_pstBloomA || !post->m_pstLumReduceH) {
        GDRV_fn_bCreatePostRenderTargets(post, w, h);
    } else {
        // One target stands in for the whole set when judging size. For a 1280 by 720 scene the
        // set is rebuilt if this one is narrower than 106 or shorter than 720. A scene that
        // shrinks keeps the larger targets.
        const Size witness = TextureSize(post->m_pstLumReduceH);
        if (witness.w < w / 12 || witness.h < h) {
            GDRV_fn_vReleasePostRenderTargets();
            GDRV_fn_bCreatePostRenderTargets(post, w, h);
        }
    }
    if (!post->m_bTargetsCleared) GDRV_fn_vClearPostTargetsOnce();
}

// The red weight of each tap lowered a little, more for the inner taps: a
// colour fringe along the streak.
void Fringe(float (*weights)[4]) {
    // The amount follows the index modulo 8: taps 0 and 8 lose 0.1, tap 7 loses nothing. With
    // deviation 4 the centre weight is about 0.0997, so its red falls to the 0.01 floor while
    // green and blue keep their value.
    for (uint32_t i = 0; i < kTaps; ++i) {
        const float lowered = weights[i][0] - 0.1f * (1.0f - static_cast<float>(i % 8) / 7.0f);
        weights[i][0] = std::max(lowered, 0.01f);
    }
}

void Glare(Chain& c, float threshold) {
    GDRV_st_PostProcess* post = c.post;
    const GFX_st_PostProcessParams* p = c.params;
    // Mirroring makes taps beyond the edge read reflected picture instead of a smeared border
    // texel. Clamping is restored at the end of the function.
    SetAddress(c, 0, D3DTADDRESS_MIRROR);
    const float length = 2.0f * p->m_fBloomSpread;
    const uint32_t width = TextureSize(post->m_pstBloomA).w;
    IDirect3DTexture9* source = c.scene;
    // For a scaled view just the view's rectangle is stretched over BloomB, so the surroundings of
    // the picture cannot feed the glare.
    if (c.scaled) {
        Pass(c, kCopy, c.scene, post->m_pstBloomB, false, &GDRV_C_WholeScreen, &c.viewRect);
        source = post->m_pstBloomB;
    }
    // Threshold 0.48 gives a scale of about 3.85. At the cap of 0.99215686 it is 255, and a
    // threshold of 1 would divide by zero, so the caller has to clamp before calling.
    const float scale = 2.0f / (1.0f - threshold);
    float bright[16][4] = {};
    bright[15][0] = bright[15][1] = bright[15][2] = scale;
    bright[15][3] = threshold;
    GDRV_fn_vSetPixelShaderConstantF(c.driver, 15, bright[15], 1);
    Pass(c, kBrightPass, source, post->m_pstBloomA, false);

    float o[kTaps], w[kTaps][4], offsets[kTaps][4];
    // The multiplier raises the fourteen side taps but not the centre, so intensity widens and
    // brightens the streak together. The sum is left as it is, not brought back to 1.
    GDRV_fn_bGetGaussianTaps(width, o, w, 4.0f, 2.5f * p->m_fBloomIntensity, 1.0f);
    Fringe(w);
    std::memset(offsets, 0, sizeof offsets);
    // First of two straight passes: sideways, at three quarters of the length that the vertical
    // pass uses.
    for (uint32_t i = 0; i < kTaps; ++i) offsets[i][0] = 0.75f * length * o[i];
    SetOffsets(c, offsets, kTaps);
    SetWeights(c, w, kTaps);
    Pass(c, kGaussian, post->m_pstBloomA, post->m_pstBloomB, true);

    // The tables are built anew because the pass before overwrote the offsets and both passes
    // apply the red fringe to fresh weights.
    GDRV_fn_bGetGaussianTaps(width, o, w, 4.0f, 2.5f * p->m_fBloomIntensity, 1.0f);
    Fringe(w);
    std::memset(offsets, 0, sizeof offsets);
    for (uint32_t i = 0; i < kTaps; ++i) offsets[i][1] = length * o[i];
    SetOffsets(c, offsets, kTaps);
    SetWeights(c, w, kTaps);
    Pass(c, kGaussian, post->m_pstBloomB, post->m_pstBloomA, false);

    // From here on the spacing no longer follows m_fBloomSpread. A later change of the spread
    // still reaches the two straight passes above through length.
    if (!g_bGlareSpacingSet) {
        g_fGlareSpacing = 0.2f * length;
        g_bGlareSpacingSet = true;
    }
    const float s = g_fGlareSpacing;
    // The two chevron passes use the plain intensity without the 2.5 factor, and no red fringe.
    GDRV_fn_bGetGaussianTaps(width, o, w, 4.0f, p->m_fBloomIntensity, 1.0f);
    std::memset(offsets, 0, sizeof offsets);
    for (uint32_t i = 0; i < kTaps; ++i) {
        // Both arms of the chevron lie below the tap.
        offsets[i][0] = 1.33f * s * o[i];
        offsets[i][1] = (i % 2 == 0 ? -1.0f : 1.0f) * s * o[i];
    }
    SetOffsets(c, offsets, kTaps);
    SetWeights(c, w, kTaps);
    Pass(c, kGaussian, post->m_pstBloomA, post->m_pstBloomB, false);

    // The last pass changes the offsets alone and runs with the weights already set for the
    // diagonal one. It ends in BloomA, which the final shader reads on sampler 2, and leaves the
    // diagonal result in BloomB for sampler 7.
    std::memset(offsets, 0, sizeof offsets);
    for (uint32_t i = 0; i < kTaps; ++i) offsets[i][1] = s * o[i];
    SetOffsets(c, offsets, kTaps);
    Pass(c, kGaussian, post->m_pstBloomB, post->m_pstBloomA, false);

    // The blurs spread light past the picture's top and bottom, so those bands are painted black
    // again before the final pass adds the glare.
    if (c.scaled && HeightScaled(c) && RenderInto(c, post->m_pstBloomA))
        ClearBands(c, ViewBands(c, TextureSize(post->m_pstBloomA).h, false), 0);
    SetAddress(c, 0, D3DTADDRESS_CLAMP);
}

// Gaussian passes of shader 8 through the listed targets, alternately
// horizontal and vertical from the first direction given; the first uses
// the first deviation, the others 2.
void GaussianChain(Chain& c, IDirect3DTexture9* const* targets, uint32_t passes, bool horizontalFirst,
                   float firstDeviation, float spread, bool normalise, const GDRV_st_ScreenRect* rect) {
    // Pass n reads targets[n] and writes targets[n + 1], so the list needs passes + 1 entries and
    // two neighbours must not be the same texture. The result is in the last entry.
    for (uint32_t pass = 0; pass < passes; ++pass) {
        float o[kTaps], w[kTaps][4], offsets[kTaps][4];
        GDRV_fn_bGetGaussianTaps(c.sceneSize.w, o, w, pass == 0 ? firstDeviation : 2.0f, 1.0f, 1.0f);
        // The tap weights do not add up to exactly 1. With deviation 4 and multiplier 1 they come
        // to about 0.94, so the blur darkens a little unless each channel is divided by its sum.
        if (normalise) {
            for (uint32_t channel = 0; channel < 4; ++channel) {
                float sum = 0.0f;
                for (uint32_t i = 0; i < kTaps; ++i) sum += w[i][channel];
                if (sum != 0.0f)
                    for (uint32_t i = 0; i < kTaps; ++i) w[i][channel] /= sum;
            }
        }
        // With horizontalFirst true, passes 0 and 2 run sideways and 1 and 3 run down; with false
        // it is the other way round.
        const bool horizontal = (pass % 2 == 0) == horizontalFirst;
        std::memset(offsets, 0, sizeof offsets);
        for (uint32_t i = 0; i < kTaps; ++i) offsets[i][horizontal ? 0 : 1] = o[i] * spread;
        SetOffsets(c, offsets, kTaps);
        SetWeights(c, w, kTaps);
        Pass(c, kGaussian, targets[pass], targets[pass + 1], false, rect, rect);
    }
}

void BindFinalTextures(Chain& c) {
    GDRV_st_PostProcess* post = c.post;
    const GDRV_st_PostFrameInput* in = c.input;
    // Puts back the frame's own target and depth surface. FinalPass may swap the colour target
    // afterwards, but the depth surface stays, and the stencil split needs it.
    RenderIntoSaved(c);
    c.device->SetTexture(0, c.scene);
    SetFilter(c, 0, false);
    SetAddress(c, 0, D3DTADDRESS_CLAMP);
    c.device->SetTexture(1, in->m_pstFinalTexture);
    c.device->SetTexture(2, post->m_pstBloomA);
    SetFilter(c, 2, true);
    c.device->SetTexture(3, in->m_pstCurveTexture);
    SetFilter(c, 3, true);
    c.device->SetTexture(4, in->m_pstHeatTexture);
    SetFilter(c, 4, true);
    SetAddress(c, 4, D3DTADDRESS_CLAMP);
    c.device->SetTexture(5, post->m_pstGodRays);
    c.device->SetTexture(6, in->m_pstDistortionMap);
    // BloomB holds whatever wrote it last: the heat blur if that ran, otherwise a glare or god ray
    // pass.
    c.device->SetTexture(7, post->m_pstBloomB);
    SetFilter(c, 7, true);
}

// Turns fifteen floats in a row, five points per channel, into the three rows that
// GDRV_fn_bBakeCurveTexture takes.
void CurveCopy(const float* source, float (*out)[5]) {
    for (uint32_t channel = 0; channel < 3; ++channel)
        for (uint32_t point = 0; point < 5; ++point) out[channel][point] = source[channel * 5 + point];
}

void FinalConstants(Chain& c) {
    const float s = c.input->m_fSaturation;
    const GFX_st_View* v = c.view;
    const float a = v ? v->m_afRadialBlur[0] : 0.0f;
    const float b = v ? v->m_afRadialBlur[1] : 0.0f;
    const float cc = v ? v->m_afRadialBlur[2] : 0.0f;
    const float outer = (b + cc) * (b + cc);
    const float godRays = c.context ? c.context->m_fSunShaftLevel : 0.0f;
    // Positive and negative saturation go into separate slots: 0.25 becomes 1.25 and 0, while
    // -0.25 becomes 1 and 0.25. The radial blur values are sent as squares: b 0.3 and cc 0.2 give
    // 0.09, 0.25 and their difference 0.16.
    const float constants[12] = {s >= 0.0f ? 1.0f + s : 1.0f,
                                 s >= 0.0f ? 0.0f : -s,
                                 godRays,
                                 b * b,
                                 outer,
                                 outer - b * b,
                                 a != 0.0f ? b / a : 0.0f,  // no aspect given: no stretch rather than a NaN
                                 0.0f,
                                 1.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f};
    GDRV_fn_vSetPixelShaderConstantF(c.driver, 0, constants, 3);
    // The order is fixed by the shader's boolean registers: distortion drawn, god rays drawn,
    // radial blur wanted.
    const BOOL bools[3] = {c.distortionDrawn, c.godRays, v && v->m_ucRadialBlur ? TRUE : FALSE};
    GDRV_fn_vSetPixelShaderConstantB(c.driver, 0, bools, 3);
}

// The final shader, with what it reads beyond the common set-up.
uint32_t ChooseFinalShader(Chain& c) {
    const GDRV_st_PostFrameInput* in = c.input;
    GDRV_st_PostProcess* post = c.post;
    // This global picks the heat shaders ahead of the other choices, whatever the view's flags
    // say.
    if (GDRV_g_bNoShadowPass) {
        const float heat[4] = {0.9f, 4.4f, 0.44f, c.view ? c.view->m_fHeatBrightness : 0.0f};
        GDRV_fn_vSetPixelShaderConstantF(c.driver, 18, heat, 1);
        if (!in->m_bGlare) return kFinalHeat;
        // Replaces what BindFinalTextures put on samplers 3 to 6, so this has to run after it.
        // Samplers 5 and 6 both get BloomB, where the heat blur leaves its result.
        c.device->SetTexture(3, post->m_pstRampTexture);
        GDRV_fn_vBindNoiseTextureA(4);
        c.device->SetTexture(5, post->m_pstBloomB);
        c.device->SetTexture(6, post->m_pstBloomB);
        // Two fresh random numbers per frame move the noise about. They overwrite register 0,
        // which FinalConstants filled a moment before, so the two calls cannot change places.
        const float r1 = static_cast<float>(CRT_rand()) / 32767.0f;
        const float r2 = static_cast<float>(CRT_rand()) / 32767.0f;
        const float noise[4] = {r1, r2, 0.05f, 0.05f};
        GDRV_fn_vSetPixelShaderConstantF(c.driver, 0, noise, 1);
        return kFinalHeatView;
    }
    if (!in->m_bGlare) return kFinalCopy;
    if (c.view && (c.view->m_ulPostFlags & GFX_k_ViewPostVariantFinal)) return kFinalVariant;
    // The block stores saturation in percent: 100 becomes 1.0. The stencil split later puts 1.0
    // into the same register for its second half.
    const float saturation[4] = {0.01f * c.params->m_afSaturation[0], 0.01f * c.params->m_afSaturation[1],
                                 0.01f * c.params->m_afSaturation[2], 1.0f};
    GDRV_fn_vSetPixelShaderConstantF(c.driver, 35, saturation, 1);
    return kFinalMain;
}

bool ViewFlag(const Chain& c, uint32_t bit) { return c.view && (c.view->m_ulPostFlags & bit); }
bool ExtraPasses(const Chain& c) { return c.view && c.view->m_ucExtraPasses; }

void FinalPass(Chain& c) {
    GDRV_st_PostProcess* post = c.post;
    const GDRV_st_PostFrameInput* in = c.input;
    BindFinalTextures(c);
    float curve[3][5];
    // The view's own curves win over the frame's curve source. With neither, the curve texture
    // keeps what was baked into it before.
    if (c.flags & kBlockCurve) {
        CurveCopy(c.params->m_afColorCurves, curve);
        GDRV_fn_bBakeCurveTexture(in->m_pstCurveTarget, curve);
    } else if (in->m_pstCurveSource) {
        GDRV_fn_bBakeCurveTexture(in->m_pstCurveTarget, in->m_pstCurveSource);
    }
    FinalConstants(c);
    const uint32_t shader = ChooseFinalShader(c);

    // The target depends on who reads the picture next, since a later pass cannot sample the
    // surface it draws to. The first match wins: motion blur together with zoom blur goes to
    // SceneB, zoom blur alone to SceneA, and with no follow-up it goes straight to the frame's
    // target. If the texture is missing, the target bound by BindFinalTextures stays.
    if ((c.flags & (kDepthOfField | kStencilBlur | kMotionBlur | kDistortion)) ||
        ViewFlag(c, GFX_k_ViewPostDepthOfField))
        RenderInto(c, TextureOf(post->m_pstSceneB));
    else if ((c.flags & kZoomBlur) || ViewFlag(c, GFX_k_ViewPostVariantFinal) || ExtraPasses(c))
        RenderInto(c, TextureOf(post->m_pstSceneA));
    else
        RenderIntoSaved(c);
    GDRV_fn_vSetPostShaderPair(shader, post);

    const int32_t mode = c.params->m_lVisionMode;
    if ((c.flags & kBlockCurve) && (mode == 1 || mode == 2)) {
        // The stencil splits the picture between the view's curve and the
        // neutral set's.
        GDRV_fn_vSetRenderState(c.driver, D3DRS_STENCILENABLE, TRUE);
        // Keeping the stencil values and masking writes matters because the second quad tests the
        // same bits as the first.
        GDRV_fn_vSetStencilOps(c.driver, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
        GDRV_fn_vSetStencilWriteMask(c.driver, 0);
        // Mode 1 gives the view's curve to pixels whose stencil has the bit set and the neutral
        // curve to the others; mode 2 swaps them. The two tests are opposites, so a pixel is drawn
        // by one quad and not by both.
        const uint32_t first = mode == 1 ? D3DCMP_EQUAL : D3DCMP_NOTEQUAL;
        GDRV_fn_vSetStencilFunc(c.driver, first, kStencilSplitBit, kStencilSplitBit);
        GDRV_fn_vDrawScreenQuad(&c.viewRect, &c.viewRect, &GDRV_C_WholeScreen, &GDRV_C_WholeScreen);
        const float plain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        GDRV_fn_vSetPixelShaderConstantF(c.driver, 35, plain, 1);
        // The same texture is refilled between the two quads, so this bake must stay after the
        // first draw and before the second.
        if (c.block) {
            CurveCopy(c.block->m_stNeutral.m_afColorCurves, curve);
            GDRV_fn_bBakeCurveTexture(in->m_pstCurveTarget, curve);
        }
        GDRV_fn_vSetStencilFunc(c.driver, mode == 1 ? D3DCMP_NOTEQUAL : D3DCMP_EQUAL, kStencilSplitBit,
                                kStencilSplitBit);
        GDRV_fn_vDrawScreenQuad(&c.viewRect, &c.viewRect, &GDRV_C_WholeScreen, &GDRV_C_WholeScreen);
        GDRV_fn_vSetRenderState(c.driver, D3DRS_STENCILENABLE, FALSE);
    } else {
        GDRV_fn_vDrawScreenQuad(&c.viewRect, &c.viewRect, &GDRV_C_WholeScreen, &GDRV_C_WholeScreen);
    }
}

IDirect3DTexture9* DepthTexture(const Chain& c) {
    return c.context ? TextureOf(c.context->m_pstScreenTexture) : nullptr;
}

void ViewDepthOfField(Chain& c) {
    GDRV_st_PostProcess* post = c.post;
    // Four passes walk SceneB, BloomA, BloomB, BloomA, BloomB, leaving a blurred copy in BloomB
    // and SceneB untouched as the sharp one. This overwrites the glare, so it has to follow the
    // final pass that consumed it.
    IDirect3DTexture9* chain[5] = {TextureOf(post->m_pstSceneB), post->m_pstBloomA, post->m_pstBloomB,
                                   post->m_pstBloomA, post->m_pstBloomB};
    GaussianChain(c, chain, 4, true, 4.0f, 1.0f, false, &GDRV_C_WholeScreen);
    // The same test FinalPass uses for SceneA: the picture goes there when something after this
    // still has to read it, otherwise to the frame's target.
    const bool intoSceneA = ViewFlag(c, GFX_k_ViewPostVariantFinal) || ExtraPasses(c);
    if (intoSceneA) RenderInto(c, TextureOf(post->m_pstSceneA));
    else RenderIntoSaved(c);
    GDRV_fn_vSetPostShaderPair(kViewDepthOfField, post);
    c.device->SetTexture(0, TextureOf(post->m_pstSceneB));
    c.device->SetTexture(1, DepthTexture(c));
    c.device->SetTexture(2, post->m_pstBloomB);
    const float* focus = c.context ? c.context->m_afDepthOfFieldFocus : nullptr;
    const float focusValues[4] = {focus ? focus[0] : 0.0f, focus ? focus[1] : 0.0f, focus ? focus[2] : 0.0f, 0.0f};
    GDRV_fn_vSetPixelShaderConstantF(c.driver, 0, focusValues, 1);
    GDRV_fn_vDrawScreenQuad(&c.viewRect, &c.viewRect);
}

void MotionBlur(Chain& c) {
    GDRV_st_PostProcess* post = c.post;
    const GFX_st_PostProcessParams* p = c.params;
    const float length = 2.1f * p->m_fGroup4BlurSize;
    const bool motion = (c.flags & kMotionBlur) && length > 0.01f;
    const bool camera = (c.flags & kDistortion) && p->m_fDistortionBlur > 0.0f;
    // Nothing is blurred unless one of the groups is on with a real amount. For motion that means
    // m_fGroup4BlurSize above roughly 0.0048, since 2.1 times it must pass 0.01.
    if (!motion && !camera) return;
    IDirect3DTexture9* thirdA = TextureOf(post->m_pstThirdA);
    IDirect3DTexture9* thirdB = TextureOf(post->m_pstThirdB);
    SetFilter(c, 0, true);
    SetAddress(c, 0, D3DTADDRESS_CLAMP);
    // Across into ThirdB, then down into ThirdA. Ending in ThirdA matters because Composite reads
    // that one.
    GDRV_fn_vSetDirectionalBlurTaps(1, 0, length, p->m_fDistortionBlur);
    Pass(c, kVelocityBlur, thirdA, thirdB, true, &c.viewRect, &c.viewRect);
    GDRV_fn_vSetDirectionalBlurTaps(0, 1, length, p->m_fDistortionBlur);
    if (!c.scaled) {
        Pass(c, kVelocityBlur, thirdB, thirdA, true, &c.viewRect, &c.viewRect);
        return;
    }
    const Size third = TextureSize(thirdA);
    // Guards the divisions by w3 and h3 below when the texture is missing.
    if (!third.w || !third.h) return;
    const Bands bands = ViewBands(c, third.h, true);
    const float w3 = static_cast<float>(third.w), h3 = static_cast<float>(third.h);
    const GDRV_st_ScreenRect& r = c.viewRect;
    // The second pass is limited to the part between the two bands, which are dealt with
    // separately.
    const GDRV_st_ScreenRect inner{std::max(r.m_fLeft, 0.0f), std::max(r.m_fTop, bands.upper.bottom / h3),
                                   std::min(r.m_fRight, bands.upper.right / w3),
                                   std::min(r.m_fBottom, bands.lower.top / h3)};
    Pass(c, kVelocityBlur, thirdB, thirdA, true, &inner, &c.viewRect);
    const bool onlyWidth = WidthScaled(c) && !HeightScaled(c);
    const bool onlyHeight = HeightScaled(c) && !WidthScaled(c);
    // The mask affects the quads that follow, not the clear, because Direct3D 9 clears ignore it.
    // The bands are thus set to kNoMotion in full, then get blurred values in green alone if just
    // the width is scaled, in red alone if just the height is, and in all four channels otherwise.
    GDRV_fn_vSetColorWriteEnable(c.driver, onlyWidth    ? D3DCOLORWRITEENABLE_GREEN
                                           : onlyHeight ? D3DCOLORWRITEENABLE_RED
                                                        : 0xF);
    ClearBands(c, bands, kNoMotion);
    for (const RECT& band : {bands.upper, bands.lower}) {
        const GDRV_st_ScreenRect rect{band.left / w3, band.top / h3, band.right / w3, band.bottom / h3};
        // Shader, source ThirdB and target ThirdA are still bound from the pass above, so these
        // quads continue that same pass inside the bands.
        GDRV_fn_vDrawScreenQuad(&rect, &rect);
    }
    GDRV_fn_vSetColorWriteEnable(c.driver, 0xF);
}

void StencilBlur(Chain& c) {
    const GFX_st_PostProcessParams* p = c.params;
    GDRV_st_StencilBlur blur{};
    blur.m_ulEffectFlags = c.flags;
    blur.m_fWidthX = p->m_fBlurStrengthX;
    blur.m_fWidthY = p->m_fBlurStrengthY;
    blur.m_ucBoxX = p->m_ucBlurKernelX;
    blur.m_ucBoxY = p->m_ucBlurKernelY;
    blur.m_lStencilMode = p->m_lBlurMode;
    // The first timer and duration of the block drive the fade. A view without a block has
    // neither, so both are sent as 0.
    blur.m_fFadeTimer = c.block ? c.block->m_afElapsed[0] : 0.0f;
    blur.m_fFadeLength = c.block ? c.block->m_afDuration[0] : 0.0f;
    GDRV_fn_vStencilMaskedBlur(c.savedTarget, &c.viewRect, static_cast<float>(c.sceneSize.w),
                               static_cast<float>(c.sceneSize.h), &blur);
}

void DepthOfField(Chain& c) {
    GDRV_st_PostProcess* post = c.post;
    const GFX_st_PostProcessParams* p = c.params;
    // The first step reads the picture from SceneB and the scene depth, and writes the blur amount
    // result into BloomB, the start of the chain below.
    if (RenderInto(c, post->m_pstBloomB)) {
        GDRV_fn_vSetPostShaderPair(kBlurAmount, post);
        c.device->SetTexture(0, TextureOf(post->m_pstSceneB));
        c.device->SetTexture(1, DepthTexture(c));
        const GDRV_st_DepthOfField dof{p->m_fNearBlurAmount, p->m_fNearBlurStart, p->m_fNearBlurEnd,
                                       p->m_fFarBlurAmount,  p->m_fFarBlurStart, p->m_fFarBlurEnd,
                                       p->m_fBlurBorderSize};
        GDRV_fn_vSetDepthOfFieldConstants(&dof, c.input->m_fNear, c.input->m_fFar);
        GDRV_fn_vDrawScreenQuad(&c.viewRect, &c.viewRect);
    }
    IDirect3DTexture9* chain[5] = {post->m_pstBloomB, post->m_pstBloomA, post->m_pstBloomB, post->m_pstBloomA,
                                   post->m_pstBloomB};
    // Normalised here, so four passes in a row do not darken the result; m_fDofB stretches the tap
    // spacing. Four passes from BloomB end in BloomB again, where Composite picks it up.
    GaussianChain(c, chain, 4, true, 4.0f, p->m_fDofB, true, &GDRV_C_WholeScreen);
    if (c.scaled && HeightScaled(c) && RenderInto(c, post->m_pstBloomB))
        ClearBands(c, ViewBands(c, TextureSize(post->m_pstBloomB).h, false), 0);
}

void Composite(Chain& c) {
    GDRV_st_PostProcess* post = c.post;
    const GFX_st_PostProcessParams* p = c.params;
    const uint32_t f = c.flags;
    RenderIntoSaved(c);
    c.device->SetTexture(0, TextureOf(post->m_pstThirdA));
    // Matches the choice in FinalPass for zoom blur alone and for zoom together with motion blur
    // or distortion.
    const bool zoomOnly = (f & kZoomBlur) && !(f & (kMotionBlur | kDistortion));
    c.device->SetTexture(1, TextureOf(zoomOnly ? post->m_pstSceneA : post->m_pstSceneB));
    for (uint32_t sampler : {0u, 1u, 3u}) SetFilter(c, sampler, true);
    SetAddress(c, 0, D3DTADDRESS_CLAMP);
    SetAddress(c, 3, D3DTADDRESS_CLAMP);
    // Zoom and distortion can look past the picture's edge; mirroring fills that with reflected
    // picture instead of a stretched border.
    SetAddress(c, 1, D3DTADDRESS_MIRROR);
    GDRV_fn_vSetPostShaderPair(kComposite, post);
    const BOOL bools[4] = {(f & (kMotionBlur | kZoomBlur | kDistortion)) ? TRUE : FALSE, FALSE,
                           (f & kDepthOfField) ? TRUE : FALSE, FALSE};
    GDRV_fn_vSetPixelShaderConstantB(c.driver, 0, bools, 4);
    const bool distortion = (f & kDistortion) != 0;
    const bool motion = (f & kMotionBlur) != 0;
    const bool zoom = (f & kZoomBlur) && p->m_fZoomStrength > 0.0f;
    // A group that is off sends zeros for its values, so leftovers in the parameter set have no
    // effect. A zoom strength of 20 becomes 0.1, and a strength of 0 counts as no zoom.
    const float constants[8] = {distortion ? p->m_fDistortionScaleX : 0.0f,
                                distortion ? p->m_fDistortionScaleY : 0.0f,
                                motion ? 0.5f : 0.0f,
                                motion ? 0.5f : 0.0f,
                                zoom ? p->m_fZoomCenterX : 0.0f,
                                zoom ? p->m_fZoomCenterY : 0.0f,
                                zoom ? 0.005f * p->m_fZoomStrength : 0.0f,
                                zoom ? 0.75f : 0.0f};
    GDRV_fn_vSetPixelShaderConstantF(c.driver, 0, constants, 2);
    if (f & kDepthOfField) c.device->SetTexture(3, post->m_pstBloomB);
    GDRV_fn_vDrawScreenQuad(&c.viewRect, &c.viewRect, &c.viewRect, &c.viewRect);
    // Must come after the quad, which reads ThirdA. Clearing here gives the next frame's motion
    // data a fresh start.
    if (motion || distortion) GDRV_fn_vClearThirdTargets(0, (p->m_ulFlags & kBlueOffAfterComposite) ? 1 : 0);
}

}  // namespace

// ---- Helpers of the chain --------------------------------------------------------------------------

bool GDRV_fn_bGetGaussianTaps(uint32_t ulSize, float afOffsets[15], float afWeights[15][4], float fDeviation,
                              float fMultiplier, float fScale) {
    constexpr float kTwoPi = 6.283185307179586f;
    // The deviation must not be 0, as it is divided by here and in the exponent below. Deviation 2
    // gives a centre weight of about 0.1995.
    const float g0 = 1.0f / std::sqrt(kTwoPi * fDeviation * fDeviation);
    // A size of 0 counts as 1, which avoids a division by zero when a texture could not be
    // queried.
    const float size = ulSize ? static_cast<float>(ulSize) : 1.0f;
    afOffsets[0] = 0.0f;
    for (float& w : afWeights[0]) w = g0;
    for (uint32_t k = 1; k <= 7; ++k) {
        const float fk = static_cast<float>(k);
        const float weight = fMultiplier * g0 * std::exp(-fk * fk / (2.0f * fDeviation * fDeviation));
        // Pairs sit side by side: indices 1 and 2 are plus and minus one texel, 13 and 14 plus and
        // minus seven. Glare relies on this, using odd and even indices to tell the two sides
        // apart.
        afOffsets[2 * k - 1] = fk * fScale / size;
        afOffsets[2 * k] = -afOffsets[2 * k - 1];
        for (uint32_t channel = 0; channel < 4; ++channel)
            afWeights[2 * k - 1][channel] = afWeights[2 * k][channel] = weight;
    }
    return true;
}

// Rows run top to bottom and left to right, so entry 4 is the centre with offset 0. A size of 0 is
// taken as 1.
void GDRV_fn_vSetSampleOffsets3x3(float afOut[9][4], uint32_t ulWidth, uint32_t ulHeight) {
    const float dx = 1.0f / static_cast<float>(ulWidth ? ulWidth : 1);
    const float dy = 1.0f / static_cast<float>(ulHeight ? ulHeight : 1);
    uint32_t n = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            afOut[n][0] = static_cast<float>(i) * dx;
            afOut[n][1] = static_cast<float>(j) * dy;
            afOut[n][2] = afOut[n][3] = 0.0f;
            ++n;
        }
}

void GDRV_fn_vClearTargetBorder(const GDRV_st_ScreenRect* pstRect, uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    auto left = static_cast<LONG>(pstRect->m_fLeft * static_cast<float>(ulWidth));
    auto right = static_cast<LONG>(pstRect->m_fRight * static_cast<float>(ulWidth));
    auto top = static_cast<LONG>(pstRect->m_fTop * static_cast<float>(ulHeight));
    auto bottom = static_cast<LONG>(pstRect->m_fBottom * static_cast<float>(ulHeight));
    // A rectangle may be given mirrored. Ordering the edges keeps the bands from being built
    // inside out.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const LONG b = kBorder;
    // Each band goes 32 pixels outward and one pixel inward. For a left edge at 100 and a right
    // edge at 300 the side bands cover 68 to 101 and 299 to 332. Because of that inner pixel the
    // clear must come before the picture is drawn, not after.
    const D3DRECT bands[4] = {{left - b, top, left + 1, bottom},
                              {right - 1, top, right + b, bottom},
                              {left - b, top - b, right + b, top + 1},
                              {left - b, bottom - 1, right + b, bottom + b}};
    driver->m_pstDevice->Clear(4, bands, D3DCLEAR_TARGET, 0, 1.0f, 0);
}

bool GDRV_fn_bBakeCurveTexture(IDirect3DTexture9* pstTexture, const float (*pafCurve)[5]) {
    if (!pstTexture || !pafCurve) return false;
    D3DLOCKED_RECT locked{};
    if (FAILED(pstTexture->LockRect(0, &locked, nullptr, 0))) return false;
    // A quarter of 255: five points make four segments across the 256 texels.
    constexpr float kSpacing = 63.75f;
    auto* texels = static_cast<uint8_t*>(locked.pBits);
    for (uint32_t x = 0; x < 256; ++x) {
        const float position = static_cast<float>(x);
        // Texel 255 falls exactly on 4.0, which would read past the last point. Held to segment 3
        // it gets f = 1, so it lands on the fifth point itself.
        const uint32_t segment = std::min(static_cast<uint32_t>(position / kSpacing), 3u);
        // Example: texel 100 is in segment 1 with f about 0.569; between points 64 and 128 that
        // gives 100.4, stored as 100.
        const float f = (position - kSpacing * static_cast<float>(segment)) / kSpacing;
        for (uint32_t channel = 0; channel < 3; ++channel) {
            const float* points = pafCurve[channel];
            // The points are on the texel scale (0-255) already.
            float value = points[segment] + (points[segment + 1] - points[segment]) * f;
            value = std::clamp(value, 0.0f, 255.0f);
            // Channel 0 goes to byte 2 and channel 2 to byte 0, with alpha in byte 3, so the
            // texture must have four bytes per texel in that order. Adding 0.5 rounds to nearest.
            texels[x * 4 + (2 - channel)] = static_cast<uint8_t>(value + 0.5f);
        }
        texels[x * 4 + 3] = 255;
    }
    pstTexture->UnlockRect(0);
    return true;
}

void GDRV_fn_vRenderGodRays(const GDRV_st_PostFrameInput* pstInput, float fThreshold) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    GDRV_st_PostProcess* post = &GDRV_g_stPostProcess;
    if (!driver || !driver->m_pstDevice || !pstInput || !pstInput->m_pstScene) return;
    // The fields left at zero are not read by Pass, the one Chain helper called directly from
    // here.
    Chain c{};
    c.driver = driver;
    c.device = driver->m_pstDevice;
    c.post = post;
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    GDRV_fn_vSetAlphaTestEnable(driver, 0);
    const float threshold[4] = {fThreshold, 0.0f, 0.0f, 0.0f};
    GDRV_fn_vSetPixelShaderConstantF(driver, 0, threshold, 1);
    // The mask goes into BloomB, so the glare has to run after this function: it overwrites
    // BloomB, while the finished rays rest in their own target.
    Pass(c, kGodRayMask, TextureOf(pstInput->m_pstScene), post->m_pstBloomB, true);
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    const float sx = context ? context->m_stSunScreenPos[0] : 0.0f;
    const float sy = context ? context->m_stSunScreenPos[1] : 0.0f;
    // Turns the sun's position from -1..1 into texture coordinates, with y flipped: the centre
    // gives 0.5, 0.5 and sy = 1 gives 0, the top row.
    const float sun[4] = {0.5f * (sx + 1.0f), 0.5f - 0.5f * sy, 0.0f, 0.0f};
    const float limit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GDRV_fn_vSetBlendMode(driver, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    for (uint32_t pass = 0; pass < 5; ++pass) {
        const float alpha[4] = {pass == 0 ? 1.0f : 0.5f, 0.0f, 0.0f, 0.0f};
        const float amount[4] = {static_cast<float>(pass + 1) * 0.005f, 0.0f, 0.0f, 0.0f};
        GDRV_fn_vSetPixelShaderConstantF(driver, 0, alpha, 1);
        GDRV_fn_vSetPixelShaderConstantF(driver, 1, sun, 1);
        GDRV_fn_vSetPixelShaderConstantF(driver, 2, amount, 1);
        GDRV_fn_vSetPixelShaderConstantF(driver, 3, limit, 1);
        // The first pass overwrites the god ray target, which still holds an earlier frame. The
        // later ones blend over what is there.
        GDRV_fn_vSetAlphaBlendEnable(driver, pass == 0 ? 0 : 1);
        const bool even = pass % 2 == 0;
        // The two textures swap roles each time. With five passes the last one, number 4, writes
        // m_pstGodRays, which the final pass binds on sampler 5; an even number of passes would
        // end in the wrong texture.
        Pass(c, kSunRays, even ? post->m_pstBloomB : post->m_pstGodRays, even ? post->m_pstGodRays : post->m_pstBloomB,
             true);
    }
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
}

void GDRV_fn_vRenderHeatBlur(const GDRV_st_PostFrameInput* pstInput) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    GDRV_st_PostProcess* post = &GDRV_g_stPostProcess;
    if (!driver || !driver->m_pstDevice || !pstInput || !pstInput->m_pstScene) return;
    Chain c{};
    c.driver = driver;
    c.device = driver->m_pstDevice;
    c.post = post;
    IDirect3DTexture9* scene = TextureOf(pstInput->m_pstScene);
    c.sceneSize = TextureSize(scene);
    const Size target = TextureSize(post->m_pstBloomB);
    if (!target.w || !target.h) return;
    // The blurred third sits in the middle of its target, with the border
    // around it for the blurs to run out on.
    const float w3 = static_cast<float>(c.sceneSize.w / 3), h3 = static_cast<float>(c.sceneSize.h / 3);
    const float tw = static_cast<float>(target.w), th = static_cast<float>(target.h);
    const float left = std::floor((tw - w3) * 0.5f), top = std::floor((th - h3) * 0.5f);
    const GDRV_st_ScreenRect area{left / tw, top / th, (left + w3) / tw, (top + h3) / th};
    float offsets[9][4];
    GDRV_fn_vSetSampleOffsets3x3(offsets, c.sceneSize.w, c.sceneSize.h);
    SetOffsets(c, offsets, 9);
    // Clears the ring round the area so that blur taps reaching outside it find black, not
    // leftovers. The quad drawn next covers the one pixel by which the clear reaches into the
    // area.
    if (RenderInto(c, post->m_pstBloomB)) GDRV_fn_vClearTargetBorder(&area, target.w, target.h);
    Pass(c, kHeatFirstPass, scene, post->m_pstBloomB, false, &area, &GDRV_C_WholeScreen);
    // Down first into HeatA, then across back into BloomB. The area and sizes come from BloomB, so
    // HeatA has to match its dimensions.
    IDirect3DTexture9* steps[3] = {post->m_pstBloomB, post->m_pstHeatA, post->m_pstBloomB};
    for (uint32_t pass = 0; pass < 2; ++pass) {
        float o[kTaps], w[kTaps][4], tapOffsets[kTaps][4];
        GDRV_fn_bGetGaussianTaps(c.sceneSize.w, o, w, 2.0f, 1.0f, 1.0f);
        std::memset(tapOffsets, 0, sizeof tapOffsets);
        for (uint32_t i = 0; i < kTaps; ++i) tapOffsets[i][pass == 0 ? 1 : 0] = o[i];
        SetOffsets(c, tapOffsets, kTaps);
        SetWeights(c, w, kTaps);
        if (RenderInto(c, steps[pass + 1])) GDRV_fn_vClearTargetBorder(&area, target.w, target.h);
        Pass(c, kGaussian, steps[pass], steps[pass + 1], false, &area, &area);
    }
}

bool GDRV_fn_bDrawScanlineOverlay(const GDRV_st_ScreenRect* pstView, uint32_t ulViewHeight) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    GDRV_st_PostProcess* post = &GDRV_g_stPostProcess;
    if (!driver || !driver->m_pstDevice || !post->m_pstScanlineTexture) return false;
    IDirect3DDevice9* device = driver->m_pstDevice;
    GDRV_fn_vSetPostShaderPair(kScanlinePattern, post);
    device->SetTexture(0, post->m_pstScanlineTexture);
    GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    GDRV_fn_vSetAlphaBlendEnable(driver, 1);
    // Source times destination colour plus zero: the pattern multiplies the picture, so white
    // texels leave it unchanged and darker ones dim it.
    GDRV_fn_vSetBlendMode(driver, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
    GDRV_fn_vSetRenderState(driver, D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    // The 16-pixel pattern repeats down the view.
    const GDRV_st_ScreenRect texture{0.0f, 0.0f, 1.0f, static_cast<float>(ulViewHeight) / 16.0f};
    GDRV_fn_vDrawScreenQuad(pstView, &texture);
    GDRV_fn_vSetAlphaBlendEnable(driver, 0);
    return true;
}

// ---- The chain ---------------------------------------------------------------------------------------

void GDRV_fn_vPostProcessFrame(const GDRV_st_PostFrameInput* pstInput) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!pstInput || !driver || !driver->m_pstDevice) return;
    // A missing scene ends the chain before any state changes.
    IDirect3DTexture9* scene = TextureOf(pstInput->m_pstScene);
    if (!scene) return;

    static GFX_st_PostProcessParams s_stDefaults;  // a view without a block takes the defaults
    static bool s_bDefaultsSet = false;
    if (!s_bDefaultsSet) {
        GFX_fn_vInitPostProcessParams(&s_stDefaults);
        s_bDefaultsSet = true;
    }

    Chain c{};
    c.driver = driver;
    c.device = driver->m_pstDevice;
    c.post = &GDRV_g_stPostProcess;
    c.context = GDRV_g_pstRenderer;
    c.input = pstInput;
    c.view = pstInput->m_pstView;
    c.block = c.view ? c.view->m_pstPostProcess : nullptr;
    c.params = c.block ? &c.block->m_stCurrent : &s_stDefaults;
    c.flags = c.params->m_ulEnabledGroups;
    // Tolerance of 0.01, so rounding in a full-size view does not turn on the band handling.
    c.scaled = (c.flags & kDistortion) && c.view &&
               (std::fabs(c.view->m_fWidth - 1.0f) > 0.01f || std::fabs(c.view->m_fHeight - 1.0f) > 0.01f);
    c.scene = scene;
    c.sceneSize = TextureSize(scene);
    // A scene whose size could not be read counts as 1 by 1, which keeps the view rectangle
    // finite.
    const float sw = c.sceneSize.w ? static_cast<float>(c.sceneSize.w) : 1.0f;
    const float sh = c.sceneSize.h ? static_cast<float>(c.sceneSize.h) : 1.0f;
    c.viewRect = {pstInput->m_uwLeft / sw, pstInput->m_uwTop / sh, pstInput->m_uwRight / sw,
                  pstInput->m_uwBottom / sh};
    c.post->m_pDevice = c.device;
    GDRV_g_pstPostFrameInput = pstInput;
    ++GDRV_g_ulPostFramesProcessed;

    ResetState(c);
    // Has to happen before DistortionMap binds its own surfaces, or the chain would save and
    // restore the wrong ones.
    c.device->GetRenderTarget(0, &c.savedTarget);
    c.device->GetDepthStencilSurface(&c.savedDepth);

    DistortionMap(c);
    if (!GDRV_g_pstCheckerTexture) GDRV_g_pstCheckerTexture = GDRV_fn_pstCreateCheckerTexture(c.device);
    // Before the first pass that uses the module's targets, as it may replace them all when the
    // scene has grown.
    EnsureTargets(c);
    if (c.flags & kHeatView) GDRV_fn_bFillRampTexture(c.post->m_pstRampTexture);
    if (c.flags & kScanlines) GDRV_fn_bFillScanlineTexture(c.post->m_pstScanlineTexture);

    if (pstInput->m_bGlare || pstInput->m_bGlareAlt) {
        // God rays before glare: both work in BloomB and the glare may overwrite it freely once
        // the rays are done.
        if (c.context && c.context->m_fSunShaftLevel > kGodRayStrengthFloor) {
            GDRV_fn_vRenderGodRays(pstInput, c.params->m_fGroup5B);
            c.godRays = true;
        }
        // Example: a bloom threshold of 2 becomes 0.48. The cap keeps Glare's scale at 255 at
        // most.
        const float threshold = std::min(0.24f * c.params->m_fBloomThreshold, kMaxThreshold);
        if (c.params->m_fBloomIntensity > kGlareStrengthFloor) {
            Glare(c, threshold);
        } else if (RenderInto(c, c.post->m_pstBloomA)) {
            // The final pass samples BloomA whether or not glare ran, so an old frame's glare is
            // wiped to black here.
            c.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        }
    }
    // After the glare, because it leaves its result in BloomB, which the glare would overwrite.
    if (c.flags & kHeatView) GDRV_fn_vRenderHeatBlur(pstInput);

    // From here the order follows the data: the final pass writes the picture to a scene texture,
    // the blurs prepare ThirdA and BloomB from it or beside it, and Composite joins them into the
    // frame's target.
    FinalPass(c);
    if (ViewFlag(c, GFX_k_ViewPostDepthOfField)) ViewDepthOfField(c);
    MotionBlur(c);
    if (c.flags & kStencilBlur) StencilBlur(c);
    if (c.flags & kDepthOfField) DepthOfField(c);
    if (c.flags & (kDepthOfField | kMotionBlur | kZoomBlur | kDistortion)) Composite(c);

    // Releases the distortion map from its sampler, since it is a render target again at the start
    // of the next frame.
    c.device->SetTexture(6, nullptr);
    if (c.flags & kScanlines) {
        // The overlay multiplies whatever is bound, so the frame's own target is bound first and
        // this comes after the passes that write the picture.
        RenderIntoSaved(c);
        // Unsigned subtraction would wrap to a huge height if bottom lay above top, so that case
        // gives 0.
        const uint32_t viewHeight = pstInput->m_uwBottom > pstInput->m_uwTop ? pstInput->m_uwBottom - pstInput->m_uwTop : 0;
        GDRV_fn_bDrawScanlineOverlay(&c.viewRect, viewHeight);
    }

    // Hands the caller back the target and depth surface it had bound; the references are dropped
    // only after that.
    RenderIntoSaved(c);
    for (DWORD sampler = 0; sampler < 4; ++sampler) c.device->SetTexture(sampler, nullptr);
    SetFilter(c, 7, false);
    if (c.savedTarget) c.savedTarget->Release();
    if (c.savedDepth) c.savedDepth->Release();
}
