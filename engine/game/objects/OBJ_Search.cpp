/*
 * Gathers objects of the current world into a script array. The collector walks the world's object
 * table, skips empty slots and holes, and tests the rest in turn: bit masks first, then the AI
 * model, then the distance to the filter's sphere. An object is appended as soon as it passes the
 * three tests. The search counters are updated once, after the walk.
 */
#include "engine/game/objects/detail/OBJ_Search.h"

#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"

OBJ_st_SearchCounts OBJ_g_stSearchCounts{};

namespace {

// The two 16-bit words the scripts keep in the object's game structure.
bool SearchAIWords(const OBJ_cl_GameObject* o, uint16_t* word0, uint16_t* word1) {
    if (!(o->m_ulIdentity & OBJ_k_Id_GameStruct) || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended ||
        !o->m_pstExtended->pstGameStruct)
        return false;
    *word0 = o->m_pstExtended->pstGameStruct->auwValues[0];
    *word1 = o->m_pstExtended->pstGameStruct->auwValues[1];
    return true;
}

float SearchSqDistance(const MATH_st_Vector& p, const float* c) {
    const float dx = p.x - c[0], dy = p.y - c[1], dz = p.z - c[2];
    return dx * dx + dy * dy + dz * dz;
}

// The translation row of the matrix, or the bare position.
MATH_st_Vector SearchPosition(OBJ_cl_GameObject* o) {
    if (!o->m_pvTransform) return {0.0f, 0.0f, 0.0f};
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) {
        const MATH_st_Matrix* m = OBJ_fn_pstMatrix(o);
        return m->T;
    }
    return *OBJ_fn_pstPositionVector(o);
}

}  // namespace

// The identity, kind and status "any" masks need at least one shared bit, so a zero mask there
// rejects the object. One shared "none" bit also rejects: with any 0x0001 and none 0x0004, status
// 0x0001 passes and 0x0005 fails.
bool OBJ_fn_bPassesObjectFilter(const OBJ_st_SearchFilter* f, const OBJ_cl_GameObject* o) {
    const uint32_t identity = o->m_ulIdentity;
    if (!(identity & f->m_ulIdentityAny) || (identity & f->m_ulIdentityNone)) return false;
    // For the AI words, 0xFFFF in word0Any or mask A, and 0 in the other two, mean "no test". With
    // the four masks idle, objects without a game structure can still pass; one active mask
    // rejects them.
    const bool word0Any = f->m_uwAIWord0Any != 0xFFFF, word0None = f->m_uwAIWord0None != 0;
    const bool word1A = f->m_uwAIWord1MaskA != 0xFFFF, word1B = f->m_uwAIWord1MaskB != 0;
    if (word0Any || word0None || word1A || word1B) {
        uint16_t w0 = 0, w1 = 0;
        if (!SearchAIWords(o, &w0, &w1)) return false;
        if (word0Any && !(w0 & f->m_uwAIWord0Any)) return false;
        if (word0None && (w0 & f->m_uwAIWord0None)) return false;
        // Both word-1 masks exclude: neither requires a bit.
        if (word1A && (w1 & f->m_uwAIWord1MaskA)) return false;
        if (word1B && (w1 & f->m_uwAIWord1MaskB)) return false;
    }
    if (!(o->m_ucKind & f->m_ucKindAny) || (o->m_ucKind & f->m_ucKindNone)) return false;
    return (o->m_uwStatus & f->m_uwStatusAny) && !(o->m_uwStatus & f->m_uwStatusNone);
}

// Key 0 accepts any object, even one without an AI instance.
bool OBJ_fn_bHasAiModel(const OBJ_cl_GameObject* o, uint32_t ulModelKey) {
    if (ulModelKey == 0) return true;
    if (!(o->m_ulIdentity & OBJ_k_Id_AIInstance) || !o->m_pstAIInstance) return false;
    return AI_fn_ucFindModelSlot(o->m_pstAIInstance, ulModelKey) != 0xFF;
}

bool OBJ_fn_bInSearchSphere(const OBJ_st_SearchFilter* f, OBJ_cl_GameObject* o) {
    const float r = f->m_fRadius;
    // A negative radius turns the distance test off.
    if (r < 0.0f) return true;
    const bool boxed = (o->m_ulIdentity & OBJ_k_Id_WorldBox) && o->m_pstBoundingVolume;
    if (!boxed) return SearchSqDistance(SearchPosition(o), f->m_afCentre) <= r * r;
    if (o->m_ulIdentity & OBJ_k_Id_OrientedBox) {
        const MATH_st_Vector& e = o->m_pstBoundingVolume->stOrientedBox.stExtents;
        // Works on squares: radius 3 and extents 2, 2, 1 give a limit of 9 + 9 = 18 for the
        // squared distance.
        return SearchSqDistance(SearchPosition(o), f->m_afCentre) <= r * r + (e.x * e.x + e.y * e.y + e.z * e.z);
    }
    const MATH_st_Vector c{f->m_afCentre[0], f->m_afCentre[1], f->m_afCentre[2]};
    return GEO_fn_fSqDistanceToBox(&c, &o->m_pstBoundingVolume->stWorldBox) <= r * r;
}

void OBJ_fn_vCollectObjectsInSphere(AI_st_Array* pstArray, const OBJ_st_SearchFilter* pstFilter, uint32_t ulModelKey) {
    if (!pstArray || !pstFilter) return;
    const WOR_cl_World* world = OBJ_g_stWorldServices.m_pfnCurrentWorld();
    if (!world) return;
    const WOR_st_ObjectTable& table = world->mo_AllGameObjectTable;
    const auto* pairs = reinterpret_cast<const WOR_st_TablePair*>(table.m_ppvData);
    uint32_t found = 0;
    for (uint32_t i = 0; pairs && i < table.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = pairs[i].poObject;
        if (!o || WOR_fn_bIsHole(o)) continue;
        if (!OBJ_fn_bPassesObjectFilter(pstFilter, o) || !OBJ_fn_bHasAiModel(o, ulModelKey) ||
            !OBJ_fn_bInSearchSphere(pstFilter, o))
            continue;
        // The index is the array's current count, so results already in the array are not
        // overwritten.
        AI_fn_vArraySetAt(pstArray, pstArray->m_lCount, AI_fn_ulPointerWord(o));
        ++found;
    }
    // A walk that finds nothing still counts as a search; the early returns above do not.
    ++OBJ_g_stSearchCounts.m_ulSearches;
    if (found > OBJ_g_stSearchCounts.m_ulMostFound) OBJ_g_stSearchCounts.m_ulMostFound = found;
}
