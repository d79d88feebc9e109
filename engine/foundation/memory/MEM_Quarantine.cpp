// Freed blocks held back from reuse so that AddressSanitizer sees a use
// after free in the engine heap. ASan watches only the system allocator:
// to it the heap is one large mapping that stays valid, and a freed block
// handed to the next record hides a stale pointer's write entirely. In the
// sanitizer trees (KOLM_HEAP_QUARANTINE) a freed block is first poisoned and
// kept, still in use as far as the bins know, in a first-in first-out list
// bounded in blocks and bytes; the oldest is unpoisoned and really freed
// when the list is full. A stale read or write then stops with ASan's
// use-after-poison report at the faulty access.
//
// A kept block is in use to the heap, so no list code ever touches its
// poisoned payload; its header and the next block's header stay readable.
// Everything that reads or moves blocks in bulk (the readings tests compare,
// the consistency checker, the compaction, an allocation that failed) drains
// the list first, so the heap looks as it would with every free done.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/memory/detail/MEM_Heap.h"
#include "engine/foundation/memory/MEM_Testing.h"

#if defined(KOLM_HEAP_QUARANTINE) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLM_HEAP_POISON 1
#endif
#endif
#if defined(KOLM_HEAP_QUARANTINE) && defined(__SANITIZE_ADDRESS__) && !defined(KOLM_HEAP_POISON)
#define KOLM_HEAP_POISON 1
#endif

#ifdef KOLM_HEAP_POISON
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace mem {

namespace {

#ifdef KOLM_HEAP_POISON
constexpr bool kQuarantineBuiltIn = true;
#else
constexpr bool kQuarantineBuiltIn = false;
#endif

}  // namespace

bool g_quarantineOn = kQuarantineBuiltIn;

namespace {

// Large enough that a record freed in one frame is still held when the
// next frame's tasks run; small enough for the fuzz targets' memory limit.
constexpr size_t kQuarantineBlocks = size_t(1) << 18;
constexpr uint64_t kQuarantineBytes = uint64_t(64) << 20;

void** g_quarantineRing = nullptr;  // from the system allocator: the list must not use the heap it watches
size_t g_quarantineHead = 0;        // oldest entry
size_t g_quarantineCount = 0;
uint64_t g_quarantineBytes = 0;

// The payload as the caller may use it: up to the next block's header.
uint32_t quarantinePayload(void* mem) { return chunkSize(memToChunk(mem)) - 8; }

void poisonPayload(void* mem, uint32_t bytes) {
#ifdef KOLM_HEAP_POISON
    ASAN_POISON_MEMORY_REGION(mem, bytes);
#else
    (void)mem;
    (void)bytes;
#endif
}

void unpoisonPayload(void* mem, uint32_t bytes) {
#ifdef KOLM_HEAP_POISON
    ASAN_UNPOISON_MEMORY_REGION(mem, bytes);
#else
    (void)mem;
    (void)bytes;
#endif
}

bool isPoisonedBlock(void* mem) {
#ifdef KOLM_HEAP_POISON
    return __asan_address_is_poisoned(mem) != 0;
#else
    (void)mem;
    return false;
#endif
}

void releaseOldestKept() {
    void* mem = g_quarantineRing[g_quarantineHead];
    g_quarantineHead = (g_quarantineHead + 1) % kQuarantineBlocks;
    --g_quarantineCount;
    const uint32_t bytes = quarantinePayload(mem);
    g_quarantineBytes -= bytes;
    unpoisonPayload(mem, bytes);
    freeChunk(mem);
}

}  // namespace

bool quarantineActive() { return g_quarantineOn; }

bool quarantineFree(void* mem) {
    if (!g_quarantineOn) return false;  // callers on a hot path test g_quarantineOn first
    if (!g_quarantineRing) {
        g_quarantineRing = static_cast<void**>(std::malloc(sizeof(void*) * kQuarantineBlocks));
        if (!g_quarantineRing) return false;
    }
    if (isPoisonedBlock(mem)) {
        // A block freed twice: the second free would link it into a bin a
        // second time and hand it to two owners.
#ifdef KOLM_HEAP_POISON
        std::fprintf(stderr, "Kolm: engine heap: block %p freed twice\n", mem);
        __sanitizer_print_stack_trace();
#endif
        std::abort();
    }
    const uint32_t bytes = quarantinePayload(mem);
    while (g_quarantineCount && (g_quarantineCount == kQuarantineBlocks || g_quarantineBytes + bytes > kQuarantineBytes)) releaseOldestKept();
    poisonPayload(mem, bytes);
    g_quarantineRing[(g_quarantineHead + g_quarantineCount) % kQuarantineBlocks] = mem;
    ++g_quarantineCount;
    g_quarantineBytes += bytes;
    return true;
}

bool setQuarantine(bool on) {
    drainQuarantine();
    const bool was = g_quarantineOn;
    g_quarantineOn = on && kQuarantineBuiltIn;
    return was;
}

bool quarantineBuiltIn() { return kQuarantineBuiltIn; }

bool drainQuarantine() {
    const bool any = g_quarantineCount != 0;
    while (g_quarantineCount) releaseOldestKept();
    return any;
}


// Whether [p, p + bytes) lies in one block of the heap that is in use: not
// free in a bin, not waiting in a fast bin, not held back poisoned. An
// address outside the heap's segments is not the heap's to judge (true).
bool rangeInUse(const void* pv, uint64_t bytes) {
    const char* p = static_cast<const char*>(pv);
    if (!inArena(p)) return true;
    for (int s = 0; s < g_segmentCount; ++s) {
        for (Chunk b = g_segmentStarts[s]; inArena(b);) {
            if (b == top()) {
                if (p >= b && p < b + chunkSize(b)) return false;
                break;
            }
            const uint32_t size = chunkSize(b);
            if (size == kFencepostSize || size < kMinChunk) break;
            Chunk next = b + size;
            if (p >= b && p < next) {
                if (p < b + 8 || !prevInUse(next)) return false;   // a header, or a free block
                for (int i = 0; i < kFastBinCount; ++i)
                    for (Chunk f = fromOffset(g_state->fastBins[i]); f; f = fd(f))
                        if (f == b) return false;
                if (bytes > uint64_t(next + 4 - p)) return false;   // past the payload
#ifdef KOLM_HEAP_POISON
                if (bytes && __asan_region_is_poisoned(const_cast<char*>(p), bytes)) return false;   // freed, held back
#endif
                return true;
            }
            b = next;
        }
    }
    return true;
}

}  // namespace mem
