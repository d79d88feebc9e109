// Navigation's frame work: path requests through the synchro queue, the
// Pathfind task's order and budget, the link-job queue, and the capacities
// of the queue and the registry.
#include <gtest/gtest.h>

#include <vector>

#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_PathSearch.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/simulation/navigation/NavFixture.h"
#include "tests/kit/ProgramTablesKit.h"
#include "tests/kit/WorldKit.h"

namespace {

using navfixture::Area;
using navfixture::CornerSpec;

// Areas entered in the current world's navshape list, each anchored by a
// game object on its first corner whose box covers the area.
class FrameTest : public ::testing::Test {
protected:
    // This body runs before the members are destroyed, so the objects are deleted while the world
    // and the areas they search still exist. The reset comes before the synchro so that requests
    // still queued for the deleted objects are dropped and not run.
    ~FrameTest() override {
        for (NAV_st_NavObject* n : m_navObjects) NAV_fn_vDeleteNavObject(n, nullptr);
        NAV_fn_vReset();
        NAV_fn_vPathfindSynchro();
    }
    // Corners 0 to 3 belong to the outer square and 4 to 7 to the hole. The shift x0 keeps two
    // areas apart: AddArea(0) covers x from 0 to 10 and AddArea(20) covers x from 20 to 30, with
    // nothing joining them.
    Area* AddArea(float x0) {
        // The vector is taken by value, so the shift works on a copy. Corner and way point must
        // move together, or the way points would lose their offset from the corners they belong
        // to.
        auto shift = [x0](std::vector<CornerSpec> c) {
            for (CornerSpec& s : c) {
                s.stAt.x += x0;
                s.stWayPoint.x += x0;
            }
            return c;
        };
        // Each area is held through a pointer, so its address stays the same when the vector grows
        // and the pointers handed out earlier remain valid.
        m_areas.emplace_back(new Area({shift(navfixture::OuterSquare()), shift(navfixture::Hole())}));
        Area* a = m_areas.back().get();
        OBJ_cl_GameObject* o = kit.Make(0.0f, false, OBJ_k_Id_WorldBox);
        *static_cast<MATH_st_Vector*>(o->m_pvTransform) = {x0, 0, 0};
        // The game object keeps a pointer to this element, so the vector must not reallocate while
        // objects use it; SetUp reserves the room for that.
        m_boxes.push_back({});
        OBJ_st_BoundingVolume& v = m_boxes.back();
        // The box reaches below and above z = 0, so that the tests' points, which all lie at z =
        // 0, are well inside it and not on its face.
        v.stWorldBox.stMin = {x0, 0, -1};
        v.stWorldBox.stMax = {x0 + 10, 10, 3};
        o->m_pstBoundingVolume = &v;
        a->Corner(0)->poAnchor = o;
        // A path request gives only points and no network, so the area has to be listed in the
        // world for a request to find it.
        WOR_fn_ulPushPointer(&kit.w->mo_NavshapeTable, a->navshape);
        return a;
    }
    // The fixture deletes what this returns, so a test must not delete the object itself.
    NAV_st_NavObject* NewNav() {
        NAV_st_NavObject* n = NAV_fn_poNewNavObject();
        m_navObjects.push_back(n);
        return n;
    }

    // Members are built in this order and destroyed in reverse, so the program tables are there
    // before the world is made and outlast it.
    servicekit::ProgramTables m_programTables;
    worldkit::World kit{false};
    std::vector<std::unique_ptr<Area>> m_areas;
    std::vector<OBJ_st_BoundingVolume> m_boxes = std::vector<OBJ_st_BoundingVolume>();
    std::vector<NAV_st_NavObject*> m_navObjects;

    // Room for eight areas. A ninth box would move the others and leave the earlier objects
    // pointing at freed memory, so raise this number before adding more areas to a test.
    void SetUp() override { m_boxes.reserve(8); }
};

TEST_F(FrameTest, AQueuedRequestBecomesASearchAtTheNextSynchro) {
    AddArea(0);
    NAV_st_NavObject* nav = NewNav();
    const MATH_st_Vector start{2, 5.5f, 0}, target{9, 6, 0};
    ASSERT_TRUE(NAV_fn_bQueuePathRequest(nav, &start, &target));
    EXPECT_EQ(nav->m_pstPathSearch, nullptr) << "nothing happens while the AI runs";
    NAV_fn_vPathfindSynchro();
    ASSERT_NE(nav->m_pstPathSearch, nullptr);
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathSearching);
    NAV_st_NavObject* objects[] = {nav};
    NAV_fn_vRunPathfindOver(objects, 1);
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathFound);
    // The hole blocks the straight line from (2, 5.5) to (9, 6), so the way has one bend: start,
    // one way point at a corner, target.
    EXPECT_EQ(nav->m_stWayPoints.m_ulCount, 3u);
}

// One synchro takes both requests in the order they were queued. The targets differ in x (1, then
// 9), so reading 9 in both the object and its search shows that the later request replaced the
// earlier one.
TEST_F(FrameTest, TwoRequestsOfOneObjectRunInOrderAndTheSecondHolds) {
    AddArea(0);
    NAV_st_NavObject* nav = NewNav();
    const MATH_st_Vector start{1, 1, 0}, first{1, 9, 0}, second{9, 1, 0};
    NAV_fn_bQueuePathRequest(nav, &start, &first);
    NAV_fn_bQueuePathRequest(nav, &start, &second);
    NAV_fn_vPathfindSynchro();
    EXPECT_EQ(nav->m_stTarget.x, 9.0f);
    ASSERT_NE(nav->m_pstPathSearch, nullptr);
    EXPECT_EQ(nav->m_pstPathSearch->stGoal.stTarget.x, 9.0f);
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRequestCount, 0u);
}

// The requests are made directly here, without the queue, so their result can be read right after
// each call. The point (21, 1) lies in the second area, which the first does not reach.
TEST_F(FrameTest, NetworksThatAreNotJoinedGiveNoSearch) {
    AddArea(0);
    AddArea(20);
    NAV_st_NavObject* nav = NewNav();
    const MATH_st_Vector start{1, 1, 0}, across{21, 1, 0}, outside{-5, 5, 0};
    NAV_fn_vRequestPath(nav, &start, &across);
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathNone);
    ASSERT_NE(nav->m_pstPathSearch, nullptr) << "the empty record stays";
    EXPECT_EQ(nav->m_pstPathSearch->stNodes.m_ulCount, 0u);
    // A start under no navshape is moved onto the nearest one.
    NAV_fn_vRequestPath(nav, &outside, &start);
    EXPECT_EQ(nav->m_ulPathState, NAV_k_PathSearching);
}

// The queue does not merge equal requests: the same object with the same points takes a new slot
// each time, which is how one object can fill it.
TEST_F(FrameTest, AFullQueueRefusesThe257thRequest) {
    AddArea(0);
    NAV_st_NavObject* nav = NewNav();
    const MATH_st_Vector p{1, 1, 0};
    for (uint32_t i = 0; i < NAV_k_MaxQueuedRequests; ++i) ASSERT_TRUE(NAV_fn_bQueuePathRequest(nav, &p, &p));
    EXPECT_FALSE(NAV_fn_bQueuePathRequest(nav, &p, &p));
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRequestCount, NAV_k_MaxQueuedRequests);
    NAV_fn_vReset();
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRequestCount, 0u);
}

// The byte m_ulRebuildQueued keeps a network from being queued twice. It must stay clear when the
// queue is full, or the refused network would count as queued and could not be entered later.
TEST_F(FrameTest, ANetworkIsQueuedForRebuildOnceAndAFullQueueLeavesItsByteClear) {
    Area* a = AddArea(0);
    EXPECT_TRUE(NAV_fn_bQueueNetworkRebuild(a->network));
    EXPECT_FALSE(NAV_fn_bQueueNetworkRebuild(a->network));
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRebuildCount, 1u);
    std::vector<NAV_st_Network*> others;
    // Counting starts at 1 because the area's own network already holds the first slot.
    for (uint32_t i = 1; i < NAV_k_MaxQueuedRebuilds; ++i) {
        others.push_back(NAV_fn_pstNewNetwork());
        ASSERT_TRUE(NAV_fn_bQueueNetworkRebuild(others.back()));
    }
    NAV_st_Network* refused = NAV_fn_pstNewNetwork();
    EXPECT_FALSE(NAV_fn_bQueueNetworkRebuild(refused));
    EXPECT_EQ(refused->m_ulRebuildQueued, 0u);
    // The queue holds pointers to the networks, so the synchro has to work it off before they are
    // released below.
    NAV_fn_vPathfindSynchro();
    EXPECT_EQ(a->network->m_ulRebuildQueued, 0u) << "the rebuild clears the byte";
    for (NAV_st_Network* n : others) NAV_fn_vReleaseNetwork(n);
    NAV_fn_vReleaseNetwork(refused);
}

// The loop goes by the registry's own count, so it stops exactly at the limit whatever was
// registered before. These objects are kept in a local list and deleted at the end of the test.
TEST_F(FrameTest, TheRegistryRefusesThe1025thNavigationObject) {
    std::vector<NAV_st_NavObject*> made;
    while (NAV_fn_ulGetNavObjectCount() < NAV_k_MaxNavObjects) made.push_back(NAV_fn_poNewNavObject());
    EXPECT_EQ(NAV_fn_poNewNavObject(), nullptr);
    EXPECT_EQ(NAV_fn_ulGetNavObjectCount(), NAV_k_MaxNavObjects);
    NAV_fn_vDeleteNavObject(made.front(), nullptr);
    // The deleted object must leave the list, or the final loop would delete it a second time.
    made.erase(made.begin());
    NAV_st_NavObject* again = NAV_fn_poNewNavObject();
    EXPECT_NE(again, nullptr) << "a freed slot serves again";
    made.push_back(again);
    for (NAV_st_NavObject* n : made) NAV_fn_vDeleteNavObject(n, nullptr);
}

// ---- The Pathfind task's order ---------------------------------------------------------------

class PathfindTest : public ::testing::Test {
protected:
    PathfindTest() : area({navfixture::OuterSquare(), navfixture::Hole()}) {}
    // The objects go first, while the network their searches use still exists. The reset then
    // drops link jobs left over from a test, which point at the area's network and corners.
    ~PathfindTest() override {
        for (NAV_st_NavObject* n : navs) NAV_fn_vDeleteNavObject(n, nullptr);
        NAV_fn_vReset();
        NAV_fn_vPathfindSynchro();
    }
    // An object whose search cannot reach its target (inside the hole):
    // it runs until its open list is empty.
    NAV_st_NavObject* Searching(MATH_st_Vector start, MATH_st_Vector target) {
        NAV_st_NavObject* n = NAV_fn_poNewNavObject();
        navs.push_back(n);
        // The search is built by hand from a point and its network, so these tests need neither a
        // world nor the request queue.
        NAV_st_Place place{};
        place.ulKind = NAV_k_PlacePoint;
        place.pstNetwork = area.network;
        place.stPosition = start;
        const NAV_st_Goal goal{target, target, area.network};
        n->m_pstPathSearch = NAV_fn_pstNewPathSearch();
        NAV_fn_vInitPathSearch(n->m_pstPathSearch, &place, &goal);
        NAV_fn_vStoreSearchState(n);
        return n;
    }
    Area area;
    std::vector<NAV_st_NavObject*> navs;
};

TEST_F(PathfindTest, WithTheFlagSetOnlyTheFirstObjectRunsOneStep) {
    NAV_st_NavObject* a = Searching({1, 1, 0}, {5, 5, 0});
    NAV_st_NavObject* b = Searching({1, 2, 0}, {5, 5, 0});
    a->m_ulFramesWaited = 3;  // a goes first
    NAV_fn_vSetSynchroFlag();
    NAV_fn_vRunPathfindOver(navs.data(), 2);
    // The flag ends the frame's work after a single step. The object with the longer wait (3
    // frames against 0) gets that step, and the other one's wait goes from 0 to 1.
    EXPECT_EQ(a->m_ulStepCount, 1u);
    EXPECT_EQ(b->m_ulStepCount, 0u);
    EXPECT_EQ(b->m_ulFramesWaited, 1u) << "left out this frame";
    NAV_fn_vPathfindSynchro();
}

TEST_F(PathfindTest, UnservedObjectsWaitAFrameAndComeFirstNext) {
    // Each search runs about nine steps before it fails; after two objects
    // the frame's ten counted steps are spent.
    for (int i = 0; i < 3; ++i) Searching({1, 1.0f + float(i), 0}, {5, 5, 0});
    // The budget is checked between objects: after the first search about nine of ten steps are
    // spent, so a second one still starts, and at about eighteen the third is left out.
    NAV_fn_vRunPathfindOver(navs.data(), 3);
    NAV_st_NavObject* left = nullptr;
    // The test does not fix which of the equally ranked objects is left out; it finds it by its
    // step count of 0. Being served sets the wait to 0, being left out raises it.
    for (NAV_st_NavObject* n : navs) {
        if (n->m_ulStepCount == 0) {
            EXPECT_EQ(left, nullptr) << "one object is left out";
            left = n;
            EXPECT_EQ(n->m_ulFramesWaited, 1u);
        } else {
            EXPECT_EQ(n->m_ulFramesWaited, 0u);
        }
    }
    ASSERT_NE(left, nullptr);
    NAV_fn_vRunPathfindOver(navs.data(), 3);
    EXPECT_GT(left->m_ulStepCount, 0u) << "the one that waited runs first";
}

// The interruption outweighs the wait: a has waited 5 frames and b none, yet b goes first. The
// flag allows just one step, so the step counts show the order.
TEST_F(PathfindTest, AnInterruptedSearchGoesAfterTheOthers) {
    NAV_st_NavObject* a = Searching({1, 1, 0}, {5, 5, 0});
    NAV_st_NavObject* b = Searching({1, 2, 0}, {5, 5, 0});
    a->m_ulFramesWaited = 5;
    a->m_pstPathSearch->ucInterrupted = 1;
    NAV_fn_vSetSynchroFlag();
    NAV_fn_vRunPathfindOver(navs.data(), 2);
    EXPECT_EQ(a->m_ulStepCount, 0u);
    EXPECT_EQ(b->m_ulStepCount, 1u);
    NAV_fn_vPathfindSynchro();
}

TEST_F(PathfindTest, LinkJobsRunOnePerFrameOldestFirstAndAResetDropsTheRest) {
    // Jobs on a contour set the network does not have are stale: each is
    // dropped without effect when its turn comes.
    for (uint32_t i = 0; i < 3; ++i)
        NAV_fn_vQueueLinkJob({area.network, area.Corner(4), 7 + i, {3.5f, 3.5f, 0}, 7, 4, 5});
    // Entry 0 is the oldest job. The sets run 7, 8, 9 while the count falls to 2, 1, 0, and the
    // job is taken even though no object is passed in.
    for (uint32_t frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(BAS_fn_pGetElement(&NAV_g_stLinkJobs, 0)->ulContourSet, 7 + frame);
        NAV_fn_vRunPathfindOver(nullptr, 0);
        EXPECT_EQ(NAV_g_stLinkJobs.m_ulCount, 2 - frame);
    }
    NAV_fn_vRunPathfindOver(nullptr, 0);  // an empty queue: nothing
    for (uint32_t i = 0; i < 3; ++i) NAV_fn_vQueueLinkJob({area.network, area.Corner(4), 0, {3.5f, 3.5f, 0}, 7, 4, 5});
    NAV_fn_vRunPathfindOver(nullptr, 0);
    NAV_fn_vReset();
    EXPECT_EQ(NAV_g_stLinkJobs.m_ulCount, 0u);
}

TEST_F(PathfindTest, AStaleJobChangesNoCorner) {
    // The entry at the job's point names another corner now.
    NAV_fn_vRunLinkJob(area.network, std::vector<NAV_st_LinkJob>{{area.network, area.Corner(4), 0, {3.5f, 3.5f, 0}, 7, 5, 6}}.data());
    // A point past the set's entries.
    const NAV_st_LinkJob past{area.network, area.Corner(4), 0, {3.5f, 3.5f, 0}, 7, 40, 5};
    NAV_fn_vRunLinkJob(area.network, &past);
    // All eight corners are checked, not just the job's own, because a job also writes links at
    // the corners it links to.
    for (uint32_t c = 0; c < 8; ++c)
        for (const auto& list : area.Corner(c)->astLinks) EXPECT_EQ(list.m_ulCount, 0u);
}

// Every link made at corner 4 must have a partner at its target corner, in the list of the kind
// the link names, that leads back to corner 4.
TEST_F(PathfindTest, AJobLinksBothWaysWithTemporaryLinks) {
    const MATH_st_Vector w{3.5f, 3.5f, 0};
    const NAV_st_LinkJob job{area.network, area.Corner(4), 0, w, 7, 4, 5};
    NAV_fn_vRunLinkJob(area.network, &job);
    const auto& links = area.Corner(4)->astLinks[1];
    for (uint32_t i = 0; i < links.m_ulCount; ++i) {
        const NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&links, i);
        EXPECT_EQ(l->ucTemporary, 1);
        EXPECT_EQ(l->ucEnabled, 1);
        EXPECT_EQ(l->pstTarget, area.navshape);
        NAV_st_NavshapeCorner* other = NAV_fn_pGetElementByIndex(area.network, l->ulTargetCorner);
        ASSERT_NE(other, nullptr);
        bool back = false;
        for (uint32_t k = 0; k < other->astLinks[l->ucListKind].m_ulCount; ++k) {
            const NAV_st_NavshapeLink* r = BAS_fn_pGetElement(&other->astLinks[l->ucListKind], k);
            // The positions are compared exactly on purpose: the link back has to carry the job's
            // point unchanged, not one computed anew.
            back = back || (r->ulTargetCorner == 4 && r->stPosition.x == w.x && r->stPosition.y == w.y && r->ucTemporary);
        }
        EXPECT_TRUE(back);
    }
    // The commit removes what the job made.
    for (uint32_t c = 0; c < 8; ++c) NAV_fn_vCommitCorner(area.Corner(c));
    // Links were made at both ends, so every corner has to be committed before all the lists are
    // empty again.
    for (uint32_t c = 0; c < 8; ++c)
        for (const auto& list : area.Corner(c)->astLinks) EXPECT_EQ(list.m_ulCount, 0u);
}

}  // namespace
