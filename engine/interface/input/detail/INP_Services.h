#pragma once
// What the input code asks of the application above it: the application
// window, whose keyboard focus the keyboard needs and which the mouse and the
// force-feedback devices take exclusively. Filled by the program at start-up
// (engine/program/exe) and cleared at shutdown.
#include "platform/window/window.h"

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define INP_APPLICATION_SERVICES(X, T)                                                                                \
    X(T, HWND, m_pfnApplicationWindow, ())

struct INP_st_ApplicationServices {
#define INP_APPLICATION_SERVICE_FIELD(T, type, field, params) type(*field) params;
    INP_APPLICATION_SERVICES(INP_APPLICATION_SERVICE_FIELD, INP_st_ApplicationServices)
#undef INP_APPLICATION_SERVICE_FIELD
};

extern INP_st_ApplicationServices INP_g_stApplicationServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const INP_st_ApplicationServices INP_k_stDefaultApplicationServices;

// The application window, or null when the table is empty.
HWND INP_fn_hApplicationWindow();
