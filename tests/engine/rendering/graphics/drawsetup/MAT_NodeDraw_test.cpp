// The node-shader path on the in-memory device: the shaders it binds (read
// back and compared with the pair the cache holds for the draw it makes),
// the constants it writes, the special pass, the LOD fallback and the
// shadow-split selection.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "tests/engine/rendering/graphics/drawsetup/DrawSetupKit.h"

namespace {

using drawsetupkit::Vec4;

// A set held by the test, its level 0 a built-in graph.
SHD_st_ShaderTreeSet* NdSet(uint32_t builtin) {
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    SHD_fn_vAddRefShaderTreeSet(set);
    set->m_ulKey = 0;
    SHD_fn_bBuildBuiltinTree(builtin, &set->m_astTrees[0]);
    return set;
}

class NodeDraw : public drawsetupkit::DrawSetupTest {
protected:
    void SetUp() override {
        DrawSetupTest::SetUp();
        start();
        material = MAT_fn_pCreateMaterial(1);
        material->m_uwRefCount = 1;
        MAT_fn_vSetShaderTreeSet(material, NdSet(2));
        SHD_fn_vReleaseShaderTreeSet(material->m_pstTreeSet);   // the material holds the one reference left
        environment = GDRV_st_Environment{};
        draw = GFX_st_DrawState{};
        draw.m_pstEnvironment = &environment;
    }
    void TearDown() override {
        for (SHD_st_ShaderTreeSet* s : sets) SHD_fn_vReleaseShaderTreeSet(s);
        if (material) MAT_fn_vReleaseMaterial(material);
        DrawSetupTest::TearDown();
    }
    SHD_st_ShaderTreeSet* held(uint32_t builtin) {
        sets.push_back(NdSet(builtin));
        return sets.back();
    }
    bool prepare(GFX_st_Visual* v, int32_t lod = 0, const uint32_t* alpha = nullptr, uint8_t split = 0,
                 SHD_st_ShaderTreeSet* override = nullptr) {
        return MAT_fn_bPrepareLayerDraw(0, material, v, &draw, &MATH_g_stIdentityMatrix, 3.0f, override, alpha, lod,
                                        split);
    }
    static IDirect3DVertexShader9* boundVertex() {
        IDirect3DVertexShader9* vs = nullptr;
        dev()->GetVertexShader(&vs);
        if (vs) vs->Release();
        return vs;
    }
    static IDirect3DPixelShader9* boundPixel() {
        IDirect3DPixelShader9* ps = nullptr;
        dev()->GetPixelShader(&ps);
        if (ps) ps->Release();
        return ps;
    }
    // Whether the cache serves the tree's pair for the draw (key word K).
    static bool served(SHD_st_ShaderTree* tree, const GFX_st_DrawState& d, uint32_t k) {
        SHD_st_ShaderKey key{};
        if (!SHD_fn_bBuildTreeKey(tree, &d, k, &key)) return false;
        key.m_ucWorldIndex = SHD_g_pstShaderManager->m_ucWorldIndex;
        const SHD_st_CacheSlot* slot = SHD_g_pstShaderManager->pstFindShader(&key);
        return slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle;
    }
    // The vertex shader a tree's pair for the draw gives (bound, then read back).
    static IDirect3DVertexShader9* pairOf(SHD_st_ShaderTree* tree, GFX_st_DrawState d, uint32_t k) {
        EXPECT_TRUE(SHD_fn_bCompileShaderTree(tree, &d, &k, true));
        return boundVertex();
    }

    MAT_st_Material* material = nullptr;
    GDRV_st_Environment environment{};
    GFX_st_DrawState draw{};
    std::vector<SHD_st_ShaderTreeSet*> sets;
};

// The key word of a plain draw on this device: only bit 7 (not special, no
// flag bit 5).
constexpr uint32_t kNdPlainKey = 0x80;

TEST_F(NodeDraw, BindsBothShadersAndWritesTheConstants) {
    GDRV_st_RenderGlobals& g = GDRV_g_stRenderGlobals;
    g.m_afTimes[0] = 0.5f;
    g.m_afTimes[1] = 12.0f;
    g.m_fOpacity = 0.75f;
    g.m_fInflate = -0.3f;
    GDRV_g_pstRenderer->m_afCubeFactors[0] = 0.1f;
    GDRV_g_pstRenderer->m_afCubeFactors[1] = 0.2f;
    environment.stAmbient.m_aafColors[0][0] = 0.1f;
    environment.stAmbient.m_aafColors[0][1] = 0.2f;
    environment.stAmbient.m_aafColors[0][2] = 0.3f;
    environment.stAmbient.m_aafColors[0][3] = 0.4f;
    environment.stAmbient.m_aafColors[1][0] = 0.5f;
    environment.stAmbient.m_aafColors[1][1] = 0.6f;
    environment.stAmbient.m_aafColors[1][2] = 0.7f;
    environment.stAmbient.m_aafColors[2][0] = 0.2f;
    environment.stAmbient.m_aafColors[2][1] = 0.4f;
    environment.stAmbient.m_aafColors[2][2] = 0.6f;
    GFX_st_Visual* v = visual();
    v->m_fFirstSetting = 2.5f;

    ASSERT_TRUE(prepare(v));
    EXPECT_NE(boundVertex(), nullptr);
    EXPECT_NE(boundPixel(), nullptr);
    EXPECT_TRUE(served(&material->m_pstTreeSet->m_astTrees[0], draw, kNdPlainKey));
    EXPECT_EQ(pixel(10), (Vec4{3.0f, 0.5f, 0.5f, 0.75f}));
    EXPECT_EQ(vertex(117), (Vec4{3.0f, -0.3f, 0.5f, 2.5f}));
    EXPECT_EQ(pixel(3), (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(pixel(7), (Vec4{0.5f, 0.6f, 0.7f, 0.0f}));
    const Vec4 c8 = pixel(8), c9 = pixel(9);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(c8[i], 50.0f * 0.1f * environment.stAmbient.m_aafColors[2][i]);
        EXPECT_FLOAT_EQ(c9[i], 50.0f * 0.2f * environment.stAmbient.m_aafColors[2][i]);
    }
    EXPECT_EQ(c8[3], 1.0f);
    EXPECT_EQ(c9[3], 1.0f);

    // Draw mode bit 11 makes c3 white.
    draw.m_ulDrawMode = 0x800;
    ASSERT_TRUE(prepare(v));
    EXPECT_EQ(pixel(3), (Vec4{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST_F(NodeDraw, AlphaAndBloomConstantC32) {
    struct Case {
        const char* what;
        uint8_t drawBits;
        uint32_t drawFlags;
        bool pointer;
        uint32_t alpha;
        uint32_t materialWord;
        Vec4 c32;
    } cases[] = {
        {"pointer 255", 0x1, 0, true, 255, 0, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"pointer 51 under flag 28", 0, MAT_k_DrawAlphaRuleA, true, 51, 0, {0.2f, 0.0f, 0.0f, 0.0f}},
        {"no pointer", 0x2, 0, false, 0, 0, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"bloom", 0, 0, false, 0, MAT_k_MaterialWordBloom, {1.0f, 0.0f, 0.0f, 4.0f * 0.24f}},
    };
    GFX_st_Visual* v = visual();
    for (const Case& c : cases) {
        const float poison[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        dev()->SetPixelShaderConstantF(32, poison, 1);
        draw.m_ucFlags = c.drawBits;
        draw.m_ulDrawFlags = c.drawFlags;
        material->m_ulFlags = c.materialWord;
        ASSERT_TRUE(prepare(v, 0, c.pointer ? &c.alpha : nullptr)) << c.what;
        const Vec4 c32 = pixel(32);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c32[i], c.c32[i]) << c.what << " " << i;
    }
    // Neither rule: c32 is left alone.
    const float poison[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    dev()->SetPixelShaderConstantF(32, poison, 1);
    draw = GFX_st_DrawState{};
    draw.m_pstEnvironment = &environment;
    material->m_ulFlags = 0;
    ASSERT_TRUE(prepare(v));
    EXPECT_EQ(pixel(32), (Vec4{9.0f, 9.0f, 9.0f, 9.0f}));
}

TEST_F(NodeDraw, TheSpecialPassTakesTheAlphaTestedSetWithBlendingOff) {
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    context->m_pstSpecialSet = held(3);
    context->m_pstAlphaSpecialSet = held(4);
    int marker = 0;
    context->m_pvSpecialPass = &marker;
    GFX_st_Visual* v = visual();
    GFX_st_DrawState special = draw;
    for (bool alphaTested : {true, false}) {
        material->m_ucFlags = alphaTested ? MAT_C_MaterialAlphaTested : 0;
        GDRV_fn_vSetRenderState(GDRV_g_pstDriver, 27, 1);
        ASSERT_TRUE(prepare(v));
        DWORD blend = 1;
        dev()->GetRenderState(static_cast<D3DRENDERSTATETYPE>(27), &blend);
        EXPECT_EQ(blend, 0u);
        IDirect3DVertexShader9* bound = boundVertex();
        // The special pass draws with key 0 in pass mode 8 (alpha-tested) or 9.
        special.m_ulDrawMode = alphaTested ? 8 : 9;
        SHD_st_ShaderTreeSet* expected = alphaTested ? context->m_pstAlphaSpecialSet : context->m_pstSpecialSet;
        EXPECT_EQ(pairOf(&expected->m_astTrees[0], special, 0), bound) << alphaTested;
        EXPECT_TRUE(served(&expected->m_astTrees[0], special, 0)) << alphaTested;
    }
    context->m_pvSpecialPass = nullptr;
}

TEST_F(NodeDraw, ARequestedLodWithOneNodeOrNoneFallsBackToLevel0) {
    SHD_st_ShaderTreeSet* set = material->m_pstTreeSet;
    GFX_st_Visual* v = visual();
    ASSERT_TRUE(prepare(v, 0));
    IDirect3DVertexShader9* level0 = boundVertex();
    // Level 1 empty, level 2 a lone root, level 3 a full graph.
    SHD_st_ShaderTree* lone = &set->m_astTrees[2];
    lone->m_poRoot = SHD_fn_poCreateShaderNode(eSID_MainOutput, lone);
    ASSERT_EQ(lone->m_uiNbNodes, 1u);
    SHD_fn_bBuildBuiltinTree(5, &set->m_astTrees[3]);
    for (int32_t lod : {1, 2, 7, -2}) {
        ASSERT_TRUE(prepare(v, lod)) << lod;
        EXPECT_EQ(boundVertex(), level0) << lod;
    }
    ASSERT_TRUE(prepare(v, 3));
    EXPECT_NE(boundVertex(), level0);
    EXPECT_TRUE(served(&set->m_astTrees[3], draw, kNdPlainKey));
}

TEST_F(NodeDraw, ShadowBitAndSplitSelection) {
    GDRV_st_RenderGlobals& g = GDRV_g_stRenderGlobals;
    g.m_afSplitDistances[0] = 10.0f;   // bit 15
    g.m_afSplitDistances[1] = 20.0f;   // bit 14
    g.m_afSplitDistances[2] = 30.0f;   // bit 13
    // Depth plane z = 0: the box's farthest corner lies at depth 1.
    GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    context->m_afDepthRow[2] = 1.0f;
    SHD_st_ShaderTree* tree = &material->m_pstTreeSet->m_astTrees[0];
    struct Case {
        const char* what;
        float squaredDistance;
        uint16_t topBits;
        uint8_t request;
        uint8_t startSplit;
        uint32_t split;          // current split after the draw
        uint32_t drawnFlags;     // the draw flags the shaders were made for
    } cases[] = {
        {"at F1 the shadow bit goes", 15625.0f, 0x2000, 0, 0, 0, 0x0002},
        {"beyond F1", 20000.0f, 0, 1, 1, 1, 0x0002},
        {"top bits 0x2000", 100.0f, 0x2000, 0, 0, 2, 0x41002},
        {"top bits 0xC000 near", 100.0f, 0xC000, 0, 0, 3, 0x41002},
        {"top bits 0 without request", 100.0f, 0, 0, 2, 0, 0x1002},
        {"top bits 0 with request", 100.0f, 0, 1, 2, 0, 0x41002},
        {"top bits 0x8000", 100.0f, 0x8000, 0, 3, 0, 0x41002},
    };
    for (const Case& c : cases) {
        GFX_st_Visual* v = visual(c.squaredDistance);
        v->m_uwState = c.topBits;
        context->m_ucShadowSplit = c.startSplit;
        draw.m_ulDrawFlags = MAT_k_DrawShadowed;
        ASSERT_TRUE(prepare(v, 0, nullptr, c.request)) << c.what;
        EXPECT_EQ(context->m_ucShadowSplit, c.split) << c.what;
        IDirect3DVertexShader9* bound = boundVertex();
        GFX_st_DrawState drawn = draw;
        drawn.m_ulDrawFlags = c.drawnFlags;
        EXPECT_TRUE(served(tree, drawn, kNdPlainKey)) << c.what;
        EXPECT_EQ(pairOf(tree, drawn, kNdPlainKey), bound) << c.what;
    }
    // Far from the split distances, 0xC000 keeps both bits: no test fires,
    // split 0 and no bit 18.
    context->m_afDepthRow[3] = 100.0f;
    GFX_st_Visual* far = visual(100.0f);
    far->m_uwState = 0xC000;
    context->m_ucShadowSplit = 1;
    ASSERT_TRUE(prepare(far));
    EXPECT_EQ(context->m_ucShadowSplit, 0);
}

TEST_F(NodeDraw, NoSetOrAFailedTreeIsNotDrawn) {
    GFX_st_Visual* v = visual();
    SHD_st_ShaderTreeSet* own = material->m_pstTreeSet;
    material->m_pstTreeSet = nullptr;
    EXPECT_FALSE(prepare(v));
    // The renderer's default set applies only with the switch on and a first
    // layer without flag-word bits 11 and 12.
    GDRV_g_pstRenderer->m_pstDefaultSet = own;
    EXPECT_FALSE(prepare(v));
    GDRV_g_stRenderGlobals.m_ucDefaultTrees = 1;
    EXPECT_EQ(MAT_fn_pGetShaderTreeSet(material), own);
    MAT_fn_pstGetLayer(material, 0)->m_ulFlags = 0x1000;
    EXPECT_EQ(MAT_fn_pGetShaderTreeSet(material), nullptr);
    EXPECT_FALSE(prepare(v));
    MAT_fn_pstGetLayer(material, 0)->m_ulFlags = 0;
    material->m_pstTreeSet = own;
    own->m_astTrees[0].m_ucCompileFailed = 1;
    EXPECT_FALSE(prepare(v));
    own->m_astTrees[0].m_ucCompileFailed = 0;
    EXPECT_TRUE(prepare(v));
}

}  // namespace

namespace {

// The material colours of a tree: from the first layer's vertex entries
// where the material's flag word allows, else the tree's defaults.
TEST_F(NodeDraw, TreeColoursComeFromTheLayerWhereTheMaterialAllows) {
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(material, 0);
    const float diffuse[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float specular[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    MAT_fn_vSetParamByKey(0, layer, diffuse);
    MAT_fn_vSetParamByKey(1, layer, specular);
    MAT_fn_vToggleParamCurves(1, layer, MAT_C_StageVertex);   // the specular entry as four curves
    MAT_st_ParamEntry* curves = MAT_fn_pstFindVsParam(layer, 1);
    ASSERT_NE(curves, nullptr);
    ASSERT_EQ(MAT_fn_ulParamCurveCount(curves->m_ucTag), 4u);
    SHD_st_ShaderTree tree{};
    for (int i = 0; i < 4; ++i) {
        tree.m_afDiffuse[i] = 1.0f;
        tree.m_afEmissive[i] = 2.0f;
        tree.m_afSpecular[i] = 3.0f;
    }
    struct Case {
        uint32_t materialWord;
        Vec4 diffuse, emissive, specular;   // emissive all 0: nothing to set
    } cases[] = {
        {0x0, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}},
        {0x2, {0.1f, 0.2f, 0.3f, 0.4f}, {2, 2, 2, 2}, {3, 3, 3, 3}},
        {0x4, {1, 1, 1, 1}, {2, 2, 2, 2}, {0.5f, 0.6f, 0.7f, 1.0f}},
        {0x1, {1, 1, 1, 1}, {0, 0, 0, 0}, {3, 3, 3, 3}},   // no emissive entry in the layer
    };
    for (const Case& c : cases) {
        material->m_ulFlags = c.materialWord;
        float out[3][4];
        MAT_fn_vGetTreeColours(material, &tree, out);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(out[0][i], c.diffuse[i]) << c.materialWord;
            EXPECT_FLOAT_EQ(out[1][i], c.emissive[i]) << c.materialWord;
            EXPECT_FLOAT_EQ(out[2][i], c.specular[i]) << c.materialWord;
        }
    }
    // On the device: only the pairs the tree's flags name; a pair the layer
    // lacks leaves its registers alone.
    const float poison[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    for (uint32_t reg : {0u, 1u, 2u}) dev()->SetPixelShaderConstantF(reg, poison, 1);
    for (uint32_t reg : {3u, 115u, 116u}) dev()->SetVertexShaderConstantF(reg, poison, 1);
    material->m_ulFlags = 0x3;
    tree.m_uiFlags = SHD_k_TreeDiffuseColor | SHD_k_TreeEmissiveColor;
    MAT_fn_vSetTreeColourConstants(material, &tree);
    EXPECT_EQ(pixel(0), (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(vertex(3), (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(pixel(2), (Vec4{9, 9, 9, 9}));
    EXPECT_EQ(vertex(116), (Vec4{9, 9, 9, 9}));
    EXPECT_EQ(pixel(1), (Vec4{9, 9, 9, 9}));
    EXPECT_EQ(vertex(115), (Vec4{9, 9, 9, 9}));
}

}  // namespace
