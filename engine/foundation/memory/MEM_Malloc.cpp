// The allocator proper: allocation, free, reallocation and the consolidation
// of the fast bins, over the blocks and bins of MEM_Heap.h.
#include <cerrno>
#include <cstring>

#include "engine/foundation/memory/detail/MEM_Heap.h"

namespace mem {

namespace {

// First-time set-up of the bins and settings (the state page is zero).
void initialiseState() {
    HeapState& s = *g_state;
    for (int i = 1; i < kBinCount; ++i) {
        Chunk bin = binAt(i);
        setFd(bin, bin);
        setBk(bin, bin);
    }
    s.trimThreshold = kTrimThreshold;
    s.topPad = kTopPad;
    s.mmapThreshold = kMmapThreshold;
    s.mmapMax = kMmapMax;
    s.contiguous = true;
    s.maxFast = requestToSize(kMaxFastRequest) | (s.maxFast & (kAnyChunksBit | kFastChunksBit));
    // The top starts as the unsorted bin's head, of size 0: the first
    // allocation grows it.
    setTop(unsortedBin());
}

// Takes the remainder of a split as the unsorted list's only block.
void setRemainderAsUnsorted(Chunk remainder) {
    const uint32_t u = binLink(1);
    Chunk unsorted = linkAt(u);
    const uint32_t r = linkOf(remainder);
    fdWord(unsorted) = r;
    bkWord(unsorted) = r;
    fdWord(remainder) = u;
    bkWord(remainder) = u;
}

// Splits victim (size `size`, already off its list) for a block of nb.
[[gnu::always_inline]] inline void* splitAndReturn(Chunk victim, uint32_t size, uint32_t nb, bool keepAsLastRemainder) {
    const uint32_t remainderSize = size - nb;
    if (remainderSize < kMinChunk) {
        setInUseAt(victim, size);
        return chunkToMem(victim);
    }
    Chunk remainder = chunkAt(victim, nb);
    setRemainderAsUnsorted(remainder);
    if (keepAsLastRemainder) g_state->lastRemainder = linkOf(remainder);
    setHead(victim, nb | MEM_k_PrevInUse);
    setHead(remainder, remainderSize | MEM_k_PrevInUse);
    setFoot(remainder, remainderSize);
    return chunkToMem(victim);
}

// Sorts the unsorted list into the bins, answering a block on the way when
// it fits exactly or when it is the last remainder of a small request. The
// list is taken from its tail; the head's back link and the new tail's
// forward link are written once, when the walk stops, since nothing on the
// way reads them.
void* sortUnsorted(uint32_t nb) {
    const uint32_t unsortedLink = binLink(1);
    Chunk unsorted = linkAt(unsortedLink);
    const bool smallRequest = inSmallRange(nb);
    uint32_t victimLink = bkWord(unsorted);
    while (victimLink != unsortedLink) {
        Chunk victim = linkAt(victimLink);
        const uint32_t backLink = bkWord(victim);
        const uint32_t size = chunkSize(victim);

        // A small request takes from the last remainder when it is alone in
        // the list: consecutive small requests then lie side by side.
        if (smallRequest && backLink == unsortedLink && victimLink == g_state->lastRemainder &&
            size > nb + kMinChunk) {
            const uint32_t remainderSize = size - nb;
            Chunk remainder = chunkAt(victim, nb);
            setRemainderAsUnsorted(remainder);
            g_state->lastRemainder = linkOf(remainder);
            setHead(victim, nb | MEM_k_PrevInUse);
            setHead(remainder, remainderSize | MEM_k_PrevInUse);
            setFoot(remainder, remainderSize);
            return chunkToMem(victim);
        }

        if (size == nb) {
            bkWord(unsorted) = backLink;
            fdWord(linkAt(backLink)) = unsortedLink;
            setInUseAt(victim, size);
            return chunkToMem(victim);
        }
        // A small bin takes the block at its head; so does a large bin that
        // is empty or whose largest block is not larger (it is kept in
        // decreasing order, and an equal size goes first). Deciding the two
        // cases together spares a branch on the block's size class, which
        // random sizes make unpredictable.
        const bool small = inSmallRange(size);
        const int index = small ? smallIndex(size) : largeIndex(size);
        const uint32_t head = binLink(index);
        const uint32_t first = fdWord(linkAt(head));
        if (small | (first == head) | (size >= chunkSize(linkAt(first))))
            linkAtBinHead(victim, index);
        else
            insertIntoBin(victim, size);
        victimLink = backLink;
    }
    bkWord(unsorted) = unsortedLink;
    fdWord(unsorted) = unsortedLink;
    return nullptr;
}

// Best fit in the request's own large bin (kept in decreasing size order,
// so the walk from the smallest end finds the best fit first).
void* searchLargeBin(uint32_t nb, int index) {
    Chunk bin = binAt(index);
    for (Chunk victim = bkLink(bin); victim != bin; victim = bkLink(victim)) {
        const uint32_t size = chunkSize(victim);
        if (size >= nb) {
            unlinkChunk(victim);
            return splitAndReturn(victim, size, nb, false);
        }
    }
    return nullptr;
}

// The smallest non-empty bin above `index`, through the bin map.
void* searchBinMap(uint32_t nb, int index) {
    int i = index + 1;
    while (i < kBinCount) {
        const int block = i >> 5;
        const uint32_t map = g_state->binMap[block] & (~0u << (i & 31));
        if (map == 0) {
            i = (block + 1) << 5;
            continue;
        }
        i = (block << 5) + __builtin_ctz(map);
        if (i >= kBinCount) return nullptr;
        Chunk bin = binAt(i);
        Chunk victim = bkLink(bin);
        if (victim == bin) {  // a stale bit: clear it and go on
            unmarkBin(i);
            ++i;
            continue;
        }
        const uint32_t size = chunkSize(victim);
        unlinkChunk(victim);
        return splitAndReturn(victim, size, nb, inSmallRange(nb));
    }
    return nullptr;
}

// Merges the free block p (size bytes) with its free neighbours and puts the
// result at the head of the unsorted list, or into the top when it borders
// it. Returns the merged size.
[[gnu::always_inline]] inline uint32_t coalesceAndPlace(Chunk p, uint32_t size) {
    Chunk next = chunkAt(p, size);
    const uint32_t nextSize = chunkSize(next);
    if (!prevInUse(p)) {
        const uint32_t previousSize = prevSizeWord(p);
        size += previousSize;
        p -= previousSize;
        unlinkChunk(p);
    }
    if (linkOf(next) == g_state->top) {
        size += nextSize;
        setHead(p, size | MEM_k_PrevInUse);
        g_state->top = linkOf(p);
        return size;
    }
    if (!inUseAt(next, nextSize)) {
        unlinkChunk(next);
        size += nextSize;
    } else {
        clearInUseAt(next, 0);
    }
    const uint32_t unsortedLink = binLink(1);
    Chunk unsorted = linkAt(unsortedLink);
    const uint32_t first = fdWord(unsorted);
    const uint32_t link = linkOf(p);
    fdWord(unsorted) = link;
    bkWord(linkAt(first)) = link;
    setHead(p, size | MEM_k_PrevInUse);
    bkWord(p) = unsortedLink;
    fdWord(p) = first;
    setFoot(p, size);
    return size;
}

// Empties the fast bins: each block merges with its free neighbours into
// the unsorted list or the top. The bins in ascending order, as a walk over
// all of them would take them, but only those a push marked: the unmarked
// ones are empty.
[[gnu::always_inline]] inline void mergeFastBins(HeapState& s) {
    s.maxFast &= ~kFastChunksBit;
    uint32_t map = s.fastBinMap;
    s.fastBinMap = 0;
    for (; map; map &= map - 1) {
        uint32_t& head = s.fastBins[__builtin_ctz(map)];
        uint32_t link = head;
        if (!link) continue;
        head = 0;
        do {
            Chunk p = linkAt(link);
            link = fdWord(p);  // a fast list ends in 0
            coalesceAndPlace(p, chunkSize(p));
        } while (link);
    }
}

}  // namespace

void insertIntoBin(Chunk p, uint32_t size) {
    if (inSmallRange(size)) {
        linkAtBinHead(p, smallIndex(size));
        return;
    }
    const int index = largeIndex(size);
    Chunk back = binAt(index);
    Chunk forward = fdLink(back);
    if (forward != back) {
        if (size < chunkSize(bkLink(back))) {  // smaller than all: at the end
            forward = back;
            back = bkLink(back);
        } else {
            while (size < chunkSize(forward)) forward = fdLink(forward);
            back = bkLink(forward);
        }
    }
    markBin(index);
    const uint32_t link = linkOf(p);
    bkWord(p) = linkOf(back);
    fdWord(p) = linkOf(forward);
    bkWord(forward) = link;
    fdWord(back) = link;
}

bool ensureInitialised() {
    if (!g_state && !ensureArena()) return false;
    if (g_state->maxFast == 0) consolidate();
    return true;
}

// No block can pass what a size word holds. Requests just under the limit
// give blocks so large that adding a minimum block wraps round, and the top
// would pass the test in allocatePastExactBins and be carved past its end.
void* allocateChunkFromBins(uint32_t nb) {
    if (nb > kMaxChunk || !ensureInitialised()) {
        errno = ENOMEM;
        return nullptr;
    }
    if (void* p = takeFastOrExactBlock(*g_state, nb)) return p;
    return allocatePastExactBins(nb);
}

void* allocatePastExactBins(uint32_t nb) {
    if (nb > kMaxChunk) {
        errno = ENOMEM;
        return nullptr;
    }

    int index;
    if (inSmallRange(nb)) {
        index = smallIndex(nb);
    } else {
        index = largeIndex(nb);
        if (haveFastChunks()) mergeFastBins(*g_state);  // the heap is set up: consolidate() in line
    }

    for (;;) {
        if (void* p = sortUnsorted(nb)) return p;
        if (!inSmallRange(nb))
            if (void* p = searchLargeBin(nb, index)) return p;
        if (void* p = searchBinMap(nb, index)) return p;

        Chunk victim = linkAt(g_state->top);
        const uint32_t size = chunkSize(victim);
        if (size >= nb + kMinChunk) {
            Chunk remainder = chunkAt(victim, nb);
            g_state->top = linkOf(remainder);
            setHead(victim, nb | MEM_k_PrevInUse);
            setHead(remainder, (size - nb) | MEM_k_PrevInUse);
            return chunkToMem(victim);
        }
        if (!haveFastChunks()) return systemAllocate(nb);
        consolidate();  // fast blocks may merge into something large enough
        index = binIndex(nb);
    }
}

void freeLargerChunk(Chunk p, uint32_t size, bool mayTrim) {
    if (isMapped(p)) {
        releaseMapped(p);
        return;
    }

    g_state->maxFast |= kAnyChunksBit;
    size = coalesceAndPlace(p, size);

    // A large free consolidates the fast blocks around it and may give the
    // top back to the system.
    if (size >= kFastConsolidationThreshold) {
        if (haveFastChunks()) consolidate();
        if (mayTrim && chunkSize(top()) >= g_state->trimThreshold) systemTrim(g_state->topPad);
    }
}

void consolidate() {
    if (!g_state) return;
    if (maxFastSize() == 0) {
        initialiseState();
        return;
    }
    mergeFastBins(*g_state);
}

void* reallocateChunk(void* mem, uint32_t bytes) {
    if (bytes >= kMaxRequest || requestToSize(bytes) > kMaxChunk) {
        errno = ENOMEM;
        return nullptr;
    }
    const uint32_t nb = requestToSize(bytes);
    if (!mem) return allocateChunk(nb);

    Chunk old = memToChunk(mem);
    const uint32_t oldSize = chunkSize(old);

    if (isMapped(old)) {
        // A mapped block's payload runs to its region's end.
        if (oldSize - 8 >= nb) return mem;
        void* fresh = allocateChunk(nb);
        if (!fresh) return nullptr;
        std::memcpy(fresh, mem, oldSize - 8);
        releaseMapped(old);
        return fresh;
    }

    Chunk result = old;
    uint32_t newSize = oldSize;
    if (oldSize < nb) {
        Chunk next = chunkAt(old, oldSize);
        if (next == top() && (newSize = oldSize + chunkSize(next)) >= nb + kMinChunk) {
            setHeadSize(old, nb);
            Chunk remainder = chunkAt(old, nb);
            setTop(remainder);
            setHead(remainder, (newSize - nb) | MEM_k_PrevInUse);
            return mem;
        }
        if (next != top() && !inUse(next) && (newSize = oldSize + chunkSize(next)) >= nb) {
            unlinkChunk(next);
        } else {
            void* fresh = allocateChunk(nb);
            if (!fresh) return nullptr;
            Chunk freshChunk = memToChunk(fresh);
            if (freshChunk == next) {  // the block right after us was free: grow in place
                newSize = chunkSize(freshChunk) + oldSize;
            } else {
                std::memcpy(fresh, mem, oldSize - 4);
                freeChunk(mem);
                return fresh;
            }
        }
    }

    // Give back what lies past the new size.
    const uint32_t remainderSize = newSize - nb;
    if (remainderSize < kMinChunk) {
        setHeadSize(result, newSize);
        setInUseAt(result, newSize);
    } else {
        Chunk remainder = chunkAt(result, nb);
        setHeadSize(result, nb);
        setHead(remainder, remainderSize | MEM_k_PrevInUse);
        setInUseAt(remainder, remainderSize);
        freeChunk(chunkToMem(remainder));
    }
    return chunkToMem(result);
}

}  // namespace mem
