// The project record and the world key list on any bytes, delivered as the
// data of one bigfile entry.
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/world/detail/WOR_WorldKeyList.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/world_writers/WorldWriters.h"

namespace ww = worldwriters;

namespace {

constexpr uint32_t kProjectKey = 0x2000000;

int32_t ProjectEntry() {
    // Set-up happens once for the whole run, and later inputs reuse the entry. A negative value
    // means not opened yet, and the caller skips the input if opening fails.
    static int32_t entry = -1;
    if (entry >= 0) return entry;
    bigfilekit::startFuzzLoader();
    LOA_fn_lRegisterLoader(WOR_k_ProjectType, WOR_fn_pLoadProject);
    LOA_fn_lRegisterLoader(WOR_k_WorldKeyListType, WOR_fn_lLoadWorldKeyList);
    // The entry itself is an empty project. The fuzzed bytes take the place of its data on each
    // load.
    entry = bigfilekit::openFuzzBigfile("project", {ww::projectEntry(kProjectKey, {})}, kProjectKey);
    return entry;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    ww::Project full;
    full.defaultWorldKey = 1;
    full.paramTableKey = 2;
    full.preloadKey = 3;
    full.worldListKey = 4;
    full.flags = 5;
    full.key4 = 6;
    full.ids = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    full.key5 = 7;
    full.defaultTextureKey = 8;
    ww::Project three;
    three.defaultWorldKey = 1;
    bigbuild::Entry list;
    list.key = 1;
    list.type = WOR_k_WorldKeyListType;
    list.keys = {9};
    // 1200 bytes of 0x11 make 300 keys of 0x11111111, the very key the fuzz target searches for.
    list.payload.assign(300 * 4, 0x11);
    return {bigbuild::entryData(ww::projectEntry(1, full)), bigbuild::entryData(ww::projectEntry(1, three)),
            bigbuild::entryData(list)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t entry = ProjectEntry();
    if (entry < 0) return 0;
    // A record without room for its first three keys ends the program on
    // purpose; that is not what is fuzzed here.
    if (size >= 16) {
        bigfilekit::loadHandedOver(WOR_fn_pLoadProject, entry, data, size);
        // Outstanding requests are flushed before the manager they may concern is destroyed.
        LOA_fn_vFlush();
        WOR_fn_vDestroyWorldManager(WOR_g_pstWorldManager);
        // The global is cleared so that the next input does not start with a destroyed manager.
        WOR_g_pstWorldManager = nullptr;
    }
    auto* list = static_cast<WOR_st_WorldKeyList*>(bigfilekit::loadHandedOver(WOR_fn_lLoadWorldKeyList, entry, data, size));
    WOR_fn_lFindWorldKey(list, 0x11111111u);
    WOR_fn_vReleaseWorldKeyList(list);
    return 0;
}
