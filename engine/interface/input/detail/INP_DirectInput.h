#pragma once
// The DirectInput side: the sub-manager that finds keyboards, mice, joysticks
// and gamepads, creates a device for each, polls them and removes the ones
// that went away; the DirectInput device; the per-port pad configuration of
// "Kolm.ini"; and the test that tells XInput products apart.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/interface/input/detail/INP_InputManager.h"
#include "platform/input/dinput.h"

// The joystick state record the devices read (88 bytes, absolute axes).
struct INP_st_JoystickState {
    uint8_t aucButtons[16];
    int32_t alAxes[16];
    uint32_t aulHats[2];
};
static_assert(sizeof(INP_st_JoystickState) == 88, "the joystick state record holds 88 bytes");
extern const DIDATAFORMAT INP_k_stJoystickFormat;

class INP_cl_InputManager_DPC : public INP_cl_InputManager {
public:
    INP_cl_InputManager_DPC();
    ~INP_cl_InputManager_DPC() override;
    void SetPortDevice(INP_cl_Device* poDevice, uint8_t ucPort) override;
    INP_cl_Device* TakePortDevice(uint8_t ucPort) override;
    void Update(float fFrameTime) override;
    virtual bool IsXInputManager() const { return false; }

    void Reacquire();
    void AddDevice(LPCDIDEVICEINSTANCEA pstInstance);
    void RemoveAbsentDevices();
    uint8_t FirstFreePort() const;

    IDirectInput8A* m_poDirectInput;
    uint8_t m_ucRescan;

private:
    void Rescan();
};

class INP_cl_Device_DPC : public INP_cl_Device {
public:
    // A device whose setup fails is left not valid and must be deleted.
    INP_cl_Device_DPC(IDirectInputDevice8A* poDevice, uint8_t ucPort);
    ~INP_cl_Device_DPC() override;
    void Relocate() override;
    INP_cl_Input* GetInput(uint32_t ulIndex) const override;
    void AddInput(INP_cl_Input* poInput) override;
    INP_cl_Input* RemoveInput(uint32_t ulIndex) override;
    virtual void Poll();

    // Feeds a raw value to the input at a physical position: a byte for
    // buttons, a 16-bit value for axes (0, 0x7FFF, 0xFFFF: -1, 0, 1).
    void SetRawValue(const void* pvRaw, uint32_t ulPosition);
    uint32_t MapIndex(uint32_t ulIndex) const;
    bool SetupKeyboard();
    bool SetupJoystick();
    void ReadJoystick();
    void ReadKeyboard();
    bool IsValid() const { return m_bValid; }
    // The notification event was signalled since the last read.
    bool HasNewState() const;
    // The device's raw state read now into ulBytes bytes (256 for a
    // keyboard, 20 for a mouse): the bytes read, or -1 when the device
    // cannot give a state of that size.
    int32_t ReadState(void* pvState, uint32_t ulBytes);

    IDirectInputDevice8A* m_poDevice;
    uint8_t m_ucDigitalCount;   // buttons plus four per hat
    uint8_t m_ucAxisCount;
    uint8_t m_ucHatCount;
    HANDLE m_hEvent;
    BAS_st_Array<uint8_t> m_stRemap;
    BAS_st_Array<uint8_t> m_stInvert;

protected:
    bool m_bValid;
};

BOOL INP_fn_bEnumDeviceCallback(LPCDIDEVICEINSTANCEA pstInstance, LPVOID pvManager);
// True when a Plug and Play device of the machine with these ids (vendor in
// the low 16 bits, product in the high 16 bits) is an XInput device.
bool INP_fn_bIsXInputDevice(uint32_t ulProductId);
INP_cl_Device_DPC* INP_fn_poCreateDevice(INP_cl_InputManager_DPC* poManager, LPCDIDEVICEINSTANCEA pstInstance);
// (raw - 32767) / 32767, at most 1.
float INP_fn_fRawToAxis(uint16_t uwRaw);

// ---- Pad port configuration ------------------------------------------------------------
extern const char* const INP_k_szPadConfigFile;
// The settings file the pad ports and the key bindings are read from and
// written to: the program names the user's own (in the documents folder), so
// that the settings beside the executable are only read; empty (the
// default) or null: INP_k_szPadConfigFile, beside the executable.
void INP_fn_vSetSettingsPath(const char* szPath);
const char* INP_fn_szSettingsPath();
bool INP_fn_bReadPadConfig(INP_cl_Device_DPC* poDevice, uint32_t ulPort);
void INP_fn_vWritePadConfig(uint32_t ulPort);
