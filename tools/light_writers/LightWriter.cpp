/*
 * Serialises lights and time-of-day environments in the layout of the version each one carries. A
 * light is split in two: plain values go to the byte stream, while references to other resources
 * are appended to a caller-owned key list, whose order matters as much as that of the bytes. An
 * environment uses the byte stream alone, and its size depends only on its version, so it can be
 * computed without writing one.
 */
#include "tools/light_writers/LightWriter.h"

#include "platform/d3d9/d3d9_api.h"

namespace lightwrite {

namespace {
void half(ByteWriter& w, float f) {
    D3DXFLOAT16 h{};
    D3DXFloat32To16Array(&h, &f, 1);
    w.u16(h.value);
}
}  // namespace

void write(ByteWriter& w, std::vector<uint32_t>& keys, const Light& l) {
    const uint8_t v = l.version;
    w.u8(l.kind);
    w.u8(v);
    w.u16(l.flags);
    if (v == 5) w.u16(l.extraWord);
    w.u8(l.shadowMode);
    w.u32(l.colour);
    w.f32(l.intensity);
    // The distance is nested under the bias: flag 0x4000 without 0x0800 writes nothing.
    if (v >= 1 && (l.flags & 0x0800)) {
        w.f32(l.shadowBias);
        if (v >= 2 && (l.flags & 0x4000)) w.u16(l.shadowDistance);
    }
    if (l.kind == 1 || l.kind == 2 || l.kind == 4) {
        // Version 0 stores these values in two bytes each instead of four. The second range
        // bypasses this helper because it exists only from version 7, where floats are always full
        // size.
        auto value = [&](float f) { v == 0 ? half(w, f) : w.f32(f); };
        value(l.farRange);
        if (v >= 7) w.f32(l.secondRange);
        value(l.nearRange);
        if (l.kind == 2) {
            value(l.innerAngle);
            value(l.outerAngle);
        }
    }
    if (v >= 5) {
        for (float f : l.shadowFades) w.f32(f);
        for (float f : l.lightFades) w.f32(f);
    }
    if (v >= 10) {
        w.u32(l.dayKeyMask);
        for (const DayKey& k : l.dayKeys) {
            w.f32(k.intensity);
            w.f32(k.nearRange);
            w.f32(k.farRange);
            w.f32(k.secondRange);
            if (v == 10) {
                // Version 10 keeps only the middle row, elements 3 to 5, making a day key 48 bytes
                // instead of 72.
                for (int i = 3; i < 6; ++i) w.f32(k.rows[i]);
            } else {
                for (float f : k.rows) w.f32(f);
            }
            for (float f : k.colour) w.f32(f);
            w.u32(k.flags);
        }
    }
    if (v >= 8) w.u16(l.version8Word);
    if (v >= 4 && l.kind == 4) {
        w.f32(l.cubeMap.parameter1);
        w.i32(l.cubeMap.parameter2);
        for (float f : l.cubeMap.parameters3To9) w.f32(f);
        w.u32(l.cubeMap.state);
        if (v >= 9) w.u32(l.cubeMap.cubeMapParameter);
    }
    // Keys carry no labels, so a reader identifies them by position: cube-map set, curve, object,
    // then the linked objects. Unset keys are still pushed to hold their place.
    if (v >= 4) keys.push_back(l.cubeMapSetKey);
    if (v >= 3) keys.push_back(l.curveKey);
    if (v >= 8) keys.push_back(l.objectKey);
    if (v >= 12) {
        // The count goes to the stream while the ids go to the key list, so both must be read
        // together.
        w.u16(uint16_t(l.linkedObjects.size()));
        keys.insert(keys.end(), l.linkedObjects.begin(), l.linkedObjects.end());
    }
}

size_t environmentBytes(uint8_t version) {
    size_t n = 1 + (version ? 1 : 0) + 4 * 4 + 12 + 72;
    // One key is 48 bytes of colours, 12 of intensities and 17 of fog, 77 in all; version 2 adds
    // three floats (89) and version 3 one more (93). Version 4 totals 102 + 16 + 16 * 93 + 12 =
    // 1618. Any change to the environment writer must be matched here.
    if (version >= 1) n += 16 + 16 * size_t(version == 1 ? 77 : version == 2 ? 89 : 93);
    if (version >= 2) n += 4;
    if (version >= 3) n += 4;
    if (version >= 4) n += 4;
    return n;
}

void write(ByteWriter& w, const Environment& e) {
    const uint8_t v = e.version;
    // Bit 2 announces the version byte, so the caller's setting is overridden: fogFlags of 5 is
    // stored as 1 in version 0, and 1 as 5 from version 1.
    w.u8(v ? uint8_t(e.fogFlags | 0x4) : uint8_t(e.fogFlags & ~0x4));
    if (v) w.u8(v);
    w.u32(e.fogColour);
    w.f32(e.fogDensity);
    w.f32(e.fogStart);
    w.f32(e.fogColourScale);
    for (float f : e.position) w.f32(f);
    for (const auto& c : e.ambient)
        for (float f : c) w.f32(f);
    if (v >= 1) {
        for (uint32_t m : e.colourMasks) w.u32(m);
        w.u32(e.maskE);
    }
    if (v >= 2) w.u32(e.maskF);
    if (v >= 3) w.u32(e.maskD);
    if (v >= 1) {
        for (const EnvironmentKey& k : e.keys) {
            if (v >= 3) w.f32(k.d);
            for (const auto& c : k.colours)
                for (float f : c) w.f32(f);
            for (float f : k.intensities) w.f32(f);
            w.u8(k.fog.flags);
            w.f32(k.fog.start);
            w.f32(k.fog.colourScale);
            w.f32(k.fog.density);
            w.u32(k.fog.colour);
            if (v >= 2) {
                w.f32(k.f[2]);
                w.f32(k.f[0]);
                w.f32(k.f[1]);
            }
        }
    }
    if (v >= 4) w.f32(e.sky);
}

}  // namespace lightwrite
