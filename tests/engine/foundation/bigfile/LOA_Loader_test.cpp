// The loader over bigfiles built in the test: registrations, requests with
// reference counts, groups, links, failing reads, the time budget, flushing
// and the end of outside work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "engine/foundation/bigfile/detail/LOA_Loader.h"
#include "engine/foundation/bigfile/detail/LOA_Record.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/Kit.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

constexpr uint16_t kCounted = 0x5000;   // a reference-counted record
constexpr uint16_t kParent = 0x5001;    // requests the keys it refers to
constexpr uint16_t kClockStep = 0x5002; // building it takes 10 ms of the pass

// A record that begins with its 16-bit reference count.
struct Counted {
    uint16_t refs;
    uint32_t key;
    uint32_t payloadSize;
    uint32_t firstWord;
    Counted* children[4];
};

int g_builds = 0;

void* LoadCounted(int32_t entry, const LOA_st_LoadContext&) {
    ++g_builds;
    uint32_t size = 0;
    if (!BIG_fn_pvReadEntryWithKeys(entry, &size)) return nullptr;
    BIG_st_Reader* r = BIG_g_pstReader;
    auto* c = static_cast<Counted*>(MEM_fn_pvAlloc(sizeof(Counted)));
    std::memset(c, 0, sizeof(*c));
    c->key = r->m_pstEntries[entry].m_ulKey;
    c->payloadSize = r->m_ulRemaining;
    if (r->m_ulRemaining >= 4) std::memcpy(&c->firstWord, r->m_pucDataCursor, 4);
    return c;
}

void* LoadParent(int32_t entry, const LOA_st_LoadContext& roContext) {
    auto* c = static_cast<Counted*>(LoadCounted(entry, roContext));
    if (!c) return nullptr;
    BIG_st_Reader* r = BIG_g_pstReader;
    const uint32_t count = static_cast<uint32_t>((r->m_pucDataCursor - r->m_pucKeyCursor) / 4);
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        uint32_t key;
        std::memcpy(&key, r->m_pucKeyCursor + 4 * i, 4);
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, reinterpret_cast<void**>(&c->children[i]));
    }
    return c;
}

void* LoadClockStep(int32_t entry, const LOA_st_LoadContext& roContext) {
    kernel_testing::AdvanceClock(0.010);
    return LoadCounted(entry, roContext);
}

void* LoadOther(int32_t, const LOA_st_LoadContext&) {
    ++g_builds;
    static uint16_t marker = 0;
    return &marker;
}

// The owner's release: at 0 the record goes and the key loads again later.
void Release(Counted* c) {
    if (--c->refs == 0) {
        EXPECT_TRUE(LOA_fn_bForgetAddress(c, BIG_g_pstReader));
        MEM_fn_vFree(c);
    }
}

std::vector<uint8_t> Word(uint32_t w) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &w, 4);
    return b;
}

bigbuild::Entry Record(uint32_t key, uint16_t type = kCounted, std::vector<uint8_t> payload = {},
                       std::vector<uint32_t> keys = {}) {
    bigbuild::Entry e;
    e.key = key;
    e.type = type;
    e.payload = payload.empty() ? Word(key) : std::move(payload);
    e.keys = std::move(keys);
    return e;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        file_testing::ClearReadScripts();
        file_testing::ClearIssuedReads();
        g_builds = 0;
        LOA_fn_vCreateContext();
        ASSERT_NE(LOA_g_pstLoader, nullptr);
        EXPECT_EQ(LOA_fn_lRegisterLoader(kCounted, &LoadCounted), 0);
        EXPECT_EQ(LOA_fn_lRegisterLoader(kParent, &LoadParent), 1);
        EXPECT_EQ(LOA_fn_lRegisterLoader(kClockStep, &LoadClockStep), 2);
        EXPECT_EQ(LOA_fn_lRegisterLoader(LOA_k_TypeTexture, &LoadCounted), 3);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_path = ::testing::TempDir() + "kolm-loa-" + name + "-" + std::to_string(std::random_device{}()) + ".big";
    }

    void TearDown() override {
        LOA_fn_vDestroyContext();
        EXPECT_EQ(LOA_g_pstLoader, nullptr);
        EXPECT_EQ(AIO_g_pstReadQueue, nullptr);
        EXPECT_EQ(BIG_g_pstReader, nullptr);
        std::remove(m_path.c_str());
        file_testing::ClearReadScripts();
    }

    bool open(const std::vector<bigbuild::Entry>& entries, bigbuild::Form form = bigbuild::Form::Compact) {
        bigbuild::Options options;
        options.form = form;
        m_built = bigbuild::build(entries, options);
        return bigbuild::writeFile(m_path, m_built.bytes) && BIG_fn_bOpenRead(m_path.c_str()) &&
               BIG_fn_bReadDirectory();
    }

    // The clock step's data and a 200,000-byte texture's size word arrive in
    // one read, which also holds the texture's data (the small record after
    // it widens the read); a key 6 MB further on stays pending meanwhile.
    // Keys base + 0 (the step), + 1 (the texture), + 2 (the far key), + 3.
    bool openHeavyTextureBehindClockStep(uint32_t base) {
        bigbuild::Entry far = Record(base + 2);
        far.gapBefore = 6 * 1024 * 1024;
        if (!open({Record(base, kClockStep, std::vector<uint8_t>(500000, 3)),
                   Record(base + 1, LOA_k_TypeTexture, std::vector<uint8_t>(200000, 9)), Record(base + 3), far}))
            return false;
        AIO_g_pstReadQueue->m_ulHead = AIO_k_BlockSize;  // read forward from the start
        return true;
    }

    void* load(uint32_t key, uint16_t flags = 0) {
        void* record = reinterpret_cast<void*>(1);
        LOA_fn_bRequestLoad(key, flags, 0, &record);
        LOA_fn_vFlush();
        return record;
    }

    BIG_st_Entry& entryOf(uint32_t key) { return BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, key)]; }

    std::string m_path;
    bigbuild::Built m_built;
};

TEST_F(LoaderTest, FlagTwoCountsReferencesAndAReleasedRecordLoadsAgain) {
    ASSERT_TRUE(open({Record(0x100), Record(0x101)}));
    auto* a = static_cast<Counted*>(load(0x100, LOA_k_AddReference));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->key, 0x100u);
    EXPECT_EQ(a->firstWord, 0x100u);
    EXPECT_EQ(a->refs, 1);

    // Loaded: answered at once, nothing queued.
    void* b = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x100, LOA_k_AddReference, 0, &b));
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->refs, 2);
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    EXPECT_EQ(AIO_fn_ulQueuedReads(), 0u);
    // Without flag 2 the count stays.
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x100, 0, 0, &b));
    EXPECT_EQ(a->refs, 2);

    Release(a);
    EXPECT_EQ(entryOf(0x100).m_pvAddress, a);
    Release(a);
    EXPECT_EQ(entryOf(0x100).m_pvAddress, nullptr);
    EXPECT_EQ(g_builds, 1);
    auto* again = static_cast<Counted*>(load(0x100, LOA_k_AddReference));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->refs, 1);
    EXPECT_EQ(g_builds, 2);
    Release(again);
}

struct GroupRun {
    int runs = 0;
    uintptr_t args[4] = {};
    void* resultSeen = nullptr;
};

void OnGroup(uintptr_t a0, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
    auto* run = reinterpret_cast<GroupRun*>(a0);
    ++run->runs;
    run->args[0] = a0;
    run->args[1] = a1;
    run->args[2] = a2;
    run->args[3] = a3;
    run->resultSeen = *reinterpret_cast<void**>(a1);
}

TEST_F(LoaderTest, AGroupRunsOnceWhenItsLastRequestIsDone) {
    bigbuild::Entry far = Record(0x201);
    far.gapBefore = 1024 * 1024;  // not in the read that brought 0x200
    ASSERT_TRUE(open({Record(0x200), far}));
    ASSERT_NE(load(0x200), nullptr);

    GroupRun run;
    void* absent = reinterpret_cast<void*>(1);
    void* loaded = nullptr;
    void* read = nullptr;
    LOA_fn_vSetGroupCallback(3, &OnGroup, reinterpret_cast<uintptr_t>(&run), reinterpret_cast<uintptr_t>(&read), 5, 6);
    EXPECT_FALSE(LOA_fn_bRequestLoad(0xDEAD, 0, 0, &absent));
    EXPECT_EQ(absent, nullptr);
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x200, 0, 0, &loaded));
    EXPECT_NE(loaded, nullptr);
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x201, 0, 0, &read));
    EXPECT_EQ(run.runs, 0);
    EXPECT_EQ(LOA_g_pstLoader->m_pstCurrentGroup, nullptr);
    LOA_fn_vFlush();
    EXPECT_EQ(run.runs, 1);
    EXPECT_NE(run.resultSeen, nullptr);  // it ran after the third request delivered
    EXPECT_EQ(run.args[2], 5u);
    EXPECT_EQ(run.args[3], 6u);
    EXPECT_EQ(LOA_g_pstLoader->m_ulGroupCount, 0u);
    // A fourth request joins no group.
    ASSERT_NE(load(0x201), nullptr);
    EXPECT_EQ(run.runs, 1);
}

TEST_F(LoaderTest, GroupEdges) {
    ASSERT_TRUE(open({Record(0x210)}));
    // No request to wait for: the function runs at once.
    GroupRun now;
    void* unused = &unused;
    EXPECT_EQ(LOA_fn_pOpenLoadGroup(&OnGroup, reinterpret_cast<uintptr_t>(&now), 0,
                                    reinterpret_cast<uintptr_t>(&unused)),
              nullptr);
    EXPECT_EQ(now.runs, 1);
    // A group replaced before its requests came still runs.
    GroupRun first, second;
    void* r1 = nullptr;
    void* r2 = nullptr;
    ASSERT_NE(LOA_fn_pOpenLoadGroup(&OnGroup, reinterpret_cast<uintptr_t>(&first), 2, reinterpret_cast<uintptr_t>(&r1)),
              nullptr);
    LOA_fn_bRequestLoad(0x210, 0, 0, &r1);
    LOA_fn_vSetGroupCallback(1, &OnGroup, reinterpret_cast<uintptr_t>(&second), reinterpret_cast<uintptr_t>(&r2), 0, 0);
    LOA_fn_bRequestLoad(0x210, 0, 0, &r2);
    LOA_fn_vFlush();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1);
    EXPECT_NE(r1, nullptr);
    EXPECT_EQ(LOA_g_pstLoader->m_ulGroupCount, 0u);
}

TEST_F(LoaderTest, ALinkEntryDeliversTheRecordItNames) {
    ASSERT_TRUE(open({Record(0x300), bigbuild::linkEntry(0x301, 0x300), bigbuild::linkEntry(0x302, 0x301),
                      bigbuild::linkEntry(0x303, 0xBAD)}));
    kit::DbgCapture capture;
    auto* direct = static_cast<Counted*>(load(0x301, LOA_k_AddReference));
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->key, 0x300u);
    EXPECT_EQ(direct->refs, 1);
    auto* chained = static_cast<Counted*>(load(0x302, LOA_k_AddReference));
    EXPECT_EQ(chained, direct);
    EXPECT_EQ(direct->refs, 2);
    EXPECT_EQ(g_builds, 1);
    EXPECT_EQ(load(0x303), nullptr);  // names a key the bigfile does not hold
}

TEST_F(LoaderTest, ARequestAsATypeRefusesARecordOfAnotherType) {
    // 0x501 is a parent record; 0x502 links to it, 0x503 to a counted record.
    ASSERT_TRUE(open({Record(0x500), Record(0x501, kParent), bigbuild::linkEntry(0x502, 0x501),
                      bigbuild::linkEntry(0x503, 0x500)}));
    kit::DbgCapture capture;
    GroupRun run;
    auto* held = static_cast<Counted*>(load(0x501, LOA_k_AddReference));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(g_builds, 1);

    // Known at once from the directory, loaded or not: false, null, no
    // reference, nothing built, and the group still counts the request.
    void* loaded = reinterpret_cast<void*>(1);
    void* unloaded = reinterpret_cast<void*>(1);
    void* viaLinkWrong = reinterpret_cast<void*>(1);
    void* viaLinkRight = nullptr;
    LOA_fn_vSetGroupCallback(4, &OnGroup, reinterpret_cast<uintptr_t>(&run), reinterpret_cast<uintptr_t>(&viaLinkRight),
                             0, 0);
    EXPECT_FALSE(LOA_fn_bRequestLoadAs(0x501, kCounted, LOA_k_AddReference, 0, &loaded));
    EXPECT_FALSE(LOA_fn_bRequestLoadAs(0x500, kParent, LOA_k_AddReference, 0, &unloaded));
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(unloaded, nullptr);
    EXPECT_EQ(held->refs, 1);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key 00000501 is a record of type 0x5001, not of the type 0x5000"));
    // Through links the type is known once the link is followed.
    EXPECT_TRUE(LOA_fn_bRequestLoadAs(0x502, kCounted, LOA_k_AddReference, 0, &viaLinkWrong));
    EXPECT_TRUE(LOA_fn_bRequestLoadAs(0x503, kCounted, LOA_k_AddReference, 0, &viaLinkRight));
    LOA_fn_vFlush();
    EXPECT_EQ(run.runs, 1);
    EXPECT_EQ(viaLinkWrong, nullptr);
    EXPECT_EQ(held->refs, 1);
    auto* right = static_cast<Counted*>(viaLinkRight);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->key, 0x500u);
    EXPECT_EQ(right->refs, 1);
    EXPECT_EQ(g_builds, 2);   // the refused 0x500 was built only when asked as its own type
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    EXPECT_EQ(run.resultSeen, right);
    Release(right);
    Release(held);
}

TEST_F(LoaderTest, ALinkCycleGivesNullWithAMessage) {
    ASSERT_TRUE(open({bigbuild::linkEntry(0x400, 0x401), bigbuild::linkEntry(0x401, 0x400),
                      bigbuild::linkEntry(0x402, 0x402), Record(0x403)}));
    kit::DbgCapture capture;
    GroupRun run;
    void* result = reinterpret_cast<void*>(1);
    void* self = reinterpret_cast<void*>(1);
    LOA_fn_vSetGroupCallback(2, &OnGroup, reinterpret_cast<uintptr_t>(&run), reinterpret_cast<uintptr_t>(&result), 0, 0);
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x400, 0, 0, &result));
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x402, 0, 0, &self));
    LOA_fn_vFlush();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(run.runs, 1);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "cycle of links"));
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    EXPECT_NE(load(0x403), nullptr);
}

TEST_F(LoaderTest, AFailedReadFailsItsRequestsAndTheLoaderGoesOn) {
    // 0x501 is large, so that its data needs a read of its own after its size word.
    ASSERT_TRUE(open({Record(0x500), Record(0x501, kCounted, std::vector<uint8_t>(300000, 7)), Record(0x502),
                      Record(0x503, kCounted, std::vector<uint8_t>(10, 1))}));
    kit::DbgCapture capture;
    struct Case {
        const char* what;
        uint32_t key;
        uint32_t goodReadsFirst;  // reads that succeed before the failing ones
    } cases[] = {{"size read fails", 0x500, 0}, {"data read fails", 0x501, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture.clear();
        for (uint32_t i = 0; i < c.goodReadsFirst; ++i) file_testing::ScriptOverlappedRead({0, 0xFFFFFFFFu, 0});
        for (uint32_t i = 0; i < AIO_k_ReadAttempts; ++i)
            file_testing::ScriptOverlappedRead({1, 0xFFFFFFFFu, ERROR_READ_FAULT});
        GroupRun run;
        void* result = reinterpret_cast<void*>(1);
        LOA_fn_vSetGroupCallback(1, &OnGroup, reinterpret_cast<uintptr_t>(&run), reinterpret_cast<uintptr_t>(&result), 0, 0);
        EXPECT_TRUE(LOA_fn_bRequestLoad(c.key, LOA_k_AddReference, 0, &result));
        LOA_fn_vFlush();
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(run.runs, 1);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "could not be read"));
        EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
        EXPECT_EQ(entryOf(c.key).m_pvAddress, nullptr);
        file_testing::ClearReadScripts();
    }
    // Nothing is left behind: other keys load, and so does a failed one when asked again.
    auto* later = static_cast<Counted*>(load(0x503));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->payloadSize, 10u);
    auto* retried = static_cast<Counted*>(load(0x501));
    ASSERT_NE(retried, nullptr);
    EXPECT_EQ(retried->payloadSize, 300000u);
}

TEST_F(LoaderTest, TenThousandEntriesLoadThroughFlush) {
    std::vector<bigbuild::Entry> entries;
    for (uint32_t i = 0; i < 10000; ++i) entries.push_back(Record(0x10000 + i, kCounted, Word(i * 7)));
    ASSERT_TRUE(open(entries));
    std::vector<void*> results(10000, reinterpret_cast<void*>(1));
    GroupRun run;
    LOA_fn_vSetGroupCallback(10000, &OnGroup, reinterpret_cast<uintptr_t>(&run),
                             reinterpret_cast<uintptr_t>(&results[9999]), 0, 0);
    for (uint32_t i = 0; i < 10000; ++i) ASSERT_TRUE(LOA_fn_bRequestLoad(0x10000 + i, 0, 0, &results[i]));
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 10000u);
    LOA_fn_vFlush();
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    EXPECT_EQ(run.runs, 1);
    EXPECT_EQ(g_builds, 10000);
    for (uint32_t i = 0; i < 10000; ++i) {
        const auto* c = static_cast<const Counted*>(results[i]);
        ASSERT_NE(c, nullptr) << i;
        ASSERT_EQ(c->key, 0x10000 + i);
        ASSERT_EQ(c->firstWord, i * 7);
    }
    // The reads were gathered: far fewer than one per entry.
    EXPECT_LT(file_testing::IssuedReads().size(), 50u);
}

TEST_F(LoaderTest, AFullRequestPoolRefusesWithAMessage) {
    ASSERT_TRUE(open({Record(0xC00)}));
    std::vector<void*> results(LOA_k_RequestCount + 1, reinterpret_cast<void*>(1));
    for (uint32_t i = 0; i < LOA_k_RequestCount; ++i)
        ASSERT_TRUE(LOA_fn_bRequestLoad(0xC00, LOA_k_AddReference, 0, &results[i])) << i;
    kit::DbgCapture capture;
    EXPECT_FALSE(LOA_fn_bRequestLoad(0xC00, LOA_k_AddReference, 0, &results[LOA_k_RequestCount]));
    EXPECT_EQ(results[LOA_k_RequestCount], nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "requests pending"));
    LOA_fn_vFlush();
    EXPECT_EQ(g_builds, 1);
    ASSERT_NE(results[0], nullptr);
    for (uint32_t i = 0; i < LOA_k_RequestCount; ++i) ASSERT_EQ(results[i], results[0]) << i;
    EXPECT_EQ(static_cast<Counted*>(results[0])->refs, LOA_k_RequestCount & 0xFFFF);
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
}

TEST_F(LoaderTest, AHandlerRequestsTheKeysItRefersTo) {
    ASSERT_TRUE(open({Record(0x600, kParent, {}, {0x601, 0x602}), Record(0x601), Record(0x602)}));
    auto* parent = static_cast<Counted*>(load(0x600, LOA_k_AddReference));
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(parent->children[0], nullptr);
    ASSERT_NE(parent->children[1], nullptr);
    EXPECT_EQ(parent->children[0]->key, 0x601u);
    EXPECT_EQ(parent->children[1]->key, 0x602u);
    EXPECT_EQ(parent->children[0]->refs, 1);
    EXPECT_EQ(LOA_g_pstLoader->m_ulReadyCount, 0u);
}

TEST_F(LoaderTest, RegistrationsKeepTheirOrderAndTheFirstHandlerWins) {
    // 0x5000 is registered; a second registration gets a new position but
    // lookups still find the first handler.
    EXPECT_EQ(LOA_fn_lRegisterLoader(kCounted, &LoadOther), 4);
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, kCounted), &LoadCounted);
    EXPECT_EQ(LOA_fn_pfnFindLoader(LOA_g_pstLoader, 0x7777), nullptr);
    kit::DbgCapture capture;
    EXPECT_EQ(LOA_fn_lRegisterLoader(0, &LoadOther), -1);
    // Eight types of one bucket fill it; the ninth is refused.
    std::vector<uint16_t> sameBucket;
    const uint32_t bucket = ((0x7005u >> 4) & 0x3E) ^ (0x7005u & 0x1F);  // no type of the fixture in it
    for (uint32_t t = 0x7005; sameBucket.size() < 9 && t < 0xFFFF; ++t)
        if ((((t >> 4) & 0x3E) ^ (t & 0x1F)) == bucket) sameBucket.push_back(static_cast<uint16_t>(t));
    ASSERT_EQ(sameBucket.size(), 9u);
    for (int i = 0; i < 8; ++i) EXPECT_GE(LOA_fn_lRegisterLoader(sameBucket[i], &LoadOther), 0);
    EXPECT_EQ(LOA_fn_lRegisterLoader(sameBucket[8], &LoadOther), -1);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "full"));

    // The long directory keeps only registered types, each with its position.
    bigbuild::Entry unregistered = Record(0x701, 0x7777);
    ASSERT_TRUE(open({Record(0x700), unregistered, Record(0x702, kParent)}, bigbuild::Form::Long));
    EXPECT_LT(BIG_fn_lFindKey(BIG_g_pstReader, 0x701), 0);
    EXPECT_EQ(entryOf(0x700).m_ucTypeIndex, 0);
    EXPECT_EQ(entryOf(0x702).m_ucTypeIndex, 1);
    EXPECT_FALSE(LOA_fn_bRequestLoad(0x701, 0, 0, nullptr));
    EXPECT_FALSE(LOA_fn_bRequestLoad(BIG_k_NoKey, 0, 0, nullptr));
}

int g_afterLoads = 0;
void OnAfterLoad(void* record, int32_t, uintptr_t user) {
    ++g_afterLoads;
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(user, 42u);
}

TEST_F(LoaderTest, AnAfterLoadHandlerSeesEveryDelivery) {
    g_afterLoads = 0;
    LOA_fn_vRegisterAfterLoad(kCounted, &OnAfterLoad);
    ASSERT_TRUE(open({Record(0x800)}));
    void* first = nullptr;
    LOA_fn_bRequestLoad(0x800, 0, 42, &first);
    LOA_fn_vFlush();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_afterLoads, 1);
    // Already loaded: handed over in the next pass, through the handler.
    void* second = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x800, 0, 42, &second));
    EXPECT_EQ(second, nullptr);
    LOA_fn_vProcessRequests(LOA_g_pstLoader, true);
    EXPECT_EQ(second, first);
    EXPECT_EQ(g_afterLoads, 2);
}

TEST_F(LoaderTest, AHeavyTexturePastTheBudgetIsBuiltInALaterPass) {
    kernel_testing::FakeClockScope clock;
    TIM_fn_vInitModule();
    // The texture is completed in the pass in which building the clock step
    // took 10 ms; the far key still pending keeps the budget in force at the
    // end of that pass.
    ASSERT_TRUE(openHeavyTextureBehindClockStep(0x900));
    void* step = nullptr;
    void* texture = reinterpret_cast<void*>(1);
    void* after = nullptr;
    void* farRecord = nullptr;
    LOA_fn_bRequestLoad(0x900, 0, 0, &step);
    LOA_fn_bRequestLoad(0x901, 0, 0, &texture);
    LOA_fn_bRequestLoad(0x903, 0, 0, &after);
    LOA_fn_bRequestLoad(0x902, 0, 0, &farRecord);
    for (int i = 0; i < 100000 && !step; ++i) {
        LOA_fn_vProcessRequests(LOA_g_pstLoader, true);
        std::this_thread::yield();
    }
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(texture, reinterpret_cast<void*>(1)) << "not built in the pass that went over budget";
    ASSERT_EQ(LOA_g_pstLoader->m_stDeferred.m_ulCount, 1u);
    EXPECT_GT(LOA_g_pstLoader->m_ulDeferredBytes, 200000u);
    EXPECT_EQ(farRecord, nullptr);
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 1u);

    // A second request before it is built waits for the same record.
    void* again = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0x901, LOA_k_AddReference, 0, &again));
    LOA_fn_vFlush();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(again, texture);
    EXPECT_EQ(static_cast<Counted*>(texture)->refs, 1);
    EXPECT_EQ(static_cast<Counted*>(texture)->payloadSize, 200000u);
    EXPECT_EQ(LOA_g_pstLoader->m_stDeferred.m_ulCount, 0u);
    EXPECT_EQ(LOA_g_pstLoader->m_ulDeferredBytes, 0u);
    EXPECT_NE(farRecord, nullptr);
    TIM_fn_vCloseModule();
}

// ---- Owners and withdrawal -------------------------------------------------------------------

// A record that requests the keys it refers to into itself, then finds it
// cannot be built (its first word 0xBAD): it takes its requests back and
// goes, as a record reader does with a section that proves bad.
void* LoadGivingUp(int32_t entry, const LOA_st_LoadContext& roContext) {
    const LOA_st_OwnerScope owner = LOA_fn_stBeginOwner();
    auto* c = static_cast<Counted*>(LoadParent(entry, roContext));
    LOA_fn_vEndOwner(owner);
    if (c && c->firstWord == 0xBAD) {
        EXPECT_EQ(LOA_fn_ulWithdrawOwner(owner.m_ulOwner), 2u);
        MEM_fn_vFree(c);
        return nullptr;
    }
    return c;
}

// Withdrawn before its size read was queued, while a read is in flight or
// once its data is in: the request delivers nothing, takes no reference and
// builds nothing, and the loader ends with nothing pending.
TEST_F(LoaderTest, AWithdrawnRequestDeliversNothingWhereverItStands) {
    // 0xA01 is large: its data needs a read of its own after its size word;
    // 0xA02 is far from both, so that no read already made holds it.
    bigbuild::Entry far = Record(0xA02);
    far.gapBefore = 1024 * 1024;
    ASSERT_TRUE(open({Record(0xA00), Record(0xA01, kCounted, std::vector<uint8_t>(300000, 7)), far}));
    void* const untouched = reinterpret_cast<void*>(1);
    bool sawReadInFlight = false;
    uint32_t withdrawals = 0;
    for (uint32_t passes = 0; passes < 64; ++passes) {
        SCOPED_TRACE(passes);
        void* slot = untouched;
        const LOA_st_OwnerScope owner = LOA_fn_stBeginOwner();
        ASSERT_TRUE(LOA_fn_bRequestLoad(0xA01, LOA_k_AddReference, 0, &slot));
        LOA_fn_vEndOwner(owner);
        for (uint32_t i = 0; i < passes && slot == untouched; ++i) LOA_fn_vProcessRequests(LOA_g_pstLoader, true);
        if (slot != untouched) break;   // it came before it could be withdrawn: the stages are all seen
        sawReadInFlight |= AIO_fn_bAnyReadInFlight();
        // A request of no owner, made meanwhile, is not the owner's.
        void* other = nullptr;
        LOA_fn_bRequestLoad(0xA00, 0, 0, &other);
        EXPECT_EQ(LOA_fn_ulWithdrawOwner(owner.m_ulOwner), 1u);
        EXPECT_EQ(LOA_fn_ulWithdrawOwner(owner.m_ulOwner), 0u);
        ++withdrawals;
        const int builds = g_builds;
        LOA_fn_vFlush();
        EXPECT_EQ(slot, untouched);
        EXPECT_EQ(entryOf(0xA01).m_pvAddress, nullptr);
        EXPECT_NE(other, nullptr);
        EXPECT_LE(g_builds, builds + 1);   // 0xA00 at most, never 0xA01
        EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
        EXPECT_EQ(LOA_g_pstLoader->m_ulReadyCount, 0u);
    }
    EXPECT_GE(withdrawals, 2u);
    EXPECT_TRUE(sawReadInFlight);

    // The same key asked for by an owner that withdraws and by one that does
    // not: the record comes once, with the one reference it was given.
    void* withdrawn = untouched;
    void* kept = nullptr;
    const LOA_st_OwnerScope owner = LOA_fn_stBeginOwner();
    LOA_fn_bRequestLoad(0xA02, LOA_k_AddReference, 0, &withdrawn);
    LOA_fn_vEndOwner(owner);
    LOA_fn_bRequestLoad(0xA02, LOA_k_AddReference, 0, &kept);
    EXPECT_EQ(LOA_fn_ulWithdrawOwner(owner.m_ulOwner), 1u);
    LOA_fn_vFlush();
    EXPECT_EQ(withdrawn, untouched);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(static_cast<Counted*>(kept)->refs, 1);
}

// A withdrawn group's function never runs, a group still taking requests is
// closed, scopes nest, and what another owner asked for still comes.
TEST_F(LoaderTest, WithdrawnGroupsNeverRunAndScopesNest) {
    ASSERT_TRUE(open({Record(0xB00), Record(0xB01), Record(0xB02)}));
    GroupRun whole, open, outer;
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    void* d = nullptr;
    const LOA_st_OwnerScope outerScope = LOA_fn_stBeginOwner();
    LOA_fn_vSetGroupCallback(1, &OnGroup, reinterpret_cast<uintptr_t>(&outer), reinterpret_cast<uintptr_t>(&a), 0, 0);
    LOA_fn_bRequestLoad(0xB00, 0, 0, &a);
    const LOA_st_OwnerScope inner = LOA_fn_stBeginOwner();
    EXPECT_NE(inner.m_ulOwner, outerScope.m_ulOwner);
    LOA_fn_vSetGroupCallback(1, &OnGroup, reinterpret_cast<uintptr_t>(&whole), reinterpret_cast<uintptr_t>(&b), 0, 0);
    LOA_fn_bRequestLoad(0xB01, 0, 0, &b);
    LOA_fn_vSetGroupCallback(3, &OnGroup, reinterpret_cast<uintptr_t>(&open), reinterpret_cast<uintptr_t>(&c), 0, 0);
    LOA_fn_bRequestLoad(0xB02, 0, 0, &c);   // the first of the three it waits for
    LOA_fn_vEndOwner(inner);
    EXPECT_EQ(LOA_g_pstLoader->m_ulCurrentOwner, outerScope.m_ulOwner);
    LOA_fn_vEndOwner(outerScope);
    EXPECT_EQ(LOA_g_pstLoader->m_ulCurrentOwner, 0u);

    EXPECT_EQ(LOA_fn_ulWithdrawOwner(inner.m_ulOwner), 4u);   // two requests, two groups
    EXPECT_EQ(LOA_g_pstLoader->m_pstCurrentGroup, nullptr);
    LOA_fn_bRequestLoad(0xB02, 0, 0, &d);   // joins no group
    LOA_fn_vFlush();
    EXPECT_EQ(whole.runs, 0);
    EXPECT_EQ(open.runs, 0);
    EXPECT_EQ(outer.runs, 1);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(LOA_g_pstLoader->m_ulGroupCount, 0u);
    EXPECT_EQ(LOA_fn_ulWithdrawOwner(0), 0u);
}

// A handler that gives up after requesting into its own record: the record
// is freed in the handler, and the requests, still waiting for their reads,
// never write into it (the sanitizer tree would see it).
TEST_F(LoaderTest, AHandlerThatGivesUpTakesItsRequestsBack) {
    constexpr uint16_t kGivingUp = 0x5003;
    ASSERT_GE(LOA_fn_lRegisterLoader(kGivingUp, &LoadGivingUp), 0);
    ASSERT_TRUE(open({Record(0xC00, kGivingUp, Word(0xBAD), {0xC02, 0xC03}),
                      Record(0xC01, kGivingUp, Word(0x600D), {0xC02, 0xC03}), Record(0xC02), Record(0xC03)}));
    EXPECT_EQ(load(0xC00, LOA_k_AddReference), nullptr);
    EXPECT_EQ(entryOf(0xC02).m_pvAddress, nullptr);
    EXPECT_EQ(entryOf(0xC03).m_pvAddress, nullptr);
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    auto* good = static_cast<Counted*>(load(0xC01, LOA_k_AddReference));
    ASSERT_NE(good, nullptr);
    ASSERT_NE(good->children[1], nullptr);
    EXPECT_EQ(good->children[0]->refs, 1);
    EXPECT_EQ(good->children[1]->key, 0xC03u);
}

// A record built at once while an owner reads (its bytes were in a read
// already made) asks for its own keys: those requests are not the owner's.
TEST_F(LoaderTest, ARecordBuiltWhileAnOwnerReadsKeepsItsOwnRequests) {
    bigbuild::Entry far = Record(0xE02);
    far.gapBefore = 1024 * 1024;
    ASSERT_TRUE(open({Record(0xE00), Record(0xE01, kParent, {}, {0xE02}), far}));
    ASSERT_NE(load(0xE00), nullptr);
    void* parent = nullptr;
    const LOA_st_OwnerScope owner = LOA_fn_stBeginOwner();
    LOA_fn_bRequestLoad(0xE01, 0, 0, &parent);
    LOA_fn_vEndOwner(owner);
    ASSERT_NE(parent, nullptr) << "built at once, from the read that brought 0xE00";
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 1u);   // the parent's request for 0xE02
    EXPECT_EQ(LOA_fn_ulWithdrawOwner(owner.m_ulOwner), 0u);
    LOA_fn_vFlush();
    ASSERT_NE(static_cast<Counted*>(parent)->children[0], nullptr);
    EXPECT_EQ(static_cast<Counted*>(parent)->children[0]->key, 0xE02u);
}

// A heavy record put off to a later pass is still built there for the
// requests parked behind it, but delivers nowhere for a withdrawn owner.
TEST_F(LoaderTest, AWithdrawnRecordPutOffToALaterPassDeliversNowhere) {
    kernel_testing::FakeClockScope clock;
    TIM_fn_vInitModule();
    ASSERT_TRUE(openHeavyTextureBehindClockStep(0xD00));
    void* const untouched = reinterpret_cast<void*>(1);
    void* step = nullptr;
    void* texture = untouched;
    void* after = nullptr;
    void* farRecord = nullptr;
    LOA_fn_bRequestLoad(0xD00, 0, 0, &step);
    const LOA_st_OwnerScope owner = LOA_fn_stBeginOwner();
    LOA_fn_bRequestLoad(0xD01, LOA_k_AddReference, 0, &texture);
    LOA_fn_vEndOwner(owner);
    LOA_fn_bRequestLoad(0xD03, 0, 0, &after);
    LOA_fn_bRequestLoad(0xD02, 0, 0, &farRecord);
    for (int i = 0; i < 100000 && !step; ++i) {
        LOA_fn_vProcessRequests(LOA_g_pstLoader, true);
        std::this_thread::yield();
    }
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(LOA_g_pstLoader->m_stDeferred.m_ulCount, 1u);
    void* parked = nullptr;
    EXPECT_TRUE(LOA_fn_bRequestLoad(0xD01, LOA_k_AddReference, 0, &parked));
    EXPECT_EQ(LOA_fn_ulWithdrawOwner(owner.m_ulOwner), 1u);
    LOA_fn_vFlush();
    EXPECT_EQ(texture, untouched);
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(static_cast<Counted*>(parked)->refs, 1);
    EXPECT_EQ(LOA_g_pstLoader->m_stDeferred.m_ulCount, 0u);
    TIM_fn_vCloseModule();
}

// ---- Hooks and outside work ----------------------------------------------------------------

std::atomic<int> g_finished{0};
std::thread::id g_finishedOn;
std::thread g_soundThread;
int g_jobsToStart = 0;

void OnFinished() {
    ++g_finished;
    g_finishedOn = std::this_thread::get_id();
}

int32_t StartSoundJob() {
    if (g_jobsToStart == 0) return 0;
    g_jobsToStart = 0;
    g_soundThread = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        LOA_fn_vEndExternalWork();
    });
    return 1;
}

TEST_F(LoaderTest, FinishedHooksWaitForOutsideWorkAndRunOnTheMainThread) {
    g_finished = 0;
    LOA_fn_vAddFinishedHook(&OnFinished);
    LOA_fn_vAddEndOfLoadCallback(&OnFinished);  // already there: added once
    LOA_fn_vAddPendingWorkHook(&StartSoundJob);
    ASSERT_TRUE(open({Record(0xA00), Record(0xA01)}));

    // No outside work: the hook runs when the batch ends.
    ASSERT_NE(load(0xA00), nullptr);
    EXPECT_EQ(g_finished, 1);

    g_jobsToStart = 1;
    ASSERT_NE(load(0xA01), nullptr);  // flush waits for the sound thread's job
    g_soundThread.join();
    EXPECT_EQ(g_finished, 2);
    EXPECT_EQ(g_finishedOn, std::this_thread::get_id());
    EXPECT_FALSE(LOA_fn_bBusy());

    kit::DbgCapture capture;
    LOA_fn_vEndExternalWork();  // one end too many is refused
    EXPECT_TRUE(capture.contains(DBG_k_Error, "never announced"));
    EXPECT_EQ(LOA_g_pstLoader->m_lOutstandingWork.load(), 0);
}

// A group function that asks for a key whose read cannot be queued.
void RequestEntryWithoutData(uintptr_t key, uintptr_t result, uintptr_t, uintptr_t) {
    EXPECT_FALSE(LOA_fn_bRequestLoad(static_cast<uint32_t>(key), 0, 0, reinterpret_cast<void**>(result)));
}

TEST_F(LoaderTest, ARequestWhoseReadCannotBeQueuedEndsNoBatch) {
    g_finished = 0;
    LOA_fn_vAddFinishedHook(&OnFinished);
    bigbuild::Entry empty = Record(0xA10);
    empty.noData = true;
    ASSERT_TRUE(open({empty, Record(0xA11), Record(0xA12)}));

    // Alone: refused like an absent key, with no finished hooks, while its
    // group still counts it.
    GroupRun run;
    void* refused = reinterpret_cast<void*>(1);
    LOA_fn_vSetGroupCallback(1, &OnGroup, reinterpret_cast<uintptr_t>(&run), reinterpret_cast<uintptr_t>(&refused), 0, 0);
    EXPECT_FALSE(LOA_fn_bRequestLoad(0xA10, LOA_k_AddReference, 0, &refused));
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(run.runs, 1);
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
    EXPECT_EQ(g_finished, 0);

    // Beside a pending request: the batch ends once, when that one is done.
    void* pending = nullptr;
    ASSERT_TRUE(LOA_fn_bRequestLoad(0xA11, 0, 0, &pending));
    EXPECT_FALSE(LOA_fn_bRequestLoad(0xA10, 0, 0, nullptr));
    EXPECT_EQ(g_finished, 0) << "a request is still pending";
    LOA_fn_vFlush();
    EXPECT_NE(pending, nullptr);
    EXPECT_EQ(g_finished, 1);

    // Made by a group function that the batch's last delivery runs: the
    // hooks still run once, after that delivery.
    void* last = nullptr;
    void* fromGroup = reinterpret_cast<void*>(1);
    LOA_fn_vSetGroupCallback(1, &RequestEntryWithoutData, 0xA10, reinterpret_cast<uintptr_t>(&fromGroup), 0, 0);
    ASSERT_TRUE(LOA_fn_bRequestLoad(0xA12, 0, 0, &last));
    LOA_fn_vFlush();
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(fromGroup, nullptr);
    EXPECT_EQ(g_finished, 2);
    EXPECT_FALSE(LOA_fn_bBusy());
}

// An entry the directory marks as holding no data is refused as an absent
// key is, and named as one is: once, with its key and type, whether it is
// asked for directly or reached through a link. Nothing is built for it.
TEST_F(LoaderTest, AnEntryWithoutDataIsNamedOnce) {
    bigbuild::Entry empty = Record(0xA20);
    empty.noData = true;
    bigbuild::Entry untyped = Record(0xA23, bigbuild::kNoType);
    untyped.noData = true;
    ASSERT_TRUE(open({empty, bigbuild::linkEntry(0xA21, 0xA20), Record(0xA22), untyped}));
    kit::DbgCapture capture;
    EXPECT_EQ(load(0xA21), nullptr);  // through the link first
    EXPECT_EQ(load(0xA20), nullptr);
    EXPECT_EQ(load(0xA20), nullptr);
    void* asked = reinterpret_cast<void*>(1);
    EXPECT_FALSE(LOA_fn_bRequestLoadAs(0xA23, kCounted, 0, 0, &asked));
    EXPECT_EQ(asked, nullptr);
    EXPECT_EQ(g_builds, 0);
    EXPECT_NE(load(0xA22), nullptr);
    const std::vector<std::string> lines = capture.lines(DBG_k_Error);
    ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
    EXPECT_NE(lines[0].find("Loader: key 00000A20 (a record of type 0x5000) has no data in the bigfile"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("Loader: key 00000A23 (a record of type 0x5000) has no data in the bigfile"),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(LOA_g_pstLoader->m_ulPendingCount, 0u);
}

TEST_F(LoaderTest, TheAlternativesTableLoadsThroughTheLoader) {
    ASSERT_GE(LOA_fn_lRegisterLoader(BIG_k_WordListType, &BIG_fn_pvLoadWordList), 0);
    bigbuild::Entry copies = Record(0xB00);
    copies.copies = 3;
    ASSERT_TRUE(open({copies, Record(0xB01)}));
    LOA_fn_vLoadAlternatives();
    ASSERT_NE(BIG_g_pstAlternatives, nullptr);
    EXPECT_EQ(BIG_g_pstAlternatives->m_ulCount, 3u);
    auto* c = static_cast<Counted*>(load(0xB00));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->firstWord, 0xB00u);
}

// A record of another type under the table's key is no word list: nothing is
// built for it and the bigfile goes on without alternatives.
TEST_F(LoaderTest, AnAlternativesKeyOfAnotherTypeGivesNoTable) {
    ASSERT_GE(LOA_fn_lRegisterLoader(BIG_k_WordListType, &BIG_fn_pvLoadWordList), 0);
    ASSERT_TRUE(open({Record(BIG_k_AlternativesKey), Record(0xB01)}));
    kit::DbgCapture capture;
    LOA_fn_vLoadAlternatives();
    // The empty table of the open stays.
    ASSERT_NE(BIG_g_pstAlternatives, nullptr);
    EXPECT_EQ(BIG_g_pstAlternatives->m_ulCount, 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type 0x12B0"));
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, BIG_k_AlternativesKey)].m_pvAddress,
              nullptr);
    auto* c = static_cast<Counted*>(load(0xB01));
    ASSERT_NE(c, nullptr) << "the other records still load";
    EXPECT_EQ(c->firstWord, 0xB01u);
}

// A record type that reads one word and one key through the record's
// readers and says how far it came; one whose reader gives up without a
// word; one that builds nothing on purpose.
constexpr uint16_t kWordAndKey = 0x5010;
constexpr uint16_t kGivesUp = 0x5011;
constexpr uint16_t kFillsAnother = 0x5012;

uint16_t g_wordAndKey = 0;

void* LoadWordAndKey(int32_t entry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, kWordAndKey, "word and key");
    const uint32_t word = record.data().u32();
    const uint32_t key = record.keys().u32();
    if (!record.ok() || !record.data().ok() || !record.keys().ok()) {
        DBG_fn_vError("word and key: cut short\n");
        return nullptr;
    }
    (void)word;
    (void)key;
    LOA_fn_vRecordRead(record);
    return &g_wordAndKey;
}

void* LoadGivesUp(int32_t, const LOA_st_LoadContext&) { return nullptr; }

void* LoadFillsAnother(int32_t, const LOA_st_LoadContext&) {
    LOA_fn_vNothingToBuild();
    return nullptr;
}

// A record's reader says how far it read; the loader names a record built
// with keys or payload bytes left over (a key count one too high takes the
// first payload word for a key), and one whose reader built nothing without
// saying why. The record as written, and one built from nothing on purpose,
// stay quiet.
TEST_F(LoaderTest, ARecordThatDoesNotReadAsWrittenIsNamed) {
    ASSERT_GE(LOA_fn_lRegisterLoader(kWordAndKey, &LoadWordAndKey), 0);
    ASSERT_GE(LOA_fn_lRegisterLoader(kGivesUp, &LoadGivesUp), 0);
    ASSERT_GE(LOA_fn_lRegisterLoader(kFillsAnother, &LoadFillsAnother), 0);
    std::vector<uint8_t> twoWords = Word(7);
    twoWords.push_back(1);  // a byte past what the type holds
    struct Case {
        uint32_t key;
        uint16_t type;
        std::vector<uint8_t> payload;
        std::vector<uint32_t> keys;
        bool built;
        const char* message;  // null: nothing said
    };
    const Case cases[] = {
        {0xC00, kWordAndKey, Word(7), {0xC01}, true, nullptr},
        // The key count one too high: the payload word is read as a key.
        {0xC02, kWordAndKey, Word(0), {0xC01, 7}, true,
         "key 00000C02 (type 0x5010): the record does not read as it was written: 0 payload bytes and 1 keys are "
         "left unread"},
        {0xC03, kWordAndKey, twoWords, {0xC01}, true,
         "key 00000C03 (type 0x5010): the record does not read as it was written: 1 payload bytes and 0 keys are "
         "left unread"},
        // Cut short: the reader says so itself, and only that is said.
        {0xC04, kWordAndKey, {1, 2}, {0xC01}, false, "key 00000C04 (type 0x5010): word and key: cut short"},
        {0xC05, kGivesUp, Word(7), {}, false,
         "key 00000C05 (type 0x5011): its reader built nothing from it and did not say why"},
        {0xC06, kFillsAnother, Word(7), {}, false, nullptr},
    };
    std::vector<bigbuild::Entry> entries;
    for (const Case& c : cases) entries.push_back(Record(c.key, c.type, c.payload, c.keys));
    ASSERT_TRUE(open(entries));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        kit::DbgCapture capture;
        EXPECT_EQ(load(c.key) != nullptr, c.built);
        const std::vector<std::string> lines = capture.lines(DBG_k_Error);
        if (!c.message) {
            EXPECT_TRUE(lines.empty()) << lines[0];
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        // Said once: asked again, the record is not named again.
        if (!c.built) {
            kit::DbgCapture again;
            EXPECT_EQ(load(c.key), nullptr);
            EXPECT_TRUE(again.lines(DBG_k_Error).empty()) << again.lines(DBG_k_Error)[0];
        }
    }
}

}  // namespace
