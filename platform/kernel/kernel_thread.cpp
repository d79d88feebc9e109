// Threads over POSIX threads, and the processor count.
#include "platform/kernel/detail/kernel_internal.h"
#include "platform/kernel/kernel_testing.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

using namespace kernel_detail;

namespace {

// Runs each thread as a detached POSIX thread tied to a ThreadObject, whose handle the other calls
// take. CreateThread fills in the object and starts this trampoline, which binds the object to the
// new thread's own state, waits out a suspended start and calls the routine. ResumeThread ends
// that wait. G().lock guards the shared fields of the object, and priority and ideal processor are
// recorded there without reaching the system scheduler.
void* ThreadTrampoline(void* p) {
    auto* t = static_cast<ThreadObject*>(p);
    ThreadState& me = Me();
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
    {
        std::unique_lock<std::mutex> lock(G().lock);
        me.self = t;  // the reference taken for the running thread now belongs to its state
        // Replaces the id in the thread's state with the one chosen in CreateThread, so
        // GetCurrentThreadId inside the thread matches what the creator was given.
        me.id = t->id;
        t->state = &me;
        // The wait gives up the lock while it blocks, so ResumeThread can get in. A thread not
        // created suspended has a count of 0 and passes straight through.
        t->resumed.wait(lock, [t] { return t->suspendCount == 0; });
        start = t->start;
        parameter = t->parameter;
    }
    // The end (abandoned mutexes, the signalled handle) comes once the
    // thread's thread_local destructors have run too.
    me.exitCode = start(parameter);
    // Nobody joins a detached thread, so this value goes unread; the exit code travels through
    // me.exitCode.
    return nullptr;
}

// The caller holds G().lock and uses the result only under it, because no reference is added. Sets
// ERROR_INVALID_HANDLE when the handle does not lead to a thread.
ThreadObject* ThreadLocked(HANDLE h) {
    Object* o = ResolveLocked(h, Me());
    if (!o || o->kind != Kind::Thread) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<ThreadObject*>(o);
}

// Accepts just the named levels; a number lying between two of them, such as one between HIGHEST
// and TIME_CRITICAL, is refused.
bool ValidPriority(int p) {
    switch (p) {
        case THREAD_PRIORITY_IDLE:
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
        case THREAD_PRIORITY_TIME_CRITICAL: return true;
        default: return false;
    }
}

// 0 means no override. Relaxed access is enough because no other data is published through this
// value.
std::atomic<DWORD> g_processorOverride{0};

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress || (dwCreationFlags & ~CREATE_SUSPENDED) != 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new ThreadObject;
    t->refs = 2;  // the handle and the running thread
    t->start = lpStartAddress;
    t->parameter = lpParameter;
    t->stackSize = dwStackSize;
    t->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
    // The id must be set before pthread_create, since the trampoline copies it.
    t->id = NewThreadId();

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (dwStackSize != 0) {
        // The size asked is what the thread commits at first; as with a
        // program's default reserve, the stack never gets smaller than 1 MB
        // (sanitizer run times also keep their thread state at its top).
        constexpr size_t kMinimumReserve = 1u << 20;
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages, then applies the minimum. With 4096-byte pages, 5000 becomes
        // 8192 and is raised to 1 MB, while 1050000 becomes 1052672 and stays.
        size_t size = (dwStackSize + page - 1) / page * page;
        if (size < kMinimumReserve) size = kMinimumReserve;
        pthread_attr_setstacksize(&attr, size);
    }

    HANDLE handle;
    {
        // The new thread cannot bind to its object before it is in the table.
        std::lock_guard<std::mutex> lock(G().lock);
        pthread_t pt;
        if (pthread_create(&pt, &attr, ThreadTrampoline, t) != 0) {
            pthread_attr_destroy(&attr);
            // Deleted directly despite refs being 2: no thread started and no handle was made, so
            // nothing else knows the object.
            delete t;
            SetError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Counted only once the thread exists, so the failure path has nothing to undo.
        G().live++;
        handle = InsertLocked(t);
    }
    pthread_attr_destroy(&attr);
    // The handle's reference keeps t valid here even if the thread has already ended.
    if (lpThreadId) *lpThreadId = t->id;
    return handle;
}

DWORD ResumeThread(HANDLE hThread) {
    std::lock_guard<std::mutex> lock(G().lock);
    ThreadObject* t = ThreadLocked(hThread);
    if (!t) return static_cast<DWORD>(-1);
    DWORD previous = t->suspendCount;
    // A count of 0 is left alone, as decrementing it would wrap. For a thread created suspended
    // the first call returns 1 and releases it; a second call returns 0 and changes nothing.
    if (previous > 0 && --t->suspendCount == 0) t->resumed.notify_all();
    return previous;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    // Checked before the handle, so a bad priority gives ERROR_INVALID_PARAMETER whatever the
    // handle is.
    if (!ValidPriority(nPriority)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(G().lock);
    ThreadObject* t = ThreadLocked(hThread);
    if (!t) return FALSE;
    t->priority = nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
    std::lock_guard<std::mutex> lock(G().lock);
    ThreadObject* t = ThreadLocked(hThread);
    return t ? t->priority : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD SetThreadIdealProcessor(HANDLE hThread, DWORD dwIdealProcessor) {
    if (dwIdealProcessor > MAXIMUM_PROCESSORS) {
        SetError(ERROR_INVALID_PARAMETER);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> lock(G().lock);
    ThreadObject* t = ThreadLocked(hThread);
    if (!t) return static_cast<DWORD>(-1);
    // A processor that was never set is stored as -1 but reported as 0, keeping it distinct from
    // the failure value.
    DWORD previous = t->idealProcessor < 0 ? 0 : static_cast<DWORD>(t->idealProcessor);
    // MAXIMUM_PROCESSORS itself only queries. After a first call with 3, which returns 0, passing
    // MAXIMUM_PROCESSORS returns 3 and leaves it in place.
    if (dwIdealProcessor < MAXIMUM_PROCESSORS) t->idealProcessor = static_cast<long>(dwIdealProcessor);
    return previous;
}

// A routine that returns STILL_ACTIVE as its own result cannot be told from a running thread by
// this call.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(G().lock);
    ThreadObject* t = ThreadLocked(hThread);
    if (!t) return FALSE;
    *lpExitCode = t->finished ? t->exitCode : STILL_ACTIVE;
    return TRUE;
}

HANDLE GetCurrentThread() { return kCurrentThread; }
DWORD GetCurrentThreadId() { return Me().id; }
HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    timespec ts;
    // 2500 ms splits into 2 s and 500000000 ns, which keeps tv_nsec below the one second nanosleep
    // allows.
    ts.tv_sec = dwMilliseconds / 1000;
    ts.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;
    // When a signal interrupts the sleep, nanosleep writes the time left back into ts, so the loop
    // sleeps only the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

BOOL SwitchToThread() {
    sched_yield();
    return TRUE;
}

// ---- System information ----------------------------------------------------------
static DWORD ProcessorCount() {
    // The override comes first, then the environment, then the system's online count.
    if (DWORD n = g_processorOverride.load(std::memory_order_relaxed)) return n;
    if (const char* env = getenv("KOLM_PROCESSORS")) {
        char* end = nullptr;
        long n = strtol(env, &end, 10);
        // The whole string must be a number in range: "8" is taken, while "8x", "0" and an empty
        // string fall through to the system count.
        if (end != env && *end == '\0' && n > 0 && n <= static_cast<long>(MAXIMUM_PROCESSORS))
            return static_cast<DWORD>(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which becomes one processor.
    if (n < 1) n = 1;
    if (n > static_cast<long>(MAXIMUM_PROCESSORS)) n = MAXIMUM_PROCESSORS;
    return static_cast<DWORD>(n);
}

void GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    // Read once, so the mask and the count below agree even if the override changes meanwhile.
    const DWORD processors = ProcessorCount();
#if defined(__x86_64__)
    info->wProcessorArchitecture = 9;  // x64
    info->dwProcessorType = 8664;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = 12;  // ARM64
    info->dwProcessorType = 0;
#else
    info->wProcessorArchitecture = 0xFFFF;
    info->dwProcessorType = 0;
#endif
    info->wReserved = 0;
    info->dwPageSize = static_cast<DWORD>(sysconf(_SC_PAGESIZE));
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x7FFFFFFEFFFF));
    // One low bit per processor: 8 gives 0xFF. From 64 up the shift would be as wide as the type,
    // which is undefined, so all bits are set directly.
    info->dwActiveProcessorMask =
        processors >= 64 ? ~DWORD_PTR(0) : ((DWORD_PTR(1) << processors) - 1);
    info->dwNumberOfProcessors = processors;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 6;
    info->wProcessorRevision = 0;
}

// ---- Test side ------------------------------------------------------------------------
namespace kernel_testing {

void SetProcessorCount(DWORD count) { g_processorOverride.store(count, std::memory_order_relaxed); }

// Reads a field of a thread's object under the lock; none for a handle that
// is not a thread.
template <class T, class F>
static T ReadThread(HANDLE h, T none, F field) {
    std::lock_guard<std::mutex> lock(G().lock);
    Object* o = ResolveLocked(h, Me());
    // Makes no SetError call here, unlike ThreadLocked; the fallback value alone reports the bad
    // handle.
    if (!o || o->kind != Kind::Thread) return none;
    return field(*static_cast<ThreadObject*>(o));
}

int ThreadPriority(HANDLE h) {
    return ReadThread(h, -1, [](const ThreadObject& t) { return t.priority; });
}
long IdealProcessor(HANDLE h) {
    return ReadThread(h, -1L, [](const ThreadObject& t) { return t.idealProcessor; });
}
SIZE_T StackSize(HANDLE h) {
    // The fallback's type fixes the template's return type, so a plain 0 would narrow the size to
    // int.
    return ReadThread(h, SIZE_T(0), [](const ThreadObject& t) { return t.stackSize; });
}
DWORD SuspendCount(HANDLE h) {
    return ReadThread(h, DWORD(0), [](const ThreadObject& t) { return t.suspendCount; });
}
DWORD ThreadId(HANDLE h) {
    return ReadThread(h, DWORD(0), [](const ThreadObject& t) { return t.id; });
}

}  // namespace kernel_testing
