// A time-of-day environment read from any bytes (copied into a block of its
// exact size), then evaluated and blended as the renderer does.
#include <vector>

#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/FuzzKit.h"
#include "tools/light_writers/LightWriter.h"

// Writes one seed for each record version from 0 to 4, all with the same flags and masks, so
// mutation starts from every one of these layouts. Each input is then read, evaluated and blended
// without a check on how far the read got, so a cut-off record goes through the later steps too.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t version = 0; version <= 4; ++version) {
        lightwrite::Environment e;
        e.version = version;
        e.fogFlags = 0x09;
        e.colourMasks = {0x81, 0x8001, 0x1};
        e.maskE = 0x11;
        ByteWriter w;
        lightwrite::write(w, e);
        seeds.push_back(w.take());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    ByteReader reader(bytes.data(), bytes.size());
    GDRV_st_Environment* e = GDRV_fn_pstCreateEnvironment();
    uint8_t version = 0;
    GDRV_fn_vReadEnvironment(e, &reader, &version);
    GDRV_fn_vEvaluateDayTime(e, 0.45f);
    GDRV_st_Environment* other = GDRV_fn_pstCreateEnvironment();
    // The fresh environment is passed twice, so the blend also runs with its result aliasing an
    // input.
    GDRV_fn_vLerpEnvironment(other, other, e, 0.5f);
    GDRV_fn_vDestroyEnvironment(other);
    GDRV_fn_vDestroyEnvironment(e);
    return 0;
}
