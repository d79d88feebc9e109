#pragma once
// The engine heap: every engine record, array and buffer comes from here,
// under the one allocation mutex. Running out of memory ends the program in
// order (DBG_fn_vFatal); callers never test the result of MEM_fn_pvAlloc.
#include <cstddef>
#include <cstdint>

// ---- The three calls the whole engine uses (they take the mutex) ----------
void* MEM_fn_pvAlloc(uint32_t size);
void MEM_fn_vFree(void* p);
void* MEM_fn_pvRealloc(void* p, uint32_t size);
// Whether the bytes [p, p + bytes) lie inside one block in use; false for an
// address in a freed block (also one the sanitizer trees still hold back) or
// a range passing its block's end, true for an address outside the heap. It
// walks the heap: for checking an address of unknown origin, not a hot path.
bool MEM_fn_bIsInUseRange(const void* p, uint64_t bytes);

// ---- The heap itself: the caller holds MEM_g_hAllocationMutex ---------------
// The NoLock calls return null (errno ENOMEM) when nothing can be found even
// after giving memory back; requests of 0xFFFFFFE0 bytes or more always fail.
void* MEM_fn_pvAllocNoLock(uint32_t size);
void MEM_fn_vFreeNoLock(void* p);
void* MEM_fn_pvReallocNoLock(void* p, uint32_t size);
void* MEM_fn_pvMallocCore(uint32_t size);   // the allocator without the give-back retry
// Gives address-space regions lying inside large free blocks back to the
// system; true when one was given back.
bool MEM_fn_bGiveBackMemory();
// Composes the free-memory report on the trace channel.
void MEM_fn_vReportFreeMemory();
bool MEM_fn_bTrimTop(uint32_t pad);
void MEM_fn_vConsolidate();

// ---- Mutexes created before main and released at exit ----------------------
// Platform mutex handles (HANDLE of platform/kernel/detail/kernel.h). Code that writes the
// three heap steps out in place waits for MEM_g_hAllocationMutex, calls the
// NoLock form and releases it.
extern void* MEM_g_hAllocationMutex;
extern void* MEM_g_hEngineLock;
extern void* MEM_g_hScratchMutex;

// The small mutex wrapper used across the engine.
struct MEM_st_Mutex {
    void* hHandle;
};
void MEM_fn_vCreateMutex(MEM_st_Mutex* mutex);    // unnamed, not owned
void MEM_fn_vDestroyMutex(MEM_st_Mutex* mutex);   // ReleaseMutex, then CloseHandle
void MEM_fn_vLockMutex(MEM_st_Mutex* mutex);      // waits without time-out
void MEM_fn_vUnlockMutex(MEM_st_Mutex* mutex);
// The three engine mutexes, locked together by the heap compaction; the
// sound thread uses the third one alone.
constexpr int MEM_k_EngineMutexCount = 3;
extern MEM_st_Mutex MEM_g_ahEngineMutex[MEM_k_EngineMutexCount];
void MEM_fn_vLockThirdEngineMutex();
void MEM_fn_vUnlockThirdEngineMutex();

// ---- Relocation convention (used by every record type's relocation step) --
// The size word of a block (MEM_st_BlockHeader) and its bits.
using MEM_st_BlockHeader = uint32_t;
constexpr uint32_t MEM_k_PrevInUse = 0x1;
constexpr uint32_t MEM_k_DirectlyMapped = 0x2;   // also the post-relocation queue bit
constexpr uint32_t MEM_k_SizeMask = 0x3FFFFFFC;
constexpr uint32_t MEM_k_RelocationDone = 0x40000000;
// Values at or below this are null or small handles and are never followed.
constexpr uintptr_t MEM_k_SmallHandleLimit = 0x2000;

// Steps 1 to 3 of a record's relocation step: false when the record at
// payload p was already visited in this pass; otherwise queues directly
// mapped blocks, sets the done bit and answers true.
bool MEM_fn_bBeginRelocation(void* p);
// Step 4 for one pointer field: translated when it lay in the moved range and
// its translation is not null.
void MEM_fn_vRelocatePointer(void** field);
template <class T> inline void MEM_fn_vRelocate(T*& field) {
    MEM_fn_vRelocatePointer(reinterpret_cast<void**>(&field));
}
// Step 5 test: whether a (translated) field value is followed into its step.
bool MEM_fn_bShouldFollow(const void* value);

void* MEM_fn_pvRelocatedAddress(const void* address);
bool MEM_fn_bIsOutsideMovedRange(const void* address);

// ---- Heap compaction ----------------------------------------------------------
// Slides the blocks in use down over the free space between them, then calls
// the table's moved, relocate-all (with 0) and relink entries so that every
// record translates its pointers. Nothing in the running program starts it.
// While a hold is open (MEM_fn_vBeginHold) it moves nothing and calls no
// entry: the drawing still reads the records where they are.
void MEM_fn_vDefragment();
typedef void (*MEM_tdpfn_RelocateAll)(uint32_t argument);

// The relocation steps above the heap, which the program fills at start-up
// (engine/program/exe); an empty entry is skipped. The table's fields, each
// declared once as X(T, return type, field, parameters); the struct below
// and the program's fill list (engine/program/exe/ENG_Services.cpp) are both made
// from this list.
#define MEM_SERVICES(X, T)                                                      \
    /* Told first that blocks moved. */                                         \
    X(T, void, m_pfnMoved, ())                                                  \
    /* Every record's relocation step (the argument is 0). */                   \
    X(T, void, m_pfnRelocateAll, (uint32_t ulArgument))                         \
    /* Last: the AI library's code pointers are linked again. */                \
    X(T, void, m_pfnRelink, ())

struct MEM_st_Services {
#define MEM_SERVICE_FIELD(T, type, field, params) type(*field) params;
    MEM_SERVICES(MEM_SERVICE_FIELD, MEM_st_Services)
#undef MEM_SERVICE_FIELD
};
extern MEM_st_Services MEM_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const MEM_st_Services MEM_k_stDefaultServices;
// Entry numbers of the relocation table during a compaction; -1 when none.
long MEM_fn_lFindEntryByOldAddress(const void* payload);
long MEM_fn_lFindEntryByNewAddress(const void* payload, bool interior);
// The first block of the heap (its header address), null before the first
// allocation.
void* MEM_fn_pvFirstBlock();

// ---- Locks -----------------------------------------------------------------
void MEM_fn_vLockEngine();
void MEM_fn_vUnlockEngine();

// ---- Scratch stack (4 MB, 128-byte frames, strict LIFO) ---------------------
void BAS_fn_vInitScratchArea();
void BAS_fn_vFreeScratchArea();
void BAS_fn_vRelocateScratchArea();
void* MEM_fn_pvStackPush(uint32_t size);
uint32_t MEM_fn_ulStackPop(void* frame);
void MEM_fn_vLockScratch();
void MEM_fn_vUnlockScratch();

// The rest of the module's face.
#include "engine/foundation/memory/detail/MEM_Hold.h"
