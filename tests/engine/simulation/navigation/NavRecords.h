#pragma once
// Navshape records written as the bigfile holds them, for the loader's
// tests and its fuzz target.
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace navrecords {

// A record writer for the tests.
struct Record {
    std::vector<uint32_t> keys;
    ByteWriter payload;

    void Key(uint32_t k) { keys.push_back(k); }
    void Corner(uint16_t value, uint16_t id, uint32_t objectKey, float version, uint32_t word = 0) {
        payload.u16(value);
        payload.u16(id);
        Key(objectKey);
        payload.u32(0);
        payload.f32(version);
        if (version > 0 && version < 4) {
            for (int i = 0; i < 36; ++i) payload.u8(0);
            for (int list = 0; list < 3; ++list) {
                payload.u32(list == 1 ? 1 : 0);
                if (list == 1) {
                    if (version == 1.0f) Key(0x77);
                    else if (version >= 2) payload.u32(0);
                    for (int i = 0; i < 29; ++i) payload.u8(0);
                }
            }
        }
        if (version >= 3) payload.u32(word);
    }
    // A contour set: one square contour of side `size`, no tags.
    void Square(float size) {
        payload.u16(4);
        const float p[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
        for (auto& q : p) {
            payload.f32(q[0]);
            payload.f32(q[1]);
            payload.f32(0);
        }
        payload.u16(1);
        payload.u16(4);
        payload.u16(0);
        for (int i = 0; i < 4; ++i) {
            payload.f32(0);
            payload.f32(1);
            payload.f32(3);  // the point's tag
        }
        payload.u8(0);
        payload.u8(0);
    }
    std::vector<uint8_t> Bytes() const {
        ByteWriter w;
        w.u32(static_cast<uint32_t>(keys.size()));
        for (uint32_t k : keys) w.u32(k);
        std::vector<uint8_t> out = w.take();
        const std::vector<uint8_t>& body = payload.bytes();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

// A navshape with two corners, one loaded record, one-byte flags 0x63 and a
// network: one listed navshape, a 10 x 10 square outline, one subnavshape edge.
inline Record NavshapeWithNetwork(uint8_t flagsLow = 0x63, int edges = 1) {
    Record r;
    r.payload.u16(1);  // loaded records
    r.payload.u16(2);  // corners
    r.Key(0x30);
    r.Corner(0x2001, 0, 0x41, 3.0f, 0xABCD);
    r.Corner(0x0002, 0xFFFF, 0x42, 2.0f);
    r.payload.u8(flagsLow);
    if (flagsLow & 0x80) r.payload.u8(0);
    if (flagsLow & 0x80) r.payload.u16(0x1234);
    else r.payload.u8(0x12);
    r.payload.u32(0);
    // Network data.
    r.Key(0x99);  // skipped
    r.payload.u16(0x0005);
    r.payload.u16(1);
    r.Key(0x50);
    r.Square(10);
    r.payload.f32(-1.0f);
    r.payload.f32(3.0f);
    r.payload.u16(static_cast<uint16_t>(edges));
    for (int e = 0; e < edges; ++e) {
        r.payload.u16(0);
        r.payload.u16(1);
        r.payload.u16(2);
        r.payload.u16(3);
        r.payload.u16(4);
        for (int i = 0; i < 6; ++i) r.payload.f32(float(i));
        r.Key(0x60);
        r.Key(0x61);
        r.Key(0x62);
    }
    r.payload.u32(0xFFFFFF);  // type mask
    r.payload.u16(16);        // type
    return r;
}

}  // namespace navrecords
