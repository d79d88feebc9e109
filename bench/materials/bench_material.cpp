// Classic variant lookups as each draw makes them (the key normalised, then
// found in the stage's set) against std::unordered_map over the same 16-byte
// keys: two keys alternating, which the set's last and previous indexes
// answer, and every key of a full set of 255 in turn, which the set scans.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/SHD.h"

namespace {

// Compares two lookup structures filled from one list of generated keys. The key at position i
// sits at index i in the variant set and maps to the value i in the hash map, so both sides search
// the same contents. The list, the set and the map are each built once, on first use, outside the
// timed loops. The benchmarks add up the lookup results and hand the sum to the library, which
// keeps the compiler from dropping the lookups.
struct BenchKeyHash {
    size_t operator()(const SHD_st_ClassicKey& k) const {
        uint64_t a, b;
        std::memcpy(&a, &k.m_aulWords[0], 8);
        std::memcpy(&b, &k.m_aulWords[2], 8);
        // The multiply mixes the first half before the XOR. With a plain XOR, any key whose two
        // halves are equal would hash as 0.
        return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};
struct BenchKeyEqual {
    // Uses the engine's own comparison, so the map and the duplicate check in BenchKeys agree on
    // which keys are the same.
    bool operator()(const SHD_st_ClassicKey& a, const SHD_st_ClassicKey& b) const {
        return SHD_fn_bSameClassicKey(a, b);
    }
};
using BenchMap = std::unordered_map<SHD_st_ClassicKey, int32_t, BenchKeyHash, BenchKeyEqual>;

// 255 distinct vertex keys as the normalisation leaves them.
const std::vector<SHD_st_ClassicKey>& BenchKeys() {
    static const std::vector<SHD_st_ClassicKey> keys = [] {
        // The profile and the register layout are process-wide state, put in place before the
        // first key is normalised.
        GDRV_g_ulVertexShaderProfile = 3;
        GDRV_fn_vSetVertexRegisterLayout();
        std::vector<SHD_st_ClassicKey> out;
        uint32_t x = 12345;
        auto next = [&x] {
            x = x * 1664525u + 1013904223u;
            return x;
        };
        while (out.size() < SHD_C_ClassicSetMax) {
            // Braced initialisers are evaluated left to right, so the four draws fill the words in
            // order and the sequence is repeatable. The masks limit which bits can vary: the
            // second word, for example, stays within 0 to 3.
            SHD_st_ClassicKey k{{next(), next() & 0x3, next() & 0x0601FFF9u, next() & 0xC3F}};
            SHD_fn_vNormalizeVertexKey(&k);
            bool seen = false;
            // The comparison comes after normalisation, which may turn different raw keys into the
            // same one. A duplicate let through would be ignored by the map's emplace, leaving the
            // map smaller than the set. Rejected keys are simply redrawn until the list is full.
            for (const SHD_st_ClassicKey& o : out) seen = seen || SHD_fn_bSameClassicKey(o, k);
            if (!seen) out.push_back(k);
        }
        return out;
    }();
    return keys;
}

// A set holding every key (no shaders: lookups never make one here).
SHD_st_ClassicVariantSet* BenchSet() {
    static SHD_st_ClassicVariantSet* set = [] {
        SHD_st_ClassicVariantSet* s = SHD_fn_pstCreateVertexVariantSet();
        SHD_fn_vAddRefVariantSet(s);
        const std::vector<SHD_st_ClassicKey>& keys = BenchKeys();
        // Room for all keys is made before the arrays are written directly; the count is set by
        // hand once the entries are in.
        SHD_fn_vGrowVariantSet(s, static_cast<uint32_t>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            s->m_pstKeys[i] = keys[i];
            s->m_ppstHandles[i] = nullptr;
        }
        s->m_uwCount = static_cast<uint16_t>(keys.size());
        return s;
    }();
    return set;
}

const BenchMap& BenchPeer() {
    static const BenchMap map = [] {
        BenchMap m;
        const std::vector<SHD_st_ClassicKey>& keys = BenchKeys();
        for (size_t i = 0; i < keys.size(); ++i) m.emplace(keys[i], static_cast<int32_t>(i));
        return m;
    }();
    return map;
}

void BM_Classic_Alternating(benchmark::State& state) {
    SHD_st_ClassicVariantSet* set = BenchSet();
    // Copied out before the loop, so the timing leaves out the access to the key list. The low bit
    // of i then picks keys 17 and 200 in turn.
    const SHD_st_ClassicKey pair[2] = {BenchKeys()[17], BenchKeys()[200]};
    uint32_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += SHD_fn_lFindVertexVariant(set, &pair[i & 1]);
        ++i;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_Map_Alternating(benchmark::State& state) {
    const BenchMap& map = BenchPeer();
    const SHD_st_ClassicKey pair[2] = {BenchKeys()[17], BenchKeys()[200]};
    uint32_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        // The result of find is dereferenced without a check against end(), which holds because
        // both keys come from the list the map was built from.
        sum += map.find(pair[i & 1])->second;
        ++i;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_Classic_FullSet(benchmark::State& state) {
    SHD_st_ClassicVariantSet* set = BenchSet();
    const std::vector<SHD_st_ClassicKey>& keys = BenchKeys();
    int64_t sum = 0;
    for (auto _ : state)
        for (const SHD_st_ClassicKey& k : keys) sum += SHD_fn_lFindVertexVariant(set, &k);
    benchmark::DoNotOptimize(sum);
    // One iteration is a pass over all 255 keys, so the item count turns the rate into single
    // lookups, while the time per iteration stays that of the whole pass.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_Map_FullSet(benchmark::State& state) {
    const BenchMap& map = BenchPeer();
    const std::vector<SHD_st_ClassicKey>& keys = BenchKeys();
    int64_t sum = 0;
    for (auto _ : state)
        for (const SHD_st_ClassicKey& k : keys) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

BENCHMARK(BM_Classic_Alternating);
BENCHMARK(BM_Map_Alternating);
// Both sides of this pair take the same unit, chosen for a pass of 255 lookups.
BENCHMARK(BM_Classic_FullSet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Map_FullSet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"classic variant lookup, two keys alternating", "BM_Classic_Alternating", "BM_Map_Alternating"},
        {"classic variant lookup, every key of a full set of 255", "BM_Classic_FullSet", "BM_Map_FullSet"},
    });
}
