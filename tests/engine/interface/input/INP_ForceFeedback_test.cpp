// Force feedback: effect slots, levels over time and what reaches the motors.
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/CRV.h"
#include "tests/engine/interface/input/InputFixture.h"

namespace {

using inputtest::InputTest;

// A constant curve record that the test keeps one reference on.
struct Curve {
    // A new record starts with no references. The one added here keeps it alive when effects
    // release theirs, so a count of 1 in the tests means that no effect holds the curve any more.
    explicit Curve(float level) : record(CRV_fn_pNewRecord()) {
        record->stValue.fConstant = level;
        ++record->uwRefCount;
    }
    ~Curve() { CRV_fn_vRelease(record); }
    CRV_st_Record* record;
};

// An XInput force-feedback object sending to pad 0.
class ForceFeedbackTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        input_testing::PlugPad(0);
        ff = new INP_cl_ForceFeedback_XPC;
        // At full scale a motor's word is its level times 0xFFFF, which the expected values below
        // rely on.
        ff->m_uwLeftScale = ff->m_uwRightScale = 0xFFFF;
    }
    void TearDown() override {
        // The object goes before the base fixture takes down the scripted devices it sends to.
        delete ff;
        InputTest::TearDown();
    }
    input_testing::Vibration Last() {
        const auto log = input_testing::VibrationLog();
        // User 99 is no XInput pad and so marks an empty log, but its levels are 0 like those of a
        // stopped motor.
        return log.empty() ? input_testing::Vibration{99, 0, 0} : log.back();
    }
    INP_cl_ForceFeedback_XPC* ff = nullptr;
};

TEST_F(ForceFeedbackTest, ANinthEffectReplacesTheFirstThatDoesNotLoopAndTakesItsId) {
    Curve curve(0.1f);
    uint8_t ids[8];
    // Only the first effect loops. The eight effects fill the slots and hold one reference each,
    // which with the test's own makes 9.
    for (int i = 0; i < 8; ++i) ids[i] = ff->PlayEffect(INP_k_MotorLeft, curve.record, 5.0f, i == 0 ? 1 : 0);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 6);
    EXPECT_EQ(curve.record->uwRefCount, 9);
    const uint8_t ninth = ff->PlayEffect(INP_k_MotorRight, curve.record, 1.0f, 0);
    // Slot 0 loops and is passed over, so the effect in slot 1, with id 6, gives way. The new
    // effect takes over that id but sits in the last slot, so an id does not tell the slot.
    EXPECT_EQ(ninth, ids[1]) << "the first non-looping effect's id comes back";
    EXPECT_EQ(ff->m_ucActiveCount, 8);
    EXPECT_EQ(ff->m_astEffects[0].m_ucId, ids[0]);
    EXPECT_EQ(ff->m_astEffects[7].m_ucId, ninth);
    // The replaced effect gave its reference back and the new one took one, so the count is
    // unchanged.
    EXPECT_EQ(curve.record->uwRefCount, 9);
    ff->StopAll();
    EXPECT_EQ(curve.record->uwRefCount, 1);
}

TEST_F(ForceFeedbackTest, ALoopingEffectWrapsItsElapsedTime) {
    Curve curve(0.5f);
    ff->PlayEffect(INP_k_MotorLeft, curve.record, 2.0f, 1);
    // The time wraps when it goes past the duration, not when it reaches it: 2.0 stands for one
    // update, then 2.5 becomes 0.5.
    const float expected[] = {0.5f, 1.0f, 1.5f, 2.0f, 0.5f};
    for (float e : expected) {
        ff->Update(0.5f);
        EXPECT_FLOAT_EQ(ff->m_astEffects[0].m_fElapsed, e);
    }
    EXPECT_EQ(ff->m_ucActiveCount, 1);
    // A non-looping one ends when its duration is reached.
    ff->PlayEffect(INP_k_MotorLeft, curve.record, 1.0f, 0);
    ff->Update(0.5f);
    ff->Update(0.5f);
    // At 0.5 + 0.5 = 1.0 the second effect is over and the looping one is left.
    EXPECT_EQ(ff->m_ucActiveCount, 1);
}

TEST_F(ForceFeedbackTest, AOneSecondFadeIsAtHalfLevelHalfWay) {
    Curve curve(1.0f);
    const uint8_t id = ff->PlayEffect(INP_k_MotorLeft, curve.record, 10.0f, 0);
    ff->StopEffect(id, 1.0f);
    // A fading effect still counts as playing until its fade is over.
    EXPECT_TRUE(ff->IsEffectPlaying(id, INP_k_MotorLeft));
    ff->Update(0.5f);
    EXPECT_EQ(Last().left, static_cast<WORD>(0xFFFF * 0.5f));
    EXPECT_EQ(Last().right, 0);
    ff->Update(0.25f);
    // The fade follows 1 - 3t² + 2t³, where t is the part of the fade time that has passed. At t =
    // 0.5 that is 0.5, and at t = 0.75 it is 1 - 1.6875 + 0.84375 = 0.15625.
    EXPECT_EQ(Last().left, static_cast<WORD>(0xFFFF * (1 - 3 * 0.5625f + 2 * 0.421875f)));
    // The fade's 1 s is now used up, which ends the effect long before its own 10 s.
    ff->Update(0.25f);
    EXPECT_EQ(ff->m_ucActiveCount, 0) << "ends when the fade is over";
    EXPECT_EQ(Last().left, 0);
    EXPECT_FALSE(ff->IsEffectPlaying(INP_k_AllEffects, INP_k_MotorBoth));
}

TEST_F(ForceFeedbackTest, TwoEffectsAtPointEightOnBothMotorsAreLimitedToOne) {
    Curve curve(0.8f);
    ff->PlayEffect(INP_k_MotorBoth, curve.record, 5.0f, 0);
    ff->PlayEffect(INP_k_MotorBoth, curve.record, 5.0f, 0);
    ff->Update(0.1f);
    // The levels are added first, 0.8 + 0.8 = 1.6, and the sum is then limited to 1, so the motor
    // word cannot overflow.
    EXPECT_EQ(Last().left, 0xFFFF);
    EXPECT_EQ(Last().right, 0xFFFF);
    ff->SetEffectGain(INP_k_AllEffects, 0.25f);
    ff->Update(0.1f);
    // The gain applies to each effect before the sum: 2 * 0.8 * 0.25 = 0.4, which needs no limit.
    EXPECT_EQ(Last().left, static_cast<WORD>(0xFFFF * 0.4f));
}

TEST_F(ForceFeedbackTest, APausedEffectHoldsItsSlotAndAddsNothing) {
    Curve curve(0.6f);
    const uint8_t id = ff->PlayEffect(INP_k_MotorRight, curve.record, 1.0f, 0);
    ff->PauseEffect(id);
    // These 2.5 s would have ended the 1 s effect if its time ran during the pause.
    for (int i = 0; i < 5; ++i) ff->Update(0.5f);
    EXPECT_EQ(ff->m_ucActiveCount, 1);
    EXPECT_EQ(ff->m_astEffects[0].m_fElapsed, 0.0f);
    EXPECT_EQ(Last().right, 0);
    EXPECT_FALSE(ff->IsEffectPlaying(id, INP_k_MotorRight));
    ff->ResumeEffect(id);
    ff->Update(0.5f);
    EXPECT_EQ(Last().right, static_cast<WORD>(0xFFFF * 0.6f));
    EXPECT_TRUE(ff->IsEffectPlaying(id, INP_k_MotorRight));
    // The filter for both motors matches an effect on either one.
    EXPECT_TRUE(ff->IsEffectPlaying(id, INP_k_MotorBoth));
    EXPECT_FALSE(ff->IsEffectPlaying(id, INP_k_MotorLeft)) << "filter 0 does not match motor 1";
}

TEST_F(InputTest, StopAllEndsEverythingAndTheNextUpdateSendsZeroToEveryMotor) {
    input_testing::DeviceScript script;
    script.devType = DI8DEVTYPE_GAMEPAD | (0x02u << 8);
    script.buttons = 10;
    script.axes = 4;
    script.actuators = 2;
    input_testing::ClearDevices();
    const GUID wheel = input_testing::AddDevice(script);
    Start();
    Frame();
    input_testing::PlugPad(0);
    Frame();
    // The pad is plugged in after the stick's first frame and still takes port 0, with the stick
    // on port 1.
    INP_cl_Device* pad = Port(0);
    INP_cl_Device* stick = Port(1);
    ASSERT_TRUE(pad && pad->IsXInputPad());
    ASSERT_TRUE(stick && stick->m_poForceFeedback);
    EXPECT_EQ(input_testing::Log(wheel).autoCenter, DIPROPAUTOCENTER_OFF);
    // DirectInput plays force feedback only on a device acquired exclusively. Background access
    // keeps it acquired when the window loses focus.
    EXPECT_EQ(input_testing::Log(wheel).cooperativeLevel, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    Curve curve(0.5f);
    pad->m_poForceFeedback->PlayEffect(INP_k_MotorBoth, curve.record, 5.0f, 1);
    stick->m_poForceFeedback->PlayEffect(INP_k_MotorLeft, curve.record, 5.0f, 1);
    Frame();
    EXPECT_EQ(input_testing::VibrationLog().back().left, static_cast<WORD>(0xFFFF * 0.5f));
    // The stick has one ramp effect per actuator. Level 0.5 of DirectInput's nominal 10000 is sent
    // as -5000 for the left motor, and the idle right motor gets 0.
    EXPECT_EQ(input_testing::RampStarts(wheel), (std::vector<LONG>{-5000, 0}));
    INP_fn_vStopAllForceFeedback();
    // Stopping releases the curves at once, but the motors keep their last level until the next
    // update sends zeros.
    EXPECT_EQ(curve.record->uwRefCount, 1);
    // Both logs are emptied so that what follows counts the sends of a single frame.
    input_testing::ClearVibrationLog();
    input_testing::ClearEffectCalls(wheel);
    Frame();
    ASSERT_EQ(input_testing::VibrationLog().size(), 1u);
    EXPECT_EQ(input_testing::VibrationLog()[0].user, 0u);
    EXPECT_EQ(input_testing::VibrationLog()[0].left, 0);
    EXPECT_EQ(input_testing::VibrationLog()[0].right, 0);
    EXPECT_EQ(input_testing::RampStarts(wheel), (std::vector<LONG>{0, 0}));
    // Each frame: two SetParameters, then two Start after the acquisition.
    const auto calls = input_testing::EffectCalls(wheel);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, input_testing::EffectCallKind::SetParameters);
    // DIEP_START makes setting the parameters also start the effect, so the new ramp is felt
    // without a separate call.
    EXPECT_EQ(calls[0].flags, DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START);
    EXPECT_EQ(calls[3].kind, input_testing::EffectCallKind::Start);
}

TEST_F(InputTest, DeletingADeviceWithPlayingEffectsLeavesNothingBehind) {
    input_testing::DeviceScript script;
    script.devType = DI8DEVTYPE_JOYSTICK | (0x01u << 8);
    script.buttons = 4;
    script.axes = 2;
    script.actuators = 2;
    input_testing::ClearDevices();
    const GUID stick = input_testing::AddDevice(script);
    Start();
    Frame();
    ASSERT_NE(Port(0), nullptr);
    Curve curve(0.3f);
    Port(0)->m_poForceFeedback->PlayEffect(INP_k_MotorRight, curve.record, 9.0f, 1);
    // Both actuators have an effect although just the right motor plays.
    EXPECT_EQ(input_testing::LiveEffects(stick), 2u);
    input_testing::RemoveDevice(stick);
    INP_fn_vRequestRescan();
    // The rescan deletes the device in the middle of an effect, which has to release the
    // DirectInput effects, the interface and the curve.
    Frame();
    EXPECT_EQ(Port(0), nullptr);
    EXPECT_EQ(input_testing::LiveEffects(stick), 0u);
    EXPECT_EQ(input_testing::Log(stick).liveInterfaces, 0u);
    EXPECT_EQ(curve.record->uwRefCount, 1) << "the effect's reference went with it";
}

}  // namespace
