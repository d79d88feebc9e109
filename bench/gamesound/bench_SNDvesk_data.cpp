// A bank pass of the sound thread: the items of one bank (1 MiB in eight
// objects) read out of sound.bin in pieces of at most 32 KiB and handed to
// the sound engine's object manager, then dropped again; against one pread
// of the same bytes. The ratio prints ours / peer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/kit/RatioReporter.h"
#include "engine/audio/gamesound/SND.h"
#include "tools/sound_writers/SoundWriters.h"
#include "tools/soundcore_writers/SoundCoreWriter.h"

namespace {

// Compares loading and dropping a bank through the sound engine with a single pread of the file
// that holds it. BankFolder writes a small sound table and its sound.bin to a temporary folder and
// registers the table with the engine; Folder() makes it on first use and both benchmarks read
// from it. The file is opened outside the timed loops, so only reading and object handling count.
constexpr uint32_t k_ulItems = 8;
constexpr uint32_t k_ulItemBytes = 128 * 1024;

// Builds one entry with eight common items of 128 KiB each, 1 MiB in total, each filled with its
// own index. The process id in the folder name keeps runs at the same time apart. The destructor
// frees the engine's table and then deletes the folder.
struct BankFolder {
    BankFolder() {
        folder = (std::filesystem::temp_directory_path() / ("kolm-bench-bank-" + std::to_string(::getpid()))).string();
        sndfat::Table table;
        sndfat::Entry entry;
        entry.key = 0xB0;
        for (uint32_t i = 0; i < k_ulItems; ++i)
            entry.common.push_back(
                {sndcorewrite::kSoundData + 1 + i,
                 sndcorewrite::bao(sndcorewrite::kSoundData, std::vector<uint8_t>(k_ulItemBytes - 36, uint8_t(i)))});
        entry.languages = {{}};
        table.entries.push_back(entry);
        const sndfat::Files files = sndfat::build(table);
        sndfat::writeFolder(folder, files, {});
        binBytes = files.bin.size();
        SND_g_lCurrentLanguageId = 1;
        SND_fn_bBuildSoundFat(files.fat.data(), files.fat.size());
    }
    ~BankFolder() {
        SND_fn_vFreeSoundFat();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    size_t binBytes = 0;
};

// The static is destroyed when the process exits, after both benchmarks are done with the files.
BankFolder& Folder() {
    static BankFolder s_folder;
    return s_folder;
}

void BM_BankPass(benchmark::State& state) {
    BankFolder& f = Folder();
    SND_fn_bOpenSoundBin((f.folder + "/sound.bin").c_str());
    uint32_t ulCount = 0;
    SND_tdstSoundFatItem* pItems = SND_fn_pGetFatItems(0, false, &ulCount);
    for (auto _ : state) {
        // Each load is matched by a drop, so the next iteration has to load the items again.
        SND_fn_vLoadFatItems(pItems, ulCount);
        SND_fn_vDropFatItems(pItems, ulCount);
    }
    SND_fn_vCloseSoundBin();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.binBytes));
}

void BM_OnePread(benchmark::State& state) {
    BankFolder& f = Folder();
    const int fd = ::open((f.folder + "/sound.bin").c_str(), O_RDONLY);
    std::vector<uint8_t> buf(f.binBytes);
    for (auto _ : state) {
        // pread takes its own offset and leaves the file position alone, so each iteration reads
        // the same bytes from the start.
        benchmark::DoNotOptimize(::pread(fd, buf.data(), buf.size(), 0));
        benchmark::ClobberMemory();
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.binBytes));
}

BENCHMARK(BM_BankPass);
BENCHMARK(BM_OnePread);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksWithRatios(argc, argv, {
        {"bank pass, 1 MiB in 32 KiB reads (one pread)", "BM_BankPass", "BM_OnePread"},
    });
}
