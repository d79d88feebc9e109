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
