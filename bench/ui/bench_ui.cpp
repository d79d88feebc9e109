// Property look-ups by id: a class's property set (a slot per id) against a
// std::unordered_map from id to declaration, over the same declarations.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "ui/core/Property.h"
#include "ui/core/Registration.h"

namespace {

using quarn::PropertyKey;

struct Fixture {
    std::vector<quarn::TypedProperty<quarn::NamedObject>> declarations;
    quarn::MapPropertySet set;
    std::unordered_map<int32_t, const quarn::Property*> map;
    std::vector<PropertyKey> keys;

    Fixture() {
        quarn::CompleteRegistration();
        // Every third id declared, as a widget class declares a share of them.
        declarations.emplace_back();
        for (int32_t id = 1; id < quarn::kPropertyIdCount; id += 3) declarations.emplace_back(id, 0);
        for (const auto& d : declarations)
            if (d.GetId()) {
                set.AddProperty(&d);
                map.emplace(static_cast<int32_t>(d.GetId()), &d);
            }
        std::mt19937 rng(20261214u);
        std::uniform_int_distribution<int32_t> pick(1, quarn::kPropertyIdCount - 1);
        for (int i = 0; i < 4096; ++i) keys.emplace_back(pick(rng));
    }
};

Fixture& GetFixture() {
    static Fixture s_Fixture;
    return s_Fixture;
}

double g_dSetNs = 0;
double g_dMapNs = 0;

void BM_PropertySetFind(benchmark::State& state) {
    Fixture& f = GetFixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.set.Find(f.keys[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapFind(benchmark::State& state) {
    Fixture& f = GetFixture();
    size_t i = 0;
    for (auto _ : state) {
        auto it = f.map.find(f.keys[i].m_iId);
        benchmark::DoNotOptimize(it == f.map.end() ? nullptr : it->second);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PropertySetFind);
BENCHMARK(BM_UnorderedMapFind);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const double ns = run.GetAdjustedRealTime();
            if (run.benchmark_name().find("PropertySetFind") != std::string::npos) g_dSetNs = ns;
            if (run.benchmark_name().find("UnorderedMapFind") != std::string::npos) g_dMapNs = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_dSetNs > 0 && g_dMapNs > 0)
        std::printf("property look-up by id: property set %.2f ns, unordered_map %.2f ns, ratio map/set %.2f\n",
                    g_dSetNs, g_dMapNs, g_dMapNs / g_dSetNs);
    benchmark::Shutdown();
    return 0;
}
