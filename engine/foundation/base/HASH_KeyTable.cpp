#include "engine/foundation/base/detail/HASH_KeyTable.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

namespace {

void ClearBuckets(HASH_st_KeyTable* t) {
    for (uint32_t b = 0; b < t->m_ulBucketCount; ++b) {
        t->m_pstBuckets[b].m_lHomeCount = 0;
        for (uint32_t& slot : t->m_pstBuckets[b].m_aulSlots) slot = HASH_k_EmptySlot;
    }
}

uint32_t ElementKey(const HASH_st_KeyTable* t, uint32_t index) {
    uint32_t key;
    std::memcpy(&key,
                static_cast<const unsigned char*>(t->m_pvElements) + size_t(index) * t->m_ulElementSize +
                    t->m_ulKeyOffset,
                sizeof key);
    return key;
}

uint32_t HomeOf(const HASH_st_KeyTable* t, uint32_t key) { return HASH_fn_ulHash(key) & (t->m_ulBucketCount - 1); }

// Walks the pairs of the key's home in scan order (distance, then slot) from
// distance `first` on, with `remaining` pairs of that home still unseen, and
// calls match(slot) on each; stops at the first true (returning its bucket
// and slot) or when the count of unmatched pairs runs out.
template <class Match>
bool FindSlot(const HASH_st_KeyTable* t, uint32_t home, uint32_t first, int32_t remaining, Match match,
              uint32_t* bucketOut, uint32_t* slotOut) {
    if (remaining <= 0) return false;
    const uint32_t mask = t->m_ulBucketCount - 1;
    for (uint32_t d = first; d < HASH_k_MaxDistance; ++d) {
        const uint32_t b = (home + d) & mask;
        const HASH_st_Bucket& bucket = t->m_pstBuckets[b];
        for (uint32_t s = 0; s < HASH_k_SlotsPerBucket; ++s) {
            const uint32_t slot = bucket.m_aulSlots[s];
            // Empty slots and pairs of other homes are skipped without reading
            // an element: an empty slot's distance field (511) matches no
            // distance, so one test covers both.
            static_assert((HASH_k_EmptySlot >> HASH_k_DistanceShift) >= HASH_k_MaxDistance);
            if ((slot >> HASH_k_DistanceShift) != d) continue;
            if (match(slot & HASH_k_IndexMask)) {
                *bucketOut = b;
                *slotOut = s;
                return true;
            }
            if (--remaining == 0) return false;
        }
    }
    return false;
}

}  // namespace

void HASH_fn_vCreate(HASH_st_KeyTable* pstTable, int32_t lExpectedCount, void* pvElements, uint32_t ulKeyOffset,
                     uint32_t ulElementSize) {
    if (pstTable->m_pstBuckets) HASH_fn_vDestroy(pstTable);
    pstTable->m_pvElements = pvElements;
    pstTable->m_ulElementSize = ulElementSize;
    pstTable->m_ulKeyOffset = ulKeyOffset;
    pstTable->m_ulBucketCount = HASH_k_MinBucketCount;
    // More elements than a slot can index cannot be stored anyway; capping the
    // request keeps the bucket array's byte size within the heap's range.
    if (lExpectedCount > int32_t(HASH_k_MaxElements)) {
        DBG_fn_vError("HASH: a table for %d elements exceeds the %u an index can name; sized for %u",
                      lExpectedCount, HASH_k_MaxElements, HASH_k_MaxElements);
        lExpectedCount = int32_t(HASH_k_MaxElements);
    }
    const int32_t quarter = lExpectedCount / 4;
    while (int64_t(pstTable->m_ulBucketCount) < quarter) pstTable->m_ulBucketCount *= 2;
    pstTable->m_pstBuckets =
        static_cast<HASH_st_Bucket*>(MEM_fn_pvAlloc(pstTable->m_ulBucketCount * uint32_t(sizeof(HASH_st_Bucket))));
    ClearBuckets(pstTable);
}

void HASH_fn_vDestroy(HASH_st_KeyTable* pstTable) {
    if (!pstTable->m_pstBuckets) return;
    MEM_fn_vFree(pstTable->m_pstBuckets);
    pstTable->m_pstBuckets = nullptr;
}

bool HASH_fn_bInsertKey(HASH_st_KeyTable* pstTable, uint32_t ulKey, uint32_t ulIndex) {
    if (!pstTable->m_pstBuckets) {
        DBG_fn_vError("HASH: key 0x%08X inserted into a table without buckets; not stored", ulKey);
        return false;
    }
    if (ulIndex >= HASH_k_MaxElements) {
        DBG_fn_vError("HASH: element index %u of key 0x%08X does not fit a slot (limit %u); not stored", ulIndex,
                      ulKey, HASH_k_MaxElements);
        return false;
    }
    const uint32_t home = HomeOf(pstTable, ulKey);
    const uint32_t mask = pstTable->m_ulBucketCount - 1;
    for (uint32_t d = 0; d < HASH_k_MaxDistance; ++d) {
        HASH_st_Bucket& bucket = pstTable->m_pstBuckets[(home + d) & mask];
        for (uint32_t& slot : bucket.m_aulSlots) {
            if (slot != HASH_k_EmptySlot) continue;
            slot = (d << HASH_k_DistanceShift) + ulIndex;
            ++pstTable->m_pstBuckets[home].m_lHomeCount;
            return true;
        }
    }
    // The home count is only raised for a stored pair, so lookups of this
    // home keep stopping early.
    DBG_fn_vError("HASH: no free slot within %u buckets of the home of key 0x%08X; element %u not stored",
                  HASH_k_MaxDistance, ulKey, ulIndex);
    return false;
}

int32_t HASH_fn_lFindKeyPastHome(const HASH_st_KeyTable* pstTable, uint32_t ulKey, uint32_t ulHome,
                                 int32_t lRemaining) {
    uint32_t bucket, slot;
    if (!FindSlot(pstTable, ulHome, 1, lRemaining,
                  [&](uint32_t index) { return ElementKey(pstTable, index) == ulKey; }, &bucket, &slot))
        return -1;
    return int32_t(pstTable->m_pstBuckets[bucket].m_aulSlots[slot] & HASH_k_IndexMask);
}

int32_t HASH_fn_lRemoveKey(HASH_st_KeyTable* pstTable, uint32_t ulKey, uint32_t ulIndex) {
    if (!pstTable->m_pstBuckets) return -1;
    const uint32_t home = HomeOf(pstTable, ulKey);
    uint32_t bucket, slot;
    if (!FindSlot(pstTable, home, 0, pstTable->m_pstBuckets[home].m_lHomeCount,
                  [&](uint32_t index) { return index == ulIndex; }, &bucket, &slot))
        return -1;
    pstTable->m_pstBuckets[bucket].m_aulSlots[slot] = HASH_k_EmptySlot;
    --pstTable->m_pstBuckets[home].m_lHomeCount;
    return int32_t(ulIndex);
}

void HASH_fn_vRelocate(HASH_st_KeyTable* pstTable, bool bClear) {
    MEM_fn_vRelocate(pstTable->m_pvElements);
    MEM_fn_vRelocate(pstTable->m_pstBuckets);
    if (bClear && pstTable->m_pstBuckets) ClearBuckets(pstTable);
}
