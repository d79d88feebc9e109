// The text base: which string a text shows, how the draw places it in its
// box (alignment, offsets, scroll bar), the box fitting, the property table
// and the scroll bar's link; and the engine binding's text with a waiting
// position.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TextKit.h"
#include "ui/core/Core.h"
#include "ui/text/detail/Text.h"
#include "ui/text/detail/TextZQV.h"
#include "ui/widgets/Widgets.h"

namespace {

using quarn::PropertyId;
using quarn::PropertyKey;
using quarn::Rect;
using quarn::WString;

// A text whose passes measure fixed sizes and record what the draw asks.
class ProbeText : public quarn::Text {
public:
    // State() casts the current state to TextState without a check, so one has to be installed
    // before a test touches the rectangle or the offsets.
    ProbeText() { SetCurrentState(new quarn::TextState); }
    // Left and top stay as the caller set them; only right and bottom are derived, from the fixed
    // width and height. The string is kept so that a test can tell which text was measured.
    void ComputeTextBounds(const WString& string, Rect& bounds, int16_t*, quarn::State*) override {
        measured = std::u16string(string.begin(), string.end());
        bounds.m_sRight = static_cast<int16_t>(bounds.m_sLeft + width);
        bounds.m_sBottom = static_cast<int16_t>(bounds.m_sTop + height);
    }
    bool TestOverflow(const WString&, int16_t*) override { return overflow; }
    bool CanDraw() override { return true; }
    // The draw comes here when the text has to be shifted or laid out in its box, and to DrawText
    // when it can be drawn as it is. Which of the two lists grew therefore tells which path was
    // taken.
    void DrawLines(const WString& string, int16_t offsetY) override {
        lines.push_back({std::u16string(string.begin(), string.end()), offsetY});
    }
    void DrawText(const WString& string) override { plain.emplace_back(string.begin(), string.end()); }
    uint16_t GetTextHeight(const WString&, quarn::State*) override { return height; }
    // Counts the call and reports the fixed height; the string passed in is left unchanged.
    uint16_t FormatText(WString&) override {
        ++formats;
        return height;
    }
    quarn::TextState& State() { return static_cast<quarn::TextState&>(*GetCurrentState()); }

    // Set by each test before drawing; the overrides above hand these out instead of measuring
    // glyphs, so expected offsets follow from plain arithmetic.
    uint16_t width = 0, height = 0;
    bool overflow = false;
    int formats = 0;
    std::u16string measured;
    std::vector<std::u16string> plain;
    struct Lines {
        std::u16string text;
        int16_t offset;
    };
    std::vector<Lines> lines;
};

// Counts matrix levels and keeps x, y and the angle; the depth and the rotation axis are dropped.
// The lists and counters add up over all draws of a test.
class RecordingMatrices : public quarn::MatrixStack {
public:
    void Push() override { ++pushes; }
    void Pop() override { ++pops; }
    void Translate(float x, float y, float) override { translations.push_back({x, y}); }
    void Rotate(float, float, float, float angle) override { angles.push_back(angle); }
    int pushes = 0, pops = 0;
    std::vector<std::pair<float, float>> translations;
    std::vector<float> angles;
};

quarn::StringResource g_Resource;
// Stands in for the string server and knows the one id {1, 2}. Every other id gives null, which is
// how the tests produce an unknown string.
quarn::StringResource* FindResource(const quarn::StringResourceExternalId& id) {
    return id.m_uiTableKey == 1 && id.m_uiStringId == 2 ? &g_Resource : nullptr;
}

class TextBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        quarn::CompleteRegistration();
        quarn::MatrixStack::SetInstance(&matrices);
        // The services are a global shared with other tests, so they are saved before the lookup
        // is replaced and put back in TearDown.
        saved = quarn::g_stFactoryServices;
        quarn::g_stFactoryServices.FindStringResource = &FindResource;
        g_Resource.SetText(u"from the table");
    }
    void TearDown() override {
        quarn::g_stFactoryServices = saved;
        // The matrix stack is a member of the fixture, so the global pointer to it has to be
        // cleared before the fixture goes away.
        quarn::MatrixStack::SetInstance(nullptr);
    }
    static void SetRect(ProbeText& text, int16_t left, int16_t right, int16_t top, int16_t bottom) {
        text.State().m_Rect = Rect{left, right, top, bottom};
    }
    RecordingMatrices matrices;
    quarn::FactoryServices saved{};
};

// A focusable element whose widget is a slider over 0..1000 at `value`.
quarn::Focusable* SliderElement(float value) {
    auto* element = new quarn::Focusable;
    auto* slider = new quarn::Slider;
    slider->SetRange(0, 1000);
    slider->SetValue(value);
    element->SetWidget(slider);
    return element;
}

// The cast is unchecked: pass only elements whose widget is a slider, such as those SliderElement
// makes.
quarn::Slider& SliderOf(quarn::Focusable* element) { return static_cast<quarn::Slider&>(*element->GetWidget()); }

TEST_F(TextBaseTest, ANewTextDrawsItsOwnTextInPlaceAndMovesOnlyWhenPlacedElsewhere) {
    ProbeText text;
    text.m_String = u"abc";
    SetRect(text, 0, 100, 0, 20);
    text.Draw();
    EXPECT_EQ(text.plain, std::vector<std::u16string>{u"abc"});
    EXPECT_TRUE(text.lines.empty());
    EXPECT_EQ(matrices.pushes, 0) << "no matrix level at (0, 0) unrotated";

    SetRect(text, 12, 112, 30, 50);
    // Both a position other than (0, 0) and a rotation are set, yet one matrix level carries both:
    // a single push, one translation to the box's left and top, one rotation, one pop.
    text.State().m_fRotation = 90.0f;
    text.Draw();
    EXPECT_EQ(matrices.pushes, 1);
    EXPECT_EQ(matrices.pops, 1);
    ASSERT_EQ(matrices.translations.size(), 1u);
    EXPECT_EQ(matrices.translations[0], (std::pair<float, float>{12.0f, 30.0f}));
    EXPECT_EQ(matrices.angles, std::vector<float>{90.0f});
}

TEST_F(TextBaseTest, TheOffsetPathPlacesTheLinesByAlignmentAndOffsets) {
    struct Case {
        const char* what;
        int32_t alignY;
        int16_t boxHeight;
        uint16_t height;
        float relative;
        int absolute;
        int16_t offset;
    };
    // The free room is box height less text height: centring takes half of it, (100 - 30) / 2 =
    // 35, and bottom takes all of it, 70. Scrolling is subtracted: 0.5 * 40 + 4 gives -24. A text
    // taller than its box has negative room: (20 - 25) / 2 is -2, not -3. With an unusable
    // relative offset just the centring remains, (100 - 40) / 2 = 30.
    const Case cases[] = {
        {"centred 30 in 100", 1, 100, 30, 0.0f, 0, 35},
        {"bottom 30 in 100", 2, 100, 30, 0.0f, 0, 70},
        {"top, half of 40 plus 4 up", 0, 100, 40, 0.5f, 4, -24},
        {"centred, an odd room truncates toward zero", 1, 20, 25, 0.0f, 0, -2},
        // The offset comes from package data: one that is not finite, or
        // past any line, scrolls nothing.
        {"centred, an offset that is not a number", 1, 100, 40, std::numeric_limits<float>::quiet_NaN(), 0, 30},
        {"centred, an endless offset", 1, 100, 40, std::numeric_limits<float>::infinity(), 0, 30},
        {"centred, an offset past any line", 1, 100, 40, 1e12f, 0, 30},
    };
    for (const Case& c : cases) {
        ProbeText text;
        text.m_String = u"x";
        SetRect(text, 0, 100, 0, c.boxHeight);
        text.SetAlignmentY(c.alignY);
        text.height = c.height;
        text.State().m_fRelativeOffsetY = c.relative;
        text.State().m_iAbsoluteOffsetY = c.absolute;
        text.Draw();
        ASSERT_EQ(text.lines.size(), 1u) << c.what;
        EXPECT_EQ(text.lines[0].offset, c.offset) << c.what;
        EXPECT_TRUE(text.plain.empty()) << c.what;
    }
}

TEST_F(TextBaseTest, WrappingFormatsACopyWhileTheOwnTextStays) {
    ProbeText text;
    text.m_String = u"long text";
    text.SetFlag(quarn::TextBase::kWrap, true);
    text.SetAlignmentY(1);
    text.height = 10;
    text.Draw();
    EXPECT_EQ(text.formats, 1);
    EXPECT_EQ(text.m_String, u"long text");

    // The counter is not reset between the draws, so a count still at 1 means that the second draw
    // did no formatting although the wrap flag is still set.
    text.SetFlag(quarn::TextBase::kFitBox, true);
    text.Draw();
    EXPECT_EQ(text.formats, 1) << "a fitted box is not formatted";
}

TEST_F(TextBaseTest, AScrollBarMovesTheTextThroughWhatDoesNotFit) {
    quarn::Focusable* bar = SliderElement(500.0f);
    {
        // The text lives in an inner block so that its destructor runs while the slider still
        // exists; the check after the block then reads the slider's list without it.
        ProbeText text;
        text.m_String = u"x";
        SetRect(text, 0, 100, 0, 100);
        text.SetSlider(bar);
        // The room to scroll is 300 - 100 = 200. The slider stands at 500 of 0..1000, so half of
        // that, 100, is scrolled away and the lines get offset -100.
        text.height = 300;
        text.overflow = true;
        text.Draw();
        ASSERT_EQ(text.lines.size(), 1u);
        EXPECT_EQ(text.lines[0].offset, -100) << "half of the 200 that do not fit";
        EXPECT_EQ(SliderOf(bar).GetMinimum(), 0);
        EXPECT_EQ(SliderOf(bar).GetMaximum(), 1000);

        text.overflow = false;
        // Cleared so that nothing held in the absolute offset can add to the offset expected from
        // the second draw.
        text.State().m_iAbsoluteOffsetY = 0;
        text.Draw();
        // Offset 0 still arrives through DrawLines: had the plain path been taken, the last entry
        // would be the -100 of the first draw.
        EXPECT_EQ(text.lines.back().offset, 0);
        EXPECT_EQ(SliderOf(bar).GetMaximum(), 0) << "a text that fits leaves nothing to scroll";
        EXPECT_EQ(SliderOf(bar).GetScrollableCount(), 1u);
    }
    EXPECT_EQ(SliderOf(bar).GetScrollableCount(), 0u) << "a destroyed text leaves its slider's list";
    delete bar;
}

TEST_F(TextBaseTest, TheScrollBarLinkRefusesAnythingButASliderAndResetsTheOffsetWhenCut) {
    auto* notSlider = new quarn::Focusable;
    notSlider->SetWidget(new quarn::RectShape);
    quarn::Focusable* bar = SliderElement(0.0f);
    {
        ProbeText text;
        text.SetSlider(notSlider);
        EXPECT_EQ(text.GetSlider(), nullptr) << "a rectangle would be scrolled as a slider";

        text.SetSlider(bar);
        EXPECT_EQ(text.GetSlider(), bar);
        // Any value other than 0 will do; it makes the reset visible when the link is cut further
        // down.
        text.State().m_fRelativeOffsetY = 0.75f;
        text.SetSlider(notSlider);
        EXPECT_EQ(text.GetSlider(), bar) << "a refused element leaves the link as it was";

        ProbeText copy;
        // The id is what CopyFrom carries over. The pointer to the slider element is not copied,
        // so the slider's list still holds one entry, the source text.
        text.m_SliderId = 77;
        copy.CopyFrom(text);
        EXPECT_EQ(copy.GetSliderId(), quarn::Id(77));
        EXPECT_EQ(copy.GetSlider(), nullptr) << "the copy is linked when its area's sliders are resolved";
        EXPECT_EQ(SliderOf(bar).GetScrollableCount(), 1u);

        text.SetSlider(nullptr);
        EXPECT_EQ(text.State().m_fRelativeOffsetY, 0.0f);
        EXPECT_EQ(SliderOf(bar).GetScrollableCount(), 0u);
    }
    // Deleted after the block, when both texts are gone, because a linked text still takes itself
    // off its slider's list as it is destroyed.
    delete bar;
    delete notSlider;
}

TEST_F(TextBaseTest, TheShownStringIsTheLabelThenTheTableEntryThenTheOwnText) {
    // Provides the display stack that the label is pushed on below.
    textkit::DrawScope scope;
    ProbeText text;
    text.m_String = u"own";
    // With false the id is stored but not looked up, so no table entry takes the place of the own
    // text yet.
    text.SetStringId({1, 2}, false);
    text.Draw();
    EXPECT_EQ(text.plain.back(), u"own") << "an id not yet resolved";

    text.SetStringId({1, 2}, true);
    EXPECT_TRUE(text.m_String.empty()) << "resolving empties the own text";
    text.Draw();
    EXPECT_EQ(text.plain.back(), u"from the table");

    const WString label = u"label";
    quarn::TextLayoutCache cache;
    // The stack receives pointers, so the label and its cache have to live until the matching pop.
    scope.display.PushTextOverride(&label, &cache);
    text.Draw();
    Rect bounds{};
    // Measuring must choose the same string as drawing, or the box would fit the table entry while
    // the label is shown; hence the check on the measured text below.
    text.ComputeBounds(bounds, nullptr);
    scope.display.PopTextOverride();
    EXPECT_EQ(text.plain.back(), u"label");
    EXPECT_EQ(text.measured, u"label");

    // The lookup fails and leaves no table entry. The own text was emptied when {1, 2} was
    // resolved, so there is nothing left to fall back on.
    text.ResolveString({9, 9});
    EXPECT_EQ(text.GetStringId(), (quarn::StringResourceExternalId{1, 2})) << "the stored id stays";
    text.Draw();
    EXPECT_EQ(text.plain.back(), u"") << "an unknown id shows nothing";
}

TEST_F(TextBaseTest, ThePropertyTable) {
    ProbeText text;
    text.SetStringId({1, 2}, true);
    auto string = quarn::RefPtr<quarn::AnonymousType>(text.GetProperty(PropertyKey(PropertyId::STRING)));
    EXPECT_EQ(quarn::TypeCast<WString>(string.Get())->m_Value, u"from the table");

    quarn::RefPtr<quarn::AnonymousType> given(new quarn::SpecificType<WString>(u"given"));
    // A table entry goes before the own text, so setting the string has to drop both the id and
    // the resolved entry; otherwise the new text would stay hidden.
    text.SetProperty(PropertyKey(PropertyId::STRING), given.Get());
    EXPECT_EQ(text.GetStringId(), (quarn::StringResourceExternalId{}));
    EXPECT_EQ(text.m_pStringResource, nullptr);
    text.Draw();
    EXPECT_EQ(text.plain.back(), u"given");

    quarn::RefPtr<quarn::AnonymousType> id(new quarn::SpecificType<quarn::StringResourceExternalId>({1, 2}));
    text.SetProperty(PropertyKey(PropertyId::STRING_RESOURCE_ID), id.Get());
    EXPECT_EQ(text.m_pStringResource, &g_Resource);
    EXPECT_EQ(text.GetStringId(), (quarn::StringResourceExternalId{})) << "the property resolves, it stores no id";

    // A mark other than -1, so that the check below shows that changing the horizontal alignment
    // discards the cached layout.
    text.m_asLayoutCache[0] = 5;
    text.SetProperty(PropertyKey(PropertyId::ALIGNMENT_HORIZONTAL), nullptr);
    auto horizontal = text.GetProperty(PropertyKey(PropertyId::ALIGNMENT_HORIZONTAL));
    // The stored 4 is binary 100; in a signed 3-bit field the top bit counts as -4, so the value
    // reads back as -4.
    EXPECT_EQ(static_cast<int>(quarn::TypeCast<quarn::text::AlignmentX>(horizontal.Get())->m_Value), -4)
        << "no value stores 4, read back from a signed 3-bit field";
    EXPECT_EQ(text.m_asLayoutCache[0], -1);
    text.SetProperty(PropertyKey(PropertyId::ALIGNMENT_VERTICAL), nullptr);
    EXPECT_EQ(text.GetAlignmentY(), 3);

    quarn::RefPtr<quarn::AnonymousType> on(new quarn::SpecificType<bool>(true));
    text.SetProperty(PropertyKey(PropertyId::TEXT_ELLIPSIS), on.Get());
    EXPECT_TRUE(text.HasFlag(quarn::TextBase::kEllipsis));
    // For a flag, a missing value counts as false and clears it. The overflow flag checked below
    // is not touched by either change.
    text.SetProperty(PropertyKey(PropertyId::TEXT_ELLIPSIS), nullptr);
    EXPECT_FALSE(text.HasFlag(quarn::TextBase::kEllipsis));
    EXPECT_TRUE(text.HasFlag(quarn::TextBase::kOverflow)) << "a new text counts as overflowing";
}

// The spare room is 100 - 40 = 60 across and 30 - 10 = 20 down. Centring adds half of each to the
// box's left and top, giving 40 and 10; right and bottom alignment add all of it, giving 70 and
// 20.
TEST_F(TextBaseTest, FittedBoxesAnchorWhereTheAlignmentSays) {
    struct Case {
        int32_t alignX, alignY;
        Rect box;
    };
    // A 40 by 10 text in the box 10..110 by 0..30.
    const Case cases[] = {
        {0, 0, Rect{10, 50, 0, 10}},
        {1, 1, Rect{40, 80, 10, 20}},
        {2, 2, Rect{70, 110, 20, 30}},
    };
    for (const Case& c : cases) {
        ProbeText text;
        text.width = 40;
        text.height = 10;
        SetRect(text, 10, 110, 0, 30);
        text.SetAlignmentX(c.alignX);
        text.SetAlignmentY(c.alignY);
        Rect box{};
        // Null for the state makes the fitting work from the text's current state, which SetRect
        // filled.
        text.ComputeFittedBox(box, nullptr);
        EXPECT_EQ(box, c.box) << c.alignX;
    }
}

TEST_F(TextBaseTest, FittingEveryKeyframeKeepsWhereTheTextIsDrawn) {
    quarn::Element element;
    ProbeText text;
    // The keyframes to be fitted are reached through the owning element; without an owner
    // FitBoxToText does nothing.
    text.m_pOwner = &element;
    text.width = 40;
    text.height = 10;
    auto* still = new quarn::TextState;
    still->m_Rect = Rect{10, 110, 20, 60};
    // The centre is relative to the box's left and top: (50, 20) is the middle of this 100 by 40
    // box.
    still->m_Origin = {50, 20};
    auto* turned = new quarn::TextState;
    turned->m_Rect = still->m_Rect;
    turned->m_Origin = still->m_Origin;
    turned->m_fRotation = 30.0f;
    element.InsertKeyframe(new quarn::Keyframe(still));
    element.InsertKeyframe(new quarn::Keyframe(turned));
    // Where the box's top-left lands on the screen, turned about its centre.
    auto screen = [](const quarn::TextState& s) {
        // The turning point is the box's left and top plus the centre. The corner lies at minus
        // the centre from there, so that vector is turned and added back. For the turned keyframe
        // this gives about (26.7, -2.3) before fitting.
        const double a = s.m_fRotation * 3.14159265358979 / 180.0;
        const double px = s.m_Rect.m_sLeft + s.m_Origin.x, py = s.m_Rect.m_sTop + s.m_Origin.y;
        const double dx = -s.m_Origin.x, dy = -s.m_Origin.y;
        return std::pair<double, double>{px + dx * std::cos(a) - dy * std::sin(a),
                                         py + dx * std::sin(a) + dy * std::cos(a)};
    };
    // Taken before the fitting, which rewrites the keyframe's rectangle.
    const auto before = screen(*turned);

    text.FitBoxToText(nullptr, true);
    EXPECT_EQ(still->m_Rect, (Rect{10, 50, 20, 30})) << "angle 0: exactly the fitted box";
    // The centre keeps its share of each side: 50 * 40 / 100 = 20 across and 20 * 10 / 40 = 5
    // down.
    EXPECT_EQ(still->m_Origin.x, 20) << "the centre scales with the box";
    EXPECT_EQ(still->m_Origin.y, 5);
    EXPECT_EQ(turned->m_Rect.m_sRight - turned->m_Rect.m_sLeft, 40);
    EXPECT_EQ(turned->m_Rect.m_sBottom - turned->m_Rect.m_sTop, 10);
    const auto after = screen(*turned);
    // Box coordinates are whole numbers, so the turned corner can only be matched to within about
    // one unit.
    EXPECT_NEAR(after.first, before.first, 1.0);
    EXPECT_NEAR(after.second, before.second, 1.0);
}

TEST_F(TextBaseTest, FittingWithoutTheRotationFlagKeepsTheCentreInPlace) {
    quarn::Element element;
    ProbeText text;
    text.m_pOwner = &element;
    text.width = 40;
    text.height = 10;
    SetRect(text, 10, 110, 20, 60);
    text.State().m_Origin = {50, 20};
    // This element has no keyframes, so it is the text's current state that is fitted. With false
    // the centre stays at (50, 20), although the box shrinks to 40 by 10.
    text.FitBoxToText(nullptr, false);
    EXPECT_EQ(text.State().m_Rect, (Rect{10, 50, 20, 30}));
    EXPECT_EQ(text.State().m_Origin.x, 50);
    EXPECT_EQ(text.State().m_Origin.y, 20);

    ProbeText orphan;
    orphan.width = 5;
    orphan.FitBoxToText(nullptr, true);
    // 0..20 both ways is the rectangle a new state starts with; the width of 5 was never applied.
    EXPECT_EQ(orphan.State().m_Rect, (Rect{0, 20, 0, 20})) << "nothing without an owning element";
}

TEST_F(TextBaseTest, TheBindingTextMovesToAWaitingPositionForGood) {
    quarn::TextZQV text;
    text.SetCurrentState(new quarn::TextState);
    auto& state = static_cast<quarn::TextState&>(*text.GetCurrentState());
    state.m_Rect = Rect{0, 30, 0, 12};
    // The second coordinate does not fit 16 bits: only its low half, 50, is used. The 30 by 12 box
    // thus moves to 100..130 by 50..62.
    text.SetPendingPosition(100, 0x10000 + 50);
    text.Draw();
    EXPECT_EQ(state.m_Rect, (Rect{100, 130, 50, 62})) << "size kept, coordinates cut to 16 bits";
    EXPECT_EQ(text.m_ulPendingPosition, 0u);
    // Placed by hand after the waiting position was used up: a second draw that still applied it
    // would move the box back to (100, 50).
    state.m_Rect = Rect{1, 2, 3, 4};
    text.Draw();
    EXPECT_EQ(state.m_Rect, (Rect{1, 2, 3, 4}));
}

}  // namespace
