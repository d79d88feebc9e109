#pragma once
// Writes videos of the video layer's format (platform/video/video.h): the
// header, then every frame's B, G, R, A bytes. Tests patch the bytes for
// damaged variants.
#include <cstdint>
#include <string>
#include <vector>

namespace videowriter {

struct Video {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t frameCount = 1;
    uint32_t frameRate = 30;
    uint32_t frameRateDivisor = 1;
    uint32_t trackCount = 1;
    // Frames given, each width x height x 4 bytes; missing frames are filled
    // with FrameColour(index).
    std::vector<std::vector<uint8_t>> frames;
};

// The colour a generated frame is filled with (B, G, R, A as one word):
// distinct for each frame index.
uint32_t FrameColour(uint32_t index);
std::vector<uint8_t> Write(const Video& video);
// Writes the bytes into a file; false when it cannot be written.
bool WriteFile(const std::string& path, const Video& video);

}  // namespace videowriter
