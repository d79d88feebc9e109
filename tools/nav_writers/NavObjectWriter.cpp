/*
 * Writes a navigation object's section, in which the slot mask takes precedence over the key: with
 * both set, only bit 30 is stored and no key is added.
 */
#include "tools/nav_writers/detail/NavObjectWriter.h"

#include <cstring>

namespace navwrite {

void writeNavObject(ByteWriter& data, std::vector<uint32_t>& keys, const NavObjectSettings& s) {
    uint32_t flags = s.flags & 0x3FFFFFFFu;
    if (s.slotMask) flags |= 0x40000000u;
    else if (s.withKey) flags |= 0x80000000u;
    data.u32(flags);
    if (!s.slotMask && s.withKey) keys.push_back(s.key);
    uint32_t bits;
    std::memcpy(&bits, &s.value, sizeof bits);
    // The sign bit is reused to announce typeAndByte, so -2.0 is stored as 2.0.
    data.u32((bits & 0x7FFFFFFFu) | (s.typeAndByte ? 0x80000000u : 0u));
    if (s.typeAndByte) {
        data.u16(s.typeMask);
        data.u16(s.byte);
    }
    if (s.slotMask) {
        data.u16(s.slots);
        data.u16(0);
    }
}

}  // namespace navwrite
