/*
 * Answers the Windows calls for XInput pads, raw input device names and the keyboard language from
 * state held in memory. These calls and the input_testing functions share one User, read and
 * written under the input layer's lock. What a test sets is what the next call answers; motor
 * settings go the other way, from XInputSetState into a log that tests read. XInputGetState first
 * plays the script events that are due, so polling a pad moves the script forward. Reset puts
 * pads, DirectInput devices and script back together.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input/detail/input_internal.h"
#include "platform/input/input_testing.h"
#include "platform/input/detail/xinput.h"

namespace {

typedef std::lock_guard<std::recursive_mutex> Guard;
constexpr DWORD ERROR_SUCCESS_X = 0;
constexpr DWORD ERROR_GEN_FAILURE_X = 31;
constexpr uintptr_t kEnglishUnitedStates = 0x04090409;

struct Pad {
    bool connected = false;
    bool readFails = false;
    BYTE subType = XINPUT_DEVSUBTYPE_GAMEPAD;
    XINPUT_STATE state{};
};

struct User {
    Pad pads[XUSER_MAX_COUNT];
    bool enabled = true;
    std::vector<input_testing::Vibration> vibrations;
    std::vector<std::string> pnpNames;
    uintptr_t layout = kEnglishUnitedStates;
    uintptr_t defaultLanguage = kEnglishUnitedStates;
};

// Made on first use and never deleted; Reset assigns a new value in place, so the address stays
// the same.
User& TheUser() {
    static User* user = new User;
    return *user;
}

// The vibration log serves tests, but the game sets the motors of a connected
// pad every frame: past this many entries the older half is dropped, so that
// a long run does not grow it without end.
constexpr size_t kVibrationLogLimit = 65536;

}  // namespace

DWORD XInputGetState(DWORD user, XINPUT_STATE* state) {
    if (user >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
    Guard guard(input_internal::Lock());
    // Comes before the connected test, because a due event may plug in this very pad. The lock is
    // already held and is taken again inside.
    input_internal::PlayInputScript();
    const Pad& pad = TheUser().pads[user];
    if (!pad.connected) return ERROR_DEVICE_NOT_CONNECTED;
    if (pad.readFails) return ERROR_GEN_FAILURE_X;
    *state = pad.state;
    // Disabled: the pad reads as at rest.
    if (!TheUser().enabled) std::memset(&state->Gamepad, 0, sizeof state->Gamepad);
    return ERROR_SUCCESS_X;
}

DWORD XInputSetState(DWORD user, XINPUT_VIBRATION* vibration) {
    if (user >= XUSER_MAX_COUNT || !vibration) return ERROR_BAD_ARGUMENTS;
    Guard guard(input_internal::Lock());
    if (!TheUser().pads[user].connected) return ERROR_DEVICE_NOT_CONNECTED;
    std::vector<input_testing::Vibration>& log = TheUser().vibrations;
    // At 65536 entries the oldest 32768 go and the new one makes 32769. Dropping half at once
    // keeps the costly shift of the vector rare.
    if (log.size() >= kVibrationLogLimit) log.erase(log.begin(), log.begin() + kVibrationLogLimit / 2);
    log.push_back({user, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed});
    return ERROR_SUCCESS_X;
}

DWORD XInputGetCapabilities(DWORD user, DWORD flags, XINPUT_CAPABILITIES* caps) {
    if (user >= XUSER_MAX_COUNT || !caps || (flags & ~XINPUT_FLAG_GAMEPAD)) return ERROR_BAD_ARGUMENTS;
    Guard guard(input_internal::Lock());
    const Pad& pad = TheUser().pads[user];
    if (!pad.connected) return ERROR_DEVICE_NOT_CONNECTED;
    // Clears the fields not set below, so the caller's old contents do not show through.
    std::memset(caps, 0, sizeof *caps);
    caps->Type = XINPUT_DEVTYPE_GAMEPAD;
    caps->SubType = pad.subType;
    // Capability fields are masks of the bits a pad can report, not a state. This one has 14 bits
    // set, leaving out 0x0400 and 0x0800.
    caps->Gamepad.wButtons = 0xF3FF;
    caps->Gamepad.bLeftTrigger = 0xFF;
    caps->Gamepad.bRightTrigger = 0xFF;
    caps->Gamepad.sThumbLX = caps->Gamepad.sThumbLY = caps->Gamepad.sThumbRX = caps->Gamepad.sThumbRY =
        static_cast<SHORT>(0xFFC0);
    caps->Vibration.wLeftMotorSpeed = caps->Vibration.wRightMotorSpeed = 0xFFFF;
    return ERROR_SUCCESS_X;
}

void XInputEnable(BOOL enable) {
    Guard guard(input_internal::Lock());
    TheUser().enabled = enable != 0;
}

// Meant to be called twice: with a null list to learn the count, then with room for it. Too small
// a list gets the needed count and an error, and nothing is written to it.
UINT GetRawInputDeviceList(PRAWINPUTDEVICELIST list, PUINT count, UINT cbSize) {
    if (!count || cbSize != sizeof(RAWINPUTDEVICELIST)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(-1);
    }
    Guard guard(input_internal::Lock());
    const UINT have = static_cast<UINT>(TheUser().pnpNames.size());
    if (!list) {
        *count = have;
        return 0;
    }
    if (*count < have) {
        *count = have;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<UINT>(-1);
    }
    for (UINT i = 0; i < have; ++i) {
        // The handle is the index plus one, so none is null; GetRawInputDeviceInfoA takes the one
        // off again. Names are only appended until Reset, so handles stay good until then.
        list[i].hDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(i + 1));
        list[i].dwType = RIM_TYPEHID;
    }
    return have;
}

UINT GetRawInputDeviceInfoA(HANDLE device, UINT command, LPVOID data, PUINT size) {
    if (!size || command != RIDI_DEVICENAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(-1);
    }
    Guard guard(input_internal::Lock());
    const uintptr_t n = reinterpret_cast<uintptr_t>(device);
    if (n == 0 || n > TheUser().pnpNames.size()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<UINT>(-1);
    }
    const std::string& name = TheUser().pnpNames[n - 1];
    // Counts the closing zero: a name of 3 characters needs 4. The memcpy below copies that zero
    // too.
    const UINT needed = static_cast<UINT>(name.size() + 1);
    if (!data) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<UINT>(-1);
    }
    std::memcpy(data, name.c_str(), needed);
    return needed;
}

// The thread argument is ignored: one layout serves all threads.
HKL GetKeyboardLayout(DWORD) {
    Guard guard(input_internal::Lock());
    return reinterpret_cast<HKL>(TheUser().layout);
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID param, UINT) {
    if (action != SPI_GETDEFAULTINPUTLANG || !param) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Guard guard(input_internal::Lock());
    HKL language = reinterpret_cast<HKL>(TheUser().defaultLanguage);
    // param must have room for a whole HKL; memcpy asks no alignment of it.
    std::memcpy(param, &language, sizeof language);
    return TRUE;
}

namespace input_testing {

// Plugging in again also starts afresh: state, packet number and read failure are cleared. Set
// those after this call.
void PlugPad(DWORD user, BYTE subType) {
    if (user >= XUSER_MAX_COUNT) return;
    Guard guard(input_internal::Lock());
    Pad& pad = TheUser().pads[user];
    pad = Pad{};
    pad.connected = true;
    pad.subType = subType;
}
void UnplugPad(DWORD user) {
    if (user >= XUSER_MAX_COUNT) return;
    Guard guard(input_internal::Lock());
    TheUser().pads[user] = Pad{};
}
void SetPadState(DWORD user, const XINPUT_GAMEPAD& gamepad) {
    if (user >= XUSER_MAX_COUNT) return;
    Guard guard(input_internal::Lock());
    Pad& pad = TheUser().pads[user];
    // Rises on each call, even when the gamepad is unchanged, so a caller comparing packet numbers
    // sees a new state.
    ++pad.state.dwPacketNumber;
    pad.state.Gamepad = gamepad;
}
void SetPadReadFailure(DWORD user, bool fail) {
    if (user >= XUSER_MAX_COUNT) return;
    Guard guard(input_internal::Lock());
    TheUser().pads[user].readFails = fail;
}
std::vector<Vibration> VibrationLog() {
    Guard guard(input_internal::Lock());
    return TheUser().vibrations;
}
void ClearVibrationLog() {
    Guard guard(input_internal::Lock());
    TheUser().vibrations.clear();
}
bool XInputEnabled() {
    Guard guard(input_internal::Lock());
    return TheUser().enabled;
}
void AddPnpDevice(const std::string& deviceName) {
    Guard guard(input_internal::Lock());
    TheUser().pnpNames.push_back(deviceName);
}
std::string XInputPnpName(WORD vendorId, WORD productId) {
    char name[96];
    // Ids are padded to four hex digits: 0x12 gives "VID_0012". The length is therefore fixed and
    // fits the buffer.
    std::snprintf(name, sizeof name, "\\\\?\\HID#VID_%04X&PID_%04X&IG_00#7&1a2b3c4d&0&0000#{4d1e55b2}", vendorId,
                  productId);
    return name;
}
void SetKeyboardLayout(uintptr_t layout) {
    Guard guard(input_internal::Lock());
    TheUser().layout = layout;
}
void SetDefaultInputLanguage(uintptr_t layout) {
    Guard guard(input_internal::Lock());
    TheUser().defaultLanguage = layout;
}

// One lock spans all three steps, so no other thread sees half a reset. Pads and script must go
// together: a script that still counted a pad as plugged would not plug it in again.
void Reset() {
    Guard guard(input_internal::Lock());
    TheUser() = User{};
    input_internal::ResetDirectInput();
    input_internal::ResetInputScript();
}

}  // namespace input_testing
