#pragma once
// The key mapper the binding installs: which codes of the engine's input
// (keyboard virtual keys, and the UI key codes of pad buttons and pointer
// clicks) stand for each abstract action of edit boxes, buttons, list boxes
// and sliders. The binding engine makes it at start-up and deletes it at
// shut-down.
#include <cstdint>

#include "ui/widgets/Widgets.h"

namespace quarn {

class KeyMapperKOLM : public KeyMapper {
public:
    // Each test: true when the event's code stands for the action; an
    // action outside the widget's table answers false.
    // 0 no key, 1 validate, 2 cancel, 3 left, 4 right, 5 up, 6 down, 7 start,
    // 8 end, 9 delete backwards, 10 delete forwards.
    bool MatchesEditBoxAction(int32_t action, const ButtonEvent* event) override;
    // 0 up, 1 down, 2 left, 3 right, 4 validate, 5 cancel.
    bool MatchesButtonAction(int32_t action, const ButtonEvent* event) override;
    // 0 up, 1 down, 2 left, 3 right, 4 first, 5 last, 6 validate, 7 cancel.
    bool MatchesListBoxAction(int32_t action, const ButtonEvent* event) override;
    bool MatchesSliderAction(int32_t action, const ButtonEvent* event) override;
};

}  // namespace quarn
