// The view render's bracket: a second render inside one does nothing, the
// device is unbound after every view (a skipped one too), every pushed
// state is back, the global shadow switch, the alpha re-pass's conditions
// and the user-interface request.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/foundation/geometry/GEO.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "tests/engine/rendering/renderer/RendererKit.h"

namespace {

// These tests run whole view renders, or single steps of one, on the renderer context that the
// base fixture supplies, then inspect the context, the driver globals and the device. Most of them
// first plant a telltale value, such as a bound buffer, a raised flag or a stale weight, so that a
// reset can be told from a value that was never touched. The context and the driver's switches are
// shared state, which is why tests put back what they change. ProbeTest builds on this fixture and
// adds lights with cube textures, whose memory it owns itself.
class ViewRenderTest : public rendererkit::RendererTest {
protected:
    void TearDown() override {
        // Tests here switch these two globals, and they outlive the fixture, so they return to
        // fixed values before the base class closes down.
        GDRV_g_bHdrActive = 0;
        GDRV_g_ulShadowOptions = GDRV_k_ShadowsEnabled;
        RendererTest::TearDown();
    }
    static IDirect3DDevice9* device() { return GDRV_fn_pGetDevice(); }
    // Binds a stream, the indices and a texture so that the closing reset shows.
    void bindSomething() {
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(device()->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        ASSERT_EQ(device()->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        ASSERT_EQ(device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        // Stream 1 and stage 3 lie inside the ranges that expectUnbound scans: streams 0 to 3 and
        // stages 0 to 15.
        device()->SetStreamSource(1, vb, 0, 16);
        device()->SetIndices(ib);
        device()->SetTexture(3, tex);
        // The device holds its own reference to what is bound, so dropping the creation references
        // leaves the bindings as the last holders, and unbinding frees the objects.
        vb->Release();
        ib->Release();
        tex->Release();
    }
    static void expectUnbound() {
        IDirect3DVertexBuffer9* vb = nullptr;
        UINT offset = 0, stride = 0;
        for (UINT s = 0; s < 4; ++s) {
            // The getters add a reference to what they return. Each one is released even when the
            // check has failed, so a failing test does not also leak.
            device()->GetStreamSource(s, &vb, &offset, &stride);
            EXPECT_EQ(vb, nullptr) << "stream " << s;
            if (vb) vb->Release();
        }
        IDirect3DIndexBuffer9* ib = nullptr;
        device()->GetIndices(&ib);
        EXPECT_EQ(ib, nullptr);
        if (ib) ib->Release();
        for (DWORD t = 0; t < 16; ++t) {
            IDirect3DBaseTexture9* tex = nullptr;
            device()->GetTexture(t, &tex);
            EXPECT_EQ(tex, nullptr) << "stage " << t;
            if (tex) tex->Release();
        }
    }
    static uint32_t stackDepth(D3DRENDERSTATETYPE state) {
        // The number of values pushed for one render state. Equal depths before and after a render
        // show that its pushes and pops balance.
        return GDRV_g_pstDriver->m_astRenderStateStacks[state].m_ulDepth;
    }
    // The alpha re-pass is the only user-pointer draw of an otherwise empty view.
    static size_t alphaQuads() {
        // A write mask of 8 means alpha only in Direct3D 9. Together with the user-pointer draw
        // kind it picks out the re-pass.
        size_t n = 0;
        for (const d3d9_testing::DrawRecord& d : d3d9_testing::Draws(device()))
            if (d.kind == d3d9_testing::DrawKind::PrimitiveUP && d.RenderState(D3DRS_COLORWRITEENABLE) == 8) {
                EXPECT_EQ(d.RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
                EXPECT_EQ(d.RenderState(D3DRS_ZENABLE), 0u);
                ++n;
            }
        return n;
    }

};

TEST_F(ViewRenderTest, EveryViewLeavesTheDeviceUnboundAndItsStatesRestored) {
    for (uint8_t skip : {0, 1}) {
        SCOPED_TRACE(skip ? "skipped view" : "drawn view");
        // The request carries a value as well as a flag: the render copies the value into
        // m_ucSkipDust and then clears the flag, as checked below.
        context->m_ucDrawRequestValue = skip;
        context->m_ucDrawRequest = 1;
        bindSomething();
        // Depths are compared with those from before the render and not with zero, so states
        // pushed earlier by set-up do not matter.
        const uint32_t zDepth = stackDepth(D3DRS_ZENABLE), biasDepth = stackDepth(D3DRS_DEPTHBIAS);
        // Starts at 1, so that a render which simply left the switch at 0 would be caught.
        GDRV_g_bDepthOnly = 1;
        GDRV_fn_vRenderView(0x17F, 0xFF102030);
        expectUnbound();
        EXPECT_EQ(context->m_ucSkipDust, skip);
        EXPECT_EQ(context->m_ucDrawRequest, 0) << "the user interface is drawn";
        EXPECT_EQ(context->m_ulFlags & GDRV_C_RendererDrawingView, 0u);
        EXPECT_EQ(GDRV_g_bDepthOnly, 1) << "the switch is restored whatever the passes did";
        EXPECT_EQ(stackDepth(D3DRS_ZENABLE), zDepth);
        EXPECT_EQ(stackDepth(D3DRS_DEPTHBIAS), biasDepth);
        // Starts at the wrong value, so the check passes only if the query really reports blending
        // as off.
        DWORD blend = 1;
        device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, 0u);
    }
}

TEST_F(ViewRenderTest, ARenderInsideARenderDoesNothing) {
    // Raising the flag by hand puts the context in the state it has in the middle of a render, so
    // the call below counts as nested.
    context->m_ulFlags |= GDRV_C_RendererDrawingView;
    context->m_ucDrawRequest = 1;
    bindSomething();
    GDRV_fn_vRenderView(0x17F, 0);
    EXPECT_EQ(context->m_ucDrawRequest, 1) << "no user interface drawn";
    IDirect3DIndexBuffer9* ib = nullptr;
    device()->GetIndices(&ib);
    // The index buffer from bindSomething is still bound, so the call returned before the
    // unbinding that ends each normal view.
    EXPECT_NE(ib, nullptr) << "no closing reset";
    if (ib) ib->Release();
    // The nested call leaves the flag to its owner, here the test, which has to lower it before
    // the context is used again.
    context->m_ulFlags &= ~GDRV_C_RendererDrawingView;
}

TEST_F(ViewRenderTest, ShadowsSwitchedOffGloballyLeaveTheShadowBitsClear) {
    GDRV_g_ulShadowOptions = 0;
    // Raised in advance, so the check proves that the render clears the bit and not merely that it
    // never set it.
    context->m_ulFlags |= GDRV_C_RendererSunSplits;
    GDRV_fn_vRenderView(0x1F, 0);
    EXPECT_EQ(context->m_ulViewRenderFlags & GDRV_k_ViewRenderShadows, 0u);
    EXPECT_EQ(context->m_ulFlags & (GDRV_C_RendererSunSplits | GDRV_C_RendererViewShadows), 0u);
}

TEST_F(ViewRenderTest, TheAlphaRepassNeedsAUsableDeviceHdrTheMainViewAndALevelAboveTheThreshold) {
    struct Case {
        const char* what;
        float level;
        uint8_t hdr, main;
        bool lost;
        size_t quads;
    };
    // The first two rows show that the comparison is strict: 0.0001 draws nothing, 0.00011 draws
    // one quad. The others keep the level at 0.5 and break one condition each.
    const Case cases[] = {
        {"level at the threshold", 0.0001f, 1, 1, false, 0},
        {"level above it", 0.00011f, 1, 1, false, 1},
        {"no HDR", 0.5f, 0, 1, false, 0},
        {"not the main view", 0.5f, 1, 0, false, 0},
        {"device lost", 0.5f, 1, 1, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Draw records pile up on the device, so without this a quad from an earlier case would be
        // counted again.
        d3d9_testing::ClearDraws(device());
        GDRV_g_bHdrActive = c.hdr;
        GDRV_g_bMainView = c.main;
        context->m_fSunShaftLevel = c.level;
        context->m_ucDrawRequest = 1;
        // The lost-device case has to stay last, because nothing in the loop brings the device
        // back.
        if (c.lost) d3d9_testing::LoseDevice(device());
        GDRV_fn_vRenderView(0x0B, 0);
        EXPECT_EQ(alphaQuads(), c.quads);
        EXPECT_EQ(context->m_ucDrawRequest, 0) << "the rest of the view still runs";
        EXPECT_EQ(context->m_ucViewActive, 0);
    }
}

TEST_F(ViewRenderTest, TheSpecialCameraSkipsTheScreenSpaceOverlay) {
    // A screen-space visual sends the overlay's deferred draws to queue 1.
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    visual->m_ulFlags |= 0x400;   // screen space: filed in pass list 4
    for (GFX_st_Camera* special : {static_cast<GFX_st_Camera*>(nullptr), view->m_pstCamera}) {
        SCOPED_TRACE(special ? "special camera" : "normal camera");
        context->m_pstSpecialCamera = special;
        // The list is set up again for each render, so both cameras get the same single visual.
        BAS_fn_vSetCount(&context->m_stViewVisuals, 1);
        BAS_fn_pGetData(&context->m_stViewVisuals)[0] = visual;
        // Reset for each case, so a 1 afterwards can only come from the overlay's switch to
        // orthographic.
        context->m_ucProjectionKind = 0;
        GDRV_fn_vRenderView(0x0B, 0);
        // The queue index is not reset by the test. The normal camera leaves it at 1, so the 0
        // expected for the special camera shows that the render itself sets it back.
        EXPECT_EQ(context->m_ulQueueIndex, special ? 0u : 1u);
        EXPECT_EQ(context->m_ucProjectionKind, special ? 0 : 1) << "the overlay draws orthographic";
    }
    context->m_pstSpecialCamera = nullptr;
    // Both lists may still hold the visual, so they are emptied before it is destroyed; otherwise
    // they would keep a dangling pointer.
    BAS_fn_vSetCount(&context->m_stViewVisuals, 0);
    BAS_fn_vSetCount(&context->m_astPassLists[4], 0);
    GFX_fn_vDestroyVisual(visual);
}

// Light probes: kind-4 lights whose extra record holds a cube texture,
// registered in the light table at a view-space position.
class ProbeTest : public ViewRenderTest {
protected:
    void SetUp() override {
        // The device and context must exist first; TearDown undoes the steps in reverse, closing
        // the light table before the base class goes.
        ViewRenderTest::SetUp();
        LIG_fn_vInitLightTable();
    }
    void TearDown() override {
        // The context only points at the lights, so these pointers are dropped before the lights
        // are destroyed.
        context->m_apstProbeSlot[0] = nullptr;
        context->m_ucProbeCount = 0;
        context->m_pstAmbientProbe = nullptr;
        context->m_pstProbeLight = nullptr;
        for (LIG_st_Light* light : lights) {
            // The cube holders and matrices belong to this fixture. They are detached first, so
            // that destroying the light does not touch them. A light may have no extra record,
            // hence the test.
            if (light->m_pstExtra) light->m_pstExtra->m_apstCubeTextures[0] = nullptr;
            light->m_pstMatrix = nullptr;   // the test's
            // The table slot is given up while the light still exists; only then is the light
            // destroyed.
            LIG_fn_vReleaseLightSlot(light);
            LIG_fn_vDestroyLight(light);
        }
        for (IDirect3DCubeTexture9* cube : cubes) cube->Release();
        LIG_fn_vCloseLightTable();
        ViewRenderTest::TearDown();
    }
    LIG_st_Light* probe(MATH_st_Vector position, bool withCube = true) {
        LIG_st_Light* light = LIG_fn_pstCreateLight();
        lights.push_back(light);
        light->m_ucKind = LIG_k_KindCubeMap;
        light->m_pstExtra = LIG_fn_pstCreateLightExtra();
        if (withCube) {
            IDirect3DCubeTexture9* cube = nullptr;
            EXPECT_EQ(device()->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
            // Only probes with a cube add an entry, so cubes[i] belongs to the i-th probe made
            // with one, not to lights[i].
            cubes.push_back(cube);
            holders.push_back(std::make_unique<GDRV_st_CubeTextureHolder>());
            holders.back()->m_pstCube = cube;
            light->m_pstExtra->m_apstCubeTextures[0] = holders.back().get();
        }
        // The light keeps a raw pointer to its matrix. Holding each one through unique_ptr keeps
        // that address valid when the vector grows with later probes.
        matrices.push_back(std::make_unique<MATH_st_Matrix>(MATH_g_stIdentityMatrix));
        matrices.back()->T = position;
        light->m_pstMatrix = matrices.back().get();
        // Registration comes before the view-space pass, so the new light is included in it. With
        // an identity view matrix, view space equals world space, and tests can expect the
        // position they passed in.
        LIG_fn_vRegisterLight(light);
        // The view begin's view-space records, the camera at the origin.
        LIG_fn_vComputeViewSpaceLights(&MATH_g_stIdentityMatrix);
        return light;
    }
    static IDirect3DBaseTexture9* bound(DWORD sampler) {
        IDirect3DBaseTexture9* texture = nullptr;
        device()->GetTexture(sampler, &texture);
        if (texture) texture->Release();
        return texture;
    }
    static MATH_st_Vector pixelRow(UINT reg) {
        float c[4] = {};
        // Reads one register and drops its w, which the position checks do not use.
        device()->GetPixelShaderConstantF(reg, c, 1);
        return {c[0], c[1], c[2]};
    }
    static std::pair<float, float> weights() {
        float c6[4] = {};
        // Register 6 holds the two shares: x for the first probe, y for the one blended in.
        device()->GetPixelShaderConstantF(6, c6, 1);
        return {c6[0], c6[1]};
    }
    std::vector<LIG_st_Light*> lights;
    std::vector<IDirect3DCubeTexture9*> cubes;
    std::vector<std::unique_ptr<GDRV_st_CubeTextureHolder>> holders;
    std::vector<std::unique_ptr<MATH_st_Matrix>> matrices;
};

TEST_F(ProbeTest, TheViewBindsItsFirstProbeAloneAndTheAmbientProbe) {
    LIG_st_Light* first = probe({1, 2, 3});
    LIG_st_Light* ambient = probe({0, 0, 0});
    context->m_apstProbeSlot[0] = first;
    context->m_ucProbeCount = 1;
    context->m_pstAmbientProbe = ambient;
    // Leftovers of an earlier blend: fade 0.25, the faded-out flag and weight 0.5. Setting the
    // view's constants must return all three to the state of a probe used alone.
    first->m_fLightFade = 0.25f;
    first->m_uwFlags |= LIG_k_FlagLightFadedOut;
    context->m_fProbeWeight = 0.5f;
    // A stale texture in the second probe's sampler, so the null expected below shows an actual
    // unbind.
    device()->SetTexture(9, cubes[1]);
    GDRV_fn_vSetViewLightingConstants(context);
    EXPECT_EQ(first->m_fLightFade, 1.0f);
    EXPECT_EQ(first->m_uwFlags & LIG_k_FlagLightFadedOut, 0);
    EXPECT_EQ(context->m_fProbeWeight, 1.0f);
    EXPECT_EQ(context->m_fProbeWeightB, 0.0f);
    const MATH_st_Vector p = pixelRow(4);
    // The first probe's position (1, 2, 3) goes to register 4. Its cube goes to sampler 8, and the
    // ambient probe's to sampler 11.
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(bound(8), cubes[0]);
    EXPECT_EQ(bound(9), nullptr) << "no second probe until a visual blends one";
    EXPECT_EQ(bound(11), cubes[1]);
    // An ambient probe whose record holds no texture unbinds sampler 11.
    context->m_pstAmbientProbe = probe({0, 0, 0}, false);
    GDRV_fn_vSetViewLightingConstants(context);
    // Sampler 11 held cubes[1] until this call, so keeping the old texture would light the view
    // with the wrong probe.
    EXPECT_EQ(bound(11), nullptr);
}

TEST_F(ProbeTest, ABlendSharesWeightsAndFadesAndBindsTheSecondProbeAfterTheFirst) {
    LIG_st_Light* first = probe({1, 2, 3});
    LIG_st_Light* second = probe({4, 5, 6});
    context->m_apstProbeSlot[0] = first;
    context->m_ucProbeCount = 1;
    GDRV_fn_vSetViewLightingConstants(context);
    // The second argument is the first probe's share. 0.25 leaves 0.75 for the second, and the
    // same numbers become the two lights' fades.
    GDRV_fn_vSetProbeBlend(second, 0.25f);
    EXPECT_EQ(weights(), (std::pair{0.25f, 0.75f}));
    EXPECT_EQ(first->m_fLightFade, 0.25f);
    EXPECT_EQ(second->m_fLightFade, 0.75f);
    EXPECT_EQ(first->m_uwFlags & LIG_k_FlagLightFadedOut, 0);
    // The flag does not simply follow the fade: at a share of 0.25 it sits on the second light
    // although that one has 0.75, and at share 0 below it moves to the first.
    EXPECT_NE(second->m_uwFlags & LIG_k_FlagLightFadedOut, 0);
    EXPECT_EQ(context->m_ucProbeBlendDone, 0);
    EXPECT_EQ(context->m_pstProbeLight, second);
    // The first probe occupies register 4 and sampler 8, so with a count of 1 the second lands in
    // register 5 and sampler 9.
    EXPECT_EQ(pixelRow(5).y, 5.0f) << "register 4 + the probe count";
    EXPECT_EQ(pixelRow(4).y, 2.0f) << "the first probe's stays";
    EXPECT_EQ(bound(9), cubes[1]);
    EXPECT_EQ(bound(8), cubes[0]);
    // Weight 0 or less: the first probe has no share.
    GDRV_fn_vSetProbeBlend(second, 0.0f);
    EXPECT_NE(first->m_uwFlags & LIG_k_FlagLightFadedOut, 0);
    EXPECT_EQ(second->m_uwFlags & LIG_k_FlagLightFadedOut, 0);
    EXPECT_EQ(first->m_fLightFade, 0.0f);
    EXPECT_EQ(second->m_fLightFade, 1.0f);
    GDRV_fn_vResetProbeBlend();
    EXPECT_EQ(weights(), (std::pair{1.0f, 0.0f}));
    // Setting a blend lowers this mark and the reset raises it; the reset also gives the first
    // probe the full weight again.
    EXPECT_EQ(context->m_ucProbeBlendDone, 1);

    // Without a first probe the blended light takes the first register and sampler.
    context->m_apstProbeSlot[0] = nullptr;
    context->m_ucProbeCount = 0;
    // Empties the sampler, so the cube found there afterwards must come from the next call.
    device()->SetTexture(8, nullptr);
    GDRV_fn_vSetProbeBlend(second, 0.5f);
    EXPECT_EQ(pixelRow(4).z, 6.0f);
    EXPECT_EQ(bound(8), cubes[1]);
    // A light without an extra record blends its weight but binds nothing.
    LIG_st_Light* plain = LIG_fn_pstCreateLight();
    // The list makes TearDown destroy this light too; its missing extra record is the case the
    // null test there covers.
    lights.push_back(plain);
    // Cleared first, so the null checked below shows that a light with nothing to bind is not
    // recorded as the blended probe.
    context->m_pstProbeLight = nullptr;
    GDRV_fn_vSetProbeBlend(plain, 0.5f);
    EXPECT_EQ(context->m_pstProbeLight, nullptr);
    EXPECT_EQ(plain->m_fLightFade, 0.5f);
}

// The probe a drawn visual blends in: the nearest of the view's cube-map
// lights whose reach covers the centre of its box, the first probe's share
// growing with the distance; none out of reach, without a box, or the
// first probe itself.
TEST_F(ProbeTest, AVisualBlendsTheNearestCubeMapLightInReach) {
    LIG_st_Light* first = probe({0, 0, 0});
    LIG_st_Light* near = probe({4, 0, 0});
    LIG_st_Light* far = probe({0, 12, 0});
    // The reach is also the divisor of the weight, so with 10 each unit of distance adds 0.1.
    for (LIG_st_Light* l : {first, near, far}) l->m_fFar = 10.0f;
    context->m_apstProbeSlot[0] = first;
    context->m_ucProbeCount = 1;
    // The far light stands before the near one, so taking the first light in reach instead of the
    // nearest would fail.
    context->m_apstCubeLights[0] = far;
    context->m_apstCubeLights[1] = first;   // the first probe is never its own partner
    context->m_apstCubeLights[2] = near;
    context->m_ucCubeLightCount = 3;
    GFX_st_Visual* v = visual(65025, 1.0f, false, true);
    auto* box = static_cast<GEO_st_Box*>(v->m_pvBoundingVolume);
    // The weight is distance / reach. A centre 2 units from the near light gives 2 / 10 = 0.2. For
    // (4, 9.5, 0) the far light is sqrt(16 + 6.25) = 4.717 away, which gives 0.4717.
    struct Case {
        MATH_st_Vector centre;
        LIG_st_Light* expected;
        float weight;
    } cases[] = {
        {{6, 0, 0}, near, 0.2f},      // 2 from the near light, 12.6 from the far one
        {{4, 0, 0}, near, 0.0f},      // at the light: all its own
        {{0, 9, 0}, far, 0.3f},       // the far light is nearer here
        {{4, 9.5f, 0}, far, 0.47170f},   // both reach it (9.5 and 4.717): the nearer one
        {{30, 0, 0}, nullptr, 0},        // out of every reach
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centre.x << ", " << c.centre.y);
        // The box extends 1 to each side, so its centre is exactly the point of the case.
        box->stMin = {c.centre.x - 1, c.centre.y - 1, c.centre.z - 1};
        box->stMax = {c.centre.x + 1, c.centre.y + 1, c.centre.z + 1};
        float weight = -1.0f;
        EXPECT_EQ(GDRV_fn_pstVisualBlendProbe(context, v, &weight), c.expected);
        // The weight is compared only when a light was found; with no light the result carries no
        // meaning for the test.
        if (c.expected) EXPECT_NEAR(weight, c.weight, 1e-5f);
    }
    MATH_st_Matrix* nearPlace = near->m_pstMatrix;
    near->m_pstMatrix = nullptr;   // a light without a place takes no part
    // The centre is (6, 0, 0), where the near light won before. With that light out, the far one
    // is more than 10 away, so nothing is left to choose. The null weight pointer shows that
    // callers may leave the weight out.
    box->stMin = {5, -1, -1};
    box->stMax = {7, 1, 1};
    EXPECT_EQ(GDRV_fn_pstVisualBlendProbe(context, v, nullptr), nullptr);
    // Without a world box the visual's placement counts.
    near->m_pstMatrix = nearPlace;
    MATH_st_Matrix placed = MATH_g_stIdentityMatrix;
    placed.T = {7, 0, 0};
    // The placement below lives on the stack, so the visual's own pointer is kept and put back
    // before the test ends.
    void* const ownTransform = v->m_pvTransform;
    v->m_pvBoundingVolume = nullptr;
    v->m_pvTransform = &placed;
    float weight = -1.0f;
    EXPECT_EQ(GDRV_fn_pstVisualBlendProbe(context, v, &weight), near);
    // The placement at x = 7 is 3 units from the near light at x = 4, so the weight is 3 / 10.
    EXPECT_NEAR(weight, 0.3f, 1e-5f);
    v->m_pvTransform = nullptr;
    EXPECT_EQ(GDRV_fn_pstVisualBlendProbe(context, v, nullptr), nullptr) << "neither box nor placement";
    v->m_pvTransform = ownTransform;
    // Empties the view's list of cube-map lights, since TearDown destroys the lights it points at.
    context->m_ucCubeLightCount = 0;
}

TEST_F(ViewRenderTest, TheViewSetUpBuildsTheMatricesOfTheCameraOrOfAGivenViewMatrix) {
    GFX_st_Camera* camera = view->m_pstCamera;
    // Moves the camera off the origin, so the view matrix and its inverse differ and cannot be
    // mistaken for each other.
    camera->m_pstMatrix->T = {1.0f, 2.0f, 3.0f};
    context->m_ucProjectionKind = 0;
    GDRV_fn_vSetupViewProjection(context, nullptr);
    EXPECT_FLOAT_EQ(context->m_fAspect, 800.0f / 600.0f);
    EXPECT_NEAR(context->m_stViewMatrix.T.x, -1.0f, 1e-5f) << "the inverse of the camera";
    EXPECT_NEAR(context->m_stInverseViewMatrix.T.z, 3.0f, 1e-5f);
    // The transposed copy swaps rows and columns: row X, column y there equals row Y, column x
    // here.
    EXPECT_FLOAT_EQ(context->m_stViewProjectionTransposed.X.y, context->m_stViewProjectionMatrix.Y.x);
    // The fixed-function projection takes half the camera's field-of-view value.
    D3DMATRIX fixed;
    device()->GetTransform(D3DTS_PROJECTION, &fixed);
    // The vertical scale is 1 / tan(half the angle). The angle is itself half the camera's value,
    // which gives the factor 0.25.
    EXPECT_NEAR(fixed.m[1][1], 1.0f / std::tan(camera->m_fFieldOfView * 0.25f), 1e-4f);
    // In a left-handed Direct3D perspective matrix this element copies view-space z into w.
    EXPECT_FLOAT_EQ(fixed.m[2][3], 1.0f);

    MATH_st_Matrix given = MATH_g_stIdentityMatrix;
    given.T = {5.0f, 0.0f, 0.0f};
    context->m_ucProjectionKind = 1;
    // A given matrix is used as the view matrix directly, not inverted like the camera's: x stays
    // 5, and the inverse gets -5.
    GDRV_fn_vSetupViewProjection(context, &given);
    EXPECT_FLOAT_EQ(context->m_stViewMatrix.T.x, 5.0f);
    EXPECT_NEAR(context->m_stInverseViewMatrix.T.x, -5.0f, 1e-5f);
    EXPECT_FLOAT_EQ(context->m_stProjectionMatrix.Zw, 0.0f) << "orthographic: no w from z";
}

TEST_F(ViewRenderTest, DepthOnlyModeAndForgettingTheWorld) {
    GDRV_fn_vBeginDepthOnlyMode();
    // Compares the whole flag word, so an extra flag left standing would fail as well.
    EXPECT_EQ(context->m_ulFlags, GDRV_C_RendererPassListsSorted | GDRV_C_RendererNoOcclusion);
    EXPECT_EQ(GDRV_g_bDepthOnly, 1);
    EXPECT_EQ(GDRV_g_bDrawHidden, 1);
    context->m_ulFlags = 0;

    context->m_ucProbeCount = 1;
    // The context's address serves as a handy non-null value. It is no light and must not be read
    // as one; the call only has to clear the pointer.
    context->m_apstProbeSlot[0] = reinterpret_cast<LIG_st_Light*>(context);
    // Index 31 lies far into the array, so clearing only its first entries would not pass.
    context->m_apstDrawLights[31] = reinterpret_cast<LIG_st_Light*>(context);
    context->m_stShadowListB.m_ulCount = 0;
    GDRV_fn_vForgetWorldView();
    EXPECT_EQ(context->m_pstCurrentView, nullptr);
    EXPECT_EQ(context->m_pstCurrentCamera, nullptr);
    EXPECT_EQ(context->m_apstProbeSlot[0], nullptr);
    EXPECT_EQ(context->m_apstDrawLights[31], nullptr);
    // The frustum and the getter reach the camera matrix by their own paths, so both are checked:
    // a pointer left in either would outlast the world's camera.
    EXPECT_EQ(context->m_pstFrustum->m_pstCameraMatrix, nullptr);
    EXPECT_EQ(GDRV_fn_pGetCameraMatrix(), nullptr);
    context->m_ucProbeCount = 0;
}

}  // namespace
