#pragma once
// Writer of game-object records (type 0x1C2F), the mirror of
// OBJ_fn_pLoadGameObjectRecord: the data stream and the key list in the order
// the loader takes them. The caller chooses the flags; the writer writes each
// section the flags call for, and for a template instance (instance = true)
// only what the loader skips of the sections a template supplies.
//
// The component sections follow the least forms their owners read today:
//   visual          data: version, file flags, word, mask, optional blocks (Visual below);
//                   keys: model (-1 none), colour streams, texture
//   animation       key: animation-set list
//   light           data and keys: tools/light_writers/LightWriter.h
//   navigation      data and key: tools/nav_writers/detail/NavObjectWriter.h
//   sound component data and keys: tools/sound_writers/detail/SoundRecordWriter.h
//   effects         data: u32 word; key: particle-system model
//   graphics record key
//   embedded joint set (end of record): u16 actor count
//   visual variant  data: u32 key
#include <array>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/light_writers/LightWriter.h"
#include "tools/nav_writers/NavWriters.h"
#include "tools/sound_writers/SoundWriters.h"

namespace objwrite {

constexpr uint16_t kType = 0x1C2F;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;     // -1: none
constexpr uint32_t kAbsent = 0xFFFFFFFEu;    // -2: none, where the record allows it
// Identity bits a template instance keeps of its record's flags.
constexpr uint32_t kInstanceMask = 0xE2805207u;
constexpr uint32_t kNoExclusion = 0;

// The light section is the light format (tools/light_writers), any version.
using Light = lightwrite::Light;

// The visual section after the model key (GameObject::visualModelKey). The
// file flags choose the optional blocks: 0x4000000 the file byte, 0x800 the
// draw factor (with 0x2000, version 1 on; version 0 writes 4 bytes), 0x10000
// the extra record, 0x8 the colour streams; the version the later fields.
struct VisualExtra {
    std::array<float, 3> first{0.02f, 3.0f, 1.0f};
    uint32_t flag = 0;
    std::array<float, 4> second{0.0f, 0.0f, 1.0f, 0.0f};
    std::array<uint32_t, 3> words{};
};
struct Visual {
    uint32_t version = 0;
    uint32_t fileFlags = 0;
    uint16_t word = 1;
    uint16_t mask = 0xFF07;                 // light-group mask 7 once XORed with 0xFF00
    uint8_t fileByte = 0;
    float drawFactor = 1.0f;
    VisualExtra extra;
    std::vector<uint32_t> colorStreamKeys;  // the count is written as a byte
    std::vector<uint32_t> colorStreamSecondKeys;   // as many keys more, padded with -1
    uint32_t settingsWord = 887;            // version 2 on
    uint32_t textureKey = kNoKey;           // version 2 on
    float secondSetting = 1.0f;             // version 3 on
    uint8_t fileByte2 = 0;                  // version 4 on
};
// Writes the section: data into w, keys appended (the model key first).
void writeVisual(ByteWriter& w, std::vector<uint32_t>& keys, uint32_t modelKey, const Visual& visual);

using Navigation = navwrite::NavObjectSettings;

struct GameObject {
    uint32_t exclusionMask = kNoExclusion;
    uint32_t identity = 0;            // F, the record's identity flags
    uint16_t status = 0;              // W
    uint8_t animationFlags = 0;
    uint32_t templateKey = kNoKey;
    // Write the instance form (the template is delivered at once when loaded).
    bool instance = false;

    // Transform: a full matrix (identity 0x2) or a position.
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> position{};

    uint32_t dynamicsKey = kAbsent;       // 0x80
    uint32_t visualModelKey = kNoKey;     // 0x8
    Visual visual;
    uint32_t animationKey = kNoKey;       // 0x10
    Light light;                          // 0x4000
    aiwrite::Record ai;                   // 0x1000: aiwrite::writeInstance(...)
    uint32_t soundDataKey = kAbsent;      // 0x800: the collision-shape set's key
    uint32_t soundDataWord = 0;
    uint32_t linkKey = kNoKey;            // 0x20: keyed item list
    std::array<float, 3> boxMin{-1, -1, -1};   // 0x200 with 0x20000000
    std::array<float, 3> boxMax{1, 1, 1};
    std::array<uint8_t, 16> block16{};    // 0x400
    uint8_t kind = 0;
    uint32_t kindKey = kNoKey;            // kind 1
    Navigation navigation;                // 0x40000
    sndrecords::Component sound;          // 0x800000
    // 0x2000000: the link record (flag byte, value, object and navshape keys).
    uint8_t linkFlags = 0;
    uint32_t linkValue = 0;
    std::vector<uint32_t> linkObjectKeys;
    std::vector<uint32_t> linkNavshapeKeys;
    uint32_t effectsWord = 0;             // 0x20000
    uint32_t effectsKey = kNoKey;
    uint8_t secondByte = 0;
    uint32_t graphicsKey = kNoKey;        // 0x10000000
    std::vector<uint32_t> sequenceKeys;   // 0x2000 (at most 255)
    std::array<uint8_t, 2> spawner{};     // 0x80000000
    uint8_t variantIndex = 0;             // record flag 0x8
    uint8_t variantCount = 0;
    std::vector<uint32_t> variantKeys;        // written when given (count - 1 of them)
    std::vector<uint32_t> secondVariantKeys;  // written when given
    uint32_t trailingKey = kNoKey;        // kind 0 without 0x8 and 0x20000
    // Kinds 0xE0.. without template, dynamics key -2: the embedded dynamics
    // definition (by default one configuration without bodies, parts or joints).
    std::vector<uint8_t> embeddedDynamics{1, 0, 0, 0, 0};
    // Kinds 0xE0.. without template, 0x800 without a set key: the inline
    // collision-shape set, before the dynamics (by default one of no shapes;
    // colwrite::inlineSetBody makes others).
    std::vector<uint8_t> inlineShapeSet{0, 0};
    // Record flag 0x100000: the local environment's data (by default a
    // version-0 environment of 101 bytes) and its key.
    std::vector<uint8_t> environment = std::vector<uint8_t>(101, 0);
    uint32_t environmentKey = kNoKey;
};

// The identity the loader works with: F with bit 0 when bit 1 or 2 is set,
// reduced to kInstanceMask for an instance.
uint32_t effectiveIdentity(const GameObject& object);
uint32_t recordIdentity(const GameObject& object);

aiwrite::Record write(const GameObject& object);
bigbuild::Entry entry(uint32_t key, const GameObject& object);

// World-masked object list (type 0x3C4B): one key per element, then the
// element count, the 16-bit value and each element's mask written with
// maskBytes bytes (the first 32 of them are the mask's eight words; a shorter
// mask leaves its last words all ones).
constexpr uint16_t kMaskedListType = 0x3C4B;
struct MaskedElement {
    std::array<uint32_t, 8> mask{};
    uint32_t key = kNoKey;
};
bigbuild::Entry maskedListEntry(uint32_t key, const std::vector<MaskedElement>& elements, uint16_t value = 0,
                                uint32_t maskBytes = 32);

}  // namespace objwrite
