#pragma once
// The read-buffer page pool: one reserved range of address space, committed
// on demand and carved into runs of 4 KB pages for the read scheduler's
// unbuffered reads (from 128 KB to a little over 4 MB each).
//
// Blocks tile the pages [0, top) in address order without gaps; a block's
// size is the next block's first page (or the top) minus its own. Free blocks
// sit in one of 257 segregated size classes; adjacent free blocks are always
// merged, and a free block at the top lowers the top instead.
//
// Nothing but the read scheduler uses the pool; it takes no lock.
#include <cstdint>

constexpr uint32_t AIO_k_PageSize = 4096;
constexpr uint32_t AIO_k_PoolReserveBytes = 0x1E00000;                       // 7,680 pages
constexpr uint32_t AIO_k_PoolReservePages = AIO_k_PoolReserveBytes / AIO_k_PageSize;
constexpr uint32_t AIO_k_PoolMaxTopPages = 2560;                             // 10 MB in use below the top
constexpr uint32_t AIO_k_PoolCommitStep = 262144;                            // bytes, at least 64 pages
constexpr uint32_t AIO_k_PoolRecordCount = 1023;
constexpr uint32_t AIO_k_PoolClassCount = 257;
constexpr uint32_t AIO_k_PoolNoClass = 257;
constexpr uint16_t AIO_k_PoolNone = 0x3FF;   // no record, in every 10-bit link
constexpr int32_t AIO_k_NoBlock = -1;        // handle of no block

// Block record, two words:
//  word 0: bits 0..15 first page, bits 22..31 previous block in address order
//  word 1: bits 0..9 next block in address order (next spare on the spare list),
//          bits 10..19 previous free block of its class, bits 20..29 next free
//          block of its class, bit 30 held by a read slot, bit 31 free
struct AIO_st_PoolBlock {
    uint32_t m_ulWord0;
    uint32_t m_ulWord1;
};

constexpr uint32_t AIO_k_BlockHeld = 0x40000000u;
constexpr uint32_t AIO_k_BlockFree = 0x80000000u;

struct AIO_st_PagePool {
    uint8_t* m_pucBase;          // reserved range; null when the reservation failed
    uint16_t m_uwCommitted;      // pages committed from the base
    uint16_t m_uwTop;            // pages from the base to the end of the last block
    uint16_t m_uwFirst;          // lowest block
    uint16_t m_uwLast;           // highest block
    uint16_t m_uwSpare;          // head of the spare-record list
    uint16_t m_uwUsedRecords;    // records ever taken
    AIO_st_PoolBlock m_astRecords[AIO_k_PoolRecordCount];
    uint16_t m_auwClassHeads[AIO_k_PoolClassCount];
    uint32_t m_aulClassBits[(AIO_k_PoolClassCount + 31) / 32];
    uint16_t m_uwLowestClass;    // lowest non-empty class, AIO_k_PoolNoClass when none
};

// Reserves the range and empties every list.
void AIO_fn_vPoolInit(AIO_st_PagePool* pstPool);
// Releases the reserved range (committed or not) and leaves the pool empty.
void AIO_fn_vPoolDestroy(AIO_st_PagePool* pstPool);
// A run of pages for the bytes, or AIO_k_NoBlock when the top would pass
// 2,560 pages, a commit fails or no block record is left.
int32_t AIO_fn_lPoolAlloc(AIO_st_PagePool* pstPool, uint32_t ulBytes);
// Returns the run, merging it with free neighbours.
void AIO_fn_vPoolFree(AIO_st_PagePool* pstPool, int32_t lBlock);
// Marks the block held by a read slot and gives its address.
void* AIO_fn_pvPoolAddress(AIO_st_PagePool* pstPool, int32_t lBlock);
// Clears the held mark (before the scheduler releases a block).
void AIO_fn_vPoolUnhold(AIO_st_PagePool* pstPool, int32_t lBlock);
// Commits at least that many more pages; false when the reserve is used up
// or the system refuses.
bool AIO_fn_bPoolCommit(AIO_st_PagePool* pstPool, uint32_t ulPages);

// ---- Size rules (also for tests) ---------------------------------------------
uint32_t AIO_fn_ulPoolRoundPages(uint32_t ulBytes);
uint32_t AIO_fn_ulPoolClassOfPages(uint32_t ulPages);
// First page and size in pages of a block.
uint32_t AIO_fn_ulPoolBlockFirstPage(const AIO_st_PagePool* pstPool, int32_t lBlock);
uint32_t AIO_fn_ulPoolBlockPages(const AIO_st_PagePool* pstPool, int32_t lBlock);
bool AIO_fn_bPoolBlockIsFree(const AIO_st_PagePool* pstPool, int32_t lBlock);
