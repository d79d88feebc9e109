#include "engine/simulation/navigation/detail/NAV_SightGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_ContourSet.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"

namespace {

constexpr int32_t kBins = NAV_cl_SightGrid::kBins;
constexpr int32_t kBlock = NAV_cl_SightGrid::kBlock;
// Cells reach this share of a cell beyond their sides, so that rounding in
// the mapping to cells never leaves out a cell an edge touches.
constexpr double kPad = 1e-3;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool Finite(const MATH_st_Vector& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A monotonic stand-in for the direction's angle, in [0, 4): no trigonometry.
double PseudoAngle(double x, double y) {
    const double p = y / (std::fabs(x) + std::fabs(y));
    if (x < 0.0) return 2.0 - p;
    return y < 0.0 ? 4.0 + p : p;
}

constexpr int32_t kFanBins = NAV_cl_SightGrid::kFanBins;

int32_t BinOf(double pseudoAngle) {
    const int32_t bin = static_cast<int32_t>(pseudoAngle * (kBins / 4));
    return bin < 0 ? 0 : (bin >= kBins ? kBins - 1 : bin);
}

int32_t Wrap(int32_t bin) { return bin & (kBins - 1); }
// Bins with more edges than this are sorted when a test first meets them.
constexpr uint32_t kSortFrom = 24;
// A large bin is sorted when a test meets it for this time, and marked.
constexpr uint8_t kSortAfter = 4;
constexpr uint8_t kSortedMark = 0xFF;
constexpr double kAngleMargin = 1e-9;
// Edges covering at most this much of a turn (in pseudo-angle, two fan bins) are narrow.
constexpr double kNarrow = 2.0 * 4.0 / NAV_cl_SightGrid::kFanBins;
int32_t FanWrap(int32_t bin) { return bin & (kFanBins - 1); }
// A fan bin holds kBins / kFanBins closing bins.
int32_t FanBinOf(int32_t bin) { return bin / (kBins / kFanBins); }
static_assert((kBins & (kBins - 1)) == 0 && (kFanBins & (kFanBins - 1)) == 0 && kBins % kFanBins == 0);

// A pseudo-angle measured from the start of a fan bin, in [-3, 1): every
// edge placed in the bin starts less than half a turn (and a bin) before it.
double Relative(double angle, uint32_t fanBin) {
    double r = angle - double(fanBin) * (4.0 / kFanBins);
    if (r >= 1.0) r -= 4.0;
    if (r < -3.0) r += 4.0;
    return r;
}

}  // namespace

// Finite coordinates only. Below 1 is cell 0, and above 1 truncation is the
// floor: no call to floor per point.
int32_t NAV_cl_SightGrid::Column(double x) const {
    const double c = (x - m_dMinX) * m_dInvCell;
    return c < 1.0 ? 0 : (c >= m_lColumns ? m_lColumns - 1 : static_cast<int32_t>(c));
}

int32_t NAV_cl_SightGrid::Row(double y) const {
    const double r = (y - m_dMinY) * m_dInvCell;
    return r < 1.0 ? 0 : (r >= m_lRows ? m_lRows - 1 : static_cast<int32_t>(r));
}

// Cells are numbered block by block, so that a block's cells lie together.
uint32_t NAV_cl_SightGrid::CellKey(int32_t column, int32_t row) const {
    const int32_t block = column / kBlock + (row / kBlock) * m_lBlockColumns;
    return static_cast<uint32_t>(block * kBlock * kBlock + column % kBlock + (row % kBlock) * kBlock);
}

void NAV_cl_SetSnapshot::Take(const NAV_st_ContourSet* set) {
    m_pstSet = set;
    m_pstPoints = BAS_fn_pGetData(&set->stPoints);
    m_astPoints.assign(m_pstPoints, m_pstPoints + set->stPoints.m_ulCount);
    const uint16_t* sizes = BAS_fn_pGetData(&set->stContourSizes);
    m_auwContourSizes.assign(sizes, sizes + set->stContourSizes.m_ulCount);
    const auto* entries = reinterpret_cast<const unsigned char*>(BAS_fn_pGetData(&set->stEntries));
    m_aucEntries.assign(entries, entries + set->stEntries.m_ulCount * sizeof(NAV_st_OutlineEntry));
    m_astWayPoints.clear();
    for (uint32_t ei = 0; ei < set->stEntries.m_ulCount; ++ei) {
        const NAV_st_OutlineEntry* entry = BAS_fn_pGetElement(&set->stEntries, ei);
        if (entry->ucKind >= 3 || !entry->ulValue) continue;
        const MATH_st_Vector* way =
            &reinterpret_cast<const NAV_st_NavshapeCorner*>(entry->ulValue)->astWayPoints[entry->ucKind];
        m_astWayPoints.push_back({way, *way});
    }
}

bool NAV_cl_SetSnapshot::Matches(const NAV_st_ContourSet* set) const {
    if (!m_pstSet || set != m_pstSet || BAS_fn_pGetData(&set->stPoints) != m_pstPoints ||
        set->stPoints.m_ulCount != m_astPoints.size() || set->stContourSizes.m_ulCount != m_auwContourSizes.size() ||
        set->stEntries.m_ulCount * sizeof(NAV_st_OutlineEntry) != m_aucEntries.size())
        return false;
    if (!m_astPoints.empty() &&
        std::memcmp(m_pstPoints, m_astPoints.data(), m_astPoints.size() * sizeof(MATH_st_Vector)) != 0)
        return false;
    if (!m_auwContourSizes.empty() && std::memcmp(BAS_fn_pGetData(&set->stContourSizes), m_auwContourSizes.data(),
                                                  m_auwContourSizes.size() * sizeof(uint16_t)) != 0)
        return false;
    if (!m_aucEntries.empty() &&
        std::memcmp(BAS_fn_pGetData(&set->stEntries), m_aucEntries.data(), m_aucEntries.size()) != 0)
        return false;
    // The same entries name the same corners: their way points are where they were read.
    // The corners are read a way ahead of the compare: each lies in a line
    // of its own, and waiting for it one at a time was most of the check.
    constexpr size_t kAhead = 16;
    const WayPoint* ways = m_astWayPoints.data();
    const size_t count = m_astWayPoints.size();
    bool same = true;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(ways[i + kAhead].pstAt);
        same &= std::memcmp(ways[i].pstAt, &ways[i].stWas, sizeof(MATH_st_Vector)) == 0;
    }
    return same;
}

bool NAV_cl_SightGrid::Build(const NAV_st_ContourSet* set) {
    m_bUsable = false;
    if (!set) return false;
    // Every contour counts, as for the segment tests of the scan.
    const GEO_st_Outline o = NAV_fn_stContourSetView(set);
    if (!o.pstPoints || !o.puwContourCounts) return false;
    m_astUnique.clear();
    uint32_t first = 0;
    for (uint32_t c = 0; c < o.uwContourCount; ++c) {
        const uint32_t n = o.puwContourCounts[c];
        if (n > 0) {
            auto add = [&](uint32_t a, uint32_t b) {
                m_astUnique.push_back({&o.pstPoints[a], &o.pstPoints[b], uint32_t(m_astUnique.size())});
            };
            add(first + n - 1, first);
            for (uint32_t i = 0; i + 1 < n; ++i) add(first + i, first + i + 1);
        }
        first += n;
    }
    if (m_astUnique.empty()) return false;
    double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    for (uint32_t i = 0; i < first; ++i) {
        const MATH_st_Vector& p = o.pstPoints[i];
        if (!Finite(p)) return false;
        minX = std::min(minX, double(p.x));
        minY = std::min(minY, double(p.y));
        maxX = std::max(maxX, double(p.x));
        maxY = std::max(maxY, double(p.y));
    }
    // About four edges per cell, and not too many cells for a thin set.
    const double w = std::max(maxX - minX, 1e-3), h = std::max(maxY - minY, 1e-3);
    m_dCell = std::max(std::sqrt(w * h * 4.0 / double(m_astUnique.size())), std::max(w, h) / 1024.0);
    m_dMinX = minX;
    m_dMinY = minY;
    m_dInvCell = 1.0 / m_dCell;
    m_lColumns = static_cast<int32_t>(w * m_dInvCell) + 1;
    m_lRows = static_cast<int32_t>(h * m_dInvCell) + 1;
    m_lBlockColumns = (m_lColumns + kBlock - 1) / kBlock;
    m_lBlockRows = (m_lRows + kBlock - 1) / kBlock;
    const size_t keys = size_t(m_lBlockColumns) * size_t(m_lBlockRows) * kBlock * kBlock;

    // Edges: into every cell their padded box touches, counted then placed.
    const double pad = kPad * m_dCell;
    m_astEdgeCells.resize(m_astUnique.size());
    m_aulEdgeStart.assign(keys + 1, 0);
    for (size_t i = 0; i < m_astUnique.size(); ++i) {
        const Edge& e = m_astUnique[i];
        CellRange& range = m_astEdgeCells[i];
        range = {Column(std::min(e.pstA->x, e.pstB->x) - pad), Column(std::max(e.pstA->x, e.pstB->x) + pad),
                 Row(std::min(e.pstA->y, e.pstB->y) - pad), Row(std::max(e.pstA->y, e.pstB->y) + pad)};
        for (int32_t r = range.lRow0; r <= range.lRow1; ++r)
            for (int32_t c = range.lColumn0; c <= range.lColumn1; ++c) ++m_aulEdgeStart[CellKey(c, r) + 1];
    }
    for (size_t i = 1; i <= keys; ++i) m_aulEdgeStart[i] += m_aulEdgeStart[i - 1];
    m_astEdges.resize(m_aulEdgeStart[keys]);
    std::vector<uint32_t>& fill = m_aulFill;
    fill.assign(m_aulEdgeStart.begin(), m_aulEdgeStart.end() - 1);
    for (size_t i = 0; i < m_astUnique.size(); ++i) {
        const CellRange& range = m_astEdgeCells[i];
        for (int32_t r = range.lRow0; r <= range.lRow1; ++r)
            for (int32_t c = range.lColumn0; c <= range.lColumn1; ++c)
                m_astEdges[fill[CellKey(c, r)]++] = m_astUnique[i];
    }

    // Way points: the entries' of kind 0 to 2 with a corner, by cell.
    std::vector<WayPoint>& points = m_astBuildPoints;
    std::vector<uint32_t>& pointKeys = m_aulBuildKeys;
    points.clear();
    pointKeys.clear();
    m_astOddPoints.clear();
    for (uint32_t ei = 0; ei < set->stEntries.m_ulCount; ++ei) {
        const NAV_st_OutlineEntry* entry = BAS_fn_pGetElement(&set->stEntries, ei);
        if (entry->ucKind >= 3) continue;
        const auto* corner = reinterpret_cast<const NAV_st_NavshapeCorner*>(entry->ulValue);
        if (!corner) continue;
        const WayPoint wp{corner->astWayPoints[entry->ucKind], ei};
        if (!Finite(wp.stPosition)) {
            m_astOddPoints.push_back(wp);
            continue;
        }
        points.push_back(wp);
        pointKeys.push_back(CellKey(Column(wp.stPosition.x), Row(wp.stPosition.y)));
    }
    m_aulPointStart.assign(keys + 1, 0);
    for (uint32_t key : pointKeys) ++m_aulPointStart[key + 1];
    for (size_t i = 1; i <= keys; ++i) m_aulPointStart[i] += m_aulPointStart[i - 1];
    m_astPoints.resize(points.size());
    fill.assign(m_aulPointStart.begin(), m_aulPointStart.end() - 1);
    for (size_t i = 0; i < points.size(); ++i) m_astPoints[fill[pointKeys[i]]++] = points[i];

    // Each cell's rectangle holds what the cell holds: the parts of its
    // edges and its way points (those clamped in from outside included).
    m_astCellRects.resize(keys);
    m_astBlockRects.assign(keys / (kBlock * kBlock), Rect{kInfinity, kInfinity, -kInfinity, -kInfinity});
    for (int32_t r = 0; r < m_lBlockRows * kBlock; ++r)
        for (int32_t c = 0; c < m_lBlockColumns * kBlock; ++c) {
            const uint32_t key = CellKey(c, r);
            Rect& rect = m_astCellRects[key];
            rect = {m_dMinX + c * m_dCell - pad, m_dMinY + r * m_dCell - pad, m_dMinX + (c + 1) * m_dCell + pad,
                    m_dMinY + (r + 1) * m_dCell + pad};
            for (uint32_t i = m_aulPointStart[key]; i < m_aulPointStart[key + 1]; ++i) {
                const MATH_st_Vector& p = m_astPoints[i].stPosition;
                rect = {std::min(rect.dMinX, double(p.x)), std::min(rect.dMinY, double(p.y)),
                        std::max(rect.dMaxX, double(p.x)), std::max(rect.dMaxY, double(p.y))};
            }
            Rect& block = m_astBlockRects[key / (kBlock * kBlock)];
            block = {std::min(block.dMinX, rect.dMinX), std::min(block.dMinY, rect.dMinY),
                     std::max(block.dMaxX, rect.dMaxX), std::max(block.dMaxY, rect.dMaxY)};
        }
    m_aulStamp.assign(m_astUnique.size(), 0);
    m_ulScan = 0;
    m_adClosed.resize(kBins);
    m_adGroupClosed.resize(kBins / kGroup);
    m_adGroupLargest.resize(kBins / kGroup);
    m_aulBinStart.resize(kFanBins + 1);
    m_aucBinSorted.resize(kFanBins);
    m_aulBinWide.resize(kFanBins);
    m_bUsable = true;
    return true;
}

// Everything in the rectangle lies behind edges already placed: every
// direction it covers (a bin more on either side) is closed nearer than its
// nearest point.
bool NAV_cl_SightGrid::Hidden(const Rect& rect, double ox, double oy) const {
    const double dx = std::max(std::max(rect.dMinX - ox, ox - rect.dMaxX), 0.0);
    const double dy = std::max(std::max(rect.dMinY - oy, oy - rect.dMaxY), 0.0);
    const double nearSq = dx * dx + dy * dy;
    if (nearSq == 0.0) return false;  // the place is in it or on its side
    // Seen from outside, the rectangle covers less than half a turn, from
    // one corner's direction to another's.
    const double corners[4][2] = {{rect.dMinX - ox, rect.dMinY - oy},
                                  {rect.dMaxX - ox, rect.dMinY - oy},
                                  {rect.dMinX - ox, rect.dMaxY - oy},
                                  {rect.dMaxX - ox, rect.dMaxY - oy}};
    const double base = PseudoAngle(corners[0][0], corners[0][1]);
    double lo = 0.0, hi = 0.0;
    for (int i = 1; i < 4; ++i) {
        if (corners[i][0] == 0.0 && corners[i][1] == 0.0) return false;
        double d = PseudoAngle(corners[i][0], corners[i][1]) - base;
        if (d > 2.0) d -= 4.0;
        if (d <= -2.0) d += 4.0;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // Nearly half a turn: too close to the place to tell the two ways round apart.
    if (hi - lo > 1.9) return false;
    double start = base + lo;
    if (start < 0.0) start += 4.0;
    const int32_t from = BinOf(start) - 1;
    const int32_t bins = static_cast<int32_t>((hi - lo) * (kBins / 4)) + 4;
    if (bins >= kBins) return false;
    return ClosedBelow(from, bins, nearSq);
}

void NAV_cl_SightGrid::Close(int32_t first, int32_t count, double value) {
    // A whole group at once, or bin by bin.
    while (count > 0) {
        const int32_t bin = Wrap(first), group = bin / kGroup;
        const int32_t take = std::min(count, kGroup - bin % kGroup);
        if (take == kGroup) {
            m_adGroupClosed[size_t(group)] = std::min(m_adGroupClosed[size_t(group)], value);
        } else {
            for (int32_t k = bin; k < bin + take; ++k) m_adClosed[size_t(k)] = std::min(m_adClosed[size_t(k)], value);
            double largest = 0.0;
            for (int32_t k = group * kGroup; k < (group + 1) * kGroup; ++k)
                largest = std::max(largest, m_adClosed[size_t(k)]);
            m_adGroupLargest[size_t(group)] = largest;
        }
        first += take;
        count -= take;
    }
}

double NAV_cl_SightGrid::ClosedAt(int32_t bin) const {
    return std::min(m_adClosed[size_t(bin)], m_adGroupClosed[size_t(bin / kGroup)]);
}

bool NAV_cl_SightGrid::ClosedBelow(int32_t first, int32_t count, double value) const {
    while (count > 0) {
        const int32_t bin = Wrap(first), group = bin / kGroup;
        const int32_t take = std::min(count, kGroup - bin % kGroup);
        if (!(m_adGroupClosed[size_t(group)] < value)) {
            if (take == kGroup) {
                if (!(m_adGroupLargest[size_t(group)] < value)) return false;
            } else {
                for (int32_t k = bin; k < bin + take; ++k)
                    if (!(m_adClosed[size_t(k)] < value)) return false;
            }
        }
        first += take;
        count -= take;
    }
    return true;
}

// Places an edge of a cell left in sight, once per scan, and closes the
// directions it stands right across.
void NAV_cl_SightGrid::AddEdge(const Edge& edge, double ox, double oy) {
    if (m_aulStamp[edge.ulId] == m_ulScan) return;
    m_aulStamp[edge.ulId] = m_ulScan;
    const MATH_st_Vector& a = *edge.pstA;
    const MATH_st_Vector& b = *edge.pstB;
    FanEdge f{edge.pstA,          edge.pstB, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
              std::max(a.y, b.y), 0.0};
    const double ax = a.x - ox, ay = a.y - oy, bx = b.x - ox, by = b.y - oy;
    const double la = ax * ax + ay * ay, lb = bx * bx + by * by;  // squared
    const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
    if (la == 0.0 || lb == 0.0 || (cross * cross <= 1e-12 * la * lb && dot <= 0.0)) {
        // Through the place or nearly: in every direction.
        m_astPlaced.push_back({f, 0, 0, 0.0, 4.0});
        return;
    }
    // The squared distance to the edge, a little short for rounding.
    const double ex = bx - ax, ey = by - ay, ee = ex * ex + ey * ey;
    double t = ee > 0.0 ? -(ax * ex + ay * ey) / ee : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double nx = ax + t * ex, ny = ay + t * ey;
    f.dSqDistance = (nx * nx + ny * ny) * (1.0 - 1e-6);
    // The short way round from a's direction to b's (counter-clockwise when
    // the cross product is positive), a bin more on either side.
    double start = PseudoAngle(ax, ay), end = PseudoAngle(bx, by);
    if (cross < 0.0) std::swap(start, end);
    const int32_t from = BinOf(start), to = BinOf(end);
    const int32_t span = Wrap(to - from);
    const int32_t fanFrom = FanBinOf(from), fanSpan = FanWrap(FanBinOf(to) - fanFrom);
    double covered = end - start;
    if (covered < 0.0) covered += 4.0;
    m_astPlaced.push_back(
        {f, FanWrap(fanFrom - 1), fanSpan + 3 >= kFanBins || span >= kBins / 2 ? 0 : fanSpan + 3, start, covered});
    // The bins at least one bin inside the edge's directions are closed
    // beyond its farther end: a point there, farther than that end by a
    // margin, is seen across the edge's inside, well away from its ends and
    // from the point, so the crossing test cannot miss it. An edge seen
    // nearly end on (its line passing close to the place) closes nothing.
    if (span < 4 || span >= kBins / 2 || cross * cross < 1e-6 * std::max(la, lb) * ee) return;
    Close(from + 2, span - 3, std::max(la, lb) * (1.0 + 1e-5));
}

bool NAV_cl_SightGrid::Crosses(const FanEdge& e, const MATH_st_Vector& from, const MATH_st_Vector& to) const {
    // Boxes apart: the full test would answer no as well.
    if (e.fMaxX < std::min(from.x, to.x) || e.fMinX > std::max(from.x, to.x) || e.fMaxY < std::min(from.y, to.y) ||
        e.fMinY > std::max(from.y, to.y))
        return false;
    return GEO_fn_bSegmentCrossesEdge2D(&from, &to, e.pstA, e.pstB);
}

// The segment crosses one of the edges placed (the only ones it can meet
// unless its end is hidden, which the caller has ruled out).
bool NAV_cl_SightGrid::Blocked(const MATH_st_Vector& from, const MATH_st_Vector& to) {
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    if (dx == 0.0 && dy == 0.0) {
        for (const Placed& p : m_astPlaced)
            if (Crosses(p.stEdge, from, to)) return true;
        return false;
    }
    const double reach = (dx * dx + dy * dy) * (1.0 + 1e-6) + 1e-12;
    auto crosses = [&](const FanEdge& e) {
        if (!(e.dSqDistance <= reach && Crosses(e, from, to))) return false;
        m_pstLastBlocker = &e;
        return true;
    };
    // Way points tested one after another often lie behind the same edge.
    if (m_pstLastBlocker && crosses(*m_pstLastBlocker)) return true;
    for (uint32_t i : m_aulEverywhere)
        if (crosses(m_astPlaced[i].stEdge)) return true;
    const double angle = PseudoAngle(dx, dy);
    const uint32_t bin = uint32_t(FanBinOf(BinOf(angle)));
    const uint32_t begin = m_aulBinStart[bin], end = m_aulBinStart[bin + 1];
    // A small bin, or one met only a few times yet, is walked whole; a
    // large one met again and again is worth sorting.
    uint8_t& met = m_aucBinSorted[bin];
    if (met < kSortedMark && (end - begin <= kSortFrom || ++met < kSortAfter)) {
        for (uint32_t i = begin; i < end; ++i)
            if (crosses(m_astPlaced[m_aulFan[i]].stEdge)) return true;
        return false;
    }
    if (met != kSortedMark) SortBin(bin);
    const uint32_t narrow = begin + m_aulBinWide[bin];
    for (uint32_t i = begin; i < narrow; ++i)
        if (crosses(m_astPlaced[m_aulFan[i]].stEdge)) return true;
    // Only a narrow edge whose directions hold the segment's can cross it:
    // one that starts before it and reaches it. Going back from the last
    // that starts before it, the walk ends where no earlier edge reaches
    // that far. The margin is far above the rounding of the pseudo-angles.
    const double at = Relative(angle, bin);
    const double* starts = m_adFanStart.data();
    const uint32_t last = uint32_t(std::upper_bound(starts + narrow, starts + end, at + kAngleMargin) - starts);
    for (uint32_t i = last; i-- > narrow;) {
        if (m_adFanEndSoFar[i] < at - kAngleMargin) break;
        if (crosses(m_astPlaced[m_aulFan[i]].stEdge)) return true;
    }
    return false;
}

void NAV_cl_SightGrid::SortBin(uint32_t bin) {
    m_aucBinSorted[bin] = kSortedMark;
    const uint32_t begin = m_aulBinStart[bin], end = m_aulBinStart[bin + 1];
    // The wide edges first, as they are; then the narrow ones by start.
    m_astSortScratch.clear();
    uint32_t wide = begin;
    for (uint32_t i = begin; i < end; ++i) {
        const uint32_t placed = m_aulFan[i];
        if (m_astPlaced[placed].dSpan > kNarrow)
            m_aulFan[wide++] = placed;
        else
            m_astSortScratch.push_back({Relative(m_astPlaced[placed].dStart, bin), placed});
    }
    m_aulBinWide[bin] = wide - begin;
    std::sort(m_astSortScratch.begin(), m_astSortScratch.end(),
              [](const SortItem& a, const SortItem& b) { return a.dStart < b.dStart; });
    double furthest = -kInfinity;
    for (uint32_t i = wide; i < end; ++i) {
        const SortItem& item = m_astSortScratch[i - wide];
        m_aulFan[i] = item.ulPlaced;
        m_adFanStart[i] = item.dStart;
        furthest = std::max(furthest, item.dStart + m_astPlaced[item.ulPlaced].dSpan);
        m_adFanEndSoFar[i] = furthest;
    }
}

bool NAV_cl_SightGrid::Visible(const MATH_st_Vector& from, uint32_t first, std::vector<uint32_t>* out) {
    if (!m_bUsable || !Finite(from)) return false;
    const size_t before = out->size();
    const double ox = from.x, oy = from.y;
    if (++m_ulScan == 0) {
        std::fill(m_aulStamp.begin(), m_aulStamp.end(), 0u);
        m_ulScan = 1;
    }
    std::fill(m_adClosed.begin(), m_adClosed.end(), kInfinity);
    std::fill(m_adGroupClosed.begin(), m_adGroupClosed.end(), kInfinity);
    std::fill(m_adGroupLargest.begin(), m_adGroupLargest.end(), kInfinity);
    m_astPlaced.clear();
    m_apstCandidates.clear();
    m_pstLastBlocker = nullptr;

    // The sweep: blocks ring by ring outwards from the place's block, so that
    // near edges close directions before the blocks behind them are met.
    const int32_t homeColumn = Column(ox) / kBlock, homeRow = Row(oy) / kBlock;
    const int32_t rings =
        std::max(std::max(homeColumn, m_lBlockColumns - 1 - homeColumn), std::max(homeRow, m_lBlockRows - 1 - homeRow));
    constexpr uint32_t kCells = kBlock * kBlock;
    auto visitBlock = [&](int32_t bc, int32_t br) {
        if (bc < 0 || br < 0 || bc >= m_lBlockColumns || br >= m_lBlockRows) return;
        const uint32_t block = uint32_t(bc + br * m_lBlockColumns);
        const uint32_t firstKey = block * kCells;
        if (m_aulEdgeStart[firstKey] == m_aulEdgeStart[firstKey + kCells] &&
            m_aulPointStart[firstKey] == m_aulPointStart[firstKey + kCells])
            return;
        if (Hidden(m_astBlockRects[block], ox, oy)) return;
        for (uint32_t key = firstKey; key < firstKey + kCells; ++key) {
            const uint32_t e0 = m_aulEdgeStart[key], e1 = m_aulEdgeStart[key + 1];
            const uint32_t p0 = m_aulPointStart[key], p1 = m_aulPointStart[key + 1];
            if ((e0 == e1 && p0 == p1) || Hidden(m_astCellRects[key], ox, oy)) continue;
            for (uint32_t i = e0; i < e1; ++i) AddEdge(m_astEdges[i], ox, oy);
            for (uint32_t i = p0; i < p1; ++i)
                if (m_astPoints[i].ulEntry >= first) m_apstCandidates.push_back(&m_astPoints[i]);
        }
    };
    for (int32_t ring = 0; ring <= rings; ++ring) {
        if (ring == 0) {
            visitBlock(homeColumn, homeRow);
            continue;
        }
        for (int32_t d = -ring; d <= ring; ++d) {
            visitBlock(homeColumn + d, homeRow - ring);
            visitBlock(homeColumn + d, homeRow + ring);
        }
        for (int32_t d = -ring + 1; d <= ring - 1; ++d) {
            visitBlock(homeColumn - ring, homeRow + d);
            visitBlock(homeColumn + ring, homeRow + d);
        }
    }

    // The placed edges by the directions they cover, as counted runs.
    std::fill(m_aulBinStart.begin(), m_aulBinStart.end(), 0u);
    m_aulEverywhere.clear();
    for (const Placed& p : m_astPlaced)
        for (int32_t k = 0; k < p.lBins; ++k) ++m_aulBinStart[size_t(FanWrap(p.lFirstBin + k)) + 1];
    for (size_t i = 1; i < m_aulBinStart.size(); ++i) m_aulBinStart[i] += m_aulBinStart[i - 1];
    m_aulFan.resize(m_aulBinStart.back());
    m_adFanStart.resize(m_aulFan.size());
    m_adFanEndSoFar.resize(m_aulFan.size());
    std::fill(m_aucBinSorted.begin(), m_aucBinSorted.end(), uint8_t{0});
    m_aulFill.assign(m_aulBinStart.begin(), m_aulBinStart.end() - 1);
    for (uint32_t i = 0; i < m_astPlaced.size(); ++i) {
        const Placed& p = m_astPlaced[i];
        if (p.lBins == 0) m_aulEverywhere.push_back(i);
        for (int32_t k = 0; k < p.lBins; ++k) m_aulFan[m_aulFill[size_t(FanWrap(p.lFirstBin + k))]++] = i;
    }

    for (const WayPoint* wp : m_apstCandidates) {
        const double dx = double(wp->stPosition.x) - ox, dy = double(wp->stPosition.y) - oy;
        // Behind an edge that closes its direction: hidden.
        if ((dx != 0.0 || dy != 0.0) && dx * dx + dy * dy > ClosedAt(BinOf(PseudoAngle(dx, dy)))) continue;
        if (!Blocked(from, wp->stPosition)) out->push_back(wp->ulEntry);
    }
    // Seldom: a way point that is not a finite number meets every edge's test.
    for (const WayPoint& wp : m_astOddPoints) {
        if (wp.ulEntry < first) continue;
        bool blocked = false;
        for (const Edge& e : m_astUnique)
            if (GEO_fn_bSegmentCrossesEdge2D(&from, &wp.stPosition, e.pstA, e.pstB)) {
                blocked = true;
                break;
            }
        if (!blocked) out->push_back(wp.ulEntry);
    }
    std::sort(out->begin() + std::ptrdiff_t(before), out->end());
    return true;
}

bool NAV_cl_SightGrid::SegmentCrosses(const NAV_st_ContourSet* set, const MATH_st_Vector& from,
                                      const MATH_st_Vector& to) const {
    if (!m_bUsable || !Finite(from) || !Finite(to)) {
        const GEO_st_Outline o = NAV_fn_stContourSetView(set);
        return o.uwContourCount && GEO_fn_bSegmentCrossesOutline2D(&o, &from, &to);
    }
    // A crossing point lies on the segment and on the edge, and the edge is
    // in every cell its padded box touches: the cells the segment passes,
    // padded alike, hold every edge it can cross. Column by column, the rows
    // the segment spans within the column's strip.
    const double pad = kPad * m_dCell;
    const double x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
    const double y0 = std::min(from.y, to.y), y1 = std::max(from.y, to.y);
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    const int32_t c0 = Column(x0 - pad), c1 = Column(x1 + pad);
    for (int32_t c = c0; c <= c1; ++c) {
        // The border columns reach out to every point mapped onto them.
        const double sx0 = c == 0 ? x0 : std::max(x0, m_dMinX + c * m_dCell - pad);
        const double sx1 = c == m_lColumns - 1 ? x1 : std::min(x1, m_dMinX + (c + 1) * m_dCell + pad);
        if (sx0 > sx1) continue;
        double ya = y0, yb = y1;
        if (dx != 0.0) {
            ya = from.y + (sx0 - from.x) * dy / dx;
            yb = from.y + (sx1 - from.x) * dy / dx;
            if (ya > yb) std::swap(ya, yb);
            ya = std::max(ya, y0);
            yb = std::min(yb, y1);
        }
        const int32_t r0 = Row(ya - pad), r1 = Row(yb + pad);
        for (int32_t r = r0; r <= r1; ++r) {
            const uint32_t key = CellKey(c, r);
            for (uint32_t i = m_aulEdgeStart[key]; i < m_aulEdgeStart[key + 1]; ++i)
                if (GEO_fn_bSegmentCrossesEdge2D(&from, &to, m_astEdges[i].pstA, m_astEdges[i].pstB)) return true;
        }
    }
    return false;
}

size_t NAV_cl_SightGrids::PositionHash::operator()(const Position& p) const {
    uint64_t h = (uint64_t(p.x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(p.y) * 0xC2B2AE3D27D4EB4Full) ^ p.z;
    return size_t(h ^ (h >> 29));
}

NAV_cl_SightGrids::Position NAV_cl_SightGrids::Key(const MATH_st_Vector& p) {
    Position k;
    std::memcpy(&k.x, &p.x, 4);
    std::memcpy(&k.y, &p.y, 4);
    std::memcpy(&k.z, &p.z, 4);
    return k;
}

NAV_cl_SightGrids::Entry* NAV_cl_SightGrids::Current(const NAV_st_ContourSet* set) {
    if (!set) return nullptr;
    Entry* found = nullptr;
    Entry* oldest = nullptr;
    for (const std::unique_ptr<Entry>& e : m_entries) {
        if (e->set == set) {
            found = e.get();
            break;
        }
        if (e->run != m_ulRun && (!oldest || e->run < oldest->run)) oldest = e.get();
    }
    if (!found) {
        // A new set takes the place of the one unused longest once enough are kept.
        if (m_entries.size() < kMaxSets || !oldest) oldest = m_entries.emplace_back(std::make_unique<Entry>()).get();
        found = oldest;
        found->set = set;
        found->snapshot.Clear();
        found->run = 0;
    }
    if (found->run != m_ulRun) {
        found->run = m_ulRun;
        if (!found->snapshot.Matches(set)) {
            found->snapshot.Take(set);
            found->gridTried = false;
            found->boxesMade = false;
            found->gridUsable = false;
            DropViews(found);
        }
    }
    return found;
}

NAV_cl_SightGrid* NAV_cl_SightGrids::For(const NAV_st_ContourSet* set) {
    if (!set || set->stPoints.m_ulCount < kMinEdges) return nullptr;
    Entry* e = Current(set);
    if (!e->gridTried) {
        if (!e->grid) e->grid = std::make_unique<NAV_cl_SightGrid>();
        e->gridUsable = e->grid->Build(set);
        e->gridTried = true;
    }
    return e->gridUsable ? e->grid.get() : nullptr;
}

void NAV_cl_SightGrids::DropViews(Entry* e) {
    for (const auto& [position, view] : e->seen) m_ulSeen -= view.entries.size();
    for (const auto& [position, view] : e->others) m_ulSeen -= view.entries.size();
    e->seen.clear();
    e->others.clear();
    e->nextOther = 0;
}

NAV_cl_SightGrids::View* NAV_cl_SightGrids::Find(const NAV_st_ContourSet* set, const MATH_st_Vector& from) {
    Entry* e = Current(set);
    if (!e) return nullptr;
    const Position key = Key(from);
    const auto it = e->seen.find(key);
    if (it != e->seen.end()) return &it->second;
    for (auto& [position, view] : e->others)
        if (position == key) return &view;
    return nullptr;
}

const NAV_cl_SightGrids::View* NAV_cl_SightGrids::Kept(const NAV_st_ContourSet* set, const MATH_st_Vector& from) {
    return Find(set, from);
}

void NAV_cl_SightGrids::Keep(const NAV_st_ContourSet* set, const MATH_st_Vector& from,
                             const std::vector<uint32_t>& seen, const std::vector<float>& distances,
                             const std::vector<MATH_st_Vector>& wayPoints, bool fromWayPoint) {
    Entry* e = Current(set);
    if (!e) return;
    // Past the bound every view is dropped and the views are kept anew.
    if (m_ulSeen + seen.size() > kMaxSeen) {
        for (const std::unique_ptr<Entry>& other : m_entries) DropViews(other.get());
        m_ulSeen = 0;
        if (seen.size() > kMaxSeen) return;
    }
    const Position key = Key(from);
    View* kept = nullptr;
    if (fromWayPoint) {
        kept = &e->seen[key];
    } else {
        for (auto& [position, view] : e->others)
            if (position == key) kept = &view;
        if (!kept && e->others.size() < kMaxOtherViews) {
            kept = &e->others.emplace_back(key, View{}).second;
        } else if (!kept) {
            auto& [position, view] = e->others[e->nextOther];
            e->nextOther = (e->nextOther + 1) % kMaxOtherViews;
            position = key;
            kept = &view;
        }
    }
    m_ulSeen += seen.size();
    m_ulSeen -= kept->entries.size();
    kept->entries = seen;
    kept->distances = distances.size() == seen.size() ? distances : std::vector<float>{};
    kept->wayPoints = wayPoints.size() == seen.size() ? wayPoints : std::vector<MATH_st_Vector>{};
    kept->tags.clear();
    kept->tagKey = {};
}

void NAV_cl_SightGrids::Tag(const NAV_st_ContourSet* set, const MATH_st_Vector& from,
                            const std::vector<uint32_t>& tags, const std::array<uintptr_t, 3>& key) {
    View* view = Find(set, from);
    if (!view || view->entries.size() != tags.size()) return;
    view->tags = tags;
    view->tagKey = key;
}

bool NAV_cl_SightGrids::SegmentCrosses(const NAV_st_ContourSet* set, const MATH_st_Vector& from,
                                       const MATH_st_Vector& to) {
    // Obstacle contours waiting to be taken out are passed over: the outline test knows them.
    if (set->stObstacleKinds.m_ulCount || !Finite(from) || !Finite(to)) {
        const GEO_st_Outline o = NAV_fn_stContourSetView(set);
        return o.uwContourCount && GEO_fn_bSegmentCrossesOutline2D(&o, &from, &to);
    }
    if (NAV_cl_SightGrid* grid = For(set)) return grid->SegmentCrosses(set, from, to);
    const GEO_st_Outline o = NAV_fn_stContourSetView(set);
    if (!o.uwContourCount) return false;
    Entry* e = Current(set);
    if (m_stLastBlocker.set == set && GEO_fn_bSegmentCrossesEdge2D(&from, &to, &o.pstPoints[m_stLastBlocker.ulStart],
                                                                   &o.pstPoints[m_stLastBlocker.ulEnd]))
        return true;
    if (!e->boxesMade) {
        e->boxes.clear();
        uint32_t first = 0;
        for (uint32_t c = 0; c < o.uwContourCount; ++c) {
            constexpr float kAll = std::numeric_limits<float>::infinity();
            Entry::Box box{kAll, kAll, -kAll, -kAll};
            for (uint32_t i = first; i < first + o.puwContourCounts[c]; ++i) {
                const MATH_st_Vector& p = o.pstPoints[i];
                // A point that is not a number could cross anything: the box takes in everything.
                if (!Finite(p)) {
                    box = {-kAll, -kAll, kAll, kAll};
                    break;
                }
                box = {std::min(box.fMinX, p.x), std::min(box.fMinY, p.y), std::max(box.fMaxX, p.x),
                       std::max(box.fMaxY, p.y)};
            }
            e->boxes.push_back(box);
            first += o.puwContourCounts[c];
        }
        e->boxesMade = true;
    }
    // A crossing point lies on the segment and in the box of its contour:
    // a contour whose box the segment's box misses, or that lies wholly on
    // one side of the segment's line (with a margin for rounding), has none.
    const float minX = std::min(from.x, to.x), maxX = std::max(from.x, to.x);
    const float minY = std::min(from.y, to.y), maxY = std::max(from.y, to.y);
    const double nx = -(double(to.y) - from.y), ny = double(to.x) - from.x;
    auto apart = [&](const Entry::Box& b) {
        if (b.fMaxX < minX || b.fMinX > maxX || b.fMaxY < minY || b.fMinY > maxY) return true;
        if (!std::isfinite(b.fMinX) || !std::isfinite(b.fMaxX) || !std::isfinite(b.fMinY) || !std::isfinite(b.fMaxY))
            return false;
        const double ax = double(b.fMinX) - from.x, bx = double(b.fMaxX) - from.x;
        const double ay = double(b.fMinY) - from.y, by = double(b.fMaxY) - from.y;
        const double d[4] = {nx * ax + ny * ay, nx * bx + ny * ay, nx * ax + ny * by, nx * bx + ny * by};
        const double margin = 1e-9 * (std::fabs(nx) + std::fabs(ny)) *
                              (std::fabs(ax) + std::fabs(bx) + std::fabs(ay) + std::fabs(by) + 1.0);
        return (d[0] > margin && d[1] > margin && d[2] > margin && d[3] > margin) ||
               (d[0] < -margin && d[1] < -margin && d[2] < -margin && d[3] < -margin);
    };
    auto crosses = [&](uint32_t a, uint32_t b) {
        if (!GEO_fn_bSegmentCrossesEdge2D(&from, &to, &o.pstPoints[a], &o.pstPoints[b])) return false;
        m_stLastBlocker = {set, a, b};
        return true;
    };
    uint32_t first = 0;
    for (uint32_t c = 0; c < o.uwContourCount; ++c) {
        const uint32_t n = o.puwContourCounts[c];
        if (n > 0 && !apart(e->boxes[c])) {
            if (crosses(first + n - 1, first)) return true;
            for (uint32_t i = 0; i + 1 < n; ++i)
                if (crosses(first + i, first + i + 1)) return true;
        }
        first += n;
    }
    return false;
}
