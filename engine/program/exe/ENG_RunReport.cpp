#include "engine/program/exe/detail/ENG_RunReport.h"

#include <algorithm>

ENG_st_FrameTimeFigures ENG_fn_stFrameTimeFigures(const std::vector<ENG_st_FrameTime>& frames) {
    ENG_st_FrameTimeFigures figures{0.0, 0.0, static_cast<uint32_t>(frames.size())};
    if (frames.empty()) return figures;
    std::vector<double> ms;
    ms.reserve(frames.size());
    for (const ENG_st_FrameTime& f : frames) ms.push_back(f.m_fMs);
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    figures.m_dMedianMs = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0;
    // Nearest rank: the ceil(0.99 n)-th smallest, counted in integers so that
    // 100 frames give the 99th and not, by rounding, the 100th.
    const size_t rank = (n * 99 + 99) / 100;
    figures.m_dPercentile99Ms = ms[rank - 1];
    return figures;
}

bool ENG_fn_bWriteFrameTimes(std::FILE* file, const std::vector<ENG_st_FrameTime>& frames) {
    bool ok = std::fputs("frame,ms,work_ms,wait_ms\n", file) >= 0;
    for (size_t i = 0; i < frames.size() && ok; ++i)
        ok = std::fprintf(file, "%zu,%.3f,%.3f,%.3f\n", i + 1, frames[i].m_fMs, frames[i].m_fWorkMs,
                          frames[i].m_fWaitMs) > 0;
    return ok && std::fflush(file) == 0;
}

void ENG_fn_vPrintWorldVisits(std::FILE* out, const ENG_st_RunStats& stats) {
    const uint32_t visits = stats.m_ulWorldVisits < ENG_k_WorldVisitMax ? stats.m_ulWorldVisits : ENG_k_WorldVisitMax;
    for (uint32_t i = 0; i < visits; ++i) {
        const ENG_st_WorldVisit& v = stats.m_astWorldVisits[i];
        std::fprintf(out, "Kolm: world 0x%08X, frames %u to %u", v.m_ulKey, v.m_ulFirstFrame,
                     v.m_ulFirstFrame + v.m_ulFrames - 1);
        if (v.m_bHasWalker)
            std::fprintf(out, ", its AI-driven object went from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f)",
                         v.m_afWalkerFrom[0], v.m_afWalkerFrom[1], v.m_afWalkerFrom[2], v.m_afWalkerTo[0],
                         v.m_afWalkerTo[1], v.m_afWalkerTo[2]);
        std::fprintf(out, ", sequences: %u played, %u atom events", v.m_ulSequencesPlayed, v.m_ulAtomEvents);
        if (v.m_bHasAnimated)
            std::fprintf(out, ", animation: %u steps, root velocity (%.2f, %.2f, %.2f)", v.m_ulAnimationSteps,
                         v.m_afRootVelocity[0], v.m_afRootVelocity[1], v.m_afRootVelocity[2]);
        if (v.m_bHasPath) std::fprintf(out, ", its path: state %u, %u way points", v.m_ulPathState, v.m_ulWayPoints);
        std::fprintf(out, "\n");
        // Its objects with a visual, and those whose model arrived.
        std::fprintf(out, "Kolm: world 0x%08X shows %u visuals, %u with a model\n", v.m_ulKey, v.m_ulVisuals,
                     v.m_ulVisualsWithModel);
    }
    if (stats.m_ulWorldVisits > visits)
        std::fprintf(out, "Kolm: %u later world visits not listed (only the first %u are)\n",
                     stats.m_ulWorldVisits - visits, visits);
}

bool ENG_fn_bCountWorldVisit(ENG_st_RunStats* pstStats, uint32_t* pulLastKey, uint32_t ulKey) {
    const bool first = pstStats->m_ulWorldVisits == 0;
    const bool changed = first || *pulLastKey != ulKey;
    *pulLastKey = ulKey;
    if (changed) ++pstStats->m_ulWorldVisits;
    return changed;
}
