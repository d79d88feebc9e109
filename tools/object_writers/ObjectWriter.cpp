/*
 * Serialises game objects into a body and a key list that are filled side by side, and wraps them
 * as bigfile entries. write derives the sections from the identity bits and calls the visual,
 * light, navigation and sound writers in a fixed order, each adding to the same body and keys. A
 * reader has to take bytes and keys in that same order, so moving a section shifts all that
 * follow. maskedListEntry stands apart and builds a list of keys with bit masks.
 */
#include "tools/object_writers/ObjectWriter.h"

#include "engine/foundation/base/ByteStream.h"

namespace objwrite {

namespace {

bool EmbedsDynamicsKind(uint8_t kind) {
    switch (kind) {
        case 0xE0: case 0xE1: case 0xE2: case 0xE4: case 0xE5: case 0xE6: case 0xE8: return true;
        default: return false;
    }
}

}  // namespace

void writeVisual(ByteWriter& w, std::vector<uint32_t>& keys, uint32_t modelKey, const Visual& v) {
    const uint32_t f = v.fileFlags;
    w.u32(v.version);
    w.u32(f);
    keys.push_back(modelKey);
    w.u16(v.word);
    w.u16(v.mask);
    if (f & 0x4000000) w.u8(v.fileByte);
    if (f & 0x800) {
        // Version 0 stores a zero word whenever 0x800 is set. Later versions store the factor only
        // if 0x2000 is set too, so 0x800 alone adds nothing there.
        if (v.version == 0) w.u32(0);
        else if (f & 0x2000) w.f32(v.drawFactor);
    }
    if (f & 0x10000) {
        for (float x : v.extra.first) w.f32(x);
        w.u32(v.extra.flag);
        for (float x : v.extra.second) w.f32(x);
        for (uint32_t x : v.extra.words) w.u32(x);
    }
    if (f & 0x8) {
        // Capped so that the count byte and the keys agree: 300 streams are written as 255.
        const size_t n = v.colorStreamKeys.size() > 255 ? 255 : v.colorStreamKeys.size();
        w.u8(static_cast<uint8_t>(n));
        for (size_t i = 0; i < n; ++i) keys.push_back(v.colorStreamKeys[i]);
        // The second run must be as long as the first, so gaps are filled with kNoKey: 3 streams
        // with 1 second key give 6 keys.
        for (size_t i = 0; i < n; ++i)
            keys.push_back(i < v.colorStreamSecondKeys.size() ? v.colorStreamSecondKeys[i] : kNoKey);
    }
    if (v.version >= 2) {
        w.u32(v.settingsWord);
        keys.push_back(v.textureKey);
    }
    if (v.version >= 3) w.f32(v.secondSetting);
    if (v.version >= 4) w.u8(v.fileByte2);
}

// Bits 1 and 2 each imply bit 0, so 0x4 becomes 0x5. write uses this value to choose sections but
// stores o.identity as it was given.
uint32_t recordIdentity(const GameObject& o) {
    uint32_t f = o.identity;
    if (f & 0x6) f |= 0x1;
    return f;
}

uint32_t effectiveIdentity(const GameObject& o) {
    const uint32_t f = recordIdentity(o);
    return o.instance ? f & kInstanceMask : f;
}

aiwrite::Record write(const GameObject& o) {
    aiwrite::Record r;
    ByteWriter w;
    const uint32_t f = recordIdentity(o);
    // For a standalone object this equals f; for an instance only the bits in kInstanceMask
    // remain. Sections tested with g alone can thus drop out of an instance, while those tested
    // with gf still follow f.
    const uint32_t g = effectiveIdentity(o);
    const uint32_t gf = g | f;
    const bool standalone = !o.instance;

    w.u32(o.exclusionMask);
    w.u32(o.identity);
    w.u16(o.status);
    w.u8(o.animationFlags);
    r.keys.push_back(o.templateKey);

    // With bit 0 implied, bit 1 brings the matrix in either branch, 0x1 or 0x4 without it the
    // position, and none of the three bits writes nothing.
    if (f & 0x4) {
        if (f & 0x2) for (float v : o.matrix) w.f32(v);
        else if (f & 0x1) for (float v : o.position) w.f32(v);
    } else if (f & 0x1) {
        if (f & 0x2) for (float v : o.matrix) w.f32(v);
        else for (float v : o.position) w.f32(v);
    }
    if (gf & 0x80) r.keys.push_back(o.dynamicsKey);
    if (gf & 0x8) writeVisual(w, r.keys, o.visualModelKey, o.visual);
    if (gf & 0x10) r.keys.push_back(o.animationKey);
    if (g & 0x4000) lightwrite::write(w, r.keys, o.light);
    if (g & 0x1000) {
        w.bytes(o.ai.body.data(), o.ai.body.size());
        r.keys.insert(r.keys.end(), o.ai.keys.begin(), o.ai.keys.end());
    }
    if (gf & 0x800) {
        // The key takes its place even when it is kAbsent; only the data word depends on it.
        r.keys.push_back(o.soundDataKey);
        if (o.soundDataKey != kAbsent) w.u32(o.soundDataWord);
    }
    if (gf & 0x20) r.keys.push_back(o.linkKey);
    if ((g & 0x200) && (g & 0x20000000)) {
        for (float v : o.boxMin) w.f32(v);
        for (float v : o.boxMax) w.f32(v);
    }
    if (gf & 0x400) w.bytes(o.block16.data(), o.block16.size());
    w.u8(o.kind);
    if (o.kind == 1) r.keys.push_back(o.kindKey);
    if (gf & 0x40000) {
        navwrite::writeNavObject(w, r.keys, o.navigation);
    }
    if (g & 0x800000) sndrecords::writeComponent(w, r.keys, o.sound);
    if (g & 0x2000000) {
        // Both counts come before any key, because the two key groups follow each other without a
        // separator.
        w.u16(static_cast<uint16_t>(o.linkObjectKeys.size()));
        w.u8(static_cast<uint8_t>(o.linkNavshapeKeys.size()));
        w.u8(o.linkFlags);
        w.u32(o.linkValue);
        r.keys.insert(r.keys.end(), o.linkObjectKeys.begin(), o.linkObjectKeys.end());
        r.keys.insert(r.keys.end(), o.linkNavshapeKeys.begin(), o.linkNavshapeKeys.end());
    }
    if (gf & 0x20000) {
        w.u32(o.effectsWord);
        r.keys.push_back(o.effectsKey);
    }
    w.u8(o.secondByte);
    if (gf & 0x10000000) r.keys.push_back(o.graphicsKey);
    if (gf & 0x2000) {
        w.u8(static_cast<uint8_t>(o.sequenceKeys.size()));
        r.keys.insert(r.keys.end(), o.sequenceKeys.begin(), o.sequenceKeys.end());
    }
    if (g & 0x80000000u) w.bytes(o.spawner.data(), o.spawner.size());
    if (f & 0x8) {
        w.u8(o.variantIndex);
        w.u8(o.variantCount);
    }
    // These keys go into the body as words, the second set into the key list. Neither depends on
    // flag 0x8, so empty vectors are what leaves them out.
    for (uint32_t k : o.variantKeys) w.u32(k);
    r.keys.insert(r.keys.end(), o.secondVariantKeys.begin(), o.secondVariantKeys.end());
    if (o.kind == 0 && !(f & 0x20008)) r.keys.push_back(o.trailingKey);
    // Inline data stands in for a resource: the section's flag is set but its key is kAbsent. It
    // is limited to standalone objects without a template and of the kinds listed above. The
    // dynamics below follow the same rule with their own key and flag, and come after the shape
    // set when both are present.
    if (standalone && o.templateKey == kNoKey && EmbedsDynamicsKind(o.kind) && o.soundDataKey == kAbsent &&
        (f & 0x800))
        for (uint8_t b : o.inlineShapeSet) w.u8(b);
    if (standalone && o.templateKey == kNoKey && EmbedsDynamicsKind(o.kind) && o.dynamicsKey == kAbsent &&
        (f & 0x80))
        for (uint8_t b : o.embeddedDynamics) w.u8(b);
    if (f & 0x100000u) {
        for (uint8_t b : o.environment) w.u8(b);
        r.keys.push_back(o.environmentKey);
    }
    r.body = w.take();
    return r;
}

bigbuild::Entry entry(uint32_t key, const GameObject& o) {
    const aiwrite::Record r = write(o);
    bigbuild::Entry e;
    e.key = key;
    e.type = kType;
    e.keys = r.keys;
    e.payload = r.body;
    return e;
}

bigbuild::Entry maskedListEntry(uint32_t key, const std::vector<MaskedElement>& elements, uint16_t value,
                                uint32_t maskBytes) {
    ByteWriter w;
    w.u16(static_cast<uint16_t>(elements.size()));
    w.u16(value);
    bigbuild::Entry e;
    e.key = key;
    e.type = kMaskedListType;
    for (const MaskedElement& m : elements) {
        ByteWriter one;
        for (uint32_t word : m.mask) one.u32(word);
        std::vector<uint8_t> bytes = one.take();
        // Brings each mask to the same width by cutting or zero-filling: a two-word mask keeps its
        // first word at 4 bytes and gains four zeros at 12. The width itself isn't stored, so the
        // reader must know it.
        bytes.resize(maskBytes, 0);
        w.bytes(bytes.data(), bytes.size());
        e.keys.push_back(m.key);
    }
    e.payload = w.take();
    return e;
}

}  // namespace objwrite
