/*
 * Converts the boot info between a record of words and its command-line text, the option followed
 * by two hexadecimal digits per byte. The reader zeroes the record, then gathers all the bytes
 * before it stores a word, so a bad digit leaves no half-filled record. The formatter writes the
 * bytes in the order the reader takes them.
 */
#include "engine/program/exe/detail/ENG_BootInfo.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"

ENG_st_BootInfo ENG_g_stBootInfo;

namespace {

int BootDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

bool ENG_fn_bReadBootInfo(const char* szCommandLine, ENG_st_BootInfo* pstInfo) {
    std::memset(pstInfo, 0, sizeof(*pstInfo));
    const char* option = szCommandLine ? std::strstr(szCommandLine, ENG_k_BootInfoOption) : nullptr;
    // A missing option is no error: the record stays zero and the result is true.
    if (!option) return true;
    const char* digits = option + std::strlen(ENG_k_BootInfoOption);
    uint8_t bytes[ENG_k_BootInfoBytes];
    for (uint32_t i = 0; i < ENG_k_BootInfoBytes; ++i) {
        // A terminator is no digit: a short text stops here.
        const int high = BootDigit(digits[2 * i]);
        // A bad high digit makes low -1 too, so one test covers both.
        const int low = high < 0 ? -1 : BootDigit(digits[2 * i + 1]);
        if (low < 0) {
            DBG_fn_vError("/BootInfo: needs %u hexadecimal digits; the boot info stays zero\n",
                          2 * ENG_k_BootInfoBytes);
            return false;
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    for (uint32_t w = 0; w < ENG_k_BootInfoWords; ++w) {
        const uint8_t* b = bytes + 4 * w;
        // The first byte is the lowest: the digits 78563412 give 0x12345678.
        pstInfo->m_aulWords[w] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return true;
}

size_t ENG_fn_ulFormatBootInfo(const ENG_st_BootInfo* pstInfo, char* szBuffer, size_t ulBufferSize) {
    if (!szBuffer || ulBufferSize == 0) return 0;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    size_t n = 0;
    const auto put = [&](char c) {
        // One place is kept for the terminator: a buffer of 8 takes 7 characters and the rest are
        // dropped silently.
        if (n + 1 < ulBufferSize) szBuffer[n++] = c;
    };
    for (const char* c = ENG_k_BootInfoOption; *c; ++c) put(*c);
    for (uint32_t w = 0; w < ENG_k_BootInfoWords; ++w)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint8_t byte = static_cast<uint8_t>(pstInfo->m_aulWords[w] >> (8 * k));
            put(kDigits[byte >> 4]);
            put(kDigits[byte & 15]);
        }
    szBuffer[n] = '\0';
    return n;
}

uint32_t* ENG_fn_pulBootInfoWords() { return ENG_g_stBootInfo.m_aulWords; }
