#pragma once
// Inside the engine heap: block layout, the heap state and the bins. Only the
// files of engine/foundation/memory include this header.
//
// Layout on a 64-bit build. A block keeps the 32-bit words of the original
// layout: the previous-size word at +0, the size word at +4, the payload at
// +8 (16-byte aligned; blocks start at addresses = 8 mod 16). A free block
// keeps its two list links in the first two payload words. Two 64-bit links
// would not fit in the 16-byte minimum block, so every region the heap grows
// into lies inside one arena of at most 4 GB of address space, and a link is
// stored as a 32-bit offset from the arena's base (0 meaning none). The bin
// heads live in the heap state, which sits in the arena's first pages, so
// that they are reachable by offset too. This keeps the block sizes, the
// size-word bits and the minimum block of the 32-bit design unchanged.
//
// The arena mirrors the original address space: its first granule holds the
// heap state and the first search for address space starts 2 MB above its
// base. Blocks start at 8 mod 16 while the system's memory ends on a page, so
// the top block ends 8 bytes below the end of the memory it was grown into.
//
// Directly mapped blocks have regions of their own, anywhere in the address
// space: they are never linked into a bin. No block can pass what the size
// bits hold (just under 1 GB); larger requests fail as out of memory.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/memory/MEM.h"

namespace mem {

using Chunk = char*;

constexpr uint32_t kAlignMask = 15;
constexpr uint32_t kMinChunk = 16;
constexpr uint32_t kMaxRequest = 0xFFFFFFE0u;
// Largest block size the 28 size bits can hold.
constexpr uint32_t kMaxChunk = MEM_k_SizeMask & ~kAlignMask;

constexpr int kFastBinCount = 11;
constexpr int kBinCount = 96;
constexpr int kSmallBinCount = 32;
constexpr uint32_t kMinLargeSize = 256;
constexpr int kBinMapWords = 4;

constexpr uint32_t kMaxFastRequest = 64;
constexpr uint32_t kFastConsolidationThreshold = 65536;
constexpr uint32_t kTrimThreshold = 131072;
constexpr uint32_t kTopPad = 0;
constexpr uint32_t kMmapThreshold = 262144;
constexpr int kMmapMax = 65536;
constexpr uint32_t kFallbackMinimum = 1048576;

// Flag bits kept with the maximum fast size.
constexpr uint32_t kAnyChunksBit = 1;
constexpr uint32_t kFastChunksBit = 2;

constexpr uint64_t kArenaSize = uint64_t(1) << 32;
constexpr uintptr_t kFirstRegionOffset = 0x200000;  // the first search starts at 2 MB
constexpr uint32_t kFirstReserve = 536870912;       // 512 MB

// ---- Block words ------------------------------------------------------------------
inline uint32_t& prevSizeWord(Chunk c) { return *reinterpret_cast<uint32_t*>(c); }
inline uint32_t& headWord(Chunk c) { return *reinterpret_cast<uint32_t*>(c + 4); }
inline uint32_t chunkSize(Chunk c) { return headWord(c) & MEM_k_SizeMask; }
inline bool prevInUse(Chunk c) { return headWord(c) & MEM_k_PrevInUse; }
inline bool isMapped(Chunk c) { return headWord(c) & MEM_k_DirectlyMapped; }
inline Chunk chunkAt(Chunk c, uintptr_t offset) { return c + offset; }
inline Chunk nextChunk(Chunk c) { return c + chunkSize(c); }
inline Chunk prevChunk(Chunk c) { return c - prevSizeWord(c); }
inline void* chunkToMem(Chunk c) { return c + 8; }
inline Chunk memToChunk(const void* p) { return static_cast<char*>(const_cast<void*>(p)) - 8; }

// Whether the block of size s at c is in use: the next block's bit 0.
inline bool inUseAt(Chunk c, uint32_t s) { return prevInUse(c + s); }
inline bool inUse(Chunk c) { return inUseAt(c, chunkSize(c)); }
inline void setInUseAt(Chunk c, uint32_t s) { headWord(c + s) |= MEM_k_PrevInUse; }
inline void clearInUseAt(Chunk c, uint32_t s) { headWord(c + s) &= ~MEM_k_PrevInUse; }

// Whole size word (free blocks, new blocks).
inline void setHead(Chunk c, uint32_t word) { headWord(c) = word; }
// Size only: the flag bits and the relocation bits are kept.
inline void setHeadSize(Chunk c, uint32_t s) { headWord(c) = (headWord(c) & ~MEM_k_SizeMask) | s; }
inline void setFoot(Chunk c, uint32_t s) { prevSizeWord(c + s) = s; }

// Request size to block size: (r + 31) & ~15, at least 16.
inline uint32_t requestToSize(uint32_t r) {
    const uint32_t s = (r + 31) & ~kAlignMask;
    return s < kMinChunk ? kMinChunk : s;
}

// ---- Arena offsets ----------------------------------------------------------------------
extern char* g_arenaBase;
inline uint32_t toOffset(Chunk c) { return c ? uint32_t(c - g_arenaBase) : 0; }
inline Chunk fromOffset(uint32_t o) { return o ? g_arenaBase + o : nullptr; }
inline uint32_t& fdWord(Chunk c) { return *reinterpret_cast<uint32_t*>(c + 8); }
inline uint32_t& bkWord(Chunk c) { return *reinterpret_cast<uint32_t*>(c + 12); }
inline Chunk fd(Chunk c) { return fromOffset(fdWord(c)); }
inline Chunk bk(Chunk c) { return fromOffset(bkWord(c)); }
inline void setFd(Chunk c, Chunk to) { fdWord(c) = toOffset(to); }
inline void setBk(Chunk c, Chunk to) { bkWord(c) = toOffset(to); }
// The links of a bin's circular list are never 0 (bin heads and blocks both
// lie above the arena's base), so the list code follows and writes them
// without the null test of fromOffset and toOffset. Fast-bin lists end in 0
// and keep using fd.
inline Chunk linkAt(uint32_t o) { return g_arenaBase + o; }
inline uint32_t linkOf(Chunk c) { return uint32_t(c - g_arenaBase); }
inline Chunk fdLink(Chunk c) { return linkAt(fdWord(c)); }
inline Chunk bkLink(Chunk c) { return linkAt(bkWord(c)); }
inline bool inArena(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(g_arenaBase);
    return g_arenaBase && a >= b && a - b < kArenaSize;
}

// ---- The heap state ------------------------------------------------------------------------
struct HeapState {
    uint32_t maxFast;  // maximum fast size with kAnyChunksBit and kFastChunksBit
    uint32_t fastBins[kFastBinCount];
    uint32_t top;
    uint32_t lastRemainder;
    uint32_t bins[kBinCount * 2];
    uint32_t binMap[kBinMapWords];
    uint32_t trimThreshold;
    uint32_t topPad;
    uint32_t mmapThreshold;
    int mmapCount;
    int mmapMax;
    int mmapCountPeak;
    uint32_t pageSize;
    bool contiguous;
    uint64_t mmappedBytes;
    uint64_t sbrkedBytes;
    uint64_t sbrkedBytesPeak;
    uint64_t mmappedBytesPeak;
    uint64_t totalBytesPeak;
    // Bit i set when fast bin i may hold blocks: set by each push, cleared
    // for all by the consolidation that empties them (a pop leaves it set).
    uint32_t fastBinMap;
};

// Null until the first allocation sets the arena up.
extern HeapState* g_state;

// The state sits at a fixed place in the arena's first granule, so the link
// of a bin head is a constant.
constexpr uint32_t kStateOffset = 0x1000;
constexpr uint32_t binLink(int i) { return kStateOffset + uint32_t(offsetof(HeapState, bins)) + uint32_t(i) * 8 - 8; }

inline uint32_t maxFastSize() { return g_state->maxFast & ~(kAnyChunksBit | kFastChunksBit); }
inline bool haveFastChunks() { return g_state->maxFast & kFastChunksBit; }
inline Chunk top() { return fromOffset(g_state->top); }
inline void setTop(Chunk c) { g_state->top = toOffset(c); }

inline int fastIndex(uint32_t s) { return int(s >> 3) - 2; }
inline bool inSmallRange(uint32_t s) { return s < kMinLargeSize; }
inline int smallIndex(uint32_t s) { return int(s >> 3); }
// Four bins per power of two from 256 bytes, bin 95 from 16 MB.
inline int largeIndex(uint32_t s) {
    const uint32_t x = s >> 8;
    if (x >= 0x10000) return kBinCount - 1;
    const int m = 31 - __builtin_clz(x);
    return kSmallBinCount + (m << 2) + int((s >> (m + 6)) & 3);
}
inline int binIndex(uint32_t s) { return inSmallRange(s) ? smallIndex(s) : largeIndex(s); }

// A bin head is a pretend block whose links are the bin's two words.
inline Chunk binAt(int i) { return reinterpret_cast<char*>(&g_state->bins[i * 2]) - 8; }
inline Chunk unsortedBin() { return binAt(1); }
inline void markBin(int i) { g_state->binMap[i >> 5] |= 1u << (i & 31); }
inline void unmarkBin(int i) { g_state->binMap[i >> 5] &= ~(1u << (i & 31)); }

inline void unlinkChunk(Chunk p) {
    const uint32_t f = fdWord(p);
    const uint32_t b = bkWord(p);
    bkWord(linkAt(f)) = b;
    fdWord(linkAt(b)) = f;
}

// Puts a free block into its own bin: small bins at the head, large bins in
// decreasing size order.
void insertIntoBin(Chunk p, uint32_t size);

// Links p at the head of small bin `index`.
inline void linkAtBinHead(Chunk p, int index) {
    const uint32_t bin = binLink(index);
    const uint32_t first = fdWord(linkAt(bin));
    markBin(index);
    const uint32_t link = linkOf(p);
    bkWord(p) = bin;
    fdWord(p) = first;
    bkWord(linkAt(first)) = link;
    fdWord(linkAt(bin)) = link;
}

// ---- Calls between the heap's files ------------------------------------------------------------
bool ensureArena();                        // reserves the arena and its state page
bool ensureInitialised();                  // sets the arena and the state up on first use
void* allocateChunkFromBins(uint32_t nb);  // the published malloc for a block size
void* allocatePastExactBins(uint32_t nb);  // the same once the constant-time paths found nothing
void freeLargerChunk(Chunk p, uint32_t size, bool mayTrim);  // the published free past the fast bins

// The two constant-time paths of the published malloc on a heap that is
// set up: a fast bin's first block, then the last block of the exact small
// bin. Null when neither has a block of size nb.
inline void* takeFastOrExactBlock(HeapState& s, uint32_t nb) {
    if (nb <= (s.maxFast & ~(kAnyChunksBit | kFastChunksBit))) {
        uint32_t& head = s.fastBins[fastIndex(nb)];
        if (const uint32_t victim = head) {
            head = fdWord(linkAt(victim));
            return chunkToMem(linkAt(victim));
        }
    }
    if (inSmallRange(nb)) {
        const uint32_t bin = binLink(smallIndex(nb));
        const uint32_t last = bkWord(linkAt(bin));
        if (last != bin) {
            Chunk victim = linkAt(last);
            const uint32_t back = bkWord(victim);
            setInUseAt(victim, nb);
            bkWord(linkAt(bin)) = back;
            fdWord(linkAt(back)) = bin;
            return chunkToMem(victim);
        }
    }
    return nullptr;
}

// The published malloc: the constant-time paths without a call, everything
// else (and a heap not yet set up) in allocateChunkFromBins.
inline void* allocateChunk(uint32_t nb) {
    HeapState* s = g_state;
    if (!s || s->maxFast == 0) return allocateChunkFromBins(nb);
    if (void* p = takeFastOrExactBlock(*s, nb)) return p;
    return allocatePastExactBins(nb);
}

// The published free; a block of a fast size goes to its fast bin here.
inline void freeChunk(void* mem, bool mayTrim = true) {
    if (!mem) return;
    Chunk p = memToChunk(mem);
    const uint32_t size = chunkSize(p);
    HeapState* s = g_state;
    if (size <= (s->maxFast & ~(kAnyChunksBit | kFastChunksBit))) {
        s->maxFast |= kFastChunksBit | kAnyChunksBit;
        const int index = fastIndex(size);
        uint32_t& head = s->fastBins[index];
        fdWord(p) = head;
        head = linkOf(p);
        s->fastBinMap |= 1u << index;
        return;
    }
    freeLargerChunk(p, size, mayTrim);
}
void* reallocateChunk(void* mem, uint32_t bytes);
void consolidate();
void* systemAllocate(uint32_t nb);         // growth of the top or a directly mapped block
bool systemTrim(uint32_t pad);
void releaseMapped(Chunk p);

// The sbrk emulation over reserved regions.
struct MEM_st_Region {
    char* topAllocated;
    char* topCommitted;
    char* topReserved;
    uint32_t reserveSize;
    MEM_st_Region* previous;
    bool givenBack;  // released by the give-back step; the record stays in the list
};
extern MEM_st_Region* g_regions;  // newest first
char* regionBase(const MEM_st_Region* r);
constexpr char* kSbrkFailure = nullptr;

// Starts of the heap's contiguous segments (a new one begins each time the
// top moved to space that does not follow the old top); the walkers go
// segment by segment.
constexpr int kMaxSegments = 256;
extern char* g_segmentStarts[kMaxSegments];
extern int g_segmentCount;
void noteSegmentStart(char* firstChunk);
// Fenceposts closing a segment have the size 8, which no block can have.
constexpr uint32_t kFencepostSize = 8;

// The list of freed blocks held back from reuse (MEM_Quarantine.cpp); the
// caller holds the allocation mutex. quarantineFree answers false when the
// list is off and the block is to be freed at once; drainQuarantine frees
// every block held and answers whether there was one.
bool quarantineActive();
bool quarantineFree(void* mem);
// Whether the list is on: tested in line before the call on the free path.
extern bool g_quarantineOn;
bool drainQuarantine();
bool setQuarantine(bool on);  // answers the previous setting
bool quarantineBuiltIn();
bool rangeInUse(const void* p, uint64_t bytes);   // MEM_fn_bIsInUseRange without the mutex

// Free-memory report into text (each line ending in '\n').
void composeFreeMemoryReport(char* out, size_t size);

}  // namespace mem
