#pragma once
// Writers of the project record and of a world's records, the mirror of
// their loaders. A record has two streams: its key list (written by the
// bigfile builder as the entry's key count and keys) and its data. Each
// writer returns both as a bigfile entry, ready for bigbuild::build; tests
// cut or patch entry.payload / entry.keys to build damaged variants.
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/bigfile/BigfileBuilder.h"

namespace worldwriters {

constexpr uint32_t kNoKey = 0xFFFFFFFFu;
constexpr uint16_t kProjectType = 0x55C9;
constexpr uint16_t kWorldType = 0x5DF2;
constexpr uint16_t kObjectListType = 0x1DEC;
constexpr uint16_t kNavshapeListType = 0x5C2C;
constexpr uint16_t kSettingsType = 0x5DE3;
constexpr uint16_t kGameObjectType = 0x1C2F;

// ---- Project record (0x55C9) ----
struct Project {
    uint32_t defaultWorldKey = kNoKey;
    uint32_t paramTableKey = kNoKey;
    uint32_t preloadKey = kNoKey;
    uint32_t worldListKey = kNoKey;
    uint32_t flags = 0;
    uint32_t key4 = kNoKey;
    std::vector<uint16_t> ids;
    uint32_t key5 = kNoKey;
    uint32_t defaultTextureKey = kNoKey;
};
bigbuild::Entry projectEntry(uint32_t key, const Project& project);

// ---- World record (0x5DF2) ----
struct World {
    uint32_t objectListKey = kNoKey;
    uint32_t navshapeListKey = kNoKey;
    uint32_t recordKey = kNoKey;
    uint32_t settingsKey = kNoKey;
    std::vector<uint32_t> includeKeys;
    std::vector<uint32_t> preloadKeys;      // stored, never loaded
    bool leftOut = false;                   // recordFlags bit 15
    std::vector<uint32_t> slotKeys;         // written only when not left out
    // recordFlags low bits; default: the number of slot keys.
    std::optional<uint16_t> slotCountOverride;
    uint8_t version = 3;                    // 1 to 3
    uint8_t environmentByte = 0;            // written from version 3
    uint32_t skippedKey = kNoKey;
    uint32_t streamingKey = kNoKey;         // written from version 2
    std::vector<uint32_t> packageKeys;
    std::optional<uint32_t> bit14Key;       // versionFlags bit 14
    std::optional<std::vector<float>> floats;  // three, versionFlags bit 13
    std::optional<uint32_t> firstSubWorldKey;  // bit 10
    std::optional<uint32_t> environmentObjectKey;  // bit 9
    std::optional<uint32_t> physicsKey;     // bit 15
    uint32_t lastKey = kNoKey;
};
bigbuild::Entry worldEntry(uint32_t key, const World& world);

// ---- Object list (0x1DEC) ----
struct ObjectListItem {
    uint32_t key;
    uint16_t type = kGameObjectType;
    uint16_t extra = 0;
};
bigbuild::Entry objectListEntry(uint32_t key, const std::vector<ObjectListItem>& items);

// ---- Navshape list (0x5C2C): keys only ----
bigbuild::Entry navshapeListEntry(uint32_t key, const std::vector<uint32_t>& navshapeKeys);

// ---- Settings block (0x5DE3) ----
// The environment data is the six colour slots of four floats.
constexpr uint32_t kEnvironmentFloats = 24;
struct Settings {
    // 0: the short layout (no version, no floats). The loader tells the
    // layouts apart by size (174 bytes or less: short), so a short record
    // with pairs reads as a versioned one.
    uint32_t version = 1;
    float floats[2] = {12.0f, 22.0f};
    uint32_t colour = 0xFF000000u;
    float environment[kEnvironmentFloats] = {};
    struct Pair {
        uint32_t objectKey;
        float value;
    };
    std::vector<Pair> pairs;
    // The world's fonts: the default one and eight {id, key} slots, which
    // the text context takes when the world becomes current.
    uint32_t defaultKey = kNoKey;
    uint32_t ids[8] = {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey};
    uint32_t keys[8] = {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey};
};
bigbuild::Entry settingsEntry(uint32_t key, const Settings& settings);

// Size of an entry as the reader sees it: key count word, keys, payload.
inline uint32_t recordSize(const bigbuild::Entry& e) {
    return static_cast<uint32_t>(4 + 4 * e.keys.size() + e.payload.size());
}

}  // namespace worldwriters

// The rest of the module's face.
#include "tools/world_writers/detail/GridWriters.h"
#include "tools/world_writers/detail/KeyedItemListWriter.h"
#include "tools/world_writers/detail/XmlWriters.h"
