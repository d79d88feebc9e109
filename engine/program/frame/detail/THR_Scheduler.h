#pragma once
// The frame scheduler: runs the frame's task graph on the main thread and the
// frame workers.
//
// The design is static. Every task is bound at start-up to one thread, and
// every thread walks the same list of slots (sorted so that each slot follows
// its prerequisites) and runs the slots bound to it in list order, blocking
// before each one until all its prerequisites, wherever they ran, have
// completed. There is no shared queue and no stealing. The main thread is
// worker 0 and takes part in the frame; workers 1 to n-1 sleep on their gates
// between frames.
//
// A worker is woken only when it has work that can start: the dispatch wakes
// those whose first slot has no prerequisite, and the thread that completes
// the last prerequisite of a worker's first slot wakes that worker. A worker
// bound to no slot is not woken at all and takes no part in the frame's end;
// the frame ends when every worker that has slots has reported. Waking every
// worker at the start of a frame cost the main thread, which runs the root of
// the graph, a wake per worker before its first task, and the woken workers
// only spun and went back to sleep on prerequisites it had not produced yet.
//
// A frame need not use every thread. A slot may be bound for several thread
// counts (the full count and fewer), and each frame runs on one of them: its
// slots on the threads bound for that count, the other workers asleep. Which
// count a frame uses is the scheduler's choice, by the dispatch times it
// measured on each (THR_st_ThreadPolicy below), unless a count is fixed.
// Only the time it takes depends on the choice: every slot still runs once,
// after its prerequisites, on the thread its binding for that count names.
//
// Everything here (the scheduler, its gates, the thread records) lives on the
// C run-time heap, so that a frame never takes the engine's allocation mutex,
// and nothing is allocated while a frame runs.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

class THR_cl_Thread;

constexpr int32_t THR_k_MaxTasks = 64;
constexpr uint32_t THR_k_MaxLinks = 15;  // prerequisites, and successors, per slot
constexpr uint32_t THR_k_MaxWorkers = 8;
constexpr uint8_t THR_k_NoWorker = 0xFF;

// Slot flag: the task also runs in a frame dispatched in paused mode.
constexpr uint16_t THR_k_RunsWhilePaused = 0x1;

// A task body: the dispatch passes 0 and ignores the result.
typedef int32_t (*THR_tdpfn_lTaskBody)(int32_t lArgument);

// ---- Synchronisation records ----------------------------------------------------

// One unnamed kernel mutex, created not owned.
struct THR_st_MutexCell {
    HANDLE m_hMutex;
};

// A condition over a gate's mutex, built from a semaphore: waiters register
// under a small critical section, then release the mutex and wait on the
// semaphore in one step, so that no signal can fall between the two. A
// waiter always re-tests its gate's count after waking.
struct THR_st_Condition {
    int32_t m_lWaiterCount;
    CRITICAL_SECTION m_stWaiterLock;  // guards m_lWaiterCount
    HANDLE m_hWakeSemaphore;          // initial 0, maximum 0x7FFFFFFF
    HANDLE m_hWaitersDone;            // auto-reset, for the last waiter of a broadcast
    int32_t m_lBroadcast;             // 0 at all times: there is no broadcast
    HANDLE m_hMutex;                  // the gate's mutex
    uint8_t m_bInitialised;
};

// A counting gate. The count and the waiter count are changed atomically,
// without the mutex: a post is one atomic add, and only the post that brings
// the count to what a waiter registered to sleep waits for wakes it. A waiter
// spins on the count for a moment before it registers and sleeps on the
// count word itself (an atomic wait); a thread that has just woken a
// sleeping waiter does not spin, so that the thread it woke, often queued on
// its core, runs at once. A gate has one waiter at a time
// (the thread of its slot, its worker, or the main thread). The mutex and the
// condition's own waiter bookkeeping serve the condition calls below, which
// the gates no longer go through: a frame posts some hundred links, and a
// mutex round trip per link was most of a frame's cost.
// Each gate has a cache line of its own: neighbouring gates belong to slots
// of different threads, and a post to one must not disturb the waiter
// spinning on the other.
struct alignas(64) THR_st_Gate {
    THR_st_MutexCell* m_pstMutex;
    THR_st_Condition* m_pstCondition;
    int32_t m_lCount;
    int32_t m_lLastValue;  // the last value posted
    int32_t m_lWaiters;    // waiters registered to sleep on the condition
    int32_t m_lWakeAt;     // the count the sleeping waiter waits for; -1: any but 0
};

// ---- Scheduler ---------------------------------------------------------------------

// Run state of a slot in the current frame.
constexpr uint8_t THR_k_SlotNotRun = 0;
constexpr uint8_t THR_k_SlotRunning = 1;
constexpr uint8_t THR_k_SlotDone = 2;

struct ENG_st_TaskSlot {
    float m_fCost;             // expected cost; kept for the profiler, not read here
    uint16_t m_uwFlags;        // scheduler flags of the task (THR_k_RunsWhilePaused)
    uint8_t m_ucWorker;        // on all the scheduler's threads; THR_k_NoWorker until assigned
    // Entry c-1: the worker of a frame that runs on c threads (the entry of
    // the full count is m_ucWorker); THR_k_NoWorker where not bound.
    uint8_t m_aucWorkerOn[THR_k_MaxWorkers];
    uint8_t m_ucPrerequisiteCount;
    uint8_t m_ucSuccessorCount;
    uint8_t m_ucRunState;      // THR_k_Slot*; back to "not run" at each dispatch
    uint32_t m_ulColour;       // profiler colour, ARGB
    THR_tdpfn_lTaskBody m_pfnBody;
    ENG_st_TaskSlot* m_apstPrerequisites[THR_k_MaxLinks];
    THR_st_Gate* m_apstSuccessors[THR_k_MaxLinks];  // gates of the slots waiting for this one
};

// The slots of each thread for one frame thread count, so that a thread
// reads only its own slots: the others' are written by their threads during
// the frame, and reading them cost a cache miss per slot.
struct THR_st_FrameLayout {
    uint8_t m_aaucWorkerSlots[THR_k_MaxWorkers][THR_k_MaxTasks];  // in slot order
    uint8_t m_aucWorkerSlotCount[THR_k_MaxWorkers];
    // Per slot, the worker it is the first slot of (THR_k_NoWorker when it is
    // no worker's first, or the main thread's): the thread that completes the
    // slot's last prerequisite wakes that worker.
    uint8_t m_aucWakesWorker[THR_k_MaxTasks];
    // The workers woken by the dispatch itself: first slot without prerequisites.
    uint8_t m_aucStartWorkers[THR_k_MaxWorkers];
    uint8_t m_ucStartWorkerCount;
    // The workers with at least one slot: the reports that end a frame.
    uint8_t m_ucActiveWorkerCount;
};

// ---- Choosing a frame's thread count ------------------------------------------------
//
// Spreading a frame over more threads pays only while its tasks are long
// next to a hand-over between threads: a short frame, or one on a machine
// whose cores are taken by other programs (where each hand-over waits for
// the operating system to run the woken thread), is faster on fewer. The
// policy starts on the fewest threads and keeps the last few dispatch times
// of each count; an estimate is their median, so one slow frame does not
// count.
//
// Now and then it probes a neighbouring count (the next fewer and the next
// more, in turn): THR_k_PolicySamples frames on the neighbour, then as many
// on the current count again. A frame's work changes from one stretch of
// play to the next, so the probe is judged against the current count's
// times both just before and just after it: a change of work during the
// probe then cannot pass for a faster count. It moves to a neighbour with
// more threads only when that one beat both by an eighth, and to one with
// fewer when it was no slower than either: threads must earn their keep,
// and fewer leave more of the machine to everything else.
//
// A probe runs frames on a count that is usually slower, so probes that find
// nothing come further apart: every THR_k_ProbePeriod frames after a move,
// up to THR_k_ProbePeriod << THR_k_ProbeBackOff once the count has held.
// Its choice depends only on the times recorded, never on the frame's data.
constexpr uint32_t THR_k_PolicySamples = 3;  // times kept per count; the estimate is their median
constexpr uint32_t THR_k_ProbePeriod = 32;
constexpr uint32_t THR_k_ProbeBackOff = 3;

struct THR_st_ThreadEstimate {
    int64_t m_allNanoseconds[THR_k_PolicySamples];
    uint8_t m_ucCount;  // times held
    uint8_t m_ucNext;   // where the next one goes
};

struct THR_st_ThreadPolicy {
    uint32_t m_ulFrame;      // choices made
    uint32_t m_ulNextProbe;  // the frame the next probe starts at; 0 before the first choice
    int64_t m_llBefore;      // the current count's estimate when the probe started
    uint8_t m_ucCurrent;     // the count the frames run on; 0 before the first choice
    uint8_t m_ucProbe;       // the neighbour being probed or judged, 0 none
    uint8_t m_ucProbeLeft;   // frames of the probe still to run
    uint8_t m_ucAfterLeft;   // frames on the current count still to run before the judgement
    uint8_t m_bProbeFewer;   // the next probe tries the next fewer threads (when there are)
    uint8_t m_ucBackOff;     // probes are THR_k_ProbePeriod << this frames apart
    THR_st_ThreadEstimate m_astEstimates[THR_k_MaxWorkers];  // entry c-1 for c threads
};

// The count for the next frame among the candidates (bit c-1 set: c threads
// can be used; at least one bit).
uint32_t THR_fn_ulChooseFrameThreads(THR_st_ThreadPolicy* pstPolicy, uint32_t ulCandidates);
// What the frame of the last choice took on `ulThreads` threads.
void THR_fn_vRecordFrameThreads(THR_st_ThreadPolicy* pstPolicy, uint32_t ulThreads, int64_t llNanoseconds);
// The median of the times kept for `ulThreads`, or -1 with none.
int64_t THR_fn_llFrameThreadsEstimate(const THR_st_ThreadPolicy* pstPolicy, uint32_t ulThreads);

// Allocated with the alignment of its gates (aligned_alloc, released with free).
struct THR_st_Scheduler {
    int32_t m_lTaskCount;  // slots in use
    ENG_st_TaskSlot m_astSlots[THR_k_MaxTasks];
    // Gate i counts the completed prerequisites of slot i.
    THR_st_Gate m_astTaskGates[THR_k_MaxTasks];
    // Counts the workers' end-of-frame reports (and their start-up reports,
    // once, while the scheduler starts).
    THR_st_Gate m_stDoneGate;
    // Gate w wakes worker w; gate 0 is never used (the main thread is never woken).
    THR_st_Gate m_astWorkerGates[THR_k_MaxWorkers];
    // Entry 0 the main thread, entries 1 to count-1 the workers.
    THR_cl_Thread* m_apoThreads[THR_k_MaxWorkers];
    // Entry c-1: the slot lists of a frame on c threads. Rebuilt by the next
    // dispatch once a slot was added, bound to another worker or linked.
    THR_st_FrameLayout m_astLayouts[THR_k_MaxWorkers];
    // Bit c-1: a frame can run on c threads (every slot bound for the full
    // count is bound for c, and no other). The full count always can.
    uint32_t m_ulUsableCounts;
    // The thread count of the frame being dispatched (of the last one
    // between frames); written before the workers are woken.
    uint32_t m_ulFrameThreads;
    // 0: the policy chooses each frame's count; else the count every frame
    // uses (the full count when that one cannot be used).
    uint32_t m_ulFixedThreads;
    THR_st_ThreadPolicy m_stPolicy;
    uint8_t m_bWorkerSlotsStale;
    uint8_t m_bThreaded;         // set at construction
    uint8_t m_bSafeDataCopy;     // forced safe-data copies; clear
    uint8_t m_bAnimationPaused;  // the animation tasks skip their work while set
    uint8_t m_bPausedFrame;      // the mode of the frame being dispatched
    // A mode asked for the next frame (THR_fn_vRequestFrameMode, 0 none):
    // the next dispatch takes it as its frame's mode and clears it. What a
    // mode changes is for the tasks that read the frame's mode; the
    // dispatch runs every task as in any unpaused frame.
    uint32_t m_ulRequestedMode;
    uint32_t m_ulFrameMode;      // the requested mode of the frame being dispatched, 0 none
    // Frame threads, main thread included: THR_g_ulThreadCount when constructed.
    uint32_t m_ulThreadCount;
    // Where the last frame's time went, in performance-counter ticks, kept
    // only while m_bTimeFrames is set (it costs two clock reads per slot).
    // Per frame thread: the time in task bodies, and the rest of its frame
    // (blocked on prerequisites, signalling successors, and for the main
    // thread waiting for the workers' end of frame). The present's time is
    // part of the work of the thread that presented. A worker bound to no
    // slot takes no part in the frame: both its figures are 0.
    uint8_t m_bTimeFrames;
    int64_t m_allWorkTicks[THR_k_MaxWorkers];
    int64_t m_allWaitTicks[THR_k_MaxWorkers];
    int64_t m_llPresentTicks;
};

// The scheduler, null outside the world module's life.
extern THR_st_Scheduler* THR_g_pstScheduler;

// ---- Scheduler life (main thread; start in this order, stop in reverse) ------------
void THR_fn_vConstructScheduler(THR_st_Scheduler* pstScheduler);
// Wraps the main thread as entry 0 and starts workers 1 to count-1 of the
// global scheduler; returns once each has entered its id in the thread-id
// table (THR_g_aulThreadIds), so that the table is complete from then on.
void THR_fn_vCreateWorkers();
// Wakes every worker with its quit flag set, waits for their last reports and
// for their threads to end.
void THR_fn_vStopWorkers();
void THR_fn_vDestroyScheduler(THR_st_Scheduler* pstScheduler);

// Allocates, constructs and publishes the scheduler and creates its workers.
void THR_fn_vOpenSchedulerModule();
// Stops the workers, destroys and frees the scheduler, clears the global.
void THR_fn_vCloseSchedulerModule();

// ---- Building the graph (main thread, before the first frame) -----------------------
// These refuse, with a message on the error channel, what would make a frame
// wait for ever: a 65th slot, a 16th link, a link that does not go forward in
// slot order, a worker the scheduler does not have.
// The new slot's index is the task count before the call.
void THR_fn_vAddTask(THR_tdpfn_lTaskBody pfnBody, uint32_t ulColour, uint16_t uwFlags);
void THR_fn_vSetTaskCost(int32_t lIndex, float fCost);
void THR_fn_vSetTaskWorker(int32_t lIndex, uint32_t ulWorker);
// The slot's worker in a frame that runs on `ulThreadCount` threads (1 to the
// scheduler's count); the worker must be below that count.
void THR_fn_vSetTaskWorkerOn(int32_t lIndex, uint32_t ulThreadCount, uint32_t ulWorker);
// Slot `lTo` waits for slot `lFrom`.
void THR_fn_vLinkTasks(int32_t lFrom, int32_t lTo);

// ---- Frame (main thread) ------------------------------------------------------------
// Runs every slot once and returns when all have completed. In paused mode the
// bodies of slots without THR_k_RunsWhilePaused are skipped; the slots still
// complete, so that their successors run.
void THR_fn_vDispatchFrameJobs(uint8_t bPaused = 0);
// Every frame from now on runs on `ulThreadCount` threads (when the slots
// are bound for that count; else on all); 0 gives the choice back to the
// policy. Between frames.
void THR_fn_vFixFrameThreads(uint32_t ulThreadCount);
// Asks for a mode in the next frame (the AI's request of mode 3); a later
// request before that frame replaces it. Nothing without a scheduler.
void THR_fn_vRequestFrameMode(uint32_t ulMode);
// The clock of the frame timings (QueryPerformanceCounter's ticks).
int64_t THR_fn_llReadFrameClock();

// ---- Worker side ----------------------------------------------------------------------
DWORD THR_fn_ulWorkerThreadStart(LPVOID pvThread);
void THR_fn_vWorkerLoop(THR_cl_Thread* poThread);
void THR_fn_vRunAssignedTasks(THR_st_Scheduler* pstScheduler, uint32_t ulWorker);
void THR_fn_vCompleteTask(ENG_st_TaskSlot* pstSlot, int32_t lIndex);
// Wakes the workers whose first slot has no prerequisite.
void THR_fn_vWakeWorkers();
void THR_fn_vWaitForWork(uint32_t ulWorker);
void THR_fn_vReportWorkerDone(uint32_t ulWorker);
void THR_fn_vWaitAllWorkersDone();
void THR_fn_vWaitForPrerequisites(int32_t lIndex);

// ---- Gates ------------------------------------------------------------------------------
void THR_fn_vInitGate(THR_st_Gate* pstGate);
void THR_fn_vDestroyGate(THR_st_Gate* pstGate);
// Count = 1 (not + 1): setting twice before the waiter wakes wakes it once.
void THR_fn_vGateSet(THR_st_Gate* pstGate);
// Count + 1, value kept as the last posted.
void THR_fn_vGatePost(THR_st_Gate* pstGate, int32_t lValue);
// Blocks while the count is 0, then resets it.
void THR_fn_vGateWaitAny(THR_st_Gate* pstGate);
// Blocks until the count equals n exactly, then resets it.
void THR_fn_vGateWaitCount(THR_st_Gate* pstGate, int32_t lCount);

// ---- Conditions and mutex cells ----------------------------------------------------------
THR_st_Condition* THR_fn_pCreateCondition(THR_st_MutexCell* pstMutex);
void THR_fn_vInitCondition(THR_st_Condition* pstCondition, THR_st_MutexCell* pstMutex);
// Called with the gate's mutex held; holds it again on return.
void THR_fn_vConditionWait(THR_st_Condition* pstCondition);
// Called with the gate's mutex held.
void THR_fn_vConditionSignal(THR_st_Condition* pstCondition);
void THR_fn_vDestroyCondition(THR_st_Condition* pstCondition);
void THR_fn_vDeleteCondition(THR_st_Condition* pstCondition);

THR_st_MutexCell* THR_fn_pCreateMutex();
void THR_fn_vLockMutex(THR_st_MutexCell* pstMutex);
void THR_fn_vUnlockMutex(THR_st_MutexCell* pstMutex);
void THR_fn_vDeleteMutex(THR_st_MutexCell* pstMutex);
