#pragma once
// The XInput side: the sub-manager that serves the four user indexes, and the
// pad device whose 20 inputs are the virtual pad, merged with the device on
// top port 1 (keyboard or DirectInput controller) so that both play one pad.
#include <cstdint>

#include "engine/interface/input/detail/INP_InputManager.h"
#include "platform/input/dinput.h"

class INP_cl_InputManager_XPC : public INP_cl_InputManager {
public:
    INP_cl_InputManager_XPC();
    void SetPortDevice(INP_cl_Device* poDevice, uint8_t ucPort) override;
    INP_cl_Device* TakePortDevice(uint8_t ucPort) override;
    void Update(float fFrameTime) override;
    virtual bool IsXInputManager() const { return true; }

    uint8_t m_ucRescan;
};

class INP_cl_Device_XPC : public INP_cl_Device {
public:
    explicit INP_cl_Device_XPC(const XINPUT_CAPABILITIES& stCapabilities);
    bool IsXInputPad() const override { return true; }
    void SetUserIndex(uint32_t ulUserIndex);
    void ApplyState(const XINPUT_GAMEPAD& stGamepad);

    XINPUT_CAPABILITIES m_stCapabilities;
};

// XInputEnable, then every pad back at rest (still merged with top port 1).
void INP_fn_vEnableXInput(bool bEnable);
