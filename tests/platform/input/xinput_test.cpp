// The XInput layer, the Plug and Play names and the keyboard layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/input_testing.h"

namespace {

// Checks the XInput, raw input and keyboard layout calls against state that the tests place in
// input_testing. A test plugs a pad, adds a device name or sets a layout there, then makes the
// Windows call and looks at both the return code and the data written. That state is shared by the
// whole process, so it is reset before and after each test to keep one from seeing another's pads
// or log.
class XInputTest : public ::testing::Test {
protected:
    void SetUp() override { input_testing::Reset(); }
    void TearDown() override { input_testing::Reset(); }
};

TEST_F(XInputTest, PadsArePluggedFedAndUnplugged) {
    XINPUT_STATE state;
    XINPUT_CAPABILITIES caps;
    // Slots 0 to 3 exist but are empty; 4 is no slot at all and gets a different error.
    for (DWORD user = 0; user < 4; ++user) EXPECT_EQ(XInputGetState(user, &state), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(XInputGetState(4, &state), ERROR_BAD_ARGUMENTS);
    input_testing::PlugPad(2, XINPUT_DEVSUBTYPE_WHEEL);
    ASSERT_EQ(XInputGetCapabilities(2, 0, &caps), 0u);
    EXPECT_EQ(caps.Type, XINPUT_DEVTYPE_GAMEPAD);
    EXPECT_EQ(caps.SubType, XINPUT_DEVSUBTYPE_WHEEL);
    XINPUT_GAMEPAD g{};
    g.wButtons = XINPUT_GAMEPAD_A;
    // The lowest value a thumb axis can hold, which has to come through unchanged.
    g.sThumbLX = -32768;
    input_testing::SetPadState(2, g);
    ASSERT_EQ(XInputGetState(2, &state), 0u);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    EXPECT_EQ(state.Gamepad.sThumbLX, -32768);
    // Setting the identical state again still raises the packet number, so here it follows each
    // set and not only a change.
    const DWORD packet = state.dwPacketNumber;
    input_testing::SetPadState(2, g);
    XInputGetState(2, &state);
    EXPECT_GT(state.dwPacketNumber, packet);
    // Only the state read fails; the pad itself stays plugged in until UnplugPad.
    input_testing::SetPadReadFailure(2, true);
    EXPECT_NE(XInputGetState(2, &state), 0u);
    EXPECT_EQ(XInputGetCapabilities(2, 0, &caps), 0u) << "still connected";
    input_testing::UnplugPad(2);
    EXPECT_EQ(XInputGetCapabilities(2, 0, &caps), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(XInputTest, VibrationIsLoggedAndDisabledPadsReadAtRest) {
    input_testing::PlugPad(0);
    XINPUT_VIBRATION v{1000, 65535};
    EXPECT_EQ(XInputSetState(0, &v), 0u);
    EXPECT_EQ(XInputSetState(1, &v), ERROR_DEVICE_NOT_CONNECTED);
    auto log = input_testing::VibrationLog();
    // The refused call for the empty slot 1 leaves no entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].left, 1000);
    EXPECT_EQ(log[0].right, 65535);
    XINPUT_GAMEPAD g{};
    g.wButtons = XINPUT_GAMEPAD_B;
    input_testing::SetPadState(0, g);
    // Disabling hides the pad's state without losing it: the read succeeds with no buttons, and B
    // is back after enabling without being set again.
    XInputEnable(FALSE);
    EXPECT_FALSE(input_testing::XInputEnabled());
    XINPUT_STATE state;
    ASSERT_EQ(XInputGetState(0, &state), 0u);
    EXPECT_EQ(state.Gamepad.wButtons, 0);
    XInputEnable(TRUE);
    XInputGetState(0, &state);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_B);
    input_testing::ClearVibrationLog();
    EXPECT_TRUE(input_testing::VibrationLog().empty());
}

TEST_F(XInputTest, TheVibrationLogOfALongRunStaysBounded) {
    // The game sets the motors of a connected pad every frame: a run of
    // 200,000 frames keeps the newest settings, not every one of them.
    input_testing::PlugPad(0);
    // Each pair is a running number, i * 4 + k, from 0 to 199999, so a lost or misplaced entry can
    // be found from its value alone.
    for (WORD i = 0; i < 50000; ++i)
        for (WORD k = 0; k < 4; ++k) {
            XINPUT_VIBRATION v{i, k};
            XInputSetState(0, &v);
        }
    const auto log = input_testing::VibrationLog();
    // The range leaves room for dropping old entries in bulk: at the end the log may be anywhere
    // from half full to full.
    EXPECT_LE(log.size(), 65536u);
    EXPECT_GE(log.size(), 32768u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().left, 49999);
    EXPECT_EQ(log.back().right, 3);
    // Oldest first, with no gap among those kept.
    const uint32_t first = uint32_t(log.front().left) * 4 + log.front().right;
    // If the oldest kept entry is {40000, 0}, first is 160000 and the next entry must give 160001.
    // ASSERT stops at the first gap instead of reporting every entry after it.
    for (size_t i = 0; i < log.size(); ++i) ASSERT_EQ(uint32_t(log[i].left) * 4 + log[i].right, first + i) << i;
}

TEST_F(XInputTest, PlugAndPlayNamesComeThroughTheRawInputCalls) {
    // Starts at 99 to show that the call really writes the zero.
    UINT count = 99;
    EXPECT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
    EXPECT_EQ(count, 0u);
    input_testing::AddPnpDevice("\\\\?\\HID#VID_046D&PID_C21D#1");
    input_testing::AddPnpDevice(input_testing::XInputPnpName(0x045E, 0x028E));
    GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST));
    ASSERT_EQ(count, 2u);
    RAWINPUTDEVICELIST list[2];
    // Room for one where two are needed: the call fails and writes the needed count back.
    UINT one = 1;
    EXPECT_EQ(GetRawInputDeviceList(list, &one, sizeof(RAWINPUTDEVICELIST)), static_cast<UINT>(-1));
    EXPECT_EQ(one, 2u);
    ASSERT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 2u);
    UINT size = 0;
    EXPECT_EQ(GetRawInputDeviceInfoA(list[1].hDevice, RIDI_DEVICENAME, nullptr, &size), 0u);
    // The size must include the closing zero, since text is later built from this buffer as a C
    // string.
    std::vector<char> name(size);
    UINT small = 4;
    EXPECT_EQ(GetRawInputDeviceInfoA(list[1].hDevice, RIDI_DEVICENAME, name.data(), &small), static_cast<UINT>(-1));
    EXPECT_EQ(small, size);
    ASSERT_EQ(GetRawInputDeviceInfoA(list[1].hDevice, RIDI_DEVICENAME, name.data(), &size), size);
    const std::string text = name.data();
    EXPECT_NE(text.find("VID_045E&PID_028E&IG_00"), std::string::npos);
    EXPECT_EQ(GetRawInputDeviceInfoA(nullptr, RIDI_DEVICENAME, name.data(), &size), static_cast<UINT>(-1));
}

TEST_F(XInputTest, KeyboardLayoutAndDefaultInputLanguage) {
    // The layout after a reset is US English, 0x0409 in both halves.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)), 0x04090409u);
    input_testing::SetKeyboardLayout(0x040C040C);
    input_testing::SetDefaultInputLanguage(0x0C0C0C0C);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)), 0x040C040Cu);
    HKL language = nullptr;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETDEFAULTINPUTLANG, 0, &language, 0));
    // Differs from the layout set above, which shows that the two values are kept apart.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(language), 0x0C0C0C0Cu);
    EXPECT_FALSE(SystemParametersInfoA(0x1234, 0, &language, 0));
}

}  // namespace
