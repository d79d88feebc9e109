#pragma once
// The pieces of the program's closing report that are more than a printf:
// the frame-time figures and the frame-times file.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/program/exe/ENG_Main.h"

// The median and the 99th percentile of the frames' times, in milliseconds;
// both 0 without frames. The median of an even count is the mean of the two
// middle times; the percentile is the nearest-rank one (the time that 99 %
// of the frames do not exceed), so that on fewer than 100 frames it is the
// slowest.
struct ENG_st_FrameTimeFigures {
    double m_dMedianMs;
    double m_dPercentile99Ms;
    uint32_t m_ulFrames;
};
ENG_st_FrameTimeFigures ENG_fn_stFrameTimeFigures(const std::vector<ENG_st_FrameTime>& frames);

// Writes the frames as CSV: the header "frame,ms,work_ms,wait_ms", then one
// row per frame, numbered from 1. False when a write fails.
bool ENG_fn_bWriteFrameTimes(std::FILE* file, const std::vector<ENG_st_FrameTime>& frames);

// A line per world stay of the run (its key, its frames, where its walker
// went, ...) and one with its visuals; after the kept stays, a line with the
// number of later stays that were not kept.
void ENG_fn_vPrintWorldVisits(std::FILE* out, const ENG_st_RunStats& stats);

// Counts a frame spent in the world ulKey: a new visit (true, and
// m_ulWorldVisits one more) when the world of the frame before, *pulLastKey
// (0 before the first frame), was another. The visits past those the report
// keeps count the same way: each change of world is one.
bool ENG_fn_bCountWorldVisit(ENG_st_RunStats* pstStats, uint32_t* pulLastKey, uint32_t ulKey);
