#include "engine/foundation/base/detail/BAS_CRC32.h"

#include <zlib.h>

namespace {

uint32_t g_aulCRCTable[256];

uint32_t ReverseBits(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}

}  // namespace

void BAS_fn_vInitCRC32() {
    // Each entry is built in the polynomial's own (non-reflected) order and
    // mirrored, which gives the table of the reflected algorithm.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = ReverseBits(i);  // i bit-reversed lands in the top byte
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        g_aulCRCTable[i] = ReverseBits(c);
    }
}

uint32_t BAS_fn_ulCRC32(uint32_t ulCount, const void* pvData) {
    // zlib computes the same CRC (same polynomial, reflection, initial value
    // and final inversion) several bytes at a time, an order of magnitude
    // faster than the byte-at-a-time table walk.
    if (ulCount == 0) return 0;
    return static_cast<uint32_t>(crc32_z(0L, static_cast<const Bytef*>(pvData), ulCount));
}
