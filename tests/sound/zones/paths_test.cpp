// Visibility and shortest paths inside a zone, portals and the portal path
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <set>
#include <vector>

#include "sound/zones/detail/SNDportal.h"
#include "sound/zones/detail/SNDportalpaths.h"
#include "sound/zones/SNDzone.h"
#include "tests/kit/Kit.h"

namespace {

struct ZpathsTestSurface {
    int32_t lFirstId;
    uint32_t ulCount;
    bool bClosed;
};

// Builds a zone from nodes (ids from 0 in order) and surfaces; the table is
// computed by the zone unless records are given.
struct ZpathsTestZone {
    SNDZone oZone;
    std::vector<uint8_t> oNodeBytes, oSurfaceBytes;

    int32_t build(int32_t lZoneId, const std::vector<CPoint2D>& oPoints, const std::vector<ZpathsTestSurface>& oSurfaces,
                  float fReception = 1e30f) {
        oNodeBytes.assign(oPoints.size() * SND_k_ulBinaryNodeSize, 0);
        oSurfaceBytes.assign(oSurfaces.size() * SND_k_ulBinarySurfaceSize, 0);
        for (uint32_t i = 0; i < oPoints.size(); ++i)
            SND_fn_vPutBinaryNode(oNodeBytes.data(), i, {int32_t(i), oPoints[i].x, oPoints[i].y, 0, 0.f});
        for (uint32_t i = 0; i < oSurfaces.size(); ++i)
            SND_fn_vPutBinarySurface(oSurfaceBytes.data(), i,
                                     {int32_t(100 + i), oSurfaces[i].bClosed ? 1u : 0u, oSurfaces[i].lFirstId,
                                      oSurfaces[i].ulCount});
        SNDZoneDescription d{};
        d.lZoneId = lZoneId;
        d.ulNodeCount = uint32_t(oPoints.size());
        d.pNodes = oNodeBytes.data();
        d.ulSurfaceCount = uint32_t(oSurfaces.size());
        d.pSurfaces = oSurfaceBytes.data();
        d.fTop = 2.f;
        d.lTopZoneId = d.lBottomZoneId = -1;
        return oZone.InitFromDescription(d, nullptr, fReception, nullptr);
    }
    SNDNode* node(int32_t lId) const { return oZone.GetNodeById(lId); }
};

// A closed 10 x 10 square, nodes 0 (0,0), 1 (10,0), 2 (10,10), 3 (0,10).
const std::vector<CPoint2D> k_oZpathsSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

std::vector<CPoint2D> zpathsPoints(const std::vector<SNDNode*>& o) {
    std::vector<CPoint2D> r;
    for (const SNDNode* p : o) r.push_back({p->m_fX, p->m_fY});
    return r;
}
std::vector<CPoint2D> zpathsPoints(const CPointerVector<SNDNode*>& o) {
    return zpathsPoints(std::vector<SNDNode*>(o.GetItems(), o.GetItems() + o.GetCount()));
}

// A descriptor at a point, with no range limit.
class ZpathsTestDesc : public CInfoDesc {
public:
    ZpathsTestDesc(float fX, float fY) { MoveTo(fX, fY); }
    void UpdateRange() override {}
    int32_t IsPropagated() override { return 1; }
};

}  // namespace

// ---------------------------------------------------------------------------
// The shortest-path table

TEST(ZoneShortestPathTable, KeysPackSixteenBitIds) {
    EXPECT_EQ(SNDShortestPathTable::MakeKey(2, 5), SNDShortestPathTable::MakeKey(5, 2));
    EXPECT_EQ(SNDShortestPathTable::MakeKey(2, 5), 5u | (2u << 16));
    // Every id from 0 to 65,535 against a spread of partners: no two pairs share a key.
    const int32_t a_lPartners[] = {0, 1, 2, 255, 256, 4097, 32768, 65534, 65535};
    std::vector<uint32_t> oKeys;
    for (int32_t a = 0; a <= 0xFFFF; ++a)
        for (int32_t b : a_lPartners)
            if (b <= a) oKeys.push_back(SNDShortestPathTable::MakeKey(a, b));  // each unordered pair once
    std::sort(oKeys.begin(), oKeys.end());
    EXPECT_EQ(std::adjacent_find(oKeys.begin(), oKeys.end()), oKeys.end());
    // Ids outside 16 bits have no key: 65,537 would otherwise stand for 1.
    SNDShortestPathTable t;
    t.SetNextHop(1, 3, 2, 5.f);
    t.SetNextHop(65537, 3, 9, 7.f);
    t.SetNextHop(-1, 3, 9, 7.f);
    EXPECT_EQ(t.GetCount(), 1u);
    EXPECT_EQ(t.Find(65537, 3), nullptr);
    EXPECT_EQ(t.Find(3, -1), nullptr);
    EXPECT_EQ(t.GetNextHop(1, 3), 2);
}

TEST(ZoneShortestPathTable, HopsPerDirection) {
    SNDShortestPathTable t;
    t.SetNextHop(5, 2, 4, 10.f);
    t.SetNextHop(2, 5, 3, 12.f);
    ASSERT_EQ(t.GetCount(), 1u);
    const SNDShortestPathEntry* e = t.Find(2, 5);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ulKey, 5u | (2u << 16));
    EXPECT_EQ(e->lNextUp, 3);
    EXPECT_EQ(e->lNextDown, 4);
    EXPECT_EQ(e->fLength, 10.f);
    EXPECT_EQ(t.GetNextHop(5, 2), 4);
    EXPECT_EQ(t.GetNextHop(2, 5), 3);
    // Nothing for a node to itself; a pair without an entry has no hop.
    t.SetNextHop(7, 7, 1, 1.f);
    EXPECT_EQ(t.GetCount(), 1u);
    EXPECT_EQ(t.GetNextHop(7, 8), SND_k_lNoId);
    // Insert overwrites; Erase unlinks from the middle of a chain (keys 311
    // apart share a bucket).
    t.Insert(7, 1, 1, 1.f);
    t.Insert(7 + 311, 2, 2, 2.f);
    t.Insert(7 + 622, 3, 3, 3.f);
    t.Insert(7 + 311, 4, 4, 4.f);
    EXPECT_EQ(t.GetCount(), 4u);
    EXPECT_EQ(t.FindKey(7 + 311)->lNextUp, 4);
    EXPECT_TRUE(t.Erase(7 + 311));
    EXPECT_FALSE(t.Erase(7 + 311));
    EXPECT_NE(t.FindKey(7), nullptr);
    EXPECT_NE(t.FindKey(7 + 622), nullptr);
    // Records written in bucket order read back into the same entries.
    std::vector<uint8_t> oBytes(t.GetCount() * 16);
    ASSERT_EQ(t.WriteRecords(oBytes.data(), oBytes.size()), oBytes.size());
    EXPECT_EQ(t.WriteRecords(oBytes.data(), oBytes.size() - 1), 0u);
    SNDShortestPathTable u;
    u.InsertRecords(oBytes.data(), t.GetCount());
    ASSERT_EQ(u.GetCount(), t.GetCount());
    t.ForEach([&](const SNDShortestPathEntry& a) {
        const SNDShortestPathEntry* b = u.FindKey(a.ulKey);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->lNextUp, a.lNextUp);
        EXPECT_EQ(b->lNextDown, a.lNextDown);
        EXPECT_EQ(b->fLength, a.fLength);
    });
    u.Clear();
    EXPECT_EQ(u.GetCount(), 0u);
    EXPECT_EQ(u.FindKey(7), nullptr);
}

// ---------------------------------------------------------------------------
// Wall segments of a zone

TEST(ZoneWalls, BuiltFromTheSurfaces) {
    // No surfaces: built, no walls, every query false.
    ZpathsTestZone oBare;
    ASSERT_EQ(oBare.build(1, {{0, 0}, {5, 0}}, {}), 1);
    EXPECT_EQ(oBare.oZone.m_ulWallCount, 0u);
    EXPECT_EQ(oBare.oZone.GetEventCount(), 0);
    EXPECT_FALSE(oBare.oZone.Intersects(CSegment(-100, -100, 100, 100)));
    EXPECT_FALSE(oBare.oZone.Intersects(CSegment(0, -1, 0, 1)));
    // One open surface of a single node gives no wall at all: the build fails.
    ZpathsTestZone oDot;
    EXPECT_EQ(oDot.build(2, {{0, 0}}, {{0, 1, false}}), 0);
    EXPECT_EQ(oDot.oZone.GetEventCount(), 0);
    // A closed square and an open wall: n and n - 1 segments, owned by their
    // surfaces, oriented left to right with their node indexes.
    ZpathsTestZone z;
    ASSERT_EQ(z.build(3, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 0}, {15, 5}}, {{0, 4, true}, {4, 2, false}}), 1);
    ASSERT_EQ(z.oZone.m_ulWallCount, 5u);
    const CSegment* w = z.oZone.m_pWalls;
    uint32_t ulSquare = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_LE(w[i].m_fX1, w[i].m_fX2);
        ulSquare += w[i].m_pOwner == z.oZone.m_oSurfaces[0];
    }
    EXPECT_EQ(ulSquare, 4u);
    // The open wall (20,0)-(15,5) turned round: starts at its node 1.
    EXPECT_EQ(w[4].m_pOwner, z.oZone.m_oSurfaces[1]);
    EXPECT_EQ(w[4].m_fX1, 15.f);
    EXPECT_EQ(w[4].m_lStartIndex, 1);
    EXPECT_EQ(w[4].m_lEndIndex, 0);
    EXPECT_TRUE(z.oZone.Intersects(CSegment(-1, 5, 5, 5)));
    EXPECT_TRUE(z.oZone.Intersects(CSegment(16, 0, 20, 5)));
    EXPECT_FALSE(z.oZone.Intersects(CSegment(12, 0, 13, 9)));
}

// ---------------------------------------------------------------------------
// Visibility

TEST(ZoneVisibility, ZonesWithoutWalls) {
    // Nodes but no surfaces: every node sees every other.
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, {{0, 0}, {5, 5}, {-3, 8}, {9, -2}}, {}), 1);
    for (int32_t a = 0; a < 4; ++a)
        for (int32_t b = 0; b < 4; ++b) EXPECT_TRUE(z.oZone.IsVisible(*z.node(a), *z.node(b))) << a << " " << b;
    // No surfaces: no walls to cross, nothing in reach, no table.
    CPointerVector<SNDNode*> oReach;
    z.oZone.GetNodesInReach(SNDNode(1, 1), 1e30f, &oReach);
    EXPECT_EQ(oReach.GetCount(), 0u);
    EXPECT_EQ(z.oZone.m_oShortestPaths.GetCount(), 0u);
    // A zone without nodes sees everything.
    SNDZone oEmpty;
    EXPECT_TRUE(oEmpty.IsVisible(SNDNode(0, 0), SNDNode(1, 1)));
}

TEST(ZoneVisibility, CandidateCorners) {
    // An open wall bent at (5,4): its two ends are candidates from anywhere,
    // its middle only from where a line bends around it.
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, {{3, 3}, {5, 4}, {7, 3}}, {{0, 3, false}}), 1);
    const SNDSurface* s = z.oZone.m_oSurfaces[0];
    struct Case {
        CPoint2D oFrom;
        bool bMiddle;
    };
    const Case a_stCases[] = {
        {{0, 0}, false},   // below: the line would enter the bend
        {{5, 0}, false},   // straight below the bend
        {{5, 10}, true},   // above the bend: a line grazes it
        {{0, 8}, true},    // above, from the side
        {{-10, 4.5f}, true},
    };
    for (const Case& c : a_stCases) {
        const SNDNode x(c.oFrom.x, c.oFrom.y);
        EXPECT_TRUE(s->IsCandidateCorner(0, x)) << c.oFrom.x << "," << c.oFrom.y;
        EXPECT_TRUE(s->IsCandidateCorner(2, x)) << c.oFrom.x << "," << c.oFrom.y;
        EXPECT_EQ(s->IsCandidateCorner(1, x), c.bMiddle) << c.oFrom.x << "," << c.oFrom.y;
    }
    // A closed square's corner is not a candidate from inside it, and is
    // from outside beside it.
    ZpathsTestZone q;
    ASSERT_EQ(q.build(2, k_oZpathsSquare, {{0, 4, true}}), 1);
    EXPECT_FALSE(q.oZone.m_oSurfaces[0]->IsCandidateCorner(0, SNDNode(5, 5)));
    EXPECT_TRUE(q.oZone.m_oSurfaces[0]->IsCandidateCorner(0, SNDNode(-5, 5)));
    EXPECT_FALSE(q.oZone.m_oSurfaces[0]->IsCandidateCorner(1, SNDNode(-5, 5)));
}

TEST(ZoneVisibility, SurfaceCrossingTests) {
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, k_oZpathsSquare, {{0, 4, true}}), 1);
    const SNDSurface* s = z.oZone.m_oSurfaces[0];
    struct Case {
        const char* szWhat;
        CPoint2D a, b;
        bool bMay, bCrossed;
        uint32_t ulCrossings;
    };
    const Case a_stCases[] = {
        {"left of the box", {-5, -5}, {-1, 20}, false, false, 0},
        {"through two walls", {-5, 5}, {15, 5}, true, true, 2},
        {"into the square", {-5, 5}, {5, 5}, true, true, 1},
        {"inside the box, no wall", {2, 2}, {8, 8}, true, false, 0},
        // A shared corner is no crossing for the test, but is a crossing
        // point of each wall segment that ends there.
        {"from a corner out", {0, 0}, {-5, -3}, true, false, 2},
        {"corner to corner", {0, 0}, {10, 10}, true, false, 4},
    };
    for (const Case& c : a_stCases) {
        const SNDNode a(c.a.x, c.a.y), b(c.b.x, c.b.y);
        EXPECT_EQ(s->MayCross(a, b), c.bMay) << c.szWhat;
        EXPECT_EQ(s->IsCrossedBy(a, b), c.bCrossed) << c.szWhat;
        CPointerVector<SNDNode*> o;
        z.oZone.CollectWallCrossings(a, b, &o);
        EXPECT_EQ(o.GetCount(), c.ulCrossings) << c.szWhat;
        for (uint32_t i = 0; i < o.GetCount(); ++i) EXPECT_EQ(o[i]->m_pZone, &z.oZone) << c.szWhat;
        SNDZone::FreeCollectedNodes(&o);
    }
    // The crossing points lie on the walls.
    CPointerVector<SNDNode*> o;
    z.oZone.CollectWallCrossings(SNDNode(-5, 5), SNDNode(15, 5), &o);
    ASSERT_EQ(o.GetCount(), 2u);
    EXPECT_EQ(zpathsPoints(o), (std::vector<CPoint2D>{{10, 5}, {0, 5}}));
    SNDZone::FreeCollectedNodes(&o);
}

// ---------------------------------------------------------------------------
// Paths

TEST(ZonePaths, SearchFillsTheTableAroundAPillar) {
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, k_oZpathsSquare, {{0, 4, true}}), 1);
    const SNDShortestPathTable& t = z.oZone.m_oShortestPaths;
    // Sides, and the diagonals around the pillar (ties to the first found).
    struct Case {
        int32_t a, b;
        float fLength;
        int32_t lHopAB, lHopBA;
    };
    const Case a_stCases[] = {
        {0, 1, 10.f, 1, 0}, {1, 2, 10.f, 2, 1}, {2, 3, 10.f, 3, 2}, {0, 3, 10.f, 3, 0},
        {0, 2, 20.f, 1, 1}, {1, 3, 20.f, 0, 0},
    };
    for (const Case& c : a_stCases) {
        const SNDShortestPathEntry* e = t.Find(c.a, c.b);
        ASSERT_NE(e, nullptr) << c.a << "-" << c.b;
        EXPECT_FLOAT_EQ(e->fLength, c.fLength) << c.a << "-" << c.b;
        EXPECT_EQ(t.GetNextHop(c.a, c.b), c.lHopAB) << c.a << "-" << c.b;
        EXPECT_EQ(t.GetNextHop(c.b, c.a), c.lHopBA) << c.a << "-" << c.b;
    }
    EXPECT_EQ(t.GetCount(), 6u);
    // Walking the table from 0 to 2 goes round by 1.
    CPointerVector<SNDNode*> o;
    ASSERT_TRUE(z.oZone.WalkShortestPath(z.node(0), z.node(2), &o));
    EXPECT_EQ(zpathsPoints(o), (std::vector<CPoint2D>{{0, 0}, {10, 0}, {10, 10}}));
}

TEST(ZonePaths, DistanceLimitBoundsTheSearch) {
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, k_oZpathsSquare, {{0, 4, true}}, 15.f), 1);
    // Sides are within 15, the ways round the pillar (20) are not.
    EXPECT_NE(z.oZone.m_oShortestPaths.Find(0, 1), nullptr);
    EXPECT_EQ(z.oZone.m_oShortestPaths.Find(0, 2), nullptr);
    EXPECT_EQ(z.oZone.m_oShortestPaths.GetCount(), 4u);
}

TEST(ZonePaths, BetweenPointsAroundAPillar) {
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, k_oZpathsSquare, {{0, 4, true}}), 1);
    CPointerVector<SNDNode*> oFirst, oSecond;
    float fSecond = 0.f;
    const float fBest = z.oZone.FindPathBetweenPoints(SNDNode(-5, 5), SNDNode(15, 5), &oFirst, &oSecond, &fSecond);
    const float fExpected = 10.f + 2.f * std::sqrt(50.f);
    EXPECT_FLOAT_EQ(fBest, fExpected);
    EXPECT_EQ(zpathsPoints(oFirst), (std::vector<CPoint2D>{{0, 0}, {10, 0}}));
    // The way over the top is as long: it is the second path.
    EXPECT_FLOAT_EQ(fSecond, fExpected);
    EXPECT_EQ(zpathsPoints(oSecond), (std::vector<CPoint2D>{{0, 10}, {10, 10}}));
    // Two points inside the pillar reach no node: no path.
    CPointerVector<SNDNode*> o;
    EXPECT_EQ(z.oZone.FindPathBetweenPoints(SNDNode(2, 2), SNDNode(8, 8), &o, nullptr, nullptr), 1e30f);
    EXPECT_EQ(o.GetCount(), 0u);
}

TEST(ZonePaths, BetweenDescriptors) {
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, k_oZpathsSquare, {{0, 4, true}}), 1);
    ZpathsTestDesc a(-5, 5), b(15, 5);
    CPointerVector<SNDNode*> o, o2;
    float f2 = 0.f;
    EXPECT_FLOAT_EQ(z.oZone.FindPathBetweenDescs(&a, &b, &o, &o2, &f2), 10.f + 2.f * std::sqrt(50.f));
    // From A's node to B's node through the table.
    EXPECT_EQ(zpathsPoints(o), (std::vector<CPoint2D>{{0, 0}, {10, 0}}));
    EXPECT_EQ(zpathsPoints(o2), (std::vector<CPoint2D>{{0, 10}, {10, 10}}));

    // Without a table path: -1 within the reception distance, 1e30 beyond
    // it, and -1 when no reception distance is set.
    struct Case {
        float fReception;
        float fBx;
        float fExpected;
    };
    const Case a_stCases[] = {{10.f, 5.f, -1.f}, {10.f, 10.f, -1.f}, {10.f, 50.f, 1e30f}, {1e30f, 50.f, -1.f}};
    for (const Case& c : a_stCases) {
        ZpathsTestZone e;
        ASSERT_EQ(e.build(2, {{0, 0}}, {}, c.fReception), 1);
        ZpathsTestDesc p(0, 0), q(c.fBx, 0);
        CPointerVector<SNDNode*> r;
        EXPECT_EQ(e.oZone.FindPathBetweenDescs(&p, &q, &r, nullptr, nullptr), c.fExpected) << c.fReception << " " << c.fBx;
        EXPECT_EQ(r.GetCount(), 0u);
    }
}

TEST(ZonePaths, WalkStopsOnBadHops) {
    ZpathsTestZone z;
    ASSERT_EQ(z.build(1, k_oZpathsSquare, {{0, 4, true}}), 1);
    SNDShortestPathTable& t = z.oZone.m_oShortestPaths;
    struct Case {
        const char* szWhat;
        std::vector<std::vector<int32_t>> oHops;  // {from, to, next}
    };
    const Case a_stCases[] = {
        {"a hop to a node the zone does not have", {{0, 2, 77}}},
        {"a hop to a negative id", {{0, 2, -9}}},
        {"two nodes sending each other back", {{0, 2, 1}, {1, 2, 3}, {3, 2, 1}}},
        {"a node sending itself", {{0, 2, 1}, {1, 2, 1}}},
    };
    for (const Case& c : a_stCases) {
        t.Clear();
        for (const std::vector<int32_t>& h : c.oHops) t.SetNextHop(h[0], h[1], h[2], 20.f);
        CPointerVector<SNDNode*> o;
        o.Append(z.node(3));  // what the caller had stays as it was
        EXPECT_FALSE(z.oZone.WalkShortestPath(z.node(0), z.node(2), &o)) << c.szWhat;
        EXPECT_EQ(o.GetCount(), 1u) << c.szWhat;
        // The zone path queries built on the walk give no path.
        CPointerVector<SNDNode*> r;
        EXPECT_EQ(z.oZone.FindPathBetweenPoints(SNDNode(-1, -1), SNDNode(11, 11), &r, nullptr, nullptr), 1e30f)
            << c.szWhat;
    }
    // A node to itself and a direct hop walk fine.
    t.Clear();
    t.SetNextHop(0, 1, 1, 10.f);
    CPointerVector<SNDNode*> o;
    EXPECT_TRUE(z.oZone.WalkShortestPath(z.node(0), z.node(0), &o));
    EXPECT_TRUE(z.oZone.WalkShortestPath(z.node(0), z.node(1), &o));
    EXPECT_EQ(zpathsPoints(o), (std::vector<CPoint2D>{{0, 0}, {0, 0}, {10, 0}}));
}

TEST(ZonePaths, LinkedNodesFollowWallsThatBendTheSameWay) {
    const std::vector<CPoint2D> oZigzag = {{0, 0}, {2, 2}, {4, 0}, {6, 2}, {8, 0}};
    const std::vector<CPoint2D> oArc = {{0, 0}, {2, 2}, {4, 3}, {6, 2}, {8, 0}};
    struct Case {
        const char* szWhat;
        const std::vector<CPoint2D>* pWall;
        int32_t lFrom;
        std::vector<int32_t> oLinked;
    };
    const Case a_stCases[] = {
        // The peak 3 hides behind the wall, and the line to 4 touches the valley.
        {"zigzag from its open end", &oZigzag, 0, {0, 1, 2}},
        // The wall bends opposite ways at the ends of the edges 1-2 and 2-3.
        {"zigzag from a valley", &oZigzag, 2, {0, 2, 4}},
        // An arc bends the same way everywhere: its edges stay; the ends are
        // behind the arc's corner.
        {"arc from its top", &oArc, 2, {1, 2, 3}},
    };
    for (const Case& c : a_stCases) {
        ZpathsTestZone z;
        ASSERT_EQ(z.build(1, *c.pWall, {{0, 5, false}}), 1);
        CPointerVector<SNDNode*> o;
        z.oZone.GetLinkedNodes(*z.node(c.lFrom), &o);
        std::vector<int32_t> oIds;
        for (uint32_t i = 0; i < o.GetCount(); ++i) oIds.push_back(o[i]->m_lNodeId);
        EXPECT_EQ(oIds, c.oLinked) << c.szWhat;
    }
}

// ---------------------------------------------------------------------------
// Portals

namespace {

// Two rooms side by side, each a zone without walls, joined by portals on
// their common line x = 10.
struct ZpathsTestRooms {
    ZpathsTestZone a, b;
    ZpathsTestRooms(const std::vector<CPoint2D>& oNodesA = {}, const std::vector<ZpathsTestSurface>& oSurfacesA = {}) {
        EXPECT_EQ(a.build(1, oNodesA, oSurfacesA), 1);
        EXPECT_EQ(b.build(2, {}, {}), 1);
    }
    void join(SNDPortal* p) {
        a.oZone.m_oPortals.Append(p);
        b.oZone.m_oPortals.Append(p);
    }
};

}  // namespace

TEST(ZonePortals, InitRefusesBadZones) {
    ZpathsTestRooms r;
    ZpathsTestZone oSameId;
    ASSERT_EQ(oSameId.build(1, {}, {}), 1);
    kit::DbgCapture oCapture;
    SNDPortal p;
    EXPECT_EQ(p.Init(&r.a.oZone, &oSameId.oZone, 10, 0, 10, 2, 3, 0, 5), 0);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "error 10 "));
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "The portal references two times the same zone id."));
    oCapture.clear();
    EXPECT_EQ(p.Init(&r.a.oZone, nullptr, 10, 0, 10, 2, 3, 0, 5), 0);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "The portal references an invalid zone."));

    SNDPortal q;
    ASSERT_EQ(q.Init(&r.a.oZone, &r.b.oZone, 10, 0, 10, 2, 3, -1, 5), 1);
    EXPECT_EQ(q.m_oCentre.m_fX, 10.f);
    EXPECT_EQ(q.m_oCentre.m_fY, 1.f);
    for (const SNDNode* n : {&q.m_oCentre, &q.m_oEnd1, &q.m_oEnd2, &q.m_oNode}) {
        EXPECT_EQ(n->m_pZone, SNDNode::OnPortalZone());
        EXPECT_EQ(n->m_pOwner, &q);
        EXPECT_EQ(n->m_lOpeningId, 5);
    }
}

TEST(ZonePortals, SerialsCountUp) {
    const int32_t lFirst = SNDPortal::GetNextSerial();
    SNDPortal a, b, c;
    EXPECT_EQ(a.m_lSerial, lFirst);
    EXPECT_EQ(b.m_lSerial, lFirst + 1);
    EXPECT_EQ(c.m_lSerial, lFirst + 2);
}

TEST(ZonePortals, DistanceThroughTheCommonZone) {
    // Room A holds a wall from (5,-5) to (5,5) between two portals' centres.
    ZpathsTestRooms r({{5, -5}, {5, 5}}, {{0, 2, false}});
    SNDPortal p, q, s;
    ASSERT_EQ(p.Init(&r.a.oZone, &r.b.oZone, 0, -1, 0, 1, 3, 0, 1), 1);
    ASSERT_EQ(q.Init(&r.a.oZone, &r.b.oZone, 10, -1, 10, 1, 3, 0, 2), 1);
    ASSERT_EQ(s.Init(&r.a.oZone, &r.b.oZone, 0, 20, 10, 20, 3, 0, 3), 1);
    // P to Q: around the wall's top or bottom end.
    const float fAround = 2.f * std::sqrt(25.f + 25.f);
    EXPECT_FLOAT_EQ(p.GetDistanceTo(&q), fAround);
    // P to S: nothing between, the straight distance.
    EXPECT_FLOAT_EQ(p.GetDistanceTo(&s), std::sqrt(25.f + 400.f));
    EXPECT_EQ(p.GetCommonZone(&q), &r.a.oZone);
}

// A descriptor lists the portals of its zone that lie within its range and
// that it sees past the walls, and keeps the list until it moves or its
// cache is cleared.
TEST(ZonePortals, VisiblePortalsOfADescriptor) {
    // Room A holds a wall from (5,-5) to (5,5); the descriptor stands at (2,0).
    ZpathsTestRooms r({{5, -5}, {5, 5}}, {{0, 2, false}});
    SNDPortal behind, seen, far;
    ASSERT_EQ(behind.Init(&r.a.oZone, &r.b.oZone, 10, -1, 10, 1, 3, 0, 1), 1);  // past the wall
    ASSERT_EQ(seen.Init(&r.a.oZone, &r.b.oZone, 0, 6, 4, 6, 3, 0, 2), 1);       // centre (2,6)
    ASSERT_EQ(far.Init(&r.a.oZone, &r.b.oZone, 0, 40, 4, 40, 3, 0, 3), 1);      // centre (2,40)
    for (SNDPortal* p : {&behind, &seen, &far}) r.join(p);
    ZpathsTestDesc d(2, 0);
    d.m_oNode.m_pZone = &r.a.oZone;
    d.m_fRange = 100.f;  // squared: 10 units
    auto list = [&] {
        const CPointerVector<SNDPortal*>& o = d.GetVisiblePortals();
        return std::vector<SNDPortal*>(o.GetItems(), o.GetItems() + o.GetCount());
    };
    EXPECT_EQ(list(), std::vector<SNDPortal*>{&seen});
    d.m_fRange = 1e30f;
    EXPECT_EQ(list(), std::vector<SNDPortal*>{&seen}) << "kept until the cache is cleared";
    d.InvalidateCache();
    EXPECT_EQ(list(), (std::vector<SNDPortal*>{&seen, &far}));
    d.MoveTo(8, 0);  // now on the portal's side of the wall
    d.m_oNode.m_pZone = &r.a.oZone;
    EXPECT_EQ(list(), (std::vector<SNDPortal*>{&behind, &far}));
    // A descriptor without a zone sees no portal.
    ZpathsTestDesc none(2, 0);
    EXPECT_TRUE(none.GetVisiblePortals().GetCount() == 0);
}

TEST(ZonePortals, ThirdZoneLookupIsCached) {
    ZpathsTestRooms r;
    ZpathsTestZone c, d;
    ASSERT_EQ(c.build(3, {{0, 0}, {4, 0}}, {{0, 2, false}}), 1);
    ASSERT_EQ(d.build(4, {{5, 5}, {6, 5}}, {{0, 2, false}}), 1);
    SNDPortal p;
    ASSERT_EQ(p.Init(&r.a.oZone, &r.b.oZone, 0, 0, 0, 2, 3, 0, 1), 1);
    EXPECT_EQ(p.GetAttributes(&r.a.oZone), &p.m_oReachA);
    EXPECT_EQ(p.GetAttributes(&r.b.oZone), &p.m_oReachB);
    SNDReachRecord* pThird = p.GetAttributes(&c.oZone);
    ASSERT_EQ(pThird->oNodes.GetCount(), 2u);
    // Asked again, the cached record is returned as it was computed, even
    // though the zone changed since.
    c.oZone.m_pNodes[1].m_fX = 1e6f;
    EXPECT_FLOAT_EQ(p.GetAttributes(&c.oZone)->oDistances[1], std::sqrt(17.f));
    // Another zone replaces the cache.
    EXPECT_EQ(p.GetAttributes(&d.oZone)->oNodes.GetCount(), 2u);  // the two ends of its wall
    EXPECT_EQ(p.m_pOtherZone, &d.oZone);
}

TEST(ZonePortals, NeighboursWithoutItselfOrDuplicates) {
    ZpathsTestRooms r;
    ZpathsTestZone c;
    ASSERT_EQ(c.build(3, {}, {}), 1);
    SNDPortal p, q, s;
    ASSERT_EQ(p.Init(&r.a.oZone, &r.b.oZone, 10, 0, 10, 2, 3, 0, 1), 1);
    ASSERT_EQ(q.Init(&r.a.oZone, &r.b.oZone, 10, 4, 10, 6, 3, 0, 2), 1);
    ASSERT_EQ(s.Init(&r.b.oZone, &c.oZone, 20, 0, 20, 2, 3, 0, 3), 1);
    r.join(&p);
    r.join(&q);
    r.b.oZone.m_oPortals.Append(&s);
    c.oZone.m_oPortals.Append(&s);
    CPointerVector<SNDPortal*> o;
    p.CollectNeighbours(&o, nullptr);
    EXPECT_EQ(std::set<SNDPortal*>(o.GetItems(), o.GetItems() + o.GetCount()), (std::set<SNDPortal*>{&q, &s}));
    EXPECT_EQ(o.GetCount(), 2u);
    // With another portal given, the zone shared with it is left out.
    o.Clear();
    s.CollectNeighbours(&o, &p);
    EXPECT_EQ(o.GetCount(), 0u);
}

TEST(ZonePortalTable, OnePortal) {
    ZpathsTestRooms r;
    SNDPortal p;
    ASSERT_EQ(p.Init(&r.a.oZone, &r.b.oZone, 10, 0, 10, 2, 3, 0, 1), 1);
    r.join(&p);
    CPointerVector<SNDPortal*> oPortals;
    oPortals.Append(&p);
    SNDPortalPathTable t;
    t.Build(oPortals);
    ASSERT_EQ(t.GetCount(), 1u);
    EXPECT_EQ(t.GetRoute(0u, 0u)->fLength, 0.f);
    EXPECT_EQ(t.GetRoute(0u, 0u)->pNextPortal, &p);
    EXPECT_EQ(t.GetRoute(0u, 1u), nullptr);
}

TEST(ZonePortalTable, TwoPortalsThatSeeEachOther) {
    ZpathsTestRooms r;
    SNDPortal p, q;
    ASSERT_EQ(p.Init(&r.a.oZone, &r.b.oZone, 10, 0, 10, 2, 3, 0, 1), 1);
    ASSERT_EQ(q.Init(&r.a.oZone, &r.b.oZone, 10, 6, 10, 8, 3, 0, 2), 1);
    r.join(&p);
    r.join(&q);
    CPointerVector<SNDPortal*> oPortals;
    oPortals.Append(&p);
    oPortals.Append(&q);
    SNDPortalPathTable t;
    t.Build(oPortals);
    ASSERT_EQ(t.GetCount(), 2u);
    const SNDRoute* pq = t.GetRoute(&p, &q);
    const SNDRoute* qp = t.GetRoute(&q, &p);
    EXPECT_FLOAT_EQ(pq->fLength, 6.f);
    EXPECT_FLOAT_EQ(qp->fLength, 6.f);
    EXPECT_EQ(pq->pNextPortal, &q);
    EXPECT_EQ(qp->pNextPortal, &p);
    EXPECT_EQ(std::vector<SNDNode*>(pq->oNodes.GetItems(), pq->oNodes.GetItems() + pq->oNodes.GetCount()),
              (std::vector<SNDNode*>{&p.m_oCentre, &q.m_oCentre}));
    EXPECT_EQ(std::vector<SNDNode*>(qp->oNodes.GetItems(), qp->oNodes.GetItems() + qp->oNodes.GetCount()),
              (std::vector<SNDNode*>{&q.m_oCentre, &p.m_oCentre}));
    EXPECT_EQ(t.GetRoute(&p, &p)->fLength, 0.f);
    // A rebuild over fewer portals renumbers them.
    oPortals.Remove(&p);
    t.Build(oPortals);
    EXPECT_EQ(t.GetCount(), 1u);
    EXPECT_EQ(q.m_lTableIndex, 0);
}

TEST(ZonePortalTable, ChainsAndUnreachablePortals) {
    // Room A holds a closed box around (30, 1); portal U's centre is inside
    // it. P, Q, S lie along a corridor of rooms A, B and C.
    ZpathsTestRooms r({{25, -4}, {35, -4}, {35, 6}, {25, 6}}, {{0, 4, true}});
    ZpathsTestZone c;
    ASSERT_EQ(c.build(3, {}, {}), 1);
    SNDPortal p, q, s, u;
    ASSERT_EQ(p.Init(&r.a.oZone, &r.b.oZone, 0, 0, 0, 2, 3, 0, 1), 1);
    ASSERT_EQ(q.Init(&r.b.oZone, &c.oZone, 10, 0, 10, 2, 3, 0, 2), 1);
    ASSERT_EQ(s.Init(&c.oZone, &r.b.oZone, 10, 30, 10, 32, 3, 0, 3), 1);
    ASSERT_EQ(u.Init(&r.a.oZone, &c.oZone, 30, 0, 30, 2, 3, 0, 4), 1);
    for (SNDPortal* x : {&p, &u}) r.a.oZone.m_oPortals.Append(x);
    for (SNDPortal* x : {&p, &q, &s}) r.b.oZone.m_oPortals.Append(x);
    for (SNDPortal* x : {&q, &s, &u}) c.oZone.m_oPortals.Append(x);
    CPointerVector<SNDPortal*> oPortals;
    for (SNDPortal* x : {&p, &q, &s, &u}) oPortals.Append(x);
    kit::DbgCapture oCapture;
    SNDPortalPathTable t;
    t.Build(oPortals);
    // P to S: straight through room B (30 up and 10 across).
    EXPECT_FLOAT_EQ(t.GetRoute(&p, &s)->fLength, std::sqrt(100.f + 900.f));
    EXPECT_EQ(t.GetRoute(&p, &s)->pNextPortal, &s);
    // P to U: not through room A, where U is boxed in, but by Q and room C.
    EXPECT_FLOAT_EQ(t.GetRoute(&p, &u)->fLength, 10.f + 20.f);
    EXPECT_EQ(t.GetRoute(&p, &u)->pNextPortal, &q);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "One of the portal may be enclosed inside a closed surface."));
    // With room C's side gone, U cannot be reached from P at all.
    c.oZone.m_oPortals.Remove(&u);
    u.m_pZoneB = &r.a.oZone;  // both sides in the boxed room
    oCapture.clear();
    t.Build(oPortals);
    EXPECT_GE(t.GetRoute(&p, &u)->fLength, 1e30f);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "There is no path found between portal"));
}

TEST(ZonePortals, DumpLandsInTheDocumentsFolder) {
    const std::filesystem::path oDir =
        std::filesystem::temp_directory_path() / ("kolm_portal_dumps_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(oDir);
    const char* szOld = std::getenv("KOLM_DOCUMENTS");
    const std::string oOld = szOld ? szOld : "";
    ::setenv("KOLM_DOCUMENTS", oDir.c_str(), 1);

    ZpathsTestRooms r;
    SNDPortal p;
    ASSERT_EQ(p.Init(&r.a.oZone, &r.b.oZone, 10, 0, 10, 2, 3, -1, 5), 1);
    ASSERT_TRUE(p.DumpToFile());
    ASSERT_TRUE(p.DumpToFile());
    std::vector<std::string> oNames;
    for (const auto& e : std::filesystem::directory_iterator(oDir)) oNames.push_back(e.path().filename().string());
    std::sort(oNames.begin(), oNames.end());
    // Two files numbered by the portal dumps' own counter, one after the other.
    ASSERT_EQ(oNames.size(), 2u);
    EXPECT_EQ(oNames[0].rfind("Portal", 0), 0u);
    std::ifstream oFile(oDir / oNames[0]);
    std::string oHeader, oLine;
    std::getline(oFile, oHeader);
    std::getline(oFile, oLine);
    EXPECT_EQ(oHeader, "#zone1:zone2:DO:(Bottom,Top)(firstPointX,firstPointY)(LastPointX,LastPointY)");
    EXPECT_EQ(oLine, "1:2:5:(-1.000000,3.000000):(10.000000,0.000000):(10.000000,2.000000)");

    if (szOld)
        ::setenv("KOLM_DOCUMENTS", oOld.c_str(), 1);
    else
        ::unsetenv("KOLM_DOCUMENTS");
    std::filesystem::remove_all(oDir);
}
