#pragma once
// The animation component of a game object: its two current actions, its
// action-graph binding and its joint-controller set.
#include <cstdint>

struct ACT_st_GraphBinding {
    uint16_t uwBank;        // 0xFFFF: no action bank bound
    uint16_t uwNode;
};

struct ACT_st_AnimComponent {
    uint16_t m_uwCurrentAction;    // 0xFFFF none
    uint16_t m_uwNextAction;       // 0xFFFF none
    ACT_st_GraphBinding m_stBinding;
    void* m_pvControllerSet;
    uint16_t m_uwInitialAction;    // what a reset goes back to
};

ACT_st_AnimComponent* ACT_fn_pstNewAnimComponent();
void ACT_fn_vDeleteAnimComponent(ACT_st_AnimComponent* component);
void ACT_fn_vCopyAnimComponent(ACT_st_AnimComponent* destination, const ACT_st_AnimComponent* source);
// Back to the initial action; the controller set is kept.
void ACT_fn_vResetAnimComponent(ACT_st_AnimComponent* component, void* object);
void ACT_fn_vRelocateAnimComponent(ACT_st_AnimComponent* component);
