// Casters drawn into a spot light's shadow map, read back from the device's
// draw log: the one in front of the light is drawn, those behind it and
// beside its cone are not, and the draw leaves the shadow shaders' depth
// bias where they read it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/renderer/detail/GDRV_ShadowPass.h"
#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

constexpr uint16_t kOn = 0x0001;
constexpr uint16_t kSpotCasts = 0x0020;
constexpr uint16_t kCasts = 0x0800;
constexpr uint32_t kShadowBiasRegister = 103;   // gaf_ShadowParams of the shadow-map shaders

class ShadowCasterDrawTest : public elementdrawkit::ElementDrawTest {
protected:
    void SetUp() override {
        ElementDrawTest::SetUp();
        spot = LIG_fn_pstCreateLight();
        spot->m_ucKind = LIG_k_KindSpot;
        spot->m_uwFlags = kOn | kCasts | kSpotCasts;
        spot->m_pstMatrix = &spotMatrix;   // at the origin, looking along +y
        spot->m_fFar = 50.0f;
        spot->m_fOuterAngle = 0.8f;
        spot->m_fShadowBias = 0.0003f;
        context->m_ucHardwareShadows = 0;   // the shaders add the bias themselves
        context->m_uwViewLightMask = 0xFFFF;
    }
    void TearDown() override {
        spot->m_stVisuals.m_ulCount = 0;   // the test's visuals never listed the light
        spot->m_pstMatrix = nullptr;
        LIG_fn_vDestroyLight(spot);
        ElementDrawTest::TearDown();
    }
    // A caster of one triangle at the point, with its box, on the spot's list.
    GFX_st_Visual* caster(const MATH_st_Vector& at) {
        GFX_st_Visual* v = shown(model(mesh(1), {material()}));
        placements.push_back(std::make_unique<MATH_st_Matrix>(MATH_g_stIdentityMatrix));
        placements.back()->T = at;
        v->m_pvTransform = placements.back().get();
        boxes.push_back(std::make_unique<GEO_st_Box>(
            GEO_st_Box{{at.x - 1, at.y - 1, at.z - 1}, {at.x + 1, at.y + 1, at.z + 1}}));
        v->m_pvBoundingVolume = boxes.back().get();
        v->m_uwLightMask = 0xFFFF;
        void* p = v;
        BAS_fn_ulPushValue(&spot->m_stVisuals, &p);
        return v;
    }

    LIG_st_Light* spot = nullptr;
    MATH_st_Matrix spotMatrix = MATH_g_stIdentityMatrix;
    std::vector<std::unique_ptr<MATH_st_Matrix>> placements;
    std::vector<std::unique_ptr<GEO_st_Box>> boxes;
};

TEST_F(ShadowCasterDrawTest, TheCasterInFrontOfTheSpotIsDrawnIntoItsMap) {
    GFX_st_Visual* front = caster({0, 10, 0});
    caster({0, -10, 0});   // behind the light
    caster({0, 0, 10});    // above it, outside its cone
    caster({0, 60, 0});    // beyond its far range
    const uint32_t before = LIG_g_stRunReport.m_ulCasterDraws.load();
    clearDraws();
    ASSERT_NE(GDRV_fn_pRenderShadowMap(context, spot, 0), nullptr);

    ASSERT_EQ(context->m_stShadowListB.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetData(&context->m_stShadowListB)[0], front);
    const elementdrawkit::Draws log = draws();
    ASSERT_EQ(log.size(), 1u) << "one triangle, into the map";
    EXPECT_EQ(log[0].primitiveCount, 1u);
    EXPECT_EQ(log[0].viewport.Width, context->m_apstSmallShadowMap[0]->m_uwWidth) << "drawn into the map";
    EXPECT_NE(log[0].renderTarget0, nullptr);
    EXPECT_EQ(LIG_g_stRunReport.m_ulCasterDraws.load() - before, 1u);
    EXPECT_EQ(spot->m_ucShadowSlot, 0);

    // The caster's own constants went elsewhere: the bias register still
    // holds the bias it was drawn with, and the opacity has its register.
    float bias[4] = {};
    dev()->GetVertexShaderConstantF(kShadowBiasRegister, bias, 1);
    EXPECT_FLOAT_EQ(bias[0], 0.0003f);
    EXPECT_NE(GDRV_g_lObjectParamsVertexRegister, int32_t(kShadowBiasRegister));
    EXPECT_FLOAT_EQ(opacityConstant(), 1.0f);
}

}  // namespace
