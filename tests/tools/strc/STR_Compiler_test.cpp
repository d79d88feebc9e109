// The string-table compiler and converter: round trips and the compiler's
// edge cases and messages.
#include <string>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/text/TXT.h"
#include "tests/kit/Kit.h"
#include "tests/kit/TextKit.h"
#include "tools/strc/STR_Compiler.h"
#include "tools/strc/detail/STR_Text.h"

namespace {

using textkit::messages;
using textkit::TextFolderTest;

// The compile helpers write out.str and keep its bytes in m_bytes, and the checks then look at the
// result from two sides: word() and the section readers decode the raw bytes, while table() opens
// the file through the blob reader.
class StrCompilerTest : public TextFolderTest {
protected:
    // Compiles and writes "out.str"; answers the compiler's result.
    int32_t compile(const char* header, const char* strings, bool stringsOnly = false, bool unicode = false,
                    uint32_t codePage = STR_k_CodePageUtf8) {
        // Both pointers start as the non-null value 1, so the checks below prove that a failing
        // compile sets them to null itself, instead of leaving them as they came.
        STR_st_BlobHeader* blobHeader = reinterpret_cast<STR_st_BlobHeader*>(1);
        void** sections = reinterpret_cast<void**>(1);
        int32_t result =
            STR_fn_lCompileStringTable(header, strings, &blobHeader, &sections, stringsOnly, unicode, codePage);
        if (result != 0) {
            EXPECT_EQ(blobHeader, nullptr);  // nothing handed out on failure
            EXPECT_EQ(sections, nullptr);
            return result;
        }
        EXPECT_TRUE(STR_fn_bWriteStringTable("out.str", blobHeader, sections));
        m_bytes = readFile("out.str");
        return result;
    }
    // An empty header means none: the compiler gets a null path, so an ids.h left by an earlier
    // call in the same test is not read.
    int32_t compileText(const std::string& strings, const std::string& header = "") {
        writeFile("strings.txt", strings);
        if (!header.empty()) writeFile("ids.h", header);
        return compile(header.empty() ? nullptr : "ids.h", "strings.txt");
    }
    uint32_t word(size_t at) const { return ByteReader(m_bytes.data() + at, 4).u32(); }
    // Section offsets stand from byte 12 on, four bytes each, so section 2 has its offset at byte
    // 20. Offset 0 means the file lacks that section.
    uint32_t sectionOffset(int section) const { return word(12 + 4 * static_cast<size_t>(section)); }
    // The identifiers of a u16 list section (the order section).
    std::vector<uint16_t> orderSection() const {
        std::vector<uint16_t> ids;
        uint32_t at = sectionOffset(STR_k_OrderSection);
        // An absent section gives an empty list; the compiler leaves it out when the source
        // already lists its identifiers in rising order.
        if (!at) return ids;
        ByteReader r(m_bytes.data() + at, m_bytes.size() - at);
        r.u32();
        uint32_t n = r.u32();
        for (uint32_t i = 0; i < n; ++i) ids.push_back(r.u16());
        return ids;
    }
    // key -> text of the comment section.
    std::vector<std::pair<uint32_t, std::string>> comments() const {
        std::vector<std::pair<uint32_t, std::string>> out;
        uint32_t at = sectionOffset(STR_k_CommentSection);
        if (!at) return out;
        ByteReader r(m_bytes.data() + at, m_bytes.size() - at);
        uint32_t size = r.u32();
        uint32_t n = r.u32();
        // The section is two words, n pairs of key and offset at eight bytes each, then the texts.
        // With three comments the texts begin 8 + 24 = 32 bytes in, and the offsets count from
        // there.
        const char* area = m_bytes.data() + at + 8 + 8 * n;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t key = r.u32();
            uint32_t offset = r.u32();
            EXPECT_LT(8 + 8 * n + offset, size);
            out.emplace_back(key, std::string(area + offset));
        }
        return out;
    }
    // The pairs come in rising order of identifier, not in source order, and the texts are copied
    // out before the blob is closed.
    std::vector<std::pair<int32_t, std::u16string>> table() {
        std::vector<std::pair<int32_t, std::u16string>> out;
        STR_st_Blob* blob = STR_fn_poOpenBlob("out.str", STR_k_MemoryMode);
        EXPECT_NE(blob, nullptr);
        for (int32_t i = 0; i < STR_fn_lGetStringCount(blob); ++i)
            out.emplace_back(STR_fn_lGetStringIdAt(blob, i), STR_fn_szGetStringAt(blob, i));
        STR_fn_vCloseBlob(blob);
        return out;
    }
    // Bytes of the last out.str that compiled; a failed compile leaves them as they were.
    std::string m_bytes;
};

using Table = std::vector<std::pair<int32_t, std::u16string>>;

// Canonical sources: the form the converter writes, so that they come back
// byte for byte.
const char* const k_Header =
    "#define TXT_TITLE 10\n"
    "#define TXT_QUIT 11\n"
    "#define TXT_MENU 12\n";
// The identifiers run 10, 12, 11 here, which makes the compiler add an order section. TXT_MENU
// holds the four escapes. The literal is split after \xA9 because the d that follows is a hex
// digit and would be taken into the escape.
const char* const k_Strings =
    "[Strings]\n"
    "; the title screen\n"
    ";   second line\n"
    "TXT_TITLE = \"Valdren \xE2\x80\x94 \xC3\xA9" "dition\"\t; shown big\n"
    "TXT_MENU = \"a\"\"b\\\\c\\nd\\re\"\n"
    "TXT_QUIT = \"\"\n"
    "; after the last\n";
const Table k_Table = {{10, u"Valdren \u2014 \u00E9" u"dition"}, {11, u""}, {12, u"a\"b\\c\nd\re"}};

TEST_F(StrCompilerTest, CompilesAndConvertsBackToEqualSources) {
    ASSERT_EQ(compileText(k_Strings, k_Header), 0) << allMessages();
    EXPECT_EQ(table(), k_Table);
    EXPECT_EQ(orderSection(), (std::vector<uint16_t>{10, 12, 11}));
    EXPECT_EQ(sectionOffset(STR_k_StringSection), STR_k_HeaderSize);
    // A comment's key is its identifier times 256 plus a kind: 2560 for the lines above string 10,
    // joined and with their semicolons, 2561 for the one behind it on its own line, without the
    // semicolon. Lines after the last string go under 0xFFFF with kind 2, so 16776962.
    EXPECT_EQ(comments(), (std::vector<std::pair<uint32_t, std::string>>{
                              {10 * 256 + 0, "; the title screen\n;   second line\n"},
                              {10 * 256 + 1, " shown big"},
                              {0xFFFF * 256 + 2, "; after the last\n"}}));

    ASSERT_EQ(GetBLOBInfo("out.str", "back.txt", "back.h", false, false, STR_k_CodePageUtf8), 0) << allMessages();
    EXPECT_EQ(readFile("back.txt"), k_Strings);
    EXPECT_EQ(readFile("back.h"), k_Header);
    const std::string first = m_bytes;
    ASSERT_EQ(compile("back.h", "back.txt"), 0) << allMessages();
    EXPECT_EQ(m_bytes, first);
}

TEST_F(StrCompilerTest, UnicodeSourcesRoundTrip) {
    // Turns a canonical source into the form the converter writes in Unicode mode, byte-order mark
    // first, so one pair of texts serves as input and as expected output.
    auto utf16 = [](const std::string& utf8) {
        return strc::encodeSource(u"\uFEFF" + strc::widen(utf8, STR_k_CodePageUtf8), true, 0);
    };
    writeFile("ids.h", utf16(k_Header));
    writeFile("strings.txt", utf16(k_Strings));
    ASSERT_EQ(compile("ids.h", "strings.txt", false, true), 0) << allMessages();
    EXPECT_EQ(table(), k_Table);
    ASSERT_EQ(GetBLOBInfo("out.str", "back.txt", "back.h", false, true, STR_k_CodePageUtf8), 0) << allMessages();
    EXPECT_EQ(readFile("back.txt"), utf16(k_Strings));  // CR LF line ends, byte-order mark
    EXPECT_EQ(readFile("back.h"), utf16(k_Header));

    // Narrow sources in a single-byte code page.
    writeFile("latin.txt", "[Strings]\n1 = \"caf\xE9 \x80\"\n");
    // The byte 0x80 tells the code pages apart: it is the euro sign in the Western page but a
    // control character in Latin-1.
    ASSERT_EQ(compile(nullptr, "latin.txt", false, false, STR_k_CodePageWestern), 0) << allMessages();
    EXPECT_EQ(table(), (Table{{1, u"caf\u00E9 \u20AC"}}));
}

TEST_F(StrCompilerTest, HeaderFormsAndUnusedSymbols) {
    // Guards and other lines are ignored; hexadecimal and octal values; names
    // match without regard to case; an unused symbol is only a notice.
    ASSERT_EQ(compileText("[Strings]\ntitle = \"t\"\nMenu = \"m\"\n",
                          "#ifndef IDS_H\n#define IDS_H_GUARD 0\n  #define TITLE 0x1F\n#define MENU\t014\n#endif\n"),
              0)
        << allMessages();
    // 0x1F is 31 and the leading zero makes 014 octal, so 12; that puts Menu first in the table
    // although it comes second in the source.
    EXPECT_EQ(table(), (Table{{12, u"m"}, {31, u"t"}}));
    EXPECT_TRUE(hasMessage("Symbol \"IDS_H_GUARD\" is defined, but not used.", STR_k_MessageNotice));
    EXPECT_FALSE(hasMessage("Header file isn't found.", STR_k_MessageNotice));

    messages().clear();
    writeFile("plain.txt", "[Strings]\n5 = \"x\"\n");
    // A missing header does not fail the compile here, where the one string is named by number and
    // needs no symbol.
    EXPECT_EQ(compile("absent.h", "plain.txt"), 0);
    EXPECT_TRUE(hasMessage("Header file isn't found.", STR_k_MessageNotice));
    EXPECT_EQ(sectionOffset(STR_k_SymbolSection), 0u);
}

TEST_F(StrCompilerTest, IdentifiersOrderAndSections) {
    // The order field is what the order section should hold, empty when the section is left out.
    // Source order 5, 3, 4 needs one and 3, 4, 5 does not. 0x10 and 010 read as 16 and 8, a
    // falling order, so they are listed too. Text before [Strings], behind its bracket and under
    // the next section is passed over.
    struct Case {
        const char* strings;
        Table expected;
        std::vector<uint16_t> order;
    } cases[] = {
        {"[Strings]\n5 = \"five\"\n3 = \"three\"\n4 = \"four\"\n", {{3, u"three"}, {4, u"four"}, {5, u"five"}}, {5, 3, 4}},
        {"[Strings]\n3 = \"three\"\n4 = \"four\"\n5 = \"five\"\n", {{3, u"three"}, {4, u"four"}, {5, u"five"}}, {}},
        {"[Strings]\n0x10 = \"hex\"\n010 = \"octal\"\n", {{8, u"octal"}, {16, u"hex"}}, {16, 8}},
        {"[Strings]\n65535 = \"top\"\n0 = \"zero\"\n", {{0, u"zero"}, {65535, u"top"}}, {65535, 0}},
        {"ignored\n[Strings] and more\n  1=\"tight\"  \n\n[Other]\n2 = \"not read\"\n", {{1, u"tight"}}, {}},
        {"[Strings]\n", {}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(compileText(c.strings), 0) << c.strings << allMessages();
        EXPECT_EQ(table(), c.expected) << c.strings;
        EXPECT_EQ(orderSection(), c.order) << c.strings;
    }
    // Strings only: no symbol, comment or order sections.
    writeFile("strings.txt", "[Strings]\n; note\n5 = \"x\" ; inline\n3 = \"y\"\n");
    writeFile("ids.h", "#define A 5\n");
    // This source would otherwise fill all three: a header with A, two comments and the order 5,
    // 3.
    ASSERT_EQ(compile("ids.h", "strings.txt", true), 0);
    for (int section : {STR_k_SymbolSection, STR_k_CommentSection, STR_k_OrderSection})
        EXPECT_EQ(sectionOffset(section), 0u) << section;
    // The string section's first word is its size, so the file ends right behind it.
    EXPECT_EQ(m_bytes.size(), STR_k_HeaderSize + word(STR_k_HeaderSize));
}

TEST_F(StrCompilerTest, EscapesAndTheLongestText) {
    ASSERT_EQ(compileText("[Strings]\n7 = \"a\"\"b\\\\c\\n\"\n"), 0);
    EXPECT_EQ(table(), (Table{{7, u"a\"b\\c\n"}}));

    std::string longest(8192, 'x');
    ASSERT_EQ(compileText("[Strings]\n1 = \"" + longest + "\"\n"), 0) << allMessages();
    EXPECT_EQ(table()[0].second.size(), 8192u);
    // The limit counts unescaped characters.
    std::string escaped;
    // Each \n takes two characters in the source and one in the string: 200 + 7992 = 8192 after
    // unescaping, though 8392 stand between the quotes. The whole line still fits the 8446 limit
    // on lines.
    for (int i = 0; i < 200; ++i) escaped += "\\n";
    ASSERT_EQ(compileText("[Strings]\n1 = \"" + escaped + longest.substr(0, 7992) + "\"\n"), 0) << allMessages();
    EXPECT_EQ(table()[0].second.size(), 8192u);

    // One character more fails, and as a string, not as a line: 8193 plus the six characters
    // around it stays under 8446.
    EXPECT_EQ(compileText("[Strings]\n1 = \"" + longest + "x\"\n"), -1);
    EXPECT_TRUE(hasMessage("line 2:The string (8193 bytes) exceeds the limit (8192 bytes)")) << allMessages();
}

TEST_F(StrCompilerTest, ErrorsInStringFiles) {
    struct Case {
        std::string strings;
        std::string message;
    } cases[] = {
        {"[Strings]\nabc\n", "line 2:Only symbol is defined."},
        {"[Strings]\n5 \"x\"\n", "line 2:'=' is missing."},
        {"[Strings]\n= \"x\"\n", "line 2:Symbol is missing."},
        {"[Strings]\nUNDEF = \"x\"\n", "line 2:Undefined symbol \"UNDEF\""},
        {"[Strings]\n\n5 =\n", "line 3:String is missing."},
        {"[Strings]\n5 = x\n", "line 2:Double quotation is missing."},
        {"[Strings]\n5 = \"x\\q\"\n", "line 2:Unknown escape sequence is found."},
        {"[Strings]\n5 = \"x\n", "line 2:Terminating double quotation is missing."},
        {"[Strings]\n5 = \"x\" y\n", "line 2:Extra character is found after string."},
        {"[Strings]\n0x10 = \"a\"\n16 = \"b\"\n16 = \"c\"\n", "Duplicated string ID: 16"},
        {"no section\n", "String file doesn't contain [Strings] section."},
        {"[Strings]", "String file doesn't contain [Strings] section."},
        {"[Strings]\n1 = \"a\"\n[Strings]\n", "line 3:Multiple [Strings] sections aren't allowed."},
        // Ids are 16-bit: a larger one would silently name another string.
        {"[Strings]\n65537 = \"wraps\"\n", "line 2:String id must be between 0 and 65535."},
        {"[Strings]\n-1 = \"below\"\n", "line 2:String id must be between 0 and 65535."},
        {"[Strings]\n1 = \"" + std::string(8500, 'y') + "\"\n", "line 2:The line is longer than internal buffer size (8446)."},
    };
    for (const Case& c : cases) {
        // Messages pile up from call to call; without clearing, one from an earlier case could
        // satisfy a later check.
        messages().clear();
        EXPECT_EQ(compileText(c.strings), -1) << c.message;
        EXPECT_TRUE(hasMessage(c.message)) << c.message << "\n" << allMessages();
    }
    messages().clear();
    EXPECT_EQ(compile(nullptr, "absent.txt"), -1);
    EXPECT_TRUE(hasMessage("String file \"absent.txt\" isn't found.")) << allMessages();

    // One run reports every faulty line.
    messages().clear();
    EXPECT_EQ(compileText("[Strings]\nabc\n2 = \"ok\"\n5 \"x\"\n"), -1);
    EXPECT_TRUE(hasMessage("line 2:Only symbol is defined."));
    EXPECT_TRUE(hasMessage("line 4:'=' is missing."));
    // An identifier used three times is reported once.
    messages().clear();
    EXPECT_EQ(compileText("[Strings]\n2 = \"ok\"\n2 = \"again\"\n2 = \"thrice\"\n"), -1);
    int duplicates = 0;
    for (const auto& m : messages()) duplicates += m.text == "Duplicated string ID: 2";
    EXPECT_EQ(duplicates, 1) << allMessages();
}

TEST_F(StrCompilerTest, ErrorsInSymbolHeaders) {
    // 70000 and -1 lie outside the 16-bit range, and 128 characters are one too many for a name.
    // Names clash without regard to case, and two names may not share one value. Header lines have
    // a limit of their own, 1024, far below that of string files.
    struct Case {
        std::string header;
        std::string message;
    } cases[] = {
        {"#define\n", "line 1:Only #define appears in the line."},
        {"\n#defineX 1\n", "line 2:Error detected after #define."},
        {"#define X\n", "line 1:Symbol is defined without value."},
        {"#define X   \n", "line 1:Symbol is defined without value."},
        {"#define X 1z\n", "line 1:Value for symbol contains invalid character."},
        {"#define X 70000\n", "line 1:Value for symbol must be between 0 and 65535."},
        {"#define X -1\n", "line 1:Value for symbol must be between 0 and 65535."},
        {"#define " + std::string(128, 'N') + " 1\n", "line 1:Symbol is longer than 127 bytes."},
        {"#define Name 1\n#define NAME 2\n", "Duplicated ID symbol \"Name\":line 1 and 2"},
        {"#define A 1\n#define B 1\n", "Duplicated ID value \"1\":line 1 and 2"},
        {"#define A " + std::string(1030, '1') + "\n", "line 1:The line is longer than internal buffer size (1024)."},
    };
    for (const Case& c : cases) {
        messages().clear();
        // The strings here are valid and use no symbol, so the failure can come only from the
        // header.
        EXPECT_EQ(compileText("[Strings]\n1 = \"a\"\n", c.header), -1) << c.message;
        EXPECT_TRUE(hasMessage(c.message)) << c.message << "\n" << allMessages();
    }
    // A symbol with a bad value is still defined: its uses are not undefined.
    messages().clear();
    EXPECT_EQ(compileText("[Strings]\nBIG = \"a\"\n", "#define BIG 70000\n"), -1);
    EXPECT_FALSE(hasMessage("line 2:Undefined symbol \"BIG\"")) << allMessages();
    // A name of 127 characters is accepted.
    std::string name(127, 'n');
    EXPECT_EQ(compileText("[Strings]\n" + name + " = \"a\"\n", "#define " + name + " 4\n"), 0) << allMessages();
}

TEST_F(StrCompilerTest, ConverterRefusalsDeleteTheStringFile) {
    // Identifier 1 has the symbol A and 7 has none, a mix that the refusals below depend on.
    ASSERT_EQ(compileText("[Strings]\nA = \"a\"\n7 = \"b\"\n", "#define A 1\n"), 0);
    // The table has symbols and the header exists: refused without overwrite.
    writeFile("back.h", "old");
    // The fourth argument is the permission to overwrite; without it the old header keeps its text
    // and no back.txt is left behind.
    EXPECT_EQ(GetBLOBInfo("out.str", "back.txt", "back.h", false, false, STR_k_CodePageUtf8), -1);
    EXPECT_TRUE(hasMessage("BLOB file has string ID data, and string ID file already exists."));
    EXPECT_FALSE(std::filesystem::exists("back.txt"));
    EXPECT_EQ(readFile("back.h"), "old");
    // Overwriting is allowed, but identifier 7 has no symbol.
    messages().clear();
    // With overwriting allowed the converter gets as far as looking up names, and a header asked
    // for needs one for each string.
    EXPECT_EQ(GetBLOBInfo("out.str", "back.txt", "back.h", true, false, STR_k_CodePageUtf8), -1);
    EXPECT_TRUE(hasMessage("Getting symbol info of ID 7 failed.")) << allMessages();
    EXPECT_FALSE(std::filesystem::exists("back.txt"));
    // Without a header the identifiers are written in decimal.
    EXPECT_EQ(GetBLOBInfo("out.str", "back.txt", nullptr, false, false, STR_k_CodePageUtf8), 0);
    // A is written as its number 1, since no header would define it.
    EXPECT_EQ(readFile("back.txt"), "[Strings]\n1 = \"a\"\n7 = \"b\"\n");

    messages().clear();
    EXPECT_EQ(GetBLOBInfo("absent.str", "back.txt", nullptr, false, false, STR_k_CodePageUtf8), -1);
    EXPECT_TRUE(hasMessage("Failed to open BLOB file \"absent.str\"."));
    // The first 40 bytes of a good table, so the file exists but is cut short.
    writeFile("bad.str", m_bytes.substr(0, 40));
    kit::DbgCapture capture;  // the reader reports the damage on the error channel
    messages().clear();
    EXPECT_EQ(GetBLOBInfo("bad.str", "back.txt", nullptr, false, false, STR_k_CodePageUtf8), -1);
    EXPECT_TRUE(hasMessage("Failed to open BLOB file \"bad.str\"."));
    EXPECT_EQ(GetBLOBInfo("out.str", "nofolder/back.txt", nullptr, false, false, STR_k_CodePageUtf8), -1);
    EXPECT_TRUE(hasMessage("Failed to open string file \"nofolder/back.txt\" for writing."));
}

}  // namespace
