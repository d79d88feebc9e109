#pragma once
// Writer of navshape records (type 0x5C39), the mirror of
// NAV_fn_lLoadNavshape: the loaded records, the corners, the flags (two
// bytes, so that both network options are on), the network data with its
// outline, subnavshape edges and element sets, and the type fields.
#include <cstdint>
#include <vector>

#include "engine/foundation/math/MATH.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace navwrite {

constexpr uint16_t kNavshapeType = 0x5C39;
constexpr uint16_t kLinkRecordType = 0x5CAC;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

struct Corner {
    uint32_t objectKey = kNoKey;   // the corner's game object
    uint16_t value = 0;
    uint16_t id = 0xFFFF;
    uint32_t word = 0;
};

// A contour set: the contours' points one after the other; the normals
// (the blend of the two edge normals of each point) are computed, tags 0.
struct ContourSet {
    std::vector<MATH_st_Vector> points;
    std::vector<uint16_t> sizes;
    std::vector<uint16_t> tags;
};

struct SubnavshapeEdge {
    uint16_t flags = 0;
    uint16_t firstCorner = 0, lastCorner = 0, partnerStart = 0, partnerEnd = 0;
    MATH_st_Vector firstPoint{}, lastPoint{};
    uint32_t otherNavshape = kNoKey, linkA = kNoKey, linkB = kNoKey;
};

struct Network {
    uint16_t value = 0xFFFF;
    std::vector<uint32_t> listed;   // listed navshapes, by key (the navshape itself first)
    ContourSet outline;
    float bandLow = -0.5f, bandHigh = 2.0f;
    std::vector<SubnavshapeEdge> edges;
    std::vector<ContourSet> elementSets;   // written when the flags have 0x200
};

struct Navshape {
    uint16_t flags = 0x0203;       // closed navshape with a margin; bit 0x80 is added
    uint16_t tag = 0;
    std::vector<uint32_t> records;   // loaded records (type 0x5CAC), by key
    std::vector<Corner> corners;
    Network network;                 // with flag 0x2
    uint32_t parent = kNoKey;        // with flag 0x4
    uint32_t typeMask = 0xFFFFFF;
    uint16_t type = 1;
    float margin = 1.0f;
};

// Appends a contour (points in order) to a set.
void addContour(ContourSet& set, const std::vector<MATH_st_Vector>& points);
std::vector<uint8_t> payload(const Navshape& n, std::vector<uint32_t>& keys);
bigbuild::Entry entry(uint32_t key, const Navshape& n);
// A link record between two game objects.
bigbuild::Entry linkRecord(uint32_t key, uint16_t value, uint32_t first, uint32_t second);

}  // namespace navwrite
