/*
 * Serialises a video description as a tag, six header words and raw frames of four bytes per
 * pixel, in memory first and then optionally to disk.
 */
#include "tools/video_writers/VideoWriter.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel_api.h"

namespace videowriter {

namespace {
void vwPut(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

// The mask keeps the sum out of the top byte, which stays 0xFF: index 1 gives 0xFF002F5B.
uint32_t FrameColour(uint32_t index) { return 0xFF000000u | ((index * 0x2F1Bu + 0x40u) & 0xFFFFFFu); }

std::vector<uint8_t> Write(const Video& video) {
    // Made with its tag: an insert of the tag into the empty vector trips a
    // false out-of-bounds report of GCC 12 at -O2.
    std::vector<uint8_t> out{'K', 'V', 'I', 'D'};
    vwPut(out, video.width);
    vwPut(out, video.height);
    vwPut(out, video.frameCount);
    vwPut(out, video.frameRate);
    vwPut(out, video.frameRateDivisor);
    vwPut(out, video.trackCount);
    // Widened before multiplying, so large dimensions do not wrap at 32 bits.
    const size_t frameBytes = size_t(video.width) * video.height * 4;
    for (uint32_t f = 0; f < video.frameCount; ++f) {
        if (f < video.frames.size()) {
            std::vector<uint8_t> frame = video.frames[f];
            // Pads a short frame with zeros and cuts a long one, keeping every frame the same
            // size.
            frame.resize(frameBytes, 0);
            out.insert(out.end(), frame.begin(), frame.end());
            continue;
        }
        const uint32_t colour = FrameColour(f);
        for (size_t p = 0; p < frameBytes / 4; ++p) vwPut(out, colour);
    }
    return out;
}

bool WriteFile(const std::string& path, const Video& video) {
    const std::vector<uint8_t> bytes = Write(video);
    std::FILE* f = CRT_fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first so that the file is closed even after a short write; buffered data may
    // also fail only here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace videowriter
