// The input manager's ports, event lists, queries and idle detection.
#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;
using inputtest::Word;

TEST_F(InputTest, KeyboardAndMouseTakePortsZeroAndOneAndAPadGoesInFront) {
    Start();
    Frame();
    INP_cl_Device* keyboard = Port(0);
    INP_cl_Device* mouse = Port(1);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(keyboard->IsKeyboardOrMouse());
    EXPECT_TRUE(INP_fn_bIsMouseDevice(mouse));
    // Device words go in front of the list: the latest first.
    EXPECT_EQ(Events(0), (std::vector<uint32_t>{Word(0xC001, 1), Word(0xC001, 0)}));

    // A pad at user index 1 finds its port 1 taken: it goes in front.
    input_testing::PlugPad(1);
    Frame();
    ASSERT_NE(Port(0), nullptr);
    EXPECT_TRUE(Port(0)->IsXInputPad());
    EXPECT_EQ(Port(1), keyboard);
    EXPECT_EQ(Port(2), mouse);
    EXPECT_EQ(Events(0), (std::vector<uint32_t>{Word(0xC001, 0)}));

    input_testing::UnplugPad(1);
    Frame();
    EXPECT_EQ(Port(0), keyboard);
    EXPECT_EQ(Port(1), mouse);
    EXPECT_EQ(Port(2), nullptr);
    EXPECT_EQ(Events(0), (std::vector<uint32_t>{Word(0xC002, 0)}));
}

TEST_F(InputTest, APadWhosePortIsFreeTakesIt) {
    input_testing::ClearDevices();
    Start();
    input_testing::PlugPad(2);
    Frame();
    EXPECT_NE(Port(2), nullptr);
    EXPECT_EQ(Port(0), nullptr);
}

TEST_F(InputTest, ButtonListsHold64WordsPriorityWordsGoInFrontDeviceWordsAreNeverDropped) {
    input_testing::ClearDevices();
    INP_cl_InputManager_PC* manager = Start();
    INP_cl_Device* device = new INP_cl_Device;
    device->AddInput(new INP_cl_DigitalButtonInput);
    device->AddInput(new INP_cl_AnalogAxisInput);
    manager->SetPortDevice(device, 3);
    for (uint32_t i = 0; i < 65; ++i) manager->PostEvent(Word(4, 3, 0));
    EXPECT_EQ(manager->GetInputCount(2), 64u) << "the 65th button word is dropped";
    // A priority word takes the front of a full list, which loses its last word.
    manager->PostEvent(INP_k_EventPriority | Word(12, 3, 0));
    EXPECT_EQ(manager->GetInputCount(2), 64u);
    EXPECT_EQ(manager->GetInput(0, 1), INP_k_EventPriority | Word(12, 3, 0));
    EXPECT_EQ(manager->GetInput(1, 1), Word(4, 3, 0));
    // Axes go to list 2, device words to list 0 without limit, bit 29 to list 3.
    manager->PostEvent(Word(4, 3, 1));
    for (uint32_t i = 0; i < 100; ++i) INP_fn_vPostPortEvent(manager, INP_k_DeviceArrived, 3);
    manager->PostEvent(INP_k_EventToList3 | 9);
    EXPECT_EQ(manager->GetInputCount(3), 1u);
    EXPECT_EQ(manager->GetInputCount(1), 100u);
    EXPECT_EQ(manager->GetInputCount(4), 1u);
    EXPECT_EQ(manager->GetInput(0, 2), Word(4, 3, 1));
    // Words for an empty port, a port above 4 or an input the device lacks go nowhere.
    manager->PostEvent(Word(4, 2, 0));
    manager->PostEvent(Word(4, 7, 0));
    manager->PostEvent(Word(4, 3, 5));
    EXPECT_EQ(manager->GetInputCount(2) + manager->GetInputCount(3), 65u);
    // Kinds outside 1..4 and words past the count answer 0.
    EXPECT_EQ(manager->GetInputCount(0), 0u);
    EXPECT_EQ(manager->GetInputCount(5), 0u);
    EXPECT_EQ(manager->GetInput(1, 3), 0u);
    EXPECT_EQ(manager->GetInput(0, 4), 0u);
}

TEST_F(InputTest, PortsFiveAndAboveAnswerNothing) {
    INP_cl_InputManager_PC* manager = Start();
    Frame();
    for (uint32_t port : {5u, 99u, 0xFFu, 0x10000u}) {
        EXPECT_EQ(manager->GetPortDevice(port), nullptr);
        EXPECT_FALSE(INP_fn_bJustPressed(port, 0));
        EXPECT_FALSE(INP_fn_bJustReleased(port, 0));
        EXPECT_FALSE(INP_fn_bIsDown(port, 16));
        EXPECT_EQ(INP_fn_ucGetByteValue(port, 16), 0);
        EXPECT_EQ(INP_fn_fGetValue(port, 16), 0.0f);
        EXPECT_EQ(INP_fn_poGetPortForceFeedback(port), nullptr);
    }
    EXPECT_EQ(manager->TakePortDevice(5), nullptr);
    EXPECT_EQ(manager->m_poDirectInput->TakePortDevice(5), nullptr);
    EXPECT_EQ(manager->m_poXInput->TakePortDevice(9), nullptr);
    EXPECT_NE(Port(0), nullptr) << "nothing changed";
    EXPECT_EQ(manager->FindPort(nullptr), INP_k_NoPort);
}

TEST_F(InputTest, QueriesReadButtonsOnlyInTheFrameTheyChangedAndAxesByThreshold) {
    input_testing::ClearDevices();
    Start();
    input_testing::PlugPad(0);
    Frame();
    input_testing::SetPadState(0, inputtest::Pad(XINPUT_GAMEPAD_A, 16384));
    Frame();
    EXPECT_TRUE(INP_fn_bJustPressed(0, 8));
    EXPECT_TRUE(INP_fn_bIsDown(0, 8));
    EXPECT_TRUE(INP_fn_bJustPressed(0, 16)) << "0.5 moved this frame";
    EXPECT_EQ(INP_fn_ucGetByteValue(0, 8), 128);
    Frame();
    EXPECT_FALSE(INP_fn_bJustPressed(0, 8)) << "held: not again";
    EXPECT_TRUE(INP_fn_bIsDown(0, 8));
    EXPECT_FALSE(INP_fn_bJustPressed(0, 16));
    // An axis resting at 0.005 is neither just pressed nor down.
    input_testing::SetPadState(0, inputtest::Pad(0, 164));
    Frame();
    EXPECT_TRUE(INP_fn_bJustReleased(0, 8));
    EXPECT_FALSE(INP_fn_bJustPressed(0, 16));
    EXPECT_FALSE(INP_fn_bIsDown(0, 16));
    const struct {
        SHORT raw;
        uint8_t byte;
    } bytes[] = {{-32767, 0}, {0, 128}, {32767, 255}};
    for (const auto& c : bytes) {
        input_testing::SetPadState(0, inputtest::Pad(0, c.raw));
        Frame();
        EXPECT_EQ(INP_fn_ucGetByteValue(0, 16), c.byte) << c.raw;
    }
    input_testing::SetPadState(0, inputtest::Pad(0, 0, 0, 255));
    Frame();
    EXPECT_FLOAT_EQ(INP_fn_fGetValue(0, 12), 1.0f);
    EXPECT_EQ(INP_fn_ucGetByteValue(0, 12), 255);
    EXPECT_FALSE(INP_fn_bIsDown(0, 20)) << "an input the pad does not have";
}

TEST_F(InputTest, IdleFlagRisesEvery120SecondsWithoutInputOnTheFirstUsedPort) {
    input_testing::ClearDevices();
    INP_cl_InputManager_PC* manager = Start();
    Frame(0.1f);   // the idle clock starts
    TIM_g_pstTimer->m_dGameTime += 119.8;
    Frame(0.1f);
    EXPECT_FALSE(manager->TakeIdleFlag());
    Frame(0.2f);
    EXPECT_TRUE(manager->TakeIdleFlag());
    EXPECT_FALSE(manager->TakeIdleFlag()) << "taking clears it";
    TIM_g_pstTimer->m_dGameTime += 120.0;
    Frame(0.1f);
    EXPECT_TRUE(manager->TakeIdleFlag()) << "and it rises again";
}

TEST_F(InputTest, InputOnAnotherPortDoesNotKeepThePlayerActive) {
    input_testing::ClearDevices();
    input_testing::DeviceScript script;
    script.buttons = 4;
    input_testing::AddDevice(script);
    const GUID played = input_testing::AddDevice(script);
    Start();
    Frame();
    input_testing::PlugPad(1);   // its port is taken: it goes in front of both
    Frame();
    ASSERT_TRUE(Port(0)->IsXInputPad());
    for (int frame = 0; frame < 121; ++frame) {
        // The controller on port 2 is played every frame; the pad rests.
        input_testing::SetButton(played, 0, frame % 2 ? 0 : 0x80);
        TIM_g_pstTimer->m_dGameTime += 0.9;
        Frame(0.1f);
        ASSERT_TRUE(frame % 2 ? INP_fn_bJustReleased(2, 0) : INP_fn_bJustPressed(2, 0));
    }
    EXPECT_TRUE(INP_g_poInputManager->TakeIdleFlag());
    // A press on the pad keeps it from rising.
    input_testing::SetPadState(1, inputtest::Pad(XINPUT_GAMEPAD_START));
    TIM_g_pstTimer->m_dGameTime += 119.0;
    Frame(0.1f);
    TIM_g_pstTimer->m_dGameTime += 1.0;
    Frame(0.1f);
    EXPECT_FALSE(INP_g_poInputManager->TakeIdleFlag());
}

}  // namespace
