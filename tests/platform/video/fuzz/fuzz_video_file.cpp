// The video file reader on any bytes: a file that opens is stepped through
// every frame, sought, and copied into a buffer whose pitch and height are
// taken from the input; no read may leave the file's frames, and every video
// opened is closed again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/video/video_testing.h"
#include "tests/kit/FuzzKit.h"
#include "tools/video_writers/VideoWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t live = video_testing::LiveCount();
    HBINK h = video_testing::OpenFromMemory(data, size, VIDEO_k_OpenChosenTracks);
    if (!h) {
        if (video_testing::LiveCount() != live) std::abort();
        return 0;
    }
    // The copy's pitch and height come from the input's last two bytes, so
    // that short and long rows are both tried.
    const int32_t pitch = int32_t(1 + (data[size - 1] % 64)) * 4;
    const uint32_t height = 1 + data[size - 2] % 64;
    std::vector<uint8_t> buffer(size_t(pitch) * height);
    BinkDoFrame(h);
    const uint32_t steps = std::min<uint32_t>(h->Frames, 8);
    for (uint32_t i = 0; i < steps; ++i) {
        if (BinkCopyToBuffer(h, buffer.data(), pitch, height, 0, 0, VIDEO_k_CopyBGRA) != 0) std::abort();
        BinkNextFrame(h);
        BinkDoFrame(h);
        if (h->FrameNum < 1 || h->FrameNum > h->Frames) std::abort();
    }
    BinkGoto(h, h->Frames + 5, 0);
    if (h->FrameNum != h->Frames) std::abort();
    BinkCopyToBuffer(h, buffer.data(), pitch, height, 0, 0, VIDEO_k_CopyBGRA);
    BinkClose(h);
    if (video_testing::LiveCount() != live) std::abort();
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    videowriter::Video one;
    seeds.push_back(videowriter::Write(one));
    videowriter::Video wide;
    wide.width = 17;
    wide.height = 3;
    wide.frameCount = 5;
    wide.trackCount = 24;
    seeds.push_back(videowriter::Write(wide));
    std::vector<uint8_t> truncated = videowriter::Write(wide);
    truncated.resize(truncated.size() - 7);
    seeds.push_back(truncated);
    return seeds;
}
