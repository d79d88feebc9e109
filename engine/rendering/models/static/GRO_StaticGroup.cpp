/*
 * Merges objects that stay put, share their draw settings and lie in the same grid cell, so that
 * one visual can draw them together. GRO_fn_vBuildStaticGroups runs the whole build: objects are
 * offered to a collector, sorted into classes and cells, formed into groups, and merged best score
 * first until a byte budget is spent. For drawing, one member's visual is lent the merged model by
 * the swap-in and must get its own back through the swap-out. Models of dissolved groups wait in
 * the set's release list until enough frames have been counted.
 */
#include "engine/rendering/models/static/GRO_StaticGroup.h"

#include <algorithm>
#include <cstring>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/models/static/detail/WOR_StaticGroupStamp.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

namespace {
// Without physics an object with dynamics counts as simulated (the first
// byte of its configuration is not 0), so it is never grouped.
const uint8_t GRO_k_aucSimulatedConfiguration[4] = {1, 0, 0, 0};
const PHY_st_DynamicsConfig* GRO_fn_pSimulatedWithoutPhysics(const PHY_st_DynamicsObject*) {
    return reinterpret_cast<const PHY_st_DynamicsConfig*>(GRO_k_aucSimulatedConfiguration);
}

constexpr GRO_st_StaticGroupServices GRO_fn_stDefaultStaticGroupServices() {
    GRO_st_StaticGroupServices t = {GRO_STATIC_GROUP_SERVICES(ENG_SERVICE_DEFAULT, GRO_st_StaticGroupServices)};
    // GRO_fn_bOfferStaticObject calls this service without a null test, so it needs a function
    // that returns a configuration.
    t.m_pfnCurrentConfiguration = &GRO_fn_pSimulatedWithoutPhysics;
    return t;
}
}  // namespace

extern constexpr GRO_st_StaticGroupServices GRO_k_stDefaultStaticGroupServices = GRO_fn_stDefaultStaticGroupServices();
constinit GRO_st_StaticGroupServices GRO_g_stStaticGroupServices = GRO_k_stDefaultStaticGroupServices;

namespace {

// Running totals over all builds: they grow with each group kept within the budget and are not
// reset or reduced when groups are freed.
uint32_t g_ulGroupsBuilt = 0;
uint32_t g_ulMembersBuilt = 0;

constexpr uint32_t kMaxMaterials = 64;
constexpr uint32_t kMaxMeshVertices = 2500;
constexpr uint32_t kMaxMeshIndices = 5000;
constexpr float kNoGroupKey = -123.0f;
// Objects with these identity bits are candidates, with these never.
constexpr OBJ_fl_Identity kNeededIdentity = OBJ_k_Id_Visual | OBJ_k_Id_WorldBox;
constexpr OBJ_fl_Identity kRefusedIdentity = OBJ_k_Id_AIInstance | OBJ_k_Id_LocalBox;
// Runtime flags that keep an object out: replayed by a sequence, deletion deferred.
constexpr uint8_t kRefusedRuntimeFlags = 0x04 | 0x10;
// Visual flags: none of these (facing modes, instance record, screen
// placement, extra record, a changed model), and the light-list link.
constexpr uint32_t kRefusedVisualFlags = 0x410413;
constexpr uint32_t kNeededVisualFlags = 0x800;
// These bits do not refuse an object, but they must be equal within a class. They include
// kOwnGroupKey, so a visual with a key of its own never matches one that uses kNoGroupKey, even if
// its key happened to be -123.
constexpr uint32_t kKeyVisualFlags = 0x6000;
constexpr uint32_t kOwnGroupKey = 0x2000;
// Mesh flags that no merge can keep.
constexpr uint32_t kRefusedMeshFlags = 0x120E8;
// Material flag byte: transparent, or flagged opaque.
constexpr uint8_t kLateMaterialFlags = 0x01 | 0x04;
constexpr uint16_t kDrawFlagColourStreams = 0x800;
constexpr uint8_t kNoLightBit = 255;

// No constructor runs, so T must be valid as all zero bytes; the arrays, counts and pointers of
// the types made here start out that way. The memory goes back through MEM_fn_vFree.
template <class T> T* NewZeroed() {
    T* p = static_cast<T*>(MEM_fn_pvAlloc(sizeof(T)));
    std::memset(static_cast<void*>(p), 0, sizeof(T));
    return p;
}

// The identity bit decides whether the visual pointer may be read at all, so callers use this in
// place of the field.
GFX_st_Visual* VisualOf(const OBJ_cl_GameObject* o) {
    return o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}

GRO_st_ModelElement* FirstElement(GRO_st_Model* model) {
    return model && model->m_ucEntryCount ? &model->pstElements()[0] : nullptr;
}

// Picks one two-bit class out of the packed byte: from 0xC4, a shift of 2 gives 1 and a shift of 6
// gives 3.
uint8_t KeyBits(const OBJ_cl_GameObject* o, uint32_t shift) {
    return static_cast<uint8_t>((o->m_ucDistanceClasses >> shift) & 0x3);
}

// The settings every member of a candidate (and of a class) shares.
bool SameSettings(const GRO_st_GroupCandidate& a, const GRO_st_GroupCandidate& b) {
    // The key is compared exactly. A NaN key equals nothing, not even itself, so such an object
    // shares a candidate with no other.
    return a.m_ulVisualBits == b.m_ulVisualBits && a.m_uwLightMask == b.m_uwLightMask &&
           a.m_uwSecondWord == b.m_uwSecondWord && a.m_fGroupKey == b.m_fGroupKey &&
           a.m_aucKeyBits[0] == b.m_aucKeyBits[0] && a.m_aucKeyBits[1] == b.m_aucKeyBits[1];
}

// One element at one level of detail, 1 to 15 slots, a small mesh of a
// format the merge can keep.
bool ModelCanMerge(GRO_st_Model* model) {
    if (model->m_ucEntryCount != 1) return false;
    const GRO_st_ModelElement* e = FirstElement(model);
    const GRO_cl_Mesh* mesh = e->m_pstMesh;
    // The limit of 15 slots keeps a member inside the 16 map bytes that GRO_fn_ulBuildStaticGroup
    // gives it. The mesh test also lets later steps read the mesh of a candidate without checking
    // it again.
    if (!mesh || e->m_ucSlotCount < 1 || e->m_ucSlotCount > 15) return false;
    if (mesh->m_ulFlags & kRefusedMeshFlags) return false;
    if (mesh->m_uwVertexCount > kMaxMeshVertices) return false;
    return !mesh->m_pstIndexBuffer || GRO_fn_ulMeshIndexCount(mesh) <= kMaxMeshIndices;
}

bool ObjectWorldBox(const OBJ_cl_GameObject* o, GEO_st_Box* out) {
    const OBJ_st_BoundingVolume* b = o->m_pstBoundingVolume;
    if (!b) return false;
    // An oriented box is turned into the axis-aligned box around it, because the grid compares
    // only x and y ranges.
    if (o->m_ulIdentity & OBJ_k_Id_OrientedBox) GEO_fn_vOrientedBoxToAABB(&b->stOrientedBox, out);
    else *out = b->stWorldBox;
    return true;
}

// The grid line from a box edge: truncated, moved by 128 and cut down to a
// multiple of 128, within what 16 bits hold.
int32_t GridLine(float edge, int32_t margin) {
    // Clamped before the cast, since converting a float too large for an int is undefined. The
    // mask rounds down for negative values too: an edge of -300 with margin -128 becomes -428,
    // then -512, while 300 with margin 128 becomes 428, then 384.
    const float clamped = std::clamp(edge, -65536.0f, 65536.0f);
    const int32_t line = (static_cast<int32_t>(clamped) + margin) & ~127;
    return std::clamp(line, -32767, 32767);
}

// The cell index along one axis of a box [lo, hi], or -1 when the box may not
// be grouped: it starts outside the grid or spreads more than half a cell
// into the next one.
int32_t CellAlong(float lo, float hi, int32_t gridMin, float cell) {
    // Written as negated tests so that a NaN edge or a grid without width is refused as well.
    if (!(cell > 0.0f) || !(lo >= float(gridMin))) return -1;
    // Compared before the conversion: a box far past the grid (or at
    // infinity) gives a quotient no int holds.
    const float along = (lo - float(gridMin)) / cell;
    if (!(along < float(GRO_k_GridCells))) return -1;
    const int32_t c = static_cast<int32_t>(along);
    // With cells of 100 from 0, a box from 70 to 140 passes the border at 100 by 40 and stays in
    // cell 0; one from 70 to 160 passes it by 60 and is refused. In the last cell no overlap is
    // allowed.
    const float border = float(gridMin) + float(c + 1) * cell;
    if (hi < border) return c;
    if (c + 1 >= int32_t(GRO_k_GridCells) || hi - border > cell * 0.5f || hi >= border + cell) return -1;
    return c;
}

// Does not touch the members' visuals. A built group whose members live on must go through
// GRO_fn_vDissolveStaticGroup first, or their m_pstStaticGroup would point at freed memory.
// Dissolving also clears the model pointer, so the model is not released twice.
void FreeGroup(GRO_st_StaticGroup* group, bool releaseModel) {
    BAS_fn_vFreeArray(&group->m_stMembers);
    if (releaseModel && group->m_pstModel) GRO_fn_vReleaseModel(group->m_pstModel);
    MEM_fn_vFree(group);
}

// Slots times members, divided by distinct materials: a high score means many draws that fall
// together. Four members with the same two materials give 8 x 4 / 2 = 16; with eight different
// materials they give 8 x 4 / 8 = 4. A group without slots scores 0.
uint32_t GroupScore(GRO_st_StaticGroup* group) {
    uint64_t slots = 0;
    const MAT_st_Material* seen[255];
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < group->m_stMembers.m_ulCount; ++i) {
        GFX_st_Visual* v = VisualOf(*BAS_fn_pGetElement(&group->m_stMembers, i));
        const GRO_st_ModelElement* e = v ? FirstElement(v->m_pstModel) : nullptr;
        if (!e) continue;
        slots += e->m_ucSlotCount;
        for (uint32_t s = 0; s < e->m_ucSlotCount; ++s) {
            const MAT_st_Material* m = e->m_ppstSlots[s];
            if (distinct < 255 && std::find(seen, seen + distinct, m) == seen + distinct) seen[distinct++] = m;
        }
    }
    if (distinct == 0) return 0;
    const uint64_t score = slots * group->m_stMembers.m_ulCount / distinct;
    // Saturates, so that a huge product cannot wrap round to a low rank.
    return score > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(score);
}

// Adds the slot materials of every member of the group that pass the test,
// each once, in order of meeting; false past 64.
template <class Test> bool CollectMaterials(GRO_st_StaticGroup* group, MAT_st_Material** list, uint32_t* count,
                                            Test test) {
    for (uint32_t i = 0; i < group->m_stMembers.m_ulCount; ++i) {
        // Unlike GroupScore this does not test the visual or the element, so each member must
        // still have the visual and model it was offered with.
        const GRO_st_ModelElement* e = FirstElement(VisualOf(*BAS_fn_pGetElement(&group->m_stMembers, i))->m_pstModel);
        for (uint32_t s = 0; s < e->m_ucSlotCount; ++s) {
            MAT_st_Material* m = e->m_ppstSlots[s];
            if (!test(m) || std::find(list, list + *count, m) != list + *count) continue;
            // Checked after the search for duplicates: a list of 64 still accepts repeats, and
            // only a 65th distinct material fails.
            if (*count == kMaxMaterials) return false;
            list[(*count)++] = m;
        }
    }
    return true;
}

// An empty slot does not count as late, so it is collected in the first pass and gets a list entry
// like a real material.
bool LateMaterial(const MAT_st_Material* m) { return m && (m->m_ucFlags & kLateMaterialFlags); }

}  // namespace

uint32_t GRO_fn_ulStaticGroupsBuilt() { return g_ulGroupsBuilt; }
uint32_t GRO_fn_ulStaticGroupMembersBuilt() { return g_ulMembersBuilt; }

// ---- The set ---------------------------------------------------------------------------------------

GRO_st_StaticGroupSet* GRO_fn_pstCreateStaticGroupSet() { return NewZeroed<GRO_st_StaticGroupSet>(); }

// Empties the set for reuse. The set itself and its release list stay, because dissolving has just
// moved the models of the groups into that list.
void GRO_fn_vFreeStaticGroupSet(GRO_st_StaticGroupSet* pstSet) {
    if (!pstSet) return;
    for (uint32_t i = 0; i < pstSet->m_stGroups.m_ulCount; ++i) {
        GRO_st_StaticGroup* group = *BAS_fn_pGetElement(&pstSet->m_stGroups, i);
        if (!group) continue;
        GRO_fn_vDissolveStaticGroup(group);
        FreeGroup(group, true);
    }
    BAS_fn_vFreeArray(&pstSet->m_stGroups);
}

// Drops everything at once, waiting models included. It leaves the members' visuals alone, so none
// of them may be used through its m_pstStaticGroup afterwards.
void GRO_fn_vClearStaticGroupSet(GRO_st_StaticGroupSet* pstSet) {
    if (!pstSet) return;
    for (uint32_t i = 0; i < pstSet->m_stGroups.m_ulCount; ++i)
        if (GRO_st_StaticGroup* group = *BAS_fn_pGetElement(&pstSet->m_stGroups, i)) FreeGroup(group, true);
    BAS_fn_vFreeArray(&pstSet->m_stGroups);
    GRO_fn_vProcessReleaseList(pstSet, true);
    BAS_fn_vFreeArray(&pstSet->m_stReleaseList);
}

void GRO_fn_vDissolveStaticGroup(GRO_st_StaticGroup* pstGroup) {
    if (!pstGroup) return;
    for (uint32_t i = 0; i < pstGroup->m_stMembers.m_ulCount; ++i) {
        GFX_st_Visual* v = VisualOf(*BAS_fn_pGetElement(&pstGroup->m_stMembers, i));
        // The comparison protects a visual that has since been given to another group.
        if (v && v->m_pstStaticGroup == pstGroup) v->m_pstStaticGroup = nullptr;
    }
    // From here the group has no members and soon no model, but its own memory remains: the caller
    // frees it.
    BAS_fn_vFreeArray(&pstGroup->m_stMembers);
    if (!pstGroup->m_pstModel) return;
    // A draw list of this frame may still hold the model: it waits in the
    // set's release list.
    if (GRO_st_StaticGroupSet* set = pstGroup->m_pstSet) {
        const GRO_st_ReleaseEntry entry{set->m_ulFrameCounter, pstGroup->m_pstModel};
        BAS_fn_ulPushValue(&set->m_stReleaseList, &entry);
    } else {
        GRO_fn_vReleaseModel(pstGroup->m_pstModel);
    }
    pstGroup->m_pstModel = nullptr;
}

void GRO_fn_vProcessReleaseList(GRO_st_StaticGroupSet* pstSet, bool bAll) {
    if (!pstSet) return;
    BAS_st_Array<GRO_st_ReleaseEntry>* list = &pstSet->m_stReleaseList;
    // The full release ignores the stamps, so no draw list may still hold any of these models.
    if (bAll) {
        for (uint32_t i = 0; i < list->m_ulCount; ++i) GRO_fn_vReleaseModel(BAS_fn_pGetElement(list, i)->m_pstModel);
        BAS_fn_vClearArray(list);
    } else {
        uint32_t released = 0;
        // Runs from the newest entry backwards and releases at most three models a call, which
        // spreads the cost. The entry removed is the last one each time, so the swap removal does
        // not disturb the order.
        for (uint32_t i = list->m_ulCount; i-- > 0 && released < 3;) {
            const GRO_st_ReleaseEntry entry = *BAS_fn_pGetElement(list, i);
            // An entry stamped 10 is kept while the counter is 14 or less and can go at 15. The
            // first entry that is too young ends the walk.
            if (!(entry.m_ulStamp + 4 < pstSet->m_ulFrameCounter)) break;
            GRO_fn_vReleaseModel(entry.m_pstModel);
            BAS_fn_vSwapRemoveAt(list, i);
            ++released;
        }
    }
    // Each call counts as one frame for the stamps, a full release included.
    ++pstSet->m_ulFrameCounter;
}

// ---- Building ------------------------------------------------------------------------------------

GRO_st_StaticGroupCollector* GRO_fn_pstCreateStaticGroupCollector(const GEO_st_Box* pstWorldBox,
                                                                   GRO_st_StaticGroupSet* pstSet) {
    // The set may still be null at this point; it has to be filled in before
    // GRO_fn_bFormStaticGroups, which adds its groups there.
    auto* c = NewZeroed<GRO_st_StaticGroupCollector>();
    c->m_pstSet = pstSet;
    GRO_st_GroupGrid* grid = c->m_pstGrid = NewZeroed<GRO_st_GroupGrid>();
    // The margins move the lower edges down and the upper edges up, so objects at the rim of the
    // world still fall inside the grid.
    grid->m_lMinX = GridLine(pstWorldBox->stMin.x, -128);
    grid->m_lMinY = GridLine(pstWorldBox->stMin.y, -128);
    grid->m_lMaxX = GridLine(pstWorldBox->stMax.x, 128);
    grid->m_lMaxY = GridLine(pstWorldBox->stMax.y, 128);
    grid->m_fCellWidth = float(grid->m_lMaxX - grid->m_lMinX) / float(GRO_k_GridCells);
    grid->m_fCellHeight = float(grid->m_lMaxY - grid->m_lMinY) / float(GRO_k_GridCells);
    return c;
}

void GRO_fn_vFreeStaticGroupCollector(GRO_st_StaticGroupCollector* pstCollector) {
    if (!pstCollector) return;
    if (GRO_st_GroupGrid* grid = pstCollector->m_pstGrid) {
        // The cell arrays live inside the grid, so they are freed before it. Objects and models
        // are only pointed to and stay untouched.
        for (auto& cell : grid->m_astCells) BAS_fn_vFreeArray(&cell);
        MEM_fn_vFree(grid);
    }
    BAS_fn_vFreeArray(&pstCollector->m_stCandidates);
    BAS_fn_vFreeArray(&pstCollector->m_stMembers);
    BAS_fn_vFreeArray(&pstCollector->m_stRejected);
    MEM_fn_vFree(pstCollector);
}

// Returns true only when the object was put into a cell. A refusal is no error: the object is
// simply drawn by itself.
bool GRO_fn_bOfferStaticObject(GRO_st_StaticGroupCollector* pstCollector, OBJ_cl_GameObject* o) {
    if (!o || (o->m_ulIdentity & kNeededIdentity) != kNeededIdentity || (o->m_ulIdentity & kRefusedIdentity) ||
        (o->m_ucRuntimeFlags & kRefusedRuntimeFlags))
        return false;
    if (o->m_ulIdentity & OBJ_k_Id_Dynamics) {
        // A simulated object moves: it cannot join merged geometry.
        const auto* config =
            reinterpret_cast<const uint8_t*>(GRO_g_stStaticGroupServices.m_pfnCurrentConfiguration(o->m_pstDynamics));
        if (config && config[0] != 0) return false;
    }
    GFX_st_Visual* v = VisualOf(o);
    if (!v || (v->m_ulFlags & kRefusedVisualFlags) || !(v->m_ulFlags & kNeededVisualFlags)) return false;
    GRO_st_Model* model = v->m_pstModel;
    if (!model || model->m_pstSkeleton) return false;
    uint32_t index;
    // Models that failed ModelCanMerge once are remembered, so further objects using them are
    // turned away without another test.
    if (BAS_fn_bFindValue(&pstCollector->m_stRejected, &model, &index)) return false;

    GRO_st_GroupCandidate wanted{};
    wanted.m_poFirst = o;
    wanted.m_pstModel = model;
    wanted.m_ulVisualBits = v->m_ulFlags & kKeyVisualFlags;
    wanted.m_uwLightMask = v->m_uwLightMask;
    wanted.m_uwSecondWord = v->m_uwCurrentWord;
    wanted.m_fGroupKey = (v->m_ulFlags & kOwnGroupKey) ? v->m_fDrawFactor : kNoGroupKey;
    wanted.m_aucKeyBits[0] = KeyBits(o, 2);
    wanted.m_aucKeyBits[1] = KeyBits(o, 6);
    // The count serves as "not found" and is also the index the new candidate gets when it is
    // pushed below.
    uint32_t candidate = pstCollector->m_stCandidates.m_ulCount;
    for (uint32_t i = 0; i < pstCollector->m_stCandidates.m_ulCount; ++i) {
        const GRO_st_GroupCandidate* c = BAS_fn_pGetElement(&pstCollector->m_stCandidates, i);
        if (c->m_pstModel == model && SameSettings(*c, wanted)) {
            candidate = i;
            break;
        }
    }
    if (candidate == pstCollector->m_stCandidates.m_ulCount) {
        // Only a new candidate needs this test: a match in the list has the same model, which has
        // passed already.
        if (!ModelCanMerge(model)) {
            BAS_fn_ulPushValue(&pstCollector->m_stRejected, &model);
            return false;
        }
        // The candidate stays in the list even if the box tests below refuse the object; it then
        // has no member from this offer.
        BAS_fn_ulPushValue(&pstCollector->m_stCandidates, &wanted);
    }

    GEO_st_Box box;
    const GRO_st_GroupGrid* grid = pstCollector->m_pstGrid;
    if (!ObjectWorldBox(o, &box)) return false;
    const float width = box.stMax.x - box.stMin.x, height = box.stMax.y - box.stMin.y;
    // An object as large as a cell would stretch the group too far. The negated tests also refuse
    // a NaN size.
    if (!(width < grid->m_fCellWidth) || !(height < grid->m_fCellHeight)) return false;
    const int32_t column = CellAlong(box.stMin.x, box.stMax.x, grid->m_lMinX, grid->m_fCellWidth);
    const int32_t row = CellAlong(box.stMin.y, box.stMax.y, grid->m_lMinY, grid->m_fCellHeight);
    if (column < 0 || row < 0) return false;
    // The class stays 0 until GRO_fn_bFormStaticGroups numbers the members in the cells; the
    // candidate index is the link it uses for that.
    const GRO_st_GroupMember member{o, candidate, 0};
    BAS_fn_ulPushValue(&pstCollector->m_stMembers, &member);
    BAS_fn_ulPushValue(&pstCollector->m_pstGrid->m_astCells[uint32_t(row) * GRO_k_GridCells + uint32_t(column)],
                       &member);
    return true;
}

bool GRO_fn_bFormStaticGroups(GRO_st_StaticGroupCollector* pstCollector) {
    BAS_st_Array<GRO_st_GroupCandidate>* candidates = &pstCollector->m_stCandidates;
    uint32_t classes = 0;
    for (uint32_t i = 0; i < candidates->m_ulCount; ++i) {
        GRO_st_GroupCandidate* a = BAS_fn_pGetElement(candidates, i);
        // Classes count from 1, and 0 means not yet assigned. If the first two of three candidates
        // match and the third has another mesh format, they get 1, 1 and 2.
        if (a->m_ulClass) continue;
        a->m_ulClass = ++classes;
        // Other models join when their meshes share the format: the build
        // merges their materials.
        const uint32_t format = FirstElement(a->m_pstModel)->m_pstMesh->m_ulFlags;
        for (uint32_t j = i + 1; j < candidates->m_ulCount; ++j) {
            GRO_st_GroupCandidate* b = BAS_fn_pGetElement(candidates, j);
            if (!b->m_ulClass && SameSettings(*a, *b) && FirstElement(b->m_pstModel)->m_pstMesh->m_ulFlags == format)
                b->m_ulClass = a->m_ulClass;
        }
    }
    GRO_st_GroupGrid* grid = pstCollector->m_pstGrid;
    for (auto& cell : grid->m_astCells)
        for (uint32_t i = 0; i < cell.m_ulCount; ++i) {
            GRO_st_GroupMember* m = BAS_fn_pGetElement(&cell, i);
            // Members take over the class of their candidate, so the loops below can compare plain
            // numbers.
            m->m_ulClass = BAS_fn_pGetElement(candidates, m->m_ulCandidate)->m_ulClass;
        }

    GRO_st_StaticGroupSet* set = pstCollector->m_pstSet;
    // Groups already in the set keep their places: scoring and sorting start at this index.
    const uint32_t first = set->m_stGroups.m_ulCount;
    for (uint32_t k = 1; k <= classes; ++k)
        for (auto& cell : grid->m_astCells) {
            uint32_t count = 0;
            for (uint32_t i = 0; i < cell.m_ulCount; ++i) count += BAS_fn_pGetElement(&cell, i)->m_ulClass == k;
            // A single object gains nothing from merging, so it stays outside any group.
            if (count < 2) continue;
            auto* group = NewZeroed<GRO_st_StaticGroup>();
            // The largest value, so that the first GRO_fn_vRefreshStaticGroup scans the members
            // unless the shared stamp holds that same value.
            group->m_ulFrameStamp = 0xFFFFFFFFu;
            group->m_ucLightBit = kNoLightBit;
            group->m_pstSet = set;
            group->m_stMatrix = MATH_g_stIdentityMatrix;
            BAS_fn_vSetCapacity(&group->m_stMembers, count);
            for (uint32_t i = 0; i < cell.m_ulCount; ++i) {
                const GRO_st_GroupMember* m = BAS_fn_pGetElement(&cell, i);
                if (m->m_ulClass == k) BAS_fn_ulPushValue(&group->m_stMembers, &m->m_poObject);
            }
            BAS_fn_ulPushValue(&set->m_stGroups, &group);
        }

    // Best sharing first, so that the budget goes to the groups that save
    // the most draws.
    const uint32_t n = set->m_stGroups.m_ulCount;
    BAS_st_Array<uint32_t> scores{};
    // The capacity is at least 1, even when no group was formed.
    BAS_fn_vSetCapacity(&scores, n > first ? n - first : 1);
    for (uint32_t i = first; i < n; ++i) {
        const uint32_t s = GroupScore(*BAS_fn_pGetElement(&set->m_stGroups, i));
        BAS_fn_ulPushValue(&scores, &s);
    }
    for (uint32_t i = first; i < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j) {
            // Score and group are swapped together, since entry i - first of the scores belongs to
            // group i. Scores 4, 16, 9 end as 16, 9, 4; a pair with equal scores is not swapped.
            uint32_t* si = BAS_fn_pGetElement(&scores, i - first);
            uint32_t* sj = BAS_fn_pGetElement(&scores, j - first);
            if (*sj <= *si) continue;
            std::swap(*si, *sj);
            std::swap(*BAS_fn_pGetElement(&set->m_stGroups, i), *BAS_fn_pGetElement(&set->m_stGroups, j));
        }
    BAS_fn_vFreeArray(&scores);
    return n > first;
}

// Returns the size of the merged mesh in bytes. The early returns of 0 come before any member or
// the group's model is changed, so those members go on being drawn singly.
uint32_t GRO_fn_ulBuildStaticGroup(GRO_st_StaticGroup* pstGroup, void* pvWork) {
    const uint32_t n = pstGroup->m_stMembers.m_ulCount;
    if (n < 2) return 0;
    pstGroup->m_ucFlags |= GRO_k_GroupRemapped;
    MAT_st_Material* materials[kMaxMaterials];
    uint32_t materialCount = 0;
    // Two passes put the late materials behind all others in the list. With A and C late, the
    // slots A, B, C, D are collected as B, D, A, C.
    if (!CollectMaterials(pstGroup, materials, &materialCount, [](const MAT_st_Material* m) { return !LateMaterial(m); }) ||
        !CollectMaterials(pstGroup, materials, &materialCount, LateMaterial))
        return 0;

    BAS_st_Array<MATH_st_Matrix> matrices{};
    BAS_st_Array<GRO_st_MergeInstance> instances{};
    BAS_st_Array<uint8_t> maps{};
    // All three arrays get their full size before the loop, because the instances keep pointers
    // into the matrices and maps, and growing an array could move them.
    BAS_fn_vSetCount(&matrices, n);
    BAS_fn_vSetCount(&instances, n);
    BAS_fn_vSetCount(&maps, n * 16);
    for (uint32_t i = 0; i < n; ++i) {
        GFX_st_Visual* v = VisualOf(*BAS_fn_pGetElement(&pstGroup->m_stMembers, i));
        const GRO_st_ModelElement* e = FirstElement(v->m_pstModel);
        MATH_st_Matrix* m = BAS_fn_pGetElement(&matrices, i);
        // A position-only visual points at a bare position, so reading a whole matrix there would
        // run past it. It gets an identity matrix with its position instead, as does a visual
        // without a transform.
        if (v->m_pvTransform && !(v->m_ulFlags & GFX_k_VisualPositionOnly)) {
            *m = *static_cast<const MATH_st_Matrix*>(v->m_pvTransform);
        } else {
            *m = MATH_g_stIdentityMatrix;
            m->T = GFX_fn_stVisualPosition(v);
        }
        uint8_t* map = BAS_fn_pGetElement(&maps, i * 16);
        // Translates the member's slot numbers to places in the shared list. With the list B, D,
        // A, C, a member with slots A, B gets the map 2, 0. The search cannot miss, as both passes
        // together collected every slot.
        for (uint32_t s = 0; s < e->m_ucSlotCount; ++s)
            map[s] = static_cast<uint8_t>(std::find(materials, materials + materialCount, e->m_ppstSlots[s]) - materials);
        GDRV_st_BufferHandle* colours =
            (v->m_ulFlags & GFX_k_VisualColorStreams) && v->m_ppstColorStreams ? v->m_ppstColorStreams[0] : nullptr;
        *BAS_fn_pGetElement(&instances, i) = {e->m_pstMesh, m, map, colours, 0};
    }
    // The request is also read after the merge, for the centre and the byte size.
    GRO_st_MergeRequest request{int32_t(n), {}, 0, GRO_C_MergeByMaterial, uint8_t(materialCount)};
    GRO_cl_Mesh* merged = GRO_fn_pstMergeMeshes(&request, BAS_fn_pGetData(&instances), static_cast<float*>(pvWork));
    // Freed before the result is checked, so a failed merge leaks nothing.
    BAS_fn_vFreeArray(&matrices);
    BAS_fn_vFreeArray(&instances);
    BAS_fn_vFreeArray(&maps);
    if (!merged) return 0;

    GFX_st_Visual* first = VisualOf(*BAS_fn_pGetElement(&pstGroup->m_stMembers, 0));
    // The copy leaves the first member's own model as it is. The reference added here is the one
    // given back when the group is dissolved or freed.
    GRO_st_Model* model = GRO_fn_pstCopyModel(first->m_pstModel);
    GRO_fn_vAddModelRef(model);
    GRO_st_ModelElement* element = FirstElement(model);
    // The copy arrives with the slot count of the first member, so the count is set to the shared
    // list before the slots are filled by index.
    GFX_fn_vSetElementMaterialCount(element, uint8_t(materialCount));
    for (uint32_t s = 0; s < materialCount; ++s) GRO_fn_vSetElementMaterial(element, uint8_t(s), materials[s]);
    GRO_fn_vSetElementMesh(element, merged);
    GRO_fn_bFitElementMaterials(element);
    model->m_pstMesh = merged;
    // The merged mesh is placed around this centre, so the world box is the mesh box moved by it
    // and the group's matrix is a pure translation. A local range of -2 to 2 with centre 10
    // becomes 8 to 12.
    const MATH_st_Vector centre = {request.m_afCentre[0], request.m_afCentre[1], request.m_afCentre[2]};
    model->m_stBox = {{merged->m_afBox[0], merged->m_afBox[1], merged->m_afBox[2]},
                      {merged->m_afBox[3], merged->m_afBox[4], merged->m_afBox[5]}};

    pstGroup->m_pstModel = model;
    pstGroup->m_stBox = {{model->m_stBox.stMin.x + centre.x, model->m_stBox.stMin.y + centre.y,
                          model->m_stBox.stMin.z + centre.z},
                         {model->m_stBox.stMax.x + centre.x, model->m_stBox.stMax.y + centre.y,
                          model->m_stBox.stMax.z + centre.z}};
    pstGroup->m_stMatrix = MATH_g_stIdentityMatrix;
    pstGroup->m_stMatrix.T = centre;
    // Done last, when the model, box and matrix are complete, because this link is what ties a
    // member to the group.
    for (uint32_t i = 0; i < n; ++i) VisualOf(*BAS_fn_pGetElement(&pstGroup->m_stMembers, i))->m_pstStaticGroup = pstGroup;
    return request.m_lByteSize > 0 ? uint32_t(request.m_lByteSize) : 0;
}

void GRO_fn_vBuildStaticGroupList(GRO_st_StaticGroupSet* pstSet, uint32_t ulBudget) {
    void* work = MEM_fn_pvAlloc(GRO_k_MergeWorkBytes);
    // Kept in 64 bits so that adding one more mesh cannot wrap past the budget.
    uint64_t total = 0;
    BAS_st_Array<GRO_st_StaticGroup*>* groups = &pstSet->m_stGroups;
    for (uint32_t i = 0; i < groups->m_ulCount; ++i) {
        GRO_st_StaticGroup** slot = BAS_fn_pGetElement(groups, i);
        if (!*slot) continue;
        const uint32_t bytes = GRO_fn_ulBuildStaticGroup(*slot, work);
        // The size is known only after the merge, so the group that breaks the budget has been
        // built already. With a budget of 1000 and sizes 400, 500, 300, 50, the first two stay;
        // the 50 is dropped too, though it would fit.
        if (total + bytes > ulBudget) {
            // Over the budget: this group and every later one are drawn
            // member by member.
            GRO_fn_vDissolveStaticGroup(*slot);
            FreeGroup(*slot, true);
            for (uint32_t j = i + 1; j < groups->m_ulCount; ++j)
                if (GRO_st_StaticGroup* later = *BAS_fn_pGetElement(groups, j)) FreeGroup(later, true);
            BAS_fn_vSetCount(groups, i);
            break;
        }
        if (bytes == 0) {
            // The emptied slot stays in the array, so anything that walks the groups has to test
            // for null.
            FreeGroup(*slot, true);
            *slot = nullptr;
            continue;
        }
        total += bytes;
        ++g_ulGroupsBuilt;
        g_ulMembersBuilt += (*slot)->m_stMembers.m_ulCount;
    }
    MEM_fn_vFree(work);
}

void GRO_fn_vBuildStaticGroups(WOR_cl_World* pstWorld, uint32_t ulBudget) {
    if (!pstWorld) return;
    auto* set = static_cast<GRO_st_StaticGroupSet*>(pstWorld->m_pvStaticGroupSet);
    // The old groups go before any object is offered, which also clears the members' links to
    // them. The set is kept and filled again.
    if (set) GRO_fn_vFreeStaticGroupSet(set);
    GRO_st_StaticGroupCollector* collector = GRO_fn_pstCreateStaticGroupCollector(&pstWorld->m_stWorldBox, set);
    const WOR_st_ObjectTable& objects = pstWorld->mo_AllGameObjectTable;
    const auto* pairs = reinterpret_cast<const WOR_st_TablePair*>(objects.m_ppvData);
    for (uint32_t i = 0; i < objects.m_ulCount; ++i)
        if (pairs[i].poObject && !WOR_fn_bIsHole(pairs[i].poObject))
            GRO_fn_bOfferStaticObject(collector, pairs[i].poObject);
    if (!set) set = static_cast<GRO_st_StaticGroupSet*>(pstWorld->m_pvStaticGroupSet = GRO_fn_pstCreateStaticGroupSet());
    // The collector was created with the old set pointer, which is null on the first build of a
    // world.
    collector->m_pstSet = set;
    if (GRO_fn_bFormStaticGroups(collector)) GRO_fn_vBuildStaticGroupList(set, ulBudget);
    GRO_fn_vFreeStaticGroupCollector(collector);
}

// ---- Drawing --------------------------------------------------------------------------------------

GFX_st_Visual* GRO_fn_pstSwapInStaticGroup(GRO_st_StaticGroup* pstGroup, GFX_st_Visual* pstVisual) {
    const bool fullyLent = pstGroup->m_ucFlags & GRO_k_GroupFullyLent;
    pstGroup->m_ucFlags |= GRO_k_GroupLent;
    // The carrier of a full loan already holds the group's data. Saving it again would replace the
    // original model and matrix with the group's own.
    if (fullyLent) return pstGroup->m_pstCarrier;
    pstGroup->m_pstCarrier = pstVisual;
    pstGroup->m_pstSavedModel = pstVisual->m_pstModel;
    pstVisual->m_pstModel = pstGroup->m_pstModel;
    pstGroup->m_pvSavedMatrix = pstVisual->m_pvTransform;
    // A position-only visual is given the address of the translation alone, the form its transform
    // pointer has to have.
    pstVisual->m_pvTransform = (pstVisual->m_ulFlags & GFX_k_VisualPositionOnly)
                                   ? static_cast<void*>(&pstGroup->m_stMatrix.T)
                                   : static_cast<void*>(&pstGroup->m_stMatrix);
    // The merged vertices carry the members' colours: the carrier's own
    // streams are not bound for the group.
    if (pstVisual->m_ulFlags & GFX_k_VisualColorStreams) {
        pstVisual->m_ulFlags &= ~GFX_k_VisualColorStreams;
        // This bit remembers that the stream flag was set, so the swap-out restores it only for
        // visuals that had it.
        pstVisual->m_uwDrawFlags |= kDrawFlagColourStreams;
    }
    pstGroup->m_pvSavedBox = pstVisual->m_pvBoundingVolume;
    pstVisual->m_pvBoundingVolume = &pstGroup->m_stBox;
    return pstVisual;
}

void GRO_fn_vSwapOutStaticGroup(GRO_st_StaticGroup* pstGroup) {
    pstGroup->m_ucFlags &= static_cast<uint8_t>(~GRO_k_GroupLent);
    GFX_st_Visual* v = pstGroup->m_pstCarrier;
    // During a full loan the carrier keeps the group's data; only the lent flag has been cleared.
    // Without a carrier there is nothing to restore.
    if ((pstGroup->m_ucFlags & GRO_k_GroupFullyLent) || !v) return;
    v->m_pstModel = pstGroup->m_pstSavedModel;
    v->m_pvTransform = pstGroup->m_pvSavedMatrix;
    if (v->m_uwDrawFlags & kDrawFlagColourStreams) {
        v->m_uwDrawFlags &= static_cast<uint16_t>(~kDrawFlagColourStreams);
        v->m_ulFlags |= GFX_k_VisualColorStreams;
    }
    v->m_pvBoundingVolume = pstGroup->m_pvSavedBox;
}

void GRO_fn_vRefreshStaticGroup(GRO_st_StaticGroup* pstGroup) {
    // The members are scanned once per stamp value, however many of them ask. A member hidden
    // later under the same stamp is noticed only after the stamp changes.
    if (!pstGroup || pstGroup->m_ulFrameStamp == WOR_g_ulStaticGroupStamp) return;
    pstGroup->m_ulFrameStamp = WOR_g_ulStaticGroupStamp;
    bool hidden = false;
    // One hidden member is enough, so the scan stops there. A member without a visual does not
    // count as hidden.
    for (uint32_t i = 0; i < pstGroup->m_stMembers.m_ulCount && !hidden; ++i) {
        const GFX_st_Visual* v = VisualOf(*BAS_fn_pGetElement(&pstGroup->m_stMembers, i));
        hidden = v && (v->m_ulFlags & GFX_k_VisualHidden);
    }
    if (hidden) pstGroup->m_ucFlags |= GRO_k_GroupHiddenMember;
    else pstGroup->m_ucFlags &= static_cast<uint8_t>(~GRO_k_GroupHiddenMember);
}

// ---- Relocation ------------------------------------------------------------------------------------

void GRO_fn_vFixUpStaticGroup(GRO_st_StaticGroup* pstGroup) {
    if (!MEM_fn_bShouldFollow(pstGroup) || !MEM_fn_bBeginRelocation(pstGroup)) return;
    // The members are objects: their owners relocate them.
    BAS_fn_vRelocateArray(&pstGroup->m_stMembers);
    // The saved pointers have to follow the move as well, because the swap-out writes them back
    // into the carrier.
    MEM_fn_vRelocate(pstGroup->m_pvSavedBox);
    MEM_fn_vRelocate(pstGroup->m_pvSavedMatrix);
    GRO_fn_vRelocateModelRef(&pstGroup->m_pstModel);
    GRO_fn_vRelocateModelRef(&pstGroup->m_pstSavedModel);
    MEM_fn_vRelocate(pstGroup->m_pstCarrier);
    MEM_fn_vRelocate(pstGroup->m_pstSet);
}

void GRO_fn_vRelocateReleaseList(GRO_st_StaticGroupSet* pstSet) {
    // The array comes first, since its entries are then read through the new address.
    BAS_fn_vRelocateArray(&pstSet->m_stReleaseList);
    for (uint32_t i = 0; i < pstSet->m_stReleaseList.m_ulCount; ++i)
        GRO_fn_vRelocateModelRef(&BAS_fn_pGetElement(&pstSet->m_stReleaseList, i)->m_pstModel);
}

void GRO_fn_vFixUpStaticGroupSet(GRO_st_StaticGroupSet* pstSet) {
    if (!MEM_fn_bShouldFollow(pstSet) || !MEM_fn_bBeginRelocation(pstSet)) return;
    // Same order here: the array of groups, then each group found through it, and last the models
    // still waiting for release.
    BAS_fn_vRelocateArray(&pstSet->m_stGroups);
    for (uint32_t i = 0; i < pstSet->m_stGroups.m_ulCount; ++i) GRO_fn_vFixUpStaticGroup(*BAS_fn_pGetElement(&pstSet->m_stGroups, i));
    GRO_fn_vRelocateReleaseList(pstSet);
}
