// The string natives (STR): numbers to text with widths and precisions,
// text to numbers, lengths and parts of texts, single characters, 8-bit and
// wide conversions, and the wide formats. Results are pool texts (the empty
// text when the pool is full); text arguments are released on every path.
// A width or precision of more characters than the pool holds gives the
// empty text without formatting.
#include "ai/natives/AI_Natives.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <type_traits>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/detail/AI_WideFormat.h"
#include "engine/foundation/base/BAS.h"

namespace {

// The wide formats write into a buffer of this many characters; longer
// results are cut and terminated.
constexpr uint32_t kFormatBuffer = 500;
// Texts read as numbers from wide texts keep at most 51 characters.
constexpr uint32_t kNumberBuffer = 52;

// One of the fixed number formats below (never a format from AI data).
std::string Formatted(const char* format, ...) {
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), size_t(n) + 1, format, args);
    va_end(args);
    return text;
}

// The magnitude of a width, or false past the pool's size.
bool FieldWidth(int32_t width, int* magnitude) {
    const int64_t m = width < 0 ? -int64_t(width) : int64_t(width);
    if (m > int64_t(AI_k_FormatFieldLimit)) return false;
    *magnitude = int(m);
    return true;
}

// An integer as "%*ld" / "%*lx" with the width, or zero-padded to the
// magnitude of a negative width; false for a width past the pool's size.
bool IntegerText(int32_t value, int32_t width, bool hex, std::string* text) {
    int m = 0;
    if (!FieldWidth(width, &m)) return false;
    if (hex) *text = width < 0 ? Formatted("%0*lx", m, (unsigned long)(uint32_t)value) : Formatted("%*lx", m, (unsigned long)(uint32_t)value);
    else *text = width < 0 ? Formatted("%0*ld", m, long(value)) : Formatted("%*ld", m, long(value));
    return true;
}

// A float as "%*f" (precision -1, or any negative one) or "%*.*f", zero
// padded for a negative width.
bool FloatText(float value, int32_t width, int32_t precision, std::string* text) {
    int m = 0;
    if (!FieldWidth(width, &m) || precision > int32_t(AI_k_FormatFieldLimit)) return false;
    const double v = value;
    if (precision < 0) *text = width < 0 ? Formatted("%0*f", m, v) : Formatted("%*f", m, v);
    else *text = width < 0 ? Formatted("%0*.*f", m, int(precision), v) : Formatted("%*.*f", m, int(precision), v);
    return true;
}

// Decimal value as atoi reads it: leading spaces, a sign, digits; beyond
// the 32-bit range the nearest limit.
int32_t ReadInteger(const char* text) {
    if (!text) return 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

float ReadFloat(const char* text) { return text ? float(std::strtod(text, nullptr)) : 0.0f; }

std::u16string Widened(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The characters of a wide text narrowed to their low bytes, at most 51.
void Narrowed(const char16_t* text, char (&out)[kNumberBuffer]) {
    out[0] = 0;
    if (text) BAS_fn_vWideToAnsi(text, out, kNumberBuffer);
}

// Parts of a text of length n: [first, first + count).
struct Range {
    uint32_t m_ulFirst;
    uint32_t m_ulCount;
};
Range Left(uint32_t n, int32_t count) { return {0, count <= 0 ? 0 : (uint32_t(count) < n ? uint32_t(count) : n)}; }
Range Right(uint32_t n, int32_t count) {
    if (count <= 0) return {n, 0};
    return uint32_t(count) >= n ? Range{0, n} : Range{n - uint32_t(count), uint32_t(count)};
}
// The characters after index position; count 0 takes the rest; nothing for
// a position at or beyond the length.
Range Mid(uint32_t n, int32_t position, int32_t count) {
    const int64_t first = int64_t(position) + 1;
    if (position < -1 || int64_t(position) >= int64_t(n) || count < 0) return {n, 0};
    const uint32_t rest = n - uint32_t(first);
    return {uint32_t(first), (count == 0 || uint32_t(count) > rest) ? rest : uint32_t(count)};
}

// "%-*s" with the width, "%*s" with the magnitude of a negative one.
template <class Char>
std::basic_string<Char> Padded(const Char* text, uint32_t n, int m, bool right) {
    const uint32_t pad = uint32_t(m) > n ? uint32_t(m) - n : 0;
    std::basic_string<Char> out;
    if (right) out.append(pad, Char(' '));
    if (text) out.append(text, n);
    if (!right) out.append(pad, Char(' '));
    return out;
}

AI_Word ReturnWide(const std::u16string& text, uint32_t extra) {
    return AI_fn_ulReturnWideText(text.data(), uint32_t(text.size()), extra);
}

// The wide number natives cut their text at max(width, least) characters.
AI_Word ReturnCutWide(const std::string& text, int32_t width, uint32_t least) {
    const int64_t m = width < 0 ? -int64_t(width) : int64_t(width);
    const size_t limit = size_t(m > int64_t(least) ? m : int64_t(least));
    return ReturnWide(Widened(text.substr(0, limit)), 1);
}

// The wide formats: the format and up to two arguments, wide texts released.
AI_Word FormatWide(AI_Word format, const AI_Word* words, const char* kinds) {
    AI_cl_TakenWideString f(format);
    AI_cl_TakenWideString t0(kinds[0] == 's' ? words[0] : 0);
    AI_cl_TakenWideString t1(kinds[0] && kinds[1] == 's' ? words[1] : 0);
    AI_st_FormatArgument args[2] = {};
    uint32_t count = 0;
    const AI_cl_TakenWideString* texts[2] = {&t0, &t1};
    for (; count < 2 && kinds[count]; ++count)
        args[count] = {kinds[count] == 's', words[count], texts[count]->Get()};
    char16_t out[kFormatBuffer];
    if (!AI_fn_bFormatWide(f.Get(), args, count, out, kFormatBuffer)) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    uint32_t n = 0;
    while (out[n]) ++n;
    return AI_fn_ulReturnWideText(out, n, 1);
}

}  // namespace

// ---- 8-bit texts ------------------------------------------------------------------------

AI_Word AI_Function_STR_IntToString(const AI_Word* args) {
    std::string text;
    if (!IntegerText(int32_t(args[0]), int32_t(args[1]), false, &text)) return AI_fn_ulPointerWord(AI_fn_szEmptyText());
    return AI_fn_ulReturnText(text.data(), uint32_t(text.size()));
}

AI_Word AI_Function_STR_IntToHex(const AI_Word* args) {
    std::string text;
    if (!IntegerText(int32_t(args[0]), int32_t(args[1]), true, &text)) return AI_fn_ulPointerWord(AI_fn_szEmptyText());
    return AI_fn_ulReturnText(text.data(), uint32_t(text.size()));
}

AI_Word AI_Function_STR_FloatToString(const AI_Word* args) {
    std::string text;
    if (!FloatText(AI_fn_fWordFloat(args[0]), int32_t(args[1]), int32_t(args[2]), &text))
        return AI_fn_ulPointerWord(AI_fn_szEmptyText());
    return AI_fn_ulReturnText(text.data(), uint32_t(text.size()));
}

AI_Word AI_Function_STR_StringToInt(const AI_Word* args) {
    AI_cl_TakenString s(args[0]);
    return AI_Word(ReadInteger(s.Get()));
}

AI_Word AI_Function_STR_StringToFloat(const AI_Word* args) {
    AI_cl_TakenString s(args[0]);
    return AI_fn_ulFloatWord(ReadFloat(s.Get()));
}

AI_Word AI_Function_STR_Pad(const AI_Word* args) {
    AI_cl_TakenString s(args[0]);
    const auto width = int32_t(args[1]);
    int m = 0;
    if (!FieldWidth(width, &m)) return AI_fn_ulPointerWord(AI_fn_szEmptyText());
    const std::string text = Padded(s.Get(), s.Length(), m, width < 0);
    return AI_fn_ulReturnText(text.data(), uint32_t(text.size()));
}

AI_Word AI_Function_STR_Length(const AI_Word* args) {
    AI_cl_TakenString s(args[0]);
    return s.Length();
}

namespace {

AI_Word ReturnTextOf(const char* text, uint32_t length) { return AI_fn_ulReturnText(text, length); }
AI_Word ReturnTextOf(const char16_t* text, uint32_t length) { return AI_fn_ulReturnWideText(text, length); }

// The part of a text argument that cut picks from its length.
template <class Char, class Cut>
AI_Word TextPart(AI_Word word, Cut cut) {
    AI_cl_TakenText<Char> s(word);
    const Range r = cut(s.Length());
    static constexpr Char kEmpty[1] = {0};
    return r.m_ulCount ? ReturnTextOf(s.Get() + r.m_ulFirst, r.m_ulCount) : ReturnTextOf(kEmpty, 0);
}

// The character at an index; 0 from the length on.
template <class Char>
AI_Word CharAt(AI_Word word, int32_t index) {
    AI_cl_TakenText<Char> s(word);
    if (index < 0 || uint32_t(index) >= s.Length()) return 0;
    return AI_Word(std::make_unsigned_t<Char>(s.Get()[index]));
}

}  // namespace

AI_Word AI_Function_STR_Left(const AI_Word* args) {
    return TextPart<char>(args[0], [&](uint32_t n) { return Left(n, int32_t(args[1])); });
}

AI_Word AI_Function_STR_Right(const AI_Word* args) {
    return TextPart<char>(args[0], [&](uint32_t n) { return Right(n, int32_t(args[1])); });
}

AI_Word AI_Function_STR_Mid(const AI_Word* args) {
    return TextPart<char>(args[0], [&](uint32_t n) { return Mid(n, int32_t(args[1]), int32_t(args[2])); });
}

AI_Word AI_Function_STR_CharAt(const AI_Word* args) { return CharAt<char>(args[0], int32_t(args[1])); }

AI_Word AI_Function_STR_CharToString(const AI_Word* args) {
    const char c = char(args[0] & 0xFFu);
    return AI_fn_ulReturnText(&c, c ? 1 : 0);
}

AI_Word AI_Function_STR_WideToString(const AI_Word* args) {
    AI_cl_TakenWideString w(args[0]);
    const uint32_t n = w.Length();
    std::string text(n, '\0');
    if (n) BAS_fn_vWideToAnsi(w.Get(), text.data(), n + 1);
    return AI_fn_ulReturnText(text.data(), n);
}

// ---- Wide texts ---------------------------------------------------------------------------

AI_Word AI_Function_STR_IntToWide(const AI_Word* args) {
    std::string text;
    if (!IntegerText(int32_t(args[0]), int32_t(args[1]), false, &text)) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    return ReturnCutWide(text, int32_t(args[1]), 12);
}

AI_Word AI_Function_STR_IntToWideHex(const AI_Word* args) {
    std::string text;
    if (!IntegerText(int32_t(args[0]), int32_t(args[1]), true, &text)) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    return ReturnCutWide(text, int32_t(args[1]), 12);
}

AI_Word AI_Function_STR_FloatToWide(const AI_Word* args) {
    std::string text;
    if (!FloatText(AI_fn_fWordFloat(args[0]), int32_t(args[1]), int32_t(args[2]), &text))
        return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    return ReturnCutWide(text, int32_t(args[1]), 31);
}

AI_Word AI_Function_STR_WideToInt(const AI_Word* args) {
    AI_cl_TakenWideString w(args[0]);
    char narrow[kNumberBuffer];
    Narrowed(w.Get(), narrow);
    return AI_Word(ReadInteger(narrow));
}

AI_Word AI_Function_STR_WideToFloat(const AI_Word* args) {
    AI_cl_TakenWideString w(args[0]);
    char narrow[kNumberBuffer];
    Narrowed(w.Get(), narrow);
    return AI_fn_ulFloatWord(ReadFloat(narrow));
}

AI_Word AI_Function_STR_PadWide(const AI_Word* args) {
    AI_cl_TakenWideString w(args[0]);
    const auto width = int32_t(args[1]);
    int m = 0;
    if (!FieldWidth(width, &m)) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    return ReturnWide(Padded(w.Get(), w.Length(), m, width < 0), 0);
}

AI_Word AI_Function_STR_WideLength(const AI_Word* args) {
    AI_cl_TakenWideString w(args[0]);
    return w.Length();
}

AI_Word AI_Function_STR_WideLeft(const AI_Word* args) {
    return TextPart<char16_t>(args[0], [&](uint32_t n) { return Left(n, int32_t(args[1])); });
}

AI_Word AI_Function_STR_WideRight(const AI_Word* args) {
    return TextPart<char16_t>(args[0], [&](uint32_t n) { return Right(n, int32_t(args[1])); });
}

AI_Word AI_Function_STR_WideMid(const AI_Word* args) {
    return TextPart<char16_t>(args[0], [&](uint32_t n) { return Mid(n, int32_t(args[1]), int32_t(args[2])); });
}

AI_Word AI_Function_STR_WideCharAt(const AI_Word* args) { return CharAt<char16_t>(args[0], int32_t(args[1])); }

AI_Word AI_Function_STR_CharToWide(const AI_Word* args) {
    const char16_t c = char16_t(static_cast<unsigned char>(args[0] & 0xFFu));
    return AI_fn_ulReturnWideText(&c, c ? 1 : 0);
}

AI_Word AI_Function_STR_StringToWide(const AI_Word* args) {
    AI_cl_TakenString s(args[0]);
    const uint32_t n = s.Length();
    std::u16string text(n, u'\0');
    if (n) BAS_fn_vAnsiToWide(s.Get(), text.data(), n + 1);
    return ReturnWide(text, 0);
}

// ---- Wide formats ---------------------------------------------------------------------------

AI_Word AI_Function_STR_FormatS(const AI_Word* args) { return FormatWide(args[0], args + 1, "s"); }
AI_Word AI_Function_STR_FormatN(const AI_Word* args) { return FormatWide(args[0], args + 1, "n"); }
AI_Word AI_Function_STR_FormatSS(const AI_Word* args) { return FormatWide(args[0], args + 1, "ss"); }
AI_Word AI_Function_STR_FormatNN(const AI_Word* args) { return FormatWide(args[0], args + 1, "nn"); }
AI_Word AI_Function_STR_FormatSN(const AI_Word* args) { return FormatWide(args[0], args + 1, "sn"); }
AI_Word AI_Function_STR_FormatNS(const AI_Word* args) { return FormatWide(args[0], args + 1, "ns"); }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesSTR(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        {0x4BA, AI_Function_STR_IntToString, "AI_Function_STR_IntToString", "s:ii"},
        {0x4C4, AI_Function_STR_FloatToString, "AI_Function_STR_FloatToString", "s:fii"},
        {0x4C5, AI_Function_STR_StringToInt, "AI_Function_STR_StringToInt", "i:s"},
        {0x4C6, AI_Function_STR_StringToFloat, "AI_Function_STR_StringToFloat", "f:s"},
        {0x4C7, AI_Function_STR_Pad, "AI_Function_STR_Pad", "s:si"},
        {0x4C8, AI_Function_STR_Length, "AI_Function_STR_Length", "i:s"},
        {0x4C9, AI_Function_STR_Left, "AI_Function_STR_Left", "s:si"},
        {0x4CA, AI_Function_STR_Right, "AI_Function_STR_Right", "s:si"},
        {0x4CB, AI_Function_STR_Mid, "AI_Function_STR_Mid", "s:sii"},
        {0x4CC, AI_Function_STR_IntToHex, "AI_Function_STR_IntToHex", "s:ii"},
        {0x4CD, AI_Function_STR_IntToWide, "AI_Function_STR_IntToWide", "w:ii"},
        {0x4CE, AI_Function_STR_FloatToWide, "AI_Function_STR_FloatToWide", "w:fii"},
        {0x4CF, AI_Function_STR_WideToInt, "AI_Function_STR_WideToInt", "i:w"},
        {0x4D0, AI_Function_STR_WideToFloat, "AI_Function_STR_WideToFloat", "f:w"},
        {0x4D1, AI_Function_STR_PadWide, "AI_Function_STR_PadWide", "w:wi"},
        {0x4D2, AI_Function_STR_WideLength, "AI_Function_STR_WideLength", "i:w"},
        {0x4D3, AI_Function_STR_WideLeft, "AI_Function_STR_WideLeft", "w:wi"},
        {0x4D4, AI_Function_STR_WideRight, "AI_Function_STR_WideRight", "w:wi"},
        {0x4D5, AI_Function_STR_WideMid, "AI_Function_STR_WideMid", "w:wii"},
        {0x4D6, AI_Function_STR_IntToWideHex, "AI_Function_STR_IntToWideHex", "w:ii"},
        {0x4D7, AI_Function_STR_WideToString, "AI_Function_STR_WideToString", "s:w"},
        {0x4D8, AI_Function_STR_StringToWide, "AI_Function_STR_StringToWide", "w:s"},
        {0x4D9, AI_Function_STR_CharAt, "AI_Function_STR_CharAt", "c:si"},
        {0x4DA, AI_Function_STR_WideCharAt, "AI_Function_STR_WideCharAt", "h:wi"},
        {0x4DB, AI_Function_STR_CharToString, "AI_Function_STR_CharToString", "s:i"},
        {0x4DC, AI_Function_STR_CharToWide, "AI_Function_STR_CharToWide", "w:i"},
        {0x4DD, AI_Function_STR_FormatS, "AI_Function_STR_FormatS", "w:ww"},
        {0x4DE, AI_Function_STR_FormatN, "AI_Function_STR_FormatN", "w:wi"},
        {0x4DF, AI_Function_STR_FormatSS, "AI_Function_STR_FormatSS", "w:www"},
        {0x4E0, AI_Function_STR_FormatNN, "AI_Function_STR_FormatNN", "w:wii"},
        {0x4E1, AI_Function_STR_FormatSN, "AI_Function_STR_FormatSN", "w:wwi"},
        {0x4E2, AI_Function_STR_FormatNS, "AI_Function_STR_FormatNS", "w:wiw"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
