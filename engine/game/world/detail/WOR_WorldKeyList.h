#pragma once
// The world key list (type 0x56EC): the keys of the game's worlds, one slot
// each, so that a set of loaded worlds can be kept as a 256-bit mask. The
// project names one; the world manager holds it.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t WOR_k_WorldKeyListType = 0x56EC;
constexpr uint32_t WOR_k_WorldListCount = 256;

struct WOR_st_WorldKeyList {
    uint16_t uwReferenceCount;
    uint16_t uwReserved;
    uint32_t aulKeys[WOR_k_WorldListCount];   // 0xFFFFFFFF: free slot
};

// Loader of type 0x56EC: a new list (reference count 0, every slot free)
// whose slots take the record's payload words in order, at most 256.
void* WOR_fn_lLoadWorldKeyList(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Reference count - 1; at 0 the loader forgets the list and it is freed.
void WOR_fn_vReleaseWorldKeyList(WOR_st_WorldKeyList* list);
// Slot of the key, scanning from slot 0; -1 when absent.
int32_t WOR_fn_lFindWorldKey(const WOR_st_WorldKeyList* list, uint32_t key);

// ---- Masks of loaded worlds: one bit per slot, bit i in word i / 32 ----------------
constexpr uint32_t WOR_k_WorldMaskWords = WOR_k_WorldListCount / 32;
// A new list on the engine heap: reference count 0, every slot free.
WOR_st_WorldKeyList* WOR_fn_pstNewWorldKeyList();
// Every slot free again.
void WOR_fn_vClearWorldKeyList(WOR_st_WorldKeyList* list);
// Only the bit of the key's slot; all 256 bits when the key is absent (or
// there is no list).
void WOR_fn_vWorldKeyMask(uint32_t aulMask[WOR_k_WorldMaskWords], const WOR_st_WorldKeyList* list, uint32_t key);
void WOR_fn_vCopyWorldMask(uint32_t aulDestination[WOR_k_WorldMaskWords], const uint32_t aulSource[WOR_k_WorldMaskWords]);
inline uint32_t WOR_fn_ulWorldMaskWord(uint32_t slot) { return slot / 32; }
inline uint32_t WOR_fn_ulWorldMaskBit(uint32_t slot) { return 1u << (slot % 32); }
// Sets the bit of a slot; a slot of 256 or more sets nothing.
void WOR_fn_vSetWorldMaskBit(uint32_t aulMask[WOR_k_WorldMaskWords], uint32_t slot);
