// Heap compaction and the relocation convention: blocks in use slide down
// over the free space between them, and the relocation steps of every record
// type translate pointers through the relocation table built on the way.
#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/detail/MEM_Heap.h"
#include "engine/foundation/memory/detail/MEM_HoldList.h"
#include "platform/kernel/kernel_api.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

using namespace mem;

namespace {

struct MEM_st_RelocationEntry {
    char* oldStart;  // header of the run's first block before the move
    char* newStart;
    uint32_t size;
};

constexpr long kMaxEntries = 16384;
constexpr int kPostListCapacity = 2000;
constexpr int kPageShift = 11;  // 2 KB pages in the page index

MEM_st_RelocationEntry* g_entries = nullptr;
long g_entryCount = 0;
long* g_pageIndex = nullptr;
size_t g_pageCount = 0;
char* g_compactionBase = nullptr;
char* g_movedStart = nullptr;
char* g_movedEnd = nullptr;
char* g_newStart = nullptr;
char* g_newEnd = nullptr;

char** g_postList = nullptr;
int g_postCount = 0;
int g_postCapacity = 0;


bool isEnd(Chunk b) { return b == top() || chunkSize(b) == kFencepostSize; }

// A block in use that spans a region given back to the system: its inside
// is not mapped any more, so it never moves.
bool isPinned(Chunk b) {
    char* end = b + chunkSize(b);
    for (const MEM_st_Region* r = g_regions; r; r = r->previous)
        if (r->givenBack && regionBase(r) > b && regionBase(r) < end) return true;
    return false;
}

void lockAll() {
    MEM_fn_vLockEngine();
    for (auto& mutex : MEM_g_ahEngineMutex) MEM_fn_vLockMutex(&mutex);
    // Blocks move under the other threads' feet unless they are kept out of
    // the heap too.
    if (MEM_g_hAllocationMutex) WaitForSingleObject(MEM_g_hAllocationMutex, INFINITE);
}

void unlockAll() {
    if (MEM_g_hAllocationMutex) ReleaseMutex(MEM_g_hAllocationMutex);
    for (int i = MEM_k_EngineMutexCount - 1; i >= 0; --i) MEM_fn_vUnlockMutex(&MEM_g_ahEngineMutex[i]);
    MEM_fn_vUnlockEngine();
}

void freeTables() {
    std::free(g_entries);
    std::free(g_pageIndex);
    g_entries = nullptr;
    g_pageIndex = nullptr;
    g_entryCount = 0;
    g_pageCount = 0;
    g_movedStart = g_movedEnd = g_newStart = g_newEnd = nullptr;
}

// Moves the run [o, o + n) down over the free block h right before it.
void moveRun(Chunk o, uint32_t n, Chunk h) {
    const uint32_t a = uint32_t(o - h);
    const uint32_t linkFd = fdWord(h);
    const uint32_t linkBk = bkWord(h);
    const uint32_t hPrevInUse = headWord(h) & MEM_k_PrevInUse;
    const uint32_t firstHead = headWord(o);

    // The run with its inner headers, through the last block's payload words
    // that overlap the next block's previous-size word.
    std::memmove(h + 8, o + 8, n - 4);
    headWord(h) = (firstHead & ~MEM_k_PrevInUse) | hPrevInUse;

    // The free block now follows the run and keeps its place in its bin.
    Chunk f = h + n;
    setHead(f, a | MEM_k_PrevInUse);
    fdWord(f) = linkFd;
    bkWord(f) = linkBk;
    if (Chunk forward = fromOffset(linkFd)) setBk(forward, f);
    if (Chunk back = fromOffset(linkBk)) setFd(back, f);
    Chunk x = f + a;
    prevSizeWord(x) = a;
    headWord(x) &= ~MEM_k_PrevInUse;

    if (x == top()) {
        unlinkChunk(f);
        setHead(f, (a + chunkSize(x)) | MEM_k_PrevInUse);
        setTop(f);
    } else if (chunkSize(x) != kFencepostSize && !inUse(x)) {
        unlinkChunk(f);
        unlinkChunk(x);
        const uint32_t merged = a + chunkSize(x);
        setHead(f, merged | MEM_k_PrevInUse);
        setFoot(f, merged);
        insertIntoBin(f, merged);
    }
}

long pageOf(const char* address) { return long((address - g_compactionBase) >> kPageShift); }

// The last entry whose key (old or new start) is at or below c, within [lo, hi).
long searchEntries(char* c, long lo, long hi, bool byNew) {
    while (hi != lo + 1) {
        const long mid = (lo + hi) >> 1;
        char* key = byNew ? g_entries[mid].newStart : g_entries[mid].oldStart;
        if (c < key)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

long findByOld(const void* address) {
    if (!g_entries || g_entryCount == 0) return -1;
    if (reinterpret_cast<uintptr_t>(address) < reinterpret_cast<uintptr_t>(g_compactionBase) + 8) return -1;
    char* c = static_cast<char*>(const_cast<void*>(address)) - 8;
    const long page = pageOf(c);
    if (page < 0 || size_t(page) + 1 >= g_pageCount) return -1;
    const long lo = g_pageIndex[page];
    const long hi = g_pageIndex[page + 1] + 1;
    if (lo < 0 || hi <= lo) return -1;
    const long e = searchEntries(c, lo, hi, false);
    if (c < g_entries[e].oldStart || c >= g_entries[e].oldStart + g_entries[e].size) return -1;
    return e;
}

}  // namespace

extern constexpr MEM_st_Services MEM_k_stDefaultServices = {MEM_SERVICES(ENG_SERVICE_DEFAULT, MEM_st_Services)};
constinit MEM_st_Services MEM_g_stServices = MEM_k_stDefaultServices;

void* MEM_fn_pvFirstBlock() { return g_segmentCount ? g_segmentStarts[0] : nullptr; }

void* MEM_fn_pvRelocatedAddress(const void* address) {
    const long e = findByOld(address);
    if (e < 0) return nullptr;
    return const_cast<char*>(static_cast<const char*>(address)) + (g_entries[e].newStart - g_entries[e].oldStart);
}

bool MEM_fn_bIsOutsideMovedRange(const void* address) {
    const char* a = static_cast<const char*>(address);
    return a < g_movedStart || a >= g_movedEnd;
}

long MEM_fn_lFindEntryByOldAddress(const void* payload) { return findByOld(payload); }

long MEM_fn_lFindEntryByNewAddress(const void* payload, bool interior) {
    if (!g_entries || g_entryCount == 0) return -1;
    if (reinterpret_cast<uintptr_t>(payload) < reinterpret_cast<uintptr_t>(g_entries[0].newStart) + 8) return -1;
    char* c = static_cast<char*>(const_cast<void*>(payload)) - 8;
    const long e = searchEntries(c, 0, g_entryCount, true);
    char* start = g_entries[e].newStart;
    if (c == start) return e;
    if (interior && c > start && c < start + chunkSize(start)) return e;
    return -1;
}

bool MEM_fn_bBeginRelocation(void* p) {
    uint32_t& head = headWord(memToChunk(p));
    if (head & MEM_k_RelocationDone) return false;
    if ((head & MEM_k_DirectlyMapped) && g_postList) {
        if (g_postCount == g_postCapacity) {
            // More directly mapped records than the list was made for: grow it
            // rather than leave a done bit that nothing would clear.
            const int capacity = g_postCapacity * 2;
            if (void* grown = std::realloc(g_postList, sizeof(char*) * size_t(capacity))) {
                g_postList = static_cast<char**>(grown);
                g_postCapacity = capacity;
            }
        }
        if (g_postCount < g_postCapacity) g_postList[g_postCount++] = memToChunk(p);
    }
    head |= MEM_k_RelocationDone;
    return true;
}

void MEM_fn_vRelocatePointer(void** field) {
    char* value = static_cast<char*>(*field);
    if (value > g_movedStart && value < g_movedEnd)
        if (void* moved = MEM_fn_pvRelocatedAddress(value)) *field = moved;
}

bool MEM_fn_bShouldFollow(const void* value) {
    const char* v = static_cast<const char*>(value);
    if (v >= g_movedStart && v < g_movedEnd && g_movedStart) return true;
    return reinterpret_cast<uintptr_t>(value) > MEM_k_SmallHandleLimit;
}

void MEM_fn_vDefragment() {
    lockAll();
    if (!g_state || !g_segmentCount) {
        unlockAll();
        return;
    }
    // While a hold is open the drawing reads shallow copies that point into
    // live records, and the hold's list names the blocks freed since by the
    // addresses they have now: moving blocks would pull records from under
    // the reader and leave the list naming places where other blocks then
    // lie, which the end of the hold would free. The compaction stops before
    // touching any block, as when its tables cannot be had; the hold cannot
    // open meanwhile, as opening it waits for the allocation mutex held here.
    if (holdOpen()) {
        unlockAll();
        DBG_fn_vTrace("Heap compaction refused: blocks are held for a drawing\n");
        return;
    }
    drainQuarantine();  // blocks held back are free in truth: nothing to move or relocate
    consolidate();

    // Everything below the first free block stays where it is.
    Chunk b = g_segmentStarts[0];
    while (!isEnd(b) && inUse(b)) {
        headWord(b) &= ~MEM_k_RelocationDone;
        b = nextChunk(b);
    }
    if (isEnd(b)) {
        unlockAll();
        return;
    }
    g_compactionBase = b;
    Chunk limit = b;
    while (!isEnd(limit)) limit = nextChunk(limit);

    g_pageCount = size_t((limit - g_compactionBase) >> kPageShift) + 2;
    g_entries = static_cast<MEM_st_RelocationEntry*>(std::malloc(sizeof(MEM_st_RelocationEntry) * kMaxEntries));
    g_postList = static_cast<char**>(std::malloc(sizeof(char*) * kPostListCapacity));
    g_pageIndex = static_cast<long*>(std::malloc(sizeof(long) * g_pageCount));
    if (!g_entries || !g_postList || !g_pageIndex) {
        std::free(g_postList);
        g_postList = nullptr;
        freeTables();
        unlockAll();
        return;
    }
    g_postCapacity = kPostListCapacity;
    g_postCount = 0;
    g_entryCount = 0;

    Chunk d = g_compactionBase;  // where the next run goes
    uint32_t runSize = 0;
    long nextPage = 0;  // first page of the index not filled yet
    while (!isEnd(b)) {
        const uint32_t s = chunkSize(b);
        Chunk next = b + s;
        if (!inUse(b)) {
            b = next;
            continue;
        }
        if (isPinned(b)) {
            d = b = next;
            continue;
        }
        headWord(b) &= ~MEM_k_RelocationDone;
        if (runSize == 0) {
            if (d == b || g_entryCount == kMaxEntries) {  // in place (or no room to record a move)
                d = b = next;
                continue;
            }
            g_entries[g_entryCount] = {b, d, 0};
        }
        runSize += s;
        if (isEnd(next) || !inUse(next) || isPinned(next)) {
            MEM_st_RelocationEntry& entry = g_entries[g_entryCount];
            entry.size = runSize;
            moveRun(entry.oldStart, runSize, d);
            const long endPage = pageOf(entry.oldStart + runSize - 1);
            for (long p = nextPage; p <= endPage; ++p) g_pageIndex[p] = g_entryCount;
            nextPage = endPage + 1;
            ++g_entryCount;
            d += runSize;
            b = d;
            runSize = 0;
            continue;
        }
        b = next;
    }

    if (g_entryCount == 0) {
        std::free(g_postList);
        g_postList = nullptr;
        freeTables();
        unlockAll();
        return;
    }
    for (size_t p = size_t(nextPage); p < g_pageCount; ++p) g_pageIndex[p] = g_entryCount - 1;
    const MEM_st_RelocationEntry& first = g_entries[0];
    const MEM_st_RelocationEntry& last = g_entries[g_entryCount - 1];
    g_movedStart = first.oldStart;
    g_movedEnd = last.oldStart + last.size;
    g_newStart = first.newStart;
    g_newEnd = last.newStart + last.size;

    MEM_g_stServices.m_pfnMoved();
    MEM_g_stServices.m_pfnRelocateAll(0);
    MEM_g_stServices.m_pfnRelink();

    freeTables();
    for (int i = 0; i < g_postCount; ++i) headWord(g_postList[i]) &= ~MEM_k_RelocationDone;
    std::free(g_postList);
    g_postList = nullptr;
    g_postCount = 0;
    consolidate();
    systemTrim(0);
    unlockAll();
}
