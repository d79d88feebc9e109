// The mutexes of the heap and the engine, created before main and released
// at exit in reverse order, and the three calls the whole engine uses.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/detail/MEM_Heap.h"
#include "engine/foundation/memory/detail/MEM_Hold.h"
#include "engine/foundation/memory/detail/MEM_HoldList.h"
#include "platform/kernel/kernel_api.h"

void* MEM_g_hAllocationMutex = nullptr;
void* MEM_g_hEngineLock = nullptr;
void* MEM_g_hScratchMutex = nullptr;
MEM_st_Mutex MEM_g_ahEngineMutex[MEM_k_EngineMutexCount] = {};

namespace {

void closeMutex(void*& handle) {
    if (!handle) return;
    ReleaseMutex(handle);  // fails harmlessly when this thread does not own it
    CloseHandle(handle);
    handle = nullptr;
}

void releaseAllocationMutex() { closeMutex(MEM_g_hAllocationMutex); }
void releaseEngineMutexes() {
    for (int i = MEM_k_EngineMutexCount - 1; i >= 0; --i) MEM_fn_vDestroyMutex(&MEM_g_ahEngineMutex[i]);
}
void releaseScratchMutex() { closeMutex(MEM_g_hScratchMutex); }
void releaseEngineLock() { closeMutex(MEM_g_hEngineLock); }

// Creates the heap's and the engine's mutexes once, in their order, each
// registering its release so that the releases run in reverse order at exit.
// Called by the static initialiser below and by the first allocation, which
// may come from another file's static initialiser before this one ran.
void createStaticObjects() {
    static bool created = false;
    if (created) return;
    created = true;
    MEM_g_hAllocationMutex = CreateMutexA(nullptr, FALSE, nullptr);
    std::atexit(releaseAllocationMutex);
    for (auto& mutex : MEM_g_ahEngineMutex) MEM_fn_vCreateMutex(&mutex);
    std::atexit(releaseEngineMutexes);
    MEM_g_hScratchMutex = CreateMutexA(nullptr, FALSE, nullptr);
    std::atexit(releaseScratchMutex);
    MEM_g_hEngineLock = CreateMutexA(nullptr, FALSE, nullptr);
    std::atexit(releaseEngineLock);
}

struct StaticObjects {
    StaticObjects() { createStaticObjects(); }
} g_staticObjects;

void lock(void* handle) {
    if (handle) WaitForSingleObject(handle, INFINITE);
}
void unlock(void* handle) {
    if (handle) ReleaseMutex(handle);
}

// The allocation mutex for the length of one heap call. After the exit
// releases (single-threaded by then) the heap runs unlocked.
class AllocationLock {
public:
    AllocationLock() {
        createStaticObjects();
        lock(MEM_g_hAllocationMutex);
    }
    ~AllocationLock() { unlock(MEM_g_hAllocationMutex); }
    AllocationLock(const AllocationLock&) = delete;
    AllocationLock& operator=(const AllocationLock&) = delete;
};

[[noreturn]] void outOfMemory(uint32_t size) {
    char report[16384];
    mem::composeFreeMemoryReport(report, sizeof report);
    DBG_fn_vFatal("Engine heap exhausted: no memory for a request of %u bytes\n%s", size, report);
}

}  // namespace

bool MEM_fn_bIsInUseRange(const void* p, uint64_t bytes) {
    if (!mem::inArena(p)) return true;   // the arena's place is fixed once reserved: no lock needed
    AllocationLock held;
    return mem::rangeInUse(p, bytes);
}

void* MEM_fn_pvAlloc(uint32_t size) {
    AllocationLock held;
    void* p = MEM_fn_pvAllocNoLock(size);
    // Callers never test the result: stop in order instead of handing back null.
    if (!p) outOfMemory(size);
#ifdef KOLM_HEAP_QUARANTINE
    mem::noteAllocatedInHold(p);
#endif
    return p;
}

void MEM_fn_vFree(void* p) {
    if (!p) return;  // nothing to do, so no need to wait for the heap
    AllocationLock held;
    if (mem::holdKeepsBlock(p)) return;
    MEM_fn_vFreeNoLock(p);
}

void* MEM_fn_pvRealloc(void* p, uint32_t size) {
    AllocationLock held;
    void* q = p && mem::holdOpen() ? mem::reallocateHeld(p, size) : MEM_fn_pvReallocNoLock(p, size);
    if (!q) outOfMemory(size);
#ifdef KOLM_HEAP_QUARANTINE
    mem::noteAllocatedInHold(q);
#endif
    return q;
}

// ---- Frees held while a reader of copies runs -----------------------------------------------
void MEM_fn_vBeginHold() {
    AllocationLock held;
    mem::beginHold();
}

void MEM_fn_vEndHold() {
    std::vector<mem::HeldEntry> entries;
    {
        AllocationLock held;
        mem::takeHeld(&entries);
    }
    // The releases first: they run outside the hold, so what they free goes
    // at once; then the blocks, in the order they were freed.
    for (const mem::HeldEntry& e : entries)
        if (e.pfnRelease) e.pfnRelease(e.pvBlock);
    AllocationLock held;
    for (const mem::HeldEntry& e : entries)
        if (!e.pfnRelease) MEM_fn_vFreeNoLock(e.pvBlock);
}

bool MEM_fn_bHoldOpen() {
    AllocationLock held;
    return mem::holdOpen();
}

void MEM_fn_vCallAfterHold(void (*pfnRelease)(void*), void* pvRecord) {
    if (!pfnRelease) return;
    {
        AllocationLock held;
        if (mem::holdKeepsRelease(pfnRelease, pvRecord)) return;
    }
    pfnRelease(pvRecord);
}

uint32_t MEM_fn_ulHeldCount() {
    AllocationLock held;
    return mem::heldCount();
}

void MEM_fn_vCreateMutex(MEM_st_Mutex* mutex) { mutex->hHandle = CreateMutexA(nullptr, FALSE, nullptr); }

void MEM_fn_vDestroyMutex(MEM_st_Mutex* mutex) { closeMutex(mutex->hHandle); }

void MEM_fn_vLockMutex(MEM_st_Mutex* mutex) { lock(mutex->hHandle); }
void MEM_fn_vUnlockMutex(MEM_st_Mutex* mutex) { unlock(mutex->hHandle); }

void MEM_fn_vLockThirdEngineMutex() { MEM_fn_vLockMutex(&MEM_g_ahEngineMutex[2]); }
void MEM_fn_vUnlockThirdEngineMutex() { MEM_fn_vUnlockMutex(&MEM_g_ahEngineMutex[2]); }

void MEM_fn_vLockEngine() {
    createStaticObjects();
    lock(MEM_g_hEngineLock);
}
void MEM_fn_vUnlockEngine() { unlock(MEM_g_hEngineLock); }

void MEM_fn_vLockScratch() {
    createStaticObjects();
    lock(MEM_g_hScratchMutex);
}
void MEM_fn_vUnlockScratch() { unlock(MEM_g_hScratchMutex); }
