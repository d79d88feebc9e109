/*
 * Builds the stored byte form of animation curves, animations, animation sets and lists, and
 * action banks. Small helpers write integers and floats low byte first, the data builders turn
 * keys or samples into plain byte runs, and curve puts a header in front of such a run. The
 * finished curve records then go into the channels that animationBody writes. The builders share
 * no state and return new byte vectors. Counts and sizes are narrowed to their stored width, so
 * callers keep them within it.
 */
#include "tools/anim_writers/AnimWriters.h"

#include <cmath>
#include <cstring>

namespace animwrite {

namespace {

// Shifting makes the order independent of the host: 0x1234 is written as 34 12.
void put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies the float's bits unchanged, so 1.0f, which is 0x3F800000, becomes 00 00 80 3F.
void putFloat(Bytes& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

// The size covers the data alone, without the four header bytes, and has to stay at or below
// 65535.
Bytes curve(uint16_t kind, const Bytes& data) {
    Bytes out;
    put16(out, kind);
    put16(out, static_cast<uint16_t>(data.size()));
    append(out, data);
    return out;
}

// A key takes 7 bytes plus 4 for each stored tangent, so 7, 11 or 15. The back-link in the next
// key's flag byte tells how far back the previous key starts.
Bytes hermiteData(const std::vector<HermiteKey>& keys) {
    Bytes out;
    uint32_t previous = 0;
    for (const HermiteKey& k : keys) {
        const uint32_t stored = (k.inMode == 0) + (k.outMode == 0);
        // From the low bits up: previous key's tangent count, own count, out mode, in mode, two
        // bits each. A first key with in mode 0 and out mode 1 gives 0x14; a following key with
        // both modes 0 gives 0x09.
        out.push_back(static_cast<uint8_t>(previous | (stored << 2) | ((k.outMode & 3u) << 4) | ((k.inMode & 3u) << 6)));
        put16(out, k.frame);
        putFloat(out, k.value);
        if (k.inMode == 0) putFloat(out, k.inTangent);
        if (k.outMode == 0) putFloat(out, k.outTangent);
        previous = stored;
    }
    return out;
}

Bytes floats(const std::vector<float>& values) {
    Bytes out;
    for (float v : values) putFloat(out, v);
    return out;
}

// Eight bytes per key: the zero after the frame puts the value at offset 4.
Bytes linearFloatData(const std::vector<std::pair<uint16_t, float>>& keys) {
    Bytes out;
    for (const auto& [frame, value] : keys) {
        put16(out, frame);
        put16(out, 0);
        putFloat(out, value);
    }
    return out;
}

// Sixteen bytes per key, with the vector at offset 4.
Bytes linearVectorData(const std::vector<std::pair<uint16_t, MATH_st_Vector>>& keys) {
    Bytes out;
    for (const auto& [frame, v] : keys) {
        put16(out, frame);
        put16(out, 0);
        append(out, vectors({v}));
    }
    return out;
}

// Members are written one by one, so padding in the memory layout cannot reach the output.
Bytes vectors(const std::vector<MATH_st_Vector>& values) {
    Bytes out;
    for (const MATH_st_Vector& v : values) append(out, floats({v.x, v.y, v.z}));
    return out;
}

Bytes quaternions(const std::vector<MATH_st_Quaternion>& values) {
    Bytes out;
    for (const MATH_st_Quaternion& q : values) append(out, floats({q.x, q.y, q.z, q.w}));
    return out;
}

// Kind 9 uses 17-bit fields, with the dropped index at bit 51 and the frame at bit 53. Other kinds
// use 20-bit fields with the index at bit 60, and ignore the frame. The first field is the highest
// of the three. Masking keeps an oversized value out of its neighbours, so frame 2048 is stored as
// 0.
uint64_t packFields(uint32_t kind, uint32_t dropped, uint32_t first, uint32_t second, uint32_t third, uint32_t frame) {
    const bool keyed = kind == 9;
    const uint32_t width = keyed ? 17 : 20;
    const uint64_t mask = (uint64_t{1} << width) - 1;
    uint64_t v = (uint64_t{first} & mask) << (2 * width) | (uint64_t{second} & mask) << width | (uint64_t{third} & mask);
    v |= uint64_t{dropped & 3u} << (keyed ? 51 : 60);
    if (keyed) v |= uint64_t{frame & 0x7FFu} << 53;
    return v;
}

// Expects a unit quaternion. The three smaller components then lie within 1/sqrt(2), and scaling
// by sqrt(2) uses the full field. With kind 9, a component of 0.5 becomes 46340. On a tie the
// first of the largest components is dropped.
uint64_t packRotation(const MATH_st_Quaternion& q, uint32_t kind, uint32_t frame) {
    float c[4] = {q.x, q.y, q.z, q.w};
    uint32_t dropped = 0;
    for (uint32_t i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[dropped])) dropped = i;
    // The dropped component's sign is not stored, so it must not be negative.
    if (c[dropped] < 0.0f)
        for (float& x : c) x = -x;
    const bool keyed = kind == 9;
    const double maxMagnitude = keyed ? 65535.0 : 524287.0;
    const uint32_t signBit = keyed ? 1u << 16 : 1u << 19;
    uint32_t fields[3];
    for (uint32_t i = 0, k = 0; i < 4; ++i) {
        if (i == dropped) continue;
        double m = std::round(std::fabs(static_cast<double>(c[i])) * std::sqrt(2.0) * maxMagnitude);
        // One step beyond the maximum would land on the sign bit, which a quaternion slightly
        // longer than unit length could reach.
        if (m > maxMagnitude) m = maxMagnitude;
        fields[k++] = static_cast<uint32_t>(m) | (c[i] < 0.0f ? signBit : 0u);
    }
    return packFields(kind, dropped, fields[0], fields[1], fields[2], frame);
}

// This is not a plain 64-bit little-endian write: 0x0102030405060708 comes out as 04 03 02 01 08
// 07 06 05.
Bytes packedBytes(uint64_t value) {
    Bytes out;
    put32(out, static_cast<uint32_t>(value >> 32));
    put32(out, static_cast<uint32_t>(value));
    return out;
}

// Samples carry no frame; their order is all that places them.
Bytes packedSamples(const std::vector<MATH_st_Quaternion>& values) {
    Bytes out;
    for (const MATH_st_Quaternion& q : values) append(out, packedBytes(packRotation(q, 10)));
    return out;
}

Bytes packedKeys(const std::vector<std::pair<uint16_t, MATH_st_Quaternion>>& keys) {
    Bytes out;
    for (const auto& [frame, q] : keys) append(out, packedBytes(packRotation(q, 9, frame)));
    return out;
}

// For the extension block, set bit 2 in both flags and extensionFlags: the first writes the
// extension word, and the second adds the block after the tracks.
Bytes animationBody(const Animation& a) {
    Bytes out;
    out.push_back(a.flags);
    out.push_back(static_cast<uint8_t>(a.tracks.size()));
    put16(out, a.length);
    if (a.flags & 4) {
        putFloat(out, a.rate);
        put32(out, a.extensionFlags);
    }
    for (const Track& t : a.tracks) {
        put32(out, t.id);
        out.push_back(t.kind);
        out.push_back(static_cast<uint8_t>(t.channels.size()));
        for (const Channel& c : t.channels) {
            put32(out, c.id);
            // An empty channel still takes its four header bytes, so the next channel starts where
            // a reader expects it.
            if (c.curve.empty()) {
                put16(out, 0);
                put16(out, 0);
            } else {
                append(out, c.curve);
            }
        }
    }
    if (a.extensionFlags & 4) {
        put16(out, static_cast<uint16_t>(a.extensionEntries.size()));
        for (const auto& [value, word] : a.extensionEntries) {
            putFloat(out, value);
            put16(out, word);
        }
        for (float f : a.matrix) putFloat(out, f);
    }
    return out;
}

// The mask goes in without a length of its own. Two entries with a one-word mask make 8 + 4 + 8 =
// 20 bytes.
Bytes animSetBody(uint8_t setByte, const Bytes& mask, const std::vector<SetEntry>& entries) {
    Bytes out;
    out.push_back(static_cast<uint8_t>(entries.size()));
    out.push_back(setByte);
    out.insert(out.end(), 6, 0);
    append(out, mask);
    for (const SetEntry& e : entries) {
        out.push_back(e.repeat);
        out.push_back(e.rate);
        out.push_back(e.next);
        out.push_back(0);
    }
    return out;
}

Bytes animSetListBody(uint8_t slots, uint8_t defaultSlot, uint16_t firstAction) {
    // The braces make a two-element vector, not a vector of slots copies.
    Bytes out{slots, defaultSlot};
    put16(out, firstAction);
    return out;
}

Bytes maskBlock(const std::vector<uint32_t>& words) {
    Bytes out;
    for (uint32_t word : words) put32(out, word);
    return out;
}

// Like the tree form it opens with four bytes, but the last is 0 where the tree form has 0x80.
Bytes actionBankFlatBody(uint8_t keys) { return Bytes{keys, 0, 0, 0}; }

namespace {
void putName(Bytes& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}
// Writes a node before its children, depth first. The kind decides which fields appear, so a name
// set on a kind 2 node is left out.
void putBankNode(Bytes& out, const BankNode& node) {
    out.push_back(node.kind);
    out.push_back(node.second);
    if (node.kind == 1 || node.kind == 3 || node.kind == 4) putName(out, node.name);
    if (node.kind == 3 || node.kind == 4) out.push_back(node.parameter);
    out.push_back(static_cast<uint8_t>(node.children.size()));
    for (const BankNode& child : node.children) putBankNode(out, child);
}
}  // namespace

// The root counts too. A kind 1 root with two childless kind 2 children gives 2.
uint16_t bankLeafCount(const BankNode& node) {
    uint16_t count = node.kind == 2 ? 1 : 0;
    for (const BankNode& child : node.children) count = static_cast<uint16_t>(count + bankLeafCount(child));
    return count;
}

Bytes actionBankTreeBody(const std::vector<BankGroup>& groups, const BankNode& root, uint16_t loads) {
    // The braces make one zero byte, not an empty vector.
    Bytes out{0};
    put16(out, loads);
    out.push_back(0x80);
    out.push_back(static_cast<uint8_t>(groups.size()));
    for (const BankGroup& g : groups) {
        putName(out, g.name);
        out.push_back(static_cast<uint8_t>(g.names.size()));
        for (const std::string& n : g.names) putName(out, n);
    }
    putBankNode(out, root);
    return out;
}

}  // namespace animwrite
