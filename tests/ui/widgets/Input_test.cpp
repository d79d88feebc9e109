// Input routing: which pages of a stack see an event, what the page hands
// to its elements, and how the elements' focus requests are carried out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/UiWidgetsKit.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/PageStack.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/Widget.h"

namespace {

using namespace uiwidgetskit;
using Log = std::vector<std::string>;
using quarn::ButtonEvent;
using quarn::Focusable;
using quarn::Page;
using quarn::PointerEvent;

// Sends button and pointer events into a page stack and checks which pages and elements are told,
// through a log of strings, and where focus, press, hover and pointer capture end up. The usual
// course is to push one or two pages, focus an element, clear the log and dispatch; some tests
// call a page's own handling directly to look at the focus request it hands outward. An event
// names the slot it comes from, and each page keeps its focus record by slot.
ButtonEvent key(uint32_t code, uint8_t slot = 0, uint16_t subCode = 0) {
    ButtonEvent event;
    event.m_uiCode = code;
    event.m_usSubCode = subCode;
    event.m_ucSlot = slot;
    return event;
}

// PointerEvent is filled by position, with the button ahead of the coordinates, so the arguments
// change places here.
PointerEvent pointer(short x, short y, uint32_t button = 0, uint8_t slot = 0) {
    return PointerEvent{button, x, y, slot, 0};
}

class InputTest : public ::testing::Test {
protected:
    // Both pages cover the same square; a test that needs them apart sets new boxes. Slot 0 is
    // made a pointer slot, since a slot that is not one has its pointer events dropped.
    InputTest() {
        for (Page* page : {&bottom, &top}) page->SetStaticBoundingBox(rect(0, 100, 0, 100));
        bottom.m_Id = idOf("bottom");
        top.m_Id = idOf("top");
        button.SetFrameDuration(100);
        stack().SetPointerSlot(0, true);
    }
    quarn::PageStack& stack() { return main.stack; }

    WidgetSetup setup;
    MainStack main;
    // One button area, shown by each element that addButton makes from it.
    quarn::Button button;
    Page bottom;
    Page top;
    Log log;
};

TEST_F(InputTest, EventsOfInactiveSlotsAreDropped) {
    recordPage(bottom, log, "bottom");
    stack().PushPage(&bottom, 1, 0);
    log.clear();
    EXPECT_FALSE(stack().DispatchButtonDown(key(kEnter, 1)));
    EXPECT_FALSE(stack().DispatchButtonDown(key(kEnter, 0xFF)));  // the blank record's slot
    stack().SetSlotActive(1, true);
    EXPECT_FALSE(stack().DispatchPointerDown(pointer(5, 5, 1, 1)));  // not a pointer slot
    EXPECT_FALSE(stack().DispatchButtonDown(key(kEnter, 1)));
    // Of the four events only the last finds slot 1 active and of the right kind. It reaches the
    // page's handler and still answers false, as the page has no element to take it.
    EXPECT_EQ(log, (Log{"bottom button down 13"}));
    EXPECT_EQ(stack().GetPointerPosition(0xFF).m_sX, -32768);
}

TEST_F(InputTest, APageWithoutFocusablesLetsEventsFallThroughUnlessExclusive) {
    Focusable* start = addButton(bottom, button, "start");
    recordPage(bottom, log, "bottom");
    recordPage(top, log, "top");
    stack().PushPage(&bottom, 1, 0);
    bottom.SetFocus(0, start);
    // The second argument decides: pushed with 0 the upper page lets the event on to the page
    // below, pushed with 1 it ends the walk even though it has nothing to focus.
    stack().PushPage(&top, 0, 0);
    log.clear();
    EXPECT_TRUE(stack().DispatchButtonDown(key(kEnter)));
    EXPECT_EQ(log, (Log{"top button down 13", "bottom button down 13"}));
    EXPECT_TRUE(start->IsPressed(0));
    stack().DispatchButtonUp(key(kEnter));

    stack().PopPage(0, 0);
    stack().PushPage(&top, 1, 0);
    log.clear();
    EXPECT_FALSE(stack().DispatchButtonDown(key(kEnter)));
    EXPECT_EQ(log, (Log{"top button down 13"}));
}

TEST_F(InputTest, AnInvisiblePageIsSkippedButStillStopsTheWalk) {
    Focusable* start = addButton(bottom, button, "start");
    addButton(top, button, "cover");
    recordPage(bottom, log, "bottom");
    recordPage(top, log, "top");
    stack().PushPage(&bottom, 1, 0);
    bottom.SetFocus(0, start);
    stack().PushPage(&top, 0, 0);
    top.SetVisible(false, false);
    log.clear();
    // The hidden page has an element, so the walk ends there: neither its own handler nor the page
    // below hears of the key.
    EXPECT_FALSE(stack().DispatchButtonDown(key(kEnter)));
    EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, AReleaseOfAnotherKeyOnlyTellsTheFocusedElement) {
    Focusable* start = addButton(bottom, button, "start");
    stack().PushPage(&bottom, 1, 0);
    bottom.SetFocus(0, start);
    auto* handler = new RecordingEventHandler(log);
    handler->m_Names = {{idOf("start"), "start"}};
    start->AddEventHandler(handler);
    struct Case {
        ButtonEvent press, release;
        bool reaches;
    } cases[] = {
        {key(kEnter), key(kEscape), false},
        {key(0, 0, 7), key(0, 0, 8), false},  // code 0: the sub-code must match too
        {key(0, 0, 7), key(0, 0, 7), true},
    };
    for (const Case& c : cases) {
        log.clear();
        // The press is written by hand into the slot's record, so each case can pair a press with
        // a release of its choice without a real button press.
        bottom.m_aFocus[0].m_pPressed = start;
        bottom.m_aFocus[0].m_PressEvent = c.press;
        quarn::FocusRequest outer;
        const bool taken = bottom.OnButtonUp(c.release, outer);
        EXPECT_EQ(log, (Log{"start button up"}));
        EXPECT_FALSE(taken);
        // A matching release reaches the element, which (with no key it
        // knows) answers false and keeps its press.
        EXPECT_EQ(bottom.m_aFocus[0].m_pPressed, start) << c.reaches;
        bottom.m_aFocus[0].m_pPressed = nullptr;
    }
}

TEST_F(InputTest, APointerPressOnAnElementAnotherSlotHoldsIsRefused) {
    stack().SetSlotActive(1, true);
    stack().SetPointerSlot(1, true);
    Focusable* start = addButton(bottom, button, "start", 10, 10);
    stack().PushPage(&bottom, 1, 0);
    // Both slots may hover over one element, and a move answers false even when it sets the hover.
    EXPECT_FALSE(stack().DispatchPointerMove(pointer(15, 15, 0, 0)));
    EXPECT_FALSE(stack().DispatchPointerMove(pointer(15, 15, 0, 1)));
    ASSERT_EQ(bottom.GetHovered(0), start);
    ASSERT_EQ(bottom.GetHovered(1), start);
    EXPECT_TRUE(stack().DispatchPointerDown(pointer(15, 15, 1, 0)));
    EXPECT_EQ(bottom.m_aFocus[0].m_pPointerCapture, start);
    // Slot 0 already has the element captured, so slot 1's press is refused and its record stays
    // empty.
    EXPECT_FALSE(stack().DispatchPointerDown(pointer(15, 15, 1, 1)));
    EXPECT_EQ(bottom.m_aFocus[1].m_pPointerCapture, nullptr);
    EXPECT_TRUE(stack().DispatchPointerUp(pointer(15, 15, 1, 0)));
    EXPECT_EQ(bottom.GetFocus(0), start);  // a click focuses and validates
}

TEST_F(InputTest, MovingFromPageToPageSendsTheLeaveBeforeTheEnter) {
    // Together with the box below this leaves a gap from 50 to 60, where x = 55 lies on neither
    // page.
    bottom.SetStaticBoundingBox(rect(0, 50, 0, 100));
    top.SetStaticBoundingBox(rect(60, 100, 0, 100));
    recordPage(bottom, log, "bottom");
    recordPage(top, log, "top");
    stack().PushPage(&bottom, 1, 0);
    stack().PushPage(&top, 0, 0);
    stack().DispatchPointerMove(pointer(10, 10));
    log.clear();
    stack().DispatchPointerMove(pointer(70, 10));
    EXPECT_EQ(log, (Log{"bottom leave 0 70,10", "top enter 0 70,10"}));
    log.clear();
    stack().DispatchPointerMove(pointer(55, 10));  // between the two
    EXPECT_EQ(log, (Log{"top leave 0 55,10"}));
}

TEST_F(InputTest, AFocusRequestFromAnEmbeddedPageFocusesTheRootsElementFirst) {
    Page inner;
    inner.SetStaticBoundingBox(rect(0, 100, 0, 100));
    Focusable* deep = addButton(inner, button, "deep", 20, 20);
    addButton(inner, button, "other", 50, 50);
    auto* instance = new quarn::PageInstance();
    instance->SetCurrentState(new quarn::RectState());
    instance->m_InstanceLink.SetEnds(nullptr, &inner);
    auto* host = addFocusable<quarn::PageFocusable>(bottom, "host", instance);
    // The link goes both ways: the instance shows the inner page, and the inner page knows the
    // element that hosts it.
    inner.SetHostFocusable(host);
    Focusable* start = addButton(bottom, button, "start");
    stack().PushPage(&bottom, 1, 0);
    bottom.SetFocus(0, start);

    // A click on the inner button: it asks for the focus (0x10); the inner
    // page hands the chain up and the root page focuses both.
    quarn::FocusRequest request;
    request.m_ucFlags = quarn::FocusRequest::kFocusMe;
    quarn::FocusRequest outer;
    // The inner page passes the request outward with its own element in the chain, and the root
    // then puts its host element in front. The finished chain reads from the root inwards, host
    // before deep, and start loses its selection.
    inner.ApplyFocusRequest(deep, request, outer, 0, nullptr, 0);
    EXPECT_NE(outer.m_ucFlags & quarn::FocusRequest::kFocusMe, 0);
    ASSERT_EQ(outer.m_Chain.size(), 1u);
    quarn::FocusRequest rootOuter;
    bottom.ApplyFocusRequest(host, outer, rootOuter, 0, nullptr, 0);
    ASSERT_EQ(rootOuter.m_Chain.size(), 2u);
    EXPECT_EQ(rootOuter.m_Chain[0], host);
    EXPECT_EQ(rootOuter.m_Chain[1], deep);
    EXPECT_EQ(bottom.GetFocus(0), host);
    EXPECT_EQ(inner.GetFocus(0), deep);
    EXPECT_FALSE(start->IsSelected(0));
    EXPECT_TRUE(deep->IsSelected(0));
}

TEST_F(InputTest, NavigationKeysMoveTheFocusAndRunCountsFollow) {
    Focusable* a = addButton(bottom, button, "a");
    Focusable* b = addButton(bottom, button, "b");
    link(a, quarn::kFocusDown, b);
    stack().PushPage(&bottom, 1, 0);
    bottom.SetFocus(0, a);
    // Reset after the first SetFocus, so that only the move from a to b is counted.
    quarn::UIRunCounts::Reset();
    EXPECT_TRUE(stack().DispatchButtonDown(key(kDown)));
    stack().DispatchButtonUp(key(kDown));
    EXPECT_EQ(bottom.GetFocus(0), b);
    // No link up from b: the move fails and the page hands it on.
    EXPECT_TRUE(stack().DispatchButtonDown(key(kUp)));
    EXPECT_EQ(bottom.GetFocus(0), b);
    EXPECT_TRUE(stack().DispatchButtonDown(key(kEnter)));
    EXPECT_TRUE(stack().DispatchButtonUp(key(kEnter)));
    const quarn::UIRunCounts& counts = quarn::UIRunCounts::Get();
    // Five dispatches: down and up of kDown, down of kUp, down and up of kEnter. The release of
    // kDown is the one not taken, which leaves 4.
    EXPECT_EQ(counts.m_uiDispatches, 5u);
    EXPECT_EQ(counts.m_uiDispatchesTaken, 4u);
    EXPECT_EQ(counts.m_uiFocusChanges, 1u);
    EXPECT_EQ(counts.m_uiValidations, 1u);
}

TEST_F(InputTest, AReentrantHandlerOfTheSameSlotAndKindRefuses) {
    Focusable* a = addButton(bottom, button, "a");
    stack().PushPage(&bottom, 1, 0);
    bottom.SetFocus(0, a);
    // Starts as true so that the false below can only come from the nested call.
    bool inner = true;
    // Calls back into the page from inside the page's own button handling. The nested call must
    // refuse, or handler and page would call each other without end. The outer call goes on and
    // still takes the key.
    struct Feedback : quarn::PageHandler {
        Page* page = nullptr;
        bool* result = nullptr;
        bool OnButtonDown(Page*, const ButtonEvent& e) override {
            quarn::FocusRequest request;
            *result = page->OnButtonDown(e, request);
            return false;
        }
    };
    auto* feedback = new Feedback();
    feedback->page = &bottom;
    feedback->result = &inner;
    bottom.AddHandler(feedback);
    EXPECT_TRUE(stack().DispatchButtonDown(key(kEnter)));
    EXPECT_FALSE(inner);
}

}  // namespace
