#pragma once
// The input manager: five ports, each holding at most one device (the system
// keyboard, the system mouse, a DirectInput controller or an XInput pad), the
// four event lists of the current frame, and idle detection. The engine sees
// the ports of the top manager, INP_g_poInputManager; its DirectInput and
// XInput sub-managers find, poll and remove the devices and place each one on
// the top manager's ports too. The top manager's ports own the devices.
//
// Created by the base start-up with the process instance and destroyed by its
// shutdown; every caller checks the global first. Headless, with no device,
// the manager answers as with no pads attached.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/interface/input/detail/INP_Heap.h"
#include "engine/interface/input/detail/INP_Input.h"
#include "platform/kernel/kernel_api.h"

class INP_cl_InputManager_DPC;
class INP_cl_InputManager_XPC;

constexpr uint32_t INP_k_PortCount = 5;
constexpr uint8_t INP_k_NoPort = 99;
constexpr uint8_t INP_k_PlacementFailed = 0xFF;
constexpr uint32_t INP_k_EventListCount = 4;
constexpr uint32_t INP_k_EventListLimit = 64;   // lists 1 to 3; list 0 has no limit
constexpr float INP_k_IdleSeconds = 120.0f;

// Event word: input index in bits 0-7, port in 8-15, code from bit 16; bit 29
// routes it to list 3, bit 30 to list 0, bit 31 puts it in front.
constexpr uint32_t INP_k_EventToList3 = 1u << 29;
constexpr uint32_t INP_k_EventToList0 = 1u << 30;
constexpr uint32_t INP_k_EventPriority = 1u << 31;
constexpr uint32_t INP_k_DeviceArrived = 0xC001;
constexpr uint32_t INP_k_DeviceLeft = 0xC002;

class INP_cl_InputManager {
public:
    INP_ON_ENGINE_HEAP
    INP_cl_InputManager();
    // Deletes the device on each port and frees the lists.
    virtual ~INP_cl_InputManager();
    virtual void Relocate();
    // The caller passes a port from 0 to 4.
    virtual void SetPortDevice(INP_cl_Device* poDevice, uint8_t ucPort);
    // The port's device, taken off the port; null for port 5 or above.
    virtual INP_cl_Device* TakePortDevice(uint8_t ucPort);
    virtual void Update(float fFrameTime) = 0;

    INP_cl_Device* GetPortDevice(uint32_t ulPort) const { return ulPort < INP_k_PortCount ? m_apoPorts[ulPort] : nullptr; }
    uint8_t FindPort(const INP_cl_Device* poDevice) const;
    uint8_t FirstUsedPort() const;

    uint32_t ClassifyEvent(uint32_t ulWord) const;
    void PostEvent(uint32_t ulWord);
    // Words in the list of kind 1 to 4 (list 0 to 3); 0 for other kinds.
    uint32_t GetInputCount(uint32_t ulKind) const;
    // Word n of list 0 to 3, or 0.
    uint32_t GetInput(uint32_t ulIndex, uint32_t ulList) const;
    void ClearEvents();

    bool TakeIdleFlag();
    void ResetIdleTimer() { m_fIdleStart = -1.0f; }

    INP_cl_Device* m_apoPorts[INP_k_PortCount];
    BAS_st_Array<uint32_t> m_astEvents[INP_k_EventListCount];
    float m_fIdleStart;   // game time in seconds; -1: the idle clock has not started
    uint8_t m_ucIdleFlag;

protected:
    void RelocateManagerFields();
    // Clears the ports without deleting their devices.
    void ForgetPorts();
};

class INP_cl_InputManager_PC : public INP_cl_InputManager {
public:
    explicit INP_cl_InputManager_PC(HINSTANCE hInstance);
    ~INP_cl_InputManager_PC() override;
    void Relocate() override;
    // The DirectInput sub-manager first, then the XInput one.
    void Update(float fFrameTime) override;

    INP_cl_InputManager_XPC* m_poXInput;
    INP_cl_InputManager_DPC* m_poDirectInput;
};

extern INP_cl_InputManager_PC* INP_g_poInputManager;
// The pad whose buttons and stick drive the UI (0-3, 255 none).
extern uint8_t INP_g_ucUIPad;

// ---- Start, frame and stop ------------------------------------------------------------
// Creates INP_g_poInputManager with the process instance (base start-up).
void INP_fn_vStartInput(HINSTANCE hInstance);
// Deletes INP_g_poInputManager and clears it (base shutdown).
void INP_fn_vStopInput();
INP_cl_InputManager_PC* INP_fn_poGetInputManager();
// The frame's input step: the four lists emptied, the manager's update with
// the frame time, then idle detection.
void INP_fn_vUpdateFrame(float fFrameTime);
// The same with min(the timer's raw frame delta, 0.2 s) (the "Miscellaneous" task).
void INP_fn_vInputFrameStep();
void INP_fn_vUpdateIdle(INP_cl_InputManager* poManager);
// Window procedure, full screen: true when the application becomes active.
void INP_fn_vActivate(bool bActive);
// Both sub-managers look for devices again at their next update.
void INP_fn_vRequestRescan();
// Every effect of every device on the top ports ends at once.
void INP_fn_vStopAllForceFeedback();

// ---- Ports ---------------------------------------------------------------------------
// Places a device on the top manager's ports: the preferred port when free,
// else the lowest free one, XInput pads in front of every other device.
// Answers the port, or 0xFF when all five are used.
uint8_t INP_fn_ucPlaceDevice(INP_cl_InputManager* poTop, INP_cl_Device* poDevice, uint8_t ucPreferred);
void INP_fn_vRemoveDevice(INP_cl_InputManager* poTop, INP_cl_Device* poDevice);
INP_cl_ForceFeedback* INP_fn_poGetPortForceFeedback(uint32_t ulPort);

// ---- Events --------------------------------------------------------------------------
void INP_fn_vPostInputEvent(INP_cl_InputManager* poManager, uint32_t ulCode, const INP_cl_Input* poInput);
void INP_fn_vPostPortEvent(INP_cl_InputManager* poManager, uint32_t ulCode, uint32_t ulPort);

// ---- Queries by port and input index (false or 0 for a port of 5 or above,
// an empty port or an input the device does not have) ----------------------------------
bool INP_fn_bJustPressed(uint32_t ulPort, uint32_t ulInput);
bool INP_fn_bJustReleased(uint32_t ulPort, uint32_t ulInput);
bool INP_fn_bIsDown(uint32_t ulPort, uint32_t ulInput);
uint8_t INP_fn_ucGetByteValue(uint32_t ulPort, uint32_t ulInput);
float INP_fn_fGetValue(uint32_t ulPort, uint32_t ulInput);
