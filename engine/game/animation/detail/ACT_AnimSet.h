#pragma once
// Animation sets (type 0x474) and animation-set lists (type 0x462). An
// object plays actions: a 16-bit action id selects a set through a list (or
// the lists of an action bank), and a set is a short chain of animations,
// each repeated and followed by its successor. A set loads its animations
// only when its content mask shares a bit with the loaded worlds' mask.
#include <cstdint>

#include "engine/game/animation/detail/ACT_Animation.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t ACT_k_AnimSetType = 0x474;
constexpr uint16_t ACT_k_AnimSetListType = 0x462;
constexpr uint16_t ACT_k_ActionBankType = 0x44C;
// The duration of a chain that never ends (a cycle, a repeat count of 0).
constexpr uint16_t ACT_k_EndlessDuration = 65000;
constexpr uint8_t ACT_k_EndOfChain = 0xFF;
constexpr uint8_t ACT_k_NoDefaultSlot = 0xFF;
// Set flag: the entries' animations were requested (the set is active).
constexpr uint8_t ACT_k_SetRequested = 0x02;

struct ACT_st_AnimSetEntry {
    uint8_t m_ucRepeat;
    uint8_t m_ucRate;   // divides each animation's length in the set's play length
    uint8_t m_ucNext;   // ACT_k_EndOfChain ends the chain
    uint8_t m_ucSpare;
    uint32_t m_ulAnimationKey;
    ACT_st_Animation* m_pstAnimation;  // null while not loaded or not requested
};

struct ACT_st_AnimSet {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwDuration;  // frames of the whole chain; 0 until computed
    uint8_t m_ucCount;
    uint8_t m_ucSetByte;
    uint8_t m_ucFlags;
    uint8_t m_ucSpare;
    uint32_t m_aulMask[8];

    ACT_st_AnimSetEntry* Entries() { return reinterpret_cast<ACT_st_AnimSetEntry*>(this + 1); }
    const ACT_st_AnimSetEntry* Entries() const { return reinterpret_cast<const ACT_st_AnimSetEntry*>(this + 1); }
};

struct ACT_st_AnimSetList {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwFirstAction;
    uint8_t m_ucCount;
    uint8_t m_ucDefaultSlot;
    uint8_t m_aucSpare[2];
    uint32_t m_aulReserved[8];  // kept zero

    ACT_st_AnimSet** Sets() { return reinterpret_cast<ACT_st_AnimSet**>(this + 1); }
    ACT_st_AnimSet* const* Sets() const { return reinterpret_cast<ACT_st_AnimSet* const*>(this + 1); }
};

// Loaders of types 0x462 and 0x474 (null, with a message, for a damaged
// record).
void* ACT_fn_pLoadAnimSetList(int32_t lEntry, const LOA_st_LoadContext& roContext);
void* ACT_fn_pLoadAnimSet(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Registers the loaders of the animation resources (sets, lists, banks,
// animations).
void ACT_fn_vRegisterLoaders();

// The duration of the chain from entry 0: repeat count times animation length
// per entry (16-bit arithmetic); a cycle or a repeat count of 0 is endless; a
// next at or beyond the count ends the chain.
void ACT_fn_vComputeSetDuration(ACT_st_AnimSet* pstSet);
// The completion of a set's animation loads (a load-group function).
void ACT_fn_vOnAnimSetLoaded(uintptr_t ulSet, uintptr_t, uintptr_t, uintptr_t);

// The set of an action, or null: slot id - first, when id >= first and the
// slot is below both the count and 255.
ACT_st_AnimSet* ACT_fn_pFindSetInList(const ACT_st_AnimSetList* pstList, uint16_t uwActionId);

void ACT_fn_vReleaseAnimSetList(ACT_st_AnimSetList* pstList);
void ACT_fn_vReleaseAnimSet(ACT_st_AnimSet* pstSet);
void ACT_fn_vRelocateAnimSetList(ACT_st_AnimSetList* pstList);
void ACT_fn_vRelocateAnimSet(ACT_st_AnimSet* pstSet);
