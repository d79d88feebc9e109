#pragma once
// The one bounded little-endian reader every file format and bigfile record is
// read through, and its matching writer (used by tools/ and the tests).
//
// The reader is a cursor over a byte span that refuses to read past its end:
// the first read that does not fit marks the reader failed, and from then on
// every read yields zero and leaves the cursor where it was. Callers read a
// whole record and check ok() once, or check each step where it matters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

    bool ok() const { return !m_failed; }
    size_t size() const { return m_size; }
    size_t offset() const { return m_offset; }
    size_t remaining() const { return m_failed ? 0 : m_size - m_offset; }
    const uint8_t* data() const { return m_data; }
    // The bytes not read yet (empty once failed).
    const uint8_t* cursor() const { return m_data + m_offset; }

    // True when n more bytes can be read; does not fail the reader.
    bool has(size_t n) const { return !m_failed && n <= m_size - m_offset; }

    uint8_t u8() { return take<uint8_t>(); }
    uint16_t u16() { return take<uint16_t>(); }
    uint32_t u32() { return take<uint32_t>(); }
    uint64_t u64() { return take<uint64_t>(); }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32() { uint32_t bits = u32(); float f; std::memcpy(&f, &bits, 4); return f; }
    double f64() { uint64_t bits = u64(); double d; std::memcpy(&d, &bits, 8); return d; }

    // Copies n bytes out; on failure the destination is zeroed.
    bool bytes(void* out, size_t n) {
        if (!claim(n)) { if (n) std::memset(out, 0, n); return false; }
        std::memcpy(out, m_data + m_offset - n, n);
        return true;
    }
    // A view of the next n bytes (null when they are not there).
    const uint8_t* view(size_t n) {
        if (!claim(n)) return nullptr;
        return m_data + m_offset - n;
    }
    bool skip(size_t n) { return claim(n); }
    // Skips the key list that opens a loaded record (a u32 count, then that
    // many 4-byte keys); false, the reader failed, when the list runs past
    // the data. The count read is stored either way.
    bool skipKeyList(uint32_t* pulCount) {
        *pulCount = u32();
        return ok() && *pulCount <= remaining() / 4 && skip(size_t(*pulCount) * 4);
    }
    // Moves the cursor to an absolute offset (at most the end).
    bool seek(size_t pos) {
        if (m_failed || pos > m_size) { m_failed = true; return false; }
        m_offset = pos;
        return true;
    }
    // A reader over the next n bytes, which this reader skips.
    ByteReader sub(size_t n) {
        const uint8_t* p = view(n);
        ByteReader r(p, p ? n : 0);
        if (!p) r.m_failed = true;
        return r;
    }
    // A zero-terminated string within at most max bytes (the terminator is
    // consumed); fails when no terminator is found in reach.
    std::string cstr(size_t max = SIZE_MAX) {
        if (m_failed) return {};
        size_t limit = m_size - m_offset < max ? m_size - m_offset : max;
        const void* end = std::memchr(m_data + m_offset, 0, limit);
        if (!end) { m_failed = true; return {}; }
        size_t n = static_cast<const uint8_t*>(end) - (m_data + m_offset);
        std::string s(reinterpret_cast<const char*>(m_data + m_offset), n);
        m_offset += n + 1;
        return s;
    }
    void fail() { m_failed = true; }

private:
    bool claim(size_t n) {
        if (m_failed || n > m_size - m_offset) { m_failed = true; return false; }
        m_offset += n;
        return true;
    }
    template <class T> T take() {
        if (!claim(sizeof(T))) return 0;
        const uint8_t* p = m_data + m_offset - sizeof(T);
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
        return v;
    }

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    bool m_failed = false;
};

class ByteWriter {
public:
    void u8(uint8_t v) { m_bytes.push_back(v); }
    void u16(uint16_t v) { put(v); }
    void u32(uint32_t v) { put(v); }
    void u64(uint64_t v) { put(v); }
    void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void i16(int16_t v) { put(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { put(static_cast<uint32_t>(v)); }
    void i64(int64_t v) { put(static_cast<uint64_t>(v)); }
    void f32(float f) { uint32_t bits; std::memcpy(&bits, &f, 4); put(bits); }
    void f64(double d) { uint64_t bits; std::memcpy(&bits, &d, 8); put(bits); }
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void cstr(std::string_view s) { bytes(s.data(), s.size()); u8(0); }
    void zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    void alignTo(size_t a) { while (m_bytes.size() % a) m_bytes.push_back(0); }
    // Overwrites a 32-bit word already written (sizes and offsets known late).
    void patchU32(size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) m_bytes.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    }

    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t>& bytes() { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    template <class T> void put(T v) {
        for (size_t i = 0; i < sizeof(T); ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> m_bytes;
};
