// The resource layer: loading every kind through its own loader, the table of
// 256 resource voices, the guarded operations, unloads while playing, the
// transitions and the queries.
#include <cstring>

#include "tests/sound/events/ResourcesTestKit.h"

using namespace reskit;

namespace {

// Adds nothing to its base class and only gives the tests their suite name. The helpers and the
// shared state used below, such as capture, vm, fresh and held, come from the kit.
class Resources : public ResourcesTest {};

TEST_F(Resources, AResourceWithoutDataStartsNothing) {
    const uint32_t r = silence(0.5f);
    // Drops the data but keeps the index, so the later start finds a resource that is known and
    // yet has nothing to play. Clearing the capture afterwards means the expected message can only
    // come from that start.
    SND_fn_vUnLoadResBinarySnd(SND_fn_pstGetBlockResource(r));
    capture.clear();
    EXPECT_EQ(play(r), SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("is not loaded."));
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    // The empty resource and an index that names nothing answer the same way.
    EXPECT_EQ(play(0), SND_k_hNoResourceVoice);
    EXPECT_EQ(play(9999), SND_k_hNoResourceVoice);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
}

TEST_F(Resources, TheTableHoldsTwoHundredFiftySixEntriesAndReusesTheLowestFree) {
    std::vector<SND_tdhResourceVoice> entries;
    // Allocates entries directly instead of starting 256 sounds. The table is then full while the
    // voice manager has no voice at all, which lets the count of 0 below prove that the refused
    // start created none.
    for (uint32_t i = 0; i < SND_k_ulResourceVoiceCount; ++i) entries.push_back(SND_fn_pstAllocResourceVoice());
    capture.clear();
    const uint32_t r = silence(1.0f);
    EXPECT_EQ(play(r), SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("error 23"));
    EXPECT_EQ(vm->GetVoiceCount(), 0u) << "nothing is started for a full table";
    // The higher entry is freed first and the lower one last. A search from the top of the table
    // would hand out 200 next; getting 17 shows that the lowest free entry wins.
    SND_fn_vFreeResourceVoice(entries[200]);
    SND_fn_vFreeResourceVoice(entries[17]);
    const SND_tdhResourceVoice h = play(r);
    EXPECT_EQ(h, entries[17]);
    EXPECT_EQ(SND_fn_pstResourceVoiceOf(h)->ulResource, r);
    SND_fn_vStopResourceVoice(h);
    for (SND_tdhResourceVoice e : entries) SND_fn_vFreeResourceVoice(e);
}

TEST_F(Resources, HandlesThatNameNoEntryAreRefused) {
    const SND_tdhResourceVoice h = play(silence(1.0f));
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    // Each value fails in its own way: the two empty values, an address one byte inside a live
    // entry, an address 300 entries further on, and an unrelated object. As the table has 256
    // entries, 300 lands past its end whichever entry h is.
    const SND_tdhResourceVoice bad[] = {SND_k_hNoResourceVoice, 0, h + 1, h + SND_tdhResourceVoice(sizeof(_SND_tdstResourceVoice)) * 300,
                                        reinterpret_cast<SND_tdhResourceVoice>(&capture)};
    for (SND_tdhResourceVoice b : bad) {
        EXPECT_EQ(SND_fn_pstResourceVoiceOf(b), nullptr);
        EXPECT_FALSE(SND_fn_bUpdateResourceVoice(b, nullptr, nullptr, nullptr));
        EXPECT_FALSE(SND_fn_bPollResourceVoice(b, &kNoTarget));
        EXPECT_EQ(SND_fn_fGetResourceVoicePosition(b), -1.0f);
        // The stop returns nothing to check, so its effect is judged after the loop: the one live
        // entry must still be counted, although h + 1 points into it.
        SND_fn_vStopResourceVoice(b);
    }
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 1u);
    SND_fn_vStopResourceVoice(h);
}

TEST_F(Resources, TheVolumeOffsetIsAddedWithAFloorAtMinus96Decibels) {
    // The offset reaches the voice with the request's volume: a tone of the
    // resource at -6 dB plays at half the level of one without.
    const uint32_t quiet = load([&] {
        w::SampleRecord s;
        s.id = newId();
        const std::vector<int16_t> pcm = voicekit::sine(500, 16000, 44100, 44100 * 2);
        s.soundData = soundDataId(voicekit::bytesOf(pcm));
        // Two bytes for each 16-bit sample, so the attack part covers the whole two seconds of
        // data.
        s.attackBytes = uint32_t(pcm.size() * 2);
        // Volumes are decibels in 16.16 fixed point. 1311 / 65536 is about 0.02, so this is -6.02
        // dB, and 10^(-6.02 / 20) gives the factor 0.5 that the second case expects.
        s.volume = -6 * 65536 - 1311;
        return w::sampleBody(s);
    }());
    const uint32_t full = tone(500, 2.0f);
    // The request's volume and the resource's own offset add up. In the last case -95 dB and -6.02
    // dB make about -101 dB, which is below the floor of -96 dB, so the expected ratio is 0.
    struct Case {
        const char* what;
        uint32_t resource;
        SndReal volume;
        double ratio;
    } cases[] = {
        {"no offset", full, 0, 1.0},
        {"offset of -6 dB", quiet, 0, 0.5},
        {"offset past the floor", quiet, -95 * 65536, 0.0},
    };
    // Set by the case whose ratio is 1.0. That case has to stay first, because the later ones are
    // measured against this peak.
    int reference = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the recorded mix so that the peak of one case can't include sound left by the
        // case before it.
        dsound_testing::ClearMix(ZEZidar3E::GetDSObject());
        const SND_tdhResourceVoice h = play(c.resource, voicekit::params2D(c.volume));
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        tick(40);
        const dsound_testing::MixDown m = mix();
        // The mix is interleaved stereo, so half its size is the number of frames. Only the last
        // 4410 frames are measured, a tenth of a second at 44.1 kHz, which keeps the start of the
        // sound out of the peak.
        const int peak = voicekit::measure(m.samples, 2, 0, m.samples.size() / 2 - 4410, 4410, 44100).peak;
        if (c.ratio == 1.0) reference = peak;
        // The allowance is 4 percent of the reference, plus 2 steps so that the case expecting 0
        // has some room as well.
        EXPECT_NEAR(peak, reference * c.ratio, reference * 0.04 + 2);
        SND_fn_vStopResourceVoice(h);
    }
    // Without this check a silent mix would pass: the reference would be 0 and every peak would
    // match it.
    EXPECT_GT(reference, 1000);
}

TEST_F(Resources, KindsThatTheGenericStartDoesNotPlayFailWithoutAnEntry) {
    // A synthesis resource plays through the synthesis voices only.
    w::Block h = w::resourceHeader(newId(), 9);
    h.word(76, 1).word(80, 44100);  // mono at 44.1 kHz, no tables
    const uint32_t synth = load(w::resourceBody(h, w::words({0})));  // an impact noise table of order 0
    ASSERT_NE(synth, 0u);
    capture.clear();
    EXPECT_EQ(play(synth), SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("error 24"));
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    // The start is refused, yet the queries still answer for the loaded resource: -1 stands for a
    // length that isn't known, and state 1 for a resource that doesn't loop.
    EXPECT_EQ(SND_fn_lGetResourceRenderMode(SND_fn_pstGetBlockResource(synth)), 1);
    EXPECT_EQ(SND_fn_fGetResourcePlayLength(synth), -1.0f);
    EXPECT_EQ(SND_fn_lGetResourceState(synth), 1);
}

TEST_F(Resources, AnUnloadStopsThePlainEntriesAndLeavesTransitionsPlaying) {
    const uint32_t part = silence(2.0f);
    const uint32_t theme = load([&] {
        w::ThemeRecord t;
        t.id = newId();
        t.parts = {{idOf(part)}};
        return w::themeBody(t);
    }());
    // Two entries now play the same resource, one started directly and one as a part of the theme.
    // Only the way they were started tells them apart when the unload comes.
    const SND_tdhResourceVoice plain = play(part);
    const SND_tdhResourceVoice transition =
        SND_fn_lPlayTransitionResourceSnd(theme, part, SND_k_ulNoResource, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(plain, SND_k_hNoResourceVoice);
    ASSERT_NE(transition, SND_k_hNoResourceVoice);
    tick(3);
    capture.clear();
    SND_fn_vStopBeforeUnLoadResSnd(SND_fn_pstGetBlockResource(part));
    EXPECT_TRUE(ErrorsContain("needed to be stopped because an unload needs to be done"));
    // The stopped entry stays allocated until its owner's next operation.
    EXPECT_EQ(SND_fn_fGetResourceVoicePosition(plain), -1.0f);
    // Stopping does not free: the plain entry is still counted next to the transition, although
    // its position already answers -1.
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 2u);
    EXPECT_FALSE(SND_fn_bPauseResourceVoice(plain));
    EXPECT_FALSE(SND_fn_bPollResourceVoice(plain, &kNoTarget));
    // After the two refused operations only the transition is left in the table.
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 1u);
    EXPECT_TRUE(SND_fn_bUpdateTransitionVoice(transition, nullptr, nullptr));
    EXPECT_GE(SND_fn_fGetResourceVoicePosition(transition), 0.0f);
    SND_fn_vStopResourceVoice(transition);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
}

// The core's two voice-data queries: the live entries on a block, the
// paused ones and the theme players' transitions.
TEST_F(Resources, VoiceDataCountsTheEntriesOnABlock) {
    const uint32_t part = silence(2.0f), other = silence(2.0f);
    const uint32_t theme = load([&] {
        w::ThemeRecord t;
        t.id = newId();
        t.parts = {{idOf(part)}};
        return w::themeBody(t);
    }());
    // Two entries on the queried block and one on another block, so a count that ignored the block
    // would give 3 instead of 2.
    const SND_tdhResourceVoice a = play(part), b = play(part), c = play(other);
    const SND_tdhResourceVoice transition =
        SND_fn_lPlayTransitionResourceSnd(theme, part, SND_k_ulNoResource, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(transition, SND_k_hNoResourceVoice);
    ASSERT_TRUE(SND_fn_bPauseResourceVoice(b));
    _tdstBlockResourceMem* block = SND_fn_pstGetBlockResource(part);
    uint32_t entries = 0;
    EXPECT_EQ(SND_fn_lGetBlockVoiceData(block, &entries), 1);
    EXPECT_EQ(entries, 2u);
    SND_tdstResourceVoiceData data = {};
    EXPECT_EQ(SND_fn_lGetBlockVoiceDataEx(block, &data), 1);
    // The paused entry b is still one of the 2 entries and is counted again under ulPaused. The
    // transition plays the same block but appears only under ulTransitions.
    EXPECT_EQ(data.ulEntries, 2u);
    EXPECT_EQ(data.ulPaused, 1u);
    EXPECT_EQ(data.ulTransitions, 1u);
    // No block, or a block no longer loaded, answers 0 and writes nothing.
    entries = 7;
    EXPECT_EQ(SND_fn_lGetBlockVoiceData(nullptr, &entries), 0);
    EXPECT_EQ(entries, 7u);
    for (SND_tdhResourceVoice h : {a, b, c, transition}) SND_fn_vStopResourceVoice(h);
}

TEST_F(Resources, OperationsOnAnUnloadedResourceReportItsKindAndFree) {
    struct Case {
        const char* what;
        bool update;  // else poll
    } cases[] = {{"update", true}, {"poll", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t r = silence(2.0f);
        const SND_tdhResourceVoice h = play(r);
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        // The kind goes to 0 with the data, without the stop that the
        // core's unload brings (an entry left active on a kind-0 resource).
        SND_fn_vSetBlockWord(SND_fn_pstGetBlockResource(r), SND_k_ulResourceKind, 0);
        capture.clear();
        // Both operations must notice the missing kind by themselves, report it, free the entry
        // and return false. No stop is called on the voice underneath.
        const bool alive = c.update ? SND_fn_bUpdateResourceVoice(h, nullptr, nullptr, nullptr)
                                    : SND_fn_bPollResourceVoice(h, &kNoTarget);
        EXPECT_FALSE(alive);
        EXPECT_TRUE(ErrorsContain("error 24"));
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
        // Markers of a free entry post nothing and succeed.
        EXPECT_EQ(SND_fn_lUpdateResourceVoiceMarkers(h, &kNoTarget), 1);
        // Puts a kind back into the block before time moves on, since the voice outlives the entry
        // that was just freed.
        SND_fn_vSetBlockWord(SND_fn_pstGetBlockResource(r), SND_k_ulResourceKind, 8);
        tick(1);
    }
    // Each of the two cases frees its entry and leaves its voice behind, hence 2.
    EXPECT_EQ(vm->GetVoiceCount(), 2u) << "the voices still belong to the voice manager";
}

TEST_F(Resources, PauseAndResumeGoThroughTheEntry) {
    const SND_tdhResourceVoice h = play(tone(500, 2.0f));
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    tick(10);
    ASSERT_TRUE(SND_fn_bPauseResourceVoice(h));
    EXPECT_EQ(SND_fn_pstResourceVoiceOf(h)->ulPaused, 1u);
    const float paused = SND_fn_fGetResourceVoicePosition(h);
    tick(20);
    // The position may differ by about a hundredth of a second, far less than the tenth that the
    // same 20 ticks must exceed once the entry is resumed.
    EXPECT_NEAR(SND_fn_fGetResourceVoicePosition(h), paused, 0.011f);
    SND_fn_vResumeResourceVoice(h);
    EXPECT_EQ(SND_fn_pstResourceVoiceOf(h)->ulPaused, 0u);
    tick(20);
    EXPECT_GT(SND_fn_fGetResourceVoicePosition(h), paused + 0.1f);
    SND_fn_vStopResourceVoice(h);
}

TEST_F(Resources, AOneShotEndsAtItsPollAndIsFreed) {
    const SND_tdhResourceVoice h = play(silence(0.1f));
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    int polls = 0;
    // The poll that finds the end returns false and also frees the entry, which is why the test
    // never calls stop. The cap of 200 turns a sound that never ends into a failed check instead
    // of an endless loop.
    while (SND_fn_bPollResourceVoice(h, &kNoTarget) && polls < 200) {
        tick();
        ++polls;
    }
    EXPECT_GE(polls, 8);
    EXPECT_LT(polls, 60);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
}

TEST_F(Resources, SamplesPostTheirNotificationToTheTypesObserver) {
    // The observer is a lambda without captures, and a static can be used there without capturing
    // it. It is cleared first because it would keep its content if the test ran again in the same
    // process.
    static std::vector<_SND_tdstResourcePlayInfoOccurence> seen;
    seen.clear();
    SND_fn_vSetResourceNotificationCallback(5, [](const _SND_tdstResourcePlayInfoOccurence* p, int32_t n) {
        seen.insert(seen.end(), p, p + n);
    });
    const uint32_t r = tone(500, 1.0f, false, true);
    _SoundParam p = voicekit::params2D();
    p.lTypeId = 5;
    // Wider than 32 bits, so a notification that cut the value short would not match.
    p.ulSoundObject = 0x1234567890ull;
    p.lEventEditorId = 42;
    p.lRequestId = 9;
    const SND_tdhResourceVoice h = play(r, p);
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    // The test does the delivery itself: it collects the waiting data and passes it to the
    // observers, and exactly one notification must have arrived afterwards.
    SND_fn_vDeliverObserverData(SND_fn_pGetResourceNotificationObservers(),
                                SND_fn_pCollectObserverData(SND_fn_pGetResourceNotificationObservers()));
    ASSERT_EQ(seen.size(), 1u);
    // The first four words are the resource's id and then the request's sound object, event editor
    // id and request id. The type 5 is not among them; it only selects the observer.
    const uintptr_t expected[6] = {idOf(r), 0x1234567890ull, 42, 9, 77, uintptr_t(-1)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(seen[0].a_ulWord[i], expected[i]) << i;
    SND_fn_vStopResourceVoice(h);
    // Without an observer for the type the start still plays, and says so.
    p.lTypeId = 6;
    capture.clear();
    const SND_tdhResourceVoice h2 = play(r, p);
    EXPECT_NE(h2, SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("no Resource Notification callback defined"));
    SND_fn_vStopResourceVoice(h2);
    // Removes the observer, which would otherwise stay registered after this test.
    SND_fn_vSetResourceNotificationCallback(5, nullptr);
}

// The bodies come from the normal record builders with one value made wrong, apart from the
// multitrack and the unknown kind, which are put together by hand. A refused load returns index 0
// and reports error 24.
TEST_F(Resources, LoadsCheckEveryTableAgainstTheData) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    const uint32_t child = silence(1.0f);
    auto seq = [&](uint32_t listOffset) {
        w::SequenceRecord s;
        s.id = newId();
        s.children = {idOf(child), idOf(child)};
        std::vector<uint8_t> b = w::sequenceBody(s);
        // Overwrites the offset of the child list in the header. At offset 0 the two ids fit the
        // data; at offset 4 the list would run past its end.
        std::memcpy(&b[56], &listOffset, 4);
        return b;
    };
    auto layered = [&](uint32_t pointsOffset) {
        w::MultiLayerRecord m;
        m.id = newId();
        m.layers = {{idOf(child), -1, 1, {{0, 0, {{0.0f, -10.0f}, {1.0f, 0.0f}}}}}};
        std::vector<uint8_t> b = w::multiLayerBody(m);
        // Skips the 128-byte header and the 28-byte layer record, then goes 12 bytes into the
        // curve record. The offset counts from the end of the header, so the valid value is 28 +
        // 24 = 52, right behind the layer and its curve.
        std::memcpy(&b[128 + 28 + 12], &pointsOffset, 4);  // the curve's points offset
        return b;
    };
    // Claims 3 tracks while the data holds only two records of 48 bytes: 144 bytes needed, 96
    // present.
    std::vector<uint8_t> mtt = w::resourceBody(w::resourceHeader(newId(), 6).word(40, 3).word(92, 0),
                                               std::vector<uint8_t>(2 * 48));
    std::vector<uint8_t> sampleMarkers = [&] {
        w::SampleRecord s;
        s.id = newId();
        s.soundData = soundDataId(std::vector<uint8_t>(400));
        s.attackBytes = 400;
        std::vector<uint8_t> b = w::sampleBody(s);
        // Far more markers than the record's data can hold, although the sample data itself is in
        // order.
        const uint32_t count = 1000;
        std::memcpy(&b[128 + 8], &count, 4);
        return b;
    }();
    std::vector<uint8_t> theme = [&] {
        w::ThemeRecord t;
        t.id = newId();
        t.parts = {{idOf(child)}};
        std::vector<uint8_t> b = w::themeBody(t);
        const uint32_t outro = 400;
        std::memcpy(&b[52], &outro, 4);
        return b;
    }();
    const Case cases[] = {
        {"sequence list past the data", seq(4)},
        {"multilayer points past the data", layered(4096)},
        {"multitrack with more tracks than its table", mtt},
        {"sample markers past the data", sampleMarkers},
        {"theme outro past the data", theme},
        {"unknown kind", w::resourceBody(w::resourceHeader(newId(), 12))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, as they all expect the same error and an earlier message would
        // hide a missing one.
        capture.clear();
        EXPECT_EQ(load(c.body), 0u);
        EXPECT_TRUE(ErrorsContain("error 24"));
    }
    // The same builders with correct offsets must load. This shows that the failures above come
    // from the changed offset and not from the rest of the record.
    EXPECT_NE(load(seq(0)), 0u);
    EXPECT_NE(load(layered(28 + 24)), 0u);
}

TEST_F(Resources, QueriesAnswerForEveryKind) {
    const uint32_t once = silence(0.25f);
    const uint32_t loop = tone(500, 0.5f, true);
    const uint32_t mtt = [&] {
        voicekit::MultitrackSpec m;
        m.channelId = 4;
        // 4410 samples at 44.1 kHz last 0.1 s, the play length expected for the multitrack below.
        // The two tracks differ only in their fourth value, 2 and 3.
        m.tracks = {{44100, 1, 0, 2, voicekit::sine(300, 8000, 44100, 4410)},
                    {44100, 1, 0, 3, voicekit::sine(300, 8000, 44100, 4410)}};
        // Through the voices' kit, with its own block layout and loader.
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = [](const _tdstBlockResourceDisk* pDisk,
                                                        _tdstBlockResourceMem* pMem, const char*, void*, uint32_t) {
            std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
            SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 1);
            return true;
        };
        const SND_tdhToolResource h = multitrack(m);
        // The loader is a global service, so the real one has to be back before the next load.
        // Otherwise the records below would only be copied and not checked.
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = &SND_fn_bLoadResBinarySnd;
        return h.GetIndex();
    }();
    // Shows which answers are the sequence's own. State 2 and 3.5 s come from its loop flag and
    // length, not from the children with 0.25 s and 0.1 s. The channel 4 comes from the multitrack
    // child, since the silence has none.
    const uint32_t seq = load([&] {
        w::SequenceRecord s;
        s.id = newId();
        s.loop = true;
        s.length = 3.5f;
        s.children = {idOf(once), idOf(mtt)};
        return w::sequenceBody(s);
    }());
    const uint32_t sw = load([&] {
        w::SwitchRecord s;
        s.id = newId();
        s.choices = {{idOf(once), 1}, {idOf(loop), 2}};
        return w::switchBody(s);
    }());
    // Both choices are the same silence of 0.25 s, and still the length is unknown: a random
    // container doesn't compare its children.
    const uint32_t rnd = load([&] {
        w::RandomRecord s;
        s.id = newId();
        s.children = {{idOf(once), 0.5f}, {idOf(once), 0.5f}};
        return w::randomBody(s);
    }());
    const uint32_t ml = load([&] {
        w::MultiLayerRecord m;
        m.id = newId();
        m.layers = {{idOf(loop), -1, 1, {}}};
        return w::multiLayerBody(m);
    }());
    // With one layer the length of that layer is passed on, 0.5 s. A second layer makes it -1,
    // while the looping layer still makes the state 2.
    const uint32_t ml2 = load([&] {
        w::MultiLayerRecord m;
        m.id = newId();
        m.layers = {{idOf(loop), -1, 1, {}}, {idOf(once), -1, 1, {}}};
        return w::multiLayerBody(m);
    }());
    // In the expected values, state 1 ends by itself and 2 loops, length -1 means unknown, and
    // channel -2 means that no multitrack channel is involved.
    struct Case {
        const char* what;
        uint32_t resource;
        int32_t state;
        float length;
        int32_t channel;
    } cases[] = {
        {"silence", once, 1, 0.25f, -2},
        {"looping sample", loop, 2, 0.5f, -2},
        {"multitrack", mtt, 1, 0.1f, 4},
        {"looping sequence", seq, 2, 3.5f, 4},
        {"switch with a looping child", sw, 2, -1.0f, -2},
        {"random of silences", rnd, 1, -1.0f, -2},
        {"multilayer of one layer", ml, 2, 0.5f, -2},
        {"multilayer of two layers", ml2, 2, -1.0f, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SND_fn_lGetResourceState(c.resource), c.state);
        EXPECT_NEAR(SND_fn_fGetResourcePlayLength(c.resource), c.length, 1e-4);
        EXPECT_EQ(SND_fn_lGetResourceMTTChannel(c.resource), c.channel);
        uint32_t flags = 0;
        SND_fn_vGetResourceFlags(c.resource, &flags);
        // Only the top bit is checked, because it marks a failed query. The unknown index 9999
        // below sets it.
        EXPECT_EQ(flags & 0x80000000u, 0u);
    }
    VeskVector<uint32_t> modes;
    EXPECT_TRUE(SND_fn_bGetResourceTrackPositionModes(mtt, &modes));
    ASSERT_EQ(modes.GetCount(), 2u);
    EXPECT_EQ(modes[0], 1u);
    EXPECT_EQ(modes[1], 0u);
    VeskVector<uint32_t> mixed;
    EXPECT_FALSE(SND_fn_bGetResourceTrackPositionModes(seq, &mixed)) << "children with different track lists";
    uint32_t flags = 0;
    SND_fn_vGetResourceFlags(9999, &flags);
    EXPECT_EQ(flags, 0x80000000u);
    EXPECT_EQ(SND_fn_lGetResourceState(9999), 0);
    EXPECT_TRUE(SND_fn_bIsValidResourceType(1));
    EXPECT_TRUE(SND_fn_bIsValidResourceType(9));
    EXPECT_FALSE(SND_fn_bIsValidResourceType(0));
    EXPECT_FALSE(SND_fn_bIsValidResourceType(10));
}

TEST_F(Resources, ContainersThatHoldThemselvesStopAtTheNestingLimit) {
    // A sequence whose child is the sequence itself: the data makes a circle.
    const uint32_t id = newId();
    w::SequenceRecord s;
    s.id = id;
    s.children = {id};
    const uint32_t seq = load(w::sequenceBody(s));
    // Loading accepts the circle. It is noticed only when a start follows the children, and that
    // start must end with an error and without an entry.
    ASSERT_NE(seq, 0u);
    capture.clear();
    EXPECT_EQ(play(seq), SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("nests its children too deep"));
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    EXPECT_EQ(SND_fn_lGetResourceState(seq), 1) << "a sequence answers by its loop flag";
    uint32_t flags = 0;
    SND_fn_vGetResourceFlags(seq, &flags);
    // Unlike the state, the flags can't be answered for a circle, so the query reports failure
    // through the top bit.
    EXPECT_EQ(flags, 0x80000000u);
}

TEST_F(Resources, TransitionsTakeOnlyPlayablePartsAndCheckTheNext) {
    const uint32_t a = silence(1.0f), b = silence(1.0f);
    const uint32_t theme = load([&] {
        w::ThemeRecord t;
        t.id = newId();
        t.parts = {{idOf(a)}, {idOf(b)}};
        return w::themeBody(t);
    }());
    capture.clear();
    // Passes the theme as its own part. A theme is not a kind that a transition can play, so the
    // start is refused and no entry stays behind.
    EXPECT_EQ(SND_fn_lPlayTransitionResourceSnd(theme, theme, SND_k_ulNoResource, nullptr, 0, 0, nullptr, nullptr),
              SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("error 24"));
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    const SND_tdhResourceVoice h =
        SND_fn_lPlayTransitionResourceSnd(theme, a, SND_k_ulNoResource, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    EXPECT_EQ(SND_fn_pstResourceVoiceOf(h)->ulTransition, 1u);
    // The same call is made twice with the same arguments, before and after the unload of b. Only
    // the loaded state differs, so it alone decides the answer.
    EXPECT_TRUE(SND_fn_bSetNextTransition(h, b));
    SND_fn_vUnLoadResBinarySnd(SND_fn_pstGetBlockResource(b));
    capture.clear();
    EXPECT_FALSE(SND_fn_bSetNextTransition(h, b));
    EXPECT_TRUE(ErrorsContain("is not loaded"));
    SND_fn_vStopResourceVoice(h);
}

}  // namespace

namespace {

TEST_F(Resources, ContainersGiveBackTheirChildrenWhenUnloaded) {
    const uint32_t child = silence(0.5f);
    // Taken while the child is already loaded, so the checks compare against this count and not
    // against 0.
    const uint32_t before = fresh->refs(child);
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        uint32_t held;  // references the record takes on the child
    };
    w::ThemeRecord theme;
    theme.id = newId();
    theme.parts = {{idOf(child)}, {idOf(child)}};
    theme.outro = idOf(child);
    w::MultiLayerRecord layered;
    layered.id = newId();
    layered.layers = {{idOf(child), -1, 1, {}}};
    w::SwitchRecord sw;
    sw.id = newId();
    // The choices with 0 and 0xFFFFFFFF name no child and take no reference, so of three choices
    // only one counts.
    sw.choices = {{idOf(child), 1}, {0, 2}, {0xFFFFFFFFu, 3}};
    const Case cases[] = {
        {"theme with an outro", w::themeBody(theme), 3},
        {"multilayer", w::multiLayerBody(layered), 1},
        {"switch with empty choices", w::switchBody(sw), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t r = load(c.body);
        ASSERT_NE(r, 0u);
        EXPECT_EQ(fresh->refs(child), before + c.held);
        // The last handle in the fixture's list is the container just loaded; the child was loaded
        // earlier and stays loaded. The handle leaves the list once it is released, so the list
        // doesn't keep a handle that was given back.
        held.back().Unload();
        held.back().Release();
        held.pop_back();
        EXPECT_EQ(fresh->refs(child), before);
    }
}

}  // namespace
