// Fades and transitions: levels along the curve block by block, fade states
// moved between faders, end notifications delayed by the renderer's latency.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sound/dsp/detail/SNDfader.h"
#include "sound/dsp/detail/SNDtransition.h"
#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"
#include "tests/sound/dsp/DspTestTools.h"

namespace {

using dsptest::FrameSource;
using dsptest::TestRenderer;

// Records the volumes the fader gives it and produces silence.
class VolumeProbe : public FrameSource {
public:
    VolumeProbe() : FrameSource(std::vector<int16_t>(1 << 20), 1, 44100) {}
    void SetVolume(SndReal r) override { levels.push_back(r); }
    std::vector<SndReal> levels;
};

struct Fader {
    TFader* tool = nullptr;
    VolumeProbe probe;
    Fader() {
        EXPECT_EQ(SND_fn_lCreateFader(&tool, {1, 1, 44100}), 0);
        EXPECT_EQ(tool->AddInput(&probe), 0);
    }
    ~Fader() { SND_fn_vDeleteFader(&tool); }
    void pull(int times, uint32_t block = 256) {
        std::vector<int16_t> buf(block);
        for (int i = 0; i < times; ++i) {
            SND_tdstToolRequest req{block, buf.data()};
            uint32_t produced = 0;
            tool->Process(&req, &produced, nullptr);
        }
    }
};

TEST(SoundFader, HalfSecondFadeTakes87LevelsThenTheTarget) {
    Fader f;
    f.tool->StartFade(SND_k_rOne / 2, 1, -40 * SND_k_rOne);
    f.pull(89);
    ASSERT_EQ(f.probe.levels.size(), 89u);
    for (int i = 0; i < 87; ++i) {
        const SndReal done = SND_k_rOne - SndReal((int64_t(22050 - 256 * i) << 16) / 22050);
        EXPECT_EQ(f.probe.levels[i], SND_fn_rInterpolateFadeLevel(done, 1, 0, -40 * SND_k_rOne)) << i;
    }
    EXPECT_EQ(f.probe.levels[87], -40 * SND_k_rOne);
    EXPECT_EQ(f.probe.levels[88], -40 * SND_k_rOne);
    EXPECT_FALSE(f.tool->IsFading());
}

TEST(SoundFader, InterruptedFadeStartsWhereItStood) {
    Fader f;
    f.tool->StartFade(SND_k_rOne, 1, -60 * SND_k_rOne);
    f.pull(40);
    const SndReal stood = f.probe.levels.back();
    ASSERT_LT(stood, 0);
    ASSERT_GT(stood, -60 * SND_k_rOne);
    f.tool->StartFade(SND_k_rOne, 1, 0);
    f.pull(1);
    EXPECT_EQ(f.probe.levels.back(), stood);
}

TEST(SoundFader, FadeStateMovesToAnotherFader) {
    Fader a, b;
    a.tool->StartFade(SND_k_rOne, 2, -30 * SND_k_rOne);
    a.pull(60);
    SND_tdstFadeState state;
    a.tool->GetFadeState(&state);
    b.tool->SetFadeState(state);
    a.pull(30);
    b.pull(30);
    for (size_t i = 0; i < 30; ++i) EXPECT_NEAR(b.probe.levels[i], a.probe.levels[60 + i], 2 * 65536 / 100) << i;
    EXPECT_EQ(a.probe.levels.back(), b.probe.levels.back());
}

TEST(SoundFader, OffsetLevelAndZeroDuration) {
    Fader f;
    f.tool->SetVolume(-6 * SND_k_rOne);
    f.tool->SetLevel(-10 * SND_k_rOne);
    f.pull(2);
    EXPECT_EQ(f.probe.levels, (std::vector<SndReal>{-16 * SND_k_rOne, -16 * SND_k_rOne}));
    f.tool->StartFade(0, 1, -3 * SND_k_rOne);
    f.pull(1);
    EXPECT_EQ(f.probe.levels.back(), -9 * SND_k_rOne);
}

// ---- Transition -------------------------------------------------------------------------------

struct Events {
    int nearEnd = 0, end = 0, heard = 0, timer = 0;
    std::vector<int> heardAtPull;
    int pull = 0;
    TTransition* tool = nullptr;
    FrameSource* next = nullptr;  // connected by the end callback when set
};

void onNear(void* p) { ++static_cast<Events*>(p)->nearEnd; }
void onEnd(void* p) {
    auto* e = static_cast<Events*>(p);
    ++e->end;
    if (e->next) {
        e->tool->AddInput(e->next);
        e->next = nullptr;
    }
}
void onHeard(void* p) {
    auto* e = static_cast<Events*>(p);
    ++e->heard;
    e->heardAtPull.push_back(e->pull);
}
void onTimer(void* p) { ++static_cast<Events*>(p)->timer; }

struct Transition {
    TTransition* tool = nullptr;
    Events events;
    explicit Transition(bool seamless = false) {
        EXPECT_EQ(SND_fn_lCreateTransition(&tool, {1, 1, 44100}), 0);
        tool->m_bSeamless = seamless;
        events.tool = tool;
        tool->SetNearEndCallback(&onNear, &events);
        tool->SetEndCallback(&onEnd, &events);
        tool->SetEndHeardCallback(&onHeard, &events);
        tool->SetTimerEndCallback(&onTimer, &events);
    }
    ~Transition() { SND_fn_vDeleteTransition(&tool); }
    int32_t pull(std::vector<int16_t>* out, uint32_t block = 256, uint32_t* produced = nullptr) {
        std::vector<int16_t> buf(block, -1);
        SND_tdstToolRequest req{block, buf.data()};
        uint32_t got = 0;
        ++events.pull;
        const int32_t r = tool->Process(&req, &got, nullptr);
        if (produced) *produced = got;
        if (out) out->insert(out->end(), buf.begin(), buf.begin() + got);
        return r;
    }
};

TEST(SoundTransition, EndIsHeardAfterTheLatency) {
    TestRenderer renderer(0.1f, 1, 44100);
    Transition t;
    FrameSource src(std::vector<int16_t>(256 * 10, 1), 1, 44100);
    ASSERT_EQ(t.tool->AddInput(&src), 0);
    for (int i = 0; i < 10; ++i) t.pull(nullptr);  // the 10th meets the end
    EXPECT_EQ(t.events.end, 1);
    EXPECT_EQ(t.events.nearEnd, 1);  // given before the end when the data had none
    for (int i = 0; i < 30 && t.events.heard == 0; ++i) t.pull(nullptr);
    ASSERT_EQ(t.events.heardAtPull.size(), 1u);
    EXPECT_EQ(t.events.heardAtPull[0] - 10 + 1, 18);  // counted from the pull that met the end
    EXPECT_TRUE(t.tool->IsFinished());
}

TEST(SoundTransition, HeardPositionLagsByTheLatency) {
    TestRenderer renderer(0.1f, 1, 44100);
    Transition t;
    FrameSource src(std::vector<int16_t>(44100, 1), 1, 44100);
    ASSERT_EQ(t.tool->AddInput(&src), 0);
    for (int i = 0; i < 40; ++i) t.pull(nullptr);
    EXPECT_NEAR(t.tool->GetPosition(), (40 * 256 - 4410) / 44100.0, 2.0 / 44100.0);  // 0.1 s is 4409.6 frames in 16.16
}

TEST(SoundTransition, ReplacementInTheEndCallbackJoinsSampleExactly) {
    Transition t;
    std::vector<int16_t> a(300), b(600);
    for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t(i);
    for (size_t i = 0; i < b.size(); ++i) b[i] = int16_t(1000 + i);
    FrameSource first(a, 1, 44100), second(b, 1, 44100);
    ASSERT_EQ(t.tool->AddInput(&first), 0);
    t.events.next = &second;
    std::vector<int16_t> out;
    EXPECT_EQ(t.pull(&out), C_OK);
    EXPECT_EQ(t.pull(&out), C_OK);  // 44 of the first, 212 of the second; 4 counts as 0
    std::vector<int16_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.begin() + 212);
    EXPECT_EQ(out, expected);
}

TEST(SoundTransition, LastFramesOfAnEndWithoutSuccessorAreKept) {
    TestRenderer renderer(0.1f, 1, 44100);
    Transition t;
    std::vector<int16_t> a(300);
    for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t(i + 1);
    FrameSource src(a, 1, 44100);
    ASSERT_EQ(t.tool->AddInput(&src), 0);
    std::vector<int16_t> out;
    EXPECT_EQ(t.pull(&out), C_OK);
    uint32_t produced = 0;
    // The input ends 44 frames in and is finished on the re-ask: the tool is
    // kept pulled (6) until the end is heard, and its last frames still count.
    EXPECT_EQ(t.pull(&out, 256, &produced), C_DATA_NOT_READY);
    EXPECT_EQ(produced, 44u);
    EXPECT_EQ(out, a);
}

TEST(SoundTransition, AnInputThatGivesNothingIsNotAskedForever) {
    Transition t;
    FrameSource src(std::vector<int16_t>(1000, 3), 1, 44100);
    ASSERT_EQ(t.tool->AddInput(&src), 0);
    src.Pause();
    uint32_t produced = 9;
    EXPECT_EQ(t.pull(nullptr, 256, &produced), C_PAUSED);
    EXPECT_EQ(produced, 0u);
    EXPECT_EQ(src.pulls, 1);
    src.Resume();
    src.script.push_back({C_OK, 0});  // an empty answer that is not an end
    EXPECT_EQ(t.pull(nullptr, 256, &produced), C_OK);
    EXPECT_EQ(src.pulls, 2);
}

TEST(SoundTransition, NearEndDuringAnUnheardEndWaits) {
    TestRenderer renderer(0.1f, 1, 44100);
    Transition t;
    FrameSource first(std::vector<int16_t>(256, 1), 1, 44100), second(std::vector<int16_t>(44100, 2), 1, 44100);
    ASSERT_EQ(t.tool->AddInput(&first), 0);
    t.events.next = &second;
    t.pull(nullptr);  // ends; the second is connected
    ASSERT_EQ(t.events.end, 1);
    const int nearBefore = t.events.nearEnd;
    second.script.push_back({C_NEAR_END_OF_STREAM, 256});
    EXPECT_EQ(t.pull(nullptr), C_OK);
    EXPECT_EQ(t.events.nearEnd, nearBefore);  // deferred
    for (int i = 0; i < 30 && t.events.heard == 0; ++i) t.pull(nullptr);
    EXPECT_EQ(t.events.heard, 1);
    EXPECT_EQ(t.events.nearEnd, nearBefore + 1);
    EXPECT_FALSE(t.tool->IsFinished());  // the second input still plays
}

TEST(SoundTransition, SeamlessModeDelaysNothing) {
    TestRenderer renderer(0.1f, 1, 44100);
    Transition t(true);
    FrameSource src(std::vector<int16_t>(300, 1), 1, 44100);
    ASSERT_EQ(t.tool->AddInput(&src), 0);
    EXPECT_EQ(t.tool->GetPosition(), -1.0f);
    t.pull(nullptr);
    t.pull(nullptr);
    EXPECT_EQ(t.events.end, 1);
    EXPECT_EQ(t.events.heard, 1);  // in the same pull as the end
    EXPECT_TRUE(t.tool->IsFinished());
}

TEST(SoundTransition, TimerEndsAndConnectionsFollowTheFormat) {
    Transition t;
    FrameSource src(std::vector<int16_t>(44100, 1), 1, 44100), wrong(std::vector<int16_t>(8), 2, 44100);
    EXPECT_EQ(t.tool->AddInput(&wrong), -1);
    EXPECT_EQ(t.tool->ModifyInput(&src, 0), 0);
    ASSERT_EQ(t.tool->AddInput(&src), 0);
    t.tool->StartTimer(SND_k_rOne / 100, 7);  // 441 frames
    t.pull(nullptr);
    EXPECT_EQ(t.events.timer, 0);
    EXPECT_EQ(t.tool->GetTimerElapsed(), 256u);
    t.pull(nullptr);
    EXPECT_EQ(t.events.timer, 1);
    t.tool->Reset();
    EXPECT_EQ(t.tool->GetInput(), nullptr);
}

// Parts played one after the other through one transition, each connected by
// the end callback of the one before, pulled one frame at a time so that
// every event is placed to the frame.
struct ChainedParts {
    ~ChainedParts() { SND_fn_vDeleteTransition(&tool); }
    TTransition* tool = nullptr;
    std::vector<std::unique_ptr<FrameSource>> parts;
    size_t nextPart = 1;
    int pull = 0;
    std::vector<int> endAt, heardAt;
};

void chainedOnEnd(void* p) {
    auto* c = static_cast<ChainedParts*>(p);
    c->endAt.push_back(c->pull);
    if (c->nextPart < c->parts.size()) c->tool->AddInput(c->parts[c->nextPart++].get());
}
void chainedOnHeard(void* p) {
    auto* c = static_cast<ChainedParts*>(p);
    c->heardAt.push_back(c->pull);
}

TEST(SoundTransition, EndsCloserThanTheLatencyAreEachHeard) {
    // 0.3 s is 19660/65536 s in 16.16: 13229 frames at 44100 Hz. An end met
    // in pull e is heard in pull e + 13229 - 1.
    constexpr int kLatencyFrames = 13229;
    constexpr int kMax = static_cast<int>(TTransition::k_ulMaxPendingEnds);
    struct Case {
        const char* name;
        std::vector<uint32_t> partFrames;
    };
    const std::vector<Case> cases = {
        {"two ends 0.1 s apart", {4410, 4410}},
        {"a part of one frame between two", {4410, 1, 3000}},
        {"the next end in the pull the first is heard", {1000, kLatencyFrames - 1}},
        {"ends exactly one latency apart", {1000, kLatencyFrames}},
        {"as many ends as may wait", std::vector<uint32_t>(kMax, 100)},
        {"one end more than may wait", std::vector<uint32_t>(kMax + 1, 100)},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        TestRenderer renderer(0.3f, 1, 44100);
        kit::DbgCapture capture;
        ChainedParts c;
        ASSERT_EQ(SND_fn_lCreateTransition(&c.tool, {1, 1, 44100}), 0);
        c.tool->SetEndCallback(&chainedOnEnd, &c);
        c.tool->SetEndHeardCallback(&chainedOnHeard, &c);
        for (uint32_t frames : tc.partFrames)
            c.parts.push_back(std::make_unique<FrameSource>(std::vector<int16_t>(frames, 1), 1, 44100));
        ASSERT_EQ(c.tool->AddInput(c.parts[0].get()), 0);
        int16_t frame = 0;
        // Read after each pull that made end-heard calls, once per call.
        std::vector<float> positionWhenHeard;
        std::vector<bool> finishedWhenHeard;
        for (int i = 0; i < 100000 && !c.tool->IsFinished(); ++i) {
            SND_tdstToolRequest req{1, &frame};
            uint32_t got = 0;
            ++c.pull;
            const size_t heardBefore = c.heardAt.size();
            c.tool->Process(&req, &got, nullptr);
            for (size_t k = heardBefore; k < c.heardAt.size(); ++k) {
                positionWhenHeard.push_back(c.tool->GetPosition());
                finishedWhenHeard.push_back(c.tool->IsFinished());
            }
        }
        ASSERT_TRUE(c.tool->IsFinished());

        // Each part ends on the pull that gives its last frame.
        std::vector<int> expectedEnds;
        int at = 0;
        for (uint32_t frames : tc.partFrames) expectedEnds.push_back(at += static_cast<int>(frames));
        EXPECT_EQ(c.endAt, expectedEnds);

        // Each end is heard one latency after it, in order; when more ends wait
        // than the tool can hold, the newest waiting one is restarted by the
        // last (the call for the end it replaces is lost) and that is reported.
        const bool overflow = tc.partFrames.size() > TTransition::k_ulMaxPendingEnds;
        std::vector<int> expectedHeard;
        for (int end : expectedEnds) expectedHeard.push_back(end + kLatencyFrames - 1);
        if (overflow) expectedHeard.erase(expectedHeard.end() - 2);
        EXPECT_EQ(c.heardAt, expectedHeard);
        EXPECT_EQ(capture.contains(DBG_k_Trace, "too many ends waiting to be heard"), overflow);

        // The tool stays pulled until the last end is heard, and the heard
        // position follows the last end: hearing an earlier one does not
        // restart it.
        ASSERT_EQ(finishedWhenHeard.size(), expectedHeard.size());
        ASSERT_EQ(positionWhenHeard.size(), expectedHeard.size());
        for (size_t i = 0; i + 1 < expectedHeard.size(); ++i) {
            EXPECT_FALSE(finishedWhenHeard[i]) << "end " << i;
            if (i + 2 < expectedHeard.size()) {
                EXPECT_NEAR(positionWhenHeard[i + 1] - positionWhenHeard[i],
                            (expectedHeard[i + 1] - expectedHeard[i]) / 44100.0, 0.5 / 44100.0)
                    << "end " << i;
            }
        }
        EXPECT_TRUE(finishedWhenHeard.back());
        EXPECT_EQ(positionWhenHeard.back(), -2.0f);  // finished
    }
}

}  // namespace
