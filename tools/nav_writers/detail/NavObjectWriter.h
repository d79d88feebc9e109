#pragma once
// Writer of the navigation-object section of a game-object record, the
// mirror of NAV_fn_vReadNavObject: the flags word, the value, and the fields
// that their top bits call for.
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"

namespace navwrite {

struct NavObjectSettings {
    uint32_t flags = 0;           // bits 0 to 29
    float value = 0.0f;           // written without its sign
    bool typeAndByte = false;     // the type mask and the byte follow
    uint16_t typeMask = 1;
    uint8_t byte = 0;
    bool slotMask = false;        // the slot mask follows
    uint16_t slots = 0;
    bool withKey = false;         // one key of the key table belongs to the section (without the slot mask)
    uint32_t key = 0xFFFFFFFFu;
};

void writeNavObject(ByteWriter& data, std::vector<uint32_t>& keys, const NavObjectSettings& s);

}  // namespace navwrite
