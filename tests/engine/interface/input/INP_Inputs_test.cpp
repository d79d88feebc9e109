// Inputs and devices: normalisation, times and the events they post.
#include <cmath>

#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;

// A plain device on top port 0 with event posting on.
class InputsTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        input_testing::ClearDevices();
        Start();
        device = new INP_cl_Device;
        // The first argument holds the flags to set and the second those to clear. Without the
        // event flag the tests that read Events would see nothing.
        device->SetFlags(INP_k_EventFlag, 0);
        INP_g_poInputManager->SetPortDevice(device, 0);
    }
    // Makes an input and adds it to the device, which numbers it. RemoveInput hands the pointer
    // back, and the caller then has to delete it.
    template <class T>
    T* Add() {
        T* input = new T;
        device->AddInput(input);
        return input;
    }
    INP_cl_Device* device = nullptr;
};

TEST_F(InputsTest, AxisDeadZoneAndMaximumSpreadTheRestLinearly) {
    INP_cl_AnalogAxisInput* axis = Add<INP_cl_AnalogAxisInput>();
    axis->SetDeadZone(0.2f, 0.9f);
    // The value is (|raw| - 0.2) / (0.9 - 0.2) with the sign of raw, so 0.55 gives 0.35 / 0.7 =
    // 0.5. From 0.9 on it stays at 1.
    const struct {
        float raw, value;
    } cases[] = {{0.1f, 0.0f}, {-0.1f, 0.0f}, {0.55f, 0.5f}, {-0.55f, -0.5f}, {0.95f, 1.0f}, {-2.0f, -1.0f}, {0.9f, 1.0f}};
    for (const auto& c : cases) {
        axis->SetValue(c.raw);
        EXPECT_NEAR(axis->m_fValue, c.value, 1e-6f) << "raw " << c.raw;
    }
    // A negative argument leaves its field alone.
    axis->SetDeadZone(-1.0f, 0.5f);
    EXPECT_FLOAT_EQ(axis->m_fDeadZone, 0.2f);
    EXPECT_FLOAT_EQ(axis->m_fMaximum, 0.5f);
}

TEST_F(InputsTest, AxisWhoseMaximumEqualsItsDeadZoneIsOffThenFullNeverNaN) {
    INP_cl_AnalogAxisInput* axis = Add<INP_cl_AnalogAxisInput>();
    axis->SetDeadZone(0.3f, 0.3f);
    // With equal limits the formula would divide by zero, so the axis acts as a switch: 0.3 itself
    // is still off and 0.31 is full. A raw NaN counts as off.
    const struct {
        float raw, value;
    } cases[] = {{0.0f, 0.0f}, {0.3f, 0.0f}, {-0.2f, 0.0f}, {0.31f, 1.0f}, {-0.8f, -1.0f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        axis->SetValue(c.raw);
        EXPECT_FALSE(std::isnan(axis->m_fValue)) << "raw " << c.raw;
        EXPECT_EQ(axis->m_fValue, c.value) << "raw " << c.raw;
    }
}

TEST_F(InputsTest, AxisPostsTwelveOnASignChangeFourOtherwiseNothingWhenEqual) {
    INP_cl_AnalogAxisInput* axis = Add<INP_cl_AnalogAxisInput>();
    axis->SetValue(0.5f);
    // Drops the events of the move from rest to 0.5, so the list below starts with the sign
    // change.
    INP_g_poInputManager->ClearEvents();
    axis->SetValue(-0.5f);
    axis->SetValue(-0.7f);
    EXPECT_EQ(Events(2), (std::vector<uint32_t>{inputtest::Word(12, 0), inputtest::Word(4, 0)}));
    // A change would set the time back to 0, so this value shows whether the equal one was
    // ignored.
    axis->m_fTime = 3.0f;
    axis->SetValue(-0.7f);
    EXPECT_EQ(Events(2).size(), 2u);
    EXPECT_EQ(axis->m_fTime, 3.0f) << "an equal value keeps its time";
}

TEST_F(InputsTest, AnalogButtonRangeSpreadsOverAByte) {
    INP_cl_AnalogButtonInput* button = Add<INP_cl_AnalogButtonInput>();
    button->SetRange(30, 255);
    // The result is cut to a whole number: (142 - 30) * 255 / 225 is 126.9 and becomes 126.
    const struct {
        uint8_t raw, value;
    } cases[] = {{10, 0}, {30, 0}, {255, 255}, {142, 126}};
    for (const auto& c : cases) {
        button->SetValue(c.raw);
        EXPECT_EQ(button->m_ucValue, c.value) << "raw " << int(c.raw);
    }
    button->SetRange(40, 40);   // no range: always 0
    button->SetValue(200);
    EXPECT_EQ(button->m_ucValue, 0);
}

TEST_F(InputsTest, TimesStopAtTheLargestFloatBelowTwoToThe127) {
    INP_cl_DigitalButtonInput* button = Add<INP_cl_DigitalButtonInput>();
    // 2 to the 127 is about 1.7014e38, so the first step of 1e37 already goes past the limit.
    button->m_fTime = 1.7e38f;
    for (int i = 0; i < 4; ++i) device->AdvanceTime(1e37f);
    EXPECT_EQ(button->GetTime(), INP_k_MaxInputTime);
    EXPECT_FALSE(std::isinf(button->GetTime()));
    device->AdvanceTime(0.2f);
    // The device's own time is far below the limit and simply adds up: 4 * 1e37.
    EXPECT_FLOAT_EQ(device->m_fDeviceTime, 4e37f + 0.2f);
}

TEST_F(InputsTest, ADeviceWithItsEventFlagClearChangesButPostsNothing) {
    INP_cl_DigitalButtonInput* button = Add<INP_cl_DigitalButtonInput>();
    device->SetFlags(0, INP_k_EventFlag);
    button->m_fTime = 1.0f;
    button->m_ucValue = 1;
    // The value is set by hand, so the change has to be reported by hand. The time goes back to 0
    // in any case; the flag holds back just the event.
    button->OnChange();
    EXPECT_EQ(button->m_fTime, 0.0f);
    EXPECT_TRUE(Events(1).empty());
}

TEST_F(InputsTest, RemovingAnInputMovesTheLaterOnesDownWithTheirIndexes) {
    INP_cl_Input* first = Add<INP_cl_DigitalButtonInput>();
    INP_cl_Input* second = Add<INP_cl_AnalogAxisInput>();
    EXPECT_EQ(device->RemoveInput(0), first);
    delete first;
    EXPECT_EQ(device->GetInput(0), second);
    // m_ucIndex counts from 1 while GetInput and RemoveInput count from 0, so the input now in
    // slot 0 has index 1.
    EXPECT_EQ(second->m_ucIndex, 1);
    // A position past the last input gives null and changes nothing.
    EXPECT_EQ(device->RemoveInput(1), nullptr);
    EXPECT_EQ(device->GetInput(1), nullptr);
}

}  // namespace
