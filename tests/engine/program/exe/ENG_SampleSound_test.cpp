// The sample run plays sound: the second world's walker plays the three
// tones of its bank through its sequence, and what the program heard is in
// its mix-down. The program runs as a copy in a folder of its own (its own
// name, its own sound data folder, documents folder and mix-down file), so
// that it neither refuses another run of the sample nor is refused by one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"
#include "tests/kit/Kit.h"

namespace {

namespace fs = std::filesystem;

// The samples of a 16-bit PCM WAVE file, interleaved; empty when it is not one.
struct EngSndWave {
    unsigned channels = 0, rate = 0;
    std::vector<int16_t> samples;
};

uint32_t engSndWord(const std::vector<uint8_t>& b, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

EngSndWave engSndReadWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EngSndWave wave;
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return wave;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const size_t size = engSndWord(b, at + 4, 4);
        const size_t body = at + 8;
        if (body + size > b.size()) break;
        if (id == "fmt " && size >= 16) {
            if (engSndWord(b, body, 2) != 1 || engSndWord(b, body + 14, 2) != 16) return wave;
            wave.channels = engSndWord(b, body + 2, 2);
            wave.rate = engSndWord(b, body + 4, 4);
        } else if (id == "data") {
            for (size_t i = 0; i + 1 < size; i += 2) wave.samples.push_back(int16_t(engSndWord(b, body + i, 2)));
        }
        at = body + size + (size & 1);
    }
    return wave;
}

class SampleSoundRun : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) / ("kolm-sound-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        enginerunkit::WarmShaderCache((folder_ / "documents").string());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Runs a copy of the program for the frames, in fixed steps, on the
    // sample data written beside it; what it printed, and its exit status.
    std::string Run(unsigned frames, int* status) { return Run(frames, status, Wav()); }
    std::string Run(unsigned frames, int* status, const std::string& wav) {
        const fs::path program = folder_ / "kolm_sound_run";
        fs::copy_file(kit::BuildPath(KOLM_PROGRAM), program);
        EXPECT_TRUE(bigbuild::writeFile((folder_ / "Kolm.big").string(), sample::bigfile()));
        sample::writeSoundFolder((folder_ / "Sound_Bin_PC").string());
        const std::string command = "KOLM_FIXED_STEP=16 KOLM_FRAMES=" + std::to_string(frames) + " KOLM_DOCUMENTS=\"" +
                                    (folder_ / "documents").string() + "\" KOLM_SOUND_WAV=\"" + wav + "\" \"" +
                                    program.string() + "\" /bgl \"" + (folder_ / "Kolm.big").string() + "\" 2>\"" +
                                    (folder_ / "stderr.txt").string() + "\"";
        return enginerunkit::RunCommand(command, status);
    }
    std::string Wav() const { return (folder_ / "mix.wav").string(); }

    fs::path folder_;
};

// The report's sound line counts requests and voices and gives the peak of
// the mix-down; the mix-down holds the walker's tones, loud for a while from
// the first block that sounds, and its peak is the one the report gives.
TEST_F(SampleSoundRun, TheWalkersTonesAreHeardInTheMixDown) {
    int status = -1;
    // Frames enough that the device plays on well after the second world.
    const std::string out = Run(200, &status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;

    const size_t at = out.find("Kolm: sound: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned requests = 0, voices = 0;
    int peak = -1;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: sound: %u requests, %u voices started, peak %d of the mix-down",
                          &requests, &voices, &peak),
              3)
        << out;
    // Each tone the walker's sequence reached is one request and one voice.
    EXPECT_GE(requests, 1u) << out;
    EXPECT_EQ(voices, requests) << out;
    EXPECT_GT(peak, 0) << out;
    EXPECT_LE(peak, 32767) << out;
    EXPECT_NE(out.find("Kolm: sound started: 2 banks loaded\n"), std::string::npos) << out;
    // The second world's volumetric sound is made on each stay there (the
    // walker is its microphone), its followers one per tone its event and
    // the event's sub-events play; they start with it, the walker inside.
    unsigned volumetrics = 0, elements = 0;
    const size_t vat = out.find("Kolm: volumetric sounds: ");
    ASSERT_NE(vat, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + vat, "Kolm: volumetric sounds: %u created from %u elements", &volumetrics,
                          &elements),
              2)
        << out;
    EXPECT_GE(volumetrics, 1u) << out;
    EXPECT_EQ(elements, volumetrics * sample::kSampleVolumetricElements) << out;
    EXPECT_GE(requests, elements) << out;

    const EngSndWave wave = engSndReadWave(Wav());
    ASSERT_EQ(wave.channels, 2u);
    ASSERT_GT(wave.rate, 0u);
    // 10 ms blocks, by their RMS over both channels.
    const size_t block = wave.rate / 100 * wave.channels;
    std::vector<double> rms;
    int wavePeak = 0;
    for (size_t start = 0; start + block <= wave.samples.size(); start += block) {
        double sum = 0;
        for (size_t i = start; i < start + block; ++i) {
            sum += double(wave.samples[i]) * wave.samples[i];
            wavePeak = std::max(wavePeak, std::abs(int(wave.samples[i])));
        }
        rms.push_back(std::sqrt(sum / double(block)));
    }
    EXPECT_EQ(std::min(wavePeak, 32767), peak) << "the report's peak is the mix-down's";
    // The tones leave headroom: all the voices that sound at once stay below
    // full scale, so no sample of the mix-down is clipped.
    EXPECT_LT(peak, 32767) << out;
    // A tone of the sample's level heard in the centre has an RMS of about
    // half its amplitude; silence and a click stay far below the floor.
    const double floor = sample::kSampleSoundAmplitude / 8;
    size_t first = 0;
    while (first < rms.size() && rms[first] < floor) ++first;
    ASSERT_LT(first, rms.size()) << "no block of the mix-down sounds";
    // The tones sound until the run leaves the second world, whose reset
    // stops every sound; what the renderer had written ahead plays on. That
    // is a few tens of frames and the renderer's write-ahead: 40 ms at the
    // least, loud throughout.
    const size_t heardBlocks = 4;
    ASSERT_LE(first + heardBlocks, rms.size());
    for (size_t i = first; i < first + heardBlocks; ++i)
        EXPECT_GT(rms[i], floor) << "10 ms block " << i << " of the tones from block " << first;
}

// The report's outputs line names the mix-down it wrote, and leaves out one
// whose write failed (a full device; a path that cannot be written at all is
// refused before the start).
TEST_F(SampleSoundRun, TheOutputsLineNamesTheMixDownWritten) {
    int status = -1;
    std::string out = Run(3, &status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;
    ASSERT_TRUE(fs::exists(Wav()));
    const size_t at = out.find("Kolm: outputs: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find(", mix-down " + fs::absolute(Wav()).string()), std::string::npos) << line;

    fs::remove(folder_ / "kolm_sound_run");
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    out = Run(3, &status, "/dev/full");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    const size_t again = out.find("Kolm: outputs: ");
    ASSERT_NE(again, std::string::npos) << out;
    EXPECT_EQ(out.substr(again, out.find('\n', again) - again).find("mix-down"), std::string::npos) << out;
}

}  // namespace
