// The game-object table: slots taken lowest first and given back, the free
// map's three levels, the walk over live objects, and the extension pool.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_WorldIds.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/kit/Kit.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "tests/kit/ServiceKit.h"

namespace {

class ObjectTable : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    void TearDown() override {
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    static long Slot(OBJ_cl_GameObject* o) { return OBJ_fn_lGetSlotOfObject(o); }
};

TEST_F(ObjectTable, SlotsAreTakenLowestFirstAndGivenBack) {
    OBJ_cl_GameObject* a = OBJ_fn_poAllocGameObject();
    OBJ_cl_GameObject* b = OBJ_fn_poAllocGameObject();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Slot(a), 0);
    EXPECT_EQ(Slot(b), 1);
    OBJ_fn_vFreeSlotOfObject(a);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 1u);
    EXPECT_EQ(Slot(OBJ_fn_poAllocGameObject()), 0);
    EXPECT_EQ(Slot(OBJ_fn_poAllocGameObject()), 2);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulHighWater, 3u);
}

TEST_F(ObjectTable, NewRecordHasItsInitialValues) {
    OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
    EXPECT_EQ(o->m_uwReferenceCount, 0);
    EXPECT_EQ(o->m_uwStatus, 0x0008);
    EXPECT_EQ(o->m_ulIdentity, 0u);
    EXPECT_EQ(o->m_ucDistanceClasses, 0x33);
    EXPECT_EQ(o->m_ulSafeDataEntry, 0xFFFFFFFFu);
    EXPECT_EQ(o->m_uwActivationIndex, 0xFFFF);
    EXPECT_EQ(o->m_uwVisibilityIndex, 0xFFFF);
    EXPECT_EQ(o->m_ulChangeFlags, 0x80000000u);
    EXPECT_EQ(o->m_pvTransform, nullptr);
    EXPECT_EQ(o->m_pstExtended, nullptr);
}

TEST_F(ObjectTable, GivingBackAFreeSlotChangesNothing) {
    OBJ_fn_poAllocGameObject();
    OBJ_fn_vFreeSlot(0);
    OBJ_fn_vFreeSlot(0);
    OBJ_fn_vFreeSlot(5);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

TEST_F(ObjectTable, UpperLevelsTrackFreeSlots) {
    // Slots 0..31 taken: leaf word 0 is empty, so its middle bit goes.
    for (int i = 0; i < 32; ++i) OBJ_fn_lTakeSlot();
    const uint32_t* map = OBJ_g_stObjectTable.m_aulFreeMap;
    EXPECT_EQ(map[OBJ_k_MapLeaves], 0u);
    EXPECT_EQ(map[OBJ_k_MapMiddle] & 0x80000000u, 0u);
    EXPECT_NE(map[0] & 0x80000000u, 0u);
    // Giving back slot 31 sets the bits again.
    OBJ_fn_vFreeSlot(31);
    EXPECT_EQ(map[OBJ_k_MapLeaves], 0x00000001u);
    EXPECT_NE(map[OBJ_k_MapMiddle] & 0x80000000u, 0u);
    EXPECT_EQ(OBJ_fn_lFindFirstBit(map), 31);
}

TEST_F(ObjectTable, ChangeBitKeepsTheLevelsConsistent) {
    std::vector<uint32_t> map(OBJ_k_MapWords, 0);
    EXPECT_EQ(OBJ_fn_lFindFirstBit(map.data()), -1);
    EXPECT_TRUE(OBJ_fn_bChangeBit(map.data(), 5000, 1));
    EXPECT_FALSE(OBJ_fn_bChangeBit(map.data(), 5000, 1));
    EXPECT_EQ(OBJ_fn_lFindFirstBit(map.data()), 5000);
    EXPECT_TRUE(OBJ_fn_bChangeBit(map.data(), 31800, 1));
    EXPECT_EQ(OBJ_fn_lFindNextBit(5000, map.data()), 31800);
    EXPECT_EQ(OBJ_fn_lFindNextBit(31800, map.data()), -1);
    OBJ_fn_vClearBit(map.data(), 5000);
    EXPECT_EQ(map[0], 0x80000000u >> 31);
    EXPECT_EQ(OBJ_fn_lFindFirstBit(map.data()), 31800);
}

TEST_F(ObjectTable, FindNextBitCrossesWordsAndGroups) {
    std::vector<uint32_t> map(OBJ_k_MapWords, 0);
    struct Case {
        long set;
        long from;
        long expected;
    };
    const Case cases[] = {
        {7, 6, 7},          // the next bit itself
        {20, 3, 20},        // later in the same leaf word
        {100, 3, 100},      // a later leaf of the same group
        {2048, 3, 2048},    // a later group
        {31745, 31744, 31745},
        {40, 31744, -1},    // nothing after the last group's position
    };
    for (const Case& c : cases) {
        std::fill(map.begin(), map.end(), 0u);
        OBJ_fn_bChangeBit(map.data(), c.set, 1);
        EXPECT_EQ(OBJ_fn_lFindNextBit(c.from, map.data()), c.expected) << c.set << " from " << c.from;
    }
}

TEST_F(ObjectTable, WalkVisitsLiveSlotsInOrder) {
    for (int i = 0; i < 6; ++i) OBJ_fn_lTakeSlot();
    for (long s : {2L, 3L, 4L}) OBJ_fn_vFreeSlot(s);   // live: 0, 1, 5
    static std::vector<long> visited;
    visited.clear();
    OBJ_fn_vForEachLiveObject([](OBJ_cl_GameObject* o) { visited.push_back(OBJ_fn_lGetSlotOfObject(o)); });
    EXPECT_EQ(visited, (std::vector<long>{0, 1, 5}));
}

TEST_F(ObjectTable, FullTableIsAnOrderlyError) {
    for (uint32_t i = 0; i < OBJ_k_SlotCount; ++i) ASSERT_GE(OBJ_fn_lTakeSlot(), 0);
    kit::DbgCapture capture;
    EXPECT_EQ(OBJ_fn_poAllocGameObject(), nullptr);
    EXPECT_EQ(OBJ_fn_lTakeSlot(), -1);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, OBJ_k_SlotCount);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "game-object table is full"));
    // A slot given back is taken again.
    OBJ_fn_vFreeSlot(9000);
    EXPECT_EQ(OBJ_fn_lTakeSlot(), 9000);
    // The walk stops at the end of the block.
    static uint32_t count;
    count = 0;
    OBJ_fn_vForEachLiveObject([](OBJ_cl_GameObject*) { ++count; });
    EXPECT_EQ(count, OBJ_k_SlotCount);
}

TEST_F(ObjectTable, ExtensionsAreZeroAndReusedLastFreedFirst) {
    OBJ_st_Extended* a = OBJ_fn_pstNewExtended();
    OBJ_st_Extended* b = OBJ_fn_pstNewExtended();
    OBJ_st_Extended* c = OBJ_fn_pstNewExtended();
    (void)a;
    c->pstLight = reinterpret_cast<LIG_st_Light*>(0x1234);
    c->ucSpawner = 9;
    OBJ_fn_vFreeExtended(c);   // i
    OBJ_fn_vFreeExtended(b);   // j < i
    EXPECT_EQ(OBJ_fn_pstNewExtended(), b);
    OBJ_st_Extended* again = OBJ_fn_pstNewExtended();
    EXPECT_EQ(again, c);
    EXPECT_EQ(again->pstLight, nullptr);
    EXPECT_EQ(again->ucSpawner, 0);
    EXPECT_EQ(OBJ_g_stExtendedPool.m_ulLive, 3u);
    EXPECT_EQ(OBJ_g_stExtendedPool.m_ulPeak, 3u);
    EXPECT_EQ(OBJ_fn_pstNewExtended() - a, 3);
}

TEST_F(ObjectTable, ObjectsTakeTheIdOfTheCurrentWorld) {
    OBJ_g_ulCurrentWorldKey = 0x5DF20001;
    OBJ_cl_GameObject* a = OBJ_fn_poAllocGameObject();
    OBJ_g_ulCurrentWorldKey = 0x5DF20002;
    OBJ_cl_GameObject* b = OBJ_fn_poAllocGameObject();
    OBJ_cl_GameObject* c = OBJ_fn_poAllocGameObject();
    OBJ_g_ulCurrentWorldKey = 0xFFFFFFFFu;
    EXPECT_NE(a->m_ucWorldId, b->m_ucWorldId);
    EXPECT_EQ(b->m_ucWorldId, c->m_ucWorldId);
    EXPECT_EQ(*OBJ_fn_pFindOrAddKeyValue(b->m_ucWorldId), 0x5DF20002u);
    // Pruning keeps the loaded worlds and the "none" key.
    {
        servicekit::Scoped<OBJ_st_WorldServices> loaded(OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, {});
        OBJ_g_stWorldServices.m_pfnIsWorldLoaded = [](uint32_t key) { return key == 0x5DF20002u; };
        OBJ_fn_vForgetUnloadedWorldIds();
    }
    for (uint32_t i = 0; i < OBJ_g_stKeyToId.m_ulCount; ++i)
        EXPECT_NE(OBJ_g_stKeyToId.m_pstData[i].ulKey, 0x5DF20001u);
    for (uint32_t i = 0; i < OBJ_g_stIdToKey.m_ulCount; ++i)
        EXPECT_NE(OBJ_g_stIdToKey.m_pstData[i].ulKey, a->m_ucWorldId);
}

}  // namespace

namespace {

// The key tables on their own: sorted by either routine (59 and 60
// entries), searched by halves once sorted, unsorted by the next append,
// reserved in even counts and released.
TEST(ObjectKeyTables, SortFindAppendReserveAndRelease) {
    for (uint32_t n : {59u, 60u}) {
        OBJ_st_KeyValueTable t{};
        OBJ_fn_vReserveKeyTable(&t, n);
        EXPECT_EQ(t.m_ulCapacity, (n + 1) & ~1u);
        for (uint32_t i = 0; i < n; ++i) t.m_pstData[t.m_ulCount++] = {(i * 37 % n) * 2 + 0x80000000u, i};
        OBJ_fn_vSortKeyTable(&t);
        EXPECT_TRUE(t.m_ucSorted);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(t.m_pstData[i].ulKey, i * 2 + 0x80000000u) << n;
        uint32_t index = 0;
        EXPECT_TRUE(OBJ_fn_bFindKeyValue(&t, 0x80000000u + 40, &index));
        EXPECT_EQ(index, 20u);
        EXPECT_FALSE(OBJ_fn_bFindKeyValue(&t, 0x80000000u + 41, &index));
        EXPECT_EQ(index, 21u) << "a miss gives the insertion point";
        // Refused: a capacity below the count.
        OBJ_fn_vReserveKeyTable(&t, 10);
        EXPECT_EQ(t.m_ulCapacity, (n + 1) & ~1u);
        OBJ_fn_vReserveKeyTable(&t, 0);
        EXPECT_EQ(t.m_pstData, nullptr);
        EXPECT_EQ(t.m_ulCount, 0u);
        EXPECT_EQ(t.m_ulCapacity, 0u);
    }

    // A key added to the sorted id-to-key table unsorts it; the next find
    // of that key succeeds by the linear search.
    for (uint32_t id : {9u, 3u, 6u}) *OBJ_fn_pFindOrAddKeyValue(id) = id * 100;
    OBJ_fn_vSortKeyTable(&OBJ_g_stIdToKey);
    uint32_t index = 0;
    ASSERT_TRUE(OBJ_fn_bFindIdSorted(6, &index));
    EXPECT_EQ(index, 1u);
    *OBJ_fn_pFindOrAddKeyValue(1) = 100;
    EXPECT_FALSE(OBJ_g_stIdToKey.m_ucSorted);
    EXPECT_EQ(*OBJ_fn_pFindOrAddKeyValue(1), 100u);
    EXPECT_EQ(OBJ_g_stIdToKey.m_ulCount, 4u);
    OBJ_fn_vFreeArrayB();
}

}  // namespace

namespace {

// A kind-0 dynamics record holding body, part or joint instances is marked
// moved; an empty one, a kind-1 one and an object without the identity bit
// are left alone.
TEST(ObjectDynamicsMark, OnlyARigidRecordWithInstancesIsMarked) {
    PHY_st_ActorRecord* body = nullptr;
    PHY_st_ShapeInstance* part = nullptr;
    struct Case {
        const char* what;
        uint8_t kind;
        bool bodies, parts, identity;
        uint8_t expected;
    };
    const Case cases[] = {
        {"bodies", PHY_k_DynamicsRigid, true, false, true, 1},
        {"parts", PHY_k_DynamicsRigid, false, true, true, 1},
        {"empty", PHY_k_DynamicsRigid, false, false, true, 0},
        {"second kind", PHY_k_DynamicsSecond, true, false, true, 0},
        {"no identity bit", PHY_k_DynamicsRigid, true, false, false, 0},
    };
    for (const Case& c : cases) {
        PHY_st_DynamicsObject d{};
        d.m_ucKind = c.kind;
        d.m_stState.m_ppstBodies = c.bodies ? &body : nullptr;
        d.m_stState.m_ppstParts = c.parts ? &part : nullptr;
        OBJ_cl_GameObject o;
        std::memset(static_cast<void*>(&o), 0, sizeof(o));
        o.m_ulIdentity = c.identity ? OBJ_k_Id_Dynamics : 0;
        o.m_pstDynamics = &d;
        OBJ_fn_vMarkObjectDynamicsMoved(&o);
        EXPECT_EQ(d.m_stState.m_ucSnapPending, c.expected) << c.what;
    }
    OBJ_fn_vMarkDynamicsMoved(nullptr);
}

}  // namespace
