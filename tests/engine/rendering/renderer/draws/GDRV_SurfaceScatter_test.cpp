// Surface scatter billboards on the in-memory device: the view's permission,
// the painted alpha, the cap of 50 points and the points' stability over time.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/renderer/detail/GDRV_SurfaceScatter.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

constexpr uint32_t kMeshScatter = 0x200000;

class ScatterTest : public elementdrawkit::ElementDrawTest {
protected:
    void SetUp() override {
        ElementDrawTest::SetUp();
        if (!GDRV_g_pstNoiseTable) {
            GDRV_fn_pstCreateNoiseHolder(true);
            ownNoise = true;
        }
        context->m_ulViewRenderFlags |= 0x40;
    }
    void TearDown() override {
        if (ownNoise) GDRV_fn_vFreeGlobalNoiseTable();
        ElementDrawTest::TearDown();
    }
    // A right triangle over u, v in [0, size] at world x = u + at, y = v,
    // every vertex of that alpha.
    static GDRV_st_ScatterTriangle triangle(float size, float alpha, float at) {
        GDRV_st_ScatterTriangle t{};
        const float uv[3][2] = {{0, 0}, {size, 0}, {0, size}};
        for (int k = 0; k < 3; ++k) {
            t.m_aafPosition[k][0] = uv[k][0] + at;
            t.m_aafPosition[k][1] = uv[k][1];
            t.m_aafPosition[k][3] = 1.0f;
            for (int c = 0; c < 3; ++c) t.m_aafColour[k][c] = 0.5f;
            t.m_aafColour[k][3] = alpha;
            t.m_aafTexCoord[k][0] = uv[k][0];
            t.m_aafTexCoord[k][1] = uv[k][1];
        }
        return t;
    }
    // A scatter element over those triangles (spacing 1, no jitter), its
    // material drawn through the instancing tree set, in a visual at the origin.
    GRO_st_ModelElement* element(const std::vector<GDRV_st_ScatterTriangle>& triangles, float uSpeed = 0.0f) {
        GRO_cl_Mesh* m = mesh(1);
        m->m_ulFlags |= kMeshScatter;
        GRO_st_SurfaceBlock& s = m->m_stSurface;
        const float params[7] = {uSpeed, 0.0f, 0.1f, 0.1f, 1.0f, 1.0f, 0.0f};
        std::copy(params, params + 7, s.m_afParams);
        s.m_ulTriangleCount = uint32_t(triangles.size());
        s.m_pstTriangles = static_cast<GDRV_st_ScatterTriangle*>(MEM_fn_pvAlloc(triangles.size() * sizeof(GDRV_st_ScatterTriangle)));
        std::copy(triangles.begin(), triangles.end(), s.m_pstTriangles);
        MAT_st_Material* mat = material();
        mat->m_pstTreeSet = GRO_fn_pGetInstancingTreeSet();
        if (mat->m_pstTreeSet) SHD_fn_vAddRefShaderTreeSet(mat->m_pstTreeSet);
        GRO_st_Model* md = model(m, {mat});
        v = shown(md);
        placement.T = {0.0f, 0.0f, 0.0f};
        return GRO_fn_pstModelElement(md, 0);
    }
    // Draws the element's scatter; the billboard positions drawn (empty
    // when nothing was drawn).
    std::vector<float> scatter(GRO_st_ModelElement* e) {
        clearDraws();
        GFX_st_DrawState draw;
        GFX_fn_vResetDrawState(&draw);
        const uint32_t ring = context->m_ulDustBufferIndex;
        GDRV_fn_vDrawSurfaceScatter(&draw, context, e, v, nullptr);
        const elementdrawkit::Draws d = draws();
        std::vector<float> positions;
        if (d.empty()) return positions;
        EXPECT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].streams[0].stride, 56u);
        const uint32_t quads = d[0].primitiveCount / 2;
        void* data = nullptr;
        GDRV_st_BufferHandle* buffer = context->m_apstDustVertexBuffers[ring];
        if (!GDRV_fn_bLockVertexBufferHolder(buffer, &data, 0, 0, 1)) return positions;
        const auto* f = static_cast<const float*>(data);
        for (uint32_t i = 0; i < quads * 4; ++i)
            for (uint32_t k = 0; k < 3; ++k) positions.push_back(f[i * 14 + k]);
        GDRV_fn_vUnlockVertexBufferHolder(buffer);
        return positions;
    }

    bool ownNoise = false;
    GFX_st_Visual* v = nullptr;
};

TEST_F(ScatterTest, AViewWithoutScatterDrawsNone) {
    GRO_st_ModelElement* e = element({triangle(4.0f, 1.0f, 0.0f)});
    ASSERT_FALSE(scatter(e).empty()) << "drawn while the view allows it";
    context->m_ulViewRenderFlags &= ~0x40u;
    EXPECT_TRUE(scatter(e).empty());
}

TEST_F(ScatterTest, PaintedAlphaOfOneHundredthOrLessDrawsNothing) {
    struct Case {
        float alpha;
        bool drawn;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.01f, false}, Case{0.02f, true}, Case{1.0f, true}}) {
        GRO_st_ModelElement* e = element({triangle(4.0f, c.alpha, 0.0f)});
        EXPECT_EQ(!scatter(e).empty(), c.drawn) << "alpha " << c.alpha;
    }
}

// 200 or more eligible grid points on the first triangle: 50 billboards,
// all on it; the far second triangle is never sampled.
TEST_F(ScatterTest, FiftyBillboardsAtMostAndLaterTrianglesUnsampled) {
    GRO_st_ModelElement* e = element({triangle(20.0f, 1.0f, 0.0f), triangle(20.0f, 1.0f, 1000.0f)});
    const uint32_t before = GDRV_g_stDrawReport.m_ulScatterBillboards.load();
    const std::vector<float> p = scatter(e);
    ASSERT_EQ(p.size(), 50u * 4u * 3u);
    for (size_t i = 0; i < p.size(); i += 3) EXPECT_LT(p[i], 100.0f) << "vertex " << i / 3;
    EXPECT_EQ(GDRV_g_stDrawReport.m_ulScatterBillboards.load() - before, 50u);
}

// Without scrolling the points (and their jitter) are the same every
// frame; scrolling moves them.
TEST_F(ScatterTest, StillScrollKeepsThePointsFromFrameToFrame) {
    GRO_st_ModelElement* still = element({triangle(6.0f, 1.0f, 0.0f)});
    GRO_fn_pstModelElement(v->m_pstModel, 0)->m_pstMesh->m_stSurface.m_afParams[6] = 0.3f;   // jitter
    context->m_fTime = 1.0f;
    const std::vector<float> first = scatter(still);
    context->m_fTime = 7.25f;
    const std::vector<float> later = scatter(still);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, later);

    GRO_st_ModelElement* moving = element({triangle(6.0f, 1.0f, 0.0f)}, 0.37f);
    context->m_fTime = 1.0f;
    const std::vector<float> a = scatter(moving);
    context->m_fTime = 2.0f;
    EXPECT_NE(a, scatter(moving));
}

}  // namespace
