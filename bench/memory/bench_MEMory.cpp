// The engine heap against the C run-time's malloc: the same mixed-size
// allocate/free pattern at 1 and 8 threads; each pair prints its time ratio
// (ours / peer). Each mixed-size run has a process of its own: glibc raises
// its trim and mapping thresholds for good once a large block has been
// freed, so a run after the 1 MB one would measure a different malloc. At 8
// threads glibc is held to our design, one lock and no per-thread cache: one
// arena and no thread cache.
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/memory/MEM.h"
#include "platform/kernel/kernel_api.h"

namespace {

constexpr int kSlots = 512;

// Mostly small records, some buffers, a few large blocks: a fixed sequence
// so that both heaps see the same requests.
std::vector<uint32_t> makeSizes(uint32_t seed) {
    std::vector<uint32_t> sizes(4096);
    uint32_t x = seed;
    for (uint32_t& s : sizes) {
        x = x * 1664525u + 1013904223u;
        const uint32_t pick = (x >> 24) % 100;
        const uint32_t r = x >> 8;
        if (pick < 70)
            s = 1 + r % 96;
        else if (pick < 95)
            s = 96 + r % 2000;
        else if (pick < 99)
            s = 2048 + r % 30000;
        else
            s = 32768 + r % 100000;
    }
    return sizes;
}

template <void* (*Alloc)(uint32_t), void (*Free)(void*)>
void churn(benchmark::State& state) {
    const std::vector<uint32_t> sizes = makeSizes(12345u + uint32_t(state.thread_index()));
    std::vector<void*> slots(kSlots, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        void*& slot = slots[i % kSlots];
        Free(slot);
        slot = Alloc(sizes[i % sizes.size()]);
        static_cast<char*>(slot)[0] = char(i);
        benchmark::DoNotOptimize(slot);
        ++i;
    }
    for (void* p : slots) Free(p);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void* engineAlloc(uint32_t size) { return MEM_fn_pvAlloc(size); }
void engineFree(void* p) { MEM_fn_vFree(p); }
void* crtAlloc(uint32_t size) { return std::malloc(size); }
void crtFree(void* p) { std::free(p); }

void BM_Heap_Ours(benchmark::State& state) { churn<engineAlloc, engineFree>(state); }
// The heap's own code: the allocation mutex held once around the whole run,
// as code that writes the three steps out in place does around a batch.
void* engineAllocHeld(uint32_t size) { return MEM_fn_pvAllocNoLock(size); }
void engineFreeHeld(void* p) { MEM_fn_vFreeNoLock(p); }
void BM_HeapCode_Ours(benchmark::State& state) {
    MEM_fn_vFree(MEM_fn_pvAlloc(1));  // the mutex exists once the heap has been used
    WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    churn<engineAllocHeld, engineFreeHeld>(state);
    ReleaseMutex(MEM_g_hAllocationMutex);
}
void BM_Heap_Malloc(benchmark::State& state) { churn<crtAlloc, crtFree>(state); }

// A 1 MB block (directly mapped in the engine heap) allocated, written in
// full and freed: what a loader does with a large inflated payload.
template <void* (*Alloc)(uint32_t), void (*Free)(void*)>
void largeBlock(benchmark::State& state) {
    constexpr uint32_t kSize = 1u << 20;
    for (auto _ : state) {
        char* p = static_cast<char*>(Alloc(kSize));
        std::memset(p, int(state.iterations() & 0x7F), kSize);
        benchmark::DoNotOptimize(p);
        Free(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_Large_Ours(benchmark::State& state) { largeBlock<engineAlloc, engineFree>(state); }
void BM_Large_Malloc(benchmark::State& state) { largeBlock<crtAlloc, crtFree>(state); }

// The check an AI word naming an engine-heap address gets before its bytes
// are read: it walks the heap's blocks, so it costs in proportion to the
// blocks alive. The heap holds range(0) blocks of mixed sizes, a third of
// them freed again; each query names the inside of a live block.
void BM_InUseRange(benchmark::State& state) {
    const std::vector<uint32_t> sizes = makeSizes(777u);
    std::vector<void*> blocks(size_t(state.range(0)));
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = MEM_fn_pvAlloc(sizes[i % sizes.size()] % 512 + 16);
    for (size_t i = 0; i < blocks.size(); i += 3) {
        MEM_fn_vFree(blocks[i]);
        blocks[i] = nullptr;
    }
    size_t i = 1;
    for (auto _ : state) {
        const char* p = static_cast<const char*>(blocks[i]) + 8;
        benchmark::DoNotOptimize(MEM_fn_bIsInUseRange(p, 8));
        i = (i + 3) % blocks.size();
        if (!blocks[i]) i = (i + 1) % blocks.size();
    }
    for (void* p : blocks) MEM_fn_vFree(p);
}

BENCHMARK(BM_InUseRange)->Arg(1000)->Arg(10000)->UseRealTime();
BENCHMARK(BM_Large_Ours)->UseRealTime();
BENCHMARK(BM_Large_Malloc)->UseRealTime();
BENCHMARK(BM_Heap_Ours)->Threads(1)->UseRealTime();
BENCHMARK(BM_Heap_Malloc)->Threads(1)->UseRealTime();
BENCHMARK(BM_Heap_Ours)->Threads(8)->UseRealTime();
BENCHMARK(BM_Heap_Malloc)->Threads(8)->UseRealTime();
BENCHMARK(BM_HeapCode_Ours)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kOneLock = "GLIBC_TUNABLES=glibc.malloc.arena_max=1:glibc.malloc.tcache_count=0";
    const std::vector<FreshRun> fresh = {
        {"BM_Heap_Ours/real_time/threads:1", ""},
        {"BM_Heap_Malloc/real_time/threads:1", ""},
        {"BM_Heap_Ours/real_time/threads:8", ""},
        {"BM_Heap_Malloc/real_time/threads:8", kOneLock},
    };
    return RunBenchmarksWithRatios(argc, argv, {
        {"mixed sizes, 1 thread (glibc malloc)", "BM_Heap_Ours/real_time/threads:1", "BM_Heap_Malloc/real_time/threads:1"},
        {"mixed sizes, 8 threads (glibc, one arena, no tcache)", "BM_Heap_Ours/real_time/threads:8",
         "BM_Heap_Malloc/real_time/threads:8"},
        {"1 MB allocate, touch, free (glibc malloc)", "BM_Large_Ours/real_time", "BM_Large_Malloc/real_time"},
        // How much of the 1-thread ratio is the heap's code (its goal sits
        // in the reporter with the others).
        {"heap code alone, mixed sizes, 1 thread (glibc malloc)", "BM_HeapCode_Ours/real_time", "BM_Heap_Malloc/real_time/threads:1"},
    }, fresh);
}
