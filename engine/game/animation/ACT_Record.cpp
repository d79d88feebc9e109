/*
 * Keeps a record's bytes in a block of its own, so its keys and body can be read after the record
 * view that supplied them has gone out of scope. ACT_fn_bCopyRecord fills the copy, TakeKey then
 * hands out the keys in order, and ACT_fn_vCopyRead reports how much was consumed.
 */
#include "engine/game/animation/detail/ACT_Record.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

uint32_t ACT_st_RecordCopy::TakeKey() {
    if (ulNextKey >= ulKeyCount) return 0xFFFFFFFFu;
    uint32_t key;
    // Keys start 4 bytes into the data and take 4 bytes each, so key 2 is read at offset 12.
    std::memcpy(&key, pucData + 4 + 4 * ulNextKey++, 4);
    return key;
}

bool ACT_fn_bCopyRecord(int32_t lEntry, uint16_t uwType, const char* szKind, ACT_st_RecordCopy* pstCopy) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, uwType, szKind, LOA_k_RecordView);
    if (!record.ok()) return false;
    pstCopy->pucOwned = static_cast<uint8_t*>(MEM_fn_pvAlloc(record.size()));
    std::memcpy(pstCopy->pucOwned, record.bytes(), record.size());
    pstCopy->pucData = pstCopy->pucOwned;
    pstCopy->ulSize = record.size();
    pstCopy->ulKeyCount = record.keyCount();
    pstCopy->ulNextKey = 0;
    pstCopy->lEntry = lEntry;
    return true;
}

void ACT_fn_vCopyRead(const ACT_st_RecordCopy& roCopy, size_t ulBodyRead) {
    LOA_fn_vEntryReadAs(roCopy.lEntry, roCopy.ulKeyCount, roCopy.BodySize(), roCopy.ulNextKey, ulBodyRead);
}

void ACT_fn_vFreeRecordCopy(ACT_st_RecordCopy* pstCopy) {
    // The owned block is released before the reset below wipes the pointer to it.
    if (pstCopy->pucOwned) MEM_fn_vFree(pstCopy->pucOwned);
    *pstCopy = ACT_st_RecordCopy();
}

void ACT_fn_vForgetLoadedRecord(void* pvRecord) {
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pvRecord, BIG_g_pstReader);
}

