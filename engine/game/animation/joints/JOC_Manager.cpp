// The manager: one registration table of controller sets, the per-frame
// update of every set (prerequisites first) and the module entries.
#include "engine/game/animation/joints/detail/JOC_Manager.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/foundation/records/object/OBJ_Records.h"

// Owns the single controller manager and runs joint controllers each frame. The update advances a
// frame counter and walks the table; each set has its prerequisite's set updated first, then
// collects its eligible controllers and runs them on one shared pose workspace. The counter,
// compared with each set's stamp, limits a set to one update per frame. Deleted sets stay in the
// table as holes, which the walks here skip. Stopping deletes the sets before the manager that
// holds their table.
JOC_st_ControllerManager* JOC_g_pstManager = nullptr;

void JOC_fn_vInitControllerManager(JOC_st_ControllerManager* pstManager) {
    pstManager->m_uwFrameCounter = 0;
    GEO_fn_vInitPointerList(&pstManager->m_stSets);
    GEO_fn_vReservePointerArray(&pstManager->m_stSets, GEO_k_PointerListFirstCapacity);
}

// The walk ends early once the whole table is holes: with 4 entries and 1 hole, the third deletion
// brings the holes to 4.
void JOC_fn_vDeleteAllControllerSets(JOC_st_ControllerManager* pstManager) {
    GEO_st_PointerList& t = pstManager->m_stSets;
    // Each deletion marks its entry, so the walk moves on; deleting a set never
    // adds one.
    for (uint32_t i = 0; i < t.m_ulCount && t.m_ulCount > t.m_ulHoleCount; ++i) {
        void* entry = t.m_ppvData[i];
        if (!entry || GEO_fn_bIsPointerListHole(entry)) continue;
        JOC_fn_vDeleteControllerSet(pstManager, static_cast<JOC_st_ControllerSet*>(entry));
    }
}

// The sets go first because each deletion searches the table; only then can its array be freed.
// The zeroed fields leave an empty table rather than a dangling array.
void JOC_fn_vClearControllerSets(JOC_st_ControllerManager* pstManager) {
    JOC_fn_vDeleteAllControllerSets(pstManager);
    GEO_fn_vFreeArrayData(&pstManager->m_stSets);
    pstManager->m_stSets.m_ppvData = nullptr;
    pstManager->m_stSets.m_ulCount = 0;
    pstManager->m_stSets.m_ulHoleCount = 0;
}

// ---- Module entries ---------------------------------------------------------------------------
void JOC_fn_vStartModule() {
    if (JOC_g_pstManager) return;
    JOC_g_pstManager = static_cast<JOC_st_ControllerManager*>(MEM_fn_pvAlloc(sizeof(JOC_st_ControllerManager)));
    JOC_fn_vInitControllerManager(JOC_g_pstManager);
}

void JOC_fn_vStopModule() {
    if (!JOC_g_pstManager) return;
    JOC_fn_vClearControllerSets(JOC_g_pstManager);
    MEM_fn_vFree(JOC_g_pstManager);
    JOC_g_pstManager = nullptr;
}

void JOC_fn_vDeleteAllControllerSets() {
    if (JOC_g_pstManager) JOC_fn_vDeleteAllControllerSets(JOC_g_pstManager);
}

void JOC_fn_vRelocateModule() {
    MEM_fn_vRelocate(JOC_g_pstManager);
    if (MEM_fn_bShouldFollow(JOC_g_pstManager)) JOC_fn_vRelocateControllerSets(JOC_g_pstManager);
}

// A null set is ignored. Without a manager the set is still destroyed and freed; only the table
// work is skipped.
void JOC_fn_vDeleteComponentSet(void* pvSet) {
    JOC_fn_vDeleteControllerSet(JOC_g_pstManager, static_cast<JOC_st_ControllerSet*>(pvSet));
}

// ---- The per-frame update -------------------------------------------------------------------
namespace {

// The prerequisite's set is updated first. The set is stamped before its
// prerequisite is followed, so a cycle of prerequisites ends.
void JocMgr_UpdateOnce(JOC_st_ControllerSet* set, JOC_st_ControllerManager* manager, float dt) {
    if (set->m_uwFrameStamp == manager->m_uwFrameCounter) return;
    set->m_uwFrameStamp = manager->m_uwFrameCounter;
    // If A needs B and B needs C, reaching A updates C, then B, then A. The walk's later visits to
    // B and C return at the stamp check.
    JOC_st_ControllerSet* before = JOC_fn_pstGetObjectSet(set->m_poPrerequisite);
    if (before && before != set) JocMgr_UpdateOnce(before, manager, dt);
    JOC_fn_vUpdateControllerSet(set, manager, dt);
}

}  // namespace

void JOC_fn_vUpdateAll(float fDt) {
    JOC_st_ControllerManager* m = JOC_g_pstManager;
    if (!m) return;
    // Advancing first makes the last stamps differ: a set stamped 7 runs when the counter becomes
    // 8. A set registered during the walk already carries the current number and waits for the
    // next frame.
    ++m->m_uwFrameCounter;
    GEO_st_PointerList& t = m->m_stSets;
    for (uint32_t i = 0; i < t.m_ulCount; ++i) {
        void* entry = t.m_ppvData[i];
        if (!entry || GEO_fn_bIsPointerListHole(entry)) continue;
        JocMgr_UpdateOnce(static_cast<JOC_st_ControllerSet*>(entry), m, fDt);
    }
}

namespace {

// Kept out of line so that the workspace is on the stack only while a set is
// applied, never once per level of a prerequisite chain.
[[gnu::noinline]] void JocMgr_ApplyList(JOC_st_ControllerSet* set, JOC_st_ControllerManager* manager,
                                        JOC_cl_Controller* const* list, uint32_t count) {
    JOC_st_PoseWorkspace workspace;
    JOC_fn_vBindPoseWorkspace(set->m_poObject, &workspace);
    // Without bone matrices there is nothing to read or write.
    if (workspace.m_ucNodeCount == 0) return;
    // All controllers mark before the load, which copies only marked bones and those below them.
    // They then apply in list order to the same pose, so a later one works on what an earlier one
    // changed.
    for (uint32_t i = 0; i < count; ++i) list[i]->MarkBones(manager, &workspace);
    JOC_fn_vLoadPoseWorkspace(&workspace);
    for (uint32_t i = 0; i < count; ++i) list[i]->Apply(manager, &workspace);
    JOC_fn_vWritePoseWorkspace(&workspace);
}

}  // namespace

void JOC_fn_vUpdateControllerSet(JOC_st_ControllerSet* pstSet, JOC_st_ControllerManager* pstManager, float fDt) {
    OBJ_cl_GameObject* o = pstSet->m_poObject;
    if (!o) return;
    const uint8_t worldFlags = o->m_ucRuntimeFlags;
    // Bit 0x01 must be set and both bits of 0x18 clear: 0x01 passes, 0x09 and 0x11 do not. A set
    // turned away here does not advance its weights either.
    if (!(worldFlags & 0x01) || (worldFlags & 0x18)) return;
    ACT_st_AnimComponent* c = JOC_fn_pstGetAnimComponent(o);
    if (!c || !pstSet->m_ppoSlots) return;
    const bool member = c->m_pstGroup && c->m_pstGroup->m_poOwner != o;
    const bool evaluated = (c->m_ucOutputFlags & ACT_k_OutputBones) && (c->m_uwStateFlags & ACT_k_StateAnimated);

    JOC_cl_Controller* list[JOC_k_FrameListSize];
    uint32_t count = 0;
    bool overflow = false;
    for (uint32_t i = 0; i < pstSet->m_ucSlotCount; ++i) {
        JOC_cl_Controller* k = pstSet->m_ppoSlots[i];
        if (!k) continue;
        // Weights advance before the filters, so a disabled controller still moves its weight. The
        // flags are read afterwards, so a change made by UpdateWeight counts this frame.
        k->UpdateWeight(pstManager, fDt);
        const uint8_t f = k->m_ucFlags;
        if (!(f & JOC_k_CtlEnabled) || (f & JOC_k_CtlDisabled)) continue;
        if (!evaluated && !(f & JOC_k_CtlWhenNotEvaluated)) continue;
        if (member && !k->AppliesToGroupMember()) continue;
        if (count < JOC_k_FrameListSize) list[count++] = k;
        else overflow = true;
    }
    if (overflow)
        DBG_fn_vError("joint controllers: more than %u eligible in one set; the later ones wait this frame\n",
                      static_cast<unsigned>(JOC_k_FrameListSize));
    if (count == 0) return;
    JocMgr_ApplyList(pstSet, pstManager, list, count);
}

// ---- Relocation ----------------------------------------------------------------------------------
void JOC_fn_vRelocateControllerSets(JOC_st_ControllerManager* pstManager) {
    if (!pstManager || !MEM_fn_bBeginRelocation(pstManager)) return;
    GEO_st_PointerList& t = pstManager->m_stSets;
    MEM_fn_vRelocate(t.m_ppvData);
    for (uint32_t i = 0; i < t.m_ulCount; ++i) {
        // A reference, so the relocated address lands in the table itself. Holes are skipped
        // because their tagged value is not a set's address.
        void*& entry = t.m_ppvData[i];
        if (!entry || GEO_fn_bIsPointerListHole(entry)) continue;
        MEM_fn_vRelocate(entry);
        if (MEM_fn_bShouldFollow(entry)) JOC_fn_vRelocateControllerSet(static_cast<JOC_st_ControllerSet*>(entry));
    }
}
