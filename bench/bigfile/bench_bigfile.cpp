// Loading every entry of a bigfile of more than 1 GB (plain payloads, and
// packed payloads that the handler inflates) through the loader, against
// reading the same entries with plain synchronous reads (and zlib's
// uncompress for the packed ones); and the reader's inflation against zlib's
// uncompress on the same payloads in memory. Each pair prints its time ratio
// (ours / peer). The files are built in the temporary folder at start and
// removed at the end, or when the run is interrupted: left behind they hold
// more than 2 GB.
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_api.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace {

constexpr uint16_t kType = 0x4E21;
constexpr uint32_t kPayloadSize = 1 << 20;
constexpr uint64_t kTargetBytes = (1ull << 30) + (1ull << 24);  // a little over 1 GB on disk
constexpr uint32_t kDistinctPayloads = 8;

struct BenchFile {
    std::string path;
    bool packed = false;
    std::vector<uint32_t> positions;  // size word of each entry
    std::vector<uint32_t> sizes;      // its size word
};

BenchFile g_files[2];

// The files' paths as the interrupt handler removes them (unlink is safe in a
// signal handler; std::string is not).
char g_removeOnSignal[2][512];

void removeFilesAndStop(int signal) {
    for (const char* path : g_removeOnSignal)
        if (path[0]) ::unlink(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void removeFilesOnInterrupt(const std::string (&paths)[2]) {
    for (int i = 0; i < 2; ++i) std::snprintf(g_removeOnSignal[i], sizeof g_removeOnSignal[i], "%s", paths[i].c_str());
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, removeFilesAndStop);
}

std::vector<std::vector<uint8_t>> g_packedData;  // entry data (key count 0, packed payload) of each distinct payload

// Payloads of bytes drawn from 64 values: zlib packs them to about 3/4.
std::vector<uint8_t> makePayload(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(kPayloadSize);
    for (uint8_t& b : p) b = static_cast<uint8_t>('0' + (rng() & 63));
    return p;
}

// Streams a compact bigfile of entries cycling through the distinct bodies
// until the data passes the target size.
BenchFile writeFile(const std::string& path, const std::vector<std::vector<uint8_t>>& bodies, bool packed) {
    BenchFile f;
    f.path = path;
    f.packed = packed;
    uint64_t total = 0;
    std::vector<uint32_t> which;
    while (total < kTargetBytes) {
        which.push_back(static_cast<uint32_t>(which.size() % bodies.size()));
        total += 4 + bodies[which.back()].size();
    }
    const uint32_t n = static_cast<uint32_t>(which.size());
    const uint32_t dataBase = 128 + 10 * n;
    ByteWriter head;
    head.u16(0);
    head.u16(0);
    head.u32(n);
    head.zeros(3);
    head.u8(1);
    head.zeros(58 - 12);
    head.zeros(70);
    uint32_t location = 0;
    for (uint32_t i = 0; i < n; ++i) {
        head.u32(location);
        head.u32(i + 1);
        head.u16(kType);
        f.positions.push_back(dataBase + location);
        f.sizes.push_back(static_cast<uint32_t>(bodies[which[i]].size()));
        location += 4 + static_cast<uint32_t>(bodies[which[i]].size());
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(head.bytes().data(), 1, head.size(), out);
    for (uint32_t i = 0; i < n; ++i) {
        ByteWriter size;
        size.u32(f.sizes[i]);
        std::fwrite(size.bytes().data(), 1, 4, out);
        std::fwrite(bodies[which[i]].data(), 1, bodies[which[i]].size(), out);
    }
    std::fclose(out);
    return f;
}

void buildFiles() {
    if (!g_files[0].path.empty()) return;
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(std::random_device{}());
    std::vector<std::vector<uint8_t>> plain, packed;
    for (uint32_t i = 0; i < kDistinctPayloads; ++i) {
        bigbuild::Entry e;
        e.key = i + 1;
        e.type = kType;
        e.payload = makePayload(i);
        plain.push_back(bigbuild::entryData(e));
        e.packed = true;
        packed.push_back(bigbuild::entryData(e));
    }
    g_packedData = packed;
    const std::string paths[2] = {(dir / ("kolm-bench-plain-" + tag + ".big")).string(),
                                  (dir / ("kolm-bench-packed-" + tag + ".big")).string()};
    removeFilesOnInterrupt(paths);
    g_files[0] = writeFile(paths[0], plain, false);
    g_files[1] = writeFile(paths[1], packed, true);
}

// ---- Through the loader -----------------------------------------------------------------
uint64_t g_checksum = 0;
std::vector<uint8_t> g_records;  // one byte per entry: the address each handler returns

void* loadHandler(int32_t entry, const LOA_st_LoadContext& roContext) {
    uint32_t size = 0;
    if (!BIG_fn_pvReadEntryWithKeys(entry, &size)) return nullptr;
    BIG_st_Reader* r = BIG_g_pstReader;
    const bool packed = roContext.word() != 0;  // what the request said
    if (packed) {
        if (!BIG_fn_pvUnpackPayload()) return nullptr;
        g_checksum += r->m_pucDataCursor[r->m_ulRemaining - 1];
        BIG_fn_vFreeUnpacked();
    } else {
        g_checksum += r->m_pucDataCursor[r->m_ulRemaining - 1];
    }
    return &g_records[entry];
}

void BM_LoadEveryEntry(benchmark::State& state) {
    buildFiles();
    const BenchFile& f = g_files[state.range(0)];
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(kType, loadHandler);
    if (!BIG_fn_bOpenRead(f.path.c_str()) || !BIG_fn_bReadDirectory()) {
        state.SkipWithError("cannot open the bench bigfile");
        LOA_fn_vDestroyContext();
        return;
    }
    BIG_st_Reader* r = BIG_g_pstReader;
    g_records.assign(r->m_ulEntryCount, 0);
    for (auto _ : state) {
        for (uint32_t i = 0; i < r->m_ulEntryCount; ++i) LOA_fn_bClearEntryAddress(static_cast<int32_t>(i), r);
        uint32_t loaded = 0;
        for (uint32_t i = 0; i < r->m_ulEntryCount; ++i) {
            LOA_fn_bRequestLoad(r->m_pstEntries[i].m_ulKey, 0, f.packed, nullptr);
            if ((i & 255) == 255) LOA_fn_vFlush();  // keep the queue within the request pool
        }
        LOA_fn_vFlush();
        for (uint32_t i = 0; i < r->m_ulEntryCount; ++i) loaded += r->m_pstEntries[i].m_pvAddress != nullptr;
        if (loaded != r->m_ulEntryCount) state.SkipWithError("an entry did not load");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.positions.back() + 4 + f.sizes.back()));
    benchmark::DoNotOptimize(g_checksum);
    LOA_fn_vDestroyContext();
}

// ---- The peer: plain reads of the same entries ------------------------------------------------------
void BM_PlainReadEveryEntry(benchmark::State& state) {
    buildFiles();
    const BenchFile& f = g_files[state.range(0)];
    HANDLE h = CreateFileA(f.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> unpacked(kPayloadSize);
    uint64_t checksum = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < f.positions.size(); ++i) {
            buffer.resize(4 + f.sizes[i]);
            OVERLAPPED at{};
            at.Offset = f.positions[i];
            DWORD read = 0;
            ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &read, &at);
            if (f.packed) {
                uLongf out = kPayloadSize;
                uncompress(unpacked.data(), &out, buffer.data() + 12, static_cast<uLong>(buffer.size() - 12));
                checksum += unpacked[out - 1];
            } else {
                checksum += buffer.back();
            }
        }
    }
    CloseHandle(h);
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.positions.back() + 4 + f.sizes.back()));
}

// ---- Inflation alone, on the same payloads in memory ----------------------------------------------------
void BM_UnpackPayload(benchmark::State& state) {
    buildFiles();
    BIG_st_Reader reader;
    BIG_fn_vInitReader(&reader);
    BIG_g_pstReader = &reader;
    uint64_t checksum = 0;
    for (auto _ : state)
        for (std::vector<uint8_t>& data : g_packedData) {
            BIG_fn_bSetCursors(&reader, data.data(), static_cast<uint32_t>(data.size()));
            auto* out = static_cast<uint8_t*>(BIG_fn_pvUnpackPayload());
            checksum += out[kPayloadSize - 1];
            BIG_fn_vFreeUnpacked();
        }
    BIG_fn_vFreeReader(&reader);
    BIG_g_pstReader = nullptr;
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kDistinctPayloads * kPayloadSize);
}

void BM_ZlibUncompress(benchmark::State& state) {
    buildFiles();
    uint64_t checksum = 0;
    for (auto _ : state)
        for (const std::vector<uint8_t>& data : g_packedData) {
            std::vector<uint8_t> out(kPayloadSize);  // the reader allocates each buffer too
            uLongf length = kPayloadSize;
            uncompress(out.data(), &length, data.data() + 8, static_cast<uLong>(data.size() - 8));
            checksum += out[length - 1];
        }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kDistinctPayloads * kPayloadSize);
}

// The same, into engine-heap blocks: what the reader's inflation costs
// beyond its allocations.
void BM_ZlibUncompressEngineHeap(benchmark::State& state) {
    buildFiles();
    uint64_t checksum = 0;
    for (auto _ : state)
        for (const std::vector<uint8_t>& data : g_packedData) {
            auto* out = static_cast<uint8_t*>(MEM_fn_pvAlloc(kPayloadSize));
            uLongf length = kPayloadSize;
            uncompress(out, &length, data.data() + 8, static_cast<uLong>(data.size() - 8));
            checksum += out[length - 1];
            MEM_fn_vFree(out);
        }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(int64_t(state.iterations()) * kDistinctPayloads * kPayloadSize);
}

// The peers run first so that both sides read from a warm file cache.
BENCHMARK(BM_PlainReadEveryEntry)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEveryEntry)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompressEngineHeap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackPayload)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        {
            {"load every entry, plain (loader/read)", "BM_LoadEveryEntry/0/iterations:2",
             "BM_PlainReadEveryEntry/0/iterations:2"},
            {"load every entry, packed (loader/read+uncompress)", "BM_LoadEveryEntry/1/iterations:2",
             "BM_PlainReadEveryEntry/1/iterations:2"},
            {"inflate (unpack/uncompress)", "BM_UnpackPayload", "BM_ZlibUncompress"},
            {"inflate (unpack/uncompress, both in the engine heap)", "BM_UnpackPayload", "BM_ZlibUncompressEngineHeap"},
        });
    for (const BenchFile& f : g_files)
        if (!f.path.empty()) std::remove(f.path.c_str());
    return result;
}
