// Two worlds with their objects in a bigfile built by the data tools: the
// first starts, the second loads over several frames while the first runs,
// the game switches to it and unloads the first, and nothing is left behind.
#include <gtest/gtest.h>

#include "tests/engine/game/world/HostKit.h"
#include "tests/kit/ManagerKit.h"
#include "tools/object_writers/ObjectWriter.h"

namespace {

using namespace managerkit;

constexpr uint32_t kListA = 0x1A0;
constexpr uint32_t kListB = 0x1B0;

class EndToEnd : public ManagerWithObjects {
protected:
    // A world record with an object list of n plain objects, keys list + 1...
    // Object i is excluded under the bits of excluded[i - 1] (none when absent).
    std::vector<bigbuild::Entry> WorldWithObjects(uint32_t world, uint32_t list, uint32_t n,
                                                  const std::vector<uint32_t>& excluded = {}) {
        worldwriters::World record;
        record.objectListKey = list;
        m_worlds[world] = record;
        std::vector<worldwriters::ObjectListItem> items;
        std::vector<bigbuild::Entry> entries;
        for (uint32_t i = 1; i <= n; ++i) {
            objwrite::GameObject object;
            object.identity = OBJ_k_Id_Position;
            object.position = {float(i), 0.0f, 0.0f};
            if (i <= excluded.size()) object.exclusionMask = excluded[i - 1];
            entries.push_back(objwrite::entry(list + i, object));
            items.push_back({list + i});
        }
        entries.push_back(worldwriters::objectListEntry(list, items));
        return entries;
    }

    // One frame as the main loop runs it: the loader's step (in the frame's
    // tasks), then the world requests at its end.
    static void Frame() {
        LOA_fn_vProcessRequests(LOA_g_pstLoader, true);
        WOR_fn_vProcessRequests();
    }
};

TEST_F(EndToEnd, LoadSwitchAndUnloadOverFramesLeaveNothingBehind) {
    std::vector<bigbuild::Entry> entries = WorldWithObjects(kMainA, kListA, 3);
    for (bigbuild::Entry& e : WorldWithObjects(kMainB, kListB, 4)) entries.push_back(std::move(e));
    Start(entries);
    WOR_cl_World* a = WOR_g_pstCurrentWorld;
    EXPECT_EQ(hostkit::Live(a->mo_AllGameObjectTable, true), 3u);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 3u);

    // The next main world loads in the background while frames run.
    ASSERT_EQ(WOR_fn_lRequestLoad(kMainB, 1), WOR_k_ResultOk);
    int frames = 0;
    for (; frames < 100 && m->m_ucLoadPending; ++frames) Frame();
    ASSERT_EQ(m->m_ucLoadPending, 0) << "the load did not finish";
    EXPECT_GE(frames, 1);
    WOR_cl_World* b = Loaded(kMainB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m->m_poNextMainWorld, b);
    EXPECT_EQ(b->m_ulState, uint32_t(WOR_k_StateLoaded));
    EXPECT_EQ(hostkit::Live(b->mo_AllGameObjectTable, true), 4u);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 7u);

    ASSERT_EQ(WOR_fn_lRequestSwitch(kMainB, 0), WOR_k_ResultOk);
    Frame();
    EXPECT_EQ(WOR_g_pstCurrentWorld, b);
    EXPECT_EQ(b->m_ulState, uint32_t(WOR_k_StateCurrent));
    EXPECT_EQ(a->m_ulState, uint32_t(WOR_k_StateLoaded));

    ASSERT_EQ(WOR_fn_lRequestUnload(kMainA), WOR_k_ResultOk);
    for (frames = 0; frames < 100 && m->m_poUnloadWorld; ++frames) Frame();
    EXPECT_EQ(m->m_poUnloadWorld, nullptr);
    EXPECT_GE(frames, 4) << "one unload step per frame";
    EXPECT_EQ(Loaded(kMainA), nullptr);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 4u) << "only the current world's objects remain";
    EXPECT_FALSE(InSet(kMainA));
    EXPECT_TRUE(InSet(kMainB));
    EXPECT_EQ(m->m_lActiveCount, 1);
    // The fixture's shutdown releases the current world and checks that no
    // object and no block is left.
}

TEST_F(EndToEnd, TheManagersLoadMaskLeavesExcludedObjectsOut) {
    std::vector<bigbuild::Entry> entries = WorldWithObjects(kMainA, kListA, 1);
    // Object 2 is left out under bit 0, object 3 under bits 0 and 1.
    for (bigbuild::Entry& e : WorldWithObjects(kMainB, kListB, 4, {0, 0x1, 0x3, 0x2}))
        entries.push_back(std::move(e));
    Start(entries);
    m->m_ulObjectLoadMask = 0x1;
    ASSERT_EQ(WOR_fn_lRequestLoad(kMainB, 1), WOR_k_ResultOk);
    for (int frames = 0; frames < 100 && m->m_ucLoadPending; ++frames) Frame();
    WOR_cl_World* b = Loaded(kMainB);
    ASSERT_NE(b, nullptr);
    // The slots of the left-out objects stay empty.
    uint32_t loaded = 0;
    for (uint32_t i = 0; i < b->mo_AllGameObjectTable.m_ulCount; ++i)
        if (OBJ_cl_GameObject* o = WOR_fn_pstPairs(&b->mo_AllGameObjectTable)[i].poObject) {
            ++loaded;
            const float x = OBJ_fn_pGetPositionSafe(o)->x;
            EXPECT_TRUE(x == 1.0f || x == 4.0f) << x;
        }
    EXPECT_EQ(loaded, 2u) << "objects 2 and 3 are left out";
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 3u);
    WOR_fn_vReleaseNextMainWorld(m);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 1u);
}

}  // namespace
