/*
 * Fills the levels of a Direct3D 9 texture from bytes that are plain, one zlib stream or a table
 * of deflated chunks. FillRun takes the packing from the record's flags, reads a leading palette,
 * opens a FillSource and hands it to one of three writers: same format, converting or
 * library-compressed. The writers pull bytes in level order through read and skip, so data passed
 * over must still be counted or the next level starts at the wrong place. Failures end in one
 * spot, which blackens the texture and logs the first reason. Line flipping works on filled levels
 * and uses the same lock helper.
 */
#include "engine/rendering/driver/detail/GDRV_TextureFill.h"

#include <zlib.h>

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "engine/rendering/driver/detail/GDRV_ShaderCompile.h"
#include "engine/rendering/driver/detail/GDRV_TextureHandle.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"

namespace {

// Both the size of the unpacking buffer and the exact unpacked size of every chunk but the last.
constexpr uint32_t kFillChunkBytes = 65536;
// 256 entries of 4 bytes.
constexpr uint32_t kFillPaletteBytes = 1024;
constexpr uint32_t kFillChunkMagic = 0x58545A53;  // "SZTX" read as a little-endian word

enum class FillPacking { Plain, Stream, Chunks };

// For these classes one row of data covers four rows of texels.
bool FillIsBlockClass(uint32_t c) { return (c >= 8 && c <= 12) || c == 39 || c == 40; }

// The level data as one sequence of bytes, whatever their packing. Every
// read is bounded by the data; the first failure is kept in m_why and every
// later read fails too.
class FillSource {
public:
    // Keeps the pointer and copies nothing, so the data must outlive the source.
    FillSource(FillPacking packing, const uint8_t* data, size_t size)
        : m_packing(packing), m_data(data), m_size(size) {}
    // Each resource is tested on its own, because open can fail with just some of them made.
    ~FillSource() {
        if (m_streamOpen) inflateEnd(&m_stream);
        if (m_buffer) MEM_fn_vFree(m_buffer);
        if (m_chunks) MEM_fn_vFree(m_chunks);
    }
    // A copy would end the same inflater and free the same buffers twice.
    FillSource(const FillSource&) = delete;
    FillSource& operator=(const FillSource&) = delete;

    // Reads the packing header (stream: the total; chunks: total, magic,
    // kind, count and descriptors, all checked). Nothing is allocated yet.
    bool open();
    // Delivers exactly n bytes or fails; after a failure the output may be partly written.
    bool read(uint8_t* out, size_t n);
    bool skip(size_t n);
    // Stream: takes in what is left of it (its end and check value), so that
    // the bytes consumed end where the stream ends.
    void finish();
    // The unpacked size the header announces (0 for plain data).
    uint32_t total() const { return m_total; }
    bool packed() const { return m_packing != FillPacking::Plain; }
    // Counts from the start of the source's data, packing header included, and is also usable
    // after a failure.
    size_t consumed() const;
    const char* why() const { return m_why; }

private:
    // Keeps the first reason, since later failures are mere consequences, and returns false so
    // that callers can return it directly.
    bool fail(const char* why) {
        if (!m_why) m_why = why;
        return false;
    }
    bool unpackChunk();

    struct Chunk {
        uint32_t packed;
        uint32_t unpacked;
        // Points into the source data; the chunk does not own it.
        const uint8_t* bytes;
    };

    FillPacking m_packing;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;   // plain: bytes read; chunks: end of the header read so far
    const char* m_why = nullptr;
    uint32_t m_total = 0;
    // One stream.
    z_stream m_stream{};
    bool m_streamOpen = false;
    bool m_streamEnded = false;
    // Chunks.
    uint16_t m_kind = 0;
    uint32_t m_chunkCount = 0;
    Chunk* m_chunks = nullptr;
    // Stays 0 until the whole chunk table has passed its checks, which is how consumed() tells the
    // two cases apart.
    size_t m_chunkAreaEnd = 0;
    // The next chunk to unpack or pass over; it moves forward only.
    uint32_t m_nextChunk = 0;
    uint8_t* m_buffer = nullptr;
    // When fill and used are equal the buffer is empty. Both start at 0, so the first read unpacks
    // a chunk.
    uint32_t m_bufferFill = 0;
    uint32_t m_bufferUsed = 0;
};

bool FillSource::open() {
    ByteReader in(m_data, m_size);
    switch (m_packing) {
        case FillPacking::Plain:
            return true;
        case FillPacking::Stream: {
            m_total = in.u32();
            // Has to come before the size is lowered by 4 below, which would wrap for shorter
            // data.
            if (!in.ok()) return fail("the stream's size word is cut");
            m_position = 4;
            // zlib wants its input fields set before the inflater is started.
            m_stream.next_in = const_cast<Bytef*>(m_data + 4);
            m_stream.avail_in = static_cast<uInt>(m_size - 4);
            // 15 window bits expect a zlib header and verify the check value at the end.
            if (inflateInit2(&m_stream, 15) != Z_OK) return fail("the inflater cannot start");
            m_streamOpen = true;
            return true;
        }
        case FillPacking::Chunks: {
            // The header takes 12 bytes: two 32-bit words, the total and the magic, then two
            // 16-bit ones, the kind and the count.
            m_total = in.u32();
            const uint32_t magic = in.u32();
            m_kind = in.u16();
            m_chunkCount = in.u16();
            if (!in.ok()) {
                // Cut data count as used up, so the caller is told the full size.
                m_position = m_size;
                return fail("the \"SZTX\" header is cut");
            }
            m_position = 12;
            if (magic != kFillChunkMagic) return fail("the chunk header's magic is not \"SZTX\"");
            if (m_kind != 1 && m_kind != 2) return fail("the chunk kind is neither 1 nor 2");
            if (m_chunkCount == 0) return fail("the \"SZTX\" header announces no chunk");
            // Checked before the allocation, so the count cannot ask for more descriptors than the
            // data hold.
            if (!in.has(size_t(m_chunkCount) * 8)) {
                m_position = m_size;
                return fail("the chunk descriptors are cut");
            }
            m_chunks = static_cast<Chunk*>(MEM_fn_pvAlloc(m_chunkCount * uint32_t(sizeof(Chunk))));
            // 64 bits wide, because up to 65,535 sizes of 32 bits are added and a wrapped sum
            // could pass the checks below.
            uint64_t packedSum = 0, unpackedSum = 0;
            for (uint32_t i = 0; i < m_chunkCount; ++i) {
                m_chunks[i].packed = in.u32();
                m_chunks[i].unpacked = in.u32();
                packedSum += m_chunks[i].packed;
                unpackedSum += m_chunks[i].unpacked;
            }
            m_position = in.offset();
            const size_t area = in.offset();
            // With the sum known to fit, none of the chunk pointers set below can leave the data.
            if (packedSum > m_size - area) return fail("the chunks' packed sizes run past the data");
            // The chunks follow the descriptors back to back: with three of them the first starts
            // at byte 12 + 3 * 8 = 36.
            const uint8_t* at = m_data + area;
            for (uint32_t i = 0; i < m_chunkCount; ++i) {
                m_chunks[i].bytes = at;
                at += m_chunks[i].packed;
                if (m_chunks[i].unpacked > kFillChunkBytes)
                    return fail("a chunk descriptor claims more than 65,536 unpacked bytes");
                // The reduced-resolution fill finds its start by counting whole chunks.
                if (i + 1 < m_chunkCount && m_chunks[i].unpacked != kFillChunkBytes)
                    return fail("a chunk other than the last does not unpack to 65,536 bytes");
            }
            // For example 65,536 + 65,536 + 1,000 must be announced as 132,072. Callers rely on
            // the total before anything is unpacked.
            if (unpackedSum != m_total) return fail("the chunks' unpacked sizes do not add up to the total");
            m_chunkAreaEnd = area + size_t(packedSum);
            return true;
        }
    }
    return false;
}

// Replaces the buffer's content with the next chunk. Callers do this when the buffer is used up,
// as unread bytes would be lost.
bool FillSource::unpackChunk() {
    if (m_nextChunk >= m_chunkCount) return fail("the chunks end before the levels do");
    const Chunk& chunk = m_chunks[m_nextChunk++];
    if (!m_buffer) m_buffer = static_cast<uint8_t*>(MEM_fn_pvAlloc(kFillChunkBytes));
    z_stream z{};
    // Kind 1 chunks carry a zlib header and check value; kind 2 chunks are raw deflate data, which
    // zlib selects by negative window bits.
    if (inflateInit2(&z, m_kind == 1 ? 15 : -15) != Z_OK) return fail("the inflater cannot start");
    z.next_in = const_cast<Bytef*>(chunk.bytes);
    z.avail_in = chunk.packed;
    z.next_out = m_buffer;
    // Bounded by the chunk's announced size, which open() has limited to the size of the buffer.
    z.avail_out = chunk.unpacked;
    // Input and output are both complete, so a single call must reach the end. A chunk that holds
    // more than it announces does not, and one that holds less is caught by the count.
    const int result = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    if (result != Z_STREAM_END || produced != chunk.unpacked) return fail("a chunk does not inflate to its size");
    m_bufferFill = chunk.unpacked;
    m_bufferUsed = 0;
    return true;
}

bool FillSource::read(uint8_t* out, size_t n) {
    if (m_why) return false;
    switch (m_packing) {
        case FillPacking::Plain:
            // Compares with what is left instead of adding n to the position, so a huge n cannot
            // overflow.
            if (n > m_size - m_position) {
                m_position = m_size;
                return fail("the level data end early");
            }
            std::memcpy(out, m_data + m_position, n);
            m_position += n;
            return true;
        case FillPacking::Stream: {
            if (n == 0) return true;
            m_stream.next_out = out;
            m_stream.avail_out = static_cast<uInt>(n);
            while (m_stream.avail_out > 0) {
                // Tested before each call: output is still wanted, but the stream has nothing more
                // to give.
                if (m_streamEnded) return fail("the stream ends before the levels do");
                // One call may deliver less than asked, so the loop goes on until the output is
                // full. The stream's end may still be unseen then; finish() takes care of it.
                const int result = inflate(&m_stream, Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    m_streamEnded = true;
                } else if (result == Z_BUF_ERROR && m_stream.avail_in == 0) {
                    return fail("the stream is cut");
                } else if (result != Z_OK) {
                    return fail("the stream is damaged");
                }
            }
            return true;
        }
        case FillPacking::Chunks:
            while (n > 0) {
                // A read can span chunks: 100,000 bytes take 65,536 from the first and 34,464 from
                // the second, whose rest waits in the buffer for the next read.
                if (m_bufferUsed == m_bufferFill && !unpackChunk()) return false;
                const size_t take = n < m_bufferFill - m_bufferUsed ? n : m_bufferFill - m_bufferUsed;
                std::memcpy(out, m_buffer + m_bufferUsed, take);
                m_bufferUsed += static_cast<uint32_t>(take);
                out += take;
                n -= take;
            }
            return true;
    }
    return false;
}

bool FillSource::skip(size_t n) {
    if (m_why) return false;
    if (m_packing == FillPacking::Plain) {
        if (n > m_size - m_position) {
            m_position = m_size;
            return fail("the level data end early");
        }
        m_position += n;
        return true;
    }
    if (m_packing == FillPacking::Chunks) {
        // Whole chunks are passed over by their packed sizes, unread.
        while (n > 0) {
            // Works at a chunk boundary only. Skipping 131,172 bytes from the start passes over
            // two chunks of 65,536, then unpacks the third and drops 100 bytes. Damage inside a
            // chunk passed over goes unnoticed.
            if (m_bufferUsed == m_bufferFill && m_nextChunk < m_chunkCount && n >= m_chunks[m_nextChunk].unpacked) {
                n -= m_chunks[m_nextChunk++].unpacked;
                continue;
            }
            if (m_bufferUsed == m_bufferFill && !unpackChunk()) return false;
            const size_t take = n < m_bufferFill - m_bufferUsed ? n : m_bufferFill - m_bufferUsed;
            m_bufferUsed += static_cast<uint32_t>(take);
            n -= take;
        }
        return true;
    }
    // A stream has no points to jump to, so the bytes are inflated and dropped.
    uint8_t scratch[1024];
    while (n > 0) {
        const size_t take = n < sizeof scratch ? n : sizeof scratch;
        if (!read(scratch, take)) return false;
        n -= take;
    }
    return true;
}

// Does nothing once a read has failed. Surplus output is thrown away, and trouble met here is not
// recorded as a failure, since the levels already have their bytes.
void FillSource::finish() {
    if (m_packing != FillPacking::Stream || !m_streamOpen || m_streamEnded || m_why) return;
    uint8_t scratch[256];
    for (;;) {
        m_stream.next_out = scratch;
        m_stream.avail_out = sizeof scratch;
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            m_streamEnded = true;
            return;
        }
        // A call that yields no output would repeat for ever, so it ends the loop.
        if (result != Z_OK || m_stream.avail_out == sizeof scratch) return;  // no progress: leave it
    }
}

// For a stream this is where the inflater stands, counted with the 4-byte size word. For checked
// chunks it is the end of the last one, however many were unpacked.
size_t FillSource::consumed() const {
    switch (m_packing) {
        case FillPacking::Plain:
            return m_position;
        case FillPacking::Stream:
            return m_streamOpen ? size_t(m_stream.next_in - m_data) : m_position;
        case FillPacking::Chunks:
            return m_chunkAreaEnd ? m_chunkAreaEnd : m_position;
    }
    return 0;
}

// Rows (of blocks, for block formats) of a level as the device holds it.
uint32_t FillSurfaceRows(const D3DSURFACE_DESC& desc) {
    // Rounds up: 10 texel rows are 3 block rows, and 2 texel rows still need one.
    return FillIsBlockClass(GDRV_fn_ulFormatClassFromD3DFormat(desc.Format)) ? (desc.Height + 3) / 4 : desc.Height;
}

// Holds one locked level and unlocks it when it goes out of scope, so the writers can return from
// the middle of a level.
struct FillLock {
    IDirect3DTexture9* texture = nullptr;
    UINT level = 0;
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    uint32_t rows = 0;     // of the locked surface
    uint32_t width = 0;
    bool lock(IDirect3DTexture9* t, UINT l) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (FAILED(t->GetLevelDesc(l, &desc)) || FAILED(t->LockRect(l, &locked, nullptr, 0)) || !locked.pBits)
            return false;
        // Set after the lock has succeeded; a null texture makes unlock() do nothing.
        texture = t;
        level = l;
        bits = static_cast<uint8_t*>(locked.pBits);
        pitch = static_cast<uint32_t>(locked.Pitch);
        rows = FillSurfaceRows(desc);
        width = desc.Width;
        return true;
    }
    void unlock() {
        if (texture) texture->UnlockRect(level);
        texture = nullptr;
    }
    ~FillLock() { unlock(); }
};

// Same format: every level, row by row, straight into the locked levels.
bool FillSameFormat(MAT_cl_Texture* record, FillSource& source, uint32_t dataClass, const char** why) {
    IDirect3DTexture9* texture = record->m_pstTexture;
    D3DSURFACE_DESC desc0{};
    texture->GetLevelDesc(0, &desc0);
    const bool block = FillIsBlockClass(dataClass);
    const uint32_t step = block ? 4 : 1;
    // Bytes of a row in level 0, halved for each further level. Block formats do not use it and
    // take the pitch of the locked level instead.
    uint32_t rowSize = desc0.Height ? GDRV_fn_ulSurfaceByteSize(&desc0) / desc0.Height : 0;
    uint32_t height = desc0.Height;
    const DWORD levels = texture->GetLevelCount();
    // The height is not held at 1. An 8 x 2 texture has heights 2, 1, 0, 0, so its last two levels
    // take no data and are just cleared.
    for (DWORD level = 0; level < levels; ++level, height >>= 1) {
        if (GDRV_fn_bIsRenderTargetTexture(record)) continue;
        FillLock lock;
        if (!lock.lock(texture, level)) {
            DBG_fn_vError("texture: level %u cannot be locked for its fill\n", unsigned(level));
            return false;
        }
        const uint32_t size = block ? lock.pitch : rowSize;
        const uint32_t rows = (height + step - 1) / step;
        // Stops a write past the locked surface.
        if (rows > lock.rows) {
            *why = "the levels' rows do not fit the device texture";
            return false;
        }
        // The data leave some rows unwritten, so the level is cleared beforehand.
        if (rows < lock.rows) std::memset(lock.bits, 0, size_t(lock.pitch) * lock.rows);
        // Halving the row size of a width that is not a power of two can give
        // a small level's rows a byte or two more than its pitch holds: what
        // does not fit is read and dropped.
        const uint32_t kept = size < lock.pitch ? size : lock.pitch;
        uint8_t* row = lock.bits;
        for (uint32_t r = 0; r < rows; ++r, row += lock.pitch)
            if (!source.read(row, kept) || !source.skip(size - kept)) return false;
        if (!block) rowSize >>= 1;
    }
    return true;
}

// A 32-bit texel as the device stores it (little-endian ARGB).
void FillPutTexel(uint8_t* at, uint32_t argb) {
    at[0] = static_cast<uint8_t>(argb);
    at[1] = static_cast<uint8_t>(argb >> 8);
    at[2] = static_cast<uint8_t>(argb >> 16);
    at[3] = static_cast<uint8_t>(argb >> 24);
}

// Bytes of source data the converting path reads for every level.
uint64_t FillConvertedNeed(uint32_t width, uint32_t height, uint32_t levels, uint32_t bits) {
    // Has to halve rows and heights just as FillConverting does. For 8 x 8 texels of 8 bits and 4
    // levels it gives 64 + 16 + 4 + 1 = 85.
    uint64_t need = 0;
    uint32_t rowBytes = width * bits / 8;
    for (uint32_t level = 0; level < levels; ++level, rowBytes >>= 1) need += uint64_t(rowBytes) * (height >> level);
    return need;
}

// Formats differ: palette indices become A8R8G8B8 texels, L8 becomes grey
// X8R8G8B8, A8 white A8R8G8B8 with its alpha; any other pair cannot be
// converted and its levels are written black.
bool FillConverting(MAT_cl_Texture* record, FillSource& source, uint32_t dataClass, const uint8_t* palette,
                    bool* unconverted) {
    IDirect3DTexture9* texture = record->m_pstTexture;
    D3DSURFACE_DESC desc0{};
    texture->GetLevelDesc(0, &desc0);
    // The device class decides whether a conversion exists. If none does, the data are still
    // passed over and the result is true, with *unconverted telling the caller.
    const uint32_t deviceClass = GDRV_fn_ulFormatClassFromD3DFormat(desc0.Format);
    enum { kNone, kPalette, kGrey, kAlpha } mode = kNone;
    if (dataClass == GDRV_k_FormatP8 && deviceClass == GDRV_k_FormatA8R8G8B8 && palette) mode = kPalette;
    if (dataClass == GDRV_k_FormatL8 && deviceClass == GDRV_k_FormatX8R8G8B8) mode = kGrey;
    if (dataClass == GDRV_k_FormatA8 && deviceClass == GDRV_k_FormatA8R8G8B8) mode = kAlpha;
    *unconverted = mode == kNone;
    const uint32_t bits = GDRV_fn_ulFormatClassBits(dataClass);
    uint32_t rowBytes = desc0.Width * bits / 8;
    // At least one byte is asked for, as a row can come out at 0 bytes.
    uint8_t* row = static_cast<uint8_t*>(MEM_fn_pvAlloc(rowBytes ? rowBytes : 1));
    bool ok = true;
    uint32_t width = desc0.Width, height = desc0.Height;
    const DWORD levels = texture->GetLevelCount();
    // Failures clear ok instead of returning, so that the row buffer is freed at the end.
    for (DWORD level = 0; ok && level < levels; ++level, width >>= 1, height >>= 1, rowBytes >>= 1) {
        if (GDRV_fn_bIsRenderTargetTexture(record)) continue;
        FillLock lock;
        if (!lock.lock(texture, level)) {
            DBG_fn_vError("texture: level %u cannot be locked for its fill\n", unsigned(level));
            ok = false;
            break;
        }
        // A level that does not fit its surface is cleared as well, and its data are skipped so
        // that the next level starts at the right byte.
        if (mode == kNone || height > lock.rows || width > lock.width || width * 4 > lock.pitch) {
            std::memset(lock.bits, 0, size_t(lock.pitch) * lock.rows);
            ok = source.skip(size_t(rowBytes) * height);
            continue;
        }
        if (height < lock.rows) std::memset(lock.bits, 0, size_t(lock.pitch) * lock.rows);
        for (uint32_t y = 0; ok && y < height; ++y) {
            ok = source.read(row, rowBytes);
            uint8_t* out = lock.bits + size_t(y) * lock.pitch;
            // Also bounded by the row's bytes, since x indexes the data row with one byte a texel.
            for (uint32_t x = 0; ok && x < width && x < rowBytes; ++x) {
                // Palette entries are copied byte for byte. For a value of 0x80 grey gives
                // 0xFF808080 and alpha gives 0x80FFFFFF.
                const uint8_t v = row[x];
                if (mode == kPalette)
                    std::memcpy(out + 4 * x, palette + 4 * v, 4);
                else if (mode == kGrey)
                    FillPutTexel(out + 4 * x, 0xFF000000u | (uint32_t(v) << 16) | (uint32_t(v) << 8) | v);
                else
                    FillPutTexel(out + 4 * x, (uint32_t(v) << 24) | 0x00FFFFFFu);
            }
        }
    }
    MEM_fn_vFree(row);
    return ok;
}

// Classes 39 and 40: level 0 decoded by the texture-compression library,
// the further levels rebuilt from it.
bool FillCompressed(MAT_cl_Texture* record, FillSource& source, uint32_t dataClass, const char** why) {
    IDirect3DTexture9* texture = record->m_pstTexture;
    D3DSURFACE_DESC desc0{};
    texture->GetLevelDesc(0, &desc0);
    const uint32_t bits = GDRV_fn_ulFormatClassBits(dataClass);
    uint64_t level0 = uint64_t(desc0.Width) * desc0.Height * bits / 8;
    uint64_t need = 0;
    // Each level counts a quarter of the one before: 4,096 bytes in level 0 are followed by 1,024,
    // 256 and so on.
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) need += level0 >> (2 * level);
    // Packed data announce their total, so a shortage shows before anything is allocated or
    // unpacked.
    if (source.packed() && source.total() < need) {
        *why = "the unpacked total does not cover every level";
        return false;
    }
    // Keeps the narrowing to 32 bits for the allocation below from losing anything.
    if (level0 > 0x7FFFFFFF) {
        *why = "the level is too large";
        return false;
    }
    if (!GDRV_fn_bCompressionDLLReady()) {
        *why = "the texture-compression library is not loaded";
        return false;
    }
    uint8_t* block = static_cast<uint8_t*>(MEM_fn_pvAlloc(uint32_t(level0 ? level0 : 1)));
    bool ok = source.read(block, size_t(level0));
    // The stored further levels are passed over so that they count as consumed. Plain data may
    // lack them, as they are rebuilt anyway; packed data may not.
    if (ok) ok = source.skip(size_t(need - level0)) || !source.packed();
    if (ok) {
        // This scope ends before the further levels are rebuilt, so level 0 is unlocked by then.
        FillLock lock;
        ok = lock.lock(texture, 0);
        if (ok) {
            void* destination = lock.bits;
            unsigned int count = 0;
            const unsigned int pitch = dataClass == GDRV_k_FormatCompressed4 ? lock.pitch / 2 : lock.pitch;
            ok = GDRV_fn_bDecodeDLLSurface(desc0.Width, desc0.Height, &destination, &count,
                                           int(GDRV_fn_ulFormatClassFromD3DFormat(desc0.Format)), block, pitch,
                                           int(dataClass));
            if (!ok) *why = "the texture-compression library refused the data";
        }
    }
    MEM_fn_vFree(block);
    if (ok) GDRV_fn_bRegenerateMipLevels(record);
    return ok;
}

bool FillRun(MAT_cl_Texture* record, const void* pvData, uint32_t dataClass, uint32_t size, bool reduced,
             uint32_t* consumedOut) {
    // Gives the output a value for the early return below.
    if (consumedOut) *consumedOut = 0;
    if (!record || !record->m_pstTexture) return false;
    IDirect3DTexture9* texture = record->m_pstTexture;
    D3DSURFACE_DESC desc0{};
    texture->GetLevelDesc(0, &desc0);
    const uint8_t* data = static_cast<const uint8_t*>(pvData);
    // Null data are treated as empty, which makes the size checks further on report the shortage.
    if (!data) size = 0;
    // The chunk flag wins if both are set.
    const FillPacking packing = (record->m_ucFillFlags & MAT_C_FillChunks) ? FillPacking::Chunks
                                : (record->m_ucFillFlags & MAT_C_FillZlib) ? FillPacking::Stream
                                                                           : FillPacking::Plain;
    const char* why = nullptr;
    size_t used = 0;
    bool ok = true;
    const uint8_t* palette = nullptr;
    const bool compressed = dataClass == GDRV_k_FormatCompressed8 || dataClass == GDRV_k_FormatCompressed4;
    const uint32_t dataFormat = GDRV_fn_ulD3DFormatFromFormatClass(dataClass);
    // Same means that the class maps to a known Direct3D format and the texture has that very
    // format.
    const bool same = !compressed && dataFormat != D3DFMT_UNKNOWN && dataFormat == uint32_t(desc0.Format);
    // The palette lies unpacked in front of the levels, even if these are packed, so the source
    // starts 1,024 bytes later.
    if (dataClass == GDRV_k_FormatP8) {
        if (size < kFillPaletteBytes) {
            why = "the palette is cut";
            used = size;
            ok = false;
        } else {
            palette = data;
            used = kFillPaletteBytes;
            // A palettised device texture needs the palette itself; otherwise the converter looks
            // the colours up.
            if (same) {
                PALETTEENTRY entries[256];
                std::memcpy(entries, palette, sizeof entries);
                GDRV_fn_vSetTexturePalette(record, entries);
            }
        }
    }
    bool unconverted = false;
    if (ok) {
        FillSource source(packing, data + used, size - used);
        ok = source.open();
        // The data's first level, which the device texture does not hold.
        const uint32_t skipped =
            reduced ? uint32_t(uint64_t(GDRV_fn_ulFormatClassBits(dataClass)) * desc0.Width * desc0.Height / 2) & ~3u
                    : 0u;
        // The compressed writer makes its own check, and the same-format writer finds a shortage
        // while reading.
        if (ok && !same && !compressed && source.packed()) {
            // Before anything is unpacked: the total must be what the levels take.
            const uint32_t bits = dataClass == GDRV_k_FormatP8 ? 8 : GDRV_fn_ulFormatClassBits(dataClass);
            const uint64_t need =
                FillConvertedNeed(desc0.Width, desc0.Height, texture->GetLevelCount(), bits) + skipped;
            // A reduced fill accepts a larger total; a full one must match exactly.
            if (reduced ? source.total() < need : source.total() != need) {
                why = "the unpacked total is not what the levels take";
                ok = false;
            }
        }
        // The skipped level is twice as wide and high as the texture, hence bits * width * height
        // / 2 bytes, rounded down to a multiple of 4. For 128 x 128 texels of 8 bits that is
        // 65,536, the size of a 256 x 256 level.
        if (ok && skipped) ok = source.skip(skipped);
        if (ok) {
            if (compressed)
                ok = FillCompressed(record, source, dataClass, &why);
            else if (same)
                ok = FillSameFormat(record, source, dataClass, &why);
            else
                ok = FillConverting(record, source, dataClass, palette, &unconverted);
        }
        // Must come before consumed(), or the end of a stream would be left out of the count.
        source.finish();
        // A reason given by a writer takes precedence over the source's.
        if (!why) why = source.why();
        used += source.consumed();
    }
    // Reported after failures too, as far as the data were followed.
    if (consumedOut) *consumedOut = static_cast<uint32_t>(used);
    if (!ok) {
        // Levels filled before the failure are cleared too, so no half-filled texture remains.
        GDRV_fn_vBlackenTexture(record);
        DBG_fn_vError("texture %ux%u of class %u: %s; its texels are left black\n", unsigned(desc0.Width),
                      unsigned(desc0.Height), unsigned(dataClass), why ? why : "its levels cannot be filled");
        return false;
    }
    // The converter has already cleared the levels, and the consumed size covers the data it
    // passed over.
    if (unconverted) {
        DBG_fn_vError("texture %ux%u: class %u data cannot be converted to class %u; its texels are left black\n",
                      unsigned(desc0.Width), unsigned(desc0.Height), unsigned(dataClass),
                      unsigned(GDRV_fn_ulFormatClassFromD3DFormat(desc0.Format)));
        return false;
    }
    return true;
}

}  // namespace

bool GDRV_fn_bFillTextureFromStream(MAT_cl_Texture* pstRecord, const void* pvData, uint32_t ulDataClass,
                                    uint32_t ulSize, uint32_t* pulConsumed) {
    const bool reduced = pstRecord && (pstRecord->m_ucFillFlags & MAT_C_FillReducedResolution);
    return FillRun(pstRecord, pvData, ulDataClass, ulSize, reduced, pulConsumed);
}

// Skips the first level whatever the record's flag says.
bool GDRV_fn_bFillTextureFromStreamReduced(MAT_cl_Texture* pstRecord, const void* pvData, uint32_t ulDataClass,
                                           uint32_t ulSize, uint32_t* pulConsumed) {
    return FillRun(pstRecord, pvData, ulDataClass, ulSize, true, pulConsumed);
}

// Clears whole rows up to the pitch. A level that cannot be locked is left as it is, and render
// targets are not touched.
void GDRV_fn_vBlackenTexture(MAT_cl_Texture* pstRecord) {
    IDirect3DTexture9* texture = pstRecord ? pstRecord->m_pstTexture : nullptr;
    if (!texture || GDRV_fn_bIsRenderTargetTexture(pstRecord)) return;
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        FillLock lock;
        if (lock.lock(texture, level)) std::memset(lock.bits, 0, size_t(lock.pitch) * lock.rows);
    }
}

// Mirrors each level top to bottom by swapping rows through a spare one.
void MAT_cl_Texture::FlipLines() {
    // Block formats keep their rows inside 4 x 4 blocks: nothing to swap.
    if (!m_pstTexture || (m_ucFormatClass >= GDRV_k_FormatDXT1 && m_ucFormatClass <= GDRV_k_FormatDXT5)) return;
    const uint32_t rowSize = GDRV_fn_ulTextureRowBytes(this);
    if (rowSize == 0) return;
    // Sized for level 0, whose rows are the longest.
    uint8_t* spare = static_cast<uint8_t*>(MEM_fn_pvAlloc(rowSize));
    uint32_t height = m_uwHeight;
    for (DWORD level = 0; level < m_pstTexture->GetLevelCount(); ++level, height >>= 1) {
        FillLock lock;
        if (GDRV_fn_bIsRenderTargetTexture(this) || !lock.lock(m_pstTexture, level)) continue;
        const uint32_t size = rowSize >> level;
        const uint32_t rows = height < lock.rows ? height : lock.rows;
        // A row longer than the pitch would run into the next one, so such a level stays
        // unflipped.
        if (size > lock.pitch) continue;
        // With 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays.
        for (uint32_t i = 0; i < rows / 2; ++i) {
            uint8_t* a = lock.bits + size_t(i) * lock.pitch;
            uint8_t* b = lock.bits + size_t(rows - 1 - i) * lock.pitch;
            std::memcpy(spare, a, size);
            std::memcpy(a, b, size);
            std::memcpy(b, spare, size);
        }
    }
    MEM_fn_vFree(spare);
}
