/*
 * Gives other code read access to a light's ranges, shadow settings and stored-key mask, and finds
 * the extra record that applies to it. Lights can be attached to objects that carry lights of
 * their own, so record lookups first follow the links to the light at the end of the chain. Both
 * the lookup and the creating variant use that same walk and therefore agree on which light holds
 * the record. A few calls forward to the light's own functions.
 */
#include "engine/rendering/lights/detail/LIG_LightAccess.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/records/object/OBJ_Records.h"

LIG_st_Light* LIG_fn_pstObjectLight(const OBJ_cl_GameObject* poObject) {
    // The extended record is read only if the identity bit announces it and the pointer is set; an
    // object without a light gives null as well.
    if (!poObject || !(poObject->m_ulIdentity & OBJ_k_Id_Extended) || !poObject->m_pstExtended) return nullptr;
    return poObject->m_pstExtended->pstLight;
}

LIG_st_Light* LIG_fn_pstLightExtraOwner(const LIG_st_Light* pstLight) {
    LIG_st_Light* light = const_cast<LIG_st_Light*>(pstLight);
    // A chain of attachments may loop back on itself: it is cut after a bound.
    for (uint32_t step = 0; light && light->m_poLink; ++step) {
        LIG_st_Light* next = LIG_fn_pstObjectLight(light->m_poLink);
        // Every light reached through a link must be of the link kind. A break in the chain, or
        // more than LIG_k_LinkChainMax hops, gives null rather than the last light reached.
        if (!next || next->m_ucKind != LIG_k_KindLink || step >= LIG_k_LinkChainMax) return nullptr;
        light = next;
    }
    return light;
}

LIG_st_LightExtra* LIG_fn_pstGetLightExtra(const LIG_st_Light* pstLight) {
    const LIG_st_Light* owner = LIG_fn_pstLightExtraOwner(pstLight);
    return owner ? owner->m_pstExtra : nullptr;
}

LIG_st_LightExtra* LIG_fn_pstGetOrCreateLightExtra(LIG_st_Light* pstLight) {
    // The new record goes where the lookup looks, never over a record a
    // light holds: stored in the asked light while it has a link, it would
    // not be found again and a second call would make another.
    LIG_st_Light* owner = LIG_fn_pstLightExtraOwner(pstLight);
    if (!owner) return nullptr;
    // Created at most once per chain, so all lights attached to the same owner share one record.
    if (!owner->m_pstExtra) owner->m_pstExtra = LIG_fn_pstCreateLightExtra();
    return owner->m_pstExtra;
}

MATH_st_Matrix* LIG_fn_pGetLightMatrix(const LIG_st_Light* pstLight) { return pstLight->m_pstMatrix; }

float LIG_fn_fGetNearRange(const LIG_st_Light* pstLight) { return pstLight->m_fNear; }
float LIG_fn_fGetFarRange(const LIG_st_Light* pstLight) { return pstLight->m_fFar; }
float LIG_fn_fGetSecondNearRange(const LIG_st_Light* pstLight) { return pstLight->m_afSecondRange[0]; }
float LIG_fn_fGetSecondFarRange(const LIG_st_Light* pstLight) {
    // A directional light has no far limit to report and answers 0, though its field may hold the
    // default from creation.
    return pstLight->m_ucKind == LIG_k_KindDirectional ? 0.0f : pstLight->m_afSecondRange[1];
}
float LIG_fn_fGetThirdNearRange(const LIG_st_Light* pstLight) { return pstLight->m_afThirdRange[0]; }
float LIG_fn_fGetThirdFarRange(const LIG_st_Light* pstLight) {
    return pstLight->m_ucKind == LIG_k_KindDirectional ? 0.0f : pstLight->m_afThirdRange[1];
}

float LIG_fn_fDecodeUnsignedHalf(uint16_t uwWord) {
    // Without this test a zero word would decode to 2 to the power of -31 instead of zero.
    if (uwWord == 0) return 0.0f;
    // Exponent e + 96 in the single's exponent field, m in its top mantissa bits.
    const uint32_t e = uwWord >> 10;
    const uint32_t m = uwWord & 0x3FFu;
    // Six exponent bits biased by 31 become eight biased by 127, hence the 96. Word 0x9A40 has e =
    // 38 and m = 576: the exponent becomes 134, and 1.5625 x 128 gives 200.
    const uint32_t bits = ((e + 96u) << 23) | (m << 13);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float LIG_fn_fGetShadowDistance(const LIG_st_Light* pstLight) {
    return LIG_fn_fDecodeUnsignedHalf(pstLight->m_uwShadowDistance);
}

uint32_t LIG_fn_ulGetSplitPeriod(const LIG_st_Light* pstLight, uint32_t ulSplit) {
    // The top bit of the byte is not part of the period, so 0x82 reads as 2. A split index of 4 or
    // more gives 0.
    return ulSplit < 4 ? pstLight->m_aucSplits[ulSplit] & 0x7Fu : 0u;
}

bool LIG_fn_bHasSplitSchedule(const LIG_st_Light* pstLight) {
    for (uint8_t split : pstLight->m_aucSplits)
        if (split != 1) return true;
    return false;
}

void LIG_fn_vResetSplitFlags(LIG_st_Light* pstLight) { pstLight->m_ucSplitFlags = 0x0F; }

bool LIG_fn_bHasStoredSetting(const LIG_st_Light* pstLight, uint32_t ulEntry) {
    // The range test comes first, so the shift stays within the mask. Mask 0x0204 answers true for
    // entries 2 and 9 only.
    return ulEntry < 16 && (pstLight->m_uwDayKeyMask >> ulEntry) & 1u;
}

void LIG_fn_vChangeLightFlags(LIG_st_Light* pstLight, uint16_t uwMask, uint16_t uwValue) {
    LIG_fn_vSetLightFlags(pstLight, static_cast<uint16_t>((pstLight->m_uwFlags & ~uwMask) | uwValue));
}

void LIG_fn_vUnregisterLight(LIG_st_Light* pstLight) { LIG_fn_vReleaseLightSlot(pstLight); }

// Frees the lists without telling the visuals in them, unlike LIG_fn_vUnlinkLight, which removes
// the light from each visual first.
void LIG_fn_vFreeLightObjectLists(LIG_st_Light* pstLight) {
    BAS_fn_vFreeArray(&pstLight->m_stVisuals);
    BAS_fn_vFreeArray(&pstLight->m_stPartners);
}

bool LIG_fn_bIsObjectLinked(const LIG_st_Light* pstLight, const OBJ_cl_GameObject* poObject) {
    return LIG_fn_bIsLitObject(pstLight, poObject);
}
