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

// The probes among the last `frames` choices, the policy being settled on
// `settled`: each is a run of THR_k_PolicySamples frames on another count
// followed by at least as many on `settled`. Returns where they start.
std::vector<size_t> SettledProbes(const std::vector<uint32_t>& chosen, size_t frames, uint32_t settled) {
    std::vector<size_t> starts;
    for (size_t i = chosen.size() - frames; i < chosen.size(); ++i) {
        if (chosen[i] == settled || chosen[i - 1] == chosen[i]) continue;
        starts.push_back(i);
        for (uint32_t k = 0; k < THR_k_PolicySamples && i + k < chosen.size(); ++k)
            EXPECT_EQ(chosen[i + k], chosen[i]) << "a probe is cut short at " << i;
        for (uint32_t k = THR_k_PolicySamples; k < 2 * THR_k_PolicySamples && i + k < chosen.size(); ++k)
            EXPECT_EQ(chosen[i + k], settled) << "no frames on the settled count after the probe at " << i;
    }
    return starts;
}

constexpr uint32_t kLongestGap = THR_k_ProbePeriod << THR_k_ProbeBackOff;

}  // namespace

// Whatever the fastest count, the policy gets there from the fewest threads
// and then spends all but its probes on it. Probes try only the neighbours
// of the count in use, the fewer and the more in turn, and once the count
// has held they come as far apart as they go.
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
        const std::vector<uint32_t> chosen = PolicyRun(&policy, kPolicyCounts, 12 * kLongestGap, PolicyTimes(c.times));
        EXPECT_EQ(chosen.front(), 1u) << "the first frame runs on the fewest threads";
        EXPECT_EQ(policy.m_ucCurrent, c.fastest);
        constexpr size_t kWindow = 8 * kLongestGap;
        const std::vector<size_t> probes = SettledProbes(chosen, kWindow, c.fastest);
        ASSERT_GE(probes.size(), 7u);
        for (size_t k = 1; k < probes.size(); ++k)
            EXPECT_EQ(probes[k] - probes[k - 1], kLongestGap + 2 * THR_k_PolicySamples) << k;
        std::map<uint32_t, int> tally = PolicyTally(chosen, kWindow);
        int probed = 0;
        for (uint32_t n : c.neighbours) {
            EXPECT_GT(tally[n], 0) << n;
            probed += tally[n];
        }
        EXPECT_EQ(probed + tally[c.fastest], int(kWindow)) << "a count that is no neighbour was run";
    }
}

// A count with more threads that is faster by less than an eighth is not
// worth a move: times that differ by noise alone do not make the frames hop
// between counts. One with fewer threads that is no slower is taken.
TEST(FramePolicy, MovesToMoreThreadsOnlyForAClearGain) {
    const struct {
        std::map<uint32_t, int64_t> times;
        uint32_t settled;
    } cases[] = {
        {{{1, 1000}, {2, 900}, {4, 2000}, {8, 3000}}, 1},   // an eighth is 125: 2 is not worth it
        {{{1, 1000}, {2, 850}, {4, 2000}, {8, 3000}}, 2},
        {{{1, 3000}, {2, 1000}, {4, 1000}, {8, 1000}}, 2},  // ties go to the fewer threads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settled);
        THR_st_ThreadPolicy policy{};
        const std::vector<uint32_t> chosen = PolicyRun(&policy, kPolicyCounts, 4 * kLongestGap, PolicyTimes(c.times));
        EXPECT_EQ(policy.m_ucCurrent, c.settled);
        SettledProbes(chosen, 2 * kLongestGap, c.settled);
    }
}

// The work of a frame changes from one stretch of play to the next. A probe
// that ran while the frames grew shorter would look faster than the frames
// before it; it has to beat the frames after it as well.
TEST(FramePolicy, AChangeOfWorkDuringAProbeIsNoGain) {
    THR_st_ThreadPolicy policy{};
    // Two threads cost a little more than one; every frame after the switch
    // costs half of what it did.
    int switchAt = -1;
    auto cost = [&switchAt](uint32_t threads, int frame) -> int64_t {
        const int64_t work = switchAt >= 0 && frame >= switchAt ? 500 : 1000;
        return threads == 1 ? work : work + work / 10;
    };
    std::vector<uint32_t> chosen;
    for (int frame = 0; frame < 4 * int(kLongestGap); ++frame) {
        const uint32_t threads = THR_fn_ulChooseFrameThreads(&policy, kPolicyCounts);
        // The work halves with the first frame of each probe.
        if (threads != 1 && (chosen.empty() || chosen.back() == 1)) switchAt = switchAt < 0 ? frame : -1;
        THR_fn_vRecordFrameThreads(&policy, threads, cost(threads, frame));
        chosen.push_back(threads);
        ASSERT_EQ(policy.m_ucCurrent, 1u) << frame;
    }
    EXPECT_FALSE(SettledProbes(chosen, 2 * kLongestGap, 1).empty());
}

// One slow frame (a page fault, a load) does not move the policy: the
// estimate is the median of the last few times.
TEST(FramePolicy, OneSlowFrameDoesNotMoveIt) {
    for (int slow = 30; slow < 50; ++slow) {
        THR_st_ThreadPolicy policy{};
        auto cost = [slow](uint32_t threads, int frame) -> int64_t {
            if (frame == slow) return 50000;
            return threads == 1 ? 300 : 600;
        };
        const std::vector<uint32_t> chosen = PolicyRun(&policy, kPolicyCounts, 140, cost);
        ASSERT_EQ(policy.m_ucCurrent, 1u) << slow;
        SettledProbes(chosen, 139, 1);
    }
}

// A change of load or of work is followed both ways: from one thread to
// four when the frames grow long, and back when they are short again.
TEST(FramePolicy, FollowsAChangeOfLoadAndComesBack) {
    const std::map<uint32_t, int64_t> light = {{1, 300}, {2, 500}, {4, 800}, {8, 1000}};
    const std::map<uint32_t, int64_t> heavy = {{1, 3000}, {2, 1800}, {4, 1000}, {8, 1400}};
    THR_st_ThreadPolicy policy{};
    // The first move waits for the next probe, as far off as probes go; each
    // further one needs a probe of the neighbour on that side.
    constexpr int kSettle = 2 * kLongestGap;
    std::vector<uint32_t> chosen = PolicyRun(&policy, kPolicyCounts, kSettle, PolicyTimes(light));
    EXPECT_EQ(policy.m_ucCurrent, 1u);
    chosen = PolicyRun(&policy, kPolicyCounts, kSettle, PolicyTimes(heavy));
    EXPECT_EQ(policy.m_ucCurrent, 4u);
    SettledProbes(chosen, 64, 4);
    chosen = PolicyRun(&policy, kPolicyCounts, kSettle, PolicyTimes(light));
    EXPECT_EQ(policy.m_ucCurrent, 1u);
    SettledProbes(chosen, 64, 1);
}

// The candidates can change between frames (slots added or bound anew):
// the policy never returns a count that is not one, falls back to the fewest
// threads when the count in use goes, and with one candidate has no choice.
TEST(FramePolicy, KeepsToTheCandidatesItIsGiven) {
    THR_st_ThreadPolicy policy{};
    const auto times = PolicyTimes({{1, 3000}, {2, 1800}, {4, 1000}, {8, 1400}});
    PolicyRun(&policy, kPolicyCounts, 2 * kLongestGap, times);
    ASSERT_EQ(policy.m_ucCurrent, 4u);
    // 4 goes: the walk starts again from the fewest threads.
    std::vector<uint32_t> chosen = PolicyRun(&policy, 0x1 | 0x2 | 0x80, 2 * kLongestGap, times);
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
