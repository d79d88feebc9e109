// The world-record loaders on bigfiles built with the world writers: the
// world record in each version, its object list, navshape list and settings
// block, the slot records, and damaged records.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/models/static/GRO_StaticGroup.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/detail/WOR_Loaders.h"
#include "engine/game/world/detail/WOR_Restart.h"
#include "engine/game/world/detail/WOR_SlotRecord.h"
#include "engine/game/world/detail/WOR_Tables.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/Kit.h"
#include "tools/light_writers/LightWriter.h"
#include "tools/world_writers/WorldWriters.h"

namespace {

namespace ww = worldwriters;

constexpr uint32_t kWorld = 0x5800;
constexpr uint32_t kObjects = 0x5001;
constexpr uint32_t kNavshapes = 0x5002;
constexpr uint32_t kSettings = 0x5003;
constexpr uint32_t kPackageA = 0x5100;
constexpr uint32_t kPackageB = 0x5101;
constexpr uint32_t kMissing = 0x7777;
// A record type of this test: slot records built from a u16 index.
constexpr uint16_t kSlotType = 0x4A11;
constexpr uint16_t kPackageType = 0x4A12;

uint32_t g_slotLoads = 0;

void* LoadSlot(int32_t entry, const LOA_st_LoadContext&) {
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(BIG_fn_pvReadEntry(entry, &size));
    ByteReader r(bytes, size);
    r.u32();
    const uint16_t index = r.u16();
    ++g_slotLoads;
    return WOR_fn_pstNewSlotRecord(index, 0);
}

// A game object with the identity the record's payload names.
void* LoadObject(int32_t entry, const LOA_st_LoadContext&) {
    uint32_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(BIG_fn_pvReadEntry(entry, &size));
    ByteReader r(bytes, size);
    r.u32();
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(o, r.u32());
    return o;
}

bigbuild::Entry Typed(uint32_t key, uint16_t type, std::vector<uint8_t> payload = {0}) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = std::move(payload);
    return e;
}

// The elements of an engine array, in order.
template <class T> std::vector<T> Items(const BAS_st_Array<T>& a) {
    return std::vector<T>(BAS_fn_pGetData(&a), BAS_fn_pGetData(&a) + a.m_ulCount);
}

// What the loader built for a key of the open bigfile: null when nothing.
void* BuiltFor(uint32_t key) {
    const int32_t e = BIG_fn_lFindKey(BIG_g_pstReader, key);
    EXPECT_GE(e, 0) << std::hex << key << " is in the bigfile";
    return e >= 0 ? BIG_g_pstReader->m_pstEntries[e].m_pvAddress : nullptr;
}

bigbuild::Entry SlotEntry(uint32_t key, uint16_t index) {
    ByteWriter w;
    w.u16(index);
    return Typed(key, kSlotType, w.take());
}

bigbuild::Entry ObjectEntry(uint32_t key, uint32_t identity) {
    ByteWriter w;
    w.u32(identity);
    return Typed(key, ww::kGameObjectType, w.take());
}

// A world of every part, the version and flags chosen by the test.
ww::World FullWorld(uint8_t version) {
    ww::World w;
    w.objectListKey = kObjects;
    w.navshapeListKey = kNavshapes;
    w.settingsKey = kSettings;
    w.version = version;
    w.environmentByte = 0x21;
    w.streamingKey = kMissing;
    w.packageKeys = {kPackageA, kMissing, ww::kNoKey, kPackageB};
    w.bit14Key = 0x1234;
    w.floats = std::vector<float>{1.0f, 2.0f, 3.0f};
    w.firstSubWorldKey = 0xABCD;
    w.environmentObjectKey = 0x600D;
    w.physicsKey = kMissing;
    return w;
}

class WorldLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        StartLoader();
        WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
        g_slotLoads = 0;
        m_path = ::testing::TempDir() + "kolm-world-load-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        // As at shutdown: the current world goes with the manager.
        WOR_g_pstCurrentWorld = nullptr;
        WOR_fn_vDestroyWorldManager(WOR_g_pstWorldManager);
        WOR_g_pstWorldManager = nullptr;
        LOA_fn_vDestroyContext();
        WOR_fn_vFreeRequestKeyLists();
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "objects left after the worlds were released";
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        std::remove(m_path.c_str());
    }
    // The loader with the world loaders, this test's record types and the
    // manager's end-of-loading hook, as the engine's start-up registers them.
    static void StartLoader() {
        LOA_fn_vCreateContext();
        WOR_fn_vRegisterWorldLoaders();
        LOA_fn_lRegisterLoader(kSlotType, LoadSlot);
        LOA_fn_lRegisterLoader(ww::kGameObjectType, LoadObject);
        LOA_fn_lRegisterLoader(kPackageType, LoadSlot);
        LOA_fn_vAddFinishedHook(WOR_fn_vOnLoadsComplete);
    }
    // Everything loaded so far goes; a new manager and loader start.
    static void Restart() {
        WOR_fn_vDestroyWorldManager(WOR_g_pstWorldManager);
        WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
        LOA_fn_vDestroyContext();
        StartLoader();
    }
    void Open(std::vector<bigbuild::Entry> entries) {
        ASSERT_TRUE(bigbuild::writeFile(m_path, bigbuild::build(entries).bytes));
        ASSERT_TRUE(BIG_fn_bOpenRead(m_path.c_str()));
        ASSERT_TRUE(BIG_fn_bReadDirectory());
    }
    WOR_cl_World* Load(uint32_t key, uintptr_t kind = 0) {
        void* world = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, kind, &world);
        LOA_fn_vFlush();
        return static_cast<WOR_cl_World*>(world);
    }
    std::vector<bigbuild::Entry> Parts() {
        ww::Settings settings;
        return {ww::objectListEntry(kObjects, {}), ww::navshapeListEntry(kNavshapes, {}),
                ww::settingsEntry(kSettings, settings), Typed(kPackageA, kPackageType, {0, 0}),
                Typed(kPackageB, kPackageType, {1, 0})};
    }
    // The world kWorld including the given keys, beside two sub-worlds of
    // no parts (0x7001 and 0x7002) and kOtherList, an object list whose
    // loader would take a sub-world's kind for its world.
    static constexpr uint32_t kOtherList = 0x5102;
    void OpenWithSubWorlds(std::vector<uint32_t> includeKeys) {
        ww::World main = FullWorld(3);
        main.includeKeys = std::move(includeKeys);
        ww::World sub = FullWorld(3);
        sub.objectListKey = sub.navshapeListKey = sub.settingsKey = ww::kNoKey;
        auto entries = Parts();
        entries.push_back(ww::objectListEntry(kOtherList, {}));
        entries.push_back(ww::worldEntry(0x7001, sub));
        entries.push_back(ww::worldEntry(0x7002, sub));
        entries.push_back(ww::worldEntry(kWorld, main));
        Open(entries);
    }
    std::string m_path;
};

// ---- World records ------------------------------------------------------------------------------

TEST_F(WorldLoaderTest, EachVersionReadsItsOwnItems) {
    SND_tdstSoundModuleRecord stSoundModule{};
    SND_g_pstSoundModuleRecord = &stSoundModule;
    struct Reset {
        ~Reset() { SND_g_pstSoundModuleRecord = nullptr; }
    } reset;
    for (uint8_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        auto entries = Parts();
        entries.push_back(ww::worldEntry(kWorld + version, FullWorld(version)));
        Open(entries);
        WOR_cl_World* w = Load(kWorld + version);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_ulKey, kWorld + version);
        EXPECT_EQ(w->m_ulKind, 0u);
        EXPECT_EQ(WOR_g_pstWorldManager->m_poNextMainWorld, w);
        EXPECT_EQ(stSoundModule.ulKey, kWorld + version) << "the sound interface hears of the main world";
        // Only version 3 has the environment byte.
        EXPECT_EQ(w->m_ucEnvironmentByte, version >= 3 ? 0x21 : 0xFF);
        // Every key after the streaming key lands where it belongs: version 1
        // does not read one.
        EXPECT_EQ(w->m_ulEnvironmentObjectKey, 0x600Du);
        EXPECT_EQ(w->m_ulFirstSubWorldKey, 0xABCDu);
        ASSERT_EQ(w->m_ulUIPackageCount, 2u) << "keys that are -1 or not in the bigfile are dropped";
        EXPECT_EQ(w->m_aulUIPackageKeys[0], kPackageA);
        EXPECT_EQ(w->m_aulUIPackageKeys[1], kPackageB);
        EXPECT_EQ(w->m_ucLeftOutOfLoadedSet, 0);
        EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, kWorld + version)].m_pvAddress, w);
        Restart();
    }
}

TEST_F(WorldLoaderTest, AnEmptyRecordGivesNoWorld) {
    bigbuild::Entry empty;
    empty.key = kWorld;
    empty.type = ww::kWorldType;
    Open({empty});
    EXPECT_EQ(Load(kWorld), nullptr);
}

TEST_F(WorldLoaderTest, SlotRecordsGoToTheSlotOfTheirIndex) {
    ww::World world = FullWorld(3);
    world.slotKeys = {0x6000, 0x6001, kMissing, 0x6003};
    auto entries = Parts();
    entries.push_back(SlotEntry(0x6000, 7));
    entries.push_back(SlotEntry(0x6001, 0));
    entries.push_back(SlotEntry(0x6003, 3));
    entries.push_back(ww::worldEntry(kWorld, world));
    Open(entries);
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_slotLoads, 3u);
    for (uint32_t index : {0u, 3u, 7u}) {
        SCOPED_TRACE(index);
        ASSERT_NE(w->m_apvSlotRecords[index], nullptr);
        EXPECT_EQ(static_cast<WOR_st_SlotRecord*>(w->m_apvSlotRecords[index])->m_uwIndex, index);
        EXPECT_EQ(w->m_aucSlotUsed[index], 1);
    }
    EXPECT_EQ(w->m_apvSlotRecords[1], nullptr);
    EXPECT_EQ(w->m_apvSlotRecords[2], nullptr);
    EXPECT_EQ(w->m_aucSlotUsed[1], 0);
}

TEST_F(WorldLoaderTest, ALeftOutWorldLoadsNoSlotRecords) {
    ww::World world = FullWorld(3);
    world.leftOut = true;
    world.slotKeys = {0x6000, 0x6001};   // not written: bit 15 says there are none
    auto entries = Parts();
    entries.push_back(SlotEntry(0x6000, 0));
    entries.push_back(SlotEntry(0x6001, 1));
    entries.push_back(ww::worldEntry(kWorld, world));
    Open(entries);
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_ucLeftOutOfLoadedSet, 1);
    EXPECT_EQ(g_slotLoads, 0u);
    for (void* slot : w->m_apvSlotRecords) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(w->m_ulEnvironmentObjectKey, 0x600Du) << "the items after the slot keys are read in place";
}

TEST_F(WorldLoaderTest, MoreThan512SlotRecordsAreCutWithAMessage) {
    ww::World world = FullWorld(3);
    for (uint32_t i = 0; i < 520; ++i) world.slotKeys.push_back(0x10000 + i);
    auto entries = Parts();
    entries.push_back(SlotEntry(0x10000 + 511, 4));
    entries.push_back(SlotEntry(0x10000 + 512, 5));   // beyond the 512: never loaded
    entries.push_back(ww::worldEntry(kWorld, world));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "520 slot records"));
    EXPECT_EQ(g_slotLoads, 1u);
    EXPECT_NE(w->m_apvSlotRecords[4], nullptr);
    EXPECT_EQ(w->m_apvSlotRecords[5], nullptr);
    EXPECT_EQ(w->m_ulEnvironmentObjectKey, 0x600Du);
}

TEST_F(WorldLoaderTest, MoreUIPackagesThanTheWorldHoldsAreCut) {
    ww::World world = FullWorld(3);
    world.packageKeys.clear();
    auto entries = Parts();
    for (uint32_t i = 0; i < WOR_k_UIPackageKeyCount + 2; ++i) {
        world.packageKeys.push_back(0x5200 + i);
        entries.push_back(Typed(0x5200 + i, kPackageType, {uint8_t(i), 0}));
    }
    entries.push_back(ww::worldEntry(kWorld, world));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_ulUIPackageCount, WOR_k_UIPackageKeyCount);
    EXPECT_EQ(w->m_aulUIPackageKeys[WOR_k_UIPackageKeyCount - 1], 0x5200 + WOR_k_UIPackageKeyCount - 1);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "UI packages"));
    EXPECT_EQ(w->m_ulEnvironmentObjectKey, 0x600Du);
}

TEST_F(WorldLoaderTest, TruncatedOrOvercountedRecordsAreRefused) {
    const bigbuild::Entry whole = ww::worldEntry(kWorld, FullWorld(3));
    const std::vector<uint8_t> data = bigbuild::entryData(whole);
    // Every cut of the record, and a key count beyond it, is refused with a
    // message and no world; nothing is read past the record.
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t cut = 1; cut < data.size(); cut += 3) damaged.emplace_back(data.begin(), data.begin() + cut);
    std::vector<uint8_t> overcount = data;
    bigbuild::patchU32(overcount, 0, 0x40000000u);
    damaged.push_back(overcount);
    Open({whole});
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, kWorld);
    for (std::vector<uint8_t>& bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        kit::DbgCapture capture;
        BIG_g_pstReader->m_pvHandedOverData = bytes.data();
        BIG_g_pstReader->m_ulHandedOverSize = static_cast<uint32_t>(bytes.size());
        EXPECT_EQ(WOR_fn_pLoadWorld(entry, {}), nullptr);
        EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
    }
}

// ---- Sub-worlds -----------------------------------------------------------------------------------

TEST_F(WorldLoaderTest, AMainWorldIncludesItsOwnKeysOnlyWithoutStartupKeys) {
    ww::World main = FullWorld(3);
    main.includeKeys = {0x7001, kMissing, 0x7002};
    ww::World sub = FullWorld(3);
    sub.objectListKey = sub.navshapeListKey = sub.settingsKey = ww::kNoKey;
    for (bool startupKeys : {false, true}) {
        SCOPED_TRACE(startupKeys);
        auto entries = Parts();
        entries.push_back(ww::worldEntry(0x7001, sub));
        entries.push_back(ww::worldEntry(0x7002, sub));
        entries.push_back(ww::worldEntry(0x7003, sub));
        entries.push_back(ww::worldEntry(kWorld, main));
        Open(entries);
        WOR_fn_vInitRequestKeyLists();
        if (startupKeys) WOR_fn_vAppendRequestKeyA(0x7003);
        WOR_cl_World* w = Load(kWorld);
        ASSERT_NE(w, nullptr);
        std::vector<uint32_t> keys(w->m_stIncludeKeys.m_ulCount);
        for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = *BAS_fn_pGetElement(&w->m_stIncludeKeys, i);
        if (startupKeys) {
            EXPECT_EQ(keys, std::vector<uint32_t>({0x7003}));
        } else {
            // The key the bigfile does not hold leaves the list (the last takes its place).
            EXPECT_EQ(keys, std::vector<uint32_t>({0x7001, 0x7002}));
        }
        ASSERT_EQ(w->m_stKeptSubWorlds.m_ulCount, keys.size());
        for (uint32_t i = 0; i < keys.size(); ++i) {
            WOR_cl_World* subWorld = *BAS_fn_pGetElement(&w->m_stKeptSubWorlds, i);
            ASSERT_NE(subWorld, nullptr);
            EXPECT_EQ(subWorld->m_ulKey, keys[i]);
            EXPECT_EQ(subWorld->m_ulKind, 2u);
        }
        Restart();
    }
}

// A sub-world is loaded with its kind as the loader's context: a key of the
// include or preload list that names a record of another type (here an
// object list, whose loader would take that number for a world) loads
// nothing and leaves its list, as a missing key does.
TEST_F(WorldLoaderTest, SubWorldKeysOfAnotherTypeLeaveTheirList) {
    OpenWithSubWorlds({0x7001, kOtherList, kMissing});
    WOR_fn_vInitRequestKeyLists();
    WOR_fn_vAppendRequestKeyB(kOtherList);
    WOR_fn_vAppendRequestKeyB(0x7002);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(BuiltFor(kOtherList), nullptr);
    EXPECT_EQ(Items(w->m_stIncludeKeys), std::vector<uint32_t>({0x7001}));
    EXPECT_EQ(Items(w->m_stPreloadKeys), std::vector<uint32_t>({0x7002}));
    ASSERT_EQ(w->m_stKeptSubWorlds.m_ulCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        WOR_cl_World* subWorld = *BAS_fn_pGetElement(&w->m_stKeptSubWorlds, i);
        ASSERT_NE(subWorld, nullptr);
        EXPECT_EQ(subWorld->m_ulKey, i == 0 ? 0x7001u : 0x7002u);
        EXPECT_EQ(subWorld->m_ulKind, 2u);
    }
}

// Physics links are no record of the bigfile: a physics key (here naming
// an object list) loads nothing, and the world keeps no record as its links
// that starting it would edit and its release would free.
TEST_F(WorldLoaderTest, APhysicsKeyLoadsNothingIntoTheWorldsLinks) {
    ww::World main = FullWorld(3);
    main.physicsKey = kOtherList;
    auto entries = Parts();
    entries.push_back(ww::objectListEntry(kOtherList, {}));
    entries.push_back(ww::worldEntry(kWorld, main));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "names physics links (key 00005102)"));
    EXPECT_EQ(w->m_pvPhysicsLinks, nullptr);
    EXPECT_EQ(BuiltFor(kOtherList), nullptr);
}

// A restart loads again each sub-world of the world's lists that is not
// loaded: the keys a script handed to a loaded world were never asked for
// before, and one of another type must load nothing there either.
TEST_F(WorldLoaderTest, ARestartLoadsNoSubWorldKeyOfAnotherType) {
    OpenWithSubWorlds({0x7001});
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    WOR_cl_World* first = *BAS_fn_pGetElement(&w->m_stKeptSubWorlds, 0);
    WOR_fn_vInitRequestKeyLists();
    for (uint32_t key : {0x7001u, kOtherList}) WOR_fn_vAppendRequestKeyA(key);
    for (uint32_t key : {0x7002u, kMissing}) WOR_fn_vAppendRequestKeyB(key);
    WOR_fn_vHandOverRequestKeys(w);
    kit::DbgCapture capture;
    WOR_fn_vRestoreIncludedWorlds(w);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    EXPECT_EQ(BuiltFor(kOtherList), nullptr);
    EXPECT_EQ(Items(w->m_stIncludedWorlds), std::vector<WOR_cl_World*>({first}));
    const std::vector<WOR_cl_World*> kept = Items(w->m_stKeptSubWorlds);
    ASSERT_EQ(kept.size(), 1u) << "the refused and the missing key leave no place";
    EXPECT_EQ(kept[0], BuiltFor(0x7002));
    EXPECT_EQ(kept[0]->m_ulKind, 2u);
}

// ---- Project record ----------------------------------------------------------------------------

TEST_F(WorldLoaderTest, TheProjectWriterMatchesTheProjectLoader) {
    LOA_fn_vDestroyContext();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(ww::kProjectType, WOR_fn_pLoadProject);
    ww::Project project;
    project.defaultWorldKey = kWorld;
    project.flags = 0x55;
    project.key4 = 0x44;
    project.ids = {3, 1, 4};
    project.key5 = 0x45;
    Open({ww::projectEntry(0x2000000, project)});
    void* loaded = nullptr;
    ASSERT_TRUE(LOA_fn_bRequestLoad(0x2000000, 0, 0, &loaded));
    LOA_fn_vFlush();
    ASSERT_EQ(loaded, WOR_g_pstWorldManager);
    const WOR_st_WorldManager* m = WOR_g_pstWorldManager;
    EXPECT_EQ(m->m_ulDefaultWorldKey, kWorld);
    EXPECT_EQ(m->m_ulParamTableKey, ww::kNoKey);
    EXPECT_EQ(m->m_ulFlags, 0x55u);
    EXPECT_EQ(m->m_ulKey4, 0x44u);
    ASSERT_EQ(m->m_uwIdCount, 3u);
    EXPECT_EQ(m->m_auwIds[2], 4u);
    EXPECT_EQ(m->m_ulKey5, 0x45u);
    EXPECT_EQ(m->m_ulDefaultTextureKey, ww::kNoKey);
}

// ---- World start -----------------------------------------------------------------------------------

TEST_F(WorldLoaderTest, StartingAMainWorldIncludesTheWorldsOfItsRecord) {
    ww::World main = FullWorld(3);
    main.includeKeys = {0x7001, 0x7002};
    main.firstSubWorldKey = kMissing;   // not loaded: the start forgets it
    ww::World sub;
    ww::Settings settings;
    settings.pairs.push_back({0x8000, 3.0f});
    auto entries = Parts();
    entries[0] = ww::objectListEntry(kObjects, {{0x8000}, {kMissing}});
    entries[1] = ww::navshapeListEntry(kNavshapes, {kMissing});
    entries[2] = ww::settingsEntry(kSettings, settings);
    entries.push_back(ObjectEntry(0x8000, OBJ_k_Id_Position | OBJ_k_Id_Visual));
    entries.push_back(ww::worldEntry(0x7001, sub));
    entries.push_back(ww::worldEntry(0x7002, sub));
    entries.push_back(ww::worldEntry(kWorld, main));
    Open(entries);
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    WOR_g_pstCurrentWorld = w;
    WOR_fn_vStartWorld();

    EXPECT_EQ(WOR_g_pstWorldManager->m_poNextMainWorld, nullptr);
    EXPECT_EQ(w->m_ulFirstSubWorldKey, ww::kNoKey);
    ASSERT_EQ(w->m_stIncludedWorlds.m_ulCount, 2u);
    EXPECT_EQ((*BAS_fn_pGetElement(&w->m_stIncludedWorlds, 0))->m_ulKey, 0x7001u);
    EXPECT_EQ((*BAS_fn_pGetElement(&w->m_stIncludedWorlds, 1))->m_ulKey, 0x7002u);
    // The refused navshape's slot is gone; the null object's slot became a
    // hole, which the restart at the start closed.
    EXPECT_EQ(w->mo_NavshapeTable.m_ulCount, 0u);
    ASSERT_EQ(w->mo_AllGameObjectTable.m_ulCount, 1u);
    EXPECT_EQ(w->mo_AllGameObjectTable.m_ulHoleCount, 0u);
    EXPECT_FALSE(WOR_fn_bIsHole(WOR_fn_pstPairs(&w->mo_AllGameObjectTable)[0].poObject));
    EXPECT_EQ(w->m_afBandThresholds[0], 4.0f);
    EXPECT_EQ(w->m_afBandThresholds[1], 2.0f);
    // The settings pairs join the activators.
    ASSERT_EQ(w->m_stObjectValuesA.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&w->m_stObjectValuesA, 0)->fValue, 3.0f);
}

// Once its objects are in place, the start asks for the cube-map set of each
// light (the set's key names a variant record whose variant 1 is the set)
// and runs the world's static-group step.
TEST_F(WorldLoaderTest, StartingAWorldRequestsItsLightsCubeMapsAndGroupsItsStaticObjects) {
    constexpr uint32_t kVariants = 0x9000, kSet = 0x9001;
    ww::World main = FullWorld(3);
    auto entries = Parts();
    entries[0] = ww::objectListEntry(kObjects, {{0x8000}});
    entries.push_back(ObjectEntry(0x8000, OBJ_k_Id_Position | OBJ_k_Id_Light));
    entries.push_back(Typed(kSet, lightwriters::kCubeMapSetType, lightwriters::cubeMapSetRecord({})));
    bigbuild::Entry variants;
    variants.key = kVariants;
    variants.payload = lightwriters::variantRecord(kSet);
    entries.push_back(variants);
    entries.push_back(ww::worldEntry(kWorld, main));
    LOA_fn_lRegisterLoader(LIG_k_LightExtraType, LIG_fn_lLoadLightExtra);
    Open(entries);
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->mo_AllGameObjectTable.m_ulCount, 1u);
    LIG_st_Light* light = OBJ_fn_pstGetLight(WOR_fn_pstPairs(&w->mo_AllGameObjectTable)[0].poObject);
    ASSERT_NE(light, nullptr);
    // What the light record's reader gives a cube-map light.
    light->m_ucKind = LIG_k_KindLink;
    light->m_pstExtra = LIG_fn_pstCreateLightExtra();
    light->m_ulCubeMapKey = kVariants;
    EXPECT_EQ(w->m_pvStaticGroupSet, nullptr);
    WOR_g_pstCurrentWorld = w;
    WOR_fn_vStartWorld();
    EXPECT_EQ(light->m_ulCubeMapKey, LIG_k_CubeMapNoKey);
    LOA_fn_vFlush();
    LIG_st_CubeMapSet* set = light->m_pstExtra->m_apstCubeMapSets[0];
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_pstOwner, light);
    EXPECT_EQ(set->m_uwRefCount, 1);
    // Nothing here can be grouped, but the step ran and made the world's set.
    ASSERT_NE(w->m_pvStaticGroupSet, nullptr);
    EXPECT_EQ(static_cast<GRO_st_StaticGroupSet*>(w->m_pvStaticGroupSet)->m_stGroups.m_ulCount, 0u);
}

// ---- Object and navshape lists ---------------------------------------------------------------------

TEST_F(WorldLoaderTest, ObjectListLoadsGameObjectsOnly) {
    ww::World world = FullWorld(3);
    auto entries = Parts();
    // 0x5102 is listed as a game object but is a record of another type;
    // 0x8001, a game object, is listed as another type (a damaged list,
    // named), the package 0x5102 as its own (skipped quietly).
    entries[0] = ww::objectListEntry(
        kObjects, {{0x8000}, {0x8001, 0x1234}, {kMissing}, {0x5102}, {0x8002}, {0x5102, kPackageType}});
    entries.push_back(ObjectEntry(0x8000, OBJ_k_Id_Position | OBJ_k_Id_Matrix));
    entries.push_back(ObjectEntry(0x8001, OBJ_k_Id_Position));
    entries.push_back(ObjectEntry(0x8002, OBJ_k_Id_Position));
    entries.push_back(Typed(0x5102, kPackageType, {0, 0}));
    entries.push_back(ww::worldEntry(kWorld, world));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    const WOR_st_ObjectTable& t = w->mo_AllGameObjectTable;
    ASSERT_EQ(t.m_ulCount, 4u) << "the entry of another type is skipped";
    const WOR_st_TablePair* pairs = WOR_fn_pstPairs(&t);
    ASSERT_NE(pairs[0].poObject, nullptr);
    EXPECT_EQ(pairs[0].ulIdentity, pairs[0].poObject->m_ulIdentity);
    EXPECT_EQ(pairs[0].ulIdentity & OBJ_k_Id_Matrix, OBJ_k_Id_Matrix);
    EXPECT_EQ(pairs[1].poObject, nullptr) << "a key the bigfile does not hold leaves a null slot";
    EXPECT_EQ(pairs[1].ulIdentity, 0u);
    EXPECT_EQ(pairs[2].poObject, nullptr) << "a key naming a record of another type leaves a null slot";
    EXPECT_EQ(pairs[2].ulIdentity, 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    ASSERT_NE(pairs[3].poObject, nullptr);
    EXPECT_EQ(pairs[3].ulIdentity, pairs[3].poObject->m_ulIdentity);
    EXPECT_EQ(BuiltFor(0x5102), nullptr) << "the record named as an object is not built at all";
    size_t listLines = 0;
    for (const std::string& line : capture.lines(DBG_k_Error)) listLines += line.find("Object list:") != std::string::npos;
    EXPECT_EQ(listLines, 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error,
                                 "Object list: entry 1 names game object 00008001 as a record of type 0x1234; it is "
                                 "not loaded"));
}

// The loaders of a world's parts take the world as their context: a part's
// key that names a record of another type must reach no loader at all.
TEST_F(WorldLoaderTest, PartKeysOfAnotherTypeLoadNothing) {
    ww::World world = FullWorld(3);
    world.objectListKey = 0x5102;
    world.navshapeListKey = 0x5103;
    world.settingsKey = 0x5104;
    world.streamingKey = 0x5105;
    auto entries = Parts();
    for (uint32_t key : {0x5102u, 0x5103u, 0x5104u, 0x5105u}) entries.push_back(Typed(key, kPackageType, {0, 0}));
    entries.push_back(ww::worldEntry(kWorld, world));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    for (uint32_t key : {0x5102u, 0x5103u, 0x5104u, 0x5105u}) EXPECT_EQ(BuiltFor(key), nullptr) << std::hex << key;
    EXPECT_EQ(w->m_pvSuperTexture, nullptr);
}

TEST_F(WorldLoaderTest, ObjectListWithMoreEntriesThanKeysIsCut) {
    // Two extra keys make the size claim two entries; the data holds one.
    bigbuild::Entry list = ww::objectListEntry(kObjects, {{0x8000}});
    list.keys.push_back(0x8001);
    list.keys.push_back(0x8002);
    auto entries = Parts();
    entries[0] = list;
    entries.push_back(ObjectEntry(0x8000, OBJ_k_Id_Position));
    entries.push_back(ww::worldEntry(kWorld, FullWorld(3)));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mo_AllGameObjectTable.m_ulCount, 1u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "Object list"));
}

TEST_F(WorldLoaderTest, RefusedNavshapesLeaveFreeSlots) {
    auto entries = Parts();
    entries[1] = ww::navshapeListEntry(kNavshapes, {kMissing, 0x9000 /* not a navshape loader's type */});
    entries.push_back(Typed(0x9000, kPackageType + 1));
    entries.push_back(ww::worldEntry(kWorld, FullWorld(3)));
    Open(entries);
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    const WOR_st_ObjectTable& t = w->mo_NavshapeTable;
    ASSERT_EQ(t.m_ulCount, 2u);
    EXPECT_TRUE(WOR_fn_bIsHole(t.m_ppvData[0]));
    EXPECT_EQ(t.m_ulHoleCount, 1u);
}

// ---- Settings blocks --------------------------------------------------------------------------------

TEST_F(WorldLoaderTest, SettingsInBothLayouts) {
    struct Case {
        uint32_t version;
        bool withPair;
    };
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.version);
        ww::Settings s;
        s.version = c.version;
        s.floats[0] = 5.0f;
        s.floats[1] = 6.0f;
        s.colour = 0x11223344u;
        for (uint32_t i = 0; i < ww::kEnvironmentFloats; ++i) s.environment[i] = float(i) * 0.5f;
        if (c.withPair) s.pairs.push_back({0x8000, 2.5f});
        s.defaultKey = kMissing;
        s.ids[3] = 42;
        s.keys[3] = kMissing;
        const bigbuild::Entry entry = ww::settingsEntry(kSettings, s);
        EXPECT_EQ(ww::recordSize(entry) <= WOR_k_SettingsVersionlessSize, c.version == 0);
        auto entries = Parts();
        entries[2] = entry;
        // The pair names one of the world's own objects: the world holds it,
        // the pair only points at it.
        entries[0] = ww::objectListEntry(kObjects, {{0x8000}});
        entries.push_back(ObjectEntry(0x8000, OBJ_k_Id_Position));
        entries.push_back(ww::worldEntry(kWorld + c.version, FullWorld(3)));
        Open(entries);
        WOR_cl_World* w = Load(kWorld + c.version);
        ASSERT_NE(w, nullptr);
        const WOR_st_SettingsBlock& b = w->m_stSettings;
        EXPECT_EQ(b.ulColor, 0x11223344u);
        // The short layout has no version and no floats: the defaults stay.
        EXPECT_EQ(b.afFloats[0], c.version ? 5.0f : 12.0f);
        EXPECT_EQ(b.afFloats[1], c.version ? 6.0f : 22.0f);
        EXPECT_EQ(b.pstCurrentHolder->m_pstEnvironment->stAmbient.m_aafColors[2][1], 4.5f);
        EXPECT_EQ(b.pstDefaultHolder->m_pstEnvironment->stAmbient.m_aafColors[5][3], 11.5f) << "the default is a copy";
        EXPECT_EQ(b.ulDefaultKey, kMissing);
        EXPECT_EQ(b.astPairs[3].ulId, 42u);
        EXPECT_EQ(b.astPairs[3].ulKey, kMissing);
        EXPECT_EQ(WOR_fn_ulGetSettingsKey(w, 42), kMissing);
        ASSERT_EQ(w->m_stObjectValuesB.m_ulCount, c.withPair ? 1u : 0u);
        if (c.withPair) {
            const WOR_st_ObjectValue* v = BAS_fn_pGetElement(&w->m_stObjectValuesB, 0);
            ASSERT_NE(v->poObject, nullptr);
            EXPECT_EQ(v->poObject, WOR_fn_pstPairs(&w->mo_AllGameObjectTable)[0].poObject);
            EXPECT_EQ(v->poObject->m_uwReferenceCount, 1) << "the pair takes no reference";
            EXPECT_EQ(v->fValue, 2.5f);
        }
        // The release frees the object with the world (the fixture checks
        // that no object is left).
        Restart();
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
    }
}

// The default key and the pairs' keys name fonts: a key naming a record of
// another type (damaged data) loads nothing and takes no reference, which the
// world's release would otherwise give back to that record's owner. The
// object pairs name game objects: one of another type leaves its object null,
// as a missing one does, beside a pair whose object loads.
TEST_F(WorldLoaderTest, SettingsKeysOfAnotherTypeLoadNothing) {
    ww::Settings s;
    s.defaultKey = 0x5102;
    s.ids[3] = 42;
    s.keys[3] = 0x5102;
    s.pairs = {{0x5103, 1.0f}, {0x8000, 2.0f}, {kMissing, 3.0f}};
    auto entries = Parts();
    entries[0] = ww::objectListEntry(kObjects, {{0x8000}});
    entries[2] = ww::settingsEntry(kSettings, s);
    entries.push_back(ObjectEntry(0x8000, OBJ_k_Id_Position));
    entries.push_back(Typed(0x5102, kPackageType, {0, 0}));
    entries.push_back(Typed(0x5103, kPackageType, {0, 0}));
    entries.push_back(ww::worldEntry(kWorld, FullWorld(3)));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_stSettings.ulDefaultKey, 0x5102u) << "the key itself is kept";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type 0x19D4"));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type 0x1C2F"));
    ASSERT_EQ(w->m_stObjectValuesB.m_ulCount, 3u);
    const WOR_st_ObjectValue* v = BAS_fn_pGetElement(&w->m_stObjectValuesB, 0);
    EXPECT_EQ(v[0].poObject, nullptr) << "a record of another type is no object";
    EXPECT_EQ(v[1].poObject, WOR_fn_pstPairs(&w->mo_AllGameObjectTable)[0].poObject);
    EXPECT_EQ(v[2].poObject, nullptr);
    EXPECT_EQ(v[0].fValue, 1.0f);
    EXPECT_EQ(BuiltFor(0x5102), nullptr);
    EXPECT_EQ(BuiltFor(0x5103), nullptr);
    Restart();
}

TEST_F(WorldLoaderTest, AShortSettingsBlockChangesNothing) {
    ww::Settings s;
    s.colour = 0x11223344u;
    bigbuild::Entry entry = ww::settingsEntry(kSettings, s);
    ASSERT_GT(entry.payload.size(), 8u);
    entry.payload.erase(entry.payload.end() - 8, entry.payload.end());
    auto entries = Parts();
    entries[2] = entry;
    entries.push_back(ww::worldEntry(kWorld, FullWorld(3)));
    Open(entries);
    kit::DbgCapture capture;
    WOR_cl_World* w = Load(kWorld);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "Settings block"));
    EXPECT_EQ(w->m_stSettings.ulColor, 0xFF000000u);
    EXPECT_EQ(w->m_stSettings.afFloats[0], 12.0f);
}

// ---- Loader callbacks --------------------------------------------------------------------------------

TEST(WorldLoaderCallbacks, SlotRecordsSortThemselvesAndStrayOnesGo) {
    BAS_fn_vInitScratchArea();
    WOR_cl_World* w = WOR_fn_poNewWorld(1);
    auto make = [](uint16_t index) {
        WOR_st_SlotRecord* r = WOR_fn_pstNewSlotRecord(index, 0);
        r->m_uwReferenceCount = 1;
        return r;
    };
    WOR_st_SlotRecord* a = make(2);
    WOR_st_SlotRecord* b = make(0);
    WOR_st_SlotRecord* c = make(600);
    WOR_st_SlotRecord* d = make(2);   // claims the slot a already holds
    w->m_apvSlotRecords[0] = a;
    w->m_apvSlotRecords[1] = b;
    w->m_apvSlotRecords[3] = c;
    w->m_apvSlotRecords[4] = d;
    kit::DbgCapture capture;
    WOR_fn_vOnSlotRecordsLoaded(reinterpret_cast<uintptr_t>(w), 0, 0, 0);
    EXPECT_EQ(w->m_apvSlotRecords[0], b);
    EXPECT_EQ(w->m_apvSlotRecords[1], nullptr);
    EXPECT_EQ(w->m_apvSlotRecords[2], a);
    EXPECT_EQ(w->m_apvSlotRecords[3], nullptr) << "an index beyond the 512 slots is released";
    EXPECT_EQ(w->m_apvSlotRecords[4], nullptr) << "a second record for one slot is released";
    EXPECT_EQ(w->m_aucSlotUsed[0], 1);
    EXPECT_EQ(w->m_aucSlotUsed[2], 1);
    EXPECT_EQ(w->m_aucSlotUsed[1], 0);
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
    WOR_fn_vReleaseSlotRecord(a);
    WOR_fn_vReleaseSlotRecord(b);
    WOR_fn_vFreeWorldRecord(w);
}

TEST(WorldStartThread, ProcessorFollowsTheThreadCount) {
    struct Case {
        DWORD processors;
        uint32_t expected;
    };
    for (Case c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 3}, Case{8, 3}, Case{16, 3}}) {
        SCOPED_TRACE(c.processors);
        kernel_testing::SetProcessorCount(c.processors);
        THR_fn_vInitThreadTable();
        EXPECT_EQ(WOR_fn_ulStartThreadProcessor(THR_g_ulThreadCount), c.expected);
    }
    kernel_testing::SetProcessorCount(0);
    THR_fn_vFreeThreadIds();
    THR_g_ulThreadCount = 1;
}

}  // namespace
