// The program on a sample bigfile with one record damaged: it neither
// crashes nor drops the record's content without a word. The run ends as
// usual and stderr names the record (its key, its type, what is wrong); a
// project record too short to name a default world ends the run in order
// with exit code 2 and the closing report.
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/program/exe/ENG_Main.h"
#include "engine/game/world/WOR.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

using enginerunkit::EngineRunTest;

namespace {

enum class Damage { Missing, SizeZero, KeyCountOneTooHigh, FilledWithFF };

struct DamageCase {
    const char* name;
    uint32_t key;
    Damage damage;
    const char* expected;  // what stderr must say, beside the key
};

std::vector<uint8_t> DamagedSample(uint32_t key, Damage damage) {
    std::vector<bigbuild::Entry> entries = sample::entries();
    const auto at = std::find_if(entries.begin(), entries.end(), [key](const bigbuild::Entry& e) { return e.key == key; });
    EXPECT_NE(at, entries.end()) << std::hex << key;
    if (at == entries.end()) return {};
    if (damage == Damage::Missing) entries.erase(at);
    if (damage == Damage::FilledWithFF) std::fill(at->payload.begin(), at->payload.end(), uint8_t(0xFF));
    bigbuild::Options options;
    options.name = "sample";
    bigbuild::Built built = bigbuild::build(entries, options);
    if (damage == Damage::SizeZero || damage == Damage::KeyCountOneTooHigh) {
        const uint32_t position = built.layout.position(key);
        EXPECT_NE(position, 0u);
        if (damage == Damage::SizeZero) bigbuild::patchU32(built.bytes, position, 0);
        // The data starts with the count of the keys that follow it.
        if (damage == Damage::KeyCountOneTooHigh)
            bigbuild::patchU32(built.bytes, position + 4, uint32_t(at->keys.size()) + 1);
    }
    return built.bytes;
}

class DamagedSampleTest : public EngineRunTest {
protected:
    // Runs the program on the bytes; *out and *err get what it printed.
    int Run(const std::vector<uint8_t>& bytes, unsigned frames, std::string* out, std::string* err, bool* skipped) {
        const std::string path = program_ + "/Damaged.big";
        EXPECT_TRUE(bigbuild::writeFile(path, bytes));
        const std::string errors = program_ + "/stderr.txt";
        const std::string command = "KOLM_FRAMES=" + std::to_string(frames) + " \"" + enginerunkit::Program() +
                                    "\" /bgl " + path + " 2>" + errors;
        int status = -1;
        *out = enginerunkit::RunCommand(command, &status);
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        *err = text.str();
        *skipped = err->find("already running") != std::string::npos;
        return status;
    }
};

TEST_F(DamagedSampleTest, ADamagedRecordIsNamedAndTheRunGoesOn) {
    enginerunkit::WarmShaderCache(documents_);
    // The shared plain mesh, which both worlds' walkers and crates use, in
    // each kind of damage (a refused mesh once had its element's materials
    // freed while their own loads were queued, which then wrote into the
    // freed block); then records of other kinds.
    const DamageCase cases[] = {
        {"mesh missing", sample::kMeshKeys[0], Damage::Missing, "is not in the bigfile"},
        {"mesh of size 0", sample::kMeshKeys[0], Damage::SizeZero, "(type 0x3668)"},
        {"mesh key count", sample::kMeshKeys[0], Damage::KeyCountOneTooHigh, "(type 0x3668)"},
        {"mesh of 0xFF", sample::kMeshKeys[0], Damage::FilledWithFF, "(type 0x3668)"},
        {"walker model of 0xFF", sample::kWalkerModelKey, Damage::FilledWithFF, "(type 0x1DF4)"},
        {"material missing", sample::kMaterialKeys[0], Damage::Missing, "is not in the bigfile"},
        {"texture of size 0", sample::kTextureKeys[0], Damage::SizeZero, "(type 0x50E1)"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out, err;
        bool skipped = false;
        const int status = Run(DamagedSample(c.key, c.damage), 12, &out, &err, &skipped);
        if (skipped) GTEST_SKIP() << "another kolm is running";
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << err;
        EXPECT_EQ(WEXITSTATUS(status), ENG_k_ExitOk) << err;
        char key[16];
        std::snprintf(key, sizeof key, "%08X", c.key);
        // Named once, with what is wrong.
        const size_t first = err.find(key);
        ASSERT_NE(first, std::string::npos) << err;
        const std::string line = err.substr(err.rfind('\n', first) + 1, err.find('\n', first) - err.rfind('\n', first) - 1);
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
        EXPECT_EQ(err.find(line, first + 1), std::string::npos) << "said twice: " << line;
        EXPECT_NE(out.find("Kolm: 12 frames"), std::string::npos) << out;
    }
}

TEST_F(DamagedSampleTest, DamagedSoundDataAndVideoBesideTheProgramAreNamed) {
    enginerunkit::WarmShaderCache(documents_);
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(enginerunkit::Program()).parent_path();
    ASSERT_TRUE(sample::writeVideoFolder((folder / "video").string()));
    sample::writeSoundFolder((folder / "Sound_Bin_PC").string());
    const fs::path fat = folder / "Sound_Bin_PC" / "sound.fat";
    const fs::path video = folder / "video" / sample::kSampleVideoFile;
    std::vector<uint8_t> fatBytes, videoBytes;
    ASSERT_TRUE(bigbuild::readFile(fat.string(), &fatBytes));
    ASSERT_TRUE(bigbuild::readFile(video.string(), &videoBytes));
    // An empty sound table, a video of 0xFF bytes.
    ASSERT_TRUE(bigbuild::writeFile(fat.string(), {}));
    ASSERT_TRUE(bigbuild::writeFile(video.string(), std::vector<uint8_t>(64, 0xFF)));
    std::string out, err;
    bool skipped = false;
    const int status = Run(sample::bigfile(), 45, &out, &err, &skipped);
    EXPECT_TRUE(bigbuild::writeFile(fat.string(), fatBytes));
    EXPECT_TRUE(bigbuild::writeFile(video.string(), videoBytes));
    if (skipped) GTEST_SKIP() << "another kolm is running";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), ENG_k_ExitOk) << err;
    EXPECT_NE(err.find("sound.fat: the file is empty"), std::string::npos) << err;
    EXPECT_NE(err.find("/video/Sample.bik\": missing, unreadable or not a video"), std::string::npos) << err;
    EXPECT_NE(out.find("Kolm: sound not started"), std::string::npos) << out;
}

TEST_F(DamagedSampleTest, AProjectShorterThanTwelveBytesEndsTheRunWithCode2WithoutAReport) {
    enginerunkit::WarmShaderCache(documents_);
    std::vector<bigbuild::Entry> entries = sample::entries();
    const auto project = std::find_if(entries.begin(), entries.end(),
                                      [](const bigbuild::Entry& e) { return e.key == ENG_k_ProjectKey; });
    ASSERT_NE(project, entries.end());
    // Only the default world's key: 4 of the 12 bytes of the first three keys.
    project->keys.resize(1);
    project->payload.clear();
    bigbuild::Options options;
    options.name = "sample";
    std::string out, err;
    bool skipped = false;
    const int status = Run(bigbuild::build(entries, options).bytes, 5, &out, &err, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), WOR_k_ExitNoDefaultWorld) << err;
    EXPECT_NE(err.find("key 02000000 (type 0x55C9): project: "), std::string::npos) << err;
    // A start that failed: its message, and no report.
    EXPECT_EQ(out, "") << out;
}

}  // namespace
