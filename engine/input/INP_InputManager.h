#pragma once
// The input managers: the PC input manager (keyboard, mouse and the
// DirectInput and XInput pad managers) and the HID input manager. Both are
// created by the base start-up with the process instance and deleted by the
// shutdown; every use checks that the manager exists.
#include <cstdint>

#include "platform/window/window.h"

// What the engine shell needs of a pad manager: the flag that the window
// procedure raises when the system's device list changed.
struct INP_st_PadManager {
    uint8_t m_bDevicesChanged;
};

class INP_cl_InputManager_PC {
public:
    explicit INP_cl_InputManager_PC(HINSTANCE hInstance);
    virtual ~INP_cl_InputManager_PC();

    // One frame of input with the frame's time step in seconds.
    virtual void vUpdate(float fDeltaTime);
    // Relocation step after a heap compaction.
    virtual void vRelocate();

    HINSTANCE m_hInstance;
    // Per-frame counters, cleared at the start of each frame's input step.
    uint32_t m_aulFrameCounters[4];
    INP_st_PadManager m_stDirectInputPads;
    INP_st_PadManager m_stXInputPads;
    uint8_t m_bApplicationActive;
    uint32_t m_ulUpdateCount;   // frames of input run
    float m_fLastDeltaTime;
    uint32_t m_ulIdleFrames;    // consecutive frames without input
};

class HID_cl_InputManager {
public:
    explicit HID_cl_InputManager(HINSTANCE hInstance);
    virtual ~HID_cl_InputManager();
    virtual void vRelocate();

    HINSTANCE m_hInstance;
};

extern INP_cl_InputManager_PC* INP_g_poInputManager;
extern HID_cl_InputManager* HID_g_poInputManager;

// Constructs the PC input manager on the engine heap; null when the
// allocation fails.
INP_cl_InputManager_PC* INP_fn_poNewInputManager(HINSTANCE hInstance);
// Runs the virtual destructor and frees the engine-heap block.
void INP_fn_vDeleteInputManager(INP_cl_InputManager_PC* poManager);
// Creates HID_g_poInputManager with the process instance.
void HID_fn_vCreateInputManager(HINSTANCE hInstance);
void HID_fn_vDeleteInputManager();

// Tells the input manager, when it exists, whether the application is active.
void INP_fn_vSetApplicationActive(bool bActive);
// Idle detection after the frame's input update.
void INP_fn_vUpdateIdle();
// Input step of a frame: the input manager's frame counters are cleared, it
// updates with the frame time (at most 0.2 s), then idle detection runs.
void INP_fn_vUpdateFrame();
