// Replays a fuzz target's seeds and a fixed, repeatable series of mutations of
// them (bit flips, byte sets, truncations, extensions, splices), so that the
// ordinary test run exercises every parser of outside data under the
// sanitizers without needing libFuzzer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/kit/FuzzKit.h"

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() __attribute__((weak));

namespace {

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& other, std::mt19937& rng) {
    std::vector<uint8_t> out = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
        case 0:  // flip one bit
            if (!out.empty()) out[rng() % out.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: {  // set a byte to an interesting value
            static const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE};
            if (!out.empty()) out[rng() % out.size()] = values[rng() % sizeof values];
            break;
        }
        case 2: {  // set a 32-bit word to an interesting value
            static const uint32_t words[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
            if (out.size() >= 4) {
                size_t at = rng() % (out.size() - 3);
                uint32_t w = words[rng() % (sizeof words / sizeof words[0])];
                std::memcpy(out.data() + at, &w, 4);
            }
            break;
        }
        case 3:  // truncate
            if (!out.empty()) out.resize(rng() % out.size());
            break;
        case 4:  // extend with random bytes
            for (int i = static_cast<int>(rng() % 16); i > 0; --i) out.push_back(static_cast<uint8_t>(rng()));
            break;
        case 5:  // splice in a piece of another seed
            if (!other.empty() && !out.empty()) {
                size_t from = rng() % other.size();
                size_t n = std::min<size_t>(rng() % 64 + 1, other.size() - from);
                size_t at = rng() % out.size();
                out.resize(std::max(out.size(), at + n));
                std::memcpy(out.data() + at, other.data() + from, n);
            }
            break;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    long mutations = 1000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--mutations=", 12) == 0) mutations = std::strtol(argv[i] + 12, nullptr, 10);

    std::vector<std::vector<uint8_t>> seeds;
    if (KolmFuzzSeeds) seeds = KolmFuzzSeeds();
    seeds.push_back({});  // the empty input is always a case
    for (const auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());

    std::mt19937 rng(12345);
    for (long i = 0; i < mutations; ++i) {
        const auto& seed = seeds[rng() % seeds.size()];
        const auto& other = seeds[rng() % seeds.size()];
        std::vector<uint8_t> input = mutate(seed, other, rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds and %ld mutations ran clean\n", seeds.size(), mutations);
    return 0;
}
