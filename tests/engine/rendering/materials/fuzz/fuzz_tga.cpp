// A TGA file from any bytes, read into a texture and released.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/rendering/materials/detail/MAT_Tga.h"
#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/engine/rendering/materials/fuzz/FuzzTextureDevice.h"
#include "tests/kit/FuzzKit.h"

// Writes each input to a temporary file, since the loader takes a path, and releases the texture
// if one comes back. The seeds are 4 x 4 images that vary the y origin, depth and descriptor, with
// a 16-bit depth among them.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    struct Shape {
        uint16_t y;
        uint8_t depth, descriptor;
    } shapes[] = {{0, 32, 8}, {3, 32, 8}, {3, 24, 0}, {0, 24, 0}, {1, 32, 0}, {0, 16, 0}};
    for (const Shape& s : shapes) {
        ByteWriter w;
        w.zeros(2);
        w.u8(2);
        w.zeros(5);
        w.u16(0);
        w.u16(s.y);
        w.u16(4);
        w.u16(4);
        w.u8(s.depth);
        w.u8(s.descriptor);
        // Sixteen pixels of depth / 8 bytes each, so 48 bytes at 24 bits; the cast wraps values
        // past 255.
        for (uint32_t i = 0; i < 16u * s.depth / 8; ++i) w.u8(static_cast<uint8_t>(i * 13));
        seeds.push_back(w.take());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzztexturedevice::start();
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kolm-fuzz-tga-" + std::to_string(std::random_device()()) + ".tga"))
            .string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        // An empty input may come with a null pointer, so fwrite is skipped; the file is still
        // created, and the loader gets one of zero bytes.
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (MAT_cl_Texture* texture = MAT_fn_pstLoadTga(path.c_str())) MAT_fn_vReleaseTexture(texture);
    std::remove(path.c_str());
    return 0;
}
