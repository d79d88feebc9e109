// The base layer's start, stop and relocation of the scratch area; they sit in MEMory because the area is the scratch stack's own storage.
#include <cstdlib>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/detail/MEM_ScratchStack.h"

using mem::g_scratch;

void BAS_fn_vInitScratchArea() {
    if (g_scratch.base) return;
    g_scratch.base = static_cast<char*>(std::aligned_alloc(mem::kScratchFrameAlign, mem::kScratchSize));
    if (!g_scratch.base) DBG_fn_vFatal("Cannot allocate the %u-byte scratch area\n", mem::kScratchSize);
    g_scratch.top = 0;
}

void BAS_fn_vFreeScratchArea() {
    std::free(g_scratch.base);
    g_scratch.base = nullptr;
    g_scratch.top = 0;
}

void BAS_fn_vRelocateScratchArea() {
    // Translated only when strictly inside the moved range.
    if (!g_scratch.base || MEM_fn_bIsOutsideMovedRange(g_scratch.base) ||
        MEM_fn_bIsOutsideMovedRange(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(g_scratch.base) - 1)))
        return;
    if (void* moved = MEM_fn_pvRelocatedAddress(g_scratch.base)) g_scratch.base = static_cast<char*>(moved);
}
