#pragma once
// Shared by the kernel layer's own files: the kernel objects, the handle
// table and the per-thread state. Not for use outside platform/.
#include "platform/kernel/kernel.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kernel_detail {

inline HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(intptr_t(-1));
inline HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(intptr_t(-2));

enum class Kind : uint8_t { Mutex, Event, Semaphore, Thread, Foreign };

// One per thread that waits: the objects it waits for wake it through this.
struct Waiter {
    std::condition_variable cv;
};

struct Object {
    explicit Object(Kind k) : kind(k) {}
    const Kind kind;
    int refs = 1;                  // handles, owners, running thread, waits in progress
    std::vector<Waiter*> waiters;  // threads waiting on this object now
};

struct ThreadState;

struct MutexObject : Object {
    MutexObject() : Object(Kind::Mutex) {}
    ThreadState* owner = nullptr;
    uint32_t recursion = 0;
    bool abandoned = false;  // the owner ended while holding it
};

struct EventObject : Object {
    EventObject() : Object(Kind::Event) {}
    bool manual = false;
    bool signaled = false;
};

struct SemaphoreObject : Object {
    SemaphoreObject() : Object(Kind::Semaphore) {}
    LONG count = 0;
    LONG maximum = 0;
};

struct ThreadObject : Object {
    ThreadObject() : Object(Kind::Thread) {}
    DWORD id = 0;
    ThreadState* state = nullptr;  // while running
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD suspendCount = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    long idealProcessor = -1;
    SIZE_T stackSize = 0;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    std::condition_variable resumed;  // a suspended thread waits here before its routine
};

struct ForeignObject : Object {
    ForeignObject() : Object(Kind::Foreign) {}
    void* object = nullptr;
    KERNEL_CloseFn close = nullptr;
};

// Made on a thread's first call; when the thread ends its mutexes are
// abandoned and its object signalled (ExitLocked).
struct ThreadState {
    ThreadState();
    DWORD id;
    ThreadObject* self = nullptr;     // created on first need for foreign threads
    std::vector<MutexObject*> owned;  // mutexes held (each holds a reference)
    Waiter waiter;
    bool exited = false;
    DWORD exitCode = 0;  // what the thread's routine returned
};

struct Globals {
    std::mutex lock;
    std::vector<Object*> slots;  // handle (index + 1) * 4
    std::vector<size_t> freeSlots;
    size_t live = 0;
};

struct PendingClose {
    KERNEL_CloseFn close;
    void* object;
};
using Pending = std::vector<PendingClose>;

Globals& G();
ThreadState& Me();
DWORD NewThreadId();
void SetError(DWORD error);
DWORD LastError();

// All of the following expect G().lock to be held.
void WakeLocked(Object* o);
void AddRefLocked(Object* o);
// Closes of foreign objects are collected and run after the lock is left.
void ReleaseRefLocked(Object* o, Pending& pending);
void RunPending(Pending& pending);
HANDLE InsertLocked(Object* o);
Object* LookupLocked(HANDLE h);
Object* ResolveLocked(HANDLE h, ThreadState& me);  // pseudo-handle of the current thread too
ThreadObject* SelfLocked(ThreadState& me);
void ExitLocked(ThreadState& me, DWORD exitCode);

}  // namespace kernel_detail
