#pragma once
// The engine frame as a static graph of named tasks.
//
// Each task has a body, a profiler colour, an expected cost, the thread it
// runs on for each machine class (2, 4, and 6 or more threads) and the tasks
// it waits for, named by their bodies. At engine start the table is sorted so
// that every task follows its prerequisites, each task becomes a slot of the
// frame scheduler (THR_Scheduler.h) bound to one thread, and the slots are
// linked to their prerequisites and successors. Each frame the scheduler runs
// the slots.
#include <cstdint>

#include "engine/program/frame/detail/THR_Scheduler.h"

constexpr uint32_t ENG_k_TaskCount = 48;
constexpr uint32_t ENG_k_MaxPrerequisites = 15;  // the list has room for a null after them

struct ENG_st_Task {
    const char* m_szName;  // null ends the table
    uint32_t m_ulColour;   // ARGB, copied into the slot
    THR_tdpfn_lTaskBody m_pfnBody;
    // Bit 0 (THR_k_RunsWhilePaused): also runs in a paused frame. The other
    // bits are carried into the slot.
    uint32_t m_ulFlags;
    float m_fCost;
    uint32_t m_ulProcessor2;  // thread index on 2 (or 3) threads
    uint32_t m_ulProcessor4;  // on 4 (or 5)
    uint32_t m_ulProcessor8;  // on 6 or more
    // Bodies of the tasks that must finish first, ended by a null entry.
    THR_tdpfn_lTaskBody m_apfnPrerequisites[ENG_k_MaxPrerequisites + 1];
    uint32_t m_ulJobIndex;  // the task's slot, set by the build
    uint8_t m_bPlaced;      // work flag of the sort
};

// The engine's table of 48 tasks and its terminating record.
ENG_st_Task* ENG_fn_pstGetTaskTable();

// Builds the engine's graph into the global scheduler (once, at the end of
// the engine's module start, after the workers exist). A table that cannot
// run is refused with a message on the error channel and no slot is made.
void ENG_fn_vBuildTaskGraph();

// The same for any table: checks it (at most 64 tasks, distinct bodies, at
// most 15 prerequisites each naming a task of the table, at most 15
// successors, processors the scheduler has, no cycle), then sorts, assigns
// and links. False, with a message and no slot made, when refused.
bool ENG_fn_bBuildTaskGraphFrom(ENG_st_Task* pstTable);

// The tasks in dependency order: repeated passes in table order, each placing
// every task whose prerequisites are all placed (earlier in the same pass
// counts). A newly allocated array (engine heap, freed with MEM_fn_vFree) and
// the task count; null with a message when some task can never be placed (a
// cycle, or a prerequisite that is not in the table).
ENG_st_Task** ENG_fn_ppstSortTasks(ENG_st_Task* pstTable, uint32_t* pulCount);

// One slot per task in sorted order, bound to the task's processor for the
// scheduler's thread count, and for 1, 2 and 4 threads to the processors of
// those columns where they differ from it (a frame may run on fewer threads
// than the scheduler has: THR_Scheduler.h).
void ENG_fn_vAssignTaskSlots(ENG_st_Task** ppstSorted, uint32_t ulCount);

// Links each task's slot to the slots of its prerequisites.
void ENG_fn_vLinkTaskSlots(ENG_st_Task** ppstSorted, uint32_t ulCount);

// The processor column for a thread count: 6 or more the 8-thread column, 4
// or 5 the 4-thread one, 2 or 3 the 2-thread one, 1 thread processor 0.
uint32_t ENG_fn_ulTaskProcessor(const ENG_st_Task* pstTask, uint32_t ulThreadCount);

// Seven tasks do no work in the first frame after the build (they clear a
// skip byte instead): the number whose byte is still set.
uint32_t ENG_fn_ulPendingFirstFrameSkips();

// In fixed steps (TIM_fn_bFixedStep), between two frames on the main thread:
// every load requested so far is delivered (the loader's step runs until
// nothing is pending, outside jobs included), the sound banks released so
// far are unloaded before and after it, then a video that asked for the
// disk is granted it. Does nothing on the real clock.
void ENG_fn_vDeliverFrameLoads();

// The rest of the module's face.
