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

// ---- Relocation convention (used by every record type's relocation step) --
// Size-word bits of a block header.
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
