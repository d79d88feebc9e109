// Damaged bigfiles: every count, size and location read from the file is
// checked; a bad directory fails the open, a bad entry reads as no data, and
// each says why on the error channel.
#include <cstring>

#include "platform/kernel/kernel_testing.h"
#include "tests/engine/foundation/bigfile/ReaderKit.h"

using namespace readerkit;
using bigbuild::Entry;
using bigbuild::Form;

namespace {

std::vector<Entry> sampleEntries() {
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < 4; ++i) {
        Entry e;
        e.key = 0x100 + i;
        e.type = kTexture;
        e.payload = textBytes(500 + 100 * i);
        e.packed = i == 2;
        e.copies = i == 3 ? 2 : 1;
        e.keys = {0x100};
        entries.push_back(e);
    }
    return entries;
}

class DamagedTest : public ReaderTest {
protected:
    kit::DbgCapture m_capture;
};

TEST_F(DamagedTest, DirectoryThatDoesNotFitTheFileFailsTheOpen) {
    struct Case {
        const char* what;
        Form form;
        size_t at;  // header field patched
        uint32_t value;
        bool wide;
    } cases[] = {
        {"record count past the end, compact", Form::Compact, 4, 0x10000000u, true},
        {"record count past the end, long", Form::Long, 4, 1000, true},
        {"trailer count past the end", Form::Long, 2, 0xFFFF, false},
        {"the largest count", Form::Compact, 4, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        bigbuild::Options options;
        options.form = c.form;
        bigbuild::Built built = bigbuild::build(sampleEntries(), options);
        if (c.wide)
            bigbuild::patchU32(built.bytes, c.at, c.value);
        else
            bigbuild::patchU16(built.bytes, c.at, static_cast<uint16_t>(c.value));
        m_capture.clear();
        EXPECT_FALSE(open(built)) << c.what;
        EXPECT_EQ(m_reader.m_ulEntryCount, 0u) << c.what;
        EXPECT_EQ(indexOf(0x100), -1) << c.what;
        EXPECT_TRUE(m_capture.contains(DBG_k_Error, "past the end of the file")) << c.what;
    }
}

TEST_F(DamagedTest, TruncatedFiles) {
    const bigbuild::Built built = bigbuild::build(sampleEntries());
    // Cut inside the directory: the open fails.
    std::vector<uint8_t> cut(built.bytes.begin(), built.bytes.begin() + 300);
    bigbuild::Built small = built;
    small.bytes.assign(built.bytes.begin(), built.bytes.begin() + 140);
    small.bytes.resize(300, 0);  // keep it above the 256-byte minimum
    bigbuild::patchU32(small.bytes, 4, 40);
    EXPECT_FALSE(open(small));

    // Cut in the middle of the third entry: the entries before it read, the
    // rest read as no data.
    std::vector<uint8_t> truncated(built.bytes.begin(), built.bytes.begin() + built.layout.position(0x102) + 20);
    ASSERT_TRUE(open(truncated));
    EXPECT_EQ(BIG_fn_pvLoadWordList(indexOf(BIG_k_AlternativesKey), {}), nullptr);  // it lay at the end
    Record record;
    EXPECT_TRUE(read(0x100, &record));
    EXPECT_TRUE(read(0x101, &record));
    m_capture.clear();
    EXPECT_FALSE(read(0x102, &record));
    EXPECT_TRUE(m_capture.contains(DBG_k_Error, "past the end of the file"));
    uint32_t size = 1;
    EXPECT_EQ(BIG_fn_pvReadEntrySync(indexOf(0x102), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(BIG_fn_ulReadEntrySize(indexOf(0x102), &m_reader), 0u);
    EXPECT_FALSE(BIG_fn_bQueueSizeRead(indexOf(0x103), 0, m_reader.m_lCompletionId));  // its size word is gone

    // A file of 256 bytes or less is no bigfile.
    EXPECT_FALSE(open(std::vector<uint8_t>(256, 0)));
}

TEST_F(DamagedTest, EntrySizePastTheEndAndKeyListsThatDoNotFit) {
    bigbuild::Built built = bigbuild::build(sampleEntries());
    const uint32_t first = built.layout.position(0x100);
    bigbuild::patchU32(built.bytes, first, 0x7FFFFFF0u);                       // size past the end
    bigbuild::patchU32(built.bytes, built.layout.position(0x101), 0xFFFFFFFFu);  // more than any read
    bigbuild::patchU32(built.bytes, built.layout.position(0x102) + 4, 0x40000000u);  // key count
    ASSERT_TRUE(open(built));
    loadAlternatives();
    Record record;
    for (uint32_t key : {0x100u, 0x101u, 0x102u}) {
        m_capture.clear();
        m_reader.m_pucDataCursor = nullptr;
        EXPECT_FALSE(read(key, &record)) << std::hex << key;
        EXPECT_FALSE(m_capture.lines(DBG_k_Error).empty()) << std::hex << key;
        EXPECT_EQ(m_reader.m_pucDataCursor, nullptr);
        uint32_t size = 7;
        EXPECT_EQ(BIG_fn_pvReadEntrySync(indexOf(key), &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
    // A loader's data read with a size that runs past the end is not queued:
    // its completion comes at once, without data, so the request can end.
    static std::vector<std::pair<void*, uintptr_t>> completions;
    completions.clear();
    const int32_t id = AIO_fn_lRegisterCallback(
        [](void* data, uint32_t, uint32_t, uintptr_t user) { completions.emplace_back(data, user); });
    BIG_fn_vQueueDataRead(indexOf(0x103), 0x7FFFFF00u, 42, id);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].first, nullptr);
    EXPECT_EQ(completions[0].second, 42u);
    EXPECT_EQ(AIO_fn_ulQueuedReads(), 0u);
    BIG_fn_vQueueDataRead(indexOf(0x103), 4 + 4 + 800, 43, id);  // the right size: read and delivered
    while (completions.size() < 2) {
        AIO_fn_vIssueNextRead();
        AIO_fn_vPoll();
    }
    EXPECT_NE(completions[1].first, nullptr);
}

TEST_F(DamagedTest, BadAlternativesReferences) {
    std::vector<Entry> entries = sampleEntries();
    Entry far = entries[0];
    far.key = 0x200;
    far.rawLocation = 0xF8000000u | (2u << 20) | 0xFFFFF;  // index past the table
    Entry none = entries[0];
    none.key = 0x201;
    none.rawLocation = 0xF8000000u | 5;                   // no copies
    Entry wide = entries[0];
    wide.key = 0x202;
    wide.rawLocation = 0xF8000000u | (63u << 20) | 1;     // runs past the table's end
    entries.push_back(far);
    entries.push_back(none);
    entries.push_back(wide);
    ASSERT_TRUE(open(bigbuild::build(entries)));
    loadAlternatives();
    ASSERT_EQ(BIG_g_pstAlternatives->m_ulCount, 2u);
    for (uint32_t key : {0x200u, 0x201u, 0x202u}) {
        m_capture.clear();
        Record record;
        EXPECT_FALSE(read(key, &record)) << std::hex << key;
        uint32_t size = 3;
        EXPECT_EQ(BIG_fn_pvReadEntrySync(indexOf(key), &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(BIG_fn_bQueueSizeRead(indexOf(key), 0, m_reader.m_lCompletionId));
        EXPECT_TRUE(m_capture.contains(DBG_k_Error, "alternative copies")) << std::hex << key;
    }
    // A table word that points past the end of the file.
    BIG_g_pstAlternatives->m_pulWords[0] = 0x7FFFFF00u;
    BIG_g_pstAlternatives->m_pulWords[1] = 0x7FFFFF00u;
    Record record;
    EXPECT_FALSE(read(0x103, &record));
}

TEST_F(DamagedTest, BrokenPackedPayloads) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, size_t payload)> damage;
    } cases[] = {
        {"flipped stream bytes", [](std::vector<uint8_t>& b, size_t p) { b[p + 12] ^= 0xFF, b[p + 13] ^= 0x5A; }},
        {"bad checksum", [](std::vector<uint8_t>& b, size_t p) { b[p + 4 + 20] ^= 1; }},
        {"announced size too small", [](std::vector<uint8_t>& b, size_t p) { bigbuild::patchU32(b, p, 100); }},
        {"announced size too large", [](std::vector<uint8_t>& b, size_t p) { bigbuild::patchU32(b, p, 701); }},
        {"announced size beyond any stream", [](std::vector<uint8_t>& b, size_t p) { bigbuild::patchU32(b, p, 0xFFFFFFF0u); }},
        {"not a zlib stream", [](std::vector<uint8_t>& b, size_t p) { b[p + 4] = 0x12; }},
    };
    for (const Case& c : cases) {
        bigbuild::Built built = bigbuild::build(sampleEntries());
        // size word, key count, one key: the payload starts 12 bytes in.
        const size_t payload = built.layout.position(0x102) + 12;
        c.damage(built.bytes, payload);
        ASSERT_TRUE(open(built)) << c.what;
        Record record;
        ASSERT_TRUE(read(0x102, &record)) << c.what;
        uint8_t* cursor = m_reader.m_pucDataCursor;
        m_capture.clear();
        EXPECT_EQ(BIG_fn_pvUnpackPayload(), nullptr) << c.what;
        EXPECT_EQ(m_reader.m_pvUnpackBuffer, nullptr) << c.what;
        EXPECT_EQ(m_reader.m_pucDataCursor, cursor) << c.what;
        EXPECT_FALSE(m_capture.lines(DBG_k_Error).empty()) << c.what;
    }
    // A payload too short to hold even its size.
    EXPECT_TRUE(open(bigbuild::build(sampleEntries())));
    Record record;
    ASSERT_TRUE(read(0x101, &record));
    m_reader.m_pucDataCursor = m_reader.m_pucPayloadStart + m_reader.m_ulRemaining - 2;
    EXPECT_EQ(BIG_fn_pvUnpackPayload(), nullptr);
}

TEST_F(DamagedTest, FailedPlatformReadGivesNoDataInsteadOfWaitingForever) {
    ASSERT_TRUE(open(bigbuild::build(sampleEntries())));
    for (uint32_t i = 0; i < 8; ++i) file_testing::ScriptOverlappedRead({1, 0xFFFFFFFFu, 23 /* ERROR_CRC */});
    Record record;
    EXPECT_FALSE(read(0x101, &record));
    EXPECT_TRUE(m_capture.contains(DBG_k_Error, "failed"));
    file_testing::ClearReadScripts();
    EXPECT_TRUE(read(0x101, &record));  // the file itself is fine
}

TEST_F(DamagedTest, IndexesOutsideTheDirectory) {
    ASSERT_TRUE(open(bigbuild::build(sampleEntries())));
    uint32_t size = 9;
    EXPECT_EQ(BIG_fn_pvReadEntry(-1, &size), nullptr);
    EXPECT_EQ(BIG_fn_pvReadEntry(1000, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(BIG_fn_ulReadEntrySize(77, &m_reader), 0u);
    EXPECT_EQ(BIG_fn_pvReadEntrySync(77, &size), nullptr);
    EXPECT_FALSE(BIG_fn_bQueueSizeRead(77, 0, m_reader.m_lCompletionId));
    EXPECT_EQ(BIG_fn_lReadEntryWord(-5, 1), -1);
}

}  // namespace
