// Areas and elements on their timelines: ticks, times and frames, the frame
// rate, keyframe evaluation and keyframe actions, and drawing around the
// handler walks.
#include <gtest/gtest.h>

#include "tests/kit/Kit.h"
#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"
#include "ui/core/Core.h"

using namespace widgetstest;
using uiwidgetskit::value;

namespace {

// Drives areas and elements through time and watches what reaches the widgets, keyframe actions,
// handlers and the display. A tick or a set time moves the area's clock, the clock gives the
// frame, and the elements pick the keyframes around that time and pass a blend to their widget.
// Recording widgets and logs capture each step so that order and arguments can be compared.
// Several tests first set the time without an update, which places the clock without running any
// action.
class TimelineTest : public ::testing::Test {
protected:
    TimelineTest() { quarn::CompleteRegistration(); }
};

TEST_F(TimelineTest, ANewAreaPlaysVisibleAtTimeZeroBeforeItsFirstFrame) {
    quarn::Area area;
    EXPECT_EQ(area.GetTime(), 0u);
    // Frame -1 lies before the first frame, so even the first tick, which arrives at frame 0,
    // counts as a change of frame.
    EXPECT_EQ(area.GetFrame(), -1);
    EXPECT_TRUE(area.IsPlaying());
    EXPECT_TRUE(area.IsVisible());
    EXPECT_EQ(area.GetFrameDuration(), 100);
    EXPECT_EQ(area.GetStaticBoundingBox(), uiwidgetskit::rect(0, 100, 0, 100));
    // Follows from the duration: 1000 / 100 = 10.
    EXPECT_EQ(area.GetFrameRate(), 10);
}

TEST_F(TimelineTest, TicksMoveTimeAndFramesAndTellTheElementsWhetherTheFrameChanged) {
    quarn::Area area;
    RecordingWidget* widget = nullptr;
    area.AddElement(element({0}, &widget));
    struct Row {
        uint32_t time;
        int32_t frame;
        // The frame is the time divided by 100 and cut: 40 and 80 are both in frame 0, 120 is in
        // frame 1. The first row is a change because the area came from frame -1.
        bool changed;
    } rows[] = {{40, 0, true}, {80, 0, false}, {120, 1, true}};
    for (const Row& row : rows) {
        area.Tick(40);
        EXPECT_EQ(area.GetTime(), row.time);
        EXPECT_EQ(area.GetFrame(), row.frame);
        ASSERT_FALSE(widget->m_Ticks.empty());
        EXPECT_EQ(widget->m_Ticks.back().changed, row.changed) << row.time;
        EXPECT_EQ(widget->m_Ticks.back().step, 40u);
    }
    // Only a change of the flag reaches the widgets.
    area.SetPlaying(true, false);
    // The area was playing already, so asking for the same again records nothing.
    EXPECT_TRUE(widget->m_Playing.empty());
    // Stopped: the step still reaches the elements, the clock stands.
    area.SetPlaying(false, false);
    EXPECT_EQ(widget->m_Playing, std::vector<bool>{false});
    area.Tick(40);
    EXPECT_EQ(area.GetTime(), 120u);
    EXPECT_EQ(area.GetFrame(), 1);
    // The widget still gets the full step of 40, but with the unmoved time of 120 and no change of
    // frame.
    EXPECT_EQ(widget->m_Ticks.back().time, 120u);
    EXPECT_EQ(widget->m_Ticks.back().step, 40u);
    EXPECT_FALSE(widget->m_Ticks.back().changed);
}

TEST_F(TimelineTest, SetTimeReportsAnUpdateOnlyWhenTheFrameChanges) {
    quarn::Area area;
    RecordingWidget* widget = nullptr;
    area.AddElement(element({0}, &widget));
    // 250 falls in frame 2, which covers 200 to 299, so the 299 that follows is no change.
    area.SetTime(250, true, false);
    EXPECT_EQ(area.GetFrame(), 2);
    EXPECT_TRUE(widget->m_Times.back().changed);
    area.SetTime(299, true, false);
    EXPECT_FALSE(widget->m_Times.back().changed);
    // Without update the frame stays as it was.
    area.SetTime(990, false, false);
    // The time 990 belongs to frame 9, but with the second argument false the frame is not worked
    // out again.
    EXPECT_EQ(area.GetFrame(), 2);
}

TEST_F(TimelineTest, FrameRatesOutsideTheRangeNeverLeaveAZeroDuration) {
    kit::DbgCapture capture;
    quarn::Area area;
    const quarn::PropertyKey key(quarn::PropertyId::FRAME_RATE);
    // The duration is stored in whole milliseconds, 1000 / 30 = 33, and 1000 / 33 gives the 30
    // read back.
    area.SetProperty(key, value(30).Get(), 1);
    EXPECT_EQ(area.GetFrameDuration(), 33);
    EXPECT_EQ(area.GetIntProperty(key), 30);
    for (int rate : {0, 5000, -3}) {
        // A new area for each bad rate, so the expected 100 is not the 33 left by the good rate
        // above.
        quarn::Area other;
        other.SetProperty(key, value(rate).Get(), 1);
        EXPECT_EQ(other.GetFrameDuration(), 100) << rate;
        other.SetFrameRate(rate);
        EXPECT_EQ(other.GetFrameDuration(), 100) << rate;
        other.Tick(50);  // no division by zero
    }
    // A zero duration is refused and the last good one stays, which keeps later divisions by the
    // duration possible.
    area.SetFrameDuration(0);
    EXPECT_EQ(area.GetFrameDuration(), 33);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "outside 1..1000"));

    // Result 0 accepts the rate, 1 replaces it and 2 adjusts it to one that whole milliseconds can
    // express.
    struct Check {
        int rate;
        int fallback;  // 0: none
        int result;
        const char* message;
    } checks[] = {
        {30, 0, 0, ""},
        {300, 0, 2, "adjusted to '333'"},
        {600, 0, 2, "adjusted to '1000'"},
        {0, 0, 1, "replaced with '10'"},
        {1001, 0, 1, "replaced with '10'"},
        {1001, 25, 1, "replaced with '25'"},
        {0, 2000, 1, "replaced with '10'"},
    };
    // 300 gives 3 ms, which is a rate of 333, and 600 gives 1 ms, a rate of 1000. 30 survives the
    // round trip unchanged. A rate out of range takes the fallback, or 10 when there is none or
    // when the fallback, like 2000, is out of range too.
    for (const Check& c : checks) {
        auto proposed = value(c.rate);
        auto fallback = value(c.fallback);
        quarn::String message;
        // A row with fallback 0 passes a null pointer, not a value of 0.
        EXPECT_EQ(area.CheckFrameRate(proposed.Get(), nullptr, 1, c.fallback ? fallback.Get() : nullptr, &message),
                  c.result)
            << c.rate;
        // An empty expected text is found at position 0 of any message, so the first row does not
        // check the wording.
        EXPECT_NE(message.find(c.message), quarn::String::npos) << c.rate << ": " << message;
    }
}

// The evaluation of keyframes at frames 0, 10 and 20 (100 ms frames), the
// segment to frame 10 of type 3.
TEST_F(TimelineTest, KeyframeEvaluationBlendsBetweenTheKeyframesAroundTheTime) {
    quarn::Element e;
    auto* widget = new RecordingWidget();
    e.SetWidget(widget);
    // The second argument is the interpolation type. The three differ, so the rows below can tell
    // which keyframe the type was taken from.
    quarn::Keyframe* k0 = keyframe(0, 1);
    quarn::Keyframe* k10 = keyframe(10, 3);
    quarn::Keyframe* k20 = keyframe(20, 5);
    for (quarn::Keyframe* k : {k0, k10, k20}) e.InsertKeyframe(k);
    struct Row {
        // The type comes from the keyframe being approached: 3 from k10, then 5 from k20. 550 of
        // the 1000 ms between k0 and k10 gives 0.55. Past the last keyframe both ends are k20,
        // with type 0.
        uint32_t time;
        int32_t index;
        float t;
        int32_t type;
        quarn::Keyframe* from;
        quarn::Keyframe* to;
    } rows[] = {
        {0, 0, 0.0f, 3, k0, k10},
        {550, 0, 0.55f, 3, k0, k10},
        {1000, 1, 0.0f, 5, k10, k20},
        {5000, 2, 0.0f, 0, k20, k20},
    };
    for (const Row& row : rows) {
        e.EvaluateKeyframes(row.time, 0, 100, false);
        EXPECT_EQ(e.GetCurrentKeyframe(), row.index) << row.time;
        const quarn::KeyframeBlend& b = widget->m_Blends.back();
        EXPECT_FLOAT_EQ(b.m_fT, row.t) << row.time;
        EXPECT_EQ(b.m_iInterpolationType, row.type) << row.time;
        EXPECT_EQ(b.m_pFrom, row.from->m_pState) << row.time;
        EXPECT_EQ(b.m_pTo, row.to->m_pState) << row.time;
    }
    // The same time again does nothing, whatever the fire flag.
    const size_t blends = widget->m_Blends.size();
    // The last row already evaluated 5000, so this call repeats it and must add no blend.
    e.EvaluateKeyframes(5000, 0, 100, true);
    EXPECT_EQ(widget->m_Blends.size(), blends);
}

TEST_F(TimelineTest, BeforeTheFirstKeyframeNothingMovesAndNothingDraws) {
    RecordingWidget* widget = nullptr;
    quarn::Element* e = element({5, 10}, &widget);
    // 100 ms is frame 1, ahead of the first keyframe at frame 5. The index stays -1, and drawing
    // depends on there being a current keyframe.
    e->EvaluateKeyframes(100, 0, 100, true);
    EXPECT_EQ(e->GetCurrentKeyframe(), -1);
    EXPECT_TRUE(widget->m_Blends.empty());
    e->Draw();
    EXPECT_EQ(widget->m_iDraws, 0);
    // This element never joined an area, so the test deletes it itself.
    delete e;
}

TEST_F(TimelineTest, KeyframesOfEqualFramesKeepTheirInsertionOrderAndTheLaterOneWins) {
    quarn::Element e;
    e.SetWidget(new RecordingWidget());
    quarn::Keyframe* a = keyframe(10);
    quarn::Keyframe* b = keyframe(5);
    quarn::Keyframe* c = keyframe(10);
    quarn::Keyframe* d = keyframe(0);
    // Inserted as 10, 5, 10, 0 and sorted to 0, 5, 10, 10, with a still ahead of c.
    for (quarn::Keyframe* k : {a, b, c, d}) EXPECT_TRUE(e.InsertKeyframe(k));
    ASSERT_EQ(e.GetKeyframeCount(), 4u);
    EXPECT_EQ(e.m_Keyframes[0], d);
    EXPECT_EQ(e.m_Keyframes[1], b);
    EXPECT_EQ(e.m_Keyframes[2], a);
    EXPECT_EQ(e.m_Keyframes[3], c);
    EXPECT_EQ(a->GetOwner(), &e);
    // 1000 ms is frame 10, where both a and c sit; the search returns the last of them, c at index
    // 3.
    EXPECT_EQ(e.FindKeyframeIndexAt(1000, 100), 3);
    // Removal returns the keyframe and clears its owner, which leaves the caller to delete it. A
    // second removal finds nothing and returns null.
    EXPECT_EQ(e.RemoveKeyframe(b), b);
    EXPECT_EQ(b->GetOwner(), nullptr);
    EXPECT_EQ(e.RemoveKeyframe(b), nullptr);
    delete b;
}

TEST_F(TimelineTest, AnElementRefusesThe2048thKeyframeSoNoIndexWraps) {
    kit::DbgCapture capture;
    quarn::Element e;
    // Asserts on each insertion, as the refusal below means something only when the element is
    // exactly full.
    for (uint32_t i = 0; i < quarn::Element::kMaxKeyframes; ++i) ASSERT_TRUE(e.InsertKeyframe(keyframe(0)));
    quarn::Keyframe* extra = keyframe(1);
    EXPECT_FALSE(e.InsertKeyframe(extra));
    // A refused keyframe gets no owner and stays with the caller, hence the delete below.
    EXPECT_EQ(extra->GetOwner(), nullptr);
    EXPECT_EQ(e.GetKeyframeCount(), 2047u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "at most 2047 keyframes"));
    delete extra;
    // The last index still reads back as itself.
    e.SetWidget(new RecordingWidget());
    // All 2047 keyframes are at frame 0, so time 0 selects the last one, at index 2046.
    e.EvaluateKeyframes(0, 0, 100, false);
    EXPECT_EQ(e.GetCurrentKeyframe(), 2046);
}

TEST_F(TimelineTest, StepWindowsRunTheKeyframesTheyPassIncludingBothEnds) {
    quarn::Area area;
    quarn::Element* e = element({});
    std::vector<int> ran;
    std::vector<int32_t> times;
    for (int frame : {1, 2, 3}) {
        quarn::Keyframe* k = keyframe(frame);
        // The frame is captured by value because the action runs after the loop variable is gone;
        // the two lists are shared by reference.
        onKeyframe(k, [&ran, &times, frame](quarn::EventParams* p) {
            ran.push_back(frame);
            times.push_back(p->m_iKeyframeTime);
        });
        e->InsertKeyframe(k);
    }
    area.AddElement(e);
    // Placing the clock without an update runs no action, and SetFrame then brings the frame in
    // line with the time. The tick therefore starts from a consistent 100 ms and frame 1.
    area.SetTime(100, false, false);
    area.SetFrame(1);
    area.Tick(100);  // 100..200, frame 1 -> 2
    // The window includes both its start at 100 and its end at 200; the keyframe at 300 is
    // outside.
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(times, (std::vector<int32_t>{100, 200}));
    ran.clear();
    // Going back to frame -1 makes the next set time a change of frame. Frame 2 holds 250, so that
    // keyframe runs, while frame 1 is not caught up on.
    area.SetFrame(-1);
    area.SetTime(250, true, false);  // step 0: the keyframe whose frame holds the time
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST_F(TimelineTest, AnActionThatJumpsTheAreaStopsTheRestOfTheStep) {
    quarn::Area area;
    quarn::Element* e = element({0});
    std::vector<int> ran;
    quarn::Keyframe* jump = keyframe(1);
    // Jumps from inside the area's own tick, while the element is still walking the keyframes of
    // that step.
    onKeyframe(jump, [&](quarn::EventParams*) {
        ran.push_back(1);
        area.SetTime(0, true, false);
    });
    quarn::Keyframe* later = keyframe(2);
    onKeyframe(later, [&](quarn::EventParams*) { ran.push_back(2); });
    e->InsertKeyframe(jump);
    e->InsertKeyframe(later);
    area.AddElement(e);
    area.SetTime(100, false, false);
    // The step covers 100 to 200 and would reach both actions. The first one sends the area to 0,
    // so the second must not run.
    area.Tick(100);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    // Index 0 is the keyframe of the time jumped to. The interrupted step must not write its own
    // later index over it.
    EXPECT_EQ(e->GetCurrentKeyframe(), 0);
}

TEST_F(TimelineTest, HiddenAreasAndTransparentElementsStillRunTheirEventsAndHandlers) {
    uiwidgetskit::DrawSetup setup;
    std::vector<std::string> log;
    quarn::Area area;
    RecordingWidget* widget = nullptr;
    quarn::Element* e = element({0}, &widget);
    area.AddElement(e);
    // Evaluates the keyframe at frame 0. Without a current keyframe the element would not draw at
    // all, and the checks on drawing would prove nothing.
    area.SetTime(0, true, false);
    onEvent(area.m_Caller, 1, [&](quarn::EventParams*) { log.push_back("area 1"); });
    onEvent(area.m_Caller, 2, [&](quarn::EventParams*) { log.push_back("area 2"); });
    onEvent(e->m_Caller, 1, [&](quarn::EventParams*) { log.push_back("element 1"); });
    onEvent(e->m_Caller, 2, [&](quarn::EventParams*) { log.push_back("element 2"); });
    area.AddHandler(new LogAreaHandler(log, "area"));
    e->AddDrawHandler(new LogDrawHandler(log, "element"));

    // A hidden area still raises its own events and calls its handlers, but the walk over its
    // elements is left out, so no element entry appears.
    area.SetVisible(false, false);
    area.Draw();
    EXPECT_EQ(log, (std::vector<std::string>{"area 1", "area before", "area 2", "area after"}));
    EXPECT_EQ(widget->m_iDraws, 0);

    log.clear();
    area.SetVisible(true, false);
    // An alpha of 0 makes all below it transparent. The element's events and handlers run in their
    // places between those of the area, and just the widget's drawing is skipped.
    setup.display->PushColor(uiwidgetskit::rgba(255, 255, 255, 0));
    area.Draw();
    setup.display->PopColor();
    EXPECT_EQ(log, (std::vector<std::string>{"area 1", "area before", "element 1", "element before", "element 2",
                                             "element after", "area 2", "area after"}));
    EXPECT_EQ(widget->m_iDraws, 0);
    // With the colour popped the widget draws. Of the three draws so far the hidden one makes no
    // matrix calls, so two groups are expected below.
    area.Draw();
    EXPECT_EQ(widget->m_iDraws, 1);
    // The static box moves the elements by its top left, pushed and popped once.
    EXPECT_EQ(setup.matrices.m_Calls, (std::vector<std::string>{"Push", "Translate 0 0 0", "Pop", "Push",
                                                                "Translate 0 0 0", "Pop"}));
}

TEST_F(TimelineTest, BoundsComeFromTheStaticBoxOrTheElementsAndTheBoxTypeSwitchesBetweenThem) {
    quarn::Area area;
    const quarn::PropertyKey boxType(quarn::PropertyId::BOUNDING_BOX_TYPE);
    // True selects the dynamic box, the union of the elements; there are none yet, so it is empty.
    area.SetProperty(boxType, value(true).Get(), 1);
    EXPECT_TRUE(area.IsBoundingBoxDynamic());
    EXPECT_EQ(area.GetRect(true), uiwidgetskit::rect(0, 0, 0, 0));
    // Without elements the union is empty: the default box comes back.
    area.SetProperty(boxType, value(false).Get(), 1);
    EXPECT_EQ(area.GetStaticBoundingBox(), uiwidgetskit::rect(0, 100, 0, 100));
    // Once the static box is gone, the bounds come from the elements.
    area.ClearStaticBoundingBox();
    RecordingWidget* widget = nullptr;
    area.AddElement(element({0}, &widget));
    // The cast is unchecked and relies on the kit giving this widget a rect state.
    static_cast<quarn::RectState*>(widget->GetCurrentState())->m_Rect = uiwidgetskit::rect(10, 20, 10, 30);
    // With false the origin is part of the bounds, so they start at 0, 0; with true they fit
    // tightly around the element.
    EXPECT_EQ(area.GetRect(false), uiwidgetskit::rect(0, 20, 0, 30));
    EXPECT_EQ(area.GetRect(true), uiwidgetskit::rect(10, 20, 10, 30));
}

TEST_F(TimelineTest, ElementsJoinTheAreaAsTheirOwnerUnlessTheSourceAreaHoldsThem) {
    quarn::Area source;
    source.SetSourceId(quarn::Id(7));
    quarn::Area copy;
    copy.SetSourceId(quarn::Id(7));
    quarn::Element* shared = element({0});
    // Sets the owner by hand; the element is not in the source's own list.
    shared->m_pOwner = &source;
    // The owner's Id now equals the copy's source Id, which marks the element as held by the
    // source area. Adding it to the copy then leaves its owner alone.
    source.m_Id = quarn::Id(7);
    copy.AddElement(shared);
    EXPECT_EQ(shared->GetOwner(), &source);
    quarn::Element* own = element({0});
    // An element without an owner takes the area it is inserted into. Index 0 puts it ahead of the
    // shared one.
    copy.InsertElement(own, 0);
    EXPECT_EQ(own->GetOwner(), &copy);
    EXPECT_EQ(copy.GetElementIndex(own), 0);
    EXPECT_TRUE(copy.RemoveElement(own));
    EXPECT_EQ(own->GetOwner(), nullptr);
    EXPECT_FALSE(copy.RemoveElement(own));
    // Removal cleared the owner and took the element out of the area, so the test has to delete
    // it.
    delete own;
    // Leaving the copy does not touch an owner that the copy never set. The element is removed
    // before it is deleted, so the copy holds no pointer to it.
    EXPECT_TRUE(copy.RemoveElement(shared));
    EXPECT_EQ(shared->GetOwner(), &source);
    delete shared;
}

}  // namespace
