// Render sorting: the three radix sorts against a stable reference sort,
// the render queues' keys and sorts, the effect key, paired arrays, the
// box-on-screen test, the general inverse and the four-lane comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/rendering/driver/detail/GDRV_RenderSort.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"

namespace {

// A record with its 32-bit key where the plain and inverse sorts read it.
struct SortRec {
    uint8_t head[GDRV_C_SortKeyOffset];
    uint32_t key;
    uint32_t order;
};

struct SortArray {
    BAS_st_Array<void*> a{};
    ~SortArray() { BAS_fn_vFreeArray(&a); }
    void set(const std::vector<void*>& items) {
        BAS_fn_vSetCount(&a, 0);
        for (void* p : items) BAS_fn_ulPushValue(&a, &p);
    }
    std::vector<void*> get() const {
        return std::vector<void*>(BAS_fn_pGetData(&a), BAS_fn_pGetData(&a) + BAS_fn_ulGetCount(&a));
    }
};

uint32_t sort_ulFloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

TEST(RenderSort, RadixSortsMatchAStableSortOnRandomKeys) {
    enum Kind { Plain, Inverse, Indirect };
    for (Kind kind : {Plain, Inverse, Indirect}) {
        for (uint32_t count : {0u, 1u, 2u, 17u, 1000u, 5000u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " count " << count);
            std::vector<SortRec> recs(count);
            std::vector<GDRV_st_SortKeyObject> objects(count);
            std::vector<uint32_t> keys(count);
            std::vector<GDRV_st_IndirectSortRecord> indirect(count);
            std::uniform_int_distribution<uint32_t> any;
            std::uniform_int_distribution<int> small(0, 5);
            std::vector<void*> items;
            for (uint32_t i = 0; i < count; ++i) {
                // Few distinct keys half the time, so that stability shows.
                uint32_t key = (i & 1) ? any(kit::rng()) : uint32_t(small(kit::rng())) << (8 * (i % 4));
                if (kind == Inverse) key = sort_ulFloatBits(float(small(kit::rng())) - 1.0f + float(i % 3) * 0.25f);
                recs[i].key = key;
                recs[i].order = i;
                keys[i] = key;
                objects[i] = {uint8_t(i % 7 ? 1 : 0), &keys[i]};
                indirect[i] = {i, &objects[i]};
                items.push_back(kind == Indirect ? static_cast<void*>(&indirect[i]) : static_cast<void*>(&recs[i]));
            }
            auto key = kind == Plain ? GDRV_fn_ulPlainSortKey
                                     : (kind == Inverse ? GDRV_fn_ulInverseSortKey : GDRV_fn_ulIndirectSortKey);
            std::vector<void*> expected = items;
            std::stable_sort(expected.begin(), expected.end(), [&](void* x, void* y) { return key(x) < key(y); });
            SortArray array;
            array.set(items);
            if (kind == Plain) GDRV_fn_vRadixSortArray(&array.a);
            else if (kind == Inverse) GDRV_fn_vRadixSortByInverse(&array.a);
            else GDRV_fn_vRadixSortByIndirectKey(&array.a);
            EXPECT_TRUE(array.get() == expected);
        }
    }
    GDRV_fn_vFreeRadixScratch();
}

TEST(RenderSort, KeysSharingBytesStillSortStably) {
    // Bytes every key shares leave their pass with nothing to do; an odd
    // number of working passes leaves the order in the scratch first.
    struct Case {
        const char* what;
        uint32_t mask, base;   // key = base | (random & mask)
    } cases[] = {
        {"all keys equal", 0, 0x12345678},
        {"low byte only", 0xFF, 0x7F000000},
        {"third byte only", 0x00FF0000, 0x01},
        {"low and high bytes", 0xFF0000FF, 0x00ABCD00},
        {"three low bytes", 0x00FFFFFF, 0},
    };
    std::uniform_int_distribution<uint32_t> any;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SortRec> recs(300);
        std::vector<void*> items;
        for (uint32_t i = 0; i < recs.size(); ++i) {
            recs[i].key = c.base | (any(kit::rng()) & c.mask & 0xF0F0F0F3u);   // few values: ties show
            recs[i].order = i;
            items.push_back(&recs[i]);
        }
        std::vector<void*> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [](void* x, void* y) {
            return static_cast<SortRec*>(x)->key < static_cast<SortRec*>(y)->key;
        });
        SortArray array;
        array.set(items);
        GDRV_fn_vRadixSortArray(&array.a);
        EXPECT_TRUE(array.get() == expected);
    }
    GDRV_fn_vFreeRadixScratch();
}

TEST(RenderSort, KeysOfTheExamples) {
    SortRec r[3] = {};
    r[0].key = 0x200;
    r[1].key = 0x100;
    r[2].key = 0x200;
    SortArray array;
    array.set({&r[0], &r[1], &r[2]});
    GDRV_fn_vRadixSortArray(&array.a);
    EXPECT_TRUE(array.get() == (std::vector<void*>{&r[1], &r[0], &r[2]}));

    SortRec d[4] = {};
    const float distances[4] = {2.0f, 0.0f, 8.0f, -1.0f};
    for (int i = 0; i < 4; ++i) d[i].key = sort_ulFloatBits(distances[i]);
    array.set({&d[0], &d[1], &d[2], &d[3]});
    GDRV_fn_vRadixSortByInverse(&array.a);
    EXPECT_TRUE(array.get() == (std::vector<void*>{&d[2], &d[0], &d[1], &d[3]}));
    GDRV_fn_vFreeRadixScratch();
}

TEST(RenderSort, EffectKeyKeepsTheComponentIndexInItsLowBits) {
    const uint32_t a = GDRV_fn_ulEffectSortKey(4.0f, 33);
    EXPECT_EQ(a & 0x1Fu, 1u);
    EXPECT_EQ(a & ~0x1Fu, sort_ulFloatBits(-4.0f) & ~0x1Fu);   // no context: range 0
}

TEST(RenderSort, PairedArraysDropLeadingEntriesAndNullFlaggedObjects) {
    GDRV_st_PairedArrays pairs{};
    int values[5];
    const uint8_t plain = 0x01, bit3 = 0x08, bit4 = 0x10;
    const uint8_t* flags[5] = {&plain, &bit3, nullptr, &bit4, &plain};
    for (int i = 0; i < 5; ++i) GDRV_fn_vPushPair(&pairs, &values[i], flags[i], &values[4 - i]);
    EXPECT_EQ(BAS_fn_pGetData(&pairs.m_stFirst)[1], nullptr);
    EXPECT_EQ(BAS_fn_pGetData(&pairs.m_stFirst)[3], nullptr);
    EXPECT_EQ(BAS_fn_pGetData(&pairs.m_stFirst)[2], &values[2]);
    GDRV_fn_vDropLeadingEntries(&pairs, 2);
    ASSERT_EQ(BAS_fn_ulGetCount(&pairs.m_stFirst), 3u);
    ASSERT_EQ(BAS_fn_ulGetCount(&pairs.m_stSecond), 3u);
    EXPECT_EQ(BAS_fn_pGetData(&pairs.m_stFirst)[0], &values[2]);
    EXPECT_EQ(BAS_fn_pGetData(&pairs.m_stSecond)[2], &values[0]);
    GDRV_fn_vDropLeadingEntries(&pairs, 10);
    EXPECT_EQ(BAS_fn_ulGetCount(&pairs.m_stFirst), 0u);
    GDRV_fn_vReleasePairedArrays(&pairs);
}

TEST(RenderSort, BoxOnScreenProjectsEveryCorner) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // x' = x / y, y' = 0, z' = 0.5: the corner (4, 8) lands at 0.5 while the
    // two stored corners land at 4 and 2.
    const float perspective[16] = {1, 0, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const float* matrix;
        float box[6];
        bool visible;
    } cases[] = {
        {identity, {-0.5f, -0.5f, 0.2f, 0.5f, 0.5f, 0.8f}, true},
        {identity, {-0.5f, -0.5f, -3.0f, 0.5f, 0.5f, -0.1f}, false},   // behind: z below 0
        {identity, {2.0f, -0.5f, 0.2f, 3.0f, 0.5f, 0.8f}, false},      // right of the screen
        {identity, {-5.0f, -5.0f, 0.5f, 5.0f, 5.0f, 0.5f}, true},      // around the screen
        {identity, {-0.5f, -3.0f, 0.2f, 0.5f, -1.5f, 0.8f}, false},    // below
        {perspective, {4.0f, 1.0f, 0.0f, 16.0f, 8.0f, 0.0f}, true},
        {perspective, {4.0f, 1.0f, 0.0f, 16.0f, 2.0f, 0.0f}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(GDRV_fn_bBoxOnScreen(c.matrix, c.box), c.visible) << c.box[0] << " " << c.box[4];
}

TEST(RenderSort, GeneralInverse) {
    struct Case {
        float diagonal[4];
        float expected[4];
    } cases[] = {
        {{1.0000005f, 1, 1, 1}, {1, 1.0000005f, 1.0000005f, 1.0000005f}},   // the adjugate, not divided
        {{2, 1, 1, 1}, {0.5f, 1, 1, 1}},
        {{0, 1, 1, 1}, {1, 1, 1, 1}},                                       // singular: identity
        {{1, 1, 4, 1}, {1, 1, 0.25f, 1}},
    };
    for (const Case& c : cases) {
        float m[16] = {}, out[16];
        for (int i = 0; i < 4; ++i) m[5 * i] = c.diagonal[i];
        GDRV_fn_vInvertMatrixFull(m, out);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[5 * i], c.expected[i]) << c.diagonal[0];
    }
    // A general matrix times its inverse is the identity.
    const float a[16] = {2, 1, 0, 0, 0, 3, 1, 0, 1, 0, 1, 0, 4, 5, 6, 1};
    float inv[16];
    GDRV_fn_vInvertMatrixFull(a, inv);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[4 * r + k] * inv[4 * k + c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f);
        }
}

TEST(RenderSort, FourLaneComparisons) {
    const GDRV_st_Lanes a{{1, 2, 3, 9}}, b{{1, 5, 3, 4}};
    EXPECT_TRUE(GDRV_fn_bXYZNotAbove(a, b));
    EXPECT_FALSE(GDRV_fn_bAllLanesNotAbove(a, b));
    EXPECT_EQ(GDRV_fn_ulLanesNotAboveMask(a, b), 0x7u);
    EXPECT_EQ(GDRV_fn_ulLanesNotAboveMask(b, a), 0xDu);
    EXPECT_FALSE(GDRV_fn_bAllLanesEqual(a, b));
    EXPECT_TRUE(GDRV_fn_bAllLanesEqual(GDRV_fn_stSplat(2.5f), GDRV_st_Lanes{{2.5f, 2.5f, 2.5f, 2.5f}}));
    EXPECT_TRUE(GDRV_fn_bAllLanesNotAbove(GDRV_fn_stSplat(1), GDRV_fn_stSplat(1)));
}

BAS_st_Array<void*> g_stSortRelocArray{};

void sortreloc_vRelocateAll(uint32_t) { GDRV_fn_vRelocatePointerArray(&g_stSortRelocArray); }

bool sortreloc_bCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    g_stSortRelocArray = {};
    // Seven blocks: four at a time and then the rest.
    for (uint32_t i = 0; i < 7; ++i) {
        auto* block = static_cast<uint32_t*>(MEM_fn_pvAlloc(16));
        *block = 100 + i;
        void* p = block;
        BAS_fn_ulPushValue(&g_stSortRelocArray, &p);
    }
    void* outside = &g_stSortRelocArray;   // not in the heap: left as it is
    BAS_fn_ulPushValue(&g_stSortRelocArray, &outside);
    const uintptr_t first = reinterpret_cast<uintptr_t>(BAS_fn_pGetData(&g_stSortRelocArray)[0]);
    compactionkit::compactThroughHole(hole, sortreloc_vRelocateAll);
    void** data = BAS_fn_pGetData(&g_stSortRelocArray);
    KIT_CHECK(first - reinterpret_cast<uintptr_t>(data[0]) >= compactionkit::kCompactionHoleSize, "the blocks moved");
    for (uint32_t i = 0; i < 7; ++i) KIT_CHECK(*static_cast<uint32_t*>(data[i]) == 100 + i);
    KIT_CHECK(data[7] == &g_stSortRelocArray);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(RenderSortRelocation, PointerArraysFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(sortreloc_bCompactAndCheck); }

// ---- Render queues ------------------------------------------------------------------------------

GDRV_st_RenderQueueEntry queue_stEntry(uint32_t key, uint32_t order) {
    GDRV_st_RenderQueueEntry e{};
    e.m_ulSortKey = key;
    e.m_ulUserWord = order;
    e.m_fOpacity = float(order) * 0.5f;
    e.m_uwPrimitiveCount = uint16_t(order * 3);
    return e;
}

TEST(RenderQueue, EntriesOfNoneOrOneAreUntouched) {
    GDRV_fn_vSortQueueEntries(nullptr, 0);
    GDRV_st_RenderQueueEntry one;
    std::memset(&one, 0xA5, sizeof one);
    GDRV_st_RenderQueueEntry copy = one;
    GDRV_fn_vSortQueueEntries(&one, 1);
    GDRV_fn_vExchangeSortQueue(&one, 1);
    GDRV_fn_vRadixSortQueue(&one, 1);
    EXPECT_EQ(std::memcmp(&one, &copy, sizeof one), 0);
}

TEST(RenderQueue, KeysOrderBandsThenPrioritiesThenDistance) {
    constexpr float far = 1000.0f;
    // Smaller keys draw first.
    struct Case {
        const char* what;
        uint32_t first, second;
    } cases[] = {
        {"priority 0 before 1 at one distance", GDRV_fn_ulElementQueueKey(far, 300, 0),
         GDRV_fn_ulElementQueueKey(far, 300, 1)},
        {"priority -8 before 7", GDRV_fn_ulElementQueueKey(far, 300, 0xF8), GDRV_fn_ulElementQueueKey(far, 300, 7)},
        {"farther first within a priority", GDRV_fn_ulElementQueueKey(far, 301, 0),
         GDRV_fn_ulElementQueueKey(far, 300, 0)},
        // v = 100 and v = 1000 lie in different two-octave bands.
        {"a farther band first whatever the priority", GDRV_fn_ulElementQueueKey(far, 900, 7),
         GDRV_fn_ulElementQueueKey(far, 0, 0xF8)},
        {"beyond the far distance last", GDRV_fn_ulElementQueueKey(far, 999.9f, 7),
         GDRV_fn_ulElementQueueKey(far, 1000.5f, 0xF8)},
        {"an effect beyond the far distance last", GDRV_fn_ulEffectQueueKey(far, 999.9f, 31),
         GDRV_fn_ulEffectQueueKey(far, 2000, 0)},
        {"effects farther first", GDRV_fn_ulEffectQueueKey(far, 500, 3), GDRV_fn_ulEffectQueueKey(far, 400, 3)},
    };
    for (const Case& c : cases) EXPECT_LT(c.first, c.second) << c.what;
    // Element layout: band byte, nibble (priority - 8) & 15, bits 23-4 of v.
    EXPECT_EQ(GDRV_fn_ulElementQueueKey(far, 0, 1), 0x4497A000u);   // v = 1000 = 0x447A0000
    EXPECT_EQ(GDRV_fn_ulElementQueueKey(far, 0, 8), 0x4407A000u);
    // Effect layout: nibble 8, bits 23-9 of v, the component index mod 32.
    EXPECT_EQ(GDRV_fn_ulEffectQueueKey(far, 0, 33), 0x4487A001u);
    // An effect and an element of priority 0 at one distance share the
    // band and the nibble: only the low bits tell them apart.
    const uint32_t element = GDRV_fn_ulElementQueueKey(far, 123.25f, 0);
    const uint32_t effect = GDRV_fn_ulEffectQueueKey(far, 123.25f, 5);
    EXPECT_EQ(element & 0xFFF00000u, effect & 0xFFF00000u);
    EXPECT_EQ(element & 0xFFFE0u, effect & 0xFFFE0u);
}

// The queue's keys in order.
std::vector<uint32_t> queue_keys(const std::vector<GDRV_st_RenderQueueEntry>& entries) {
    std::vector<uint32_t> keys;
    for (const GDRV_st_RenderQueueEntry& e : entries) keys.push_back(e.m_ulSortKey);
    return keys;
}

TEST(RenderQueue, BothSortsGiveTheReferenceOrder) {
    // Around the exchange limit, the radix sort's stack block and far beyond.
    for (uint32_t count : {2u, 58u, 59u, 60u, 128u, 129u, 5000u}) {
        for (bool fewKeys : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << " entries, few keys " << fewKeys);
            std::vector<GDRV_st_RenderQueueEntry> entries;
            std::uniform_int_distribution<uint32_t> any, few(0, 4);
            for (uint32_t i = 0; i < count; ++i)
                entries.push_back(queue_stEntry(fewKeys ? few(kit::rng()) << (8 * (i % 4)) : any(kit::rng()), i));
            std::vector<GDRV_st_RenderQueueEntry> reference = entries;
            std::stable_sort(reference.begin(), reference.end(),
                             [](const auto& a, const auto& b) { return a.m_ulSortKey < b.m_ulSortKey; });
            GDRV_fn_vSortQueueEntries(entries.data(), count);
            ASSERT_EQ(queue_keys(entries), queue_keys(reference));
            // Every entry arrives whole, each once.
            std::vector<bool> seen(count);
            for (const GDRV_st_RenderQueueEntry& e : entries) {
                ASSERT_LT(e.m_ulUserWord, count);
                EXPECT_FALSE(seen[e.m_ulUserWord]);
                seen[e.m_ulUserWord] = true;
                const GDRV_st_RenderQueueEntry expected = queue_stEntry(e.m_ulSortKey, e.m_ulUserWord);
                EXPECT_EQ(std::memcmp(&e, &expected, sizeof e), 0);
            }
            // The radix sort keeps equal keys in their order.
            if (count > GDRV_C_ExchangeSortMax)
                for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(entries[i].m_ulUserWord, reference[i].m_ulUserWord) << i;
        }
    }
}

TEST(RenderQueue, TheExchangeSortTradesPairsAsWritten) {
    // Keys 2, 1, 1': position 0 meets 1 first and takes it, then 1' is not
    // smaller than 1 and stays; position 1 then holds 2 and takes 1'.
    std::vector<GDRV_st_RenderQueueEntry> entries = {queue_stEntry(2, 0), queue_stEntry(1, 1), queue_stEntry(1, 2)};
    GDRV_fn_vExchangeSortQueue(entries.data(), 3);
    EXPECT_EQ(entries[0].m_ulUserWord, 1u);
    EXPECT_EQ(entries[1].m_ulUserWord, 2u);
    EXPECT_EQ(entries[2].m_ulUserWord, 0u);
    // Keys 1, 1', 0: position 0 takes 0 and sends 1 to the end.
    entries = {queue_stEntry(1, 0), queue_stEntry(1, 1), queue_stEntry(0, 2)};
    GDRV_fn_vExchangeSortQueue(entries.data(), 3);
    EXPECT_EQ(entries[0].m_ulUserWord, 2u);
    EXPECT_EQ(entries[1].m_ulUserWord, 1u);
    EXPECT_EQ(entries[2].m_ulUserWord, 0u);
}

TEST(RenderQueue, FiftyNineEntriesSortByExchangesAndSixtyByRadix) {
    // Equal keys and a smaller one last: the exchange sort sends the first
    // entry to the end, the radix sort keeps the equal keys in order.
    for (uint32_t count : {59u, 60u}) {
        std::vector<GDRV_st_RenderQueueEntry> entries;
        for (uint32_t i = 0; i + 1 < count; ++i) entries.push_back(queue_stEntry(1, i));
        entries.push_back(queue_stEntry(0, count - 1));
        GDRV_fn_vSortQueueEntries(entries.data(), count);
        EXPECT_EQ(entries[0].m_ulUserWord, count - 1);
        if (count == GDRV_C_ExchangeSortMax) {
            EXPECT_EQ(entries[1].m_ulUserWord, 1u);
            EXPECT_EQ(entries[count - 1].m_ulUserWord, 0u);
        } else {
            for (uint32_t i = 1; i < count; ++i) EXPECT_EQ(entries[i].m_ulUserWord, i - 1);
        }
    }
}

// The queue and a second holder of its entry block: the step runs for
// both, and the entries are translated once.
GDRV_st_RenderQueue g_stRelocQueue{};
GDRV_st_RenderQueue g_stRelocAlias{};
void* g_apvQueueOld[3];

void queuereloc_vRelocateAll(uint32_t) {
    GDRV_fn_vRelocateQueue(&g_stRelocQueue);
    GDRV_fn_vRelocateQueue(&g_stRelocAlias);
}

bool queuereloc_bCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    // A block longer than the hole ahead of the others: their new addresses
    // lie in its old place, where a second translation would move them again.
    // (The child process ends with it.)
    MEM_fn_pvAlloc(2 * compactionkit::kCompactionHoleSize);
    g_stRelocQueue = {};
    auto* visual = static_cast<uint32_t*>(MEM_fn_pvAlloc(16));
    auto* set = static_cast<uint32_t*>(MEM_fn_pvAlloc(16));
    auto* component = static_cast<uint32_t*>(MEM_fn_pvAlloc(16));
    *visual = 11;
    *set = 22;
    *component = 33;
    GDRV_st_RenderQueueEntry element{};
    element.m_pvOwner = visual;
    // An element entry's second pointer is its user's: kept as it is even
    // where it looks like an address in the moved range.
    element.m_pvComponent = set;
    BAS_fn_ulPushValue(&g_stRelocQueue, &element);
    GDRV_fn_vPushEffectEntry(&g_stRelocQueue, set, component);
    g_stRelocAlias = g_stRelocQueue;
    const void* old[3] = {BAS_fn_pGetData(&g_stRelocQueue), visual, set};
    std::memcpy(g_apvQueueOld, old, sizeof old);
    compactionkit::compactThroughHole(hole, queuereloc_vRelocateAll);
    const GDRV_st_RenderQueueEntry* entries = BAS_fn_pGetData(&g_stRelocQueue);
    KIT_CHECK(entries != g_apvQueueOld[0], "the entries moved");
    KIT_CHECK(BAS_fn_pGetData(&g_stRelocAlias) == entries, "both holders follow");
    KIT_CHECK(BAS_fn_ulGetCount(&g_stRelocQueue) == 2);
    KIT_CHECK(entries[0].m_pvOwner != g_apvQueueOld[1] && *static_cast<uint32_t*>(entries[0].m_pvOwner) == 11);
    KIT_CHECK(entries[0].m_pvComponent == g_apvQueueOld[2], "the user's pointer is left alone");
    KIT_CHECK(entries[1].m_ucKind == GDRV_k_QueueEffectEntry);
    KIT_CHECK(*static_cast<uint32_t*>(entries[1].m_pvOwner) == 22);
    KIT_CHECK(*static_cast<uint32_t*>(entries[1].m_pvComponent) == 33);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(RenderQueueRelocation, EntriesFollowACompactionOnceForTwoHolders) { KIT_EXPECT_PASSES_IN_CHILD(queuereloc_bCompactAndCheck); }

}  // namespace
