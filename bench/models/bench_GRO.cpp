// Mesh loading and conversion against a memcpy of the same vertex bytes
// (plain, compressed kept at 32 bytes, compressed widened to 40), the
// position codec, and the three radix sorts against std::stable_sort on
// 1,000 to 100,000 pointers. Each pair prints its time ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "platform/window/window.h"
#include "tools/mesh_writers/MeshWriter.h"

namespace {

// Three vertices per triangle, and the index bytes are counted at two per index in CopyBytes.
// 16-bit indices can tell 65,536 vertices apart, so 21,845 triangles is the ceiling for unshared
// vertices.
constexpr uint16_t kBenchTriangles = 20000;   // 60,000 vertices

// The static initializer runs its body on the first call; later calls return at once. The driver
// then stays up for all load benchmarks until main destroys it.
void StartDriver() {
    static bool started = [] {
        WNDCLASSEXA c{};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "GRO Bench";
        RegisterClassExA(&c);
        HWND window = CreateWindowExA(0, "GRO Bench", "Meshes", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        GDRV_fn_vSetSettingsPath("/nonexistent/kolm_bench_GRO.ini");
        // A failure ends the process, because SetDec3N and the mesh loads go on to use the driver.
        if (!GDRV_fn_bCreateDriver(window, 1, 800, 600)) {
            std::fprintf(stderr, "bench_GRO: the driver did not start\n");
            std::exit(1);
        }
        return true;
    }();
    (void)started;
}

// Overrides the capability bit the driver reported, in either direction, so both load paths can be
// timed on one machine. The driver must exist already. The setting outlasts the benchmark, which
// is why LoadMesh sets it each time.
void SetDec3N(bool on) {
    uint32_t& caps = GDRV_g_pstDriver->m_ulCapabilities;
    caps = on ? caps | GDRV_C_CapDeclDec3N : caps & ~GDRV_C_CapDeclDec3N;
    caps |= GDRV_C_CapAlwaysSet;
}

// The first call builds both bodies, whichever one is asked for. Callers fetch the reference
// before timing, so writing the mesh is not measured.
const std::vector<uint8_t>& Body(bool compressed) {
    static const std::vector<uint8_t> plain = meshwriters::writeMeshBody(meshwriters::plainTriangles(kBenchTriangles));
    static const std::vector<uint8_t> packed =
        meshwriters::writeMeshBody(meshwriters::compressedTriangles(kBenchTriangles));
    return compressed ? packed : plain;
}

// The driver has to start before SetDec3N, which writes through the global driver pointer.
void LoadMesh(benchmark::State& state, bool compressed, bool dec3n) {
    StartDriver();
    SetDec3N(dec3n);
    const std::vector<uint8_t>& body = Body(compressed);
    for (auto _ : state) {
        GRO_cl_Mesh* mesh = GRO_fn_pstReadMesh(body.data(), body.size(), nullptr, 0);
        benchmark::DoNotOptimize(mesh);
        // Releasing inside the loop keeps memory from growing with the iteration count, and makes
        // the release part of the measured time.
        GRO_fn_vReleaseMesh(mesh);
    }
    // The counter is multiplied by the iterations and divided by the time: 60,000 vertices loaded
    // in 2 ms show as 30 million per second.
    state.counters["vertices/s"] = benchmark::Counter(3.0 * kBenchTriangles, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_LoadPlain(benchmark::State& s) { LoadMesh(s, false, true); }
void BM_LoadCompressed(benchmark::State& s) { LoadMesh(s, true, true); }
// Same compressed body as above, but with the capability cleared, which leads to the 40-byte
// vertices.
void BM_LoadWidened(benchmark::State& s) { LoadMesh(s, true, false); }

// The peer: the same vertex and index bytes copied into buffers of the same size.
void CopyBytes(benchmark::State& state, size_t vertexBytes) {
    const std::vector<uint8_t>& body = Body(vertexBytes != 64);
    // At 64 bytes this is 3,840,000 bytes of vertices, at 32 bytes 1,920,000; the indices add
    // 120,000 in both cases.
    const size_t vertices = size_t(3) * kBenchTriangles * vertexBytes;
    const size_t indices = size_t(3) * kBenchTriangles * 2;
    std::vector<uint8_t> out(vertices + indices);
    for (auto _ : state) {
        // The copy starts 20 bytes into the body, and the minimum keeps it from reading past the
        // end. The subtraction is unsigned, so the body must hold at least 20 bytes.
        std::memcpy(out.data(), body.data() + 20, std::min(vertices + indices, body.size() - 20));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
void BM_MemcpyPlain(benchmark::State& s) { CopyBytes(s, 64); }
void BM_MemcpyCompressed(benchmark::State& s) { CopyBytes(s, 32); }

void BM_EncodePositions(benchmark::State& state) {
    const float box[6] = {-10, -5, -2, 10, 5, 2};
    std::vector<float> points(3 * 4096);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The index cycles through x, y and z, with the lower bound at i % 3 and the upper bound three
    // places on. For i = 4 and a sample of 0.25 this is -5 + 10 * 0.25 = -2.5, so each point lies
    // inside the box.
    for (size_t i = 0; i < points.size(); ++i) points[i] = box[i % 3] + (box[i % 3 + 3] - box[i % 3]) * unit(rng);
    std::vector<GRD_st_PositionCompressed> out(4096);
    // The encoder receives no box of its own, so this shared state has to be set before the loop.
    GRO_fn_vSetUnpackStateFromBox(box);
    for (auto _ : state) {
        for (size_t i = 0; i < out.size(); ++i) GRO_fn_vEncodePosition(&points[3 * i], &out[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["positions/s"] = benchmark::Counter(4096, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_DecodePositions(benchmark::State& state) {
    const float box[6] = {-10, -5, -2, 10, 5, 2};
    // Set here again, since a filter can run this benchmark without the encoder's.
    GRO_fn_vSetUnpackStateFromBox(box);
    std::vector<GRD_st_PositionCompressed> in(4096);
    // All values fit in 16 signed bits: i * 7 peaks at 28,665, -i reaches -4,095 and the last one
    // ends at 14,095. A larger count would need these factors checked again.
    for (size_t i = 0; i < in.size(); ++i) in[i] = {int16_t(i * 7), int16_t(-int(i)), 32767, int16_t(10000 + i)};
    std::vector<float> out(3 * 4096);
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) GRO_fn_vDecodePosition(&in[i], &out[3 * i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["positions/s"] = benchmark::Counter(4096, benchmark::Counter::kIsIterationInvariantRate);
}
// Peer of both codec directions: 4096 positions of three floats, 49,152 bytes per iteration.
void BM_MemcpyPositions(benchmark::State& state) {
    std::vector<float> in(3 * 4096, 1.0f), out(3 * 4096);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// Records sorted by the three keys.
struct SortBenchRecord {
    // Padding that puts key at the offset the sort reads from. This holds while the offset is a
    // multiple of four; otherwise alignment would move key further on.
    uint8_t head[GDRV_C_SortKeyOffset];
    uint32_t key;
};
// The vectors point into one another: direct to records, viaObject to indirect, indirect to
// objects and objects to keys. Growing or copying a filled set would leave those pointers aimed at
// the wrong storage.
struct SortBenchSet {
    std::vector<SortBenchRecord> records;
    std::vector<uint32_t> keys;
    std::vector<GDRV_st_SortKeyObject> objects;
    std::vector<GDRV_st_IndirectSortRecord> indirect;
    std::vector<void*> direct, viaObject;
};
// Sets are built once per size and kept, so the radix and stable sorts see the same data. Sizes
// other than 1000 and 10000 share slot 2, so a further size needs its own slot. The outer vector
// never grows, which keeps returned references valid.
const SortBenchSet& SortSet(size_t n) {
    static std::vector<SortBenchSet> sets(4);
    const size_t slot = n == 1000 ? 0 : n == 10000 ? 1 : 2;
    SortBenchSet& s = sets[slot];
    if (s.records.empty()) {
        std::mt19937 rng{static_cast<uint32_t>(n)};
        // All four arrays get their final size before the loop takes addresses of their elements.
        s.records.resize(n);
        s.keys.resize(n);
        s.objects.resize(n);
        s.indirect.resize(n);
        for (size_t i = 0; i < n; ++i) {
            // Distances run from 1.00 to 1000.99. The bits of positive floats order the same way
            // as the floats themselves, so they can be compared as unsigned integers.
            const float distance = 1.0f + float(rng() % 100000) * 0.01f;
            std::memcpy(&s.records[i].key, &distance, 4);
            s.keys[i] = rng();
            s.objects[i] = {1, &s.keys[i]};
            // The indirect sort reaches its key through two pointers, from this record to the
            // object and from there to the key.
            s.indirect[i] = {uint32_t(i), &s.objects[i]};
            s.direct.push_back(&s.records[i]);
            s.viaObject.push_back(&s.indirect[i]);
        }
    }
    return s;
}

enum SortKind { kPlain, kInverse, kIndirect };
void RadixSort(benchmark::State& state, SortKind kind) {
    const SortBenchSet& set = SortSet(size_t(state.range(0)));
    const std::vector<void*>& source = kind == kIndirect ? set.viaObject : set.direct;
    BAS_st_Array<void*> array{};
    BAS_fn_vSetCapacity(&array, uint32_t(source.size()));
    for (auto _ : state) {
        // The sort works in place, so the unsorted order is restored each time with the clock
        // stopped; otherwise later iterations would sort sorted input. StableSort pauses in the
        // same way, so both sides carry that overhead.
        state.PauseTiming();
        BAS_fn_vSetCount(&array, uint32_t(source.size()));
        std::memcpy(BAS_fn_pGetData(&array), source.data(), source.size() * sizeof(void*));
        state.ResumeTiming();
        if (kind == kPlain) GDRV_fn_vRadixSortArray(&array);
        else if (kind == kInverse) GDRV_fn_vRadixSortByInverse(&array);
        else GDRV_fn_vRadixSortByIndirectKey(&array);
        benchmark::DoNotOptimize(BAS_fn_pGetData(&array));
    }
    BAS_fn_vFreeArray(&array);
}
void StableSort(benchmark::State& state, SortKind kind) {
    const SortBenchSet& set = SortSet(size_t(state.range(0)));
    const std::vector<void*>& source = kind == kIndirect ? set.viaObject : set.direct;
    // Uses the driver's own key functions, so both sides order by the same keys. The comparison
    // calls the chosen one twice through a pointer.
    auto key = kind == kPlain ? GDRV_fn_ulPlainSortKey : kind == kInverse ? GDRV_fn_ulInverseSortKey : GDRV_fn_ulIndirectSortKey;
    std::vector<void*> items(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        // After the first pass the vector already has the capacity, so this copies pointers
        // without allocating.
        items = source;
        state.ResumeTiming();
        std::stable_sort(items.begin(), items.end(), [key](void* a, void* b) { return key(a) < key(b); });
        benchmark::DoNotOptimize(items.data());
    }
}
void BM_RadixPlain(benchmark::State& s) { RadixSort(s, kPlain); }
void BM_RadixInverse(benchmark::State& s) { RadixSort(s, kInverse); }
void BM_RadixIndirect(benchmark::State& s) { RadixSort(s, kIndirect); }
void BM_StablePlain(benchmark::State& s) { StableSort(s, kPlain); }
void BM_StableInverse(benchmark::State& s) { StableSort(s, kInverse); }
void BM_StableIndirect(benchmark::State& s) { StableSort(s, kIndirect); }

BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadWidened)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyCompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodePositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePositions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyPositions)->Unit(benchmark::kMicrosecond);
// Each argument is added to the run's name, as in BM_RadixPlain/1000, which is the form main
// builds for its pairs.
BENCHMARK(BM_RadixPlain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadixInverse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadixIndirect)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StablePlain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableInverse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableIndirect)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Kept and widened loads share the 32-byte peer, so the widened ratio also carries the cost of
    // the extra 8 bytes per vertex.
    std::vector<BenchRatio> ratios = {
        {"plain mesh load over memcpy of its bytes", "BM_LoadPlain", "BM_MemcpyPlain"},
        {"compressed mesh load over memcpy of its bytes", "BM_LoadCompressed", "BM_MemcpyCompressed"},
        {"widened mesh load over memcpy of its bytes", "BM_LoadWidened", "BM_MemcpyCompressed"},
        {"position encode over memcpy of the floats", "BM_EncodePositions", "BM_MemcpyPositions"},
        {"position decode over memcpy of the floats", "BM_DecodePositions", "BM_MemcpyPositions"},
    };
    // Adds nine pairs, three key kinds at three sizes. A new size has to appear here, in the
    // registrations and in SortSet.
    for (const char* n : {"1000", "10000", "100000"}) {
        for (const char* k : {"Plain", "Inverse", "Indirect"})
            ratios.push_back({std::string("radix sort (") + k + ", " + n + ") over std::stable_sort",
                              std::string("BM_Radix") + k + "/" + n, std::string("BM_Stable") + k + "/" + n});
    }
    // The result is held back so that the sort's scratch memory and the driver are released after
    // the last benchmark and before the process returns it.
    const int result = RunBenchmarksWithRatios(argc, argv, ratios);
    GDRV_fn_vFreeRadixScratch();
    GDRV_fn_vDestroyDriver();
    return result;
}
