// The heap's entry points for callers that hold the allocation mutex, with
// the out-of-memory path: when no block can be found, address-space regions
// that lie inside large free blocks are given back to the system and the
// request is tried again.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/detail/MEM_Heap.h"
#include "platform/kernel/kernel_api.h"

using namespace mem;

namespace {

constexpr uint32_t kGiveBackMargin = 512;

struct GiveBackTotals {
    int regions;
    uint64_t givenBack;
    uint64_t lost;
    uint64_t reused;
};
GiveBackTotals g_totals{};

int kb(uint64_t bytes) { return int(bytes / 1024); }

uint32_t largestBinnedBlock() {
    uint32_t largest = 0;
    for (int i = 1; i < kBinCount; ++i) {
        Chunk bin = binAt(i);
        for (Chunk p = fd(bin); p != bin; p = fd(p))
            if (chunkSize(p) > largest) largest = chunkSize(p);
    }
    return largest;
}

void reportOutOfMemory(uint32_t request) {
    char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%u", request);
    DBG_fn_vTrace("Engine heap: no memory for a request of %s bytes\n", decimal);
    MEM_fn_vReportFreeMemory();
}

}  // namespace

bool MEM_fn_bGiveBackMemory() {
    if (!g_state) return false;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const uint32_t m = largestBinnedBlock();
    if (m < info.dwAllocationGranularity || m < kGiveBackMargin) return false;

    // Hold the largest free block while looking for regions inside it.
    void* held = MEM_fn_pvMallocCore(m - kGiveBackMargin);
    if (!held) return false;
    Chunk c = memToChunk(held);
    char* spanBegin = static_cast<char*>(held);
    char* spanEnd = spanBegin + (m - kGiveBackMargin);

    int regions = 0;
    uint64_t givenBack = 0;
    char* low = nullptr;
    char* high = nullptr;
    if (!isMapped(c)) {
        // The newest region holds the top and the growth to come: never given back.
        for (MEM_st_Region* r = g_regions->previous; r; r = r->previous) {
            if (r->reserveSize == 0 || r->givenBack) continue;
            char* base = regionBase(r);
            if (base < spanBegin || r->topReserved > spanEnd) continue;
            if (!VirtualFree(base, 0, MEM_RELEASE)) continue;
            r->givenBack = true;
            ++regions;
            givenBack += r->reserveSize;
            if (!low || base < low) low = base;
            if (!high || r->topReserved > high) high = r->topReserved;
        }
    }
    if (regions == 0) {
        // Try the next largest block while this one is held.
        const bool inner = MEM_fn_bGiveBackMemory();
        freeChunk(held);
        return inner;
    }

    // Cut the held block around the released range: the part before it and
    // the part after it become free blocks; the range itself stays an in-use
    // block, never freed, whose header lies on committed memory just below it.
    const uint32_t heldSize = chunkSize(c);
    char* heldEnd = c + heldSize;
    Chunk kept = low - 8;
    Chunk after = high + 8;
    uint32_t afterSize = uint32_t(heldEnd - after);
    char* keptEnd = after;
    if (afterSize <= kMinChunk) {
        keptEnd = heldEnd;
        afterSize = 0;
    }
    const uint32_t beforeSize = uint32_t(kept - c);
    if (beforeSize > 0) {
        setHeadSize(c, beforeSize);
        setHead(kept, uint32_t(keptEnd - kept) | MEM_k_PrevInUse);
    } else {
        setHeadSize(c, uint32_t(keptEnd - kept));
    }
    if (afterSize > 0) setHead(after, afterSize | MEM_k_PrevInUse);
    if (beforeSize > 0) freeChunk(chunkToMem(c));
    if (afterSize > 0) freeChunk(chunkToMem(after));

    const uint64_t reused = uint64_t(beforeSize) + afterSize;
    const uint64_t span = m - kGiveBackMargin;
    const uint64_t lost = span > reused + givenBack ? span - reused - givenBack : 0;
    g_totals.regions += regions;
    g_totals.givenBack += givenBack;
    g_totals.lost += lost;
    g_totals.reused += reused;
    DBG_fn_vTrace("Give %d KB back to the system (%d regions, lost size = %d KB, reused memory = %d KB)\n",
                  kb(givenBack), regions, kb(lost), kb(reused));
    DBG_fn_vTrace("Total : %d KB given back to the system (%d regions, lost size = %d KB, reused memory = %d KB)\n",
                  kb(g_totals.givenBack), g_totals.regions, kb(g_totals.lost), kb(g_totals.reused));
    return true;
}

void* MEM_fn_pvMallocCore(uint32_t size) {
    if (size >= kMaxRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    return allocateChunk(requestToSize(size));
}

namespace {

// The retries of a request that found no block: after the quarantine is
// drained, after memory is given back, until neither frees anything.
[[gnu::noinline]] void* allocateWithRetries(uint32_t size) {
    for (;;) {
        if (!drainQuarantine() && !MEM_fn_bGiveBackMemory()) break;
        if (void* p = MEM_fn_pvMallocCore(size)) return p;
    }
    reportOutOfMemory(size);
    errno = ENOMEM;
    return nullptr;
}

}  // namespace

// The constant-time paths in line, the bins and the top through one call;
// the frame for the retries only once a request has found nothing.
void* MEM_fn_pvAllocNoLock(uint32_t size) {
    HeapState* s = g_state;
    void* p;
    if (size < kMaxRequest && s && s->maxFast != 0) {
        const uint32_t nb = requestToSize(size);
        if ((p = takeFastOrExactBlock(*s, nb))) return p;
        p = allocatePastExactBins(nb);
    } else {
        p = MEM_fn_pvMallocCore(size);
    }
    return p ? p : allocateWithRetries(size);
}

namespace {

[[gnu::noinline]] void freeThroughQuarantine(void* p) {
    if (!quarantineFree(p)) freeChunk(p);
}

}  // namespace

// The quarantine's call in a function of its own, so that a free without it
// needs no frame.
void MEM_fn_vFreeNoLock(void* p) {
    if (!p || !g_state) return;
    if (g_quarantineOn)
        freeThroughQuarantine(p);
    else
        freeChunk(p);
}

void* MEM_fn_pvReallocNoLock(void* p, uint32_t size) {
    if (!p) return MEM_fn_pvAllocNoLock(size);
    if (quarantineActive()) {
        // Always a new block, so that a pointer kept into the old one is
        // caught like any other use after free.
        if (size >= kMaxRequest || requestToSize(size) > kMaxChunk) {
            errno = ENOMEM;
            return nullptr;
        }
        void* q = MEM_fn_pvAllocNoLock(size);
        if (!q) return nullptr;
        const uint32_t old = chunkSize(memToChunk(p)) - 8;
        std::memcpy(q, p, old < size ? old : size);
        quarantineFree(p);
        return q;
    }
    for (;;) {
        // Every retry reallocates the same block again.
        if (void* q = reallocateChunk(p, size)) return q;
        if (!MEM_fn_bGiveBackMemory()) break;
    }
    reportOutOfMemory(size);
    errno = ENOMEM;
    return nullptr;
}

bool MEM_fn_bTrimTop(uint32_t pad) {
    if (!ensureInitialised()) return false;
    drainQuarantine();
    return systemTrim(pad);
}

void MEM_fn_vConsolidate() {
    if (!ensureInitialised()) return;
    drainQuarantine();
    consolidate();
}
