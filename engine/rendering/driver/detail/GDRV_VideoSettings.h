#pragma once
// The user's video settings, kept in the driver record: what the options
// menu and the rendering layer ask for, and the tables of resolutions and
// multisample types the adapter offers, from which the presentation
// parameters are chosen.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GDRV_st_Resolution {
    uint16_t uwWidth;
    uint16_t uwHeight;
};

// Bits of GDRV_st_VideoSettings::m_ulFlags.
constexpr uint32_t GDRV_C_VideoResolutionIndexMask = 0x1Fu;          // bits 0 to 4
constexpr uint32_t GDRV_C_VideoMultisampleIndexShift = 5;
constexpr uint32_t GDRV_C_VideoMultisampleIndexMask = 0x1Fu << 5;    // bits 5 to 9
constexpr uint32_t GDRV_C_VideoWindowed = 0x400u;
constexpr uint32_t GDRV_C_VideoDisplayShadow = 0x800u;
constexpr uint32_t GDRV_C_VideoUseHDR = 0x2000u;
constexpr uint32_t GDRV_C_VideoLowerTextureRes = 0x4000u;

struct GDRV_st_VideoSettings {
    BAS_st_Array<GDRV_st_Resolution> m_stResolutions;   // modes offered; first capacity 32
    BAS_st_Array<uint32_t> m_stMultisampleTypes;         // D3DMULTISAMPLE_TYPE values, 0 first; capacity 8
    uint32_t m_ulFlags;                                  // indices and switches, see above
    float m_fGamma;
    float m_fContrast;
    float m_fLuminance;
    float m_fFarClipCoef;        // read by the views of the rendering layer
    uint32_t m_ulMultisampleMode;  // wanted type; after each choice, the chosen table entry
    uint16_t m_uwWidth;            // wanted, then current back-buffer size; 0 = not yet known
    uint16_t m_uwHeight;
};

inline uint32_t GDRV_fn_ulResolutionIndex(const GDRV_st_VideoSettings* s) {
    return s->m_ulFlags & GDRV_C_VideoResolutionIndexMask;
}
inline uint32_t GDRV_fn_ulMultisampleIndex(const GDRV_st_VideoSettings* s) {
    return (s->m_ulFlags & GDRV_C_VideoMultisampleIndexMask) >> GDRV_C_VideoMultisampleIndexShift;
}
void GDRV_fn_vSetResolutionIndex(GDRV_st_VideoSettings* s, uint32_t ulIndex);
void GDRV_fn_vSetMultisampleIndex(GDRV_st_VideoSettings* s, uint32_t ulIndex);

// Section "VideoSettings" of the user's settings file; a missing file,
// section or key gives the defaults. Empties both tables.
void GDRV_fn_vLoadVideoSettings(GDRV_st_VideoSettings* s);
// Writes the user's choices to section "VideoSettings".
void GDRV_fn_vSaveVideoSettings(const GDRV_st_VideoSettings* s);
// Section "Default": the shipped choices, 640 x 480 when absent.
void GDRV_fn_vLoadDefaultVideoSettings(GDRV_st_VideoSettings* s);
// Once per frame: true when the settings differ from the mode in use and the
// presentation parameters were prepared anew (the device check then resets).
bool GDRV_fn_bApplyVideoSettings();
void GDRV_fn_vFreeVideoSettings(GDRV_st_VideoSettings* s);
void GDRV_fn_vRelocateVideoSettings(GDRV_st_VideoSettings* s);

// The settings file the driver reads and writes. Null (the default) uses
// the engine's user settings path.
void GDRV_fn_vSetSettingsPath(const char* szPath);
const char* GDRV_fn_szSettingsPath();
