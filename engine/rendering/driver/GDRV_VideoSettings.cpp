/*
 * Keeps the video settings in step with a profile text file and with the running driver. A path
 * must be stored first, because the load, default and save functions all go to the file it names.
 * Loading turns key text into flag bits, floats and a multisample mode; saving turns them back
 * into text in the same section. Applying compares the wanted values with the driver's window
 * capability bit and with the table entries picked by two indexes packed into the flags word, and
 * rebuilds the present parameters on a difference.
 */
#include "engine/rendering/driver/detail/GDRV_VideoSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "platform/kernel/kernel_api.h"

namespace {

constexpr const char* kSection = "VideoSettings";
constexpr const char* kDefaultSection = "Default";
// Shared by the reader and the local buffers it fills, so the two must stay equal. Text is cut to
// 255 characters plus the terminator.
constexpr DWORD kTextSize = 256;

char g_szSettingsPath[260] = "";

// Text of a key, or its default when the file, section or key is missing.
void ReadText(const char* szSection, const char* szKey, const char* szDefault, char* szOut) {
    GetPrivateProfileStringA(szSection, szKey, szDefault, szOut, kTextSize, GDRV_fn_szSettingsPath());
}
// Text that does not start with a number gives 0, not the default; the default covers only a
// missing key.
int ReadInt(const char* szSection, const char* szKey, const char* szDefault) {
    char text[kTextSize];
    ReadText(szSection, szKey, szDefault, text);
    return atoi(text);
}
float ReadFloat(const char* szSection, const char* szKey, const char* szDefault) {
    char text[kTextSize];
    ReadText(szSection, szKey, szDefault, text);
    return static_cast<float>(atof(text));
}
// Looks at bit 0 alone, so a key of 1 or 3 sets the flag while 0 or 2 clears it. Other flags keep
// their state.
void SetBit(uint32_t* flags, uint32_t bit, int value) {
    if (value & 1)
        *flags |= bit;
    else
        *flags &= ~bit;
}
void WriteText(const char* szKey, const char* szValue) {
    WritePrivateProfileStringA(kSection, szKey, szValue, GDRV_fn_szSettingsPath());
}
void WriteUnsigned(const char* szKey, uint32_t value) {
    char text[kTextSize];
    snprintf(text, sizeof text, "%u", value);
    WriteText(szKey, text);
}
// Four decimals are kept, so 1.23456 is stored as 1.2346 and comes back as that on the next load.
void WriteFloat(const char* szKey, float value) {
    char text[kTextSize];
    snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
    WriteText(szKey, text);
}

// The choices shared by both sections: shadows, HDR, the ramp, texture
// resolution and the multisample mode.
void ReadChoices(GDRV_st_VideoSettings* s, const char* szSection) {
    SetBit(&s->m_ulFlags, GDRV_C_VideoDisplayShadow, ReadInt(szSection, "DisplayShadow", "1"));
    SetBit(&s->m_ulFlags, GDRV_C_VideoUseHDR, ReadInt(szSection, "UseHDR", "1"));
    s->m_fGamma = ReadFloat(szSection, "Gamma", "1.000000");
    s->m_fContrast = ReadFloat(szSection, "Constrast", "1.000000");
    s->m_fLuminance = ReadFloat(szSection, "Luminance", "0.000000");
}

}  // namespace

void GDRV_fn_vSetSettingsPath(const char* szPath) {
    // Passing null to "%s" is undefined, so it becomes an empty path. Paths over 259 characters
    // are cut.
    if (!szPath) szPath = "";
    snprintf(g_szSettingsPath, sizeof g_szSettingsPath, "%s", szPath);
}

// Points at the shared buffer, so a later path change shows through a pointer kept from here.
const char* GDRV_fn_szSettingsPath() { return g_szSettingsPath; }

void GDRV_fn_vSetResolutionIndex(GDRV_st_VideoSettings* s, uint32_t ulIndex) {
    s->m_ulFlags = (s->m_ulFlags & ~GDRV_C_VideoResolutionIndexMask) | (ulIndex & GDRV_C_VideoResolutionIndexMask);
}

// The mask is applied after the shift, so index bits too high for the field are dropped instead of
// spilling into neighbouring flags.
void GDRV_fn_vSetMultisampleIndex(GDRV_st_VideoSettings* s, uint32_t ulIndex) {
    s->m_ulFlags = (s->m_ulFlags & ~GDRV_C_VideoMultisampleIndexMask) |
                   ((ulIndex << GDRV_C_VideoMultisampleIndexShift) & GDRV_C_VideoMultisampleIndexMask);
}

void GDRV_fn_vLoadVideoSettings(GDRV_st_VideoSettings* s) {
    BAS_fn_vClearArray(&s->m_stResolutions);
    BAS_fn_vClearArray(&s->m_stMultisampleTypes);
    BAS_fn_vReserveAtLeast(&s->m_stResolutions, 32);
    BAS_fn_vReserveAtLeast(&s->m_stMultisampleTypes, 8);
    // The tables were just emptied, so old indexes would refer to entries that are gone. Flags not
    // named in this function keep their earlier values, so the word must be initialized before the
    // call.
    s->m_ulFlags &= ~(GDRV_C_VideoResolutionIndexMask | GDRV_C_VideoMultisampleIndexMask);

    SetBit(&s->m_ulFlags, GDRV_C_VideoWindowed, ReadInt(kSection, "Windowed", "0"));
    ReadChoices(s, kSection);
    s->m_fFarClipCoef = ReadFloat(kSection, "FarClipCoef", "1.000000");
    SetBit(&s->m_ulFlags, GDRV_C_VideoLowerTextureRes, ReadInt(kSection, "LowerTextureRes", "0"));
    s->m_ulMultisampleMode = static_cast<uint32_t>(ReadInt(kSection, "FsaaMode", "0"));
    // The window code reads "Width" and "Height" and passes the size at creation.
    s->m_uwWidth = 0;
    s->m_uwHeight = 0;
}

// Windowed and FarClipCoef are not written, so whatever the file holds for them stays.
void GDRV_fn_vSaveVideoSettings(const GDRV_st_VideoSettings* s) {
    WriteUnsigned("DisplayShadow", (s->m_ulFlags & GDRV_C_VideoDisplayShadow) ? 1 : 0);
    WriteUnsigned("UseHDR", (s->m_ulFlags & GDRV_C_VideoUseHDR) ? 1 : 0);
    WriteFloat("Gamma", s->m_fGamma);
    WriteFloat("Constrast", s->m_fContrast);
    WriteFloat("Luminance", s->m_fLuminance);
    WriteUnsigned("LowerTextureRes", (s->m_ulFlags & GDRV_C_VideoLowerTextureRes) ? 1 : 0);
    WriteUnsigned("FsaaMode", s->m_ulMultisampleMode);
    WriteUnsigned("Width", s->m_uwWidth);
    WriteUnsigned("Height", s->m_uwHeight);
}

// Replaces only the values in memory; the file changes on the next save. The window flag, far clip
// factor, tables and indexes are left alone.
void GDRV_fn_vLoadDefaultVideoSettings(GDRV_st_VideoSettings* s) {
    ReadChoices(s, kDefaultSection);
    SetBit(&s->m_ulFlags, GDRV_C_VideoLowerTextureRes, ReadInt(kDefaultSection, "LowerTextureRes", "0"));
    s->m_ulMultisampleMode = static_cast<uint32_t>(ReadInt(kDefaultSection, "FsaaMode", "0"));
    s->m_uwWidth = static_cast<uint16_t>(ReadInt(kDefaultSection, "Width", "640"));
    s->m_uwHeight = static_cast<uint16_t>(ReadInt(kDefaultSection, "Height", "480"));
}

bool GDRV_fn_bApplyVideoSettings() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice || !driver->m_pstPresentParameters) return false;
    GDRV_st_VideoSettings* s = &driver->m_stVideoSettings;
    bool changed = false;

    const bool windowed = (s->m_ulFlags & GDRV_C_VideoWindowed) != 0;
    // Both sides are reduced to bool because the two flags live in different words and need not
    // share a bit position. Copying the state across means a second call sees no window
    // difference.
    if (windowed != ((driver->m_ulCapabilities & GDRV_C_CapWindowed) != 0)) {
        if (windowed)
            driver->m_ulCapabilities |= GDRV_C_CapWindowed;
        else
            driver->m_ulCapabilities &= ~GDRV_C_CapWindowed;
        changed = true;
    }
    // An index past the table (an empty table) compares as a difference only
    // when a size is wanted at all.
    const uint32_t resolution = GDRV_fn_ulResolutionIndex(s);
    if (resolution < BAS_fn_ulGetCount(&s->m_stResolutions)) {
        const GDRV_st_Resolution* entry = BAS_fn_pGetElement(&s->m_stResolutions, resolution);
        if (entry->uwWidth != s->m_uwWidth || entry->uwHeight != s->m_uwHeight) changed = true;
    }
    const uint32_t multisample = GDRV_fn_ulMultisampleIndex(s);
    // The bounds test must come first, since it keeps an empty table from being read.
    if (multisample < BAS_fn_ulGetCount(&s->m_stMultisampleTypes) &&
        *BAS_fn_pGetElement(&s->m_stMultisampleTypes, multisample) != s->m_ulMultisampleMode)
        changed = true;

    if (changed) {
        IDirect3D9* d3d = nullptr;
        // GetDirect3D adds a reference to the interface it returns, which the Release below gives
        // back.
        if (driver->m_pstDevice->GetDirect3D(&d3d) == D3D_OK && d3d) {
            D3DDISPLAYMODE mode{};
            d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
            GDRV_fn_vSetupPresentParameters(driver, driver->m_pstPresentParameters, &mode, d3d);
            d3d->Release();
        }
    }
    // True reports that a difference was found, whether or not the parameters were rebuilt.
    return changed;
}

void GDRV_fn_vFreeVideoSettings(GDRV_st_VideoSettings* s) {
    BAS_fn_vFreeArray(&s->m_stResolutions);
    BAS_fn_vFreeArray(&s->m_stMultisampleTypes);
}

void GDRV_fn_vRelocateVideoSettings(GDRV_st_VideoSettings* s) {
    BAS_fn_vRelocateArray(&s->m_stResolutions);
    BAS_fn_vRelocateArray(&s->m_stMultisampleTypes);
}
