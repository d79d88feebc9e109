// The closing report's figures that are computed rather than counted: the
// median and 99th percentile of the frame times, the frame-times file, and
// the world stays past those the run keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/program/exe/detail/ENG_RunReport.h"

namespace {

// 1 to n milliseconds in a shuffled order: the figures must not depend on it.
std::vector<float> Shuffled(int n) {
    std::vector<float> ms(static_cast<size_t>(n));
    std::iota(ms.begin(), ms.end(), 1.0f);
    std::shuffle(ms.begin(), ms.end(), std::mt19937(7));
    return ms;
}

ENG_st_FrameTimeFigures Figures(const std::vector<float>& ms) {
    ENG_st_FrameTimeHistogram histogram;
    for (float m : ms) ENG_fn_vAddFrameTime(&histogram, m);
    return ENG_fn_stFrameTimeFigures(histogram);
}

// The figures from every time kept and sorted.
ENG_st_FrameTimeFigures SortedFigures(std::vector<float> ms) {
    ENG_st_FrameTimeFigures figures{0.0, 0.0, static_cast<uint32_t>(ms.size())};
    if (ms.empty()) return figures;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    figures.m_dMedianMs = n % 2 ? ms[n / 2] : (double(ms[n / 2 - 1]) + double(ms[n / 2])) / 2.0;
    figures.m_dPercentile99Ms = ms[(n * 99 + 99) / 100 - 1];
    return figures;
}

std::string Printed(double ms) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", ms);
    return text;
}

// The report prints both figures with three decimals: there they must read
// as the sorted times' do.
void ExpectPrintedAsSorted(const std::vector<float>& ms) {
    const ENG_st_FrameTimeFigures got = Figures(ms);
    const ENG_st_FrameTimeFigures want = SortedFigures(ms);
    EXPECT_EQ(got.m_ulFrames, want.m_ulFrames);
    EXPECT_EQ(Printed(got.m_dMedianMs), Printed(want.m_dMedianMs)) << ms.size() << " frames";
    EXPECT_EQ(Printed(got.m_dPercentile99Ms), Printed(want.m_dPercentile99Ms)) << ms.size() << " frames";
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
        {"two frames a hair apart in one microsecond", {16.0001f, 16.0003f}, (16.0001f + double(16.0003f)) / 2,
         16.0003f},
        {"past the last bin, exact", {2500.25f, 1000.0f, 999.9996f}, 1000.0, 2500.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ENG_st_FrameTimeFigures f = Figures(c.ms);
        EXPECT_EQ(f.m_ulFrames, c.ms.size());
        EXPECT_DOUBLE_EQ(f.m_dMedianMs, c.median);
        EXPECT_DOUBLE_EQ(f.m_dPercentile99Ms, c.p99);
    }
}

// Tables a run could give and some made to catch a bin's edge: the figures
// print as those of the sorted times.
TEST(FrameTimeFigures, PrintAsTheSortedTimesDo) {
    std::mt19937 random(20261218);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    struct Table {
        const char* what;
        std::vector<float> ms;
    };
    std::vector<Table> tables;
    for (size_t n : {1u, 2u, 3u, 4u, 99u, 100u, 101u, 1000u, 1001u, 20000u}) {
        std::vector<float> all(n, 16.6667f), clusters, outlier, edges, ties, spread, tiny;
        for (size_t i = 0; i < n; ++i) {
            clusters.push_back(i % 3 ? uniform(2.0f, 2.2f) : uniform(33.0f, 34.0f));
            outlier.push_back(i == n / 2 ? 86400000.0f : uniform(8.0f, 9.0f));
            // On a printed rounding edge, or a float step either side of it.
            const float edge = (2.0f * static_cast<float>(random() % 40000) + 1.0f) / 2000.0f;
            edges.push_back(i % 3 == 0 ? edge : std::nextafter(edge, i % 3 == 1 ? 0.0f : 1e9f));
            // Exact ties in binary: k/16 ms, printed by rounding to the even digit.
            ties.push_back(static_cast<float>(random() % 2000) / 16.0f);
            spread.push_back(std::exp(uniform(-3.0f, 8.5f)));
            tiny.push_back(uniform(0.0f, 0.004f));
        }
        tables.push_back({"all equal", all});
        tables.push_back({"two clusters", clusters});
        tables.push_back({"one huge outlier", outlier});
        tables.push_back({"on rounding edges", edges});
        tables.push_back({"binary ties", ties});
        tables.push_back({"from 0.05 ms to 5 s", spread});
        tables.push_back({"under 4 microseconds", tiny});
    }
    // Random sizes, both parities, times from several shapes.
    for (int t = 0; t < 150; ++t) {
        std::vector<float> ms(1 + random() % 3000);
        const float widths[] = {0.05f, 3.0f, 100.0f};
        const float lo = uniform(0.0f, 50.0f), hi = lo + uniform(0.001f, widths[t % 3]);
        for (float& m : ms) m = uniform(lo, hi);
        tables.push_back({"random", ms});
    }
    for (const Table& table : tables) {
        SCOPED_TRACE(table.what);
        ExpectPrintedAsSorted(table.ms);
    }
}

// A long run keeps a bounded histogram: the pages its times reach, and no
// more than ENG_k_LongFramesKept frames past them.
TEST(FrameTimeFigures, TheMemoryDoesNotGrowWithTheFrames) {
    ENG_st_FrameTimeHistogram histogram;
    std::mt19937 random(5);
    for (uint32_t i = 0; i < 2000000; ++i) {
        const float ms = 10.0f + static_cast<float>(random() % 10000) / 1000.0f;
        ENG_fn_vAddFrameTime(&histogram, ms);
    }
    EXPECT_EQ(histogram.m_ulFrames, 2000000u);
    const size_t pages = static_cast<size_t>(std::count_if(histogram.m_vPages.begin(), histogram.m_vPages.end(),
                                                           [](const auto& page) { return page != nullptr; }));
    EXPECT_LE(pages * ENG_k_FrameTimeBinsPerPage, 10000u + 2 * ENG_k_FrameTimeBinsPerPage) << "10 to 20 ms";
    EXPECT_TRUE(histogram.m_vLongFrames.empty());
    const ENG_st_FrameTimeFigures f = ENG_fn_stFrameTimeFigures(histogram);
    EXPECT_NEAR(f.m_dMedianMs, 15.0, 0.05);
    EXPECT_NEAR(f.m_dPercentile99Ms, 19.9, 0.05);
    // Frames of a second or more: the first ENG_k_LongFramesKept exactly, the
    // rest counted as the longest.
    ENG_st_FrameTimeHistogram slow;
    for (uint32_t i = 0; i < ENG_k_LongFramesKept + 500; ++i)
        ENG_fn_vAddFrameTime(&slow, 1000.0f + static_cast<float>((i * 7919u) % (ENG_k_LongFramesKept + 500)));
    EXPECT_EQ(slow.m_vLongFrames.size(), ENG_k_LongFramesKept);
    EXPECT_EQ(slow.m_ulLongFramesNotKept, 500u);
    EXPECT_EQ(slow.m_fLongest, 1000.0f + static_cast<float>(ENG_k_LongFramesKept + 499));
    EXPECT_TRUE(slow.m_vPages.empty());
}

// A time below 0 or not a number counts as 0: the figures stay numbers.
TEST(FrameTimeFigures, ATimeThatIsNoTimeCountsAsZero) {
    const ENG_st_FrameTimeFigures f = Figures({-1.0f, std::nanf(""), 0.0f, 3.0f, 3.0f});
    EXPECT_EQ(f.m_ulFrames, 5u);
    EXPECT_DOUBLE_EQ(f.m_dMedianMs, 0.0);
    EXPECT_DOUBLE_EQ(f.m_dPercentile99Ms, 3.0);
}

std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file as the run used to write it at its end, from every time kept.
std::string WholeFile(const std::vector<ENG_st_FrameTime>& frames) {
    std::string text = "frame,ms,work_ms,wait_ms\n";
    char row[128];
    for (size_t i = 0; i < frames.size(); ++i) {
        std::snprintf(row, sizeof row, "%zu,%.3f,%.3f,%.3f\n", i + 1, frames[i].m_fMs, frames[i].m_fWorkMs,
                      frames[i].m_fWaitMs);
        text += row;
    }
    return text;
}

class FrameTimesFile : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/kolm-frametimes-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/times.csv";
    }
    void TearDown() override {
        ENG_fn_vRestartFrameTimeLog(&log_);
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    ENG_st_FrameTimeLog log_;
    std::string folder_, path_;
};

TEST_F(FrameTimesFile, HeaderThenOneNumberedRowPerFrame) {
    const std::vector<ENG_st_FrameTime> frames = {
        {16.5f, 12.25f, 3.0f}, {0.0f, 0.0f, 0.0f}, {1234.5f, 2000.0f, 7.125f}, {0.0625f, 0.0005f, 1e6f}};
    ENG_fn_vSetFrameTimesFile(&log_, path_.c_str());
    ENG_fn_vRestartFrameTimeLog(&log_);
    // Made at the first frame, not before: a start that fails leaves none.
    EXPECT_FALSE(std::filesystem::exists(path_));
    for (const ENG_st_FrameTime& f : frames) ENG_fn_vLogFrameTime(&log_, f);
    EXPECT_TRUE(std::filesystem::exists(path_));
    ASSERT_TRUE(ENG_fn_bCloseFrameTimesFile(&log_));
    EXPECT_EQ(FileText(path_),
              "frame,ms,work_ms,wait_ms\n"
              "1,16.500,12.250,3.000\n"
              "2,0.000,0.000,0.000\n"
              "3,1234.500,2000.000,7.125\n"
              "4,0.062,0.001,1000000.000\n");
    EXPECT_EQ(log_.m_stHistogram.m_ulFrames, 4u);
    // A run without frames still writes the header, so that the file reads.
    ENG_fn_vRestartFrameTimeLog(&log_);
    ASSERT_TRUE(ENG_fn_bCloseFrameTimesFile(&log_));
    EXPECT_EQ(FileText(path_), "frame,ms,work_ms,wait_ms\n");
    // Without a file nothing is written, and the close says there is none.
    ENG_fn_vSetFrameTimesFile(&log_, nullptr);
    ENG_fn_vRestartFrameTimeLog(&log_);
    ENG_fn_vLogFrameTime(&log_, frames[0]);
    EXPECT_FALSE(ENG_fn_bCloseFrameTimesFile(&log_));
    EXPECT_EQ(log_.m_lError, 0);
}

// The rows reach the file while the run goes on, and the whole file is the
// one the run wrote at its end from every time it kept.
TEST_F(FrameTimesFile, RowsAreWrittenAsTheRunGoes) {
    ENG_fn_vSetFrameTimesFile(&log_, path_.c_str());
    ENG_fn_vRestartFrameTimeLog(&log_);
    std::mt19937 random(3);
    std::vector<ENG_st_FrameTime> frames;
    for (int i = 0; i < 20000; ++i) {
        const float ms = std::uniform_real_distribution<float>(0.0f, 40.0f)(random);
        frames.push_back({ms, ms * 0.75f, ms * 0.125f});
        ENG_fn_vLogFrameTime(&log_, frames.back());
    }
    const std::string early = FileText(path_);
    const std::string whole = WholeFile(frames);
    EXPECT_GT(early.size(), whole.size() / 2) << "rows wait for the end of the run";
    EXPECT_EQ(whole.compare(0, early.size(), early), 0);
    ASSERT_TRUE(ENG_fn_bCloseFrameTimesFile(&log_));
    EXPECT_EQ(FileText(path_), whole);
}

// A write that fails during the run (a full disk) stops the rows there and
// is said at the end; the figures still count every frame.
TEST_F(FrameTimesFile, AWriteThatFailsDuringTheRunIsReported) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ENG_fn_vSetFrameTimesFile(&log_, "/dev/full");
    ENG_fn_vRestartFrameTimeLog(&log_);
    uint32_t failedAt = 0;
    for (uint32_t i = 1; i <= 20000; ++i) {
        ENG_fn_vLogFrameTime(&log_, {2.0f, 1.0f, 0.5f});
        if (log_.m_bFailed && !failedAt) failedAt = i;
    }
    EXPECT_GT(failedAt, 1u);
    EXPECT_LT(failedAt, 20000u) << "found out during the run, not at its end";
    EXPECT_EQ(log_.m_ulRows, failedAt) << "no row after the failed one";
    EXPECT_FALSE(ENG_fn_bCloseFrameTimesFile(&log_));
    EXPECT_EQ(log_.m_lError, ENOSPC);
    EXPECT_EQ(log_.m_stHistogram.m_ulFrames, 20000u);
    // A full disk found out only when the file is closed fails the same way.
    ENG_fn_vRestartFrameTimeLog(&log_);
    ENG_fn_vLogFrameTime(&log_, {2.0f, 1.0f, 0.5f});
    EXPECT_FALSE(log_.m_bFailed);
    EXPECT_FALSE(ENG_fn_bCloseFrameTimesFile(&log_));
    EXPECT_EQ(log_.m_lError, ENOSPC);
}

// A file that cannot be made at the first frame (its folder went away after
// the start's check) is reported, and nothing is made.
TEST_F(FrameTimesFile, AFileThatCannotBeMadeIsReported) {
    const std::string path = folder_ + "/gone/times.csv";
    ENG_fn_vSetFrameTimesFile(&log_, path.c_str());
    ENG_fn_vRestartFrameTimeLog(&log_);
    for (int i = 0; i < 3; ++i) ENG_fn_vLogFrameTime(&log_, {2.0f, 1.0f, 0.5f});
    EXPECT_TRUE(log_.m_bFailed);
    EXPECT_FALSE(ENG_fn_bCloseFrameTimesFile(&log_));
    EXPECT_EQ(log_.m_lError, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(log_.m_stHistogram.m_ulFrames, 3u);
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
