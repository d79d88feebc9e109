// XInput pads: connection, their virtual pad and the merge with the device
// on top port 1.
#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;
using inputtest::Pad;
using inputtest::Word;

TEST_F(InputTest, PadInputsFollowTheGamepadState) {
    input_testing::ClearDevices();
    Start();
    input_testing::PlugPad(0);
    Frame();
    INP_cl_Device* pad = Port(0);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetPositionCount(), 20u);
    EXPECT_EQ(pad->m_ucFlags & INP_k_EventFlag, 0) << "pads post nothing until asked";
    XINPUT_GAMEPAD g{};
    g.wButtons = XINPUT_GAMEPAD_Y | XINPUT_GAMEPAD_RIGHT_SHOULDER | XINPUT_GAMEPAD_BACK;
    g.bRightTrigger = 200;
    g.sThumbLX = -32768;
    g.sThumbRY = 32767;
    input_testing::SetPadState(0, g);
    Frame();
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(INP_fn_bIsDown(0, i), i == 5 || i == 11 || i == 13 || i == 15) << i;
    EXPECT_EQ(INP_fn_ucGetByteValue(0, 13), 200);
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(0, 16), -1.0f);
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(0, 19), 1.0f);
    // A failed state read leaves everything as it was.
    input_testing::SetPadReadFailure(0, true);
    input_testing::SetPadState(0, Pad());
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(0, 11));
    EXPECT_NE(Port(0), nullptr);
}

TEST_F(InputTest, KeyboardOnTopPortOnePlaysThePadToo) {
    Start();
    Frame();   // keyboard on 0, mouse on 1
    input_testing::PlugPad(2);
    Frame();   // port 2 is free: the pad takes it
    ASSERT_TRUE(Port(2) && Port(2)->IsXInputPad());
    // Move the keyboard to top port 1: a pad at user 1 goes in front.
    input_testing::PlugPad(1);
    Frame();
    ASSERT_TRUE(Port(0)->IsXInputPad());
    ASSERT_TRUE(Port(1)->IsKeyboardOrMouse() && Port(1)->m_ucKind == 1);
    const uint8_t pad = 0;
    input_testing::SetKey(0x39, true);   // Space: LeftShoulder
    input_testing::SetKey(0x1E, true);   // A: left stick -1
    input_testing::SetKey(0x38, true);   // LeftAlt: LeftTrigger
    input_testing::SetPadState(1, Pad(0, static_cast<SHORT>(0.3f * 32767)));
    Frame();
    EXPECT_TRUE(INP_fn_bIsDown(pad, 14));
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(pad, 16), -1.0f);
    EXPECT_EQ(INP_fn_ucGetByteValue(pad, 12), 255) << "a key pulls the trigger fully";
    input_testing::SetPadState(1, Pad(0, -32767));
    Frame();
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(pad, 16), -1.0f) << "a tie: the keyboard's value";
    // Deactivated: the pads rest, the keyboard is still merged in.
    INP_fn_vActivate(false);
    EXPECT_FALSE(input_testing::XInputEnabled());
    EXPECT_TRUE(INP_fn_bIsDown(pad, 14));
    input_testing::SetKey(0x39, false);
    Frame();
    EXPECT_FALSE(INP_fn_bIsDown(pad, 14));
    INP_fn_vActivate(true);
    EXPECT_TRUE(input_testing::XInputEnabled());
}

TEST_F(InputTest, UnpluggingAPadPostsItsWordAndDeletesItInTheSameFrame) {
    input_testing::ClearDevices();
    Start();
    input_testing::PlugPad(0);
    input_testing::PlugPad(3);
    Frame();
    EXPECT_EQ(Events(0), (std::vector<uint32_t>{Word(0xC001, 3), Word(0xC001, 0)}));
    input_testing::UnplugPad(0);
    Frame();
    EXPECT_EQ(Events(0), (std::vector<uint32_t>{Word(0xC002, 0)}));
    EXPECT_EQ(INP_g_poInputManager->m_poXInput->m_apoPorts[0], nullptr);
    EXPECT_EQ(Port(0), nullptr);
    // The pad on port 0 leaves a gap that the others close.
    EXPECT_TRUE(Port(2) && Port(2)->IsXInputPad());
    EXPECT_EQ(Port(3), nullptr);
}

TEST_F(InputTest, ASixthDeviceStaysOnItsSubManagerOnlyAndGoesWithTheManager) {
    input_testing::ClearDevices();
    for (int i = 0; i < 3; ++i) {
        input_testing::DeviceScript script;
        script.buttons = 2;
        input_testing::AddDevice(script);
    }
    Start();
    Frame();
    input_testing::PlugPad(0);
    input_testing::PlugPad(1);
    input_testing::PlugPad(2);
    Frame();
    // Five top ports: the third pad found none and is only polled.
    INP_cl_Device* hidden = INP_g_poInputManager->m_poXInput->m_apoPorts[2];
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(INP_g_poInputManager->FindPort(hidden), INP_k_NoPort);
    for (uint32_t p = 0; p < 5; ++p) EXPECT_NE(Port(p), nullptr);
    // Deleting the manager deletes it too (LeakSanitizer checks).
}

}  // namespace
