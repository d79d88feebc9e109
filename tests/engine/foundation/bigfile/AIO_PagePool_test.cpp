// The read-buffer page pool: size classes, splitting, merging, the top and
// its commits.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/foundation/bigfile/detail/AIO_PagePool.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/Kit.h"

namespace {

constexpr uint32_t kPage = AIO_k_PageSize;

class PagePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pool = std::make_unique<AIO_st_PagePool>();
        AIO_fn_vPoolInit(m_pool.get());
        ASSERT_NE(m_pool->m_pucBase, nullptr);
    }
    void TearDown() override { AIO_fn_vPoolDestroy(m_pool.get()); }

    int32_t alloc(uint32_t pages) { return AIO_fn_lPoolAlloc(m_pool.get(), pages * kPage); }
    uint32_t first(int32_t b) const { return AIO_fn_ulPoolBlockFirstPage(m_pool.get(), b); }
    uint32_t pages(int32_t b) const { return AIO_fn_ulPoolBlockPages(m_pool.get(), b); }

    // Walks the blocks in address order and the class lists, and checks that
    // they tile [0, top), that no two free blocks touch, and that the class
    // lists hold exactly the free blocks, each in the class of its size.
    void checkConsistent() const {
        const AIO_st_PagePool* p = m_pool.get();
        std::set<uint32_t> freeByWalk;
        uint32_t page = 0;
        bool previousFree = false;
        uint16_t previous = AIO_k_PoolNone;
        for (uint16_t b = p->m_uwFirst; b != AIO_k_PoolNone; b = p->m_astRecords[b].m_ulWord1 & 0x3FF) {
            ASSERT_EQ(first(b), page);
            ASSERT_EQ(p->m_astRecords[b].m_ulWord0 >> 22, previous);
            const bool isFree = AIO_fn_bPoolBlockIsFree(p, b);
            ASSERT_FALSE(isFree && previousFree) << "two free blocks side by side at page " << page;
            if (isFree) freeByWalk.insert(b);
            page += pages(b);
            previousFree = isFree;
            previous = b;
        }
        ASSERT_EQ(previous, p->m_uwLast);
        ASSERT_EQ(page, p->m_uwTop);
        ASSERT_FALSE(previousFree) << "a free block at the top";
        std::set<uint32_t> freeByClass;
        uint32_t lowest = AIO_k_PoolNoClass;
        for (uint32_t c = 0; c < AIO_k_PoolClassCount; ++c) {
            const bool bit = (p->m_aulClassBits[c >> 5] >> (c & 31)) & 1;
            ASSERT_EQ(bit, p->m_auwClassHeads[c] != AIO_k_PoolNone) << "class " << c;
            if (bit && lowest == AIO_k_PoolNoClass) lowest = c;
            for (uint16_t b = p->m_auwClassHeads[c]; b != AIO_k_PoolNone; b = (p->m_astRecords[b].m_ulWord1 >> 20) & 0x3FF) {
                ASSERT_EQ(AIO_fn_ulPoolClassOfPages(pages(b)), c);
                freeByClass.insert(b);
            }
        }
        ASSERT_EQ(lowest, p->m_uwLowestClass);
        ASSERT_EQ(freeByWalk, freeByClass);
    }

    std::unique_ptr<AIO_st_PagePool> m_pool;
};

TEST(PagePoolRules, RoundingAndClasses) {
    struct Case {
        uint32_t bytes, pages, cls;
    } cases[] = {
        {1, 1, 0},         {kPage, 1, 0},           {kPage + 1, 2, 1},        {64 * kPage, 64, 63},
        {65 * kPage, 66, 64}, {192 * kPage, 192, 127}, {193 * kPage, 196, 128},  {448 * kPage, 448, 191},
        {449 * kPage, 456, 192}, {960 * kPage, 960, 255}, {961 * kPage, 961, 256}, {2000 * kPage, 2000, 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AIO_fn_ulPoolRoundPages(c.bytes), c.pages) << c.bytes;
        EXPECT_EQ(AIO_fn_ulPoolClassOfPages(c.pages), c.cls) << c.pages;
    }
    EXPECT_EQ(AIO_fn_ulPoolClassOfPages(65), 64u);  // a 65-page block shares class 64 with 66 pages
}

TEST_F(PagePoolTest, FirstAllocationOf128KbCommits256Kb) {
    const int32_t b = AIO_fn_lPoolAlloc(m_pool.get(), 131072);
    ASSERT_NE(b, AIO_k_NoBlock);
    EXPECT_EQ(m_pool->m_uwCommitted, 64);
    EXPECT_EQ(m_pool->m_uwTop, 32);
    // The pages are writable.
    auto* data = static_cast<uint8_t*>(AIO_fn_pvPoolAddress(m_pool.get(), b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % kPage, 0u);
    data[0] = 1;
    data[131071] = 2;
    checkConsistent();
}

TEST_F(PagePoolTest, A65PageBlockIsNotTakenFor65Pages) {
    const int32_t a = alloc(65);  // rounds to 66
    ASSERT_EQ(pages(a), 66u);
    const int32_t small = alloc(65 - 1);  // 64 pages
    const int32_t guard = alloc(1);
    ASSERT_NE(guard, AIO_k_NoBlock);
    AIO_fn_vPoolFree(m_pool.get(), small);   // free 64 pages (class 63)
    // Make a free 65-page run: free 66 and re-take 1 page of it.
    AIO_fn_vPoolFree(m_pool.get(), a);       // merges with the 64 pages: 130 pages
    checkConsistent();
    const int32_t take = alloc(65);          // 66 pages
    EXPECT_EQ(first(take), 0u);
    const int32_t keep = alloc(64);          // the next 64 pages
    EXPECT_EQ(first(keep), 66u);
    AIO_fn_vPoolFree(m_pool.get(), take);    // a free run of 66 pages at 0
    const int32_t one = alloc(1);
    EXPECT_EQ(first(one), 0u);               // the 66-page run is split: 65 free pages at page 1
    checkConsistent();
    const uint32_t topBefore = m_pool->m_uwTop;
    const int32_t again = alloc(65);         // 66 pages: the 65-page block in class 64 is too small
    EXPECT_EQ(first(again), topBefore);
    checkConsistent();
}

TEST_F(PagePoolTest, Class256TakesTheFirstBlockLargeEnoughAndSplitsTheRest) {
    const int32_t small = alloc(1000);
    const int32_t sep = alloc(1);
    const int32_t big = alloc(1200);
    const int32_t guard = alloc(1);
    ASSERT_NE(guard, AIO_k_NoBlock);
    AIO_fn_vPoolFree(m_pool.get(), big);
    AIO_fn_vPoolFree(m_pool.get(), small);   // heads class 256
    (void)sep;
    checkConsistent();
    const int32_t b = alloc(1100);           // the 1000-page block at the head of class 256 is too small
    ASSERT_NE(b, AIO_k_NoBlock);
    EXPECT_EQ(first(b), 1001u);
    EXPECT_EQ(pages(b), 1100u);
    checkConsistent();
    // The remaining 100 pages after it are free.
    const int32_t rest = static_cast<int32_t>(m_pool->m_astRecords[b].m_ulWord1 & 0x3FF);
    EXPECT_TRUE(AIO_fn_bPoolBlockIsFree(m_pool.get(), rest));
    EXPECT_EQ(pages(rest), 100u);
}

TEST_F(PagePoolTest, ReleasingAtTheTopLowersTheTop) {
    const int32_t a = alloc(10);
    const int32_t b = alloc(20);
    const int32_t c = alloc(30);
    AIO_fn_vPoolFree(m_pool.get(), c);
    EXPECT_EQ(m_pool->m_uwTop, 30);
    checkConsistent();
    // The last block with a free block before it: both go and the top drops
    // to the earlier one's first page.
    const int32_t d = alloc(30);
    AIO_fn_vPoolFree(m_pool.get(), b);
    AIO_fn_vPoolFree(m_pool.get(), d);
    EXPECT_EQ(m_pool->m_uwTop, 10);
    checkConsistent();
    AIO_fn_vPoolFree(m_pool.get(), a);
    EXPECT_EQ(m_pool->m_uwTop, 0);
    EXPECT_EQ(m_pool->m_uwFirst, AIO_k_PoolNone);
    checkConsistent();
}

TEST_F(PagePoolTest, ReleasingBetweenTwoFreeBlocksLeavesOneBlock) {
    const int32_t a = alloc(10), b = alloc(20), c = alloc(30), guard = alloc(1);
    AIO_fn_vPoolFree(m_pool.get(), a);
    AIO_fn_vPoolFree(m_pool.get(), c);
    AIO_fn_vPoolFree(m_pool.get(), b);
    checkConsistent();
    const uint16_t head = m_pool->m_auwClassHeads[AIO_fn_ulPoolClassOfPages(60)];
    ASSERT_NE(head, AIO_k_PoolNone);
    EXPECT_EQ(first(head), 0u);
    EXPECT_EQ(pages(head), 60u);
    (void)guard;
}

TEST_F(PagePoolTest, TheTopStopsAt2560Pages) {
    const int32_t a = alloc(2560);
    ASSERT_NE(a, AIO_k_NoBlock);
    EXPECT_EQ(alloc(1), AIO_k_NoBlock);
    AIO_fn_vPoolFree(m_pool.get(), a);
    EXPECT_EQ(alloc(2561), AIO_k_NoBlock);
    EXPECT_NE(alloc(1), AIO_k_NoBlock);
}

TEST(PagePoolFailures, FailedReservationOrCommitFailsAllocation) {
    auto pool = std::make_unique<AIO_st_PagePool>();
    {
        vm_testing::Recorder recorder;
        vm_testing::FailNextAllocs(1);
        AIO_fn_vPoolInit(pool.get());
    }
    EXPECT_EQ(pool->m_pucBase, nullptr);
    EXPECT_EQ(AIO_fn_lPoolAlloc(pool.get(), 131072), AIO_k_NoBlock);
    AIO_fn_vPoolDestroy(pool.get());

    AIO_fn_vPoolInit(pool.get());
    {
        vm_testing::Recorder recorder;
        vm_testing::FailNextAllocs(1);
        EXPECT_EQ(AIO_fn_lPoolAlloc(pool.get(), 131072), AIO_k_NoBlock);
    }
    EXPECT_EQ(pool->m_uwTop, 0);
    EXPECT_NE(AIO_fn_lPoolAlloc(pool.get(), 131072), AIO_k_NoBlock);
    const size_t reserved = vm_testing::ReservedBytes();
    AIO_fn_vPoolDestroy(pool.get());
    EXPECT_EQ(vm_testing::ReservedBytes(), reserved - AIO_k_PoolReserveBytes);
}

// Random traffic in read-buffer sizes keeps every invariant, and live blocks
// never overlap.
TEST_F(PagePoolTest, RandomTrafficStaysConsistent) {
    std::vector<int32_t> live;
    std::uniform_int_distribution<uint32_t> size(1, 1100 * kPage);
    for (int step = 0; step < 3000; ++step) {
        if (!live.empty() && (kit::rng()() % 3 == 0 || live.size() > 40)) {
            const size_t i = kit::rng()() % live.size();
            AIO_fn_vPoolFree(m_pool.get(), live[i]);
            live.erase(live.begin() + static_cast<long>(i));
        } else {
            const uint32_t bytes = size(kit::rng());
            const int32_t b = AIO_fn_lPoolAlloc(m_pool.get(), bytes);
            if (b != AIO_k_NoBlock) {
                ASSERT_GE(pages(b), AIO_fn_ulPoolRoundPages(bytes));
                live.push_back(b);
            }
        }
        if (step % 50 == 0) checkConsistent();
        if (HasFatalFailure()) return;
    }
    for (int32_t b : live) AIO_fn_vPoolFree(m_pool.get(), b);
    EXPECT_EQ(m_pool->m_uwTop, 0);
    checkConsistent();
}

}  // namespace
