/*
 * Manages the storage behind particle parameters: key tables, packed key sets and value records.
 * Allocation and freeing of keys and records adjust shared byte and record counters, so each must
 * be freed through its matching function to keep the totals right. The counters are plain
 * integers, changed without a lock here.
 */
#include "engine/GraphicDRiVer/PAR/PAR_KeyTable.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

PAR_st_Key PAR_g_astEmptyKeys[1];

uint32_t PAR_g_ulValueRecordCount;
uint32_t PAR_g_ulValueRecordBytes;
uint32_t PAR_g_ulModelCount;
uint32_t PAR_g_ulModelBytes;
uint32_t PAR_g_ulKeyBytes;

void PAR_fn_vInitKeyTable(PAR_st_KeyTable* table, uint32_t valueCount) {
    // Keys the table already holds are not freed, so a table in use must go through
    // PAR_fn_vFreeKeyTable first.
    table->m_pstKeys = static_cast<PAR_st_Key*>(MEM_fn_pvAlloc(2 * sizeof(PAR_st_Key)));
    PAR_g_ulKeyBytes += 2 * sizeof(PAR_st_Key);
    for (uint32_t k = 0; k < 2; ++k) {
        PAR_st_Key& key = table->m_pstKeys[k];
        key = PAR_st_Key{};
        float* values[4] = {&key.x, &key.y, &key.z, &key.w};
        // With a valueCount of 2, x and y become 1.0 while z and w stay 0. Counts above 4 fill
        // just the four floats.
        for (uint32_t v = 0; v < valueCount && v < 4; ++v) *values[v] = 1.0f;
        key.t = static_cast<float>(k);
        key.ulFlags = k == 0 ? 6u : 10u;
    }
    table->m_ucCount = 2;
    table->m_ucCapacity = 2;
    // The kind bytes of the stored model are its reader's; the constructor
    // records how many value floats the table uses.
    table->m_ucKindA = static_cast<uint8_t>(valueCount);
    table->m_ucKindB = 0;
}

void PAR_fn_vFreeKeyTable(PAR_st_KeyTable* table) {
    if (table->m_pstKeys && table->m_pstKeys != PAR_g_astEmptyKeys) {
        // The capacity, not the count, decides the bytes taken off: a fresh table gives back 2 *
        // 28 = 56. It must match what was added at allocation.
        PAR_g_ulKeyBytes -= uint32_t(table->m_ucCapacity) * sizeof(PAR_st_Key);
        MEM_fn_vFree(table->m_pstKeys);
    }
    // Pointing at the shared array makes a second free harmless, since the test above skips it.
    table->m_pstKeys = PAR_g_astEmptyKeys;
    table->m_ucCount = 0;
    table->m_ucCapacity = 0;
}

void PAR_fn_vShiftPackedSlot(PAR_st_PackedKeySet* set, uint32_t slot, intptr_t displacement) {
    // An empty slot must stay null; shifting it would produce an address that looks valid.
    if (slot >= PAR_k_PackedSlotCount || !set->m_astSlots[slot].m_pfKeys) return;
    // The sum is unsigned and wraps, so a negative displacement moves the pointer down: -16 lands
    // 16 bytes lower.
    set->m_astSlots[slot].m_pfKeys = reinterpret_cast<float*>(
        reinterpret_cast<uintptr_t>(set->m_astSlots[slot].m_pfKeys) + static_cast<uintptr_t>(displacement));
}

void PAR_fn_vShiftPackedSlots(PAR_st_PackedKeySet* set, intptr_t displacement) {
    for (uint32_t i = 0; i < PAR_k_PackedSlotCount; ++i) PAR_fn_vShiftPackedSlot(set, i, displacement);
}

void PAR_fn_vClearPackedSet(PAR_st_PackedKeySet* set) { std::memset(set, 0, sizeof(*set)); }

void PAR_fn_vClearCounter(uint32_t* counter) { *counter = 0; }

uint32_t* PAR_fn_pulClearCounter(uint32_t* counter) {
    *counter = 0;
    return counter;
}

PAR_st_ValueRecord* PAR_fn_pstNewValueRecord() {
    auto* record = static_cast<PAR_st_ValueRecord*>(MEM_fn_pvAlloc(sizeof(PAR_st_ValueRecord)));
    PAR_fn_vClearValueRecord(record);
    ++PAR_g_ulValueRecordCount;
    PAR_g_ulValueRecordBytes += sizeof(PAR_st_ValueRecord);
    return record;
}

void PAR_fn_vFreeValueRecord(PAR_st_ValueRecord* record) {
    if (!record) return;
    --PAR_g_ulValueRecordCount;
    PAR_g_ulValueRecordBytes -= sizeof(PAR_st_ValueRecord);
    MEM_fn_vFree(record);
}

void PAR_fn_vClearValueRecord(PAR_st_ValueRecord* record) { *record = PAR_st_ValueRecord{}; }

void* PAR_fn_pvAlloc(uint32_t size) { return MEM_fn_pvAlloc(size); }
void PAR_fn_vFree(void* p) {
    if (p) MEM_fn_vFree(p);
}
// The heap may move the block, so the caller must keep the returned pointer. The key byte counter
// is not touched here.
void* PAR_fn_pvRealloc(void* p, uint32_t size) { return p ? MEM_fn_pvRealloc(p, size) : MEM_fn_pvAlloc(size); }
