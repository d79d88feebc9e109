#pragma once
// The texture resource (bigfile type 20705) as the texture loader reads it:
// a 15-byte header (packing flags, three reserved bytes, width, height,
// level count, format class, record flags, creation flags), the 1024-byte
// palette of class 13, then the level data plain, as one zlib stream (its
// unpacked size first) or in "SZTX" chunks (total, magic, kind, count,
// descriptors {packed, unpacked}, the chunks). Damaged variants are made on
// request, each the smallest change that breaks one rule.
#include <cstdint>
#include <vector>

namespace texwriters {

constexpr uint16_t kTextureType = 20705;

enum class Packing : uint8_t { Plain, Stream, Chunks };

enum class Damage : uint8_t {
    None,
    ZeroWidth,        // the header's width is 0
    WrongMagic,       // "SZTY" in place of "SZTX"
    Kind3,            // a chunk kind other than 1 and 2
    OversizeChunk,    // the last descriptor claims 65,537 unpacked bytes (total to match)
    WrongTotal,       // the total is one more than the chunks unpack to
    PackedPastEnd,    // the last descriptor's packed size runs past the payload
    CorruptData,      // bytes in the middle of the stream or of the first chunk flipped
    NoChunks,         // a chunk count of 0
};

struct Texture {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t levels = 1;
    uint8_t formatClass = 5;
    uint8_t recordFlags = 0;
    uint8_t creationFlags = 0;
    Packing packing = Packing::Plain;
    uint16_t chunkKind = 1;                 // 1 zlib per chunk, 2 raw deflate per chunk
    // Unpacked bytes of each chunk but the last (which takes the rest);
    // empty: every 65,536 bytes, as the loader requires.
    std::vector<uint32_t> chunkSplits;
    std::vector<uint8_t> palette;           // 1024 bytes, class 13 only
    std::vector<uint8_t> levelData;         // unpacked level data, largest level first
    Damage damage = Damage::None;
};

// The payload of an entry of type 20705 (what follows the entry's key list).
std::vector<uint8_t> writeTexture(const Texture& texture);

// Bytes of the unpacked level data of a texture whose device texture keeps
// the asked size and class: non-block classes rows of width x bits / 8
// bytes halved per level, height >> level rows; DXT classes (8 to 12) rows
// of 4 x 4 blocks (8 bytes for class 8, 16 for the others), one block row per
// four texel rows. Class 13 holds one index byte per texel.
uint32_t levelDataSize(uint8_t formatClass, uint32_t width, uint32_t height, uint32_t levels);
// Repeatable level data of that size whose bytes differ from row to row
// and from level to level.
std::vector<uint8_t> patternLevels(uint8_t formatClass, uint32_t width, uint32_t height, uint32_t levels,
                                   uint32_t seed = 1);
// A palette of 256 entries of 4 bytes in which every entry differs.
std::vector<uint8_t> patternPalette();

}  // namespace texwriters

// The rest of the module's face.
#include "tools/texture_writers/detail/TextureListWriter.h"
