#pragma once
// Bitmap font payloads (bigfile type 6612): the fallback rectangle, then one
// rectangle per byte code 0 to 255, each {top v, bottom v, left u, right u}
// as little-endian floats. The entry's first key names the font material.
#include <array>
#include <cstdint>
#include <vector>

namespace fontwriters {

constexpr uint16_t kFontType = 6612;
constexpr uint32_t kFontPayloadSize = 257 * 16;

struct Rect {
    float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
};

struct Font {
    Rect fallback;
    std::array<Rect, 256> glyphs{};
};

std::vector<uint8_t> writeFontPayload(const Font& font);

// Codes 32 to 127 in a grid of 16 columns and 6 rows over the whole texture,
// each cell as wide as its share (the fallback is the cell of '?').
Font gridFont();

}  // namespace fontwriters
