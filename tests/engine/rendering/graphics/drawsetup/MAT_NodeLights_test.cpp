// The node-shader light sets: which set each light lands in, its colour
// shares, the sun's fade into the shadowed pixel lighting, and the upload.
#include <gtest/gtest.h>

#include "tests/engine/rendering/graphics/drawsetup/DrawSetupKit.h"

namespace {

using drawsetupkit::Vec4;

class NodeLights : public drawsetupkit::DrawSetupTest {
protected:
    void SetUp() override {
        DrawSetupTest::SetUp();
        start();
        ASSERT_GE(GDRV_g_ulPixelShaderProfile, MAT_k_PixelClassPerPixel);
    }
    // Sets up the draw of these lights; the node key word it leaves.
    uint32_t setUp(std::vector<LIG_st_Light*> draw, float squaredDistance = 0.0f, uint32_t drawFlags = 0,
                   uint32_t key = 0) {
        GFX_st_DrawState state{};
        state.m_ulDrawFlags = drawFlags;
        state.m_ppstLights = draw.data();
        state.m_ucLightCount = static_cast<uint8_t>(draw.size());
        MAT_fn_vSetUpNodeLights(visual(squaredDistance), &state, &MATH_g_stIdentityMatrix, &key);
        return key;
    }
    static const MAT_st_NodeLightSets& sets() { return MAT_g_stNodeLights; }
};

void ExpectRgb(const float* actual, float r, float g, float b, const char* what) {
    EXPECT_NEAR(actual[0], r, 1e-5f) << what;
    EXPECT_NEAR(actual[1], g, 1e-5f) << what;
    EXPECT_NEAR(actual[2], b, 1e-5f) << what;
}

TEST_F(NodeLights, TheSixteenthPointLightReachesNoSet) {
    std::vector<LIG_st_Light*> draw;
    for (int i = 0; i < 16; ++i) draw.push_back(light(LIG_k_KindPoint, 0, {0.5f, 0.5f, 0.5f, 1.0f}));
    const uint32_t key = setUp(draw);
    EXPECT_EQ(sets().m_ulCountA, 15u);
    EXPECT_EQ(sets().m_ulCountD, 0u);
    EXPECT_EQ((key >> 8) & 0x3F, 0u);
    // The upload gives the loop its count and the registers the entries.
    MAT_fn_vUploadNodeLights();
    EXPECT_EQ(vertexInt(0), (std::array<int, 4>{15, 0, 1, 0}));
    EXPECT_EQ(vertex(40 + 14), (Vec4{0.5f, 0.5f, 0.5f, 1.0f}));
    // Attenuation 1 / (ro^2 - ri^2) and -ri^2 / (ro^2 - ri^2) for ranges 1 and 3.
    EXPECT_FLOAT_EQ(vertex(25)[0], 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(vertex(25)[1], -1.0f / 8.0f);
    EXPECT_EQ(vertex(10), (Vec4{0.0f, 0.0f, 10.0f, 1.0f}));
}

TEST_F(NodeLights, PointLightSharesBetweenVertexAndPixelSets) {
    struct Case {
        const char* what;
        uint16_t flags;
        float share;
        float vertexPart;   // of colour x intensity, in set A; < 0: no entry
        float pixelPart;    // in set D; < 0: no entry
    } cases[] = {
        {"share 0.25 splits 0.75 and 0.25", 0x22, 0.25f, 0.75f, 0.25f},
        {"share 0 stays per vertex", 0x22, 0.0f, 1.0f, -1.0f},
        {"share 1 goes whole to the target set", 0x22, 1.0f, 1.0f, -1.0f},
        {"per pixel without bit 1 goes to set D", 0x20, 0.5f, -1.0f, 1.0f},
        {"no per-pixel wish", 0x02, 0.25f, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        LIG_st_Light* l = light(LIG_k_KindPoint, c.flags, {0.2f, 0.4f, 0.8f, 1.0f}, 2.0f);
        l->m_fPixelShare = c.share;
        const uint32_t key = setUp({l});
        ASSERT_EQ(sets().m_ulCountA, c.vertexPart < 0 ? 0u : 1u) << c.what;
        ASSERT_EQ(sets().m_ulCountD, c.pixelPart < 0 ? 0u : 1u) << c.what;
        EXPECT_EQ((key >> 8) & 0x3F, sets().m_ulCountD) << c.what;
        if (c.vertexPart >= 0)
            ExpectRgb(sets().m_aafAColor[0], 0.4f * c.vertexPart, 0.8f * c.vertexPart, 1.6f * c.vertexPart, c.what);
        if (c.pixelPart >= 0)
            ExpectRgb(sets().m_aafDColor[0], 0.4f * c.pixelPart, 0.8f * c.pixelPart, 1.6f * c.pixelPart, c.what);
    }
}

TEST_F(NodeLights, AFullPixelSetSendsTheWholeLightToSetA) {
    std::vector<LIG_st_Light*> draw;
    for (int i = 0; i < 8; ++i) draw.push_back(light(LIG_k_KindPoint, 0x20));
    LIG_st_Light* shared = light(LIG_k_KindPoint, 0x22, {0.5f, 0.5f, 0.5f, 1.0f}, 2.0f);
    shared->m_fPixelShare = 0.25f;
    draw.push_back(shared);
    const uint32_t key = setUp(draw);
    EXPECT_EQ(sets().m_ulCountD, 8u);
    EXPECT_EQ((key >> 8) & 0x3F, 8u);
    ASSERT_EQ(sets().m_ulCountA, 1u);
    // The light still lights the element, in full, per vertex.
    ExpectRgb(sets().m_aafAColor[0], 1.0f, 1.0f, 1.0f, "whole light");
}

TEST_F(NodeLights, BelowPixelClass13NoLightReachesThePixelSets) {
    LIG_st_Light* point = light(LIG_k_KindPoint, 0x20);
    LIG_st_Light* spot = light(LIG_k_KindSpot, 0x20);
    const uint32_t kept = GDRV_g_ulPixelShaderProfile;
    GDRV_g_ulPixelShaderProfile = 12;
    const uint32_t key = setUp({point, spot});
    GDRV_g_ulPixelShaderProfile = kept;
    EXPECT_EQ(sets().m_ulCountC, 0u);
    EXPECT_EQ(sets().m_ulCountD, 0u);
    EXPECT_EQ(key & 0x1F3F00u, 0u);
    EXPECT_EQ(sets().m_ulCountA, 1u);
    EXPECT_EQ(sets().m_ulCountB, 1u);

    // At class 13 the same two lights reach sets D and C.
    const uint32_t perPixel = setUp({point, spot});
    EXPECT_EQ(sets().m_ulCountD, 1u);
    EXPECT_EQ(sets().m_ulCountC, 1u);
    EXPECT_EQ((perPixel >> 16) & 0x1F, 1u);
    EXPECT_EQ((perPixel >> 8) & 0x3F, 1u);
}

TEST_F(NodeLights, TheShadowedSunFadesIntoThePixelConstants) {
    struct Case {
        float squaredDistance;
        float pixelPart;    // c12 = colour x this
        float vertexPart;   // set A's colour = colour x this
    } cases[] = {
        {9000.0f, 1.0f, 0.0f},
        {12000.0f, (15625.0f - 12000.0f) / 5625.0f, 1.0f - (15625.0f - 12000.0f) / 5625.0f},
        {10000.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        LIG_st_Light* sun = light(LIG_k_KindDirectional, MAT_k_LightShadowed, {0.5f, 1.0f, 0.25f, 1.0f}, 1.0f,
                                  {0.0f, 0.6f, -0.8f});
        const float poison[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        dev()->SetPixelShaderConstantF(12, poison, 1);
        setUp({sun}, c.squaredDistance, MAT_k_DrawShadowed);
        ASSERT_EQ(sets().m_ulCountA, 1u);
        ExpectRgb(sets().m_aafAColor[0], 0.5f * c.vertexPart, 1.0f * c.vertexPart, 0.25f * c.vertexPart, "set A");
        const Vec4 c12 = pixel(12);
        ExpectRgb(c12.data(), 0.5f * c.pixelPart, 1.0f * c.pixelPart, 0.25f * c.pixelPart, "c12");
        EXPECT_EQ(pixel(11), (Vec4{0.0f, 0.6f, -0.8f, 0.0f}));
        // The light sits far behind the element, with the fixed fall-off.
        EXPECT_FLOAT_EQ(sets().m_aafAPosition[0][2], 0.8f * 50000.0f);
        EXPECT_FLOAT_EQ(sets().m_aafAAttenuation[0][1], 1.0652535f);
        EXPECT_FLOAT_EQ(sets().m_aafAAttenuation[0][3], 50.251255f);
    }
    // At F1 and beyond, and without the draw's shadow bits, the sun is a
    // plain directional light.
    LIG_st_Light* sun = light(LIG_k_KindDirectional, MAT_k_LightShadowed, {0.5f, 1.0f, 0.25f, 1.0f});
    for (auto [distance, flags] : {std::pair{15625.0f, MAT_k_DrawShadowed}, std::pair{9000.0f, 0x1000u}}) {
        setUp({sun}, distance, flags);
        ExpectRgb(sets().m_aafAColor[0], 0.5f, 1.0f, 0.25f, "plain");
    }
}

TEST_F(NodeLights, UnlitModeAndMissingVisualClearTheCounts) {
    LIG_st_Light* point = light(LIG_k_KindPoint, 0x20);
    GFX_st_DrawState state{};
    state.m_ppstLights = &point;
    state.m_ucLightCount = 1;
    uint32_t key = 0xFFFFFFFFu;
    MAT_fn_vSetUpNodeLights(nullptr, &state, nullptr, &key);
    EXPECT_EQ(key, 0xFFFFFFFFu & ~0x3F00u);
    GDRV_g_stRenderGlobals.m_ucUnlit = 1;
    key = 0xFFFFFFFFu;
    MAT_fn_vSetUpNodeLights(visual(), &state, nullptr, &key);
    EXPECT_EQ(key, 0xFFFFFFFFu & ~(0x3Fu | 0x3F00u | 0x1F0000u));
    EXPECT_EQ(sets().m_ulCountA + sets().m_ulCountD, 0u);
}

TEST_F(NodeLights, TheNearestAdmittedZoneGivesTheEnvironmentMode) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    GDRV_st_LightingZone zones[3] = {};
    zones[0] = {1, 2, {100.0f, 0.0f, 0.0f}, 50.0f, 0.0f, 0.0f, nullptr};    // too far away
    zones[1] = {1, 1, {3.0f, 0.0f, 0.0f}, 2.0f, 0.01f, 0.5f, nullptr};      // near, reaches the box
    zones[2] = {3, 3, {0.5f, 0.0f, 0.0f}, 100.0f, 0.0f, 0.0f, nullptr};     // kind 3: radius 0, group 3
    context->m_pstZones = zones;
    context->m_ulZoneCount = 3;
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    struct Case {
        uint16_t mask;
        uint32_t environments;
        uint32_t mode;
        GDRV_st_LightingZone* zone;
    } cases[] = {
        {0x0001, 0, 1, &zones[1]},   // group 1 admitted: zone 1 within reach
        {0x0001, 2, 2, &zones[1]},
        {0x0004, 1, 2, &zones[2]},   // kind 3 within the box's diagonal
        {0x0008, 1, 0, nullptr},     // no zone, and the list's first zone not admitted
        {0x0002, 1, 1, nullptr},     // no zone reaches; first zone admitted: environment count decides
        {0x0002, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        GFX_st_Visual* v = visual();
        v->m_uwLightMask = c.mask;
        context->m_ulEnvironmentCount = c.environments;
        uint32_t key = 0x3F;
        MAT_fn_vChooseEnvironment(v, &key, centre);
        EXPECT_EQ(key, c.mode) << std::hex << c.mask << " " << c.environments;
        EXPECT_EQ(context->m_pstCurrentZone, c.zone) << std::hex << c.mask;
    }
    // The blend: clamp(d^2 x scale + offset) = 9 x 0.01 + 0.5.
    GFX_st_Visual* v = visual();
    v->m_uwLightMask = 1;
    uint32_t key = 0;
    MAT_fn_vChooseEnvironment(v, &key, centre);
    EXPECT_FLOAT_EQ(context->m_fZoneBlend, 0.59f);
    context->m_pstZones = nullptr;
    context->m_ulZoneCount = 0;
}

}  // namespace
