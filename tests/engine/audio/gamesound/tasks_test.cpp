// The sound frame step: proximity banks against the listener, the sweep of
// finished requests with their channel counts, the master fade of the video
// sound, and the tests of the two other sound tasks.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Tasks.h"
#include "sound/events/SND_Engine.h"
#include "tests/engine/audio/gamesound/FrameSoundKit.h"

namespace {

using framesoundkit::SoundObject;

// Adds a movable listener to the frame sound fixture. The fixture owns the listener's object, and
// its microphone is removed each time before that object is replaced or given up.
class TasksTest : public framesoundkit::FrameSoundTest {
protected:
    void TearDown() override {
        // Removed while the base fixture is still set up; the listener object itself lives until
        // the fixture is destroyed.
        if (m_listener) SND_fn_vRemoveMicrophone(&m_listener->o);
        FrameSoundTest::TearDown();
    }
    // The listener: microphone 0, at (x, 0, 0).
    void listenAt(float x) {
        // The old microphone must go before the next line destroys the object it was added for.
        if (m_listener) SND_fn_vRemoveMicrophone(&m_listener->o);
        m_listener = std::make_unique<SoundObject>(x, 0.0f);
        // A failing ASSERT leaves just this helper, not the test that called it.
        ASSERT_NE(SND_fn_pAddMicrophone(&m_listener->o, 1), nullptr);
    }
    std::unique_ptr<SoundObject> m_listener;
};

TEST_F(TasksTest, ProximityBanksAgainstTheRadius) {
    // The distance must be strictly below the radius to count as inside: 4.9 against 5.0 starts
    // event 0, 5.0 against 5.0 doesn't. A radius of -1 sets no limit, so even 1000 counts as
    // inside. Outside, event 1 starts only if event 0 is playing.
    struct Case {
        const char* what;
        float fRadius, fListener;
        bool bEvent0Playing;
        uint32_t ulNewPlays;
        bool bEvent1Plays;
    } cases[] = {
        {"exactly at the radius: event 0 stays off", 5.0f, 5.0f, false, 0, false},
        {"exactly at the radius with event 0 on: event 1 starts", 5.0f, 5.0f, true, 1, true},
        {"inside: event 0 starts", 5.0f, 4.9f, false, 1, false},
        {"inside with event 0 on: not started again", 5.0f, 4.9f, true, 0, false},
        {"radius -1 far away: event 0 starts", -1.0f, 1000.0f, false, 1, false},
        {"radius -1 with event 0 on: event 1 never", -1.0f, 1000.0f, true, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SoundObject obj;
        obj.c.pstBank = bank(2, k.fRadius);
        listenAt(k.fListener);
        const int32_t* e0 = SND_fn_pGetBankEvent(obj.c.pstBank, 0)->plIdSlot;
        const int32_t* e1 = SND_fn_pGetBankEvent(obj.c.pstBank, 1)->plIdSlot;
        if (k.bEvent0Playing) {
            ASSERT_NE(SND_fn_lPlayEventOnObject(&obj.o, SND_g_poInterface, e0, 1, 0, 0, 0.0f), -1);
        }
        // Counted after event 0 was possibly started by hand, so the difference holds only what
        // the update itself started.
        const uint32_t before = playing();
        SND_fn_vUpdateObjectProximity(&obj.o);
        EXPECT_EQ(playing() - before, k.ulNewPlays);
        EXPECT_EQ(SND_fn_bIsEventPlaying(e1, &obj.o), k.bEvent1Plays);
        // Event 0 keeps playing when event 1 starts: in the second case both are expected to be
        // on.
        EXPECT_EQ(SND_fn_bIsEventPlaying(e0, &obj.o), k.bEvent0Playing || k.ulNewPlays == 1);
        // Stops the sounds before obj goes out of scope, and lets the next case begin with nothing
        // playing.
        SND_fn_vStopObjectSounds(&obj.o, 0.0f, 0);
    }
}

TEST_F(TasksTest, EventOneStartsAgainOnEveryFrameOutside) {
    SoundObject obj;
    obj.c.pstBank = bank(2, 2.0f);
    listenAt(10.0f);
    const int32_t* e0 = SND_fn_pGetBankEvent(obj.c.pstBank, 0)->plIdSlot;
    ASSERT_NE(SND_fn_lPlayEventOnObject(&obj.o, SND_g_poInterface, e0, 1, 0, 0, 0.0f), -1);
    // At distance 10 with radius 2 and event 0 on, each update starts event 1 without asking
    // whether it already plays. Event 0 plus one more per frame gives 2, 3 and 4.
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        SND_fn_vUpdateObjectProximity(&obj.o);
        EXPECT_EQ(playing(), 1 + frame);
    }
    SND_fn_vStopObjectSounds(&obj.o, 0.0f, 0);
}

TEST_F(TasksTest, ObjectsAndBanksThatAreLeftAlone) {
    struct Case {
        const char* what;
        uint16_t uwStatus;
        uint8_t ucBankFlags;
        bool bSuppress;  // entry flag bit 3 and component flag bit 5
        bool bListener;
    } cases[] = {
        {"status bit 0 clear", 0x0, SND_k_BankFlag_Proximity, false, true},
        {"status bit 3 set", 0x9, SND_k_BankFlag_Proximity, false, true},
        {"not a proximity bank", 0x1, 0, false, true},
        {"suppressed by the component", 0x1, SND_k_BankFlag_Proximity, true, true},
        {"no listener", 0x1, SND_k_BankFlag_Proximity, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SoundObject obj;
        obj.o.m_uwStatus = k.uwStatus;
        // The radius of -1 would start event 0 at any distance, so silence can come only from the
        // condition under test.
        obj.c.pstBank = bank(1, -1.0f, k.ucBankFlags);
        // Both flags are set together: the one on the bank's event and the one on the component.
        if (k.bSuppress) {
            SND_fn_pGetBankEvent(obj.c.pstBank, 0)->ulFlags |= SND_k_EventFlag_NoProximity;
            obj.c.ulFlags |= SND_k_Comp_NoProximity;
        }
        // The listener of an earlier case is still in place, so the case without one has to remove
        // the microphone before it destroys the object.
        if (k.bListener) listenAt(0.0f);
        else if (m_listener) {
            SND_fn_vRemoveMicrophone(&m_listener->o);
            m_listener.reset();
        }
        SND_fn_vUpdateObjectProximity(&obj.o);
        EXPECT_EQ(playing(), 0u);
    }
}

TEST_F(TasksTest, FinishedRequestsAreForgottenWithTheirChannel) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    d->astChannels[2].ucMaxPlaying = 8;
    SoundObject obj;
    const uint32_t id = loadEvent();
    const int32_t ref = int32_t(id);
    const int32_t live = SND_fn_lPlayEventOnObject(&obj.o, SND_g_poInterface, &ref, 1, 2, 0, 0.0f);
    ASSERT_NE(live, -1);
    // Two entries whose requests are over (never started, or unknown to the
    // sound engine) around the live one.
    for (int32_t request : {-1, 0x7FFF0000}) {
        // The entries are put into the list directly, without a play call. The test doesn't free
        // them: the update is expected to take them out.
        auto* e = static_cast<SND_tdstPlayingEvent*>(MEM_fn_pvAlloc(sizeof(SND_tdstPlayingEvent)));
        *e = SND_tdstPlayingEvent{request, &ref, &obj.o, 1, 2, {-1, -1}};
        *BAS_fn_pAppend(&SND_g_poInterface->m_stPlayingEvents) = e;
        // Appending by hand bypasses the counting done by a play, so the channel's count is raised
        // here: one live and two finished make 3.
        ++d->astChannels[2].ucPlaying;
    }
    ASSERT_EQ(d->astChannels[2].ucPlaying, 3);
    SND_fn_vUpdateInterface(SND_g_poInterface);
    // The live request may have ended by itself in the meantime. The expected counts follow the
    // sound engine's answer, 1 or 0, while the two finished entries must be gone either way.
    const bool bLive = SND_fn_bIsSoundRequestPlaying(live);
    EXPECT_EQ(playing(), bLive ? 1u : 0u);
    EXPECT_EQ(d->astChannels[2].ucPlaying, bLive ? 1 : 0);
    SND_fn_vStopObjectSounds(&obj.o, 0.0f, 0);
}

// Global because the service entry is a plain function pointer, and a lambda that captures nothing
// can still reach it.
std::vector<float> g_tasksVideoLevels;

TEST_F(TasksTest, MasterFadeStopsAtItsTargetAndTellsTheVideoOnlyWhileMoving) {
    g_tasksVideoLevels.clear();
    SND_st_Services withVideo = SND_g_stServices;
    withVideo.m_pfnSetVideoSoundVolume = [](float f) { g_tasksVideoLevels.push_back(f); };
    servicekit::Scoped<SND_st_Services> video{SND_g_stServices, SND_k_stDefaultServices, withVideo};
    SND_cl_VeskInterface* itf = SND_g_poInterface;
    // A rate of 0 means that no fade is running, so the 30 seconds that follow must not reach the
    // video.
    itf->m_fMasterFadeLevel = -20.0f;
    itf->m_fMasterFadeRate = 0.0f;
    kernel_testing::AdvanceClock(30.0);
    SND_fn_vUpdateInterface(itf);
    EXPECT_TRUE(g_tasksVideoLevels.empty());
    // 20 dB over 1 s: a fade that starts long after the last step still
    // moves from its own start.
    SND_fn_vSetMasterFadeTarget(0.0f, 1.0f);
    // Half a second at 20 dB per second moves the level from -20 to -10. Counting the 30 idle
    // seconds as well would have carried it straight to the target.
    kernel_testing::AdvanceClock(0.5);
    SND_fn_vUpdateInterface(itf);
    ASSERT_EQ(g_tasksVideoLevels.size(), 1u);
    EXPECT_NEAR(g_tasksVideoLevels[0], -10.0f, 0.01f);
    // Another 0.75 s would add 15 dB and end at +5, so the level is held at the target of 0 and
    // the rate is cleared. The next update then sends nothing, and the count stays at 2.
    kernel_testing::AdvanceClock(0.75);
    SND_fn_vUpdateInterface(itf);
    ASSERT_EQ(g_tasksVideoLevels.size(), 2u);
    EXPECT_EQ(g_tasksVideoLevels[1], 0.0f);
    EXPECT_EQ(itf->m_fMasterFadeRate, 0.0f);
    kernel_testing::AdvanceClock(0.5);
    SND_fn_vUpdateInterface(itf);
    EXPECT_EQ(g_tasksVideoLevels.size(), 2u);
}

TEST_F(TasksTest, FrameCounterAndTheTestsOfTheOtherTasks) {
    const uint32_t before = SND_g_ulSoundFrameCounter;
    SND_fn_vSoundTask(nullptr);
    EXPECT_EQ(SND_g_ulSoundFrameCounter, before + 1);
    // Without the callback manager the task does nothing, not even count.
    SND_CallbackMgr* kept = SND_g_poCallbackMgr;
    SND_g_poCallbackMgr = nullptr;
    // The visitor fails the test if it is called, which shows that the task returns before it
    // visits objects.
    SND_fn_vSoundTask([](void (*)(OBJ_cl_GameObject*)) { ADD_FAILURE() << "objects visited"; });
    EXPECT_EQ(SND_g_ulSoundFrameCounter, before + 1);
    EXPECT_FALSE(SND_fn_bSynchroSoundDue());
    // Put back before the checks that expect the tasks to be due, and before the shutdown.
    SND_g_poCallbackMgr = kept;
    EXPECT_TRUE(SND_fn_bSynchroSoundDue());
    EXPECT_TRUE(SND_fn_bUpdateGaoInfoDue());
    // After a shutdown engine started stays set while the sound engine is gone.
    SND_fn_vShutdownSound(SND_g_poInterface);
    EXPECT_FALSE(SND_fn_bSynchroSoundDue());
    EXPECT_FALSE(SND_fn_bUpdateGaoInfoDue());
    // Called directly although both tests have just answered false; returning without harm after
    // the shutdown is all that is asked of them.
    SND_fn_vSynchroSound();
    SND_fn_vUpdateGaoInfoTask();
}

}  // namespace
