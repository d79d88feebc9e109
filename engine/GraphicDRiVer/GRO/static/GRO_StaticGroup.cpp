#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/MEMory/MEM.h"
#include "engine/objects/record/OBJ_Record.h"

namespace {

BAS_st_Array<GRO_st_MergedGeometry*> g_stReleaseQueue;

template <class T> T* NewZeroed() {
    T* p = static_cast<T*>(MEM_fn_pvAlloc(sizeof(T)));
    std::memset(static_cast<void*>(p), 0, sizeof(T));
    return p;
}

void FreeGroup(GRO_st_StaticGroup* group) {
    GRO_fn_vDissolveStaticGroup(group);
    MEM_fn_vFree(group);
}

void FreeGroups(BAS_st_Array<GRO_st_StaticGroup*>* groups) {
    for (uint32_t i = 0; i < groups->m_ulCount; ++i) FreeGroup(*BAS_fn_pGetElement(groups, i));
    BAS_fn_vFreeArray(groups);
}

void MergeInto(GEO_st_Box* box, const GEO_st_Box& other) {
    box->stMin = {std::min(box->stMin.x, other.stMin.x), std::min(box->stMin.y, other.stMin.y),
                  std::min(box->stMin.z, other.stMin.z)};
    box->stMax = {std::max(box->stMax.x, other.stMax.x), std::max(box->stMax.y, other.stMax.y),
                  std::max(box->stMax.z, other.stMax.z)};
}

constexpr GEO_st_Box k_EmptyBox = {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};

}  // namespace

GRO_st_StaticGroupSet* GRO_fn_pstNewStaticGroupSet() { return NewZeroed<GRO_st_StaticGroupSet>(); }

void GRO_fn_vReleaseStaticGroupSet(GRO_st_StaticGroupSet* set) {
    if (!set) return;
    FreeGroups(&set->m_stGroups);
    BAS_fn_vFreeArray(&set->m_stIndex);
}

void GRO_fn_vClearStaticGroupSet(GRO_st_StaticGroupSet* set) {
    if (!set) return;
    for (uint32_t i = 0; i < set->m_stGroups.m_ulCount; ++i) FreeGroup(*BAS_fn_pGetElement(&set->m_stGroups, i));
    BAS_fn_vClearArray(&set->m_stGroups);
    BAS_fn_vClearArray(&set->m_stIndex);
}

void GRO_fn_vFixUpStaticGroupSet(GRO_st_StaticGroupSet* set) {
    if (!MEM_fn_bBeginRelocation(set)) return;
    BAS_fn_vRelocateArray(&set->m_stGroups);
    for (uint32_t i = 0; i < set->m_stGroups.m_ulCount; ++i) {
        GRO_st_StaticGroup* group = *BAS_fn_pGetElement(&set->m_stGroups, i);
        if (!MEM_fn_bBeginRelocation(group)) continue;
        MEM_fn_vRelocate(group->m_pstModel);
        MEM_fn_vRelocate(group->m_pstMergedGeometry);
        BAS_fn_vRelocateArray(&group->m_stMembers);
    }
    GRO_fn_vRelocateStaticGroupIndex(set);
}

void GRO_fn_vRelocateStaticGroupIndex(GRO_st_StaticGroupSet* set) { BAS_fn_vRelocateArray(&set->m_stIndex); }

GRO_st_GroupBuilder* GRO_fn_pstNewGroupBuilder(const GEO_st_Box* worldBox) {
    GRO_st_GroupBuilder* b = NewZeroed<GRO_st_GroupBuilder>();
    if (worldBox) b->m_stWorldBox = *worldBox;
    return b;
}

void GRO_fn_vOfferObject(GRO_st_GroupBuilder* builder, OBJ_cl_GameObject* o) {
    if (!builder || !o || !(o->m_uwStatus & OBJ_k_St_Static)) return;
    GFX_st_Visual* v = (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
    if (!v || !v->m_pstModel || v->m_pstStaticGroup) return;
    GRO_st_StaticGroup* group = nullptr;
    for (uint32_t i = 0; i < builder->m_stGroups.m_ulCount && !group; ++i) {
        GRO_st_StaticGroup* g = *BAS_fn_pGetElement(&builder->m_stGroups, i);
        if (g->m_pstModel == v->m_pstModel) group = g;
    }
    if (!group) {
        group = NewZeroed<GRO_st_StaticGroup>();
        group->m_pstModel = v->m_pstModel;
        group->m_stBox = k_EmptyBox;
        BAS_fn_ulPushValue(&builder->m_stGroups, &group);
    }
    BAS_fn_ulPushValue(&group->m_stMembers, &v);
    v->m_pstStaticGroup = group;
    GEO_st_Box box;
    if (GFX_fn_bGetVisualModelBox(v, &box)) MergeInto(&group->m_stBox, box);
}

void GRO_fn_vMergeGroups(BAS_st_Array<GRO_st_StaticGroup*>* groups, uint32_t* counts, uint32_t) {
    uint32_t kept = 0, grouped = 0;
    for (uint32_t i = 0; i < groups->m_ulCount; ++i) {
        GRO_st_StaticGroup* g = *BAS_fn_pGetElement(groups, i);
        if (g->m_stMembers.m_ulCount < 2) {
            FreeGroup(g);
            continue;
        }
        grouped += g->m_stMembers.m_ulCount;
        *BAS_fn_pGetElement(groups, kept++) = g;
    }
    BAS_fn_vSetCount(groups, kept);
    if (counts) {
        counts[0] = kept;
        counts[1] = grouped;
    }
}

void GRO_fn_vFillGroupSet(GRO_st_GroupBuilder* builder, GRO_st_StaticGroupSet* set) {
    uint16_t first = 0;
    for (uint32_t i = 0; i < set->m_stGroups.m_ulCount; ++i)
        first = static_cast<uint16_t>(first + (*BAS_fn_pGetElement(&set->m_stGroups, i))->m_stMembers.m_ulCount);
    for (uint32_t i = 0; i < builder->m_stGroups.m_ulCount; ++i) {
        GRO_st_StaticGroup* g = *BAS_fn_pGetElement(&builder->m_stGroups, i);
        g->m_pstMergedGeometry = NewZeroed<GRO_st_MergedGeometry>();
        g->m_pstMergedGeometry->m_ulMemberCount = g->m_stMembers.m_ulCount;
        g->m_pstMergedGeometry->m_stBox = g->m_stBox;
        BAS_fn_ulPushValue(&set->m_stGroups, &g);
        BAS_fn_ulPushValue(&set->m_stIndex, &first);
        first = static_cast<uint16_t>(first + g->m_stMembers.m_ulCount);
    }
    BAS_fn_vClearArray(&builder->m_stGroups);
}

void GRO_fn_vFinishBuilder(GRO_st_GroupBuilder* builder) {
    if (builder) FreeGroups(&builder->m_stGroups);
}

void GRO_fn_vDissolveStaticGroup(GRO_st_StaticGroup* group) {
    if (!group) return;
    for (uint32_t i = 0; i < group->m_stMembers.m_ulCount; ++i) {
        GFX_st_Visual* v = *BAS_fn_pGetElement(&group->m_stMembers, i);
        if (v && v->m_pstStaticGroup == group) v->m_pstStaticGroup = nullptr;
    }
    BAS_fn_vFreeArray(&group->m_stMembers);
    if (group->m_pstMergedGeometry) {
        BAS_fn_ulPushValue(&g_stReleaseQueue, &group->m_pstMergedGeometry);
        group->m_pstMergedGeometry = nullptr;
    }
}

uint32_t GRO_fn_ulPendingGeometryReleases() { return g_stReleaseQueue.m_ulCount; }

void GRO_fn_vFlushGeometryReleases() {
    for (uint32_t i = 0; i < g_stReleaseQueue.m_ulCount; ++i) MEM_fn_vFree(*BAS_fn_pGetElement(&g_stReleaseQueue, i));
    BAS_fn_vFreeArray(&g_stReleaseQueue);
}
