// Classic variant keys without a device: the common normalisation, the two
// light budgets, the macro lists, the cache key, the two-index memory of a
// set, and the draw-state operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/GFX_DrawState.h"
#include "engine/rendering/shaders/detail/SHD_ClassicVariants.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"

namespace {

// Checks how a four-word classic key is normalised, clamped to a light budget, turned into macros
// or a cache key, and looked up in a variant set. Most cases are rows of a table: a key is built
// with KeyOf and Lights, handed to one function that edits it in place or fills the shared macro
// work array, and compared bit by bit or as text. Results also depend on globals, namely the
// renderer context, the two shader profiles and the register layouts worked out from them, so the
// fixture pins these before each of its tests. The macro builders return nothing; their output is
// read from the work array afterwards.
SHD_st_ClassicKey KeyOf(uint32_t k0, uint32_t k1 = 0, uint32_t k2 = 0, uint32_t k3 = 0) { return {{k0, k1, k2, k3}}; }

// Packs three light counts into their fields of key word 0. Nothing is masked, so a count too
// large for its field would spill into neighbouring bits; the cases here go no higher than 7.
uint32_t Lights(uint32_t spot, uint32_t point, uint32_t directional) {
    return spot << SHD_C_K0SpotShift | point << SHD_C_K0PointShift | directional << SHD_C_K0DirectionalShift;
}

// The renderer context and the register layout a case wants, put back after.
class ClassicKeys : public ::testing::Test {
protected:
    // The old values must be read before profiles() overwrites them. A null renderer context and
    // profiles 3 and 10 are the starting point that tests rely on when they set nothing
    // themselves.
    void SetUp() override {
        savedContext = GDRV_g_pstRenderer;
        savedVertex = GDRV_g_ulVertexShaderProfile;
        savedPixel = GDRV_g_ulPixelShaderProfile;
        GDRV_g_pstRenderer = nullptr;
        profiles(3, 10);
    }
    // The context pointer is put back first, since some tests leave it aimed at a local context
    // that is gone by now. The profiles go back through profiles() so that the register layouts
    // match them again. Freeing the work array keeps one test's macros from reaching the next, and
    // it must also cope with a test that has freed the array already.
    void TearDown() override {
        GDRV_g_pstRenderer = savedContext;
        profiles(savedVertex, savedPixel);
        SHD_fn_vFreeClassicWorkArray();
    }
    // The layout calls take no arguments, so both profile globals have to be set before them.
    // Writing the globals alone would leave the layouts, and the light budget drawn from them, at
    // the former model.
    static void profiles(uint32_t vertex, uint32_t pixel) {
        GDRV_g_ulVertexShaderProfile = vertex;
        GDRV_g_ulPixelShaderProfile = pixel;
        GDRV_fn_vSetVertexRegisterLayout();
        GDRV_fn_vSetPixelRegisterLayout();
    }
    // "NAME" or "NAME=VALUE" for each pair before the terminator; checks the
    // terminator and the even capacity.
    static std::vector<std::string> Macros() {
        // Reads the array left by the latest macro build, so a builder has to run first.
        std::vector<std::string> out;
        const BAS_st_Array<D3DXMACRO>& a = SHD_g_stClassicWorkArray;
        EXPECT_GE(a.m_ulCount, 1u);
        EXPECT_EQ(a.m_ulCapacity % 2, 0u);
        const D3DXMACRO* pairs = BAS_fn_pGetData(&a);
        // Stops one short of the count, because the last element is the terminator. Writing the
        // bound as i + 1 avoids the unsigned wrap that m_ulCount - 1 would give for a count of
        // zero.
        for (uint32_t i = 0; i + 1 < a.m_ulCount; ++i) {
            std::string s = pairs[i].Name ? pairs[i].Name : "(null)";
            // A value of "1" is left out of the text, as is a null one. So "HLSL_k_DirLightsCount"
            // in an expected list stands for one directional light, while two point lights read
            // "HLSL_k_PointLightsCount=2".
            if (pairs[i].Definition && std::string(pairs[i].Definition) != "1") s += std::string("=") + pairs[i].Definition;
            out.push_back(s);
        }
        EXPECT_EQ(pairs[a.m_ulCount - 1].Name, nullptr);
        EXPECT_EQ(pairs[a.m_ulCount - 1].Definition, nullptr);
        return out;
    }
    // Matches a macro by name whatever its value. The "=" in the prefix test keeps a name from
    // matching a longer one that merely starts with it: "PCF_TYPE" finds "PCF_TYPE=3" but not
    // "PCF_TYPE_X=3".
    static bool Has(const std::vector<std::string>& list, const std::string& name) {
        for (const std::string& s : list)
            if (s == name || s.rfind(name + "=", 0) == 0) return true;
        return false;
    }

    GDRV_st_RendererContext* savedContext = nullptr;
    uint32_t savedVertex = 0, savedPixel = 0;
};

TEST_F(ClassicKeys, TheCommonStepsAdjustColourAnimationAndFog) {
    // Here k0 is the expected word 0 after normalising. Skinning sits from bit 3 of word 2 and the
    // sine shadow effect at bit 16 of that word, which is why some rows pass a third argument to
    // KeyOf.
    struct Case {
        const char* what;
        SHD_st_ClassicKey in;
        uint32_t k0;
    };
    // Bit 10 of word 0 asks for the vertex colour. In the no-ambient row, bit 0 is set too, so
    // 0x401 goes in and 0x001 comes out.
    const uint32_t colour = 1u << 10;
    const Case cases[] = {
        {"skinning 2 drops the vertex colour", KeyOf(colour, 0, 2u << 3), 0},
        {"skinning 3 drops the vertex colour", KeyOf(colour, 0, 3u << 3), 0},
        {"skinning 1 keeps it", KeyOf(colour, 0, 1u << 3), colour},
        {"no ambient drops it", KeyOf(colour | 1u), 1u},
        {"the sine shadow effect forces it, even skinned", KeyOf(0, 0, (2u << 3) | (1u << 16)), colour},
        {"channel-1 animation needs a texture count with bit 17", KeyOf(1u << 21), 0},
        {"and stays with it", KeyOf((1u << 21) | (1u << 17)), (1u << 21) | (1u << 17)},
        {"intel wall map drops fog", KeyOf((1u << 11) | (1u << 27)), 1u << 11},
        {"intel floor map drops fog", KeyOf((1u << 12) | (1u << 27)), 1u << 12},
        {"fog alone stays", KeyOf(1u << 27), 1u << 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SHD_st_ClassicKey key = c.in;
        SHD_fn_vNormalizeClassicKey(&key);
        EXPECT_EQ(key.m_aulWords[0], c.k0);
        // Word 2 steers the colour decision but must come through unchanged.
        EXPECT_EQ(key.m_aulWords[2], c.in.m_aulWords[2]);
    }
}

TEST_F(ClassicKeys, TheVertexBudgetHandsOutSpotThenPointThenDirectional) {
    // The first three counts are what the key asks for and max is the budget; the want fields are
    // what should be left. For 3, 3, 3 with max 5, the spots take 3, the points get the remaining
    // 2 and the directional lights get 0.
    struct Case {
        uint32_t spot, point, directional, max;
        bool specular;
        uint32_t wantSpot, wantPoint, wantDirectional;
        // Expected state of the per-vertex specular bit in word 1. It needs both the specular bit
        // in word 0 and at least one light that survived the clamp.
        bool vertexSpecular;
    };
    const Case cases[] = {
        {3, 3, 3, 5, false, 3, 2, 0, false},
        {1, 1, 1, 5, true, 1, 1, 1, true},
        {0, 0, 0, 5, true, 0, 0, 0, false},  // no budget, no per-vertex specular
        {7, 2, 0, 5, false, 5, 0, 0, false},
        {0, 7, 3, 6, false, 0, 6, 0, false},
        {1, 2, 3, 6, true, 1, 2, 3, true},
        {2, 1, 3, 5, false, 2, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spot << "," << c.point << "," << c.directional << " max " << c.max);
        SHD_st_ClassicKey key = KeyOf(Lights(c.spot, c.point, c.directional) | (c.specular ? SHD_C_K0Specular : 0u));
        // This form takes the budget as an argument, so the table does not depend on the current
        // register layout.
        SHD_fn_vClampVertexKeyLightsTo(&key, c.max);
        const SHD_st_ClassicLightCounts got = SHD_fn_stClassicLightCounts(key);
        EXPECT_EQ(got.m_ulSpot, c.wantSpot);
        EXPECT_EQ(got.m_ulPoint, c.wantPoint);
        EXPECT_EQ(got.m_ulDirectional, c.wantDirectional);
        EXPECT_EQ((key.m_aulWords[1] & SHD_C_K1VertexSpecular) != 0, c.vertexSpecular);
    }
    // Through the driver's layout: vertex shader model 1.x allows 5.
    profiles(1, 7);
    // Asks for nine lights and sets the sun bit without the shadow-map bit, so one call shows both
    // the light clamp and the clean-up of word 2.
    SHD_st_ClassicKey key = KeyOf(Lights(3, 3, 3), 0, SHD_C_K2SunShadow | (1u << 29));
    SHD_fn_vClampVertexKeyLights(&key);
    const SHD_st_ClassicLightCounts got = SHD_fn_stClassicLightCounts(key);
    EXPECT_EQ(got.m_ulSpot + got.m_ulPoint + got.m_ulDirectional, 5u);
    EXPECT_EQ(key.m_aulWords[2], 0u) << "the sun bit goes without the shadow-map bit, bit 29 always";
    // The counterpart: with the shadow-map bit present, the sun bit has to survive.
    key = KeyOf(0, 0, SHD_C_K2SunShadow | SHD_C_K2ApplyShadowMap);
    SHD_fn_vClampVertexKeyLights(&key);
    EXPECT_EQ(key.m_aulWords[2], SHD_C_K2SunShadow | SHD_C_K2ApplyShadowMap);
}

TEST_F(ClassicKeys, ThePixelBudgetKeepsASlotForTheShadowedSun) {
    const uint32_t perPixel = SHD_C_K0PixelLighting;
    // A slot is reserved for the sun only when both of these bits are set; the sun bit by itself
    // reserves nothing and is cleared.
    const uint32_t sun = SHD_C_K2SunShadow | SHD_C_K2ApplyShadowMap;
    // The three counts are the expected result, not the input. The reserved sun slot shows up as a
    // directional light: two points with the sun and max 2 leave one point and one directional,
    // and a key with no lights at all still ends with one directional.
    struct Case {
        const char* what;
        SHD_st_ClassicKey in;
        uint32_t max;
        uint32_t spot, point, directional;
        // Specular may end per pixel, per vertex or both. With two spots, one point and max 2, the
        // point finds no slot, so specular stays in word 0 for the spots and is also set per
        // vertex in word 1.
        bool specularKept, vertexSpecular, sunKept;
    };
    const Case cases[] = {
        {"spot 1, directional 1 with the sun, max 2", KeyOf(perPixel | Lights(1, 0, 1), 0, sun), 2, 1, 0, 1, false, false,
         true},
        {"points with the sun", KeyOf(perPixel | Lights(0, 2, 0), 0, sun), 2, 0, 1, 1, false, false, true},
        {"no lights, the sun slot still", KeyOf(perPixel, 0, sun), 2, 0, 0, 1, false, false, true},
        {"sun bit without shadow map: no slot kept", KeyOf(perPixel | Lights(2, 0, 0), 0, SHD_C_K2SunShadow), 2, 2, 0, 0,
         false, false, false},
        {"without per-pixel lighting the counts and specular go",
         KeyOf(Lights(1, 1, 1) | SHD_C_K0Specular), 2, 0, 0, 0, false, true, false},
        {"more lights than slots: specular also per vertex",
         KeyOf(perPixel | Lights(2, 1, 0) | SHD_C_K0Specular), 2, 2, 0, 0, true, true, false},
        {"within the slots: specular per pixel only", KeyOf(perPixel | Lights(1, 0, 1) | SHD_C_K0Specular), 2, 1, 0, 1,
         true, false, false},
        {"shader model 1: no slots", KeyOf(perPixel | Lights(1, 0, 0)), 0, 0, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy because the clamp edits the key in place and the table is const.
        SHD_st_ClassicKey key = c.in;
        SHD_fn_vClampPixelKeyLightsTo(&key, c.max);
        const SHD_st_ClassicLightCounts got = SHD_fn_stClassicLightCounts(key);
        EXPECT_EQ(got.m_ulSpot, c.spot);
        EXPECT_EQ(got.m_ulPoint, c.point);
        EXPECT_EQ(got.m_ulDirectional, c.directional);
        EXPECT_EQ((key.m_aulWords[0] & SHD_C_K0Specular) != 0, c.specularKept);
        EXPECT_EQ((key.m_aulWords[1] & SHD_C_K1VertexSpecular) != 0, c.vertexSpecular);
        EXPECT_EQ((key.m_aulWords[2] & SHD_C_K2SunShadow) != 0, c.sunKept);
    }
}

TEST_F(ClassicKeys, PixelKeysTellTheSpecialPassApart) {
    GDRV_st_RendererContext context{};
    // Only the address is used, as a non-null special-pass pointer.
    int pass = 0;
    struct Case {
        GDRV_st_RendererContext* context;
        void* special;
        bool bit;
    };
    // The bit is expected when there is no context or the context has no special pass, and is
    // cleared only when a special pass is set.
    const Case cases[] = {{nullptr, nullptr, true}, {&context, nullptr, true}, {&context, &pass, false}};
    for (const Case& c : cases) {
        context.m_pvSpecialPass = c.special;
        GDRV_g_pstRenderer = c.context;
        // The key starts with the opposite of the expected bit, so the normalisation has to change
        // it each time: it must set the bit in the first two cases and clear it in the third. A
        // function that left the key alone would fail every row.
        SHD_st_ClassicKey key = KeyOf(0, c.bit ? 0u : SHD_C_K1NotSpecialPass);
        SHD_fn_vNormalizePixelKey(&key);
        EXPECT_EQ((key.m_aulWords[1] & SHD_C_K1NotSpecialPass) != 0, c.bit);
    }
}

TEST_F(ClassicKeys, VertexMacrosComeInTheirOrder) {
    // Skinning 3 with compressed vertices, morphs, colour, both animations,
    // instancing, vegetation, lights with specular, fog, environment map.
    const uint32_t k0 = (1u << 10) | (1u << 20) | (1u << 21) | (1u << 17) | Lights(1, 2, 1) | SHD_C_K0Specular |
                        (1u << 27) | (1u << 22) | (1u << 13);
    // Holds skinning 3 from bit 3 and a morph count of 2 from bit 5, which come out as the
    // one-bone skinning macro and "HLSL_k_MorphsCount=2".
    const uint32_t k2 = (1u << 9) | (3u << 3) | (2u << 5) | (1u << 10) | (1u << 25) | (1u << 0) | (1u << 17);
    const SHD_st_ClassicKey key = KeyOf(k0, SHD_C_K1VertexSpecular, k2);
    SHD_fn_vBuildVertexMacros(&key);
    const std::vector<std::string> want = {
        "VS_VERSION=3", "USE_COMPRESSEDVERTICES", "USE_SKIN", "USE_SKINNING_ONE_BONES", "SHADER_DONOTSUPPORTUBYTE",
        "HLSL_k_MorphsCount=2", "USE_COLOR", "USE_TC0ANIMATION", "USE_TC1ANIMATION", "USE_INSTANTIATION",
        "USE_VEGETATION_INSTANCE", "KOLM_PC", "USE_VERTEXSPECULAR", "USE_PSFOG", "USE_AMBIENT",
        "HLSL_k_MaxLightsCount=6", "USE_SPECULAR", "HLSL_k_DirLightsCount", "HLSL_k_PointLightsCount=2",
        "HLSL_k_SpotLightsCount", "OUTPUT_COLOR", "PARALLEL_SHADOW", "USE_SHADOW_SINUSFX_UV2", "USE_ENVTMAP",
        "USE_NORMAL", "USE_TEXCOORD=2", "USE_PER_TEXTURE_ALPHA"};
    // Comparing whole lists checks the order and also that no unexpected macro was added.
    EXPECT_EQ(Macros(), want);
}

TEST_F(ClassicKeys, PixelMacrosComeInTheirOrder) {
    // Profile 13 appears in the list as "PS_VERSION=7", so the macro's number is not the profile's
    // own.
    profiles(3, 13);  // ps_3_0
    // Three textures with both blends, per-pixel lights, specular mask over
    // the environment mask, shadow map with the sun.
    const uint32_t k0 = SHD_C_K0PixelLighting | Lights(1, 0, 1) | (3u << 16) | (2u << 18) | (1u << 14) |
                        (1u << 26) | (1u << 25) | (1u << 0) | (1u << 31);
    // Bit 8 of word 2 is what brings in PCF_TYPE here, as the fixture leaves the renderer context
    // null and no shadow filter flag can be read.
    const SHD_st_ClassicKey key = KeyOf(k0, 0, SHD_C_K2SunShadow | SHD_C_K2ApplyShadowMap | (1u << 8));
    SHD_fn_vBuildPixelMacros(&key);
    const std::vector<std::string> want = {
        "PS_VERSION=7", "HLSL_k_PsLightsCount=2", "USE_TEXADD", "USE_TEXBLEND12VERTEXALPHA", "USE_SPECULARMASK",
        "KOLM_PC", "USE_SCREENSPACE", "HLSL_k_MaxLightsCount=2", "HLSL_k_DirLightsCount", "HLSL_k_SpotLightsCount",
        "APPLY_SHADOWMAP", "SUNLIGHT_SHADOW", "PCF_TYPE", "OUTPUT_COLOR", "USE_NORMAL", "USE_PSNORMAL",
        "USE_TEXCOORD=3"};
    EXPECT_EQ(Macros(), want);
}

TEST_F(ClassicKeys, TheFiltersAndShadowPassesExcludeEachOther) {
    // Declared outside the loop, so every row shares it and sets the flag afresh.
    GDRV_st_RendererContext context{};
    struct Case {
        const char* what;
        SHD_st_ClassicKey key;
        bool shadowFilter;
        // The two lists are matched differently. A present entry must equal the macro's full text,
        // so "PCF_TYPE" demands the value 1 and "PCF_TYPE=3" demands 3, whereas an absent entry
        // rules out the name with any value.
        std::vector<std::string> present, absent;
    };
    const uint32_t apply = SHD_C_K2ApplyShadowMap;
    const Case cases[] = {
        {"convolution wins over the shadow map", KeyOf(1u << 24, 0, apply), false,
         {"USE_CONVOLUTION_FILTER_7TAP"}, {"APPLY_SHADOWMAP", "OUTPUT_COLOR", "PCF_TYPE"}},
        {"high pass", KeyOf(1u << 28, 0, 1u << 11), false, {"USE_HIGHPASS_FILTER"}, {"COMPUTE_SHADOWMAP", "OUTPUT_COLOR"}},
        {"desaturation", KeyOf(1u << 29), false, {"USE_DESATURATE_FILTER"}, {"OUTPUT_COLOR"}},
        {"computing the shadow map", KeyOf(0, 0, 1u << 11), false, {"COMPUTE_SHADOWMAP", "USE_SHADOWFLOAT32"},
         {"OUTPUT_COLOR", "APPLY_SHADOWMAP"}},
        {"computing it without colour", KeyOf(0, 0, (1u << 11) | (1u << 15)), false, {"COMPUTE_SHADOWMAP"},
         {"USE_SHADOWFLOAT32", "OUTPUT_COLOR"}},
        {"no colour output", KeyOf(0, 0, 1u << 15), false, {}, {"OUTPUT_COLOR"}},
        {"plain", KeyOf(0), false, {"OUTPUT_COLOR"}, {"PCF_TYPE"}},
        {"shadow map without filter flag or bit 8", KeyOf(0, 0, apply), false, {"APPLY_SHADOWMAP", "OUTPUT_COLOR"},
         {"PCF_TYPE", "SUNLIGHT_SHADOW"}},
        {"shadow map with bit 8", KeyOf(0, 0, apply | (1u << 8)), false, {"PCF_TYPE"}, {}},
        {"shadow map with the filter flag", KeyOf(0, 0, apply), true, {"PCF_TYPE=3"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag has to be in the context before the macros are built, since the builder takes
        // it from there and not from the key.
        context.m_ucShadowFilter = c.shadowFilter ? 1 : 0;
        GDRV_g_pstRenderer = &context;
        SHD_fn_vBuildPixelMacros(&c.key);
        const std::vector<std::string> got = Macros();
        // Present ones with their value ("=1" is not written), absent ones by name.
        for (const std::string& name : c.present) EXPECT_NE(std::find(got.begin(), got.end(), name), got.end()) << name;
        // This also shows that each build starts the array over: a macro left from an earlier row
        // would turn up here.
        for (const std::string& name : c.absent) EXPECT_FALSE(Has(got, name)) << name;
    }
}

TEST_F(ClassicKeys, EveryKeyWordReachesTheCacheKey) {
    // Each word gets a different value, so a swapped or dropped word shows. Word 1 is the one that
    // is split: 0x00220033 gives 0x0033 in half 0 and 0x0022 in half 1, while words 2 and 3 move
    // up to cache words 1 and 2.
    const SHD_st_ClassicKey base = KeyOf(0x11, 0x00220033, 0x44, 0x55);
    SHD_st_ShaderKey cache;
    SHD_fn_vClassicCacheKey(base, SHD_C_KindPixel, &cache);
    EXPECT_EQ(cache.m_aulWords[0], 0x11u);
    EXPECT_EQ(cache.m_aulWords[1], 0x44u);
    EXPECT_EQ(cache.m_aulWords[2], 0x55u);
    EXPECT_EQ(cache.m_auwHalves[0], 0x0033u);
    EXPECT_EQ(cache.m_auwHalves[1], 0x0022u);
    EXPECT_EQ(cache.m_ucCategory, SHD_C_CategoryClassic);
    EXPECT_EQ(cache.m_ucKind, SHD_C_KindPixel);
    for (uint32_t word = 0; word < 4; ++word) {
        // Bits 0, 17 and 31 touch both 16-bit halves of a word, so losing either half of word 1
        // would be noticed.
        for (uint32_t bit : {0u, 17u, 31u}) {
            SCOPED_TRACE(testing::Message() << "word " << word << " bit " << bit);
            SHD_st_ClassicKey other = base;
            other.m_aulWords[word] ^= 1u << bit;
            SHD_st_ShaderKey otherCache;
            SHD_fn_vClassicCacheKey(other, SHD_C_KindPixel, &otherCache);
            // If a flipped bit left the cache key unchanged, two different variants would share
            // one cached shader.
            EXPECT_FALSE(SHD_fn_bSameKey(cache, otherCache));
        }
    }
}

// A vertex set filled with keys that the vertex normalisation leaves alone
// (only k3 set): no device or cache is needed to find them.
TEST_F(ClassicKeys, TheLastAndPreviousIndexesAnswerAlternatingKeys) {
    SHD_st_ClassicVariantSet* set = SHD_fn_pstCreateVertexVariantSet();
    // This reference is matched by the release at the end, which is expected to return true.
    SHD_fn_vAddRefVariantSet(set);
    for (uint32_t i = 0; i < 4; ++i) {
        // Room is made before the entry is written, and the count is raised last, so it never
        // covers an entry that is not filled in.
        SHD_fn_vGrowVariantSet(set, i + 1);
        set->m_pstKeys[i] = KeyOf(0, 0, 0, 100 + i);
        // The search goes by key alone, so a null handle does not stop an entry from being found.
        set->m_ppstHandles[i] = nullptr;
        set->m_uwCount = static_cast<uint16_t>(i + 1);
    }
    // Keys 100 to 103 sit at indexes 0 to 3. The last two fields are the remembered indexes
    // expected after the step.
    struct Step {
        uint32_t k3;
        int32_t index;
        uint16_t last, previous;
    };
    // A scan that finds its key moves the last index to previous and stores the new one: after 102
    // the pair is 2 and 0, and after 101 it is 1 and 2. From there 102 and 101 can alternate
    // without touching the pair, until 103 makes it 3 and 1.
    const Step steps[] = {
        {102, 2, 2, 0},   // a scan
        {101, 1, 1, 2},   // a scan
        {102, 2, 1, 2},   // the previous index: nothing changes
        {101, 1, 1, 2},   // the last index
        {103, 3, 3, 1},
        {999, -1, 3, 1},  // missing and cannot be made (no cache): indexes stay
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.k3);
        const SHD_st_ClassicKey key = KeyOf(0, 0, 0, s.k3);
        EXPECT_EQ(SHD_fn_lFindVertexVariant(set, &key), s.index);
        EXPECT_EQ(set->m_uwLastIndex, s.last);
        EXPECT_EQ(set->m_uwPreviousIndex, s.previous);
    }
    // The failed request for 999 must not have added an entry.
    EXPECT_EQ(set->m_uwCount, 4u);
    EXPECT_TRUE(SHD_fn_bReleaseVariantSet(set));
}

TEST_F(ClassicKeys, TheGrowthRuleOfASet) {
    SHD_st_ClassicVariantSet* set = SHD_fn_pstCreatePixelVariantSet();
    EXPECT_EQ(set->m_uwCapacity, 0u);
    // The argument is the number of entries needed, not the capacity wanted: 1 gives 4 and 5 gives
    // 8, yet a request for 200 gives exactly 200.
    SHD_fn_vGrowVariantSet(set, 1);
    EXPECT_EQ(set->m_uwCapacity, 4u);
    SHD_fn_vGrowVariantSet(set, 5);
    EXPECT_EQ(set->m_uwCapacity, 8u);
    SHD_fn_vGrowVariantSet(set, 200);
    EXPECT_EQ(set->m_uwCapacity, 200u);
    SHD_fn_vGrowVariantSet(set, 201);
    EXPECT_EQ(set->m_uwCapacity, SHD_C_ClassicSetMax) << "never room past the limit";
    // Sets the count by hand instead of adding a reference, so that the one release below is the
    // last.
    set->m_uwRefCount = 1;
    EXPECT_TRUE(SHD_fn_bReleaseVariantSet(set));
}

TEST_F(ClassicKeys, RegistersOfParameterKeysFollowTheShaderModels) {
    struct Case {
        uint32_t vertexProfile, pixelProfile;
        // The position in each list is the parameter key, and 255 means that the key has no
        // register.
        std::vector<uint8_t> vertex, pixel;  // keys 0 to 11
    };
    // Going from the first row to the second, vertex keys 4 and 5 move down by five registers (52
    // to 47, 54 to 49), and pixel keys 6 and 10 lose their registers (31 and 28 become 255). The
    // other keys stay where they were.
    const Case cases[] = {
        {3, 10, {8, 9, 10, 11, 52, 54, 255, 255, 18, 255, 255, 255}, {0, 1, 255, 2, 255, 255, 31, 0, 255, 0, 28, 255}},
        {1, 7, {8, 9, 10, 11, 47, 49, 255, 255, 18, 255, 255, 255}, {0, 1, 255, 2, 255, 255, 255, 0, 255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertexProfile);
        profiles(c.vertexProfile, c.pixelProfile);
        for (int32_t key = 0; key < 12; ++key) {
            EXPECT_EQ(SHD_fn_ucVertexParamRegister(key), c.vertex[static_cast<size_t>(key)]) << key;
            EXPECT_EQ(SHD_fn_ucPixelParamRegister(key), c.pixel[static_cast<size_t>(key)]) << key;
        }
        // A negative key must give the no-register value and not index a table.
        EXPECT_EQ(SHD_fn_ucVertexParamRegister(-1), 255);
        EXPECT_EQ(SHD_fn_ucPixelParamRegister(-1), 255);
    }
}

TEST_F(ClassicKeys, TheWorkArrayKeepsAnEvenCapacity) {
    // Starts from an empty array, so that the count checked below comes from these three appends
    // alone.
    SHD_fn_vFreeClassicWorkArray();
    for (int i = 0; i < 3; ++i) SHD_fn_pstAppendClassicMacro()->Name = "A";
    EXPECT_EQ(SHD_g_stClassicWorkArray.m_ulCount, 3u);
    // Asks for less than is in use: the three entries set the floor, and rounding 3 up to even
    // gives 4. The request for 7 further down becomes 8 in the same way.
    SHD_fn_vReserveClassicWorkArray(1);
    EXPECT_EQ(SHD_g_stClassicWorkArray.m_ulCapacity, 4u) << "never below the count, rounded to even";
    SHD_fn_vReserveClassicWorkArray(7);
    EXPECT_EQ(SHD_g_stClassicWorkArray.m_ulCapacity, 8u);
    // Entry 2 gets its own name so that the swap can be seen; until then all three entries are
    // "A".
    BAS_fn_pGetData(&SHD_g_stClassicWorkArray)[2].Name = "C";
    SHD_fn_vSwapClassicMacros(0, 2);
    EXPECT_STREQ(BAS_fn_pGetData(&SHD_g_stClassicWorkArray)[0].Name, "C");
    SHD_fn_vFreeClassicWorkArray();
    EXPECT_EQ(SHD_g_stClassicWorkArray.m_pvData, nullptr);
    EXPECT_EQ(SHD_g_stClassicWorkArray.m_ulCapacity, 0u);
}

TEST(ClassicDrawState, InitAndPassMode) {
    GFX_st_DrawState draw;
    // Fills the struct with a non-zero pattern, so a field that the init function forgets to write
    // fails the checks below.
    std::memset(&draw, 0x5A, sizeof draw);
    // Merely a recognisable non-null address to compare with afterwards; the test never reads
    // through it.
    auto* environment = reinterpret_cast<GDRV_st_Environment*>(&draw);
    GFX_fn_vInitDrawState(&draw, environment);
    // OR-ing the four words gives zero only if each of them is zero.
    EXPECT_EQ(draw.m_ulKeyWord | draw.m_ulSecondWord | draw.m_ulDrawFlags | draw.m_ulDrawMode, 0u);
    EXPECT_EQ(draw.m_pstEnvironment, environment);
    EXPECT_EQ(draw.m_ppstLights, nullptr);
    EXPECT_EQ(draw.m_ucLightCount, 0);
    EXPECT_EQ(draw.m_ucUnlit, 0xFF);
    EXPECT_EQ(draw.m_ucFlags, 0);
    struct Case {
        uint32_t before, mode, after;
    };
    // Setting the mode replaces the low six bits and keeps the rest. So 0xC00 with mode 5 gives
    // 0xC05, and mode 0 clears 0xFFFFFFFF to 0xFFFFFFC0. Mode 0x48 is itself cut to six bits,
    // which leaves 0x8 and wipes the old 0x7.
    const Case cases[] = {{0, 9, 9}, {0xC00, 5, 0xC05}, {0xFFFFFFFF, 0, 0xFFFFFFC0}, {0x7, 0x48, 0x8}};
    for (const Case& c : cases) {
        draw.m_ulDrawMode = c.before;
        GFX_fn_vSetDrawPassMode(&draw, c.mode);
        EXPECT_EQ(draw.m_ulDrawMode, c.after) << std::hex << c.before << " " << c.mode;
    }
}

}  // namespace
