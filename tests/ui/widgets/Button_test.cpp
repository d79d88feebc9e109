// Buttons, check boxes and cursors, and the button instances that play a
// button's state segments and turn input into presses and validations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/PageStack.h"
#include "ui/widgets/detail/Widget.h"

namespace {

using namespace uiwidgetskit;
using quarn::Focusable;

// State n starts at time n * 1000 by default, which is frame n * 10 at 100 units a frame. The page
// is declared after the button and so destroyed first, while the button its instances link to
// still exists.
class ButtonTest : public ::testing::Test {
protected:
    ButtonTest() {
        button.SetFrameDuration(100);
        check.SetFrameDuration(100);
        main.stack.SetPointerSlot(0, true);
    }
    WidgetSetup setup;
    MainStack main;
    quarn::Button button;
    quarn::CheckBox check;
    quarn::Page page;
};

// The end of a segment is the smallest state start above the given time. If there is none, the
// time itself comes back: 5000 for the plain button, whose last state is 5, but 6000 for the check
// box, which goes on to state 11.
TEST_F(ButtonTest, StateSegmentsEndAtTheNextLargerStart) {
    EXPECT_EQ(button.GetStateCount(), 6u);
    EXPECT_EQ(check.GetStateCount(), 12u);
    const struct {
        uint32_t time, button, check;
    } cases[] = {
        {3000, 4000, 4000},
        {3500, 4000, 4000},  // inside a segment: the next state's start
        {5000, 5000, 6000},  // the button's last segment is open
        {0, 1000, 1000},
        {11000, 11000, 11000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(button.GetStateEndTime(c.time), c.button) << c.time;
        EXPECT_EQ(check.GetStateEndTime(c.time), c.check) << c.time;
    }
}

// The result tells whether the state exists, not whether anything moved: going to the state
// already shown answers true, and a state without a segment answers false and leaves the time
// alone.
TEST_F(ButtonTest, GotoStateRestartsOnlyWhenTheTimeMovesAndRestartIsSet) {
    auto* element = widgetstest::element({0, 30});
    button.AddElement(element);
    button.SetPlaying(false, false);
    // 3000 is exactly the start of state 3, so the first GotoState below has no distance to move.
    button.SetTime(3000, false, false);
    // The shown state: the time stays, nothing starts.
    EXPECT_TRUE(button.GotoState(3, true, true));
    EXPECT_FALSE(button.IsPlaying());
    // Another state without restart: moves, still stopped.
    EXPECT_TRUE(button.GotoState(1, true, false));
    EXPECT_EQ(button.GetTime(), 1000u);
    EXPECT_FALSE(button.IsPlaying());
    EXPECT_TRUE(button.GotoState(4, true, true));
    EXPECT_EQ(button.GetTime(), 4000u);
    EXPECT_TRUE(button.IsPlaying());
    // A check box's states 6 to 11 have no segment in a plain button.
    EXPECT_FALSE(button.GotoState(7, true, true));
    EXPECT_EQ(button.GetTime(), 4000u);
    EXPECT_TRUE(check.GotoState(7, true, false));
    EXPECT_EQ(check.GetTime(), 7000u);
}

TEST_F(ButtonTest, CopiesTakeTheWholeTableOfStateFrames) {
    // The twelve entries get different values, 100 to 111, so a missed or misplaced one shows,
    // including those a plain button has no state for.
    for (uint32_t i = 0; i < 12; ++i) check.m_StateFrames[i] = 100 + i;
    quarn::CheckBox copy;
    copy.CopyFrom(check);
    EXPECT_EQ(copy.m_StateFrames, check.m_StateFrames);
    quarn::Cursor cursor;
    cursor.m_Properties = {-4, -2};
    quarn::Cursor cursorCopy;
    cursorCopy.CopyFrom(cursor);
    EXPECT_EQ(cursorCopy.m_Properties.m_sX, -4);
    EXPECT_EQ(cursorCopy.m_Properties.m_sY, -2);
}

// The stored offset is the hot spot negated, so it is added to the pointer's place: 30 - 4 = 26
// and 40 - 2 = 38. The pointer and the offset each have their own matrix level, and depth 0 at the
// end shows that both were popped.
TEST_F(ButtonTest, ACursorIsDrawnAtThePointerLessItsHotSpot) {
    DrawSetup draw;
    quarn::Cursor cursor;
    cursor.m_Properties = {-4, -2};  // loaded from the hot spot (4, 2)
    page.PushCursor(&cursor, true);
    // Cleared after the cursor is pushed, so that the recorded calls are those of the drawing
    // alone.
    draw.matrices.Clear();
    page.DrawPointer(quarn::PagePointer{30, 40, nullptr});
    ASSERT_GE(draw.matrices.m_Calls.size(), 4u);
    EXPECT_EQ(draw.matrices.m_Calls[0], "Push");
    EXPECT_EQ(draw.matrices.m_Calls[1], "Translate 30 40 0");
    EXPECT_EQ(draw.matrices.m_Calls[2], "Push");
    EXPECT_EQ(draw.matrices.m_Calls[3], "Translate -4 -2 0");
    EXPECT_EQ(draw.matrices.m_iDepth, 0);
    // The cursor is a local and the page outlives it, so it has to come off the page before the
    // test ends.
    EXPECT_EQ(page.PopCursor(), &cursor);
}

// Reaching the end counts as the end: 250 + 50 = 300 stops the instance, while 250 + 40 = 290
// leaves it playing.
TEST_F(ButtonTest, AnInstanceStopsOnTheTickThatReachesItsSegmentEnd) {
    for (uint32_t step : {50u, 40u}) {
        quarn::ButtonInstance instance;
        instance.m_InstanceLink.SetEnds(nullptr, &button);
        instance.m_uiStateEnd = 300;
        instance.m_TimeState.m_uiTime = 250;
        instance.m_TimeState.m_uiPlaying = 1;
        instance.Tick(0, step, false);
        EXPECT_EQ(instance.m_TimeState.m_uiPlaying != 0, step == 40u) << step;
    }
}

// A change of the element's flags picks a state, and both the instance and the button it shows
// move to that state's start: selected is state 3 at 3000, ending at 4000, and disabled is state 2
// at 2000.
TEST_F(ButtonTest, AnInstanceFollowsItsElementsLook) {
    Focusable* start = addButton(page, button, "start");
    auto* instance = static_cast<quarn::ButtonInstance*>(start->GetWidget());
    start->SetSelected(0, true);
    EXPECT_EQ(button.GetTime(), 3000u);
    EXPECT_EQ(instance->m_TimeState.m_uiTime, 3000u);
    EXPECT_EQ(instance->m_uiStateEnd, 4000u);
    start->SetEnabledFlag(false);
    EXPECT_EQ(instance->m_TimeState.m_uiTime, 2000u);

    // A check-box instance over a plain button: checked looks are 6 to 11,
    // which the button does not have; its time stays where it was.
    auto* box = addButton<quarn::CheckBoxInstance, quarn::Checkable>(page, button, "box");
    box->SetChecked(true);
    EXPECT_EQ(box->GetVisualState(), 6);
    // 2000 is what the disabled look of the first element left behind; asking for state 6 did not
    // move it.
    EXPECT_EQ(button.GetTime(), 2000u);
}

TEST_F(ButtonTest, KeysPressValidateAndCancelThroughThePage) {
    Focusable* start = addButton(page, button, "start");
    main.stack.PushPage(&page, 1, 0);
    // Keys go to the focused element of their slot, so the page must be on the stack and the focus
    // set before the first press.
    page.SetFocus(0, start);
    std::vector<std::string> log;
    auto* handler = new RecordingEventHandler(log);
    handler->m_Names = {{idOf("start"), "start"}};
    start->AddEventHandler(handler);

    quarn::ButtonEvent press;
    press.m_uiCode = kEnter;
    press.m_ucSlot = 0;
    EXPECT_TRUE(main.stack.DispatchButtonDown(press));
    EXPECT_TRUE(start->IsPressed(0));
    EXPECT_EQ(page.m_aFocus[0].m_pPressed, start);
    // A repeat of the held key: the page refuses the press, the button
    // still answers true.
    quarn::ButtonEvent repeat = press;
    repeat.m_uiRepeatCount = 2;
    quarn::FocusRequest request;
    // The widget is called directly, not through the stack, so that the request it fills in can be
    // read.
    EXPECT_TRUE(start->GetWidget()->OnButtonDown(start, repeat, &request));
    EXPECT_EQ(request.m_ucFlags & quarn::FocusRequest::kCaptureChange, 0);
    EXPECT_TRUE(main.stack.DispatchButtonUp(press));
    EXPECT_FALSE(start->IsPressed(0));
    EXPECT_EQ(page.m_aFocus[0].m_pPressed, nullptr);
    quarn::ButtonEvent cancel = press;
    cancel.m_uiCode = kEscape;
    main.stack.DispatchButtonDown(cancel);
    main.stack.DispatchButtonUp(cancel);
    // The button up is logged before its outcome, and the key decides which outcome follows:
    // validate for Enter, cancel for Escape.
    EXPECT_EQ(log, (std::vector<std::string>{"start button up", "start validate", "start button up", "start cancel"}));
}

TEST_F(ButtonTest, APointerReleaseOutsideAsksForAPointerRefresh) {
    Focusable* start = addButton(page, button, "start", 10, 10);
    main.stack.PushPage(&page, 1, 0);
    quarn::PointerEvent at{0, 15, 15, 0, 0};
    // The element starts at 10, 10, so 15, 15 falls on it and 90, 90 does not. The move comes
    // before the press so that the element is hovered first.
    main.stack.DispatchPointerMove(at);
    ASSERT_TRUE(start->IsMouseOver(0));
    at.m_uiButton = 1;
    EXPECT_TRUE(main.stack.DispatchPointerDown(at));
    EXPECT_TRUE(start->IsPressed(0));
    // Dragged out while held: the pointer stays captured, hover goes.
    quarn::PointerEvent away{0, 90, 90, 0, 0};
    main.stack.DispatchPointerMove(away);
    EXPECT_FALSE(start->IsMouseOver(0));
    quarn::FocusRequest request;
    away.m_uiButton = 1;
    EXPECT_TRUE(start->GetWidget()->OnPointerUp(start, away, &request));
    // The flags are compared whole, so the release outside may ask for the refresh and nothing
    // else.
    EXPECT_EQ(request.m_ucFlags, quarn::FocusRequest::kRefreshPointers);
    EXPECT_EQ(page.GetFocus(0), nullptr);  // no validation, no focus
}

}  // namespace
