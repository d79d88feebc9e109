#pragma once
// Small containers the world, object and sequence code share: arrays of
// tagged pairs (a pair whose word has bit 0 set is a removed entry), bitsets,
// flag words, and moves of a growable array from one owner to another.
// Every block comes from the engine heap.
#include <cstdint>

#include "engine/foundation/base/detail/BAS_Array.h"

// ---- Flag words ------------------------------------------------------------------------------
// The word with bit 4 (0x10) cleared or set.
inline uint32_t BAS_fn_ulClearFlag4(uint32_t ulWord) { return ulWord & ~0x10u; }
inline uint32_t BAS_fn_ulSetFlag4(uint32_t ulWord) { return ulWord | 0x10u; }

// ---- Array moves -----------------------------------------------------------------------------
// The destination's block is freed; it takes over the source's block,
// capacity and count; the source is left empty. Moving an array onto itself
// changes nothing.
void BAS_fn_vMoveArray(BAS_st_ArrayBase* pstSource, BAS_st_ArrayBase* pstDestination);

// A record of two leading words and an array.
struct BAS_st_WordsAndArray {
    uint32_t m_aulWords[2];
    BAS_st_ArrayBase m_stArray;
};
// Moves the array field of the source record to the destination record; the
// leading words stay as they are.
void BAS_fn_vMoveArrayField(BAS_st_WordsAndArray* pstSource, BAS_st_WordsAndArray* pstDestination);

// A record of a flag byte, a value and an array.
struct BAS_st_FlaggedArray {
    uint8_t m_ucFlag;
    uint32_t m_ulValue;
    BAS_st_ArrayBase m_stArray;
};
// Flag and value copied, the array moved; the source's flag and value cleared.
void BAS_fn_vMoveFlaggedArray(BAS_st_FlaggedArray* pstDestination, BAS_st_FlaggedArray* pstSource);

// ---- Tagged pair arrays --------------------------------------------------------------------------
// The tagged word is a pointer, or a removed entry when its bit 0 is set.
struct BAS_st_TaggedPair {
    uintptr_t m_ulTagged;
    uint32_t m_ulValue;
};
constexpr uintptr_t BAS_k_PairRemoved = 0x1;

struct BAS_st_PairArray {
    BAS_st_TaggedPair* m_pstData;
    uint32_t m_ulCapacity;
    uint32_t m_ulRemoved;   // removed pairs still in the data
    uint32_t m_ulCount;
    float m_fGrowth;        // 2.0: the capacity factor of the world code's push
    uint32_t m_aulSpare[3];
};

// All fields 0, growth 2.0.
void BAS_fn_vInitPairArray(BAS_st_PairArray* pstArray);
// Frees the data (when there is a capacity); data null.
void BAS_fn_vFreePairArray(BAS_st_PairArray* pstArray);
// Grows the data to n pairs when n exceeds the capacity; never shrinks.
void BAS_fn_vSetPairCapacity(BAS_st_PairArray* pstArray, uint32_t n);
void BAS_fn_vSetPairCapacityAndGrowth(BAS_st_PairArray* pstArray, uint32_t n, float fGrowth);
// Drops the removed pairs, keeping the order of the others; removed count 0.
void BAS_fn_vCompactPairArray(BAS_st_PairArray* pstArray);
// Relocation step: the data pointer, then every pair's word that is a pointer.
void BAS_fn_vRelocatePairArray(BAS_st_PairArray* pstArray);
// Translates one pointer field.
void BAS_fn_vRelocatePointerField(void** ppvField);

// ---- Bitsets ---------------------------------------------------------------------------------------
// Bit i is bit (i mod 8) of byte i / 8.
struct BAS_st_Bitset {
    uint32_t m_ulCount;
    uint8_t* m_pucData;     // ceil(count / 8) bytes; null at count 0
};

// An empty bitset (count 0, no data) on the engine heap.
BAS_st_Bitset* BAS_fn_pstNewBitsetHeader();
// A bitset of n bits, all 0, on the engine heap.
BAS_st_Bitset* BAS_fn_pstNewBitset(uint32_t n);
// n bits, all 0 (the bitset's old data is not looked at).
void BAS_fn_vInitBitset(BAS_st_Bitset* pstBitset, uint32_t n);
void BAS_fn_vClearBitset(BAS_st_Bitset* pstBitset);
// Clears bits first to last (inclusive). A range past the bit count is
// refused, with a message, and nothing is cleared.
void BAS_fn_vClearBitRange(BAS_st_Bitset* pstBitset, uint32_t ulFirst, uint32_t ulLast);
// n bits: the bits below both counts kept, new ones 0; 0 frees the data.
void BAS_fn_vResizeBitset(BAS_st_Bitset* pstBitset, uint32_t n);
// The bits above p move down by one and the count drops by one. A bit past
// the count is refused, with a message.
void BAS_fn_vRemoveBit(BAS_st_Bitset* pstBitset, uint32_t ulBit);
// Frees the data; count 0.
void BAS_fn_vFreeBitsetData(BAS_st_Bitset* pstBitset);
// Frees the data and the bitset itself.
void BAS_fn_vFreeBitset(BAS_st_Bitset* pstBitset);
void BAS_fn_vRelocateBitset(BAS_st_Bitset* pstBitset);
