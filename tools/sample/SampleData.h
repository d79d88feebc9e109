#pragma once
// The sample data the engine program runs on, shared by the sample builder
// and the tests that run the engine on it.
#include <cstdint>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace sample {

constexpr uint32_t kDefaultWorldKey = 0x00100000;
constexpr uint32_t kSecondWorldKey = 0x00100100;
// Frames each world runs before its walker asks for the other one.
constexpr uint32_t kFramesPerWorld = 40;

// Every record of the sample bigfile, in the order they are written.
std::vector<bigbuild::Entry> entries();
// The sample bigfile's bytes.
std::vector<uint8_t> bigfile();

}  // namespace sample
