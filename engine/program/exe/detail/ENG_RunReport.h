#pragma once
// The pieces of the program's closing report that are more than a printf:
// the frame-time figures and the frame-times file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/program/exe/ENG_Main.h"

// The frames' times as the figures need them, in a memory that does not grow
// with the run: a count per bin of a microsecond from 0 to 1 s, with the
// shortest and longest time that fell in it. Bin k holds the times that
// print as k / 1000 ms with three decimals (ties to the even one, as printf
// rounds), so that the bin's middle prints as any time in it; its shortest
// and longest times make the first and last frame of the bin exact, which
// the mean of two middle frames in different bins needs. A page of bins is
// made when its first frame comes, so a run keeps only the pages its times
// reach. The frames of a second or more are kept exactly, the first
// ENG_k_LongFramesKept of them; those past that count as the longest one.
constexpr uint32_t ENG_k_FrameTimeBins = 1000000;
constexpr uint32_t ENG_k_FrameTimeBinsPerPage = 256;
constexpr uint32_t ENG_k_LongFramesKept = 65536;

struct ENG_st_FrameTimeBin {
    uint32_t m_ulCount;
    float m_fShortest;
    float m_fLongest;
};

struct ENG_st_FrameTimePage {
    uint32_t m_ulCount;  // the frames in its bins
    ENG_st_FrameTimeBin m_astBins[ENG_k_FrameTimeBinsPerPage];
};

struct ENG_st_FrameTimeHistogram {
    std::vector<std::unique_ptr<ENG_st_FrameTimePage>> m_vPages;
    std::vector<float> m_vLongFrames;  // the frames past the last bin, in their order
    uint32_t m_ulFrames = 0;
    uint32_t m_ulLongFramesNotKept = 0;
    float m_fLongest = 0.0f;  // the longest frame past the last bin, kept or not
};

// Counts a frame of fMs milliseconds (a time below 0, or not a number, as 0).
void ENG_fn_vAddFrameTime(ENG_st_FrameTimeHistogram* pstHistogram, float fMs);

// The median and the 99th percentile of the frames' times, in milliseconds;
// both 0 without frames. The median of an even count is the mean of the two
// middle times; the percentile is the nearest-rank one (the time that 99 %
// of the frames do not exceed), so that on fewer than 100 frames it is the
// slowest. Printed with three decimals they read as those of the sorted
// times would.
struct ENG_st_FrameTimeFigures {
    double m_dMedianMs;
    double m_dPercentile99Ms;
    uint32_t m_ulFrames;
};
ENG_st_FrameTimeFigures ENG_fn_stFrameTimeFigures(const ENG_st_FrameTimeHistogram& stHistogram);

// The frame-times file: the header "frame,ms,work_ms,wait_ms", then one row
// per frame, numbered from 1. Both false when the write fails.
bool ENG_fn_bWriteFrameTimesHeader(std::FILE* file);
bool ENG_fn_bWriteFrameTimeRow(std::FILE* file, uint32_t ulFrame, const ENG_st_FrameTime& stFrame);

// The run's frame times: the figures' histogram and, when the run writes a
// frame-times file, that file, written a row per frame as the run goes (the
// stream's buffer sends them in blocks of a few kilobytes). The file is made
// at the first frame, so that a start that fails leaves none. After a failed
// open or write the file is left as it is and written no more; m_lError
// keeps the reason.
struct ENG_st_FrameTimeLog {
    ENG_st_FrameTimeHistogram m_stHistogram;
    std::string m_sPath;  // the file, empty for none
    std::FILE* m_pFile = nullptr;
    uint32_t m_ulRows = 0;
    int32_t m_lError = 0;  // the errno of the failed open or write
    bool m_bFailed = false;
};
// The run's log, which ENG_fn_vRunFrame feeds.
extern ENG_st_FrameTimeLog ENG_g_stFrameTimeLog;

// The file the log writes (nullptr or "" for none), for the runs to come.
void ENG_fn_vSetFrameTimesFile(ENG_st_FrameTimeLog* pstLog, const char* szPath);
// Starts the log afresh for a run: no frames, no rows; the file's path stays.
void ENG_fn_vRestartFrameTimeLog(ENG_st_FrameTimeLog* pstLog);
// Counts a frame and, with a file, writes its row (the file made first at
// the run's first frame).
void ENG_fn_vLogFrameTime(ENG_st_FrameTimeLog* pstLog, const ENG_st_FrameTime& stFrame);
// Ends the file at the run's end (a run without frames writes the header
// alone). True when the file was written whole; false without a file, or
// when an open or a write failed (m_lError says why).
bool ENG_fn_bCloseFrameTimesFile(ENG_st_FrameTimeLog* pstLog);

// A line per world stay of the run (its key, its frames, where its walker
// went, ...) and one with its visuals; after the kept stays, a line with the
// number of later stays that were not kept.
void ENG_fn_vPrintWorldVisits(std::FILE* out, const ENG_st_RunStats& stats);

// Counts a frame spent in the world ulKey: a new visit (true, and
// m_ulWorldVisits one more) when the world of the frame before, *pulLastKey
// (0 before the first frame), was another. The visits past those the report
// keeps count the same way: each change of world is one.
bool ENG_fn_bCountWorldVisit(ENG_st_RunStats* pstStats, uint32_t* pulLastKey, uint32_t ulKey);
