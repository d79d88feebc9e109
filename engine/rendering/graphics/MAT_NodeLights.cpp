// The node-shader light sets: the draw's lights sorted into the constant
// arrays the generated shaders loop over.
#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/graphics/detail/MAT_DrawSetup.h"
#include "engine/rendering/shaders/SHD.h"

// Turns one draw's light list into four constant arrays and notes in the shader key which
// environment mode and how many pixel lights the draw uses. Setup empties the shared sets, picks
// the lighting zone nearest the element, then sorts the lights into vertex sets A and B and pixel
// sets C and D, splitting some between the two stages. The upload copies the filled sets to the
// device, so it must follow the setup of the same draw, before another setup overwrites them. The
// shadowed part of a directional light bypasses the sets: setup writes it straight to two pixel
// registers.
MAT_st_NodeLightSets MAT_g_stNodeLights;

namespace {

// Registers the generated shaders declare for the sets.
constexpr uint32_t kNlVsAPosition = 10, kNlVsAAttenuation = 25, kNlVsAColor = 40;
// The blocks of a set lie back to back: bases are 15 registers apart in set A, 7 in B, 5 in C and
// 8 in D. A set's capacity must not exceed its spacing, or a full upload runs into the next block.
constexpr uint32_t kNlVsBPosition = 55, kNlVsBDirection = 62, kNlVsBCone = 69, kNlVsBColor = 76;
constexpr uint32_t kNlPsCPosition = 60, kNlPsCDirection = 65, kNlPsCCone = 70, kNlPsCColor = 75;
constexpr uint32_t kNlPsDPosition = 36, kNlPsDAttenuation = 44, kNlPsDColor = 52;
constexpr uint32_t kNlPsSunDirection = 11, kNlPsSunColor = 12;
constexpr uint32_t kNlVsPointLoop = 0, kNlVsSpotLoop = 5;
// A directional light sits far behind the element, with a fall-off that
// keeps it at full strength over the whole scene.
constexpr float kNlSunDistance = 50000.0f;
// Two scale and offset pairs over squared distance. At the placement distance d^2 is 2.5e9, where
// the pairs give about 1.05 and 37.7; the second falls to 1 only near distance 99000 and to 0 at
// 100000.
constexpr float kNlSunAttenuation[4] = {-6.657834e-12f, -6.657834e-12f * -1.6e11f, -5.0251256e-9f,
                                        -5.0251256e-9f * -1e10f};

void nl_vSet(float* out, float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

float nl_fColourW(const LIG_st_Light* light) { return (light->m_uwFlags & 0x8000) ? 0.0f : 1.0f; }

// The light table's direction and position rows (the light's own matrix
// when it holds no slot).
MATH_st_Vector nl_stTableRow(const LIG_st_Light* light, bool direction) {
    const MATH_st_Matrix* record = LIG_fn_pstLightRecord(light->m_uwSlotId);
    if (!record) record = light->m_pstMatrix;
    // With neither a slot record nor a matrix the light still gets usable values: the origin, or a
    // unit direction along -z.
    if (!record) return direction ? MATH_st_Vector{0.0f, 0.0f, -1.0f} : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    return direction ? record->Y : record->T;
}

// 1 / (ro^2 - ri^2) and -ri^2 / (ro^2 - ri^2); a light whose ranges meet
// gives 0 for both rather than an infinity in the constants.
void nl_vRangeTerms(const LIG_st_Light* light, float* scale, float* offset) {
    const float ri2 = light->m_fNear * light->m_fNear;
    // With near 2 and far 4, ri2 is 4 and span 12, giving 1/12 and -1/3: d^2 = 4 maps to 0 and d^2
    // = 16 to 1. Testing span > 0 also covers a far range below the near one.
    const float span = light->m_fFar * light->m_fFar - ri2;
    *scale = span > 0.0f ? 1.0f / span : 0.0f;
    *offset = span > 0.0f ? -ri2 / span : 0.0f;
}

// Fills one entry of set A or D. The factor scales only the colour, so a light split between both
// sets has the same position and fall-off in each, and the two colours add up to the whole.
void nl_vPointEntry(const LIG_st_Light* light, float factor, float* position, float* attenuation, float* colour) {
    const MATH_st_Vector p = nl_stTableRow(light, false);
    nl_vSet(position, p.x, p.y, p.z, 1.0f);
    float scale, offset;
    nl_vRangeTerms(light, &scale, &offset);
    nl_vSet(attenuation, scale, offset, light->m_afExtraAttenuation[0], light->m_afExtraAttenuation[1]);
    const float k = light->m_fIntensity * factor;
    nl_vSet(colour, light->m_afColor[0] * k, light->m_afColor[1] * k, light->m_afColor[2] * k, nl_fColourW(light));
}

bool nl_bPerPixelClass() { return GDRV_g_ulPixelShaderProfile >= MAT_k_PixelClassPerPixel; }

// Takes effect on the device at once, during setup, and does not wait for the upload. Without a
// device the value is dropped.
void nl_vSetPixelVector(uint32_t reg, const float* v) {
    if (GDRV_g_pstDriver && GDRV_g_pstDriver->m_pstDevice) GDRV_fn_vSetPixelShaderConstantF(GDRV_g_pstDriver, reg, v, 1);
}

}  // namespace

// Picks the nearest zone that the visual's light mask admits and that reaches the element, and
// writes the resulting mode, 0 to 2, into the low six key bits. Those bits are cleared first, so
// without a renderer context the mode is 0.
void MAT_fn_vChooseEnvironment(GFX_st_Visual* pstVisual, uint32_t* pulKey, const float afCentre[3]) {
    *pulKey &= ~0x3Fu;
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return;
    float r = 0.0f;
    if (pstVisual->m_pvBoundingVolume) {
        const GEO_st_Box* box = static_cast<const GEO_st_Box*>(pstVisual->m_pvBoundingVolume);
        const float dx = box->stMax.x - box->stMin.x, dy = box->stMax.y - box->stMin.y, dz = box->stMax.z - box->stMin.z;
        // The whole diagonal of the box, so a 3 x 4 x 12 box gives 13; without a box r stays 0 and
        // the element counts as a point.
        r = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const uint16_t mask = pstVisual->m_uwLightMask;
    auto admits = [mask](const GDRV_st_LightingZone& zone) {
        // Groups 1 to 16 map to mask bits 0 to 15, so group 3 tests 0x4. The range check comes
        // first because group 0 would make the shift count negative.
        return zone.m_ucGroup >= 1 && zone.m_ucGroup <= 16 && ((mask >> (zone.m_ucGroup - 1)) & 1u);
    };
    GDRV_st_LightingZone* best = nullptr;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; context->m_pstZones && i < context->m_ulZoneCount; ++i) {
        GDRV_st_LightingZone& zone = context->m_pstZones[i];
        if (!admits(zone)) continue;
        const float dx = zone.m_afPosition[0] - afCentre[0], dy = zone.m_afPosition[1] - afCentre[1],
                    dz = zone.m_afPosition[2] - afCentre[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // A zone of kind 3 adds no radius of its own. For other kinds, r = 13 and a radius of 20
        // reach 33, so the zone is kept up to d2 = 1089.
        const float reach = r + (zone.m_ucKind == 3 ? 0.0f : zone.m_fRadius);
        if (reach * reach < d2) continue;
        // On a tie the later zone wins.
        if (!best || d2 <= bestDistance) {
            best = &zone;
            bestDistance = d2;
        }
    }
    uint32_t mode;
    if (best) {
        // The blend is linear in the squared distance, not the distance: a scale of -0.01 and an
        // offset of 1 give 0.75 at d2 = 25. The clamp keeps it within 0 to 1.
        float blend = bestDistance * best->m_fBlendScale + best->m_fBlendOffset;
        blend = blend < 0.0f ? 0.0f : blend > 1.0f ? 1.0f : blend;
        GDRV_fn_vSetZoneBlend(best, blend);
        mode = context->m_ulEnvironmentCount ? 2 : 1;
    } else {
        GDRV_fn_vSetDefaultEnvironment();
        // With no zone in reach, only the first zone's group decides: if the mask refuses it the
        // mode is 0, otherwise the environment count chooses between 1 and 0.
        if (context->m_pstZones && context->m_ulZoneCount && !admits(context->m_pstZones[0]))
            mode = 0;
        else
            mode = context->m_ulEnvironmentCount ? 1 : 0;
    }
    *pulKey |= mode;
}

// Fills the sets for one draw and updates its key: environment mode in bits 0 to 5, set D's count
// in bits 8 to 13, set C's in bits 16 to 20. Lights are taken in list order, so when a set fills
// up the earlier ones keep their places.
void MAT_fn_vSetUpNodeLights(GFX_st_Visual* pstVisual, const GFX_st_DrawState* pstDraw, const MATH_st_Matrix* pstWorld,
                             uint32_t* pulKey) {
    MAT_st_NodeLightSets& sets = MAT_g_stNodeLights;
    // Emptied before any early return, so an unlit draw or one without a visual uploads loop
    // counts of 0 and not the previous draw's lights.
    sets.m_ulCountA = sets.m_ulCountB = sets.m_ulCountC = sets.m_ulCountD = 0;
    if (GDRV_g_stRenderGlobals.m_ucUnlit) {
        *pulKey &= ~(0x3Fu | 0x3F00u | 0x1F0000u);
        return;
    }
    if (!pstVisual) {
        *pulKey &= ~0x3F00u;
        return;
    }
    float c[3] = {0.0f, 0.0f, 0.0f};
    if (pstVisual->m_pvBoundingVolume) {
        const GEO_st_Box* box = static_cast<const GEO_st_Box*>(pstVisual->m_pvBoundingVolume);
        c[0] = (box->stMin.x + box->stMax.x) * 0.5f;
        c[1] = (box->stMin.y + box->stMax.y) * 0.5f;
        c[2] = (box->stMin.z + box->stMax.z) * 0.5f;
    } else {
        const MATH_st_Vector p = GFX_fn_stVisualPosition(pstVisual);
        c[0] = p.x;
        c[1] = p.y;
        c[2] = p.z;
    }
    MAT_fn_vChooseEnvironment(pstVisual, pulKey, c);

    // Key bit 14 turns pixel lighting off for the draw: v stays 0, point lights go whole to set A,
    // and spot lights enter neither B nor C.
    const bool k14 = (*pulKey >> 14) & 1u;
    const bool perPixelClass = nl_bPerPixelClass();
    const float d2 = pstVisual->m_fLodMetric;
    const float f0 = GDRV_g_stRenderGlobals.m_fShadowFadeStart;
    const float f1 = GDRV_g_stRenderGlobals.m_fShadowFadeEnd;
    const bool drawShadowed = pstDraw && (pstDraw->m_ulDrawFlags & MAT_k_DrawShadowed) == MAT_k_DrawShadowed;
    // The element's centre in the world, from which the directional lights shine.
    MATH_st_Vector centre{c[0], c[1], c[2]};
    // Row-vector transform: the centre times the axis rows, plus the translation row T. Without a
    // world matrix the centre is used as it stands.
    if (pstWorld) {
        centre = {c[0] * pstWorld->X.x + c[1] * pstWorld->Y.x + c[2] * pstWorld->Z.x + pstWorld->T.x,
                  c[0] * pstWorld->X.y + c[1] * pstWorld->Y.y + c[2] * pstWorld->Z.y + pstWorld->T.y,
                  c[0] * pstWorld->X.z + c[1] * pstWorld->Y.z + c[2] * pstWorld->Z.z + pstWorld->T.z};
    }

    const uint32_t count = pstDraw && pstDraw->m_ppstLights ? pstDraw->m_ucLightCount : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const LIG_st_Light* light = pstDraw->m_ppstLights[i];
        if (!light) continue;
        const uint16_t flags = light->m_uwFlags;
        float v = 0.0f;
        bool toD = false;
        // v is the share of the light computed per pixel. Without flag 0x2 it is 1, and toD sends
        // a point light entirely to set D; with 0x2 it is the light's own share, except that a
        // spot without 0x8 still gets 1.
        if (!k14 && (flags & 0x20) && perPixelClass) {
            if (!(flags & 0x2)) {
                toD = true;
                v = 1.0f;
            } else {
                v = (light->m_ucKind == LIG_k_KindSpot && !(flags & 0x8)) ? 1.0f : light->m_fPixelShare;
            }
        }
        switch (light->m_ucKind) {
        case LIG_k_KindDirectional: {
            // A directional light that finds set A full is skipped before the shadow step, so it
            // does not reach the sun registers either.
            if (sets.m_ulCountA >= MAT_k_NodeSetA) break;
            const uint32_t n = sets.m_ulCountA++;
            float* colour = sets.m_aafAColor[n];
            // Unlike point and spot lights, the colour goes in without the intensity factor.
            nl_vSet(colour, light->m_afColor[0], light->m_afColor[1], light->m_afColor[2], nl_fColourW(light));
            const MATH_st_Vector dir = nl_stTableRow(light, true);
            // A shadowed directional light moves from set A to the sun registers as the metric
            // drops: all in set A from f1 upwards, all in the registers at f0 or below, shared in
            // between. Both flag masks must match in full.
            if (drawShadowed && (flags & MAT_k_LightShadowed) == MAT_k_LightShadowed && d2 < f1) {
                const float direction[4] = {dir.x, dir.y, dir.z, 0.0f};
                float sun[4] = {light->m_afColor[0], light->m_afColor[1], light->m_afColor[2], light->m_afColor[3]};
                if (d2 <= f0) {
                    nl_vSet(colour, 0.0f, 0.0f, 0.0f, 0.0f);
                } else {
                    // With f0 = 100, f1 = 200 and d2 = 175, f is 0.25: a quarter goes to the sun
                    // registers and three quarters stay in set A. The divisor cannot be 0, because
                    // this branch needs f0 < d2 < f1.
                    const float f = (f1 - d2) / (f1 - f0);
                    for (int k = 0; k < 3; ++k) {
                        sun[k] = light->m_afColor[k] * f;
                        colour[k] = light->m_afColor[k] * (1.0f - f);
                    }
                }
                // There is one register each for direction and colour, so if several lights
                // qualify the last in the list remains.
                nl_vSetPixelVector(kNlPsSunDirection, direction);
                nl_vSetPixelVector(kNlPsSunColor, sun);
            }
            // Stepping back against the direction turns the light into a distant point, so it
            // shares set A's layout with point lights. A direction of (0, 0, -1) puts it 50000
            // above the centre along z.
            nl_vSet(sets.m_aafAPosition[n], centre.x - dir.x * kNlSunDistance, centre.y - dir.y * kNlSunDistance,
                    centre.z - dir.z * kNlSunDistance, 1.0f);
            std::memcpy(sets.m_aafAAttenuation[n], kNlSunAttenuation, sizeof kNlSunAttenuation);
            break;
        }
        case LIG_k_KindPoint: {
            if (toD) {
                if (sets.m_ulCountD >= MAT_k_NodeSetD) break;
                const uint32_t n = sets.m_ulCountD++;
                nl_vPointEntry(light, 1.0f, sets.m_aafDPosition[n], sets.m_aafDAttenuation[n], sets.m_aafDColor[n]);
                break;
            }
            if (sets.m_ulCountA >= MAT_k_NodeSetA) break;
            // A light shared between vertex and pixel lighting whose pixel
            // share finds set D full goes whole to set A: an entry of zero
            // colour there would drop it.
            const bool split = v > 0.0f && v < 1.0f && sets.m_ulCountD < MAT_k_NodeSetD;
            const uint32_t n = sets.m_ulCountA++;
            // With v = 0.3 and room in set D, this entry carries 0.7 of the colour and the one in
            // set D 0.3. A light that is not split enters here at full strength.
            nl_vPointEntry(light, split ? 1.0f - v : 1.0f, sets.m_aafAPosition[n], sets.m_aafAAttenuation[n],
                           sets.m_aafAColor[n]);
            if (split) {
                const uint32_t d = sets.m_ulCountD++;
                nl_vPointEntry(light, v, sets.m_aafDPosition[d], sets.m_aafDAttenuation[d], sets.m_aafDColor[d]);
            }
            break;
        }
        case LIG_k_KindSpot: {
            const MATH_st_Vector p = nl_stTableRow(light, false);
            const MATH_st_Vector dir = nl_stTableRow(light, true);
            const float k = light->m_fIntensity;
            if (!k14 && sets.m_ulCountB < MAT_k_NodeSetB) {
                const uint32_t n = sets.m_ulCountB++;
                nl_vSet(sets.m_aafBPosition[n], p.x, p.y, p.z, 1.0f);
                // The fourth component is the share left to vertex lighting, held at 0 or above.
                // The colour below is not reduced by v, so this weight is the only record of the
                // split in set B.
                nl_vSet(sets.m_aafBDirection[n], dir.x, dir.y, dir.z, 1.0f - v > 0.0f ? 1.0f - v : 0.0f);
                std::memcpy(sets.m_aafBCone[n], light->m_afCone, sizeof light->m_afCone);
                nl_vSet(sets.m_aafBColor[n], light->m_afColor[0] * k, light->m_afColor[1] * k, light->m_afColor[2] * k,
                        nl_fColourW(light));
            }
            // Tested separately from set B, so a spot can enter set C even when B is full.
            if ((flags & 0x20) && perPixelClass && v > 0.0f && !k14 && sets.m_ulCountC < MAT_k_NodeSetC) {
                const uint32_t n = sets.m_ulCountC++;
                float scale, offset;
                nl_vRangeTerms(light, &scale, &offset);
                nl_vSet(sets.m_aafCPosition[n], p.x, p.y, p.z, scale);
                // Set C has no attenuation block, so the range terms travel in the spare fourth
                // components: scale with the position, offset here. Near 2 and far 4 give -1/3,
                // and ranges that meet give 0.
                nl_vSet(sets.m_aafCDirection[n], dir.x, dir.y, dir.z, -(light->m_fNear * light->m_fNear) * scale);
                std::memcpy(sets.m_aafCCone[n], light->m_afCone, sizeof light->m_afCone);
                nl_vSet(sets.m_aafCColor[n], light->m_afColor[0] * k * v, light->m_afColor[1] * k * v,
                        light->m_afColor[2] * k * v, light->m_afColor[3]);
                // Counts up from whatever the key already holds, so bits 16 to 20 must arrive
                // clear for the field to equal set C's count.
                const uint32_t field = ((*pulKey >> 16) & 0x1Fu) + 1u;
                *pulKey = (*pulKey & ~0x1F0000u) | ((field & 0x1Fu) << 16);
            }
            break;
        }
        default:
            break;
        }
    }
    *pulKey = (*pulKey & ~0x3F00u) | ((sets.m_ulCountD & 0x3Fu) << 8);
}

// Sends the sets as the last setup left them and changes nothing in them, so it can be repeated
// for the same draw.
void MAT_fn_vUploadNodeLights() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    if (!driver || !driver->m_pstDevice) return;
    const MAT_st_NodeLightSets& s = MAT_g_stNodeLights;
    // A Direct3D integer loop constant: iteration count, start index, step. It is written even for
    // a count of 0, since otherwise the previous draw's count would stay in force.
    const int loopA[4] = {static_cast<int>(s.m_ulCountA), 0, 1, 0};
    GDRV_fn_vSetVertexShaderConstantI(driver, kNlVsPointLoop, loopA, 1);
    // An empty set skips its float constants; the old register contents remain but a loop of 0
    // passes does not read them.
    if (s.m_ulCountA) {
        GDRV_fn_vSetVertexShaderConstantF(driver, kNlVsAPosition, &s.m_aafAPosition[0][0], s.m_ulCountA);
        GDRV_fn_vSetVertexShaderConstantF(driver, kNlVsAAttenuation, &s.m_aafAAttenuation[0][0], s.m_ulCountA);
        GDRV_fn_vSetVertexShaderConstantF(driver, kNlVsAColor, &s.m_aafAColor[0][0], s.m_ulCountA);
    }
    const int loopB[4] = {static_cast<int>(s.m_ulCountB), 0, 1, 0};
    GDRV_fn_vSetVertexShaderConstantI(driver, kNlVsSpotLoop, loopB, 1);
    if (s.m_ulCountB) {
        GDRV_fn_vSetVertexShaderConstantF(driver, kNlVsBPosition, &s.m_aafBPosition[0][0], s.m_ulCountB);
        GDRV_fn_vSetVertexShaderConstantF(driver, kNlVsBDirection, &s.m_aafBDirection[0][0], s.m_ulCountB);
        GDRV_fn_vSetVertexShaderConstantF(driver, kNlVsBCone, &s.m_aafBCone[0][0], s.m_ulCountB);
        GDRV_fn_vSetVertexShaderConstantF(driver, kNlVsBColor, &s.m_aafBColor[0][0], s.m_ulCountB);
    }
    // The pixel sets have no loop constant here; their counts are carried by the key fields filled
    // in during setup.
    if (s.m_ulCountC) {
        GDRV_fn_vSetPixelShaderConstantF(driver, kNlPsCPosition, &s.m_aafCPosition[0][0], s.m_ulCountC);
        GDRV_fn_vSetPixelShaderConstantF(driver, kNlPsCDirection, &s.m_aafCDirection[0][0], s.m_ulCountC);
        GDRV_fn_vSetPixelShaderConstantF(driver, kNlPsCCone, &s.m_aafCCone[0][0], s.m_ulCountC);
        GDRV_fn_vSetPixelShaderConstantF(driver, kNlPsCColor, &s.m_aafCColor[0][0], s.m_ulCountC);
    }
    if (s.m_ulCountD) {
        GDRV_fn_vSetPixelShaderConstantF(driver, kNlPsDPosition, &s.m_aafDPosition[0][0], s.m_ulCountD);
        GDRV_fn_vSetPixelShaderConstantF(driver, kNlPsDAttenuation, &s.m_aafDAttenuation[0][0], s.m_ulCountD);
        GDRV_fn_vSetPixelShaderConstantF(driver, kNlPsDColor, &s.m_aafDColor[0][0], s.m_ulCountD);
    }
}
