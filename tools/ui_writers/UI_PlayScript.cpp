/*
 * Parses a text script of timed key and pointer events, one per line, and matches key codes
 * against numbered widget actions. ParseScript cuts the text into lines, skips blank ones and
 * those starting with #, and hands the rest to ParseLine, which fills one event or gives a reason
 * for refusing it. Parsing stops at the first bad line. The two matchers at the end are
 * independent of the parser and share just the key codes with it.
 */
#include "tools/ui_writers/detail/UI_PlayScript.h"

#include <charconv>

namespace uiwrite {

namespace {

// The words are views into the line, valid while the caller's text lives. Treating \r as a blank
// lets files with CRLF line ends parse the same way.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// The whole word must be a number that fits T, so "12x", "+5" and out-of-range values fail.
template <class T>
bool Number(std::string_view word, T& out) {
    const char* end = word.data() + word.size();
    const auto [ptr, error] = std::from_chars(word.data(), end, out);
    return error == std::errc() && ptr == end;
}

bool KeyOf(std::string_view action, uint32_t& code) {
    static constexpr struct {
        std::string_view name;
        uint32_t code;
    } kKeys[] = {{"up", kKeyUp},       {"down", kKeyDown},         {"left", kKeyLeft},     {"right", kKeyRight},
                 {"home", kKeyHome},   {"end", kKeyEnd},           {"validate", kKeyValidate}, {"cancel", kKeyCancel}};
    for (const auto& key : kKeys)
        if (key.name == action) {
            code = key.code;
            return true;
        }
    return false;
}

// Needs a line with at least one word, which ParseScript ensures. "30 press 120 45" gives frame
// 30, x 120, y 45 and kPress. A failure may leave the event partly filled.
bool ParseLine(std::string_view line, ScriptEvent& event, std::string& reason) {
    const std::vector<std::string_view> words = Words(line);
    if (!Number(words[0], event.frame)) {
        reason = "\"" + std::string(words[0]) + "\" is not a frame number";
        return false;
    }
    if (words.size() < 2) {
        reason = "an event kind must follow the frame";
        return false;
    }
    const std::string_view kind = words[1];
    if (kind == "key") {
        // A # later in the line starts no comment; its words count and make the line fail here.
        if (words.size() != 4) {
            reason = "a key line is <frame> key <action> down|up";
            return false;
        }
        if (!KeyOf(words[2], event.code)) {
            reason = "\"" + std::string(words[2]) +
                     "\" is no action (up, down, left, right, validate, cancel, home, end)";
            return false;
        }
        if (words[3] != "down" && words[3] != "up") {
            reason = "a key goes \"down\" or \"up\", not \"" + std::string(words[3]) + "\"";
            return false;
        }
        event.kind = words[3] == "down" ? ScriptEvent::kKeyDown : ScriptEvent::kKeyUp;
        return true;
    }
    if (kind != "move" && kind != "press" && kind != "release") {
        reason = "\"" + std::string(kind) + "\" is no event (key, move, press, release)";
        return false;
    }
    if (words.size() != 4) {
        reason = "a pointer line is <frame> " + std::string(kind) + " <x> <y>";
        return false;
    }
    if (!Number(words[2], event.x) || !Number(words[3], event.y)) {
        reason = "the position must be two numbers from -32768 to 32767";
        return false;
    }
    event.kind = kind == "move" ? ScriptEvent::kMove : kind == "press" ? ScriptEvent::kPress : ScriptEvent::kRelease;
    return true;
}

}  // namespace

// On failure, events keeps the lines parsed before the bad one, and errorLine is its 1-based
// number, with skipped lines included. Empty text succeeds with no events. Events stay in text
// order, as frames are not compared.
bool ParseScript(std::string_view text, std::vector<ScriptEvent>& events, uint32_t& errorLine, std::string& reason) {
    events.clear();
    uint32_t number = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        ++number;
        at = end + 1;
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || words[0][0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        ScriptEvent event;
        if (!ParseLine(line, event, reason)) {
            errorLine = number;
            return false;
        }
        events.push_back(event);
        if (end == text.size()) break;
    }
    return true;
}

// The action is a position in the table; the range test runs first and guards the lookup.
bool MatchesButtonKey(int32_t action, uint32_t code) {
    static constexpr uint32_t kCodes[] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyValidate, kKeyCancel};
    return action >= 0 && action < 6 && code == kCodes[action];
}

// Home and End sit in the middle, so numbers differ from the button table: action 4 is Home here
// but Validate there.
bool MatchesListKey(int32_t action, uint32_t code) {
    static constexpr uint32_t kCodes[] = {kKeyUp,   kKeyDown, kKeyLeft,     kKeyRight,
                                          kKeyHome, kKeyEnd,  kKeyValidate, kKeyCancel};
    return action >= 0 && action < 8 && code == kCodes[action];
}

}  // namespace uiwrite
