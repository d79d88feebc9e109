#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "engine/foundation/base/detail/BAS_GlobalArray.h"

namespace {

// A module-level array, as the modules declare them: all zero before any
// code runs, released after main returns (LeakSanitizer checks the block).
BAS_st_GlobalArray<uint64_t> g_aulModuleList;

TEST(GlobalArray, UsedAsAnyArray) {
    EXPECT_EQ(g_aulModuleList.m_pvData, nullptr);
    for (uint64_t v = 0; v < 40; ++v) BAS_fn_ulPushValue(&g_aulModuleList, &v);
    EXPECT_EQ(*BAS_fn_pGetElement(&g_aulModuleList, 39), 39u);
}

// The child process below records where its two arrays live so that exit
// handlers registered around them can look at their fields.
const BAS_st_ArrayBase* g_pFirst;
const BAS_st_ArrayBase* g_pSecond;

bool IsReleased(const BAS_st_ArrayBase* a) { return !a->m_pvData && !a->m_ulCapacity && !a->m_ulCount; }

void ReportBetween() {
    std::fprintf(stderr, "between: second %s, first %s\n", IsReleased(g_pSecond) ? "released" : "kept",
                 IsReleased(g_pFirst) ? "released" : "kept");
}
void ReportAfter() {
    std::fprintf(stderr, "after: first %s\n", IsReleased(g_pFirst) ? "released" : "kept");
}

TEST(GlobalArray, ReleasedAtExitInReverseOrderOfRegistration) {
    EXPECT_EXIT(
        {
            // Function-local statics register their release when first
            // reached, so the registrations run in the order ReportAfter,
            // first, ReportBetween, second, and at exit the other way round.
            std::atexit(ReportAfter);
            static BAS_st_GlobalArray<uint32_t> s_first;
            std::atexit(ReportBetween);
            static BAS_st_GlobalArray<uint32_t> s_second;
            g_pFirst = &s_first;
            g_pSecond = &s_second;
            for (uint32_t v = 0; v < 5; ++v) {
                BAS_fn_ulPushValue(&s_first, &v);
                BAS_fn_ulPushValue(&s_second, &v);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "between: second released, first kept\n(.|\n)*after: first released");
}

}  // namespace
