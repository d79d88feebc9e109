#pragma once
// The bits of a widget's 32-bit override mask that stand for a property key
// (property id, component index or -1 for the whole property). The table is
// in line: every delegated property write marks its bits.
#include <cstdint>

#include "ui/core/detail/PropertyId.h"

namespace quarn {

namespace overridemask {

constexpr uint32_t Bit(int n) { return 1u << n; }
constexpr uint32_t Bits(int first, int last) {
    uint32_t mask = 0;
    for (int n = first; n <= last; ++n) mask |= Bit(n);
    return mask;
}

struct MaskRecord {
    int32_t id;
    int32_t component;
    uint32_t mask;
};

inline constexpr MaskRecord g_aRecords[] = {
    {PropertyId::UNIFORM_COLOR, -1, Bit(0)},
    {PropertyId::POSITION, -1, Bits(1, 2) | Bits(8, 11)},
    {PropertyId::POSITION, 10, Bit(1) | Bits(8, 9)},
    {PropertyId::POSITION, 11, Bit(2) | Bits(10, 11)},
    {PropertyId::SCALE, -1, Bits(3, 4)},
    {PropertyId::SCALE, 10, Bit(3)},
    {PropertyId::SCALE, 11, Bit(4)},
    {PropertyId::ROTATION, -1, Bit(5)},
    {PropertyId::ORIGIN, -1, Bits(6, 7)},
    {PropertyId::ORIGIN, 10, Bit(6)},
    {PropertyId::ORIGIN, 11, Bit(7)},
    {PropertyId::SIZE, -1, Bit(9) | Bit(11)},
    {PropertyId::SIZE, 10, Bit(9)},
    {PropertyId::SIZE, 11, Bit(11)},
    {PropertyId::TEXTURE_REGION, 2, Bit(12)},
    {PropertyId::TEXTURE_REGION, 3, Bit(13)},
    {PropertyId::TEXTURE_REGION, 0, Bit(14)},
    {PropertyId::TEXTURE_REGION, 1, Bit(15)},
    {PropertyId::OUTLINE_WEIGHT, -1, Bit(16)},
    {PropertyId::OUTLINE_COLOR, -1, Bit(17)},
    {PropertyId::TEXT_ABSOLUTE_OFFSET_Y, -1, Bit(18)},
    {PropertyId::TEXT_RELATIVE_OFFSET_Y, -1, Bit(19)},
    {PropertyId::FONT_SIZE, -1, Bit(20)},
    {PropertyId::TEXT_LEADING, -1, Bit(21)},
    {PropertyId::TEXT_TRACKING, -1, Bit(22)},
    {PropertyId::COLOR_0, -1, Bit(0) | Bit(23)},
    {PropertyId::COLOR_1, -1, Bit(24)},
    {PropertyId::COLOR_2, -1, Bit(25)},
    {PropertyId::COLOR_3, -1, Bit(26)},
    {PropertyId::SHADOW_COLOR, -1, Bit(27)},
    {PropertyId::SHADOW_OFFSET, -1, Bits(28, 29)},
    {PropertyId::SHADOW_OFFSET, 10, Bit(28)},
    {PropertyId::SHADOW_OFFSET, 11, Bit(29)},
};

constexpr int32_t kBlockSize = 14;
constexpr int32_t kCellCount = 224;

struct MaskTable {
    struct Entry {
        uint32_t whole = 0;
        int32_t block = -1;
    } entries[kPropertyIdCount];
    uint32_t cells[kCellCount] = {};
    uint32_t nextFree = 0;

    constexpr MaskTable() {
        for (const MaskRecord& r : g_aRecords) {
            Entry& e = entries[r.id];
            if (r.component == -1) {
                e.whole = r.mask;
                continue;
            }
            if (e.block < 0) {
                e.block = static_cast<int32_t>(nextFree);
                nextFree += kBlockSize;
            }
            cells[e.block + r.component] = r.mask;
        }
    }
};

// Built by the compiler: a write's override bits cost no first-use guard.
inline constexpr MaskTable g_Table;

}  // namespace overridemask

inline uint32_t GetPropertyMask(int32_t propertyId, int32_t component) {
    if (propertyId < 0 || propertyId >= kPropertyIdCount) return 0;
    const overridemask::MaskTable::Entry& e = overridemask::g_Table.entries[propertyId];
    if (component == -1) return e.whole;
    // Components run from 0 to 13 within a block; others have no bits.
    if (e.block < 0 || component < 0 || component >= overridemask::kBlockSize) return 0;
    return overridemask::g_Table.cells[e.block + component];
}

// The name the widgets use for the same table.
inline uint32_t GetPropertyChannelBits(int32_t propertyId, int32_t component) {
    return GetPropertyMask(propertyId, component);
}

}  // namespace quarn
