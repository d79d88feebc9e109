// Time per frame of the engine running the sample bigfile headless (the
// in-memory device, no window on screen), against a 1 ms frame budget.
//
// The engine starts once on the sample data, then each iteration is one turn
// of the main loop: the device check, the frame's task graph on the frame
// threads, the world requests (the sample switches worlds every 40 frames, so
// enough iterations include those loads), and the message pump. The time is
// wall-clock time, since the frame's tasks run on several threads.
//
// The frame runs on 8 frame threads, the figure held to the budget, and on
// 2 and 4 for comparison; each count in a fresh process of its own.
//
// The peer is the budget itself: a run that reports exactly 1 ms per
// iteration through manual timing and does nothing, so the printed ratio is
// our time per frame in milliseconds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/program/exe/ENG_Main.h"
#include "platform/kernel/kernel_api.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

// A scratch folder for the sample bigfile and the user's folders (the shader
// cache), so that the benchmark leaves nothing in the user's documents.
struct SampleFrameScratch {
    std::string folder;
    SampleFrameScratch() {
        char name[] = "/tmp/kolm_bench_frame_XXXXXX";
        if (mkdtemp(name)) folder = name;
    }
    ~SampleFrameScratch() {
        std::error_code error;
        if (!folder.empty()) std::filesystem::remove_all(folder, error);
    }
};

void BM_SampleFrame_Ours(benchmark::State& state) {
    // The engine reads its frame thread count when it starts.
    setenv("KOLM_PROCESSORS", std::to_string(state.range(0)).c_str(), 1);
    SampleFrameScratch scratch;
    if (scratch.folder.empty()) {
        state.SkipWithError("cannot make a scratch folder");
        return;
    }
    const std::string path = scratch.folder + "/Kolm.big";
    if (!bigbuild::writeFile(path, sample::bigfile())) {
        state.SkipWithError("cannot write the sample bigfile");
        return;
    }
    setenv("KOLM_DOCUMENTS", scratch.folder.c_str(), 1);
    setenv("KOLM_FRAMES", "0", 1);  // the headless window never asks to close

    ENG_st_Application* app = ENG_fn_pstNewApplication();
    if (!app) {
        state.SkipWithError("cannot allocate the application record");
        return;
    }
    ENG_g_pstApplication = app;
    ENG_g_bQuitRequested = 0;
    ENG_fn_vStartMain(("/bgl " + path).c_str(), GetModuleHandleA(nullptr));
    if (app->m_ucNoBigFile) state.SkipWithError("the sample bigfile was not opened");
    for (auto _ : state) {
        if (!ENG_fn_bMainLoopTurn(app, ENG_fn_vRunFrame)) {
            state.SkipWithError("the main loop ended");
            break;
        }
    }
    const ENG_st_RunStats& stats = ENG_g_stRunStats;
    if (stats.m_ulFrames) {
        const double frames = stats.m_ulFrames;
        state.counters["work_ms"] = stats.m_dWorkSeconds * 1000.0 / frames;
        state.counters["wait_ms"] = stats.m_dWaitSeconds * 1000.0 / frames;
        state.counters["present_ms"] = stats.m_dPresentSeconds * 1000.0 / frames;
    }
    ENG_fn_vCloseEngine(app);
    ENG_g_pstApplication = nullptr;
    ENG_fn_vDeleteApplication(app);
}
BENCHMARK(BM_SampleFrame_Ours)->ArgName("threads")->Arg(8)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_SampleFrame_Budget(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(0.001);
}
BENCHMARK(BM_SampleFrame_Budget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const std::string budget = "BM_SampleFrame_Budget/iterations:1/manual_time";
    std::vector<BenchRatio> ratios;
    std::vector<FreshRun> fresh;
    for (int threads : {8, 4, 2}) {
        const std::string name = "BM_SampleFrame_Ours/threads:" + std::to_string(threads) + "/min_time:2.000/real_time";
        ratios.push_back({"headless sample frame (1 ms), " + std::to_string(threads) + " frame threads", name, budget});
        fresh.push_back({name, ""});
    }
    return RunBenchmarksWithRatios(argc, argv, ratios, fresh);
}
