// Impact marks (IMP): AI code defines kinds of marks, adds marks where its
// rays hit and removes them by key, by kind or by object, on the one impact
// manager. Without a manager nothing changes and adders give -1 or 0.
#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"

namespace {

// The ray-hit record as AI code holds it: the layout the ray natives push
// (17 words). The adders read position, normal, object, triangle,
// distance, element, shape index and flags.
struct IMP_st_AIHit {
    float m_afPosition[3];
    float m_afNormal[3];
    AI_Word m_ulObject;
    uint32_t m_ulTriangle;
    uint32_t m_ulInternalTriangle;
    float m_fDistance;
    float m_afUV[2];
    uint8_t m_ucElement;
    uint8_t m_ucHit;
    uint8_t m_ucShape;
    uint8_t m_ucFlags;
    uint16_t m_auwSurface[8];
};
static_assert(sizeof(IMP_st_AIHit) == 68, "the ray natives' hit record");

// The visual an object's marks hang on, or null.
GFX_st_Visual* impnatives_Visual(AI_Word ulObject) {
    OBJ_cl_GameObject* o = AI_fn_poWordObject(ulObject, "IMP natives");
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Visual)) return nullptr;
    return o->m_pstVisual;
}

// A mark at the hit; the key or 0. The last word, when it names a vector,
// fixes the mark's axes.
AI_Word impnatives_AddAtHit(AI_Word ulHit, AI_Word ulType, AI_Word ulTag, AI_Word ulUp) {
    const auto* record = static_cast<const IMP_st_AIHit*>(AI_fn_pWordBytes(ulHit, sizeof(IMP_st_AIHit)));
    if (!IMP_g_pstManager || !record || !record->m_ucHit) return 0;
    // The hit's object may have gone since the ray found it.
    OBJ_cl_GameObject* object = AI_fn_poWordObject(record->m_ulObject, "IMP_AddAtHit");
    if (record->m_ulObject && !object) return 0;
    PHY_st_RaycastHit hit{};
    hit.m_stImpact = {record->m_afPosition[0], record->m_afPosition[1], record->m_afPosition[2]};
    hit.m_stNormal = {record->m_afNormal[0], record->m_afNormal[1], record->m_afNormal[2]};
    hit.m_poObject = object;
    hit.m_ulFaceId = record->m_ulTriangle;
    hit.m_fDistance = record->m_fDistance;
    hit.m_ucIndex = record->m_ucElement;
    hit.m_ucFlags = record->m_ucFlags;
    hit.m_ucPartIndex = record->m_ucShape;
    return IMP_fn_ulAddImpactAtHit(IMP_g_pstManager, &hit, static_cast<int32_t>(ulType), static_cast<uint8_t>(ulTag),
                                   static_cast<const MATH_st_Vector*>(AI_fn_pWordBytes(ulUp, sizeof(MATH_st_Vector))));
}

AI_Word impnatives_AddAt(AI_Word ulPoint, AI_Word ulSource, AI_Word ulType, AI_Word ulTag, AI_Word ulUp) {
    const auto* point = static_cast<const MATH_st_Vector*>(AI_fn_pWordBytes(ulPoint, sizeof(MATH_st_Vector)));
    const auto* source = static_cast<const MATH_st_Vector*>(AI_fn_pWordBytes(ulSource, sizeof(MATH_st_Vector)));
    if (!IMP_g_pstManager || !point || !source) return 0;
    return IMP_fn_ulAddProjectedImpact(IMP_g_pstManager, point, source, static_cast<int32_t>(ulType),
                                       static_cast<uint8_t>(ulTag),
                                       static_cast<const MATH_st_Vector*>(AI_fn_pWordBytes(ulUp, sizeof(MATH_st_Vector))));
}

// The material is the reference word AI code holds; without one the type
// draws untextured.
AI_Word impnatives_DefineType(const AI_Word* args, uint8_t ucBlend, uint8_t ucQuarter) {
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[0], "IMP_DefineType");
    if (args[0] && !material) return static_cast<AI_Word>(-1);
    return static_cast<AI_Word>(IMP_fn_lGetImpactType(IMP_g_pstManager, material,
                                                      AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]),
                                                      AI_fn_fWordFloat(args[3]), AI_fn_fWordFloat(args[4]), ucBlend,
                                                      ucQuarter));
}

// The chain head of an object's visual, or -1 (no manager, no visual, no marks).
int32_t impnatives_Chain(AI_Word ulObject) {
    const GFX_st_Visual* v = IMP_g_pstManager ? impnatives_Visual(ulObject) : nullptr;
    return v ? v->m_lImpactChain : -1;
}

// ---- Natives ---------------------------------------------------------------------------

AI_Word AI_Function_IMP_Invalid(const AI_Word*) { return 0xFFFFFFFFu; }

AI_Word AI_Function_IMP_DefineType(const AI_Word* args) {
    return impnatives_DefineType(args, static_cast<uint8_t>(args[5]), 1);
}

AI_Word AI_Function_IMP_DefineTypeFlags(const AI_Word* args) {
    return impnatives_DefineType(args, static_cast<uint8_t>(args[5] & 1u), static_cast<uint8_t>((args[5] >> 1) & 1u));
}

AI_Word AI_Function_IMP_ClearTypes(const AI_Word*) {
    IMP_fn_vClearImpactTypes(IMP_g_pstManager);
    return 0;
}

AI_Word AI_Function_IMP_SetMode(const AI_Word* args) {
    IMP_fn_vSetFrozen(IMP_g_pstManager, static_cast<uint8_t>(args[1]));
    return 0;
}

AI_Word AI_Function_IMP_AddFromHit(const AI_Word* args) { return impnatives_AddAtHit(args[1], args[3], 0, args[4]); }
AI_Word AI_Function_IMP_AddFromHitKind(const AI_Word* args) {
    return impnatives_AddAtHit(args[1], args[3], args[4], args[5]);
}
AI_Word AI_Function_IMP_AddAt(const AI_Word* args) { return impnatives_AddAt(args[1], args[2], args[3], 0, args[4]); }
AI_Word AI_Function_IMP_AddAtKind(const AI_Word* args) {
    return impnatives_AddAt(args[1], args[2], args[3], args[4], args[5]);
}

AI_Word AI_Function_IMP_RemoveByKey(const AI_Word* args) {
    IMP_fn_vRemoveImpactsByKey(IMP_g_pstManager, args[1]);
    return 0;
}

// Every live mark, over the whole pool: live marks may lie at indices above
// the live count (freed records below them), which an index walk up to the
// live count would leave behind.
AI_Word AI_Function_IMP_RemoveAll(const AI_Word*) {
    IMP_fn_vRemoveAllImpacts(IMP_g_pstManager);
    return 0;
}

AI_Word AI_Function_IMP_RemoveObjectImpacts(const AI_Word* args) {
    const int32_t chain = impnatives_Chain(args[1]);
    if (chain >= 0) IMP_fn_vRemoveImpactChain(chain);
    return 0;
}

AI_Word AI_Function_IMP_RemoveObjectImpactsOfKind(const AI_Word* args) {
    const int32_t chain = impnatives_Chain(args[1]);
    if (chain >= 0) IMP_fn_vRemoveImpactsOfKind(chain, static_cast<uint8_t>(args[2]));
    return 0;
}

AI_Word AI_Function_IMP_RemoveObjectImpactByKey(const AI_Word* args) {
    const int32_t chain = impnatives_Chain(args[2]);
    if (chain >= 0) IMP_fn_vRemoveImpactByKey(chain, args[1]);
    return 0;
}

AI_Word AI_Function_IMP_RemoveObjectImpactByKeyAndKind(const AI_Word* args) {
    const int32_t chain = impnatives_Chain(args[2]);
    if (chain >= 0) IMP_fn_vRemoveImpactByKeyAndKind(chain, args[1], static_cast<uint8_t>(args[3]));
    return 0;
}

}  // namespace

const AI_st_NativePair* AI_fn_pNativesIMP(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        {0xA28, AI_Function_IMP_Invalid, "AI_Function_IMP_Invalid", "i:"},
        {0xA29, AI_Function_IMP_ClearTypes, "AI_Function_IMP_ClearTypes", "i:"},
        {0xA2A, AI_Function_IMP_SetMode, "AI_Function_IMP_SetMode", "n:ii"},
        {0xA2B, AI_Function_IMP_RemoveByKey, "AI_Function_IMP_RemoveByKey", "n:ii"},
        {0xA2C, AI_Function_IMP_RemoveAll, "AI_Function_IMP_RemoveAll", "n:"},
        {0xA2D, AI_Function_IMP_AddFromHit, "AI_Function_IMP_AddFromHit", "i:ipiii"},
        {0xA2E, AI_Function_IMP_AddAt, "AI_Function_IMP_AddAt", "i:ippii"},
        {0xA2F, AI_Function_IMP_DefineType, "AI_Function_IMP_DefineType", "i:iffffi"},
        {0xA30, AI_Function_IMP_RemoveObjectImpacts, "AI_Function_IMP_RemoveObjectImpacts", "n:io"},
        {0xA31, AI_Function_IMP_RemoveObjectImpactsOfKind, "AI_Function_IMP_RemoveObjectImpactsOfKind", "n:ioi"},
        {0xA32, AI_Function_IMP_RemoveObjectImpactByKey, "AI_Function_IMP_RemoveObjectImpactByKey", "i:iio"},
        {0xA33, AI_Function_IMP_RemoveObjectImpactByKeyAndKind, "AI_Function_IMP_RemoveObjectImpactByKeyAndKind",
         "i:iioi"},
        {0xA34, AI_Function_IMP_DefineTypeFlags, "AI_Function_IMP_DefineTypeFlags", "i:iffffi"},
        {0xA35, AI_Function_IMP_AddFromHitKind, "AI_Function_IMP_AddFromHitKind", "i:ipiiii"},
        {0xA36, AI_Function_IMP_AddAtKind, "AI_Function_IMP_AddAtKind", "i:ippiii"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
