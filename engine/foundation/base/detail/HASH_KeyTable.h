#pragma once
// Key hash table: maps a 32-bit key to the index of an element in an array
// of fixed-size records that the table does not own. Slots hold only element
// indexes; a lookup reads the key back from the element itself.
//
// Buckets are 32 bytes: a home count and seven slots. A pair that finds its
// home bucket full goes to one of the next 31 buckets (wrapping from the last
// to bucket 0); its slot records that distance, and the home count lets a
// lookup stop as soon as every pair of its home has been seen.
//
// The table takes no lock: callers serialise insertions and removals against
// lookups. Only creation and destruction touch the engine heap.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t HASH_k_EmptySlot = 0xFFFFFFFFu;
constexpr uint32_t HASH_k_SlotsPerBucket = 7;
constexpr uint32_t HASH_k_MaxDistance = 32;          // buckets visited from the home
constexpr uint32_t HASH_k_DistanceShift = 23;        // slot bits 23..31: distance
constexpr uint32_t HASH_k_IndexMask = 0x7FFFFFu;     // slot bits 0..22: element index
constexpr uint32_t HASH_k_MaxElements = 0x800000u;   // element indexes stay below 2^23
constexpr uint32_t HASH_k_MinBucketCount = 2048;

struct HASH_st_Bucket {
    int32_t m_lHomeCount;                          // pairs whose home is this bucket, wherever they lie
    uint32_t m_aulSlots[HASH_k_SlotsPerBucket];    // HASH_k_EmptySlot, or (distance << 23) | index
};
static_assert(sizeof(HASH_st_Bucket) == 32, "a bucket is a count and seven slots");

struct HASH_st_KeyTable {
    void* m_pvElements;          // first element of the indexed array; not owned
    uint32_t m_ulElementSize;    // bytes from one element to the next
    uint32_t m_ulKeyOffset;      // offset of the 32-bit key inside an element
    uint32_t m_ulBucketCount;    // power of two, at least 2048
    HASH_st_Bucket* m_pstBuckets;  // engine heap
};

// The home bucket's hash of a key (before masking by the bucket count).
inline uint32_t HASH_fn_ulHash(uint32_t ulKey) {
    uint32_t h = ulKey;
    h += ~(h << 15);
    h ^= h >> 10;
    h += h << 3;
    h ^= h >> 6;
    h += ~(h << 11);
    h ^= h >> 16;
    return h;
}

// Builds the table for about lExpectedCount elements (2048 buckets at least,
// doubled while below a quarter of the expected count). A table that still
// holds buckets is released first, so a table can be rebuilt in place (a
// new table must therefore start zeroed: HASH_st_KeyTable t{}).
// The element size is the stride of the indexed array (the bigfile passes
// its directory entry's size).
void HASH_fn_vCreate(HASH_st_KeyTable* pstTable, int32_t lExpectedCount, void* pvElements, uint32_t ulKeyOffset,
                     uint32_t ulElementSize);

// Releases the buckets and clears the pointer; nothing when already released.
void HASH_fn_vDestroy(HASH_st_KeyTable* pstTable);

// Stores (key, element index); a key inserted twice is stored twice. When the
// 32 buckets from the home are all full, or the index does not fit a slot,
// the pair is not stored: the failure goes to the error channel and the
// result is false.
bool HASH_fn_bInsertKey(HASH_st_KeyTable* pstTable, uint32_t ulKey, uint32_t ulIndex);

// The rest of a lookup's walk, from the bucket after the home on, with
// lRemaining pairs of that home not yet seen (HASH_fn_lFindKey's slow side).
int32_t HASH_fn_lFindKeyPastHome(const HASH_st_KeyTable* pstTable, uint32_t ulKey, uint32_t ulHome,
                                 int32_t lRemaining);

// Element index stored for the key (the first in scan order), or -1 (also
// for a table without buckets).
//
// Almost every lookup ends in the home bucket, so that part is inline: the
// pairs of this home there are exactly the slots below 1 << 23 (distance 0;
// an empty slot is above), and the pass over the seven slots is short enough
// for the processor to overlap the element reads of successive lookups.
inline int32_t HASH_fn_lFindKey(const HASH_st_KeyTable* pstTable, uint32_t ulKey) {
    const HASH_st_Bucket* buckets = pstTable->m_pstBuckets;
    if (!buckets) return -1;
    const uint32_t home = HASH_fn_ulHash(ulKey) & (pstTable->m_ulBucketCount - 1);
    const HASH_st_Bucket& bucket = buckets[home];
    int32_t remaining = bucket.m_lHomeCount;
    if (remaining <= 0) return -1;
    const unsigned char* keys = static_cast<const unsigned char*>(pstTable->m_pvElements) + pstTable->m_ulKeyOffset;
    const size_t stride = pstTable->m_ulElementSize;
#pragma GCC unroll 7
    for (uint32_t s = 0; s < HASH_k_SlotsPerBucket; ++s) {
        const uint32_t slot = bucket.m_aulSlots[s];
        if (slot >= (1u << HASH_k_DistanceShift)) continue;  // empty, or a pair of another home
        uint32_t elementKey;
        std::memcpy(&elementKey, keys + size_t(slot) * stride, sizeof elementKey);
        if (elementKey == ulKey) return int32_t(slot);
        if (--remaining == 0) return -1;
    }
    return HASH_fn_lFindKeyPastHome(pstTable, ulKey, home, remaining);
}

// Removes the pair (key, element index); nothing when it is absent. The
// result is the index removed, or -1.
int32_t HASH_fn_lRemoveKey(HASH_st_KeyTable* pstTable, uint32_t ulKey, uint32_t ulIndex);

// Relocation step after a heap compaction: translates the element array and
// bucket pointers; with bClear every bucket is emptied (for tables whose keys
// are addresses that the compaction changed: the owner inserts again).
void HASH_fn_vRelocate(HASH_st_KeyTable* pstTable, bool bClear);
