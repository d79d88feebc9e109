#pragma once
// Time-of-day environment records and the reference-counted holder through
// which worlds and game objects share one.
#include <cstdint>

struct GDRV_st_Environment {
    float aafColours[6][4];   // six colour slots, RGBA
};

// Fills the defaults: every colour slot opaque white.
void GDRV_fn_vInitEnvironment(GDRV_st_Environment* environment);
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
// Drops one reference; at zero frees the environment, then the holder.
void GDRV_fn_vReleaseLocalEnvironment(WOR_st_EnvironmentHolder* holder);
void GDRV_fn_vRelocateLocalEnvironment(WOR_st_EnvironmentHolder* holder);
