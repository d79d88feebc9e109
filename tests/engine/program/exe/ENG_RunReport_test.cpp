// The program's closing report says how many of the driver's simple shaders
// the start-up compiled, on its own line before the last one.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/rendering/video/VID_Manager.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/program/exe/ENG_Main.h"
#include "engine/game/saveload/SAL.h"
#include "tests/engine/program/exe/EngineRunKit.h"
#include "tools/bigfile/BigfileBuilder.h"
#include "tools/sample/SampleData.h"

using enginerunkit::EngineRunTest;

namespace {

class RunReportTest : public EngineRunTest {
protected:
    // Runs the program for the frames on the sample bigfile (written once),
    // in fixed steps so that what it does is the same on any machine, and
    // gives what it printed; *status gets its wait status. A program that
    // refused to start because another copy runs (the single-instance check)
    // sets *skipped, which the test turns into a skip.
    std::string RunSample(unsigned frames, bool* skipped, int* status = nullptr, const std::string& environment = "") {
        *skipped = false;
        const std::string path = program_ + "/Kolm.big";
        if (!std::ifstream(path).good()) {
            EXPECT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
        }
        const std::string errors = program_ + "/stderr.txt";
        const std::string command =
            environment + "KOLM_FIXED_STEP=16 KOLM_FRAMES=" + std::to_string(frames) + " \"" + enginerunkit::Program() +
            "\" /bgl " + path +
            " 2>" + errors;
        int result = -1;
        const std::string out = enginerunkit::RunCommand(command, &result);
        EXPECT_NE(result, -1) << command;
        if (status) *status = result;
        std::ifstream in(errors);
        std::stringstream err;
        err << in.rdbuf();
        *skipped = err.str().find("already running") != std::string::npos;
        return out;
    }
};

TEST_F(RunReportTest, TheStartUpCompilesEverySimpleShader) {
    const std::string path = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(path, sample::bigfile()));
    setenv("KOLM_FRAMES", "1", 1);
    SHD_g_ulSimpleShadersCompiled = 0;
    ENG_fn_vMain(("/bgl " + path).c_str(), GetModuleHandleA(nullptr));
    EXPECT_EQ(SHD_g_ulSimpleShadersCompiled, SHD_C_SimpleShaderEntryCount);
    // The shutdown gave every slot back.
    for (GDRV_st_ShaderHandle* handle : SHD_g_apstSimpleVertexShaders) EXPECT_EQ(handle, nullptr);
    for (GDRV_st_ShaderHandle* handle : SHD_g_apstSimplePixelShaders) EXPECT_EQ(handle, nullptr);
}

TEST_F(RunReportTest, TheProgramSaysHowManySimpleShadersCompiled) {
    bool skipped = false;
    int status = 0;
    const std::string out = RunSample(2, &skipped, &status);
    if (skipped) GTEST_SKIP() << "another kolm is running";

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string line = "Kolm: simple shaders: 30 of 30 ready (compiled or taken from the shader cache)\n";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    // The post-processing line follows (the whole set built, a frame through
    // the chain), then the frames line; the shader cache's line is the last.
    const std::string post = "Kolm: post-processing: 66 pixel shaders built, ";
    const size_t postAt = out.find(post, at);
    EXPECT_EQ(postAt, at + line.size()) << out;
    const size_t postEnd = out.find('\n', postAt);
    ASSERT_NE(postEnd, std::string::npos) << out;
    EXPECT_NE(out.substr(postAt, postEnd - postAt).find(" frames through the chain"), std::string::npos) << out;
    EXPECT_EQ(out.find("Kolm: 2 frames,", at), postEnd + 1) << out;
    const size_t cache = out.find("Kolm: shader cache: ");
    ASSERT_NE(cache, std::string::npos) << out;
    EXPECT_EQ(out.find('\n', cache), out.size() - 1) << out;
}

// The report opens with its summary: what ran, the frame time as median and
// 99th percentile, and where the outputs went. The frame-times file is named
// from the folder the user started in (not the program's own folder), holds
// a row per frame and is named on the outputs line.
TEST_F(RunReportTest, TheReportOpensWithItsSummaryAndWritesTheFrameTimes) {
    bool skipped = false;
    int status = 0;
    const std::string out = RunSample(4, &skipped, &status, "KOLM_FRAME_TIMES=times.csv ");
    if (skipped) GTEST_SKIP() << "another kolm is running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 4u) << out;
    unsigned worlds = 0, frames = 0, objects = 0, natives = 0, calls = 0, draws = 0, sounds = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(),
                          "Kolm: summary: %u world, %u frames, %u objects, %u natives called %u times, %u draws, "
                          "%u sounds started",
                          &worlds, &frames, &objects, &natives, &calls, &draws, &sounds),
              7)
        << out;
    EXPECT_EQ(worlds, 1u);
    EXPECT_EQ(frames, 4u);
    EXPECT_GE(objects, 4u) << "the walkers and the shown objects";
    EXPECT_GT(natives, 0u);
    EXPECT_GE(calls, natives);
    EXPECT_GT(draws, 0u);
    double median = 0.0, slow = 0.0;
    unsigned timed = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "Kolm: frame time: median %lf ms, 99th percentile %lf ms (%u frames)",
                          &median, &slow, &timed),
              3)
        << out;
    EXPECT_EQ(timed, 4u);
    EXPECT_GT(median, 0.0);
    EXPECT_LE(median, slow);
    const std::string csv = program_ + "/times.csv";
    const std::string save = documents_ + "/Morvane/Valdren/SaveGame/Sample.KPX";
    const std::string cache = documents_ + "/Morvane/Valdren/Shaders";
    EXPECT_EQ(lines[2], "Kolm: outputs: save " + save + ", shader cache " + cache + ", frame times " + csv) << out;
    EXPECT_EQ(lines[3].rfind("Kolm: world 0x", 0), 0u) << "the world lines follow: " << out;

    std::ifstream file(csv);
    ASSERT_TRUE(file.good()) << csv;
    std::string row;
    ASSERT_TRUE(std::getline(file, row));
    EXPECT_EQ(row, "frame,ms,work_ms,wait_ms");
    unsigned rows = 0;
    double sum = 0.0;
    while (std::getline(file, row)) {
        unsigned frame = 0;
        double ms = -1.0, work = -1.0, wait = -1.0;
        int used = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%u,%lf,%lf,%lf%n", &frame, &ms, &work, &wait, &used), 4) << row;
        EXPECT_EQ(static_cast<size_t>(used), row.size()) << row;
        EXPECT_EQ(frame, ++rows);
        EXPECT_GT(ms, 0.0) << row;
        EXPECT_GE(work, 0.0) << row;
        EXPECT_GE(wait, 0.0) << row;
        sum += ms;
    }
    EXPECT_EQ(rows, 4u);
    // The mean of the rows is the frames line's "ms per frame".
    const size_t at = out.find("Kolm: 4 frames, ");
    ASSERT_NE(at, std::string::npos) << out;
    double perFrame = 0.0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: 4 frames, %lf ms per frame", &perFrame), 1) << out;
    EXPECT_NEAR(sum / rows, perFrame, 0.01) << out;
}

// A frame-times file whose write fails at the end of the run (a full disk;
// one that cannot be written at all is refused before the start) is said on
// stderr; the run ends well, and its outputs line does not name the file.
TEST_F(RunReportTest, AFrameTimesFileThatCannotBeWrittenDoesNotStopTheRun) {
    enginerunkit::WarmShaderCache(documents_);
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const char* path : {"/dev/full"}) {
        SCOPED_TRACE(path);
        bool skipped = false;
        int status = 0;
        const std::string out = RunSample(2, &skipped, &status, std::string("KOLM_FRAME_TIMES=") + path + " ");
        if (skipped) GTEST_SKIP() << "another kolm is running";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << out;
        EXPECT_NE(out.find("Kolm: 2 frames, "), std::string::npos) << out;
        const size_t outputs = out.find("Kolm: outputs: ");
        ASSERT_NE(outputs, std::string::npos) << out;
        EXPECT_EQ(out.substr(outputs, out.find('\n', outputs) - outputs).find("frame times"), std::string::npos)
            << out;
        std::ifstream errors(program_ + "/stderr.txt");
        std::stringstream err;
        err << errors.rdbuf();
        EXPECT_NE(err.str().find("KOLM_FRAME_TIMES"), std::string::npos) << err.str();
    }
}

// The line after the frames line splits a frame's time into the task bodies'
// work, the scheduler's waits (both summed over the frame threads) and the
// device check and present, so that a slow frame shows where it went.
TEST_F(RunReportTest, TheReportSaysWhereAFramesTimeGoes) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(5, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t frames = out.find("Kolm: 5 frames, ");
    ASSERT_NE(frames, std::string::npos) << out;
    unsigned count = 0;
    double perFrame = 0.0;
    ASSERT_EQ(std::sscanf(out.c_str() + frames, "Kolm: %u frames, %lf ms per frame", &count, &perFrame), 2) << out;
    const size_t at = out.find('\n', frames) + 1;
    double work = -1.0, waits = -1.0, present = -1.0;
    unsigned threads = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "Kolm: per frame: %lf ms work, %lf ms waiting, %lf ms present (work and waits summed over "
                          "%u frame threads)",
                          &work, &waits, &present, &threads),
              4)
        << "the line right after the frames line: " << out;
    EXPECT_GE(threads, 1u);
    EXPECT_GT(work, 0.0) << "the sample's tasks do work every frame";
    EXPECT_GE(waits, 0.0);
    EXPECT_GT(present, 0.0) << "every frame checks the device and presents";
    // Each thread's work and waits lie inside its frame, so their sums are at
    // most the frame time once per thread (the printed figures are rounded).
    EXPECT_LE(work + waits, perFrame * threads + 0.01) << out;
    // The main thread's own share covers most of the frame: nothing it spent
    // in the frame went uncounted.
    EXPECT_GE(work + waits + present, perFrame * 0.5) << out;
    // The shader cache's line stays the last.
    const size_t cache = out.find("Kolm: shader cache: ");
    ASSERT_NE(cache, std::string::npos) << out;
    EXPECT_GT(cache, at) << out;
    EXPECT_EQ(out.find('\n', cache), out.size() - 1) << out;
}

// The first sample world's walker asks, through the path natives, for a
// path to a point behind the hole of its navshape; its line says what the
// search found: the path bends at the hole's corners. The search yields
// once a frame has run for 40 ms, which a sanitised build on a busy machine
// often reaches before the navigation task: give it frames to spare.
TEST_F(RunReportTest, TheFirstWorldsLineEndsWithTheWalkersPath) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(20, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: world 0x00100000");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const size_t tail = line.find(", its path: ");
    ASSERT_NE(tail, std::string::npos) << line;
    unsigned state = 0, wayPoints = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + tail, ", its path: state %u, %u way points", &state, &wayPoints), 2) << line;
    EXPECT_EQ(state, 1u) << line;
    EXPECT_GE(wayPoints, 3u) << "start, a corner of the hole, target: " << line;
    EXPECT_EQ(line.substr(line.size() - 11), " way points") << "the line ends with it";
}

// The walker carries an animation component: each world's line says how
// many frames the animation tasks animated it and the root velocity its
// last step left, before the path.
TEST_F(RunReportTest, EachWorldsLineCountsTheWalkersAnimationSteps) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(5, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: world 0x00100000");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const size_t part = line.find(", animation: ");
    ASSERT_NE(part, std::string::npos) << line;
    unsigned steps = 0;
    float v[3] = {};
    ASSERT_EQ(std::sscanf(line.c_str() + part, ", animation: %u steps, root velocity (%f, %f, %f)", &steps, &v[0], &v[1],
                          &v[2]),
              4)
        << line;
    EXPECT_GE(steps, 1u) << line;
    EXPECT_LE(steps, 5u) << "at most one step a frame: " << line;
    EXPECT_TRUE(v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) << "the walk moves its root: " << line;
    EXPECT_LT(part, line.find(", its path: ")) << line;
}

// The cache is made in the user's shader folder at the first start ("Oth_"
// files on the in-memory adapter, vendor 0, with their backups at the next
// start), and the second run creates every shader from it without compiling.
TEST_F(RunReportTest, TheSecondRunTakesItsShadersFromTheCacheFiles) {
    bool skipped = false;
    auto run = [&](unsigned* keys, unsigned* compiled, unsigned* fromFiles) {
        const std::string out = RunSample(1, &skipped);
        if (skipped) return;
        const size_t at = out.find("Kolm: shader cache: ");
        ASSERT_NE(at, std::string::npos) << out;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: shader cache: %u keys, %u compiled from source, %u created from the cache files",
                              keys, compiled, fromFiles),
                  3)
            << out;
    };
    unsigned keys = 0, compiled = 0, fromFiles = 0;
    run(&keys, &compiled, &fromFiles);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    // The 30 simple shaders, and the post-processing set: its vertex shader
    // and 66 pixel shaders.
    EXPECT_EQ(keys, 97u);
    EXPECT_EQ(compiled, 97u);
    EXPECT_EQ(fromFiles, 0u);
    const std::string shaders = documents_ + "/Morvane/Valdren/Shaders/";
    for (const char* name : {"Oth_SHADERS_PC_List.txt", "Oth_SHADERS_PC_Association.sat", "Oth_SHADERS_PC_Microcode.sdf"})
        EXPECT_TRUE(std::ifstream(shaders + name).good()) << name;
    run(&keys, &compiled, &fromFiles);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    EXPECT_EQ(keys, 97u);
    EXPECT_EQ(compiled, 0u);
    EXPECT_GT(fromFiles, 0u) << "identical code is created once for the keys that share it";
    for (const char* name : {"Oth_SHADERS_PC_List_bak.txt", "Oth_SHADERS_PC_Association_bak.sat",
                             "Oth_SHADERS_PC_Microcode_bak.sdf"})
        EXPECT_TRUE(std::ifstream(shaders + name).good()) << name;

    // A microcode file cut inside its last record is rebuilt once: the run
    // after the cut compiles what was lost, the one after it compiles
    // nothing, and the file is back to its healthy size instead of growing.
    const std::filesystem::path sdf = shaders + "Oth_SHADERS_PC_Microcode.sdf";
    const uintmax_t healthy = std::filesystem::file_size(sdf);
    std::filesystem::resize_file(sdf, healthy - 5);
    run(&keys, &compiled, &fromFiles);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    EXPECT_GT(compiled, 0u);
    EXPECT_EQ(std::filesystem::file_size(sdf), healthy);
    run(&keys, &compiled, &fromFiles);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    EXPECT_EQ(compiled, 0u);
    EXPECT_EQ(std::filesystem::file_size(sdf), healthy);
}

// The first world's tree shaders are asked for by its first frames' draws,
// before any switch: the second run with the same documents folder takes
// them from the cache files too, and adds nothing to the microcode file.
TEST_F(RunReportTest, TheFirstWorldsTreeShadersComeFromTheCacheOnTheSecondRun) {
    bool skipped = false;
    auto run = [&](unsigned* keys, unsigned* compiled) {
        const std::string out = RunSample(3, &skipped);
        if (skipped) return;
        const size_t at = out.find("Kolm: shader cache: ");
        ASSERT_NE(at, std::string::npos) << out;
        unsigned fromFiles = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: shader cache: %u keys, %u compiled from source, %u created from the cache files",
                              keys, compiled, &fromFiles),
                  3)
            << out;
    };
    const std::filesystem::path sdf = documents_ + "/Morvane/Valdren/Shaders/Oth_SHADERS_PC_Microcode.sdf";
    unsigned keys = 0, compiled = 0;
    run(&keys, &compiled);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    // More than the start-up's 97: the world's objects drew with tree shaders.
    EXPECT_GT(keys, 97u);
    EXPECT_EQ(compiled, keys);
    const uintmax_t first = std::filesystem::file_size(sdf);
    for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again);
        unsigned keysAgain = 0;
        run(&keysAgain, &compiled);
        if (skipped) GTEST_SKIP() << "another kolm is running";
        EXPECT_EQ(keysAgain, keys);
        EXPECT_EQ(compiled, 0u);
        EXPECT_EQ(std::filesystem::file_size(sdf), first) << "code appended again";
    }
}

// The sample's two walkers of a world send each other a message every frame
// and answer each with an event, which the sender reads back: the report
// says how many, after the world lines.
TEST_F(RunReportTest, TheSampleWalkersTalkThroughMessagesAndEvents) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(3, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: AI messages: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned delivered = 0, read = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: AI messages: %u delivered, %u events read", &delivered, &read), 2)
        << out;
    // Every answer to a walker comes back to it within its frame and is read.
    EXPECT_GT(delivered, 0u) << out;
    EXPECT_EQ(read, delivered) << out;
    EXPECT_LT(out.rfind("Kolm: world "), at) << out;
    EXPECT_LT(at, out.find("Kolm: simple shaders: ")) << out;
}

// The native table's line: every registered native counted, and the natives
// the walkers' interpreted AI called, in total and per tag in alphabetical
// order, the per-tag figures adding up to the distinct natives called.
TEST_F(RunReportTest, TheReportCountsTheNativesTheInterpretedAICalled) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(3, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: AI natives: ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    unsigned table = 0, distinct = 0, calls = 0;
    int tagsAt = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Kolm: AI natives: %u in the table, %u called %u times (%n", &table, &distinct,
                          &calls, &tagsAt),
              3)
        << line;
    size_t count = 0;
    AI_fn_pNativeLibrary(&count);
    EXPECT_EQ(table, count);
    EXPECT_GT(distinct, 0u);
    EXPECT_GE(calls, distinct);
    ASSERT_EQ(line.back(), ')') << line;
    std::string tags = line.substr(size_t(tagsAt), line.size() - size_t(tagsAt) - 1);
    std::vector<std::string> names;
    unsigned sum = 0;
    for (size_t p = 0; p < tags.size();) {
        const size_t end = std::min(tags.find(", ", p), tags.size());
        char tag[8] = {};
        unsigned n = 0;
        ASSERT_EQ(std::sscanf(tags.substr(p, end - p).c_str(), "%7s %u", tag, &n), 2) << line;
        names.push_back(tag);
        sum += n;
        p = end + 2;
    }
    EXPECT_EQ(sum, distinct) << line;
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << line;
    // The walkers talk (EVT, MSG), move (OBJ), label their texts (STR),
    // keep their trail (ARR) and count their visits (LOC, SAV).
    for (const char* used : {"ARR", "EVT", "LOC", "MSG", "OBJ", "SAV", "STR"})
        EXPECT_NE(std::find(names.begin(), names.end(), used), names.end()) << used << " in " << line;
    // The first world's camera object sets its view (CAM), the walker tints
    // its material (MAT) and the spot light sets its intensity (LIG).
    for (const char* used : {"CAM", "LIG", "MAT"})
        EXPECT_NE(std::find(names.begin(), names.end(), used), names.end()) << used << " in " << line;
    // Around its logic that walker walks a list of its model's objects (LST),
    // pushes triggers (TRG), switches its answering track off and on (AI) and
    // counts its arrivals in the boot-info block (PRM).
    for (const char* used : {"AI", "LST", "PRM", "TRG"})
        EXPECT_NE(std::find(names.begin(), names.end(), used), names.end()) << used << " in " << line;
}

// Drawing reads a snapshot of each frame from the second frame on: the
// report says the most arena bytes a frame took and the most objects it
// stored, before the shader lines.
TEST_F(RunReportTest, TheReportSaysWhatTheSafeDataSnapshotTook) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(4, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: safe data: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned peak = 0, objects = 0, materialCommands = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "Kolm: safe data: peak %u bytes, at most %u objects stored in a frame, %u material commands",
                          &peak, &objects, &materialCommands),
              3)
        << out;
    // The first world's walker tints its material on each arrival.
    EXPECT_GT(materialCommands, 0u) << out;
    // The light table and the stored-object list come first in every frame.
    EXPECT_GT(peak, 256u * 4u) << out;
    EXPECT_LE(peak, 1u << 20) << out;
    EXPECT_GT(objects, 0u) << out;
    EXPECT_LE(objects, 2048u) << out;
    EXPECT_LT(at, out.find("Kolm: simple shaders: ")) << out;
}

// The first world's walker saves the game as "Sample" on its arrival, reads
// it back and plays the sample video of the video folder beside the program:
// the report gives the save file's size and the frames the player reached,
// after the safe-data line. The program reads its videos in its own folder,
// where the sample builder writes them too. The switch to the second world
// (frame 41) resets the modules, which stops every video: the run goes past
// it, so that the player has been released whatever the machine's speed;
// how many frames it reached by then depends on that speed too (none when
// the first world's 41 frames pass before its first frame is due), so only
// the bound is checked here: the player's own tests count frames. A
// second run replaces the save: the save folder holds that one file, and
// nothing is left of its writing.
TEST_F(RunReportTest, TheSampleSavesItsGameAndPlaysItsVideo) {
    enginerunkit::WarmShaderCache(documents_);
    ASSERT_TRUE(sample::writeVideoFolder((std::filesystem::path(enginerunkit::Program()).parent_path() / "video").string()));
    const std::string saves = documents_ + "/Morvane/Valdren/SaveGame";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        bool skipped = false;
        const std::string out = RunSample(45, &skipped);
        if (skipped) GTEST_SKIP() << "another kolm is running";
        ASSERT_NE(out.find("Kolm: world 0x00100100, frames "), std::string::npos) << "the switch happened: " << out;
        const std::string saved = "Kolm: saved game \"Sample\": 573464 bytes written and read back\n";
        const size_t at = out.find(saved);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_LT(out.find("Kolm: safe data: "), at) << out;
        const size_t video = at + saved.size();
        unsigned frames = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + video, "Kolm: video \"Sample\": %u frames played", &frames), 1)
            << "the line after the save's: " << out;
        EXPECT_LE(frames, sample::kSampleVideoFrames) << out;
        EXPECT_LT(video, out.find("Kolm: sound ")) << out;

        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(saves)) {
            files.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(files, std::vector<std::string>{"Sample.KPX"});
        EXPECT_EQ(std::filesystem::file_size(saves + "/Sample.KPX"), 573464u);
    }
}

// The second sample world's walker starts its sequence when the world takes
// it in, and its AI plays the same sequence again by handle on its second
// frame; the sequence raises a flag and posts AI messages through its atoms,
// and each world's line says how many sequences started during the stay and
// how many atom events fired.
TEST_F(RunReportTest, TheSecondWorldsWalkerPlaysItsSequence) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(46, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    struct Stay {
        const char* world;
        unsigned played;
        unsigned minEvents;
    } stays[] = {
        {"Kolm: world 0x00100000", 0, 0},
        // Its first frame enters the Flag atom and the first AIMessage atom;
        // each of the four later frames is inside both.
        {"Kolm: world 0x00100100", 2, 2 + 2 * 4},
    };
    for (const Stay& stay : stays) {
        const size_t at = out.find(stay.world);
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        const size_t part = line.find(", sequences: ");
        ASSERT_NE(part, std::string::npos) << line;
        unsigned played = 0, events = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + part, ", sequences: %u played, %u atom events", &played, &events), 2)
            << line;
        EXPECT_EQ(played, stay.played) << line;
        EXPECT_GE(events, stay.minEvents) << line;
        if (!stay.played) {
            EXPECT_EQ(events, 0u) << line;
        }
    }
}

// Each sample walker makes, on arriving in its world, a text object naming
// the world ("world 0x00100000": fifteen glyphs, the space takes none) laid
// out with the font the world's settings name, and asks it to go before
// leaving; the report counts both after the AI messages line. The first
// world's sun and spot light and the second world's cube-map light make a
// label each on their first frame ("sun", "spot" and "cube", the labels
// they light). Without the world's font in the text context the texts
// would have no glyphs.
TEST_F(RunReportTest, EachWalkerShowsItsWorldsNameInTheWorldsFont) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    int status = 0;
    const std::string out = RunSample(46, &skipped, &status);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    const size_t at = out.find("Kolm: texts: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned created = 0, glyphs = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: texts: %u created, %u glyphs", &created, &glyphs), 2) << out;
    // The run visits the first world, then the second.
    EXPECT_EQ(created, 2u + 3u) << "one per world visited and the three lights' labels: " << out;
    EXPECT_EQ(glyphs, 15u * 2u + 3u + 4u + 4u) << out;
    EXPECT_LT(out.find("Kolm: AI messages: "), at) << out;
    EXPECT_LT(at, out.find("Kolm: simple shaders: ")) << out;
}

// The sample run's input script clicks "start", drags the knob of "volume"
// and clicks a row of "levels" on the sample page, which the first walker
// pushed and filled; the page's caption is drawn in the bitmap font.
TEST_F(RunReportTest, TheScriptedMouseWorksTheSampleMenu) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string script = program_ + "/input.txt";
    ASSERT_TRUE(sample::writeInputScript(script));
    bool skipped = false;
    int status = 0;
    const std::string out = RunSample(60, &skipped, &status, "KOLM_INPUT=" + script + " ");
    if (skipped) GTEST_SKIP() << "another kolm is running";
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    const size_t at = out.find("Kolm: UI pages: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned pushed, popped, ticks, taken, offered, focus, validations, slider, list, actions;
    ASSERT_EQ(std::sscanf(out.c_str() + at,
                          "Kolm: UI pages: %u pushed, %u popped, %u stack ticks, %u of %u input events taken, "
                          "%u focus changes, %u validations, %u slider changes, %u list selection changes, "
                          "%u actions run",
                          &pushed, &popped, &ticks, &taken, &offered, &focus, &validations, &slider, &list, &actions),
              10)
        << out;
    EXPECT_GE(pushed, 1u) << out;
    EXPECT_GE(taken, 1u) << out;
    EXPECT_LE(taken, offered) << out;
    EXPECT_GE(validations, 1u) << out;
    EXPECT_GE(slider, 1u) << out;
    EXPECT_GE(list, 1u) << out;
    EXPECT_GE(actions, 1u) << out;
    const size_t ui = out.find("Kolm: UI: ");
    ASSERT_NE(ui, std::string::npos) << out;
    unsigned glyphs = 0;
    ASSERT_NE(out.find(" glyphs\n", ui), std::string::npos) << out;
    const size_t comma = out.rfind(", ", out.find(" glyphs\n", ui));
    ASSERT_EQ(std::sscanf(out.c_str() + comma, ", %u glyphs", &glyphs), 1) << out;
    EXPECT_GT(glyphs, 0u) << out;
    EXPECT_LT(ui, at) << "the pages line follows the binding's";
    // The walker reads the UI event list every frame and answers the click on
    // "start" with the slider and list natives.
    const size_t natives = out.find("Kolm: AI natives:");
    ASSERT_NE(natives, std::string::npos) << out;
    const size_t tag = out.find(" UI ", natives);
    ASSERT_NE(tag, std::string::npos) << out;
    unsigned uiNatives = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + tag, " UI %u", &uiNatives), 1) << out;
    EXPECT_GE(uiNatives, 17u) << out;
}

// The menu counts of one run: the UI pages line and the UI keys line.
struct MenuCounts {
    unsigned pushed, popped, ticks, taken, offered, focus, validations, slider, list, actions;
    unsigned posted, keysTaken, keysOffered, mapped, editBox, stringsFound, stringLookups;
};

bool ReadMenuCounts(const std::string& out, MenuCounts& c) {
    const size_t pages = out.find("Kolm: UI pages: ");
    const size_t keys = out.find("Kolm: UI keys: ");
    if (pages == std::string::npos || keys == std::string::npos || keys < pages) return false;
    return std::sscanf(out.c_str() + pages,
                       "Kolm: UI pages: %u pushed, %u popped, %u stack ticks, %u of %u input events taken, "
                       "%u focus changes, %u validations, %u slider changes, %u list selection changes, "
                       "%u actions run",
                       &c.pushed, &c.popped, &c.ticks, &c.taken, &c.offered, &c.focus, &c.validations, &c.slider,
                       &c.list, &c.actions) == 10 &&
           std::sscanf(out.c_str() + keys,
                       "Kolm: UI keys: %u keys posted, %u of %u taken by a page, %u key-mapper matches, "
                       "%u edit-box events, %u of %u string-table lookups found",
                       &c.posted, &c.keysTaken, &c.keysOffered, &c.mapped, &c.editBox, &c.stringsFound,
                       &c.stringLookups) == 7;
}

// After the mouse, the script's pad keys walk the first world's page on its
// second stay: a row of "levels", the edit box (whose cursor has nowhere to
// go), "volume" up twice and down once, then "start", validated, "options"
// and "start" again. Against the same run without the pad lines, the keys
// add their focus moves, slider changes and list selection; the caption's
// text comes from the package's string table in both.
TEST_F(RunReportTest, TheScriptedKeysWorkTheSampleMenu) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string script = program_ + "/input.txt";
    ASSERT_TRUE(sample::writeInputScript(script));
    const std::string mouseOnly = program_ + "/mouse.txt";
    {
        std::ifstream in(script);
        std::ofstream out(mouseOnly);
        unsigned padLines = 0;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != '#' && line.find(" pad ") != std::string::npos)
                ++padLines;
            else
                out << line << "\n";
        }
        // Thirteen keys, down and up.
        ASSERT_EQ(padLines, 13u * 2u);
    }
    const unsigned frames = 120;
    bool skipped = false;
    int status = 0;
    const std::string withKeys = RunSample(frames, &skipped, &status, "KOLM_INPUT=" + script + " ");
    if (skipped) GTEST_SKIP() << "another kolm is running";
    ASSERT_TRUE(WIFEXITED(status)) << withKeys;
    EXPECT_EQ(WEXITSTATUS(status), 0) << withKeys;
    const std::string without = RunSample(frames, &skipped, &status, "KOLM_INPUT=" + mouseOnly + " ");
    if (skipped) GTEST_SKIP() << "another kolm is running";
    MenuCounts keys{}, mouse{};
    ASSERT_TRUE(ReadMenuCounts(withKeys, keys)) << withKeys;
    ASSERT_TRUE(ReadMenuCounts(without, mouse)) << without;

    // Without the pad lines no key reaches a page (the first frame's input
    // may post key-ups, before any page is shown).
    EXPECT_EQ(mouse.keysOffered, 0u) << without;
    EXPECT_EQ(mouse.mapped, 0u) << without;
    EXPECT_EQ(mouse.editBox, 0u) << without;
    // Every key of the walk reached the page's input stack.
    EXPECT_EQ(keys.posted - mouse.posted, 13u * 2u) << withKeys;
    EXPECT_EQ(keys.keysOffered, 13u * 2u) << withKeys;
    EXPECT_GE(keys.keysTaken, 13u) << "each key down was taken" << withKeys;
    EXPECT_LE(keys.keysTaken, keys.keysOffered) << withKeys;
    EXPECT_GE(keys.mapped, 13u) << "the key mapper named each key's action" << withKeys;
    EXPECT_EQ(keys.offered - mouse.offered, keys.keysOffered) << withKeys;
    // The edit box's cursor could go neither right nor left.
    EXPECT_EQ(keys.editBox, 2u) << withKeys;
    // levels > edit box > levels > edit box > volume > start > options > start.
    EXPECT_EQ(keys.focus - mouse.focus, 7u) << withKeys;
    EXPECT_EQ(keys.slider - mouse.slider, 3u) << withKeys;
    EXPECT_GE(keys.list - mouse.list, 1u) << withKeys;
    EXPECT_GT(keys.validations, mouse.validations) << withKeys;
    // The caption named its string when the package loaded, in each run.
    EXPECT_GE(keys.stringsFound, 1u) << withKeys;
    EXPECT_EQ(keys.stringsFound, keys.stringLookups) << withKeys;
    EXPECT_EQ(keys.stringsFound, mouse.stringsFound) << without;
}

// The first world's crate is a free body 2 m up: built at the first fetch
// after its activation, it falls while the scene steps each frame, onto its
// floor (top at z 0), which it never passes. The scene holds its ground
// plane and the crate at least.
TEST_F(RunReportTest, TheSampleCrateFallsWhileTheSceneSteps) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const unsigned frames = 20;
    const std::string out = RunSample(frames, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: physics: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned steps = 0, commands = 0, actors = 0;
    float from = 0.0f, to = 0.0f;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: physics: %u steps, %u commands run, %u actors, crate z %f -> %f",
                          &steps, &commands, &actors, &from, &to),
              5)
        << out;
    EXPECT_GT(steps, frames / 2) << out;
    EXPECT_LE(steps, frames) << out;
    EXPECT_GT(commands, 0u) << out;
    EXPECT_GE(actors, 2u) << out;
    EXPECT_FLOAT_EQ(from, 2.0f) << out;
    // How far depends on the frames' real time, which a headless run keeps short.
    EXPECT_LT(to, from) << "the crate fell: " << out;
    // Its centre rests half its side above the floor once it has landed.
    EXPECT_GT(to, 0.5f - 0.05f) << "the crate went through its floor: " << out;
    EXPECT_LT(out.find("Kolm: texts: "), at) << out;
}

// The second world's disk pusher makes two disks of radius 1, 6 m apart,
// and moves each 0.1 m toward the other every frame: they meet after twenty
// frames there and are reported in contact on every later step, stopped
// with their centres 2 m apart.
TEST_F(RunReportTest, TheSecondWorldsDisksMeetAndStop) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(75, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: 2D collision: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned disks = 0, contacts = 0;
    float apart = 0.0f;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: 2D collision: %u disks, %u contacts, disks end %f apart", &disks,
                          &contacts, &apart),
              3)
        << out;
    EXPECT_EQ(disks, 2u) << out;
    EXPECT_GE(contacts, 1u) << out;
    EXPECT_NEAR(apart, 2.0f, 0.01f) << out;
    EXPECT_LT(out.find("Kolm: physics: "), at) << out;
}

// The first world's grid has four cells around the screen's camera, which
// stands at the origin where they meet: the first frames load all four, and
// the count holds after the run has left that world and come back.
TEST_F(RunReportTest, TheFirstWorldsFourCellsAroundTheCameraAllLoad) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(90, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: streaming cells: ");
    ASSERT_NE(at, std::string::npos) << out;
    unsigned cells = 0, loaded = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "Kolm: streaming cells: %u, %u loaded at least once", &cells, &loaded), 2)
        << out;
    EXPECT_EQ(cells, 4u) << out;
    EXPECT_EQ(loaded, 4u) << out;
    EXPECT_LT(out.find("Kolm: 2D collision: "), at) << out;
}

// The report says whether the game sound interface started and how many
// bank keys its sound thread loaded; the program finds its sound data folder
// in its own folder, so a run may go either way.
TEST_F(RunReportTest, TheProgramSaysWhetherSoundStartedAndHowManyBanksLoaded) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(10, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    const size_t at = out.find("Kolm: sound ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(out.find("Kolm: physics: "), at) << out;
    EXPECT_LT(at, out.find("Kolm: simple shaders: ")) << out;
    unsigned banks = 0;
    if (std::sscanf(out.c_str() + at, "Kolm: sound started: %u banks loaded", &banks) == 1) {
        EXPECT_GT(banks, 0u) << out;
    } else {
        EXPECT_EQ(out.compare(at, 24, "Kolm: sound not started\n"), 0) << out;
    }
}

// With the sample's sound data folder in the program folder the interface
// starts on it and the sound thread loads the bank of each world's walker as
// the world loads.
TEST_F(EngineRunTest, TheSampleRunLoadsTheWalkersBanks) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    sample::writeSoundFolder(program_ + "/Sound_Bin_PC");
    setenv("KOLM_FRAMES", "100", 1);
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));
    EXPECT_TRUE(SND_fn_bStartedOnce());
    // Both worlds ran, each loading its walker's bank; the first world's
    // bank, loaded again when the run came back to it, counts once.
    EXPECT_EQ(SND_fn_ulBanksLoaded(), 2u);
    EXPECT_FALSE(SND_fn_bSoundModuleRecordExists()) << "the module stopped with the engine";
}

// Without the video folder the player opens nothing and nothing is counted;
// the save is written and read back all the same.
TEST_F(EngineRunTest, WithoutItsVideoTheWalkerStillSaves) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    setenv("KOLM_FRAMES", "3", 1);
    SAL_g_stRunCounts = {};
    const uint32_t videos = VID_g_stRunCounts.m_ulVideos;
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));
    EXPECT_EQ(VID_g_stRunCounts.m_ulVideos, videos);
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesWritten, 573464u);
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesRead, 573464u);
    EXPECT_TRUE(std::filesystem::exists(documents_ + "/Morvane/Valdren/SaveGame/Sample.KPX"));
}

// The walker saves and plays on its first arrival only: back in the first
// world later in the run, it finds its save listed and leaves both alone.
TEST_F(EngineRunTest, TheWalkerSavesAndPlaysOnlyOnItsFirstArrival) {
    enginerunkit::WarmShaderCache(documents_);
    const std::string big = program_ + "/Kolm.big";
    ASSERT_TRUE(bigbuild::writeFile(big, sample::bigfile()));
    ASSERT_TRUE(sample::writeVideoFolder(program_ + "/video"));
    setenv("KOLM_FRAMES", "90", 1);
    SAL_g_stRunCounts = {};
    const uint32_t videos = VID_g_stRunCounts.m_ulVideos;
    ENG_fn_vMain(("/bgl " + big).c_str(), GetModuleHandleA(nullptr));
    const ENG_st_RunStats& stats = ENG_g_stRunStats;
    ASSERT_GE(stats.m_ulWorldVisits, 3u) << "the run comes back to the first world";
    EXPECT_EQ(stats.m_astWorldVisits[2].m_ulKey, sample::kDefaultWorldKey);
    EXPECT_EQ(VID_g_stRunCounts.m_ulVideos - videos, 1u);
    EXPECT_STREQ(VID_g_stRunCounts.m_szLastVideo, sample::kSampleVideoFile);
    EXPECT_STREQ(SAL_g_stRunCounts.m_szWritten, "Sample");
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesWritten, 573464u);
    EXPECT_EQ(SAL_g_stRunCounts.m_ulBytesRead, 573464u);
}

}  // namespace

// After each world stay's line, the report says how many of the world's
// objects show a visual and how many of those have their model: both sample
// walkers of every world carry the sample model, loaded through its group.
TEST_F(RunReportTest, EachWorldStayCountsItsVisualsAndTheirModels) {
    enginerunkit::WarmShaderCache(documents_);
    bool skipped = false;
    const std::string out = RunSample(50, &skipped);
    if (skipped) GTEST_SKIP() << "another kolm is running";
    unsigned stays = 0;
    for (size_t at = out.find("Kolm: world 0x"); at != std::string::npos; at = out.find("Kolm: world 0x", at + 1)) {
        unsigned key = 0, first = 0;
        if (std::sscanf(out.c_str() + at, "Kolm: world 0x%X, frames %u", &key, &first) != 2) continue;
        ++stays;
        const size_t next = out.find('\n', at) + 1;
        unsigned shownKey = 0, visuals = 0, withModel = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + next, "Kolm: world 0x%X shows %u visuals, %u with a model", &shownKey,
                              &visuals, &withModel),
                  3)
            << out;
        EXPECT_EQ(shownKey, key) << out;
        EXPECT_GE(visuals, 2u) << "the two walkers: " << out;
        EXPECT_GE(withModel, 2u) << out;
        EXPECT_LE(withModel, visuals) << out;
    }
    EXPECT_EQ(stays, 2u) << out;
}
