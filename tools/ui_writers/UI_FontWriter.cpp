/*
 * Serialises a font description into bytes whose layout depends on the version number. WriteHeader
 * emits everything ahead of the glyph records; WriteFont calls it and appends the records,
 * character map, underline values, pages and format text. GlyphRecordsOffset runs the same
 * WriteHeader and measures the result, so the offset follows any change to the header. AsciiFont
 * builds a ready description, and Patch16 alters bytes already written.
 */
#include "tools/ui_writers/detail/UI_FontWriter.h"

#include <cstring>
#include <map>

namespace uiwrite {

namespace {

struct FontOut {
    Bytes b;
    void u8(uint8_t v) { b.push_back(v); }
    // Low byte first whatever the host: 0x1234 is written as 34 12. u32 and f32 build on this
    // order.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void f32(float v) {
        uint32_t bits = 0;
        // Copying the bytes gets at the bit pattern without breaking the aliasing rules.
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    // A text in a fixed field of n bytes, cut or padded with zeros.
    void fixed(const std::string& text, size_t n) {
        for (size_t i = 0; i < n; ++i) u8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    }
};

void WriteHeader(FontOut& o, const FontFile& f) {
    const int16_t v = f.version;
    // Eleven bytes are the ten characters and the terminating zero.
    o.raw("Quarn Font", 11);
    o.u16(static_cast<uint16_t>(v));
    o.u16(f.marker);
    // From 148 the name has a 16-bit length before it; older versions use a 64-byte field, which
    // has no terminating zero when the name fills it.
    if (v >= 148) {
        o.u16(static_cast<uint16_t>(f.name.size()));
        o.raw(f.name.data(), f.name.size());
    } else {
        o.fixed(f.name, 64);
    }
    if (v >= 143) {
        o.u32(static_cast<uint32_t>(f.skipped.size()));
        o.raw(f.skipped.data(), f.skipped.size());
    }
    if (v >= 145)
        for (int32_t value : f.unused) o.u32(static_cast<uint32_t>(value));
    if (v >= 142) o.u8(f.flag);
    o.u8(f.height);
    if (v >= 140)
        for (uint8_t m : f.metrics) o.u8(m);
    if (v >= 160) {
        o.u8(static_cast<uint8_t>(f.flags.size()));
        for (uint8_t flag : f.flags) o.u8(flag);
    } else {
        o.u32(f.oldWord);
    }
    if (v > 110) o.u16(static_cast<uint16_t>(f.glyphs.size()));
}

}  // namespace

// Code 2, five metrics of 2 bytes, four floats 16 and page 2 make 30. Metrics of one byte give 25,
// and without the page 23. Keep this in step with the glyph loop in WriteFont.
size_t GlyphRecordSize(int16_t version) { return version >= 150 ? 30 : version >= 147 ? 25 : 23; }

size_t GlyphRecordsOffset(const FontFile& font) {
    FontOut o;
    WriteHeader(o, font);
    return o.b.size();
}

Bytes WriteFont(const FontFile& f) {
    const int16_t v = f.version;
    FontOut o;
    WriteHeader(o, f);
    for (const FontGlyph& g : f.glyphs) {
        o.u16(g.code);
        if (v >= 150) {
            o.u16(g.width);
            o.u16(g.height);
            o.u16(static_cast<uint16_t>(g.offsetX));
            o.u16(static_cast<uint16_t>(g.offsetY));
            o.u16(g.advance);
        } else {
            // Older records keep the low 8 bits of each metric: a width of 300 would be written as
            // 44, an x offset of -1 as 255.
            o.u8(static_cast<uint8_t>(g.width));
            o.u8(static_cast<uint8_t>(g.height));
            o.u8(static_cast<uint8_t>(g.offsetX));
            o.u8(static_cast<uint8_t>(g.offsetY));
            o.u8(static_cast<uint8_t>(g.advance));
        }
        // Before 160 the page number is added to the texture coordinates: 0.25 on page 2 is
        // written as 2.25. Versions 147 to 159 carry it in the page field as well.
        const float page = v < 160 ? static_cast<float>(g.page) : 0.0f;
        o.f32(g.uLeft + page);
        o.f32(g.vTop + page);
        o.f32(g.uRight + page);
        o.f32(g.vBottom + page);
        if (v >= 147) o.u16(g.page);
    }
    if (v > 110) {
        std::map<uint32_t, std::vector<uint16_t>> pages;
        for (const auto& [character, index] : f.map) {
            std::vector<uint16_t>& page = pages[character >> 8];
            // Character 0x0141 goes to page 1, slot 0x41. The resize fills a new page with zeros
            // and leaves an existing one alone; a repeated character takes the later index.
            page.resize(256, 0);
            page[character & 0xFF] = index;
        }
        // Each of the 256 flags is followed by 512 bytes when its page exists, so a map within
        // page 0 takes 256 + 512 = 768 bytes.
        for (uint32_t high = 0; high < 256; ++high) {
            auto it = pages.find(high);
            o.u8(it == pages.end() ? 0 : 1);
            if (it != pages.end())
                for (uint16_t index : it->second) o.u16(index);
        }
    }
    o.f32(f.underlineOffset);
    o.f32(f.underlineThickness);
    // A non-zero pageCount overrides the number of names; pages beyond the list get an empty name.
    const uint8_t pageCount = f.pageCount ? f.pageCount : static_cast<uint8_t>(f.pages.size());
    if (v > 110) o.u8(pageCount);
    // Versions up to 110 write no page count, and exactly one page block.
    for (uint32_t i = 0; i < (v > 110 ? pageCount : 1u); ++i) {
        if (v >= 144) {
            const std::string name = i < f.pages.size() ? f.pages[i] : std::string();
            o.u32(static_cast<uint32_t>(name.size()));
            o.raw(name.data(), name.size());
        }
        // Versions 144 and 145 write both the name and these two zero words.
        if (v < 146) {
            o.u16(0);
            o.u16(0);
        }
    }
    if (v >= 130) o.fixed(f.format, 10);
    return o.b;
}

FontFile AsciiFont(const std::string& name, const std::string& page, uint32_t pageWidth, uint32_t pageHeight,
                   uint16_t cell, uint16_t advance) {
    FontFile f;
    f.name = name;
    f.height = static_cast<uint8_t>(cell);
    f.pages = {page};
    // The cell must be above 0 and no wider than the page, or a division by zero follows here or
    // in the loop.
    const uint32_t perRow = pageWidth / cell;
    for (uint16_t c = 32; c <= 126; ++c) {
        const uint32_t n = c - 32u;
        const float left = static_cast<float>((n % perRow) * cell) / static_cast<float>(pageWidth);
        // v runs from 1 at the top of the page downwards. On a 256 x 256 page with cells of 16,
        // 'A' has n = 33, so column 1 and row 2: left 0.0625, top 0.875.
        const float top = 1.0f - static_cast<float>((n / perRow) * cell) / static_cast<float>(pageHeight);
        FontGlyph g;
        g.code = c;
        g.width = cell;
        g.height = cell;
        g.offsetX = 0;
        g.offsetY = static_cast<int16_t>(cell - 2);
        g.advance = advance;
        g.uLeft = left;
        g.vTop = top;
        g.uRight = left + static_cast<float>(cell) / static_cast<float>(pageWidth);
        g.vBottom = top - static_cast<float>(cell) / static_cast<float>(pageHeight);
        // Taken before the push_back, the size is the index this glyph is about to get.
        f.map.emplace_back(c, static_cast<uint16_t>(f.glyphs.size()));
        f.glyphs.push_back(g);
    }
    return f;
}

// Overwrites two bytes, low byte first, and leaves the bytes untouched when the field would not
// fit. GlyphRecordsOffset plus n times GlyphRecordSize gives the code field of glyph n.
void Patch16(Bytes& bytes, size_t offset, uint16_t value) {
    if (offset + 2 > bytes.size()) return;
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace uiwrite
