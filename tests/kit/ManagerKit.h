#pragma once
// A bigfile with a project record, its world list, two main worlds and three
// sub-worlds, opened through the loader with the engine's handlers; the first
// main world is loaded as the current world, as the start-up does.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/world_writers/WorldWriters.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ProgramTablesKit.h"

namespace managerkit {

constexpr uint32_t kProject = 0x2000000;
constexpr uint32_t kWorldList = 0x560;
constexpr uint32_t kMainA = 0xA00;
constexpr uint32_t kMainB = 0xB00;
constexpr uint32_t kSub0 = 0xC00;
constexpr uint32_t kSub1 = 0xC01;
constexpr uint32_t kSub2 = 0xC02;
constexpr uint32_t kAbsent = 0xEEE;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;
// Slots of the world list: the loaded-world set has one bit per slot.
constexpr uint32_t kListKeys[] = {kMainA, kMainB, kSub0, kSub1, kSub2};

inline bigbuild::Entry WorldListEntry(uint32_t key, const std::vector<uint32_t>& worlds) {
    ByteWriter w;
    for (uint32_t k : worlds) w.u32(k);
    bigbuild::Entry e;
    e.key = key;
    e.type = WOR_k_WorldKeyListType;
    e.payload = w.take();
    return e;
}

class Manager : public ::testing::Test {
protected:
    // The service tables as the program fills them, so that the modules
    // below the world module reach it as in the running program.
    servicekit::ProgramTables m_programTables;

    void SetUp() override {
        BAS_fn_vInitScratchArea();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        LOA_fn_vCreateContext();
        // The registrations of the engine's start, in its order.
        LOA_fn_lRegisterLoader(WOR_k_ProjectType, WOR_fn_pLoadProject);
        LOA_fn_vAddFinishedHook(WOR_fn_vOnLoadsComplete);
        LOA_fn_lRegisterLoader(WOR_k_WorldKeyListType, WOR_fn_lLoadWorldKeyList);
        WOR_fn_vRegisterWorldLoaders();
        m_previousCalibration = TIM_g_pstCalibration;
        m_calibration.m_ulTicksPerSecond = 3000000000u;
        m_calibration.m_ulTicksPerMicrosecond = 3000;
        TIM_g_pstCalibration = &m_calibration;
        m_path = kit::ScratchPath("world-manager.big");
    }

    void TearDown() override {
        // The shutdown's order: the current world at once, then the manager.
        if (WOR_g_pstCurrentWorld) WOR_fn_vReleaseWorldAtOnce(WOR_g_pstCurrentWorld, 1);
        WOR_g_pstCurrentWorld = nullptr;
        if (WOR_g_pstWorldManager) WOR_fn_vDestroyWorldManager(WOR_g_pstWorldManager);
        EXPECT_EQ(WOR_g_pstWorldManager, nullptr);
        WOR_fn_vFreeRequestKeyLists();
        EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u) << "objects left after the worlds were released";
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        LIG_fn_vFreeLightTable();
        LOA_fn_vDestroyContext();
        BAS_fn_vFreeScratchArea();
        TIM_g_pstCalibration = m_previousCalibration;
        std::remove(m_path.c_str());
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }

    // The project, its world list, the worlds, plus any extra entries.
    void Open(std::vector<bigbuild::Entry> extra = {}) {
        worldwriters::Project project;
        project.defaultWorldKey = kMainA;
        project.worldListKey = kWorldList;
        std::vector<bigbuild::Entry> entries = {worldwriters::projectEntry(kProject, project),
                                                WorldListEntry(kWorldList, {std::begin(kListKeys), std::end(kListKeys)})};
        for (uint32_t key : kListKeys) {
            const auto it = m_worlds.find(key);
            entries.push_back(worldwriters::worldEntry(key, it == m_worlds.end() ? worldwriters::World{} : it->second));
            if (m_gaps.count(key)) entries.back().gapBefore = m_gaps[key];
        }
        for (bigbuild::Entry& e : extra) entries.push_back(std::move(e));
        ASSERT_TRUE(bigbuild::writeFile(m_path, bigbuild::build(entries).bytes));
        ASSERT_TRUE(BIG_fn_bOpenRead(m_path.c_str()));
        ASSERT_TRUE(BIG_fn_bReadDirectory());
    }

    // Open, then what the start-up does before the first frame: the project
    // record replaces the default manager, the cross-world flag goes, and the
    // start world is loaded as the current world.
    void Start(std::vector<bigbuild::Entry> extra = {}) {
        Open(std::move(extra));
        WOR_g_pstWorldManager = WOR_fn_poNewWorldManager();
        ASSERT_TRUE(LOA_fn_bRequestLoad(kProject, LOA_k_AddReference, 0,
                                        reinterpret_cast<void**>(&WOR_g_pstWorldManager)));
        LOA_fn_vFlush();
        ASSERT_NE(WOR_g_pstWorldManager, nullptr);
        WOR_g_pstWorldManager->m_bCrossWorld = 0;
        ASSERT_TRUE(LOA_fn_bRequestLoad(kMainA, LOA_k_AddReference, 0, reinterpret_cast<void**>(&WOR_g_pstCurrentWorld)));
        LOA_fn_vFlush();
        ASSERT_NE(WOR_g_pstCurrentWorld, nullptr);
        WOR_g_pstWorldManager->m_poNextMainWorld = nullptr;   // the world start takes it
        WOR_g_pstCurrentWorld->m_ucStarted = 1;
        m = WOR_g_pstWorldManager;
    }

public:
    // The loaded record of a key (null when not loaded).
    static WOR_cl_World* Loaded(uint32_t key) {
        const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, key);
        return index < 0 ? nullptr : static_cast<WOR_cl_World*>(BIG_g_pstReader->m_pstEntries[index].m_pvAddress);
    }

    // A sub-world loaded by a load request and settled (state 3).
    WOR_cl_World* LoadSubWorld(uint32_t key) {
        EXPECT_EQ(WOR_fn_lRequestLoad(key, 0), WOR_k_ResultOk);
        LOA_fn_vFlush();
        WOR_cl_World* w = Loaded(key);
        EXPECT_NE(w, nullptr);
        return w;
    }

    // n game objects in the world's all-objects table, which holds each once.
    static void AddObjects(WOR_cl_World* w, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
            OBJ_fn_vChangeIdentityFlags(o, OBJ_k_Id_Position);
            OBJ_fn_vAddReference(o);
            WOR_fn_vPushPair(&w->mo_AllGameObjectTable, o, o->m_ulIdentity);
        }
    }

    static bool InSet(uint32_t key) {
        const int32_t i = WOR_fn_lFindWorldListIndex(key);
        return i >= 0 && (WOR_g_pstWorldManager->m_aulLoadedWorldSet[i / 32] >> (i % 32) & 1u);
    }

protected:
    // World records that differ from an empty one, by key.
    std::map<uint32_t, worldwriters::World> m_worlds;
    // Zero bytes before a world's record, by key (far from what was read before).
    std::map<uint32_t, uint32_t> m_gaps;
    WOR_st_WorldManager* m = nullptr;
    std::string m_path;
    TIM_st_Calibration m_calibration{};
    TIM_st_Calibration* m_previousCalibration = nullptr;
};

// The same with game-object records loadable, for worlds whose object lists
// name real objects.
class ManagerWithObjects : public Manager {
protected:
    void SetUp() override {
        Manager::SetUp();
        LOA_fn_lRegisterLoader(OBJ_k_GameObjectType, &OBJ_fn_pLoadGameObjectRecord);
    }
};

}  // namespace managerkit
