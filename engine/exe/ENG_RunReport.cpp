/*
 * Sums up a run's frame times as median and 99th percentile, and writes the frames as
 * comma-separated text.
 */
#include "engine/exe/ENG_RunReport.h"

#include <algorithm>

ENG_st_FrameTimeFigures ENG_fn_stFrameTimeFigures(const std::vector<ENG_st_FrameTime>& frames) {
    ENG_st_FrameTimeFigures figures{0.0, 0.0, static_cast<uint32_t>(frames.size())};
    if (frames.empty()) return figures;
    std::vector<double> ms;
    ms.reserve(frames.size());
    for (const ENG_st_FrameTime& f : frames) ms.push_back(f.m_fMs);
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // An even count averages the middle two: for 4 frames, ms[1] and ms[2].
    figures.m_dMedianMs = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    // Nearest rank: the ceil(0.99 n)-th smallest, counted in integers so that
    // 100 frames give the 99th and not, by rounding, the 100th.
    const size_t rank = (n * 99 + 99) / 100;
    // The rank lies between 1 and n, so one frame gives ms[0].
    figures.m_dPercentile99Ms = ms[rank - 1];
    return figures;
}

bool ENG_fn_bWriteFrameTimes(std::FILE* file, const std::vector<ENG_st_FrameTime>& frames) {
    bool ok = std::fputs("frame,ms,work_ms,wait_ms\n", file) >= 0;
    for (size_t i = 0; i < frames.size() && ok; ++i)
        ok = std::fprintf(file, "%zu,%.3f,%.3f,%.3f\n", i + 1, frames[i].m_fMs, frames[i].m_fWorkMs,
                          frames[i].m_fWaitMs) > 0;
    // The flush brings out write errors that buffering had held back.
    return ok && std::fflush(file) == 0;
}
