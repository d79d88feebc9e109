#pragma once
// Virtual memory in the shape of the Windows calls the engine heap makes:
// address space is reserved, then committed page by page, decommitted and
// released. Implemented over mmap / mprotect / madvise.
//
// A decommit takes the pages out of the committed state at once, but up to
// 16 MB of decommitted pages in all stay in memory (and accessible) for the
// next commit, which clears them unless the caller takes any contents; the
// memory of the rest goes back to the system and its access goes.
//
// Reservations made here are tracked (base, size and the committed state of
// each page) so that VirtualQuery can answer for them; any other address is
// answered from the process's own mappings. A reservation at a requested
// address never replaces an existing mapping: it fails with
// ERROR_INVALID_ADDRESS instead.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/detail/kernel.h"

// Allocation types and states.
constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD MEM_FREE = 0x00010000;
constexpr DWORD MEM_PRIVATE = 0x00020000;
constexpr DWORD MEM_TOP_DOWN = 0x00100000;  // accepted; the system already places new mappings top-down
// Not a system flag: with MEM_COMMIT, the caller does not need the pages to
// read as zero. Memory this layer kept from an earlier decommit or release
// then comes back as it was left instead of being cleared first (the engine
// heap, which never relies on fresh memory reading zero, asks for this).
constexpr DWORD MEM_ANY_CONTENTS = 0x40000000;

// Page protections (only these two are used).
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READWRITE = 0x04;

// Last-error codes the virtual-memory calls set (with ERROR_NOT_ENOUGH_MEMORY
// and ERROR_INVALID_PARAMETER of the kernel layer): a reservation at an
// address already in use, or a commit / free outside a reservation.
constexpr DWORD ERROR_INVALID_ADDRESS = 487;

struct MEMORY_BASIC_INFORMATION {
    void* BaseAddress;      // page the query fell in
    void* AllocationBase;   // start of the reservation (or mapping) holding it
    DWORD AllocationProtect;
    SIZE_T RegionSize;      // bytes from BaseAddress with the same state
    DWORD State;            // MEM_FREE, MEM_RESERVE or MEM_COMMIT
    DWORD Protect;
    DWORD Type;
};

void* VirtualAlloc(void* address, SIZE_T size, DWORD allocationType, DWORD protect);
BOOL VirtualFree(void* address, SIZE_T size, DWORD freeType);
SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* buffer, SIZE_T length);

// Page size and allocation granularity come from GetSystemInfo (kernel.h).
