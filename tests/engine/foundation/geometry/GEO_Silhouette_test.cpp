// Silhouette vertices and their visibility.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/geometry/detail/GEO_Outline.h"
#include "tests/engine/foundation/geometry/GeometryKit.h"

using geometrykit::Outline;
using geometrykit::P;
using V = MATH_st_Vector;

namespace {

// Flattens each record to {vertex, chosen, previous, next}, so that a whole result, including the
// order of its records, compares with one Rec literal. The buffer has one record per outline
// point, and its size is passed as the capacity.
std::vector<std::vector<int32_t>> tangents(Outline& o, const V& p, float sign) {
    std::vector<GEO_st_Silhouette> rec(o.points.size());
    uint32_t n = GEO_fn_ulTangentVertices2D(o.get(), sign, &p, rec.data(), static_cast<uint32_t>(rec.size()));
    std::vector<std::vector<int32_t>> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back({rec[i].lVertex, rec[i].lChosen, rec[i].lPrevious, rec[i].lNext});
    return out;
}

// Works in two steps on one buffer: the tangents for sign -1 are written first, then the filter
// drops hidden ones in place and returns the new count. Only the first n records count after that,
// in the order the filter leaves them, which need not be the walk order.
std::vector<int32_t> visible(Outline& o, const V& p) {
    std::vector<GEO_st_Silhouette> rec(o.points.size());
    uint32_t n = GEO_fn_ulTangentVertices2D(o.get(), -1.0f, &p, rec.data(), static_cast<uint32_t>(rec.size()));
    n = GEO_fn_ulFilterVisibleVertices2D(o.get(), &p, rec.data(), n);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(rec[i].lVertex);
    return out;
}

using Rec = std::vector<std::vector<int32_t>>;

}  // namespace

TEST(GeoSilhouette, SquareSeenFromOutside) {
    Outline sq;
    sq.contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(tangents(sq, P(15, 5), -1.0f), (Rec{{1, 2, 0, 2}, {2, 1, 1, 3}}));
    // The sign changes only the chosen neighbour: from vertex 1 it is 2 for -1 and 0 for +1, while
    // vertex, previous and next stay the same.
    EXPECT_EQ(tangents(sq, P(15, 5), 1.0f), (Rec{{1, 0, 0, 2}, {2, 3, 1, 3}}));
    // From the centre, the two neighbours of each corner lie on opposite sides of the sight line,
    // so no corner is a silhouette.
    EXPECT_TRUE(tangents(sq, P(5, 5), -1.0f).empty());
    const Rec diag = tangents(sq, P(15, 15), -1.0f);
    ASSERT_EQ(diag.size(), 2u);
    EXPECT_EQ(diag[0][0], 3);  // walk order: the start of the closing edge first
    EXPECT_EQ(diag[1][0], 1);
    // Both silhouettes of a convex contour stay visible from outside.
    EXPECT_EQ(visible(sq, P(15, 5)), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(visible(sq, P(-7, 13)), (std::vector<int32_t>{0, 2}));
}

TEST(GeoSilhouette, LShapedRoomHidesTheFarCorner) {
    Outline room;
    room.contour({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}});
    EXPECT_EQ(tangents(room, P(15, 5), -1.0f), (Rec{{3, 4, 2, 4}, {4, 3, 3, 5}}));
    // The sight line from (15, 5) to vertex 4 at (10, 20) meets y = 10 at x = 13.33, on the wall
    // between vertices 2 and 3, so only vertex 3 remains.
    EXPECT_EQ(visible(room, P(15, 5)), (std::vector<int32_t>{3}));
}

TEST(GeoSilhouette, RoomWithObstacle) {
    Outline room;
    // The room takes indices 0 to 5 and the obstacle 6 to 9, since vertices are numbered through
    // all contours in the order they are added.
    room.contour({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}})
        .contour({{4, 13}, {4, 15}, {6, 15}, {6, 13}});  // clockwise: an obstacle
    const Rec t = tangents(room, P(2, 12), -1.0f);
    ASSERT_EQ(t.size(), 4u);
    // Vertex 2 is a tangent but hidden: the line from (2, 12) to (20, 10) reaches x = 10 at y =
    // 11.11, on the wall from vertex 3 to vertex 4.
    EXPECT_EQ(t[0][0], 2);
    EXPECT_EQ(t[1][0], 3);
    EXPECT_EQ(t[2][0], 9);
    EXPECT_EQ(t[3][0], 7);
    // Vertex 2 is removed; the last record takes its place.
    EXPECT_EQ(visible(room, P(2, 12)), (std::vector<int32_t>{7, 3, 9}));

    // One contour's visible tangents, filtered against every edge.
    std::vector<GEO_st_Silhouette> rec(room.points.size());
    const V p = P(2, 12);
    // The obstacle is contour 1 and starts at point 6. Its records keep the outline-wide indices,
    // and the neighbours wrap within the contour: after 9 comes 6.
    uint32_t n = GEO_fn_ulVisibleContourTangents2D(room.get(), &p, 1, 6, rec.data());
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(rec[0].lVertex, 9);
    EXPECT_EQ(rec[0].lPrevious, 8);
    EXPECT_EQ(rec[0].lNext, 6);
    EXPECT_EQ(rec[1].lVertex, 7);
}

TEST(GeoSilhouette, CapacityIsRespected) {
    Outline sq;
    sq.contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    GEO_st_Silhouette rec[2];
    // A marker in the record beyond the capacity. The square has two tangents from here, so a
    // write past the limit of 1 would overwrite it.
    rec[1].lVertex = -77;
    const V p = P(15, 5);
    EXPECT_EQ(GEO_fn_ulTangentVertices2D(sq.get(), -1.0f, &p, rec, 1), 1u);
    EXPECT_EQ(rec[0].lVertex, 1);
    EXPECT_EQ(rec[1].lVertex, -77);
    // Small contours give records too.
    Outline dot;
    dot.contour({{3, 3}});
    GEO_st_Silhouette one[1];
    EXPECT_EQ(GEO_fn_ulTangentVertices2D(dot.get(), -1.0f, &p, one, 1), 1u);
    EXPECT_EQ(one[0].lVertex, 0);
    // Filtering nothing.
    EXPECT_EQ(GEO_fn_ulFilterVisibleVerticesSimple2D(sq.get(), &p, rec, 0), 0u);
}

TEST(GeoSilhouette, SameSideOfLine) {
    const V a = P(0, 0), c = P(10, 0);
    const V up1 = P(1, 1), up2 = P(5, 3), down = P(2, -1), on = P(7, 0);
    EXPECT_TRUE(GEO_fn_bSameSideOfLine2D(&a, &c, &up1, &up2));
    EXPECT_FALSE(GEO_fn_bSameSideOfLine2D(&a, &c, &up1, &down));
    // A point on the line counts as being on the same side as any of these points, so the relation
    // is not transitive: up1 goes with on, and on with down, but up1 does not go with down.
    EXPECT_TRUE(GEO_fn_bSameSideOfLine2D(&a, &c, &on, &down));
    EXPECT_TRUE(GEO_fn_bSameSideOfLine2D(&a, &c, &up1, &on));
}
