// Impact marks against their physical limits: the point adder on marks well
// inside a large triangle (basis, corners, shade, the crowding walk over 5
// older marks) against a plain loop computing the same corners and colours;
// the vertex pass of 500 quads (2,000 vertices) against memcpy of the 96,000
// bytes it writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GFX/GFX_Visual.h"
#include "engine/GraphicDRiVer/IMP/IMP_Impacts.h"
#include "engine/collision2d/COL_CollisionModel.h"
#include "engine/objects/record/OBJ_Record.h"
#include "engine/physics/COL_CollisionMesh.h"
#include "engine/physics/PHY_Reports.h"
#include "engine/physics/PHY_TriList.h"
#include "platform/physx/physx.h"
#include "platform/physx/physx_cooking.h"
#include "platform/window/window.h"

namespace {

// One large triangle, cooked, on an object with a visual.
struct BenchSurface {
    // Builds the surface in dependency order: the SDK first, then the cooked mesh, then the chain
    // from shape through list, element, entry and model to the object's collision record. The
    // links are addresses of this struct's own members, so a copied or moved BenchSurface would
    // still point into the old one.
    BenchSurface() {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr);
        NxInitCooking();
        // The corners run counter-clockwise seen from +z: edges (2000, 0) and (1000, 2000) have
        // the cross product +4,000,000, which agrees with the hit normal {0, 0, 1} used below.
        static const float points[] = {-1000, -1000, 0, 1000, -1000, 0, 0, 1000, 0};
        static const NxU32 triangles[] = {0, 1, 2};
        NxTriangleMeshDesc desc;
        desc.numVertices = 3;
        desc.numTriangles = 1;
        // 12 bytes is three floats per point here, and three 32-bit indices per triangle on the
        // next line.
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = points;
        desc.triangles = triangles;
        NxMemoryStream stream;
        NxCookTriangleMesh(desc, stream);
        shape.meshData = sdk->createTriangleMesh(stream);
        list.po_ShapeDesc = &shape;
        element.m_poTriList = &list;
        entries[0] = &element;
        model.m_uwEntryCount = 1;
        model.m_ppvEntries = entries;
        collision.pstModel = &model;
        // The member has no initialiser, so it is cleared before the fields below are set;
        // clearing it later would wipe them.
        std::memset(&object, 0, sizeof object);
        // The three flags go with the three pointers set below: transform, visual and collision
        // object.
        object.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Visual | OBJ_k_Id_CollisionObject;
        object.m_pvTransform = &position;
        object.m_pstCollisionObject = &collision;
        visual = GFX_fn_pstCreateVisual();
        // Object and visual share one position at the origin, without rotation, so hit coordinates
        // are also coordinates relative to the object.
        visual->m_pvTransform = &position;
        visual->m_ulFlags |= GFX_k_VisualPositionOnly;
        visual->m_ucSeenCountdown = 255;
        visual->m_uwFadeProduct = 65025;
        object.m_pstVisual = visual;
    }
    NxPhysicsSDK* sdk = nullptr;
    NxTriangleMeshShapeDesc shape;
    PHY_cl_TriList list{};
    COL_st_CollisionMesh element{};
    void* entries[1] = {};
    COL_st_CollisionModel model{};
    OBJ_st_CollisionObject collision{};
    MATH_st_Vector position{0, 0, 0};
    OBJ_cl_GameObject object;
    GFX_st_Visual* visual = nullptr;
};

// Built on the first call and kept until the process ends. Both engine benchmarks hang their marks
// on this one visual, so each must empty its chain before it destroys its manager.
BenchSurface& Surface() {
    static BenchSurface* s = new BenchSurface();
    return *s;
}

constexpr uint32_t kMarks = 64;

// Times 64 additions per iteration. The hit is filled in by hand, so no raycast enters the
// measurement, and just its impact point changes between additions.
void BM_PointMarks_Engine(benchmark::State& state) {
    BenchSurface& s = Surface();
    IMP_g_pstManager = IMP_fn_pstCreateManager();
    const int32_t type = IMP_fn_lGetImpactType(IMP_g_pstManager, nullptr, 1.0f, 0.0f, 10.0f, 1.0f, 0, 0);
    PHY_st_RaycastHit hit{};
    hit.m_stNormal = {0, 0, 1};
    hit.m_poObject = &s.object;
    hit.m_fDistance = 10.0f;
    hit.m_ucFlags = PHY_k_HitValid;
    // Five older marks of the type near each spot: the crowding walk reads them.
    for (uint32_t i = 0; i < 5; ++i) {
        hit.m_stImpact = {float(i) * 30.0f, 0, 0};
        IMP_fn_ulAddImpactAtHit(IMP_g_pstManager, &hit, type, 0, nullptr);
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < kMarks; ++i) {
            // An 8 by 8 grid with a step of 4: i = 13 gives x = 20, y = 104. The last row is at y
            // = 128, where the triangle still reaches 436 to either side, far beyond the largest x
            // of 28.
            hit.m_stImpact = {float(i % 8) * 4.0f, float(i / 8) * 4.0f + 100.0f, 0};
            benchmark::DoNotOptimize(IMP_fn_ulAddImpactAtHit(IMP_g_pstManager, &hit, type, 0, nullptr));
        }
        state.PauseTiming();
        // Untimed: takes marks off the head until five are live again, so the count doesn't grow
        // from one iteration to the next. The head is read again after each removal because the
        // removed index is no longer valid.
        for (int32_t head = s.visual->m_lImpactChain; head >= 0 && IMP_g_pstManager->m_ulLive > 5;
             head = s.visual->m_lImpactChain)
            IMP_fn_vRemoveImpact(IMP_g_pstManager, head);
        state.ResumeTiming();
    }
    // Must come before the manager is destroyed, as the visual outlives it and would keep an index
    // into its records.
    IMP_fn_vRemoveImpactChain(s.visual->m_lImpactChain);
    IMP_fn_vDestroyManager(IMP_g_pstManager);
    state.SetItemsProcessed(state.iterations() * int64_t(kMarks));
}

// The baseline: same grid, with corners one unit from the centre and none of the engine's lookups.
// The output is allocated outside the timed loop.
void BM_PointMarks_PlainLoop(benchmark::State& state) {
    std::vector<IMP_st_ImpactVertex> out(4 * kMarks);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kMarks; ++i) {
            const float cx = float(i % 8) * 4.0f, cy = float(i / 8) * 4.0f + 100.0f;
            const float corners[4][2] = {{cx - 1, cy + 1}, {cx + 1, cy + 1}, {cx + 1, cy - 1}, {cx - 1, cy - 1}};
            const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
            for (uint32_t k = 0; k < 4; ++k) {
                // Four vertices per mark: mark 13 fills 52 to 55, starting with the corner (19,
                // 105).
                IMP_st_ImpactVertex& v = out[4 * i + k];
                v.m_afPosition[0] = corners[k][0];
                v.m_afPosition[1] = corners[k][1];
                v.m_afPosition[2] = 0.0f;
                v.m_ulColor = 0x00FF0000u;
                v.m_fU = uv[k][0];
                v.m_fV = uv[k][1];
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMarks));
}

// The benchmark library may call a benchmark function several times while it settles the iteration
// count, so the window and driver are created on the first call and later calls return at once. A
// failed creation is not reported here; it shows when the vertex pass has written nothing.
void StartDevice() {
    static bool started = false;
    if (started) return;
    started = true;
    WNDCLASSEXA c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "bench_impacts";
    RegisterClassExA(&c);
    HWND window = CreateWindowExA(0, "bench_impacts", "bench_impacts", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
                                  nullptr, nullptr, nullptr, nullptr);
    GDRV_fn_vSetSettingsPath("/nonexistent/kolm_bench_impacts.ini");
    GDRV_fn_bCreateDriver(window, 1, 800, 600);
}

void BM_VertexPass_Engine(benchmark::State& state) {
    StartDevice();
    GFX_st_Visual* owner = Surface().visual;
    IMP_g_pstManager = IMP_fn_pstCreateManager();
    const int32_t type = IMP_fn_lGetImpactType(IMP_g_pstManager, nullptr, 1.0f, 0.0f, 1e9f, 1.0f, 0, 0);
    // 333 quads at six vertices each, two triangles, make the 1,998 vertices named in main.
    for (uint32_t i = 0; i < 333; ++i) {
        const int32_t r = IMP_fn_lAllocImpact(IMP_g_pstManager, owner, type, true, 0);
        IMP_st_ImpactPolygon* p = IMP_fn_pstAllocPolygon(IMP_g_pstManager, r, IMP_k_PolygonQuad);
        // All four corners lie at the origin; the loop times building vertices and makes no draw
        // call itself.
        std::memset(p->m_astVertices, 0, sizeof p->m_astVertices);
        for (IMP_st_ImpactVertex& v : p->m_astVertices) v.m_ulColor = 0x00FF0000u;
    }
    for (auto _ : state) IMP_fn_vBuildImpactVertices(0.0f);
    // Without this check a pass that wrote nothing would be reported as a very fast one.
    if (IMP_g_pstManager->m_ulWritten == 0) state.SkipWithError("no device buffer");
    IMP_fn_vRemoveImpactChain(owner->m_lImpactChain);
    IMP_fn_vDestroyManager(IMP_g_pstManager);
    state.SetBytesProcessed(state.iterations() * int64_t(IMP_k_BufferBytes));
}

// Constructing the vectors writes both buffers, so the first touch of their memory falls outside
// the timed loop.
void BM_VertexPass_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(IMP_k_BufferBytes, 1), to(IMP_k_BufferBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(IMP_k_BufferBytes));
}

// Registration uses the function's name as the benchmark's name, which main repeats as text;
// rename both together.
BENCHMARK(BM_PointMarks_Engine);
BENCHMARK(BM_PointMarks_PlainLoop);
BENCHMARK(BM_VertexPass_Engine);
BENCHMARK(BM_VertexPass_Memcpy);

}  // namespace

// Each entry holds a title, the engine benchmark and the baseline it is compared with, in that
// order.
int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"64 point marks inside their triangle against a plain loop of their corners and colours",
         "BM_PointMarks_Engine", "BM_PointMarks_PlainLoop"},
        {"the vertex pass of 333 quads (1,998 vertices) against memcpy of 96,000 bytes", "BM_VertexPass_Engine",
         "BM_VertexPass_Memcpy"},
    });
}
