// AI arrays and their handles: tampered handles, slot reuse and the used
// count, growth, text elements through the string pool, the 5000-slot limit,
// release by persistence level, and refused indices; the game-state block's
// id placement and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/runtime/detail/AI_Array.h"
#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_GameState.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "engine/foundation/memory/MEM.h"

namespace {

// The tests drive handles, arrays and the game-state block through global records that each
// fixture builds afresh, so slot numbers and offsets start from zero in every test. A handle leads
// to its array through AI_fn_pObjectFromHandle, while arrays from AI_fn_pNewArray stand outside
// the table and are deleted by the test itself. Text elements are checked from two sides: by
// reading them back and by counting the used bits of the string pool.
class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        t = AI_g_pstHandleTable;
    }
    // The pool goes last because arrays still in the table may own texts in it.
    void TearDown() override {
        AI_fn_vFreeHandleTable();
        AI_fn_vFreeTempStringPool();
    }
    // On a full table the lookup of AI_k_NoHandle gives null, so the persistence is skipped and
    // the caller still gets AI_k_NoHandle to test.
    AI_Handle New(uint8_t persistence = 0) {
        const AI_Handle h = AI_fn_hAllocObjectHandle(4, 2, 0x01, 0, 0);
        if (AI_st_Array* a = AI_fn_pObjectFromHandle(h)) a->m_ucPersistence = persistence;
        return h;
    }
    // The texts of a text array, in order.
    std::vector<std::string> Texts(AI_st_Array* a) {
        std::vector<std::string> v;
        for (int32_t i = 0; i < a->m_lCount; ++i) v.emplace_back(AI_fn_pWordAs<const char>(AI_fn_ulArrayGetAt(a, i)));
        return v;
    }
    // Counts the set bits of the allocator's bitmap, one per slot, so a text that is not given
    // back shows as a surplus.
    int32_t UsedPoolSlots() {
        int32_t n = 0;
        for (uint32_t w : AI_g_pstTempStringPool->m_stAllocator.m_aulUsed) n += __builtin_popcount(w);
        return n;
    }
    AI_st_HandleTable* t = nullptr;
};

TEST_F(ArrayTest, HandlesWithTamperedHalvesOrReleasedSlotsNameNoArray) {
    const AI_Handle a = New(), b = New();
    ASSERT_NE(AI_fn_pObjectFromHandle(a), nullptr);
    EXPECT_EQ(AI_fn_lSlotFromHandle(t, b), 1);
    // Each half comes from a valid handle, but the halves belong to slots 0 and 1; the lookup must
    // compare them and not trust one alone.
    const AI_Handle mixed = (a & 0xFFFF) | (b & 0xFFFF0000u);
    EXPECT_EQ(AI_fn_pObjectFromHandle(mixed), nullptr);
    EXPECT_EQ(AI_fn_lSlotFromHandle(t, AI_fn_hHandleFromSlot(7)), -1) << "never used";
    EXPECT_TRUE(AI_fn_bReleaseHandle(a));
    EXPECT_EQ(AI_fn_pObjectFromHandle(a), nullptr);
    EXPECT_FALSE(AI_fn_bReleaseHandle(a));
}

TEST_F(ArrayTest, ReleasingTheHighestSlotLowersTheCountAndALowerOneIsReusedNext) {
    AI_Handle h[3] = {New(), New(), New()};
    // Slot 2 is the highest in use, so the count drops from 3 to 2 and the free list stays empty
    // (-1).
    EXPECT_TRUE(AI_fn_bReleaseHandle(h[2]));
    EXPECT_EQ(t->m_lUsedCount, 2);
    EXPECT_EQ(t->m_lFreeHead, -1);
    // Slot 0 lies below live slot 1, so it cannot lower the count and goes on the free list
    // instead.
    EXPECT_TRUE(AI_fn_bReleaseHandle(h[0]));
    EXPECT_EQ(t->m_lFreeHead, 0);
    EXPECT_EQ(New(), h[0]) << "slot 0 again, the same handle";
    // The free list is empty again, so this array takes the slot at the used count, which is 2.
    EXPECT_EQ(New(), h[2]);
    EXPECT_EQ(t->m_lUsedCount, 3);
}

TEST_F(ArrayTest, FiveThousandLiveArraysLeaveNoHandleAndLevelsReleaseByPersistence) {
    // A fresh table gives slots in order, so slot s holds persistence s % 4, and 3, 7 and so on up
    // to 4999 hold persistence 3.
    for (uint32_t i = 0; i < AI_k_HandleSlots; ++i) ASSERT_NE(New(static_cast<uint8_t>(i % 4)), AI_k_NoHandle);
    EXPECT_EQ(New(), AI_k_NoHandle);
    // Level 1 releases persistence 0, 1 and 2; persistence 3 stays.
    AI_fn_vReleaseHandlesForLevel(t, 1);
    int32_t live = 0;
    for (uint32_t s = 0; s < AI_k_HandleSlots; ++s) {
        AI_st_Array* a = AI_fn_pObjectFromHandle(AI_fn_hHandleFromSlot(s));
        if (!a) continue;
        ++live;
        EXPECT_EQ(a->m_ucPersistence, 3);
    }
    // One slot in four survives: 5000 / 4.
    EXPECT_EQ(live, 1250);
    EXPECT_EQ(t->m_lUsedCount, 5000) << "slot 4999 holds persistence 3";
    EXPECT_EQ(t->m_lFreeHead, 0) << "the lowest released slot is the next one given";
    AI_fn_vReleaseHandlesForLevel(t, 1);
    EXPECT_NE(AI_fn_pObjectFromHandle(AI_fn_hHandleFromSlot(3)), nullptr) << "a second release keeps as much";
}

TEST_F(ArrayTest, GrowthRemovalAndRefusedIndices) {
    AI_st_Array* a = AI_fn_pNewArray(4, 4, 0x01, 0, 0);
    for (AI_Word v : {10u, 20u, 30u, 40u}) AI_fn_vArraySetAt(a, a->m_lCount, v);
    EXPECT_EQ(a->m_lCapacity, 4);
    // Index 4 equals the count, which makes this an append; the fifth element does not fit in 4,
    // so the capacity doubles.
    AI_fn_vArraySetAt(a, 4, 50);
    EXPECT_EQ(a->m_lCapacity, 8);
    EXPECT_EQ(a->m_lCount, 5);
    AI_fn_vArraySetAt(a, 7, 1);   // beyond the count
    AI_fn_vArrayInsertAt(a, 6, 1);
    AI_fn_vArrayRemoveAt(a, 5, true);
    EXPECT_EQ(AI_fn_ulArrayGetAt(a, 5), 0u);
    EXPECT_EQ(AI_fn_pArrayElement(a, 5), nullptr);
    EXPECT_EQ(a->m_lCount, 5);
    // Without keeping order, the last element fills the gap: 10 20 30 40 50 becomes 50 20 30 40.
    // The insertion then shifts 20 and the rest up by one.
    AI_fn_vArrayRemoveAt(a, 0, false);
    AI_fn_vArrayInsertAt(a, 1, 99);
    std::vector<AI_Word> got;
    for (int32_t i = 0; i < a->m_lCount; ++i) got.push_back(AI_fn_ulArrayGetAt(a, i));
    EXPECT_EQ(got, (std::vector<AI_Word>{50, 99, 20, 30, 40}));
    // The search starts after the given index, so -1 covers the whole array and 3 skips the match
    // found before.
    EXPECT_EQ(AI_fn_lArrayFindNext(a, -1, 30), 3);
    EXPECT_EQ(AI_fn_lArrayFindNext(a, 3, 30), -1);
    EXPECT_EQ(AI_fn_ulArrayPop(a), 40u);
    AI_fn_vDeleteArray(a);
    // A capacity of 0 grows to 1; small elements read back sign-extended.
    AI_st_Array* b = AI_fn_pNewArray(2, 0, 0x02, 0, 0);
    AI_fn_vArraySetAt(b, 0, 0xFFFE);
    EXPECT_EQ(b->m_lCapacity, 1);
    EXPECT_EQ(AI_fn_ulArrayGetAt(b, 0), 0xFFFFFFFEu);
    AI_fn_vDeleteArray(b);
}

TEST_F(ArrayTest, TextElementsOwnTheirPoolTextsThroughRemovalGrowthAndClear) {
    // A capacity of 1 forces the array to grow while its elements already own texts.
    AI_st_Array* a = AI_fn_pNewArray(4, 1, AI_k_ArrayText, 0, 0);
    for (const char* s : {"a", "b", "c", "d"}) AI_fn_vArraySetAt(a, a->m_lCount, AI_fn_ulPointerWord(s));
    EXPECT_EQ(UsedPoolSlots(), 4) << "each element owns a copy";
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"a", "b", "c", "d"}));
    AI_fn_vArrayRemoveAt(a, 1, true);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"a", "c", "d"}));
    // The last text, "d", moves into index 0, and its ownership has to move with it.
    AI_fn_vArrayRemoveAt(a, 0, false);
    EXPECT_EQ(Texts(a), (std::vector<std::string>{"d", "c"}));
    EXPECT_EQ(UsedPoolSlots(), 2);
    // The slot lookup takes the element's address, so it would fail for a text still registered to
    // the place it was moved from.
    for (int32_t i = 0; i < a->m_lCount; ++i)
        EXPECT_GE(AI_fn_lTempStringSlot(AI_fn_pArrayElement(a, i)), 0) << "the element owns its text where it is";
    // The literal has another address than the pool's copy, so the match is made on the
    // characters.
    EXPECT_EQ(AI_fn_lArrayFindNext(a, -1, AI_fn_ulPointerWord("c")), 1);
    AI_fn_vArrayClear(a);
    EXPECT_EQ(UsedPoolSlots(), 0);
    AI_fn_vDeleteArray(a);
}

class GameStateTest : public ::testing::Test {
protected:
    void SetUp() override { AI_g_pstGameState = AI_fn_pNewGameStateBlock(); }
    void TearDown() override { AI_fn_vFreeGameStateBlock(); }
};

TEST_F(GameStateTest, IdsTakeTheNextFreeOffsetOnceAndTheLimitsAreRefused) {
    AI_st_GameStateBlock* b = AI_g_pstGameState;
    EXPECT_EQ(AI_fn_ulReadGameStateWord(5), 0u);
    // The first write of an id places it: 5 at offset 0, 9 at offset 4. The third write finds 5
    // placed and changes its value only.
    AI_fn_vWriteGameStateWord(5, 1);
    AI_fn_vWriteGameStateWord(9, 2);
    AI_fn_vWriteGameStateWord(5, 3);
    EXPECT_EQ(b->m_auwOffsets[5], 0);
    EXPECT_EQ(b->m_auwOffsets[9], 4);
    EXPECT_EQ(AI_fn_ulReadGameStateWord(5), 3u);
    // Ten characters are cut to 6; with the terminator that is 7 bytes, rounded up to 8, so the
    // next free offset goes from 8 to 16.
    AI_fn_vWriteGameStateText(12, "abcdefghij", 6);
    EXPECT_EQ(b->m_auwOffsets[12], 8);
    EXPECT_EQ(b->m_wNextFree, 16) << "a text of 6 characters takes 8 bytes";
    EXPECT_STREQ(AI_fn_szReadGameStateText(12), "abcdef");
    EXPECT_STREQ(AI_fn_szReadGameStateText(13), "");
    // An id of 8192 and a variable past the 32 KB are refused; reads give 0.
    AI_fn_vWriteGameStateWord(8192, 1);
    EXPECT_EQ(AI_fn_ulReadGameStateWord(8192), 0u);
    // Leaves 4 bytes before 0x8000: the text of 7 needs 8 and gets no offset, then one word fits
    // exactly.
    b->m_wNextFree = 0x7FFC;
    AI_fn_vWriteGameStateText(20, "xy", 7);
    EXPECT_EQ(b->m_auwOffsets[20], AI_k_NoGameStateOffset);
    AI_fn_vWriteGameStateWord(21, 7);
    EXPECT_EQ(b->m_auwOffsets[21], 0x7FFC);
    AI_fn_vWriteGameStateWord(22, 7);
    EXPECT_EQ(b->m_auwOffsets[22], AI_k_NoGameStateOffset) << "the block is full";
    AI_fn_vResetGameStateBlock(b);
    EXPECT_EQ(AI_fn_ulReadGameStateWord(5), 0u);
    EXPECT_EQ(b->m_wNextFree, 0);
}

}  // namespace
