// The spatial sound layer.
// - VPVS_Update of 64 volumetric objects with 8 followers each, the listener
//   walking through their areas, as a share of a 60 Hz frame. The objects'
//   requests go to a row that only counts them, so the time is the
//   volumetric layer's own: listener transform, activation, follower
//   placement on the outline and the records' positions.
// - One object's path search across rooms and doors on the built portal
//   table, against Boost.Graph's Dijkstra over the same graph.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/spatial/VPSP.h"

#if __has_include(<boost/graph/dijkstra_shortest_paths.hpp>)
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#endif

namespace {

// Two timings that share no state: a volumetric update over stubbed engine services, and a path
// search over a small building of rooms. For the first, BvWorld swaps in counting stubs, creates
// the objects and undoes it all in its destructor; the benchmark writes the listener's position to
// a global, which the listener callback hands to the layer. For the second, BpRooms owns the
// rooms, the doors and the built table, and the engine's search and the Boost one both take their
// geometry from it. main then pairs the results by their registered names.
constexpr uint32_t kBvObjects = 64;
constexpr uint32_t kBvFollowers = 8;

// Bumped by the row's request entries and passed to DoNotOptimize after the timed loop, so the
// counting stubs keep a visible effect.
uint64_t g_bvCalls = 0;
// The lambdas capture nothing, so they can serve as plain function pointers. The first answers 1
// to each request and the third answers true without counting.
const SND_tdstSoundApiTable kBvRow = {
    [](SND_tdhSoundObject, intptr_t, const SND_tdhEventRef&, uint32_t, float, uint32_t, uint32_t) {
        ++g_bvCalls;
        return int32_t(1);
    },
    [](int32_t, float, uint32_t) { ++g_bvCalls; },
    [](SND_tdhSoundObject, intptr_t) { return true; },
    [](SND_tdhSoundObject, intptr_t, float, uint32_t) { ++g_bvCalls; },
    [](SND_tdhSoundObject, intptr_t, float, uint32_t) { ++g_bvCalls; },
    [](SND_tdhSoundObject, intptr_t, float, uint32_t, const int32_t*, uint32_t) { ++g_bvCalls; },
    [](SND_tdhSoundObject, intptr_t, float, float, uint32_t) { ++g_bvCalls; },
};
// Global because the captureless lambda in bvServices has to reach it. BvWorld loads it before
// installing the services and resets it on the way out.
SNDObjectHandle g_bvEvent;
// The volumetric entries of the sound engine core's table: every object
// counts its calls on one row, and every editor id names the one event.
SND_st_CoreServices bvServices() {
    // Starts from a copy of the defaults, so the services that are not replaced below keep working
    // as usual.
    SND_st_CoreServices t = SND_k_stDefaultCoreServices;
    t.m_pfnGetSoundApiRow = [](bool) { return &kBvRow; };
    t.m_pfnGetEventOfEditorId = [](uint32_t) { return SND_tdhEventRef(g_bvEvent); };
    // Returns false and leaves both output words unwritten, so a caller must not read them.
    t.m_pfnGetTrackPositionModes = [](const SND_tdhEventRef&, uint32_t, uint32_t*, uint32_t*) { return false; };
    return t;
}

// The benchmark writes x and y before each update; z stays 0.
float g_bvListener[3] = {0, 0, 0};
const VPVS_tdstListenerCallbacks kBvListener = {
    [](float* p) { std::memcpy(p, g_bvListener, sizeof g_bvListener); },
    [](float* p) { p[0] = 1, p[1] = 0, p[2] = 0; },
};

// Objects stand on a row 20 apart; each game word is its x.
struct BvWorld {
    // The order matters: a fresh object manager comes first, then the event loaded into it, then
    // the services that hand this event out, and only then the volumetric layer and its objects.
    BvWorld() {
        SND_ObjectManagerBase::DestroyInstance();
        manager = SND_ObjectManagerBase::GetInstance();
        SND_fn_vInitTimer();
        SND_fn_vInitSoundObjectTypes();
        // A record is a 36-byte header with its kind at byte 32, followed by the body, here 100
        // bytes that start with the id, a 1 and an all-ones word. The rest stays zero.
        std::vector<uint8_t> rec(36 + 100, 0);
        const uint32_t kind = 0x10000000u, id = 0x10000001u, one = 1, none = 0xFFFFFFFFu;
        std::memcpy(&rec[32], &kind, 4);
        std::memcpy(&rec[36], &id, 4);
        std::memcpy(&rec[40], &one, 4);
        std::memcpy(&rec[44], &none, 4);
        g_bvEvent = manager->LoadHandle(id, rec.data(), uint32_t(rec.size()));
        // Installed before VPVS_Init and the creations below, so requests made while the objects
        // are being set up reach the counting row too.
        SND_g_stCoreServices = bvServices();
        VPVS_Init(&kBvListener);
        VPVS_tdstSpatialDesc desc = {};
        desc.pfnGetOrientation = [](void*, float* y, float* x) {
            x[0] = 1, x[1] = 0, x[2] = 0;
            y[0] = 0, y[1] = 1, y[2] = 0;
        };
        // The game word is not a pointer to anything: its integer value is the x coordinate.
        // Object 3 carries 60 and so stands at (60, 0, 0).
        desc.pfnGetPosition = [](void* game, float* p) {
            p[0] = float(reinterpret_cast<intptr_t>(game)), p[1] = 0, p[2] = 0;
        };
        type = VPVS_CreateSpatialType(&desc, nullptr, 0);
        // An irregular hexagon, 12 across.
        const float points[] = {-6, -2, -2, -6, 4, -5, 6, 1, 2, 6, -5, 3};
        // One editor id per follower. The value 1 is arbitrary, since the installed service
        // answers any id with the same event.
        std::vector<uint32_t> ids(kBvFollowers, 1);
        SNDVolumetricDesc d = {};
        d.ulPointCount = 6;
        d.pfPoints = points;
        d.fHeight = 8;
        d.lActivationShape = VPVS_k_lShapeSphere;
        // The outer size of 30 exceeds the spacing of 20, so the areas of neighbouring objects
        // overlap and the listener can be in several at once.
        d.a_fFollowerOuterSize[0] = 30;
        d.a_fFollowerInnerSize[0] = 25;
        d.ulFollowerCount = kBvFollowers;
        d.stFollowerEvents.ulKind = 1;
        d.stFollowerEvents.pulEditorIds = ids.data();
        d.lRandomFXEventId = -1;
        d.stParams.fFollowerDistance = 3;
        d.stParams.fFollowerSmoothing = 0.3f;
        d.fFollowerSpread = 0.5f;
        for (uint32_t i = 0; i < kBvObjects; ++i) {
            VPVS_tdstVolumetricCreation c = {&d, reinterpret_cast<void*>(intptr_t(i) * 20), type};
            // Counts successes only; the benchmark compares the total with kBvObjects before it
            // starts the clock.
            if (VPVS_CreateVolumetricObject(&c) != VPVS_k_hNoObject) ++created;
        }
    }
    // Undoes the constructor: the volumetric layer shuts down while the counting services are
    // still installed, and the event is unloaded while its manager still exists. The globals must
    // be left clean because the benchmark library may call the function several times to settle on
    // an iteration count, each time with a new world.
    ~BvWorld() {
        VPVS_Desinit();
        SND_g_stCoreServices = SND_k_stDefaultCoreServices;
        SND_fn_vDesInitSoundObjectTypes();
        g_bvEvent.Unload();
        g_bvEvent = SNDObjectHandle();
        SND_ObjectManagerBase::DestroyInstance();
    }
    SND_ObjectManagerBase* manager = nullptr;
    VPVS_tdstSpatialType* type = nullptr;
    uint32_t created = 0;
};

void BM_VolumetricUpdate(benchmark::State& state) {
    BvWorld world;
    // A world with fewer objects would give a time that looks good but measures less work, so the
    // run is skipped instead.
    if (world.created != kBvObjects) {
        state.SkipWithError("objects not created");
        return;
    }
    uint32_t step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The listener walks along the row and in and out of the areas.
        const float t = float(step++ % 4096) * 0.05f;
        // x grows by 0.15 per iteration up to 614.25 at step 4095, then step wraps and the walk
        // starts again at 0. Meanwhile y swings between -8 and 8.
        g_bvListener[0] = std::fmod(t * 3.f, float(kBvObjects) * 20.f);
        g_bvListener[1] = 8.f * std::sin(t);
        VPVS_Update();
    }
    // Wall time of the whole loop, including the small cost of moving the listener. A mean of 1 ms
    // per update gives 6 percent of a 60 Hz frame.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["frame_percent"] = 100.0 * seconds / double(state.iterations()) / (1.0 / 60.0);
    benchmark::DoNotOptimize(g_bvCalls);
}

// A 60 Hz frame, the peer of the update's share.
void BM_Frame60Hz(benchmark::State& state) {
    // Does no work: the reported time is the value set here, which counts only because the
    // benchmark is registered with UseManualTime.
    for (auto _ : state) state.SetIterationTime(1.0 / 60.0);
}

BENCHMARK(BM_VolumetricUpdate);
// The fixed count and manual time become part of the registered name, as
// /iterations:20/manual_time, and main must spell that suffix exactly.
BENCHMARK(BM_Frame60Hz)->UseManualTime()->Iterations(20);

// ---- One object's path search across rooms and doors ----
// A grid of rooms, each with a short wall inside, joined by doors; the
// object stands in the first room and the micro in the last. The search runs
// on the built portal table, as the propagation thread's does. The peer is
// Boost.Graph's Dijkstra over the same graph: the object, the doors and the
// micro, each edge weighed by the same distance.
class BpRooms {
public:
    // Builds lSide x lSide rooms of 10 x 10 in two passes, since a door needs both of its rooms to
    // exist. The table is built last, once the list of doors is complete.
    explicit BpRooms(int lSide) {
        const int n = lSide * lSide;
        for (int i = 0; i < n; ++i) {
            // The corner of room i. With lSide 4, room 5 is in column 1 of row 1, so its corner is
            // at (10, 10).
            const float fX = float(i % lSide) * 10.f, fY = float(i / lSide) * 10.f;
            // The zone description points into these buffers. When the outer vector grows, the
            // inner vectors are moved and keep their heap blocks, so addresses already handed out
            // stay valid.
            m_oNodeBytes.emplace_back(2 * SND_k_ulBinaryNodeSize);
            m_oSurfaceBytes.emplace_back(SND_k_ulBinarySurfaceSize);
            // The wall's two ends, at (4, 3) and (6, 7) from the room's corner; the single surface
            // below joins them.
            SND_fn_vPutBinaryNode(m_oNodeBytes.back().data(), 0, {0, fX + 4.f, fY + 3.f, 0, 0.f});
            SND_fn_vPutBinaryNode(m_oNodeBytes.back().data(), 1, {1, fX + 6.f, fY + 7.f, 0, 0.f});
            SND_fn_vPutBinarySurface(m_oSurfaceBytes.back().data(), 0, {0, 0, 0, 2});
            SNDZoneDescription d{};
            d.lZoneId = i;
            d.ulNodeCount = 2;
            d.pNodes = m_oNodeBytes.back().data();
            d.ulSurfaceCount = 1;
            d.pSurfaces = m_oSurfaceBytes.back().data();
            d.fTop = 3.f;
            d.lTopZoneId = d.lBottomZoneId = -1;
            // Held by pointer so that a zone's address survives growth of the vector; doors,
            // object and micro refer to zones by raw pointer.
            m_oZones.push_back(std::make_unique<SNDZone>());
            m_oZones.back()->InitFromDescription(d, nullptr, 1e30f, nullptr);
        }
        // Each room joins only its right and its next-row neighbour, so a door is made once. That
        // gives 2 * lSide * (lSide - 1) doors: 24 for 4 and 112 for 8.
        for (int i = 0; i < n; ++i) {
            const float fX = float(i % lSide) * 10.f, fY = float(i / lSide) * 10.f;
            if (i % lSide + 1 < lSide) join(i, i + 1, fX + 10.f, fY + 4.f, fX + 10.f, fY + 6.f);
            if (i / lSide + 1 < lSide) join(i, i + lSide, fX + 4.f, fY + 10.f, fX + 6.f, fY + 10.f);
        }
        m_oTable.Build(m_oPortals);
        SNDZone* pFirst = m_oZones.front().get();
        SNDZone* pLast = m_oZones.back().get();
        m_oObject.MoveTo(1.f, 1.f);
        // The zone is set by hand on both the descriptor and its node, here and for the micro, as
        // MoveTo is given coordinates only.
        m_oObject.m_pZone = pFirst;
        m_oObject.m_oNode.m_pZone = pFirst;
        m_oMicro.MoveTo(float(lSide) * 10.f - 1.f, float(lSide) * 10.f - 1.f);
        m_oMicro.m_pZone = pLast;
        m_oMicro.m_oNode.m_pZone = pLast;
    }
    // Paths and table are let go here, while the doors and zones are still alive; the members are
    // destroyed only after this body.
    ~BpRooms() {
        VPSP_fn_vClearPath(&m_oObject.m_oFirst);
        VPSP_fn_vClearPath(&m_oObject.m_oSecond);
        m_oTable.Release();
        m_oPortals.Clear();
    }
    // The answer is read from the object's first path, not from the search's return value. A
    // length that is not below SND_k_fPropagationInfinity means no path.
    float search() {
        VPSP_tdstSearchContext c;
        c.pMicro = &m_oMicro;
        c.pTable = &m_oTable;
        VPSP_fn_lSearchObjectPaths(c, &m_oObject);
        return m_oObject.m_oFirst.fLength;
    }
    const CPointerVector<SNDPortal*>& portals() const { return m_oPortals; }
    SoundObjectDesc& object() { return m_oObject; }
    SoundMicroDesc& micro() { return m_oMicro; }

private:
    // Makes one door between rooms a and b. m_oOwned owns it, while both zones and the flat list
    // hold raw pointers. Its last argument is the count after the push, so numbering starts at 1.
    void join(int a, int b, float x1, float y1, float x2, float y2) {
        m_oOwned.push_back(std::make_unique<SNDPortal>());
        SNDPortal* p = m_oOwned.back().get();
        p->Init(m_oZones[size_t(a)].get(), m_oZones[size_t(b)].get(), x1, y1, x2, y2, 3.f, 0.f,
                int32_t(m_oOwned.size()));
        m_oZones[size_t(a)]->m_oPortals.Append(p);
        m_oZones[size_t(b)]->m_oPortals.Append(p);
        m_oPortals.Append(p);
    }

    // Members die in reverse order of declaration, so doors go before the zones they join, and
    // zones before the bytes they were described from.
    std::vector<std::vector<uint8_t>> m_oNodeBytes, m_oSurfaceBytes;
    std::vector<std::unique_ptr<SNDZone>> m_oZones;
    std::vector<std::unique_ptr<SNDPortal>> m_oOwned;
    CPointerVector<SNDPortal*> m_oPortals;
    SNDPortalPathTable m_oTable;
    SoundObjectDesc m_oObject;
    SoundMicroDesc m_oMicro;
};

void BM_ObjectPathSearch(benchmark::State& state) {
    BpRooms oRooms(int(state.range(0)));
    // One untimed search proves the rooms are connected. Writing the test as a negated less-than
    // also rejects a NaN length.
    if (!(oRooms.search() < SND_k_fPropagationInfinity)) {
        state.SkipWithError("no path between the object and the micro");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(oRooms.search());
    state.counters["portals"] = double(oRooms.portals().GetCount());
}

#if __has_include(<boost/graph/dijkstra_shortest_paths.hpp>)
void BM_BoostObjectPath(benchmark::State& state) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, float>>;
    BpRooms oRooms(int(state.range(0)));
    const CPointerVector<SNDPortal*>& oPortals = oRooms.portals();
    const uint32_t n = oPortals.GetCount();
    // Doors take vertices 0 to n - 1, then come the object and the micro: with 24 doors these are
    // 24 and 25. Edges mix the loop index with m_lTableIndex, so door i of the list must have
    // table index i.
    const uint32_t ulObject = n, ulMicro = n + 1;
    Graph g(n + 2);
    for (uint32_t i = 0; i < n; ++i) {
        CPointerVector<SNDPortal*> oNeighbours;
        oPortals[i]->CollectNeighbours(&oNeighbours, nullptr);
        for (uint32_t k = 0; k < oNeighbours.GetCount(); ++k)
            boost::add_edge(i, uint32_t(oNeighbours[k]->m_lTableIndex), oPortals[i]->GetDistanceTo(oNeighbours[k]), g);
    }
    SNDZone* pFirst = oRooms.object().m_pZone;
    SNDZone* pLast = oRooms.micro().m_pZone;
    // The object has only outgoing edges and the micro only incoming ones, so no route can pass
    // through either of them midway.
    for (uint32_t i = 0; i < pFirst->m_oPortals.GetCount(); ++i) {
        SNDPortal* p = pFirst->m_oPortals[i];
        boost::add_edge(ulObject, uint32_t(p->m_lTableIndex), oRooms.object().m_oNode.Distance(p->m_oCentre), g);
    }
    for (uint32_t i = 0; i < pLast->m_oPortals.GetCount(); ++i) {
        SNDPortal* p = pLast->m_oPortals[i];
        boost::add_edge(uint32_t(p->m_lTableIndex), ulMicro, oRooms.micro().m_oNode.Distance(p->m_oCentre), g);
    }
    // Graph and result arrays are prepared outside the timed loop, matching the engine's search,
    // which also starts from a table already built.
    std::vector<float> oDistances(n + 2);
    std::vector<Graph::vertex_descriptor> oPredecessors(n + 2);
    for (auto _ : state) {
        boost::dijkstra_shortest_paths(g, ulObject,
                                       boost::predecessor_map(oPredecessors.data()).distance_map(oDistances.data()));
        benchmark::DoNotOptimize(oDistances[ulMicro]);
    }
}
BENCHMARK(BM_BoostObjectPath)->Arg(4)->Arg(8);
#endif

BENCHMARK(BM_ObjectPathSearch)->Arg(4)->Arg(8);

}  // namespace

// The names must match the registered ones, argument included. The 24 and 112 in the labels are
// the door counts for sides 4 and 8.
int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"volumetric update (64 objects x 8 followers)/60 Hz frame", "BM_VolumetricUpdate",
          "BM_Frame60Hz/iterations:20/manual_time"},
         {"one object's path search, 24 portals (Boost.Graph Dijkstra)", "BM_ObjectPathSearch/4",
          "BM_BoostObjectPath/4"},
         {"one object's path search, 112 portals (Boost.Graph Dijkstra)", "BM_ObjectPathSearch/8",
          "BM_BoostObjectPath/8"}});
}
