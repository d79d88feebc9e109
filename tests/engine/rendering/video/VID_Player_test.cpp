// The video player: sound tracks, volumes, frame limits and the end of a
// video, as the manager's commands and passes drive it.
#include "tests/engine/rendering/video/VidTestKit.h"

namespace {

using vidtest::VidTest;

// With 20 tracks or more and the flag set, the tracks form groups of four, one group a language:
// en starts at 0, fr at 4, de at 8, it at 12 and es at 16. Four channels take the whole group,
// otherwise its first track alone. Below 20 tracks the caller's first track decides instead, so 19
// tracks from track 2 with four channels give 2, 3, 4 and 5.
TEST_F(VidTest, SoundTracksFollowTheLanguageForTwentyTracksOrMore) {
    struct Case {
        uint32_t tracks;
        const char* language;
        uint8_t languageFlag;
        uint8_t fourChannels;
        uint8_t firstTrack;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {20, "fr", 1, 1, 9, {4, 5, 6, 7}},
        {20, "fr", 1, 0, 9, {4}},
        {20, "en", 1, 1, 9, {0, 1, 2, 3}},
        {20, "es", 1, 0, 0, {16}},
        {20, "it", 1, 0, 0, {12}},
        {20, "de", 1, 0, 0, {8}},
        {20, "fr", 0, 0, 9, {0}},   // the flag clear: the first group
        {18, "es", 1, 0, 0, {0}},   // (fewer than 20 tracks: below)
        {19, "fr", 1, 0, 3, {3}},   // the first track given, whatever the language
        {19, "fr", 1, 1, 2, {2, 3, 4, 5}},
        {24, "es", 1, 1, 0, {16, 17, 18, 19}},
    };
    for (const Case& c : cases) {
        // The language and the flag have to be set before the open, because the player it returns
        // already has its track ids.
        writeLanguage(c.language);
        m()->m_ucLanguageTracks = c.languageFlag;
        writeVideo("t.bik", 5, c.tracks);
        const uint32_t h = open("t.bik", 0, c.fourChannels, c.firstTrack);
        GDRV_cl_VideoPlayer* p = player(h);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(p->m_aulTrackIds, p->m_aulTrackIds + p->m_ulTrackCount), c.ids)
            << c.tracks << " tracks, " << c.language << ", four " << int(c.fourChannels);
        std::vector<uint32_t> opened;
        // Only ids below the file's track count are expected to open. The rows all stay below it,
        // the highest being 19 of 24 tracks, so here both lists agree.
        for (uint32_t id : c.ids)
            if (id < c.tracks) opened.push_back(id);
        EXPECT_EQ(video_testing::RecordOf(p->m_hBink).openedTracks, opened) << "the second open plays the chosen tracks";
        VID_fn_vStopAll(m());
    }
}

TEST_F(VidTest, VolumesAreDecibelsSummedCappedAndTruncated) {
    struct Case {
        float decibels;
        int32_t bink;
    };
    // Full volume is 65536 and the factor is 10 to the power dB / 20: -20 dB gives 6553.6, cut to
    // 6553, and -6 dB gives 32845.8, cut to 32845. A gain of 6 dB is capped at full volume, and
    // -200 dB comes out below one and so is 0.
    const Case cases[] = {{0.0f, 65536}, {-20.0f, 6553}, {6.0f, 65536}, {-6.0f, 32845}, {-200.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(VID_fn_lBinkVolume(c.decibels), c.bink) << c.decibels;

    // One sum serves the commands, the start of playback and the step: base,
    // volume and the video sound volume, on every chosen track.
    writeVideo("v.bik", 50, 4);
    const uint32_t h = open("v.bik", 0, 1);
    HBINK b = bink(h);
    VID_fn_vSetVolume(h, 3.0f);
    pass();
    EXPECT_EQ(VID_fn_fGetVolume(h), 0.0f) << "above 0 dB is stored as 0 dB";
    VID_fn_vSetBaseVolume(h, -10.0f);
    VID_fn_vSetVolume(h, -5.0f);
    VID_fn_vSetSoundVolume(-5.0f);
    VID_fn_vPlayPlayer(h, 1);
    pass();
    // The sum is -10 - 5 - 5 = -20 dB, hence the 6553 of the table above.
    for (uint32_t track = 0; track < 4; ++track) EXPECT_EQ(video_testing::TrackVolume(b, track), 6553) << track;
    nextFrameDue();
    pass();
    for (uint32_t track = 0; track < 4; ++track) EXPECT_EQ(video_testing::TrackVolume(b, track), 6553) << track;
    // The video sound volume is kept while no video plays.
    VID_fn_vStopAll(m());
    VID_fn_vSetSoundVolume(-20.0f);
    pass();
    EXPECT_EQ(VID_g_fVideoSoundVolume, -20.0f);
    // The cap at 0 dB holds for this volume too, so 4 is kept as 0.
    VID_fn_vSetSoundVolume(4.0f);
    pass();
    EXPECT_EQ(VID_g_fVideoSoundVolume, 0.0f);
}

TEST_F(VidTest, AFrameLimitOfZeroPlaysTheWholeVideoAndANonLoopingOneStopsAStepAfterItsLimit) {
    struct Case {
        int32_t limit;
        int32_t lastFrame;
    };
    // A limit of zero, a negative one and one past the end become the file's 6 frames; only 4
    // stays as given.
    const Case cases[] = {{0, 6}, {-3, 6}, {4, 4}, {60, 6}};
    for (const Case& c : cases) {
        writeVideo("f.bik", 6);
        const uint32_t h = open("f.bik", c.limit);
        EXPECT_EQ(player(h)->m_lFrameLimit, c.lastFrame) << c.limit;
        VID_fn_vPlayPlayer(h, 0);
        pass();
        for (int32_t frame = 1; frame < c.lastFrame; ++frame) {
            EXPECT_EQ(VID_fn_lGetFrame(h), frame) << c.limit;
            nextFrameDue();
            pass();
        }
        EXPECT_EQ(VID_fn_lGetFrame(h), c.lastFrame) << c.limit;
        EXPECT_TRUE(VID_fn_bIsPlayerActive(h)) << "still there on its last frame";
        // The run's counts carry on from row to row, so the count is taken just before the pass
        // that removes the player and compared with that.
        const uint32_t videos = VID_g_stRunCounts.m_ulVideos;
        nextFrameDue();
        pass();   // the step that finds the limit reached stops it and the pass removes it
        EXPECT_FALSE(VID_fn_bIsPlayerActive(h)) << c.limit;
        EXPECT_EQ(VID_fn_lGetFrame(h), 0x7FFFFFFF);
        // The run's counts keep what the released player played.
        EXPECT_EQ(VID_g_stRunCounts.m_ulVideos, videos + 1) << c.limit;
        EXPECT_STREQ(VID_g_stRunCounts.m_szLastVideo, "f.bik");
        EXPECT_EQ(VID_g_stRunCounts.m_ulLastFrames, uint32_t(c.lastFrame)) << c.limit;
    }
}

TEST_F(VidTest, ALoopingVideoMarksItsLastFrameAndCountsAgain) {
    writeVideo("l.bik", 3);
    const uint32_t h = open("l.bik", 2);
    // The 1 makes the video loop. Where the other tests pass 0, the video ends after its last
    // frame.
    VID_fn_vPlayPlayer(h, 1);
    pass();
    std::vector<int32_t> frames{VID_fn_lGetFrame(h)};
    for (int i = 0; i < 4; ++i) {
        nextFrameDue();
        pass();
        frames.push_back(VID_fn_lGetFrame(h));
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, -1, 1, 2})) << "the limit does not stop a looping video";
    EXPECT_EQ(player(h)->m_ulFramesPlayed, 5u) << "each frame reached counts, loops included";
    // The video stands on frame 2 of 3 and lasts 3 / 25 = 0.12 s, so its time is 0.08 s.
    EXPECT_NEAR(VID_fn_fGetTime(h), 2.0f / 3.0f * (3.0f / 25.0f), 1e-6f);
}

TEST_F(VidTest, FramesAdvanceOnlyWhenTheyAreDue) {
    writeVideo("d.bik", 10);
    const uint32_t h = open("d.bik");
    VID_fn_vPlayPlayer(h, 0);
    pass();
    pass();
    pass();
    EXPECT_EQ(VID_fn_lGetFrame(h), 1) << "three passes inside one frame period";
    // At 25 frames a second a frame lasts 40 ms: the first 20 ms are too few, and the second 20
    // complete the period.
    video_testing::AdvanceClockMs(20);
    pass();
    EXPECT_EQ(VID_fn_lGetFrame(h), 1);
    video_testing::AdvanceClockMs(20);
    pass();
    EXPECT_EQ(VID_fn_lGetFrame(h), 2);
    // The other two decodes are those of frames 1 and 2, so three of the five passes after the
    // opening decode nothing.
    EXPECT_EQ(video_testing::RecordOf(bink(h)).doFrames, 3u) << "one decode in the pass that opened it, paused";
    EXPECT_EQ(player(h)->m_ulFramesPlayed, 2u) << "frames reached, not passes or decodes";
}

}  // namespace
