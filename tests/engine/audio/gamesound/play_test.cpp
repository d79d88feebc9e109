// Plays on game objects through the real sound engine: channel room, plays
// without a sound object that are still recorded, sound types past the
// table, pause and resume counts, talk priorities, the trigger table, once
// actions and delayed bank-event actions on the fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_EventRecords.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Play.h"
#include "engine/audio/gamesound/detail/SND_Resources.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"

namespace {

// A game object with just the parts that a play needs, wired together in place. The pointers lead
// to the struct's own members, so it must not be copied or moved: a copy would still point into
// the original.
struct PlayObject {
    OBJ_cl_GameObject o{};
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    OBJ_st_Extended ext{};
    SND_tdstObjectSoundComponent c{};
    PlayObject() {
        o.m_pvTransform = &m;
        // These bits say which parts the object has, and must match the pointers set here. The
        // dynamics bit is left out; the test for bodies adds it.
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Sound;
        o.m_pstExtended = &ext;
        ext.pstSound = reinterpret_cast<decltype(ext.pstSound)>(&c);
        // Zero from the value initialisation will not do for the talk fields: -1 is what marks no
        // talk and no priority.
        c.lTalkRequest = -1;
        c.lTalkPriority = -1;
        c.ulLipCode1 = c.ulLipCode2 = SND_k_LipNone;
    }
};

// Starts the real sound engine with an empty sound table, then sets by hand the manager counts
// that the tests rely on. The events come from event(), which loads them straight into the
// engine's object manager.
class PlayTest : public gamesoundkit::GameSoundTest {
protected:
    void SetUp() override {
        GameSoundTest::SetUp();
        // Switched before the start, so that nothing in the tests takes its time from the real
        // clock.
        kernel_testing::UseFakeClock(true);
        writeSoundData(sndfat::Table{});
        ASSERT_TRUE(start());
        // The counts a loaded manager record gives.
        SND_g_pstSoundManagerData->ucVolumeLineCount = 8;
        // Sound types 0 to 39 are valid, so 40 is the first one refused.
        SND_g_pstSoundManagerData->ucSoundTypeCount = 40;
        // Channels 0 to 15 exist; 16 is the first without room.
        SND_g_pstSoundManagerData->ucChannelCount = 16;
        // Types 0 to 3 get a registered object type each; the talk type then shares that of type
        // 0.
        for (uint8_t t = 0; t < 4; ++t) soundObjectType(t);
        SND_g_pstSoundManagerData->astSoundTypes[SND_k_TalkSoundType].lSoundObjectType = soundObjectType(0);
        // Channel 2 is the narrow one: a single play fills it, which the channel tests build on.
        SND_g_pstSoundManagerData->astChannels[2].ucMaxPlaying = 1;
        SND_g_pstSoundManagerData->astChannels[2].ucPlaying = 0;
    }
    void TearDown() override {
        // Sounds are stopped before their events are unloaded, and the handles are dropped while
        // the engine still runs; the base class takes the engine down last.
        SND_fn_vStopAllSounds(SND_g_poInterface);
        for (uint32_t id : m_loaded) SND_ObjectManagerBase::GetInstance()->UnloadById(id);
        m_handles.clear();
        GameSoundTest::TearDown();
        kernel_testing::UseFakeClock(false);
    }
    // Registers a type with the sound engine on first use and answers the same id afterwards. The
    // mark in m_abRegistered keeps a second call from replacing the id that earlier plays used.
    int32_t soundObjectType(uint8_t t) {
        SND_tdstSoundType& st = SND_g_pstSoundManagerData->astSoundTypes[t];
        if (!m_abRegistered[t]) {
            const SND_tdstSoundObjectTypeCallbacks cb{};
            st.lSoundObjectType = SND_fn_lAddSoundObjectType(&cb, nullptr);
            m_abRegistered[t] = true;
        }
        return st.lSoundObjectType;
    }
    // A loaded event that stays listed until the next update of the sound
    // objects; the answer is its event reference (the editor id's word).
    const int32_t* event() {
        // Counts up from 0x123 with each call, so two events in one test never share an id.
        const uint32_t ulEditor = 0x123 + uint32_t(m_ids.size());
        sndcorewrite::Block b = sndcorewrite::eventBlock(12);
        b.word(SND_k_ulEventEditorId, ulEditor);
        const std::vector<uint8_t> rec = sndcorewrite::bao(sndcorewrite::kEvent, sndcorewrite::eventBody(b));
        SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::GetInstance();
        m_handles.push_back(pManager->LoadHandle(sndcorewrite::kEvent | ulEditor, rec.data(), uint32_t(rec.size())));
        m_loaded.push_back(sndcorewrite::kEvent | ulEditor);
        // Each id is allocated on its own, so the pointer handed out stays valid when the vector
        // grows with later events.
        m_ids.push_back(std::make_unique<int32_t>(int32_t(ulEditor)));
        return m_ids.back().get();
    }
    // Counts the interface's own list of plays on objects; plays on bodies are kept in a separate
    // list.
    uint32_t playing() const { return SND_g_poInterface->m_stPlayingEvents.m_ulCount; }
    uint8_t channelCount(uint8_t ch) const { return SND_g_pstSoundManagerData->astChannels[ch].ucPlaying; }

    std::vector<SNDObjectHandle> m_handles;
    std::vector<uint32_t> m_loaded;
    std::vector<std::unique_ptr<int32_t>> m_ids;
    bool m_abRegistered[SND_k_SoundTypes] = {};
};

// Channel 2 takes one play. The count must go up with an accepted play, stay as it was after a
// refusal and come back down with a stop, or the channel would be blocked for good.
TEST_F(PlayTest, FullChannelRefusesUntilAStop) {
    const int32_t* e = event();
    PlayObject a, b;
    const int32_t first = SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, e, 1, 2, 0, 0.0f);
    ASSERT_NE(first, -1);
    EXPECT_EQ(channelCount(2), 1);
    EXPECT_EQ(SND_fn_lPlayEventOnObject(&b.o, SND_g_poInterface, e, 1, 2, 0, 0.0f), -1);
    EXPECT_EQ(playing(), 1u);
    // Channel 0 never runs out of room.
    for (int i = 0; i < 5; ++i) EXPECT_NE(SND_fn_lPlayEventOnObject(&b.o, SND_g_poInterface, e, 1, 0, 0, 0.0f), -1);
    // Stopping by request number has to find the channel from the recorded entry, as the call does
    // not name it.
    SND_fn_vStopPlayingRequest(SND_g_poInterface, first, 0.0f, 0);
    EXPECT_EQ(channelCount(2), 0);
    EXPECT_NE(SND_fn_lPlayEventOnObject(&b.o, SND_g_poInterface, e, 1, 2, 0, 0.0f), -1);
    EXPECT_EQ(channelCount(2), 1);
    // A channel past the table has no room at all.
    EXPECT_FALSE(SND_fn_bChannelHasRoom(16));
    // A channel number past the table of 16 is refused before anything is played.
    EXPECT_EQ(SND_fn_lPlayEventOnObject(&b.o, SND_g_poInterface, e, 1, 200, 0, 0.0f), -1);
}

// Every refusal must answer -1 and leave the object without a record in the callback manager.
TEST_F(PlayTest, RefusedPlays) {
    const int32_t* e = event();
    // Ids from event() start at 0x123 and rise by one, so 0x7777 is not loaded.
    const int32_t minusOne = -1, unloaded = 0x7777;
    PlayObject a;
    struct Case {
        const char* what;
        const int32_t* ref;
        uint8_t type;
    };
    // 40 is the first value past the count and 255 the largest the argument can hold.
    for (const Case& c : {Case{"null reference", nullptr, 1}, Case{"id -1", &minusOne, 1},
                          Case{"event not loaded", &unloaded, 1}, Case{"sound type 40", e, 40},
                          Case{"sound type 255", e, 255}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, c.ref, c.type, 0, 0, 0.0f), -1);
        EXPECT_FALSE(SND_fn_bHasGaoInfo(&a.o));
    }
    // A sound type at or above the count of the loaded table answers -1 too.
    SND_g_pstSoundManagerData->ucSoundTypeCount = 2;
    // Type 2 with a count of 2 is the boundary case, though the type is registered and worked
    // before.
    EXPECT_EQ(SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, e, 2, 0, 0, 0.0f), -1);
    // Restored so that the refusal below can only come from the object's status.
    SND_g_pstSoundManagerData->ucSoundTypeCount = 40;
    // An object being removed is not played on.
    a.o.m_uwStatus = OBJ_k_St_BoxFromContent;
    EXPECT_EQ(SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, e, 1, 0, 0, 0.0f), -1);
    EXPECT_EQ(playing(), 0u);
    EXPECT_FALSE(SND_fn_bHasGaoInfo(&a.o));
}

// Two ways to play without a sound object: no game object at all, or a sound type marked
// ucNoObject. Both still enter the list of playing events, the second under its game object.
TEST_F(PlayTest, NullObjectIsSentAsNoneButRecorded) {
    const int32_t* e = event();
    PlayObject a;
    SND_g_pstSoundManagerData->astSoundTypes[3].ucNoObject = 1;
    ASSERT_NE(SND_fn_lPlayEventOnObject(nullptr, SND_g_poInterface, e, 1, 0, 0, 0.0f), -1);
    ASSERT_NE(SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, e, 3, 0, 0, 0.0f), -1);
    EXPECT_EQ(playing(), 2u);
    // Neither went to the object in the sound engine.
    EXPECT_FALSE(SND_fn_bIsSoundObjectPlaying(reinterpret_cast<SND_tdhSoundObject>(&a.o), soundObjectType(3)));
    EXPECT_TRUE(SND_fn_bIsEventPlayingOnAnyObject(e));
    EXPECT_TRUE(SND_fn_bIsEventPlaying(e, &a.o));
    // Asking for a null object does not find the play that was made with one; the question for any
    // object above does.
    EXPECT_FALSE(SND_fn_bIsEventPlaying(e, nullptr));
    // Stopping the object still forgets the entry it was recorded with.
    SND_fn_vStopObjectSounds(&a.o, 0.0f, 0);
    // Only the entry recorded with this object goes; the one played without an object stays.
    EXPECT_EQ(playing(), 1u);
    EXPECT_FALSE(SND_fn_bIsEventPlaying(e, &a.o));
}

// Pausing everything is a switch, not a counter: the request's pause count goes to 1 once, however
// often the pause is repeated, so that a single resume is enough.
TEST_F(PlayTest, PauseTwiceResumeOnce) {
    const int32_t* e = event();
    PlayObject a;
    const int32_t r = SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, e, 1, 0, 0, 0.0f);
    ASSERT_NE(r, -1);
    // The lock is held while the request is looked up and read, as the sound engine owns it. A
    // request that is gone answers -100, which cannot be mistaken for a count.
    auto pauses = [r] {
        SND_ThreadSndLock oLock;
        const SND_tdstSoundRequest* q = SND_fn_pFindRequest(r);
        return q ? q->lPauseCount : -100;
    };
    SND_fn_vPauseAll(0.0f, 0);
    EXPECT_EQ(SND_g_poInterface->m_ucAllPaused, 1);
    SND_fn_vPauseAll(0.0f, 0);
    EXPECT_EQ(pauses(), 1) << "the second pause does nothing";
    SND_fn_vResumeAll(0.0f, 0);
    EXPECT_EQ(SND_g_poInterface->m_ucAllPaused, 0);
    EXPECT_EQ(pauses(), 0);
    SND_fn_vResumeAll(0.0f, 0);
    EXPECT_EQ(pauses(), 0) << "a second resume does nothing";
    EXPECT_TRUE(SND_fn_bIsRequestPlaying(r));
    // -1 is the answer of a refused play, so it has to be accepted here as a request that is not
    // playing.
    EXPECT_FALSE(SND_fn_bIsRequestPlaying(-1));
}

// A new talk replaces the current one only with a strictly higher priority: against 5, both 5 and
// 4 are refused and 6 gets in.
TEST_F(PlayTest, TalkPriorities) {
    const int32_t* e = event();
    PlayObject a;
    const int32_t first = SND_fn_lPlayTalkEvent(SND_g_poInterface, e, 1, 0, &a.o, 5, 0, 0.0f);
    ASSERT_NE(first, -1);
    EXPECT_EQ(a.c.lTalkRequest, first);
    struct Case {
        uint32_t priority;
        bool replaces;
    };
    int32_t current = first;
    // The cases run in order against the same object, so the second 6 meets the first and is
    // refused as equal. The last value is the largest unsigned one; compared as signed it would be
    // -1 and lose.
    for (const Case& c : {Case{5, false}, Case{4, false}, Case{6, true}, Case{6, false}, Case{0xFFFFFFFFu, true}}) {
        SCOPED_TRACE(c.priority);
        const int32_t r = SND_fn_lPlayTalkEvent(SND_g_poInterface, e, 1, 0, &a.o, c.priority, 0, 0.0f);
        EXPECT_EQ(r != -1, c.replaces);
        // A refused talk must leave the earlier request in place, so the expected one changes only
        // on a replacement.
        if (c.replaces) current = r;
        // The replaced talk was stopped and forgotten.
        EXPECT_EQ(playing(), 1u);
        EXPECT_EQ(a.c.lTalkRequest, current);
    }
    // No event: -1, the current talk goes on.
    EXPECT_EQ(SND_fn_lPlayTalkEvent(SND_g_poInterface, nullptr, 1, 0, &a.o, 0xFFFFFFFFu, 0, 0.0f), -1);
    EXPECT_EQ(a.c.lTalkRequest, current);
    // A talk whose play fails leaves no talk behind.
    PlayObject quiet;
    // Type 40 is past the table, so the talk gets as far as the play and fails there. Neither the
    // request nor the priority may stay behind, or later talks would be measured against one that
    // never ran.
    EXPECT_EQ(SND_fn_lPlayTalkEvent(SND_g_poInterface, e, 40, 0, &quiet.o, 1, 0, 0.0f), -1);
    EXPECT_EQ(quiet.c.lTalkRequest, -1);
    EXPECT_EQ(quiet.c.lTalkPriority, -1);
}

// A talk on the talk sound type switches the talk mix on and marks the component that did it.
// Stopping that object must undo both the mix and the talk's own state.
TEST_F(PlayTest, TalkOnTheTalkTypeRaisesTheTalkMix) {
    const int32_t* e = event();
    PlayObject a;
    ASSERT_NE(SND_fn_lPlayTalkEvent(SND_g_poInterface, e, SND_k_TalkSoundType, 0, &a.o, 1, 0, 0.0f), -1);
    EXPECT_EQ(SND_g_poInterface->m_ucTalkMixActive, 1);
    EXPECT_EQ(a.c.ucRaisedTalkMix, 1);
    // Set by hand to the running talk, so that the stop has a subtitle request to clear.
    SND_g_poInterface->m_lSubtitleRequest = a.c.lTalkRequest;
    SND_fn_vStopObjectSounds(&a.o, 0.0f, 0);
    EXPECT_EQ(SND_g_poInterface->m_ucTalkMixActive, 0);
    EXPECT_EQ(SND_g_poInterface->m_lSubtitleRequest, -1);
    EXPECT_EQ(a.c.lTalkRequest, -1);
    EXPECT_EQ(a.c.ulLipCode1, SND_k_LipNone);
}

// The talk mix is switched by applying the top mix again, which is already
// active: the sound types' levels with the talk table must reach the sound
// engine when the talk starts and when it ends.
TEST_F(PlayTest, SwitchingTheTalkMixReachesTheSoundEngine) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    const int32_t type3 = soundObjectType(3);
    // The base level of type 3; with the mix offset below it gives the level checked first.
    d->afLevelTable1[3] = -10.0f;
    d->afLevelTable3[3] = -20.0f;  // added while a talk plays
    // The level tables were changed directly, so the line levels have to be computed again before
    // a mix uses them.
    SND_fn_vComputeVolumeLineLevels();
    SND_tdstSoundMix* mix = SND_fn_poNewSoundMix();
    mix->uwReferenceCount = 1;  // the loader's
    mix->ucPriority = 4;
    mix->afOffsets[3] = -5.0f;
    SND_fn_vActivateSoundMix(mix, 0, 0.0f, -1.0f, 0, 0.0f);
    // Table level -10 plus the mix offset -5.
    EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(type3, 1), -15.0f);

    const int32_t* e = event();
    PlayObject a;
    ASSERT_NE(SND_fn_lPlayTalkEvent(SND_g_poInterface, e, SND_k_TalkSoundType, 0, &a.o, 1, 0, 0.0f), -1);
    ASSERT_EQ(SND_g_poInterface->m_ucTalkMixActive, 1);
    // The same -15 with the talk table's -20 added.
    EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(type3, 1), -35.0f) << "the talk mix on";
    SND_g_poInterface->m_lSubtitleRequest = a.c.lTalkRequest;
    SND_fn_vStopObjectSounds(&a.o, 0.0f, 0);
    ASSERT_EQ(SND_g_poInterface->m_ucTalkMixActive, 0);
    EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(type3, 1), -15.0f) << "the talk mix off";
    // Applying the top mix again must not count another reference: two switches later it is still
    // 1 + 1.
    EXPECT_EQ(mix->uwReferenceCount, 2) << "the slot's and the loader's";

    // Drops the slot's reference first; the release below then gives back the loader's, the last
    // one.
    SND_fn_vClearMixSlot(4);
    SND_fn_vReleaseSoundMix(mix);
}

// Needs no sound engine, as the answer depends on the two numbers alone. Kind 0 fires on codes 0
// and 6, kind 1 on codes 1 to 5, kinds 2 to 5 on their own number, kind 6 on code 0 only and kind
// 7 on none.
TEST(PlayTriggers, TriggerTable) {
    // Rows: trigger kinds 0 to 7; columns: trigger codes 0 to 6.
    const char* const table[] = {"1000001", "0111110", "0010000", "0001000",
                                 "0000100", "0000010", "1000000", "0000000"};
    for (uint8_t kind = 0; kind < 8; ++kind)
        for (uint8_t code = 0; code < 7; ++code)
            EXPECT_EQ(SND_fn_bTriggerFires(kind, code), table[kind][code] == '1') << int(kind) << " " << int(code);
}

// A single-bank component whose bank holds one event, and its one action.
struct PlayActionObject : PlayObject {
    // The bank, its event and the action are members, so the object owns all that its component
    // points to. As with PlayObject, it must stay where it was built.
    SND_tdstSoundBank bank{};
    SND_tdstEventRecord record{};
    SND_tdstBankEventAction action{};
    PlayActionObject(const int32_t* ref, uint8_t triggerKind, float delay, bool once) {
        // The record keeps the caller's pointer; the id belongs to the fixture and outlives this
        // object.
        record.plIdSlot = const_cast<int32_t*>(ref);
        // The action is played with these defaults of the event: a registered type, and channel 0,
        // which has no limit to get in the way.
        record.ucDefaultSoundType = 1;
        record.ucDefaultChannel = 0;
        *BAS_fn_pAppend(&bank.stEvents) = &record;
        c.pstBank = &bank;
        c.ucActionKind = 0;
        c.pvAction = &action;
        action.stHeader.ucType = 3;
        action.stHeader.ucTriggerKind = triggerKind;
        action.stHeader.ucFlags = once ? 1 : 0;
        action.fDelay = delay;
        // -1 stands for no request, so the tests can tell from this field whether the action has
        // played.
        action.lRequest = -1;
        action.pvObject = &o;
    }
    // Frees the array's own storage only; the record in it is a member and is not touched.
    ~PlayActionObject() { BAS_fn_vSetCapacity(&bank.stEvents, 0); }
};

// Trigger codes and trigger kinds are different numberings, although both have a 6: code 6 belongs
// to kind 0, and kind 6 answers to code 0.
TEST_F(PlayTest, TriggerCodeSixFiresKindZeroNotKindSix) {
    const int32_t* e = event();
    PlayActionObject zero(e, 0, 0.0f, false), six(e, 6, 0.0f, false);
    SND_fn_vTriggerObjectSoundActions(&zero.o, 6);
    SND_fn_vTriggerObjectSoundActions(&six.o, 6);
    EXPECT_NE(zero.action.lRequest, -1);
    EXPECT_EQ(six.action.lRequest, -1);
    EXPECT_EQ(zero.action.stHeader.ulFireCount, 1u);
    // A trigger that does not match must not raise the count, or an action marked once would lose
    // its first firing.
    EXPECT_EQ(six.action.stHeader.ulFireCount, 0u);
    SND_fn_vTriggerObjectSoundActions(&six.o, 0);
    EXPECT_NE(six.action.lRequest, -1);
}

// Kind 0 fires on codes 0 and 6, so all three triggers match and are counted, but only the first
// one plays.
TEST_F(PlayTest, OnceActionPlaysOnItsFirstFiringOnly) {
    const int32_t* e = event();
    PlayActionObject once(e, 0, 0.0f, true);
    SND_fn_vTriggerObjectSoundActions(&once.o, 0);
    EXPECT_EQ(playing(), 1u);
    SND_fn_vTriggerObjectSoundActions(&once.o, 0);
    SND_fn_vTriggerObjectSoundActions(&once.o, 6);
    EXPECT_EQ(playing(), 1u);
    EXPECT_EQ(once.action.stHeader.ulFireCount, 3u);
}

// Two objects wait on the same event with a delay of 2 s. Their pending plays are kept apart by
// object: stopping b drops its own and leaves a's to start.
TEST_F(PlayTest, DelayedActionPlaysAfterItsDelay) {
    const int32_t* e = event();
    PlayActionObject a(e, 0, 2.0f, false), b(e, 0, 2.0f, false);
    SND_fn_vTriggerObjectSoundActions(&a.o, 0);
    SND_fn_vTriggerObjectSoundActions(&b.o, 0);
    EXPECT_TRUE(SND_fn_bIsPendingPlay(e, &a.o));
    EXPECT_EQ(playing(), 0u);
    // b's object is stopped first: its pending play goes with it.
    SND_fn_vStopObjectSounds(&b.o, 0.0f, 0);
    EXPECT_FALSE(SND_fn_bIsPendingPlay(e, &b.o));
    // 1.99 s is just short of the delay; with the next 0.02 s the clock stands at 2.01, just past
    // it.
    kernel_testing::AdvanceClock(1.99);
    SND_fn_vStartDuePendingPlays();
    EXPECT_EQ(playing(), 0u);
    kernel_testing::AdvanceClock(0.02);
    SND_fn_vStartDuePendingPlays();
    EXPECT_EQ(playing(), 1u);
    EXPECT_TRUE(SND_fn_bIsEventPlaying(e, &a.o));
    // The event is the same for both, so this shows that the play dropped for b did not come back
    // with a's.
    EXPECT_FALSE(SND_fn_bIsEventPlaying(e, &b.o));
    EXPECT_FALSE(SND_fn_bIsPendingPlay(e, &a.o));

    // Stopping the event drops a pending play of it too.
    SND_fn_vTriggerObjectSoundActions(&a.o, 0);
    // Given no object, the stop reaches the play already running on a as well as the pending one.
    SND_fn_vStopEvent(e, nullptr, 0.0f, 0);
    EXPECT_FALSE(SND_fn_bIsPendingPlay(e, &a.o));
    EXPECT_EQ(playing(), 0u);
    // Goes well past the delay, to show that the pending play is gone and not merely still
    // waiting.
    kernel_testing::AdvanceClock(5.0);
    SND_fn_vStartDuePendingPlays();
    EXPECT_EQ(playing(), 0u);
}

// A stop must reach plays that are running and plays that still wait, both when it names one sound
// type and when it takes everything.
TEST_F(PlayTest, StopsBySoundTypeAndAll) {
    const int32_t* e = event();
    PlayObject a;
    ASSERT_NE(SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, e, 1, 2, 0, 0.0f), -1);
    ASSERT_NE(SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, e, 2, 0, 0, 0.0f), -1);
    // Waits on type 1, the type stopped next, so the stop has a running and a pending play to
    // find.
    SND_fn_vAddPendingPlay(e, 1, 0, 3.0f, &a.o, 0, 0, 0, 0.0f);
    SND_fn_vStopSoundTypeSounds(1, 0.0f, 0);
    EXPECT_EQ(playing(), 1u);
    // The play of type 1 was the one on channel 2, and its place is given back.
    EXPECT_EQ(channelCount(2), 0);
    EXPECT_FALSE(SND_fn_bIsPendingPlay(e, &a.o));
    // The pending play is of type 2 this time, with the type 2 play from above still running, so
    // stopping everything has both kinds to clear.
    SND_fn_vAddPendingPlay(e, 2, 0, 3.0f, &a.o, 0, 0, 0, 0.0f);
    SND_fn_vStopAllSounds(SND_g_poInterface);
    EXPECT_EQ(playing(), 0u);
    EXPECT_FALSE(SND_fn_bIsPendingPlay(e, &a.o));
}

// The physics side's body lookup, as the program would install it.
int g_iPlayBody = 0;
// Only body index 1 has a body; any other, such as the 7 used below, answers null.
void* playTestBody(OBJ_cl_GameObject*, uint32_t ulBody) { return ulBody == 1 ? &g_iPlayBody : nullptr; }
// Fills no more places than the caller offers: with room for none it writes nothing and answers 0.
uint32_t playTestBodies(OBJ_cl_GameObject*, void** ppvBodies, uint32_t ulMax) {
    if (ulMax) ppvBodies[0] = &g_iPlayBody;
    return ulMax ? 1 : 0;
}

// A play on a body goes to the sound engine under the body's address instead of the game object's,
// and is recorded in the list of body events. It still uses up channel room and still gives the
// game object its record.
TEST_F(PlayTest, PlaysOnBodies) {
    // Starts from a copy of the current services, so that only the two body lookups differ.
    SND_st_Services withBodies = SND_g_stServices;
    withBodies.m_pfnGetBody = playTestBody;
    withBodies.m_pfnGetCurrentBodies = playTestBodies;
    servicekit::Scoped<SND_st_Services> bodies{SND_g_stServices, SND_k_stDefaultServices, withBodies};
    const int32_t* e = event();
    PlayObject a;
    // Marks the object as having physics, which a plain PlayObject does not claim.
    a.o.m_ulIdentity |= OBJ_k_Id_Dynamics;
    const int32_t type1 = soundObjectType(1);
    const int32_t r = SND_fn_lPlayEventOnBody(&a.o, e, 1, 2, 1);
    ASSERT_NE(r, -1);
    // Asks for the body's address as the sound object, since that is where the play was sent.
    EXPECT_TRUE(SND_fn_bIsSoundObjectPlaying(reinterpret_cast<SND_tdhSoundObject>(&g_iPlayBody), type1));
    EXPECT_TRUE(SND_fn_bHasGaoInfo(&a.o));
    EXPECT_EQ(SND_g_poInterface->m_stBodyEvents.m_ulCount, 1u);
    EXPECT_EQ(channelCount(2), 1);
    // The channel is full for the next one, body or not.
    EXPECT_EQ(SND_fn_lPlayEventOnBody(&a.o, e, 1, 2, 1), -1);
    // The refused play must not leave an entry in the list.
    EXPECT_EQ(SND_g_poInterface->m_stBodyEvents.m_ulCount, 1u);
    // A body index without a body plays on no sound object, still recorded.
    const int32_t none = SND_fn_lPlayEventOnBody(&a.o, e, 1, 0, 7);
    // Not -1: the lookup for 7 gives null, and the play goes ahead without a sound object.
    ASSERT_NE(none, -1);
    EXPECT_EQ(SND_g_poInterface->m_stBodyEvents.m_ulCount, 2u);
    SND_fn_vStopPlayingRequest(SND_g_poInterface, r, 0.0f, 0);
    EXPECT_EQ(channelCount(2), 0);
    // The entry left is the one for body index 7.
    EXPECT_EQ(SND_g_poInterface->m_stBodyEvents.m_ulCount, 1u);
    // Stopping the object kills its bodies' requests and forgets the rest.
    ASSERT_NE(SND_fn_lPlayEventOnBody(&a.o, e, 1, 0, 1), -1);
    SND_fn_vStopObjectSounds(&a.o, 0.0f, 0);
    // Two entries went: the one without a sound object from before, and the one just made on body
    // 1.
    EXPECT_EQ(SND_g_poInterface->m_stBodyEvents.m_ulCount, 0u);
    EXPECT_FALSE(SND_fn_bIsSoundObjectPlaying(reinterpret_cast<SND_tdhSoundObject>(&g_iPlayBody), type1));
    EXPECT_FALSE(SND_fn_bHasGaoInfo(&a.o));
}

// The volume is kept in two places, the component and the sound engine, and the second holds one
// value per sound object type. Setting it must reach both.
TEST_F(PlayTest, ObjectVolumeGoesToTheComponentAndEveryType) {
    PlayObject a;
    SND_fn_vSetObjectVolume(SND_g_poInterface, &a.o, -12.0f, 0.0f, 0);
    EXPECT_EQ(a.c.fVolume, -12.0f);
    EXPECT_FLOAT_EQ(SND_fn_fGetGameObjectVolume(&a.o), -12.0f);
    // No play has used type 2 on this object, yet its volume is set: the call goes through the
    // types and not through the running plays.
    EXPECT_FLOAT_EQ(SND_fn_fGetObjectVolume(reinterpret_cast<SND_tdhSoundObject>(&a.o), soundObjectType(2), 0), -12.0f);
    // A play applies the component's volume first.
    a.c.fVolume = -3.0f;
    // The component was changed directly above, so the engine still has -12 until this play brings
    // the -3 across.
    ASSERT_NE(SND_fn_lPlayEventOnObject(&a.o, SND_g_poInterface, event(), 1, 0, 0, 0.0f), -1);
    EXPECT_FLOAT_EQ(SND_fn_fGetGameObjectVolume(&a.o), -3.0f);
}

}  // namespace
