/*
 * Converts between 8-bit and 16-bit text into buffers whose size the caller gives in elements. The
 * three conversions share one loop bound, which holds back an element so that the result is
 * zero-terminated even when the text is cut short. A size of zero writes nothing at all.
 */
#include "engine/foundation/base/detail/BAS_Text.h"

void BAS_fn_vAnsiToWide(const char* szText, char16_t* wszOut, uint32_t ulOutSize) {
    if (ulOutSize == 0) return;
    uint32_t n = 0;
    // Without the unsigned cast, a byte such as 0xE9 would be sign-extended to 0xFFE9 where char
    // is signed.
    for (; n + 1 < ulOutSize && szText[n] != 0; ++n) wszOut[n] = char16_t(static_cast<unsigned char>(szText[n]));
    wszOut[n] = 0;
}

void BAS_fn_vWideToAnsi(const char16_t* wszText, char* szOut, uint32_t ulOutSize) {
    if (ulOutSize == 0) return;
    uint32_t n = 0;
    // Only the low byte survives: 0x0141 becomes 0x41.
    for (; n + 1 < ulOutSize && wszText[n] != 0; ++n) szOut[n] = char(static_cast<unsigned char>(wszText[n] & 0xFFu));
    szOut[n] = 0;
}

void BAS_fn_vUtf8ToWide(const char* szUtf8, char16_t* wszOut, uint32_t ulOutSize) {
    if (ulOutSize == 0) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(szUtf8);
    auto continuation = [](unsigned char b) { return (b & 0xC0u) == 0x80u; };
    uint32_t n = 0;
    while (n + 1 < ulOutSize && *p != 0) {
        const unsigned char b = *p;
        char16_t c;
        if (b < 0x80u) {
            c = b;
            p += 1;
        } else if ((b & 0xE0u) == 0xC0u && continuation(p[1])) {
            // For example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            c = char16_t(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
        } else if ((b & 0xF0u) == 0xE0u && continuation(p[1]) && continuation(p[2])) {
            // p[2] is only read when p[1] was a continuation byte, so never past the terminator.
            c = char16_t(((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
            p += 3;
        } else {
            // Four-byte sequences, stray continuation bytes and broken sequences end the
            // conversion; what was decoded before them is kept.
            break;
        }
        wszOut[n++] = c;
    }
    wszOut[n] = 0;
}
