// The view-space light data of 1,000 registered lights (half of them shadow
// casters, which take the whole affine product) against a plain loop of the
// same affine products and transforms into an array of matrices. The goal
// is a ratio of 1.3 or less: the table's walk and the distance fades should
// cost little beside the products themselves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr uint32_t kLights = 1000;

struct BenchLights {
    std::vector<MATH_st_Matrix> matrices;
    std::vector<LIG_st_Light*> lights;
    MATH_st_Matrix view = MATH_g_stIdentityMatrix;
    BenchLights() : matrices(kLights, MATH_g_stIdentityMatrix) {
        LIG_fn_vInitLightTable();
        const uint8_t kinds[4] = {LIG_k_KindPoint, LIG_k_KindSpot, LIG_k_KindDirectional, LIG_k_KindCubeMap};
        for (uint32_t i = 0; i < kLights; ++i) {
            const float a = 0.01f * float(i);
            MATH_st_Matrix& m = matrices[i];
            m.X = {std::cos(a), std::sin(a), 0.0f};
            m.Y = {-std::sin(a), std::cos(a), 0.0f};
            m.T = {float(i % 37), float(i % 11) * 3.0f, float(i % 5)};
            LIG_st_Light* l = LIG_fn_pstCreateLight();
            l->m_ucKind = kinds[i % 4];
            l->m_pstMatrix = &m;
            l->m_uwFlags = (i % 2) ? LIG_k_FlagCastsShadows : LIG_k_FlagShadowMap;
            LIG_fn_vRegisterLight(l);
            lights.push_back(l);
        }
        view.X = {0.8f, 0.0f, -0.6f};
        view.Z = {0.6f, 0.0f, 0.8f};
        view.T = {-5.0f, -2.0f, -30.0f};
    }
    ~BenchLights() {
        for (LIG_st_Light* l : lights) LIG_fn_vDestroyLight(l);
        LIG_fn_vCloseLightTable();
    }
};

void BM_ViewSpaceLights_Engine(benchmark::State& state) {
    BenchLights b;
    for (auto _ : state) {
        LIG_fn_vComputeViewSpaceLights(&b.view);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLights));
}

void BM_ViewSpaceLights_PlainLoop(benchmark::State& state) {
    BenchLights b;
    std::vector<MATH_st_Matrix> out(kLights, MATH_g_stIdentityMatrix);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kLights; ++i) {
            const LIG_st_Light* l = b.lights[i];
            if (l->m_uwFlags & LIG_k_FlagCastsShadows) {
                MATH_fn_vMulMatrixAffine(&out[i], l->m_pstMatrix, &b.view);
            } else {
                // The products the light's kind needs: a direction, a position or both.
                const uint8_t kind = l->m_ucKind;
                if (kind == LIG_k_KindDirectional || kind == LIG_k_KindSpot)
                    MATH_fn_vRotateVector(&out[i].Y, &b.view, &l->m_pstMatrix->Y);
                if (kind == LIG_k_KindCubeMap || kind == LIG_k_KindPoint || kind == LIG_k_KindSpot)
                    MATH_fn_vTransformPoint(&out[i].T, &b.view, &l->m_pstMatrix->T);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLights));
}

BENCHMARK(BM_ViewSpaceLights_Engine);
BENCHMARK(BM_ViewSpaceLights_PlainLoop);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"view-space data of 1,000 lights against a plain loop of the same products",
                                        "BM_ViewSpaceLights_Engine", "BM_ViewSpaceLights_PlainLoop"},
                                   });
}
