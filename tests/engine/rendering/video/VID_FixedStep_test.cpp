// A game run in fixed steps: the video manager has no thread of its own, the
// frames run its passes, and a video keeps the game's clock, so that what it
// shows after a given frame does not depend on how fast the machine is.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/rendering/video/detail/VID_Player.h"
#include "engine/foundation/text/TXT.h"
#include "platform/video/video_testing.h"
#include "tests/kit/VideoKit.h"
#include "tools/video_writers/VideoWriter.h"

namespace {

constexpr uint32_t kStepMs = 16;

class VidFixedStep : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<videokit::VideoFolderScope>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        video_testing::Reset();
        LOC_fn_vResetLanguage();
        std::memset(&calibration_, 0, sizeof calibration_);
        std::memset(&timer_, 0, sizeof timer_);
        calibration_.m_fTicksPerSecond = 3.0e9f;
        calibration_.m_fSecondsPerTick = 1.0f / 3.0e9f;
        timer_.m_pstCalibration = &calibration_;
        savedTimer_ = TIM_g_pstTimer;
        TIM_g_pstTimer = &timer_;
        ASSERT_TRUE(TIM_fn_bSetFixedStep(kStepMs));
        manager_ = std::make_unique<videokit::ManagerScope>(true);
    }
    void TearDown() override {
        manager_.reset();
        EXPECT_EQ(video_testing::LiveCount(), 0u) << "every video closed";
        TIM_fn_vClearFixedStep();
        TIM_g_pstTimer = savedTimer_;
        LOC_fn_vResetLanguage();
        folder_.reset();
    }

    void writeVideo(const char* name, uint32_t frames, uint32_t rate) {
        videowriter::Video v;
        v.width = 4;
        v.height = 2;
        v.frameCount = frames;
        v.frameRate = rate;
        v.trackCount = 1;
        ASSERT_TRUE(videowriter::WriteFile(folder_->VideoPath(name), v));
    }
    // What the program does between two frames: the step, the loader's
    // grant of a disk the video asked for, then the video passes.
    void frame(uint32_t wallMs) {
        TIM_fn_vUpdateFrameTime();
        if (VID_fn_ulGetDiskState() == VID_k_DiskRequested) VID_fn_vGrantDisk();
        VID_fn_vRunFramePasses();
        if (wallMs) Sleep(wallMs);
    }
    // The frame counter after each of n frames, the wall clock between
    // frames taking turns through the given waits.
    std::vector<int32_t> play(uint32_t frames, const std::vector<uint32_t>& wallMs) {
        const VID_st_VideoFile file{"a.bik", 0};
        const uint32_t h = VID_fn_lCreatePlayer(&file, 0, 0, 0, 0, VID_k_NoHandle);
        VID_fn_vPlayPlayer(h, 0);
        std::vector<int32_t> seen;
        for (uint32_t i = 0; i < frames; ++i) {
            frame(wallMs[i % wallMs.size()]);
            seen.push_back(VID_fn_lGetFrame(h));
        }
        VID_fn_vStopPlayer(manager_->get(), h);
        frame(0);
        return seen;
    }

    std::unique_ptr<videokit::VideoFolderScope> folder_;
    std::unique_ptr<videokit::ManagerScope> manager_;
    TIM_st_Calibration calibration_;
    TIM_st_Timer timer_;
    TIM_st_Timer* savedTimer_ = nullptr;
};

TEST_F(VidFixedStep, TheFramesRunThePassesAndAVideoShowsOneFrameAStepWhateverTheWallClock) {
    EXPECT_EQ(manager_->get()->m_pManagerThread, nullptr) << "no pass runs on the wall clock";
    // 500 frames a second: on the wall clock a pass every 5 ms would step it
    // during every wait below.
    writeVideo("a.bik", 10, 500);
    const std::vector<int32_t> quick = play(12, {0});
    // The creation asks for the disk in the first frame's passes and opens in
    // the second's, whose second pass runs the play and shows frame 1. The
    // pass after the tenth frame ends the video and its record goes.
    constexpr int32_t kGone = 0x7FFFFFFF;
    const std::vector<int32_t> expected = {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, kGone, kGone};
    EXPECT_EQ(quick, expected);
    EXPECT_EQ(play(12, {30, 0, 7, 12}), expected) << "the same frames with the wall clock running between them";
}

TEST_F(VidFixedStep, ASlowVideoFollowsTheGameClock) {
    // 25 frames a second: a frame every 40 ms of game time, that is after
    // the third 16 ms step since the last.
    writeVideo("a.bik", 10, 25);
    const std::vector<int32_t> seen = play(10, {0, 20});
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

TEST_F(VidFixedStep, ClosingTheManagerGivesTheVideosTheSystemClockBack) {
    // One frame a second: due on the game clock after 63 steps, on the
    // system clock a second later.
    videowriter::Video v;
    v.frameCount = 2;
    v.frameRate = 1;
    const std::vector<uint8_t> bytes = videowriter::Write(v);
    const auto dueAfterSteps = [&] {
        HBINK b = video_testing::OpenFromMemory(bytes.data(), bytes.size(), 0);
        BinkDoFrame(b);
        for (int i = 0; i < 63; ++i) TIM_fn_vUpdateFrameTime();
        const bool due = BinkWait(b) == 0;
        BinkClose(b);
        return due;
    };
    EXPECT_TRUE(dueAfterSteps()) << "the game clock, while the manager runs in fixed steps";
    manager_.reset();
    EXPECT_FALSE(dueAfterSteps()) << "the system clock once it has closed";
    TIM_fn_vClearFixedStep();
    manager_ = std::make_unique<videokit::ManagerScope>(true);
    EXPECT_NE(manager_->get()->m_pManagerThread, nullptr) << "on the real clock the manager has its thread";
}

}  // namespace
