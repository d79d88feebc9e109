// Driver creation: adapter capabilities reduced to the flag word, shader
// profiles and sampler map, presentation parameters, result codes of a
// failed start and a clean close.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_DriverInternal.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/kit/Kit.h"

namespace {

using driverkit::DriverTest;

// Packs a shader version the way the low word of the capability fields holds it: Version(2, 1) is
// 0x0201.
constexpr DWORD Version(DWORD major, DWORD minor) { return (major << 8) | minor; }

// Builds a default adapter with other shader versions. The upper words 0xFFFE and 0xFFFF are
// Direct3D's marks for vertex and pixel shader versions, so vs and ps must fit in the low 16 bits.
d3d9_testing::AdapterProfile WithShaders(DWORD vs, DWORD ps, INT psSlots = 0) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    p.caps.VertexShaderVersion = 0xFFFE0000u | vs;
    p.caps.PixelShaderVersion = 0xFFFF0000u | ps;
    p.caps.PS20Caps.NumInstructionSlots = psSlots;
    return p;
}

TEST_F(DriverTest, DefaultAdapterGivesItsCapabilityBits) {
    // The first argument of create asks for a windowed start, which is what sets the windowed bit
    // checked below.
    ASSERT_TRUE(create(true));
    const uint32_t caps = GDRV_g_pstDriver->m_ulCapabilities;
    EXPECT_EQ(caps & GDRV_C_CapAlphaPalette, 0u);
    EXPECT_NE(caps & GDRV_C_CapNonPow2, 0u);  // the adapter lacks the power-of-two restriction
    EXPECT_NE(caps & GDRV_C_CapWindowed, 0u);
    EXPECT_NE(caps & GDRV_C_CapShaderPath, 0u);
    EXPECT_NE(caps & GDRV_C_CapSlopeScaleDepthBias, 0u);
    EXPECT_NE(caps & GDRV_C_CapDeclUByte4, 0u);
    EXPECT_NE(caps & GDRV_C_CapDeclDec3N, 0u);
    EXPECT_NE(caps & GDRV_C_CapAlwaysSet, 0u);
    EXPECT_NE(caps & GDRV_C_CapBorderAddress, 0u);
    EXPECT_TRUE(GDRV_fn_bHasBorderAddressing());
    EXPECT_EQ(caps & (GDRV_C_CapStateSwitch | GDRV_C_CapDrawingCommands | GDRV_C_Cap64BitTargets), 0u);
    EXPECT_NE(caps & GDRV_C_CapNotListedAti, 0u);
    EXPECT_EQ(GDRV_fn_ulGetVendor(), GDRV_C_VendorOther);
    EXPECT_EQ(GDRV_fn_ucSamplerCount(), 16);
    EXPECT_EQ(GDRV_g_pstDriver->m_ulRenderTargetCount, 1u);
    EXPECT_EQ(GDRV_g_pstDriver->m_astRenderTargets[0].m_uwWidth, GDRV_fn_uwBackBufferWidth());

    // Start-up defaults on the device.
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    DWORD value = 0;
    device->GetRenderState(D3DRS_ALPHAFUNC, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCMP_GREATER));
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
    // Sampler 15 is the last of the 16 counted above. Border addressing with an opaque white
    // border makes lookups outside the texture give the border colour instead of an edge texel.
    device->GetSamplerState(15, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_BORDER));
    device->GetSamplerState(15, D3DSAMP_BORDERCOLOR, &value);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    device->GetSamplerState(15, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_NE(d3d9_testing::LastGammaFlags(device), 0xFFFFFFFFu);  // the ramp was set
    EXPECT_NE(GDRV_g_pstDriver->m_pstFadeDeclaration, nullptr);
    EXPECT_EQ(GDRV_g_pstDriver->m_lSceneDepth, 0);
    // Opaque black in the alpha, red, green, blue order of Direct3D colours.
    EXPECT_EQ(GDRV_g_pstDriver->m_stScreenFade.m_ulColour, 0xFF000000u);
    EXPECT_EQ(GDRV_g_pstDriver->m_stScreenFade.m_ucDirection, 1);
}

TEST_F(DriverTest, TextureAndDeclarationCapsMapToTheirBits) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    // The power-of-two restriction without the conditional flag must leave the non-power-of-two
    // bit clear; the conditional flag is added further down.
    p.caps.TextureCaps |= D3DPTEXTURECAPS_ALPHAPALETTE | D3DPTEXTURECAPS_POW2;
    p.caps.DeclTypes = 0;
    p.caps.TextureAddressCaps &= ~D3DPTADDRESSCAPS_BORDER;
    p.caps.RasterCaps &= ~D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
    // An exact match, so no other bit may appear. The shader and windowed bits are therefore not
    // made by this function but added elsewhere in the start.
    EXPECT_EQ(GDRV_fn_ulCapabilityBits(&p.caps), GDRV_C_CapAlphaPalette | GDRV_C_CapAlwaysSet);
    // Conditional support is enough: the bit is set although the power-of-two restriction is still
    // there.
    p.caps.TextureCaps |= D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    EXPECT_NE(GDRV_fn_ulCapabilityBits(&p.caps) & GDRV_C_CapNonPow2, 0u);

    // Without border addressing the utility sampler clamps.
    d3d9_testing::SetAdapterProfile(p);
    ASSERT_TRUE(create(false));
    EXPECT_FALSE(GDRV_fn_bHasBorderAddressing());
    DWORD value = 0;
    // Logical sampler 15 goes through the map because the device slot depends on the shader model:
    // it is 15 with the identity map, but 3 with the model 1 map.
    GDRV_fn_pGetDevice()->GetSamplerState(GDRV_g_aulSamplerMap[15], D3DSAMP_ADDRESSV, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    // This start was full screen, so the windowed bit has to be clear.
    EXPECT_EQ(GDRV_g_pstDriver->m_ulCapabilities & GDRV_C_CapWindowed, 0u);
}

TEST_F(DriverTest, ShaderVersionsGiveProfilesSamplerMapAndVertexProcessing) {
    // The two profile numbers are compared with the globals that the start fills in; shaderPath
    // drives both the capability bit and the choice of vertex processing.
    struct Case {
        DWORD vs, ps;
        INT psSlots;
        uint32_t vsProfile, psProfile;
        bool shaderPath;
    };
    // Two rows have shaderPath false and still expect profiles 1 and 7: a refused shader path does
    // not leave the profiles unset. Pixel version 2.0 gives 10 with 96 instruction slots but 12
    // with 512, the same profile as version 2.2.
    const Case cases[] = {
        {Version(1, 1), Version(1, 1), 0, 1, 7, true},
        {Version(1, 1), Version(1, 4), 0, 1, 9, true},
        {Version(1, 0), Version(1, 1), 0, 1, 7, false},  // even vertex minor
        {Version(1, 1), Version(1, 0), 0, 1, 7, false},  // pixel minor 0
        {Version(2, 0), Version(2, 0), 96, 3, 10, true},
        {Version(2, 1), Version(2, 1), 96, 4, 11, true},
        {Version(2, 0), Version(2, 2), 96, 3, 12, true},
        {Version(2, 0), Version(2, 0), 512, 3, 12, true},  // many instruction slots
        {Version(3, 0), Version(3, 0), 0, 5, 13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vs " << std::hex << c.vs << " ps " << c.ps);
        // The profile has to be in place before create, which reads the adapter's capabilities
        // while it starts.
        d3d9_testing::SetAdapterProfile(WithShaders(c.vs, c.ps, c.psSlots));
        ASSERT_TRUE(create(true));
        EXPECT_EQ(GDRV_g_ulVertexShaderProfile, c.vsProfile);
        EXPECT_EQ(GDRV_g_ulPixelShaderProfile, c.psProfile);
        const uint32_t caps = GDRV_g_pstDriver->m_ulCapabilities;
        EXPECT_EQ((caps & GDRV_C_CapShaderPath) != 0, c.shaderPath);
        // Shifting by 8 undoes Version: 0x0201 gives major 2, which must equal the field cut out
        // of the flag word.
        EXPECT_EQ((caps & GDRV_C_CapVertexMajorMask) >> GDRV_C_CapVertexMajorShift, c.vs >> 8);
        EXPECT_EQ((caps & GDRV_C_CapPixelMajorMask) >> GDRV_C_CapPixelMajorShift, c.ps >> 8);
        // The minor number is compared through its low three bits: 0x0104 gives 4.
        EXPECT_EQ((caps & GDRV_C_CapPixelMinorMask) >> GDRV_C_CapPixelMinorShift, c.ps & 7);
        D3DDEVICE_CREATION_PARAMETERS creation{};
        GDRV_fn_pGetDevice()->GetCreationParameters(&creation);
        // Without the shader path the device is still created, only without hardware vertex
        // processing.
        EXPECT_EQ((creation.BehaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0, c.shaderPath);
        EXPECT_NE(creation.BehaviorFlags & D3DCREATE_MULTITHREADED, 0u);

        // Below pixel profile 10 the 16 logical samplers share four device slots. Logical samplers
        // 2, 4, 5, 9 and 10 all land on slot 2, for example, while slot 0 belongs to logical
        // sampler 0 alone.
        const std::vector<uint32_t> model1{0, 1, 2, 3, 2, 2, 1, 1, 3, 2, 2, 3, 3, 3, 3, 3};
        std::vector<uint32_t> map(GDRV_g_aulSamplerMap, GDRV_g_aulSamplerMap + 16);
        // Profiles 10 to 13 have a slot for each logical sampler, so the map is the identity. The
        // map is global, so going from a model 1 case to a model 2 case also shows that it is
        // rewritten at each start.
        if (c.psProfile >= 10) {
            for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(map[i], i);
        } else {
            EXPECT_EQ(map, model1);
        }
        // Each case needs its own start, so the driver is closed before the next profile is set.
        GDRV_fn_vDestroyDriver();
    }
}

TEST_F(DriverTest, VendorIdsAndTheAtiList) {
    // notListed is false only when both the vendor and the device number match the list; a device
    // of another vendor counts as not listed.
    struct Case {
        DWORD vendor, device;
        uint32_t expectedVendor;
        bool notListed;
    };
    const Case cases[] = {
        {0x10DE, 0x0191, GDRV_C_VendorNvidia, true},
        {0x1002, 0x7280, GDRV_C_VendorAti, true},   // past the list
        {0x1002, 0x4144, GDRV_C_VendorAti, false},  // in the list
        {0x8086, 0x2A42, GDRV_C_VendorOther, true},
    };
    for (const Case& c : cases) {
        d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
        p.identifier.VendorId = c.vendor;
        p.identifier.DeviceId = c.device;
        d3d9_testing::SetAdapterProfile(p);
        ASSERT_TRUE(create(true));
        EXPECT_EQ(GDRV_fn_ulGetVendor(), c.expectedVendor) << std::hex << c.vendor;
        EXPECT_EQ((GDRV_g_pstDriver->m_ulCapabilities & GDRV_C_CapNotListedAti) != 0, c.notListed);
        DWORD tess = 0;
        GDRV_fn_pGetDevice()->GetRenderState(D3DRS_ADAPTIVETESS_Y, &tess);
        // Comparing the two conditions checks both directions: the value must be there for the one
        // vendor and absent for the others.
        EXPECT_EQ(tess == 0x4D504F43u, c.expectedVendor == GDRV_C_VendorNvidia);
        GDRV_fn_vDestroyDriver();
    }
}

TEST_F(DriverTest, FailedStartsGiveTheirCodesAndLeaveNoDriver) {
    // Through the open, to see the code; then through create, to see no driver.
    struct Case {
        const char* what;
        void (*arrange)();
        int32_t code;
    };
    const Case cases[] = {
        {"no Direct3D", [] { d3d9_testing::SetDirect3DAvailable(false); }, GDRV_C_InitNoDirect3D},
        {"no adapter",
         [] {
             auto p = d3d9_testing::DefaultProfile();
             p.present = false;
             d3d9_testing::SetAdapterProfile(p);
         },
         GDRV_C_InitDeviceFailed},  // the display mode is asked for before the device
        {"display mode", [] { d3d9_testing::FailCall("GetAdapterDisplayMode", D3DERR_INVALIDCALL); },
         GDRV_C_InitDeviceFailed},
        {"caps", [] { d3d9_testing::FailCall("IDirect3D9::GetDeviceCaps", D3DERR_INVALIDCALL); },
         GDRV_C_InitDeviceFailed},
        {"device", [] { d3d9_testing::FailCall("CreateDevice", D3DERR_OUTOFVIDEOMEMORY); }, GDRV_C_InitDeviceFailed},
        {"device not available", [] { d3d9_testing::FailCall("CreateDevice", D3DERR_NOTAVAILABLE); },
         GDRV_C_InitNotAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before arranged, so that only one thing fails at a time.
        d3d9_testing::Reset();
        c.arrange();
        // The record is made by hand because create only answers true or false; opening it
        // directly gives the result code.
        GDRV_g_pstDriver = GDRV_fn_pstNewDriver();
        EXPECT_EQ(GDRV_fn_lOpenDriver(window, 800, 600, 1), c.code);
        // A failed open leaves the record to its caller. Freeing it must also give back whatever
        // was acquired before the failing step, which the empty leak report confirms.
        GDRV_fn_vFreeDriver();
        EXPECT_EQ(d3d9_testing::LeakReport(), "");

        // The second route starts from the same fresh state, with the failure arranged anew.
        d3d9_testing::Reset();
        c.arrange();
        EXPECT_FALSE(create(true));
        // After a failed create the global pointer must be null, since other code reaches the
        // driver through it.
        EXPECT_EQ(GDRV_g_pstDriver, nullptr);
        EXPECT_EQ(GDRV_fn_pGetDevice(), nullptr);
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
    }
}

TEST(DirectXVersion, EachNumberIsComparedOnItsOwn) {
    EXPECT_EQ(GDRV_fn_lCheckDirectXVersion("4.09.00.0904"), GDRV_C_InitOk);
    EXPECT_EQ(GDRV_fn_lCheckDirectXVersion("4.09.00.0903"), GDRV_C_InitDirectXTooOld);
    EXPECT_EQ(GDRV_fn_lCheckDirectXVersion("4.08.00.0904"), GDRV_C_InitDirectXTooOld);
    // Fails on the second number, 0 against 9, although the first is higher: a larger number in
    // front does not make up for a smaller one behind it.
    EXPECT_EQ(GDRV_fn_lCheckDirectXVersion("5.00.00.0000"), GDRV_C_InitDirectXTooOld);
    // Only the numbers that are present are compared, so a version without its fourth number
    // passes, as does a missing string.
    EXPECT_EQ(GDRV_fn_lCheckDirectXVersion("4.09.00"), GDRV_C_InitOk);
    EXPECT_EQ(GDRV_fn_lCheckDirectXVersion(nullptr), GDRV_C_InitOk);
}

TEST_F(DriverTest, WindowedStartPicksTheNearestTableMode) {
    struct Case {
        uint32_t width, height, expectedWidth, expectedHeight;
    };
    // 1366 x 768 is not in the table and falls to 1360 x 768, six pixels narrower; 100 x 100 is
    // below every entry and gets 640 x 480.
    const Case cases[] = {{1280, 720, 1280, 720}, {1366, 768, 1360, 768}, {800, 600, 800, 600}, {100, 100, 640, 480}};
    for (const Case& c : cases) {
        ASSERT_TRUE(create(true, c.width, c.height));
        EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(GDRV_fn_uwBackBufferHeight(), c.expectedHeight);
        const D3DPRESENT_PARAMETERS* pp = GDRV_g_pstDriver->m_pstPresentParameters;
        EXPECT_EQ(pp->PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
        // Direct3D requires a refresh rate of 0 for a windowed swap chain.
        EXPECT_EQ(pp->FullScreen_RefreshRateInHz, 0u);
        // A windowed start lists the same 8 entries whatever size was asked for.
        EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stVideoSettings.m_stResolutions), 8u);
        GDRV_fn_vDestroyDriver();
    }
}

TEST_F(DriverTest, FullScreenStartTakesSixtyHertzModesOfTheFormat) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    // Three of the five modes drop out: 1024 x 768 once for its 75 Hz and once for its 16-bit
    // format, and 512 x 384 for its size, since its rate and format fit. The exact size asked for
    // is therefore not on offer.
    p.modes = {{800, 600, 60, D3DFMT_X8R8G8B8},  {1024, 768, 75, D3DFMT_X8R8G8B8}, {512, 384, 60, D3DFMT_X8R8G8B8},
               {1024, 768, 60, D3DFMT_R5G6B5},   {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    d3d9_testing::SetAdapterProfile(p);
    ASSERT_TRUE(create(false, 1024, 768));
    const GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
    ASSERT_EQ(BAS_fn_ulGetCount(&s->m_stResolutions), 2u);
    // 800 x 600 is nearer on both sizes; 1280 x 1024 is further on both.
    EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), 800);
    const D3DPRESENT_PARAMETERS* pp = GDRV_g_pstDriver->m_pstPresentParameters;
    EXPECT_EQ(pp->BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp->FullScreen_RefreshRateInHz, 60u);
    // Full screen waits for the vertical retrace, where the windowed start presents at once.
    EXPECT_EQ(pp->PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
}

TEST_F(DriverTest, FullScreenModesPastTheIndexRangeAreNeverChosen) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    p.modes.clear();
    // Mode i is 640 + 16i by 480 + 16i, so the sizes grow with the index and the nearest mode is
    // easy to name.
    for (UINT i = 0; i < 40; ++i) p.modes.push_back({640 + 16 * i, 480 + 16 * i, 60, D3DFMT_X8R8G8B8});
    d3d9_testing::SetAdapterProfile(p);
    // Asks for exactly mode 35, which is 1200 x 1040.
    ASSERT_TRUE(create(false, 640 + 16 * 35, 480 + 16 * 35));
    // All 40 modes are listed; the limit applies to the choice, not to the list.
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stVideoSettings.m_stResolutions), 40u);
    // Entry 35 is nearest, but its index does not fit in 5 bits: 31 is the nearest that does.
    EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), 640 + 16 * 31);
}

TEST_F(DriverTest, FullScreenWithoutQualifyingModesRunsAtTheDesktopMode) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    p.desktopMode = {1600, 1200, 75, D3DFMT_X8R8G8B8};
    // Both modes run at 75 Hz and so fail the 60 Hz rule, even the one equal to the desktop mode;
    // the list stays empty.
    p.modes = {{1024, 768, 75, D3DFMT_X8R8G8B8}, {1600, 1200, 75, D3DFMT_X8R8G8B8}};
    d3d9_testing::SetAdapterProfile(p);
    ASSERT_TRUE(create(false, 1024, 768));
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stVideoSettings.m_stResolutions), 0u);
    EXPECT_EQ(GDRV_fn_uwBackBufferWidth(), p.desktopMode.Width);
    EXPECT_EQ(GDRV_fn_uwBackBufferHeight(), p.desktopMode.Height);
    // The rate comes from the desktop mode along with the size; 60 Hz here might be a rate that
    // the display does not offer at this size.
    EXPECT_EQ(GDRV_g_pstDriver->m_pstPresentParameters->FullScreen_RefreshRateInHz, 75u);
}

TEST_F(DriverTest, MultisampleChoiceTakesTheNearestLaterType) {
    struct Case {
        const char* fsaa;
        uint32_t expected;
    };
    // With 2 and 4 samples on offer, 3 goes up to 4, while 16 is past the end and gets the last
    // type, 4. The values 0 and 2 match exactly.
    const Case cases[] = {{"3", 4}, {"0", 0}, {"2", 2}, {"16", 4}};
    for (const Case& c : cases) {
        d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
        p.multisampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
        d3d9_testing::SetAdapterProfile(p);
        // Written before create, because the settings are read during the start.
        writeSettings(std::string("[VideoSettings]\r\nFsaaMode=") + c.fsaa + "\r\n");
        ASSERT_TRUE(create(true));
        const GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
        EXPECT_EQ(s->m_ulMultisampleMode, c.expected) << c.fsaa;
        // The two offered types plus the entry for no multisampling.
        EXPECT_EQ(BAS_fn_ulGetCount(&s->m_stMultisampleTypes), 3u);
        // Direct3D 9 allows multisampling only with the discard swap effect, so the effect has to
        // follow the chosen type.
        EXPECT_EQ(GDRV_g_pstDriver->m_pstPresentParameters->SwapEffect,
                  c.expected ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_FLIP);
        GDRV_fn_vDestroyDriver();
    }
}

// The device's depth buffer comes from the same six-format search as the
// render targets' depth surfaces, with the back buffer's format for both.
TEST_F(DriverTest, DeviceDepthBufferTakesTheFirstFittingOfTheSixFormats) {
    // The order is the order of the search, and the case names count by it: D24X8 is the fourth
    // and D16 the sixth.
    const D3DFORMAT kAll[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D16};
    const struct {
        const char* name;
        std::vector<D3DFORMAT> offered;
        bool d24s8Mismatch;    // offered, but refused with the back buffer's format
        D3DFORMAT expected;    // D3DFMT_UNKNOWN: no depth buffer
        uint32_t searchClass;  // what the render-target search answers
    } cases[] = {
        {"only the fourth", {D3DFMT_D24X8}, false, D3DFMT_D24X8, GDRV_k_FormatD24X8},
        {"fourth and sixth", {D3DFMT_D24X8, D3DFMT_D16}, false, D3DFMT_D24X8, GDRV_k_FormatD24X8},
        {"first does not match", {D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D16}, true, D3DFMT_D32, 0},
        {"none", {}, false, D3DFMT_UNKNOWN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
        // All six are taken out first, so that the default adapter's own formats cannot satisfy a
        // case.
        for (D3DFORMAT f : kAll) d3d9_testing::RemoveFormat(p, f);
        for (D3DFORMAT f : c.offered)
            d3d9_testing::AddFormat(p, f, D3DUSAGE_DEPTHSTENCIL, d3d9_testing::kSurfaceAndTextures);
        // The refusal is tied to a pair of formats: D24S8 still exists on the adapter, but not
        // together with the desktop format.
        if (c.d24s8Mismatch) p.depthMismatches.push_back({p.desktopMode.Format, D3DFMT_D24S8});
        d3d9_testing::SetAdapterProfile(p);
        kit::DbgCapture dbg;
        // The last case reports an error on purpose. Quieting covers only the start, and the
        // capture still sees the message.
        DBG_fn_vSetErrorsQuiet(true);
        ASSERT_TRUE(create(true));
        DBG_fn_vSetErrorsQuiet(false);
        EXPECT_EQ(dbg.contains(DBG_k_Error, "no depth-stencil format"), c.expected == D3DFMT_UNKNOWN);
        const D3DPRESENT_PARAMETERS* pp = GDRV_g_pstDriver->m_pstPresentParameters;
        EXPECT_EQ(pp->AutoDepthStencilFormat, c.expected);
        // With no fitting format the start still succeeds, but the device is made without a depth
        // buffer.
        EXPECT_EQ(pp->EnableAutoDepthStencil, c.expected != D3DFMT_UNKNOWN ? TRUE : FALSE);
        const uint32_t backBufferClass = GDRV_fn_ulFormatClassFromD3DFormat(pp->BackBufferFormat);
        EXPECT_EQ(GDRV_fn_ulFindDepthStencilFormat(GDRV_g_pstDriver, backBufferClass), c.searchClass);
        IDirect3DSurface9* depth = nullptr;
        if (c.expected == D3DFMT_UNKNOWN) {
            // A device without a depth buffer has no surface to hand out, so the call fails and
            // the first render target entry holds no depth handle.
            EXPECT_NE(GDRV_fn_pGetDevice()->GetDepthStencilSurface(&depth), D3D_OK);
            EXPECT_EQ(GDRV_g_pstDriver->m_astRenderTargets[0].m_pstDepth, nullptr);
        } else {
            ASSERT_EQ(GDRV_fn_pGetDevice()->GetDepthStencilSurface(&depth), D3D_OK);
            D3DSURFACE_DESC desc{};
            depth->GetDesc(&desc);
            EXPECT_EQ(desc.Format, c.expected);
        }
        // GetDepthStencilSurface adds a reference, which must be given back before the reset and
        // before the leak report.
        if (depth) depth->Release();
        // A reset keeps the device as it was made.
        GDRV_fn_vCheckDevice(true);
        EXPECT_EQ(GDRV_g_pstDriver->m_ucDeviceLost, 0);
        GDRV_fn_vDestroyDriver();
        EXPECT_EQ(d3d9_testing::LeakReport(), "");
    }
}

TEST_F(DriverTest, HdrSwitchFollowsTheSettings) {
    writeSettings("[VideoSettings]\r\nUseHDR=0\r\n");
    // Set before the start, this value is replaced by UseHDR=0 from the settings.
    GDRV_fn_vSetUseHDR(true);
    ASSERT_TRUE(create(true));
    EXPECT_FALSE(GDRV_fn_bGetUseHDR());
    // After the start the setter decides, until settings are read again.
    GDRV_fn_vSetUseHDR(true);
    EXPECT_EQ(GDRV_g_bUseHDR, 1);
}

}  // namespace
