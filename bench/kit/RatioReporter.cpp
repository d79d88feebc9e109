#include "bench/kit/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    {"mixed sizes, 8 threads", 10.0},
    {"1 MB allocate, touch, free", 1.5},
    {"load every entry, plain", 1.1},
    {"load every entry, packed", 1.2},
    {"texture fill from", 1.2},
    {"CRC-32 of 1 MB", 1.1},
    {"key lookup", 1.0},
    {"segment vs 2,000 triangles", 1.5},
    {"point transform (glm)", 1.2},
    {"headless sample frame (1 ms)", 1.0},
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

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs)
        if (r.run_type == Run::RT_Iteration && !r.error_occurred) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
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

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<BenchRatio>& ratios) {
    const std::string program = ProgramName(argv[0]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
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
    return 0;
}
