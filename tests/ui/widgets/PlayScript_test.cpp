// The input script of qrbpack play: what each line becomes, and the line
// and reason of the first malformed one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ui_writers/UI_Writers.h"

namespace {

using uiwrite::ScriptEvent;

// Seven lines give five events: the comment and the blank line yield none, while indentation,
// trailing spaces, a carriage return and an unterminated last line are all accepted.
TEST(PlayScriptTest, LinesBecomeEventsInFileOrder) {
    const char* text =
        "# a comment\n"
        "\n"
        "0 key down down\n"
        "  0 key validate up  \r\n"
        "12 move -5 32767\n"
        "3 press 10 20\n"
        "3 release 10 20";  // no final line feed
    std::vector<ScriptEvent> events;
    uint32_t line = 0;
    std::string reason;
    ASSERT_TRUE(uiwrite::ParseScript(text, events, line, reason)) << line << ": " << reason;
    // Fatal on a wrong count, because the checks below index up to events[4].
    ASSERT_EQ(events.size(), 5u);
    // In "down down" the first word names the key and the second the action, so the code and the
    // kind are checked separately.
    EXPECT_EQ(events[0].kind, ScriptEvent::kKeyDown);
    EXPECT_EQ(events[0].code, uiwrite::kKeyDown);
    EXPECT_EQ(events[1].kind, ScriptEvent::kKeyUp);
    EXPECT_EQ(events[1].code, uiwrite::kKeyValidate);
    // Frame 12 stands before the two frame 3 lines and keeps its place, so events are not sorted
    // by frame.
    EXPECT_EQ(events[2].frame, 12u);
    EXPECT_EQ(events[2].kind, ScriptEvent::kMove);
    EXPECT_EQ(events[2].x, -5);
    EXPECT_EQ(events[2].y, 32767);
    EXPECT_EQ(events[3].kind, ScriptEvent::kPress);
    EXPECT_EQ(events[4].kind, ScriptEvent::kRelease);
}

TEST(PlayScriptTest, TheFirstMalformedLineIsNamed) {
    const struct {
        const char* text;
        uint32_t line;
        const char* reasonHas;
    } cases[] = {
        {"x key up down\n", 1, "frame number"},
        {"-1 key up down\n", 1, "frame number"},
        {"1 key up down\n\n2 key jump down\n", 3, "no action"},
        {"1 key up sideways\n", 1, "\"down\" or \"up\""},
        {"1 key up\n", 1, "key line"},
        {"1 move 5\n", 1, "pointer line"},
        {"1 press 40000 0\n", 1, "-32768 to 32767"},
        {"1 fly 0 0\n", 1, "no event"},
        {"7\n", 1, "event kind"},
        {"# fine\n1 key cancel down\n1 key end up extra\n", 3, "key line"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptEvent> events;
        uint32_t line = 0;
        std::string reason;
        EXPECT_FALSE(uiwrite::ParseScript(c.text, events, line, reason)) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        // Only a fragment of the reason is matched, so the rest of its wording can change without
        // breaking the case.
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.text << " -> " << reason;
    }
}

TEST(PlayScriptTest, KeyActionsOfButtonsAndListsHaveTheirOwnNumbers) {
    EXPECT_TRUE(uiwrite::MatchesButtonKey(4, uiwrite::kKeyValidate));
    EXPECT_TRUE(uiwrite::MatchesButtonKey(5, uiwrite::kKeyCancel));
    // Action 4 means validate for a button but home for a list, so the two numberings can't be
    // swapped.
    EXPECT_FALSE(uiwrite::MatchesButtonKey(4, uiwrite::kKeyHome));
    EXPECT_TRUE(uiwrite::MatchesListKey(4, uiwrite::kKeyHome));
    EXPECT_TRUE(uiwrite::MatchesListKey(6, uiwrite::kKeyValidate));
    EXPECT_FALSE(uiwrite::MatchesListKey(8, uiwrite::kKeyValidate));
    EXPECT_FALSE(uiwrite::MatchesButtonKey(-1, uiwrite::kKeyUp));
}

}  // namespace
