// The DirectInput layer: the device list, data formats and state reads,
// acquisition and lost input, notification, objects and effects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/input/input_testing.h"

namespace {

// Runs the DirectInput interfaces against devices that live in input_testing. A test creates a
// device through the shared di object, sets a data format and acquires it, then changes the device
// from the input_testing side and checks what the interface reads back. That order matters: a
// state read before the format or before the acquire is refused, each with its own error. The
// device state and call logs sit outside the fixture, so they are reset around each test, and a
// log can still be read by GUID after its interface is released.
class DirectInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_testing::Reset();
        void* out = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
        di = static_cast<IDirectInput8A*>(out);
    }
    void TearDown() override {
        // TearDown still runs when an ASSERT in SetUp has failed, and di is null if creation was
        // what failed.
        if (di) di->Release();
        input_testing::Reset();
    }
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // vector through ref. Each record is copied, because the pointer is only good during the
    // callback.
    std::vector<DIDEVICEINSTANCEA> Enum(DWORD filter) {
        std::vector<DIDEVICEINSTANCEA> found;
        di->EnumDevices(
            filter,
            [](LPCDIDEVICEINSTANCEA instance, LPVOID ref) -> BOOL {
                static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*instance);
                return DIENUM_CONTINUE;
            },
            &found, DIEDFL_ATTACHEDONLY);
        return found;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed
    // create is reported and the test goes on with the pointer as it stands. The caller owns the
    // reference and releases it.
    IDirectInputDevice8A* Create(const GUID& instance) {
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(di->CreateDevice(instance, &device, nullptr), DI_OK);
        return device;
    }
    IDirectInput8A* di = nullptr;
};

TEST_F(DirectInputTest, APCHasItsSystemKeyboardAndMouseUntilATestSaysOtherwise) {
    auto all = Enum(DI8DEVCLASS_ALL);
    // The size is asserted first because the next lines index the vector, and they also fix the
    // order: keyboard, then mouse.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(std::memcmp(&all[0].guidInstance, &GUID_SysKeyboard, sizeof(GUID)), 0);
    EXPECT_EQ(GET_DIDEVICE_TYPE(all[0].dwDevType), DI8DEVTYPE_KEYBOARD);
    EXPECT_EQ(GET_DIDEVICE_TYPE(all[1].dwDevType), DI8DEVTYPE_MOUSE);
    EXPECT_EQ(Enum(DI8DEVCLASS_KEYBOARD).size(), 1u);
    EXPECT_EQ(Enum(DI8DEVCLASS_POINTER).size(), 1u);
    EXPECT_TRUE(Enum(DI8DEVCLASS_GAMECTRL).empty());
    input_testing::DeviceScript pad;
    // A default DeviceScript is enough to be listed as a game controller.
    const GUID g = input_testing::AddDevice(pad);
    auto controllers = Enum(DI8DEVCLASS_GAMECTRL);
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(std::memcmp(&controllers[0].guidInstance, &g, sizeof g), 0);
    input_testing::RemoveDevice(g);
    EXPECT_TRUE(Enum(DI8DEVCLASS_GAMECTRL).empty());
    IDirectInputDevice8A* none = nullptr;
    // The GUID was valid a moment ago; once the device is removed, creation fails and the output
    // pointer stays null.
    EXPECT_EQ(di->CreateDevice(g, &none, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(none, nullptr);
    // Wrong version or interface.
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_BADDRIVERVER);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInputDevice8A, &out, nullptr), DIERR_NOINTERFACE);
    // Only creation is affected here: di was made before the switch and is still released in
    // TearDown. The check accepts any failure code.
    input_testing::SetDirectInputUnavailable(true);
    EXPECT_TRUE(FAILED(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr)));
}

TEST_F(DirectInputTest, StateIsCopiedInTheShapeAndSizeOfTheDataFormat) {
    IDirectInputDevice8A* keyboard = Create(GUID_SysKeyboard);
    BYTE keys[256];
    // The two refusals have an order: without a format the device is not initialized, and with one
    // it is still not acquired.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTINITIALIZED);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // The format is fixed while the device is acquired, even when the same one is set again.
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    // The key code is the index into the 256 bytes, and a held key reads 0x80. The neighbour at
    // 0x1F shows that only this byte changed.
    input_testing::SetKey(0x1E, true);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[0x1E], 0x80);
    EXPECT_EQ(keys[0x1F], 0);
    EXPECT_EQ(keyboard->GetDeviceState(255, keys), DIERR_INVALIDPARAM) << "only the format's size";
    keyboard->Release();

    // A joystick record of our own: objects take the device's objects in order.
    input_testing::DeviceScript script;
    script.buttons = 3;
    script.axes = 2;
    script.hats = 1;
    const GUID stick = input_testing::AddDevice(script);
    // Each entry gives an offset in the caller's record and the kind of object wanted there. The
    // first axis goes to offset 4, the second to 8, and the third finds none on this stick.
    // DIDFT_OPTIONAL is what lets SetDataFormat succeed although the format asks for more axes and
    // hats than the device has.
    const DIOBJECTDATAFORMAT objects[] = {{nullptr, 4, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
                                          {nullptr, 8, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
                                          {nullptr, 12, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
                                          {&GUID_Button, 0, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
                                          {&GUID_Button, 1, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
                                          {&GUID_POV, 16, DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
                                          {&GUID_POV, 20, DIDFT_POV | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
                                          {&GUID_Button, 30, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0}};
    // The record is 24 bytes long, ending after the second hat (20 + 4), and has 8 entries. The
    // last entry's offset of 30 lies outside it on purpose.
    const DIDATAFORMAT format = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, 24, 8, objects};
    IDirectInputDevice8A* joystick = Create(stick);
    ASSERT_EQ(joystick->SetDataFormat(&format), DI_OK);
    ASSERT_EQ(joystick->Acquire(), DI_OK);
    input_testing::SetAxis(stick, 1, 1234);
    input_testing::SetButton(stick, 1, 0x80);
    input_testing::SetHat(stick, 0, 27000);
    BYTE state[32];
    // The 0xEE fill tells bytes the read wrote as zero from bytes it never touched.
    std::memset(state, 0xEE, sizeof state);
    ASSERT_EQ(joystick->GetDeviceState(24, state), DI_OK);
    LONG axis0, axis1, axis2;
    DWORD hat0, hat1;
    // Copied out with memcpy because state is a byte array with no promise of LONG alignment.
    std::memcpy(&axis0, state + 4, 4);
    std::memcpy(&axis1, state + 8, 4);
    std::memcpy(&axis2, state + 12, 4);
    std::memcpy(&hat0, state + 16, 4);
    std::memcpy(&hat1, state + 20, 4);
    EXPECT_EQ(axis0, 32767) << "at rest";
    EXPECT_EQ(axis1, 1234);
    EXPECT_EQ(axis2, 0) << "the device has two axes";
    EXPECT_EQ(state[1], 0x80);
    // Hats read in hundredths of a degree, so 27000 is 270 degrees, or left.
    EXPECT_EQ(hat0, 27000u);
    EXPECT_EQ(hat1, 0xFFFFFFFFu) << "a hat the device lacks is centred";
    EXPECT_EQ(state[24], 0xEE) << "nothing past the format's size, the object at 30 included";
    joystick->Release();
}

TEST_F(DirectInputTest, LostInputAnswersUntilTheNextAcquire) {
    IDirectInputDevice8A* keyboard = Create(GUID_SysKeyboard);
    keyboard->SetDataFormat(&c_dfDIKeyboard);
    keyboard->Acquire();
    EXPECT_EQ(keyboard->Poll(), DI_OK);
    // The loss sticks: both the poll and the read below report it, and only the Acquire after them
    // brings the device back.
    input_testing::LoseInput(GUID_SysKeyboard);
    BYTE keys[256];
    EXPECT_EQ(keyboard->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Poll(), DI_OK);
    input_testing::SetAcquireResult(GUID_SysKeyboard, DIERR_INPUTLOST);
    keyboard->Unacquire();
    EXPECT_EQ(keyboard->Acquire(), DIERR_INPUTLOST);
    // Refused calls count too. The acquires are the first one, the one after the loss and the one
    // just refused; the polls include the one that answered DIERR_INPUTLOST.
    EXPECT_EQ(input_testing::Log(GUID_SysKeyboard).acquires, 3u);
    EXPECT_EQ(input_testing::Log(GUID_SysKeyboard).unacquires, 1u);
    EXPECT_EQ(input_testing::Log(GUID_SysKeyboard).polls, 3u);
    keyboard->Release();
    EXPECT_EQ(input_testing::Log(GUID_SysKeyboard).liveInterfaces, 0u);
}

TEST_F(DirectInputTest, NewStateSignalsTheNotificationEventAndMouseCountsAreRelative) {
    IDirectInputDevice8A* mouse = Create(GUID_SysMouse);
    // Auto-reset and initially unsignalled, so one successful wait consumes the signal.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // DirectInput takes the event only while the device is not acquired, so this comes before
    // Acquire.
    ASSERT_EQ(mouse->SetEventNotification(event), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Acquiring alone is not new state. The zero timeout makes each wait a plain check that
    // returns at once.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    input_testing::MoveMouse(5, -3);
    input_testing::MoveMouse(2, 0);
    input_testing::SetMouseButton(2, true);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "auto-reset";
    DIMOUSESTATE2 state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    // The two moves add up: 5 + 2 across and -3 + 0 down.
    EXPECT_EQ(state.lX, 7);
    EXPECT_EQ(state.lY, -3);
    EXPECT_EQ(state.rgbButtons[2], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0) << "counts since the last read";
    // Motion past the 32-bit range between two reads saturates.
    input_testing::MoveMouse(INT32_MAX, INT32_MIN);
    // The true sums are 4294967294 and -2147483649; wrapped to 32 bits they would read as -2 and
    // 2147483647, a jump the wrong way.
    input_testing::MoveMouse(INT32_MAX, -1);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, INT32_MAX);
    EXPECT_EQ(state.lY, INT32_MIN);
    // DIPH_DEVICE with object 0 addresses the device as a whole; 1024 is the value being set.
    DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 1024};
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DI_OK);
    EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // The two flags contradict each other. The refused call must leave the earlier level in place,
    // which the log check below confirms.
    EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE), DIERR_INVALIDPARAM);
    EXPECT_EQ(input_testing::Log(GUID_SysMouse).bufferSize, 1024u);
    EXPECT_EQ(input_testing::Log(GUID_SysMouse).cooperativeLevel, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    mouse->Release();
    CloseHandle(event);
}

TEST_F(DirectInputTest, ObjectsCapabilitiesAndRampEffectsAreRecorded) {
    input_testing::DeviceScript script;
    // The low byte holds the device type and the next byte its subtype.
    script.devType = DI8DEVTYPE_JOYSTICK | (0x01u << 8);
    script.buttons = 6;
    script.axes = 3;
    script.hats = 1;
    script.actuators = 2;
    const GUID stick = input_testing::AddDevice(script);
    IDirectInputDevice8A* joystick = Create(stick);
    DIDEVCAPS caps{};
    // dwSize is still zero here; the caller has to fill it in before the call is accepted.
    EXPECT_EQ(joystick->GetCapabilities(&caps), DIERR_INVALIDPARAM);
    caps.dwSize = sizeof caps;
    ASSERT_EQ(joystick->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwButtons, 6u);
    EXPECT_EQ(caps.dwAxes, 3u);
    EXPECT_EQ(caps.dwPOVs, 1u);
    EXPECT_TRUE(caps.dwFlags & DIDC_FORCEFEEDBACK);
    DIDEVICEINSTANCEA info;
    info.dwSize = sizeof info;
    // 4 + 16 + 16 + 4 + 260 + 260 + 16 + 2 + 2 bytes, with no padding.
    static_assert(sizeof(DIDEVICEINSTANCEA) == 580, "the instance record");
    ASSERT_EQ(joystick->GetDeviceInfo(&info), DI_OK);
    EXPECT_EQ(std::memcmp(&info.guidInstance, &stick, sizeof stick), 0);
    struct Counts {
        int axes = 0, actuators = 0, others = 0;
    } counts;
    joystick->EnumObjects(
        [](LPCDIDEVICEOBJECTINSTANCEA object, LPVOID ref) -> BOOL {
            Counts* c = static_cast<Counts*>(ref);
            // The filter asks for axes only, so anything counted in others would mean it was
            // ignored.
            if ((object->dwType & DIDFT_AXIS) == 0) ++c->others;
            else ++c->axes;
            if (object->dwFlags & DIDOI_FFACTUATOR) ++c->actuators;
            return DIENUM_CONTINUE;
        },
        &counts, DIDFT_AXIS);
    EXPECT_EQ(counts.axes, 3);
    EXPECT_EQ(counts.actuators, 2);
    EXPECT_EQ(counts.others, 0);

    DIRAMPFORCE ramp{0, 0};
    DWORD axes[1] = {16};
    LONG direction[1] = {0};
    // The effect points at ramp, axes and direction rather than holding them, so these locals must
    // outlive each call that is given it. Later changes to ramp are seen by the next call that
    // reads it.
    DIEFFECT effect{sizeof(DIEFFECT), DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS, INFINITE, 0, 10000, DIEB_NOTRIGGER, 0, 1,
                    axes, direction, nullptr, sizeof ramp, &ramp, 0};
    IDirectInputEffect* e0 = nullptr;
    IDirectInputEffect* e1 = nullptr;
    // GUID_Button names an object type, not an effect, so it is refused and e0 is free to be used
    // again.
    EXPECT_EQ(joystick->CreateEffect(GUID_Button, &effect, &e0, nullptr), DIERR_DEVICENOTREG);
    ASSERT_EQ(joystick->CreateEffect(GUID_RampForce, &effect, &e0, nullptr), DI_OK);
    ASSERT_EQ(joystick->CreateEffect(GUID_RampForce, &effect, &e1, nullptr), DI_OK);
    ramp.lStart = -2500;
    // DIEP_START also starts the effect, so e0 needs no Start call. e1 was created while lStart
    // was 0 and is only started, so it keeps 0 although both were made from the same ramp.
    e0->SetParameters(&effect, DIEP_TYPESPECIFICPARAMS | DIEP_START);
    e1->Start(1, 0);
    EXPECT_EQ(input_testing::RampStarts(stick), (std::vector<LONG>{-2500, 0}));
    EXPECT_EQ(input_testing::LiveEffects(stick), 2u);
    e0->Release();
    e1->Release();
    const auto calls = input_testing::EffectCalls(stick);
    // In order: SetParameters on e0, Start on e1, then the two releases. Neither the creations nor
    // the start implied by DIEP_START has an entry of its own. Effects are numbered from 0, so 1
    // is e1.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, input_testing::EffectCallKind::SetParameters);
    EXPECT_EQ(calls[1].kind, input_testing::EffectCallKind::Start);
    EXPECT_EQ(calls[1].effect, 1u);
    EXPECT_EQ(calls[3].kind, input_testing::EffectCallKind::Release);
    EXPECT_EQ(input_testing::LiveEffects(stick), 0u);
    // A device without actuators has no force feedback.
    IDirectInputDevice8A* keyboard = Create(GUID_SysKeyboard);
    EXPECT_EQ(keyboard->CreateEffect(GUID_RampForce, &effect, &e0, nullptr), DIERR_UNSUPPORTED);
    keyboard->Release();
    joystick->Release();
}

}  // namespace
