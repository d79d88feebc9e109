// The video natives: neutral answers without a manager, and with one the
// commands they queue and the answers for a record whose video is not open.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/video/VID_Manager.h"
#include "tests/kit/NativeKit.h"
#include "platform/video/video_testing.h"
#include "tests/kit/VideoKit.h"
#include "tools/video_writers/VideoWriter.h"

namespace {

using nativekit::Call;

float VidTestFloat(AI_Word w) { return AI_fn_fWordFloat(w); }

// The name record as AI code passes it: the text word, then the track byte.
struct VidTestNameRecord {
    AI_Word m_ulFileName;
    uint8_t m_ucFirstTrack;
};

TEST(AiVideoNatives, EveryIdIsRegistered) {
    for (uint32_t id = 0x5DC; id <= 0x5EF; ++id) {
        if (id == 0x5E4 || id == 0x5E5) continue;   // no native there
        EXPECT_NE(nativekit::Find(id), nullptr) << std::hex << id;
    }
    EXPECT_NE(nativekit::Find(0x5DC), nativekit::Find(0x5EC)) << "each id has a function of its own name";
}

// Without a manager nothing is queued and each query gives its neutral value.
TEST(AiVideoNatives, WithoutAManagerTheQueriesAnswerTheirNeutralValue) {
    ASSERT_EQ(VID_g_pManager, nullptr);
    const char name[] = "intro.vid";
    VidTestNameRecord record{AI_fn_ulPointerWord(name), 0};
    EXPECT_EQ(Call(0x5E6, {AI_fn_ulPointerWord(&record), 0, 0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(Call(0x5ED, {0}), 0u);
    EXPECT_EQ(Call(0x5E0, {0}), 0u);
    EXPECT_EQ(VidTestFloat(Call(0x5DE, {0})), 0.0f);
    EXPECT_EQ(VidTestFloat(Call(0x5E3, {0})), -1.0f);
    EXPECT_EQ(Call(0x5EF, {0}), 0xFFFFFFFFu);
    VID_st_VideoInfo info;
    std::memset(&info, 0x5A, sizeof info);
    Call(0x5E7, {0, AI_fn_ulPointerWord(&info)});
    EXPECT_EQ(info.m_uwWidth, 0x5A5Au) << "the record is left as it was";
    // The commands do nothing at all.
    for (uint32_t id : {0x5DCu, 0x5DDu, 0x5DFu, 0x5E1u, 0x5E2u, 0x5E8u, 0x5E9u, 0x5EAu, 0x5EBu, 0x5ECu, 0x5EEu})
        EXPECT_EQ(Call(id, {0, 0, 0, 0}), 0u) << std::hex << id;
}

// A player takes a new key; its flag bits become the three option bytes in
// the order the manager takes them, and its word is the frame limit.
TEST(AiVideoNatives, CreatePlayerQueuesACreationUnderANewKey) {
    videokit::ManagerScope manager;
    const char name[] = "intro.vid";
    VidTestNameRecord record{AI_fn_ulPointerWord(name), 3};
    struct Case {
        uint32_t flags;
        uint8_t four, first, second;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 0, 1}, {0xFF, 1, 1, 1}};
    uint32_t expectedKey = 0;
    for (const Case& c : cases) {
        const uint32_t key = Call(0x5E6, {AI_fn_ulPointerWord(&record), 0xDEAD, 25, c.flags});
        EXPECT_EQ(key, expectedKey++);
        VID_cl_CommandCreatePlayer* create = nullptr;
        manager.ForEachCommand([&](VID_cl_ManagerCommand* cmd) {
            if (cmd->IsCreatePlayer() && cmd->m_ulHandle == key) create = static_cast<VID_cl_CommandCreatePlayer*>(cmd);
        });
        ASSERT_NE(create, nullptr) << "flags " << c.flags;
        EXPECT_STREQ(create->m_pszFileName, "intro.vid");
        EXPECT_EQ(create->m_ulFirstTrack, 3u);
        EXPECT_EQ(create->m_lFrameLimit, 25);
        EXPECT_EQ(create->m_ucFourChannels, c.four) << "flags " << c.flags;
        EXPECT_EQ(create->m_ucFirstOption, c.first) << "flags " << c.flags;
        EXPECT_EQ(create->m_ucSecondOption, c.second) << "flags " << c.flags;
    }
    // A missing name record queues nothing.
    const size_t before = manager.CommandCount();
    EXPECT_EQ(Call(0x5E6, {0, 0, 0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(manager.CommandCount(), before);
}

// Before its video opens the record is active but has no player object: the
// time is 0 and the frame and the volume -1; an unknown key gives the
// answers for a missing record.
TEST(AiVideoNatives, QueriesOfARecordWhoseVideoIsNotOpenYet) {
    videokit::ManagerScope manager;
    const char name[] = "intro.vid";
    VidTestNameRecord record{AI_fn_ulPointerWord(name), 0};
    const uint32_t key = Call(0x5E6, {AI_fn_ulPointerWord(&record), 0, 0, 0});
    ASSERT_EQ(key, 0u);
    struct Case {
        uint32_t key;
        AI_Word active, has, frame;
        float time, volume;
    };
    const Case cases[] = {
        {key, 1, 0, 0xFFFFFFFFu, 0.0f, -1.0f},
        {7, 0, 0, 0x7FFFFFFFu, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(0x5ED, {c.key}), c.active) << c.key;
        EXPECT_EQ(Call(0x5E0, {c.key}), c.has) << c.key;
        EXPECT_EQ(Call(0x5EF, {c.key}), c.frame) << c.key;
        EXPECT_EQ(VidTestFloat(Call(0x5E3, {c.key})), c.time) << c.key;
        EXPECT_EQ(VidTestFloat(Call(0x5DE, {c.key})), c.volume) << c.key;
    }
}

// Each command native queues one command behind the creation, in call order.
TEST(AiVideoNatives, CommandsQueueBehindTheCreationInOrder) {
    videokit::ManagerScope manager;
    const char name[] = "intro.vid";
    VidTestNameRecord record{AI_fn_ulPointerWord(name), 0};
    const uint32_t key = Call(0x5E6, {AI_fn_ulPointerWord(&record), 0, 0, 0});
    const size_t afterCreate = manager.CommandCount();
    Call(0x5E9, {key, 1});
    Call(0x5DD, {key, AI_fn_ulFloatWord(-6.0f)});
    Call(0x5DF, {key, AI_fn_ulFloatWord(-3.0f)});
    Call(0x5EE, {key, AI_fn_ulFloatWord(0.5f)});
    Call(0x5EA, {key});
    Call(0x5EB, {key});
    EXPECT_EQ(manager.CommandCount(), afterCreate + 6);
    // Stopping while the creation waits drops the creation and every
    // command of that key; only the stop stays queued.
    Call(0x5EC, {key});
    EXPECT_EQ(manager.CommandCount(), afterCreate);
    size_t ofKey = 0;
    bool creation = false;
    manager.ForEachCommand([&](VID_cl_ManagerCommand* cmd) {
        if (cmd->m_ulHandle != key) return;
        ++ofKey;
        creation = creation || cmd->IsCreatePlayer();
    });
    EXPECT_EQ(ofKey, 1u);
    EXPECT_FALSE(creation);
}

// A short video played through the natives alone, as AI code plays one:
// created under a new key, opened, played frame by frame to its end, and
// gone one step after its last frame.
TEST(AiVideoNatives, AVideoPlaysToItsEndThroughTheNatives) {
    videokit::VideoFolderScope folder("natives_play");
    video_testing::Reset();
    video_testing::UseFakeClock(true);
    {
        videokit::ManagerScope manager;
        videowriter::Video video;
        video.width = 16;
        video.height = 8;
        video.frameCount = 6;
        video.frameRate = 25;
        ASSERT_TRUE(videowriter::WriteFile(folder.VideoPath("n.bik"), video));
        const auto pass = [&] {
            VID_fn_vManagerPass(manager.get());
            VID_fn_vGrantDisk();
        };
        const char name[] = "n.bik";
        VidTestNameRecord record{AI_fn_ulPointerWord(name), 0};
        const uint32_t key = Call(0x5E6, {AI_fn_ulPointerWord(&record), 0, 0, 0});
        ASSERT_EQ(key, 0u);
        bool open = false;
        for (int i = 0; i < 2000 && !open; ++i) {
            pass();
            open = Call(0x5E0, {key}) == 1 && !manager->m_pCreationThread;
            if (!open) Sleep(1);
        }
        ASSERT_TRUE(open);
        VID_st_VideoInfo info{};
        Call(0x5E7, {key, AI_fn_ulPointerWord(&info)});
        EXPECT_EQ(info.m_uwWidth, 16u);
        EXPECT_EQ(info.m_uwHeight, 8u);
        Call(0x5E9, {key, 0});
        pass();
        std::vector<AI_Word> frames{Call(0x5EF, {key})};
        for (int i = 1; i < 6; ++i) {
            video_testing::AdvanceClockMs(40);
            pass();
            frames.push_back(Call(0x5EF, {key}));
        }
        EXPECT_EQ(frames, (std::vector<AI_Word>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(Call(0x5ED, {key}), 1u) << "still there on its last frame";
        video_testing::AdvanceClockMs(40);
        pass();
        EXPECT_EQ(Call(0x5ED, {key}), 0u);
        EXPECT_EQ(Call(0x5EF, {key}), 0x7FFFFFFFu);
    }
    EXPECT_EQ(video_testing::LiveCount(), 0u) << "every video closed";
    video_testing::UseFakeClock(false);
}

// While the first player plays the attract-mode video, pause and resume
// requests of AI code are ignored; any other video takes them.
TEST(AiVideoNatives, PauseAndResumeAreIgnoredWhileTheAttractVideoPlays) {
    videokit::VideoFolderScope folder("natives_attract");
    video_testing::Reset();
    video_testing::UseFakeClock(true);
    struct Case {
        const char* file;
        size_t queued;   // commands that pause and resume add
    };
    for (const Case& c : {Case{"AttractMode.bik", 0}, Case{"Intro.bik", 2}}) {
        videokit::ManagerScope manager;
        videowriter::Video video;
        video.width = 8;
        video.height = 8;
        video.frameCount = 50;
        video.frameRate = 25;
        ASSERT_TRUE(videowriter::WriteFile(folder.VideoPath(c.file), video));
        VidTestNameRecord record{AI_fn_ulPointerWord(c.file), 0};
        const uint32_t key = Call(0x5E6, {AI_fn_ulPointerWord(&record), 0, 0, 0});
        bool open = false;
        for (int i = 0; i < 2000 && !open; ++i) {
            VID_fn_vManagerPass(manager.get());
            VID_fn_vGrantDisk();
            open = Call(0x5E0, {key}) == 1 && !manager->m_pCreationThread;
            if (!open) Sleep(1);
        }
        ASSERT_TRUE(open) << c.file;
        Call(0x5E9, {key, 1});
        VID_fn_vManagerPass(manager.get());
        ASSERT_EQ(manager->m_pPlayers->m_pPlayer->m_ulState, VID_k_StatePlaying) << c.file;
        const size_t before = manager.CommandCount();
        Call(0x5EA, {key});
        Call(0x5EB, {key});
        EXPECT_EQ(manager.CommandCount() - before, c.queued) << c.file;
        VID_fn_vManagerPass(manager.get());
    }
    EXPECT_EQ(video_testing::LiveCount(), 0u) << "every video closed";
    video_testing::UseFakeClock(false);
}

}  // namespace
