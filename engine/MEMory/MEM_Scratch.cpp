// The scratch stack: 4 MB of short-lived working memory taken and given back
// in strict last-in, first-out order, in 128-byte aligned frames.
#include <cstdlib>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"

namespace {

constexpr uint32_t kScratchSize = 4194304;
constexpr uint32_t kFrameAlign = 128;

struct MEM_st_ScratchStack {
    char* base;
    uint32_t top;  // bytes in use from the base
};
MEM_st_ScratchStack g_scratch{};

}  // namespace

void BAS_fn_vInitScratchArea() {
    if (g_scratch.base) return;
    g_scratch.base = static_cast<char*>(std::aligned_alloc(kFrameAlign, kScratchSize));
    if (!g_scratch.base) DBG_fn_vFatal("Cannot allocate the %u-byte scratch area\n", kScratchSize);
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

void* MEM_fn_pvStackPush(uint32_t size) {
    const uint64_t frame = (uint64_t(size) + kFrameAlign - 1) & ~uint64_t(kFrameAlign - 1);
    // A frame past the area's end would write over whatever follows it: stop
    // in order instead.
    if (!g_scratch.base || g_scratch.top + frame > kScratchSize)
        DBG_fn_vFatal("Scratch stack overflow: a frame of %u bytes with %u of %u bytes in use\n", size,
                      g_scratch.top, kScratchSize);
    void* result = g_scratch.base + g_scratch.top;
    g_scratch.top += uint32_t(frame);
    return result;
}

uint32_t MEM_fn_ulStackPop(void* frame) {
    char* at = static_cast<char*>(frame);
    if (!g_scratch.base || at < g_scratch.base || at > g_scratch.base + g_scratch.top)
        DBG_fn_vFatal("Scratch stack: pop of a frame that is not on the stack\n");
    g_scratch.top = uint32_t(at - g_scratch.base);
    return g_scratch.top;
}
