// The keyed item list loader reads from any entry bytes, in a bigfile holding
// items for its keys to name; whatever it builds is released again.
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/detail/WOR_KeyedItemList.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/world_writers/WorldWriters.h"

namespace {

constexpr uint16_t kilFuzz_ItemType = 0x7A02;

void* kilFuzz_LoadItem(int32_t, const LOA_st_LoadContext&) {
    // Items stay with the loader for the whole run: one small block each.
    void* item = MEM_fn_pvAlloc(8);
    std::memset(item, 0, 8);
    return item;
}

bigbuild::Entry kilFuzz_Item(uint32_t key) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kilFuzz_ItemType;
    e.payload = {1, 2, 3, 4};
    return e;
}

int32_t g_kilFuzzSlot = -1;

void kilFuzzStart() {
    if (LOA_g_pstLoader) return;
    bigfilekit::startFuzzLoader();
    LOA_fn_lRegisterLoader(WOR_k_KeyedItemListType, WOR_fn_pstLoadKeyedItemList);
    LOA_fn_lRegisterLoader(kilFuzz_ItemType, kilFuzz_LoadItem);
    g_kilFuzzSlot = bigfilekit::openFuzzBigfile(
        "keyed-items", {kilFuzz_Item(0x10), kilFuzz_Item(0x11), worldwriters::keyedItemListEntry(0x40, {0, {0x10}})},
        0x40);
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    return {bigbuild::entryData(worldwriters::keyedItemListEntry(0x40, {1, {0x10, 0x11, 0x12}})),
            bigbuild::entryData(worldwriters::keyedItemListEntry(0x40, {0, {}}))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kilFuzzStart();
    if (g_kilFuzzSlot < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    void* record = bigfilekit::loadHandedOver(WOR_fn_pstLoadKeyedItemList, g_kilFuzzSlot, bytes.data(), bytes.size());
    LOA_fn_vFlush();
    if (auto* list = static_cast<WOR_st_KeyedItemList*>(record)) {
        for (uint16_t i = 0; i < list->m_uwEntryCount; ++i) (void)list->m_ppvEntries[i];
        COL_fn_vReleaseCollisionModel(list);
    }
    return 0;
}
