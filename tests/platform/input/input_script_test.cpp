// The input script: how its lines read (and which are refused, by number),
// and how its events play on the mouse and the pads as the window layer
// counts frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/input/input_testing.h"
#include "platform/window/window_testing.h"

namespace {

using input_testing::ScriptEvent;
using input_testing::ScriptProblem;

// Checks how script text becomes events and numbered problems, and how those events then reach the
// mouse and the pads. Text goes through Parse with its explicit length, and the play test hands
// the resulting events to SetInputScript. From there nothing happens until a frame is counted,
// which the fixture brings about by emptying the window message queue. The effects are then read
// through the ordinary DirectInput and XInput calls.
std::vector<ScriptEvent> Parse(const std::string& text, std::vector<ScriptProblem>& problems) {
    return input_testing::ParseInputScript(text.data(), text.size(), problems);
}

TEST(InputScriptTest, LinesReadAsEventsInFrameOrder) {
    std::vector<ScriptProblem> problems;
    // The frames are out of order on purpose. Sorting has to keep lines of the same frame in their
    // written order: 7 move before 7 up, and 3 mouse before 3 pad. The text also covers a comment,
    // an empty line, a CRLF ending, extra spaces and a last line with no newline.
    const auto events = Parse(
        "# the sample's clicks\n"
        "\n"
        "7 mouse move -12 40\r\n"
        "3 mouse down\n"
        "  7   mouse up  \n"
        "4294967295 pad 3 rb down\n"
        "3 pad 0 a up",
        problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].frame, 3u);
    EXPECT_EQ(events[0].kind, ScriptEvent::kMouseButton);
    EXPECT_TRUE(events[0].down);
    EXPECT_EQ(events[1].kind, ScriptEvent::kPadButton) << "frame 3, after the mouse line of frame 3";
    EXPECT_EQ(events[1].button, XINPUT_GAMEPAD_A);
    EXPECT_FALSE(events[1].down);
    EXPECT_EQ(events[2].kind, ScriptEvent::kMouseMove);
    EXPECT_EQ(events[2].dx, -12);
    EXPECT_EQ(events[2].dy, 40);
    EXPECT_EQ(events[3].kind, ScriptEvent::kMouseButton);
    EXPECT_FALSE(events[3].down);
    // The largest frame that fits in 32 bits; one more is refused in the next test.
    EXPECT_EQ(events[4].frame, 4294967295u);
    EXPECT_EQ(events[4].pad, 3u);
    EXPECT_EQ(events[4].button, XINPUT_GAMEPAD_RIGHT_SHOULDER);
}

TEST(InputScriptTest, MalformedLinesAreReportedByNumberAndSkipped) {
    const char* const bad[] = {
        "mouse down",                  // no frame
        "-1 mouse down",               // negative frame
        "4294967296 mouse down",       // past 32 bits
        "1 keyboard a down",           // unknown device
        "1",                           // nothing after the frame
        "1 mouse move 3",              // one delta
        "1 mouse move 3 x",            // not a number
        "1 mouse move 3 99999999999",  // past 32 bits
        "1 mouse click",               // unknown mouse event
        "1 mouse down now",            // extra word
        "1 pad 4 a down",              // no such pad
        "1 pad 0 z down",              // no such button
        "1 pad 0 a pressed",           // neither down nor up
        "1 pad 0 a",                   // missing state
        "1 mouse\x01", // a control character in a word
    };
    std::string text = "1 mouse down\n";
    for (const char* line : bad) text += std::string(line) + "\n";
    text += "2 mouse up\n";
    std::vector<ScriptProblem> problems;
    const auto events = Parse(text, problems);
    EXPECT_EQ(events.size(), 2u) << "the good lines around them";
    // Asserted, since the loop uses the same index for both lists.
    ASSERT_EQ(problems.size(), std::size(bad));
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].line, i + 2) << bad[i];
        EXPECT_FALSE(problems[i].reason.empty());
    }
    // Bytes that are no text at all are refused line by line, never read past.
    const std::string noise("\xff\x00\x01\n\n\x80 mouse", 12);
    problems.clear();
    EXPECT_TRUE(input_testing::ParseInputScript(noise.data(), noise.size(), problems).empty());
    // The explicit length of 12 keeps the zero byte inside the string. It makes three lines, and
    // the empty middle one is no problem, which leaves two.
    EXPECT_EQ(problems.size(), 2u);
    // A null pointer yields no events even when the length says 5.
    EXPECT_TRUE(input_testing::ParseInputScript(nullptr, 5, problems).empty());
}

// Sets up both test layers, a window and an acquired mouse, so that Read works from the first line
// of a test. The interfaces are released before the layers are reset, and the null checks cover a
// SetUp that stopped early.
class InputScriptPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_testing::Reset();
        window_testing::Reset();
        window = window_testing::CreatePlainWindow("script", "script", 0, 0, 0, 640, 480);
        ASSERT_NE(window, nullptr);
        void* out = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
        di = static_cast<IDirectInput8A*>(out);
        ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
    }
    void TearDown() override {
        if (mouse) mouse->Release();
        if (di) di->Release();
        input_testing::Reset();
        window_testing::Reset();
    }
    // One frame as the main loop ends it: an empty look at the queue.
    void Frame() {
        // Waiting messages are removed first and the loop stops at the first empty look, so one
        // call gives one such look however many messages were queued.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Reading uses up the relative motion, so a test that needs both lX and lY must keep the
    // returned state instead of calling twice.
    DIMOUSESTATE2 Read() {
        DIMOUSESTATE2 state{};
        EXPECT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
        return state;
    }

    HWND window = nullptr;
    IDirectInput8A* di = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
};

TEST_F(InputScriptPlayTest, EventsPlayOnceTheirFrameIsCounted) {
    std::vector<ScriptProblem> problems;
    // The pad line for frame 2 is written after the line for frame 3 and still has to play in
    // frame 2.
    input_testing::SetInputScript(Parse("1 mouse move 10 20\n1 mouse move 1 1\n2 mouse down\n3 mouse up\n"
                                        "2 pad 1 start down\n",
                                        problems));
    DIMOUSESTATE2 state = Read();
    EXPECT_EQ(state.lX, 0) << "no frame counted yet";
    XINPUT_STATE pad{};
    // Pad 1 stays unplugged until its first event plays, not from the moment the script is set.
    EXPECT_EQ(XInputGetState(1, &pad), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));

    Frame();
    state = Read();
    // Both moves of frame 1 play together: 10 + 1 and 20 + 1.
    EXPECT_EQ(state.lX, 11);
    EXPECT_EQ(state.lY, 21);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(Read().lX, 0) << "a move is played once";

    Frame();
    EXPECT_EQ(Read().rgbButtons[0], 0x80);
    ASSERT_EQ(XInputGetState(1, &pad), static_cast<DWORD>(ERROR_SUCCESS)) << "the script's pad is plugged in";
    EXPECT_EQ(pad.Gamepad.wButtons, XINPUT_GAMEPAD_START);

    // The first of these plays the last event, in frame 3. The second runs past the end of the
    // script and must not add to the count of 5.
    Frame();
    Frame();
    EXPECT_EQ(Read().rgbButtons[0], 0);
    EXPECT_EQ(input_testing::PlayedScriptEvents(), 5u);
}

}  // namespace
