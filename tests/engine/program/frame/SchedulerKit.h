#pragma once
// A frame scheduler for the length of a test, with a forced thread count.
// With workers, the threads really run; without, the scheduler only holds
// slots (enough to build and inspect a graph). Every frame runs on all the
// threads, each task on its thread for that count, unless the test gives the
// choice of each frame's count to the scheduler (`adaptive`).
#include <cstdlib>
#include <initializer_list>

#include "engine/program/frame/ENG_Loop.h"
#include "engine/program/frame/detail/THR_Scheduler.h"
#include "engine/foundation/base/BAS_Threads.h"

namespace schedulerkit {

class SchedulerScope {
public:
    SchedulerScope(uint32_t threadCount, bool withWorkers, bool adaptive = false) : m_withWorkers(withWorkers) {
        m_previousCount = THR_g_ulThreadCount;
        THR_g_ulThreadCount = threadCount;
        if (withWorkers) {
            THR_fn_vOpenSchedulerModule();
        } else {
            // Its gates each start a cache line.
            constexpr size_t align = alignof(THR_st_Scheduler);
            constexpr size_t size = (sizeof(THR_st_Scheduler) + align - 1) / align * align;
            auto* scheduler = static_cast<THR_st_Scheduler*>(aligned_alloc(align, size));
            THR_fn_vConstructScheduler(scheduler);
            THR_g_pstScheduler = scheduler;
        }
        if (!adaptive) THR_fn_vFixFrameThreads(threadCount);
    }
    ~SchedulerScope() {
        if (m_withWorkers) {
            THR_fn_vCloseSchedulerModule();
        } else {
            THR_fn_vDestroyScheduler(THR_g_pstScheduler);
            free(THR_g_pstScheduler);
            THR_g_pstScheduler = nullptr;
        }
        THR_g_ulThreadCount = m_previousCount;
    }
    SchedulerScope(const SchedulerScope&) = delete;
    SchedulerScope& operator=(const SchedulerScope&) = delete;

    THR_st_Scheduler* operator->() const { return THR_g_pstScheduler; }

private:
    bool m_withWorkers;
    uint32_t m_previousCount;
};

// One task of a test's graph: its name, body and prerequisites, on the
// worker given, taken modulo each column's thread count.
inline void SetTask(ENG_st_Task* task, const char* name, THR_tdpfn_lTaskBody body, uint32_t worker,
                    std::initializer_list<THR_tdpfn_lTaskBody> before) {
    task->m_szName = name;
    task->m_pfnBody = body;
    task->m_ulProcessor2 = worker % 2;
    task->m_ulProcessor4 = worker % 4;
    task->m_ulProcessor8 = worker % 6;
    int k = 0;
    for (THR_tdpfn_lTaskBody b : before) task->m_apfnPrerequisites[k++] = b;
}

}  // namespace schedulerkit
