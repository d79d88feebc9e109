// Blending two time-of-day environments, and evaluating one at a time of day.
#include "engine/rendering/driver/detail/GDRV_Environment.h"

#include <cmath>

namespace {

// The factor is not clamped, so values outside 0 to 1 extrapolate.
float Lerp(float from, float to, float factor) { return from + (to - from) * factor; }

float Channel(uint32_t argb, int shift) { return float((argb >> shift) & 0xFFu); }

uint32_t Byte(float value) {
    // In the default rounding mode 24.5 gives 24 and 25.5 gives 26.
    const long v = std::lrint(value);   // halves to even
    // Without the clamp a value above 255 would spill into the next channel once BlendColour
    // shifts it.
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Each byte of two ARGB colours blended, rounded half to even and clamped.
uint32_t BlendColour(uint32_t a, uint32_t b, float factor) {
    uint32_t out = 0;
    // Channels 0x10 and 0x21 at a factor of 0.5 give 24.5, which is stored as 24, or 0x18.
    for (int shift = 0; shift < 32; shift += 8) out |= Byte(Lerp(Channel(a, shift), Channel(b, shift), factor)) << shift;
    return out;
}

// The keys around a day fraction: `previous` the first set key from
// trunc(t x 15) down to 0, `next` the first set one above it (-1 none), and
// where t lies between them.
struct KeyPair {
    int previous = -1;
    int next = -1;
    float u = 0.0f;
};

// Needs t within 0 to 1, so that the start index stays inside the key range and the shifts inside
// the mask. With keys 0, 5 and 10 set and t = 0.5, the search starts at trunc(7.5) = 7, finds 5
// below and 10 above, and u is (1/2 - 1/3) / (2/3 - 1/3) = 0.5.
KeyPair FindKeys(uint32_t mask, float t) {
    KeyPair keys;
    const float last = float(GDRV_k_DayKeyCount - 1);
    const int at = int(t * last);
    for (int k = at; k >= 0 && keys.previous < 0; --k)
        if (mask & (1u << k)) keys.previous = k;
    // There is no wrap from the last key to the first: past the last set key, next stays -1 and
    // the previous key holds until the end of the day.
    for (int k = at + 1; k < int(GDRV_k_DayKeyCount) && keys.next < 0; ++k)
        if (mask & (1u << k)) keys.next = k;
    if (keys.previous >= 0 && keys.next >= 0) {
        // The next key lies above the previous one, so the division below cannot be by zero.
        const float p = float(keys.previous) / last, n = float(keys.next) / last;
        keys.u = (t - p) / (n - p);
    }
    return keys;
}

// The one key to use when only one is found, -1 when none.
int OnlyKey(const KeyPair& keys) { return keys.previous >= 0 ? keys.previous : keys.next; }
bool BothKeys(const KeyPair& keys) { return keys.previous >= 0 && keys.next >= 0; }

}  // namespace

// Masks, fog flags and the current fog and F values are not written, so the destination must
// already carry the masks it will be evaluated with. Each result depends only on the same slot of
// both inputs, so the destination may also be one of them.
void GDRV_fn_vLerpEnvironment(GDRV_st_Environment* destination, const GDRV_st_Environment* a,
                              const GDRV_st_Environment* b, float factor) {
    // Red, green and blue only; alphas and the position stay.
    for (int slot = 0; slot < 6; ++slot)
        for (int c = 0; c < 3; ++c)
            destination->stAmbient.m_aafColors[slot][c] =
                Lerp(a->stAmbient.m_aafColors[slot][c], b->stAmbient.m_aafColors[slot][c], factor);
    destination->fSky = Lerp(a->fSky, b->fSky, factor);
    destination->fCurrentD = Lerp(a->fCurrentD, b->fCurrentD, factor);
    for (uint32_t k = 0; k < GDRV_k_DayKeyCount; ++k) {
        for (int g = 0; g < 3; ++g) {
            const GDRV_st_ColourDayKeys &ga = a->astColourKeys[g], &gb = b->astColourKeys[g];
            GDRV_st_ColourDayKeys& out = destination->astColourKeys[g];
            for (int c = 0; c < 4; ++c) out.aafColours[k][c] = Lerp(ga.aafColours[k][c], gb.aafColours[k][c], factor);
            out.afIntensities[k] = Lerp(ga.afIntensities[k], gb.afIntensities[k], factor);
        }
        destination->afKeysD[k] = Lerp(a->afKeysD[k], b->afKeysD[k], factor);
        const GDRV_st_FogDayKey &fa = a->astFogKeys[k], &fb = b->astFogKeys[k];
        GDRV_st_FogDayKey& fog = destination->astFogKeys[k];
        fog.fStart = Lerp(fa.fStart, fb.fStart, factor);
        fog.fColourScale = Lerp(fa.fColourScale, fb.fColourScale, factor);
        fog.fDensity = Lerp(fa.fDensity, fb.fDensity, factor);
        // All four bytes are blended here, alpha included; the key's flags are left alone.
        fog.ulColour = BlendColour(fa.ulColour, fb.ulColour, factor);
        for (int c = 0; c < 3; ++c) destination->aafKeysF[k][c] = Lerp(a->aafKeysF[k][c], b->aafKeysF[k][c], factor);
    }
}

// Writes the result into the current values of the same environment and leaves the keys untouched,
// so it can be repeated for any time. The three colour groups drive ambient slots 0 to 2; slots 3
// to 5 are not changed.
void GDRV_fn_vEvaluateDayTime(GDRV_st_Environment* e, float fDayTime) {
    if (!e) return;
    const float t = fDayTime > 0.0f ? (fDayTime < 1.0f ? fDayTime : 1.0f) : 0.0f;   // NaN gives 0
    for (int g = 0; g < 3; ++g) {
        const GDRV_st_ColourDayKeys& group = e->astColourKeys[g];
        const KeyPair keys = FindKeys(group.ulMask, t);
        float* slot = e->stAmbient.m_aafColors[g];
        if (BothKeys(keys)) {
            const int p = keys.previous, n = keys.next;
            // Colour and intensity are multiplied before blending. Colour 1 at intensity 0 and
            // colour 0 at intensity 1 therefore give 0 halfway, where blending the two separately
            // would give 0.25. With no key set, neither branch runs and the slot keeps its colour.
            for (int c = 0; c < 4; ++c)
                slot[c] = group.aafColours[n][c] * group.afIntensities[n] * keys.u +
                          group.aafColours[p][c] * group.afIntensities[p] * (1.0f - keys.u);
        } else if (const int k = OnlyKey(keys); k >= 0) {
            for (int c = 0; c < 4; ++c) slot[c] = group.aafColours[k][c] * group.afIntensities[k];
        }
    }

    const KeyPair d = FindKeys(e->ulMaskD, t);
    e->fCurrentD = BothKeys(d) ? Lerp(e->afKeysD[d.previous], e->afKeysD[d.next], d.u)
                   : OnlyKey(d) >= 0 ? e->afKeysD[OnlyKey(d)]
                                     : 0.5f;

    // With no fog key set the current fog stays as it is, unlike the D and F values, which fall
    // back to constants. The flags of the keys are not carried over to ucFogFlags.
    const KeyPair fog = FindKeys(e->ulMaskE, t);
    if (BothKeys(fog)) {
        const GDRV_st_FogDayKey &p = e->astFogKeys[fog.previous], &n = e->astFogKeys[fog.next];
        e->fFogStart = Lerp(p.fStart, n.fStart, fog.u);
        e->fFogColourScale = Lerp(p.fColourScale, n.fColourScale, fog.u);
        e->fFogDensity = Lerp(p.fDensity, n.fDensity, fog.u);
        e->ulFogColour = BlendColour(p.ulColour, n.ulColour, fog.u);
    } else if (const int k = OnlyKey(fog); k >= 0) {
        const GDRV_st_FogDayKey& key = e->astFogKeys[k];
        e->fFogStart = key.fStart;
        e->fFogColourScale = key.fColourScale;
        e->fFogDensity = key.fDensity;
        e->ulFogColour = key.ulColour;
    }

    const KeyPair f = FindKeys(e->ulMaskF, t);
    static constexpr float kNoF[3] = {0.0f, 1000.0f, 100.0f};
    for (int c = 0; c < 3; ++c)
        e->afCurrentF[c] = BothKeys(f)        ? Lerp(e->aafKeysF[f.previous][c], e->aafKeysF[f.next][c], f.u)
                           : OnlyKey(f) >= 0 ? e->aafKeysF[OnlyKey(f)][c]
                                             : kNoF[c];
}
