#pragma once
// Writer of UI bitmap font files ("Quarn Font"), in any version the reader
// takes (110 to 160), with the field layout of that version: the same font
// description written as version 120, 146 or 160 gives three different
// files. Helpers cut a written file or patch one of its fields, for the
// damaged variants.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/ui_writers/detail/UI_PackageWriter.h"

namespace uiwrite {

struct FontGlyph {
    uint16_t code = 0;
    uint16_t width = 0, height = 0;
    int16_t offsetX = 0, offsetY = 0;
    uint16_t advance = 0;
    // As the reader stores them; a file before version 160 carries the page
    // in their integer part, which the writer adds.
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
    uint16_t page = 0;
};

struct FontFile {
    int16_t version = 160;
    uint16_t marker = 0xAB00;
    std::string name = "font";
    std::string skipped;                 // the skipped text of version 143 on
    int32_t unused[5] = {64, 64, 1024, 1024, 1};
    uint8_t flag = 0;
    uint8_t height = 16;
    uint8_t metrics[4] = {0, 0, 0, 0};
    std::vector<uint8_t> flags;          // version 160 on
    uint32_t oldWord = 0;                // before version 160
    // Before version 111 the count is not written: give 224 glyphs then.
    std::vector<FontGlyph> glyphs;
    // Per character: glyph index; written as map pages (version 111 on).
    std::vector<std::pair<uint16_t, uint16_t>> map;
    float underlineOffset = -2.0f, underlineThickness = 1.0f;
    std::vector<std::string> pages = {"page0"};  // page file names (version 144 on)
    uint8_t pageCount = 0;                 // 0: the number of pages listed
    std::string format = "TGA32";        // version 130 on
};

// The file's bytes.
Bytes WriteFont(const FontFile& font);
// Printable ASCII 32 to 126 on one page of the given size, cells of
// `cell` pixels in rows, each glyph `cell` wide and advancing by `advance`.
FontFile AsciiFont(const std::string& name, const std::string& page, uint32_t pageWidth, uint32_t pageHeight,
                   uint16_t cell, uint16_t advance);
// Offset of the first glyph record (after the glyph count) in a file of the
// font, and the size of one glyph record of its version.
size_t GlyphRecordsOffset(const FontFile& font);
size_t GlyphRecordSize(int16_t version);
// The sample bigfile's font: printable ASCII in 16-pixel cells on one
// 256 x 128 page whose file name is the page texture's key.
inline constexpr const char* kSampleFontName = "SampleFont";
FontFile SampleFont();
// Overwrites the little-endian 16-bit value at the offset (nothing past the end).
void Patch16(Bytes& bytes, size_t offset, uint16_t value);

}  // namespace uiwrite
