// Textures from image files in memory: DDS and TGA files that load, and
// damaged ones that are refused without reading past the data.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/detail/d3dx.h"
#include "tests/kit/ImageKit.h"
#include "tests/platform/d3d9/D3D9Kit.h"

using d3d9kit::D3D9Test;

namespace iw = imagekit;

namespace {

// Exercises how D3DX reads DDS and TGA bytes held in memory, both when describing a file and when
// making a texture from it. SetUp opens a device. Load hands a built file to the texture loader,
// and FormatOf and Pixel then read back the format and colours of what came out. Tests pair
// hand-computed inputs with expected formats, level counts, texels or error codes, often in tables
// walked under a trace name. A test that needs other adapter abilities calls Reopen before
// loading, when no texture of the old device is still held. Textures and surfaces are reference
// counted by hand, so a successful load is matched by a Release before the next case.
class D3DXImageTest : public D3D9Test {
protected:
    // The base SetUp runs first, since OpenDefault builds on the fixture state it prepares. From
    // here on device and d3d are the pair that Load uses and Reopen replaces.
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
        // Width and height are left at D3DX_DEFAULT, so the size comes from the file and any
        // enlargement seen in a test is the loader's own choice. Both filters are defaulted too.
        // The buffer dies when this function returns, so whatever a test reads afterwards must
        // already live in the texture.
        return D3DXCreateTextureFromFileInMemoryEx(device, exact.data(), static_cast<UINT>(exact.size()), D3DX_DEFAULT,
                                                   D3DX_DEFAULT, levels, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, key, info, palette, texture);
    }
    // Opens the device again on another adapter.
    void Reopen(const d3d9_testing::AdapterProfile& profile) {
        // The device goes before the interface that made it, and both pointers are nulled so that
        // nothing stale is left if opening fails. The profile has to be set before OpenDefault,
        // because the new device is to be opened on the new adapter. Textures made on the old
        // device must have been released by the caller.
        device->Release();
        d3d->Release();
        device = nullptr;
        d3d = nullptr;
        d3d9_testing::SetAdapterProfile(profile);
        OpenDefault();
    }
    // Looks at level 0 alone, which is enough because the levels of one texture share a format.
    // The texture must not be null, so callers assert the load first.
    static D3DFORMAT FormatOf(IDirect3DTexture9* texture) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        return desc.Format;
    }
    // Gives the texel as a 32-bit ARGB colour, whatever the texture's format: an L8 texel of 100
    // comes back as 0xFF646464, with full alpha because L8 stores none. GetSurfaceLevel adds a
    // reference, so the surface is released once the colour has been read. The level must exist,
    // as a failed call would leave s null.
    static D3DCOLOR Pixel(IDirect3DTexture9* texture, UINT level, UINT x, UINT y) {
        IDirect3DSurface9* s = nullptr;
        texture->GetSurfaceLevel(level, &s);
        const D3DCOLOR c = d3d9_testing::ReadPixel(s, x, y);
        s->Release();
        return c;
    }
};

// The eleven texels are 8 + 2 + 1, packed level after level with no gaps, so a wrong level offset
// shows up as a wrong colour. Level 0 texel (3,1) is index 1 * 4 + 3 = 7, level 1 texel (1,0) is
// index 8 + 1 = 9, and level 2 is index 10.
TEST_F(D3DXImageTest, DdsWithItsMipLevelsLoadsTexelForTexel) {
    // 4 x 2, 2 x 1, 1 x 1 in A8R8G8B8.
    std::vector<uint32_t> texels = {0xFF112233, 0x80445566, 0xFF778899, 0x00AABBCC, 0xFF000000, 0xFFFFFFFF,
                                    0x7F7F7F7F, 0x01020304, 0xFF102030, 0xFF405060, 0xFF708090};
    iw::DdsOptions o;
    // The count written in the header has to agree with the texels supplied, as D3DX_FROM_FILE
    // takes the texture's level count from it.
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
    // An assertion and not an expectation, because the reads of levels 1 and 2 below need those
    // levels to exist.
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
    // D3DX_DEFAULT asks for a full chain, 2 x 2 and 1 x 1, although the file holds one level. The
    // grey 100 is 0x64, spread over red, green and blue with alpha 0xFF. The level that has to be
    // built averages (0 + 100 + 200 + 60) / 4 = 90, which is 0x5A.
    ASSERT_EQ(Load(iw::Dds(D3DFMT_L8, 2, 2, {0, 100, 200, 60}), &texture, D3DX_DEFAULT, D3DFMT_A8R8G8B8), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 2u);
    EXPECT_EQ(Pixel(texture, 0, 1, 0), 0xFF646464u);
    EXPECT_EQ(Pixel(texture, 1, 0, 0), 0xFF5A5A5Au);  // the box average of 0, 100, 200, 60
    texture->Release();
}

// No format is asked for, so the file's DXT5 is kept and the block must arrive without being
// decoded and compressed again. The colour words are 0xF800 and 0x001F, low byte first. Decoded,
// the first texel would be opaque red, 0xFFFF0000, so finding 0x000000FF there shows that raw
// block bytes were read.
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

// The texels 1 and 2 are palette indices. Entry 1 is 10, 20, 30 and reads as 0xFF0A141E. Entry 2
// is magenta with alpha 255, which equals the key 0xFFFF00FF, so that texel becomes zero. The key
// is thus compared with the colour an index stands for and not with the index.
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
    // All 256 entries are compared, so unused ones must come back zero as they went in. The
    // palette handed out also keeps the magenta entry: the colour key clears texels and leaves the
    // palette alone.
    EXPECT_EQ(std::memcmp(out, palette, sizeof palette), 0);
    EXPECT_EQ(Pixel(texture, 0, 0, 0), 0xFF0A141Eu);
    EXPECT_EQ(Pixel(texture, 0, 1, 0), 0u);  // the key colour is transparent black
    texture->Release();
}

// Three encodings of one picture must give the same four colours. The file formats differ, so each
// is loaded as A8R8G8B8 to make the texels comparable, while info still has to name the format the
// file itself uses.
TEST_F(D3DXImageTest, TgaFilesReadInEveryLayout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        D3DFORMAT format;
    };
    // 2 x 2: top row red, green; bottom row blue, white (BGRA order in the file).
    const std::vector<uint8_t> topDown32 = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    // A bottom-up file stores its lowest row first, so blue and white lead here, and red and green
    // follow.
    const std::vector<uint8_t> bottomUp24 = {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0};
    iw::TgaOptions rle;
    // In a run-length packet the low seven bits of the first byte hold the count less one, and the
    // top bit marks a run. So 0x01 means two raw texels and 0x80 a run of one. The rows come top
    // first, which is the order the options have by default.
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
        {"24-bit bottom-up", iw::Tga(2, 2, bottomUp24, plain24), D3DFMT_R8G8B8},
        {"24-bit run-length", iw::Tga(2, 2, packed, rle), D3DFMT_R8G8B8},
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

// Each entry spoils one thing in a file and expects a refusal from both entry points, with the
// output pointer nulled. A reader that trusts a size or count from the header before comparing it
// with the bytes present would run off the end of the exact-size copy.
TEST_F(D3DXImageTest, DamagedFilesAreRefused) {
    const std::vector<uint8_t> body(4 * 4 * 4, 0x5A);
    // The undamaged file is 4 bytes of magic, a 124-byte header and 64 bytes of texels, 192 in
    // all. Cutting it at 100 bytes therefore ends inside the header, and dropping the last byte
    // ends inside the texels.
    const std::vector<uint8_t> good = iw::Dds(D3DFMT_A8R8G8B8, 4, 4, body);
    // Overwrites one 32-bit field in a copy of the good file. Offsets count from the start of the
    // file, so a header field is given as 4 for the magic plus its place in the header: height at
    // 4 + 8, width at 4 + 12. A height of 5 then asks for 4 * 5 * 4 = 80 bytes where 64 are
    // present.
    auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> f = good;
        std::memcpy(f.data() + offset, &value, 4);
        return f;
    };
    iw::DdsOptions mips;
    // Three levels of 4 x 4 need (16 + 4 + 1) * 4 = 84 bytes, and the body paired with these
    // options has 64.
    mips.levels = 3;
    iw::DdsOptions beyondChain;
    // Levels past the end of the chain still have to be in the file: five need 84 + 4 + 4 = 92
    // bytes and the case supplies 84. A later test shows that such a count loads when its texels
    // are present.
    beyondChain.levels = 5;  // a full chain is 3 levels; the two extra 1 x 1 levels are missing
    iw::DdsOptions volume;
    // The volume bit leads to a refusal when the header also declares a depth, even a depth of 1.
    // With the bit alone the file loads as an ordinary texture, which the header-field test below
    // covers, so both settings are needed here.
    volume.caps2 = 0x200000;
    volume.flags = 0x800000;  // with its depth
    volume.depth = 1;
    iw::DdsOptions cube;
    cube.caps2 = 0x200 | 0xFC00;
    iw::TgaOptions rle;
    rle.type = 10;
    // The unknown and depth formats get a full 64-byte body, so a shortage of data is not what
    // refuses the D16 file, which needs 32. In the TGA cases 4 x 4 texels of 32 bits need 64 bytes
    // and get 63, and 0x85 opens a run whose four-byte texel is one byte short. A packet holds at
    // most 128 texels, so 65535 x 65535 would take over 33 million packets, and a single one is
    // there.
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
        {"extra 1x1 levels missing",
         iw::Dds(D3DFMT_A8R8G8B8, 4, 4, std::vector<uint8_t>(4 * (16 + 4 + 1), 0), beyondChain)},
        {"volume with its depth", iw::Dds(D3DFMT_A8R8G8B8, 4, 4, body, volume)},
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
        // A file of no bytes fails the argument check on its size, before any parsing, so its code
        // differs from that of damaged contents.
        const HRESULT refusal = c.file.empty() ? D3DERR_INVALIDCALL : D3DXERR_INVALIDDATA;
        // Starts as a non-null value that is never dereferenced. Had it begun as null, the check
        // below could not tell a loader that clears its output on failure from one that leaves it
        // untouched.
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t{1});
        EXPECT_EQ(Load(c.file, &texture), refusal);
        EXPECT_EQ(texture, nullptr);
        D3DXIMAGE_INFO info{};
        // The info call gets its own exact-size copy for the same reason as Load: reading past the
        // end must hit memory outside the allocation. It must refuse what the loader refuses, with
        // the same code.
        std::vector<uint8_t> exact(c.file);
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(exact.data(), static_cast<UINT>(exact.size()), &info), refusal);
    }
    // The two objects allowed are the interface and the device opened in SetUp. Anything above
    // that would be a texture or surface created before the damage was noticed and not released
    // again.
    EXPECT_EQ(d3d9_testing::LiveObjectCount(), 2u) << "a refused file leaves no texture behind: "
                                                   << d3d9_testing::LeakReport();
}

// Either fault alone is enough: a null pointer with a plausible size of 200, or a valid pointer
// with size 0. Both are argument errors and not D3DXERR_INVALIDDATA, so the pointer and size must
// be checked before the first byte is looked at.
TEST_F(D3DXImageTest, NullDataOrZeroSizeIsAnInvalidCall) {
    const uint8_t bytes[4] = {'D', 'D', 'S', ' '};
    const struct {
        const char* name;
        const void* data;
        UINT size;
    } cases[] = {{"null data", nullptr, 200}, {"zero size", bytes, 0}, {"both", nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.data, c.size, &info), D3DERR_INVALIDCALL);
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, c.data, c.size, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      nullptr, nullptr, &texture),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(texture, nullptr);
    }
}

TEST_F(D3DXImageTest, DdsFormatsAreNamedByTheirMasks) {
    // 2 x 1 images with a hand-made pixel-format block: flags, FourCC, bit
    // count, red, green, blue, alpha masks.
    const struct {
        const char* name;
        std::vector<uint32_t> pixelFormat;
        std::vector<uint8_t> body;
        D3DFORMAT format;
        D3DCOLOR left, right;  // as the texture reads them
    } cases[] = {
        // Red in the high bits is A2B10G10R10: the texels are taken as
        // stored, so those bits read as blue.
        {"10-bit, red mask high", {0x41, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u},
         iw::Words({0xFFF00000u, 0xC00003FFu}), D3DFMT_A2B10G10R10, 0xFF0000FF, 0xFFFF0000},
        {"10-bit, red mask low", {0x41, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u},
         iw::Words({0xFFF00000u, 0xC00003FFu}), D3DFMT_A2R10G10B10, 0xFFFF0000, 0xFF0000FF},
        // An 8-bit count with an alpha mask above the luminance: 16-bit texels.
        {"8-bit luminance with alpha bits", {0x20001, 0, 8, 0xFF, 0, 0, 0xFF00}, {0x40, 0x80, 0xC0, 0xFF},
         D3DFMT_A8L8, 0x80404040, 0xFFC0C0C0},
        {"16-bit luminance with alpha bits", {0x20001, 0, 16, 0xFF, 0, 0, 0xFF00}, {0x40, 0x80, 0xC0, 0xFF},
         D3DFMT_A8L8, 0x80404040, 0xFFC0C0C0},
        {"8-bit luminance", {0x20000, 0, 8, 0xFF, 0, 0, 0}, {0x40, 0xC0}, D3DFMT_L8, 0xFF404040, 0xFFC0C0C0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        iw::DdsOptions o;
        // The hand-made block describes the texels, so the format argument is passed as
        // D3DFMT_UNKNOWN and the loader has just the flags, bit count and masks to go by.
        o.pixelFormat = c.pixelFormat;
        const std::vector<uint8_t> file = iw::Dds(D3DFMT_UNKNOWN, 2, 1, c.body, o);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size()), &info), D3D_OK);
        EXPECT_EQ(info.Format, c.format);
        IDirect3DTexture9* texture = nullptr;
        // Loading as A8R8G8B8 widens the channels to eight bits, so that one kind of expected
        // colour serves the 10-bit, 16-bit and 8-bit files alike.
        ASSERT_EQ(Load(file, &texture, 1, D3DFMT_A8R8G8B8), D3D_OK);
        EXPECT_EQ(Pixel(texture, 0, 0, 0), c.left);
        EXPECT_EQ(Pixel(texture, 0, 1, 0), c.right);
        texture->Release();
    }
}

TEST_F(D3DXImageTest, DdsHeaderFieldsAreReadAsTheOriginalReadThem) {
    // 4 x 2 A8R8G8B8 levels: 8, 2 and 1 texels, each level's texels counting
    // up from its own base, and two more 1 x 1 levels where a count asks.
    auto levels = [](int count) {
        std::vector<uint32_t> texels;
        const int sizes[] = {8, 2, 1, 1, 1};
        for (int level = 0; level < count; ++level)
            for (int i = 0; i < sizes[level]; ++i) texels.push_back(0xFF000000u | (level + 1) << 16 | i);
        return iw::Words(texels);
    };
    // The two counts are kept apart because they can differ: info reports what the header says,
    // while the texture cannot have more levels than its size allows. A 4 x 2 image with a count
    // of 5 reports 5 and gets 3.
    struct Case {
        const char* name;
        iw::DdsOptions options;
        std::vector<uint8_t> body;
        UINT fileLevels;     // D3DXIMAGE_INFO::MipLevels
        UINT textureLevels;  // loaded with D3DX_FROM_FILE
    };
    std::vector<Case> cases;
    // Builds a case with default options and lets the caller change just the header field under
    // test, so the other fields stay the same from case to case.
    auto add = [&](const char* name, std::vector<uint8_t> body, UINT fileLevels, UINT textureLevels,
                   auto&& edit) {
        Case c{name, iw::DdsOptions(), std::move(body), fileLevels, textureLevels};
        edit(c.options);
        cases.push_back(std::move(c));
    };
    add("mip count with its flag", levels(3), 3, 3, [](iw::DdsOptions& o) { o.levels = 3; });
    add("mip count without its flag", levels(3), 3, 3, [](iw::DdsOptions& o) {
        o.levels = 3;
        o.mipFlag = false;
    });
    // A count of zero is read as one level and not as an error or an empty texture.
    add("mip count 0", levels(1), 1, 1, [](iw::DdsOptions& o) { o.levels = 0; });
    add("mip count beyond a full chain", levels(5), 5, 3, [](iw::DdsOptions& o) { o.levels = 5; });
    // A row of four 32-bit texels takes 16 bytes, so 4 is too small and the 64 of the next case
    // too large. Texel (1,1) tells them apart: with packed rows it is index 4 + 1 = 5, whereas
    // stepping 4 bytes a row would land on index 2.
    add("pitch field narrower than a row", levels(1), 1, 1, [](iw::DdsOptions& o) { o.pitch = 4; });
    add("pitch field wider than a row", levels(1), 1, 1, [](iw::DdsOptions& o) { o.pitch = 64; });
    add("volume bit without a depth", levels(1), 1, 1, [](iw::DdsOptions& o) { o.caps2 = 0x200000; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = iw::Dds(D3DFMT_A8R8G8B8, 4, 2, c.body, c.options);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size()), &info), D3D_OK);
        EXPECT_EQ(info.MipLevels, c.fileLevels);
        EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(Load(file, &texture), D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), c.textureLevels);
        EXPECT_EQ(Pixel(texture, 0, 1, 1), 0xFF010005u) << "rows are packed whatever the pitch field says";
        // Levels 1 and 2 are read only where the texture has them. In the five-level case this
        // also checks that the two surplus levels at the end of the file do not shift the earlier
        // ones.
        if (c.textureLevels == 3) {
            EXPECT_EQ(Pixel(texture, 1, 1, 0), 0xFF020001u);
            EXPECT_EQ(Pixel(texture, 2, 0, 0), 0xFF030000u);
        }
        texture->Release();
    }
    // A block format's linear-size field is ignored too.
    iw::DdsOptions smallLinear;
    // The body is exactly the 8 bytes of that block, so success means the size was worked out from
    // format and dimensions and not from this field.
    smallLinear.pitch = 4;  // one DXT1 block needs 8
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(iw::Dds(D3DFMT_DXT1, 4, 4, std::vector<uint8_t>(8), smallLinear), &texture), D3D_OK);
    texture->Release();
}

// Two things are checked for each file: the format it is reported as, and its texels widened to
// ARGB. Colour-mapped files are reported as P8 whatever the width of their map entries. The alpha
// bit count in the descriptor varies between otherwise equal cases to show that it does not change
// the result.
TEST_F(D3DXImageTest, TgaIsDescribedAndReadInItsOwnFormats) {
    // 2 x 2 images, top-down unless said; the expected texels are top-left,
    // top-right, bottom-left, bottom-right.
    const std::vector<uint8_t> map24 = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};  // red, green, blue, white
    // 16-bit words, the top bit clear in the second and fourth.
    const std::vector<uint8_t> map16 = {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0x7F};
    // Alpha bytes 0x40 in every 32-bit entry.
    const std::vector<uint8_t> map32 = {0, 0, 255, 0x40, 0, 255, 0, 0x40, 255, 0, 0, 0x40, 255, 255, 255, 0x40};
    // Describes an image of 8-bit indices into the given map. The value in first is the index that
    // the map's first stored entry answers to: with 5, the texels 5 to 8 select entries 0 to 3 of
    // the stored map.
    auto mapped = [](std::vector<uint8_t> map, uint8_t mapBits, uint8_t alphaBits, uint16_t first = 0) {
        iw::TgaOptions o;
        o.type = 1;
        o.bits = 8;
        o.alphaBits = alphaBits;
        o.colourMap = std::move(map);
        o.mapBits = mapBits;
        o.mapFirst = first;
        return o;
    };
    auto trueColour = [](uint8_t bits, uint8_t alphaBits) {
        iw::TgaOptions o;
        o.bits = bits;
        o.alphaBits = alphaBits;
        return o;
    };
    iw::TgaOptions mirrored = trueColour(24, 0);
    // The first texel of a stored row now belongs at the right edge, so red, green in the file
    // shows as green, red. With bottom-up added, the first stored texel lands bottom-right, and
    // the picture reads white, blue, green, red.
    mirrored.rightToLeft = true;
    iw::TgaOptions mirroredBottomUp = mirrored;
    mirroredBottomUp.topDown = false;
    // Red, green, blue, white in 15/16-bit words; the second and fourth
    // without their top bit.
    const std::vector<uint8_t> words = {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0x7F};
    const std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    const std::vector<uint8_t> bgra = {0, 0, 255, 0x40, 0, 255, 0, 0x80, 255, 0, 0, 0xC0, 255, 255, 255, 0xFF};
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        D3DFORMAT format;
        D3DCOLOR texels[4];
    } cases[] = {
        {"colour-mapped, 24-bit map", iw::Tga(2, 2, {0, 1, 2, 3}, mapped(map24, 24, 0)), D3DFMT_P8,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {"colour-mapped, map from index 5", iw::Tga(2, 2, {5, 6, 7, 8}, mapped(map24, 24, 0, 5)), D3DFMT_P8,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {"colour-mapped, 16-bit map with alpha", iw::Tga(2, 2, {0, 1, 2, 3}, mapped(map16, 16, 1)), D3DFMT_P8,
         {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}},
        // A map entry keeps the alpha it stores whatever the descriptor says.
        {"colour-mapped, 16-bit map, no alpha bits said", iw::Tga(2, 2, {0, 1, 2, 3}, mapped(map16, 16, 0)),
         D3DFMT_P8, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}},
        {"colour-mapped, 15-bit map", iw::Tga(2, 2, {0, 1, 2, 3}, mapped(map16, 15, 0)), D3DFMT_P8,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {"colour-mapped, 32-bit map with alpha", iw::Tga(2, 2, {0, 1, 2, 3}, mapped(map32, 32, 8)), D3DFMT_P8,
         {0x40FF0000, 0x4000FF00, 0x400000FF, 0x40FFFFFF}},
        {"colour-mapped, 32-bit map, no alpha bits said", iw::Tga(2, 2, {0, 1, 2, 3}, mapped(map32, 32, 0)),
         D3DFMT_P8, {0x40FF0000, 0x4000FF00, 0x400000FF, 0x40FFFFFF}},
        {"15-bit", iw::Tga(2, 2, words, trueColour(15, 0)), D3DFMT_X1R5G5B5,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {"16-bit with an alpha bit", iw::Tga(2, 2, words, trueColour(16, 1)), D3DFMT_A1R5G5B5,
         {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}},
        // A texel keeps the alpha it stores whatever the descriptor says.
        {"16-bit, no alpha bits said", iw::Tga(2, 2, words, trueColour(16, 0)), D3DFMT_A1R5G5B5,
         {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}},
        {"24-bit", iw::Tga(2, 2, bgr, trueColour(24, 0)), D3DFMT_R8G8B8,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
        {"32-bit with alpha bits", iw::Tga(2, 2, bgra, trueColour(32, 8)), D3DFMT_A8R8G8B8,
         {0x40FF0000, 0x8000FF00, 0xC00000FF, 0xFFFFFFFF}},
        {"32-bit, no alpha bits said", iw::Tga(2, 2, bgra, trueColour(32, 0)), D3DFMT_A8R8G8B8,
         {0x40FF0000, 0x8000FF00, 0xC00000FF, 0xFFFFFFFF}},
        {"right to left", iw::Tga(2, 2, bgr, mirrored), D3DFMT_R8G8B8,
         {0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF}},
        {"right to left, bottom-up", iw::Tga(2, 2, bgr, mirroredBottomUp), D3DFMT_R8G8B8,
         {0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXIMAGE_INFO info{};
        PALETTEENTRY palette[256] = {};
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(Load(c.file, &texture, 1, D3DFMT_A8R8G8B8, &info, palette), D3D_OK);
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
        // The index walks the texels in reading order, with i % 2 as the column and i / 2 as the
        // row, so i = 2 is the bottom-left one.
        for (UINT i = 0; i < 4; ++i) EXPECT_EQ(Pixel(texture, 0, i % 2, i / 2), c.texels[i]) << i;
        texture->Release();
        if (c.format == D3DFMT_P8) {
            // The colour map is the palette handed out, entries at their indices.
            const UINT first = c.file[3];
            EXPECT_EQ(palette[first].peRed, 255);
            EXPECT_EQ(palette[first + 3].peFlags, c.texels[3] >> 24);
        }
    }
}

// True-colour and grey TGA texels go into a texture of the file's own
// format as the file stores them, alpha included, whichever way the rows
// run; run-length packets each stay within their row.
TEST_F(D3DXImageTest, TgaTexelsLoadAsStoredInEveryOrientation) {
    // 2 x 2 16-bit words: top row 0x7C00 (red, no alpha bit), 0x83E0 (green,
    // alpha bit); bottom row 0x001F (blue, none), 0xFFFF (white, alpha bit).
    const std::vector<WORD> top = {0x7C00, 0x83E0}, bottom = {0x001F, 0xFFFF};
    // Writes each word low byte first, as TGA stores them: 0x83E0 becomes 0xE0, 0x83.
    auto bytes = [](std::vector<WORD> words) {
        std::vector<uint8_t> out;
        for (WORD w : words) out.insert(out.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
        return out;
    };
    auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto options = [](uint8_t type, uint8_t bits, uint8_t alphaBits, bool topDown) {
        iw::TgaOptions o;
        o.type = type;
        o.bits = bits;
        o.alphaBits = alphaBits;
        o.topDown = topDown;
        return o;
    };
    // The same 32-bit texels, alpha 0x10 to 0x40, top row first.
    const std::vector<uint8_t> top32 = {1, 2, 3, 0x10, 4, 5, 6, 0x20}, bottom32 = {7, 8, 9, 0x30, 10, 11, 12, 0x40};
    // A raw packet of a row, then a run of one texel and a raw packet of one.
    auto packedRows = [](const std::vector<uint8_t>& first, const std::vector<uint8_t>& second, size_t texel) {
        std::vector<uint8_t> out = {0x01};
        out.insert(out.end(), first.begin(), first.end());
        out.push_back(0x80);
        out.insert(out.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(texel));
        out.push_back(0x00);
        out.insert(out.end(), second.begin() + static_cast<std::ptrdiff_t>(texel), second.end());
        return out;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        D3DFORMAT format;
        DWORD texels[4];  // top-left, top-right, bottom-left, bottom-right, as stored
    } cases[] = {
        {"16-bit top-down, no alpha bits said", iw::Tga(2, 2, concat(bytes(top), bytes(bottom)), options(2, 16, 0, true)),
         D3DFMT_A1R5G5B5, {0x7C00, 0x83E0, 0x001F, 0xFFFF}},
        {"16-bit bottom-up, one alpha bit said",
         iw::Tga(2, 2, concat(bytes(bottom), bytes(top)), options(2, 16, 1, false)), D3DFMT_A1R5G5B5,
         {0x7C00, 0x83E0, 0x001F, 0xFFFF}},
        {"16-bit run-length bottom-up",
         iw::Tga(2, 2, packedRows(bytes(bottom), bytes(top), 2), options(10, 16, 0, false)), D3DFMT_A1R5G5B5,
         {0x7C00, 0x83E0, 0x001F, 0xFFFF}},
        {"32-bit top-down, no alpha bits said", iw::Tga(2, 2, concat(top32, bottom32), options(2, 32, 0, true)),
         D3DFMT_A8R8G8B8, {0x10030201, 0x20060504, 0x30090807, 0x400C0B0A}},
        {"32-bit bottom-up, no alpha bits said", iw::Tga(2, 2, concat(bottom32, top32), options(2, 32, 0, false)),
         D3DFMT_A8R8G8B8, {0x10030201, 0x20060504, 0x30090807, 0x400C0B0A}},
        {"32-bit run-length top-down", iw::Tga(2, 2, packedRows(top32, bottom32, 4), options(10, 32, 0, true)),
         D3DFMT_A8R8G8B8, {0x10030201, 0x20060504, 0x30090807, 0x400C0B0A}},
        {"grey bottom-up", iw::Tga(2, 2, {30, 40, 10, 20}, options(3, 8, 0, false)), D3DFMT_L8, {10, 20, 30, 40}},
        {"grey run-length top-down", iw::Tga(2, 2, {0x81, 10, 0x01, 30, 40}, options(11, 8, 0, true)), D3DFMT_L8,
         {10, 10, 30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = nullptr;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(Load(c.file, &texture, 1, D3DFMT_UNKNOWN, &info), D3D_OK);
        EXPECT_EQ(info.Format, c.format);
        // This has to hold before the raw reads below, since a stored value such as 0x83E0 means
        // something just in the file's own format.
        ASSERT_EQ(FormatOf(texture), c.format);
        IDirect3DSurface9* s = nullptr;
        texture->GetSurfaceLevel(0, &s);
        for (UINT i = 0; i < 4; ++i)
            EXPECT_EQ(d3d9_testing::ReadTexel(s, i % 2, i / 2), c.texels[i]) << i << std::hex << " "
                                                                             << d3d9_testing::ReadTexel(s, i % 2, i / 2);
        s->Release();
        texture->Release();
    }
}

// A run-length packet holds texels of one row: a run or raw packet that
// goes on past the end of its row is damaged data, whichever row it starts
// in and however far it runs.
TEST_F(D3DXImageTest, TgaPacketPastTheEndOfItsRowIsInvalidData) {
    // Grey run-length files are type 11 and true-colour ones type 10, so the type follows from the
    // bit count.
    auto rle = [](uint8_t bits, bool topDown) {
        iw::TgaOptions o;
        o.type = bits == 8 ? 11 : 10;
        o.bits = bits;
        o.alphaBits = 0;
        o.topDown = topDown;
        return o;
    };
    // In the first three cases the packets add up to exactly four texels, such as 3 + 1 for a 2 x
    // 2 image, so a check on the total alone would accept them. In the 3 x 2 case one texel is
    // followed by a run of three, which reaches column 4 of 3. The last two overrun in the final
    // row, where going on would also write past the image.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"run of three in a row of two", iw::Tga(2, 2, {0x82, 1, 2, 3, 0x80, 4, 5, 6}, rle(24, true))},
        {"run of four over both rows", iw::Tga(2, 2, {0x83, 1, 2, 3}, rle(24, false))},
        {"raw packet of three", iw::Tga(2, 2, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x80, 1, 2, 3}, rle(24, true))},
        {"run from the second texel over the row end",
         iw::Tga(3, 2, {0x00, 1, 0x82, 2, 0x82, 3}, rle(8, true))},
        {"run in the last row past the image", iw::Tga(2, 2, {0x81, 1, 0x82, 2}, rle(8, false))},
        {"raw packet in the last row past the image", iw::Tga(2, 2, {0x81, 1, 0x02, 2, 3, 4}, rle(8, true))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(uintptr_t{1});
        EXPECT_EQ(Load(c.file, &texture), D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture, nullptr);
        std::vector<uint8_t> exact(c.file);
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(exact.data(), static_cast<UINT>(exact.size()), &info),
                  D3DXERR_INVALIDDATA);
    }
    // The same texels in packets that stop at each row's end load.
    IDirect3DTexture9* texture = nullptr;
    // Here 0x00 gives one texel and 0x81 two, which fills the first row of three, and 0x82 fills
    // the second. A row may therefore be made of several packets, as long as none crosses its end.
    ASSERT_EQ(Load(iw::Tga(3, 2, {0x00, 1, 0x81, 2, 0x82, 3}, rle(8, true)), &texture), D3D_OK);
    texture->Release();
}

// Without a key the file's format is used if the adapter has textures of it, and R8G8B8 falls back
// to X8R8G8B8, then to A8R8G8B8. With a key the texture needs alpha to show cleared texels, so
// X8R8G8B8 becomes A8R8G8B8, X1R5G5B5 becomes A1R5G5B5 and L8 becomes A8L8. Formats such as
// A4R4G4B4 and DXT1 stay, and a format the caller names outright is kept even with a key.
TEST_F(D3DXImageTest, FormatChosenForTheTexture) {
    // File formats taken as the texture's, with and without a colour key, and
    // on adapters without a format.
    d3d9_testing::AdapterProfile withRgb = d3d9_testing::DefaultProfile();
    d3d9_testing::AddFormat(withRgb, D3DFMT_R8G8B8, 0, d3d9_testing::kSurfaceAndTextures);
    d3d9_testing::AdapterProfile withoutX8 = d3d9_testing::DefaultProfile();
    d3d9_testing::RemoveFormat(withoutX8, D3DFMT_X8R8G8B8);
    // Still a back-buffer format, but no textures.
    d3d9_testing::AddFormat(withoutX8, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                            d3d9_testing::RTypeBit(D3DRTYPE_SURFACE));
    iw::TgaOptions rgb;
    rgb.bits = 24;
    rgb.alphaBits = 0;
    const std::vector<uint8_t> tga24 = iw::Tga(1, 1, {1, 2, 3}, rgb);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        D3DFORMAT asked;
        D3DCOLOR key;
        const d3d9_testing::AdapterProfile* adapter;  // null: the default one
        D3DFORMAT made;
    } cases[] = {
        {"X8R8G8B8", iw::Dds(D3DFMT_X8R8G8B8, 1, 1, {1, 2, 3, 4}), D3DFMT_UNKNOWN, 0, nullptr, D3DFMT_X8R8G8B8},
        {"X8R8G8B8 keyed", iw::Dds(D3DFMT_X8R8G8B8, 1, 1, {1, 2, 3, 4}), D3DFMT_UNKNOWN, 0xFF000000, nullptr,
         D3DFMT_A8R8G8B8},
        {"X1R5G5B5 keyed", iw::Dds(D3DFMT_X1R5G5B5, 1, 1, {1, 2}), D3DFMT_FROM_FILE, 0xFF000000, nullptr,
         D3DFMT_A1R5G5B5},
        {"R5G6B5 keyed", iw::Dds(D3DFMT_R5G6B5, 1, 1, {1, 2}), D3DFMT_UNKNOWN, 0xFF000000, nullptr,
         D3DFMT_A8R8G8B8},
        {"L8 keyed", iw::Dds(D3DFMT_L8, 1, 1, {1}), D3DFMT_UNKNOWN, 0xFF000000, nullptr, D3DFMT_A8L8},
        {"A4R4G4B4 keyed", iw::Dds(D3DFMT_A4R4G4B4, 1, 1, {1, 2}), D3DFMT_UNKNOWN, 0xFF000000, nullptr,
         D3DFMT_A4R4G4B4},
        {"DXT1 keyed", iw::Dds(D3DFMT_DXT1, 4, 4, std::vector<uint8_t>(8)), D3DFMT_UNKNOWN, 0xFF000000, nullptr,
         D3DFMT_DXT1},
        {"asked X8R8G8B8 keyed", iw::Dds(D3DFMT_A8R8G8B8, 1, 1, {1, 2, 3, 4}), D3DFMT_X8R8G8B8, 0xFF000000,
         nullptr, D3DFMT_X8R8G8B8},
        {"R8G8B8 missing", tga24, D3DFMT_UNKNOWN, 0, nullptr, D3DFMT_X8R8G8B8},
        {"R8G8B8 present", tga24, D3DFMT_UNKNOWN, 0, &withRgb, D3DFMT_R8G8B8},
        {"R8G8B8 keyed", tga24, D3DFMT_UNKNOWN, 0xFF000000, &withRgb, D3DFMT_A8R8G8B8},
        {"R8G8B8 and X8R8G8B8 missing", tga24, D3DFMT_UNKNOWN, 0, &withoutX8, D3DFMT_A8R8G8B8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is reopened for each case, with the default profile where none is given, so
        // that an adapter set by one case does not carry over to the next. The texture is released
        // at the end of the loop body, before the device that made it goes.
        Reopen(c.adapter ? *c.adapter : d3d9_testing::DefaultProfile());
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(Load(c.file, &texture, 1, c.asked, nullptr, nullptr, c.key), D3D_OK);
        EXPECT_EQ(FormatOf(texture), c.made);
        texture->Release();
    }
}

// Sizes of block-format textures are rounded up to multiples of four: 6 x 6 becomes 8 x 8, 5 x 3
// becomes 8 x 4. The level count follows the enlarged size, so 8 x 8 has 8, 4, 2, 1, four levels,
// while the uncompressed 6 x 6 stays as it is and has 6, 3, 1.
TEST_F(D3DXImageTest, BlockFormatTexturesHoldWholeBlocks) {
    const struct {
        UINT width, height;
        D3DFORMAT asked;
        UINT madeWidth, madeHeight, levels;
    } cases[] = {
        {6, 6, D3DFMT_DXT1, 8, 8, 4}, {5, 3, D3DFMT_DXT5, 8, 4, 4}, {1, 1, D3DFMT_DXT3, 4, 4, 3},
        {8, 4, D3DFMT_DXT1, 8, 4, 4}, {6, 6, D3DFMT_A8R8G8B8, 6, 6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " as " << c.asked);
        IDirect3DTexture9* texture = nullptr;
        // The image is white throughout. If it were merely placed in the corner of the larger
        // texture, the last texel, which lies outside the original area for the enlarged cases,
        // would not be white.
        const std::vector<uint8_t> file = iw::Dds(D3DFMT_L8, c.width, c.height,
                                                  std::vector<uint8_t>(c.width * c.height, 0xFF));
        ASSERT_EQ(Load(file, &texture, D3DX_DEFAULT, c.asked), D3D_OK);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.madeWidth);
        EXPECT_EQ(desc.Height, c.madeHeight);
        EXPECT_EQ(texture->GetLevelCount(), c.levels);
        // Read through a copy, as block formats cannot be read texel by texel.
        IDirect3DSurface9* level = nullptr;
        IDirect3DSurface9* copy = nullptr;
        texture->GetSurfaceLevel(0, &level);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(c.madeWidth, c.madeHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr),
                  D3D_OK);
        // Source and copy have the same size, so no filter is needed and the blocks are just
        // decoded into A8R8G8B8.
        ASSERT_EQ(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        EXPECT_EQ(d3d9_testing::ReadPixel(copy, c.madeWidth - 1, c.madeHeight - 1), 0xFFFFFFFFu)
            << "the image is scaled to fit";
        copy->Release();
        level->Release();
        texture->Release();
    }
    // A DXT file whose size is not whole blocks.
    IDirect3DTexture9* texture = nullptr;
    // A 6 x 2 DXT1 image takes two blocks across and one down, 16 bytes. The rounding applies to a
    // file already in a block format too, giving 8 x 4.
    ASSERT_EQ(Load(iw::Dds(D3DFMT_DXT1, 6, 2, std::vector<uint8_t>(16)), &texture, 1), D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    texture->Release();
}

TEST_F(D3DXImageTest, FilterBitsAreCheckedAndAnyMipFilterIsTaken) {
    // 4 x 1 grey 0, 40, 80, 120; a full chain so that levels 1 and 2 are made.
    const std::vector<uint8_t> file = iw::Dds(D3DFMT_L8, 4, 1, {0, 40, 80, 120});
    // Leaves everything but the two filters fixed. Load always passes the defaults for them, so
    // this test needs its own call. Three levels are expected from a file with one, which forces
    // the mip filter into use.
    auto load = [&](DWORD filter, DWORD mipFilter, IDirect3DTexture9** texture) {
        std::vector<uint8_t> exact(file);
        return D3DXCreateTextureFromFileInMemoryEx(device, exact.data(), static_cast<UINT>(exact.size()),
                                                   D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_MANAGED, filter, mipFilter, 0, nullptr, nullptr, texture);
    };
    // The low byte must name one of the filters 1 to 5, with box as 5, so 0 and 6 are refused.
    // Above it, the known mirror, dither and sRGB flags are accepted in any mixture shown here,
    // and a bit outside them is refused even beside a valid filter.
    const struct {
        const char* name;
        DWORD filter;
        HRESULT result;
    } filters[] = {
        {"default", D3DX_DEFAULT, D3D_OK},
        {"box with every hint", D3DX_FILTER_BOX | D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER |
                                    D3DX_FILTER_DITHER_DIFFUSION | D3DX_FILTER_SRGB, D3D_OK},
        {"no filter", 0, D3DERR_INVALIDCALL},
        {"past box", 6, D3DERR_INVALIDCALL},
        {"bit 8", D3DX_FILTER_POINT | 0x100, D3DERR_INVALIDCALL},
        {"bit 23", D3DX_FILTER_POINT | 0x800000, D3DERR_INVALIDCALL},
        {"bit 27", D3DX_FILTER_POINT | 0x8000000, D3DERR_INVALIDCALL},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.name);
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(load(f.filter, D3DX_DEFAULT, &texture), f.result);
        if (texture) texture->Release();
        // The surface loader must apply the same rule to the same filter value. The surfaces
        // differ in width, 4 against 2, so an accepted filter has real scaling to do. Their
        // contents are not looked at.
        IDirect3DSurface9* a = nullptr;
        IDirect3DSurface9* b = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &a, nullptr), D3D_OK);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &b, nullptr), D3D_OK);
        EXPECT_EQ(D3DXLoadSurfaceFromSurface(b, nullptr, nullptr, a, nullptr, nullptr, f.filter, 0), f.result);
        a->Release();
        b->Release();
    }
    // Mip filters: whatever the value, levels are made (by box where the low
    // byte names no filter; the high bits may carry a count of levels to skip).
    const struct {
        const char* name;
        DWORD mipFilter;
        D3DCOLOR level1Right;
    } mips[] = {
        {"default", D3DX_DEFAULT, 0xFF646464},  {"zero", 0, 0xFF646464},
        {"nine", 9, 0xFF646464},                {"point", D3DX_FILTER_POINT, 0xFF787878},
        {"point with high bits", D3DX_FILTER_POINT | (3u << 26), 0xFF787878},
        {"unused bits", 0x12345600, 0xFF646464},
    };
    for (const auto& m : mips) {
        SCOPED_TRACE(m.name);
        IDirect3DTexture9* texture = nullptr;
        // The main filter is held at a valid value, and the image is not resized, so differences
        // between the cases come from the mip filter alone.
        ASSERT_EQ(load(D3DX_FILTER_POINT, m.mipFilter, &texture), D3D_OK);
        ASSERT_EQ(texture->GetLevelCount(), 3u);
        EXPECT_EQ(Pixel(texture, 1, 1, 0), m.level1Right);
        texture->Release();
    }
}

// The conversion of the key rounds and does not cut. For 5-bit red, 0xFC gives 252 * 31 / 255 =
// 30.6, so 31, which matches a full channel, whereas 0xF8 gives 30.1, so 30, which does not,
// though its top five bits are all set. One-bit alpha turns at the middle: 0x80 becomes 1 and 0x7F
// becomes 0.
TEST_F(D3DXImageTest, ColourKeyMatchesTheFileTexelAsStored) {
    // Files whose first texel reads as `reads` once loaded (2 x 1, or a 4 x 4
    // block of one colour). The key, a 32-bit ARGB colour, is converted to
    // the file's format: the texel is cleared to transparent black when it
    // stores that value (alpha only where the format has it), and left as it
    // reads otherwise. Block texels compare their colour as read, DXT2 and
    // DXT4 after the division by alpha.
    iw::TgaOptions fifteen;
    fifteen.bits = 15;
    fifteen.alphaBits = 0;
    iw::TgaOptions rgb;
    rgb.bits = 24;
    rgb.alphaBits = 0;
    const std::vector<uint8_t> magenta565 = iw::Dds(D3DFMT_R5G6B5, 2, 1, {0x1F, 0xF8, 0, 0});
    const std::vector<uint8_t> green15 = iw::Tga(2, 1, {0xE0, 0x03, 0, 0}, fifteen);
    const std::vector<uint8_t> red1555 = iw::Dds(D3DFMT_A1R5G5B5, 2, 1, {0x00, 0xFC, 0, 0});
    const std::vector<uint8_t> rgb24 = iw::Tga(2, 1, {0x30, 0x20, 0x10, 0, 0, 0}, rgb);
    // Red 0.25, green 0, blue 2.0, alpha 0.5: no 8-bit key converts to 0.25 or 2.0.
    const std::vector<uint8_t> halfFloats =
        iw::Dds(D3DFMT_A16B16G16R16F, 2, 1, {0x00, 0x34, 0x00, 0x00, 0x00, 0x40, 0x00, 0x38, 0, 0, 0, 0, 0, 0, 0, 0});
    // Red 64 / 255 in a float: the key's red converted; green, blue and alpha are not stored.
    const float red64 = 64 / 255.0f;
    std::vector<uint8_t> red32(8, 0);
    std::memcpy(red32.data(), &red64, 4);
    const std::vector<uint8_t> r32f = iw::Dds(D3DFMT_R32F, 2, 1, red32);
    // Colour 132, 130, 132 stored multiplied by alpha 136: divided and cut
    // down, it reads as 247, 243, 247.
    std::vector<uint8_t> premultiplied = {0x10, 0x84, 0x00, 0x00, 0, 0, 0, 0};
    // Both alpha halves decode to 136 for all sixteen texels: DXT2 stores 4-bit values, and 8
    // widens to 0x88, while DXT4 has both endpoints at 136 with all indices zero. The alpha half
    // comes first in a block, so the colour half is appended.
    std::vector<uint8_t> dxt2(8, 0x88), dxt4 = {136, 136, 0, 0, 0, 0, 0, 0};
    dxt2.insert(dxt2.end(), premultiplied.begin(), premultiplied.end());
    dxt4.insert(dxt4.end(), premultiplied.begin(), premultiplied.end());
    const std::vector<uint8_t> argb = iw::Dds(D3DFMT_A8R8G8B8, 2, 1, iw::Words({0xFFFF0000u, 0}));
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        D3DCOLOR reads;
        D3DCOLOR key;
        bool cleared;
    } cases[] = {
        {"R5G6B5 magenta, key expanded", magenta565, 0xFFFF00FF, 0xFFFF00FF, true},
        {"R5G6B5 magenta, key converting to the same 5:6:5", magenta565, 0xFFFF00FF, 0xFFFC02FC, true},
        {"R5G6B5 magenta, key shifted", magenta565, 0xFFFF00FF, 0xFFF800F8, false},
        {"R5G6B5 magenta, key without alpha", magenta565, 0xFFFF00FF, 0x00FF00FF, true},
        {"15-bit TGA green, key expanded", green15, 0xFF00FF00, 0xFF00FF00, true},
        {"15-bit TGA green, key shifted", green15, 0xFF00FF00, 0xFF00F800, false},
        {"A1R5G5B5 red, key opaque", red1555, 0xFFFF0000, 0xFFFF0000, true},
        {"A1R5G5B5 red, key with half alpha", red1555, 0xFFFF0000, 0x80FF0000, true},
        {"A1R5G5B5 red, key under half alpha", red1555, 0xFFFF0000, 0x7FFF0000, false},
        {"24-bit TGA, key exact", rgb24, 0xFF102030, 0xFF102030, true},
        {"24-bit TGA, key without alpha", rgb24, 0xFF102030, 0x00102030, true},
        {"24-bit TGA, key one off", rgb24, 0xFF102030, 0xFF102031, false},
        {"half floats, key as they read", halfFloats, 0x804000FF, 0x804000FF, false},
        {"R32F, red alone", r32f, 0xFF40FFFF, 0x12403456, true},
        {"R32F, red one off", r32f, 0xFF40FFFF, 0xFF41FFFF, false},
        {"DXT2, key as it reads", iw::Dds(D3DFMT_DXT2, 4, 4, dxt2), 0x88F7F3F7, 0x88F7F3F7, true},
        {"DXT2, key rounded up", iw::Dds(D3DFMT_DXT2, 4, 4, dxt2), 0x88F7F3F7, 0x88F8F4F8, false},
        {"DXT2, key of the stored colour", iw::Dds(D3DFMT_DXT2, 4, 4, dxt2), 0x88F7F3F7, 0x88848284, false},
        {"DXT4, key as it reads", iw::Dds(D3DFMT_DXT4, 4, 4, dxt4), 0x88F7F3F7, 0x88F7F3F7, true},
        {"DXT4, key sharing its top bits", iw::Dds(D3DFMT_DXT4, 4, 4, dxt4), 0x88F7F3F7, 0x88FFF7FF, false},
        {"A8R8G8B8 exact", argb, 0xFFFF0000, 0xFFFF0000, true},
        {"A8R8G8B8 one off", argb, 0xFFFF0000, 0xFFFE0000, false},
        {"A8R8G8B8 alpha one off", argb, 0xFFFF0000, 0xFEFF0000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(Load(c.file, &texture, 1, D3DFMT_A8R8G8B8, nullptr, nullptr, c.key), D3D_OK);
        // A texel that matches loses its colour as well as its alpha, so the expected value is
        // plain zero. One that does not match must read exactly as it would without a key.
        EXPECT_EQ(Pixel(texture, 0, 0, 0), c.cleared ? 0u : c.reads) << std::hex << Pixel(texture, 0, 0, 0);
        texture->Release();
    }
}

// The conditional flag is cleared along with setting the power-of-two one, because together they
// describe a device that does allow other sizes under some limits. With the strict setting, a
// width of 3 goes up to 4, and a height of 1 is already a power of two and stays.
TEST_F(D3DXImageTest, PowerOfTwoDevicesGetEnlargedTextures) {
    d3d9_testing::AdapterProfile p = d3d9_testing::DefaultProfile();
    p.caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    p.caps.TextureCaps &= ~D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    // The changed capabilities take effect through a newly opened device, so the profile has to be
    // complete before this call.
    Reopen(p);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(Load(iw::Dds(D3DFMT_L8, 3, 1, {1, 2, 3}), &texture, 1, D3DFMT_A8R8G8B8), D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 1u);
    texture->Release();
}

}  // namespace
