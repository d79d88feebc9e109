#include "bench/kit/RatioReporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& r : runs)
        if (r.run_type == Run::RT_Iteration && !r.error_occurred) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatio(const std::string& what, const std::string& ours, const std::string& peer) const {
    const auto a = m_times.find(ours), b = m_times.find(peer);
    if (a == m_times.end() || b == m_times.end() || b->second <= 0) return;
    std::printf("ratio %-52s ours/peer = %.2f\n", what.c_str(), a->second / b->second);
}

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<BenchRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const BenchRatio& r : ratios) reporter.PrintRatio(r.what, r.ours, r.peer);
    benchmark::Shutdown();
    return 0;
}
