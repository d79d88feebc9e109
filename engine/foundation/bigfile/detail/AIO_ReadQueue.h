#pragma once
// The overlapped read scheduler: every entry read of the bigfile goes
// through it. Callers queue reads of any byte range with a completion
// callback; the scheduler gathers queued ranges lying near each other into
// one read aligned to 128 KB blocks, issues at most one read at a time
// (chosen by its distance from the end of the last one), keeps the data of
// its last reads in up to 15 slot buffers that double as a cache, and calls
// the callbacks when the data is there. It never blocks.
//
// Main thread only. Callbacks run inside AIO_fn_vPoll (and inside
// AIO_fn_vRequestRead when a slot already holds the range); they may queue
// new reads.
//
// A read that fails (refused, or an error other than end of file, after
// AIO_k_ReadAttempts tries), or a range that lies past the end of the file,
// or a read that can never get a buffer, calls its callback with a null data
// pointer: the caller decides what a failure means, nobody waits forever.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/detail/AIO_PagePool.h"
#include "platform/kernel/kernel_api.h"

constexpr uint32_t AIO_k_SlotCount = 15;
constexpr uint32_t AIO_k_MaxCallbacks = 8;
constexpr uint32_t AIO_k_IndexCapacity = 32768;
constexpr uint32_t AIO_k_ReservedReads = 2048;
constexpr uint32_t AIO_k_PendingCapacity = 16;
constexpr uint32_t AIO_k_BlockSize = 131072;        // 128 KB alignment of every read
constexpr uint32_t AIO_k_GatherGap = 0x60000;       // 384 KB between gathered ranges
constexpr uint32_t AIO_k_GatherSpan = 0x400000;     // 4 MB at most per read
constexpr uint32_t AIO_k_MaxReadLength = 0x0FFFFFFF;  // 28-bit lengths
constexpr uint32_t AIO_k_ReadAttempts = 3;          // a failing read is tried this often

constexpr uint32_t AIO_k_ReadAssigned = 0x80000000u;
constexpr uint32_t AIO_k_ReadCallbackShift = 28;
constexpr uint32_t AIO_k_ReadLengthMask = 0x0FFFFFFFu;

enum AIO_en_SlotState : uint32_t { AIO_k_SlotFree = 0, AIO_k_SlotReading = 1, AIO_k_SlotDone = 2 };

// callback(data, position, length, user value). The data points into a slot
// buffer and stays valid until that slot is recycled for a later read; null
// when the read failed.
typedef void (*AIO_tdpfn_ReadDone)(void* pvData, uint32_t ulPosition, uint32_t ulLength, uintptr_t ulUser);

struct AIO_st_Slot {
    HANDLE m_hFile;             // handle the slot's read was issued on
    OVERLAPPED m_stOverlapped;  // read by the platform while the read runs
    uint32_t m_ulStart;         // file position of the slot's first byte
    uint32_t m_ulLength;        // bytes the slot covers from its start
    uint32_t m_ulAvailable;     // bytes usable from the start while reading (the reused block)
    uint8_t* m_pucBuffer;       // the slot's data
    int32_t m_lBlock;           // page-pool block
    uint32_t m_ulState;         // AIO_en_SlotState
    uint8_t m_bDelivering;      // set while its callbacks run; never reused then
    uint8_t m_ucAttempts;       // tries of the read in flight
    uint32_t m_ulPrefix;        // bytes before the part being read (the reused block)
    uint32_t m_ulRefusedError;  // error of a read the platform refused at issue (0: none)
};

struct AIO_st_Read {
    uint32_t m_ulPosition;      // absolute file position; on the free list: next free record
    uint32_t m_ulPacked;        // assigned bit, callback id, length
    uintptr_t m_ulUser;
};

struct AIO_st_PendingInsertion {
    uint32_t m_ulIndexPosition;
    uint32_t m_ulRead;
};

struct AIO_st_ReadQueue {
    HANDLE m_hFile;                         // the bigfile's overlapped handle
    uint32_t m_ulHead;                      // file position where the last issued read ends
    AIO_st_Slot m_astSlots[AIO_k_SlotCount];
    uint32_t m_aulUse[AIO_k_SlotCount];     // bytes delivered from each slot
    AIO_st_PagePool m_stPool;
    uint32_t m_ulCallbackCount;
    AIO_tdpfn_ReadDone m_apfnCallbacks[AIO_k_MaxCallbacks];
    uint32_t m_ulIndexCount;
    uint32_t m_ulAssignedCount;
    uint32_t m_ulUnassignedCount;
    uint16_t m_auwIndex[AIO_k_IndexCapacity];  // read numbers sorted by position
    BAS_st_Array<AIO_st_Read> m_stReads;
    int32_t m_lFreeRead;
    AIO_st_PendingInsertion m_astPending[AIO_k_PendingCapacity];
    uint32_t m_ulPendingCount;
};

// The one scheduler, created with the loader context.
extern AIO_st_ReadQueue* AIO_g_pstReadQueue;

void AIO_fn_vCreateQueue(AIO_st_ReadQueue* pstQueue);
void AIO_fn_vFreeQueue(AIO_st_ReadQueue* pstQueue);
// Sets the handle the next reads are issued on (the bigfile's overlapped handle).
void AIO_fn_vSetFile(HANDLE hFile);
// Appends a completion callback; its id (0..7), or -1 when all 8 are taken.
int32_t AIO_fn_lRegisterCallback(AIO_tdpfn_ReadDone pfnCallback);

// The operations below act on AIO_g_pstReadQueue.
void AIO_fn_vRequestRead(uint32_t ulPosition, uint32_t ulLength, uintptr_t ulUser, uint32_t ulCallbackId);
void* AIO_fn_pvFindCached(uint32_t ulPosition, uint32_t ulLength);
void AIO_fn_vPoll();
void AIO_fn_vIssueNextRead();
bool AIO_fn_bAnyReadInFlight();
// Reads queued and not yet delivered (the index and the pending insertions).
uint32_t AIO_fn_ulQueuedReads();

// Relocation step of the scheduler record's reads array and user values.
void AIO_fn_vRelocate(AIO_st_ReadQueue** ppstQueue);
