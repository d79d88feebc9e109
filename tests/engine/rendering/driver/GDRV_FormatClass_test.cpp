// Format classes: the table of Direct3D formats, bits and block heights for
// every class, the exact inverse mapping, row sizes checked against the
// pitches the device hands out, and the surface byte-size rule.
#include <gtest/gtest.h>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_FormatClass.h"
#include "engine/rendering/driver/detail/GDRV_Resources.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

using driverkit::DriverTest;

// bits is counted per texel, so DXT1 at 4 bits packs a 4 x 4 block into 8 bytes. block is the
// number of texel rows that one stored row covers: 4 for block formats, 1 for the others.
struct ClassRow {
    uint32_t formatClass;
    uint32_t format;
    uint32_t bits;
    uint32_t block;
};

// Shared by the mapping test and the pitch test. Class numbers missing here, such as 20 or 25,
// have no format. Classes 39 and 40 have bits and a block height but no Direct3D format, and
// classes 1, 45 and 46 have a format but report 0 bits.
const ClassRow kTable[] = {
    {1, D3DFMT_R8G8B8, 0, 1},          {2, D3DFMT_R5G6B5, 16, 1},        {3, D3DFMT_X1R5G5B5, 16, 1},
    {4, D3DFMT_X8R8G8B8, 32, 1},       {5, D3DFMT_A8R8G8B8, 32, 1},      {6, D3DFMT_A4R4G4B4, 16, 1},
    {7, D3DFMT_A1R5G5B5, 16, 1},       {8, D3DFMT_DXT1, 4, 4},           {9, D3DFMT_DXT2, 8, 4},
    {10, D3DFMT_DXT3, 8, 4},           {11, D3DFMT_DXT4, 8, 4},          {12, D3DFMT_DXT5, 8, 4},
    {13, D3DFMT_P8, 8, 1},             {14, D3DFMT_A8, 8, 1},            {15, D3DFMT_L8, 8, 1},
    {16, D3DFMT_YUY2, 16, 1},          {17, D3DFMT_D16, 16, 1},          {18, D3DFMT_D24X8, 32, 1},
    {19, D3DFMT_D24S8, 32, 1},         {21, D3DFMT_V8U8, 16, 1},         {22, D3DFMT_X8L8V8U8, 32, 1},
    {23, D3DFMT_Q8W8V8U8, 32, 1},      {24, D3DFMT_A2W10V10U10, 32, 1},  {26, D3DFMT_R16F, 16, 1},
    {27, D3DFMT_R32F, 32, 1},          {28, D3DFMT_G16R16F, 32, 1},      {29, D3DFMT_A8L8, 16, 1},
    {30, D3DFMT_A2R10G10B10, 32, 1},   {32, D3DFMT_A16B16G16R16F, 64, 1}, {33, D3DFMT_A16B16G16R16, 64, 1},
    {35, D3DFMT_G16R16, 32, 1},        {39, D3DFMT_UNKNOWN, 8, 4},       {40, D3DFMT_UNKNOWN, 4, 4},
    {45, MAKEFOURCC('D', 'F', '1', '6'), 0, 1}, {46, MAKEFOURCC('D', 'F', '2', '4'), 0, 1},
};

TEST(GDRV_FormatClass, EveryClassHasItsFormatBitsAndBlockAndMapsBack) {
    for (const ClassRow& row : kTable) {
        SCOPED_TRACE(row.formatClass);
        EXPECT_EQ(GDRV_fn_ulD3DFormatFromFormatClass(row.formatClass), row.format);
        EXPECT_EQ(GDRV_fn_ulFormatClassBits(row.formatClass), row.bits);
        EXPECT_EQ(GDRV_fn_ulFormatClassBlockHeight(row.formatClass), row.block);
        // Classes 39 and 40 both give D3DFMT_UNKNOWN, so that value cannot lead back to one class;
        // the next test expects it to give class 0.
        if (row.format != D3DFMT_UNKNOWN) {
            EXPECT_EQ(GDRV_fn_ulFormatClassFromD3DFormat(row.format), row.formatClass);
        }
    }
}

TEST(GDRV_FormatClass, NumbersOutsideTheTableAreUnknownBothWays) {
    // 39 and 40 belong here although kTable lists them, because their format is unknown too. The
    // last two values check that a number far past the table is still answered.
    for (uint32_t c : {0u, 20u, 25u, 31u, 34u, 36u, 37u, 38u, 39u, 40u, 41u, 44u, 47u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(GDRV_fn_ulD3DFormatFromFormatClass(c), static_cast<uint32_t>(D3DFMT_UNKNOWN)) << c;
    }
    // Apart from 0, these are real Direct3D formats that no class stands for; class 0 is the
    // answer for "none".
    for (uint32_t f : {0u, static_cast<uint32_t>(D3DFMT_L16), static_cast<uint32_t>(D3DFMT_D32),
                       static_cast<uint32_t>(D3DFMT_INDEX16), static_cast<uint32_t>(D3DFMT_A32B32G32R32F)}) {
        EXPECT_EQ(GDRV_fn_ulFormatClassFromD3DFormat(f), 0u) << f;
    }
    // A counter-check: a lookup that returned 0 for everything would pass the loop above.
    EXPECT_EQ(GDRV_fn_ulFormatClassFromD3DFormat(D3DFMT_A8R8G8B8), 5u);
}

TEST(GDRV_FormatClass, FilterCodes) {
    // In D3DX's numbering 4 is the triangle filter, 3 linear, 2 point and 5 box.
    EXPECT_EQ(GDRV_fn_ulD3DXFilterFromCode(0), 4u);
    EXPECT_EQ(GDRV_fn_ulD3DXFilterFromCode(1), 3u);
    EXPECT_EQ(GDRV_fn_ulD3DXFilterFromCode(2), 2u);
    EXPECT_EQ(GDRV_fn_ulD3DXFilterFromCode(3), 5u);
}

TEST(GDRV_FormatClass, SurfaceByteSizesFollowTheFormatRule) {
    struct Case {
        uint32_t format;
        uint32_t bytes;
    };
    // A surface of 256 x 256 has 65536 texels, so the expected bytes divided by 65536 give the
    // bytes per texel: DXT1 a half, R8G8B8 three, D3DFMT_UNKNOWN four. R8G8B8 has a size here
    // although its class reports 0 bits.
    const Case cases[] = {
        {D3DFMT_DXT1, 32768},          {D3DFMT_DXT2, 65536},         {D3DFMT_DXT5, 65536},
        {D3DFMT_R8G8B8, 196608},       {MAKEFOURCC('D', 'F', '2', '4'), 196608},
        {D3DFMT_A16B16G16R16, 524288}, {D3DFMT_A16B16G16R16F, 524288}, {D3DFMT_R5G6B5, 131072},
        {D3DFMT_A8L8, 131072},         {D3DFMT_D16, 131072},         {D3DFMT_YUY2, 131072},
        {MAKEFOURCC('D', 'F', '1', '6'), 131072}, {D3DFMT_R16F, 131072}, {D3DFMT_A8, 65536},
        {D3DFMT_P8, 65536},            {D3DFMT_L8, 65536},           {D3DFMT_A8R8G8B8, 262144},
        {D3DFMT_G16R16F, 262144},      {D3DFMT_L16, 262144},         {D3DFMT_UNKNOWN, 262144},
    };
    for (const Case& c : cases) {
        // Everything but format, width and height stays zero, so the size has to follow from those
        // three fields.
        D3DSURFACE_DESC desc{};
        desc.Format = static_cast<D3DFORMAT>(c.format);
        desc.Width = 256;
        desc.Height = 256;
        EXPECT_EQ(GDRV_fn_ulSurfaceByteSize(&desc), c.bytes) << c.format;
    }
}

// The row size the driver computes from the class table is the pitch the
// device gives for a level of that format (a row of 4 x 4 blocks for block
// formats), for every class the adapter can make a texture of.
TEST_F(DriverTest, RowBytesOfEveryClassMatchTheDevicePitch) {
    ASSERT_TRUE(create(true));
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    int checked = 0;
    for (const ClassRow& row : kTable) {
        // Leaves out classes 39 and 40, which have no format to create, and 1, 45 and 46, whose 0
        // bits give no row size to compare.
        if (row.format == D3DFMT_UNKNOWN || row.bits == 0) continue;
        IDirect3DTexture9* texture = nullptr;
        // System memory keeps the level lockable, and both sides are multiples of 4, so block
        // formats fit without rounding. A format the device refuses is skipped, not counted as a
        // failure.
        if (FAILED(device->CreateTexture(64, 32, 1, 0, static_cast<D3DFORMAT>(row.format), D3DPOOL_SYSTEMMEM,
                                         &texture, nullptr))) {
            continue;
        }
        SCOPED_TRACE(row.formatClass);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // For DXT1 the row is 16 blocks of 8 bytes, 128 in all; the 32 texel rows make 8 block
        // rows, hence the 1024 bytes expected of the whole texture below.
        EXPECT_EQ(static_cast<uint32_t>(locked.Pitch), GDRV_fn_ulFormatClassRowBytes(row.formatClass, 64));
        texture->UnlockRect(0);
        // All levels of the texture are measured by the same rule.
        EXPECT_EQ(GDRV_fn_ulTextureByteSize(texture),
                  GDRV_fn_ulFormatClassRowBytes(row.formatClass, 64) * 32 / row.block);
        texture->Release();
        ++checked;
    }
    // Keeps the test from passing on skipped formats alone: 30 rows of kTable can reach the
    // device, so it may refuse ten at most.
    EXPECT_GE(checked, 20);
}

}  // namespace
