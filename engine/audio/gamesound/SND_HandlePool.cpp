/*
 * Hands out fixed-size elements by index or address from a pool that grows by adding blocks, so
 * growth does not move elements already given out. Free elements form a list through their first
 * word, each holding the index of the next, and an index at or past m_uwSize ends it. Taking pops
 * the head or extends the end; giving back pushes onto the head and from time to time sorts the
 * list, so that low indices are used again first. The handle functions at the end apply this to
 * one shared table of 32-bit words. No lock is taken here.
 */
#include "engine/audio/gamesound/detail/SND_HandlePool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/base/BAS.h"

SND_st_HandlePool SND_g_stHandleTable = {{}, 4, 0, 0, 0, 0, 0, 1};

namespace {

// Values above this go to the radix sort.
constexpr uint32_t kPoolSmallSort = 59;
// Free indices sorted in a stack buffer up to this many (4,096 bytes).
constexpr uint32_t kPoolStackIndices = 2048;

// Blocks follow each other without gaps in the index, so the last one gives the total: a block
// starting at 8 with 8 elements means a capacity of 16.
uint32_t PoolCapacityOf(const SND_st_HandlePool* p) {
    const uint32_t n = p->m_stBlocks.m_ulCount;
    if (n == 0) return 0;
    const SND_st_PoolBlock* last = BAS_fn_pGetElement(&p->m_stBlocks, n - 1);
    return last->m_ulFirst + last->m_ulCount;
}

// Gives the word that links a free element to the next. The index must be below m_uwSize, or the
// result is null and must not be read.
uint32_t* PoolWord(const SND_st_HandlePool* p, uint32_t index) {
    return static_cast<uint32_t*>(SND_fn_pPoolElement(p, index));
}

// Makes room for one more element at the end; false when the pool is at its limit.
bool PoolRoomForOne(SND_st_HandlePool* p) {
    if (p->m_uwSize < p->m_uwCapacity) return true;
    if (p->m_uwSize >= SND_k_PoolMaxElements) {
        DBG_fn_vError("sound pool: all %u elements are in use; nothing more can be taken\n", SND_k_PoolMaxElements);
        return false;
    }
    // The capacity doubles, and an empty pool asks for one element, which is rounded up to four.
    // The product is computed in 32 bits and capped at the pool's limit afterwards.
    SND_fn_vSetPoolCapacity(p, p->m_uwCapacity ? p->m_uwCapacity * 2u : p->m_uwSize + 1u);
    return p->m_uwSize < p->m_uwCapacity;
}

}  // namespace

// An element has at least 4 bytes, as it must hold a free-list link. Blocks the pool already has
// are forgotten, not freed.
void SND_fn_vInitPool(SND_st_HandlePool* p, uint32_t ulElementSize) {
    *p = SND_st_HandlePool{{}, std::max<uint32_t>(ulElementSize, 4), 0, 0, 0, 0, 0, 1};
}

void SND_fn_vFreePool(SND_st_HandlePool* p) {
    for (uint32_t i = 0; i < p->m_stBlocks.m_ulCount; ++i)
        MEM_fn_vFree(BAS_fn_pGetElement(&p->m_stBlocks, i)->m_pucData);
    BAS_fn_vFreeArray(&p->m_stBlocks);
    // The element size survives, so the pool can be filled again without further set-up.
    SND_fn_vInitPool(p, p->m_ulElementSize);
}

void SND_fn_vSetPoolCapacity(SND_st_HandlePool* p, uint32_t n) {
    if (n == 0) {
        SND_fn_vFreePool(p);
        return;
    }
    // Rounded up to a multiple of four, so 5 becomes 8 and 8 stays 8, then capped.
    n = std::min<uint32_t>((n + 3u) & ~3u, SND_k_PoolMaxElements);
    const uint32_t capacity = PoolCapacityOf(p);
    if (n > capacity) {
        // Only the difference is allocated, as a block of its own: going from 8 to 16 adds 8
        // elements starting at index 8, and pointers into the first block stay valid.
        const uint32_t added = n - capacity;
        auto* data = static_cast<uint8_t*>(MEM_fn_pvAlloc(size_t(added) * p->m_ulElementSize));
        std::memset(data, 0, size_t(added) * p->m_ulElementSize);
        *BAS_fn_pAppend(&p->m_stBlocks) = SND_st_PoolBlock{data, capacity, added};
    } else {
        // Whole blocks past both the new capacity and the elements in use go.
        const uint32_t keep = std::max<uint32_t>(n, p->m_uwSize);
        // With blocks starting at 0, 8 and 16, a request for 4 and 9 elements in use, keep is 9:
        // the block at 16 is freed, and the one at 8 stays because it holds element 8. The
        // capacity ends at 16, not 4.
        while (p->m_stBlocks.m_ulCount) {
            SND_st_PoolBlock* last = BAS_fn_pGetElement(&p->m_stBlocks, p->m_stBlocks.m_ulCount - 1);
            if (last->m_ulFirst < keep) break;
            MEM_fn_vFree(last->m_pucData);
            --p->m_stBlocks.m_ulCount;
        }
    }
    p->m_uwCapacity = static_cast<uint16_t>(PoolCapacityOf(p));
}

void SND_fn_vReservePool(SND_st_HandlePool* p, uint32_t n) {
    if (n <= p->m_uwCapacity) return;
    // Only grows. From a capacity of 8, a request for 20 tries 16 and settles on 32.
    uint32_t capacity = p->m_uwCapacity ? p->m_uwCapacity * 2u : n;
    while (capacity < n) capacity *= 2u;
    SND_fn_vSetPoolCapacity(p, capacity);
}

uint32_t SND_fn_ulPoolTake(SND_st_HandlePool* p) {
    uint32_t index;
    // A head below the size means that a free element exists. It is handed out uncleared, with the
    // old link still in its first word.
    if (p->m_ulFreeHead < p->m_uwSize) {
        index = p->m_ulFreeHead;
        p->m_ulFreeHead = *PoolWord(p, index);
    } else {
        if (!PoolRoomForOne(p)) return SND_k_NoHandle;
        index = p->m_uwSize++;
        // The list is empty here, so the head moves along with the size; otherwise the element
        // just taken would look free.
        p->m_ulFreeHead = p->m_uwSize;
    }
    ++p->m_ulInUse;
    p->m_ulHighWater = std::max(p->m_ulHighWater, p->m_ulInUse);
    return index;
}

void* SND_fn_pPoolAppend(SND_st_HandlePool* p) {
    if (!PoolRoomForOne(p)) return nullptr;
    // The free list ends at the size: its end marker follows the new end, or
    // the new element would read as free.
    const uint32_t index = p->m_uwSize++;
    if (p->m_ulFreeHead >= index) {
        p->m_ulFreeHead = p->m_uwSize;
    } else {
        // With size 5 and free elements 2 and 4, the links run 2, 4, 5. Appending index 5 walks to
        // element 4 and changes its link from 5 to 6. The step limit ends the walk if the links
        // form a loop.
        uint32_t last = p->m_ulFreeHead;
        for (uint32_t steps = 0; *PoolWord(p, last) < index && steps < index; ++steps) last = *PoolWord(p, last);
        *PoolWord(p, last) = p->m_uwSize;
    }
    return SND_fn_pPoolElement(p, index);
}

void* SND_fn_pPoolElement(const SND_st_HandlePool* p, uint32_t ulIndex) {
    if (ulIndex >= p->m_uwSize) return nullptr;
    // Blocks are in index order: the last one starting at or before the index.
    uint32_t lo = 0, hi = p->m_stBlocks.m_ulCount;
    // With blocks starting at 0, 8 and 16, index 10 first moves lo to 1, then hi to 2. Block 1 is
    // chosen, and the element lies at offset 2 in it.
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (BAS_fn_pGetElement(&p->m_stBlocks, mid)->m_ulFirst <= ulIndex)
            lo = mid;
        else
            hi = mid;
    }
    const SND_st_PoolBlock* b = BAS_fn_pGetElement(&p->m_stBlocks, lo);
    return b->m_pucData + size_t(ulIndex - b->m_ulFirst) * p->m_ulElementSize;
}

// Turns an address back into an index. It must point at the start of an element below m_uwSize; an
// address inside an element, past the size or outside the blocks gives SND_k_NoHandle.
uint32_t SND_fn_ulPoolIndexOf(const SND_st_HandlePool* p, const void* pvElement) {
    const auto* a = static_cast<const uint8_t*>(pvElement);
    for (uint32_t i = 0; i < p->m_stBlocks.m_ulCount; ++i) {
        const SND_st_PoolBlock* b = BAS_fn_pGetElement(&p->m_stBlocks, i);
        const size_t bytes = size_t(b->m_ulCount) * p->m_ulElementSize;
        if (a < b->m_pucData || a >= b->m_pucData + bytes) continue;
        const size_t offset = static_cast<size_t>(a - b->m_pucData);
        if (offset % p->m_ulElementSize) return SND_k_NoHandle;
        const uint32_t index = b->m_ulFirst + static_cast<uint32_t>(offset / p->m_ulElementSize);
        return index < p->m_uwSize ? index : SND_k_NoHandle;
    }
    return SND_k_NoHandle;
}

void SND_fn_vPoolGiveBack(SND_st_HandlePool* p, void* pvElement) {
    const uint32_t index = SND_fn_ulPoolIndexOf(p, pvElement);
    if (index == SND_k_NoHandle || p->m_ulInUse == 0) {
        DBG_fn_vError("sound pool: %p is not an element in use; nothing given back\n", pvElement);
        return;
    }
    const uint32_t oldHead = p->m_ulFreeHead;
    *static_cast<uint32_t*>(pvElement) = oldHead;
    p->m_ulFreeHead = index;
    // The list stays sorted only if the new head is below the old one: giving back 3 before 5
    // keeps the order, giving back 7 breaks it. With an empty list the old head is the size, so
    // any index passes.
    p->m_ucSorted = (p->m_ucSorted && index < oldHead) ? 1 : 0;
    --p->m_ulInUse;
    // Sorting waits until the number in use reaches a multiple of the period, which spreads its
    // cost over many calls.
    if (!p->m_ucSorted && p->m_ulInUse % SND_k_PoolSortPeriod == 0) SND_fn_vSortPoolFreeList(p);
}

void SND_fn_vSortPoolFreeList(SND_st_HandlePool* p) {
    const uint32_t size = p->m_uwSize;
    // The number of free elements bounds both the buffer and the walk. Indices fit 16 bits because
    // m_uwSize does.
    const uint32_t most = size > p->m_ulInUse ? size - p->m_ulInUse : 0;
    uint16_t stackBuffer[kPoolStackIndices];
    uint16_t* free = stackBuffer;
    if (most > kPoolStackIndices) {
        free = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * most));
        if (!free) DBG_fn_vFatal("sound pool: no memory to sort %u free elements\n", most);
    }
    // Bounded by the free count: a damaged list cannot loop.
    uint32_t n = 0;
    for (uint32_t i = p->m_ulFreeHead; i < size && n < most; i = *PoolWord(p, i))
        free[n++] = static_cast<uint16_t>(i);
    if (n >= 2) {
        if (n <= kPoolSmallSort)
            OBJ_fn_vSortByKey16(free, n);
        else
            OBJ_fn_vRadixSort16(free, n);
    }
    // For free elements 7, 2 and 5 in a pool of size 9, the head becomes 2 and the links 5, 7 and
    // 9. With no free element the head is the size, which is the empty list.
    p->m_ulFreeHead = n ? free[0] : size;
    for (uint32_t k = 0; k < n; ++k) *PoolWord(p, free[k]) = k + 1 < n ? free[k + 1] : size;
    if (free != stackBuffer) std::free(free);
    p->m_ucSorted = 1;
}

void SND_fn_vRelocatePool(SND_st_HandlePool* p) {
    // The array of blocks comes first, as the data pointers updated below are stored in it.
    BAS_fn_vRelocateArrayData(&p->m_stBlocks);
    for (uint32_t i = 0; i < p->m_stBlocks.m_ulCount; ++i)
        MEM_fn_vRelocate(BAS_fn_pGetElement(&p->m_stBlocks, i)->m_pucData);
}

// ---- The sound handle table ----------------------------------------------------------------------

void SND_fn_vReserveArray4c(uint32_t n) { SND_fn_vSetPoolCapacity(&SND_g_stHandleTable, n); }
// Unlike SND_fn_vReserveArray4c, which can shrink the table and frees it for 0, this never reduces
// the capacity.
void SND_fn_vReserveHandles(uint32_t n) { SND_fn_vReservePool(&SND_g_stHandleTable, n); }
uint32_t SND_fn_ulTakeHandle() { return SND_fn_ulPoolTake(&SND_g_stHandleTable); }

uint32_t* SND_fn_pTakeHandleEntry() {
    const uint32_t index = SND_fn_ulTakeHandle();
    return index == SND_k_NoHandle ? nullptr : SND_fn_pHandleEntry(index);
}

// Overwrites the old free-list link that a reused entry still carries, so a new entry starts as
// 0xFFFFFFFF.
uint32_t* SND_fn_pNewHandleEntry() {
    uint32_t* entry = SND_fn_pTakeHandleEntry();
    if (entry) *entry = 0xFFFFFFFFu;
    return entry;
}

void SND_fn_vGiveBackHandle(uint32_t* pulEntry) { SND_fn_vPoolGiveBack(&SND_g_stHandleTable, pulEntry); }

void SND_fn_vClearAndGiveBackHandle(uint32_t* pulEntry) {
    // Only an entry of the table is written to.
    if (SND_fn_ulPoolIndexOf(&SND_g_stHandleTable, pulEntry) != SND_k_NoHandle) *pulEntry = 0xFFFFFFFFu;
    SND_fn_vGiveBackHandle(pulEntry);
}

uint32_t SND_fn_ulHandleCount() { return SND_g_stHandleTable.m_ulInUse; }

uint32_t* SND_fn_pHandleEntry(uint32_t ulIndex) {
    return static_cast<uint32_t*>(SND_fn_pPoolElement(&SND_g_stHandleTable, ulIndex));
}

uint32_t* SND_fn_pAppendHandleEntry() { return static_cast<uint32_t*>(SND_fn_pPoolAppend(&SND_g_stHandleTable)); }

// The output is written only when the word and the 16 bytes after it are all present; on failure
// the caller's value stays as it was.
bool SND_fn_bReadHandleRecord(ByteReader* pstStream, uint32_t* pulOut) {
    const uint32_t word = pstStream->u32();
    pstStream->skip(16);
    if (!pstStream->ok()) return false;
    *pulOut = word;
    return true;
}
