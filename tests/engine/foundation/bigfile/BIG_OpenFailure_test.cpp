// Why an open fails: each failed open or directory read says so once on the
// error channel, naming the path and its reason, and keeps the reason in the
// reader; a later open that succeeds clears it.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/foundation/bigfile/ReaderKit.h"

using namespace readerkit;

namespace {

// A compact bigfile whose directory runs well past 256 bytes.
bigbuild::Built manyEntries() {
    std::vector<bigbuild::Entry> entries;
    for (uint32_t i = 0; i < 40; ++i) {
        bigbuild::Entry e;
        e.key = 0x100 + i;
        e.type = kTexture;
        e.payload = textBytes(16);
        entries.push_back(e);
    }
    return bigbuild::build(entries);
}

class OpenFailureTest : public ReaderTest {
protected:
    // Opens the path (the open, then the directory read when the open
    // succeeds, as the start-up does).
    bool openPath(const std::string& path) {
        BIG_fn_vCloseReader(&m_reader);
        return BIG_fn_bOpenRead(path.c_str()) && BIG_fn_bReadDirectory();
    }

    kit::DbgCapture m_capture;
};

TEST_F(OpenFailureTest, EachFailureSaysItsReasonOnceWithThePath) {
    const bigbuild::Built good = manyEntries();
    ASSERT_GT(good.layout.dataBase, BIG_k_MinFileSize + 1);
    const std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + good.layout.dataBase - 1);
    std::vector<uint8_t> unnamed = good.bytes;  // a cut file whose name has no end: no bigfile header
    std::fill(unnamed.begin() + BIG_k_HeaderNameOffset, unnamed.begin() + BIG_k_HeaderSize, 'x');
    unnamed.resize(good.layout.dataBase - 1);

    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;  // null: nothing written at the path
        std::string path;                   // empty: the fixture's path
        BIG_en_OpenFailure failure;
        const char* detail;
    };
    const std::vector<uint8_t> empty, small(BIG_k_MinFileSize, 0), text = textBytes(1000);
    const std::string folder = ::testing::TempDir();
    const Case cases[] = {
        {"no file", nullptr, "", BIG_k_OpenMissing, "no such file"},
        {"no folder", nullptr, m_path + ".d/Kolm.big", BIG_k_OpenMissing, "no such folder"},
        {"a folder", nullptr, folder, BIG_k_OpenUnreadable, "it is a folder"},
        {"empty", &empty, "", BIG_k_OpenNotBigfile, "0 bytes"},
        {"256 bytes", &small, "", BIG_k_OpenNotBigfile, "256 bytes, a bigfile is larger than 256"},
        {"text", &text, "", BIG_k_OpenNotBigfile, "past the end of the file"},
        {"cut in its directory", &cut, "", BIG_k_OpenDirectoryDamaged, "past the end of the file"},
        {"cut, no end to the name", &unnamed, "", BIG_k_OpenNotBigfile, "past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(m_path.c_str());
        if (c.bytes) {
            ASSERT_TRUE(bigbuild::writeFile(m_path, *c.bytes));
        }
        const std::string path = c.path.empty() ? m_path : c.path;
        m_capture.clear();
        EXPECT_FALSE(openPath(path));
        EXPECT_EQ(m_reader.m_ucOpenFailure, c.failure);
        EXPECT_EQ(m_reader.m_ulEntryCount, 0u);
        const std::vector<std::string> errors = m_capture.lines(DBG_k_Error);
        ASSERT_EQ(errors.size(), 1u);
        const std::string expected = "bigfile \"" + path + "\": " + BIG_fn_szOpenFailure(c.failure) + " (";
        EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.detail), std::string::npos) << errors[0];
    }

    // The same reader then opens an intact bigfile, silently.
    m_capture.clear();
    ASSERT_TRUE(open(good));
    EXPECT_EQ(m_reader.m_ucOpenFailure, BIG_k_OpenOk);
    EXPECT_TRUE(m_capture.lines(DBG_k_Error).empty());
    EXPECT_GE(indexOf(0x100), 0);
}

}  // namespace

namespace {

// The check before the start reads the directory as the file holds it, with
// a reader of its own: every record the directory read would keep were
// every type registered, unregistered types included, in the file's order;
// the engine's reader is not touched; a damaged directory fails with the
// same one message as the directory read.
TEST_F(OpenFailureTest, TheStartCheckSeesEveryRecordWhateverLoadersExist) {
    using Seen = std::vector<std::pair<uint32_t, uint16_t>>;
    auto collect = [](void* seen, BIG_Key key, uint16_t type) { static_cast<Seen*>(seen)->push_back({key, type}); };
    std::vector<bigbuild::Entry> entries(4);
    entries[0].key = 0x100, entries[0].type = kTexture, entries[0].payload = textBytes(8);
    entries[1].key = 0x101, entries[1].type = kUnregistered, entries[1].payload = textBytes(8);
    entries[2].key = 0x102, entries[2].payload = textBytes(8);  // no type
    entries[3].key = 0x103, entries[3].type = kTexture, entries[3].noData = true;
    for (const bigbuild::Form form : {bigbuild::Form::Compact, bigbuild::Form::Long}) {
        const bool compact = form == bigbuild::Form::Compact;
        SCOPED_TRACE(compact ? "compact" : "long");
        bigbuild::Options options;
        options.form = form;
        const bigbuild::Built built = bigbuild::build(entries, options);
        ASSERT_TRUE(bigbuild::writeFile(m_path, built.bytes));
        m_capture.clear();
        Seen seen;
        ASSERT_TRUE(BIG_fn_bCheckBigFile(m_path.c_str(), collect, &seen));
        Seen expected = {{0x100, kTexture}, {0x101, kUnregistered}, {0x102, BIG_k_NoType}};
        // The long form keeps no entry without data; the compact form does.
        if (compact) expected.push_back({0x103, kTexture});
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(m_capture.lines(DBG_k_Error).empty());
        EXPECT_EQ(m_reader.m_hSyncFile, INVALID_HANDLE_VALUE) << "the engine's reader stays closed";
        EXPECT_EQ(m_reader.m_ulEntryCount, 0u);
    }

    const bigbuild::Built good = manyEntries();
    const std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + good.layout.dataBase - 1);
    ASSERT_TRUE(bigbuild::writeFile(m_path, cut));
    m_capture.clear();
    Seen seen;
    EXPECT_FALSE(BIG_fn_bCheckBigFile(m_path.c_str(), collect, &seen));
    EXPECT_TRUE(seen.empty());
    const std::vector<std::string> errors = m_capture.lines(DBG_k_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("bigfile \"" + m_path + "\": directory damaged (", 0), 0u) << errors[0];
}

}  // namespace
