#pragma once
// Time-of-day environment records and the reference-counted holder through
// which worlds and game objects share one.
#include <cstdint>

#include "engine/rendering/driver/detail/GDRV_AmbientCube.h"

class ByteReader;

// Up to sixteen keys spread over the day, key i at day fraction i / 15; bit
// i of a group's mask says that key i is set.
constexpr uint32_t GDRV_k_DayKeyCount = 16;

// A colour group's keys: colour (RGBA) and intensity.
struct GDRV_st_ColourDayKeys {
    uint32_t ulMask;
    float aafColours[GDRV_k_DayKeyCount][4];
    float afIntensities[GDRV_k_DayKeyCount];
};

// A fog key: the values the fog fields take at that time.
struct GDRV_st_FogDayKey {
    uint8_t ucFlags;
    float fStart;
    float fColourScale;
    float fDensity;
    uint32_t ulColour;   // ARGB
};

struct GDRV_st_Environment {
    // Ambient block: the day evaluation writes colour groups A, B and C into
    // its first three colours, which the per-draw set-up reads as the
    // ambient colour, the second ambient vector and the cube-map colour.
    GDRV_st_AmbientCube stAmbient;
    uint8_t ucFogFlags;       // bits 0-1 fog mode (1: the density scales the range), bit 3 fog on
    float fFogStart;          // distance where the fog begins
    float fFogColourScale;    // multiplies the fog colour while HDR is on
    float fFogDensity;
    uint32_t ulFogColour;     // ARGB
    float fSky;               // 0.5 at creation; read from version 4, blended
    // Results of the F keys; the per-draw set-up reads the first two as its
    // e and k values.
    float afCurrentF[3];
    GDRV_st_ColourDayKeys astColourKeys[3];   // A, B, C
    uint32_t ulMaskD;
    float afKeysD[GDRV_k_DayKeyCount];
    float fCurrentD;
    uint32_t ulMaskE;
    GDRV_st_FogDayKey astFogKeys[GDRV_k_DayKeyCount];
    uint32_t ulMaskF;
    float aafKeysF[GDRV_k_DayKeyCount][3];
};

// The creation values: the ambient block from 0xFF404040; no fog, fog start
// 0, colour scale 1, density 0.3, colour 0; sky 0.5; each group with key 0
// only: colours (0.25, 0.25, 0.25, 1) of intensity 1, D 0.5, fog keys {0, 0,
// 1, 0.3, 0}, F (0, 0.5, 500).
void GDRV_fn_vInitEnvironmentDefaults(GDRV_st_Environment* environment);
// A zeroed environment from the engine heap, given its creation values.
GDRV_st_Environment* GDRV_fn_pstCreateEnvironment();
void GDRV_fn_vDestroyEnvironment(GDRV_st_Environment* environment);
// The whole record.
void GDRV_fn_vCopyEnvironment(GDRV_st_Environment* out, const GDRV_st_Environment* environment);
// The six masks and every key entry.
void GDRV_fn_vCopyEnvironmentKeys(GDRV_st_Environment* out, const GDRV_st_Environment* environment);
void GDRV_fn_vSetSkyValue(GDRV_st_Environment* environment, float fValue);
// Setters of one fog key (0 to 15; another index changes nothing).
void GDRV_fn_vSetFogKeyStart(GDRV_st_Environment* environment, uint32_t ulKey, float fValue);
void GDRV_fn_vSetFogKeyColourScale(GDRV_st_Environment* environment, uint32_t ulKey, float fValue);
void GDRV_fn_vSetFogKeyDensity(GDRV_st_Environment* environment, uint32_t ulKey, float fValue);
void GDRV_fn_vSetFogKeyColour(GDRV_st_Environment* environment, uint32_t ulKey, uint32_t ulArgb);
// Reads an environment at the reader's cursor: a flags byte, a version byte
// only when flag bit 2 is set (version 0 otherwise), then the values of that
// version (fog, ambient position and colours; from version 1 the key masks
// and the sixteen day keys, from version 4 the sky value). The record keeps
// the fog flags and values, the six ambient colours (red, green and blue;
// alphas 0), the masks and keys (masks D and F 1 and every D 0.5 where the
// version has none; version 0 makes one key per group from the fog and the
// first two colours) and the sky value. A record cut short leaves the
// environment as it was and fails the reader. The version read goes to
// `version` (0 on failure).
void GDRV_fn_vReadEnvironment(GDRV_st_Environment* environment, ByteReader* data, uint8_t* version);
// destination = a + (b - a) x factor for red, green and blue of the six
// ambient colours, the sky value, the current D and every float of every key
// (the keys' fog colours byte by byte, rounded and clamped); masks, fog
// flags, the current fog fields and the ambient position stay the
// destination's. The destination may be a or b.
void GDRV_fn_vLerpEnvironment(GDRV_st_Environment* destination, const GDRV_st_Environment* a,
                              const GDRV_st_Environment* b, float factor);
// Evaluates the day keys at the day fraction t (clamped to 0..1): for each
// group the set key at or before t and the next set key after it, blended by
// where t lies between them. Colour groups A, B and C give ambient colours 0
// to 2 (colour x intensity; a group without keys leaves its colour), group D
// the current D (0.5 without keys), group E the fog start, colour scale,
// density and colour (the fog flags stay; without keys the fog stays), group
// F the current F (0, 1000, 100 without keys).
void GDRV_fn_vEvaluateDayTime(GDRV_st_Environment* pstEnvironment, float fDayTime);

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
