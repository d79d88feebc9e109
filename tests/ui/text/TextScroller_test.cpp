// The text scroller with its handlers, and the relation of the rich-text
// commands.
#include <gtest/gtest.h>

#include <cstdint>

#include "ui/core/Core.h"
#include "ui/text/detail/Text.h"
#include "ui/text/detail/TextScroller.h"
#include "ui/widgets/Widgets.h"

// A command class of its own: it answers as the bold command it derives from.
class DerivedBoldCommand : public quarn::BoldTextCommand {
    QUARN_TYPE_INFO(DerivedBoldCommand, quarn::BoldTextCommand)

public:
    // An object of this class reports its own type info, so its link to the bold command has to be
    // found through the base named in the macro.
    const quarn::TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
};
QUARN_DEFINE_TYPE_INFO(DerivedBoldCommand, quarn::BoldTextCommand)

namespace {

using quarn::TextScroller;

// An element holding a plain text, whose overflow bit the test sets.
struct ScrolledElement {
    // The widget is kept by its own type beside the element, so a test can set its overflow bit
    // and read its state without going through the element.
    ScrolledElement() {
        text = new quarn::Text;
        text->SetCurrentState(new quarn::TextState);
        element.SetWidget(text);
    }
    // The bit is set by hand, so these tests need no font and no measuring pass to choose between
    // a text that fits and one that does not.
    void Overflowing(bool on) { text->SetOverflow(on); }
    quarn::Element element;
    quarn::Text* text;
};

// With an interval of 100, ticks of 40 count 40, 80, 120: the third passes the interval, moves the
// offset by 5 and puts the count back to 0, not to 20. The next three ticks repeat this and give
// 10.
TEST(TextScrollerTest, OneStepPerIntervalAndTheCountRestarts) {
    ScrolledElement scrolled;
    scrolled.Overflowing(true);
    TextScroller scroller(&scrolled.element, 100, 5, false);
    scroller.SetMode(TextScroller::kForward);
    const int16_t expected[] = {0, 0, 5, 5, 5, 10};
    for (int16_t offset : expected) {
        scroller.Tick(40);
        EXPECT_EQ(scroller.GetOffset(), offset);
    }
    scroller.Tick(1000);
    EXPECT_EQ(scroller.GetOffset(), 15) << "one step however long the tick";
    // The count is 0 after the long tick, so 60 stays short of 100; the 40 that follows reaches
    // exactly 100, which is enough for a step.
    scroller.Tick(60);
    EXPECT_EQ(scroller.GetOffset(), 15) << "what was left beyond the interval was dropped";
    scroller.Tick(40);
    EXPECT_EQ(scroller.GetOffset(), 20);

    scroller.SetMode(TextScroller::kStopped);
    scroller.Tick(500);
    EXPECT_EQ(scroller.GetOffset(), 20) << "stopped";
    scroller.SetMode(7);
    scroller.Tick(500);
    EXPECT_EQ(scroller.GetOffset(), 20) << "another mode counts time and moves nothing";
    scroller.SetMode(0x12);
    EXPECT_EQ(scroller.GetMode(), 2) << "the low four bits";
}

// The time counted towards an interval near the 32-bit limit passes that
// limit before it reaches the interval: still one step, at the tick that
// reaches it.
TEST(TextScrollerTest, AnIntervalNearTheLimitStepsOnceReached) {
    ScrolledElement scrolled;
    scrolled.Overflowing(true);
    // Two ticks of 1 << 30 make 2147483648, one more than INT32_MAX, so a signed 32-bit sum would
    // turn negative and miss the step. In the second case the sum is 4294967292, which still fits
    // in 32 unsigned bits. The third reaches the interval exactly, on its last tick.
    const struct {
        int32_t interval;
        int32_t ticks[3];
        int16_t offsets[3];
    } cases[] = {
        {INT32_MAX, {1 << 30, 1 << 30, 1 << 30}, {0, 5, 5}},
        {INT32_MAX - 1, {INT32_MAX - 2, INT32_MAX, 1}, {0, 5, 5}},
        {INT32_MAX, {INT32_MAX - 1, 0, 1}, {0, 0, 5}},
    };
    for (const auto& c : cases) {
        // A new scroller for each case starts again with offset 0 and no time counted; only the
        // element is shared.
        TextScroller scroller(&scrolled.element, c.interval, 5, false);
        scroller.SetMode(TextScroller::kForward);
        for (int i = 0; i < 3; ++i) {
            scroller.Tick(c.ticks[i]);
            EXPECT_EQ(scroller.GetOffset(), c.offsets[i]) << c.interval << " tick " << i;
        }
    }
}

TEST(TextScrollerTest, BackStopsAtTheTopAndForwardAtTheEnd) {
    ScrolledElement scrolled;
    TextScroller scroller(&scrolled.element, 0, 5, false);
    scrolled.Overflowing(true);
    scroller.SetMode(TextScroller::kForward);
    // With an interval of 0, a tick of 0 already reaches it and steps.
    scroller.Tick(0);
    EXPECT_EQ(scroller.GetOffset(), 5);
    // The offset goes from 5 to 0, then to 5 and 10; the back step of 7 leaves 3, which is less
    // than the next step of 5.
    scroller.StepBack();
    scroller.StepForward();
    scroller.StepForward();
    scroller.SetStep(7);
    scroller.StepBack();
    EXPECT_EQ(scroller.GetOffset(), 3);
    scroller.SetStep(5);
    scroller.StepBack();
    EXPECT_EQ(scroller.GetOffset(), 0) << "3 - 5 stops at 0";
    scroller.StepBack();
    EXPECT_EQ(scroller.GetOffset(), 0);

    scroller.StepForward();
    // Clearing the overflow bit is what tells the scroller that the end is reached; it is the
    // condition for every forward step here.
    scrolled.Overflowing(false);
    scroller.StepForward();
    EXPECT_EQ(scroller.GetOffset(), 5) << "a text that fits does not move";
    EXPECT_EQ(scroller.GetMode(), TextScroller::kForward);
    // Until now a forward step at the end left both offset and mode alone; with the reset on, the
    // same call changes both.
    scroller.SetResetAtEnd(true);
    scroller.StepForward();
    EXPECT_EQ(scroller.GetOffset(), 0);
    EXPECT_EQ(scroller.GetMode(), TextScroller::kStopped) << "the end stops the scroller and goes back to the top";
}

TEST(TextScrollerTest, TheHandlersDriveTheScrollerAndWriteTheOffset) {
    ScrolledElement scrolled;
    scrolled.Overflowing(true);
    TextScroller scroller(&scrolled.element, 10, 4, false);
    // Code 38 scrolls back and code 40 scrolls forward.
    quarn::TextScrollerEventHandler keys(&scroller, 38, 40);
    quarn::TextScrollerPageHandler ticks(&scroller);
    quarn::TextScrollerDrawHandler draws(&scroller);

    quarn::ButtonEvent key;
    key.m_uiCode = 40;
    EXPECT_TRUE(keys.OnButtonDown(nullptr, key));
    EXPECT_EQ(scroller.GetMode(), TextScroller::kForward);
    // A tick of 10 equals the interval, so it makes one step of 4.
    EXPECT_FALSE(ticks.OnPageTick(nullptr, 10)) << "the page's other handlers still run";
    EXPECT_EQ(scroller.GetOffset(), 4);
    // The scroller only keeps its offset; the text's state receives it here, just before the draw,
    // so a step shows from the next draw on.
    EXPECT_FALSE(draws.OnBeforeDraw(&scrolled.element));
    EXPECT_EQ(static_cast<quarn::TextState*>(scrolled.text->GetCurrentState())->m_iAbsoluteOffsetY, 4);

    // The scroller was started with 40 and is stopped by releasing 38: the release is not matched
    // to the key that started it.
    key.m_uiCode = 38;
    EXPECT_TRUE(keys.OnButtonUp(nullptr, key)) << "either key stops the scroller";
    EXPECT_EQ(scroller.GetMode(), TextScroller::kStopped);
    key.m_uiCode = 13;
    EXPECT_FALSE(keys.OnButtonDown(nullptr, key)) << "another key is left to the other handlers";
    EXPECT_FALSE(keys.OnButtonUp(nullptr, key));
    key.m_uiCode = 38;
    EXPECT_TRUE(keys.OnButtonDown(nullptr, key));
    EXPECT_EQ(scroller.GetMode(), TextScroller::kBack);

    // Both directions share code 5. The mode is kBack already, so testing the forward code first
    // would show as a change to kForward.
    quarn::TextScrollerEventHandler same(&scroller, 5, 5);
    key.m_uiCode = 5;
    same.OnButtonDown(nullptr, key);
    EXPECT_EQ(scroller.GetMode(), TextScroller::kBack) << "the back code is tested first";
}

TEST(CommandRelationTest, PropertyCommandsActOnTheirObjectCommands) {
    quarn::CompleteRegistration();
    using quarn::IsTextCommandRelated;
    const quarn::TypeInfo* string = &quarn::TextStringTextCommand::s_TypeInfo;
    const quarn::TypeInfo* area = &quarn::AreaInstanceTextCommand::s_TypeInfo;
    struct Case {
        const quarn::TypeInfo* property;
        const quarn::TypeInfo* object;
        bool related;
    };
    // The relation depends on the object: tracking, font and bold do not act on an area, while the
    // vertical offset and interpolation do. A derived class inherits the relation as a property,
    // but it is no object itself, and neither the string command nor the property base class
    // counts as a property of a string.
    const Case cases[] = {
        {&quarn::TrackingTextCommand::s_TypeInfo, area, false},
        {&quarn::TrackingTextCommand::s_TypeInfo, string, true},
        {&quarn::OffsetYTextCommand::s_TypeInfo, area, true},
        {&quarn::InterpolationTextCommand::s_TypeInfo, area, true},
        {&quarn::FontTextCommand::s_TypeInfo, area, false},
        {&quarn::BoldTextCommand::s_TypeInfo, string, true},
        {&DerivedBoldCommand::s_TypeInfo, string, true},
        {&DerivedBoldCommand::s_TypeInfo, area, false},
        {&quarn::BoldTextCommand::s_TypeInfo, &DerivedBoldCommand::s_TypeInfo, false},
        {&quarn::TextStringTextCommand::s_TypeInfo, string, false},
        {&quarn::TextPropertyCommand::s_TypeInfo, string, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTextCommandRelated(c.property, c.object), c.related)
            << c.property->GetName() << " on " << c.object->GetName();
}

}  // namespace
