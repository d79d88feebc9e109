#pragma once
// Particle-system model records (bigfile type 4724) as the model loader
// reads them: the key list (material, mesh, then nothing: child keys sit in
// the data), then the data of the chosen version (1 to 28).
#include <array>
#include <cstdint>
#include <vector>

namespace particlewriters {

constexpr uint16_t kModelType = 4724;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct Key {
    float x = 0, y = 0, z = 0, w = 0;
    float unused = 0;
    float t = 0;
    uint32_t flags = 0;
};

// A stored key table; two keys at times 0 and 1 holding value by default.
struct Table {
    std::vector<Key> keys;
    uint32_t kind = 1;
    uint32_t interpolation = 3;
    // The stored count word; with 0 the key count is written.
    uint32_t storedCount = 0;
};
// Two keys (times 0 and 1, flags 6 and 10) holding (x, y, z, w).
Table constantTable(float x, float y = 0, float z = 0, float w = 0);
// The shared default: two zero keys, flags 6 and 10.
Table zeroTable();
std::vector<uint8_t> tableBytes(const Table& table);

struct Child {
    uint32_t flags = 0;
    float threshold = 0;
    float speedScale = 1.0f;
    Table rateA = zeroTable();
    Table rateB = zeroTable();
    bool hasChild = false;
    uint32_t key = kNoKey;   // the child model's key
};

struct Lod {
    uint32_t flags = 0;
    std::array<float, 7> values{1, 1, 1, 1, 1, 1, 1};
};

// Every stored field; what a version does not store is not written.
struct Model {
    uint32_t version = 28;
    uint32_t materialKey = kNoKey;   // written in the key list when not kNoKey or forceMaterialBit
    uint32_t meshKey = kNoKey;
    bool forceMaterialBit = false;   // header bit 31 with the key kNoKey
    std::vector<std::array<float, 6>> orientRanges;
    Table sizeMin = constantTable(1, 1), sizeMax = constantTable(1, 1);
    std::array<float, 6> paramsV10{0, 0, 0, 0, 0.001f, 0.001f};
    std::array<float, 2> paramsV9{0, 0};
    std::array<float, 2> quadPivot{0.5f, 0.5f};
    std::array<float, 2> forceParams{1, 0};
    std::array<Lod, 4> lods{};
    std::array<float, 3> drawPoint{0, 0, 0};
    std::array<float, 4> drawVector{0, 0, 0, 0};
    float drawDistanceA = 5, drawDistanceB = 3;
    Table colourMin = constantTable(1, 1, 1, 0), colourMax = constantTable(1, 1, 1, 0);
    Table intensityMin = constantTable(1), intensityMax = constantTable(1);
    Table alphaMin = constantTable(1), alphaMax = constantTable(1);
    Table axis = constantTable(0, 0, 1);
    uint32_t wordAfterReferences = 0;   // -1 makes one more skipped word follow
    Table velocityMin = zeroTable(), velocityMax = zeroTable();
    Table accelerationMin = zeroTable(), accelerationMax = zeroTable();
    std::array<std::array<float, 3>, 8> vectors{};   // V0..V7 (x, y, z)
    Table rotationMin = zeroTable(), rotationMax = zeroTable(), furtherVector = zeroTable();
    std::array<float, 6> paramsV3{0, 0, 0, 0, 0, 0};
    float radiusMin = 1, radiusMax = 1;
    uint32_t shapeKind = 0;
    int32_t particleCount = 100;
    float lifeMin = 1, lifeMax = 2;
    float delayMin = 0, delayMax = 0.1f;
    uint32_t rate = 10, burstMax = 10;
    uint32_t flags = 8, extraFlags = 0;
    float cullDistanceSq = 20000;
    std::vector<Child> children;
    uint32_t storedChildCount = 0xFFFFFFFFu;   // the count word; default: children.size()
    float drag = 0;
    std::array<float, 4> collisionResponse{1, 1, 1, 0};
    uint32_t maxBounces = 1;
    float collisionScale = 0;
    std::array<uint32_t, 3> animParams{1, 1, 1};
    float rangeA = 0, rangeB = 0;
    float boundRadius = 10;
    std::array<float, 16> childDistance{};
    uint32_t viewMask = 1;
    uint32_t paramV27 = 0xFFFFFFFFu;

    Model();
};

// The data part alone (after the key list).
std::vector<uint8_t> modelData(const Model& model);
// The key list the data consumes (material, mesh).
std::vector<uint32_t> modelKeys(const Model& model);
// The whole entry: key count, keys, data.
std::vector<uint8_t> modelRecord(const Model& model);

}  // namespace particlewriters
