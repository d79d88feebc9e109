/*
 * Serializes a Material into a key list and a byte stream. writeMaterialEntry joins the two:
 * materialKeys collects the keys, and writeMaterialData writes the header, then each layer with
 * its states, stages, parameter entries and animation curves. The stream carries no field names or
 * offsets, so flags and counts written earlier decide what follows and the write order is the
 * format. fullMaterial builds a filled sample to feed through these functions.
 */
#include "tools/material_writers/MaterialWriter.h"

#include <cstring>

namespace matwriters {

namespace {

// Bits 2 to 4 of the tag give the curve count: 0x6C & 0x1C is 0x0C, so 3 curves. 0 means a plain
// array, and 0x14 and above yield no curves either.
uint32_t writerCurveCount(uint8_t tag) {
    const uint32_t type = tag & 0x1C;
    return type >= 0x04 && type <= 0x10 ? type >> 2 : 0;
}

void writerEntry(ByteWriter& w, const ParamEntry& e) {
    w.u8(e.key);
    w.u8(e.tag);
    w.u8(e.count);
    const uint32_t curves = writerCurveCount(e.tag);
    if (curves) {
        for (uint32_t i = 0; i < curves; ++i) writeCurve(w, i < e.curves.size() ? e.curves[i] : Curve::of(0.0f));
        return;
    }
    // Only the three head bytes go out here, whatever e.count says. Tag 0x14 ends here by its type
    // bits, tag 0x03 by its low bits.
    if ((e.tag & 0x1C) != 0 || (e.tag & 3) == 3) return;  // nothing stored
    // The length comes from count, not from words: missing words become 0 and surplus ones are
    // dropped, so the stream always matches the count byte.
    for (uint32_t i = 0; i < uint32_t(e.count) * 4; ++i) w.u32(i < e.words.size() ? e.words[i] : 0);
}

// All five curves are written whatever a.flags holds; the flags do not shorten the stream.
void writerAnim(ByteWriter& w, const Anim& a) {
    w.u8(a.reserved);
    w.u8(a.flags);
    writeCurve(w, a.uOffset);
    writeCurve(w, a.vOffset);
    writeCurve(w, a.rotation);
    writeCurve(w, a.uScale);
    writeCurve(w, a.vScale);
}

}  // namespace

ParamEntry ParamEntry::floats(uint8_t key, uint8_t tag, std::vector<float> values) {
    ParamEntry e;
    e.key = key;
    e.tag = tag;
    // Rounds up to whole groups of four: 5 values give count 2, and writerEntry pads the last
    // three words with 0. The byte holds at most 255 groups, or 1020 values.
    e.count = static_cast<uint8_t>((values.size() + 3) / 4);
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        e.words.push_back(bits);
    }
    return e;
}

// Computed from tag and count alone: a curve counts 8 bytes whatever its kind, and an entry
// without curves counts 16 per group even when writerEntry stores no data for it.
uint32_t storedEntrySize(const ParamEntry& e) {
    const uint32_t curves = writerCurveCount(e.tag);
    return 4 + (curves ? curves * 8 : uint32_t(e.count) * 16);
}

// An empty block is 0, not 4. The vertex entries of fullMaterial add up to 204, so their block is
// 208. The sum must stay below 65536 to fit the result.
uint16_t storedBlockSize(const std::vector<ParamEntry>& entries) {
    if (entries.empty()) return 0;
    uint32_t size = 4;
    for (const ParamEntry& e : entries) size += storedEntrySize(e);
    return static_cast<uint16_t>(size);
}

void writeCurve(ByteWriter& w, const Curve& c) {
    switch (c.kind) {
        case 1: mathwriters::writeWaveformValue(w, c.wave); break;
        case 2: mathwriters::writePointSetValue(w, c.points); break;
        // Any kind other than 1 or 2 is written as a constant, with kind word 0.
        default: mathwriters::writeConstantValue(w, c.constant); break;
    }
}

std::vector<uint8_t> writeMaterialData(const Material& m) {
    ByteWriter w;
    w.u8(m.layerCount.value_or(static_cast<uint8_t>(m.layers.size())));
    w.u8(m.flags);
    if (m.flags & 0x40) {
        w.u32(m.flagWord);
        if (m.flagWord & 0x8000) w.u32(m.presence);
    }
    // Without flag 0x40 the word counts as 0, so a flagWord left set in the Material cannot bring
    // in fields whose announcing word was not written.
    const uint32_t word = (m.flags & 0x40) ? m.flagWord : 0;
    if (word & 0x6000) {
        w.u8(m.inflatePasses);
        w.f32(m.inflateScale);
    }
    // Needs both bits and a presence other than 0; 0xC007 with presence 1, as in fullMaterial,
    // passes.
    if ((word & 0x4000) && (word & 0x8000) && m.presence) w.f32(m.thirdValue);
    for (const Layer& l : m.layers) {
        w.u8(l.flags);
        w.u32(l.flagWord);
        // An override changes only the number written; the loops below still write the real
        // contents, so count and data can be made to disagree.
        w.u8(l.stateCount.value_or(static_cast<uint8_t>(l.states.size())));
        w.u8(l.stageCount.value_or(static_cast<uint8_t>(l.stages.size())));
        w.u8(l.vertexCount.value_or(static_cast<uint8_t>(l.vertex.size())));
        w.u8(l.pixelCount.value_or(static_cast<uint8_t>(l.pixel.size())));
        w.u16(l.vertexSize.value_or(storedBlockSize(l.vertex)));
        w.u16(l.pixelSize.value_or(storedBlockSize(l.pixel)));
        if (l.flags & 0x10) w.u8(l.cullMode);
        for (const auto& [state, value] : l.states) {
            w.u32(state);
            w.u32(value);
        }
        // The texture keys of a stage are not in this stream; materialKeys lists them in the same
        // layer and stage order.
        for (const Stage& s : l.stages) {
            w.u8(s.slotFlag);
            if (s.slotFlag) w.u8(s.priority);
            w.u8(s.samplerCode);
            w.u8(s.filter);
            w.u8(s.anisotropy);
            w.u8(s.uMode);
            w.u8(s.vMode);
        }
        for (const ParamEntry& e : l.vertex) writerEntry(w, e);
        for (const ParamEntry& e : l.pixel) writerEntry(w, e);
        // Every element of anims is written without a look at l.flags, so the caller must keep
        // bits 0x02 and 0x04 in step with the vector.
        for (const Anim& a : l.anims) writerAnim(w, a);
    }
    return w.take();
}

// Keys are found by position, so kNoKey is pushed as well, to hold its place. fullMaterial gives 5
// keys: the sub-material and two for each of its two stages; its flags lack 0x02, so no tree-set
// key follows.
std::vector<uint32_t> materialKeys(const Material& m) {
    std::vector<uint32_t> keys{m.subMaterialKey};
    for (const Layer& l : m.layers)
        for (const Stage& s : l.stages) {
            keys.push_back(s.baseKey);
            keys.push_back(s.lowKey);
        }
    if (m.flags & 0x02) keys.push_back(m.treeSetKey);
    return keys;
}

std::vector<uint8_t> writeMaterialEntry(const Material& m) {
    const std::vector<uint32_t> keys = materialKeys(m);
    const std::vector<uint8_t> data = writeMaterialData(m);
    ByteWriter w;
    w.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    w.bytes(data.data(), data.size());
    return w.take();
}

Material fullMaterial(uint32_t baseKey, uint32_t lowKey) {
    Material m;
    m.flags = 0x41;
    m.flagWord = 0xC007;
    m.presence = 1;
    m.inflatePasses = 3;
    m.inflateScale = 0.25f;
    m.thirdValue = 0.5f;
    Layer a;
    a.flags = 0x06;
    a.flagWord = 0x1800;
    a.states = {{7, 1}, {22, 3}, {24, 300}, {19, 5}};
    Stage s0;
    s0.slotFlag = 1;
    s0.priority = 0x40;
    s0.baseKey = baseKey;
    s0.lowKey = lowKey;
    s0.samplerCode = 0;
    s0.filter = 4;
    s0.anisotropy = 8;
    s0.uMode = 3;
    s0.vMode = 5;
    // slotFlag stays 0, so this stage takes 6 bytes where s0, with its priority, takes 7.
    Stage s1;
    s1.baseKey = baseKey;
    s1.samplerCode = 1;
    s1.filter = 1;
    a.stages = {s0, s1};
    a.vertex.push_back(ParamEntry::floats(0, 0xA0, {0.5f, 0.25f, 0.125f, 1.0f}));
    ParamEntry curves1;
    curves1.key = 1;
    curves1.tag = 0xA4;
    curves1.curves = {Curve::sine(0.5f, 2.0f)};
    a.vertex.push_back(curves1);
    ParamEntry curves3;
    curves3.key = 2;
    curves3.tag = 0x6C;
    curves3.curves = {Curve::of(0.1f), Curve::of(0.2f), Curve::of(0.3f)};
    a.vertex.push_back(curves3);
    ParamEntry array4 = ParamEntry::floats(8, 0x00, std::vector<float>(16, 2.0f));
    a.vertex.push_back(array4);
    ParamEntry ints;
    ints.key = 3;
    ints.tag = 0x81;
    ints.words = {1, 2, 3, 4};
    a.vertex.push_back(ints);
    ParamEntry curves2;
    curves2.key = 4;
    curves2.tag = 0xC8;
    curves2.curves = {Curve::of(0.5f), Curve::of(0.75f)};
    a.vertex.push_back(curves2);
    ParamEntry curves4;
    curves4.key = 5;
    curves4.tag = 0xD0;
    curves4.curves = {Curve::of(1), Curve::of(2), Curve::of(3), Curve::of(4)};
    a.vertex.push_back(curves4);
    ParamEntry noData;
    noData.key = 9;
    noData.tag = 0x03;
    noData.count = 2;
    a.pixel.push_back(noData);
    ParamEntry unread;
    unread.key = 10;
    unread.tag = 0x14;
    unread.count = 1;
    a.pixel.push_back(unread);
    a.pixel.push_back(ParamEntry::floats(6, 0x00, {1, 1, 1, 1}));
    Anim ch0;
    ch0.flags = 0x07;
    ch0.rotation = Curve::of(90.0f);
    ch0.uOffset = Curve::sine(0.1f, 1.0f);
    ch0.uScale = Curve::of(2.0f);
    ch0.vScale = Curve::of(2.0f);
    Anim ch1;
    ch1.reserved = 9;
    ch1.flags = 0x01;
    ch1.uOffset = Curve::of(0.25f);
    ch1.vOffset.kind = 2;
    ch1.vOffset.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    a.anims = {ch0, ch1};
    Layer b;
    b.flags = 0x10;
    b.cullMode = 1;
    b.states = {{22, 2}};
    m.layers = {a, b};
    return m;
}

}  // namespace matwriters
