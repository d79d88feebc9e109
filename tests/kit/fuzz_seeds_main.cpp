// With libFuzzer, a target's seeds are written to a corpus folder on request:
// run the target with KOLM_WRITE_SEEDS=<dir> once, then fuzz with <dir>.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/kit/FuzzKit.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() __attribute__((weak));

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("KOLM_WRITE_SEEDS");
    if (!dir || !KolmFuzzSeeds) return 0;
    int n = 0;
    for (const auto& seed : KolmFuzzSeeds()) {
        std::string path = std::string(dir) + "/seed" + std::to_string(n++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
    }
    return 0;
}
