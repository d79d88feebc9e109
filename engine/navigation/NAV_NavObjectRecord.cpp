/*
 * Reads the navigation-object section through a sub-reader of its exact size, or skips that size.
 */
#include "engine/navigation/NAV_NavObjectRecord.h"

#include "engine/base/ByteStream.h"
#include "engine/navigation/NAV_NavObject.h"

namespace {
// Four words, two bytes and two 16-bit values: 16 + 2 + 4 = 22. It must change together with the
// read loops.
constexpr size_t k_SectionBytes = 4 * 4 + 2 + 2 * 2;
}

void NAV_fn_vReadNavObjectInto(NAV_st_NavObject* n, ByteReader& data) {
    ByteReader in = data.sub(k_SectionBytes);
    if (!in.ok() || !n) return;
    for (uint32_t& w : n->aulWords) w = in.u32();
    for (uint8_t& b : n->aucBytes) b = in.u8();
    for (uint16_t& v : n->auwValues) v = in.u16();
}

void NAV_fn_vSkipNavObject(ByteReader& data) { data.skip(k_SectionBytes); }
