#pragma once
// What the animation loaders share: a record's key table and body copied out
// of the loader's buffer, taken key by key, and forgetting a released
// record's address in the loader.
#include <cstddef>
#include <cstdint>

// A record's key table and body, copied out of the loader's buffer (a
// request may start a read into it). False, with a message naming the
// record kind, when the entry is not a record of the type or its key table
// does not fit it.
struct ACT_st_RecordCopy {
    int32_t lEntry = -1;
    const uint8_t* pucData = nullptr;
    uint32_t ulSize = 0;
    uint32_t ulKeyCount = 0;
    uint32_t ulNextKey = 0;
    uint8_t* pucOwned = nullptr;
    uint32_t TakeKey();
    const uint8_t* Body() const { return pucData + 4 + 4 * ulKeyCount; }
    uint32_t BodySize() const { return ulSize - 4 - 4 * ulKeyCount; }
};
bool ACT_fn_bCopyRecord(int32_t lEntry, uint16_t uwType, const char* szKind, ACT_st_RecordCopy* pstCopy);
void ACT_fn_vFreeRecordCopy(ACT_st_RecordCopy* pstCopy);
// Tells the loader how far the record was read: ulBodyRead bytes of its body
// and the keys taken so far (a record built with either left over is named).
void ACT_fn_vCopyRead(const ACT_st_RecordCopy& roCopy, size_t ulBodyRead);
// Forgets a released record's address in the loader.
void ACT_fn_vForgetLoadedRecord(void* pvRecord);
