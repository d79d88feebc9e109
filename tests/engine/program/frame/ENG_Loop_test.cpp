// The engine's frame graph: its order, its threads, its links, and the tables
// it refuses.
#include "engine/program/frame/ENG_Loop.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/rendering/video/VID_Manager.h"
#include "tests/kit/VideoKit.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/streaming/STX.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/world/WOR.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/engine/program/frame/SchedulerKit.h"
#include "tests/kit/Kit.h"

using schedulerkit::SchedulerScope;

namespace {

// "ResetStaticObjectGroup" and "Special FX" wait for the AI: on one thread
// the first runs just after "SynchroVesk", the second just before "Draw".
// "Dust FX" waits for "Visibility", whose camera records it reads.
const std::vector<std::string> kSortedOrder = {
    "Miscellaneous", "RevudOdoruva", "RevudOdoruvaQueue", "ComputeActivation", "UpdateGameObjectTable",
    "UpdateAABox", "GUI", "PathfindSynchro", "Update AI object table",
    "DeleteGameObject", "Impact manager", "Sweep & Prune", "Visibility", "VegetationPreUpdate",
    "VegetationVtxUpdate", "Dynamics Update", "Sound Update GaoInfo", "Dynamics Simulate", "Dynamics RunOneFrame",
    "Sound", "Navobject", "Pathfind", "Dust FX", "CopyDustFX", "Video", "UpdateVisibleTables", "ResetSafeData",
    "UpdateCrossViewportInfo", "StoreSafeData", "Animation (begin)", "Animation (main1)", "Animation (main2)",
    "Animation (end)", "Animation requests", "Sequence", "UpdateQuadTreeLinks", "Debug communication",
    "SynchroSound", "AI", "SynchroVesk", "ResetStaticObjectGroup", "Special FX", "Draw", "Dynamics fetch after AI",
    "Joint control", "Verlet", "Real time loading after AI", "RevudOdoruvaAfter"};

// Who runs what on 8 threads, as the machine-class listing gives it.
const std::map<uint32_t, std::set<std::string>> kEightThreads = {
    {0,
     {"Miscellaneous", "RevudOdoruva", "ComputeActivation", "Sweep & Prune", "Animation (begin)",
      "Animation (main1)", "Animation (end)", "Animation requests", "Navobject", "Update AI object table",
      "Dynamics fetch after AI", "Joint control", "Verlet", "Real time loading after AI", "Debug communication", "AI",
      "SynchroVesk"}},
    {1, {"UpdateGameObjectTable", "Animation (main2)", "PathfindSynchro"}},
    {2,
     {"Video", "DeleteGameObject", "UpdateVisibleTables", "ResetSafeData", "VegetationPreUpdate",
      "VegetationVtxUpdate", "StoreSafeData", "Sequence", "RevudOdoruvaAfter", "Special FX", "Draw"}},
    {3, {"UpdateAABox", "ResetStaticObjectGroup", "Impact manager", "Pathfind", "Dust FX", "CopyDustFX"}},
    {5,
     {"RevudOdoruvaQueue", "UpdateCrossViewportInfo", "Visibility", "Dynamics Update", "Sound Update GaoInfo",
      "Dynamics Simulate", "Dynamics RunOneFrame", "UpdateQuadTreeLinks", "GUI", "Sound", "SynchroSound"}},
};

// The tasks that stay on the main thread with 2 threads; every other task
// runs on thread 1. With 4 threads the same, but "Dynamics RunOneFrame" moves
// to thread 1.
const std::set<std::string> kMainThreadOnTwo = {
    "Miscellaneous", "UpdateGameObjectTable", "Video", "ResetStaticObjectGroup", "ResetSafeData",
    "UpdateCrossViewportInfo", "VegetationPreUpdate", "VegetationVtxUpdate", "Dynamics Update",
    "Sound Update GaoInfo", "Dynamics Simulate", "Dynamics RunOneFrame", "UpdateQuadTreeLinks", "GUI",
    "RevudOdoruvaAfter", "Sound", "Dust FX", "CopyDustFX", "Special FX", "Draw"};

// Slot index -> task name, from the job index the build writes back.
std::vector<std::string> SlotNames() {
    std::vector<std::string> names(ENG_k_TaskCount);
    const ENG_st_Task* table = ENG_fn_pstGetTaskTable();
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i) names.at(table[i].m_ulJobIndex) = table[i].m_szName;
    return names;
}

int32_t SlotOf(const char* name) {
    const ENG_st_Task* table = ENG_fn_pstGetTaskTable();
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i)
        if (std::string(table[i].m_szName) == name) return static_cast<int32_t>(table[i].m_ulJobIndex);
    ADD_FAILURE() << "no task " << name;
    return -1;
}

}  // namespace

TEST(FrameGraph, SortsTheTableIntoDependencyOrder) {
    uint32_t count = 0;
    ENG_st_Task** sorted = ENG_fn_ppstSortTasks(ENG_fn_pstGetTaskTable(), &count);
    ASSERT_NE(sorted, nullptr);
    ASSERT_EQ(count, ENG_k_TaskCount);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.emplace_back(sorted[i]->m_szName);
    MEM_fn_vFree(sorted);
    EXPECT_EQ(names, kSortedOrder);
}

TEST(FrameGraph, BuildsOneSlotPerTaskInSortedOrderWithTheTaskRecords) {
    SchedulerScope scheduler(8, false);
    ENG_fn_vBuildTaskGraph();
    ASSERT_EQ(scheduler->m_lTaskCount, static_cast<int32_t>(ENG_k_TaskCount));
    EXPECT_EQ(SlotNames(), kSortedOrder);
    const ENG_st_Task* table = ENG_fn_pstGetTaskTable();
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i) {
        const ENG_st_TaskSlot& slot = scheduler->m_astSlots[table[i].m_ulJobIndex];
        EXPECT_EQ(slot.m_pfnBody, table[i].m_pfnBody) << table[i].m_szName;
        EXPECT_EQ(slot.m_ulColour, table[i].m_ulColour) << table[i].m_szName;
        EXPECT_EQ(slot.m_uwFlags, table[i].m_ulFlags & 0xFFFF) << table[i].m_szName;
        EXPECT_EQ(slot.m_fCost, table[i].m_fCost) << table[i].m_szName;
    }
    const ENG_st_TaskSlot& draw = scheduler->m_astSlots[SlotOf("Draw")];
    EXPECT_EQ(draw.m_ulColour, 0xFFCDCDCDu);
    EXPECT_EQ(draw.m_uwFlags, 0x61);
    EXPECT_EQ(draw.m_fCost, 200.0f);
    EXPECT_EQ(scheduler->m_astSlots[SlotOf("Real time loading after AI")].m_uwFlags, 0x81);
    EXPECT_EQ(scheduler->m_astSlots[SlotOf("AI")].m_uwFlags, 0x120);
}

TEST(FrameGraph, BindsEachTaskToTheThreadOfItsMachineClass) {
    for (uint32_t threads : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        SchedulerScope scheduler(threads, false);
        ENG_fn_vBuildTaskGraph();
        ASSERT_EQ(scheduler->m_lTaskCount, static_cast<int32_t>(ENG_k_TaskCount));
        const std::vector<std::string> names = SlotNames();
        for (int32_t i = 0; i < scheduler->m_lTaskCount; ++i) {
            const std::string& name = names[i];
            uint32_t expected = 0;
            if (threads == 8) {
                expected = 0xFF;
                for (const auto& [thread, tasks] : kEightThreads)
                    if (tasks.count(name)) expected = thread;
            } else if (threads >= 2) {
                expected = kMainThreadOnTwo.count(name) ? 0 : 1;
                if (threads == 4 && name == "Dynamics RunOneFrame") expected = 1;
            }
            EXPECT_EQ(scheduler->m_astSlots[i].m_ucWorker, expected) << name;
        }
    }
}

TEST(FrameGraph, PicksTheProcessorColumnByThreadCount) {
    ENG_st_Task task{};
    task.m_ulProcessor2 = 12;
    task.m_ulProcessor4 = 14;
    task.m_ulProcessor8 = 18;
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 0},  {2, 12}, {3, 12}, {4, 14},
                                                   {5, 14}, {6, 18}, {7, 18}, {8, 18}};
    for (const auto& [threads, processor] : cases)
        EXPECT_EQ(ENG_fn_ulTaskProcessor(&task, threads), processor) << threads << " threads";
}

TEST(FrameGraph, LinksEveryTaskToItsPrerequisitesAndSuccessors) {
    SchedulerScope scheduler(4, false);
    ENG_fn_vBuildTaskGraph();
    ASSERT_EQ(scheduler->m_lTaskCount, static_cast<int32_t>(ENG_k_TaskCount));
    const ENG_st_Task* table = ENG_fn_pstGetTaskTable();
    for (uint32_t i = 0; i < ENG_k_TaskCount; ++i) {
        const ENG_st_Task& task = table[i];
        const int32_t index = static_cast<int32_t>(task.m_ulJobIndex);
        const ENG_st_TaskSlot& slot = scheduler->m_astSlots[index];
        uint32_t prerequisites = 0;
        while (task.m_apfnPrerequisites[prerequisites]) ++prerequisites;
        ASSERT_EQ(slot.m_ucPrerequisiteCount, prerequisites) << task.m_szName;
        for (uint32_t k = 0; k < prerequisites; ++k) {
            const ENG_st_TaskSlot* before = slot.m_apstPrerequisites[k];
            EXPECT_EQ(before->m_pfnBody, task.m_apfnPrerequisites[k]) << task.m_szName;
            EXPECT_LT(before - scheduler->m_astSlots, index) << task.m_szName;
            // The prerequisite posts to this slot's gate.
            bool posts = false;
            for (uint32_t s = 0; s < before->m_ucSuccessorCount; ++s)
                posts |= before->m_apstSuccessors[s] == &scheduler->m_astTaskGates[index];
            EXPECT_TRUE(posts) << task.m_szName;
        }
    }
    // The AI also waits for "UpdateQuadTreeLinks" and "Pathfind", whose
    // objects and paths it changes, and for "StoreSafeData", whose copy of the
    // draw list its natives must not be appending to; "Special FX" for the
    // object-table update whose effects group it reads, and for the AI.
    EXPECT_EQ(scheduler->m_astSlots[SlotOf("AI")].m_ucPrerequisiteCount, 13);
    EXPECT_EQ(scheduler->m_astSlots[SlotOf("Draw")].m_ucPrerequisiteCount, 10);
    EXPECT_EQ(scheduler->m_astSlots[SlotOf("UpdateGameObjectTable")].m_ucSuccessorCount, 13);
    EXPECT_GT(SlotOf("RevudOdoruvaAfter"), SlotOf("Draw"));
    // With 2 or 4 threads, "UpdateGameObjectTable" (thread 0) waits for
    // "ComputeActivation" (thread 1).
    const ENG_st_TaskSlot& table4 = scheduler->m_astSlots[SlotOf("UpdateGameObjectTable")];
    ASSERT_EQ(table4.m_ucPrerequisiteCount, 1);
    EXPECT_EQ(table4.m_apstPrerequisites[0], &scheduler->m_astSlots[SlotOf("ComputeActivation")]);
    EXPECT_EQ(table4.m_ucWorker, 0);
    EXPECT_EQ(table4.m_apstPrerequisites[0]->m_ucWorker, 1);
}

// Tasks that read what another writes run in one order on every thread
// count, the order of the single-threaded frame: the later one reaches the
// earlier one through its prerequisites, on each thread count.
TEST(FrameGraph, TasksThatShareRecordsAreOrderedAsOnOneThread) {
    for (uint32_t threads : {2u, 4u, 8u}) {
        SCOPED_TRACE(threads);
        SchedulerScope scheduler(threads, false);
        ENG_fn_vBuildTaskGraph();
        ASSERT_EQ(scheduler->m_lTaskCount, static_cast<int32_t>(ENG_k_TaskCount));
        const auto waitsFor = [&](const char* later, const char* earlier) {
            const ENG_st_TaskSlot* target = &scheduler->m_astSlots[SlotOf(earlier)];
            std::vector<const ENG_st_TaskSlot*> open{&scheduler->m_astSlots[SlotOf(later)]};
            std::set<const ENG_st_TaskSlot*> seen;
            while (!open.empty()) {
                const ENG_st_TaskSlot* slot = open.back();
                open.pop_back();
                for (uint32_t k = 0; k < slot->m_ucPrerequisiteCount; ++k) {
                    const ENG_st_TaskSlot* before = slot->m_apstPrerequisites[k];
                    if (before == target) return true;
                    if (seen.insert(before).second) open.push_back(before);
                }
            }
            return false;
        };
        const std::pair<const char*, const char*> pairs[] = {
            {"RevudOdoruva", "Miscellaneous"},               // the frame counter
            {"Special FX", "UpdateGameObjectTable"},         // the effects group of the buckets
            {"Special FX", "AI"},                            // what the AI's natives change at once
            {"Dynamics fetch after AI", "Special FX"},       // the actor poses of the impact marks
            {"ResetStaticObjectGroup", "AI"},                // static groups
            {"Draw", "AI"},                                  // through both
            {"AI", "UpdateQuadTreeLinks"},                   // world boxes and quadtree links
            {"UpdateQuadTreeLinks", "StoreSafeData"},        // the world's cross-view flag
            {"AI", "Pathfind"},                              // path states and way points
            {"AI", "StoreSafeData"},                         // the draw list the natives append to
            {"UpdateVisibleTables", "VegetationPreUpdate"},  // the visible buckets
            {"Navobject", "UpdateGameObjectTable"},          // the navigating group
            {"Pathfind", "UpdateGameObjectTable"},
        };
        for (const auto& [later, earlier] : pairs) {
            EXPECT_TRUE(waitsFor(later, earlier)) << later << " after " << earlier;
            EXPECT_GT(SlotOf(later), SlotOf(earlier)) << later << " after " << earlier;
        }
    }
}

// ---- Tables that cannot run ------------------------------------------------------------

namespace {

int32_t BodyA(int32_t) { return 0; }
int32_t BodyB(int32_t) { return 0; }
int32_t BodyC(int32_t) { return 1; }
int32_t Outsider(int32_t) { return 2; }

template <int I>
int32_t NumberedBody(int32_t) {
    return I;
}
template <int... I>
constexpr std::array<THR_tdpfn_lTaskBody, sizeof...(I)> MakeBodies(std::integer_sequence<int, I...>) {
    return {NumberedBody<I>...};
}
const auto kBodies = MakeBodies(std::make_integer_sequence<int, 70>());

ENG_st_Task Task(const char* name, THR_tdpfn_lTaskBody body, std::initializer_list<THR_tdpfn_lTaskBody> before = {},
                 uint32_t p2 = 0, uint32_t p4 = 0, uint32_t p8 = 0) {
    ENG_st_Task task{};
    task.m_szName = name;
    task.m_pfnBody = body;
    task.m_ulProcessor2 = p2;
    task.m_ulProcessor4 = p4;
    task.m_ulProcessor8 = p8;
    uint32_t k = 0;
    for (THR_tdpfn_lTaskBody b : before)
        if (k <= ENG_k_MaxPrerequisites) task.m_apfnPrerequisites[k++] = b;
    return task;
}

struct RefusedCase {
    const char* what;
    std::vector<ENG_st_Task> table;  // without its terminator
    uint32_t threads;
    const char* message;
};

std::vector<RefusedCase> RefusedCases() {
    std::vector<RefusedCase> cases;
    cases.push_back({"cycle of two",
                     {Task("A", BodyA, {BodyB}), Task("B", BodyB, {BodyA}), Task("C", BodyC)},
                     1,
                     "\"A\", \"B\""});
    cases.push_back({"cycle through a third task",
                     {Task("C", BodyC), Task("A", BodyA, {BodyC, BodyB}), Task("B", BodyB, {BodyA})},
                     2,
                     "cycle"});
    cases.push_back({"task waiting for itself", {Task("A", BodyA, {BodyA})}, 1, "\"A\""});
    cases.push_back({"prerequisite outside the table", {Task("A", BodyA, {Outsider})}, 1, "not a task"});
    cases.push_back({"shared body", {Task("A", BodyA), Task("A2", BodyA)}, 1, "share a body"});
    cases.push_back({"processor beyond the thread count", {Task("A", BodyA, {}, 0, 4, 0)}, 4, "bound to thread"});
    {
        std::vector<ENG_st_Task> table;
        std::vector<THR_tdpfn_lTaskBody> all;
        for (int i = 0; i < 16; ++i) {
            table.push_back(Task("leaf", kBodies[i]));
            all.push_back(kBodies[i]);
        }
        ENG_st_Task wide = Task("wide", kBodies[16]);
        for (int i = 0; i < 16; ++i) wide.m_apfnPrerequisites[i] = all[i];  // no null left
        table.push_back(wide);
        cases.push_back({"16 prerequisites", table, 1, "more than 15 prerequisites"});
    }
    {
        std::vector<ENG_st_Task> table{Task("root", kBodies[0])};
        for (int i = 1; i <= 16; ++i) table.push_back(Task("leaf", kBodies[i], {kBodies[0]}));
        cases.push_back({"16 dependants", table, 1, "more than 15 dependants"});
    }
    {
        std::vector<ENG_st_Task> table;
        for (int i = 0; i < 65; ++i) table.push_back(Task("t", kBodies[i]));
        cases.push_back({"65 tasks", table, 1, "at most 64"});
    }
    return cases;
}

}  // namespace

TEST(FrameGraph, RefusesATableThatCannotRunAndBuildsNothing) {
    for (RefusedCase& c : RefusedCases()) {
        SCOPED_TRACE(c.what);
        c.table.push_back(ENG_st_Task{});  // terminator
        SchedulerScope scheduler(c.threads, false);
        kit::DbgCapture capture;
        EXPECT_FALSE(ENG_fn_bBuildTaskGraphFrom(c.table.data()));
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << "no error containing: " << c.message;
        EXPECT_EQ(scheduler->m_lTaskCount, 0);
    }
}

TEST(FrameGraph, SortReportsACycleInsteadOfLooping) {
    ENG_st_Task table[] = {Task("Z", BodyC), Task("A", BodyA, {BodyB}), Task("B", BodyB, {BodyA}), ENG_st_Task{}};
    kit::DbgCapture capture;
    uint32_t count = 0;
    EXPECT_EQ(ENG_fn_ppstSortTasks(table, &count), nullptr);
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "\"A\", \"B\""));
    EXPECT_FALSE(capture.contains(DBG_k_Error, "\"Z\""));
}

TEST(FrameGraph, SortPlacesTasksAfterPrerequisitesThatStandLaterInTheTable) {
    // Pass 1 places B (free) and then C (its prerequisite B was placed earlier
    // in the same pass); pass 2 places A.
    ENG_st_Task table[] = {Task("A", BodyA, {BodyC}), Task("B", BodyB), Task("C", BodyC, {BodyB}), ENG_st_Task{}};
    uint32_t count = 0;
    ENG_st_Task** sorted = ENG_fn_ppstSortTasks(table, &count);
    ASSERT_NE(sorted, nullptr);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(sorted[0]->m_szName, "B");
    EXPECT_STREQ(sorted[1]->m_szName, "C");
    EXPECT_STREQ(sorted[2]->m_szName, "A");
    MEM_fn_vFree(sorted);
}

TEST(FrameGraph, RefusesASecondGraphInTheSameScheduler) {
    SchedulerScope scheduler(1, false);
    ENG_fn_vBuildTaskGraph();
    kit::DbgCapture capture;
    ENG_st_Task table[] = {Task("A", BodyA), ENG_st_Task{}};
    EXPECT_FALSE(ENG_fn_bBuildTaskGraphFrom(table));
    EXPECT_TRUE(capture.contains(DBG_k_Error, "already holds"));
    EXPECT_EQ(scheduler->m_lTaskCount, static_cast<int32_t>(ENG_k_TaskCount));
}

// A frame may run on fewer threads than the scheduler has: each task is also
// bound, for 1, 2 and 4 threads, to its thread in that count's column, where
// that column differs from the one of the scheduler's count. A column whose
// tasks name a thread the count lacks is not bound at all.
TEST(FrameGraph, AlsoBindsEachTaskForTheSmallerColumns) {
    const std::pair<uint32_t, std::set<uint32_t>> cases[] = {
        {1, {1}}, {2, {1, 2}}, {3, {1, 3}}, {4, {1, 2, 4}}, {5, {1, 2, 5}}, {6, {1, 2, 4, 6}}, {8, {1, 2, 4, 8}}};
    for (const auto& [threads, bound] : cases) {
        SCOPED_TRACE(threads);
        SchedulerScope scheduler(threads, false);
        ENG_fn_vBuildTaskGraph();
        ASSERT_EQ(scheduler->m_lTaskCount, static_cast<int32_t>(ENG_k_TaskCount));
        const ENG_st_Task* table = ENG_fn_pstGetTaskTable();
        for (uint32_t i = 0; i < ENG_k_TaskCount; ++i) {
            const ENG_st_TaskSlot& slot = scheduler->m_astSlots[table[i].m_ulJobIndex];
            for (uint32_t count = 1; count <= THR_k_MaxWorkers; ++count) {
                const uint32_t expected = bound.count(count) ? ENG_fn_ulTaskProcessor(&table[i], count) : THR_k_NoWorker;
                EXPECT_EQ(slot.m_aucWorkerOn[count - 1], expected) << table[i].m_szName << " on " << count;
            }
        }
    }
    // On 8 threads a 4-thread column that names thread 5 leaves 4 threads unbound.
    ENG_st_Task small[3] = {};
    schedulerkit::SetTask(&small[0], "A", BodyA, 1, {});
    schedulerkit::SetTask(&small[1], "B", BodyB, 2, {BodyA});
    small[1].m_ulProcessor4 = 5;
    SchedulerScope scheduler(8, false);
    ASSERT_TRUE(ENG_fn_bBuildTaskGraphFrom(small));
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(scheduler->m_astSlots[i].m_aucWorkerOn[0], 0) << i;
        EXPECT_EQ(scheduler->m_astSlots[i].m_aucWorkerOn[1], i == 0 ? 1 : 0) << i;
        EXPECT_EQ(scheduler->m_astSlots[i].m_aucWorkerOn[3], THR_k_NoWorker) << i;
        EXPECT_EQ(scheduler->m_astSlots[i].m_aucWorkerOn[7], scheduler->m_astSlots[i].m_ucWorker) << i;
    }
}

TEST(FrameGraph, SchedulerRefusesLinksAndWorkersThatWouldHangAFrame) {
    SchedulerScope scheduler(2, false);
    THR_fn_vAddTask(BodyA, 0, 0);
    THR_fn_vAddTask(BodyB, 0, 0);
    kit::DbgCapture capture;
    THR_fn_vLinkTasks(1, 0);  // backwards in slot order
    THR_fn_vLinkTasks(0, 0);
    THR_fn_vLinkTasks(0, 7);  // no such slot
    THR_fn_vSetTaskWorker(0, 2);
    // For fewer threads: a worker of that count only, a count the scheduler has.
    THR_fn_vSetTaskWorkerOn(0, 1, 1);
    THR_fn_vSetTaskWorkerOn(0, 0, 0);
    THR_fn_vSetTaskWorkerOn(0, 3, 0);
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 7u);
    EXPECT_EQ(scheduler->m_astSlots[0].m_ucSuccessorCount, 0);
    EXPECT_EQ(scheduler->m_astSlots[0].m_ucPrerequisiteCount, 0);
    EXPECT_EQ(scheduler->m_astSlots[0].m_ucWorker, THR_k_NoWorker);
    for (uint8_t worker : scheduler->m_astSlots[0].m_aucWorkerOn) EXPECT_EQ(worker, THR_k_NoWorker);
    THR_fn_vLinkTasks(0, 1);
    EXPECT_EQ(scheduler->m_astSlots[1].m_ucPrerequisiteCount, 1);
}

// ---- Thread count ------------------------------------------------------------------------

TEST(FrameThreads, CountFollowsTheProcessorCount) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2},  {4, 4},  {5, 4},
                                                   {7, 4}, {8, 8}, {9, 8}, {16, 8}, {64, 8}, {1000, 8}};
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(THR_fn_ulThreadCountForProcessors(processors), threads) << processors << " processors";

    const uint32_t previous = THR_g_ulThreadCount;
    for (const auto& [processors, threads] : cases) {
        if (processors == 0) continue;  // 0 removes the override
        kernel_testing::SetProcessorCount(processors);
        THR_fn_vInitThreadTable();
        EXPECT_EQ(THR_g_ulThreadCount, threads) << processors << " processors";
    }
    kernel_testing::SetProcessorCount(0);
    ASSERT_NE(THR_g_aulThreadIds, nullptr);
    for (uint32_t i = 0; i < THR_k_ThreadIdSlots; ++i) EXPECT_EQ(THR_g_aulThreadIds[i], 0u);
    THR_fn_vFreeThreadIds();
    EXPECT_EQ(THR_g_aulThreadIds, nullptr);
    THR_g_ulThreadCount = previous;
}

// ---- The frame step ---------------------------------------------------------------------------

TEST(FrameGraph, FirstTaskStepsTheClockAndEmptiesTheFrameMessages) {
    kernel_testing::FakeClockScope clock;
    TIM_fn_vInitModule();
    BAS_fn_vCreateFrameMessages();
    {
        SchedulerScope scheduler(1, true);
        ENG_fn_vBuildTaskGraph();
        const uint32_t counter = TIM_g_pstTimer->m_ulFrameCounter;

        kernel_testing::AdvanceClock(0.05);
        BAS_fn_vAddFrameMessage(3, 7);
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(TIM_g_pstTimer->m_ulFrameCounter, counter + 1);
        EXPECT_NEAR(TIM_g_pstTimer->m_fRawFrameDelta, 0.05f, 1e-4f);
        EXPECT_NEAR(TIM_g_pstTimer->m_fFrameDelta, 0.05f, 1e-4f);
        EXPECT_EQ(BAS_fn_pFindFrameMessage(3), nullptr);

        // A long frame advances the game by 0.2 s at most.
        kernel_testing::AdvanceClock(0.75);
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(TIM_g_pstTimer->m_ulFrameCounter, counter + 2);
        EXPECT_NEAR(TIM_g_pstTimer->m_fRawFrameDelta, 0.75f, 1e-3f);
        EXPECT_FLOAT_EQ(TIM_g_pstTimer->m_fFrameDelta, 0.2f);
    }
    BAS_fn_vReleaseFrameMessages();
    TIM_fn_vCloseModule();
}

// The loader's turn on the disk, the AI's mark on the dynamics-update record
// and the draw of the current world, which waits for the second frame.
TEST(FrameGraph, FrameTasksFollowTheDiskStateMarkTheDynamicsAndDrawFromTheSecondFrame) {
    kernel_testing::FakeClockScope clock;
    TIM_fn_vInitModule();
    BAS_fn_vCreateFrameMessages();
    BAS_fn_vInitScratchArea();
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    WOR_cl_World* world = WOR_fn_poNewWorld(0);
    WOR_g_pstCurrentWorld = world;
    auto videos = std::make_unique<videokit::ManagerScope>();
    ENG_st_DynamicsUpdate update{};
    ENG_g_pstDynamicsUpdate = &update;
    {
        SchedulerScope scheduler(1, true);
        ENG_fn_vBuildTaskGraph();
        world->m_ulDrawnViewportMask = 0x5;

        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ((*videos)->m_ulDiskState.load(), VID_k_DiskFree) << "no video: the disk stays free";
        EXPECT_EQ(update.m_ucRequested, 1);
        EXPECT_EQ(world->m_ulDrawnViewportMask, 0x5u) << "nothing is drawn in the first frame";

        // A video asks for the disk: with nothing of the loader's reading,
        // the frame grants it.
        (*videos)->m_ulDiskState = VID_k_DiskRequested;
        update.m_ucRequested = 0;
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ((*videos)->m_ulDiskState.load(), VID_k_DiskGranted);
        EXPECT_EQ(update.m_ucRequested, 1);
        EXPECT_EQ(world->m_ulDrawnViewportMask, 0u) << "the draw starts from no drawn viewport";
    }
    ENG_g_pstDynamicsUpdate = nullptr;
    videos.reset();
    WOR_g_pstCurrentWorld = nullptr;
    WOR_fn_vFreeWorldRecord(world);
    OBJ_fn_vCloseExtendedPool();
    OBJ_fn_vCloseObjectTable();
    BAS_fn_vFreeScratchArea();
    BAS_fn_vReleaseFrameMessages();
    TIM_fn_vCloseModule();
}

// The "RevudOdoruva" task steps the current world's grid: a cell a view came
// near is requested (with no pack to read it counts as loaded at once), and
// once the texture streaming mode leaves 1 the loaded cells go.
TEST(FrameGraph, TheStreamingTaskStepsTheCurrentWorldsGridWhileTheModeIsOne) {
    kernel_testing::FakeClockScope clock;
    TIM_fn_vInitModule();
    BAS_fn_vCreateFrameMessages();
    BAS_fn_vInitScratchArea();
    OBJ_fn_vInitObjectTable();
    OBJ_fn_vInitExtendedPool();
    WOR_cl_World* world = WOR_fn_poNewWorld(0);
    WOR_g_pstCurrentWorld = world;
    MAT_g_pstDeferredRelease = MAT_fn_pCreateTextureStreamer();
    STX_st_RevudOdoruva* grid = STX_fn_poCreate();
    grid->stMax = {2.0f, 2.0f, 2.0f};
    grid->fCellWidth = grid->fCellDepth = 2.0f;
    ASSERT_TRUE(STX_fn_bBuildTiles(grid, 1));
    world->m_pvSuperTexture = grid;
    {
        SchedulerScope scheduler(1, true);
        ENG_fn_vBuildTaskGraph();
        grid->pstCells[0].ulLastUse = TIM_g_pstTimer->m_ulFrameCounter;
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(grid->ucStreaming, 1);
        EXPECT_EQ(grid->pstCells[0].ulState, uint32_t(STX_k_CellLoaded));
        EXPECT_EQ(MAT_g_pstDeferredRelease->m_ulFrame, TIM_g_pstTimer->m_ulFrameCounter);
        MAT_g_pstDeferredRelease->m_ulMode = 0;
        THR_fn_vDispatchFrameJobs();
        EXPECT_EQ(grid->ucStreaming, 0);
        EXPECT_EQ(grid->pstCells[0].ulState, uint32_t(STX_k_CellUnloaded));
    }
    world->m_pvSuperTexture = nullptr;
    STX_fn_vDelete(grid);
    MAT_fn_vDestroyTextureStreamer(MAT_g_pstDeferredRelease);
    MAT_g_pstDeferredRelease = nullptr;
    WOR_g_pstCurrentWorld = nullptr;
    WOR_fn_vFreeWorldRecord(world);
    OBJ_fn_vCloseExtendedPool();
    OBJ_fn_vCloseObjectTable();
    BAS_fn_vFreeScratchArea();
    BAS_fn_vReleaseFrameMessages();
    TIM_fn_vCloseModule();
}

// A mode asked for during a frame is the next frame's mode and that frame's
// only: the dispatch takes the request and clears it.
TEST(FrameGraph, ARequestedModeIsTheNextFramesAlone) {
    THR_fn_vRequestFrameMode(3);   // no scheduler: nothing to ask
    SchedulerScope scheduler(1, true);
    THR_fn_vDispatchFrameJobs();
    EXPECT_EQ(scheduler->m_ulFrameMode, 0u);
    THR_fn_vRequestFrameMode(5);
    THR_fn_vRequestFrameMode(3);   // the later request replaces the earlier
    EXPECT_EQ(scheduler->m_ulFrameMode, 0u) << "the frame running keeps its mode";
    THR_fn_vDispatchFrameJobs();
    EXPECT_EQ(scheduler->m_ulFrameMode, 3u);
    EXPECT_EQ(scheduler->m_ulRequestedMode, 0u);
    THR_fn_vDispatchFrameJobs();
    EXPECT_EQ(scheduler->m_ulFrameMode, 0u);
}
