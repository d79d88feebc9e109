// The frees held while a reader of copies runs (see MEM_fn_vBeginHold). The
// list lives on the C run-time heap: holding a block must never itself need
// the engine heap whose mutex the caller holds.
#include "engine/foundation/memory/detail/MEM_HoldList.h"

#include <cstring>
#include <unordered_set>

#include "engine/foundation/memory/detail/MEM_Heap.h"

namespace mem {

namespace {
bool g_bHoldOpen = false;
std::vector<HeldEntry>* g_pHoldList = nullptr;
// Blocks allocated during the open hold (noteAllocatedInHold); null until
// the first is noted, so always in the builds that note none.
std::unordered_set<void*>* g_pAllocatedInHold = nullptr;

// Frees a block that no copy can name through the kept list, where it is
// poisoned at once; false when it is to be held.
bool keepIfAllocatedInHold(void* p) { return g_pAllocatedInHold && g_pAllocatedInHold->erase(p) && quarantineFree(p); }

bool holdPush(void (*pfnRelease)(void*), void* p) {
    if (!g_pHoldList) g_pHoldList = new std::vector<HeldEntry>();
    g_pHoldList->push_back(HeldEntry{pfnRelease, p});
    return true;
}

// The bytes a block in use can hold: a block in a heap region also owns the
// next block's previous-size word; a directly mapped one does not.
uint32_t holdUsableBytes(const void* p) {
    const Chunk c = memToChunk(p);
    return chunkSize(c) - (isMapped(c) ? 8u : 4u);
}
}  // namespace

bool holdOpen() { return g_bHoldOpen; }

void beginHold() { g_bHoldOpen = true; }

void takeHeld(std::vector<HeldEntry>* out) {
    g_bHoldOpen = false;
    if (g_pAllocatedInHold) g_pAllocatedInHold->clear();
    out->clear();
    if (g_pHoldList) out->swap(*g_pHoldList);
}

bool holdKeepsBlock(void* p) { return g_bHoldOpen && (keepIfAllocatedInHold(p) || holdPush(nullptr, p)); }

bool holdKeepsRelease(void (*pfnRelease)(void*), void* pvRecord) {
    return g_bHoldOpen && holdPush(pfnRelease, pvRecord);
}

uint32_t heldCount() { return g_pHoldList ? static_cast<uint32_t>(g_pHoldList->size()) : 0u; }

void* reallocateHeld(void* p, uint32_t size) {
    void* q = MEM_fn_pvAllocNoLock(size);
    if (!q) return nullptr;
    const uint32_t old = holdUsableBytes(p);
    std::memcpy(q, p, old < size ? old : size);
    if (!keepIfAllocatedInHold(p)) holdPush(nullptr, p);
    return q;
}

void noteAllocatedInHold(void* p) {
    if (!g_bHoldOpen || !g_quarantineOn || !p) return;
    if (!g_pAllocatedInHold) g_pAllocatedInHold = new std::unordered_set<void*>();
    g_pAllocatedInHold->insert(p);
}

}  // namespace mem
