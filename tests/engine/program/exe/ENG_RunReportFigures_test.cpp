// The closing report's figures that are computed rather than counted: the
// median and 99th percentile of the frame times, the frame-times file, and
// the world stays past those the run keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/program/exe/detail/ENG_RunReport.h"

namespace {

std::vector<ENG_st_FrameTime> Frames(const std::vector<float>& ms) {
    std::vector<ENG_st_FrameTime> frames;
    for (float m : ms) frames.push_back({m, m / 2, m / 4});
    return frames;
}

// 1 to n milliseconds in a shuffled order: the figures must not depend on it.
std::vector<float> Shuffled(int n) {
    std::vector<float> ms(static_cast<size_t>(n));
    std::iota(ms.begin(), ms.end(), 1.0f);
    std::shuffle(ms.begin(), ms.end(), std::mt19937(7));
    return ms;
}

TEST(FrameTimeFigures, MedianAndNearestRankPercentile) {
    struct Case {
        const char* what;
        std::vector<float> ms;
        double median, p99;
    };
    const Case cases[] = {
        {"no frame", {}, 0.0, 0.0},
        {"one frame", {4.0f}, 4.0, 4.0},
        {"odd count: the middle one", {9.0f, 1.0f, 2.0f}, 2.0, 9.0},
        {"even count: the mean of the middle two", {4.0f, 1.0f, 3.0f, 2.0f}, 2.5, 4.0},
        {"one slow frame in 99 is the slowest", Shuffled(99), 50.0, 99.0},
        {"100 frames: the 99th, not the 100th", Shuffled(100), 50.5, 99.0},
        {"101 frames: rank 100", Shuffled(101), 51.0, 100.0},
        {"1000 frames: rank 990", Shuffled(1000), 500.5, 990.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ENG_st_FrameTimeFigures f = ENG_fn_stFrameTimeFigures(Frames(c.ms));
        EXPECT_EQ(f.m_ulFrames, c.ms.size());
        EXPECT_DOUBLE_EQ(f.m_dMedianMs, c.median);
        EXPECT_DOUBLE_EQ(f.m_dPercentile99Ms, c.p99);
    }
}

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

TEST(FrameTimesFile, HeaderThenOneNumberedRowPerFrame) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(ENG_fn_bWriteFrameTimes(file, {{16.5f, 12.25f, 3.0f}, {0.0f, 0.0f, 0.0f}, {1234.5f, 2000.0f, 7.125f}}));
    EXPECT_EQ(Contents(file),
              "frame,ms,work_ms,wait_ms\n"
              "1,16.500,12.250,3.000\n"
              "2,0.000,0.000,0.000\n"
              "3,1234.500,2000.000,7.125\n");
    std::fclose(file);
    // A run without frames still writes the header, so that the file reads.
    file = std::tmpfile();
    ASSERT_TRUE(ENG_fn_bWriteFrameTimes(file, {}));
    EXPECT_EQ(Contents(file), "frame,ms,work_ms,wait_ms\n");
    std::fclose(file);
}

TEST(FrameTimesFile, AFullDeviceIsAFailedWrite) {
    std::FILE* file = std::fopen("/dev/full", "w");
    if (!file) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(ENG_fn_bWriteFrameTimes(file, Frames(Shuffled(10000))));
    std::fclose(file);
}

std::string WorldLines(const ENG_st_RunStats& stats) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (!file) return std::string();
    ENG_fn_vPrintWorldVisits(file, stats);
    std::string text = Contents(file);
    std::fclose(file);
    return text;
}

// Two lines per kept stay; the stays past those kept are counted in one
// line, never silently dropped.
TEST(WorldVisitLines, StaysPastTheKeptOnesAreCounted) {
    ENG_st_RunStats stats{};
    for (uint32_t i = 0; i < ENG_k_WorldVisitMax; ++i) {
        ENG_st_WorldVisit& v = stats.m_astWorldVisits[i];
        v.m_ulKey = 0x100000u + (i % 2) * 0x100u;
        v.m_ulFirstFrame = 1 + 40 * i;
        v.m_ulFrames = 40;
    }
    const std::string later = "later world visits not listed";
    for (uint32_t visits : {0u, 1u, ENG_k_WorldVisitMax, ENG_k_WorldVisitMax + 1, ENG_k_WorldVisitMax + 25}) {
        SCOPED_TRACE(visits);
        stats.m_ulWorldVisits = visits;
        const std::string text = WorldLines(stats);
        const uint32_t kept = std::min(visits, ENG_k_WorldVisitMax);
        EXPECT_EQ(static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n')),
                  2 * kept + (visits > kept ? 1 : 0))
            << text;
        if (visits > kept) {
            const std::string line = "Kolm: " + std::to_string(visits - kept) + " " + later + " (only the first " +
                                     std::to_string(kept) + " are)\n";
            EXPECT_EQ(text.substr(text.size() - line.size()), line) << text;
        } else {
            EXPECT_EQ(text.find(later), std::string::npos) << text;
        }
    }
    stats.m_ulWorldVisits = 2;
    EXPECT_EQ(WorldLines(stats).substr(0, 46), "Kolm: world 0x00100000, frames 1 to 40, sequen");
}

// A visit is a stay in one world: past the visits the report keeps, a
// frame in the world that was not the last kept visit's is no new visit.
TEST(WorldVisitLines, EachChangeOfWorldIsOneVisitPastTheKeptOnesToo) {
    ENG_st_RunStats stats{};
    uint32_t last = 0;
    uint32_t starts = 0;
    // 17 stays of 40 frames, alternating between two worlds, then a long 18th.
    for (uint32_t stay = 0; stay < ENG_k_WorldVisitMax + 2; ++stay) {
        const uint32_t key = 0x100000u + (stay % 2) * 0x100u;
        const uint32_t frames = stay == ENG_k_WorldVisitMax + 1 ? 300 : 40;
        for (uint32_t f = 0; f < frames; ++f) starts += ENG_fn_bCountWorldVisit(&stats, &last, key);
    }
    EXPECT_EQ(starts, ENG_k_WorldVisitMax + 2);
    EXPECT_EQ(stats.m_ulWorldVisits, ENG_k_WorldVisitMax + 2);
    // One world throughout: one visit.
    ENG_st_RunStats one{};
    last = 0;
    for (int f = 0; f < 100; ++f) ENG_fn_bCountWorldVisit(&one, &last, 0x100000u);
    EXPECT_EQ(one.m_ulWorldVisits, 1u);
}

}  // namespace
