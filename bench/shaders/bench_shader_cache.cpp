// The shader cache's two costs: a key lookup in its fixed table at 1,000,
// 10,000 and 60,000 keys next to std::unordered_map holding the same keys,
// and the rewrite of the key list and association file after a new shader
// next to one write of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "platform/kernel/kernel_api.h"

namespace {

// Times key lookups and file rewrites of the shader manager against a hash map and a single file
// write. The first call to Documents() empties the scratch folder and points KOLM_DOCUMENTS at it,
// which has to happen before a manager is created, so Filled() calls it first. Filled() loads a
// manager with keys from BenchKey(), the benchmarks time their loops on it, and Close() takes it
// down. main deletes the folder once the runs are over.
std::filesystem::path Documents() {
    static const std::filesystem::path documents = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / "kolm_bench_shader_cache";
        std::filesystem::remove_all(d);
        std::filesystem::create_directories(d / "Morvane" / "Valdren" / "Shaders");
        setenv("KOLM_DOCUMENTS", d.string().c_str(), 1);
        return d;
    }();
    return documents;
}

SHD_st_ShaderKey BenchKey(uint32_t i) {
    SHD_st_ShaderKey key;
    // Clears padding as well as fields, because KeyHash reads the raw bytes of the key and equal
    // keys must hash alike.
    std::memset(&key, 0, sizeof key);
    // The multiplier is odd, so different i give different words modulo 2^32: i = 0 gives
    // 0x9E3779B9 and i = 1 gives 0x3C6EF372.
    key.m_aulWords[0] = 0x9E3779B9u * (i + 1);  // word 0 as a tree set's bigfile key
    key.m_auwHalves[0] = static_cast<uint16_t>(i & 7);
    key.m_ucWorldIndex = 0xFF;
    key.m_ucCategory = SHD_C_CategoryTree;
    key.m_ucKind = static_cast<uint8_t>(1 + (i & 1));
    return key;
}

// Hashes the key byte by byte, xor first and multiply after, in the manner of FNV-1a. Keys that
// KeyEqual calls equal must therefore match in each byte, padding included.
struct KeyHash {
    size_t operator()(const SHD_st_ShaderKey& k) const {
        uint64_t h = 1469598103934665603ull;
        const auto* p = reinterpret_cast<const uint8_t*>(&k);
        for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
struct KeyEqual {
    bool operator()(const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b) const { return SHD_fn_bSameKey(a, b); }
};

// A manager whose table holds n keys, each with an entry (no device shader).
SHD_cl_ShaderManager* Filled(uint32_t n) {
    // Called for its side effects: the folder and the environment variable must be there before
    // the manager is.
    Documents();
    SHD_cl_ShaderManager* m = SHD_fn_pstCreateShaderManager();
    for (uint32_t i = 0; i < n; ++i) {
        SHD_st_ShaderEntry* e = SHD_fn_pstNewCompiledShader();
        e->m_stKey = BenchKey(i);
        e->m_uwRefCount = 1;
        m->pstInsertKey(e->m_stKey, e);
    }
    return m;
}

// Destroying the manager does not give back its own block, so that is freed as a second step, in
// this order.
void Close(SHD_cl_ShaderManager* m) {
    SHD_fn_vDestroyShaderManager(m);
    MEM_fn_vFree(m);
}

void BM_Lookup_Cache(benchmark::State& st) {
    const auto n = static_cast<uint32_t>(st.range(0));
    SHD_cl_ShaderManager* m = Filled(n);
    std::vector<SHD_st_ShaderKey> keys;
    // 7919 shares no factor with 1,000, 10,000 or 60,000, so this visits each key once per round
    // in a scattered order: with n = 1000 the indices start 0, 919, 838. The largest product,
    // 59,999 * 7919, still fits in 32 bits.
    for (uint32_t i = 0; i < n; ++i) keys.push_back(BenchKey((i * 7919u) % n));
    size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(m->pstFindShader(&keys[i]));
        // Wraps with a compare, which keeps a division out of the timed loop.
        if (++i == keys.size()) i = 0;
    }
    Close(m);
}

void BM_Lookup_UnorderedMap(benchmark::State& st) {
    const auto n = static_cast<uint32_t>(st.range(0));
    std::unordered_map<SHD_st_ShaderKey, SHD_st_ShaderEntry*, KeyHash, KeyEqual> map;
    for (uint32_t i = 0; i < n; ++i) map.emplace(BenchKey(i), nullptr);
    std::vector<SHD_st_ShaderKey> keys;
    for (uint32_t i = 0; i < n; ++i) keys.push_back(BenchKey((i * 7919u) % n));
    size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(map.find(keys[i]));
        if (++i == keys.size()) i = 0;
    }
}

constexpr uint32_t kRewriteKeys = 1000;

void BM_Rewrite_Cache(benchmark::State& st) {
    SHD_cl_ShaderManager* m = Filled(kRewriteKeys);
    for (auto _ : st) {
        m->vWriteKeyList();
        m->vWriteAssociationFile();
    }
    Close(m);
}

// The same bytes, as the cache wrote them, in one write to one file.
void BM_Rewrite_OneWrite(benchmark::State& st) {
    // This manager is needed just long enough to produce the two files; their bytes are read back
    // and it is closed before timing starts.
    SHD_cl_ShaderManager* m = Filled(kRewriteKeys);
    m->vWriteKeyList();
    m->vWriteAssociationFile();
    std::string bytes;
    for (uint32_t file : {uint32_t{SHD_e_FileList}, uint32_t{SHD_e_FileAssociation}}) {
        char path[MAX_PATH];
        m->vFilePath(file, path);
        std::ifstream in(PATH_NativePath(path), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Close(m);
    const std::string target = (Documents() / "one_write.bin").string();
    for (auto _ : st) {
        HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(h);
    }
}

// Arg() adds "/1000" and so on to the registered name, and main's table has to spell the names
// that way.
BENCHMARK(BM_Lookup_Cache)->Arg(1000)->Arg(10000)->Arg(60000);
BENCHMARK(BM_Lookup_UnorderedMap)->Arg(1000)->Arg(10000)->Arg(60000);
BENCHMARK(BM_Rewrite_Cache);
BENCHMARK(BM_Rewrite_OneWrite);

}  // namespace

int main(int argc, char** argv) {
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        {
            {"shader cache lookup, 1,000 keys", "BM_Lookup_Cache/1000", "BM_Lookup_UnorderedMap/1000"},
            {"shader cache lookup, 10,000 keys", "BM_Lookup_Cache/10000", "BM_Lookup_UnorderedMap/10000"},
            {"shader cache lookup, 60,000 keys", "BM_Lookup_Cache/60000", "BM_Lookup_UnorderedMap/60000"},
            {"shader cache rewrite of key list and association, 1,000 keys", "BM_Rewrite_Cache",
             "BM_Rewrite_OneWrite"},
        });
    std::filesystem::remove_all(Documents());
    return result;
}
