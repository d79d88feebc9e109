/*
 * Serialises skeletons, models and colour streams, announcing optional parts by flag bits or by
 * the top bit of a count byte. A model is split in two: writeModelData gives the data stream and
 * modelKeys the key list, so both must be called on the same unchanged Model, whose elements they
 * walk in the same order. The count overrides change only the stored number; the records that
 * follow still come from the vectors.
 */
#include "tools/model_writers/ModelWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace modelwriters {

std::vector<uint8_t> writeSkeletonData(const Skeleton& s) {
    ByteWriter w;
    w.u8(uint8_t(s.entryCountWritten >= 0 ? s.entryCountWritten : int32_t(s.entries.size())));
    w.u8(uint8_t(s.nodeCountWritten >= 0 ? s.nodeCountWritten : int32_t(s.nodes.size())));
    // Seven bits hold the point count and bit 7 announces the extra flags word: 3 points with
    // extra flags give 0x83. The count field therefore holds at most 127.
    w.u8(uint8_t((s.points.size() & 0x7F) | (s.extraFlags >= 0 ? 0x80 : 0)));
    for (const SkeletonEntry& e : s.entries) {
        w.u32(e.id);
        w.u32(e.secondId);
        w.u32(e.thirdId);
        for (float f : e.vectors) w.f32(f);
    }
    for (const SkeletonNode& n : s.nodes) {
        w.u32(n.id);
        w.u8(n.parent);
        w.u8(n.byte1);
        w.u8(n.byte2);
        w.u8(n.flags);
        for (float f : n.position) w.f32(f);
        for (int i = 0; i < 4; ++i) w.u32(0xA5A5A5A5u);   // skipped by the loader
        for (float f : n.rotation) w.f32(f);
        for (int i = 0; i < 4; ++i) w.u32(0x5A5A5A5Au);
        for (float f : n.bind) w.f32(f);
        for (float f : n.inverseBind) w.f32(f);
    }
    for (const SkeletonPoint& p : s.points) {
        w.u32(p.id);
        for (float f : p.values) w.f32(f);
    }
    if (s.extraFlags >= 0) w.u32(uint32_t(s.extraFlags));
    // The sign test matters here too, since -1, meaning no word, also has bit 0 set.
    if (s.extraFlags >= 0 && (s.extraFlags & 1)) {
        const JointList& j = s.joints;
        w.u32(j.hasExtra ? 1u : 0u);
        w.u8(uint8_t(j.entryCountWritten >= 0 ? j.entryCountWritten : int32_t(j.entries.size())));
        w.u8(j.driven);
        for (const JointEntry& e : j.entries) {
            w.u8(e.node);
            w.u8(e.flags);
            w.u32(e.mask);
            // values[3] goes last. The seven floats with the two bytes, the mask, the limit and
            // the two closing words make up the 46 bytes.
            for (int k : {0, 1, 2, 4, 5, 6, 3}) w.f32(e.values[k]);
            w.f32(e.angleLimit);
            w.u32(0);   // the last 8 of the 46 bytes are not read
            w.u32(0);
        }
        if (j.hasExtra) {
            w.u32(j.extraFlags);
            // Two switches guard these entries: with hasExtra set but bit 0 clear, the flags word
            // is written and no count follows.
            if (j.extraFlags & 1) {
                w.u16(uint16_t(j.extraCountWritten >= 0 ? j.extraCountWritten : int32_t(j.extra.size())));
                for (const JointExtraEntry& x : j.extra) {
                    w.u8(x.first);
                    w.u8(x.second);
                    w.f32(x.a);
                    w.f32(x.b);
                    w.u32(x.word1);
                    w.f32(x.c);
                    w.u32(x.word2);
                }
            }
        }
    }
    return w.take();
}

namespace {
// Derives the flags from the contents, so they can't disagree with the blocks written. Bit 2
// brings no data bytes; its key goes into modelKeys.
uint32_t modelFileFlags(const Model& m) {
    return (m.floats.empty() ? 0u : 1u) | (m.weights.empty() ? 0u : 2u) | (m.linkedKey == kNoKey ? 0u : 4u);
}
}  // namespace

std::vector<uint8_t> writeModelData(const Model& m) {
    ByteWriter w;
    const uint32_t flags = modelFileFlags(m);
    // Bit 7 tells whether a flags word follows: 2 elements with floats give 0x82 and the word 1,
    // without extras just 0x02.
    if (flags) {
        w.u8(uint8_t(0x80 | (m.elementCount & 0x7F)));
        w.u32(flags);
    } else {
        w.u8(uint8_t(m.elementCount & 0x7F));
    }
    if (!m.floats.empty()) {
        w.u8(uint8_t(m.floatCountWritten >= 0 ? m.floatCountWritten : int32_t(m.floats.size())));
        for (float f : m.floats) w.f32(f);
    }
    if (!m.weights.empty()) {
        w.u8(uint8_t(m.weights.size()));
        for (const NodeWeight& nw : m.weights) {
            w.u32(nw.node);
            w.f32(nw.weight);
        }
    }
    w.u16(uint16_t(m.lodCountWritten >= 0 ? m.lodCountWritten : int32_t(m.lods.size())));
    for (const auto& l : m.lods) {
        w.f32(l.first);
        w.f32(l.second);
    }
    for (const Element& e : m.elements) {
        w.u8(uint8_t(e.materialKeys.size()));
        const bool variants = !e.variantKeys.empty();
        // Bit 3 is forced to match the rows: flags 0x9 without variants are stored as 0x1, and 0x1
        // with variants as 0x9.
        w.u8(uint8_t(variants ? e.flags | 0x8 : e.flags & ~0x8));
        if (variants) {
            w.u32(1);
            // Only the number of rows is stored, so each row needs as many keys as the element has
            // material keys.
            w.u8(uint8_t(e.variantKeys.size()));
        }
    }
    return w.take();
}

std::vector<uint32_t> modelKeys(const Model& m) {
    std::vector<uint32_t> keys;
    if (m.linkedKey != kNoKey) keys.push_back(m.linkedKey);
    for (const Element& e : m.elements) {
        keys.push_back(e.meshKey);
        keys.insert(keys.end(), e.materialKeys.begin(), e.materialKeys.end());
        for (const auto& row : e.variantKeys) keys.insert(keys.end(), row.begin(), row.end());
    }
    // Added even when it is kNoKey, so the list always ends with this key, whereas an unset linked
    // key takes no place at the front.
    keys.push_back(m.skeletonKey);
    return keys;
}

std::vector<uint8_t> writeColorStreamData(const std::vector<uint32_t>& values, int32_t countWritten) {
    ByteWriter w;
    w.u16(uint16_t(countWritten >= 0 ? countWritten : int32_t(values.size())));
    for (uint32_t v : values) w.u32(v);
    return w.take();
}

}  // namespace modelwriters
