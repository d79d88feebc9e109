/*
 * Manages the animation component's life: creation with no actions, copying, reset and relocation.
 * An action number of 0xFFFF stands for none throughout.
 */
#include "engine/animation/ACT_AnimComponent.h"

#include "engine/MEMory/MEM.h"

ACT_st_AnimComponent* ACT_fn_pstNewAnimComponent() {
    auto* c = static_cast<ACT_st_AnimComponent*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimComponent)));
    // The fields are set one by one because the allocation is not cleared here.
    c->m_uwCurrentAction = 0xFFFF;
    c->m_uwNextAction = 0xFFFF;
    c->m_stBinding = {0xFFFF, 0};
    c->m_pvControllerSet = nullptr;
    c->m_uwInitialAction = 0xFFFF;
    return c;
}

void ACT_fn_vDeleteAnimComponent(ACT_st_AnimComponent* component) {
    if (component) MEM_fn_vFree(component);
}

// The destination keeps its own controller set, so the two components do not come to share one
// through a copy.
void ACT_fn_vCopyAnimComponent(ACT_st_AnimComponent* destination, const ACT_st_AnimComponent* source) {
    destination->m_uwCurrentAction = source->m_uwCurrentAction;
    destination->m_uwNextAction = source->m_uwNextAction;
    destination->m_stBinding = source->m_stBinding;
    destination->m_uwInitialAction = source->m_uwInitialAction;
}

void ACT_fn_vResetAnimComponent(ACT_st_AnimComponent* component, void*) {
    // With initial action 5, the current action becomes 5 and none is next; a new component resets
    // to no action.
    component->m_uwCurrentAction = component->m_uwInitialAction;
    component->m_uwNextAction = 0xFFFF;
}

void ACT_fn_vRelocateAnimComponent(ACT_st_AnimComponent* component) {
    if (!MEM_fn_bBeginRelocation(component)) return;
    MEM_fn_vRelocate(component->m_pvControllerSet);
}
