// The pointer list's relocation step, run by a real heap compaction in a
// child process (a compaction moves every block of the process's heap).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "engine/MEMory/MEM.h"
#include "engine/geometry/GEO_PointerList.h"

namespace {

GEO_st_PointerList* g_pList;

void RelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pList);
    GEO_fn_vRelocatePointerList(g_pList);
}

TEST(PointerListRelocation, LiveEntriesAreTranslatedAndHolesLeftAlone) {
    EXPECT_EXIT(
        {
            bool ok = true;
            auto check = [&ok](bool c, const char* what) {
                if (!c) std::fprintf(stderr, "check failed: %s\n", what);
                ok = ok && c;
            };
            // No free block below the top, then a hole taken from the top:
            // everything allocated next moves down once the hole is freed.
            MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);
            MEM_fn_vDefragment();
            void* hole = MEM_fn_pvAlloc(64 * 1024);

            static int s_outside = 0;  // not in the heap: never translated
            char* a = static_cast<char*>(MEM_fn_pvAlloc(32));
            char* b = static_cast<char*>(MEM_fn_pvAlloc(32));
            g_pList = GEO_fn_pNewPointerList();
            WOR_fn_ulPushPointer(g_pList, a);
            WOR_fn_ulPushPointer(g_pList, b + 1);  // a removed entry whose value lies in the moved range
            WOR_fn_ulPushPointer(g_pList, &s_outside);
            WOR_fn_ulPushPointer(g_pList, b);
            char* oldList = reinterpret_cast<char*>(g_pList);
            char* oldData = reinterpret_cast<char*>(g_pList->m_ppvData);

            MEM_fn_vFree(hole);
            MEM_fn_vSetRelocationCallbacks(nullptr, RelocateAll, nullptr);
            MEM_fn_vDefragment();

            const ptrdiff_t shift = oldList - reinterpret_cast<char*>(g_pList);
            check(shift >= 64 * 1024, "the list moved");
            check(reinterpret_cast<char*>(g_pList->m_ppvData) == oldData - shift, "data pointer translated");
            check(g_pList->m_ppvData[0] == a - shift, "live entry translated");
            check(g_pList->m_ppvData[1] == b + 1, "hole untouched");
            check(g_pList->m_ppvData[2] == &s_outside, "outside pointer untouched");
            check(g_pList->m_ppvData[3] == b - shift, "last live entry translated");
            check(g_pList->m_ulCount == 4 && g_pList->m_fGrowthFactor == 2.0f, "fields kept");

            MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
