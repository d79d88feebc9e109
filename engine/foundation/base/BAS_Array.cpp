/*
 * Resizes, searches and edits arrays whose element type is known here only by its byte size, so a
 * caller must pass the same size for an array on each call. Storage comes from the MEM heap, and
 * growth in append, count and move all ends in BAS_fn_vSetCapacityRaw. That call may move the
 * block, so element pointers must be fetched again after it.
 */
#include "engine/foundation/base/detail/BAS_Array.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"

namespace {

unsigned char* Bytes(const BAS_st_ArrayBase* a) { return static_cast<unsigned char*>(a->m_pvData); }

}  // namespace

void BAS_fn_vSetCapacityRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulCapacity) {
    // Rounded so that the block is a whole number of 16-byte units. The byte
    // size is computed wide: a request beyond what the heap can address is an
    // exhausted heap, not a wrapped small block.
    const uint64_t bytes = (uint64_t(ulCapacity) * ulElementSize + 15u) & ~uint64_t(15);
    if (bytes > 0xFFFFFFFFu)
        DBG_fn_vFatal("BAS: out of memory: an array of %u elements of %zu bytes exceeds the engine heap", ulCapacity,
                      ulElementSize);
    // The rounding can give more than was asked: 3 elements of 4 bytes fill a 16-byte unit, so the
    // capacity becomes 4. A request for 0 frees the array and resets its count.
    const uint32_t rounded = ulElementSize ? uint32_t(bytes / ulElementSize) : 0;
    if (rounded == 0) {
        BAS_fn_vFreeArray(pstArray);
        return;
    }
    // Never below the elements in use; nothing to do at the same capacity.
    if (rounded == pstArray->m_ulCapacity || pstArray->m_ulCount > rounded) return;
    const auto size = static_cast<uint32_t>(rounded * ulElementSize);  // at most the rounded bytes above
    pstArray->m_pvData = pstArray->m_pvData ? MEM_fn_pvRealloc(pstArray->m_pvData, size) : MEM_fn_pvAlloc(size);
    pstArray->m_ulCapacity = rounded;
}

void BAS_fn_vGrowCapacityRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulNeeded) {
    if (ulNeeded <= pstArray->m_ulCapacity) return;
    // Doubling keeps repeated appends cheap: a full array of 10 asks for 20 to hold an 11th. An
    // empty array asks for just what is needed.
    uint32_t capacity = pstArray->m_ulCapacity ? pstArray->m_ulCapacity * 2u : ulNeeded;
    if (capacity == 0) capacity = 0xFFFFFFFFu;  // the doubling overflowed
    while (capacity < ulNeeded) {
        capacity *= 2u;
        if (capacity == 0) capacity = 0xFFFFFFFFu;
    }
    BAS_fn_vSetCapacityRaw(pstArray, ulElementSize, capacity);
}

// Elements added by a higher count are not written here, so the caller must fill them. A lower
// count keeps the storage.
void BAS_fn_vSetCountRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulCount) {
    if (pstArray->m_ulCapacity < ulCount) BAS_fn_vSetCapacityRaw(pstArray, ulElementSize, ulCount);
    pstArray->m_ulCount = ulCount;
}

// Returns the address of the new slot for the caller to fill; the next growth may invalidate it.
void* BAS_fn_pAppendRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize) {
    BAS_fn_vGrowCapacityRaw(pstArray, ulElementSize, pstArray->m_ulCount + 1);
    return Bytes(pstArray) + size_t(pstArray->m_ulCount++) * ulElementSize;
}

bool BAS_fn_bFindValueRaw(const BAS_st_ArrayBase* pstArray, size_t ulElementSize, const void* pvValue,
                          uint32_t* pulIndex) {
    const unsigned char* data = Bytes(pstArray);
    // Compares raw bytes, padding included, and returns the first match. The index is left
    // untouched when nothing matches.
    for (uint32_t i = 0; i < pstArray->m_ulCount; ++i)
        if (std::memcmp(data + size_t(i) * ulElementSize, pvValue, ulElementSize) == 0) {
            *pulIndex = i;
            return true;
        }
    return false;
}

void BAS_fn_vSwapRemoveAtRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulIndex) {
    // The last element fills the gap, so order is lost: removing index 1 from A B C D leaves A D
    // C. The index must be below the count.
    const uint32_t last = --pstArray->m_ulCount;
    if (ulIndex == last) return;  // removing the last element only lowers the count
    unsigned char* data = Bytes(pstArray);
    std::memcpy(data + size_t(ulIndex) * ulElementSize, data + size_t(last) * ulElementSize, ulElementSize);
}

void BAS_fn_vMoveElementsRaw(BAS_st_ArrayBase* pstArray, size_t ulElementSize, uint32_t ulDestination,
                             uint32_t ulSource, uint32_t ulCount) {
    // The count can rise here but never falls. With 5 elements, moving 3 from index 2 to 3 raises
    // it to 6 and opens a gap at 2, which still holds its old bytes; after closing a gap the
    // caller lowers the count.
    const uint32_t end = ulDestination + ulCount;
    if (end > pstArray->m_ulCount) {
        if (pstArray->m_ulCapacity < end) BAS_fn_vSetCapacityRaw(pstArray, ulElementSize, end);
        pstArray->m_ulCount = end;
    }
    if (ulCount == 0) return;
    unsigned char* data = Bytes(pstArray);
    std::memmove(data + size_t(ulDestination) * ulElementSize, data + size_t(ulSource) * ulElementSize,
                 size_t(ulCount) * ulElementSize);
}

void BAS_fn_vFreeArray(BAS_st_ArrayBase* pstArray) {
    if (pstArray->m_pvData) MEM_fn_vFree(pstArray->m_pvData);
    pstArray->m_pvData = nullptr;
    pstArray->m_ulCapacity = 0;
    pstArray->m_ulCount = 0;
}

void BAS_fn_vRelocateArrayData(BAS_st_ArrayBase* pstArray) { MEM_fn_vRelocatePointer(&pstArray->m_pvData); }
