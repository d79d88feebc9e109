// System memory of the heap: the arena, the sbrk emulation over reserved
// regions, growth of the top, trimming and directly mapped blocks.
#include <cerrno>
#include <cstdlib>
#include <new>

#include "engine/foundation/memory/detail/MEM_Heap.h"
#include "platform/kernel/kernel_api.h"

namespace mem {

char* g_arenaBase = nullptr;
HeapState* g_state = nullptr;
MEM_st_Region* g_regions = nullptr;
char* g_segmentStarts[kMaxSegments];
int g_segmentCount = 0;

namespace {

uintptr_t g_pageSize = 0;
uintptr_t g_granularity = 0;
bool g_firstGrowth = true;

uintptr_t roundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) & ~(to - 1); }
uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
char* arenaEnd() { return g_arenaBase + kArenaSize; }

void cacheSystemInfo() {
    if (g_pageSize) return;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    g_pageSize = info.dwPageSize ? info.dwPageSize : 4096;
    g_granularity = info.dwAllocationGranularity ? info.dwAllocationGranularity : 65536;
}

// The next free range of `size` bytes at or above `from` inside the arena,
// on the allocation granularity; null when there is none.
char* findFreeRange(char* from, uintptr_t size) {
    uintptr_t a = roundUp(address(from), g_granularity);
    while (a + size <= address(arenaEnd()) && a + size > a) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<void*>(a), &info, sizeof info) == 0) return nullptr;
        const uintptr_t end = address(info.BaseAddress) + info.RegionSize;
        if (info.State == MEM_FREE && end >= a + size) return reinterpret_cast<char*>(a);
        a = roundUp(end, g_granularity);
    }
    return nullptr;
}

// Reserves a region of `size` bytes, right after the newest one when that
// range is free, otherwise at the next free range above it.
char* reserveRegion(MEM_st_Region* newest, uintptr_t size, bool* contiguous) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        char* at = nullptr;
        MEMORY_BASIC_INFORMATION info{};
        *contiguous = false;
        if (address(newest->topReserved) + size <= address(arenaEnd()) &&
            VirtualQuery(newest->topReserved, &info, sizeof info) != 0 && info.State == MEM_FREE &&
            info.BaseAddress == newest->topReserved && info.RegionSize >= size) {
            at = newest->topReserved;
            *contiguous = true;
        } else {
            at = findFreeRange(newest->topReserved, size);
        }
        if (!at) return nullptr;
        if (VirtualAlloc(at, size, MEM_RESERVE, PAGE_NOACCESS) == at) return at;
        // Someone else took the range between the look and the reservation.
        if (GetLastError() != ERROR_INVALID_ADDRESS) return nullptr;
    }
    return nullptr;
}

// The heap never relies on new memory reading zero: pages it gave back and
// takes again may come back as they were, without a second clearing.
constexpr DWORD kCommitAnyContents = MEM_COMMIT | MEM_ANY_CONTENTS;

bool commit(char* at, uintptr_t size) {
    return size == 0 || VirtualAlloc(at, size, kCommitAnyContents, PAGE_READWRITE) == at;
}

// The sbrk emulation, growth: `size` more bytes; answers the start of the
// new bytes or kSbrkFailure.
char* sbrkGrow(uintptr_t size) {
    cacheSystemInfo();
    MEM_st_Region* r = g_regions;
    uintptr_t reserveSize = 0;
    if (g_firstGrowth) reserveSize = roundUp(size > kFirstReserve ? size : kFirstReserve, g_granularity);

    const uintptr_t wanted = address(r->topAllocated) + size;
    if (wanted <= address(r->topReserved) && !g_firstGrowth) {
        if (wanted > address(r->topCommitted)) {
            const uintptr_t toCommit = roundUp(wanted - address(r->topCommitted), g_pageSize);
            if (!commit(r->topCommitted, toCommit)) return kSbrkFailure;
            r->topCommitted += toCommit;
        }
        char* result = r->topAllocated;
        r->topAllocated += size;
        return result;
    }

    // The rest of the newest region first, then a new region.
    if (r->topCommitted < r->topReserved) {
        if (!commit(r->topCommitted, r->topReserved - r->topCommitted)) return kSbrkFailure;
        r->topCommitted = r->topReserved;
    }
    const uintptr_t leftInRegion = r->topReserved - r->topAllocated;
    if (!reserveSize) reserveSize = roundUp(size, g_granularity);
    bool contiguous = false;
    char* base = reserveRegion(r, reserveSize, &contiguous);
    if (!base) return kSbrkFailure;
    g_firstGrowth = false;

    MEM_st_Region* fresh = static_cast<MEM_st_Region*>(std::malloc(sizeof(MEM_st_Region)));
    if (!fresh) {
        VirtualFree(base, 0, MEM_RELEASE);
        return kSbrkFailure;
    }
    *fresh = MEM_st_Region{base, base, base + reserveSize, uint32_t(reserveSize), r, false};
    g_regions = fresh;
    // Growth that follows on from the newest region uses up its rest first.
    const bool follows = contiguous && r->reserveSize != 0;
    const uintptr_t inNew = follows ? size - leftInRegion : size;
    const uintptr_t toCommit = roundUp(inNew, g_pageSize);
    if (!commit(base, toCommit)) return kSbrkFailure;
    fresh->topCommitted = base + toCommit;
    fresh->topAllocated = base + inNew;
    if (!follows) return base;
    char* result = r->topAllocated;
    r->topAllocated = r->topReserved;
    return result;
}

// The sbrk emulation, shrinking by `size` bytes: decommits whole pages at
// the end of the newest region and releases regions that become empty
// (never the region the top starts in).
bool sbrkShrink(uintptr_t size) {
    while (size > 0) {
        MEM_st_Region* r = g_regions;
        if (r->reserveSize == 0) return false;
        char* base = regionBase(r);
        const uintptr_t used = r->topAllocated - base;
        if (size >= used && r->previous && r->previous->reserveSize != 0 && top() < base) {
            if (!VirtualFree(base, 0, MEM_RELEASE)) return false;
            size -= used;
            g_regions = r->previous;
            std::free(r);
            continue;
        }
        if (size > used) return false;
        r->topAllocated -= size;
        char* committedTop = reinterpret_cast<char*>(roundUp(address(r->topAllocated), g_pageSize));
        if (committedTop < r->topCommitted) {
            if (!VirtualFree(committedTop, r->topCommitted - committedTop, MEM_DECOMMIT)) return false;
            r->topCommitted = committedTop;
        }
        size = 0;
    }
    return true;
}

// Space of its own inside the arena when the region growth fails (the
// published design maps it instead; it must stay inside the arena here).
char* fallbackSpace(uintptr_t size) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        char* at = findFreeRange(g_arenaBase + kFirstRegionOffset, size);
        if (!at) return nullptr;
        if (VirtualAlloc(at, size, MEM_RESERVE | kCommitAnyContents, PAGE_READWRITE) == at) return at;
        if (GetLastError() != ERROR_INVALID_ADDRESS) return nullptr;
    }
    return nullptr;
}

void notePeaks() {
    HeapState& s = *g_state;
    if (s.sbrkedBytes > s.sbrkedBytesPeak) s.sbrkedBytesPeak = s.sbrkedBytes;
    if (s.mmappedBytes > s.mmappedBytesPeak) s.mmappedBytesPeak = s.mmappedBytes;
    if (s.sbrkedBytes + s.mmappedBytes > s.totalBytesPeak) s.totalBytesPeak = s.sbrkedBytes + s.mmappedBytes;
}

void* directMap(uint32_t nb) {
    HeapState& s = *g_state;
    const uintptr_t size = roundUp(uintptr_t(nb) + 8, g_pageSize);
    if (size - 8 > kMaxChunk || s.mmapCount >= s.mmapMax) return nullptr;
    char* region = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | kCommitAnyContents | MEM_TOP_DOWN, PAGE_READWRITE));
    if (!region) return nullptr;
    // The block starts 8 bytes in, so that its payload is 16-byte aligned; the
    // gap is kept in the previous-size word.
    Chunk p = region + 8;
    prevSizeWord(p) = 8;
    setHead(p, uint32_t(size - 8) | MEM_k_DirectlyMapped);
    if (++s.mmapCount > s.mmapCountPeak) s.mmapCountPeak = s.mmapCount;
    s.mmappedBytes += size;
    notePeaks();
    return chunkToMem(p);
}

}  // namespace

char* regionBase(const MEM_st_Region* r) { return r->topReserved - r->reserveSize; }

void noteSegmentStart(char* firstChunk) {
    if (g_segmentCount < kMaxSegments) g_segmentStarts[g_segmentCount++] = firstChunk;
}

bool ensureArena() {
    if (g_state) return true;
    cacheSystemInfo();
    // Find 4 GB of free address space, then hold its first granule for the
    // heap state; the regions are reserved above it as the heap grows.
    void* probe = VirtualAlloc(nullptr, kArenaSize, MEM_RESERVE, PAGE_NOACCESS);
    if (!probe) return false;
    VirtualFree(probe, 0, MEM_RELEASE);
    void* head = VirtualAlloc(probe, g_granularity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (head != probe) return false;
    static MEM_st_Region first;
    char* start = static_cast<char*>(probe) + kFirstRegionOffset;
    first = MEM_st_Region{start, start, start, 0, nullptr, false};
    g_regions = &first;
    g_arenaBase = static_cast<char*>(probe);
    g_state = new (g_arenaBase + kStateOffset) HeapState{};
    return true;
}

void releaseMapped(Chunk p) {
    HeapState& s = *g_state;
    const uint32_t gap = prevSizeWord(p);
    const uintptr_t total = uintptr_t(chunkSize(p)) + gap;
    --s.mmapCount;
    s.mmappedBytes -= total;
    VirtualFree(p - gap, 0, MEM_RELEASE);
}

void* systemAllocate(uint32_t nb) {
    HeapState& s = *g_state;
    if (haveFastChunks()) {
        consolidate();
        return allocateChunk(nb);
    }
    if (nb >= s.mmapThreshold)
        if (void* p = directMap(nb)) return p;

    // Blocks start at 8 mod 16 and the system's memory ends on a page, so the
    // last 8 bytes below the break lie past the top's end: the top ends 8
    // bytes before the break.
    Chunk oldTop = top();
    uint32_t oldSize = chunkSize(oldTop);
    char* oldEnd = oldTop + oldSize + 8;

    uintptr_t size = uintptr_t(nb) + s.topPad + kMinChunk;
    if (s.contiguous)
        size -= oldSize;
    else
        size += kAlignMask + 1;  // new space loses up to 16 bytes to the block alignment
    size = roundUp(size, g_pageSize);

    char* brk = sbrkGrow(size);
    char* secondBrk = kSbrkFailure;
    if (brk == kSbrkFailure) {
        if (s.contiguous) size = roundUp(size + oldSize, g_pageSize);
        if (size < kFallbackMinimum) size = kFallbackMinimum;
        if (size > nb) {
            brk = fallbackSpace(size);
            if (brk) {
                secondBrk = brk + size;
                s.contiguous = false;
            }
        }
    }
    if (brk == kSbrkFailure) {
        errno = ENOMEM;
        return nullptr;
    }

    s.sbrkedBytes += size;
    if (brk == oldEnd && secondBrk == kSbrkFailure && size + oldSize > kMaxChunk) {
        errno = ENOMEM;  // a top beyond what a size word holds
        return nullptr;
    }
    if (brk == oldEnd && secondBrk == kSbrkFailure) {
        setHead(oldTop, uint32_t(size + oldSize) | MEM_k_PrevInUse);
    } else {
        // A top that does not follow the old one: align its first block, make
        // it the new top, and close the old top with two fenceposts.
        if (s.contiguous && oldSize != 0 && brk < oldEnd) s.contiguous = false;
        char* aligned = brk;
        uintptr_t correction = 0;
        const uintptr_t misalign = address(brk + 8) & kAlignMask;
        if (misalign) {
            correction = kAlignMask + 1 - misalign;
            aligned = brk + correction;
        }
        char* end = brk + size;
        if (secondBrk != kSbrkFailure) {
            end = secondBrk;
        } else if (s.contiguous) {
            // The old top's bytes were counted on as following: ask for them,
            // with the alignment, again after the new space.
            correction += oldSize;
            const uintptr_t endMisalign = address(end + correction) & (g_pageSize - 1);
            if (endMisalign) correction += g_pageSize - endMisalign;
            if (sbrkGrow(correction) == end) end += correction;
        }
        const uintptr_t topSize = (address(end) - address(aligned)) & ~uintptr_t(kAlignMask);
        if (topSize < kMinChunk || topSize > kMaxChunk) {
            errno = ENOMEM;
            return nullptr;
        }
        setTop(aligned);
        setHead(aligned, uint32_t(topSize) | MEM_k_PrevInUse);
        noteSegmentStart(aligned);
        if (oldSize != 0) {
            oldSize = (oldSize - 16) & ~kAlignMask;
            setHeadSize(oldTop, oldSize);
            setHead(chunkAt(oldTop, oldSize), kFencepostSize | MEM_k_PrevInUse);
            setHead(chunkAt(oldTop, oldSize + kFencepostSize), kFencepostSize | MEM_k_PrevInUse);
            // Without the trim a large free may end in: it would give back the
            // very space this growth is for.
            if (oldSize >= kMinChunk) freeChunk(chunkToMem(oldTop), false);
        }
    }
    notePeaks();

    Chunk p = top();
    const uint32_t topSize = chunkSize(p);
    if (topSize >= nb + kMinChunk) {
        Chunk remainder = chunkAt(p, nb);
        setTop(remainder);
        setHead(p, nb | MEM_k_PrevInUse);
        setHead(remainder, (topSize - nb) | MEM_k_PrevInUse);
        return chunkToMem(p);
    }
    errno = ENOMEM;
    return nullptr;
}

bool systemTrim(uint32_t pad) {
    HeapState& s = *g_state;
    const intptr_t page = intptr_t(g_pageSize);
    const uint32_t topSize = chunkSize(top());
    const intptr_t extra = ((intptr_t(topSize) - intptr_t(pad) - intptr_t(kMinChunk) + page - 1) / page - 1) * page;
    if (extra <= 0) return false;
    // Only a top that ends at the newest region's allocated end can shrink.
    if (top() + topSize + 8 != g_regions->topAllocated) return false;
    char* before = g_regions->topAllocated;
    if (!sbrkShrink(uintptr_t(extra))) return false;
    const uintptr_t released = address(before) - address(g_regions->topAllocated);
    if (released == 0 || released > topSize) return false;
    s.sbrkedBytes -= released;
    setHead(top(), uint32_t(topSize - released) | MEM_k_PrevInUse);
    return true;
}

}  // namespace mem
