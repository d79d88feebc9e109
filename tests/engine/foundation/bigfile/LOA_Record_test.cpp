// Opening a stored record for its loader: the key list split off and
// checked, the type checked, the bytes kept apart from the reader's buffer
// when asked, and every refusal said on the error channel.
#include "engine/foundation/bigfile/detail/LOA_Record.h"

#include "tests/engine/foundation/bigfile/ReaderKit.h"

using namespace readerkit;
using bigbuild::Entry;

namespace {

// Takes the reader by value, so draining it moves a copy's cursor and the caller's reader stays
// where it was. A reader with nothing left yields an empty vector, which is what the tests compare
// against for refused records.
std::vector<uint8_t> bytesOf(ByteReader r) {
    std::vector<uint8_t> out;
    while (r.has(1)) out.push_back(r.u8());
    return out;
}

// Stops as soon as fewer than four bytes remain, so one to three trailing bytes would be dropped
// without a sign. That suits key lists, whose length is a multiple of four.
std::vector<uint32_t> wordsOf(ByteReader r) {
    std::vector<uint32_t> out;
    while (r.has(4)) out.push_back(r.u32());
    return out;
}

// Opens one bigfile of six entries before each test: ordinary records with and without keys or
// payload, one with a damaged key count and one without data. The capture is constructed before
// SetUp runs, so a test that does not clear it also sees errors raised while the file is opened.
class RecordTest : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        auto entry = [](uint32_t key, uint16_t type, std::vector<uint32_t> keys, std::vector<uint8_t> payload) {
            Entry e;
            e.key = key;
            e.type = type;
            e.keys = std::move(keys);
            e.payload = std::move(payload);
            return e;
        };
        std::vector<Entry> entries = {
            entry(0x100, kMaterial, {0x200, 0x201}, {1, 2, 3, 4, 5}),
            entry(0x101, kMaterial, {}, {9, 8, 7}),
            entry(0x102, kMaterial, {0x300}, {}),
            entry(0x103, kTexture, {}, textBytes(64)),
            entry(0x104, kMaterial, {0x1, 0x2, 0x3}, {6, 6}),  // its key count is damaged below
        };
        Entry none;
        none.key = 0x105;
        none.type = kMaterial;
        none.noData = true;
        entries.push_back(none);
        m_built = bigbuild::build(entries);
        // The patch has to come after the build, which fixes the entry's position, and before the
        // file is opened. The count 0x40000000 times four bytes per key is 0x100000000, which is 0
        // in 32 bits, so a bounds check that multiplied in 32 bits would take the list for an
        // empty one.
        bigbuild::patchU32(m_built.bytes, m_built.layout.position(0x104) + 4, 0x40000000u);
        ASSERT_TRUE(open(m_built));
    }

    bigbuild::Built m_built;
    kit::DbgCapture m_capture;
};

TEST_F(RecordTest, SplitsTheKeyListFromThePayload) {
    struct Case {
        uint32_t key;
        std::vector<uint32_t> keys;
        std::vector<uint8_t> payload;
    } cases[] = {
        {0x100, {0x200, 0x201}, {1, 2, 3, 4, 5}},
        {0x101, {}, {9, 8, 7}},
        {0x102, {0x300}, {}},
    };
    // The way a record is opened must not change what it holds, so each case goes through all
    // three modes with the same expectations.
    for (LOA_tdeRecordOpen open : {LOA_k_RecordView, LOA_k_RecordCopy, LOA_k_RecordCursors}) {
        for (const Case& c : cases) {
            m_capture.clear();
            LOA_cl_Record rec = LOA_fn_oOpenRecord(indexOf(c.key), kMaterial, "test record", open);
            ASSERT_TRUE(rec.ok()) << std::hex << c.key << " open " << open;
            EXPECT_FALSE(rec.empty());
            EXPECT_EQ(rec.key(), c.key);
            EXPECT_EQ(rec.type(), kMaterial);
            EXPECT_EQ(rec.entry(), indexOf(c.key));
            EXPECT_EQ(rec.keyCount(), c.keys.size());
            // The size covers the whole record: the count word, the keys and the payload. For
            // 0x100 that is 4 + 8 + 5 = 17.
            EXPECT_EQ(rec.size(), 4 + 4 * c.keys.size() + c.payload.size());
            EXPECT_EQ(wordsOf(rec.keys()), c.keys);
            EXPECT_EQ(bytesOf(rec.data()), c.payload);
            EXPECT_TRUE(m_capture.lines(DBG_k_Error).empty());
        }
    }
}

TEST_F(RecordTest, ACopyOutlivesTheNextRead) {
    LOA_cl_Record copy = LOA_fn_oOpenRecord(indexOf(0x100), kMaterial, "test record", LOA_k_RecordCopy);
    // Opens the same entry as the copy, so a difference in address can only come from the open
    // mode.
    LOA_cl_Record view = LOA_fn_oOpenRecord(indexOf(0x100), kMaterial, "test record", LOA_k_RecordView);
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(view.ok());
    EXPECT_NE(copy.bytes(), view.bytes()) << "the copy does not look at the reader's buffer";
    // A read that lands in the reader's buffer; the copy keeps what it had,
    // and moving the record keeps its readers on its own bytes.
    LOA_cl_Record other = LOA_fn_oOpenRecord(indexOf(0x103), kTexture, "test record", LOA_k_RecordView);
    // From here on the earlier view is not read again, because its bytes belong to the buffer this
    // read used.
    ASSERT_TRUE(other.ok());
    LOA_cl_Record moved = std::move(copy);
    EXPECT_EQ(wordsOf(moved.keys()), (std::vector<uint32_t>{0x200, 0x201}));
    EXPECT_EQ(bytesOf(moved.data()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(RecordTest, CursorsStandOnThePayload) {
    LOA_cl_Record rec = LOA_fn_oOpenRecord(indexOf(0x100), kMaterial, "test record", LOA_k_RecordCursors);
    ASSERT_TRUE(rec.ok());
    EXPECT_EQ(m_reader.m_pucKeyCursor, rec.bytes() + 4);
    // The count word and two keys take 4 + 2 * 4 = 12 bytes. The key cursor stands just past the
    // count, and the remaining count covers the payload alone.
    EXPECT_EQ(m_reader.m_pucDataCursor, rec.bytes() + 12);
    EXPECT_EQ(m_reader.m_ulRemaining, 5u);
}

TEST_F(RecordTest, RefusalsAreSaidAndLeaveNothingToRead) {
    struct Case {
        const char* what;
        int32_t entry;
        uint16_t type;
        const char* message;  // null: refused without a word
        // Tells an entry that has no data, which is no error, from one that was refused.
        bool empty;
    } cases[] = {
        {"key list past the end", indexOf(0x104), kMaterial, "test record: the record cannot hold its list of", false},
        {"another type", indexOf(0x101), kTexture, "is a record of type 0x5000, not 0x4E21", false},
        {"entry out of range", 1000, kMaterial, "test record: entry 1000 is not in the bigfile", false},
        {"negative entry", -1, kMaterial, "entry -1 is not in the bigfile", false},
        {"no data", indexOf(0x105), kMaterial, nullptr, true},
    };
    for (const Case& c : cases) {
        for (LOA_tdeRecordOpen open : {LOA_k_RecordView, LOA_k_RecordCopy, LOA_k_RecordCursors}) {
            m_capture.clear();
            LOA_cl_Record rec = LOA_fn_oOpenRecord(c.entry, c.type, "test record", open);
            EXPECT_FALSE(rec.ok()) << c.what;
            EXPECT_EQ(rec.empty(), c.empty) << c.what;
            EXPECT_FALSE(rec.keys().ok()) << c.what;
            EXPECT_FALSE(rec.data().ok()) << c.what;
            // Reading from a refused record must give zero, so a loader that reads before checking
            // gets a defined value.
            EXPECT_EQ(rec.data().u32(), 0u) << c.what;
            if (c.message)
                EXPECT_TRUE(m_capture.contains(DBG_k_Error, c.message)) << c.what;
            else
                EXPECT_TRUE(m_capture.lines(DBG_k_Error).empty()) << c.what;
        }
    }
}

// Bytes a caller holds open with the same key-list check, as views of them.
TEST_F(RecordTest, BytesOpenWithTheSameKeyListCheck) {
    // The key list must fit in the bytes given: a count of 2 needs 4 + 8 = 12 bytes, but that case
    // has 9. With the count 0xFFFFFFFF the list would need 0x400000000 bytes, which is 0 in 32
    // bits, so the check must not wrap. Two bytes cannot hold the count word, while no bytes at
    // all count as empty and raise no error.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> keys;
        std::vector<uint8_t> payload;
        const char* message;  // null: nothing said
    } cases[] = {
        {"keys and payload", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 7, 8}, true, {1, 2}, {7, 8}, nullptr},
        {"no keys, no payload", {0, 0, 0, 0}, true, {}, {}, nullptr},
        {"a count of keys past the end", {2, 0, 0, 0, 1, 0, 0, 0, 9}, false, {}, {}, "bytes: the record cannot hold"},
        {"a huge count", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, false, {}, {}, "the key list runs past its 8 bytes"},
        {"a cut count word", {1, 0}, false, {}, {}, "bytes: the record cannot hold"},
        {"nothing", {}, false, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        m_capture.clear();
        LOA_cl_Record rec = LOA_fn_oRecordOfBytes(c.bytes.data(), uint32_t(c.bytes.size()), "bytes");
        EXPECT_EQ(rec.ok(), c.ok) << c.what;
        EXPECT_EQ(rec.empty(), c.bytes.empty()) << c.what;
        EXPECT_EQ(wordsOf(rec.keys()), c.keys) << c.what;
        EXPECT_EQ(bytesOf(rec.data()), c.payload) << c.what;
        // The payload reader must point into the caller's own vector, 12 bytes in for the case
        // with two keys. The bytes therefore have to outlive the record.
        if (c.ok) EXPECT_EQ(rec.data().cursor(), c.bytes.data() + 4 + 4 * c.keys.size()) << c.what;  // a view
        if (c.message)
            EXPECT_TRUE(m_capture.contains(DBG_k_Error, c.message)) << c.what;
        else
            EXPECT_TRUE(m_capture.lines(DBG_k_Error).empty()) << c.what;
    }
}

TEST_F(RecordTest, AnyTypeOpensEveryTypedRecord) {
    // BIG_k_NoType switches off the type comparison, so a material and a texture both open.
    EXPECT_TRUE(LOA_fn_oOpenRecord(indexOf(0x101), BIG_k_NoType, "test record").ok());
    EXPECT_TRUE(LOA_fn_oOpenRecord(indexOf(0x103), BIG_k_NoType, "test record").ok());
}

}  // namespace

namespace {

// Bytes handed over for an entry stand for it, whatever its directory type.
TEST_F(RecordTest, HandedOverBytesAreReadAsTheLoaderAsks) {
    // One key, stored little-endian as 0x11223344, then a single payload byte. The directory lists
    // 0x103 as a texture, yet the open below asks for a material and must succeed.
    const std::vector<uint8_t> bytes = {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 7};
    bigfilekit::handOverEntryData(bytes.data(), bytes.size());
    LOA_cl_Record rec = LOA_fn_oOpenRecord(indexOf(0x103), kMaterial, "test record");
    // Withdrawn before the first assertion, since a failing ASSERT returns at once and would leave
    // the hand-over pointing at a destroyed vector for later tests.
    bigfilekit::handOverEntryData(nullptr, 0);
    ASSERT_TRUE(rec.ok());
    EXPECT_EQ(wordsOf(rec.keys()), (std::vector<uint32_t>{0x11223344}));
    EXPECT_EQ(bytesOf(rec.data()), (std::vector<uint8_t>{7}));
    EXPECT_TRUE(m_capture.lines(DBG_k_Error).empty());
}

}  // namespace
