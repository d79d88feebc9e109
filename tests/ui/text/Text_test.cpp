// The plain text widget over a font of fixed widths: its metrics, the
// measuring and overflow passes, the line walk with its alignment, clipping,
// wrapping and ellipsis, its properties, and the text base's draw that
// picks the string and the pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/text/TextKit.h"
#include "ui/text/detail/Text.h"

namespace {

using quarn::PropertyId;
using quarn::PropertyKey;
using quarn::TextBase;

class TextWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Family.m_pFont = &m_Font;
        m_Text.m_pFontFamily = &m_Family;
        m_pState = new quarn::TextState();
        m_pState->m_Rect = {0, 100, 0, 40};
        m_pState->m_fFontSize = 10.0f;
        m_pState->m_iLeading = 10;
        m_Text.SetCurrentState(m_pState);
    }
    std::vector<std::u16string> Drawn() const {
        std::vector<std::u16string> texts;
        for (const auto& call : m_Font.draws) texts.push_back(call.text);
        return texts;
    }
    std::vector<float> DrawnY() const {
        std::vector<float> ys;
        for (const auto& call : m_Font.draws) ys.push_back(call.y);
        return ys;
    }

    textkit::DrawScope m_Draw;
    textkit::FixedFont m_Font{1, 1};
    quarn::FontFamily m_Family;
    quarn::Text m_Text;
    quarn::TextState* m_pState = nullptr;
};

TEST_F(TextWidgetTest, HeightsCountTheGapBetweenLinesOnly) {
    m_pState->m_fFontSize = 20.0f;
    m_pState->m_iLeading = 24;
    EXPECT_EQ(m_Text.GetTextHeight(u"a\nb\nc", nullptr), 3 * 20 + 2 * 4) << "gap = leading 24 - size 20";
    EXPECT_EQ(m_Text.GetTextHeight(u"one line", nullptr), 20);
    // A state given to the pass is read in place of the current one.
    quarn::TextState other;
    other.m_fFontSize = 30.0f;
    other.m_iLeading = 30;
    EXPECT_EQ(m_Text.GetTextHeight(u"a\nb", &other), 60);
    // Without a font the lines have no height; the gaps remain.
    m_Family.m_pFont = nullptr;
    EXPECT_EQ(m_Text.GetTextHeight(u"a\nb\nc", nullptr), 8);
}

TEST_F(TextWidgetTest, MeasureTextCountsTheLineFeedInTheLineItStarts) {
    // Tracking 300 thousandths of a 10-pixel font: t = 3 pixels a character.
    m_pState->m_iTracking = 300;
    struct Case {
        const char16_t* text;
        int16_t right, bottom;
    };
    for (const Case c : {Case{u"ab\nc", 4 + 2 * 3 + 2, 5 + 2 * 10}, Case{u"a\nc", 4 + 2 * 3 + 1, 5 + 2 * 10},
                         Case{u"abc", 4 + 3 * 3 + 3, 5 + 10}, Case{u"", 4, 5 + 10}}) {
        quarn::Rect rect{4, 4, 5, 5};
        m_Text.ComputeTextBounds(c.text, rect, nullptr, nullptr);
        EXPECT_EQ(rect.m_sLeft, 4);
        EXPECT_EQ(rect.m_sRight, c.right) << std::u16string(c.text).size();
        EXPECT_EQ(rect.m_sBottom, c.bottom) << std::u16string(c.text).size();
    }
}

TEST_F(TextWidgetTest, WithoutAFontNothingIsDrawnAndTheBoundsAreEmpty) {
    m_Family.m_pFont = nullptr;
    EXPECT_FALSE(m_Text.CanDraw());
    m_Text.m_String = u"hidden";
    m_Text.Draw();
    EXPECT_TRUE(m_Font.draws.empty());
    quarn::Rect rect{7, 50, 9, 60};
    m_Text.ComputeTextBounds(u"hidden", rect, nullptr, nullptr);
    EXPECT_EQ(rect, (quarn::Rect{7, 7, 9, 9}));
    m_Text.m_pFontFamily = nullptr;
    EXPECT_FALSE(m_Text.CanDraw());
}

TEST_F(TextWidgetTest, OverflowCountsEveryControlCharacterAndTheEndAsALineEnd) {
    struct Case {
        const char16_t* text;
        int16_t boxHeight;
        bool overflows;
    };
    for (const Case c : {Case{u"a", 9, true}, Case{u"a", 10, false}, Case{u"", 9, true}, Case{u"a\nb", 15, true},
                         Case{u"a\nb", 20, false}, Case{u"a\x01" u"b\rc", 29, true}, Case{u"a\x01" u"b\rc", 30, false}}) {
        m_pState->m_Rect.m_sBottom = c.boxHeight;
        EXPECT_EQ(m_Text.TestOverflow(c.text, nullptr), c.overflows)
            << std::u16string(c.text).size() << " characters in " << c.boxHeight;
    }
}

TEST_F(TextWidgetTest, LinesGoDownOnePitchFromTheTopOfTheDisplayAndAlignInTheBox) {
    m_pState->m_iLeading = 14;  // a gap of 4
    m_Text.m_String = u"ab\nabcd";
    m_Text.Draw();
    EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"ab", u"abcd"}));
    EXPECT_EQ(DrawnY(), (std::vector<float>{470.0f, 456.0f}));
    EXPECT_EQ(m_Font.draws[0].x, 0.0f);
    // Right and centred lines are measured and placed in the 100-pixel box.
    m_Font.draws.clear();
    m_Text.m_uiAlignment = quarn::text::kAlignRight;
    m_Text.Draw();
    ASSERT_EQ(m_Font.draws.size(), 2u);
    EXPECT_EQ(m_Font.draws[0].x, 98.0f);
    EXPECT_EQ(m_Font.draws[1].x, 96.0f);
    m_Font.draws.clear();
    m_Text.m_uiAlignment = quarn::text::kAlignCenter;
    m_Text.Draw();
    EXPECT_EQ(m_Font.draws[1].x, 48.0f);
    // The state's colour goes to the font as it stands.
    m_pState->m_UniformColor = quarn::ScreenColor(0x80112233u);
    m_Font.draws.clear();
    m_Text.Draw();
    EXPECT_EQ(m_Font.draws[0].colour, 0x80112233u);
}

TEST_F(TextWidgetTest, ClipSkipsLinesAboveTheBoxUnlessTheBoxFitsTheText) {
    // Box 20 high, lines 10 apart; an offset of -20 starts two lines above it.
    m_pState->m_Rect = {0, 100, 0, 20};
    const quarn::WString text = u"a\nb\nc\nd\ne";
    m_Text.m_ucFlags = TextBase::kClip;
    m_Text.DrawLines(text, -20);
    EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"c", u"d"}));
    EXPECT_TRUE(m_Text.m_ucFlags & TextBase::kOverflow);
    m_Font.draws.clear();
    m_Text.m_ucFlags = TextBase::kClip | TextBase::kFitBox;
    m_Text.DrawLines(text, -20);
    EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"})) << "only the first line below stops";
    // Without clip every line is drawn; the flag compares where the walk
    // ended with the box, so an empty text leaves it clear.
    m_Font.draws.clear();
    m_Text.m_ucFlags = 0;
    m_Text.DrawLines(u"a\nb\nc\nd\ne", -20);
    EXPECT_EQ(Drawn().size(), 5u);
    m_Text.DrawLines(u"", 0);
    EXPECT_FALSE(m_Text.m_ucFlags & TextBase::kOverflow);
}

TEST_F(TextWidgetTest, EllipsisShortensOnlyALineWiderThanTheBox) {
    m_pState->m_Rect = {0, 10, 0, 40};
    m_Text.m_ucFlags = TextBase::kEllipsis;
    m_Text.m_String = u"abcdefghijklmnop";
    m_Text.Draw();
    ASSERT_EQ(Drawn().size(), 1u);
    const std::u16string shortened = Drawn()[0];
    EXPECT_EQ(shortened.substr(shortened.size() - 3), u"...");
    EXPECT_LE(shortened.size(), 10u) << "one pixel a character, within the box width";
    EXPECT_EQ(m_Text.m_String, u"abcdefghijklmnop") << "a copy is shortened";
    m_Font.draws.clear();
    m_Text.m_String = u"abc";
    m_Text.Draw();
    EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"abc"}));
    // The height of an ellipsis text is one line's.
    quarn::WString copy = u"abcdefghijklmnop\nsecond";
    EXPECT_EQ(m_Text.FormatText(copy), 10);
    EXPECT_EQ(copy.substr(copy.size() - 3), u"...");
}

TEST_F(TextWidgetTest, WrapBreaksACopyAtTheBoxWidth) {
    m_pState->m_Rect = {0, 5, 0, 100};
    m_Text.m_ucFlags = TextBase::kWrap;
    m_Text.m_String = u"abc def ghi";
    m_Text.Draw();
    EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"abc", u"def", u"ghi"}));
    EXPECT_EQ(m_Text.m_String, u"abc def ghi");
    quarn::WString copy = m_Text.m_String;
    EXPECT_EQ(m_Text.FormatText(copy), 30) << "three lines of 10";
    // A word longer than the box is cut, never looped on.
    copy = u"abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(m_Text.FormatText(copy), 60);
}

TEST_F(TextWidgetTest, PropertiesAndCopy) {
    for (int16_t& value : m_Text.m_asLayoutCache) value = 5;
    quarn::FontFamily other;
    m_Text.SetProperty(PropertyKey(PropertyId::FONT_OBJECT),
                       quarn::RefPtr<quarn::AnonymousType>(new quarn::SpecificType<quarn::EngineObject*>(&other)).Get());
    EXPECT_EQ(m_Text.m_pFontFamily, &other);
    EXPECT_EQ(m_Text.m_asLayoutCache[0], -1);
    EXPECT_EQ(m_Text.m_asLayoutCache[2], -1);
    m_Text.SetProperty(PropertyKey(PropertyId::FONT_OBJECT), nullptr);
    EXPECT_EQ(m_Text.m_pFontFamily, nullptr);

    m_Text.SetProperty(PropertyKey(PropertyId::BLENDING_MODE), nullptr);
    EXPECT_EQ(m_Text.m_BlendingMode, 27);
    m_Text.SetProperty(PropertyKey(PropertyId::TEXT_ITALIC),
                       quarn::RefPtr<quarn::AnonymousType>(new quarn::SpecificType<bool>(true)).Get());
    EXPECT_TRUE(m_Text.IsItalic());

    m_Text.m_pFontFamily = &m_Family;
    m_Text.m_bBold = true;
    m_Text.m_bAlphaBlendFirst = true;
    quarn::Text copy;
    copy.SetCurrentState(new quarn::TextState());
    for (int16_t& value : copy.m_asLayoutCache) value = 5;
    copy.CopyFrom(m_Text);
    EXPECT_EQ(copy.m_pFontFamily, &m_Family);
    EXPECT_EQ(copy.m_BlendingMode, 27);
    EXPECT_TRUE(copy.m_bAlphaBlendFirst && copy.m_bBold && copy.m_bItalic && !copy.m_bUnderline);
    EXPECT_EQ(copy.m_asLayoutCache[1], -1);
}

TEST_F(TextWidgetTest, TheDrawShowsTheOverrideThenTheOwnStringAndPlacesTheBlock) {
    m_Text.m_String = u"own";
    const quarn::WString label = u"label";
    m_Draw.display.PushTextOverride(&label, nullptr);
    m_Text.Draw();
    m_Draw.display.PopTextOverride();
    m_Text.Draw();
    EXPECT_EQ(Drawn(), (std::vector<std::u16string>{u"label", u"own"}));
    // Centred vertically: a 10-pixel line in a 40-pixel box starts 15 lower.
    m_Font.draws.clear();
    m_Text.m_uiAlignment = quarn::text::kAlignMiddle << 3;
    m_Text.Draw();
    EXPECT_EQ(DrawnY(), (std::vector<float>{470.0f - 15.0f}));
    // The first line's offset under the horizontal alignment.
    m_Text.m_uiAlignment = quarn::text::kAlignRight;
    EXPECT_EQ(m_Text.GetFirstLineOffset(u"abcd\nx", nullptr), 96);
}

}  // namespace
