#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/foundation/base/detail/BAS_Sort.h"
#include "tests/kit/Kit.h"

namespace {

// Records are S raw bytes; the key is read from the first K of them (little
// endian) and the rest identify the record, so that a changed order of equal
// keys shows.
uint32_t g_keyBytes = 4;
uint32_t g_keyMask = 0xFFFFFFFFu;

uint32_t KeyOf(const void* record) {
    uint32_t key = 0;
    std::memcpy(&key, record, g_keyBytes);
    return key;
}

struct Table {
    uint32_t size;
    std::vector<unsigned char> bytes;
    uint32_t count() const { return uint32_t(bytes.size() / size); }
    const unsigned char* at(uint32_t i) const { return bytes.data() + size_t(i) * size; }
};

// count records of `size` bytes whose keys come from a small pool, so that
// equal keys are common; every byte of the key varies across the pool.
Table MakeTable(uint32_t size, uint32_t count) {
    auto& rng = kit::rng();
    std::vector<uint32_t> pool(12);
    for (auto& k : pool) k = rng();
    pool[0] = 0xFFFFFFFFu;
    pool[1] = 0x7FFFFFFFu;
    pool[2] = 0;
    Table t{size, std::vector<unsigned char>(size_t(size) * count)};
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char* r = t.bytes.data() + size_t(i) * size;
        for (uint32_t b = 0; b < size; ++b) r[b] = static_cast<unsigned char>(rng());
        const uint32_t key = pool[rng() % pool.size()];
        std::memcpy(r, &key, g_keyBytes);
    }
    return t;
}

// The reference: std::stable_sort by the masked key.
Table StableReference(const Table& in) {
    std::vector<uint32_t> order(in.count());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return (KeyOf(in.at(a)) & g_keyMask) < (KeyOf(in.at(b)) & g_keyMask);
    });
    Table out{in.size, std::vector<unsigned char>(in.bytes.size())};
    for (uint32_t i = 0; i < in.count(); ++i)
        std::memcpy(out.bytes.data() + size_t(i) * in.size, in.at(order[i]), in.size);
    return out;
}

std::vector<std::vector<unsigned char>> SortedRecords(const Table& t) {
    std::vector<std::vector<unsigned char>> records;
    for (uint32_t i = 0; i < t.count(); ++i) records.emplace_back(t.at(i), t.at(i) + t.size);
    std::sort(records.begin(), records.end());
    return records;
}

struct SortCase {
    uint32_t size;      // record size in bytes
    uint32_t keyBytes;  // bytes of the key at the start of the record
};

class SortAcrossThreshold : public ::testing::TestWithParam<SortCase> {
protected:
    void SetUp() override {
        g_keyBytes = GetParam().keyBytes;
        g_keyMask = 0xFFFFFFFFu;
    }
};

TEST_P(SortAcrossThreshold, RadixIsStableAndExchangeSortOrdersKeys) {
    const uint32_t size = GetParam().size;
    // Both sides of the 59/60 threshold, and tables whose work area no longer
    // fits the 4096-byte stack buffer.
    for (uint32_t count : {0u, 1u, 2u, 3u, 58u, 59u, 60u, 61u, 200u, 1000u, 5000u}) {
        const Table input = MakeTable(size, count);
        const Table reference = StableReference(input);
        Table sorted = input;
        BAS_fn_vSort(sorted.bytes.data(), size, count, KeyOf);
        if (count > BAS_k_SortSmallMax) {
            EXPECT_EQ(sorted.bytes, reference.bytes) << "count " << count;  // stable: the same records, same order
        } else {
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(KeyOf(sorted.at(i)), KeyOf(reference.at(i))) << "count " << count << " at " << i;
            EXPECT_EQ(SortedRecords(sorted), SortedRecords(input)) << "count " << count;  // a permutation
        }
    }
}

TEST_P(SortAcrossThreshold, PartialKeyRadixSortsAreStable) {
    const uint32_t size = GetParam().size;
    struct Variant {
        void (*sort)(void*, uint32_t, uint32_t, BAS_tdpfn_SortKey);
        uint32_t mask;
    };
    const Variant variants[] = {{BAS_fn_vRadixSortKey8, 0xFFu},
                                {BAS_fn_vRadixSortKey16, 0xFFFFu},
                                {BAS_fn_vRadixSortKey32, 0xFFFFFFFFu}};
    for (const Variant& v : variants) {
        for (uint32_t count : {2u, 59u, 60u, 700u}) {
            g_keyMask = v.mask;
            const Table input = MakeTable(size, count);
            const Table reference = StableReference(input);
            Table sorted = input;
            v.sort(sorted.bytes.data(), size, count, KeyOf);
            EXPECT_EQ(sorted.bytes, reference.bytes) << "mask " << std::hex << v.mask << std::dec << " count " << count;
        }
    }
    g_keyMask = 0xFFFFFFFFu;
    const Table input = MakeTable(size, 300);
    Table sorted = input;
    BAS_fn_vRadixSort(sorted.bytes.data(), 300, size, KeyOf);  // count before size
    EXPECT_EQ(sorted.bytes, StableReference(input).bytes);
}

// Sizes 2, 4 and 8 take the whole-value moves, the others the byte copy.
INSTANTIATE_TEST_SUITE_P(RecordSizes, SortAcrossThreshold,
                         ::testing::Values(SortCase{2, 1}, SortCase{3, 2}, SortCase{4, 4}, SortCase{8, 4},
                                           SortCase{12, 4}, SortCase{37, 4}),
                         [](const auto& info) { return "Size" + std::to_string(info.param.size); });

struct Pair {
    uint32_t key;
    uint32_t id;
};
uint32_t PairKey(const void* p) { return static_cast<const Pair*>(p)->key; }

TEST(Sort, ExchangeSortMayReorderEqualKeys) {
    // Position 0 swaps with the 0 at the end, which moves 1a behind 1b.
    Pair pairs[] = {{1, 'a'}, {1, 'b'}, {0, 'c'}};
    BAS_fn_vSortSmall(pairs, sizeof(Pair), 3, PairKey);
    EXPECT_EQ(pairs[0].id, uint32_t('c'));
    EXPECT_EQ(pairs[1].id, uint32_t('b'));
    EXPECT_EQ(pairs[2].id, uint32_t('a'));
}

TEST(Sort, KeysCompareUnsigned) {
    std::vector<Pair> pairs;
    for (uint32_t i = 0; i < 60; ++i) pairs.push_back({i % 2 ? 0xFFFFFFFFu : 0x7FFFFFFFu, i});
    std::vector<Pair> few(pairs.begin(), pairs.begin() + 10);
    BAS_fn_vSort(pairs.data(), sizeof(Pair), uint32_t(pairs.size()), PairKey);
    BAS_fn_vSort(few.data(), sizeof(Pair), uint32_t(few.size()), PairKey);
    for (const auto* v : {&pairs, &few}) {
        const size_t half = v->size() / 2;
        for (size_t i = 0; i < v->size(); ++i) EXPECT_EQ((*v)[i].key, i < half ? 0x7FFFFFFFu : 0xFFFFFFFFu);
    }
}

}  // namespace
