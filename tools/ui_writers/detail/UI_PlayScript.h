#pragma once
// The input script that qrbpack play (and the play fuzz target) feeds to a
// page stack: one event per line,
//   <frame> key <action> down|up      a button of slot 0
//   <frame> move|press|release <x> <y> pointer slot 0 (button 1 for press
//                                      and release)
// with actions up, down, left, right, validate, cancel, home and end.
// Frames count from 0; a frame's events go before its tick. Blank lines and
// lines starting with '#' are skipped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uiwrite {

struct ScriptEvent {
    enum Kind : uint8_t { kKeyDown, kKeyUp, kMove, kPress, kRelease };
    uint32_t frame = 0;
    Kind kind = kKeyDown;
    uint32_t code = 0;  // keys: the key code of the action
    int16_t x = 0, y = 0;
};

// Key codes of the script's actions, as the tool's key mapper answers them.
enum ScriptKey : uint32_t {
    kKeyUp = 38,
    kKeyDown = 40,
    kKeyLeft = 37,
    kKeyRight = 39,
    kKeyHome = 36,
    kKeyEnd = 35,
    kKeyValidate = 13,
    kKeyCancel = 27,
};

// The events in file order; false with the 1-based line and the reason at
// the first malformed line.
bool ParseScript(std::string_view text, std::vector<ScriptEvent>& events, uint32_t& errorLine, std::string& reason);

// Whether the key code answers the action of a button (0 up, 1 down, 2 left,
// 3 right, 4 validate, 5 cancel) or of a list box or slider (0 up, 1 down,
// 2 left, 3 right, 4 home, 5 end, 6 validate, 7 cancel).
bool MatchesButtonKey(int32_t action, uint32_t code);
bool MatchesListKey(int32_t action, uint32_t code);

}  // namespace uiwrite
