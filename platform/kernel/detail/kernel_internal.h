#pragma once
// Shared by the kernel layer's own files: the kernel objects, the handle
// table and the per-thread state. Not for use outside platform/.
#include "platform/kernel/detail/kernel.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace kernel_detail {

inline HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(intptr_t(-1));
inline HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(intptr_t(-2));

// Process: the object the current-process pseudo-handle names, signalled
// only when the process ends, so never while anything can wait on it.
enum class Kind : uint8_t { Mutex, Event, Semaphore, Thread, Foreign, Process };

// One per thread that waits on several objects at once (or on a thread): the
// objects it waits for bump its word and wake it.
struct Waiter {
    std::atomic<uint32_t> word{0};  // futex word
};

// Waitable state is atomic so that a single-object wait, a release or a
// signal runs without the process-wide lock: the common case of one thread
// taking a free mutex or a set event costs one atomic operation. Sleeping
// goes through the futex word seq, which every signal bumps; waits on several
// objects register their Waiter in waiters (under G().lock) instead.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    const Kind kind;
    std::atomic<int> refs{1};              // handles, running thread, waits that sleep (not a mutex's)
    std::atomic<uint32_t> seq{0};          // futex word of single-object waiters
    std::atomic<uint32_t> sleepers{0};     // single-object waiters asleep or about to sleep
    std::atomic<uint32_t> multiCount{0};   // entries of waiters
    // Multi-object waiters now, under G().lock; made on the first such wait,
    // so that the header stays small and a mutex's word shares its line.
    std::unique_ptr<std::vector<Waiter*>> waiters;
};

struct ThreadState;

// A mutex keeps its owner and its references in one word, so that taking it,
// giving it up and dropping its last reference each decide in one atomic
// step whether it lives: owning holds no reference, but an owned mutex whose
// references all went stays until its owner gives it up (at the latest when
// the owner's thread ends), and a mutex without references is never taken.
//   bits 0-31   the owning thread's id, 0 when free
//   bit 32      a waiter may be asleep: giving the mutex up must wake
//   bits 33-63  references: handles and waits that sleep
inline constexpr uint64_t kMutexOwnerMask = 0xFFFFFFFFull;
inline constexpr uint64_t kMutexWaitBit = uint64_t(1) << 32;
inline constexpr uint64_t kMutexRef = uint64_t(1) << 33;
inline DWORD MutexOwner(uint64_t state) { return DWORD(state & kMutexOwnerMask); }
inline uint64_t MutexRefs(uint64_t state) { return state / kMutexRef; }

// Taking and giving up a free mutex touches one cache line: the header, the
// word and what the owner writes (the object is aligned to a line).
struct alignas(64) MutexObject : Object {
    MutexObject() : Object(Kind::Mutex) {}
    std::atomic<uint64_t> state{kMutexRef};  // one reference: the handle it is made for
    uint32_t recursion = 0;                  // touched by the owner only
    std::atomic<bool> abandoned{false};      // the owner ended while holding it
    // The owner's list of the mutexes it holds (ThreadState::owned), linked
    // through the mutexes themselves so that taking and giving up allocate
    // and search nothing. Touched by the owner only.
    MutexObject* ownedPrev = nullptr;
    MutexObject* ownedNext = nullptr;
    std::atomic<uint32_t> spinners{0};  // waiters spinning before they sleep
};

struct EventObject : Object {
    EventObject() : Object(Kind::Event) {}
    bool manual = false;  // set before the handle is published
    std::atomic<bool> signaled{false};
};

struct SemaphoreObject : Object {
    SemaphoreObject() : Object(Kind::Semaphore) {}
    std::atomic<LONG> count{0};
    LONG maximum = 0;
};

struct ThreadObject : Object {
    ThreadObject() : Object(Kind::Thread) {}
    DWORD id = 0;
    ThreadState* state = nullptr;  // while running
    std::atomic<bool> finished{false};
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
    MutexObject* owned = nullptr;     // mutexes held, latest first (MutexObject::ownedNext)
    Waiter waiter;
    bool exited = false;
    DWORD exitCode = 0;  // what the thread's routine returned
};

// The handle table is read without the lock: chunks of slots that, once
// made, stay for the life of the process, so a lookup is two atomic loads.
inline constexpr size_t kSlotChunk = 1024;
inline constexpr size_t kSlotChunks = 4096;  // about four million handles

struct Globals {
    std::mutex lock;
    size_t slotCount = 0;
    std::vector<size_t> freeSlots;
    size_t live = 0;
    // Mutexes, events and semaphores whose last reference went. Their memory
    // is reused for objects of the same kind and never given back, so a
    // lock-free lookup racing a close reads an object of the right kind, never
    // freed memory.
    std::vector<Object*> spare[3];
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

// Wakes up to n single-object waiters of o and all its multi-object waiters,
// after a change of its state. locked: G().lock is held by the caller.
void Notify(Object* o, int n, bool locked);
// Lock-free: the object a handle names now, or null. The two low bits of a
// handle are free for the caller's own use and ignored here, as the platform
// ignores them (pseudo-handles are told apart before, by their whole value).
Object* Lookup(HANDLE h);

// All of the following expect G().lock to be held.
void AddRefLocked(Object* o);
// Drops a reference and disposes of the object when it was the last (a mutex
// still owned stays for its owner). Closes of foreign objects are collected
// and run after the lock is left.
void ReleaseRefLocked(Object* o, Pending& pending);
void RunPending(Pending& pending);
HANDLE InsertLocked(Object* o);
Object* ResolveLocked(HANDLE h, ThreadState& me);  // the pseudo-handles of the current thread and process too
ThreadObject* SelfLocked(ThreadState& me);
void ExitLocked(ThreadState& me, DWORD exitCode);

// An event held by an overlapped read for the read's life, as the platform
// does: closing the caller's handle (and the handle's reuse for a new object)
// cannot make the read's completion signal anything else, and the object
// stays until the read lets go of it. Null for no handle or not an event.
EventObject* HoldEvent(HANDLE h);
void SetHeldEvent(EventObject* e);
void ResetHeldEvent(EventObject* e);
void DropHeldEvent(EventObject* e);

}  // namespace kernel_detail
