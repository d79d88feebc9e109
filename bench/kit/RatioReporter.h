#pragma once
// Console output of Google Benchmark plus, once the runs are over, one line
// per comparison: our time per iteration divided by the peer's.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints "ratio <what> ours/peer = x.xx"; nothing when either run is missing.
    void PrintRatio(const std::string& what, const std::string& ours, const std::string& peer) const;
    // Our time over the peer's; false when either run is missing.
    bool Ratio(const std::string& ours, const std::string& peer, double* ratio) const;
    // A time measured elsewhere (a fresh process), by benchmark name.
    void AddTime(const std::string& name, double time) { m_times[name] = time; }

private:
    std::map<std::string, double> m_times;
};

struct BenchRatio {
    std::string what, ours, peer;
};

// A benchmark that runs alone in a fresh process of the same program, so
// that what the runs before it left behind (a heap's raised thresholds, say)
// does not change its figure. `environment` is "NAME=value" set in that
// process only, or empty.
struct FreshRun {
    std::string benchmark;  // its full name, e.g. "BM_X/real_time/threads:8"
    std::string environment;
};

// The whole main of a benchmark program: runs what the command line selects,
// each fresh run in a process of its own (not when the command line names a
// filter: then everything it selects runs here), then prints the ratios (and
// appends them to the file KOLM_BENCH_RATIOS names, with their goals, when
// it is set).
int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<BenchRatio>& ratios,
                            const std::vector<FreshRun>& freshRuns = {});
