// The pools of the game sound interface and its handle table: handles taken
// and given back, element addresses that never move while the pool grows,
// the sorted mark and the sort of the free list, the 16-bit limit, and
// element sizes other than 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/audio/gamesound/detail/SND_HandlePool.h"
#include "engine/foundation/base/ByteStream.h"

namespace {

// Counts the lines sent to the error channel while it is in scope. The sink receives this object's
// address as its user pointer, so the counter must stay where it was built, and the destructor
// takes the sink out before that address dies.
struct PoolErrorCount {
    int lines = 0;
    DBG_tdpfn_Sink previous;
    PoolErrorCount() {
        DBG_fn_vSetErrorsQuiet(true);
        previous = DBG_fn_pSetSink(
            [](DBG_en_Channel channel, const char*, void* user) {
                // Lines of other channels reach the sink too but leave the count alone, so the
                // checks on lines concern errors alone.
                if (channel == DBG_k_Error) ++static_cast<PoolErrorCount*>(user)->lines;
            },
            this);
    }
    ~PoolErrorCount() {
        DBG_fn_pSetSink(previous, nullptr);
        DBG_fn_vSetErrorsQuiet(false);
    }
};

// The free list from its head to the end marker, bounded.
std::vector<uint32_t> PoolFreeList(const SND_st_HandlePool& p) {
    std::vector<uint32_t> out;
    // A free element holds the index of the next free one in its first four bytes, so the walk
    // reads the link out of the element itself. An index at or past the size ends it. Should the
    // links form a ring, the walk stops after size + 1 entries, one more than a sound list can
    // have.
    for (uint32_t i = p.m_ulFreeHead; i < p.m_uwSize && out.size() <= p.m_uwSize;
         i = *static_cast<uint32_t*>(SND_fn_pPoolElement(&p, i)))
        out.push_back(i);
    return out;
}

// The tests share the one global handle table and expect the first handle to be 0, so each must
// leave the table empty for the next.
class HandleTableTest : public ::testing::Test {
protected:
    void TearDown() override { SND_fn_vFreePool(&SND_g_stHandleTable); }
};

TEST_F(HandleTableTest, TakesZeroAndOneAndTakesAGivenBackHandleAgain) {
    EXPECT_EQ(SND_fn_ulTakeHandle(), 0u);
    EXPECT_EQ(SND_fn_ulTakeHandle(), 1u);
    EXPECT_EQ(SND_g_stHandleTable.m_uwCapacity, 4);  // size + 1 rounded up to 4
    SND_fn_vGiveBackHandle(SND_fn_pHandleEntry(0));
    EXPECT_EQ(SND_fn_ulHandleCount(), 1u);
    EXPECT_EQ(SND_fn_ulTakeHandle(), 0u);
    EXPECT_EQ(SND_fn_ulTakeHandle(), 2u);
    // Handles 0, 1 and 2 are now in use together, the largest number so far.
    EXPECT_EQ(SND_g_stHandleTable.m_ulHighWater, 3u);

    uint32_t* fresh = SND_fn_pNewHandleEntry();
    ASSERT_NE(fresh, nullptr);
    // The new entry is the fourth, index 3, and starts with all bits set rather than as a link or
    // zero.
    EXPECT_EQ(SND_fn_ulHandleEntry(fresh), 0xFFFFFFFFu);
    *fresh = 77;
    // Giving the entry back writes the free-list link over its first word, so the 77 is gone when
    // the entry is taken again.
    SND_fn_vClearAndGiveBackHandle(fresh);
    EXPECT_EQ(SND_fn_pTakeHandleEntry(), fresh);
    EXPECT_EQ(SND_fn_ulHandleEntry(fresh), 4u);  // it held the old head: the end marker, the size
    EXPECT_EQ(SND_fn_pHandleEntry(4), nullptr);
}

TEST_F(HandleTableTest, AnEntryKeepsItsAddressWhileTheTableGrowsPastSeveralBlocks) {
    std::vector<uint32_t*> addresses;
    for (uint32_t i = 0; i < 1000; ++i) {
        uint32_t* e = SND_fn_pTakeHandleEntry();
        ASSERT_NE(e, nullptr);
        *e = i * 3;
        addresses.push_back(e);
    }
    // Several blocks are needed to prove anything here: with a single block no growth would have
    // happened that could move an entry.
    EXPECT_GE(SND_g_stHandleTable.m_stBlocks.m_ulCount, 5u);
    // Doubling from 4 passes 512 and reaches 1024, the first step that holds 1000 entries.
    EXPECT_EQ(SND_g_stHandleTable.m_uwCapacity, 1024);
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(SND_fn_pHandleEntry(i), addresses[i]);
        ASSERT_EQ(*addresses[i], i * 3);
    }
    // An explicit capacity change keeps them too, and cannot drop entries in use.
    SND_fn_vReserveArray4c(3001);
    // An explicit capacity is rounded up to a multiple of 4 and not doubled: 3001 gives 3004,
    // where doubling from 1024 would give 4096.
    EXPECT_EQ(SND_g_stHandleTable.m_uwCapacity, 3004);
    SND_fn_vReserveArray4c(8);
    EXPECT_GE(SND_g_stHandleTable.m_uwCapacity, 1000);
    EXPECT_EQ(SND_fn_pHandleEntry(999), addresses[999]);
    EXPECT_EQ(*addresses[999], 999u * 3);
}

// Give-backs go to the head of the list. 7 enters an empty list and 5 lies below the head 7, so
// the order holds; 6 above the head 5 breaks it. Then 1 lies below the head 6, but the mark stays
// clear because 6, 5, 7 behind it are still out of order.
TEST_F(HandleTableTest, TheSortedMarkFollowsTheOrderOfTheGiveBacks) {
    for (int i = 0; i < 10; ++i) SND_fn_ulTakeHandle();
    struct Step {
        uint32_t given;
        bool sorted;
    } const steps[] = {{7, true}, {5, true}, {6, false}, {1, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.given);
        // The count in use falls from 10 to 6 and meets no multiple of 50, so no automatic sort
        // disturbs the mark.
        SND_fn_vGiveBackHandle(SND_fn_pHandleEntry(s.given));
        EXPECT_EQ(SND_g_stHandleTable.m_ucSorted != 0, s.sorted);
    }
    EXPECT_EQ(PoolFreeList(SND_g_stHandleTable), (std::vector<uint32_t>{1, 6, 5, 7}));
    SND_fn_vSortPoolFreeList(&SND_g_stHandleTable);
    EXPECT_EQ(PoolFreeList(SND_g_stHandleTable), (std::vector<uint32_t>{1, 5, 6, 7}));
    EXPECT_TRUE(SND_g_stHandleTable.m_ucSorted);
    // Taking removes the head, which cannot disorder the rest, so the mark survives both takes.
    EXPECT_EQ(SND_fn_ulTakeHandle(), 1u);
    EXPECT_EQ(SND_fn_ulTakeHandle(), 5u);
    EXPECT_TRUE(SND_g_stHandleTable.m_ucSorted);
}

TEST_F(HandleTableTest, AnUnsortedFreeListIsSortedWhenAMultipleOfFiftyStayInUse) {
    for (uint32_t n : {120u, 3000u}) {  // the small and the radix sort
        SCOPED_TRACE(n);
        // The second size needs handles 0 to 2999 from an empty table, so what the first pass left
        // is dropped.
        SND_fn_vFreePool(&SND_g_stHandleTable);
        for (uint32_t i = 0; i < n; ++i) SND_fn_ulTakeHandle();
        std::vector<uint32_t> order(n);
        for (uint32_t i = 0; i < n; ++i) order[i] = i;
        // Seeding with n gives the same shuffle on each run, so a failure can be repeated.
        std::shuffle(order.begin(), order.end(), std::mt19937(n));
        // Give back until 100 stay in use: the list is sorted at each multiple of 50.
        for (uint32_t k = 0; k + 100 < n; ++k) {
            SND_fn_vGiveBackHandle(SND_fn_pHandleEntry(order[k]));
            const uint32_t inUse = SND_fn_ulHandleCount();
            // With 120 handles the check is met once, at 100 in use; with 3000 it is met 58 times,
            // from 2950 down to 100.
            if (inUse % 50 == 0) {
                ASSERT_TRUE(SND_g_stHandleTable.m_ucSorted) << inUse;
                std::vector<uint32_t> list = PoolFreeList(SND_g_stHandleTable);
                ASSERT_EQ(list.size(), n - inUse);
                ASSERT_TRUE(std::is_sorted(list.begin(), list.end()));
            }
        }
        // The last 100 of the shuffled order were not given back. The loop ends at 100 in use,
        // itself a multiple of 50, so the list must equal the sorted rest.
        std::vector<uint32_t> freed(order.begin(), order.end() - 100);
        std::sort(freed.begin(), freed.end());
        EXPECT_EQ(PoolFreeList(SND_g_stHandleTable), freed);
        EXPECT_EQ(SND_fn_ulTakeHandle(), freed[0]);
    }
}

TEST_F(HandleTableTest, GrowthStopsAtTheSixteenBitLimit) {
    PoolErrorCount errors;
    SND_fn_vReserveArray4c(70000);
    // Rounding to a multiple of 4 would give 65536, which does not fit in 16 bits, so the capacity
    // ends at 65535.
    EXPECT_EQ(SND_g_stHandleTable.m_uwCapacity, 65535);
    for (uint32_t i = 0; i < 65535; ++i) ASSERT_EQ(SND_fn_ulTakeHandle(), i);
    EXPECT_EQ(SND_fn_ulTakeHandle(), SND_k_NoHandle);
    EXPECT_EQ(SND_fn_pNewHandleEntry(), nullptr);
    EXPECT_EQ(SND_fn_pAppendHandleEntry(), nullptr);
    EXPECT_EQ(SND_fn_ulHandleCount(), 65535u);
    // One line for each of the three refusals above; cutting 70000 down to the limit logs none.
    EXPECT_EQ(errors.lines, 3);
    // Giving one back makes room again.
    SND_fn_vGiveBackHandle(SND_fn_pHandleEntry(40000));
    EXPECT_EQ(SND_fn_ulTakeHandle(), 40000u);
}

TEST_F(HandleTableTest, ForeignAddressesAreNotGivenBack) {
    PoolErrorCount errors;
    SND_fn_ulTakeHandle();
    uint32_t* entry = SND_fn_pHandleEntry(0);
    uint32_t outside = 5;
    SND_fn_vGiveBackHandle(&outside);
    SND_fn_vClearAndGiveBackHandle(&outside);
    // This address lies inside the table but one byte past the start of an element, so a range
    // check alone would accept it.
    SND_fn_vGiveBackHandle(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(entry) + 1));
    // A link or a clearing written before the address was checked would have changed the 5.
    EXPECT_EQ(outside, 5u);
    EXPECT_EQ(errors.lines, 3);
    EXPECT_EQ(SND_fn_ulHandleCount(), 1u);
}

// Appending takes index 3 at the end although 1 is free, and leaves both the count in use and the
// free list as they were. Later takes use up 1 and then go on at 4, past the appended entry.
TEST_F(HandleTableTest, AnAppendedEntryIsNeitherFreeNorInUse) {
    for (int i = 0; i < 3; ++i) SND_fn_ulTakeHandle();
    SND_fn_vGiveBackHandle(SND_fn_pHandleEntry(1));
    uint32_t* appended = SND_fn_pAppendHandleEntry();
    EXPECT_EQ(appended, SND_fn_pHandleEntry(3));
    EXPECT_EQ(SND_fn_ulHandleCount(), 2u);
    EXPECT_EQ(PoolFreeList(SND_g_stHandleTable), (std::vector<uint32_t>{1}));
    EXPECT_EQ(SND_fn_ulTakeHandle(), 1u);
    EXPECT_EQ(SND_fn_ulTakeHandle(), 4u);
}

TEST_F(HandleTableTest, ReservingDoublesFromTheCapacity) {
    struct Case {
        uint32_t capacity, asked, expected;
    } const cases[] = {{0, 10, 12}, {4, 10, 16}, {16, 10, 16}, {8, 9, 16}, {32768, 40000, 65535}};
    // From 4 the capacity doubles to 8 and 16 to hold 10; from 0 there is nothing to double, so 10
    // is rounded up to 12. 16 already suffices, and doubling 32768 is cut to 65535.
    for (const Case& c : cases) {
        SND_fn_vFreePool(&SND_g_stHandleTable);
        SND_fn_vReserveArray4c(c.capacity);
        SND_fn_vReserveHandles(c.asked);
        EXPECT_EQ(SND_g_stHandleTable.m_uwCapacity, c.expected) << c.capacity << " asked " << c.asked;
    }
}

// A record is 20 bytes: a little-endian word and 16 bytes passed over. The 4 bytes left could hold
// a word but no whole record, so the second read fails and leaves its output alone.
TEST(HandleRecord, ReadsAWordAndSkipsSixteenBytes) {
    std::vector<uint8_t> bytes(20 + 4, 0xEE);
    bytes[0] = 0x78;
    bytes[1] = 0x56;
    bytes[2] = 0x34;
    bytes[3] = 0x12;
    ByteReader in(bytes.data(), bytes.size());
    uint32_t out = 0;
    EXPECT_TRUE(SND_fn_bReadHandleRecord(&in, &out));
    EXPECT_EQ(out, 0x12345678u);
    EXPECT_EQ(in.cursor(), bytes.data() + 20);
    out = 1;
    EXPECT_FALSE(SND_fn_bReadHandleRecord(&in, &out));  // 4 bytes left
    EXPECT_EQ(out, 1u);
}

// The link takes the first four bytes of a free element, which is why the record begins with a
// field for it. Names of elements in use must survive both growth and the sort.
TEST(SoundPool, LargerElementsKeepTheirAddressesAndTheirBytes) {
    struct Record {
        uint32_t next;
        char name[28];
    };
    SND_st_HandlePool pool;
    SND_fn_vInitPool(&pool, sizeof(Record));
    SND_fn_vReservePool(&pool, 10);
    std::vector<Record*> taken;
    for (uint32_t i = 0; i < 100; ++i) {
        const uint32_t index = SND_fn_ulPoolTake(&pool);
        ASSERT_EQ(index, i);
        auto* r = static_cast<Record*>(SND_fn_pPoolElement(&pool, index));
        std::snprintf(r->name, sizeof r->name, "record %u", i);
        taken.push_back(r);
    }
    for (uint32_t i = 0; i < 100; i += 2) SND_fn_vPoolGiveBack(&pool, taken[i]);
    EXPECT_EQ(pool.m_ulInUse, 50u);
    EXPECT_TRUE(pool.m_ucSorted);  // 50 in use after an unsorted give-back
    for (uint32_t i = 1; i < 100; i += 2) {
        EXPECT_EQ(SND_fn_pPoolElement(&pool, i), taken[i]);
        EXPECT_STREQ(taken[i]->name, ("record " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(SND_fn_ulPoolIndexOf(&pool, taken[37]), 37u);
    // This address is 7 bytes into element 37, 4 for the link field and 3 into the name, so it
    // belongs to no index.
    EXPECT_EQ(SND_fn_ulPoolIndexOf(&pool, &taken[37]->name[3]), SND_k_NoHandle);
    EXPECT_EQ(SND_fn_ulPoolTake(&pool), 0u);
    SND_fn_vFreePool(&pool);
    EXPECT_EQ(pool.m_uwCapacity, 0);
    // Freeing drops the storage but keeps the element size.
    EXPECT_EQ(pool.m_ulElementSize, sizeof(Record));
}

}  // namespace
