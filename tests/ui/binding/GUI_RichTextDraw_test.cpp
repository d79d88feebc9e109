// A rich text drawn through the binding's bitmap font into the UI quad batch
// of the in-memory device: the glyph quads its commands give, read back from
// the locked vertex buffer.
#include <gtest/gtest.h>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "tests/kit/Kit.h"
#include "tests/ui/binding/QuadKit.h"
#include "tests/ui/text/TextKit.h"
#include "ui/binding/detail/GUI_Materials.h"
#include "ui/binding/detail/GUI_PixmapFont.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace {

using namespace quarn;

// A bitmap font whose page material the test gives.
class RichPageFont : public PixmapFontZQV {
public:
    void SetPageMaterial(uint32_t page, Material* material) { m_Pages[page].m_pMaterial = material; }
};

uint32_t DeviceColour(uint32_t colour) {
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}

class RichTextDrawTest : public quadkit::QuadDeviceTest {
protected:
    void SetUp() override {
        quadkit::QuadDeviceTest::SetUp();
        m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_stPage.m_pstTexture, nullptr);
        m_stPage.m_uwWidth = 256;
        m_stPage.m_uwHeight = 128;
        m_Texture.m_pEngineTexture = &m_stPage;
        // Printable ASCII in 16-pixel cells advancing 12, the space 8.
        uiwrite::FontFile file = uiwrite::AsciiFont("Cells", "page", 256, 128, 16, 12);
        file.glyphs[0].advance = 8;
        m_pFont = new RichPageFont();
        ASSERT_TRUE(textkit::ReadFont(*m_pFont, uiwrite::WriteFont(file)));
        m_pMaterial = new MaterialZQV();
        m_pMaterial->m_pTexture = &m_Texture;
        m_pFont->SetPageMaterial(0, m_pMaterial);
        m_Family.m_pFont = m_pFont;
        BeginQuadBatch();
    }
    void TearDown() override {
        if (g_QuadBatch.m_ucInFrame) EndQuadBatch();
        m_pMaterial->m_pTexture = nullptr;
        delete m_pFont;
        m_Texture.m_pEngineTexture = nullptr;
        m_stPage.m_pstTexture->Release();
        quadkit::QuadDeviceTest::TearDown();
    }

    MAT_cl_Texture m_stPage{};
    TextureKOLM m_Texture;
    MaterialZQV* m_pMaterial = nullptr;
    RichPageFont* m_pFont = nullptr;
    FontFamily m_Family;
};

TEST_F(RichTextDrawTest, HelloWorldIsFiveRedGlyphsThenFiveRedBoldOnes) {
    // [font, colour (255, 0, 0), string 6, bold on, string 5] over "Hello world".
    RichText text;
    auto* state = new RichTextState();
    state->m_Rect = {0, 400, 0, 100};
    auto* font = new FontTextCommand();
    font->m_pFontFamily = &m_Family;
    auto* red = new ColorTextCommand();
    red->m_Color = CommandColor{255, 0, 0};
    auto* hello = new TextStringTextCommand();
    hello->m_sLength = 6;
    auto* bold = new BoldTextCommand();
    bold->m_bValue = true;
    auto* world = new TextStringTextCommand();
    world->m_sLength = 5;
    for (TextCommand* command : std::initializer_list<TextCommand*>{font, red, hello, bold, world})
        state->AddCommand(command);
    text.SetCurrentState(state);

    const uint32_t quadsBefore = GUI_g_stRunCounts.m_ulQuads;
    const uint32_t glyphsBefore = GUI_g_stRunCounts.m_ulGlyphs;
    text.DrawText(WString(u"Hello world"));
    EndQuadBatch();
    // The space that ends "Hello " is not drawn; a bold glyph is two quads.
    EXPECT_EQ(GUI_g_stRunCounts.m_ulGlyphs - glyphsBefore, 10u);
    ASSERT_EQ(GUI_g_stRunCounts.m_ulQuads - quadsBefore, 15u);

    const uint32_t colour =
        DeviceColour(DisplayStack::Get()->GetModulatedColor(ScreenColor(0xFF0000FFu)).m_uiColor);
    const auto v = vertices(0, 60);
    ASSERT_EQ(v.size(), 60u);
    for (const UIVertex& vertex : v) EXPECT_EQ(vertex.m_ulColor, colour);
    // The style's height 10 scales the 16-pixel font by 0.625: advances of
    // 7.5, the space 5. Plain "Hello" from the left edge, bold "world" after
    // the space, each bold glyph followed by its offset copy.
    for (int glyph = 0; glyph < 5; ++glyph) {
        EXPECT_EQ(v[4 * glyph].m_sX, static_cast<int16_t>(7.5f * glyph)) << glyph;
        EXPECT_EQ(v[20 + 8 * glyph].m_sX, static_cast<int16_t>(42 + 7.5f * glyph)) << glyph;
        EXPECT_EQ(v[20 + 8 * glyph + 4].m_sX, static_cast<int16_t>(42 + 7.5f * glyph + 0.3125f)) << glyph;
    }
    EXPECT_EQ(text.m_ucFlags & RichText::kOverflow, 0);
}

}  // namespace
