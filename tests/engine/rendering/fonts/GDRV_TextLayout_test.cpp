// Text layout: world text written into a mesh (word wrap, cuts, line breaks,
// spaces, the scale ramp, automatic sizes) and screen text.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "tests/engine/rendering/fonts/TextKit.h"

namespace {

using textkit::TextTest;

// Letters are 0.125 wide, a space 0.0625, a line 0.25 high (layoutFont).
constexpr float kLetter = 0.125f;
// Half a letter, so a space counted as a letter, or a letter as a space, shifts the glyphs after
// it visibly.
constexpr float kSpace = 0.0625f;
// Both the height of a glyph quad and the step from one line down to the next.
constexpr float kLine = 0.25f;

// A text, its box and the expected glyph corners. A word exactly as wide as its box stays whole
// ("ab" in 0.25), but a wider word is cut to three letters a line in a box of 0.5, though four
// would measure just 0.5. Such a word first moves to a new line, so as the first word it leaves
// the top line empty.
struct LayoutCase {
    const char* name;
    const char* text;
    // The box is centred on the origin, so the pen starts at x = -width / 2 and the first line's
    // top is at z = height / 2. Zero for both has the text measured instead: "12" gets 0.25 by
    // 0.25 and starts at -0.125, 0.125.
    float width, height;
    // Expected: per glyph its left x and top z, in order.
    std::vector<std::pair<float, float>> glyphs;
    // Cases that show the space glyph override this with kSpace, since that quad is narrower than
    // a letter's.
    float glyphWidth = kLetter;
};

class TextLayout : public TextTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TextLayout, GlyphsLandWhereTheLayoutPutsThem) {
    layoutFont();
    const LayoutCase& c = GetParam();
    GRO_cl_Mesh* mesh = newMesh();
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, mesh, c.text, c.width, c.height);
    const std::vector<TextTest::Quad> q = quads(mesh);
    // Stops the test on a wrong count, because the loop below indexes the expected list by quad.
    ASSERT_EQ(q.size(), c.glyphs.size());
    for (size_t i = 0; i < q.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(q[i].left, c.glyphs[i].first, 1e-5);
        EXPECT_NEAR(q[i].top, c.glyphs[i].second, 1e-5);
        EXPECT_NEAR(q[i].right - q[i].left, c.glyphWidth, 1e-5);
        EXPECT_NEAR(q[i].top - q[i].bottom, kLine, 1e-5);
    }
    const GRO_st_MeshElement& e = mesh->element(0);
    // A quad is two triangles, and spaces inside a line produce no quad, so the count follows the
    // visible glyphs and not the text's length.
    EXPECT_EQ(e.m_uwPrimitiveCount, 2 * q.size());
    EXPECT_EQ(e.m_ucPrimitiveType, D3DPT_TRIANGLELIST);
    EXPECT_TRUE(mesh->m_ulFlags & GDRV_C_MeshIsText);
}

// A box of width 0.5 and height 1 unless a case says otherwise: x from
// -0.25, first line's top at z 0.5.
const LayoutCase kLayoutCases[] = {
    {"TwelveInAnEmptyBoxFillsOneLine", "12", 0.0f, 0.0f, {{-0.125f, 0.125f}, {0.0f, 0.125f}}},
    {"EscapeNBreaksTheLine", "ab\\ncd", 1.0f, 1.0f,
     {{-0.5f, 0.5f}, {-0.375f, 0.5f}, {-0.5f, 0.25f}, {-0.375f, 0.25f}}},
    {"AFirstWordWiderThanTheBoxIsCutOnTheSecondLine", "abcdef", 0.5f, 1.0f,
     {{-0.25f, 0.25f}, {-0.125f, 0.25f}, {0.0f, 0.25f}, {-0.25f, 0.0f}, {-0.125f, 0.0f}, {0.0f, 0.0f}}},
    {"ALaterWideWordIsCutToo", "xy abcdef", 0.5f, 1.0f,
     {{-0.25f, 0.5f}, {-0.125f, 0.5f},
      {-0.25f, 0.25f}, {-0.125f, 0.25f}, {0.0f, 0.25f}, {-0.25f, 0.0f}, {-0.125f, 0.0f}, {0.0f, 0.0f}}},
    {"LeadingSpacesAreDroppedAtANewLine", "abc   de", 0.5f, 1.0f,
     {{-0.25f, 0.5f}, {-0.125f, 0.5f}, {0.0f, 0.5f}, {-0.25f, 0.25f}, {-0.125f, 0.25f}}},
    {"SpacesInsideALineMoveThePen", "a  b", 1.0f, 1.0f, {{-0.5f, 0.5f}, {-0.5f + kLetter + 2 * kSpace, 0.5f}}},
    {"TextThatDoesNotFitStopsAtTheLastLine", "ab cd ef", 0.25f, 0.5f,
     {{-0.125f, 0.25f}, {0.0f, 0.25f}, {-0.125f, 0.0f}, {0.0f, 0.0f}}},
    {"ABoxLowerThanALineIsEmpty", "abc", 1.0f, 0.2f, {}},
    // The one space is measured into a box of one space by one line and
    // shows the space glyph.
    {"AStringStartingWithASpaceIsOneSpace", " abc", 0.0f, 0.0f, {{-kSpace / 2, kLine / 2}}, kSpace},
    {"AnEmptyStringIsOneSpace", "", 0.0f, 0.0f, {{-kSpace / 2, kLine / 2}}, kSpace},
    {"OneSpaceInAWideBox", " ", 1.0f, 1.0f, {{-0.5f, 0.5f}}, kSpace},
};

INSTANTIATE_TEST_SUITE_P(Layouts, TextLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

// The width is that of the widest line and the height the number of lines times the line height,
// while the string width runs through the text as if it had no breaks.
TEST_F(TextTest, AutomaticSizes) {
    layoutFont();
    struct Case {
        const char* text;
        float width, height, string;
    };
    // The breaks are a backslash and an n, two characters in the string. "a\\nbcd\\n" has "bcd" as
    // its widest line, 3 letters. Its closing break opens a third, empty line, giving 3 lines of
    // height. The string width counts all 8 characters.
    for (const Case c : {Case{"12", 2 * kLetter, kLine, 2 * kLetter},
                         Case{"ab cd", 4 * kLetter + kSpace, kLine, 4 * kLetter + kSpace},
                         Case{"abc\\nd", 3 * kLetter, 2 * kLine, 6 * kLetter},
                         Case{"a\\nbcd\\n", 3 * kLetter, 3 * kLine, 8 * kLetter}}) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(GDRV_fn_fAutoTextWidth(c.text), c.width, 1e-6);
        EXPECT_NEAR(GDRV_fn_fAutoTextHeight(c.text), c.height, 1e-6);
        EXPECT_NEAR(GDRV_fn_fStringWidth(c.text), c.string, 1e-6) << "the pair counts as two characters";
    }
}

TEST_F(TextTest, MeshGetsBuffersCountsAndBox) {
    layoutFont();
    GRO_cl_Mesh* mesh = newMesh();
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, mesh, "ab", 0.0f, 0.0f);
    ASSERT_NE(mesh->m_pstVertexBuffer, nullptr);
    ASSERT_NE(mesh->m_pstIndexBuffer, nullptr);
    EXPECT_EQ(mesh->m_uwVertexCount, 8u) << "four vertices per character of the pair";
    EXPECT_EQ(mesh->element(0).m_uwVertexCount, 8u);
    EXPECT_EQ(mesh->m_pstVertexBuffer->m_uwRefCount, 2) << "the pool's and the mesh's";
    // Lowest x, y, z and then highest. "ab" is 0.25 wide and 0.25 high about the origin, and the
    // text lies flat in the plane y = 0.
    const float box[6] = {-0.125f, 0.0f, -0.125f, 0.125f, 0.0f, 0.125f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(mesh->m_afBox[i], box[i]);
    IDirect3DIndexBuffer9* ib = GDRV_fn_pIndexBuffer(mesh->m_pstIndexBuffer);
    void* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
    // A quad's triangles use vertices 0, 1, 2 and 1, 3, 2, and the next quad repeats the pattern
    // with 4 added.
    const uint16_t expected[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    EXPECT_EQ(std::memcmp(p, expected, sizeof(expected)), 0);
    ib->Unlock();
    const std::vector<TextTest::Quad> q = quads(mesh);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[1].u0, 0.125f) << "the glyph's own corner of the texture";
    EXPECT_FLOAT_EQ(q[1].v0, 0.25f);

    // A second text in another mesh takes another pair; a rebuilt mesh gives
    // its pair back, which the pool frees for the next text once the frame
    // updates have seen it left alone.
    GRO_cl_Mesh* other = newMesh();
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, other, "cd", 0.0f, 0.0f);
    EXPECT_NE(other->m_pstVertexBuffer, mesh->m_pstVertexBuffer);
    // The longer text does not fit the pair made for two characters, so the mesh takes a third
    // pair and the first one loses its user.
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, mesh, "abcd", 0.0f, 0.0f);
    // Seven frames' updates of the pool (each frame's end-frame command runs
    // one: tests/engine/game/world).
    const uint16_t frameBefore = GDRV_g_pstTextContext->m_uwPoolFrame;
    for (int frame = 0; frame < 7; ++frame) GDRV_fn_vUpdateTextBufferPool(GDRV_g_pstTextContext);
    EXPECT_EQ(GDRV_g_pstTextContext->m_uwPoolFrame, frameBefore + 7);
    GRO_cl_Mesh* third = newMesh();
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, third, "xy", 0.0f, 0.0f);
    // Still three pairs: a fourth would mean that the freed pair had not been found again. Its
    // size, two characters of four vertices, tells it from the pair of "abcd".
    EXPECT_EQ(BAS_fn_ulGetCount(&GDRV_g_pstTextContext->m_stPool), 3u);
    EXPECT_EQ(third->m_pstVertexBuffer->m_ulByteSize, 2u * 4 * GDRV_C_TextVertexSize) << "the free pair of two";
    EXPECT_NE(third->m_pstVertexBuffer, other->m_pstVertexBuffer) << "a pair a text holds stays its own";
}

// The scale grows evenly from the first character to the last: over three characters from 1 to 2
// the step is 0.5. The bottoms stay one unscaled line below the box's top, at 1 - 0.25 = 0.75, so
// 'c', 0.5 high, reaches up to 1.25, above the box.
TEST_F(TextTest, RampModeOneGrowsTheScaleWithBottomsAligned) {
    layoutFont();
    GDRV_fn_vSetTextScaleRamp(1, 1.0f, 2.0f);
    GRO_cl_Mesh* mesh = newMesh();
    // The box is far wider than the enlarged text, 0.125 * 4.5 = 0.5625, so no wrapping disturbs
    // the ramp.
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, mesh, "abc", 2.0f, 2.0f);
    const std::vector<TextTest::Quad> q = quads(mesh);
    ASSERT_EQ(q.size(), 3u);
    const float scales[3] = {1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(q[i].right - q[i].left, kLetter * scales[i], 1e-5);
        EXPECT_NEAR(q[i].top - q[i].bottom, kLine * scales[i], 1e-5);
        EXPECT_NEAR(q[i].bottom, 1.0f - kLine, 1e-5) << "bottoms line up";
    }
    EXPECT_FLOAT_EQ(GDRV_g_pstTextContext->m_fLargestRampScale, 2.0f);
}

// Screen text is a plain triangle list without indices, six vertices a character: 42 * 6 = 252 for
// the long text and 2 * 6 = 12 for "ab".
TEST_F(TextTest, ScreenTextShowsAtMost42Characters) {
    layoutFont();
    struct Case {
        const char* text;
        uint32_t vertices;
    };
    const std::string fifty(50, 'a');
    for (const Case c : {Case{fifty.c_str(), 252}, Case{"ab", 12}, Case{"", 0}}) {
        // Starts at a value no case expects, so the 0 of the empty text proves that the builder
        // wrote the count.
        uint32_t count = 99;
        const GDRV_st_ScreenTextVertex* v = GDRV_fn_pBuildScreenText(c.text, 320.0f, 240.0f, &count);
        EXPECT_EQ(count, c.vertices);
        if (c.vertices == 12) {
            // Half the text's size at 275 screen units to one layout unit: 0.25 * 0.5 * 275 =
            // 34.375 both ways. The given point is the centre, so the text starts at x 285.625 and
            // y 205.625.
            const float a = 2 * kLetter * 0.5f * 275.0f, b = kLine * 0.5f * 275.0f;
            EXPECT_FLOAT_EQ(v[0].m_fX, 320.0f - a);
            EXPECT_FLOAT_EQ(v[0].m_fY, 240.0f - b);
            EXPECT_FLOAT_EQ(v[1].m_fY, 240.0f + b);
            EXPECT_FLOAT_EQ(v[2].m_fX, 320.0f - a + kLetter * 275.0f);
            EXPECT_FLOAT_EQ(v[6].m_fX, 320.0f - a + kLetter * 275.0f) << "the second character";
            EXPECT_FLOAT_EQ(v[0].m_fZ, 0.9f);
            EXPECT_FLOAT_EQ(v[0].m_fRhw, 1.0f);
        }
    }
}

}  // namespace
