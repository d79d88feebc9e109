// Controller sets: the numbered slots of one object's controllers, their
// registration in the manager's table and their deletion.
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/detail/JOC_Controller.h"

namespace {

// Marks the set's entry as removed; false when the table does not hold it.
bool JocSet_Unregister(JOC_st_ControllerManager* manager, const JOC_st_ControllerSet* set) {
    GEO_st_PointerList& t = manager->m_stSets;
    for (uint32_t i = 0; i < t.m_ulCount; ++i) {
        if (t.m_ppvData[i] != set) continue;
        t.m_ppvData[i] = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(t.m_ppvData[i]) | GEO_k_PointerListHoleBit);
        ++t.m_ulHoleCount;
        return true;
    }
    return false;
}

}  // namespace

JOC_st_ControllerSet* JOC_fn_pstNewControllerSet(JOC_st_ControllerManager* pstManager) {
    auto* set = static_cast<JOC_st_ControllerSet*>(MEM_fn_pvAlloc(sizeof(JOC_st_ControllerSet)));
    std::memset(set, 0, sizeof(*set));
    if (!pstManager) return set;
    // Stamped with the frame now ending, so that the next update takes it
    // even when the counter has just wrapped to 0.
    set->m_uwFrameStamp = pstManager->m_uwFrameCounter;
    WOR_fn_ulPushPointer(&pstManager->m_stSets, set);
    return set;
}

void JOC_fn_vInitControllerSet(JOC_st_ControllerSet* pstSet, OBJ_cl_GameObject* poObject, uint8_t ucSlotCount) {
    pstSet->m_poObject = poObject;
    pstSet->m_ucSlotCount = ucSlotCount;
    pstSet->m_ppoSlots = nullptr;
    if (ucSlotCount == 0) return;
    const uint32_t bytes = sizeof(JOC_cl_Controller*) * ucSlotCount;
    pstSet->m_ppoSlots = static_cast<JOC_cl_Controller**>(MEM_fn_pvAlloc(bytes));
    std::memset(pstSet->m_ppoSlots, 0, bytes);
}

void JOC_fn_vDestroyControllerSet(JOC_st_ControllerSet* pstSet) {
    // Only the owner's own pointer is cleared: another set may have replaced it.
    ACT_st_AnimComponent* c = JOC_fn_pstGetAnimComponent(pstSet->m_poObject);
    if (c && c->m_pvControllerSet == pstSet) c->m_pvControllerSet = nullptr;
    if (pstSet->m_ppoSlots) {
        for (uint32_t i = 0; i < pstSet->m_ucSlotCount; ++i) {
            JOC_cl_Controller* k = pstSet->m_ppoSlots[i];
            pstSet->m_ppoSlots[i] = nullptr;
            delete k;
        }
        MEM_fn_vFree(pstSet->m_ppoSlots);
        pstSet->m_ppoSlots = nullptr;
    }
    pstSet->m_ucSlotCount = 0;
    JOC_fn_vReleaseObject(pstSet->m_poPrerequisite);
    pstSet->m_poPrerequisite = nullptr;
}

void JOC_fn_vDeleteControllerSet(JOC_st_ControllerManager* pstManager, JOC_st_ControllerSet* pstSet) {
    if (!pstSet) return;
    if (pstManager) {
        JocSet_Unregister(pstManager, pstSet);
        GEO_st_PointerList& t = pstManager->m_stSets;
        for (uint32_t i = 0; i < t.m_ulCount; ++i) {
            void* entry = t.m_ppvData[i];
            if (!entry || GEO_fn_bIsPointerListHole(entry)) continue;
            ACT_st_AnimComponent* c =
                JOC_fn_pstGetAnimComponent(static_cast<JOC_st_ControllerSet*>(entry)->m_poPrerequisite);
            if (c && c->m_pvControllerSet == pstSet) c->m_pvControllerSet = nullptr;
        }
    }
    JOC_fn_vDestroyControllerSet(pstSet);
    MEM_fn_vFree(pstSet);
}

void JOC_fn_vSetPrerequisite(JOC_st_ControllerSet* pstSet, OBJ_cl_GameObject* poObject) {
    // The owner itself would be a cycle of one, and a count it held on itself
    // would keep it alive.
    if (poObject == pstSet->m_poObject) poObject = nullptr;
    if (pstSet->m_poPrerequisite == poObject) return;
    JOC_fn_vHoldObject(poObject);
    JOC_fn_vReleaseObject(pstSet->m_poPrerequisite);
    pstSet->m_poPrerequisite = poObject;
}

void JOC_fn_vRelocateControllerSet(JOC_st_ControllerSet* pstSet) {
    if (!pstSet || !MEM_fn_bBeginRelocation(pstSet)) return;
    MEM_fn_vRelocate(pstSet->m_ppoSlots);
    MEM_fn_vRelocate(pstSet->m_poObject);
    MEM_fn_vRelocate(pstSet->m_poPrerequisite);
    if (!pstSet->m_ppoSlots) return;
    for (uint32_t i = 0; i < pstSet->m_ucSlotCount; ++i) {
        JOC_cl_Controller*& k = pstSet->m_ppoSlots[i];
        if (!k) continue;
        MEM_fn_vRelocate(k);
        if (MEM_fn_bShouldFollow(k)) k->Relocate();
    }
}
