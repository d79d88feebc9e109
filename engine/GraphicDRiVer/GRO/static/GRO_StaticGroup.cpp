/*
 * Gathers static visuals that share a model into groups and merges each group's meshes into one.
 * GRO_fn_vOfferObject sorts visuals into a builder's groups, GRO_fn_vMergeGroups drops those too
 * small to gain, and GRO_fn_vFillGroupSet merges the rest and moves them into a set. The merge
 * step has to run before the fill, as it does not adjust the set's index. Each member visual
 * points back to its group, and dissolving the group clears that pointer. Merged geometry is not
 * freed on the spot but queued until GRO_fn_vFlushGeometryReleases.
 */
#include "engine/GraphicDRiVer/GRO/static/GRO_StaticGroup.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/GRO/GRO_Model.h"
#include "engine/GraphicDRiVer/GRO/GRO_ModelElement.h"
#include "engine/GraphicDRiVer/GRO/mesh/GRO_Mesh.h"
#include "engine/MEMory/MEM.h"
#include "engine/objects/record/OBJ_Record.h"

namespace {

// One queue serves the groups of all sets and builders.
BAS_st_Array<GRO_st_MergedGeometry*> g_stReleaseQueue;

template <class T> T* NewZeroed() {
    T* p = static_cast<T*>(MEM_fn_pvAlloc(sizeof(T)));
    std::memset(static_cast<void*>(p), 0, sizeof(T));
    return p;
}

void FreeGroup(GRO_st_StaticGroup* group) {
    // Dissolving comes first because member visuals still point at the group, and its geometry
    // must reach the queue before the block is gone.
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

// The limits are inverted so that the first merged box replaces them: min(FLT_MAX, 3) is 3 and
// max(-FLT_MAX, 5) is 5. A zeroed box would wrongly pull the origin into the bounds.
constexpr GEO_st_Box k_EmptyBox = {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};

void SgrFreeGeometry(GRO_st_MergedGeometry* geometry) {
    if (geometry->m_pstMesh) GRO_fn_vReleaseMesh(geometry->m_pstMesh);
    MEM_fn_vFree(geometry);
}

// A merged geometry's own step, once per compaction.
void SgrRelocateGeometry(GRO_st_MergedGeometry* geometry) {
    if (!MEM_fn_bShouldFollow(geometry) || !MEM_fn_bBeginRelocation(geometry)) return;
    MEM_fn_vRelocate(geometry->m_pstMesh);
    if (MEM_fn_bShouldFollow(geometry->m_pstMesh)) GRO_fn_vRelocateMesh(geometry->m_pstMesh);
}

// The member's placement as a matrix: its owner's matrix, or for a visual
// placed by a bare position an identity moved there.
MATH_st_Matrix SgrMemberMatrix(const GFX_st_Visual* v) {
    // A position-only transform is just a vector, so reading it as a matrix would run past its
    // end. A null transform also takes the identity path.
    if (v->m_pvTransform && !(v->m_ulFlags & GFX_k_VisualPositionOnly))
        return *static_cast<const MATH_st_Matrix*>(v->m_pvTransform);
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.T = GFX_fn_stVisualPosition(v);
    return m;
}

// Merges the members' meshes (the shared model's first element) into one
// mesh, each slot's material becoming an element of its own (groups always
// regroup by material).
void SgrMergeMembers(GRO_st_StaticGroup* g) {
    GRO_st_ModelElement* element = g->m_pstModel ? GRO_fn_pstModelElement(g->m_pstModel, 0) : nullptr;
    GRO_cl_Mesh* mesh = element ? element->m_pstMesh : nullptr;
    const uint32_t n = g->m_stMembers.m_ulCount;
    // Leaving early keeps the geometry's mesh null, which SgrFreeGeometry checks for.
    if (!mesh || !mesh->m_pstVertexBuffer || n == 0) return;
    const uint8_t slots = GRO_fn_ucCountMaterialSlots(mesh);
    uint8_t map[256];
    // The map sends each slot to itself; one copy serves all instances because they use the same
    // mesh.
    for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(i);
    // Sized in full beforehand, because each instance keeps a pointer into this vector and growth
    // would leave those dangling.
    std::vector<MATH_st_Matrix> matrices(n);
    std::vector<GRO_st_MergeInstance> instances(n);
    for (uint32_t i = 0; i < n; ++i) {
        matrices[i] = SgrMemberMatrix(*BAS_fn_pGetElement(&g->m_stMembers, i));
        instances[i] = {mesh, &matrices[i], map, nullptr, 0};
    }
    GRO_st_MergeRequest request{int32_t(n), {}, 0, GRO_C_MergeByMaterial, slots};
    // Room for three floats per vertex of each member: 10 members of 200 vertices need 6000. The
    // size_t factor keeps the product out of 32-bit arithmetic.
    std::vector<float> scratch(size_t(3) * n * mesh->m_uwVertexCount);
    GRO_cl_Mesh* merged = GRO_fn_pstMergeMeshes(&request, instances.data(), scratch.data());
    if (!merged) return;
    // This is the geometry's reference, given back in SgrFreeGeometry.
    GRO_fn_vAddMeshRef(merged);
    g->m_pstMergedGeometry->m_pstMesh = merged;
    for (int c = 0; c < 3; ++c) g->m_pstMergedGeometry->m_afCentre[c] = request.m_afCentre[c];
}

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
    // The group pointers must be translated before the loop reads the groups through them.
    BAS_fn_vRelocateArray(&set->m_stGroups);
    for (uint32_t i = 0; i < set->m_stGroups.m_ulCount; ++i) {
        GRO_st_StaticGroup* group = *BAS_fn_pGetElement(&set->m_stGroups, i);
        if (!MEM_fn_bBeginRelocation(group)) continue;
        // The model is translated but not followed, since the group holds no reference on it.
        MEM_fn_vRelocate(group->m_pstModel);
        MEM_fn_vRelocate(group->m_pstMergedGeometry);
        SgrRelocateGeometry(group->m_pstMergedGeometry);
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
    // A visual already in a group is skipped, so offering an object twice, or one grouped in
    // another set, adds nothing.
    if (!v || !v->m_pstModel || v->m_pstStaticGroup) return;
    GRO_st_StaticGroup* group = nullptr;
    for (uint32_t i = 0; i < builder->m_stGroups.m_ulCount && !group; ++i) {
        GRO_st_StaticGroup* g = *BAS_fn_pGetElement(&builder->m_stGroups, i);
        // Groups are matched by model address, so two equal models at different addresses form two
        // groups.
        if (g->m_pstModel == v->m_pstModel) group = g;
    }
    if (!group) {
        group = NewZeroed<GRO_st_StaticGroup>();
        group->m_pstModel = v->m_pstModel;
        group->m_stBox = k_EmptyBox;
        BAS_fn_ulPushValue(&builder->m_stGroups, &group);
    }
    BAS_fn_ulPushValue(&group->m_stMembers, &v);
    // Set before it is known whether the group will survive; if GRO_fn_vMergeGroups drops the
    // group, FreeGroup clears it again.
    v->m_pstStaticGroup = group;
    GEO_st_Box box;
    if (GFX_fn_bGetVisualModelBox(v, &box)) MergeInto(&group->m_stBox, box);
}

// Keeps groups of two or more members, closing the gaps in place. Groups with 3, 1 and 2 members
// give counts of 2 groups kept and 5 visuals grouped. Writing at the kept index is harmless to the
// loop, as it never passes the entry being read.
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
    // Cuts off the tail, which still holds pointers to freed or already moved groups.
    BAS_fn_vSetCount(groups, kept);
    if (counts) {
        counts[0] = kept;
        counts[1] = grouped;
    }
}

void GRO_fn_vFillGroupSet(GRO_st_GroupBuilder* builder, GRO_st_StaticGroupSet* set) {
    // Becomes the running index of a group's first member across the set. If the set already holds
    // groups of 3 and 2 members, new groups of 4 and 2 get 5 and 9.
    uint16_t first = 0;
    for (uint32_t i = 0; i < set->m_stGroups.m_ulCount; ++i)
        first = static_cast<uint16_t>(first + (*BAS_fn_pGetElement(&set->m_stGroups, i))->m_stMembers.m_ulCount);
    for (uint32_t i = 0; i < builder->m_stGroups.m_ulCount; ++i) {
        GRO_st_StaticGroup* g = *BAS_fn_pGetElement(&builder->m_stGroups, i);
        // The geometry has to exist before SgrMergeMembers, which stores the mesh and centre in
        // it.
        g->m_pstMergedGeometry = NewZeroed<GRO_st_MergedGeometry>();
        g->m_pstMergedGeometry->m_ulMemberCount = g->m_stMembers.m_ulCount;
        g->m_pstMergedGeometry->m_stBox = g->m_stBox;
        SgrMergeMembers(g);
        BAS_fn_ulPushValue(&set->m_stGroups, &g);
        // Pushed together with the group, so entry i of the index belongs to group i.
        BAS_fn_ulPushValue(&set->m_stIndex, &first);
        first = static_cast<uint16_t>(first + g->m_stMembers.m_ulCount);
    }
    // The set owns the groups now; emptying the builder's list keeps GRO_fn_vFinishBuilder from
    // freeing them too.
    BAS_fn_vClearArray(&builder->m_stGroups);
}

// Frees the groups that were never moved into a set, which also releases their visuals for later
// grouping.
void GRO_fn_vFinishBuilder(GRO_st_GroupBuilder* builder) {
    if (builder) FreeGroups(&builder->m_stGroups);
}

void GRO_fn_vDissolveStaticGroup(GRO_st_StaticGroup* group) {
    if (!group) return;
    for (uint32_t i = 0; i < group->m_stMembers.m_ulCount; ++i) {
        GFX_st_Visual* v = *BAS_fn_pGetElement(&group->m_stMembers, i);
        // Only a pointer to this very group is cleared, so a visual that has since joined another
        // group keeps it.
        if (v && v->m_pstStaticGroup == group) v->m_pstStaticGroup = nullptr;
    }
    BAS_fn_vFreeArray(&group->m_stMembers);
    if (group->m_pstMergedGeometry) {
        BAS_fn_ulPushValue(&g_stReleaseQueue, &group->m_pstMergedGeometry);
        // Cleared once queued, so dissolving the group again cannot queue the same geometry twice.
        group->m_pstMergedGeometry = nullptr;
    }
}

uint32_t GRO_fn_ulPendingGeometryReleases() { return g_stReleaseQueue.m_ulCount; }

void GRO_fn_vFlushGeometryReleases() {
    for (uint32_t i = 0; i < g_stReleaseQueue.m_ulCount; ++i)
        SgrFreeGeometry(*BAS_fn_pGetElement(&g_stReleaseQueue, i));
    BAS_fn_vFreeArray(&g_stReleaseQueue);
}

void GRO_fn_vRelocateGeometryReleases() {
    // The queue holds them until after the draw, so a compaction in between
    // must move the queue, each geometry and its mesh like the groups' own.
    BAS_fn_vRelocateArray(&g_stReleaseQueue);
    for (uint32_t i = 0; i < g_stReleaseQueue.m_ulCount; ++i) SgrRelocateGeometry(*BAS_fn_pGetElement(&g_stReleaseQueue, i));
}
