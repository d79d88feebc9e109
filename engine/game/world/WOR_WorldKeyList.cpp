/*
 * Loads, searches and releases a fixed-size list of world keys, and turns a key's slot in it into
 * a bit mask. The slot number links the two: the search returns it and the mask functions set the
 * bit for it. Unfilled slots hold 0xFFFFFFFF.
 */
#include "engine/game/world/detail/WOR_WorldKeyList.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

void* WOR_fn_lLoadWorldKeyList(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, WOR_k_WorldKeyListType, "World key list", LOA_k_RecordView);
    auto* list = static_cast<WOR_st_WorldKeyList*>(MEM_fn_pvAlloc(sizeof(WOR_st_WorldKeyList)));
    list->uwReferenceCount = 0;
    list->uwReserved = 0;
    for (uint32_t& key : list->aulKeys) key = 0xFFFFFFFFu;
    // A record that cannot be opened still yields a list, with no keys in it.
    if (!record.ok()) return list;
    ByteReader& in = record.data();
    // A short record leaves the remaining slots at 0xFFFFFFFF; a trailing part under four bytes is
    // not read.
    for (uint32_t i = 0; i < WOR_k_WorldListCount && in.remaining() >= 4; ++i) list->aulKeys[i] = in.u32();
    return list;
}

void WOR_fn_vReleaseWorldKeyList(WOR_st_WorldKeyList* list) {
    if (!list) return;
    // Counts of 0 and 1 both free the list, so a new list that nobody counted can be released
    // directly.
    if (list->uwReferenceCount > 1) {
        --list->uwReferenceCount;
        return;
    }
    // The loader must drop the address before the memory goes, or it would still name a freed
    // list.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(list, BIG_g_pstReader);
    MEM_fn_vFree(list);
}

// Returns the first matching slot or -1. Searching for 0xFFFFFFFF finds the first unfilled slot.
int32_t WOR_fn_lFindWorldKey(const WOR_st_WorldKeyList* list, uint32_t key) {
    if (!list) return -1;
    for (uint32_t i = 0; i < WOR_k_WorldListCount; ++i)
        if (list->aulKeys[i] == key) return int32_t(i);
    return -1;
}

WOR_st_WorldKeyList* WOR_fn_pstNewWorldKeyList() {
    auto* list = static_cast<WOR_st_WorldKeyList*>(MEM_fn_pvAlloc(sizeof(WOR_st_WorldKeyList)));
    list->uwReferenceCount = 0;
    list->uwReserved = 0;
    WOR_fn_vClearWorldKeyList(list);
    return list;
}

void WOR_fn_vClearWorldKeyList(WOR_st_WorldKeyList* list) {
    if (!list) return;
    for (uint32_t& key : list->aulKeys) key = 0xFFFFFFFFu;
}

// A listed key gives only its own bit, while an unlisted key or a null list gives a mask with all
// bits set.
void WOR_fn_vWorldKeyMask(uint32_t mask[WOR_k_WorldMaskWords], const WOR_st_WorldKeyList* list, uint32_t key) {
    const int32_t slot = WOR_fn_lFindWorldKey(list, key);
    for (uint32_t i = 0; i < WOR_k_WorldMaskWords; ++i) mask[i] = slot < 0 ? 0xFFFFFFFFu : 0u;
    if (slot >= 0) WOR_fn_vSetWorldMaskBit(mask, uint32_t(slot));
}

void WOR_fn_vCopyWorldMask(uint32_t destination[WOR_k_WorldMaskWords], const uint32_t source[WOR_k_WorldMaskWords]) {
    for (uint32_t i = 0; i < WOR_k_WorldMaskWords; ++i) destination[i] = source[i];
}

void WOR_fn_vSetWorldMaskBit(uint32_t mask[WOR_k_WorldMaskWords], uint32_t slot) {
    if (slot >= WOR_k_WorldListCount) return;
    mask[WOR_fn_ulWorldMaskWord(slot)] |= WOR_fn_ulWorldMaskBit(slot);
}
