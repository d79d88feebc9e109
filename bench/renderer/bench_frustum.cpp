// The frustum tests of 4,096 boxes scattered around a view (about a quarter
// inside, a quarter cut, half outside): the renderer's classification of
// visuals, which also writes their cull flags and outside distance, and the
// six-plane box test, each against a plain loop over the planes and axes
// that does the same on the same boxes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Builds one shared scene on first use, checks both pairs of tests on it, then times them. The
// check runs first in main and ends the program with status 1 on a disagreement or a thinly filled
// class, so no times come from such a scene. It also makes the first call for the scene, which
// keeps the building out of the measured loops. All four benchmarks read the same planes and
// boxes; the two classifications also write to the shared visuals.
constexpr int kBfBoxCount = 4096;

struct BfScene {
    GDRV_st_Frustum frustum{};
    std::vector<GEO_st_Box> boxes;
    std::vector<GFX_st_Visual> visuals;
};

// Built once by the static initialiser and kept until the program ends, so references to it and
// the box pointers inside it stay valid.
BfScene& BfTheScene() {
    static BfScene* scene = [] {
        auto* s = new BfScene;
        // A perspective down +z, 90 degrees wide, from 0.5 to 200.
        const float zn = 0.5f, zf = 200.0f, q = zf / (zf - zn);
        MATH_st_Matrix m{};
        m.X = {1.0f, 0.0f, 0.0f};
        m.Y = {0.0f, 1.3f, 0.0f};
        m.Z = {0.0f, 0.0f, q};
        // With z carried into w, depth after the divide runs from 0 to 1: at z = 0.5 the product q
        // * z - q * zn is 0, and at z = 200 it is about 200, equal to w.
        m.Zw = 1.0f;
        m.T = {0.0f, 0.0f, -q * zn};
        GDRV_fn_vSetupViewFrustum(&m, &s->frustum);
        std::mt19937 rng(8104);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        // Sized before the loop because each visual keeps a pointer into this vector; growing it
        // later would leave those pointers dangling.
        s->boxes.resize(kBfBoxCount);
        s->visuals.resize(kBfBoxCount);
        for (int i = 0; i < kBfBoxCount; ++i) {
            // The braces fix the order of the draws as x, y, z. Centres reach from z = -10 to 210,
            // past both the near and the far plane.
            const MATH_st_Vector c{u(rng) * 120.0f, u(rng) * 90.0f, 100.0f + u(rng) * 110.0f};
            // Half an edge, from 1 to 13, so the minimum corner stays below the maximum on every
            // axis, as the corner choice in BfPlainValues needs.
            const float h = 1.0f + std::fabs(u(rng)) * 12.0f;
            s->boxes[i] = {{c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}};
            s->visuals[i].m_pvBoundingVolume = &s->boxes[i];
        }
        return s;
    }();
    return *scene;
}

// The plain forms: plane after plane, the near and far corner chosen axis by
// axis with a branch each.
// Always inlined, so that the plain loops run as if written out.
[[gnu::always_inline]] inline void BfPlainValues(const float* p, const float mn[3], const float mx[3], float* pfNear,
                                                 float* pfFar) {
    // Ends as the smallest and largest plane value over the box. For plane (-1, 0, 0, 5) and x
    // from 2 to 6, the near value is 5 - 6 = -1 and the far value 5 - 2 = 3, so the plane cuts the
    // box.
    float nearValue = p[3], farValue = p[3];
    for (int a = 0; a < 3; ++a) {
        if (p[a] < 0.0f) {
            nearValue += p[a] * mx[a];
            farValue += p[a] * mn[a];
        } else {
            nearValue += p[a] * mn[a];
            farValue += p[a] * mx[a];
        }
    }
    *pfNear = nearValue;
    *pfFar = farValue;
}

uint32_t BfPlainTest(const GEO_st_Box& b, const float (*planes)[4]) {
    const float mn[3] = {b.stMin.x, b.stMin.y, b.stMin.z}, mx[3] = {b.stMax.x, b.stMax.y, b.stMax.z};
    // Only remembered, not returned at once, since a later plane may still put the box outside.
    bool cut = false;
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        float nearValue, farValue;
        BfPlainValues(p, mn, mx, &nearValue, &farValue);
        // A box that merely touches the plane from outside (far value 0) counts as outside. The
        // negated comparison also sends a NaN here.
        if (!(farValue > 0.0f)) return GDRV_k_BoxOutside;
        if (!(nearValue >= 0.0f)) cut = true;
    }
    return cut ? GDRV_k_BoxCut : GDRV_k_BoxInside;
}

uint32_t BfPlainClassify(GFX_st_Visual& v, const float (*planes)[4]) {
    const auto& b = *static_cast<const GEO_st_Box*>(v.m_pvBoundingVolume);
    const float mn[3] = {b.stMin.x, b.stMin.y, b.stMin.z}, mx[3] = {b.stMax.x, b.stMax.y, b.stMax.z};
    // Clears what this function sets: bits 0 to 5 (planes the box is wholly inside), 9 to 11
    // (plane index) and 13 (outside). Repeated runs over one visual therefore give the same word.
    uint16_t flags = static_cast<uint16_t>(v.m_uwDrawWord & 0x11C0);
    for (uint32_t i = 0; i < 6; ++i) {
        const float* p = planes[i];
        float nearValue, farValue;
        BfPlainValues(p, mn, mx, &nearValue, &farValue);
        if (!(farValue > 0.0f)) {
            v.m_fOutsideDistance = std::fabs(farValue);
            // Rejected by plane 2 after lying wholly inside plane 0 and cutting plane 1, a box
            // gets 0x0001 | 0x0400 | 0x2000 = 0x2401, plus the kept bits.
            v.m_uwDrawWord = static_cast<uint16_t>(flags | (i << 9) | 0x2000);
            return GDRV_k_BoxOutside;
        }
        if (nearValue >= 0.0f) flags = static_cast<uint16_t>(flags | (1u << i));
    }
    // Index 6 means that no plane rejected the box; one wholly inside gets 0x0C3F plus the kept
    // bits. The outside distance keeps its earlier value.
    v.m_uwDrawWord = static_cast<uint16_t>(flags | (6 << 9));
    return (flags & 0x3F) == 0x3F ? GDRV_k_BoxInside : GDRV_k_BoxCut;
}

void BM_Frustum_Classify(benchmark::State& state) {
    BfScene& s = BfTheScene();
    for (auto _ : state) {
        uint32_t seen = 0;
        for (GFX_st_Visual& v : s.visuals) seen += GDRV_fn_bClassifyBoxInFrustum(s.frustum.m_astPlanes, &v);
        // Keeps the sum in use, so the compiler can't drop the calls that feed it.
        benchmark::DoNotOptimize(seen);
    }
}
void BM_Frustum_PlainClassify(benchmark::State& state) {
    BfScene& s = BfTheScene();
    for (auto _ : state) {
        uint32_t seen = 0;
        for (GFX_st_Visual& v : s.visuals) seen += BfPlainClassify(v, s.frustum.m_astPlanes);
        benchmark::DoNotOptimize(seen);
    }
}
void BM_Frustum_BoxTest(benchmark::State& state) {
    BfScene& s = BfTheScene();
    for (auto _ : state) {
        uint32_t seen = 0;
        for (const GEO_st_Box& b : s.boxes)
            seen += GDRV_fn_ulTestBoxesInFrustum(&b.stMin.x, &b.stMax.x, s.frustum.m_astPlanes);
        benchmark::DoNotOptimize(seen);
    }
}
void BM_Frustum_PlainBoxTest(benchmark::State& state) {
    BfScene& s = BfTheScene();
    for (auto _ : state) {
        uint32_t seen = 0;
        for (const GEO_st_Box& b : s.boxes) seen += BfPlainTest(b, s.frustum.m_astPlanes);
        benchmark::DoNotOptimize(seen);
    }
}
// The names registered here are repeated as strings in main's ratio list and must change together
// with them.
BENCHMARK(BM_Frustum_Classify);
BENCHMARK(BM_Frustum_PlainClassify);
BENCHMARK(BM_Frustum_BoxTest);
BENCHMARK(BM_Frustum_PlainBoxTest);

// Both forms agree on every box, and the boxes fall in every class.
void BfCheckSameAnswers() {
    BfScene& s = BfTheScene();
    int counts[3] = {};
    for (int i = 0; i < kBfBoxCount; ++i) {
        // Copied before the engine's call writes to the visual, so both forms start from the same
        // draw word; the copy still points to the same box.
        GFX_st_Visual plain = s.visuals[i];
        const uint32_t a = GDRV_fn_bClassifyBoxInFrustum(s.frustum.m_astPlanes, &s.visuals[i]);
        const uint32_t b = BfPlainClassify(plain, s.frustum.m_astPlanes);
        const uint32_t c = GDRV_fn_ulTestBoxesInFrustum(&s.boxes[i].stMin.x, &s.boxes[i].stMax.x, s.frustum.m_astPlanes);
        if (a != b || c != BfPlainTest(s.boxes[i], s.frustum.m_astPlanes)) {
            std::fprintf(stderr, "bench_frustum: box %d classified %u, plainly %u\n", i, a, b);
            std::exit(1);
        }
        // The class serves as the index, which relies on the three results being 0, 1 and 2.
        ++counts[a];
    }
    // Each class needs at least 409 of the 4,096 boxes, so that the timings cover early rejections
    // as well as full passes over six planes.
    for (int n : counts)
        if (n < kBfBoxCount / 10) {
            std::fprintf(stderr, "bench_frustum: the boxes miss a class (%d, %d, %d)\n", counts[0], counts[1], counts[2]);
            std::exit(1);
        }
}

}  // namespace

int main(int argc, char** argv) {
    BfCheckSameAnswers();
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"frustum classification of 4,096 visuals, SSE vs a plain loop",
                                        "BM_Frustum_Classify", "BM_Frustum_PlainClassify"},
                                       {"frustum box test of 4,096 boxes, SSE vs a plain loop", "BM_Frustum_BoxTest",
                                        "BM_Frustum_PlainBoxTest"},
                                   });
}
