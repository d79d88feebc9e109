// Themes: the parts a theme accepts, parts joined without a gap, and the
// notifications that reach the theme side at the end of the mixer's tick.
#include <gtest/gtest.h>

#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/voices/detail/SNDpaths.h"
#include "sound/voices/detail/SNDthemepath.h"
#include "tests/sound/voices/VoiceKindsKit.h"

namespace {

// One recorded notification. The handlers append to a shared list, and the order in that list is
// what the tests check.
struct ThmNote {
    char kind;  // 'e' part ending, 's' part started
    uintptr_t theme;
};
std::vector<ThmNote> g_thmNotes;
// Called with take false as a mere question, which is not recorded; only a call that takes the
// ending leaves a note. Returning true lets the theme go on to its next part.
bool thmEnding(uintptr_t theme, bool take) {
    if (take) g_thmNotes.push_back({'e', theme});
    return true;
}
void thmStarted(uintptr_t theme) { g_thmNotes.push_back({'s', theme}); }

constexpr uint32_t kThmThemeId = 0x20000500u;
constexpr uint32_t kThmPartA = 0x20000001u;
constexpr uint32_t kThmPartB = 0x20000002u;
constexpr uint32_t kThmPartC = 0x20000003u;
// Loaded as a non-software sample. Error texts print an id in two halves: 0x20000004 has 0x2000,
// or 8192, as its group and 4 as its resource number.
constexpr uint32_t kThmHardwarePart = 0x20000004u;
// An opaque value passed as the voice's owner, which comes back as the theme argument of the
// notifications. It is never dereferenced here.
constexpr uintptr_t kThmOwner = 0x1234;

_SoundParam thmParams() {
    _SoundParam p = {};
    p.rPitch = SND_k_rOne;
    p.ucPan = 64;
    p.ucFlags = SND_k_ucParam2D;
    return p;
}

// Provides two ways to run a theme: play() makes a voice through the manager, which the
// notification tests need, and path() feeds a bare theme path into the mixer so that its parts can
// be inspected.
class Themes : public vkkit::VoiceWorld {
protected:
    void SetUp() override {
        // The list is global and would otherwise still hold the notes of the test before.
        g_thmNotes.clear();
        VoiceWorld::SetUp();
        // Each test starts with the default services, under which a theme stops after its first
        // part. Tests that want it to continue call handlers() first.
        SND_g_stCoreServices.m_pfnThemePartEnding = SND_k_stDefaultCoreServices.m_pfnThemePartEnding;
        SND_g_stCoreServices.m_pfnThemePartStarted = SND_k_stDefaultCoreServices.m_pfnThemePartStarted;
    }
    void TearDown() override {
        // The service table is global too, so the handlers are taken out before other tests can
        // run into them.
        SND_g_stCoreServices.m_pfnThemePartEnding = SND_k_stDefaultCoreServices.m_pfnThemePartEnding;
        SND_g_stCoreServices.m_pfnThemePartStarted = SND_k_stDefaultCoreServices.m_pfnThemePartStarted;
        VoiceWorld::TearDown();
    }
    void handlers() {
        SND_g_stCoreServices.m_pfnThemePartEnding = &thmEnding;
        SND_g_stCoreServices.m_pfnThemePartStarted = &thmStarted;
    }
    // A constant value makes a part recognisable in the mix by its level and sign, and the frame
    // count gives its exact length at 44100 Hz.
    SND_tdhToolResource level(uint32_t id, int16_t value, uint32_t frames, bool software = true) {
        return sample(id, std::vector<int16_t>(frames, value), 44100, software);
    }
    // The theme resource is a header without data; its parts are handed to the voice separately.
    SND_tdhToolResource theme() { return load(kThmThemeId, sndcorewrite::resourceHeader(kThmThemeId, 5), {}); }
    // A multitrack of 4410-frame tracks, one per position mode.
    SND_tdhToolResource modes(uint32_t id, const std::vector<uint32_t>& trackModes) {
        std::vector<Track> tracks;
        for (uint32_t m : trackModes) tracks.push_back({m, std::vector<int16_t>(4410, 500)});
        return multitrack(id, tracks);
    }
    _SND_tdstVoice* play(const SND_tdhToolResource& first, const SND_tdhToolResource& next) {
        return manager->PlayThemeVoice(theme(), first, next, thmParams(), 1, 0, reinterpret_cast<void*>(kThmOwner),
                                       SND_EffectChainDesc());
    }
    // A one-output theme path straight into the master mix.
    ThemePath* path(const SND_tdhToolResource& first, const SND_tdhToolResource& next) {
        const SND_tdstAudioFormat format = vkkit::kStereo44;
        const _SoundParam param = thmParams();
        const SND_EffectChainDesc chain;
        ThemePath* p = nullptr;
        // Create takes arrays with one element per output; with a count of 1 the addresses of
        // single objects will do.
        EXPECT_EQ(ThemePath::Create(&p, &format, first, next, &param, &chain, 1), 0);
        if (p) m_lInput = manager->GetMixer()->AddInput(p->GetOutputTool(0));
        return p;
    }
    void drop(ThemePath* p) {
        // The mixer pulls from the path's output tool, so the input has to go before the path that
        // owns the tool is deleted.
        manager->GetMixer()->RemoveInput(m_lInput);
        CPath* base = p;
        SND_fn_vDeletePath(&base);
    }
    int32_t m_lInput = -1;
};

// A hardware sample is refused both as first and as next part, and no voice is left behind.
TEST_F(Themes, HardwarePartsAreRefusedWithTheirOwnMessage) {
    const SND_tdhToolResource soft = level(kThmPartA, 1000, 4410);
    const SND_tdhToolResource hard = level(kThmHardwarePart, 1000, 4410, false);
    struct Case {
        const SND_tdhToolResource* first;
        const SND_tdhToolResource* next;
        // The two texts differ only in the space before the bracket, which is how the test tells
        // which of the two checks refused the part.
        const char* text;
    } cases[] = {
        {&hard, &soft, "hardware resources are not supported. (resource 4 from the group 8192)"},
        {&soft, &hard, "hardware resources are not supported.(resource 4 from the group 8192)"},
    };
    for (const Case& c : cases) {
        capture.clear();
        EXPECT_EQ(play(*c.first, *c.next), nullptr) << c.text;
        EXPECT_TRUE(errorsContain(c.text)) << c.text;
        EXPECT_TRUE(errorsContain("error 32")) << c.text;
    }
    EXPECT_EQ(manager->GetVoiceCount(), 0u);
}

// The playing part is a plain software sample with one unpositioned output. A multitrack whose
// tracks are all two-dimensional is mixed to one output as well, so it fits; positioned tracks do
// not, whatever their number.
TEST_F(Themes, ANextPartMustHaveTheTrackLayoutOfThePlayingOne) {
    handlers();
    _SND_tdstVoice* voice = play(level(kThmPartA, 1000, 44100), SND_tdhToolResource());
    ASSERT_NE(voice, nullptr);
    struct Case {
        SND_tdhToolResource part;
        int32_t taken;
    } cases[] = {
        {modes(0x20000010u, {0, 1}), 0},  // two positioned tracks after one
        {modes(0x20000011u, {0}), 0},     // positioned, after a part that is not
        {modes(0x20000012u, {3, 3}), 1},  // every track two-dimensional: one output
        {level(kThmPartB, 500, 4410), 1},
        {level(kThmHardwarePart, 500, 4410, false), 0},
    };
    for (const Case& c : cases) {
        capture.clear();
        EXPECT_EQ(manager->SetNextThemePart(voice, c.part), c.taken) << c.part.GetId();
        if (!c.taken) {
            // Either text is accepted because the table mixes two reasons: a wrong layout, and a
            // hardware sample in the last row. The spelling has to match the message exactly.
            EXPECT_TRUE(errorsContain("different track combinaison") || errorsContain("not supported. (resource"));
        }
    }
    manager->StopVoice(voice);
}

// The join lies inside a block on purpose: pulled 256 frames at a time, frame 10000 is the 16th
// frame after 39 full blocks. A path that changes parts only at block edges would leave silence
// there.
TEST_F(Themes, ConsecutivePartsJoinSampleExactly) {
    handlers();
    ThemePath* p = path(level(kThmPartA, 1000, 10000), level(kThmPartB, -1000, 7000));
    ASSERT_NE(p, nullptr);
    const std::vector<int16_t> mix = pull(22050, 256);
    size_t positive = 0, negative = 0, between = 0, firstNegative = 0;
    // 17000 is the sum of both lengths, 10000 and 7000, so each frame has to belong to one part or
    // the other.
    for (size_t f = 0; f < 17000; ++f) {
        // The mix is interleaved stereo; the left channel is enough.
        const int v = mix[2 * f];
        if (v > 900) ++positive;
        else if (v < -900) {
            if (!negative) firstNegative = f;
            ++negative;
        } else {
            // Counts silent or blended frames. A gap, an overlap or a crossfade at the join would
            // show up here.
            ++between;
        }
    }
    EXPECT_EQ(positive, 10000u);
    EXPECT_EQ(negative, 7000u);
    EXPECT_EQ(between, 0u);
    EXPECT_EQ(firstNegative, 10000u);
    // After the last part the theme must be silent and not repeat it.
    EXPECT_LT(vkkit::peakOf(mix, 17000, 5000), 10);
    drop(p);
}

// The mixer only queues notifications during a pull; they run at the end of the tick. Both vectors
// store the block in which a note arrived, so the order and the time can be checked against the
// end of the first part: 8820 frames are 20 blocks of 441, the last being block 19.
TEST_F(Themes, NotificationsArriveAtTheEndOfTheTickInOrder) {
    handlers();
    _SND_tdstVoice* voice = play(level(kThmPartA, 1000, 8820), level(kThmPartB, -1000, 44100));
    ASSERT_NE(voice, nullptr);
    // Pulled block by block, each followed by the end of its tick.
    std::vector<size_t> endingAt, startedAt;
    for (size_t block = 0; block < 60; ++block) {
        pull(441);
        // Every note so far has been sorted into one of the vectors, so a larger count means that
        // a handler ran during the pull.
        EXPECT_EQ(g_thmNotes.size(), endingAt.size() + startedAt.size()) << "ran inside the pull";
        endOfTick();
        // Starts at the first note not yet sorted, so each one is booked under the block whose
        // tick delivered it.
        for (size_t i = endingAt.size() + startedAt.size(); i < g_thmNotes.size(); ++i) {
            EXPECT_EQ(g_thmNotes[i].theme, kThmOwner);
            (g_thmNotes[i].kind == 'e' ? endingAt : startedAt).push_back(block);
        }
    }
    ASSERT_EQ(g_thmNotes.size(), 2u);
    EXPECT_EQ(g_thmNotes[0].kind, 'e');
    EXPECT_EQ(g_thmNotes[1].kind, 's');
    // The part ends in block 19; its ending was announced before that, the
    // next part's start once its end was heard.
    EXPECT_LT(endingAt[0], 19u);
    EXPECT_GE(startedAt[0], 19u);
    manager->StopVoice(voice);
}

// Stopping has to remove what is queued, or the callback would reach the owner after its voice is
// gone.
TEST_F(Themes, StoppingTheVoiceDropsAQueuedNotification) {
    handlers();
    _SND_tdstVoice* voice = play(level(kThmPartA, 1000, 4410), level(kThmPartB, -1000, 44100));
    ASSERT_NE(voice, nullptr);
    // endOfTick() is left out on purpose so that the notification stays queued. Twenty blocks are
    // twice the length of the first part, which is ample for it to appear.
    for (int i = 0; i < 20 && SND_fn_ulGetMixerCallbackCount() == 0; ++i) pull(441);
    ASSERT_EQ(SND_fn_ulGetMixerCallbackCount(), 1u);
    manager->StopVoice(voice);
    EXPECT_EQ(SND_fn_ulGetMixerCallbackCount(), 0u);
    endOfTick();
    EXPECT_TRUE(g_thmNotes.empty());
}

// handlers() is not called, so the default services apply. The second part is known from the start
// but must not be heard.
TEST_F(Themes, WithoutAPartEndingHandlerTheThemeStopsAfterItsFirstPart) {
    _SND_tdstVoice* voice = play(level(kThmPartA, 1000, 4410), level(kThmPartB, -1000, 44100));
    ASSERT_NE(voice, nullptr);
    const std::vector<int16_t> mix = pull(22050);
    EXPECT_GT(vkkit::peakOf(mix, 0, 4410), 900);
    // Covers the rest of the pull, from the end of the first part to frame 22050.
    EXPECT_LT(vkkit::peakOf(mix, 4410, 17640), 10);
    int32_t playing = 1;
    // The voice may need some more audio before it reports its end, so it is polled up to ten
    // times.
    for (int i = 0; i < 10 && playing; ++i) {
        pull(4410);
        playing = manager->PollVoice(voice, nullptr);
    }
    EXPECT_EQ(playing, 0);
    EXPECT_TRUE(g_thmNotes.empty());
}

// Near its end a theme already has its next part prepared, so a part given then cannot replace it.
// It is kept as the one after next, and the order becomes A, B, C.
TEST_F(Themes, APartGivenNearTheEndWhileTheNextIsKnownComesAfterIt) {
    handlers();
    ThemePath* p = path(level(kThmPartA, 1000, 8820), level(kThmPartB, -1000, 8820));
    ASSERT_NE(p, nullptr);
    // Goes forward block by block and stops at the first block that counts as near the end, while
    // the first part is still playing.
    for (int i = 0; i < 40 && !p->IsNearEnd(); ++i) pull(441);
    ASSERT_TRUE(p->IsNearEnd());
    const SND_tdhToolResource c = level(kThmPartC, 2000, 8820);
    EXPECT_EQ(p->SetNextPart(c), 1);
    EXPECT_EQ(p->GetAfterNextHandle().GetIndex(), c.GetIndex());
    EXPECT_EQ(p->GetNextHandle().GetId(), kThmPartB);
    EXPECT_NE(p->GetNextPart(), nullptr);
    drop(p);
}

TEST_F(Themes, AFadeEndsTheThemeAndCallsBackOncePerOutput) {
    handlers();
    ThemePath* p = path(level(kThmPartA, 1000, 44100), SND_tdhToolResource());
    ASSERT_NE(p, nullptr);
    // The callback is a plain function pointer, so the lambda can capture nothing and has to
    // report through statics. They are reset below because statics keep their values when the test
    // is repeated.
    static int s_fadeCalls;
    static uintptr_t s_fadeArg;
    s_fadeCalls = 0;
    s_fadeArg = 0;
    // The duration is in seconds as 16.16 fixed point: 0.1 s is 4410 frames, so the pull of 8820
    // below runs well past the end of the fade.
    p->StartFadeWithCallback(SndReal(0.1 * 65536), 0, -96 * 65536, [](uintptr_t arg) {
        ++s_fadeCalls;
        s_fadeArg = arg;
    }, 77);
    pull(8820);
    EXPECT_EQ(s_fadeCalls, 1);
    EXPECT_EQ(s_fadeArg, 77u);
    // The part is 44100 frames long, so it was the fade that ended it and not its own end.
    EXPECT_EQ(p->GetCurrentPart(), nullptr);
    pull(4410);
    // More audio after the end must not trigger the callback again.
    EXPECT_EQ(s_fadeCalls, 1);
    drop(p);
}

// With positioned tracks each track has an output of its own, so a next part needs the same number
// of tracks with the same mode at each place. {0, 2} fails on the second track, {0, 1, 1} on the
// count, and the plain sample because it is not positioned.
TEST_F(Themes, PositionedPartsMustMatchTrackForTrack) {
    handlers();
    _SND_tdstVoice* voice = play(modes(0x20000030u, {0, 1}), SND_tdhToolResource());
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->ulTrackCount, 2u);
    struct Case {
        SND_tdhToolResource part;
        int32_t taken;
    } cases[] = {
        {modes(0x20000031u, {0, 2}), 0},  // one track of another position mode
        {modes(0x20000032u, {0, 1, 1}), 0},
        {level(kThmPartB, 500, 4410), 0},
        {modes(0x20000033u, {0, 1}), 1},
    };
    for (const Case& c : cases) {
        capture.clear();
        EXPECT_EQ(manager->SetNextThemePart(voice, c.part), c.taken) << c.part.GetId();
        // The message must appear exactly when the part is refused, so an accepted part that still
        // logs it fails as well.
        EXPECT_EQ(errorsContain("you are trying to transit on a theme containing 3D multitrack with a different "
                                "track combinaison. (resource"),
                  c.taken == 0)
            << c.part.GetId();
    }
    manager->StopVoice(voice);
}

// Two outputs: a theme of two-track positioned multitracks.
class TwoOutputThemes : public Themes {
protected:
    // Like path(), but with one mixer input for each output, and to be ended with drop2(). It
    // returns early on failure because the output tools are fetched from the path.
    ThemePath* path2(const SND_tdhToolResource& first, const SND_tdhToolResource& next) {
        const SND_tdstAudioFormat formats[2] = {vkkit::kStereo44, vkkit::kStereo44};
        const _SoundParam params[2] = {thmParams(), thmParams()};
        const SND_EffectChainDesc chains[2];
        ThemePath* p = nullptr;
        EXPECT_EQ(ThemePath::Create(&p, formats, first, next, params, chains, 2), 0);
        if (!p) return nullptr;
        m_a_lInputs[0] = manager->GetMixer()->AddInput(p->GetOutputTool(0));
        m_a_lInputs[1] = manager->GetMixer()->AddInput(p->GetOutputTool(1));
        return p;
    }
    void drop2(ThemePath* p) {
        // Both inputs are disconnected before the path is deleted, since each of them pulls from
        // it.
        manager->GetMixer()->RemoveInput(m_a_lInputs[0]);
        manager->GetMixer()->RemoveInput(m_a_lInputs[1]);
        CPath* base = p;
        SND_fn_vDeletePath(&base);
    }
    int32_t m_a_lInputs[2] = {-1, -1};
};

// The outputs change parts independently, so for a while both parts are in use. The old one may be
// released only when the slower output has left it: the tracks end at frames 8820 and 19845, 11025
// frames apart.
TEST_F(TwoOutputThemes, TheOldPartLivesUntilBothOutputsPassedItsEnd) {
    handlers();
    // Track 0 of the first part ends a quarter second before track 1.
    const SND_tdhToolResource a = multitrack(0x20000020u, {{0, std::vector<int16_t>(8820, 1000)},
                                                           {1, std::vector<int16_t>(19845, 1000)}});
    const SND_tdhToolResource b = multitrack(0x20000021u, {{0, std::vector<int16_t>(44100, -1000)},
                                                           {1, std::vector<int16_t>(44100, -1000)}});
    ThemePath* p = path2(a, b);
    ASSERT_NE(p, nullptr);
    // Kept for comparison only; the object is gone once both outputs have passed its end.
    OneShotPath* first = p->GetCurrentPart();
    // Stops at frame 13230, between the two track ends.
    pull(13230, 441);
    // Output 0 plays the next part, output 1 still the first.
    EXPECT_EQ(p->GetCurrentHandle().GetId(), 0x20000021u);
    EXPECT_EQ(p->GetCurrentPart(), first);
    ASSERT_NE(p->GetNextPart(), nullptr);
    OneShotPath* second = p->GetNextPart();
    // Now at frame 26460, past both ends, so the second part has moved up to be the current one
    // and no next part is left.
    pull(13230, 441);
    EXPECT_EQ(p->GetCurrentPart(), second);
    EXPECT_EQ(p->GetNextPart(), nullptr);
    drop2(p);
}

// Each output fades by itself and reports its own end, so a single request gives two calls here. A
// callback that releases something has to allow for that.
TEST_F(TwoOutputThemes, AFadeCallsBackOncePerOutput) {
    handlers();
    const SND_tdhToolResource a = multitrack(0x20000022u, {{0, std::vector<int16_t>(44100, 1000)},
                                                           {1, std::vector<int16_t>(44100, 1000)}});
    ThemePath* p = path2(a, SND_tdhToolResource());
    ASSERT_NE(p, nullptr);
    static int s_calls;
    s_calls = 0;
    p->StartFadeWithCallback(SndReal(0.1 * 65536), 0, -96 * 65536, [](uintptr_t) { ++s_calls; }, 0);
    pull(8820);
    EXPECT_EQ(s_calls, 2);
    // The part is let go once both outputs have finished fading, long before its 44100 frames are
    // played.
    EXPECT_EQ(p->GetCurrentPart(), nullptr);
    pull(4410);
    EXPECT_EQ(s_calls, 2);
    drop2(p);
}

}  // namespace
