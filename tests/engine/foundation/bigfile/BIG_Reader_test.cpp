// The bigfile reader on files built by the builder: both directory forms,
// alternative copies, packed payloads, word lists, loaded addresses and the
// synchronous reads.
#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel_testing.h"
#include "tests/engine/foundation/bigfile/ReaderKit.h"

using namespace readerkit;
using bigbuild::Entry;
using bigbuild::Form;

namespace {

// A bigfile of every kind of record; the keys name what they hold.
struct Sample {
    std::vector<Entry> entries;
    // Other tests lean on the order and sizes chosen here, so a changed or added record also
    // changes the entry counts expected in EveryRecordReadsByKeyWithItsBytes.
    Sample() {
        // Returns a reference into the vector so that a call can set one more field in the same
        // statement. The reference must not be kept: the next push_back may move the entries.
        auto add = [&](uint32_t key, uint16_t type, std::vector<uint8_t> payload) -> Entry& {
            Entry e;
            e.key = key;
            e.type = type;
            e.payload = std::move(payload);
            entries.push_back(std::move(e));
            return entries.back();
        };
        add(0xA001, kTexture, randomBytes(3000));
        // The two keys are stored ahead of the payload, so this record shows that the reader finds
        // where the keys end and the payload begins. 17 bytes is no whole number of words, so a
        // length rounded to words would fail the payload comparison.
        add(0xA002, kMaterial, randomBytes(17)).keys = {0xA001, 0xA003};
        add(0xA003, kMaterial, textBytes(40000)).packed = true;
        add(0xA004, kTexture, {});                                  // no payload at all
        add(0xA005, kTexture, randomBytes(777)).copies = 3;         // alternative copies
        add(0xA006, kUnregistered, randomBytes(64));                // no loader for its type
        add(0xA007, bigbuild::kNoType, randomBytes(12));            // no type
        add(0, kTexture, randomBytes(8));                           // never a key
        add(0xFFFFFFFFu, kTexture, randomBytes(8));                 // never a key
        add(0xA008, kTexture, randomBytes(8)).noData = true;        // location -1
        entries.push_back(bigbuild::linkEntry(0xA009, 0xA001));
        // Its size also has to stay above BIG_k_OwnBufferSize: the synchronous read test uses this
        // entry to make the reader's own buffer grow.
        add(0xA00A, kMaterial, randomBytes(200000)).packed = true;  // incompressible, packed all the same
    }
    // The key must be one of the entries added above, since the result of the search is
    // dereferenced unchecked. The word list under key 0x1000 comes from the builder and cannot be
    // looked up here.
    const Entry& byKey(uint32_t key) const {
        return *std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
    }
};

// Runs the same test body once for each directory form; GetParam() tells which form the builder
// writes, and the expectations differ where the two forms keep different records.
class DirectoryForms : public ReaderTest, public ::testing::WithParamInterface<Form> {};

TEST_P(DirectoryForms, EveryRecordReadsByKeyWithItsBytes) {
    const Sample sample;
    bigbuild::Options options;
    options.form = GetParam();
    options.trailerCount = 3;
    ASSERT_TRUE(open(bigbuild::build(sample.entries, options)));
    // Has to come before the reads: the location of 0xA005 is a reference into the alternatives
    // table, not a position in the file, and cannot be resolved until the table is loaded.
    loadAlternatives();
    const bool compact = GetParam() == Form::Compact;

    // Keys 0 and -1 are dropped in both forms; the long form also drops
    // records without data and records whose type has no loader.
    EXPECT_EQ(indexOf(0), -1);
    EXPECT_EQ(BIG_fn_lFindKey(&m_reader, 0xFFFFFFFFu), -1);
    // Twelve records are built. Without the keys 0 and -1 ten remain, and the builder's word list
    // 0x1000 makes 11 in the compact form. The long form also loses 0xA006 (no loader) and 0xA008
    // (no data), which leaves 9.
    EXPECT_EQ(m_reader.m_ulEntryCount, compact ? 11u : 9u);
    EXPECT_EQ(indexOf(0xA006) >= 0, compact);
    EXPECT_EQ(indexOf(0xA008) >= 0, compact);
    // These are the nine keys that both forms keep. 0xA007 is among them: a record with no type
    // stays in the long form, unlike one whose type is unregistered.
    for (uint32_t key : {0xA001u, 0xA002u, 0xA003u, 0xA004u, 0xA005u, 0xA007u, 0xA009u, 0xA00Au, 0x1000u})
        EXPECT_GE(indexOf(key), 0) << std::hex << key;

    // Types through the registration list.
    EXPECT_EQ(BIG_fn_uwGetEntryType(0xA001), kTexture);
    EXPECT_EQ(BIG_fn_uwGetEntryType(0xA002), kMaterial);
    EXPECT_EQ(BIG_fn_uwGetEntryType(0x1000), bigbuild::kWordListType);
    EXPECT_EQ(BIG_fn_uwGetEntryType(0xA007), BIG_k_NoType);
    // A key that is not in the directory gives 0, while an entry that exists without a type gives
    // BIG_k_NoType, so a caller can tell the two apart.
    EXPECT_EQ(BIG_fn_uwGetEntryType(0xBEEF), 0);
    EXPECT_EQ(BIG_fn_uwGetEntryType(0), 0);
    if (compact) {
        // The compact form keeps the record, but the entry holds an index into the registered
        // types instead of the type itself. With no such index the type from the file is lost, and
        // the lookup answers as for a record with no type.
        EXPECT_EQ(m_reader.m_pstEntries[indexOf(0xA006)].m_ucTypeIndex, BIG_k_NoTypeIndex);
        EXPECT_EQ(BIG_fn_uwGetEntryType(0xA006), BIG_k_NoType);
    }

    // Left out are 0xA006, which the long form does not have, the packed entries, whose stored
    // bytes differ from the sample's payload until unpacked, and the link, which is checked on its
    // own below.
    for (uint32_t key : {0xA001u, 0xA002u, 0xA004u, 0xA005u, 0xA007u}) {
        Record record;
        ASSERT_TRUE(read(key, &record)) << std::hex << key;
        EXPECT_EQ(record.keys, sample.byKey(key).keys) << std::hex << key;
        EXPECT_EQ(record.payload, sample.byKey(key).payload) << std::hex << key;
    }
    // A link entry carries its target as its one key and has no payload. Reading it does not
    // follow the link: the bytes of 0xA001 are not delivered.
    Record link;
    ASSERT_TRUE(read(0xA009, &link));
    EXPECT_EQ(link.keys, std::vector<uint32_t>{0xA001});
    EXPECT_TRUE(link.payload.empty());

    for (uint32_t key : {0xA003u, 0xA00Au}) {
        Record packed;
        ASSERT_TRUE(read(key, &packed));
        // Unpacking works on the entry read last, from the reader's data cursor, so it must follow
        // the read directly. On success the cursor and the remaining count are switched over to
        // the unpacked bytes.
        ASSERT_NE(BIG_fn_pvUnpackPayload(), nullptr);
        EXPECT_EQ(m_reader.m_ulUnpackedSize, sample.byKey(key).payload.size());
        EXPECT_EQ(m_reader.m_ulRemaining, sample.byKey(key).payload.size());
        EXPECT_EQ(m_reader.m_pucDataCursor, m_reader.m_pvUnpackBuffer);
        EXPECT_EQ(0, std::memcmp(m_reader.m_pucDataCursor, sample.byKey(key).payload.data(),
                                 sample.byKey(key).payload.size()));
        // Comes after the comparison because the data cursor still points into this buffer; once
        // it is freed, nothing may be read through the cursor until another entry is read.
        BIG_fn_vFreeUnpacked();
        EXPECT_EQ(m_reader.m_pvUnpackBuffer, nullptr);
    }

    if (compact) {
        // Location -1: size 0, no data, and nothing read.
        file_testing::ClearIssuedReads();
        // Starts at a value other than 0 so that the check below proves the failed read wrote the
        // size.
        uint32_t size = 99;
        EXPECT_EQ(BIG_fn_pvReadEntry(indexOf(0xA008), &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(BIG_fn_ulReadEntrySize(indexOf(0xA008), &m_reader), 0u);
        EXPECT_FALSE(BIG_fn_bQueueSizeRead(indexOf(0xA008), 0, m_reader.m_lCompletionId));
        EXPECT_TRUE(file_testing::IssuedReads().empty());
    } else {
        // The long form sorts by location as unsigned numbers: the
        // alternatives reference comes last.
        for (uint32_t i = 1; i < m_reader.m_ulEntryCount; ++i)
            EXPECT_LE(m_reader.m_pstEntries[i - 1].m_ulLocation, m_reader.m_pstEntries[i].m_ulLocation);
        // A reference has its top bits set (0xF8000000 and up), so as an unsigned number it is
        // larger than the file positions here. Compared as signed it would be negative and come
        // first.
        EXPECT_EQ(m_reader.m_pstEntries[m_reader.m_ulEntryCount - 1].m_ulKey, 0xA005u);
    }
}

INSTANTIATE_TEST_SUITE_P(Bigfile, DirectoryForms, ::testing::Values(Form::Compact, Form::Long),
                         [](const auto& info) { return info.param == Form::Compact ? "Compact" : "Long"; });

TEST_F(ReaderTest, CompactDirectoryKeepsRecordsInFileOrderAndDropsBadKeys) {
    std::vector<Entry> entries;
    // The keys are deliberately out of order, with a bad key after the first and after the second
    // good one. The kept records must close up to indexes 0, 1 and 2 without being sorted.
    for (uint32_t key : {0xB003u, 0u, 0xB001u, 0xFFFFFFFFu, 0xB002u}) {
        Entry e;
        e.key = key;
        e.type = kTexture;
        e.payload = randomBytes(4);
        entries.push_back(e);
    }
    ASSERT_TRUE(open(bigbuild::build(entries)));
    ASSERT_EQ(m_reader.m_ulEntryCount, 3u);
    EXPECT_EQ(m_reader.m_pstEntries[0].m_ulKey, 0xB003u);
    EXPECT_EQ(m_reader.m_pstEntries[1].m_ulKey, 0xB001u);
    EXPECT_EQ(m_reader.m_pstEntries[2].m_ulKey, 0xB002u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(indexOf(m_reader.m_pstEntries[i].m_ulKey), int32_t(i));
        EXPECT_EQ(m_reader.m_pstEntries[i].m_pvAddress, nullptr);
        EXPECT_EQ(m_reader.m_pstEntries[i].m_ucTypeIndex, 0);
    }
}

TEST_F(ReaderTest, HeaderNameKeepsThirtyOneCharacters) {
    bigbuild::Options options;
    options.name = std::string(40, 'n');
    Entry e;
    e.key = 1;
    e.type = kTexture;
    ASSERT_TRUE(open(bigbuild::build({e}, options)));
    // The name is read back as a C string, so the 31 characters must be followed by a terminator
    // although the name given to the builder was 40 long.
    EXPECT_EQ(std::string(m_reader.m_szHeaderName), std::string(31, 'n'));
    EXPECT_EQ(m_reader.m_ulDirectoryOffset, 128u);
    // The directory starts at 128 and holds one compact record of 10 bytes, so the data begins at
    // 128 + 10 = 138.
    EXPECT_EQ(m_reader.m_ulDataBase, 138u);
    EXPECT_EQ(std::string(m_reader.m_szFileName), m_path);
}

// Alternatives: the nearest copy to the scheduler's head, in 256-byte units,
// the first one on ties.
TEST_F(ReaderTest, NearestAlternativeByTheHead) {
    // Any table already loaded is destroyed first, because the next statement overwrites the
    // global pointer to it. The search needs no open file: it works on the table and the head
    // passed in.
    BIG_fn_vDestroyAlternatives();
    BIG_g_pstAlternatives = static_cast<BIG_st_WordList*>(MEM_fn_pvAlloc(sizeof(BIG_st_WordList)));
    BIG_g_pstAlternatives->m_ulCount = 6;
    BIG_g_pstAlternatives->m_pulWords = static_cast<uint32_t*>(MEM_fn_pvAlloc(6 * 4));
    // Word 0 lies in none of the ranges below, so getting 0x99999 back would mean that the first
    // index was ignored. The last two words share unit 0x100: from head 0x10080 the second is
    // nearer in bytes (0x7F against 0x80), yet the first must win, since distances are taken in
    // 256-byte units.
    const uint32_t words[6] = {0x99999, 0x1000, 0x5000, 0x3000, 0x10000, 0x100FF};
    std::memcpy(BIG_g_pstAlternatives->m_pulWords, words, sizeof words);
    struct Case {
        uint32_t count, first, head;
        int32_t nearest;
    } cases[] = {
        {4, 1, 0x0000, 0x1000},   // nearest below
        {4, 1, 0x4F00, 0x5000},
        {4, 1, 0x2000, 0x1000},   // 0x1000 and 0x3000 are as near: the first wins
        {3, 1, 0x4000, 0x5000},   // 0x3000 and 0x5000 as near: list order
        {2, 4, 0x10080, 0x10000}, // same 256-byte unit: the first
        {1, 5, 0, 0x100FF},
        {0, 1, 0, -1},            // no copies
        {3, 4, 0, -1},            // past the table
    };
    for (const Case& c : cases)
        EXPECT_EQ(BIG_fn_lNearestAlternative(c.count, c.first, c.head), c.nearest)
            << c.count << " from " << c.first << " head " << std::hex << c.head;
}

TEST_F(ReaderTest, LoaderReadsTheCopyNearestTheHeadAndEntryReadsACachedCopy) {
    std::vector<Entry> entries;
    Entry target;
    target.key = 0xC001;
    target.type = kTexture;
    target.payload = randomBytes(1000);
    target.copies = 3;
    target.gapBefore = 300000;  // copies far apart: each lies in its own 128 KB blocks
    entries.push_back(target);
    const bigbuild::Built built = bigbuild::build(entries);
    ASSERT_TRUE(open(built));
    loadAlternatives();
    const int32_t index = indexOf(0xC001);
    ASSERT_GE(index, 0);

    // Static because the callback captures nothing and so needs a variable it can reach without a
    // capture. It is cleared by hand since its contents outlive one run of the test.
    static std::vector<uint32_t> delivered;
    delivered.clear();
    const int32_t id = AIO_fn_lRegisterCallback(
        [](void* data, uint32_t position, uint32_t, uintptr_t) { if (data) delivered.push_back(position); });
    // The copies are visited out of file order, so neither the first copy nor the next one along
    // would pass for the nearest.
    for (uint32_t copy : {2u, 0u, 1u}) {
        delivered.clear();
        // The head is placed 1000 bytes past the start of the wanted copy. The other copies are
        // some 300,000 bytes away, so the choice is clear in every round.
        m_queue->m_ulHead = built.layout.position(0xC001, copy) + 1000;
        ASSERT_TRUE(BIG_fn_bQueueSizeRead(index, 0, id));
        // Queuing alone reads nothing: a read has to be issued and then polled before its callback
        // runs, and one round may not be enough.
        while (delivered.empty()) {
            AIO_fn_vIssueNextRead();
            AIO_fn_vPoll();
        }
        EXPECT_EQ(delivered[0], built.layout.position(0xC001, copy)) << copy;
    }

    // The second copy is in a slot now: the entry read takes it from there
    // and reads nothing from the file.
    file_testing::ClearIssuedReads();
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(BIG_fn_pvReadEntry(index, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(file_testing::IssuedReads().empty());
    // The size counts the key count word and the payload, but not the size word stored in front of
    // them. The payload therefore starts 4 bytes into the data, as there are no keys.
    EXPECT_EQ(size, 4u + 1000u);
    EXPECT_EQ(0, std::memcmp(data + 4, target.payload.data(), 1000));
}

TEST_F(ReaderTest, EntryReadWithoutACachedCopyReadsTheFirstCopy) {
    Entry target;
    target.key = 0xC101;
    target.type = kTexture;
    target.payload = randomBytes(100);
    target.copies = 2;
    target.gapBefore = 600000;
    Entry filler = target;  // keeps the table, stored last, far from the copies of the target
    filler.key = 0xC102;
    const bigbuild::Built built = bigbuild::build({target, filler});
    ASSERT_TRUE(open(built));
    loadAlternatives();
    // With the head on the second copy, a choice by distance would take that one. The read must
    // still go to the first copy, because this path does not look at the head.
    m_queue->m_ulHead = built.layout.position(0xC101, 1);
    // Cleared after the open and the loading of the table, whose own reads lie elsewhere in the
    // file and would fail the range checks below.
    file_testing::ClearIssuedReads();
    Record record;
    ASSERT_TRUE(read(0xC101, &record));
    EXPECT_EQ(record.payload, target.payload);
    const std::vector<file_testing::IssuedRead> reads = file_testing::IssuedReads();
    ASSERT_FALSE(reads.empty());
    const uint32_t first = built.layout.position(0xC101, 0);
    for (const file_testing::IssuedRead& r : reads) {
        EXPECT_LE(r.offset, first);
        // The whole entry has to lie inside the read: size word (4), key count (4) and payload
        // (100), so 108 bytes from the start of the first copy.
        EXPECT_GE(r.offset + r.length, first + 4 + 4 + 100);
    }
}

TEST_F(ReaderTest, WordListsAndTwentyByteWords) {
    Entry words = bigbuild::wordListEntry(0xD001, {7, 8, 9});
    Entry empty = bigbuild::wordListEntry(0xD002, {});
    Entry bare;
    bare.key = 0xD003;
    bare.type = bigbuild::kWordListType;
    Entry twenty;
    twenty.key = 0xD004;
    twenty.type = kMaterial;
    ByteWriter w;
    for (int32_t v : {11, 22, 33, 44}) w.i32(v);
    twenty.payload = w.take();  // 4 (no keys) + 16 = 20 bytes
    ASSERT_TRUE(open(bigbuild::build({words, empty, bare, twenty})));

    auto* list = static_cast<BIG_st_WordList*>(BIG_fn_pvLoadWordList(indexOf(0xD001), {}));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_ulCount, 3u);
    EXPECT_EQ(list->m_pulWords[0], 7u);
    EXPECT_EQ(list->m_pulWords[2], 9u);
    BIG_fn_vFreeWordList(list);
    // A list of no words is still a list: the caller gets an object with a null word pointer and
    // has to free it like any other. An entry with no payload gives null instead.
    list = static_cast<BIG_st_WordList*>(BIG_fn_pvLoadWordList(indexOf(0xD002), {}));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_ulCount, 0u);
    EXPECT_EQ(list->m_pulWords, nullptr);
    BIG_fn_vFreeWordList(list);
    EXPECT_EQ(BIG_fn_pvLoadWordList(indexOf(0xD003), {}), nullptr);  // no payload

    const int32_t index = indexOf(0xD004);
    // The second argument is a single bit that picks a word, and the bits do not follow the stored
    // order: 1, 8, 4 and 2 pick the first, second, third and fourth word. A mix of bits such as 3
    // gives -1, which a caller cannot tell from a stored -1.
    EXPECT_EQ(BIG_fn_lReadEntryWord(index, 1), 11);
    EXPECT_EQ(BIG_fn_lReadEntryWord(index, 2), 44);
    EXPECT_EQ(BIG_fn_lReadEntryWord(index, 4), 33);
    EXPECT_EQ(BIG_fn_lReadEntryWord(index, 8), 22);
    EXPECT_EQ(BIG_fn_lReadEntryWord(index, 3), -1);
    EXPECT_EQ(BIG_fn_lReadEntryWord(indexOf(0xD002), 1), -1);  // not 20 bytes
}

TEST_F(ReaderTest, SynchronousReadsGrowTheOwnBufferAndTakeTheFirstCopy) {
    const Sample sample;
    ASSERT_TRUE(open(bigbuild::build(sample.entries)));
    loadAlternatives();
    for (uint32_t key : {0xA001u, 0xA002u, 0xA005u, 0xA00Au}) {
        uint32_t size = 0;
        // The result points into the reader's own buffer, so it holds just until the next
        // synchronous read, which may overwrite the buffer or replace it with a larger one. Each
        // result is compared before the next key is read.
        const auto* data = static_cast<const uint8_t*>(BIG_fn_pvReadEntrySync(indexOf(key), &size));
        ASSERT_NE(data, nullptr) << std::hex << key;
        const std::vector<uint8_t> expected = bigbuild::entryData(sample.byKey(key));
        ASSERT_EQ(size, expected.size());
        EXPECT_EQ(0, std::memcmp(data, expected.data(), size));
        EXPECT_EQ(data, m_reader.m_pucOwnBuffer);
        EXPECT_GE(m_reader.m_ulOwnBufferSize, size);
    }
    EXPECT_GT(m_reader.m_ulOwnBufferSize, BIG_k_OwnBufferSize);  // the 200,000-byte entry
    uint32_t size = 5;
    EXPECT_EQ(BIG_fn_pvReadEntrySync(indexOf(0xA008), &size), nullptr);
    EXPECT_EQ(size, 0u);
    // A caller that goes on to parse the own buffer after a read without data finds a key count of
    // 0 there.
    EXPECT_EQ(0, std::memcmp(m_reader.m_pucOwnBuffer, "\0\0\0\0", 4));
}

TEST_F(ReaderTest, LoadedAddressesAndTheAddressTable) {
    Entry a, b;
    a.key = 0xE001;
    a.type = kTexture;
    b.key = 0xE002;
    b.type = kTexture;
    ASSERT_TRUE(open(bigbuild::build({a, b})));
    int records[2];
    // The result tells whether the entry's address changed, so setting the same address twice
    // gives true, then false.
    EXPECT_TRUE(LOA_fn_bSetEntryAddress(0, &m_reader, &records[0]));
    EXPECT_FALSE(LOA_fn_bSetEntryAddress(0, &m_reader, &records[0]));  // the same address again
    EXPECT_TRUE(LOA_fn_bSetEntryAddress(1, &m_reader, &records[1]));
    EXPECT_EQ(m_reader.m_ulLoadedCount, 2u);
    EXPECT_EQ(BIG_fn_lFindAddress(&m_reader, &records[1]), 1);
    // The address is just a value to look up and is never dereferenced; it needs to differ from
    // the two in use. The old address must leave the table, or a search for it would still find
    // entry 1.
    EXPECT_TRUE(LOA_fn_bSetEntryAddress(1, &m_reader, &records[0] + 100));  // replaces the old pair
    EXPECT_EQ(BIG_fn_lFindAddress(&m_reader, &records[1]), -1);
    EXPECT_TRUE(LOA_fn_bForgetAddress(&records[0], &m_reader));
    EXPECT_EQ(m_reader.m_pstEntries[0].m_pvAddress, nullptr);
    EXPECT_FALSE(LOA_fn_bForgetAddress(&records[0], &m_reader));
    EXPECT_TRUE(LOA_fn_bClearEntryAddress(1, &m_reader));
    EXPECT_FALSE(LOA_fn_bClearEntryAddress(1, &m_reader));
    EXPECT_FALSE(LOA_fn_bSetEntryAddress(0, &m_reader, nullptr));
    // Two addresses were set, one was replaced, one forgotten and one cleared. The count ends at 0
    // only if the replacement did not add to it and the refused calls left it alone.
    EXPECT_EQ(m_reader.m_ulLoadedCount, 0u);
    kit::DbgCapture capture;
    EXPECT_FALSE(LOA_fn_bSetEntryAddress(2, &m_reader, &records[0]));  // no such entry
}

TEST_F(ReaderTest, ReadWordsUpTo32KeepsEightWordsAndSkipsTheRest) {
    Entry e;
    e.key = 0xF101;
    e.type = kMaterial;
    ByteWriter w;
    for (uint32_t v = 1; v <= 14; ++v) w.u32(v);
    e.payload = w.take();
    ASSERT_TRUE(open(bigbuild::build({e})));
    Record record;
    ASSERT_TRUE(read(0xF101, &record));
    uint32_t words[8] = {};
    // The size is given in bytes, and the output never receives more than 8 words. The cursor
    // still moves by all 40 bytes, so the next read starts at word 11.
    LOA_fn_vReadWordsUpTo32(40, words);  // 10 words: 8 kept, 2 skipped
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[7], 8u);
    EXPECT_EQ(m_reader.m_pucDataCursor, m_reader.m_pucPayloadStart + 40);
    uint32_t more[8] = {};
    // 14 bytes are cut down to 3 whole words, and the cursor moves by 12 to byte 52 of the 56 in
    // the payload.
    LOA_fn_vReadWordsUpTo32(14, more);  // 3 words
    EXPECT_EQ(more[0], 11u);
    EXPECT_EQ(more[2], 13u);
    EXPECT_EQ(more[3], 0u);
    kit::DbgCapture capture;
    // Filled with nines to show that a refused read clears the output instead of leaving the old
    // values. 16 bytes are asked for with 4 left, and the one word that would fit is not delivered
    // either.
    uint32_t past[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    LOA_fn_vReadWordsUpTo32(16, past);  // one word left: nothing read past the entry
    EXPECT_EQ(past[0], 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "past the end of the entry"));
    EXPECT_LE(m_reader.m_pucDataCursor, m_reader.m_pucPayloadStart + m_reader.m_ulRemaining);
}

TEST_F(ReaderTest, HandedOverDataIsReturnedOnceWithoutReading) {
    Entry a;
    a.key = 0xF001;
    a.type = kTexture;
    a.payload = randomBytes(10);
    ASSERT_TRUE(open(bigbuild::build({a})));
    // Laid out like entry data: key count 1, then the key 0x5555, low byte first. The key cursor
    // therefore lands on byte 4, the data cursor on byte 8, and 8 - 4 - 4 leaves no payload.
    uint8_t data[8] = {1, 0, 0, 0, 0x55, 0x55, 0, 0};
    m_reader.m_pvHandedOverData = data;
    m_reader.m_ulHandedOverSize = sizeof data;
    file_testing::ClearIssuedReads();
    uint32_t size = 0;
    EXPECT_EQ(BIG_fn_pvReadEntryWithKeys(0, &size), data);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(m_reader.m_pucKeyCursor, data + 4);
    EXPECT_EQ(m_reader.m_pucDataCursor, data + 8);
    EXPECT_EQ(m_reader.m_ulRemaining, 0u);
    EXPECT_TRUE(file_testing::IssuedReads().empty());
    // The reader drops its pointer with the first read. The buffer belongs to the caller, here the
    // test's stack, so a pointer kept longer could outlive it.
    EXPECT_EQ(m_reader.m_pvHandedOverData, nullptr);
    EXPECT_NE(BIG_fn_pvReadEntry(0, &size), data);  // the next read reads
    // Now the entry comes from the file: the key count word and 10 payload bytes make 14.
    EXPECT_EQ(size, 14u);
}

}  // namespace
