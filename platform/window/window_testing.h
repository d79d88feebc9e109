#pragma once
// The test side of the window layer: the frame limit of a window, what the
// message boxes showed (and what they answer), and a reset between tests.
// Only tests (and the layer itself) include this header.
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace window_testing {

// ---- Frames ------------------------------------------------------------------------
// The window posts itself WM_CLOSE on the n-th empty PeekMessageA from now
// (0: never). Overrides what KOLM_FRAMES gave it at creation.
void SetCloseAfterFrames(HWND hWnd, DWORD frames);
// Empty PeekMessageA calls counted for the window since its creation.
DWORD FramesSeen(HWND hWnd);

// ---- Windows and the queue -------------------------------------------------------------
// A window of a class with the default procedure (the class is registered
// on first use), at (x, y) with the given outer size; null when the window
// cannot be made.
HWND CreatePlainWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height);
size_t WindowCount();
size_t QueuedMessageCount();
// Title, style and position as created (or changed).
std::string WindowTitle(HWND hWnd);
DWORD WindowStyle(HWND hWnd);
// Width and height of the border that GetClientRect takes off a window with
// a caption or a frame.
constexpr LONG kFrameWidth = 16;
constexpr LONG kFrameHeight = 39;

// ---- Message boxes -------------------------------------------------------------------------
struct MessageBoxRecord {
    HWND owner;
    std::string text;     // as given (Windows-1252)
    std::string caption;  // as given; "Error" when none was given
    UINT type;
    int answer;
};
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();
// The next message box answers this instead of its default button (one
// scripted answer per box, in order).
void ScriptMessageBoxAnswer(int answer);
// Tests that show many boxes may keep them off stderr.
void SetMessageBoxPrinting(bool on);

// Destroys every window (without calling their procedures), forgets the
// classes, empties the queue, the capture, the focus and the active window,
// and clears the recorded and scripted message boxes.
void Reset();

}  // namespace window_testing
