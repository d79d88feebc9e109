#include "bench/kit/RatioReporter.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// The goal of every ratio (lower is better), by the start of its name: a
// ratio whose name begins with one of these is held to that goal.
struct Goal {
    const char* prefix;
    double goal;
};
constexpr Goal kGoals[] = {
    // The same dispatch with one spinning process per processor beside it;
    // before the plain rows, whose names begin these.
    {"48-task frame on 1 thread(s) while every core is busy", 2.0},
    {"48-task frame on 2 thread(s) while every core is busy", 2.0},
    {"48-task frame on 4 thread(s) while every core is busy", 2.0},
    {"48-task frame on 8 thread(s) while every core is busy", 2.0},
    {"48-task frame on 1 thread", 2.0},
    {"48-task frame on 2 thread", 2.0},
    {"48-task frame on 4 thread", 2.0},
    {"48-task frame on 8 thread", 2.0},
    {"mixed sizes, 1 thread", 1.2},
    {"mixed sizes, 8 threads", 1.2},
    {"1 MB allocate, touch, free", 1.5},
    {"load every entry, plain", 1.1},
    {"load every entry, packed", 1.2},
    {"texture fill from", 1.2},
    {"CRC-32 of 1 MB", 1.1},
    {"key lookup", 1.0},
    {"segment vs 2,000 triangles", 1.5},
    {"point transform (glm)", 1.2},
    {"headless sample frame (1 ms)", 1.0},
    {"path searches over 64 holes", 3.0},
    // Over 10,000 corners every expansion offers a few hundred way points in
    // the engine's fixed order, with node records the peer does not keep.
    {"path searches over 10,000 corners", 10.0},
    {"render queue sort, 5,000 entries", 0.5},
    {"render queue sort, 59 entries", 2.0},
    {"frustum classification of", 0.6},
    {"frustum box test of", 0.6},
    {"view render of 100 rigid visuals", 3.0},
    {"view render of 1,000 rigid visuals", 3.0},
    {"UI area tick, 1,000 images", 4.0},
    {"UI POSITION write through an element", 2.0},
    {"UI element draw, 8 draw handlers", 1.5},
    {"UI page stack tick, one page of 1,000 images", 4.0},
    {"UI quad batch, 1,000 glyph quads a frame", 2.0},
    // Natives through the interpreter against the same calls from C++: the
    // call node's cost bounds the plain ones, the string pair's own work
    // dominates its ratio.
    {"ARR_GetAt", 30.0},
    {"SAV_GetInt", 30.0},
    {"OBJ_GetPosition", 30.0},
    {"STR_IntToString+STR_Length", 2.0},
    // The subsystems' hot paths, each held to a goal against its peer.
    {"plain mesh load over memcpy of its bytes", 1.3},
    {"compressed mesh load over memcpy of its bytes", 2.0},
    {"HLSL generation of the built-in graphs' eight variants against snprintf of the same lines", 3.0},
    {"100,000 mixed commands recorded and run (std::vector of std::function)", 1.5},
    {"Ogg Vorbis, 4 s mono (vorbisfile ov_read)", 1.1},
    {"id lookup of 4,096 (std::unordered_map)", 1.5},
    {"view-space data of 1,000 lights", 1.3},
    {"vegetation copy of 10,000 instances from 100 cells over one memcpy per cell of the same bytes", 1.2},
    {"handle lookup of 4,096 (std::unordered_map)", 1.5},
    {"list box sort of 10,000 texts", 1.5},
    {"1,000 queued UI commands executed in a frame", 1.5},
    {"64 point marks inside their triangle", 1.5},
    {"the vertex pass of 500 quad marks", 3.0},
    {"the advance of 4,096 96-byte records", 1.5},
    {"the advance of 4,096 64-byte records", 1.5},
    {"4,096 point sprites written", 4.0},
    {"the advance of 4,096 live particles by 7 ticks", 3.0},
    {"the spawn of 4,096 particles", 3.0},
    {"16 border marks on a 50,000-triangle grid", 2.0},
    {"menu update over 512 entries that do not hold (pointer-array loop)", 2.0},
    {"1,000 menu slot adds and removes (first fit with countr_zero)", 1.5},
    // Every other ratio: the level measured when its goal was set, with
    // about half again as headroom for a loaded machine, so that a ratio
    // over its goal means the path became slower.
    {"render-state scope (push, set, pop)", 2.5},
    {"one render-state setter", 2.0},
    {"widened mesh load over memcpy of its bytes", 25.0},
    {"position encode over memcpy of the floats", 60.0},
    {"position decode over memcpy of the floats", 15.0},
    {"radix sort (Plain, 1000) over std::stable_sort", 0.6},
    {"radix sort (Inverse, 1000) over std::stable_sort", 0.5},
    {"radix sort (Indirect, 1000) over std::stable_sort", 0.8},
    {"radix sort (Plain, 10000) over std::stable_sort", 0.25},
    {"radix sort (Inverse, 10000) over std::stable_sort", 0.15},
    {"radix sort (Indirect, 10000) over std::stable_sort", 0.4},
    {"radix sort (Plain, 100000) over std::stable_sort", 0.2},
    {"radix sort (Inverse, 100000) over std::stable_sort", 0.15},
    {"radix sort (Indirect, 100000) over std::stable_sort", 0.5},
    {"heap code alone, mixed sizes, 1 thread (glibc malloc)", 0.4},
    {"low-pass effect, stereo 4096 frames (scalar biquad)", 2.0},
    {"low-pass effect, stereo 4096 frames (memcpy)", 80.0},
    {"bank pass, 1 MiB in 32 KiB reads (one pread)", 8.0},
    {"arithmetic loop (C++)", 100.0},
    {"arithmetic loop (Lua 5.4)", 4.0},
    {"native call loop (C++)", 60.0},
    {"native call loop (Lua 5.4)", 3.0},
    {"vector math loop (C++)", 12.0},
    {"vector math loop (Lua 5.4)", 2.0},
    {"message to 100 receivers (std::function handlers)", 50.0},
    {"event post and consume (std::deque)", 8.0},
    {"animation channels, 128 bones (glm)", 15.0},
    {"animation frame, 4 layers of 128 bones: evaluation, blend, completion, bone matrices (glm)", 3.0},
    {"inflate (unpack/uncompress)", 1.5},
    {"inflate (unpack/uncompress, both in the engine heap)", 1.5},
    {"broad phase, 500 disks and 2,000 wall edges", 0.8},
    {"sorting 3,000 endpoints", 2.0},
    {"node-path set-up", 2.5},
    {"classic-path set-up", 2.0},
    {"mix of 64 looping buffers through 10 s (memcpy of their bytes)", 50.0},
    {"one buffer at the device rate through 10 s (memcpy)", 120.0},
    {"sphere vs 2,000 triangles", 1.0},
    {"capsule vs 2,000 triangles (sampled ref.)", 0.04},
    {"point in 1,004-point outline", 5.0},
    {"distance to outline", 3.0},
    {"segment crossing outline", 4.0},
    {"joint control, 200 objects of 64 bones (glm)", 5.0},
    {"classic variant lookup, two keys alternating", 2.0},
    {"classic variant lookup, every key of a full set of 255", 20.0},
    {"matrix product (plain double)", 1.0},
    {"matrix product (glm)", 2.0},
    {"point transform (plain double)", 0.5},
    {"quaternion slerp (plain double)", 0.8},
    {"quaternion slerp (glm)", 0.8},
    {"16,000 objects created, moved, released (std::vector)", 80.0},
    {"package load (memcpy of the file)", 400.0},
    {"100,000 mixed commands recorded and flushed vs memcpy of the words", 30.0},
    {"Verlet 64x64 sheet, 4 relaxation passes, step vs memcpy of its bytes", 250.0},
    {"raycastClosestShape, 256 rays, 10k shapes + 100k tris, vs Bullet", 2.0},
    {"raycastClosestShape vs a loop over every shape", 0.02},
    {"raycastAllShapes, 256 rays, vs Bullet (sorted)", 1.5},
    {"raycastAllShapes vs a loop over every shape", 0.012},
    {"overlapCapsuleShapes, 256 capsules, vs a loop", 0.0004},
    {"simulate 1,000 boxes on a plane vs Bullet world", 2.5},
    {"view culling, 4,096 objects, quadtree classes vs a frustum test per object", 2.0},
    {"render queue sort, 60 entries, vs std::sort", 2.0},
    {"render queue sort, 60 entries, vs std::stable_sort", 2.0},
    {"render queue sort, 500 entries, vs std::sort", 1.0},
    {"render queue sort, 500 entries, vs std::stable_sort", 1.0},
    {"snapshot of 1,000 visible objects with visuals and effect sets (memcpy)", 4.0},
    {"a 573 KB save written and read back (plain write and read)", 5.0},
    {"shader cache lookup, 1,000 keys", 0.25},
    {"shader cache lookup, 10,000 keys", 0.3},
    {"shader cache lookup, 60,000 keys", 0.8},
    {"shader cache rewrite of key list and association, 1,000 keys", 4.0},
    {"IMA ADPCM, 4 s mono (libsndfile)", 2.0},
    {"engine ADPCM, 10 s stereo (IMA ADPCM decode, same length)", 3.5},
    {"multitrack split, 2 tracks (memcpy of the bytes)", 10.0},
    {"modal resonator, 32 modes (scalar loop)", 0.6},
    {"streamed source, 4 MB file (pread)", 50.0},
    {"mixer of 2 inputs (scalar loop)", 0.6},
    {"mixer of 2 inputs (memcpy)", 4.0},
    {"mixer of 8 inputs (scalar loop)", 5.0},
    {"mixer of 8 inputs (memcpy)", 30.0},
    {"volume and pan mono (scalar loop)", 4.0},
    {"volume and pan mono (memcpy)", 50.0},
    {"volume and pan stereo (scalar loop)", 5.0},
    {"volume and pan stereo (memcpy)", 60.0},
    {"pitch shifter, half step (scalar loop)", 1.2},
    {"pitch shifter, half step (memcpy)", 40.0},
    {"pitch shifter, half step (libsamplerate linear)", 0.2},
    {"pitch shifter, linear step (scalar loop)", 2.0},
    {"pitch shifter, linear step (memcpy)", 60.0},
    {"pitch shifter, linear step (libsamplerate linear)", 0.25},
    {"converter round trip (scalar loop)", 2.0},
    {"converter round trip (memcpy)", 200.0},
    {"Butterworth kernel (scalar loop)", 1.5},
    {"Butterworth kernel (memcpy)", 80.0},
    {"request update/copying 256 parameter blocks", 4.0},
    {"request update/60 Hz frame", 0.005},
    {"mixer tick, 1 voice (memcpy)", 250.0},
    {"mixer tick, 8 voices (memcpy)", 2000.0},
    {"mixer tick, 32 voices (memcpy)", 8000.0},
    {"hardware stream feed (memcpy)", 300.0},
    {"voice list frame, 256 entries (std::sort)", 20.0},
    {"volumetric update (64 objects x 8 followers)/60 Hz frame", 0.015},
    {"one object's path search, 24 portals (Boost.Graph Dijkstra)", 1.5},
    {"one object's path search, 112 portals (Boost.Graph Dijkstra)", 0.5},
    {"1 sample voice through its path (bare chain)", 1.5},
    {"8 sample voices through their paths (bare chains)", 2.5},
    {"32 sample voices through their paths (bare chains)", 1.5},
    {"1 impact synthesis voice per block (real time)", 0.0012},
    {"segment query, 1,000 walls (every wall tested)", 0.3},
    {"segment query, 10,000 walls (every wall tested)", 0.08},
    {"portal path table, 24 portals (Boost.Graph Dijkstra)", 10.0},
    {"portal path table, 112 portals (Boost.Graph Dijkstra)", 8.0},
    {"broad phase step, 4,096 boxes, 3% moving, vs btAxisSweep3", 5.0},
    {"broad phase step, 4,096 boxes, 3% moving, vs btDbvtBroadphase", 4.0},
    {"broad phase step, 4,096 boxes, 3% moving, vs all pairs", 0.03},
    {"property look-up by id (std::unordered_map)", 1.0},
    {"skinning form and back, 64 bones, against a scalar loop", 0.5},
    {"skinning form and back, 255 bones, against a scalar loop", 0.5},
    {"skinning form and back, 64 bones, against memcpy", 12.0},
    {"skinning form and back, 255 bones, against memcpy", 15.0},
    {"64 light-list insertions against a sorted std::vector", 4.0},
    {"vector push of 10,000 (std::vector)", 1.2},
    {"map insert+erase of 4,096 (std::map)", 1.5},
    {"map find (std::map)", 1.5},
    {"stream read of 8 MB (pread)", 1.5},
    {"package of 2,000 objects (pread of the file)", 2500.0},
    {"text layout of 2,000 characters in a 300-pixel box", 4.0},
    {"rich-text layout of 2,000 characters in 40 commands", 6.0},
};

double GoalOf(const std::string& what) {
    for (const Goal& g : kGoals)
        if (what.compare(0, std::strlen(g.prefix), g.prefix) == 0) return g.goal;
    return 0.0;
}

// The program's own name, without its folder.
std::string ProgramName(const char* argv0) {
    const char* slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

}  // namespace

// Set in a fresh process: the file its times go to, one "name<TAB>time" line
// per run, for the program that started it.
constexpr const char* kTimesVariable = "KOLM_BENCH_TIMES";
constexpr const char* kOnlyVariable = "KOLM_BENCH_ONLY";

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    const char* timesPath = std::getenv(kTimesVariable);
    FILE* times = timesPath && *timesPath ? std::fopen(timesPath, "a") : nullptr;
    for (const Run& r : runs) {
        if (r.error_occurred) continue;
        // With repetitions, the median stands for the benchmark (it reaches
        // the reporter after the repetitions, so it replaces the last one).
        const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
        if (r.run_type != Run::RT_Iteration && !median) continue;
        const std::string name = median ? r.run_name.str() : r.benchmark_name();
        m_times[name] = r.GetAdjustedRealTime();
        if (times) std::fprintf(times, "%s\t%.17g\n", name.c_str(), r.GetAdjustedRealTime());
    }
    if (times) std::fclose(times);
    ConsoleReporter::ReportRuns(runs);
}

bool RatioReporter::Ratio(const std::string& ours, const std::string& peer, double* ratio) const {
    const auto a = m_times.find(ours), b = m_times.find(peer);
    if (a == m_times.end() || b == m_times.end() || b->second <= 0) return false;
    *ratio = a->second / b->second;
    return true;
}

namespace {

// Two decimals, or three significant digits below 0.1, so that a small
// share of real time does not print as 0.00.
std::string FormatRatio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio < 0.1 ? "%.3g" : "%.2f", ratio);
    return text;
}

std::string FormatGoal(double goal) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", goal);
    return text;
}

}  // namespace

void RatioReporter::PrintRatio(const std::string& what, const std::string& ours, const std::string& peer) const {
    double ratio;
    if (!Ratio(ours, peer, &ratio)) return;
    std::printf("ratio %-52s ours/peer = %s\n", what.c_str(), FormatRatio(ratio).c_str());
}

namespace {

bool NamesFilter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) return true;
    return false;
}

// The name as a whole-name pattern of the filter's (POSIX extended) syntax.
std::string WholeName(const std::string& name) {
    std::string pattern;
    for (char c : name) {
        if (std::strchr(".[]{}()\\*+?|^$", c)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Runs one benchmark in a new process of this program with the same options,
// and takes its time into the reporter. False (with a message) when the
// process cannot start, fails or reports no time.
bool RunFresh(int argc, char** argv, const FreshRun& run, RatioReporter* reporter) {
    char timesPath[] = "/tmp/kolm-bench-times-XXXXXX";
    const int fd = mkstemp(timesPath);
    if (fd < 0) {
        std::fprintf(stderr, "%s: no file for the times of a fresh run\n", argv[0]);
        return false;
    }
    close(fd);
    std::vector<std::string> args(argv, argv + argc);
    args.push_back("--benchmark_filter=^" + WholeName(run.benchmark) + "$");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kTimesVariable, std::strlen(kTimesVariable)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kTimesVariable) + "=" + timesPath);
    if (!run.environment.empty()) env.push_back(run.environment);
    std::vector<char*> argp, envp;
    for (std::string& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argp.data(), envp.data()) == 0 &&
                     waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    bool found = false;
    std::ifstream times(timesPath);
    for (std::string line; std::getline(times, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        reporter->AddTime(line.substr(0, tab), std::strtod(line.c_str() + tab + 1, nullptr));
        found |= line.compare(0, tab, run.benchmark) == 0;
    }
    unlink(timesPath);
    if (!ran || !found)
        std::fprintf(stderr, "%s: the fresh run of %s %s\n", argv[0], run.benchmark.c_str(),
                     ran ? "reported no time" : "failed");
    return ran && found;
}

}  // namespace

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<BenchRatio>& ratios,
                            const std::vector<FreshRun>& freshRuns) {
    const std::string program = ProgramName(argv[0]);
    // A fresh run is a process this function started: it runs and reports
    // its one benchmark, and leaves the ratios to the program that started it.
    const bool inFreshRun = std::getenv(kTimesVariable) != nullptr;
    // KOLM_BENCH_ONLY (benchmark names, comma separated) runs just those, each
    // where a whole run would (a fresh run stays fresh): the second look
    // `make bench` takes at a row over its goal.
    std::vector<std::string> only;
    if (const char* list = std::getenv(kOnlyVariable); list && *list && !inFreshRun) {
        std::stringstream names(list);
        for (std::string name; std::getline(names, name, ',');)
            if (!name.empty()) only.push_back(name);
    }
    const auto selected = [&](const std::string& name) {
        return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
    };
    std::vector<FreshRun> freshSelected;
    for (const FreshRun& run : freshRuns)
        if (selected(run.benchmark)) freshSelected.push_back(run);
    const bool fresh = !inFreshRun && !freshSelected.empty() && !NamesFilter(argc, argv);
    // The options as given, for the fresh runs; this process leaves their
    // benchmarks out (and, with a selection, runs only the rest of it).
    std::vector<char*> given(argv, argv + argc);
    std::string filter;
    if (!only.empty()) {
        std::string names;
        for (const std::string& name : only)
            if (!fresh || std::none_of(freshSelected.begin(), freshSelected.end(),
                                       [&](const FreshRun& run) { return run.benchmark == name; }))
                names += (names.empty() ? "" : "|") + WholeName(name);
        // Nothing left to run here: a pattern no name matches.
        filter = "--benchmark_filter=^(" + (names.empty() ? std::string("$^") : names) + ")$";
    } else if (fresh) {
        filter = "--benchmark_filter=-^(";
        for (size_t i = 0; i < freshRuns.size(); ++i) filter += (i ? "|" : "") + WholeName(freshRuns[i].benchmark);
        filter += ")$";
    }
    std::vector<char*> args = given;
    if (!filter.empty()) args.push_back(filter.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    int result = 0;
    if (fresh)
        for (const FreshRun& run : freshSelected)
            if (!RunFresh(int(given.size()), given.data(), run, &reporter)) result = 1;
    if (inFreshRun) {
        benchmark::Shutdown();
        return 0;
    }
    // With KOLM_BENCH_RATIOS naming a file, each ratio is also appended to it
    // as "program<TAB>name<TAB>ratio<TAB>goal<TAB>ours<TAB>peer" (goal empty
    // when there is none), for the table that ends `make bench`, which runs
    // the two benchmarks of a row over its goal again by their names.
    FILE* table = nullptr;
    if (const char* path = std::getenv("KOLM_BENCH_RATIOS"); path && *path) table = std::fopen(path, "a");
    for (const BenchRatio& r : ratios) {
        reporter.PrintRatio(r.what, r.ours, r.peer);
        const double goal = GoalOf(r.what);
        // Every ratio is held to a goal: one without is named, so that it
        // gets one.
        if (goal <= 0) std::fprintf(stderr, "%s: the ratio \"%s\" has no goal\n", program.c_str(), r.what.c_str());
        double ratio;
        if (!table || !reporter.Ratio(r.ours, r.peer, &ratio)) continue;
        const std::string goalText = goal > 0 ? FormatGoal(goal) : "";
        std::fprintf(table, "%s\t%s\t%s\t%s\t%s\t%s\n", program.c_str(), r.what.c_str(), FormatRatio(ratio).c_str(),
                     goalText.c_str(), r.ours.c_str(), r.peer.c_str());
    }
    if (table) std::fclose(table);
    benchmark::Shutdown();
    return result;
}
