// The loader context's relocation step under a real heap compaction: after
// it, loaded records are found again by key and by address, a queued request
// delivers into its moved holder and an open group runs with its translated
// argument.
//
// A compaction moves every block of the process's engine heap, so the run
// happens in a child process that exits 0 when every check passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "engine/foundation/bigfile/detail/LOA_Loader.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

constexpr uint16_t kType = 0x5000;

struct Record {
    uint16_t refs;
    uint32_t key;
};

void* LoadRecord(int32_t entry, const LOA_st_LoadContext&) {
    auto* r = static_cast<Record*>(MEM_fn_pvAlloc(sizeof(Record)));
    r->refs = 0;
    r->key = BIG_g_pstReader->m_pstEntries[entry].m_ulKey;
    return r;
}

// A record of the test that holds what the loader hands over.
struct Holder {
    Record* loaded;
    void* pending;
    void* joined;
    uintptr_t groupArgument;
    int groupRuns;
};
Holder* g_holder;

void OnGroup(uintptr_t argument, uintptr_t, uintptr_t, uintptr_t) {
    auto* h = reinterpret_cast<Holder*>(argument);
    KIT_CHECK(h == g_holder);
    ++h->groupRuns;
}

void RelocateAll(uint32_t) {
    LOA_fn_vRelocate();
    MEM_fn_vRelocate(g_holder);
    if (MEM_fn_bBeginRelocation(g_holder)) MEM_fn_vRelocate(g_holder->loaded);
}

bool CompactAndCheck(const std::string& path) {
    void* hole = compactionkit::takeCompactionHole();

    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(kType, &LoadRecord);
    KIT_CHECK(BIG_fn_bOpenRead(path.c_str()) && BIG_fn_bReadDirectory());
    g_holder = static_cast<Holder*>(MEM_fn_pvAlloc(sizeof(Holder)));
    std::memset(g_holder, 0, sizeof(Holder));

    LOA_fn_bRequestLoad(0x100, LOA_k_AddReference, 0, reinterpret_cast<void**>(&g_holder->loaded));
    LOA_fn_vFlush();
    KIT_CHECK(g_holder->loaded && g_holder->loaded->refs == 1);
    // Queued, not yet issued: its result location lies in the holder.
    LOA_fn_vSetGroupCallback(2, &OnGroup, reinterpret_cast<uintptr_t>(g_holder), 0, 0, 0);
    KIT_CHECK(LOA_fn_bRequestLoad(0x200, 0, 0, &g_holder->pending));
    KIT_CHECK(!AIO_fn_bAnyReadInFlight());

    const void* oldHolder = g_holder;
    const void* oldRecord = g_holder->loaded;
    compactionkit::compactThroughHole(hole, &RelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;
    KIT_CHECK(g_holder != oldHolder);
    KIT_CHECK(g_holder->loaded != oldRecord);

    // Found again by key and by its new address.
    void* again = nullptr;
    KIT_CHECK(LOA_fn_bRequestLoad(0x100, LOA_k_AddReference, 0, &again));
    KIT_CHECK(again == g_holder->loaded);
    KIT_CHECK(g_holder->loaded->refs == 2 && g_holder->loaded->key == 0x100);
    KIT_CHECK(BIG_fn_lFindAddress(BIG_g_pstReader, g_holder->loaded) == BIG_fn_lFindKey(BIG_g_pstReader, 0x100));
    KIT_CHECK(BIG_fn_lFindAddress(BIG_g_pstReader, oldRecord) < 0 || oldRecord == g_holder->loaded);

    // The queued request and the open group carry on.
    KIT_CHECK(LOA_fn_bRequestLoad(0x101, 0, 0, &g_holder->joined));
    LOA_fn_vFlush();
    KIT_CHECK(g_holder->pending && static_cast<Record*>(g_holder->pending)->key == 0x200);
    KIT_CHECK(g_holder->joined && static_cast<Record*>(g_holder->joined)->key == 0x101);
    KIT_CHECK(g_holder->groupRuns == 1);

    LOA_fn_vDestroyContext();
    return compactionkit::checksHeld();
}

TEST(LoaderRelocation, TheContextSurvivesAHeapCompaction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<bigbuild::Entry> entries;
    for (uint32_t key : {0x100u, 0x101u, 0x200u}) {
        bigbuild::Entry e;
        e.key = key;
        e.type = kType;
        e.payload = {1, 2, 3, 4};
        if (key == 0x200) e.gapBefore = 2 * 1024 * 1024;
        entries.push_back(e);
    }
    const std::string path =
        kit::ScratchPath("loa-relocation.big");
    ASSERT_TRUE(bigbuild::writeFile(path, bigbuild::build(entries).bytes));
    KIT_EXPECT_PASSES_IN_CHILD([&] { return CompactAndCheck(path); });
    std::remove(path.c_str());
}

}  // namespace
