#pragma once
// Writer of the dust emitter stream, the mirror of its reader: an optional
// version byte (version + 2) before the mode, the active times, the loop
// byte, two timed values (a stored curve value, a kind byte and four floats)
// and, from version 1 on, the extra word. Tests cut or patch the bytes to
// build damaged variants.
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace effectwriters {

struct TimedValue {
    // A whole stored curve value (kind word and body); empty: constant 10.0.
    std::vector<uint8_t> curve;
    uint8_t kind = 0;
    float rampStart = 0.0f, rampEnd = 1.0f, valueBefore = 0.0f, valueAfter = 10.0f;
};

struct DustEmitter {
    // 0 writes the version-0 form, whose first byte is the mode (below 3).
    uint32_t version = 0;
    uint8_t mode = 0;
    float activeStart = 0.0f, activeEnd = 10.0f;
    uint8_t loop = 0;
    TimedValue a, b;
    uint32_t extra = 0;  // version 1 on
};

void writeDustEmitter(ByteWriter& w, const DustEmitter& emitter);
std::vector<uint8_t> dustEmitterBytes(const DustEmitter& emitter);

}  // namespace effectwriters
