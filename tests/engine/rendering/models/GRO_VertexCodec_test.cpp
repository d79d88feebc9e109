// Vertex components: position compression against the unpack state, DEC3N
// and its widening, texture-coordinate wrapping, blend weights and the
// choice of declaration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "tests/kit/Kit.h"

namespace {

// Checks vertex conversions against fixed tables, plus one random round trip for positions.
// Encoding and decoding a position both depend on a global unpack state, so a box has to be set
// before either call, and setting another box changes what already encoded values mean. The other
// tests pass everything in as arguments. The layout tests build on the component tests: widening a
// vertex must give the same shorts as widening a single DEC3N word, and converting older vertices
// the same bytes as the texture-coordinate wrap.
TEST(VertexCodec, PositionsEncodeAgainstTheBoxCentreAndLongestSide) {
    const float box[6] = {-2, 0, 0, 2, 1, 1};   // centre (0, 0.5, 0.5), extent 2
    GRO_fn_vSetUnpackStateFromBox(box);
    struct Case {
        float p[3];
        GRD_st_PositionCompressed expected;
    } cases[] = {
        {{0, 0.5f, 0.5f}, {0, 0, 0, 0}},              // the centre
        {{2, 0.5f, 0.5f}, {32767, 0, 0, 32767}},      // on the box along the longest side
        {{-2, 0.5f, 0.5f}, {-32767, 0, 0, 32767}},
        {{1, 1.0f, 0.5f}, {32767, 16384, 0, 16384}},  // halves round away from zero
    };
    // The field s is the largest offset as a share of the extent, and x, y and z are shares of
    // that largest offset. For (1, 1, 0.5) the offsets are 1, 0.5 and 0, so s = 1/2 * 32767 =
    // 16383.5, rounded to 16384, x = 32767, and y = 0.5 * 32767, again 16384.
    for (const Case& c : cases) {
        GRD_st_PositionCompressed out;
        GRO_fn_vEncodePosition(c.p, &out);
        EXPECT_EQ(out.x, c.expected.x) << c.p[0];
        EXPECT_EQ(out.y, c.expected.y) << c.p[0];
        EXPECT_EQ(out.z, c.expected.z) << c.p[0];
        EXPECT_EQ(out.s, c.expected.s) << c.p[0];
    }
}

TEST(VertexCodec, BadCoordinatesAndEmptyBoxesEncodeAsTheCentre) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float unit[6] = {-1, -1, -1, 1, 1, 1};
    const float flat[6] = {3, 3, 3, 3, 3, 3};   // largest side 0
    struct Case {
        const float* box;
        float p[3];
    } cases[] = {{unit, {nan, 0, 0}}, {unit, {0, inf, 0}}, {unit, {0, 0, -inf}}, {flat, {4, 3, 3}}, {flat, {3, 3, 3}}};
    for (const Case& c : cases) {
        GRO_fn_vSetUnpackStateFromBox(c.box);
        // Starts non-zero, so an encoder that returned without writing would fail the check.
        GRD_st_PositionCompressed out{1, 1, 1, 1};
        GRO_fn_vEncodePosition(c.p, &out);
        EXPECT_EQ(out.x | out.y | out.z | out.s, 0);
    }
    // A far point is held at the largest scale rather than wrapping.
    GRO_fn_vSetUnpackStateFromBox(unit);
    const float far[3] = {1e30f, 0, 0};
    GRD_st_PositionCompressed out;
    GRO_fn_vEncodePosition(far, &out);
    EXPECT_EQ(out.x, 32767);
    EXPECT_EQ(out.s, 32767);
}

TEST(VertexCodec, RandomPositionsComeBackWithinOneStep) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 200; ++round) {
        float box[6];
        for (int i = 0; i < 3; ++i) {
            box[i] = -100.0f + 200.0f * unit(kit::rng());
            // The added 0.01 keeps each side above zero, so the extent is not 0.
            box[i + 3] = box[i] + 0.01f + 50.0f * unit(kit::rng());
        }
        GRO_fn_vSetUnpackStateFromBox(box);
        // Scale and component are each rounded to within half of extent / 32767, together about
        // one such unit; the bound allows two.
        const float step = 2.0f * GRO_g_stUnpackState.m_fExtent / 32767.0f;
        for (int n = 0; n < 20; ++n) {
            float p[3], back[3];
            for (int i = 0; i < 3; ++i) p[i] = box[i] + (box[i + 3] - box[i]) * unit(kit::rng());
            GRD_st_PositionCompressed c;
            GRO_fn_vEncodePosition(p, &c);
            GRO_fn_vDecodePosition(&c, back);
            // The relative term leaves room for float rounding far from the origin, where it
            // outweighs the step of a small box.
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], step + 1e-4f * std::fabs(p[i]));
        }
    }
}

TEST(VertexCodec, Dec3NComponentsAndTheirWidening) {
    struct Case {
        uint32_t bits;     // the x field
        float decoded;
        int16_t widened;
    } cases[] = {
        {0x200, -512 * GRO_C_Dec3NScale, -32768},   // saturates: the product is -32831
        {0x1FF, 511 * GRO_C_Dec3NScale, 32767},
        {0x001, GRO_C_Dec3NScale, 64},
        {0x3FF, -GRO_C_Dec3NScale, -64},
        {0x000, 0.0f, 0},
    };
    // A widened value is the decoded one times 32767, rounded and held to 16 bits: a field of 1
    // gives about 64.12, so 64.
    for (const Case& c : cases) {
        for (int lane = 0; lane < 3; ++lane) {
            float out[3];
            // The two top bits are set to show that they reach neither the third lane nor the
            // fourth short.
            const uint32_t word = c.bits << (10 * lane) | 0xC0000000u;
            GRO_fn_vDecodeDec3N(word, out);
            EXPECT_FLOAT_EQ(out[lane], c.decoded) << std::hex << c.bits;
            EXPECT_FLOAT_EQ(out[(lane + 1) % 3], 0.0f);
            uint8_t wide[8];
            GRO_fn_vWidenDec3N(word, wide);
            EXPECT_EQ(GRO_fn_wReadShort(wide + 2 * lane), c.widened) << std::hex << c.bits;
            EXPECT_EQ(GRO_fn_wReadShort(wide + 6), 0);
        }
    }
    // The scale lies just under 1/511, so 511 steps stay below 1 while -512 steps pass -1, which
    // is why widening has to saturate. The product is taken in double because a float one could
    // round to exactly 1.
    EXPECT_LT(511.0 * double(GRO_C_Dec3NScale), 1.0);
    EXPECT_LT(-512.0 * double(GRO_C_Dec3NScale), -1.0);
}

TEST(VertexCodec, WideningKeepsTheHeadAndConvertsBothWords) {
    uint8_t in[32], out[40];
    for (int i = 0; i < 24; ++i) in[i] = uint8_t(i * 7 + 1);
    GRO_fn_vWriteWord(in + 24, 0x001u | 0x3FFu << 10);
    // This is z of the second word; that word's four shorts start at byte 32 of the output, so z
    // lands at 36.
    GRO_fn_vWriteWord(in + 28, 0x200u << 20);
    GRO_fn_vWidenVertex(in, out);
    EXPECT_EQ(std::memcmp(in, out, 24), 0);
    EXPECT_EQ(GRO_fn_wReadShort(out + 24), 64);
    EXPECT_EQ(GRO_fn_wReadShort(out + 26), -64);
    EXPECT_EQ(GRO_fn_wReadShort(out + 28), 0);
    EXPECT_EQ(GRO_fn_wReadShort(out + 36), -32768);
}

TEST(VertexCodec, TextureCoordinatesWrapAndQuantise) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        uint8_t expected;
    } cases[] = {{-0.25f, 191}, {0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {1.25f, 63}, {-1.0f, 0},
                 {0.0f, 0},     {-3.75f, 63}, {1e30f, 255}, {nan, 0},     {inf, 0},     {-inf, 0}};
    // The part above the next lower whole number is multiplied by 255 and truncated: -0.25 becomes
    // 0.75, then 191.25, then 191. Positive whole numbers give 255 rather than 0, and values that
    // are not finite give 0.
    for (const Case& c : cases) EXPECT_EQ(GRO_fn_ucWrapQuantise(c.value), c.expected) << c.value;
}

TEST(VertexCodec, BlendWeightsSumTo255) {
    struct Case {
        float w[3];
        uint8_t expected[4];
    } cases[] = {
        {{0.5f, 0.5f, 0.0f}, {127, 128, 0, 0}},
        {{0.34f, 0.33f, 0.33f}, {87, 84, 84, 0}},
        {{1.0f, 0.0f, 0.0f}, {255, 0, 0, 0}},
        {{0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}},
        {{0.4f, 0.4f, 0.4f}, {85, 85, 85, 0}},      // 306 - 255 = 51 taken 17 from each
        {{0.6f, 0.6f, 0.0f}, {127, 128, 0, 0}},      // 25 from each, the odd one from byte 0
        {{0.0f, 0.6f, 0.6f}, {0, 127, 128, 0}},      // one over, from the first non-zero byte
    };
    // Weights are rounded to shares of 255 before the excess comes off: 0.5 gives 128 twice, 256
    // in all, so byte 0 drops to 127. All-zero weights have no excess and stay zero.
    for (const Case& c : cases) {
        // Filled with 9 so that the fourth byte, expected to be 0, must be written too.
        uint8_t field[4] = {9, 9, 9, 9};
        GRO_fn_vSetBlendWeights(field, c.w[0], c.w[1], c.w[2]);
        EXPECT_EQ(std::memcmp(field, c.expected, 4), 0)
            << c.w[0] << "," << c.w[1] << "," << c.w[2] << " -> " << int(field[0]) << " " << int(field[1]) << " "
            << int(field[2]) << " " << int(field[3]);
    }
}

TEST(VertexCodec, OlderSkinnedVerticesConvertToTheCurrentLayout) {
    uint8_t in[64] = {}, out[64];
    for (int i = 0; i < 5; ++i) GRO_fn_vWriteFloat(in + 4 * i, float(i + 1));
    GRO_fn_vWriteFloat(in + 20, -0.25f);   // second pair (p, q)
    GRO_fn_vWriteFloat(in + 24, 0.5f);
    const uint8_t weights[4] = {10, 20, 30, 40}, bones[4] = {1, 2, 3, 4};
    std::memcpy(in + 28, weights, 4);
    std::memcpy(in + 32, bones, 4);
    for (int i = 0; i < 6; ++i) GRO_fn_vWriteFloat(in + 36 + 4 * i, float(10 + i));
    GRO_fn_vConvertOlderSkinned64(in, out);
    EXPECT_EQ(std::memcmp(out, in, 20), 0);
    // The second pair comes out in the order q, p, q, p: 0.5 wraps to 127 and -0.25 to 191.
    const uint8_t colour[4] = {127, 191, 127, 191};
    EXPECT_EQ(std::memcmp(out + 20, colour, 4), 0);
    // The weight 10 is dropped, and the others come out as 40, 30, 20 with their bones still
    // beside them.
    const uint8_t w[4] = {40, 30, 20, 0}, b[4] = {4, 3, 2, 0};
    EXPECT_EQ(std::memcmp(out + 28, w, 4), 0);
    EXPECT_EQ(std::memcmp(out + 32, b, 4), 0);
    EXPECT_EQ(std::memcmp(out + 36, in + 36, 24), 0);

    // The packed head holds the same pair as shorts in steps of 1/1024, so it must yield the same
    // four bytes.
    uint8_t head[24] = {}, converted[24];
    GRO_fn_vWriteShort(head + 12, -256);   // -0.25
    GRO_fn_vWriteShort(head + 14, 512);    // 0.5
    GRO_fn_vConvertOlderSkinnedHead(head, converted);
    EXPECT_EQ(std::memcmp(converted + 12, colour, 4), 0);
}

TEST(VertexCodec, DeclarationFollowsFlagsAndDec3N) {
    struct Case {
        uint32_t flags;
        bool dec3n;
        uint8_t decl, size;
    } cases[] = {
        {0x1, false, 31, 64},       {0x1 | 0x4, true, 37, 32},   {0x1 | 0x4, false, 43, 40},
        {0x101, true, 31, 64},      {0x105, true, 37, 32},       {0x105, false, 43, 40},   // skinned ignores 0x100
        {0x100, false, 12, 64},     {0x104, true, 18, 32},       {0x104, false, 24, 40},
        {0x0, true, 0, 64},         {0x4, true, 4, 32},          {0x4, false, 8, 40},
    };
    // Without 0x4 a vertex takes 64 bytes and the DEC3N answer makes no difference. With it a
    // vertex takes 32 bytes, or 40 without DEC3N, when two packed words grow by 4 bytes each.
    for (const Case& c : cases) {
        uint8_t decl = 99, size = 99;
        GDRV_fn_vSelectVertexFormatFor(c.flags, c.dec3n, &decl, &size);
        EXPECT_EQ(decl, c.decl) << std::hex << c.flags << " dec3n " << c.dec3n;
        EXPECT_EQ(size, c.size) << std::hex << c.flags;
    }
}

}  // namespace
