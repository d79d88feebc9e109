#pragma once
// The UI frame: once per engine frame the "GUI" task executes the UI
// commands queued since the last frame, empties the UI event list, turns pad
// buttons, the pad stick and the mouse into key and pointer input for the
// binding engine's page stacks and ticks the display stacks. The renderer's
// view draw draws the display stacks.
#include <cstdint>

#include "ui/binding/detail/GUI_EngineBinding.h"

// The stick's state, kept for the whole run (not reset when pages change).
struct GUI_st_StickState {
    uint8_t m_ucUpHeld;
    uint8_t m_ucDownHeld;
    uint8_t m_ucRightHeld;
    uint8_t m_ucLeftHeld;
    uint32_t m_ulLastPad;
    float m_fRepeatTimer;   // seconds
};
extern GUI_st_StickState GUI_g_stStick;
// The milliseconds of frame time not yet ticked (below one).
extern float GUI_g_fTickRemainder;

// The frame, with the frame time in seconds.
void GUI_fn_vUpdateFrame(float fFrameTime);
// Pad buttons and stick of the polled pads, then the mouse.
void GUI_fn_vProcessInput(float fFrameTime);
void GUI_fn_vProcessPointer();
// One key to the input stacks, and its UI event (kind 12 down, 13 up).
void GUI_fn_vPostKeyDown(uint32_t ulPad, const quarn::KeyPair* pstPair);
void GUI_fn_vPostKeyUp(uint32_t ulPad, const quarn::KeyPair* pstPair);
// The UI event value of a pointer press or release from the result word
// the page stack leaves in the pointer record: 47 when bit 0 is set and
// bit 2 clear, else 99.
uint32_t GUI_fn_ulPointerEventValue(uint32_t ulResult);

// The rectangle of the view that draws the UI, given by the renderer: its
// size is the display size, its corner the UI's screen offset.
void GUI_fn_vSetViewRect(int32_t lWidth, int32_t lHeight, int32_t lX, int32_t lY);
// Draws display stacks 0, 1 and 2, depth and stencil cleared before each
// that holds a page.
void GUI_fn_vDrawPageStacks();
