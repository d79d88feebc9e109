// The frame scheduler with real worker threads: random graphs over many
// frames, the engine's own graph, paused frames, the gates, and the workers'
// start and stop.
//
// The probes below use plain memory on purpose: a body reads what its
// prerequisites wrote and the main thread reads what every body wrote, so a
// missing ordering shows up under ThreadSanitizer, not only as a wrong count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/program/frame/detail/THR_Scheduler.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/program/frame/SchedulerKit.h"

using schedulerkit::SchedulerScope;

namespace {

constexpr int kMaxProbeTasks = THR_k_MaxTasks;

// What the bodies of a random graph see and leave.
struct Probe {
    int prerequisites[kMaxProbeTasks][ENG_k_MaxPrerequisites];
    int prerequisiteCount[kMaxProbeTasks];
    uint64_t runs[kMaxProbeTasks];        // times each body ran
    uint32_t violations[kMaxProbeTasks];  // ran before a prerequisite, or twice in a frame
    DWORD thread[kMaxProbeTasks];         // where each body ran last
    uint64_t frame;                       // frames completed so far
};
Probe g_probe;

void Record(int task) {
    Probe& p = g_probe;
    for (int k = 0; k < p.prerequisiteCount[task]; ++k)
        if (p.runs[p.prerequisites[task][k]] != p.frame + 1) ++p.violations[task];
    if (p.runs[task] != p.frame) ++p.violations[task];
    ++p.runs[task];
    p.thread[task] = GetCurrentThreadId();
}

template <int I>
int32_t ProbeBody(int32_t) {
    Record(I);
    return 0;
}
template <int... I>
constexpr std::array<THR_tdpfn_lTaskBody, sizeof...(I)> MakeProbeBodies(std::integer_sequence<int, I...>) {
    return {ProbeBody<I>...};
}
const auto kProbeBodies = MakeProbeBodies(std::make_integer_sequence<int, kMaxProbeTasks>());

const std::vector<std::string>& TaskNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 0; i < kMaxProbeTasks; ++i) n.push_back("task " + std::to_string(i));
        return n;
    }();
    return names;
}

// A random acyclic table of n tasks (body i is task i), its table order
// shuffled so that the sort has work to do, with random threads in every
// column and up to 15 prerequisites and 15 dependants per task.
std::vector<ENG_st_Task> RandomTable(int n, std::mt19937& rng) {
    g_probe = Probe{};
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);  // a topological order

    std::vector<ENG_st_Task> table(n);
    std::vector<int> dependants(n, 0);
    for (int position = 0; position < n; ++position) {
        const int id = order[position];
        ENG_st_Task& task = table[id];
        task.m_szName = TaskNames()[id].c_str();
        task.m_pfnBody = kProbeBodies[id];
        task.m_ulColour = 0xFF000000u | static_cast<uint32_t>(id);
        task.m_fCost = 1.0f;
        task.m_ulProcessor2 = rng() % 2;
        task.m_ulProcessor4 = rng() % 4;
        task.m_ulProcessor8 = rng() % 8;
        std::vector<int> earlier(order.begin(), order.begin() + position);
        std::shuffle(earlier.begin(), earlier.end(), rng);
        const int wanted = position ? static_cast<int>(rng() % (std::min<int>(position, 15) + 1)) : 0;
        int count = 0;
        for (int before : earlier) {
            if (count == wanted) break;
            if (dependants[before] == static_cast<int>(THR_k_MaxLinks)) continue;
            ++dependants[before];
            task.m_apfnPrerequisites[count] = kProbeBodies[before];
            g_probe.prerequisites[id][count] = before;
            ++count;
        }
        g_probe.prerequisiteCount[id] = count;
    }
    std::shuffle(table.begin(), table.end(), rng);
    table.push_back(ENG_st_Task{});
    return table;
}

}  // namespace

class RandomGraphs : public ::testing::TestWithParam<uint32_t> {};

// The scheduler chooses each frame's thread count here, as in the program.
TEST_P(RandomGraphs, RunEveryBodyOncePerFrameAfterItsPrerequisites) {
    const uint32_t threads = GetParam();
    std::mt19937 rng(20261214u + threads);
    constexpr uint64_t kFrames = 1000;
    // One graph at the full 64 slots, one of random size.
    for (int n : {kMaxProbeTasks, 1 + static_cast<int>(rng() % kMaxProbeTasks)}) {
        SCOPED_TRACE(std::to_string(n) + " tasks");
        std::vector<ENG_st_Task> table = RandomTable(n, rng);
        SchedulerScope scheduler(threads, true, true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table.data()));
        ASSERT_EQ(scheduler->m_lTaskCount, n);
        for (uint64_t frame = 0; frame < kFrames; ++frame) {
            g_probe.frame = frame;
            THR_fn_vDispatchFrameJobs();
            for (int i = 0; i < n; ++i) ASSERT_EQ(g_probe.runs[i], frame + 1) << "task " << i;
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(g_probe.violations[i], 0u) << "task " << i;
        // Every gate is back at rest between frames.
        for (int i = 0; i < n; ++i) EXPECT_EQ(scheduler->m_astTaskGates[i].m_lCount, 0);
        EXPECT_EQ(scheduler->m_stDoneGate.m_lCount, 0);
    }
}

// A frame may run on fewer threads than the scheduler has. Here the count
// changes at random every frame among those the graph was bound for (all
// the scheduler's, and the smaller columns): every body still runs once a
// frame after its prerequisites, on the thread its column names for that
// frame's count, and the gates are at rest after each frame, whichever
// count the frame before used.
TEST_P(RandomGraphs, ATaskRunsOnItsColumnsThreadWhateverCountEachFrameUses) {
    const uint32_t threads = GetParam();
    std::mt19937 rng(20261217u + threads);
    constexpr uint64_t kFrames = 250;
    std::vector<uint32_t> counts;
    for (uint32_t c : {1u, 2u, 4u, 8u})
        if (c <= threads) counts.push_back(c);
    for (int n : {kMaxProbeTasks, 1 + static_cast<int>(rng() % kMaxProbeTasks)}) {
        SCOPED_TRACE(std::to_string(n) + " tasks");
        std::vector<ENG_st_Task> table = RandomTable(n, rng);
        SchedulerScope scheduler(threads, true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table.data()));
        // Task id -> its record (body id is task id).
        std::vector<const ENG_st_Task*> task(n);
        for (int i = 0; i < n; ++i)
            for (int id = 0; id < n; ++id)
                if (table[i].m_pfnBody == kProbeBodies[id]) task[id] = &table[i];
        std::vector<uint32_t> used(threads + 1, 0);
        for (uint64_t frame = 0; frame < kFrames; ++frame) {
            const uint32_t count = counts[rng() % counts.size()];
            THR_fn_vFixFrameThreads(count);
            g_probe.frame = frame;
            THR_fn_vDispatchFrameJobs();
            ASSERT_EQ(scheduler->m_ulFrameThreads, count);
            ++used[count];
            for (int id = 0; id < n; ++id) {
                ASSERT_EQ(g_probe.runs[id], frame + 1) << "task " << id;
                const uint32_t worker = ENG_fn_ulTaskProcessor(task[id], count);
                ASSERT_EQ(g_probe.thread[id], scheduler->m_apoThreads[worker]->m_ulThreadId)
                    << "task " << id << " on " << count << " threads";
            }
            for (int i = 0; i < n; ++i) ASSERT_EQ(scheduler->m_astTaskGates[i].m_lCount, 0) << i;
            ASSERT_EQ(scheduler->m_stDoneGate.m_lCount, 0);
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(g_probe.violations[i], 0u) << "task " << i;
        for (uint32_t c : counts) EXPECT_GT(used[c], 0u) << c;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameDispatch, RandomGraphs, ::testing::Values(1u, 2u, 4u, 8u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return std::to_string(info.param) + "Threads";
                         });

namespace {

// What each task of a fixed-step frame drew from the C run-time generator,
// whose state each thread keeps for itself.
constexpr int kDrawTasks = 6;
constexpr int kDrawsPerTask = 3;
int g_drawn[kDrawTasks][kDrawsPerTask];

template <int I>
int32_t DrawBody(int32_t) {
    for (int& value : g_drawn[I]) value = CRT_rand();
    return 0;
}

}  // namespace

// In fixed steps a task's C run-time draws come from a seed of its frame and
// its slot: the same on 1, 2, 4 and 8 threads, whatever the thread running
// it drew before (each run starts the main thread from another state); and
// the main thread's own state is as it left it, whichever tasks it ran.
TEST(FrameDispatch, InFixedStepsATasksRunTimeDrawsDoNotDependOnTheThreadThatRunsIt) {
    TIM_st_Timer timer{};
    TIM_st_Timer* const savedTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &timer;
    ASSERT_TRUE(TIM_fn_bSetFixedStep(16));
    ENG_st_Task table[kDrawTasks + 1] = {};
    const THR_tdpfn_lTaskBody bodies[kDrawTasks] = {DrawBody<0>, DrawBody<1>, DrawBody<2>,
                                                    DrawBody<3>, DrawBody<4>, DrawBody<5>};
    // Two chains and two loose tasks, spread over the workers.
    for (int i = 0; i < kDrawTasks; ++i) {
        const bool chained = i == 1 || i == 3;
        schedulerkit::SetTask(&table[i], TaskNames()[i].c_str(), bodies[i], static_cast<uint32_t>(i),
                              chained ? std::initializer_list<THR_tdpfn_lTaskBody>{bodies[i - 1]}
                                      : std::initializer_list<THR_tdpfn_lTaskBody>{});
    }
    constexpr uint32_t kFrames = 12;
    std::vector<std::vector<int>> first;
    for (uint32_t threads : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        SchedulerScope scheduler(threads, true);
        ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table));
        CRT_srand(7919u * threads);
        std::vector<std::vector<int>> seen;
        for (uint32_t frame = 1; frame <= kFrames; ++frame) {
            timer.m_ulFrameCounter = frame;
            CRT_rand();  // the main thread's own draw between frames
            const unsigned int mainState = CRT_randstate();
            THR_fn_vDispatchFrameJobs();
            EXPECT_EQ(CRT_randstate(), mainState) << "frame " << frame;
            for (const auto& task : g_drawn) seen.emplace_back(std::begin(task), std::end(task));
        }
        if (first.empty()) {
            first = seen;
            // Tasks and frames draw apart from each other.
            EXPECT_NE(first[0], first[1]);
            EXPECT_NE(first[0], first[kDrawTasks]);
        } else {
            EXPECT_EQ(seen, first);
        }
    }
    TIM_fn_vClearFixedStep();
    TIM_g_pstTimer = savedTimer;
}

TEST(FrameDispatch, RunsTheEngineGraphOnEachThreadCount) {
    for (uint32_t threads : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        SchedulerScope scheduler(threads, true);
        ENG_fn_vBuildTaskGraph();
        ASSERT_EQ(scheduler->m_lTaskCount, static_cast<int32_t>(ENG_k_TaskCount));
        EXPECT_EQ(ENG_fn_ulPendingFirstFrameSkips(), 7u);
        THR_fn_vDispatchFrameJobs();
        // The first frame used up the seven skip bytes.
        EXPECT_EQ(ENG_fn_ulPendingFirstFrameSkips(), 0u);
        for (int frame = 0; frame < 300; ++frame) THR_fn_vDispatchFrameJobs();
        for (int32_t i = 0; i < scheduler->m_lTaskCount; ++i)
            EXPECT_EQ(scheduler->m_astSlots[i].m_ucRunState, THR_k_SlotDone) << i;
    }
}

// With frame timing on, every frame thread that ran slots hands its work and
// wait times to the main thread through the frame's own gates
// (ThreadSanitizer watches the hand-over): none is negative, and a thread
// bound to no slot (on 8 threads the engine's graph leaves some idle) adds
// nothing, as it takes no part in the frame.
TEST(FrameDispatch, FrameTimingReportsTheWorkAndWaitsOfTheThreadsThatRan) {
    for (uint32_t threads : {2u, 8u}) {
        SCOPED_TRACE(threads);
        SchedulerScope scheduler(threads, true);
        ENG_fn_vBuildTaskGraph();
        scheduler->m_bTimeFrames = 1;
        for (int frame = 0; frame < 50; ++frame) {
            THR_fn_vDispatchFrameJobs();
            int64_t total = 0;
            for (uint32_t t = 0; t < scheduler->m_ulThreadCount; ++t) {
                EXPECT_GE(scheduler->m_allWorkTicks[t], 0) << t;
                EXPECT_GE(scheduler->m_allWaitTicks[t], 0) << t;
                if (scheduler->m_astLayouts[scheduler->m_ulFrameThreads - 1].m_aucWorkerSlotCount[t] == 0) {
                    EXPECT_EQ(scheduler->m_allWorkTicks[t], 0) << t;
                    EXPECT_EQ(scheduler->m_allWaitTicks[t], 0) << t;
                }
                total += scheduler->m_allWorkTicks[t] + scheduler->m_allWaitTicks[t];
            }
            EXPECT_GT(total, 0);
        }
    }
}

namespace {

int g_runsA, g_runsB, g_runsC;
int32_t PausedA(int32_t) {
    ++g_runsA;
    return 0;
}
int32_t PausedB(int32_t) {
    ++g_runsB;
    return 0;
}
int32_t PausedC(int32_t) {
    ++g_runsC;
    return 0;
}

}  // namespace

TEST(FrameDispatch, PausedFrameRunsOnlyTheTasksThatRunWhilePausedAndStillEnds) {
    ENG_st_Task table[4] = {};
    table[0].m_szName = "A";
    table[0].m_pfnBody = PausedA;
    table[0].m_ulProcessor2 = 1;
    table[1].m_szName = "B";
    table[1].m_pfnBody = PausedB;
    table[1].m_ulFlags = THR_k_RunsWhilePaused;
    table[1].m_apfnPrerequisites[0] = PausedA;
    table[2].m_szName = "C";
    table[2].m_pfnBody = PausedC;
    table[2].m_ulProcessor2 = 1;
    table[2].m_apfnPrerequisites[0] = PausedB;
    SchedulerScope scheduler(2, true);
    ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(table));
    g_runsA = g_runsB = g_runsC = 0;
    THR_fn_vDispatchFrameJobs(1);
    EXPECT_EQ(g_runsA, 0);
    EXPECT_EQ(g_runsB, 1);
    EXPECT_EQ(g_runsC, 0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(scheduler->m_astSlots[i].m_ucRunState, THR_k_SlotDone);
    THR_fn_vDispatchFrameJobs(0);
    EXPECT_EQ(g_runsA, 1);
    EXPECT_EQ(g_runsB, 2);
    EXPECT_EQ(g_runsC, 1);
}

namespace {

DWORD g_boundThread[3];  // plain: handed to the main thread by the frame's end
template <int I>
int32_t BoundBody(int32_t) {
    g_boundThread[I] = GetCurrentThreadId();
    return 0;
}

}  // namespace

// Each thread runs only the slots bound to it, also when slots are added or
// bound to another thread after frames have run.
TEST(FrameDispatch, SlotsRunOnTheirThreadAlsoWhenAddedOrMovedBetweenFrames) {
    SchedulerScope scheduler(4, true);
    auto threadOf = [&](uint32_t w) { return scheduler->m_apoThreads[w]->m_ulThreadId; };
    THR_fn_vAddTask(BoundBody<0>, 0, 0);
    THR_fn_vSetTaskWorker(0, 1);
    THR_fn_vAddTask(BoundBody<1>, 0, 0);
    THR_fn_vSetTaskWorker(1, 2);
    THR_fn_vLinkTasks(0, 1);
    for (int frame = 0; frame < 3; ++frame) {
        g_boundThread[0] = g_boundThread[1] = 0;
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(g_boundThread[0], threadOf(1));
        EXPECT_EQ(g_boundThread[1], threadOf(2));
    }

    // Moved: slot 0 to worker 3, slot 1 to the main thread.
    THR_fn_vSetTaskWorker(0, 3);
    THR_fn_vSetTaskWorker(1, 0);
    THR_fn_vDispatchFrameJobs();
    EXPECT_EQ(g_boundThread[0], threadOf(3));
    EXPECT_EQ(g_boundThread[1], threadOf(0));

    // Added: a third slot on worker 1, after slot 1.
    THR_fn_vAddTask(BoundBody<2>, 0, 0);
    THR_fn_vSetTaskWorker(2, 1);
    THR_fn_vLinkTasks(1, 2);
    for (int frame = 0; frame < 3; ++frame) {
        g_boundThread[0] = g_boundThread[1] = g_boundThread[2] = 0;
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(g_boundThread[0], threadOf(3));
        EXPECT_EQ(g_boundThread[1], threadOf(0));
        EXPECT_EQ(g_boundThread[2], threadOf(1));
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(scheduler->m_astSlots[i].m_ucRunState, THR_k_SlotDone) << i;
    }
}

// A smaller count is used only when every slot that runs on all the threads
// is bound for it too: until then a frame fixed to it runs on all of them,
// so that no slot is left out.
TEST(FrameDispatch, ACountNotEverySlotIsBoundForIsNotUsed) {
    SchedulerScope scheduler(4, true);
    auto threadOf = [&](uint32_t w) { return scheduler->m_apoThreads[w]->m_ulThreadId; };
    THR_fn_vAddTask(BoundBody<0>, 0, 0);
    THR_fn_vAddTask(BoundBody<1>, 0, 0);
    THR_fn_vLinkTasks(0, 1);
    THR_fn_vSetTaskWorker(0, 1);
    THR_fn_vSetTaskWorker(1, 3);
    THR_fn_vSetTaskWorkerOn(0, 1, 0);
    for (uint32_t fixed : {1u, 2u}) {
        THR_fn_vFixFrameThreads(fixed);
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(scheduler->m_ulFrameThreads, 4u) << fixed;
        EXPECT_EQ(g_boundThread[0], threadOf(1));
        EXPECT_EQ(g_boundThread[1], threadOf(3));
    }
    THR_fn_vSetTaskWorkerOn(1, 1, 0);
    THR_fn_vFixFrameThreads(1);
    THR_fn_vDispatchFrameJobs();
    EXPECT_EQ(scheduler->m_ulFrameThreads, 1u);
    EXPECT_EQ(g_boundThread[0], threadOf(0));
    EXPECT_EQ(g_boundThread[1], threadOf(0));
    // Back to all four: the workers that slept through the last frame run
    // their slots again.
    THR_fn_vFixFrameThreads(4);
    THR_fn_vDispatchFrameJobs();
    EXPECT_EQ(g_boundThread[0], threadOf(1));
    EXPECT_EQ(g_boundThread[1], threadOf(3));
}

namespace {

// Per slot: how often it ran, and on which thread it ran last.
std::atomic<int> g_chainRuns[4];
DWORD g_chainThread[4];  // plain: handed to the main thread by the frame's end
template <int I>
int32_t ChainBody(int32_t) {
    g_chainThread[I] = GetCurrentThreadId();
    g_chainRuns[I].fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

// Only the workers with slots take part in a frame, each woken when its first
// slot can start: here worker 3's first slot waits for the main thread's,
// worker 5's for both workers 0 and 3, and the main thread ends on worker 5's
// slot. Workers 1, 2, 4, 6 and 7 have nothing. Every slot runs exactly once a
// frame on its thread, the frame's end waits for exactly the workers that ran
// (the report count is back at 0), and the idle workers leave no figures. Half
// the frames start after a pause, so that the workers are asleep on their
// gates rather than catching the wake while they spin.
TEST(FrameDispatch, OnlyTheWorkersWithSlotsTakePartAndEachIsWokenForItsFirstSlot) {
    SchedulerScope scheduler(8, true);
    auto threadOf = [&](uint32_t w) { return scheduler->m_apoThreads[w]->m_ulThreadId; };
    const uint32_t workers[4] = {0, 3, 5, 0};
    THR_fn_vAddTask(ChainBody<0>, 0, 0);
    THR_fn_vAddTask(ChainBody<1>, 0, 0);
    THR_fn_vAddTask(ChainBody<2>, 0, 0);
    THR_fn_vAddTask(ChainBody<3>, 0, 0);
    for (int32_t i = 0; i < 4; ++i) THR_fn_vSetTaskWorker(i, workers[i]);
    THR_fn_vLinkTasks(0, 1);
    THR_fn_vLinkTasks(0, 2);
    THR_fn_vLinkTasks(1, 2);
    THR_fn_vLinkTasks(2, 3);
    scheduler->m_bTimeFrames = 1;
    for (std::atomic<int>& runs : g_chainRuns) runs.store(0);
    constexpr int kFrames = 200;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame % 2) std::this_thread::sleep_for(std::chrono::microseconds(300));
        THR_fn_vDispatchFrameJobs();
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(g_chainRuns[i].load(), frame + 1) << "slot " << i;
            EXPECT_EQ(g_chainThread[i], threadOf(workers[i])) << "slot " << i;
        }
        EXPECT_EQ(scheduler->m_stDoneGate.m_lCount, 0);
        for (uint32_t idle : {1u, 2u, 4u, 6u, 7u}) {
            EXPECT_EQ(scheduler->m_allWorkTicks[idle], 0) << idle;
            EXPECT_EQ(scheduler->m_allWaitTicks[idle], 0) << idle;
        }
    }
}

TEST(FrameDispatch, WorkersStartAsAskedAndStopCleanly) {
    // The main thread's own kernel object lives as long as the thread once
    // something has asked for it; ask first, so that it is in the baseline.
    THR_fn_pWrapCurrentThread()->vRelease();
    const size_t objectsBefore = kernel_testing::LiveObjectCount();
    const uint32_t previous = THR_g_ulThreadCount;
    kernel_testing::SetProcessorCount(8);
    THR_fn_vInitThreadTable();
    kernel_testing::SetProcessorCount(0);
    const uint32_t threads = THR_g_ulThreadCount;
    ASSERT_EQ(threads, 8u);
    {
        SchedulerScope scheduler(threads, true);
        ASSERT_NE(scheduler->m_apoThreads[0], nullptr);
        EXPECT_EQ(scheduler->m_apoThreads[0]->m_ulThreadId, GetCurrentThreadId());
        for (uint32_t w = 1; w < threads; ++w) {
            THR_cl_Thread* worker = scheduler->m_apoThreads[w];
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(worker->m_ulUserValue, w);
            EXPECT_EQ(kernel_testing::ThreadPriority(worker->m_hThread), THREAD_PRIORITY_NORMAL);
            EXPECT_EQ(kernel_testing::IdealProcessor(worker->m_hThread), static_cast<long>(w));
            EXPECT_EQ(kernel_testing::StackSize(worker->m_hThread), 0x40000u);
        }
        // Each worker's id is in the thread-id table as soon as the workers
        // exist, before any frame has run (no frame need wake a worker for it).
        for (uint32_t w = 1; w < threads; ++w)
            EXPECT_EQ(THR_g_aulThreadIds[w], scheduler->m_apoThreads[w]->m_ulThreadId) << w;
        // No slot at all: the frames end without any worker, and the workers,
        // never woken by a frame, still stop when the scheduler closes.
        for (int frame = 0; frame < 100; ++frame) THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(scheduler->m_stDoneGate.m_lCount, 0);
    }
    EXPECT_EQ(THR_g_pstScheduler, nullptr);
    THR_fn_vFreeThreadIds();
    THR_g_ulThreadCount = previous;
    // Threads, gates and the main thread's record are all gone.
    EXPECT_EQ(kernel_testing::LiveObjectCount(), objectsBefore);
}

// ---- Gates ------------------------------------------------------------------------------------

TEST(FrameGates, SettingTwiceWakesOnceAndPostsAreNotLostBeforeTheWait) {
    THR_st_Gate gate{};
    THR_fn_vInitGate(&gate);
    THR_fn_vGateSet(&gate);
    THR_fn_vGateSet(&gate);
    EXPECT_EQ(gate.m_lCount, 1);
    THR_fn_vGateWaitAny(&gate);  // returns at once
    EXPECT_EQ(gate.m_lCount, 0);

    // The posts reach the target before anybody waits: the wait finds it.
    THR_fn_vGatePost(&gate, 4);
    THR_fn_vGatePost(&gate, 9);
    THR_fn_vGateWaitCount(&gate, 2);
    EXPECT_EQ(gate.m_lCount, 0);
    EXPECT_EQ(gate.m_lLastValue, 9);
    THR_fn_vDestroyGate(&gate);
    EXPECT_EQ(gate.m_pstMutex, nullptr);
    EXPECT_EQ(gate.m_pstCondition, nullptr);
}

TEST(FrameGates, WaitForACountReleasesOnlyAfterTheLastPostFromAnyThread) {
    THR_st_Gate gate{};
    THR_fn_vInitGate(&gate);
    for (int round = 0; round < 200; ++round) {
        int written[3] = {0, 0, 0};  // plain: ordered by the gate alone
        std::thread waiter([&] {
            THR_fn_vGateWaitCount(&gate, 3);
            EXPECT_EQ(written[0] + written[1] + written[2], 3);
        });
        std::vector<std::thread> posters;
        for (int p = 0; p < 3; ++p)
            posters.emplace_back([&, p] {
                written[p] = 1;
                THR_fn_vGatePost(&gate, p);
            });
        for (std::thread& t : posters) t.join();
        waiter.join();
        EXPECT_EQ(gate.m_lCount, 0);
    }
    THR_fn_vDestroyGate(&gate);
}

// Posts that come long after the wait began find the waiter asleep, not
// spinning: the post that completes its count must wake it, the earlier ones
// must not release it, and a set must wake a worker asleep on its gate. Each
// case runs several rounds on one gate, so that a wake left over from one
// round cannot release the next round early.
TEST(FrameGates, ASleepingWaiterWakesAtItsCountAndNotBefore) {
    struct Case {
        const char* name;
        int posters;     // threads posting once each (0: one set)
        int delayMs;     // before each post, so that the waiter sleeps
        int rounds;
    } cases[] = {
        {"one late post", 1, 30, 3},
        {"the last of three late posts", 3, 20, 3},
        {"a late set", 0, 30, 3},
        {"many quick rounds", 2, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THR_st_Gate gate{};
        THR_fn_vInitGate(&gate);
        for (int round = 0; round < c.rounds; ++round) {
            const int expected = c.posters ? c.posters : 1;
            std::atomic<int> posted{0};
            int written[3] = {0, 0, 0};  // plain: ordered by the gate alone
            std::thread waiter([&] {
                if (c.posters)
                    THR_fn_vGateWaitCount(&gate, c.posters);
                else
                    THR_fn_vGateWaitAny(&gate);
                EXPECT_EQ(posted.load(), expected);
                EXPECT_EQ(written[0] + written[1] + written[2], expected);
            });
            std::vector<std::thread> posters;
            for (int p = 0; p < expected; ++p)
                posters.emplace_back([&, p] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs * (p + 1)));
                    written[p] = 1;
                    posted.fetch_add(1);
                    if (c.posters)
                        THR_fn_vGatePost(&gate, p);
                    else
                        THR_fn_vGateSet(&gate);
                });
            for (std::thread& t : posters) t.join();
            waiter.join();
            EXPECT_EQ(gate.m_lCount, 0);
            EXPECT_EQ(gate.m_lWaiters, 0);
        }
        THR_fn_vDestroyGate(&gate);
    }
}

// A waiter whose count does not come soon stops spinning and sleeps, so that
// it leaves its core to the threads it waits for; the spin is bounded by real
// time, also while a test holds the engine's clock still.
TEST(FrameGates, AWaiterWhoseCountDoesNotComeSleepsInsteadOfSpinning) {
    kernel_testing::FakeClockScope stoppedClock;
    THR_st_Gate gate{};
    THR_fn_vInitGate(&gate);
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        THR_fn_vGateWaitCount(&gate, 1);
        released.store(true);
    });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::atomic_ref<int32_t>(gate.m_lWaiters).load() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(std::atomic_ref<int32_t>(gate.m_lWaiters).load(), 1) << "the waiter never went to sleep";
    EXPECT_FALSE(released.load());
    THR_fn_vGatePost(&gate, 0);
    waiter.join();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(gate.m_lCount, 0);
    EXPECT_EQ(gate.m_lWaiters, 0);
    THR_fn_vDestroyGate(&gate);
}

TEST(FrameDispatch, ObjectDeletionWaitsForTheEngineLock) {
    SchedulerScope scheduler(1, true);
    ENG_fn_vBuildTaskGraph();
    std::atomic<int> step{0};
    std::thread holder([&] {
        MEM_fn_vLockEngine();
        step.store(1);
        while (step.load() != 2) std::this_thread::yield();
        MEM_fn_vUnlockEngine();
    });
    while (step.load() != 1) std::this_thread::yield();
    std::atomic<bool> frameDone{false};
    std::thread frame([&] {
        THR_fn_vDispatchFrameJobs();
        frameDone.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(frameDone.load());  // held up in "DeleteGameObject"
    step.store(2);
    frame.join();
    holder.join();
    EXPECT_TRUE(frameDone.load());
}
