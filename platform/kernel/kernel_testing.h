#pragma once
// The test side of the kernel layer: what the platform answers (clocks,
// processor count) and what the engine did (thread priority, ideal processor,
// stack size). Only tests include this header.
#include "platform/kernel/detail/kernel.h"

namespace kernel_testing {

// ---- Fake clock ----------------------------------------------------------------
// While on, ReadTimeStampCounter, QueryPerformanceCounter,
// QueryPerformanceFrequency and timeGetTime answer the values set here and
// move only when a test moves them. Switching it on starts from: counter 0,
// time-stamp rate and performance frequency 3,000,000,000 per second,
// timeGetTime 0.
void UseFakeClock(bool on);
bool IsFakeClockOn();

// Each value separately.
void SetTimeStampCounter(uint64_t ticks);
void AdvanceTimeStampCounter(uint64_t ticks);
void SetPerformanceCounter(int64_t count);
void SetPerformanceFrequency(int64_t perSecond);
void SetTimeGetTime(DWORD milliseconds);
void AdvanceTimeGetTime(DWORD milliseconds);
// The rate at which AdvanceClock moves the time-stamp counter.
void SetTimeStampRate(uint64_t ticksPerSecond);

// All three together: the time-stamp counter by seconds x its rate, the
// performance counter by seconds x its frequency, timeGetTime by
// seconds x 1000 (fractions of a tick or millisecond are carried over).
void AdvanceClock(double seconds);

// A fake clock for the length of a scope.
class FakeClockScope {
public:
    FakeClockScope() { UseFakeClock(true); }
    ~FakeClockScope() { UseFakeClock(false); }
    FakeClockScope(const FakeClockScope&) = delete;
    FakeClockScope& operator=(const FakeClockScope&) = delete;
};

// ---- Processor count -----------------------------------------------------------
// 0 removes the override (then KOLM_PROCESSORS, then the real count).
void SetProcessorCount(DWORD count);

// ---- What the engine did to a thread -------------------------------------------
// Readbacks for a thread handle (or GetCurrentThread()). -1 / 0 for a handle
// that is not a thread.
int ThreadPriority(HANDLE hThread);
long IdealProcessor(HANDLE hThread);  // -1 when never set
SIZE_T StackSize(HANDLE hThread);     // as asked of CreateThread (0: default)
DWORD SuspendCount(HANDLE hThread);
DWORD ThreadId(HANDLE hThread);

// Number of kernel objects alive (tests check that nothing leaks).
size_t LiveObjectCount();

}  // namespace kernel_testing

// The rest of the module's face.
#include "platform/kernel/detail/file_testing.h"
#include "platform/kernel/detail/library_testing.h"
#include "platform/kernel/detail/process_testing.h"
#include "platform/kernel/detail/registry_testing.h"
#include "platform/kernel/detail/vm_testing.h"
