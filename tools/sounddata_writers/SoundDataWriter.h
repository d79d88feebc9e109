#pragma once
// Sound data files as the engine's decoders read them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace snddatawrite {

// An IMA ADPCM file of interleaved samples (1 or 2 channels) coded by the
// engine's encoder: header, ten PCM frames, codes, and for a mono sound of
// odd length after the head its last sample as the final sample.
std::vector<uint8_t> imaFile(const std::vector<int16_t>& samples, uint32_t channels);

// An engine ADPCM stream from given codes (all channels interleaved): the
// 8-byte prefix, the 48-byte header, then periods of a state record (the
// decoder's own states at that point, found by decoding the codes) and
// blocks. Codes per block should fill whole 32-bit words.
struct AdpcmStream {
    uint32_t mode = 1;  // 1: 4-bit codes; other: 6-bit
    uint32_t channels = 1;
    uint32_t sumDifference = 0;
    uint32_t codesPerBlock = 64;
    uint32_t blocksPerPeriod = 3;
    std::vector<uint32_t> codes;
};
std::vector<uint8_t> adpcmStream(const AdpcmStream& stream);
// Offsets of the header's words in a written stream.
enum : size_t {
    kAdpcmVersion = 8, kAdpcmTotalFrames = 12, kAdpcmBlocks = 16, kAdpcmLastCodes = 20, kAdpcmCodesPerBlock = 24,
    kAdpcmBlocksPerPeriod = 28, kAdpcmSumDifference = 36, kAdpcmBits = 44, kAdpcmMode = 48, kAdpcmChannels = 52,
};

// An Ogg Vorbis stream of interleaved samples, encoded by libvorbisenc in
// its variable-rate mode at the quality (-0.1 to 1.0); empty when the
// encoder refuses the settings.
std::vector<uint8_t> oggVorbisFile(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate,
                                   float quality = 0.3f, uint32_t serial = 1234);

// A multitrack file: every track's header bytes, then chunks, each holding
// one part per track (empty parts allowed). The last chunk names no next one.
struct MttFile {
    std::vector<std::vector<uint8_t>> trackHeaders;              // one per track
    std::vector<std::vector<std::vector<uint8_t>>> chunks;       // chunk, then track
};
std::vector<uint8_t> mttFile(const MttFile& file);
enum : size_t { kMttTag = 0, kMttTracks = 8, kMttChunks = 12, kMttChunkHeader = 16, kMttHeaderBlock = 20,
                kMttFirstChunk = 24, kMttSizeTable = 28 };

// Samples of a sine: frames x channels, the same on every channel.
std::vector<int16_t> sine(double hz, double amplitude, uint32_t rate, uint32_t frames, uint32_t channels);

// Damage: the bytes cut to a length, or with bytes overwritten.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t length);
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

}  // namespace snddatawrite
