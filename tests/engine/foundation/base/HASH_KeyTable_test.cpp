#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "engine/foundation/base/detail/HASH_KeyTable.h"
#include "tests/kit/Kit.h"

namespace {

// Elements shaped like a directory entry: the key is not the first field.
struct Entry {
    uint32_t flags;
    uint32_t key;
    uint64_t payload;
};

class KeyTable : public ::testing::Test {
protected:
    void TearDown() override { HASH_fn_vDestroy(&m_table); }

    void Create(int32_t expected) {
        HASH_fn_vCreate(&m_table, expected, m_entries.data(), offsetof(Entry, key), sizeof(Entry));
    }
    uint32_t Home(uint32_t key) const { return HASH_fn_ulHash(key) & (m_table.m_ulBucketCount - 1); }
    // The next keys (from `from` up) whose home is `home`.
    std::vector<uint32_t> KeysWithHome(uint32_t home, size_t count, uint32_t from = 1) const {
        std::vector<uint32_t> keys;
        for (uint32_t k = from; keys.size() < count; ++k)
            if (Home(k) == home) keys.push_back(k);
        return keys;
    }
    // Adds an entry for the key and inserts it; returns its index.
    uint32_t Add(uint32_t key) {
        const uint32_t index = uint32_t(m_count++);
        m_entries.at(index).key = key;
        EXPECT_TRUE(HASH_fn_bInsertKey(&m_table, key, index));
        return index;
    }
    const HASH_st_Bucket& Bucket(uint32_t b) const { return m_table.m_pstBuckets[b]; }

    std::vector<Entry> m_entries = std::vector<Entry>(512);
    size_t m_count = 0;
    HASH_st_KeyTable m_table{};
};

TEST_F(KeyTable, BucketCountForTheExpectedCount) {
    const struct {
        int32_t expected;
        uint32_t buckets;
    } cases[] = {{-5, 2048}, {0, 2048}, {8192, 2048}, {8195, 2048}, {8196, 4096}, {100000, 32768}};
    for (const auto& c : cases) {
        Create(c.expected);  // rebuilding in place frees the previous buckets
        EXPECT_EQ(m_table.m_ulBucketCount, c.buckets) << "expected " << c.expected;
        EXPECT_EQ(Bucket(0).m_lHomeCount, 0);
        EXPECT_EQ(Bucket(c.buckets - 1).m_aulSlots[6], HASH_k_EmptySlot);
    }
}

TEST_F(KeyTable, AbsurdExpectedCountIsCappedAndReported) {
    kit::DbgCapture capture;
    Create(0x7FFFFFFF);
    EXPECT_EQ(m_table.m_ulBucketCount, HASH_k_MaxElements / 4);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "HASH"));
}

TEST_F(KeyTable, EighthPairOfAHomeOverflowsToTheNextBucket) {
    Create(0);
    const uint32_t home = 100;
    const auto keys = KeysWithHome(home, 8);
    for (uint32_t k : keys) Add(k);
    EXPECT_EQ(Bucket(home).m_lHomeCount, 8);
    for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(Bucket(home).m_aulSlots[s], s) << "distance 0, index " << s;
    EXPECT_EQ(Bucket(home + 1).m_aulSlots[0], (1u << 23) | 7u);
    EXPECT_EQ(Bucket(home + 1).m_lHomeCount, 0);
    for (uint32_t i = 0; i < keys.size(); ++i) EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[i]), int32_t(i));
}

TEST_F(KeyTable, LastBucketWrapsToBucketZero) {
    Create(0);
    const uint32_t last = m_table.m_ulBucketCount - 1;
    const auto keys = KeysWithHome(last, 8);
    for (uint32_t k : keys) Add(k);
    EXPECT_EQ(Bucket(0).m_aulSlots[0], (1u << 23) | 7u);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[7]), 7);
    EXPECT_EQ(HASH_fn_lRemoveKey(&m_table, keys[7], 7), 7);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[7]), -1);
    EXPECT_EQ(Bucket(last).m_lHomeCount, 7);
}

TEST_F(KeyTable, PairsOfOtherHomesAreSkippedWithoutReadingTheirElements) {
    Create(0);
    const uint32_t home = 300;
    // Seven pairs of home-1 fill it; the eighth spills into `home`. Its index
    // points far beyond the element array: reading it would be caught.
    for (uint32_t k : KeysWithHome(home - 1, 7)) Add(k);
    const uint32_t spilled = KeysWithHome(home - 1, 8).back();
    ASSERT_TRUE(HASH_fn_bInsertKey(&m_table, spilled, 5000000));
    EXPECT_EQ(Bucket(home).m_aulSlots[0], (1u << 23) | 5000000u);

    // The home itself has no pair yet: -1 at once.
    const auto keys = KeysWithHome(home, 2);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[0]), -1);
    // With pairs of its own, the lookup walks past the foreign slot.
    const uint32_t a = Add(keys[0]);
    const uint32_t b = Add(keys[1]);
    EXPECT_EQ(Bucket(home).m_aulSlots[1], a);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[1]), int32_t(b));
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, KeysWithHome(home, 3).back()), -1);  // absent key of the same home
}

TEST_F(KeyTable, RemovalLeavesAHoleThatTheNextInsertReuses) {
    Create(0);
    const uint32_t home = 7;
    const auto keys = KeysWithHome(home, 4);
    for (int i = 0; i < 3; ++i) Add(keys[i]);
    EXPECT_EQ(HASH_fn_lRemoveKey(&m_table, keys[1], 1), 1);
    EXPECT_EQ(Bucket(home).m_aulSlots[1], HASH_k_EmptySlot);
    EXPECT_EQ(HASH_fn_lRemoveKey(&m_table, keys[1], 1), -1);  // absent: nothing changes
    EXPECT_EQ(Bucket(home).m_lHomeCount, 2);
    const uint32_t d = Add(keys[3]);
    EXPECT_EQ(Bucket(home).m_aulSlots[1], d);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[0]), 0);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[2]), 2);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[3]), int32_t(d));
}

TEST_F(KeyTable, DuplicateKeysAreFoundInScanOrder) {
    Create(0);
    const uint32_t key = 0xDEADBEEF;
    const uint32_t first = Add(key);
    const uint32_t second = Add(key);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, key), int32_t(first));
    // Removal matches on the element index, not on the key.
    EXPECT_EQ(HASH_fn_lRemoveKey(&m_table, key, 99), -1);
    EXPECT_EQ(HASH_fn_lRemoveKey(&m_table, key, first), int32_t(first));
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, key), int32_t(second));
}

TEST_F(KeyTable, FailedInsertIsReportedAndKeepsTheHomeCount) {
    m_entries.resize(32 * 7 + 1);
    Create(0);
    const uint32_t home = 1000;
    const auto keys = KeysWithHome(home, 32 * 7 + 1);
    for (size_t i = 0; i + 1 < keys.size(); ++i) Add(keys[i]);
    EXPECT_EQ(Bucket(home + 31).m_aulSlots[6], (31u << 23) | (32u * 7 - 1));

    kit::DbgCapture capture;
    m_entries.back().key = keys.back();
    EXPECT_FALSE(HASH_fn_bInsertKey(&m_table, keys.back(), uint32_t(keys.size() - 1)));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not stored"));
    EXPECT_EQ(Bucket(home).m_lHomeCount, 32 * 7);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys.back()), -1);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, keys[200]), 200);

    // An index that does not fit a slot is refused too.
    capture.clear();
    EXPECT_FALSE(HASH_fn_bInsertKey(&m_table, 5, HASH_k_MaxElements));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "does not fit"));
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, 5), -1);
}

TEST_F(KeyTable, DestroyedTableAnswersNothing) {
    Create(0);
    Add(42);
    HASH_fn_vDestroy(&m_table);
    HASH_fn_vDestroy(&m_table);  // twice is harmless
    EXPECT_EQ(m_table.m_pstBuckets, nullptr);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, 42), -1);
    kit::DbgCapture capture;
    EXPECT_FALSE(HASH_fn_bInsertKey(&m_table, 42, 0));
}

TEST_F(KeyTable, RelocationWithClearEmptiesEveryBucket) {
    Create(0);
    const uint32_t a = Add(11), b = Add(22);
    HASH_fn_vRelocate(&m_table, false);  // nothing moved: the table is unchanged
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, 11), int32_t(a));
    HASH_fn_vRelocate(&m_table, true);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, 11), -1);
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, 22), -1);
    for (uint32_t i = 0; i < m_table.m_ulBucketCount; ++i) ASSERT_EQ(Bucket(i).m_lHomeCount, 0);
    EXPECT_TRUE(HASH_fn_bInsertKey(&m_table, 22, b));
    EXPECT_EQ(HASH_fn_lFindKey(&m_table, 22), int32_t(b));
}

// The rules of a lookup, written out plainly: distance by distance, slot by
// slot, an element read only for a pair of the key's home, and a stop when
// the home count runs out.
int32_t WalkedLookup(const HASH_st_KeyTable& t, const std::vector<Entry>& entries, uint32_t key) {
    const uint32_t mask = t.m_ulBucketCount - 1;
    const uint32_t home = HASH_fn_ulHash(key) & mask;
    int32_t remaining = t.m_pstBuckets[home].m_lHomeCount;
    if (remaining <= 0) return -1;
    for (uint32_t d = 0; d < HASH_k_MaxDistance; ++d)
        for (uint32_t slot : t.m_pstBuckets[(home + d) & mask].m_aulSlots) {
            if (slot >> HASH_k_DistanceShift != d) continue;
            const uint32_t index = slot & HASH_k_IndexMask;
            if (entries.at(index).key == key) return int32_t(index);
            if (--remaining == 0) return -1;
        }
    return -1;
}

// Crowded homes (around the wrap from the last bucket to bucket 0 too) with
// duplicates, pairs spilled far from home, removals and refilled holes; some
// rounds then shift home counts away from the stored pairs, as a count raised
// for a pair that was never stored, or one lower than the pairs, would be.
TEST_F(KeyTable, LookupAnswersAsThePlainWalkOnCrowdedTables) {
    const struct {
        uint32_t seed;
        int32_t countShift;
    } cases[] = {{1, 0}, {2, 0}, {3, +1}, {4, +5}, {5, -1}, {6, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        m_entries.assign(2048, Entry{});
        m_count = 0;
        Create(0);
        const uint32_t last = m_table.m_ulBucketCount - 1;
        std::mt19937 rng(c.seed);
        std::vector<uint32_t> homes = {last - 1, last, 0, 1, 100, 101, 103, 1500};
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (key, index)
        std::vector<uint32_t> probes;
        for (uint32_t home : homes) {
            const auto keys = KeysWithHome(home, 1 + rng() % 26, 1 + rng() % 1000000);
            for (uint32_t k : keys) {
                pairs.emplace_back(k, Add(k));
                if (rng() % 5 == 0) pairs.emplace_back(k, Add(k));  // stored twice
            }
            probes.insert(probes.end(), keys.begin(), keys.end());
            const auto absent = KeysWithHome(home, 2, 2000000 + rng() % 1000000);
            probes.insert(probes.end(), absent.begin(), absent.end());
        }
        // Remove about a quarter of the pairs, then fill some holes again.
        std::shuffle(pairs.begin(), pairs.end(), rng);
        for (size_t i = 0; i < pairs.size() / 4; ++i)
            ASSERT_EQ(HASH_fn_lRemoveKey(&m_table, pairs[i].first, pairs[i].second), int32_t(pairs[i].second));
        for (size_t i = 0; i < pairs.size() / 8; ++i) probes.push_back(m_entries.at(Add(probes[rng() % probes.size()])).key);
        if (c.countShift != 0)
            for (uint32_t home : homes) m_table.m_pstBuckets[home].m_lHomeCount += c.countShift;

        for (uint32_t key : probes)
            ASSERT_EQ(HASH_fn_lFindKey(&m_table, key), WalkedLookup(m_table, m_entries, key)) << "key " << key;
    }
}

}  // namespace
