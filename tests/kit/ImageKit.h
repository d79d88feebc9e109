#pragma once
// Small writers of DDS and TGA files for the image tests and the fuzz seeds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9_api.h"

namespace imagekit {

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

struct DdsOptions {
    uint32_t levels = 1;       // the mip count; > 1 also writes its flag unless mipFlag is false
    uint32_t pitch = 0;        // written with the pitch flag when non-zero (linear size for block formats)
    uint32_t caps2 = 0;        // cube map / volume bits
    const PALETTEENTRY* palette = nullptr;  // P8: 256 entries after the header
    bool mipFlag = true;
    uint32_t flags = 0;        // more header flags (0x800000: depth)
    uint32_t depth = 0;
    // The pixel-format block's flags, FourCC, bit count and red, green, blue
    // and alpha masks, in place of the format's own.
    std::vector<uint32_t> pixelFormat;
};

// The pixel-format block of a format: masks for plain formats, a FourCC
// for block formats and the numbered ones.
inline void PixelFormat(std::vector<uint8_t>& out, D3DFORMAT format) {
    struct Entry {
        D3DFORMAT format;
        uint32_t flags, bits, r, g, b, a;
    };
    static const Entry kMasks[] = {
        {D3DFMT_A8R8G8B8, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        // The 10-bit formats the way the original's tools name them by masks.
        {D3DFMT_A2B10G10R10, 0x41, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u},
        {D3DFMT_A2R10G10B10, 0x41, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u},
        {D3DFMT_X1R5G5B5, 0x40, 16, 0x7C00, 0x3E0, 0x1F, 0},
        {D3DFMT_X8R8G8B8, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {D3DFMT_R8G8B8, 0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {D3DFMT_R5G6B5, 0x40, 16, 0xF800, 0x7E0, 0x1F, 0},
        {D3DFMT_A1R5G5B5, 0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
        {D3DFMT_A4R4G4B4, 0x41, 16, 0xF00, 0xF0, 0xF, 0xF000},
        {D3DFMT_L8, 0x20000, 8, 0xFF, 0, 0, 0},
        {D3DFMT_A8L8, 0x20001, 16, 0xFF, 0, 0, 0xFF00},
        {D3DFMT_A8, 0x2, 8, 0, 0, 0, 0xFF},
        {D3DFMT_P8, 0x20, 8, 0, 0, 0, 0},
        {D3DFMT_V8U8, 0x80000, 16, 0xFF, 0xFF00, 0, 0},
    };
    Put32(out, 32);
    for (const Entry& e : kMasks)
        if (e.format == format) {
            for (uint32_t v : {e.flags, 0u, e.bits, e.r, e.g, e.b, e.a}) Put32(out, v);
            return;
        }
    for (uint32_t v : {0x4u, static_cast<uint32_t>(format), 0u, 0u, 0u, 0u, 0u}) Put32(out, v);
}

inline std::vector<uint8_t> Dds(D3DFORMAT format, uint32_t width, uint32_t height, const std::vector<uint8_t>& body,
                                const DdsOptions& o = DdsOptions()) {
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    uint32_t flags = 0x1007 | o.flags;  // caps, height, width, pixel format
    if (o.levels > 1 && o.mipFlag) flags |= 0x20000;
    const bool block = format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
                       format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
    if (o.pitch) flags |= block ? 0x80000 : 0x8;
    for (uint32_t v : {124u, flags, height, width, o.pitch, o.depth, o.levels}) Put32(out, v);
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    if (o.pixelFormat.size() == 7) {
        Put32(out, 32);
        for (uint32_t v : o.pixelFormat) Put32(out, v);
    } else {
        PixelFormat(out, format);
    }
    for (uint32_t v : {0x1000u, o.caps2, 0u, 0u, 0u}) Put32(out, v);
    if (o.palette) {
        const auto* p = reinterpret_cast<const uint8_t*>(o.palette);
        out.insert(out.end(), p, p + 1024);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Texels as 32-bit words, little-endian.
inline std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) Put32(out, w);
    return out;
}

struct TgaOptions {
    uint8_t type = 2;  // 2 true colour, 3 grey, 1 colour-mapped; +8 run-length packed
    uint8_t bits = 32;
    uint8_t alphaBits = 8;
    bool topDown = true;
    std::vector<uint8_t> colourMap;  // entries of mapBits each (BGR, BGRA or 16-bit words) for type 1
    uint8_t mapBits = 24;            // 15, 16, 24 or 32
    bool rightToLeft = false;
    uint16_t mapFirst = 0;           // the index of the first colour-map entry
};

inline std::vector<uint8_t> Tga(uint32_t width, uint32_t height, const std::vector<uint8_t>& body,
                                const TgaOptions& o = TgaOptions()) {
    std::vector<uint8_t> out = {0, static_cast<uint8_t>(o.colourMap.empty() ? 0 : 1), o.type};
    Put16(out, o.mapFirst);
    Put16(out, static_cast<uint32_t>(o.colourMap.size() / ((o.mapBits + 7u) / 8)));
    out.push_back(o.colourMap.empty() ? 0 : o.mapBits);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, width);
    Put16(out, height);
    out.push_back(o.bits);
    out.push_back(static_cast<uint8_t>(o.alphaBits | (o.topDown ? 0x20 : 0) | (o.rightToLeft ? 0x10 : 0)));
    out.insert(out.end(), o.colourMap.begin(), o.colourMap.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace imagekit
