// A view's culling of 4,096 small objects through the world quadtree (one
// classification of the cells, then one block query per object and a frustum
// test of its own only for the objects whose block is cut) against a frustum
// test of every object's box. The camera turns a little every frame, so the
// classification finds changed cells each time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/world/WOR_Scene.h"
#include "engine/foundation/records/world/WOR_Record.h"

namespace {

constexpr int kQbObjectCount = 4096;
constexpr int kQbViewCount = 16;

struct QbScene {
    std::unique_ptr<WOR_cl_World> world{new WOR_cl_World()};
    std::vector<GEO_st_Box> boxes;
    std::vector<uint32_t> links;
    MATH_st_Matrix cameras[kQbViewCount];
    GDRV_st_Frustum views[kQbViewCount];
};

// The plane through point p with inward normal n.
void QbPlane(float* plane, float nx, float ny, float nz, float px, float py, float pz) {
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    plane[0] = nx / len;
    plane[1] = ny / len;
    plane[2] = nz / len;
    plane[3] = -(plane[0] * px + plane[1] * py + plane[2] * pz);
}

// A camera at (x, y, 40) looking along the heading (radians) over the ground,
// 60 degrees wide, 30 degrees high, from 1 to 900 units.
void QbBuildView(GDRV_st_Frustum* f, MATH_st_Matrix* camera, float x, float y, float heading) {
    const float z = 40.0f, half = 0.5236f, halfUp = 0.2618f;
    const float fx = std::cos(heading), fy = std::sin(heading);
    const float rx = fy, ry = -fx;  // the camera's right
    // Side planes: the forward direction turned inwards by the half-angle.
    const float c = std::cos(half), s = std::sin(half);
    QbPlane(f->m_astPlanes[0], -rx * c + fx * s, -ry * c + fy * s, 0, x, y, z);  // right
    QbPlane(f->m_astPlanes[1], rx * c + fx * s, ry * c + fy * s, 0, x, y, z);    // left
    const float cu = std::cos(halfUp), su = std::sin(halfUp);
    QbPlane(f->m_astPlanes[2], fx * su, fy * su, -cu, x, y, z);              // top
    QbPlane(f->m_astPlanes[3], fx * su, fy * su, cu, x, y, z);               // bottom
    QbPlane(f->m_astPlanes[4], fx, fy, 0, x + fx, y + fy, z);                // near
    QbPlane(f->m_astPlanes[5], -fx, -fy, 0, x + 900 * fx, y + 900 * fy, z);  // far
    *camera = MATH_st_Matrix{};
    camera->T = {x, y, z};
    f->m_pstCameraMatrix = camera;
}

QbScene& QbTheScene() {
    static QbScene* scene = [] {
        auto* s = new QbScene();
        COL_fn_vCreateQuadTree(s->world.get());
        COL_fn_vRequestQuadTreeBounds(s->world.get());
        COL_fn_vApplyQuadTreeResize(s->world->m_pstQuadTree);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> at(-1150.0f, 1150.0f), size(0.5f, 6.0f), height(-5.0f, 60.0f);
        for (int i = 0; i < kQbObjectCount; ++i) {
            const float x = at(rng), y = at(rng), z = height(rng);
            const GEO_st_Box box{{x, y, z}, {x + size(rng), y + size(rng), z + size(rng)}};
            s->boxes.push_back(box);
            s->links.push_back(COL_fn_ulPlaceInQuadTree(COL_k_QuadLinkStale, s->world->m_pstQuadTree, false, &box));
        }
        for (int v = 0; v < kQbViewCount; ++v)
            QbBuildView(&s->views[v], &s->cameras[v], -200.0f, -700.0f, 1.2f + 0.02f * float(v));
        return s;
    }();
    return *scene;
}

int QbCullWithTree(QbScene& s, int frame) {
    GDRV_st_Frustum* view = &s.views[frame % kQbViewCount];
    COL_fn_vClassifyQuadTree(s.world->m_pstQuadTree, 0, view, 5000.0f);
    int seen = 0;
    for (int i = 0; i < kQbObjectCount; ++i) {
        const uint8_t cls = COL_fn_ucQuadTreeVisibility(s.world->m_pstQuadTree, 0, s.links[i]);
        if (cls == COL_k_QuadInside)
            ++seen;
        else if (cls == COL_k_QuadCut)
            seen += GDRV_fn_ulTestBoxesInFrustum(&s.boxes[i].stMin.x, &s.boxes[i].stMax.x, view->m_astPlanes) !=
                    GDRV_k_BoxOutside;
    }
    return seen;
}

int QbCullEachObject(QbScene& s, int frame) {
    const GDRV_st_Frustum* view = &s.views[frame % kQbViewCount];
    int seen = 0;
    for (int i = 0; i < kQbObjectCount; ++i)
        seen += GDRV_fn_ulTestBoxesInFrustum(&s.boxes[i].stMin.x, &s.boxes[i].stMax.x, view->m_astPlanes) !=
                GDRV_k_BoxOutside;
    return seen;
}

void BM_View_QuadTree(benchmark::State& state) {
    QbScene& s = QbTheScene();
    int frame = 0;
    for (auto _ : state) benchmark::DoNotOptimize(QbCullWithTree(s, frame++));
}
void BM_View_PerObjectFrustum(benchmark::State& state) {
    QbScene& s = QbTheScene();
    int frame = 0;
    for (auto _ : state) benchmark::DoNotOptimize(QbCullEachObject(s, frame++));
}
BENCHMARK(BM_View_QuadTree);
BENCHMARK(BM_View_PerObjectFrustum);

// The tree may keep an object whose block touches the view, but never drops
// one that the object's own test sees.
void QbCheckNoObjectLost() {
    QbScene& s = QbTheScene();
    for (int v = 0; v < kQbViewCount; ++v) {
        GDRV_st_Frustum* view = &s.views[v];
        COL_fn_vClassifyQuadTree(s.world->m_pstQuadTree, 0, view, 5000.0f);
        int own = 0;
        for (int i = 0; i < kQbObjectCount; ++i) {
            const bool seen = GDRV_fn_ulTestBoxesInFrustum(&s.boxes[i].stMin.x, &s.boxes[i].stMax.x,
                                                           view->m_astPlanes) != GDRV_k_BoxOutside;
            own += seen;
            if (seen && COL_fn_ucQuadTreeVisibility(s.world->m_pstQuadTree, 0, s.links[i]) == COL_k_QuadOutside) {
                std::fprintf(stderr, "bench_quadtree: view %d drops object %d that its frustum sees\n", v, i);
                std::exit(1);
            }
        }
        if (own == 0) {
            std::fprintf(stderr, "bench_quadtree: view %d sees nothing\n", v);
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QbCheckNoObjectLost();
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"view culling, 4,096 objects, quadtree classes vs a frustum test per object",
                                        "BM_View_QuadTree", "BM_View_PerObjectFrustum"},
                                   });
}
