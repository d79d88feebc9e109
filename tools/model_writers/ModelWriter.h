#pragma once
// Skeleton, model and vertex colour stream resources as their loaders read
// them: a key list and a data stream each (the bigfile builder adds the key
// count in front). Counts written can be overridden to make damaged records.
#include <cstdint>
#include <vector>

namespace modelwriters {

constexpr uint16_t kSkeletonType = 19813;
constexpr uint16_t kModelType = 7668;
constexpr uint16_t kColorStreamType = 23299;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct SkeletonEntry {
    uint32_t id = 0, secondId = 0, thirdId = 0;
    float vectors[9] = {};
};
struct SkeletonNode {
    uint32_t id = 0;
    uint8_t parent = 255, byte1 = 0, byte2 = 0, flags = 0;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float bind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
struct SkeletonPoint {
    uint32_t id = 0;
    float values[6] = {};
};
// The dynamic-joint list, written after the extra flags word when its bit 0
// is set.
struct JointEntry {
    uint8_t node = 0, flags = 0;
    uint32_t mask = 0;
    float values[7] = {1, 0, 0, 0, 0, 0, 0};   // values 1 to 7 (stored 1, 2, 3, 5, 6, 7, 4)
    float angleLimit = 0.0f;
};
struct JointExtraEntry {
    uint8_t first = 0, second = 0;
    float a = 0.0f, b = 0.0f;
    uint32_t word1 = 0;
    float c = 0.0f;
    uint32_t word2 = 0;
};
struct JointList {
    uint8_t driven = 0;
    std::vector<JointEntry> entries;
    bool hasExtra = false;                   // list flags bit 0
    uint32_t extraFlags = 1;                 // bit 0: the counted entries follow
    std::vector<JointExtraEntry> extra;
    int32_t entryCountWritten = -1;          // overrides for damaged variants
    int32_t extraCountWritten = -1;
};
struct Skeleton {
    std::vector<SkeletonEntry> entries;
    std::vector<SkeletonNode> nodes;
    std::vector<SkeletonPoint> points;
    int64_t extraFlags = -1;        // written (with bit 7 of the point byte) when not -1
    JointList joints;               // written when extraFlags has bit 0
    int32_t entryCountWritten = -1; // overrides for damaged variants
    int32_t nodeCountWritten = -1;
};

struct Element {
    uint32_t meshKey = kNoKey;
    uint8_t flags = 0;                       // bit 3 is set by the writer when variant rows are given
    std::vector<uint32_t> materialKeys;      // one per slot
    std::vector<std::vector<uint32_t>> variantKeys;   // rows of slot-count keys
};
struct NodeWeight {
    uint32_t node = 0;
    float weight = 0.0f;
};
struct Model {
    uint8_t elementCount = 1;                // per LOD row (7 bits)
    std::vector<std::pair<float, float>> lods;   // {distance, second value}
    std::vector<float> floats;               // written with file flag bit 0 when not empty
    std::vector<NodeWeight> weights;         // written with file flag bit 1 when not empty
    uint32_t linkedKey = kNoKey;             // written with file flag bit 2 when not kNoKey
    uint32_t skeletonKey = kNoKey;
    std::vector<Element> elements;           // rows x elementCount records, row after row
    int32_t floatCountWritten = -1;          // overrides for damaged variants
    int32_t lodCountWritten = -1;
};

std::vector<uint8_t> writeSkeletonData(const Skeleton& skeleton);
std::vector<uint8_t> writeModelData(const Model& model);
std::vector<uint32_t> modelKeys(const Model& model);
// A u16 count and the values; countWritten overrides the count when not -1.
std::vector<uint8_t> writeColorStreamData(const std::vector<uint32_t>& values, int32_t countWritten = -1);

}  // namespace modelwriters
