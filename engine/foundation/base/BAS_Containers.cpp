/*
 * Transfers array storage between headers, manages arrays of tagged pairs, and packs bits eight to
 * a byte, with bit i at position i % 8 of byte i / 8. A moved array has one owner at a time: the
 * destination drops its old block and the source ends empty. Removed pairs are only marked until a
 * compaction drops them. The relocation functions pass the stored pointers on to MEM.
 */
#include "engine/foundation/base/detail/BAS_Containers.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

// ---- Array moves ---------------------------------------------------------------------------------

void BAS_fn_vMoveArray(BAS_st_ArrayBase* pstSource, BAS_st_ArrayBase* pstDestination) {
    // Without this test, moving an array onto itself would free its storage and leave it empty.
    if (pstSource == pstDestination) return;
    BAS_fn_vFreeArray(pstDestination);
    *pstDestination = *pstSource;
    *pstSource = BAS_st_ArrayBase{nullptr, 0, 0};
}

void BAS_fn_vMoveArrayField(BAS_st_WordsAndArray* pstSource, BAS_st_WordsAndArray* pstDestination) {
    BAS_fn_vMoveArray(&pstSource->m_stArray, &pstDestination->m_stArray);
}

// The destination comes first here, the reverse of BAS_fn_vMoveArray.
void BAS_fn_vMoveFlaggedArray(BAS_st_FlaggedArray* pstDestination, BAS_st_FlaggedArray* pstSource) {
    // On a move onto itself, the resets at the end would wipe the flag and value that should stay.
    if (pstSource == pstDestination) return;
    pstDestination->m_ucFlag = pstSource->m_ucFlag;
    pstDestination->m_ulValue = pstSource->m_ulValue;
    BAS_fn_vMoveArray(&pstSource->m_stArray, &pstDestination->m_stArray);
    pstSource->m_ulValue = 0;
    pstSource->m_ucFlag = 0;
}

// ---- Tagged pair arrays --------------------------------------------------------------------------

void BAS_fn_vInitPairArray(BAS_st_PairArray* a) {
    *a = BAS_st_PairArray{nullptr, 0, 0, 0, 2.0f, {0, 0, 0}};
}

void BAS_fn_vFreePairArray(BAS_st_PairArray* a) {
    if (a->m_ulCapacity != 0) MEM_fn_vFree(a->m_pstData);
    a->m_pstData = nullptr;
}

void BAS_fn_vSetPairCapacity(BAS_st_PairArray* a, uint32_t n) {
    // Capacity only grows, and to exactly n; the growth factor plays no part here.
    if (n <= a->m_ulCapacity) return;
    const size_t bytes = size_t(n) * sizeof(BAS_st_TaggedPair);
    a->m_pstData = static_cast<BAS_st_TaggedPair*>(a->m_pstData ? MEM_fn_pvRealloc(a->m_pstData, bytes)
                                                                 : MEM_fn_pvAlloc(bytes));
    a->m_ulCapacity = n;
}

void BAS_fn_vSetPairCapacityAndGrowth(BAS_st_PairArray* a, uint32_t n, float fGrowth) {
    BAS_fn_vSetPairCapacity(a, n);
    a->m_fGrowth = fGrowth;
}

// Packs the unmarked pairs forward in their order. The write index never passes the read index, so
// it works in place: with pairs 1 and 3 of five marked, 0, 2 and 4 remain and the count becomes 3.
void BAS_fn_vCompactPairArray(BAS_st_PairArray* a) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < a->m_ulCount; ++i)
        if (!(a->m_pstData[i].m_ulTagged & BAS_k_PairRemoved)) a->m_pstData[kept++] = a->m_pstData[i];
    a->m_ulCount = kept;
    a->m_ulRemoved = 0;
}

void BAS_fn_vRelocatePointerField(void** ppvField) { MEM_fn_vRelocatePointer(ppvField); }

void BAS_fn_vRelocatePairArray(BAS_st_PairArray* a) {
    // The storage pointer goes first because the loop reads the pairs through it.
    MEM_fn_vRelocate(a->m_pstData);
    for (uint32_t i = 0; i < a->m_ulCount; ++i) {
        uintptr_t& word = a->m_pstData[i].m_ulTagged;
        // A removed pair's word carries the mark, so it is not passed on as an address.
        if (word & BAS_k_PairRemoved) continue;
        void* p = reinterpret_cast<void*>(word);
        MEM_fn_vRelocatePointer(&p);
        word = reinterpret_cast<uintptr_t>(p);
    }
}

// ---- Bitsets ---------------------------------------------------------------------------------------

namespace {

// Rounds up to whole bytes: 8 bits take 1 byte, 9 take 2.
uint32_t BitsetBytes(uint32_t bits) { return (bits + 7u) / 8u; }

// Both ends are included, and last must lie inside the allocated bytes.
void BitsetClearBits(BAS_st_Bitset* b, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i <= last; ++i) b->m_pucData[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
}

}  // namespace

BAS_st_Bitset* BAS_fn_pstNewBitsetHeader() {
    auto* b = static_cast<BAS_st_Bitset*>(MEM_fn_pvAlloc(sizeof(BAS_st_Bitset)));
    b->m_ulCount = 0;
    b->m_pucData = nullptr;
    return b;
}

BAS_st_Bitset* BAS_fn_pstNewBitset(uint32_t n) {
    BAS_st_Bitset* b = BAS_fn_pstNewBitsetHeader();
    BAS_fn_vInitBitset(b, n);
    return b;
}

// Overwrites the header without freeing anything, so b must not already own bits.
void BAS_fn_vInitBitset(BAS_st_Bitset* b, uint32_t n) {
    b->m_ulCount = n;
    b->m_pucData = n ? static_cast<uint8_t*>(MEM_fn_pvAlloc(BitsetBytes(n))) : nullptr;
    if (n) std::memset(b->m_pucData, 0, BitsetBytes(n));
}

void BAS_fn_vClearBitset(BAS_st_Bitset* b) {
    if (b->m_pucData) std::memset(b->m_pucData, 0, BitsetBytes(b->m_ulCount));
}

void BAS_fn_vClearBitRange(BAS_st_Bitset* b, uint32_t ulFirst, uint32_t ulLast) {
    // An inverted range is ignored silently, while one that runs past the end is refused whole,
    // not cut to fit.
    if (ulFirst > ulLast) return;
    if (ulLast >= b->m_ulCount) {
        DBG_fn_vError("bitset: bits %u to %u lie past its %u bits; nothing cleared\n", ulFirst, ulLast,
                      b->m_ulCount);
        return;
    }
    BitsetClearBits(b, ulFirst, ulLast);
}

void BAS_fn_vResizeBitset(BAS_st_Bitset* b, uint32_t n) {
    if (n == 0) {
        BAS_fn_vFreeBitsetData(b);
        return;
    }
    // Without data there are no old bits to keep, whatever the count says.
    const uint32_t old = b->m_pucData ? b->m_ulCount : 0;
    b->m_pucData = static_cast<uint8_t*>(b->m_pucData ? MEM_fn_pvRealloc(b->m_pucData, BitsetBytes(n))
                                                      : MEM_fn_pvAlloc(BitsetBytes(n)));
    if (n > old) {
        // The new bytes are uninitialised, and the old last byte may carry
        // bits past the old count.
        std::memset(b->m_pucData + BitsetBytes(old), 0, BitsetBytes(n) - BitsetBytes(old));
        // Growing from 10 to 20 bits zeroes byte 2 above and clears bits 10 to 15 here. Such stale
        // bits can remain after a shrink, which lowers the count without clearing what lies past
        // it.
        if (old % 8) BitsetClearBits(b, old, std::min(n, (old / 8 + 1) * 8) - 1);
    }
    b->m_ulCount = n;
}

void BAS_fn_vRemoveBit(BAS_st_Bitset* b, uint32_t ulBit) {
    if (ulBit >= b->m_ulCount) {
        DBG_fn_vError("bitset: bit %u lies past its %u bits; nothing removed\n", ulBit, b->m_ulCount);
        return;
    }
    // Shifts each later bit down by one: removing bit 1 from 1, 0, 1, 1 (bit 0 first) gives 1, 1,
    // 1. The vacated last bit is then cleared, and the storage keeps its size.
    for (uint32_t i = ulBit; i + 1 < b->m_ulCount; ++i) {
        const uint32_t next = (b->m_pucData[(i + 1) / 8] >> ((i + 1) % 8)) & 1u;
        b->m_pucData[i / 8] = static_cast<uint8_t>((b->m_pucData[i / 8] & ~(1u << (i % 8))) | next << (i % 8));
    }
    const uint32_t last = b->m_ulCount - 1;
    b->m_pucData[last / 8] &= static_cast<uint8_t>(~(1u << (last % 8)));
    b->m_ulCount = last;
}

void BAS_fn_vFreeBitsetData(BAS_st_Bitset* b) {
    MEM_fn_vFree(b->m_pucData);
    b->m_pucData = nullptr;
    b->m_ulCount = 0;
}

// Frees the header as well, so it suits bitsets from BAS_fn_pstNewBitset; for a header held inside
// another object, BAS_fn_vFreeBitsetData frees the bits alone.
void BAS_fn_vFreeBitset(BAS_st_Bitset* b) {
    if (!b) return;
    if (b->m_ulCount != 0 || b->m_pucData) MEM_fn_vFree(b->m_pucData);
    MEM_fn_vFree(b);
}

void BAS_fn_vRelocateBitset(BAS_st_Bitset* b) { MEM_fn_vRelocate(b->m_pucData); }
