/*
 * Gives the sound engine string helpers that ignore the locale, bounded copy and append, processor
 * and platform queries, and a CRC-32 computed by zlib. The functions keep no state between calls.
 * The comparison and the lowercasing share one ASCII folding step, and the bounded copy and append
 * share one warning text for a source that was cut.
 */
#include "sound/include/SNDinclude.h"

#include <cstring>

#include <zlib.h>


namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char k_szCopyError[] = "Could not copy entirely source into destination string.";

}  // namespace

extern "C" {

// Bytes compare as signed, so 0xE9 (-23) sorts before every ASCII character. A shorter string
// sorts before its ASCII extension: "ab" against "abc" gives 0 - 99 = -99.
int32_t SND_fn_lStriCmp(const char* szA, const char* szB) {
    for (;; ++szA, ++szB) {
        signed char a = static_cast<signed char>(fold(*szA));
        signed char b = static_cast<signed char>(fold(*szB));
        if (a != b) return a - b;
        if (b == 0) return 0;
    }
}

char* SND_fn_lStrLwr(char* szText) {
    for (char* p = szText; *p; ++p) *p = fold(*p);
    return szText;
}

void SND_fn_vStrncpy(char* szDest, const char* szSrc, size_t ulSize) {
    if (ulSize == 0 || !szDest) return;
    if (!szSrc) szSrc = "";
    size_t ulLength = std::strlen(szSrc);
    std::strncpy(szDest, szSrc, ulSize);
    if (ulLength + 1 > ulSize) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, k_szCopyError, 3);
        // strncpy writes no terminator when the source fills the buffer: "abcd" into 4 bytes ends
        // as "abc".
        szDest[ulSize - 1] = 0;
    }
}

// The size is that of the whole destination, not of the room left as in strncat. With size 8,
// "abcde" leaves room for 2, so adding "xyz" gives "abcdexy" and a warning.
void SND_fn_vStrncat(char* szDest, const char* szSrc, size_t ulSize) {
    if (ulSize == 0 || !szDest || !szSrc) return;
    size_t ulLength = strnlen(szDest, ulSize);
    // Also stops a destination with no terminator within its size, and keeps the subtraction below
    // from wrapping.
    if (ulLength + 1 >= ulSize) return;
    size_t ulRoom = ulSize - ulLength - 1;
    size_t ulSource = std::strlen(szSrc);
    if (ulSource > ulRoom) SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, k_szCopyError, 3);
    size_t ulCopy = ulSource < ulRoom ? ulSource : ulRoom;
    std::memcpy(szDest + ulLength, szSrc, ulCopy);
    szDest[ulLength + ulCopy] = 0;
}

// Every 64-bit x86 processor has CPUID; elsewhere these x86 paths do not apply.
bool SND_fn_bTestSnd_Pentium() {
#if defined(__x86_64__) || defined(__i386__)
    return true;
#else
    return false;
#endif
}

bool SND_fn_bTestSnd_MMX() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}

bool SND_Is_SSE_Supported() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("sse");
#else
    return false;
#endif
}

bool SND_fn_bTestSnd_Win32() { return true; }
bool SND_fn_bTestSnd_WinNT4() { return false; }
bool SND_fn_bIsScriptModeUsed() { return false; }

}  // extern "C"

uint32_t SND_fn_ulWaveFormatBit(uint32_t ulChannels, uint32_t ulBitsPerSample, uint32_t ulSamplesPerSec) {
    // Bits 1M08, 1S08, 1M16, 1S16 for 11025 Hz; the same four shifted by 4
    // for 22050 Hz and by 8 above.
    uint32_t ulRateClass = ulSamplesPerSec <= 11025 ? 0 : ulSamplesPerSec <= 22050 ? 1 : 2;
    // Any channel count but 2 counts as mono and any depth but 16 as 8 bits. Stereo, 16 bits at
    // 22050 Hz is class 1, index 3: bit 7, 0x80.
    uint32_t ulIndex = (ulChannels == 2 ? 1u : 0u) + (ulBitsPerSample == 16 ? 2u : 0u);
    return 1u << (ulRateClass * 4 + ulIndex);
}

bool SND_fn_bTestSnd_WinMM(uint32_t, uint32_t, uint32_t) { return false; }

// Reverses the low bits and drops those above: 1 over 8 bits gives 0x80. The clamp to 32 keeps the
// shifts within the word.
uint32_t CRC32::Reflect(uint32_t ulValue, int32_t lBits) {
    if (lBits > 32) lBits = 32;
    uint32_t ulResult = 0;
    for (int32_t i = 0; i < lBits; ++i)
        if (ulValue & (1u << i)) ulResult |= 1u << (lBits - 1 - i);
    return ulResult;
}

uint32_t CRC32::Compute(const char* szText) const { return Compute(szText, std::strlen(szText)); }

uint32_t CRC32::Compute(const void* pvData, size_t ulSize) const {
    // The published CRC is zlib's: one implementation for the whole program.
    if (ulSize == 0) return 0;
    // crc32_z takes a size_t length, so a large size is not cut to 32 bits as with crc32.
    return static_cast<uint32_t>(crc32_z(0L, static_cast<const Bytef*>(pvData), ulSize));
}
