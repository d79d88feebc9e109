#pragma once
// The bits of a widget's 32-bit override mask that stand for a property key
// (property id, component index or -1 for the whole property).
#include <cstdint>

namespace quarn {

uint32_t GetPropertyMask(int32_t propertyId, int32_t component);
// The name the widgets use for the same table.
inline uint32_t GetPropertyChannelBits(int32_t propertyId, int32_t component) {
    return GetPropertyMask(propertyId, component);
}

}  // namespace quarn
