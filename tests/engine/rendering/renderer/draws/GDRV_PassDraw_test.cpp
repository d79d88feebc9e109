// The reduced draws of the depth, query and pre-write passes, read from the
// device's draw log: which visual opacities each mode draws, the element
// opacity floor and the full-opacity option, the cull mode under a mirrored
// camera, the near bias of skinned visuals and the merging of groups.
#include <gtest/gtest.h>

#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

using PassDraw = elementdrawkit::ElementDrawTest;

}  // namespace

// m_uwFadeProduct reaches 65025, which is 255 x 255. The depth pass draws strictly above 63504
// (252 x 252): that value gives no draw, one more gives one, while the query and pre-write modes
// still draw at 63504. Their floor lies far lower: the query draws nothing at 8 and the pre-write
// draws at 9.
TEST_F(PassDraw, ANearlyOpaqueVisualIsLeftOutOfTheDepthPassOnly) {
    GFX_st_Visual* v = shown(model(mesh(1), {material()}));
    struct Case {
        uint16_t product;
        uint32_t mode;
        size_t draws;
    } cases[] = {
        {63504, GDRV_k_PassDepth, 0},    {63505, GDRV_k_PassDepth, 1},    {63504, GDRV_k_PassQuery, 1},
        {63504, GDRV_k_PassPreWrite, 1}, {8, GDRV_k_PassQuery, 0},        {9, GDRV_k_PassPreWrite, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.product << " in mode " << c.mode);
        v->m_uwFadeProduct = c.product;
        clearDraws();
        GDRV_fn_vDrawRigidVisualPass(context, v, c.mode, c.mode == GDRV_k_PassPreWrite);
        EXPECT_EQ(draws().size(), c.draws);
    }
}

TEST_F(PassDraw, AFaintElementIsSkippedUnlessThePreWriteDrawsAtFullOpacity) {
    GFX_st_Visual* v = shown(model(mesh(1), {material()}));
    // 754 / 65025 = 0.0116 is faint enough for the query and the plain pre-write to skip the
    // element; with the last argument true the pre-write draws it regardless.
    setElementFade(v, 754);   // 0.0116
    struct Case {
        uint32_t mode;
        bool full;
        size_t draws;
    } cases[] = {
        {GDRV_k_PassQuery, false, 0}, {GDRV_k_PassPreWrite, false, 0}, {GDRV_k_PassPreWrite, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.full ? " full" : ""));
        clearDraws();
        GDRV_fn_vDrawRigidVisualPass(context, v, c.mode, c.full);
        EXPECT_EQ(draws().size(), c.draws);
    }
}

TEST_F(PassDraw, AMirroredCameraTurnsClockwiseCullingIntoCounterClockwise) {
    GFX_st_Visual* v = shown(model(mesh(1), {material(0, 0, D3DCULL_CW)}));
    // The special camera is the view's own, so a null or non-null pointer is all that differs
    // between the two rounds. The cast gives both list items one type, without which the loop
    // could not deduce its list.
    for (GFX_st_Camera* special : {static_cast<GFX_st_Camera*>(nullptr), view->m_pstCamera}) {
        context->m_pstSpecialCamera = special;
        clearDraws();
        GDRV_fn_vDrawRigidVisualPass(context, v, GDRV_k_PassQuery, false);
        const elementdrawkit::Draws log = draws();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].RenderState(D3DRS_CULLMODE), DWORD(special ? D3DCULL_CCW : D3DCULL_CW));
    }
}

// The expected values follow 0.00002 x (1 - metric / 20), held at zero from 20 on: a metric of 10
// gives 0.00001. The ramp is linear in m_fLodMetric as stored, with no square root taken.
TEST_F(PassDraw, ANearSkinnedVisualGetsASmallDepthBiasThatEndsAtDistanceTwenty) {
    GFX_st_Visual* v = shown(model(mesh(1), {material()}));
    struct Case {
        float squaredDistance;
        float bias;
    } cases[] = {{0.0f, 0.00002f}, {10.0f, 0.00001f}, {20.0f, 0.0f}, {400.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.squaredDistance);
        v->m_fLodMetric = c.squaredDistance;
        clearDraws();
        GDRV_fn_vDrawSkinnedVisualPass(context, v, GDRV_k_PassQuery, false);
        const elementdrawkit::Draws log = draws();
        ASSERT_EQ(log.size(), 1u);
        // Direct3D 9 keeps this state as the bits of a float in a DWORD.
        EXPECT_NEAR(stateFloat(log[0], D3DRS_DEPTHBIAS), c.bias, 1e-9f);
        DWORD after = 1;
        dev()->GetRenderState(D3DRS_DEPTHBIAS, &after);
        EXPECT_EQ(after, 0u) << "the bias is popped after the element";
    }
    v->m_ucFadeA = 0;
    clearDraws();
    GDRV_fn_vDrawSkinnedVisualPass(context, v, GDRV_k_PassQuery, false);
    EXPECT_TRUE(draws().empty()) << "a skinned visual without presence";
}

TEST_F(PassDraw, MergedGroupsGiveOneDrawPerRunOfEqualCullMode) {
    // Cull modes CW, CW, CCW, CCW, CW: three runs; an opaque-flagged group
    // between runs is drawn alone, and left out of the depth pass.
    GFX_st_Visual* v = shown(model(mesh(5), {material(0, 0, D3DCULL_CW), material(0, 0, D3DCULL_CW),
                                             material(0, 0, D3DCULL_CCW), material(0, 0, D3DCULL_CCW),
                                             material(0, 0, D3DCULL_CW)}));
    GDRV_fn_vDrawRigidVisualPass(context, v, GDRV_k_PassQuery, false);
    elementdrawkit::Draws log = draws();
    ASSERT_EQ(log.size(), 3u);
    const DWORD culls[] = {D3DCULL_CW, D3DCULL_CCW, D3DCULL_CW};
    // Every group is one triangle with three vertices of its own, so a run of two spans six
    // indices and six vertices: the second run starts at index 6, the third at 12 with a single
    // triangle.
    const UINT starts[] = {0, 6, 12}, primitives[] = {2, 2, 1}, minimums[] = {0, 6, 12}, counts[] = {6, 6, 3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].RenderState(D3DRS_CULLMODE), culls[i]);
        EXPECT_EQ(log[i].start, starts[i]);
        EXPECT_EQ(log[i].primitiveCount, primitives[i]);
        EXPECT_EQ(log[i].minVertexIndex, minimums[i]);
        EXPECT_EQ(log[i].numVertices, counts[i]);
        EXPECT_EQ(log[i].primitiveType, D3DPT_TRIANGLELIST);
    }

    GRO_st_ModelElement* e = GRO_fn_pstModelElement(v->m_pstModel, 0);
    MAT_st_Material* flagged = material(0x04, 0, D3DCULL_CW);
    // The flagged material takes the second group, which splits the first run: group 0 alone, the
    // flagged group, the CCW pair and the last group make four draws. The depth pass drops the
    // flagged one and keeps three.
    GRO_fn_vSetElementMaterial(e, 1, flagged);
    for (const auto& [mode, expected] : {std::pair{GDRV_k_PassQuery, 4u}, std::pair{GDRV_k_PassDepth, 3u}}) {
        SCOPED_TRACE(mode);
        clearDraws();
        // Full fade, above the depth pass's limit of 63504, so a missing draw there comes from the
        // material and not from the opacity.
        v->m_uwFadeProduct = 65025;
        GDRV_fn_vDrawRigidVisualPass(context, v, mode, false);
        log = draws();
        EXPECT_EQ(log.size(), expected);
    }
}
