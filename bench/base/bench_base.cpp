// CRC-32 against zlib's crc32, and key-table lookups against
// std::unordered_map; each pair prints its time ratio (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/base/BAS.h"

namespace {

constexpr size_t k_CrcBytes = 1 << 20;

// The bytes are built on the first call and kept, and the fixed seed gives both CRC benchmarks the
// same megabyte in every run.
const std::vector<unsigned char>& CrcData() {
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> d(k_CrcBytes);
        std::mt19937 rng(7);
        for (auto& b : d) b = static_cast<unsigned char>(rng());
        return d;
    }();
    return data;
}

void BM_Crc32_Ours(benchmark::State& state) {
    // Initialisation stays ahead of the timed loop, so its cost does not enter the ratio.
    BAS_fn_vInitCRC32();
    const auto& d = CrcData();
    for (auto _ : state) benchmark::DoNotOptimize(BAS_fn_ulCRC32(uint32_t(d.size()), d.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}
void BM_Crc32_Zlib(benchmark::State& state) {
    const auto& d = CrcData();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, d.data(), uInt(d.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

// A directory-like element array of 20,000 entries with random keys; lookups
// alternate present and absent keys.
struct Entry {
    uint32_t key;
    uint32_t location;
    uint64_t address;
};
constexpr uint32_t k_Entries = 20000;

struct LookupData {
    std::vector<Entry> entries;
    std::vector<uint32_t> queries;
};
// The entries and queries are drawn once and then shared read-only, so both lookup benchmarks
// search for the same keys in the same order.
const LookupData& Lookups() {
    static const LookupData data = [] {
        LookupData l;
        std::mt19937 rng(11);
        l.entries.resize(k_Entries);
        // Setting the low bit makes every stored key odd, which leaves the even numbers free for
        // keys that are certain to be absent.
        for (uint32_t i = 0; i < k_Entries; ++i) l.entries[i] = Entry{uint32_t(rng()) | 1u, i, 0};
        // An odd i picks a stored key and an even i clears the low bit of a fresh draw, so 2,048
        // of the 4,096 queries hit and 2,048 miss. A draw of 0x1235, for example, becomes 0x1234,
        // which no entry can hold.
        for (uint32_t i = 0; i < 4096; ++i)
            l.queries.push_back(i % 2 ? l.entries[rng() % k_Entries].key : uint32_t(rng()) & ~1u);
        return l;
    }();
    return data;
}

void BM_KeyLookup_Ours(benchmark::State& state) {
    const LookupData& l = Lookups();
    HASH_st_KeyTable table{};
    // The table is told where the key sits inside an element and how far apart the elements are,
    // so a change to Entry carries through by itself.
    HASH_fn_vCreate(&table, int32_t(k_Entries), const_cast<Entry*>(l.entries.data()), offsetof(Entry, key),
                    sizeof(Entry));
    for (uint32_t i = 0; i < k_Entries; ++i) HASH_fn_bInsertKey(&table, l.entries[i].key, i);
    for (auto _ : state)
        for (uint32_t q : l.queries) benchmark::DoNotOptimize(HASH_fn_lFindKey(&table, q));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(l.queries.size()));
    HASH_fn_vDestroy(&table);
}
void BM_KeyLookup_UnorderedMap(benchmark::State& state) {
    const LookupData& l = Lookups();
    std::unordered_map<uint32_t, int32_t> map;
    map.reserve(k_Entries);
    // A repeated random key would keep its first index here, because emplace does not overwrite.
    for (uint32_t i = 0; i < k_Entries; ++i) map.emplace(l.entries[i].key, int32_t(i));
    for (auto _ : state)
        for (uint32_t q : l.queries) {
            auto it = map.find(q);
            // A hit reads the stored index, not just the iterator, and a miss yields -1.
            benchmark::DoNotOptimize(it == map.end() ? -1 : it->second);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(l.queries.size()));
}

BENCHMARK(BM_Crc32_Ours);
BENCHMARK(BM_Crc32_Zlib);
BENCHMARK(BM_KeyLookup_Ours);
BENCHMARK(BM_KeyLookup_UnorderedMap);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"CRC-32 of 1 MB (zlib crc32)", "BM_Crc32_Ours", "BM_Crc32_Zlib"},
        {"key lookup (std::unordered_map)", "BM_KeyLookup_Ours", "BM_KeyLookup_UnorderedMap"},
    });
}
