// Colour words and float colours: each byte to its float and back, rounding
// to the nearest byte, components outside 0 to 1 held at the ends instead of
// spilling into the next byte, and the two scalings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/rendering/graphics/detail/GFX_Colour.h"

namespace {

// The conversions between a packed word, with alpha in the top byte followed by red, green and
// blue, and four floats are checked with small tables and with a sweep over all byte values.
// Unpacking divides a byte by 255, and packing scales back, rounds and clamps. The last test
// applies its operations in turn to one colour, so each expectation builds on the step before it.
TEST(GFXColour, PackedWordToFloats) {
    struct Case {
        uint32_t word;
        GFX_st_Color expected;
    };
    const Case cases[] = {
        {0x80FF0000u, {1.0f, 0.0f, 0.0f, 128.0f / 255.0f}},
        {0x00000000u, {0.0f, 0.0f, 0.0f, 0.0f}},
        {0xFF00FF00u, {0.0f, 1.0f, 0.0f, 1.0f}},
        {0x01020304u, {2.0f / 255.0f, 3.0f / 255.0f, 4.0f / 255.0f, 1.0f / 255.0f}},
    };
    for (const Case& c : cases) {
        // Starts at -1, a value no byte converts to, so a component left unwritten is noticed.
        GFX_st_Color out{-1, -1, -1, -1};
        GFX_fn_vARGBToColor(&out, c.word);
        EXPECT_FLOAT_EQ(out.m_fRed, c.expected.m_fRed) << std::hex << c.word;
        EXPECT_FLOAT_EQ(out.m_fGreen, c.expected.m_fGreen) << std::hex << c.word;
        EXPECT_FLOAT_EQ(out.m_fBlue, c.expected.m_fBlue) << std::hex << c.word;
        EXPECT_FLOAT_EQ(out.m_fAlpha, c.expected.m_fAlpha) << std::hex << c.word;
    }
}

TEST(GFXColour, FloatsToPackedWord) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        GFX_st_Color colour;
        uint32_t expected;
    };
    // In the first row 0.5 * 255 = 127.5 becomes 128, or 0x80. In the second 2.4, 3.6, 0.4 and 0.6
    // become 2, 4, 0 and 1. Without the clamp, 1.5 * 255 would need more than eight bits and run
    // into alpha.
    const Case cases[] = {
        {"127.5 goes to 128", {1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF8000u},
        {"nearest byte", {2.4f / 255.0f, 3.6f / 255.0f, 0.4f / 255.0f, 0.6f / 255.0f}, 0x01020400u},
        {"over 1 stays in its byte", {1.5f, 0.0f, 0.0f, 1.0f}, 0xFFFF0000u},
        {"below 0 stays in its byte", {0.0f, -0.25f, 1.0f, 1.0f}, 0xFF0000FFu},
        {"NaN counts as 0", {nan, 1.0f, 1.0f, 1.0f}, 0xFF00FFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(GFX_fn_ulColorToARGB(&c.colour), c.expected) << c.what;
}

TEST(GFXColour, EveryByteSurvivesTheRoundTrip) {
    for (uint32_t b = 0; b < 256; ++b) {
        // Each channel passes through all 256 values during the loop, mostly with different
        // neighbours: b = 0 gives 0x00FF005A.
        const uint32_t word = (b << 24) | ((255 - b) << 16) | (b << 8) | (b ^ 0x5A);
        GFX_st_Color colour;
        GFX_fn_vARGBToColor(&colour, word);
        ASSERT_EQ(GFX_fn_ulColorToARGB(&colour), word) << b;
    }
}

TEST(GFXColour, OpaqueAndScaling) {
    GFX_st_Color colour;
    GFX_fn_vMakeOpaqueColor(&colour, 0.25f, 0.5f, 0.75f);
    EXPECT_EQ(colour.m_fAlpha, 1.0f);
    GFX_fn_vScaleColorRGB(&colour, 2.0f);
    EXPECT_EQ(colour.m_fRed, 0.5f);
    EXPECT_EQ(colour.m_fGreen, 1.0f);
    // Scaling does not clamp: 0.75 * 2 stays 1.5, so the later halving gets 0.75 back.
    EXPECT_EQ(colour.m_fBlue, 1.5f);
    EXPECT_EQ(colour.m_fAlpha, 1.0f);  // RGB only
    GFX_fn_vScaleColor(&colour, 0.5f);
    EXPECT_EQ(colour.m_fRed, 0.25f);
    EXPECT_EQ(colour.m_fBlue, 0.75f);
    EXPECT_EQ(colour.m_fAlpha, 0.5f);
}

}  // namespace
