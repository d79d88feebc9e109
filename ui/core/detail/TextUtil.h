#pragma once
// The framework's text utilities: a printf-style formatter into one shared
// buffer, texts of user-data values, a formatter with numbered placeholders,
// conversions between wide and narrow text without code pages, and small
// path and identifier helpers. The path helpers take "/" and "\" as
// separators of equal rank.
#include <cstdint>
#include <vector>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/String.h"

namespace quarn {

class Variant;

constexpr uint32_t kFormatMessageSize = 8192;

// Formats into one static buffer of 8192 characters, cut (silently) to 8191
// and always terminated; every call overwrites the previous text. Not for two
// threads at once.
const char* FormatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text of a user-data value: numbers in fixed formats ("%.10f" for
// floats), characters and strings as they are, "1"/"0" for booleans, empty
// for links, pointers and the plain words.
void VariantToString(const Variant& value, WString& out);

using VariantList = std::vector<Variant, Allocator<Variant>>;
// Placeholders %n% (1-based) take the text of argument n; "\" or "/" escape
// "%", "\" and "/". Bad, empty or out-of-range placeholders give nothing; an
// unterminated one ends the text.
WString FormatText(const WString& format, const VariantList& arguments);

// Units above 0xFF become 0x7F; bytes become the unit of the same value.
char ToNarrowChar(WChar unit);
WChar ToWideChar(char byte);
String ToNarrow(const WString& text);
String ToNarrow(const WChar* text);
WString ToWide(const String& text);
WString ToWide(const char* text);
WString MakeWideString(const WChar* text);
// Units before the first one below 0x20.
uint32_t GetFirstLineLength(const WChar* text);

// Position of the last "/" or "\", -1 when none.
int32_t FindLastSeparator(const char* path);
String GetFileName(const String& path);
String GetDirectory(const String& path);
// The buffer forms take the buffer's size and cut the result to fit, always
// terminated; nothing is written for a size of 0.
void GetFileName(const char* path, char* buffer, uint32_t bufferSize);
void GetDirectory(const char* path, char* buffer, uint32_t bufferSize);
String RemoveExtension(const String& path);
// Points into the path: after its last ".", or at its terminating zero.
const char* GetExtension(const char* path);
// When the text begins with the prefix (case ignored), its rest goes to the
// buffer; otherwise the buffer is left alone. Answers whether it did.
bool StripPrefix(const char* prefix, const char* text, char* buffer, uint32_t bufferSize);
// Every CR, LF or CR LF becomes one LF; answers the input's length.
uint32_t NormalizeLineBreaks(const WString& text, WString& out);

enum IdentifierFlags : uint32_t {
    kIdentifierReplaceOthers = 1,  // every character but a-z, A-Z, 0-9 becomes '_'
    kIdentifierUpper = 2,
    kIdentifierLower = 4,
    kIdentifierNoLeadingDigit = 8,  // "_" in front of a leading digit
};
void MakeIdentifier(const char* text, String& out, uint32_t flags);

// Byte comparisons ignoring ASCII letter case: <0, 0, >0.
int CompareNoCase(const char* a, const char* b);
int CompareNoCase(const char* a, const char* b, uint32_t count);

}  // namespace quarn
