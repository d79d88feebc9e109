#include "engine/program/exe/detail/ENG_RunReport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

constexpr uint32_t kPages = (ENG_k_FrameTimeBins + ENG_k_FrameTimeBinsPerPage - 1) / ENG_k_FrameTimeBinsPerPage;

// The bin of a time of ms milliseconds (at least 0): its microseconds rounded
// to the nearest, a tie to the even one; ENG_k_FrameTimeBins and past for a
// time past the last bin. A float times 1000 is exact in a double, so the
// rounding is the one printf makes of the time with three decimals.
uint32_t BinOf(double ms) {
    const double us = ms * 1000.0;
    if (!(us < ENG_k_FrameTimeBins)) return ENG_k_FrameTimeBins;
    const double whole = std::floor(us);
    const double rest = us - whole;
    const bool up = rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0);
    return static_cast<uint32_t>(whole) + (up ? 1u : 0u);
}

// The time of the frame of rank r (1 for the shortest): exact when it is the
// first or last of its bin or past the bins, else the bin's middle.
double TimeOfRank(const ENG_st_FrameTimeHistogram& h, const std::vector<float>& longSorted, uint64_t rank) {
    uint64_t before = 0;
    for (size_t p = 0; p < h.m_vPages.size(); ++p) {
        const ENG_st_FrameTimePage* page = h.m_vPages[p].get();
        if (!page || rank > before + page->m_ulCount) {
            before += page ? page->m_ulCount : 0;
            continue;
        }
        for (uint32_t i = 0; i < ENG_k_FrameTimeBinsPerPage; ++i) {
            const ENG_st_FrameTimeBin& bin = page->m_astBins[i];
            if (rank > before + bin.m_ulCount) {
                before += bin.m_ulCount;
                continue;
            }
            if (rank == before + 1) return bin.m_fShortest;
            if (rank == before + bin.m_ulCount) return bin.m_fLongest;
            return static_cast<double>(p * ENG_k_FrameTimeBinsPerPage + i) / 1000.0;
        }
    }
    rank -= before;
    return rank <= longSorted.size() ? longSorted[rank - 1] : h.m_fLongest;
}

}  // namespace

void ENG_fn_vAddFrameTime(ENG_st_FrameTimeHistogram* h, float fMs) {
    const float ms = fMs > 0.0f ? fMs : 0.0f;
    ++h->m_ulFrames;
    const uint32_t k = BinOf(ms);
    if (k >= ENG_k_FrameTimeBins) {
        h->m_fLongest = std::max(h->m_fLongest, ms);
        if (h->m_vLongFrames.size() < ENG_k_LongFramesKept)
            h->m_vLongFrames.push_back(ms);
        else
            ++h->m_ulLongFramesNotKept;
        return;
    }
    if (h->m_vPages.empty()) h->m_vPages.resize(kPages);
    std::unique_ptr<ENG_st_FrameTimePage>& page = h->m_vPages[k / ENG_k_FrameTimeBinsPerPage];
    if (!page) page = std::make_unique<ENG_st_FrameTimePage>();
    ++page->m_ulCount;
    ENG_st_FrameTimeBin& bin = page->m_astBins[k % ENG_k_FrameTimeBinsPerPage];
    if (bin.m_ulCount == 0) {
        bin.m_fShortest = ms;
        bin.m_fLongest = ms;
    } else {
        bin.m_fShortest = std::min(bin.m_fShortest, ms);
        bin.m_fLongest = std::max(bin.m_fLongest, ms);
    }
    ++bin.m_ulCount;
}

ENG_st_FrameTimeFigures ENG_fn_stFrameTimeFigures(const ENG_st_FrameTimeHistogram& h) {
    ENG_st_FrameTimeFigures figures{0.0, 0.0, h.m_ulFrames};
    if (h.m_ulFrames == 0) return figures;
    std::vector<float> longSorted(h.m_vLongFrames);
    std::sort(longSorted.begin(), longSorted.end());
    const uint64_t n = h.m_ulFrames;
    // Two times in one bin have their mean in it too, and a bin's middle
    // prints as that mean; times in two bins are the last of one and the
    // first of the next, both exact.
    figures.m_dMedianMs = n % 2 ? TimeOfRank(h, longSorted, n / 2 + 1)
                                : (TimeOfRank(h, longSorted, n / 2) + TimeOfRank(h, longSorted, n / 2 + 1)) / 2.0;
    // Nearest rank: the ceil(0.99 n)-th smallest, counted in integers so that
    // 100 frames give the 99th and not, by rounding, the 100th.
    figures.m_dPercentile99Ms = TimeOfRank(h, longSorted, (n * 99 + 99) / 100);
    return figures;
}

bool ENG_fn_bWriteFrameTimesHeader(std::FILE* file) { return std::fputs("frame,ms,work_ms,wait_ms\n", file) >= 0; }

bool ENG_fn_bWriteFrameTimeRow(std::FILE* file, uint32_t ulFrame, const ENG_st_FrameTime& f) {
    return std::fprintf(file, "%u,%.3f,%.3f,%.3f\n", ulFrame, f.m_fMs, f.m_fWorkMs, f.m_fWaitMs) > 0;
}

namespace {

void FrameTimesFileFailed(ENG_st_FrameTimeLog* log) {
    log->m_lError = errno ? errno : EIO;
    log->m_bFailed = true;
    if (log->m_pFile) std::fclose(log->m_pFile);
    log->m_pFile = nullptr;
}

// Makes the file and writes its header; false (and failed) when it cannot.
bool OpenFrameTimesFile(ENG_st_FrameTimeLog* log) {
    errno = 0;
    log->m_pFile = std::fopen(log->m_sPath.c_str(), "w");
    if (!log->m_pFile || !ENG_fn_bWriteFrameTimesHeader(log->m_pFile)) {
        FrameTimesFileFailed(log);
        return false;
    }
    return true;
}

}  // namespace

void ENG_fn_vSetFrameTimesFile(ENG_st_FrameTimeLog* log, const char* szPath) {
    log->m_sPath = szPath ? szPath : "";
}

void ENG_fn_vRestartFrameTimeLog(ENG_st_FrameTimeLog* log) {
    // A file a run before left open (it ended without its report) is closed
    // as it is.
    if (log->m_pFile) std::fclose(log->m_pFile);
    log->m_pFile = nullptr;
    log->m_stHistogram = ENG_st_FrameTimeHistogram{};
    log->m_ulRows = 0;
    log->m_lError = 0;
    log->m_bFailed = false;
}

void ENG_fn_vLogFrameTime(ENG_st_FrameTimeLog* log, const ENG_st_FrameTime& stFrame) {
    ENG_fn_vAddFrameTime(&log->m_stHistogram, stFrame.m_fMs);
    if (log->m_sPath.empty() || log->m_bFailed) return;
    if (!log->m_pFile && !OpenFrameTimesFile(log)) return;
    errno = 0;
    // A row that did not go out leaves a gap: the rows after it are not
    // written, and the file is reported as failed.
    if (!ENG_fn_bWriteFrameTimeRow(log->m_pFile, ++log->m_ulRows, stFrame)) FrameTimesFileFailed(log);
}

bool ENG_fn_bCloseFrameTimesFile(ENG_st_FrameTimeLog* log) {
    if (log->m_sPath.empty()) return false;
    if (!log->m_bFailed && !log->m_pFile) OpenFrameTimesFile(log);
    if (log->m_bFailed) return false;
    errno = 0;
    const bool flushed = std::fflush(log->m_pFile) == 0;
    if (!flushed) log->m_lError = errno ? errno : EIO;
    const bool closed = std::fclose(log->m_pFile) == 0;
    if (flushed && !closed) log->m_lError = errno ? errno : EIO;
    log->m_pFile = nullptr;
    log->m_bFailed = !(flushed && closed);
    return !log->m_bFailed;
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
