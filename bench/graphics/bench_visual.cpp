// Bone matrices of a visual's instance record converted to skinning form and
// back (64 and 255 bones) against the same products in a plain scalar loop
// and against copying the matrices with memcpy; and light-list insertions
// against insertion into a sorted std::vector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"

namespace {

// Turns about the y axis by yaw and places the origin at (x, 1, -x). Rows are the axes and the
// last row is the translation. The axes stay unit length and perpendicular, which the rigid
// inverse taken in BenchMakePose relies on.
MATH_st_Matrix BenchRigid(float yaw, float x) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return {{c, 0, -s}, 0, {0, 1, 0}, 0, {s, 0, c}, 0, {x, 1.0f, -x}, 1};
}

struct BenchPose {
    GRO_st_Skeleton* skeleton;
    GFX_st_VisualInstance* instance;
};

// The bone count is a uint8_t, so 255 is the largest pose. The caller hands the result to
// BenchFreePose, which gives back the skeleton reference taken here.
BenchPose BenchMakePose(uint8_t n) {
    BenchPose p{GRO_fn_pstCreateSkeleton(n, 0, 0), GFX_fn_pstCreateVisualInstance()};
    GRO_fn_vAddSkeletonRef(p.skeleton);
    for (uint32_t i = 0; i < n; ++i) {
        GRO_st_SkeletonNode& node = p.skeleton->pstNodes()[i];
        std::memset(&node, 0, sizeof(node));
        node.m_ucParent = GRO_C_NoNode;
        node.m_stBind = BenchRigid(0.01f * float(i), float(i));
        // Derived from the bind matrix itself, so bind x inverse bind is the identity up to
        // rounding and a round trip gives the pose back.
        MATH_fn_vInvertRigidMatrix(&node.m_stInverseBind, &node.m_stBind);
    }
    GFX_fn_vSetBoneMatrixCount(p.instance, n, p.skeleton);
    // The pose differs from the bind pose, so the products are not plain identities: bone 10 is
    // bound at yaw 0.1, x 10 and posed at yaw 0.7, x 10.25.
    for (uint32_t i = 0; i < n; ++i) p.instance->m_pstBones[i] = BenchRigid(0.02f * float(i) + 0.5f, float(i) + 0.25f);
    return p;
}

// The instance was set up with the skeleton, so it goes first, while the skeleton is still
// referenced.
void BenchFreePose(BenchPose& p) {
    GFX_fn_vDestroyVisualInstance(p.instance);
    GRO_fn_vReleaseSkeleton(p.skeleton);
}

// out = A x B over the 3x4 affine parts, plain floats.
void BenchScalarAffine(float* out, const float* a, const float* b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            // Only the translation row picks up b's translation, as if a[15] were 1. out is
            // written while a and b are still being read, so it must not overlap either.
            float v = r == 3 ? b[12 + c] : 0.0f;
            for (int k = 0; k < 3; ++k) v += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = v;
        }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

// Moves the translation from elements 12, 13, 14 to 3, 7, 11. out and m must be different arrays,
// or entries would be overwritten before they are read.
void BenchScalarTranspose(float* out, const float* m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * r + c] = m[4 * c + r];
}

void BM_Skin_Engine(benchmark::State& state) {
    BenchPose p = BenchMakePose(static_cast<uint8_t>(state.range(0)));
    for (auto _ : state) {
        // The two calls undo each other, so each iteration starts from the same pose apart from
        // rounding. One item is one bone taken both ways.
        GFX_fn_vInitInstanceBoneMatrices(p.instance, p.skeleton);
        GFX_fn_vRestoreInstanceBoneMatrices(p.instance, p.skeleton);
        benchmark::DoNotOptimize(p.instance->m_pstBones);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    BenchFreePose(p);
}

void BM_Skin_Scalar(benchmark::State& state) {
    BenchPose p = BenchMakePose(static_cast<uint8_t>(state.range(0)));
    const uint32_t n = p.instance->m_ucBoneCount;
    float tmp[16], back[16];
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) {
            float* bone = MATH_fn_pfMatrix(&p.instance->m_pstBones[i]);
            const GRO_st_SkeletonNode& node = p.skeleton->pstNodes()[i];
            // Inverse bind x bone, then transposed into the bone's own storage, so the second loop
            // starts from the skinning form.
            BenchScalarAffine(tmp, MATH_fn_pfMatrix(&node.m_stInverseBind), bone);
            BenchScalarTranspose(bone, tmp);
        }
        for (uint32_t i = 0; i < n; ++i) {
            float* bone = MATH_fn_pfMatrix(&p.instance->m_pstBones[i]);
            // The transpose has to be undone first, because BenchScalarAffine expects the
            // translation in elements 12 to 14. Bind x (inverse bind x bone) then leaves the
            // original bone.
            BenchScalarTranspose(tmp, bone);
            BenchScalarAffine(back, MATH_fn_pfMatrix(&p.skeleton->pstNodes()[i].m_stBind), tmp);
            std::memcpy(bone, back, sizeof(back));
        }
        benchmark::DoNotOptimize(p.instance->m_pstBones);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    BenchFreePose(p);
}

void BM_Skin_Memcpy(benchmark::State& state) {
    BenchPose p = BenchMakePose(static_cast<uint8_t>(state.range(0)));
    const uint32_t n = p.instance->m_ucBoneCount;
    std::vector<MATH_st_Matrix> skin(n);
    for (auto _ : state) {
        std::memcpy(skin.data(), p.instance->m_pstBones, n * sizeof(MATH_st_Matrix));
        // Makes the compiler assume the bones may have changed. Without it the copy back would
        // write bytes already there and could be dropped.
        benchmark::ClobberMemory();
        std::memcpy(p.instance->m_pstBones, skin.data(), n * sizeof(MATH_st_Matrix));
        benchmark::DoNotOptimize(p.instance->m_pstBones);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    BenchFreePose(p);
}

// 64 lights of kinds 1 to 3 spread around the visual.
struct BenchLights {
    std::vector<LIG_st_Light*> lights;
    // Lights hold pointers to these elements, so the vector gets its full size in the constructor
    // and must not grow afterwards.
    std::vector<MATH_st_Matrix> matrices;
    BenchLights() : matrices(64, MATH_g_stIdentityMatrix) {
        uint32_t x = 7;
        for (uint32_t i = 0; i < 64; ++i) {
            // Unsigned wraparound is intended, and the fixed seed gives both benchmarks the same
            // lights. The first step yields x = 1025555898: position (21, 9, 13), kind 2.
            x = x * 1664525u + 1013904223u;
            matrices[i].T = {float(x % 97), float((x >> 8) % 31), float((x >> 16) % 53)};
            LIG_st_Light* l = LIG_fn_pstCreateLight();
            l->m_ucKind = uint8_t(1 + (x >> 24) % 3);
            l->m_uwFlags = LIG_k_FlagTouchesVisuals;
            l->m_pstMatrix = &matrices[i];
            lights.push_back(l);
        }
    }
    ~BenchLights() {
        for (LIG_st_Light* l : lights) LIG_fn_vDestroyLight(l);
    }
};

void BM_LightList_Engine(benchmark::State& state) {
    BenchLights b;
    // The visual sits at the origin, so a light's distance is just the length of its translation;
    // the sorted vector version depends on this.
    MATH_st_Matrix at = MATH_g_stIdentityMatrix;
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    v->m_pvTransform = &at;
    GFX_fn_vSetVisualFlags(v, GFX_k_VisualLitByLights);
    for (auto _ : state) {
        for (LIG_st_Light* l : b.lights) GFX_fn_vAddVisualLight(v, l, nullptr);
        benchmark::DoNotOptimize(v->m_pstLights);
        // Empties the list so that the next iteration inserts all 64 lights afresh. The clearing
        // is part of the measured time, as it is in the vector version.
        GFX_fn_vClearVisualLights(v);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(b.lights.size()));
    GFX_fn_vDestroyVisual(v);
}

struct BenchEntry {
    uint8_t kind;
    float distance;
    LIG_st_Light* light;
};

void BM_LightList_SortedVector(benchmark::State& state) {
    BenchLights b;
    std::vector<BenchEntry> list;
    // Room for more than the 64 entries, and clear() keeps the capacity, so no insertion
    // reallocates.
    list.reserve(255);
    for (auto _ : state) {
        for (LIG_st_Light* l : b.lights) {
            // The lights are all distinct, so this finds nothing but still costs a full scan: the
            // last insertion checks 63 entries.
            if (std::any_of(list.begin(), list.end(), [l](const BenchEntry& e) { return e.light == l; })) continue;
            const MATH_st_Vector p = l->m_pstMatrix->T;
            const BenchEntry e{l->m_ucKind, p.x * p.x + p.y * p.y + p.z * p.z, l};
            // Higher kinds come first, and nearer lights first within a kind. Kind 3 at squared
            // distance 691 goes ahead of kind 2 at 10; a full tie goes after the entries already
            // there.
            auto at = std::upper_bound(list.begin(), list.end(), e, [](const BenchEntry& a, const BenchEntry& o) {
                return a.kind > o.kind || (a.kind == o.kind && a.distance < o.distance);
            });
            list.insert(at, e);
        }
        benchmark::DoNotOptimize(list.data());
        list.clear();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(b.lights.size()));
}

// The argument becomes part of the benchmark's name, as in BM_Skin_Engine/64, and the table in
// main looks results up by that text, so change both together.
BENCHMARK(BM_Skin_Engine)->Arg(64)->Arg(255);
BENCHMARK(BM_Skin_Scalar)->Arg(64)->Arg(255);
BENCHMARK(BM_Skin_Memcpy)->Arg(64)->Arg(255);
BENCHMARK(BM_LightList_Engine);
BENCHMARK(BM_LightList_SortedVector);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"skinning form and back, 64 bones, against a scalar loop", "BM_Skin_Engine/64", "BM_Skin_Scalar/64"},
        {"skinning form and back, 255 bones, against a scalar loop", "BM_Skin_Engine/255", "BM_Skin_Scalar/255"},
        {"skinning form and back, 64 bones, against memcpy", "BM_Skin_Engine/64", "BM_Skin_Memcpy/64"},
        {"skinning form and back, 255 bones, against memcpy", "BM_Skin_Engine/255", "BM_Skin_Memcpy/255"},
        {"64 light-list insertions against a sorted std::vector", "BM_LightList_Engine", "BM_LightList_SortedVector"},
    });
}
