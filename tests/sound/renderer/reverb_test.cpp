/*
 * Checks how reverb presets reach an effect slot of the simulated EAX device, and how one reverb
 * morphs into the next. The fixture registers two presets and drives a fake clock, so a transition
 * advances only as far as Frames lets it. A choice sets a target, UpdateFrame moves towards it,
 * and blocks are sent only while reverb is on. The tests count those sends through setCount and
 * read the last block back, which is why the transition begun by set-up has to finish first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/dsp/SNDdsp.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

// A project reverb preset: id, then the words in the project's order.
struct ReverbTestPreset {
    // Raw 32-bit values, float or integer depending on the position; words that are not set stay
    // 0.
    uint32_t words[28] = {};
    // Copying the bytes keeps the float's bit pattern. A plain assignment would convert the value
    // to an integer.
    void f(int i, float v) { std::memcpy(&words[i], &v, 4); }
    void l(int i, int32_t v) { words[i] = static_cast<uint32_t>(v); }
};

ReverbTestPreset reverbTestHall(int32_t id, float decay, float delay) {
    ReverbTestPreset p;
    p.l(0, id);
    p.l(1, -1000);   // room
    p.l(2, -500);    // room HF
    p.l(3, 0);       // room LF
    p.f(4, 0.0f);    // room roll-off
    p.f(5, decay);   // decay time
    p.f(6, 0.8f);
    p.f(7, 1.0f);
    p.l(8, -2000);   // reflections
    p.f(9, delay);   // reflections delay
    p.l(13, -300);   // reverb
    p.f(14, 0.03f);  // reverb delay
    p.f(18, 20.0f);  // environment size
    p.f(19, 1.0f);
    p.f(20, 0.25f);
    p.f(22, 0.25f);
    p.f(24, 5000.0f);
    p.f(25, 250.0f);
    p.f(26, -5.0f);
    p.words[27] = 0x3F;
    return p;
}

class Reverb : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The clock is faked before Create, so the transition begun by set-up is timed by it from
        // the start.
        kernel_testing::UseFakeClock(true);
        SND_fn_bInitProjectSettings();
        // SetReverbEffect finds the presets by the ids 5 and 6. Their decay times of 2 s and 8 s
        // tell in a sent block which one is in use.
        presets = {reverbTestHall(5, 2.0f, 0.02f), reverbTestHall(6, 8.0f, 0.1f)};
        SND_fn_vSetReverbPresets(reinterpret_cast<const uint8_t*>(presets.data()),
                                 static_cast<uint32_t>(presets.size()));
        ASSERT_TRUE(Create());
        // The set-up's own morph to the silent block runs out first.
        Frames(20, 0.1);
    }
    void TearDown() override {
        RendererTest::TearDown();
        SND_fn_vDesInitProjectSettings();
        kernel_testing::UseFakeClock(false);
    }

    void Frames(int count, double seconds) {
        for (int i = 0; i < count; ++i) {
            // Time has to move before UpdateFrame, which takes the progress of the transition from
            // the clock.
            kernel_testing::AdvanceClock(seconds);
            renderer->UpdateFrame();
        }
    }
    dsound_testing::EaxBlock Slot() const {
        return dsound_testing::DeviceEaxBlock(Device(), EAXPROPERTYID_EAX_FXSlot0, EAXREVERB_ALLPARAMETERS);
    }
    EAXREVERBPROPERTIES Sent() const {
        EAXREVERBPROPERTIES block{};
        const dsound_testing::EaxBlock b = Slot();
        EXPECT_EQ(b.bytes.size(), sizeof block);
        // A block of another size fails the check above and is not copied, so nothing is read past
        // its end and zeros are returned.
        if (b.bytes.size() == sizeof block) std::memcpy(&block, b.bytes.data(), sizeof block);
        return block;
    }

    std::vector<ReverbTestPreset> presets;
};

TEST_F(Reverb, AChoiceWhileOffIsHeardWhenSwitchedOn) {
    const unsigned before = Slot().setCount;
    renderer->SetReverbEffect(5);
    // 30 x 0.05 s = 1.5 s is long enough for the transition to finish unheard, so switching on
    // takes a single send that already holds the target.
    Frames(30, 0.05);
    EXPECT_EQ(Slot().setCount, before);
    EXPECT_EQ(renderer->SetEAXActive(true), 1);
    EXPECT_EQ(Slot().setCount, before + 1);
    EXPECT_FLOAT_EQ(Sent().flDecayTime, 2.0f);
    EXPECT_EQ(Sent().lRoom, -1000);
    EXPECT_EQ(Sent().ulEnvironment, 26u);
    // Already on: nothing more is sent.
    EXPECT_EQ(renderer->SetEAXActive(true), 1);
    EXPECT_EQ(Slot().setCount, before + 1);
}

TEST_F(Reverb, ATransitionSendsTenStepsThenTheTarget) {
    ASSERT_EQ(renderer->SetEAXActive(true), 1);
    const unsigned before = Slot().setCount;
    renderer->SetReverbEffect(5);
    std::vector<float> decays;
    // The frames are short enough that no two blocks fall into one of them: 11 sends give 11
    // recorded decay times.
    for (int i = 0; i < 60; ++i) {
        const unsigned count = Slot().setCount;
        Frames(1, 0.025);
        if (Slot().setCount != count) decays.push_back(Sent().flDecayTime);
    }
    ASSERT_EQ(Slot().setCount, before + 11);
    ASSERT_EQ(decays.size(), 11u);
    // Geometric from 0.1 s to 2 s: the first step is 0.1 x 20^0.1.
    EXPECT_NEAR(decays[0], 0.1f * std::pow(20.0f, 0.1f), 1e-4);
    // The tenth step already lands on the target's decay time, and the target block itself follows
    // as the eleventh send.
    EXPECT_FLOAT_EQ(decays[9], 2.0f);
    EXPECT_FLOAT_EQ(decays[10], 2.0f);
    EXPECT_FALSE(renderer->IsTransitionPending());
}

TEST_F(Reverb, ASecondChoiceRestartsFromWhatWasHeard) {
    ASSERT_EQ(renderer->SetEAXActive(true), 1);
    // Copied before the first choice, because the second morph is expected to start from this
    // block and not from the partly morphed one. From 0.1 s to 8 s the first step is 0.1 x 80^0.1,
    // about 0.155 s.
    const EAXREVERBPROPERTIES heard = renderer->GetCurrentReverb();
    renderer->SetReverbEffect(5);
    Frames(8, 0.05);  // part of the way
    renderer->SetReverbEffect(6);
    const unsigned count = Slot().setCount;
    while (Slot().setCount == count) Frames(1, 0.02);
    EXPECT_NEAR(Sent().flDecayTime, heard.flDecayTime * std::pow(8.0f / heard.flDecayTime, 0.1f), 1e-4);
}

TEST_F(Reverb, SwitchingOffTwiceAnswersZeroThenOne) {
    ASSERT_EQ(renderer->SetEAXActive(true), 1);
    const unsigned before = Slot().setCount;
    // Switching off sends one block with the room level at -10000 and answers 0. A repeat sends
    // nothing and answers 1, so the answer is not simply the new state.
    EXPECT_EQ(renderer->SetEAXActive(false), 0);
    EXPECT_EQ(Slot().setCount, before + 1);
    EXPECT_EQ(Sent().lRoom, -10000);
    EXPECT_EQ(renderer->SetEAXActive(false), 1);
    EXPECT_EQ(Slot().setCount, before + 1);
}

TEST_F(Reverb, AFailedSetChangesNoFlag) {
    // The send fails once and is reported, yet the call still answers 1 and reverb counts as on.
    dsound_testing::FailCall("Set", E_FAIL, 1);
    EXPECT_EQ(renderer->SetEAXActive(true), 1);
    EXPECT_TRUE(renderer->IsReverbOn());
    EXPECT_TRUE(ErrorsContain("Direct Sound : Undetermined error\non calling\nm_lpEAXListener->Set("));
}

TEST_F(Reverb, AnUnknownPresetLeavesTheTarget) {
    renderer->SetReverbEffect(5);
    const EAXREVERBPROPERTIES target = renderer->GetTargetReverb();
    renderer->SetReverbEffect(77);
    EXPECT_TRUE(ErrorsContain("Invalid reverb effect Id."));
    EXPECT_EQ(std::memcmp(&target, &renderer->GetTargetReverb(), sizeof target), 0);
}

TEST_F(Reverb, MorphStaysFiniteAndWithinTheDelayLimits) {
    EAXREVERBPROPERTIES a{}, b{};
    a.flReflectionsDelay = 0.25f;
    b.flReflectionsDelay = 0.29f;
    a.flReverbDelay = 0.09f;
    b.flReverbDelay = 0.1f;
    // Fields a preset may hold at 0 or below on one side.
    a.flDecayTime = 0.0f;
    // Decay time morphs geometrically when both ends are above 0. With 0 at one end the result is
    // expected to be linear: at t = 0.4 it is 1.5 x 0.4 = 0.6.
    b.flDecayTime = 1.5f;
    a.flEnvironmentSize = -3.0f;
    b.flEnvironmentSize = 10.0f;
    a.flEchoTime = 0.0f;
    b.flEchoTime = 0.0f;
    a.flHFReference = 5000.0f;
    b.flHFReference = -1.0f;
    a.vReflectionsPan = {3, 0, 4};  // longer than 1: scaled first
    b.vReflectionsPan = {0, 0, 0};
    a.ulFlags = 0x3F;
    b.ulFlags = 0x21;
    for (int step = 1; step < 10; ++step) {
        const float t = step / 10.0f;
        EAXREVERBPROPERTIES r{};
        SND_fn_vInterpolateReverb(a, b, t, &r);
        EXPECT_LE(r.flReflectionsDelay, 0.3f) << t;
        EXPECT_LE(r.flReverbDelay, 0.1f) << t;
        float words[28];
        // Integer fields are viewed as floats here too, which works because they are 0 in both
        // inputs. A level of -1000 would have the bits of a NaN and fail the check.
        std::memcpy(words, &r, sizeof words);
        for (int w = 1; w < 27; ++w) EXPECT_TRUE(std::isfinite(words[w])) << "word " << w << " at " << t;
        EXPECT_NEAR(r.flDecayTime, 1.5f * t, 1e-5) << t;
        // The pan (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8) before blending, so x at t =
        // 0.5 is 0.3.
        EXPECT_NEAR(r.vReflectionsPan.x, 0.6f * (1 - t), 1e-5) << t;
        EXPECT_EQ(r.flEchoTime, 0.0f);
        EXPECT_EQ(r.ulFlags, 0x21u);
        EXPECT_EQ(r.ulEnvironment, 26u);
    }
}

}  // namespace
