/*
 * Prepares walls for the question whether a straight line meets one of them. CSegmentArrayBuilder
 * collects segments, turns them left to right, sorts them and computes their line equations.
 * CBentleyOttmanBuilder::Build takes that sorted array and makes one event per distinct wall x,
 * listing the walls that start, end, pass or stand upright there. Intersects uses the events to
 * find walls already under way where the query begins, and the sorted array for those that start
 * later. The sweep refers to the array without copying it, so the array must outlive it unchanged.
 */
#include "sound/zones/detail/SNDsweep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

// Slope given to a segment whose two x are equal, where the division in ComputeLineEquation would
// be by zero.
const float CSegment::k_fVerticalSlope = std::bit_cast<float>(0x7F7F0906u);

namespace {

// Starting distance for Locate; a side that still holds it afterwards has no wall.
constexpr float k_fSweepFar = 1e30f;

// The wall's height at x, in double and exact at its own end points, so that a
// query ending on a wall's end or middle is judged on the true coordinates.
double sweepWallYAt(const CSegment& oWall, double dX) {
    if (dX == oWall.m_fX1) return oWall.m_fY1;
    if (dX == oWall.m_fX2) return oWall.m_fY2;
    const double dX1 = oWall.m_fX1, dY1 = oWall.m_fY1;
    // Needs a wall with two different x, which Locate ensures by skipping vertical walls. For a
    // wall (0,0)-(4,2) and x = 1 this gives 0 + 1 * 2 / 4 = 0.5.
    return dY1 + (dX - dX1) * (double(oWall.m_fY2) - dY1) / (double(oWall.m_fX2) - dX1);
}

// NaN compares false with everything and would break the sorting and searching by x, so Build
// refuses such walls.
bool sweepFinite(const CSegment& o) {
    return std::isfinite(o.m_fX1) && std::isfinite(o.m_fY1) && std::isfinite(o.m_fX2) && std::isfinite(o.m_fY2);
}

struct SweepPoint {
    float fX, fY;
};

bool sweepSamePoint(const SweepPoint& a, const SweepPoint& b) { return a.fX == b.fX && a.fY == b.fY; }

// Sign of the turn a -> b -> c. Differences and products of floats are exact
// in double, so the sign is exact for the coordinates zones use.
int sweepOrient(const SweepPoint& a, const SweepPoint& b, const SweepPoint& c) {
    const double d = (double(b.fX) - a.fX) * (double(c.fY) - a.fY) - (double(b.fY) - a.fY) * (double(c.fX) - a.fX);
    // Gives 1, 0 or -1. For a = (0,0), b = (4,0), c = (2,1) the determinant is 4 * 1 - 0 * 2 = 4,
    // so the result is 1: c lies to the left of a -> b.
    return (d > 0) - (d < 0);
}

// Tells whether p is on the segment a-b only if p is already known to be on its line; callers test
// for a zero turn first.
bool sweepWithinBox(const SweepPoint& a, const SweepPoint& b, const SweepPoint& p) {
    return std::min(a.fX, b.fX) <= p.fX && p.fX <= std::max(a.fX, b.fX) && std::min(a.fY, b.fY) <= p.fY &&
           p.fY <= std::max(a.fY, b.fY);
}

// Closed segments q and w meet, except that a wall sharing an end point with
// the query never counts.
bool sweepSegmentsMeet(const SweepPoint& q1, const SweepPoint& q2, const SweepPoint& w1, const SweepPoint& w2) {
    // This comes before the turn tests, which would report the touch: a query (0,0)-(4,0) and a
    // wall (4,0)-(4,3) do not meet here.
    if (sweepSamePoint(w1, q1) || sweepSamePoint(w1, q2) || sweepSamePoint(w2, q1) || sweepSamePoint(w2, q2))
        return false;
    const int d1 = sweepOrient(q1, q2, w1), d2 = sweepOrient(q1, q2, w2);
    const int d3 = sweepOrient(w1, w2, q1), d4 = sweepOrient(w1, w2, q2);
    // A true crossing has the ends of each segment strictly on opposite sides of the other. Query
    // (0,0)-(4,0) and wall (2,-1)-(2,1) give d1 = -1, d2 = 1, d3 = 1, d4 = -1, so both products
    // are negative.
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // What remains is touching or overlapping: an end of one segment lies on the other, which
    // shows as a zero turn inside the box.
    return (d1 == 0 && sweepWithinBox(q1, q2, w1)) || (d2 == 0 && sweepWithinBox(q1, q2, w2)) ||
           (d3 == 0 && sweepWithinBox(w1, w2, q1)) || (d4 == 0 && sweepWithinBox(w1, w2, q2));
}

}  // namespace

// ---------------------------------------------------------------------------
// CSegment

CSegment::CSegment(float fX1, float fY1, float fX2, float fY2) : m_fX1(fX1), m_fY1(fY1), m_fX2(fX2), m_fY2(fY2) {}

CSegment::CSegment(float fX1, float fY1, float fX2, float fY2, SNDSurface* pOwner, int32_t lStart, int32_t lEnd)
    : m_fX1(fX1), m_fY1(fY1), m_fX2(fX2), m_fY2(fY2), m_pOwner(pOwner), m_lStartIndex(lStart), m_lEndIndex(lEnd) {}

// Line as y = slope * x + intercept; (1,2)-(3,6) gives slope 2 and intercept 0. For a vertical
// segment the intercept holds its x instead. CBentleyOttmanBuilder::Build reads both values, so
// this must have run on its walls before.
void CSegment::ComputeLineEquation() {
    if (m_fX1 == m_fX2) {
        m_fSlope = k_fVerticalSlope;
        m_fIntercept = m_fX1;
        return;
    }
    m_fSlope = (m_fY2 - m_fY1) / (m_fX2 - m_fX1);
    m_fIntercept = m_fY1 - m_fSlope * m_fX1;
}

// The array carries its own element count, which FreeArray reads back to run the destructors, so
// the two must be used as a pair. A count of zero gives null, which FreeArray accepts.
CSegment* CSegment::AllocArray(uint32_t ulCount) {
    if (ulCount == 0) return nullptr;
    auto* pArray = static_cast<CSegment*>(SND_fn_pvAllocCounted(ulCount, sizeof(CSegment)));
    for (uint32_t i = 0; i < ulCount; ++i) new (pArray + i) CSegment();
    return pArray;
}

void CSegment::FreeArray(CSegment* pArray) {
    if (!pArray) return;
    for (uint32_t i = SND_fn_ulCountedSize(pArray); i > 0; --i) pArray[i - 1].~CSegment();
    SND_fn_vFreeCounted(pArray);
}

// ---------------------------------------------------------------------------
// CSegmentArrayBuilder

CSegmentArrayBuilder::~CSegmentArrayBuilder() { releaseAll(); }

void CSegmentArrayBuilder::releaseAll() {
    CSegment::FreeArray(m_pSegments);
    CSegment::FreeArray(m_pSorted);
    m_pSegments = m_pSorted = nullptr;
    m_ulCount = m_ulCapacity = m_ulSortedCount = 0;
}

void CSegmentArrayBuilder::Add(const CSegment& oSegment) {
    // Room grows by ten at a time: the first Add makes an array of 10, the eleventh one of 20.
    // Growing frees the old array, so pointers to earlier segments do not survive it.
    if (m_ulCount == m_ulCapacity) {
        CSegment* pNew = CSegment::AllocArray(m_ulCapacity + 10);
        for (uint32_t i = 0; i < m_ulCount; ++i) pNew[i] = m_pSegments[i];
        CSegment::FreeArray(m_pSegments);
        m_pSegments = pNew;
        m_ulCapacity += 10;
    }
    m_pSegments[m_ulCount++] = oSegment;
}

// Works on a copy, so the collected segments keep their order and direction, and more can be added
// before another Build. Without bHandOver the result stays owned by the builder and lasts until
// the next Build or its destruction. With bHandOver the caller must free it with
// CSegment::FreeArray, and the builder is left empty. Without segments the result is null and the
// count 0.
CSegment* CSegmentArrayBuilder::Build(uint32_t* pulCount, bool bHandOver) {
    CSegment::FreeArray(m_pSorted);
    m_pSorted = CSegment::AllocArray(m_ulCount);
    m_ulSortedCount = m_ulCount;
    std::vector<CSegment> oWork(m_pSegments, m_pSegments + m_ulCount);
    for (CSegment& o : oWork) {
        // The end indices travel with their points: (5,1)-(2,3) with indices 8 and 9 becomes
        // (2,3)-(5,1) with 9 and 8. Vertical segments keep their direction.
        if (o.m_fX2 < o.m_fX1) {
            std::swap(o.m_fX1, o.m_fX2);
            std::swap(o.m_fY1, o.m_fY2);
            std::swap(o.m_lStartIndex, o.m_lEndIndex);
        }
    }
    // The order of a repeated selection of the smallest, equal keys in input
    // order; "not less" keeps a NaN coordinate from breaking the sort.
    std::stable_sort(oWork.begin(), oWork.end(), [](const CSegment& a, const CSegment& b) {
        if (a.m_fX1 < b.m_fX1) return true;
        if (b.m_fX1 < a.m_fX1) return false;
        return a.m_fY1 < b.m_fY1;
    });
    for (uint32_t i = 0; i < m_ulSortedCount; ++i) {
        m_pSorted[i] = oWork[i];
        m_pSorted[i].ComputeLineEquation();
    }
    if (pulCount) *pulCount = m_ulSortedCount;
    CSegment* pResult = m_pSorted;
    // Clearing m_pSorted is what passes the ownership on; otherwise the destructor would free the
    // caller's array.
    if (bHandOver) {
        m_pSorted = nullptr;
        m_ulSortedCount = 0;
        CSegment::FreeArray(m_pSegments);
        m_pSegments = nullptr;
        m_ulCount = m_ulCapacity = 0;
    }
    return pResult;
}

// ---------------------------------------------------------------------------
// Events

CBenOttXCursor::~CBenOttXCursor() {
    // Lists that lie in the shared block of CBentleyOttmanBuilder must not be freed one by one, as
    // the block goes in one piece; the flags mark lists that belong to the event itself.
    if (m_bOwnsCrossings) SND_fn_vFreeSnd(m_pCrossings);
    if (m_bOwnsVerticals) SND_fn_vFreeSnd(m_pVerticals);
}

// ---------------------------------------------------------------------------
// CBentleyOttman

CBentleyOttman::CBentleyOttman() { resetLocator(); }

void CBentleyOttman::resetLocator() {
    m_stAbove = {k_fSweepFar, k_fSweepFar, k_fSweepFar};
    m_stRight = {k_fSweepFar, k_fSweepFar, k_fSweepFar};
    m_stBelow = {-k_fSweepFar, -k_fSweepFar, -k_fSweepFar};
    m_stLeft = {-k_fSweepFar, -k_fSweepFar, -k_fSweepFar};
}

// True if the query meets a wall; without a built sweep the answer is false. Although const, it
// writes m_fQueryY into the events.
bool CBentleyOttman::Intersects(const CSegment& oQuery) const {
    if (m_lEventCount <= 0 || !m_pEvents || !m_pSweepSegments) return false;
    float fX1 = oQuery.m_fX1, fY1 = oQuery.m_fY1, fX2 = oQuery.m_fX2, fY2 = oQuery.m_fY2;
    // The searches below need the query to run left to right. A vertical query is turned to run
    // upwards.
    if (fX2 < fX1 || (fX1 == fX2 && fY2 < fY1)) {
        std::swap(fX1, fX2);
        std::swap(fY1, fY2);
    }
    CBenOttXCursor* const pEvents = m_pEvents;
    const int32_t lLast = m_lEventCount - 1;
    // The comparisons are negated so that a NaN x also ends here, not just a query wholly left or
    // right of the walls. Past this point an event with x >= fX1 exists, so i0 is a valid index.
    if (!(fX2 >= pEvents[0].m_fX) || !(fX1 <= pEvents[lLast].m_fX)) return false;

    const CSegment* const pWalls = m_pSweepSegments;
    const SweepPoint stQ1{fX1, fY1}, stQ2{fX2, fY2};
    const float fQYMin = std::min(fY1, fY2), fQYMax = std::max(fY1, fY2);
    auto crosses = [&](int32_t lWall) {
        const CSegment& o = pWalls[lWall];
        // Cheap rejection by height before the turn tests; a wall that just touches the query's
        // height range goes on to the full test.
        if (std::max(o.m_fY1, o.m_fY2) < fQYMin || std::min(o.m_fY1, o.m_fY2) > fQYMax) return false;
        return sweepSegmentsMeet(stQ1, stQ2, SweepPoint{o.m_fX1, o.m_fY1}, SweepPoint{o.m_fX2, o.m_fY2});
    };
    // Walls that end at the event do not reach into the slab to its right, so they are left out.
    auto goingOnCrossed = [&](const CBenOttXCursor& oEvent) {
        for (int32_t i = 0; i < oEvent.m_lCrossingCount; ++i) {
            const SNDSweepCrossing& c = oEvent.m_pCrossings[i];
            if (c.lKind != SNDSweepCrossing::k_lEnds && crosses(c.lWall)) return true;
        }
        return false;
    };
    auto eventsEnd = pEvents + m_lEventCount;
    // i0 is the first event at or right of the query's start, i1 the last at or left of its end.
    // With events at 0, 4 and 10, a query from 2 to 6 gives i0 = i1 = 1; one from 5 to 6 gives i0
    // = 2 and i1 = 1, an empty range.
    const int32_t i0 = int32_t(std::lower_bound(pEvents, eventsEnd, fX1,
                                                [](const CBenOttXCursor& e, float f) { return e.m_fX < f; }) -
                               pEvents);
    const int32_t i1 = int32_t(std::upper_bound(pEvents, eventsEnd, fX2,
                                                [](float f, const CBenOttXCursor& e) { return f < e.m_fX; }) -
                               pEvents) -
                       1;

    // Every wall of the slabs the query spans is tested once: the walls that go
    // on from the slab or event where the query begins, then every wall that
    // starts within the query's x range (a range of the sorted walls, vertical
    // walls included).
    if (i0 > 0 && pEvents[i0].m_fX > fX1) {
        // The query begins inside a slab, so the walls there are those that start at or pass the
        // event on its left.
        if (goingOnCrossed(pEvents[i0 - 1])) return true;
    } else {
        // The query begins on an event, or left of the first one. Walls that end at this x still
        // count, since they may touch the query; those that start here are left to the scan below,
        // which would otherwise test them twice.
        const CBenOttXCursor& oFirst = pEvents[i0];
        for (int32_t i = 0; i < oFirst.m_lCrossingCount; ++i) {
            const SNDSweepCrossing& c = oFirst.m_pCrossings[i];
            if (c.lKind != SNDSweepCrossing::k_lStarts && crosses(c.lWall)) return true;
        }
    }
    const CSegment* const pWallsEnd = pWalls + m_lSegmentCount;
    const CSegment* pFrom =
        std::lower_bound(pWalls, pWallsEnd, fX1, [](const CSegment& o, float f) { return o.m_fX1 < f; });
    // The walls are sorted by left x, so the first one that starts beyond fX2 ends the scan.
    for (const CSegment* p = pFrom; p != pWallsEnd && p->m_fX1 <= fX2; ++p)
        if (crosses(int32_t(p - pWalls))) return true;
    // The query's height at each event it spans, for whoever reads the scratch.
    const double dQX1 = fX1, dQY1 = fY1;
    // Reached only when no wall was met. A query (0,0)-(10,5) has height 2 at an event with x = 4;
    // a vertical query has no single height and stores its lower end.
    for (int32_t e = i0; e <= i1; ++e)
        pEvents[e].m_fQueryY =
            fX1 == fX2 ? fY1 : float(dQY1 + (pEvents[e].m_fX - dQX1) * (double(fY2) - dQY1) / (double(fX2) - dQX1));
    return false;
}

// Looks through all the walls for the nearest one above, below, right and left of the point. Each
// result holds where the wall is met and the wall's extent along the other axis. A wall through
// the point itself counts on both opposite sides.
void CBentleyOttman::Locate(float fX, float fY) {
    resetLocator();
    m_fLocX = fX;
    m_fLocY = fY;
    if (m_lEventCount <= 0 || !m_pSweepSegments) return;
    for (int32_t i = 0; i < m_lSegmentCount; ++i) {
        const CSegment& o = m_pSweepSegments[i];
        const float fXMin = std::min(o.m_fX1, o.m_fX2), fXMax = std::max(o.m_fX1, o.m_fX2);
        const float fYMin = std::min(o.m_fY1, o.m_fY2), fYMax = std::max(o.m_fY1, o.m_fY2);
        // A vertical wall has no single height at an x, so it is left out here and considered just
        // for left and right.
        if (!o.IsVertical() && fX >= fXMin && fX <= fXMax) {
            const float fAt = float(sweepWallYAt(o, fX));
            if (fAt >= fY && fAt < m_stAbove.fAt) m_stAbove = {fAt, fXMin, fXMax};
            if (fAt <= fY && fAt > m_stBelow.fAt) m_stBelow = {fAt, fXMin, fXMax};
        }
        // The opposite case: a horizontal wall has no single x at a height, and its zero height
        // difference would be the divisor below. For the point (1,1) a wall (0,0)-(4,2) is below
        // at 0.5 and right at x = 2.
        if (fY >= fYMin && fY <= fYMax && fYMin < fYMax) {
            const float fAt = o.IsVertical() ? o.m_fX1
                                             : float(double(o.m_fX1) + (double(fY) - o.m_fY1) *
                                                                           (double(o.m_fX2) - o.m_fX1) /
                                                                           (double(o.m_fY2) - o.m_fY1));
            if (fAt >= fX && fAt < m_stRight.fAt) m_stRight = {fAt, fYMin, fYMax};
            if (fAt <= fX && fAt > m_stLeft.fAt) m_stLeft = {fAt, fYMin, fYMax};
        }
    }
}

// ---------------------------------------------------------------------------
// CBentleyOttmanBuilder

CBentleyOttmanBuilder::~CBentleyOttmanBuilder() { ReleaseSweep(); }

// The events are destroyed while their block still exists, then the block is freed. The walls are
// merely forgotten, because the sweep does not own them.
void CBentleyOttmanBuilder::ReleaseSweep() {
    if (m_pEvents)
        for (int32_t i = m_lEventCount; i > 0; --i) m_pEvents[i - 1].~CBenOttXCursor();
    SND_fn_vFreeSnd(m_pBlock);
    m_pBlock = nullptr;
    m_ulBlockSize = 0;
    m_pEvents = nullptr;
    m_lEventCount = 0;
    m_lLastEvent = -1;
    m_pSweepSegments = nullptr;
    m_lSegmentCount = 0;
}

// Returns 1 when a sweep was built and 0 otherwise. The earlier sweep is released first, so after
// a failure there is none, and Intersects answers false.
int32_t CBentleyOttmanBuilder::Build(const CSegment* pSorted, uint32_t ulCount) {
    ReleaseSweep();
    if (!pSorted || ulCount == 0) return 0;
    // A wall adds at most two events, so below this limit the number of events fits in an int32_t.
    if (ulCount > 0x3FFFFFFFu) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "Allocation failed.");
        return 0;
    }
    for (uint32_t i = 0; i < ulCount; ++i) {
        if (!sweepFinite(pSorted[i])) {
            SND_fn_vDisplayError(SND_k_ulErrFatal, "A wall has a coordinate that is not a finite number.");
            return 0;
        }
        // Queries find walls by their left end: the order must hold.
        if (pSorted[i].m_fX2 < pSorted[i].m_fX1 || (i > 0 && pSorted[i].m_fX1 < pSorted[i - 1].m_fX1)) {
            SND_fn_vDisplayError(SND_k_ulErrFatal, "The walls are not sorted from left to right.");
            return 0;
        }
    }

    // Events: every distinct x of a start point and of a non-vertical end point.
    std::vector<float> oXs;
    oXs.reserve(size_t(ulCount) * 2);
    for (uint32_t i = 0; i < ulCount; ++i) {
        oXs.push_back(pSorted[i].m_fX1);
        // Both ends of a vertical wall have the same x, which the line above has already added.
        if (!pSorted[i].IsVertical()) oXs.push_back(pSorted[i].m_fX2);
    }
    std::sort(oXs.begin(), oXs.end());
    oXs.erase(std::unique(oXs.begin(), oXs.end()), oXs.end());
    const size_t ulEvents = oXs.size();
    // Finds an exact match, because the x values asked for were all put into oXs. Walls from 0 to
    // 4 and from 4 to 10 leave 0, 4, 10, and eventOf(4) is 1.
    auto eventOf = [&](float fX) { return size_t(std::lower_bound(oXs.begin(), oXs.end(), fX) - oXs.begin()); };

    std::vector<std::vector<SNDSweepCrossing>> oCross(ulEvents);
    std::vector<std::vector<SNDSweepVertical>> oVert(ulEvents);
    for (uint32_t i = 0; i < ulCount; ++i) {
        const CSegment& o = pSorted[i];
        const int32_t lWall = int32_t(i);
        if (o.IsVertical()) {
            oVert[eventOf(o.m_fX1)].push_back({lWall, std::min(o.m_fY1, o.m_fY2), std::max(o.m_fY1, o.m_fY2)});
            continue;
        }
        // The first value is the link to the wall's entry in the next event; -1 stands until the
        // linking step at the end.
        oCross[eventOf(o.m_fX1)].push_back({-1, lWall, SNDSweepCrossing::k_lStarts, o.m_fY1});
        oCross[eventOf(o.m_fX2)].push_back({-1, lWall, SNDSweepCrossing::k_lEnds, o.m_fY2});
    }
    // Sorted insertion before the first greater key is a stable sort of the
    // insertion order.
    auto byY = [](const SNDSweepCrossing& a, const SNDSweepCrossing& b) { return a.fY < b.fY; };
    for (size_t e = 0; e < ulEvents; ++e) {
        std::stable_sort(oCross[e].begin(), oCross[e].end(), byY);
        std::stable_sort(oVert[e].begin(), oVert[e].end(),
                         [](const SNDSweepVertical& a, const SNDSweepVertical& b) { return a.fYMin < b.fYMin; });
    }
    // Passing walls: every event strictly between a wall's two ends.
    std::vector<size_t> oStarted(ulEvents);
    // The sizes are noted before passing entries are appended, so the loop below visits just the
    // starts and ends.
    for (size_t e = 0; e < ulEvents; ++e) oStarted[e] = oCross[e].size();
    for (size_t e = 0; e < ulEvents; ++e) {
        for (size_t k = 0; k < oStarted[e]; ++k) {
            const SNDSweepCrossing c = oCross[e][k];
            if (c.lKind != SNDSweepCrossing::k_lStarts) continue;
            const CSegment& o = pSorted[c.lWall];
            const size_t ulEnd = eventOf(o.m_fX2);
            // A wall from event 0 to event 3 gets passing entries at 1 and 2. Their height comes
            // from the line equation, so a wall without one would be put in the wrong place.
            for (size_t f = e + 1; f < ulEnd; ++f)
                oCross[f].push_back({-1, c.lWall, SNDSweepCrossing::k_lPasses, o.m_fSlope * oXs[f] + o.m_fIntercept});
        }
    }
    size_t ulEntries = 0, ulVerticals = 0;
    for (size_t e = 0; e < ulEvents; ++e) {
        // Sorted again to put the passing walls in their place by height; at equal height they
        // come after the starts and ends. The totals give the size of the block.
        std::stable_sort(oCross[e].begin(), oCross[e].end(), byY);
        ulEntries += oCross[e].size();
        ulVerticals += oVert[e].size();
    }

    // Compaction: the events, then per event its vertical and crossing entries.
    static_assert(alignof(SNDSweepCrossing) <= alignof(CBenOttXCursor));
    static_assert(alignof(SNDSweepVertical) <= alignof(CBenOttXCursor));
    const size_t ulSize =
        ulEvents * sizeof(CBenOttXCursor) + ulVerticals * sizeof(SNDSweepVertical) + ulEntries * sizeof(SNDSweepCrossing);
    void* pBlock = SND_fn_pvMallocSnd(ulSize, 16);
    // The members are set only at the very end, so leaving here keeps the state that ReleaseSweep
    // made.
    if (!pBlock) {
        SND_fn_vDisplayError(SND_k_ulErrFatal, "Out of memory.");
        return 0;
    }
    SND_fn_vMemSetSnd(pBlock, 0, ulSize);
    auto* pEvents = static_cast<CBenOttXCursor*>(pBlock);
    unsigned char* pCursor = static_cast<unsigned char*>(pBlock) + ulEvents * sizeof(CBenOttXCursor);
    for (size_t e = 0; e < ulEvents; ++e) {
        CBenOttXCursor* pEvent = new (pEvents + e) CBenOttXCursor();
        pEvent->m_fX = oXs[e];
        pEvent->m_lVerticalCount = int32_t(oVert[e].size());
        pEvent->m_lCrossingCount = int32_t(oCross[e].size());
        pEvent->m_pVerticals = reinterpret_cast<SNDSweepVertical*>(pCursor);
        std::copy(oVert[e].begin(), oVert[e].end(), pEvent->m_pVerticals);
        pCursor += oVert[e].size() * sizeof(SNDSweepVertical);
        pEvent->m_pCrossings = reinterpret_cast<SNDSweepCrossing*>(pCursor);
        std::copy(oCross[e].begin(), oCross[e].end(), pEvent->m_pCrossings);
        pCursor += oCross[e].size() * sizeof(SNDSweepCrossing);
        // An empty list would otherwise point at whatever follows it in the block.
        if (oVert[e].empty()) pEvent->m_pVerticals = nullptr;
        if (oCross[e].empty()) pEvent->m_pCrossings = nullptr;
    }
    // Links: each wall that goes on points at its entry in the next event.
    std::vector<int32_t> oSlot(ulCount, -1);
    // Going from right to left, oSlot holds for each wall its position in the event on the right.
    // A wall that does not end at an event has a passing or end entry in the next one, so its link
    // is found.
    for (size_t e = ulEvents; e-- > 1;) {
        const CBenOttXCursor& oNext = pEvents[e];
        for (int32_t k = 0; k < oNext.m_lCrossingCount; ++k) oSlot[size_t(oNext.m_pCrossings[k].lWall)] = k;
        CBenOttXCursor& oEvent = pEvents[e - 1];
        for (int32_t k = 0; k < oEvent.m_lCrossingCount; ++k) {
            SNDSweepCrossing& c = oEvent.m_pCrossings[k];
            if (c.lKind != SNDSweepCrossing::k_lEnds) c.lNext = oSlot[size_t(c.lWall)];
        }
        // Only the slots just used are reset, which spares clearing the whole table for each
        // event.
        for (int32_t k = 0; k < oNext.m_lCrossingCount; ++k) oSlot[size_t(oNext.m_pCrossings[k].lWall)] = -1;
    }

    m_pBlock = pBlock;
    m_ulBlockSize = ulSize;
    m_pEvents = pEvents;
    m_lEventCount = int32_t(ulEvents);
    m_lLastEvent = m_lEventCount - 1;
    m_pSweepSegments = pSorted;
    m_lSegmentCount = int32_t(ulCount);
    return 1;
}
