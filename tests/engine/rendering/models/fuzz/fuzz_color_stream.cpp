// A vertex colour stream record from any bytes: refused, or a buffer of
// four bytes per value that is released.
#include <cstdlib>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/model_writers/ModelWriter.h"

namespace {

// Feeds arbitrary bytes to the colour stream loader through one bigfile entry. The first input
// starts the loader and opens the bigfile; later inputs reuse the entry index kept here. While the
// index is negative, a run ends before it loads anything.
int32_t g_lFuzzStreamEntry = -1;

bigbuild::Entry FuzzStreamEntry(const std::vector<uint8_t>& payload) {
    bigbuild::Entry e;
    e.key = 0x23299;
    e.type = modelwriters::kColorStreamType;
    e.payload = payload;
    return e;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    return {bigbuild::entryData(FuzzStreamEntry(modelwriters::writeColorStreamData({1, 2, 3}))),
            bigbuild::entryData(FuzzStreamEntry(modelwriters::writeColorStreamData({}))),
            bigbuild::entryData(FuzzStreamEntry(modelwriters::writeColorStreamData({1}, 9)))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!LOA_g_pstLoader) {
        bigfilekit::startFuzzLoader();
        // The entry's own two-byte payload is not what gets tested: each input's bytes are handed
        // to the loader for this entry.
        g_lFuzzStreamEntry = bigfilekit::openFuzzBigfile("stream", {FuzzStreamEntry({0, 0})}, 0x23299);
    }
    if (g_lFuzzStreamEntry < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    auto* h = static_cast<GDRV_st_BufferHandle*>(
        bigfilekit::loadHandedOver(GRO_fn_lLoadColorStream, g_lFuzzStreamEntry, bytes.data(), bytes.size()));
    if (h) {
        // Aborting is how the fuzzer learns that an accepted record broke the rule.
        if (h->m_ulByteSize % 4 != 0) std::abort();
        GDRV_fn_vReleaseVertexBuffer(h);
    }
    return 0;
}
