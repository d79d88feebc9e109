// The binding's key mapper: which input codes stand for each widget action.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/binding/detail/GUI_KeyMapper.h"
#include "ui/widgets/Widgets.h"

namespace {

// Names the matching function to call; Matches() maps each value to one function of the mapper.
enum class Table { EditBox, Focus, ListBox, Slider };

// Builds a fresh mapper and an event that carries only the code, so no case can depend on the one
// before it.
bool Matches(Table table, int32_t action, uint32_t code) {
    quarn::KeyMapperKOLM mapper;
    quarn::ButtonEvent event;
    event.m_uiCode = code;
    switch (table) {
        case Table::EditBox: return mapper.MatchesEditBoxAction(action, &event);
        case Table::Focus: return mapper.MatchesButtonAction(action, &event);
        case Table::ListBox: return mapper.MatchesListBoxAction(action, &event);
        case Table::Slider: return mapper.MatchesSliderAction(action, &event);
    }
    // Every enumerator returns inside the switch; this line gives the function a result for any
    // other value.
    return false;
}

// One question to the mapper: does this code stand for this action in this table?
struct Case {
    Table table;
    int32_t action;
    uint32_t code;
    bool expected;
    const char* why;
};

TEST(KeyMapperKOLM, EachTableAcceptsItsCodesAndNothingElse) {
    // Actions count from 0, and the last valid ones are 10 for the edit box, 5 for focus and 7 for
    // list box and slider. The rows just past the end, and action -1, must answer false without
    // reading outside the table. Code 0 is used at some of these ends because edit box action 0
    // accepts it, so an invalid action must not be treated like that one.
    const Case cases[] = {
        {Table::EditBox, 0, 0, true, "no key is code 0"},
        {Table::EditBox, 0, 13, false, "only code 0"},
        {Table::EditBox, 1, 13, true, "Enter validates an edit box"},
        {Table::EditBox, 1, 256, false, "pad validate codes do not validate an edit box"},
        {Table::EditBox, 1, 512, false, ""},
        {Table::EditBox, 1, 768, false, ""},
        {Table::EditBox, 2, 27, true, "Escape cancels"},
        {Table::EditBox, 2, 257, true, ""},
        {Table::EditBox, 2, 513, true, ""},
        {Table::EditBox, 2, 266, false, "not a cancel in an edit box"},
        {Table::EditBox, 2, 522, false, ""},
        {Table::EditBox, 9, 8, true, "Backspace deletes backwards"},
        {Table::EditBox, 10, 46, true, "Delete deletes forwards"},
        {Table::EditBox, 7, 36, true, "Home"},
        {Table::EditBox, 8, 35, true, "End"},
        {Table::EditBox, 11, 0, false, "past the table"},
        {Table::EditBox, -1, 0, false, "before the table"},
        {Table::Focus, 0, 38, true, "up"},
        {Table::Focus, 3, 39, true, "right"},
        {Table::Focus, 4, 768, true, "pad validate"},
        {Table::Focus, 5, 266, true, "every cancel code"},
        {Table::Focus, 5, 522, true, ""},
        {Table::Focus, 6, 13, false, "past the table"},
        {Table::ListBox, 4, 36, true, "first"},
        {Table::ListBox, 5, 35, true, "last"},
        {Table::ListBox, 6, 512, true, "validate"},
        {Table::ListBox, 7, 522, true, "cancel"},
        {Table::ListBox, 7, 13, false, ""},
        {Table::ListBox, 8, 27, false, "past the table"},
        {Table::Slider, 2, 37, true, "left"},
        {Table::Slider, 7, 266, true, "sliders share the list-box table"},
        {Table::Slider, 8, 0, false, "past the table"},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rest. The table is printed as
    // its number, 0 for the edit box up to 3 for the slider.
    for (const Case& c : cases)
        EXPECT_EQ(Matches(c.table, c.action, c.code), c.expected)
            << "table " << int(c.table) << " action " << c.action << " code " << c.code << ": " << c.why;
}

TEST(KeyMapperKOLM, NoEventMatchesNothing) {
    quarn::KeyMapperKOLM mapper;
    // Action 0 is the telling choice: it accepts code 0, so a missing event read as code 0 would
    // match.
    EXPECT_FALSE(mapper.MatchesEditBoxAction(0, nullptr));
    EXPECT_FALSE(mapper.MatchesButtonAction(0, nullptr));
}

}  // namespace
