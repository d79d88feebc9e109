// Scripted input: the events of the file KOLM_INPUT names are played on the
// system mouse and the XInput pads as the window layer counts frames, so a
// headless run can click and drag through its menus.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/detail/input_internal.h"
#include "platform/input/input_testing.h"
#include "platform/window/window.h"

namespace {

using input_testing::ScriptEvent;
using input_testing::ScriptProblem;
// Recursive, because PlayInputScript holds the lock while Play calls functions such as SetPadState
// that take it again.
typedef std::lock_guard<std::recursive_mutex> Guard;

struct Player {
    bool loaded = false;
    std::vector<ScriptEvent> events;
    // Index of the first event not yet played, and so also the number of events played.
    size_t next = 0;
    // Buttons the script holds down on each pad. SetPadState replaces the whole pad, so single
    // presses are merged here first.
    WORD padButtons[XUSER_MAX_COUNT] = {};
    bool padPlugged[XUSER_MAX_COUNT] = {};
};

// Made on first use and never deleted, so it stays valid for calls made while the program exits.
Player& ThePlayer() {
    static Player* player = new Player;
    return *player;
}

// The words are views into the caller's text, good only while that text lives. "5  mouse down"
// gives "5", "mouse" and "down", however many blanks part them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks end in an empty run, which is dropped; ParseInputScript relies on no
        // word being empty.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be a number that fits T: "12x", "+5" and, for an unsigned T, "-1" are
// refused.
template <class T>
bool Number(std::string_view word, T& out) {
    const char* end = word.data() + word.size();
    const auto [at, error] = std::from_chars(word.data(), end, out);
    return error == std::errc() && at == end;
}

bool Button(std::string_view word, WORD& out) {
    static constexpr struct {
        std::string_view name;
        WORD bit;
    } kButtons[] = {
        {"a", XINPUT_GAMEPAD_A},
        {"b", XINPUT_GAMEPAD_B},
        {"x", XINPUT_GAMEPAD_X},
        {"y", XINPUT_GAMEPAD_Y},
        {"start", XINPUT_GAMEPAD_START},
        {"back", XINPUT_GAMEPAD_BACK},
        {"up", XINPUT_GAMEPAD_DPAD_UP},
        {"down", XINPUT_GAMEPAD_DPAD_DOWN},
        {"left", XINPUT_GAMEPAD_DPAD_LEFT},
        {"right", XINPUT_GAMEPAD_DPAD_RIGHT},
        {"lb", XINPUT_GAMEPAD_LEFT_SHOULDER},
        {"rb", XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {"ls", XINPUT_GAMEPAD_LEFT_THUMB},
        {"rs", XINPUT_GAMEPAD_RIGHT_THUMB},
    };
    // Names match exactly, lower case only; out keeps its value when none does.
    for (const auto& button : kButtons)
        if (button.name == word) {
            out = button.bit;
            return true;
        }
    return false;
}

bool DownOrUp(std::string_view word, bool& down) {
    if (word != "down" && word != "up") return false;
    down = word == "down";
    return true;
}

// One line into an event; the reason when it is malformed.
bool ParseLine(const std::vector<std::string_view>& w, ScriptEvent& e, std::string& reason) {
    // Needs at least one word, which ParseInputScript ensures by skipping blank lines. On failure
    // the event may be half filled, so the caller must drop it.
    if (!Number(w[0], e.frame)) {
        reason = "the frame is not a whole number from 0 to 4294967295";
        return false;
    }
    if (w.size() < 2 || (w[1] != "mouse" && w[1] != "pad")) {
        reason = "expected \"mouse\" or \"pad\" after the frame";
        return false;
    }
    if (w[1] == "mouse") {
        // The count includes the frame: "5 mouse move 10 -3" is five words.
        if (w.size() == 5 && w[2] == "move") {
            e.kind = ScriptEvent::kMouseMove;
            if (Number(w[3], e.dx) && Number(w[4], e.dy)) return true;
            reason = "a mouse move takes two whole numbers, dx and dy";
            return false;
        }
        if (w.size() == 3 && DownOrUp(w[2], e.down)) {
            e.kind = ScriptEvent::kMouseButton;
            return true;
        }
        reason = "expected \"mouse move <dx> <dy>\", \"mouse down\" or \"mouse up\"";
        return false;
    }
    e.kind = ScriptEvent::kPadButton;
    if (w.size() != 5) {
        reason = "expected \"pad <n> <button> down|up\"";
        return false;
    }
    // Play indexes its pad arrays with this number unchecked, so the range is enforced here.
    if (!Number(w[2], e.pad) || e.pad >= XUSER_MAX_COUNT) {
        reason = "the pad is not 0, 1, 2 or 3";
        return false;
    }
    if (!Button(w[3], e.button)) {
        reason = "unknown pad button (a, b, x, y, start, back, up, down, left, right, lb, rb, ls, rs)";
        return false;
    }
    if (!DownOrUp(w[4], e.down)) {
        reason = "expected \"down\" or \"up\" after the button";
        return false;
    }
    return true;
}

void Play(Player& player, const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEvent::kMouseMove: input_testing::MoveMouse(e.dx, e.dy); break;
        case ScriptEvent::kMouseButton: input_testing::SetMouseButton(0, e.down); break;
        case ScriptEvent::kPadButton: {
            // A pad the script uses is plugged in with its first event.
            if (!player.padPlugged[e.pad]) {
                // PlugPad starts the pad afresh, so it comes before the state is set and is not
                // repeated: a second call would put the packet number back to zero.
                input_testing::PlugPad(e.pad);
                player.padPlugged[e.pad] = true;
            }
            WORD& buttons = player.padButtons[e.pad];
            // With a (0x1000) held, start (0x0010) down gives 0x1010; a up then leaves 0x0010.
            buttons = e.down ? WORD(buttons | e.button) : WORD(buttons & ~e.button);
            // The script has no sticks or triggers, so each pad event puts them at zero.
            XINPUT_GAMEPAD gamepad{};
            gamepad.wButtons = buttons;
            input_testing::SetPadState(e.pad, gamepad);
            break;
        }
    }
}

void Load(Player& player) {
    // Set before anything can fail, so a missing or unreadable script is tried and reported once,
    // not at every poll.
    player.loaded = true;
    const char* path = std::getenv("KOLM_INPUT");
    if (!path || !*path) return;
    // A device or a pipe would be read for ever, a huge file held whole.
    std::string why;
    // When the check passes but fopen fails, why is still empty and the message falls back to a
    // general reason.
    std::FILE* file = input_testing::InputScriptUsable(path, &why) ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        std::fprintf(stderr, "Kolm: input script \"%s\" cannot be read (%s); no input is scripted\n", path,
                     why.empty() ? "it cannot be opened" : why.c_str());
        return;
    }
    std::string text;
    char buffer[4096];
    // The "<=" lets a file of exactly 16 MiB be read to its end; a longer one stops at most one
    // buffer past the limit, enough for the test below to see it.
    for (size_t n; text.size() <= input_testing::kInputScriptMaxBytes &&
                   (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    // It grew past the limit after the check: what was read is not the script.
    if (text.size() > input_testing::kInputScriptMaxBytes) {
        std::fprintf(stderr, "Kolm: input script \"%s\" is larger than 16 MiB; no input is scripted\n", path);
        return;
    }
    std::vector<ScriptProblem> problems;
    player.events = input_testing::ParseInputScript(text.data(), text.size(), problems);
    // The first bad lines are named; a script of many more is one count, not
    // a line on stderr for each.
    constexpr size_t kNamed = 10;
    // Problems come in line order. With 13 of them, ten are named and the last message counts 3
    // more, from the eleventh's line to the last one's.
    for (size_t i = 0; i < problems.size() && i < kNamed; ++i)
        std::fprintf(stderr, "Kolm: input script \"%s\" line %zu: %s; the line is skipped\n", path, problems[i].line,
                     problems[i].reason.c_str());
    if (problems.size() > kNamed)
        std::fprintf(stderr, "Kolm: input script \"%s\": %zu more bad lines skipped (lines %zu to %zu)\n", path,
                     problems.size() - kNamed, problems[kNamed].line, problems.back().line);
}

}  // namespace

namespace input_internal {

// XInputGetState calls this before it reads a pad, so script time moves only when input is polled.
// The first call loads the script.
void PlayInputScript() {
    Guard guard(Lock());
    Player& player = ThePlayer();
    if (!player.loaded) Load(player);
    if (player.next >= player.events.size()) return;
    const DWORD frame = GetCountedFrames();
    // Catches up on all frames since the last poll: with events at frames 3, 5 and 9, a call at
    // frame 6 plays two. It stops at the first later event, so the list must be ordered by frame.
    while (player.next < player.events.size() && player.events[player.next].frame <= frame)
        Play(player, player.events[player.next++]);
}

// Clears loaded too, so the next poll reads KOLM_INPUT again and plays from the first event.
void ResetInputScript() {
    Guard guard(Lock());
    ThePlayer() = Player{};
}

}  // namespace input_internal

namespace input_testing {

// why must not be null, since each refusal writes to it; on success it is left untouched, which
// Load relies on.
bool InputScriptUsable(const char* path, std::string* why) {
    struct stat st {};
    if (!path || ::stat(path, &st) != 0) {
        *why = "no such file";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = "a folder";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    // A file of exactly the limit passes, in step with the test in Load.
    if (static_cast<unsigned long long>(st.st_size) > kInputScriptMaxBytes) {
        *why = "larger than 16 MiB";
        return false;
    }
    // stat needs no read permission on the file itself, so only opening it shows whether it can be
    // read.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        // The prefix is 16 characters long, so index 16 is the first letter of the system's
        // message: "Permission denied" goes on as "permission denied".
        if (why->size() > 16 && (*why)[16] >= 'A' && (*why)[16] <= 'Z') (*why)[16] = static_cast<char>((*why)[16] + 32);
        return false;
    }
    ::close(fd);
    return true;
}

std::vector<ScriptEvent> ParseInputScript(const char* text, size_t size, std::vector<ScriptProblem>& problems) {
    std::vector<ScriptEvent> events;
    // A null text counts as empty, whatever size says.
    const std::string_view all(text ? text : "", text ? size : 0);
    size_t number = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        // For a last line without a newline this lands one past the end, which also stops the
        // loop.
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> words = Words(line);
        // '#' marks a comment only as the first word: "5 mouse down # click" has too many words
        // and is reported as malformed.
        if (words.empty() || words[0][0] == '#') continue;
        ScriptEvent event;
        std::string reason;
        if (ParseLine(words, event, reason))
            events.push_back(event);
        else
            problems.push_back({number, reason});
    }
    // Stable, so a press and a release written for the same frame keep their file order; a plain
    // sort could swap them.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return events;
}

// Takes the events as given, without sorting: one for frame 9 placed before one for frame 2 holds
// the latter back until frame 9.
void SetInputScript(std::vector<ScriptEvent> events) {
    Guard guard(input_internal::Lock());
    Player& player = ThePlayer();
    player = Player{};
    // Keeps the next poll from loading KOLM_INPUT over these events, even when the list is empty.
    player.loaded = true;
    player.events = std::move(events);
}

size_t PlayedScriptEvents() {
    Guard guard(input_internal::Lock());
    return ThePlayer().next;
}

}  // namespace input_testing
