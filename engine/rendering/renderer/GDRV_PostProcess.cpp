/*
 * Makes, clears and releases the render targets and lookup textures of the full-screen passes, and
 * draws the quad those passes use. Nearly everything hangs off one global record, which
 * GDRV_fn_vInitPostProcess prepares and, when GDRV_g_bUseHDR is set, fills with targets. Init also
 * hands the driver two callbacks, so that the targets are released before a device reset and made
 * again afterwards with the new size. Creation leaves the lookup textures without content: the
 * noise is written on its first bind, while ramp and scanlines have their own fill functions.
 * Flags in the record tell whether noise, cleared targets and shaders are still valid, and they go
 * back to zero when their resources are replaced.
 */
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/renderer/detail/GDRV_SupportPasses.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/kernel/kernel_api.h"

GDRV_st_PostProcess GDRV_g_stPostProcess{};
// Size shared by the small targets, written at each target creation and at least 1 in both
// directions.
uint32_t GDRV_g_ulPostSmallWidth = 0;
uint32_t GDRV_g_ulPostSmallHeight = 0;
// Kept outside the record, but released together with its targets.
IDirect3DTexture9* GDRV_g_pstCheckerTexture = nullptr;

namespace {

constexpr uint32_t kRampWidth = 256;
constexpr uint32_t kRampHeight = 16;
constexpr uint32_t kScanlineSize = 16;
constexpr uint32_t kNoiseSize = 64;
constexpr uint32_t kCheckerSize = 64;
constexpr uint32_t kThirdBorder = 32;  // pixels around the blurred third on which the blurs may run out

// Makes a one-level texture that the caller owns, or gives null. Render targets must live in the
// default pool, which has to be emptied before a device reset. The others are managed, so they can
// be locked and filled by the CPU.
IDirect3DTexture9* PostTexture(IDirect3DDevice9* device, uint32_t width, uint32_t height, bool target) {
    IDirect3DTexture9* texture = nullptr;
    if (!device) return nullptr;
    const HRESULT hr = device->CreateTexture(width, height, 1, target ? D3DUSAGE_RENDERTARGET : 0, D3DFMT_A8R8G8B8,
                                             target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr);
    return SUCCEEDED(hr) ? texture : nullptr;
}

// The full-size and one-third targets are render textures with one holder:
// the record.
GDRV_st_RenderTexture* PostRenderTexture(uint32_t width, uint32_t height) {
    GDRV_st_RenderTexture* texture = GDRV_fn_pstNewRendererTexture();
    // The count is set before the creation, so that the release on the failure path below finds
    // exactly one holder.
    texture->m_stTexture.m_uwRefCount = 1;
    // Sizes are cut to 16 bits here, so a width of 65536 would arrive as 0.
    if (GDRV_fn_bCreateRendererTexture(texture, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                       GDRV_k_FormatA8R8G8B8, 0, 0))
        return texture;
    GDRV_fn_vReleaseRendererTexture(texture);
    return nullptr;
}

void ReleaseRenderTexture(GDRV_st_RenderTexture** field) {
    if (!*field) return;
    GDRV_fn_vReleaseRendererTexture(*field);
    *field = nullptr;
}

// Calls the fill with level 0's bits; the lock's error when it fails.
template <class Fill> HRESULT FillLevelZero(IDirect3DTexture9* texture, Fill fill) {
    // A texture whose creation failed may be passed straight in: the caller gets an error code
    // instead of a null access.
    if (!texture) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    const HRESULT hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    // The pitch goes along because the driver may pad rows; a fill must step by it and not by
    // width times 4.
    fill(static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    texture->UnlockRect(0);
    return D3D_OK;
}

// Leaves the texture bound as render target 0, so whoever draws next must set its own target.
// Setting a target also resets the viewport to the full surface, which is why the clear reaches
// every texel.
void ClearLevelZero(IDirect3DDevice9* device, IDirect3DTexture9* texture, D3DCOLOR colour) {
    IDirect3DSurface9* level = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &level)) || !level) return;
    device->SetRenderTarget(0, level);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    // GetSurfaceLevel added a reference; keeping it would hold the texture alive past its release
    // and block a device reset.
    level->Release();
}

void BindNoise(IDirect3DTexture9* texture, uint32_t sampler) {
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    // One flag covers both noise textures, so the first bind of either fills the two. Creation and
    // release reset the flag, which makes the next bind fill the new textures.
    if (!post.m_bNoiseFilled) {
        GDRV_fn_bFillNoiseTexture(post.m_pstNoiseA);
        GDRV_fn_bFillNoiseTexture(post.m_pstNoiseB);
        post.m_bNoiseFilled = 1;
    }
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    driver->m_pstDevice->SetTexture(sampler, texture);
    // Wrapping lets the small noise tile repeat when coordinates run past 1.
    GDRV_fn_vSetSamplerState(driver, sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    GDRV_fn_vSetSamplerState(driver, sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

}  // namespace

// Rounds up to a multiple of 15: 30 stays 30, 31 gives 15 * (2 + 1) = 45, and 0 stays 0.
uint32_t GDRV_fn_ulAlignUpTo15(uint32_t ulValue) {
    return ulValue % 15 == 0 ? ulValue : 15 * (ulValue / 15 + 1);
}

// ---- Targets ---------------------------------------------------------------------------------------

bool GDRV_fn_bCreatePostRenderTargets(GDRV_st_PostProcess* post, uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    post->m_pDevice = device;
    // New targets have undefined contents, so an earlier clear no longer counts.
    post->m_bTargetsCleared = 0;
    // Quarter-size small targets where 16-bit float targets exist, else half.
    const bool halfFloat =
        driver && GDRV_fn_bCheckSurfaceFormat(driver, D3DFMT_A16B16G16R16F, D3DUSAGE_RENDERTARGET);
    const uint32_t divisor = halfFloat ? 4 : 2;
    // A size below the divisor would divide to 0, which cannot be created, so 1 is the floor. For
    // 1280 by 720 the result is 320 by 180 with the divisor 4, or 640 by 360 with 2.
    GDRV_g_ulPostSmallWidth = ulWidth / divisor ? ulWidth / divisor : 1;
    GDRV_g_ulPostSmallHeight = ulHeight / divisor ? ulHeight / divisor : 1;
    if (driver) GDRV_fn_bCheckSurfaceFormat(driver, D3DFMT_G16R16F, D3DUSAGE_RENDERTARGET);  // asked, not used

    const uint32_t thirdWidth = ulWidth / 3 ? ulWidth / 3 : 1;
    const uint32_t thirdHeight = ulHeight / 3 ? ulHeight / 3 : 1;
    // The border is added before rounding. At 1280 by 720 the third is 426 by 240; 426 + 32 = 458
    // becomes 465, and 240 + 32 = 272 becomes 285.
    const uint32_t blurWidth = GDRV_fn_ulAlignUpTo15(ulWidth / 3 + kThirdBorder);
    const uint32_t blurHeight = GDRV_fn_ulAlignUpTo15(ulHeight / 3 + kThirdBorder);

    // Made in this order; a field that still holds a target from before is
    // released first, so that a repeated creation never leaks.
    const auto renderTexture = [](GDRV_st_RenderTexture** field, uint32_t w, uint32_t h) {
        ReleaseRenderTexture(field);
        *field = PostRenderTexture(w, h);
        return *field != nullptr;
    };
    const auto texture = [device](IDirect3DTexture9** field, uint32_t w, uint32_t h, bool target) {
        GDRV_fn_vReleaseComPointer(field);
        *field = PostTexture(device, w, h, target);
        return *field != nullptr;
    };
    // An early return keeps the targets made so far in the record, where
    // GDRV_fn_vReleasePostRenderTargets or the next creation gives them back.
    if (!renderTexture(&post->m_pstSceneA, ulWidth, ulHeight)) return false;
    renderTexture(&post->m_pstThirdA, thirdWidth, thirdHeight);  // the rest is made even without it
    // Released by hand, since the creation call below writes over the pointer. The size equals
    // that of the third targets because Direct3D 9 wants a depth surface no smaller than the
    // colour target used with it.
    GDRV_fn_vReleaseComPointer(&post->m_pstThirdDepth);
    if (!device || FAILED(device->CreateDepthStencilSurface(thirdWidth, thirdHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE,
                                                            0, TRUE, &post->m_pstThirdDepth, nullptr)))
        return false;
    if (!renderTexture(&post->m_pstThirdB, thirdWidth, thirdHeight)) return false;
    if (!renderTexture(&post->m_pstSceneB, ulWidth, ulHeight)) return false;
    if (!texture(&post->m_pstHeatA, blurWidth, blurHeight, true)) return false;
    // Only the width shrinks here: 1280 by 720 gives 107 by 721. The HV target further down
    // shrinks both, to 107 by 61. The added 1 also keeps sizes under 12 from becoming 0.
    if (!texture(&post->m_pstLumReduceH, ulWidth / 12 + 1, ulHeight + 1, true)) return false;
    if (!texture(&post->m_pstRampTexture, kRampWidth, kRampHeight, false)) return false;
    if (!texture(&post->m_pstScanlineTexture, kScanlineSize, kScanlineSize, false)) return false;
    if (!texture(&post->m_pstNoiseA, kNoiseSize, kNoiseSize, false)) return false;
    if (!texture(&post->m_pstNoiseB, kNoiseSize, kNoiseSize, false)) return false;
    post->m_bNoiseFilled = 0;
    if (!texture(&post->m_pstLumReduceHV, ulWidth / 12 + 1, ulHeight / 12 + 1, true)) return false;
    for (IDirect3DTexture9*& small : post->m_apstSmall)
        if (!texture(&small, GDRV_g_ulPostSmallWidth, GDRV_g_ulPostSmallHeight, true)) return false;
    for (IDirect3DTexture9** field : {&post->m_pstHeatB, &post->m_pstGodRays, &post->m_pstBloomA, &post->m_pstBloomB,
                                      &post->m_pstFinalCopy})
        if (!texture(field, blurWidth, blurHeight, true)) return false;
    // True means that all targets exist except perhaps m_pstThirdA, whose result is not checked
    // above.
    return texture(&post->m_pstSmallE, GDRV_g_ulPostSmallWidth, GDRV_g_ulPostSmallHeight, true);
}

// Must name every target the creation makes: a single default-pool resource left alive makes the
// device reset fail. Fields are emptied as they are released, so the creation can follow directly.
void GDRV_fn_vReleasePostRenderTargets() {
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    for (GDRV_st_RenderTexture** field : {&post.m_pstSceneA, &post.m_pstSceneB, &post.m_pstThirdA, &post.m_pstThirdB})
        ReleaseRenderTexture(field);
    GDRV_fn_vReleaseComPointer(&post.m_pstThirdDepth);
    for (IDirect3DTexture9** field :
         {&post.m_pstLumReduceH, &post.m_pstLumReduceHV, &post.m_pstRampTexture, &post.m_pstScanlineTexture,
          &post.m_pstNoiseA, &post.m_pstNoiseB, &post.m_apstSmall[0], &post.m_apstSmall[1], &post.m_apstSmall[2],
          &post.m_apstSmall[3], &post.m_pstSmallE, &post.m_pstHeatA, &post.m_pstHeatB, &post.m_pstBloomA,
          &post.m_pstBloomB, &post.m_pstGodRays, &post.m_pstFinalCopy})
        GDRV_fn_vReleaseComPointer(field);
    // The checkerboard too: the chain makes it again when it next runs, and
    // nothing is left behind at the close.
    GDRV_fn_vReleaseComPointer(&GDRV_g_pstCheckerTexture);
    post.m_bNoiseFilled = 0;
}

void GDRV_fn_vPostBeforeReset() { GDRV_fn_vReleasePostRenderTargets(); }

void GDRV_fn_vPostAfterReset(uint32_t ulWidth, uint32_t ulHeight) {
    // A failure is seen by the chain's next size check, which makes them again.
    GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, ulWidth, ulHeight);
}

void GDRV_fn_vInitPostProcess(uint32_t ulWidth, uint32_t ulHeight) {
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    post.m_pDevice = GDRV_fn_pGetDevice();
    if (GDRV_cl_Driver* driver = GDRV_g_pstDriver) {
        driver->m_pfnPostProcessAfterReset = GDRV_fn_vPostAfterReset;
        driver->m_pfnPostProcessBeforeReset = GDRV_fn_vPostBeforeReset;
    }
    // Targets of an earlier start are given back, not forgotten.
    GDRV_fn_vReleasePostRenderTargets();
    post.m_bTargetsCleared = 0;
    // Makes the next GDRV_fn_vBuildPostShaders run in full; it releases what a slot holds before
    // refilling it.
    post.m_bShadersBuilt = 0;
    // The mask matches the 16-bit sizes that render textures take.
    if (GDRV_g_bUseHDR) GDRV_fn_bCreatePostRenderTargets(&post, ulWidth & 0xFFFF, ulHeight & 0xFFFF);
}

// Does not test m_bTargetsCleared itself: each call clears again, so the "once" rests on the
// caller checking the flag. Render target 0 is changed on the way.
void GDRV_fn_vClearPostTargetsOnce() {
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    post.m_pDevice = GDRV_fn_pGetDevice();
    GDRV_fn_vClearThirdTargets(1, 0);
    if (IDirect3DDevice9* device = post.m_pDevice) {
        for (IDirect3DTexture9* texture : {post.m_pstLumReduceH, post.m_pstLumReduceHV, post.m_pstHeatB,
                                           post.m_pstGodRays, post.m_pstBloomA, post.m_pstBloomB})
            ClearLevelZero(device, texture, 0);
    }
    post.m_bTargetsCleared = 1;
}

// ---- Lookup textures -------------------------------------------------------------------------------

HRESULT GDRV_fn_bFillRampTexture(IDirect3DTexture9* pstTexture) {
    // The heat palette: pale green through white, then white.
    static constexpr int kPoints[8][3] = {{170, 220, 170}, {218, 255, 200}, {245, 255, 237}, {255, 255, 245},
                                          {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    // Six segments of 36 columns cover 0 to 215, and the seventh takes the remaining 40. Column 18
    // lies halfway through the first, so red is 170 + 48 * 18 / 36 = 194.
    constexpr uint32_t kSegmentWidth = 36;
    return FillLevelZero(pstTexture, [](uint8_t* bits, INT pitch) {
        for (uint32_t column = 0; column < kRampWidth; ++column) {
            // Columns 252 to 255 would divide to 7 and read a point past the end of the table; the
            // cap keeps segment + 1 at 7 or less.
            const uint32_t segment = column / kSegmentWidth < 6 ? column / kSegmentWidth : 6;
            const uint32_t start = segment * kSegmentWidth;
            const uint32_t width = segment < 6 ? kSegmentWidth : kRampWidth - start;
            uint8_t texel[4];
            for (uint32_t channel = 0; channel < 3; ++channel) {
                const int from = kPoints[segment][channel];
                const int to = kPoints[segment + 1][channel];
                float value = static_cast<float>(from) +
                              static_cast<float>(to - from) * static_cast<float>(column - start) / static_cast<float>(width);
                // The present points cannot leave this range; the clamp guards the cast, which is
                // undefined for a float that does not fit a byte.
                value = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
                texel[2 - channel] = static_cast<uint8_t>(value);  // stored blue, green, red, alpha
            }
            texel[3] = 255;
            // Every row is the same, so only the horizontal coordinate matters when sampling.
            for (uint32_t row = 0; row < kRampHeight; ++row)
                std::memcpy(bits + static_cast<size_t>(row) * pitch + column * 4, texel, 4);
        }
    });
}

HRESULT GDRV_fn_bFillScanlineTexture(IDirect3DTexture9* pstTexture) {
    return FillLevelZero(pstTexture, [](uint8_t* bits, INT pitch) {
        for (uint32_t row = 0; row < kScanlineSize; ++row) {
            // Even rows are half grey and odd rows white, so the darkening repeats every two rows.
            const uint8_t grey = (row & 1) ? 255 : 127;
            uint8_t* line = bits + static_cast<size_t>(row) * pitch;
            for (uint32_t column = 0; column < kScanlineSize; ++column) {
                uint8_t* texel = line + column * 4;
                texel[0] = texel[1] = texel[2] = grey;
                texel[3] = 255;
            }
        }
    });
}

HRESULT GDRV_fn_bFillNoiseTexture(IDirect3DTexture9* pstTexture) {
    return FillLevelZero(pstTexture, [](uint8_t* bits, INT pitch) {
        for (uint32_t row = 0; row < kNoiseSize; ++row) {
            uint8_t* line = bits + static_cast<size_t>(row) * pitch;
            for (uint32_t column = 0; column < kNoiseSize; ++column) {
                const int value = CRT_rand();  // the Windows range, 0 to 32767
                // The cast truncates: 16384 gives 127, and only 32767 itself reaches 255.
                const auto grey = static_cast<uint8_t>(static_cast<float>(value) / 32767.0f * 255.0f);
                uint8_t* texel = line + column * 4;
                texel[0] = texel[1] = texel[2] = grey;
                texel[3] = 255;
            }
        }
    });
}

void GDRV_fn_vBindNoiseTextureA(uint32_t ulSampler) { BindNoise(GDRV_g_stPostProcess.m_pstNoiseA, ulSampler); }

// Always uses sampler 1, so noise A bound there would be replaced.
void GDRV_fn_vBindNoiseTextureB() { BindNoise(GDRV_g_stPostProcess.m_pstNoiseB, 1); }

// Texels with an odd x + y become opaque white, the others zero in all four channels, alpha
// included. The caller owns the result; a texture that could not be filled is released and null
// returned.
IDirect3DTexture9* GDRV_fn_pstCreateCheckerTexture(IDirect3DDevice9* pstDevice) {
    IDirect3DTexture9* texture = PostTexture(pstDevice, kCheckerSize, kCheckerSize, false);
    if (!texture) return nullptr;
    const HRESULT hr = FillLevelZero(texture, [](uint8_t* bits, INT pitch) {
        for (uint32_t y = 0; y < kCheckerSize; ++y)
            for (uint32_t x = 0; x < kCheckerSize; ++x)
                std::memset(bits + static_cast<size_t>(y) * pitch + x * 4, ((x + y) & 1) ? 0xFF : 0, 4);
    });
    if (SUCCEEDED(hr)) return texture;
    texture->Release();
    return nullptr;
}

// Passes the render textures and both shader arrays to their fix-up functions; the plain Direct3D
// textures and the depth surface are not touched.
void GDRV_fn_vRelocatePostProcess() {
    GDRV_st_PostProcess& post = GDRV_g_stPostProcess;
    for (GDRV_st_RenderTexture** texture : {&post.m_pstThirdA, &post.m_pstThirdB, &post.m_pstSceneA, &post.m_pstSceneB})
        GDRV_fn_vFixUpRenderTexture(texture);
    for (uint32_t i = 0; i < GDRV_C_PostShaderCount; ++i) {
        GDRV_fn_vRelocateVertexShaderRef(&post.m_apstVertexShaders[i]);
        GDRV_fn_vRelocatePixelShaderRef(&post.m_apstPixelShaders[i]);
    }
}

// ---- The screen quad -----------------------------------------------------------------------------

namespace {

// The field order must follow the vertex format set in GDRV_fn_vDrawScreenQuad: a transformed
// position of 16 bytes, then three coordinate pairs of 8 bytes each.
struct ScreenQuadVertex {
    float m_fX, m_fY, m_fZ, m_fRhw;
    float m_afTexture[3][2];
};
static_assert(sizeof(ScreenQuadVertex) == 40);

}  // namespace

// Draws a rectangle given in fractions of the current render target, so target, pixel shader and
// textures must be set beforehand. The screen rectangle and the first texture rectangle must not
// be null; the other two may be, and then cover the whole texture.
void GDRV_fn_vDrawScreenQuad(const GDRV_st_ScreenRect* pstScreen, const GDRV_st_ScreenRect* pstTexture1,
                             const GDRV_st_ScreenRect* pstTexture2, const GDRV_st_ScreenRect* pstTexture3) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    IDirect3DDevice9* device = driver ? driver->m_pstDevice : nullptr;
    if (!device) return;
    IDirect3DSurface9* target = nullptr;
    if (device->GetRenderTarget(0, &target) != D3D_OK || !target) return;
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    // GetRenderTarget added a reference; the description is already copied, so the surface can go.
    target->Release();
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    // The vertices are already in screen space, so a vertex shader bound by
    // GDRV_fn_vSetPostShaderPair is taken off here, while its pixel shader stays.
    device->SetVertexShader(nullptr);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX3);
    const GDRV_st_ScreenRect* textures[3] = {pstTexture1, pstTexture2 ? pstTexture2 : &GDRV_C_WholeScreen,
                                             pstTexture3 ? pstTexture3 : &GDRV_C_WholeScreen};
    const float width = static_cast<float>(desc.Width);
    const float height = static_cast<float>(desc.Height);
    ScreenQuadVertex quad[4];
    // Bit 0 picks right and bit 1 bottom, giving top left, top right, bottom left, bottom right:
    // the order a two-triangle strip needs.
    for (uint32_t corner = 0; corner < 4; ++corner) {
        const bool right = (corner & 1) != 0;
        const bool bottom = (corner & 2) != 0;
        ScreenQuadVertex& v = quad[corner];
        // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves. Shifting
        // by half a pixel lines them up; without it a same-size copy would blur. A full 1280-wide
        // target runs from -0.5 to 1279.5.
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
