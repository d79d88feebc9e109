// The choice of each frame's thread count, fed with made-up dispatch times:
// it walks to the fastest count, probes the neighbouring counts now and
// then, and follows a change of load.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/program/frame/detail/THR_Scheduler.h"

namespace {

constexpr uint32_t kPolicyCounts = 0x1 | 0x2 | 0x8 | 0x80;

// Runs `frames` choices, each followed by the time `cost` gives for the
// count chosen in that frame; returns the counts chosen.
std::vector<uint32_t> PolicyRun(THR_st_ThreadPolicy* policy, uint32_t candidates, int frames,
                          const std::function<int64_t(uint32_t, int)>& cost) {
    std::vector<uint32_t> chosen;
    for (int frame = 0; frame < frames; ++frame) {
        const uint32_t threads = THR_fn_ulChooseFrameThreads(policy, candidates);
        EXPECT_TRUE(candidates & (1u << (threads - 1))) << threads << " threads is no candidate";
        THR_fn_vRecordFrameThreads(policy, threads, cost(threads, frame));
        chosen.push_back(threads);
    }
    return chosen;
}

std::function<int64_t(uint32_t, int)> PolicyTimes(std::map<uint32_t, int64_t> times) {
    return [times](uint32_t threads, int) { return times.at(threads); };
}

// How the last `frames` choices spread over the counts.
std::map<uint32_t, int> PolicyTally(const std::vector<uint32_t>& chosen, size_t frames) {
    std::map<uint32_t, int> tally;
    for (size_t i = chosen.size() - frames; i < chosen.size(); ++i) ++tally[chosen[i]];
    return tally;
}

}  // namespace

// Whatever the fastest count, the policy gets there from the fewest threads
// and then spends all but its probes on it. A probe is a run of
// THR_k_PolicySamples frames on a neighbour of the count in use, once in
// THR_k_ProbePeriod frames, the fewer and the more threads in turn.
TEST(FramePolicy, SettlesOnTheFastestCountAndProbesOnlyItsNeighbours) {
    const struct {
        std::map<uint32_t, int64_t> times;
        uint32_t fastest;
        std::vector<uint32_t> neighbours;
    } cases[] = {
        {{{1, 300}, {2, 500}, {4, 800}, {8, 1000}}, 1, {2}},      // a short frame: one thread
        {{{1, 3000}, {2, 1800}, {4, 1000}, {8, 1400}}, 4, {2, 8}},  // a long one
        {{{1, 9000}, {2, 5000}, {4, 3000}, {8, 2000}}, 8, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fastest);
        THR_st_ThreadPolicy policy{};
        const std::vector<uint32_t> chosen = PolicyRun(&policy, kPolicyCounts, 512, PolicyTimes(c.times));
        EXPECT_EQ(chosen.front(), 1u) << "the first frame runs on the fewest threads";
        constexpr size_t kWindow = 8 * THR_k_ProbePeriod;
        std::map<uint32_t, int> tally = PolicyTally(chosen, kWindow);
        EXPECT_EQ(tally[c.fastest], int(kWindow - kWindow / THR_k_ProbePeriod * THR_k_PolicySamples));
        int probes = 0;
        for (uint32_t n : c.neighbours) {
            EXPECT_GT(tally[n], 0) << n;
            probes += tally[n];
        }
        EXPECT_EQ(probes + tally[c.fastest], int(kWindow)) << "a count that is no neighbour was run";
        // Each probe is one run of THR_k_PolicySamples frames.
        for (size_t i = chosen.size() - kWindow; i < chosen.size(); ++i) {
            if (chosen[i] == c.fastest || chosen[i - 1] == chosen[i] || i + THR_k_PolicySamples >= chosen.size()) continue;
            for (uint32_t k = 0; k < THR_k_PolicySamples; ++k) ASSERT_EQ(chosen[i + k], chosen[i]) << i;
            EXPECT_EQ(chosen[i + THR_k_PolicySamples], c.fastest) << i;
        }
    }
}

// A count that is faster by less than an eighth is not worth a move: times
// that differ by noise alone do not make the frames hop between counts.
TEST(FramePolicy, StaysWhereANeighbourIsOnlyMarginallyFaster) {
    THR_st_ThreadPolicy policy{};
    const std::vector<uint32_t> chosen =
        PolicyRun(&policy, kPolicyCounts, 256, PolicyTimes({{1, 1000}, {2, 900}, {4, 2000}, {8, 3000}}));
    EXPECT_EQ(PolicyTally(chosen, 128)[1], int(128 - 128 / THR_k_ProbePeriod * THR_k_PolicySamples));
}

// One slow frame (a page fault, a load) does not move the policy: the
// estimate is the median of the last few times.
TEST(FramePolicy, OneSlowFrameDoesNotMoveIt) {
    THR_st_ThreadPolicy policy{};
    auto cost = [](uint32_t threads, int frame) -> int64_t {
        if (frame == 100) return 50000;
        return threads == 1 ? 300 : 600;
    };
    const std::vector<uint32_t> chosen = PolicyRun(&policy, kPolicyCounts, 140, cost);
    ASSERT_EQ(chosen[100], 1u);
    // Frames 101 to 139 hold one probe.
    EXPECT_EQ(PolicyTally(chosen, 39)[1], 39 - int(THR_k_PolicySamples));
}

// A change of load or of work is followed both ways: from one thread to
// four when the frames grow long, and back when they are short again.
TEST(FramePolicy, FollowsAChangeOfLoadAndComesBack) {
    const std::map<uint32_t, int64_t> light = {{1, 300}, {2, 500}, {4, 800}, {8, 1000}};
    const std::map<uint32_t, int64_t> heavy = {{1, 3000}, {2, 1800}, {4, 1000}, {8, 1400}};
    THR_st_ThreadPolicy policy{};
    // Each move needs a probe of the neighbour: a few probe periods per step.
    constexpr int kSettle = 8 * THR_k_ProbePeriod;
    std::vector<uint32_t> chosen = PolicyRun(&policy, kPolicyCounts, kSettle, PolicyTimes(light));
    EXPECT_EQ(PolicyTally(chosen, 64)[1], 64 - 2 * int(THR_k_PolicySamples));
    chosen = PolicyRun(&policy, kPolicyCounts, kSettle, PolicyTimes(heavy));
    EXPECT_EQ(policy.m_ucCurrent, 4u);
    EXPECT_GE(PolicyTally(chosen, 64)[4], 64 - 2 * int(THR_k_PolicySamples));
    chosen = PolicyRun(&policy, kPolicyCounts, kSettle, PolicyTimes(light));
    EXPECT_EQ(policy.m_ucCurrent, 1u);
    EXPECT_GE(PolicyTally(chosen, 64)[1], 64 - 2 * int(THR_k_PolicySamples));
}

// The candidates can change between frames (slots added or bound anew):
// the policy never returns a count that is not one, falls back to the fewest
// threads when the count in use goes, and with one candidate has no choice.
TEST(FramePolicy, KeepsToTheCandidatesItIsGiven) {
    THR_st_ThreadPolicy policy{};
    const auto times = PolicyTimes({{1, 3000}, {2, 1800}, {4, 1000}, {8, 1400}});
    PolicyRun(&policy, kPolicyCounts, 256, times);
    ASSERT_EQ(policy.m_ucCurrent, 4u);
    // 4 goes: the walk starts again from the fewest threads.
    std::vector<uint32_t> chosen = PolicyRun(&policy, 0x1 | 0x2 | 0x80, 256, times);
    EXPECT_EQ(policy.m_ucCurrent, 8u);
    // A single candidate, here in the middle of a probe.
    for (uint32_t only : {0x80u, 0x1u}) {
        chosen = PolicyRun(&policy, only, 64, times);
        for (uint32_t threads : chosen) EXPECT_EQ(1u << (threads - 1), only);
    }
}

TEST(FramePolicy, EstimateIsTheMedianOfTheLastTimes) {
    THR_st_ThreadPolicy policy{};
    EXPECT_EQ(THR_fn_llFrameThreadsEstimate(&policy, 2), -1);
    EXPECT_EQ(THR_fn_llFrameThreadsEstimate(&policy, 0), -1);
    EXPECT_EQ(THR_fn_llFrameThreadsEstimate(&policy, 9), -1);
    THR_fn_vRecordFrameThreads(&policy, 9, 100);  // no such count: ignored
    const std::pair<int64_t, int64_t> steps[] = {{500, 500}, {100, 100}, {300, 300}, {900, 300}, {800, 800}, {-5, 800}};
    for (const auto& [time, median] : steps) {
        THR_fn_vRecordFrameThreads(&policy, 2, time);
        EXPECT_EQ(THR_fn_llFrameThreadsEstimate(&policy, 2), median) << time;
    }
}
