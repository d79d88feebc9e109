// Disc obstacle tree: push-out and detours.
#include "engine/foundation/geometry/detail/GEO_DiscTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/kit/Kit.h"

namespace {

// Each test starts from an empty global tree.
class GeoDiscTree : public ::testing::Test {
protected:
    // The tree is global and outlives a test, so discs left by one case would turn up as obstacles
    // in the next unless it is emptied first.
    void SetUp() override { GEO_fn_vResetDiscTree(); }
    void TearDown() override {
        BAS_fn_vFreeArray(&points);
        GEO_fn_vResetDiscTree();
    }

    // Sweeps a disc of radius r from (x0, y0) to (x1, y1), asks for the detour and copies the
    // result into a vector. The shared array is reused between calls; the two-disc test gets 10
    // points and then 8 from it, so a detour has to replace the old list and not append to it.
    std::vector<GEO_st_Point2D> detour(float x0, float y0, float r, float x1, float y1, bool ends) {
        const GEO_st_Disc start = {x0, y0, r};
        GEO_st_SweptDisc s;
        GEO_fn_vMakeSweptDisc(&s, &start, x1, y1);
        GEO_fn_vDetourAroundDiscs(&s, &points, ends);
        return std::vector<GEO_st_Point2D>(BAS_fn_pGetData(&points),
                                           BAS_fn_pGetData(&points) + BAS_fn_ulGetCount(&points));
    }

    BAS_st_Array<GEO_st_Point2D> points = {};
};

// The size is asserted first because the loop indexes both lists by got.size(). The tolerance of
// 1e-3 matches expected values that are rounded to three decimals.
void expectPoints(const std::vector<GEO_st_Point2D>& got, const std::vector<GEO_st_Point2D>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].fX, expected[i].fX, 1e-3f) << i;
        EXPECT_NEAR(got[i].fY, expected[i].fY, 1e-3f) << i;
    }
}

}  // namespace

TEST_F(GeoDiscTree, DetourAroundOneDisc) {
    // The radii add up to 1.5 and the centre lies 0.5 off the path, so half the chord is sqrt(1.5²
    // - 0.5²) = 1.414, which gives the corners at x = 3.586 and 6.414. The detour passes on the
    // side away from the centre, at y = 0.5 - 1.5 = -1.
    GEO_fn_vAddDisc(5, 0.5f, 1);
    expectPoints(detour(0, 0, 0.5f, 10, 0, true),
                 {{0, 0}, {3.586f, 0}, {3.586f, -1}, {6.414f, -1}, {6.414f, 0}, {10, 0}});
}

TEST_F(GeoDiscTree, DetourMirrorsForADiscBelowThePath) {
    GEO_fn_vAddDisc(5, -0.5f, 1);
    expectPoints(detour(0, 0, 0.5f, 10, 0, true),
                 {{0, 0}, {3.586f, 0}, {3.586f, 1}, {6.414f, 1}, {6.414f, 0}, {10, 0}});
}

TEST_F(GeoDiscTree, DetourAroundTwoDiscsInPathOrder) {
    // Here the radii add up to 1 and the offset is 0.2, so half the chord is sqrt(0.96) = 0.98: x
    // runs from 7.02 to 8.98 at y = -0.2 + 1 = 0.8.
    GEO_fn_vAddDisc(8, -0.2f, 0.5f);  // added first, met second
    GEO_fn_vAddDisc(5, 0.5f, 1);
    expectPoints(detour(0, 0, 0.5f, 10, 0, true), {{0, 0},
                                                   {3.586f, 0},
                                                   {3.586f, -1},
                                                   {6.414f, -1},
                                                   {6.414f, 0},
                                                   {7.02f, 0},
                                                   {7.02f, 0.8f},
                                                   {8.98f, 0.8f},
                                                   {8.98f, 0},
                                                   {10, 0}});
    // Without the flag the start and end points are missing.
    std::vector<GEO_st_Point2D> inner = detour(0, 0, 0.5f, 10, 0, false);
    // Four points for each of the two discs, without the two path ends.
    ASSERT_EQ(inner.size(), 8u);
    EXPECT_NEAR(inner[0].fX, 3.586f, 1e-3f);
    EXPECT_NEAR(inner[7].fX, 8.98f, 1e-3f);
}

TEST_F(GeoDiscTree, PathsThatTouchNothing) {
    GEO_fn_vAddDisc(5, 3, 1);
    EXPECT_TRUE(detour(0, 0, 0.5f, 10, 0, true).empty());
    // Behind the start: a negative parameter is ignored.
    GEO_fn_vAddDisc(-1, 0, 0.6f);
    // The radii add up to 1.1, so that disc reaches from x = -2.1 to 0.1 and already overlaps the
    // start; even so no detour is expected.
    EXPECT_TRUE(detour(0, 0, 0.5f, 10, 0, true).empty());
    // A path of zero length: no contact, no division by zero.
    GEO_fn_vAddDisc(0, 0, 5);
    EXPECT_TRUE(detour(0, 0, 0.5f, 0, 0, true).empty());
    // Beyond the end cap: t > 1 still counts.
    GEO_fn_vResetDiscTree();
    // Contact runs from x = 9.5 to 12.5 while the path ends at x = 10, and the full set of four
    // detour points is still expected.
    GEO_fn_vAddDisc(11, 0, 1);
    std::vector<GEO_st_Point2D> p = detour(0, 0, 0.5f, 10, 0, false);
    ASSERT_EQ(p.size(), 4u);
}

TEST_F(GeoDiscTree, PushOut) {
    GEO_fn_vAddDisc(5, 0.5f, 1);
    // The agent is 0.5 to the right of the centre and needs 1.5, so it moves along that same
    // direction to x = 5 + 1.5 = 6.5 and keeps its y.
    GEO_st_Disc agent = {5.5f, 0.5f, 0.5f};
    GEO_fn_vPushOutOfDiscs(&agent);
    EXPECT_NEAR(agent.fX, 6.5f, 1e-5f);
    EXPECT_FLOAT_EQ(agent.fY, 0.5f);
    // With coinciding centres there is no direction to push along; the agent goes up the y axis by
    // the sum of the radii plus a margin of 0.0001.
    GEO_st_Disc centred = {5, 0.5f, 0.5f};
    GEO_fn_vPushOutOfDiscs(&centred);
    EXPECT_FLOAT_EQ(centred.fX, 5.0f);
    EXPECT_FLOAT_EQ(centred.fY, 0.5f + 1.5f + 0.0001f);
    GEO_st_Disc far = {20, 20, 0.5f};
    GEO_fn_vPushOutOfDiscs(&far);
    EXPECT_EQ(far.fX, 20.0f);
    EXPECT_EQ(far.fY, 20.0f);
    GEO_st_Disc touching = {6.5f, 0.5f, 0.5f};  // exactly r_A + r_D away
    GEO_fn_vPushOutOfDiscs(&touching);
    EXPECT_EQ(touching.fX, 6.5f);
    // The pushed agent is now just clear of the disc.
    GEO_st_Disc d = {5, 0.5f, 1};
    EXPECT_LT(GEO_fn_fDiscPenetration(&agent, &d), 1e-5f);
}

TEST_F(GeoDiscTree, AddingAfterAQueryRebuilds) {
    // A distant disc makes the first query build a tree that does not reach the agent. The disc
    // added later is found only if the dirty flag makes the next query build again.
    GEO_fn_vAddDisc(50, 50, 1);
    GEO_st_Disc agent = {5.5f, 0.5f, 0.5f};
    GEO_fn_vPushOutOfDiscs(&agent);
    EXPECT_EQ(agent.fX, 5.5f);
    EXPECT_EQ(GEO_g_pstDiscTree->ubDirty, 0);
    GEO_fn_vAddDisc(5, 0.5f, 1);
    EXPECT_EQ(GEO_g_pstDiscTree->ubDirty, 1);
    GEO_fn_vPushOutOfDiscs(&agent);
    EXPECT_NEAR(agent.fX, 6.5f, 1e-5f);
}

TEST_F(GeoDiscTree, SubdivisionChangesNoResult) {
    std::uniform_real_distribution<float> pos(-50, 50), rad(0.2f, 3);
    for (int i = 0; i < 300; ++i) GEO_fn_vAddDisc(pos(kit::rng()), pos(kit::rng()), rad(kit::rng()));
    GEO_st_DiscTree* tree = GEO_g_pstDiscTree;
    BAS_st_Array<GEO_st_Disc*> flat = {}, deep = {};
    for (int q = 0; q < 50; ++q) {
        float x = pos(kit::rng()), y = pos(kit::rng()), r = rad(kit::rng()) * 3;
        const GEO_st_Box2D box = {x - r, y - r, x + r, y + r};
        // The same discs are indexed twice: a last argument of -1 leaves a single node, 6 lets the
        // tree split. Both query arrays are reused in each round, so a count of exactly 300 also
        // shows that a query starts its list afresh.
        GEO_fn_vBuildDiscTree(tree, 3, -1);
        EXPECT_EQ(BAS_fn_ulGetCount(&tree->stNodes), 1u);
        GEO_fn_vQueryDiscTreeRoot(&flat, &box, tree);
        EXPECT_EQ(BAS_fn_ulGetCount(&flat), 300u);  // one root: every disc is a candidate
        GEO_fn_vBuildDiscTree(tree, 3, 6);
        EXPECT_GT(BAS_fn_ulGetCount(&tree->stNodes), 10u);
        GEO_fn_vQueryDiscTreeRoot(&deep, &box, tree);
        // Every disc that touches the query box is among the candidates.
        for (uint32_t i = 0; i < BAS_fn_ulGetCount(&tree->stDiscs); ++i) {
            GEO_st_Disc* d = BAS_fn_pGetElement(&tree->stDiscs, i);
            // The candidate list may hold discs that miss the box, but it may not lack one that
            // touches it, so the check runs in this direction only.
            if (!GEO_fn_bDiscTouchesBox(d, &box)) continue;
            uint32_t index;
            EXPECT_TRUE(BAS_fn_bFindValue(&deep, &d, &index)) << i;
        }
        EXPECT_LT(BAS_fn_ulGetCount(&deep), 300u);
    }
    BAS_fn_vFreeArray(&flat);
    BAS_fn_vFreeArray(&deep);
}

TEST_F(GeoDiscTree, SmallRoutines) {
    GEO_st_Box2D q[4];
    const GEO_st_Box2D b = {0, 0, 4, 2};
    // The box splits at its centre (2, 1), and y grows upwards, so the upper quadrants start at y
    // = 1.
    GEO_fn_vSplitQuadrants(&b, q);
    EXPECT_EQ(q[0].fMinX, 0.0f);  // upper left
    EXPECT_EQ(q[0].fMinY, 1.0f);
    EXPECT_EQ(q[1].fMinX, 2.0f);  // upper right
    EXPECT_EQ(q[2].fMaxY, 1.0f);  // lower left
    EXPECT_EQ(q[3].fMaxX, 4.0f);  // lower right
    const GEO_st_Disc d = {5, 1, 1};
    EXPECT_TRUE(GEO_fn_bDiscTouchesBox(&d, &b));  // its square touches x = 4
    const GEO_st_Disc e = {5.01f, 1, 1};
    EXPECT_FALSE(GEO_fn_bDiscTouchesBox(&e, &b));
    const GEO_st_Disc f = {7, 1, 1};
    EXPECT_EQ(GEO_fn_fDiscPenetration(&d, &f), 0.0f);
    const GEO_st_Disc g = {7.5f, 1, 1};
    // The gap between these discs is 0.5, yet the result is -1: a fixed mark for being apart, not
    // a negative depth. Touching discs give 0.
    EXPECT_EQ(GEO_fn_fDiscPenetration(&d, &g), -1.0f);

    BAS_st_Array<GEO_st_DiscContact> c = {};
    // The discs are never read; their addresses merely tell the contacts apart after sorting.
    GEO_st_Disc discs[4];
    const float params[4] = {0.5f, 0.2f, 0.5f, 0.1f};
    for (int i = 0; i < 4; ++i) {
        const GEO_st_DiscContact x = {params[i], &discs[i]};
        BAS_fn_ulPushValue(&c, &x);
    }
    GEO_fn_vSortContacts(&c);
    EXPECT_EQ(BAS_fn_pGetElement(&c, 0)->pstDisc, &discs[3]);
    EXPECT_EQ(BAS_fn_pGetElement(&c, 1)->pstDisc, &discs[1]);
    EXPECT_EQ(BAS_fn_pGetElement(&c, 2)->pstDisc, &discs[0]);  // equal parameters keep their order
    EXPECT_EQ(BAS_fn_pGetElement(&c, 3)->pstDisc, &discs[2]);
    BAS_fn_vFreeArray(&c);
}

TEST(GeoDiscTreeAbsent, ScriptCallsDoNothingWithoutATree) {
    // This test runs outside the fixture and takes the global tree away, so the pointer is kept
    // here and put back at the end for the tests that follow.
    GEO_st_DiscTree* saved = GEO_g_pstDiscTree;
    GEO_g_pstDiscTree = nullptr;
    GEO_fn_vAddDisc(1, 1, 1);
    GEO_st_Disc a = {1, 1, 1};
    GEO_fn_vPushOutOfDiscs(&a);
    EXPECT_EQ(a.fX, 1.0f);
    BAS_st_Array<GEO_st_Point2D> p = {};
    GEO_st_SweptDisc s;
    GEO_fn_vMakeSweptDisc(&s, &a, 10, 1);
    GEO_fn_vDetourAroundDiscs(&s, &p, true);
    EXPECT_EQ(BAS_fn_ulGetCount(&p), 0u);
    // Ensure creates it once.
    GEO_fn_vEnsureDiscTree();
    GEO_st_DiscTree* created = GEO_g_pstDiscTree;
    ASSERT_NE(created, nullptr);
    GEO_fn_vEnsureDiscTree();
    EXPECT_EQ(GEO_g_pstDiscTree, created);
    EXPECT_GE(GEO_g_pstDiscTree->stDiscs.m_ulCapacity, 100u);
    // The tree's own arrays go first and the structure that holds them second; the other way round
    // would read freed memory.
    GEO_fn_vFreeDiscTree(created);
    MEM_fn_vFree(created);
    GEO_g_pstDiscTree = saved;
}
