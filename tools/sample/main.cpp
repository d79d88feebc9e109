// kolm_sample [output path]: writes the sample bigfile (by default
// sample/Kolm.big beside the folder of this program); its records are listed
// in SampleData.cpp.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

namespace {

std::string defaultOutput(const char* program) {
    std::filesystem::path folder = std::filesystem::path(program).parent_path();
    if (folder.empty()) folder = ".";
    return (folder / ".." / "sample" / "Kolm.big").lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: kolm_sample [OUT]   writes the sample bigfile (default ../sample/Kolm.big from "
                                   "this program's folder), its sound folder and its video folder\n";
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for a file name; only one output is written.
    if (argc > 2 || (argc > 1 && argv[1][0] == '-')) {
        std::fprintf(stderr, "kolm_sample: unknown arguments\n%s", kUsage);
        return 2;
    }
    const std::string output = argc > 1 ? argv[1] : defaultOutput(argc > 0 ? argv[0] : "kolm_sample");

    const std::vector<bigbuild::Entry> entries = sample::entries();
    bigbuild::Options options;
    options.name = "sample";
    const bigbuild::Built built = bigbuild::build(entries, options);

    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(output).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    if (error || !bigbuild::writeFile(output, built.bytes)) {
        std::fprintf(stderr, "kolm_sample: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("kolm_sample: %s, %zu entries, %zu bytes\n", output.c_str(), entries.size() + 1, built.bytes.size());
    // The mouse script of the sample run, beside the bigfile.
    const std::string script = (parent.empty() ? std::filesystem::path("input.txt") : parent / "input.txt").string();
    if (!sample::writeInputScript(script)) {
        std::fprintf(stderr, "kolm_sample: cannot write %s\n", script.c_str());
        return 1;
    }
    // The sound data folder lies in the program's folder, where the engine
    // program runs and reads Kolm.ini.
    std::filesystem::path programFolder = std::filesystem::path(argc > 0 ? argv[0] : "kolm_sample").parent_path();
    if (programFolder.empty()) programFolder = ".";
    sample::writeSoundFolder((programFolder / "Sound_Bin_PC").string());
    // The videos, in the "video" folder the video manager reads from there.
    if (!sample::writeVideoFolder((programFolder / "video").string())) {
        std::fprintf(stderr, "kolm_sample: cannot write the video folder\n");
        return 1;
    }
    return 0;
}
