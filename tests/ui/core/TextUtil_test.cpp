/*
 * Checks the text helpers mostly by tables of inputs and expected results: formatting, conversion
 * between narrow and wide text, path splitting, line breaks and identifiers. Wide results pass
 * through Narrow where they are compared with plain literals. Several output strings start as
 * "old", so a helper that appended or wrote nothing would be noticed.
 */
#include "ui/core/detail/TextUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/core/detail/UserData.h"

namespace {

using quarn::String;
using quarn::Variant;
using quarn::WString;

// Keeps the low byte of each unit, which is enough for ASCII results. A unit such as 0x0141 would
// come out as 'A', so do not use it to check wider characters.
std::string Narrow(const WString& text) {
    std::string out;
    for (auto unit : text) out.push_back(static_cast<char>(unit));
    return out;
}

TEST(TextUtilTest, FormatMessageCutsItsOutputAndAlwaysTerminates) {
    // Of the 9000 characters 8191 remain, which with the terminator makes 8192.
    const std::string long9000(9000, 'a');
    const char* result = quarn::FormatMessage("%s", long9000.c_str());
    EXPECT_EQ(std::strlen(result), 8191u);
    EXPECT_EQ(quarn::FormatMessage("%u_copy", 7u), std::string("7_copy"));
}

TEST(TextUtilTest, VariantTextsFollowTheirKinds) {
    struct Case {
        const char* name;
        Variant value;
        const char* text;
    };
    Case cases[6] = {};
    cases[0].name = "float";
    cases[0].value.SetFloat(1.5f);
    cases[0].text = "1.5000000000";
    cases[1].name = "bool 2";
    // The word 2 is stored as a bool and prints as 1, so the text shows the truth value and not
    // the stored number.
    cases[1].value.SetFromWord(Variant::kBool, 2);
    cases[1].text = "1";
    cases[2].name = "signed char -1";
    // -1 here and 255 in the next case have the same bits in a byte. The kind of the variant
    // decides which number is printed.
    cases[2].value.SetSignedChar(-1);
    cases[2].text = "-1";
    cases[3].name = "unsigned char 255";
    cases[3].value.SetUnsignedChar(255);
    cases[3].text = "255";
    cases[4].name = "link";
    cases[4].value.SetAreaLink(nullptr);
    cases[4].text = "";
    cases[5].name = "string";
    cases[5].value.SetString(String("abc"));
    cases[5].text = "abc";
    for (const Case& c : cases) {
        WString out = u"old";
        quarn::VariantToString(c.value, out);
        EXPECT_EQ(Narrow(out), c.text) << c.name;
    }
}

TEST(TextUtilTest, FormatTextFillsNumberedPlaceholders) {
    // With one argument, %1% gives 7, while %2% and %0% are out of range and give nothing. An
    // unclosed placeholder, as in "ab%1", is dropped, and so is one that is not a number, as "1x"
    // in "%1x%y". A backslash keeps the next character literally, and one at the very end stays.
    quarn::VariantList arguments(1);
    arguments[0].SetInt(7);
    const struct {
        const char16_t* format;
        const char* result;
    } cases[] = {
        {u"a%1%b", "a7b"},  {u"a%2%b", "ab"},       {u"a/b", "ab"},    {u"\\%", "%"},      {u"ab%1", "ab"},
        {u"%%x", "x"},      {u"%1x%y", "y"},        {u"a\\\\b", "a\\b"}, {u"end\\", "end"}, {u"%0%", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(quarn::FormatText(WString(c.format), arguments)), c.result)
            << Narrow(WString(c.format));
    quarn::VariantList empty(1);
    EXPECT_EQ(Narrow(quarn::FormatText(u"[%1%]", empty)), "[]");  // an empty argument gives nothing
}

TEST(TextUtilTest, ConversionsUseNoCodePage) {
    EXPECT_EQ(static_cast<uint8_t>(quarn::ToNarrowChar(0x263A)), 0x7F);
    // The byte must widen without its sign: 0xE9 in a signed char would otherwise become 0xFFE9.
    EXPECT_EQ(quarn::ToWideChar(static_cast<char>(0xE9)), 0x00E9);
    EXPECT_EQ(quarn::ToNarrow(WString(u"a\u00e9\u263a")), String("a\xe9\x7f"));
    EXPECT_EQ(quarn::GetFirstLineLength(u"ab\ncd"), 2u);
    EXPECT_EQ(quarn::GetFirstLineLength(u"abc"), 3u);
}

TEST(TextUtilTest, PathUtilities) {
    const struct {
        const char* path;
        const char* fileName;
        const char* directory;
        const char* withoutExtension;
        const char* extension;
    } cases[] = {
        {"file.txt", "file.txt", "", "file", "txt"},
        {"/file.txt", "file.txt", "", "/file", "txt"},
        {"a\\b/c.qrb", "c.qrb", "a\\b", "a\\b/c", "qrb"},
        {"dir.d\\file", "file", "dir.d", "dir.d\\file", "d\\file"},
        {"noext", "noext", "", "noext", ""},
    };
    // Both slashes separate. In "/file.txt" the separator is at index 0, so the directory is
    // empty. In "dir.d\\file" the dot belongs to the directory: RemoveExtension leaves the path
    // whole, while GetExtension answers what follows the last dot.
    for (const auto& c : cases) {
        EXPECT_EQ(quarn::GetFileName(String(c.path)), c.fileName) << c.path;
        EXPECT_EQ(quarn::GetDirectory(String(c.path)), c.directory) << c.path;
        EXPECT_EQ(quarn::RemoveExtension(String(c.path)), c.withoutExtension) << c.path;
        EXPECT_STREQ(quarn::GetExtension(c.path), c.extension) << c.path;
    }
    EXPECT_EQ(quarn::FindLastSeparator("a\\b/c"), 3);
    EXPECT_EQ(quarn::FindLastSeparator("abc"), -1);
}

TEST(TextUtilTest, BufferFormsCutToTheBuffer) {
    char buffer[6];
    // The fill leaves no zero byte in the buffer, so a matching text proves that the helper wrote
    // the terminator. Six bytes hold five characters and the terminator.
    std::memset(buffer, 'x', sizeof buffer);
    quarn::GetFileName("dir\\longname.qrb", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "longn");
    quarn::GetDirectory("abcdefgh\\x", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "abcde");
    // With a size of 0 not even a terminator may be written.
    char untouched[2] = {'q', 0};
    quarn::GetFileName("abc", untouched, 0);
    EXPECT_EQ(untouched[0], 'q');

    char rest[8] = "keep";
    // The prefix matches without regard to case. On a mismatch, tested below, the output buffer
    // keeps its old text.
    EXPECT_TRUE(quarn::StripPrefix("DATA\\", "data\\ui.qrb", rest, sizeof rest));
    EXPECT_STREQ(rest, "ui.qrb");
    std::strcpy(rest, "keep");
    EXPECT_FALSE(quarn::StripPrefix("other", "data\\ui.qrb", rest, sizeof rest));
    EXPECT_STREQ(rest, "keep");
}

TEST(TextUtilTest, LineBreaksBecomeOneLineFeedEach) {
    const struct {
        const char16_t* text;
        const char16_t* normalized;
    } cases[] = {{u"\r", u"\n"}, {u"\n", u"\n"}, {u"\r\n", u"\n"}, {u"\n\r", u"\n\n"}, {u"a\r\rb", u"a\n\nb"}};
    for (const auto& c : cases) {
        WString out = u"old";
        // The result is the length of the input, not of the output: "\r\n" answers 2 although one
        // unit is written. "\n\r" is no pair and gives two line feeds.
        EXPECT_EQ(quarn::NormalizeLineBreaks(WString(c.text), out), std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(out, WString(c.normalized));
    }
}

TEST(TextUtilTest, MakeIdentifierAppliesItsFlagsInOrder) {
    // The rows show the flags: 1 puts underscores for characters such as space and hyphen, 2 makes
    // upper case, 4 lower case, and 8 puts an underscore before a leading digit. With 2 and 4
    // together the lower case wins, as it is applied later. Empty text stays empty under 8.
    const struct {
        const char* text;
        uint32_t flags;
        const char* identifier;
    } cases[] = {
        {"3d model", 1 | 8, "_3d_model"}, {"Ab-c", 1 | 2, "AB_C"}, {"Ab", 2 | 4, "ab"},
        {"9", 8, "_9"},                   {"a b", 0, "a b"},       {"", 8, ""},
    };
    for (const auto& c : cases) {
        String out = "old";
        quarn::MakeIdentifier(c.text, out, c.flags);
        EXPECT_EQ(out, c.identifier) << c.text << " flags " << c.flags;
    }
}

}  // namespace
