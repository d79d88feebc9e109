// Path searches across generated maps of square holes of 6 x 6 in a grid of
// 12: a 100 x 100 area with 8 x 8 holes (260 outline corners), and a
// 606 x 606 area with 50 x 50 holes less the last one (10,000 outline
// corners). Three searches each, corner to corner and side to side within
// the first 100 x 100: ours (the time-sliced A* over the network's way
// points, run to its end) against Detour's findPath and findStraightPath on
// the navigation mesh that Recast builds from the same area. The program
// prints each way it finds, so that a run shows what the searches return.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/navigation/NAV.h"

namespace {

constexpr float kFirst = 6.0f, kHole = 6.0f, kPitch = 12.0f;

// A square area with holes on a grid, the last `missing` holes left out.
struct HoleGrid {
    int holes;     // per side
    int missing;
    float Side() const { return kFirst + kPitch * float(holes - 1) + kHole + kFirst; }
    bool Has(int i, int j) const { return i * holes + j < holes * holes - missing; }
};
constexpr HoleGrid kSmall{8, 0}, kLarge{50, 1};
// Way points stand this far from each corner, diagonally into the area.
constexpr float kClearance = 0.5f;

struct Trip {
    MATH_st_Vector from, to;
};
const Trip kTrips[] = {{{1, 1, 0}, {99, 99, 0}}, {{1, 99, 0}, {99, 1, 0}}, {{50, 1, 0}, {51, 99, 0}}};

// ---- Ours: a navshape whose network holds the area and its holes ---------------------------------

struct OurMap {
    NAV_st_Navshape* navshape = nullptr;
    NAV_st_Network* network = nullptr;
    NAV_st_NavObject* nav = nullptr;

    explicit OurMap(const HoleGrid& grid) {
        const float side = grid.Side();
        std::vector<std::vector<MATH_st_Vector>> contours{{{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}};
        for (int i = 0; i < grid.holes; ++i)
            for (int j = 0; j < grid.holes; ++j) {
                if (!grid.Has(i, j)) continue;
                const float x = kFirst + kPitch * float(i), y = kFirst + kPitch * float(j);
                contours.push_back({{x, y, 0}, {x, y + kHole, 0}, {x + kHole, y + kHole, 0}, {x + kHole, y, 0}});
            }
        navshape = NAV_fn_poNewNavshape();
        navshape->m_uwFlags |= NAV_k_NavshapeClosed | NAV_k_NavshapeOwnsNetwork;
        network = NAV_fn_pstNewNetwork();
        navshape->m_pvNetworkOrNavshape = network;
        BAS_fn_vSetCapacity(&navshape->m_stElements, uint32_t(4 * contours.size()));
        for (size_t c = 0; c < contours.size(); ++c)
            for (size_t k = 0; k < 4; ++k) {
                const MATH_st_Vector& p = contours[c][k];
                const MATH_st_Vector& prev = contours[c][(k + 3) % 4];
                const MATH_st_Vector& next = contours[c][(k + 1) % 4];
                // Into the area: along both edges away from the corner, for
                // the outer square inwards, for a hole outwards.
                const float sign = c == 0 ? 1.0f : -1.0f;
                const float dx = (prev.x - p.x) + (next.x - p.x), dy = (prev.y - p.y) + (next.y - p.y);
                const float l = std::sqrt(dx * dx + dy * dy);
                NAV_st_NavshapeCorner corner{};
                corner.stPosition = p;
                const MATH_st_Vector w{p.x + sign * kClearance * dx / l, p.y + sign * kClearance * dy / l, 0};
                corner.astWayPoints[0] = corner.astWayPoints[1] = corner.astWayPoints[2] = w;
                BAS_fn_ulPushValue(&navshape->m_stElements, &corner);
            }
        NAV_fn_pPushValue<NAV_k_Bytes4>(&network->m_stListedNavshapes, navshape);
        NAV_st_ContourSet* element = NAV_fn_pstAddElementSet(network);
        uint32_t index = 0;
        for (const std::vector<MATH_st_Vector>& c : contours) {
            std::vector<NAV_st_OutlineEntry> entries;
            for (size_t k = 0; k < c.size(); ++k)
                entries.push_back({reinterpret_cast<uintptr_t>(BAS_fn_pGetElement(&navshape->m_stElements, index++)), 1});
            NAV_fn_vAddContour(&network->m_stOwnSet, c.data(), entries.data(), uint32_t(c.size()));
            NAV_fn_vAddContour(element, c.data(), entries.data(), uint32_t(c.size()));
        }
        nav = NAV_fn_poNewNavObject();
    }
    ~OurMap() {
        NAV_fn_vDeleteNavObject(nav, nullptr);
        NAV_fn_vReleaseNavshape(navshape);
    }
    // The way points of one search run to its end; 0 when it failed.
    uint32_t Search(const Trip& t) {
        NAV_fn_vClearPath(nav);
        // A found path drops the object's step budget to 1 (ten steps a call),
        // which suits a game's frames but would time the per-call set-up over
        // and over: every search here runs with the full budget.
        nav->m_ucStepBudget = 255;
        NAV_st_Place place{};
        place.ulKind = NAV_k_PlacePoint;
        place.pstNetwork = network;
        place.stPosition = t.from;
        const NAV_st_Goal goal{t.to, t.to, network};
        nav->m_pstPathSearch = NAV_fn_pstNewPathSearch();
        NAV_fn_vInitPathSearch(nav->m_pstPathSearch, &place, &goal);
        NAV_fn_vStoreSearchState(nav);
        for (int frame = 0; frame < 100000 && NAV_fn_ulGetSearchState(nav) == NAV_k_PathSearching; ++frame)
            NAV_fn_ulRunPathSearch(nav);
        return nav->m_ulPathState == NAV_k_PathFound ? nav->m_stWayPoints.m_ulCount : 0;
    }
};

// ---- Detour: a navigation mesh that Recast builds from the same area ---------------------------

struct DetourMap {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;

    explicit DetourMap(const HoleGrid& grid) {
        // The free cells between the holes' edges, two triangles each, in
        // Recast's frame (y up: our (x, y) is its (x, z)).
        std::vector<float> cuts{0};
        for (int i = 0; i < grid.holes; ++i) {
            cuts.push_back(kFirst + kPitch * float(i));
            cuts.push_back(kFirst + kPitch * float(i) + kHole);
        }
        cuts.push_back(grid.Side());
        // Cell k spans cuts[k] .. cuts[k + 1]; the odd ones lie over holes.
        auto inHole = [&grid](size_t i, size_t j) {
            return i % 2 == 1 && j % 2 == 1 && grid.Has(int(i / 2), int(j / 2));
        };
        std::vector<float> verts;
        std::vector<int> tris;
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            for (size_t j = 0; j + 1 < cuts.size(); ++j) {
                if (inHole(i, j)) continue;
                const int base = int(verts.size() / 3);
                for (auto [x, z] : {std::pair{cuts[i], cuts[j]}, {cuts[i], cuts[j + 1]}, {cuts[i + 1], cuts[j + 1]},
                                    {cuts[i + 1], cuts[j]}})
                    verts.insert(verts.end(), {x, 0.0f, z});
                tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        const int nverts = int(verts.size() / 3), ntris = int(tris.size() / 3);
        rcContext ctx(false);
        rcConfig cfg{};
        cfg.cs = 0.25f;
        cfg.ch = 0.2f;
        cfg.walkableSlopeAngle = 45.0f;
        cfg.walkableHeight = int(std::ceil(2.0f / cfg.ch));
        cfg.walkableClimb = int(std::floor(0.9f / cfg.ch));
        cfg.walkableRadius = int(std::ceil(kClearance / cfg.cs));
        cfg.maxEdgeLen = int(12.0f / cfg.cs);
        cfg.maxSimplificationError = 1.3f;
        cfg.minRegionArea = 8 * 8;
        cfg.mergeRegionArea = 20 * 20;
        cfg.maxVertsPerPoly = 6;
        cfg.detailSampleDist = 6.0f * cfg.cs;
        cfg.detailSampleMaxError = cfg.ch;
        rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
        cfg.bmax[1] += 1.0f;
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcHeightfield* hf = rcAllocHeightfield();
        rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        std::vector<unsigned char> areas(size_t(ntris), 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris, areas.data());
        rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *hf, cfg.walkableClimb);
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
        rcFreeHeightField(hf);
        rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet* cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;
        dtNavMeshCreateParams params{};
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.detailMeshes = dmesh->meshes;
        params.detailVerts = dmesh->verts;
        params.detailVertsCount = dmesh->nverts;
        params.detailTris = dmesh->tris;
        params.detailTriCount = dmesh->ntris;
        params.walkableHeight = 2.0f;
        params.walkableRadius = kClearance;
        params.walkableClimb = 0.9f;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        const bool made = dtCreateNavMeshData(&params, &data, &size);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
        if (!made) return;
        mesh = dtAllocNavMesh();
        mesh->init(data, size, DT_TILE_FREE_DATA);
        query = dtAllocNavMeshQuery();
        query->init(mesh, 4096);
        filter.setIncludeFlags(0xFFFF);
    }
    ~DetourMap() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
    // The corners of the straight path; 0 when there is none.
    int Search(const Trip& t) {
        if (!query) return 0;
        const float from[3] = {t.from.x, 0.0f, t.from.y}, to[3] = {t.to.x, 0.0f, t.to.y}, extents[3] = {2, 4, 2};
        dtPolyRef a = 0, b = 0;
        float na[3], nb[3];
        query->findNearestPoly(from, extents, &filter, &a, na);
        query->findNearestPoly(to, extents, &filter, &b, nb);
        dtPolyRef path[512];
        int count = 0;
        query->findPath(a, b, na, nb, &filter, path, &count, 512);
        float straight[3 * 256];
        unsigned char flags[256];
        dtPolyRef refs[256];
        int corners = 0;
        query->findStraightPath(na, nb, path, count, straight, flags, refs, &corners, 256);
        return corners;
    }
};

struct Maps {
    OurMap ours;
    DetourMap detour;
    explicit Maps(const HoleGrid& grid) : ours(grid), detour(grid) {}
};
Maps* g_small;
Maps* g_large;

void BM_PathSearch_Ours(benchmark::State& state, Maps** maps) {
    for (auto _ : state)
        for (const Trip& t : kTrips) benchmark::DoNotOptimize((*maps)->ours.Search(t));
}

void BM_PathSearch_Detour(benchmark::State& state, Maps** maps) {
    for (auto _ : state)
        for (const Trip& t : kTrips) benchmark::DoNotOptimize((*maps)->detour.Search(t));
}

BENCHMARK_CAPTURE(BM_PathSearch_Ours, small, &g_small);
BENCHMARK_CAPTURE(BM_PathSearch_Detour, small, &g_small);
BENCHMARK_CAPTURE(BM_PathSearch_Ours, large, &g_large);
BENCHMARK_CAPTURE(BM_PathSearch_Detour, large, &g_large);

// Both find their way on every trip, or the comparison means nothing. Our
// way is printed place by place: kind, running corner index, position.
bool CheckTrips(const char* name, Maps* maps) {
    for (const Trip& t : kTrips) {
        const uint32_t a = maps->ours.Search(t);
        const int b = maps->detour.Search(t);
        const NAV_st_NavObject* nav = maps->ours.nav;
        std::printf("%s: trip (%.0f, %.0f) -> (%.0f, %.0f): ours %u way points (%u steps, %u nodes), Detour %d corners\n",
                    name, double(t.from.x), double(t.from.y), double(t.to.x), double(t.to.y), a, nav->m_ulStepCount,
                    nav->m_pstPathSearch ? nav->m_pstPathSearch->stNodes.m_ulCount : 0u, b);
        for (uint32_t i = 0; i < a; ++i) {
            const NAV_st_WayPoint* w = BAS_fn_pGetElement(&maps->ours.nav->m_stWayPoints, i);
            std::printf("  %u %u %.9g %.9g\n", w->ulKind, w->ulKind == 1 ? unsigned(w->ulCorner) : 0u,
                        double(w->stPosition.x), double(w->stPosition.y));
        }
        if (a == 0 || b == 0) {
            std::printf("a search failed: no comparison\n");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Maps small(kSmall), large(kLarge);
    g_small = &small;
    g_large = &large;
    if (!CheckTrips("64 holes", &small) || !CheckTrips("10,000 corners", &large)) return 1;
    return RunBenchmarksWithRatios(argc, argv, {
        {"path searches over 64 holes (three trips)", "BM_PathSearch_Ours/small", "BM_PathSearch_Detour/small"},
        {"path searches over 10,000 corners (three trips)", "BM_PathSearch_Ours/large", "BM_PathSearch_Detour/large"},
    });
}
