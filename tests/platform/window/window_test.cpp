/*
 * Drives the headless window layer through the Win32 calls an application makes and checks what
 * comes back. The fixture registers one class whose procedure logs each message in g_seen, so a
 * test can tell a message that was sent at once from one that was posted and delivered by a later
 * Pump. Frame limits count looks at an empty queue, which makes a Pump one turn of the main loop.
 * The layer's state and g_seen are shared by the whole process, so SetUp resets both before every
 * test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "platform/window/window_testing.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> g_seen;

// Logs first, then lets DefWindowProcA act, so a close still destroys the window. The 42 for
// WM_USER is a mark by which a test knows that the procedure's own result came back through
// DispatchMessageA.
LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({hWnd, uMsg, wParam});
    return uMsg == WM_USER ? 42 : DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Gives each test an empty window system with one registered class, and puts message box printing
// and the environment back afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the registration below: a class name can be registered once, so a class
        // left by an earlier test would make it fail.
        window_testing::Reset();
        window_testing::SetMessageBoxPrinting(false);
        g_seen.clear();
        // A value inherited from the shell would give every top-level window a frame limit and
        // close it in the middle of a test.
        unsetenv("KOLM_FRAMES");
        WNDCLASSEXA c{};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = RecordingProc;
        c.lpszClassName = "Test Class";
        ASSERT_NE(RegisterClassExA(&c), 0);
    }
    void TearDown() override {
        unsetenv("KOLM_FRAMES");
        window_testing::Reset();
        window_testing::SetMessageBoxPrinting(true);
    }
    // Asks for the class in lower case although it was registered as "Test Class", so every test
    // using this also relies on names matching without regard to case.
    HWND Open(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
        return CreateWindowExA(0, "test class", "Title", style, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    }
    // What the main loop does once per turn.
    static void Pump() {
        // Peeks without removing, then takes the message with GetMessageA, which is therefore not
        // called on an empty queue. The turn ends at the first peek that finds nothing, and the
        // frame tests below rely on that when they count turns.
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;
        do {
            GetMessageA(&msg, nullptr, 0, 0);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
};

TEST_F(WindowTest, ClassesAreFoundWithoutRegardToCaseAndRegisteredOnce) {
    WNDCLASSEXA c{};
    c.cbSize = sizeof(c);
    c.lpfnWndProc = RecordingProc;
    c.lpszClassName = "TEST CLASS";
    EXPECT_EQ(RegisterClassExA(&c), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // A new name but no window procedure: this registration is refused as well.
    c.lpfnWndProc = nullptr;
    c.lpszClassName = "Other";
    EXPECT_EQ(RegisterClassExA(&c), 0);
    EXPECT_EQ(CreateWindowExA(0, "Nobody", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CreateAndDestroyReachTheProcedureAndStaleHandlesAreRefused) {
    HWND w = Open();
    ASSERT_NE(w, nullptr);
    // WM_CREATE arrives during creation with no pump, and showing the window adds no message to
    // the log.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_CREATE);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(window_testing::WindowTitle(w), "Title");
    // Left in the queue on purpose, so that the destroy has something to take with it.
    EXPECT_TRUE(PostMessageA(w, WM_KEYDOWN, 0x41, 0));
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(g_seen.back().message, WM_DESTROY);
    EXPECT_EQ(window_testing::QueuedMessageCount(), 0u);  // its messages went with it
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessageA(w, WM_CLOSE, 0, 0));
    EXPECT_FALSE(DestroyWindow(w));
    HWND again = Open();
    EXPECT_NE(again, w);  // handles are never handed out twice
}

TEST_F(WindowTest, TheClientAreaOfAFramedWindowIsSmallerThanTheWindow) {
    RECT r;
    HWND framed = Open();
    ASSERT_TRUE(GetClientRect(framed, &r));
    EXPECT_EQ(r.right, 800 - window_testing::kFrameWidth);
    EXPECT_EQ(r.bottom, 600 - window_testing::kFrameHeight);
    // WS_POPUP has no frame, so client and window size are equal.
    HWND popup = Open(WS_POPUP);
    ASSERT_TRUE(GetClientRect(popup, &r));
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
    EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(0x1234), &r));
}

TEST_F(WindowTest, MessagesComeInOrderThroughFiltersAndReachTheProcedure) {
    HWND a = Open();
    HWND b = Open();
    g_seen.clear();
    PostMessageA(a, WM_KEYDOWN, 1, 0);
    PostMessageA(b, WM_ACTIVATEAPP, 0, 0);
    PostMessageA(a, WM_USER, 3, 0);
    MSG msg;
    // The window filter looks past the older message for a, and PM_NOREMOVE leaves the one it
    // finds in the queue.
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_ACTIVATEAPP);
    // The same value as lower and upper bound lets just WM_USER through. It is taken ahead of two
    // older messages, which stay queued in their order.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(DispatchMessageA(&msg), 42);
    EXPECT_EQ(window_testing::QueuedMessageCount(), 2u);
    Pump();
    // Entry 0 is the WM_USER dispatched by hand above, so the pumped messages start at 1.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].hwnd, a);
    EXPECT_EQ(g_seen[1].message, WM_KEYDOWN);
    EXPECT_EQ(g_seen[2].hwnd, b);
    EXPECT_EQ(g_seen[2].message, WM_ACTIVATEAPP);
    PostQuitMessage(3);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // The quit message makes GetMessageA answer FALSE, with the exit code in wParam; this call
    // also removes it.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);  // empty: answers at once
}

TEST_F(WindowTest, AWindowClosesItselfAfterItsFrames) {
    HWND w = Open();
    window_testing::SetCloseAfterFrames(w, 3);
    int turns = 0;
    // The bound of 10 turns makes a limit that never fires a failed check and not an endless loop.
    while (IsWindow(w) && turns < 10) {
        ++turns;
        Pump();
    }
    EXPECT_EQ(turns, 3);  // the third pump delivered the close
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, KolmFramesSetsTheLimitOfTopLevelWindows) {
    // Set before the window is opened, since the limit is taken for windows created from then on.
    setenv("KOLM_FRAMES", "2", 1);
    HWND w = Open();
    HWND child = Open(WS_CHILD);
    Pump();
    EXPECT_TRUE(IsWindow(w));
    Pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(IsWindow(child));  // children keep no frame limit
    // Text that is no number sets no limit; five turns go well past the 2 used before.
    setenv("KOLM_FRAMES", "zero", 1);
    HWND unlimited = Open();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_TRUE(IsWindow(unlimited));
}

TEST_F(WindowTest, MessageBoxesAreRecordedAndAnswered) {
    struct Case {
        UINT type;
        int answer;
    };
    const Case cases[] = {{MB_OK, IDOK},         {MB_OKCANCEL, IDOK},    {MB_YESNO | MB_ICONQUESTION, IDYES},
                          {MB_YESNOCANCEL, IDYES}, {MB_RETRYCANCEL, IDRETRY}, {MB_ABORTRETRYIGNORE, IDABORT},
                          // the default button when one is named; the first when the box has fewer
                          {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                          {MB_OK | MB_DEFBUTTON2, IDOK}};
    // Nine rows give boxes 0 to 8. The scripted box below is then number 9 and the one after it
    // 10, eleven in all.
    for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", c.type), c.answer) << c.type;
    // Overrides the answer of the next box only. Without it MB_YESNO would give IDYES, as the
    // following box shows.
    window_testing::ScriptMessageBoxAnswer(IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "d\xe9j\xe0", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "next", nullptr, MB_YESNO), IDYES);  // one script per box
    auto boxes = window_testing::MessageBoxes();
    ASSERT_EQ(boxes.size(), 11u);
    EXPECT_EQ(boxes[9].text, "d\xe9j\xe0");  // kept as given
    // No caption was given, and the record holds "Error" in its place.
    EXPECT_EQ(boxes[9].caption, "Error");
    EXPECT_EQ(boxes[9].answer, IDNO);
    EXPECT_EQ(boxes[2].type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(WindowTest, CaptureAndFocusAreKept) {
    HWND w = Open();
    // SetCapture answers with the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(w), nullptr);
    EXPECT_EQ(GetCapture(), w);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    SetFocus(w);
    EXPECT_EQ(GetFocus(), w);
    DestroyWindow(w);
    // The destroyed window must not stay behind as the focus.
    EXPECT_EQ(GetFocus(), nullptr);
}

// The reset of a full-screen device waits while another window is active, so
// activation must follow what the application sees: showing, hiding and the
// activation messages as they are delivered (not when they are posted).
TEST_F(WindowTest, ActivationFollowsShowingHidingAndDeliveredActivationMessages) {
    HWND a = Open();
    EXPECT_EQ(GetActiveWindow(), a);  // shown at creation
    HWND b = Open(WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(GetActiveWindow(), a);  // created hidden
    ShowWindow(b, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), b);
    ShowWindow(a, SW_HIDE);  // not the active one: nothing changes
    EXPECT_EQ(GetActiveWindow(), b);
    ShowWindow(b, SW_MINIMIZE);
    EXPECT_EQ(GetActiveWindow(), nullptr);

    // Window a is still hidden here. The message activates it all the same, but only when it is
    // delivered: right after the post nothing has changed.
    PostMessageA(a, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    // Deactivation clears the active window only when it is addressed to that window.
    SendMessageA(b, WM_ACTIVATE, WA_INACTIVE, 0);  // b was not active
    EXPECT_EQ(GetActiveWindow(), a);
    SendMessageA(a, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(GetActiveWindow(), nullptr);

    // WM_ACTIVATEAPP works like WM_ACTIVATE, with wParam saying whether the window gains or loses
    // activation.
    PostMessageA(b, WM_ACTIVATEAPP, TRUE, 0);
    Pump();
    EXPECT_EQ(GetActiveWindow(), b);
    PostMessageA(b, WM_ACTIVATEAPP, FALSE, 0);
    Pump();
    EXPECT_EQ(GetActiveWindow(), nullptr);

    // A child is never the active window itself: its top-level window is.
    HWND child = CreateWindowExA(0, "test class", "Child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, a, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // Creating a visible child activates neither the child nor its parent.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    SendMessageA(child, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetActiveWindow(), a);

    // Hiding through SetWindowPos has to count just like ShowWindow with SW_HIDE.
    SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    ShowWindow(a, SW_RESTORE);
    EXPECT_EQ(GetActiveWindow(), a);
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // A stale handle activates nothing.
    SendMessageA(a, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WindowTest, TheActiveWindowIsThatOfTheCallingThread) {
    HWND mine = Open();
    ASSERT_EQ(GetActiveWindow(), mine);
    // seenBefore starts as mine, so finding null later proves that the thread really asked and got
    // no window.
    HWND seenBefore = mine, seenAfter = nullptr, theirs = nullptr;
    std::thread other([&] {
        seenBefore = GetActiveWindow();
        theirs = Open();
        seenAfter = GetActiveWindow();
    });
    // The thread writes these locals by reference, so they may be read only after the join.
    other.join();
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_EQ(seenAfter, theirs);
    // Opening a visible window on the other thread took activation away from mine, and this thread
    // is not told about a window that belongs to another.
    EXPECT_EQ(GetActiveWindow(), nullptr);  // the other thread's window is active
    ShowWindow(mine, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), mine);
}

}  // namespace

// The module instance given at creation is read back; other indexes and
// unknown windows answer 0 with their error.
TEST_F(WindowTest, WindowLongGivesTheInstanceOnly) {
    static int s_module = 0;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&s_module);
    HWND w = CreateWindowExA(0, "test class", "Title", 0, 0, 0, 8, 8, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(w, nullptr);
    // Created and destroyed at once to get a handle that was valid but is stale now.
    HWND gone = Open(0);
    DestroyWindow(gone);
    struct Case {
        HWND window;
        int index;
        intptr_t value;
        DWORD error;
    };
    const Case cases[] = {
        {w, GWL_HINSTANCE, reinterpret_cast<intptr_t>(instance), 0},
        {w, -16, 0, ERROR_INVALID_INDEX},
        {gone, GWL_HINSTANCE, 0, ERROR_INVALID_WINDOW_HANDLE},
        {nullptr, GWL_HINSTANCE, 0, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        // Cleared for every row, so that an error left by the row before cannot pass for this
        // one's; the row that succeeds must leave it at 0.
        SetLastError(0);
        EXPECT_EQ(GetWindowLongA(c.window, c.index), c.value) << c.index;
        EXPECT_EQ(GetLastError(), c.error) << c.index;
    }
}

// A message queue is its thread's: another thread's empty look (the sound
// engine's mixer thread makes its queue so) counts no frame of this window.
TEST_F(WindowTest, OnlyTheWindowsThreadCountsItsFrames) {
    HWND w = Open();
    ASSERT_NE(w, nullptr);
    MSG msg;
    std::thread other([] {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    });
    // Joining first fixes the order: the other thread has certainly made its empty look when the
    // count is read as 0.
    other.join();
    EXPECT_EQ(window_testing::FramesSeen(w), 0u);
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(window_testing::FramesSeen(w), 1u);
}
