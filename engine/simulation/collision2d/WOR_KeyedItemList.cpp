#include "engine/simulation/collision2d/detail/WOR_KeyedItemList.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

WOR_st_KeyedItemList* WOR_fn_pstReadKeyedItemList(LOA_cl_Record& roRecord, bool bRequest) {
    if (!roRecord.ok()) {
        if (roRecord.empty()) DBG_fn_vError("Keyed item list: the entry is empty\n");
        return nullptr;
    }
    ByteReader& in = roRecord.data();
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

void* WOR_fn_pstLoadKeyedItemList(int32_t lEntry, const LOA_st_LoadContext&) {
    // Item keys are read between requests, which may start reads into the
    // reader's buffer: the record keeps its own copy.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, WOR_k_KeyedItemListType, "Keyed item list", LOA_k_RecordCopy);
    return WOR_fn_pstReadKeyedItemList(record, true);
}
