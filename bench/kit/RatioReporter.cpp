#include "bench/kit/RatioReporter.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// The goal of each ratio that has one (lower is better), by the start of its
// name: a ratio whose name begins with one of these is held to that goal.
struct Goal {
    const char* prefix;
    double goal;
};
constexpr Goal kGoals[] = {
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
    {"path searches over 10,000 corners", 3.0},
    {"render queue sort, 5,000 entries", 0.5},
    {"render queue sort, 59 entries", 2.0},
    {"frustum classification of", 0.6},
    {"frustum box test of", 0.6},
    {"UI area tick, 1,000 images", 4.0},
    {"UI POSITION write through an element", 2.0},
    {"UI element draw, 8 draw handlers", 1.5},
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

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    const char* timesPath = std::getenv(kTimesVariable);
    FILE* times = timesPath && *timesPath ? std::fopen(timesPath, "a") : nullptr;
    for (const Run& r : runs) {
        if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
        m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        if (times) std::fprintf(times, "%s\t%.17g\n", r.benchmark_name().c_str(), r.GetAdjustedRealTime());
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
    const bool fresh = !inFreshRun && !freshRuns.empty() && !NamesFilter(argc, argv);
    // The options as given, for the fresh runs; this process leaves their
    // benchmarks out.
    std::vector<char*> given(argv, argv + argc);
    std::string exclude = "--benchmark_filter=-^(";
    for (size_t i = 0; i < freshRuns.size(); ++i) exclude += (i ? "|" : "") + WholeName(freshRuns[i].benchmark);
    exclude += ")$";
    std::vector<char*> args = given;
    if (fresh) args.push_back(exclude.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    int result = 0;
    if (fresh)
        for (const FreshRun& run : freshRuns)
            if (!RunFresh(int(given.size()), given.data(), run, &reporter)) result = 1;
    if (inFreshRun) {
        benchmark::Shutdown();
        return 0;
    }
    // With KOLM_BENCH_RATIOS naming a file, each ratio is also appended to it
    // as "program<TAB>name<TAB>ratio<TAB>goal" (goal empty when there is
    // none), for the table that ends `make bench`.
    FILE* table = nullptr;
    if (const char* path = std::getenv("KOLM_BENCH_RATIOS"); path && *path) table = std::fopen(path, "a");
    for (const BenchRatio& r : ratios) {
        reporter.PrintRatio(r.what, r.ours, r.peer);
        double ratio;
        if (!table || !reporter.Ratio(r.ours, r.peer, &ratio)) continue;
        const double goal = GoalOf(r.what);
        if (goal > 0)
            std::fprintf(table, "%s\t%s\t%s\t%.2f\n", program.c_str(), r.what.c_str(), FormatRatio(ratio).c_str(), goal);
        else
            std::fprintf(table, "%s\t%s\t%s\t\n", program.c_str(), r.what.c_str(), FormatRatio(ratio).c_str());
    }
    if (table) std::fclose(table);
    benchmark::Shutdown();
    return result;
}
