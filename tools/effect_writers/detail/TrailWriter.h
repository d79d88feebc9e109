#pragma once
// Writer of ribbon-trail records (the kind-4 payload of an effect
// component), in the form of the effect resource's version: below 6 a
// 16-bit word carries the rank flag, from 6 the flag and drift bytes, from 7
// the rate. The material key goes to the resource's key list.
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace effectwriters {

struct Trail {
    uint32_t version = 7;
    uint32_t colourA = 0x88FFFFFFu, colourB = 0x00FFFFFFu;   // R, G, B, A from the lowest byte
    float intensity = 1.0f;
    float lifetime = 1.0f;
    float rate = 20.0f;                  // version 7
    std::vector<uint32_t> anchors;       // ids of components of the same set
    uint8_t flags = 0;                   // version 6 on; bit 0 is the only one stored before
    uint8_t driftMode = 1;               // version 6 on
    float stopSpeed = 2.0f;
    float spread = 0.0f;
    // With flags bit 7: a word whose bit 0 brings the ramp.
    uint32_t rampWord = 1;
    uint8_t rampMode = 2, key1 = 85, key2 = 170;
    uint32_t keys[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu};
};

void writeTrail(ByteWriter& w, const Trail& t);
std::vector<uint8_t> trailRecord(const Trail& t);

}  // namespace effectwriters
