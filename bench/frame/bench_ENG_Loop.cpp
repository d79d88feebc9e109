// Per-frame cost of the frame dispatch: the engine's 48-task graph with empty
// bodies on 1, 2, 4 and 8 threads, against a plain std::barrier loop over the
// same number of threads running the same empty bodies (start barrier, each
// thread's bodies, end barrier, no ordering between tasks). The ratio is what
// the per-task ordering costs over the bare wake-up and join of a frame.
// The "while every core is busy" rows run both with one spinning process per
// processor beside them, started for the row and stopped after it: a game
// shares its machine, and a dispatch whose waits only hold while its threads
// have the cores to themselves falls apart there.
#include <benchmark/benchmark.h>

#include "bench/kit/BusyCores.h"
#include "bench/kit/RatioReporter.h"

#include <array>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/foundation/base/BAS_Threads.h"

namespace {

template <int I>
int32_t EmptyBody(int32_t) {
    benchmark::ClobberMemory();
    return I;
}
template <int... I>
constexpr std::array<THR_tdpfn_lTaskBody, sizeof...(I)> MakeBodies(std::integer_sequence<int, I...>) {
    return {EmptyBody<I>...};
}
const auto kBodies = MakeBodies(std::make_integer_sequence<int, ENG_k_TaskCount>());

// The engine's table with every body replaced by an empty one: same graph,
// same threads, no work.
std::vector<ENG_st_Task> EmptyEngineTable() {
    const ENG_st_Task* engine = ENG_fn_pstGetTaskTable();
    std::map<THR_tdpfn_lTaskBody, THR_tdpfn_lTaskBody> swap;
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i) swap[engine[i].m_pfnBody] = kBodies[i];
    std::vector<ENG_st_Task> table(engine, engine + ENG_k_TaskCount + 1);
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i) {
        table[i].m_pfnBody = swap[table[i].m_pfnBody];
        for (THR_tdpfn_lTaskBody& before : table[i].m_apfnPrerequisites)
            if (before) before = swap[before];
    }
    return table;
}

void BM_Dispatch_Ours(benchmark::State& state) {
    const uint32_t previous = THR_g_ulThreadCount;
    THR_g_ulThreadCount = static_cast<uint32_t>(state.range(0));
    THR_fn_vOpenSchedulerModule();
    std::vector<ENG_st_Task> table = EmptyEngineTable();
    if (!ENG_fn_bBuildTaskGraphFrom(table.data())) state.SkipWithError("the graph was refused");
    for (auto _ : state) THR_fn_vDispatchFrameJobs();
    THR_fn_vCloseSchedulerModule();
    THR_g_ulThreadCount = previous;
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Dispatch_Barrier(benchmark::State& state) {
    const uint32_t threads = static_cast<uint32_t>(state.range(0));
    std::vector<ENG_st_Task> table = EmptyEngineTable();
    std::vector<std::vector<THR_tdpfn_lTaskBody>> work(threads);
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i)
        work[ENG_fn_ulTaskProcessor(&table[i], threads)].push_back(table[i].m_pfnBody);

    std::barrier<> start(threads), end(threads);
    std::atomic<bool> quit{false};
    std::vector<std::thread> workers;
    for (uint32_t w = 1; w < threads; ++w)
        workers.emplace_back([&, w] {
            for (;;) {
                start.arrive_and_wait();
                if (quit.load(std::memory_order_relaxed)) return;
                for (THR_tdpfn_lTaskBody body : work[w]) body(0);
                end.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        start.arrive_and_wait();
        for (THR_tdpfn_lTaskBody body : work[0]) body(0);
        end.arrive_and_wait();
    }
    quit.store(true, std::memory_order_relaxed);
    start.arrive_and_wait();
    for (std::thread& t : workers) t.join();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The load starts before the timed loop and stops after it.
void BM_Dispatch_Ours_Busy(benchmark::State& state) {
    BusyCores load;
    BM_Dispatch_Ours(state);
}

void BM_Dispatch_Barrier_Busy(benchmark::State& state) {
    BusyCores load;
    BM_Dispatch_Barrier(state);
}

BENCHMARK(BM_Dispatch_Ours)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_Dispatch_Barrier)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_Dispatch_Ours_Busy)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_Dispatch_Barrier_Busy)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<BenchRatio> ratios;
    for (const char* threads : {"1", "2", "4", "8"})
        ratios.push_back({std::string("48-task frame on ") + threads + " thread(s) (std::barrier)",
                          std::string("BM_Dispatch_Ours/") + threads + "/real_time",
                          std::string("BM_Dispatch_Barrier/") + threads + "/real_time"});
    for (const char* threads : {"1", "2", "4", "8"})
        ratios.push_back({std::string("48-task frame on ") + threads + " thread(s) while every core is busy (std::barrier)",
                          std::string("BM_Dispatch_Ours_Busy/") + threads + "/real_time",
                          std::string("BM_Dispatch_Barrier_Busy/") + threads + "/real_time"});
    return RunBenchmarksWithRatios(argc, argv, ratios);
}
