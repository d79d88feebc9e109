// Image files in memory (DDS and TGA) and textures made from them.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3dx_internal.h"

namespace d3dx {
namespace {

constexpr UINT kMaxImageSide = 16384;

DWORD Le32(const BYTE* p) { return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24; }
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// ---- DDS ----------------------------------------------------------------------------------------------
constexpr UINT kDdsHeader = 4 + 124;
constexpr DWORD kDdsdPitch = 0x8, kDdsdMipMapCount = 0x20000, kDdsdLinearSize = 0x80000;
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
        if (m.bits == 32 && m.r == 0x3FF00000 && m.g == 0xFFC00 && m.b == 0x3FF) return D3DFMT_A2R10G10B10;
        if (m.bits == 32 && m.r == 0xFFFF && m.g == 0xFFFF0000u) return D3DFMT_G16R16;
        if (m.bits == 24 && m.r == 0xFF0000 && m.g == 0xFF00 && m.b == 0xFF) return D3DFMT_R8G8B8;
        if (m.bits == 16 && m.r == 0xF800 && m.g == 0x7E0 && m.b == 0x1F) return D3DFMT_R5G6B5;
        if (m.bits == 16 && m.r == 0x7C00 && m.g == 0x3E0 && m.b == 0x1F)
            return a == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        if (m.bits == 16 && m.r == 0xF00 && m.g == 0xF0 && m.b == 0xF && a == 0xF000) return D3DFMT_A4R4G4B4;
        return D3DFMT_UNKNOWN;
    }
    if (flags & kPfLuminance) {
        if (m.bits == 8 && m.r == 0xFF) return D3DFMT_L8;
        if (m.bits == 16 && m.r == 0xFF && a == 0xFF00) return D3DFMT_A8L8;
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
    const DWORD flags = Le32(h + 4), height = Le32(h + 8), width = Le32(h + 12), pitch = Le32(h + 16);
    const DWORD caps2 = Le32(h + 108);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) return D3DXERR_INVALIDDATA;
    if (caps2 & (kCaps2Cubemap | kCaps2Volume)) return D3DXERR_INVALIDDATA;  // plain textures only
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
    UINT levels = (flags & kDdsdMipMapCount) ? std::max<DWORD>(Le32(h + 24), 1) : 1;
    levels = std::min(levels, FullChain(width, height));

    const UINT packedRow0 = PackedRowBytes(format, width);
    UINT pitch0 = packedRow0;
    const bool block = PackedRows(format, 4) == 1;
    if (!block && (flags & kDdsdPitch) && pitch != 0) {
        if (pitch < packedRow0) return D3DXERR_INVALIDDATA;  // rows would overlap
        pitch0 = pitch;
    }
    if (block && (flags & kDdsdLinearSize) && pitch != 0 &&
        pitch < static_cast<uint64_t>(packedRow0) * PackedRows(format, height))
        return D3DXERR_INVALIDDATA;  // the declared size cannot hold the first level

    for (UINT i = 0; i < levels; ++i) {
        const UINT w = std::max<UINT>(width >> i, 1), hgt = std::max<UINT>(height >> i, 1);
        const UINT rowPitch = i == 0 ? pitch0 : PackedRowBytes(format, w);
        const UINT rows = PackedRows(format, hgt);
        const uint64_t bytes = static_cast<uint64_t>(rowPitch) * (rows - 1) + PackedRowBytes(format, w);
        if (offset + bytes > size) return D3DXERR_INVALIDDATA;  // truncated
        out->levels.push_back(FileLevel{data + offset, rowPitch, w, hgt});
        offset += static_cast<uint64_t>(rowPitch) * rows;
        if (offset > size) offset = size;
    }
    out->bitsFormat = format;
    out->info = D3DXIMAGE_INFO{width, height, 1, levels, format, D3DRTYPE_TEXTURE, D3DXIFF_DDS};
    return D3D_OK;
}

// ---- TGA ---------------------------------------------------------------------------------------------
HRESULT ReadTga(const BYTE* data, UINT size, FileImage* out) {
    if (size < 18) return D3DXERR_INVALIDDATA;
    const UINT idLength = data[0], mapType = data[1], type = data[2];
    const UINT mapFirst = Le16(data + 3), mapLength = Le16(data + 5), mapBits = data[7];
    const UINT width = Le16(data + 12), height = Le16(data + 14), bits = data[16], descriptor = data[17];
    const bool rle = type >= 9;
    const UINT kind = rle ? type - 8 : type;  // 1 colour-mapped, 2 true colour, 3 grey
    if (kind < 1 || kind > 3 || width == 0 || height == 0) return D3DXERR_INVALIDDATA;
    if (mapType > 1 || (kind == 1) != (mapType == 1)) return D3DXERR_INVALIDDATA;
    if (kind == 1 && (bits != 8 || (mapBits != 24 && mapBits != 32) || mapLength == 0)) return D3DXERR_INVALIDDATA;
    if (kind == 2 && bits != 16 && bits != 24 && bits != 32) return D3DXERR_INVALIDDATA;
    if (kind == 3 && bits != 8) return D3DXERR_INVALIDDATA;
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // A run packet of two bytes gives at most 128 texels: bigger claims are damage.
    if (pixels > 64ull * size) return D3DXERR_INVALIDDATA;

    uint64_t offset = 18 + idLength;
    D3DCOLOR palette[256] = {};
    if (mapType == 1) {
        const UINT entryBytes = mapBits / 8;
        if (offset + static_cast<uint64_t>(mapLength) * entryBytes > size) return D3DXERR_INVALIDDATA;
        for (UINT i = 0; i < mapLength; ++i) {
            const BYTE* e = data + offset + static_cast<uint64_t>(i) * entryBytes;
            const UINT index = mapFirst + i;
            if (index < 256)
                palette[index] =
                    (entryBytes == 4 ? DWORD{e[3]} << 24 : 0xFF000000u) | DWORD{e[2]} << 16 | DWORD{e[1]} << 8 | e[0];
        }
        offset += static_cast<uint64_t>(mapLength) * entryBytes;
    }
    const UINT pixelBytes = bits / 8;
    const bool alpha = (kind == 2 && bits == 32 && (descriptor & 0xF)) ||
                       (kind == 2 && bits == 16 && (descriptor & 0xF)) || (kind == 1 && mapBits == 32);
    auto texel = [&](const BYTE* p) -> D3DCOLOR {
        if (kind == 1) return palette[p[0]];
        if (kind == 3) return 0xFF000000u | DWORD{p[0]} * 0x010101u;
        if (bits == 16) {
            const WORD v = Le16(p);
            const DWORD r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31, b = (v & 31) * 255 / 31;
            return ((alpha && !(v & 0x8000)) ? 0 : 0xFF000000u) | r << 16 | g << 8 | b;
        }
        return (bits == 32 && alpha ? DWORD{p[3]} << 24 : 0xFF000000u) | DWORD{p[2]} << 16 | DWORD{p[1]} << 8 | p[0];
    };

    std::vector<D3DCOLOR> texels(pixels);
    if (!rle) {
        if (offset + pixels * pixelBytes > size) return D3DXERR_INVALIDDATA;
        for (uint64_t i = 0; i < pixels; ++i) texels[i] = texel(data + offset + i * pixelBytes);
    } else {
        uint64_t i = 0;
        while (i < pixels) {
            if (offset >= size) return D3DXERR_INVALIDDATA;
            const BYTE header = data[offset++];
            const uint64_t count = std::min<uint64_t>((header & 0x7F) + 1u, pixels - i);
            if (header & 0x80) {
                if (offset + pixelBytes > size) return D3DXERR_INVALIDDATA;
                const D3DCOLOR c = texel(data + offset);
                offset += pixelBytes;
                for (uint64_t k = 0; k < count; ++k) texels[i++] = c;
            } else {
                if (offset + count * pixelBytes > size) return D3DXERR_INVALIDDATA;
                for (uint64_t k = 0; k < count; ++k, offset += pixelBytes) texels[i++] = texel(data + offset);
            }
        }
    }
    // Rows are stored bottom-up unless descriptor bit 5 says top-down.
    out->decoded.resize(pixels * 4);
    for (UINT y = 0; y < height; ++y) {
        const UINT from = (descriptor & 0x20) ? y : height - 1 - y;
        std::memcpy(out->decoded.data() + static_cast<size_t>(y) * width * 4,
                    texels.data() + static_cast<size_t>(from) * width, static_cast<size_t>(width) * 4);
    }
    out->levels.push_back(FileLevel{out->decoded.data(), width * 4, width, height});
    out->bitsFormat = D3DFMT_A8R8G8B8;
    const D3DFORMAT format = kind == 3 ? D3DFMT_L8 : alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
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
    if (!data || size == 0) return D3DXERR_INVALIDDATA;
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

UINT ChooseSide(UINT asked, UINT fileSide, bool pow2) {
    if (asked == D3DX_DEFAULT_NONPOW2) return fileSide;
    if (asked == 0 || asked == D3DX_DEFAULT) return pow2 ? NextPowerOfTwo(fileSide) : fileSide;
    return asked;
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
    if (!pDevice || !pSrcData || !ppTexture || !d3dx::ValidFilter(Filter) || !d3dx::ValidFilter(MipFilter))
        return D3DERR_INVALIDCALL;
    d3dx::FileImage file;
    if (HRESULT hr = d3dx::ReadImageFile(static_cast<const BYTE*>(pSrcData), SrcDataSize, &file); FAILED(hr)) return hr;
    if (pSrcInfo) *pSrcInfo = file.info;
    if (pPalette && file.hasPalette) std::memcpy(pPalette, file.palette, sizeof file.palette);

    const bool pow2 = NeedsPowerOfTwo(pDevice);
    const UINT width = ChooseSide(Width, file.info.Width, pow2), height = ChooseSide(Height, file.info.Height, pow2);
    const UINT full = d3dx::FullChain(width, height);
    UINT levels = MipLevels == 0 || MipLevels == D3DX_DEFAULT ? full
                  : MipLevels == D3DX_FROM_FILE               ? file.info.MipLevels
                                                              : MipLevels;
    levels = std::min(levels, full);
    D3DFORMAT format = (Format == D3DFMT_UNKNOWN || Format == D3DFMT_FROM_FILE) ? file.info.Format : Format;
    if (format == D3DFMT_P8 && !file.hasPalette) format = D3DFMT_A8R8G8B8;  // nothing to index into

    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = pDevice->CreateTexture(width, height, levels, Usage, format, Pool, &texture, nullptr);
    if (FAILED(hr) && format != D3DFMT_A8R8G8B8) {
        format = D3DFMT_A8R8G8B8;
        hr = pDevice->CreateTexture(width, height, levels, Usage, format, Pool, &texture, nullptr);
    }
    if (FAILED(hr)) return hr;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    format = desc.Format;
    levels = texture->GetLevelCount();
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
            d3dx::ApplyColorKey(&image, ColorKey);
            image = d3dx::Resample(image, desc.Width, desc.Height, Filter);
        } else {
            image = d3dx::Resample(previous, desc.Width, desc.Height,
                                   MipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : MipFilter);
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
