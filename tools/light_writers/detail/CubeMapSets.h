#pragma once
// Cube-map sets (bigfile type 3746) as the light's loader reads them, and the
// variant record through which a cube-map light's key names its set.
#include <cstdint>
#include <vector>

namespace lightwriters {

constexpr uint16_t kCubeMapSetType = 3746;
constexpr uint32_t kCubeMapSlots = 16;
constexpr uint16_t kHalfOne = 0x3C00;

// One slot's cube data: every face of every level filled with one colour
// (red, green, blue as half-float bits; red may step from face to face). A row count other than 0 written
// for one face (level, stored face) in place of its true size, with that
// many rows of that many texels, makes a damaged slot.
struct CubeSlot {
    uint32_t levels = 1;
    uint32_t edge = 32;
    uint16_t red = kHalfOne, green = kHalfOne, blue = kHalfOne;
    uint16_t faceStep = 0;          // added to red's bits once per stored face
    int32_t wrongLevel = -1;
    int32_t wrongFace = -1;
    uint32_t wrongRowCount = 0;
};
std::vector<uint8_t> cubeSlotData(const CubeSlot& slot);

// The record's data: sixteen slots, each an unused word, the size and the
// bytes; missing or empty slots are written with size 0.
std::vector<uint8_t> cubeMapSetRecord(const std::vector<std::vector<uint8_t>>& slots);

// The 20-byte variant record (its key list empty): the keys of its
// variants 1, 8, 4 and 2 in this order.
std::vector<uint8_t> variantRecord(uint32_t variant1, uint32_t variant8 = 0xFFFFFFFFu,
                                   uint32_t variant4 = 0xFFFFFFFFu, uint32_t variant2 = 0xFFFFFFFFu);

}  // namespace lightwriters
