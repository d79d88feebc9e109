// The scratch stack: 4 MB of short-lived working memory taken and given back
// in strict last-in, first-out order, in 128-byte aligned frames.
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/detail/MEM_ScratchStack.h"

namespace mem {

ScratchStack g_scratch{};

}  // namespace mem

using mem::g_scratch;
using mem::kScratchFrameAlign;
using mem::kScratchSize;

void* MEM_fn_pvStackPush(uint32_t size) {
    const uint64_t frame = (uint64_t(size) + kScratchFrameAlign - 1) & ~uint64_t(kScratchFrameAlign - 1);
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
