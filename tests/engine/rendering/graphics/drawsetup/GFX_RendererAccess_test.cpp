// Accessors of the renderer context: the frame's lights, clocks, the wave
// set, the special pass's saved values, the factor and the colour slots.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV_Culling.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/detail/GFX_RendererAccess.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "tests/engine/rendering/graphics/drawsetup/DrawSetupKit.h"

namespace {

// Exercises the renderer context through its accessor functions and then reads the context's
// fields directly, so that the stored value and the getter's answer are both checked. SetUp brings
// up the base fixture and calls start(), after which GDRV_g_pstRenderer must point at a live
// context, because ctx() dereferences it at each call. State carries over from step to step inside
// a test, so the order of calls and case rows matters: the clocks add up, the marker moves between
// slots and the lists keep their counts.
class RendererAccess : public drawsetupkit::DrawSetupTest {
protected:
    void SetUp() override {
        DrawSetupTest::SetUp();
        start();
    }
    static GDRV_st_RendererContext& ctx() { return *GDRV_g_pstRenderer; }
};

TEST_F(RendererAccess, ANinthShadowLightAndASecondPlainLightAreIgnored) {
    std::vector<LIG_st_Light*> shadow;
    // Flag 0x10 sends a light to the shadow list, which holds 8: the ninth has to be dropped
    // without disturbing the first eight.
    for (int i = 0; i < 9; ++i) shadow.push_back(light(LIG_k_KindDirectional, 0x10));
    LIG_st_Light* plain = light(LIG_k_KindPoint, 0);
    LIG_st_Light* second = light(LIG_k_KindPoint, 0);
    for (LIG_st_Light* l : shadow) GFX_fn_vAddRendererLight(l);
    GFX_fn_vAddRendererLight(plain);
    GFX_fn_vAddRendererLight(second);
    GFX_fn_vAddRendererLight(nullptr);
    EXPECT_EQ(ctx().m_ucCubeLightCount, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx().m_apstCubeLights[i], shadow[i]);
    EXPECT_EQ(ctx().m_ucProbeCount, 1);
    EXPECT_EQ(ctx().m_apstProbeSlot[0], plain);
    GFX_fn_vClearRendererLights();
    EXPECT_EQ(ctx().m_ucCubeLightCount, 0);
    EXPECT_EQ(ctx().m_ucProbeCount, 0);
    // The direct push does not look at flag 0x10: the plain light lands in slot 0, which the clear
    // above freed.
    GFX_fn_vPushShadowLight(plain);
    EXPECT_EQ(ctx().m_apstCubeLights[0], plain);
}

// The context comes with the occlusion set (its box and 100 query indices)
// and the first scratch block; its destruction gives them all back.
TEST_F(RendererAccess, TheOcclusionSetAndScratchBlockLiveWithTheContext) {
    ASSERT_NE(GDRV_g_pstOcclusionSet, nullptr);
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstOcclusionSet->m_stFreeQueries), GDRV_C_OcclusionQueriesAtStart);
    EXPECT_NE(GDRV_fn_pVertexBuffer(GDRV_g_pstOcclusionSet->m_pstBoxVertices), nullptr);
    EXPECT_NE(GDRV_g_pvRendererScratchA, nullptr);
    // From here on ctx() must not be used, since the context it dereferences is gone.
    GDRV_fn_vDestroyRenderer();
    EXPECT_EQ(GDRV_g_pstOcclusionSet, nullptr);
    EXPECT_EQ(GDRV_g_pvRendererScratchA, nullptr);
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstDriver->m_stFreeQueryIndices), GDRV_C_OcclusionQueriesAtStart)
        << "every index back on the driver's stack";
}

TEST_F(RendererAccess, ClocksAdvanceByAtMostAFifthOfASecond) {
    // The rows run on the same clocks from 0, so game and real are running totals. A frame of 0.5
    // is cut to 0.2, and 0.1 passes whole: 0.2 + 0.1 = 0.3. Under pause the step is 0 and game
    // time stays at 0.3, while real time still gains the cut 0.2 and reaches 0.5.
    struct Case {
        float frame;
        bool paused;
        float step, game, real;
    } cases[] = {
        {0.5f, false, 0.2f, 0.2f, 0.2f},
        {0.1f, false, 0.1f, 0.3f, 0.3f},
        {0.5f, true, 0.0f, 0.3f, 0.5f},
    };
    GFX_fn_vSetRendererClocks(0.0f);
    for (const Case& c : cases) {
        GFX_fn_vAdvanceRendererClocksBy(c.frame, c.paused);
        float real, game;
        GFX_fn_vGetRendererClocks(&real, &game);
        EXPECT_FLOAT_EQ(ctx().m_fFrameTime, c.step);
        EXPECT_FLOAT_EQ(game, c.game);
        EXPECT_FLOAT_EQ(real, c.real);
    }
    // One call writes both clocks, which closes the gap of 0.2 that the pause left between them.
    GFX_fn_vSetRendererClocks(7.0f);
    float real, game;
    GFX_fn_vGetRendererClocks(&real, &game);
    EXPECT_EQ(real, 7.0f);
    EXPECT_EQ(game, 7.0f);
}

TEST_F(RendererAccess, FactorColourSlotsAndMarkers) {
    // A value must be above 0.5 to be kept; 0.5 itself gives 1.0. The last row follows 0.5001, so
    // its 1.0 shows a reset and not the previous value left standing.
    struct Case {
        float value, kept;
    } factors[] = {{0.5f, 1.0f}, {0.6f, 0.6f}, {0.5001f, 0.5001f}, {-3.0f, 1.0f}};
    EXPECT_EQ(GFX_fn_fGetRendererFactor(), 1.0f);
    for (const Case& c : factors) {
        GFX_fn_vSetRendererFactor(c.value);
        EXPECT_EQ(GFX_fn_fGetRendererFactor(), c.kept) << c.value;
    }
    EXPECT_EQ(GFX_fn_lGetMarkerSlot(), -1);
    // The two middle bytes are divided by 256, not 255: 0x9C is 156 and gives 0.609375, 0x88 is
    // 136 and gives 0.53125. This colour also makes slot 2 the marker.
    GFX_fn_vSetColorSlot(2, 0xAA9C8800u);
    EXPECT_EQ(GFX_fn_lGetMarkerSlot(), 2);
    EXPECT_FLOAT_EQ(ctx().m_aafColorSlots[2][0], 0x9C / 256.0f);
    EXPECT_FLOAT_EQ(ctx().m_aafColorSlots[2][1], 0x88 / 256.0f);
    GFX_fn_vSetColorSlot(3, 0xFF000000u);   // another slot: the marker stays
    EXPECT_EQ(GFX_fn_lGetMarkerSlot(), 2);
    // There is one marker at a time: it moves to slot 3 although slot 2 was not rewritten.
    GFX_fn_vSetColorSlot(3, 0xFFFFD800u);
    EXPECT_EQ(GFX_fn_lGetMarkerSlot(), 3);
    GFX_fn_vSetColorSlot(3, 0x00123456u);   // the marked slot loses its mark
    EXPECT_EQ(GFX_fn_lGetMarkerSlot(), -1);
    GFX_fn_vSetColorSlot(4, 0xAA9C8800u);   // past slot 3: nothing
    // Slot 0 does not become the marker, even with the colour that marked slot 2.
    GFX_fn_vSetColorSlot(0, 0xAA9C8800u);
    EXPECT_EQ(GFX_fn_lGetMarkerSlot(), -1);
}

TEST_F(RendererAccess, SpecialPassSavesAndRestoresThePassBytes) {
    ctx().m_ucPassKind = 2;
    ctx().m_aucPassSwitches[0] = 0;
    // 7 is neither 0 nor 1, so the restore has to bring back the saved byte and not a plain on or
    // off.
    ctx().m_aucPassSwitches[1] = 7;
    GFX_fn_vBeginSpecialPass(true);
    EXPECT_EQ(ctx().m_ucPassKind, GFX_k_SpecialPassKind);
    EXPECT_EQ(ctx().m_aucPassSwitches[0], 1);
    EXPECT_EQ(ctx().m_aucPassSwitches[1], 1);
    GFX_fn_vBeginSpecialPass(false);
    EXPECT_EQ(ctx().m_ucPassKind, 2);
    EXPECT_EQ(ctx().m_aucPassSwitches[0], 0);
    EXPECT_EQ(ctx().m_aucPassSwitches[1], 7);
}

TEST_F(RendererAccess, WaveSetListsAndCamera) {
    GFX_fn_vBeginWaveSet();
    EXPECT_TRUE(GFX_fn_bWaveSetEnabled());
    const uint32_t wave[7] = {1, 2, 3, 4, 5, 6, 7};
    // The set holds four waves, so the fifth call is dropped.
    for (int i = 0; i < 5; ++i) GFX_fn_vAddWave(wave);
    EXPECT_EQ(GFX_fn_ulWaveCount(), 4u);
    uint32_t stored[7];
    // A wave is seven 32-bit words; finding the last word in the last slot shows that it was
    // stored whole.
    std::memcpy(stored, &ctx().m_astWaves[3], sizeof stored);
    EXPECT_EQ(stored[6], 7u);
    GFX_fn_vEndWaveSet();
    EXPECT_FALSE(GFX_fn_bWaveSetEnabled());
    // Starting a set empties it; otherwise the four old waves would leave no room for new ones.
    GFX_fn_vBeginWaveSet();
    EXPECT_EQ(GFX_fn_ulWaveCount(), 0u);

    int a = 0;
    // The first list skips a null and ends with one object from two calls, while the second list
    // counts a null as an entry.
    GFX_fn_vAddRendererObject(nullptr);
    GFX_fn_vAddRendererObject(&a);
    GFX_fn_vAddRendererObjectB(nullptr);
    GFX_fn_vAddRendererObjectC(&a);
    EXPECT_EQ(ctx().m_astObjectLists[0].m_ulCount, 1u);
    EXPECT_EQ(ctx().m_astObjectLists[1].m_ulCount, 1u);
    EXPECT_EQ(ctx().m_astObjectLists[2].m_ulCount, 1u);
    const float values[4] = {1, 2, 3, 4};
    GFX_fn_vAddRendererEntry(values, 5, nullptr);
    GFX_fn_vAddRendererEntry(values, 5, &a);
    ASSERT_EQ(ctx().m_stEntries.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&ctx().m_stEntries, 0)->m_ucByte, 5);

    GFX_st_Camera camera{};
    camera.m_ucOrthographic = 1;
    camera.m_pstMatrix = &camera.m_stMatrix;
    // One call sets the viewport and the camera. The context keeps the camera's address, and its
    // projection kind follows m_ucOrthographic.
    GFX_fn_vSetRendererViewport(&camera, 1, 2, 300, 400);
    EXPECT_EQ(GFX_fn_pGetRendererCamera(), &camera);
    EXPECT_EQ(GFX_fn_pGetRendererCameraMatrix(), &camera.m_stMatrix);
    EXPECT_EQ(ctx().m_ucProjectionKind, 1);
    EXPECT_EQ(ctx().m_stViewport.m_uwWidth, 300);
    GFX_fn_vSetRendererCamera(nullptr);
    EXPECT_EQ(GFX_fn_pGetRendererCamera(), &camera);
    // The renderer's own form on a given context: a perspective camera
    // turns the projection kind back; no context or no camera changes nothing.
    GFX_st_Camera perspective{};
    perspective.m_pstMatrix = &perspective.m_stMatrix;
    GDRV_fn_vSetRendererCamera(&ctx(), &perspective);
    EXPECT_EQ(GFX_fn_pGetRendererCamera(), &perspective);
    EXPECT_EQ(ctx().m_ucProjectionKind, 0);
    GDRV_fn_vSetRendererCamera(&ctx(), nullptr);
    GDRV_fn_vSetRendererCamera(nullptr, &camera);
    EXPECT_EQ(GFX_fn_pGetRendererCamera(), &perspective);
    EXPECT_EQ(GFX_fn_fGetRendererFloat(), 1.0f);
    EXPECT_FLOAT_EQ(GFX_fn_pGetParticleVector(1)[1], 0.05f);
    EXPECT_EQ(GFX_fn_pGetParticleVector(2), nullptr);
}

}  // namespace
