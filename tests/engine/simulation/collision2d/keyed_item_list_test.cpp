// Keyed item lists: the loader the collision module registers, its refusal of
// damaged records, the balance of its references and its relocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/collision2d/detail/COL_Module.h"
#include "engine/simulation/collision2d/detail/WOR_KeyedItemList.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/CompactionKit.h"
#include "tools/world_writers/WorldWriters.h"

namespace {

// Lists are exercised here in three ways: requested by key from a small bigfile, read straight
// from record bytes, and moved by a heap compaction. The fixture starts the collision module,
// registers an item loader of its own and opens a bigfile with two lists and two items. Request
// gives back a list that carries one more reference, which the test must return through
// COL_fn_vReleaseCollisionModel. Items are not counted by the lists that name them, so TearDown
// frees them by hand. The compaction check works without the fixture and shares its list with the
// relocation callback through a global.
constexpr uint16_t kilTest_ItemType = 0x7A01;

// An item: a reference-counted record with a value from its payload.
struct kilTest_Item {
    // Starts at 0, and the tests expect it to stay there: a list that counted its items would show
    // up here.
    uint16_t uwReferenceCount;
    uint16_t uwPad;
    uint32_t ulValue;
};

// Builds an item from its bigfile entry. An entry that can't be read or is shorter than 8 bytes
// still gives an item, with value 0, so a null slot in a list means that the item never arrived,
// not that its bytes were short.
void* kilTest_LoadItem(int32_t lEntry, const LOA_st_LoadContext&) {
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(BIG_fn_pvReadEntry(lEntry, &size));
    auto* item = static_cast<kilTest_Item*>(MEM_fn_pvAlloc(sizeof(kilTest_Item)));
    item->uwReferenceCount = 0;
    item->uwPad = 0;
    // MEM_fn_pvAlloc is not relied on to clear the block, so each field is set before the item is
    // handed over.
    item->ulValue = 0;
    // After the (empty) key list word.
    if (data && size >= 8) std::memcpy(&item->ulValue, data + 4, 4);
    return item;
}

// The value goes into the payload lowest byte first, so 11 becomes 0B 00 00 00. kilTest_LoadItem
// copies those four bytes back as they are, which gives the same number on a little-endian
// machine.
bigbuild::Entry kilTest_ItemEntry(uint32_t key, uint32_t value) {
    bigbuild::Entry e;
    e.key = key;
    e.type = kilTest_ItemType;
    for (int b = 0; b < 4; ++b) e.payload.push_back(uint8_t(value >> (8 * b)));
    return e;
}

// The bytes of a list entry as its loader sees them, in a block of exactly
// their size so that a read past the end is caught.
std::unique_ptr<uint8_t[]> kilTest_Exact(const std::vector<uint8_t>& bytes) {
    // An empty record still gets a block of one byte, so the reader receives a real address; the
    // record's length is passed separately and stays 0.
    std::unique_ptr<uint8_t[]> p(new uint8_t[bytes.size() ? bytes.size() : 1]);
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!bytes.empty()) std::memcpy(p.get(), bytes.data(), bytes.size());
    return p;
}

class KeyedItemLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Absent keys and damaged records are part of these tests, so error reports are silenced
        // until TearDown turns them on again.
        DBG_fn_vSetErrorsQuiet(true);
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        // The module's start registers the list's loader, before the directory.
        COL_fn_vStartModule();
        // The item type needs its loader before openBigfile too, for the same reason as the list
        // type.
        LOA_fn_lRegisterLoader(kilTest_ItemType, kilTest_LoadItem);
        // List 0x100 finds both of its items. List 0x101 names 0x999, which no entry has, and then
        // 0x200, which it shares with the first list.
        std::vector<bigbuild::Entry> entries{
            worldwriters::keyedItemListEntry(0x100, {1, {0x200, 0x201}}),
            worldwriters::keyedItemListEntry(0x101, {0, {0x999, 0x200}}),
            kilTest_ItemEntry(0x200, 11), kilTest_ItemEntry(0x201, 22)};
        // The random number in the name keeps test processes that run side by side from writing to
        // the same bigfile.
        path = ::testing::TempDir() + "kolm-kil-" + std::to_string(std::random_device{}()) + ".big";
        ASSERT_TRUE(bigfilekit::openBigfile(path, entries));
    }
    // No list holds a reference on an item, so releasing the lists leaves the items in memory.
    // They are freed here while the reader and the loader context still exist.
    void TearDown() override {
        for (uint32_t key : {0x200u, 0x201u}) {
            const int32_t e = BIG_fn_lFindKey(BIG_g_pstReader, key);
            if (e < 0) continue;
            void* item = BIG_g_pstReader->m_pstEntries[e].m_pvAddress;
            // A test that never asked for this item leaves its address null, and there is nothing
            // to free.
            if (!item) continue;
            // The loader has to forget the address before the block is freed; otherwise its table
            // would go on naming freed memory.
            LOA_fn_bForgetAddress(item, BIG_g_pstReader);
            MEM_fn_vFree(item);
        }
        COL_fn_vStopModule();
        LOA_fn_vDestroyContext();
        std::remove(path.c_str());
        DBG_fn_vSetErrorsQuiet(false);
    }
    // Each call adds one reference. The flush must come before the return, because the loader is
    // given the address of a local variable to fill, and that variable is gone afterwards.
    WOR_st_KeyedItemList* Request(uint32_t key) {
        void* slot = nullptr;
        EXPECT_TRUE(LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &slot));
        LOA_fn_vFlush();
        return static_cast<WOR_st_KeyedItemList*>(slot);
    }
    std::string path;
};

TEST_F(KeyedItemLists, AListLoadsItsItemsByKeyAndAMissingItemStaysEmpty) {
    WOR_st_KeyedItemList* list = Request(0x100);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_uwReferenceCount, 1);
    ASSERT_EQ(list->m_uwEntryCount, 2);
    EXPECT_EQ(list->m_uwDefaultIndex, 0);   // the first item
    EXPECT_EQ(list->m_uwSecondCount, 1);    // kept as read
    ASSERT_NE(list->m_ppvEntries[0], nullptr);
    ASSERT_NE(list->m_ppvEntries[1], nullptr);
    EXPECT_EQ(static_cast<kilTest_Item*>(list->m_ppvEntries[0])->ulValue, 11u);
    EXPECT_EQ(static_cast<kilTest_Item*>(list->m_ppvEntries[1])->ulValue, 22u);
    // The list holds no reference on its items.
    EXPECT_EQ(static_cast<kilTest_Item*>(list->m_ppvEntries[0])->uwReferenceCount, 0);

    WOR_st_KeyedItemList* other = Request(0x101);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_ppvEntries[0], nullptr);   // key absent from the file
    EXPECT_EQ(other->m_ppvEntries[1], list->m_ppvEntries[0]);   // one shared item
    COL_fn_vReleaseCollisionModel(other);
    COL_fn_vReleaseCollisionModel(list);
}

TEST_F(KeyedItemLists, ReleasesBalanceRequestsAndAFreedListLoadsAgain) {
    WOR_st_KeyedItemList* list = Request(0x100);
    ASSERT_NE(list, nullptr);
    // A list already in memory is shared: the second request gives the same address and only
    // raises the count.
    EXPECT_EQ(Request(0x100), list);
    EXPECT_EQ(list->m_uwReferenceCount, 2);
    COL_fn_vReleaseCollisionModel(list);
    EXPECT_EQ(list->m_uwReferenceCount, 1);
    const int32_t e = BIG_fn_lFindKey(BIG_g_pstReader, 0x100);
    ASSERT_GE(e, 0);
    // With one reference left the loader's table must still name the list; only the last release
    // clears the address.
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[e].m_pvAddress, list);
    COL_fn_vReleaseCollisionModel(list);
    // Gone from the loader's table: the next request builds a new list.
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[e].m_pvAddress, nullptr);
    // The new list may well land at the old address, so its count and contents are checked, not
    // its pointer.
    WOR_st_KeyedItemList* again = Request(0x100);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_uwReferenceCount, 1);
    EXPECT_EQ(again->m_uwEntryCount, 2);
    COL_fn_vReleaseCollisionModel(again);
}

TEST_F(KeyedItemLists, AListReleasedWhileItsItemsAreOnTheirWayIsNotWrittenAfterward) {
    // Read directly, so that its item requests are still pending.
    const std::vector<uint8_t> bytes =
        bigbuild::entryData(worldwriters::keyedItemListEntry(0x100, {0, {0x200, 0x201, 0x200}}));
    LOA_cl_Record record = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Keyed item list");
    // With true the reader asks the loader for the items. The damaged-record test passes false,
    // and there each slot stays null.
    WOR_st_KeyedItemList* list = WOR_fn_pstReadKeyedItemList(record, true);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_uwEntryCount, 3);
    EXPECT_GT(LOA_g_pstLoader->m_ulPendingCount, 0u);
    // The list itself goes with the release, so the address of its table has to be kept
    // beforehand.
    void** table = list->m_ppvEntries;
    // The check reads the freed table on purpose: its block is to be freed
    // at once, not held back poisoned, for that read to be allowed.
    const bool kept = MEM_fn_bKeepFreedBlocks(false);
    COL_fn_vReleaseCollisionModel(list);
    // The freed table's words as the release left them.
    uintptr_t words[3];
    // The allocator may have written into the freed block, so the words are compared with this
    // copy and not with zeros. Key 0x200 is named twice, which makes three pending writes for two
    // items.
    std::memcpy(words, table, sizeof words);
    LOA_fn_vFlush();
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    EXPECT_EQ(std::memcmp(words, table, sizeof words), 0);
    MEM_fn_bKeepFreedBlocks(kept);
    // The items came all the same and stay with the loader, uncounted.
    for (uint32_t key : {0x200u, 0x201u}) {
        const int32_t e = BIG_fn_lFindKey(BIG_g_pstReader, key);
        ASSERT_NE(BIG_g_pstReader->m_pstEntries[e].m_pvAddress, nullptr);
        EXPECT_EQ(static_cast<kilTest_Item*>(BIG_g_pstReader->m_pstEntries[e].m_pvAddress)->uwReferenceCount, 0);
    }
}

TEST_F(KeyedItemLists, DamagedRecordsAreRefusedWithoutReadingPastThem) {
    auto bytesOf = [](uint32_t keyCount, std::vector<uint8_t> payload) {
        std::vector<uint8_t> b;
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(keyCount >> (8 * i)));
        // A key count whose list would pass 64 bytes gets no filler, so the record claims more
        // than it has. For 0x40000000 keys the list would be 4 × 0x40000000 = 2^32 bytes, which is
        // 0 in 32 bits: a bound check on the wrapped product would take the list for empty.
        b.insert(b.end(), size_t(keyCount) * 4 > 64 ? 0 : size_t(keyCount) * 4, 0xEE);
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
        uint16_t items;
    };
    // After the key list come a 16-bit item count, a 16-bit second count and one 4-byte key for
    // each item. {2, 0, 0, 0, 1, 2, 3, 4} thus promises two items and holds one key. Bytes left
    // over after the last key do no harm.
    const std::vector<Case> cases{
        {"nothing", {}, false, 0},
        {"key count cut", {1, 0}, false, 0},
        {"key list longer than the record", bytesOf(0x40000000u, {2, 0, 0, 0}), false, 0},
        {"no counts", bytesOf(0, {}), false, 0},
        {"second count cut", bytesOf(0, {1, 0, 0}), false, 0},
        {"one item key missing", bytesOf(1, {2, 0, 0, 0, 1, 2, 3, 4}), false, 0},
        {"item count far past the record", bytesOf(0, {0xFF, 0xFF, 0, 0, 1, 2, 3, 4}), false, 0},
        {"item key cut", bytesOf(0, {1, 0, 0, 0, 1, 2, 3}), false, 0},
        {"empty list", bytesOf(0, {0, 0, 0, 0}), true, 0},
        {"two items and a trailing byte", bytesOf(2, {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9}), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto exact = kilTest_Exact(c.bytes);
        LOA_cl_Record record = LOA_fn_oRecordOfBytes(exact.get(), uint32_t(c.bytes.size()), "Keyed item list");
        WOR_st_KeyedItemList* list = WOR_fn_pstReadKeyedItemList(record, false);
        EXPECT_EQ(list != nullptr, c.accepted);
        if (!list) continue;
        EXPECT_EQ(list->m_uwEntryCount, c.items);
        // A list without items has no table at all, so code that walks a list must go by the
        // count.
        EXPECT_EQ(list->m_ppvEntries == nullptr, c.items == 0);
        for (uint16_t i = 0; i < c.items; ++i) EXPECT_EQ(list->m_ppvEntries[i], nullptr);
        COL_fn_vReleaseCollisionModel(list);
    }
    // Every cut of a good record through the loader itself.
    const std::vector<uint8_t> good = bigbuild::entryData(worldwriters::keyedItemListEntry(0x100, {1, {0x200, 0x201}}));
    // The loader needs the index of a real list entry, while the bytes it reads are the cut ones
    // handed over below.
    const int32_t e = BIG_fn_lFindKey(BIG_g_pstReader, 0x100);
    ASSERT_GE(e, 0);
    // The full length is left out because the uncut record is a good one and would be accepted.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        auto exact = kilTest_Exact(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)));
        EXPECT_EQ(bigfilekit::loadHandedOver(WOR_fn_pstLoadKeyedItemList, e, exact.get(), n), nullptr);
    }
}

WOR_st_KeyedItemList* g_kilTestList;

// The global is brought to the list's new address first, since the second call reaches the table
// and the item pointers through it.
void kilTestRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_kilTestList);
    COL_fn_vRelocateCollisionModel(g_kilTestList);
}

bool kilTestCompactAndCheck() {
    // The hole is taken before the list and the items, so that they lie above it and slide down
    // once it is closed.
    void* hole = compactionkit::takeCompactionHole();
    g_kilTestList = COL_fn_pstNewCollisionModel(3);
    for (uint32_t i = 0; i < 2; ++i) {
        auto* item = static_cast<kilTest_Item*>(MEM_fn_pvAlloc(sizeof(kilTest_Item)));
        *item = {0, 0, 100 + i};
        g_kilTestList->m_ppvEntries[i] = item;
    }
    // The third slot: an item that never came.
    char* oldList = reinterpret_cast<char*>(g_kilTestList);
    // Kept only to be compared with the new pointer; nothing is read through it after the
    // compaction.
    char* oldItem = static_cast<char*>(g_kilTestList->m_ppvEntries[1]);
    compactionkit::compactThroughHole(hole, kilTestRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    KIT_CHECK(oldList - reinterpret_cast<char*>(g_kilTestList) >= compactionkit::kCompactionHoleSize, "the list moved");
    KIT_CHECK(static_cast<char*>(g_kilTestList->m_ppvEntries[1]) != oldItem, "the item pointer followed");
    for (uint32_t i = 0; i < 2; ++i)
        KIT_CHECK(static_cast<kilTest_Item*>(g_kilTestList->m_ppvEntries[i])->ulValue == 100 + i, "item intact");
    KIT_CHECK(g_kilTestList->m_ppvEntries[2] == nullptr, "an empty slot stays empty");
    // The items go first, because their addresses are read from the list's table and the release
    // would not free them.
    for (uint32_t i = 0; i < 2; ++i) MEM_fn_vFree(g_kilTestList->m_ppvEntries[i]);
    COL_fn_vReleaseCollisionModel(g_kilTestList);
    return compactionkit::checksHeld();
}

TEST(KeyedItemListRelocation, TheListAndEachItemFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(kilTestCompactAndCheck); }

}  // namespace
