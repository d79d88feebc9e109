// The sort of one render queue as the view renderer runs it (59 entries and
// fewer by exchanges, more by radix passes) against std::sort and
// std::stable_sort ordering the same entries by the same key. Each run
// sorts a fresh copy of one unsorted queue: element entries at random
// distances (a camera far plane of 1000) with priorities 0 and 1, every
// eighth an effect component.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV_Drawing.h"

namespace {

std::vector<GDRV_st_RenderQueueEntry> QsQueue(uint32_t count) {
    std::mt19937 rng(count);
    std::uniform_real_distribution<float> corner(-50.0f, 1100.0f);
    std::vector<GDRV_st_RenderQueueEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        GDRV_st_RenderQueueEntry& e = entries[i];
        e.m_ulUserWord = i;
        e.m_ucKind = (i % 8 == 7) ? GDRV_k_QueueEffectEntry : GDRV_k_QueueElementEntry;
        e.m_ulSortKey = e.m_ucKind == GDRV_k_QueueEffectEntry ? GDRV_fn_ulEffectQueueKey(1000.0f, corner(rng), i)
                                                              : GDRV_fn_ulElementQueueKey(1000.0f, corner(rng), i & 1);
    }
    return entries;
}

bool QsByKey(const GDRV_st_RenderQueueEntry& a, const GDRV_st_RenderQueueEntry& b) {
    return a.m_ulSortKey < b.m_ulSortKey;
}

enum QsSort { kOurs, kStdSort, kStdStableSort };

template <QsSort kind>
void BM_QueueSort(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    const std::vector<GDRV_st_RenderQueueEntry> unsorted = QsQueue(count);
    std::vector<GDRV_st_RenderQueueEntry> queue(count);
    for (auto _ : state) {
        queue = unsorted;
        if (kind == kOurs) GDRV_fn_vSortQueueEntries(queue.data(), count);
        if (kind == kStdSort) std::sort(queue.begin(), queue.end(), QsByKey);
        if (kind == kStdStableSort) std::stable_sort(queue.begin(), queue.end(), QsByKey);
        benchmark::DoNotOptimize(queue.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QueueSort<kOurs>)->Arg(59)->Arg(60)->Arg(500)->Arg(5000);
BENCHMARK(BM_QueueSort<kStdSort>)->Arg(59)->Arg(60)->Arg(500)->Arg(5000);
BENCHMARK(BM_QueueSort<kStdStableSort>)->Arg(59)->Arg(60)->Arg(500)->Arg(5000);

// Every size sorts to the keys' order before anything is timed.
void QsCheckOrder() {
    for (uint32_t count : {59u, 60u, 500u, 5000u}) {
        std::vector<GDRV_st_RenderQueueEntry> ours = QsQueue(count), peer = ours;
        GDRV_fn_vSortQueueEntries(ours.data(), count);
        std::stable_sort(peer.begin(), peer.end(), QsByKey);
        for (uint32_t i = 0; i < count; ++i)
            if (ours[i].m_ulSortKey != peer[i].m_ulSortKey) {
                std::fprintf(stderr, "bench_queue_sort: %u entries out of order at %u\n", count, i);
                std::exit(1);
            }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QsCheckOrder();
    std::vector<BenchRatio> ratios;
    for (const char* size : {"59", "60", "500", "5000"}) {
        const std::string shown = std::string(size) == "5000" ? "5,000" : size;
        const std::string ours = std::string("BM_QueueSort<kOurs>/") + size;
        ratios.push_back({"render queue sort, " + shown + " entries, vs std::sort", ours,
                          std::string("BM_QueueSort<kStdSort>/") + size});
        ratios.push_back({"render queue sort, " + shown + " entries, vs std::stable_sort", ours,
                          std::string("BM_QueueSort<kStdStableSort>/") + size});
    }
    return RunBenchmarksWithRatios(argc, argv, ratios);
}
