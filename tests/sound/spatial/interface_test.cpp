// The propagation entries and their manager: the uninitialised answers, the
// lifecycle, zones, portals and doors through their handles, the update rate,
// the load query and the moved test.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sound/spatial/detail/VPSP_Cells.h"
#include "sound/spatial/detail/VPSP_Interface.h"
#include "tests/kit/Kit.h"

namespace {

// An in-memory zone description whose records the test writes.
struct SpatialZoneDesc {
    int32_t lZoneId = 1;
    std::vector<SNDBinaryNode> oNodes;
    std::vector<SNDBinaryDynamicOpening> oOpenings;
    uint32_t bIsExtern = 1;
    std::vector<uint8_t> nodeBytes, openingBytes;

    // The description points into this object's byte vectors, so it is valid as long as the object
    // lives and make is not called again.
    SNDZoneDescription make() {
        // The extra byte keeps the vectors from being empty, so data() is not null even for a zone
        // without nodes or doors.
        nodeBytes.assign(oNodes.size() * SND_k_ulBinaryNodeSize + 1, 0);
        openingBytes.assign(oOpenings.size() * SND_k_ulBinaryOpeningSize + 1, 0);
        for (uint32_t i = 0; i < oNodes.size(); ++i) SND_fn_vPutBinaryNode(nodeBytes.data(), i, oNodes[i]);
        for (uint32_t i = 0; i < oOpenings.size(); ++i) SND_fn_vPutBinaryOpening(openingBytes.data(), i, oOpenings[i]);
        SNDZoneDescription d{};
        d.lZoneId = lZoneId;
        d.ulNodeCount = uint32_t(oNodes.size());
        d.pNodes = nodeBytes.data();
        d.ulOpeningCount = uint32_t(oOpenings.size());
        d.pOpenings = openingBytes.data();
        d.bIsExtern = bIsExtern;
        d.fTop = 3.f;
        d.lTopZoneId = d.lBottomZoneId = -1;
        return d;
    }
};

// A zone with two nodes and a door (id 7) between them.
SpatialZoneDesc spatialDoorZone(int32_t lId) {
    SpatialZoneDesc d;
    d.lZoneId = lId;
    d.oNodes = {{0, 1.f, 1.f, 0, 0.f}, {1, 2.f, 1.f, 0, 0.f}};
    // The door joins nodes 0 and 1 by their index. Its id, 7, is what the tests pass to the door
    // entries.
    d.oOpenings = {{0, 1, 0.5f, 7, 0}};
    return d;
}

class PropagationTest : public ::testing::Test {
protected:
    // The manager is shared by the whole process, so it is dropped both before and after each
    // test. A test then starts uninitialised even if one outside this fixture left a manager
    // behind.
    void SetUp() override { VPSP_DesinitSoundPropagation(); }
    void TearDown() override { VPSP_DesinitSoundPropagation(); }

    // Takes the description by value, so its byte buffers are gone when this returns. The zone
    // handed back must therefore not depend on them.
    SNDZone* addZone(SpatialZoneDesc d) {
        const SNDZoneDescription desc = d.make();
        return VPSP_AddZone(&desc);
    }
    kit::DbgCapture trace;
};

TEST_F(PropagationTest, BeforeInitEveryEntryAnswersItsUninitialisedValue) {
    SpatialZoneDesc zd = spatialDoorZone(1);
    const SNDZoneDescription desc = zd.make();
    uint8_t buffer[128] = {};
    VPSP_tdstPortalDescription portal{};
    VPSP_tdstPortalListEntry* list = nullptr;
    // An odd starting value, so that a store by the load query would show up.
    uint32_t count = 77;
    const SNDBinaryAreaDescription area{0, 0, 10, 10, 2.5f};
    // The entries return integers, floats and pointers. Wrapping each call as a double, with
    // pointers turned into a null test, lets one table hold them all.
    const struct {
        const char* what;
        std::function<double()> call;
        double expected;
    } cases[] = {
        {"set reception distance", [] { return VPSP_SetListenerReceptionDistance(10.f); }, 0},
        {"obstruction angle", [] { return VPSP_SetObstructionAngle(90.f); }, 0},
        {"update rate", [] { return VPSP_SetUpdateRate(20.f); }, 0},
        {"portal paths", [] { return VPSP_ComputePortalPaths(); }, 0},
        {"dynamic loading", [] {
             VPSP_tdstDynamicLoadingMode m{1, nullptr, nullptr};
             return VPSP_SetDynamicLoadingMode(&m);
         }, 0},
        {"add zone", [&] { return double(VPSP_AddZone(&desc) != nullptr); }, 0},
        {"add binary zone", [&] { return double(VPSP_AddBinaryZone(buffer, sizeof buffer) != nullptr); }, 0},
        {"remove all zones", [] { return VPSP_RemoveAllZones(); }, 0},
        {"add portal", [&] { return double(VPSP_AddPortal(&portal) != nullptr); }, 0},
        {"zone binary size", [] { return double(VPSP_GetZoneBinarySize(nullptr)); }, 0},
        {"write zone", [&] { return VPSP_WriteZoneBinary(nullptr, buffer, sizeof buffer); }, 0},
        {"occluder id", [] { return VPSP_SetDynamicOccluderId(7, 8); }, 0},
        {"object path", [] { return double(VPSP_GetSoundObjectPath(nullptr, nullptr, nullptr, 0)); }, 0},
        {"portal list", [&] { return double(VPSP_GetPortalList(&list)); }, 0},
        {"object count", [] { return double(VPSP_GetNbSoundObjects()); }, 0},
        {"load", [&] { return double(VPSP_GetPropagationLoad(&count)); }, -1},
        {"cell id", [&] { return double(VPSP_GetCellId(5.f, 5.f, &area)); }, -2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(count, 77u) << "the load query stores nothing before init";
    EXPECT_EQ(list, nullptr);
    // The entries that return nothing are judged by what they leave alone: position and zone must
    // keep these values, and the calls after that just have to come back without a manager.
    float position[3] = {4.f, 5.f, 6.f};
    int32_t zone = 9;
    VPSP_GetMicroPosition(position, &zone);
    VPSP_UpdateSoundPropagation();
    VPSP_EnablePropagation();
    VPSP_SetDynamicOpeningState(nullptr, 7, 0.5f);
    EXPECT_EQ(position[0], 4.f);
    EXPECT_EQ(zone, 9);
    EXPECT_EQ(VPSP_fn_pGetManager(), nullptr);
}

TEST_F(PropagationTest, InitOnceThenSecondInitAnswersFalse) {
    EXPECT_TRUE(VPSP_InitSoundPropagation());
    VPSP_Manager* m = VPSP_fn_pGetManager();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsThreadRunning());
    EXPECT_FALSE(VPSP_InitSoundPropagation());
    // The same pointer as before shows that a refused init does not replace the running manager,
    // whose zones and handles would otherwise be lost.
    EXPECT_EQ(VPSP_fn_pGetManager(), m) << "the second init changes nothing";
    VPSP_DesinitSoundPropagation();
    EXPECT_EQ(VPSP_fn_pGetManager(), nullptr);
    EXPECT_TRUE(VPSP_InitSoundPropagation()) << "init works again after desinit";
}

TEST_F(PropagationTest, ReceptionDistanceIsFixedByTheFirstZone) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    VPSP_Manager* m = VPSP_fn_pGetManager();
    EXPECT_EQ(VPSP_SetListenerReceptionDistance(30.f), 1);
    SNDZone* z = addZone(spatialDoorZone(1));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->m_fReceptionDistance, 30.f);
    // The zone above was built with 30. A new distance now would leave the manager and its zone
    // with different ones.
    EXPECT_EQ(VPSP_SetListenerReceptionDistance(50.f), 0);
    EXPECT_TRUE(trace.contains(DBG_k_Trace, "shall be set before creating zones"));
    EXPECT_EQ(m->m_fReceptionDistance, 30.f) << "the refused distance is not kept";

    // A binary zone of the same distance is kept, one of another is not.
    std::vector<uint8_t> bytes(VPSP_GetZoneBinarySize(z));
    ASSERT_EQ(VPSP_WriteZoneBinary(z, bytes.data(), bytes.size()), 1);
    // Each row patches a copy of the written zone. Row 1 fails on its distance and row 2 is kept.
    // Row 3 has the right distance, but id 1 belongs to the zone still loaded.
    const struct {
        int32_t id;
        float distance;
        bool kept;
    } cases[] = {{2, 40.f, false}, {3, 30.f, true}, {1, 30.f, false} /* id in use */};
    for (const auto& c : cases) {
        std::vector<uint8_t> b = bytes;
        // In the written form the zone id is at byte 4 and the reception distance at byte 76.
        std::memcpy(b.data() + 4, &c.id, 4);
        std::memcpy(b.data() + 76, &c.distance, 4);
        // Read again for each row because a kept zone raises the count for the rows after it.
        const uint32_t before = m->m_oZones.GetCount();
        SNDZone* added = VPSP_AddBinaryZone(b.data(), b.size());
        EXPECT_EQ(added != nullptr, c.kept) << c.id;
        EXPECT_EQ(m->m_oZones.GetCount(), before + (c.kept ? 1 : 0)) << c.id;
    }
    EXPECT_TRUE(trace.contains(DBG_k_Trace, "same listener reception distance"));
    EXPECT_EQ(m->m_fReceptionDistance, 30.f);
}

TEST_F(PropagationTest, TheFirstBinaryZoneSetsTheDistanceOnlyWhenKept) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    VPSP_Manager* m = VPSP_fn_pGetManager();
    ASSERT_EQ(VPSP_SetListenerReceptionDistance(20.f), 1);
    SNDZone* z = addZone(spatialDoorZone(1));
    ASSERT_NE(z, nullptr);
    std::vector<uint8_t> bytes(VPSP_GetZoneBinarySize(z));
    ASSERT_EQ(VPSP_WriteZoneBinary(z, bytes.data(), bytes.size()), 1);
    // The manager must hold no zone from here on. With one loaded, a distance of 60 would be
    // refused outright, as the test before this one shows.
    ASSERT_EQ(VPSP_RemoveZone(z), 1);
    // A first zone that fails to build (door id -1) leaves the distance.
    std::vector<uint8_t> bad = bytes;
    const float distance = 60.f;
    std::memcpy(bad.data() + 76, &distance, 4);
    // Byte 44 holds the offset of the door records, and the id is 12 bytes into a record. Reading
    // the offset from the bytes spares the test from knowing where the doors start.
    const uint32_t openingOffset = [&] {
        uint32_t v;
        std::memcpy(&v, bad.data() + 44, 4);
        return v;
    }();
    const int32_t reserved = -1;
    std::memcpy(bad.data() + openingOffset + 12, &reserved, 4);
    EXPECT_EQ(VPSP_AddBinaryZone(bad.data(), bad.size()), nullptr);
    // The refused zone carried 60, so the distance may be taken over after the zone has been built
    // and not while its header is read.
    EXPECT_EQ(m->m_fReceptionDistance, 20.f);
    // The same distance in an undamaged zone is accepted and replaces the 20 set by hand.
    std::memcpy(bytes.data() + 76, &distance, 4);
    EXPECT_NE(VPSP_AddBinaryZone(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(m->m_fReceptionDistance, 60.f);
}

TEST_F(PropagationTest, DoorStatesAreClampedIntoZeroToOne) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    SNDZone* z = addZone(spatialDoorZone(1));
    ASSERT_NE(z, nullptr);
    // NaN compares false with both bounds, so a plain test for below 0 or above 1 would let it
    // through. It has to be stored as 0 and reported like the other bad values.
    const struct {
        float state, stored;
        bool reported;
    } cases[] = {{1.5f, 1.f, true}, {-0.2f, 0.f, true}, {0.25f, 0.25f, false}, {NAN, 0.f, true}};
    for (const auto& c : cases) {
        trace.clear();
        VPSP_SetDynamicOpeningState(z, 7, c.state);
        EXPECT_EQ(z->GetOpeningById(7)->fState, c.stored) << c.state;
        EXPECT_EQ(trace.contains(DBG_k_Trace, "should be between 0 and 1"), c.reported) << c.state;
    }
    VPSP_SetDynamicOpeningState(z, 99, 0.75f);
    // The 0 is what the NaN row left behind. Had id 99 reached the door, it would read 0.75.
    EXPECT_EQ(z->GetOpeningById(7)->fState, 0.f) << "an unknown id changes nothing";

    // The rename looks the door up by its old id, so repeating it with 7 finds nothing and answers
    // 0.
    EXPECT_EQ(VPSP_SetDynamicOccluderId(7, 12), 1);
    EXPECT_NE(z->GetOpeningById(12), nullptr);
    EXPECT_EQ(VPSP_SetDynamicOccluderId(7, 13), 0) << "the old id is gone";
}

TEST_F(PropagationTest, StaleZoneHandlesDoNothing) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    SNDZone* a = addZone(spatialDoorZone(1));
    SNDZone* b = addZone(spatialDoorZone(2));
    ASSERT_TRUE(a && b);
    VPSP_tdstPortalDescription pd{a, b, 0.f, 0.f, 0.f, 2.f, 2.f, 0.f, -1};
    SNDPortal* portal = VPSP_AddPortal(&pd);
    ASSERT_NE(portal, nullptr);
    // The paths are computed first so that the zone is removed while the portal is in use by them.
    EXPECT_EQ(VPSP_ComputePortalPaths(), 1);
    ASSERT_EQ(VPSP_RemoveZone(a), 1);
    EXPECT_EQ(VPSP_fn_pGetManager()->m_oPortals.GetCount(), 0u) << "the zone's portals go first";
    // The surviving zone lists the portal too. An entry left there would point at a portal that is
    // gone.
    EXPECT_EQ(b->m_oPortals.GetCount(), 0u);

    // Every use of the removed zone's handle is refused without reading it.
    uint8_t buffer[256];
    VPSP_SetDynamicOpeningState(a, 7, 0.5f);
    EXPECT_EQ(VPSP_GetZoneBinarySize(a), 0u);
    EXPECT_EQ(VPSP_WriteZoneBinary(a, buffer, sizeof buffer), 0);
    // Removing a zone twice answers 0 the second time, and the portal removed along with it is
    // refused in the same way below.
    EXPECT_EQ(VPSP_RemoveZone(a), 0);
    EXPECT_EQ(VPSP_RemovePortal(portal), 0);
    VPSP_tdstPortalDescription stale{a, b, 0.f, 0.f, 0.f, 2.f, 2.f, 0.f, -1};
    EXPECT_EQ(VPSP_AddPortal(&stale), nullptr);
    EXPECT_TRUE(trace.contains(DBG_k_Trace, "An invalid zone was given in the Portal description."));

    // After desinit the handles of what was loaded are inert too.
    VPSP_DesinitSoundPropagation();
    VPSP_SetDynamicOpeningState(b, 7, 0.5f);
    EXPECT_EQ(VPSP_GetZoneBinarySize(b), 0u);
    EXPECT_EQ(VPSP_RemoveZone(b), 0);
}

TEST_F(PropagationTest, PortalBetweenAZoneAndANullZoneIsRefused) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    SNDZone* a = addZone(spatialDoorZone(1));
    // A null zone is tried on either side, and the last row joins a zone to itself. None of them
    // may leave an entry in the manager's list.
    const struct {
        SNDZone* za;
        SNDZone* zb;
    } cases[] = {{a, nullptr}, {nullptr, a}, {a, a}};
    for (const auto& c : cases) {
        VPSP_tdstPortalDescription pd{c.za, c.zb, 0.f, 0.f, 0.f, 2.f, 2.f, 0.f, -1};
        EXPECT_EQ(VPSP_AddPortal(&pd), nullptr);
    }
    EXPECT_EQ(VPSP_fn_pGetManager()->m_oPortals.GetCount(), 0u);
}

TEST_F(PropagationTest, DynamicLoadingModeTakesOnlyEmptyExternZones) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    // The mode is accepted with a null updated callback; the update callback is the one given
    // here.
    const VPSP_tdstDynamicLoadingMode mode{1, [](SNDZone*, uint32_t*, uintptr_t*) {}, nullptr};
    SNDZone* walls = addZone(spatialDoorZone(1));
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(VPSP_SetDynamicLoadingMode(&mode), 0);
    EXPECT_TRUE(trace.contains(DBG_k_Trace, "containing walls or dynamic openings"));
    ASSERT_EQ(VPSP_RemoveZone(walls), 1);
    // Has no nodes or doors, so not being extern is the one thing that can get it refused.
    SpatialZoneDesc inner;
    inner.lZoneId = 2;
    inner.bIsExtern = 0;
    SNDZone* notExtern = addZone(inner);
    ASSERT_NE(notExtern, nullptr);
    EXPECT_EQ(VPSP_SetDynamicLoadingMode(&mode), 0);
    // Each offending zone is removed before the next try, so that every refusal has a single
    // cause. It also frees id 2 for the second row of the table below.
    ASSERT_EQ(VPSP_RemoveZone(notExtern), 1);
    SpatialZoneDesc empty;
    empty.lZoneId = 3;
    ASSERT_NE(addZone(empty), nullptr);
    EXPECT_EQ(VPSP_SetDynamicLoadingMode(&mode), 1);
    // In the mode, new zones must be extern and empty.
    const struct {
        SpatialZoneDesc desc;
        bool kept;
    } cases[] = {{spatialDoorZone(4), false}, {inner, false}, {[] {
                                                                  SpatialZoneDesc d;
                                                                  d.lZoneId = 5;
                                                                  return d;
                                                              }(),
                                                              true}};
    for (const auto& c : cases) EXPECT_EQ(addZone(c.desc) != nullptr, c.kept) << c.desc.lZoneId;
}

TEST_F(PropagationTest, UpdateRatesAreCheckedAndKeptInSixteenSixteen) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    VPSP_Manager* m = VPSP_fn_pGetManager();
    // The period is 65536 / rate seconds in 16.16 fixed point, with the fraction cut off. The
    // default of 6553 is therefore 10 cycles a second, since 65536 / 10 = 6553.6.
    EXPECT_EQ(m->GetPeriod(), 6553);
    // Every refused rate must leave the period of the first row, 65536 / 20 = 3276.8, kept as
    // 3276. A rate of 70000 gives 0.94, which would be cut to a period of 0. The last row shows
    // that a good rate is still taken after the refusals.
    const struct {
        float rate;
        int32_t period;  // afterwards
    } cases[] = {
        {20.f, 3276}, {0.f, 3276}, {-1.f, 3276}, {NAN, 3276}, {INFINITY, 3276},
        {70000.f, 3276} /* below one unit */, {1e-9f, 3276} /* beyond 32 bits */, {10.f, 6553},
    };
    // SetUpdateRate answers the rate in force before the call, worked back from the truncated
    // period: 65536 / 6553 is about 10.0009 and not 10.
    float previous = 65536.f / 6553.f;
    for (const auto& c : cases) {
        EXPECT_NEAR(VPSP_SetUpdateRate(c.rate), previous, 1e-3f) << c.rate;
        EXPECT_EQ(m->GetPeriod(), c.period) << c.rate;
        previous = 65536.f / float(c.period);
    }
}

TEST_F(PropagationTest, DesinitEndsTheThreadsLongSleepAtOnce) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    VPSP_SetUpdateRate(0.01f);  // a period of 100 s
    SND_fn_vSleepSnd(50);       // the thread is asleep by now
    const auto start = std::chrono::steady_clock::now();
    VPSP_DesinitSoundPropagation();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit is far below the 100 s period yet leaves room for a slow machine. A desinit that
    // waited for the sleep to run out would miss it widely.
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(VPSP_fn_pGetManager(), nullptr);
}

TEST(PropagationManager, LoadIsUnknownUntilTheFirstCycleEnds) {
    VPSP_Manager m(nullptr);
    uint32_t count = 5;
    EXPECT_EQ(m.GetLoad(&count), -1.f);
    // Unlike the entry before init, which stores nothing, the manager stores a count of 0 even
    // when the load is still unknown.
    EXPECT_EQ(count, 0u);
    // A rate of 200 makes the period 327 / 65536 s, about 5 ms.
    ASSERT_TRUE(m.SetUpdateRate(200.f, nullptr));  // keep the cycle's sleep short
    SoundObjectDesc priv;
    m.RunCycle(&priv);
    EXPECT_EQ(m.GetLoad(&count), 0.f) << "a cycle without objects computes nothing";
}

TEST(PropagationManager, MovedTest) {
    // Invented addresses that serve as identities: the moved test just compares zone pointers, so
    // nothing may read through them.
    SNDZone* const zone = reinterpret_cast<SNDZone*>(intptr_t(0x1000));
    SNDZone* const other = reinterpret_cast<SNDZone*>(intptr_t(0x2000));
    const SNDNode stored(10.f, 10.f);
    // A difference of exactly 0.5 in y does not count as a move, while 0.6 does, in either
    // direction. Height has a tighter limit, between 0.15 and 0.25. A change of zone counts even
    // when the position is the same.
    const struct {
        float dx, dy, dh;
        SNDZone* z;
        bool moved;
    } cases[] = {
        {0.4f, 0.f, 0.15f, zone, false}, {0.6f, 0.f, 0.f, zone, true},   {0.f, -0.6f, 0.f, zone, true},
        {0.f, 0.5f, 0.f, zone, false},   {0.f, 0.f, 0.25f, zone, true},  {0.f, 0.f, -0.25f, zone, true},
        {0.f, 0.f, 0.f, other, true},    {0.f, 0.f, 0.f, nullptr, true},
    };
    for (const auto& c : cases) {
        const SNDNode now(10.f + c.dx, 10.f + c.dy);
        EXPECT_EQ(VPSP_Manager::HasMoved(now, c.z, 1.f + c.dh, stored, zone, 1.f), c.moved)
            << c.dx << " " << c.dy << " " << c.dh;
    }
}

// The micro's callback moves it; every object is then recomputed.
float g_spatialMicroX = 0.f;
SNDZone* g_spatialMicroZone = nullptr;
// The height of 1 matches the one the test stores in the snapshot, so that x alone decides whether
// the micro moved.
void spatialMicro(float* xy, float* h, SNDZone** z) {
    xy[0] = g_spatialMicroX;
    xy[1] = 0.f;
    *h = 1.f;
    *z = g_spatialMicroZone;
}

TEST(PropagationManager, AMicroThatMovesMakesEveryObjectStale) {
    VPSP_Manager m(nullptr);
    SNDZone zone;
    g_spatialMicroZone = &zone;
    g_spatialMicroX = 0.f;
    m.m_pfnMicro = spatialMicro;
    auto* p = new SoundObjectDesc();
    p->m_pZone = &zone;
    p->m_oNode.m_pZone = &zone;
    p->m_bUpToDate = 1;
    m.m_oObjects.Append(p);
    // Zone and height are set to what the callback will report. Otherwise the first update would
    // already see a change of zone or height.
    m.m_oSnapshot.m_pZone = &zone;
    m.m_oSnapshot.m_fHeight = 1.f;
    // The second x is just 0.2 away from the first, too little to count by itself. It marks the
    // object stale because a small move leaves the stored position at 0, so slow drifting still
    // adds up to a move.
    const struct {
        float x;
        uint32_t upToDate;
    } cases[] = {{0.4f, 1}, {0.6f, 0}};
    for (const auto& c : cases) {
        p->m_bUpToDate = 1;
        g_spatialMicroX = c.x;
        // The micro has to be updated before the object, which is marked stale by the move found
        // here.
        m.UpdateMicro();
        m.UpdateSoundObject(p);
        EXPECT_EQ(p->m_bUpToDate, c.upToDate) << c.x;
    }
    // The list is emptied before the object is deleted, so the manager's end does not meet a freed
    // object.
    m.m_oObjects.Clear();
    delete p;
}

TEST(PropagationManager, CopyBackGivesResultsAndKeepsAMovedObjectStale) {
    SNDZone zone, other;
    const struct {
        const char* what;
        float x;
        SNDZone* zone;
        uint32_t upToDate;
    } cases[] = {{"unmoved", 1.f, &zone, 1}, {"moved in x", 1.5f, &zone, 0}, {"other zone", 1.f, &other, 0}};
    for (const auto& c : cases) {
        SoundObjectDesc shared, priv;
        shared.m_oNode.m_fX = 1.f;
        shared.m_pZone = &zone;
        VPSP_fn_vCopyObjectIn(&priv, shared);
        // The computation's result, and what the game did meanwhile.
        priv.m_oFirst.oNodes.Append(new SNDNode(1.f, 0.f));
        priv.m_oFirst.oNodes.Append(new SNDNode(4.f, 0.f));
        priv.m_oFirst.fLength = 3.f;
        priv.m_bProcessed = priv.m_bUpToDate = 1;
        // Stands for the game moving the object while the private copy was being computed.
        shared.m_oNode.m_fX = c.x;
        shared.m_pZone = c.zone;
        VPSP_fn_vCopyResultsBack(&shared, &priv);
        EXPECT_EQ(shared.m_oFirst.oNodes.GetCount(), 2u) << c.what;
        EXPECT_EQ(shared.m_oFirst.fLength, 3.f) << c.what;
        EXPECT_EQ(shared.m_bProcessed, 1u) << c.what;
        // Results are handed over even when the object moved, but it stays stale so that it is
        // computed again. The move of 0.5 is one that HasMoved lets pass along y, so the check
        // here is stricter.
        EXPECT_EQ(shared.m_bUpToDate, c.upToDate) << c.what;
        VPSP_fn_vClearPath(&shared.m_oFirst);
        VPSP_fn_vClearPath(&priv.m_oFirst);
    }
}

TEST_F(PropagationTest, DebugViewReadsTheFirstPathWhileItsCacheHolds) {
    ASSERT_TRUE(VPSP_InitSoundPropagation());
    SNDZone* z = addZone(spatialDoorZone(1));
    ASSERT_NE(z, nullptr);
    // Its address is the game object's identity; the content does not matter.
    static char gameObject;
    VPSP_tdstSoundType* const type = nullptr;
    // The propagation thread is running, so the object is added to the list between the enter and
    // leave calls.
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    auto* p = new SoundObjectDesc();
    p->m_pGameObject = &gameObject;
    p->m_pZone = z;
    for (float x : {1.f, 2.f, 3.f}) p->m_oFirst.oNodes.Append(new SNDNode(x, 2.f * x));
    m->m_oObjects.Append(p);
    VPSP_fn_vLeaveEntry();

    float points[8] = {};
    EXPECT_EQ(VPSP_GetSoundObjectPath(&gameObject, type, points, 4), 0u) << "no valid cache yet";
    // The path is readable when the cache flag is set and the cached zone is the object's zone, so
    // both are filled in.
    p->m_bCacheValid = 1;
    p->m_pCachedZone = z;
    // Capacity counts points of two floats. Without a buffer or with capacity 0 the answer is the
    // full number of points, 3, so a caller can ask for the size first. Otherwise it is the number
    // written: 2 when there is room for 2, and 3 when there is room for 4.
    const struct {
        bool buffer;
        uint32_t capacity, answer;
    } cases[] = {{false, 4, 3}, {true, 0, 3}, {true, 2, 2}, {true, 4, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(VPSP_GetSoundObjectPath(&gameObject, type, c.buffer ? points : nullptr, c.capacity), c.answer)
            << c.capacity;
    // The third point, (3, 6), fills floats 4 and 5. The row with capacity 4 is the one that
    // writes it.
    EXPECT_EQ(points[4], 3.f);
    EXPECT_EQ(points[5], 6.f);
    EXPECT_EQ(VPSP_GetSoundObjectPath(points, type, points, 4), 0u) << "an unknown object";
}

}  // namespace
