// Kernel objects, handles and waits.
//
// All waitable state (mutex ownership, event and semaphore states, thread
// ends) changes under one process-wide lock, which makes wait-all and
// signal-and-wait atomic the same way the Win32 kernel does. A waiting thread
// registers its own condition variable on every object it waits for; a
// state change wakes exactly those waiters, who then re-test their wait.
//
// Handles are small integers (multiples of 4, as Win32 hands them out) into a
// table of object pointers, so a stale or made-up handle is refused rather
// than followed.
#include "platform/kernel/kernel_internal.h"
#include "platform/kernel/kernel_testing.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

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

void WakeLocked(Object* o) {
    for (Waiter* w : o->waiters) w->cv.notify_one();
}

void AddRefLocked(Object* o) { ++o->refs; }

void ReleaseRefLocked(Object* o, Pending& pending) {
    if (--o->refs > 0) return;
    Globals& g = G();
    g.live--;
    if (o->kind == Kind::Foreign) {
        auto* f = static_cast<ForeignObject*>(o);
        pending.push_back({f->close, f->object});
    }
    switch (o->kind) {
        case Kind::Mutex: delete static_cast<MutexObject*>(o); break;
        case Kind::Event: delete static_cast<EventObject*>(o); break;
        case Kind::Semaphore: delete static_cast<SemaphoreObject*>(o); break;
        case Kind::Thread: delete static_cast<ThreadObject*>(o); break;
        case Kind::Foreign: delete static_cast<ForeignObject*>(o); break;
    }
}

void RunPending(Pending& pending) {
    for (auto& p : pending) p.close(p.object);
    pending.clear();
}

HANDLE InsertLocked(Object* o) {
    Globals& g = G();
    size_t index;
    if (!g.freeSlots.empty()) {
        index = g.freeSlots.back();
        g.freeSlots.pop_back();
        g.slots[index] = o;
    } else {
        index = g.slots.size();
        g.slots.push_back(o);
    }
    return reinterpret_cast<HANDLE>((index + 1) * 4);
}

Object* LookupLocked(HANDLE h) {
    Globals& g = G();
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if (v == 0 || (v & 3) != 0) return nullptr;
    size_t index = v / 4 - 1;
    if (index >= g.slots.size()) return nullptr;
    return g.slots[index];
}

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

Object* ResolveLocked(HANDLE h, ThreadState& me) {
    if (h == kCurrentThread) return SelfLocked(me);
    return LookupLocked(h);
}

void ExitLocked(ThreadState& me, DWORD exitCode) {
    if (me.exited) return;
    me.exited = true;
    // Mutexes still held are handed over as abandoned.
    Pending pending;
    for (MutexObject* m : me.owned) {
        m->owner = nullptr;
        m->recursion = 0;
        m->abandoned = true;
        WakeLocked(m);
        ReleaseRefLocked(m, pending);
    }
    me.owned.clear();
    if (me.self) {
        ThreadObject* t = me.self;
        t->finished = true;
        t->exitCode = exitCode;
        t->state = nullptr;
        WakeLocked(t);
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
        Object* o = LookupLocked(h);
        if (!o) {
            SetError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        size_t index = reinterpret_cast<uintptr_t>(h) / 4 - 1;
        G().slots[index] = nullptr;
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
        AddRefLocked(o);
        *lpTarget = InsertLocked(o);
    }
    if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSource);
    return TRUE;
}

HANDLE KERNEL_RegisterHandle(void* object, KERNEL_CloseFn close) {
    auto* f = new ForeignObject;
    f->object = object;
    f->close = close;
    std::lock_guard<std::mutex> lock(G().lock);
    G().live++;
    return InsertLocked(f);
}

void* KERNEL_HandleObject(HANDLE h, KERNEL_CloseFn close) {
    std::lock_guard<std::mutex> lock(G().lock);
    Object* o = LookupLocked(h);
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

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    if (RefuseName(lpName)) return nullptr;
    auto* m = new MutexObject;
    ThreadState& me = Me();
    std::lock_guard<std::mutex> lock(G().lock);
    G().live++;
    if (bInitialOwner) {
        m->owner = &me;
        m->recursion = 1;
        AddRefLocked(m);
        me.owned.push_back(m);
    }
    return InsertLocked(m);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    if (RefuseName(lpName)) return nullptr;
    auto* e = new EventObject;
    e->manual = bManualReset != FALSE;
    e->signaled = bInitialState != FALSE;
    std::lock_guard<std::mutex> lock(G().lock);
    G().live++;
    return InsertLocked(e);
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (RefuseName(lpName)) return nullptr;
    auto* s = new SemaphoreObject;
    s->count = lInitialCount;
    s->maximum = lMaximumCount;
    std::lock_guard<std::mutex> lock(G().lock);
    G().live++;
    return InsertLocked(s);
}

// ---- Signalling -----------------------------------------------------------------------
// Gives the object's signal back (the half of SignalObjectAndWait, ReleaseMutex,
// SetEvent and ReleaseSemaphore that changes state). Sets the error on failure.
static bool SignalLocked(Object* o, ThreadState& me, LONG count, LONG* previous, Pending& pending) {
    switch (o->kind) {
        case Kind::Mutex: {
            auto* m = static_cast<MutexObject*>(o);
            if (m->owner != &me) {
                SetError(ERROR_NOT_OWNER);
                return false;
            }
            if (--m->recursion == 0) {
                m->owner = nullptr;
                me.owned.erase(std::find(me.owned.begin(), me.owned.end(), m));
                WakeLocked(m);
                ReleaseRefLocked(m, pending);
            }
            return true;
        }
        case Kind::Event: {
            auto* e = static_cast<EventObject*>(o);
            e->signaled = true;
            WakeLocked(e);
            return true;
        }
        case Kind::Semaphore: {
            auto* s = static_cast<SemaphoreObject*>(o);
            if (count <= 0) {
                SetError(ERROR_INVALID_PARAMETER);
                return false;
            }
            if (count > s->maximum - s->count) {
                SetError(ERROR_TOO_MANY_POSTS);
                return false;
            }
            if (previous) *previous = s->count;
            s->count += count;
            WakeLocked(s);
            return true;
        }
        default:
            SetError(ERROR_INVALID_HANDLE);
            return false;
    }
}

template <Kind K>
static bool SignalHandle(HANDLE h, LONG count, LONG* previous) {
    Pending pending;
    bool ok;
    {
        std::lock_guard<std::mutex> lock(G().lock);
        Object* o = LookupLocked(h);
        if (!o || o->kind != K) {
            SetError(ERROR_INVALID_HANDLE);
            return false;
        }
        ok = SignalLocked(o, Me(), count, previous, pending);
    }
    RunPending(pending);
    return ok;
}

BOOL ReleaseMutex(HANDLE hMutex) { return SignalHandle<Kind::Mutex>(hMutex, 1, nullptr) ? TRUE : FALSE; }
BOOL SetEvent(HANDLE hEvent) { return SignalHandle<Kind::Event>(hEvent, 1, nullptr) ? TRUE : FALSE; }

BOOL ResetEvent(HANDLE hEvent) {
    std::lock_guard<std::mutex> lock(G().lock);
    Object* o = LookupLocked(hEvent);
    if (!o || o->kind != Kind::Event) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    static_cast<EventObject*>(o)->signaled = false;
    return TRUE;
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    return SignalHandle<Kind::Semaphore>(hSemaphore, lReleaseCount, lpPreviousCount) ? TRUE : FALSE;
}

// ---- Waits ------------------------------------------------------------------------------
static bool ReadyLocked(const Object* o, const ThreadState& me) {
    switch (o->kind) {
        case Kind::Mutex: {
            auto* m = static_cast<const MutexObject*>(o);
            return m->owner == nullptr || m->owner == &me;
        }
        case Kind::Event: return static_cast<const EventObject*>(o)->signaled;
        case Kind::Semaphore: return static_cast<const SemaphoreObject*>(o)->count > 0;
        case Kind::Thread: return static_cast<const ThreadObject*>(o)->finished;
        case Kind::Foreign: return false;
    }
    return false;
}

// Takes a ready object; true when it was an abandoned mutex.
static bool TakeLocked(Object* o, ThreadState& me) {
    switch (o->kind) {
        case Kind::Mutex: {
            auto* m = static_cast<MutexObject*>(o);
            if (m->owner == nullptr) {
                m->owner = &me;
                AddRefLocked(m);
                me.owned.push_back(m);
            }
            m->recursion++;
            bool abandoned = m->abandoned;
            m->abandoned = false;
            return abandoned;
        }
        case Kind::Event: {
            auto* e = static_cast<EventObject*>(o);
            if (!e->manual) e->signaled = false;
            return false;
        }
        case Kind::Semaphore: static_cast<SemaphoreObject*>(o)->count--; return false;
        default: return false;
    }
}

// The common wait. signal, when given, is signalled first under the same lock.
static DWORD Wait(DWORD count, const HANDLE* handles, bool waitAll, DWORD ms, HANDLE signal) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    using Clock = std::chrono::steady_clock;
    const bool timed = ms != 0 && ms != INFINITE;
    const Clock::time_point deadline = timed ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point();
    ThreadState& me = Me();
    Object* objects[MAXIMUM_WAIT_OBJECTS];
    Pending pending;
    DWORD result = WAIT_FAILED;
    {
        std::unique_lock<std::mutex> lock(G().lock);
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
        if (signal) {
            Object* s = LookupLocked(signal);
            if (!s) {
                SetError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
            if (!SignalLocked(s, me, 1, nullptr, pending)) return WAIT_FAILED;
        }
        // The wait holds a reference on each object, as a closed handle must
        // not pull the object away from under a waiter.
        for (DWORD i = 0; i < count; ++i) AddRefLocked(objects[i]);
        bool registered = false;
        for (;;) {
            if (waitAll) {
                bool all = true;
                for (DWORD i = 0; i < count && all; ++i) all = ReadyLocked(objects[i], me);
                if (all) {
                    result = WAIT_OBJECT_0;
                    for (DWORD i = 0; i < count; ++i)
                        if (TakeLocked(objects[i], me) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
                    break;
                }
            } else {
                DWORD i = 0;
                while (i < count && !ReadyLocked(objects[i], me)) ++i;
                if (i < count) {
                    result = (TakeLocked(objects[i], me) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                    break;
                }
            }
            if (ms == 0 || (timed && Clock::now() >= deadline)) {
                result = WAIT_TIMEOUT;
                break;
            }
            if (!registered) {
                for (DWORD i = 0; i < count; ++i) objects[i]->waiters.push_back(&me.waiter);
                registered = true;
            }
            if (ms == INFINITE)
                me.waiter.cv.wait(lock);
            else
                me.waiter.cv.wait_until(lock, deadline);
        }
        if (registered) {
            for (DWORD i = 0; i < count; ++i) {
                auto& w = objects[i]->waiters;
                auto it = std::find(w.begin(), w.end(), &me.waiter);
                if (it != w.end()) w.erase(it);
            }
        }
        for (DWORD i = 0; i < count; ++i) ReleaseRefLocked(objects[i], pending);
    }
    RunPending(pending);
    return result;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return Wait(1, &hHandle, false, dwMilliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    return Wait(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds, nullptr);
}

DWORD SignalObjectAndWait(HANDLE hToSignal, HANDLE hToWaitOn, DWORD dwMilliseconds, BOOL) {
    return Wait(1, &hToWaitOn, false, dwMilliseconds, hToSignal);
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
