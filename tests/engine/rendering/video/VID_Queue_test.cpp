// The video manager's handles, command queue and queries.
#include "tests/engine/rendering/video/VidTestKit.h"

#include <cstring>

namespace {

using vidtest::VidTest;

// No pass runs in this test: the handle is given out by the creating call itself, before the video
// is looked for, so the file does not have to exist.
TEST_F(VidTest, AutomaticHandlesCountFromZeroAndWrapAfterTheLastOne) {
    EXPECT_EQ(create("a.bik"), 0u);
    EXPECT_EQ(create("a.bik"), 1u);
    EXPECT_EQ(create("a.bik", 0, 0, 0, 77), 77u) << "a handle of the caller's";
    EXPECT_EQ(create("a.bik"), 2u) << "a caller's handle does not move the counter";
    // The counter is moved straight to the last automatic handle, so that the next creation uses
    // it and the one after starts again at 0.
    m()->m_ulNextHandle = 0x7FFFFFFF;
    EXPECT_EQ(create("a.bik"), 0x7FFFFFFFu);
    EXPECT_EQ(create("a.bik"), 0u);
}

// The queries tell three cases apart. A record whose video is not open yet gives frame -1 and time
// 0, a handle without a record gives 0x7FFFFFFF and time -1, and an open video that has not played
// gives frame 0.
TEST_F(VidTest, ARecordIsActiveBeforeItsVideoOpensAndAnswersAsNotOpen) {
    writeVideo("a.bik", 10);
    const uint32_t h = create("a.bik");
    EXPECT_TRUE(VID_fn_bIsPlayerActive(h));
    EXPECT_FALSE(VID_fn_bHasPlayerObject(h));
    EXPECT_EQ(VID_fn_lGetFrame(h), -1);
    EXPECT_EQ(VID_fn_fGetVolume(h), -1.0f);
    EXPECT_EQ(VID_fn_fGetTime(h), 0.0f);
    EXPECT_EQ(VID_fn_fGetDuration(m(), h), 0.0f);
    // Handles without a record.
    EXPECT_FALSE(VID_fn_bIsPlayerActive(h + 1));
    EXPECT_EQ(VID_fn_lGetFrame(h + 1), 0x7FFFFFFF);
    EXPECT_EQ(VID_fn_fGetTime(h + 1), -1.0f);
    // The creation works on its own thread and waits for the disk, so the number of passes it
    // takes is not fixed and the test has to poll.
    EXPECT_TRUE(passUntil([&] { return VID_fn_bHasPlayerObject(h); }));
    EXPECT_EQ(VID_fn_lGetFrame(h), 0) << "open and paused: no frame counted yet";
}

TEST_F(VidTest, CommandsQueuedAfterACreationWaitForItAndRunInOrder) {
    writeVideo("a.bik", 10);
    const uint32_t h = create("a.bik");
    VID_fn_vSetVolume(h, -6.0f);
    VID_fn_vPlayPlayer(h, 0);
    VID_fn_vPausePlayer(h);
    pass();
    // Four commands were queued. The creation has left the queue, and the volume, the play and the
    // pause stay behind it until the video is open.
    EXPECT_EQ(manager_->CommandCount(), 3u) << "the creation runs alone";
    ASSERT_TRUE(passUntil([&] { return VID_fn_bHasPlayerObject(h); }));
    EXPECT_EQ(manager_->CommandCount(), 3u) << "nothing runs in the pass that ends the creation";
    pass();
    EXPECT_EQ(manager_->CommandCount(), 0u);
    GDRV_cl_VideoPlayer* p = player(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_fVolume, -6.0f);
    EXPECT_EQ(p->m_ulState, VID_k_StatePaused) << "the pause ran after the play";
    // The play adds no entry here: the only pause call recorded is the one from the pause command,
    // with the value 1.
    EXPECT_EQ(video_testing::RecordOf(p->m_hBink).pauses, (std::vector<int32_t>{1}));
    EXPECT_EQ(VID_fn_fGetVolume(h), -6.0f);
}

TEST_F(VidTest, AStopWhileTheCreationIsQueuedMeansItNeverRuns) {
    writeVideo("a.bik", 10);
    const uint32_t kept = create("a.bik");
    const uint32_t h = create("a.bik");
    VID_fn_vPlayPlayer(h, 1);
    // No pass has run yet, so both creations are still in the queue when this stop arrives.
    VID_fn_vStopPlayer(m(), h);
    // The first creation runs; the stopped one's queued history is gone.
    ASSERT_TRUE(passUntil([&] { return VID_fn_bHasPlayerObject(kept); }));
    // Two more passes give a creation that was wrongly kept the chance to start, which would raise
    // the count of opens below.
    pass();
    pass();
    EXPECT_FALSE(VID_fn_bIsPlayerActive(h)) << "the record went";
    EXPECT_EQ(VID_fn_lGetFrame(h), 0x7FFFFFFF);
    // Opening a video takes two opens of its file, so a second creation that ran would have
    // brought this above 2.
    EXPECT_EQ(video_testing::OpenAttempts(), 2u) << "two opens of the first video only";
    EXPECT_TRUE(VID_fn_bIsPlayerActive(kept));
}

TEST_F(VidTest, UnsafeOrMissingNamesOpenNothingAndTheRecordGoes) {
    writeVideo("a.bik", 4);
    // The folder prefix has 8 characters and the path buffer 256 with the closing zero, which
    // leaves 247 for the name. This one is a single character too long.
    const std::string longName(248, 'x');
    const char* names[] = {nullptr, "", "..", "..\\secret.bik", "../secret.bik", "sub\\a.bik", "sub/a.bik",
                           longName.c_str(), "missing.bik"};
    for (const char* name : names) {
        const uint32_t h = create(name);
        EXPECT_TRUE(passUntil([&] { return !VID_fn_bIsPlayerActive(h); })) << (name ? name : "(null)");
    }
    // A missing file is given up after one attempt, and the other names are turned away before any
    // attempt is made.
    EXPECT_EQ(video_testing::OpenAttempts(), 1u) << "only the missing file was looked for";
    EXPECT_STREQ(video_testing::LastOpenPath(), ".\\video\\missing.bik");
    // The longest name that fits the path buffer is still tried.
    const std::string fits(256 - std::strlen(".\\video\\") - 1, 'y');
    const uint32_t h = create(fits.c_str());
    EXPECT_TRUE(passUntil([&] { return !VID_fn_bIsPlayerActive(h); }));
    EXPECT_EQ(video_testing::OpenAttempts(), 2u);
}

// The paused state and the suspended flag are kept apart, and Bink stands still while either is
// set. An argument of 0 changes the state of the videos, 1 changes the flag.
TEST_F(VidTest, PauseAndResumeOfAllVideosGiveWayToSuspension) {
    writeVideo("a.bik", 50);
    const uint32_t h = open("a.bik");
    VID_fn_vPlayPlayer(h, 1);
    pass();
    HBINK b = bink(h);
    GDRV_cl_VideoPlayer* p = player(h);
    struct Step {
        const char* what;
        void (*call)();
        uint32_t state;
        uint8_t suspended;
        uint32_t binkPaused;
    };
    // The rows run on one video and each starts from what the row before left, so their order
    // matters. In the fifth, the state is back to playing but Bink stays paused, because the flag
    // is still set; only the lift in the sixth lets it run.
    const Step steps[] = {
        {"pause all", [] { VID_fn_vPauseAll(0); }, VID_k_StatePaused, 0, 1},
        {"resume all", [] { VID_fn_vResumeAll(0); }, VID_k_StatePlaying, 0, 0},
        {"suspend all", [] { VID_fn_vPauseAll(1); }, VID_k_StatePlaying, 1, 1},
        {"pause all while suspended", [] { VID_fn_vPauseAll(0); }, VID_k_StatePaused, 1, 1},
        {"resume all while suspended", [] { VID_fn_vResumeAll(0); }, VID_k_StatePlaying, 1, 1},
        {"lift", [] { VID_fn_vResumeAll(1); }, VID_k_StatePlaying, 0, 0},
    };
    for (const Step& s : steps) {
        s.call();
        pass();
        EXPECT_EQ(p->m_ulState, s.state) << s.what;
        EXPECT_EQ(p->m_ucSuspended, s.suspended) << s.what;
        EXPECT_EQ(b->Paused, s.binkPaused) << s.what;
    }
    // Suspension addressed to one video does nothing.
    VID_fn_vQueueCommand(m(), new VID_cl_CommandAction(h, VID_k_ActionSuspend));
    pass();
    EXPECT_EQ(p->m_ucSuspended, 0);
    // The video is playing and the flag is clear, so it is not idle. Suspending all of them
    // changes that without touching the state.
    EXPECT_TRUE(VID_fn_bAllPlayersIdle(m()) == false);
    VID_fn_vPauseAll(1);
    pass();
    EXPECT_TRUE(VID_fn_bAllPlayersIdle(m())) << "playing while suspended counts as idle";
}

TEST_F(VidTest, SeekingToHalfOfAHundredFramesGoesToFrameFifty) {
    writeVideo("a.bik", 100);
    const uint32_t h = open("a.bik");
    VID_fn_vSetCursor(h, 0.5f);
    VID_fn_vSetCursor(h + 1, 0.5f);   // no record: nothing
    pass();
    // Half of 100 frames is frame 50. The single entry also shows that the seek for the unknown
    // handle reached no video.
    EXPECT_EQ(video_testing::RecordOf(bink(h)).gotos, (std::vector<uint32_t>{50}));
    EXPECT_EQ(bink(h)->FrameNum, 50u);
}

TEST_F(VidTest, TheListedVideosAreThoseThatPlayUnsuspended) {
    struct Case {
        const char* file;
        bool play;
        bool pause;
        bool suspend;
        bool listed;
    };
    const Case cases[] = {
        {"Trailer.bik", true, false, false, true},
        {"GameTitleMenu.bik", true, false, false, true},
        {"Trail", true, false, false, true},   // the start of a listed name
        {"Trailer.bik", true, true, false, false},
        {"Trailer.bik", true, false, true, false},
        {"Trailer.bik", false, false, false, false},
        {"Other.bik", true, false, false, false},
    };
    for (const Case& c : cases) {
        writeVideo(c.file, 20);
        const uint32_t h = open(c.file);
        if (c.play) VID_fn_vPlayPlayer(h, 1);
        if (c.pause) VID_fn_vPausePlayer(h);
        if (c.suspend) VID_fn_vPauseAll(1);
        // One pass is enough for the play, the pause and the suspension, since they run in the
        // order they were queued.
        pass();
        EXPECT_EQ(VID_fn_bIsListedVideo(), c.listed) << c.file << " play " << c.play << " pause " << c.pause
                                                     << " suspend " << c.suspend;
        VID_fn_vStopAll(m());
    }
}

TEST_F(VidTest, WithoutAManagerCommandsQueueNothingAndQueriesAnswerAsForNoRecord) {
    manager_.reset();
    // A creation reports the lack of a manager through its handle, and the calls below need no
    // check by the caller.
    EXPECT_EQ(create("a.bik"), VID_k_NoHandle);
    VID_fn_vPlayPlayer(0, 1);
    VID_fn_vSetSoundVolume(-3.0f);
    VID_fn_vStopPlayer(0u);
    EXPECT_FALSE(VID_fn_bIsPlayerActive(0));
    EXPECT_EQ(VID_fn_lGetFrame(0), 0x7FFFFFFF);
    EXPECT_FALSE(VID_fn_bIsListedVideo());
    EXPECT_EQ(VID_fn_ulGetDiskState(), VID_k_DiskFree);
    manager_ = std::make_unique<videokit::ManagerScope>();
}

TEST_F(VidTest, TheVideoInformationDescribesEveryOpenVideo) {
    writeVideo("a.bik", 50, 1, 25);
    videowriter::Video big;
    big.width = 9;
    big.height = 3;
    big.frameCount = 2;
    ASSERT_TRUE(videowriter::WriteFile(folder_->VideoPath("b.bik"), big));
    const uint32_t a = open("a.bik");
    open("b.bik");
    VID_st_VideoInfo info{};
    VID_fn_vGetVideoInfo(a, &info);
    EXPECT_EQ(info.m_uwWidth, 4);
    EXPECT_EQ(info.m_uwHeight, 2);
    EXPECT_FLOAT_EQ(info.m_fFramesPerSecond, 25.0f);
    // 50 frames at 25 a second last 2 seconds.
    EXPECT_FLOAT_EQ(info.m_fDuration, 2.0f);
    EXPECT_FLOAT_EQ(info.m_fDurationAgain, 2.0f);
    EXPECT_EQ(info.m_uwSpare, 0xFFFF);
    EXPECT_FLOAT_EQ(VID_fn_fGetDuration(m(), a), 2.0f);
    EXPECT_EQ(VID_fn_ulCountPlayers(m()), 2u);
    // The width is in the high 16 bits and the height in the low 16. The second video is larger in
    // both, so 9 and 3 are its own.
    EXPECT_EQ(VID_fn_ulGetMaxVideoSize(m()), (9u << 16) | 3u);
    // The structure still holds the first video's values, so the checks below show that a null
    // player overwrites them with the "none" values.
    VID_fn_vGetPlayerInfo(nullptr, &info);
    EXPECT_EQ(info.m_uwWidth, 0xFFFF);
    EXPECT_EQ(info.m_fDuration, -1.0f);
}

}  // namespace
