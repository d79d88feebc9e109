/*
 * Expands a printf-style format into a fixed buffer of 16-bit characters. The scan loop copies
 * plain text, reads each conversion into a Spec, pairs it with the next argument and hands both to
 * the integer, float or text writer. Those three work out sign, digits and padding, and send their
 * output through the one Writer of the call, which cuts it at the capacity. The terminator is
 * written last, so a path that leaves early has to end the buffer itself.
 */
#include "ai/natives/detail/AI_WideFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

struct Spec {
    bool m_bLeft = false;
    bool m_bPlus = false;
    bool m_bSpace = false;
    bool m_bAlternate = false;
    bool m_bZero = false;
    uint32_t m_ulWidth = 0;
    int32_t m_lPrecision = -1;   // -1: none given
};

// The output, cut at its capacity.
class Writer {
public:
    // The capacity must be at least 1, or the subtraction wraps; one place is held back for the
    // terminator.
    Writer(char16_t* out, uint32_t capacity) : m_pOut(out), m_ulRoom(capacity - 1) {}
    void Put(char16_t c) {
        // The length goes on counting past the room while nothing more is stored, so Finish has to
        // clamp it.
        if (m_ulLength < m_ulRoom) m_pOut[m_ulLength] = c;
        ++m_ulLength;
    }
    void Put(const char16_t* from, const char16_t* to) {
        for (; from < to; ++from) Put(*from);
    }
    void Repeat(char16_t c, uint32_t n) {
        // Stopping at a full buffer keeps a large width from looping for nothing.
        for (uint32_t i = 0; i < n && m_ulLength < m_ulRoom; ++i) Put(c);
    }
    void Finish() { m_pOut[m_ulLength < m_ulRoom ? m_ulLength : m_ulRoom] = 0; }

private:
    char16_t* m_pOut;
    uint32_t m_ulRoom;
    uint32_t m_ulLength = 0;
};

// A field: prefix (sign, 0x), zeros, body, padded to the width.
void PutField(Writer& w, const Spec& s, const std::string& prefix, uint32_t zeros, const std::string& body) {
    const uint32_t length = uint32_t(prefix.size() + body.size()) + zeros;
    const uint32_t pad = s.m_ulWidth > length ? s.m_ulWidth - length : 0;
    if (!s.m_bLeft) w.Repeat(u' ', pad);
    for (char c : prefix) w.Put(char16_t(static_cast<unsigned char>(c)));
    w.Repeat(u'0', zeros);
    for (char c : body) w.Put(char16_t(static_cast<unsigned char>(c)));
    if (s.m_bLeft) w.Repeat(u' ', pad);
}

// Zeros that the 0 flag adds to reach the width.
uint32_t ZeroFill(const Spec& s, size_t used) {
    // Left alignment overrides the 0 flag. Width 6 with -42 has 3 characters used, so 3 zeros go
    // between sign and digits: -00042.
    return (s.m_bZero && !s.m_bLeft && s.m_ulWidth > used) ? s.m_ulWidth - uint32_t(used) : 0;
}

void PutInteger(Writer& w, const Spec& s, char conversion, AI_Word word) {
    std::string prefix;
    uint64_t magnitude = word;
    int base = 10;
    if (conversion == 'd' || conversion == 'i') {
        // Widened to 64 bits before negating, because -2147483648 has no positive counterpart in
        // 32 bits.
        const int64_t v = int32_t(word);
        magnitude = uint64_t(v < 0 ? -v : v);
        if (v < 0) prefix = "-";
        else if (s.m_bPlus) prefix = "+";
        else if (s.m_bSpace) prefix = " ";
    } else if (conversion == 'x' || conversion == 'X') {
        base = 16;
        if (s.m_bAlternate && word) prefix = conversion == 'x' ? "0x" : "0X";
    } else if (conversion == 'o') {
        base = 8;
    }
    // A 32-bit word needs at most 11 digits, in octal; to_chars writes no terminator, so the body
    // ends at the returned pointer.
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof(digits), magnitude, base);
    std::string body(digits, r.ptr);
    if (conversion == 'X')
        for (char& c : body) c = char(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    // A precision is the least number of digits; precision 0 writes no digit for 0.
    uint32_t zeros = 0;
    // A given precision switches the 0 flag off: %08.3d of 5 gets two zeros here and five spaces
    // in PutField.
    if (s.m_lPrecision >= 0) {
        if (s.m_lPrecision == 0 && magnitude == 0) body.clear();
        if (uint32_t(s.m_lPrecision) > body.size()) zeros = uint32_t(s.m_lPrecision) - uint32_t(body.size());
    } else {
        zeros = ZeroFill(s, prefix.size() + body.size());
    }
    // The # flag promises a leading 0 in octal. It is added only where the digits or the precision
    // have not supplied one, so %#.0o of 0 still prints 0.
    if (conversion == 'o' && s.m_bAlternate && zeros == 0 && (body.empty() || body[0] != '0')) zeros = 1;
    PutField(w, s, prefix, zeros, body);
}

void PutFloat(Writer& w, const Spec& s, char conversion, AI_Word word) {
    float f;
    // The argument word carries the bits of a float, so it is copied, not converted.
    std::memcpy(&f, &word, 4);
    const double v = f;
    std::string prefix;
    // The sign bit is tested instead of v < 0, so that negative zero keeps its minus.
    if (std::signbit(v)) prefix = "-";
    else if (s.m_bPlus) prefix = "+";
    else if (s.m_bSpace) prefix = " ";
    const double magnitude = std::fabs(v);
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    std::string body;
    if (std::isnan(v) || std::isinf(v)) {
        body = std::isnan(v) ? "nan" : "inf";
    } else {
        const int precision = s.m_lPrecision >= 0 ? s.m_lPrecision : 6;
        const char lower = char(upper ? conversion - 'A' + 'a' : conversion);
        const std::chars_format format = lower == 'f'   ? std::chars_format::fixed
                                         : lower == 'e' ? std::chars_format::scientific
                                                        : std::chars_format::general;
        // %g: precision 0 counts as 1, trailing zeros dropped (as to_chars does).
        const int digits = (lower == 'g' && precision == 0) ? 1 : precision;
        // A float has at most 39 digits before the point, so the extra 360 leave ample room for
        // those, the point and an exponent.
        body.resize(size_t(digits) + 360);
        auto r = std::to_chars(body.data(), body.data() + body.size(), magnitude, format, digits);
        body.resize(size_t(r.ptr - body.data()));
        // The point goes before an exponent, not at the end: %#.0e of 1 gives 1.e+00.
        if (s.m_bAlternate && body.find('.') == std::string::npos) {
            const size_t at = body.find_first_of("eE");
            body.insert(at == std::string::npos ? body.size() : at, ".");
        }
    }
    if (upper)
        for (char& c : body) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const bool finite = std::isfinite(v);
    // Infinity and NaN are padded with spaces even under the 0 flag.
    PutField(w, s, prefix, finite ? ZeroFill(s, prefix.size() + body.size()) : 0, body);
}

void PutText(Writer& w, const Spec& s, const char16_t* text) {
    // A null text counts as length 0 and leaves just the padding.
    uint32_t n = 0;
    if (text)
        while (text[n] && (s.m_lPrecision < 0 || n < uint32_t(s.m_lPrecision))) ++n;
    const uint32_t pad = s.m_ulWidth > n ? s.m_ulWidth - n : 0;
    if (!s.m_bLeft) w.Repeat(u' ', pad);
    if (n) w.Put(text, text + n);
    if (s.m_bLeft) w.Repeat(u' ', pad);
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits as a field size; false past the limit.
bool ReadField(const char16_t*& p, uint32_t* value) {
    // No digits at all reads as 0 and succeeds, so %.f means precision 0.
    uint32_t v = 0;
    for (; IsDigit(*p); ++p) {
        v = v * 10 + uint32_t(*p - u'0');
        if (v > AI_k_FormatFieldLimit) return false;
    }
    *value = v;
    return true;
}

}  // namespace

// False for a zero capacity or a width or precision past the limit; output that was merely cut
// still returns true.
bool AI_fn_bFormatWide(const char16_t* format, const AI_st_FormatArgument* args, uint32_t argCount, char16_t* out,
                       uint32_t capacity) {
    if (!capacity) return false;
    Writer w(out, capacity);
    uint32_t next = 0;
    const char16_t* p = format ? format : u"";
    while (*p) {
        if (*p != u'%') {
            w.Put(*p++);
            continue;
        }
        const char16_t* start = p++;
        if (*p == u'%') {
            w.Put(*p++);
            continue;
        }
        Spec s;
        // Flags may come in any order and repeat. A leading 0 is taken here, so %08d reads as the
        // 0 flag and width 8.
        for (;; ++p) {
            if (*p == u'-') s.m_bLeft = true;
            else if (*p == u'+') s.m_bPlus = true;
            else if (*p == u' ') s.m_bSpace = true;
            else if (*p == u'#') s.m_bAlternate = true;
            else if (*p == u'0') s.m_bZero = true;
            else break;
        }
        bool literal = false;
        // A width or precision from the arguments is not supported: %*d comes out as written and
        // uses up no argument.
        if (*p == u'*') literal = true;
        else if (!ReadField(p, &s.m_ulWidth)) {
            // Drops what was already written, so the caller gets an empty string with the failure.
            out[0] = 0;
            return false;
        }
        if (!literal && *p == u'.') {
            ++p;
            uint32_t precision = 0;
            if (*p == u'*') literal = true;
            else if (!ReadField(p, &precision)) {
                out[0] = 0;
                return false;
            }
            s.m_lPrecision = int32_t(precision);
        }
        // Length modifiers change nothing, since a number argument is read as one 32-bit word
        // whatever its prefix.
        while (!literal && (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'q' || *p == u'j' || *p == u'z' ||
                            *p == u't' || *p == u'w' || *p == u'I'))
            ++p;
        const char16_t c = *p;
        const bool integer = c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X' || c == u'o' || c == u'c';
        const bool real = c == u'f' || c == u'F' || c == u'e' || c == u'E' || c == u'g' || c == u'G';
        const bool text = c == u's' || c == u'S';
        if (literal || !(integer || real || text)) {
            // Copied as written, up to and including the character that ends it.
            if (*p) ++p;
            w.Put(start, p);
            continue;
        }
        ++p;
        const AI_st_FormatArgument* a = next < argCount ? &args[next] : nullptr;
        // Counted even when the argument is missing or of the wrong kind. Such a conversion writes
        // nothing, and later ones keep their own arguments.
        ++next;
        if (!a || a->m_bText != text) continue;
        if (text) PutText(w, s, a->m_wszText);
        else if (c == u'c') {
            const char16_t one[2] = {char16_t(a->m_ulNumber & 0xFFFFu), 0};
            // Precision does not apply to a character; left in place, %.0c would print none.
            s.m_lPrecision = -1;
            PutText(w, s, one);
        }
        else if (integer) PutInteger(w, s, char(c), a->m_ulNumber);
        else PutFloat(w, s, char(c), a->m_ulNumber);
    }
    w.Finish();
    return true;
}
