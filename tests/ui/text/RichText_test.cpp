// The rich text's passes over its state's commands, drawn with a font of
// fixed advances (letters 10, space 5, scalable, 10 high): what each run
// draws where and with which style, the heights and bounds, wrapping back
// into an earlier command, fitting, the overflow bit and bad lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "TextKit.h"
#include "tests/ui/load/LoadKit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/package/Packages.h"
#include "ui/core/Core.h"
#include "ui/text/detail/RichText.h"
#include "ui/text/detail/TextCommand.h"
#include "ui/text/detail/TextStates.h"
#include "ui/widgets/Widgets.h"

namespace {

using quarn::WString;

// Also keeps the flags each run was drawn with.
class FlagFont : public textkit::FixedFont {
public:
    FlagFont() : FixedFont(10, 5) {}
    bool Draw(const quarn::WChar* text, float x, float y, const quarn::text::FontDrawParams& params, uintptr_t a,
              bool b, float spaceExtra, int32_t count) override {
        flags.push_back(params.m_ucFlags);
        spacing.emplace_back(params.m_fScale, params.m_fTracking);
        return FixedFont::Draw(text, x, y, params, a, b, spaceExtra, count);
    }
    std::vector<uint8_t> flags;
    std::vector<std::pair<float, float>> spacing;  // scale, tracking
};

struct DrawnRun {
    std::u16string text;
    float x, y;
    uint8_t flags;
};

class RichTextTest : public ::testing::Test {
protected:
    RichTextTest() {
        m_family.m_pFont = &m_font;
        m_pState = new quarn::RichTextState();
        m_pState->m_Rect = {0, 200, 0, 100};
        m_text.SetCurrentState(m_pState);
    }

    template <class C>
    C* Add() {
        C* command = new C();
        m_pState->AddCommand(command);
        return command;
    }
    void Font() { Add<quarn::FontTextCommand>()->m_pFontFamily = &m_family; }
    void String(int16_t length) { Add<quarn::TextStringTextCommand>()->m_sLength = length; }
    void Bold() { Add<quarn::BoldTextCommand>()->m_bValue = true; }
    void Red() { Add<quarn::ColorTextCommand>()->m_Color = quarn::CommandColor{255, 0, 0}; }

    std::vector<DrawnRun> Runs() const {
        std::vector<DrawnRun> runs;
        for (size_t i = 0; i < m_font.draws.size(); ++i)
            runs.push_back({m_font.draws[i].text, m_font.draws[i].x, m_font.draws[i].y, m_font.flags[i]});
        return runs;
    }
    static std::string Show(const std::vector<DrawnRun>& runs) {
        std::string out;
        for (const DrawnRun& r : runs)
            if (!r.text.empty())  // a run of no character is handed to the font, which draws nothing
            out += std::string(r.text.begin(), r.text.end()) + "@" + std::to_string(int(r.x)) + "," +
                   std::to_string(int(r.y)) + (r.flags & quarn::text::FontDrawParams::kBold ? "b" : "") + " ";
        return out;
    }
    std::string Drawn(const char16_t* text) {
        m_text.DrawText(WString(text));
        return Show(Runs());
    }

    textkit::DrawScope m_scope;
    FlagFont m_font;
    quarn::FontFamily m_family;
    quarn::RichText m_text;
    quarn::RichTextState* m_pState;
};

TEST_F(RichTextTest, TheElevenCharacterExampleDrawsSixRedCharactersThenFiveRedBoldOnes) {
    Font();
    Red();
    String(6);
    Bold();
    String(5);
    const WString hello(u"Hello world");
    // The trailing space of the first run is not drawn; the pen moves past it.
    EXPECT_EQ(Drawn(u"Hello world"), "Hello@0,470 world@55,470b ");
    const uint32_t red = m_scope.display.GetModulatedColor(quarn::ScreenColor(0xFF0000FFu)).m_uiColor;
    ASSERT_EQ(m_font.draws.size(), 2u);
    EXPECT_EQ(m_font.draws[0].colour, red);
    EXPECT_EQ(m_font.draws[1].colour, red);

    EXPECT_EQ(m_text.GetTextHeight(hello, nullptr), 10);
    quarn::Rect bounds{5, 0, 7, 0};
    m_text.ComputeTextBounds(hello, bounds, nullptr, nullptr);
    EXPECT_EQ(bounds.m_sRight, 5 + 105);
    EXPECT_EQ(bounds.m_sBottom, 7 + 10);
    EXPECT_TRUE(m_text.CanDraw());

    m_font.draws.clear();
    m_font.flags.clear();
    m_text.DrawLines(hello, 5);  // every line moved down by 5
    EXPECT_EQ(Show(Runs()), "Hello@0,465 world@55,465b ");
}

TEST_F(RichTextTest, StringCommandsConsumeTheirCharactersAsTheStyleAllows) {
    const struct {
        const char* name;
        std::vector<int> commands;  // > 0 a string of that length, 0 an empty string, -1 the font, -2 bold
        const char16_t* text;
        const char* drawn;
        uint16_t height;
    } cases[] = {
        {"without a font nothing is drawn", {3, -1, 2}, u"abcde", "de@0,470 ", 10},
        {"a string of length 0 advances at once", {-1, 0, 3}, u"abc", "abc@0,470 ", 10},
        {"a line feed ends the line inside one command", {-1, 5}, u"ab\ncd", "ab@0,470 cd@0,460 ", 20},
        {"one line of several commands has one line's height", {-1, 2, -2, 2, 2}, u"abcdef", "ab@0,470 cd@20,470b ef@40,470b ", 10},
        {"no commands draw nothing", {}, u"abc", "", 0},
    };
    for (const auto& c : cases) {
        m_pState->m_Commands.clear();
        for (int command : c.commands) {
            if (command == -1) Font();
            else if (command == -2) Bold();
            else String(static_cast<int16_t>(command));
        }
        m_font.draws.clear();
        m_font.flags.clear();
        EXPECT_EQ(Drawn(c.text), c.drawn) << c.name;
        EXPECT_EQ(m_text.GetTextHeight(WString(c.text), nullptr), c.height) << c.name;
        for (quarn::TextCommand* command : m_pState->m_Commands) delete command;
        m_pState->m_Commands.clear();
    }
}

TEST_F(RichTextTest, ABreakInsideAWordThatSpansAStyleChangeGoesBackIntoTheEarlierCommand) {
    // "ab c" then bold "def": in an area 50 wide "def" does not fit after
    // "ab c", and the last opportunity (the space) lies in the first string.
    Font();
    String(4);
    Bold();
    String(3);
    m_pState->m_Rect = {0, 50, 0, 100};
    m_text.m_ucFlags = quarn::TextBase::kWrap;
    EXPECT_EQ(Drawn(u"ab cdef"), "ab@0,470 c@0,460 def@10,460b ");

    WString copy(u"ab cdef");
    EXPECT_EQ(m_text.FormatText(copy), 20);
    EXPECT_EQ(copy, WString(u"ab \x01" u"cdef"));  // a soft break after the space

    // With the box fitted to the text nothing wraps, whatever the flags say.
    m_text.m_ucFlags = quarn::TextBase::kWrap | quarn::TextBase::kEllipsis | quarn::TextBase::kFitBox;
    m_font.draws.clear();
    m_font.flags.clear();
    EXPECT_EQ(Drawn(u"ab cdef"), "ab c@0,470 def@35,470b ");
    WString unchanged(u"ab cdef");
    m_text.FormatText(unchanged);
    EXPECT_EQ(unchanged, WString(u"ab cdef"));
}

TEST_F(RichTextTest, ABreakAtTheEndOfOneCommandLosesNoCharacterOfTheNext) {
    // "Hello " then bold "wor", then "ld": in 90 pixels "ld" does not fit,
    // and the last opportunity, the space, closes the first string.
    Font();
    String(6);
    Bold();
    String(3);
    Add<quarn::BoldTextCommand>()->m_bValue = false;
    String(2);
    m_pState->m_Rect = {0, 90, 0, 100};
    m_text.m_ucFlags = quarn::TextBase::kWrap;
    EXPECT_EQ(Drawn(u"Hello world"), "Hello@0,470 wor@0,460b ld@30,460 ");
    WString copy(u"Hello world");
    EXPECT_EQ(m_text.FormatText(copy), 20);
    EXPECT_EQ(copy, WString(u"Hello \x01" u"world"));
    m_font.draws.clear();
    m_font.flags.clear();
    m_text.DrawLines(copy, 0);
    EXPECT_EQ(Show(Runs()), "Hello@0,470 wor@0,460b ld@30,460 ");
}

// Commands that change nothing of the widths (bold, italic, colour, the same
// font again, empty strings) cut a text into random pieces: wrapped, it is
// laid out exactly as the same characters in one string command, by the
// draw that formats as it goes and by the format-then-draw path, and that
// layout draws every character once.
TEST_F(RichTextTest, WrappedRichTextIsLaidOutAsThePlainTextOfItsCharacters) {
    using Placed = std::tuple<int, int, char16_t>;  // y, x, character
    // Where every character other than a space was drawn.
    auto placed = [&] {
        std::vector<Placed> out;
        for (size_t i = 0; i < m_font.draws.size(); ++i) {
            const auto& call = m_font.draws[i];
            const auto [scale, tracking] = m_font.spacing[i];
            float x = call.x;
            for (char16_t c : call.text) {
                if (c != u' ') out.emplace_back(int(call.y), int(x), c);
                x += float(m_font.GetCharWidth(c)) * scale + tracking + (c == u' ' ? call.spaceExtra : 0.0f);
            }
        }
        std::sort(out.begin(), out.end());
        m_font.draws.clear();
        m_font.flags.clear();
        m_font.spacing.clear();
        return out;
    };
    struct Layout {
        std::vector<Placed> drawn, drawnFormatted;
        uint16_t height;
        WString formatted;
    };
    auto layOut = [&](const WString& text) {
        Layout l;
        m_text.DrawText(text);
        l.drawn = placed();
        l.formatted = text;
        l.height = m_text.FormatText(l.formatted);
        m_text.DrawLines(l.formatted, 0);
        l.drawnFormatted = placed();
        return l;
    };
    auto clear = [&] {
        for (quarn::TextCommand* command : m_pState->m_Commands) delete command;
        m_pState->m_Commands.clear();
    };

    std::mt19937 random(1217);
    const char16_t alphabet[] = u"abcd W,-.  \n";
    int failures = 0;
    for (int sample = 0; sample < 3000 && failures < 5; ++sample) {
        std::u16string characters;
        for (uint32_t n = 1 + random() % 40; n > 0; --n) characters += alphabet[random() % 12];
        const WString text(characters.begin(), characters.end());
        m_pState->m_Rect = {0, static_cast<int16_t>(8 + random() % 110), 0, 400};
        m_text.m_uiAlignment = random() % 4;  // left, centre, right, justified
        m_text.m_ucFlags = quarn::TextBase::kWrap;
        // What every character shares: its font's height and the tracking,
        // in whole pixels (a run's width is kept in whole pixels, so cutting
        // a line into runs may round fractions differently).
        const float height = std::vector<float>{10.0f, 10.0f, 20.0f}[random() % 3];
        const int16_t tracking = std::vector<int16_t>{0, 0, 100, 300}[random() % 4];
        auto prelude = [&] {
            Font();
            Add<quarn::FontHeightTextCommand>()->m_fHeight = height;
            Add<quarn::TrackingTextCommand>()->m_sTracking = tracking;
        };

        clear();
        prelude();
        String(static_cast<int16_t>(text.size()));
        const Layout plain = layOut(text);

        clear();
        prelude();
        std::string commands;
        for (size_t at = 0; at < text.size();) {
            for (uint32_t k = random() % 3; k > 0; --k) {
                switch (random() % 5) {
                    case 0: Bold(); commands += "B"; break;
                    case 1: Add<quarn::BoldTextCommand>()->m_bValue = false; commands += "b"; break;
                    case 2: Red(); commands += "R"; break;
                    case 3: Font(); commands += "F"; break;
                    case 4: String(0); commands += "0"; break;
                }
            }
            const size_t piece = std::min<size_t>(text.size() - at, 1 + random() % 8);
            String(static_cast<int16_t>(piece));
            commands += std::to_string(piece);
            at += piece;
        }
        const Layout rich = layOut(text);

        std::vector<char16_t> expected, drawn;
        for (char16_t c : characters)
            if (c != u' ' && c != u'\n') expected.push_back(c);
        for (const Placed& p : plain.drawn) drawn.push_back(std::get<2>(p));
        std::sort(expected.begin(), expected.end());
        std::sort(drawn.begin(), drawn.end());
        if (rich.drawn != plain.drawn || rich.drawnFormatted != plain.drawnFormatted || rich.height != plain.height ||
            rich.formatted != plain.formatted || drawn != expected) {
            ADD_FAILURE() << "sample " << sample << " \"" << std::string(characters.begin(), characters.end())
                          << "\" width " << m_pState->m_Rect.m_sRight << " alignment " << m_text.m_uiAlignment
                          << " height " << height << " tracking " << tracking
                          << " commands " << commands << ": heights " << rich.height << " / " << plain.height
                          << ", drawn " << rich.drawn.size() << " / " << plain.drawn.size() << " of "
                          << expected.size();
            ++failures;
        }
    }
    clear();
}

TEST_F(RichTextTest, TextBelowTheAreaSetsTheOverflowBitAndTextThatFitsClearsIt) {
    Font();
    String(5);
    const struct {
        int16_t bottom;
        bool overflow;
    } cases[] = {{15, true}, {30, false}, {15, true}};
    for (const auto& c : cases) {
        m_pState->m_Rect = {0, 100, 0, c.bottom};
        m_text.DrawText(WString(u"ab\ncd"));
        EXPECT_EQ((m_text.m_ucFlags & quarn::RichText::kOverflow) != 0, c.overflow) << c.bottom;
        m_text.m_ucFlags = 0;
        m_text.DrawLines(WString(u"ab\ncd"), 0);
        EXPECT_EQ((m_text.m_ucFlags & quarn::RichText::kOverflow) != 0, c.overflow) << c.bottom;
    }
}

TEST_F(RichTextTest, TheOverflowTestWalksTheFirstLineUntilTheTextOrTheAreaEnds) {
    Font();
    String(2);
    const WString text(u"abcd");
    EXPECT_TRUE(m_text.TestOverflow(text, nullptr));  // the commands end before the text
    m_pState->m_Commands.back()->Reset();
    static_cast<quarn::TextStringTextCommand*>(m_pState->m_Commands.back())->m_sLength = 4;
    EXPECT_FALSE(m_text.TestOverflow(text, nullptr));  // the commands reach its end
    static_cast<quarn::TextStringTextCommand*>(m_pState->m_Commands.back())->m_sLength = 2;
    m_text.m_ucFlags = quarn::TextBase::kClip;
    m_pState->m_Rect = {0, 100, 0, 5};  // lower than a line
    EXPECT_FALSE(m_text.TestOverflow(text, nullptr));
}

TEST_F(RichTextTest, AStringCommandLongerThanItsStringStopsAtTheStringsEnd) {
    Font();
    String(30000);
    m_pState->m_Rect = {0, 25, 0, 100};
    const struct {
        uint8_t flags;
        const char* drawn;
    } cases[] = {
        {quarn::TextBase::kWrap, "ab@0,470 c@0,460 "},  // cut before the character that overflows
        {quarn::TextBase::kEllipsis, "...@0,470 "},      // no room for any character and the dots
        {0, "abc@0,470 "},
    };
    for (const auto& c : cases) {
        m_text.m_ucFlags = c.flags;
        m_font.draws.clear();
        m_font.flags.clear();
        EXPECT_EQ(Drawn(u"abc"), c.drawn) << int(c.flags);
        WString copy(u"abc");
        m_text.FormatText(copy);
        quarn::Rect bounds{};
        m_text.ComputeTextBounds(copy, bounds, nullptr, nullptr);
        m_text.TestOverflow(copy, nullptr);
    }
}

// Keeps the translations the area-instance command asks for.
class TranslationLog : public quarn::MatrixStack {
public:
    void Translate(float x, float y, float) override { moves.push_back({x, y}); }
    void Scale(float x, float y, float) override { scales.push_back({x, y}); }
    std::vector<std::pair<float, float>> moves, scales;
};

TEST_F(RichTextTest, AnAreaInTheLineTakesItsScaledSizeAndMovesThePen) {
    TranslationLog matrices;
    quarn::MatrixStack::SetInstance(&matrices);
    quarn::Area area;
    area.SetRect({0, 40, 0, 20});
    Font();
    auto* embedded = Add<quarn::AreaInstanceTextCommand>();
    embedded->m_Link.SetEnds(nullptr, &area);
    embedded->m_fScaleX = 0.5f;
    embedded->m_fScaleY = 2.0f;
    String(2);
    quarn::Rect bounds{};
    m_text.ComputeTextBounds(WString(u"ab"), bounds, nullptr, nullptr);
    EXPECT_EQ(bounds.m_sRight, 20 + 20);  // 40 * 0.5, then the two letters
    EXPECT_EQ(bounds.m_sBottom, 40);      // 20 * 2, higher than the letters
    // The area is placed at the line's left, its top at the line's; the text follows it.
    EXPECT_EQ(Drawn(u"ab"), "ab@20,440 ");
    ASSERT_GE(matrices.moves.size(), 1u);  // the command's, then whatever the area's own draw does
    EXPECT_FLOAT_EQ(matrices.moves[0].first, 0.0f);
    EXPECT_FLOAT_EQ(matrices.moves[0].second, 0.0f);
    ASSERT_GE(matrices.scales.size(), 1u);
    EXPECT_FLOAT_EQ(matrices.scales[0].second, 2.0f);
    quarn::MatrixStack::SetInstance(nullptr);
    embedded->m_Link.SetEnds(nullptr, nullptr);
}

// Counts the ticks it is handed.
class TickedString : public quarn::TextStringTextCommand {
public:
    void Update(uint32_t time, uint32_t step, bool changed) override {
        ++ticks;
        last = time + step + (changed ? 1 : 0);
    }
    int ticks = 0;
    uint32_t last = 0;
};

TEST_F(RichTextTest, ATickReachesEveryCommandInOrderAndARunHookSeesTheDrawRecords) {
    auto* first = new TickedString();
    auto* second = new TickedString();
    m_pState->AddCommand(first);
    Font();
    m_pState->AddCommand(second);
    m_text.Tick(100, 20, true);
    EXPECT_EQ(first->ticks, 1);
    EXPECT_EQ(second->ticks, 1);
    EXPECT_EQ(second->last, 121u);

    struct Hook : quarn::text::DrawHook {
        void OnDrawRun(const quarn::text::FontDrawParams& main, const quarn::text::FontDrawParams* shadow) override {
            colours.push_back(main.m_Colour.m_uiColor);
            shadows.push_back(shadow != nullptr);
        }
        std::vector<uint32_t> colours;
        std::vector<bool> shadows;
    } hook;
    quarn::text::TextCursor cursor;
    quarn::text::TextStyle style;
    quarn::TextInfo info(&cursor, &style);
    info.m_Layout.m_pDrawHook = &hook;
    style.m_pFont = &m_family;
    info.m_awRun[quarn::TextInfo::kLineHeight] = 10;
    info.m_awRun[quarn::TextInfo::kLineCount] = 2;
    quarn::TextStringTextCommand run;
    run.m_sLength = 2;
    bool advance = false;
    const WString text(u"ab");
    run.Draw(text, info, 470, false, advance);
    style.m_cShadowOffsetY = 2;
    cursor = {};
    run.Draw(text, info, 470, false, advance);
    EXPECT_EQ(hook.shadows, (std::vector<bool>{false, true}));
    EXPECT_TRUE(advance);
}

TEST_F(RichTextTest, PropertyCommandsChangeOnlyTheirOwnPartOfTheStyle) {
    quarn::text::TextStyle style;
    style.Reset();
    quarn::OpacityTextCommand opacity;
    opacity.m_ucOpacity = 0x80;
    quarn::ColorTextCommand colour;
    colour.m_Color = {255, 0, 0};
    quarn::OpacityShadowTextCommand shadowOpacity;
    shadowOpacity.m_ucOpacity = 0x40;
    quarn::ShadowColorTextCommand shadow;
    shadow.m_Color = {1, 2, 3};
    quarn::ItalicTextCommand italic;
    italic.m_bValue = true;
    for (quarn::TextPropertyCommand* command :
         std::initializer_list<quarn::TextPropertyCommand*>{&opacity, &colour, &shadowOpacity, &shadow, &italic})
        EXPECT_TRUE(command->ApplyToStyle(style));
    EXPECT_EQ(style.m_Color.m_uiColor, 0x800000FFu);  // the colour under an opacity keeps it
    EXPECT_EQ(style.m_ShadowColor.m_uiColor, 0x40030201u);
    EXPECT_EQ(style.m_ucAttributes, quarn::text::TextStyle::kItalic);

    // Resets give each command's neutral value.
    colour.Reset();
    opacity.Reset();
    EXPECT_EQ(colour.m_Color.m_ucGreen, 255);
    EXPECT_EQ(opacity.m_ucOpacity, 255);
}

TEST_F(RichTextTest, SyncReportsWhetherTheStyleAlreadyHeldTheValue) {
    quarn::text::TextCursor cursor;
    quarn::text::TextStyle style;
    quarn::TextInfo info(&cursor, &style);
    quarn::BoldTextCommand bold;
    bold.m_bValue = true;
    quarn::TrackingTextCommand tracking;
    tracking.m_sTracking = 30;
    quarn::InterpolationTextCommand curve;
    curve.m_uiType = 2;
    bool flag = false;
    EXPECT_FALSE(bold.Sync(info, flag));  // applied now
    EXPECT_TRUE(bold.Sync(info, flag));   // already held
    EXPECT_FALSE(tracking.Sync(info, flag));
    EXPECT_TRUE(tracking.Sync(info, flag));  // held: the inverse of the flag
    EXPECT_FALSE(curve.Sync(info, flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(tracking.Sync(info, flag));
    EXPECT_TRUE(curve.Sync(info, flag));
    quarn::TextStringTextCommand string;
    string.m_sLength = 4;
    EXPECT_FALSE(string.Sync(info, flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(cursor.m_wIndex, 4);
    EXPECT_TRUE(string.Skip(8, info));
    EXPECT_FALSE(string.Skip(10, info));
}

TEST(TextCommandTypesTest, MarkingTypesFollowsWhichPropertiesActOnWhichObjects) {
    quarn::CompleteRegistration();
    quarn::TypeIndexedTable<bool> table(nullptr, 0, false);
    quarn::ColorTextCommand colour;
    quarn::OffsetXTextCommand offset;
    quarn::TextStringTextCommand string;
    quarn::AreaInstanceTextCommand area;
    auto flag = [&](const quarn::TextCommand& c) { return *table.Lookup(c.GetTypeInfo()); };
    EXPECT_FALSE(colour.MarkType(table));  // answers the flag it found, then marks itself
    EXPECT_FALSE(offset.MarkType(table));
    EXPECT_TRUE(colour.MarkType(table));
    EXPECT_TRUE(flag(colour));
    // An area clears the marks of the commands that act on areas only.
    EXPECT_FALSE(area.MarkType(table));
    EXPECT_TRUE(flag(colour));
    EXPECT_FALSE(flag(offset));
    EXPECT_TRUE(flag(area));
    // A string clears every property mark and the other objects' marks; marked, it answers at once.
    EXPECT_FALSE(string.MarkType(table));
    EXPECT_FALSE(flag(colour));
    EXPECT_FALSE(flag(area));
    EXPECT_TRUE(string.MarkType(table));
}

TEST(SampleGreetingTest, TheSamplePagesGreetingSaysHelloThenBoldWorldInRed) {
    loadkit::Framework framework;
    int32_t code = -1;
    quarn::Package* page = framework.Load("ui\\sample.qrb", uiwrite::Write(uiwrite::SamplePage()), &code);
    ASSERT_NE(page, nullptr);
    quarn::Element* element = page->GetAreaByName(uiwrite::kSamplePageName)->FindElementById(quarn::HashName("Greeting"));
    ASSERT_NE(element, nullptr);
    auto* greeting = static_cast<quarn::RichText*>(element->GetWidget()->CastTo(&quarn::RichText::s_TypeInfo));
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->m_String, WString(u"Hello world"));
    // The sample family's bitmap font lives in the bigfile; the layout is drawn with the test's.
    FlagFont font;
    quarn::FontFamily* family = page->GetFontFamilyByName("regular");
    ASSERT_NE(family, nullptr);
    quarn::Font* const loaded = family->m_pFont;
    family->m_pFont = &font;
    greeting->DrawText(greeting->m_String);
    ASSERT_EQ(font.draws.size(), 2u);
    EXPECT_EQ(font.draws[0].text, u"Hello");
    EXPECT_EQ(font.draws[1].text, u"world");
    EXPECT_EQ(font.flags[0] & quarn::text::FontDrawParams::kBold, 0);
    EXPECT_NE(font.flags[1] & quarn::text::FontDrawParams::kBold, 0);
    const uint32_t red = quarn::DisplayStack::Get()->GetModulatedColor(quarn::ScreenColor(0xFF0000FFu)).m_uiColor;
    EXPECT_EQ(font.draws[0].colour, red);
    EXPECT_EQ(font.draws[1].colour, red);
    family->m_pFont = loaded;
}

}  // namespace
