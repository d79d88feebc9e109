// Events started by type on the voice manager and the DirectSound renderer:
// resource starts and their fade-in, the extra-value rules, stop-and-go,
// switch and multi events and their failures, the description, the stops
// when what an event depends on is unloaded, and synthesis contact events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound/events/detail/SND_Events.h"
#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/voices/SNDvoicemanager.h"
#include "tests/sound/events/EventsTestKit.h"

using namespace eventskit;

namespace {

constexpr uint32_t kEvtNone = 0xFFFFFFFFu;
constexpr uint32_t evtSnd(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0)); }

class EventStart : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        // References resolve through the object manager in an atomic project.
        project = std::make_unique<soundcorekit::AtomicProject>();
        ASSERT_TRUE(project->ok);
        const SND_tdstSoundObjectTypeCallbacks stCallbacks = {};
        type = SND_fn_lAddSoundObjectType(&stCallbacks, nullptr);
        ASSERT_EQ(type, 1);
    }
    void TearDown() override {
        EventsTest::TearDown();
        project.reset();
    }

    // A one-second 440 Hz sample resource: its atomic id.
    uint32_t tone() {
        voicekit::SampleSpec s;
        s.pcm = voicekit::sine(440, 8000, 44100, 44100);
        const uint32_t id = 0x20000000u + nextId;
        sample(s);
        return id;
    }
    // A play event of kind 1 (or an extra kind) on a resource.
    SND_tdhEventRef play(uint32_t resource, uint32_t kind = 1,
                         std::vector<std::pair<uint32_t, uint32_t>> words = {}) {
        EventSpec e(kind);
        e.words = {{8, resource}, {SND_k_ulEventDoppler, 1}, {SND_k_ulEvent3D, 0}};
        // No roll-off of its own.
        const uint32_t rollOff = kind == 1 ? 28 : 24;
        for (uint32_t i = 0; i < 4; ++i) e.words.push_back({rollOff + 4 * i, 0xC0000000u});  // -2.0f
        if (kind == 1) e.words.push_back({16, 0x3F800000u});                               // pitch factor 1.0
        e.words.insert(e.words.end(), words.begin(), words.end());
        return event(e);
    }

    // Starts as the send does, and lists what it made.
    bool start(const SND_tdhEventRef& hEvent, SND_tdstSoundRequest** ppOut = nullptr, float fFadeIn = 0.0f) {
        SND_ThreadSndLock oLock;
        SND_tdstSoundRequest* pRequest = nullptr;
        const bool bOk = SND_fn_bStartSoundEvent(-1, 42, type, hEvent, 0, fFadeIn, 0, SND_k_ulNoThemeStart, 0,
                                                 nullptr, &pRequest);
        if (pRequest) SND_fn_vInsertSoundRequest(pRequest);
        if (ppOut) *ppOut = pRequest;
        return bOk;
    }
    static uint32_t listed() {
        SND_ThreadSndLock oLock;
        return SND_fn_pGetRequestList()->ulCount;
    }

    int32_t type = -1;
    std::unique_ptr<soundcorekit::AtomicProject> project;
};

}  // namespace

TEST_F(EventStart, FailuresLeaveNoRequest) {
    const SND_tdhEventRef hUnloadedResource = play(kEvtNone);
    const SND_tdhEventRef hLoaded = play(tone());
    EventSpec multi(12);
    multi.words = {{SND_k_ulEventK12List, 0}, {SND_k_ulEventK12Count, 2}};
    multi.data = sndcorewrite::words({idOf(hLoaded), 0x10000999u});  // the second was never loaded
    const SND_tdhEventRef hMulti = event(multi);
    EventSpec stopNGo(4);
    stopNGo.words = {{8, kEvtNone}, {12, kEvtNone}, {16, 0}};  // go at once, to an unloaded go event
    const SND_tdhEventRef hStopNGo = event(stopNGo);

    struct Case {
        const char* szName;
        const SND_tdhEventRef* pEvent;
        const char* szReport;
    };
    const Case aCases[] = {
        {"unloaded resource", &hUnloadedResource, "references an unloaded resource"},
        {"multi with an unloaded event", &hMulti, "trying to play an unloaded sound event"},
        {"stop-and-go to an unloaded go event", &hStopNGo, "event is not loaded"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        trace.clear();
        SND_tdstSoundRequest* pRequest = nullptr;
        EXPECT_FALSE(start(*c.pEvent, &pRequest));
        EXPECT_EQ(pRequest, nullptr);
        EXPECT_EQ(listed(), 0u);
        EXPECT_TRUE(reported(c.szReport));
    }
}

// A fade-in on a voice that has not started yet waits, silent, for it.
TEST_F(EventStart, FadeInWaitsForItsVoice) {
    const SND_tdhEventRef hEvent = play(tone());
    SND_tdstSoundRequest* pRequest = nullptr;
    ASSERT_TRUE(start(hEvent, &pRequest, 1.0f));
    ASSERT_NE(pRequest, nullptr);
    EXPECT_EQ(pRequest->stVoice.stFadeIn.rDuration, SndReal(65536));
    EXPECT_NE(pRequest->stVoice.stFadeIn.hTimer, SND_k_hNoTimer);
    EXPECT_EQ(pRequest->stVoice.stFadeIn.ulWaitingForVoice, 1u);
    EXPECT_EQ(pRequest->stParam.rVolume, SND_k_rResourceVolumeFloor);
    // Without a fade-in the request starts at its level.
    SND_tdstSoundRequest* pPlain = nullptr;
    ASSERT_TRUE(start(hEvent, &pPlain));
    EXPECT_EQ(pPlain->stVoice.stFadeIn.hTimer, SND_k_hNoTimer);
    EXPECT_EQ(pPlain->stParam.rVolume, 0);
}

// The extra rules with the default callbacks (the value read is 0): the
// result is the coefficient B alone.
TEST_F(EventStart, ExtraValueRules) {
    struct Case {
        uint32_t kind;
        double b;
        SndReal pitch;
        SndReal volume;
        int pan;  // -1: not set
        bool report;
    };
    const Case aCases[] = {
        {5, 2.0, SndReal(2 * 65536), 0, -1, false},
        {5, -1.0, SND_k_rOne, 0, -1, true},     // at or below 0: back to 1.0
        {5, 0.0, SND_k_rOne, 0, -1, true},
        {6, 3.0, SND_k_rOne, 0, -1, false},     // above 0 dB: ignored
        {6, -6.0, SND_k_rOne, SndReal(-6 * 65536), -1, false},
        {6, -100.0, SND_k_rOne, SND_k_rResourceVolumeFloor, -1, false},
        {7, 200.0, SND_k_rOne, 0, 128, false},  // clamped to 0..128
        {7, -5.0, SND_k_rOne, 0, 0, false},
        {7, 30.7, SND_k_rOne, 0, 30, false},
    };
    const uint32_t resource = tone();
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " b " << c.b);
        trace.clear();
        const SND_tdhEventRef hEvent = play(resource, c.kind, {{12, 0}, {16, evtSnd(c.b)}, {20, 0}});
        SND_tdstSoundRequest* pRequest = nullptr;
        ASSERT_TRUE(start(hEvent, &pRequest));
        EXPECT_EQ(pRequest->stParam.rPitch, c.pitch);
        EXPECT_EQ(pRequest->stParam.rVolume, c.volume);
        if (c.pan >= 0) {
            EXPECT_EQ(pRequest->stParam.ucPan, c.pan);
            EXPECT_TRUE(pRequest->stParam.ucFlags & SND_k_ucParam2D);
        }
        EXPECT_EQ(reported("resulting pitch of the Extra_Pitch"), c.report);
    }
}

TEST_F(EventStart, StopAndGoWithNothingToStopGoesAtOnce) {
    const SND_tdhEventRef hGo = play(tone());
    const SND_tdhEventRef hOther = play(tone());
    EventSpec e(4);
    e.words = {{8, idOf(hOther)}, {12, idOf(hGo)}, {16, evtSnd(1.0)}};
    const SND_tdhEventRef hStopNGo = event(e);
    SND_tdstSoundRequest* pRequest = nullptr;
    ASSERT_TRUE(start(hStopNGo, &pRequest));
    ASSERT_NE(pRequest, nullptr);
    EXPECT_EQ(pRequest->stWaitList.ulCount, 0u);
    ASSERT_NE(pRequest->pSubRequest, nullptr);
    EXPECT_EQ(pRequest->pSubRequest->hEvent.GetIndex(), hGo.GetIndex());
}

// A stop-and-go with something to stop waits for it, and the stopped request
// is on its way out with the release time.
TEST_F(EventStart, StopAndGoWaitsForWhatItStops) {
    const SND_tdhEventRef hGo = play(tone());
    const SND_tdhEventRef hPlaying = play(tone());
    SND_tdstSoundRequest* pPlaying = nullptr;
    ASSERT_TRUE(start(hPlaying, &pPlaying));
    EventSpec e(4);
    e.words = {{8, idOf(hPlaying)}, {12, idOf(hGo)}, {16, evtSnd(1.0)}};
    SND_tdstSoundRequest* pRequest = nullptr;
    ASSERT_TRUE(start(event(e), &pRequest));
    ASSERT_EQ(pRequest->stWaitList.ulCount, 1u);
    EXPECT_EQ(pRequest->stWaitList.pFirst->lRequestId, pPlaying->lRequestId);
    EXPECT_EQ(pRequest->pSubRequest, nullptr);
}

TEST_F(EventStart, SwitchChoosesByValueOrDefault) {
    const SND_tdhEventRef hA = play(tone());
    const SND_tdhEventRef hDefault = play(tone());
    struct Case {
        int32_t entryValue;      // the entry's value; the default callback answers 0
        bool entryLoaded;
        bool ok;
        const SND_tdhEventRef* pChosen;
    };
    const Case aCases[] = {
        {0, true, true, &hA},
        {5, true, true, &hDefault},
        {0, false, false, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.entryValue * 10 + c.entryLoaded);
        trace.clear();
        EventSpec e(11);
        e.words = {{12, 3}, {SND_k_ulEventK11Event, idOf(hDefault)}, {SND_k_ulEventK11List, 0},
                   {SND_k_ulEventK11Count, 1}};
        e.data = sndcorewrite::words({c.entryLoaded ? idOf(hA) : 0x10000777u, 0, uint32_t(c.entryValue)});
        SND_tdstSoundRequest* pRequest = nullptr;
        EXPECT_EQ(start(event(e), &pRequest), c.ok);
        if (!c.ok) {
            EXPECT_EQ(pRequest, nullptr);
            EXPECT_TRUE(reported("trying to play an unloaded sound event"));
            continue;
        }
        ASSERT_NE(pRequest, nullptr);
        ASSERT_NE(pRequest->pSubRequest, nullptr);
        EXPECT_EQ(pRequest->pSubRequest->hEvent.GetIndex(), c.pChosen->GetIndex());
        SND_ThreadSndLock oLock;
        SND_fn_vDestroySoundRequest(pRequest);
    }
}

TEST_F(EventStart, MultiStartsEveryListedEvent) {
    const SND_tdhEventRef hA = play(tone());
    const SND_tdhEventRef hB = play(tone());
    EventSpec e(12);
    e.words = {{SND_k_ulEventK12List, 0}, {SND_k_ulEventK12Count, 2}};
    e.data = sndcorewrite::words({idOf(hA), idOf(hB)});
    SND_tdstSoundRequest* pRequest = nullptr;
    ASSERT_TRUE(start(event(e), &pRequest));
    ASSERT_EQ(pRequest->stChildren.ulCount, 2u);
    EXPECT_EQ(pRequest->stChildren.pFirst->hEvent.GetIndex(), hA.GetIndex());
    EXPECT_EQ(pRequest->stChildren.pLast->hEvent.GetIndex(), hB.GetIndex());
    EXPECT_EQ(listed(), 1u);
}

TEST_F(EventStart, Description) {
    const SND_tdhEventRef hPlay = play(tone());
    EventSpec stop(3);
    const SND_tdhEventRef hStop = event(stop);
    SND_tdhEventRef hNone;
    struct Case {
        const SND_tdhEventRef* pEvent;
        uint32_t kind, state, spatial;
        int32_t channel;
        bool report;
    };
    const Case aCases[] = {
        {&hNone, 1, 0, 0, -2, true},  // not loaded: the defaults, reported
        {&hPlay, 2, 1, 2, -2, false},  // a loaded 2D sample playing once: no multitrack channel
        {&hStop, 4, 0, 0x80000000u, -2, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.kind);
        trace.clear();
        SND_tdstEventDescription d = {};
        d.ulRequestMask = SND_k_ulDescKind | SND_k_ulDescState | SND_k_ulDescSpatial | SND_k_ulDescChannel;
        SND_fn_bGetSoundEventDescription(*c.pEvent, &d);
        EXPECT_EQ(d.ulKind, c.kind);
        EXPECT_EQ(d.ulState, c.state);
        if (!c.report) {
            EXPECT_EQ(d.ulSpatial, c.spatial);
        }
        EXPECT_EQ(d.lChannel, c.channel);
        EXPECT_EQ(reported("pstEventDesc is invalid"), c.report);
    }
}

// Unloading what a playing request depends on stops it at once: reported
// unless silent; requests of other resources play on.
TEST_F(EventStart, StopsWhenWhatItDependsOnIsUnloaded) {
    const uint32_t resource = tone();
    const uint32_t other = tone();
    const SND_tdhEventRef hEvent = play(resource);
    const SND_tdhEventRef hOther = play(other);
    for (bool bSilent : {false, true}) {
        SCOPED_TRACE(bSilent);
        trace.clear();
        ASSERT_TRUE(start(hEvent));
        ASSERT_TRUE(start(hOther));
        {
            SND_ThreadSndLock oLock;
            SND_fn_vStopEventsUsingAtomicObject(resource, bSilent);
        }
        EXPECT_EQ(listed(), 1u);
        EXPECT_EQ(reported("needed to be stopped because atomic object"), !bSilent);
        SND_fn_vStopEventBeforeUnloadSound(hOther);
        EXPECT_EQ(listed(), 0u);
        EXPECT_TRUE(reported("needed to be stopped because it is being unloaded"));
    }
}

// The types that leave no request: stops, the effect and the volume fade.
TEST_F(EventStart, TypesThatLeaveNoRequest) {
    const SND_tdhEventRef hA = play(tone());
    const SND_tdhEventRef hB = play(tone());
    EventSpec stopA(2, {{8, 0}, {12, 0}});
    stopA.words[0].second = idOf(hA);
    const SND_tdhEventRef hStopA = event(stopA);
    const SND_tdhEventRef hStopAll = event(EventSpec(3, {{8, 0}, {12, 0}}));
    const SND_tdhEventRef hStopNothing = event(EventSpec(2, {{8, kEvtNone}, {12, 0}}));
    struct Case {
        const char* szName;
        const SND_tdhEventRef* pStop;
        uint32_t ulLeftOfA, ulLeftOfB;
    };
    const Case aCases[] = {
        {"stop one event", &hStopA, 0, 1},
        {"stop all", &hStopAll, 0, 0},
        {"stop of an event that is not there", &hStopNothing, 2, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        SND_tdstSoundRequest* pA1 = nullptr;
        SND_tdstSoundRequest* pA2 = nullptr;
        SND_tdstSoundRequest* pB = nullptr;
        ASSERT_TRUE(start(hA, &pA1));
        ASSERT_TRUE(start(hA, &pA2));
        ASSERT_TRUE(start(hB, &pB));
        const int32_t a_lIds[3] = {pA1->lRequestId, pA2->lRequestId, pB->lRequestId};
        SND_tdstSoundRequest* pNone = nullptr;
        EXPECT_TRUE(start(*c.pStop, &pNone));
        EXPECT_EQ(pNone, nullptr);
        SND_ThreadSndLock oLock;
        // A release of 0 ends them at once.
        EXPECT_EQ((SND_fn_pFindRequest(a_lIds[0]) ? 1u : 0u) + (SND_fn_pFindRequest(a_lIds[1]) ? 1u : 0u),
                  c.ulLeftOfA);
        EXPECT_EQ(SND_fn_pFindRequest(a_lIds[2]) ? 1u : 0u, c.ulLeftOfB);
        while (SND_tdstSoundRequest* p = SND_fn_pGetRequestList()->pFirst) SND_fn_vDestroySoundRequest(p);
    }

    // The volume event: the type's or the object's level, at once with the
    // project's default fade time of 0.
    const SND_tdhEventRef hTypeLevel =
        event(EventSpec(10, {{8, 1}, {12, evtSnd(-12.0)}, {16, evtSnd(-1.0)}, {24, kEvtNone}}));
    const SND_tdhEventRef hObjectLevel = event(EventSpec(10, {{8, 0}, {12, evtSnd(-6.0)}, {16, 0}, {24, kEvtNone}}));
    EXPECT_TRUE(start(hTypeLevel));
    EXPECT_TRUE(start(hObjectLevel));
    {
        SND_ThreadSndLock oLock;
        EXPECT_EQ(SND_fn_rGetTypeVolume(type, 1), SndReal(-12 * 65536));
        EXPECT_EQ(SND_fn_rGetObjectVolume(42, type, 1), SndReal(-6 * 65536));
    }
    EXPECT_EQ(listed(), 0u);
}

TEST_F(EventStart, QueriesByType) {
    const SND_tdhEventRef hPlay = play(tone());
    const SND_tdhEventRef hStop = event(EventSpec(3));
    SND_tdhEventRef hNone;
    // Length: the resource's for a resource event, -1 otherwise.
    EXPECT_NEAR(SND_fn_fGetLengthSoundEvent(hPlay), 1.0f, 0.001f);
    EXPECT_EQ(SND_fn_fGetLengthSoundEvent(hStop), -1.0f);
    EXPECT_EQ(SND_fn_fGetLengthSoundEvent(hNone), -1.0f);
    // The first listed request that plays the event.
    EXPECT_EQ(SND_fn_lGetLatestPlayingSoundRequest(hPlay), -1);
    SND_tdstSoundRequest* pFirst = nullptr;
    ASSERT_TRUE(start(hPlay, &pFirst));
    ASSERT_TRUE(start(hPlay));
    EXPECT_EQ(SND_fn_lGetLatestPlayingSoundRequest(hPlay), pFirst->lRequestId);
    EXPECT_EQ(SND_fn_lGetLatestPlayingSoundRequest(hNone), -1);
    // Track position modes: a stop event has none.
    uint32_t a_ulModes[4] = {};
    uint32_t ulCount = 99;
    EXPECT_FALSE(SND_fn_bGetEventTrackPositionModes(hStop, 4, a_ulModes, &ulCount));
    EXPECT_EQ(ulCount, 0u);
}

// The play list: the events an event plays, gathered through its sub-events
// (listed events of a multi, the go event of a stop-and-go), by editor id.
TEST_F(EventStart, PlayListGathersTheElementsOfSubEvents) {
    const SND_tdhEventRef hA = play(tone()), hB = play(tone()), hC = play(tone());
    const auto multi = [&](const std::vector<uint32_t>& ids) {
        EventSpec e(12, {{SND_k_ulEventK12List, 0}, {SND_k_ulEventK12Count, uint32_t(ids.size())}});
        e.data = sndcorewrite::words(ids);
        return event(e);
    };
    const SND_tdhEventRef hStop = event(EventSpec(3));
    const SND_tdhEventRef hVolume = event(EventSpec(10, {{8, 1}, {12, 0}, {16, 0}, {24, kEvtNone}}));
    const SND_tdhEventRef hInner = multi({idOf(hB), idOf(hVolume), idOf(hC)});
    const SND_tdhEventRef hOuter = multi({idOf(hA), idOf(hInner), idOf(hStop)});
    EventSpec stopNGo(4, {{8, kEvtNone}, {16, 0}});
    stopNGo.words.push_back({12, idOf(hInner)});
    const SND_tdhEventRef hStopNGo = event(stopNGo);
    EventSpec sw(11, {{12, 3}, {SND_k_ulEventK11Event, idOf(hB)}, {SND_k_ulEventK11List, 0}, {SND_k_ulEventK11Count, 1}});
    sw.data = sndcorewrite::words({idOf(hA), 0, 0});
    const SND_tdhEventRef hSwitch = event(sw);
    const SND_tdhEventRef hEmpty = multi({});
    const SND_tdhEventRef hMissing = multi({idOf(hA), 0x10000999u});
    SND_tdhEventRef hNone;
    const auto editor = [](const SND_tdhEventRef& h) { return SND_fn_ulGetEditorIdFromAtomicId(idOf(h)); };

    struct Case {
        const char* szName;
        const SND_tdhEventRef* pEvent;
        uint32_t ulMax;
        bool bOk;
        std::vector<uint32_t> ids;
    };
    const Case aCases[] = {
        {"a play event is its own element", &hA, 16, true, {editor(hA)}},
        {"nested multis, in order; stop and volume events play nothing", &hOuter, 16, true,
         {editor(hA), editor(hB), editor(hC)}},
        {"a stop-and-go gives its go event's elements", &hStopNGo, 16, true, {editor(hB), editor(hC)}},
        {"a switch plays one entry: it is one element", &hSwitch, 16, true, {editor(hSwitch)}},
        {"more elements than the maximum: cut short and refused", &hOuter, 2, false, {editor(hA), editor(hB)}},
        {"an event that plays nothing", &hStop, 16, false, {}},
        {"a multi that lists nothing", &hEmpty, 16, false, {}},
        {"a listed event that is not loaded", &hMissing, 16, false, {}},
        {"no event", &hNone, 16, false, {}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        uint32_t a_ulIds[16];
        std::fill(std::begin(a_ulIds), std::end(a_ulIds), 0xABCDu);
        uint32_t ulCount = 99;
        EXPECT_EQ(SND_fn_bGetEventPlayList(*c.pEvent, c.ulMax, a_ulIds, &ulCount), c.bOk);
        ASSERT_EQ(ulCount, c.ids.size());
        for (uint32_t i = 0; i < ulCount; ++i) EXPECT_EQ(a_ulIds[i], c.ids[i]) << i;
        // Nothing is written past the count.
        for (uint32_t i = ulCount; i < 16; ++i) EXPECT_EQ(a_ulIds[i], 0xABCDu) << i;
    }
}

// Events that name each other in a loop (damaged data) are walked to a bound,
// not for ever.
TEST_F(EventStart, ALoopOfEventsEndsTheWalk) {
    // A stop-and-go whose go event is itself.
    EventSpec e(4, {{8, kEvtNone}, {16, 0}});
    const uint32_t self = sndcorewrite::kEvent + nextId;  // the id event() gives it
    e.words.push_back({12, self});
    const SND_tdhEventRef hLoop = event(e);
    ASSERT_EQ(idOf(hLoop), self);
    SND_tdstEventDescription d = {};
    d.ulRequestMask = SND_k_ulDescState | SND_k_ulDescFlags;
    SND_fn_bGetSoundEventDescription(hLoop, &d);
    EXPECT_EQ(d.ulState, 0u);
    EXPECT_TRUE(d.ulFlags & 0x80000000u);
    uint32_t ulCount = 0;
    EXPECT_FALSE(SND_fn_bGetEventTrackPositionModes(hLoop, 0, nullptr, &ulCount));
    uint32_t a_ulIds[16] = {};
    EXPECT_FALSE(SND_fn_bGetEventPlayList(hLoop, 16, a_ulIds, &ulCount));
    // Its start nests to the bound, fails and leaves nothing behind.
    EXPECT_FALSE(start(hLoop));
    EXPECT_EQ(listed(), 0u);
    EXPECT_TRUE(reported("nest too deep"));
}

namespace {
int32_t evtSwitchValue(SND_tdhSoundObject, int32_t lSwitch) { return lSwitch * 10; }
float evtGameParam(SND_tdhSoundObject, uint32_t ulIndex) { return float(ulIndex) + 0.5f; }
bool evtGameFlag(SND_tdhSoundObject, uint32_t ulIndex) { return ulIndex % 2 == 1; }
}  // namespace

// The rules read what the event's masks ask of the object, and the event's
// own roll-off, Doppler and 3D flags reach the block.
TEST_F(EventStart, PerFrameRulesReadTheObject) {
    SND_tdstSoundObjectTypeCallbacks stCallbacks = {};
    stCallbacks.pfn_lGetSwitchValue = &evtSwitchValue;
    stCallbacks.pfn_fGetGameParam = &evtGameParam;
    stCallbacks.pfn_bGetGameFlag = &evtGameFlag;
    SND_fn_vSetRetInfoSoundObjectType(type, &stCallbacks);
    const SND_tdhEventRef hEvent = play(tone(), 1,
                                        {{SND_k_ulEventSwitchValues, 1},
                                         {SND_k_ulEventFirstSwitchMask, (1u << 1) | (1u << 3)},
                                         {SND_k_ulEventSwitchMask, 1u << 2},
                                         {SND_k_ulEventGameParamMask, (1u << 0) | (1u << 5)},
                                         {SND_k_ulEventGameFlagMask, (1u << 1) | (1u << 2) | (1u << 3)},
                                         {SND_k_ulEventDoppler, 0},
                                         {28, 0x40000000u},    // saturation 2.0
                                         {32, 0xBF800000u},    // no background
                                         {36, 0xBF800000u},    // no linear part
                                         {40, 0x42480000u}});  // inaudible at 50.0
    SND_tdstSoundRequest* pRequest = nullptr;
    ASSERT_TRUE(start(hEvent, &pRequest));
    const _SoundParam& p = pRequest->stParam;
    EXPECT_EQ(p.ulSwitchValuesPresent, 1u);
    EXPECT_EQ(p.a_lSwitchValues[1], 10);
    EXPECT_EQ(p.a_lSwitchValues[3], 30);
    EXPECT_EQ(p.a_lSwitchValues[2], 0);  // read at later passes only
    const SND_tdstMultiLayerParams* pGame = SND_fn_pstGetGameParamValues();
    EXPECT_FLOAT_EQ(pGame->a_fParams[0], 0.5f);
    EXPECT_FLOAT_EQ(pGame->a_fParams[5], 5.5f);
    EXPECT_FLOAT_EQ(pGame->a_fParams[1], 0.0f);
    EXPECT_EQ(pGame->ulSwitchMask, (1u << 1) | (1u << 3));
    EXPECT_TRUE(p.ucFlags & SND_k_ucParamOwnRollOff);
    EXPECT_TRUE(p.ucFlags & SND_k_ucParamNoDoppler);
    EXPECT_TRUE(p.ucFlags & SND_k_ucParam2D);
    EXPECT_FLOAT_EQ(p.stRollOff.fSaturation, 2.0f);
    EXPECT_FLOAT_EQ(p.stRollOff.fFadeEnd, 50.0f);
}

namespace {
void evtNanExtras(SND_tdhSoundObject, SND_tdhEventRef, float* pfPitch, float* pfPan, float* pfVolume) {
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    if (pfPitch) *pfPitch = fNan;
    if (pfPan) *pfPan = fNan;
    if (pfVolume) *pfVolume = fNan;
}
}  // namespace

// A value the game answers as NaN is no number: the pitch goes back to 1.0
// (reported), the pan to 0, the volume stays.
TEST_F(EventStart, ExtraValuesThatAreNoNumber) {
    SND_tdstSoundObjectTypeCallbacks stCallbacks = {};
    stCallbacks.pfn_vGetExtraParams = &evtNanExtras;
    SND_fn_vSetRetInfoSoundObjectType(type, &stCallbacks);
    const SND_tdhEventRef hEvent =
        play(tone(), 9,
             {{12, SND_fn_rtSndRealToSndRealTwin(SND_k_rOne, 0)},
              {16, SND_fn_rtSndRealToSndRealTwin(SND_k_rOne, 0)},
              {20, SND_fn_rtSndRealToSndRealTwin(SND_k_rOne, 0)}});
    SND_tdstSoundRequest* pRequest = nullptr;
    ASSERT_TRUE(start(hEvent, &pRequest));
    EXPECT_EQ(pRequest->stParam.rPitch, SND_k_rOne);
    EXPECT_EQ(pRequest->stParam.ucPan, 0);
    EXPECT_EQ(pRequest->stParam.rVolume, 0);
    EXPECT_TRUE(reported("resulting pitch of the Extra_Pitch"));
}

// ---- Synthesis events ----------------------------------------------------------------------------

namespace {

// What the type's synthesis callbacks answer: a contact on stone, strong
// enough to be heard.
constexpr int32_t kEvtSynStone = 3;
uint32_t g_ulEvtSynCalls = 0;
void evtSynFill(uint32_t ulKind, void* pv) {
    ++g_ulEvtSynCalls;
    const SND_tdstSynthContactRecord r = SND_fn_stMakeContact(ulKind, kEvtSynStone, 10.0f);
    std::memcpy(pv, r.a_ulValues, sizeof r.a_ulValues);
}
void evtSynImpact(SND_tdhSoundObject, void* pv) { evtSynFill(SND_k_ulContactImpact, pv); }
void evtSynRolling(SND_tdhSoundObject, void* pv) { evtSynFill(SND_k_ulContactRolling, pv); }
void evtSynScraping(SND_tdhSoundObject, void* pv) { evtSynFill(SND_k_ulContactScraping, pv); }

class SynthEvents : public EventStart {
protected:
    void SetUp() override {
        EventStart::SetUp();
        g_ulEvtSynCalls = 0;
        // Kind 9 loads through the synthesis copy.
        const auto pfnLoad = SND_g_stCoreServices.m_pfnLoadResBinarySnd;
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = [](const _tdstBlockResourceDisk* pDisk,
                                                        _tdstBlockResourceMem* pMem, const char*, void*,
                                                        uint32_t ulDataSize) {
            std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, 20);
            if (!SND_fn_bCopySynthResource(pDisk, pMem, ulDataSize)) return false;
            SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 1);
            return true;
        };
        body = bodyOf(0x20000900u);
        other = bodyOf(0x20000901u);
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = pfnLoad;
        // Rolling and scraping sound the stone texture: a looping 300 Hz sample.
        ASSERT_TRUE(SND_fn_bInitProjectSettings());
        voicekit::SampleSpec s;
        s.pcm = voicekit::sine(300, 8000, 44100, 44100);
        s.looping = true;
        const auto sampleId = static_cast<int32_t>(0x20000000u + nextId);
        sample(s);
        std::vector<uint8_t> texture(SND_k_ulTextureDescSize, 0);
        const float level = 1.0f;
        std::memcpy(texture.data(), &kEvtSynStone, 4);
        std::memcpy(texture.data() + 4, &sampleId, 4);
        std::memcpy(texture.data() + 12, &level, 4);
        SND_fn_vSetSoundTextures(texture.data(), 1);
        SND_fn_vResolveSoundTextures();
    }
    void TearDown() override {
        {
            SND_ThreadSndLock oLock;
            while (SND_tdstSoundRequest* r = SND_fn_pGetRequestList()->pFirst) SND_fn_vDestroySoundRequest(r);
        }
        SND_fn_vDestroySynthVoices();
        SND_fn_vSetSoundTextures(nullptr, 0);
        SND_fn_vDesInitProjectSettings();
        EventStart::TearDown();
    }
    // A ringing body of one 1 kHz mode: its atomic id.
    uint32_t bodyOf(uint32_t id) {
        const float mode[3] = {1000.0f, 1.0f, -10.0f};
        std::vector<uint8_t> data(12 + 8, 0);
        std::memcpy(data.data(), mode, 12);
        const uint32_t order = 1;
        const float noise = 0.5f;
        std::memcpy(data.data() + 12, &order, 4);
        std::memcpy(data.data() + 16, &noise, 4);
        auto f = [](float v) {
            uint32_t w;
            std::memcpy(&w, &v, 4);
            return w;
        };
        sndcorewrite::Block h = sndcorewrite::resourceHeader(id, 9);
        h.word(SND_k_ulResourceK9Ready, 1)
            .word(SND_k_ulResourceK9MaxSpeed, f(10.0f))
            .word(SND_k_ulResourceK9ResonatorGain, f(1.0f))
            .word(SND_k_ulResourceK9Damping, f(0.001f))
            .word(SND_k_ulResourceK9NoiseDecay, f(-50.0f))
            .word(SND_k_ulResourceK9NoiseGain, f(1.0f))
            .word(SND_k_ulResourceK9MinCutoff, 500)
            .word(SND_k_ulResourceK9MaxCutoff, 8000)
            .word(SND_k_ulResourceK9Channels, 1)
            .word(SND_k_ulResourceK9SampleRate, 44100)
            .word(SND_k_ulResourceK9Modes, 0)
            .word(SND_k_ulResourceK9ModeCount, 1)
            .word(SND_k_ulResourceK9NoiseTable, 12);
        const SND_tdhToolResource hBody = resource(h, data);
        EXPECT_NE(hBody.GetObjectPtr(), nullptr);
        indexOf[id] = hBody.GetIndex();
        return id;
    }
    SND_tdhEventRef contact(uint32_t resource, uint32_t synthKind) {
        return play(resource, 1, {{SND_k_ulEventSynthKind, synthKind}});
    }
    bool startOn(SND_tdhSoundObject object, const SND_tdhEventRef& hEvent, SND_tdstSoundRequest** ppOut = nullptr) {
        SND_ThreadSndLock oLock;
        SND_tdstSoundRequest* pRequest = nullptr;
        const bool bOk = SND_fn_bStartSoundEvent(-1, object, type, hEvent, 0, 0.0f, 0, SND_k_ulNoThemeStart, 0,
                                                 nullptr, &pRequest);
        if (pRequest) SND_fn_vInsertSoundRequest(pRequest);
        if (ppOut) *ppOut = pRequest;
        return bOk;
    }
    static SND_tdstSynthContact* entryOf(const SND_tdstSoundRequest* r) {
        return reinterpret_cast<SND_tdstSynthContact*>(r->stVoice.lVoice);
    }
    void useCallbacks() {
        const SND_tdstSynthCallbacks stSynth = {&evtSynImpact, &evtSynRolling, &evtSynScraping};
        SND_fn_vSetSynthSoundObjectCB(type, &stSynth);
    }
    // Frames of the game and the mixer until nothing is left or the count runs out.
    void frames(int n) {
        for (int i = 0; i < n && listed() != 0; ++i) {
            SND_fn_vUpdateSoundObjects();
            tick();
        }
    }

    uint32_t body = 0, other = 0;
    std::map<uint32_t, uint32_t> indexOf;  // object-table index by atomic id
};

}  // namespace

TEST_F(SynthEvents, AContactWithoutItsCallbackFailsAndLeavesNothing) {
    const SND_tdstSynthCallbacks stSynth = {};
    SND_fn_vSetSynthSoundObjectCB(type, &stSynth);
    struct Case {
        uint32_t synthKind;
        const char* report;
    } cases[] = {
        {SND_k_ulSynthImpact, "Invalid Synth Impact Callback."},
        {SND_k_ulSynthRolling, "Invalid Synth Rolling Callback."},
        {SND_k_ulSynthScraping, "Invalid Synth Scraping Callback."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        trace.clear();
        SND_tdstSoundRequest* pRequest = nullptr;
        EXPECT_FALSE(startOn(42, contact(body, c.synthKind), &pRequest));
        EXPECT_EQ(pRequest, nullptr);
        EXPECT_TRUE(reported(c.report));
        EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 0u);
        EXPECT_EQ(vm->GetVoiceCount(), 0u);
    }
}

// Contacts of one object on one body share its voice; another object or
// another body gets a voice of its own.
TEST_F(SynthEvents, ContactsOfOneObjectAndBodyShareAVoice) {
    useCallbacks();
    SND_tdstSoundRequest *pFirst = nullptr, *pRolling = nullptr, *pOther = nullptr, *pOtherBody = nullptr;
    ASSERT_TRUE(startOn(42, contact(body, SND_k_ulSynthImpact), &pFirst));
    ASSERT_TRUE(startOn(42, contact(body, SND_k_ulSynthRolling), &pRolling));
    ASSERT_TRUE(startOn(43, contact(body, SND_k_ulSynthImpact), &pOther));
    ASSERT_TRUE(startOn(42, contact(other, SND_k_ulSynthImpact), &pOtherBody));
    EXPECT_EQ(g_ulEvtSynCalls, 4u) << "each start asks its callback";
    EXPECT_EQ(pRolling->stVoice.lSynthGroup, pFirst->stVoice.lSynthGroup);
    EXPECT_NE(pOther->stVoice.lSynthGroup, pFirst->stVoice.lSynthGroup);
    EXPECT_NE(pOtherBody->stVoice.lSynthGroup, pFirst->stVoice.lSynthGroup);
    EXPECT_EQ(entryOf(pRolling)->pVoice, entryOf(pFirst)->pVoice);
    EXPECT_EQ(entryOf(pRolling)->ulKind, SND_k_ulContactRolling);
    EXPECT_EQ(vm->GetVoiceCount(), 3u);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 4u);
    EXPECT_EQ(SND_fn_fGetPosSoundRequest(pFirst->lRequestId), -1.0f) << "a contact has no play position";
    // The rolling contact asks its callback again every frame.
    g_ulEvtSynCalls = 0;
    SND_fn_vUpdateSoundObjects();
    EXPECT_GE(g_ulEvtSynCalls, 1u);
}

// An end-of-rolling event ends the rolling contact softly and leaves no
// request of its own; once the body has stopped ringing nothing is left.
TEST_F(SynthEvents, AnEndEventEndsTheObjectsContact) {
    useCallbacks();
    struct Case {
        const char* what;
        uint32_t contactKind, endKind;
    } cases[] = {
        {"rolling", SND_k_ulSynthRolling, SND_k_ulSynthEndRolling},
        {"scraping", SND_k_ulSynthScraping, SND_k_ulSynthEndScraping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SND_tdstSoundRequest* pContact = nullptr;
        ASSERT_TRUE(startOn(42, contact(body, c.contactKind), &pContact));
        frames(3);
        ASSERT_EQ(listed(), 1u);
        SND_tdstSoundRequest* pEnd = nullptr;
        EXPECT_TRUE(startOn(42, contact(body, c.endKind), &pEnd));
        EXPECT_EQ(pEnd, nullptr);
        frames(500);
        EXPECT_EQ(listed(), 0u);
        EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 0u);
        tick(30);
        EXPECT_EQ(vm->GetVoiceCount(), 0u);
    }
}

// A contact's request paused, resumed and stopped: the body rings on after
// the request went, and its entry goes once the ringing has ended.
TEST_F(SynthEvents, AStoppedContactLeavesNoEntry) {
    useCallbacks();
    SND_tdstSoundRequest* pRequest = nullptr;
    ASSERT_TRUE(startOn(42, contact(body, SND_k_ulSynthImpact), &pRequest));
    const int32_t id = pRequest->lRequestId;
    SND_fn_vPauseSoundRequestWithFade(id, 0.0f, 0);
    frames(2);
    SND_fn_vResumeSoundRequestWithFade(id, 0.0f, 0);
    frames(2);
    ASSERT_EQ(listed(), 1u);
    SND_fn_vStopRequest(id);
    frames(200);
    EXPECT_EQ(listed(), 0u);
    // The body rings on after its request went; its entry goes with the ringing.
    for (int i = 0; i < 500 && SND_fn_pGetSynthVoices()->ulCount != 0; ++i) {
        SND_fn_vUpdateSoundObjects();
        tick();
    }
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 0u);
    EXPECT_EQ(vm->GetVoiceCount(), 0u);
}

// ---- Inaudible distance --------------------------------------------------------------------------

namespace {
bool evtRollOff40(SND_tdhSoundObject, _RollOffParam* pOut) {
    *pOut = {1.0f, -1.0f, -1.0f, 40.0f};
    return true;
}
}  // namespace

// The distance comes from the roll-off a request would start with: the
// type's, replaced by the event's own.
TEST_F(EventStart, InaudibleDistanceFollowsTheRollOffARequestWouldUse) {
    const uint32_t resource = tone();
    const SND_tdhEventRef hPlain = play(resource);
    const SND_tdhEventRef hOwn = play(resource, 1, {{28, 0x40000000u}, {32, 0xBF800000u}, {36, 0xBF800000u},
                                                    {40, 0x42480000u}});  // its own, inaudible at 50.0
    const SND_tdstSoundObjectTypeCallbacks stCallbacks = {};
    const int32_t typed = SND_fn_lAddSoundObjectType(&stCallbacks, nullptr);
    SND_fn_vSetRetRollOffSoundObjectType(typed, &evtRollOff40);
    struct Case {
        const char* what;
        intptr_t event;
        int32_t type;
        float expected;
    } cases[] = {
        {"no event", 0, type, -1.0f},
        {"an index naming nothing loaded", 0x7FFFFF, type, -1.0f},
        {"neither the type nor the event gives one", intptr_t(hPlain.GetIndex()), type, -1.0f},
        {"the event's own", intptr_t(hOwn.GetIndex()), type, 50.0f},
        {"the type's", intptr_t(hPlain.GetIndex()), typed, 40.0f},
        {"the event's own over the type's", intptr_t(hOwn.GetIndex()), typed, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SND_fn_bGetInaudibleDistance(42, c.type, c.event), c.expected);
    }
    trace.clear();
    EXPECT_EQ(SND_fn_bGetInaudibleDistance(42, 77, intptr_t(hOwn.GetIndex())), -1.0f);
    EXPECT_TRUE(reported("SND_fn_bGetInaudibleDistance has been called with invalid type id."));
}

// The unload of a body kills its contacts whatever holds them: their
// requests end at their next frame without touching the freed entries.
// A request knows its contact by the entry's serial: once its entry is gone,
// another contact's entry at the same address (the allocator may hand the
// memory out again) is not its own.
TEST_F(SynthEvents, ARequestDoesNotTakeAnotherContactAtItsEntrysAddress) {
    useCallbacks();
    SND_tdstSoundRequest *pOld = nullptr, *pNew = nullptr;
    ASSERT_TRUE(startOn(42, contact(body, SND_k_ulSynthRolling), &pOld));
    SND_fn_vStopSynthContactsOfResource(SND_fn_pstGetBlockResource(indexOf[body]));
    ASSERT_TRUE(startOn(43, contact(other, SND_k_ulSynthRolling), &pNew));
    EXPECT_NE(entryOf(pNew)->ulSerial, pOld->stVoice.ulSynthSerial);
    pOld->stVoice.lVoice = pNew->stVoice.lVoice;  // the new entry in the old one's memory
    SND_fn_vUpdateSoundObjects();
    EXPECT_EQ(listed(), 1u) << "the old request ended with its own contact";
    EXPECT_EQ(entryOf(pNew)->ulStopping, 0u);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 1u);
}

TEST_F(SynthEvents, UnloadingTheBodyEndsItsContactsRequests) {
    useCallbacks();
    ASSERT_TRUE(startOn(42, contact(body, SND_k_ulSynthImpact)));
    ASSERT_TRUE(startOn(42, contact(body, SND_k_ulSynthRolling)));
    ASSERT_TRUE(startOn(43, contact(other, SND_k_ulSynthImpact)));
    trace.clear();
    SND_fn_vStopSynthContactsOfResource(SND_fn_pstGetBlockResource(indexOf[body]));
    EXPECT_TRUE(reported("needed to be stopped because an unload needs to be done"));
    SND_fn_vUpdateSoundObjects();
    EXPECT_EQ(listed(), 1u) << "the other body's contact plays on";
    SND_fn_vPauseObject(42, type);
    EXPECT_EQ(SND_fn_pGetSynthVoices()->ulCount, 1u);
}
