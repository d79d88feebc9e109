// Kernel objects, handles and waits.
//
// Mutex ownership, event and semaphore states and thread ends are atomic
// words: a wait on one object takes it with one atomic operation when it is
// free, spins briefly when it is not, then sleeps on the object's futex word,
// which every signal bumps. Taking and giving up a mutex nobody waits for is
// one compare-and-swap each, without the lock or a system call. Waits on
// several objects register the waiting thread on each object under one
// process-wide lock; wait-all takes its objects under that lock and gives
// back what it took when one of them is not free, so it never keeps part of
// its set.
//
// Handles are small integers (multiples of 4, as Win32 hands them out) into a
// table of object pointers, so a stale or made-up handle is refused rather
// than followed.
#include "platform/kernel/detail/kernel_internal.h"
#include "platform/kernel/kernel_testing.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

namespace kernel_detail {

Globals& G() {
    // Never destroyed: threads may still close handles while the process ends.
    static Globals* globals = new Globals;
    return *globals;
}

namespace {
std::atomic<DWORD> g_nextThreadId{4};
thread_local DWORD t_lastError = ERROR_SUCCESS;
}  // namespace

DWORD NewThreadId() { return g_nextThreadId.fetch_add(4, std::memory_order_relaxed); }

ThreadState::ThreadState() : id(NewThreadId()) {}

namespace {

// The state lives on the heap and goes with a POSIX key's destructor, which
// runs after the thread's C++ thread_local destructors: those (and, in the
// main thread, the static destructors that run at exit, where the key's
// destructor never runs) may still take mutexes. Only then is the thread
// over: its mutexes are abandoned and its handle is signalled.
thread_local ThreadState* t_state = nullptr;

void EndThreadState(void* p) {
    auto* state = static_cast<ThreadState*>(p);
    {
        std::lock_guard<std::mutex> lock(G().lock);
        ExitLocked(*state, state->exitCode);
    }
    if (t_state == state) t_state = nullptr;
    delete state;
}

pthread_key_t StateKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, EndThreadState);
        return k;
    }();
    return key;
}

}  // namespace

ThreadState& Me() {
    ThreadState* state = t_state;
    if (!state) {
        state = new ThreadState;
        t_state = state;
        pthread_setspecific(StateKey(), state);
    }
    return *state;
}

void SetError(DWORD error) { t_lastError = error; }
DWORD LastError() { return t_lastError; }

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps while *word holds value, until woken or the deadline (steady clock,
// which is CLOCK_MONOTONIC; none for no limit). False when it timed out.
bool FutexWait(std::atomic<uint32_t>* word, uint32_t value, const Clock::time_point* deadline) {
    timespec ts;
    timespec* pts = nullptr;
    if (deadline) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
        if (ns < 0) ns = 0;
        ts.tv_sec = static_cast<time_t>(ns / 1000000000);
        ts.tv_nsec = static_cast<long>(ns % 1000000000);
        pts = &ts;
    }
    long r = syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET_PRIVATE, value, pts, nullptr,
                     FUTEX_BITSET_MATCH_ANY);
    return !(r == -1 && errno == ETIMEDOUT);
}

void FutexWake(std::atomic<uint32_t>* word, int n) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}

void WakeMultiLocked(Object* o) {
    if (!o->waiters) return;
    for (Waiter* w : *o->waiters) {
        w->word.fetch_add(1, std::memory_order_seq_cst);
        FutexWake(&w->word, 1);
    }
}

int SpareIndex(Kind k) { return k == Kind::Mutex ? 0 : k == Kind::Event ? 1 : 2; }

}  // namespace

void Notify(Object* o, int n, bool locked) {
    if (o->kind == Kind::Mutex) {
        // Only a release that found the waiter flag comes here. A waiter
        // spinning takes the mutex itself (and flags it again for the sleepers
        // it leaves), so nobody is woken: a mutex handed from thread to thread
        // then costs no system call per release.
        const bool wake = o->sleepers.load(std::memory_order_seq_cst) != 0 &&
                          static_cast<MutexObject*>(o)->spinners.load(std::memory_order_seq_cst) == 0;
        const bool multi = o->multiCount.load(std::memory_order_seq_cst) != 0;
        if (!wake && !multi) return;
        o->seq.fetch_add(1, std::memory_order_seq_cst);
        if (wake) FutexWake(&o->seq, n);
        if (multi) {
            if (locked) {
                WakeMultiLocked(o);
            } else {
                std::lock_guard<std::mutex> lock(G().lock);
                WakeMultiLocked(o);
            }
        }
        return;
    }
    // Pairs with the waiters' increment of sleepers / multiCount before their
    // last test of the state: either they see the new state or we see them.
    o->seq.fetch_add(1, std::memory_order_seq_cst);
    if (o->sleepers.load(std::memory_order_seq_cst) != 0) FutexWake(&o->seq, n);
    if (o->multiCount.load(std::memory_order_seq_cst) != 0) {
        if (locked) {
            WakeMultiLocked(o);
        } else {
            std::lock_guard<std::mutex> lock(G().lock);
            WakeMultiLocked(o);
        }
    }
}

void AddRefLocked(Object* o) {
    if (o->kind == Kind::Mutex)
        static_cast<MutexObject*>(o)->state.fetch_add(kMutexRef, std::memory_order_relaxed);
    else
        o->refs.fetch_add(1, std::memory_order_relaxed);
}

// Takes a reference only while the object lives (its handle may be closing).
static bool TryAddRef(Object* o) {
    if (o->kind == Kind::Mutex) {
        auto& state = static_cast<MutexObject*>(o)->state;
        uint64_t s = state.load(std::memory_order_relaxed);
        do {
            if (MutexRefs(s) == 0) return false;
        } while (!state.compare_exchange_weak(s, s + kMutexRef, std::memory_order_acquire, std::memory_order_relaxed));
        return true;
    }
    int refs = o->refs.load(std::memory_order_relaxed);
    do {
        if (refs <= 0) return false;
    } while (!o->refs.compare_exchange_weak(refs, refs + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return true;
}

// Drops a reference; true when the object is dead and must be disposed of.
// A mutex still owned is not: its owner disposes of it when it gives it up.
static bool DropRef(Object* o) {
    if (o->kind == Kind::Mutex) {
        const uint64_t s = static_cast<MutexObject*>(o)->state.fetch_sub(kMutexRef, std::memory_order_acq_rel);
        return MutexRefs(s) == 1 && MutexOwner(s) == 0;
    }
    return o->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// The object's memory goes to the spares of its kind (or is deleted).
static void DisposeLocked(Object* o, Pending& pending) {
    Globals& g = G();
    g.live--;
    switch (o->kind) {
        case Kind::Mutex: {
            auto* m = static_cast<MutexObject*>(o);
            m->~MutexObject();
            g.spare[SpareIndex(Kind::Mutex)].push_back(m);
            break;
        }
        case Kind::Event: {
            auto* e = static_cast<EventObject*>(o);
            e->~EventObject();
            g.spare[SpareIndex(Kind::Event)].push_back(e);
            break;
        }
        case Kind::Semaphore: {
            auto* s = static_cast<SemaphoreObject*>(o);
            s->~SemaphoreObject();
            g.spare[SpareIndex(Kind::Semaphore)].push_back(s);
            break;
        }
        case Kind::Thread: delete static_cast<ThreadObject*>(o); break;
        case Kind::Foreign: {
            auto* f = static_cast<ForeignObject*>(o);
            pending.push_back({f->close, f->object});
            delete f;
            break;
        }
        case Kind::Process: break;  // never: it holds its own reference
    }
}

void ReleaseRefLocked(Object* o, Pending& pending) {
    if (DropRef(o)) DisposeLocked(o, pending);
}

static void DisposeUnlocked(Object* o) {
    Pending pending;
    {
        std::lock_guard<std::mutex> lock(G().lock);
        DisposeLocked(o, pending);
    }
    RunPending(pending);
}

// Drops a reference without the lock held; disposing of the object takes it.
static void ReleaseRef(Object* o) {
    if (DropRef(o)) DisposeUnlocked(o);
}

// Gives up m, held by the caller at its last level: the word goes back to
// free in one step. When a waiter flagged it, the same step takes a
// reference, which keeps the object for the wake that follows: once the
// mutex is free, another thread may take it, give it up and close its last
// handle before this one is done. A mutex whose handles all went while it was
// held is disposed of here.
[[gnu::noinline]] static void GiveUpMutex(MutexObject* m, bool locked, Pending& pending) {
    uint64_t s = m->state.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        next = s & ~(kMutexOwnerMask | kMutexWaitBit);
        if ((s & kMutexWaitBit) && MutexRefs(s) != 0) next += kMutexRef;
    } while (!m->state.compare_exchange_weak(s, next, std::memory_order_seq_cst, std::memory_order_relaxed));
    if (MutexRefs(s) == 0) {
        // Nobody can reach it any more: waits that sleep hold references.
        if (locked)
            DisposeLocked(m, pending);
        else
            DisposeUnlocked(m);
        return;
    }
    if (!(s & kMutexWaitBit)) return;
    Notify(m, 1, locked);
    if (locked)
        ReleaseRefLocked(m, pending);
    else
        ReleaseRef(m);
}

// The common give-up: nobody flagged the mutex and a handle still names it,
// so going back to free is the whole job. False when GiveUpMutex must do it.
static inline bool GiveUpUnflagged(MutexObject* m) {
    uint64_t s = m->state.load(std::memory_order_relaxed);
    return (s & kMutexWaitBit) == 0 && MutexRefs(s) != 0 &&
           m->state.compare_exchange_strong(s, s & ~kMutexOwnerMask, std::memory_order_release,
                                            std::memory_order_relaxed);
}

static inline void LinkOwned(ThreadState& me, MutexObject* m) {
    m->ownedPrev = nullptr;
    m->ownedNext = me.owned;
    if (me.owned) me.owned->ownedPrev = m;
    me.owned = m;
}

static inline void ForgetOwned(ThreadState& me, MutexObject* m) {
    if (m->ownedPrev)
        m->ownedPrev->ownedNext = m->ownedNext;
    else
        me.owned = m->ownedNext;
    if (m->ownedNext) m->ownedNext->ownedPrev = m->ownedPrev;
    m->ownedPrev = m->ownedNext = nullptr;
}

void RunPending(Pending& pending) {
    for (auto& p : pending) p.close(p.object);
    pending.clear();
}

// The chunks of the handle table (handle (index + 1) * 4), outside Globals: a
// lookup then reads a fixed address, without the indirection and the
// first-use test that G() costs. Zero before any code runs and never
// destroyed, like the rest of the table.
static constinit std::atomic<std::atomic<Object*>*> g_chunks[kSlotChunks] = {};

static std::atomic<Object*>* Slot(size_t index) {
    std::atomic<Object*>* chunk = g_chunks[index / kSlotChunk].load(std::memory_order_acquire);
    return chunk ? &chunk[index % kSlotChunk] : nullptr;
}

HANDLE InsertLocked(Object* o) {
    Globals& g = G();
    size_t index;
    if (!g.freeSlots.empty()) {
        index = g.freeSlots.back();
        g.freeSlots.pop_back();
    } else {
        if (g.slotCount == kSlotChunk * kSlotChunks) return nullptr;
        index = g.slotCount++;
        auto& chunk = g_chunks[index / kSlotChunk];
        if (!chunk.load(std::memory_order_relaxed)) chunk.store(new std::atomic<Object*>[kSlotChunk](), std::memory_order_release);
    }
    Slot(index)->store(o, std::memory_order_release);
    return reinterpret_cast<HANDLE>((index + 1) * 4);
}

// Lookup, inlined into the waits and releases that every lock pays for.
static inline Object* HandleTarget(HANDLE h) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    v &= ~uintptr_t(3);
    if (v == 0) return nullptr;
    size_t index = v / 4 - 1;
    if (index >= kSlotChunk * kSlotChunks) return nullptr;
    std::atomic<Object*>* slot = Slot(index);
    return slot ? slot->load(std::memory_order_acquire) : nullptr;
}

Object* Lookup(HANDLE h) { return HandleTarget(h); }

ThreadObject* SelfLocked(ThreadState& me) {
    if (!me.self) {
        auto* t = new ThreadObject;
        t->id = me.id;
        t->state = &me;
        G().live++;
        me.self = t;
    }
    return me.self;
}

// Made on first need and never disposed of: it keeps the reference it is
// made with, so handles duplicated from the pseudo-handle come and go.
static Object* ProcessLocked() {
    static Object* const process = new Object(Kind::Process);
    return process;
}

Object* ResolveLocked(HANDLE h, ThreadState& me) {
    if (h == kCurrentThread) return SelfLocked(me);
    if (h == kCurrentProcess) return ProcessLocked();
    return Lookup(h);
}

void ExitLocked(ThreadState& me, DWORD exitCode) {
    if (me.exited) return;
    me.exited = true;
    // Mutexes still held are handed over as abandoned.
    Pending pending;
    while (MutexObject* m = me.owned) {
        ForgetOwned(me, m);  // before giving it up, which may dispose of it
        m->recursion = 0;
        m->abandoned.store(true, std::memory_order_relaxed);
        GiveUpMutex(m, true, pending);
    }
    if (me.self) {
        ThreadObject* t = me.self;
        t->exitCode = exitCode;
        t->state = nullptr;
        t->finished.store(true, std::memory_order_release);
        Notify(t, INT_MAX, true);
        me.self = nullptr;
        ReleaseRefLocked(t, pending);
    }
    // Only kernel objects can reach a zero count here: no foreign closes.
}

}  // namespace kernel_detail

using namespace kernel_detail;

// ---- Errors ------------------------------------------------------------------
DWORD GetLastError() { return LastError(); }
void SetLastError(DWORD error) { SetError(error); }

// ---- Handles -------------------------------------------------------------------
BOOL CloseHandle(HANDLE h) {
    if (h == kCurrentThread || h == kCurrentProcess) return TRUE;
    Pending pending;
    {
        std::lock_guard<std::mutex> lock(G().lock);
        Object* o = Lookup(h);
        if (!o) {
            SetError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        size_t index = (reinterpret_cast<uintptr_t>(h) & ~uintptr_t(3)) / 4 - 1;
        Slot(index)->store(nullptr, std::memory_order_release);
        G().freeSlots.push_back(index);
        ReleaseRefLocked(o, pending);
    }
    RunPending(pending);
    return TRUE;
}

BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess, LPHANDLE lpTarget,
                     DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
    if (hSourceProcess != kCurrentProcess || hTargetProcess != kCurrentProcess) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpTarget) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(G().lock);
        Object* o = ResolveLocked(hSource, Me());
        if (!o) {
            SetError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        HANDLE h = InsertLocked(o);
        if (!h) {
            SetError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        AddRefLocked(o);
        *lpTarget = h;
    }
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSource);
    return TRUE;
}

HANDLE KERNEL_RegisterHandle(void* object, KERNEL_CloseFn close) {
    auto* f = new ForeignObject;
    f->object = object;
    f->close = close;
    std::lock_guard<std::mutex> lock(G().lock);
    HANDLE h = InsertLocked(f);
    if (!h) {
        delete f;
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    G().live++;
    return h;
}

void* KERNEL_HandleObject(HANDLE h, KERNEL_CloseFn close) {
    std::lock_guard<std::mutex> lock(G().lock);
    Object* o = Lookup(h);
    if (!o || o->kind != Kind::Foreign || static_cast<ForeignObject*>(o)->close != close) {
        SetError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<ForeignObject*>(o)->object;
}

// ---- Creation ----------------------------------------------------------------------
static bool RefuseName(LPCSTR lpName) {
    if (lpName && lpName[0]) {
        SetError(ERROR_NOT_SUPPORTED);
        return true;
    }
    return false;
}

// A new object of kind T in spare memory of its kind when there is some.
template <class T, Kind K>
static T* NewLocked() {
    auto& spare = G().spare[SpareIndex(K)];
    if (spare.empty()) return new T;
    Object* raw = spare.back();
    spare.pop_back();
    return new (static_cast<void*>(static_cast<T*>(raw))) T;
}

// Publishes a new object under a new handle; gives it back when the table is full.
static HANDLE PublishLocked(Object* o) {
    HANDLE h = InsertLocked(o);
    if (!h) {
        Pending pending;
        G().live++;
        ReleaseRefLocked(o, pending);
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    G().live++;
    return h;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    if (RefuseName(lpName)) return nullptr;
    ThreadState& me = Me();
    std::lock_guard<std::mutex> lock(G().lock);
    auto* m = NewLocked<MutexObject, Kind::Mutex>();
    HANDLE h = PublishLocked(m);
    if (h && bInitialOwner) {
        m->state.fetch_or(me.id, std::memory_order_relaxed);
        m->recursion = 1;
        LinkOwned(me, m);
    }
    return h;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    if (RefuseName(lpName)) return nullptr;
    std::lock_guard<std::mutex> lock(G().lock);
    auto* e = NewLocked<EventObject, Kind::Event>();
    e->manual = bManualReset != FALSE;
    e->signaled.store(bInitialState != FALSE, std::memory_order_relaxed);
    return PublishLocked(e);
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (RefuseName(lpName)) return nullptr;
    std::lock_guard<std::mutex> lock(G().lock);
    auto* s = NewLocked<SemaphoreObject, Kind::Semaphore>();
    s->count.store(lInitialCount, std::memory_order_relaxed);
    s->maximum = lMaximumCount;
    return PublishLocked(s);
}

// ---- Signalling -----------------------------------------------------------------------
static inline bool ReleaseOwnedMutex(MutexObject* m, ThreadState& me) {
    if (MutexOwner(m->state.load(std::memory_order_relaxed)) != me.id) {
        SetError(ERROR_NOT_OWNER);
        return false;
    }
    if (--m->recursion != 0) return true;
    ForgetOwned(me, m);
    if (GiveUpUnflagged(m)) return true;
    Pending pending;
    GiveUpMutex(m, false, pending);
    RunPending(pending);
    return true;
}

// Gives the object's signal back (the half of SignalObjectAndWait, ReleaseMutex,
// SetEvent and ReleaseSemaphore that changes state). Sets the error on failure.
// Runs without the lock.
static bool Signal(Object* o, ThreadState& me, LONG count, LONG* previous) {
    switch (o->kind) {
        case Kind::Mutex: {
            return ReleaseOwnedMutex(static_cast<MutexObject*>(o), me);
        }
        case Kind::Event: {
            auto* e = static_cast<EventObject*>(o);
            e->signaled.store(true, std::memory_order_release);
            Notify(e, e->manual ? INT_MAX : 1, false);
            return true;
        }
        case Kind::Semaphore: {
            auto* s = static_cast<SemaphoreObject*>(o);
            if (count <= 0) {
                SetError(ERROR_INVALID_PARAMETER);
                return false;
            }
            LONG c = s->count.load(std::memory_order_relaxed);
            do {
                if (count > s->maximum - c) {
                    SetError(ERROR_TOO_MANY_POSTS);
                    return false;
                }
            } while (!s->count.compare_exchange_weak(c, c + count, std::memory_order_release,
                                                      std::memory_order_relaxed));
            if (previous) *previous = c;
            Notify(s, count, false);
            return true;
        }
        default:
            SetError(ERROR_INVALID_HANDLE);
            return false;
    }
}

template <Kind K>
static bool SignalHandle(HANDLE h, LONG count, LONG* previous) {
    Object* o = Lookup(h);
    if (!o || o->kind != K) {
        SetError(ERROR_INVALID_HANDLE);
        return false;
    }
    return Signal(o, Me(), count, previous);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    Object* o = HandleTarget(hMutex);
    if (!o || o->kind != Kind::Mutex) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ReleaseOwnedMutex(static_cast<MutexObject*>(o), Me()) ? TRUE : FALSE;
}
BOOL SetEvent(HANDLE hEvent) { return SignalHandle<Kind::Event>(hEvent, 1, nullptr) ? TRUE : FALSE; }

BOOL ResetEvent(HANDLE hEvent) {
    Object* o = Lookup(hEvent);
    if (!o || o->kind != Kind::Event) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    static_cast<EventObject*>(o)->signaled.store(false, std::memory_order_relaxed);
    return TRUE;
}

EventObject* kernel_detail::HoldEvent(HANDLE h) {
    if (!h) return nullptr;
    std::lock_guard<std::mutex> lock(G().lock);
    Object* o = Lookup(h);
    if (!o || o->kind != Kind::Event) return nullptr;
    AddRefLocked(o);
    return static_cast<EventObject*>(o);
}

void kernel_detail::SetHeldEvent(EventObject* e) { Signal(e, Me(), 1, nullptr); }

void kernel_detail::ResetHeldEvent(EventObject* e) { e->signaled.store(false, std::memory_order_relaxed); }

void kernel_detail::DropHeldEvent(EventObject* e) { ReleaseRef(e); }

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    return SignalHandle<Kind::Semaphore>(hSemaphore, lReleaseCount, lpPreviousCount) ? TRUE : FALSE;
}

// ---- Waits ------------------------------------------------------------------------------
enum class Took { No, Yes, Abandoned };

// Who takes a mutex. A waiter that may sleep flags a held mutex, so that its
// owner wakes on giving it up; a waiter that takes it while others sleep
// flags it for them, as the release that let it in cleared the flag.
enum class Taker {
    Plain,     // first try of a wait
    Spinning,  // a single-object waiter before it sleeps
    Sleeping,  // a single-object waiter counted in sleepers
    Multi,     // a wait on several objects, registered on each
};

static Took TakeMutex(MutexObject* m, ThreadState& me, Taker taker) {
    uint64_t s = m->state.load(std::memory_order_seq_cst);
    for (;;) {
        const DWORD owner = MutexOwner(s);
        if (owner == me.id) {
            m->recursion++;
            return Took::Yes;
        }
        if (MutexRefs(s) == 0) return Took::No;  // its last handle went: it is on its way out
        if (owner != 0) {
            if (taker == Taker::Plain || taker == Taker::Spinning || (s & kMutexWaitBit)) return Took::No;
            if (m->state.compare_exchange_weak(s, s | kMutexWaitBit, std::memory_order_seq_cst,
                                               std::memory_order_seq_cst))
                return Took::No;
            continue;
        }
        uint64_t next = s | me.id;
        if (taker != Taker::Plain &&
            m->sleepers.load(std::memory_order_seq_cst) > (taker == Taker::Sleeping ? 1u : 0u))
            next |= kMutexWaitBit;
        if (m->state.compare_exchange_weak(s, next, std::memory_order_seq_cst, std::memory_order_seq_cst)) break;
    }
    m->recursion = 1;
    LinkOwned(me, m);
    if (m->abandoned.load(std::memory_order_relaxed)) {
        m->abandoned.store(false, std::memory_order_relaxed);
        return Took::Abandoned;
    }
    return Took::Yes;
}

// Takes the object when it is signalled, with atomic operations only.
static Took TryTake(Object* o, ThreadState& me, Taker taker = Taker::Plain) {
    switch (o->kind) {
        case Kind::Mutex: return TakeMutex(static_cast<MutexObject*>(o), me, taker);
        case Kind::Event: {
            auto* e = static_cast<EventObject*>(o);
            if (!e->signaled.load(std::memory_order_acquire)) return Took::No;
            if (e->manual) return Took::Yes;
            return e->signaled.exchange(false, std::memory_order_acquire) ? Took::Yes : Took::No;
        }
        case Kind::Semaphore: {
            auto* s = static_cast<SemaphoreObject*>(o);
            LONG c = s->count.load(std::memory_order_relaxed);
            while (c > 0)
                if (s->count.compare_exchange_weak(c, c - 1, std::memory_order_acquire, std::memory_order_relaxed))
                    return Took::Yes;
            return Took::No;
        }
        case Kind::Thread:
            return static_cast<ThreadObject*>(o)->finished.load(std::memory_order_acquire) ? Took::Yes : Took::No;
        case Kind::Foreign:
        case Kind::Process: return Took::No;
    }
    return Took::No;
}

// Gives back what TryTake took (wait-all that could not take its whole set).
static void GiveBackLocked(Object* o, ThreadState& me, Took took, Pending& pending) {
    switch (o->kind) {
        case Kind::Mutex: {
            auto* m = static_cast<MutexObject*>(o);
            if (--m->recursion != 0) return;
            ForgetOwned(me, m);
            if (took == Took::Abandoned) m->abandoned.store(true, std::memory_order_relaxed);
            GiveUpMutex(m, true, pending);
            return;
        }
        case Kind::Event: {
            auto* e = static_cast<EventObject*>(o);
            if (e->manual) return;
            e->signaled.store(true, std::memory_order_release);
            Notify(e, 1, true);
            return;
        }
        case Kind::Semaphore:
            static_cast<SemaphoreObject*>(o)->count.fetch_add(1, std::memory_order_release);
            Notify(o, 1, true);
            return;
        default: return;
    }
}

static inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Cheap test, without writing, whether a take could succeed now.
static bool LooksFree(const Object* o) {
    switch (o->kind) {
        case Kind::Mutex:
            return MutexOwner(static_cast<const MutexObject*>(o)->state.load(std::memory_order_relaxed)) == 0;
        case Kind::Event: return static_cast<const EventObject*>(o)->signaled.load(std::memory_order_relaxed);
        case Kind::Semaphore: return static_cast<const SemaphoreObject*>(o)->count.load(std::memory_order_relaxed) > 0;
        case Kind::Process: return false;
        default: return true;
    }
}

// A short spin before sleeping: a lock held for a few hundred nanoseconds or
// a signal about to come costs less than a sleep and a wake.
static constexpr int kSpinRounds = 40;
// A mutex's waiter spins longer (some microseconds), counted in spinners:
// while one spins, a release wakes nobody, so that threads taking the same
// mutex over and over (the engine heap's) mostly sleep while one of them
// runs, instead of each release paying for a wake.
static constexpr int kMutexSpinRounds = 400;
// The spinner looks at the mutex after 1, 2, 4... pauses, then every
// kMutexPollGap pauses: a short hold is still caught at once, while a thread
// that takes the mutex over and over keeps it (and the data it guards in its
// cache) for a run of calls instead of losing it in each short gap between
// two calls, and is not slowed by the spinner pulling its cache line away.
// Each sleep that ends without the mutex halves the gap, so a waiter that
// keeps losing soon looks at every pause.
static constexpr int kMutexPollGap = 64;

// Spins on a held mutex; true (with t) when it took it. lost: how many times
// this wait was woken without getting the mutex.
static bool SpinMutex(MutexObject* m, ThreadState& me, Took& t, int lost) {
    m->spinners.fetch_add(1, std::memory_order_seq_cst);
    bool took = false;
    const int maxGap = std::max(1, kMutexPollGap >> std::min(lost, 6));
    int gap = 1;
    for (int i = 0; i < kMutexSpinRounds && !took; i += gap, gap = std::min(gap * 2, maxGap)) {
        for (int k = 0; k < gap; ++k) CpuRelax();
        took = LooksFree(m) && (t = TakeMutex(m, me, Taker::Spinning)) != Took::No;
    }
    // A waiter that stops spinning tests the mutex again before it sleeps.
    m->spinners.fetch_sub(1, std::memory_order_seq_cst);
    return took;
}

static DWORD TookResult(Took t, DWORD index) { return (t == Took::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + index; }

// The wait on one mutex, event or semaphore, without the lock unless it sleeps.
static DWORD WaitOne(Object* o, HANDLE h, DWORD ms) {
    ThreadState& me = Me();
    Took t = TryTake(o, me);
    if (t != Took::No) return TookResult(t, 0);
    if (ms == 0) return WAIT_TIMEOUT;
    const bool timed = ms != INFINITE;
    const Clock::time_point deadline = timed ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point();
    auto* mutex = o->kind == Kind::Mutex ? static_cast<MutexObject*>(o) : nullptr;
    if (mutex) {
        if (SpinMutex(mutex, me, t, 0)) return TookResult(t, 0);
    } else {
        for (int i = 0; i < kSpinRounds; ++i) {
            CpuRelax();
            if (LooksFree(o) && (t = TryTake(o, me)) != Took::No) return TookResult(t, 0);
        }
    }
    // Sleeping holds a reference, as a closed handle must not pull the object
    // away from under a waiter.
    // The reference is taken only while the object is alive, and only kept
    // when the handle still names it.
    if (!TryAddRef(o)) {
        SetError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (Lookup(h) != o) {
        ReleaseRef(o);
        SetError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    DWORD result;
    int lost = 0;  // sleeps that ended without the mutex
    for (;;) {
        o->sleepers.fetch_add(1, std::memory_order_seq_cst);
        const uint32_t seen = o->seq.load(std::memory_order_seq_cst);
        t = TryTake(o, me, Taker::Sleeping);
        if (t != Took::No) {
            o->sleepers.fetch_sub(1, std::memory_order_relaxed);
            result = TookResult(t, 0);
            break;
        }
        if (timed && Clock::now() >= deadline) {
            o->sleepers.fetch_sub(1, std::memory_order_relaxed);
            result = WAIT_TIMEOUT;
            break;
        }
        // A wake that reaches us is never dropped: the loop tests the object
        // again before it looks at the clock.
        FutexWait(&o->seq, seen, timed ? &deadline : nullptr);
        o->sleepers.fetch_sub(1, std::memory_order_seq_cst);
        // Awake again: a mutex's waiter spins before the next sleep, and
        // counts as a spinner meanwhile, so releases wake nobody else.
        if (mutex && SpinMutex(mutex, me, t, ++lost)) {
            result = TookResult(t, 0);
            break;
        }
    }
    ReleaseRef(o);
    return result;
}

// The common wait. Objects of several handles, wait-all and threads.
static DWORD WaitMany(DWORD count, const HANDLE* handles, bool waitAll, DWORD ms) {
    const bool timed = ms != 0 && ms != INFINITE;
    const Clock::time_point deadline = timed ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point();
    ThreadState& me = Me();
    Object* objects[MAXIMUM_WAIT_OBJECTS];
    Took took[MAXIMUM_WAIT_OBJECTS];
    Pending pending;
    DWORD result = WAIT_FAILED;
    {
        std::lock_guard<std::mutex> lock(G().lock);
        for (DWORD i = 0; i < count; ++i) {
            Object* o = ResolveLocked(handles[i], me);
            if (!o || o->kind == Kind::Foreign) {
                SetError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            if (waitAll && std::find(objects, objects + i, o) != objects + i) {
                SetError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
            objects[i] = o;
        }
        // The wait holds a reference on each object, as a closed handle must
        // not pull the object away from under a waiter.
        for (DWORD i = 0; i < count; ++i) AddRefLocked(objects[i]);
    }
    bool registered = false;
    for (;;) {
        const uint32_t seen = me.waiter.word.load(std::memory_order_seq_cst);
        // Once registered, reading each object's signal count orders this
        // test after any signal that did not see the registration.
        if (registered)
            for (DWORD i = 0; i < count; ++i) (void)objects[i]->seq.load(std::memory_order_seq_cst);
        if (waitAll) {
            // Under the lock so that two wait-alls do not each hold part of
            // the other's set; what a single-object wait takes meanwhile
            // makes this one give back and wait again.
            std::lock_guard<std::mutex> lock(G().lock);
            DWORD i = 0;
            for (; i < count; ++i)
                if ((took[i] = TryTake(objects[i], me, registered ? Taker::Multi : Taker::Plain)) == Took::No) break;
            if (i == count) {
                result = WAIT_OBJECT_0;
                for (DWORD k = 0; k < count; ++k)
                    if (took[k] == Took::Abandoned) {
                        result = WAIT_ABANDONED_0 + k;
                        break;
                    }
                break;
            }
            while (i-- > 0) GiveBackLocked(objects[i], me, took[i], pending);
        } else {
            DWORD i = 0;
            Took t = Took::No;
            for (; i < count; ++i)
                if ((t = TryTake(objects[i], me, registered ? Taker::Multi : Taker::Plain)) != Took::No) break;
            if (i < count) {
                result = TookResult(t, i);
                break;
            }
        }
        if (ms == 0 || (timed && Clock::now() >= deadline)) {
            result = WAIT_TIMEOUT;
            break;
        }
        if (!registered) {
            // Registered before the next test of the objects: a signal after
            // that test finds us and moves our word.
            std::lock_guard<std::mutex> lock(G().lock);
            for (DWORD i = 0; i < count; ++i) {
                auto& w = objects[i]->waiters;
                if (!w) w = std::make_unique<std::vector<Waiter*>>();
                w->push_back(&me.waiter);
                objects[i]->multiCount.fetch_add(1, std::memory_order_seq_cst);
            }
            registered = true;
            continue;
        }
        FutexWait(&me.waiter.word, seen, timed ? &deadline : nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(G().lock);
        if (registered) {
            for (DWORD i = 0; i < count; ++i) {
                auto& w = *objects[i]->waiters;
                auto it = std::find(w.begin(), w.end(), &me.waiter);
                if (it != w.end()) {
                    w.erase(it);
                    objects[i]->multiCount.fetch_sub(1, std::memory_order_relaxed);
                }
            }
        }
        for (DWORD i = 0; i < count; ++i) ReleaseRefLocked(objects[i], pending);
    }
    RunPending(pending);
    return result;
}

static bool FastKind(const Object* o) {
    return o->kind == Kind::Mutex || o->kind == Kind::Event || o->kind == Kind::Semaphore;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    Object* o = HandleTarget(hHandle);
    if (o && o->kind == Kind::Mutex) {
        // A free mutex: one compare-and-swap, without WaitOne's set-up.
        auto* m = static_cast<MutexObject*>(o);
        uint64_t s = m->state.load(std::memory_order_relaxed);
        if (MutexOwner(s) == 0 && MutexRefs(s) != 0) {
            ThreadState& me = Me();
            if (m->state.compare_exchange_strong(s, s | me.id, std::memory_order_acquire, std::memory_order_relaxed)) {
                m->recursion = 1;
                LinkOwned(me, m);
                if (!m->abandoned.load(std::memory_order_relaxed)) return WAIT_OBJECT_0;
                m->abandoned.store(false, std::memory_order_relaxed);
                return WAIT_ABANDONED_0;
            }
        }
    }
    if (o && FastKind(o)) return WaitOne(o, hHandle, dwMilliseconds);
    return WaitMany(1, &hHandle, false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Unlike the single wait, this one takes no pseudo-handle: the current
    // thread or process must come as a real handle (DuplicateHandle).
    for (DWORD i = 0; i < nCount; ++i)
        if (lpHandles[i] == kCurrentThread || lpHandles[i] == kCurrentProcess) {
            SetError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    return WaitMany(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds);
}

// Signalling first and then waiting loses nothing: every state the signal
// can wake someone for (an owned mutex released, an event set, a count
// raised) stays until it is taken.
DWORD SignalObjectAndWait(HANDLE hToSignal, HANDLE hToWaitOn, DWORD dwMilliseconds, BOOL) {
    ThreadState& me = Me();
    Object* w = nullptr;
    if (hToWaitOn == kCurrentThread || hToWaitOn == kCurrentProcess) {
        std::lock_guard<std::mutex> lock(G().lock);
        w = ResolveLocked(hToWaitOn, me);
    } else {
        w = Lookup(hToWaitOn);
    }
    if (!w || w->kind == Kind::Foreign) {
        SetError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    Object* s = Lookup(hToSignal);
    if (!s) {
        SetError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (!Signal(s, me, 1, nullptr)) return WAIT_FAILED;
    return WaitForSingleObject(hToWaitOn, dwMilliseconds);
}

// ---- Critical sections -------------------------------------------------------------
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque), "critical section storage");
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION), "critical section alignment");

static std::recursive_mutex* Section(LPCRITICAL_SECTION cs) {
    return std::launder(reinterpret_cast<std::recursive_mutex*>(cs->opaque));
}

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { new (cs->opaque) std::recursive_mutex; }
void EnterCriticalSection(LPCRITICAL_SECTION cs) { Section(cs)->lock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return Section(cs)->try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { Section(cs)->unlock(); }
void DeleteCriticalSection(LPCRITICAL_SECTION cs) { Section(cs)->~recursive_mutex(); }

// ---- Testing -----------------------------------------------------------------------------
namespace kernel_testing {
size_t LiveObjectCount() {
    std::lock_guard<std::mutex> lock(G().lock);
    return G().live;
}
}  // namespace kernel_testing
