// The physics command queue: 100,000 mixed commands recorded (as the frame
// tasks push them while the scene steps) and flushed through the executor,
// against a memcpy of the same words into a kept buffer, the least any
// deferral costs. The commands name no actor, so the executor's dispatch and
// guards are timed and not the scene's work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/physics/PHY_CommandQueue.h"
#include "engine/physics/PHY_Scene.h"

namespace {

constexpr int kCommands = 100000;
// A mix of short and long commands: position, pose, velocity, group, sleep,
// force at a position, mass.
constexpr uint32_t kMix[] = {19, 22, 50, 47, 40, 31, 26, 61};

struct Stream {
    std::vector<PHY_tdul_Word> words;
    Stream() {
        for (int i = 0; i < kCommands; ++i) {
            const uint32_t id = kMix[i % (sizeof(kMix) / sizeof(kMix[0]))];
            words.push_back(id);
            for (uint32_t k = 0; k < PHY_g_aucCommandWords[id]; ++k) words.push_back(k ? PHY_fn_ulWordOfFloat(1.0f) : 0);
        }
    }
};
const Stream& Words() {
    static Stream s;
    return s;
}

void BM_RecordAndFlush(benchmark::State& state) {
    PHY_fn_vAllocCommandQueue();
    PHY_st_CommandQueue* q = PHY_g_pstCommandQueue;
    const std::vector<PHY_tdul_Word>& w = Words().words;
    for (auto _ : state) {
        q->m_ucRecord = 1;
        for (size_t at = 0; at < w.size();) {
            const uint32_t id = static_cast<uint32_t>(w[at]);
            const uint32_t n = PHY_g_aucCommandWords[id];
            PHY_fn_vPushCommand(q, id, &w[at + 1], n * sizeof(PHY_tdul_Word));
            at += 1 + n;
        }
        q->m_ucRecord = 0;
        PHY_fn_vFlushCommands();
        benchmark::DoNotOptimize(q->m_ulExecuted);
    }
    PHY_fn_vClosePhysics();
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<PHY_tdul_Word>& w = Words().words;
    std::vector<PHY_tdul_Word> copy(w.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), w.data(), w.size() * sizeof(PHY_tdul_Word));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_RecordAndFlush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"100,000 mixed commands recorded and flushed vs memcpy of the words",
                                     "BM_RecordAndFlush", "BM_Memcpy"}});
}
