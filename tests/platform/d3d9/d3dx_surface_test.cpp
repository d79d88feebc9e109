// Surface copies between formats, filters and mip chains, half floats and
// the shader assembler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/d3d9/detail/d3dx.h"
#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace {

class D3DXSurfaceTest : public D3D9Test {
protected:
    void SetUp() override {
        D3D9Test::SetUp();
        OpenDefault();
    }
    IDirect3DSurface9* Plain(UINT width, UINT height, D3DFORMAT format) {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, &s, nullptr), D3D_OK)
            << d3d9_testing::LeakReport();
        return s;
    }
    // Fills an A8R8G8B8 surface texel by texel.
    static void Fill(IDirect3DSurface9* s, const std::vector<D3DCOLOR>& texels, UINT width) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
        for (size_t i = 0; i < texels.size(); ++i)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + (i / width) * locked.Pitch + (i % width) * 4, &texels[i], 4);
        s->UnlockRect();
    }
};

// Each channel within `tolerance` of the expected colour.
::testing::AssertionResult Near(D3DCOLOR got, D3DCOLOR want, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
            char text[64];
            snprintf(text, sizeof text, "got %08X, want %08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(D3DXSurfaceTest, EveryTextureFormatRoundTripsThroughArgb) {
    // Colours each format keeps (alpha only where it has one, grey where it
    // has one channel, ...): out to the format and back to A8R8G8B8. A
    // channel the format lacks comes back as 255; DXT4 keeps colours
    // multiplied by alpha, so a low alpha leaves them few steps (red 255 at
    // alpha 18 is stored as 2 of 31, 16, and reads back as 16 x 255 / 18
    // cut down, 226).
    struct Case {
        D3DFORMAT format;
        D3DCOLOR colour;  // the source texel
        D3DCOLOR back;    // what comes back
        int tolerance;
    };
    const Case cases[] = {
        {D3DFMT_R8G8B8, 0x80102030, 0xFF102030, 0},       {D3DFMT_X8R8G8B8, 0x80102030, 0xFF102030, 0},
        {D3DFMT_A8R8G8B8, 0x80102030, 0x80102030, 0},     {D3DFMT_R5G6B5, 0xFFFF8000, 0xFFFF8200, 2},
        {D3DFMT_X1R5G5B5, 0x00FF0000, 0xFFFF0000, 0},     {D3DFMT_A1R5G5B5, 0x00FF0000, 0x00FF0000, 0},
        {D3DFMT_A4R4G4B4, 0x8844CC00, 0x8844CC00, 0},     {D3DFMT_A8, 0x7F123456, 0x7FFFFFFF, 0},
        {D3DFMT_L8, 0xFF575757, 0xFF575757, 0},           {D3DFMT_A8L8, 0x40575757, 0x40575757, 0},
        {D3DFMT_V8U8, 0xFF10F0FF, 0xFF10F0FF, 0},         {D3DFMT_X8L8V8U8, 0xFF10F033, 0xFF10F033, 0},
        {D3DFMT_Q8W8V8U8, 0x7F10F033, 0x7F10F033, 0},     {D3DFMT_A2W10V10U10, 0xFF10F033, 0xFF10F033, 1},
        {D3DFMT_R16F, 0xFF800000, 0xFF80FFFF, 1},         {D3DFMT_R32F, 0xFF800000, 0xFF80FFFF, 0},
        {D3DFMT_G16R16F, 0xFF804000, 0xFF8040FF, 1},      {D3DFMT_A2R10G10B10, 0xFF8040C0, 0xFF8040C0, 1},
        {D3DFMT_A16B16G16R16F, 0x40806020, 0x40806020, 1}, {D3DFMT_A16B16G16R16, 0x40806020, 0x40806020, 0},
        {D3DFMT_G16R16, 0xFF804000, 0xFF8040FF, 0},       {D3DFMT_YUY2, 0xFF808080, 0xFF808080, 2},
        {D3DFMT_DXT1, 0xFFFF0000, 0xFFFF0000, 0},         {D3DFMT_DXT2, 0x88FF0000, 0x88FF0000, 0},
        {D3DFMT_DXT3, 0x88FF0000, 0x88FF0000, 0},         {D3DFMT_DXT4, 0x12FF0000, 0x12E20000, 0},
        {D3DFMT_DXT5, 0x12FF0000, 0x12FF0000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(d3d9_testing::LeakReport() + " format " + std::to_string(c.format));
        IDirect3DSurface9* source = Plain(4, 4, D3DFMT_A8R8G8B8);
        IDirect3DSurface9* middle = Plain(4, 4, c.format);
        IDirect3DSurface9* back = Plain(4, 4, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(source && middle && back);
        Fill(source, std::vector<D3DCOLOR>(16, c.colour), 4);
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(middle, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, middle, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        EXPECT_TRUE(Near(d3d9_testing::ReadPixel(back, 3, 2), c.back, c.tolerance));
        source->Release();
        middle->Release();
        back->Release();
    }
}

TEST_F(D3DXSurfaceTest, BlockFormatsKeepTwoColoursPerBlock) {
    // Left half red, right half blue, lower rows transparent in DXT1.
    IDirect3DSurface9* source = Plain(8, 4, D3DFMT_A8R8G8B8);
    std::vector<D3DCOLOR> texels(32);
    for (UINT i = 0; i < 32; ++i) texels[i] = (i % 8 < 4 ? 0xFFFF0000u : 0xFF0000FFu);
    texels[8 * 3 + 5] = 0x00000000;
    Fill(source, texels, 8);
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        SCOPED_TRACE(format);
        IDirect3DSurface9* packed = Plain(8, 4, format);
        IDirect3DSurface9* back = Plain(8, 4, D3DFMT_A8R8G8B8);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(packed, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, packed, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        for (UINT i = 0; i < 32; ++i) EXPECT_EQ(d3d9_testing::ReadPixel(back, i % 8, i / 8), texels[i]) << i;
        packed->Release();
        back->Release();
    }
    source->Release();
}

TEST_F(D3DXSurfaceTest, FiltersScaleAsNamed) {
    // 4 x 1: 0, 40, 80, 120 in every channel, scaled to 2 x 1.
    IDirect3DSurface9* source = Plain(4, 1, D3DFMT_A8R8G8B8);
    Fill(source, {0xFF000000, 0xFF282828, 0xFF505050, 0xFF787878}, 4);
    const struct {
        DWORD filter;
        D3DCOLOR left, right;
    } cases[] = {
        {D3DX_FILTER_POINT, 0xFF282828, 0xFF787878},
        {D3DX_FILTER_LINEAR, 0xFF141414, 0xFF646464},
        {D3DX_FILTER_BOX, 0xFF141414, 0xFF646464},
        {D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, 0xFF141414, 0xFF646464},
        {D3DX_FILTER_NONE, 0xFF000000, 0xFF282828},  // no scaling: the first two texels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        IDirect3DSurface9* half = Plain(2, 1, D3DFMT_A8R8G8B8);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(half, nullptr, nullptr, source, nullptr, nullptr, c.filter, 0), D3D_OK);
        EXPECT_EQ(d3d9_testing::ReadPixel(half, 0, 0), c.left);
        EXPECT_EQ(d3d9_testing::ReadPixel(half, 1, 0), c.right);
        half->Release();
    }
    // Rectangles: the right half of the source into the left texel.
    IDirect3DSurface9* half = Plain(2, 1, D3DFMT_A8R8G8B8);
    const RECT from{2, 0, 4, 1}, to{0, 0, 1, 1}, outside{3, 0, 5, 1};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(half, nullptr, &to, source, nullptr, &from, D3DX_FILTER_BOX, 0), D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadPixel(half, 0, 0), 0xFF646464u);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(half, nullptr, nullptr, source, nullptr, &outside, D3DX_FILTER_BOX, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(half, nullptr, nullptr, source, nullptr, nullptr, 9, 0), D3DERR_INVALIDCALL);
    half->Release();
    source->Release();
}

// Raw texels of a surface: `bytes` from the start of row 0.
std::vector<BYTE> RawBytes(IDirect3DSurface9* s, size_t bytes) {
    D3DLOCKED_RECT locked{};
    if (s->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    const auto* p = static_cast<const BYTE*>(locked.pBits);
    std::vector<BYTE> out(p, p + bytes);
    s->UnlockRect();
    return out;
}

void WriteRaw(IDirect3DSurface9* s, const std::vector<BYTE>& bytes) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, bytes.data(), bytes.size());
    s->UnlockRect();
}

TEST_F(D3DXSurfaceTest, TexelsReadFromEachFormat) {
    // One texel (a whole 4 x 4 block for DXT) as stored, read into A8R8G8B8.
    // DXT blocks below: colour endpoint 0x8410 (red 16, green 32, blue 16 of
    // 31, 63, 31), every index 0, so each texel is that endpoint widened by
    // repeating its top bits: 132, 130, 132.
    const std::vector<BYTE> colour = {0x10, 0x84, 0x00, 0x00, 0, 0, 0, 0};
    std::vector<BYTE> explicitAlpha(8, 0x88);  // alpha 8 of 15: 136
    std::vector<BYTE> interpolated = {136, 136, 0, 0, 0, 0, 0, 0};
    auto block = [&](const std::vector<BYTE>& alpha) {
        std::vector<BYTE> b = alpha;
        b.insert(b.end(), colour.begin(), colour.end());
        return b;
    };
    const struct {
        D3DFORMAT format;
        std::vector<BYTE> texel;
        D3DCOLOR argb;
    } cases[] = {
        {D3DFMT_A8, {0x80}, 0x80FFFFFF},                            // no colour: 1.0
        {D3DFMT_R16F, {0x00, 0x38}, 0xFF80FFFF},                     // 0.5, green and blue 1.0
        {D3DFMT_R32F, {0x00, 0x00, 0x00, 0x3F}, 0xFF80FFFF},
        {D3DFMT_G16R16F, {0x00, 0x38, 0x00, 0x00}, 0xFF8000FF},      // blue 1.0
        {D3DFMT_G16R16, {0xFF, 0xFF, 0x00, 0x00}, 0xFFFF00FF},
        {D3DFMT_L8, {0x40}, 0xFF404040},
        {D3DFMT_A8L8, {0x40, 0x80}, 0x80404040},
        {D3DFMT_DXT1, colour, 0xFF848284},
        {D3DFMT_DXT3, block(explicitAlpha), 0x88848284},
        {D3DFMT_DXT5, block(interpolated), 0x88848284},
        // Premultiplied: the stored colour is divided by alpha 136 and cut
        // down to a whole step (247.5 and 243.75 down, not up).
        {D3DFMT_DXT2, block(explicitAlpha), 0x88F7F3F7},
        {D3DFMT_DXT4, block(interpolated), 0x88F7F3F7},
        // Alpha 85 (5 of 15): the grey's 132 x 255 / 85 clamps; green 63 of
        // 63 (255) clamps, red and blue 10 of 31 (82) x 255 / 85 = 246.
        {D3DFMT_DXT2, block(std::vector<BYTE>(8, 0x55)), 0x55FFFFFF},
        {D3DFMT_DXT2, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xEA, 0x57, 0, 0, 0, 0, 0, 0}, 0x55F6FFF6},
        // Opaque: the division changes nothing.
        {D3DFMT_DXT2, block(std::vector<BYTE>(8, 0xFF)), 0xFF848284},
        {D3DFMT_DXT4, block({255, 255, 0, 0, 0, 0, 0, 0}), 0xFF848284},
        // A colour stored above its alpha (red 255, green 2 of 63 at alpha
        // 34) clamps: 255 * 255 / 34 is 255, 8 * 255 / 34 = 60.
        {D3DFMT_DXT2, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x40, 0xF8, 0, 0, 0, 0, 0, 0}, 0x22FF3C00},
        // Alpha 0: nothing to divide by, transparent black.
        {D3DFMT_DXT4, block({0, 0, 0, 0, 0, 0, 0, 0}), 0x00000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(d3d9_testing::LeakReport() + " format " + std::to_string(c.format));
        const bool isBlock = c.texel.size() >= 8 && c.format >= D3DFMT_DXT1;
        IDirect3DSurface9* source = Plain(isBlock ? 4 : 1, isBlock ? 4 : 1, c.format);
        IDirect3DSurface9* argb = Plain(isBlock ? 4 : 1, isBlock ? 4 : 1, D3DFMT_A8R8G8B8);
        ASSERT_TRUE(source && argb);
        WriteRaw(source, c.texel);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(argb, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        EXPECT_EQ(d3d9_testing::ReadPixel(argb, 0, 0), c.argb) << std::hex << d3d9_testing::ReadPixel(argb, 0, 0);
        source->Release();
        argb->Release();
    }
}

TEST_F(D3DXSurfaceTest, TexelsWrittenToEachFormat) {
    // One A8R8G8B8 colour (a 4 x 4 block of it for DXT) written to a format,
    // and the bytes stored. Luminance is 0.2125 red + 0.7154 green + 0.0721
    // blue; DXT2 and DXT4 store the colour multiplied by alpha (red 255 at
    // alpha 136: 136, 17 of 31), DXT3 and DXT5 as it is (31 of 31).
    const struct {
        D3DFORMAT format;
        D3DCOLOR argb;
        size_t offset;  // of the bytes compared
        std::vector<BYTE> stored;
    } cases[] = {
        {D3DFMT_L8, 0xFFFF0000, 0, {54}},
        {D3DFMT_L8, 0xFF00FF00, 0, {182}},
        {D3DFMT_L8, 0xFF0000FF, 0, {18}},
        {D3DFMT_L8, 0xFF575757, 0, {0x57}},
        {D3DFMT_A8L8, 0x80FF0000, 0, {54, 0x80}},
        {D3DFMT_L16, 0xFF00FF00, 0, {0x24, 0xB7}},  // 0.7154 x 65535 = 46883.7
        {D3DFMT_DXT2, 0x88FF0000, 8, {0x00, 0x88}},
        {D3DFMT_DXT4, 0x88FF0000, 8, {0x00, 0x88}},
        {D3DFMT_DXT3, 0x88FF0000, 8, {0x00, 0xF8}},
        {D3DFMT_DXT5, 0x88FF0000, 8, {0x00, 0xF8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " colour " << std::hex << c.argb);
        const bool isBlock = c.format >= D3DFMT_DXT1 && c.format <= D3DFMT_DXT5;
        const UINT side = isBlock ? 4 : 1;
        IDirect3DSurface9* argb = Plain(side, side, D3DFMT_A8R8G8B8);
        IDirect3DSurface9* target = Plain(side, side, c.format);
        ASSERT_TRUE(argb && target);
        Fill(argb, std::vector<D3DCOLOR>(side * side, c.argb), side);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, argb, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        const std::vector<BYTE> bytes = RawBytes(target, c.offset + c.stored.size());
        ASSERT_EQ(bytes.size(), c.offset + c.stored.size());
        EXPECT_EQ(std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset), bytes.end()), c.stored);
        argb->Release();
        target->Release();
    }
}

// A colour key is a 32-bit ARGB colour converted to the source format: a
// texel is cleared to transparent black, all four channels, when it stores
// that value. Keys that convert alike match alike; alpha counts only where
// the format stores it, and a float format compares only its own channels.
// Block texels compare the palette entry they read as, DXT2 and DXT4 after
// the division by alpha.
TEST_F(D3DXSurfaceTest, ColourKeyMatchesTheTexelAsTheSourceStoresIt) {
    auto block = [](std::vector<BYTE> alpha, std::vector<BYTE> colour) {
        alpha.insert(alpha.end(), colour.begin(), colour.end());
        return alpha;
    };
    auto halves = [](std::vector<float> values) {
        std::vector<D3DXFLOAT16> h(values.size());
        D3DXFloat32To16Array(h.data(), values.data(), static_cast<UINT>(values.size()));
        std::vector<BYTE> out;
        for (D3DXFLOAT16 v : h) out.insert(out.end(), {static_cast<BYTE>(v.value), static_cast<BYTE>(v.value >> 8)});
        return out;
    };
    auto floats = [](std::vector<float> values) {
        std::vector<BYTE> out(values.size() * 4);
        std::memcpy(out.data(), values.data(), out.size());
        return out;
    };
    const std::vector<BYTE> grey565 = {0x10, 0x84, 0x00, 0x00, 0, 0, 0, 0};  // 132, 130, 132, every index 0
    // Red 255 and black, every index 2: two thirds of the way to red, 170.
    const std::vector<BYTE> twoThirdsRed = {0x00, 0xF8, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0xAA};
    const float k64 = 64 / 255.0f, k128 = 128 / 255.0f, k255 = 1.0f;
    const struct {
        const char* name;
        D3DFORMAT format;
        std::vector<BYTE> texel;
        D3DCOLOR reads;
        std::vector<D3DCOLOR> match;
        std::vector<D3DCOLOR> miss;
    } cases[] = {
        {"5:6:5 magenta", D3DFMT_R5G6B5, {0x1F, 0xF8}, 0xFFFF00FF,
         {0xFFFF00FF, 0x00FF00FF, 0x12FC02FC}, {0xFFF800F8, 0xFFFF05FF, 0xFFFF00F7}},
        {"5:6:5 grey", D3DFMT_R5G6B5, {0x10, 0x84}, 0xFF848284, {0xFF848284, 0xFF808080}, {0xFF888888, 0xFF848584}},
        {"X1R5G5B5 magenta, X bit clear", D3DFMT_X1R5G5B5, {0x1F, 0x7C}, 0xFFFF00FF, {0xFFFF00FF, 0x7FFF00FF},
         {0xFFF800F8}},
        {"A1R5G5B5 red", D3DFMT_A1R5G5B5, {0x00, 0xFC}, 0xFFFF0000, {0xFFFF0000, 0x80FF0000}, {0x7FFF0000, 0xFFF70000}},
        {"A1R5G5B5 clear red", D3DFMT_A1R5G5B5, {0x00, 0x7C}, 0x00FF0000, {0x00FF0000, 0x7FFF0000}, {0x80FF0000}},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x0F, 0x8F}, 0x88FF00FF, {0x88FF00FF, 0x89FC07F9}, {0x8FF000F0, 0x77FF00FF}},
        {"X4R4G4B4", D3DFMT_X4R4G4B4, {0x0F, 0x0F}, 0xFFFF00FF, {0x00FF00FF}, {0xFFF000F0}},
        // Luminance formats store the key's luminance (pure green 89 is 64).
        {"A8L8", D3DFMT_A8L8, {0x40, 0x80}, 0x80404040, {0x80404040, 0x80005900}, {0x81404040, 0x80414141}},
        {"L8", D3DFMT_L8, {0x40}, 0xFF404040, {0xFF404040, 0x00005900}, {0xFF414141}},
        {"L16", D3DFMT_L16, {0x80, 0x80}, 0xFF808080, {0xFF808080, 0x00808080}, {0xFF818181}},
        {"R8G8B8", D3DFMT_R8G8B8, {0x30, 0x20, 0x10}, 0xFF102030, {0xFF102030, 0x00102030}, {0xFF102031}},
        {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030, {0xFF102030, 0x00102030}, {0xFF112030}},
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {0xFF, 0x00, 0xFF, 0xFF}, 0xFFFF00FF, {0xFFFF00FF}, {0xFEFF00FF, 0xFFFF00FE}},
        {"A2R10G10B10", D3DFMT_A2R10G10B10, {0xFF, 0x03, 0xF0, 0xFF}, 0xFFFF00FF, {0xFFFF00FF}, {0xFFFE00FF}},
        // Floats: the key's channels divided by 255; channels the format
        // lacks are not compared, and values no byte gives match nothing.
        {"R16F 128 / 255", D3DFMT_R16F, halves({k128}), 0xFF80FFFF, {0xFF80FFFF, 0x00801234}, {0xFF7FFFFF}},
        {"R16F 0.5", D3DFMT_R16F, {0x00, 0x38}, 0xFF80FFFF, {}, {0xFF80FFFF, 0xFF7FFFFF}},
        {"G16R16F", D3DFMT_G16R16F, halves({k128, k64}), 0xFF8040FF, {0xFF804000, 0x12804077}, {0xFF804100}},
        {"A16B16G16R16F", D3DFMT_A16B16G16R16F, halves({k64, 0, k255, k128}), 0x804000FF, {0x804000FF},
         {0xFF4000FF, 0x804001FF}},
        {"R32F 64 / 255", D3DFMT_R32F, floats({k64}), 0xFF40FFFF, {0xFF40FFFF, 0x00400000}, {0xFF41FFFF}},
        {"R32F 0.25", D3DFMT_R32F, {0x00, 0x00, 0x80, 0x3E}, 0xFF40FFFF, {}, {0xFF40FFFF}},
        {"A32B32G32R32F", D3DFMT_A32B32G32R32F, floats({k255, 0, k64, k128}), 0x80FF0040, {0x80FF0040},
         {0x81FF0040, 0x80FF0041}},
        // Block formats: the palette entry, interpolated ones included.
        {"DXT1 endpoint", D3DFMT_DXT1, grey565, 0xFF848284, {0xFF848284}, {0xFF808080, 0xFF848285}},
        {"DXT1 interpolated", D3DFMT_DXT1, twoThirdsRed, 0xFFAA0000, {0xFFAA0000}, {0xFFAF0000, 0xFEAA0000}},
        {"DXT3", D3DFMT_DXT3, block(std::vector<BYTE>(8, 0x88), grey565), 0x88848284, {0x88848284}, {0x87848284}},
        {"DXT5", D3DFMT_DXT5, block({136, 136, 0, 0, 0, 0, 0, 0}, grey565), 0x88848284, {0x88848284}, {0x88848384}},
        // Premultiplied blocks: after the division by alpha, cut down, so
        // neither the stored colour nor the rounded quotient matches.
        {"DXT2", D3DFMT_DXT2, block(std::vector<BYTE>(8, 0x88), grey565), 0x88F7F3F7, {0x88F7F3F7},
         {0x88848284, 0x88F8F4F8}},
        {"DXT4", D3DFMT_DXT4, block({136, 136, 0, 0, 0, 0, 0, 0}, grey565), 0x88F7F3F7, {0x88F7F3F7},
         {0x88848284, 0x88F8F4F8}},
        {"DXT4 interpolated", D3DFMT_DXT4, block({255, 255, 0, 0, 0, 0, 0, 0}, twoThirdsRed), 0xFFAA0000,
         {0xFFAA0000}, {0xFFAB0000}},
    };
    for (const auto& c : cases) {
        const bool isBlock = c.format >= D3DFMT_DXT1 && c.format <= D3DFMT_DXT5;
        const UINT side = isBlock ? 4 : 1;
        std::vector<std::pair<D3DCOLOR, D3DCOLOR>> keyed;  // key, what the copy holds
        for (D3DCOLOR key : c.match) keyed.emplace_back(key, 0);
        for (D3DCOLOR key : c.miss) keyed.emplace_back(key, c.reads);
        for (const auto& [key, want] : keyed) {
            SCOPED_TRACE(testing::Message() << c.name << ", key " << std::hex << key);
            IDirect3DSurface9* source = Plain(side, side, c.format);
            IDirect3DSurface9* argb = Plain(side, side, D3DFMT_A8R8G8B8);
            ASSERT_TRUE(source && argb);
            WriteRaw(source, c.texel);
            ASSERT_EQ(
                D3DXLoadSurfaceFromSurface(argb, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, key),
                D3D_OK);
            EXPECT_EQ(d3d9_testing::ReadPixel(argb, 0, 0), want) << std::hex << d3d9_testing::ReadPixel(argb, 0, 0);
            source->Release();
            argb->Release();
        }
    }
}

// Luminance is 0.2125 red + 0.7154 green + 0.0721 blue of the values the
// source stores, worked out once and rounded to the nearest step, not from
// the source first brought to bytes; alpha comes along.
TEST_F(D3DXSurfaceTest, LuminanceIsWorkedOutFromTheSourceValues) {
    const struct {
        const char* name;
        D3DFORMAT format;
        std::vector<BYTE> texel;
        std::vector<BYTE> a8l8;
    } cases[] = {
        // Green 2 of 31, opaque: 0.7154 x 2 / 31 x 255 = 11.77, 12; from
        // bytes (green 16) it would be 11.45, 11.
        {"A1R5G5B5 green, opaque", D3DFMT_A1R5G5B5, {0x40, 0x80}, {12, 0xFF}},
        // Blue 16 of 31, clear: 0.0721 x 16 / 31 x 255 = 9.49, 9; from
        // bytes (blue 132) 9.52, 10.
        {"A1R5G5B5 blue, clear", D3DFMT_A1R5G5B5, {0x10, 0x00}, {9, 0x00}},
        // Red 0xF9C8 and green 0x0E83 of 65535, blue read as 1.0: 81.60, 82;
        // from the channels as bytes it would be 81.
        {"G16R16, blue read as 1", D3DFMT_G16R16, {0xC8, 0xF9, 0x83, 0x0E}, {82, 0xFF}},
        // Red 0x9DF7, green 0xC985: 195.43, 195; from bytes it would be 196.
        {"G16R16, down", D3DFMT_G16R16, {0xF7, 0x9D, 0x85, 0xC9}, {195, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DSurface9* source = Plain(1, 1, c.format);
        IDirect3DSurface9* target = Plain(1, 1, D3DFMT_A8L8);
        ASSERT_TRUE(source && target);
        WriteRaw(source, c.texel);
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        EXPECT_EQ(RawBytes(target, 2), c.a8l8);
        source->Release();
        target->Release();
    }
}

TEST_F(D3DXSurfaceTest, EmptyAndInvertedRectangles) {
    // A 4 x 1 source into a 2 x 1 destination that holds 0xFF123456: an empty
    // destination has nothing to write; an empty source can be copied only
    // without scaling, which writes nothing either; an inverted rectangle,
    // or one outside its surface, is an invalid call.
    IDirect3DSurface9* source = Plain(4, 1, D3DFMT_A8R8G8B8);
    IDirect3DSurface9* dest = Plain(2, 1, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(source && dest);
    Fill(source, {0xFF000000, 0xFF282828, 0xFF505050, 0xFF787878}, 4);
    const RECT whole{0, 0, 2, 1}, emptyWidth{1, 0, 1, 1}, emptyHeight{0, 1, 2, 1}, sourceEmpty{2, 0, 2, 1},
        inverted{2, 0, 1, 1}, emptyOutside{5, 0, 5, 1};
    const struct {
        const char* name;
        const RECT* from;
        const RECT* to;
        DWORD filter;
        HRESULT result;
    } cases[] = {
        {"empty destination, no filter", nullptr, &emptyWidth, D3DX_FILTER_NONE, D3D_OK},
        {"empty destination, box", nullptr, &emptyHeight, D3DX_FILTER_BOX, D3D_OK},
        {"both empty, point", &sourceEmpty, &emptyWidth, D3DX_FILTER_POINT, D3D_OK},
        {"empty source, no filter", &sourceEmpty, &whole, D3DX_FILTER_NONE, D3D_OK},
        {"empty source, no filter with dither", &sourceEmpty, nullptr, D3DX_FILTER_NONE | D3DX_FILTER_DITHER, D3D_OK},
        {"empty source, point", &sourceEmpty, &whole, D3DX_FILTER_POINT, E_FAIL},
        {"empty source, default", &sourceEmpty, nullptr, D3DX_DEFAULT, E_FAIL},
        {"inverted source", &inverted, nullptr, D3DX_FILTER_NONE, D3DERR_INVALIDCALL},
        {"inverted destination", nullptr, &inverted, D3DX_FILTER_NONE, D3DERR_INVALIDCALL},
        {"empty source outside", &emptyOutside, nullptr, D3DX_FILTER_NONE, D3DERR_INVALIDCALL},
        {"empty destination outside", nullptr, &emptyOutside, D3DX_FILTER_NONE, D3DERR_INVALIDCALL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(dest, {0xFF123456, 0xFF123456}, 2);
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(dest, nullptr, c.to, source, nullptr, c.from, c.filter, 0), c.result);
        EXPECT_EQ(d3d9_testing::ReadPixel(dest, 0, 0), 0xFF123456u);
        EXPECT_EQ(d3d9_testing::ReadPixel(dest, 1, 0), 0xFF123456u);
    }
    source->Release();
    dest->Release();
}

// A copy out of the back buffer into an empty destination rectangle fails,
// where the same copy out of any other surface has nothing to do and
// succeeds; a copy out of the back buffer into a real rectangle works.
TEST_F(D3DXSurfaceTest, BackBufferIntoAnEmptyRectangleFails) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* plain = Plain(4, 4, D3DFMT_A8R8G8B8);
    IDirect3DSurface9* dest = Plain(2, 2, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(plain && dest);
    Fill(dest, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}, 2);
    const RECT emptyWidth{1, 0, 1, 2}, emptyHeight{0, 1, 2, 1}, whole{0, 0, 2, 2}, corner{0, 0, 2, 2};
    const struct {
        const char* name;
        IDirect3DSurface9* source;
        const RECT* from;
        const RECT* to;
        DWORD filter;
        HRESULT result;
    } cases[] = {
        {"back buffer, empty width", back, nullptr, &emptyWidth, D3DX_FILTER_NONE, E_FAIL},
        {"back buffer, empty height, box", back, nullptr, &emptyHeight, D3DX_FILTER_BOX, E_FAIL},
        {"back buffer corner, empty width", back, &corner, &emptyWidth, D3DX_FILTER_POINT, E_FAIL},
        {"plain surface, empty width", plain, nullptr, &emptyWidth, D3DX_FILTER_NONE, D3D_OK},
        {"plain surface, empty height, box", plain, nullptr, &emptyHeight, D3DX_FILTER_BOX, D3D_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(dest, nullptr, c.to, c.source, nullptr, c.from, c.filter, 0), c.result);
        EXPECT_EQ(d3d9_testing::ReadPixel(dest, 1, 1), 0xFF123456u) << "nothing written";
    }
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(dest, nullptr, &whole, back, nullptr, &corner, D3DX_FILTER_NONE, 0), D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadPixel(dest, 1, 1), 0xFF204060u);
    dest->Release();
    plain->Release();
    back->Release();
}

TEST_F(D3DXSurfaceTest, PalettesAndDepthSurfaces) {
    PALETTEENTRY palette[256] = {};
    palette[7] = PALETTEENTRY{0x11, 0x22, 0x33, 0xFF};
    IDirect3DSurface9* indexed = Plain(1, 1, D3DFMT_P8);
    IDirect3DSurface9* argb = Plain(1, 1, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(indexed && argb);
    Fill(argb, {0xFF112233}, 1);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(indexed, nullptr, nullptr, argb, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL)
        << "a palettised surface needs its palette";
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(indexed, palette, nullptr, argb, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(d3d9_testing::ReadTexel(indexed, 0, 0), 7u) << "the nearest palette entry";
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(4, 4, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr),
              D3D_OK);
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(argb, nullptr, nullptr, depth, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    depth->Release();
    indexed->Release();
    argb->Release();
}

TEST_F(D3DXSurfaceTest, FilterTextureBuildsTheMipChain) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    IDirect3DSurface9* top = nullptr;
    texture->GetSurfaceLevel(0, &top);
    // Quadrants of 0, 40, 80 and 160 grey.
    std::vector<D3DCOLOR> texels(16);
    for (UINT i = 0; i < 16; ++i) {
        const UINT quadrant = (i % 4 >= 2) + 2 * (i / 8);
        const D3DCOLOR grey[] = {0x000000, 0x282828, 0x505050, 0xA0A0A0};
        texels[i] = 0xFF000000u | grey[quadrant];
    }
    Fill(top, texels, 4);
    top->Release();
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT), D3D_OK);
    IDirect3DSurface9* level1 = nullptr;
    IDirect3DSurface9* level2 = nullptr;
    texture->GetSurfaceLevel(1, &level1);
    texture->GetSurfaceLevel(2, &level2);
    EXPECT_EQ(d3d9_testing::ReadPixel(level1, 1, 0), 0xFF282828u);
    EXPECT_EQ(d3d9_testing::ReadPixel(level1, 1, 1), 0xFFA0A0A0u);
    EXPECT_EQ(d3d9_testing::ReadPixel(level2, 0, 0), 0xFF464646u);  // (0 + 40 + 80 + 160) / 4
    level1->Release();
    level2->Release();
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 3, D3DX_DEFAULT), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(D3DXSurfaceTest, MipChainsFromEachFilterOfTheTextureRecords) {
    // The four filters a texture record's mip filter code chooses, on a row
    // of 0, 40, 80, 120 grey: level 1 and level 2 of a 4 x 1 chain.
    const struct {
        DWORD filter;
        D3DCOLOR level1[2];
        D3DCOLOR level2;
    } cases[] = {
        {D3DX_FILTER_POINT, {0xFF282828, 0xFF787878}, 0xFF787878},
        {D3DX_FILTER_LINEAR, {0xFF141414, 0xFF646464}, 0xFF3C3C3C},
        {D3DX_FILTER_TRIANGLE, {0xFF141414, 0xFF646464}, 0xFF3C3C3C},
        {D3DX_FILTER_BOX, {0xFF141414, 0xFF646464}, 0xFF3C3C3C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 1, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), 3u);
        IDirect3DSurface9* levels[3] = {};
        for (UINT i = 0; i < 3; ++i) texture->GetSurfaceLevel(i, &levels[i]);
        Fill(levels[0], {0xFF000000, 0xFF282828, 0xFF505050, 0xFF787878}, 4);
        ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, c.filter), D3D_OK);
        EXPECT_EQ(d3d9_testing::ReadPixel(levels[1], 0, 0), c.level1[0]);
        EXPECT_EQ(d3d9_testing::ReadPixel(levels[1], 1, 0), c.level1[1]);
        EXPECT_EQ(d3d9_testing::ReadPixel(levels[2], 0, 0), c.level2);
        for (IDirect3DSurface9* s : levels) s->Release();
        texture->Release();
    }
}

TEST(D3DXHalfFloat, ConvertsBothWays) {
    const float in[] = {0.0f, 1.0f, -2.5f, 65504.0f, 1e6f, 5.9604645e-8f, 0.333333f};
    const WORD want[] = {0x0000, 0x3C00, 0xC100, 0x7BFF, 0x7C00, 0x0001, 0x3555};
    D3DXFLOAT16 half[7];
    ASSERT_EQ(D3DXFloat32To16Array(half, in, 7), half);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(half[i].value, want[i]) << i;
    float back[7];
    ASSERT_EQ(D3DXFloat16To32Array(back, half, 7), back);
    EXPECT_EQ(back[1], 1.0f);
    EXPECT_EQ(back[2], -2.5f);
    EXPECT_TRUE(std::isinf(back[4]));
    EXPECT_NEAR(back[6], 0.333333f, 0.0002f);
}

std::vector<DWORD> Assemble(const char* text, std::string* errors = nullptr, const D3DXMACRO* macros = nullptr) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* messages = nullptr;
    const HRESULT hr =
        D3DXAssembleShader(text, static_cast<UINT>(strlen(text)), macros, nullptr, 0, &code, &messages);
    std::vector<DWORD> tokens;
    if (SUCCEEDED(hr)) {
        tokens.resize(code->GetBufferSize() / 4);
        std::memcpy(tokens.data(), code->GetBufferPointer(), code->GetBufferSize());
        code->Release();
    }
    if (messages) {
        if (errors) *errors = static_cast<const char*>(messages->GetBufferPointer());
        messages->Release();
    }
    return tokens;
}

TEST(D3DXAssembler, PassThroughPixelShaderTokens) {
    EXPECT_EQ(Assemble("ps_1_1\nmov r0, v0\n"),
              (std::vector<DWORD>{0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF}));
    EXPECT_EQ(D3DX_LiveBufferCount(), 0u);
}

TEST(D3DXAssembler, ModifiersMasksSwizzlesAndConstants) {
    const D3DXMACRO macros[] = {{"COLOUR", "c3"}, {nullptr, nullptr}};
    EXPECT_EQ(Assemble("vs_2_0 ; header\n"
                       "def c0, 1.0, 0.5, 0, -2 // literal\n"
                       "mad_sat r1.xy, -v0.yzwx, COLOUR.w, r2\n"
                       "mov oPos, r1\n",
                       nullptr, macros),
              (std::vector<DWORD>{0xFFFE0200,
                                  0x05000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0x00000000, 0xC0000000,
                                  0x04000004, 0x80130001, 0x91390000, 0xA0FF0003, 0x80E40002,
                                  0x02000001, 0xC00F0000, 0x80E40001,
                                  0x0000FFFF}));
    EXPECT_EQ(Assemble("ps_1_1\ntex t0\nmul r0, t0, v0\n"),
              (std::vector<DWORD>{0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000005, 0x800F0000, 0xB0E40000,
                                  0x90E40000, 0x0000FFFF}));
}

TEST(D3DXAssembler, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "no shader version"},
        {"ps_9_9\nmov r0, v0\n", "line 1: the first instruction must be a shader version"},
        {"ps_1_1\nfrob r0, v0\n", "line 2: unknown instruction 'frob'"},
        {"ps_1_1\nmov r0\n", "line 2: wrong operand count for 'mov'"},
        {"ps_1_1\nmov r0.yx, v0\n", "line 2: bad write mask 'r0.yx'"},
        {"ps_1_1\nmov r0, v0.q\n", "line 2: bad swizzle 'v0.q'"},
        {"ps_1_1\nmov oPos, v0\n", "line 2: bad destination register 'oPos'"},
        {"ps_2_0\ntex t0\n", "line 2: instruction not in this version 'tex'"},
        {"ps_1_1\n#include \"x\"\n", "line 2: preprocessor directives are not supported '#include'"},
        {"vs_1_1\ndef r0, 1, 2, 3, 4\n", "line 2: def needs a constant register 'r0'"},
    };
    for (const auto& c : cases) {
        std::string errors;
        ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(uintptr_t{1});
        EXPECT_EQ(D3DXAssembleShader(c.text, static_cast<UINT>(strlen(c.text)), nullptr, nullptr, 0, &code, nullptr),
                  D3DXERR_INVALIDDATA)
            << c.text;
        EXPECT_EQ(code, nullptr);
        EXPECT_TRUE(Assemble(c.text, &errors).empty());
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
    EXPECT_EQ(D3DX_LiveBufferCount(), 0u);
}

TEST_F(D3DXSurfaceTest, AssembledShadersAreAcceptedByTheDevice) {
    const std::vector<DWORD> tokens = Assemble("ps_1_1\nmov r0, v0\n");
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
    UINT size = 0;
    shader->GetFunction(nullptr, &size);
    EXPECT_EQ(size, 20u);
    shader->Release();
}

}  // namespace
