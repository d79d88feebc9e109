/*
 * Copies a light's settings onto another existing light while keeping the target's registration,
 * caster lists and extra record. Plain values are overwritten, the linked object and the curve are
 * shared by reference count, and day keys are duplicated into the target's own array.
 */
#include "engine/rendering/lights/detail/LIG_LightCopy.h"

#include <cstring>

#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/records/object/OBJ_Records.h"

void LIG_fn_vCopyLight(LIG_st_Light* d, const LIG_st_Light* s, OBJ_cl_GameObject* poOwner) {
    // Copying a light onto itself stops here, as do null arguments.
    if (!d || !s || d == s) return;
    d->m_ucKind = s->m_ucKind;
    d->m_ucShadowMode = s->m_ucShadowMode;
    d->m_uwFlags = s->m_uwFlags;
    std::memcpy(d->m_afColor, s->m_afColor, sizeof d->m_afColor);
    d->m_fIntensity = s->m_fIntensity;
    d->m_fShadowBias = s->m_fShadowBias;
    d->m_fInnerAngle = s->m_fInnerAngle;
    d->m_fOuterAngle = s->m_fOuterAngle;
    d->m_fNear = s->m_fNear;
    d->m_fFar = s->m_fFar;
    std::memcpy(d->m_afSecondRange, s->m_afSecondRange, sizeof d->m_afSecondRange);
    std::memcpy(d->m_afThirdRange, s->m_afThirdRange, sizeof d->m_afThirdRange);
    d->m_uwStoredIntensity = s->m_uwStoredIntensity;
    // The copy holds no shadow map and has not asked for cube maps yet.
    d->m_ucShadowSlot = LIG_k_NoShadowSlot;
    d->m_ucCubeMapsRequested = 0;
    d->m_ulCubeMapParameter = LIG_k_NoCubeMap;
    // Goes through the setter so that the target's old object is released and the new one gains a
    // reference.
    LIG_fn_vSetLightObject(d, s->m_poLink);
    d->m_uwVersion8Word = s->m_uwVersion8Word;
    // A cube-map light without an object of its own follows its owner's.
    if (s->m_ucKind == LIG_k_KindCubeMap && !s->m_poLink && poOwner) LIG_fn_vSetLightObject(d, poOwner);
    d->m_fInfluenceRange = s->m_fInfluenceRange;
    d->m_ulPackedColor = s->m_ulPackedColor;
    // Counted up before the target lets go of its curve: when both already share one record,
    // releasing first could free it.
    if (s->m_pstCurve) ++s->m_pstCurve->uwRefCount;
    if (d->m_pstCurve) CRV_fn_vRelease(d->m_pstCurve);
    d->m_pstCurve = s->m_pstCurve;
    if (d->m_pstMatrix) {
        if (s->m_pstMatrix) *d->m_pstMatrix = *s->m_pstMatrix;
    } else {
        // Without a matrix of its own the copy follows the source's.
        d->m_pstMatrix = s->m_pstMatrix;
    }
    d->m_uwDayKeyMask = s->m_uwDayKeyMask;
    // Sizes the target's array to the source's count, so the copy below fits exactly.
    LIG_fn_vReserveDayKeys(d, s->m_ucDayKeyCount);
    // Bits beyond the allocated keys are cut off: with 4 keys only bits 0 to 3 can remain.
    d->m_uwDayKeyMask = s->m_uwDayKeyMask & uint16_t((1u << d->m_ucDayKeyCount) - 1u);
    if (s->m_ucDayKeyCount)
        std::memcpy(static_cast<void*>(d->m_pstDayKeys), s->m_pstDayKeys, s->m_ucDayKeyCount * sizeof(LIG_st_DayKey));
}
