/*
 * Converts between narrow and wide text, formats messages and variants, splits paths and compares
 * text without case. FormatText() turns each numbered argument into text through
 * VariantToString(), which formats numbers with FormatMessage() in one shared buffer and widens
 * them at once. The file name and directory functions rest on FindLastSeparator(), and the
 * variants that fill a caller's buffer go through CopyCut(), which cuts text that is too long.
 * Letter case is handled for A to Z only, whatever the locale.
 */
#include "ui/core/detail/TextUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/core/detail/UserData.h"

namespace quarn {

namespace {
char g_acMessage[kFormatMessageSize];

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// The text must not overlap the buffer, as memcpy() copies it. The word hello cut into 4 bytes
// becomes hel and a zero. Refusing a size of 0 also keeps bufferSize - 1 from wrapping.
void CopyCut(const char* text, size_t length, char* buffer, uint32_t bufferSize) {
    if (!buffer || bufferSize == 0) return;
    if (length > bufferSize - 1) length = bufferSize - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
}
}  // namespace

// The result lives in the shared buffer only until the next call, including calls made by
// VariantToString(), so copy it to keep it. For the same reason an earlier result must not be
// passed back as an argument. Text beyond the buffer is cut.
const char* FormatMessage(const char* format, ...) {
    if (!format) {
        g_acMessage[0] = 0;
        return g_acMessage;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(g_acMessage, kFormatMessageSize, format, arguments);
    va_end(arguments);
    g_acMessage[kFormatMessageSize - 1] = 0;
    return g_acMessage;
}

// Narrow kinds are cast back to their own type first, because the word holds no sign above the
// kind's width: a kSignedChar word of 0xFF prints as -1. Kinds without a case, such as pointers
// and links, leave the text empty.
void VariantToString(const Variant& value, WString& out) {
    out.clear();
    const uint32_t word = value.GetWord();
    switch (value.GetKind()) {
        case Variant::kUnsigned:
        case Variant::kUnsigned13:
            out = ToWide(FormatMessage("%u", word));
            break;
        case Variant::kInt:
            out = ToWide(FormatMessage("%d", static_cast<int32_t>(word)));
            break;
        case Variant::kUnsignedShort:
        case Variant::kWideChar:
            out = ToWide(FormatMessage("%u", static_cast<unsigned>(static_cast<uint16_t>(word))));
            break;
        case Variant::kShort:
            out = ToWide(FormatMessage("%d", static_cast<int>(static_cast<int16_t>(word))));
            break;
        case Variant::kUnsignedChar:
            out = ToWide(FormatMessage("%u", static_cast<unsigned>(static_cast<uint8_t>(word))));
            break;
        case Variant::kSignedChar:
            out = ToWide(FormatMessage("%d", static_cast<int>(static_cast<int8_t>(word))));
            break;
        case Variant::kFloat:
            out = ToWide(FormatMessage("%.10f", static_cast<double>(value.GetFloat())));
            break;
        case Variant::kChar:
            out.push_back(static_cast<WChar>(static_cast<uint8_t>(word)));
            break;
        case Variant::kWideString:
            if (const WString* text = value.GetWideString()) out = *text;
            break;
        case Variant::kBool:
            out = ToWide(value.GetBool() ? "1" : "0");
            break;
        case Variant::kString:
            if (const String* text = value.GetString()) out = ToWide(*text);
            break;
        default:
            break;
    }
}

// Replaces %n% with argument n, counted from 1: %2%-%1% with the arguments 5 and 7 gives 7-5. A
// missing or empty argument, or anything but digits between the signs, yields nothing. An
// unterminated % ends the output, so "50% off" becomes "50".
WString FormatText(const WString& format, const VariantList& arguments) {
    WString out;
    const size_t n = format.size();
    size_t i = 0;
    auto isEscape = [](WChar c) { return c == u'\\' || c == u'/'; };
    while (i < n) {
        const WChar c = format[i];
        if (isEscape(c)) {
            if (i + 1 < n && (format[i + 1] == u'%' || isEscape(format[i + 1]))) {
                out.push_back(format[i + 1]);
                i += 2;
            } else {
                ++i;  // dropped; what follows is handled on its own
            }
            continue;
        }
        if (c == u'%') {
            size_t j = i + 1;
            String digits;
            bool valid = true;
            while (j < n && format[j] != u'%') {
                if (format[j] >= u'0' && format[j] <= u'9')
                    digits.push_back(static_cast<char>(format[j]));
                else
                    valid = false;
                ++j;
            }
            if (j >= n) break;  // unterminated: nothing from it on
            // Nine digits at most, so the number fits even in a 32-bit long.
            if (valid && !digits.empty() && digits.size() < 10) {
                const long index = std::strtol(digits.c_str(), nullptr, 10);
                if (index >= 1 && static_cast<size_t>(index) <= arguments.size() &&
                    arguments[static_cast<size_t>(index) - 1].GetKind() != Variant::kEmpty) {
                    WString text;
                    VariantToString(arguments[static_cast<size_t>(index) - 1], text);
                    out += text;
                }
            }
            i = j + 1;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

char ToNarrowChar(WChar unit) { return static_cast<char>(unit <= 0xFF ? unit : 0x7F); }
// Goes through uint8_t so that byte 0xE9 becomes 0x00E9 and not the sign-extended 0xFFE9.
WChar ToWideChar(char byte) { return static_cast<WChar>(static_cast<uint8_t>(byte)); }

String ToNarrow(const WString& text) {
    String out;
    out.reserve(text.size());
    for (WChar unit : text) out.push_back(ToNarrowChar(unit));
    return out;
}

String ToNarrow(const WChar* text) {
    String out;
    for (; text && *text; ++text) out.push_back(ToNarrowChar(*text));
    return out;
}

WString ToWide(const String& text) {
    WString out;
    out.reserve(text.size());
    for (char byte : text) out.push_back(ToWideChar(byte));
    return out;
}

WString ToWide(const char* text) {
    WString out;
    for (; text && *text; ++text) out.push_back(ToWideChar(*text));
    return out;
}

WString MakeWideString(const WChar* text) { return text ? WString(text) : WString(); }

uint32_t GetFirstLineLength(const WChar* text) {
    uint32_t count = 0;
    while (text && text[count] >= 0x20) ++count;
    return count;
}

int32_t FindLastSeparator(const char* path) {
    int32_t last = -1;
    for (int32_t i = 0; path && path[i]; ++i)
        if (IsPathSeparator(path[i])) last = i;
    return last;
}

String GetFileName(const String& path) {
    const int32_t p = FindLastSeparator(path.c_str());
    return p < 0 ? path : path.substr(static_cast<size_t>(p) + 1);
}

String GetDirectory(const String& path) {
    const int32_t p = FindLastSeparator(path.c_str());
    return p <= 0 ? String() : path.substr(0, static_cast<size_t>(p));
}

void GetFileName(const char* path, char* buffer, uint32_t bufferSize) {
    if (!path) path = "";
    const int32_t p = FindLastSeparator(path);
    const char* name = p < 0 ? path : path + p + 1;
    CopyCut(name, std::strlen(name), buffer, bufferSize);
}

void GetDirectory(const char* path, char* buffer, uint32_t bufferSize) {
    if (!path) path = "";
    const int32_t p = FindLastSeparator(path);
    CopyCut(path, p <= 0 ? 0 : static_cast<size_t>(p), buffer, bufferSize);
}

String RemoveExtension(const String& path) {
    const size_t d = path.rfind('.');
    const int32_t p = FindLastSeparator(path.c_str());
    // A dot before the last separator belongs to a directory: in a.b/c the dot is at 1 and the
    // separator at 3, so the path stays whole.
    if (d == String::npos || static_cast<int64_t>(d) < p) return path;
    return path.substr(0, d);
}

const char* GetExtension(const char* path) {
    if (!path) return "";
    const char* dot = std::strrchr(path, '.');
    return dot ? dot + 1 : path + std::strlen(path);
}

bool StripPrefix(const char* prefix, const char* text, char* buffer, uint32_t bufferSize) {
    if (!prefix || !text) return false;
    const size_t length = std::strlen(prefix);
    if (CompareNoCase(prefix, text, static_cast<uint32_t>(length)) != 0) return false;
    // The prefix matched in full, so the text is at least that long and rest stays inside it,
    // possibly at its closing zero.
    const char* rest = text + length;
    CopyCut(rest, std::strlen(rest), buffer, bufferSize);
    return true;
}

// CR and CR LF each become one LF, and a lone LF stays: a CR LF CR b gives a LF LF b. The output
// must be a different object from the input, as it is cleared first. The result is the length of
// the input, not of the output.
uint32_t NormalizeLineBreaks(const WString& text, WString& out) {
    out.clear();
    bool afterCarriageReturn = false;
    for (WChar unit : text) {
        if (unit == 13) {
            out.push_back(10);
            afterCarriageReturn = true;
            continue;
        }
        if (!(unit == 10 && afterCarriageReturn)) out.push_back(unit);
        afterCarriageReturn = false;
    }
    return static_cast<uint32_t>(text.size());
}

// Works on a copy, so text may point into out. With replacement, upper case and no leading digit
// asked for, 3d-view becomes 3D_VIEW and then _3D_VIEW. If both case flags are set, lower case
// wins because it runs last.
void MakeIdentifier(const char* text, String& out, uint32_t flags) {
    String result = text ? text : "";
    for (char& c : result) {
        if (flags & kIdentifierReplaceOthers) {
            const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!alnum) c = '_';
        }
        if (flags & kIdentifierUpper) c = UpperAscii(c);
        if (flags & kIdentifierLower) c = LowerAscii(c);
    }
    if ((flags & kIdentifierNoLeadingDigit) && !result.empty() && result[0] >= '0' && result[0] <= '9')
        result.insert(result.begin(), '_');
    out = result;
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCase(a, b, UINT32_MAX); }

int CompareNoCase(const char* a, const char* b, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
        // Both strings end here, so nothing beyond the terminators is read, however large the
        // count.
        if (x == 0) return 0;
    }
    return 0;
}

}  // namespace quarn
