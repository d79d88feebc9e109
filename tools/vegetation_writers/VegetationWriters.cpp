/*
 * Builds bigfile entries for fields and sets from plain descriptions. Model and field keys travel
 * in the entry's key list, while the payload carries only layer kinds and counts. Both halves must
 * therefore come from the same description.
 */
#include "tools/vegetation_writers/VegetationWriters.h"

#include "engine/foundation/base/ByteStream.h"

namespace vegwrite {

std::vector<uint32_t> fieldKeys(const Field& f) {
    std::vector<uint32_t> keys;
    for (const Layer& l : f.layers) {
        keys.push_back(l.modelKey);
        // Bit 0 of the kind, also written to the payload, decides this; a second key set without
        // it is dropped.
        if (l.kind & 1u) keys.push_back(l.secondKey);
    }
    return keys;
}

std::vector<uint8_t> writeFieldData(const Field& f) {
    ByteWriter w;
    w.u32(f.version);
    if (f.version < 48) return w.take();
    for (float v : f.origin) w.f32(v);
    w.u32(f.columns);
    w.u32(f.rows);
    w.u32(0);
    w.u32(f.cellSize);
    w.u32(0);
    w.f32(f.distances[0]);
    for (int i = 0; i < 9; ++i) w.u8(0);
    for (int i = 1; i < 4; ++i) w.f32(f.distances[i]);
    w.u16(0);
    w.u32(f.interactors);
    w.u32(static_cast<uint32_t>(f.layers.size()));
    w.u32(0);
    for (const Layer& l : f.layers) {
        w.u8(l.kind);
        w.u32(l.word);
    }
    const uint32_t places = f.columns * f.rows;
    // With 2 columns, 3 rows and version 49 the stride is 3: column 1, row 1 lands in slot 4, and
    // column 0, row 2 would need slot 6 of 6, so it is dropped.
    const uint32_t stride = f.version < 50 ? f.rows : f.columns;
    std::vector<const Cell*> slots(places, nullptr);
    for (const Cell& c : f.cells) {
        // A larger column would spill into the next row's slots.
        if (c.column >= stride) continue;
        const uint64_t slot = uint64_t(c.row) * stride + c.column;
        if (slot < places) slots[slot] = &c;
    }
    // The byte is inverted: 1 marks an empty place.
    if (f.version >= 49)
        for (const Cell* c : slots) w.u8(c ? 0 : 1);
    for (const Cell* c : slots)
        for (int i = 0; i < 6; ++i) w.f32(c ? c->box[i] : 0.0f);
    return w.take();
}

bigbuild::Entry fieldEntry(uint32_t key, const Field& f) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kFieldType;
    e.keys = fieldKeys(f);
    e.payload = writeFieldData(f);
    return e;
}

std::vector<uint8_t> writeSetData(const std::vector<uint32_t>& fieldKeys) {
    ByteWriter w;
    w.u32(0);
    w.u32(static_cast<uint32_t>(fieldKeys.size()));
    return w.take();
}

bigbuild::Entry setEntry(uint32_t key, const std::vector<uint32_t>& fieldKeys) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kSetType;
    e.keys = fieldKeys;
    e.payload = writeSetData(fieldKeys);
    return e;
}

}  // namespace vegwrite
