/*
 * Creates Windows threads, or wraps the calling one, and hands back a heap record that owns the
 * thread handle. A created thread receives its record as the start parameter. The record is given
 * up through vRelease, which closes the handle and frees the memory.
 */
#include "engine/foundation/base/detail/THR_Thread.h"

#include <cstdlib>
#include <new>

#include "engine/foundation/debug/DBG.h"

THR_cl_Thread::~THR_cl_Thread() {
    if (m_hThread) CloseHandle(m_hThread);
}

// The record comes from malloc and placement new, so it needs an explicit destructor call and
// free, not delete. The pointer is dead afterwards.
void THR_cl_Thread::vRelease() {
    this->~THR_cl_Thread();
    free(this);
}

void THR_cl_Thread::vSleep(DWORD ulMilliseconds) { Sleep(ulMilliseconds); }

// This only raises a flag, so the thread has to look at it and end by itself. The release order
// makes earlier writes visible to a thread that reads the flag with acquire.
void THR_cl_Thread::vRequestStop() { m_bStopRequested.store(1, std::memory_order_release); }

namespace {

THR_cl_Thread* NewRecord(uintptr_t ulUserValue) {
    void* memory = malloc(sizeof(THR_cl_Thread));
    if (!memory) DBG_fn_vFatal("THR: out of memory for a thread record");
    return new (memory) THR_cl_Thread(ulUserValue);
}

// Indexed by priority class, so the order matters: 0 is idle, 3 normal, 6 time critical.
constexpr int kPriorities[] = {
    THREAD_PRIORITY_IDLE,   THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL,
};

}  // namespace

THR_cl_Thread* THR_fn_pCreateThread(uint32_t ulPriorityClass, LPTHREAD_START_ROUTINE pfnStart, uintptr_t ulUserValue,
                                    DWORD ulIdealProcessor, SIZE_T ulStackSize) {
    THR_cl_Thread* record = NewRecord(ulUserValue);
    // The id is written before the thread can run: it is created suspended.
    record->m_hThread = CreateThread(nullptr, ulStackSize, pfnStart, record, CREATE_SUSPENDED, &record->m_ulThreadId);
    // A larger class leaves the priority the thread was created with.
    if (ulPriorityClass <= THR_k_PriorityTimeCritical)
        SetThreadPriority(record->m_hThread, kPriorities[ulPriorityClass]);
    SetThreadIdealProcessor(record->m_hThread, ulIdealProcessor);
    ResumeThread(record->m_hThread);
    return record;
}

THR_cl_Thread* THR_fn_pWrapCurrentThread() {
    HANDLE handle = nullptr;
    // GetCurrentThread returns a pseudo handle that means whichever thread uses it; the duplicate
    // is a real handle that the destructor can close.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    THR_cl_Thread* record = NewRecord(0);
    record->m_hThread = handle;
    record->m_ulThreadId = GetCurrentThreadId();
    return record;
}
