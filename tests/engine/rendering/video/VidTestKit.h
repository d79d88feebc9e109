#pragma once
// The fixture of the video manager's tests: a fresh working folder with its
// "video" folder, the video layer's fake clock, a manager without its thread
// whose passes the test runs (granting the disk as the loader's frame task
// would), and helpers that write, open and reach videos.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/rendering/video/VID_Manager.h"
#include "engine/rendering/video/detail/VID_Player.h"
#include "engine/foundation/text/TXT.h"
#include "platform/video/video_testing.h"
#include "tests/kit/VideoKit.h"
#include "tools/video_writers/VideoWriter.h"

namespace vidtest {

class VidTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<videokit::VideoFolderScope>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        video_testing::Reset();
        video_testing::UseFakeClock(true);
        VID_g_fVideoSoundVolume = 0.0f;
        LOC_fn_vResetLanguage();
        manager_ = std::make_unique<videokit::ManagerScope>();
    }
    void TearDown() override {
        manager_.reset();
        EXPECT_EQ(video_testing::LiveCount(), 0u) << "every video closed";
        video_testing::UseFakeClock(false);
        LOC_fn_vResetLanguage();
        folder_.reset();
    }

    VID_cl_Manager* m() const { return manager_->get(); }

    void writeVideo(const std::string& name, uint32_t frames, uint32_t tracks = 1, uint32_t rate = 25) {
        videowriter::Video v;
        v.width = 4;
        v.height = 2;
        v.frameCount = frames;
        v.frameRate = rate;
        v.trackCount = tracks;
        ASSERT_TRUE(videowriter::WriteFile(folder_->VideoPath(name), v));
    }
    void writeLanguage(const char* code) {
        std::ofstream("Valdren.ini") << "[Language]\nLanguage=" << code << "\n";
        LOC_fn_vResetLanguage();
    }

    // One pass, then the loader's grant when the disk was asked for.
    void pass() {
        VID_fn_vManagerPass(m());
        VID_fn_vGrantDisk();
    }
    // Passes until the condition holds (false after two seconds).
    template <class F> bool passUntil(F condition) {
        for (int i = 0; i < 2000; ++i) {
            if (condition()) return true;
            pass();
            Sleep(1);
        }
        return condition();
    }
    // Passes without the loader's grant until a creation asks for the disk.
    bool passUntilRequested() {
        for (int i = 0; i < 2000; ++i) {
            VID_fn_vManagerPass(m());
            if (m()->m_ulDiskState.load() == VID_k_DiskRequested) return true;
            Sleep(1);
        }
        return false;
    }
    uint32_t create(const char* name, int32_t frameLimit = 0, uint8_t fourChannels = 0, uint8_t firstTrack = 0,
                    uint32_t handle = VID_k_NoHandle) {
        const VID_st_VideoFile file{name, firstTrack};
        return VID_fn_lCreatePlayer(&file, frameLimit, fourChannels, 0, 0, handle);
    }
    // Creates and opens a video, and runs the pass after which queued
    // commands run again.
    uint32_t open(const char* name, int32_t frameLimit = 0, uint8_t fourChannels = 0, uint8_t firstTrack = 0) {
        const uint32_t h = create(name, frameLimit, fourChannels, firstTrack);
        EXPECT_TRUE(passUntil([&] { return VID_fn_bHasPlayerObject(h) && !m()->m_pCreationThread; })) << name;
        return h;
    }
    GDRV_cl_VideoPlayer* player(uint32_t h) {
        VID_fn_vLockVideo();
        GDRV_cl_VideoPlayer* p = VID_fn_pFindPlayer(m(), h);
        VID_fn_vUnlockVideo();
        return p;
    }
    HBINK bink(uint32_t h) {
        GDRV_cl_VideoPlayer* p = player(h);
        return p ? p->m_hBink : nullptr;
    }
    // The next frame is due: one frame period of 25 frames a second.
    void nextFrameDue() { video_testing::AdvanceClockMs(40); }

    std::unique_ptr<videokit::VideoFolderScope> folder_;
    std::unique_ptr<videokit::ManagerScope> manager_;
};

}  // namespace vidtest
