#pragma once
// The particle shader variants every build must compile: no feature, each
// feature alone and every pair of features, the cube maps (bits 3 and 4,
// values 1 to 3) counting as one feature.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace particlekeys {

inline std::vector<uint32_t> twoFeatureKeys() {
    const uint32_t bits[] = {1u << 26, 1u << 27, 1u << 28, 1u << 2, 1u << 1, 1u << 0,
                             1u << 5,  1u << 6,  1u << 7,  1u << 8, 1u << 24, 1u << 9};
    const uint32_t cubes[] = {1u << 3, 2u << 3, 3u << 3};
    std::vector<uint32_t> keys{0};
    for (uint32_t c : cubes) keys.push_back(c);
    for (std::size_t i = 0; i < std::size(bits); ++i) {
        keys.push_back(bits[i]);
        for (uint32_t c : cubes) keys.push_back(bits[i] | c);
        for (std::size_t j = i + 1; j < std::size(bits); ++j) keys.push_back(bits[i] | bits[j]);
    }
    return keys;
}

}  // namespace particlekeys
