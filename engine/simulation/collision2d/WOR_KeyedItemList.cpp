#include "engine/simulation/collision2d/WOR_KeyedItemList.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG_Bigfile.h"
#include "engine/foundation/bigfile/LOA_Loader.h"

WOR_st_KeyedItemList* WOR_fn_pstReadKeyedItemList(const uint8_t* pucData, uint32_t ulSize, bool bRequest) {
    if (!pucData) return nullptr;
    ByteReader in(pucData, ulSize);
    const uint32_t keyCount = in.u32();
    if (!in.ok() || keyCount > in.remaining() / 4) {
        DBG_fn_vError("Keyed item list: the record cannot hold its list of %u keys\n", keyCount);
        return nullptr;
    }
    in.skip(size_t(keyCount) * 4);
    const uint16_t itemCount = in.u16();
    const uint16_t secondCount = in.u16();
    if (!in.ok() || itemCount > in.remaining() / 4) {
        DBG_fn_vError("Keyed item list: the record cannot hold its %u item keys\n", unsigned(itemCount));
        return nullptr;
    }
    WOR_st_KeyedItemList* list = COL_fn_pstNewCollisionModel(itemCount);
    // The first item is the default; the second count is only kept.
    list->m_uwDefaultIndex = 0;
    list->m_uwSecondCount = secondCount;
    for (uint16_t i = 0; i < itemCount; ++i) {
        const uint32_t key = in.u32();
        // Items are shared records; the list does not hold a reference of its own.
        if (bRequest) LOA_fn_bRequestLoad(key, 0, WOR_k_KeyedItemRequestUser, &list->m_ppvEntries[i]);
    }
    return list;
}

void* WOR_fn_pstLoadKeyedItemList(int32_t lEntry, uintptr_t, uintptr_t, uintptr_t) {
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(BIG_fn_pvReadEntry(lEntry, &size));
    return WOR_fn_pstReadKeyedItemList(data, size, true);
}
