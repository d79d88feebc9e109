// Image files in memory (DDS and TGA) and textures made from them.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/detail/d3dx_internal.h"

namespace d3dx {
namespace {

constexpr UINT kMaxImageSide = 16384;

DWORD Le32(const BYTE* p) { return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24; }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// ---- DDS ----------------------------------------------------------------------------------------------
constexpr UINT kDdsHeader = 4 + 124;
constexpr DWORD kDdsdDepth = 0x800000;
constexpr DWORD kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfPalette8 = 0x20, kPfRgb = 0x40,
                kPfLuminance = 0x20000, kPfBumpLuminance = 0x40000, kPfBumpDuDv = 0x80000;
constexpr DWORD kCaps2Cubemap = 0x200, kCaps2Volume = 0x200000;

struct Masks {
    DWORD bits, r, g, b, a;
};

D3DFORMAT DdsFormat(DWORD flags, DWORD fourCC, const Masks& m) {
    if (flags & kPfFourCC) return static_cast<D3DFORMAT>(fourCC);
    const DWORD a = (flags & (kPfAlphaPixels | kPfAlpha)) ? m.a : 0;
    if (flags & kPfPalette8) return m.bits == 8 ? D3DFMT_P8 : D3DFMT_UNKNOWN;
    if (flags & kPfRgb) {
        if (m.bits == 32 && m.r == 0xFF0000 && m.g == 0xFF00 && m.b == 0xFF)
            return a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        // The 10-bit formats go by their masks the way the original's tools
        // wrote them: red in the high bits names A2B10G10R10, red in the low
        // bits A2R10G10B10. The texels are taken as stored.
        if (m.bits == 32 && m.r == 0x3FF00000 && m.g == 0xFFC00 && m.b == 0x3FF) return D3DFMT_A2B10G10R10;
        if (m.bits == 32 && m.r == 0x3FF && m.g == 0xFFC00 && m.b == 0x3FF00000) return D3DFMT_A2R10G10B10;
        if (m.bits == 32 && m.r == 0xFFFF && m.g == 0xFFFF0000u) return D3DFMT_G16R16;
        if (m.bits == 24 && m.r == 0xFF0000 && m.g == 0xFF00 && m.b == 0xFF) return D3DFMT_R8G8B8;
        if (m.bits == 16 && m.r == 0xF800 && m.g == 0x7E0 && m.b == 0x1F) return D3DFMT_R5G6B5;
        if (m.bits == 16 && m.r == 0x7C00 && m.g == 0x3E0 && m.b == 0x1F)
            return a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (m.bits == 16 && m.r == 0xF00 && m.g == 0xF0 && m.b == 0xF && a == 0xF000) return D3DFMT_A4R4G4B4;
        return D3DFMT_UNKNOWN;
    }
    if (flags & kPfLuminance) {
        // Some writers give an 8-bit count to luminance with an 8-bit alpha
        // above it: the texels are 16-bit A8L8 all the same.
        if ((m.bits == 8 || m.bits == 16) && m.r == 0xFF && a == 0xFF00) return D3DFMT_A8L8;
        if (m.bits == 8 && m.r == 0xFF) return D3DFMT_L8;
        if (m.bits == 16 && m.r == 0xFFFF) return D3DFMT_L16;
        return D3DFMT_UNKNOWN;
    }
    if (flags & kPfBumpDuDv) {
        if (m.bits == 16 && m.r == 0xFF && m.g == 0xFF00) return D3DFMT_V8U8;
        if (m.bits == 32 && m.r == 0xFF && m.g == 0xFF00 && m.b == 0xFF0000) return D3DFMT_Q8W8V8U8;
        if (m.bits == 32 && m.r == 0x3FF && m.g == 0xFFC00 && m.b == 0x3FF00000) return D3DFMT_A2W10V10U10;
        return D3DFMT_UNKNOWN;
    }
    if (flags & kPfBumpLuminance) return m.bits == 32 ? D3DFMT_X8L8V8U8 : D3DFMT_UNKNOWN;
    if (flags & kPfAlpha) return m.bits == 8 && m.a == 0xFF ? D3DFMT_A8 : D3DFMT_UNKNOWN;
    return D3DFMT_UNKNOWN;
}

HRESULT ReadDds(const BYTE* data, UINT size, FileImage* out) {
    if (size < kDdsHeader) return D3DXERR_INVALIDDATA;
    const BYTE* h = data + 4;
    if (Le32(h) != 124 || Le32(h + 72) != 32) return D3DXERR_INVALIDDATA;
    const DWORD flags = Le32(h + 4), height = Le32(h + 8), width = Le32(h + 12), mipCount = Le32(h + 24);
    const DWORD caps2 = Le32(h + 108);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) return D3DXERR_INVALIDDATA;
    // Plain textures only. The volume bit counts only with a depth: without
    // one the file holds a plain texture.
    if ((caps2 & kCaps2Cubemap) || ((caps2 & kCaps2Volume) && (flags & kDdsdDepth))) return D3DXERR_INVALIDDATA;
    const D3DFORMAT format = DdsFormat(Le32(h + 76), Le32(h + 80),
                                       Masks{Le32(h + 84), Le32(h + 88), Le32(h + 92), Le32(h + 96), Le32(h + 100)});
    if (format == D3DFMT_UNKNOWN || !CanConvert(format)) return D3DXERR_INVALIDDATA;

    uint64_t offset = kDdsHeader;
    if (format == D3DFMT_P8) {
        if (size - offset < sizeof out->palette) return D3DXERR_INVALIDDATA;
        std::memcpy(out->palette, data + offset, sizeof out->palette);
        out->hasPalette = true;
        offset += sizeof out->palette;
    }
    // The mip count is taken whether or not its header flag is set, and the
    // pitch or linear-size field is not used: rows are packed, as the
    // original's tools wrote them whatever they put in that field.
    const UINT levels = std::max<DWORD>(mipCount, 1);
    const UINT full = FullChain(width, height);
    for (UINT i = 0; i < std::min(levels, full); ++i) {
        const UINT w = std::max<UINT>(width >> i, 1), hgt = std::max<UINT>(height >> i, 1);
        const UINT rowBytes = PackedRowBytes(format, w);
        const uint64_t bytes = static_cast<uint64_t>(rowBytes) * PackedRows(format, hgt);
        if (offset + bytes > size) return D3DXERR_INVALIDDATA;  // truncated
        out->levels.push_back(FileLevel{data + offset, rowBytes, w, hgt});
        offset += bytes;
    }
    // A count beyond a full chain is kept: the file holds that many more
    // 1 x 1 levels, which a texture (at most a full chain) does not take.
    if (levels > full) {
        const uint64_t smallest = static_cast<uint64_t>(PackedRowBytes(format, 1)) * PackedRows(format, 1);
        if (offset + smallest * (levels - full) > size) return D3DXERR_INVALIDDATA;
    }
    out->bitsFormat = format;
    out->info = D3DXIMAGE_INFO{width, height, 1, levels, format, D3DRTYPE_TEXTURE, D3DXIFF_DDS};
    return D3D_OK;
}

// ---- TGA ---------------------------------------------------------------------------------------------
// A colour-map entry of 15, 16, 24 or 32 bits (blue first) with the alpha it
// stores: a 16-bit entry's top bit, a 32-bit entry's fourth byte, whatever
// the descriptor's count of alpha bits says; 15- and 24-bit entries are
// opaque.
D3DCOLOR TgaMapEntry(const BYTE* p, UINT bits) {
    if (bits <= 16) {
        const WORD v = Le16(p);
        auto widen = [](DWORD c5) { return (c5 * 255 + 15) / 31; };
        const DWORD a = bits == 15 || (v & 0x8000) ? 255 : 0;
        return a << 24 | widen((v >> 10) & 31) << 16 | widen((v >> 5) & 31) << 8 | widen(v & 31);
    }
    const DWORD a = bits == 32 ? p[3] : 255;
    return a << 24 | DWORD{p[2]} << 16 | DWORD{p[1]} << 8 | p[0];
}

// TGA texels are stored as the formats below store theirs (little-endian
// words, blue first), so they are kept as they are: a 16-bit texel is
// A1R5G5B5 with its top bit as alpha and a 32-bit one keeps its alpha byte,
// whatever the descriptor's count of alpha bits says.
D3DFORMAT TgaFormat(UINT kind, UINT bits) {
    if (kind == 1) return D3DFMT_P8;
    if (kind == 3) return D3DFMT_L8;
    return bits == 15 ? D3DFMT_X1R5G5B5 : bits == 16 ? D3DFMT_A1R5G5B5 : bits == 24 ? D3DFMT_R8G8B8 : D3DFMT_A8R8G8B8;
}

HRESULT ReadTga(const BYTE* data, UINT size, FileImage* out) {
    if (size < 18) return D3DXERR_INVALIDDATA;
    const UINT idLength = data[0], mapType = data[1], type = data[2];
    const UINT mapFirst = Le16(data + 3), mapLength = Le16(data + 5), mapBits = data[7];
    const UINT width = Le16(data + 12), height = Le16(data + 14), bits = data[16], descriptor = data[17];
    const bool rle = type >= 9;
    const UINT kind = rle ? type - 8 : type;  // 1 colour-mapped, 2 true colour, 3 grey
    const auto trueColour = [](UINT b) { return b == 15 || b == 16 || b == 24 || b == 32; };
    if (kind < 1 || kind > 3 || width == 0 || height == 0) return D3DXERR_INVALIDDATA;
    if (mapType > 1 || (kind == 1) != (mapType == 1)) return D3DXERR_INVALIDDATA;
    if (kind == 1 && (bits != 8 || !trueColour(mapBits) || mapLength == 0)) return D3DXERR_INVALIDDATA;
    if (kind == 2 && !trueColour(bits)) return D3DXERR_INVALIDDATA;
    if (kind == 3 && bits != 8) return D3DXERR_INVALIDDATA;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // A run packet of two bytes gives at most 128 texels: bigger claims are damage.
    if (pixels > 64ull * size) return D3DXERR_INVALIDDATA;

    uint64_t offset = 18 + idLength;
    if (mapType == 1) {
        const UINT entryBytes = (mapBits + 7) / 8;
        if (offset + static_cast<uint64_t>(mapLength) * entryBytes > size) return D3DXERR_INVALIDDATA;
        for (UINT i = 0; i < mapLength; ++i) {
            const UINT index = mapFirst + i;
            if (index >= 256) break;
            const D3DCOLOR c = TgaMapEntry(data + offset + static_cast<uint64_t>(i) * entryBytes, mapBits);
            out->palette[index] = PALETTEENTRY{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8),
                                               static_cast<BYTE>(c), static_cast<BYTE>(c >> 24)};
        }
        out->hasPalette = true;
        offset += static_cast<uint64_t>(mapLength) * entryBytes;
    }
    const size_t texelBytes = (bits + 7) / 8;  // as stored and as kept
    std::vector<BYTE> stored(static_cast<size_t>(pixels) * texelBytes);
    if (!rle) {
        if (offset + stored.size() > size) return D3DXERR_INVALIDDATA;
        std::memcpy(stored.data(), data + offset, stored.size());
    } else {
        uint64_t i = 0;
        while (i < pixels) {
            if (offset >= size) return D3DXERR_INVALIDDATA;
            const BYTE header = data[offset++];
            const uint64_t count = (header & 0x7Fu) + 1u;
            // A packet holds texels of one row: one that runs on past the
            // end of its row is damage.
            if (count > width - i % width) return D3DXERR_INVALIDDATA;
            BYTE* to = stored.data() + i * texelBytes;
            if (header & 0x80) {
                if (offset + texelBytes > size) return D3DXERR_INVALIDDATA;
                for (uint64_t k = 0; k < count; ++k) std::memcpy(to + k * texelBytes, data + offset, texelBytes);
                offset += texelBytes;
            } else {
                if (offset + count * texelBytes > size) return D3DXERR_INVALIDDATA;
                std::memcpy(to, data + offset, count * texelBytes);
                offset += count * texelBytes;
            }
            i += count;
        }
    }
    // Rows are stored bottom-up unless descriptor bit 5 says top-down, and
    // left to right unless bit 4 says right to left.
    const bool topDown = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    const size_t rowBytes = width * texelBytes;
    out->decoded.resize(stored.size());
    for (UINT y = 0; y < height; ++y) {
        const BYTE* from = stored.data() + static_cast<size_t>(topDown ? y : height - 1 - y) * rowBytes;
        BYTE* to = out->decoded.data() + static_cast<size_t>(y) * rowBytes;
        if (!rightToLeft) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (UINT x = 0; x < width; ++x)
            std::memcpy(to + static_cast<size_t>(x) * texelBytes, from + static_cast<size_t>(width - 1 - x) * texelBytes,
                        texelBytes);
    }
    const D3DFORMAT format = TgaFormat(kind, bits);
    out->levels.push_back(FileLevel{out->decoded.data(), static_cast<UINT>(rowBytes), width, height});
    out->bitsFormat = format;
    out->info = D3DXIMAGE_INFO{width, height, 1, 1, format, D3DRTYPE_TEXTURE, D3DXIFF_TGA};
    return D3D_OK;
}

}  // namespace

UINT FullChain(UINT width, UINT height) {
    UINT levels = 1;
    for (UINT side = std::max(width, height); side > 1; side >>= 1) ++levels;
    return levels;
}

HRESULT ReadImageFile(const BYTE* data, UINT size, FileImage* out) {
    if (!data || size == 0) return D3DERR_INVALIDCALL;
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return ReadDds(data, size, out);
    return ReadTga(data, size, out);
}

}  // namespace d3dx

namespace {

bool NeedsPowerOfTwo(IDirect3DDevice9* device) {
    D3DCAPS9 caps{};
    if (FAILED(device->GetDeviceCaps(&caps))) return false;
    return (caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
}

UINT NextPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v) p <<= 1;
    return p;
}

UINT ChooseSide(UINT asked, UINT fileSide, bool pow2, D3DFORMAT format) {
    UINT side = asked;
    if (asked == D3DX_DEFAULT_NONPOW2)
        side = fileSide;
    else if (asked == 0 || asked == D3DX_DEFAULT)
        side = pow2 ? NextPowerOfTwo(fileSide) : fileSide;
    // A block format's top level holds whole 4 x 4 blocks.
    if (d3dx::IsBlockFormat(format) && side % 4) side += 4 - side % 4;
    return side;
}

// The format a colour key needs: the nearest one with alpha for a format
// without (transparent black must survive); others as they are.
D3DFORMAT FormatWithAlpha(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_P8:
        case D3DFMT_YUY2: return D3DFMT_A8R8G8B8;
        case D3DFMT_X1R5G5B5: return D3DFMT_A1R5G5B5;
        case D3DFMT_X4R4G4B4: return D3DFMT_A4R4G4B4;
        case D3DFMT_X8B8G8R8: return D3DFMT_A8B8G8R8;
        case D3DFMT_L8: return D3DFMT_A8L8;
        case D3DFMT_G16R16: return D3DFMT_A16B16G16R16;
        case D3DFMT_R16F:
        case D3DFMT_G16R16F: return D3DFMT_A16B16G16R16F;
        case D3DFMT_R32F:
        case D3DFMT_G32R32F: return D3DFMT_A32B32G32R32F;
        default: return format;
    }
}

// The mip filter is taken whatever its value (its high bits carry other
// things): a low byte that names no filter makes levels with the box filter.
DWORD MipFilterKind(DWORD mipFilter) {
    const DWORD kind = mipFilter & 0xFF;
    return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX ? kind : D3DX_FILTER_BOX;
}

HRESULT WriteLevel(IDirect3DTexture9* texture, UINT level, const d3dx::Image& image, const PALETTEENTRY* palette) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(level, &surface)) || !surface) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    HRESULT hr = D3D9_LockSurfaceForCopy(surface, &locked, nullptr, 0);
    if (SUCCEEDED(hr)) {
        if (!d3dx::Encode(desc.Format, image, static_cast<BYTE*>(locked.pBits), static_cast<UINT>(locked.Pitch),
                          palette))
            hr = D3DERR_INVALIDCALL;
        D3D9_UnlockSurfaceForCopy(surface);
    }
    surface->Release();
    return hr;
}

// A file level stored in the texture's own format and size: copied as it is.
HRESULT CopyLevel(IDirect3DTexture9* texture, UINT level, const d3dx::FileLevel& from, D3DFORMAT format) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(level, &surface)) || !surface) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    HRESULT hr = D3D9_LockSurfaceForCopy(surface, &locked, nullptr, 0);
    if (SUCCEEDED(hr)) {
        const UINT rowBytes = d3dx::PackedRowBytes(format, from.width);
        for (UINT row = 0; row < d3dx::PackedRows(format, from.height); ++row)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                        from.bits + static_cast<size_t>(row) * from.pitch, rowBytes);
        D3D9_UnlockSurfaceForCopy(surface);
    }
    surface->Release();
    return hr;
}

}  // namespace

HRESULT D3DXGetImageInfoFromFileInMemory(const void* pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo) {
    d3dx::FileImage image;
    const HRESULT hr = d3dx::ReadImageFile(static_cast<const BYTE*>(pSrcData), SrcDataSize, &image);
    if (SUCCEEDED(hr) && pSrcInfo) *pSrcInfo = image.info;
    return hr;
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, const void* pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture9** ppTexture) {
    if (ppTexture) *ppTexture = nullptr;
    if (!pDevice || !pSrcData || SrcDataSize == 0 || !ppTexture || !d3dx::ValidFilter(Filter))
        return D3DERR_INVALIDCALL;
    d3dx::FileImage file;
    if (HRESULT hr = d3dx::ReadImageFile(static_cast<const BYTE*>(pSrcData), SrcDataSize, &file); FAILED(hr)) return hr;
    if (pSrcInfo) *pSrcInfo = file.info;
    if (pPalette && file.hasPalette) std::memcpy(pPalette, file.palette, sizeof file.palette);

    const bool fromFile = Format == D3DFMT_UNKNOWN || Format == D3DFMT_FROM_FILE;
    D3DFORMAT format = fromFile ? file.info.Format : Format;
    if (format == D3DFMT_P8 && !file.hasPalette) format = D3DFMT_A8R8G8B8;  // nothing to index into
    if (fromFile && ColorKey != 0) format = FormatWithAlpha(format);

    // The format asked, then the nearest the device is likely to have.
    const bool pow2 = NeedsPowerOfTwo(pDevice);
    D3DFORMAT candidates[3] = {format, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
    if (format == D3DFMT_R8G8B8) candidates[1] = D3DFMT_X8R8G8B8;
    if (format != D3DFMT_A8R8G8B8) candidates[2] = D3DFMT_A8R8G8B8;
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = D3DERR_INVALIDCALL;
    for (D3DFORMAT candidate : candidates) {
        if (candidate == D3DFMT_UNKNOWN) continue;
        const UINT width = ChooseSide(Width, file.info.Width, pow2, candidate);
        const UINT height = ChooseSide(Height, file.info.Height, pow2, candidate);
        const UINT full = d3dx::FullChain(width, height);
        UINT levels = MipLevels == 0 || MipLevels == D3DX_DEFAULT ? full
                      : MipLevels == D3DX_FROM_FILE               ? file.info.MipLevels
                                                                  : MipLevels;
        levels = std::min(levels, full);
        hr = pDevice->CreateTexture(width, height, levels, Usage, candidate, Pool, &texture, nullptr);
        if (SUCCEEDED(hr)) break;
    }
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    format = desc.Format;
    const UINT levels = texture->GetLevelCount();
    const PALETTEENTRY* palette = file.hasPalette ? file.palette : nullptr;

    d3dx::Image previous;
    for (UINT i = 0; i < levels && SUCCEEDED(hr); ++i) {
        texture->GetLevelDesc(i, &desc);
        const d3dx::FileLevel* same = nullptr;
        if (i < file.levels.size() && file.levels[i].width == desc.Width && file.levels[i].height == desc.Height)
            same = &file.levels[i];
        if (same && file.bitsFormat == format && ColorKey == 0) {
            hr = CopyLevel(texture, i, *same, format);
            if (SUCCEEDED(hr) && i + 1 < levels && !(i + 1 < file.levels.size()))
                d3dx::Decode(format, same->bits, same->pitch, same->width, same->height, palette, &previous);
            continue;
        }
        d3dx::Image image;
        if (same || i == 0) {
            const d3dx::FileLevel& from = same ? *same : file.levels[0];
            if (!d3dx::Decode(file.bitsFormat, from.bits, from.pitch, from.width, from.height, palette, &image)) {
                hr = D3DXERR_INVALIDDATA;
                break;
            }
            d3dx::ApplyColorKey(file.bitsFormat, from.bits, from.pitch, ColorKey, &image);
            image = d3dx::Resample(image, desc.Width, desc.Height, Filter);
        } else {
            image = d3dx::Resample(previous, desc.Width, desc.Height, MipFilterKind(MipFilter));
        }
        hr = WriteLevel(texture, i, image, palette);
        previous = std::move(image);
    }
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *ppTexture = texture;
    return D3D_OK;
}
