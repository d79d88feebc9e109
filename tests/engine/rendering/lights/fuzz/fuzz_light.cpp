// A light read from any bytes: the first byte gives the number of keys
// (0 to 15) that follow it, the rest is the data stream. Both streams are
// copied into blocks of their exact size, so a read past either end shows.
#include <vector>

#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightRecord.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/light_writers/LightWriter.h"

namespace {

std::vector<uint8_t> Seed(const lightwrite::Light& l) {
    ByteWriter data;
    std::vector<uint32_t> keys;
    lightwrite::write(data, keys, l);
    ByteWriter out;
    out.u8(uint8_t(keys.size()));
    for (uint32_t k : keys) out.u32(k);
    out.bytes(data.bytes().data(), data.size());
    return out.take();
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t version = 0; version <= 12; ++version) {
        for (uint8_t kind = 1; kind <= 4; ++kind) {
            lightwrite::Light l;
            l.kind = kind;
            l.version = version;
            l.flags = kind == 3 ? 0x4801 : 0x0821;
            l.extraWord = 1;
            l.dayKeyMask = version % 2 ? 0x0181 : 0;
            if (version == 12) l.linkedObjects = {1, 2};
            seeds.push_back(Seed(l));
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t keyBytes = size_t(data[0] % 16) * 4;
    const size_t taken = 1 + keyBytes < size ? 1 + keyBytes : size;
    const std::vector<uint8_t> keys(data + 1, data + taken);
    const std::vector<uint8_t> body(data + taken, data + size);
    ByteReader keyReader(keys.data(), keys.size());
    ByteReader dataReader(body.data(), body.size());
    MATH_st_Matrix matrix = MATH_g_stIdentityMatrix;
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    light->m_pstMatrix = &matrix;
    if (LIG_fn_bReadLight(light, dataReader, keyReader)) {
        // What a read light goes through next: its update and its day keys.
        LIG_fn_vUpdateLight(light);
        LIG_fn_vEvaluateDayKeys(light, 0.3f, 0.0f, 24.0f);
        GEO_st_Box box;
        LIG_fn_vComputeLightBoundsOwn(light, &box);
    }
    LIG_fn_vDestroyLight(light);
    LIG_fn_vCloseLightTable();
    return 0;
}
