#pragma once
// Conversions between 8-bit (Latin-1), 16-bit and UTF-8 texts, used where
// engine texts meet game texts.
//
// Every conversion takes the size of the output buffer in characters and
// never writes past it: the output is cut to ulOutSize - 1 characters and
// always terminated with a 0 (nothing is written when ulOutSize is 0).
#include <cstdint>

// Widens each byte to one 16-bit character, up to the terminating zero.
void BAS_fn_vAnsiToWide(const char* szText, char16_t* wszOut, uint32_t ulOutSize);

// Keeps the low byte of each 16-bit character, up to the terminating zero.
void BAS_fn_vWideToAnsi(const char16_t* wszText, char* szOut, uint32_t ulOutSize);

// Decodes UTF-8 sequences of one to three bytes, one 16-bit character each.
// Decoding stops silently at the first malformed sequence (a stray
// continuation byte, a four-byte lead, a missing or wrong continuation); what
// was decoded before it stays. Overlong forms are accepted.
void BAS_fn_vUtf8ToWide(const char* szUtf8, char16_t* wszOut, uint32_t ulOutSize);
