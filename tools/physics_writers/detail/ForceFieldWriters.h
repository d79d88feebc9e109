#pragma once
// Force-field records (dynamics zones, type 0x40C5) as the engine's loader
// reads them: the key list (its first key the envelope curve), then kind,
// the two words, duration and strength (written as halves) and the kind's
// parameters. Damaged variants for the tests.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace ffwrite {

constexpr uint16_t kDynamicsZoneType = 0x40C5;

struct Field {
    uint8_t kind = 0;                 // 0 uniform, 1 radial, 2 cone, 3 box
    int32_t words[2] = {-1, -1};
    float duration = 1.0f;
    float strength = 1.0f;
    std::vector<float> parameters;    // radial 2, cone 4, box 6, uniform none
    std::vector<uint32_t> keys;       // keys[0]: the curve (0xFFFFFFFF none)
};

// The entry's data: key count, keys, body.
std::vector<uint8_t> forceFieldEntry(const Field& field);
// A dynamics-zone record (type 0x40C5): the field's keys and body.
bigbuild::Entry zoneEntry(uint32_t key, const Field& field);
// The body alone (what follows the key list).
std::vector<uint8_t> forceFieldBody(const Field& field);

struct Damaged {
    std::string what;
    std::vector<uint8_t> bytes;
};
// Every truncation of the entry, an unknown kind, and a key count past the
// entry.
std::vector<Damaged> damagedForceFields(const Field& field);

}  // namespace ffwrite
