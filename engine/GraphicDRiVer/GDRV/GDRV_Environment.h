#pragma once
// Time-of-day environment records and the reference-counted holder through
// which worlds and game objects share one.
#include <cstdint>

class ByteReader;

struct GDRV_st_Environment {
    float aafColours[6][4];   // six colour slots, RGBA: the ambient cube of the classic shaders
    // What the per-draw set-up reads besides the cube (0 until the
    // time-of-day evaluation fills them).
    float afAmbient[4];       // ambient colour (node shaders' c3)
    float afSecond[4];        // second ambient vector (c7)
    float afCubeColour[4];    // cube-map colour (c8, c9)
    uint32_t ulFogMode;       // the fog flags: bits 0-1 the fog kind, bit 3 fog on
    float fFogStart;          // distance where the fog begins
    float fFogColourScale;    // multiplies the fog colour while HDR is on
    float fFogDensity;
    uint32_t ulFogColour;     // ARGB
    float fOtherE;            // c34.y and 1 - c34.z
    float fOtherK;            // c34.w's factor
};

// Fills the defaults: every colour slot opaque white; no fog, fog start 0,
// colour scale 1, density 0.3, colour 0.
void GDRV_fn_vInitEnvironmentDefaults(GDRV_st_Environment* environment);
// A zeroed environment from the engine heap, given its defaults.
GDRV_st_Environment* GDRV_fn_pstNewEnvironment();
// Reads an environment at the reader's cursor: a flags byte, a version byte
// only when flag bit 2 is set (version 0 otherwise), then the values of that
// version (fog, ambient position and colours; from version 1 the key masks
// and the sixteen day keys, from version 4 the sky value). The record keeps
// the fog flags and values and the six ambient colours (red, green and
// blue; alphas 0); the other values are read past. A record cut short leaves the environment as it was and
// fails the reader. The version read goes to `version` (0 on failure).
void GDRV_fn_vReadEnvironment(GDRV_st_Environment* environment, ByteReader* data, uint8_t* version);
// destination = a + (b - a) x factor, slot by slot; the destination may be a or b.
void GDRV_fn_vLerpEnvironment(GDRV_st_Environment* destination, const GDRV_st_Environment* a,
                              const GDRV_st_Environment* b, float factor);

struct WOR_st_EnvironmentHolder {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucByte;
    GDRV_st_Environment* m_pstEnvironment;
    uint32_t m_ulKey;   // 0xFFFFFFFF: none
};

// A holder with reference count 0, its byte 0, a default environment and no key.
WOR_st_EnvironmentHolder* GDRV_fn_pstNewLocalEnvironment();
// Drops one reference; at zero frees the environment, then the holder (one
// holding no reference is freed as well).
void GDRV_fn_vReleaseLocalEnvironment(WOR_st_EnvironmentHolder* holder);
void GDRV_fn_vRelocateLocalEnvironment(WOR_st_EnvironmentHolder* holder);
