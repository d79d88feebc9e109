// Zone wall queries and the portal path table.
// - A segment query through the wall sweep against testing every wall, at
//   1,000 and 10,000 walls that never cross, for short random segments.
// - The portal path table over a grid of rooms joined by portals against
//   weighing the same portal graph's edges with the same portal-to-portal
//   distance and running Boost.Graph's Dijkstra search from every portal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <memory>

#include "bench/kit/RatioReporter.h"
#include "sound/zones/SNDzone.h"

namespace {

// Walls and queries come from one generator with a fixed seed, so the sweep run and the
// brute-force run of the same size work on identical input. The sweep benchmark compares its
// answers with benchBruteCrosses before the timed loop starts. The portal pair both lay out their
// rooms with BenchRooms, and the Boost side compares its distances with SNDPortalPathTable after
// its timed loop. The main function names the benchmarks of each pair by name and argument, so
// those strings must follow the registrations above it.
struct BenchWall {
    float x1, y1, x2, y2;
};

// One wall per grid cell, inside it, in one of four directions: walls never
// cross. The square side grows with the count so the density stays the same.
std::vector<BenchWall> benchWalls(int lCount, std::mt19937& rng) {
    // The smallest square with a cell for each wall: 1,000 walls give a side of 32, with the last
    // row holding only 8, and 10,000 give a side of 100.
    const int lSide = int(std::ceil(std::sqrt(double(lCount))));
    // Ends stay between 0.1 and 0.9 of a cell, which leaves a gap of about 0.2 between walls of
    // neighbouring cells.
    std::uniform_real_distribution<float> oIn(0.1f, 0.9f);
    std::uniform_int_distribution<int> oKind(0, 3);
    std::vector<BenchWall> o;
    for (int i = 0; i < lCount; ++i) {
        const float fX = float(i % lSide), fY = float(i / lSide);
        // Four numbers are drawn for every wall, though the vertical case drops bx and the
        // horizontal one drops by.
        const float ax = fX + oIn(rng), ay = fY + oIn(rng), bx = fX + oIn(rng), by = fY + oIn(rng);
        switch (oKind(rng)) {
            case 0: o.push_back({ax, ay, ax, by}); break;  // vertical
            case 1: o.push_back({ax, ay, bx, ay}); break;  // horizontal
            // Kinds 2 and 3 both land here, so about half of the walls run at a free slant.
            default: o.push_back({ax, ay, bx, by}); break;
        }
    }
    return o;
}

// Each query starts inside the square and ends at most 3 cells away on either axis, so it may run
// out over the edge.
std::vector<BenchWall> benchQueries(int lSide, std::mt19937& rng) {
    std::uniform_real_distribution<float> oAt(0.f, float(lSide));
    std::uniform_real_distribution<float> oStep(-3.f, 3.f);
    // The timed loops wrap their index with the mask 4095, so this size must stay a power of two
    // and change together with that mask.
    std::vector<BenchWall> o(4096);
    for (BenchWall& q : o) {
        q.x1 = oAt(rng);
        q.y1 = oAt(rng);
        q.x2 = q.x1 + oStep(rng);
        q.y2 = q.y1 + oStep(rng);
    }
    return o;
}

// Gives the side of the line from a to b on which c lies: 1 for left, -1 for right, 0 for on the
// line. With a (0,0), b (2,0) and c (1,1) the product is 2, so the result is 1. The work is done
// in double, as float products could round a small value to the wrong sign.
int benchOrient(float ax, float ay, float bx, float by, float cx, float cy) {
    const double d = (double(bx) - ax) * (double(cy) - ay) - (double(by) - ay) * (double(cx) - ax);
    return (d > 0) - (d < 0);
}

// The same closed-segment test as the sweep's, against every wall.
bool benchBruteCrosses(const BenchWall& q, const std::vector<BenchWall>& oWalls) {
    for (const BenchWall& w : oWalls) {
        // A wall that shares an exact end point with the query does not count as crossed.
        if ((w.x1 == q.x1 && w.y1 == q.y1) || (w.x1 == q.x2 && w.y1 == q.y2) || (w.x2 == q.x1 && w.y2 == q.y1) ||
            (w.x2 == q.x2 && w.y2 == q.y2))
            continue;
        const int d1 = benchOrient(q.x1, q.y1, q.x2, q.y2, w.x1, w.y1);
        const int d2 = benchOrient(q.x1, q.y1, q.x2, q.y2, w.x2, w.y2);
        // Both ends of the wall lie strictly on one side of the query's line, so the two cannot
        // meet.
        if (d1 * d2 > 0) continue;
        const int d3 = benchOrient(w.x1, w.y1, w.x2, w.y2, q.x1, q.y1);
        const int d4 = benchOrient(w.x1, w.y1, w.x2, w.y2, q.x2, q.y2);
        if (d3 * d4 > 0) continue;
        // Each segment has its ends strictly on opposite sides of the other, which is a plain
        // crossing.
        if (d1 * d2 < 0 && d3 * d4 < 0) return true;
        // This is only a bounding-box test; it means "on the segment" just because it is asked
        // after an orientation of 0 has put the point on the line.
        auto in = [](float ax, float ay, float bx, float by, float px, float py) {
            return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py && py <= std::max(ay, by);
        };
        // Touching counts as a hit. For the query (0,0)-(4,0) and the wall (2,0)-(2,3), d1 is 0
        // and d2 is 1, so the strict test fails, but (2,0) lies within the query's box and the
        // answer is true.
        if ((d1 == 0 && in(q.x1, q.y1, q.x2, q.y2, w.x1, w.y1)) || (d2 == 0 && in(q.x1, q.y1, q.x2, q.y2, w.x2, w.y2)) ||
            (d3 == 0 && in(w.x1, w.y1, w.x2, w.y2, q.x1, q.y1)) || (d4 == 0 && in(w.x1, w.y1, w.x2, w.y2, q.x2, q.y2)))
            return true;
    }
    return false;
}

void BM_SweepQuery(benchmark::State& state) {
    // The seed, and the order of walls first and queries second, must match BM_BruteQuery, or the
    // two would time different data.
    std::mt19937 rng(7);
    const int lCount = int(state.range(0));
    const std::vector<BenchWall> oWalls = benchWalls(lCount, rng);
    const std::vector<BenchWall> oQueries = benchQueries(int(std::ceil(std::sqrt(double(lCount)))), rng);
    CSegmentArrayBuilder oBuilder;
    for (const BenchWall& w : oWalls) oBuilder.Add(CSegment(w.x1, w.y1, w.x2, w.y2));
    uint32_t ulCount = 0;
    CSegment* pSorted = oBuilder.Build(&ulCount, true);
    CBentleyOttmanBuilder oSweep;
    if (!oSweep.Build(pSorted, ulCount)) state.SkipWithError("sweep not built");
    // Both sides must answer alike, or the comparison means nothing.
    for (const BenchWall& q : oQueries)
        if (oSweep.Intersects(CSegment(q.x1, q.y1, q.x2, q.y2)) != benchBruteCrosses(q, oWalls))
            state.SkipWithError("sweep and brute force disagree");
    size_t i = 0;
    int lHits = 0;
    // After SkipWithError this loop makes no pass, so a disagreement above shows as an error and
    // not as a time.
    for (auto _ : state) {
        const BenchWall& q = oQueries[i++ & 4095];
        lHits += oSweep.Intersects(CSegment(q.x1, q.y1, q.x2, q.y2));
    }
    // Using the sum keeps the compiler from dropping the queries.
    benchmark::DoNotOptimize(lHits);
    // The sweep is released before the segment array it was built from.
    oSweep.ReleaseSweep();
    CSegment::FreeArray(pSorted);
}

// A query that hits nothing tests every wall, while a hit ends the scan early, so the time depends
// on both the wall count and the hit rate.
void BM_BruteQuery(benchmark::State& state) {
    std::mt19937 rng(7);
    const int lCount = int(state.range(0));
    const std::vector<BenchWall> oWalls = benchWalls(lCount, rng);
    const std::vector<BenchWall> oQueries = benchQueries(int(std::ceil(std::sqrt(double(lCount)))), rng);
    size_t i = 0;
    int lHits = 0;
    for (auto _ : state) lHits += benchBruteCrosses(oQueries[i++ & 4095], oWalls);
    benchmark::DoNotOptimize(lHits);
}

// A square grid of 10 x 10 rooms, each a zone with one short wall in its
// middle, joined by a portal on every side two rooms share.
class BenchRooms {
public:
    // Makes all zones first, since join needs both neighbours to exist.
    explicit BenchRooms(int lSide) {
        const int n = lSide * lSide;
        for (int i = 0; i < n; ++i) {
            const float fX = float(i % lSide) * 10.f, fY = float(i / lSide) * 10.f;
            std::vector<uint8_t> oNodes(2 * SND_k_ulBinaryNodeSize), oSurfaces(SND_k_ulBinarySurfaceSize);
            // The wall of room 0 runs from (4,3) to (6,7), clear of the room's sides, where the
            // portals lie.
            SND_fn_vPutBinaryNode(oNodes.data(), 0, {0, fX + 4.f, fY + 3.f, 0, 0.f});
            SND_fn_vPutBinaryNode(oNodes.data(), 1, {1, fX + 6.f, fY + 7.f, 0, 0.f});
            SND_fn_vPutBinarySurface(oSurfaces.data(), 0, {0, 0, 0, 2});
            SNDZoneDescription d{};
            d.lZoneId = i;
            d.ulNodeCount = 2;
            d.pNodes = oNodes.data();
            d.ulSurfaceCount = 1;
            d.pSurfaces = oSurfaces.data();
            d.fTop = 3.f;
            d.lTopZoneId = d.lBottomZoneId = -1;
            m_oZones.push_back(std::make_unique<SNDZone>());
            m_oZones.back()->InitFromDescription(d, nullptr, 1e30f, nullptr);
        }
        for (int i = 0; i < n; ++i) {
            const float fX = float(i % lSide) * 10.f, fY = float(i / lSide) * 10.f;
            // The last column has no neighbour to its right. With a side of 4, room 2 joins room 3
            // at x = 30, from y = 4 to 6, and room 3 joins nothing here.
            if (i % lSide + 1 < lSide) join(i, i + 1, fX + 10.f, fY + 4.f, fX + 10.f, fY + 6.f);
            if (i / lSide + 1 < lSide) join(i, i + lSide, fX + 4.f, fY + 10.f, fX + 6.f, fY + 10.f);
        }
    }
    // The list of raw pointers is emptied before the portals are freed, and the zones go last, as
    // members, after the portals that were given pointers to them.
    ~BenchRooms() {
        m_oPortals.Clear();
        m_oOwned.clear();
    }
    const CPointerVector<SNDPortal*>& portals() const { return m_oPortals; }

private:
    // One portal object is entered in the lists of both zones and in the overall list; m_oOwned
    // alone owns it.
    void join(int a, int b, float x1, float y1, float x2, float y2) {
        m_oOwned.push_back(std::make_unique<SNDPortal>());
        SNDPortal* p = m_oOwned.back().get();
        // The size is read after the push, so the last argument counts from 1.
        p->Init(m_oZones[size_t(a)].get(), m_oZones[size_t(b)].get(), x1, y1, x2, y2, 3.f, 0.f, int32_t(m_oOwned.size()));
        m_oZones[size_t(a)]->m_oPortals.Append(p);
        m_oZones[size_t(b)]->m_oPortals.Append(p);
        m_oPortals.Append(p);
    }

    // Zones are held by pointer, so a growing vector does not move them and the addresses given to
    // the portals stay good.
    std::vector<std::unique_ptr<SNDZone>> m_oZones;
    std::vector<std::unique_ptr<SNDPortal>> m_oOwned;
    CPointerVector<SNDPortal*> m_oPortals;
};

void BM_PortalTable(benchmark::State& state) {
    BenchRooms oRooms(int(state.range(0)));
    SNDPortalPathTable oTable;
    for (auto _ : state) {
        // The rooms are built once outside the timer, and each pass builds the table anew in the
        // same object.
        oTable.Build(oRooms.portals());
        benchmark::DoNotOptimize(oTable.GetRoute(0u, oTable.GetCount() - 1));
    }
    state.counters["portals"] = double(oRooms.portals().GetCount());
}

// The same graph, its edges weighed by the same portal-to-portal distance,
// then a Dijkstra search from every portal.
void BM_BoostPortalTable(benchmark::State& state) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, float>>;
    BenchRooms oRooms(int(state.range(0)));
    const CPointerVector<SNDPortal*>& oPortals = oRooms.portals();
    const uint32_t n = oPortals.GetCount();
    // This table has two uses: its Build must run before any edge is added, because the edges take
    // m_lTableIndex as their target vertex, and its routes are what the distances are compared
    // with at the end.
    SNDPortalPathTable oCheck;
    oCheck.Build(oPortals);  // numbers the portals
    std::vector<float> oDistances(n);
    std::vector<Graph::vertex_descriptor> oPredecessors(n);
    double dSum = 0.0;
    for (auto _ : state) {
        // The graph is made inside the timed pass, so weighing the edges is part of the measured
        // cost along with the searches.
        Graph g(n);
        for (uint32_t i = 0; i < n; ++i) {
            CPointerVector<SNDPortal*> oNeighbours;
            oPortals[i]->CollectNeighbours(&oNeighbours, nullptr);
            for (uint32_t k = 0; k < oNeighbours.GetCount(); ++k)
                boost::add_edge(i, uint32_t(oNeighbours[k]->m_lTableIndex), oPortals[i]->GetDistanceTo(oNeighbours[k]), g);
        }
        for (uint32_t s = 0; s < n; ++s) {
            boost::dijkstra_shortest_paths(g, s,
                                           boost::predecessor_map(oPredecessors.data()).distance_map(oDistances.data()));
            dSum += oDistances[n - 1];
        }
    }
    // Both sides must agree on the distances, or the comparison means nothing.
    Graph g(n);
    // The timed graphs were local to their passes, so the comparison needs one of its own.
    for (uint32_t i = 0; i < n; ++i) {
        CPointerVector<SNDPortal*> oNeighbours;
        oPortals[i]->CollectNeighbours(&oNeighbours, nullptr);
        for (uint32_t k = 0; k < oNeighbours.GetCount(); ++k)
            boost::add_edge(i, uint32_t(oNeighbours[k]->m_lTableIndex), oPortals[i]->GetDistanceTo(oNeighbours[k]), g);
    }
    for (uint32_t s = 0; s < n; ++s) {
        boost::dijkstra_shortest_paths(g, s, boost::distance_map(oDistances.data()));
        // Only lengths are compared, since two different routes can be equally short. The
        // tolerance grows with the distance to allow for float rounding: at 50 it is 0.051.
        for (uint32_t t = 0; t < n; ++t)
            if (std::fabs(oDistances[t] - oCheck.GetRoute(s, t)->fLength) > 1e-3f * (1.f + oDistances[t]))
                state.SkipWithError("portal table and Dijkstra disagree");
    }
    benchmark::DoNotOptimize(dSum);
    state.counters["portals"] = double(n);
}

BENCHMARK(BM_SweepQuery)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BruteQuery)->Arg(1000)->Arg(10000);
// The argument is the side of the grid: 4 gives 16 rooms and 2 * 4 * 3 = 24 portals, 8 gives 64
// rooms and 2 * 8 * 7 = 112, the counts written in the labels of main.
BENCHMARK(BM_PortalTable)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostPortalTable)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"segment query, 1,000 walls (every wall tested)", "BM_SweepQuery/1000", "BM_BruteQuery/1000"},
        {"segment query, 10,000 walls (every wall tested)", "BM_SweepQuery/10000", "BM_BruteQuery/10000"},
        {"portal path table, 24 portals (Boost.Graph Dijkstra)", "BM_PortalTable/4", "BM_BoostPortalTable/4"},
        {"portal path table, 112 portals (Boost.Graph Dijkstra)", "BM_PortalTable/8", "BM_BoostPortalTable/8"},
    });
}
