// The heap consistency checker and the readings tests make of the heap.
#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "engine/foundation/memory/detail/MEM_Heap.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "platform/kernel/kernel_api.h"

using namespace mem;

namespace {

// Checks the heap's bookkeeping by comparing two views of it. The free lists are followed first,
// collecting their blocks in m_fast and m_binned; then the segments are walked block by block
// against those sets, so the lists must come before the walk. The first broken rule ends the run
// and leaves its text in the caller's buffer. One object serves one run, since the sets are never
// emptied, and the heap must not change meanwhile.
class Checker {
public:
    Checker(char* message, size_t size) : m_message(message), m_size(size) {
        if (m_size) m_message[0] = '\0';
    }

    // Returns false in every case, so a check can report and leave in one statement. With a size
    // of 0 the buffer is never touched.
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (m_ok && m_size) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(m_message, m_size, format, args);
            va_end(args);
        }
        m_ok = false;
        return false;
    }

    bool run() {
        if (!g_state) return true;
        return fastBins() && bins() && walk();
    }

private:
    bool fastBins() {
        for (int i = 0; i < kFastBinCount; ++i) {
            long guard = 0;
            for (Chunk p = fromOffset(g_state->fastBins[i]); p; p = fd(p)) {
                // Tested before the size is read, as a stray link could lead to unmapped memory.
                if (!inArena(p)) return fail("fast bin %d: block %p outside the arena", i, static_cast<void*>(p));
                if (fastIndex(chunkSize(p)) != i)
                    return fail("fast bin %d: block %p of size %u", i, static_cast<void*>(p), chunkSize(p));
                if (!m_fast.insert(p).second || ++guard > 50000000)
                    return fail("fast bin %d: a loop at %p", i, static_cast<void*>(p));
            }
        }
        return true;
    }

    bool bins() {
        for (int i = 1; i < kBinCount; ++i) {
            Chunk bin = binAt(i);
            Chunk previous = bin;
            uint32_t lastSize = 0xFFFFFFFFu;
            for (Chunk p = fd(bin); p != bin; p = fd(p)) {
                if (!inArena(p)) return fail("bin %d: block %p outside the arena", i, static_cast<void*>(p));
                if (bk(p) != previous) return fail("bin %d: broken back link at %p", i, static_cast<void*>(p));
                const uint32_t size = chunkSize(p);
                if (size < kMinChunk || (size & kAlignMask))
                    return fail("bin %d: block %p of size %u", i, static_cast<void*>(p), size);
                if (inUse(p)) return fail("bin %d: block %p is marked in use", i, static_cast<void*>(p));
                // A free block repeats its size in the next block's previous-size word; the size
                // was checked above, so it can be used to get there.
                if (prevSizeWord(p + size) != size)
                    return fail("bin %d: block %p has a wrong foot", i, static_cast<void*>(p));
                // Bin 1 is exempt here and from the map test below: it may hold blocks of
                // differing sizes.
                if (i > 1 && binIndex(size) != i)
                    return fail("bin %d: block %p of size %u belongs to bin %d", i, static_cast<void*>(p), size,
                                binIndex(size));
                // From kSmallBinCount on, sizes may not rise along the list: 4096, 2048, 2048
                // passes, 2048, 4096 fails.
                if (i >= kSmallBinCount && size > lastSize)
                    return fail("bin %d: sizes out of order at %p", i, static_cast<void*>(p));
                lastSize = size;
                if (!m_binned.insert(p).second) return fail("bin %d: block %p listed twice", i, static_cast<void*>(p));
                previous = p;
            }
            if (bk(bin) != previous) return fail("bin %d: the head's back link is wrong", i);
            // One bit per bin, 32 to a word: bin 70 is bit 6 of word 2. A set bit over an empty
            // bin is accepted.
            if (i > 1 && previous != bin && !(g_state->binMap[i >> 5] & (1u << (i & 31))))
                return fail("bin %d holds blocks but its map bit is clear", i);
        }
        return true;
    }

    bool walk() {
        size_t freeBlocks = 0;
        size_t fastBlocks = 0;
        bool topSeen = false;
        for (int s = 0; s < g_segmentCount; ++s) {
            Chunk b = g_segmentStarts[s];
            bool previousFree = false;
            for (;;) {
                if (!inArena(b)) return fail("segment %d: block %p outside the arena", s, static_cast<void*>(b));
                if (b == top()) {
                    if (prevInUse(b) == previousFree) return fail("the top's previous-in-use bit is wrong");
                    if (chunkSize(b) & kAlignMask) return fail("the top's size %u is not aligned", chunkSize(b));
                    topSeen = true;
                    break;
                }
                const uint32_t size = chunkSize(b);
                if (size == kFencepostSize) break;
                if (size < kMinChunk || (size & kAlignMask) || (reinterpret_cast<uintptr_t>(b + 8) & kAlignMask))
                    return fail("block %p: size %u or alignment is wrong", static_cast<void*>(b), size);
                // The bit must be the opposite of previousFree, so equality is the error. A
                // segment's first block must therefore have it set.
                if (prevInUse(b) == previousFree)
                    return fail("block %p: previous-in-use bit disagrees with the block before", static_cast<void*>(b));
                Chunk next = b + size;
                // A block's state is kept in the next block's header. Blocks in the fast bins keep
                // that bit set and are told apart only by m_fast.
                const bool isFree = !prevInUse(next);
                if (isFree) {
                    if (previousFree) return fail("block %p: two free blocks side by side", static_cast<void*>(b));
                    if (!m_binned.count(b)) return fail("block %p: free but in no bin", static_cast<void*>(b));
                    ++freeBlocks;
                } else if (m_fast.count(b)) {
                    ++fastBlocks;
                }
                previousFree = isFree;
                b = next;
            }
        }
        // Only a top of size 0 may lie outside the segments walked.
        if (!topSeen && chunkSize(top()) != 0) return fail("the walk never reached the top");
        // Each free block met was found in a bin, so 5 here against 6 there means the bins list a
        // block the walk did not reach.
        if (freeBlocks != m_binned.size())
            return fail("%zu free blocks in the walk but %zu in the bins", freeBlocks, m_binned.size());
        if (fastBlocks != m_fast.size())
            return fail("%zu fast blocks in the walk but %zu in the fast bins", fastBlocks, m_fast.size());
        return true;
    }

    char* m_message;
    size_t m_size;
    bool m_ok = true;
    std::unordered_set<Chunk> m_fast;
    std::unordered_set<Chunk> m_binned;
};

// Holds the allocation mutex for the object's lifetime, so early returns release it too. While the
// handle is null it does nothing.
class Locked {
public:
    Locked() {
        if (MEM_g_hAllocationMutex) WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
    }
    ~Locked() {
        if (MEM_g_hAllocationMutex) ReleaseMutex(MEM_g_hAllocationMutex);
    }
};

}  // namespace

// Also true before the heap exists. Unlike the counts below, it does not drain held-back blocks
// first.
bool MEM_fn_bCheckHeap(char* message, size_t size) {
    Locked held;
    Checker checker(message, size);
    return checker.run();
}

uint32_t MEM_fn_ulBlockSize(const void* p) { return chunkSize(memToChunk(p)); }
// The whole header word, flag bits included. Neither this nor the size reading takes the mutex.
uint32_t MEM_fn_ulBlockHeader(const void* p) { return headWord(memToChunk(p)); }

uint32_t MEM_fn_ulTopSize() {
    Locked held;
    // Changes the heap: blocks held back are really freed before the size is read.
    drainQuarantine();
    return g_state ? chunkSize(top()) : 0;
}

// Gives the header address, not a payload, and the top may move once the mutex is released.
void* MEM_fn_pvTopBlock() {
    Locked held;
    return g_state ? top() : nullptr;
}

MEM_st_HeapCounts MEM_fn_stHeapCounts() {
    Locked held;
    drainQuarantine();
    MEM_st_HeapCounts counts{};
    if (!g_state) return counts;
    // Sees only blocks in the bins, so the top never counts as the largest free block.
    auto note = [&counts](Chunk p) {
        if (chunkSize(p) > counts.largestFreeBlock) counts.largestFreeBlock = chunkSize(p);
    };
    for (int i = 0; i < kFastBinCount; ++i)
        for (Chunk p = fromOffset(g_state->fastBins[i]); p; p = fd(p)) {
            ++counts.fastBlocks;
            note(p);
        }
    for (int i = 1; i < kBinCount; ++i)
        for (Chunk p = fd(binAt(i)); p != binAt(i); p = fd(p)) {
            ++counts.binnedBlocks;
            note(p);
        }
    counts.segments = uint32_t(g_segmentCount);
    for (const MEM_st_Region* r = g_regions; r; r = r->previous) {
        if (r->reserveSize == 0) continue;
        if (r->givenBack)
            ++counts.givenBackRegions;
        else
            ++counts.regions;
    }
    return counts;
}

bool MEM_fn_bKeepFreedBlocks(bool keep) {
    Locked held;
    return setQuarantine(keep);
}

void MEM_fn_vDrainFreedBlocks() {
    Locked held;
    drainQuarantine();
}

bool MEM_fn_bFreedBlocksKeptInThisBuild() { return quarantineBuiltIn(); }
