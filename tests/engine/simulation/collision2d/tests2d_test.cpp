// The overlap and sweep tests of the 2D collision and the wrappers that
// record their hits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/detail/COL_Contact2D.h"
#include "engine/simulation/collision2d/detail/COL_Disk2D.h"
#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/simulation/collision2d/detail/COL_Step2D.h"
#include "engine/simulation/collision2d/detail/COL_Tests2D.h"

namespace {

using V = MATH_st_Vector;

bool t2dtest_Finite(const V& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(ColTests2D, DiskAgainstSegmentAtRest) {
    struct Case {
        const char* name;
        V centre;
        bool oneSided;
        bool touch;
        float d2;
        bool side;
    };
    const V a{-1, 0, 0}, b{1, 0, 0};
    const Case cases[] = {
        {"at distance 1: not below the radius", {0, 1, 0}, true, false, 1.0f, true},
        {"at 0.5 on the left", {0, 0.5f, 0}, true, true, 0.25f, true},
        {"right side of a one-sided edge", {0, -0.5f, 0}, true, false, -1.0f, false},
        {"right side of a passable edge", {0, -0.5f, 0}, false, true, 0.25f, false},
        {"past the end", {1.5f, 0.5f, 0}, false, true, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V n{}, closest{};
        float d2 = -1.0f;
        bool side = !c.side;
        EXPECT_EQ(COL_fn_bDiskTouchesSegment(c.oneSided, &c.centre, 1.0f, &a, &b, &n, &closest, &d2, &side), c.touch);
        EXPECT_EQ(side, c.side);
        if (c.d2 >= 0.0f) {
            EXPECT_NEAR(d2, c.d2, 1e-6f);
        }
        EXPECT_FLOAT_EQ(n.x, 0.0f);
        EXPECT_FLOAT_EQ(n.y, 2.0f);
    }
}

TEST(ColTests2D, DisksOverlapWithTheMargin) {
    struct Case {
        float distance;
        bool overlap;
    };
    for (const Case& c : {Case{1.99f, true}, Case{1.9999f, false}, Case{2.0f, false}, Case{0.0f, true}}) {
        SCOPED_TRACE(c.distance);
        const V a{0, 0, 0}, b{c.distance, 0, 0};
        V n{}, contact{};
        float d2 = -1;
        EXPECT_EQ(COL_fn_bDisksOverlap(&a, 1.0f, &b, 1.0f, &n, &d2, &contact), c.overlap);
        if (c.overlap) {
            EXPECT_FLOAT_EQ(n.x, c.distance == 0.0f ? 1.0f : c.distance);
            EXPECT_FLOAT_EQ(contact.x, c.distance * 0.5f);
        }
    }
}

TEST(ColTests2D, SweepsTable) {
    struct Case {
        const char* name;
        V a, b, start, end;
        float radius;
        bool oneSided;
        float time;
    };
    const Case cases[] = {
        {"straight down onto a segment", {-1, 0, 0}, {1, 0, 0}, {0, 3, 0}, {0, -3, 0}, 1.0f, true, 1.0f / 3.0f},
        {"the line passes beyond the end point", {2, 0, 0}, {4, 0, 0}, {0, 3, 0}, {0, -3, 0}, 1.0f, true, 1.0f},
        {"grazing the end point", {0.5f, 0, 0}, {4, 0, 0}, {0, 3, 0}, {0, -3, 0}, 1.0f, true,
         (3.0f - std::sqrt(0.75f)) / 6.0f},
        {"from the right of a one-sided edge", {1, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {0, -3, 0}, 1.0f, true, 1.0f},
        {"from the right of a passable edge", {1, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {0, -3, 0}, 1.0f, false, 1.0f / 3.0f},
        {"moving away", {-1, 0, 0}, {1, 0, 0}, {0, 3, 0}, {0, 6, 0}, 1.0f, false, 1.0f},
        {"parallel, overlapping the line", {-1, 0, 0}, {1, 0, 0}, {-5, 0.5f, 0}, {5, 0.5f, 0}, 1.0f, false, 1.0f},
        {"already overlapping and approaching", {-1, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {0, -1, 0}, 1.0f, true, 0.0f},
        {"a degenerate edge is its point", {0, 0, 0}, {0, 0, 0}, {0, 3, 0}, {0, -3, 0}, 1.0f, true, 1.0f / 3.0f},
        {"a degenerate edge missed", {5, 0, 0}, {5, 0, 0}, {0, 3, 0}, {0, -3, 0}, 1.0f, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool side = false;
        const float t = COL_fn_fSweepDiskSegment(c.oneSided, &c.a, &c.b, &c.start, &c.end, c.radius, &side);
        EXPECT_NEAR(t, c.time, 1e-5f);
    }
}

TEST(ColTests2D, MovingDisksTable) {
    struct Case {
        const char* name;
        V moveA;
        V startB;
        float time;
    };
    const Case cases[] = {
        {"touching only at the very end", {2, 0, 0}, {3, 0, 0}, 1.0f},
        {"touching half way", {4, 0, 0}, {3, 0, 0}, 0.5f},
        {"already overlapping", {1, 0, 0}, {0.5f, 0, 0}, 0.0f},
        {"separating", {-1, 0, 0}, {0.5f, 0, 0}, 1.0f},
        {"passing beside", {4, 0, 0}, {3, 5, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const V startA{0, 0, 0}, moveB{0, 0, 0};
        EXPECT_NEAR(COL_fn_fSweepDisks(&startA, &c.moveA, &c.startB, &moveB, 0.5f, 0.5f), c.time, 1e-6f);
    }
}

TEST(ColTests2D, SolversAndSmallHelpers) {
    float roots[2] = {};
    EXPECT_EQ(COL_fn_lSolveLinear(1e-7f, 1.0f, roots), 0);
    ASSERT_EQ(COL_fn_lSolveLinear(2.0f, 1.0f, roots), 1);
    EXPECT_FLOAT_EQ(roots[0], -0.5f);
    ASSERT_EQ(COL_fn_lSolveQuadraticOrLinear(1.0f, -3.0f, 2.0f, roots), 2);
    EXPECT_FLOAT_EQ(roots[0], 1.0f);
    EXPECT_FLOAT_EQ(roots[1], 2.0f);
    ASSERT_EQ(COL_fn_lSolveQuadraticOrLinear(0.0f, 2.0f, -4.0f, roots), 1);
    EXPECT_FLOAT_EQ(roots[0], 2.0f);
    EXPECT_EQ(COL_fn_lSolveQuadraticOrLinear(1.0f, 0.0f, 1.0f, roots), 0);
    const V tiny{9e-10f, -9e-10f, 5}, small{2e-9f, 0, 0};
    EXPECT_TRUE(COL_fn_bIsZero2D(&tiny));
    EXPECT_FALSE(COL_fn_bIsZero2D(&small));
}

TEST(ColTests2D, DegenerateEdgesGiveNoNaN) {
    const V p{1, 1, 0};
    const V centres[] = {{1, 1, 0}, {1.5f, 1, 0}, {1, 0.2f, 0}, {9, 9, 0}};
    for (const V& c : centres) {
        V n{NAN, NAN, NAN}, closest{NAN, NAN, NAN};
        float d2 = NAN;
        bool side = false;
        COL_fn_bDiskTouchesSegment(true, &c, 1.0f, &p, &p, &n, &closest, &d2, &side);
        EXPECT_TRUE(t2dtest_Finite(n));
        EXPECT_TRUE(t2dtest_Finite(closest));
        EXPECT_TRUE(std::isfinite(d2));
        EXPECT_TRUE(side);
        bool sweepSide = false;
        const V end{c.x - 3, c.y - 3, 0};
        EXPECT_TRUE(std::isfinite(COL_fn_fSweepDiskSegment(true, &p, &p, &c, &end, 0.5f, &sweepSide)));
        EXPECT_TRUE(std::isfinite(COL_fn_fSweepDiskLine(false, &p, &p, &c, &end, 0.5f, &sweepSide)));
    }
}

// ---- Wrappers ----

struct t2dtest_Shape {
    COL_st_Shape shape{};
    t2dtest_Shape(std::vector<V> points, uint16_t flags) {
        for (const V& v : points) {
            const COL_st_ShapePoint p{v.x, v.y, v.z, flags};
            BAS_fn_ulPushValue(&shape.stPoints, &p);
        }
        shape.stBoxMin = {FLT_MAX, FLT_MAX, FLT_MAX};
        shape.stBoxMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const V& v : points) {
            shape.stBoxMin.x = std::fmin(shape.stBoxMin.x, v.x);
            shape.stBoxMin.y = std::fmin(shape.stBoxMin.y, v.y);
            shape.stBoxMax.x = std::fmax(shape.stBoxMax.x, v.x);
            shape.stBoxMax.y = std::fmax(shape.stBoxMax.y, v.y);
        }
    }
    ~t2dtest_Shape() { BAS_fn_vFreeArray(&shape.stPoints); }
};

struct t2dtest_Work {
    COL_st_EdgeHit hits[COL_k_2DBkgdContact_Count];
    COL_st_DiskWork work{};
    COL_st_Disk disk{};
    t2dtest_Work(V at, V move, uint16_t mask) {
        COL_fn_vInitPool(&work.m_stEdgeHits, hits, COL_k_2DBkgdContact_Count, COL_g_szEdgeHitOverflow);
        work.m_stPosition = at;
        work.m_stMove = move;
        work.m_fSolidTime = 1.0f;
        work.m_fBestSquaredDistance = FLT_MAX;
        disk.fRadius = 1.0f;
        disk.fOuterRadius = 1.0f;
        disk.uwEdgeMask = mask;
    }
};

TEST(ColTests2DWrappers, TouchEdgeKeepsTheBestSolidHitAndRecordsEveryTouch) {
    struct Case {
        const char* name;
        V at;
        uint16_t edgeFlags;
        bool best;
        uint32_t hits;
        float normalY;
    };
    const Case cases[] = {
        {"solid, left side", {0, 0.5f, 0}, 0, true, 1, 2.0f},
        {"passable, right side: recorded, not best", {0, -0.5f, 0}, 1, false, 1, -2.0f},
        {"solid, right side: no touch", {0, -0.5f, 0}, 0, false, 0, 0.0f},
        {"too far", {0, 3, 0}, 0, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t2dtest_Shape wall({{-1, 0, 0}, {1, 0, 0}}, c.edgeFlags);
        t2dtest_Work w(c.at, {0, 0, 0}, 1);
        EXPECT_EQ(COL_fn_bTouchEdge(&wall.shape, 0, &w.disk, &w.work), c.best);
        ASSERT_EQ(w.work.m_stEdgeHits.m_ulCount, c.hits);
        if (c.hits) {
            EXPECT_FLOAT_EQ(w.hits[0].stNormal.y, c.normalY);
            EXPECT_EQ(w.hits[0].pstShape, &wall.shape);
        }
        if (c.best) {
            EXPECT_FLOAT_EQ(w.work.m_fBestSquaredDistance, 0.25f);
        }
    }
}

TEST(ColTests2DWrappers, SweepEdgeLowersTheSolidTimeOnlyForSolidEdges) {
    for (uint16_t flags : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(flags);
        t2dtest_Shape wall({{-1, 0, 0}, {1, 0, 0}}, flags);
        t2dtest_Work w({0, 3, 0}, {0, -6, 0}, 1);
        COL_fn_vSweepEdge(&wall.shape, 0, &w.disk, &w.work);
        ASSERT_EQ(w.work.m_stEdgeHits.m_ulCount, 1u);
        EXPECT_NEAR(w.hits[0].fValue, 1.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(w.work.m_stHitNormal.y, 1.0f, 1e-6f);
        EXPECT_NEAR(w.work.m_fSolidTime, flags ? 1.0f : 1.0f / 3.0f, 1e-5f);
    }
}

TEST(ColTests2DWrappers, SweepShapeTakesTheClosingEdgeFirstAndRecordsAll) {
    // A square from (-1, -1) to (1, 1), swept through from the left.
    t2dtest_Shape square({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 1);
    COL_st_EdgeHit hits[8];
    COL_st_ContactPool pool{};
    COL_fn_vInitPool(&pool, hits, 8, COL_g_szEdgeHitOverflow);
    const V start{-5, 0, 0}, end{5, 0, 0};
    float best = 1.0f;
    V normal{};
    COL_fn_vSweepShape(&square.shape, true, &start, &end, 0.0f, 1, true, &pool, &best, &normal);
    ASSERT_EQ(pool.m_ulCount, 2u);
    EXPECT_EQ(hits[0].lEdge, 3);   // the closing edge, x = -1
    EXPECT_NEAR(hits[0].fValue, 0.4f, 1e-5f);
    EXPECT_EQ(hits[0].ucSide, 1);
    EXPECT_NEAR(hits[0].stNormal.x, 1.0f, 1e-6f);   // a closed shape's left normal: inwards
    EXPECT_EQ(hits[1].lEdge, 1);
    EXPECT_NEAR(hits[1].fValue, 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(best, 1.0f);   // passable for this mask

    // Solid walls keep a point inside: from the centre only edge 1 is met.
    pool.m_ulCount = 0;
    const V inside{0, 0, 0};
    COL_fn_vSweepShape(&square.shape, true, &inside, &end, 0.0f, 2, false, &pool, &best, &normal);
    ASSERT_EQ(pool.m_ulCount, 1u);
    EXPECT_EQ(hits[0].lEdge, 1);
    EXPECT_NEAR(best, 0.2f, 1e-5f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
    // Solid and from outside: the walls do not stop it.
    pool.m_ulCount = 0;
    best = 1.0f;
    const V outside{-5, 0, 0}, short_end{-1.5f, 0, 0};
    COL_fn_vSweepShape(&square.shape, true, &outside, &short_end, 0.0f, 2, false, &pool, &best, &normal);
    EXPECT_EQ(pool.m_ulCount, 0u);

    // The list wrapper skips shapes whose box misses the query box.
    BAS_st_Array<COL_st_Shape*> list{};
    COL_st_Shape* p = &square.shape;
    BAS_fn_ulPushValue(&list, &p);
    pool.m_ulCount = 0;
    best = 1.0f;
    const V qMin{10, 10, 0}, qMax{11, 11, 0};
    COL_fn_vSweepShapeList(&list, true, &qMin, &qMax, &start, &end, 0.0f, 1, true, &pool, &best, &normal);
    EXPECT_EQ(pool.m_ulCount, 0u);
    const V hitMin{-5, -1, 0}, hitMax{5, 1, 0};
    COL_fn_vSweepShapeList(&list, true, &hitMin, &hitMax, &start, &end, 0.0f, 1, true, &pool, &best, &normal);
    EXPECT_EQ(pool.m_ulCount, 2u);
    BAS_fn_vFreeArray(&list);
}

TEST(ColTests2DWrappers, AFullHitPoolRefusesThePush) {
    t2dtest_Shape wall({{-1, 0, 0}, {1, 0, 0}}, 1);
    t2dtest_Work w({0, 0.5f, 0}, {0, 0, 0}, 1);
    w.work.m_stEdgeHits.m_ulCount = COL_k_2DBkgdContact_Count;
    COL_fn_bTouchEdge(&wall.shape, 0, &w.disk, &w.work);
    EXPECT_EQ(w.work.m_stEdgeHits.m_ulCount, COL_k_2DBkgdContact_Count);
}

}  // namespace
