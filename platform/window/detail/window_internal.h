#pragma once
// Shared by the files of the window layer only.

namespace window_testing {

// Forgets every window, window class and queued message (window.cpp); the
// test-side Reset() calls it before clearing the message boxes.
void ResetWindows();

}  // namespace window_testing
