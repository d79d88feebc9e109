#pragma once
// Builders of animation curves as they are stored: a 16-bit kind, a 16-bit
// data size, then the keys or samples, little-endian and unaligned.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/math/MATH.h"

namespace animwrite {

using Bytes = std::vector<uint8_t>;

// A whole curve record (header and data) of the kind.
Bytes curve(uint16_t kind, const Bytes& data);

// One Hermite key. Modes: 0 stored, 1 flat, 2 linear, 3 smooth; a tangent is
// written exactly when its mode is 0. previousTangents is the number of
// tangents the previous key stored (its back-link).
struct HermiteKey {
    uint16_t frame;
    float value;
    uint8_t inMode = 1, outMode = 1;
    float inTangent = 0.0f, outTangent = 0.0f;
};
// The keys back to back with their flag bytes and back-links worked out.
Bytes hermiteData(const std::vector<HermiteKey>& keys);

Bytes floats(const std::vector<float>& values);
// Linear keys: {frame, value} of kind 7, {frame, vector} of kind 8.
Bytes linearFloatData(const std::vector<std::pair<uint16_t, float>>& keys);
Bytes linearVectorData(const std::vector<std::pair<uint16_t, MATH_st_Vector>>& keys);
Bytes vectors(const std::vector<MATH_st_Vector>& values);
Bytes quaternions(const std::vector<MATH_st_Quaternion>& values);

// Packed rotations. The encoder drops the largest component (the quaternion
// is negated first when that component is negative, so it stays the same
// rotation) and rounds the others to the kind's fixed point.
uint64_t packRotation(const MATH_st_Quaternion& q, uint32_t kind, uint32_t frame = 0);
// A packed value from raw fields: dropped index, three sign-and-magnitude
// fields (sign in the field's top bit), and for kind 9 the frame.
uint64_t packFields(uint32_t kind, uint32_t dropped, uint32_t first, uint32_t second, uint32_t third,
                    uint32_t frame = 0);
// Eight bytes of a packed value: the high word first, each word little-endian.
Bytes packedBytes(uint64_t value);
Bytes packedSamples(const std::vector<MATH_st_Quaternion>& values);
Bytes packedKeys(const std::vector<std::pair<uint16_t, MATH_st_Quaternion>>& keys);

// ---- Animations (type 0x5C9) -------------------------------------------------------------------
struct Channel {
    uint32_t id;
    Bytes curve;  // a whole curve record (kind, size, data); empty: a channel of size 0 and kind 0
};
struct Track {
    uint32_t id;
    uint8_t kind;
    std::vector<Channel> channels;
};
struct Animation {
    uint8_t flags = 0;  // bit 2: rate and extension flags follow
    uint16_t length = 1;
    float rate = 30.0f;
    uint32_t extensionFlags = 0;  // bit 2: the extension block follows the tracks
    std::vector<Track> tracks;
    std::vector<std::pair<float, uint16_t>> extensionEntries;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// The body as the loader reads it after the key table.
Bytes animationBody(const Animation& animation);

// ---- Sets (0x474) and lists (0x462) ------------------------------------------------------------
struct SetEntry {
    uint8_t repeat = 1, rate = 1, next = 0xFF;
};
// The body after the key table (one key per entry, written by the caller):
// count, set byte, six ignored bytes, the mask block, the entries.
Bytes animSetBody(uint8_t setByte, const Bytes& mask, const std::vector<SetEntry>& entries);
// The 4-byte body of a list (one key per slot).
Bytes animSetListBody(uint8_t slots, uint8_t defaultSlot, uint16_t firstAction);
// Mask words as a mask block.
Bytes maskBlock(const std::vector<uint32_t>& words);

// ---- Action banks (0x44C) ------------------------------------------------------------------------
struct BankNode {
    uint8_t kind = 1;
    uint8_t second = 0;
    uint8_t parameter = 0;  // kinds 3 and 4
    std::string name;       // kinds 1, 3 and 4
    std::vector<BankNode> children;
};
struct BankGroup {
    std::string name;
    std::vector<std::string> names;
};
// The flat form: A leaves taken from the first A keys.
Bytes actionBankFlatBody(uint8_t keys);
// The tree form; loads is the header's count of list loads (the number of
// kind-2 nodes unless a test wants it wrong).
Bytes actionBankTreeBody(const std::vector<BankGroup>& groups, const BankNode& root, uint16_t loads);
uint16_t bankLeafCount(const BankNode& node);

}  // namespace animwrite

// The rest of the module's face.
#include "tools/anim_writers/detail/SequenceWriters.h"
