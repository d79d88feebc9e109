// The render queues and the outline pass, read from the device's draw log:
// nothing queued in a light pass, a fading entry, the blend of a material
// that adds over what is behind it, the fade constant at the largest alpha
// reference, and an outline class without entries.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendering/shaders/SHD.h"
#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

using RenderQueue = elementdrawkit::ElementDrawTest;

}  // namespace

TEST_F(RenderQueue, NothingIsQueuedDuringALightPass) {
    GFX_st_Visual* v = shown(model(mesh(1), {material(0x01)}));
    context->m_ucDrawModelElement = 0;
    for (const bool lightPass : {false, true}) {
        context->m_ulFlags = lightPass ? GDRV_C_RendererLightCurrent : 0u;
        context->m_astRenderQueue[0].m_ulCount = 0;
        GDRV_fn_vQueueElementDraw(context, 0, v, 0.5f, 0, 1);
        EXPECT_EQ(queued(0), lightPass ? 0u : 1u);
    }
    // The last round left the light-pass flag set; it is cleared so nothing after the test runs as
    // if inside a light pass.
    context->m_ulFlags = 0;
}

TEST_F(RenderQueue, ANegativeOpacityDrawsFadingAtItsAbsoluteValue) {
    // An additive transparent material (flag-byte bit 3): blended over the
    // scene unless the entry asks for fading.
    GFX_st_Visual* v = shown(model(mesh(1), {material(0x01 | 0x08)}));
    struct Case {
        float opacity;
        DWORD destination;
    } cases[] = {{0.25f, D3DBLEND_ONE}, {-0.25f, D3DBLEND_INVSRCALPHA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        context->m_astRenderQueue[0].m_ulCount = 0;
        context->m_ucDrawModelElement = 0;
        context->m_ucDrawGroup = 0;
        GDRV_fn_vQueueElementDraw(context, 0, v, c.opacity, 0, 1);
        clearDraws();
        GDRV_fn_vDrawRenderQueue(context, 0);
        const elementdrawkit::Draws log = draws();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
        EXPECT_EQ(log[0].RenderState(D3DRS_DESTBLEND), c.destination);
        EXPECT_EQ(log[0].RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        // Depth writes stay off for both blends, so a see-through entry cannot hide what is drawn
        // behind it afterwards.
        EXPECT_EQ(log[0].RenderState(D3DRS_ZWRITEENABLE), 0u);
        EXPECT_FLOAT_EQ(opacityConstant(), 0.25f);
    }
}

// With flags 0x01 | 0x20 the result is source + destination x source alpha. The ordinary render
// comes first and shows that the entry does draw; with GDRV_g_bNoShadowPass set the same entry is
// queued again and leaves no draw.
TEST_F(RenderQueue, AMaterialThatAddsUnderItsAlphaDrawsNothingInASecondaryRender) {
    GFX_st_Visual* v = shown(model(mesh(1), {material(0x01 | 0x20)}));
    for (const uint8_t secondary : {0, 1}) {
        SCOPED_TRACE(int(secondary));
        GDRV_g_bNoShadowPass = secondary;
        context->m_astRenderQueue[0].m_ulCount = 0;
        context->m_ucDrawModelElement = 0;
        context->m_ucDrawGroup = 0;
        GDRV_fn_vQueueElementDraw(context, 0, v, 0.5f, 0, 1);
        clearDraws();
        GDRV_fn_vDrawRenderQueue(context, 0);
        const elementdrawkit::Draws log = draws();
        ASSERT_EQ(log.size(), secondary ? 0u : 1u);
        if (!secondary) {
            EXPECT_EQ(log[0].RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
            EXPECT_EQ(log[0].RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_SRCALPHA));
        }
    }
    DWORD source = 0;
    dev()->GetRenderState(D3DRS_SRCBLEND, &source);
    EXPECT_EQ(GDRV_g_pstDriver->m_astRenderStateStacks[D3DRS_SRCBLEND].m_ulDepth, 0u) << "every push popped";
}

TEST_F(RenderQueue, TheFadeConstantStaysFiniteAtTheLargestAlphaReference) {
    // An opaque-flagged material on a fading visual fades against its alpha
    // reference; 255 would divide by zero and counts as 254.
    MAT_st_Material* m = material(0x04);
    MAT_fn_vSetRenderState(MAT_fn_pstGetLayer(m, 0), MAT_C_StateAlphaRef, 255);
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    MAT_fn_vSetShaderTreeSet(m, set);
    GFX_st_Visual* v = shown(model(mesh(1), {m}));
    v->m_ucFadeB = 128;
    // The product is kept in step with m_ucFadeB by hand: 255 x 128 = 32640, or 128/255 of full.
    // The constant follows this and not the 0.5 queued below, which would give 127.5 in fade[2]
    // instead of 128.
    v->m_uwFadeProduct = 255 * 128;
    v->m_uwDrawFlags |= 0x80;   // its depth already laid this frame
    context->m_ucDrawModelElement = 0;
    context->m_ucDrawGroup = 0;
    GDRV_fn_vQueueElementDraw(context, 0, v, 0.5f, 0, 1);
    GDRV_fn_vDrawRenderQueue(context, 0);
    float fade[4] = {};
    dev()->GetPixelShaderConstantF(32, fade, 1);
    // Reference 254 gives 254/255, which leaves 1/255 as the divisor, and opacity / (1/255) = 255
    // x 128/255 = 128. An unclamped 255 would leave zero.
    const float opacity = 128.0f / 255.0f;
    EXPECT_TRUE(std::isfinite(fade[2]));
    EXPECT_NEAR(fade[2], 255.0f * opacity, 1e-3f);
    EXPECT_NEAR(fade[0], 254.0f / 255.0f, 1e-6f);
    // Despite its name, m_ucZero reads 1 in the entry once the queue has been drawn.
    EXPECT_EQ(BAS_fn_pGetData(&context->m_astRenderQueue[0])[0].m_ucZero, 1) << "the pass counter";
}

TEST_F(RenderQueue, AnOutlineClassWithoutEntriesRunsNoSweep) {
    GFX_st_Visual* v = shown(model(mesh(1), {material()}));
    // Render byte 2 is counted at index 1. The sweeps below ask for classes 1 and 3, on either
    // side of it, so the outline list is not empty but neither class has an entry.
    v->m_ucRenderByte = 2;
    GDRV_fn_vDrawRigidVisual(context, v);
    ASSERT_EQ(context->m_stOutlineList.m_ulCount, 1u);
    EXPECT_EQ(context->m_aulOutlineCount[1], 1u);
    // The depth is taken before the sweeps instead of being assumed zero, so the last check asks
    // only that pushes and pops balance.
    const uint32_t depth = GDRV_g_pstDriver->m_astRenderStateStacks[D3DRS_STENCILENABLE].m_ulDepth;
    for (const uint32_t cls : {1u, 3u}) {
        SCOPED_TRACE(cls);
        clearDraws();
        GDRV_fn_vDrawOutlines(context, cls);
        EXPECT_TRUE(draws().empty());
        DWORD stencil = 1;
        dev()->GetRenderState(D3DRS_STENCILENABLE, &stencil);
        EXPECT_EQ(stencil, 0u) << "no stencil sweep";
    }
    EXPECT_EQ(GDRV_g_pstDriver->m_astRenderStateStacks[D3DRS_STENCILENABLE].m_ulDepth, depth);
}
