// A texture resource from any bytes, read through the load cursor twice in
// a row (as a pack of textures is), then released.
#include <cstring>
#include <vector>

#include "engine/rendering/materials/detail/MAT_Texture.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/rendering/materials/fuzz/FuzzTextureDevice.h"
#include "tests/kit/FuzzKit.h"
#include "tools/texture_writers/TextureWriter.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    namespace tw = texwriters;
    std::vector<std::vector<uint8_t>> seeds;
    struct Shape {
        uint8_t formatClass;
        uint16_t width, height;
        uint8_t levels;
    } shapes[] = {{5, 16, 16, 2}, {13, 16, 8, 1}, {12, 16, 16, 2}, {15, 16, 16, 2}, {2, 192, 192, 1}};
    for (const Shape& s : shapes) {
        for (tw::Packing packing : {tw::Packing::Plain, tw::Packing::Stream, tw::Packing::Chunks}) {
            tw::Texture t;
            t.width = s.width;
            t.height = s.height;
            t.levels = s.levels;
            t.formatClass = s.formatClass;
            t.packing = packing;
            t.chunkKind = s.width == 16 ? 2 : 1;
            t.levelData = tw::patternLevels(s.formatClass, s.width, s.height, s.levels);
            if (s.formatClass == 13) t.palette = tw::patternPalette();
            seeds.push_back(tw::writeTexture(t));
        }
    }
    tw::Texture t;
    t.width = t.height = 16;
    t.levels = 2;
    t.packing = tw::Packing::Chunks;
    t.levelData = tw::patternLevels(5, 16, 16, 2);
    for (tw::Damage d : {tw::Damage::WrongMagic, tw::Damage::Kind3, tw::Damage::OversizeChunk, tw::Damage::WrongTotal,
                         tw::Damage::PackedPastEnd, tw::Damage::CorruptData, tw::Damage::NoChunks}) {
        t.damage = d;
        seeds.push_back(tw::writeTexture(t));
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzztexturedevice::start();
    static BIG_st_Reader reader;
    std::memset(&reader, 0, sizeof reader);
    BIG_g_pstReader = &reader;
    // An entry of no keys and this payload, in a block of its own size so
    // that the sanitizer sees any read past it.
    ByteWriter w;
    w.u32(0);
    w.bytes(data, size);
    std::vector<uint8_t> entry = w.take();
    if (BIG_fn_bSetCursors(&reader, entry.data(), static_cast<uint32_t>(entry.size()))) {
        for (int i = 0; i < 2; ++i)
            if (MAT_cl_Texture* texture = MAT_fn_pstTextureFromStream(static_cast<uint32_t>(size)))
                MAT_fn_vReleaseTexture(texture);
    }
    BIG_g_pstReader = nullptr;
    return 0;
}
