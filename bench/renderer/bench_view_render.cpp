// The render of one view of 100 and of 1,000 rigid visuals (each one element
// with one primitive group and a classic material), through the view
// renderer's passes, against writing the calls those draws come down to
// straight to the in-memory device: per visual its stream, indices,
// declaration, transform and object constants, cull state, shaders and one
// indexed draw.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "bench/kit/RendererBench.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/shaders/SHD.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t kBvrMaxVisuals = 1000;
// Depth buffering only: no clears, shadows, queries or effects.
constexpr uint32_t kBvrViewFlags = 0x8;

struct BvrScene {
    GFX_st_View* view = nullptr;
    MAT_st_Material* material = nullptr;
    GRO_st_Model* model = nullptr;
    std::vector<GFX_st_Visual*> visuals;
    std::vector<MATH_st_Matrix> placements;
    std::vector<GEO_st_Box> boxes;
};

BvrScene& Scene() {
    static BvrScene* scene = [] {
        benchkit::StartRenderer("bench_view_render", KOLM_CLASSIC_BIN_DIR);

        auto* s = new BvrScene;
        s->view = GFX_fn_pCreateViewWithArea(800, 600, 0, 0);
        // A classic material: one layer, no shader tree.
        s->material = MAT_fn_pCreateMaterial(1);
        s->material->m_uwRefCount = 1;
        // One model shared by every visual: one element, one group of two
        // triangles over four 32-byte vertices.
        s->model = GRO_fn_pstCreateModel(1);
        s->model->m_uwReferenceCount = 1;
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
        mesh->m_uwRefCount = 1;
        mesh->m_ucVertexSize = 32;
        mesh->m_uwVertexCount = 4;
        mesh->m_pstVertexBuffer = GDRV_fn_pstCreateVertexBuffer(4 * 32, 0);
        mesh->m_pstIndexBuffer = GDRV_fn_poCreateIndexBuffer(6, 0);
        GRO_st_MeshElement& group = mesh->element(0);
        group.m_uwVertexCount = 4;
        group.m_uwPrimitiveCount = 2;
        group.m_ucPrimitiveType = D3DPT_TRIANGLELIST;
        GRO_st_ModelElement* element = &s->model->pstElements()[0];
        element->m_pstMesh = mesh;
        GFX_fn_vSetElementMaterialCount(element, 1);
        GRO_fn_vSetElementMaterial(element, 0, s->material);
        s->placements.resize(kBvrMaxVisuals, MATH_g_stIdentityMatrix);
        s->boxes.resize(kBvrMaxVisuals);
        for (uint32_t i = 0; i < kBvrMaxVisuals; ++i) {
            // A grid in front of the camera (it looks along y).
            MATH_st_Matrix& m = s->placements[i];
            m.T = {float(i % 40) - 20.0f, 20.0f + float(i / 40), 0.0f};
            s->boxes[i] = {{m.T.x - 0.5f, m.T.y - 0.5f, -0.5f}, {m.T.x + 0.5f, m.T.y + 0.5f, 0.5f}};
            GFX_st_Visual* v = GFX_fn_pstCreateVisual();
            v->m_pstModel = s->model;
            v->m_pvTransform = &m;
            v->m_pvBoundingVolume = &s->boxes[i];
            v->m_uwFadeProduct = 65025;
            v->m_ucFadeA = v->m_ucFadeB = 255;
            s->visuals.push_back(v);
        }
        return s;
    }();
    return *scene;
}

// The view's visuals: the first n of the scene, gathered as the draw list's
// gather leaves them.
void Gather(uint32_t n) {
    BvrScene& s = Scene();
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    BAS_fn_vSetCount(&c->m_stViewVisuals, n);
    for (uint32_t i = 0; i < n; ++i) BAS_fn_pGetData(&c->m_stViewVisuals)[i] = s.visuals[i];
    GFX_fn_vSetCurrentView(s.view, s.view->m_pstCamera);
}

void BM_ViewRender_Engine(benchmark::State& st) {
    const uint32_t n = static_cast<uint32_t>(st.range(0));
    Gather(n);
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    // The first render compiles the classic shader variants it binds: a
    // one-time cost the measured frames do not repeat.
    GFX_fn_vSetCurrentView(Scene().view, Scene().view->m_pstCamera);
    GDRV_fn_vRenderView(kBvrViewFlags, 0);
    GDRV_fn_vEndScene(driver);
    for (auto _ : st) {
        GFX_fn_vSetCurrentView(Scene().view, Scene().view->m_pstCamera);
        GDRV_fn_vRenderView(kBvrViewFlags, 0);
        GDRV_fn_vEndScene(driver);
    }
    st.SetItemsProcessed(st.iterations() * n);
}

// What the element draws of one view come down to on the device, every
// value known beforehand.
void BM_ViewRender_Device(benchmark::State& st) {
    const uint32_t n = static_cast<uint32_t>(st.range(0));
    BvrScene& s = Scene();
    IDirect3DDevice9* dev = GDRV_g_pstDriver->m_pstDevice;
    const GRO_cl_Mesh* mesh = s.model->pstElements()[0].m_pstMesh;
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(mesh->m_pstVertexBuffer);
    IDirect3DIndexBuffer9* ib = GDRV_fn_pIndexBuffer(mesh->m_pstIndexBuffer);
    IDirect3DVertexDeclaration9* decl =
        GDRV_g_pstDriver->m_ppstVertexDeclarations ? GDRV_g_pstDriver->m_ppstVertexDeclarations[0] : nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    dev->GetVertexShader(&vs);
    dev->GetPixelShader(&ps);
    float constants[8][4] = {};
    for (auto _ : st) {
        dev->BeginScene();
        for (uint32_t i = 0; i < n; ++i) {
            const MATH_st_Matrix& m = s.placements[i];
            dev->SetStreamSource(0, vb, 0, 32);
            dev->SetIndices(ib);
            dev->SetVertexDeclaration(decl);
            dev->SetVertexShaderConstantF(110, &m.X.x, 3);
            dev->SetVertexShaderConstantF(0, constants[0], 4);
            dev->SetVertexShaderConstantF(4, constants[4], 1);
            dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            dev->SetVertexShader(vs);
            dev->SetPixelShader(ps);
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        }
        dev->EndScene();
    }
    if (vs) vs->Release();
    if (ps) ps->Release();
    st.SetItemsProcessed(st.iterations() * n);
}

BENCHMARK(BM_ViewRender_Engine)->Arg(100)->Arg(1000);
BENCHMARK(BM_ViewRender_Device)->Arg(100)->Arg(1000);

}  // namespace

int main(int argc, char** argv) {
    Scene();
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        {
            {"view render of 100 rigid visuals over the same device calls", "BM_ViewRender_Engine/100",
             "BM_ViewRender_Device/100"},
            {"view render of 1,000 rigid visuals over the same device calls", "BM_ViewRender_Engine/1000",
             "BM_ViewRender_Device/1000"},
        });
    const GDRV_st_ViewPassCounts& counts = GDRV_g_stViewPassCounts;
    std::printf("bench_view_render: %u views rendered, %u element draws\n", counts.m_ulViews, counts.m_ulElementDraws);
    return result;
}
