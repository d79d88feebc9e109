// The pointer list's relocation step, run by a real heap compaction in a
// child process (a compaction moves every block of the process's heap).
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/detail/GEO_PointerList.h"
#include "tests/kit/CompactionKit.h"

namespace {

GEO_st_PointerList* g_pList;

void RelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pList);
    GEO_fn_vRelocatePointerList(g_pList);
}

// Runs in the child.
bool CompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();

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

    compactionkit::compactThroughHole(hole, RelocateAll);

    const ptrdiff_t shift = oldList - reinterpret_cast<char*>(g_pList);
    KIT_CHECK(shift >= compactionkit::kCompactionHoleSize, "the list moved");
    KIT_CHECK(reinterpret_cast<char*>(g_pList->m_ppvData) == oldData - shift, "data pointer translated");
    KIT_CHECK(g_pList->m_ppvData[0] == a - shift, "live entry translated");
    KIT_CHECK(g_pList->m_ppvData[1] == b + 1, "hole untouched");
    KIT_CHECK(g_pList->m_ppvData[2] == &s_outside, "outside pointer untouched");
    KIT_CHECK(g_pList->m_ppvData[3] == b - shift, "last live entry translated");
    KIT_CHECK(g_pList->m_ulCount == 4 && g_pList->m_fGrowthFactor == 2.0f, "fields kept");

    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(PointerListRelocation, LiveEntriesAreTranslatedAndHolesLeftAlone) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
