/*
 * Creates, configures and destroys the Direct3D 9 device and the global driver object that owns
 * it. Creation runs from GDRV_fn_bCreateDriver through GDRV_fn_lOpenDriver to GDRV_fn_lInitDevice,
 * which checks the DirectX version, reads the adapter's capabilities, settles the presentation
 * parameters and shader profiles, and then makes the device; the back buffer becomes render-target
 * entry 0 last. The chosen display mode and multisample type are written back into the driver's
 * video settings, so later set-ups start from them. Teardown releases the objects made on the
 * device before the device itself.
 */
#include "engine/rendering/driver/detail/GDRV_Driver.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_DriverInternal.h"
#include "engine/rendering/driver/detail/GDRV_RenderTargets.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ScreenFade.h"
#include "engine/rendering/driver/detail/GDRV_ShaderCompile.h"
#include "engine/rendering/driver/detail/GDRV_ShaderHandle.h"
#include "engine/rendering/driver/detail/GDRV_SwapChain.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/d3d9/d3d9_api.h"
#include "platform/kernel/kernel_api.h"
#include "platform/window/window.h"

// Null until GDRV_fn_bCreateDriver sets it and again after GDRV_fn_vFreeDriver, so the small
// queries at the end of the file test it before use.
GDRV_cl_Driver* GDRV_g_pstDriver = nullptr;
// Starts on, so that without an earlier GDRV_fn_vSetUseHDR call the loaded video setting alone
// decides whether HDR runs.
uint8_t GDRV_g_bUseHDR = 1;
// Both profile defaults survive GDRV_fn_vChooseShaderProfiles when the adapter reports a major
// version other than 1, 2 or 3.
uint32_t GDRV_g_ulVertexShaderProfile = 1;  // "vs_1_1"
uint32_t GDRV_g_ulPixelShaderProfile = 7;   // "ps_1_1"
// Maps a logical sampler slot to the device sampler that serves it. It holds zeros until
// GDRV_fn_vChooseShaderProfiles fills it, so code that sets sampler states through it must run
// after that.
uint32_t GDRV_g_aulSamplerMap[16];

namespace {

// ATI adapters known to the driver; any other ATI device id sets the
// "not listed" capability bit.
constexpr uint32_t kAtiDeviceIds[] = {
    0x4144, 0x4145, 0x4146, 0x4147, 0x4148, 0x4149, 0x414A, 0x414B, 0x4150, 0x4151, 0x4152, 0x4153,
    0x4154, 0x4155, 0x4156, 0x4157, 0x4164, 0x4165, 0x4166, 0x4167, 0x4168, 0x4170, 0x4171, 0x4172,
    0x4173, 0x4E44, 0x4E45, 0x4E46, 0x4E47, 0x4E48, 0x4E49, 0x4E4A, 0x4E4B, 0x4E50, 0x4E51, 0x4E52,
    0x4E53, 0x4E54, 0x4E56, 0x4E64, 0x4E65, 0x4E66, 0x4E67, 0x4E68, 0x4E69, 0x4E6A, 0x4E71, 0x5B60,
    0x5B62, 0x5B63, 0x5B64, 0x5B65, 0x5B70, 0x5B72, 0x5B73, 0x5B74, 0x5B75, 0x5460, 0x5462, 0x5464,
    0x5D48, 0x5D49, 0x5D4A, 0x5D4C, 0x5D4D, 0x5D4E, 0x5D4F, 0x5D50, 0x5D52, 0x5D57, 0x5D6C, 0x5D6D,
    0x5D6E, 0x5D6F, 0x5D72, 0x5D77, 0x5D7F, 0x5E48, 0x5E49, 0x5E4A, 0x5E4B, 0x5E4C, 0x5E4D, 0x5E4F,
    0x5E68, 0x5E69, 0x5E6A, 0x5E6B, 0x5E6C, 0x5E6D, 0x5E6F, 0x7100, 0x7101, 0x7102, 0x7103, 0x7104,
    0x7105, 0x7106, 0x7108, 0x7109, 0x710A, 0x710B, 0x710C, 0x710E, 0x710F, 0x7120, 0x7124, 0x7125,
    0x7128, 0x7129, 0x712C, 0x712D, 0x712E, 0x712F, 0x7140, 0x7141, 0x7142, 0x7143, 0x7144, 0x7145,
    0x7146, 0x7147, 0x7149, 0x714A, 0x714B, 0x714C, 0x714D, 0x714E, 0x714F, 0x7151, 0x7152, 0x7153,
    0x715E, 0x715F, 0x7160, 0x7162, 0x7163, 0x7166, 0x7167, 0x7172, 0x7173, 0x7180, 0x7181, 0x7183,
    0x7186, 0x7187, 0x7188, 0x718A, 0x718B, 0x718C, 0x718D, 0x718F, 0x7193, 0x7196, 0x719B, 0x719F,
    0x71C0, 0x71C1, 0x71C2, 0x71C3, 0x71C4, 0x71C5, 0x71C6, 0x71C7, 0x71CD, 0x71CE, 0x71D2, 0x71D4,
    0x71D5, 0x71D6, 0x71DA, 0x71DE, 0x7200, 0x7210, 0x7211, 0x7240, 0x7243, 0x7244,
};
// Adding or removing an id means changing this count as well, which catches an entry dropped or
// doubled by accident.
static_assert(sizeof kAtiDeviceIds / sizeof kAtiDeviceIds[0] == 178);

bool IsListedAti(uint32_t deviceId) {
    for (uint32_t id : kAtiDeviceIds)
        if (id == deviceId) return true;
    return false;
}

// On an empty list these are pushed in order, so a position here becomes the resolution index: 3
// is 1360x768. The order also settles ties in OfferMode, where the later entry wins.
constexpr GDRV_st_Resolution kWindowedModes[] = {
    {640, 480}, {800, 600}, {1024, 768}, {1360, 768}, {1280, 1024}, {1600, 1200}, {1280, 720}, {1600, 900},
};

// Subtracts the smaller from the larger, as the unsigned difference would wrap the other way
// round: 600 and 768 give 168 in either order.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Appends a candidate mode; it becomes the choice when neither its width
// nor its height distance is worse than the best so far (a later one wins
// a tie).
void OfferMode(GDRV_st_VideoSettings* s, GDRV_st_Resolution mode, uint32_t width, uint32_t height,
               uint32_t* bestWidth, uint32_t* bestHeight) {
    const uint32_t index = BAS_fn_ulPushValue(&s->m_stResolutions, &mode);
    // Both distances must hold up, not their sum. For a request of 1300x760, 1360x768 is off by 60
    // and 8; 1280x720 comes later with 20 and 40 and is refused, because its height is worse.
    const uint32_t dw = Distance(mode.uwWidth, width), dh = Distance(mode.uwHeight, height);
    // The index has 5 bits: entries past 31 are listed but cannot be chosen.
    if (index <= GDRV_C_VideoResolutionIndexMask && dw <= *bestWidth && dh <= *bestHeight) {
        *bestWidth = dw;
        *bestHeight = dh;
        GDRV_fn_vSetResolutionIndex(s, index);
    }
}

// The "Version" value of the DirectX key, at most `size` bytes with its
// terminator; null when the key or the value is missing or too long.
const char* ReadInstalledDirectXVersion(char* buffer, DWORD size) {
    constexpr LONG kOk = ERROR_SUCCESS;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectX", 0, KEY_READ, &key) != kOk)
        return nullptr;
    // One byte is held back for the terminator. A value longer than the rest makes the query fail
    // with ERROR_MORE_DATA, which the result test below turns into null.
    DWORD type = REG_NONE, length = size - 1;
    const LONG result = RegQueryValueExA(key, "Version", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length);
    RegCloseKey(key);
    if (result != kOk || type != REG_SZ) return nullptr;
    buffer[length < size ? length : size - 1] = '\0';  // the value need not end with its terminator
    return buffer;
}

}  // namespace

// ---- Capabilities ----------------------------------------------------------------------

uint32_t GDRV_fn_ulCapabilityBits(const D3DCAPS9* caps) {
    uint32_t bits = 0;
    if (caps->TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) bits |= GDRV_C_CapAlphaPalette;
    // D3DPTEXTURECAPS_POW2 is a restriction, so its absence means that sizes other than powers of
    // two are allowed. The conditional flag allows them with limits; both cases set the same bit,
    // and callers cannot tell them apart by it.
    if ((caps->TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps->TextureCaps & D3DPTEXTURECAPS_POW2))
        bits |= GDRV_C_CapNonPow2;
    if (caps->DeclTypes & D3DDTCAPS_UBYTE4) bits |= GDRV_C_CapDeclUByte4;
    if (caps->DeclTypes & D3DDTCAPS_DEC3N) bits |= GDRV_C_CapDeclDec3N;
    if (caps->TextureAddressCaps & D3DPTADDRESSCAPS_BORDER) bits |= GDRV_C_CapBorderAddress;
    if (caps->RasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS) bits |= GDRV_C_CapSlopeScaleDepthBias;
    bits |= GDRV_C_CapAlwaysSet;
    return bits;
}

uint32_t GDRV_fn_ulShaderVersionBits(const D3DCAPS9* caps) {
    // The version words carry the major number in bits 8 to 15 and the minor in bits 0 to 7. Here
    // the major is cut to two bits to fit its field, so 3 is the highest that can be stored.
    const uint32_t vsMajor = (caps->VertexShaderVersion >> 8) & 3, vsMinor = caps->VertexShaderVersion & 0xFF;
    const uint32_t psMajor = (caps->PixelShaderVersion >> 8) & 3, psMinor = caps->PixelShaderVersion & 0xFF;
    uint32_t bits = (vsMajor << GDRV_C_CapVertexMajorShift) | ((vsMinor & 1) ? GDRV_C_CapVertexMinorOdd : 0) |
                    (psMajor << GDRV_C_CapPixelMajorShift) | ((psMinor & 7) << GDRV_C_CapPixelMinorShift);
    // The shader path needs shader model 2 on both sides, or at least 1.1 on both: vertex 1.1 with
    // pixel 1.4 passes by the second test, pixel 1.0 does not. GDRV_fn_lInitDevice picks hardware
    // or software vertex processing by this bit.
    if ((vsMajor >= 2 && psMajor >= 2) || (vsMajor >= 1 && (vsMinor & 1) && psMajor >= 1 && psMinor >= 1))
        bits |= GDRV_C_CapShaderPath;
    return bits;
}

// Turns the adapter's shader versions into the two global profile numbers and then fills the
// sampler map from the pixel profile. It reads only the capabilities, so it can run before the
// device exists, and must run before GDRV_fn_vSetUtilitySamplerDefaults.
void GDRV_fn_vChooseShaderProfiles(const D3DCAPS9* caps) {
    const uint32_t vsMajor = (caps->VertexShaderVersion >> 8) & 0xFF, vsMinor = caps->VertexShaderVersion & 0xFF;
    const uint32_t psMajor = (caps->PixelShaderVersion >> 8) & 0xFF, psMinor = caps->PixelShaderVersion & 0xFF;
    switch (vsMajor) {
    case 1: GDRV_g_ulVertexShaderProfile = 1; break;
    case 2: GDRV_g_ulVertexShaderProfile = vsMinor == 0 ? 3 : 4; break;
    case 3: GDRV_g_ulVertexShaderProfile = 5; break;
    default: break;
    }
    switch (psMajor) {
    case 1: GDRV_g_ulPixelShaderProfile = psMinor == 4 ? 9 : 7; break;
    case 2:
        // For major version 2 the instruction slots count before the minor number: more than 128
        // slots gives profile 12 even for a reported 2.0. With 128 or fewer, minor 0, 1 and 2 give
        // 10, 11 and 12.
        if (caps->PS20Caps.NumInstructionSlots > 128)
            GDRV_g_ulPixelShaderProfile = 12;
        else
            GDRV_g_ulPixelShaderProfile = psMinor == 1 ? 11 : psMinor == 2 ? 12 : 10;
        break;
    case 3: GDRV_g_ulPixelShaderProfile = 13; break;
    default: break;
    }
    GDRV_fn_vSetVertexRegisterLayout();
    GDRV_fn_vSetPixelRegisterLayout();
    // Shader model 1 has four samplers: fold the logical slots onto them.
    static const uint32_t kModel1Map[16] = {0, 1, 2, 3, 2, 2, 1, 1, 3, 2, 2, 3, 3, 3, 3, 3};
    // Profiles 10 to 13 are the ones chosen for major versions 2 and 3.
    const bool model2 = GDRV_g_ulPixelShaderProfile >= 10 && GDRV_g_ulPixelShaderProfile <= 13;
    // With model 2 or later each slot keeps its own number. With model 1, slots share samplers:
    // slot 6 lands on sampler 1 and slot 8 on sampler 3, so states set for one slot also act on
    // the others folded onto the same sampler.
    for (uint32_t i = 0; i < 16; ++i) GDRV_g_aulSamplerMap[i] = model2 ? i : kModel1Map[i];
}

// Only a version that can be read and is too low stops the start-up. A null string, as when the
// registry value is missing, or one without four numbers counts as good enough. "4.09.00.0904"
// reads as 4, 9, 0 and 904 and just passes.
int32_t GDRV_fn_lCheckDirectXVersion(const char* szVersion) {
    if (!szVersion) return GDRV_C_InitOk;
    int a, b, c, d;
    if (sscanf(szVersion, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return GDRV_C_InitOk;
    char trace[128];
    snprintf(trace, sizeof trace, "[D3D9 Driver init] installed DirectX version is %s\n", szVersion);
    DBG_fn_vTrace("%s", trace);
    // Each number on its own, as the installer wrote them; the third is not compared.
    if (a < 4 || b < 9 || d < 904) return GDRV_C_InitDirectXTooOld;
    return GDRV_C_InitOk;
}

// ---- Presentation parameters -------------------------------------------------------------

D3DFORMAT GDRV_fn_ulChooseFullScreenFormat(IDirect3D9* d3d) {
    static const D3DFORMAT kFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
                                         D3DFMT_X1R5G5B5};
    // The first format the adapter accepts as a render target wins, so the order is the
    // preference, 32-bit formats first. A plain refusal moves on to the next one, while
    // D3DERR_INVALIDCALL ends the search with D3DFMT_UNKNOWN.
    for (D3DFORMAT format : kFormats) {
        const HRESULT hr = d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format, D3DUSAGE_RENDERTARGET,
                                                  D3DRTYPE_SURFACE, format);
        if (hr == D3D_OK) return format;
        if (hr == D3DERR_INVALIDCALL) break;
    }
    return D3DFMT_UNKNOWN;
}

// Sets the resolution index in the settings; the caller reads the size back through it. The first
// call finds the list empty and fills it while choosing, and later calls only search it. For the
// filling pass, pp must already hold Windowed and BackBufferFormat.
void GDRV_fn_vChooseResolution(GDRV_st_VideoSettings* s, D3DPRESENT_PARAMETERS* pp, IDirect3D9* d3d,
                               uint32_t width, uint32_t height) {
    const uint32_t count = BAS_fn_ulGetCount(&s->m_stResolutions);
    if (count) {
        // A size that is not offered takes the nearest entry: keeping the old
        // index would report a change (and reset the device) every frame.
        uint32_t best = GDRV_fn_ulResolutionIndex(s), bestDistance = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < count && i <= GDRV_C_VideoResolutionIndexMask; ++i) {
            const GDRV_st_Resolution* e = BAS_fn_pGetElement(&s->m_stResolutions, i);
            // Here the two distances are summed, and the first of equal entries wins. With the
            // windowed list, 1300x760 is 68 away from 1360x768 and 60 away from 1280x720, so index
            // 6 is taken.
            const uint32_t distance = Distance(e->uwWidth, width) + Distance(e->uwHeight, height);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        GDRV_fn_vSetResolutionIndex(s, best);
        return;
    }
    uint32_t bestWidth = 9999, bestHeight = 9999;
    if (pp->Windowed) {
        for (const GDRV_st_Resolution& mode : kWindowedModes) OfferMode(s, mode, width, height, &bestWidth, &bestHeight);
        return;
    }
    const D3DFORMAT format = pp->BackBufferFormat;
    const UINT modes = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, format);
    for (UINT i = 0; i < modes; ++i) {
        D3DDISPLAYMODE mode{};
        if (d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, format, i, &mode) != D3D_OK) continue;
        // Full-screen modes are kept only at 60 Hz, the rate GDRV_fn_vSetupPresentParameters asks
        // for. If none passes, the list stays empty and that function falls back to the desktop
        // mode.
        if (mode.Width < 640 || mode.Height < 480 || mode.Format != format || mode.RefreshRate != 60) continue;
        // GDRV_st_Resolution stores 16-bit sizes, so a larger mode would be cut to a wrong one by
        // the casts below.
        if (mode.Width > 0xFFFF || mode.Height > 0xFFFF) continue;
        OfferMode(s, {static_cast<uint16_t>(mode.Width), static_cast<uint16_t>(mode.Height)}, width, height,
                  &bestWidth, &bestHeight);
    }
}

// Picks the multisample type nearest to the wanted one and records its list index in the video
// settings. The first call probes the adapter and builds the list; later calls look the wanted
// type up in it. It works on the global driver, which must therefore be set before this runs.
void GDRV_fn_vChooseMultisampleType(D3DPRESENT_PARAMETERS* pp, IDirect3D9* d3d, uint32_t wanted) {
    GDRV_st_VideoSettings* s = &GDRV_g_pstDriver->m_stVideoSettings;
    const uint32_t count = BAS_fn_ulGetCount(&s->m_stMultisampleTypes);
    uint32_t chosen = 0;
    if (!count) {
        // Type 0 goes in first, so index 0 means no multisampling and the list is never empty
        // afterwards.
        const uint32_t none = 0;
        BAS_fn_ulPushValue(&s->m_stMultisampleTypes, &none);
        uint32_t best = wanted;  // distance of type 0
        for (uint32_t t = 1; t <= 16; ++t) {
            const auto type = static_cast<D3DMULTISAMPLE_TYPE>(t);
            // A type is listed only if both the colour and the depth format support it, since a
            // colour target and its depth buffer must have the same sample type.
            if (d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, type,
                                                nullptr) != D3D_OK ||
                d3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_D24S8, FALSE, type,
                                                nullptr) != D3D_OK)
                continue;
            const uint32_t index = BAS_fn_ulPushValue(&s->m_stMultisampleTypes, &t);
            // Equal distances go to the later type: with 3 wanted and 2 and 4 supported, both are
            // 1 away and 4 is chosen. With 0 wanted the best distance starts at 0, so no type
            // replaces it.
            if (Distance(t, wanted) <= best) {
                best = Distance(t, wanted);
                chosen = t;
                GDRV_fn_vSetMultisampleIndex(s, index);
            }
        }
    } else {
        uint32_t index;
        if (BAS_fn_bFindValue(&s->m_stMultisampleTypes, &wanted, &index) && index <= 31) {
            GDRV_fn_vSetMultisampleIndex(s, index);
            chosen = wanted;
        } else {
            // A type that is not listed leaves the index alone and takes the entry it points to.
            // GDRV_fn_vSetupPresentParameters sets the index to 0 before calling, so from there
            // this is the first entry.
            chosen = *BAS_fn_pGetElement(&s->m_stMultisampleTypes, GDRV_fn_ulMultisampleIndex(s));
        }
    }
    // The back buffer is never multisampled: the type serves the
    // multisampled render targets of the rendering layer.
    pp->SwapEffect = chosen ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_FLIP;
    pp->MultiSampleType = D3DMULTISAMPLE_NONE;
    pp->MultiSampleQuality = 0;
}

// Fills the presentation parameters from the video settings and the windowed capability bit, and
// writes the outcome back to the settings. On entry, pp must hold the device window and the
// requested back-buffer size.
void GDRV_fn_vSetupPresentParameters(GDRV_cl_Driver* driver, D3DPRESENT_PARAMETERS* pp,
                                     const D3DDISPLAYMODE* mode, IDirect3D9* d3d) {
    GDRV_st_VideoSettings* s = &driver->m_stVideoSettings;
    pp->BackBufferCount = 1;
    // Provisional: GDRV_fn_vChooseMultisampleType sets the swap effect again from the type it
    // chooses.
    pp->SwapEffect = D3DSWAPEFFECT_FLIP;
    const bool windowed = (driver->m_ulCapabilities & GDRV_C_CapWindowed) != 0;
    if (windowed)
        s->m_ulFlags |= GDRV_C_VideoWindowed;
    else
        s->m_ulFlags &= ~GDRV_C_VideoWindowed;
    pp->Windowed = windowed ? TRUE : FALSE;

    uint32_t width = s->m_uwWidth, height = s->m_uwHeight;
    // Settings without a stored size take the one the caller put into pp. If just one of the two
    // is zero, the stored pair is still used.
    if (!width && !height) {
        width = pp->BackBufferWidth;
        height = pp->BackBufferHeight;
    }
    // This has to precede the choice of resolution, which lists the adapter's modes for this
    // format. A window uses the desktop's format.
    pp->BackBufferFormat = windowed ? mode->Format : GDRV_fn_ulChooseFullScreenFormat(d3d);
    GDRV_fn_vChooseResolution(s, pp, d3d, width, height);

    const uint32_t index = GDRV_fn_ulResolutionIndex(s);
    if (index < BAS_fn_ulGetCount(&s->m_stResolutions)) {
        const GDRV_st_Resolution chosen = *BAS_fn_pGetElement(&s->m_stResolutions, index);
        pp->BackBufferWidth = chosen.uwWidth;
        pp->BackBufferHeight = chosen.uwHeight;
        if (windowed) {
            // The window keeps its place and takes the chosen size; the back
            // buffer is its client area (smaller by any frame it has).
            RECT outer{}, client{};
            if (GetWindowRect(pp->hDeviceWindow, &outer)) {
                SetWindowPos(pp->hDeviceWindow, nullptr, outer.left, outer.top, chosen.uwWidth, chosen.uwHeight,
                             SWP_NOZORDER);
                if (GetClientRect(pp->hDeviceWindow, &client)) {
                    pp->BackBufferWidth = static_cast<UINT>(client.right - client.left);
                    pp->BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
                }
            }
        }
        // The settings keep the chosen mode rather than the client size, so the next call asks for
        // a listed size and finds the same entry at distance 0.
        s->m_uwWidth = chosen.uwWidth;
        s->m_uwHeight = chosen.uwHeight;
    }
    // Direct3D requires a refresh rate of 0 for a windowed device.
    pp->FullScreen_RefreshRateInHz = windowed ? 0 : 60;
    if (!windowed && !BAS_fn_ulGetCount(&s->m_stResolutions)) {
        // No 60 Hz mode to choose from: run at the desktop mode, which the
        // adapter always offers.
        pp->BackBufferWidth = mode->Width;
        pp->BackBufferHeight = mode->Height;
        pp->FullScreen_RefreshRateInHz = mode->RefreshRate;
        s->m_uwWidth = static_cast<uint16_t>(mode->Width);
        s->m_uwHeight = static_cast<uint16_t>(mode->Height);
    }

    // The depth format is the one render targets of the back buffer's format
    // get. Those without a format class of their own (D24X4S4, D15S1, D32)
    // are used as found.
    pp->AutoDepthStencilFormat = GDRV_fn_ulSearchDepthStencilFormat(d3d, pp->BackBufferFormat, pp->BackBufferFormat);
    pp->EnableAutoDepthStencil = TRUE;
    if (pp->AutoDepthStencilFormat == D3DFMT_UNKNOWN) {
        // Asking for a depth buffer the adapter refuses would fail the device
        // creation and every reset: run without one, and say so.
        DBG_fn_vError("GDRV: no depth-stencil format fits back-buffer format %u; the device has no depth buffer\n",
                      static_cast<unsigned>(pp->BackBufferFormat));
        pp->EnableAutoDepthStencil = FALSE;
    }
    pp->Flags = 0;
    // A window presents at once; full screen waits for the vertical retrace.
    pp->PresentationInterval = windowed ? D3DPRESENT_INTERVAL_IMMEDIATE : D3DPRESENT_INTERVAL_ONE;

    pp->MultiSampleType = D3DMULTISAMPLE_NONE;
    // Resets the index so that a wanted type missing from the list falls back to the first entry,
    // not to an older choice.
    GDRV_fn_vSetMultisampleIndex(s, 0);
    GDRV_fn_vChooseMultisampleType(pp, d3d, s->m_ulMultisampleMode);
    // Stores the type really chosen: if 3 was wanted and 4 taken, the setting now says 4 and the
    // next call finds it directly.
    s->m_ulMultisampleMode = *BAS_fn_pGetElement(&s->m_stMultisampleTypes, GDRV_fn_ulMultisampleIndex(s));
}

// ---- Render-target entry 0 -----------------------------------------------------------------

void GDRV_fn_vPopAllRenderTargets(GDRV_cl_Driver* driver) {
    // Releases from the top down. The count drops before each release, so it does not cover an
    // entry whose surfaces are being let go.
    while (driver->m_ulRenderTargetCount)
        GDRV_fn_vReleaseSurfacePair(&driver->m_astRenderTargets[--driver->m_ulRenderTargetCount]);
}

void GDRV_fn_vMakeBackBufferEntry(GDRV_cl_Driver* driver) {
    // The new pair is taken before the old entries go.
    GDRV_st_RenderTargetEntry entry{};
    GDRV_fn_vGetBackBufferEntry(driver, &entry);
    // Without a colour surface nothing is bound, but entry 0 is still written, with a size of 0 by
    // 0, and the count still becomes 1.
    if (entry.m_pstColour) {
        GDRV_fn_vApplyRenderTarget(driver, 0, entry.m_pstColour, entry.m_pstDepth);
        GDRV_fn_vSetViewport(driver, 0, 0, entry.m_uwWidth, entry.m_uwHeight);
    } else {
        entry.m_uwWidth = entry.m_uwHeight = 0;
    }
    GDRV_fn_vPopAllRenderTargets(driver);
    // The surfaces held by the local entry pass to the list here and are released later by
    // GDRV_fn_vPopAllRenderTargets.
    driver->m_astRenderTargets[0] = entry;
    driver->m_ulRenderTargetCount = 1;
}

// ---- Start-up -----------------------------------------------------------------------------------

void GDRV_fn_vSetUtilitySamplerDefaults(GDRV_cl_Driver* driver) {
    IDirect3DDevice9* device = driver->m_pstDevice;
    if (!device) return;
    // The utility sampler is a logical slot, so it goes through the map; under shader model 1 it
    // may share a device sampler with other slots.
    const DWORD sampler = GDRV_g_aulSamplerMap[GDRV_C_UtilitySampler];
    device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    // With border addressing, reads outside the texture give white. Adapters without it repeat the
    // edge texels instead, so results outside the texture differ between the two.
    if (driver->m_ulCapabilities & GDRV_C_CapBorderAddress) {
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
        device->SetSamplerState(sampler, D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
    } else {
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
}

// Brings the device up and returns GDRV_C_InitOk or the code of the step that failed. An early
// return leaves what was already allocated in the driver; GDRV_fn_bCreateDriver frees it through
// GDRV_fn_vFreeDriver.
int32_t GDRV_fn_lInitDevice(GDRV_cl_Driver* driver, HWND hWnd, uint32_t width, uint32_t height, uint8_t windowed) {
    driver->m_lSceneDepth = 0;
    char installed[65];  // the value is read with at most 64 bytes
    const int32_t version = GDRV_fn_lCheckDirectXVersion(ReadInstalledDirectXVersion(installed, sizeof installed));
    if (version != GDRV_C_InitOk) return version;

    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return GDRV_C_InitNoDirect3D;
    if (windowed)
        driver->m_ulCapabilities |= GDRV_C_CapWindowed;
    else
        driver->m_ulCapabilities &= ~GDRV_C_CapWindowed;

    D3DDISPLAYMODE mode{};
    if (d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode) != D3D_OK) {
        d3d->Release();
        return GDRV_C_InitDeviceFailed;
    }
    // An existing block is reused, as are the presentation parameters below; both stay with the
    // driver until GDRV_fn_vReleaseDeviceResources.
    if (!driver->m_pstCaps) driver->m_pstCaps = static_cast<D3DCAPS9*>(MEM_fn_pvAlloc(sizeof(D3DCAPS9)));
    if (d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, driver->m_pstCaps) != D3D_OK) {
        d3d->Release();
        return GDRV_C_InitDeviceFailed;
    }
    const D3DCAPS9* caps = driver->m_pstCaps;
    // The not-listed bit is set for every adapter here and cleared below only for an ATI device in
    // the table, so adapters of other vendors carry it too.
    driver->m_ulCapabilities |= GDRV_fn_ulCapabilityBits(caps) | GDRV_C_CapNotListedAti;

    D3DADAPTER_IDENTIFIER9 identifier{};
    if (d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier) == D3D_OK) {
        if (identifier.VendorId == 0x1002) {
            driver->m_ulVendor = GDRV_C_VendorAti;
            if (IsListedAti(identifier.DeviceId)) driver->m_ulCapabilities &= ~GDRV_C_CapNotListedAti;
        } else {
            driver->m_ulVendor = identifier.VendorId == 0x10DE ? GDRV_C_VendorNvidia : GDRV_C_VendorOther;
        }
    }
    driver->m_fMaxPointSize = caps->MaxPointSize;

    if (!driver->m_pstPresentParameters)
        driver->m_pstPresentParameters =
            static_cast<D3DPRESENT_PARAMETERS*>(MEM_fn_pvAlloc(sizeof(D3DPRESENT_PARAMETERS)));
    D3DPRESENT_PARAMETERS* pp = driver->m_pstPresentParameters;
    memset(pp, 0, sizeof *pp);
    // The requested size, cut to 16 bits, serves as the fallback when the video settings hold
    // none.
    pp->BackBufferWidth = width & 0xFFFF;
    pp->BackBufferHeight = height & 0xFFFF;
    pp->hDeviceWindow = hWnd;

    GDRV_fn_vLoadVideoSettings(&driver->m_stVideoSettings);
    // The HDR state set before the driver existed (the engine's start-up
    // settings: UseHDR, SimpleShaders) is taken over: HDR runs only when it
    // and the user's video setting both ask for it, and a later display
    // update does not switch it back on.
    if (!GDRV_g_bUseHDR) driver->m_stVideoSettings.m_ulFlags &= ~GDRV_C_VideoUseHDR;
    GDRV_g_bUseHDR = (driver->m_stVideoSettings.m_ulFlags & GDRV_C_VideoUseHDR) ? 1 : 0;
    GDRV_fn_vSetupPresentParameters(driver, pp, &mode, d3d);

    // The shader bits must be in place before the behaviour flags, which test
    // GDRV_C_CapShaderPath.
    driver->m_ulCapabilities |= GDRV_fn_ulShaderVersionBits(caps);
    const DWORD behaviour = D3DCREATE_MULTITHREADED | ((driver->m_ulCapabilities & GDRV_C_CapShaderPath)
                                                           ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                           : D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    GDRV_fn_vChooseShaderProfiles(caps);

    const HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd, behaviour, pp, &driver->m_pstDevice);
    // The device keeps its own reference to the Direct3D object, so this one can go whether or not
    // the creation succeeded.
    d3d->Release();
    if (hr != D3D_OK) {
        driver->m_pstDevice = nullptr;
        char trace[256];
        snprintf(trace, sizeof trace, "[D3D9 Driver init] CreateDevice failed: %s (%s)\n", DXGetErrorString9(hr),
                 DXGetErrorDescription9(hr));
        DBG_fn_vTrace("%s", trace);
        return hr == D3DERR_NOTAVAILABLE ? GDRV_C_InitNotAvailable : GDRV_C_InitDeviceFailed;
    }

    const GDRV_st_VideoSettings* settings = &driver->m_stVideoSettings;
    GDRV_fn_vComputeGammaRamp(driver, settings->m_fGamma, settings->m_fContrast, settings->m_fLuminance, 0);

    IDirect3DDevice9* device = driver->m_pstDevice;
    // With a reference of 0, the alpha test drops only fully transparent pixels wherever it is
    // switched on; these calls do not enable it.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    GDRV_fn_vSetUtilitySamplerDefaults(driver);

    BAS_fn_vClearArray(&driver->m_stOcclusionQueries);
    BAS_fn_vClearArray(&driver->m_stFreeQueryIndices);
    BAS_fn_vClearArray(&driver->m_stResetCallbacks);
    BAS_fn_vReserveAtLeast(&driver->m_stOcclusionQueries, 512);
    BAS_fn_vReserveAtLeast(&driver->m_stFreeQueryIndices, 32);
    BAS_fn_vReserveAtLeast(&driver->m_stResetCallbacks, 32);
    driver->m_ulCapabilities &= ~GDRV_C_CapStateSwitch;

    // The fade's pixel shader; without it the fade draws with no pixel shader.
    driver->m_pstPassThroughPixelShader = GDRV_fn_pPixelShaderHandleFromBuffer(GDRV_fn_pAssemblePassThroughShader());
    // The driver takes its own reference to the handle and gives it up in
    // GDRV_fn_vReleaseDeviceResources.
    if (driver->m_pstPassThroughPixelShader) ++driver->m_pstPassThroughPixelShader->m_uwRefCount;

    // A fade vertex is 20 bytes: four floats of position, then the colour at offset 16. POSITIONT
    // marks positions already in screen space, so the vertices skip transformation.
    static const D3DVERTEXELEMENT9 kFadeElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    if (device->CreateVertexDeclaration(kFadeElements, &driver->m_pstFadeDeclaration) != D3D_OK)
        driver->m_pstFadeDeclaration = nullptr;

    // The picture fades in from black after start-up.
    GDRV_fn_vResetScreenFade(&driver->m_stScreenFade);
    if (driver->m_ulVendor == GDRV_C_VendorNvidia) device->SetRenderState(D3DRS_ADAPTIVETESS_Y, 0x4D504F43u);
    return GDRV_C_InitOk;
}

// Needs GDRV_g_pstDriver to be set. The back-buffer entry is made only once the device exists;
// after a failure the render-target list stays as it was.
int32_t GDRV_fn_lOpenDriver(HWND hWnd, uint32_t width, uint32_t height, uint8_t windowed) {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    const int32_t result = GDRV_fn_lInitDevice(driver, hWnd, width, height, windowed);
    if (result == GDRV_C_InitOk) GDRV_fn_vMakeBackBufferEntry(driver);
    return result;
}

// Empties the driver but does not free the driver object itself, which is left to
// GDRV_fn_vFreeDriver. Most pointers are tested first, because start-up may have stopped before
// they were filled.
void GDRV_fn_vReleaseDeviceResources(GDRV_cl_Driver* driver) {
    GDRV_fn_vFreeSwapChains(driver);
    GDRV_fn_vPopAllRenderTargets(driver);
    if (driver->m_ppstVertexDeclarations) {
        for (uint32_t i = 0; i < driver->m_uwVertexDeclarationCount; ++i)
            if (driver->m_ppstVertexDeclarations[i]) driver->m_ppstVertexDeclarations[i]->Release();
        MEM_fn_vFree(driver->m_ppstVertexDeclarations);
        driver->m_ppstVertexDeclarations = nullptr;
    }
    driver->m_uwVertexDeclarationCount = 0;
    if (driver->m_pstCaps) MEM_fn_vFree(driver->m_pstCaps);
    if (driver->m_pstPresentParameters) MEM_fn_vFree(driver->m_pstPresentParameters);
    driver->m_pstCaps = nullptr;
    driver->m_pstPresentParameters = nullptr;
    GDRV_fn_vReleasePixelShaderHandle(driver->m_pstPassThroughPixelShader);
    driver->m_pstPassThroughPixelShader = nullptr;
    if (driver->m_pstFadeDeclaration) driver->m_pstFadeDeclaration->Release();
    driver->m_pstFadeDeclaration = nullptr;
    BAS_fn_vFreeArray(&driver->m_stResetCallbacks);
    GDRV_fn_vReleasePendingObjects(driver);
    BAS_fn_vFreeArray(&driver->m_stOcclusionQueries);
    BAS_fn_vFreeArray(&driver->m_stFreeQueryIndices);
    GDRV_fn_vFreeVideoSettings(&driver->m_stVideoSettings);
    // The device goes last here: the objects above were made on it.
    if (driver->m_pstDevice) driver->m_pstDevice->Release();
    driver->m_pstDevice = nullptr;
}

GDRV_cl_Driver* GDRV_fn_pstNewDriver() {
    auto* driver = static_cast<GDRV_cl_Driver*>(MEM_fn_pvAlloc(sizeof(GDRV_cl_Driver)));
    // No constructor runs, so the zero fill provides the starting state: null pointers, zero
    // counts and no capability bits. The release path depends on it after a start-up that failed
    // partway.
    memset(driver, 0, sizeof *driver);
    return driver;
}

void GDRV_fn_vFreeDriver() {
    if (!GDRV_g_pstDriver) return;
    GDRV_fn_vReleaseDeviceResources(GDRV_g_pstDriver);
    MEM_fn_vFree(GDRV_g_pstDriver);
    GDRV_g_pstDriver = nullptr;
}

bool GDRV_fn_bCreateDriver(HWND hWnd, uint8_t windowed, uint32_t width, uint32_t height) {
    // The global is set before the device is opened because the steps below reach the driver
    // through it, GDRV_fn_vChooseMultisampleType among them. After a failure the driver is freed
    // and the global is null again.
    GDRV_g_pstDriver = GDRV_fn_pstNewDriver();
    if (GDRV_fn_lOpenDriver(hWnd, width, height, windowed) == GDRV_C_InitOk) return true;
    GDRV_fn_vFreeDriver();
    return false;
}

void GDRV_fn_vDestroyDriver() { GDRV_fn_vFreeDriver(); }

// ---- Small queries ------------------------------------------------------------------------------

IDirect3DDevice9* GDRV_fn_pGetDevice() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstDevice : nullptr; }
// Reports the size held in the presentation parameters, which for a window is its client area, not
// the chosen mode. Gives 0 before the driver exists and after it is freed.
uint16_t GDRV_fn_uwBackBufferWidth() {
    const D3DPRESENT_PARAMETERS* pp = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstPresentParameters : nullptr;
    return pp ? static_cast<uint16_t>(pp->BackBufferWidth) : 0;
}
uint16_t GDRV_fn_uwBackBufferHeight() {
    const D3DPRESENT_PARAMETERS* pp = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstPresentParameters : nullptr;
    return pp ? static_cast<uint16_t>(pp->BackBufferHeight) : 0;
}
uint32_t GDRV_fn_ulGetVendor() { return GDRV_g_pstDriver ? GDRV_g_pstDriver->m_ulVendor : 0; }
uint8_t GDRV_fn_ucMaxTextureBlendStages() {
    const D3DCAPS9* caps = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_pstCaps : nullptr;
    return caps ? static_cast<uint8_t>(caps->MaxTextureBlendStages & 0xFF) : 0;
}
// Counts logical slots, the length of GDRV_g_aulSamplerMap, and stays 16 even where model 1 folds
// them onto four samplers.
uint8_t GDRV_fn_ucSamplerCount() { return 16; }
bool GDRV_fn_bGetUseHDR() { return GDRV_g_bUseHDR != 0; }
// A value set before the driver is created takes part in start-up: off stays off, while on still
// needs the video setting to agree. A later call changes only this global, not the setting's flag.
void GDRV_fn_vSetUseHDR(bool bUseHDR) { GDRV_g_bUseHDR = bUseHDR ? 1 : 0; }

bool GDRV_fn_bHasBorderAddressing() {
    return GDRV_g_pstDriver && (GDRV_g_pstDriver->m_ulCapabilities & GDRV_C_CapBorderAddress) != 0;
}

// No post-processing shaders exist yet to build at engine start.
