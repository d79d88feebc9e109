// The sound engine core: id and handle lookups in the object manager against
// std::unordered_map, and loading a package of many objects against a plain
// pread of the same file from the page cache; each pair prints its time
// ratio (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

namespace w = sndcorewrite;

// Ids and Folder each make their data on the first call and keep it for the whole process, so both
// sides of a pair see the same ids or the same file. The lookup benchmarks on our side run inside
// a BenchTable, which fills the object manager and takes it down again with each run. The package
// benchmark instead starts and stops the stream, the package manager and the object manager
// itself, in a fixed order around its loop.
constexpr uint32_t k_ulIds = 4096;
// With 512 bytes for each object the payload comes to 1,024,000 bytes, before any headers.
constexpr uint32_t k_ulObjects = 2000;
constexpr uint32_t k_ulObjectBytes = 512;

const std::vector<uint32_t>& Ids() {
    static const std::vector<uint32_t> s_a = [] {
        std::vector<uint32_t> a(k_ulIds);
        std::mt19937 rng(7);
        // The top four bits are set to 3 and the other 28 are random. Repeats are not filtered
        // out, but are unlikely among 4,096 ids.
        for (auto& id : a) id = 0x30000000u | (uint32_t(rng()) & 0x0FFFFFFFu);
        return a;
    }();
    return s_a;
}

// The object manager holding an entry of every id, under the sound lock;
// the entries and the manager go with it.
struct BenchTable {
    // Declared first, so the lock is taken before the manager is fetched and let go only after the
    // destructor body and the handles are done.
    SND_ThreadSndLock lock;
    SND_ObjectManagerBase* manager = SND_ObjectManagerBase::GetInstance();
    std::vector<SNDObjectHandle> handles;
    BenchTable() {
        for (uint32_t id : Ids()) handles.push_back(manager->GetHandle(id, 0));
    }
    ~BenchTable() {
        // The vector destroys its handles after this body, when the manager is already gone, so
        // they have to be released here.
        for (SNDObjectHandle& h : handles) h.Release();
        SND_ObjectManagerBase::DestroyInstance();
    }
};

void BM_IdLookup_Ours(benchmark::State& state) {
    BenchTable table;
    for (auto _ : state)
        for (uint32_t id : Ids()) benchmark::DoNotOptimize(table.manager->FindIndex(id));
    // One pass looks up all 4,096 ids, so the item count is passes times ids.
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulIds);
}
void BM_IdLookup_Std(benchmark::State& state) {
    std::unordered_map<uint32_t, uint32_t> m;
    // Every id goes into the map, which is why the timed find needs no test for a miss.
    for (uint32_t i = 0; i < k_ulIds; ++i) m.emplace(Ids()[i], i + 1);
    for (auto _ : state)
        for (uint32_t id : Ids()) benchmark::DoNotOptimize(m.find(id)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulIds);
}

// A handle's object: the handle holds a table index; the peer maps the same
// indexes to the objects.
void BM_HandleLookup_Ours(benchmark::State& state) {
    BenchTable table;
    for (auto _ : state)
        for (const SNDObjectHandle& h : table.handles) benchmark::DoNotOptimize(h.GetObjectPtr());
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulIds);
}
void BM_HandleLookup_Std(benchmark::State& state) {
    std::unordered_map<uint32_t, void*> m;
    std::vector<uint32_t> indexes;
    for (uint32_t i = 0; i < k_ulIds; ++i) {
        indexes.push_back(i + 1);
        // All keys map to the same address; the loop reads the pointer but does not follow it.
        m.emplace(i + 1, &m);
    }
    for (auto _ : state)
        for (uint32_t index : indexes) benchmark::DoNotOptimize(m.find(index)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * k_ulIds);
}

// A package of many sound-data objects in a folder of its own.
const std::string& Folder() {
    static const std::string s_folder = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() / "kolm_bench_soundcore";
        std::filesystem::create_directories(p);
        w::Package pk;
        // Ids run upwards from 0x30000001, and each payload repeats the low byte of its number, so
        // object 256 is filled with 0 again.
        for (uint32_t i = 0; i < k_ulObjects; ++i)
            pk.objects.push_back({0x30000001u + i, w::bao(w::kSoundData, std::vector<uint8_t>(k_ulObjectBytes, uint8_t(i)))});
        for (const auto& [name, package] : {std::pair{"bench.pk", pk}, std::pair{"bench.lpk", w::Package{}}}) {
            std::vector<uint8_t> bytes = w::packageFile(package);
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete before the folder name is returned.
            std::ofstream(p / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
        }
        // The closing slash lets callers append a file name directly.
        return p.string() + "/";
    }();
    return s_folder;
}

void BM_PackageLoad_Ours(benchmark::State& state) {
    SND_fn_bInitStreamAsyncSnd(1);
    // Folder writes the files if this is its first call, which keeps that work out of the timed
    // loop.
    SND_fn_vSetMasterDirectory(Folder().c_str());
    // The unload is timed along with the load; it takes the package out again before the next pass
    // loads it by the same name.
    for (auto _ : state) {
        const int32_t lId = SND_fn_lLoadPackage("bench");
        SND_fn_bUnloadPackage(lId);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(Folder() + "bench.pk")));
    SND_fn_vDestroyPackageManager();
    SND_ObjectManagerBase::DestroyInstance();
    SND_fn_vDesInitStreamAsyncSnd();
}
void BM_PackageLoad_Pread(benchmark::State& state) {
    const std::string path = Folder() + "bench.pk";
    const size_t ulSize = std::filesystem::file_size(path);
    std::vector<uint8_t> buffer(ulSize);
    const int fd = ::open(path.c_str(), O_RDONLY);
    // Reading at offset 0 every time needs no seek, and the one buffer is reused by all passes.
    for (auto _ : state) benchmark::DoNotOptimize(::pread(fd, buffer.data(), ulSize, 0));
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ulSize));
}

BENCHMARK(BM_IdLookup_Ours);
BENCHMARK(BM_IdLookup_Std);
BENCHMARK(BM_HandleLookup_Ours);
BENCHMARK(BM_HandleLookup_Std);
// Wall time also covers waiting and work on other threads, which the CPU time of the main thread
// would miss. It adds "/real_time" to the benchmark's name, so main has to spell it that way.
BENCHMARK(BM_PackageLoad_Ours)->UseRealTime();
BENCHMARK(BM_PackageLoad_Pread)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"id lookup of 4,096 (std::unordered_map)", "BM_IdLookup_Ours", "BM_IdLookup_Std"},
        {"handle lookup of 4,096 (std::unordered_map)", "BM_HandleLookup_Ours", "BM_HandleLookup_Std"},
        {"package of 2,000 objects (pread of the file)", "BM_PackageLoad_Ours/real_time",
         "BM_PackageLoad_Pread/real_time"},
    });
}
