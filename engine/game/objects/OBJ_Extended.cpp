// The pool of extension records: one engine-heap array, records handed out
// from its high end, freed records chained through their first word and
// reused first.
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"

OBJ_st_ExtendedPool OBJ_g_stExtendedPool;

namespace {

uint32_t& FirstWord(OBJ_st_Extended* record) { return *reinterpret_cast<uint32_t*>(record); }

}  // namespace

// Resizes the array to count records, clamped to 65535 because the capacity is 16 bits wide, and
// never below the number already handed out. With 10 used, a request for 4 gives 10.
void OBJ_fn_vReserveArray68(uint32_t count) {
    OBJ_st_ExtendedPool& p = OBJ_g_stExtendedPool;
    if (count > 0xFFFF) count = 0xFFFF;
    if (count < p.m_uwUsed) count = p.m_uwUsed;
    if (count == p.m_uwCapacity) return;
    if (count == 0) {
        if (p.m_pstRecords) MEM_fn_vFree(p.m_pstRecords);
        p.m_pstRecords = nullptr;
    } else {
        p.m_pstRecords = static_cast<OBJ_st_Extended*>(
            MEM_fn_pvRealloc(p.m_pstRecords, count * static_cast<uint32_t>(sizeof(OBJ_st_Extended))));
    }
    p.m_uwCapacity = static_cast<uint16_t>(count);
}

void OBJ_fn_vInitExtendedPool() {
    OBJ_st_ExtendedPool& p = OBJ_g_stExtendedPool;
    p.m_pstRecords = nullptr;
    p.m_uwCapacity = 0;
    p.m_uwUsed = 0;
    p.m_ulFreeHead = 0;
    p.m_ulLive = 0;
    OBJ_fn_vReserveArray68(OBJ_k_SlotCount);
    // The peak is cleared here but not on closing, so it can still be read after the pool is gone.
    p.m_ulPeak = 0;
}

void OBJ_fn_vCloseExtendedPool() {
    OBJ_st_ExtendedPool& p = OBJ_g_stExtendedPool;
    if (p.m_pstRecords) MEM_fn_vFree(p.m_pstRecords);
    p.m_pstRecords = nullptr;
    p.m_uwCapacity = 0;
    p.m_uwUsed = 0;
    p.m_ulLive = 0;
    p.m_ulFreeHead = 0;
}

uint32_t OBJ_fn_ulTakeExtendedIndex() {
    OBJ_st_ExtendedPool& p = OBJ_g_stExtendedPool;
    // A free head equal to the used count means the chain is empty; a smaller one is the index of
    // a freed record whose first word holds the next index.
    if (p.m_ulFreeHead < p.m_uwUsed) {
        uint32_t i = p.m_ulFreeHead;
        p.m_ulFreeHead = FirstWord(p.m_pstRecords + i);
        ++p.m_ulLive;
        return i;
    }
    uint32_t need = p.m_uwUsed + 1u;
    if (need > p.m_uwCapacity) {
        // Doubles the capacity, so 4 full records grow to 8; an empty pool starts with 1.
        uint32_t capacity = p.m_uwCapacity ? 2u * p.m_uwCapacity : need;
        while (capacity < need) capacity *= 2;
        OBJ_fn_vReserveArray68(capacity);
    }
    uint32_t i = p.m_uwUsed;
    ++p.m_uwUsed;
    // The head moves with the used count to keep the chain marked empty. With both at 3, index 3
    // is returned and both become 4; freeing record 1 then writes 4 into it and sets the head to
    // 1.
    ++p.m_ulFreeHead;
    ++p.m_ulLive;
    return i;
}

OBJ_st_Extended* OBJ_fn_pstNewExtended() {
    OBJ_st_ExtendedPool& p = OBJ_g_stExtendedPool;
    uint32_t i = OBJ_fn_ulTakeExtendedIndex();
    if (p.m_ulLive > p.m_ulPeak) p.m_ulPeak = p.m_ulLive;
    // The address is taken after the index, since taking one may reallocate the array.
    OBJ_st_Extended* record = p.m_pstRecords + i;
    // Also wipes the chain index that a reused record still carries in its first word.
    std::memset(record, 0, sizeof(OBJ_st_Extended));
    return record;
}

void OBJ_fn_vFreeExtended(OBJ_st_Extended* record) {
    OBJ_st_ExtendedPool& p = OBJ_g_stExtendedPool;
    // The record must lie in the current array, as its index comes from the pointer difference.
    uint32_t i = static_cast<uint32_t>(record - p.m_pstRecords);
    FirstWord(record) = p.m_ulFreeHead;
    p.m_ulFreeHead = i;
    --p.m_ulLive;
}

void OBJ_fn_vRelocateExtendedPool() { MEM_fn_vRelocate(OBJ_g_stExtendedPool.m_pstRecords); }
