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

private:
    std::map<std::string, double> m_times;
};

struct BenchRatio {
    std::string what, ours, peer;
};

// The whole main of a benchmark program: runs what the command line selects,
// then prints the ratios (and appends them to the file KOLM_BENCH_RATIOS
// names, with their goals, when it is set).
int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<BenchRatio>& ratios);
