#pragma once
// Writer of effect resource records (type 19672), the mirror of their
// loader: the key list, then version, flags, component count and the
// component records in the form of the version (a position and a direction
// up to version 3, a full offset matrix from version 4; option byte and
// event masks from version 1; the extra value from version 3). Components
// of kinds 0 and 3 carry no stored payload; the others carry the bytes of
// their payload's own writer (a component given none is refused by the
// loader). Tests cut the bytes to build damaged records.
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace effectwriters {

constexpr uint16_t kEffectResourceType = 19672;

struct EffectComponent {
    uint32_t kind = 3;
    uint32_t id = 0;
    // Versions up to 3.
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
    // Version 4 on: rows x, y, z, translation.
    float offset[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}};
    float scale[3] = {1, 1, 1};
    uint8_t option = 0;             // version 1 on
    uint32_t startEvents = 0, stopEvents = 0;
    int32_t extra = -1;             // version 3 on
    // The stored payload that follows (kind 1: a parameter record, see
    // EffectParamsWriter); empty for kinds without one.
    std::vector<uint8_t> payload;
};

struct EffectResource {
    uint32_t version = 7;
    uint16_t flags = 0;
    std::vector<uint32_t> keys;
    std::vector<EffectComponent> components;
};

// The typed stream alone (what follows the keys).
void writeEffectStream(ByteWriter& w, const EffectResource& resource);
// The whole record: key count, keys, typed stream.
std::vector<uint8_t> effectResourceRecord(const EffectResource& resource);

}  // namespace effectwriters
