// The string-table reader: lookups, and damaged files refused without reading
// past what the file holds.
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/text/detail/STR_Blob.h"
#include "tests/kit/Kit.h"
#include "tests/kit/TextKit.h"

namespace {

using textkit::TextFolderTest;

// A string-table file written by hand: the entries as given (the end marker
// is added), texts in entry order.
std::vector<uint8_t> blobBytes(const std::vector<std::pair<uint16_t, std::u16string>>& strings) {
    // The header is seven words, 28 bytes, and the string section follows it directly.
    ByteWriter w;
    w.u32(STR_k_Magic);
    w.u32(STR_k_HeaderSize);
    w.u32(STR_k_SectionCount);
    w.u32(STR_k_HeaderSize);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    // Counts 16-bit units, starting at 1 for the empty text that belongs to the end marker; each
    // other text adds its length and a terminator.
    size_t units = 1;
    for (const auto& s : strings) units += s.second.size() + 1;
    // The section's size: 8 bytes for this word and the count, 6 for each entry including the end
    // marker, 2 for each unit. For "one" and "two" that is 8 + 18 + 18 = 44.
    w.u32(static_cast<uint32_t>(8 + 6 * (strings.size() + 1) + 2 * units));
    // The count leaves out the end marker, although its entry takes up room in the section.
    w.u32(static_cast<uint32_t>(strings.size()));
    // Offsets are in units, not bytes, from the start of the texts: "one" is at 0, "two" at 4 and
    // the end marker's text at 8.
    uint32_t offset = 0;
    for (const auto& s : strings) {
        w.u16(s.first);
        w.u32(offset);
        offset += static_cast<uint32_t>(s.second.size() + 1);
    }
    w.u16(STR_k_EndMarker);
    w.u32(offset);
    for (const auto& s : strings) {
        for (char16_t c : s.second) w.u16(c);
        w.u16(0);
    }
    w.u16(0);
    return w.take();
}

class StrBlobTest : public TextFolderTest {
protected:
    STR_st_Blob* openBytes(const std::vector<uint8_t>& bytes) {
        // Built from iterators, because the bytes contain zeros that would end a C string.
        writeFile("table.str", std::string(bytes.begin(), bytes.end()));
        return STR_fn_poOpenBlob("table.str", STR_k_MemoryMode);
    }
};

TEST_F(StrBlobTest, LooksTextsUpByIdentifier) {
    // Holds the awkward identifiers: 0, an empty text at 40, and 65535, which is also the value of
    // the end marker.
    STR_st_Blob* blob = openBytes(blobBytes({{0, u"zero"}, {3, u"three"}, {40, u""}, {1000, u"mille"}, {65535, u"last"}}));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(STR_fn_lGetStringCount(blob), 5);
    EXPECT_EQ(std::u16string(STR_fn_szGetString(blob, 3)), u"three");
    EXPECT_EQ(std::u16string(STR_fn_szGetString(blob, 1000)), u"mille");
    EXPECT_EQ(std::u16string(STR_fn_szGetString(blob, 65535)), u"last");  // before the end marker, found
    // An empty text looks the same as a missing one when fetched; only this call tells them apart.
    EXPECT_TRUE(STR_fn_bHasString(blob, 40));
    EXPECT_EQ(std::u16string(STR_fn_szGetString(blob, 40)), u"");
    // Identifier 0 is never found, even when the table holds it.
    EXPECT_FALSE(STR_fn_bHasString(blob, 0));
    EXPECT_EQ(std::u16string(STR_fn_szGetString(blob, 0)), u"");
    EXPECT_EQ(std::u16string(STR_fn_szGetStringAt(blob, 0)), u"zero");
    EXPECT_FALSE(STR_fn_bHasString(blob, 4));
    // A missing text comes back as an empty string and not as null, so callers may read it without
    // a check.
    EXPECT_NE(STR_fn_szGetString(blob, 4), nullptr);
    EXPECT_EQ(STR_fn_szGetString(blob, 4)[0], 0);

    EXPECT_EQ(STR_fn_lGetStringIdAt(blob, 1), 3);
    // Position 5 equals the count and is the last one that can be asked for; the next gives -1.
    EXPECT_EQ(STR_fn_lGetStringIdAt(blob, 5), 65535);  // the end marker
    EXPECT_EQ(STR_fn_lGetStringIdAt(blob, 6), -1);
    EXPECT_EQ(STR_fn_lGetStringIdAt(blob, -1), -1);
    // Closing returns null, so a caller can assign the result to its handle.
    EXPECT_EQ(STR_fn_vCloseBlob(blob), nullptr);
}

TEST_F(StrBlobTest, EmptyTableAndNullHandle) {
    STR_st_Blob* blob = openBytes(blobBytes({}));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(STR_fn_lGetStringCount(blob), 0);
    // With no strings the end marker is the entry at position 0. Its identifier must still not be
    // found as a string, which the loop below checks with 65535.
    EXPECT_EQ(STR_fn_lGetStringIdAt(blob, 0), 65535);
    for (uint16_t id : {uint16_t(0), uint16_t(1), uint16_t(65535)}) {
        EXPECT_FALSE(STR_fn_bHasString(blob, id));
        EXPECT_EQ(STR_fn_szGetString(blob, id)[0], 0);
    }
    STR_fn_vCloseBlob(blob);

    // A null handle acts like an empty table for the lookups, but the count and the position query
    // answer -1.
    EXPECT_EQ(STR_fn_szGetString(nullptr, 3)[0], 0);
    EXPECT_FALSE(STR_fn_bHasString(nullptr, 3));
    EXPECT_EQ(STR_fn_lGetStringCount(nullptr), -1);
    EXPECT_EQ(STR_fn_lGetStringIdAt(nullptr, 0), -1);
    EXPECT_EQ(STR_fn_vCloseBlob(nullptr), nullptr);
    EXPECT_EQ(STR_fn_poOpenBlob("absent.str", STR_k_MemoryMode), nullptr);
    EXPECT_EQ(STR_fn_poOpenBlob(nullptr, STR_k_MemoryMode), nullptr);
    // A valid file is put in place first, so the refusal that follows can only come from the mode.
    writeFile("table.str", std::string(reinterpret_cast<const char*>(blobBytes({}).data()), blobBytes({}).size()));
    EXPECT_EQ(STR_fn_poOpenBlob("table.str", 0), nullptr);  // only the memory mode
}

TEST_F(StrBlobTest, DamagedFilesGiveANullHandle) {
    const std::vector<uint8_t> good = blobBytes({{1, u"one"}, {2, u"two"}});
    // Returns a copy of the good file with four bytes replaced, lowest byte first, so each case
    // has just one fault.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    auto patched16 = [&](size_t at, uint16_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = static_cast<uint8_t>(value);
        bytes[at + 1] = static_cast<uint8_t>(value >> 8);
        return bytes;
    };
    const size_t section = STR_k_HeaderSize;
    // The entries start after the section's size and count words. Each takes 6 bytes with its
    // offset 2 bytes in, so 12 + 2 reaches the offset of the end marker.
    const size_t firstEntry = section + 8;
    // Some patched values are only just wrong. A section size of 8 + 6 * 3 has room for the three
    // entries but for no text, and the file's full size of 72 is too large because the section
    // starts at byte 28.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"wrong magic", patched(0, 0x12345678)},
        {"header size below 16", patched(4, 8)},
        {"header size past the end", patched(4, 0x7FFFFFF0)},
        {"section size below its header", patched(section, 4)},
        {"section size too small for the count", patched(section, 8 + 6 * 3)},
        {"section size past the end", patched(section, static_cast<uint32_t>(good.size()))},
        {"count past the end", patched(section + 4, 0xFFFFFFFF)},
        {"count one too many", patched(section + 4, 3)},
        {"text offset past the end", patched(firstEntry + 2, 1000)},
        {"end marker offset past the end", patched(firstEntry + 12 + 2, 0xFFFFFFFF)},
        {"unterminated last text", patched16(good.size() - 2, u'x')},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"no string section", std::vector<uint8_t>(good.begin(), good.begin() + 28)},
        {"empty file", {}},
    };
    kit::DbgCapture capture;
    for (const Case& c : cases) {
        STR_st_Blob* blob = openBytes(c.bytes);
        EXPECT_EQ(blob, nullptr) << c.what;
        // Does nothing useful for the expected null, but closes the table if a damaged file was
        // accepted after all.
        STR_fn_vCloseBlob(blob);
    }
    EXPECT_TRUE(capture.contains(DBG_k_Error, "table.str"));

    // Every truncation of a good file is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        // Ends at one byte less than the full size, so the last case has just half of the final
        // terminator.
        STR_st_Blob* blob = openBytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_EQ(blob, nullptr) << n << " bytes";
        STR_fn_vCloseBlob(blob);
    }
}

TEST_F(StrBlobTest, RandomDamageNeverReadsPastTheTable) {
    const std::vector<uint8_t> good = blobBytes({{1, u"one"}, {2, u"two"}, {9, u"nine"}, {300, u"many"}});
    kit::DbgCapture capture;
    std::uniform_int_distribution<size_t> at(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        // Damage does not add up: each round starts again from the good file.
        std::vector<uint8_t> bytes = good;
        // The positions may coincide and a byte may be replaced by its own value, so a round can
        // leave the file unchanged.
        for (int k = 0; k < 3; ++k) bytes[at(kit::rng())] = static_cast<uint8_t>(byte(kit::rng()));
        STR_st_Blob* blob = openBytes(bytes);
        // Refusal is a valid outcome here; only accepted tables are read further.
        if (!blob) continue;
        // Whatever was accepted reads within bounds (the sanitizer watches).
        int32_t count = STR_fn_lGetStringCount(blob);
        for (int32_t i = 0; i < count; ++i) {
            const char16_t* s = STR_fn_szGetStringAt(blob, i);
            while (*s) ++s;
            // The identifier may itself be damaged. The lookup by it may then find another entry
            // or none, and must still return a terminated text.
            int32_t id = STR_fn_lGetStringIdAt(blob, i);
            const char16_t* t = STR_fn_szGetString(blob, static_cast<uint16_t>(id));
            while (*t) ++t;
        }
        STR_fn_vCloseBlob(blob);
    }
}

}  // namespace
