// Textures from image files in memory: DDS and TGA files that load, and
// damaged ones that are refused without reading past the data.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/d3dx.h"
#include "tests/kit/ImageKit.h"
#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace iw = imagekit;

namespace {

class D3DXImageTest : public D3D9Test {
protected:
    void SetUp() override {
        D3D9Test::SetUp();
        OpenDefault();
    }
    // Loads from a heap copy of exactly the file's bytes, so that a read past
    // them is caught.
    HRESULT Load(const std::vector<uint8_t>& file, IDirect3DTexture9** texture, UINT levels = D3DX_FROM_FILE,
                 D3DFORMAT format = D3DFMT_UNKNOWN, D3DXIMAGE_INFO* info = nullptr, PALETTEENTRY* palette = nullptr,
                 D3DCOLOR key = 0) {
        std::vector<uint8_t> exact(file);
        return D3DXCreateTextureFromFileInMemoryEx(device, exact.data(), static_cast<UINT>(exact.size()), D3DX_DEFAULT,
                                                   D3DX_DEFAULT, levels, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, key, info, palette, texture);
    }
    static D3DCOLOR Pixel(IDirect3DTexture9* texture, UINT level, UINT x, UINT y) {
        IDirect3DSurface9* s = nullptr;
        texture->GetSurfaceLevel(level, &s);
        const D3DCOLOR c = d3d9_testing::ReadPixel(s, x, y);
        s->Release();
        return c;
    }
};

TEST_F(D3DXImageTest, DdsWithItsMipLevelsLoadsTexelForTexel) {
    // 4 x 2, 2 x 1, 1 x 1 in A8R8G8B8.
    std::vector<uint32_t> texels = {0xFF112233, 0x80445566, 0xFF778899, 0x00AABBCC, 0xFF000000, 0xFFFFFFFF,
                                    0x7F7F7F7F, 0x01020304, 0xFF102030, 0xFF405060, 0xFF708090};
    iw::DdsOptions o;
    o.levels = 3;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(iw::Dds(D3DFMT_A8R8G8B8, 4, 2, iw::Words(texels), o), &texture, D3DX_FROM_FILE, D3DFMT_UNKNOWN,
                   &info),
              D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.MipLevels, 3u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(Pixel(texture, 0, 1, 0), 0x80445566u);
    EXPECT_EQ(Pixel(texture, 0, 3, 1), 0x01020304u);
    EXPECT_EQ(Pixel(texture, 1, 1, 0), 0xFF405060u);
    EXPECT_EQ(Pixel(texture, 2, 0, 0), 0xFF708090u);
    texture->Release();
}

TEST_F(D3DXImageTest, MissingLevelsAreBuiltFromTheFirstAndFormatsConverted) {
    // One 2 x 2 level of L8 asked as a full A8R8G8B8 chain.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(iw::Dds(D3DFMT_L8, 2, 2, {0, 100, 200, 60}), &texture, D3DX_DEFAULT, D3DFMT_A8R8G8B8), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(Pixel(texture, 0, 1, 0), 0xFF646464u);
    EXPECT_EQ(Pixel(texture, 1, 0, 0), 0xFF5A5A5Au);  // the box average of 0, 100, 200, 60
    texture->Release();
}

TEST_F(D3DXImageTest, BlockCompressedFileIsCopiedAsStored) {
    // One DXT5 block: alpha endpoints 255 and 0, colour endpoints red and blue.
    std::vector<uint8_t> block = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(iw::Dds(D3DFMT_DXT5, 4, 4, block), &texture), D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_DXT5);
    IDirect3DSurface9* s = nullptr;
    texture->GetSurfaceLevel(0, &s);
    EXPECT_EQ(d3d9_testing::ReadTexel(s, 0, 0), 0x000000FFu);  // the block's first bytes as stored
    s->Release();
    texture->Release();
}

TEST_F(D3DXImageTest, PalettisedFileHandsOutItsPaletteAndColourKeyClears) {
    PALETTEENTRY palette[256] = {};
    palette[1] = PALETTEENTRY{10, 20, 30, 255};
    palette[2] = PALETTEENTRY{255, 0, 255, 255};
    iw::DdsOptions o;
    o.palette = palette;
    PALETTEENTRY out[256] = {};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(iw::Dds(D3DFMT_P8, 2, 1, {1, 2}, o), &texture, 1, D3DFMT_A8R8G8B8, nullptr, out, 0xFFFF00FF),
              D3D_OK);
    EXPECT_EQ(std::memcmp(out, palette, sizeof palette), 0);
    EXPECT_EQ(Pixel(texture, 0, 0, 0), 0xFF0A141Eu);
    EXPECT_EQ(Pixel(texture, 0, 1, 0), 0u);  // the key colour is transparent black
    texture->Release();
}

TEST_F(D3DXImageTest, TgaFilesReadInEveryLayout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        D3DFORMAT format;
    };
    // 2 x 2: top row red, green; bottom row blue, white (BGRA order in the file).
    const std::vector<uint8_t> topDown32 = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    const std::vector<uint8_t> bottomUp24 = {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0};
    iw::TgaOptions rle;
    rle.type = 10;
    rle.bits = 24;
    rle.alphaBits = 0;
    // A raw packet of the two top texels, then the bottom row as two runs of one.
    const std::vector<uint8_t> packed = {0x01, 0, 0, 255, 0, 255, 0, 0x80, 255, 0, 0, 0x80, 255, 255, 255};
    iw::TgaOptions plain24;
    plain24.bits = 24;
    plain24.alphaBits = 0;
    plain24.topDown = false;
    const Case cases[] = {
        {"32-bit top-down", iw::Tga(2, 2, topDown32), D3DFMT_A8R8G8B8},
        {"24-bit bottom-up", iw::Tga(2, 2, bottomUp24, plain24), D3DFMT_X8R8G8B8},
        {"24-bit run-length", iw::Tga(2, 2, packed, rle), D3DFMT_X8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = nullptr;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(Load(c.file, &texture, 1, D3DFMT_A8R8G8B8, &info), D3D_OK);
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
        EXPECT_EQ(Pixel(texture, 0, 0, 0), 0xFFFF0000u);
        EXPECT_EQ(Pixel(texture, 0, 1, 0), 0xFF00FF00u);
        EXPECT_EQ(Pixel(texture, 0, 0, 1), 0xFF0000FFu);
        EXPECT_EQ(Pixel(texture, 0, 1, 1), 0xFFFFFFFFu);
        texture->Release();
    }
}

TEST_F(D3DXImageTest, DamagedFilesAreRefused) {
    const std::vector<uint8_t> body(4 * 4 * 4, 0x5A);
    const std::vector<uint8_t> good = iw::Dds(D3DFMT_A8R8G8B8, 4, 4, body);
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + offset, &value, 4);
        return f;
    };
    iw::DdsOptions mips;
    mips.levels = 3;
    iw::DdsOptions narrowPitch;
    narrowPitch.pitch = 8;  // rows of 16 bytes
    iw::DdsOptions smallLinear;
    smallLinear.pitch = 4;  // one DXT1 block needs 8
    iw::DdsOptions cube;
    cube.caps2 = 0x200 | 0xFC00;
    iw::TgaOptions rle;
    rle.type = 10;
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"magic only", {'D', 'D', 'S', ' '}},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"truncated texels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header size wrong", patched(4, 123)},
        {"zero width", patched(4 + 12, 0)},
        {"huge height", patched(4 + 8, 0x7FFFFFFF)},
        {"height past the data", patched(4 + 8, 5)},
        {"levels past the data", iw::Dds(D3DFMT_A8R8G8B8, 4, 4, body, mips)},
        {"pitch narrower than a row", iw::Dds(D3DFMT_A8R8G8B8, 4, 4, body, narrowPitch)},
        {"linear size below a level", iw::Dds(D3DFMT_DXT1, 4, 4, std::vector<uint8_t>(8), smallLinear)},
        {"unknown pixel format", iw::Dds(static_cast<D3DFORMAT>(MAKEFOURCC('Z', 'Z', 'Z', 'Z')), 4, 4, body)},
        {"depth format", iw::Dds(D3DFMT_D16, 4, 4, body)},
        {"cube map", iw::Dds(D3DFMT_A8R8G8B8, 4, 4, body, cube)},
        {"tga truncated header", std::vector<uint8_t>(10, 0)},
        {"tga texels past the data", iw::Tga(4, 4, std::vector<uint8_t>(63))},
        {"tga run past the data", iw::Tga(4, 4, {0x85, 1, 2, 3}, rle)},
        {"tga size claimed beyond any packing", iw::Tga(0xFFFF, 0xFFFF, {0xFF, 1, 2, 3, 4}, rle)},
        {"tga bad type", iw::Tga(1, 1, {1, 2, 3, 4}, iw::TgaOptions{7, 32, 8, true, {}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t{1});
        EXPECT_EQ(Load(c.file, &texture), c.file.empty() ? D3DERR_INVALIDCALL : D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture, nullptr);
        D3DXIMAGE_INFO info{};
        std::vector<uint8_t> exact(c.file);
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(exact.data(), static_cast<UINT>(exact.size()), &info),
                  D3DXERR_INVALIDDATA);
    }
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), 2u) << "a refused file leaves no texture behind: "
                                                   << d3d9_testing::LeakReport();
}

TEST_F(D3DXImageTest, WiderPitchIsHonouredForTheFirstLevel) {
    // 2 x 2 L8 with rows 4 bytes apart.
    iw::DdsOptions o;
    o.pitch = 4;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(iw::Dds(D3DFMT_L8, 2, 2, {10, 20, 99, 99, 30, 40}, o), &texture, 1, D3DFMT_A8R8G8B8), D3D_OK);
    EXPECT_EQ(Pixel(texture, 0, 1, 1), 0xFF282828u);
    texture->Release();
}

TEST_F(D3DXImageTest, PowerOfTwoDevicesGetEnlargedTextures) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    p.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    p.caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    device->Release();
    d3d->Release();
    device = nullptr;
    d3d = nullptr;
    d3d9_testing::SetAdapterProfile(p);
    OpenDefault();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(iw::Dds(D3DFMT_L8, 3, 1, {1, 2, 3}), &texture, 1, D3DFMT_A8R8G8B8), D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 1u);
    texture->Release();
}

}  // namespace
