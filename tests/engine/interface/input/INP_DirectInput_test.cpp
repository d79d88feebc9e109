// DirectInput controllers: creation, positions of their inputs, rescans and
// lost input.
#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;
using inputtest::Word;

// Runs the input manager against scripted DirectInput devices and checks which ports they take,
// how their inputs are numbered and what rescans and lost input do to them. A test describes its
// devices first, then calls Start and Frame; the GUID returned for a device is the handle for
// moving its controls, unplugging it and reading its log of creations and live interfaces.
// Plugging or unplugging after that takes effect at a requested rescan, which the next Frame
// carries out.
GUID AddJoystick(DWORD buttons, DWORD hats, DWORD axes, DWORD type = DI8DEVTYPE_JOYSTICK, DWORD actuators = 0) {
    input_testing::DeviceScript script;
    script.devType = type | (0x01u << 8);
    script.buttons = buttons;
    script.hats = hats;
    script.axes = axes;
    script.actuators = actuators;
    return input_testing::AddDevice(script);
}

INP_cl_Device_DPC* Controller(uint32_t port) {
    // The cast is unchecked, so the port must hold a DirectInput controller; an empty port stays
    // null and the callers test for that.
    return static_cast<INP_cl_Device_DPC*>(INP_g_poInputManager->GetPortDevice(port));
}

TEST_F(InputTest, AJoystickGetsButtonsThenFourPerHatThenAxes) {
    input_testing::ClearDevices();
    const GUID stick = AddJoystick(10, 1, 4);
    Start();
    Frame();
    INP_cl_Device_DPC* device = Controller(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_ucKind, 1);
    // Each hat counts as four buttons: 10 + 4 * 1 = 14. Buttons are positions 0 to 9, the hat 10
    // to 13 and the axes 14 to 17.
    EXPECT_EQ(device->m_ucDigitalCount, 14);
    EXPECT_EQ(device->m_ucHatCount, 1);
    EXPECT_EQ(device->m_ucAxisCount, 4);
    ASSERT_EQ(device->GetPositionCount(), 18u);
    for (uint32_t p = 0; p < 14; ++p) EXPECT_EQ(device->GetInputAt(p)->m_ucKind, INP_k_DigitalButton) << p;
    for (uint32_t p = 14; p < 18; ++p) EXPECT_EQ(device->GetInputAt(p)->m_ucKind, INP_k_AnalogAxis) << p;

    input_testing::SetButton(stick, 9, 0x80);
    // Hat angles are in hundredths of a degree, so 9000 is 90 degrees, the second of the hat's
    // four positions: 10 + 1 = 11.
    input_testing::SetHat(stick, 0, 9000);   // right
    // Axis 3 is position 14 + 3 = 17, and the top of the raw range becomes 1.0.
    input_testing::SetAxis(stick, 3, 65535);
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(0, 9));
    EXPECT_FALSE(INP_fn_bIsDown(0, 10));
    EXPECT_TRUE(INP_fn_bIsDown(0, 11)) << "hat right";
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(0, 17), 1.0f);
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(0, 14), 0.0f) << "at rest";
    input_testing::SetHat(stick, 0, 4500);   // a diagonal presses nothing
    Frame();
    for (uint32_t p = 10; p < 14; ++p) EXPECT_FALSE(INP_fn_bIsDown(0, p)) << p;
}

TEST_F(InputTest, AJoystickReportingMoreThanTheStateHoldsReadsOnlyInsideIt) {
    input_testing::ClearDevices();
    const GUID stick = AddJoystick(20, 3, 20);
    Start();
    Frame();
    INP_cl_Device_DPC* device = Controller(0);
    ASSERT_NE(device, nullptr);
    // The 20 buttons, 3 hats and 20 axes are cut to 16, 2 and 16. Counting more would give
    // positions that read beyond the state buffer.
    EXPECT_EQ(device->GetPositionCount(), 16u + 8u + 16u);
    for (DWORD b = 0; b < 20; ++b) input_testing::SetButton(stick, b, 0x80);
    for (DWORD a = 0; a < 20; ++a) input_testing::SetAxis(stick, a, 0);
    input_testing::SetHat(stick, 2, 0);
    Frame();
    EXPECT_EQ(input_testing::Log(stick).lastStateSize, 88u);
    EXPECT_TRUE(INP_fn_bIsDown(0, 15));
    // Position 39 is the last axis, 16 + 8 + 15, and raw 0 is its lower end. Position 40 would
    // also read -1 if a seventeenth axis existed, so the 0 below shows that it does not.
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(0, 39), -1.0f);
    EXPECT_EQ(INP_fn_fGetValue(0, 40), 0.0f) << "no input past the state's sixteenth axis";
}

TEST_F(InputTest, AnXInputProductIsNeverCreatedHere) {
    input_testing::ClearDevices();
    input_testing::DeviceScript script;
    script.devType = DI8DEVTYPE_GAMEPAD | (0x02u << 8);
    script.product = input_testing::ProductGuid(0x045E, 0x028E);
    script.buttons = 10;
    script.axes = 5;
    const GUID pad = input_testing::AddDevice(script);
    input_testing::AddPnpDevice("\\\\?\\HID#VID_046D&PID_C21D#7&abc&0&0000#{guid}");
    input_testing::AddPnpDevice(input_testing::XInputPnpName(0x045E, 0x028E));
    // The number holds the product id in its upper half and the vendor id in its lower, as in the
    // first field of a DirectInput product GUID.
    EXPECT_TRUE(INP_fn_bIsXInputDevice(0x028E045E));
    EXPECT_FALSE(INP_fn_bIsXInputDevice(0xC21D046D)) << "no IG_ in its name";
    Start();
    Frame();
    EXPECT_EQ(Port(0), nullptr);
    // The product is filtered out before creation; an interface opened and then released would
    // show up in this count.
    EXPECT_EQ(input_testing::Log(pad).creates, 0u);
}

TEST_F(InputTest, ARescanRemovesAnUnpluggedPadAndPostsItsDeviceLeftWord) {
    const GUID pad = AddJoystick(12, 1, 4, DI8DEVTYPE_GAMEPAD);
    Start();
    Frame();
    // Game controllers are looked for first: the gamepad, the keyboard, the mouse.
    ASSERT_NE(Port(0), nullptr);
    EXPECT_EQ(Port(0)->m_ucKind, 1);
    EXPECT_FALSE(Port(0)->IsKeyboardOrMouse());
    Frame();
    input_testing::RemoveDevice(pad);
    Frame();
    EXPECT_NE(Port(0), nullptr) << "devices stay between rescans";
    // This call just asks for the rescan; the port is emptied by the Frame that follows.
    INP_fn_vRequestRescan();
    Frame();
    EXPECT_EQ(Port(0), nullptr);
    EXPECT_EQ(Events(0), (std::vector<uint32_t>{Word(0xC002, 0)}));
    EXPECT_EQ(input_testing::Log(pad).liveInterfaces, 0u);
    // The devices behind the removed pad keep their ports; nothing moves down to fill port 0.
    EXPECT_NE(Port(1), nullptr);
    EXPECT_NE(Port(2), nullptr);
}

TEST_F(InputTest, LostInputKeepsTheValuesUntilActivationAcquiresAgain) {
    Start();
    Frame();
    input_testing::SetKey(0x39, true);
    Frame();
    ASSERT_TRUE(INP_fn_bIsDown(0, 14));
    input_testing::LoseInput(GUID_SysKeyboard);
    input_testing::SetKey(0x39, false);
    Frame();
    // Two frames show that the keyboard does not acquire itself again. With no new state to read,
    // Space stays down although the key was released.
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(0, 14)) << "the keyboard stays silent";
    INP_fn_vActivate(true);
    Frame();
    EXPECT_FALSE(INP_fn_bIsDown(0, 14));
    // The mouse acquires itself again at once.
    const DWORD acquires = input_testing::Log(GUID_SysMouse).acquires;
    input_testing::LoseInput(GUID_SysMouse);
    Frame();
    EXPECT_EQ(input_testing::Log(GUID_SysMouse).acquires, acquires + 1);
}

TEST_F(InputTest, ASecondKeyboardOnPortFourIsMadeAgainAtEachRescan) {
    input_testing::DeviceScript script;
    script.devType = DI8DEVTYPE_KEYBOARD | (0x04u << 8);
    script.buttons = 256;
    const GUID second = input_testing::AddDevice(script);
    Start();
    Frame();
    // This is the DirectInput object's own port array, whose numbers differ from the manager's;
    // FindPort below translates between them.
    INP_cl_Device_DPC* fixed = static_cast<INP_cl_Device_DPC*>(INP_g_poInputManager->m_poDirectInput->m_apoPorts[4]);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->m_ucKind, 2);
    EXPECT_EQ(input_testing::Log(second).creates, 1u);
    for (DWORD rescan = 2; rescan <= 3; ++rescan) {
        INP_fn_vRequestRescan();
        Frame();
        EXPECT_EQ(input_testing::Log(second).creates, rescan);
        // One live interface after another creation means that the previous device was released
        // first.
        EXPECT_EQ(input_testing::Log(second).liveInterfaces, 1u);
    }
    // Its fixed layout: Space is LeftShoulder, W pushes the left stick up.
    const uint8_t port = INP_g_poInputManager->FindPort(INP_g_poInputManager->m_poDirectInput->m_apoPorts[4]);
    ASSERT_LT(port, 5);
    input_testing::SetKey(second, 0x39, true);
    input_testing::SetKey(second, 0x11, true);
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(port, 14));
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(port, 17), 1.0f);
}

TEST_F(InputTest, ADeviceFoundWhileAllFivePortsAreUsedIsNotMade) {
    input_testing::ClearDevices();
    GUID sticks[6];
    for (GUID& g : sticks) g = AddJoystick(2, 0, 2);
    Start();
    Frame();
    for (uint32_t p = 0; p < 4; ++p) EXPECT_NE(Port(p), nullptr) << p;
    // With no port free the sixth stick is skipped before creation, so its log shows no interface
    // opened.
    EXPECT_EQ(input_testing::Log(sticks[5]).creates, 0u);
    // The fifth took port 4, which a rescan empties while ports 0 to 3 are used.
    EXPECT_EQ(input_testing::Log(sticks[4]).creates, 1u);
    EXPECT_EQ(input_testing::Log(sticks[4]).liveInterfaces, 0u);
    EXPECT_EQ(Port(4), nullptr);
}

TEST_F(InputTest, AMouseWhoseDeviceGoesFeedsTheNextOne) {
    input_testing::ClearDevices();
    const GUID stick = AddJoystick(20, 0, 4);
    input_testing::DeviceScript mouse;
    mouse.instance = GUID_SysMouse;
    mouse.devType = DI8DEVTYPE_MOUSE | (0x02u << 8);
    mouse.buttons = 8;
    mouse.axes = 3;
    input_testing::AddDevice(mouse);
    Start();
    Frame();
    // The kind is checked before the cast below, which does no check of its own.
    ASSERT_TRUE(INP_fn_bIsMouseDevice(Port(1)));
    INP_cl_MouseDevice* m = static_cast<INP_cl_MouseDevice*>(Port(1));
    EXPECT_EQ(m->m_poLinked, Port(0));
    input_testing::RemoveDevice(stick);
    INP_fn_vRequestRescan();
    Frame();
    EXPECT_EQ(Port(0), nullptr);
    // m_poLinked points to the device that receives the mouse's movement. It has to be cleared
    // when that device is deleted, or the next movement would go through a dangling pointer.
    EXPECT_EQ(m->m_poLinked, nullptr) << "nothing but the mouse itself is left";
    input_testing::MoveMouse(30, 0);
    Frame();   // no device to feed: nothing happens
    const GUID again = AddJoystick(20, 0, 4);
    (void)again;
    INP_fn_vRequestRescan();
    Frame();
    // The rescan links the mouse to the new joystick, with no need to make the mouse again.
    EXPECT_EQ(m->m_poLinked, Port(0));
    input_testing::MoveMouse(47, 0);
    Frame();
    // The joystick's 20 buttons are cut to 16 and it has no hats, so its axes start at position 16
    // and 18 is the third of them.
    EXPECT_NEAR(INP_fn_fGetValue(0, 18), 0.99976f, 1e-4f) << "position 18 of the joystick";
}

}  // namespace
