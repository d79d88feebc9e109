// The text keyframe states: their typed properties, their records in a
// package, and how a rich-text state copies and interpolates its commands.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/load/LoadKit.h"
#include "tools/ui_writers/UI_Writers.h"
#include "ui/core/Core.h"
#include "ui/package/Packages.h"
#include "ui/text/detail/Text.h"
#include "ui/widgets/Widgets.h"

namespace {

using quarn::PropertyId;
using quarn::PropertyKey;
using quarn::RichTextState;

// States built by hand make their commands through the framework's factory.
class TextStateTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the instance set here is a complete
    // interpolator.
    TextStateTest() { quarn::Interpolator::SetInstance(&m_interpolator); }
    // The body of a destructor runs before the members are destroyed, so the global instance is
    // cleared while the interpolator still exists and never points at a dead one.
    ~TextStateTest() override { quarn::Interpolator::SetInstance(nullptr); }

    // The command is added before its fields are set; the returned pointer lets the test fill it
    // in afterwards. The tests never delete it.
    template <class C>
    static C* Add(RichTextState& state) {
        C* command = new C();
        state.AddCommand(command);
        return command;
    }
    static quarn::ColorTextCommand* Red(RichTextState& state, uint8_t red) {
        auto* command = Add<quarn::ColorTextCommand>(state);
        command->m_Color.m_ucRed = red;
        return command;
    }
    // The cast is unchecked, so the entry must exist and be a colour command; the tests check the
    // count before they call this.
    static uint8_t RedOf(const RichTextState& state, uint32_t index) {
        return static_cast<const quarn::ColorTextCommand*>(state.GetCommand(index))->m_Color.m_ucRed;
    }
    // The blend keeps pointers to both states, so they must outlive it. The default t of 0.5 makes
    // each linear result the plain average of the two ends.
    static quarn::KeyframeBlend Blend(RichTextState& from, RichTextState& to, int32_t type, float t = 0.5f) {
        quarn::KeyframeBlend blend;
        blend.m_fT = t;
        blend.m_iInterpolationType = type;
        blend.m_pFrom = &from;
        blend.m_pTo = &to;
        return blend;
    }

    loadkit::Framework m_framework;
    quarn::Interpolator m_interpolator;
};

// Properties travel as typed value objects, so each read first checks the type with TypeCast and
// only then the value. Reading a 16-bit -5 without sign extension would give 65531.
TEST_F(TextStateTest, PropertiesSignExtendOnGetAndStoreTheUnsetValueOfTheirType) {
    quarn::TextState state;
    state.m_iLeading = -5;
    state.m_ShadowOffset = {-3, 7};
    const auto leading = state.GetProperty(PropertyKey(PropertyId::TEXT_LEADING));
    ASSERT_NE(quarn::TypeCast<int>(leading.Get()), nullptr);
    EXPECT_EQ(quarn::TypeCast<int>(leading.Get())->m_Value, -5);
    const auto offset = state.GetProperty(PropertyKey(PropertyId::SHADOW_OFFSET));
    ASSERT_NE(quarn::TypeCast<quarn::Vector2D<short>>(offset.Get()), nullptr);
    EXPECT_EQ(quarn::TypeCast<quarn::Vector2D<short>>(offset.Get())->m_Value.x, -3);
    EXPECT_EQ(quarn::TypeCast<quarn::Vector2D<short>>(offset.Get())->m_Value.y, 7);

    // The RefPtr keeps the value object alive during the call, which takes only a raw pointer.
    const quarn::RefPtr<quarn::AnonymousType> pair(
        new quarn::SpecificType<quarn::Vector2D<short>>(quarn::Vector2D<short>{3, -2}));
    state.SetProperty(PropertyKey(PropertyId::SHADOW_OFFSET), pair.Get());
    EXPECT_EQ(state.m_ShadowOffset.x, 3);
    EXPECT_EQ(state.m_ShadowOffset.y, -2);
    // Nothing given: each property takes its type's unset value.
    state.m_iTracking = 40;
    state.SetProperty(PropertyKey(PropertyId::SHADOW_OFFSET), nullptr);
    // The most negative int is 0x80000000; its low 16 bits are all zero, so the 40 becomes 0.
    state.SetProperty(PropertyKey(PropertyId::TEXT_TRACKING), nullptr);
    state.SetProperty(PropertyKey(PropertyId::FONT_SIZE), nullptr);
    state.SetProperty(PropertyKey(PropertyId::SHADOW_COLOR), nullptr);
    EXPECT_EQ(state.m_ShadowOffset.x, 0);
    EXPECT_EQ(state.m_ShadowOffset.y, 0);
    EXPECT_EQ(state.m_iTracking, 0);  // the most negative int, kept to 16 bits
    // Only NaN differs from itself, so this holds just when the unset float is NaN; comparing with
    // a NaN constant would always fail.
    EXPECT_TRUE(state.m_fFontSize != state.m_fFontSize);
    EXPECT_EQ(state.m_ShadowColor.m_uiColor, 0xFFFFFFFFu);

    quarn::RichTextState rich;
    rich.m_iAbsoluteOffsetY = -300;
    const auto absolute = rich.GetProperty(PropertyKey(PropertyId::TEXT_ABSOLUTE_OFFSET_Y));
    ASSERT_NE(quarn::TypeCast<int>(absolute.Get()), nullptr);
    EXPECT_EQ(quarn::TypeCast<int>(absolute.Get())->m_Value, -300);

    // The leading of -5 and the NaN font size both give way to the defaults.
    state.Reset();
    EXPECT_EQ(state.m_iLeading, 10);
    EXPECT_FLOAT_EQ(state.m_fFontSize, 10.0f);
}

TEST_F(TextStateTest, TextChannelsBlendWhenTheToStateSetsThemAndStayWhenFixed) {
    quarn::TextState from, to, current;
    from.m_iLeading = 10;
    to.m_iLeading = 30;
    from.m_iTracking = 0;
    to.m_iTracking = 100;
    from.m_fRelativeOffsetY = 0.0f;
    to.m_fRelativeOffsetY = 1.0f;
    from.m_ShadowOffset = {0, -10};
    to.m_ShadowOffset = {10, 10};
    // The to-state's word decides which channels blend; a channel without its bit takes the
    // from-state's value, whatever the to-state holds.
    to.m_uiStateWord = quarn::TextChannel::kLeading | quarn::TextChannel::kRelativeOffsetY |
                       quarn::TextChannel::kShadowOffsetY;  // not tracking, not shadow x
    quarn::KeyframeBlend blend;
    blend.m_fT = 0.5f;
    blend.m_iInterpolationType = 1;
    blend.m_pFrom = &from;
    blend.m_pTo = &to;
    // The old value must not survive: tracking ends at the from-state's 0, neither 77 nor the
    // average 50. Shadow x likewise stays at 0 instead of 5, while shadow y gives (-10 + 10) / 2 =
    // 0.
    current.m_iTracking = 77;
    current.Interpolate(blend);
    EXPECT_EQ(current.m_iLeading, 20);
    EXPECT_EQ(current.m_iTracking, 0);
    EXPECT_FLOAT_EQ(current.m_fRelativeOffsetY, 0.5f);
    EXPECT_EQ(current.m_ShadowOffset.x, 0);
    EXPECT_EQ(current.m_ShadowOffset.y, 0);

    // A bit in the override mask fixes its channel in the current state: leading keeps 99 although
    // the blend would give 20 again.
    blend.m_uiOverrideMask = quarn::TextChannel::kLeading;
    current.m_iLeading = 99;
    current.Interpolate(blend);
    EXPECT_EQ(current.m_iLeading, 99);
}

TEST_F(TextStateTest, ACopyLeavesExactlyTheSourcesCommandsEachOfItsClass) {
    RichTextState source;
    Add<quarn::BoldTextCommand>(source)->m_bValue = true;
    Red(source, 40);
    Add<quarn::InterpolationTextCommand>(source)->m_uiType = 1;
    RichTextState target;
    // Against bold, colour and interpolation in the source, the target holds bold, two tracking
    // and two opacity commands. Entry 0 matches in class and is reused, entries 1 and 2 must be
    // replaced, and entries 3 and 4 must go.
    quarn::TextCommand* kept = Add<quarn::BoldTextCommand>(target);
    Add<quarn::TrackingTextCommand>(target);
    Add<quarn::TrackingTextCommand>(target);
    Add<quarn::OpacityTextCommand>(target);
    Add<quarn::OpacityTextCommand>(target);
    target.CopyFrom(source);
    ASSERT_EQ(target.GetCommandCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(target.GetCommand(i)->GetTypeInfo(), source.GetCommand(i)->GetTypeInfo()) << i;
        // The two states must not share a command, or a later change to one would show in the
        // other.
        EXPECT_NE(target.GetCommand(i), source.GetCommand(i)) << i;
    }
    EXPECT_EQ(target.GetCommand(0), kept);  // same class: copied into
    EXPECT_TRUE(static_cast<quarn::BoldTextCommand*>(kept)->m_bValue);
    EXPECT_EQ(RedOf(target, 1), 40);
    EXPECT_TRUE(target.HasSpecialInterpolation());
    // An index past the end gives null, so this also shows that no surplus entry is left behind.
    EXPECT_EQ(target.GetCommand(3), nullptr);

    RichTextState plain;
    // Copying from a state without commands empties the list, and the special interpolation mark
    // goes with its command.
    target.CopyFrom(plain);
    EXPECT_EQ(target.GetCommandCount(), 0u);
    EXPECT_FALSE(target.HasSpecialInterpolation());
}

TEST_F(TextStateTest, AStepCopiesTheFromCommandsUntilAnInterpolationCommandSwitchesTheCurve) {
    // from: red 0, interpolation, red 0; to: red 200, interpolation (linear), red 200.
    RichTextState from, to;
    // The two colour pairs are equal on purpose: at t = 0.5 a step keeps the from-state's 0 and
    // linear gives (0 + 200) / 2 = 100, so any difference between entries 0 and 2 comes from the
    // command between them.
    Red(from, 0);
    Add<quarn::InterpolationTextCommand>(from)->m_uiType = 5;
    Red(from, 0);
    Red(to, 200);
    Add<quarn::InterpolationTextCommand>(to)->m_uiType = 1;
    Red(to, 200);
    const struct {
        int32_t type;
        uint8_t before, after;
    } cases[] = {
        {0, 0, 100},    // a step before the interpolation command, linear after it
        {1, 100, 100},  // linear throughout
    };
    for (const auto& c : cases) {
        RichTextState current;
        // The current state starts empty, so the interpolation has to make all three commands
        // itself. They are handled in list order, which is why the switch affects entry 2 but not
        // entry 0.
        current.Interpolate(Blend(from, to, c.type));
        ASSERT_EQ(current.GetCommandCount(), 3u) << c.type;
        EXPECT_EQ(RedOf(current, 0), c.before) << c.type;
        EXPECT_EQ(RedOf(current, 2), c.after) << c.type;
        // The interpolation command copies nothing from its from command.
        EXPECT_EQ(static_cast<quarn::InterpolationTextCommand*>(current.GetCommand(1))->m_uiType, 0u) << c.type;
    }
}

TEST_F(TextStateTest, InterpolatingTowardFewerCommandsLeavesNoEmptyEntry) {
    RichTextState from, to, none;
    // The from-state has three commands and the to-state one, so only entry 0 has a partner: (10 +
    // 110) / 2 = 60. The others are taken over from the from-state.
    Red(from, 10);
    Red(from, 20);
    Add<quarn::BoldTextCommand>(from)->m_bValue = true;
    Red(to, 110);
    const struct {
        RichTextState* to;
        uint8_t first;
    } cases[] = {
        {&to, 60},    // one pair interpolates
        {&none, 10},  // a to-state without commands interpolates none
    };
    for (const auto& c : cases) {
        RichTextState current;
        // Fewer commands than the from-state, and not as many as the pairs.
        Red(current, 99);
        // Two entries already exist and the third must be made; neither 99 nor 98 may remain in
        // the result.
        Red(current, 98);
        current.Interpolate(Blend(from, *c.to, 1));
        ASSERT_EQ(current.GetCommandCount(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            // This has to come before the type check below, which reads through the pointer.
            ASSERT_NE(current.GetCommand(i), nullptr) << i;
            EXPECT_EQ(current.GetCommand(i)->GetTypeInfo(), from.GetCommand(i)->GetTypeInfo()) << i;
        }
        EXPECT_EQ(RedOf(current, 0), c.first);
        EXPECT_EQ(RedOf(current, 1), 20);  // past the to-state's list: the from-state's command
        EXPECT_TRUE(static_cast<quarn::BoldTextCommand*>(current.GetCommand(2))->m_bValue);
    }
}

TEST_F(TextStateTest, PackageRecordsGiveIntegerSizesBooleansOnlyForOneAndRefuseUnmakeableCommands) {
    uiwrite::Package package;
    package.name = "states";
    uiwrite::Element plain;
    plain.widgetClass = "Text";
    plain.name = "plain";
    // The record holds a whole number for the size, and the loaded state must give it as the float
    // 13.
    plain.keyframes[0].state.fontSize = 13;
    plain.keyframes[0].state.leading = -4;
    plain.keyframes[0].state.shadowX = -2;
    uiwrite::Element rich;
    rich.widgetClass = "RichText";
    rich.name = "rich";
    // The records carry plain numbers. For a boolean command only 1 means true, so 2 and 255 load
    // as false; a test for nonzero would get both wrong.
    for (const auto& [cls, value] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {"BoldTextCommand", 1}, {"ItalicTextCommand", 2}, {"UnderlineTextCommand", 255},
             {"FontHeightTextCommand", 14}, {"InterpolationTextCommand", 1}}) {
        uiwrite::TextCommand command;
        command.cls = cls;
        command.value = value;
        rich.keyframes[0].state.commands.push_back(command);
    }
    uiwrite::Area area;
    area.name = "page";
    area.elements = {plain, rich};
    package.areas = {area};
    // The code starts at a value other than 0, and the load is given its address to report a
    // result.
    int32_t code = -1;
    quarn::Package* p = m_framework.Load("ui\\states.qrb", uiwrite::Write(package), &code);
    ASSERT_NE(p, nullptr);
    // The casts are unchecked and rely on the order given to the area: element 0 is the plain text
    // and element 1 the rich one.
    auto* text = static_cast<quarn::TextState*>(p->GetArea(0)->m_Elements[0]->m_Keyframes[0]->m_pState);
    EXPECT_FLOAT_EQ(text->m_fFontSize, 13.0f);
    EXPECT_EQ(text->m_iLeading, -4);
    EXPECT_EQ(text->m_ShadowOffset.x, -2);
    auto* state = static_cast<RichTextState*>(p->GetArea(0)->m_Elements[1]->m_Keyframes[0]->m_pState);
    // The count is checked first, since the reads below go through entries 0 to 3 without a null
    // test.
    ASSERT_EQ(state->GetCommandCount(), 5u);
    EXPECT_TRUE(static_cast<quarn::BoldTextCommand*>(state->GetCommand(0))->m_bValue);
    EXPECT_FALSE(static_cast<quarn::ItalicTextCommand*>(state->GetCommand(1))->m_bValue);
    EXPECT_FALSE(static_cast<quarn::UnderlineTextCommand*>(state->GetCommand(2))->m_bValue);
    EXPECT_FLOAT_EQ(static_cast<quarn::FontHeightTextCommand*>(state->GetCommand(3))->m_fHeight, 14.0f);
    EXPECT_TRUE(state->HasSpecialInterpolation());

    // A class the command factory cannot make: its record's length is
    // unknown, so the load fails rather than reading on from the wrong bytes.
    uiwrite::TextCommand stranger;
    // The stranger goes in front of the five good commands, so reading on past it would take their
    // records from the wrong place.
    stranger.cls = "NoTimingStrategy";
    package.areas[0].elements[1].keyframes[0].state.commands.insert(
        package.areas[0].elements[1].keyframes[0].state.commands.begin(), stranger);
    // Setting the code to 0 first makes sure that the damaged result comes from this load.
    code = 0;
    EXPECT_EQ(m_framework.Load("ui\\stranger.qrb", uiwrite::Write(package), &code), nullptr);
    EXPECT_EQ(code, static_cast<int32_t>(quarn::BinaryLoadVisitor::kDamaged));
}

}  // namespace
