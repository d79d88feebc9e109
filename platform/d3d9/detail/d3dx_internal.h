#pragma once
// Shared pieces of the D3DX layer: an 8-bit ARGB image, the texel codecs
// (through the Direct3D layer's colour rules, plus palettes, signed
// formats, packed YUV and the block formats), resampling, and the image
// file readers.
#include <atomic>
#include <string>
#include <vector>

#include "platform/d3d9/detail/d3dx.h"

namespace d3dx {

// A reference-counted object over a block of bytes: the buffers and constant
// tables the layer hands out. Interface is the COM interface it implements.
template <class Interface>
class BytesObject : public Interface {
public:
    HRESULT QueryInterface(REFIID, void** ppvObj) override {
        if (ppvObj) *ppvObj = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }
    void* GetBufferPointer() override { return bytes.empty() ? nullptr : bytes.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes.size()); }

    std::vector<BYTE> bytes;

protected:
    virtual ~BytesObject() = default;

private:
    std::atomic<ULONG> references{1};
};

struct Image {
    UINT width = 0;
    UINT height = 0;
    std::vector<D3DCOLOR> pixels;  // row after row
    // Red, green, blue and alpha of each texel (0 to 1, four floats a texel),
    // kept beside the bytes when the image came from a format whose channels
    // are not 8 bits wide, so that a conversion that mixes channels
    // (luminance) rounds once, from what the source held. Empty otherwise,
    // and dropped by anything that changes texels other than a colour key.
    std::vector<float> exact;

    void Resize(UINT w, UINT h) {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * h, 0);
        exact.clear();
    }
    D3DCOLOR& At(UINT x, UINT y) { return pixels[static_cast<size_t>(y) * width + x]; }
    D3DCOLOR At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Whether texels of the format can be read and written here (colour,
// signed, palettised, packed YUV and block formats; not depth).
bool CanConvert(D3DFORMAT format);
// DXT1 to DXT5: texels in 4 x 4 blocks.
bool IsBlockFormat(D3DFORMAT format);
// Bytes of one row of texels (one row of blocks for block formats) and the
// number of such rows, packed.
UINT PackedRowBytes(D3DFORMAT format, UINT width);
UINT PackedRows(D3DFORMAT format, UINT height);

// Decodes width x height texels whose rows (rows of blocks) lie `pitch`
// bytes apart. P8 needs the palette (false without one). A colour channel
// the format lacks reads as 1.0 (255); luminance fills red, green and blue;
// DXT2 and DXT4 colours come back divided by their alpha, the quotient cut
// down to a whole step.
bool Decode(D3DFORMAT format, const BYTE* bits, UINT pitch, UINT width, UINT height, const PALETTEENTRY* palette,
            Image* out);
// Encodes the whole image; P8 picks the nearest palette entry, luminance
// formats store 0.2125 red + 0.7154 green + 0.0721 blue worked out from the
// source's own channel values and rounded to the nearest step, DXT2 and
// DXT4 store colours multiplied by their alpha.
bool Encode(D3DFORMAT format, const Image& in, BYTE* bits, UINT pitch, const PALETTEENTRY* palette);

// Scales to width x height with a filter (low byte of the D3DX filter;
// D3DX_DEFAULT counts as triangle). D3DX_FILTER_NONE does not scale: the
// part outside the source is transparent black.
Image Resample(const Image& src, UINT width, UINT height, DWORD filter);
// D3DX_DEFAULT, or one of the five filters in the low byte with no bits
// set besides the mirror, dither and sRGB hints.
bool ValidFilter(DWORD filter);
// Texels of the key colour become transparent black, all four channels 0
// (a key of 0 does nothing). `image` was decoded from `bits` (Decode, same
// size and pitch). The key is a 32-bit ARGB colour converted to the source
// format, and a texel matches when it stores that value: every key that
// converts to the same 5:6:5 or 4:4:4:4 value matches the same texels;
// alpha counts only where the format stores it, and the other channels
// only where it stores them (R32F compares red alone, unused X bits are not
// compared). Palettised and packed YUV texels compare their 8-bit colour,
// block texels their palette entry, DXT2 and DXT4 after the division by
// alpha. Run on the decoded source, before any scaling.
void ApplyColorKey(D3DFORMAT format, const BYTE* bits, UINT pitch, D3DCOLOR key, Image* image);

// Image files -----------------------------------------------------------------------------------
struct FileLevel {
    const BYTE* bits;
    UINT pitch;
    UINT width;
    UINT height;
};
struct FileImage {
    D3DXIMAGE_INFO info{};
    std::vector<FileLevel> levels;  // level 0 first; every level lies inside the file
    PALETTEENTRY palette[256]{};
    bool hasPalette = false;
    // Format of the level bits: the file's own (TGA texels as stored, rows
    // put top-down and left to right; indices for a colour-mapped image).
    D3DFORMAT bitsFormat = D3DFMT_UNKNOWN;
    std::vector<BYTE> decoded;  // texels made while reading (TGA), which levels point into
};
// Levels of a full mip chain for that size.
UINT FullChain(UINT width, UINT height);
// D3DXERR_INVALIDDATA for anything but a complete DDS or TGA image.
// `levels` holds at most a full chain; info.MipLevels is the file's own
// count, which may be larger (the file then holds the extra 1 x 1 levels).
HRESULT ReadImageFile(const BYTE* data, UINT size, FileImage* out);

}  // namespace d3dx

// Shader constant tables ---------------------------------------------------------------------------
namespace d3dx {

struct ShaderConstant {
    std::string name;
    D3DXREGISTER_SET set = D3DXRS_FLOAT4;
    UINT index = 0;
    UINT count = 1;
    D3DXPARAMETER_CLASS parameterClass = D3DXPC_SCALAR;
    D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
    UINT rows = 1;
    UINT columns = 1;
    UINT elements = 1;
};
// Four-character codes of the comment blocks, as the first DWORD of each.
constexpr DWORD kConstantTableCode = 0x42415443u;  // "CTAB"
constexpr DWORD kProgramCode = 0x56525053u;        // "SPRV": the compiled program, in order over several blocks
// Appends the "CTAB" comment block (its comment token first).
void AppendConstantTable(std::vector<DWORD>* tokens, const std::vector<ShaderConstant>& constants, DWORD version,
                         const char* target);

}  // namespace d3dx
