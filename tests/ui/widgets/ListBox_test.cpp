// List boxes: items, cells and columns, the selection and its moves,
// scrolling (alone and with a slider), layout and hit tests, the looks of
// rows, header and footer, and key and pointer input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/UiWidgetsKit.h"
#include "tests/ui/widgets/WidgetsTestKit.h"
#include "ui/widgets/detail/Area.h"
#include "ui/widgets/detail/RunCounts.h"
#include "ui/widgets/detail/Widget.h"

namespace {

using namespace uiwidgetskit;
using quarn::ListBox;

// Widens one char at a time without decoding anything, so it suits ASCII text only. A multi-byte
// character would become several wide characters.
quarn::WString wide(const std::string& text) { return quarn::WString(text.begin(), text.end()); }

// Puts one page on the stack and a list box of four rows on that page. The looks are plain buttons
// with fixed boxes, so positions can be worked out by hand: header at y 0 to 10, rows from 10 to
// 90, footer from 90 to 100. Tests read the time of these buttons to learn which look the list
// last gave them: 0 is enabled, 2000 disabled and 3000 selected with focus.
class ListBoxTest : public ::testing::Test {
protected:
    ListBoxTest() {
        main.stack.PushPage(&page, 1, 0);
        // A 100-wide header and footer 10 high around rows 100 x 20.
        header.SetStaticBoundingBox(rect(0, 100, 0, 10));
        rows.SetStaticBoundingBox(rect(0, 100, 0, 20));
        footer.SetStaticBoundingBox(rect(0, 100, 0, 10));
        // The list works on these very button objects, not on copies: tests refresh the list and
        // then read the time from the fixture's own members. The last argument is the number of
        // rows.
        list = addListBox(page, "levels", &rows, &header, &footer, 4);
        element = static_cast<quarn::Focusable*>(list->GetOwnerElement());
    }
    // The page leaves the stack here, before the members are destroyed, so the stack never holds a
    // page that is already gone.
    ~ListBoxTest() override { main.stack.PopPage(1, 0); }
    // Appends to whatever the list already holds, and the numbering restarts at 1 on each call. A
    // fill(1) followed by fill(3) gives four items, two of them called "item 1". The first item
    // added to an empty list becomes the selection, which many tests rely on.
    void fill(int count) {
        for (int i = 0; i < count; ++i) list->AddItem(wide("item " + std::to_string(i + 1)));
    }
    // The rows shown, as "first-last".
    std::string shown() const {
        return std::to_string(list->GetFirstVisible()) + "-" + std::to_string(list->GetLastVisible());
    }
    // Slot 0 is the one the tests give the focus to and later query for hover and release.
    static quarn::ButtonEvent key(uint32_t code) {
        quarn::ButtonEvent event;
        event.m_uiCode = code;
        event.m_ucSlot = 0;
        return event;
    }
    // Button 1 is a press or release. Tests pass 0 for a plain move, where no button is involved.
    static quarn::PointerEvent pointer(short x, short y, uint32_t button = 1) {
        quarn::PointerEvent event;
        event.m_uiButton = button;
        event.m_sX = x;
        event.m_sY = y;
        event.m_ucSlot = 0;
        return event;
    }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse, so
    // the setup and the stack outlive the page and the looks.
    WidgetSetup setup;
    MainStack main;
    quarn::Page page;
    quarn::Button header, rows, footer;
    // Plain pointers into what addListBox created; the fixture never deletes them.
    ListBox* list = nullptr;
    quarn::Focusable* element = nullptr;
};

// With no items the selection is -1, yet the list counts as standing on its last item, so a caller
// that asks before moving on sees the end at once.
TEST_F(ListBoxTest, AnEmptyListRefusesEveryMoveAndShowsItsEndsDisabled) {
    EXPECT_TRUE(list->IsLastSelected());
    EXPECT_FALSE(list->SelectNext());
    EXPECT_FALSE(list->SelectPrevious());
    EXPECT_FALSE(list->SelectFirst());
    EXPECT_FALSE(list->SelectLast());
    EXPECT_FALSE(list->CanTakeFocus(0, element));
    list->Draw();
    EXPECT_EQ(header.GetTime(), 2000u);
    EXPECT_EQ(footer.GetTime(), 2000u);
    // A click on the header changes nothing.
    quarn::FocusRequest request;
    list->OnPointerMove(element, pointer(50, 5, 0), &request);
    list->OnPointerDown(element, pointer(50, 5), &request);
    list->OnPointerUp(element, pointer(50, 5), &request);
    EXPECT_EQ(list->GetSelection(), -1);
    // With a disabled item only, the list takes no focus either.
    list->AddItem(wide("off"));
    list->SetItemDisabled(0, true);
    EXPECT_FALSE(list->CanTakeFocus(0, element));
}

TEST_F(ListBoxTest, SelectionMovesScrollTheRows) {
    // Ten items in four rows. With centring, item 5 gives "3-6", two rows above it and one below,
    // and item 9 stops at 6, the last first row that leaves no gap (10 - 4). Without centring the
    // view moves only as far as needed: item 6 becomes the bottom row of "3-6", then item 1 the
    // top row of "1-4".
    const struct {
        bool autoCenter;
        std::vector<int16_t> selections;
        std::vector<std::string> shown;
    } cases[] = {
        {true, {0, 5, 9}, {"0-3", "3-6", "6-9"}},
        {false, {6, 1}, {"3-6", "1-4"}},
    };
    for (const auto& c : cases) {
        // Clearing also takes the view back to the top: the first pass ends at "6-9", and the
        // second must start at "0-3" again.
        list->ClearItems();
        list->SetAutoCenterSelection(c.autoCenter);
        fill(10);
        EXPECT_EQ(shown(), "0-3");
        for (size_t i = 0; i < c.selections.size(); ++i) {
            EXPECT_TRUE(list->SetSelection(c.selections[i], false, true));
            EXPECT_EQ(shown(), c.shown[i]) << "auto " << c.autoCenter << " select " << c.selections[i];
        }
    }
    // -1 clears the selection and answers false.
    EXPECT_FALSE(list->SetSelection(-1, false, false));
    EXPECT_EQ(list->GetSelection(), -1);
}

TEST_F(ListBoxTest, MovesSkipDisabledItemsAndWrapWhenAsked) {
    fill(1);
    EXPECT_FALSE(list->SelectNext());
    list->m_bWrapSelection = true;
    EXPECT_TRUE(list->SelectNext());  // a single item: true, still item 0
    EXPECT_EQ(list->GetSelection(), 0);
    // The list now holds four items, 0 to 3. With item 1 disabled, the next move from 0 lands on 2
    // and the previous one goes back to 0.
    fill(3);
    list->SetItemDisabled(1, true);
    EXPECT_TRUE(list->SelectNext());
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_TRUE(list->SelectPrevious());
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_TRUE(list->SelectPrevious());  // wraps to the last
    EXPECT_EQ(list->GetSelection(), 3);
    // Disabling the selected item moves the selection to the nearest, lower side first.
    list->SetSelection(2, false, false);
    // Item 1, the lower neighbour, is tried first but is disabled already, so the selection ends
    // on 3.
    list->SetItemDisabled(2, true);
    EXPECT_EQ(list->GetSelection(), 3);
    // A disabled item can't be selected directly either; the call answers false.
    EXPECT_FALSE(list->SetSelection(1, false, false));
}

TEST_F(ListBoxTest, RemovingItemsKeepsAValidSelection) {
    const struct {
        int16_t selected;  // before
        int16_t removed;
        int16_t after;
    } cases[] = {
        {3, 3, 2},    // the selected last item: the new last
        {-1, 2, 1},   // nothing selected: the first enabled (item 0 is disabled)
        {2, 0, 1},    // below the selection: it follows its item
        {1, 1, 1},    // the selected item: the next takes its place
    };
    for (const auto& c : cases) {
        list->ClearItems();
        fill(4);
        // Item 0 is disabled in each case, so "first enabled" means item 1. That tells a search
        // for an enabled item apart from a plain fall back to index 0.
        list->SetItemDisabled(0, true);
        list->SetSelection(c.selected, false, false);
        // Indices above the removed one drop by one. With 2 selected and 0 removed, the same item
        // is now number 1; with 1 selected and removed, the old item 2 moves into place 1.
        list->RemoveItem(c.removed);
        EXPECT_EQ(list->GetSelection(), c.after) << "selected " << c.selected << " removed " << c.removed;
        EXPECT_EQ(list->GetItemCount(), 3);
    }
    list->ClearItems();
    fill(1);
    list->RemoveItem(0);
    EXPECT_EQ(list->GetSelection(), -1);
    EXPECT_EQ(list->GetVisibleCount(), 0);
    // Both ends are inclusive, so an empty view needs a last row below the first. A loop from
    // first to last then runs zero times.
    EXPECT_LT(list->GetLastVisible(), list->GetFirstVisible());  // no row shown
}

// The slider has two meanings. By default its value is the first visible row, and moving it leaves
// the selection alone. With SLIDE_SELECTION its value is the selected item. Both directions are
// checked in each mode, since list and slider must follow each other.
TEST_F(ListBoxTest, ALinkedSliderScrollsOrSelects) {
    auto* slider = new quarn::Slider();
    slider->SetCurrentState(posState(0, 0));
    quarn::Focusable* sliderElement = addFocusable(page, "volume", slider);
    fill(10);
    list->SetSlider(sliderElement);
    // The largest value is the last first row that still fills the view, 6 here, not the last
    // item.
    EXPECT_EQ(slider->GetMaximum(), 10 - 4);
    slider->SetValueInt(3);
    EXPECT_EQ(shown(), "3-6");
    EXPECT_EQ(list->GetSelection(), 0);
    // Scrolling by itself moves the slider.
    list->SetSelection(9, false, true);
    EXPECT_EQ(shown(), "6-9");
    EXPECT_EQ(slider->GetRoundedValue(), 6);

    list->SetProperty(quarn::PropertyKey(quarn::PropertyId::SLIDE_SELECTION), value(true).Get());
    // Now the value counts items, so the maximum is the last index, 10 - 1.
    EXPECT_EQ(slider->GetMaximum(), 9);
    slider->SetValueInt(4);
    EXPECT_EQ(list->GetSelection(), 4);
    list->SetSelection(7, false, false);
    EXPECT_EQ(slider->GetRoundedValue(), 7);
}

TEST_F(ListBoxTest, SortingKeepsTheSelectedText) {
    const char* texts[] = {"b", "a", "b", "ab", ""};
    for (const char* text : texts) list->AddItem(wide(text));
    list->SetSelection(2, false, false);  // the second "b"
    // Sort takes a column index, and -1 sorts by the item's own text. The selection is found again
    // by text, not by item, so the second "b" at 2 becomes the first "b" at 3.
    list->Sort(-1);
    std::vector<std::string> order;
    for (int16_t i = 0; i < list->GetItemCount(); ++i) {
        const quarn::WString& text = list->GetItem(i)->m_Text;
        order.emplace_back(text.begin(), text.end());
    }
    EXPECT_EQ(order, std::vector<std::string>({"", "a", "ab", "b", "b"}));
    EXPECT_EQ(list->GetSelection(), 3);  // the first of the equal texts

    // By a column some items have no cell of: those sort as empty texts.
    list->ClearItems();
    fill(3);
    list->AddColumn("score");
    list->SetCellText(0, 0, wide("9"));
    list->SetCellText(2, 0, wide("1"));
    // The keys are "9" for item 1, empty for item 2 and "1" for item 3, which puts item 2 first,
    // then 3, then 1.
    list->Sort(0);
    EXPECT_EQ(list->GetItem(0)->m_Text, wide("item 2"));
    EXPECT_EQ(list->GetItem(1)->m_Text, wide("item 3"));
    EXPECT_EQ(list->GetItem(2)->m_Text, wide("item 1"));
}

// Two items of the selected text, one of them disabled: whichever order the
// unstable sort leaves them in, the selection goes to the enabled one.
TEST_F(ListBoxTest, SortingNeverLeavesTheSelectionOnADisabledItem) {
    for (int disabled : {0, 2}) {
        list->ClearItems();
        for (const char* text : {"b", "a", "b", "c"}) list->AddItem(wide(text));
        list->SetItemDisabled(static_cast<int16_t>(disabled), true);
        // 2 - disabled picks the other "b": item 2 when 0 is disabled, item 0 when 2 is. The
        // selection must succeed, or the sort would have no selected "b" to keep.
        ASSERT_TRUE(list->SetSelection(static_cast<int16_t>(2 - disabled), false, false));
        list->Sort(-1);
        const int16_t selected = list->GetSelection();
        // Stops the test before the lookups below, because GetItem answers null for an index
        // outside the items.
        ASSERT_GE(selected, 0) << disabled;
        EXPECT_EQ(list->GetItem(selected)->m_Text, wide("b")) << disabled;
        EXPECT_FALSE(list->IsItemDisabled(selected)) << disabled;
    }
}

TEST_F(ListBoxTest, CopiesKeepSettingsAndColumnsAreAddedOnce) {
    list->m_bWrapSelection = true;
    list->SetAutoCenterSelection(true);
    list->SetHorizontal(true);
    list->m_cSpacing = -3;
    fill(3);
    // The copy takes settings such as wrapping, spacing and the row count, but starts with no
    // items and no selection although the source has three.
    ListBox copy;
    copy.CopyFrom(*list);
    EXPECT_TRUE(copy.m_bWrapSelection);
    EXPECT_TRUE(copy.IsAutoCenterSelection());
    EXPECT_TRUE(copy.IsHorizontal());
    EXPECT_EQ(copy.m_cSpacing, -3);
    EXPECT_EQ(copy.GetMaxItemsCount(), 4);
    EXPECT_EQ(copy.GetItemCount(), 0);
    EXPECT_EQ(copy.GetSelection(), -1);

    EXPECT_EQ(list->AddColumn("name"), 0);
    EXPECT_EQ(list->AddColumn("score"), 1);
    // Adding a known name returns the index of the existing column, so the count stays at 2.
    EXPECT_EQ(list->AddColumn("name"), 0);
    EXPECT_EQ(list->GetColumnCount(), 2u);
}

TEST_F(ListBoxTest, IndicesOutsideTheItemsAndColumnsAreRefused) {
    fill(2);
    list->AddColumn("name");
    list->SetCellText(1, 0, wide("x"));
    // An item's cells grow only when one is written: item 1 has one cell now, while item 0 still
    // has none although the column exists.
    EXPECT_EQ(list->GetItem(1)->m_Cells.size(), 1u);
    // A column past the columns would be written past the grown cells.
    list->SetCellText(1, 1, wide("past"));
    list->SetCellText(1, -1, wide("before"));
    list->SetCellColour(0, 5, quarn::ScreenColor(0xFF0000FFu));
    list->SetCellText(7, 0, wide("no row"));
    EXPECT_EQ(list->GetItem(1)->m_Cells.size(), 1u);
    EXPECT_EQ(list->GetItem(0)->m_Cells.size(), 0u);
    EXPECT_FALSE(list->SetSelection(2, false, false));
    // Only -1 clears the selection. Any other negative index is refused, so item 0 stays selected.
    EXPECT_FALSE(list->SetSelection(-5, false, false));
    EXPECT_EQ(list->GetSelection(), 0);
    list->RemoveItem(2);
    list->SetItemDisabled(-2, true);
    list->ClearItemCells(9);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItem(2), nullptr);
}

// The commands pass UTF-16 literals straight in, and the adding ones answer with the index of the
// new item or column.
TEST_F(ListBoxTest, TheEngineCommandsReachTheList) {
    // 1 AddItem, 4 AddColumn, 3 SetCellText, 5 SetSelection, 2 ClearItems.
    EXPECT_EQ(list->AddItem(u"first"), 0);
    EXPECT_EQ(list->AddItem(u"second"), 1);
    EXPECT_EQ(list->AddColumn("score"), 0);
    EXPECT_EQ(list->SetCellText(1, 0, u"12"), 0);
    EXPECT_EQ(list->GetItem(1)->m_Cells[0].m_Text, wide("12"));
    EXPECT_TRUE(list->SetSelection(1, true, true));
    EXPECT_EQ(list->FindItem(u"second"), 1);
    list->ClearItems();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetSelection(), -1);
}

TEST_F(ListBoxTest, TheRowBandHoldsMaxItemsRows) {
    const struct {
        uint8_t rows;
        int8_t spacing;
        int length;
    } cases[] = {{4, 0, 80}, {4, 5, 95}, {1, 5, 20}, {0, 5, -5}};
    // The length is rows x 20 plus a spacing between neighbours, (rows - 1) times: 4 x 20 + 3 x 5
    // = 95. One row has no gap and gives 20, and zero rows give 0 - 5 = -5, so the bottom lies
    // above the top.
    fill(5);
    for (const auto& c : cases) {
        list->m_cSpacing = c.spacing;
        list->SetMaxItemsCount(c.rows);
        EXPECT_EQ(list->GetItemsRect().m_sBottom - list->GetItemsRect().m_sTop, c.length) << int(c.rows);
        EXPECT_EQ(list->GetItemsRect().m_sTop, 10);  // below the header
        EXPECT_EQ(list->GetVisibleCount(), std::min<int>(c.rows, 5));
    }
    // "Left and Right": the band between the ends, centred on the tallest.
    list->m_cSpacing = 0;
    list->SetMaxItemsCount(4);
    list->m_HeaderFooterPosition = static_cast<quarn::HeaderFooterPosition::Type>(1);
    // The position was written straight to its field, so the layout is asked for before the boxes
    // are read. Header, band and footer are each 100 wide and stand side by side, which puts the
    // band at 100 and the footer at 200. The band is the tallest at 80, so the header's top is (80
    // - 10) / 2 = 35.
    list->UpdateLayout();
    EXPECT_EQ(list->GetItemsRect().m_sLeft, 100);
    EXPECT_EQ(list->GetHeaderRect().m_sTop, 35);
    EXPECT_EQ(list->GetFooterRect().m_sLeft, 200);
}

// More rows at the end of the list: the first row goes back at once, so
// that no row shows past the last item, with and without a slider (which
// keeps the layout from scrolling to the selection).
TEST_F(ListBoxTest, MoreRowsAtTheEndOfTheListShowNoEmptyRow) {
    // The view starts at row 6 of ten items. Eight rows pull the first row back to 10 - 8 = 2.
    // Twelve rows would give -2, so the first row stops at 0 and the last shown is 9, not 11.
    const struct {
        uint8_t rows;
        const char* shown;
    } cases[] = {{8, "2-9"}, {10, "0-9"}, {12, "0-9"}};
    for (bool withSlider : {false, true}) {
        quarn::Slider* slider = nullptr;
        if (withSlider) {
            slider = new quarn::Slider();
            slider->SetCurrentState(posState(0, 0));
            list->SetSlider(addFocusable(page, "volume", slider));
        }
        for (const auto& c : cases) {
            list->ClearItems();
            // The case before left a larger row count, so it goes back to 4 for each case to start
            // from "6-9".
            list->SetMaxItemsCount(4);
            fill(10);
            list->SetSelection(9, false, true);
            ASSERT_EQ(shown(), "6-9");
            list->SetMaxItemsCount(c.rows);
            EXPECT_EQ(shown(), c.shown) << int(c.rows) << (withSlider ? " with a slider" : "");
            EXPECT_LT(list->GetLastVisible(), list->GetItemCount());
            if (slider) {
                // The slider must follow when the layout, not the user, moves the first row.
                EXPECT_EQ(slider->GetRoundedValue(), list->GetFirstVisible());
            }
        }
    }
}

TEST_F(ListBoxTest, RowsAreHitEdgesIncludedTheUpperRowFirst) {
    fill(6);
    list->SetSelection(1, false, false);
    list->UpdateLayout();
    // Rows start below the 10-high header: row i spans 10 + 20 i .. 30 + 20 i.
    const struct {
        short y;
        int16_t part;
    } cases[] = {{5, ListBox::kHeader}, {10, ListBox::kHeader}, {11, 0}, {30, 0}, {31, 1}, {50, 1},
                 {89, 3}, {90, ListBox::kFooter}, {120, ListBox::kNoPart}};
    // Neighbouring parts share their edge. Row 0 wins y 30 over row 1, but the header wins y 10
    // and the footer wins y 90 over the rows, so the two ends are tested before the rows.
    for (const auto& c : cases) EXPECT_EQ(list->HitTest({50, c.y}), c.part) << c.y;
    // The anchor of the selected row moves by a row and the spacing.
    list->m_cSpacing = 4;
    const quarn::Vector2D<short> first = list->GetAnchorPoint();
    list->SetSelection(2, false, false);
    const quarn::Vector2D<short> second = list->GetAnchorPoint();
    EXPECT_EQ(second.x, first.x);
    // Both anchors are taken after the spacing was set, so their difference is one full step, 20 +
    // 4.
    EXPECT_EQ(second.y - first.y, 24);
}

// Directions are 0 up, 1 down, 2 left and 3 right. Keys across the list hand the focus on and
// still answer true. Along the list the two layouts differ at the end: a vertical list passes the
// focus down, while a horizontal one answers false and asks for no move.
TEST_F(ListBoxTest, KeysMoveTheSelectionOrGiveTheFocusAway) {
    fill(3);
    const struct {
        bool horizontal;
        uint32_t code;
        int16_t before;
        bool answer;
        int16_t after;
        uint32_t direction;  // 4: no focus move
    } cases[] = {
        {false, kLeft, 1, true, 1, 2},  {false, kRight, 1, true, 1, 3}, {false, kDown, 1, true, 2, 4},
        {false, kDown, 2, true, 2, 1},  {true, kUp, 1, true, 1, 0},     {true, kDown, 1, true, 1, 1},
        {true, kRight, 1, true, 2, 4},  {true, kRight, 2, false, 2, 4}, {true, kLeft, 0, false, 0, 4},
        {false, kHome, 2, true, 0, 4},  {false, kEnd, 2, false, 2, 4},
    };
    for (const auto& c : cases) {
        list->SetHorizontal(c.horizontal);
        list->SetSelection(c.before, false, true);
        // A new request for each key, so a direction from the case before can't be mistaken for
        // this one's.
        quarn::FocusRequest request;
        EXPECT_EQ(list->OnButtonDown(element, key(c.code), &request), c.answer) << c.horizontal << " " << c.code;
        EXPECT_EQ(list->GetSelection(), c.after) << c.horizontal << " " << c.code;
        EXPECT_EQ(request.m_uiDirection, c.direction) << c.horizontal << " " << c.code;
    }
}

TEST_F(ListBoxTest, AHeldPressScrolledAwayIsReplayed) {
    fill(10);
    int changes = 0;
    widgetstest::onEvent(element->m_Caller, 15, [&](quarn::EventParams*) { ++changes; });
    // Reset after filling, because the first item added changes the selection too and would be
    // counted.
    quarn::UIRunCounts::Reset();
    quarn::FocusRequest press;
    EXPECT_TRUE(list->OnButtonDown(element, key(kEnter), &press));
    EXPECT_EQ(list->GetPressed(), 0);
    EXPECT_NE(press.m_ucFlags & quarn::FocusRequest::kHold, 0);
    // Three moves take the selection to item 3, the bottom row of "0-3". Nothing scrolls, so the
    // pressed row 0 stays in view and no replay is asked for.
    for (int i = 0; i < 3; ++i) {
        quarn::FocusRequest down;
        list->OnButtonDown(element, key(kDown), &down);
        EXPECT_EQ(down.m_ucFlags & quarn::FocusRequest::kReplayButton, 0) << i;
    }
    quarn::FocusRequest down;
    list->OnButtonDown(element, key(kDown), &down);  // row 0 leaves the view
    EXPECT_EQ(shown(), "1-4");
    EXPECT_NE(down.m_ucFlags & quarn::FocusRequest::kReplayButton, 0);
    EXPECT_EQ(down.m_ucButtonReleaseSlot, 0);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(quarn::UIRunCounts::Get().m_uiListSelectionChanges, 4u);
    // The release validates.
    quarn::FocusRequest release;
    EXPECT_TRUE(list->OnButtonUp(element, key(kEnter), &release));
    EXPECT_EQ(list->GetPressed(), ListBox::kNoPart);
    EXPECT_EQ(quarn::UIRunCounts::Get().m_uiValidations, 1u);
}

TEST_F(ListBoxTest, AClickSelectsOnlyTheRowItPressed) {
    fill(4);
    quarn::UIRunCounts::Reset();
    // The selection carries over from case to case, so their order matters. Row 1 spans y 31 to 50
    // and row 2 y 51 to 70. The second case presses row 2 and releases on row 0, which validates
    // nothing and keeps item 1 from the first case.
    const struct {
        short pressY, releaseY;
        int16_t selected;
        uint32_t validations;
    } cases[] = {{45, 45, 1, 1}, {65, 25, 1, 0}, {65, 65, 2, 1}};
    for (const auto& c : cases) {
        quarn::UIRunCounts::Reset();
        quarn::FocusRequest request;
        list->OnPointerMove(element, pointer(50, c.pressY, 0), &request);
        list->OnPointerDown(element, pointer(50, c.pressY), &request);
        list->OnPointerMove(element, pointer(50, c.releaseY, 0), &request);
        if (c.pressY != c.releaseY) EXPECT_EQ(list->GetHovered(0), ListBox::kNoPart);  // off the pressed part
        quarn::FocusRequest release;
        list->OnPointerUp(element, pointer(50, c.releaseY), &release);
        EXPECT_EQ(list->GetSelection(), c.selected) << c.pressY << " " << c.releaseY;
        EXPECT_EQ(quarn::UIRunCounts::Get().m_uiValidations, c.validations) << c.pressY << " " << c.releaseY;
        // The press ends with the release in either case, even when it comes over another part.
        EXPECT_EQ(list->GetPressed(), ListBox::kNoPart);
    }
}

TEST_F(ListBoxTest, RowsShowTheirSituation) {
    fill(3);
    element->SetSelected(0, true);
    // The list is told of the focus change by hand here; its rows then use the focused look.
    list->OnElementStateChanged(element);
    list->SetSelection(1, false, false);
    // One button serves as the look of each row, so its time is that of the row refreshed last.
    // The item keeps its own time, which is why both are checked.
    EXPECT_EQ(rows.GetTime(), 3000u);  // selected with focus
    EXPECT_EQ(list->GetItem(1)->m_Time.m_uiTime, 3000u);
    list->RefreshRow(0);
    EXPECT_EQ(rows.GetTime(), 0u);
    list->SetItemDisabled(2, true);
    EXPECT_EQ(rows.GetTime(), 2000u);
    // The header and footer of a middle selection are enabled; at the first
    // item the header is disabled.
    list->RefreshFooter();
    // The footer stays enabled although item 2, the only one after the selection, is disabled: it
    // goes by the place of the selection in the list.
    EXPECT_EQ(footer.GetTime(), 0u);
    list->SetSelection(0, false, false);
    EXPECT_EQ(header.GetTime(), 2000u);
}

}  // namespace
