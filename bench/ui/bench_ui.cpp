// Property look-ups by id: a class's property set (a slot per id) against a
// std::unordered_map from id to declaration, over the same declarations.
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "ui/core/Core.h"

namespace {

using quarn::PropertyKey;

// Both set and map hold pointers into declarations, so that vector must not grow or move once they
// are filled.
struct Fixture {
    std::vector<quarn::TypedProperty<quarn::NamedObject>> declarations;
    quarn::MapPropertySet set;
    std::unordered_map<int32_t, const quarn::Property*> map;
    std::vector<PropertyKey> keys;

    Fixture() {
        quarn::CompleteRegistration();
        // Every third id declared, as a widget class declares a share of them.
        declarations.emplace_back();
        // Declares ids 1, 4, 7 and so on. The look-up tables are filled in a separate loop because
        // emplace_back may reallocate and move earlier entries.
        for (int32_t id = 1; id < quarn::kPropertyIdCount; id += 3) declarations.emplace_back(id, 0);
        for (const auto& d : declarations)
            if (d.GetId()) {
                set.AddProperty(&d);
                map.emplace(static_cast<int32_t>(d.GetId()), &d);
            }
        // The fixed seed gives both benchmarks the same key sequence. Keys are drawn from every id
        // above 0, so about two in three look-ups miss.
        std::mt19937 rng(20261214u);
        std::uniform_int_distribution<int32_t> pick(1, quarn::kPropertyIdCount - 1);
        for (int i = 0; i < 4096; ++i) keys.emplace_back(pick(rng));
    }
};

Fixture& GetFixture() {
    static Fixture s_Fixture;
    return s_Fixture;
}

void BM_PropertySetFind(benchmark::State& state) {
    Fixture& f = GetFixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.set.Find(f.keys[i]));
        // Wraps without a division, which works because keys holds 4096 entries, a power of two:
        // 4095 + 1 = 4096, and 4096 & 4095 = 0.
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapFind(benchmark::State& state) {
    Fixture& f = GetFixture();
    size_t i = 0;
    for (auto _ : state) {
        auto it = f.map.find(f.keys[i].m_iId);
        // A miss yields nullptr, so hits and misses alike produce a pointer.
        benchmark::DoNotOptimize(it == f.map.end() ? nullptr : it->second);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PropertySetFind);
BENCHMARK(BM_UnorderedMapFind);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"property look-up by id (std::unordered_map)", "BM_PropertySetFind", "BM_UnorderedMapFind"},
    });
}
