/*
 * Creates, updates, edits and destroys lights, and drives them from keys spread over a day.
 * Setters and day keys write the light's colour already multiplied by its intensity, while the
 * packed colour serves as the unscaled source for a reset. The per-frame update then derives the
 * attenuation coefficients, registers the light if it has no slot, and multiplies the colour by
 * the curve's factor into the final colour. Day keys live in an allocated array with a bit mask
 * telling which are set; evaluation finds the neighbours of a time and blends them into the light.
 */
#include "engine/rendering/lights/detail/LIG_Light.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/lights/detail/LIG_LightAccess.h"
#include "engine/rendering/lights/detail/LIG_LightExtra.h"
#include "engine/rendering/lights/detail/LIG_Services.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

float LIG_g_fDayFraction = 0.0f;
float LIG_g_fDayHour = 0.0f;

namespace {

uint16_t UFloat16(float value) {
    uint16_t word = 0;
    MATH_fn_vFloatToUFloat16(&word, value);
    return word;
}

// The intensity as the colour setters apply it: clamped to 1 unless high
// dynamic range is on.
float AppliedIntensity(float intensity) {
    return (!LIG_fn_bHighDynamicRange() && intensity > 1.0f) ? 1.0f : intensity;
}

// The curve's factor goes into a separate array, so m_afColor is not scaled again on every update.
// The fourth component is passed on unscaled.
void FinalColour(LIG_st_Light* l) {
    for (int c = 0; c < 3; ++c) l->m_afFinalColor[c] = l->m_afColor[c] * l->m_fIntensityFactor;
    l->m_afFinalColor[3] = l->m_afColor[3];
}

// Removes the light from every visual of its caster list, then frees the
// list and its companion.
void DropCasters(LIG_st_Light* l) {
    // The removal may edit the list through the visual's unlinking: walk a
    // copy of the count from the end.
    for (uint32_t i = l->m_stVisuals.m_ulCount; i-- > 0;) {
        // A removal may shorten the list by more than one. If the count falls from 5 to 2 after
        // index 4, indices 3 and 2 are skipped and the walk resumes at 1.
        if (i >= l->m_stVisuals.m_ulCount) continue;
        auto* visual = static_cast<GFX_st_Visual*>(*BAS_fn_pGetElement(&l->m_stVisuals, i));
        if (visual) LIG_g_stServices.m_pfnRemoveVisualLight(visual, l, 0);
    }
    BAS_fn_vFreeArray(&l->m_stVisuals);
    BAS_fn_vFreeArray(&l->m_stPartners);
}

// The first set key from trunc(t x 15) down to 0, and the first set key
// above it; -1 when none.
void FindDayKeys(uint16_t mask, float t, int32_t* previous, int32_t* next) {
    // With t = 0.5 the product is 7.5 and the search starts at 7. A mask with bits 2 and 9 then
    // gives previous 2 and next 9. At t = 1 the start is 15, the highest bit of the mask.
    const int32_t at = int32_t(t * 15.0f);
    *previous = *next = -1;
    for (int32_t k = at; k >= 0; --k)
        if (mask & (1u << k)) {
            *previous = k;
            break;
        }
    for (int32_t k = at + 1; k < int32_t(LIG_k_DayKeyCount); ++k)
        if (mask & (1u << k)) {
            *next = k;
            break;
        }
}

// Leaves the translation row alone. Blended rows are in general neither unit length nor
// perpendicular, so they are made orthonormal again before use.
void SetRotationRows(MATH_st_Matrix* m, const MATH_st_Vector& x, const MATH_st_Vector& y, const MATH_st_Vector& z) {
    m->X = x;
    m->Y = y;
    m->Z = z;
    MATH_fn_vOrthonormalizeMatrix(m);
}

MATH_st_Vector Lerp(const MATH_st_Vector& a, const MATH_st_Vector& b, float u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

float Lerp(float a, float b, float u) { return a + (b - a) * u; }

}  // namespace

// ---- Life cycle ------------------------------------------------------------------------------
LIG_st_Light* LIG_fn_pstCreateLight() {
    auto* l = static_cast<LIG_st_Light*>(MEM_fn_pvAlloc(sizeof(LIG_st_Light)));
    // Everything not set below starts at zero: lists empty, pointers null, no flags and no day
    // keys.
    std::memset(static_cast<void*>(l), 0, sizeof(LIG_st_Light));
    l->m_ucShadowMode = 2;
    // This value makes the first LIG_fn_vUpdateLight register the light.
    l->m_uwSlotId = LIG_k_NoSlot;
    l->m_fIntensity = 1.0f;
    l->m_fFar = 4.0f;
    l->m_afSecondRange[0] = 400.0f;
    l->m_afSecondRange[1] = 800.0f;
    l->m_afThirdRange[0] = 500000.0f;
    l->m_afThirdRange[1] = 600000.0f;
    l->m_fInfluenceRange = 4.0f;
    // Stays at 1 for a light without a curve, so its final colour equals its colour.
    l->m_fIntensityFactor = 1.0f;
    LIG_fn_vSetShadowSplitParameter(l, 0.6666667f);
    l->m_fShadowBias = 0.0002f;
    l->m_aucSplits[0] = 1;
    l->m_aucSplits[1] = 1;
    l->m_aucSplits[2] = 2;
    l->m_aucSplits[3] = 2;
    l->m_ucShadowSlot = LIG_k_NoShadowSlot;
    l->m_ulCubeMapParameter = LIG_k_NoCubeMap;
    // LIG_fn_vResetLight restores the intensity from this word, so a new light resets to 1.
    l->m_uwStoredIntensity = UFloat16(1.0f);
    l->m_uwVersion8Word = 256;
    // The object record carries no group: its lights join group 1, which a
    // visual's default mask admits.
    l->m_ucGroup = 1;
    l->m_ucSplitFlags = 0x0F;
    return l;
}

// Detaches the light from its slot and its casters but keeps it alive.
void LIG_fn_vUnlinkLight(LIG_st_Light* l) {
    if (!l) return;
    LIG_fn_vReleaseLightSlot(l);
    DropCasters(l);
}

// The light is taken out of the slot, the casters and the active list while its fields are still
// intact; what it owns follows, and its own memory goes last. The matrix is not freed here, as
// LIG_fn_vCopyLight can leave two lights pointing at the same one.
void LIG_fn_vDestroyLight(LIG_st_Light* l) {
    if (!l) return;
    LIG_fn_vUnlinkLight(l);
    // The frame's active list never keeps a freed light.
    LIG_fn_vForgetActiveLight(l);
    LIG_fn_vReserveDayKeys(l, 0);
    if (l->m_pstCurve) CRV_fn_vRelease(l->m_pstCurve);
    l->m_pstCurve = nullptr;
    LIG_fn_vFreeLightExtra(l);
    LIG_fn_vSetLightObject(l, nullptr);
    LIG_fn_vClearLinkedObjects(l);
    MEM_fn_vFree(l);
}

void LIG_fn_vSetLightFlags(LIG_st_Light* l, uint16_t v) {
    const uint16_t old = l->m_uwFlags;
    if ((old & LIG_k_FlagCastsShadows) && !(v & LIG_k_FlagCastsShadows)) {
        // A light that stops casting must leave its casters' lists at once, and it cannot keep the
        // shadow-map flag.
        DropCasters(l);
        v &= uint16_t(~LIG_k_FlagHasShadowMap);
    }
    // This comes before the sun tests below, so a point or spot light asked to be a sun gets
    // neither the shadow mode nor the distance of one.
    if (l->m_ucKind != LIG_k_KindDirectional) v &= uint16_t(~LIG_k_FlagSun);
    if ((v & LIG_k_FlagSun) && !(old & LIG_k_FlagSun)) l->m_ucShadowMode = 1;
    // Applies only when shadows are switched on for a sun. Setting the same flags again keeps a
    // distance that was changed since, and the reset distance follows so that LIG_fn_vResetLight
    // returns to 200 too.
    if ((v & LIG_k_FlagSun) && (v & LIG_k_FlagCastsShadows) && !(old & LIG_k_FlagCastsShadows)) {
        l->m_uwShadowDistance = UFloat16(200.0f);
        l->m_uwResetShadowDistance = l->m_uwShadowDistance;
    }
    l->m_uwFlags = v;
}

void LIG_fn_vSetLightFlagsMasked(LIG_st_Light* l, uint16_t uwMask, uint16_t uwValue) {
    // Bits outside the mask survive: flags 0x0F with mask 0x03 and value 0x01 give 0x0D. The
    // result still goes through the full setter and its side effects.
    LIG_fn_vSetLightFlags(l, uint16_t((l->m_uwFlags & ~uwMask) | uwValue));
}

void LIG_fn_vComputeLightCoefficients(LIG_st_Light* l) {
    const float n = l->m_fNear, f = l->m_fFar;
    float* cone = l->m_afCone;   // a, b, s, t
    switch (l->m_ucKind) {
    case LIG_k_KindPoint:
    case LIG_k_KindCubeMap:
        // Gives a x d + b, which is 1 at near and 0 at far. Near 1 and far 5 give a = -0.25 and b
        // = 1.25. Ranges that nearly meet get two zeros instead of a huge or infinite slope.
        if (f - n - 1e-6f >= 0.0f) {
            cone[0] = -1.0f / (f - n);
            cone[1] = -cone[0] * f;
        } else {
            cone[0] = cone[1] = 0.0f;
        }
        break;
    case LIG_k_KindSpot: {
        // No guard here: the reader keeps far above near.
        cone[0] = -1.0f / (f - n);
        cone[1] = -cone[0] * f;
        // The angles are full cone angles, hence the halves. s x cos + t is 0 at the outer edge
        // and 1 at the inner one: 60 and 90 degrees give cosines 0.866 and 0.707, so s is about
        // 6.29 and t about -4.45.
        const float ci = std::cos(l->m_fInnerAngle * 0.5f), co = std::cos(l->m_fOuterAngle * 0.5f);
        // A cone whose two angles meet becomes a hard edge.
        cone[2] = (ci - co - 0.0001f < 0.0f) ? 3.4028235e38f : 1.0f / (ci - co);
        cone[3] = -cone[2] * co;
        break;
    }
    default:
        // Other kinds leave here with all their coefficients unchanged, including the pair
        // computed after the switch.
        return;
    }
    // The same fade over squared distance, which needs no square root. Near 1 and far 5 give -1/24
    // and 25/24: at d x d = 1 the sum is 1, at 25 it is 0.
    l->m_afExtraAttenuation[0] = 1.0f / (n * n - f * f);
    l->m_afExtraAttenuation[1] = -l->m_afExtraAttenuation[0] * f * f;
}

// The factor must be known before the final colour is made, so the colour comes last. Changes made
// by the plain colour setters reach m_afFinalColor only through this call.
void LIG_fn_vUpdateLight(LIG_st_Light* l) {
    if (!l) return;
    LIG_fn_vComputeLightCoefficients(l);
    if (l->m_uwSlotId == LIG_k_NoSlot) LIG_fn_vRegisterLight(l);
    if (const CRV_st_Record* curve = l->m_pstCurve) {
        const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
        // A constant curve needs no clock. Others are evaluated at the renderer's time, or at 0
        // while there is no renderer.
        l->m_fIntensityFactor = curve->stValue.ucKind == CRV_k_Constant
                                    ? curve->stValue.fConstant
                                    : CRV_fn_fEvaluate(&curve->stValue, context ? context->m_fTime : 0.0f);
    }
    FinalColour(l);
}

// Direction and position are passed in, so bounds can be asked for a placement other than the
// light's own. The direction must have unit length for a spot, because the extents below rely on
// it.
void LIG_fn_vComputeLightBounds(const LIG_st_Light* l, const MATH_st_Vector* d, const MATH_st_Vector* p,
                                GEO_st_Box* out) {
    switch (l->m_ucKind) {
    case LIG_k_KindSpot: {
        const float far = l->m_fFar;
        const MATH_st_Vector cap{p->x + d->x * far, p->y + d->y * far, p->z + d->z * far};
        // The box joins the apex with the disc closing the cone. An outer angle of 90 degrees with
        // far 4 gives radius 4; pointing along +Y from the origin the box runs from (-4, 0, -4) to
        // (4, 4, 4).
        const float r = std::tan(l->m_fOuterAngle * 0.5f) * far;
        // Along axis i the cap's circle reaches r x |d x axis i|.
        const float ex = r * std::sqrt(d->y * d->y + d->z * d->z);
        const float ey = r * std::sqrt(d->x * d->x + d->z * d->z);
        const float ez = r * std::sqrt(d->x * d->x + d->y * d->y);
        out->stMin = {std::fmin(p->x, cap.x - ex), std::fmin(p->y, cap.y - ey), std::fmin(p->z, cap.z - ez)};
        out->stMax = {std::fmax(p->x, cap.x + ex), std::fmax(p->y, cap.y + ey), std::fmax(p->z, cap.z + ez)};
        return;
    }
    case LIG_k_KindPoint:
    case LIG_k_KindCubeMap: {
        // The larger of the two ranges counts unless the flag asks for far alone: influence 10 and
        // far 4 give a radius of 10, or 4 with the flag.
        const float r = (l->m_uwFlags & LIG_k_FlagFarBoundsOnly) ? l->m_fFar : std::fmax(l->m_fInfluenceRange, l->m_fFar);
        out->stMin = {p->x - r, p->y - r, p->z - r};
        out->stMax = {p->x + r, p->y + r, p->z + r};
        return;
    }
    default:
        // Kinds without a finite reach get a fixed box around the origin, independent of position
        // and direction.
        out->stMin = {-1.0f, -1.0f, -1.0f};
        out->stMax = {1.0f, 1.0f, 1.0f};
        return;
    }
}

void LIG_fn_vComputeLightBoundsOwn(const LIG_st_Light* l, GEO_st_Box* out) {
    // Row Y of the matrix is the direction the light points in; without a matrix it points along
    // +Y from the origin.
    const MATH_st_Vector d = l->m_pstMatrix ? l->m_pstMatrix->Y : MATH_st_Vector{0.0f, 1.0f, 0.0f};
    const MATH_st_Vector p = LIG_fn_stLightPosition(l);
    LIG_fn_vComputeLightBounds(l, &d, &p, out);
}

MATH_st_Vector LIG_fn_stLightPosition(const LIG_st_Light* l) {
    return l->m_pstMatrix ? l->m_pstMatrix->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

// ---- Setters ---------------------------------------------------------------------------------
bool LIG_fn_bHighDynamicRange() { return GDRV_g_bUseHDR != 0; }

void LIG_fn_vSetPackedColor(LIG_st_Light* l, uint32_t ulArgb) {
    l->m_ulPackedColor = ulArgb;
    GDRV_fn_vColorToFloat4(ulArgb, l->m_afColor);
    for (float& c : l->m_afColor) c *= l->m_fIntensity;
}

void LIG_fn_vSetColor(LIG_st_Light* l, float r, float g, float b, float a) {
    l->m_afColor[0] = r;
    l->m_afColor[1] = g;
    l->m_afColor[2] = b;
    l->m_afColor[3] = a;
    // Packed before the intensity is multiplied in, because LIG_fn_vResetLight unpacks this value
    // and applies the intensity itself.
    l->m_ulPackedColor = GDRV_fn_ulColorToARGB(l->m_afColor);
    if (!l->m_pstCurve) {
        const float k = AppliedIntensity(l->m_fIntensity);
        for (int c = 0; c < 3; ++c) l->m_afColor[c] *= k;
    }
}

// The packed colour is not updated, so a later LIG_fn_vResetLight brings back the colour stored
// there before.
void LIG_fn_vSetColorRGB(LIG_st_Light* l, float r, float g, float b) {
    const float k = l->m_pstCurve ? AppliedIntensity(l->m_fIntensity) : 1.0f;
    l->m_afColor[0] = r * k;
    l->m_afColor[1] = g * k;
    l->m_afColor[2] = b * k;
    l->m_afColor[3] = 1.0f;
}

void LIG_fn_vSetIntensity(LIG_st_Light* l, float fIntensity) {
    // The floor keeps the stored intensity above zero, so the next call can still divide by it.
    float value = fIntensity < 1e-6f ? 1e-6f : fIntensity;
    float old = l->m_fIntensity;
    // The colour was scaled by the clamped intensity, so both sides of the ratio are clamped
    // alike. Going from 2 to 3 without high dynamic range gives a ratio of 1 and leaves the colour
    // as it is.
    if (!LIG_fn_bHighDynamicRange()) {
        if (value > 1.0f) value = 1.0f;
        if (old > 1.0f) old = 1.0f;
    }
    // Replaces the intensity already contained in the colour: from 0.5 to 0.25 the colour is
    // multiplied by 0.5. An old value of 0, which a day key can set, leaves no colour to rescale.
    if (!l->m_pstCurve && old != 0.0f) {
        const float k = value / old;
        for (int c = 0; c < 3; ++c) l->m_afColor[c] *= k;
    }
    l->m_fIntensity = value;
}

void LIG_fn_vApplyIntensity(LIG_st_Light* l) {
    const float k = AppliedIntensity(l->m_fIntensity);
    for (int c = 0; c < 3; ++c) l->m_afColor[c] *= k;
}

void LIG_fn_vStoreResetIntensity(LIG_st_Light* l, float fValue) { l->m_uwStoredIntensity = UFloat16(fValue); }

float LIG_fn_fGetStoredIntensity(const LIG_st_Light* l) { return MATH_fn_fUFloat16ToFloat(l->m_uwStoredIntensity); }

void LIG_fn_vSetShadowSplitParameter(LIG_st_Light* l, float fValue) {
    GDRV_fn_vStoreUnorm16(&l->m_uwSplitParameter, fValue);
}

void LIG_fn_vSetSplitUpdatePeriods(LIG_st_Light* l, const uint8_t aucPeriods[4]) {
    std::memcpy(l->m_aucSplits, aucPeriods, 4);
}

// Starts from the unscaled packed colour, so repeated resets give the same result. The final
// colour follows at the next update.
void LIG_fn_vResetLight(LIG_st_Light* l) {
    l->m_fIntensity = LIG_fn_fGetStoredIntensity(l);
    GDRV_fn_vColorToFloat4(l->m_ulPackedColor, l->m_afColor);
    const float k = AppliedIntensity(l->m_fIntensity);
    for (int c = 0; c < 3; ++c) l->m_afColor[c] *= k;
    l->m_uwShadowDistance = l->m_uwResetShadowDistance;
}

void LIG_fn_vSetLightObject(LIG_st_Light* l, OBJ_cl_GameObject* o) {
    // The new reference is taken before the old one is released, so setting the object the light
    // already has cannot drop its last reference.
    if (o) OBJ_fn_vAddReference(o);
    OBJ_cl_GameObject* previous = l->m_poLink;
    l->m_poLink = o;
    if (previous) {
        LIG_g_stServices.m_pfnReleaseGameObject(previous, 0);
    }
}

// Adding an object twice keeps one entry, so a single removal is enough.
void LIG_fn_vAddLinkedObject(LIG_st_Light* l, OBJ_cl_GameObject* o) { BAS_fn_ulAddUnique(&l->m_stObjects, &o); }

// The gap is filled by swapping, so the order of the list does not survive a removal.
void LIG_fn_vRemoveLinkedObject(LIG_st_Light* l, OBJ_cl_GameObject* o) { BAS_fn_ulFindAndSwapRemove(&l->m_stObjects, &o); }

void LIG_fn_vClearLinkedObjects(LIG_st_Light* l) { BAS_fn_vFreeArray(&l->m_stObjects); }

bool LIG_fn_bIsLitObject(const LIG_st_Light* l, const OBJ_cl_GameObject* o) {
    OBJ_cl_GameObject* const key = const_cast<OBJ_cl_GameObject*>(o);
    uint32_t index;
    return BAS_fn_bFindValue(&l->m_stObjects, &key, &index);
}

// ---- Day keys ---------------------------------------------------------------------------------
void LIG_fn_vReserveDayKeys(LIG_st_Light* l, uint32_t ulCount) {
    if (ulCount > LIG_k_DayKeyCount) ulCount = LIG_k_DayKeyCount;
    if (ulCount == 0) {
        MEM_fn_vFree(l->m_pstDayKeys);
        l->m_pstDayKeys = nullptr;
    } else if (ulCount != l->m_ucDayKeyCount) {
        auto* keys = static_cast<LIG_st_DayKey*>(MEM_fn_pvRealloc(l->m_pstDayKeys, ulCount * sizeof(LIG_st_DayKey)));
        // Reallocation leaves the added part undefined, so it is cleared. This needs the old
        // count, which is why the count is stored only afterwards.
        if (ulCount > l->m_ucDayKeyCount)
            std::memset(static_cast<void*>(keys + l->m_ucDayKeyCount), 0,
                        (ulCount - l->m_ucDayKeyCount) * sizeof(LIG_st_DayKey));
        l->m_pstDayKeys = keys;
    }
    l->m_ucDayKeyCount = uint8_t(ulCount);
    // A count of 4 leaves mask bits 0 to 3, and a count of 0 clears them all, so no bit names a
    // key beyond the array.
    l->m_uwDayKeyMask &= uint16_t((1u << ulCount) - 1u);
}

LIG_st_DayKey* LIG_fn_pstDayKey(LIG_st_Light* l, uint32_t ulKey) {
    // Tests only that the key is allocated, not that its mask bit is set.
    return ulKey < l->m_ucDayKeyCount ? &l->m_pstDayKeys[ulKey] : nullptr;
}

int32_t LIG_fn_lHighestMaskBit(uint16_t uwMask) {
    for (int32_t k = 15; k >= 0; --k)
        if (uwMask & (1u << k)) return k;
    return -1;
}

// Takes the unscaled colour from the packed value and does not touch the mask, so storing alone
// does not make a key take part in evaluation.
void LIG_fn_vStoreDayKey(LIG_st_Light* l, uint32_t ulKey) {
    LIG_st_DayKey* key = LIG_fn_pstDayKey(l, ulKey);
    if (!key || !l->m_pstMatrix) return;
    GDRV_fn_vColorToFloat4(l->m_ulPackedColor, key->m_afColor);
    key->m_fIntensity = l->m_fIntensity;
    key->m_stMatrix = *l->m_pstMatrix;
    key->m_fNear = l->m_fNear;
    key->m_fFar = l->m_fFar;
    key->m_fSecondRange = l->m_fInfluenceRange;
    MATH_fn_vOrthonormalizeMatrix(&key->m_stMatrix);
}

void LIG_fn_vSetDayKey(LIG_st_Light* l, uint32_t ulKey) {
    if (ulKey >= LIG_k_DayKeyCount) return;
    if (l->m_ucDayKeyCount < LIG_k_DayKeyCount) LIG_fn_vReserveDayKeys(l, LIG_k_DayKeyCount);
    // Brings the light to the state the existing keys give at this time before it is recorded;
    // with no keys set, the light is recorded as it stands. The global day fraction and hour
    // change as well.
    LIG_fn_vEvaluateDayKeys(l, float(ulKey) / 15.0f, 0.0f, 24.0f);
    // Set after the evaluation, or the new key would be blended in before it has been filled.
    l->m_uwDayKeyMask |= uint16_t(1u << ulKey);
    LIG_st_DayKey* key = LIG_fn_pstDayKey(l, ulKey);
    if (!key || !l->m_pstMatrix) return;
    for (int c = 0; c < 4; ++c) key->m_afColor[c] = l->m_afColor[c];
    key->m_fIntensity = l->m_fIntensity;
    key->m_stMatrix = *l->m_pstMatrix;
    key->m_fNear = l->m_fNear;
    key->m_fFar = l->m_fFar;
    key->m_fSecondRange = l->m_fInfluenceRange;
    // Evaluation multiplies the intensity back in, so it is divided out here: a red of 0.5 at
    // intensity 0.25 is stored as 2. Zero intensity is left undivided.
    if (l->m_fIntensity != 0.0f)
        for (int c = 0; c < 4; ++c) key->m_afColor[c] /= l->m_fIntensity;
}

void LIG_fn_vClearDayKey(LIG_st_Light* l, uint32_t ulKey) {
    // Only the bit goes; the key's data and the array stay allocated.
    if (ulKey < LIG_k_DayKeyCount) l->m_uwDayKeyMask &= uint16_t(~(1u << ulKey));
}

// Takes the rotation from the key but keeps the light's position, and refreshes the final colour
// without waiting for an update.
void LIG_fn_vApplyDayKey(LIG_st_Light* l, uint32_t ulKey) {
    const LIG_st_DayKey* key = LIG_fn_pstDayKey(l, ulKey);
    if (!key) return;
    l->m_ulPackedColor = GDRV_fn_ulColorToARGB(key->m_afColor);
    l->m_fIntensity = key->m_fIntensity;
    for (int c = 0; c < 3; ++c) l->m_afColor[c] = key->m_afColor[c] * key->m_fIntensity;
    l->m_afColor[3] = key->m_afColor[3];
    if (l->m_pstMatrix) SetRotationRows(l->m_pstMatrix, key->m_stMatrix.X, key->m_stMatrix.Y, key->m_stMatrix.Z);
    l->m_fFar = key->m_fFar;
    l->m_fNear = key->m_fNear;
    l->m_fInfluenceRange = key->m_fSecondRange;
    FinalColour(l);
}

void LIG_fn_vEvaluateDayKeys(LIG_st_Light* l, float t, float h0, float h1) {
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;   // NaN gives 0
    LIG_g_fDayFraction = t;
    // The hour is wrapped into 0 to 24, so a span may cross midnight: h0 = 6, h1 = 30 and t =
    // 0.875 give 27, which becomes 3.
    float hour = (h1 - h0) * t + h0;
    while (hour < 0.0f) hour += 24.0f;
    while (hour >= 24.0f) hour -= 24.0f;
    LIG_g_fDayHour = hour;

    int32_t p, n;
    FindDayKeys(l->m_uwDayKeyMask, t, &p, &n);
    // Keys beyond what was allocated are not there.
    if (p >= int32_t(l->m_ucDayKeyCount)) p = -1;
    if (n >= int32_t(l->m_ucDayKeyCount)) n = -1;
    if (p < 0 && n < 0) return;
    // Before the first key or after the last one the nearest key holds; the day is not wrapped to
    // find a partner.
    if (p < 0 || n < 0) {
        LIG_fn_vApplyDayKey(l, uint32_t(p >= 0 ? p : n));
        return;
    }
    const LIG_st_DayKey &a = l->m_pstDayKeys[p], &b = l->m_pstDayKeys[n];
    // Bit 0 on the later key turns the blend into a step: the earlier key holds until the later
    // one is reached.
    if (b.m_ulFlags & 1u) {
        LIG_fn_vApplyDayKey(l, uint32_t(p));
        return;
    }
    // Keys sit at k / 15. With p = 3, n = 9 and t = 0.4 the ends are 0.2 and 0.6, so u is 0.5. The
    // later key always has the greater index, so the divisor is not zero.
    const float u = (t - float(p) / 15.0f) / (float(n) / 15.0f - float(p) / 15.0f);
    l->m_fIntensity = Lerp(a.m_fIntensity, b.m_fIntensity, u);
    // Colour and intensity are blended separately and then multiplied, since the keys hold
    // unscaled colours.
    for (int c = 0; c < 3; ++c) l->m_afColor[c] = Lerp(a.m_afColor[c], b.m_afColor[c], u) * l->m_fIntensity;
    l->m_afColor[3] = Lerp(a.m_afColor[3], b.m_afColor[3], u);
    if (l->m_pstMatrix)
        SetRotationRows(l->m_pstMatrix, Lerp(a.m_stMatrix.X, b.m_stMatrix.X, u), Lerp(a.m_stMatrix.Y, b.m_stMatrix.Y, u),
                        Lerp(a.m_stMatrix.Z, b.m_stMatrix.Z, u));
    l->m_fFar = Lerp(a.m_fFar, b.m_fFar, u);
    l->m_fNear = Lerp(a.m_fNear, b.m_fNear, u);
    l->m_fInfluenceRange = Lerp(a.m_fSecondRange, b.m_fSecondRange, u);
    FinalColour(l);
}

// ---- Relocation ---------------------------------------------------------------------------------
void LIG_fn_vRelocateLight(LIG_st_Light* l) {
    // Nothing is adjusted when the relocation is refused, so the pointers below are handled only
    // after this call agrees.
    if (!MEM_fn_bBeginRelocation(l)) return;
    MEM_fn_vRelocate(l->m_pstMatrix);
    MEM_fn_vRelocate(l->m_pstExtra);
    MEM_fn_vRelocate(l->m_pstDayKeys);
    // The visuals relocate with their owners; partner values are objects.
    BAS_fn_vRelocateArray(&l->m_stVisuals);
    BAS_fn_vRelocateArray(&l->m_stPartners);
    BAS_fn_vRelocateArray(&l->m_stObjects);
    CRV_fn_vRelocateRecordPointer(&l->m_pstCurve);
    // Goes through m_pstExtra, so it has to come after that pointer was relocated above.
    LIG_fn_vRelocateExtraRecord(l->m_pstExtra);
    MEM_fn_vRelocate(l->m_poLink);
}
