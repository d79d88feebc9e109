// Dynamic obstacles: footprints of box primitives, the obstacle lists of
// the networks, and the rebuilds that cut the footprints in and take them
// out again, over a 10 x 10 area anchored by a game object with a box.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_NetworkPasses.h"
#include "engine/simulation/navigation/detail/NAV_Obstacles.h"
#include "engine/simulation/navigation/detail/NAV_Synchro.h"
#include "engine/simulation/physics/PHY_Collision.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/engine/simulation/navigation/NavFixture.h"

namespace {

using navfixture::Area;

// Switches obstacles on and off over one network and checks what the rebuild leaves. Switching on
// lists the obstacle and queues the network; NAV_fn_vPathfindSynchro then builds a merged set, the
// area's outline first and the footprints after it, with extra navshapes, corners and link jobs.
// Switching off either forgets an addition still pending or marks an applied obstacle until the
// next rebuild takes it out. With no obstacle left, the merged set is the network's own set again.
// The rebuild queue is global, so the fixture empties it before and after each test.
class ObstacleTest : public ::testing::Test {
protected:
    ObstacleTest() : area({navfixture::OuterSquare()}) {
        NAV_g_stSynchroQueue.ulRebuildCount = 0;
        anchor = objects.Make({0, 0, 0});
        objects.Box(anchor, {0, 0, -5}, {10, 10, 5});
        objects.Element(anchor, area.navshape);
        area.Corner(0)->poAnchor = anchor;
        // The navshape's piece, as the world's assignment leaves it: its
        // element set's contour.
        const NAV_st_ContourSet* set = NAV_fn_pstElementSet(area.network, 0);
        NAV_st_Outline* piece = NAV_fn_pPushRecord<NAV_k_Bytes24>(&area.navshape->m_stPieces);
        *piece = NAV_st_Outline{};
        for (uint32_t i = 0; i < set->stPoints.m_ulCount; ++i) {
            // Points and entries are pushed in step, so an index means the same corner in both.
            NAV_fn_pPushValue<NAV_k_Bytes12>(&piece->stPoints, *BAS_fn_pGetElement(&set->stPoints, i));
            NAV_fn_pPushValue<NAV_k_Bytes8>(&piece->stEntries, *BAS_fn_pGetElement(&set->stEntries, i));
        }
    }
    ~ObstacleTest() override {
        // Drops the one reference that Obstacle() gave each set.
        for (PHY_st_ShapeSet* s : sets) PHY_fn_vReleaseShapeSet(s);
        // Anything still queued belongs to this test's network, which is destroyed with the
        // fixture.
        NAV_g_stSynchroQueue.ulRebuildCount = 0;
    }
    // An object standing at the position with one primitive of the kind.
    OBJ_cl_GameObject* Obstacle(MATH_st_Vector at, uint8_t kind, std::initializer_list<float> geometry) {
        OBJ_cl_GameObject* o = objects.Make(at);
        objects.Nav(o);
        objects.Overlaps(o, {anchor});
        PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(1);
        set->m_uwReferenceCount = 1;
        COL_st_Primitive* p = COL_fn_poNewPrimitive();
        // The number of values goes with the kind: 4 for a sphere, 7 for a capsule, 6 for a box's
        // two corners, and 19 for an oriented box, its half extents followed by a 4 x 4 placement.
        COL_fn_vSetPrimitiveGeometry(p, kind, geometry.begin(), uint32_t(geometry.size()));
        PHY_fn_vSetShape(set, p, 0);
        o->m_pstExtended->pstShapeSet = set;
        sets.push_back(set);
        return o;
    }
    OBJ_cl_GameObject* Box(MATH_st_Vector at, float half = 1.0f) {
        // Centred on the position in x and y, and standing on it in z from 0 to 1.
        return Obstacle(at, COL_k_PrimBox, {-half, -half, 0, half, half, 1});
    }
    static NAV_st_NavObject* Nav(OBJ_cl_GameObject* o) { return o->m_pstExtended->pstNavObject; }
    // Changes the obstacle's record and queues the network; the merged set is rebuilt only by the
    // next NAV_fn_vPathfindSynchro.
    void Switch(OBJ_cl_GameObject* o, uint8_t on) { NAV_fn_vSetNavObjectActive(Nav(o), o, on, 0, 0xFFFF); }
    // An area without obstacles counts 1, its own outline, and each footprint cut in adds one.
    uint32_t Contours() const { return area.network->m_pstMergedSet->stContourSizes.m_ulCount; }
    // The centre of the merged set's contour.
    MATH_st_Vector Centre(uint32_t contour) const {
        const NAV_st_ContourSet* s = area.network->m_pstMergedSet;
        uint32_t first = 0;
        // Contours lie one after another in the point array, so a contour starts at the sum of the
        // sizes before it: with sizes 4 and 4, contour 2 starts at point 8.
        for (uint32_t c = 0; c < contour; ++c) first += *BAS_fn_pGetElement(&s->stContourSizes, c);
        const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, contour);
        MATH_st_Vector sum{0, 0, 0};
        for (uint32_t i = 0; i < size; ++i) {
            sum.x += BAS_fn_pGetElement(&s->stPoints, first + i)->x / float(size);
            sum.y += BAS_fn_pGetElement(&s->stPoints, first + i)->y / float(size);
        }
        return sum;
    }

    navfixture::Objects objects;
    Area area;
    OBJ_cl_GameObject* anchor;
    std::vector<PHY_st_ShapeSet*> sets;
};

TEST_F(ObstacleTest, OnlyBoxesMakeFootprintsAndAFailureIsFinal) {
    const struct {
        const char* what;
        uint8_t kind;
        std::initializer_list<float> geometry;
        bool footprint;
        float top;
    } cases[] = {
        {"a sphere", COL_k_PrimSphere, {0, 0, 0, 1}, false, 0},
        {"a capsule", COL_k_PrimCapsule, {0, 0, 0, 0, 0, 2, 1}, false, 0},
        {"a box", COL_k_PrimBox, {-1, -2, 0, 1, 2, 3}, true, 3},
        {"a low box keeps a band of 0.1", COL_k_PrimBox, {-1, -1, -1, 1, 1, 0}, true, 0.1f},
        {"an oriented box", COL_k_PrimOrientedBox, {1, 2, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1}, true,
         0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_cl_GameObject* o = Obstacle({5, 5, 0}, c.kind, c.geometry);
        Switch(o, 1);
        NAV_st_NavObject* nav = Nav(o);
        EXPECT_EQ(nav->m_ucObstacleActive, 1);
        ASSERT_EQ(nav->m_pstFootprint != nullptr, c.footprint);
        EXPECT_EQ(nav->m_ucNoFootprint, c.footprint ? 0 : 1);
        EXPECT_EQ(nav->m_stObstacleNetworks.m_ulCount, c.footprint ? 1u : 0u);
        if (c.footprint) {
            const NAV_st_ContourSet* f = nav->m_pstFootprint;
            ASSERT_EQ(f->stPoints.m_ulCount, 4u);
            EXPECT_FLOAT_EQ(f->fBandHigh, c.top);
            // Clockwise, its normals pointing out of the box.
            float area2 = 0;
            for (uint32_t i = 0; i < 4; ++i) {
                const MATH_st_Vector& a = *BAS_fn_pGetElement(&f->stPoints, i);
                const MATH_st_Vector& b = *BAS_fn_pGetElement(&f->stPoints, (i + 1) % 4);
                // Sums twice the signed area, negative for clockwise order: the 2 by 4 box gives
                // -16.
                area2 += a.x * b.y - b.x * a.y;
                const MATH_st_Vector& n = *BAS_fn_pGetElement(&f->stNormals, i);
                EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y), 1.0f, 1e-5f);
            }
            EXPECT_LT(area2, 0.0f);
        } else {
            // No second attempt, even with a box now.
            COL_fn_vSetPrimitiveGeometry(PHY_fn_pstGetShape(o->m_pstExtended->pstShapeSet, 0), COL_k_PrimBox,
                                         std::initializer_list<float>{-1, -1, 0, 1, 1, 1}.begin(), 6);
            // A full off and on gives it the chance to try again; the failure recorded in
            // m_ucNoFootprint holds, though the shape is now a box.
            Switch(o, 0);
            Switch(o, 1);
            EXPECT_EQ(nav->m_pstFootprint, nullptr);
        }
        // Off and rebuilt, so that the next case starts with a network that no longer lists this
        // obstacle.
        Switch(o, 0);
        NAV_fn_vPathfindSynchro();
    }
    // The oriented box: corners (+-1, +-2) taken through its placement at (5, 5).
    OBJ_cl_GameObject* o = Obstacle({0, 0, 0}, COL_k_PrimOrientedBox,
                                    {1, 2, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1});
    NAV_fn_vCreateObstacle(Nav(o), o, 0);
    ASSERT_NE(Nav(o)->m_pstFootprint, nullptr);
    const MATH_st_Vector& p0 = *BAS_fn_pGetElement(&Nav(o)->m_pstFootprint->stPoints, 0);
    // Corner (-1, -2) moved by (5, 5) gives (4, 3).
    EXPECT_FLOAT_EQ(p0.x, 4.0f);
    EXPECT_FLOAT_EQ(p0.y, 3.0f);
    // The radius equals the largest half extent, 2, not the distance to a corner, which is the
    // root of 5, about 2.24.
    EXPECT_FLOAT_EQ(NAV_fn_fGetObstacleRadius(PHY_fn_pstGetShape(o->m_pstExtended->pstShapeSet, 0)), 2.0f);
}

TEST_F(ObstacleTest, TheOnlyObstacleOnAndOffTakesTheNetworkThereAndBack) {
    OBJ_cl_GameObject* o = Box({5, 5, 0});
    Switch(o, 1);
    ASSERT_EQ(area.network->m_stObstacles.m_ulCount, 1u);
    EXPECT_EQ(area.network->m_ulRebuildQueued, 1u);
    const MATH_st_Vector inside{5, 5, 0}, beside{2, 5, 0};
    EXPECT_TRUE(NAV_fn_bIsPointInShape(area.network, &inside)) << "not before the rebuild";
    NAV_fn_vPathfindSynchro();
    EXPECT_NE(area.network->m_pstMergedSet, &area.network->m_stOwnSet);
    EXPECT_EQ(Contours(), 2u);
    // State 0 is an obstacle already cut in; 2, further down, is one marked for removal.
    EXPECT_EQ(BAS_fn_pGetElement(&area.network->m_stObstacles, 0)->ulState, 0u) << "applied";
    EXPECT_FALSE(NAV_fn_bIsPointInShape(area.network, &inside));
    EXPECT_TRUE(NAV_fn_bIsPointInShape(area.network, &beside));
    EXPECT_EQ(area.network->m_ucSeparate, 1);
    EXPECT_EQ(area.network->m_stExtraNavshapes.m_ulCount, 1u);
    EXPECT_EQ(area.network->m_stExtraCorners.m_ulCount, 4u);
    ASSERT_GE(NAV_fn_ulElementSetCount(area.network), 1u);
    EXPECT_FALSE(NAV_fn_bPointInNetworkContours(area.network, &inside, 2.0f)) << "the element set has the hole";
    EXPECT_TRUE(NAV_fn_bPointInNetworkContours(area.network, &beside, 2.0f));
    EXPECT_EQ(area.network->m_stElementSets.m_ulCount, 1u) << "the own element set is kept";
    // The obstacle's corners got way points beside them and a link job each.
    uint32_t jobs = 0;
    // The job list is global, so only this network's entries are counted; the four footprint
    // corners give at least four.
    for (uint32_t i = 0; i < NAV_g_stLinkJobs.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&NAV_g_stLinkJobs, i)->pstNetwork == area.network) ++jobs;
    EXPECT_GE(jobs, 4u);

    // Across the obstacle: its contour blocks the outline tests until it is
    // marked for removal; the segment test across networks sees it still.
    const MATH_st_Vector west{2, 5, 0}, east{8, 5, 0};
    const GEO_st_Outline before = NAV_fn_stContourSetView(area.network->m_pstMergedSet);
    EXPECT_TRUE(GEO_fn_bSegmentHitsOutline2D(&before, &west, &east, nullptr, nullptr, nullptr));
    Switch(o, 0);
    EXPECT_EQ(BAS_fn_pGetElement(&area.network->m_stObstacles, 0)->ulState, 2u);
    const GEO_st_Outline marked = NAV_fn_stContourSetView(area.network->m_pstMergedSet);
    EXPECT_FALSE(GEO_fn_bSegmentHitsOutline2D(&marked, &west, &east, nullptr, nullptr, nullptr));
    EXPECT_TRUE(NAV_fn_bIsSegmentBlocked(area.network, &west, &east, -1));
    NAV_fn_vPathfindSynchro();
    // With the last obstacle gone the pointer returns to the own set, and the extra navshapes,
    // corners and pieces made for the merged one go with it.
    EXPECT_EQ(area.network->m_pstMergedSet, &area.network->m_stOwnSet);
    EXPECT_EQ(area.network->m_stObstacles.m_ulCount, 0u);
    EXPECT_EQ(area.network->m_ucSeparate, 0);
    EXPECT_EQ(area.network->m_stExtraNavshapes.m_ulCount, 0u);
    EXPECT_EQ(area.network->m_stExtraCorners.m_ulCount, 0u);
    EXPECT_EQ(NAV_fn_pstPieces(area.navshape), &area.navshape->m_stPieces);
    EXPECT_TRUE(NAV_fn_bIsPointInShape(area.network, &inside));
    EXPECT_EQ(Nav(o)->m_stObstacleNetworks.m_ulCount, 0u);
    for (uint32_t i = 0; i < NAV_g_stLinkJobs.m_ulCount; ++i)
        EXPECT_NE(BAS_fn_pGetElement(&NAV_g_stLinkJobs, i)->pstNetwork, area.network) << "no job outlives its sets";
}

TEST_F(ObstacleTest, AnObstacleSwitchedOnAndOffBeforeARebuildNeverReachesTheMergedSet) {
    OBJ_cl_GameObject* o = Box({5, 5, 0});
    Switch(o, 1);
    Switch(o, 0);
    EXPECT_EQ(area.network->m_stObstacles.m_ulCount, 0u) << "the pending addition is forgotten";
    // The network stays in the queue although its obstacle is gone; the rebuild then has nothing
    // to cut in and leaves the own set in use.
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRebuildCount, 1u) << "queued once";
    NAV_fn_vPathfindSynchro();
    EXPECT_EQ(area.network->m_pstMergedSet, &area.network->m_stOwnSet);
    Switch(o, 0);
    EXPECT_EQ(NAV_g_stSynchroQueue.ulRebuildCount, 0u) << "already off: nothing";
}

TEST_F(ObstacleTest, TwoObstaclesAreTakenOutInTurnKeepingTheOtherInOrder) {
    OBJ_cl_GameObject* a = Box({3, 3, 0});
    OBJ_cl_GameObject* b = Box({7, 7, 0});
    Switch(a, 1);
    Switch(b, 1);
    NAV_fn_vPathfindSynchro();
    ASSERT_EQ(Contours(), 3u);
    // Contour 0 is the area; the footprints follow in the order they were switched on.
    EXPECT_NEAR(Centre(1).x, 3.0f, 0.05f);
    EXPECT_NEAR(Centre(2).x, 7.0f, 0.05f);
    EXPECT_EQ(area.network->m_stExtraCorners.m_ulCount, 8u);
    Switch(a, 0);
    NAV_fn_vPathfindSynchro();
    ASSERT_EQ(Contours(), 2u);
    // Contour numbers close up after a removal, so b moves from 2 to 1.
    EXPECT_NEAR(Centre(1).x, 7.0f, 0.05f) << "the second obstacle's contour stays";
    ASSERT_EQ(area.network->m_stObstacles.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&area.network->m_stObstacles, 0)->poObject, b);
    EXPECT_EQ(area.network->m_stExtraCorners.m_ulCount, 4u);
    Switch(b, 0);
    NAV_fn_vPathfindSynchro();
    EXPECT_EQ(area.network->m_pstMergedSet, &area.network->m_stOwnSet);
}

TEST_F(ObstacleTest, AFootprintStraddlingTheBoundaryFollowsIt) {
    // The box spans x 9 to 11 and y 4 to 6, so only the half up to x = 10 lies in the area. That
    // half stays a contour of its own beside the outline rather than being joined to it.
    OBJ_cl_GameObject* o = Box({10, 5, 0});
    Switch(o, 1);
    NAV_fn_vPathfindSynchro();
    ASSERT_EQ(Contours(), 2u);
    const NAV_st_ContourSet* s = area.network->m_pstMergedSet;
    const uint32_t first = *BAS_fn_pGetElement(&s->stContourSizes, 0);
    const uint32_t size = *BAS_fn_pGetElement(&s->stContourSizes, 1);
    bool alongTheBoundary = false;
    for (uint32_t i = 0; i < size; ++i) {
        const MATH_st_Vector& p = *BAS_fn_pGetElement(&s->stPoints, first + i);
        EXPECT_LE(p.x, 10.0f) << "inside the area or on its boundary";
        // The box's side is at x = 9; the limit allows the cut to differ by 0.1.
        EXPECT_GE(p.x, 8.9f);
        alongTheBoundary = alongTheBoundary || p.x > 9.95f;
    }
    EXPECT_TRUE(alongTheBoundary);
    // At x = 9.5 both are in the area; y = 5 lies within the box and y = 3 under its lower side at
    // 4.
    const MATH_st_Vector inFootprint{9.5f, 5, 0}, below{9.5f, 3, 0};
    EXPECT_FALSE(NAV_fn_bIsPointInShape(area.network, &inFootprint));
    EXPECT_TRUE(NAV_fn_bIsPointInShape(area.network, &below));
}

TEST_F(ObstacleTest, AFootprintOutsideTheAreaIsDroppedWithItsNetwork) {
    OBJ_cl_GameObject* o = Box({5, 5, 0});
    Switch(o, 1);
    // The network already lists the obstacle, but the rebuild goes by where the object stands by
    // then: a box from 29 to 31, clear of the 10 x 10 area.
    navfixture::Objects::MoveTo(o, {30, 30, 0});   // it left before the rebuild
    NAV_fn_vPathfindSynchro();
    EXPECT_EQ(area.network->m_stObstacles.m_ulCount, 0u);
    // Both sides of the link are cleared, the network's obstacle list and the object's list of
    // networks, so neither refers to the other.
    EXPECT_EQ(Nav(o)->m_stObstacleNetworks.m_ulCount, 0u);
    EXPECT_EQ(Contours(), 1u);
}

}  // namespace
