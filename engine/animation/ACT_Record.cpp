/*
 * Copies a bigfile entry that starts with a key count and a key list into memory of its own, then
 * hands the keys out one by one. ACT_fn_bCopyRecord checks the list and fills the copy, TakeKey
 * walks it, and ACT_fn_vFreeRecordCopy ends it.
 */
#include "engine/animation/ACT_Record.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/base/ByteStream.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"

uint32_t ACT_st_RecordCopy::TakeKey() {
    // Past the last key each call gives 0xFFFFFFFF and the position stays where it is.
    if (ulNextKey >= ulKeyCount) return 0xFFFFFFFFu;
    uint32_t key;
    // The first 4 bytes hold the count, so key 0 lies at byte 4 and key 2 at byte 12. memcpy reads
    // the word without needing an aligned address.
    std::memcpy(&key, pucData + 4 + 4 * ulNextKey++, 4);
    return key;
}

// On failure the copy is left as it was. On success its fields are overwritten without freeing an
// earlier buffer, so free a used copy first.
bool ACT_fn_bCopyRecord(int32_t lEntry, const char* szKind, ACT_st_RecordCopy* pstCopy) {
    uint32_t size = 0;
    const void* data = BIG_fn_pvReadEntry(lEntry, &size);
    ByteReader r(data, data ? size : 0);
    const uint32_t keys = r.u32();
    // Widening to size_t before the product matters on 64-bit builds: 0x40000000 keys times 4
    // would wrap to 0 in 32 bits and pass the test.
    if (!r.ok() || !r.has(size_t{keys} * 4)) {
        DBG_fn_vError("%s: the key list does not fit the entry; it is not loaded\n", szKind);
        return false;
    }
    pstCopy->pucOwned = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
    std::memcpy(pstCopy->pucOwned, data, size);
    pstCopy->pucData = pstCopy->pucOwned;
    pstCopy->ulSize = size;
    pstCopy->ulKeyCount = keys;
    pstCopy->ulNextKey = 0;
    return true;
}

void ACT_fn_vFreeRecordCopy(ACT_st_RecordCopy* pstCopy) {
    // Only the owned buffer is freed. The reset afterwards clears the pointers, so a second call
    // does nothing.
    if (pstCopy->pucOwned) MEM_fn_vFree(pstCopy->pucOwned);
    *pstCopy = ACT_st_RecordCopy();
}

void ACT_fn_vForgetLoadedRecord(void* pvRecord) {
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pvRecord, BIG_g_pstReader);
}

