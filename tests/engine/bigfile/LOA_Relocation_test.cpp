// The loader context's relocation step under a real heap compaction: after
// it, loaded records are found again by key and by address, a queued request
// delivers into its moved holder and an open group runs with its translated
// argument.
//
// A compaction moves every block of the process's engine heap, so the run
// happens in a child process that exits 0 when every check passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/MEMory/MEM.h"
#include "engine/bigfile/AIO_ReadQueue.h"
#include "engine/bigfile/BIG_Bigfile.h"
#include "engine/bigfile/LOA_Loader.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

bool g_ok;
#define CHECK(cond)                                                              \
    do {                                                                         \
        if (!(cond)) {                                                           \
            std::fprintf(stderr, "check failed line %d: %s\n", __LINE__, #cond); \
            g_ok = false;                                                        \
        }                                                                        \
    } while (0)

constexpr uint16_t kType = 0x5000;

struct Record {
    uint16_t refs;
    uint32_t key;
};

void* LoadRecord(int32_t entry, uintptr_t, uintptr_t, uintptr_t) {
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
    CHECK(h == g_holder);
    ++h->groupRuns;
}

void RelocateAll(uint32_t) {
    LOA_fn_vRelocate();
    MEM_fn_vRelocate(g_holder);
    if (MEM_fn_bBeginRelocation(g_holder)) MEM_fn_vRelocate(g_holder->loaded);
}

void CompactAndCheck(const std::string& path) {
    g_ok = true;
    MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);
    MEM_fn_vDefragment();
    void* hole = MEM_fn_pvAlloc(64 * 1024);  // everything after it moves down once it is freed

    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(kType, &LoadRecord);
    CHECK(BIG_fn_bOpenRead(path.c_str()) && BIG_fn_bReadDirectory());
    g_holder = static_cast<Holder*>(MEM_fn_pvAlloc(sizeof(Holder)));
    std::memset(g_holder, 0, sizeof(Holder));

    LOA_fn_bRequestLoad(0x100, LOA_k_AddReference, 0, reinterpret_cast<void**>(&g_holder->loaded));
    LOA_fn_vFlush();
    CHECK(g_holder->loaded && g_holder->loaded->refs == 1);
    // Queued, not yet issued: its result location lies in the holder.
    LOA_fn_vSetGroupCallback(2, &OnGroup, reinterpret_cast<uintptr_t>(g_holder), 0, 0, 0);
    CHECK(LOA_fn_bRequestLoad(0x200, 0, 0, &g_holder->pending));
    CHECK(!AIO_fn_bAnyReadInFlight());

    const void* oldHolder = g_holder;
    const void* oldRecord = g_holder->loaded;
    MEM_fn_vFree(hole);
    MEM_fn_vSetRelocationCallbacks(nullptr, &RelocateAll, nullptr);
    MEM_fn_vDefragment();
    MEM_fn_vSetRelocationCallbacks(nullptr, nullptr, nullptr);
    CHECK(g_holder != oldHolder);
    CHECK(g_holder->loaded != oldRecord);

    // Found again by key and by its new address.
    void* again = nullptr;
    CHECK(LOA_fn_bRequestLoad(0x100, LOA_k_AddReference, 0, &again));
    CHECK(again == g_holder->loaded);
    CHECK(g_holder->loaded->refs == 2 && g_holder->loaded->key == 0x100);
    CHECK(BIG_fn_lFindAddress(BIG_g_pstReader, g_holder->loaded) == BIG_fn_lFindKey(BIG_g_pstReader, 0x100));
    CHECK(BIG_fn_lFindAddress(BIG_g_pstReader, oldRecord) < 0 || oldRecord == g_holder->loaded);

    // The queued request and the open group carry on.
    CHECK(LOA_fn_bRequestLoad(0x101, 0, 0, &g_holder->joined));
    LOA_fn_vFlush();
    CHECK(g_holder->pending && static_cast<Record*>(g_holder->pending)->key == 0x200);
    CHECK(g_holder->joined && static_cast<Record*>(g_holder->joined)->key == 0x101);
    CHECK(g_holder->groupRuns == 1);

    LOA_fn_vDestroyContext();
    std::exit(g_ok ? 0 : 1);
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
        ::testing::TempDir() + "kolm-loa-relocation-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigbuild::writeFile(path, bigbuild::build(entries).bytes));
    EXPECT_EXIT(CompactAndCheck(path), ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

}  // namespace
