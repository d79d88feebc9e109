/*
 * Creates, destroys and relocates light records and keeps the lists they own. A light starts
 * unregistered; destroying it takes it out of the light table and the frame's active list before
 * its memory goes, as both hold plain pointers to it. The explicit object list is independent of
 * the visual and partner lists, which depend on a flag bit.
 */
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"

#include <cstring>

#include "engine/GraphicDRiVer/LIG/LIG_LightAccess.h"
#include "engine/GraphicDRiVer/LIG/LIG_LightExtra.h"

LIG_st_Light* LIG_fn_pstNewLight() {
    auto* light = static_cast<LIG_st_Light*>(MEM_fn_pvAlloc(sizeof(LIG_st_Light)));
    std::memset(light, 0, sizeof(LIG_st_Light));
    // Zero is a valid slot id, so the cleared record must be marked unregistered explicitly.
    light->m_uwSlotId = LIG_k_NoSlot;
    // The object record's light section carries no group: its lights join
    // group 1, which a visual's default mask admits.
    light->m_ucGroup = 1;
    light->m_afSecondRange[0] = 400.0f;
    light->m_afSecondRange[1] = 800.0f;
    light->m_afThirdRange[0] = 500000.0f;
    light->m_afThirdRange[1] = 600000.0f;
    light->m_aucSplits[0] = 1;
    light->m_aucSplits[1] = 1;
    light->m_aucSplits[2] = 2;
    light->m_aucSplits[3] = 2;
    light->m_ucSplitFlags = 0x0F;
    return light;
}

void LIG_fn_vDestroyLight(LIG_st_Light* pstLight) {
    if (!pstLight) return;
    // The table never keeps a freed light.
    LIG_fn_vReleaseLight(pstLight);
    // Must come before the free: the active list compares and returns raw pointers.
    LIG_fn_vForgetActiveLight(pstLight);
    BAS_fn_vFreeArray(&pstLight->m_stObjects);
    BAS_fn_vFreeArray(&pstLight->m_stVisuals);
    BAS_fn_vFreeArray(&pstLight->m_stPartners);
    LIG_fn_vFreeLightExtra(pstLight);
    MEM_fn_vFree(pstLight);
}

void LIG_fn_vAddLitObject(LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject) {
    BAS_fn_ulAddUnique(&pstLight->m_stObjects, &poObject);
}

void LIG_fn_vForgetLitObject(LIG_st_Light* pstLight, OBJ_cl_GameObject* poObject) {
    BAS_fn_ulFindAndSwapRemove(&pstLight->m_stObjects, &poObject);
}

bool LIG_fn_bIsLitObject(const LIG_st_Light* pstLight, const OBJ_cl_GameObject* poObject) {
    // The list stores non-const pointers; the cast only makes the key's type match, and the object
    // is not written.
    OBJ_cl_GameObject* const key = const_cast<OBJ_cl_GameObject*>(poObject);
    uint32_t index;
    return BAS_fn_bFindValue(&pstLight->m_stObjects, &key, &index);
}

void LIG_fn_vComputeLightBounds(const LIG_st_Light* pstLight, GEO_st_Box* pstOut) {
    const MATH_st_Vector p = pstLight->m_pstMatrix ? pstLight->m_pstMatrix->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    // The far range serves as radius for every kind: x = 10 with far 20 spans -10 to 30.
    const float r = pstLight->m_fFar;
    pstOut->stMin = {p.x - r, p.y - r, p.z - r};
    pstOut->stMax = {p.x + r, p.y + r, p.z + r};
}

void LIG_fn_vSetLightFlags(LIG_st_Light* pstLight, uint16_t uwFlags) {
    // Tested against the old flags, hence before the store. Only the change from set to clear
    // frees the lists; m_stObjects is kept either way.
    if ((pstLight->m_uwFlags & LIG_k_FlagKeepsObjects) && !(uwFlags & LIG_k_FlagKeepsObjects)) {
        BAS_fn_vFreeArray(&pstLight->m_stVisuals);
        BAS_fn_vFreeArray(&pstLight->m_stPartners);
    }
    pstLight->m_uwFlags = uwFlags;
}

MATH_st_Vector LIG_fn_stLightPosition(const LIG_st_Light* pstLight) {
    return pstLight->m_pstMatrix ? pstLight->m_pstMatrix->T : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

void LIG_fn_vRelocateLight(LIG_st_Light* pstLight) {
    // When this answers false the record's pointers are left alone.
    if (!MEM_fn_bBeginRelocation(pstLight)) return;
    MEM_fn_vRelocate(pstLight->m_pstMatrix);
    BAS_fn_vRelocateArray(&pstLight->m_stObjects);
    // The visuals relocate with their owners; partner values are objects.
    BAS_fn_vRelocateArray(&pstLight->m_stVisuals);
    // Partners are relocated together with their elements, unlike the visuals above, whose array
    // alone is handled here.
    BAS_fn_vRelocateArray(&pstLight->m_stPartners);
    // The pointer is updated first, since the next call reaches the extra record through it.
    MEM_fn_vRelocate(pstLight->m_pstExtra);
    LIG_fn_vRelocateExtraRecord(pstLight->m_pstExtra);
    MEM_fn_vRelocate(pstLight->m_poLink);
}
