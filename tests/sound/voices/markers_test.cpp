// Wave markers posted while voices play, and the locked entries: the engine
// version, buffer voice levels and their failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/detail/SNDvoiceentries.h"
#include "tests/sound/voices/VoicesTestKit.h"

using namespace voicekit;

namespace {

constexpr int32_t kKey = 77;
// Seconds to 16.16 fixed point, the fraction cut toward zero: 1.5 becomes 98304.
constexpr SndReal sec(double s) { return SndReal(s * 65536.0); }

// Registers one observer under kKey and makes one looping voice with five markers. A test drives
// the voice manager's marker calls and reads the result through posted(), which empties the
// observer, so each check sees only what came since the last one.
class MarkerTest : public VoicesTest {
protected:
    void SetUp() override {
        VoicesTest::SetUp();
        // Built in the sound heap with placement new. The fixture never deletes it itself;
        // TearDown only releases the observer maps.
        subject = new (SND_fn_pvMallocSnd(sizeof(CMultipleDataSubject<_SND_tdstWaveMarkerOccurence>)))
            CMultipleDataSubject<_SND_tdstWaveMarkerOccurence>();
        SND_fn_pGetWaveMarkerObservers()->InsertUnique(kKey, subject);
        // 100,000 samples at 44.1 kHz looping from 1.0 s.
        SampleSpec s;
        s.pcm.assign(100000, 0);
        s.looping = true;
        s.loopStart = 44100;
        // The data lasts 100,000 / 44,100, about 2.27 s, so "a" and "b" lie in the intro and "c",
        // "d" and "e" in the part that loops.
        s.markers = {{"a", 0.2f}, {"b", 0.8f}, {"c", 1.1f}, {"d", 1.5f}, {"e", 2.0f}};
        res = sample(s);
        voice = vm->CreateVoice(res, params2D());
        ASSERT_NE(voice, nullptr);
        table = SND_fn_stGetMarkerTable(res.GetObjectPtr());
        ASSERT_EQ(table.ulCount, 5u);
    }
    void TearDown() override {
        // A test that has already deleted the fixture's voice sets the pointer to null, which
        // keeps it from being deleted twice here.
        if (voice) vm->DeleteVoice(voice);
        SND_fn_vReleaseObserverMaps();
        VoicesTest::TearDown();
    }
    // The names posted since the last call.
    std::vector<std::string> posted() {
        std::vector<std::string> names;
        VeskVector<_SND_tdstWaveMarkerOccurence>* taken = subject->TakePending();
        // A null result means nothing is pending and reads as an empty list.
        if (!taken) return names;
        for (uint32_t i = 0; i < taken->GetCount(); ++i) {
            // A std::string must not be built from a null pointer, so a missing name gets a
            // visible text.
            names.push_back((*taken)[i].szName ? (*taken)[i].szName : "(null)");
            EXPECT_EQ((*taken)[i].ulValue, 5u);
        }
        // The vector taken is the caller's to release: its destructor is run by hand and then its
        // memory goes back to the sound heap, since plain delete would use another allocator.
        taken->~VeskVector<_SND_tdstWaveMarkerOccurence>();
        SND_fn_vFreeSnd(taken);
        return names;
    }

    CMultipleDataSubject<_SND_tdstWaveMarkerOccurence>* subject = nullptr;
    SND_tdhToolResource res;
    _SND_tdstVoice* voice = nullptr;
    SND_tdstMarkerTable table;
    // The key finds the observer; the 5 travels with each occurrence and is checked in posted().
    const SND_tdstWaveMarkerTarget target = {kKey, 5};
};

using Names = std::vector<std::string>;

TEST_F(MarkerTest, TheScanPostsWhatWasCrossedAndWrapsAtTheLoop) {
    // The steps share one scan, so each starts where the one before stopped and their order
    // matters. From 0.5 to 1.6 the scan crosses 0.8, 1.1 and 1.5. Then 1.2 is behind 1.6, which
    // means a wrap: 2.0 is posted on the way to the end, and from the loop start at 1.0 only 1.1
    // is reached.
    struct Step {
        double time;  // -1 restart, -2 end
        Names expected;
    } steps[] = {
        {0.5, {"a"}},
        {0.5, {}},
        {1.6, {"b", "c", "d"}},
        {1.2, {"e", "c"}},  // looped: to the end, then from the loop start
        {-1, {}},           // the scan restarts at 0
        {0.9, {"a", "b"}},
        {-2, {"c", "d", "e"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        EXPECT_EQ(vm->UpdateWaveMarkers(voice, sec(s.time), &target, table), 1);
        EXPECT_EQ(posted(), s.expected);
    }
}

TEST_F(MarkerTest, WindowsIncludeTheirEndsByMode) {
    // Markers at exactly 0.8 and 1.5 s, the window's two ends.
    struct Case {
        // The mode decides only about "b" and "d", which sit on the ends; "c" at 1.1 is inside in
        // all four. OpenLow leaves out the start and OpenHigh leaves out the end.
        uint32_t mode;
        Names expected;
    } cases[] = {
        {SND_k_ulWindowClosed, {"b", "c", "d"}},
        {SND_k_ulWindowOpen, {"c"}},
        {SND_k_ulWindowOpenLow, {"c", "d"}},
        {SND_k_ulWindowOpenHigh, {"b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The ends are the same float literals the markers were made from, so they compare exactly
        // equal.
        EXPECT_EQ(vm->PostWaveMarkers(0.8f, 1.5f, c.mode, &target, table), 1);
        EXPECT_EQ(posted(), c.expected);
    }
    EXPECT_EQ(vm->PostWaveMarkers(1.5f, 0.8f, SND_k_ulWindowClosed, &target, table), 0) << "start after end";
    EXPECT_EQ(posted(), Names{});
}

TEST_F(MarkerTest, KeyMinusOnePostsNothingAndLeavesTheScan) {
    ASSERT_EQ(vm->UpdateWaveMarkers(voice, sec(0.5), &target, table), 1);
    // Drains "a", so that the last check of the test sees only what the key of -1 let through.
    posted();
    const SND_tdstWaveMarkerTarget none = {-1, 5};
    EXPECT_EQ(vm->UpdateWaveMarkers(voice, sec(1.6), &none, table), 1);
    // The scan stays at 0.5 although the call asked for 1.6 and answered 1, so the markers between
    // are still ahead for the next real target. The window call below answers 0 for the same key.
    EXPECT_EQ(voice->rMarkerScan, sec(0.5));
    EXPECT_EQ(vm->PostWaveMarkers(0.0f, 3.0f, SND_k_ulWindowClosed, &none, table), 0);
    EXPECT_EQ(posted(), Names{});
}

TEST_F(MarkerTest, AMarkerWithoutAnObserverIsReportedAndDropped) {
    // Nothing is registered under 78. The window below holds "a", so there is a marker to report,
    // and the call still answers 1.
    const SND_tdstWaveMarkerTarget stranger = {kKey + 1, 5};
    EXPECT_EQ(vm->PostWaveMarkers(0.0f, 0.5f, SND_k_ulWindowClosed, &stranger, table), 1);
    EXPECT_TRUE(ErrorsContain("Wave Marker detected but no Wave Marker callback defined."));
    EXPECT_EQ(posted(), Names{});
}

TEST_F(MarkerTest, BackwardsOnAResourceThatDoesNotLoopFails) {
    SampleSpec s;
    s.pcm.assign(44100, 0);
    s.markers = {{"x", 0.5f}};
    const SND_tdhToolResource once = sample(s);
    _SND_tdstVoice* v = vm->CreateVoice(once, params2D());
    ASSERT_NE(v, nullptr);
    const SND_tdstMarkerTable t = SND_fn_stGetMarkerTable(once.GetObjectPtr());
    EXPECT_EQ(vm->UpdateWaveMarkers(v, sec(0.7), &target, t), 1);
    // Going from 0.7 back to 0.3 would be a wrap on a looping resource; without a loop it is an
    // error and the call answers 0.
    EXPECT_EQ(vm->UpdateWaveMarkers(v, sec(0.3), &target, t), 0);
    vm->DeleteVoice(v);
}

TEST_F(MarkerTest, APlayingLoopPostsItsMarkersThroughItsPolls) {
    // The test needs a voice that really plays, so the fixture's voice goes first and its pointer
    // is cleared for TearDown.
    vm->DeleteVoice(voice);
    voice = nullptr;
    _SoundParam p = params2D();
    p.lTypeId = kKey;
    p.ulSoundObject = 5;
    _SND_tdstVoice* v = vm->PlayVoice(res, p, 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    Names all;
    // Collecting after each poll keeps the names in the order they were crossed. The 400 ticks
    // make four seconds, 10 ms each.
    for (int i = 0; i < 400; ++i) {
        tick();
        ASSERT_EQ(vm->PollVoice(v, &target), 1);
        const Names n = posted();
        all.insert(all.end(), n.begin(), n.end());
    }
    // Four seconds: a, b, c, d, e, then the loop part again.
    ASSERT_GE(all.size(), 7u);
    // The data ends at 2.27 s and play goes on from 1.0 s, so "c" and "d" return after about 2.37
    // and 2.77 s of play, while "a" and "b" do not. Only seven names are compared because "e" is
    // due again at about 3.27 s, before the loop of ticks ends.
    EXPECT_EQ(Names(all.begin(), all.begin() + 7), (Names{"a", "b", "c", "d", "e", "c", "d"}));
    vm->StopVoice(v);
}

TEST_F(MarkerTest, APositionPastTheFixedPointRangeSaturates) {
    // A slow record: 100,000 samples at 1 Hz. Played from just below
    // 32,768 s (the 16.16 limit), its position passes the limit; the polls
    // keep answering and the marker time saturates instead of overflowing.
    SampleSpec s;
    s.pcm.assign(100000, 0);
    // At 1 Hz the 100,000 samples last 100,000 s, far past the limit, and the three seconds played
    // stay well short of the marker.
    s.rate = 1;
    s.markers = {{"late", 40000.0f}};
    SND_tdhToolResource slow = sample(s);
    _SoundParam p = params2D();
    p.lTypeId = kKey;
    p.ulSoundObject = 5;
    _SND_tdstVoice* v = vm->PlayVoice(slow, p, 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    // 32767.5 in 16.16 is 2147450880, which still fits a signed 32-bit value; half a second more
    // does not.
    vm->SetVoicePosition(v, sec(32767.5));
    float last = 0.0f;
    for (int i = 0; i < 300; ++i) {
        tick();
        ASSERT_EQ(vm->PollVoice(v, &target), 1);
        last = vm->GetVoicePosition(v);
    }
    EXPECT_GT(last, 32768.0f) << "the voice played past the limit";
    EXPECT_EQ(posted(), Names{}) << "no marker lies before 40,000 s";
    vm->StopVoice(v);
}

TEST_F(MarkerTest, LoopStartInSeconds) {
    // Sample 44,100 at 44.1 kHz is exactly 1.0 in 16.16. Without a voice the answer is -1.0.
    EXPECT_EQ(vm->GetLoopStart(voice), SND_k_rOne);
    EXPECT_EQ(vm->GetLoopStart(nullptr), -SND_k_rOne);
}

TEST(VersionText, ReadsMajorMinorAndPatch) {
    // A number counts for major or minor only when a dot follows it, so "27" gives 0 and "3.4"
    // gives 3 and 0. Text after the patch digits is ignored, and an empty part reads as 0. A major
    // number too large for 32 bits is held at the maximum and the rest reads as 0.
    struct Case {
        const char* text;
        int32_t major, minor, patch;
    } cases[] = {
        {"27.2.0", 27, 2, 0}, {"27", 0, 0, 0},          {"", 0, 0, 0},         {"3.4", 3, 0, 0},
        {"1.-2.3x", 1, -2, 3}, {".5.6", 0, 5, 6},       {"12345678901234.5.6", 2147483647, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 9, which no case expects, shows up an output that was left unwritten.
        int32_t a = 9, b = 9, d = 9;
        SND_fn_vReadVersionText(c.text, &a, &b, &d);
        EXPECT_EQ(a, c.major);
        EXPECT_EQ(b, c.minor);
        EXPECT_EQ(d, c.patch);
    }
    int32_t a, b, d;
    SND_fn_vGetVersion(&a, &b, &d);
    EXPECT_EQ(a, 27);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(d, 0);
}

TEST(VersionText, ATextStartingWithMIsReportedAndReadAllTheSame) {
    kit::DbgCapture capture;
    int32_t a, b, d;
    SND_fn_vReadVersionText("M1.2.3", &a, &b, &d);
    // The report is only a trace line and does not stop the reading: minor and patch still come
    // out as 2 and 3.
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Sound engine version cannot begin with the character 'M'."));
    EXPECT_EQ(a, 0);  // "M1" reads as no digits
    EXPECT_EQ(b, 2);
    EXPECT_EQ(d, 3);
}

TEST(BufferVoiceLevels, BecomeTwoDimensionalSoundParameters) {
    // Levels turn into 16.16 with the fraction cut off: -6.5 gives -425984, and -0.00001 times
    // 65536 is about -0.66, which becomes 0 and not -1.
    struct Case {
        bool given;
        float pitch, volume;
        uint8_t pan;
        SndReal rPitch, rVolume;
        uint8_t ucPan;
    } cases[] = {
        {true, 1.5f, -6.5f, 10, 0x18000, -425984, 10},
        {true, 1.0f, 3.0f, 127, 0x10000, 3 * 65536, 127},  // not clamped
        {true, -0.00001f, -0.00001f, 0, 0, 0, 0},           // toward zero
        {false, 0, 0, 0, 0x10000, 0, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        const SND_tdstBufferVoiceParams levels = {c.pitch, c.volume, c.pan};
        // Without levels a null pointer goes in, and the defaults come back: pitch 1.0, volume 0
        // and pan 64.
        const _SoundParam p = SND_fn_stBufferVoiceSoundParam(c.given ? &levels : nullptr);
        EXPECT_EQ(p.rPitch, c.rPitch);
        EXPECT_EQ(p.rVolume, c.rVolume);
        EXPECT_EQ(p.ucPan, c.ucPan);
        EXPECT_EQ(p.ucFlags, SND_k_ucParam2D);
    }
}

// Calls the free functions that work on the global voice manager. The base fixture starts no
// manager of its own, and TearDown destroys the global one before the base cleans up.
class LockedEntryTest : public VoicesTest {
protected:
    // Must be set before SetUp runs, since the base fixture's SetUp is called first there.
    LockedEntryTest() { startManager = false; }
    void SetUp() override {
        VoicesTest::SetUp();
        SND_fn_vFillVoiceServices(&SND_g_stCoreServices);
    }
    void TearDown() override {
        SND_fn_vDestroyVoiceManager();
        VoicesTest::TearDown();
    }
};

TEST_F(LockedEntryTest, FailuresAnswerMinusOneAndClearTheOutSize) {
    // Starts at a value other than 0, so the check below proves that the failed call cleared it.
    uint32_t size = 1234;
    const SND_tdstAudioFormat f = {4, 1, 22050};
    EXPECT_EQ(SND_fn_lCreateBufferVoice(&f, nullptr, nullptr, &size), -1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(SND_fn_lFlushAndEndBufferVoice(12345), -1);
    EXPECT_EQ(SND_fn_lQueueBufferVoiceEnd(-7), -1);
    EXPECT_FLOAT_EQ(SND_fn_fGetBufferVoicePosition(3), -1.0f);
    // An unknown channel name answers -2, unlike the -1 of the buffer voice calls above.
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromMTTChannelName("no such channel"), -2);
    EXPECT_EQ(SND_fn_lGetAudioMode(), 1);
}

// The two return different values so that their bodies differ; a linker that folds equal functions
// could otherwise give both one address, and the test could not tell them apart.
int32_t markersBusA(int32_t, float*) { return 1; }
int32_t markersBusB(int32_t, float*) { return 2; }

TEST_F(LockedEntryTest, BothUserBusSettersSetTheOneField) {
    CVoiceManager* manager = SND_fn_pGetVoiceManager();
    ASSERT_NE(manager, nullptr);
    SND_fn_vSetRetUserBusCallBack(markersBusA);
    EXPECT_EQ(manager->GetRetUserBusCallBack(), &markersBusA);
    // The second setter replaces what the first one stored, which shows that both write the field
    // the getter reads.
    SND_fn_vSetPositionCallback(markersBusB);
    EXPECT_EQ(manager->GetRetUserBusCallBack(), &markersBusB);
}

TEST_F(LockedEntryTest, TheCoresVoiceCallsReachTheVoiceManager) {
    CVoiceManager* manager = SND_fn_pGetVoiceManager();
    ASSERT_NE(manager, nullptr);
    // Turned off before Init, so no mixer thread moves the voice between the two position reads
    // compared below.
    manager->SetMixerThread(false);
    ASSERT_EQ(manager->Init(rendererkit::kStereo44, window), 0);
    EXPECT_EQ(SND_fn_lGetNumberOfVoices(), int32_t(SND_k_ulDefaultAudibleVoices));
    // The count lives in the options file; 0 there is reported.
    SND_fn_vSetNumberOfVoices(12);
    // The locked and the plain getter read the same count.
    EXPECT_EQ(SND_fn_lGetNumberOfVoicesLocked(), 12);
    SND_fn_vSetNumberOfVoices(0);
    EXPECT_EQ(SND_fn_lGetNumberOfVoices(), 0);
    EXPECT_TRUE(ErrorsContain("Number of voices is set to \"0\" in your .ini file!"));
    // The count was left at 0, so the default is put back before a voice is played.
    SND_fn_vSetNumberOfVoices(SND_k_ulDefaultAudibleVoices);
    SampleSpec s;
    s.pcm = sine(1000, 8000, 44100, 44100);
    _SND_tdstVoice* v = manager->PlayVoice(sample(s), params2D(), 0, 0, SND_EffectChainDesc());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(SND_fn_lPlayVoiceOfResource(v), 1);
    EXPECT_FLOAT_EQ(SND_fn_fGetVoicePositionOfResource(v), manager->GetVoicePosition(v));
    // A pointer that names no voice changes nothing.
    _SND_tdstVoice stranger{};
    SND_fn_vStopVoiceOfResource(&stranger);
    // Still one voice: the pointer was not found among the playing ones and was passed over.
    EXPECT_EQ(manager->GetVoiceCount(), 1u);
    SND_fn_vStopVoiceOfResource(v);
    EXPECT_EQ(manager->GetVoiceCount(), 0u);
    manager->DesInit();
}

}  // namespace
