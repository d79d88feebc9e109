// Code pages and source files of the string-table tools.
#include "tools/strc/detail/STR_Text.h"
#include "tools/toolio/ToolInput.h"

#include <cstdio>

#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_api.h"

namespace strc {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five bytes it leaves undefined map to
// the control characters of the same value.
const char16_t k_Western[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool isWestern(uint32_t codePage) { return codePage == 1252 || codePage == 0; }

// Expects a whole code point up to 0x10FFFF, with surrogates already joined or replaced, which
// narrow sees to before calling. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Callers check this first: widen and narrow don't refuse other numbers but would handle them like
// 28591, the case left when neither 65001 nor Western applies.
bool isSupportedCodePage(uint32_t codePage) {
    return codePage == 0 || codePage == 1252 || codePage == 28591 || codePage == 65001;
}

std::u16string widen(const std::string& narrowText, uint32_t codePage) {
    std::u16string out;
    out.reserve(narrowText.size());
    if (codePage != 65001) {
        for (char ch : narrowText) {
            // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative
            // and miss the range test below.
            auto b = static_cast<unsigned char>(ch);
            out += (isWestern(codePage) && b >= 0x80 && b < 0xA0) ? k_Western[b - 0x80] : static_cast<char16_t>(b);
        }
        return out;
    }
    // UTF-8; a malformed sequence gives U+FFFD for its first byte.
    size_t i = 0, n = narrowText.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(narrowText[k]); };
    while (i < n) {
        unsigned char b = byte(i);
        uint32_t c;
        size_t len;
        // The lead byte gives the length and the top bits of the code point. A stray continuation
        // byte or one from 0xF8 up gets length 0, which marks it malformed.
        if (b < 0x80) c = b, len = 1;
        else if ((b & 0xE0) == 0xC0) c = b & 0x1F, len = 2;
        else if ((b & 0xF0) == 0xE0) c = b & 0x0F, len = 3;
        else if ((b & 0xF8) == 0xF0) c = b & 0x07, len = 4;
        else c = 0xFFFD, len = 0;
        // A sequence cut off by the end of the text fails here, before any byte past the end is
        // read.
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // Smallest code point allowed for each length, so overlong forms are refused: C0 80
        // decodes to 0, below 0x80, and counts as malformed.
        static const uint32_t k_Min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < k_Min[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += char16_t(0xFFFD);
            // Moves on by one byte only, so that the bytes after a bad lead are decoded afresh: E2
            // 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

std::string narrow(const std::u16string& wide, uint32_t codePage) {
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        if (codePage == 65001) {
            uint32_t cp = c;
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
                cp = 0x10000 + ((c - 0xD800u) << 10) + (wide[i + 1] - 0xDC00u);
                // The low surrogate has been used up with the high one.
                ++i;
            } else if (c >= 0xD800 && c < 0xE000) {
                // A surrogate without its partner has no valid UTF-8 form.
                cp = 0xFFFD;
            }
            appendUtf8(out, cp);
            continue;
        }
        // Characters whose byte equals their value. For Western, 0x80 to 0x9F must go through the
        // table instead.
        if (c < 0x80 || (c >= 0xA0 && c < 0x100) || (c < 0xA0 && !isWestern(codePage))) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        // Reverse search of the table: U+20AC is entry 0 and gives byte 0x80. A character outside
        // the BMP becomes two question marks, one for each surrogate.
        if (isWestern(codePage))
            for (int k = 0; k < 32; ++k)
                if (k_Western[k] == c) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

bool readSource(const char* path, bool unicode, uint32_t codePage, std::u16string& text) {
    std::vector<uint8_t> data;
    std::string why;
    // On failure the caller's text is left as it was.
    if (!toolio::readInput(PATH_NativePath(path), &data, &why)) return false;
    const std::string bytes(data.begin(), data.end());

    std::u16string raw;
    if (unicode) {
        raw.reserve(bytes.size() / 2);
        ByteReader units(bytes.data(), bytes.size() & ~size_t(1));  // a stray last byte is dropped
        while (units.remaining() > 0) raw += static_cast<char16_t>(units.u16());
        if (!raw.empty() && raw[0] == 0xFEFF) raw.erase(0, 1);
    } else {
        raw = widen(bytes, codePage);
    }
    text.clear();
    text.reserve(raw.size());
    // Only the carriage return directly before a line feed goes; a lone one stays in the text.
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n')) text += raw[i];
    return true;
}

std::string encodeSource(const std::u16string& text, bool unicode, uint32_t codePage) {
    if (!unicode) return narrow(text, codePage);
    std::string out;
    out.reserve(text.size() * 2);
    // Low byte first whatever the host's byte order: 0x20AC is written as AC 20.
    auto put = [&out](char16_t c) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    };
    for (char16_t c : text) {
        // Expects bare line feeds, as readSource leaves them; an existing carriage return before
        // one would be doubled.
        if (c == u'\n') put(u'\r');
        put(c);
    }
    return out;
}

}  // namespace strc
