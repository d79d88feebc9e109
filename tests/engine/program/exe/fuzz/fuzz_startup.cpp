// The program's own start-up on a damaged bigfile: the input is the header
// and directory of the sample bigfile, followed by the sample's data area as
// it stands. Each input runs the engine in-process as the program does: the
// engine's start, the project and world load, a few frames, the world
// release and the shutdown. A damaged bigfile must give a message and a run
// that stops or goes on, never a crash. Each run is a child process of its
// own: a project without a default world ends the program by design, which
// the harness then sees as that exit code.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/program/exe/detail/ENG_Application.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/game/world/WOR.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "platform/window/window_testing.h"
#include "tests/kit/FuzzKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

constexpr uint32_t kHeaderSize = 128;

const std::vector<uint8_t>& Sample() {
    static const std::vector<uint8_t> bytes = sample::bigfile();
    return bytes;
}

// The header and the directory of the sample (compact records of 10 bytes).
size_t TableSize() {
    const std::vector<uint8_t>& b = Sample();
    const uint32_t records = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    return kHeaderSize + size_t(records) * ((b[11] & 1) ? 10 : 96);
}

// One scratch program folder for every input: the shader cache it keeps in
// the documents folder is then made once. Removed at exit (the name is kept
// on the heap, so that it outlives the static destructors).
const std::string& Folder() {
    static const std::string& folder = *new std::string([] {
        char pattern[] = "/tmp/kolm-fuzz-startup-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        const std::string root = made;
        mkdir((root + "/Documents").c_str(), 0755);
        setenv("KOLM_DOCUMENTS", (root + "/Documents").c_str(), 1);
        // Only the harness removes it, not a run's child that exits.
        static const pid_t owner = getpid();
        std::atexit([] {
            if (getpid() != owner) return;
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return root;
    }());
    return folder;
}

}  // namespace

// Directories that once crashed the program: each byte at its offset set to
// the value given (record types and offsets of the sample's directory).
struct Change {
    size_t at;
    uint8_t to;
};
const std::vector<std::vector<Change>> kDamagedDirectories = {
    // The type of the navshape that network elements name changed, with
    // other records' types and offsets: an element's key named no navshape.
    {{787, 0x5D}, {347, 0xB7}},
    {{786, 0x15}, {758, 0x8E}, {206, 0x64}},
    // Two keys changed, one of them into the key of an effect resource: a
    // key named a record of another type.
    {{222, 0xC2}, {293, 0x53}},
    // The project record's type changed: its key led to the world.
    {{137, 0x4E}, {721, 0xC6}, {515, 0xDF}},
};

// The sample's header and directory, then the header sweep: the same with
// each byte the reader reads from the header (the record count of the
// trailer, the directory's record count and the flags, bytes 0 to 11) and
// the first byte of its name flipped whole; last the damaged directories.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const std::vector<uint8_t>& b = Sample();
    const std::vector<uint8_t> table(b.begin(), b.begin() + static_cast<long>(TableSize()));
    std::vector<std::vector<uint8_t>> seeds{table};
    for (size_t at : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 58}) {
        seeds.push_back(table);
        seeds.back()[at] ^= 0xFF;
    }
    for (const std::vector<Change>& changes : kDamagedDirectories) {
        seeds.push_back(table);
        for (const Change& c : changes)
            if (c.at < table.size()) seeds.back()[c.at] = c.to;
    }
    return seeds;
}

namespace {

// One run of the program on the bigfile at `path`, as the program does it.
void RunOnce(const std::string& folder, const std::string& path) {
    if (chdir(folder.c_str()) != 0) std::abort();
    process_testing::SetModuleFileName(folder + "/kolm");
    window_testing::SetMessageBoxPrinting(false);
    d3d9_testing::Reset();
    setenv("KOLM_FRAMES", "3", 1);
    ENG_g_stRunStats = ENG_st_RunStats{};
    ENG_g_bQuitRequested = 0;
    ENG_st_Application* app = ENG_fn_pstNewApplication();
    ENG_fn_vInitApplication(app, GetModuleHandleA(nullptr));
    ENG_g_pstApplication = app;
    // The messages are the program's; thousands of runs need not print them.
    DBG_fn_vSetErrorsQuiet(true);
    ENG_fn_vMain(("/bgl " + path).c_str(), GetModuleHandleA(nullptr));
    DBG_fn_vSetErrorsQuiet(false);
    ENG_g_pstApplication = nullptr;
    ENG_fn_vDeleteApplication(app);
    // A run with its bigfile ran its frames; one without runs none.
    const ENG_st_RunStats& stats = ENG_g_stRunStats;
    if (stats.m_bNoBigFile != (stats.m_ulFrames == 0)) {
        std::fprintf(stderr, "fuzz_startup: %u frames with%s a bigfile\n", stats.m_ulFrames, stats.m_bNoBigFile ? "out" : "");
        __builtin_trap();
    }
    window_testing::Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t>& b = Sample();
    const size_t table = TableSize();
    std::vector<uint8_t> file(data, data + size);
    file.insert(file.end(), b.begin() + static_cast<long>(table), b.end());
    const std::string& folder = Folder();
    const std::string path = folder + "/Kolm.big";
    if (!bigbuild::writeFile(path, file)) std::abort();

    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
        RunOnce(folder, path);
        std::exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) std::abort();
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == WOR_k_ExitNoDefaultWorld)) return 0;
    std::fprintf(stderr, "fuzz_startup: the run ended with status 0x%x\n", status);
    __builtin_trap();
}

