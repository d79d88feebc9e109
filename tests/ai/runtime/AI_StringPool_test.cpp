// The temporary string pool: slot runs, ownership, adoption, sweeps and a
// full pool.
#include <cstring>
#include <string>

#include "tests/ai/runtime/InterpreterKit.h"

using interpreterkit::AiEngineTest;

namespace {

class AiStringPoolTest : public AiEngineTest {
protected:
    AI_st_TempStringPool* pool() { return AI_g_pstTempStringPool; }
    int32_t RunOf(const void* text) {
        const int32_t slot = AI_fn_lPoolSlotOf(text);
        return slot < 0 ? 0 : AI_fn_lRunLength(&pool()->m_stAllocator, slot);
    }
    const char* Temp(const std::string& s) {
        char* text = AI_fn_szNewPoolString(uint32_t(s.size()));
        if (text) std::memcpy(text, s.c_str(), s.size() + 1);
        return text;
    }
    // A variable outside the value stack (an instance variable).
    char* m_pszInstanceVariable = nullptr;
};

TEST_F(AiStringPoolTest, ThirtyOneCharactersTakeOneSlotThirtyTwoTakeTwo) {
    EXPECT_EQ(RunOf(AI_fn_szNewPoolString(31)), 1);
    EXPECT_EQ(RunOf(AI_fn_szNewPoolString(32)), 2);
    EXPECT_EQ(RunOf(AI_fn_wszNewPoolString(15)), 1);
    EXPECT_EQ(RunOf(AI_fn_wszNewPoolString(16)), 2);
    // Concatenation sizes its run the same way.
    const char* a = Temp(std::string(16, 'a'));
    const char* b = Temp(std::string(16, 'b'));
    const char* ab = AI_fn_pConcatTempStrings(a, b);
    EXPECT_EQ(std::strlen(ab), 32u);
    EXPECT_EQ(RunOf(ab), 2);
}

TEST_F(AiStringPoolTest, FreedRunBelowTheCursorIsReused) {
    AI_st_SlotAllocator* a = &pool()->m_stAllocator;
    const int32_t first = AI_fn_lAllocPoolSlots(a, 3);
    const int32_t second = AI_fn_lAllocPoolSlots(a, 2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(a->m_ulCursor, 5u);
    EXPECT_EQ(AI_fn_lFreeRun(a, first), 3);
    EXPECT_EQ(a->m_ulCursor, 0u);
    EXPECT_EQ(AI_fn_lAllocPoolSlots(a, 3), 0);
    EXPECT_EQ(AI_fn_lRunLength(a, 3), 2);
    // A run that does not fit above the cursor is looked for below it.
    AI_fn_lAllocPoolSlots(a, AI_k_PoolSlots - 5);
    EXPECT_EQ(AI_fn_lAllocPoolSlots(a, 1), -1);
    AI_fn_lFreeRun(a, 3);
    a->m_ulCursor = 600;
    EXPECT_EQ(AI_fn_lAllocPoolSlots(a, 2), 3);
}

TEST_F(AiStringPoolTest, AdoptionKeepsInstanceTextsAndSweepsLocals) {
    // Instance variable: the concatenation's run is adopted, not copied.
    const char* joined = AI_fn_pConcatTempStrings(Temp("left "), Temp("right"));
    AI_fn_vAssignTempString(&m_pszInstanceVariable, joined, false);
    EXPECT_EQ(m_pszInstanceVariable, joined);
    EXPECT_EQ(AI_fn_lTempStringSlot(&m_pszInstanceVariable), AI_fn_lPoolSlotOf(joined));
    // A local variable (in the value stack) marks its run as swept.
    char** local = reinterpret_cast<char**>(e->m_pulStackBase);
    *local = nullptr;
    const char* other = AI_fn_pConcatTempStrings(Temp("a"), Temp("b"));
    AI_fn_vAssignTempString(local, other, true);
    EXPECT_EQ(*local, other);
    EXPECT_TRUE(pool()->m_ucSweep);
    AI_fn_vSweepTempStrings();
    EXPECT_STREQ(m_pszInstanceVariable, "left right");
    EXPECT_GE(AI_fn_lTempStringSlot(&m_pszInstanceVariable), 0);
    EXPECT_EQ(AI_fn_lTempStringSlot(local), -1);
    // Releasing an owned text does nothing; the owner frees it.
    AI_fn_vReleaseTempString(m_pszInstanceVariable);
    EXPECT_GE(AI_fn_lTempStringSlot(&m_pszInstanceVariable), 0);
    AI_fn_vReleaseVariableString(&m_pszInstanceVariable);
    EXPECT_EQ(AI_fn_lTempStringSlot(&m_pszInstanceVariable), -1);
}

TEST_F(AiStringPoolTest, AssignCopiesOtherTextsAndAppendGrowsTheRun) {
    AI_fn_vAssignTempString(&m_pszInstanceVariable, "constant text", false);
    ASSERT_GE(AI_fn_lTempStringSlot(&m_pszInstanceVariable), 0);
    EXPECT_STREQ(m_pszInstanceVariable, "constant text");
    AI_fn_vAppendTempString(&m_pszInstanceVariable, " and more", false);
    EXPECT_STREQ(m_pszInstanceVariable, "constant text and more");
    EXPECT_EQ(RunOf(m_pszInstanceVariable), 1);
    AI_fn_vAppendTempString(&m_pszInstanceVariable, Temp(" and a long tail"), false);
    EXPECT_STREQ(m_pszInstanceVariable, "constant text and more and a long tail");
    EXPECT_EQ(RunOf(m_pszInstanceVariable), 2);
    // Self-assignment keeps the text.
    AI_fn_vAssignTempString(&m_pszInstanceVariable, m_pszInstanceVariable, false);
    EXPECT_STREQ(m_pszInstanceVariable, "constant text and more and a long tail");
}

TEST_F(AiStringPoolTest, FullPoolLeavesTheVariableUnchanged) {
    AI_fn_vAssignTempString(&m_pszInstanceVariable, "kept", false);
    char* before = m_pszInstanceVariable;
    while (AI_fn_szNewPoolString(31)) {
    }
    AI_fn_vAssignTempString(&m_pszInstanceVariable, std::string(40, 'x').c_str(), false);
    EXPECT_EQ(m_pszInstanceVariable, before);
    EXPECT_STREQ(m_pszInstanceVariable, "kept");
    AI_fn_vAppendTempString(&m_pszInstanceVariable, std::string(40, 'y').c_str(), false);
    EXPECT_STREQ(m_pszInstanceVariable, "kept");
    char* empty = nullptr;
    AI_fn_vAssignTempString(&empty, "x", false);
    EXPECT_EQ(empty, nullptr);
    const char* joined = AI_fn_pConcatTempStrings("a", "b");
    EXPECT_STREQ(joined, "");
    EXPECT_EQ(joined, AI_fn_szEmptyText());
}

TEST_F(AiStringPoolTest, LockAndDllMode) {
    const char* text = Temp("locked");
    AI_fn_lLockTempString(text, true);
    AI_fn_lLockTempString(text, false);
    AI_fn_vSweepTempStrings();
    EXPECT_EQ(RunOf(text), 1);
    EXPECT_TRUE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    AI_fn_lLockTempString(text, true);
    AI_fn_vSweepTempStrings();
    EXPECT_FALSE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    // While the AI module is loaded, releases leave pool texts alone.
    const char* temp = Temp("dll");
    AI_g_bDLLLoaded = 1;
    AI_fn_vReleaseTempString(temp);
    AI_g_bDLLLoaded = 0;
    EXPECT_EQ(AI_fn_lPoolSlotOf(temp), 0);
    EXPECT_TRUE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    AI_fn_vReleaseTempString(temp);
    EXPECT_FALSE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    // Texts outside the pool are never touched.
    AI_fn_vReleaseTempString("static");
    AI_fn_vForceReleaseTempString(reinterpret_cast<const char*>(pool()->m_acSlots) + 5);
}

}  // namespace
