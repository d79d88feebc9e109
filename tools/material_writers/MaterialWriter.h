#pragma once
// Writer of material records (type 13364): the keys go into the entry's key
// list (sub-material, per stage the base and low-resolution textures, the
// shader-tree set), everything else into the data stream, in the order the
// loader reads them. Counts and block sizes are computed from the contents
// unless a field overrides them, which is how the damaged variants are made.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "tools/math_writers/MathWriters.h"

namespace matwriters {

constexpr uint16_t kTypeMaterial = 13364;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// A stored curve value: a constant, a waveform or a point set.
struct Curve {
    uint32_t kind = 0;                         // 0 constant, 1 waveform, 2 point set
    float constant = 0.0f;
    mathwriters::Waveform wave;
    std::vector<mathwriters::Point2> points;
    static Curve of(float v) { Curve c; c.constant = v; return c; }
    static Curve sine(float amplitude, float frequency) {
        Curve c;
        c.kind = 1;
        c.wave.amplitude = amplitude;
        c.wave.frequency = frequency;
        return c;
    }
};

struct ParamEntry {
    uint8_t key = 0;
    uint8_t tag = 0;
    uint8_t count = 1;
    std::vector<uint32_t> words;   // arrays read from the stream: count x 4 words (missing ones written 0)
    std::vector<Curve> curves;     // curve types: 1 to 4 (missing ones written as constant 0)
    static ParamEntry floats(uint8_t key, uint8_t tag, std::vector<float> values);
};

struct Stage {
    uint8_t slotFlag = 0;          // not 0: a priority byte follows
    uint32_t baseKey = kNoKey;
    uint32_t lowKey = kNoKey;
    uint8_t priority = 0x80;
    uint8_t samplerCode = 0;
    uint8_t filter = 2;
    uint8_t anisotropy = 1;        // stored value: maximum anisotropy
    uint8_t uMode = 1;
    uint8_t vMode = 1;
};

struct Anim {
    uint8_t reserved = 0;
    uint8_t flags = 0;             // 1 translate, 2 rotate, 4 scale
    Curve uOffset, vOffset, rotation, uScale = Curve::of(1.0f), vScale = Curve::of(1.0f);
};

struct Layer {
    uint8_t flags = 0;             // 0x02 channel 0 animated, 0x04 channel 1, 0x10 cull byte follows
    uint32_t flagWord = 0;
    uint8_t cullMode = 1;          // written when flags & 0x10
    std::vector<std::pair<uint32_t, uint32_t>> states;
    std::vector<Stage> stages;
    std::vector<ParamEntry> vertex, pixel;
    std::vector<Anim> anims;       // one per animated channel, channel 0 first
    // Overrides for damaged variants.
    std::optional<uint8_t> stateCount, stageCount, vertexCount, pixelCount;
    std::optional<uint16_t> vertexSize, pixelSize;
};

struct Material {
    uint32_t subMaterialKey = kNoKey;
    uint8_t flags = 0;             // 0x02 tree-set key, 0x40 flag word follows
    uint32_t flagWord = 0;
    uint32_t presence = 0;         // written when flagWord & 0x8000
    uint8_t inflatePasses = 8;     // written when flagWord & 0x6000
    float inflateScale = 0.05f;
    float thirdValue = 0.37647f;   // written when flagWord & 0x4000 and presence is not 0
    std::vector<Layer> layers;
    uint32_t treeSetKey = kNoKey;  // written when flags & 0x02
    std::optional<uint8_t> layerCount;
};

// Stored size of an entry (4-byte head and data) and of a block of entries.
uint32_t storedEntrySize(const ParamEntry& entry);
uint16_t storedBlockSize(const std::vector<ParamEntry>& entries);

void writeCurve(ByteWriter& w, const Curve& curve);
// The data stream and the key list of a record.
std::vector<uint8_t> writeMaterialData(const Material& material);
std::vector<uint32_t> materialKeys(const Material& material);
// A whole entry as the engine reads it: key count, keys, data.
std::vector<uint8_t> writeMaterialEntry(const Material& material);

// A material using every part of the record: two layers, render states
// with a cull pair after the first, stages with slot keys and priorities,
// parameter entries of every type, both channels animated.
Material fullMaterial(uint32_t baseKey, uint32_t lowKey);

}  // namespace matwriters

// The rest of the module's face.
#include "tools/material_writers/detail/PostProcessWriter.h"
#include "tools/material_writers/detail/ShaderObjectWriter.h"
