// The HID input manager: device ids, GUID texts and XInput values.
#include <cstring>

#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;
using inputtest::Pad;

// Drives the HID input manager with scripted pads and DirectInput devices and checks what its
// query functions answer. A test plugs devices in, creates the manager, then calls Update, because
// devices, arrivals, removals, values and idle time change there and not at creation. The queries
// go through one global manager and name a device by an id with the driver in the upper 16 bits
// and a number counted from 1 below. The last test works on a DirectInput driver directly, with
// its rescan thread.
class HidTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The scripted system keyboard and mouse would otherwise add to the device counts and keep
        // the time without devices from running.
        input_testing::ClearDevices();
    }
};

TEST_F(HidTest, APadAtUserIndexTwoIsDevice65539WithAGuidEndingIn5E) {
    input_testing::PlugPad(2);
    HID_fn_vCreateInputManager(nullptr);
    EXPECT_EQ(HID_fn_uwGetDeviceCount(), 0u) << "nothing before the first update";
    EXPECT_EQ(HID_fn_ulGetDeviceIdOfIndex(2), 0u);
    HID_g_poInputManager->Update(0.1f);
    EXPECT_EQ(HID_fn_uwGetDeviceCount(), 1u);
    // 65539 is 0x10003: driver 1 in the upper half, user index 2 plus 1 in the lower. This query
    // takes the user index, while HID_fn_ulGetDeviceId below takes a position among the connected
    // devices, so the same pad is at 2 here and at 0 there.
    EXPECT_EQ(HID_fn_ulGetDeviceIdOfIndex(2), 65539u);
    EXPECT_EQ(HID_fn_ulGetDeviceId(0), 65539u);
    EXPECT_EQ(HID_fn_ulGetDeviceId(1), 0u);
    const std::string text = HID_fn_szGetDeviceGuidText(65539);
    EXPECT_EQ(text, "B35AB730-CA08-466D-B5C8-41CFE2D00C5E");
    EXPECT_EQ(HID_fn_ulGetDeviceClass(65539), HID_k_ClassGameController);
    EXPECT_EQ(HID_fn_ulGetDeviceKind(65539), HID_k_KindGamepad);
    EXPECT_EQ(HID_fn_ulGetInputCount(65539), 20u);
    EXPECT_EQ(HID_fn_ulGetInputKind(65539, 14), HID_k_InputTrigger);
    EXPECT_EQ(HID_fn_ulGetArrivedCount(), 1u);
    EXPECT_EQ(HID_fn_ulGetArrived(0), 65539u);
    // Unplugged: a removal, and the pad answers as absent.
    input_testing::UnplugPad(2);
    HID_g_poInputManager->Update(0.1f);
    EXPECT_EQ(HID_fn_ulGetRemovedCount(), 1u);
    EXPECT_EQ(HID_fn_ulGetRemoved(0), 65539u);
    // An id that was valid a moment ago may still be asked about: it gives the class for other
    // devices, an empty text and an idle time of -1, which no connected device can have.
    EXPECT_EQ(HID_fn_ulGetDeviceClass(65539), HID_k_ClassOther);
    EXPECT_STREQ(HID_fn_szGetDeviceGuidText(65539), "");
    EXPECT_EQ(HID_fn_fGetDeviceIdleTime(65539), -1.0f);
}

TEST_F(HidTest, TheGuidTextOfPadOneFindsIt) {
    input_testing::PlugPad(0);
    input_testing::PlugPad(3);
    HID_fn_vCreateInputManager(nullptr);
    HID_g_poInputManager->Update(0.1f);
    GUID guid;
    // The last byte of a pad's GUID is 0x5C plus its user index: 5C is index 0 (id 65537), 5F is
    // index 3 (id 65540), and 5D would be index 1, which has no pad.
    HID_fn_vMakeXInputGuid(&guid, 0x5C);
    const std::string text = HID_fn_szGuidToText(&guid);
    EXPECT_EQ(HID_fn_ulFindDeviceByGuid(text.c_str()), 65537u);
    EXPECT_EQ(HID_fn_ulFindDeviceByGuid("B35AB730-CA08-466D-B5C8-41CFE2D00C5F"), 65540u);
    EXPECT_EQ(HID_fn_ulFindDeviceByGuid("B35AB730-CA08-466D-B5C8-41CFE2D00C5D"), 0u) << "pad 2 is not there";
    EXPECT_EQ(HID_fn_ulFindDeviceByGuid(""), 0u);
    // Parsing: missing fields stay 0, nothing at all gives zeros.
    GUID parsed;
    // The result is false for an incomplete text, yet the fields read before it ended are kept.
    EXPECT_FALSE(HID_fn_bParseGuid(&parsed, "12345678-9ABC"));
    EXPECT_EQ(parsed.Data1, 0x12345678u);
    EXPECT_EQ(parsed.Data2, 0x9ABC);
    EXPECT_EQ(parsed.Data3, 0);
    // The same variable is used again on purpose: the values left by the first parse must be
    // overwritten with zeros.
    EXPECT_FALSE(HID_fn_bParseGuid(&parsed, ""));
    const GUID zero{};
    EXPECT_TRUE(HID_fn_bSameGuid(&parsed, &zero));
}

TEST_F(HidTest, SticksAndTriggersUseTheStandardDeadZones) {
    input_testing::PlugPad(0);
    HID_fn_vCreateInputManager(nullptr);
    const uint32_t id = 65537;
    // The stick's dead zone is 7849, leaving 32767 - 7849 = 24918 steps, so -7850 is one step out:
    // -1/24918. -32768 would come to slightly more than -1 and is limited. The trigger's threshold
    // is 30 of 255, so 142 gives (142 - 30) / 225, about 0.498, which does not yet count as
    // pressed.
    const struct {
        SHORT lx;
        BYTE trigger;
        float stick, triggerValue;
        bool pressed;
    } cases[] = {{7849, 30, 0.0f, 0.0f, false},
                 {32767, 255, 1.0f, 1.0f, true},
                 {-32768, 142, -1.0f, 112.0f / 225.0f, false},
                 {-7850, 0, -1.0f / 24918.0f, 0.0f, false}};
    for (const auto& c : cases) {
        input_testing::SetPadState(0, Pad(0, c.lx, 0, c.trigger));
        HID_g_poInputManager->Update(0.1f);
        EXPECT_FLOAT_EQ(HID_fn_fGetValue(id, 16), c.stick) << c.lx;
        EXPECT_FLOAT_EQ(HID_fn_fGetValue(id, 14), c.triggerValue) << int(c.trigger);
        EXPECT_EQ(HID_fn_bIsPressed(id, 14), c.pressed) << int(c.trigger);
    }
    // A value equal to the dead zone is still inside it, even when the maximum is the same number.
    EXPECT_EQ(INP_fn_fAxisWithDeadZone(5, 5, 5), 0.0f);
    EXPECT_EQ(INP_fn_fAxisWithDeadZone(6, 5, 5), 1.0f) << "no range: full, never a division by zero";
}

TEST_F(HidTest, IdleTimeGrowsWhileThePadRestsAndAButtonResetsIt) {
    input_testing::PlugPad(1);
    HID_fn_vCreateInputManager(nullptr);
    EXPECT_FLOAT_EQ(HID_fn_fGetIdleTime(), 0.0f);
    HID_g_poInputManager->Update(0.5f);   // connects: idle 0
    input_testing::SetPadState(1, Pad(0, 7000, -7000, 20));   // inside the dead zones
    // 7000 is below the stick's 7849 and 20 below the trigger's 30, so the pad counts as resting
    // and two updates add 0.5 s each.
    HID_g_poInputManager->Update(0.5f);
    HID_g_poInputManager->Update(0.5f);
    EXPECT_FLOAT_EQ(HID_fn_fGetIdleTime(), 1.0f);
    input_testing::SetPadState(1, Pad(XINPUT_GAMEPAD_X));
    HID_g_poInputManager->Update(0.5f);
    EXPECT_FLOAT_EQ(HID_fn_fGetIdleTime(), 0.0f);
    // Input 12 is the X button. The pressed edge lasts for one update: the next one, with the
    // button still held, clears it.
    EXPECT_TRUE(HID_fn_bJustPressed(65538, 12));
    HID_g_poInputManager->Update(0.5f);
    EXPECT_FALSE(HID_fn_bJustPressed(65538, 12));
    input_testing::SetPadState(1, Pad());
    HID_g_poInputManager->Update(0.5f);
    EXPECT_TRUE(HID_fn_bJustReleased(65538, 12));
    // With no device at all, the time without devices counts.
    input_testing::UnplugPad(1);
    // The update that notices the removal already counts as time without devices: 0.5 + 0.25 =
    // 0.75.
    HID_g_poInputManager->Update(0.5f);
    HID_g_poInputManager->Update(0.25f);
    EXPECT_FLOAT_EQ(HID_fn_fGetIdleTime(), 0.75f);
}

TEST_F(HidTest, DirectInputDevicesAreScannedOnceAndOpenedByTheUpdate) {
    input_testing::Reset();   // the system keyboard and mouse
    input_testing::DeviceScript wheel;
    wheel.devType = DI8DEVTYPE_DRIVING | (0x02u << 8);
    input_testing::AddDevice(wheel);
    input_testing::DeviceScript pad;
    pad.product = input_testing::ProductGuid(0x045E, 0x028E);
    input_testing::AddDevice(pad);
    // This plug-and-play name has the same vendor and product numbers as the pad above, which
    // marks that pad as an XInput product for the DirectInput scan.
    input_testing::AddPnpDevice(input_testing::XInputPnpName(0x045E, 0x028E));
    HID_fn_vCreateInputManager(nullptr);
    EXPECT_EQ(HID_fn_uwGetDeviceCount(), 0u);
    HID_g_poInputManager->Update(0.1f);
    ASSERT_EQ(HID_fn_uwGetDeviceCount(), 3u) << "keyboard, mouse and wheel; the XInput product is skipped";
    EXPECT_EQ(HID_fn_ulGetDeviceClass(HID_fn_ulGetDeviceId(0)), HID_k_ClassKeyboard);
    EXPECT_EQ(HID_fn_ulGetDeviceClass(HID_fn_ulGetDeviceId(1)), HID_k_ClassPointer);
    EXPECT_EQ(HID_fn_ulGetDeviceKind(HID_fn_ulGetDeviceId(2)), HID_k_KindWheel);
    // DirectInput is driver 0, so its ids are the bare numbers 1, 2 and 3.
    EXPECT_EQ(HID_fn_ulGetDeviceId(2), 3u);
    EXPECT_EQ(HID_fn_fGetIdleTime(), 0.0f);
    EXPECT_EQ(HID_fn_ulGetInputCount(1), 0u);
    // Number 200 belongs to an existing driver but to no device, so it gets the class for other
    // devices.
    EXPECT_EQ(HID_fn_ulGetDeviceClass(200), HID_k_ClassOther);
    // A device id of a driver that does not exist answers nothing.
    EXPECT_EQ(HID_fn_ulGetDeviceClass(5u << 16 | 1), 0u);
    HID_fn_vDestroyInputManager();
    EXPECT_EQ(input_testing::Log(GUID_SysKeyboard).liveInterfaces, 0u);
    // The queries must still answer once the manager is gone.
    EXPECT_EQ(HID_fn_uwGetDeviceCount(), 0u);
}

// The rescan thread's routine: a device plugged in after the driver's own
// scan is found by the routine's first scan, and the driver's destructor
// stops the thread without sitting out its 4 s pause.
TEST_F(HidTest, TheRescanThreadFindsANewDeviceAndStopsWithItsDriver) {
    input_testing::Reset();   // the system keyboard and mouse
    auto* driver = new HID_cl_Driver_DirectInput(nullptr);
    // The rescan thread changes the count while the test polls it, so it is read under the
    // driver's own mutex.
    const auto scanned = [driver] {
        WaitForSingleObject(driver->m_hMutex, INFINITE);
        const uint32_t n = driver->m_uwScannedCount;
        ReleaseMutex(driver->m_hMutex);
        return n;
    };
    ASSERT_EQ(scanned(), 2u);
    input_testing::DeviceScript wheel;
    wheel.devType = DI8DEVTYPE_DRIVING | (0x02u << 8);
    input_testing::AddDevice(wheel);
    // The handle is stored in the driver because its destructor has to stop this thread.
    driver->m_hRescanThread = CreateThread(nullptr, 0, HID_fn_ulRescanThread, driver, 0, nullptr);
    ASSERT_NE(driver->m_hRescanThread, nullptr);
    // The wait is bounded at 5 s, so a thread that does not scan fails the test and does not hang
    // it. The unsigned subtraction stays right when the timer wraps.
    const DWORD start = timeGetTime();
    while (scanned() != 3u && timeGetTime() - start < 5000) Sleep(5);
    EXPECT_EQ(scanned(), 3u) << "the thread scanned";
    const DWORD stopping = timeGetTime();
    delete driver;
    EXPECT_LT(timeGetTime() - stopping, HID_k_RescanPauseMs / 2) << "the destructor stopped the thread in its pause";
}

}  // namespace
