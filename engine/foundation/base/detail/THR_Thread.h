#pragma once
// The engine's handle on a thread: a record that owns the thread handle,
// carries one word for the thread's start routine and two request flags the
// owner and the thread's loop exchange. The frame workers are made this way,
// and the main thread is wrapped in one so it stands in the same table.
//
// Records live on the C run-time heap and are given back with vRelease, never
// with delete.
#include <atomic>
#include <cstdint>

#include "platform/kernel/kernel_api.h"

class THR_cl_ThreadBase {
public:
    explicit THR_cl_ThreadBase(uintptr_t ulUserValue) : m_ulUserValue(ulUserValue) {}
    virtual ~THR_cl_ThreadBase() = default;
    virtual void vRelease() = 0;
    virtual void vSleep(DWORD ulMilliseconds) = 0;
    virtual void vRequestStop() = 0;

    THR_cl_ThreadBase(const THR_cl_ThreadBase&) = delete;
    THR_cl_ThreadBase& operator=(const THR_cl_ThreadBase&) = delete;

    // What the creator passed (a worker index, or a record of the caller's).
    uintptr_t m_ulUserValue;
    // Single bytes written by one side and read by the other's loop on a
    // later pass; atomic so that the exchange is well defined.
    // Set by vRequestStop (the frame workers mark themselves finished this way).
    std::atomic<uint8_t> m_bStopRequested{0};
    // Set by the owner to make the thread's loop return.
    std::atomic<uint8_t> m_bExitRequested{0};
};

class THR_cl_Thread : public THR_cl_ThreadBase {
public:
    explicit THR_cl_Thread(uintptr_t ulUserValue) : THR_cl_ThreadBase(ulUserValue) {}
    // Closes the thread handle when there is one; ending the thread is the
    // owner's business.
    ~THR_cl_Thread() override;
    // Runs the destructor and frees the record.
    void vRelease() override;
    // Sleeps the calling thread.
    void vSleep(DWORD ulMilliseconds) override;
    void vRequestStop() override;

    HANDLE m_hThread = nullptr;  // null until the thread exists
    DWORD m_ulThreadId = 0;
};

// Priority classes 0 to 6: idle, lowest, below normal, normal, above normal,
// highest, time critical; a class above 6 leaves the inherited priority.
constexpr uint32_t THR_k_PriorityIdle = 0;
constexpr uint32_t THR_k_PriorityLowest = 1;
constexpr uint32_t THR_k_PriorityBelowNormal = 2;
constexpr uint32_t THR_k_PriorityNormal = 3;
constexpr uint32_t THR_k_PriorityAboveNormal = 4;
constexpr uint32_t THR_k_PriorityHighest = 5;
constexpr uint32_t THR_k_PriorityTimeCritical = 6;

// Creates the record and its thread: suspended, then the priority and the
// ideal processor are set, then it runs. The start routine receives the
// record. A failed creation leaves a null handle in the record; a failed
// allocation of the record ends the program.
THR_cl_Thread* THR_fn_pCreateThread(uint32_t ulPriorityClass, LPTHREAD_START_ROUTINE pfnStart, uintptr_t ulUserValue,
                                    DWORD ulIdealProcessor, SIZE_T ulStackSize);

// A record for the calling thread, owning a real handle of it (valid in
// other threads), with user value 0.
THR_cl_Thread* THR_fn_pWrapCurrentThread();
