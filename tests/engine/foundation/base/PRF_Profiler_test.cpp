// Scope profiler on the platform's fake clock.
#include "engine/foundation/base/detail/PRF_Profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/kernel_testing.h"

namespace {

namespace kt = kernel_testing;

// A test starts at tick 500 with a freshly initialised table, and ticks pass only where it
// advances the clock, so sums can be compared exactly. The fake clock is switched off afterwards
// so that it does not reach into other tests.
class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kt::UseFakeClock(true);
        kt::SetTimeStampCounter(500);
        table = std::make_unique<PRF_st_ScopeTable>();
        memset(table.get(), 0xAB, sizeof *table);  // init must clear everything
        PRF_fn_vInitScopeTable(table.get());
    }
    void TearDown() override { kt::UseFakeClock(false); }
    const PRF_st_ScopeEntry& Entry(uint32_t i) const { return table->m_astEntries[i]; }

    std::unique_ptr<PRF_st_ScopeTable> table;
};

// The addresses of these arrays are the scope keys; an entry keeps the pointer, so a key must
// outlive its use in the table.
const char kPass[] = "Full_ForceComputeActivation";
const char kOther[] = "The rest";

TEST_F(ProfilerTest, InitClearsTheTable) {
    EXPECT_EQ(table->m_ulCount, 0u);
    EXPECT_EQ(table->m_lDepth, 0);
    for (const PRF_st_ScopeEntry& e : table->m_astEntries) {
        EXPECT_EQ(e.m_ullStartTick, 0u);
        EXPECT_EQ(e.m_ullAccumulatedTicks, 0u);
        EXPECT_EQ(e.m_szKey, nullptr);
        EXPECT_EQ(e.m_lDepth, 0);
    }
}

TEST_F(ProfilerTest, TwoIntervalsOfOneScopeAccumulateInOneEntry) {
    PRF_fn_vBeginScope(table.get(), kPass);
    kt::AdvanceTimeStampCounter(100);
    PRF_fn_vEndScope(table.get(), kPass);
    kt::AdvanceTimeStampCounter(1000);  // outside the scope
    PRF_fn_vBeginScope(table.get(), kPass);
    kt::AdvanceTimeStampCounter(30);
    PRF_fn_vEndScope(table.get(), kPass);
    ASSERT_EQ(table->m_ulCount, 1u);
    EXPECT_EQ(Entry(0).m_szKey, kPass);
    // 100 + 30; the 1000 ticks between the two intervals are not counted.
    EXPECT_EQ(Entry(0).m_ullAccumulatedTicks, 130u);
    // The start tick is that of the latest begin, 1600, and the end leaves it in place.
    EXPECT_EQ(Entry(0).m_ullStartTick, 500u + 100 + 1000);
}

TEST_F(ProfilerTest, KeysAreComparedByAddressNotText) {
    // Equal text at another address, which makes it a different key.
    std::string copy = kPass;
    PRF_fn_vBeginScope(table.get(), kPass);
    PRF_fn_vBeginScope(table.get(), copy.c_str());
    EXPECT_EQ(table->m_ulCount, 2u);
    kt::AdvanceTimeStampCounter(10);
    PRF_fn_vEndScope(table.get(), kPass);
    EXPECT_EQ(Entry(0).m_ullAccumulatedTicks, 10u);
    // Ticks are added when a scope ends. This one is still open, so it shows 0 although 10 ticks
    // have passed.
    EXPECT_EQ(Entry(1).m_ullAccumulatedTicks, 0u);
}

TEST_F(ProfilerTest, SameKeyAtTwoDepthsTakesTwoEntries) {
    // The entry is recorded at depth 0 before the depth rises. The plain begin below then searches
    // at depth 1, does not match that entry and takes a second one.
    PRF_fn_vBeginNestedScope(table.get(), kPass);  // depth 0, then 1
    EXPECT_EQ(table->m_lDepth, 1);
    kt::AdvanceTimeStampCounter(5);
    PRF_fn_vBeginScope(table.get(), kPass);  // depth 1
    kt::AdvanceTimeStampCounter(7);
    PRF_fn_vEndScope(table.get(), kPass);
    kt::AdvanceTimeStampCounter(11);
    PRF_fn_vEndNestedScope(table.get(), kPass);
    EXPECT_EQ(table->m_lDepth, 0);
    ASSERT_EQ(table->m_ulCount, 2u);
    EXPECT_EQ(Entry(0).m_lDepth, 0);
    // 5 + 7 + 11: the outer scope includes the time of the inner one.
    EXPECT_EQ(Entry(0).m_ullAccumulatedTicks, 23u);
    EXPECT_EQ(Entry(1).m_lDepth, 1);
    EXPECT_EQ(Entry(1).m_ullAccumulatedTicks, 7u);
}

TEST_F(ProfilerTest, EndWithoutBeginChangesNothingButNestedStillLowersTheDepth) {
    // An end for an unknown key does not create an entry.
    PRF_fn_vEndScope(table.get(), kOther);
    EXPECT_EQ(table->m_ulCount, 0u);
    PRF_fn_vBeginScope(table.get(), kPass);
    // This entry is at depth 0 as well, next to the one for kPass; only what follows runs at depth
    // 1.
    PRF_fn_vBeginNestedScope(table.get(), kOther);
    kt::AdvanceTimeStampCounter(3);
    PRF_fn_vEndScope(table.get(), kOther);  // depth 1 has no "The rest"
    EXPECT_EQ(Entry(1).m_ullAccumulatedTicks, 0u);
    // The nested end lowers the depth first and searches afterwards, so it finds the entry at
    // depth 0 that the plain end missed.
    PRF_fn_vEndNestedScope(table.get(), kOther);
    EXPECT_EQ(Entry(1).m_ullAccumulatedTicks, 3u);
    PRF_fn_vEndNestedScope(table.get(), kPass);  // depth 0 to -1: nothing there
    EXPECT_EQ(table->m_lDepth, -1);
    // The search ran at depth -1, so the scope opened at depth 0 never got its 3 ticks.
    EXPECT_EQ(Entry(0).m_ullAccumulatedTicks, 0u);
}

TEST_F(ProfilerTest, AFullTableIgnoresNewScopesAndKeepsTheOldOnes) {
    // The address of an element is a unique key, whatever the character in it; the one element
    // beyond the limit supplies the key that no longer fits.
    std::vector<char> names(PRF_k_MaxScopes + 1);
    for (uint32_t i = 0; i < PRF_k_MaxScopes; ++i) PRF_fn_vBeginScope(table.get(), &names[i]);
    EXPECT_EQ(table->m_ulCount, PRF_k_MaxScopes);
    const char* extra = &names[PRF_k_MaxScopes];
    PRF_fn_vBeginScope(table.get(), extra);
    EXPECT_EQ(table->m_ulCount, PRF_k_MaxScopes);
    kt::AdvanceTimeStampCounter(9);
    PRF_fn_vEndScope(table.get(), extra);  // finds nothing
    PRF_fn_vEndScope(table.get(), &names[0]);
    PRF_fn_vEndScope(table.get(), &names[PRF_k_MaxScopes - 1]);
    // The first and the last entry both began at tick 500 and end at 509, which shows that the
    // search reaches the whole table.
    EXPECT_EQ(Entry(0).m_ullAccumulatedTicks, 9u);
    EXPECT_EQ(Entry(PRF_k_MaxScopes - 1).m_ullAccumulatedTicks, 9u);
    for (uint32_t i = 0; i < PRF_k_MaxScopes; ++i) EXPECT_NE(Entry(i).m_szKey, extra);
}

TEST_F(ProfilerTest, TicksWrapInUnsignedArithmetic) {
    // The start is 2^64 - 5, and ten ticks later the counter has wrapped to 5. The unsigned
    // difference 5 - (2^64 - 5) is still 10.
    kt::SetTimeStampCounter(~uint64_t(0) - 4);
    PRF_fn_vBeginScope(table.get(), kPass);
    kt::AdvanceTimeStampCounter(10);
    PRF_fn_vEndScope(table.get(), kPass);
    EXPECT_EQ(Entry(0).m_ullAccumulatedTicks, 10u);
}

}  // namespace
