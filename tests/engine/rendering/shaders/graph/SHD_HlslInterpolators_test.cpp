// Interpolators and casts of the HLSL generation context: packing of values
// into the eight interpolators, their write, read and declaration texts,
// overflow, and the text of an input cast to each width.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/rendering/shaders/detail/SHD_HlslContext.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "tests/engine/rendering/shaders/graph/SHD_NodeKit.h"

namespace {

class HlslInterpolatorTest : public ::testing::Test {
protected:
    // Each test starts with a fresh text pool, a cleared overflow mark and a zeroed context, in
    // which all 32 interpolator components are free.
    void SetUp() override {
        SHD_fn_vCreateTextPool();
        SHD_fn_vClearTextOverflow();
        m_ctx.reset(new SHD_st_HlslContext{});
    }
    // The pool must not outlive the fixture: the last test of the file requires that none exists.
    void TearDown() override { SHD_fn_vDestroyTextPool(); }
    // Takes n single components one by one.
    void take(uint32_t n) {
        // The slots are dropped at once; what matters is that the context keeps their components
        // as taken.
        for (uint32_t i = 0; i < n; ++i) {
            SHD_st_InterpolatorSlot slot{};
            SHD_fn_vAllocInterpolators(&slot, m_ctx.get(), 1);
        }
    }
    std::string section(uint32_t s) { return SHD_fn_szSection(m_ctx.get(), s); }
    std::unique_ptr<SHD_st_HlslContext> m_ctx;
};

TEST_F(HlslInterpolatorTest, AWholeValueGoesIntoTheFirstInterpolatorWithRoomElseItIsSpreadInOrder) {
    // Interpolators 0 and 1 keep one free component each.
    SHD_st_InterpolatorSlot a{}, b{};
    // The first value takes xyz of interpolator 0 and leaves only w. The next three components do
    // not fit there, so they open interpolator 1, and the third value goes whole into interpolator
    // 2.
    SHD_fn_vAllocInterpolators(&a, m_ctx.get(), 3);
    SHD_fn_vAllocInterpolators(&b, m_ctx.get(), 3);
    ASSERT_EQ(b.aucInterpolator[0], 1);
    SHD_st_InterpolatorSlot whole{};
    SHD_fn_vAllocInterpolators(&whole, m_ctx.get(), 3);
    EXPECT_STREQ(SHD_fn_szReadInterpolator(&whole),
                 "float3(MainInterpolator02.x,MainInterpolator02.y,MainInterpolator02.z)");

    // Leave only single components: x of 0 and 1 taken above, fill 3..7 to w.
    for (uint32_t i = 3; i < 8; ++i) {
        SHD_st_InterpolatorSlot s{};
        SHD_fn_vAllocInterpolators(&s, m_ctx.get(), 3);
    }
    // Five more values filled xyz of interpolators 3 to 7, so each of the eight has just its w
    // left: 32 - 8 x 3 = 8.
    ASSERT_EQ(SHD_fn_ulFreeComponentsAll(m_ctx.get()), 8u);
    SHD_st_InterpolatorSlot spread{};
    // No interpolator has three components free, so the value is split over the first free ones in
    // order: w of 0, 1 and 2. This is not an overflow, as the last check shows.
    SHD_fn_vAllocInterpolators(&spread, m_ctx.get(), 3);
    EXPECT_STREQ(SHD_fn_szReadInterpolator(&spread),
                 "float3(MainInterpolator00.w,MainInterpolator01.w,MainInterpolator02.w)");
    EXPECT_EQ(m_ctx->m_ucInterpolatorOverflow, 0);
}

TEST_F(HlslInterpolatorTest, WriteReadAndDeclarationTexts) {
    SHD_st_InterpolatorSlot one{}, two{};
    SHD_fn_vAllocInterpolators(&one, m_ctx.get(), 1);
    // The pair follows the single component in the same interpolator, at y and z. That is why x of
    // vUV is written to MainInterpolator00.y below: components are mapped through the slot, not by
    // their letter.
    SHD_fn_vAllocInterpolators(&two, m_ctx.get(), 2);
    EXPECT_STREQ(SHD_fn_szReadInterpolator(&one), "float(MainInterpolator00.x)");
    char* body = SHD_fn_szSection(m_ctx.get(), SHD_e_VsBody);
    SHD_fn_vWriteInterpolators(&two, body, "vUV");
    EXPECT_EQ(section(SHD_e_VsBody),
              "\tOutput.MainInterpolator00.y = (vUV).x;\n\tOutput.MainInterpolator00.z = (vUV).y;\n");
    SHD_st_InterpolatorSlot four{};
    SHD_fn_vAllocInterpolators(&four, m_ctx.get(), 4);
    // Declare after the allocations, since the declared width follows the components taken: three
    // in interpolator 0 give float3, and the four that no longer fitted there give float4 for
    // interpolator 1. Interpolators 2 to 7 are untouched and get no line.
    SHD_fn_vDeclareInterpolators(m_ctx.get());
    EXPECT_EQ(section(SHD_e_VsOutputStruct),
              "\tfloat3 MainInterpolator00 : TEXCOORD0;\n\tfloat4 MainInterpolator01 : TEXCOORD1;\n");
    EXPECT_EQ(section(SHD_e_PsParameters),
              "\tin float3 MainInterpolator00 : TEXCOORD0,\n\tin float4 MainInterpolator01 : TEXCOORD1,\n");
}

TEST_F(HlslInterpolatorTest, The33rdComponentLandsOnInterpolator0XAndMarksOverflow) {
    // Eight interpolators of four components hold exactly 32, so a full context is not yet an
    // overflow.
    take(32);
    EXPECT_EQ(m_ctx->m_ucInterpolatorOverflow, 0);
    EXPECT_EQ(SHD_fn_ulFreeComponentsAll(m_ctx.get()), 0u);
    SHD_st_InterpolatorSlot last{};
    // The extra component still gets a readable slot, but it shares x of interpolator 0 with the
    // first one taken; the mark in the context is what tells the two situations apart.
    SHD_fn_vAllocInterpolators(&last, m_ctx.get(), 1);
    EXPECT_EQ(m_ctx->m_ucInterpolatorOverflow, 1);
    EXPECT_STREQ(SHD_fn_szReadInterpolator(&last), "float(MainInterpolator00.x)");
}

TEST_F(HlslInterpolatorTest, CountsOutOfRangeAreClampedAndNeverWritePastTheSlot) {
    SHD_st_InterpolatorSlot zero{}, many{};
    // A request for 0 becomes 1 and a request for 9 becomes 4, the width of one interpolator.
    SHD_fn_vAllocInterpolators(&zero, m_ctx.get(), 0);
    SHD_fn_vAllocInterpolators(&many, m_ctx.get(), 9);
    EXPECT_EQ(zero.ucCount, 1);
    EXPECT_EQ(many.ucCount, 4);
    // A slot never allocated reads as one component rather than nothing.
    SHD_st_InterpolatorSlot none{};
    EXPECT_STREQ(SHD_fn_szReadInterpolator(&none), "float(MainInterpolator00.x)");
}

// ---- draw configuration -------------------------------------------------------

TEST(HlslDrawConfiguration, EachDrawBitSetsItsContextFlagAlone) {
    // Names the word that a case's bits go into: the draw flags, the draw mode, the draw's flag
    // byte or the pass word.
    enum Source { kFlags, kMode, kFlagByte, kPass };
    struct Case {
        Source source;
        uint32_t bits;
        // The complete expected values of both context flag words, so a bit that sets anything
        // besides its own flag fails the case too.
        uint32_t a, b;
    } cases[] = {
        {kFlags, 1u << 4, SHD_k_CtxASkinned, 0},
        {kPass, 1u << 21, 0x400, 0},
        {kPass, 1u << 22, 0x800, 0},
        {kPass, 1u << 23, 0, 0},  // the third fog bit is not copied
        {kPass, 1u << 30, SHD_k_CtxAFogCombine, 0},
        {kPass, 1u << 7, SHD_k_CtxAHighRange, 0},
        {kFlags, 1u << 9, SHD_k_CtxACompressedPos, 0},
        {kFlags, 1u << 6, SHD_k_CtxAMorph, 0},
        {kFlags, 1u << 13, SHD_k_CtxANearAlpha, 0},
        {kFlagByte, 1u << 2, SHD_k_CtxAParticle, 0},
        {kPass, 1u << 15, SHD_k_CtxAOcclusionMap, 0},
        {kFlags, 1u << 2, SHD_k_CtxANoTangentFrame, 0},
        {kFlagByte, 1u << 3, SHD_k_CtxATerrain, 0},
        {kFlags, 1u << 24, SHD_k_CtxAWet, 0},
        {kFlags, 1u << 25, SHD_k_CtxAInstancing2, 0},
        {kFlags, 1u << 26, SHD_k_CtxAInstancing3, 0},
        {kFlags, 1u << 19, 0, SHD_k_CtxBAlphaBlendTest},
        {kFlagByte, 1u << 5, 0, SHD_k_CtxBVelocity},
        {kFlags, 1u << 3, 0, 0},  // double skinning needs bits 3 and 4
        {kFlags, (1u << 3) | (1u << 4), SHD_k_CtxASkinned, SHD_k_CtxBDoubleSkinning},
        {kFlags, 1u << 27, 0, SHD_k_CtxBTrail},
        {kFlags, 1u << 29, 0, SHD_k_CtxBVertexLightColor},
        {kMode, 1u << 11, 0, SHD_k_CtxBDistortion},
        {kMode, 1u << 12, 0, SHD_k_CtxBDistortionDepth},
        {kFlags, 1u << 18, 0, SHD_k_CtxBShadowSplit},
        {kFlags, 1u << 28, 0, SHD_k_CtxBPrePassAlphaTest},
        {kMode, 1u << 6, 0, SHD_k_CtxBPrePassDepth},
        {kMode, 3u << 7, 0, SHD_k_CtxBVegetation},
        {kMode, 1u << 9, 0, SHD_k_CtxBFur},
        {kMode, 1u << 10, 0, SHD_k_CtxBBloomClamp},
        {kMode, 1u << 13, 0, SHD_k_CtxBAlphaBroadcast},
        {kMode, 1u << 14, 0, SHD_k_CtxBDistortionCorrection},
    };
    for (const Case& c : cases) {
        // A new context and draw state for each case keep the flags of one out of the next.
        std::unique_ptr<SHD_st_HlslContext> ctx(new SHD_st_HlslContext{});
        GFX_st_DrawState draw{};
        uint32_t pass = 0;
        switch (c.source) {
        case kFlags: draw.m_ulDrawFlags = c.bits; break;
        case kMode: draw.m_ulDrawMode = c.bits; break;
        case kFlagByte: draw.m_ucFlags = static_cast<uint8_t>(c.bits); break;
        case kPass: pass = c.bits; break;
        }
        SHD_fn_vCopyDrawConfiguration(ctx.get(), &draw, pass);
        EXPECT_EQ(ctx->m_ulFlagsA, c.a) << c.source << " " << std::hex << c.bits;
        EXPECT_EQ(ctx->m_ulFlagsB, c.b) << c.source << " " << std::hex << c.bits;
    }
    // Without a draw state only the pass word counts; the shadow split is
    // cleared before it is copied.
    std::unique_ptr<SHD_st_HlslContext> ctx(new SHD_st_HlslContext{});
    ctx->m_ulFlagsB = SHD_k_CtxBShadowSplit;
    // The low 16 bits are all set, bit 15 among them, yet only bits 7 and 15 turn into flags: high
    // range and occlusion map.
    SHD_fn_vCopyDrawConfiguration(ctx.get(), nullptr, (1u << 15) | 0xFFFFu);
    EXPECT_EQ(ctx->m_ulFlagsA, SHD_k_CtxAOcclusionMap | SHD_k_CtxAHighRange);
    EXPECT_EQ(ctx->m_ulFlagsB, 0u);
}

// ---- casts ----------------------------------------------------------------------

struct interpCastSource {
    nodekit::Nodes nodes;
    SHD_st_InputLink link{};
    // The parameter type is that of the source's output, linkType that of the link itself. They
    // are set separately because the cast of a float source to float4 depends on both.
    interpCastSource(uint32_t type, uint32_t selector, uint32_t linkType = SHD_e_TypeFloat4) {
        // The node serves only to carry an output: its type is overridden and its name set to S,
        // so the expected texts show nothing but the cast.
        SHD_cl_ShaderNode* node = nodes.make(eSID_MUL);
        node->vSetOutputType(type, 0);
        strcpy(node->m_aszOutputNames[0], "S");
        link.poSource = node;
        link.ulSelector = selector;
        link.ulType = linkType;
    }
};

// Rows: source float2, float3, float4, float; columns: the eight selectors.
// "D" stands for the defaults' text.
const char* const interpKCast1[4][8] = {
    {"D", "D", "S.x", "S.z", "S.x", "S.y", "D", "D"},
    {"D", "S.x", "S.x", "S.z", "S.x", "S.y", "S.z", "D"},
    {"S.x", "S.x", "S.x", "S.z", "S.x", "S.y", "S.z", "S.w"},
    {"S.x", "S.x", "S.x", "S.x", "S.x", "S.x", "S.x", "S.x"},
};
// A float2 source is read as its xy whatever the selector, and a float source is repeated. The
// wider sources follow the selector, a single component being doubled: z gives float2(S.z, S.z).
const char* const interpKCast2[4][8] = {
    {"(S).xy", "(S).xy", "(S).xy", "(S).xy", "(S).xy", "(S).xy", "(S).xy", "(S).xy"},
    {"float2(S.x, S.y)", "float2(S.x, S.y)", "float2(S.x, S.y)", "float2(S.z, S.w)", "float2(S.x, S.x)",
     "float2(S.y, S.y)", "float2(S.z, S.z)", "float2(S.w, S.w)"},
    {"float2(S.x, S.y)", "float2(S.x, S.y)", "float2(S.x, S.y)", "float2(S.z, S.w)", "float2(S.x, S.x)",
     "float2(S.y, S.y)", "float2(S.z, S.z)", "float2(S.w, S.w)"},
    {"float2(S, S)", "float2(S, S)", "float2(S, S)", "float2(S, S)", "float2(S, S)", "float2(S, S)", "float2(S, S)",
     "float2(S, S)"},
};
// Places the selector does not supply are filled with 1.0f, so xy of a float4 gives float3(S.x,
// S.y, 1.0f). A float source goes into all three places.
const char* const interpKCast3[4][8] = {
    {"D", "D", "float3(S.x, S.y, 1.0f)", "D", "float3(S.x, 1.0f, 1.0f)", "float3(S.y, 1.0f, 1.0f)", "D", "D"},
    {"float3(S.x, S.y, S.z)", "S", "float3(S.x, S.y, 1.0f)", "float3(S.z, S.w, 1.0f)", "float3(S.x, 1.0f, 1.0f)",
     "float3(S.y, 1.0f, 1.0f)", "float3(S.z, 1.0f, 1.0f)", "D"},
    {"float3(S.x, S.y, S.z)", "float3(S.x, S.y, S.z)", "float3(S.x, S.y, 1.0f)", "float3(S.z, S.w, 1.0f)",
     "float3(S.x, 1.0f, 1.0f)", "float3(S.y, 1.0f, 1.0f)", "float3(S.z, 1.0f, 1.0f)", "float3(S.w, 1.0f, 1.0f)"},
    {"float3(S, S, S)", "float3(S, S, S)", "float3(S, S, S)", "float3(S, S, S)", "float3(S, S, S)", "float3(S, S, S)",
     "float3(S, S, S)", "float3(S, S, S)"},
};
// No entry here falls back to the defaults. From float3 and float4 sources a single component is
// repeated in all four places, where the float3 table pads with 1.0f; the float2 row pads here as
// well.
const char* const interpKCast4[4][8] = {
    {"float4(S.x, S.y,1.0f,1.0f)", "float4(S.x, S.y,1.0f,1.0f)", "float4(S.x, S.y,1.0f,1.0f)",
     "float4(S.z, S.w,1.0f,1.0f)", "float4(S.x, 1.0f,1.0f,1.0f)", "float4(S.y, 1.0f,1.0f,1.0f)",
     "float4(1.0f, 1.0f, 1.0f,1.0f)", "float4(1.0f, 1.0f, 1.0f,1.0f)"},
    {"float4(S.x,S.y,S.z,1.0f)", "float4(S.x,S.y,S.z,1.0f)", "float4(S.x,S.y,1.0f,1.0f)", "float4(S.z,S.w,1.0f,1.0f)",
     "float4(S.x,S.x,S.x,S.x)", "float4(S.y,S.y,S.y,S.y)", "float4(S.z,S.z,S.z,S.z)", "float4(S.w,S.w,S.w,S.w)"},
    {"S", "float4(S.x,S.y,S.z,1.0f)", "float4(S.x,S.y,1.0f,1.0f)", "float4(S.z,S.w,1.0f,1.0f)",
     "float4(S.x,S.x,S.x,S.x)", "float4(S.y,S.y,S.y,S.y)", "float4(S.z,S.z,S.z,S.z)", "float4(S.w,S.w,S.w,S.w)"},
    // The float source's row depends on the link's own type: see below.
    {"((float4)S.y)", "((float4)S.y)", "((float4)S.y)", "((float4)S.y)", "((float4)S.x)", "((float4)S.y)",
     "((float4)S.y)", "((float4)S.y)"},
};
// Indexed by width, so entry 0 is only a filler. The texts must match the default values that
// interpCast passes, printed with six decimals.
const char* const interpKDefaults[5] = {"", "0.250000", "float2(0.250000,0.500000)", "float3(0.250000,0.500000,0.750000)",
                                  "float4(0.250000,0.500000,0.750000,1.000000)"};

// The four defaults differ from one another, so a swapped or repeated component would show in the
// text.
std::string interpCast(const SHD_st_InputLink* link, uint32_t width) {
    switch (width) {
    case 1: return SHD_fn_szCastToFloat1(link, 0.25f);
    case 2: return SHD_fn_szCastToFloat2(link, 0.25f, 0.5f);
    case 3: return SHD_fn_szCastToFloat3(link, 0.25f, 0.5f, 0.75f);
    default: return SHD_fn_szCastToFloat4(link, 0.25f, 0.5f, 0.75f, 1.0f);
    }
}

TEST_F(HlslInterpolatorTest, CastTableByWidthSourceTypeAndSelector) {
    // The order must follow the rows of the tables, float last, or a source would be compared with
    // the texts of another type.
    const uint32_t types[4] = {SHD_e_TypeFloat2, SHD_e_TypeFloat3, SHD_e_TypeFloat4, SHD_e_TypeFloat};
    const char* const (*tables[4])[8] = {interpKCast1, interpKCast2, interpKCast3, interpKCast4};
    for (uint32_t width = 1; width <= 4; ++width)
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t sel = 0; sel < 8; ++sel) {
                interpCastSource source(types[row], sel);
                // The tables are indexed from 0 and the defaults by the width itself, hence width
                // - 1 here and width in the next line. The loops cover 4 x 4 x 8 = 128
                // combinations.
                std::string want = tables[width - 1][row][sel];
                if (want == "D") want = interpKDefaults[width];
                EXPECT_EQ(interpCast(&source.link, width), want) << "width " << width << " row " << row << " selector " << sel;
            }
}

TEST_F(HlslInterpolatorTest, CastEdgeCases) {
    // A float source read into a float input broadcasts whole.
    interpCastSource floatLink(SHD_e_TypeFloat, SHD_e_SelY, SHD_e_TypeFloat);
    // Source and link are both float, so the selector y is ignored. With a float4 link the same
    // source and selector give ((float4)S.y), as in the last row of the float4 table.
    EXPECT_EQ(interpCast(&floatLink.link, 4), "((float4)S)");
    // No link, no source, an unknown source type, an output out of range: defaults.
    EXPECT_EQ(interpCast(nullptr, 4), interpKDefaults[4]);
    // A zeroed link has no source node and is answered like a missing link.
    SHD_st_InputLink empty{};
    EXPECT_EQ(interpCast(&empty, 3), interpKDefaults[3]);
    interpCastSource reserved(SHD_e_TypeReserved, SHD_e_SelX);
    EXPECT_EQ(interpCast(&reserved.link, 1), interpKDefaults[1]);
    interpCastSource unset(SHD_e_TypeUnset, SHD_e_SelX);
    EXPECT_EQ(interpCast(&unset.link, 2), interpKDefaults[2]);
    interpCastSource farOutput(SHD_e_TypeFloat4, SHD_e_SelX);
    farOutput.link.ulOutput = 9;
    EXPECT_EQ(interpCast(&farOutput.link, 1), interpKDefaults[1]);
    // A selector read from damaged data never indexes past the table.
    interpCastSource wild(SHD_e_TypeFloat4, 0xFFFFFFFFu);
    // Only a non-empty answer is required; which text such a selector gives is left open.
    EXPECT_FALSE(interpCast(&wild.link, 2).empty());
}

TEST(HlslCastWithoutPool, ACastOutsideAGenerationStillAnswers) {
    // A precondition: with a pool still in place, the call below would not exercise the case
    // without one.
    ASSERT_EQ(SHD_fn_pstGetTextPool(), nullptr);
    EXPECT_STREQ(SHD_fn_szCastToFloat1(nullptr, 1.0f), "1.000000");
}

}  // namespace
