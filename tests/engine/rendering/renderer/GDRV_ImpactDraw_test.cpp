// The impact marks' draw, read back from the in-memory device: one draw per
// type with triangles, in buffer order; the alpha re-pass draws only the
// additive types, each from its own start; the blend of each kind; and the
// states the draw leaves as it found them.
#include <gtest/gtest.h>

#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/renderer/detail/GDRV_ImpactDraw.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/renderer/RendererKit.h"

namespace {

class ImpactDraw : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        IMP_g_pstManager = IMP_fn_pstCreateManager();
        context->m_pstCurrentView = view;
    }
    void TearDown() override {
        IMP_fn_vDestroyManager(IMP_g_pstManager);
        RendererTest::TearDown();
    }
    // A type of its own group with that many triangles in the draw buffer.
    void Type(uint32_t triangles, uint8_t blend, uint8_t flags = 0) {
        IMP_st_ImpactManager* m = IMP_g_pstManager;
        IMP_st_ImpactType t{};
        t.m_lLeader = int32_t(m->m_stTypes.m_ulCount);
        t.m_ucBlend = blend;
        t.m_ucFlags = flags;
        t.m_aulVertexCount[1u - m->m_ulBuffer] = 3 * triangles;
        BAS_fn_ulPushValue(&m->m_stTypes, &t);
    }
    IDirect3DDevice9* device() const { return GDRV_g_pstDriver->m_pstDevice; }
};

TEST_F(ImpactDraw, EachTypeDrawsItsOwnTrianglesAndTheRePassOnlyAdditiveOnes) {
    Type(2, 0);
    Type(0, 1);                          // nothing written: no draw, no start
    Type(3, 1, IMP_k_TypeNoCulling);
    Type(1, 0);
    d3d9_testing::ClearDraws(device());
    const DWORD zwrite = 1;
    device()->SetRenderState(D3DRS_ZWRITEENABLE, zwrite);
    GDRV_fn_vDrawImpactMarks(context, 0);
    std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device());
    ASSERT_EQ(draws.size(), 3u);
    const UINT starts[3] = {0, 6, 15}, counts[3] = {2, 3, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].start, starts[i]);
        EXPECT_EQ(draws[i].primitiveCount, counts[i]);
        EXPECT_EQ(draws[i].stream0, IMP_fn_pstGetDrawBuffer(IMP_g_pstManager)->m_poBuffer);
        EXPECT_EQ(draws[i].RenderState(D3DRS_ZWRITEENABLE), 0u);
        EXPECT_EQ(draws[i].RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    }
    EXPECT_EQ(draws[0].RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_DESTCOLOR));
    EXPECT_EQ(draws[0].RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_SRCCOLOR));
    EXPECT_EQ(draws[1].RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(draws[1].RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(draws[1].RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(draws[2].RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
    DWORD after = 0;
    device()->GetRenderState(D3DRS_ZWRITEENABLE, &after);
    EXPECT_EQ(after, zwrite) << "the pushed states are popped";
    EXPECT_EQ(GDRV_g_stSunDirection.y, -1.0f) << "restored after the draw";

    // The alpha re-pass: the additive type after a multiplying one keeps its start.
    d3d9_testing::ClearDraws(device());
    GDRV_fn_vDrawImpactMarks(context, 1);
    draws = d3d9_testing::Draws(device());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].start, 6u);
    EXPECT_EQ(draws[0].primitiveCount, 3u);
}

TEST_F(ImpactDraw, NothingWithoutTypesAViewOrAManagerAndBrightnessIsRaised) {
    d3d9_testing::ClearDraws(device());
    GDRV_fn_vDrawImpactMarks(context, 0);
    Type(1, 0);
    context->m_pstCurrentView = nullptr;
    GDRV_fn_vDrawImpactMarks(context, 0);
    EXPECT_TRUE(d3d9_testing::Draws(device()).empty());
    context->m_pstCurrentView = view;
    GDRV_g_fImpactBrightness = 0.25f;
    GDRV_fn_vDrawImpactMarks(context, 0);
    EXPECT_EQ(GDRV_g_fImpactBrightness, 1.0f);
    float constant[4] = {};
    device()->GetPixelShaderConstantF(GDRV_k_ImpactPixelRegister, constant, 1);
    EXPECT_EQ(constant[0], 1.0f);
    EXPECT_EQ(constant[3], 1.0f);
    EXPECT_EQ(d3d9_testing::Draws(device()).size(), 1u);
}

TEST_F(ImpactDraw, WithoutBorderAddressingTheSamplersClampWithFilterMode1) {
    Type(1, 0);
    Type(1, 1);
    d3d9_testing::RecordPixelConstants(device(), 1);
    const uint32_t saved = GDRV_g_pstDriver->m_ulCapabilities;
    // Border addressing leaves grey around a mark with trilinear filtering;
    // without it the textures clamp and each type filters in mode 1
    // (bilinear, no mipmaps).
    struct Case {
        bool border;
        DWORD address, mipFilter;
    } const cases[] = {{true, D3DTADDRESS_BORDER, D3DTEXF_LINEAR}, {false, D3DTADDRESS_CLAMP, D3DTEXF_NONE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.border);
        if (c.border) GDRV_g_pstDriver->m_ulCapabilities = saved | GDRV_C_CapBorderAddress;
        else GDRV_g_pstDriver->m_ulCapabilities = saved & ~GDRV_C_CapBorderAddress;
        d3d9_testing::ClearDraws(device());
        GDRV_fn_vDrawImpactMarks(context, 0);
        const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(device());
        ASSERT_EQ(draws.size(), 2u);
        for (const d3d9_testing::DrawRecord& d : draws)
            for (uint32_t sampler : {0u, 1u}) {
                EXPECT_EQ(d.samplerStates[sampler][D3DSAMP_ADDRESSU], c.address);
                EXPECT_EQ(d.samplerStates[sampler][D3DSAMP_ADDRESSV], c.address);
                EXPECT_EQ(d.samplerStates[sampler][D3DSAMP_MINFILTER], DWORD(D3DTEXF_LINEAR));
                EXPECT_EQ(d.samplerStates[sampler][D3DSAMP_MIPFILTER], c.mipFilter);
            }
        DWORD after = 0;
        device()->GetSamplerState(0, D3DSAMP_ADDRESSU, &after);
        EXPECT_EQ(after, DWORD(D3DTADDRESS_CLAMP)) << "clamped again after the draw";
    }
    GDRV_g_pstDriver->m_ulCapabilities = saved;
    d3d9_testing::RecordPixelConstants(device(), 0);
}

}  // namespace
