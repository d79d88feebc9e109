#include "ui/binding/detail/GUI_KeyMapper.h"

#include <initializer_list>
#include <iterator>

#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

namespace {

using Codes = std::initializer_list<uint32_t>;

// Keyboard: 8 Backspace, 13 Enter, 27 Escape, 35 End, 36 Home, 37-40 the
// arrows, 46 Delete. From 256 up, the UI's own codes of pad buttons and
// pointer clicks; 266 and 522 cancel everywhere but in an edit box.
const Codes kValidate = {13, 256, 512, 768};
const Codes kCancel = {27, 257, 266, 513, 522};

const Codes kEditBox[] = {{0}, {13}, {27, 257, 513}, {37}, {39}, {38}, {40}, {36}, {35}, {8}, {46}};
const Codes kFocus[] = {{38}, {40}, {37}, {39}, kValidate, kCancel};
// List boxes and sliders share one table.
const Codes kList[] = {{38}, {40}, {37}, {39}, {36}, {35}, kValidate, kCancel};

template <size_t N>
bool Matches(const Codes (&table)[N], int32_t action, const ButtonEvent* event) {
    if (!event || action < 0 || static_cast<size_t>(action) >= N) return false;
    for (uint32_t code : table[action])
        if (code == event->m_uiCode) {
            ++GUI_g_stRunCounts.m_ulKeysMapped;  // what a run reports of its keys
            return true;
        }
    return false;
}

}  // namespace

bool KeyMapperKOLM::MatchesEditBoxAction(int32_t action, const ButtonEvent* event) {
    return Matches(kEditBox, action, event);
}
bool KeyMapperKOLM::MatchesButtonAction(int32_t action, const ButtonEvent* event) {
    return Matches(kFocus, action, event);
}
bool KeyMapperKOLM::MatchesListBoxAction(int32_t action, const ButtonEvent* event) {
    return Matches(kList, action, event);
}
bool KeyMapperKOLM::MatchesSliderAction(int32_t action, const ButtonEvent* event) {
    return Matches(kList, action, event);
}

}  // namespace quarn
