#pragma once
// Hand-built animation-set lists for tests that need a component with actions
// but no loaded records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"

namespace setlistkit {

// A list whose first action id is `first`, over the sets in order; it holds
// one reference (the component's).
inline ACT_st_AnimSetList* NewList(uint16_t first, uint8_t defaultSlot, const std::vector<ACT_st_AnimSet*>& sets) {
    const uint32_t bytes = static_cast<uint32_t>(sizeof(ACT_st_AnimSetList) + sizeof(ACT_st_AnimSet*) * sets.size());
    auto* l = static_cast<ACT_st_AnimSetList*>(MEM_fn_pvAlloc(bytes));
    std::memset(l, 0, bytes);
    l->m_uwReferenceCount = 1;
    l->m_uwFirstAction = first;
    l->m_ucCount = static_cast<uint8_t>(sets.size());
    l->m_ucDefaultSlot = defaultSlot;
    for (size_t i = 0; i < sets.size(); ++i) l->Sets()[i] = sets[i];
    return l;
}

}  // namespace setlistkit
