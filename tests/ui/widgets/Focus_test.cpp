// Focusable elements and page focus: masks and looks, the enabled state,
// neighbour search, radio groups, default focus, single global selection,
// covering, removal, and pages shown inside pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"
#include "ui/core/Core.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/PageStack.h"
#include "ui/widgets/detail/Widget.h"

namespace {

using namespace uiwidgetskit;
using quarn::Focusable;
using quarn::Page;
using quarn::PropertyId;
using quarn::PropertyKey;

// Runs focus changes on a page that has slots 0 and 1 active, and checks two records against each
// other: the page's focused element per slot and the element's own selected, pressed and hover
// masks. Setting, clearing, disabling, removing and covering have to keep the two in step, except
// that a covered page remembers its focus while the element is no longer selected. The later tests
// place pages inside pages, where one focus change runs down through the hosting element into the
// inner page, and where pages that contain themselves must not cause endless walks.
class FocusTest : public ::testing::Test {
protected:
    FocusTest() {
        // Slot 1 is switched on here, while slot 0 is used without any such call. Slot 2 stays
        // inactive, which the any-slot focus test relies on.
        main.stack.SetSlotActive(1, true);
        page.m_Id = idOf("page");
    }
    // Member order matters: destruction runs in reverse, so the page goes first, while the main
    // stack and the setup still exist.
    WidgetSetup setup;
    MainStack main;
    Page page;
};

TEST_F(FocusTest, MasksAnswerPerSlotAndForAnySlot) {
    Focusable* a = addFocusable(page, "a");
    a->SetSelected(3, true);
    a->SetSelected(5, true);
    // 0xFF asks whether any slot's bit is set. With bits 3 and 5 set it answers true, and the
    // count is 2.
    EXPECT_TRUE(a->IsSelected(0xFF));
    EXPECT_TRUE(a->IsSelected(3));
    EXPECT_FALSE(a->IsSelected(4));
    EXPECT_EQ(a->GetSelectedCount(), 2);
    // 255 has no bit: setting it changes nothing (and shifts nothing).
    a->SetPressed(0xFF, true);
    EXPECT_EQ(a->m_ucPressedMask, 0);
    EXPECT_FALSE(a->IsPressed(8));

    a->m_InputType = quarn::InputType(2);
    // An element bound to slot 2 refuses slot 0; the input type 0xFF opens it to the slots again.
    EXPECT_TRUE(a->CanTakeFocus(2));
    EXPECT_FALSE(a->CanTakeFocus(0));
    a->m_InputType = quarn::InputType(0xFF);
    EXPECT_TRUE(a->CanTakeFocus(0) && a->CanTakeFocus(7));
}

TEST_F(FocusTest, VisualStatesFollowTheFirstRowThatHolds) {
    Focusable* plain = addFocusable(page, "plain");
    auto* check = addFocusable<quarn::Checkable>(page, "check");
    plain->SetPressed(0, true);
    plain->SetMouseOver(1, true);
    // The press comes from slot 0 and the hover from slot 1: the look is shared by the slots, so
    // their masks are judged together.
    EXPECT_EQ(plain->GetVisualState(), 1);  // pressed wins over hover
    plain->SetEnabledFlag(false);
    EXPECT_EQ(plain->GetVisualState(), 2);  // disabled whatever the masks
    check->SetChecked(true);
    check->SetMouseOver(0, true);
    check->SetSelected(0, true);
    // State 11 is the value that the check box state table lists for "chkover_selected": checked,
    // hovered and selected together.
    EXPECT_EQ(check->GetVisualState(), 11);
}

TEST_F(FocusTest, EnabledIsItsOwnByteAndThePressedPropertyIsReadOnly) {
    Focusable* a = addFocusable(page, "a");
    a->SetBoolProperty(PropertyKey(PropertyId::ENABLED), false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(a->IsActive());  // the element's active bit is not the enabled state
    EXPECT_FALSE(a->CanTakeFocus(0));
    a->SetBoolProperty(PropertyKey(PropertyId::PRESSED), true);
    // The write through the property is ignored without an error; the mask stays empty.
    EXPECT_FALSE(a->IsPressed(0xFF));
    EXPECT_FALSE(a->Validate());
    EXPECT_FALSE(a->Cancel());
}

TEST_F(FocusTest, WritingSelectedFocusesAndWritingFalseDropsTheSlotsFocus) {
    Focusable* a = addFocusable(page, "a");
    // The SELECTED property is asked per slot, so the key carries the slot as a boxed InputType.
    // The RefPtr keeps that box alive while the keys use it.
    const quarn::RefPtr<quarn::AnonymousType> slot0(new quarn::SpecificType<quarn::InputType>(quarn::InputType(0)));
    a->SetBoolProperty(PropertyKey(PropertyId::SELECTED, slot0.Get()), true);
    EXPECT_EQ(page.GetFocus(0), a);
    EXPECT_TRUE(a->IsSelected(0));
    // Writing false clears the page's record as well as the element's bit; otherwise the page
    // would still name an element that is not selected.
    a->SetBoolProperty(PropertyKey(PropertyId::SELECTED, slot0.Get()), false);
    EXPECT_EQ(page.GetFocus(0), nullptr);
    EXPECT_FALSE(a->IsSelected(0));
}

TEST_F(FocusTest, FindNeighbourEndsOnARingOrALoopFurtherOn) {
    Focusable* first = addFocusable(page, "first");
    Focusable* b = addFocusable(page, "b");
    Focusable* c = addFocusable(page, "c");
    link(first, quarn::kFocusDown, b);
    link(b, quarn::kFocusDown, c);
    link(c, quarn::kFocusDown, first);
    b->SetEnabledFlag(false);
    // The walk goes on from the disabled element in the same direction: first to b, b to c.
    EXPECT_EQ(quarn::FindNeighbour(0, first, quarn::kFocusDown), c);  // skips the disabled neighbour
    for (Focusable* f : {first, b, c}) f->SetEnabledFlag(false);
    // With the whole ring disabled the walk has to end with null instead of circling.
    EXPECT_EQ(quarn::FindNeighbour(0, first, quarn::kFocusDown), nullptr);
    // first -> B -> C -> B: the walk never comes back to the first candidate.
    link(c, quarn::kFocusDown, b);
    // The walk now circles between b and c and never meets the starting element again, so
    // comparing with the start alone would not end it.
    EXPECT_EQ(quarn::FindNeighbour(0, first, quarn::kFocusDown), nullptr);
}

TEST_F(FocusTest, ValidatingARadioButtonUnchecksItsWholeGroupOnce) {
    // A 5 x 5 grid, each button linked to its four neighbours: following
    // every chain would take ages; each element is visited once.
    quarn::Radioable* grid[5][5];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            grid[r][c] = addFocusable<quarn::Radioable>(page, ("r" + std::to_string(r * 5 + c)).c_str());
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            if (r > 0) link(grid[r][c], quarn::kFocusUp, grid[r - 1][c]);
            if (r < 4) link(grid[r][c], quarn::kFocusDown, grid[r + 1][c]);
            if (c > 0) link(grid[r][c], quarn::kFocusLeft, grid[r][c - 1]);
            if (c < 4) link(grid[r][c], quarn::kFocusRight, grid[r][c + 1]);
            // The flag is written directly, because validating the buttons one after another would
            // uncheck the rest of the group.
            grid[r][c]->m_ucChecked = 1;
        }
    // The button to be validated has to start unchecked, since validating a checked radio button
    // does nothing.
    grid[4][4]->m_ucChecked = 0;
    // A radio button reached only through a plain focusable is another group.
    Focusable* plain = addFocusable(page, "plain");
    auto* other = addFocusable<quarn::Radioable>(page, "other");
    link(grid[0][0], quarn::kFocusUp, plain, 0);
    link(plain, quarn::kFocusUp, other);
    other->m_ucChecked = 1;

    // Either return value is accepted as long as the button ends up checked; the count below is
    // the real check.
    EXPECT_TRUE(grid[4][4]->Validate() || grid[4][4]->IsChecked());
    int checked = 0;
    for (auto& row : grid)
        for (quarn::Radioable* radio : row) checked += radio->IsChecked() ? 1 : 0;
    // Before the call 24 of the 25 buttons were checked. One left means that the walk reached the
    // opposite corner through the links.
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(grid[4][4]->IsChecked());
    // The group search stops at the plain focusable, so the button behind it keeps its check.
    EXPECT_TRUE(other->IsChecked());
    EXPECT_FALSE(grid[4][4]->Validate());  // already checked: nothing
}

TEST_F(FocusTest, ACheckBoxTogglesOnEveryValidation) {
    auto* box = addFocusable<quarn::Checkable>(page, "box");
    // Unlike a radio button, a checked box accepts another validation and unchecks itself.
    box->Validate();
    EXPECT_TRUE(box->IsChecked());
    box->Validate();
    EXPECT_FALSE(box->IsChecked());
}

TEST_F(FocusTest, HandlersRunLastAddedFirstAfterTheActions) {
    Focusable* a = addFocusable(page, "a");
    std::vector<std::string> log;
    auto* early = new RecordingEventHandler(log);
    // Built with true, unlike the early handler, so that the log can show whether the handlers
    // after it still run.
    auto* late = new RecordingEventHandler(log, true);
    early->m_Names = {{idOf("a"), "early"}};
    late->m_Names = {{idOf("a"), "late"}};
    a->AddEventHandler(early);
    a->AddEventHandler(late);
    widgetstest::onEvent(a->m_Caller, 11, [&](quarn::EventParams*) { log.push_back("action 11"); });
    EXPECT_TRUE(a->TakeFocus(0));
    // The action comes first, then the handler added last. The early handler is missing from the
    // log, so the late one ended the round.
    EXPECT_EQ(log, (std::vector<std::string>{"action 11", "late gained"}));
    EXPECT_FALSE(a->TakeFocus(0));  // already held
}

TEST_F(FocusTest, GetFocusedElementOfAnySlotSkipsSlotOnlyElements) {
    Focusable* mine = addFocusable(page, "mine");
    Focusable* shared = addFocusable(page, "shared");
    mine->m_InputType = quarn::InputType(0);
    // Single selection is switched off so that the two slots can hold different elements.
    page.m_bSingleGlobalSelection = false;
    ASSERT_TRUE(page.SetFocus(0, mine));
    ASSERT_TRUE(page.SetFocus(1, shared));
    // Slot 0 holds an element bound to that slot, so it is passed over and slot 1's element, open
    // to any input, is the answer.
    EXPECT_EQ(page.GetFocusedElement(0xFF), shared);
    EXPECT_EQ(page.GetFocusedElement(0), mine);
    EXPECT_EQ(page.GetFocusedElement(2), nullptr);  // not active
}

TEST_F(FocusTest, ARefusedSetFocusChangesNothing) {
    Focusable* a = addFocusable(page, "a");
    Focusable* slot2 = addFocusable(page, "slot2");
    slot2->m_InputType = quarn::InputType(2);
    ASSERT_TRUE(page.SetFocus(0, a));
    EXPECT_FALSE(page.SetFocus(0, slot2));
    // Null is refused rather than taken as a request to clear; ClearFocus does that.
    EXPECT_FALSE(page.SetFocus(0, nullptr));
    EXPECT_FALSE(page.SetFocus(0, a));  // already there
    EXPECT_EQ(page.GetFocus(0), a);
    EXPECT_TRUE(a->IsSelected(0));
}

TEST_F(FocusTest, SingleGlobalSelectionMovesEveryAnyInputSlotInOneChange) {
    Focusable* a = addFocusable(page, "a");
    Focusable* b = addFocusable(page, "b");
    for (bool single : {true, false}) {
        SCOPED_TRACE(single);
        // Off during the preparation, so that the two slots are focused one by one in both rounds.
        // The value under test is set afterwards.
        page.m_bSingleGlobalSelection = false;
        page.SetFocus(0, a);
        page.SetFocus(1, a);
        page.m_bSingleGlobalSelection = single;
        quarn::FocusPath path;
        path.m_ucSlot = 0;
        path.m_Path.push_back(b);
        quarn::FocusChangeList changes;
        // Computing only fills the list; the focus moves when the list is applied. With single
        // selection there is one change for slot 0 and one for slot 1, otherwise only the one for
        // slot 0.
        ASSERT_TRUE(page.ComputeFocusChanges(path, quarn::kFocusNone, changes));
        EXPECT_EQ(changes.size(), single ? 2u : 1u);
        page.ApplyFocusChanges(changes);
        EXPECT_EQ(page.GetFocus(0), b);
        EXPECT_EQ(page.GetFocus(1), single ? b : a);
        // Both slots are cleared so that the second round starts from the same state as the first.
        page.ClearFocus(0);
        page.ClearFocus(1);
    }
}

TEST_F(FocusTest, AnAnySlotDefaultServesEverySlotUnlessTheSlotHidesIt) {
    Focusable* a = addFocusable(page, "a");
    Focusable* b = addFocusable(page, "b");
    page.SetPendingDefaultFocus(0xFF, idOf("b"));
    page.SetPendingDefaultFocus(1, quarn::Id(0));  // explicit null for slot 1
    ASSERT_TRUE(page.ResolvePendingDefaultFocus());
    page.m_bSingleGlobalSelection = false;  // else focusing slot 1 moves slot 0 along
    EXPECT_EQ(page.GetDefaultFocus(0), b);
    EXPECT_EQ(page.GetDefaultFocus(1), nullptr);
    // Argument and result are slot masks: 0x03 stands for slots 0 and 1, and getting 0x03 back
    // means that both received a focus.
    EXPECT_EQ(page.ResetFocus(0x03), 0x03);
    EXPECT_EQ(page.GetFocus(0), b);
    EXPECT_EQ(page.GetFocus(1), a);  // no default: the first that can take it
}

TEST_F(FocusTest, CoveringTakesHoverAndCapturesOnlyForAPageWithFocusables) {
    Focusable* a = addFocusable(page, "a");
    page.SetFocus(0, a);
    // The hover is written straight into the slot's record, as no pointer moves in this test.
    page.m_aFocus[0].m_pHovered = a;
    Page bare;
    // The covering page has no focusables, so it cannot take the focus; the page counts as covered
    // but keeps hover and selection.
    page.OnCovered(&bare);
    EXPECT_TRUE(page.IsCovered());
    EXPECT_EQ(page.m_aFocus[0].m_pHovered, a);
    EXPECT_TRUE(a->IsSelected(0));
    Page busy;
    addFocusable(busy, "other");
    page.OnCovered(&busy);
    EXPECT_EQ(page.m_aFocus[0].m_pHovered, nullptr);
    EXPECT_FALSE(a->IsSelected(0));
    EXPECT_EQ(page.GetFocus(0), a);  // the record keeps it to give it back
    // One uncover call is enough after two cover calls, so the covered state does not count them.
    page.OnUncovered(&busy);
    EXPECT_FALSE(page.IsCovered());
    EXPECT_TRUE(a->IsSelected(0));
}

TEST_F(FocusTest, RemovingTheFocusedElementFallsBackToDefaultThenFirstThenNone) {
    Focusable* a = addFocusable(page, "a");
    Focusable* b = addFocusable(page, "b");
    Focusable* c = addFocusable(page, "c");
    page.SetDefaultFocus(0xFF, c, false);
    page.SetFocus(0, a);
    ASSERT_TRUE(page.RemoveElement(a));
    // The any-slot default leads to c, so c takes over from the removed element.
    EXPECT_EQ(page.GetFocus(0), c);
    EXPECT_FALSE(a->IsSelected(0));
    ASSERT_TRUE(page.RemoveElement(c));
    // Removing c also removed the default that led to it. What remains is the first element that
    // can take the focus, b.
    EXPECT_EQ(page.GetFocus(0), b);
    ASSERT_TRUE(page.RemoveElement(b));
    EXPECT_EQ(page.GetFocus(0), nullptr);
    // The page has given the three elements up, so the test has to free them.
    delete a;
    delete b;
    delete c;
}

TEST_F(FocusTest, DisablingTheFocusedElementTakesItsFocusAway) {
    Focusable* a = addFocusable(page, "a");
    Focusable* b = addFocusable(page, "b");
    page.SetDefaultFocus(0xFF, b, false);
    page.SetFocus(0, a);
    a->SetEnabled(false);
    EXPECT_FALSE(a->IsEnabled());
    // The fallback happens inside SetEnabled; no further call on the page is needed.
    EXPECT_EQ(page.GetFocus(0), b);
    // Without a default the element is still enabled when the page looks
    // for the first one that can take the focus: it finds the element
    // itself, and the slot is left without focus.
    page.SetDefaultFocus(0xFF, nullptr, true);
    // The other element was disabled above, so b is the only candidate left and the search can
    // find nothing but b itself.
    b->SetEnabled(false);
    EXPECT_EQ(page.GetFocus(0), nullptr);
    EXPECT_FALSE(b->IsSelected(0));
}

TEST_F(FocusTest, PopCursorOnAPageWithoutCursors) {
    EXPECT_EQ(page.PopCursor(), nullptr);
    RecordingMatrixStack matrices;
    page.DrawPointer(quarn::PagePointer{});
    // Without a cursor the drawing returns before it touches the matrix stack, so no call is
    // recorded.
    EXPECT_TRUE(matrices.m_Calls.empty());
}

// --- pages inside pages ---------------------------------------------------------

// A page focusable on `outer` whose page instance shows `inner`.
quarn::PageFocusable* embed(Page& outer, Page& inner, const char* name) {
    auto* instance = new quarn::PageInstance();
    instance->SetCurrentState(new quarn::RectState());
    // The link runs from the instance to the inner page, with no owner. The inner page does not
    // learn its host this way; a test that needs the way back calls SetHostFocusable.
    instance->m_InstanceLink.SetEnds(nullptr, &inner);
    return addFocusable<quarn::PageFocusable>(outer, name, instance);
}

TEST_F(FocusTest, APageFocusableOverAPageWithoutEnabledElementsIsDisabled) {
    Page inner;
    Focusable* only = addFocusable(inner, "only");
    quarn::PageFocusable* host = embed(page, inner, "host");
    EXPECT_TRUE(host->IsEnabled());
    // Nothing is called on the host: its enabled state is worked out from the inner page whenever
    // it is asked.
    only->SetEnabledFlag(false);
    EXPECT_FALSE(host->IsEnabled());
    EXPECT_FALSE(host->CanTakeFocus(0));
}

TEST_F(FocusTest, FocusEntersAnEmbeddedPageAlongTheWholePath) {
    Page inner;
    Focusable* x = addFocusable(inner, "x");
    Focusable* y = addFocusable(inner, "y");
    // The default is the second element, so reaching it shows that the inner page's default
    // decides and not the order of its elements.
    inner.SetDefaultFocus(0xFF, y, false);
    quarn::PageFocusable* host = embed(page, inner, "host");
    inner.SetHostFocusable(host);
    // One call on the outer page sets the focus on both levels, the host outside and the default
    // element inside.
    ASSERT_TRUE(page.SetFocus(0, host));
    EXPECT_EQ(page.GetFocus(0), host);
    EXPECT_EQ(inner.GetFocus(0), y);
    EXPECT_TRUE(y->IsSelected(0));
    EXPECT_TRUE(host->IsSelected(0));
    EXPECT_FALSE(x->IsSelected(0));
    // Clearing runs down the same path, so the inner page does not keep a focus that its host has
    // lost.
    page.ClearFocus(0);
    EXPECT_EQ(inner.GetFocus(0), nullptr);
    EXPECT_FALSE(y->IsSelected(0));
}

TEST_F(FocusTest, APageShownInsideItselfEnds) {
    Focusable* a = addFocusable(page, "a");
    quarn::PageFocusable* self = embed(page, page, "self");
    // The tests and the focus walk come back: the element acts as one
    // without embedded page.
    EXPECT_FALSE(self->IsEnabled());
    EXPECT_FALSE(self->IsSelected(0));
    EXPECT_FALSE(self->CanTakeFocus(0));
    EXPECT_TRUE(page.SetFocus(0, a));
    quarn::FocusPath path;
    path.m_ucSlot = 0;
    path.m_Path.push_back(self);
    bool unchanged = false;
    // The path already holds the element, and resolving it further would lead back into the same
    // page. It has to fail instead of descending without end.
    EXPECT_FALSE(self->ResolveFocusPath(path, 1, quarn::kFocusDown, &unchanged));

    // Two pages that show each other.
    Page other;
    addFocusable(other, "b");
    quarn::PageFocusable* there = embed(page, other, "there");
    // Closes the circle: page shows other, and other shows page.
    embed(other, page, "back");
    // Enabled this time, because the other page has a plain element of its own that can be reached
    // without going round the circle.
    EXPECT_TRUE(there->IsEnabled());
    EXPECT_TRUE(page.SetFocus(0, there));
}

}  // namespace
