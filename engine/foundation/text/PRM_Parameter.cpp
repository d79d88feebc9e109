// Parameter records, parameter tables and value arrays.
#include "engine/foundation/text/detail/PRM_Parameter.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// Creates, reads, frees and relocates parameter records, the tables that list them and arrays of
// small values. A record's kind byte picks its layout, so the size, the payload reader and the bit
// test must agree on which kinds share one. A table is read as a list of keys: its array is sized
// first, then each request gets the address of the slot to fill. Lookups by id use a separate
// index, built on demand from the filled slots. Freeing a table frees its records, and relocation
// must mend both the array and the index.
uint32_t recordSize(uint8_t kind) {
    switch (kind) {
        case 0: return sizeof(PRM_st_RecordKind0);
        case 1: return sizeof(PRM_st_RecordKind1);
        case 2: return sizeof(PRM_st_RecordKind2);
        case 3: return sizeof(PRM_st_RecordKind3);
        default: return sizeof(PRM_st_RecordVector);
    }
}

// Reads the fields in the order the entry stores them, so the loops must not be reordered. Nothing
// is checked here: PRM_fn_pReadRecord tests the reader once afterwards and drops the whole record
// if the data ran short.
void readPayload(PRM_st_Record* record, ByteReader* r) {
    switch (record->m_ucKind) {
        case 0: {
            auto* k = reinterpret_cast<PRM_st_RecordKind0*>(record);
            for (float& f : k->m_afFirst) f = r->f32();
            for (uint16_t& h : k->m_auwFirstHalf) h = r->u16();
            for (float& f : k->m_afSecond) f = r->f32();
            for (uint16_t& h : k->m_auwSecondHalf) h = r->u16();
            k->m_lFirstInteger = r->i32();
            for (float& f : k->m_afThird) f = r->f32();
            k->m_lSecondInteger = r->i32();
            k->m_fLast = r->f32();
            break;
        }
        case 1: reinterpret_cast<PRM_st_RecordKind1*>(record)->m_ucValue = r->u8(); break;
        case 2: {
            auto* k = reinterpret_cast<PRM_st_RecordKind2*>(record);
            for (uint8_t& b : k->m_aucValues) b = r->u8();
            break;
        }
        case 3: {
            auto* k = reinterpret_cast<PRM_st_RecordKind3*>(record);
            for (uint64_t& v : k->m_aullValues) v = r->u64();
            break;
        }
        // Kinds from 4 up share the vector layout. PRM_fn_pCreateRecord has already refused those
        // at or above PRM_k_KindCount.
        default: {
            auto* k = reinterpret_cast<PRM_st_RecordVector*>(record);
            for (float& f : k->m_afValues) f = r->f32();
            for (int32_t& l : k->m_alValues) l = r->i32();
            for (int16_t& w : k->m_awValues) w = r->i16();
            for (uint8_t& b : k->m_aucValues) b = r->u8();
            k->m_ulFlags = r->u32();
            break;
        }
    }
}

}  // namespace

// ---- Records ----------------------------------------------------------------------

PRM_st_Record* PRM_fn_pCreateRecord(uint8_t ucKind) {
    // Must come before recordSize, whose default case would give an unknown kind the vector size.
    if (ucKind >= PRM_k_KindCount) return nullptr;
    const uint32_t size = recordSize(ucKind);
    auto* record = static_cast<PRM_st_Record*>(MEM_fn_pvAlloc(size));
    std::memset(record, 0, size);
    // 0 is a valid id with a slot of its own in the table index, so a new record needs an explicit
    // mark for having none.
    record->m_uwId = PRM_k_NoId;
    record->m_ucKind = ucKind;
    return record;
}

PRM_st_Record* PRM_fn_pReadRecord(LOA_cl_Record& roRecord) {
    // Only an empty entry is reported here; any other failed record returns null without a message
    // from this function.
    if (!roRecord.ok()) {
        if (roRecord.empty()) DBG_fn_vError("Parameter record: the entry is empty");
        return nullptr;
    }
    ByteReader* pstEntry = &roRecord.data();
    const uint16_t id = pstEntry->u16();
    const uint8_t kind = pstEntry->u8();
    pstEntry->skip(PRM_k_ReservedBytes);
    // Tested before the kind is used, so a short head is reported as truncated and not as an
    // unknown kind.
    if (!pstEntry->ok()) {
        DBG_fn_vError("Parameter record: truncated head");
        return nullptr;
    }
    PRM_st_Record* record = PRM_fn_pCreateRecord(kind);
    if (!record) {
        DBG_fn_vError("Parameter record %u: unknown kind %u", unsigned(id), unsigned(kind));
        return nullptr;
    }
    record->m_uwId = id;
    readPayload(record, pstEntry);
    if (!pstEntry->ok()) {
        DBG_fn_vError("Parameter record %u: payload of kind %u truncated", unsigned(id), unsigned(kind));
        PRM_fn_vFreeRecord(record);
        return nullptr;
    }
    return record;
}

void PRM_fn_vFreeRecord(PRM_st_Record* pstRecord) {
    if (pstRecord) MEM_fn_vFree(pstRecord);
}

// ---- Tables -----------------------------------------------------------------------

PRM_st_Table* PRM_fn_pCreateTable() {
    auto* table = static_cast<PRM_st_Table*>(MEM_fn_pvAlloc(sizeof(PRM_st_Table)));
    // The index must start out null: an empty slot 0 is what makes PRM_fn_pGetRecordById fill it.
    std::memset(table->m_apstSlots, 0, sizeof table->m_apstSlots);
    BAS_fn_vInitArray(&table->m_stRecords);
    return table;
}

PRM_st_Table* PRM_fn_pReadTable(LOA_cl_Record& roRecord, PRM_tdpfn_Request pfnRequest) {
    // An entry without bytes is an empty table.
    if (!roRecord.ok() && !roRecord.empty()) return nullptr;
    const uint32_t keyCount = roRecord.ok() ? roRecord.keyCount() : 0;
    PRM_st_Table* table = PRM_fn_pCreateTable();
    if (keyCount == 0) return table;

    // The keys are copied out first: a request may start a read that reuses
    // the buffer the entry data lies in.
    auto* keyList = static_cast<uint32_t*>(MEM_fn_pvAlloc(keyCount * 4));
    ByteReader& keyReader = roRecord.keys();
    // Counts the keys that will get a slot. With the keys {A, none, B} it ends at 2.
    uint32_t valid = 0;
    for (uint32_t i = 0; i < keyCount; ++i) {
        keyList[i] = keyReader.u32();
        if (keyList[i] != PRM_k_NoKey) ++valid;
    }

    // The list is sized once, before the first request: the loader keeps the
    // slots' addresses until the records arrive, so the block must not move.
    BAS_fn_vSetCapacity(&table->m_stRecords, valid);
    BAS_fn_vSetCount(&table->m_stRecords, valid);
    PRM_st_Record** slots = BAS_fn_pGetData(&table->m_stRecords);
    // Null marks a slot whose record has not arrived; lookup and freeing skip such slots.
    for (uint32_t i = 0; i < valid; ++i) slots[i] = nullptr;

    uint32_t next = 0;
    for (uint32_t i = 0; i < keyCount; ++i) {
        if (keyList[i] == PRM_k_NoKey) continue;
        void** slot = reinterpret_cast<void**>(&slots[next++]);
        // The slots are packed, but the user value i is the key's place in the entry. For {A,
        // none, B}, B goes to slot 1 with user value 2.
        if (pfnRequest) pfnRequest(keyList[i], 0, i, slot);
    }
    MEM_fn_vFree(keyList);
    return table;
}

// Only the vector layout has a flags word, so other kinds and null answer false. Bits past 31 are
// clamped: asking for bit 40 tests bit 31.
bool PRM_fn_bTestBit(const PRM_st_Record* pstRecord, uint32_t ulBit) {
    if (!pstRecord || pstRecord->m_ucKind < 4 || pstRecord->m_ucKind >= PRM_k_KindCount) return false;
    const auto* record = reinterpret_cast<const PRM_st_RecordVector*>(pstRecord);
    return (record->m_ulFlags >> (ulBit < 32 ? ulBit : 31)) & 1u;
}

PRM_st_Record* PRM_fn_pGetRecordById(PRM_st_Table* pstTable, uint16_t uwId) {
    // Slot 0 doubles as the sign that the index is built. While no record with id 0 is present,
    // each call scans the list again. If two records share an id, the later one in the list wins.
    // The table itself must not be null.
    if (!pstTable->m_apstSlots[0]) {
        const uint32_t count = BAS_fn_ulGetCount(&pstTable->m_stRecords);
        for (uint32_t i = 0; i < count; ++i) {
            PRM_st_Record* record = *BAS_fn_pGetElement(&pstTable->m_stRecords, i);
            // Ids of 64 and more are never indexed.
            if (record && record->m_uwId < PRM_k_SlotCount) pstTable->m_apstSlots[record->m_uwId] = record;
        }
    }
    return uwId < PRM_k_SlotCount ? pstTable->m_apstSlots[uwId] : nullptr;
}

void PRM_fn_vFreeTable(PRM_st_Table* pstTable, bool (*pfnForget)(void* pvAddress)) {
    if (!pstTable) return;
    const uint32_t count = BAS_fn_ulGetCount(&pstTable->m_stRecords);
    for (uint32_t i = 0; i < count; ++i) {
        PRM_st_Record* record = *BAS_fn_pGetElement(&pstTable->m_stRecords, i);
        if (!record) continue;
        // The address is forgotten before the memory is freed, so that the callback never gets a
        // pointer to a freed block. The table follows the same order below.
        if (pfnForget) pfnForget(record);
        PRM_fn_vFreeRecord(record);
    }
    BAS_fn_vFreeArray(&pstTable->m_stRecords);
    if (pfnForget) pfnForget(pstTable);
    MEM_fn_vFree(pstTable);
}

// ---- Relocation -------------------------------------------------------------------

void PRM_fn_vRelocateTableRef(PRM_st_Table** ppstTable) {
    // A table inside the moved range has its reference corrected first, and the walk then uses the
    // new address. If no new address is found, the reference stays as it was and nothing is
    // walked.
    if (!MEM_fn_bIsOutsideMovedRange(*ppstTable)) {
        PRM_st_Table* moved = static_cast<PRM_st_Table*>(MEM_fn_pvRelocatedAddress(*ppstTable));
        if (!moved) return;
        *ppstTable = moved;
        PRM_fn_vRelocateTable(moved);
    } else if (reinterpret_cast<uintptr_t>(*ppstTable) > MEM_k_SmallHandleLimit) {
        // The table itself did not move, but its array or records may have, so it is still walked.
        // Values up to the small-handle limit are not treated as pointers.
        PRM_fn_vRelocateTable(*ppstTable);
    }
}

void PRM_fn_vRelocateTable(PRM_st_Table* pstTable) {
    // A refusal ends the walk before anything in the table is touched.
    if (!MEM_fn_bBeginRelocation(pstTable)) return;
    // The array's own data pointer must be mended before the loop reads elements through it.
    BAS_fn_vRelocateArrayData(&pstTable->m_stRecords);
    const uint32_t count = BAS_fn_ulGetCount(&pstTable->m_stRecords);
    for (uint32_t i = 0; i < count; ++i) {
        PRM_st_Record** record = BAS_fn_pGetElement(&pstTable->m_stRecords, i);
        MEM_fn_vRelocate(*record);
        // The result is ignored because the walk goes no deeper than the record itself.
        if (MEM_fn_bShouldFollow(*record)) MEM_fn_bBeginRelocation(*record);
    }
    // The index holds second copies of the record pointers, which would keep the old addresses if
    // only the array were mended.
    for (PRM_st_Record*& slot : pstTable->m_apstSlots) MEM_fn_vRelocate(slot);
}

// ---- Value arrays -----------------------------------------------------------------

void PRM_fn_vReadValueArray(PRM_st_ValueArray* pstArray, ByteReader* pstReader) {
    const uint16_t count = pstReader->u16();
    if (!pstReader->ok()) {
        DBG_fn_vError("Value array: truncated count");
        return;
    }
    // This return and the failed checks come before the clear, so the array then keeps what it
    // held.
    if (count == 0) return;
    // The whole size is checked before anything is allocated, so a false count cannot leave a
    // half-filled array. On failure the reader is marked as failed, which tells the caller.
    if (!pstReader->has(size_t(count) * sizeof(PRM_st_ValueElement))) {
        DBG_fn_vError("Value array: %u elements announced, the data holds fewer", unsigned(count));
        pstReader->fail();
        return;
    }
    BAS_fn_vClearArray(pstArray);
    BAS_fn_vSetCapacity(pstArray, count);
    for (uint32_t i = 0; i < count; ++i) {
        PRM_st_ValueElement* element = BAS_fn_pAppend(pstArray);
        for (uint16_t& v : element->m_auwValues) v = pstReader->u16();
    }
}

// Frees the elements and then the array head, so the head must itself be a block from the engine
// heap, not a member of another record.
void PRM_fn_vDeleteArray(PRM_st_ValueArray* pstArray) {
    if (!pstArray) return;
    BAS_fn_vFreeArray(pstArray);
    MEM_fn_vFree(pstArray);
}

// The elements are plain 16-bit values, so only the data pointer needs mending.
void PRM_fn_vRelocateValueArray(PRM_st_ValueArray* pstArray) {
    if (!MEM_fn_bShouldFollow(pstArray) || !MEM_fn_bBeginRelocation(pstArray)) return;
    BAS_fn_vRelocateArrayData(pstArray);
}
