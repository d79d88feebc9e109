// The physics command queue: 100,000 mixed commands recorded (as the frame
// tasks push them while the scene steps) and flushed through the executor,
// against a memcpy of the same words into a kept buffer, the least any
// deferral costs, and against a std::vector of std::function doing the same. The commands name no actor, so the executor's dispatch and
// guards are timed and not the scene's work.
//
// Verlet soft objects: a 64 x 64 sheet under gravity stepped with four
// relaxation passes, against a memcpy of the bytes a step reads and writes
// (both particle halves, the constraints and the flags). An object holds at
// most 255 particles, so the sheet is 32 strips of 2 rows x 64 columns.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/simulation/physics/PHY_Dynamics.h"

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

// The same commands deferred as a std::vector of std::function: each push
// takes a lock (tasks push at the same time) and captures the id and a copy
// of the words; the run calls each in order into the same executor.
void BM_RecordAndFlush_StdFunction(benchmark::State& state) {
    const std::vector<PHY_tdul_Word>& w = Words().words;
    std::vector<std::function<void()>> deferred;
    std::mutex lock;
    uint32_t executed = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < w.size();) {
            const uint32_t id = static_cast<uint32_t>(w[at]);
            const uint32_t n = PHY_g_aucCommandWords[id];
            std::array<PHY_tdul_Word, 17> words;
            std::memcpy(words.data(), &w[at + 1], n * sizeof(PHY_tdul_Word));
            {
                std::lock_guard<std::mutex> hold(lock);
                deferred.emplace_back([id, words, &executed] {
                    PHY_fn_ulExecuteCommand(id, words.data());
                    ++executed;
                });
            }
            at += 1 + n;
        }
        for (const std::function<void()>& f : deferred) f();
        deferred.clear();
        benchmark::DoNotOptimize(executed);
    }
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

constexpr uint32_t kVerletStrips = 32;
constexpr uint8_t kVerletRows = 2, kVerletColumns = 64;
constexpr uint32_t kVerletParticles = kVerletStrips * kVerletRows * kVerletColumns;
constexpr uint32_t kVerletBytesPerParticle = sizeof(VRL_st_Particle) + 2 * sizeof(VRL_st_Constraint) + 1;

void BM_VerletSheet(benchmark::State& state) {
    DBG_fn_vSetErrorsQuiet(true);   // no scene: the strips' actor links get no actors
    VRL_g_pstPool = VRL_fn_pstNewPool();
    VRL_fn_vInitPool();
    VRL_fn_vClearObjects();
    std::vector<VRL_st_SoftObject*> strips;
    for (uint32_t s = 0; s < kVerletStrips; ++s) {
        const uint8_t index = VRL_fn_ucNewSoftObject(VRL_g_pstPool, kVerletColumns, kVerletRows, 2, 2, 1, nullptr);
        VRL_st_SoftObject* o = VRL_fn_pstGetSoftObject(index);
        o->m_fRowSpacing = 0.1f;
        o->m_fColumnSpacing = 0.1f;
        o->m_ucPinning = 0x02;
        VRL_fn_vBuildSheet(o);
        o->m_ucIterationsForces = uint8_t((o->m_ucIterationsForces & 0xF0) | 4);
        o->m_pstForces[0] = VRL_st_Force{{0, 0, -9.81f}, {0, 0, 0}, -1.0f, 1.0f, 1.0f, 0, 0, VRL_k_ForceUniform};
        strips.push_back(o);
    }
    for (auto _ : state) {
        for (VRL_st_SoftObject* o : strips) VRL_fn_vStepSoftObject(o, VRL_k_StepLength);
        benchmark::DoNotOptimize(strips[0]->m_pstParticles);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVerletParticles);
    VRL_fn_vFreePool(VRL_g_pstPool);
    VRL_g_pstPool = nullptr;
    DBG_fn_vSetErrorsQuiet(false);
}

void BM_VerletMemcpy(benchmark::State& state) {
    std::vector<uint8_t> from(kVerletParticles * kVerletBytesPerParticle, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVerletParticles);
}

BENCHMARK(BM_RecordAndFlush)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordAndFlush_StdFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerletSheet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerletMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"100,000 mixed commands recorded and flushed vs memcpy of the words",
                                     "BM_RecordAndFlush", "BM_Memcpy"},
                                    {"100,000 mixed commands recorded and run (std::vector of std::function)",
                                     "BM_RecordAndFlush", "BM_RecordAndFlush_StdFunction"},
                                    {"Verlet 64x64 sheet, 4 relaxation passes, step vs memcpy of its bytes",
                                     "BM_VerletSheet", "BM_VerletMemcpy"}});
}
