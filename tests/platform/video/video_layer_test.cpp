// The video layer: which files open, how frames step and are paced by the
// clock, what a copy writes, and what the test side records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/kernel_api.h"
#include "platform/video/video_testing.h"
#include "tools/video_writers/VideoWriter.h"

namespace {

// Fields not passed in, such as the frame rate, keep the writer's own defaults.
std::vector<uint8_t> vltBytes(uint32_t width, uint32_t height, uint32_t frames, uint32_t tracks = 1) {
    videowriter::Video v;
    v.width = width;
    v.height = height;
    v.frameCount = frames;
    v.trackCount = tracks;
    return videowriter::Write(v);
}

// Overwrites four bytes in the host's byte order, starting at a byte offset rather than a word
// index. Nothing checks the range, so at + 4 must not exceed the size of bytes.
void vltPutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

class VideoLayerTest : public ::testing::Test {
protected:
    // The layer's state is shared by the whole process, so it is reset before each test. With the
    // fake clock on, time moves just by what AdvanceClockMs adds, which makes the pacing checks
    // exact.
    void SetUp() override {
        video_testing::Reset();
        video_testing::UseFakeClock(true);
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own BinkClose, so handles still open are
        // closed here and the live count of the next test starts clean.
        for (HBINK h : video_testing::OpenVideos()) BinkClose(h);
        video_testing::UseFakeClock(false);
    }
};

TEST_F(VideoLayerTest, OnlyWellFormedFilesOpen) {
    struct Case {
        const char* what;
        // Offset 0 is also where the magic lies, so a row that patches the magic looks like one
        // that patches nothing; the loop tells them apart by the row's name.
        size_t at;          // word to patch (0: none)
        uint32_t value;
        int sizeChange;     // bytes added (positive) or cut (negative)
        bool opens;
    };
    // Every row starts from the same 2x2 video of three frames. A frame takes 2 * 2 * 4 = 16
    // bytes, so the frames take 48, and cutting 48 leaves the header alone. Claiming four frames
    // would need 64. The size must match exactly, yet 64 tracks open with no bytes added, so the
    // track count asks for no data of its own.
    const Case cases[] = {
        {"as written", 0, 0, 0, true},
        {"wrong magic", 0, 0x44495659, 0, false},
        {"zero width", 4, 0, 0, false},
        {"width above 4096", 4, 4097, 0, false},
        {"zero height", 8, 0, 0, false},
        {"no frame", 12, 0, 0, false},
        {"more frames than bytes", 12, 4, 0, false},
        {"zero rate", 16, 0, 0, false},
        {"zero divisor", 20, 0, 0, false},
        {"65 tracks", 24, 65, 0, false},
        {"64 tracks", 24, 64, 0, true},
        {"a byte short", 0, 0, -1, false},
        {"a byte over", 0, 0, 1, false},
        {"header only", 0, 0, -48, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = vltBytes(2, 2, 3);
        // The name check lets the magic row through although its offset is 0; without it that row
        // would open as written and fail.
        if (c.at || std::strcmp(c.what, "wrong magic") == 0) vltPutWord(bytes, c.at, c.value);
        // The sign is turned before the cast, so that -1 becomes a cut of 1 and not a huge
        // unsigned number.
        if (c.sizeChange < 0) bytes.resize(bytes.size() - size_t(-c.sizeChange));
        if (c.sizeChange > 0) bytes.resize(bytes.size() + size_t(c.sizeChange), 0);
        HBINK h = video_testing::OpenFromMemory(bytes.data(), bytes.size(), 0);
        EXPECT_EQ(h != nullptr, c.opens) << c.what;
        if (h) BinkClose(h);
    }
    // Refused files must not leave a live video behind either.
    EXPECT_EQ(video_testing::LiveCount(), 0u);
}

TEST_F(VideoLayerTest, AFileOpensThroughBackslashPathsAndAMissingOneDoesNot) {
    // The process id keeps test processes that run side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kolm_video_layer_" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir / "video");
    videowriter::Video v;
    v.width = 3;
    v.height = 2;
    v.frameCount = 4;
    v.trackCount = 2;
    ASSERT_TRUE(videowriter::WriteFile((dir / "video" / "clip.bik").string(), v));
    // The file was written with the host's separators and is opened with backslashes after the
    // folder, so the open has to translate them where the host uses slashes.
    const std::string path = dir.string() + "\\video\\clip.bik";
    HBINK h = BinkOpen(path.c_str(), 0x200400);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Width, 3u);
    EXPECT_EQ(h->Height, 2u);
    EXPECT_EQ(h->Frames, 4u);
    EXPECT_EQ(h->NumTracks, 2u);
    // Frames count from 1, and a video stands on its first frame before anything is decoded.
    EXPECT_EQ(h->FrameNum, 1u);
    BinkClose(h);
    EXPECT_EQ(BinkOpen((dir.string() + "\\video\\missing.bik").c_str(), 0), nullptr);
    // The path is recorded as the caller gave it, backslashes included, even when the open fails.
    EXPECT_STREQ(video_testing::LastOpenPath(), (dir.string() + "\\video\\missing.bik").c_str());
    std::filesystem::remove_all(dir);
}

TEST_F(VideoLayerTest, ChosenTracksOpenOnlyWithTheTrackFlag) {
    const std::vector<uint8_t> bytes = vltBytes(1, 1, 1, 8);
    // The file has eight tracks, 0 to 7, so 9 is the one id that cannot be opened.
    const uint32_t ids[] = {4, 5, 6, 9};
    BinkSetSoundTrack(4, ids);
    HBINK chosen = video_testing::OpenFromMemory(bytes.data(), bytes.size(), VIDEO_k_OpenChosenTracks);
    // Opened after the same BinkSetSoundTrack call, so the flags alone make the difference:
    // without the track flag the chosen ids are ignored and track 0 opens.
    HBINK plain = video_testing::OpenFromMemory(bytes.data(), bytes.size(), 0x200400);
    EXPECT_EQ(video_testing::RecordOf(chosen).openedTracks, (std::vector<uint32_t>{4, 5, 6}))
        << "an id past the file's tracks is left out";
    EXPECT_EQ(video_testing::RecordOf(plain).openedTracks, (std::vector<uint32_t>{0}));
    BinkSetVolume(chosen, 5, 1234);
    BinkSetVolume(chosen, 5, 99);
    // The last volume set wins. Track 4 is open too, but no volume was ever set on it, and that
    // reads as -1.
    EXPECT_EQ(video_testing::TrackVolume(chosen, 5), 99);
    EXPECT_EQ(video_testing::TrackVolume(chosen, 4), -1);
}

TEST_F(VideoLayerTest, FramesStepAtTheFrameRateWrapAndStopWhilePaused) {
    videowriter::Video v;
    v.frameCount = 3;
    v.frameRate = 25;         // 40 ms a frame
    v.frameRateDivisor = 1;
    const std::vector<uint8_t> bytes = videowriter::Write(v);
    HBINK h = video_testing::OpenFromMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(h, nullptr);
    BinkDoFrame(h);
    // 1000 / 25 gives 40 ms a frame: at 39 ms BinkWait still answers non-zero, meaning wait, and
    // one more millisecond makes the frame due.
    video_testing::AdvanceClockMs(39);
    EXPECT_NE(BinkWait(h), 0) << "too early for the next frame";
    video_testing::AdvanceClockMs(1);
    EXPECT_EQ(BinkWait(h), 0);
    BinkPause(h, 1);
    EXPECT_NE(BinkWait(h), 0) << "a paused video never asks for its next frame";
    BinkPause(h, 0);
    // Starting at frame 1 of 3, three steps give 2, 3 and then 1 again, so the last frame is
    // followed by the first.
    for (uint32_t expected : {2u, 3u, 1u}) {
        BinkNextFrame(h);
        EXPECT_EQ(h->FrameNum, expected);
    }
    // BinkGoto clamps to the file's frames where BinkNextFrame wraps: 0 lands on 1, and 50 lands
    // on 3.
    BinkGoto(h, 0, 0);
    EXPECT_EQ(h->FrameNum, 1u);
    BinkGoto(h, 50, 0);
    EXPECT_EQ(h->FrameNum, 3u);
    const video_testing::Record r = video_testing::RecordOf(h);
    // The record holds the frames asked for, before clamping. Gotos are not counted in nextFrames,
    // which stays at the three steps above.
    EXPECT_EQ(r.gotos, (std::vector<uint32_t>{0, 50}));
    EXPECT_EQ(r.pauses, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(r.nextFrames, 3u);
}

TEST_F(VideoLayerTest, ACopyWritesTheCurrentFrameWithinPitchAndHeight) {
    videowriter::Video v;
    v.width = 2;
    v.height = 3;
    v.frameCount = 2;
    const std::vector<uint8_t> bytes = videowriter::Write(v);
    HBINK h = video_testing::OpenFromMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> dest(16 * 4, 0xAA);   // pitch 16, four rows
    EXPECT_NE(BinkCopyToBuffer(h, dest.data(), 16, 4, 0, 0, VIDEO_k_CopyBGRA), 0) << "nothing decoded yet";
    // Stepping before decoding makes the second frame current, so the colour expected below is
    // FrameColour(1), whose index counts from 0.
    BinkNextFrame(h);
    BinkDoFrame(h);
    EXPECT_NE(BinkCopyToBuffer(h, dest.data(), 16, 4, 0, 0, VIDEO_k_CopyUnsupported), 0);
    ASSERT_EQ(BinkCopyToBuffer(h, dest.data(), 16, 4, 0, 0, VIDEO_k_CopyBGRA), 0);
    const uint32_t colour = videowriter::FrameColour(1);
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t byte = 0; byte < 16; ++byte) {
            const uint8_t got = dest[row * 16 + byte];
            // The frame covers 2 * 4 = 8 bytes in each of 3 rows; the other bytes must keep the
            // 0xAA fill. The colour's lowest byte comes first in a pixel: byte 5 gives 5 % 4 = 1,
            // hence colour >> 8.
            if (row < 3 && byte < 8)
                EXPECT_EQ(got, uint8_t(colour >> (8 * (byte % 4)))) << row << "," << byte;
            else
                EXPECT_EQ(got, 0xAA) << "past the frame's row or rows: " << row << "," << byte;
        }
    }
    // A pitch narrower than the frame's rows cuts each row.
    std::vector<uint8_t> narrow(4 * 3, 0xAA);
    // A pitch of 4 holds one of the two pixels. The buffer is exactly 4 * 3 = 12 bytes, so a row
    // copied at full width would run past its end.
    ASSERT_EQ(BinkCopyToBuffer(h, narrow.data(), 4, 3, 0, 0, VIDEO_k_CopyBGRA), 0);
    EXPECT_EQ(narrow[0], uint8_t(colour));
}

TEST_F(VideoLayerTest, TheTestSideRecordsBackgroundReadingAndSetsTheReadBuffer) {
    const std::vector<uint8_t> bytes = vltBytes(2, 2, 2);
    HBINK h = video_testing::OpenFromMemory(bytes.data(), bytes.size(), 0);
    BINKREALTIME rt{};
    BinkGetRealtime(h, &rt, 0);
    // Two frames of 2 * 2 * 4 bytes make 32; the header is not counted.
    EXPECT_EQ(rt.ReadBufferSize, 2u * 2 * 4 * 2) << "the whole video is in memory";
    EXPECT_EQ(rt.ReadBufferUsed, rt.ReadBufferSize);
    // From here on the set values replace the computed ones for this handle.
    video_testing::SetReadBuffer(h, 1000, 740);
    BinkGetRealtime(h, &rt, 0);
    EXPECT_EQ(rt.ReadBufferSize, 1000u);
    EXPECT_EQ(rt.ReadBufferUsed, 740u);
    BinkControlBackgroundIO(h, VIDEO_k_SuspendBackgroundIO);
    BinkControlBackgroundIO(h, VIDEO_k_ResumeBackgroundIO);
    EXPECT_EQ(video_testing::RecordOf(h).backgroundIO, (std::vector<uint32_t>{1, 2}));
    // A closed handle is no longer recorded or answered.
    BinkClose(h);
    EXPECT_EQ(video_testing::TrackVolume(h, 0), -1);
    EXPECT_EQ(video_testing::LiveCount(), 0u);
}

TEST_F(VideoLayerTest, TheSoundSystemAndTheMemoryHooksAreTaken) {
    // The hooks are plain function pointers, so their lambdas cannot capture; statics can be used
    // without a capture.
    static int s_allocs = 0;
    static int s_frees = 0;
    BinkSetMemory([](uint32_t n) -> void* { ++s_allocs; return std::malloc(n); },
                  [](void* p) { ++s_frees; std::free(p); });
    const std::vector<uint8_t> bytes = vltBytes(2, 2, 2);
    HBINK h = video_testing::OpenFromMemory(bytes.data(), bytes.size(), 0);
    ASSERT_NE(h, nullptr);
    // Blocks go back to the hook they came from even when the hooks change meanwhile.
    BinkSetMemory(nullptr, nullptr);
    BinkClose(h);
    EXPECT_GT(s_allocs, 0);
    // Equal counts show that each block taken through the hook was given back through it, although
    // the hooks had been cleared before the close.
    EXPECT_EQ(s_allocs, s_frees);
    int object = 0;
    EXPECT_EQ(BinkSetSoundSystem(&BinkOpenDirectSound, reinterpret_cast<uintptr_t>(&object)), 1);
    EXPECT_EQ(video_testing::SoundSystem(), &object);
}

}  // namespace
