/*
 * Exercises path names, the buffered reader and the core file factory. A name normalises its text
 * when set, and kind, relative resolution and comparison are all checked on that stored text. The
 * reader tests put a buffered reader over an in-memory one that counts its calls, so the number of
 * inner reads and size queries shows whether the buffer was loaded, reused or bypassed. They open
 * the buffered reader before reading, and keep the raw inner pointer only to look at its counters.
 */
#include "ui/core/detail/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using quarn::FileNameStd;

TEST(FileNameStdTest, SetTurnsSlashesIntoBackslashes) {
    FileNameStd name;
    name.Set("a/b/c.qrb");
    EXPECT_EQ(name.GetText(), "a\\b\\c.qrb");
}

TEST(FileNameStdTest, KindComesFromTheLastExtensionWithoutRegardToCase) {
    const struct {
        const char* text;
        int32_t kind;
    } cases[] = {
        {"FONTS.QRF", 6}, {"archive.tar.dds", 3}, {"noextension", 0}, {"x.qrm.bak", 0}, {"menu.qrm", 1},
        {"menu.Qrb", 2},  {"logo.tga", 4},        {"dir.d/file", 0},  {"", 0},
    };
    // Kind 0 means no known extension, empty text included. "archive.tar.dds" gets 3 from "dds"
    // alone, while "x.qrm.bak" gets 0 although "qrm" by itself would give 1.
    for (const auto& c : cases) {
        FileNameStd name;
        name.Set(c.text);
        EXPECT_EQ(name.GetKind(), c.kind) << c.text;
    }
}

TEST(FileNameStdTest, SetRelativeResolvesAgainstTheBaseFolder) {
    const struct {
        const char* base;
        const char* relative;
        const char* expected;
    } cases[] = {
        {"ui\\menus\\main.qrb", "..\\..\\x.qrb", "x.qrb"},
        {"ui\\menus\\main.qrb", "../shared/logo.dds", "ui\\shared\\logo.dds"},
        {"ui\\menus\\main.qrb", "\\abs.qrb", "ui\\menus\\abs.qrb"},
        {"ui\\menus\\main.qrb", "..\\", "ui\\"},
        {"main.qrb", "fonts.qrf", "fonts.qrf"},
        {"ui/menus/main.qrb", "fonts.qrf", "ui\\menus\\fonts.qrf"},
        // More climbing than the base has folders: the folder stays empty.
        {"ui\\main.qrb", "..\\..\\..\\x.qrb", "x.qrb"},
        // Only a leading ".." climbs.
        {"ui\\main.qrb", "a\\..\\x.qrb", "ui\\a\\..\\x.qrb"},
    };
    // The base's file name is dropped first, then each leading ".." removes one folder:
    // "ui\menus\main.qrb" leaves "ui\menus\", and two climbs leave nothing before "x.qrb". A
    // leading backslash does not restart at a root, so "\abs.qrb" still lands in "ui\menus\".
    for (const auto& c : cases) {
        FileNameStd base;
        base.Set(c.base);
        FileNameStd name;
        name.SetRelative(&base, c.relative);
        EXPECT_EQ(name.GetText(), c.expected) << c.base << " + " << c.relative;
    }
}

TEST(FileNameStdTest, EqualsIgnoresCaseOrSeparatorsButNotBoth) {
    const struct {
        const char* other;
        bool equal;
    } cases[] = {
        {"UI/A.QRB", false}, {"ui/a.qrb", true}, {"UI\\A.QRB", true}, {"ui\\a.qr", false}, {"ui\\b.qrb", false},
    };
    FileNameStd name;
    name.Set("ui\\a.qrb");
    // A match needs the same text apart from case, or the same text apart from separators.
    // "UI/A.QRB" differs from "ui\a.qrb" in both ways and so is unequal.
    for (const auto& c : cases) EXPECT_EQ(name.Equals(c.other), c.equal) << c.other;
}

// An inner reader over bytes in memory that counts its calls.
class MemoryReader : public quarn::FileReader {
public:
    explicit MemoryReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint8_t Open(const quarn::FileName*) override { return 1; }
    void Close() override { ++closes; }
    void* Read(void* destination, uint32_t count) override {
        ++reads;
        // Clamps to what is left: at position 95 of 100, a request for 10 copies 5. The position
        // therefore never passes the size, and the unsigned subtraction cannot wrap.
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_bytes.size()) - m_position);
        std::memcpy(destination, m_bytes.data() + m_position, n);
        m_position += n;
        return destination;
    }
    uint32_t GetSize() override {
        ++sizes;
        return static_cast<uint32_t>(m_bytes.size());
    }
    int reads = 0;
    int sizes = 0;
    int closes = 0;

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_position = 0;
};

// Each byte holds its own index (modulo 256), so a value read back also tells which position it
// came from.
std::vector<uint8_t> Bytes(uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

TEST(FileReaderBufferedTest, PartialReadsComeFromOneBufferAndStopAtTheEnd) {
    auto* inner = new MemoryReader(Bytes(100));
    quarn::FileReaderBuffered reader(inner);
    ASSERT_EQ(reader.Open(nullptr), 1);
    uint8_t skip[95];
    reader.Read(skip, 95);
    EXPECT_EQ(inner->reads, 1);  // the whole file, once

    uint8_t destination[10];
    std::memset(destination, 0xEE, sizeof destination);
    reader.Read(destination, 10);
    EXPECT_EQ(reader.GetPosition(), 100u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(destination[i], 95 + i);
    for (int i = 5; i < 10; ++i) EXPECT_EQ(destination[i], 0xEE);  // past the end: untouched
    EXPECT_EQ(inner->reads, 1);

    // The 95 left by the previous read must still be there, which shows that a read at the end
    // writes nothing.
    reader.Read(destination, 3);  // at the end: nothing more
    EXPECT_EQ(destination[0], 95);
}

TEST(FileReaderBufferedTest, AWholeFileReadGoesStraightToTheInnerReader) {
    auto* inner = new MemoryReader(Bytes(100));
    quarn::FileReaderBuffered reader(inner);
    reader.Open(nullptr);
    std::vector<uint8_t> all(100);
    // A first read of the full size needs no buffer, so the bytes go directly to the caller and
    // the buffered position does not move.
    reader.Read(all.data(), 100);
    EXPECT_EQ(all[99], 99);
    EXPECT_EQ(inner->reads, 1);
    EXPECT_EQ(reader.GetPosition(), 0u);  // the buffer was never loaded
    EXPECT_EQ(reader.GetSize(), 100u);
    EXPECT_EQ(inner->sizes, 1);  // the size is asked once
}

TEST(FileReaderBufferedTest, OpeningAgainWithoutClosingStartsOverAndLosesNothing) {
    auto* inner = new MemoryReader(Bytes(8));
    quarn::FileReaderBuffered reader(inner);
    reader.Open(nullptr);
    uint8_t byte = 0;
    reader.Read(&byte, 1);
    reader.Read(&byte, 1);
    EXPECT_EQ(byte, 1);
    reader.Open(nullptr);  // the first buffer is released (LeakSanitizer)
    // Two bytes had been read, so the position was 2. Opening drops both position and buffer,
    // which is why the next read costs a second inner read.
    EXPECT_EQ(reader.GetPosition(), 0u);
    reader.Read(&byte, 1);
    EXPECT_EQ(inner->reads, 2);  // the file is loaded again
}

TEST(FileFactoryTest, TheCoreFactoryHasNoReaderOnRealFiles) {
    quarn::FileFactory factory;
    EXPECT_EQ(factory.CreateFileReader(1), nullptr);
    EXPECT_EQ(factory.CreateBufferedReader(1), nullptr);
    // The caller owns the returned name and deletes it.
    quarn::FileName* name = factory.CreateFileName(2);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "");
    delete name;
}

}  // namespace
