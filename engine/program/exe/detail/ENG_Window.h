#pragma once
// The main window, its window procedure, the pause on deactivation, the
// message pump and one turn of the main loop.
#include <cstdint>

#include "engine/program/exe/detail/ENG_Application.h"

constexpr const char* ENG_k_WindowClassName = "Kolm class";
constexpr const char* ENG_k_WindowTitle = "Valdren";
constexpr WORD ENG_k_IconResource = 101;
constexpr DWORD ENG_k_WindowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;  // 0x10CF0000

// The window size and mode from the user's "Valdren.ini", section
// "VideoSettings": "Width" (1280), "Height" (720), a size under 640 by 360
// becoming 640 by 360 (each key under its least said on the error channel);
// "Windowed" (0).
void ENG_fn_vReadWindowSettings(int32_t* plWidth, int32_t* plHeight, uint8_t* pucWindowed);
// Registers the window class and creates the main window with the size and
// mode of the user's settings; the handle and the windowed flag go to the
// record. When windowed, the width and height given back are those of the
// client area. Null when the window cannot be created.
HWND ENG_fn_hOpenMainWindow(ENG_st_Application* pstApplication, int32_t* plWidth, int32_t* plHeight);

// The application's window, or null before it is open (the input code's service).
HWND ENG_fn_hGetApplicationWindow();
LRESULT ENG_fn_lWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Pause and resume on deactivation of the full-screen window: the timer
// stops, and starts again without counting the time paused.
void ENG_fn_vPauseApplication();
void ENG_fn_vResumeApplication();
// Handles the messages that are queued now; never waits for one.
void ENG_fn_vPumpMessages();
// Closes the main window the way the user does: WM_CLOSE is posted to it.
// The answer of the post: 0 when there is no window to post to.
int32_t ENG_fn_lRequestQuit();

// One turn of the main loop: false once the window has been closed (nothing
// else is done then). Otherwise, when the bigfile is open and the
// application is not paused, pfnFrame runs the frame; then the messages are
// pumped, and a paused application sleeps 50 ms.
typedef void (*ENG_tdpfnFrame)(ENG_st_Application* pstApplication);
bool ENG_fn_bMainLoopTurn(ENG_st_Application* pstApplication, ENG_tdpfnFrame pfnFrame);
