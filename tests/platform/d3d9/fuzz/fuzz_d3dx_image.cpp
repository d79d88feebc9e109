// The image-file readers of the D3DX layer on any bytes, through the texture
// loader with a device and through the information query.
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3d9/detail/d3dx.h"
#include "platform/window/window_testing.h"
#include "tests/kit/FuzzKit.h"
#include "tests/kit/ImageKit.h"

namespace iw = imagekit;

// Feeds arbitrary bytes to the D3DX image readers and supplies small DDS and TGA images to start
// from. The seeds cover mip chains, block compression, palettes, run-length packets, colour maps
// and odd bit depths, so mutation begins beyond the header checks. Each input goes first through
// the information query and then through the texture loader, on one device that all calls share.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    iw::DdsOptions mips;
    mips.levels = 3;
    PALETTEENTRY palette[256] = {};
    palette[1] = PALETTEENTRY{1, 2, 3, 4};
    iw::DdsOptions indexed;
    indexed.palette = palette;
    iw::TgaOptions rle;
    rle.type = 10;
    rle.bits = 24;
    iw::TgaOptions grey;
    grey.type = 3;
    grey.bits = 8;
    grey.topDown = false;
    iw::DdsOptions unflaggedMips;
    unflaggedMips.levels = 4;  // one more than a full chain, without its flag
    unflaggedMips.mipFlag = false;
    iw::DdsOptions luminanceAlpha8;
    luminanceAlpha8.pixelFormat = {0x20001, 0, 8, 0xFF, 0, 0, 0xFF00};
    // Six map bytes make three 16-bit entries, numbered 2 to 4 because of mapFirst. In the pixel
    // data 0x82 repeats index 2 three times and 0x02 introduces the three literals 3, 4, 2, which
    // fills 3x2.
    iw::TgaOptions mapped16;
    mapped16.type = 9;
    mapped16.bits = 8;
    mapped16.alphaBits = 1;
    mapped16.mapBits = 16;
    mapped16.mapFirst = 2;
    mapped16.colourMap = {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80};
    iw::TgaOptions fifteen;
    fifteen.bits = 15;
    fifteen.alphaBits = 0;
    fifteen.rightToLeft = true;
    return {
        iw::Dds(D3DFMT_A2B10G10R10, 2, 1, std::vector<uint8_t>(8, 0xC3)),
        iw::Dds(D3DFMT_A8R8G8B8, 2, 2, std::vector<uint8_t>(4 * (4 + 1 + 1 + 1), 0x1E), unflaggedMips),
        iw::Dds(D3DFMT_UNKNOWN, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, luminanceAlpha8),
        iw::Tga(3, 2, {0x82, 2, 0x02, 3, 4, 2}, mapped16),
        iw::Tga(2, 2, {0x1F, 0x7C, 0xE0, 0x03, 0x00, 0x80, 0xFF, 0x7F}, fifteen),
        iw::Dds(D3DFMT_A8R8G8B8, 4, 2, std::vector<uint8_t>(4 * 2 * 4 + 2 * 4 + 4, 0x33), mips),
        iw::Dds(D3DFMT_DXT1, 8, 4, std::vector<uint8_t>(16, 0x5A)),
        iw::Dds(D3DFMT_DXT5, 4, 4, std::vector<uint8_t>(16, 0xA5)),
        iw::Dds(D3DFMT_P8, 2, 2, {1, 0, 1, 1}, indexed),
        iw::Dds(D3DFMT_R5G6B5, 3, 3, std::vector<uint8_t>(18, 0x77)),
        iw::Dds(D3DFMT_A16B16G16R16F, 1, 1, std::vector<uint8_t>(8, 0x3C)),
        iw::Tga(3, 2, {0x81, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 1, 2, 3}, rle),
        iw::Tga(2, 2, {1, 2, 3, 4}, grey),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call and kept for the life of the process, since a device per input would
    // be far too slow. The device holds its own reference to the IDirect3D9 object, so that one
    // can be released at once.
    static IDirect3DDevice9* device = [] {
        HWND window = window_testing::CreatePlainWindow("Fuzz", "Fuzz", WS_POPUP, 0, 0, 64, 64);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        IDirect3DDevice9* d = nullptr;
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d);
        d3d->Release();
        return d;
    }();
    // An exact copy, so that a read past the input is caught.
    std::vector<uint8_t> bytes(data, data + size);
    // The results are ignored: refusing a malformed image is a correct answer, and only a crash or
    // a sanitizer report counts.
    D3DXIMAGE_INFO info{};
    D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), &info);
    PALETTEENTRY palette[256];
    // UNKNOWN keeps the file's own format, while the other two force a conversion to 32-bit pixels
    // and to compressed blocks.
    for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, D3DFMT_DXT1}) {
        IDirect3DTexture9* texture = nullptr;
        // Default sizes round up to powers of two, so the 3x3 seed is also rescaled to 4x4.
        // Releasing inside the loop keeps textures from piling up over many inputs.
        if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()),
                                                          D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, format,
                                                          D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xFF000000,
                                                          nullptr, palette, &texture)))
            texture->Release();
    }
    return 0;
}
