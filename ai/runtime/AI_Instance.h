#pragma once
// AI instances: the per-object state of the game's behaviour, with its
// variable block and the initial values a reset refills it from.
#include <cstdint>

struct AI_st_Instance {
    uint16_t m_uwTrackCount;        // 0: no active track
    uint16_t m_uwTrackCount2;       // set equal to the first by a reset or a copy
    uint8_t m_ucPhase;              // sort key of the AI object table, higher first
    uint8_t m_ucActive;
    uint32_t m_ulStateBits;
    uint32_t m_ulVariableSize;
    uint8_t* m_pucVariables;        // engine heap
    uint8_t* m_pucInitialValues;    // engine heap, same size
};

// An instance with a zeroed variable block of the given size.
AI_st_Instance* AI_fn_pstNewInstance(uint32_t variableSize);
void AI_fn_vDeleteInstance(AI_st_Instance* instance);
// A new instance copying the given one (variable blocks included).
AI_st_Instance* AI_fn_pDuplicateInstance(const AI_st_Instance* instance);
// Refills the variables from their initial values and resets the state bits.
void AI_fn_vResetInstanceVariables(AI_st_Instance* instance, uint32_t resetFlag);
void AI_fn_vRebuildModelList(AI_st_Instance* instance);
// Copies the source's state (track counts, state bits, variables) into the
// destination. References to members of the source group would be turned
// into the same-index members of the destination group; this instance
// record holds none.
void AI_fn_vCopyInstanceState(AI_st_Instance* destination, const AI_st_Instance* source, const void* group);
void AI_fn_vRelocateInstance(AI_st_Instance* instance);
