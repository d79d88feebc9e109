// Surface copies with conversion and filtering, and mip-level rebuilds.
#include <algorithm>
#include <vector>

#include "platform/d3d9/detail/d3dx_internal.h"

namespace {

// The whole surface as an image, texels of the colour key (0 for none)
// cleared; false when it cannot be read.
HRESULT ReadSurface(IDirect3DSurface9* surface, const PALETTEENTRY* palette, d3dx::Image* out, D3DSURFACE_DESC* desc,
                    D3DCOLOR key = 0) {
    if (FAILED(surface->GetDesc(desc))) return D3DERR_INVALIDCALL;
    // A palettised surface holds only indices, so it cannot be decoded without a palette. Both
    // checks come before the lock, so this return has nothing to unlock.
    if (!d3dx::CanConvert(desc->Format) || (desc->Format == D3DFMT_P8 && !palette)) return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    if (FAILED(D3D9_LockSurfaceForCopy(surface, &locked, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    const BYTE* bits = static_cast<const BYTE*>(locked.pBits);
    const bool ok =
        d3dx::Decode(desc->Format, bits, static_cast<UINT>(locked.Pitch), desc->Width, desc->Height, palette, out);
    // The key step takes the raw bits as well as the decoded image, so it has to run before the
    // unlock. A failed decode skips it but still reaches the unlock.
    if (ok) d3dx::ApplyColorKey(desc->Format, bits, static_cast<UINT>(locked.Pitch), key, out);
    D3D9_UnlockSurfaceForCopy(surface);
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

// Encodes a whole image over the whole surface. Only the pitch is passed on, so the image must
// have the surface's own size, as one filled by ReadSurface from the same surface does.
HRESULT WriteSurface(IDirect3DSurface9* surface, const PALETTEENTRY* palette, const d3dx::Image& image) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    if (FAILED(D3D9_LockSurfaceForCopy(surface, &locked, nullptr, 0))) return D3DERR_INVALIDCALL;
    const bool ok =
        d3dx::Encode(desc.Format, image, static_cast<BYTE*>(locked.pBits), static_cast<UINT>(locked.Pitch), palette);
    D3D9_UnlockSurfaceForCopy(surface);
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

enum class RectKind { Bad, Empty, Area };

// The rectangle, or the whole surface for none: Bad when it is inverted or
// does not lie inside the surface, Empty when it holds no texel.
RectKind ResolveRect(const RECT* rect, UINT width, UINT height, RECT* out) {
    *out = rect ? *rect : RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // Right and bottom are exclusive, so they may equal the size. On a 64x64 surface, {0, 0, 64,
    // 64} is an Area, a right of 65 is Bad, {10, 0, 10, 5} is Empty and {12, 0, 10, 5} is Bad.
    if (out->left < 0 || out->top < 0 || out->left > out->right || out->top > out->bottom ||
        out->right > static_cast<LONG>(width) || out->bottom > static_cast<LONG>(height))
        return RectKind::Bad;
    return out->left == out->right || out->top == out->bottom ? RectKind::Empty : RectKind::Area;
}

}  // namespace

// Works on decoded copies: both surfaces are read whole, the source rectangle is cut out and
// resampled to the destination rectangle's size, and the result is pasted into the destination
// image, which is then written back whole. Each read ends its lock before the next begins.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                   const RECT* pDestRect, IDirect3DSurface9* pSrcSurface,
                                   const PALETTEENTRY* pSrcPalette, const RECT* pSrcRect, DWORD Filter,
                                   D3DCOLOR ColorKey) {
    if (!pDestSurface || !pSrcSurface || !d3dx::ValidFilter(Filter)) return D3DERR_INVALIDCALL;
    d3dx::Image source;
    D3DSURFACE_DESC srcDesc{};
    if (HRESULT hr = ReadSurface(pSrcSurface, pSrcPalette, &source, &srcDesc, ColorKey); FAILED(hr)) return hr;
    RECT srcRect, destRect;
    const RectKind from = ResolveRect(pSrcRect, srcDesc.Width, srcDesc.Height, &srcRect);
    if (from == RectKind::Bad) return D3DERR_INVALIDCALL;

    d3dx::Image dest;
    D3DSURFACE_DESC destDesc{};
    // The destination is read first because WriteSurface replaces every texel, and those outside
    // the rectangle must survive. No colour key is passed, so it applies to the source alone.
    if (HRESULT hr = ReadSurface(pDestSurface, pDestPalette, &dest, &destDesc); FAILED(hr)) return hr;
    const RectKind to = ResolveRect(pDestRect, destDesc.Width, destDesc.Height, &destRect);
    if (to == RectKind::Bad) return D3DERR_INVALIDCALL;
    // Nothing to write, which the platform answers as a failure when the
    // source is the back buffer (a copy it makes on the device) and as done
    // otherwise; and nothing to read, which only a copy without scaling can
    // do, leaving the destination as it is.
    if (to == RectKind::Empty) return D3D9_IsBackBuffer(pSrcSurface) ? E_FAIL : D3D_OK;
    // The low byte of Filter holds the filter type and the higher bits hold flags, so
    // D3DX_FILTER_NONE combined with a dither flag still counts as a copy without scaling.
    if (from == RectKind::Empty) return (Filter & 0xFF) == D3DX_FILTER_NONE ? D3D_OK : E_FAIL;

    d3dx::Image part;
    part.Resize(static_cast<UINT>(srcRect.right - srcRect.left), static_cast<UINT>(srcRect.bottom - srcRect.top));
    // The exact array is optional: four floats per texel, in the same order as pixels, or empty
    // when there are none.
    const bool sourceExact = !source.exact.empty();
    if (sourceExact) part.exact.resize(part.pixels.size() * 4);
    for (UINT y = 0; y < part.height; ++y)
        for (UINT x = 0; x < part.width; ++x) {
            // With a source 64 wide and a rectangle starting at left 8, top 4, the texel x = 2, y
            // = 1 is at (4 + 1) * 64 + 8 + 2 = 330.
            const size_t at = static_cast<size_t>(srcRect.top + y) * source.width + srcRect.left + x;
            part.At(x, y) = source.pixels[at];
            if (sourceExact)
                std::copy_n(source.exact.begin() + at * 4, 4, part.exact.begin() + (y * part.width + x) * 4);
        }
    // Only the cut-out part goes in, so source texels outside the rectangle cannot bleed into the
    // filtered edges.
    const d3dx::Image scaled = d3dx::Resample(part, static_cast<UINT>(destRect.right - destRect.left),
                                              static_cast<UINT>(destRect.bottom - destRect.top), Filter);
    // Where the source's values are kept, the destination's texels outside
    // the rectangle keep theirs beside too (as read, when it had none).
    auto channels = [](D3DCOLOR c, float* e) {
        // Unpacks ARGB into red, green, blue, alpha order: 0x80FF0000 gives 1, 0, 0 and 128 / 255,
        // about 0.502.
        e[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
        e[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
        e[2] = static_cast<float>(c & 0xFF) / 255.0f;
        e[3] = static_cast<float>(c >> 24) / 255.0f;
    };
    const bool scaledExact = !scaled.exact.empty();
    // Every texel is filled, not just those in the rectangle, since the resize alone would leave
    // the others at zero.
    if (scaledExact && dest.exact.empty()) {
        dest.exact.resize(dest.pixels.size() * 4);
        for (size_t i = 0; i < dest.pixels.size(); ++i) channels(dest.pixels[i], dest.exact.data() + i * 4);
    }
    for (UINT y = 0; y < scaled.height; ++y)
        for (UINT x = 0; x < scaled.width; ++x) {
            const size_t at = static_cast<size_t>(destRect.top + y) * dest.width + destRect.left + x;
            const D3DCOLOR c = scaled.At(x, y);
            dest.pixels[at] = c;
            if (dest.exact.empty()) continue;
            float* e = dest.exact.data() + at * 4;
            if (scaledExact) {
                std::copy_n(scaled.exact.begin() + (static_cast<size_t>(y) * scaled.width + x) * 4, 4, e);
            } else {
                // The destination has floats but the scaled image does not, so they are derived
                // from the new colour; otherwise the old texel's values would stay beside it.
                channels(c, e);
            }
        }
    return WriteSurface(pDestSurface, pDestPalette, dest);
}

// Rebuilds the levels below SrcLevel, each from the one just above it, so the order matters. With
// 4 levels and SrcLevel 1, level 2 is made from 1, then 3 from 2. If SrcLevel is the last level,
// nothing is written and the result is D3D_OK.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* pBaseTexture, const PALETTEENTRY* pPalette, UINT SrcLevel,
                          DWORD Filter) {
    if (!pBaseTexture) return D3DERR_INVALIDCALL;
    if (Filter == D3DX_DEFAULT) Filter = D3DX_FILTER_BOX;
    if (!d3dx::ValidFilter(Filter)) return D3DERR_INVALIDCALL;
    if (SrcLevel == D3DX_DEFAULT) SrcLevel = 0;
    const UINT levels = pBaseTexture->GetLevelCount();
    if (SrcLevel >= levels) return D3DERR_INVALIDCALL;

    // Each face (one for a plain texture) as its list of level surfaces.
    std::vector<std::vector<IDirect3DSurface9*>> faces;
    if (auto* texture = dynamic_cast<IDirect3DTexture9*>(pBaseTexture)) {
        faces.emplace_back(levels, nullptr);
        // Each surface obtained here carries a reference, which the release loop at the end gives
        // back.
        for (UINT i = 0; i < levels; ++i) texture->GetSurfaceLevel(i, &faces[0][i]);
    } else if (auto* cube = dynamic_cast<IDirect3DCubeTexture9*>(pBaseTexture)) {
        for (DWORD face = 0; face < 6; ++face) {
            faces.emplace_back(levels, nullptr);
            for (UINT i = 0; i < levels; ++i)
                cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), i, &faces.back()[i]);
        }
    } else {
        return D3DERR_INVALIDCALL;
    }
    HRESULT result = D3D_OK;
    // A failure does not leave this loop: the remaining faces skip their copies through the
    // SUCCEEDED test but still have their surfaces released.
    for (auto& surfaces : faces) {
        for (UINT i = SrcLevel + 1; i < levels && SUCCEEDED(result); ++i) {
            if (!surfaces[i - 1] || !surfaces[i]) {
                result = D3DERR_INVALIDCALL;
                break;
            }
            // Null rectangles scale the whole upper level onto the whole lower one, and a key of 0
            // clears no texels.
            result = D3DXLoadSurfaceFromSurface(surfaces[i], pPalette, nullptr, surfaces[i - 1], pPalette, nullptr,
                                                Filter, 0);
        }
        for (IDirect3DSurface9* s : surfaces)
            if (s) s->Release();
    }
    return result;
}
