/*
 * Serialises a font as 257 bare rectangles, fallback first, and can build a simple grid font to
 * feed that writer.
 */
#include "tools/font_writers/FontWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace fontwriters {

namespace {

void fontWriteRect(ByteWriter& w, const Rect& r) {
    w.f32(r.top);
    w.f32(r.bottom);
    w.f32(r.left);
    w.f32(r.right);
}

}  // namespace

std::vector<uint8_t> writeFontPayload(const Font& font) {
    ByteWriter w;
    fontWriteRect(w, font.fallback);
    for (const Rect& r : font.glyphs) fontWriteRect(w, r);
    return w.take();
}

Font gridFont() {
    Font f;
    constexpr int kColumns = 16, kRows = 6;
    for (int code = 32; code < 128; ++code) {
        const int cell = code - 32;
        // For 'A' (65) the cell is 33, so column 1 and row 2: left 1/16, right 2/16, top 2/6,
        // bottom 3/6. Codes outside the loop keep all-zero rectangles.
        Rect& r = f.glyphs[code];
        r.left = float(cell % kColumns) / kColumns;
        r.right = float(cell % kColumns + 1) / kColumns;
        r.top = float(cell / kColumns) / kRows;
        r.bottom = float(cell / kColumns + 1) / kRows;
    }
    f.fallback = f.glyphs['?'];
    return f;
}

}  // namespace fontwriters
