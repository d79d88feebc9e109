#pragma once
// Which way points of a contour set are seen from one place, for the path
// search's scan of large sets. The set's edges and its entries' way points
// are bucketed once on a grid of cells (grouped in blocks); each scan then
// sweeps the blocks outwards from the place, closing a direction once an
// edge stands right across it, and passes over every block, cell and way
// point that lies wholly behind such edges. The edges of the cells left are
// sorted by the directions they cover, and each way point left is tested
// against the near edges of its own direction. The answers are those of
// crossing every edge of the set (all its contours) with
// GEO_fn_bSegmentCrossesEdge2D. The set and its corners must stay as they
// are while the grid is used (NAV_cl_SetSnapshot tells).
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/foundation/math/MATH.h"

struct NAV_st_ContourSet;

class NAV_cl_SightGrid {
public:
    // False when the set does not suit (no edges, or a point that is not a
    // finite number): the grid then answers nothing.
    bool Build(const NAV_st_ContourSet* set);
    // Appends the indices of the set's entries from `first` on, ascending,
    // that have a way point (kind below 3, a corner) seen from `from`: the
    // segment crosses no edge. False, with nothing appended, when `from` is
    // not finite or the grid was not built.
    bool Visible(const MATH_st_Vector& from, uint32_t first, std::vector<uint32_t>* out);
    // The segment crosses an edge of the set (GEO_fn_bSegmentCrossesEdge2D):
    // only the edges of the cells it passes are tried. The set's outline
    // test answers when the grid cannot (not built, a point not finite).
    bool SegmentCrosses(const NAV_st_ContourSet* set, const MATH_st_Vector& from, const MATH_st_Vector& to) const;

    static constexpr int32_t kBins = 2048;    // directions round the place, for closing them
    static constexpr int32_t kFanBins = 256;  // and for sorting the edges placed
    static constexpr int32_t kBlock = 4;      // a block is kBlock x kBlock cells

private:
    struct Edge {
        const MATH_st_Vector* pstA;
        const MATH_st_Vector* pstB;
        uint32_t ulId;  // the same for every cell the edge lies in
    };
    struct WayPoint {
        MATH_st_Vector stPosition;
        uint32_t ulEntry;
    };
    struct Rect {
        double dMinX, dMinY, dMaxX, dMaxY;
    };
    // An edge of the scan, by the directions it covers.
    struct FanEdge {
        const MATH_st_Vector* pstA;
        const MATH_st_Vector* pstB;
        float fMinX, fMinY, fMaxX, fMaxY;
        double dSqDistance;  // from the place, a little short
    };
    struct Placed {
        FanEdge stEdge;
        int32_t lFirstBin, lBins;  // lBins 0: every direction
        double dStart, dSpan;      // the directions it covers, counter-clockwise, as pseudo-angles
    };

    int32_t Column(double x) const;
    int32_t Row(double y) const;
    uint32_t CellKey(int32_t column, int32_t row) const;
    bool Hidden(const Rect& rect, double ox, double oy) const;
    void AddEdge(const Edge& edge, double ox, double oy);
    bool Crosses(const FanEdge& e, const MATH_st_Vector& from, const MATH_st_Vector& to) const;
    bool Blocked(const MATH_st_Vector& from, const MATH_st_Vector& to);

    double m_dMinX = 0, m_dMinY = 0, m_dCell = 1, m_dInvCell = 1;
    int32_t m_lColumns = 0, m_lRows = 0, m_lBlockColumns = 0, m_lBlockRows = 0;
    std::vector<uint32_t> m_aulEdgeStart;  // per cell key, its first edge; one more at the end
    std::vector<Edge> m_astEdges;
    std::vector<uint32_t> m_aulPointStart;  // per cell key, its first way point; one more at the end
    std::vector<WayPoint> m_astPoints;
    std::vector<Rect> m_astCellRects;      // per cell key: the cell, a little more, and its way points
    std::vector<Rect> m_astBlockRects;     // per block: its cells' rectangles
    std::vector<Edge> m_astUnique;         // every edge once
    std::vector<WayPoint> m_astOddPoints;  // way points that are not finite numbers
    // Scratch of the build.
    struct CellRange {
        int32_t lColumn0, lColumn1, lRow0, lRow1;
    };
    std::vector<CellRange> m_astEdgeCells;
    std::vector<WayPoint> m_astBuildPoints;
    std::vector<uint32_t> m_aulBuildKeys;
    bool m_bUsable = false;

    // Scratch of one scan.
    // Per direction, the squared distance beyond which all is hidden: the
    // smaller of the bin's own value and its group's, the groups' largest
    // values kept for the queries over many bins.
    static constexpr int32_t kGroup = 32;
    std::vector<double> m_adClosed;
    std::vector<double> m_adGroupClosed;
    std::vector<double> m_adGroupLargest;  // the largest own value of the group's bins
    void Close(int32_t first, int32_t count, double value);
    double ClosedAt(int32_t bin) const;
    bool ClosedBelow(int32_t first, int32_t count, double value) const;
    std::vector<uint32_t> m_aulStamp;  // per edge id: the scan that placed it
    uint32_t m_ulScan = 0;
    std::vector<Placed> m_astPlaced;
    std::vector<uint32_t> m_aulBinStart;
    std::vector<uint32_t> m_aulFill;
    std::vector<uint32_t> m_aulFan;  // placed edges by bin, as indices
    // A bin met by many tests is sorted once: its wide edges first, then
    // its narrow ones by where their directions start, with the furthest
    // end so far, so that a test meets only the wide edges and the narrow
    // ones that can hold its direction.
    std::vector<uint8_t> m_aucBinSorted;  // per bin: the tests that met it, or sorted
    std::vector<uint32_t> m_aulBinWide;
    std::vector<double> m_adFanStart;  // per sorted narrow edge
    std::vector<double> m_adFanEndSoFar;
    void SortBin(uint32_t bin);
    struct SortItem {
        double dStart;
        uint32_t ulPlaced;
    };
    std::vector<SortItem> m_astSortScratch;
    std::vector<uint32_t> m_aulEverywhere;  // placed edges of every direction
    std::vector<const WayPoint*> m_apstCandidates;
    const FanEdge* m_pstLastBlocker = nullptr;
};

// What a set was when sight data were made from it: the same arrays
// holding the same points, contours, entries and way points give the same
// answers. A set is compared with it once per run of the searches.
class NAV_cl_SetSnapshot {
public:
    void Take(const NAV_st_ContourSet* set);
    bool Matches(const NAV_st_ContourSet* set) const;
    void Clear() { m_pstSet = nullptr; }

private:
    const NAV_st_ContourSet* m_pstSet = nullptr;
    const MATH_st_Vector* m_pstPoints = nullptr;
    std::vector<MATH_st_Vector> m_astPoints;
    std::vector<uint16_t> m_auwContourSizes;
    // The entries as bytes (a copy compares equal until an entry is written
    // again), and the way points of those of kinds 0 to 2 with a corner.
    std::vector<unsigned char> m_aucEntries;
    // Each way point's place beside the value read there: the check walks
    // one array (the corners themselves lie far apart).
    struct WayPoint {
        const MATH_st_Vector* pstAt;
        MATH_st_Vector stWas;
    };
    std::vector<WayPoint> m_astWayPoints;
};

// The sight data of the sets the searches scan: per set, its grid when it
// is large, and the entries seen from the way points already expanded (the
// edges of the visibility graph, worked out the first time they are
// needed). A set does not change between the steps of a run (the synchro
// flag ends the run before anything edits networks), so its data serve the
// whole run; in a later run they serve again only once the set is found as
// it was when they were made (a rebuild, an obstacle, a relocation or any
// other edit drops them).
class NAV_cl_SightGrids {
public:
    // Sets with fewer edges are scanned as well by the plain tests.
    static constexpr uint32_t kMinEdges = 1024;
    // Sets kept at once, and entries kept over all their views (12 MB with
    // their distances, way slots and way points).
    static constexpr size_t kMaxSets = 16;
    static constexpr size_t kMaxSeen = size_t(1) << 19;
    // Views kept per set from places other than way points (a start, the
    // far end of a connector): any position may be one, so only the last
    // few are kept, the oldest giving way.
    static constexpr size_t kMaxOtherViews = 16;
    // What is seen of a set from one place: the entries (ascending) whose way
    // point is in sight, and when given, per entry the distance from the
    // place to that way point and a number the caller works out of the
    // entry (valid while its `tagKey` is the caller's).
    struct View {
        std::vector<uint32_t> entries;
        std::vector<float> distances;           // empty, or one per entry
        std::vector<MATH_st_Vector> wayPoints;  // empty, or per entry its way point
        std::vector<uint32_t> tags;             // empty, or one per entry
        std::array<uintptr_t, 3> tagKey{};
    };
    // A run begins: every set is checked again before use.
    void Begin() {
        ++m_ulRun;
        m_stLastBlocker = {};
    }
    // The set's grid for this run; null when the set is small or does not suit one.
    NAV_cl_SightGrid* For(const NAV_st_ContourSet* set);
    // The view of the set from the position, kept by Keep in this run or an
    // earlier one while the set is as it was; null when none is kept. Valid
    // until the next Keep.
    const View* Kept(const NAV_st_ContourSet* set, const MATH_st_Vector& from);
    // `distances` and `wayPoints` are empty or one per seen entry. A view
    // from a way point is kept until the set changes or the bound is passed;
    // one from any other place among the set's last kMaxOtherViews such views.
    void Keep(const NAV_st_ContourSet* set, const MATH_st_Vector& from, const std::vector<uint32_t>& seen,
              const std::vector<float>& distances = {}, const std::vector<MATH_st_Vector>& wayPoints = {},
              bool fromWayPoint = true);
    // Gives the view (kept from the position) its tags; nothing when none
    // is kept or the tags are not one per entry.
    void Tag(const NAV_st_ContourSet* set, const MATH_st_Vector& from, const std::vector<uint32_t>& tags,
             const std::array<uintptr_t, 3>& key);
    // The segment crosses an edge of the set's outline: the answer of
    // GEO_fn_bSegmentCrossesOutline2D, through the grid of a large set, else
    // over the contours whose boxes the segment passes, the first crossing
    // ending the walk.
    bool SegmentCrosses(const NAV_st_ContourSet* set, const MATH_st_Vector& from, const MATH_st_Vector& to);
    // Scratch of one scan.
    std::vector<uint32_t> visible;
    std::vector<float> visibleDistances;
    std::vector<MATH_st_Vector> visibleWayPoints;
    View scratchView;

private:
    struct Position {
        uint32_t x, y, z;  // the bits: the same view only from the very same place
        bool operator==(const Position&) const = default;
    };
    struct PositionHash {
        size_t operator()(const Position& p) const;
    };
    struct Entry {
        const NAV_st_ContourSet* set = nullptr;
        NAV_cl_SetSnapshot snapshot;
        std::unique_ptr<NAV_cl_SightGrid> grid;
        bool gridTried = false;  // built, or found not to suit, since the snapshot
        bool gridUsable = false;
        uint32_t run = 0;  // the run that last found it current
        std::unordered_map<Position, View, PositionHash> seen;
        std::vector<std::pair<Position, View>> others;  // the views from other places
        size_t nextOther = 0;                           // the one the next such view replaces
        struct Box {
            float fMinX, fMinY, fMaxX, fMaxY;
        };
        std::vector<Box> boxes;  // per contour of the set's view; made when first needed
        bool boxesMade = false;
    };
    // The set's entry, current for this run (its data dropped when the set changed).
    Entry* Current(const NAV_st_ContourSet* set);
    void DropViews(Entry* e);
    View* Find(const NAV_st_ContourSet* set, const MATH_st_Vector& from);
    static Position Key(const MATH_st_Vector& p);
    // The edge (its two running point indices) that last answered a
    // segment test of the set in this run: tried first, as the goal mostly
    // stays behind the same edge from one expansion to the next.
    struct Blocker {
        const NAV_st_ContourSet* set = nullptr;
        uint32_t ulStart = 0, ulEnd = 0;
    } m_stLastBlocker;
    std::vector<std::unique_ptr<Entry>> m_entries;
    size_t m_ulSeen = 0;  // entries kept over every set
    uint32_t m_ulRun = 1;
};
