// The wall sweep against a brute-force test of every wall, and its edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "sound/zones/detail/SNDsweep.h"

namespace {

struct SweepTestWall {
    float x1, y1, x2, y2;
};

// Builds the sorted walls and the sweep over them; owns both.
class SweepTestWalls {
public:
    explicit SweepTestWalls(const std::vector<SweepTestWall>& oWalls) {
        CSegmentArrayBuilder oBuilder;
        for (const SweepTestWall& w : oWalls) oBuilder.Add(CSegment(w.x1, w.y1, w.x2, w.y2));
        m_pSorted = oBuilder.Build(&m_ulCount, true);
        m_lBuilt = m_oSweep.Build(m_pSorted, m_ulCount);
    }
    ~SweepTestWalls() {
        m_oSweep.ReleaseSweep();
        CSegment::FreeArray(m_pSorted);
    }
    bool crosses(float x1, float y1, float x2, float y2) { return m_oSweep.Intersects(CSegment(x1, y1, x2, y2)); }

    CBentleyOttmanBuilder m_oSweep;
    CSegment* m_pSorted = nullptr;
    uint32_t m_ulCount = 0;
    int32_t m_lBuilt = 0;
};

// The oracle: parametric intersection of two closed segments in long double,
// walls that share an end point with the query excluded.
bool sweepTestBruteCrosses(const SweepTestWall& q, const SweepTestWall& w) {
    auto same = [](float ax, float ay, float bx, float by) { return ax == bx && ay == by; };
    if (same(w.x1, w.y1, q.x1, q.y1) || same(w.x1, w.y1, q.x2, q.y2) || same(w.x2, w.y2, q.x1, q.y1) ||
        same(w.x2, w.y2, q.x2, q.y2))
        return false;
    using LD = long double;
    // A degenerate segment is a point: it meets the other when it lies on it.
    auto pointOn = [](LD px, LD py, const SweepTestWall& s) {
        const LD cross = (LD(s.x2) - s.x1) * (py - s.y1) - (LD(s.y2) - s.y1) * (px - s.x1);
        return cross == 0 && px >= std::min(s.x1, s.x2) && px <= std::max(s.x1, s.x2) && py >= std::min(s.y1, s.y2) &&
               py <= std::max(s.y1, s.y2);
    };
    if (q.x1 == q.x2 && q.y1 == q.y2) return pointOn(q.x1, q.y1, w);
    if (w.x1 == w.x2 && w.y1 == w.y2) return pointOn(w.x1, w.y1, q);
    const LD rx = LD(q.x2) - q.x1, ry = LD(q.y2) - q.y1, sx = LD(w.x2) - w.x1, sy = LD(w.y2) - w.y1;
    const LD qpx = LD(w.x1) - q.x1, qpy = LD(w.y1) - q.y1;
    const LD denom = rx * sy - ry * sx;
    const LD num = qpx * ry - qpy * rx;
    if (denom == 0) {
        if (num != 0) return false;  // parallel, apart
        // Collinear: overlap of the projections on the query's longer axis.
        const bool bByX = (rx < 0 ? -rx : rx) + (sx < 0 ? -sx : sx) > 0;
        LD a0 = bByX ? q.x1 : q.y1, a1 = bByX ? q.x2 : q.y2, b0 = bByX ? w.x1 : w.y1, b1 = bByX ? w.x2 : w.y2;
        if (a0 > a1) std::swap(a0, a1);
        if (b0 > b1) std::swap(b0, b1);
        return std::max(a0, b0) <= std::min(a1, b1);
    }
    const LD t = (qpx * sy - qpy * sx) / denom;
    const LD u = num / denom;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

bool sweepTestBruteAny(const SweepTestWall& q, const std::vector<SweepTestWall>& oWalls) {
    return std::any_of(oWalls.begin(), oWalls.end(), [&](const SweepTestWall& w) { return sweepTestBruteCrosses(q, w); });
}

// Random walls that never cross: each cell of a grid holds one shape kept
// inside it (a triangle, a rectangle, a bent polyline, a vertical or a
// horizontal wall). Coordinates snap to halves so that walls share event x's,
// queries meet walls at their ends and middles exactly, and verticals line up.
std::vector<SweepTestWall> sweepTestRandomWalls(std::mt19937& rng, int lGrid, float fCell) {
    std::vector<SweepTestWall> o;
    std::uniform_int_distribution<int> oShape(0, 5);
    const int lSteps = int(fCell * 2) - 2;  // half units strictly inside the cell
    std::uniform_int_distribution<int> oStep(1, lSteps);
    for (int gx = 0; gx < lGrid; ++gx) {
        for (int gy = 0; gy < lGrid; ++gy) {
            const float fX0 = gx * fCell, fY0 = gy * fCell;
            auto px = [&] { return fX0 + oStep(rng) * 0.5f; };
            auto py = [&] { return fY0 + oStep(rng) * 0.5f; };
            switch (oShape(rng)) {
                case 0: {  // triangle
                    const float ax = px(), ay = py(), bx = px(), by = py(), cx = px(), cy = py();
                    o.push_back({ax, ay, bx, by});
                    o.push_back({bx, by, cx, cy});
                    o.push_back({cx, cy, ax, ay});
                    break;
                }
                case 1: {  // rectangle
                    float ax = px(), bx = px(), ay = py(), by = py();
                    if (ax == bx) bx = ax + 0.5f;
                    if (ay == by) by = ay + 0.5f;
                    o.push_back({ax, ay, bx, ay});
                    o.push_back({bx, ay, bx, by});
                    o.push_back({bx, by, ax, by});
                    o.push_back({ax, by, ax, ay});
                    break;
                }
                case 2: {  // open polyline of two walls
                    const float ax = px(), ay = py(), bx = px(), by = py(), cx = px(), cy = py();
                    o.push_back({ax, ay, bx, by});
                    o.push_back({bx, by, cx, cy});
                    break;
                }
                case 3: {  // vertical
                    const float x = px();
                    o.push_back({x, py(), x, py()});
                    break;
                }
                case 4: {  // horizontal
                    const float y = py();
                    o.push_back({px(), y, px(), y});
                    break;
                }
                default:
                    break;  // empty cell
            }
        }
    }
    return o;
}

}  // namespace

TEST(SoundZoneSweep, AgreesWithEveryWallTestedOnRandomQueries) {
    std::mt19937 rng(20261214);
    for (int lRound = 0; lRound < 6; ++lRound) {
        const std::vector<SweepTestWall> oWalls = sweepTestRandomWalls(rng, 8, 6.f);
        SweepTestWalls oSweep(oWalls);
        ASSERT_EQ(oSweep.m_lBuilt, 1);
        std::uniform_int_distribution<int> oHalf(-8, 2 * 8 * 6 + 8);
        std::uniform_int_distribution<int> oKind(0, 4);
        std::uniform_int_distribution<size_t> oPick(0, oWalls.size() - 1);
        int lCrossed = 0;
        for (int i = 0; i < 3000; ++i) {
            SweepTestWall q{oHalf(rng) * 0.5f, oHalf(rng) * 0.5f, oHalf(rng) * 0.5f, oHalf(rng) * 0.5f};
            const SweepTestWall& w = oWalls[oPick(rng)];
            switch (oKind(rng)) {
                case 0: q.x2 = q.x1; break;                                        // vertical query
                case 1: q.x1 = w.x1; q.y1 = w.y1; break;                           // from a wall's end
                case 2: q.x2 = (w.x1 + w.x2) / 2; q.y2 = (w.y1 + w.y2) / 2; break;  // to a wall's middle
                case 3: q.x1 = q.x2 = w.x1; break;                                 // vertical on a wall's x
                default: break;
            }
            const bool bExpected = sweepTestBruteAny(q, oWalls);
            lCrossed += bExpected;
            ASSERT_EQ(oSweep.crosses(q.x1, q.y1, q.x2, q.y2), bExpected)
                << "round " << lRound << " query (" << q.x1 << "," << q.y1 << ")-(" << q.x2 << "," << q.y2 << ")";
            ASSERT_EQ(oSweep.crosses(q.x2, q.y2, q.x1, q.y1), bExpected) << "reversed query";
        }
        // Both answers occur often enough for the comparison to mean something.
        EXPECT_GT(lCrossed, 300);
        EXPECT_LT(lCrossed, 2700);
    }
}

TEST(SoundZoneSweep, EndPointsAndBoundaries) {
    // A closed square from (0,0) to (4,4), a vertical wall at x = 10 from y = 0
    // to 2 and a slanted wall from (6,0) to (8,4).
    SweepTestWalls oSweep({{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 0}, {10, 0, 10, 2}, {6, 0, 8, 4}});
    ASSERT_EQ(oSweep.m_lBuilt, 1);
    struct Case {
        const char* szWhat;
        float x1, y1, x2, y2;
        bool bCrossed;
    };
    const Case a_stCases[] = {
        {"touches the square only at its corner", 4, 4, 5, 6, false},
        {"leaves the square through its corner along a diagonal", 2, 2, 4, 4, false},
        {"ends on the middle of the bottom wall", 2, -1, 2, 0, true},
        {"ends on the middle of the slanted wall", 5, 2, 7, 2, true},
        {"starts on the middle of the right wall", 4, 2, 5, 2, true},
        {"vertical query below the vertical wall, meeting at y 0", 10, -3, 10, 0, false},
        {"vertical query above it, meeting at y 2", 10, 2, 10, 5, false},
        {"vertical query overlapping it", 10, 1, 10, 5, true},
        {"vertical query through the bottom wall between events", 1, -1, 1, 1, true},
        {"vertical query inside the square", 1, 1, 1, 3, false},
        {"crosses the whole square", -1, 2, 5, 2, true},
        {"passes between the square and the vertical wall", 5, -1, 5.5f, 5, false},
        {"lies left of every wall", -5, -5, -1, 3, false},
        {"lies right of every wall", 11, -5, 12, 3, false},
        {"runs along the bottom wall", 1, 0, 3, 0, true},
        {"a point on the slanted wall", 7, 2, 7, 2, true},
        {"a point beside it", 7, 3, 7, 3, false},
    };
    for (const Case& c : a_stCases) {
        EXPECT_EQ(oSweep.crosses(c.x1, c.y1, c.x2, c.y2), c.bCrossed) << c.szWhat;
        EXPECT_EQ(oSweep.crosses(c.x2, c.y2, c.x1, c.y1), c.bCrossed) << c.szWhat << " (reversed)";
    }
}

TEST(SoundZoneSweep, EventsAndEntries) {
    // Two walls start at x = 1, one passes x = 3 where a third one starts,
    // and a vertical wall stands at x = 3.
    SweepTestWalls oSweep({{1, 0, 5, 0}, {1, 2, 2, 3}, {3, 5, 4, 6}, {3, 1, 3, -1}});
    ASSERT_EQ(oSweep.m_lBuilt, 1);
    const CBentleyOttman& o = oSweep.m_oSweep;
    ASSERT_EQ(o.GetEventCount(), 5);  // x = 1, 2, 3, 4, 5
    const CBenOttXCursor* pEvents = o.GetEvents();
    const float a_fX[] = {1, 2, 3, 4, 5};
    const int32_t a_lCrossings[] = {2, 2, 2, 2, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pEvents[i].m_fX, a_fX[i]);
        EXPECT_EQ(pEvents[i].m_lCrossingCount, a_lCrossings[i]) << "event " << i;
    }
    // The shared event at x = 1 lists both walls by height, both starting.
    EXPECT_EQ(pEvents[0].m_pCrossings[0].fY, 0.f);
    EXPECT_EQ(pEvents[0].m_pCrossings[1].fY, 2.f);
    EXPECT_EQ(pEvents[0].m_pCrossings[0].lKind, SNDSweepCrossing::k_lStarts);
    // At x = 3 the long wall passes and the vertical wall is kept apart with
    // its y range ordered.
    ASSERT_EQ(pEvents[2].m_lVerticalCount, 1);
    EXPECT_EQ(pEvents[2].m_pVerticals[0].fYMin, -1.f);
    EXPECT_EQ(pEvents[2].m_pVerticals[0].fYMax, 1.f);
    EXPECT_EQ(pEvents[2].m_pCrossings[0].lKind, SNDSweepCrossing::k_lPasses);
    EXPECT_EQ(pEvents[2].m_pCrossings[0].fY, 0.f);
    // Each wall that goes on links to its own entry at the next event.
    for (int e = 0; e + 1 < o.GetEventCount(); ++e) {
        for (int32_t k = 0; k < pEvents[e].m_lCrossingCount; ++k) {
            const SNDSweepCrossing& c = pEvents[e].m_pCrossings[k];
            if (c.lKind == SNDSweepCrossing::k_lEnds) continue;
            ASSERT_GE(c.lNext, 0);
            ASSERT_LT(c.lNext, pEvents[e + 1].m_lCrossingCount);
            EXPECT_EQ(pEvents[e + 1].m_pCrossings[c.lNext].lWall, c.lWall);
        }
    }
}

TEST(SoundZoneSweep, SortingOrientsAndOrdersWalls) {
    CSegmentArrayBuilder oBuilder;
    // More than the first capacity of 10, given right to left.
    for (int i = 12; i > 0; --i) oBuilder.Add(CSegment(float(i + 1), 5, float(i), 1, nullptr, 7, 8));
    oBuilder.Add(CSegment(3, 0, 3, 9));  // vertical: keeps its order
    uint32_t ulCount = 0;
    CSegment* pSorted = oBuilder.Build(&ulCount, true);
    ASSERT_EQ(ulCount, 13u);
    EXPECT_EQ(oBuilder.GetCount(), 0u);
    for (uint32_t i = 1; i < ulCount; ++i) {
        EXPECT_LE(pSorted[i - 1].m_fX1, pSorted[i].m_fX1);
        if (pSorted[i - 1].m_fX1 == pSorted[i].m_fX1) {
            EXPECT_LE(pSorted[i - 1].m_fY1, pSorted[i].m_fY1);
        }
    }
    // (2,5)-(1,1) turned to (1,1)-(2,5), its end indexes swapped with it.
    EXPECT_EQ(pSorted[0].m_fX1, 1.f);
    EXPECT_EQ(pSorted[0].m_fY1, 1.f);
    EXPECT_EQ(pSorted[0].m_lStartIndex, 8);
    EXPECT_EQ(pSorted[0].m_lEndIndex, 7);
    EXPECT_EQ(pSorted[0].m_fSlope, 4.f);
    EXPECT_EQ(pSorted[0].m_fIntercept, -3.f);
    // At x = 3, y1 orders them: the vertical wall starting at y 0 comes
    // before the slanted one starting at y 1.
    const CSegment* pVertical = std::find_if(pSorted, pSorted + ulCount, [](const CSegment& s) { return s.IsVertical(); });
    ASSERT_NE(pVertical, pSorted + ulCount);
    EXPECT_EQ(pVertical->m_fY1, 0.f);
    EXPECT_EQ(pVertical->m_fY2, 9.f);
    EXPECT_EQ(pVertical->m_fSlope, CSegment::k_fVerticalSlope);
    EXPECT_EQ(pVertical->m_fIntercept, 3.f);
    EXPECT_EQ(pVertical[1].m_fX1, 3.f);
    EXPECT_EQ(pVertical[1].m_fY1, 1.f);
    CSegment::FreeArray(pSorted);
}

TEST(SoundZoneSweep, EmptyAndBadInputsLeaveNoSweep) {
    CBentleyOttmanBuilder oEmpty;
    EXPECT_FALSE(oEmpty.Intersects(CSegment(0, 0, 1, 1)));  // never built
    EXPECT_EQ(oEmpty.Build(nullptr, 0), 0);
    EXPECT_EQ(oEmpty.GetEventCount(), 0);
    EXPECT_FALSE(oEmpty.Intersects(CSegment(0, 0, 1, 1)));

    SweepTestWalls oNan({{0, 0, 1, 1}, {2, 0, std::numeric_limits<float>::quiet_NaN(), 1}});
    EXPECT_EQ(oNan.m_lBuilt, 0);
    EXPECT_EQ(oNan.m_oSweep.GetEventCount(), 0);
    EXPECT_FALSE(oNan.crosses(0, 1, 1, 0));

    // Walls given out of order are refused rather than answered wrongly.
    const CSegment oUnsorted[] = {CSegment(5, 0, 6, 1), CSegment(1, 0, 2, 1)};
    CBentleyOttmanBuilder oRefused;
    EXPECT_EQ(oRefused.Build(oUnsorted, 2), 0);
    const CSegment oBackwards[] = {CSegment(6, 0, 5, 1)};
    EXPECT_EQ(oRefused.Build(oBackwards, 1), 0);
    EXPECT_EQ(oRefused.GetEventCount(), 0);

    // A rebuild replaces the previous events.
    SweepTestWalls oTwice({{0, 0, 1, 0}});
    ASSERT_EQ(oTwice.m_lBuilt, 1);
    const CSegment oOther[] = {CSegment(5, 0, 5, 1)};
    ASSERT_EQ(oTwice.m_oSweep.Build(oOther, 1), 1);
    EXPECT_EQ(oTwice.m_oSweep.GetEventCount(), 1);
    EXPECT_FALSE(oTwice.crosses(0.5f, -1, 0.5f, 1));
    EXPECT_TRUE(oTwice.crosses(4, 0.5f, 6, 0.5f));
}

TEST(SoundZoneSweep, LocatorFindsTheNearestWalls) {
    SweepTestWalls oSweep({{0, 0, 10, 0}, {0, 10, 10, 10}, {-2, -5, -2, 15}, {12, -5, 12, 15}, {0, 6, 4, 6}});
    ASSERT_EQ(oSweep.m_lBuilt, 1);
    CBentleyOttman& o = oSweep.m_oSweep;
    o.Locate(2, 3);
    EXPECT_EQ(o.GetLocatedAbove().fAt, 6.f);
    EXPECT_EQ(o.GetLocatedAbove().fMax, 4.f);
    EXPECT_EQ(o.GetLocatedBelow().fAt, 0.f);
    EXPECT_EQ(o.GetLocatedLeft().fAt, -2.f);
    EXPECT_EQ(o.GetLocatedRight().fAt, 12.f);
    o.Locate(50, 50);  // nothing around: the misses stay far away
    EXPECT_EQ(o.GetLocatedAbove().fAt, 1e30f);
    EXPECT_EQ(o.GetLocatedBelow().fAt, -1e30f);
    EXPECT_EQ(o.GetLocatedRight().fAt, 1e30f);
    EXPECT_EQ(o.GetLocatedLeft().fAt, -1e30f);
}
