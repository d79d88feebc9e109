#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/system/detail/SNDblockmem.h"

TEST(SoundMemory, ZeroAndNullEdges) {
    EXPECT_EQ(SND_fn_pvMallocSnd(0), nullptr);
    SND_fn_vFreeSnd(nullptr);  // ignored

    // The decoder hook never answers null for a successful call.
    void* pv = SND_fn_pvCodecMalloc(0);
    ASSERT_NE(pv, nullptr);
    SND_fn_vCodecFree(pv);

    char* p = static_cast<char*>(SND_fn_pvMallocSnd(8));
    std::memcpy(p, "abcdefg", 8);
    // Sizes 0 and all ones are refused and leave the block as it was.
    EXPECT_EQ(SND_fn_pvReallocSnd(p, 0), nullptr);
    EXPECT_EQ(SND_fn_pvReallocSnd(p, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SND_fn_pvReallocSnd(p, SIZE_MAX), nullptr);
    EXPECT_STREQ(p, "abcdefg");
    // Growing keeps the contents.
    p = static_cast<char*>(SND_fn_pvReallocSnd(p, 4096));
    EXPECT_STREQ(p, "abcdefg");
    SND_fn_vFreeSnd(p);

    // A null block allocates afresh.
    void* q = SND_fn_pvReallocSnd(nullptr, 16);
    ASSERT_NE(q, nullptr);
    SND_fn_vFreeSnd(q);

    int* z = static_cast<int*>(SND_fn_pvCodecCalloc(4, sizeof(int)));
    EXPECT_EQ(z[0] | z[1] | z[2] | z[3], 0);
    z = static_cast<int*>(SND_fn_pvCodecRealloc(z, 64 * sizeof(int)));
    EXPECT_EQ(z[3], 0);
    SND_fn_vCodecFree(z);

    char acBuf[8];
    SND_fn_vMemSetSnd(acBuf, 0x1241, sizeof acBuf);  // the low byte only
    EXPECT_EQ(acBuf[7], 0x41);
    std::memcpy(acBuf, "0123456", 8);
    SND_fn_vMemMoveSnd(acBuf + 1, acBuf, 6);
    EXPECT_STREQ(acBuf, "0012345");
}

TEST(SoundMemory, ScratchBufferLivesForItsScope) {
    SND_ScratchBuffer oScratch;
    char* p = static_cast<char*>(oScratch.Alloc(32));
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 32);  // ASan would catch a short block; the leak check a lost one
}

TEST(SoundMemory, RefusedAllocationEndsInOrder) {
    // The sanitizers' allocators end the program themselves on such a request
    // unless told to answer null like the run-time heap; the death test runs a
    // fresh copy of the program, which reads these settings at its start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1", 1);
    setenv("TSAN_OPTIONS", "allocator_may_return_null=1", 1);
    EXPECT_DEATH(SND_fn_pvMallocSnd(SIZE_MAX / 2), "Sound engine out of memory trying to allocate");
}

namespace {

CDataBlockMemory* filled(CDataMemoryManager& oManager, const std::vector<uint8_t>& aBytes, int32_t lKey = -1) {
    CDataBlockMemory* p = oManager.GetBlock(static_cast<uint32_t>(aBytes.size()), lKey);
    std::memcpy(p->m_pStorage, aBytes.data(), aBytes.size());
    p->m_ulWritePos = static_cast<uint32_t>(aBytes.size());
    return p;
}

std::vector<uint8_t> bytes(uint8_t ucFirst, size_t n) {
    std::vector<uint8_t> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(ucFirst + i);
    return a;
}

}  // namespace

TEST(SoundBlockMemory, PoolsReuseByKeyAndSize) {
    CMemoryManager oPlain;
    CBlockMemory* a = oPlain.GetBlock(100, -1);
    EXPECT_TRUE(a->m_bUsed);
    EXPECT_EQ(a->m_ulCapacity, 100u);
    a->SetUsed(false);
    EXPECT_EQ(oPlain.GetBlock(50, -1), a);  // big enough, same key
    EXPECT_NE(oPlain.GetBlock(50, -1), a);  // a is in use now
    EXPECT_EQ(oPlain.GetCount(), 2u);

    CDataMemoryManager oData;
    CDataBlockMemory* b = oData.GetBlock(64, -1);
    oData.ReleaseBlock(b);
    // Just above every free block: a new one.
    CDataBlockMemory* c = oData.GetBlock(65, -1);
    EXPECT_NE(c, b);
    EXPECT_EQ(c->m_ulCapacity, 65u);
    oData.ReleaseBlock(c);
    // Same size and key once released: reused. Another key never is.
    EXPECT_EQ(oData.GetBlock(65, -1), c);
    CDataBlockMemory* d = oData.GetBlock(10, 7);
    EXPECT_NE(d, b);
    EXPECT_EQ(d->m_lKey, 7);
    EXPECT_EQ(oData.GetCount(), 3u);
}

TEST(SoundBlockMemory, FreeBlocksAreHandedOutInTurn) {
    CDataMemoryManager oData;
    CDataBlockMemory* a[3];
    for (auto& p : a) p = oData.GetBlock(16, -1);
    for (auto* p : a) oData.ReleaseBlock(p);
    // Each match moves the cursor past it, so the same three come round in turn.
    CDataBlockMemory* x = oData.FindFreeBlock(16, -1);
    CDataBlockMemory* y = oData.FindFreeBlock(16, -1);
    CDataBlockMemory* z = oData.FindFreeBlock(16, -1);
    EXPECT_EQ(x, a[0]);
    EXPECT_EQ(y, a[1]);
    EXPECT_EQ(z, a[2]);
    // From the cursor (null after the tail: the head) around again.
    EXPECT_EQ(oData.FindFreeBlock(16, -1), a[0]);
    a[1]->SetUsed(true);
    EXPECT_EQ(oData.FindFreeBlock(16, -1), a[2]);  // skips the used one
    EXPECT_EQ(oData.FindFreeBlock(16, -1), a[0]);  // wraps to the head
    EXPECT_EQ(oData.FindFreeBlock(99, -1), nullptr);
}

TEST(SoundBlockMemory, ReadAcrossBlocksReleasesEmptiedOnes) {
    CDataMemoryManager oData;
    CDataBlockMemory* a = filled(oData, bytes(0, 10));
    CDataBlockMemory* b = filled(oData, bytes(10, 10));
    CDataBlockMemory* c = filled(oData, bytes(20, 10));
    oData.Push(a, false);
    oData.Push(b, false);
    oData.Push(c, false);
    EXPECT_EQ(oData.GetQueuedBytes(), 30u);

    uint8_t acOut[32] = {};
    uint32_t ulGot = 99;
    // More than is queued, no unit end: nothing is consumed.
    EXPECT_EQ(oData.Read(acOut, 31, &ulGot), CDataMemoryManager::k_lReadNotEnough);
    EXPECT_EQ(ulGot, 0u);
    EXPECT_EQ(oData.GetQueuedBytes(), 30u);

    // 20 bytes empty a and b; the emptied b stays at the front until the next read.
    EXPECT_EQ(oData.Read(acOut, 20, &ulGot), CDataMemoryManager::k_lReadOk);
    EXPECT_EQ(ulGot, 20u);
    EXPECT_EQ(std::vector<uint8_t>(acOut, acOut + 20), bytes(0, 20));
    EXPECT_EQ(oData.GetQueueCount(), 2u);
    EXPECT_FALSE(a->m_bUsed);
    EXPECT_EQ(oData.Read(acOut, 5, &ulGot), CDataMemoryManager::k_lReadOk);
    EXPECT_EQ(std::vector<uint8_t>(acOut, acOut + 5), bytes(20, 5));
    // The read spanning into c released b and left the queue starting at c.
    EXPECT_EQ(oData.GetQueueCount(), 1u);
    EXPECT_EQ(oData.GetQueued(0), c);
    EXPECT_FALSE(b->m_bUsed);
    EXPECT_EQ(b->m_ulReadPos, 0u);  // released blocks come back rewound
    EXPECT_EQ(oData.GetQueuedBytes(), 5u);
}

TEST(SoundBlockMemory, UnitEndServesTheRestThenNeedsFullReads) {
    CDataMemoryManager oData;
    oData.Push(filled(oData, bytes(0, 50)), false);
    oData.Push(filled(oData, bytes(50, 50)), true);  // the unit ends at 100 bytes
    uint8_t acOut[64];
    uint32_t ulGot = 0;
    EXPECT_EQ(oData.Read(acOut, 60, &ulGot), CDataMemoryManager::k_lReadOk);
    EXPECT_EQ(ulGot, 60u);
    EXPECT_EQ(oData.Read(acOut, 60, &ulGot), CDataMemoryManager::k_lReadEndOfUnit);
    EXPECT_EQ(ulGot, 40u);
    EXPECT_EQ(std::vector<uint8_t>(acOut, acOut + 40), bytes(60, 40));
    // No mark any more: a read needs the full count queued.
    oData.Push(filled(oData, bytes(0, 10)), false);
    EXPECT_EQ(oData.Read(acOut, 20, &ulGot), CDataMemoryManager::k_lReadNotEnough);
    EXPECT_EQ(ulGot, 0u);
    EXPECT_EQ(oData.Read(acOut, 10, &ulGot), CDataMemoryManager::k_lReadOk);
    EXPECT_EQ(ulGot, 10u);
}

TEST(SoundBlockMemory, QueueGrowsBySixteen) {
    CDataMemoryManager oData;
    EXPECT_EQ(oData.GetQueueCapacity(), 64u);
    for (int i = 0; i < 64; ++i) oData.Push(filled(oData, bytes(static_cast<uint8_t>(i), 1)), false);
    EXPECT_EQ(oData.GetQueueCapacity(), 64u);
    oData.Push(filled(oData, bytes(64, 1)), false);
    EXPECT_EQ(oData.GetQueueCapacity(), 80u);
    EXPECT_EQ(oData.GetQueueCount(), 65u);
    // Everything comes out in order.
    uint8_t acOut[65];
    uint32_t ulGot = 0;
    EXPECT_EQ(oData.Read(acOut, 65, &ulGot), CDataMemoryManager::k_lReadOk);
    EXPECT_EQ(std::vector<uint8_t>(acOut, acOut + 65), bytes(0, 65));
}

#include <deque>

#include "tests/kit/Kit.h"

// Random pushes and reads against a plain byte queue with the same unit rule.
TEST(SoundBlockMemory, RandomTrafficMatchesAPlainQueue) {
    CDataMemoryManager oData;
    std::deque<uint8_t> oModel;
    long lUnitLeft = -1;
    uint8_t ucNext = 0;
    std::uniform_int_distribution<int> oSize(1, 300), oChoice(0, 9);
    for (int lStep = 0; lStep < 3000; ++lStep) {
        if (oChoice(kit::rng()) < 5) {
            uint32_t ulSize = static_cast<uint32_t>(oSize(kit::rng()));
            CDataBlockMemory* p = oData.GetBlock(ulSize, -1);
            for (uint32_t i = 0; i < ulSize; ++i) {
                p->m_pStorage[i] = ucNext;
                oModel.push_back(ucNext++);
            }
            p->m_ulWritePos = ulSize;
            bool bEnd = oChoice(kit::rng()) == 0;
            oData.Push(p, bEnd);
            if (bEnd && lUnitLeft == -1) lUnitLeft = static_cast<long>(oModel.size());
        } else {
            uint32_t ulWant = static_cast<uint32_t>(oSize(kit::rng()));
            std::vector<uint8_t> aOut(ulWant);
            uint32_t ulGot = 0;
            int32_t lStatus = oData.Read(aOut.data(), ulWant, &ulGot);
            uint32_t ulExpected;
            int32_t lExpected = CDataMemoryManager::k_lReadOk;
            if (lUnitLeft == -1) {
                ulExpected = oModel.size() >= ulWant ? ulWant : 0;
                if (!ulExpected) lExpected = CDataMemoryManager::k_lReadNotEnough;
            } else {
                ulExpected = std::min<uint32_t>(static_cast<uint32_t>(lUnitLeft), ulWant);
                lUnitLeft -= ulExpected;
                if (lUnitLeft == 0) {
                    lUnitLeft = -1;
                    lExpected = CDataMemoryManager::k_lReadEndOfUnit;
                }
            }
            ASSERT_EQ(lStatus, lExpected) << "step " << lStep;
            ASSERT_EQ(ulGot, ulExpected) << "step " << lStep;
            for (uint32_t i = 0; i < ulGot; ++i) {
                ASSERT_EQ(aOut[i], oModel.front()) << "step " << lStep;
                oModel.pop_front();
            }
        }
        ASSERT_EQ(oData.GetQueuedBytes(), oModel.size());
    }
}
