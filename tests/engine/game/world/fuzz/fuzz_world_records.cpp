// The world-record loaders (world record, object list, navshape list,
// settings block) on any bytes, delivered as the data of one bigfile entry.
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_Release.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/world_writers/WorldWriters.h"

namespace ww = worldwriters;

namespace {

constexpr uint32_t kWorldKey = 0x5000;

// A loader over a bigfile that holds one world entry; every record the
// loaders ask for is missing from it.
int32_t WorldEntry() {
    // The loader, object tables and bigfile are set up on the first call and shared by all later
    // inputs.
    static int32_t entry = -1;
    if (entry >= 0) return entry;
    bigfilekit::startFuzzLoader();
    // The object tables are set up before the world loaders are registered, so they are ready when
    // a record is first read.
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    WOR_fn_vRegisterWorldLoaders();
    entry = bigfilekit::openFuzzBigfile("world", {ww::worldEntry(kWorldKey, ww::World{})}, kWorldKey);
    return entry;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    ww::World full;
    full.includeKeys = {1, 2};
    full.preloadKeys = {3};
    full.slotKeys = {4, 5};
    full.packageKeys = {6};
    full.bit14Key = 7;
    full.floats = std::vector<float>{1, 2, 3};
    full.firstSubWorldKey = 8;
    full.environmentObjectKey = 9;
    full.physicsKey = 10;
    ww::World v1;
    // The seeds vary the version, the left-out flag and the optional parts, so that the fuzzer
    // starts beyond the loaders' first branches.
    v1.version = 1;
    ww::World leftOut;
    leftOut.leftOut = true;
    ww::Settings shortSettings;
    shortSettings.version = 0;
    ww::Settings pairs;
    pairs.pairs = {{1, 1.0f}, {2, 2.0f}};
    return {bigbuild::entryData(ww::worldEntry(1, full)),
            bigbuild::entryData(ww::worldEntry(1, v1)),
            bigbuild::entryData(ww::worldEntry(1, leftOut)),
            bigbuild::entryData(ww::objectListEntry(1, {{1}, {2, 0x1234}, {3}})),
            bigbuild::entryData(ww::navshapeListEntry(1, {1, 2})),
            bigbuild::entryData(ww::settingsEntry(1, shortSettings)),
            bigbuild::entryData(ww::settingsEntry(1, pairs))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t entry = WorldEntry();
    if (entry < 0) return 0;
    // Manager and request lists are made anew for each input, so nothing one input leaves in them
    // affects the next.
    WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    WOR_fn_vInitRequestKeyLists();

    bigfilekit::loadHandedOver(WOR_fn_pLoadWorld, entry, data, size, 1);
    // The entry's address is cleared after the world load, because the loaders below run on the
    // same entry.
    LOA_fn_bClearEntryAddress(entry, BIG_g_pstReader);

    WOR_cl_World* host = WOR_fn_poNewWorld(1);
    // The world starts with a count of 0, so the one reference that the release below gives up is
    // set by hand.
    host->m_uwReferenceCount = 1;
    for (LOA_tdpfn_Loader loader : {WOR_fn_pLoadObjectList, WOR_fn_pLoadNavshapeList, WOR_fn_pLoadSettingsBlock})
        bigfilekit::loadHandedOver(loader, entry, data, size, reinterpret_cast<uintptr_t>(host));
    LOA_fn_vFlush();
    // The host is released only after the flush, because the loaders were given its address, and
    // before the manager is destroyed.
    WOR_fn_vReleaseWorldAtOnce(host, 0);

    WOR_fn_vDestroyWorldManager(WOR_g_pstWorldManager);
    WOR_g_pstWorldManager = nullptr;
    WOR_fn_vFreeRequestKeyLists();
    return 0;
}
