// Container resources: the order a sequence plays, the choices of a switch,
// the draws of a random resource and the layers of a multilayer, each driven
// through the resource layer's entries while the renderer ticks.
#include <algorithm>
#include <cmath>
#include <set>

#include "tests/sound/events/ResourcesTestKit.h"

using namespace reskit;

namespace {

// Tests container resources by writing a record, loading it and playing it through the resource
// layer, then watching which children hold entries in the voice table. load() gives an object
// index, play() a handle to the container's entry, and polling or updating that handle between
// ticks moves the container on and tells whether it still lives. A container that ends gives its
// entries back in that call; one still running must be stopped. The tests therefore finish by
// counting entries down to zero, since the table is shared by the cases of a test.
class Containers : public ResourcesTest {
protected:
    // The children played, in order, while the container's entry is polled
    // every tick (a child that plays twice in a row counts once).
    std::vector<uint32_t> playedWhilePolling(SND_tdhResourceVoice h, const std::vector<uint32_t>& children,
                                             uint32_t maxTicks) {
        std::vector<uint32_t> order;
        // The poll comes before the look at the table, so a child that it starts is seen in the
        // same round. A false answer means the container has ended; maxTicks stops a sequence that
        // loops for ever.
        for (uint32_t t = 0; t < maxTicks && SND_fn_bPollResourceVoice(h, &kNoTarget); ++t) {
            // The table also lists the container's own entry, so whatever is not one of the
            // children is passed over.
            for (uint32_t r : playing())
                if (std::find(children.begin(), children.end(), r) != children.end() &&
                    (order.empty() || order.back() != r))
                    order.push_back(r);
            tick();
        }
        return order;
    }
    // Each silence is a resource of its own, so its index tells which child is playing.
    std::vector<uint32_t> silences(uint32_t n, float seconds) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(silence(seconds));
        return v;
    }
    // Records name their children by atomic id, while play() and the voice table use object
    // indexes; this turns the second into the first.
    std::vector<uint32_t> ids(const std::vector<uint32_t>& indexes) {
        std::vector<uint32_t> v;
        for (uint32_t i : indexes) v.push_back(idOf(i));
        return v;
    }
    // The peak of the last 0.1 s of the mix on one side, after 0.5 s of
    // play (past the renderer's write-ahead).
    int peakAfter(uint32_t channel = 0) {
        tick(50);
        const dsound_testing::MixDown m = mix();
        // The samples are interleaved stereo, so half their number is the frame count, and 4410
        // frames are the last 0.1 s.
        return voicekit::measure(m.samples, 2, channel, m.samples.size() / 2 - 4410, 4410, 44100).peak;
    }
};

TEST_F(Containers, ASequencePlaysItsLoopStretchTheGivenNumberOfTimes) {
    const std::vector<uint32_t> children = silences(5, 0.05f);
    struct Case {
        const char* what;
        bool loop;
        uint32_t loopStart, loopEnd, loopCount;
        std::vector<uint32_t> expected;  // child positions
        bool ends;
    } cases[] = {
        {"no loop", false, 0, 0, 0, {0, 1, 2, 3, 4}, true},
        {"children 1 and 2 twice more", true, 1, 2, 2, {0, 1, 2, 1, 2, 1, 2, 3, 4}, true},
        {"loop for ever", true, 1, 2, 0, {0, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, false},
        {"loop start outside the children ends the sequence", true, 9, 1, 3, {0, 1}, true},
    };
    // The loop count is the number of repeats after the first pass: with 1, 2 and a count of 2 the
    // sequence plays 0, then 1 2 three times, then 3 and 4. A count of 0 repeats without end. With
    // a loop start of 9, playing reaches the loop end at child 1 and has no child to go back to,
    // so it stops there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w::SequenceRecord s;
        s.id = newId();
        s.loop = c.loop;
        s.loopStart = c.loopStart, s.loopEnd = c.loopEnd, s.loopCount = c.loopCount;
        s.children = ids(children);
        const uint32_t seq = load(w::sequenceBody(s));
        const SND_tdhResourceVoice h = play(seq);
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        EXPECT_EQ(SND_fn_ulCountSequenceVoices(), 1u);
        // Each child lasts a few ticks past its length (the renderer's latency).
        const uint32_t ticks = c.ends ? 1000 : uint32_t(c.expected.size()) * 12;
        // The endless case lists 11 children and so gets 132 ticks; the cases that end have 1000
        // as a bound and leave the loop earlier.
        std::vector<uint32_t> order = playedWhilePolling(h, children, ticks);
        std::vector<uint32_t> expected;
        for (uint32_t i : c.expected) expected.push_back(children[i]);
        // An endless sequence may have gone past the list, and the surplus is cut off. If it
        // played too few, the shorter order still fails the comparison.
        if (!c.ends) order.resize(std::min(order.size(), expected.size()));
        EXPECT_EQ(order, expected);
        if (c.ends) {
            // The poll that answered false has already freed the sequence's entry, so no stop is
            // needed in this branch.
            EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
        } else {
            SND_fn_vStopResourceVoice(h);
        }
        EXPECT_EQ(SND_fn_ulCountSequenceVoices(), 0u);
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    }
}

TEST_F(Containers, ASequenceWithoutChildrenDoesNotStart) {
    w::SequenceRecord s;
    s.id = newId();
    const uint32_t seq = load(w::sequenceBody(s));
    // The load succeeds; it is the start that refuses an empty sequence. A random resource without
    // children differs: it gets an entry, which ends at its first poll.
    ASSERT_NE(seq, 0u);
    EXPECT_EQ(play(seq), SND_k_hNoResourceVoice);
    EXPECT_EQ(SND_fn_ulCountSequenceVoices(), 0u);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
}

TEST_F(Containers, ASwitchPlaysTheChildOfItsVariablesValue) {
    const uint32_t a = silence(1.0f), b = silence(1.0f);
    struct Case {
        const char* what;
        uint32_t variable;
        int32_t defaultValue;
        int32_t value;
        int expected;  // 0 a, 1 b, -1 nothing
    } cases[] = {
        {"a matching value", 2, -1, 20, 1},
        {"no match takes the default", 2, 10, 99, 0},
        {"no match and no default plays nothing", 2, -1, 99, -1},
        {"a variable past the 31 values takes the default", 31, 20, 10, 1},
        {"a variable past the 31 values without a default plays nothing", 4000, -1, 10, -1},
    };
    // The default is a switch value, not a child's position: 10 leads to a and 20 to b, and -1
    // means there is none. Variables count from 0, so 31 is the first one out of range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w::SwitchRecord s;
        s.id = newId();
        s.variable = c.variable;
        s.defaultValue = c.defaultValue;
        s.choices = {{idOf(a), 10}, {idOf(b), 20}};
        const uint32_t sw = load(w::switchBody(s));
        _SoundParam p = voicekit::params2D();
        p.ulSwitchValuesPresent = 1;
        // Each variable gets the same value, so the case alone decides which one is read. For
        // variable 31 the value 10 would pick a, and getting b shows that the default was used
        // instead.
        std::fill(std::begin(p.a_lSwitchValues), std::end(p.a_lSwitchValues), c.value);
        const SND_tdhResourceVoice h = play(sw, p);
        // A switch that finds no child still gets an entry, which lives until its first update.
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        EXPECT_EQ(isPlaying(a), c.expected == 0);
        EXPECT_EQ(isPlaying(b), c.expected == 1);
        if (c.expected == -1) {
            EXPECT_EQ(SND_fn_fGetResourceVoicePosition(h), -1.0f);
            // The update that answers false also frees the entry, which is why this branch does
            // not call stop.
            EXPECT_FALSE(SND_fn_bUpdateResourceVoice(h, &p, nullptr, nullptr)) << "nothing ends at its first update";
        } else {
            EXPECT_TRUE(SND_fn_bUpdateResourceVoice(h, &p, nullptr, nullptr));
            SND_fn_vStopResourceVoice(h);
        }
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    }
}

TEST_F(Containers, AContinuousSwitchFollowsItsValueAndEndsOnTheEmptyResource) {
    const uint32_t a = silence(2.0f), b = silence(2.0f);
    w::SwitchRecord s;
    s.id = newId();
    s.continuous = true;
    // The third choice names id 0, the empty resource, so the value 3 matches a choice that has
    // nothing to play.
    s.choices = {{idOf(a), 1}, {idOf(b), 2}, {0, 3}};
    const uint32_t sw = load(w::switchBody(s));
    _SoundParam p = voicekit::params2D();
    p.a_lSwitchValues[0] = 1;
    const SND_tdhResourceVoice h = play(sw, p);
    ASSERT_TRUE(isPlaying(a));
    tick(2);
    p.a_lSwitchValues[0] = 2;
    // One update both stops the old child and starts the new one; no tick is needed between it and
    // the two checks.
    EXPECT_TRUE(SND_fn_bUpdateResourceVoice(h, &p, nullptr, nullptr));
    EXPECT_FALSE(isPlaying(a));
    EXPECT_TRUE(isPlaying(b));
    p.a_lSwitchValues[0] = 3;
    // Moving to the empty resource ends the switch itself, and its entry is free when the call
    // returns.
    EXPECT_FALSE(SND_fn_bUpdateResourceVoice(h, &p, nullptr, nullptr));
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    // A switch that is not continuous keeps its child.
    s.id = newId();
    s.continuous = false;
    const uint32_t fixed = load(w::switchBody(s));
    p.a_lSwitchValues[0] = 1;
    const SND_tdhResourceVoice k = play(fixed, p);
    p.a_lSwitchValues[0] = 2;
    // The value now selects b, yet the switch goes on with the child chosen at its start.
    EXPECT_TRUE(SND_fn_bUpdateResourceVoice(k, &p, nullptr, nullptr));
    EXPECT_TRUE(isPlaying(a));
    SND_fn_vStopResourceVoice(k);
}

TEST_F(Containers, RandomDrawsKeepTheirRules) {
    const std::vector<uint32_t> kids = silences(3, 1.0f);
    // Starts the resource, notes which child got an entry, and stops it. 0 stands for no child,
    // which is unambiguous because load() returns 0 only for a failure. Each draw is a new play,
    // so the rules tested here need a memory that outlasts the voice.
    auto drawOnce = [&](uint32_t rnd) {
        const SND_tdhResourceVoice h = play(rnd);
        EXPECT_NE(h, SND_k_hNoResourceVoice);
        uint32_t drawn = 0;
        for (uint32_t r : playing())
            if (std::find(kids.begin(), kids.end(), r) != kids.end()) drawn = r;
        SND_fn_vStopResourceVoice(h);
        return drawn;
    };
    {
        SCOPED_TRACE("two halves that may not repeat");
        w::RandomRecord r;
        r.id = newId();
        r.children = {{idOf(kids[0]), 0.5f}, {idOf(kids[1]), 0.5f}};
        const uint32_t rnd = load(w::randomBody(r));
        // No loaded child has index 0, so the first draw cannot count as a repeat.
        uint32_t last = 0;
        std::set<uint32_t> seen;
        for (int i = 0; i < 100; ++i) {
            const uint32_t d = drawOnce(rnd);
            ASSERT_NE(d, 0u);
            EXPECT_NE(d, last) << "draw " << i;
            seen.insert(d);
            last = d;
        }
        // With two children and no repeats the draws must alternate, so both have to turn up.
        EXPECT_EQ(seen.size(), 2u);
    }
    {
        SCOPED_TRACE("shuffle plays each child once per cycle");
        w::RandomRecord r;
        r.id = newId();
        r.shuffle = true;
        r.children = {{idOf(kids[0]), 0.3f}, {idOf(kids[1]), 0.3f}, {idOf(kids[2]), 0.4f}};
        const uint32_t rnd = load(w::randomBody(r));
        uint32_t lastOfCycle = 0;
        for (int cycle = 0; cycle < 20; ++cycle) {
            std::set<uint32_t> inCycle;
            for (int i = 0; i < 3; ++i) {
                const uint32_t d = drawOnce(rnd);
                if (i == 0) {
                    // A new cycle may draw every child again except, as its first, the one that
                    // closed the cycle before; otherwise a child would be heard twice in a row.
                    EXPECT_NE(d, lastOfCycle) << "cycle " << cycle;
                }
                inCycle.insert(d);
                if (i == 2) lastOfCycle = d;
            }
            // Three draws giving a set of three children means that none came twice. The inner
            // loop must run once per child to stay in step with the cycles.
            EXPECT_EQ(inCycle, std::set<uint32_t>(kids.begin(), kids.end())) << "cycle " << cycle;
        }
    }
    {
        SCOPED_TRACE("a random without children plays nothing");
        w::RandomRecord r;
        r.id = newId();
        const uint32_t rnd = load(w::randomBody(r));
        const SND_tdhResourceVoice h = play(rnd);
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 1u);
        EXPECT_FALSE(SND_fn_bPollResourceVoice(h, &kNoTarget));
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    }
    {
        SCOPED_TRACE("a nothing weight of 1 plays nothing, and then a child");
        w::RandomRecord r;
        r.id = newId();
        r.nothingWeight = 1.0f;
        r.children = {{idOf(kids[0]), 0.0f}};
        const uint32_t rnd = load(w::randomBody(r));
        EXPECT_EQ(drawOnce(rnd), 0u);
        // The child's weight is 0, yet it must be drawn: nothing was the last draw and is ruled
        // out, which leaves only the child.
        EXPECT_EQ(drawOnce(rnd), kids[0]) << "nothing may not repeat";
    }
}

TEST_F(Containers, MultilayerStartsAreRefusedForBadLayerCounts) {
    const uint32_t child = silence(1.0f);
    struct Case {
        const char* what;
        uint32_t layers;
        bool reported;
    } cases[] = {{"17 layers", 17, false}, {"no layer", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w::MultiLayerRecord m;
        m.id = newId();
        // A layer holds its child's id, the switch bit it listens to (-1 for none), whether it
        // plays while that bit is clear (1) or set (0), and its curves.
        for (uint32_t i = 0; i < c.layers; ++i) m.layers.push_back({idOf(child), -1, 1, {}});
        const uint32_t ml = load(w::multiLayerBody(m));
        // Both records load; the layer count is checked when the resource is played. Too many
        // layers are refused without a report, none at all with one.
        ASSERT_NE(ml, 0u);
        capture.clear();
        EXPECT_EQ(play(ml), SND_k_hNoResourceVoice);
        EXPECT_EQ(ErrorsContain("Trying to play a MultiLayer with no layer"), c.reported);
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    }
}

TEST_F(Containers, MultilayerCurvesAndSwitchesShapeEachLayer) {
    const uint32_t sound = tone(500, 3.0f);
    const SND_tdhResourceVoice direct = play(sound);
    ASSERT_NE(direct, SND_k_hNoResourceVoice);
    // The sound played directly sets the level that the shares below refer to, so they do not
    // depend on the mixer's own gain.
    const int full = peakAfter();
    SND_fn_vStopResourceVoice(direct);
    // Guards the comparisons: against a reference near zero, silence would pass for any share.
    ASSERT_GT(full, 1000);
    // A curve holds what it drives (0 volume, 1 pitch, 2 pan), the parameter slot it reads, and
    // its points. This one rises from -10 dB to 0 dB: at 0.25 it gives -7.5 dB, a factor of
    // 0.4217. Outside its range the nearest end point holds, so -1.0 gives -10 dB, or 0.3162.
    const w::MultiLayerRecord::Curve volume = {0, 4, {{0.0f, -10.0f}, {1.0f, 0.0f}}};
    const w::MultiLayerRecord::Curve hardLeft = {2, 4, {{0.0f, 0.0f}, {1.0f, 0.0f}}};
    struct Case {
        const char* what;
        w::MultiLayerRecord::Layer layer;
        float parameter;
        uint32_t mask;
        bool positioned;
        double left, right;  // expected share of the direct level
        const char* message;
    } cases[] = {
        {"volume curve at 0.25", {0, -1, 1, {volume}}, 0.25f, 0, false, 0.4217, 0.4217, nullptr},
        {"volume curve past its end", {0, -1, 1, {volume}}, 2.0f, 0, false, 1.0, 1.0, "higher than the maximum range"},
        {"volume curve below its start", {0, -1, 1, {volume}}, -1.0f, 0, false, 0.3162, 0.3162,
         "lower than the minimum range"},
        {"switch bit 3 set, layer plays while clear", {0, 3, 1, {volume}}, 1.0f, 8, false, 0.0, 0.0, nullptr},
        {"switch bit 3 clear", {0, 3, 1, {volume}}, 1.0f, 0, false, 1.0, 1.0, nullptr},
        {"switch bit 3 set, layer plays while set", {0, 3, 0, {volume}}, 1.0f, 8, false, 1.0, 1.0, nullptr},
        {"pan curve makes a positioned request two-dimensional", {0, -1, 1, {hardLeft}}, 0.5f, 0, true, 1.0, 0.0,
         nullptr},
    };
    // Taken by copy, because the child's id is filled in below.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the mix would still hold the sound of the case before.
        dsound_testing::ClearMix(ZEZidar3E::GetDSObject());
        c.layer.child = idOf(sound);
        w::MultiLayerRecord m;
        m.id = newId();
        m.layers = {c.layer};
        const uint32_t ml = load(w::multiLayerBody(m));
        SND_tdstMultiLayerParams params = {};
        // Slot 4 is the one that both curves name.
        params.a_fParams[4] = c.parameter;
        // A mask of 8 has only bit 3 set, the bit that the switched layers listen to.
        params.ulSwitchMask = c.mask;
        _SoundParam p = voicekit::params2D();
        if (c.positioned) p.ucFlags = 0;
        capture.clear();
        const SND_tdhResourceVoice h = play(ml, p, &params);
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        tick(20);
        // The update works the layer out again from the same request. Were the curve applied on
        // top of its earlier result, -7.5 dB would become -15 dB and the level below would be
        // wrong.
        EXPECT_TRUE(SND_fn_bUpdateResourceVoice(h, &p, &params, nullptr));
        tick(30);
        const dsound_testing::MixDown mixed = mix();
        const size_t frames = mixed.samples.size() / 2;
        const int left = voicekit::measure(mixed.samples, 2, 0, frames - 4410, 4410, 44100).peak;
        const int right = voicekit::measure(mixed.samples, 2, 1, frames - 4410, 4410, 44100).peak;
        // The tolerance is a share of the full level, not of the expected one, so it leaves room
        // where silence is expected too.
        EXPECT_NEAR(left, full * c.left, full * 0.05 + 2);
        EXPECT_NEAR(right, full * c.right, full * 0.05 + 2);
        if (c.message) {
            EXPECT_TRUE(ErrorsContain(c.message));
        }
        SND_fn_vStopResourceVoice(h);
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    }
}

// Curve values from data that no arithmetic can take: a huge pitch factor
// is held at its bound, a y that is not a number leaves the parameter as it
// was (reported); nothing overflows on the way (UndefinedBehaviorSanitizer
// checks the test tree).
TEST_F(Containers, MultilayerCurveValuesFromDataAreClamped) {
    const uint32_t sound = tone(500, 1.0f);
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        uint32_t kind;
        float y;
        SndReal volume, pitch;
        uint8_t pan;
        bool reported;
    } cases[] = {
        {"pitch 1e30", 1, 1e30f, 0, SndReal(32767 * 65536), 64, false},
        {"pitch -1e30", 1, -1e30f, 0, SndReal(-32767 * 65536), 64, false},
        {"pitch NaN", 1, nan, 0, SND_k_rOne, 64, true},
        {"volume 1e30", 0, 1e30f, SndReal(32767 * 65536), SND_k_rOne, 64, false},
        {"volume NaN", 0, nan, 0, SND_k_rOne, 64, true},
        {"pan NaN", 2, nan, 0, SND_k_rOne, 64, true},
        {"pan 1e30", 2, 1e30f, 0, SND_k_rOne, 255, false},
        {"pan -1e30", 2, -1e30f, 0, SND_k_rOne, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w::MultiLayerRecord m;
        m.id = newId();
        // Both points have the same y, so any parameter between them gives that y and the case
        // does not depend on the interpolation.
        m.layers = {{idOf(sound), -1, 1, {{c.kind, 0, {{0.0f, c.y}, {1.0f, c.y}}}}}};
        const uint32_t ml = load(w::multiLayerBody(m));
        SND_tdstMultiLayerParams params = {};
        params.a_fParams[0] = 0.5f;
        _SoundParam p = voicekit::params2D();
        // The volume starts from 0, the value expected when a curve leaves it alone; the pitch of
        // one and the pan of 64 are those of the default request.
        p.rVolume = 0;
        capture.clear();
        // Calls the curve step directly for layer 0. It changes p in place, so the exact values
        // can be read, which a mixed level could not show.
        ASSERT_TRUE(fn_bModifyMultiLayerParams(ml, 0, &p, &params));
        EXPECT_EQ(p.rVolume, c.volume);
        // The bound of 32767 times 65536 is 2147418112, just inside a signed 32-bit integer; 32768
        // would be one step too far.
        EXPECT_EQ(p.rPitch, c.pitch);
        // The pan is a byte, so its bounds are 0 and 255, and a y of 1e30 must be limited before
        // it is converted.
        EXPECT_EQ(p.ucPan, c.pan);
        EXPECT_EQ(ErrorsContain("a curve point is not a number"), c.reported);
        // And the layer starts with them.
        const SND_tdhResourceVoice h = play(ml, voicekit::params2D(), &params);
        // The layer gets a fresh request, not the changed p, so the start has to apply the curve
        // and its limits itself.
        EXPECT_NE(h, SND_k_hNoResourceVoice);
        tick(2);
        SND_fn_vStopResourceVoice(h);
    }
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
}

TEST_F(Containers, AMultilayerLivesWhileAnyLayerDoes) {
    const uint32_t shortChild = silence(0.05f), longChild = silence(1.0f);
    w::MultiLayerRecord m;
    m.id = newId();
    m.layers = {{idOf(shortChild), -1, 1, {}}, {idOf(longChild), -1, 1, {}}, {0, -1, 1, {}}};
    const uint32_t ml = load(w::multiLayerBody(m));
    const SND_tdhResourceVoice h = play(ml);
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    // The multilayer has one entry and so does each of its two layers with a sound.
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 3u) << "the empty resource's layer plays nothing";
    // Layers run side by side with lengths of their own, so neither a position nor a play length
    // is given for the whole.
    EXPECT_EQ(SND_fn_fGetResourceVoicePosition(h), -1.0f);
    EXPECT_EQ(SND_fn_fGetResourcePlayLength(ml), -1.0f);
    // 40 ticks are 0.4 s, past the end of the short child and well before that of the long one.
    tick(40);
    EXPECT_TRUE(SND_fn_bPollResourceVoice(h, &kNoTarget));
    // The second poll meets a layer whose voice has already gone; that must not end the multilayer
    // either.
    EXPECT_TRUE(SND_fn_bPollResourceVoice(h, &kNoTarget));
    EXPECT_FALSE(isPlaying(shortChild));
    EXPECT_TRUE(isPlaying(longChild));
    int polls = 0;
    while (SND_fn_bUpdateResourceVoice(h, nullptr, nullptr, nullptr) && polls++ < 300) tick();
    // The bound of 300 ticks is 3 s, far more than the long child has left. If the loop runs out
    // instead of ending, the count goes past 300 and this fails.
    EXPECT_LT(polls, 300);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
}

}  // namespace
