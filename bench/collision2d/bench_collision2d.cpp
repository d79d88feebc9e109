// The 2D collision's broad phase over 500 moving disks and 2,000 wall edges
// against Box2D's dynamic-tree broad phase on the same boxes, and the
// endpoint radix sort against std::sort; each pair prints its time ratio
// (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <box2d/b2_broad_phase.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"

namespace {

constexpr int kDisks = 500;
constexpr int kWallShapes = 100;   // open polylines of 21 points: 2,000 edges
constexpr int kWallPoints = 21;
constexpr int kFrames = 8;         // disk boxes cycle through these frames

// mins[f][i] and maxs[f][i] are the opposite corners of disk i's box in frame f.
struct Scene {
    std::vector<std::vector<std::pair<float, float>>> walls;
    // Disk boxes of each frame.
    std::vector<std::vector<MATH_st_Vector>> mins, maxs;
};

// One generator feeds walls, centres and jitter in that order, so an extra draw early on changes
// everything after it.
const Scene& SceneData() {
    static const Scene s = [] {
        Scene d;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> at(0.0f, 200.0f), step(-2.0f, 2.0f), jitter(-0.3f, 0.3f);
        for (int w = 0; w < kWallShapes; ++w) {
            std::vector<std::pair<float, float>> pts;
            float x = at(rng), y = at(rng);
            // Each wall is a random walk: the point is stored before the step is taken, and a step
            // moves at most 2 units along each axis.
            for (int k = 0; k < kWallPoints; ++k, x += step(rng), y += step(rng)) pts.push_back({x, y});
            d.walls.push_back(pts);
        }
        std::vector<MATH_st_Vector> centres;
        for (int i = 0; i < kDisks; ++i) centres.push_back({at(rng), at(rng), 0.0f});
        for (int f = 0; f < kFrames; ++f) {
            std::vector<MATH_st_Vector> mn, mx;
            // The centres are changed through a reference, so jitter adds up from frame to frame.
            // Going from frame 7 back to frame 0 undoes seven jitters at once, a jump of up to 2.1
            // units per axis instead of the usual 0.3.
            for (MATH_st_Vector& c : centres) {
                c.x += jitter(rng);
                c.y += jitter(rng);
                mn.push_back({c.x - 0.5f, c.y - 0.5f, 0.0f});
                mx.push_back({c.x + 0.5f, c.y + 0.5f, 0.0f});
            }
            d.mins.push_back(mn);
            d.maxs.push_back(mx);
        }
        return d;
    }();
    return s;
}

// Our set: the walls as open background shapes, 500 member disks.
COL_st_Set* OurSet() {
    // The set is built on the first call, which also starts the module, and is then shared by
    // main's check and the benchmark.
    static COL_st_Set* set = [] {
        COL_fn_vStartModule();
        COL_st_Set* s = COL_fn_pstFindSet(COL_fn_ulCreateSet());
        for (const auto& wall : SceneData().walls) {
            auto* sh = static_cast<COL_st_Shape*>(MEM_fn_pvAlloc(sizeof(COL_st_Shape)));
            // The block comes raw from the engine heap, so it is zeroed before points are pushed
            // into its array.
            std::memset(static_cast<void*>(sh), 0, sizeof(*sh));
            for (auto [x, y] : wall) {
                const COL_st_ShapePoint p{x, y, 0.0f, 0};
                BAS_fn_ulPushValue(&sh->stPoints, &p);
            }
            BAS_fn_ulPushValue(&s->astShapes[COL_k_OpenBackground], &sh);
        }
        // Cleared once the walls are in, so that the static part is not taken as already built
        // without them.
        s->ucStaticPartBuilt = 0;
        for (int i = 0; i < kDisks; ++i) COL_fn_vPutDiskInSet(COL_fn_ulCreateDisk(), s);
        return s;
    }();
    return set;
}

void BM_FindPairs_Ours(benchmark::State& state) {
    COL_st_Set* s = OurSet();
    const Scene& d = SceneData();
    int frame = 0;
    size_t pairs = 0;
    for (auto _ : state) {
        // The boxes go in as bare pointers with no length, so each frame must hold one box for
        // each of the set's kDisks disks.
        COL_fn_vFindPairsFromBoxes(s, d.mins[frame].data(), d.maxs[frame].data());
        pairs += s->stDiskPairs.m_ulCount + s->stDiskEdgePairs.m_ulCount;
        frame = (frame + 1) % kFrames;
    }
    benchmark::DoNotOptimize(pairs);
}

// b2BroadPhase::UpdatePairs calls AddPair on this object with the two proxies' user data; only the
// number of calls is kept.
struct PairCounter {
    size_t pairs = 0;
    void AddPair(void*, void*) { ++pairs; }
};

void BM_FindPairs_Box2D(benchmark::State& state) {
    const Scene& d = SceneData();
    b2BroadPhase bp;
    // Each edge gets its own proxy, so a wall of 21 points gives 20. The walk may go either way,
    // hence the min and max: points (5, 3) and (4, 6) give the box (4, 3) to (5, 6).
    for (const auto& wall : d.walls)
        for (size_t k = 0; k + 1 < wall.size(); ++k) {
            b2AABB box;
            box.lowerBound.Set(std::min(wall[k].first, wall[k + 1].first), std::min(wall[k].second, wall[k + 1].second));
            box.upperBound.Set(std::max(wall[k].first, wall[k + 1].first), std::max(wall[k].second, wall[k + 1].second));
            bp.CreateProxy(box, nullptr);
        }
    std::vector<int32> disks;
    for (int i = 0; i < kDisks; ++i) {
        b2AABB box;
        box.lowerBound.Set(d.mins[0][i].x, d.mins[0][i].y);
        box.upperBound.Set(d.maxs[0][i].x, d.maxs[0][i].y);
        // Counting from 1 keeps disk 0's user data from being null, which is what the wall edges
        // carry.
        disks.push_back(bp.CreateProxy(box, reinterpret_cast<void*>(intptr_t(i + 1))));
    }
    PairCounter counter;
    int frame = 0;
    for (auto _ : state) {
        // Adding kFrames - 1 avoids a negative remainder: frame 0 gives 7, and frame 3 gives 10 %
        // 8 = 2.
        const int previous = (frame + kFrames - 1) % kFrames;
        for (int i = 0; i < kDisks; ++i) {
            b2AABB box;
            box.lowerBound.Set(d.mins[frame][i].x, d.mins[frame][i].y);
            box.upperBound.Set(d.maxs[frame][i].x, d.maxs[frame][i].y);
            // Box2D stretches a proxy's box along this displacement. The boxes keep their size, so
            // the min corners alone give the disk's movement.
            const b2Vec2 moved(d.mins[frame][i].x - d.mins[previous][i].x, d.mins[frame][i].y - d.mins[previous][i].y);
            bp.MoveProxy(disks[i], box, moved);
        }
        // Pairs are updated once, after all the disks have moved, just as our side handles a whole
        // frame in one call.
        bp.UpdatePairs(&counter);
        frame = (frame + 1) % kFrames;
    }
    benchmark::DoNotOptimize(counter.pairs);
}

// This makes 2 * 500 + 2,000 = 3,000 endpoints, few enough for the 16-bit index. The float
// positions become integer keys, so both sorts order the same unsigned values.
std::vector<COL_st_Endpoint> SortInput() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-200.0f, 200.0f);
    std::vector<COL_st_Endpoint> v(2 * kDisks + 2000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = {COL_fn_ulSortableKey(at(rng)), uint16_t(i), 0};
    return v;
}

void BM_Sort_Radix(benchmark::State& state) {
    const std::vector<COL_st_Endpoint> input = SortInput();
    std::vector<COL_st_Endpoint> work;
    for (auto _ : state) {
        // Both sorts work in place, so each iteration starts again from the unsorted input. The
        // copy is timed on both sides and pulls the ratio slightly towards 1.
        work = input;
        COL_fn_vRadixSortEndpoints(work.data(), uint32_t(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_Sort_StdSort(benchmark::State& state) {
    const std::vector<COL_st_Endpoint> input = SortInput();
    std::vector<COL_st_Endpoint> work;
    for (auto _ : state) {
        work = input;
        // Only the key is compared, and std::sort may leave equal keys in any order.
        std::sort(work.begin(), work.end(), [](const COL_st_Endpoint& a, const COL_st_Endpoint& b) { return a.ulKey < b.ulKey; });
        benchmark::DoNotOptimize(work.data());
    }
}

BENCHMARK(BM_FindPairs_Ours);
BENCHMARK(BM_FindPairs_Box2D);
BENCHMARK(BM_Sort_Radix);
BENCHMARK(BM_Sort_StdSort);

}  // namespace

int main(int argc, char** argv) {
    // Both sides see the same candidate boxes, or the comparison means nothing.
    COL_st_Set* s = OurSet();
    COL_fn_vFindPairsFromBoxes(s, SceneData().mins[0].data(), SceneData().maxs[0].data());
    std::printf("ours: %u edges, %u disk pairs, %u disk-edge pairs in the first frame\n", s->ulEdgeEntryCount,
                s->stDiskPairs.m_ulCount, s->stDiskEdgePairs.m_ulCount);
    // 100 walls of 20 edges must give 2,000 entries; any other count ends the program with status
    // 1 before a benchmark runs.
    if (s->ulEdgeEntryCount != uint32_t(kWallShapes * (kWallPoints - 1))) return 1;
    return RunBenchmarksWithRatios(argc, argv, {
        {"broad phase, 500 disks and 2,000 wall edges", "BM_FindPairs_Ours", "BM_FindPairs_Box2D"},
        {"sorting 3,000 endpoints", "BM_Sort_Radix", "BM_Sort_StdSort"},
    });
}
