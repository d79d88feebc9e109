// Direct3D object and device creation against adapter profiles.
#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

using d3d9_testing::AdapterProfile;

TEST_F(D3D9Test, DefaultProfileCreatesAWindowedDeviceAndCompletesItsParameters) {
    // Zero sizes, a zero buffer count and an unknown format ask CreateDevice to choose. Open hands
    // it the member params, so the completed values appear there while the local pp keeps its
    // zeroes.
    D3DPRESENT_PARAMETERS pp = Windowed(0, 0);
    pp.BackBufferCount = 0;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    ASSERT_EQ(Open(pp), D3D_OK);
    // Size from the window's client area, format from the desktop, one back buffer.
    EXPECT_EQ(params.BackBufferWidth, 320u);
    EXPECT_EQ(params.BackBufferHeight, 200u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(params.BackBufferCount, 1u);
    // GetBackBuffer adds a reference, so the surface must be released before TearDown or it counts
    // as a leak.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    back->Release();
    D3DDEVICE_CREATION_PARAMETERS creation{};
    device->GetCreationParameters(&creation);
    EXPECT_EQ(creation.hFocusWindow, window);
    // Open's default behavior argument is what comes back here, since the test passed none.
    EXPECT_EQ(creation.BehaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
}

TEST_F(D3D9Test, Direct3DIsMissingForAnotherSdkVersionOrWhenTakenAway) {
    // 31 is one below the version the SDK header defines, so the call must answer null even though
    // Direct3D is available.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    d3d9_testing::SetDirect3DAvailable(false);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    // Availability has to be restored before the last creation, which is expected to succeed.
    d3d9_testing::SetDirect3DAvailable(true);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    EXPECT_EQ(direct3d->Release(), 0u);
}

// Runs one table of faulty setups. Each case starts from a fresh default profile, fresh windowed
// parameters and the same behavior flags and changes only what its name says, so nothing carries
// over from the case before and the result belongs to that change alone.
TEST_F(D3D9Test, CreationFailsWithTheCodeOfWhatIsMissing) {
    struct Case {
        const char* what;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*change)(AdapterProfile&, D3DPRESENT_PARAMETERS&, DWORD&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"no adapter", [](AdapterProfile& p, D3DPRESENT_PARAMETERS&, DWORD&) { p.present = false; },
         D3DERR_NOTAVAILABLE},
        {"back-buffer format unsupported",
         [](AdapterProfile& p, D3DPRESENT_PARAMETERS&, DWORD&) { d3d9_testing::RemoveFormat(p, D3DFMT_X8R8G8B8); },
         D3DERR_NOTAVAILABLE},
        {"depth format unsupported",
         [](AdapterProfile& p, D3DPRESENT_PARAMETERS&, DWORD&) { d3d9_testing::RemoveFormat(p, D3DFMT_D24S8); },
         D3DERR_NOTAVAILABLE},
        {"depth format does not match",
         [](AdapterProfile& p, D3DPRESENT_PARAMETERS&, DWORD&) {
             // Both formats stay supported on their own here; only the pair is refused, so the
             // failure comes from the match check and not from a missing format.
             p.depthMismatches.push_back({D3DFMT_X8R8G8B8, D3DFMT_D24S8});
         },
         D3DERR_NOTAVAILABLE},
        {"hardware vertex processing without the capability",
         [](AdapterProfile& p, D3DPRESENT_PARAMETERS&, DWORD&) { p.caps.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT; },
         D3DERR_INVALIDCALL},
        {"no vertex processing chosen",
         [](AdapterProfile&, D3DPRESENT_PARAMETERS&, DWORD& behavior) { behavior = D3DCREATE_MULTITHREADED; },
         D3DERR_INVALIDCALL},
        {"multisampling without the discard swap effect",
         [](AdapterProfile&, D3DPRESENT_PARAMETERS& pp, DWORD&) {
             pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
             // The swap effect gives D3DERR_INVALIDCALL, while the next case keeps the discard
             // effect and gets D3DERR_NOTAVAILABLE for the sample type itself.
             pp.SwapEffect = D3DSWAPEFFECT_FLIP;
         },
         D3DERR_INVALIDCALL},
        {"unsupported multisample type",
         [](AdapterProfile&, D3DPRESENT_PARAMETERS& pp, DWORD&) { pp.MultiSampleType = D3DMULTISAMPLE_3_SAMPLES; },
         D3DERR_NOTAVAILABLE},
        {"full screen in a mode the adapter lacks",
         [](AdapterProfile&, D3DPRESENT_PARAMETERS& pp, DWORD&) {
             // A full-screen size, rate and format must match a mode of the profile. The refusal
             // is D3DERR_INVALIDCALL, unlike the D3DERR_NOTAVAILABLE of an unsupported format.
             pp.Windowed = FALSE;
             pp.BackBufferWidth = 1366;
             pp.BackBufferHeight = 768;
             pp.FullScreen_RefreshRateInHz = 60;
         },
         D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdapterProfile profile = d3d9_testing::DefaultProfile();
        D3DPRESENT_PARAMETERS pp = Windowed();
        // D3DCREATE_MULTITHREADED is only a modifier. The case that leaves it as the sole flag
        // therefore chooses no vertex processing at all.
        DWORD behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
        c.change(profile, pp, behavior);
        d3d9_testing::SetAdapterProfile(profile);
        IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        // The invalid non-null start value proves that a failed CreateDevice writes null to the
        // output; starting from null would pass even if nothing were written. It must not be
        // dereferenced.
        IDirect3DDevice9* created = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behavior, &pp, &created),
                  c.expected);
        EXPECT_EQ(created, nullptr);
        // This object is a local, so TearDown does not release it, and each round has to do so
        // itself.
        direct3d->Release();
    }
}

TEST_F(D3D9Test, FullScreenTakesAListedModeAndReportsItAsTheDisplayMode) {
    // The test relies on the default profile listing 1024 by 768 at 75 Hz in X8R8G8B8, the format
    // Windowed sets.
    D3DPRESENT_PARAMETERS pp = Windowed(1024, 768);
    pp.Windowed = FALSE;
    pp.FullScreen_RefreshRateInHz = 75;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    ASSERT_EQ(Open(pp), D3D_OK);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_F(D3D9Test, FormatChecksAnswerPerUsageAndResourceType) {
    // Storing the object in the fixture's member leaves its release to TearDown.
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    struct Case {
        D3DFORMAT adapter;
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    };
    // An adapter format that cannot be a display mode, such as A8R8G8B8, is a wrong call and gives
    // D3DERR_INVALIDCALL. A valid question with a negative answer gives D3DERR_NOTAVAILABLE: DXT1
    // passes as a plain texture but not as a render target.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3D_OK},
        {D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
        {D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
        {D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
        {D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F,
         D3D_OK},
        {D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " usage " << c.usage);
        EXPECT_EQ(d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, c.adapter, c.usage, c.type, c.format),
                  c.expected);
    }
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D32),
              D3DERR_NOTAVAILABLE);
    // There is one adapter, numbered 0, so index 1 is out of range and refused before the format
    // matters; the same DXT1 question succeeds for adapter 0 in the table above.
    EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, MultisampleTypesAndQualityLevelsFollowTheProfile) {
    AdapterProfile profile = d3d9_testing::DefaultProfile();
    profile.multisampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    profile.multisampleQualityLevels = 3;
    d3d9_testing::SetAdapterProfile(profile);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // 99 is neither expected answer, so the first check shows that the call wrote the value.
    DWORD quality = 99;
    // No multisampling is accepted although the profile's list leaves it out, and it has one
    // quality level whatever the profile says.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_NONE,
                                              &quality), D3D_OK);
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES,
                                              &quality), D3D_OK);
    EXPECT_EQ(quality, 3u);
    // The quality pointer is optional, and depth formats are answered from the same list of sample
    // types.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, FALSE, D3DMULTISAMPLE_2_SAMPLES,
                                              nullptr), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_3_SAMPLES,
                                              &quality), D3DERR_NOTAVAILABLE);
    // Two samples are listed, so the refusal comes from the format: compressed DXT1 cannot be
    // multisampled.
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_DXT1, FALSE, D3DMULTISAMPLE_2_SAMPLES,
                                              &quality), D3DERR_NOTAVAILABLE);
}

TEST_F(D3D9Test, ModesIdentityAndCapabilitiesComeFromTheProfile) {
    AdapterProfile profile = d3d9_testing::DefaultProfile();
    // Modes are counted and indexed within one format. Of these three, two are X8R8G8B8, so index
    // 1 is 640 by 480 and index 2 is already past the end.
    profile.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 50, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_R5G6B5}};
    profile.identifier.VendorId = 0x1002;
    profile.identifier.DeviceId = 0x7249;
    profile.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    profile.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    // The desktop mode is independent of the list above, which has no 1280 by 1024 entry.
    profile.desktopMode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
    d3d9_testing::SetAdapterProfile(profile);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    ASSERT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.RefreshRate, 50u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(id.VendorId, 0x1002u);
    EXPECT_EQ(id.DeviceId, 0x7249u);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    // Only the hardware device type has capabilities here; the reference type is refused.
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    // The device sees the same capabilities.
    ASSERT_EQ(Open(Windowed()), D3D_OK);
    D3DCAPS9 deviceCaps{};
    ASSERT_EQ(device->GetDeviceCaps(&deviceCaps), D3D_OK);
    EXPECT_EQ(deviceCaps.PixelShaderVersion, D3DPS_VERSION(2, 0));
}

TEST_F(D3D9Test, TheDeviceKeepsItsDirect3DObjectAlive) {
    OpenDefault();
    // The count returned is the caller's own, so it reaches 0 while the device still holds the
    // object. The member is nulled next so that TearDown does not release it again.
    EXPECT_EQ(d3d->Release(), 0u);  // the caller's reference is gone ...
    d3d = nullptr;
    IDirect3D9* again = nullptr;
    // GetDirect3D adds a caller's reference, raising the count from 0 to 1, so the release below
    // answers 0 once more.
    ASSERT_EQ(device->GetDirect3D(&again), D3D_OK);  // ... but the device still reaches it
    EXPECT_EQ(again->GetAdapterCount(), 1u);
    EXPECT_EQ(again->Release(), 0u);
}

TEST_F(D3D9Test, ErrorCodesHaveNamesAndDescriptions) {
    EXPECT_STREQ(DXGetErrorString9(D3DERR_NOTAVAILABLE), "D3DERR_NOTAVAILABLE");
    EXPECT_STREQ(DXGetErrorString9(D3DERR_INVALIDCALL), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(DXGetErrorString9(D3D_OK), "S_OK");
    // An unlisted code gets fallback texts instead of null, so callers can print the result
    // without a check.
    EXPECT_STREQ(DXGetErrorString9(static_cast<HRESULT>(0x80001234u)), "Unknown");
    EXPECT_STREQ(DXGetErrorDescription9(static_cast<HRESULT>(0x80001234u)), "Unknown error.");
    EXPECT_STRNE(DXGetErrorDescription9(D3DERR_DEVICELOST), "");
}

}  // namespace
