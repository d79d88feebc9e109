// The binding's bitmap font drawn into the UI quad batch on the in-memory
// device: glyph quads and their placement, bold, italic, underline, spaces
// and tracking, inline icons above the text, and what a draw leaves alone.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "tests/kit/Kit.h"
#include "tests/ui/binding/QuadKit.h"
#include "tests/ui/text/TextKit.h"
#include "ui/binding/detail/GUI_Image.h"
#include "ui/binding/detail/GUI_Materials.h"
#include "ui/binding/detail/GUI_PixmapFont.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/widgets/Widgets.h"

namespace {

using namespace quarn;

// A font whose page materials the test gives.
class DrawFont : public PixmapFontZQV {
public:
    void SetPageMaterial(uint32_t page, Material* material) { m_Pages[page].m_pMaterial = material; }
};

// Printable ASCII in 16-pixel cells advancing 12, the space 8; "b" may lie
// on a third page.
uiwrite::FontFile CellFont(bool thirdPage) {
    uiwrite::FontFile f = uiwrite::AsciiFont("Cells", "page", 256, 128, 16, 12);
    f.glyphs[0].advance = 8;
    if (thirdPage) {
        f.pages = {"p0", "p1", "p2"};
        f.glyphs[u'b' - 32].page = 2;
    }
    return f;
}

class FontDrawTest : public quadkit::QuadDeviceTest {
protected:
    void SetUp() override {
        quadkit::QuadDeviceTest::SetUp();
        m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_stPage.m_pstTexture, nullptr);
        m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_stIcon.m_pstTexture, nullptr);
        m_stPage.m_uwWidth = 256;
        m_stPage.m_uwHeight = 128;
        m_Texture.m_pEngineTexture = &m_stPage;
        Load(false);
        m_fHeight = DisplayStack::Get()->GetDisplayHeight();
        BeginQuadBatch();
    }
    void TearDown() override {
        if (g_QuadBatch.m_ucInFrame) EndQuadBatch();
        DropFont();
        for (TextIcon& icon : EngineZQV::Get()->m_astTextIcons) icon = {};
        m_Texture.m_pEngineTexture = nullptr;
        m_stPage.m_pstTexture->Release();
        m_stIcon.m_pstTexture->Release();
        quadkit::QuadDeviceTest::TearDown();
    }
    void Load(bool thirdPage) {
        DropFont();
        m_pFont = new DrawFont();
        ASSERT_TRUE(textkit::ReadFont(*m_pFont, uiwrite::WriteFont(CellFont(thirdPage))));
        m_pMaterial = new MaterialZQV();
        m_pMaterial->m_pTexture = &m_Texture;
        m_pFont->SetPageMaterial(0, m_pMaterial);
    }
    void DropFont() {
        // The texture is the test's: nothing to release through the manager.
        if (m_pMaterial) m_pMaterial->m_pTexture = nullptr;
        m_pMaterial = nullptr;
        delete m_pFont;
        m_pFont = nullptr;
    }
    // Draws the text at (100, 400) and ends the frame; the textured quads written.
    uint32_t Draw(const char16_t* text, int32_t count, uint8_t flags = 0, float tracking = 0.0f,
                  float spaceExtra = 0.0f, uint32_t colour = 0xFF204080u) {
        text::FontDrawParams params;
        params.m_Colour = ScreenColor(colour);
        params.m_fTracking = tracking;
        params.m_ucFlags = flags;
        const uint32_t before = GUI_g_stRunCounts.m_ulQuads;
        m_pFont->Draw(reinterpret_cast<const WChar*>(text), 100.0f, 400.0f, params, 0, false, spaceExtra, count);
        EndQuadBatch();
        return GUI_g_stRunCounts.m_ulQuads - before;
    }

    MAT_cl_Texture m_stPage{};
    MAT_cl_Texture m_stIcon{};
    TextureKOLM m_Texture;
    MaterialZQV* m_pMaterial = nullptr;
    DrawFont* m_pFont = nullptr;
    float m_fHeight = 0.0f;
};

TEST_F(FontDrawTest, EachGlyphIsATexturedQuadOnTheBaselineInDeviceColour) {
    MatrixStack::Get()->Push();
    MatrixStack::Get()->Translate(5.0f, 7.0f, 0.0f);
    const uint32_t glyphsBefore = GUI_g_stRunCounts.m_ulGlyphs;
    EXPECT_EQ(Draw(u"ab", 2), 2u);
    MatrixStack::Get()->Pop();
    EXPECT_EQ(GUI_g_stRunCounts.m_ulGlyphs, glyphsBefore + 2);
    const auto v = vertices(0, 8);
    ASSERT_EQ(v.size(), 8u);
    // "a": cell (1, 4) of the page, 16 wide, its top 14 above the baseline,
    // which lies at 400 up from the bottom; the translation added.
    const int16_t top = static_cast<int16_t>(m_fHeight - 414 + 7);
    const int16_t bottom = static_cast<int16_t>(m_fHeight - 398 + 7);
    const struct {
        int16_t x, y, u, v;
    } corners[4] = {{105, top, 64, 512}, {105, bottom, 64, 640}, {121, bottom, 128, 640}, {121, top, 128, 512}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].m_sX, corners[i].x) << i;
        EXPECT_EQ(v[i].m_sY, corners[i].y) << i;
        EXPECT_EQ(v[i].m_sU, corners[i].u) << i;
        EXPECT_EQ(v[i].m_sV, corners[i].v) << i;
        EXPECT_EQ(v[i].m_ulColor, 0xFF804020u) << i;  // not multiplied by the display stack's colour
    }
    EXPECT_EQ(v[4].m_sX, 105 + 12);  // "b" after the advance of "a"
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].primitiveCount, 4u);
    EXPECT_EQ(draws()[0].textures[0], m_stPage.m_pstTexture);
}

TEST_F(FontDrawTest, QuadCountsAndPenAdvances) {
    EndQuadBatch();
    const struct {
        const char16_t* text;
        uint8_t flags;
        float tracking, spaceExtra;
        uint32_t quads;
        int16_t lastLeft;  // left edge of the last quad written
    } cases[] = {
        {u"a\\nb", 0, 0, 0, 4, 100 + 36},            // a backslash before "n" is a glyph
        {u"ab", text::FontDrawParams::kBold, 0, 0, 4, 100 + 12 + 0},  // bold copy of "b" at offset 0.5
        {u"a b", 0, 1, 5, 3, 100 + 12 + 1 + 8 + 1 + 5},  // the space widened, tracking after each
        // Text layout hands no line feed to a draw: here it is the glyph the
        // map gives it, the default one (the space).
        {u"a\nb", 0, 0, 0, 3, 100 + 12 + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        BeginQuadBatch();
        const auto n = static_cast<int32_t>(std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(Draw(c.text, n, c.flags, c.tracking, c.spaceExtra), c.quads);
        const auto v = vertices(0, 4 * c.quads);
        ASSERT_EQ(v.size(), 4u * c.quads);
        EXPECT_EQ(v[4 * (c.quads - 1) + 1].m_sX, c.lastLeft);
    }
}

TEST_F(FontDrawTest, ItalicMovesTheTopCornersAQuarterOfTheSpaceAdvance) {
    EXPECT_EQ(Draw(u"a", 1, text::FontDrawParams::kItalic), 1u);
    const auto v = vertices(0, 4);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].m_sX - v[1].m_sX, 2);  // space advance 8 at scale 1
    EXPECT_EQ(v[3].m_sX - v[2].m_sX, 2);
}

TEST_F(FontDrawTest, TheUnderlineIsABandOnTheBaselineAsTheFrameworkDrawsIt) {
    EXPECT_EQ(Draw(u"ab", 2, text::FontDrawParams::kUnderline, 2.0f), 3u);
    const auto v = vertices(0, 12);
    ASSERT_EQ(v.size(), 12u);
    // Offset -2, thickness 1: the band 1.5 to 2.5 below the baseline row.
    const float baseline = m_fHeight - 400;
    EXPECT_EQ(v[8].m_sX, 100);
    EXPECT_EQ(v[10].m_sX, 100 + 12 + 2 + 12);  // the final pen without the last tracking
    EXPECT_EQ(v[8].m_sY, static_cast<int16_t>(baseline + 1.5f));
    EXPECT_EQ(v[9].m_sY, static_cast<int16_t>(baseline + 2.5f));
}

TEST_F(FontDrawTest, ACountOf0FlushesTheColouredBatchAndSetsTheSlotStates) {
    UIVertex* coloured = SetColouredBatchState(0, 0);
    WriteColouredQuad(quadkit::Quad(0, 0, 4, 4), coloured);
    CommitColouredQuads(1);
    text::FontDrawParams params;
    m_pFont->Draw(u"", 100.0f, 400.0f, params, 0, false, 0.0f, 0);
    EXPECT_EQ(ColouredQuadCount(), 0u);
    EXPECT_EQ(g_QuadBatch.m_astSlotStates[0].m_pTexture, &m_stPage);
    EXPECT_EQ(g_QuadBatch.m_astSlotStates[0].m_sSourceBlend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(g_QuadBatch.m_astSlotStates[0].m_sDestinationBlend, D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(g_QuadBatch.m_astSlotStates[0].m_sAddressU, D3DTADDRESS_WRAP);
    EndQuadBatch();
    EXPECT_EQ(draws().size(), 1u);  // the coloured quad
}

TEST_F(FontDrawTest, AlphaZeroAndAFontWithoutItsRecordTouchNothing) {
    UIVertex* coloured = SetColouredBatchState(0, 0);
    WriteColouredQuad(quadkit::Quad(0, 0, 4, 4), coloured);
    CommitColouredQuads(1);
    const QuadBatchState before = g_QuadBatch.m_astSlotStates[0];
    text::FontDrawParams params;
    params.m_Colour = ScreenColor(0x00FFFFFFu);
    EXPECT_FALSE(m_pFont->Draw(u"ab", 100.0f, 400.0f, params, 0, false, 0.0f, 2));
    EXPECT_EQ(ColouredQuadCount(), 1u);
    EXPECT_TRUE(g_QuadBatch.m_astSlotStates[0] == before);
    // Not yet arrived: no glyphs, no pages, nothing drawn.
    PixmapFontZQV waiting;
    params.m_Colour = ScreenColor(0xFFFFFFFFu);
    waiting.Draw(u"ab", 100.0f, 400.0f, params, 0, false, 0.0f, 2);
    EXPECT_EQ(TexturedQuadCount(0) + TexturedQuadCount(1), 0u);
    EndQuadBatch();
}

TEST_F(FontDrawTest, IconsAreDrawnAboveTheTextAndAt16ACallStops) {
    EngineZQV::Get()->m_astTextIcons[3] = TextIcon{u'X', &m_stIcon};
    // An icon takes the room of "\" and its character; one without a table
    // entry is consumed without room.
    EXPECT_EQ(Draw(u"a\\Xb\\Qc", 7), 4u);
    const auto v = vertices(0, 12);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[5].m_sX, 100 + 12 + 24);  // "b"
    EXPECT_EQ(v[9].m_sX, 100 + 12 + 24 + 12);  // "c"
    const auto d = draws();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].textures[0], m_stPage.m_pstTexture);
    EXPECT_EQ(d[1].textures[0], m_stIcon.m_pstTexture);  // after the text: above it
    // The icon: white with the text's alpha, the whole texture, centred on
    // the character's cell, 1.3 times the width of "U".
    const auto icon = vertices(12, 4);
    ASSERT_EQ(icon.size(), 4u);
    EXPECT_EQ(icon[0].m_ulColor, 0xFFFFFFFFu);
    EXPECT_EQ(icon[2].m_sU, 1024);
    EXPECT_EQ(icon[2].m_sX - icon[0].m_sX, static_cast<int16_t>(128 + 16 * 1.3f * 0.5f) - static_cast<int16_t>(128 - 16 * 1.3f * 0.5f));

    BeginQuadBatch();
    std::u16string many;
    for (int i = 0; i < 17; ++i) many += u"\\X";
    EXPECT_EQ(Draw(many.c_str(), static_cast<int32_t>(many.size())), 16u);
}

TEST_F(FontDrawTest, GlyphsOnAThirdPageAreNotDrawnWithOneMessagePerFont) {
    EndQuadBatch();
    Load(true);
    kit::DbgCapture capture;
    for (int i = 0; i < 2; ++i) {
        BeginQuadBatch();
        EXPECT_EQ(Draw(u"abc", 3), 2u);
        const auto v = vertices(0, 8);
        ASSERT_EQ(v.size(), 8u);
        EXPECT_EQ(v[5].m_sX, 100 + 24);  // "c": the pen passed over "b"
    }
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u);
}

}  // namespace
