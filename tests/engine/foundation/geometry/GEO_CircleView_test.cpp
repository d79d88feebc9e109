// Circle view of an outline.
#include "engine/foundation/geometry/detail/GEO_CircleView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/foundation/geometry/GeometryKit.h"

using geometrykit::Outline;
using geometrykit::P;
using V = MATH_st_Vector;

namespace {

// The polygon of the view of `o` from `centre`.
std::vector<V> polygon(Outline& o, const V& centre, float radius, uint32_t capacity = GEO_k_CircleOutlineMaxPoints) {
    GEO_st_CircleView view;
    GEO_fn_vIntersectCircleOutline2D(&view, o.get(), radius, &centre);
    std::vector<V> pts(capacity + 1, P(-999, -999, -999));
    uint16_t count = 0;
    GEO_st_Outline out{};
    out.pstPoints = pts.data();
    out.puwContourCounts = &count;
    GEO_fn_vBuildCircleOutline2D(&view, &out, capacity);
    EXPECT_EQ(out.uwContourCount, 1);
    EXPECT_EQ(pts[capacity].x, -999.0f);  // nothing past the capacity
    pts.resize(count);
    return pts;
}

void expectPoint(const V& p, float x, float y, float tol = 1e-4f) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

float dist(const V& p, const V& c) {
    return std::hypot(p.x - c.x, p.y - c.y);
}

}  // namespace

TEST(GeoCircleView, NoWallsGiveTheCircle) {
    Outline none;
    const V c = P(3, 4, 7);
    std::vector<V> pts = polygon(none, c, 2.0f);
    ASSERT_EQ(pts.size(), 40u);
    expectPoint(pts[0], 1.0f, 4.0f);  // (-r, 0) from the centre
    EXPECT_LT(pts[1].y, 4.0f);        // counter-clockwise: downwards from there
    for (const V& p : pts) {
        EXPECT_NEAR(dist(p, c), 2.0f, 1e-5f);
        EXPECT_EQ(p.z, 7.0f);
    }
    // Walls beyond the radius change nothing.
    Outline far;
    far.contour({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}});
    EXPECT_EQ(polygon(far, c, 2.0f).size(), 40u);
}

TEST(GeoCircleView, SingleWall) {
    Outline wall;
    wall.contour({{3, -4}, {3, 4}});
    const V c = P(0, 0);
    std::vector<V> pts = polygon(wall, c, 10.0f);
    ASSERT_EQ(pts.size(), 31u);
    expectPoint(pts[0], 3, -4);
    expectPoint(pts[1], 3, 4);
    expectPoint(pts[2], 6, 8);  // radial step out at the wall's end angle
    for (int i = 2; i < 31; ++i) EXPECT_NEAR(dist(pts[i], c), 10.0f, 1e-4f);
    expectPoint(pts[30], 6, -8);  // and back in at its start angle
    // A single edge that runs clockwise around the centre leaves no trace.
    GEO_st_CircleView view;
    GEO_fn_vInitCircleView(&view, &c, 10.0f);
    const V s = P(3, 4), e = P(3, -4);
    GEO_fn_vAddEdgeToCircleView(&view, &s, &e);
    EXPECT_EQ(view.lCount, 0);
}

TEST(GeoCircleView, SquareRoom) {
    Outline room;
    room.contour({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}});
    const V c = P(0, 0);
    std::vector<V> pts = polygon(room, c, 10.0f);
    ASSERT_EQ(pts.size(), 5u);
    expectPoint(pts[0], -5, 0);  // the left wall split at -pi/pi, joined by the wrap
    expectPoint(pts[1], -5, -5);
    expectPoint(pts[2], 5, -5);
    expectPoint(pts[3], 5, 5);
    expectPoint(pts[4], -5, 5);

    // Radius 6: walls clipped to the disc, arcs of radius 6 in the corners.
    pts = polygon(room, c, 6.0f);
    int onWalls = 0, onCircle = 0;
    for (const V& p : pts) {
        const bool wallPoint = std::fabs(std::fabs(p.x) - 5) < 1e-4f || std::fabs(std::fabs(p.y) - 5) < 1e-4f;
        const bool circlePoint = std::fabs(dist(p, c) - 6) < 1e-4f;
        EXPECT_TRUE(wallPoint || circlePoint) << p.x << "," << p.y;
        EXPECT_LE(std::fmax(std::fabs(p.x), std::fabs(p.y)), 5.0f + 1e-4f);
        onWalls += wallPoint;
        onCircle += circlePoint;
        if (wallPoint && !circlePoint) {
            EXPECT_LE(std::fabs(p.x) < 5 - 1e-4f ? std::fabs(p.x) : std::fabs(p.y), std::sqrt(11.0f) + 1e-4f);
        }
    }
    EXPECT_GE(onWalls, 8);
    EXPECT_GE(onCircle, 8);
    // The wall ends sit at |x| = sqrt(11) on the walls at +-5.
    bool found = false;
    for (const V& p : pts) found |= std::fabs(p.x - std::sqrt(11.0f)) < 1e-3f && std::fabs(p.y + 5) < 1e-4f;
    EXPECT_TRUE(found);
}

TEST(GeoCircleView, NearWallInFrontOfFarWall) {
    for (int order = 0; order < 2; ++order) {
        Outline o;
        if (order == 0)
            o.contour({{4, -2}, {4, 2}}).contour({{8, -6}, {8, 6}});
        else
            o.contour({{8, -6}, {8, 6}}).contour({{4, -2}, {4, 2}});
        std::vector<V> pts = polygon(o, P(0, 0), 10.0f);
        ASSERT_GE(pts.size(), 6u);
        expectPoint(pts[0], 8, -6);
        expectPoint(pts[1], 8, -4);  // the far wall up to the near wall's direction
        expectPoint(pts[2], 4, -2);  // then straight to the near wall: no arc
        expectPoint(pts[3], 4, 2);
        expectPoint(pts[4], 8, 4);
        expectPoint(pts[5], 8, 6);
        for (size_t i = 6; i < pts.size(); ++i) EXPECT_NEAR(dist(pts[i], P(0, 0)), 10.0f, 1e-4f);
    }
}

TEST(GeoCircleView, CrossingWallsNearerAtTheStartWins) {
    // Wall B from (3,-5) to (7,5) crosses wall A from (5,-5) to (5,5). At the
    // start of their overlap (A's start direction) B is nearer, so B wins the
    // whole overlap although A is nearer at its end.
    Outline o;
    o.contour({{3, -5}, {7, 5}}).contour({{5, -5}, {5, 5}});
    std::vector<V> pts = polygon(o, P(0, 0), 20.0f);
    ASSERT_GE(pts.size(), 2u);
    expectPoint(pts[0], 3, -5);
    bool reachesB = false;
    for (const V& p : pts) reachesB |= std::fabs(p.x - 7) < 1e-4f && std::fabs(p.y - 5) < 1e-4f;
    EXPECT_TRUE(reachesB);
    // A keeps only what lies beyond B's end direction: from (5, 25/7) on.
    for (const V& p : pts) EXPECT_FALSE(std::fabs(p.x - 5) < 1e-4f && p.y < 25.0f / 7.0f - 1e-4f) << p.y;
    bool remainder = false;
    for (const V& p : pts) remainder |= std::fabs(p.x - 5) < 1e-4f && std::fabs(p.y - 25.0f / 7.0f) < 1e-4f;
    EXPECT_TRUE(remainder);
}

TEST(GeoCircleView, CapacityLosesPiecesButStaysSorted) {
    // 100 short walls around the centre, each with the centre on its left.
    Outline o;
    const int walls = 100;
    for (int k = 0; k < walls; ++k) {
        float a0 = 2 * MATH_k_Pi * k / walls - MATH_k_Pi + 0.001f, a1 = a0 + 2 * MATH_k_Pi / walls * 0.5f;
        o.contour({{5 * std::cos(a0), 5 * std::sin(a0)}, {5 * std::cos(a1), 5 * std::sin(a1)}});
    }
    GEO_st_CircleView view;
    const V c = P(0, 0);
    GEO_fn_vIntersectCircleOutline2D(&view, o.get(), 10.0f, &c);
    EXPECT_LE(view.lCount, GEO_k_CircleViewCapacity);
    EXPECT_GE(view.lCount, 120);
    for (int i = 1; i < view.lCount; ++i) EXPECT_LE(view.astEntries[i - 1].fAngle, view.astEntries[i].fAngle);
    // The polygon never passes the capacity the caller gives.
    std::vector<V> pts = polygon(o, c, 10.0f, 50);
    EXPECT_EQ(pts.size(), 50u);
    pts = polygon(o, c, 10.0f);
    EXPECT_LE(pts.size(), GEO_k_CircleOutlineMaxPoints);
}

TEST(GeoCircleView, ClipAndPieces) {
    GEO_st_CircleView view;
    const V c = P(1, 1, 0);
    GEO_fn_vInitCircleView(&view, &c, 5.0f);
    V s = P(-10, 1), e = P(10, 1);
    ASSERT_TRUE(GEO_fn_bClipEdgeToCircle(&view, &s, &e));
    expectPoint(s, -5, 0);  // relative to the centre
    expectPoint(e, 5, 0);
    V s2 = P(-10, 7), e2 = P(10, 7);
    EXPECT_FALSE(GEO_fn_bClipEdgeToCircle(&view, &s2, &e2));
    V s3 = P(1, 1), e3 = P(1, 1);  // zero length
    EXPECT_FALSE(GEO_fn_bClipEdgeToCircle(&view, &s3, &e3));

    GEO_st_CircleViewPieces pieces;
    const V a = P(-3, 2), b = P(-3, -2);  // crosses the -pi/pi direction
    GEO_fn_vEdgeToViewEntries(&pieces, &a, &b);
    ASSERT_EQ(pieces.lCount, 4);
    EXPECT_EQ(pieces.astEntries[0].fAngle, -MATH_k_Pi);
    EXPECT_EQ(pieces.astEntries[3].fAngle, MATH_k_Pi);
    expectPoint({pieces.astEntries[0].fX, pieces.astEntries[0].fY, 0}, -3, 0);
    EXPECT_EQ(pieces.astEntries[0].ubStartsWall, 1);
    EXPECT_EQ(pieces.astEntries[1].ubEndsWall, 1);
}
