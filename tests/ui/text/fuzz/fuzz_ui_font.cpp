// The font file reader on any bytes: a file either reads whole or is refused
// and keeps nothing; every glyph the map gives lies inside the glyph array.
#include <vector>

#include "tests/kit/FuzzKit.h"
#include "tests/ui/text/TextKit.h"
#include "tools/ui_writers/UI_Writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quarn::PixmapFont font;
    const bool read = textkit::ReadFont(font, std::vector<uint8_t>(data, data + size));
    if (!read && (font.GetGlyphCount() != 0 || font.GetPageCount() != 0)) __builtin_trap();
    if (read && font.GetPageCount() == 0) __builtin_trap();
    int32_t width = 0;
    for (uint32_t c = 0; c < 0x10000; c += 7) width += font.GetCharWidth(static_cast<quarn::WChar>(c));
    (void)width;
    return 0;
}

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (int16_t v : {int16_t(120), int16_t(130), int16_t(143), int16_t(146), int16_t(148), int16_t(150),
                      int16_t(160)}) {
        uiwrite::FontFile f = uiwrite::AsciiFont("seed", "001000E2", 256, 128, 16, 12);
        f.version = v;
        f.marker = v >= 141 ? 0xAB00 : 0;
        seeds.push_back(uiwrite::WriteFont(f));
    }
    return seeds;
}
