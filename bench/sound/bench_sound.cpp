// The sound engine's containers against their standard-library counterparts,
// its CRC-32 against zlib's, and stream reads against plain pread of the same
// file; each pair prints its time ratio (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

namespace {

// Runs each sound engine routine and its peer over the same input and lets main print the ratio of
// each pair. Keys(), CrcData() and StreamFile() build their data once per process from fixed
// seeds, so both sides of a pair, and repeated runs, see the same values. The stream benchmark
// needs an order of calls: start the service, create the stream, start and drain it once per
// iteration, destroy the stream, then stop the service.
constexpr uint32_t k_ulPushes = 10000;

void BM_VectorPush_Ours(benchmark::State& state) {
    for (auto _ : state) {
        // A new vector for each iteration, with nothing reserved, so the growth from empty and the
        // final release are part of the time.
        VeskVector<uint32_t> v;
        for (uint32_t i = 0; i < k_ulPushes; ++i) v.PushBack(i);
        benchmark::DoNotOptimize(v.GetData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulPushes);
}
void BM_VectorPush_Std(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < k_ulPushes; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulPushes);
}

const std::vector<uint32_t>& Keys() {
    static const std::vector<uint32_t> s_a = [] {
        std::vector<uint32_t> a(4096);
        std::mt19937 rng(5);
        for (auto& k : a) k = uint32_t(rng());
        return a;
    }();
    return s_a;
}

// Erases in the order of insertion, which is random with respect to key order, so nodes leave from
// all over the map. The factor 2 in the item count stands for one insert and one erase per key.
void BM_MapInsertErase_Ours(benchmark::State& state) {
    for (auto _ : state) {
        VeskMap<uint32_t, uint32_t> m;
        for (uint32_t k : Keys()) m.InsertUnique(k, k);
        for (uint32_t k : Keys()) m.EraseKey(k);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Keys().size()) * 2);
}
void BM_MapInsertErase_Std(benchmark::State& state) {
    for (auto _ : state) {
        std::map<uint32_t, uint32_t> m;
        for (uint32_t k : Keys()) m.emplace(k, k);
        for (uint32_t k : Keys()) m.erase(k);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Keys().size()) * 2);
}

void BM_MapFind_Ours(benchmark::State& state) {
    VeskMap<uint32_t, uint32_t> m;
    for (uint32_t k : Keys()) m.InsertUnique(k, k);
    for (auto _ : state)
        for (uint32_t k : Keys()) {
            // Half the keys are absent: End() is a null node.
            const auto* node = m.Find(k ^ (k & 1));
            benchmark::DoNotOptimize(node == m.End() ? 0u : node->value);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Keys().size()));
}
void BM_MapFind_Std(benchmark::State& state) {
    std::map<uint32_t, uint32_t> m;
    for (uint32_t k : Keys()) m.emplace(k, k);
    for (auto _ : state)
        for (uint32_t k : Keys()) {
            // Clears the lowest bit, the same probe as in the engine's loop: 6 stays 6 and is
            // found, 7 becomes 6 and is missed unless 6 was drawn too.
            auto it = m.find(k ^ (k & 1));
            benchmark::DoNotOptimize(it == m.end() ? 0u : it->second);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Keys().size()));
}

const std::vector<unsigned char>& CrcData() {
    static const std::vector<unsigned char> s_a = [] {
        std::vector<unsigned char> a(1 << 20);
        std::mt19937 rng(7);
        for (auto& b : a) b = static_cast<unsigned char>(rng());
        return a;
    }();
    return s_a;
}

void BM_Crc32_Ours(benchmark::State& state) {
    CRC32 oCrc;
    for (auto _ : state) benchmark::DoNotOptimize(oCrc.Compute(CrcData().data(), CrcData().size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CrcData().size()));
}
void BM_Crc32_Zlib(benchmark::State& state) {
    // Zero is zlib's starting value for a new checksum, so each iteration computes the CRC of the
    // whole buffer afresh.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, CrcData().data(), uInt(CrcData().size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CrcData().size()));
}

// A streamed file of 8 MB, read in the mixer's chunks of 4 KB.
constexpr uint32_t k_ulFileBytes = 8u << 20;
// The file size is an exact multiple of this: 8,388,608 / 4096 = 2048 reads per pass, with no
// short tail.
constexpr uint32_t k_ulChunk = 4096;

// Writes the file on the first call. The ofstream closes as the lambda returns, so the data is
// flushed before a reader can open the path.
const std::string& StreamFile() {
    static const std::string s_sz = [] {
        std::string sz = "/tmp/kolm_bench_sound_50000001.bao";
        std::ofstream oOut(sz, std::ios::binary);
        std::vector<char> a(k_ulFileBytes);
        std::mt19937 rng(3);
        for (auto& c : a) c = static_cast<char>(rng());
        oOut.write(a.data(), std::streamsize(a.size()));
        return sz;
    }();
    return s_sz;
}

void BM_StreamRead_Ours(benchmark::State& state) {
    // The service is started before the stream is created, and the one handle then serves all
    // iterations.
    SND_fn_bInitStreamAsyncSnd(1);
    std::vector<uint8_t> aChunk(k_ulChunk);
    // One second of CD audio per ring, as the mixer's streams ask.
    SND_hStream h = SND_fn_hCreateStreamAsyncSnd(StreamFile().c_str(), 44100 * 4 * 10);
    for (auto _ : state) {
        // Asks for the whole file from offset 0 again, which lets one handle be drained once per
        // iteration.
        SND_fn_vStartStreamAsyncSnd(h, 0, k_ulFileBytes);
        for (;;) {
            uint32_t ulGot = 0;
            SND_eStreamStatus e = SND_fn_eSynchStreamAsyncSnd(h, k_ulChunk, aChunk.data(), &ulGot);
            // The data has not arrived yet, so ask again at once; this busy wait is part of the
            // measured time.
            if (e == SND_k_eStreamNotYet) continue;
            benchmark::DoNotOptimize(aChunk.data());
            // Any status other than ok or not-yet ends the pass. The test comes after the buffer
            // is marked as used, so a last chunk that arrives with the end status counts too.
            if (e != SND_k_eStreamOk) break;
        }
    }
    // Reverse order of the setup: the stream goes before the service it runs on.
    SND_fn_vDestroyStreamAsyncSnd(h);
    SND_fn_vDesInitStreamAsyncSnd();
    state.SetBytesProcessed(int64_t(state.iterations()) * k_ulFileBytes);
}
void BM_StreamRead_Pread(benchmark::State& state) {
    int fd = open(StreamFile().c_str(), O_RDONLY);
    std::vector<uint8_t> aChunk(k_ulChunk);
    for (auto _ : state)
        for (off_t o = 0; o < off_t(k_ulFileBytes); o += k_ulChunk) {
            benchmark::DoNotOptimize(pread(fd, aChunk.data(), k_ulChunk, o));
        }
    close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * k_ulFileBytes);
}

BENCHMARK(BM_VectorPush_Ours);
BENCHMARK(BM_VectorPush_Std);
BENCHMARK(BM_MapInsertErase_Ours);
BENCHMARK(BM_MapInsertErase_Std);
BENCHMARK(BM_MapFind_Ours);
BENCHMARK(BM_MapFind_Std);
BENCHMARK(BM_Crc32_Ours);
BENCHMARK(BM_Crc32_Zlib);
// Wall-clock time also covers work done away from the calling thread. UseRealTime() adds
// "/real_time" to the name, and main's table needs that suffix for both sides of the pair.
BENCHMARK(BM_StreamRead_Ours)->UseRealTime();
BENCHMARK(BM_StreamRead_Pread)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"vector push of 10,000 (std::vector)", "BM_VectorPush_Ours", "BM_VectorPush_Std"},
        {"map insert+erase of 4,096 (std::map)", "BM_MapInsertErase_Ours", "BM_MapInsertErase_Std"},
        {"map find (std::map)", "BM_MapFind_Ours", "BM_MapFind_Std"},
        {"CRC-32 of 1 MB (zlib crc32)", "BM_Crc32_Ours", "BM_Crc32_Zlib"},
        {"stream read of 8 MB (pread)", "BM_StreamRead_Ours/real_time", "BM_StreamRead_Pread/real_time"},
    });
}
