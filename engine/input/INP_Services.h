#pragma once
// What the input code asks of the application above it: the application
// window, whose keyboard focus the keyboard needs and which the mouse and the
// force-feedback devices take exclusively. Filled by the program at start-up
// (engine/exe) and cleared at shutdown.
#include "platform/window/window.h"

struct INP_st_ApplicationServices {
    HWND (*m_pfnApplicationWindow)();
};

extern INP_st_ApplicationServices INP_g_stApplicationServices;

// The application window, or null when the table is empty.
HWND INP_fn_hApplicationWindow();
