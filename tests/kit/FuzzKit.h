#pragma once
// Interface between a fuzz target and the drivers of tests/kit. The one kit
// without a namespace: both names are link-level entry points, libFuzzer's
// and the seed hook the drivers reference weakly.
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A target may define this (weakly referenced) to give its seed inputs.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds();

// The input read byte by byte, zeros past its end.
struct FuzzReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Four bytes, the first the lowest.
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t(byte()) << (8 * i);
        return w;
    }
};
