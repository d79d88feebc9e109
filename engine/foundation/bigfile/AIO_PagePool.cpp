/*
 * Hands out runs of pages from one reserved address range whose pages are committed from the
 * bottom up as the top rises. Block records form a list in address order, and a block's size is
 * never stored: it is the distance to the next record's first page, or to the top. Free blocks
 * also sit in lists by size class, with a bitmap to find a filled class quickly. Allocation takes
 * from those lists before it raises the top; freeing merges neighbours or lowers the top. Because
 * the class follows from the links, a block must leave its class list before its links change and
 * enter one only afterwards.
 */
#include "engine/foundation/bigfile/detail/AIO_PagePool.h"

#include <cstring>

#include "platform/kernel/kernel_api.h"

namespace {

// ---- Record fields --------------------------------------------------------------

inline uint32_t FirstPage(const AIO_st_PoolBlock& r) { return r.m_ulWord0 & 0xFFFFu; }
// The record numbers are packed as 10-bit fields: the previous block in the top of word 0, then
// next, class previous and class next from bit 0 of word 1 upwards.
inline uint16_t Prev(const AIO_st_PoolBlock& r) { return static_cast<uint16_t>(r.m_ulWord0 >> 22); }
inline uint16_t Next(const AIO_st_PoolBlock& r) { return static_cast<uint16_t>(r.m_ulWord1 & 0x3FFu); }
inline uint16_t ClassPrev(const AIO_st_PoolBlock& r) { return static_cast<uint16_t>((r.m_ulWord1 >> 10) & 0x3FFu); }
inline uint16_t ClassNext(const AIO_st_PoolBlock& r) { return static_cast<uint16_t>((r.m_ulWord1 >> 20) & 0x3FFu); }

inline void SetFirstPage(AIO_st_PoolBlock& r, uint32_t page) { r.m_ulWord0 = (r.m_ulWord0 & ~0xFFFFu) | (page & 0xFFFFu); }
inline void SetPrev(AIO_st_PoolBlock& r, uint16_t v) {
    r.m_ulWord0 = (r.m_ulWord0 & 0x003FFFFFu) | (static_cast<uint32_t>(v) << 22);
}
// The value is not masked: a number wider than 10 bits would spill into the class links.
inline void SetNext(AIO_st_PoolBlock& r, uint16_t v) { r.m_ulWord1 = (r.m_ulWord1 & ~0x3FFu) | v; }
inline void SetClassPrev(AIO_st_PoolBlock& r, uint16_t v) {
    r.m_ulWord1 = (r.m_ulWord1 & ~(0x3FFu << 10)) | (static_cast<uint32_t>(v) << 10);
}
inline void SetClassNext(AIO_st_PoolBlock& r, uint16_t v) {
    r.m_ulWord1 = (r.m_ulWord1 & ~(0x3FFu << 20)) | (static_cast<uint32_t>(v) << 20);
}

// A block at page 20 whose next block starts at page 30 has 10 pages. Moving the next link, the
// neighbour's first page or, for the last block, the top changes the result at once.
uint32_t Pages(const AIO_st_PagePool* pool, uint16_t k) {
    const AIO_st_PoolBlock& r = pool->m_astRecords[k];
    const uint16_t next = Next(r);
    const uint32_t end = next == AIO_k_PoolNone ? pool->m_uwTop : FirstPage(pool->m_astRecords[next]);
    return end - FirstPage(r);
}

// ---- Class lists ---------------------------------------------------------------------


// Lowest non-empty class at or above c; AIO_k_PoolNoClass when none.
uint32_t NextSetClass(const AIO_st_PagePool* pool, uint32_t c) {
    for (; c < AIO_k_PoolClassCount; ++c) {
        const uint32_t word = pool->m_aulClassBits[c >> 5] >> (c & 31);
        if (word == 0) {
            // With c at 37 this gives 63, and the loop's increment then starts the next word at
            // 64.
            c |= 31;  // the rest of this word is clear
            continue;
        }
        return c + static_cast<uint32_t>(__builtin_ctz(word));
    }
    return AIO_k_PoolNoClass;
}

// Puts the block at the head of the list for its present size, so its links and first page must be
// final by now.
void ListInsert(AIO_st_PagePool* pool, uint16_t k) {
    AIO_st_PoolBlock& r = pool->m_astRecords[k];
    const uint32_t c = AIO_fn_ulPoolClassOfPages(Pages(pool, k));
    const uint16_t head = pool->m_auwClassHeads[c];
    SetClassPrev(r, AIO_k_PoolNone);
    SetClassNext(r, head);
    if (head != AIO_k_PoolNone) SetClassPrev(pool->m_astRecords[head], k);
    pool->m_auwClassHeads[c] = k;
    r.m_ulWord1 |= AIO_k_BlockFree;
    // Only a list that was empty can change the bitmap or the lowest class.
    if (head == AIO_k_PoolNone) {
        pool->m_aulClassBits[c >> 5] |= 1u << (c & 31);
        if (c < pool->m_uwLowestClass) pool->m_uwLowestClass = static_cast<uint16_t>(c);
    }
}

// Looks the class up again from the size, so it must run while the block still has the size it was
// inserted with; otherwise the wrong head and bit would be changed.
void ListRemove(AIO_st_PagePool* pool, uint16_t k) {
    AIO_st_PoolBlock& r = pool->m_astRecords[k];
    const uint32_t c = AIO_fn_ulPoolClassOfPages(Pages(pool, k));
    const uint16_t prev = ClassPrev(r);
    const uint16_t next = ClassNext(r);
    if (prev != AIO_k_PoolNone) {
        SetClassNext(pool->m_astRecords[prev], next);
    } else {
        pool->m_auwClassHeads[c] = next;
    }
    if (next != AIO_k_PoolNone) SetClassPrev(pool->m_astRecords[next], prev);
    SetClassPrev(r, AIO_k_PoolNone);
    SetClassNext(r, AIO_k_PoolNone);
    r.m_ulWord1 &= ~AIO_k_BlockFree;
    if (pool->m_auwClassHeads[c] == AIO_k_PoolNone) {
        pool->m_aulClassBits[c >> 5] &= ~(1u << (c & 31));
        // No class below c was filled, so the search for the new lowest can start just above it.
        if (c == pool->m_uwLowestClass) pool->m_uwLowestClass = static_cast<uint16_t>(NextSetClass(pool, c + 1));
    }
}

// ---- Records -------------------------------------------------------------------------

uint16_t TakeRecord(AIO_st_PagePool* pool) {
    // Spare records are chained through their next field and go first; after that the records not
    // used so far are taken in order. The caller has to handle AIO_k_PoolNone when both run out.
    uint16_t k = pool->m_uwSpare;
    if (k != AIO_k_PoolNone) {
        pool->m_uwSpare = Next(pool->m_astRecords[k]);
    } else if (pool->m_uwUsedRecords < AIO_k_PoolRecordCount) {
        k = pool->m_uwUsedRecords++;
    } else {
        return AIO_k_PoolNone;
    }
    AIO_st_PoolBlock& r = pool->m_astRecords[k];
    r.m_ulWord0 = static_cast<uint32_t>(AIO_k_PoolNone) << 22;
    r.m_ulWord1 = AIO_k_PoolNone | (static_cast<uint32_t>(AIO_k_PoolNone) << 10) |
                  (static_cast<uint32_t>(AIO_k_PoolNone) << 20);
    return k;
}

// Clears the first page and the links, so whatever the caller still needs from the record has to
// be read before this call.
void ReturnRecord(AIO_st_PagePool* pool, uint16_t k) {
    AIO_st_PoolBlock& r = pool->m_astRecords[k];
    r.m_ulWord0 = 0;
    r.m_ulWord1 = pool->m_uwSpare;
    pool->m_uwSpare = k;
}

bool ValidBlock(const AIO_st_PagePool* pool, int32_t k) { return k >= 0 && k < pool->m_uwUsedRecords; }

}  // namespace

// ---- Size rules -------------------------------------------------------------------------

uint32_t AIO_fn_ulPoolRoundPages(uint32_t ulBytes) {
    // The sum is made in 64 bits, as a size near 4 GB would wrap in 32.
    uint32_t p = static_cast<uint32_t>((static_cast<uint64_t>(ulBytes) + AIO_k_PageSize - 1) / AIO_k_PageSize);
    if (p == 0) p = 1;  // a block is never empty
    if (p <= 64) return p;
    // Larger blocks round to coarser steps so that 256 classes reach 960 pages: 65 becomes 66, 193
    // becomes 196 and 449 becomes 456.
    if (p <= 192) return (p + 1) & ~1u;
    if (p <= 448) return (p + 3) & ~3u;
    if (p <= 960) return (p + 7) & ~7u;
    return p;
}

// Sizes that round up to the same page count share a class: 65 and 66 both give 64, 193 to 196
// give 128, and 953 to 960 give 255. Everything above 960 pages shares class 256.
uint32_t AIO_fn_ulPoolClassOfPages(uint32_t p) {
    if (p == 0) return 0;
    if (p <= 64) return p - 1;
    if (p <= 192) return (p + 63) / 2;
    if (p <= 448) return (p + 319) / 4;
    if (p <= 960) return (p + 1087) / 8;
    return 256;
}

uint32_t AIO_fn_ulPoolBlockFirstPage(const AIO_st_PagePool* pstPool, int32_t lBlock) {
    return FirstPage(pstPool->m_astRecords[lBlock]);
}

uint32_t AIO_fn_ulPoolBlockPages(const AIO_st_PagePool* pstPool, int32_t lBlock) {
    return Pages(pstPool, static_cast<uint16_t>(lBlock));
}

bool AIO_fn_bPoolBlockIsFree(const AIO_st_PagePool* pstPool, int32_t lBlock) {
    return (pstPool->m_astRecords[lBlock].m_ulWord1 & AIO_k_BlockFree) != 0;
}

// ---- Life -------------------------------------------------------------------------------

void AIO_fn_vPoolInit(AIO_st_PagePool* pstPool) {
    std::memset(pstPool, 0, sizeof(*pstPool));
    // Only address space is taken here. If this fails the base stays null, AIO_fn_bPoolCommit
    // refuses, and allocations return AIO_k_NoBlock.
    pstPool->m_pucBase = static_cast<uint8_t*>(VirtualAlloc(nullptr, AIO_k_PoolReserveBytes, MEM_RESERVE, PAGE_READWRITE));
    // Zero is a valid record number, so the cleared links and heads must be set to the none value.
    pstPool->m_uwFirst = AIO_k_PoolNone;
    pstPool->m_uwLast = AIO_k_PoolNone;
    pstPool->m_uwSpare = AIO_k_PoolNone;
    for (uint16_t& head : pstPool->m_auwClassHeads) head = AIO_k_PoolNone;
    pstPool->m_uwLowestClass = static_cast<uint16_t>(AIO_k_PoolNoClass);
}

void AIO_fn_vPoolDestroy(AIO_st_PagePool* pstPool) {
    // The range goes back whether or not pages were committed: a reservation
    // alone still holds 30 MB of address space.
    if (pstPool->m_pucBase) VirtualFree(pstPool->m_pucBase, 0, MEM_RELEASE);
    // The records and class lists keep their old contents, so the pool needs AIO_fn_vPoolInit
    // before it is used again.
    pstPool->m_pucBase = nullptr;
    pstPool->m_uwCommitted = 0;
}

bool AIO_fn_bPoolCommit(AIO_st_PagePool* pstPool, uint32_t ulPages) {
    if (!pstPool->m_pucBase) return false;
    uint64_t size = static_cast<uint64_t>(ulPages) * AIO_k_PageSize;
    // A small request commits a whole step, or the rest of the reservation when less than a step
    // remains, so that not every small rise of the top calls the system.
    if (size < AIO_k_PoolCommitStep) {
        const uint64_t left = static_cast<uint64_t>(AIO_k_PoolReservePages - pstPool->m_uwCommitted) * AIO_k_PageSize;
        size = left < AIO_k_PoolCommitStep ? left : AIO_k_PoolCommitStep;
    }
    const uint64_t pages = (size + AIO_k_PageSize - 1) / AIO_k_PageSize;
    if (pages == 0 || pstPool->m_uwCommitted + pages > AIO_k_PoolReservePages) return false;
    // Committed pages are one unbroken run from the base, so the count alone tells where the next
    // ones go.
    void* at = pstPool->m_pucBase + static_cast<size_t>(pstPool->m_uwCommitted) * AIO_k_PageSize;
    if (!VirtualAlloc(at, static_cast<SIZE_T>(pages * AIO_k_PageSize), MEM_COMMIT, PAGE_READWRITE)) return false;
    pstPool->m_uwCommitted = static_cast<uint16_t>(pstPool->m_uwCommitted + pages);
    return true;
}

// ---- Allocation -----------------------------------------------------------------------------

int32_t AIO_fn_lPoolAlloc(AIO_st_PagePool* pool, uint32_t ulBytes) {
    const uint32_t d = AIO_fn_ulPoolRoundPages(ulBytes);
    const uint32_t e = AIO_fn_ulPoolClassOfPages(d);

    uint16_t k = AIO_k_PoolNone;
    if (pool->m_uwLowestClass != AIO_k_PoolNoClass) {
        uint32_t c = NextSetClass(pool, e > pool->m_uwLowestClass ? e : pool->m_uwLowestClass);
        if (e < 256) {
            // A free block left by a split or a merge need not have a rounded size: a 65-page
            // block sits in the class of a 66-page request. Only the head is tested; if it is too
            // small the search moves to a higher class, where each block is large enough.
            if (c == e && Pages(pool, pool->m_auwClassHeads[c]) < d) c = NextSetClass(pool, c + 1);
            if (c != AIO_k_PoolNoClass) k = pool->m_auwClassHeads[c];
        } else if (c == 256) {
            // The last class mixes all sizes above 960 pages, so its list is walked for the first
            // block that fits.
            for (uint16_t b = pool->m_auwClassHeads[256]; b != AIO_k_PoolNone; b = ClassNext(pool->m_astRecords[b])) {
                if (Pages(pool, b) >= d) {
                    k = b;
                    break;
                }
            }
        }
    }

    if (k != AIO_k_PoolNone) {
        const uint32_t pages = Pages(pool, k);
        ListRemove(pool, k);
        if (pages > d) {
            const uint16_t rest = TakeRecord(pool);
            // Without a record for the remainder the block goes back unchanged and the request
            // fails, without trying the top.
            if (rest == AIO_k_PoolNone) {
                ListInsert(pool, k);
                return AIO_k_NoBlock;
            }
            AIO_st_PoolBlock& r = pool->m_astRecords[k];
            AIO_st_PoolBlock& s = pool->m_astRecords[rest];
            const uint16_t oldNext = Next(r);
            // The caller gets the front. Splitting 10 pages at page 20 for a 4-page request puts
            // the remainder at page 24, and linking it in makes the two sizes 4 and 6.
            SetFirstPage(s, FirstPage(r) + d);
            SetPrev(s, k);
            SetNext(s, oldNext);
            SetNext(r, rest);
            if (oldNext != AIO_k_PoolNone) {
                SetPrev(pool->m_astRecords[oldNext], rest);
            } else {
                pool->m_uwLast = rest;
            }
            // Has to follow the linking, since the remainder's class comes from its next link.
            ListInsert(pool, rest);
        }
        return k;
    }

    // From the top.
    if (static_cast<uint32_t>(pool->m_uwCommitted) < pool->m_uwTop + d) {
        if (pool->m_uwTop + d > AIO_k_PoolMaxTopPages) return AIO_k_NoBlock;
        // Asks only for the shortfall: pages left committed by an earlier, higher top are used
        // again.
        if (!AIO_fn_bPoolCommit(pool, pool->m_uwTop + d - pool->m_uwCommitted)) return AIO_k_NoBlock;
    }
    k = TakeRecord(pool);
    if (k == AIO_k_PoolNone) return AIO_k_NoBlock;
    AIO_st_PoolBlock& r = pool->m_astRecords[k];
    SetFirstPage(r, pool->m_uwTop);
    SetPrev(r, pool->m_uwLast);
    if (pool->m_uwLast != AIO_k_PoolNone) SetNext(pool->m_astRecords[pool->m_uwLast], k);
    pool->m_uwLast = k;
    if (pool->m_uwTop == 0) pool->m_uwFirst = k;
    // Until the top moves the new last block measures zero pages; this gives it its d pages.
    pool->m_uwTop = static_cast<uint16_t>(pool->m_uwTop + d);
    return k;
}

// Keeps two rules: no two free blocks are neighbours, and the last block is never free, because
// its pages go back to the top. One merge on each side is therefore enough. An index out of range
// or a block marked free is ignored.
void AIO_fn_vPoolFree(AIO_st_PagePool* pool, int32_t lBlock) {
    if (!ValidBlock(pool, lBlock) || AIO_fn_bPoolBlockIsFree(pool, lBlock)) return;
    uint16_t k = static_cast<uint16_t>(lBlock);
    pool->m_astRecords[k].m_ulWord1 &= ~AIO_k_BlockHeld;

    // Merge into a free block before it.
    const uint16_t prev = Prev(pool->m_astRecords[k]);
    if (prev != AIO_k_PoolNone && AIO_fn_bPoolBlockIsFree(pool, prev)) {
        // Must come before the relinking, which makes the earlier block larger and could change
        // its class.
        ListRemove(pool, prev);
        const uint16_t next = Next(pool->m_astRecords[k]);
        SetNext(pool->m_astRecords[prev], next);
        if (next != AIO_k_PoolNone) {
            SetPrev(pool->m_astRecords[next], prev);
        } else {
            pool->m_uwLast = prev;
        }
        ReturnRecord(pool, k);
        // The earlier record stands for the merged block from here on, as its first page is
        // already the right one.
        k = prev;
    }

    AIO_st_PoolBlock& r = pool->m_astRecords[k];
    const uint16_t next = Next(r);
    if (next == AIO_k_PoolNone) {
        // The last block: the top comes down instead.
        const uint16_t before = Prev(r);
        pool->m_uwLast = before;
        if (before != AIO_k_PoolNone) {
            SetNext(pool->m_astRecords[before], AIO_k_PoolNone);
        } else {
            pool->m_uwFirst = AIO_k_PoolNone;
        }
        // Pages above the new top stay committed. The first page is read before ReturnRecord
        // clears it.
        pool->m_uwTop = static_cast<uint16_t>(FirstPage(r));
        ReturnRecord(pool, k);
        return;
    }
    if (AIO_fn_bPoolBlockIsFree(pool, next)) {
        ListRemove(pool, next);
        const uint16_t after = Next(pool->m_astRecords[next]);
        SetNext(r, after);
        if (after != AIO_k_PoolNone) {
            SetPrev(pool->m_astRecords[after], k);
        } else {
            pool->m_uwLast = k;
        }
        ReturnRecord(pool, next);
    }
    // Both merges are done, so the class is taken from the final size.
    ListInsert(pool, k);
}

// The index is not checked, so a failed allocation's AIO_k_NoBlock must be caught by the caller.
// The held mark stays until AIO_fn_vPoolUnhold or AIO_fn_vPoolFree clears it.
void* AIO_fn_pvPoolAddress(AIO_st_PagePool* pstPool, int32_t lBlock) {
    AIO_st_PoolBlock& r = pstPool->m_astRecords[lBlock];
    r.m_ulWord1 |= AIO_k_BlockHeld;
    return pstPool->m_pucBase + static_cast<size_t>(FirstPage(r)) * AIO_k_PageSize;
}

void AIO_fn_vPoolUnhold(AIO_st_PagePool* pstPool, int32_t lBlock) {
    if (ValidBlock(pstPool, lBlock)) pstPool->m_astRecords[lBlock].m_ulWord1 &= ~AIO_k_BlockHeld;
}
