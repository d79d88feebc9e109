#pragma once
// The test side of the input layer: the DirectInput device list and what each
// device answers, XInput pads, the Plug and Play names, the keyboard layout,
// and what the engine did (acquisitions, polls, state reads, cooperative
// levels, properties, effect calls, vibration). Only tests (and the layer
// itself) include this header.
#include <string>
#include <vector>

#include "platform/input/dinput.h"
#include "platform/input/detail/xinput.h"

namespace input_testing {

// ---- DirectInput devices ---------------------------------------------------------------
struct DeviceScript {
    GUID instance{};           // all zero: a fresh GUID is made
    GUID product{};            // first 32 bits: vendor id low, product id high
    DWORD devType = DI8DEVTYPE_GAMEPAD | (0x02u << 8);
    std::string name = "Game controller";
    DWORD buttons = 0;
    DWORD axes = 0;
    DWORD hats = 0;
    DWORD actuators = 0;       // axes flagged as force-feedback actuators
};
// Adds a device to the list (attached) and answers its instance GUID.
GUID AddDevice(const DeviceScript& script);
// Unplugs a device: it leaves the list, and its interfaces answer
// DIERR_INPUTLOST from then on.
void RemoveDevice(const GUID& instance);
// Leaves only the devices given (none: an empty machine).
void ClearDevices();
// A product GUID as DirectInput builds it from USB ids.
GUID ProductGuid(WORD vendorId, WORD productId);

// State. Each change signals the notification event of every interface over
// the device.
void SetKey(const GUID& keyboard, BYTE code, bool down);
inline void SetKey(BYTE code, bool down) { SetKey(GUID_SysKeyboard, code, down); }
void MoveMouse(LONG dx, LONG dy, LONG dz = 0, const GUID& mouse = GUID_SysMouse);
void SetMouseButton(int button, bool down, const GUID& mouse = GUID_SysMouse);
// Joystick objects by device object number; values as the device reports
// them (axes 0..65535 with 32767 at rest, hats in hundredths of a degree,
// 0xFFFFFFFF centred, buttons 0x80 pressed).
void SetButton(const GUID& device, DWORD button, BYTE value);
void SetAxis(const GUID& device, DWORD axis, LONG value);
void SetHat(const GUID& device, DWORD hat, DWORD value);
// Signals the notification events without changing the state.
void SignalDevice(const GUID& device);

// Failures. Input lost: every interface of the device is unacquired, and Poll
// and GetDeviceState answer DIERR_INPUTLOST until the next Acquire.
void LoseInput(const GUID& device);
// What Acquire answers from now on (DI_OK: acquire normally).
void SetAcquireResult(const GUID& device, HRESULT hr);
// What CreateDevice answers for the device (DI_OK: create normally).
void SetCreateResult(const GUID& device, HRESULT hr);
// DirectInput8Create fails while set.
void SetDirectInputUnavailable(bool unavailable);

// What the engine did, summed over the device's interfaces.
struct DeviceLog {
    DWORD creates = 0;
    DWORD acquires = 0;
    DWORD unacquires = 0;
    DWORD polls = 0;
    DWORD stateReads = 0;
    DWORD lastStateSize = 0;
    DWORD cooperativeLevel = 0;   // flags of the last SetCooperativeLevel
    HWND cooperativeWindow = nullptr;
    DWORD bufferSize = 0;         // DIPROP_BUFFERSIZE
    DWORD axisMode = 0;           // DIPROP_AXISMODE
    DWORD autoCenter = 1;         // DIPROP_AUTOCENTER
    DWORD liveInterfaces = 0;     // device interfaces not released yet
};
DeviceLog Log(const GUID& device);

// Effects of a device, in creation order.
enum class EffectCallKind { SetParameters, Start, Stop, Release };
struct EffectCall {
    DWORD effect;             // creation number on the device, from 0
    EffectCallKind kind;
    LONG rampStart;           // SetParameters: the ramp force given
    LONG rampEnd;
    DWORD flags;
};
std::vector<EffectCall> EffectCalls(const GUID& device);
void ClearEffectCalls(const GUID& device);
// Effects created and not released yet.
DWORD LiveEffects(const GUID& device);
// The last ramp start given to each effect of the device (0 before any).
std::vector<LONG> RampStarts(const GUID& device);

// ---- XInput pads -----------------------------------------------------------------------
void PlugPad(DWORD user, BYTE subType = XINPUT_DEVSUBTYPE_GAMEPAD);
void UnplugPad(DWORD user);
void SetPadState(DWORD user, const XINPUT_GAMEPAD& gamepad);
// XInputGetState fails for a connected pad while set.
void SetPadReadFailure(DWORD user, bool fail);
struct Vibration {
    DWORD user;
    WORD left;
    WORD right;
};
// The motor settings of XInputSetState, oldest first; past 65536 entries
// the older half goes.
std::vector<Vibration> VibrationLog();
void ClearVibrationLog();
bool XInputEnabled();

// ---- Plug and Play names and keyboard layout -----------------------------------------------
void AddPnpDevice(const std::string& deviceName);
// The Plug and Play name an XInput pad of these ids reports.
std::string XInputPnpName(WORD vendorId, WORD productId);
void SetKeyboardLayout(uintptr_t layout);
void SetDefaultInputLanguage(uintptr_t layout);

// ---- Scripted input ----------------------------------------------------------------------
// The script that KOLM_INPUT names, one event per line:
//   <frame> mouse move <dx> <dy>     the system mouse moves by that much
//   <frame> mouse down|up            its first button
//   <frame> pad <n> <button> down|up XInput pad n (0..3), button a, b, x, y,
//                                    start, back, up, down, left, right, lb,
//                                    rb, ls or rs
// An event plays once the window layer has counted its frame (as KOLM_FRAMES
// counts them); events of one frame play in file order. Blank lines and
// lines starting with '#' are skipped; so is a malformed line, reported
// with its number.
struct ScriptEvent {
    enum Kind : uint8_t { kMouseMove, kMouseButton, kPadButton };
    DWORD frame = 0;
    Kind kind = kMouseMove;
    LONG dx = 0, dy = 0;  // moves
    bool down = false;    // buttons
    DWORD pad = 0;
    WORD button = 0;      // the XINPUT_GAMEPAD_ bit
};
struct ScriptProblem {
    size_t line;  // 1-based
    std::string reason;
};
// The events of the text, ordered by frame (file order within one).
std::vector<ScriptEvent> ParseInputScript(const char* text, size_t size, std::vector<ScriptProblem>& problems);
// Plays the events from now on in place of any script KOLM_INPUT names
// (none: no script).
void SetInputScript(std::vector<ScriptEvent> events);
// Events of the script played so far.
size_t PlayedScriptEvents();
// The most bytes of a script file: 16 MiB.
constexpr unsigned long long kInputScriptMaxBytes = 16ull << 20;
// Whether path names a file that can be a script: a regular file (not a
// folder, device or pipe) of at most kInputScriptMaxBytes. False with the
// reason in *why ("a folder", "not a regular file", ...).
bool InputScriptUsable(const char* path, std::string* why);

// Back to a PC with its system keyboard and mouse, no pad, no Plug and Play
// names, English (United States) layouts and empty logs.
void Reset();

}  // namespace input_testing
