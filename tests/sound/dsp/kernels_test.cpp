// The mixer, pitch shifter, volume and pan tool and converter on known
// signals, measured.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/dsp/detail/SNDadder.h"
#include "sound/dsp/detail/SNDconverter.h"
#include "sound/dsp/detail/SNDpitch.h"
#include "sound/dsp/detail/SNDvolpan.h"
#include "tests/kit/Kit.h"
#include "tests/kit/SignalKit.h"
#include "tests/sound/dsp/DspTestTools.h"

namespace {

using dsptest::FrameSource;

// Pulls `frames` frames from a tool in blocks of `block`, appending what each
// pull produced (silence behind short answers, as the renderer writes it).
std::vector<int16_t> pullAll(CTool* tool, size_t frames, uint32_t block, uint32_t channels,
                             std::vector<int32_t>* results = nullptr) {
    // The result holds exactly frames * channels samples unless the tool answers C_FINISHED or
    // C_ERROR, which ends the pulls early. C_END_OF_STREAM does not stop the loop, so later
    // answers are collected as well.
    std::vector<int16_t> out;
    std::vector<int16_t> buf(size_t(block) * channels);
    while (out.size() < frames * channels) {
        // Built anew for each pull, because a tool may point pvBuffer at memory of its own, as the
        // float converter below does; the samples are then read through req.pvBuffer and not from
        // buf.
        SND_tdstToolRequest req{block, buf.data()};
        uint32_t produced = 0;
        const int32_t r = tool->Process(&req, &produced, nullptr);
        if (results) results->push_back(r);
        const auto* p = static_cast<const int16_t*>(req.pvBuffer);
        // The count alone does not tell whether there are samples: a mixer without inputs answers
        // C_NO_DATA with a full count and leaves the buffer untouched, so the result overrules it.
        if (r == C_NO_DATA || r == C_END_OF_STREAM_NO_DATA || r == C_NEAR_END_OF_STREAM_NO_DATA) produced = 0;
        for (size_t i = 0; i < size_t(block) * channels; ++i) out.push_back(i < size_t(produced) * channels ? p[i] : 0);
        if (r == C_FINISHED || r == C_ERROR) break;
    }
    // Whole blocks are appended, so the last may overshoot: 12000 frames in blocks of 97 take 124
    // pulls, 12028 frames, and the last 28 are cut.
    out.resize(std::min(out.size(), frames * channels));
    return out;
}

// Owns one tool: a create function fills p, and the destructor passes its address on for deletion,
// also when a failed ASSERT leaves the test early. Do not copy it, since both copies would delete
// the same tool.
template <class T>
struct Owned {
    T* p = nullptr;
    ~Owned() { SND_fn_vDeleteToolOf(&p); }
    T* operator->() const { return p; }
};

// ---- Mixer ------------------------------------------------------------------------------------

struct MixCase {
    // One constant signal per entry, so every output sample must equal expected.
    std::vector<int16_t> inputs;
    int16_t expected;
};

// The fourth case tells one clamp at the end from a clamp after each addition: 20000 + 20000 -
// 20000 gives 20000, while clamping the first sum to 32767 would leave 12767.
TEST(SoundAdder, SumsSaturateInsteadOfWrapping) {
    const MixCase cases[] = {
        {{32767, 32767}, 32767},
        {{-32768, -32768}, -32768},
        {{20000, 20000, 20000}, 32767},   // clamped only at the end
        {{20000, 20000, -20000}, 20000},  // so the 32-bit sum comes back in range
        {{1000}, 1000},
        {{-5, 7, 11, 13}, 26},
    };
    for (const MixCase& c : cases) {
        Owned<TAdder> adder;
        ASSERT_EQ(SND_fn_lCreateAdder(&adder.p, {1, 1, 44100}), 0);
        // The mixer is given raw pointers, so the sources sit behind unique_ptr and keep their
        // addresses when the vector grows.
        std::vector<std::unique_ptr<FrameSource>> sources;
        for (int16_t v : c.inputs) {
            sources.push_back(std::make_unique<FrameSource>(std::vector<int16_t>(40, v), 1, 44100));
            // The mixer answers with a positive id for the input, unlike the other tools here,
            // which answer 0 for success.
            EXPECT_GT(adder->AddInput(sources.back().get()), 0);
        }
        // 13 frames are neither a multiple of 4 nor of 8, so a loop that works in groups has a
        // remainder to handle, and the 99s expose a sample that was never written. The sources
        // hold 40 frames, which keeps the answer at C_OK.
        std::vector<int16_t> out(13, 99);
        SND_tdstToolRequest req{13, out.data()};
        uint32_t produced = 0;
        EXPECT_EQ(adder->Process(&req, &produced, nullptr), C_OK);
        EXPECT_EQ(produced, 13u);
        for (int16_t s : out) EXPECT_EQ(s, c.expected) << c.inputs.size() << " inputs";
    }
}

// The kernels take their length in bytes, hence 37 * 2 for 37 samples, also where the other side
// is 32 bits wide. The odd count leaves a remainder after any even group size.
TEST(SoundAdder, KernelsEqualTheirPerSampleDefinitions) {
    const std::vector<int16_t> a = signalkit::noise(37, 1.0, 3), b = signalkit::noise(37, 1.0, 4);
    std::vector<int16_t> d = a;
    SND_fn_vMixAddSat16(d.data(), b.data(), 37 * 2);
    std::vector<int32_t> acc(37);
    SND_fn_vWiden16To32(acc.data(), a.data(), 37 * 2);
    SND_fn_vAccumulate16To32(acc.data(), b.data(), 37 * 2);
    // Adding b a second time makes the sum a + 2b, which can reach about three times the 16-bit
    // range; it has to survive in acc until the narrowing step clamps it.
    SND_fn_vAccumulate16To32(acc.data(), b.data(), 37 * 2);
    std::vector<int16_t> n(37);
    SND_fn_vNarrow32To16Sat(n.data(), acc.data(), 37 * 2);
    for (size_t i = 0; i < 37; ++i) {
        // The operands are promoted to int before the addition, so the reference sum cannot wrap
        // before it is clamped.
        EXPECT_EQ(d[i], std::clamp(a[i] + b[i], -32768, 32767)) << i;
        EXPECT_EQ(n[i], std::clamp(a[i] + 2 * b[i], -32768, 32767)) << i;
    }
}

// The merge is not symmetric: 6 then 2 gives 6 but 2 then 6 gives 2, and 5 then 3 gives 0 while 3
// then 5 gives 5. Changing the order in which inputs are visited therefore changes what the caller
// sees.
TEST(SoundAdder, ResultsMergeInListOrder) {
    struct Case {
        int32_t first, second, expected;
    } cases[] = {{6, 2, 6}, {2, 6, 2}, {5, 3, 0}, {3, 5, 5}, {1, 0, 0}, {-1, 0, -1}, {7, 7, 3}, {8, 0, 5}};
    for (const Case& c : cases) {
        Owned<TAdder> adder;
        ASSERT_EQ(SND_fn_lCreateAdder(&adder.p, {1, 1, 44100}), 0);
        FrameSource s1(std::vector<int16_t>(64, 1), 1, 44100), s2(std::vector<int16_t>(64, 2), 1, 44100);
        // Both sources are scripted with the same count as the request, 4, so the pairs differ in
        // their results only. Mixer and sources are new for each pair, and nothing carries over.
        s1.script.push_back({c.first, 4});
        s2.script.push_back({c.second, 4});
        adder->AddInput(&s1);
        adder->AddInput(&s2);
        int16_t out[4];
        SND_tdstToolRequest req{4, out};
        uint32_t produced = 0;
        EXPECT_EQ(adder->Process(&req, &produced, nullptr), c.expected) << c.first << " then " << c.second;
    }
}

TEST(SoundAdder, EmptyPausedAndLoneNoDataInputs) {
    Owned<TAdder> adder;
    ASSERT_EQ(SND_fn_lCreateAdder(&adder.p, {1, 1, 44100}), 0);
    // The 5s are a marker: they must survive both C_NO_DATA answers and be replaced by zeros once
    // the paused input is mixed.
    int16_t out[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    SND_tdstToolRequest req{8, out};
    uint32_t produced = 0;
    EXPECT_EQ(adder->Process(&req, &produced, nullptr), C_NO_DATA);
    EXPECT_EQ(produced, 8u);

    FrameSource quiet(std::vector<int16_t>(64, 9), 1, 44100);
    const int32_t id = adder->AddInput(&quiet);
    quiet.script.push_back({C_NO_DATA, 0});
    EXPECT_EQ(adder->Process(&req, &produced, nullptr), C_NO_DATA);
    EXPECT_EQ(out[0], 5);  // untouched

    quiet.Pause();  // a paused input counts as playing and adds silence
    EXPECT_EQ(adder->Process(&req, &produced, nullptr), C_OK);
    EXPECT_EQ(produced, 8u);
    for (int16_t s : out) EXPECT_EQ(s, 0);

    // Pausing the mixer itself differs from pausing an input: it answers C_PAUSED with no frames
    // instead of C_OK with a block of silence.
    adder->Pause();
    EXPECT_EQ(adder->Process(&req, &produced, nullptr), C_PAUSED);
    EXPECT_EQ(produced, 0u);
    adder->Resume();

    // Removal reports whether something was removed: 0 for an id that was never handed out, 1 for
    // the known one.
    EXPECT_EQ(adder->RemoveInput(id + 7), 0);
    EXPECT_EQ(adder->RemoveInput(id), 1);
    FrameSource again(std::vector<int16_t>(8), 1, 44100);
    EXPECT_EQ(adder->AddInput(&again), id + 1);  // ids are never reused

    FrameSource stereo(std::vector<int16_t>(16), 2, 44100);
    adder->AddInput(&stereo);  // another channel count spoils the whole mix
    EXPECT_EQ(adder->Process(&req, &produced, nullptr), C_ERROR);
}

// ---- Pitch shifter ----------------------------------------------------------------------------

struct Shifter {
    Owned<TPitchShifter> tool;
    FrameSource source;
    // EXPECT is used because the ASSERT macros return from the function and do not compile in a
    // constructor. The tool keeps working with the address of the source member, so a Shifter has
    // to stay where it was built.
    Shifter(std::vector<int16_t> samples, uint32_t channels, uint32_t inRate, uint32_t outRate)
        : source(std::move(samples), channels, inRate) {
        EXPECT_EQ(SND_fn_lCreatePitchShifter(&tool.p, {1, channels, outRate}), 0);
        EXPECT_EQ(tool->AddInput(&source), 0);
    }
};

TEST(SoundPitchShifter, ResamplesATone) {
    struct Case {
        uint32_t inRate;
        double pitch;
        double expectedHz;
    } cases[] = {{22050, 1.0, 1000.0}, {22050, 2.0, 2000.0}, {44100, 2.0, 2000.0}, {48000, 1.0, 1000.0},
                 {22050, 0.75, 750.0}};
    for (const Case& c : cases) {
        // Two seconds of input are enough for every case: the half second of output pulled below
        // uses at most one second of it, at pitch 2.0.
        Shifter s(signalkit::sine(1000.0, c.inRate, c.inRate * 2, 0.5), 1, c.inRate, 44100);
        // Pitch is passed in fixed point with 65536 as 1.0, so 0.75 becomes 49152.
        s.tool->SetPitch(static_cast<SndReal>(c.pitch * 65536.0));
        const std::vector<double> x = signalkit::channel(pullAll(s.tool.p, 22050, 256, 1));
        // The tolerance is 0.2 percent, 2 Hz at 1000 Hz, and the level at the expected frequency
        // must stay within 0.2 dB of the input's, so both pitch and loudness are held.
        EXPECT_NEAR(signalkit::frequency(x, 44100.0), c.expectedHz, c.expectedHz * 0.002) << c.inRate << " " << c.pitch;
        EXPECT_NEAR(signalkit::goertzelDb(x, c.expectedHz, 44100.0), signalkit::toDb(0.5), 0.2);
    }
}

// The position between two input frames has to carry over from one pull to the next. The same
// 12000 frames are taken in one pull and in pieces of 97, and losing the fraction at any join
// would shift every later sample.
TEST(SoundPitchShifter, BlocksJoinLikeOneLongPull) {
    const std::vector<int16_t> noise = signalkit::noise(2 * 40000, 0.8, 9);
    for (double pitch : {1.0, 0.37, 2.0, 1.3}) {
        Shifter whole(noise, 2, 22050, 44100), blocks(noise, 2, 22050, 44100);
        whole.tool->SetPitch(SndReal(pitch * 65536.0));
        blocks.tool->SetPitch(SndReal(pitch * 65536.0));
        const std::vector<int16_t> a = pullAll(whole.tool.p, 12000, 12000, 2);
        const std::vector<int16_t> b = pullAll(blocks.tool.p, 12000, 97, 2);
        EXPECT_EQ(a, b) << pitch;
    }
}

TEST(SoundPitchShifter, StepsAndShortcuts) {
    // 22050 on 44100: each input frame, then the midpoint with the next.
    Shifter half({0, 100, 300, 301, 0, 0}, 1, 22050, 44100);
    // The step counts input frames per output frame in units of 1/4096: 22050 / 44100 * 4096 =
    // 2048, and 88200 on 44100 gives 8192.
    EXPECT_EQ(half.tool->GetStep(), 2048u);
    EXPECT_TRUE(half.tool->IsFastPathAllowed());
    // Traced: 0, (0 + 100) / 2 = 50, 100, (100 + 300) / 2 = 200, 300, and (300 + 301) / 2 = 300.5,
    // which is rounded down to 300.
    EXPECT_EQ(pullAll(half.tool.p, 6, 6, 1), (std::vector<int16_t>{0, 50, 100, 200, 300, 300}));

    // 88200: every second frame unchanged.
    Shifter dbl({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, 88200, 44100);
    EXPECT_EQ(dbl.tool->GetStep(), 8192u);
    EXPECT_EQ(pullAll(dbl.tool.p, 4, 4, 1), (std::vector<int16_t>{1, 3, 5, 7}));

    // SetPitch(1.0) on ratio 0.5 keeps step 2048 but leaves the shortcuts.
    EXPECT_NE(half.tool->SetPitch(SND_k_rOne), 0);
    EXPECT_EQ(half.tool->GetStep(), 2048u);
    EXPECT_FALSE(half.tool->IsFastPathAllowed());

    // Pitch 2.0 on equal rates without shortcuts: the same frames as whole steps.
    Shifter two({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, 44100, 44100);
    // The step is 8192 as in the 88200 case, but here it comes from the pitch and not from the
    // rates, so the general path must give the frames the shortcut gave.
    two.tool->SetPitch(2 * SND_k_rOne);
    EXPECT_FALSE(two.tool->IsFastPathAllowed());
    EXPECT_EQ(pullAll(two.tool.p, 4, 4, 1), (std::vector<int16_t>{1, 3, 5, 7}));
}

// GetPitch answers in units of 1/4096: 0.01 is 40.96 and reads back as 41. A pitch of 0.005 would
// be about 20 but is held at 33, and 200 is held at 128; only such clamped values are reported.
TEST(SoundPitchShifter, PitchLimitsAreReportedAndClamped) {
    kit::DbgCapture capture;
    Shifter s(std::vector<int16_t>(16), 1, 44100, 44100);
    struct Case {
        double pitch;
        uint32_t expected;
        bool reported;
    } cases[] = {{0.005, 33, true}, {200.0, 128u * 4096u, true}, {0.01, 41, false}, {127.0, 127u * 4096u, false}, {1.0, 4096, false}};
    for (const Case& c : cases) {
        // Without clearing, the report from an earlier case would still be found and the
        // unreported cases would fail.
        capture.clear();
        s.tool->SetPitch(SndReal(c.pitch * 65536.0));
        EXPECT_EQ(s.tool->GetPitch(), c.expected) << c.pitch;
        EXPECT_EQ(capture.contains(DBG_k_Trace, "error 29"), c.reported) << c.pitch;
    }
}

// An input rate far below the output's (data that names a rate of a few
// hertz) gives a step that would round to 0: the step is held at its
// smallest and the pull moves on.
TEST(SoundPitchShifter, AnInputRateFarBelowTheOutputsStillMoves) {
    Shifter s(std::vector<int16_t>(64, 7), 1, 1, 44100);
    // 1 / 44100 * 4096 is about 0.09. At step 1 the 256 frames pulled below advance only 1/16 of
    // an input frame, yet the position does move.
    EXPECT_EQ(s.tool->GetStep(), 1u);
    const std::vector<int16_t> out = pullAll(s.tool.p, 256, 64, 1);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 7);
}

TEST(SoundPitchShifter, HalfWayBetweenExtremesNeverWraps) {
    Shifter s({30000, -30000, 30000, -30000}, 1, 22050, 44100);
    // Rates of one to two would allow the shortcut, so it is switched off to reach the general
    // interpolation. The difference from 30000 to -30000 is -60000, which does not fit in 16 bits;
    // held in more bits, half of it brings the midpoint to 0.
    s.tool->SetFastPath(0);
    const std::vector<int16_t> out = pullAll(s.tool.p, 4, 4, 1);
    EXPECT_EQ(out[0], 30000);
    EXPECT_EQ(out[1], 0);  // not a wrapped positive value
    EXPECT_EQ(out[2], -30000);
}

TEST(SoundPitchShifter, WithoutInputAnswersErrorAndReports) {
    kit::DbgCapture capture;
    Owned<TPitchShifter> tool;
    ASSERT_EQ(SND_fn_lCreatePitchShifter(&tool.p, {1, 2, 44100}), 0);
    int16_t out[16];
    SND_tdstToolRequest req{8, out};
    // Starts at 5 so that the 0 expected below has to be written by the tool.
    uint32_t produced = 5;
    for (SndReal pitch : {SND_k_rOne, 2 * SND_k_rOne}) {
        tool->SetPitch(pitch);
        EXPECT_EQ(tool->Process(&req, &produced, nullptr), C_ERROR);
        EXPECT_EQ(produced, 0u);
    }
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Pitch shifter pulled without input."));
}

TEST(SoundPitchShifter, RefusesOtherKindsAndChannels) {
    Owned<TPitchShifter> tool;
    ASSERT_EQ(SND_fn_lCreatePitchShifter(&tool.p, {1, 2, 44100}), 0);
    FrameSource mono(std::vector<int16_t>(8), 1, 44100), floats(std::vector<float>(8), 44100);
    EXPECT_EQ(tool->AddInput(&mono), -1);
    EXPECT_EQ(tool->AddInput(&floats), -1);
    TPitchShifter* none = nullptr;
    // A refused format answers -1 and leaves the caller's pointer null, so there is nothing to
    // delete.
    EXPECT_EQ(SND_fn_lCreatePitchShifter(&none, {0, 1, 44100}), -1);
    EXPECT_EQ(none, nullptr);
}

// ---- Volume and pan ---------------------------------------------------------------------------

struct VolPan {
    Owned<TVolPan> tool;
    FrameSource source;
    // Input and output channel counts are separate so that mono can be spread over stereo; the
    // rate is the same on both sides because the tool refuses any other.
    VolPan(std::vector<int16_t> samples, uint32_t inChannels, uint32_t outChannels)
        : source(std::move(samples), inChannels, 44100) {
        EXPECT_EQ(SND_fn_lCreateVolPan(&tool.p, {1, outChannels, 44100}), 0);
        EXPECT_EQ(tool->AddInput(&source), 0);
    }
};

TEST(SoundVolPan, MeasuredGains) {
    const std::vector<int16_t> tone = signalkit::sine(1000.0, 44100.0, 4410, 0.5);
    {
        VolPan v(tone, 1, 1);
        // Volume is given in decibels in the same fixed point, so -6 scales samples by about
        // 0.501. Measuring against the tone's own RMS takes its amplitude out of the result.
        v.tool->SetVolume(-6 * SND_k_rOne);
        const auto x = signalkit::channel(pullAll(v.tool.p, 4410, 256, 1));
        EXPECT_NEAR(signalkit::rmsDb(x) - signalkit::rmsDb(signalkit::channel(tone)), -6.0, 0.1);
    }
    {
        VolPan v(tone, 1, 2);
        // Pan gains are linear factors, left then right. The left side must equal the tone
        // exactly, and since one 16-bit step is already about -90 dB, a peak below -200 dB means
        // that the right side is all zeros.
        v.tool->SetPanGains(SND_k_rOne, 0);
        const std::vector<int16_t> out = pullAll(v.tool.p, 4410, 256, 2);
        EXPECT_EQ(signalkit::channel(out, 2, 0), signalkit::channel(tone));
        EXPECT_LT(signalkit::peakDb(signalkit::channel(out, 2, 1)), -200.0);
    }
    // No gain is set here, so this also fixes the defaults at unity. Full-scale noise would show
    // any rounding or clipping, and 4410 frames in blocks of 333 end on a partly used block.
    for (uint32_t channels : {1u, 2u}) {
        const std::vector<int16_t> noise = signalkit::noise(4410 * channels, 1.0, 5);
        VolPan v(noise, channels, channels);
        EXPECT_EQ(pullAll(v.tool.p, 4410, 333, channels), noise) << channels;  // unity copies bit for bit
    }
    {
        VolPan v(tone, 1, 1);  // mono to mono follows the left gain only
        // A factor of 0.5 is -6.02 dB. Averaging both gains would give 0.25, about -12 dB, and so
        // fail.
        v.tool->SetPanGains(SND_k_rOne / 2, 0);
        const auto x = signalkit::channel(pullAll(v.tool.p, 4410, 256, 1));
        EXPECT_NEAR(signalkit::rmsDb(x) - signalkit::rmsDb(signalkit::channel(tone)), -6.02, 0.1);
    }
}

TEST(SoundVolPan, StereoIntoMonoIsRefused) {
    Owned<TVolPan> tool;
    ASSERT_EQ(SND_fn_lCreateVolPan(&tool.p, {1, 1, 44100}), 0);
    FrameSource stereo(std::vector<int16_t>(16), 2, 44100), other(std::vector<int16_t>(8), 1, 22050);
    EXPECT_EQ(tool->AddInput(&stereo), -1);
    EXPECT_EQ(tool->AddInput(&other), -1);  // the rate must match
}

TEST(SoundVolPan, EndOfInputFinishesTheTool) {
    // Ten frames in blocks of 8: the first pull is full and the second finds only 2 frames, which
    // is why results[1] carries the end.
    VolPan v(std::vector<int16_t>(10, 3), 1, 2);
    std::vector<int32_t> results;
    pullAll(v.tool.p, 32, 8, 2, &results);
    EXPECT_EQ(results[1], C_END_OF_STREAM);
    EXPECT_TRUE(v.tool->IsFinished());
}

// ---- Converter --------------------------------------------------------------------------------

TEST(SoundConverter, SampleValues) {
    // The scale is 32767 in both directions, so -1.0 becomes -32767 and -32768 appears only
    // through saturation, as for -1.5. 0.5 gives 16383.5, which is rounded to 16384.
    struct Case {
        float in;
        int16_t out;
    } toPcm[] = {{1.0f, 32767}, {0.5f, 16384}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.0f, 0}};
    for (const Case& c : toPcm) {
        int16_t out = 1;
        SND_fn_vPlanarFloatToPcm16(&out, &c.in, 1, 1);
        EXPECT_EQ(out, c.out) << c.in;  // 1.5 saturates instead of wrapping round
    }
    const int16_t in[2] = {32767, -32768};
    float out[2];
    SND_fn_vPcm16ToPlanarFloat(out, in, 2, 1);
    EXPECT_EQ(out[0], 1.0f);
    // -32768 / 32767 lies slightly below -1.0, so code that takes these floats cannot count on a
    // range of exactly -1 to 1.
    EXPECT_NEAR(out[1], -1.00003f, 1e-5f);
    const float nan = std::nanf("");
    int16_t fromNan = 5;
    SND_fn_vPlanarFloatToPcm16(&fromNan, &nan, 1, 1);
    // NaN compares false with every limit, so a clamp made of comparisons does not settle it by
    // itself; silence is the required answer.
    EXPECT_EQ(fromNan, 0);
}

TEST(SoundConverter, PlanarLayoutAndPairs) {
    FrameSource src({1, 10, 2, 20, 3, 30, 4, 40}, 2, 44100);
    Owned<TConverter> toFloat, toPcm;
    ASSERT_EQ(SND_fn_lCreateConverter(&toFloat.p, {3, 2, 44100}), 0);
    ASSERT_EQ(SND_fn_lCreateConverter(&toPcm.p, {1, 2, 44100}), 0);
    ASSERT_EQ(toFloat->AddInput(&src), 0);
    ASSERT_EQ(toPcm->AddInput(toFloat.p), 0);
    // The direction follows from the input's kind and the tool's own, so it is checked once the
    // inputs are connected.
    EXPECT_EQ(toFloat->GetMode(), TConverter::k_ulToFloat);
    EXPECT_EQ(toPcm->GetMode(), TConverter::k_ulToPcm);

    int16_t caller[8] = {};
    SND_tdstToolRequest req{4, caller};
    uint32_t produced = 0;
    EXPECT_EQ(toFloat->Process(&req, &produced, nullptr), C_END_OF_STREAM);
    const auto* f = static_cast<const float*>(req.pvBuffer);
    // Four stereo frames take 32 bytes as floats but the caller's buffer has 16, so the result
    // must be placed elsewhere and pvBuffer redirected to it.
    ASSERT_NE(req.pvBuffer, caller);
    // Planar order: the whole left channel, then the whole right one, where the source alternates
    // 1, 10, 2, 20.
    const float expected[8] = {1, 2, 3, 4, 10, 20, 30, 40};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(f[i] * 32767.0f, expected[i], 1e-3f) << i;

    // A pair: the second writes back into the buffer the first one's caller gave.
    FrameSource src2({1, 10, 2, 20, 3, 30, 4, 40}, 2, 44100);
    // The first source is used up and its end was reported, so it is removed and the tool reset
    // before a new one is attached. toFloat stays connected as the input of toPcm throughout.
    toFloat->RemoveInput(0);
    toFloat->Reset();
    toFloat->AddInput(&src2);
    toPcm->m_pPartner = toFloat.p;
    SND_tdstToolRequest req2{4, caller};
    EXPECT_EQ(toPcm->Process(&req2, &produced, nullptr), C_END_OF_STREAM);
    EXPECT_EQ(req2.pvBuffer, caller);
    EXPECT_EQ(std::vector<int16_t>(caller, caller + 8), (std::vector<int16_t>{1, 10, 2, 20, 3, 30, 4, 40}));
}

TEST(SoundConverter, SameKindPassesTheRequestThrough) {
    FrameSource src({7, 8, 9}, 1, 44100);
    Owned<TConverter> conv;
    ASSERT_EQ(SND_fn_lCreateConverter(&conv.p, {1, 1, 44100}), 0);
    ASSERT_EQ(conv->AddInput(&src), 0);
    EXPECT_EQ(conv->GetMode(), TConverter::k_ulSame);
    int16_t out[3];
    SND_tdstToolRequest req{3, out};
    uint32_t produced = 0;
    conv->Process(&req, &produced, nullptr);
    // With equal kinds the request goes on to the source unchanged, so the samples land in the
    // caller's buffer without a copy between.
    EXPECT_EQ(req.pvBuffer, out);
    EXPECT_EQ(out[2], 9);
    TConverter* coded = nullptr;
    EXPECT_EQ(SND_fn_lCreateConverter(&coded, {2, 1, 44100}), -1);
}

}  // namespace
