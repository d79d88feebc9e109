// Containers and 2D/3D geometry of the propagation code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/zones/detail/SNDgeometry.h"

namespace {

// Pins down what the pointer vector, counted array, linked list and the point, segment and polygon
// routines return, including for empty, zero-length and out-of-range input. Several tests loop
// over a table of inputs with their expected results. ASSERT guards a step that later lines rely
// on, such as a count before indexing, while EXPECT lets the test run on. The polygon tests share
// one square outline, and the counted array test sets its helper type's static log and id counter
// before constructing anything.
TEST(ZonesGeometryContainers, PointerVectorGrowsBy32) {
    CPointerVector<intptr_t> v;
    EXPECT_EQ(v.GetCapacity(), 0u);
    const struct {
        uint32_t ulItems;
        uint32_t ulCapacity;
    } k_a[] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}, {96, 96}, {97, 128}};
    // Carries over between rows, so a row appends just the difference: {33, 64} adds one item to
    // the 32 already stored and forces a growth.
    uint32_t ulAppended = 0;
    for (const auto& c : k_a) {
        while (ulAppended < c.ulItems) ASSERT_TRUE(v.Append(static_cast<intptr_t>(ulAppended++)));
        EXPECT_EQ(v.GetCapacity(), c.ulCapacity) << c.ulItems;
    }
    // Growth must carry the old items over, so the values are checked after the last reallocation.
    for (uint32_t i = 0; i < v.GetCount(); ++i) ASSERT_EQ(v[i], static_cast<intptr_t>(i));
}

TEST(ZonesGeometryContainers, PointerVectorRemoveAndSwapRemove) {
    int a = 0, b = 0, c = 0;
    CPointerVector<int*> v;
    for (int* p : {&a, &b, &c, &b}) v.Append(p);
    // Removing the first of two equal items keeps the second, in order.
    EXPECT_TRUE(v.Remove(&b));
    ASSERT_EQ(v.GetCount(), 3u);
    EXPECT_EQ(v[0], &a);
    EXPECT_EQ(v[1], &c);
    EXPECT_EQ(v[2], &b);
    EXPECT_EQ(v.Find(&b), &v[2]);
    int d = 0;
    EXPECT_FALSE(v.Remove(&d));
    EXPECT_EQ(v.Find(&d), nullptr);

    // A moved last item that is equal too is removed as well.
    CPointerVector<int*> w;
    // With a front-to-back scan, slot 0 receives another b twice before a arrives: [b,a,b], [b,a],
    // [a]. Stepping on after a swap would leave a b behind.
    for (int* p : {&b, &a, &b, &b}) w.Append(p);
    w.SwapRemoveAll(&b);
    ASSERT_EQ(w.GetCount(), 1u);
    EXPECT_EQ(w[0], &a);

    int released = 0;
    // The items point to locals, so the callback counts instead of deleting. Destroying the items
    // empties the vector but keeps its storage; Release gives that up too.
    v.DestroyItems([&](int*) { ++released; });
    EXPECT_EQ(released, 3);
    EXPECT_EQ(v.GetCount(), 0u);
    EXPECT_EQ(v.GetCapacity(), 32u);
    v.Release();
    EXPECT_EQ(v.GetCapacity(), 0u);
    EXPECT_EQ(v.GetItems(), nullptr);
}

// Logs its id when constructed and the negated id when destroyed, so one vector shows both orders.
// Ids start at 1 because 0 has no distinct negative.
struct GeometryTestOrder {
    static std::vector<int>* s_pLog;
    int m_lId;
    GeometryTestOrder() : m_lId(s_lNext++) { s_pLog->push_back(m_lId); }
    ~GeometryTestOrder() { s_pLog->push_back(-m_lId); }
    static int s_lNext;
};
// Must point to a live vector before any instance is created or destroyed, since neither the
// constructor nor the destructor checks for null.
std::vector<int>* GeometryTestOrder::s_pLog = nullptr;
int GeometryTestOrder::s_lNext = 1;

TEST(ZonesGeometryContainers, CountedArrayConstructsInOrderDestroysInReverse) {
    std::vector<int> log;
    GeometryTestOrder::s_pLog = &log;
    // Restarting the counter keeps the expected ids at 1 to 3 even if the test is repeated in the
    // same process.
    GeometryTestOrder::s_lNext = 1;
    GeometryTestOrder* p = SND_fn_pAllocCountedArray<GeometryTestOrder>(3);
    EXPECT_EQ(SND_fn_ulCountedArraySize(p), 3u);
    SND_fn_vDestroyCountedArray(p);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, -3, -2, -1}));
    EXPECT_EQ(SND_fn_pAllocCountedArray<GeometryTestOrder>(0), nullptr);
    // The template argument is spelled out because the element type cannot be deduced from
    // nullptr.
    SND_fn_vDestroyCountedArray<GeometryTestOrder>(nullptr);
}

// Walks the list forward by pNext and backward by pPrev and expects the same sequence and count,
// so a link updated on one side alone is caught. Returns the forward order.
std::vector<intptr_t> geometryTestItems(const CSndList<intptr_t>& l) {
    std::vector<intptr_t> out;
    for (auto* p = l.GetHead(); p; p = p->pNext) out.push_back(p->data);
    std::vector<intptr_t> back;
    // Inserting at the front turns the backward walk into forward order, ready to compare.
    for (auto* p = l.GetTail(); p; p = p->pPrev) back.insert(back.begin(), p->data);
    EXPECT_EQ(out, back) << "links disagree";
    EXPECT_EQ(out.size(), l.GetCount());
    return out;
}

TEST(ZonesGeometryContainers, ListOperations) {
    CSndList<intptr_t> l;
    l.AddTail(2);
    l.AddHead(1);
    l.AddTail(4);
    l.InsertBefore(l.GetTail(), 3);
    // A null position inserts at the head, which puts 0 in front of 1, 2, 3, 4.
    l.InsertBefore(nullptr, 0);
    EXPECT_EQ(geometryTestItems(l), (std::vector<intptr_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(l.GetAt(4)->data, 4);
    EXPECT_EQ(l.GetAt(5), nullptr);
    EXPECT_EQ(l.RemoveHead(), 0);
    l.Unlink(l.GetTail());
    // After the head 0 and the tail 4 are gone the list is 1, 2, 3, so index 1 is the middle node
    // 2.
    l.Unlink(l.GetAt(1));
    EXPECT_EQ(geometryTestItems(l), (std::vector<intptr_t>{1, 3}));
    l.RemoveAll();
    EXPECT_EQ(l.GetCount(), 0u);
    // An empty list also returns 0, the same value as the stored 0 removed above, so callers have
    // to use the count to tell the two apart.
    EXPECT_EQ(l.RemoveHead(), 0);

    // Sorted insert: before the first greater key, equal keys keep arrival order.
    CSndList<intptr_t> s;
    // The key is the value divided by 10, so 30 and 31 tie on 3 and stay distinguishable; 31
    // landing after 30 proves the arrival order.
    for (intptr_t v : {50, 10, 30, 31, 10, 60}) s.SortedInsert(v, [](intptr_t x) { return x / 10; });
    EXPECT_EQ(geometryTestItems(s), (std::vector<intptr_t>{10, 10, 30, 31, 50, 60}));
}

TEST(ZonesGeometry, PointsAndVectors) {
    EXPECT_EQ(SND_g_oPropagationPoint, CPoint2D(0.f, 1.f));
    EXPECT_EQ(CPoint2D(0.f, 0.f).Normalized(), CPoint2D(0.f, 0.f));
    CPoint2D p(3.f, 4.f);
    EXPECT_FLOAT_EQ(p.Length(), 5.f);
    p.SetLength(10.f);
    EXPECT_FLOAT_EQ(p.x, 6.f);
    EXPECT_FLOAT_EQ(p.y, 8.f);
    CPoint2D z;
    // A zero vector has no direction to scale, so it stays zero whatever length is asked for.
    z.SetLength(3.f);
    EXPECT_EQ(z, CPoint2D());
    EXPECT_EQ(CPoint2D(-1.f, 2.f).Abs(), CPoint2D(1.f, 2.f));

    // Rotation in every quadrant and on the y axis.
    const struct {
        // Start point, angle in radians and expected result; positive angles turn (1, 0) towards
        // (0, 1).
        float x, y, a, ex, ey;
    } k_a[] = {
        {1.f, 0.f, 1.5707964f, 0.f, 1.f},  {0.f, 1.f, 1.5707964f, -1.f, 0.f}, {-2.f, 0.f, 1.5707964f, 0.f, -2.f},
        {0.f, -1.f, 1.5707964f, 1.f, 0.f}, {1.f, 1.f, 3.14159265f, -1.f, -1.f},
    };
    for (const auto& c : k_a) {
        CPoint2D q(c.x, c.y);
        q.Rotate(c.a);
        EXPECT_NEAR(q.x, c.ex, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(q.y, c.ey, 1e-5) << c.x << "," << c.y;
    }
    CPoint2D q(0.3f, 0.7f);
    q.Rotate(0.f);
    EXPECT_EQ(q, CPoint2D(0.3f, 0.7f));
    // The 3D rotation keeps the full length.
    CVector3D v(3.f, 0.f, 4.f);
    // The x/y part (3, 0) turns onto the y axis, but y becomes 5, the length of (3, 0, 4), rather
    // than 3.
    v.Rotate(1.5707964f);
    EXPECT_NEAR(v.x, 0.f, 1e-5);
    EXPECT_NEAR(v.y, 5.f, 1e-5);
    EXPECT_EQ(CVector3D().Normalized(), CVector3D());

    CPoint2D c(5.f, -5.f);
    // The corners may come in mixed order: these two span x from 0 to 2 and y from 1 to 3, so (5,
    // -5) clamps to (2, 1).
    c.ClampToBox(CPoint2D(2.f, 1.f), CPoint2D(0.f, 3.f));
    EXPECT_EQ(c, CPoint2D(2.f, 1.f));
}

TEST(ZonesGeometry, SegmentSlopeAndIntercept) {
    const struct {
        // Slopes are capped at the marker 10000, which also stands for vertical. In the last row
        // the slope is (0 - 1) / (3 - 1) = -0.5 and the intercept 1 + 0.5 = 1.5.
        float x1, y1, x2, y2, slope, intercept;
    } k_a[] = {
        {0.f, 0.f, 1.f, -20000.f, 10000.f, 0.f},  // steeper than the marker, always positive
        {0.f, 0.f, 0.f, 5.f, 10000.f, 0.f},       // vertical
        {0.f, 1.f, 2.f, 5.f, 2.f, 1.f},
        {1.f, 1.f, 3.f, 0.f, -0.5f, 1.5f},
    };
    for (const auto& c : k_a) {
        const CSegment2D s(CPoint2D(c.x1, c.y1), CPoint2D(c.x2, c.y2));
        EXPECT_FLOAT_EQ(s.Slope(), c.slope);
        EXPECT_FLOAT_EQ(s.Intercept(), c.intercept);
    }
}

TEST(ZonesGeometry, SegmentClosestPointAndLineCrossing) {
    const CSegment2D s(CPoint2D(0.f, 0.f), CPoint2D(2.f, 0.f));
    EXPECT_EQ(s.ClosestPoint(CPoint2D(1.f, 3.f), true), CPoint2D(1.f, 0.f));
    // The flag decides whether the result is held to the segment: without it the projection runs
    // on to x = 5, with it the result stops at the end x = 2.
    EXPECT_EQ(s.ClosestPoint(CPoint2D(5.f, 3.f), false), CPoint2D(5.f, 0.f));
    EXPECT_EQ(s.ClosestPoint(CPoint2D(5.f, 3.f), true), CPoint2D(2.f, 0.f));

    const struct {
        float x1, y1, x2, y2;  // the other segment, used as a line
        bool bCrosses;
        float x, y;
    } k_a[] = {
        {1.f, -1.f, 1.f, 1.f, true, 1.f, 0.f},      // vertical line through the middle
        {5.f, -1.f, 5.f, 1.f, false, 0.f, 0.f},     // vertical line beyond the end
        {0.f, 1.f, 1.f, 2.f, false, 0.f, 0.f},      // parallel
        {10.f, 10.f, 11.f, 9.f, false, 0.f, 0.f},   // line meets beyond the end
        {0.5f, 1.f, 1.5f, -1.f, true, 1.f, 0.f},    // short segment, extended as a line
        {2.f, 5.f, 2.f, 6.f, true, 2.f, 0.f},       // through the end point
    };
    for (const auto& c : k_a) {
        CPoint2D at;
        // The two sides are treated differently: s ends at x = 2, inclusive, while the argument
        // extends without limit. So (2,5)-(2,6) crosses at (2, 0), but (10,10)-(11,9) meets y = 0
        // at x = 20 and fails.
        EXPECT_EQ(s.LineCrossing(CSegment2D(CPoint2D(c.x1, c.y1), CPoint2D(c.x2, c.y2)), &at), c.bCrosses) << c.x1;
        if (c.bCrosses) {
            EXPECT_NEAR(at.x, c.x, 1e-5);
            EXPECT_NEAR(at.y, c.y, 1e-5);
        }
    }
    // A vertical segment against a sloped line.
    CPoint2D at;
    EXPECT_TRUE(CSegment2D(CPoint2D(1.f, -5.f), CPoint2D(1.f, 5.f))
                    .LineCrossing(CSegment2D(CPoint2D(0.f, 0.f), CPoint2D(2.f, 2.f)), &at));
    // The line is y = x, so at x = 1 the height is 1.
    EXPECT_NEAR(at.y, 1.f, 1e-5);
}

TEST(ZonesGeometry, SegmentCircleCrossing) {
    const CSegment2D s(CPoint2D(-2.f, 0.f), CPoint2D(2.f, 0.f));
    CPoint2D a[2];
    // Secant: two points, the larger t first.
    ASSERT_EQ(s.CircleCrossing(CPoint2D(0.f, 0.f), 1.f, a), 2);
    // Along s, x = 1 lies at t = 0.75 and x = -1 at t = 0.25.
    EXPECT_EQ(a[0], CPoint2D(1.f, 0.f));
    EXPECT_EQ(a[1], CPoint2D(-1.f, 0.f));
    // Tangent: one point.
    ASSERT_EQ(s.CircleCrossing(CPoint2D(0.f, 1.f), 1.f, a), 1);
    EXPECT_EQ(a[0], CPoint2D(0.f, 0.f));
    // Apart, and a crossing beyond the segment's end dropped.
    EXPECT_EQ(s.CircleCrossing(CPoint2D(0.f, 5.f), 1.f, a), 0);
    // The circle meets the line at x = 1.5 and x = 3.5, and the segment stops at 2.
    ASSERT_EQ(s.CircleCrossing(CPoint2D(2.5f, 0.f), 1.f, a), 1);
    EXPECT_EQ(a[0], CPoint2D(1.5f, 0.f));
    // A zero-length segment gives nothing rather than dividing by zero.
    EXPECT_EQ(CSegment2D(CPoint2D(1.f, 1.f), CPoint2D(1.f, 1.f)).CircleCrossing(CPoint2D(1.f, 1.f), 1.f, a), 0);
}

// Corners are listed once; the edge from the last back to the first is implied and forms the left
// side.
const CPoint2D k_a_oGeometryTestSquare[] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};

TEST(ZonesGeometry, PolygonInsideTest) {
    const struct {
        float x, y;
        bool bInside;
    } k_a[] = {
        {0.5f, 0.5f, true}, {1.5f, 0.5f, false}, {-0.5f, 0.5f, false}, {0.5f, 1.5f, false},
        {0.5f, -0.1f, false}, {0.999f, 0.001f, true},
    };
    for (const auto& c : k_a)
        EXPECT_EQ(SND_fn_bPolygonContains(k_a_oGeometryTestSquare, 4, CPoint2D(c.x, c.y)), c.bInside) << c.x << "," << c.y;
    // A concave outline: the notch is outside.
    const CPoint2D k_aU[] = {{0.f, 0.f}, {3.f, 0.f}, {3.f, 3.f}, {2.f, 3.f}, {2.f, 1.f}, {1.f, 1.f}, {1.f, 3.f}, {0.f, 3.f}};
    // All three points lie within the outline's bounding box. The notch covers x from 1 to 2 above
    // y = 1, between two arms.
    EXPECT_FALSE(SND_fn_bPolygonContains(k_aU, 8, CPoint2D(1.5f, 2.f)));
    EXPECT_TRUE(SND_fn_bPolygonContains(k_aU, 8, CPoint2D(0.5f, 2.f)));
    EXPECT_TRUE(SND_fn_bPolygonContains(k_aU, 8, CPoint2D(2.5f, 2.f)));
}

TEST(ZonesGeometry, PolygonNearestPointsAndCrossings) {
    CPoint2D p;
    ASSERT_TRUE(SND_fn_bPolygonNearestPoint(k_a_oGeometryTestSquare, 4, CPoint2D(0.5f, 3.f), &p));
    EXPECT_EQ(p, CPoint2D(0.5f, 1.f));
    // An outline without points has no nearest point, so the call reports failure.
    EXPECT_FALSE(SND_fn_bPolygonNearestPoint(k_a_oGeometryTestSquare, 0, CPoint2D(), &p));

    // The horizontal line from the left crosses the left edge first.
    ASSERT_TRUE(SND_fn_bPolygonNearestCrossing(k_a_oGeometryTestSquare, 4,
                                               CSegment2D(CPoint2D(-3.f, 0.5f), CPoint2D(-2.f, 0.5f)), &p));
    // The segment ends at x = -2, short of the square, so it acts as a line; of its crossings at x
    // = 0 and x = 1 the nearer is returned.
    EXPECT_NEAR(p.x, 0.f, 1e-5);
    EXPECT_NEAR(p.y, 0.5f, 1e-5);
    // No crossing: the corner nearest to the line.
    ASSERT_TRUE(SND_fn_bPolygonNearestCrossing(k_a_oGeometryTestSquare, 4,
                                               CSegment2D(CPoint2D(0.f, 3.f), CPoint2D(1.f, 4.f)), &p));
    // The line is y = x + 3. Corner (0, 1) is about 1.41 away, the next nearest about 2.12.
    EXPECT_EQ(p, CPoint2D(0.f, 1.f));

    // The unit circle about the square's centre crosses all four edges twice.
    CPoint2D a[8];
    // Edges are 0.5 from the centre and corners about 0.71, so radius 0.6 cuts each edge twice and
    // 0.1 reaches none. With room for 3 points, the return value stops at 3 instead of giving the
    // full total.
    EXPECT_EQ(SND_fn_ulPolygonCircleCrossings(k_a_oGeometryTestSquare, 4, CPoint2D(0.5f, 0.5f), 0.6f, a, 8), 8u);
    EXPECT_EQ(SND_fn_ulPolygonCircleCrossings(k_a_oGeometryTestSquare, 4, CPoint2D(0.5f, 0.5f), 0.6f, a, 3), 3u);
    EXPECT_EQ(SND_fn_ulPolygonCircleCrossings(k_a_oGeometryTestSquare, 4, CPoint2D(0.5f, 0.5f), 0.1f, a, 8), 0u);
}

}  // namespace
