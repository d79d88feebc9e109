// The post-processing module: the sizes of its targets, their creation,
// release and re-creation around device resets, and the lookup textures
// the processor fills (ramp, scanlines, noise, checkerboard).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/renderer/detail/GDRV_PostProcess.h"
#include "platform/kernel/kernel_api.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// Width and height in pixels, compared member by member through the defaulted operator. The Of
// overloads below return {0, 0} for a null or unreadable resource, so a target that is missing
// fails its size check instead of crashing the test.
struct Extent {
    UINT w, h;
    bool operator==(const Extent&) const = default;
};

Extent Of(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || texture->GetLevelDesc(0, &desc) != D3D_OK) return {0, 0};
    return {desc.Width, desc.Height};
}
// A null wrapper is passed on as a null texture, which the texture overload turns into {0, 0}.
Extent Of(GDRV_st_RenderTexture* target) { return Of(target ? target->m_stTexture.m_pstTexture : nullptr); }
Extent Of(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC desc{};
    if (!surface || surface->GetDesc(&desc) != D3D_OK) return {0, 0};
    return {desc.Width, desc.Height};
}

// Every texel of level 0, row by row, as D3DCOLOR.
std::vector<D3DCOLOR> Texels(IDirect3DTexture9* texture) {
    // The vector stays empty when the texture is null or its level cannot be fetched. Otherwise
    // texel (x, y) is at index y * width + x, and the tests below index it that way.
    std::vector<D3DCOLOR> out;
    IDirect3DSurface9* level = nullptr;
    if (!texture || texture->GetSurfaceLevel(0, &level) != D3D_OK) return out;
    const Extent e = Of(texture);
    for (UINT y = 0; y < e.h; ++y)
        for (UINT x = 0; x < e.w; ++x) out.push_back(d3d9_testing::ReadPixel(level, x, y));
    // GetSurfaceLevel added a reference. Keeping it would hold the texture alive, and a
    // default-pool surface still held makes a later device Reset fail.
    level->Release();
    return out;
}

class PostProcessTest : public driverkit::DriverTest {
protected:
    // The device must exist before a test creates targets, so the driver comes up first. The
    // pointer is fetched once here and is not refreshed if a test builds the driver again.
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create(true));
        device = GDRV_fn_pGetDevice();
    }
    // The targets are released before the base fixture's own teardown runs. HDR is switched back
    // on because one test turns it off, and the setting would otherwise carry over to the tests
    // that follow.
    void TearDown() override {
        GDRV_fn_vReleasePostRenderTargets();
        GDRV_fn_vSetUseHDR(true);
        DriverTest::TearDown();
    }
    // Changes the back buffer size in the driver's own present parameters and then forces the
    // device check, which resets the device with that size. The post-process hooks run around that
    // reset.
    void ResizeAndReset(UINT width, UINT height) {
        GDRV_g_pstDriver->m_pstPresentParameters->BackBufferWidth = width;
        GDRV_g_pstDriver->m_pstPresentParameters->BackBufferHeight = height;
        GDRV_fn_vCheckDevice(true);
    }
    // Every texture field of the record, in the record's order.
    static std::vector<IDirect3DTexture9*> Textures() {
        // The list is a copy of the pointers as they are now, so it must be fetched again after a
        // release or a reset. The scene and one-third targets and the third-size depth surface are
        // not in it; tests check those separately.
        const GDRV_st_PostProcess& p = GDRV_g_stPostProcess;
        return {p.m_pstLumReduceH, p.m_pstLumReduceHV, p.m_pstRampTexture, p.m_pstScanlineTexture, p.m_pstNoiseA,
                p.m_pstNoiseB,     p.m_apstSmall[0],   p.m_apstSmall[1],   p.m_apstSmall[2],        p.m_apstSmall[3],
                p.m_pstSmallE,     p.m_pstHeatA,       p.m_pstHeatB,       p.m_pstBloomA,           p.m_pstBloomB,
                p.m_pstGodRays,    p.m_pstFinalCopy};
    }
    IDirect3DDevice9* device = nullptr;
};

TEST(PostProcessSizes, AlignUpTo15KeepsMultiplesAndRaisesTheRest) {
    // Zero stays zero and exact multiples are kept. 458 lies between 30 * 15 = 450 and 31 * 15 =
    // 465, so it rises to 465; 272 rises to 19 * 15 = 285.
    const uint32_t cases[][2] = {{0, 0}, {1, 15}, {15, 15}, {16, 30}, {458, 465}, {272, 285}, {465, 465}};
    for (const auto& c : cases) EXPECT_EQ(GDRV_fn_ulAlignUpTo15(c[0]), c[1]) << c[0];
}

TEST_F(PostProcessTest, TargetSizesFollowTheBackBuffer) {
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 1280, 720));
    // A reference to the global record, so the checks after the second creation below see the new
    // targets through the same name.
    const GDRV_st_PostProcess& p = GDRV_g_stPostProcess;
    EXPECT_EQ(p.m_pDevice, device);
    EXPECT_EQ(Of(p.m_pstSceneA), (Extent{1280, 720}));
    EXPECT_EQ(Of(p.m_pstSceneB), (Extent{1280, 720}));
    // A third is an integer division: 1280 / 3 gives 426 with the remainder dropped, and 720 / 3
    // gives 240.
    EXPECT_EQ(Of(p.m_pstThirdA), (Extent{426, 240}));
    EXPECT_EQ(Of(p.m_pstThirdB), (Extent{426, 240}));
    EXPECT_EQ(Of(p.m_pstThirdDepth), (Extent{426, 240}));
    // These sizes agree with a third plus 32, raised to a multiple of 15: 426 + 32 = 458 becomes
    // 465, and 240 + 32 = 272 becomes 285.
    for (IDirect3DTexture9* blur : {p.m_pstHeatA, p.m_pstHeatB, p.m_pstBloomA, p.m_pstBloomB, p.m_pstGodRays,
                                    p.m_pstFinalCopy})
        EXPECT_EQ(Of(blur), (Extent{465, 285}));
    // The numbers agree with a twelfth plus one on a reduced axis and the full size plus one on
    // the other: 1280 / 12 + 1 = 107 and 720 + 1 = 721. The next texture reduces the height as
    // well, 720 / 12 + 1 = 61.
    EXPECT_EQ(Of(p.m_pstLumReduceH), (Extent{107, 721}));
    EXPECT_EQ(Of(p.m_pstLumReduceHV), (Extent{107, 61}));
    EXPECT_EQ(Of(p.m_pstRampTexture), (Extent{256, 16}));
    EXPECT_EQ(Of(p.m_pstScanlineTexture), (Extent{16, 16}));
    EXPECT_EQ(Of(p.m_pstNoiseA), (Extent{64, 64}));
    // The default adapter renders into 16-bit float targets: quarter size.
    for (IDirect3DTexture9* small : {p.m_apstSmall[0], p.m_apstSmall[3], p.m_pstSmallE})
        EXPECT_EQ(Of(small), (Extent{320, 180}));
    // Fresh targets hold nothing useful yet, so both flags start at 0; the once-only clear and the
    // first noise binding set them later.
    EXPECT_EQ(p.m_bTargetsCleared, 0);
    EXPECT_EQ(p.m_bNoiseFilled, 0);

    // Targets are render targets in the default pool, lookups managed.
    D3DSURFACE_DESC desc{};
    p.m_pstBloomA->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    p.m_pstRampTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Usage, 0u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    // Creating over a filled record replaces its targets. Here 2 / 3 is 0, which is no valid
    // texture size, so the result is held at 1.
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 2, 2));
    EXPECT_EQ(Of(p.m_pstThirdA), (Extent{1, 1})) << "a third of less than 3 pixels is 1";
    EXPECT_EQ(Of(p.m_pstThirdDepth), (Extent{1, 1}));
}

TEST_F(PostProcessTest, SmallTargetsAreHalfSizeWithoutHalfFloatTargets) {
    // The adapter profile is swapped while no driver exists, so that the new driver meets an
    // adapter without the 16-bit float format. The fixture's device pointer belongs to the old
    // driver, and this test does not use it.
    GDRV_fn_vDestroyDriver();
    d3d9_testing::AdapterProfile profile = d3d9_testing::DefaultProfile();
    d3d9_testing::RemoveFormat(profile, D3DFMT_A16B16G16R16F);
    d3d9_testing::SetAdapterProfile(profile);
    ASSERT_TRUE(create(true));
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 1280, 720));
    // Without that format the small targets take half of each side, 1280 / 2 = 640 and 720 / 2 =
    // 360, where the default adapter gives a quarter.
    EXPECT_EQ(GDRV_g_ulPostSmallWidth, 640u);
    EXPECT_EQ(GDRV_g_ulPostSmallHeight, 360u);
    EXPECT_EQ(Of(GDRV_g_stPostProcess.m_apstSmall[1]), (Extent{640, 360}));
}

TEST_F(PostProcessTest, StartInstallsTheHooksAndAResetMakesEveryTargetAgain) {
    GDRV_fn_vSetUseHDR(true);
    GDRV_fn_vInitPostProcess(800, 600);
    EXPECT_EQ(GDRV_g_pstDriver->m_pfnPostProcessBeforeReset, GDRV_fn_vPostBeforeReset);
    EXPECT_EQ(GDRV_g_pstDriver->m_pfnPostProcessAfterReset, GDRV_fn_vPostAfterReset);
    EXPECT_EQ(Of(GDRV_g_stPostProcess.m_pstSceneA), (Extent{800, 600}));
    // Binding the noise fills it on first use and sets the flag. Doing so before the reset lets
    // the check further down prove that the reset clears the flag again.
    GDRV_fn_vBindNoiseTextureA(0);
    EXPECT_EQ(GDRV_g_stPostProcess.m_bNoiseFilled, 1);

    ResizeAndReset(1024, 768);
    // Direct3D 9 refuses a Reset while default-pool resources are alive, so one successful reset
    // shows that the hook released the targets beforehand.
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u) << "every default-pool target was out of the way";
    const GDRV_st_PostProcess& p = GDRV_g_stPostProcess;
    EXPECT_EQ(Of(p.m_pstSceneA), (Extent{1024, 768}));
    EXPECT_EQ(Of(p.m_pstThirdB), (Extent{341, 256}));
    // The same rule at the new size: 1024 / 3 = 341, plus 32 is 373, raised to 375; 768 / 3 = 256,
    // plus 32 is 288, raised to 300.
    EXPECT_EQ(Of(p.m_pstBloomB), (Extent{375, 300}));
    EXPECT_EQ(Of(p.m_pstLumReduceH), (Extent{86, 769}));
    for (IDirect3DTexture9* texture : Textures()) EXPECT_NE(texture, nullptr);
    EXPECT_EQ(p.m_bNoiseFilled, 0) << "the new noise textures are empty";

    GDRV_fn_vBindNoiseTextureB();
    EXPECT_EQ(p.m_bNoiseFilled, 1);
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(1, &bound);
    EXPECT_EQ(bound, p.m_pstNoiseB);
    // GetTexture hands out a reference of its own, which has to be given back.
    if (bound) bound->Release();
    DWORD wrap = 0;
    device->GetSamplerState(1, D3DSAMP_ADDRESSU, &wrap);
    EXPECT_EQ(wrap, static_cast<DWORD>(D3DTADDRESS_WRAP));
    const std::vector<D3DCOLOR> noise = Texels(p.m_pstNoiseB);
    // If all texels equalled the first one, the count would be the whole size; a smaller count
    // proves at least two different values.
    EXPECT_NE(std::count(noise.begin(), noise.end(), noise.front()), static_cast<long>(noise.size()))
        << "the binding filled it";
}

TEST_F(PostProcessTest, WithoutHdrNothingIsMadeAndReleasingTwiceIsHarmless) {
    GDRV_fn_vSetUseHDR(false);
    GDRV_fn_vInitPostProcess(800, 600);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstSceneA, nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstBloomA, nullptr);
    // A reset with HDR off must not bring the targets into being either.
    ResizeAndReset(640, 480);
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstSceneA, nullptr);

    GDRV_fn_vSetUseHDR(true);
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 640, 480));
    // Counted with one full set alive, so a second creation that failed to release the first would
    // raise the number.
    const size_t live = d3d9_testing::LiveObjectCount();
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 640, 480));
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), live) << "a second creation replaces, it does not leak";
    GDRV_fn_vReleasePostRenderTargets();
    GDRV_fn_vReleasePostRenderTargets();
    for (IDirect3DTexture9* texture : Textures()) EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstThirdDepth, nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstThirdA, nullptr);
}

TEST_F(PostProcessTest, AFailedCreationStopsThereExceptForTheFirstThird) {
    // The second texture made is the first one-third target: the rest is made.
    d3d9_testing::FailCall("IDirect3DDevice9::CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1, 1);
    // A missing first one-third target is tolerated: creation goes on and still reports success,
    // so users of m_pstThirdA must be ready for null.
    EXPECT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 800, 600));
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstThirdA, nullptr);
    EXPECT_NE(GDRV_g_stPostProcess.m_pstSmallE, nullptr);
    GDRV_fn_vReleasePostRenderTargets();

    // The fifth is the heat target: what came before stays, nothing after.
    d3d9_testing::FailCall("IDirect3DDevice9::CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1, 4);
    // Here four textures succeed and the fifth fails. The function reports failure without undoing
    // its work, so the caller is left with a partly filled record, which the fixture's teardown
    // releases.
    EXPECT_FALSE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 800, 600));
    EXPECT_NE(GDRV_g_stPostProcess.m_pstSceneB, nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstHeatA, nullptr);
    EXPECT_EQ(GDRV_g_stPostProcess.m_pstBloomA, nullptr);
}

TEST_F(PostProcessTest, LookupTexturesHoldTheirPatterns) {
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 64, 64));
    const GDRV_st_PostProcess& p = GDRV_g_stPostProcess;

    ASSERT_EQ(GDRV_fn_bFillRampTexture(p.m_pstRampTexture), D3D_OK);
    const std::vector<D3DCOLOR> ramp = Texels(p.m_pstRampTexture);
    // From column 0 to 36 red rises by 48, green by 35 and blue by 30. Column 18 is halfway: 170 +
    // 24 = 194, 220 + 17.5 cut to 237, and 170 + 15 = 185. By the last column all three channels
    // have reached 255.
    const struct {
        UINT column;
        D3DCOLOR colour;
    } columns[] = {{0, D3DCOLOR_ARGB(255, 170, 220, 170)},
                   {18, D3DCOLOR_ARGB(255, 194, 237, 185)},
                   {36, D3DCOLOR_ARGB(255, 218, 255, 200)},
                   {255, D3DCOLOR_ARGB(255, 255, 255, 255)}};
    for (const auto& c : columns) EXPECT_EQ(ramp[c.column], c.colour) << "column " << c.column;
    for (UINT row = 1; row < 16; ++row)
        EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + 256, ramp.begin() + row * 256)) << "row " << row;

    ASSERT_EQ(GDRV_fn_bFillScanlineTexture(p.m_pstScanlineTexture), D3D_OK);
    const std::vector<D3DCOLOR> lines = Texels(p.m_pstScanlineTexture);
    EXPECT_EQ(lines[0], D3DCOLOR_ARGB(255, 127, 127, 127));
    // The texture is 16 texels wide, so 16 + 5 is row 1, column 5. Row 0 starts grey, while the
    // texels sampled in rows 1 and 15 are white.
    EXPECT_EQ(lines[16 + 5], D3DCOLOR_ARGB(255, 255, 255, 255));
    EXPECT_EQ(lines[15 * 16 + 15], D3DCOLOR_ARGB(255, 255, 255, 255));

    IDirect3DTexture9* checker = GDRV_fn_pstCreateCheckerTexture(device);
    ASSERT_NE(checker, nullptr);
    const std::vector<D3DCOLOR> squares = Texels(checker);
    EXPECT_EQ(squares[0], 0u);
    EXPECT_EQ(squares[1], 0xFFFFFFFFu);
    // Index 64 starts the second row of a 64-wide texture. Its colours are swapped against the
    // first row, which makes squares of one texel.
    EXPECT_EQ(squares[64], 0xFFFFFFFFu);
    EXPECT_EQ(squares[65], 0u);
    checker->Release();

    // Noise comes from the C run-time generator: one seed, one pattern.
    CRT_srand(77);
    ASSERT_EQ(GDRV_fn_bFillNoiseTexture(p.m_pstNoiseA), D3D_OK);
    // The generator is seeded again because the first fill moved its sequence on; without that the
    // second texture would differ.
    CRT_srand(77);
    ASSERT_EQ(GDRV_fn_bFillNoiseTexture(p.m_pstNoiseB), D3D_OK);
    const std::vector<D3DCOLOR> a = Texels(p.m_pstNoiseA);
    EXPECT_EQ(a, Texels(p.m_pstNoiseB));
    CRT_srand(77);
    const int first = CRT_rand();
    // The first number drawn gives the first texel: scaled from 0..32767 to 0..255, fraction cut
    // off, and used for red, green and blue alike with full alpha.
    const auto grey = static_cast<uint8_t>(static_cast<float>(first) / 32767.0f * 255.0f);
    EXPECT_EQ(a[0], D3DCOLOR_ARGB(255, grey, grey, grey));
}

TEST_F(PostProcessTest, AFailedLockWritesNothing) {
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 64, 64));
    IDirect3DTexture9* ramp = GDRV_g_stPostProcess.m_pstRampTexture;
    // Read before the failure is armed, so that it can be compared with the contents after the
    // refused fill.
    const std::vector<D3DCOLOR> before = Texels(ramp);
    d3d9_testing::FailCall("IDirect3DTexture9::LockRect", D3DERR_INVALIDCALL);
    EXPECT_EQ(GDRV_fn_bFillRampTexture(ramp), D3DERR_INVALIDCALL);
    EXPECT_EQ(Texels(ramp), before);
    EXPECT_EQ(GDRV_fn_bFillRampTexture(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(PostProcessTest, TheOnceClearPutsNeutralValuesInTheTargets) {
    ASSERT_TRUE(GDRV_fn_bCreatePostRenderTargets(&GDRV_g_stPostProcess, 300, 150));
    const GDRV_st_PostProcess& p = GDRV_g_stPostProcess;
    GDRV_fn_vClearPostTargetsOnce();
    EXPECT_EQ(p.m_bTargetsCleared, 1);
    // The first one-third target is cleared to mid-grey, 0x80 in each channel including alpha,
    // while the other targets sampled here are cleared to zero.
    EXPECT_EQ(Texels(p.m_pstThirdA->m_stTexture.m_pstTexture)[0], 0x80808080u);
    EXPECT_EQ(Texels(p.m_pstThirdB->m_stTexture.m_pstTexture)[0], 0u);
    EXPECT_EQ(Texels(p.m_pstBloomB)[7], 0u);
}

}  // namespace
