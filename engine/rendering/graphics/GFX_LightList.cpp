/*
 * Keeps the lights that act on a visual in a list, inserted by kind, higher values first, then by
 * squared distance. Adding or removing a light also steps a packed count for its kind and toggles
 * its address in an XOR signature, so the three must change together. Lights that keep objects
 * hold the reverse link, in parallel arrays of visuals and partners. Apart from the list, a visual
 * remembers one nearest light, chosen by range and box size. A separate sort reorders the list by
 * the length of each light's record translation.
 */
#include "engine/rendering/graphics/detail/GFX_LightList.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/memory/MEM.h"

namespace {

struct LliField {
    uint32_t ulShift;
    uint32_t ulWidth;
};

// Kinds 1, 2, 3 only; kind 0 and kind 4 lights keep no count.
bool LliKindField(uint8_t kind, LliField* out) {
    switch (kind) {
        case LIG_k_KindSpot: *out = {2, 3}; return true;
        case LIG_k_KindPoint: *out = {5, 3}; return true;
        case LIG_k_KindDirectional: *out = {8, 2}; return true;
        default: return false;
    }
}

// Counts wrap within their field.
void LliStepKindCount(GFX_st_Visual* v, uint8_t kind, int32_t step) {
    LliField f;
    if (!LliKindField(kind, &f)) return;
    const uint32_t mask = ((1u << f.ulWidth) - 1u) << f.ulShift;
    // The masked sum confines carry and borrow to the field. Removing a spot light adds
    // 0xFFFFFFFC: a count of 1 stands as 4, the sum overflows to 0, and the neighbouring counts
    // stay as they were.
    const uint32_t value = ((v->m_ulLightKindCounts & mask) + (uint32_t(step) << f.ulShift)) & mask;
    v->m_ulLightKindCounts = (v->m_ulLightKindCounts & ~mask) | value;
}

// XOR of these values does not depend on list order, and folding in the same light twice cancels
// out, which lets add and remove share one operation. Only the low 32 bits of the address count.
uint32_t LliSignatureOf(const LIG_st_Light* l) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(l)); }

bool LliAdmits(const GFX_st_Visual* v, const LIG_st_Light* l) {
    // Groups run from 1 to 16: group 0 (or past 16) is in no mask.
    return l->m_ucGroup >= 1 && l->m_ucGroup <= 16 && (v->m_uwLightMask & (1u << (l->m_ucGroup - 1u)));
}

int32_t LliFind(const GFX_st_Visual* v, const LIG_st_Light* l) {
    for (uint32_t i = 0; i < v->m_ucLightCount; ++i)
        if (v->m_pstLights[i].pstLight == l) return int32_t(i);
    return -1;
}

float LliDistance2(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool LliHasModelElements(const GFX_st_Visual* v) { return v->m_pstModel && v->m_pstModel->m_ucElementCount; }

void LliReserve(BAS_st_Array<void*>* a, uint32_t n) {
    if (n == 0) {
        BAS_fn_vFreeArray(a);
        return;
    }
    // Capacity goes in steps of four: a request for 5 gives 8. A request below the current count
    // is raised to it, so 3 asked with 6 held also gives 8 and no entry is lost.
    n = (n + 3u) & ~3u;
    if (n < a->m_ulCount) n = (a->m_ulCount + 3u) & ~3u;
    BAS_fn_vSetCapacity(a, n);
}

void LliAppend(BAS_st_Array<void*>* a, void* value) {
    if (a->m_ulCount >= a->m_ulCapacity) LliReserve(a, a->m_ulCount + 1u);
    BAS_fn_ulPushValue(a, &value);
}

// Box centre and diagonal length of the visual; its position and 0 without a box.
void LliBoxCentre(const GFX_st_Visual* v, MATH_st_Vector* centre, float* diagonal) {
    if (!v->m_pvBoundingVolume) {
        *centre = GFX_fn_stVisualPosition(v);
        *diagonal = 0.0f;
        return;
    }
    const GEO_st_Box* b = static_cast<const GEO_st_Box*>(v->m_pvBoundingVolume);
    *centre = {(b->stMin.x + b->stMax.x) * 0.5f, (b->stMin.y + b->stMax.y) * 0.5f, (b->stMin.z + b->stMax.z) * 0.5f};
    *diagonal = std::sqrt(LliDistance2(b->stMin, b->stMax));
}

// m_fNearestLightDistance holds a squared distance and can only fall here, so a fresh search must
// reset it first. The reach adds the whole box diagonal to the range: range 10 and diagonal 2 give
// 144, so a centre 11 away (121) qualifies. On a tie the earlier light stays.
void LliTryNearest(GFX_st_Visual* v, LIG_st_Light* l) {
    MATH_st_Vector c;
    float s;
    LliBoxCentre(v, &c, &s);
    const float r = l->m_ucKind == LIG_k_KindDirectional ? 0.0f : l->m_fInfluenceRange;
    const float d2 = LliDistance2(LIG_fn_stLightPosition(l), c);
    if (d2 <= (r + s) * (r + s) && d2 < v->m_fNearestLightDistance) {
        v->m_fNearestLightDistance = d2;
        v->m_pstNearestLight = l;
    }
}

}  // namespace

uint32_t GFX_fn_ulVisualLightKindCount(const GFX_st_Visual* v, uint8_t ucKind) {
    LliField f;
    if (!LliKindField(ucKind, &f)) return 0;
    return (v->m_ulLightKindCounts >> f.ulShift) & ((1u << f.ulWidth) - 1u);
}

bool GFX_fn_bVisualHasLight(const GFX_st_Visual* v, const LIG_st_Light* l) { return LliFind(v, l) >= 0; }

LIG_st_Light* GFX_fn_pstVisualLight(const GFX_st_Visual* v, uint8_t i) {
    return i < v->m_ucLightCount ? v->m_pstLights[i].pstLight : nullptr;
}

void GFX_fn_vAddVisualLight(GFX_st_Visual* v, LIG_st_Light* l, OBJ_cl_GameObject* poPartner) {
    if (!l || l->m_ucKind == LIG_k_KindLink) return;
    if (!LliAdmits(v, l) || !(l->m_uwFlags & LIG_k_FlagTouchesVisuals)) return;
    if (LliFind(v, l) >= 0) return;
    const float d = LliDistance2(GFX_fn_stVisualPosition(v), LIG_fn_stLightPosition(l));
    uint32_t at = 0;
    while (at < v->m_ucLightCount) {
        const GFX_st_VisualLight& e = v->m_pstLights[at];
        // Stops at the first entry of a lower kind, or of the same kind but farther away. With
        // kinds 3, 2, 2 at squared distances 9, 4, 16, a kind 2 light at 8 goes in at index 2; an
        // equal distance goes behind.
        if (e.pstLight->m_ucKind < l->m_ucKind || (e.pstLight->m_ucKind == l->m_ucKind && d < e.fSquaredDistance)) break;
        ++at;
    }
    // The count is a byte: a full list takes nothing more, wherever the light
    // would sort, so that no light already listed is dropped unnoticed.
    if (at >= GFX_k_VisualLightMax || v->m_ucLightCount >= GFX_k_VisualLightMax) return;
    if (v->m_ucLightCount >= v->m_ucLightCapacity) {
        uint32_t n = uint32_t(v->m_ucLightCapacity) + GFX_k_VisualLightListStep;
        if (n > GFX_k_VisualLightMax) n = GFX_k_VisualLightMax;
        v->m_pstLights = static_cast<GFX_st_VisualLight*>(
            MEM_fn_pvRealloc(v->m_pstLights, n * uint32_t(sizeof(GFX_st_VisualLight))));
        v->m_ucLightCapacity = static_cast<uint8_t>(n);
    }
    std::memmove(&v->m_pstLights[at + 1], &v->m_pstLights[at], (v->m_ucLightCount - at) * sizeof(GFX_st_VisualLight));
    v->m_pstLights[at] = {d, l};
    ++v->m_ucLightCount;
    LliStepKindCount(v, l->m_ucKind, 1);
    v->m_ulLightSignature ^= LliSignatureOf(l);
    // A visual without model elements stays unlinked at this point; GFX_fn_vLinkVisualToLights can
    // make the link once it has some.
    if ((l->m_uwFlags & LIG_k_FlagKeepsObjects) && (l->m_uwFlags & (LIG_k_FlagLinkCondition | LIG_k_FlagPerPixel)) &&
        (v->m_ulFlags & GFX_k_VisualLinkedToLights) && LliHasModelElements(v))
        GFX_fn_vLinkVisualToLight(l, v, poPartner);
}

void GFX_fn_vRemoveVisualLight(GFX_st_Visual* v, LIG_st_Light* l, uint32_t ulUnlink) {
    if (!l) return;
    // Link lights are refused by the add, so there is no entry to take out; losing one only calls
    // for a new nearest light.
    if (l->m_ucKind == LIG_k_KindLink) {
        GFX_fn_vRescanNearestVisualLight(v, l);
        return;
    }
    const int32_t at = LliFind(v, l);
    if (at < 0) return;
    LliStepKindCount(v, l->m_ucKind, -1);
    std::memmove(&v->m_pstLights[at], &v->m_pstLights[at + 1],
                 (v->m_ucLightCount - uint32_t(at) - 1u) * sizeof(GFX_st_VisualLight));
    --v->m_ucLightCount;
    if (ulUnlink && (l->m_uwFlags & LIG_k_FlagKeepsObjects) && (v->m_ulFlags & GFX_k_VisualLinkedToLights))
        GFX_fn_vUnlinkVisualFromLight(l, v);
    v->m_ulLightSignature ^= LliSignatureOf(l);
}

// Unlinking must come before the count is zeroed, since the loop runs on it. The array and its
// capacity stay for reuse, and the nearest light is not touched.
void GFX_fn_vClearVisualLights(GFX_st_Visual* v) {
    if (v->m_ulFlags & GFX_k_VisualLinkedToLights)
        for (uint32_t i = 0; i < v->m_ucLightCount; ++i)
            if (v->m_pstLights[i].pstLight->m_uwFlags & LIG_k_FlagKeepsObjects)
                GFX_fn_vUnlinkVisualFromLight(v->m_pstLights[i].pstLight, v);
    v->m_ulLightKindCounts = 0;
    v->m_ucLightCount = 0;
    v->m_ulLightSignature = 0;
}

void GFX_fn_vSetVisualLightMask(GFX_st_Visual* v, uint16_t uwMask) {
    if (v->m_uwLightMask != uwMask) GFX_fn_vDissolveVisualGroup(v);
    // LliAdmits reads the mask from the visual, so it is stored before the loop. The loop only
    // takes lights out; those the new mask would let in are not looked for here.
    v->m_uwLightMask = uwMask;
    for (uint32_t i = 0; i < v->m_ucLightCount;) {
        LIG_st_Light* l = v->m_pstLights[i].pstLight;
        if (LliAdmits(v, l)) ++i;
        else GFX_fn_vRemoveVisualLight(v, l, 1);   // the list closes up: same index again
    }
}

void GFX_fn_vLinkVisualToLights(GFX_st_Visual* v, void* pvPartner, bool bLink) {
    for (uint32_t i = 0; i < v->m_ucLightCount; ++i) {
        LIG_st_Light* l = v->m_pstLights[i].pstLight;
        if (!(l->m_uwFlags & LIG_k_FlagKeepsObjects)) continue;
        if (!bLink) GFX_fn_vUnlinkVisualFromLight(l, v);
        else if (GFX_fn_lFindLightVisual(l, v) < 0 && LliHasModelElements(v)) GFX_fn_vLinkVisualToLight(l, v, pvPartner);
    }
}

void GFX_fn_vFindNearestVisualLight(GFX_st_Visual* v, LIG_st_Light* l) {
    if (!l || !(l->m_uwFlags & LIG_k_FlagVolume) || !LliAdmits(v, l)) return;
    LliTryNearest(v, l);
}

void GFX_fn_vRescanNearestVisualLight(GFX_st_Visual* v, const LIG_st_Light* pstRemoved) {
    if (!pstRemoved || !(pstRemoved->m_uwFlags & LIG_k_FlagVolume)) return;
    // Without this reset the old distance would keep farther lights from being chosen. The removed
    // light may still be among the active ones, hence the test against it below.
    v->m_fNearestLightDistance = FLT_MAX;
    v->m_pstNearestLight = nullptr;
    const uint8_t n = LIG_fn_ucActiveLightCount();
    for (uint8_t i = 0; i < n; ++i) {
        LIG_st_Light* l = LIG_fn_pstActiveLight(i);
        if (l && l != pstRemoved && LliAdmits(v, l)) LliTryNearest(v, l);
    }
}

void GFX_fn_vUpdateVisualLightSignature(GFX_st_Visual* v) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < v->m_ucLightCount; ++i) s ^= LliSignatureOf(v->m_pstLights[i].pstLight);
    v->m_ulLightSignature = s;
}

void GFX_fn_vSortVisualLights(GFX_st_Visual* v) {
    const uint32_t n = v->m_ucLightCount;
    if (n < 2) return;
    GFX_st_VisualLight a[GFX_k_VisualLightMax], b[GFX_k_VisualLightMax];
    uint32_t ka[GFX_k_VisualLightMax], kb[GFX_k_VisualLightMax];
    for (uint32_t i = 0; i < n; ++i) {
        a[i] = v->m_pstLights[i];
        const MATH_st_Matrix* rec = LIG_fn_pstLightRecord(a[i].pstLight->m_uwSlotId);
        float key = rec ? rec->T.x * rec->T.x + rec->T.y * rec->T.y + rec->T.z * rec->T.z : 0.0f;
        if (!(key >= 0.0f)) key = 0.0f;   // a squared length; a not-a-number sorts first
        // For floats that are not negative, the bit patterns read as integers sort like the
        // values: 1.0 is 0x3F800000 and 2.0 is 0x40000000. That lets a byte-wise integer sort
        // order them.
        std::memcpy(&ka[i], &key, sizeof(key));
    }
    // Least significant byte first: each pass is stable, so equal keys keep their order.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        uint32_t count[257] = {};
        // Counting one slot up makes the running sum yield start positions. For bytes 5, 3, 5,
        // slot 3 ends at 0 and slot 5 at 1, so the 3 lands first and the two fives follow in
        // order.
        for (uint32_t i = 0; i < n; ++i) ++count[((ka[i] >> shift) & 0xFF) + 1];
        for (uint32_t d = 0; d < 256; ++d) count[d + 1] += count[d];
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t to = count[(ka[i] >> shift) & 0xFF]++;
            b[to] = a[i];
            kb[to] = ka[i];
        }
        std::memcpy(a, b, n * sizeof(a[0]));
        std::memcpy(ka, kb, n * sizeof(ka[0]));
    }
    std::memcpy(v->m_pstLights, a, n * sizeof(a[0]));
}

void GFX_fn_vReserveArray4d(BAS_st_Array<void*>* a, uint32_t n) { LliReserve(a, n); }
void GFX_fn_vReserveArray4e(BAS_st_Array<void*>* a, uint32_t n) { LliReserve(a, n); }

// Entry i of the partners belongs to entry i of the visuals, so both grow together. Nothing here
// checks for a visual already linked.
void GFX_fn_vLinkVisualToLight(LIG_st_Light* l, GFX_st_Visual* v, void* pvPartner) {
    if (l->m_stVisuals.m_ulCount >= l->m_stVisuals.m_ulCapacity) GFX_fn_vReserveArray4d(&l->m_stVisuals, l->m_stVisuals.m_ulCount + 1u);
    if (l->m_stPartners.m_ulCount >= l->m_stPartners.m_ulCapacity) GFX_fn_vReserveArray4e(&l->m_stPartners, l->m_stPartners.m_ulCount + 1u);
    LliAppend(&l->m_stVisuals, v);
    LliAppend(&l->m_stPartners, pvPartner);
}

int32_t GFX_fn_lFindLightVisual(const LIG_st_Light* l, const GFX_st_Visual* v) {
    for (uint32_t i = 0; i < l->m_stVisuals.m_ulCount; ++i)
        if (*BAS_fn_pGetElement(&l->m_stVisuals, i) == v) return int32_t(i);
    return -1;
}

void GFX_fn_vUnlinkVisualFromLight(LIG_st_Light* l, GFX_st_Visual* v) {
    const int32_t at = GFX_fn_lFindLightVisual(l, v);
    if (at < 0) return;
    BAS_fn_vSwapRemoveAt(&l->m_stVisuals, uint32_t(at));
    // Removing the same index from both arrays keeps each visual matched with its partner.
    if (uint32_t(at) < l->m_stPartners.m_ulCount) BAS_fn_vSwapRemoveAt(&l->m_stPartners, uint32_t(at));
}
