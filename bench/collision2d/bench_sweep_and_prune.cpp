// The Sweep and Prune broad phase on 4,096 boxes of which 3% move each frame,
// against Bullet's btAxisSweep3 and btDbvtBroadphase on the same boxes and
// moves, and against an all-pairs pass; each prints its time ratio
// (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <btBulletCollisionCommon.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// The scene uses as many boxes as the sweep has entries, so the table is filled completely.
constexpr int kBoxes = COL_k_SweepEntryCount;
constexpr int kMovingPercent = 3;
constexpr int kFrames = 64;   // the moves cycle through these frames
constexpr float kWorld = 400.0f;

// Both ends of a move are stored as whole boxes, so it can be undone by swapping them, with no
// arithmetic.
struct Move {
    int box;
    GEO_st_Box to;
    GEO_st_Box from;
};

struct Scene {
    std::vector<GEO_st_Box> start;
    std::vector<std::vector<Move>> frames;   // each frame's moved boxes, applied in order
};

const Scene& SceneData() {
    static const Scene s = [] {
        Scene d;
        std::mt19937 rng(7);
        // Corners start below 388 and edges are shorter than 6, so every starting box ends below
        // 394, inside the 400-unit world.
        std::uniform_real_distribution<float> at(0.0f, kWorld - 12.0f), size(0.5f, 6.0f), step(-1.0f, 1.0f);
        std::vector<GEO_st_Box> boxes;
        for (int i = 0; i < kBoxes; ++i) {
            const MATH_st_Vector p{at(rng), at(rng), at(rng)};
            const float e = size(rng);
            boxes.push_back({p, {p.x + e, p.y + e, p.z + e}});
        }
        // The starting boxes are saved here because the loop below moves the working copy.
        d.start = boxes;
        // Frames that go out and come back, so that cycling keeps the boxes in place.
        std::vector<std::vector<Move>> out;
        for (int f = 0; f < kFrames / 2; ++f) {
            std::vector<Move> moves;
            // Integer division gives 4,096 * 3 / 100 = 122 moves a frame.
            for (int n = 0; n < kBoxes * kMovingPercent / 100; ++n) {
                // The same box may be drawn twice in one frame. Its second move then starts where
                // the first ended, which is why a frame's moves must be applied in order.
                const int i = int(rng() % kBoxes);
                GEO_st_Box b = boxes[size_t(i)];
                const GEO_st_Box from = b;
                const float dx = step(rng), dy = step(rng);
                // Boxes slide in x and y only; their z range never changes.
                b.stMin.x += dx, b.stMax.x += dx, b.stMin.y += dy, b.stMax.y += dy;
                boxes[size_t(i)] = b;
                moves.push_back({i, b, from});
            }
            out.push_back(moves);
        }
        d.frames = out;
        // The 32 outward frames are replayed last to first, each with its moves reversed and their
        // ends swapped. A box that went A to B and then B to C comes back C to B and then B to A.
        // After 64 frames every box has exactly its starting values, with no rounding drift, so
        // the cycle can repeat for any number of iterations.
        for (int f = kFrames / 2 - 1; f >= 0; --f) {
            std::vector<Move> back;
            for (auto it = out[size_t(f)].rbegin(); it != out[size_t(f)].rend(); ++it)
                back.push_back({it->box, it->from, it->to});
            d.frames.push_back(back);
        }
        return d;
    }();
    return s;
}

// ---- Ours: a table of objects of its own, links counted --------------------------------------
std::vector<OBJ_cl_GameObject> g_objects(kBoxes);
// Volume i belongs to object i. Neither vector is resized later, so the pointers between them and
// into the broad phase stay valid.
std::vector<OBJ_st_BoundingVolume> g_volumes(kBoxes);
size_t g_linkCalls = 0;

void CountLink(OBJ_cl_GameObject*, OBJ_cl_GameObject*) { ++g_linkCalls; }
void NoClear(OBJ_cl_GameObject*) {}
// Only the count drops; the object itself stays in g_objects, which owns it.
void Release(OBJ_cl_GameObject* o, uint8_t) { --o->m_uwReferenceCount; }
OBJ_cl_GameObject* BySlot(long slot) { return &g_objects[size_t(slot)]; }
// This is the inverse of BySlot and holds only for objects that lie inside g_objects.
long SlotOf(const OBJ_cl_GameObject* o) { return long(o - g_objects.data()); }

// The services are set before anything is created or added. The closing step handles the first
// insertion of all the boxes, so callers start timing from a settled state.
COL_st_SweepAndPrune* OurBroadPhase() {
    COL_g_stSweepServices = {CountLink, CountLink, NoClear, Release, BySlot, SlotOf};
    COL_st_SweepAndPrune* sap = COL_fn_poCreateSweepAndPrune();
    const Scene& d = SceneData();
    for (int i = 0; i < kBoxes; ++i) {
        OBJ_cl_GameObject& o = g_objects[size_t(i)];
        // This function runs for the scene check and again for each benchmark run, so whatever an
        // earlier broad phase left in the objects is wiped first.
        std::memset(static_cast<void*>(&o), 0, sizeof(o));
        o.m_ulIdentity = OBJ_k_Id_WorldBox | OBJ_k_Id_OverlapList;
        o.m_pstBoundingVolume = &g_volumes[size_t(i)];
        // The index starts as -1, and after the add the benchmark reads it back to name the box's
        // entry.
        g_volumes[size_t(i)].lBroadPhaseIndex = -1;
        g_volumes[size_t(i)].stWorldBox = d.start[size_t(i)];
        COL_fn_vAddToSweepAndPrune(sap, &o);
    }
    COL_fn_vSweepAndPruneStep(sap);
    return sap;
}

void BM_Step_SweepAndPrune(benchmark::State& state) {
    COL_st_SweepAndPrune* sap = OurBroadPhase();
    // The update call in the loop receives only an index and an object, so the broad phase is made
    // current through this global first.
    COL_g_poSweepAndPrune = sap;
    const Scene& d = SceneData();
    int frame = 0;
    for (auto _ : state) {
        for (const Move& m : d.frames[size_t(frame)]) {
            // The new box must be in the volume before the update call, which is handed the object
            // and not the box.
            g_volumes[size_t(m.box)].stWorldBox = m.to;
            COL_fn_vUpdateSweepBox(uint32_t(g_volumes[size_t(m.box)].lBroadPhaseIndex), &g_objects[size_t(m.box)]);
        }
        COL_fn_vSweepAndPruneStep(sap);
        frame = (frame + 1) % kFrames;
    }
    benchmark::DoNotOptimize(g_linkCalls);
    COL_fn_vDeleteSweepAndPrune(sap);
}

// ---- Bullet ----------------------------------------------------------------------------------
btVector3 Bt(const MATH_st_Vector& v) { return btVector3(v.x, v.y, v.z); }

// A template lets both Bullet broad phases run exactly the same setup, moves and teardown.
template <class BroadPhase>
void RunBullet(benchmark::State& state, BroadPhase& bp) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    const Scene& d = SceneData();
    std::vector<btBroadphaseProxy*> proxies;
    for (int i = 0; i < kBoxes; ++i)
        proxies.push_back(bp.createProxy(Bt(d.start[size_t(i)].stMin), Bt(d.start[size_t(i)].stMax), BOX_SHAPE_PROXYTYPE,
                                         &g_objects[size_t(i)], btBroadphaseProxy::DefaultFilter,
                                         btBroadphaseProxy::AllFilter, &dispatcher));
    // The initial pairs are found before timing starts, matching the first step on our side.
    bp.calculateOverlappingPairs(&dispatcher);
    int frame = 0;
    for (auto _ : state) {
        for (const Move& m : d.frames[size_t(frame)])
            bp.setAabb(proxies[size_t(m.box)], Bt(m.to.stMin), Bt(m.to.stMax), &dispatcher);
        bp.calculateOverlappingPairs(&dispatcher);
        frame = (frame + 1) % kFrames;
    }
    benchmark::DoNotOptimize(bp.getOverlappingPairCache()->getNumOverlappingPairs());
    // The proxies are destroyed while the dispatcher still exists, since the broad phase belongs
    // to the caller and outlives it.
    for (btBroadphaseProxy* p : proxies) bp.destroyProxy(p, &dispatcher);
}

void BM_Step_BulletAxisSweep(benchmark::State& state) {
    // btAxisSweep3 needs fixed world bounds and a handle limit up front, so it gets 10 units of
    // margin on each side and 8 spare handles.
    btAxisSweep3 bp(btVector3(-10, -10, -10), btVector3(kWorld + 10, kWorld + 10, kWorld + 10), kBoxes + 8);
    RunBullet(state, bp);
}

void BM_Step_BulletDbvt(benchmark::State& state) {
    btDbvtBroadphase bp;
    RunBullet(state, bp);
}

// ---- All pairs -----------------------------------------------------------------------------
void BM_Step_AllPairs(benchmark::State& state) {
    const Scene& d = SceneData();
    // The moves are applied to a private copy, because the scene is shared by all the benchmarks.
    std::vector<GEO_st_Box> boxes = d.start;
    int frame = 0;
    size_t overlaps = 0;
    for (auto _ : state) {
        for (const Move& m : d.frames[size_t(frame)]) boxes[size_t(m.box)] = m.to;
        // With j below i each pair is tested once, 4,096 * 4,095 / 2 = 8,386,560 tests a frame.
        for (size_t i = 1; i < boxes.size(); ++i)
            for (size_t j = 0; j < i; ++j) {
                const GEO_st_Box& a = boxes[i];
                const GEO_st_Box& b = boxes[j];
                // The comparisons include equality, so boxes that merely touch count as
                // overlapping; the result adds 0 or 1.
                overlaps += a.stMin.x <= b.stMax.x && b.stMin.x <= a.stMax.x && a.stMin.y <= b.stMax.y &&
                            b.stMin.y <= a.stMax.y && a.stMin.z <= b.stMax.z && b.stMin.z <= a.stMax.z;
            }
        frame = (frame + 1) % kFrames;
    }
    benchmark::DoNotOptimize(overlaps);
}

BENCHMARK(BM_Step_SweepAndPrune);
BENCHMARK(BM_Step_BulletAxisSweep);
BENCHMARK(BM_Step_BulletDbvt);
BENCHMARK(BM_Step_AllPairs);

// The overlapping pairs of the starting boxes, as each side counts them.
void CheckSameScene() {
    COL_st_SweepAndPrune* sap = OurBroadPhase();
    uint32_t ours = 0;
    // Every pair of entries below the high-water mark is asked once, and only a mask equal to the
    // overlapping state counts.
    for (uint32_t i = 1; i < sap->m_ulHighWater; ++i)
        for (uint32_t j = 0; j < i; ++j) ours += COL_fn_ucSweepPairMask(sap, i, j) == COL_k_SweepPairOverlapping;
    COL_fn_vDeleteSweepAndPrune(sap);
    btAxisSweep3 bp(btVector3(-10, -10, -10), btVector3(kWorld + 10, kWorld + 10, kWorld + 10), kBoxes + 8);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    const Scene& d = SceneData();
    for (int i = 0; i < kBoxes; ++i)
        bp.createProxy(Bt(d.start[size_t(i)].stMin), Bt(d.start[size_t(i)].stMax), BOX_SHAPE_PROXYTYPE, nullptr,
                       btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter, &dispatcher);
    // The counts are printed for comparison by eye and not checked, since Bullet's enlarged boxes
    // can add pairs.
    std::printf("overlapping pairs of the first frame: ours %u, btAxisSweep3 %d (it quantises boxes outwards)\n", ours,
                bp.getOverlappingPairCache()->getNumOverlappingPairs());
}

}  // namespace

int main(int argc, char** argv) {
    CheckSameScene();
    // One measurement of our step serves as the numerator of all three ratios.
    return RunBenchmarksWithRatios(argc, argv, {
        {"broad phase step, 4,096 boxes, 3% moving, vs btAxisSweep3", "BM_Step_SweepAndPrune", "BM_Step_BulletAxisSweep"},
        {"broad phase step, 4,096 boxes, 3% moving, vs btDbvtBroadphase", "BM_Step_SweepAndPrune", "BM_Step_BulletDbvt"},
        {"broad phase step, 4,096 boxes, 3% moving, vs all pairs", "BM_Step_SweepAndPrune", "BM_Step_AllPairs"},
    });
}
