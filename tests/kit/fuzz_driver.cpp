// Replays a fuzz target's seeds and a repeatable series of mutations of them
// (bit flips, byte sets, truncations, extensions, splices), so that the
// ordinary test run exercises every parser of outside data under the
// sanitizers without needing libFuzzer.
//
//   --mutations=N   how many mutations follow the seeds (default 1000)
//   --seed=N        the series of mutations to make (default 12345, the one
//                   `make test` runs); another seed gives other inputs
//   --input=FILE    replays only this saved input (may be given again)
//   --write=N       writes mutation N of the series to a file, runs nothing
//   --out=FOLDER    where inputs are written (default: the current folder)
//
// An input that stops the program (a sanitizer's report, an abort, a SIGTERM
// or SIGINT from outside, as when it never ends) is written
// to <target>-seed<S>-mutation<N>.bin (or -seedinput<K> for a seed input) in
// the output folder before it ends, and the name is printed, so that
// `<target> --input=<that file>` replays it alone.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/kit/FuzzKit.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer) || \
    __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KOLM_FUZZ_SANITIZED 1
#endif
#endif
#if !defined(KOLM_FUZZ_SANITIZED) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define KOLM_FUZZ_SANITIZED 1
#endif
#if defined(KOLM_FUZZ_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() __attribute__((weak));

namespace {

std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& other, std::mt19937& rng) {
    std::vector<uint8_t> out = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
        case 0:  // flip one bit
            if (!out.empty()) out[rng() % out.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: {  // set a byte to an interesting value
            static const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE};
            if (!out.empty()) out[rng() % out.size()] = values[rng() % sizeof values];
            break;
        }
        case 2: {  // set a 32-bit word to an interesting value
            static const uint32_t words[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
            if (out.size() >= 4) {
                size_t at = rng() % (out.size() - 3);
                uint32_t w = words[rng() % (sizeof words / sizeof words[0])];
                std::memcpy(out.data() + at, &w, 4);
            }
            break;
        }
        case 3:  // truncate
            if (!out.empty()) out.resize(rng() % out.size());
            break;
        case 4:  // extend with random bytes
            for (int i = static_cast<int>(rng() % 16); i > 0; --i) out.push_back(static_cast<uint8_t>(rng()));
            break;
        case 5:  // splice in a piece of another seed
            if (!other.empty() && !out.empty()) {
                size_t from = rng() % other.size();
                size_t n = std::min<size_t>(rng() % 64 + 1, other.size() - from);
                size_t at = rng() % out.size();
                out.resize(std::max(out.size(), at + n));
                std::memcpy(out.data() + at, other.data() + from, n);
            }
            break;
        }
    }
    return out;
}

// The input under test and the file it goes to should the program stop: set
// before each run, read by the death handlers (which only write and print).
const std::vector<uint8_t>* g_pCurrent = nullptr;
char g_acCrashPath[4096];
bool g_bSaving = false;

void saveInput(const char* szWhat) {
    if (!g_bSaving || !g_pCurrent) return;
    g_bSaving = false;  // once, whichever handler comes first
    const int fd = ::open(g_acCrashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool bOk = fd >= 0;
    size_t done = 0;
    while (bOk && done < g_pCurrent->size()) {
        const ssize_t n = ::write(fd, g_pCurrent->data() + done, g_pCurrent->size() - done);
        if (n <= 0) bOk = false;
        else done += static_cast<size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    const char* szHead = bOk ? " is saved in " : " could not be saved in ";
    (void)!::write(2, szWhat, std::strlen(szWhat));
    (void)!::write(2, szHead, std::strlen(szHead));
    (void)!::write(2, g_acCrashPath, std::strlen(g_acCrashPath));
    (void)!::write(2, "\n", 1);
}

void saveCurrent() { saveInput("\nThe failing input"); }

void onSignal(int signum) {
    saveCurrent();
    std::signal(signum, SIG_DFL);
    std::raise(signum);
}

// Stopped from outside (a time limit, ^C): the input running then may be one
// that never ends, so it is saved like a failing one.
void onStop(int signum) {
    saveInput("\nStopped from outside; the input it was running");
    std::signal(signum, SIG_DFL);
    std::raise(signum);
}

void installHandlers() {
#if defined(KOLM_FUZZ_SANITIZED)
    // The sanitizers handle the faults themselves and call this before they end.
    __sanitizer_set_death_callback(&saveCurrent);
    const int signals[] = {SIGABRT};
#else
    const int signals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif
    for (int s : signals) std::signal(s, &onSignal);
    std::signal(SIGTERM, &onStop);
    std::signal(SIGINT, &onStop);
}

std::string g_sTarget = "fuzz";
std::string g_sOutFolder = ".";

std::string outPath(const std::string& sTail) { return g_sOutFolder + "/" + g_sTarget + "-" + sTail + ".bin"; }

void run(const std::vector<uint8_t>& input, const std::string& sCrashTail) {
    const std::string sPath = outPath(sCrashTail);
    std::snprintf(g_acCrashPath, sizeof g_acCrashPath, "%s", sPath.c_str());
    g_pCurrent = &input;
    g_bSaving = true;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_bSaving = false;
    g_pCurrent = nullptr;
}

bool readFile(const char* szPath, std::vector<uint8_t>* pOut) {
    std::ifstream in(szPath, std::ios::binary);
    if (!in) return false;
    pOut->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& sPath, const std::vector<uint8_t>& data) {
    std::ofstream out(sPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// A whole decimal number, or false.
bool parseNumber(const char* sz, unsigned long long* pValue) {
    if (!*sz) return false;
    char* end = nullptr;
    *pValue = std::strtoull(sz, &end, 10);
    return *end == '\0' && sz[0] != '-';
}

int usage(const char* szWhat) {
    std::fprintf(stderr,
                 "%s\nUsage: %s [--mutations=N] [--seed=N] [--out=FOLDER]\n"
                 "       %s --input=FILE [--input=FILE ...]\n"
                 "       %s --write=N [--seed=N] [--out=FOLDER]\n",
                 szWhat, g_sTarget.c_str(), g_sTarget.c_str(), g_sTarget.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0) {
        g_sTarget = argv[0];
        const size_t slash = g_sTarget.find_last_of('/');
        if (slash != std::string::npos) g_sTarget.erase(0, slash + 1);
    }
    unsigned long long mutations = 1000, seed = 12345, writeAt = 0;
    bool bWrite = false;
    std::vector<const char*> inputs;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "--mutations=", 12) == 0) {
            if (!parseNumber(a + 12, &mutations)) return usage("--mutations takes a whole number.");
        } else if (std::strncmp(a, "--seed=", 7) == 0) {
            if (!parseNumber(a + 7, &seed) || seed > 0xFFFFFFFFull) return usage("--seed takes a number below 2^32.");
        } else if (std::strncmp(a, "--write=", 8) == 0) {
            if (!parseNumber(a + 8, &writeAt) || writeAt == 0) return usage("--write takes a mutation number from 1.");
            bWrite = true;
        } else if (std::strncmp(a, "--input=", 8) == 0 && a[8]) {
            inputs.push_back(a + 8);
        } else if (std::strncmp(a, "--out=", 6) == 0 && a[6]) {
            g_sOutFolder = a + 6;
        } else {
            return usage((std::string("Unknown argument: ") + a).c_str());
        }
    }
    if (bWrite && !inputs.empty()) return usage("--write and --input do not go together.");
    // The folder is made now: found missing only when an input fails, that
    // input could not be kept.
    std::error_code noFolder;
    std::filesystem::create_directories(g_sOutFolder, noFolder);
    if (!std::filesystem::is_directory(g_sOutFolder, noFolder))
        return usage(("--out: \"" + g_sOutFolder + "\" is not a folder and cannot be made one.").c_str());

    installHandlers();

    if (!inputs.empty()) {
        for (const char* szPath : inputs) {
            std::vector<uint8_t> input;
            if (!readFile(szPath, &input)) {
                std::fprintf(stderr, "Cannot read the input %s.\n", szPath);
                return 1;
            }
            g_bSaving = false;  // it is saved already
            g_pCurrent = nullptr;
            LLVMFuzzerTestOneInput(input.data(), input.size());
            std::printf("%s (%zu bytes) ran clean\n", szPath, input.size());
        }
        return 0;
    }

    std::vector<std::vector<uint8_t>> seeds;
    if (KolmFuzzSeeds) seeds = KolmFuzzSeeds();
    seeds.push_back({});  // the empty input is always a case

    const std::string sSeed = "seed" + std::to_string(seed);
    std::mt19937 rng(static_cast<uint32_t>(seed));
    if (bWrite) {
        // The series is made without running the target: the same draws, so
        // mutation N is the input the full run gave as mutation N.
        for (unsigned long long n = 1; n <= writeAt; ++n) {
            const auto& from = seeds[rng() % seeds.size()];
            const auto& other = seeds[rng() % seeds.size()];
            std::vector<uint8_t> input = mutate(from, other, rng);
            if (n == writeAt) {
                const std::string sPath = outPath(sSeed + "-mutation" + std::to_string(n));
                if (!writeFile(sPath, input)) {
                    std::fprintf(stderr, "Cannot write %s.\n", sPath.c_str());
                    return 1;
                }
                std::printf("%s (%zu bytes)\n", sPath.c_str(), input.size());
            }
        }
        return 0;
    }

    for (size_t k = 0; k < seeds.size(); ++k) run(seeds[k], "seedinput" + std::to_string(k));
    for (unsigned long long n = 1; n <= mutations; ++n) {
        const auto& from = seeds[rng() % seeds.size()];
        const auto& other = seeds[rng() % seeds.size()];
        std::vector<uint8_t> input = mutate(from, other, rng);
        run(input, sSeed + "-mutation" + std::to_string(n));
    }
    std::printf("%zu seeds and %llu mutations (seed %llu) ran clean\n", seeds.size(), mutations, seed);
    return 0;
}
