// Wide text models: UTF-16 text laid out in a box (line breaks, cut words,
// measured boxes, both alignments, codes past 255), the glyph cut that keeps
// vertex indices in 16 bits, and a vertex buffer that cannot be locked.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/models/GRO.h"
#include "platform/d3d9/d3d9_testing.h"
#include "tests/engine/rendering/fonts/TextKit.h"

namespace {

using textkit::TextTest;

// Letters 0.125 wide, a space 0.0625, a line 0.25 high (the kit's layoutFont).
constexpr float kWideLetter = 0.125f;

// Copies the units up to the zero and then adds the zero itself, so an empty literal gives a
// vector of one element and data() still points to a terminated text.
std::vector<uint16_t> WideText(const char16_t* s) {
    std::vector<uint16_t> out;
    for (; *s; ++s) out.push_back(uint16_t(*s));
    out.push_back(0);
    return out;
}

// The model with a reference of the test's, released at the end of a case.
struct WideModel {
    // Built in place and not copied: the destructor gives back the one reference that the
    // constructor's body takes, and a copy would release a reference it never took. The text is
    // needed only while the constructor runs, so the cases can pass a temporary vector.
    GRO_st_Model* model;
    WideModel(const std::vector<uint16_t>& text, float w, float h, uint8_t horizontal = 0, uint8_t vertical = 0)
        : model(GFX_fn_pstCreateWideTextModel(text.data(), w, h, horizontal, vertical)) {
        GRO_fn_vAddModelRef(model);
    }
    ~WideModel() { GRO_fn_vReleaseModel(model); }
    // A wide model's mesh is reached through its first element entry, not through the model's own
    // mesh pointer that the narrow text tests read.
    GRO_cl_Mesh* mesh() const { return GRO_fn_pstModelElement(model, 0)->m_pstMesh; }
};

// The box is centred on the origin, so the first glyph of an unaligned text has its left at minus
// half the width and its top at half the height. A width or height of 0 asks for the measured
// size.
struct WideCase {
    const char* name;
    const char16_t* text;
    float width, height;
    uint8_t horizontal, vertical;
    std::vector<std::pair<float, float>> glyphs;   // left x and top z of each quad, in order
};

TEST_F(TextTest, WideTextIsLaidOutLikeNarrowTextAndAligned) {
    layoutFont();
    // Alignment in numbers: "ab" is 0.25 wide in a box of 1, which leaves 0.75. Right gives -0.5 +
    // 0.75 = 0.25, centred -0.5 + 0.375 = -0.125; vertically, bottom gives 0.5 - 0.75 = -0.25. The
    // split word starts at 0.25, one line below the box's top of 0.5, and takes three letters a
    // line: a fourth would end exactly on the edge.
    const WideCase cases[] = {
        {"a backslash-n pair makes two lines of two", u"AB\\nCD", 1.0f, 1.0f, 0, 0,
         {{-0.5f, 0.5f}, {-0.375f, 0.5f}, {-0.5f, 0.25f}, {-0.375f, 0.25f}}},
        {"a word wider than the box is split where it stops fitting", u"abcdef", 0.5f, 1.0f, 0, 0,
         {{-0.25f, 0.25f}, {-0.125f, 0.25f}, {0.0f, 0.25f}, {-0.25f, 0.0f}, {-0.125f, 0.0f}, {0.0f, 0.0f}}},
        {"right alignment moves the line by the room left", u"ab", 1.0f, 1.0f, 1, 0,
         {{0.25f, 0.5f}, {0.375f, 0.5f}}},
        {"centring moves it by half the room", u"ab", 1.0f, 1.0f, 2, 0, {{-0.125f, 0.5f}, {0.0f, 0.5f}}},
        {"each finished line is aligned on its own", u"ab\\nc", 1.0f, 1.0f, 1, 0,
         {{0.25f, 0.5f}, {0.375f, 0.5f}, {0.375f, 0.25f}}},
        {"bottom alignment moves the block down by the height left", u"ab", 1.0f, 1.0f, 0, 1,
         {{-0.5f, -0.25f}, {-0.375f, -0.25f}}},
        {"vertical centring by half of it", u"ab", 1.0f, 1.0f, 0, 2, {{-0.5f, 0.125f}, {-0.375f, 0.125f}}},
        {"an empty string places the space glyph", u"", 0.0f, 0.0f, 0, 0, {{-0.03125f, 0.125f}}},
        {"a leading space makes the text one space", u" ab", 0.0f, 0.0f, 0, 0, {{-0.03125f, 0.125f}}},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        WideModel m(WideText(c.text), c.width, c.height, c.horizontal, c.vertical);
        ASSERT_NE(m.mesh(), nullptr);
        const std::vector<TextTest::Quad> q = quads(m.mesh());
        // Must stop the case on a mismatch, because the loop below indexes the expected list by
        // the quads found.
        ASSERT_EQ(q.size(), c.glyphs.size());
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_NEAR(q[i].left, c.glyphs[i].first, 1e-5) << i;
            EXPECT_NEAR(q[i].top, c.glyphs[i].second, 1e-5) << i;
        }
        EXPECT_EQ(m.mesh()->element(0).m_uwPrimitiveCount, 2 * q.size());
    }
}

TEST_F(TextTest, WideTextModelHasOneEmptySlotAndAMeasuredBox) {
    layoutFont();
    struct Case {
        const char* name;
        const char16_t* text;
        float width, height;
        // Half sizes, as the box reaches equally far to both sides of the origin. For the first
        // case the widest line is "abc", 0.375 wide, so half is 1.5 letters; two lines of 0.25
        // make half the height 0.25.
        float halfW, halfH;
    } cases[] = {
        {"both measured: the widest line and two lines", u"ab\\nabc", 0.0f, 0.0f, 1.5f * kWideLetter, 0.25f},
        {"given sizes are kept", u"ab", 2.0f, 1.0f, 1.0f, 0.5f},
        {"one space is measured as a space", u"", 0.0f, 0.0f, 0.03125f, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WideModel m(WideText(c.text), c.width, c.height);
        EXPECT_EQ(m.model->m_ucElementCount, 1);
        EXPECT_EQ(m.model->m_ucEntryCount, 1);
        const GRO_st_ModelElement* e = GRO_fn_pstModelElement(m.model, 0);
        ASSERT_EQ(e->m_ucSlotCount, 1);
        EXPECT_EQ(e->m_ppstSlots[0], nullptr);
        EXPECT_TRUE(m.mesh()->m_ulFlags & GDRV_C_MeshIsText);
        // The text lies flat in the x-z plane, so both y bounds are 0.
        const float want[6] = {-c.halfW, 0.0f, -c.halfH, c.halfW, 0.0f, c.halfH};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(m.mesh()->m_afBox[i], want[i], 1e-6) << i;
        EXPECT_EQ(m.model->m_stBox.stMax.x, m.mesh()->m_afBox[3]);
    }
}

TEST_F(TextTest, WideCodesPast255UseTheDefaultGlyph) {
    textkit::fw::Font f;
    // A rectangle is top, bottom, left, right in texture coordinates; a letter's width of 0.125 is
    // right minus left.
    for (int c = 33; c < 127; ++c) f.glyphs[c] = {0.0f, 0.25f, 0.0f, 0.125f};
    f.fallback = {0.5f, 0.75f, 0.25f, 0.5f};   // twice as wide, told apart by its coordinates
    currentFont(f, 640, 480);
    const uint16_t text[] = {'a', 0x0100, 0x4E2D, 'b', 0};
    GRO_st_Model* model = GFX_fn_pstCreateWideTextModel(text, 0.0f, 0.0f, 0, 0);
    GRO_fn_vAddModelRef(model);
    const std::vector<TextTest::Quad> q = quads(GRO_fn_pstModelElement(model, 0)->m_pstMesh);
    ASSERT_EQ(q.size(), 4u);
    const float widths[4] = {0.125f, 0.25f, 0.25f, 0.125f};
    // The pen runs through -0.375, -0.25, 0 and 0.25: each glyph starts where the one before it
    // ended, including the two default glyphs.
    float pen = -0.375f;   // the measured width, 0.75, halved
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].left, pen, 1e-5) << i;
        EXPECT_NEAR(q[i].right - q[i].left, widths[i], 1e-5) << i;
        pen += widths[i];
    }
    EXPECT_EQ(q[1].u0, 0.25f);
    EXPECT_EQ(q[1].v0, 0.5f);
    EXPECT_EQ(q[2].u0, 0.25f);
    GRO_fn_vReleaseModel(model);
}

TEST_F(TextTest, AWideTextIsCutSoThatItsVertexIndicesFitSixteenBits) {
    layoutFont();
    // 20000 glyphs would need 80000 vertices. The cut at 16383 gives 65532, while one glyph more
    // would make 65536, a count that 16 bits cannot hold.
    std::vector<uint16_t> text(20000, uint16_t('x'));
    text.push_back(0);
    WideModel m(text, 0.0f, 0.0f);
    const GRO_st_MeshElement& e = m.mesh()->element(0);
    EXPECT_EQ(e.m_uwVertexCount, 4u * 16383u);
    EXPECT_EQ(e.m_uwPrimitiveCount, 2u * 16383u);
}

TEST_F(TextTest, AWideTextWhoseVertexBufferCannotBeLockedPlacesNoGlyph) {
    layoutFont();
    // Set after the font is ready and cleared right after the model is built, so the failure is
    // meant for the building of the mesh alone.
    d3d9_testing::FailCall("IDirect3DVertexBuffer9::Lock", D3DERR_INVALIDCALL, 1);
    WideModel m(WideText(u"ab cd"), 1.0f, 1.0f);
    d3d9_testing::ClearFailures();
    const GRO_st_MeshElement& e = m.mesh()->element(0);
    EXPECT_EQ(e.m_uwVertexCount, 0);
    EXPECT_EQ(e.m_uwPrimitiveCount, 0);
    // The given box is kept although no glyph was placed.
    const float want[6] = {-0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.mesh()->m_afBox[i], want[i]) << i;
}

}  // namespace
