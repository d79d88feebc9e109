#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

constexpr double kTickPi = 3.14159265358979323846;

// A stereo 16-bit input: a sine of a given frequency and amplitude, or a
// fixed answer with the block filled with noise it should not be heard as.
class TickTestTone : public CTool {
public:
    TickTestTone() { m_stFormat = rendererkit::kStereo44; }
    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsInputFormatValid(const SND_tdstAudioFormat&) override { return false; }
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) override {
        int16_t* out = static_cast<int16_t*>(pRequest->pvBuffer);
        for (uint32_t i = 0; i < pRequest->ulCount; ++i) {
            const double phase = 2.0 * kTickPi * frequency * static_cast<double>(frame++) / 44100.0;
            const int16_t value = answer == C_OK ? static_cast<int16_t>(std::lround(amplitude * std::sin(phase)))
                                                 : static_cast<int16_t>(0x5555);
            out[2 * i] = out[2 * i + 1] = value;
        }
        *pulProduced = produced < 0 ? pRequest->ulCount : static_cast<uint32_t>(produced);
        return answer;
    }

    double frequency = 1000.0;
    double amplitude = 8000.0;
    int32_t answer = C_OK;
    int32_t produced = -1;  // the whole request
    uint64_t frame = 0;
};

class MixerTick : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        kernel_testing::UseFakeClock(true);
        ASSERT_TRUE(Create());
        size = renderer->GetMixState().ulSize;
        ASSERT_EQ(size, 69632u);
        WarmUp();
    }

    // The first pass starts copying at the device's write cursor; a lap of
    // steady ticks brings the averages to their steady values.
    void WarmUp() {
        cursor = 0;
        Advance(1764, 45);
        capture.clear();
    }
    void TearDown() override {
        RendererTest::TearDown();
        kernel_testing::UseFakeClock(false);
    }

    // The device's cursors where the test puts them, then one tick.
    void TickAt(uint32_t write, uint32_t gap = 1764) {
        const uint32_t play = (write + size - gap) % size;
        dsound_testing::PinCursors(Secondary(), play, write);
        renderer->MixerTick();
        cursor = write;
    }
    // Ticks with the write cursor moving by `advance` each time.
    void Advance(uint32_t advance, int ticks, uint32_t gap = 1764) {
        for (int i = 0; i < ticks; ++i) TickAt((cursor + advance) % size, gap);
    }
    uint32_t Ahead() const {
        const ZEZidar3E::MixState s = renderer->GetMixState();
        return (s.ulWrite + size - cursor) % size;
    }
    size_t LagLines() const { return TraceCount("Lag in ZEZidar3E tool buffer"); }

    uint32_t size = 0;
    uint32_t cursor = 0;
};

TEST_F(MixerTick, SteadyCursorKeepsTheSeventyFiveMillisecondFloor) {
    // About 1764 bytes a tick with a jitter near 100 bytes: 5 x 100 + 3 x 1764
    // stays below the floor of 0.075 s, 13230 bytes.
    for (int i = 0; i < 60; ++i) Advance(i % 2 ? 1664 : 1864, 1);
    const ZEZidar3E::MixState s = renderer->GetMixState();
    EXPECT_NEAR(s.fAverage, 1764.0f, 120.0f);
    EXPECT_EQ(s.lTarget, 13230);
    EXPECT_GE(Ahead(), 13230u - 1024u);
    EXPECT_LE(Ahead(), 13230u + 1024u);
    EXPECT_EQ(s.ulMix, s.ulWrite);
    EXPECT_EQ(LagLines(), 0u);
}

// A first tick that comes long after the buffer started (a slow start-up)
// copies from the device's write cursor at once, a floor's distance ahead,
// and takes the time before it for no tick's advance.
TEST_F(MixerTick, ALateFirstTickStartsAtTheCursor) {
    SND_fn_vStopDSRenderer(&renderer);
    ASSERT_TRUE(Create());
    cursor = 0;
    TickAt(40000);
    ZEZidar3E::MixState s = renderer->GetMixState();
    EXPECT_EQ(s.lTarget, 13230);
    EXPECT_GE(Ahead(), 13230u - 1024u);
    EXPECT_LE(Ahead(), 13230u + 1024u);
    EXPECT_EQ(s.ulMix, s.ulWrite);
    Advance(1764, 20);
    s = renderer->GetMixState();
    EXPECT_EQ(s.lTarget, 13230) << "the start-up counted as no advance";
    EXPECT_LE(Ahead(), 13230u + 1024u);
    EXPECT_EQ(LagLines(), 0u);
}

TEST_F(MixerTick, ACursorThatDoesNotMoveMixesNothing) {
    Advance(1764, 10);
    const ZEZidar3E::MixState before = renderer->GetMixState();
    TickAt(cursor);
    TickAt(cursor);
    const ZEZidar3E::MixState after = renderer->GetMixState();
    EXPECT_EQ(after.ulMix, before.ulMix);
    EXPECT_EQ(after.ulWrite, before.ulWrite);
    EXPECT_EQ(after.ulTicks, before.ulTicks);
}

TEST_F(MixerTick, ALargeAdvanceRaisesTheTargetForAThousandTicks) {
    // A jitter average of its own first: a cursor without any would take
    // the large advance whole as its first jitter sample.
    for (int i = 0; i < 40; ++i) Advance(i % 2 ? 1664 : 1864, 1);
    Advance(20000, 1);
    EXPECT_EQ(renderer->GetMixState().lTarget, 20000);
    EXPECT_EQ(renderer->GetMixState().ulTicks, 0u);
    for (int i = 1; i <= 1000; ++i) {
        Advance(i % 2 ? 1664 : 1864, 1);
        ASSERT_EQ(renderer->GetMixState().lTarget, 20000) << "tick " << i;
    }
    Advance(1764, 1);
    const ZEZidar3E::MixState s = renderer->GetMixState();
    EXPECT_EQ(s.lTarget, static_cast<int32_t>(5.0f * s.fJitter + 3.0f * s.fAverage));
    EXPECT_EQ(s.ulTicks, 0u);
    Advance(1764, 1);
    EXPECT_EQ(renderer->GetMixState().lTarget, 13230);
}

TEST_F(MixerTick, TargetNeverExceedsTheRoomLeftByTheGap) {
    const uint32_t gaps[] = {1764, 40000, 60000, 65000};
    for (uint32_t gap : gaps) {
        Advance(1764, 5, gap);
        const ZEZidar3E::MixState s = renderer->GetMixState();
        EXPECT_LE(s.lTarget, static_cast<int32_t>(size - gap)) << gap;
        EXPECT_LE(Ahead(), size - gap) << gap;
    }
}

TEST_F(MixerTick, AWriteCursorPastTheCopyPositionRealigns) {
    struct Case {
        const char* name;
        uint32_t start;  // where the steady cursor is when the jump comes
        uint32_t jump;   // further than what was written ahead
    };
    // The second jump carries the cursor across the end of the buffer past W.
    const Case cases[] = {{"inside the buffer", 20000, 16000}, {"across the end", 50000, 19732}};
    for (const Case& c : cases) {
        SND_fn_vStopDSRenderer(&renderer);
        ASSERT_TRUE(Create());
        WarmUp();
        while (cursor < c.start || cursor >= c.start + 1764) Advance(1764, 1);
        ASSERT_EQ(LagLines(), 0u) << c.name;
        const uint32_t written = renderer->GetMixState().ulWrite;
        const uint32_t target = (cursor + c.jump) % size;
        ASSERT_LT((written + size - cursor) % size, c.jump) << c.name;
        TickAt(target);
        EXPECT_EQ(LagLines(), 1u) << c.name;
        const ZEZidar3E::MixState s = renderer->GetMixState();
        EXPECT_EQ(s.ulLastWrite, target - target % 1024) << c.name;
        EXPECT_EQ(s.ulWrite % 1024, 0u) << c.name;
        EXPECT_EQ(s.ulMix, s.ulWrite) << c.name;
        Advance(1764, 10);
        EXPECT_EQ(LagLines(), 1u) << c.name;
    }
}

TEST_F(MixerTick, InputResultsDecideWhatIsCopied) {
    TickTestTone tone;
    ASSERT_EQ(renderer->AddInput(&tone), 0);
    struct Case {
        int32_t answer;
        int32_t produced;
        bool silent;
    };
    const Case cases[] = {
        {C_NO_DATA, -1, true},
        {C_END_OF_STREAM_NO_DATA, -1, true},
        {C_NEAR_END_OF_STREAM_NO_DATA, -1, true},
        {C_OK, -1, false},
    };
    for (const Case& c : cases) {
        tone.answer = c.answer;
        tone.produced = c.produced;
        const uint32_t from = renderer->GetMixState().ulWrite;
        Advance(1764, 3);
        const uint32_t to = renderer->GetMixState().ulWrite;
        ASSERT_NE(from, to);
        const std::vector<BYTE> bytes = dsound_testing::BufferBytes(Secondary());
        bool allZero = true;
        for (uint32_t i = from; i != to; i = (i + 1) % size) allZero = allZero && bytes[i] == 0;
        EXPECT_EQ(allZero, c.silent) << c.answer;
    }
    // A short block: what follows the produced frames is silence.
    tone.answer = C_END_OF_STREAM;
    tone.produced = 10;
    const uint32_t from = renderer->GetMixState().ulWrite;
    Advance(1764, 1);
    const std::vector<BYTE> bytes = dsound_testing::BufferBytes(Secondary());
    EXPECT_NE(bytes[from], 0);
    EXPECT_EQ(bytes[(from + 40) % size], 0);
    EXPECT_EQ(bytes[(from + 1023) % size], 0);
    renderer->RemoveInput(0);
}

TEST_F(MixerTick, ALostBufferIsRestoredOnce) {
    Advance(1764, 3);
    dsound_testing::Calls().ClearCounts();
    dsound_testing::FailCall("Lock", DSERR_BUFFERLOST, 1);
    const uint32_t before = renderer->GetMixState().ulWrite;
    Advance(1764, 1);
    EXPECT_EQ(dsound_testing::Calls().Count("Restore"), 1u);
    EXPECT_NE(renderer->GetMixState().ulWrite, before);

    // Lost again after the restore: nothing copied, W kept for the next tick.
    dsound_testing::Calls().ClearCounts();
    dsound_testing::FailCall("Lock", DSERR_BUFFERLOST, 2);
    const uint32_t kept = renderer->GetMixState().ulWrite;
    Advance(1764, 1);
    EXPECT_EQ(dsound_testing::Calls().Count("Restore"), 1u);
    EXPECT_EQ(renderer->GetMixState().ulWrite, kept);
    EXPECT_TRUE(ErrorsContain("Direct Sound : Buffer lost and must be restored"));
    Advance(1764, 1);
    EXPECT_NE(renderer->GetMixState().ulWrite, kept);
}

TEST_F(MixerTick, AToneComesOutAtItsFrequencyAndLevel) {
    dsound_testing::UnpinCursors(Secondary());
    TickTestTone tone;
    ASSERT_EQ(renderer->AddInput(&tone), 0);
    IDirectSound8* device = Device();
    dsound_testing::ClearMix(device);
    for (int i = 0; i < 150; ++i) {
        kernel_testing::AdvanceClock(0.010);
        renderer->MixerTick();
    }
    const dsound_testing::MixDown mix = dsound_testing::ReadMix(device);
    ASSERT_EQ(mix.channels, 2);
    const size_t frames = mix.samples.size() / 2;
    ASSERT_GT(frames, 44100u);
    // The last half second, left channel.
    const size_t first = frames - 22050;
    int crossings = 0;
    int peak = 0;
    for (size_t f = first; f + 1 < frames; ++f) {
        const int a = mix.samples[2 * f], b = mix.samples[2 * (f + 1)];
        if ((a < 0) != (b < 0)) ++crossings;
        peak = std::max(peak, std::abs(a));
    }
    EXPECT_NEAR(crossings / 2.0 / 0.5, 1000.0, 10.0);
    EXPECT_NEAR(peak, 8000, 160);
    EXPECT_GT(renderer->GetLatency(), 0);
    renderer->RemoveInput(0);
}

int g_tickOrder[8];
int g_tickRuns = 0;
void tickRecord(void* context) { g_tickOrder[g_tickRuns++] = static_cast<int>(reinterpret_cast<intptr_t>(context)); }
void tickRepost(void* context) {
    tickRecord(context);
    SND_fn_bPostMixerCallback(tickRecord, reinterpret_cast<void*>(99), 7);
}

TEST_F(MixerTick, DeferredCallbacksRunAtTheEndOfTheTick) {
    g_tickRuns = 0;
    ASSERT_TRUE(SND_fn_bPostMixerCallback(tickRecord, reinterpret_cast<void*>(1), 1));
    ASSERT_TRUE(SND_fn_bPostMixerCallback(tickRecord, reinterpret_cast<void*>(2), 2));
    ASSERT_TRUE(SND_fn_bPostMixerCallback(tickRepost, reinterpret_cast<void*>(3), 1));
    ASSERT_TRUE(SND_fn_bPostMixerCallback(tickRecord, reinterpret_cast<void*>(4), 2));
    EXPECT_FALSE(SND_fn_bPostMixerCallback(nullptr, nullptr, 5));
    EXPECT_EQ(SND_fn_ulCancelMixerCallbacks(2), 2u);
    // The callbacks run even on a tick whose cursor did not move.
    TickAt(cursor);
    ASSERT_EQ(g_tickRuns, 2);
    EXPECT_EQ(g_tickOrder[0], 1);
    EXPECT_EQ(g_tickOrder[1], 3);
    // What a callback posted waits for the next tick.
    EXPECT_EQ(SND_fn_ulGetMixerCallbackCount(), 1u);
    TickAt(cursor);
    ASSERT_EQ(g_tickRuns, 3);
    EXPECT_EQ(g_tickOrder[2], 99);
    EXPECT_EQ(SND_fn_ulGetMixerCallbackCount(), 0u);

    // A full queue refuses and reports; nothing is lost of what it holds.
    uint32_t posted = 0;
    while (SND_fn_bPostMixerCallback(tickRecord, nullptr, 8)) ++posted;
    EXPECT_GT(posted, 0u);
    EXPECT_TRUE(ErrorsContain("queue is full"));
    EXPECT_EQ(SND_fn_ulCancelMixerCallbacks(8), posted);
}

}  // namespace
