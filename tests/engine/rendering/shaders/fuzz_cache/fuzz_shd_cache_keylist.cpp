// The shader cache's key list file on any bytes.
#include "tests/engine/rendering/shaders/fuzz_cache/ShaderCacheFuzz.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<uint8_t> good = shdcachefuzz::List();
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    return {good, cut, {}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return shdcachefuzz::Run(shdcachefuzz::File::List, data, size);
}
