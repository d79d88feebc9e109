#pragma once
// The formatter of the wide formatting natives. Their formats come from AI
// data, so they never reach the C library's formatting: this one knows the
// conversions d i u x X o c (a number argument, its 32-bit word), f F e E g G
// (a number argument, its word's bits as a float) and s S (a wide text
// argument), with the flags - + space # 0, a width and a precision written
// as digits, and length letters (read and ignored). A conversion whose
// argument is missing or of the other kind writes nothing; %n, a * in place
// of a width or precision and unknown conversions are copied as text.
#include <cstdint>

#include "ai/runtime/AI_Runtime.h"

struct AI_st_FormatArgument {
    bool m_bText;               // a wide text, else a number
    AI_Word m_ulNumber;
    const char16_t* m_wszText;  // may be null: formats as the empty text
};

// Widths and precisions above this many characters cannot fit the string pool.
constexpr uint32_t AI_k_FormatFieldLimit = 32767;

// Writes at most ulCapacity - 1 characters and a zero to wszOut (ulCapacity
// above 0); the rest of a longer result is cut. False, with the empty text
// written, when a width or precision passes AI_k_FormatFieldLimit.
bool AI_fn_bFormatWide(const char16_t* wszFormat, const AI_st_FormatArgument* pstArguments, uint32_t ulArgumentCount,
                       char16_t* wszOut, uint32_t ulCapacity);
