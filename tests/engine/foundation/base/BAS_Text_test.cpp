/*
 * Checks the conversions between UTF-8, single-byte and 16-bit text, whose size argument counts
 * destination characters with the terminator included. The UTF-8 cases go through one helper that
 * puts guard characters behind the buffer, so a decoding case also fails on a write past the given
 * size. The single-byte truncation cases use prefilled arrays instead and look at what was left
 * alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/base/detail/BAS_Text.h"

namespace {

constexpr char16_t k_Canary = 0xBEEF;

// Runs the decoder into a buffer of `size` characters followed by guard
// characters, checks that nothing past `size` was touched, and returns the
// text up to its terminator.
std::u16string Decode(const char* utf8, uint32_t size) {
    std::vector<char16_t> buffer(size + 4, k_Canary);
    BAS_fn_vUtf8ToWide(utf8, buffer.data(), size);
    for (uint32_t i = size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], k_Canary) << "written past the buffer";
    // With size 0 no terminator is written, so building a string here would run through the guards
    // and off the vector. The loop above already started at index 0 and covered the whole buffer.
    if (size == 0) return u"<untouched>";
    return std::u16string(buffer.data());
}

struct Utf8Case {
    const char* name;
    const char* input;
    std::u16string expected;
};

TEST(Utf8ToWide, DecodesOneToThreeByteFormsAndStopsAtMalformedInput) {
    // Some literals are split because a hex escape takes every hex digit that follows: "\x80b"
    // would be one escape. The overlong C1 81 gives (1 << 6) | 1 = 0x41, the letter A.
    const Utf8Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00E9"},
        {"three bytes", "\xE2\x82\xAC" "5", u"\u20AC" u"5"},
        {"four-byte lead ends the text", "ok\xF0\x9F\x98\x80" "after", u"ok"},
        {"stray continuation", "a\x80" "b", u"a"},
        {"lead at the end", "a\xC3", u"a"},
        {"three-byte lead cut short", "a\xE2\x82", u"a"},
        {"wrong continuation", "a\xC3" "A", u"a"},
        {"wrong second continuation", "a\xE2\x82" "A", u"a"},
        {"overlong form accepted", "\xC1\x81", u"A"},
        {"empty", "", u""},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(Decode(c.input, 32), c.expected) << c.name;
}

TEST(Utf8ToWide, TruncatesToTheCallersSize) {
    EXPECT_EQ(Decode("abcdef", 3), u"ab");
    // Room for one character and the terminator; the three input bytes do not count against the
    // size.
    EXPECT_EQ(Decode("\xE2\x82\xAC\xE2\x82\xAC", 2), u"\u20AC");
    EXPECT_EQ(Decode("abc", 4), u"abc");
    EXPECT_EQ(Decode("abc", 1), u"");
    EXPECT_EQ(Decode("abc", 0), u"<untouched>");
}

TEST(AnsiWide, ConvertsLatin1AndKeepsLowBytes) {
    char16_t wide[8];
    BAS_fn_vAnsiToWide("\xE9t\xE9", wide, 8);
    EXPECT_EQ(std::u16string(wide), u"\u00E9t\u00E9");

    char ansi[8];
    // Only the low byte of a character survives: U+20AC becomes 0xAC.
    BAS_fn_vWideToAnsi(u"\u00E9\u20AC!", ansi, 8);
    EXPECT_EQ(std::string(ansi), "\xE9\xAC!");
}

TEST(AnsiWide, TruncatesToTheCallersSize) {
    char16_t wide[6] = {k_Canary, k_Canary, k_Canary, k_Canary, k_Canary, k_Canary};
    BAS_fn_vAnsiToWide("abcdef", wide, 3);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(wide[3], k_Canary);
    // Size 0 writes nothing, not even a terminator, so the text of the previous call stays.
    BAS_fn_vAnsiToWide("abcdef", wide, 0);
    EXPECT_EQ(wide[0], u'a');

    char ansi[6] = {'#', '#', '#', '#', '#', '#'};
    BAS_fn_vWideToAnsi(u"abcdef", ansi, 4);
    EXPECT_EQ(std::string(ansi), "abc");
    EXPECT_EQ(ansi[4], '#');
}

}  // namespace
