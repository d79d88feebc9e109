/*
 * Turns a Model into the bytes of a particle-system record for a chosen version. modelData emits a
 * purely positional stream in which version tests decide which fields appear, and PutTable lays
 * out the key tables inside it. modelKeys builds the key list from the same conditions that set
 * the header bits, and modelRecord joins the two parts. A change to the order or to a version test
 * shifts what follows it.
 */
#include "tools/particle_writers/ParticleModelWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace particlewriters {

Table constantTable(float x, float y, float z, float w) {
    Table t;
    t.keys = {Key{x, y, z, w, 0, 0, 6}, Key{x, y, z, w, 0, 1, 10}};
    return t;
}

Table zeroTable() { return constantTable(0, 0, 0, 0); }

namespace {

// A non-zero storedCount replaces the count word but not the keys written: storedCount 5 with two
// keys announces 5 and still gives 12 + 2 * 28 = 68 bytes.
void PutTable(ByteWriter& w, const Table& t) {
    w.u32(t.storedCount ? t.storedCount : uint32_t(t.keys.size()));
    w.u32(t.kind);
    w.u32(t.interpolation);
    for (const Key& k : t.keys) {
        w.f32(k.x);
        w.f32(k.y);
        w.f32(k.z);
        w.f32(k.w);
        w.f32(k.unused);
        w.f32(k.t);
        w.u32(k.flags);
    }
}

}  // namespace

std::vector<uint8_t> tableBytes(const Table& table) {
    ByteWriter w;
    PutTable(w, table);
    return w.bytes();
}

// The member initialiser zeroes the eight vectors, so just the three with other defaults are set
// here.
Model::Model() {
    vectors[5] = {1, 1, 1};
    vectors[6] = {1, 1, 1};
    vectors[7] = {0, 0, 1};
}

// These two conditions must stay equal to the header tests in modelData, or the header bits would
// announce a different number of keys. With forceMaterialBit the list holds kNoKey itself.
std::vector<uint32_t> modelKeys(const Model& m) {
    std::vector<uint32_t> keys;
    if (m.materialKey != kNoKey || m.forceMaterialBit) keys.push_back(m.materialKey);
    if (m.meshKey != kNoKey) keys.push_back(m.meshKey);
    return keys;
}

std::vector<uint8_t> modelData(const Model& m) {
    ByteWriter w;
    const uint32_t v = m.version;
    const bool v7 = v >= 7;
    // Filler word that takes up space in the stream; callers pass v7, so versions below 7 get
    // none.
    auto skip = [&](bool when) {
        if (when) w.u32(0xA5A5A5A5u);
    };
    // The version keeps to the low 20 bits, leaving bits 31 and 30 for the material and mesh keys.
    // Version 28 with a material alone gives 0x8000001C.
    uint32_t header = v & 0xFFFFFu;
    if (m.materialKey != kNoKey || m.forceMaterialBit) header |= 0x80000000u;
    if (m.meshKey != kNoKey) header |= 0x40000000u;
    w.u32(header);
    skip(v7);
    if (v >= 2) {
        w.u32(uint32_t(m.orientRanges.size()));
        for (const auto& r : m.orientRanges)
            for (float f : r) w.f32(f);
    }
    skip(v7);
    PutTable(w, m.sizeMin);
    skip(v7);
    PutTable(w, m.sizeMax);
    if (v >= 10)
        for (float f : m.paramsV10) w.f32(f);
    if (v >= 9) {
        for (float f : m.paramsV9) w.f32(f);
        for (float f : m.quadPivot) w.f32(f);
    }
    if (v >= 24)
        for (float f : m.forceParams) w.f32(f);
    if (v >= 23)
        for (const Lod& lod : m.lods) {
            w.u32(lod.flags);
            for (float f : lod.values) w.f32(f);
        }
    if (v >= 13) {
        for (float f : m.drawPoint) w.f32(f);
        for (float f : m.drawVector) w.f32(f);
        w.f32(m.drawDistanceA);
        w.f32(m.drawDistanceB);
    }
    skip(v7);
    PutTable(w, m.colourMin);
    skip(v7);
    PutTable(w, m.colourMax);
    if (v >= 14) {
        PutTable(w, m.intensityMin);
        PutTable(w, m.intensityMax);
    }
    skip(v7);
    PutTable(w, m.alphaMin);
    skip(v7);
    PutTable(w, m.alphaMax);
    skip(v7);
    PutTable(w, m.axis);
    skip(v7);
    if (v7) {
        w.u32(m.wordAfterReferences);
        if (m.wordAfterReferences == 0xFFFFFFFFu) w.u32(0);
    }
    PutTable(w, m.velocityMin);
    skip(v7);
    PutTable(w, m.velocityMax);
    skip(v7);
    if (v >= 5) {
        PutTable(w, m.accelerationMin);
        skip(v7);
        PutTable(w, m.accelerationMax);
        skip(v7);
    }
    skip(v7);
    // The vectors are stored by component: eight x values, then eight y, then eight z. From
    // version 7 on two fillers close each group, making 3 * (32 + 8) = 120 bytes.
    for (uint32_t axis = 0; axis < 3; ++axis) {
        for (const auto& vector : m.vectors) w.f32(vector[axis]);
        skip(v7);
        skip(v7);
    }
    PutTable(w, m.rotationMin);
    skip(v7);
    PutTable(w, m.rotationMax);
    skip(v7);
    PutTable(w, m.furtherVector);
    skip(v7);
    if (v >= 3)
        for (float f : m.paramsV3) {
            w.f32(f);
            skip(v7);
        }
    if (v >= 4) {
        skip(v7);
        // Four obsolete tables: one key each, then eight bytes.
        for (uint32_t i = 0; i < 4; ++i) PutTable(w, Table{{Key{}}, 1, 3, 0});
        // In versions 4 to 6 the skips write nothing and the block is 4 * 40 + 8 = 168 bytes.
        w.u32(0);
        w.u32(0);
        skip(v7);
    }
    w.f32(m.radiusMin);
    w.f32(m.radiusMax);
    w.u32(m.shapeKind);
    skip(v7);
    w.i32(m.particleCount);
    w.f32(m.lifeMin);
    w.f32(m.lifeMax);
    skip(v7);
    w.f32(m.delayMin);
    w.f32(m.delayMax);
    w.u32(m.rate);
    if (v >= 15) w.u32(m.burstMax);
    w.u32(m.flags);
    if (v >= 20) w.u32(m.extraFlags);
    if (v >= 21) w.f32(m.cullDistanceSq);
    skip(v7);
    // Versions below 6 end here, so children and the later fields are dropped even when the model
    // sets them.
    if (v < 6) return w.bytes();
    // An override changes this word alone; both loops below still run over the real children.
    w.u32(m.storedChildCount != 0xFFFFFFFFu ? m.storedChildCount : uint32_t(m.children.size()));
    skip(v7);
    for (const Child& c : m.children) {
        if (v >= 16) w.u32(c.flags);
        if (v >= 22) w.f32(c.threshold);
        if (v >= 26) w.f32(c.speedScale);
        PutTable(w, c.rateA);
        PutTable(w, c.rateB);
    }
    // Children take two passes split by this zero word: first their rates, then their optional
    // keys. A child without hasChild writes 0 and no key.
    w.u32(0);
    for (const Child& c : m.children) {
        skip(v7);
        w.u32(c.hasChild ? 1u : 0u);
        if (c.hasChild) w.u32(c.key);
        skip(v7);
    }
    if (v >= 8) w.f32(m.drag);
    if (v >= 15)
        for (float f : m.collisionResponse) w.f32(f);
    if (v >= 17) w.u32(m.maxBounces);
    if (v >= 25) w.f32(m.collisionScale);
    if (v >= 19) {
        for (uint32_t a : m.animParams) w.u32(a);
        w.f32(m.rangeA);
        if (v >= 25) w.f32(m.rangeB);
    }
    if (v >= 18) {
        w.f32(m.boundRadius);
        for (float f : m.childDistance) w.f32(f);
        w.u32(m.viewMask);
    }
    if (v >= 27) w.u32(m.paramV27);
    if (v >= 28) {
        w.u32(0);
        w.u32(0);
    }
    w.u32(0);
    return w.bytes();
}

std::vector<uint8_t> modelRecord(const Model& m) {
    ByteWriter w;
    const std::vector<uint32_t> keys = modelKeys(m);
    w.u32(uint32_t(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    std::vector<uint8_t> out = w.bytes();
    const std::vector<uint8_t> data = modelData(m);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace particlewriters
