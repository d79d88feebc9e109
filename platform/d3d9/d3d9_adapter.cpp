// The Direct3D object: the configured adapter's identity, modes, formats and
// capabilities, and device creation.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/detail/d3d9_internal.h"

namespace d3d9 {
namespace {

// The profile is made on first use, so it does not depend on the order of static initialisation,
// and it is never deleted, so it stays valid while other statics are destroyed. Callers take the
// mutex around their access.
d3d9_testing::AdapterProfile& ProfileSlot() {
    static d3d9_testing::AdapterProfile* profile = new d3d9_testing::AdapterProfile(d3d9_testing::DefaultProfile());
    return *profile;
}
// Read by Direct3DCreate9 alone: false makes it return null.
bool g_available = true;

}  // namespace

Direct3D::Direct3D(const d3d9_testing::AdapterProfile& profile_)
    : Object("IDirect3D9", nullptr, nullptr, false), profile(profile_) {}

std::string Direct3D::Describe() const { return profile.identifier.Description; }

// No software rasteriser can be plugged in, which agrees with CheckAdapter refusing D3DDEVTYPE_SW.
HRESULT Direct3D::RegisterSoftwareDevice(void*) {
    D3D9_CALL("IDirect3D9::RegisterSoftwareDevice");
    return D3DERR_NOTAVAILABLE;
}

UINT Direct3D::GetAdapterCount() {
    D3D9_COUNT("IDirect3D9::GetAdapterCount");
    return profile.present ? 1 : 0;
}

// Tells two refusals apart: D3DERR_NOTAVAILABLE for a known device type this adapter does not
// offer, D3DERR_INVALIDCALL for an unknown type, an absent adapter or an index other than 0. It
// takes no lock itself; the public methods here call it with the mutex held.
HRESULT Direct3D::CheckAdapter(UINT adapter, D3DDEVTYPE type) const {
    if (!profile.present || adapter != 0) return D3DERR_INVALIDCALL;
    if (type == D3DDEVTYPE_HAL) return D3D_OK;
    if (type == D3DDEVTYPE_REF || type == D3DDEVTYPE_SW || type == D3DDEVTYPE_NULLREF) return D3DERR_NOTAVAILABLE;
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9* pIdentifier) {
    D3D9_CALL("IDirect3D9::GetAdapterIdentifier");
    Guard guard(Mutex());
    if (!pIdentifier || !profile.present || Adapter != 0) return D3DERR_INVALIDCALL;
    *pIdentifier = profile.identifier;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
    D3D9_COUNT("IDirect3D9::GetAdapterModeCount");
    Guard guard(Mutex());
    if (!profile.present || Adapter != 0) return 0;
    // Uses the same exact format match as EnumAdapterModes, so the valid mode numbers there are 0
    // to this count minus 1.
    return static_cast<UINT>(std::count_if(profile.modes.begin(), profile.modes.end(),
                                           [&](const D3DDISPLAYMODE& m) { return m.Format == Format; }));
}

HRESULT Direct3D::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) {
    D3D9_CALL("IDirect3D9::EnumAdapterModes");
    Guard guard(Mutex());
    if (!pMode || !profile.present || Adapter != 0) return D3DERR_INVALIDCALL;
    UINT index = 0;
    for (const D3DDISPLAYMODE& mode : profile.modes) {
        if (mode.Format != Format) continue;
        // index numbers the matching modes only. In the default profile, X8R8G8B8 modes 0 to 8
        // come from the size table and mode 9 is 1024 x 768 at 75 Hz, although nine R5G6B5 modes
        // lie between them in the list.
        if (index++ == Mode) {
            *pMode = mode;
            return D3D_OK;
        }
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
    D3D9_CALL("IDirect3D9::GetAdapterDisplayMode");
    Guard guard(Mutex());
    if (!pMode || !profile.present || Adapter != 0) return D3DERR_INVALIDCALL;
    *pMode = profile.desktopMode;
    return D3D_OK;
}

// One entry must carry all the requested usage bits; bits spread over two entries of the same
// format do not add up. A usage of 0 is met by any entry with the format and resource type.
bool Direct3D::Supports(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) const {
    const DWORD typeBit = d3d9_testing::RTypeBit(type);
    return std::any_of(profile.formats.begin(), profile.formats.end(), [&](const d3d9_testing::FormatSupport& f) {
        return f.format == format && (f.usage & usage) == usage && (f.resourceTypes & typeBit) != 0;
    });
}

// D3DMULTISAMPLE_NONE passes for any format, even one the profile does not list. Other types must
// be listed and the format must be usable as a render target or depth surface.
bool Direct3D::SupportsMultisample(D3DFORMAT format, D3DMULTISAMPLE_TYPE type) const {
    if (type == D3DMULTISAMPLE_NONE) return true;
    const bool listed = std::find(profile.multisampleTypes.begin(), profile.multisampleTypes.end(), type) !=
                        profile.multisampleTypes.end();
    return listed && (Supports(format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE) ||
                      Supports(format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE));
}

HRESULT Direct3D::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                  D3DFORMAT BackBufferFormat, BOOL) {
    D3D9_CALL("IDirect3D9::CheckDeviceType");
    Guard guard(Mutex());
    if (HRESULT hr = CheckAdapter(Adapter, DevType); hr != D3D_OK) return hr;
    // Something that is no display format at all is a bad call; a real display format that the
    // profile leaves out is merely unavailable.
    if (!IsDisplayFormat(AdapterFormat)) return D3DERR_INVALIDCALL;
    if (std::find(profile.displayFormats.begin(), profile.displayFormats.end(), AdapterFormat) ==
        profile.displayFormats.end())
        return D3DERR_NOTAVAILABLE;
    // D3DFMT_UNKNOWN skips the render-target test. ValidatePresentParameters replaces the same
    // value with the desktop format for a windowed device.
    if (BackBufferFormat != D3DFMT_UNKNOWN &&
        !Supports(BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                    D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
    D3D9_CALL("IDirect3D9::CheckDeviceFormat");
    Guard guard(Mutex());
    if (HRESULT hr = CheckAdapter(Adapter, DeviceType); hr != D3D_OK) return hr;
    if (!IsDisplayFormat(AdapterFormat)) return D3DERR_INVALIDCALL;
    if (std::find(profile.displayFormats.begin(), profile.displayFormats.end(), AdapterFormat) ==
        profile.displayFormats.end())
        return D3DERR_NOTAVAILABLE;
    // Usage may mix creation flags and D3DUSAGE_QUERY_ bits; they are matched as one mask. In the
    // default profile, A8 with D3DUSAGE_RENDERTARGET is refused, because A8 is entered with the
    // dynamic and filter bits only.
    return Supports(CheckFormat, Usage, RType) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL,
                                             D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) {
    D3D9_CALL("IDirect3D9::CheckDeviceMultiSampleType");
    Guard guard(Mutex());
    if (HRESULT hr = CheckAdapter(Adapter, DeviceType); hr != D3D_OK) return hr;
    if (MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
    if (!SupportsMultisample(SurfaceFormat, MultiSampleType)) {
        // An unsupported type reports 0 levels, whereas the invalid-call returns above leave the
        // caller's value untouched.
        if (pQualityLevels) *pQualityLevels = 0;
        return D3DERR_NOTAVAILABLE;
    }
    // The usable qualities run from 0 to this number minus 1, the same limit
    // ValidatePresentParameters applies. Without multisampling there is one level whatever the
    // profile says.
    if (pQualityLevels) *pQualityLevels = MultiSampleType == D3DMULTISAMPLE_NONE ? 1 : profile.multisampleQualityLevels;
    return D3D_OK;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                         D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) {
    D3D9_CALL("IDirect3D9::CheckDepthStencilMatch");
    Guard guard(Mutex());
    if (HRESULT hr = CheckAdapter(Adapter, DeviceType); hr != D3D_OK) return hr;
    if (!IsDisplayFormat(AdapterFormat) || !IsDepthFormat(DepthStencilFormat)) return D3DERR_INVALIDCALL;
    if (!Supports(DepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE) ||
        !Supports(RenderTargetFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
        return D3DERR_NOTAVAILABLE;
    // Two formats that are each supported can still be refused as a pair. DefaultProfile adds no
    // such pair, so this matters for profiles that list their own.
    for (const auto& [target, depth] : profile.depthMismatches)
        if (target == RenderTargetFormat && depth == DepthStencilFormat) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormatConversion(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat,
                                              D3DFORMAT TargetFormat) {
    D3D9_CALL("IDirect3D9::CheckDeviceFormatConversion");
    Guard guard(Mutex());
    if (HRESULT hr = CheckAdapter(Adapter, DeviceType); hr != D3D_OK) return hr;
    // The answer comes from trying the colour routines, not from the profile's format list: the
    // source format must encode and the target format must decode. The resulting colour is thrown
    // away. Sixteen bytes hold the widest texel, four 32-bit floats.
    BYTE texel[16] = {};
    D3DCOLOR color;
    const bool both = EncodeColor(SourceFormat, 0, texel) && DecodeColor(TargetFormat, texel, &color);
    return both ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
    D3D9_CALL("IDirect3D9::GetDeviceCaps");
    Guard guard(Mutex());
    // The null test comes first, so a null pointer gives D3DERR_INVALIDCALL even for a device type
    // that is unavailable.
    if (!pCaps) return D3DERR_INVALIDCALL;
    if (HRESULT hr = CheckAdapter(Adapter, DeviceType); hr != D3D_OK) return hr;
    *pCaps = profile.caps;
    return D3D_OK;
}

HMONITOR Direct3D::GetAdapterMonitor(UINT Adapter) {
    D3D9_COUNT("IDirect3D9::GetAdapterMonitor");
    // The handle is a fixed non-null token for the single adapter and points to nothing.
    return (profile.present && Adapter == 0) ? reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1)) : nullptr;
}

// Checks the parameters and completes them in place: format and size for a window, and the back
// buffer count. A failure can come after some fields have been filled in, so a caller that must
// keep its structure unchanged passes a copy. forDevice adds the demand for a window in windowed
// mode and the checks of the automatic depth buffer.
HRESULT Direct3D::ValidatePresentParameters(D3DPRESENT_PARAMETERS* pp, HWND focus, bool forDevice) const {
    if (!pp) return D3DERR_INVALIDCALL;
    HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focus;
    if (!window && (forDevice || !pp->Windowed)) return D3DERR_INVALIDCALL;
    // DISCARD, FLIP and COPY are the values 1 to 3, so a structure left at zero is refused here.
    if (pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
    if (pp->BackBufferCount > 3) return D3DERR_INVALIDCALL;
    if (pp->MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
    if (pp->Windowed) {
        // Filled in before the render-target test further down, so the desktop format is checked
        // like one the caller named.
        if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = profile.desktopMode.Format;
        // Each zero side is filled in separately: 800 x 0 in a client area of 1024 x 768 becomes
        // 800 x 768. The lower limit of 1 keeps an empty client area, as of a minimised window,
        // from leaving a zero size.
        if ((pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) && window) {
            RECT client{};
            if (GetClientRect(window, &client)) {
                const LONG width = std::max<LONG>(1, client.right - client.left);
                const LONG height = std::max<LONG>(1, client.bottom - client.top);
                if (pp->BackBufferWidth == 0) pp->BackBufferWidth = static_cast<UINT>(width);
                if (pp->BackBufferHeight == 0) pp->BackBufferHeight = static_cast<UINT>(height);
            }
        }
        // A side is still zero here when there is no window to measure or its client area could
        // not be read.
        if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) return D3DERR_INVALIDCALL;
        // A refresh rate can only be chosen in full screen; a windowed request has to leave it at
        // 0.
        if (pp->FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    } else {
        // Full screen runs in one of the adapter's modes, in its display
        // format or the alpha twin of it.
        const D3DFORMAT display = pp->BackBufferFormat == D3DFMT_A8R8G8B8   ? D3DFMT_X8R8G8B8
                                  : pp->BackBufferFormat == D3DFMT_A1R5G5B5 ? D3DFMT_X1R5G5B5
                                                                            : pp->BackBufferFormat;
        if (!IsDisplayFormat(display)) return D3DERR_INVALIDCALL;
        // Modes are looked up by display format, hence the mapped value; a refresh rate of 0
        // accepts any rate. In the default profile, A8R8G8B8 at 1024 x 768 and 75 Hz matches the
        // X8R8G8B8 mode, while R5G6B5 at 75 Hz finds none.
        const bool modeFound =
            std::any_of(profile.modes.begin(), profile.modes.end(), [&](const D3DDISPLAYMODE& m) {
                return m.Format == display && m.Width == pp->BackBufferWidth && m.Height == pp->BackBufferHeight &&
                       (pp->FullScreen_RefreshRateInHz == 0 || m.RefreshRate == pp->FullScreen_RefreshRateInHz);
            });
        if (!modeFound) return D3DERR_INVALIDCALL;
    }
    // Tests the format as requested, not its display twin: the alpha formats need a render-target
    // entry of their own.
    if (!Supports(pp->BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE)) return D3DERR_NOTAVAILABLE;
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE) {
        // Direct3D 9 allows multisampled back buffers with the discard swap effect only.
        if (pp->SwapEffect != D3DSWAPEFFECT_DISCARD) return D3DERR_INVALIDCALL;
        if (!SupportsMultisample(pp->BackBufferFormat, pp->MultiSampleType)) return D3DERR_NOTAVAILABLE;
        // Quality counts from 0, so with the default single level only 0 passes.
        if (pp->MultiSampleQuality >= profile.multisampleQualityLevels) return D3DERR_INVALIDCALL;
    } else if (pp->MultiSampleQuality != 0) {
        return D3DERR_INVALIDCALL;
    }
    // Applies the same format and pair rules as CheckDepthStencilMatch; a change to one belongs in
    // the other too.
    if (forDevice && pp->EnableAutoDepthStencil) {
        if (!Supports(pp->AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
            return D3DERR_NOTAVAILABLE;
        for (const auto& [target, depth] : profile.depthMismatches)
            if (target == pp->BackBufferFormat && depth == pp->AutoDepthStencilFormat) return D3DERR_NOTAVAILABLE;
    }
    // The count is settled before the copy test, so D3DSWAPEFFECT_COPY with 0 back buffers is
    // accepted as one, while 2 is refused.
    if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
    if (pp->SwapEffect == D3DSWAPEFFECT_COPY && pp->BackBufferCount != 1) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                               D3DPRESENT_PARAMETERS* pPresentationParameters,
                               IDirect3DDevice9** ppReturnedDeviceInterface) {
    // Cleared ahead of every check, so the caller finds null after any failure below.
    if (ppReturnedDeviceInterface) *ppReturnedDeviceInterface = nullptr;
    D3D9_CALL("IDirect3D9::CreateDevice");
    Guard guard(Mutex());
    if (!ppReturnedDeviceInterface || !pPresentationParameters) return D3DERR_INVALIDCALL;
    // Tested before CheckAdapter, which would answer D3DERR_INVALIDCALL for an absent adapter
    // instead of D3DERR_NOTAVAILABLE.
    if (!profile.present) return D3DERR_NOTAVAILABLE;
    if (HRESULT hr = CheckAdapter(Adapter, DeviceType); hr != D3D_OK) return hr;
    const DWORD processing = BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of the three vertex processing flags must be set. Comparing the masked value
    // with each flag alone refuses both none and any combination.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Mixed processing needs the hardware capability as well; only pure software processing does
    // without it.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(profile.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return D3DERR_INVALIDCALL;
    if (!hFocusWindow && !pPresentationParameters->hDeviceWindow) return D3DERR_INVALIDCALL;
    // Validation works on a copy, so the caller's structure changes only on success, when it
    // receives the completed size, format and buffer count.
    D3DPRESENT_PARAMETERS pp = *pPresentationParameters;
    if (HRESULT hr = ValidatePresentParameters(&pp, hFocusWindow, true); hr != D3D_OK) return hr;
    auto* device = new Device(this, Adapter, DeviceType, hFocusWindow, BehaviorFlags, pp);
    // A constructor has no result to return, so a missing implicit swap chain is the sign of
    // failure. The device is given up through Release, as its reference count governs its life.
    if (!device->swapChain0) {  // the implicit surfaces did not fit in video memory
        device->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *pPresentationParameters = pp;
    *ppReturnedDeviceInterface = device;
    return D3D_OK;
}

}  // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT SDKVersion) {
    D3D9_COUNT("Direct3DCreate9");
    d3d9::Guard guard(d3d9::Mutex());
    // A wrong SDK version and an unavailable runtime look the same to the caller, since null is
    // the only failure this function can express.
    if (SDKVersion != D3D_SDK_VERSION || !d3d9::g_available) return nullptr;
    return new d3d9::Direct3D(d3d9::ProfileSlot());
}

namespace d3d9_testing {

// Builds the adapter used until a test sets another one, and again on Reset. The checks above read
// these values, so an edit here changes which formats, modes and devices are accepted.
AdapterProfile DefaultProfile() {
    AdapterProfile p;
    D3DCAPS9& c = p.caps;
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = 0;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANCALIBRATEGAMMA | D3DCAPS2_DYNAMICTEXTURES |
              D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_CANMANAGERESOURCE;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO;
    // D3DDEVCAPS_HWTRANSFORMANDLIGHT is the bit CreateDevice requires for hardware and mixed
    // vertex processing.
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE | D3DDEVCAPS_HWRASTERIZATION;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND |
                          D3DPMISCCAPS_INDEPENDENTWRITEMASKS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    c.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS |
                   D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS |
                   D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_MULTISAMPLE_TOGGLE;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x3FFF;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP |
                    D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    c.TextureFilterCaps = c.CubeTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                                    D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                                                    D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                                                    D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                           D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxVolumeExtent = 512;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -1e8f;
    c.GuardBandRight = c.GuardBandBottom = 1e8f;
    c.StencilCaps = 0x1FF;
    c.FVFCaps = 8;
    c.TextureOpCaps = 0x03FFFFFF;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = 4;
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0x00FFFFFF;
    c.MaxVertexIndex = 0x00FFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(3, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(3, 0);
    c.PixelShader1xMaxValue = 65504.0f;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET;
    c.NumberOfAdaptersInGroup = 1;
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                  D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_UDEC3 | D3DDTCAPS_DEC3N |
                  D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    c.NumSimultaneousRTs = 4;
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                              D3DPTFILTERCAPS_MAGFLINEAR;
    c.VS20Caps = {1, 24, 32, 4};
    c.PS20Caps = {0x1F, 24, 32, 4, 512};
    c.VertexTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT;
    c.MaxVShaderInstructionsExecuted = 65535;
    c.MaxPShaderInstructionsExecuted = 65535;
    c.MaxVertexShader30InstructionSlots = 512;
    c.MaxPixelShader30InstructionSlots = 512;

    std::snprintf(p.identifier.Driver, sizeof p.identifier.Driver, "kolm_d3d9");
    std::snprintf(p.identifier.Description, sizeof p.identifier.Description, "Kolm headless adapter");
    std::snprintf(p.identifier.DeviceName, sizeof p.identifier.DeviceName, "\\\\.\\DISPLAY1");
    p.identifier.DriverVersion.QuadPart = 0x0009000000000001LL;
    p.identifier.WHQLLevel = 1;

    // Also supplies the back buffer format for windowed devices that leave theirs unknown.
    p.desktopMode = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    const UINT sizes[][2] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},  {1280, 1024},
                             {1360, 768},  {1600, 900},  {1600, 1200}, {1920, 1080}};
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : sizes) p.modes.push_back({size[0], size[1], 60, format});
    // The only mode that is not 60 Hz. It brings the list to 19: nine sizes in two formats, plus
    // this one.
    p.modes.push_back({1024, 768, 75, D3DFMT_X8R8G8B8});
    // X1R5G5B5 is a display format without any mode, so CheckDeviceType accepts it but a
    // full-screen device in it is refused.
    p.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};

    // These masks gather the bits a caller may ask for together, because Supports wants all of
    // them in a single entry.
    const DWORD filter = D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_WRAPANDMIP;
    const DWORD target = D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING | D3DUSAGE_AUTOGENMIPMAP;
    const DWORD texture = D3DUSAGE_DYNAMIC | filter;
    const DWORD all = kSurfaceAndTextures;
    // The fullest group: render targets that can also be blended, filtered and used with sRGB.
    // A16B16G16R16F belongs here and not with the float formats below, so it lacks the vertex
    // texture bit.
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                        D3DFMT_A2R10G10B10, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16, D3DFMT_G16R16})
        AddFormat(p, f, target | texture | D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE, all);
    // These can be rendered to and read by vertex shaders, but have no filter or blending bits, so
    // a query with D3DUSAGE_QUERY_FILTER fails.
    for (D3DFORMAT f : {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F})
        AddFormat(p, f, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_VERTEXTEXTURE, all);
    // For sampling only: without D3DUSAGE_RENDERTARGET, none of these can serve as a back buffer.
    for (D3DFORMAT f : {D3DFMT_A4R4G4B4, D3DFMT_A8, D3DFMT_L8, D3DFMT_A8L8, D3DFMT_L16, D3DFMT_V8U8,
                        D3DFMT_Q8W8V8U8, D3DFMT_X8L8V8U8, D3DFMT_A2W10V10U10, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3,
                        D3DFMT_DXT4, D3DFMT_DXT5, D3DFMT_YUY2})
        AddFormat(p, f, texture, all);
    // Entered as plain surfaces only, so asking for a depth format as a texture is refused.
    for (D3DFORMAT f : {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16_LOCKABLE, D3DFMT_D32F_LOCKABLE})
        AddFormat(p, f, D3DUSAGE_DEPTHSTENCIL, RTypeBit(D3DRTYPE_SURFACE));

    // D3DMULTISAMPLE_NONE is not listed, because SupportsMultisample accepts it before it looks
    // here.
    p.multisampleTypes = {D3DMULTISAMPLE_NONMASKABLE, D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
                          D3DMULTISAMPLE_8_SAMPLES};
    p.multisampleQualityLevels = 1;
    p.queryTypes = {D3DQUERYTYPE_EVENT, D3DQUERYTYPE_OCCLUSION, D3DQUERYTYPE_TIMESTAMP,
                    D3DQUERYTYPE_TIMESTAMPDISJOINT, D3DQUERYTYPE_TIMESTAMPFREQ};
    p.videoMemory = 0;
    p.pitchAlignment = 4;
    return p;
}

// Overwrites the contents of the one slot, so later calls of Direct3DCreate9 start from the new
// profile.
void SetAdapterProfile(const AdapterProfile& profile) {
    d3d9::Guard guard(d3d9::Mutex());
    d3d9::ProfileSlot() = profile;
}

// The copy is made while the mutex is held. A test can edit it freely and put it in force with
// SetAdapterProfile.
AdapterProfile CurrentProfile() {
    d3d9::Guard guard(d3d9::Mutex());
    return d3d9::ProfileSlot();
}

// Drops every entry of the format from the given profile. The display formats and modes stay, and
// the adapter in force changes only when the profile is passed to SetAdapterProfile.
void RemoveFormat(AdapterProfile& profile, D3DFORMAT format) {
    std::erase_if(profile.formats, [&](const FormatSupport& f) { return f.format == format; });
}

// Appends without merging. As Supports never combines entries, a format that needs more usage bits
// must get them all in the new entry.
void AddFormat(AdapterProfile& profile, D3DFORMAT format, DWORD usage, DWORD resourceTypes) {
    profile.formats.push_back({format, usage, resourceTypes});
}

// Affects creation only; Direct3D objects that already exist are not touched.
void SetDirect3DAvailable(bool available) {
    d3d9::Guard guard(d3d9::Mutex());
    d3d9::g_available = available;
}

// Restores the profile and availability and clears the recorded failures and call counts, so one
// test's settings do not carry over to the next. Objects a test still holds are not released.
void Reset() {
    d3d9::Guard guard(d3d9::Mutex());
    d3d9::ProfileSlot() = DefaultProfile();
    d3d9::g_available = true;
    ClearFailures();
    ClearCallCounts();
}

}  // namespace d3d9_testing
