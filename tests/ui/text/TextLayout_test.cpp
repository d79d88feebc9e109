// The text style, the layout cursor and the string primitives, on a font of
// fixed advances: letters 10, "W" 30, space 5.
#include <gtest/gtest.h>

#include "TextKit.h"

namespace {

using namespace quarn::text;
using quarn::WString;

WString W(const char16_t* text) { return WString(text); }

TEST(TextMetricsTest, ScaleTrackingAndHeightFollowTheFont) {
    textkit::FixedFont scalable(10, 5);
    textkit::FixedFont fixed(10, 5);
    fixed.m_scalable = false;
    const struct {
        const quarn::Font* font;
        float scale, tracking;
        uint16_t height;
    } cases[] = {
        {nullptr, 1.0f, 0.0f, 20},
        {&scalable, 2.0f, 1.0f, 20},  // 20 / 10; 20 * 50 / 1000
        {&fixed, 1.0f, 0.5f, 10},     // the native height rules
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(GetFontScale(c.font, 20.0f), c.scale);
        EXPECT_FLOAT_EQ(GetTrackingWidth(c.font, 20.0f, 50), c.tracking);
        EXPECT_EQ(GetFontHeight(c.font, 20.0f), c.height);
    }
    TextStyle style;
    style.m_ucAttributes = 0xFF;
    style.m_Color = quarn::ScreenColor(1);
    style.m_cShadowOffsetX = 3;
    style.Reset();
    EXPECT_EQ(style.m_ucAttributes, 0xF8);  // only bold, underline and italic are cleared
    EXPECT_EQ(style.m_Color.m_uiColor, 0xFFFFFFFFu);
    EXPECT_EQ(style.m_cShadowOffsetX, 0);
    EXPECT_FLOAT_EQ(style.m_fFontHeight, 10.0f);
    EXPECT_EQ(style.GetFont(), nullptr);
    style.m_ucAttributes = TextStyle::kBold | TextStyle::kUnderline;
    EXPECT_EQ(GetDrawFlags(style), FontDrawParams::kBold | FontDrawParams::kUnderline);
    style.m_ucAttributes = TextStyle::kItalic;
    EXPECT_EQ(GetDrawFlags(style), FontDrawParams::kItalic);
}

TEST(TextPrimitivesTest, CountsAndBreakCharacters) {
    EXPECT_EQ(CountPrintable(W(u"abc\ndef"), 0), 3);
    EXPECT_EQ(CountPrintable(W(u"abc\ndef"), 4), 3);
    EXPECT_EQ(CountPrintable(W(u"ab\x01" u"cd"), 0), 2);
    EXPECT_EQ(CountLines(W(u"a\nb\n")), 3);
    EXPECT_EQ(CountLines(W(u"")), 1);
    EXPECT_EQ(CountTrailingSpaces(W(u"ab  "), 0, 3), 2);
    EXPECT_EQ(CountTrailingSpaces(W(u"    "), 1, 3), 3);
    EXPECT_EQ(CountTrailingSpaces(W(u"ab  "), 3, 2), 0);
    for (char16_t c : u" ,-./:;") EXPECT_TRUE(IsBreakChar(c) || c == 0) << int(c);
    for (char16_t c : u"a+0!_") EXPECT_FALSE(IsBreakChar(c)) << int(c);
}

TEST(TextPrimitivesTest, JustifySpacingSharesTheFreeWidthAmongInnerSpaces) {
    const struct {
        const char16_t* text;
        int16_t area, width;
        uint16_t spacing;
    } cases[] = {
        {u"a b c", 100, 40, 30},     // two inner spaces share 60
        {u"a b c  ", 100, 40, 30},   // trailing spaces take nothing
        {u"ab   ", 100, 20, 0},      // only trailing spaces: no extra
        {u"\na b", 100, 20, 0},      // a line that starts with a line feed
        {u"a b", 10, 40, 0},         // wider than the area: 0, not some 65,000
        {u"ab", 100, 20, 0},         // no space at all
    };
    for (const auto& c : cases) {
        const WString text = W(c.text);
        EXPECT_EQ(GetJustifySpacing(text, c.area, c.width, 0, static_cast<int16_t>(text.size())), c.spacing)
            << std::string(c.text, c.text + text.size());
    }
    EXPECT_EQ(GetJustifySpacing(W(u"a b"), 100, 20, 2, 2), 0);  // empty range
}

TEST(TextPrimitivesTest, MeasureRunAccumulatesTheLineAndEndsItWhereTheTextSays) {
    textkit::FixedFont font(10, 5);
    const struct {
        const char16_t* text;
        int16_t from, to;
        float tracking;
        bool justify;
        int16_t width, count;
        uint16_t extra;
        bool ended;
    } cases[] = {
        // No tracking after the last character of the text; its extra is 0.
        {u"abc", 0, 3, 2.0f, true, 34, 3, 0, true},
        // The run ends but the line goes on.
        {u"abcd", 0, 2, 2.0f, false, 24, 2, 99, false},
        // A soft break: trailing spaces and the tracking after them do not count;
        // justified with the rest of the area (100 - 29 over one inner space).
        {u"a b  \x01" u"cd", 0, 8, 2.0f, true, 29, 5, 71, true},
        // A line feed ends the line and is never justified.
        {u"a b\ncd", 0, 6, 0.0f, true, 25, 3, 99, true},
        // A carriage return takes neither width nor tracking.
        {u"a\rb", 0, 3, 2.0f, false, 22, 3, 0, true},
    };
    for (const auto& c : cases) {
        const WString text = W(c.text);
        int16_t width = 0, count = -1;
        uint16_t extra = 99;
        const bool ended = MeasureRun(text, font, 1.0f, c.tracking, c.justify, 100, width, count, extra, 0, c.from, c.to);
        const std::string name(c.text, c.text + text.size());
        EXPECT_EQ(ended, c.ended) << name;
        EXPECT_EQ(width, c.width) << name;
        EXPECT_EQ(count, c.count) << name;
        EXPECT_EQ(extra, c.extra) << name;
    }
    // The width accumulates across the runs of a line, scaled once per run.
    int16_t width = 7, count = 0;
    uint16_t extra = 0;
    EXPECT_FALSE(MeasureRun(W(u"abcd"), font, 2.0f, 0.0f, false, 100, width, count, extra, 0, 1, 3));
    EXPECT_EQ(width, 7 + 40);
    EXPECT_EQ(count, 3);
}

TEST(TextPrimitivesTest, MeasureRunSpacedCountsEachSpaceAsDrawn) {
    textkit::FixedFont font(10, 5);
    int16_t width = 0;
    // Space 5 + 3 extra; two letters; no tracking after the last character.
    EXPECT_TRUE(MeasureRunSpaced(W(u"a b"), font, 1.0f, 1.0f, width, 3, 0, 0, 3));
    EXPECT_EQ(width, 20 + 8 + 3 - 1);
    width = 0;
    EXPECT_TRUE(MeasureRunSpaced(W(u"a b \x01" u"c"), font, 1.0f, 1.0f, width, 3, 0, 0, 6));
    EXPECT_EQ(width, 20 + 16 - 8 + 4 - 2);
    width = 0;
    EXPECT_FALSE(MeasureRunSpaced(W(u"abc"), font, 1.0f, 0.0f, width, 3, 0, 0, 2));
    EXPECT_EQ(width, 20);
}

TEST(TextPrimitivesTest, WrapRunBreaksWhereTheLineOverflows) {
    textkit::FixedFont font(10, 5);
    const struct {
        const char16_t* text;
        float available;
        bool replace;
        const char16_t* after;
        int16_t index;
        bool fits;
        bool inserted;
    } cases[] = {
        {u"abc", 100, false, u"abc", 3, true, false},
        // A character wider than the line stays on it; the break falls after it.
        {u"Wa", 20, false, u"W\x01" u"a", 2, false, true},
        // No opportunity since the line began: the word is cut.
        {u"abcdef", 35, false, u"abc\x01" u"def", 4, false, true},
        // Overflowing on a space: it becomes the break, or the break follows it.
        {u"ab cd ef", 45, true, u"ab cd\x01" u"ef", 6, false, false},
        {u"ab cd ef", 45, false, u"ab cd \x01" u"ef", 7, false, true},
        // Overflowing inside a word: the break goes to the last opportunity.
        {u"ab cdef", 45, true, u"ab\x01" u"cdef", 3, false, false},
        {u"ab-cdef", 45, true, u"ab-\x01" u"cdef", 4, false, true},
        // A line feed ends the line.
        {u"ab\ncd", 100, false, u"ab\ncd", 3, false, false},
    };
    for (const auto& c : cases) {
        WString text = W(c.text);
        const std::string name(text.begin(), text.end());
        WrapState state;
        int16_t index = 0;
        const bool fits = WrapRun(text, state, font, 1.0f, 0.0f, c.available, c.replace, 0, index,
                                  static_cast<int16_t>(text.size()));
        EXPECT_EQ(fits, c.fits) << name;
        EXPECT_EQ(text, W(c.after)) << name;
        EXPECT_EQ(index, c.index) << name;
        EXPECT_EQ(state.m_ucInserted != 0, c.inserted) << name;
    }
}

TEST(TextPrimitivesTest, WrapRunHandsTheBreakBackToTheItemThatClosedWithIt) {
    textkit::FixedFont font(10, 5);
    WString text = W(u"ab cdef");
    WrapState state;
    int16_t index = 0;
    EXPECT_TRUE(WrapRun(text, state, font, 1.0f, 0.0f, 100, true, 0, index, 3));
    EXPECT_EQ(state.m_wBreakIndex, 2);
    EXPECT_EQ(state.m_ucBreakAtEnd, 1);
    state.m_wItem = 1;
    EXPECT_TRUE(WrapRun(text, state, font, 1.0f, 0.0f, 25, true, 0, index, 7));
    EXPECT_EQ(state.m_wItem, 0);  // the break lies in the earlier item
    EXPECT_EQ(text, W(u"ab\x01" u"cdef"));
    EXPECT_EQ(index, 3);
    // Without replacing, the closing opportunity belongs to the current item.
    WString copy = W(u"ab cdef");
    WrapState other;
    index = 0;
    EXPECT_TRUE(WrapRun(copy, other, font, 1.0f, 0.0f, 100, false, 0, index, 3));
    other.m_wItem = 1;
    EXPECT_FALSE(WrapRun(copy, other, font, 1.0f, 0.0f, 25, false, 0, index, 7));
    EXPECT_EQ(other.m_wItem, 1);
    EXPECT_EQ(copy, W(u"ab \x01" u"cdef"));
}

TEST(TextPrimitivesTest, ApplyEllipsisCutsWhereTheDotsNoLongerFit) {
    textkit::FixedFont font(10, 5);  // "..." is 30 wide
    const struct {
        const char16_t* text;
        float available;
        float tracking;
        const char16_t* after;
    } cases[] = {
        {u"abcdefgh", 60, 0, u"abc..."},
        {u"abcd", 60, 0, u"abcd"},          // the last character needs no room for the dots
        {u"ab\ncd", 100, 0, u"ab..."},      // a line feed and all after it become the dots
        {u"abcdef", 80, 5, u"ab..."},       // tracking counts the index plus 3
        {u"", 10, 0, u""},
    };
    for (const auto& c : cases) {
        WString text = W(c.text);
        int16_t index = 0;
        EXPECT_TRUE(ApplyEllipsis(text, font, 1.0f, c.tracking, c.available, index,
                                  static_cast<int16_t>(text.size())));
        EXPECT_EQ(text, W(c.after)) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST(TextPrimitivesTest, DrawRunDrawsTheShadowFirstWhenItIsOffset) {
    textkit::FixedFont font(10, 5);
    TextStyle style;
    FontDrawParams main, shadow;
    main.m_Colour = quarn::ScreenColor(0xFF0000FFu);
    shadow.m_Colour = quarn::ScreenColor(0x80000000u);
    const WString text = W(u"hello world");
    EXPECT_TRUE(DrawRun(text, font, style, main, shadow, 0, false, 10, 50, 4, 6, 11));
    ASSERT_EQ(font.draws.size(), 1u);
    style.m_cShadowOffsetX = 2;
    style.m_cShadowOffsetY = 3;
    EXPECT_TRUE(DrawRun(text, font, style, main, shadow, 0, false, 10, 50, 4, 6, 40));
    ASSERT_EQ(font.draws.size(), 3u);
    EXPECT_EQ(font.draws[1].text, u"world");  // the run stops at the text's end
    EXPECT_FLOAT_EQ(font.draws[1].x, 12.0f);
    EXPECT_FLOAT_EQ(font.draws[1].y, 47.0f);  // the shadow lies lower
    EXPECT_EQ(font.draws[1].colour, 0x80000000u);
    EXPECT_FLOAT_EQ(font.draws[1].spaceExtra, 4.0f);
    EXPECT_FLOAT_EQ(font.draws[2].x, 10.0f);
    EXPECT_EQ(font.draws[2].colour, 0xFF0000FFu);
}

TEST(TextPrimitivesTest, LinesAboveTheAreaAreSkippedAndTheFirstBelowStops) {
    textkit::DrawScope scope;  // display 480 high; the area is the band 380..480
    const WString text = W(u"some text");
    const struct {
        int16_t y;
        bool clip, fit;
        int16_t index;
        bool visible, more;
    } cases[] = {
        {400, true, false, 0, true, true},
        {470, true, false, 0, false, true},  // sticks out above: skipped, later lines tried
        {470, true, true, 0, true, true},    // the box follows the text
        {370, true, false, 0, false, false}, // below the area: the pass stops
        {370, false, false, 0, true, true},
        {400, true, false, 9, false, false}, // past the text
    };
    for (const auto& c : cases) {
        bool more = !c.more;
        EXPECT_EQ(IsLineVisible(text, c.y, c.clip, c.fit, 0, 100, 20, c.index, more), c.visible) << c.y;
        EXPECT_EQ(more, c.more) << c.y;
    }
}

TEST(TextPrimitivesTest, AlignmentOffsets) {
    EXPECT_EQ(GetAlignOffset(kAlignLeft, 41.7f, 100), 0);
    EXPECT_EQ(GetAlignOffset(kAlignJustify, 41.7f, 100), 0);
    EXPECT_EQ(GetAlignOffset(kAlignCenter, 41.7f, 100), 29);
    EXPECT_EQ(GetAlignOffset(kAlignRight, 41.7f, 100), 59);
    EXPECT_EQ(GetAlignOffset(static_cast<AlignmentX>(9), 41.7f, 100), 59);
    EXPECT_EQ(GetAlignOffset(kAlignCenter, 41.7f, 100, 5), 34);
    EXPECT_EQ(GetAlignOffset(int32_t(kAlignBottom), 30, 100), 70);
}

TEST(TextInfoTest, TheCursorWalksLinesAndPlacesThem) {
    textkit::DrawScope scope;
    TextCursor cursor;
    TextStyle style;
    quarn::TextInfo info(&cursor, &style);
    EXPECT_EQ(info.m_awRun[quarn::TextInfo::kResetMark], 1);
    EXPECT_EQ(info.m_Layout.m_Area.m_sRight, 20);
    info.m_Layout.m_Area = quarn::Rect{0, 100, 0, 100};
    info.m_Layout.m_wLeading = 2;
    info.m_awRun[quarn::TextInfo::kLineHeight] = 20;
    info.m_awRun[quarn::TextInfo::kLineWidth] = 41;
    info.m_awRun[quarn::TextInfo::kBlockHeight] = 60;
    cursor.m_fX = 7.9f;
    style.m_fOffsetX = 1.0f;
    const struct {
        AlignmentX align;
        int16_t offset;
    } xs[] = {{kAlignLeft, 0}, {kAlignCenter, 29}, {kAlignRight, 59}, {kAlignJustify, 0}};
    for (const auto& c : xs) {
        info.m_Layout.m_eAlignX = c.align;
        EXPECT_EQ(info.GetAlignOffsetX(), c.offset);
        EXPECT_EQ(info.GetRunX(), c.offset + 8);
    }
    cursor.m_fY = 10.0f;
    info.m_Layout.m_fRelativeOffsetY = 0.5f;
    info.m_Layout.m_wAbsoluteOffsetY = 4;
    EXPECT_EQ(info.GetBaselineY(0), 480 - 20 - 10 - 40 + 4);
    const struct {
        AlignmentY align;
        int16_t y;
    } ys[] = {{kAlignTop, 414}, {kAlignMiddle, 394}, {kAlignBottom, 374}};
    for (const auto& c : ys) {
        info.m_Layout.m_eAlignY = c.align;
        EXPECT_EQ(info.GetAlignedBaselineY(), c.y);
    }
    EXPECT_TRUE(info.IsLineInside(470));  // no clipping
    info.m_Layout.m_ucClip = 1;
    EXPECT_FALSE(info.IsLineInside(470));
    EXPECT_TRUE(info.IsLineInside(460));
    EXPECT_FALSE(info.IsLineInside(379));

    cursor.m_wIndex = 12;
    info.NewLine();
    EXPECT_EQ(cursor.m_wLineCount, 1);
    EXPECT_FLOAT_EQ(cursor.m_fX, 0.0f);
    EXPECT_FLOAT_EQ(cursor.m_fY, 10.0f + 2 + 20);
    EXPECT_EQ(info.m_awRun[quarn::TextInfo::kLineStart], 12);
    EXPECT_EQ(info.m_awRun[quarn::TextInfo::kLineWidth], 0);
    EXPECT_EQ(info.m_awRun[quarn::TextInfo::kResetMark], 1);
    info.Reset();
    EXPECT_EQ(cursor.m_wIndex, 0);
    EXPECT_EQ(info.m_Layout.m_ucClip, 0);
}

TEST(TextPrimitivesTest, OnlyTheFirst32767CharactersArePositions) {
    textkit::FixedFont font(1, 1);
    WString text(40000, u'a');
    int16_t width = 0, count = 0;
    uint16_t extra = 0;
    EXPECT_TRUE(MeasureRun(text, font, 1.0f, 0.0f, false, 100, width, count, extra, 0, 0, 32767));
    EXPECT_EQ(count, 32767);
    EXPECT_EQ(width, 32767);
    EXPECT_EQ(CountPrintable(text, 0), 32767);
    // Wrapping a full-length text writes its break over a character.
    WrapState state;
    int16_t index = 0;
    EXPECT_FALSE(WrapRun(text, state, font, 1.0f, 0.0f, 10.0f, false, 0, index, 32767));
    EXPECT_EQ(text.size(), 40000u);
    EXPECT_EQ(text[10], kSoftBreak);
}

}  // namespace
