// A full save written and read back through the save manager (573 KB
// through the file layer: a temporary file, its flush and the rename, then
// the checks and the restore of the game state), against a plain write and
// read of the same bytes; the pair prints its time ratio (ours / peer).
#include <benchmark/benchmark.h>

#include "bench/kit/RatioReporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/saveload/SAL.h"

namespace {

namespace fs = std::filesystem;

const fs::path& BenchFolder() {
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / ("kolm-bench-save-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        return root;
    }();
    return folder;
}

void BM_Save_Manager(benchmark::State& state) {
    ::setenv("KOLM_DOCUMENTS", BenchFolder().string().c_str(), 1);
    ::setenv("USERNAME", "bench", 1);
    AI_g_pstGameState = AI_fn_pNewGameStateBlock();
    AI_fn_vWriteGameStateWord(1, 42);
    SAL_fn_vCreateManager();
    SAL_cl_BaseSaveAndLoadManager* m = SAL_g_pSaveAndLoadManager;
    m->EnumerateSaves();
    for (auto _ : state) {
        if (m->WriteSave(u"Bench", 0, 0, 0) != 0 || m->ReadSave(0, 0, 0, 3) != 0) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * (8 + 12 + SAL_k_SaveDataSize));
    SAL_fn_vDeleteManager();
    AI_fn_vFreeGameStateBlock();
}

void BM_Save_PlainWriteRead(benchmark::State& state) {
    const std::string path = (BenchFolder() / "plain.bin").string();
    std::vector<char> bytes(8 + 12 + SAL_k_SaveDataSize, 'p');
    std::vector<char> back(bytes.size());
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) state.SkipWithError("write failed");
        ::close(fd);
        fd = ::open(path.c_str(), O_RDONLY);
        if (::read(fd, back.data(), back.size()) != ssize_t(back.size())) state.SkipWithError("read failed");
        ::close(fd);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * int64_t(bytes.size()));
}

BENCHMARK(BM_Save_Manager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save_PlainWriteRead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    DBG_fn_vSetErrorsQuiet(true);
    const int result = RunBenchmarksWithRatios(argc, argv, {
        {"a 573 KB save written and read back (plain write and read)", "BM_Save_Manager", "BM_Save_PlainWriteRead"},
    });
    std::error_code ignored;
    fs::remove_all(BenchFolder(), ignored);
    return result;
}
