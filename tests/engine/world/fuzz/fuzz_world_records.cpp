// The world-record loaders (world record, object list, navshape list,
// settings block) on any bytes, delivered as the data of one bigfile entry.
#include <cstdio>
#include <random>
#include <string>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/world/WOR_Loaders.h"
#include "engine/world/WOR_Release.h"
#include "engine/world/WOR_World.h"
#include "engine/world/WOR_WorldManager.h"
#include "tests/kit/fuzz.h"
#include "tools/world_writers/WorldWriters.h"

namespace ww = worldwriters;

namespace {

constexpr uint32_t kWorldKey = 0x5000;

// A loader over a bigfile that holds one world entry; every record the
// loaders ask for is missing from it.
int32_t WorldEntry() {
    // Once the entry is found its index is kept for the whole process, and later inputs skip the
    // setup.
    static int32_t entry = -1;
    if (entry >= 0) return entry;
    BAS_fn_vInitScratchArea();
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    LOA_fn_vCreateContext();
    WOR_fn_vRegisterWorldLoaders();
    // The random part keeps fuzz processes that run side by side from writing the same file.
    const std::string path = "/tmp/kolm-fuzz-world-" + std::to_string(std::random_device{}()) + ".big";
    ww::World world;
    bigbuild::writeFile(path, bigbuild::build({ww::worldEntry(kWorldKey, world)}).bytes);
    BIG_fn_bOpenRead(path.c_str());
    BIG_fn_bReadDirectory();
    // The name can go now, because the reader has the file open and its directory in memory; the
    // entry's data comes from HandOver.
    std::remove(path.c_str());
    entry = BIG_fn_lFindKey(BIG_g_pstReader, kWorldKey);
    return entry;
}

// Stores the pointer without copying, so the bytes must stay valid until the load has read them.
// Each load needs its own call beforehand.
void HandOver(const uint8_t* data, size_t size) {
    BIG_g_pstReader->m_pvHandedOverData = const_cast<uint8_t*>(data);
    BIG_g_pstReader->m_ulHandedOverSize = static_cast<uint32_t>(size);
}

}  // namespace

// One seed for each record shape: three world records (filled, version 1, left out), an object
// list, a navshape list and two settings blocks. The filled world uses the keys 1 to 10 without
// repeats, so no two of its references coincide.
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
    DBG_fn_vSetErrorsQuiet(true);
    const int32_t entry = WorldEntry();
    if (entry < 0) return 0;
    // The manager and the request lists are made anew for each input and torn down at the end, so
    // that a failure does not depend on what earlier inputs left in them.
    WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
    WOR_fn_vInitRequestKeyLists();

    HandOver(data, size);
    WOR_fn_pLoadWorld(entry, 1, 0, 0);
    // The same entry index serves the loads below and the next input, so its address is cleared in
    // between.
    LOA_fn_bClearEntryAddress(entry, BIG_g_pstReader);

    // The three remaining loaders fill an existing world and get its address as their integer user
    // value, so host has to outlive them. They are called directly, which lets one entry stand for
    // all the record kinds.
    WOR_cl_World* host = WOR_fn_poNewWorld(1);
    host->m_uwReferenceCount = 1;
    HandOver(data, size);
    WOR_fn_pLoadObjectList(entry, reinterpret_cast<uintptr_t>(host), 0, 0);
    HandOver(data, size);
    WOR_fn_pLoadNavshapeList(entry, reinterpret_cast<uintptr_t>(host), 0, 0);
    HandOver(data, size);
    WOR_fn_pLoadSettingsBlock(entry, reinterpret_cast<uintptr_t>(host), 0, 0);
    // Flushed before the release, while host and the manager still exist for whatever the flush
    // completes.
    LOA_fn_vFlush();
    WOR_fn_vReleaseWorldAtOnce(host, 0);

    WOR_fn_vDestroyWorldManager(WOR_g_pstWorldManager);
    WOR_g_pstWorldManager = nullptr;
    WOR_fn_vFreeRequestKeyLists();
    return 0;
}
