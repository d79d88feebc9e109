/*
 * Reads a navigation object's settings from a packed section, in which the top bits of the first
 * two words tell which optional fields follow. One parser serves loading, refilling and skipping,
 * so all three move the two readers by the same amount. Loading parses on copies first and makes
 * an object only for a complete section.
 */
#include "engine/simulation/navigation/detail/NAV_NavObjectRecord.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"

namespace {

constexpr uint32_t k_NavRecordMoreFields = 0x40000000u;
constexpr uint32_t k_NavRecordKeyFollows = 0x80000000u;
constexpr uint32_t k_NavRecordByteFields = 0x80000000u;

struct NavRecordSettings {
    uint32_t ulFlags;
    float fValue;
    bool bTypeAndByte;
    uint16_t uwTypeMask;
    uint8_t ucByte;
    bool bSlotMask;
    uint16_t uwSlotMask;
};

bool NavRecordParse(ByteReader& data, ByteReader& keys, NavRecordSettings* out) {
    const uint32_t flags = data.u32();
    // A key is consumed only when bit 31 is set and bit 30 is clear; bit 30 also announces the
    // slot mask at the end.
    if ((flags & k_NavRecordKeyFollows) && !(flags & k_NavRecordMoreFields)) keys.u32();
    out->ulFlags = flags & ~(k_NavRecordKeyFollows | k_NavRecordMoreFields);
    const uint32_t value = data.u32();
    // The float's sign bit serves as a marker: 0xBF800000 gives 1.0 and says that type and byte
    // follow.
    const uint32_t bits = value & 0x7FFFFFFFu;
    std::memcpy(&out->fValue, &bits, sizeof bits);
    out->bTypeAndByte = (value & k_NavRecordByteFields) != 0;
    if (out->bTypeAndByte) {
        const uint16_t type = data.u16();
        // A stored type mask of 0 becomes 1, the value a new object starts with.
        out->uwTypeMask = type ? type : 1;
        out->ucByte = static_cast<uint8_t>(data.u16() & 0xFF);
    }
    out->bSlotMask = (flags & k_NavRecordMoreFields) != 0;
    if (out->bSlotMask) {
        out->uwSlotMask = data.u16();
        data.u16();
    }
    if (data.ok() && keys.ok()) return true;
    DBG_fn_vError("Navigation: a navigation-object section is cut short\n");
    return false;
}

}  // namespace

bool NAV_fn_vReadNavObject(NAV_st_NavObject* n, ByteReader& data, ByteReader& keys) {
    NavRecordSettings s{};
    if (!NavRecordParse(data, keys, &s)) return false;
    // Without an object the section is still consumed.
    if (!n) return true;
    n->m_ulLoadedFlags = s.ulFlags;
    n->m_ulFlags = s.ulFlags | NAV_k_NavFirstUpdatePending;
    n->m_fValue = n->m_fLoadedValue = s.fValue;
    if (s.bTypeAndByte) {
        n->m_uwTypeMask = s.uwTypeMask;
        n->m_ucByte = n->m_ucLoadedByte = s.ucByte;
    }
    if (s.bSlotMask) n->m_uwSlotMask = s.uwSlotMask;
    return true;
}

NAV_st_NavObject* NAV_fn_poLoadNavObject(ByteReader& data, ByteReader& keys) {
    NavRecordSettings s{};
    ByteReader dataCopy = data, keysCopy = keys;
    if (!NavRecordParse(dataCopy, keysCopy, &s)) {
        data = dataCopy;
        keys = keysCopy;
        return nullptr;
    }
    NAV_st_NavObject* n = NAV_fn_poNewNavObject();
    if (n) {
        NAV_fn_vReadNavObject(n, data, keys);
        n->m_ucStepBudget = 1;
    } else {
        // No object could be made, yet the readers move past the section so that what follows is
        // read from the right place.
        data = dataCopy;
        keys = keysCopy;
    }
    return n;
}

bool NAV_fn_vSkipNavObject(ByteReader& data, ByteReader& keys) {
    NavRecordSettings s{};
    return NavRecordParse(data, keys, &s);
}
