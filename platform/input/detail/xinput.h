#pragma once
// The XInput 1.3 layer: four user slots, gamepad states, capabilities,
// vibration and XInputEnable; and beside it the user-side calls the input code
// makes: the Plug and Play device list (raw input device names), the keyboard
// layout and the default input language.
//
// Pads are plugged, fed and unplugged by tests (input_testing.h); with no
// script no pad is connected. While XInput is disabled a connected pad reads
// as at rest and vibration is not sent (the calls are still logged).
#include "platform/kernel/kernel_api.h"

typedef int16_t SHORT;
typedef unsigned int UINT;
typedef UINT* PUINT;
typedef void* PVOID;

constexpr DWORD XUSER_MAX_COUNT = 4;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_BAD_ARGUMENTS = 160;
constexpr DWORD XINPUT_FLAG_GAMEPAD = 0x1;

constexpr BYTE XINPUT_DEVTYPE_GAMEPAD = 0x01;
constexpr BYTE XINPUT_DEVSUBTYPE_GAMEPAD = 0x01;
constexpr BYTE XINPUT_DEVSUBTYPE_WHEEL = 0x02;
constexpr BYTE XINPUT_DEVSUBTYPE_ARCADE_STICK = 0x03;
constexpr BYTE XINPUT_DEVSUBTYPE_FLIGHT_SICK = 0x04;
constexpr BYTE XINPUT_DEVSUBTYPE_DANCE_PAD = 0x05;

constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

constexpr SHORT XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE = 7849;
constexpr SHORT XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE = 8689;
constexpr BYTE XINPUT_GAMEPAD_TRIGGER_THRESHOLD = 30;

struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};
struct XINPUT_STATE {
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};
struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};
struct XINPUT_CAPABILITIES {
    BYTE Type;
    BYTE SubType;
    WORD Flags;
    XINPUT_GAMEPAD Gamepad;
    XINPUT_VIBRATION Vibration;
};
static_assert(sizeof(XINPUT_STATE) == 16 && sizeof(XINPUT_CAPABILITIES) == 20, "XInput record sizes");

DWORD XInputGetState(DWORD dwUserIndex, XINPUT_STATE* pState);
DWORD XInputSetState(DWORD dwUserIndex, XINPUT_VIBRATION* pVibration);
DWORD XInputGetCapabilities(DWORD dwUserIndex, DWORD dwFlags, XINPUT_CAPABILITIES* pCapabilities);
void XInputEnable(BOOL enable);

// ---- Plug and Play device names ------------------------------------------------------
// Every Plug and Play input device of the machine, by its device name
// ("\\?\HID#VID_045E&PID_028E&IG_00#..."), through the raw input calls.
constexpr DWORD RIM_TYPEMOUSE = 0;
constexpr DWORD RIM_TYPEKEYBOARD = 1;
constexpr DWORD RIM_TYPEHID = 2;
constexpr UINT RIDI_DEVICENAME = 0x20000007;
struct RAWINPUTDEVICELIST {
    HANDLE hDevice;
    DWORD dwType;
};
typedef RAWINPUTDEVICELIST* PRAWINPUTDEVICELIST;
// With a null list: the count in *puiNumDevices, answer 0. Otherwise the
// devices are copied when they fit (answer: the count), else last error
// ERROR_INSUFFICIENT_BUFFER, the count needed in *puiNumDevices and (UINT)-1.
UINT GetRawInputDeviceList(PRAWINPUTDEVICELIST pRawInputDeviceList, PUINT puiNumDevices, UINT cbSize);
// RIDI_DEVICENAME: the name with its terminator. With a null buffer, its
// length in *pcbSize and 0; when it does not fit, (UINT)-1 and the length
// needed in *pcbSize; otherwise the characters copied.
UINT GetRawInputDeviceInfoA(HANDLE hDevice, UINT uiCommand, LPVOID pData, PUINT pcbSize);


// ---- Keyboard layout ---------------------------------------------------------------------
struct HKL__;
typedef HKL__* HKL;
// The layout of the thread (0: the calling thread); low 16 bits the language id.
HKL GetKeyboardLayout(DWORD idThread);
constexpr UINT SPI_GETDEFAULTINPUTLANG = 0x0059;
// SPI_GETDEFAULTINPUTLANG writes the default input language (an HKL) to
// pvParam; other actions are not offered here and answer FALSE.
BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
