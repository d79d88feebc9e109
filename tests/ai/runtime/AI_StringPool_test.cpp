// The temporary string pool: slot runs, ownership, adoption, sweeps and a
// full pool.
#include <cstring>
#include <string>

#include "tests/ai/runtime/InterpreterKit.h"

using interpreterkit::AiEngineTest;

namespace {

// Every test runs against the engine's own pool, seen from two sides: texts by address, through
// Temp and RunOf, and ownership by variable, through the one instance variable word. That word
// lies outside the value stack, so the pool treats it as a lasting owner.
class AiStringPoolTest : public AiEngineTest {
protected:
    AI_st_TempStringPool* pool() { return AI_g_pstTempStringPool; }
    // Gives 0 for a text outside the pool. A real run has at least one slot, so 0 cannot be
    // mistaken for a length.
    int32_t RunOf(const void* text) {
        const int32_t slot = AI_fn_lPoolSlotOf(text);
        return slot < 0 ? 0 : AI_fn_lRunLength(&pool()->m_stAllocator, slot);
    }
    // Makes a pool text that no variable owns yet. The size passed leaves out the terminator,
    // which the copy adds; a full pool gives null.
    const char* Temp(const std::string& s) {
        char* text = AI_fn_szNewPoolString(uint32_t(s.size()));
        if (text) std::memcpy(text, s.c_str(), s.size() + 1);
        return text;
    }
    // A variable outside the value stack (an instance variable): a pointer
    // word, as AI variables hold texts.
    AI_Word m_ulInstanceVariable = 0;
    const char* Held() const { return AI_fn_pWordAs<const char>(m_ulInstanceVariable); }
};

TEST_F(AiStringPoolTest, ThirtyOneCharactersTakeOneSlotThirtyTwoTakeTwo) {
    // The terminator counts: 31 characters and it fill 32 bytes, one slot, and one more character
    // needs a second. Wide texts spend two bytes a character, so 15 and the terminator reach the
    // same 32 bytes.
    EXPECT_EQ(RunOf(AI_fn_szNewPoolString(31)), 1);
    EXPECT_EQ(RunOf(AI_fn_szNewPoolString(32)), 2);
    EXPECT_EQ(RunOf(AI_fn_wszNewPoolString(15)), 1);
    EXPECT_EQ(RunOf(AI_fn_wszNewPoolString(16)), 2);
    // Concatenation sizes its run the same way.
    const char* a = Temp(std::string(16, 'a'));
    const char* b = Temp(std::string(16, 'b'));
    // 16 + 16 characters make 32, so the terminator alone forces the second slot.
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
    // Freeing returns the run's length and pulls the cursor back from 5 to the freed slot 0, so
    // the next search finds the hole first. The run at 3 keeps its length of 2.
    EXPECT_EQ(AI_fn_lFreeRun(a, first), 3);
    EXPECT_EQ(a->m_ulCursor, 0u);
    EXPECT_EQ(AI_fn_lAllocPoolSlots(a, 3), 0);
    EXPECT_EQ(AI_fn_lRunLength(a, 3), 2);
    // A run that does not fit above the cursor is looked for below it.
    AI_fn_lAllocPoolSlots(a, AI_k_PoolSlots - 5);
    EXPECT_EQ(AI_fn_lAllocPoolSlots(a, 1), -1);
    AI_fn_lFreeRun(a, 3);
    // Puts the cursor above the hole at slots 3 and 4. Everything from 600 up is taken, so only a
    // search that goes back below the cursor can return 3.
    a->m_ulCursor = 600;
    EXPECT_EQ(AI_fn_lAllocPoolSlots(a, 2), 3);
}

TEST_F(AiStringPoolTest, AdoptionKeepsInstanceTextsAndSweepsLocals) {
    // Instance variable: the concatenation's run is adopted, not copied.
    const char* joined = AI_fn_pConcatTempStrings(Temp("left "), Temp("right"));
    // The last argument tells whether the variable is a local in the value stack: false here, true
    // for the stack word below.
    AI_fn_vAssignTempString(&m_ulInstanceVariable, joined, false);
    EXPECT_EQ(Held(), joined);
    EXPECT_EQ(AI_fn_lTempStringSlot(&m_ulInstanceVariable), AI_fn_lPoolSlotOf(joined));
    // A local variable (in the value stack) marks its run as swept.
    AI_Word* local = e->m_pulStackBase;
    *local = 0;
    const char* other = AI_fn_pConcatTempStrings(Temp("a"), Temp("b"));
    AI_fn_vAssignTempString(local, other, true);
    EXPECT_EQ(AI_fn_pWordAs<const char>(*local), other);
    EXPECT_TRUE(pool()->m_ucSweep);
    AI_fn_vSweepTempStrings();
    EXPECT_STREQ(Held(), "left right");
    EXPECT_GE(AI_fn_lTempStringSlot(&m_ulInstanceVariable), 0);
    // The sweep took the local's run, so the variable no longer owns a slot, while the instance
    // variable's run came through the same sweep.
    EXPECT_EQ(AI_fn_lTempStringSlot(local), -1);
    // Releasing an owned text does nothing; the owner frees it.
    AI_fn_vReleaseTempString(Held());
    EXPECT_GE(AI_fn_lTempStringSlot(&m_ulInstanceVariable), 0);
    // Takes the variable's address, not the text's, which is how the owner is told from a mere
    // holder of the pointer.
    AI_fn_vReleaseVariableString(&m_ulInstanceVariable);
    EXPECT_EQ(AI_fn_lTempStringSlot(&m_ulInstanceVariable), -1);
}

TEST_F(AiStringPoolTest, AssignCopiesOtherTextsAndAppendGrowsTheRun) {
    // A literal has no run to adopt, so the text is copied into a new one that the variable owns.
    AI_fn_vAssignTempString(&m_ulInstanceVariable, "constant text", false);
    ASSERT_GE(AI_fn_lTempStringSlot(&m_ulInstanceVariable), 0);
    EXPECT_STREQ(Held(), "constant text");
    AI_fn_vAppendTempString(&m_ulInstanceVariable, " and more", false);
    EXPECT_STREQ(Held(), "constant text and more");
    // 13 + 9 characters and the terminator make 23 bytes, still one slot. The next append adds 16,
    // and 39 bytes need two.
    EXPECT_EQ(RunOf(Held()), 1);
    AI_fn_vAppendTempString(&m_ulInstanceVariable, Temp(" and a long tail"), false);
    EXPECT_STREQ(Held(), "constant text and more and a long tail");
    EXPECT_EQ(RunOf(Held()), 2);
    // Self-assignment keeps the text.
    AI_fn_vAssignTempString(&m_ulInstanceVariable, Held(), false);
    EXPECT_STREQ(Held(), "constant text and more and a long tail");
}

TEST_F(AiStringPoolTest, FullPoolLeavesTheVariableUnchanged) {
    AI_fn_vAssignTempString(&m_ulInstanceVariable, "kept", false);
    const char* before = Held();
    // Takes single slots until none is left; the variable's own slot stays in use throughout.
    while (AI_fn_szNewPoolString(31)) {
    }
    // 40 characters need two slots. The old text must outlive the failed allocation, so it cannot
    // be given up before the new run is found.
    AI_fn_vAssignTempString(&m_ulInstanceVariable, std::string(40, 'x').c_str(), false);
    EXPECT_EQ(Held(), before);
    EXPECT_STREQ(Held(), "kept");
    AI_fn_vAppendTempString(&m_ulInstanceVariable, std::string(40, 'y').c_str(), false);
    EXPECT_STREQ(Held(), "kept");
    AI_Word empty = 0;
    AI_fn_vAssignTempString(&empty, "x", false);
    // A variable that held nothing stays at word 0; it does not get the shared empty text that a
    // failed concatenation returns.
    EXPECT_EQ(empty, 0u);
    const char* joined = AI_fn_pConcatTempStrings("a", "b");
    EXPECT_STREQ(joined, "");
    EXPECT_EQ(joined, AI_fn_szEmptyText());
}

TEST_F(AiStringPoolTest, LockAndDllMode) {
    const char* text = Temp("locked");
    // Go by the effect: true marks the run for the next sweep and false takes the mark off. The
    // first sweep therefore leaves the text, and the second, after true alone, frees it.
    AI_fn_lLockTempString(text, true);
    AI_fn_lLockTempString(text, false);
    AI_fn_vSweepTempStrings();
    EXPECT_EQ(RunOf(text), 1);
    // The text is the test's first allocation, so it sits in slot 0, which is bit 0 of the first
    // word of the use map.
    EXPECT_TRUE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    AI_fn_lLockTempString(text, true);
    AI_fn_vSweepTempStrings();
    EXPECT_FALSE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    // While the AI module is loaded, releases leave pool texts alone.
    const char* temp = Temp("dll");
    AI_g_bDLLLoaded = 1;
    AI_fn_vReleaseTempString(temp);
    // Cleared before the same release is tried again, which now frees slot 0.
    AI_g_bDLLLoaded = 0;
    EXPECT_EQ(AI_fn_lPoolSlotOf(temp), 0);
    EXPECT_TRUE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    AI_fn_vReleaseTempString(temp);
    EXPECT_FALSE((pool()->m_stAllocator.m_aulUsed[0] & 1) != 0);
    // Texts outside the pool are never touched.
    AI_fn_vReleaseTempString("static");
    // Five bytes into the first slot: within the pool's storage but not where a text begins.
    AI_fn_vForceReleaseTempString(reinterpret_cast<const char*>(pool()->m_acSlots) + 5);
}

}  // namespace
