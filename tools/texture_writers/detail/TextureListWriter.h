#pragma once
// Writer of texture-list resources (type 21267): the texture keys go into the
// entry's key list; the payload is an 8-byte header and 4 bytes per texture,
// which the engine passes over. Damaged variants for the tests and the fuzz
// seeds change the counts on either side.
#include <cstdint>
#include <vector>

namespace texwriters {

constexpr uint16_t kTypeTextureList = 21267;

struct TextureList {
    std::vector<uint32_t> keys;
    // Items written in the payload; -1 writes one per key.
    int32_t items = -1;
    // Header bytes written (8 in a well-formed list).
    uint32_t headerBytes = 8;
};

// The payload: header, then the items (both zero-filled, as the engine
// does not read them).
std::vector<uint8_t> writeTextureListPayload(const TextureList& list);
// A whole entry as the engine reads it: key count, keys, payload.
std::vector<uint8_t> writeTextureListEntry(const TextureList& list);

}  // namespace texwriters
