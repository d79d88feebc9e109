#pragma once
// Bounded string functions that report truncation instead of failing, the
// processor and system tests that pick code paths, and the CRC-32 that turns
// event names into identifiers.
#include <cstddef>
#include <cstdint>

extern "C" {

// A to Z folded to lower case, nothing else; the difference of the first
// differing folded characters (signed), 0 for equal texts.
int32_t SND_fn_lStriCmp(const char* szA, const char* szB);
char* SND_fn_lStrLwr(char* szText);
// Copies at most the size and fills the rest with zeros; a source that does
// not fit is cut, the destination terminated, and error 8 reported.
void SND_fn_vStrncpy(char* szDest, const char* szSrc, size_t ulSize);
// Appends what fits and terminates; error 8 when the source is cut.
void SND_fn_vStrncat(char* szDest, const char* szSrc, size_t ulSize);

bool SND_fn_bTestSnd_Pentium();
bool SND_fn_bTestSnd_MMX();
bool SND_Is_SSE_Supported();
bool SND_fn_bTestSnd_Win32();
bool SND_fn_bTestSnd_WinNT4();
bool SND_fn_bIsScriptModeUsed();

}  // extern "C"

// The wave-out format bit (WAVE_FORMAT_1M08 .. WAVE_FORMAT_4S16) that matches
// a channel count, a sample size and a rate.
uint32_t SND_fn_ulWaveFormatBit(uint32_t ulChannels, uint32_t ulBitsPerSample, uint32_t ulSamplesPerSec);
// True when the default wave-out device supports the format; false when the
// device cannot be queried. This build has no wave-out device to ask.
bool SND_fn_bTestSnd_WinMM(uint32_t ulChannels, uint32_t ulBitsPerSample, uint32_t ulSamplesPerSec);

// The published CRC-32 (zlib's and PKZIP's): polynomial 0x04C11DB7, bit
// reflected, initial value and final inversion 0xFFFFFFFF.
class CRC32 {
public:
    virtual ~CRC32() = default;
    // The low n bits of the value in reverse order (0 for n <= 0).
    static uint32_t Reflect(uint32_t ulValue, int32_t lBits);
    // Of the bytes of a zero-terminated text; 0 for the empty text.
    uint32_t Compute(const char* szText) const;
    uint32_t Compute(const void* pvData, size_t ulSize) const;
};
