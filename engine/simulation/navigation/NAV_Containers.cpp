/*
 * Array helpers for navigation's containers, working on untyped arrays whose item size is passed
 * by the caller. Reserving, growing and pushing are handed to the geometry module, while erasing,
 * validity checks and the lookups are done here. The lookups are linear scans and report a miss
 * through a fixed value or, for keyed lists, by adding the item.
 */
#include "engine/simulation/navigation/detail/NAV_Containers.h"

#include <cstring>

#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/records/world/WOR_Record.h"

// The stored-size array rules are geometry's; navigation's names stay for its callers.
void NAV_fn_vReserveRaw(BAS_st_ArrayBase* a, uint32_t stored, uint32_t memory, uint32_t n) {
    GEO_fn_vReserveArrayRaw(a, stored, memory, n);
}

void NAV_fn_vEnsureRaw(BAS_st_ArrayBase* a, uint32_t stored, uint32_t memory, uint32_t n) {
    GEO_fn_vGrowArrayRaw(a, stored, memory, n);
}

void* NAV_fn_pPushRaw(BAS_st_ArrayBase* a, uint32_t stored, uint32_t memory) { return GEO_fn_pPushArrayRaw(a, stored, memory); }

// Closes the gap by moving the later items down, so order is kept and capacity does not change.
// Erasing index 1 of 4 moves two items; an index at or past the count is ignored.
void NAV_fn_vEraseRaw(BAS_st_ArrayBase* a, uint32_t memory, uint32_t index) {
    if (index >= a->m_ulCount) return;
    auto* data = static_cast<uint8_t*>(a->m_pvData);
    std::memmove(data + static_cast<size_t>(index) * memory, data + static_cast<size_t>(index + 1) * memory,
                 static_cast<size_t>(a->m_ulCount - index - 1) * memory);
    --a->m_ulCount;
}

// Valid means that the count fits the capacity and that data is present exactly when the capacity
// is not zero.
bool NAV_fn_bIsArrayValid(const BAS_st_ArrayBase* a) {
    return a->m_ulCount <= a->m_ulCapacity && (a->m_pvData != nullptr) == (a->m_ulCapacity != 0);
}

// Keys stay unique as long as items are added through here. An add can grow the list, so do not
// keep item pointers across calls.
NAV_st_Keyed* NAV_fn_pFindOrAddKeyed(BAS_st_Array<NAV_st_Keyed>* list, uintptr_t key) {
    for (uint32_t i = 0; i < list->m_ulCount; ++i)
        if (BAS_fn_pGetElement(list, i)->ulKey == key) return BAS_fn_pGetElement(list, i);
    NAV_st_Keyed* k = NAV_fn_pPushRecord<NAV_k_Bytes16>(list);
    k->ulKey = key;
    BAS_fn_vInitArray(&k->stArray);
    return k;
}

// A missing table or an index out of range gives 0, which a caller cannot tell from a stored 0.
uint32_t NAV_fn_ulGetEntryAt(uint32_t index, const BAS_st_Array<uint32_t>* table) {
    if (!table || index >= table->m_ulCount || !table->m_pvData) return 0;
    return static_cast<const uint32_t*>(table->m_pvData)[index];
}

uint16_t NAV_fn_uwFindEntryIndexByKey(GRP_st_Member* const* entries, uint16_t count, const OBJ_cl_GameObject* key) {
    if (!entries) return 0xFFFF;
    // The last index stays free: 0xFFFF is the answer for none.
    const uint16_t n = count < 0xFFFF ? count : uint16_t(0xFFFE);
    for (uint16_t i = 0; i < n; ++i)
        if (entries[i] && entries[i]->poObject == key) return i;
    return 0xFFFF;
}
