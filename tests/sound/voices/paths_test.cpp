// The one-shot and looping paths: which kind a resource gets, what tracks
// and mixes they build, and what their outputs deliver, pulled directly or
// heard through the voice manager.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/dsp/SNDdsp.h"
#include "tests/sound/dsp/SourceTestTools.h"
#include "tests/sound/voices/VoicesTestKit.h"

using namespace voicekit;

namespace {

// Paths pulled by the test itself: no renderer, so no latency.
class PathTest : public VoicesTest {
protected:
    PathTest() { startManager = false; }

    // Pulls frames of the tool's format until it ends or `frames` came.
    static std::vector<int16_t> pull(CTool* tool, uint32_t frames, uint32_t channels, int32_t* last = nullptr,
                                     uint32_t block = 441) {
        // Asks the tool for one block at a time and appends what it gives. The result can be
        // shorter than asked for, so callers check its size or the last answer.
        std::vector<int16_t> out;
        std::vector<int16_t> buffer(size_t(block) * channels);
        int32_t r = C_OK;
        while (out.size() < size_t(frames) * channels) {
            // The last request is cut to the frames still missing: 1,000 frames in blocks of 441
            // are asked for as 441, 441 and 118.
            SND_tdstToolRequest rq = {std::min<uint32_t>(block, frames - uint32_t(out.size() / channels)),
                                      buffer.data()};
            uint32_t produced = 0;
            r = tool->Process(&rq, &produced, nullptr);
            // Read through the request and not from the local buffer, so a tool that puts its own
            // pointer there is read correctly.
            const auto* p = static_cast<const int16_t*>(rq.pvBuffer);
            // Appended before the answer is looked at, because a tool can hand over its last
            // frames together with the end.
            out.insert(out.end(), p, p + size_t(produced) * channels);
            if (r == C_END_OF_STREAM || r == C_FINISHED || r == C_ERROR || r == C_END_OF_STREAM_NO_DATA) break;
            // No frames and no reason given would repeat without progress, so the loop stops;
            // C_NO_DATA is asked again.
            if (produced == 0 && r != C_NO_DATA) break;
        }
        if (last) *last = r;
        return out;
    }
};

// The energy of one frequency in a mono signal (Goertzel), per sample.
double toneEnergy(const std::vector<int16_t>& s, uint32_t channels, double hz, uint32_t rate) {
    // The recursion keeps only the last two outputs, a and b, and reads one channel by stepping
    // over the others. The signal must hold at least one frame, as the result is divided by the
    // count. A steady sine gives about half its amplitude, so 6000 reads as roughly 3000.
    const double w = 2.0 * M_PI * hz / rate, k = 2.0 * std::cos(w);
    double a = 0, b = 0;
    const size_t n = s.size() / channels;
    for (size_t i = 0; i < n; ++i) {
        const double x = s[i * channels];
        const double y = x + k * a - b;
        b = a;
        a = y;
    }
    const double power = a * a + b * b - k * a * b;
    // Rounding can push a power near zero slightly below it, and the square root of that would not
    // be a number.
    return std::sqrt(std::max(power, 0.0)) / double(n);
}

TEST_F(PathTest, MultitrackTrackCountsOutsideTwoToSixteenAreRefused) {
    struct Case {
        uint32_t tracks;
        bool plays;
    } cases[] = {{1, false}, {2, true}, {16, true}, {17, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracks);
        MultitrackSpec m;
        // At most 16 tracks are really built while 17 are declared, so the last case is refused
        // for the declared count.
        const uint32_t real = std::min<uint32_t>(c.tracks, 16);
        for (uint32_t t = 0; t < real; ++t) m.tracks.push_back({44100, 1, 0, 3, sine(300 + 50 * t, 1000, 44100, 4410)});
        m.declaredTracks = c.tracks;
        const SND_tdhToolResource r = multitrack(m);
        _tdstSndDataDesc desc;
        ASSERT_TRUE(SND_fn_bGetResourceDataDesc(r.GetObjectPtr(), &desc));
        const SND_tdstAudioFormat f = {SND_k_ulKindPcm16, 2, 44100};
        const _SoundParam p = params2D();
        const SND_EffectChainDesc chain;
        OneShotPath* path = nullptr;
        EXPECT_EQ(SND_fn_lCreateOneShotPath(&path, desc, &f, r, &p, &chain), c.plays ? 0 : -1);
        // A refused path leaves the pointer null, and there is nothing to pull or delete.
        if (path) {
            int32_t last = 0;
            const std::vector<int16_t> out = pull(path->GetOutputTool(0), 44100, 2, &last);
            // Each track has 4,410 frames, so a stereo mix is near 8,820 values. The bound of
            // 4,000 frames leaves room for a few lost at the end.
            EXPECT_GT(out.size(), 2u * 4000);
            // The delete function takes the address of a CPath pointer, and a pointer to a derived
            // pointer does not convert to that, so a base pointer is made first.
            CPath* base = path;
            SND_fn_vDeletePath(&base);
        }
    }
}

TEST_F(PathTest, TracksAtTwoRatesAreMixedAtTheHigherOne) {
    MultitrackSpec m;
    // Both tracks last one second, and their tones differ so that each can be found again in the
    // mix.
    m.tracks = {{22050, 1, 0, 3, sine(440, 6000, 22050, 22050)}, {44100, 1, 0, 3, sine(1500, 6000, 44100, 44100)}};
    const SND_tdhToolResource r = multitrack(m);
    _tdstSndDataDesc desc;
    ASSERT_TRUE(SND_fn_bGetResourceDataDesc(r.GetObjectPtr(), &desc));
    OneShotMULTITRACKPath* path = nullptr;
    ASSERT_EQ(OneShotMULTITRACKPath::Create(&path, desc, {SND_k_ulKindPcm16, 1, 44100}, r, params2D(),
                                            SND_EffectChainDesc()),
              0);
    EXPECT_EQ(path->GetMixRate(), 44100u);
    const std::vector<int16_t> out = pull(path->GetOutputTool(0), 44100, 1);
    ASSERT_GT(out.size(), 40000u);
    // Leaves out the first and last tenth of a second, where the signal starts and ends. The
    // 35,280 frames kept are 0.8 s, which holds whole cycles of all three tones (352, 1,200 and
    // 800), so one tone does not leak into the reading of another.
    const std::vector<int16_t> middle(out.begin() + 4410, out.begin() + 39690);
    const double a = toneEnergy(middle, 1, 440, 44100), b = toneEnergy(middle, 1, 1500, 44100),
                 none = toneEnergy(middle, 1, 1000, 44100);
    // At full level a tone would read about 3000, so 1000 allows for some loss in the mix. The
    // 1000 Hz reading, where nothing was put in, must be twenty times weaker than either tone;
    // distortion or a bad rate conversion would raise it.
    EXPECT_GT(a, 1000.0);
    EXPECT_GT(b, 1000.0);
    EXPECT_LT(none, a / 20);
    EXPECT_LT(none, b / 20);
    CPath* base = path;
    SND_fn_vDeletePath(&base);
}

TEST_F(PathTest, OnePositionedTrackMakesTheMultitrackThreeDimensional) {
    struct Case {
        // Mode 3 is the only one that leaves a track without a position; a single track with 0 or
        // 2 turns the whole resource three-dimensional.
        uint32_t modes[3];
        bool threeD;
    } cases[] = {{{3, 3, 3}, false}, {{3, 0, 3}, true}, {{2, 2, 2}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threeD);
        MultitrackSpec m;
        for (uint32_t t = 0; t < 3; ++t) m.tracks.push_back({44100, 1, 0, c.modes[t], sine(400, 1000, 44100, 4410)});
        const SND_tdhToolResource r = multitrack(m);
        EXPECT_EQ(SND_fn_bIsMultitrack3D(r.GetObjectPtr()), c.threeD);
        _tdstSndDataDesc desc;
        ASSERT_TRUE(SND_fn_bGetResourceDataDesc(r.GetObjectPtr(), &desc));
        // The three-dimensional path reads one format, one parameter set and one chain for each
        // track, so the arrays must be as long as the track count.
        const SND_tdstAudioFormat f[3] = {{1, 1, 44100}, {1, 1, 44100}, {1, 1, 44100}};
        const _SoundParam p[3] = {params2D(), params2D(), params2D()};
        const SND_EffectChainDesc chains[3];
        OneShotPath* path = nullptr;
        ASSERT_EQ(SND_fn_lCreateOneShotPath(&path, desc, f, r, p, chains), 0);
        // Positioned tracks each keep an output of their own, while the flat kind mixes them into
        // one.
        EXPECT_EQ(path->GetOutputCount(), c.threeD ? 3u : 1u);
        EXPECT_EQ(dynamic_cast<OneShotMULTITRACK3DPath*>(path) != nullptr, c.threeD);
        CPath* base = path;
        SND_fn_vDeletePath(&base);
    }
}

TEST_F(PathTest, ATrackGetsItsTableVolumePlusTheRequestClampedToTheLevelRange) {
    struct Case {
        // The two levels are added and the sum is held between -96 and 0: -10 + 15 = 5 becomes 0,
        // and -90 - 20 = -110 becomes -96.
        int32_t table, requested, applied;  // dB
    } cases[] = {{-10, 15, 0}, {-90, -20, -96}, {-10, -5, -15}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        MultitrackSpec m;
        // Levels are decibels in 16.16, hence the factor. The second track is there because a
        // multitrack of one is refused.
        m.tracks = {{44100, 1, c.table * 65536, 0, sine(400, 1000, 44100, 4410)},
                    {44100, 1, 0, 0, sine(400, 1000, 44100, 4410)}};
        const SND_tdhToolResource r = multitrack(m);
        _tdstSndDataDesc desc;
        ASSERT_TRUE(SND_fn_bGetResourceDataDesc(r.GetObjectPtr(), &desc));
        const SND_tdstAudioFormat f[2] = {{1, 1, 44100}, {1, 1, 44100}};
        const _SoundParam p[2] = {params2D(c.requested * 65536), params2D()};
        const SND_EffectChainDesc chains[2];
        OneShotMULTITRACK3DPath* path = nullptr;
        ASSERT_EQ(OneShotMULTITRACK3DPath::Create(&path, desc, f, r, p, chains), 0);
        EXPECT_EQ(path->GetAppliedTrackVolume(0), c.applied * 65536);
        CPath* base = path;
        SND_fn_vDeletePath(&base);
    }
}

TEST_F(PathTest, TrackVolumeChangesForAnotherChannelOrTrackChangeNothing) {
    MultitrackSpec m;
    m.channelId = 5;
    m.tracks = {{44100, 1, 0, 0, sine(400, 1000, 44100, 4410)}, {44100, 1, 0, 0, sine(400, 1000, 44100, 4410)}};
    const SND_tdhToolResource r = multitrack(m);
    _tdstSndDataDesc desc;
    ASSERT_TRUE(SND_fn_bGetResourceDataDesc(r.GetObjectPtr(), &desc));
    const SND_tdstAudioFormat f[2] = {{1, 1, 44100}, {1, 1, 44100}};
    const _SoundParam p[2] = {params2D(), params2D()};
    const SND_EffectChainDesc chains[2];
    OneShotMULTITRACK3DPath* path = nullptr;
    ASSERT_EQ(OneShotMULTITRACK3DPath::Create(&path, desc, f, r, p, chains), 0);
    // Only the last case names both the resource's channel, 5, and an existing track. It has to
    // come last: the path is shared, and its new level would stay and spoil the zeros expected by
    // the others.
    struct Case {
        int32_t track, channel;
        bool changes;
    } cases[] = {{0, 4, false}, {-1, 5, false}, {2, 5, false}, {1, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        path->ChangeTrackVolume(-12 * 65536, 0, 0, c.track, c.channel);
        for (uint32_t t = 0; t < 2; ++t) {
            const bool expected = c.changes && int32_t(t) == c.track;
            // Looks at the level the fader is heading for, so no audio has to be pulled. Both
            // tracks are checked, so a change that lands on the wrong one is caught as well.
            EXPECT_EQ(path->GetTrackChain(t)->GetFader()->GetTargetLevel(), expected ? -12 * 65536 : 0);
        }
    }
    CPath* base = path;
    SND_fn_vDeletePath(&base);
}

TEST_F(PathTest, HalfASecondOfSilenceLastsItsSamples) {
    struct Case {
        float seconds;
        uint32_t rate, frames;
    } cases[] = {{0.5f, 44100, 22050}, {0.5f, 22050, 11025}, {0.25f, 48000, 12000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const SND_tdhToolResource r = silence(c.seconds);
        OneShotSILENCEPath* path = nullptr;
        ASSERT_EQ(OneShotSILENCEPath::Create(&path, {SND_k_ulKindPcm16, 2, c.rate}, r), 0);
        int32_t last = 0;
        // Pulled in quarter seconds, which 16.16 seconds count exactly.
        const std::vector<int16_t> out = pull(path->GetOutputTool(0), c.frames * 2, 2, &last, c.rate / 4);
        // Twice as many frames were asked for, so the count shows where the path ended by itself.
        // Stereo gives two values for a frame.
        EXPECT_EQ(out.size() / 2, c.frames);
        EXPECT_TRUE(path->IsFinished());
        CPath* base = path;
        SND_fn_vDeletePath(&base);
    }
}

constexpr SND_tdstAudioFormat kMono44 = {SND_k_ulKindPcm16, 1, 44100};

// 100,000 samples at 44.1 kHz with a loop start of 44,100: each sample
// carries its index, so the order of what plays can be read back.
class LoopTest : public PathTest {
protected:
    // A ramp from -30000 to 29999 that starts over every 60,000 samples, so it fits 16 bits. The
    // loop start, 44,100, has the value 14100 and the last sample 9999, so a jump at the wrong
    // place shows.
    static int16_t at(uint32_t i) { return int16_t(int32_t(i % 60000) - 30000); }
    SND_tdhToolResource looped(uint32_t loopStart = 44100) {
        SampleSpec s;
        s.pcm.resize(100000);
        for (uint32_t i = 0; i < 100000; ++i) s.pcm[i] = at(i);
        s.looping = true;
        s.loopStart = loopStart;
        return sample(s);
    }
};

TEST_F(LoopTest, TheIntroPlaysOnceAndTheLoopPartAgainSampleExact) {
    LoopingPath* path = nullptr;
    ASSERT_EQ(LoopingPath::Create(&path, kMono44, looped(), params2D(), SND_EffectChainDesc()), 0);
    // The loop part is 100,000 - 44,100 = 55,900 samples, so this covers the intro, three full
    // passes and 1,000 samples of a fourth.
    const std::vector<int16_t> out = pull(path->GetOutputTool(0), 44100 + 3 * 55900 + 1000, 1);
    ASSERT_EQ(out.size(), size_t(44100 + 3 * 55900 + 1000));
    size_t wrong = 0, first = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        // Where output k should come from: k = 99,999 is the last sample, and k = 100,000 gives
        // 44,100 + 55,900 % 55,900, the loop start again.
        const uint32_t index = k < 44100 ? uint32_t(k) : 44100 + uint32_t((k - 44100) % 55900);
        // One step of rounding is accepted. The count goes up only on a mismatch, and its old
        // value of 0 marks the first one, whose place is kept for the message.
        if (std::abs(out[k] - at(index)) > 1 && wrong++ == 0) first = k;
    }
    EXPECT_EQ(wrong, 0u) << "first wrong sample at " << first;
    EXPECT_TRUE(path->HasLooped());
    // A looping path has no end of its own, however much is pulled.
    EXPECT_FALSE(path->IsFinished());
    CPath* base = path;
    SND_fn_vDeletePath(&base);
}

TEST_F(LoopTest, TimeRunsThroughTheIntroThenFromTheLoopStart) {
    LoopingPath* path = nullptr;
    ASSERT_EQ(LoopingPath::Create(&path, kMono44, looped(), params2D(), SND_EffectChainDesc()), 0);
    // The pulls add up. After 22,050 samples the time is 0.5 s, and after 26,460 more it is 48,510
    // / 44,100 = 1.1 s.
    pull(path->GetOutputTool(0), 22050, 1);
    EXPECT_NEAR(path->GetTime(), 0.5f, 0.02f);
    pull(path->GetOutputTool(0), 22050 + 4410, 1);
    EXPECT_NEAR(path->GetTime(), 1.1f, 0.02f);
    // Stops 441 samples short of the end, at 99,559 or about 2.26 s, just before the time falls
    // back.
    pull(path->GetOutputTool(0), 55900 - 4410 - 441, 1);
    EXPECT_NEAR(path->GetTime(), 100000.0f / 44100.0f, 0.02f);
    // Crosses the end: 103,969 samples in all are 3,969 into the second pass, which reads as 1.0 +
    // 0.09 s. The wider tolerance covers the difference from 1.1.
    pull(path->GetOutputTool(0), 4410, 1);
    EXPECT_NEAR(path->GetTime(), 1.1f, 0.03f) << "the second loop pass counts from the loop start again";
    // 1.5 s is half a second into the loop part.
    path->SetTime(int32_t(1.5 * 65536));
    const std::vector<int16_t> next = pull(path->GetOutputTool(0), 10, 1);
    ASSERT_EQ(next.size(), 10u);
    // The seek takes effect on the very next sample pulled: 1.5 s is sample 66,150, whose value is
    // -23850.
    EXPECT_NEAR(next[0], at(44100 + 22050), 1);
    CPath* base = path;
    SND_fn_vDeletePath(&base);
}

TEST_F(LoopTest, ALoopStartOfZeroLoopsTheWholeSample) {
    LoopingPath* path = nullptr;
    ASSERT_EQ(LoopingPath::Create(&path, kMono44, looped(0), params2D(), SND_EffectChainDesc()), 0);
    const std::vector<int16_t> out = pull(path->GetOutputTool(0), 210000, 1);
    ASSERT_EQ(out.size(), 210000u);
    // With no intro the second pass starts at output 100,000 with the first sample, and output
    // 200,005 is the sixth sample of the third pass.
    EXPECT_NEAR(out[100000], at(0), 1);
    EXPECT_NEAR(out[200005], at(5), 1);
    CPath* base = path;
    SND_fn_vDeletePath(&base);
}

TEST_F(LoopTest, ALoopThatCannotBeMadeIsRefused) {
    // A loop start past the data would make a loop part whose size wraps.
    LoopingPath* path = nullptr;
    EXPECT_EQ(LoopingPath::Create(&path, {SND_k_ulKindPcm16, 1, 44100}, looped(100001), params2D(),
                                  SND_EffectChainDesc()),
              -1);
    // The refused creation has not touched the pointer, so there is nothing to delete.
    EXPECT_EQ(path, nullptr);
    // A three-dimensional multitrack of one track.
    MultitrackSpec m;
    m.looping = true;
    // Otherwise like the tracks that are accepted in the next test; the count of one is what gets
    // it refused.
    m.tracks = {{44100, 1, 0, 0, sine(400, 1000, 44100, 4410)}};
    const SND_tdhToolResource r = multitrack(m);
    const SND_tdstAudioFormat f = {1, 1, 44100};
    const _SoundParam p = params2D();
    const SND_EffectChainDesc chain;
    CMultitrack3DLoopingPath* mpath = nullptr;
    EXPECT_EQ(CMultitrack3DLoopingPath::Create(&mpath, &f, r, &p, &chain), -1);
    // A format the paths do not take.
    EXPECT_EQ(LoopingPath::Create(&path, {SND_k_ulKindPcm16, 3, 44100}, looped(), params2D(), SND_EffectChainDesc()),
              -1);
}

TEST_F(LoopTest, AThreeDimensionalMultitrackLoops) {
    MultitrackSpec m;
    m.looping = true;
    m.tracks = {{44100, 1, 0, 0, sine(400, 4000, 44100, 4410)}, {44100, 1, 0, 0, sine(600, 4000, 44100, 4410)}};
    const SND_tdhToolResource r = multitrack(m);
    const SND_tdstAudioFormat f[2] = {{1, 1, 44100}, {1, 1, 44100}};
    const _SoundParam p[2] = {params2D(), params2D()};
    const SND_EffectChainDesc chains[2];
    CMultitrack3DLoopingPath* path = nullptr;
    ASSERT_EQ(CMultitrack3DLoopingPath::Create(&path, f, r, p, chains), 0);
    // Pull both tracks in step across three passes.
    std::vector<int16_t> a, b;
    // Thirty blocks of 441 are 13,230 samples, three times the 4,410 of a track. The outputs are
    // pulled in turn, so neither track runs more than one block ahead of the other.
    for (int i = 0; i < 30; ++i) {
        const std::vector<int16_t> x = pull(path->GetOutputTool(0), 441, 1), y = pull(path->GetOutputTool(1), 441, 1);
        a.insert(a.end(), x.begin(), x.end());
        b.insert(b.end(), y.begin(), y.end());
    }
    EXPECT_EQ(a.size(), 13230u);
    EXPECT_EQ(b.size(), 13230u);
    // From 8,820 on only the third pass is measured, so the tone must still sound after two wraps.
    // Those 4,410 samples hold 40 whole cycles of 400 Hz and would read about 2000 at full level.
    EXPECT_GT(toneEnergy(std::vector<int16_t>(a.begin() + 8820, a.end()), 1, 400, 44100), 500.0);
    EXPECT_FALSE(path->IsFinished());
    CPath* base = path;
    SND_fn_vDeletePath(&base);
}

// A streamed sample cannot be read faster than real time: its pitch is held
// at 1.0 and each parameter change that asks more reports it once.
TEST(StreamedPitch, AboveOneIsHeldAtOneAndReportedOncePerCall) {
    soundcorekit::RecordingServices services;
    srctest::SourceWorld world;
    kit::DbgCapture capture;
    const std::vector<uint8_t> bytes = bytesOf(sine(440, 4000, 44100, 44100));
    const uint32_t file = world.streamed(0x30000042u, bytes);
    const uint32_t resident = world.resident(0x30000043u, bytes);
    // Both cases ask for a pitch of 1.5. The resident sample gets it, 1.5 * 4096 = 6144, and the
    // streamed one is held at 4096 and reported.
    struct Case {
        bool streamed;
        uint32_t pitchSteps;  // the chain's pitch in 1/4096
        size_t reports;
    } cases[] = {{true, 4096, 1}, {false, 6144, 0}};
    // The two resources take 0x20000042 and 0x20000043, which share the digits that the report
    // search below looks for.
    uint32_t id = 0x20000042u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamed);
        // Built with the id before LoadHandle below moves it on, so the header and the handle
        // carry the same one.
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 1);
        h.word(SND_k_ulResourceK1SoftwareMixing, 1).word(SND_k_ulResourceK1SampleRate, 44100);
        h.word(SND_k_ulResourceK1Channels, 1).word(SND_k_ulResourceK1Codec, 1).word(SND_k_ulResourceK1Kind3D, 7);
        const std::vector<uint8_t> rec = sndcorewrite::bao(sndcorewrite::kResource, sndcorewrite::resourceBody(h));
        world.loaded.push_back(world.fresh.manager->LoadHandle(id++, rec.data(), uint32_t(rec.size())));
        const SND_tdhToolResource r(world.loaded.back());
        const _tdstSndDataDesc desc = c.streamed ? srctest::streamDesc(file, 0, uint32_t(bytes.size()), 88200)
                                                 : srctest::residentDesc(resident, uint32_t(bytes.size()), 88200);
        // Counts the matching trace lines since the last clear.
        const auto reports = [&capture] {
            size_t n = 0;
            for (const std::string& line : capture.lines(DBG_k_Trace))
                if (line.find("Pitch factor cannot be greater than 1.0 for streamed resource 0x2000004") !=
                    std::string::npos)
                    ++n;
            return n;
        };
        // Drops the lines of the case before, so the counts start at zero for each resource.
        capture.clear();
        OneShotSAMPLEPath* path = nullptr;
        // The path is created, changed and deleted inside the tools' critical section, and left
        // outside it for the checks between.
        EnterCriticalSectionTool_();
        ASSERT_EQ(OneShotSAMPLEPath::Create(&path, desc, {SND_k_ulKindPcm16, 2, 44100}, r,
                                            params2D(0, 64, SND_k_rOne * 3 / 2), SND_EffectChainDesc()),
                  0);
        QuitCriticalSectionTool();
        EXPECT_EQ(path->GetToolChain()->GetPitchShifter()->GetPitch(), c.pitchSteps);
        EXPECT_EQ(reports(), c.reports);
        EnterCriticalSectionTool_();
        // Asks for 1.5 once more, which gives the streamed path its second report.
        path->SetSoundParams(params2D(0, 64, SND_k_rOne * 3 / 2), 0);
        path->SetSoundParams(params2D(0, 64, SND_k_rOne), 0);  // exactly 1.0 passes silently
        CPath* base = path;
        SND_fn_vDeletePath(&base);
        QuitCriticalSectionTool();
        // One report came from creation and one from the first change, so two for the streamed
        // sample and none for the resident one.
        EXPECT_EQ(reports(), 2 * c.reports);
    }
}

}  // namespace
