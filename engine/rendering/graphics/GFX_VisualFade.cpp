/*
 * Moves a visual's fade byte towards shown or hidden, and decides per view whether a visual gets
 * its full processing. Both fade calls end in vfadeStore, which keeps the byte and its product
 * with m_ucFadeA in step. GFX_fn_bApplyViewSelection first reads the inside-view bits of
 * m_uwDrawWord, then weighs the block age against GFX_fn_lVisualSizeMeasure, and leaves its
 * outcome in m_ulViewMask and m_poLastObject.
 */
#include "engine/rendering/graphics/detail/GFX_VisualFade.h"

#include <cmath>

#include "engine/rendering/graphics/detail/GFX_Visual.h"

namespace {

// trunc(f x 255 + 0.5) kept within 0..255 (a NaN step counts as no fade).
uint8_t vfadeByte(float f) {
    // Negated so that NaN fails the comparison and returns 0 here; casting it to a byte would be
    // undefined.
    if (!(f > 0.0f)) return 0;
    if (f >= 1.0f) return 255;
    return static_cast<uint8_t>(std::trunc(f * 255.0f + 0.5f));
}

// Changing m_ucFadeB through here keeps the product current; its largest value, 255 x 255 = 65025,
// still fits 16 bits.
void vfadeStore(GFX_st_Visual* v, uint8_t fade) {
    v->m_ucFadeB = fade;
    v->m_uwFadeProduct = static_cast<uint16_t>(v->m_ucFadeA * fade);
}

}  // namespace

void GFX_fn_vFadeVisualIn(GFX_st_Visual* v, float fStep) {
    if (!v) return;
    // Fade 128 with step 0.25 gives about 0.752, stored as 192.
    vfadeStore(v, vfadeByte(float(v->m_ucFadeB) / 255.0f + fStep));
}

void GFX_fn_vFadeVisualOut(GFX_st_Visual* v, float fStep) {
    if (!v) return;
    vfadeStore(v, vfadeByte(float(v->m_ucFadeB) / 255.0f - fStep));
}

void GFX_fn_vStepVisual(GFX_st_Visual* v, float fStep) {
    if (!v) return;
    if (v->m_ucSeenCountdown) --v->m_ucSeenCountdown;
    if (v->m_ulFlags & GFX_k_VisualHidden) {
        if (v->m_ucFadeB != 0) GFX_fn_vFadeVisualOut(v, fStep);
    } else if (v->m_ucFadeB != 255) {
        GFX_fn_vFadeVisualIn(v, fStep);
    }
}

void GFX_fn_vMarkVisualInsideView(GFX_st_Visual* v) {
    v->m_uwDrawWord = static_cast<uint16_t>((v->m_uwDrawWord | GFX_k_ViewInside) & ~GFX_k_ViewTested);
}

bool GFX_fn_bIsVisualInsideView(const GFX_st_Visual* v) {
    return (v->m_uwDrawWord & (GFX_k_ViewInside | GFX_k_ViewTested)) == GFX_k_ViewInside;
}

void GFX_fn_vSetVisualBlockAge(GFX_st_Visual* v, uint32_t ulAge) { v->m_ulBlockAge = ulAge; }
void GFX_fn_vSetVisualLastObject(GFX_st_Visual* v, OBJ_cl_GameObject* poObject) { v->m_poLastObject = poObject; }

int32_t GFX_fn_lVisualSizeMeasure(const GFX_st_Visual* v, const GFX_st_ViewSelection* in) {
    const MATH_st_Vector& d = in->stDirection;
    const MATH_st_Vector& s = in->stBoxSize;
    const float area = std::fabs(d.x) * s.y * s.z + std::fabs(d.y) * s.x * s.z + std::fabs(d.z) * s.x * s.y;
    // With the small-only flag, a 2 x 3 x 4 box seen along z has area 6 and gets no boost, as the
    // limit is strict.
    const bool boost = !(v->m_ulFlags & GFX_k_VisualNoBoost) && in->bHasCurrentDynamics &&
                       (!(v->m_ulFlags & GFX_k_VisualBoostSmallOnly) || area < 6.0f);
    const float m = in->fSizeFactor * (boost ? 25.0f : 1.0f);
    float c = in->fWeight1 * 600.0f + (boost ? 0.6f : 0.0f);
    if (c > 1.0f) c = 1.0f;
    const float o = in->fSquaredSize < 0.25f ? 0.25f : in->fSquaredSize;
    float L = area * m * o / (v->m_fLodMetric + 1.0f);
    if (L > 8.0f) L = 8.0f;
    const float w = 50.0f * in->fWeight2;
    const float x = in->fTimeFactor * (c + float(in->ulBias) + w) * (L + w);
    // A measure the weights push out of range reads as none, or as the
    // largest: the rule only compares it with 2 and 21.
    if (std::isnan(x)) return 0;
    if (x >= 1.0e6f) return 1000000;
    if (x <= -1.0e6f) return -1000000;
    return static_cast<int32_t>(std::trunc(x));
}

bool GFX_fn_bApplyViewSelection(GFX_st_Visual* v, OBJ_cl_GameObject* poObject, const GFX_st_ViewSelection* in) {
    // This early exit leaves the view mask and the last object untouched.
    if (!GFX_fn_bIsVisualInsideView(v) && v->m_pvBoundingVolume && !in->bOwnTestPassed) return false;
    auto processed = [&](uint32_t ulAge, bool bStoreAge) {
        v->m_ulViewMask |= GFX_k_ViewMaskProcessed;
        if (bStoreAge) v->m_ulBlockAge = ulAge;
        v->m_poLastObject = poObject;
        return true;
    };
    // Clears the processed bit whatever the answer, so a true result alone does not mean full
    // processing.
    auto turnedDown = [&](bool bAnswer) {
        v->m_ulViewMask &= ~GFX_k_ViewMaskProcessed;
        v->m_poLastObject = poObject;
        return bAnswer;
    };
    if (!in->bUseQuadTree) return processed(0, false);

    const uint32_t e = in->ulBlockAge;
    // Age 44 gives g = 5 and s = 1: g counts steps of eight, s tells which half of the step.
    const uint32_t g = e / 8;
    const uint32_t s = (e >> 2) & 1u;
    // Shifting by 32 or more is undefined; a zero bit sends such views down the not-seen path.
    const uint32_t viewBit = in->ulViewIndex < 32 ? 1u << in->ulViewIndex : 0u;
    if (!(v->m_ulViewMask & viewBit)) {
        // Not seen in this view before: a block that has aged is let through
        // without the full processing.
        if (s == 0 && g > 1) return turnedDown(true);
        return processed(e, true);
    }
    if ((s == 0 && g == 31) || g == 0) return processed(e, true);

    const int32_t measure = GFX_fn_lVisualSizeMeasure(v, in);
    if (measure < 2) return turnedDown(false);
    if (measure > 21) return processed(e, true);
    const uint32_t u = static_cast<uint32_t>(measure);
    // The divisor runs from 11 down to 2, never 0: with u = 3, g = 13 leaves 10 % 10 = 0 and is
    // turned down, while g = 14 is processed.
    if (u <= 11) return (g - u) % (13u - u) != 0 ? processed(e, true) : turnedDown(false);
    // Here a zero remainder passes instead: u = 15 divides by 5, so g = 10 is processed and g = 11
    // is turned down.
    return g % (u - 10u) == 0 ? processed(e, true) : turnedDown(false);
}
