/*
 * Turns plain structs into bigfile entries by filling a key list and a ByteWriter side by side and
 * joining them in makeEntry. The two streams are independent, so what must be kept is the order
 * within each one. Flag words and counts in the data say which optional parts were written.
 */
#include "tools/world_writers/WorldWriters.h"

#include "engine/foundation/base/ByteStream.h"

namespace worldwriters {

namespace {

// The payload is whatever the writer holds at this call, so the data must be complete first.
bigbuild::Entry makeEntry(uint32_t key, uint16_t type, std::vector<uint32_t> keys, ByteWriter& data) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.keys = std::move(keys);
    e.payload = data.take();
    return e;
}

}  // namespace

bigbuild::Entry projectEntry(uint32_t key, const Project& p) {
    // All seven keys are written, set or not, so that each keeps its position.
    std::vector<uint32_t> keys{p.defaultWorldKey, p.paramTableKey, p.preloadKey, p.worldListKey, p.key4,
                               p.key5, p.defaultTextureKey};
    ByteWriter d;
    d.u32(p.flags);
    d.u16(static_cast<uint16_t>(p.ids.size()));
    for (uint16_t id : p.ids) d.u16(id);
    return makeEntry(key, kProjectType, std::move(keys), d);
}

bigbuild::Entry worldEntry(uint32_t key, const World& w) {
    std::vector<uint32_t> keys{w.objectListKey, w.navshapeListKey, w.recordKey, w.settingsKey};
    ByteWriter d;
    d.u8(static_cast<uint8_t>(w.includeKeys.size()));
    d.u8(static_cast<uint8_t>(w.preloadKeys.size()));
    const uint16_t slots = w.slotCountOverride ? *w.slotCountOverride : static_cast<uint16_t>(w.slotKeys.size());
    // Three slot keys give 0x0003, or 0x8003 when left out; the count stays but the keys are then
    // not written.
    d.u16(static_cast<uint16_t>((slots & 0x7FFF) | (w.leftOut ? 0x8000 : 0)));
    keys.insert(keys.end(), w.includeKeys.begin(), w.includeKeys.end());
    keys.insert(keys.end(), w.preloadKeys.begin(), w.preloadKeys.end());
    if (!w.leftOut) keys.insert(keys.end(), w.slotKeys.begin(), w.slotKeys.end());
    d.u16(static_cast<uint16_t>(w.packageKeys.size()));
    // The version shares its word with the flags: version 3 with a physics key and floats gives
    // 0xA003.
    uint16_t versionFlags = w.version;
    if (w.physicsKey) versionFlags |= 0x8000;
    if (w.bit14Key) versionFlags |= 0x4000;
    if (w.floats) versionFlags |= 0x2000;
    if (w.firstSubWorldKey) versionFlags |= 0x0400;
    if (w.environmentObjectKey) versionFlags |= 0x0200;
    d.u16(versionFlags);
    if (w.version >= 3) d.u8(w.environmentByte);
    keys.push_back(w.skippedKey);
    if (w.version >= 2) keys.push_back(w.streamingKey);
    keys.insert(keys.end(), w.packageKeys.begin(), w.packageKeys.end());
    // The optional keys go in the order bit 14, 10, 9, 15. Nothing in the key list tags them, so
    // this order is all that tells them apart.
    if (w.bit14Key) keys.push_back(*w.bit14Key);
    if (w.floats)
        for (size_t i = 0; i < 3; ++i) d.f32(i < w.floats->size() ? (*w.floats)[i] : 0.0f);
    if (w.firstSubWorldKey) keys.push_back(*w.firstSubWorldKey);
    if (w.environmentObjectKey) keys.push_back(*w.environmentObjectKey);
    if (w.physicsKey) keys.push_back(*w.physicsKey);
    keys.push_back(w.lastKey);
    return makeEntry(key, kWorldType, std::move(keys), d);
}

bigbuild::Entry objectListEntry(uint32_t key, const std::vector<ObjectListItem>& items) {
    std::vector<uint32_t> keys;
    ByteWriter d;
    // No item count is written: each item adds one key and four data bytes after the eight zeros.
    d.zeros(8);
    for (const ObjectListItem& item : items) {
        keys.push_back(item.key);
        d.u16(item.type);
        d.u16(item.extra);
    }
    return makeEntry(key, kObjectListType, std::move(keys), d);
}

bigbuild::Entry navshapeListEntry(uint32_t key, const std::vector<uint32_t>& navshapeKeys) {
    ByteWriter d;
    return makeEntry(key, kNavshapeListType, navshapeKeys, d);
}

bigbuild::Entry settingsEntry(uint32_t key, const Settings& s) {
    std::vector<uint32_t> keys;
    ByteWriter d;
    // These three values add 12 bytes: without pairs the record is 173 bytes without them and 185
    // with them, on either side of the 174-byte limit.
    if (s.version > 0) {
        d.u32(s.version);
        d.f32(s.floats[0]);
        d.f32(s.floats[1]);
    }
    d.u32(s.colour);
    for (float f : s.environment) d.f32(f);
    d.u8(static_cast<uint8_t>(s.pairs.size()));
    for (const Settings::Pair& pair : s.pairs) {
        keys.push_back(pair.objectKey);
        d.f32(pair.value);
    }
    keys.push_back(s.defaultKey);
    for (int i = 0; i < 8; ++i) {
        d.u32(s.ids[i]);
        keys.push_back(s.keys[i]);
    }
    bigbuild::Entry e = makeEntry(key, kSettingsType, std::move(keys), d);
    // The version is there only when the record is longer than 174 bytes:
    // pad a versioned record that would otherwise look short.
    if (s.version > 0)
        while (recordSize(e) <= 174) e.payload.push_back(0);
    return e;
}

}  // namespace worldwriters
