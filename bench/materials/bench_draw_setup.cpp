// The per-draw set-up of a material layer with its shaders already in the
// cache, on the in-memory device: the node-shader path and the classic path,
// each next to writing the same shaders, constants and states straight to
// the device (what a set-up with every value known in advance would cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "bench/kit/RendererBench.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/SHD.h"
#include "platform/window/window.h"

namespace {

// One scene for every benchmark: a driver, a shader cache in a scratch
// documents folder, the renderer context, the classic variant sets, a
// material with a built-in tree set, a visual and five lights.
struct BdsScene {
    MAT_st_Material* material = nullptr;
    MAT_st_Layer layer{};
    GFX_st_Visual* visual = nullptr;
    GEO_st_Box box{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    GDRV_st_Environment environment{};
    std::vector<LIG_st_Light*> lights;
    GFX_st_DrawState node{};
    GFX_st_DrawState classic{};
};

BdsScene& Scene() {
    static BdsScene* scene = [] {
        benchkit::StartRenderer("bench_draw_setup", KOLM_CLASSIC_BIN_DIR);

        auto* s = new BdsScene;
        s->material = MAT_fn_pCreateMaterial(1);
        s->material->m_uwRefCount = 1;
        SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
        set->m_ulKey = 0;
        SHD_fn_bBuildBuiltinTree(2, &set->m_astTrees[0]);
        MAT_fn_vSetShaderTreeSet(s->material, set);
        s->visual = GFX_fn_pstCreateVisual();
        s->visual->m_pvBoundingVolume = &s->box;
        s->visual->m_uwLightMask = 0xFFFF;
        s->visual->m_fLodMetric = 12000.0f;
        for (int i = 0; i < 5; ++i) {
            LIG_st_Light* l = LIG_fn_pstCreateLight();
            l->m_ucKind = i == 0 ? LIG_k_KindDirectional : LIG_k_KindPoint;
            l->m_uwFlags = i == 0 ? MAT_k_LightShadowed : 0;
            l->m_fNear = 1.0f;
            l->m_fFar = 20.0f;
            l->m_fIntensity = 1.0f;
            for (float& f : l->m_afColor) f = 0.5f;
            LIG_fn_vRegisterLight(l);
            s->lights.push_back(l);
        }
        for (GFX_st_DrawState* d : {&s->node, &s->classic}) {
            d->m_pstEnvironment = &s->environment;
            d->m_ppstLights = s->lights.data();
            d->m_ucLightCount = static_cast<uint8_t>(s->lights.size());
            d->m_ulDrawFlags = MAT_k_DrawShadowed;
        }
        // The classic key counts one directional and two point lights.
        s->classic.m_ucLightCount = 3;
        s->classic.m_ulKeyWord = (1u << 8) | (2u << 5);
        return s;
    }();
    return *scene;
}

void BM_NodeSetUp_Engine(benchmark::State& st) {
    BdsScene& s = Scene();
    if (!MAT_fn_bPrepareLayerDraw(0, s.material, s.visual, &s.node, &MATH_g_stIdentityMatrix, 1.0f, nullptr, nullptr,
                                  -1, 0)) {
        st.SkipWithError("the node path refused the draw");
        return;
    }
    for (auto _ : st) {
        benchmark::DoNotOptimize(MAT_fn_bPrepareLayerDraw(0, s.material, s.visual, &s.node, &MATH_g_stIdentityMatrix,
                                                          1.0f, nullptr, nullptr, -1, 0));
    }
    st.SetItemsProcessed(st.iterations());
}

// The node path's device work with every value computed beforehand: both
// shaders, the pixel and vertex constants, the light sets and loops, the
// boolean registers, the texture on sampler 7 and the blend state.
void BM_NodeSetUp_Device(benchmark::State& st) {
    BdsScene& s = Scene();
    MAT_fn_bPrepareLayerDraw(0, s.material, s.visual, &s.node, &MATH_g_stIdentityMatrix, 1.0f, nullptr, nullptr, -1, 0);
    IDirect3DDevice9* dev = GDRV_g_pstDriver->m_pstDevice;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    dev->GetVertexShader(&vs);
    dev->GetPixelShader(&ps);
    const MAT_st_NodeLightSets sets = MAT_g_stNodeLights;
    float pixel[11][4] = {};
    float vertex[4] = {};
    const int loopA[4] = {static_cast<int>(sets.m_ulCountA), 0, 1, 0}, loopB[4] = {0, 0, 1, 0};
    const BOOL bools[9] = {};
    for (auto _ : st) {
        dev->SetRenderState(D3DRS_CULLMODE, 2);
        dev->SetPixelShaderConstantB(13, bools, 1);
        dev->SetPixelShaderConstantB(5, bools, 6);
        dev->SetVertexShader(vs);
        dev->SetPixelShader(ps);
        dev->SetPixelShaderConstantF(10, pixel[0], 1);
        dev->SetPixelShaderConstantF(34, pixel[1], 1);
        dev->SetPixelShaderConstantF(8, pixel[2], 1);
        dev->SetPixelShaderConstantF(9, pixel[3], 1);
        dev->SetVertexShaderConstantF(117, vertex, 1);
        dev->SetPixelShaderConstantF(11, pixel[4], 1);
        dev->SetPixelShaderConstantF(12, pixel[5], 1);
        dev->SetVertexShaderConstantI(0, loopA, 1);
        dev->SetVertexShaderConstantF(10, &sets.m_aafAPosition[0][0], sets.m_ulCountA);
        dev->SetVertexShaderConstantF(25, &sets.m_aafAAttenuation[0][0], sets.m_ulCountA);
        dev->SetVertexShaderConstantF(40, &sets.m_aafAColor[0][0], sets.m_ulCountA);
        dev->SetVertexShaderConstantI(5, loopB, 1);
        dev->SetPixelShaderConstantF(3, pixel[6], 1);
        dev->SetTexture(7, nullptr);
        dev->SetPixelShaderConstantF(7, pixel[7], 1);
    }
    if (vs) vs->Release();
    if (ps) ps->Release();
    st.SetItemsProcessed(st.iterations());
}

void BM_ClassicSetUp_Engine(benchmark::State& st) {
    BdsScene& s = Scene();
    if (!MAT_fn_bPrepareDraw(&s.layer, s.visual, &s.classic, 1.0f)) {
        st.SkipWithError("the classic path refused the draw");
        return;
    }
    for (auto _ : st) benchmark::DoNotOptimize(MAT_fn_bPrepareDraw(&s.layer, s.visual, &s.classic, 1.0f));
    st.SetItemsProcessed(st.iterations());
}

// The classic path's device work with every value known: both variants, the
// boolean register, the sun's pixel and vertex slots, two point lights and
// the ambient cube.
void BM_ClassicSetUp_Device(benchmark::State& st) {
    BdsScene& s = Scene();
    MAT_fn_bPrepareDraw(&s.layer, s.visual, &s.classic, 1.0f);
    IDirect3DDevice9* dev = GDRV_g_pstDriver->m_pstDevice;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    dev->GetVertexShader(&vs);
    dev->GetPixelShader(&ps);
    const float v[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float cube[6][4] = {};
    const BOOL off = 0;
    DWORD alphaTest = 0;
    // The classic layout's registers: pixel light directions and colours,
    // vertex light directions, colours, positions and parameters, the cube.
    const auto pr = [](uint32_t i) { return static_cast<UINT>(GDRV_g_alPixelRegisters[i]); };
    const auto vr = [](uint32_t i) { return static_cast<UINT>(GDRV_g_alVertexRegisters[i]); };
    for (auto _ : st) {
        dev->SetPixelShaderConstantB(0, &off, 1);
        dev->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
        dev->SetPixelShader(ps);
        dev->SetVertexShader(vs);
        dev->SetVertexShaderConstantB(0, &off, 1);
        dev->SetPixelShaderConstantF(pr(8), v, 1);
        dev->SetPixelShaderConstantF(pr(9), v, 1);
        dev->SetVertexShaderConstantF(vr(22), v, 1);
        dev->SetVertexShaderConstantF(vr(23), v, 1);
        for (UINT i = 1; i < 3; ++i) {
            dev->SetVertexShaderConstantF(vr(21) + i, v, 1);
            dev->SetVertexShaderConstantF(vr(23) + i, v, 1);
            dev->SetVertexShaderConstantF(vr(20) + i, v, 1);
        }
        dev->SetVertexShaderConstantF(vr(24), cube[0], 6);
        dev->SetRenderState(D3DRS_CULLMODE, 2);
    }
    if (vs) vs->Release();
    if (ps) ps->Release();
    st.SetItemsProcessed(st.iterations());
}

BENCHMARK(BM_NodeSetUp_Engine);
BENCHMARK(BM_NodeSetUp_Device);
BENCHMARK(BM_ClassicSetUp_Engine);
BENCHMARK(BM_ClassicSetUp_Device);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv,
                                   {
                                       {"node-path set-up", "BM_NodeSetUp_Engine", "BM_NodeSetUp_Device"},
                                       {"classic-path set-up", "BM_ClassicSetUp_Engine", "BM_ClassicSetUp_Device"},
                                   });
}
