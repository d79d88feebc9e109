/*
 * Serialises a texture into its resource payload and makes repeatable test data for it.
 * levelDataSize works out how many bytes a format, size and level count need, and patternLevels
 * fills that many. writeTexture emits the header, the palette where the class has one, and the
 * level data in the chosen packing. It takes levelData as given, without comparing its length with
 * the dimensions.
 */
#include "tools/texture_writers/TextureWriter.h"

#include <zlib.h>

#include <stdexcept>

#include "engine/foundation/base/ByteStream.h"

namespace texwriters {

namespace {

constexpr uint32_t kTexWriterChunkBytes = 65536;

bool TexWriterIsDxt(uint8_t c) { return c >= 8 && c <= 12; }

// Bits per texel. A class outside the table gives 0, which makes levelDataSize return 0 for it.
uint32_t TexWriterBits(uint8_t c) {
    switch (c) {
        case 2: case 3: case 6: case 7: case 16: case 17: case 21: case 26: case 29: return 16;
        case 4: case 5: case 18: case 19: case 22: case 23: case 24: case 27: case 28: case 30: case 35: return 32;
        case 8: case 40: return 4;
        case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 39: return 8;
        case 32: case 33: return 64;
        default: return 0;
    }
}

// zlib format (kind 1 and the one stream) or raw deflate (kind 2).
std::vector<uint8_t> TexWriterDeflate(const uint8_t* data, size_t size, bool raw) {
    // Window bits of 15 produce the zlib header and checksum; the negative value leaves both out.
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound leaves room for the whole result, so one deflate call with Z_FINISH must reach
    // the end of the stream.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The stream is released before the result is tested, so the throw below does not leak it.
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace

uint32_t levelDataSize(uint8_t formatClass, uint32_t width, uint32_t height, uint32_t levels) {
    uint32_t total = 0;
    if (TexWriterIsDxt(formatClass)) {
        const uint32_t blockBytes = formatClass == 8 ? 8 : 16;
        for (uint32_t level = 0; level < levels; ++level) {
            // Width is held at 1 but height may reach 0, and such a level adds nothing. Class 8 at
            // 8 x 8 with 4 levels gives 32 + 8 + 8 + 8 = 56 bytes; a fifth level leaves it at 56.
            const uint32_t w = (width >> level) ? (width >> level) : 1;
            const uint32_t h = height >> level;
            total += ((w + 3) / 4) * blockBytes * ((h + 3) / 4);
        }
        return total;
    }
    // The row is halved in bytes, not texels: class 5 at 4 x 4 with 3 levels gives 16 * 4 + 8 * 2
    // + 4 * 1 = 84.
    uint32_t row = width * TexWriterBits(formatClass) / 8;
    for (uint32_t level = 0; level < levels; ++level, row >>= 1) total += row * (height >> level);
    return total;
}

std::vector<uint8_t> patternLevels(uint8_t formatClass, uint32_t width, uint32_t height, uint32_t levels,
                                   uint32_t seed) {
    std::vector<uint8_t> bytes(levelDataSize(formatClass, width, height, levels));
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // higher up.
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::vector<uint8_t> patternPalette() {
    std::vector<uint8_t> palette(1024);
    for (uint32_t i = 0; i < 256; ++i) {
        // This byte is the index itself, which alone makes every entry distinct.
        palette[4 * i + 0] = static_cast<uint8_t>(i);
        palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
        palette[4 * i + 2] = static_cast<uint8_t>(i * 7);
        palette[4 * i + 3] = static_cast<uint8_t>(0x80 | (i >> 1));
    }
    return palette;
}

std::vector<uint8_t> writeTexture(const Texture& t) {
    ByteWriter w;
    uint32_t packing = 0;
    if (t.packing == Packing::Stream) packing = 0x1;
    if (t.packing == Packing::Chunks) packing = 0x4;
    w.u32(packing);
    w.zeros(3);
    w.u16(t.damage == Damage::ZeroWidth ? 0 : t.width);
    w.u16(t.height);
    w.u8(t.levels);
    w.u8(t.formatClass);
    w.u8(t.recordFlags);
    w.u8(t.creationFlags);
    if (t.formatClass == 13) {
        std::vector<uint8_t> palette = t.palette;
        // A short or missing palette is padded with zeros and a long one cut, so the level data
        // starts at a fixed place.
        palette.resize(1024);
        w.bytes(palette.data(), palette.size());
    }
    const std::vector<uint8_t>& data = t.levelData;
    const auto total = static_cast<uint32_t>(data.size());
    if (t.packing == Packing::Plain) {
        w.bytes(data.data(), data.size());
        return w.take();
    }
    if (t.packing == Packing::Stream) {
        std::vector<uint8_t> stream = TexWriterDeflate(data.data(), data.size(), false);
        // With more than 8 bytes the four flipped ones lie inside the stream; a shorter stream is
        // left as it is.
        if (t.damage == Damage::CorruptData && stream.size() > 8)
            for (size_t i = stream.size() / 2; i < stream.size() / 2 + 4; ++i) stream[i] ^= 0x5A;
        w.u32(total);
        w.bytes(stream.data(), stream.size());
        return w.take();
    }
    // Chunks: cut where asked, the last chunk taking the rest.
    std::vector<uint32_t> sizes;
    uint32_t at = 0;
    // The test for empty sizes gives a texture without data one chunk of 0 bytes, so packed[0] and
    // back() below exist. Once the splits run out, chunks are 65,536 bytes: 150,000 bytes with a
    // split of 1,000 become 1,000, 65,536, 65,536 and 17,928.
    for (size_t i = 0; at < total || sizes.empty(); ++i) {
        uint32_t size = i < t.chunkSplits.size() ? t.chunkSplits[i] : kTexWriterChunkBytes;
        if (size > total - at) size = total - at;
        sizes.push_back(size);
        at += size;
        if (size == 0) break;
    }
    std::vector<std::vector<uint8_t>> packed;
    at = 0;
    for (uint32_t size : sizes) {
        packed.push_back(TexWriterDeflate(data.data() + at, size, t.chunkKind == 2));
        at += size;
    }
    if (t.damage == Damage::CorruptData && packed[0].size() > 8)
        for (size_t i = packed[0].size() / 2; i < packed[0].size() / 2 + 4; ++i) packed[0][i] ^= 0x5A;
    // A copy, so that damage changes what the descriptors claim and not the sizes the data was cut
    // by.
    std::vector<uint32_t> unpacked = sizes;
    std::vector<uint32_t> packedSizes;
    for (const auto& p : packed) packedSizes.push_back(static_cast<uint32_t>(p.size()));
    uint32_t writtenTotal = total;
    if (t.damage == Damage::OversizeChunk) {
        // The total rises by as much as the last descriptor: a last chunk of 18,928 bytes adds
        // 46,609.
        writtenTotal += kTexWriterChunkBytes + 1 - unpacked.back();
        unpacked.back() = kTexWriterChunkBytes + 1;
    }
    if (t.damage == Damage::WrongTotal) writtenTotal += 1;
    // The last chunk ends the payload, so one more byte in its size points past the end.
    if (t.damage == Damage::PackedPastEnd) packedSizes.back() += 1;
    w.u32(writtenTotal);
    w.bytes(t.damage == Damage::WrongMagic ? "SZTY" : "SZTX", 4);
    w.u16(t.damage == Damage::Kind3 ? 3 : t.chunkKind);
    // With NoChunks the descriptors and chunks still follow the count of 0.
    w.u16(t.damage == Damage::NoChunks ? 0 : static_cast<uint16_t>(sizes.size()));
    for (size_t i = 0; i < sizes.size(); ++i) {
        w.u32(packedSizes[i]);
        w.u32(unpacked[i]);
    }
    for (const auto& p : packed) w.bytes(p.data(), p.size());
    return w.take();
}

}  // namespace texwriters
