#include "engine/program/frame/detail/THR_Scheduler.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"

THR_st_Scheduler* THR_g_pstScheduler = nullptr;

namespace {

constexpr SIZE_T kWorkerStackSize = 0x40000;
constexpr LONG kSemaphoreMaximum = 0x7FFFFFFF;

void* AllocZeroed(size_t size, const char* what) {
    void* memory = calloc(1, size);
    if (!memory) DBG_fn_vFatal("THR: out of memory for %s", what);
    return memory;
}

// The scheduler's gates each start a cache line; released with free.
void* AllocZeroedAligned(size_t alignment, size_t size, const char* what) {
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* memory = aligned_alloc(alignment, rounded);
    if (!memory) DBG_fn_vFatal("THR: out of memory for %s", what);
    memset(memory, 0, rounded);
    return memory;
}

HANDLE Checked(HANDLE handle, const char* what) {
    if (!handle) DBG_fn_vFatal("THR: cannot create %s (error %u)", what, GetLastError());
    return handle;
}

bool ValidSlot(const THR_st_Scheduler* scheduler, int32_t index, const char* operation) {
    if (scheduler && index >= 0 && index < scheduler->m_lTaskCount) return true;
    DBG_fn_vError("THR: %s: no task slot %d", operation, index);
    return false;
}

// A gate's words are plain fields of the record (the scheduler record is
// cleared with memset and lives on the C heap) reached atomically.
std::atomic_ref<int32_t> SchedGateWord(int32_t& word) { return std::atomic_ref<int32_t>(word); }

inline void SchedCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a gate waiter looks at the count before it sleeps. A hand-off
// between two frame threads that both hold a core takes well under a
// microsecond, where a sleep and wake costs tens of microseconds on a quiet
// machine and far more on a loaded one: there a spin of some tens of
// microseconds catches most waits. On a machine whose cores are taken by
// other programs it does not pay: a spinning frame thread holds a core that
// the thread it waits for may be queued for (often the very thread it has
// just woken), and its spin counts against its own share, so it is queued
// behind the others when it has work. Each thread therefore keeps a spin
// budget per kind of wait, doubled when a spin was answered and halved when
// it ran out (the thread slept anyway): a quiet machine settles at the
// longest spin, a busy one at the shortest, which keeps a probe of the
// machine going. Then the waiter sleeps on the count itself (a futex), which
// costs the poster one wake only when it completes what the waiter waits
// for. The spin is timed by the steady clock: a pause lasts from a few
// cycles to over a hundred depending on the processor, and the performance
// counter may be a test's stopped clock.
constexpr int32_t kSchedSpinLongestUs = 100;
constexpr int32_t kSchedSpinShortestUs = 2;
constexpr int kSchedPausesPerClockRead = 16;

// Spin budgets in microseconds: for a task's prerequisites or the frame's
// end, and for a worker's next frame (a wait of its own length: frames come
// far apart in a game, back to back in a benchmark).
struct SchedSpinBudgets {
    int32_t tasks = 50;
    int32_t frames = 50;
};
thread_local SchedSpinBudgets t_stSchedSpin;

// What a wait for any post waits for: a count other than 0.
constexpr int32_t kSchedAnyCount = -1;

bool SchedGateReady(int32_t count, int32_t wakeAt) { return wakeAt == kSchedAnyCount ? count != 0 : count == wakeAt; }

// Spins until the count is `wakeAt` (or, for any count, not 0), for at most
// the budget, then sleeps on the count word; returns with the count seen
// ready (acquire: the posters' writes are visible). The waiter registers
// before its last test of the count, and a poster adds to the count before
// it looks for a waiter, both sequentially consistent: either the test sees
// the post, or the poster sees the waiter and wakes it, and a wake that
// comes before the waiter sleeps finds the count changed, so the sleep
// returns at once. Posts that do not make the count ready wake nobody; the
// sleep on their value ends with the wake of the one that does.
void SchedGateAwait(THR_st_Gate* gate, int32_t wakeAt, int32_t& budget) {
    auto count = SchedGateWord(gate->m_lCount);
    if (SchedGateReady(count.load(std::memory_order_acquire), wakeAt)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(budget);
    do {
        for (int i = 0; i < kSchedPausesPerClockRead; ++i) {
            SchedCpuRelax();
            if (SchedGateReady(count.load(std::memory_order_acquire), wakeAt)) {
                budget = budget * 2 < kSchedSpinLongestUs ? budget * 2 : kSchedSpinLongestUs;
                return;
            }
        }
    } while (std::chrono::steady_clock::now() < deadline);
    budget = budget / 2 > kSchedSpinShortestUs ? budget / 2 : kSchedSpinShortestUs;
    auto waiters = SchedGateWord(gate->m_lWaiters);
    SchedGateWord(gate->m_lWakeAt).store(wakeAt, std::memory_order_relaxed);
    waiters.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        const int32_t seen = count.load(std::memory_order_seq_cst);
        if (SchedGateReady(seen, wakeAt)) break;
        count.wait(seen, std::memory_order_seq_cst);
    }
    waiters.fetch_sub(1, std::memory_order_relaxed);
}

void SchedGateAwait(THR_st_Gate* gate, int32_t wakeAt) { SchedGateAwait(gate, wakeAt, t_stSchedSpin.tasks); }

// After the count became `count`: wakes the sleeping waiter if that is what
// it waits for. Posts before the last one of a frame wake nobody.
void SchedGateWake(THR_st_Gate* gate, int32_t count) {
    if (SchedGateWord(gate->m_lWaiters).load(std::memory_order_seq_cst) == 0) return;
    if (!SchedGateReady(count, SchedGateWord(gate->m_lWakeAt).load(std::memory_order_relaxed))) return;
    SchedGateWord(gate->m_lCount).notify_one();
}

}  // namespace

// ---- Mutex cells -------------------------------------------------------------------------

THR_st_MutexCell* THR_fn_pCreateMutex() {
    auto* cell = static_cast<THR_st_MutexCell*>(AllocZeroed(sizeof(THR_st_MutexCell), "a mutex cell"));
    cell->m_hMutex = Checked(CreateMutexA(nullptr, FALSE, nullptr), "a gate mutex");
    return cell;
}

void THR_fn_vLockMutex(THR_st_MutexCell* pstMutex) { WaitForSingleObject(pstMutex->m_hMutex, INFINITE); }

void THR_fn_vUnlockMutex(THR_st_MutexCell* pstMutex) { ReleaseMutex(pstMutex->m_hMutex); }

void THR_fn_vDeleteMutex(THR_st_MutexCell* pstMutex) {
    if (!pstMutex) return;
    CloseHandle(pstMutex->m_hMutex);
    free(pstMutex);
}

// ---- Conditions ---------------------------------------------------------------------------

void THR_fn_vInitCondition(THR_st_Condition* pstCondition, THR_st_MutexCell* pstMutex) {
    if (pstCondition->m_bInitialised) return;
    pstCondition->m_lWaiterCount = 0;
    pstCondition->m_lBroadcast = 0;
    pstCondition->m_hWakeSemaphore =
        Checked(CreateSemaphoreA(nullptr, 0, kSemaphoreMaximum, nullptr), "a condition semaphore");
    InitializeCriticalSection(&pstCondition->m_stWaiterLock);
    pstCondition->m_hWaitersDone = Checked(CreateEventA(nullptr, FALSE, FALSE, nullptr), "a condition event");
    pstCondition->m_hMutex = pstMutex->m_hMutex;
    pstCondition->m_bInitialised = 1;
}

THR_st_Condition* THR_fn_pCreateCondition(THR_st_MutexCell* pstMutex) {
    auto* condition = static_cast<THR_st_Condition*>(AllocZeroed(sizeof(THR_st_Condition), "a condition"));
    THR_fn_vInitCondition(condition, pstMutex);
    return condition;
}

void THR_fn_vConditionWait(THR_st_Condition* pstCondition) {
    EnterCriticalSection(&pstCondition->m_stWaiterLock);
    ++pstCondition->m_lWaiterCount;
    LeaveCriticalSection(&pstCondition->m_stWaiterLock);

    SignalObjectAndWait(pstCondition->m_hMutex, pstCondition->m_hWakeSemaphore, INFINITE, FALSE);

    EnterCriticalSection(&pstCondition->m_stWaiterLock);
    --pstCondition->m_lWaiterCount;
    const bool lastOfBroadcast = pstCondition->m_lBroadcast != 0 && pstCondition->m_lWaiterCount == 0;
    LeaveCriticalSection(&pstCondition->m_stWaiterLock);

    if (lastOfBroadcast)
        SignalObjectAndWait(pstCondition->m_hWaitersDone, pstCondition->m_hMutex, INFINITE, FALSE);
    else
        WaitForSingleObject(pstCondition->m_hMutex, INFINITE);
}

void THR_fn_vConditionSignal(THR_st_Condition* pstCondition) {
    EnterCriticalSection(&pstCondition->m_stWaiterLock);
    const bool haveWaiters = pstCondition->m_lWaiterCount > 0;
    LeaveCriticalSection(&pstCondition->m_stWaiterLock);
    if (haveWaiters) ReleaseSemaphore(pstCondition->m_hWakeSemaphore, 1, nullptr);
}

void THR_fn_vDestroyCondition(THR_st_Condition* pstCondition) {
    if (!pstCondition->m_bInitialised) return;
    pstCondition->m_hMutex = nullptr;
    pstCondition->m_lWaiterCount = 0;
    pstCondition->m_lBroadcast = 0;
    CloseHandle(pstCondition->m_hWaitersDone);
    DeleteCriticalSection(&pstCondition->m_stWaiterLock);
    CloseHandle(pstCondition->m_hWakeSemaphore);
    pstCondition->m_bInitialised = 0;
}

void THR_fn_vDeleteCondition(THR_st_Condition* pstCondition) {
    if (!pstCondition) return;
    THR_fn_vDestroyCondition(pstCondition);
    free(pstCondition);
}

// ---- Gates ----------------------------------------------------------------------------------

void THR_fn_vInitGate(THR_st_Gate* pstGate) {
    pstGate->m_lCount = 0;
    pstGate->m_lLastValue = 0;
    pstGate->m_lWaiters = 0;
    pstGate->m_lWakeAt = 0;
    pstGate->m_pstMutex = THR_fn_pCreateMutex();
    pstGate->m_pstCondition = THR_fn_pCreateCondition(pstGate->m_pstMutex);
}

void THR_fn_vDestroyGate(THR_st_Gate* pstGate) {
    if (pstGate->m_pstCondition) THR_fn_vDeleteCondition(pstGate->m_pstCondition);
    if (pstGate->m_pstMutex) THR_fn_vDeleteMutex(pstGate->m_pstMutex);
    pstGate->m_pstCondition = nullptr;
    pstGate->m_pstMutex = nullptr;
    pstGate->m_lCount = 0;
    pstGate->m_lWaiters = 0;
}

void THR_fn_vGateSet(THR_st_Gate* pstGate) {
    SchedGateWord(pstGate->m_lCount).store(1, std::memory_order_seq_cst);
    SchedGateWake(pstGate, 1);
}

namespace {

// THR_fn_vGatePost, returning the count the post made.
int32_t SchedGatePost(THR_st_Gate* gate, int32_t value) {
    SchedGateWord(gate->m_lLastValue).store(value, std::memory_order_relaxed);
    const int32_t count = SchedGateWord(gate->m_lCount).fetch_add(1, std::memory_order_seq_cst) + 1;
    SchedGateWake(gate, count);
    return count;
}

}  // namespace

void THR_fn_vGatePost(THR_st_Gate* pstGate, int32_t lValue) { SchedGatePost(pstGate, lValue); }

void THR_fn_vGateWaitAny(THR_st_Gate* pstGate) {
    SchedGateAwait(pstGate, kSchedAnyCount);
    // Sets that came in meanwhile are absorbed, as a second set before the
    // wait is.
    SchedGateWord(pstGate->m_lCount).store(0, std::memory_order_relaxed);
}

void THR_fn_vGateWaitCount(THR_st_Gate* pstGate, int32_t lCount) {
    SchedGateAwait(pstGate, lCount);
    SchedGateWord(pstGate->m_lCount).fetch_sub(lCount, std::memory_order_relaxed);
}

// ---- Scheduler life ----------------------------------------------------------------------------

void THR_fn_vConstructScheduler(THR_st_Scheduler* pstScheduler) {
    memset(pstScheduler, 0, sizeof(*pstScheduler));
    for (ENG_st_TaskSlot& slot : pstScheduler->m_astSlots) {
        slot.m_ucWorker = THR_k_NoWorker;
        memset(slot.m_aucWorkerOn, THR_k_NoWorker, sizeof(slot.m_aucWorkerOn));
    }
    pstScheduler->m_bThreaded = 1;
    uint32_t count = THR_g_ulThreadCount;
    if (count < 1) count = 1;
    if (count > THR_k_MaxWorkers) count = THR_k_MaxWorkers;
    pstScheduler->m_ulThreadCount = count;
    pstScheduler->m_ulFrameThreads = count;
    pstScheduler->m_ulUsableCounts = 1u << (count - 1);
}

void THR_fn_vCreateWorkers() {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!scheduler) return;
    scheduler->m_apoThreads[0] = THR_fn_pWrapCurrentThread();
    THR_fn_vInitGate(&scheduler->m_stDoneGate);
    for (uint32_t w = 1; w < scheduler->m_ulThreadCount; ++w) {
        THR_fn_vInitGate(&scheduler->m_astWorkerGates[w]);
        // Created suspended: the record is complete before the thread reads it.
        THR_cl_Thread* thread =
            THR_fn_pCreateThread(THR_k_PriorityNormal, THR_fn_ulWorkerThreadStart, w, w, kWorkerStackSize);
        // A frame whose worker is missing would wait for it for ever.
        if (!thread->m_hThread) DBG_fn_vFatal("THR: cannot create frame worker %u (error %u)", w, GetLastError());
        scheduler->m_apoThreads[w] = thread;
    }
    // Each worker reports once it has entered its id in the thread-id table:
    // the table is complete, and its entries visible here, before any frame,
    // whichever workers the frames then wake.
    const int32_t workers = static_cast<int32_t>(scheduler->m_ulThreadCount) - 1;
    if (workers > 0) THR_fn_vGateWaitCount(&scheduler->m_stDoneGate, workers);
}

void THR_fn_vStopWorkers() {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!scheduler) return;
    for (uint32_t w = 1; w < scheduler->m_ulThreadCount; ++w) {
        THR_cl_Thread* thread = scheduler->m_apoThreads[w];
        if (!thread) continue;
        thread->m_bExitRequested.store(1, std::memory_order_release);
        THR_fn_vGateSet(&scheduler->m_astWorkerGates[w]);
    }
    // Every worker, also one bound to no slot, was woken and reports once.
    const int32_t workers = static_cast<int32_t>(scheduler->m_ulThreadCount) - 1;
    if (workers > 0) THR_fn_vGateWaitCount(&scheduler->m_stDoneGate, workers);
    // A worker still reads its record after its last report (quit flag,
    // finished flag): the records are released only once the threads ended.
    for (uint32_t w = 1; w < scheduler->m_ulThreadCount; ++w) {
        THR_cl_Thread* thread = scheduler->m_apoThreads[w];
        if (thread && thread->m_hThread) WaitForSingleObject(thread->m_hThread, INFINITE);
    }
}

void THR_fn_vDestroyScheduler(THR_st_Scheduler* pstScheduler) {
    if (pstScheduler->m_apoThreads[0]) pstScheduler->m_apoThreads[0]->vRelease();
    pstScheduler->m_apoThreads[0] = nullptr;
    THR_fn_vDestroyGate(&pstScheduler->m_stDoneGate);
    for (int32_t i = 0; i < pstScheduler->m_lTaskCount; ++i) THR_fn_vDestroyGate(&pstScheduler->m_astTaskGates[i]);
    for (uint32_t w = 1; w < pstScheduler->m_ulThreadCount; ++w) {
        THR_fn_vDestroyGate(&pstScheduler->m_astWorkerGates[w]);
        if (pstScheduler->m_apoThreads[w]) pstScheduler->m_apoThreads[w]->vRelease();
        pstScheduler->m_apoThreads[w] = nullptr;
    }
    pstScheduler->m_lTaskCount = 0;
}

void THR_fn_vOpenSchedulerModule() {
    if (THR_g_pstScheduler) return;
    auto* scheduler = static_cast<THR_st_Scheduler*>(
        AllocZeroedAligned(alignof(THR_st_Scheduler), sizeof(THR_st_Scheduler), "the frame scheduler"));
    THR_fn_vConstructScheduler(scheduler);
    THR_g_pstScheduler = scheduler;
    THR_fn_vCreateWorkers();
}

void THR_fn_vCloseSchedulerModule() {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!scheduler) return;
    THR_fn_vStopWorkers();
    THR_fn_vDestroyScheduler(scheduler);
    THR_g_pstScheduler = nullptr;
    free(scheduler);
}

// ---- Building the graph ---------------------------------------------------------------------------

void THR_fn_vAddTask(THR_tdpfn_lTaskBody pfnBody, uint32_t ulColour, uint16_t uwFlags) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!scheduler) {
        DBG_fn_vError("THR: a task was added with no scheduler");
        return;
    }
    if (scheduler->m_lTaskCount >= THR_k_MaxTasks) {
        DBG_fn_vError("THR: the frame scheduler holds at most %d tasks", THR_k_MaxTasks);
        return;
    }
    if (!pfnBody) {
        DBG_fn_vError("THR: a task without a body was refused");
        return;
    }
    const int32_t index = scheduler->m_lTaskCount;
    ENG_st_TaskSlot& slot = scheduler->m_astSlots[index];
    memset(&slot, 0, sizeof(slot));
    slot.m_fCost = 0.0f;
    slot.m_uwFlags = uwFlags;
    slot.m_ucWorker = THR_k_NoWorker;
    memset(slot.m_aucWorkerOn, THR_k_NoWorker, sizeof(slot.m_aucWorkerOn));
    slot.m_ulColour = ulColour;
    slot.m_pfnBody = pfnBody;
    THR_fn_vInitGate(&scheduler->m_astTaskGates[index]);
    scheduler->m_lTaskCount = index + 1;
    scheduler->m_bWorkerSlotsStale = 1;
}

void THR_fn_vSetTaskCost(int32_t lIndex, float fCost) {
    if (!ValidSlot(THR_g_pstScheduler, lIndex, "cost")) return;
    THR_g_pstScheduler->m_astSlots[lIndex].m_fCost = fCost;
}

void THR_fn_vSetTaskWorker(int32_t lIndex, uint32_t ulWorker) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!ValidSlot(scheduler, lIndex, "worker")) return;
    if (ulWorker >= scheduler->m_ulThreadCount) {
        DBG_fn_vError("THR: task slot %d bound to worker %u of %u threads", lIndex, ulWorker,
                      scheduler->m_ulThreadCount);
        return;
    }
    ENG_st_TaskSlot& slot = scheduler->m_astSlots[lIndex];
    slot.m_ucWorker = static_cast<uint8_t>(ulWorker);
    slot.m_aucWorkerOn[scheduler->m_ulThreadCount - 1] = static_cast<uint8_t>(ulWorker);
    scheduler->m_bWorkerSlotsStale = 1;
}

void THR_fn_vSetTaskWorkerOn(int32_t lIndex, uint32_t ulThreadCount, uint32_t ulWorker) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!ValidSlot(scheduler, lIndex, "worker")) return;
    if (ulThreadCount < 1 || ulThreadCount > scheduler->m_ulThreadCount || ulWorker >= ulThreadCount) {
        DBG_fn_vError("THR: task slot %d bound to worker %u of %u threads (the scheduler has %u)", lIndex, ulWorker,
                      ulThreadCount, scheduler->m_ulThreadCount);
        return;
    }
    if (ulThreadCount == scheduler->m_ulThreadCount) {
        THR_fn_vSetTaskWorker(lIndex, ulWorker);
        return;
    }
    scheduler->m_astSlots[lIndex].m_aucWorkerOn[ulThreadCount - 1] = static_cast<uint8_t>(ulWorker);
    scheduler->m_bWorkerSlotsStale = 1;
}

void THR_fn_vLinkTasks(int32_t lFrom, int32_t lTo) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!ValidSlot(scheduler, lFrom, "link") || !ValidSlot(scheduler, lTo, "link")) return;
    // Every thread walks the slots in order, so a prerequisite placed after
    // its dependant could be waited for by a thread that has not reached it.
    if (lFrom >= lTo) {
        DBG_fn_vError("THR: task slot %d cannot wait for slot %d, which comes after it", lTo, lFrom);
        return;
    }
    ENG_st_TaskSlot& from = scheduler->m_astSlots[lFrom];
    ENG_st_TaskSlot& to = scheduler->m_astSlots[lTo];
    if (from.m_ucSuccessorCount >= THR_k_MaxLinks || to.m_ucPrerequisiteCount >= THR_k_MaxLinks) {
        DBG_fn_vError("THR: link %d -> %d refused: a task has at most %u prerequisites and %u successors", lFrom, lTo,
                      THR_k_MaxLinks, THR_k_MaxLinks);
        return;
    }
    from.m_apstSuccessors[from.m_ucSuccessorCount++] = &scheduler->m_astTaskGates[lTo];
    to.m_apstPrerequisites[to.m_ucPrerequisiteCount++] = &from;
    // A worker's first slot may now have a prerequisite: who wakes it changes.
    scheduler->m_bWorkerSlotsStale = 1;
}

// ---- Frame ----------------------------------------------------------------------------------------

namespace {

const THR_st_FrameLayout& FrameLayout(const THR_st_Scheduler* scheduler) {
    return scheduler->m_astLayouts[scheduler->m_ulFrameThreads - 1];
}

}  // namespace

void THR_fn_vWakeWorkers() {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    const THR_st_FrameLayout& layout = FrameLayout(scheduler);
    for (uint32_t n = 0; n < layout.m_ucStartWorkerCount; ++n)
        THR_fn_vGateSet(&scheduler->m_astWorkerGates[layout.m_aucStartWorkers[n]]);
}

void THR_fn_vWaitForWork(uint32_t ulWorker) {
    // A wait of a frame's length, whose spin budget is kept apart from the
    // tasks' waits: frames come far apart in a game, back to back in a
    // benchmark.
    THR_st_Gate* gate = &THR_g_pstScheduler->m_astWorkerGates[ulWorker];
    SchedGateAwait(gate, kSchedAnyCount, t_stSchedSpin.frames);
    SchedGateWord(gate->m_lCount).store(0, std::memory_order_relaxed);
}

void THR_fn_vReportWorkerDone(uint32_t ulWorker) {
    THR_fn_vGatePost(&THR_g_pstScheduler->m_stDoneGate, static_cast<int32_t>(ulWorker));
}

void THR_fn_vWaitAllWorkersDone() {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    // Only the workers with slots in this frame's layout were woken and
    // report. With none (one thread, or every slot on the main thread) the
    // count is already 0: there is nothing to wait for and nothing to reset.
    const int32_t workers = FrameLayout(scheduler).m_ucActiveWorkerCount;
    if (workers > 0) THR_fn_vGateWaitCount(&scheduler->m_stDoneGate, workers);
}

void THR_fn_vWaitForPrerequisites(int32_t lIndex) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    THR_fn_vGateWaitCount(&scheduler->m_astTaskGates[lIndex], scheduler->m_astSlots[lIndex].m_ucPrerequisiteCount);
}

void THR_fn_vCompleteTask(ENG_st_TaskSlot* pstSlot, int32_t lIndex) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    const uint8_t* wakes = FrameLayout(scheduler).m_aucWakesWorker;
    for (uint32_t k = 0; k < pstSlot->m_ucSuccessorCount; ++k) {
        THR_st_Gate* gate = pstSlot->m_apstSuccessors[k];
        const int32_t count = SchedGatePost(gate, lIndex);
        // The post that completes a worker's first slot wakes the worker:
        // exactly one per frame, so that no wake is left over for the next.
        const int32_t next = static_cast<int32_t>(gate - scheduler->m_astTaskGates);
        const uint8_t worker = wakes[next];
        if (worker != THR_k_NoWorker && count == scheduler->m_astSlots[next].m_ucPrerequisiteCount)
            THR_fn_vGateSet(&scheduler->m_astWorkerGates[worker]);
    }
}

int64_t THR_fn_llReadFrameClock() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

namespace {

// Whether the bodies' random draws come from streams of their own: in fixed
// steps (set before the first frame and cleared after the last), with a
// timer. Read once a frame by each thread.
bool BodyStreams() { return TIM_fn_bFixedStep() && TIM_g_pstTimer; }

// A task's body. In fixed steps its random draws come from a stream of its
// own, placed by the frame and the slot, whatever thread runs it and
// whatever runs beside it: the engine's table and 17-bit generator, and the
// C run-time generator, whose state is the thread's own and would otherwise
// carry what the tasks run before on that thread drew. The thread's state
// goes back after, so that what the main thread draws between frames does
// not depend on which tasks it ran.
void RunBody(ENG_st_TaskSlot* slot, uint32_t index, bool streams) {
    if (!streams) {
        slot->m_pfnBody(0);
        return;
    }
    const uint32_t seed = TIM_g_pstTimer->m_ulFrameCounter * static_cast<uint32_t>(THR_k_MaxTasks) + index;
    MATH_fn_vBeginRandomStream(seed);
    const unsigned int threadState = CRT_randstate();
    CRT_srand(MATH_fn_ulMixStreamSeed(seed));
    slot->m_pfnBody(0);
    CRT_srand(threadState);
    MATH_fn_vEndRandomStream();
}

}  // namespace

void THR_fn_vRunAssignedTasks(THR_st_Scheduler* pstScheduler, uint32_t ulWorker) {
    const bool paused = pstScheduler->m_bPausedFrame != 0;
    const bool timed = pstScheduler->m_bTimeFrames != 0;
    const bool streams = BodyStreams();
    // Alone (no worker has slots this frame), the thread runs every slot in
    // slot order, and each slot follows its prerequisites: they have all
    // completed, so there is nothing to wait for and nobody to tell (the
    // counts would only be raised and reset).
    const THR_st_FrameLayout& layout = FrameLayout(pstScheduler);
    const bool alone = layout.m_ucActiveWorkerCount == 0;
    const uint8_t* order = layout.m_aaucWorkerSlots[ulWorker];
    const uint32_t count = layout.m_aucWorkerSlotCount[ulWorker];
    // Each thread resets the run states of its own slots, so that no thread
    // writes into the slots that another one reads.
    for (uint32_t n = 0; n < count; ++n) pstScheduler->m_astSlots[order[n]].m_ucRunState = THR_k_SlotNotRun;
    if (alone && !timed) {
        // The loop below without its waits, posts and clock reads: with one
        // thread a frame is little more than the calls of its bodies.
        for (uint32_t n = 0; n < count; ++n) {
            ENG_st_TaskSlot* slot = &pstScheduler->m_astSlots[order[n]];
            slot->m_ucRunState = THR_k_SlotRunning;
            if (!paused || (slot->m_uwFlags & THR_k_RunsWhilePaused)) RunBody(slot, order[n], streams);
            slot->m_ucRunState = THR_k_SlotDone;
        }
        return;
    }
    int64_t mark = timed ? THR_fn_llReadFrameClock() : 0;
    int64_t work = 0, wait = 0;
    for (uint32_t n = 0; n < count; ++n) {
        const int32_t i = order[n];
        ENG_st_TaskSlot* slot = &pstScheduler->m_astSlots[i];
        if (slot->m_ucPrerequisiteCount && !alone) THR_fn_vWaitForPrerequisites(i);
        slot->m_ucRunState = THR_k_SlotRunning;
        if (timed) {
            const int64_t now = THR_fn_llReadFrameClock();
            wait += now - mark;
            mark = now;
        }
        if (!paused || (slot->m_uwFlags & THR_k_RunsWhilePaused)) RunBody(slot, i, streams);
        if (timed) {
            const int64_t now = THR_fn_llReadFrameClock();
            work += now - mark;
            mark = now;
        }
        slot->m_ucRunState = THR_k_SlotDone;
        if (!alone) THR_fn_vCompleteTask(slot, i);
    }
    if (timed) {
        // Read by the main thread once this thread reported its end of frame.
        pstScheduler->m_allWorkTicks[ulWorker] = work;
        pstScheduler->m_allWaitTicks[ulWorker] = wait + (THR_fn_llReadFrameClock() - mark);
    }
}

namespace {

// The per-worker slot lists of each usable thread count, from the slots'
// bindings, and who wakes each worker. A slot bound to no worker, or to one
// the scheduler does not have, is in no list: it never runs, as before.
// Called between frames, with every worker asleep.
void BuildLayout(THR_st_Scheduler* scheduler, uint32_t threads) {
    THR_st_FrameLayout& layout = scheduler->m_astLayouts[threads - 1];
    for (uint8_t& count : layout.m_aucWorkerSlotCount) count = 0;
    for (uint8_t& worker : layout.m_aucWakesWorker) worker = THR_k_NoWorker;
    for (int32_t i = 0; i < scheduler->m_lTaskCount; ++i) {
        const uint8_t worker = scheduler->m_astSlots[i].m_aucWorkerOn[threads - 1];
        if (worker >= threads) continue;
        layout.m_aaucWorkerSlots[worker][layout.m_aucWorkerSlotCount[worker]++] = static_cast<uint8_t>(i);
    }
    layout.m_ucStartWorkerCount = 0;
    layout.m_ucActiveWorkerCount = 0;
    for (uint32_t w = 1; w < threads; ++w) {
        if (layout.m_aucWorkerSlotCount[w] == 0) continue;
        ++layout.m_ucActiveWorkerCount;
        // Its first slot's prerequisites all run on other threads (its own
        // would come before it): the last of them to complete wakes it.
        const uint8_t first = layout.m_aaucWorkerSlots[w][0];
        if (scheduler->m_astSlots[first].m_ucPrerequisiteCount == 0)
            layout.m_aucStartWorkers[layout.m_ucStartWorkerCount++] = static_cast<uint8_t>(w);
        else
            layout.m_aucWakesWorker[first] = static_cast<uint8_t>(w);
    }
}

// A count fewer than the full one can be used only if it runs exactly the
// slots the full count runs: a slot bound for all threads but not for it
// would be left out of its frames.
bool CountUsable(const THR_st_Scheduler* scheduler, uint32_t threads) {
    bool bound = false;
    for (int32_t i = 0; i < scheduler->m_lTaskCount; ++i) {
        const ENG_st_TaskSlot& slot = scheduler->m_astSlots[i];
        const bool full = slot.m_ucWorker < scheduler->m_ulThreadCount;
        const bool here = slot.m_aucWorkerOn[threads - 1] < threads;
        if (full != here) return false;
        bound = bound || here;
    }
    return bound;
}

void BuildWorkerSlotLists(THR_st_Scheduler* scheduler) {
    const uint32_t all = scheduler->m_ulThreadCount;
    scheduler->m_ulUsableCounts = 1u << (all - 1);
    for (uint32_t threads = 1; threads < all; ++threads)
        if (CountUsable(scheduler, threads)) scheduler->m_ulUsableCounts |= 1u << (threads - 1);
    for (uint32_t threads = 1; threads <= all; ++threads)
        if (scheduler->m_ulUsableCounts & (1u << (threads - 1))) BuildLayout(scheduler, threads);
    scheduler->m_bWorkerSlotsStale = 0;
}

// The count of the next frame: the fixed one, the only one, or the policy's.
uint32_t ChooseFrameThreads(THR_st_Scheduler* scheduler) {
    const uint32_t usable = scheduler->m_ulUsableCounts;
    const uint32_t fixed = scheduler->m_ulFixedThreads;
    if (fixed) return fixed <= scheduler->m_ulThreadCount && (usable & (1u << (fixed - 1))) ? fixed
                                                                                          : scheduler->m_ulThreadCount;
    if ((usable & (usable - 1)) == 0) return scheduler->m_ulThreadCount;
    return THR_fn_ulChooseFrameThreads(&scheduler->m_stPolicy, usable);
}

}  // namespace

void THR_fn_vDispatchFrameJobs(uint8_t bPaused) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    if (!scheduler) return;
    // Written before the workers are woken; they read them after taking their
    // gate. Written only when they change, so that the workers' copies of
    // their lines stay valid from frame to frame.
    if (scheduler->m_bWorkerSlotsStale) BuildWorkerSlotLists(scheduler);
    const uint32_t threads = ChooseFrameThreads(scheduler);
    if (scheduler->m_ulFrameThreads != threads) scheduler->m_ulFrameThreads = threads;
    // Only a choice needs the dispatch's time: with one usable count, or a
    // fixed one, the clock is not read.
    const uint32_t usable = scheduler->m_ulUsableCounts;
    const bool measured = scheduler->m_ulFixedThreads == 0 && (usable & (usable - 1)) != 0;
    const auto started = measured ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    if (scheduler->m_bTimeFrames) {
        // A worker without slots this frame takes no part in it: nothing of
        // an earlier frame of its stays in the report.
        const THR_st_FrameLayout& layout = FrameLayout(scheduler);
        for (uint32_t w = 1; w < scheduler->m_ulThreadCount; ++w)
            if (w >= threads || layout.m_aucWorkerSlotCount[w] == 0) {
                scheduler->m_allWorkTicks[w] = 0;
                scheduler->m_allWaitTicks[w] = 0;
            }
    }
    if (scheduler->m_bPausedFrame != bPaused) scheduler->m_bPausedFrame = bPaused;
    // The request was made by the previous frame's tasks, all done now.
    scheduler->m_ulFrameMode = scheduler->m_ulRequestedMode;
    scheduler->m_ulRequestedMode = 0;
    if (scheduler->m_llPresentTicks != 0) scheduler->m_llPresentTicks = 0;
    THR_fn_vWakeWorkers();
    THR_fn_vRunAssignedTasks(scheduler, 0);
    const int64_t lastSlot = scheduler->m_bTimeFrames ? THR_fn_llReadFrameClock() : 0;
    THR_fn_vWaitAllWorkersDone();
    if (scheduler->m_bTimeFrames) scheduler->m_allWaitTicks[0] += THR_fn_llReadFrameClock() - lastSlot;
    if (measured)
        THR_fn_vRecordFrameThreads(
            &scheduler->m_stPolicy, threads,
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
}

void THR_fn_vFixFrameThreads(uint32_t ulThreadCount) {
    if (THR_g_pstScheduler) THR_g_pstScheduler->m_ulFixedThreads = ulThreadCount;
}

// ---- Choosing a frame's thread count ------------------------------------------------------------------

int64_t THR_fn_llFrameThreadsEstimate(const THR_st_ThreadPolicy* pstPolicy, uint32_t ulThreads) {
    if (ulThreads < 1 || ulThreads > THR_k_MaxWorkers) return -1;
    const THR_st_ThreadEstimate& e = pstPolicy->m_astEstimates[ulThreads - 1];
    if (e.m_ucCount == 0) return -1;
    int64_t sorted[THR_k_PolicySamples];
    for (uint32_t i = 0; i < e.m_ucCount; ++i) {
        // Insertion: a handful of values.
        uint32_t k = i;
        for (; k > 0 && sorted[k - 1] > e.m_allNanoseconds[i]; --k) sorted[k] = sorted[k - 1];
        sorted[k] = e.m_allNanoseconds[i];
    }
    return sorted[(e.m_ucCount - 1) / 2];
}

void THR_fn_vRecordFrameThreads(THR_st_ThreadPolicy* pstPolicy, uint32_t ulThreads, int64_t llNanoseconds) {
    if (ulThreads < 1 || ulThreads > THR_k_MaxWorkers) return;
    THR_st_ThreadEstimate& e = pstPolicy->m_astEstimates[ulThreads - 1];
    e.m_allNanoseconds[e.m_ucNext] = llNanoseconds < 0 ? 0 : llNanoseconds;
    e.m_ucNext = static_cast<uint8_t>((e.m_ucNext + 1) % THR_k_PolicySamples);
    if (e.m_ucCount < THR_k_PolicySamples) ++e.m_ucCount;
}

namespace {

void ForgetProbe(THR_st_ThreadPolicy* policy) {
    policy->m_ucProbe = 0;
    policy->m_ucProbeLeft = 0;
    policy->m_ucAfterLeft = 0;
}

// The probe's frames and the current count's after them have run: move, or
// probe less often.
void JudgeProbe(THR_st_ThreadPolicy* policy) {
    const uint32_t probe = policy->m_ucProbe;
    ForgetProbe(policy);
    const int64_t after = THR_fn_llFrameThreadsEstimate(policy, policy->m_ucCurrent);
    const int64_t tried = THR_fn_llFrameThreadsEstimate(policy, probe);
    const int64_t before = policy->m_llBefore;
    bool move = false;
    if (after >= 0 && tried >= 0 && before >= 0) {
        const int64_t against = before < after ? before : after;
        move = probe > policy->m_ucCurrent ? tried < against - against / 8 : tried <= against;
    }
    if (move) {
        policy->m_ucCurrent = static_cast<uint8_t>(probe);
        policy->m_ucBackOff = 0;
    } else if (policy->m_ucBackOff < THR_k_ProbeBackOff) {
        ++policy->m_ucBackOff;
    }
    policy->m_ulNextProbe = policy->m_ulFrame + (THR_k_ProbePeriod << policy->m_ucBackOff);
}

}  // namespace

uint32_t THR_fn_ulChooseFrameThreads(THR_st_ThreadPolicy* pstPolicy, uint32_t ulCandidates) {
    ulCandidates &= (1u << THR_k_MaxWorkers) - 1;
    if (ulCandidates == 0) return 1;
    const uint32_t frame = ++pstPolicy->m_ulFrame;
    const auto candidate = [ulCandidates](uint32_t c) { return c != 0 && (ulCandidates & (1u << (c - 1))) != 0; };
    // The current count, or the fewest threads when it cannot be used (or
    // before the first frame).
    if (!candidate(pstPolicy->m_ucCurrent)) {
        pstPolicy->m_ucCurrent = static_cast<uint8_t>(__builtin_ctz(ulCandidates) + 1);
        pstPolicy->m_ucBackOff = 0;
        pstPolicy->m_ulNextProbe = frame + THR_k_ProbePeriod;
        ForgetProbe(pstPolicy);
    }
    const uint32_t current = pstPolicy->m_ucCurrent;
    if (pstPolicy->m_ucProbe != 0 && !candidate(pstPolicy->m_ucProbe)) ForgetProbe(pstPolicy);
    if (pstPolicy->m_ucProbe != 0) {
        if (pstPolicy->m_ucProbeLeft > 0) {
            --pstPolicy->m_ucProbeLeft;
            return pstPolicy->m_ucProbe;
        }
        if (pstPolicy->m_ucAfterLeft > 0) {
            --pstPolicy->m_ucAfterLeft;
            return current;
        }
        JudgeProbe(pstPolicy);
        return pstPolicy->m_ucCurrent;
    }
    if (frame < pstPolicy->m_ulNextProbe) return current;
    // A probe of a neighbour: the next fewer and the next more threads in turn.
    uint32_t fewer = 0, more = 0;
    for (uint32_t c = current - 1; c >= 1 && fewer == 0; --c)
        if (candidate(c)) fewer = c;
    for (uint32_t c = current + 1; c <= THR_k_MaxWorkers && more == 0; ++c)
        if (candidate(c)) more = c;
    if (fewer == 0 && more == 0) return current;
    const int64_t before = THR_fn_llFrameThreadsEstimate(pstPolicy, current);
    if (before < 0) return current;  // nothing to judge a probe against yet
    const bool useFewer = (pstPolicy->m_bProbeFewer != 0 && fewer != 0) || more == 0;
    pstPolicy->m_bProbeFewer = pstPolicy->m_bProbeFewer ? 0 : 1;
    pstPolicy->m_ucProbe = static_cast<uint8_t>(useFewer ? fewer : more);
    pstPolicy->m_ucProbeLeft = THR_k_PolicySamples - 1;
    pstPolicy->m_ucAfterLeft = THR_k_PolicySamples;
    pstPolicy->m_llBefore = before;
    return pstPolicy->m_ucProbe;
}

void THR_fn_vRequestFrameMode(uint32_t ulMode) {
    if (THR_g_pstScheduler) THR_g_pstScheduler->m_ulRequestedMode = ulMode;
}

// ---- Worker side ------------------------------------------------------------------------------------

DWORD THR_fn_ulWorkerThreadStart(LPVOID pvThread) {
    auto* thread = static_cast<THR_cl_Thread*>(pvThread);
    // A new thread starts with its safe-data read flag clear, so the worker
    // reads live object data.
    const uint32_t worker = static_cast<uint32_t>(thread->m_ulUserValue);
    if (THR_g_aulThreadIds && worker < THR_k_ThreadIdSlots) THR_g_aulThreadIds[worker] = GetCurrentThreadId();
    // The start-up report (THR_fn_vCreateWorkers waits for it).
    THR_fn_vReportWorkerDone(worker);
    THR_fn_vWorkerLoop(thread);
    thread->vRequestStop();  // marks the record finished
    return 0;
}

void THR_fn_vWorkerLoop(THR_cl_Thread* poThread) {
    THR_st_Scheduler* scheduler = THR_g_pstScheduler;
    const uint32_t worker = static_cast<uint32_t>(poThread->m_ulUserValue);
    for (;;) {
        THR_fn_vWaitForWork(worker);
        const bool quit = poThread->m_bExitRequested.load(std::memory_order_acquire) != 0;
        if (!quit) THR_fn_vRunAssignedTasks(scheduler, worker);
        THR_fn_vReportWorkerDone(worker);
        if (quit) break;
    }
}
