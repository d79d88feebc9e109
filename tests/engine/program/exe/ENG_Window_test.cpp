/*
 * Checks how the main window opens from the [VideoSettings] of the user's ini and how the main
 * loop runs, pauses and ends. The fixture adds the user folders and the timer to the shell's clean
 * state. A test may write settings, then opens the window on app_, sets a condition such as a
 * posted message, and takes turns of the loop. CountFrame stands in for the engine's frame, so
 * g_frames tells the turns that ran a frame from those that only pumped messages.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/program/exe/detail/ENG_Window.h"
#include "platform/kernel/kernel_api.h"
#include "platform/window/window_testing.h"
#include "tests/engine/program/exe/ShellKit.h"
#include "tests/kit/Kit.h"

using shellkit::ShellTest;

namespace {

int g_frames = 0;
void CountFrame(ENG_st_Application*) { ++g_frames; }

class MainWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        g_frames = 0;
        // Comes after the base set-up, which empties ENG_g_szUserIniPath and points KOLM_DOCUMENTS
        // at the scratch folder; done earlier, its work would be undone or land elsewhere.
        ENG_fn_vCreateUserFolders();
        TIM_fn_vInitModule();
    }
    void TearDown() override {
        TIM_fn_vCloseModule();
        ShellTest::TearDown();
    }
    // Replaces the whole ini, so no key of an earlier case stays behind. A failed ASSERT here
    // leaves only this helper, and the calling test goes on.
    void WriteVideoSettings(const std::string& lines) {
        std::string text = "[VideoSettings]\n" + lines;
        std::FILE* f = CRT_fopen(ENG_g_szUserIniPath, "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    // Runs the main loop until the window is closed (at most limit turns).
    int RunLoop(int limit = 100) {
        // The turn that returns false is not counted: a result of 5 means five turns that went on
        // and a sixth that ended the loop. A loop that doesn't end gives limit.
        int turns = 0;
        while (turns < limit && ENG_fn_bMainLoopTurn(app_, CountFrame)) ++turns;
        return turns;
    }
};

TEST_F(MainWindowTest, TheWindowTakesItsSizeAndModeFromTheUserSettings) {
    struct Case {
        const char* settings;
        LONG width;
        LONG height;
        uint8_t windowed;
    };
    // In a window the size set covers the frame too, so the size given back is smaller by
    // kFrameWidth and kFrameHeight; in full screen it is the size set.
    const Case cases[] = {
        {"", 1280, 720, 0},
        {"Width=1024\nHeight=768\n", 1024, 768, 0},
        {"Width=800\nHeight=300\n", 640, 360, 0},  // one side too small: both become the least size
        {"Width=600\nHeight=900\n", 640, 360, 0},
        {"Width=1024\nHeight=768\nWindowed=1\n", 1024 - window_testing::kFrameWidth,
         768 - window_testing::kFrameHeight, 1},
    };
    kit::DbgCapture quiet;  // the sizes too small are said (the next test reads what)
    for (const Case& c : cases) {
        WriteVideoSettings(c.settings);
        int32_t width = 0, height = 0;
        HWND window = ENG_fn_hOpenMainWindow(app_, &width, &height);
        ASSERT_NE(window, nullptr) << c.settings;
        EXPECT_EQ(app_->m_hWindow, window);
        EXPECT_EQ(width, c.width) << c.settings;
        EXPECT_EQ(height, c.height) << c.settings;
        EXPECT_EQ(app_->m_ucWindowed, c.windowed) << c.settings;
        EXPECT_EQ(window_testing::WindowTitle(window), "Valdren");
        // The style is the same in full screen and in a window: only m_ucWindowed tells the two
        // apart.
        EXPECT_EQ(window_testing::WindowStyle(window), 0x10CF0000u);
        // The cases share one app_, so each window goes before the next case opens its own.
        DestroyWindow(window);
    }
}

// A size under the least the window takes is said on the error channel, once
// for each key that is under it, naming the file, the section, the key, its
// value and the size used instead; a size in range says nothing.
TEST_F(MainWindowTest, ASizeUnderTheLeastIsSaidNamingWhatIsUsedInstead) {
    const std::string file = PATH_NativePath(ENG_g_szUserIniPath);
    const std::string head = "settings: \"" + file + "\" [VideoSettings] ";
    // 640 x 360 itself is in range and says nothing. The message quotes the value as the file has
    // it, so "abc" appears as text, and Width is named before Height when both are too small.
    struct Case {
        const char* settings;
        std::vector<std::string> said;
    } cases[] = {
        {"Width=1024\nHeight=768\n", {}},
        {"Width=640\nHeight=360\n", {}},
        {"Width=800\nHeight=300\n", {head + "Height=300 is below 360: the window opens at 640 x 360\n"}},
        {"Width=-5\nHeight=720\n", {head + "Width=-5 is below 640: the window opens at 640 x 360\n"}},
        {"Width=abc\nHeight=100\n",
         {head + "Width=abc is below 640: the window opens at 640 x 360\n",
          head + "Height=100 is below 360: the window opens at 640 x 360\n"}},
    };
    for (const Case& c : cases) {
        WriteVideoSettings(c.settings);
        // Made anew for each case, so that the lines compared are those of this one read.
        kit::DbgCapture capture;
        int32_t width = 0, height = 0;
        uint8_t windowed = 0;
        ENG_fn_vReadWindowSettings(&width, &height, &windowed);
        EXPECT_EQ(capture.lines(DBG_k_Error), c.said) << c.settings;
    }
}

TEST_F(MainWindowTest, WithoutAUserIniTheWindowHasItsDefaults) {
    ENG_g_szUserIniPath[0] = '\0';
    int32_t width = 0, height = 0;
    ASSERT_NE(ENG_fn_hOpenMainWindow(app_, &width, &height), nullptr);
    // The same size as a [VideoSettings] section without keys gives.
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
}

TEST_F(MainWindowTest, TheLoopEndsAfterKolmFramesFrames) {
    setenv("KOLM_FRAMES", "5", 1);
    ASSERT_NE(ENG_fn_hOpenMainWindow(app_, nullptr, nullptr), nullptr);
    EXPECT_EQ(RunLoop(), 5);
    EXPECT_EQ(g_frames, 5);
    // The frame limit leaves the state a close leaves: the quit flag is set and the window is
    // gone.
    EXPECT_EQ(ENG_g_bQuitRequested, 1);
    EXPECT_FALSE(IsWindow(app_->m_hWindow));
}

TEST_F(MainWindowTest, TheLoopEndsOnAPostedClose) {
    HWND window = ENG_fn_hOpenMainWindow(app_, nullptr, nullptr);
    ASSERT_TRUE(ENG_fn_bMainLoopTurn(app_, CountFrame));
    ASSERT_TRUE(ENG_fn_bMainLoopTurn(app_, CountFrame));
    EXPECT_NE(ENG_fn_lRequestQuit(), 0);
    EXPECT_TRUE(ENG_fn_bMainLoopTurn(app_, CountFrame));  // this turn's pump delivers the close
    EXPECT_FALSE(ENG_fn_bMainLoopTurn(app_, CountFrame));
    // Two turns before the request, one more in the turn that delivers the close, none in the turn
    // that returns false: 2 + 1 + 0 = 3.
    EXPECT_EQ(g_frames, 3);
    EXPECT_FALSE(IsWindow(window));

    // Closed by another hand: the same.
    ENG_g_bQuitRequested = 0;
    window = ENG_fn_hOpenMainWindow(app_, nullptr, nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunLoop(), 1);
}

TEST_F(MainWindowTest, WithoutABigFileNoFrameRunsAndClosingStillEnds) {
    app_->m_ucNoBigFile = 1;
    setenv("KOLM_FRAMES", "3", 1);
    ENG_fn_hOpenMainWindow(app_, nullptr, nullptr);
    // The limit counts turns, not frames: three turns pass although CountFrame is not called once.
    EXPECT_EQ(RunLoop(), 3);
    EXPECT_EQ(g_frames, 0);
}

TEST_F(MainWindowTest, DeactivatingTheFullScreenWindowPausesUntilItIsActiveAgain) {
    HWND window = ENG_fn_hOpenMainWindow(app_, nullptr, nullptr);
    ASSERT_EQ(app_->m_ucWindowed, 0);
    // The capture is taken first, so that the test can see the pause release it and the return
    // give it back.
    SetCapture(window);
    PostMessageA(window, WM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(ENG_fn_bMainLoopTurn(app_, CountFrame));
    EXPECT_EQ(app_->m_ucPaused, 1);
    EXPECT_EQ(TIM_g_pstTimer->m_bPaused, 1);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(ENG_fn_bMainLoopTurn(app_, CountFrame));  // paused: no frame
    // The one frame belongs to the turn whose pump delivered the deactivation; the pause holds
    // frames back from the next turn on.
    EXPECT_EQ(g_frames, 1);

    // By now the capture is empty. Were the pause taken again, that empty capture could replace
    // the remembered window, and the check after the activation would fail.
    PostMessageA(window, WM_ACTIVATEAPP, 0, 0);  // a second deactivation changes nothing
    ENG_fn_vPumpMessages();
    EXPECT_EQ(app_->m_ucPaused, 1);

    PostMessageA(window, WM_ACTIVATEAPP, 1, 0);
    // Pumps without a turn, so g_frames is still 1 here and the full turn below brings it to 2.
    ENG_fn_vPumpMessages();
    EXPECT_EQ(app_->m_ucPaused, 0);
    EXPECT_EQ(TIM_g_pstTimer->m_bPaused, 0);
    EXPECT_EQ(GetCapture(), window);
    EXPECT_TRUE(ENG_fn_bMainLoopTurn(app_, CountFrame));
    EXPECT_EQ(g_frames, 2);
}

TEST_F(MainWindowTest, AWindowedApplicationKeepsRunningWhenDeactivated) {
    WriteVideoSettings("Windowed=1\n");
    HWND window = ENG_fn_hOpenMainWindow(app_, nullptr, nullptr);
    ASSERT_EQ(app_->m_ucWindowed, 1);
    PostMessageA(window, WM_ACTIVATEAPP, 0, 0);
    PostMessageA(window, WM_KEYDOWN, 0x41, 0);
    PostMessageA(window, WM_SYSKEYUP, 0x12, 0);
    PostMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    EXPECT_TRUE(ENG_fn_bMainLoopTurn(app_, CountFrame));
    EXPECT_EQ(app_->m_ucPaused, 0);
    // One turn empties the whole queue, not one message a turn.
    EXPECT_EQ(window_testing::QueuedMessageCount(), 0u);
    EXPECT_TRUE(IsWindow(window));
    // Sent rather than posted, because only a sent message gives back the window procedure's
    // result.
    EXPECT_EQ(SendMessageA(window, WM_SYSKEYUP, 0x12, 0), 0);
}

}  // namespace
