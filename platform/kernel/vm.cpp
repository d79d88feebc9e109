#include "platform/kernel/detail/vm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/detail/vm_testing.h"

namespace {

constexpr uintptr_t kGranularity = 0x10000;
// Highest user address on x86-64 Linux (47-bit address space).
constexpr uintptr_t kUserLimit = uintptr_t(1) << 47;

uintptr_t pageSize() {
    static const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    return size;
}
uintptr_t roundDown(uintptr_t v, uintptr_t to) { return v & ~(to - 1); }
uintptr_t roundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) & ~(to - 1); }

struct Reservation {
    size_t size;
    std::vector<bool> committed;  // one flag per page
    bool wholeAtOnce = false;     // reserved and committed read/write in one call, anywhere
    size_t committedPages = 0;    // pages set in committed
    bool accessChanged = false;   // some page was made inaccessible after the reservation
    bool committedNoAccess = false;  // some commit asked for no access: committed no longer means read/write
    // Decommitted pages whose memory was kept (see kStaleBytes); empty until
    // the first such decommit. They hold old contents until recommitted.
    std::vector<bool> stale;
};

// Decommitted pages are kept backed up to this many bytes in all: the heap
// gives the top of its memory back and takes it again all the time, and a
// fresh page costs a fault and a zeroing by the system on first touch, far
// more than clearing a warm page on recommit (or nothing, for a caller that
// takes any contents).
constexpr size_t kStaleBytes = size_t(16) << 20;

// A released region kept mapped for the next reserve-and-commit of the same
// length. Fresh pages cost a fault and a zeroing each on first touch, far
// more than clearing warm ones (most of all under a hypervisor), and the
// heap maps and releases its large blocks one by one.
struct Spare {
    uintptr_t base;
    size_t length;
};
constexpr size_t kSpareRegions = 8;
constexpr size_t kSpareBytes = size_t(32) << 20;
constexpr size_t kSpareLargest = size_t(16) << 20;

struct Layer {
    std::mutex mutex;
    std::map<uintptr_t, Reservation> reservations;  // by base
    size_t committedBytes = 0;
    size_t reservedBytes = 0;
    bool recording = false;
    std::vector<vm_testing::Event> events;
    std::vector<Spare> spares;  // oldest first; to the rest of the layer they are free address space
    size_t spareBytes = 0;
    size_t staleBytes = 0;  // decommitted pages kept backed, all reservations
    int failCount = 0;
    bool failUntilRelease = false;
    DWORD failError = ERROR_NOT_ENOUGH_MEMORY;
};

// Never destroyed: the engine heap may still call in during exit.
Layer& layer() {
    static Layer* instance = new Layer;
    return *instance;
}

void record(Layer& l, vm_testing::Op op, uintptr_t address, size_t size, bool ok) {
    if (l.recording) l.events.push_back({op, address, size, ok});
}

// The reservation holding [begin, end), or null.
std::pair<const uintptr_t, Reservation>* findReservation(Layer& l, uintptr_t begin, uintptr_t end) {
    auto it = l.reservations.upper_bound(begin);
    if (it == l.reservations.begin()) return nullptr;
    --it;
    if (end > it->first + it->second.size) return nullptr;
    return &*it;
}

int protection(DWORD protect) { return protect == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_NONE; }

// Gives every spare region back to the system: before anything that looks at
// or claims particular addresses, so that spares always count as free.
void dropSpares(Layer& l) {
    for (const Spare& s : l.spares) munmap(reinterpret_cast<void*>(s.base), s.length);
    l.spares.clear();
    l.spareBytes = 0;
}

// Keeps a released region as a spare when it fits; false when it must go.
bool keepSpare(Layer& l, uintptr_t base, const Reservation& r) {
    // Only regions read/write throughout: a spare is handed out as it is.
    if (!r.wholeAtOnce || r.accessChanged || r.size > kSpareLargest) return false;
    if (r.committedPages != r.committed.size()) return false;
    while (!l.spares.empty() && (l.spares.size() >= kSpareRegions || l.spareBytes + r.size > kSpareBytes)) {
        munmap(reinterpret_cast<void*>(l.spares.front().base), l.spares.front().length);
        l.spareBytes -= l.spares.front().length;
        l.spares.erase(l.spares.begin());
    }
    // Left read/write: taking the access away and giving it back would cost
    // a fault per page again on the next touch.
    l.spares.push_back({base, r.size});
    l.spareBytes += r.size;
    return true;
}

// A spare region of exactly `length` bytes, read/write and cleared unless the
// caller takes any contents, or 0.
uintptr_t takeSpare(Layer& l, size_t length, bool clear) {
    for (size_t i = l.spares.size(); i-- > 0;) {
        const Spare s = l.spares[i];
        if (s.length != length) continue;
        l.spares.erase(l.spares.begin() + long(i));
        l.spareBytes -= s.length;
        void* at = reinterpret_cast<void*>(s.base);
        // Committed memory reads as zero, as fresh pages do.
        if (clear) std::memset(at, 0, length);
        return s.base;
    }
    return 0;
}

// Whether every page of [begin, end) is read/write already: committed
// read/write, or decommitted but kept (those keep their access). Pages that
// were never committed, or went back to the system, have no access.
bool allReadWrite(const std::pair<const uintptr_t, Reservation>& r, uintptr_t begin, uintptr_t end) {
    const Reservation& res = r.second;
    if (res.committedNoAccess) return false;
    const uintptr_t page = pageSize();
    const bool anyStale = !res.stale.empty();
    for (size_t i = (begin - r.first) / page, last = (end - r.first) / page; i < last; ++i)
        if (!res.committed[i] && !(anyStale && res.stale[i])) return false;
    return true;
}

// Marks pages [begin, end) of a reservation committed or not; keeps the totals.
void markPages(Layer& l, std::pair<const uintptr_t, Reservation>& r, uintptr_t begin, uintptr_t end, bool on) {
    const uintptr_t page = pageSize();
    Reservation& res = r.second;
    if (begin == r.first && end - begin == res.size) {  // the whole reservation: word by word
        const size_t before = res.committedPages;
        res.committed.assign(res.committed.size(), on);
        res.committedPages = on ? res.committed.size() : 0;
        if (on)
            l.committedBytes += (res.committedPages - before) * page;
        else
            l.committedBytes -= before * page;
        return;
    }
    for (uintptr_t a = begin; a < end; a += page) {
        auto ref = res.committed[(a - r.first) / page];
        if (ref != on) {
            ref = on;
            if (on) {
                l.committedBytes += page;
                ++res.committedPages;
            } else {
                l.committedBytes -= page;
                --res.committedPages;
            }
        }
    }
}

// Forgets the kept pages of [begin, end), which are committed again: unless
// the caller takes any contents, they are cleared first, as they must read as
// zero like fresh pages do.
void reuseStale(Layer& l, std::pair<const uintptr_t, Reservation>& r, uintptr_t begin, uintptr_t end, bool clear,
                bool readWrite) {
    std::vector<bool>& stale = r.second.stale;
    if (stale.empty()) return;
    const uintptr_t page = pageSize();
    uintptr_t a = begin;
    while (a < end) {
        if (!stale[(a - r.first) / page]) {
            a += page;
            continue;
        }
        const uintptr_t runStart = a;
        while (a < end && stale[(a - r.first) / page]) {
            stale[(a - r.first) / page] = false;
            a += page;
        }
        void* run = reinterpret_cast<void*>(runStart);
        if (clear && readWrite)
            std::memset(run, 0, a - runStart);
        else if (clear)  // not writable now: the system clears them when they are next touched
            madvise(run, a - runStart, MADV_DONTNEED);
        l.staleBytes -= a - runStart;
    }
}

// Forgets the kept pages of [begin, end) without clearing them (their memory
// went back to the system).
void dropStale(Layer& l, std::pair<const uintptr_t, Reservation>& r, uintptr_t begin, uintptr_t end) {
    std::vector<bool>& stale = r.second.stale;
    if (stale.empty()) return;
    const uintptr_t page = pageSize();
    for (uintptr_t a = begin; a < end; a += page) {
        auto ref = stale[(a - r.first) / page];
        if (ref) {
            ref = false;
            l.staleBytes -= page;
        }
    }
}

// Decommits [begin, end). Its memory goes back to the system unless it fits
// what is kept; kept pages stay as they are (and accessible: taking the
// access away and giving it back costs a walk of the page tables both ways
// and a fault per page on the next write) until they are committed again or
// released. Only the heap's own top lies in such pages.
void decommit(Layer& l, std::pair<const uintptr_t, Reservation>& r, uintptr_t begin, uintptr_t end) {
    const uintptr_t page = pageSize();
    Reservation& res = r.second;
    size_t committedBytes = 0;
    for (uintptr_t a = begin; a < end; a += page)
        if (res.committed[(a - r.first) / page]) committedBytes += page;
    if (committedBytes != 0 && l.staleBytes + committedBytes <= kStaleBytes) {
        if (res.stale.empty()) res.stale.resize(res.committed.size(), false);
        for (uintptr_t a = begin; a < end; a += page) {
            const size_t i = (a - r.first) / page;
            if (res.committed[i]) res.stale[i] = true;
        }
        l.staleBytes += committedBytes;
    } else {
        void* at = reinterpret_cast<void*>(begin);
        madvise(at, end - begin, MADV_DONTNEED);
        mprotect(at, end - begin, PROT_NONE);
        res.accessChanged = true;
        dropStale(l, r, begin, end);
    }
    markPages(l, r, begin, end, false);
}

void* reserve(Layer& l, uintptr_t address, SIZE_T size, DWORD type, DWORD protect) {
    const uintptr_t page = pageSize();
    uintptr_t base = 0;
    uintptr_t length = 0;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    bool spare = false;
    if (address) {
        dropSpares(l);
        base = roundDown(address, kGranularity);
        length = roundUp(address + size, page) - base;
        void* got = mmap(reinterpret_cast<void*>(base), length, PROT_NONE, flags | MAP_FIXED_NOREPLACE, -1, 0);
        if (got == MAP_FAILED) {
            SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_ADDRESS);
            record(l, vm_testing::Op::Reserve, base, length, false);
            return nullptr;
        }
        if (reinterpret_cast<uintptr_t>(got) != base) {  // a kernel that took the address as a hint
            munmap(got, length);
            SetLastError(ERROR_INVALID_ADDRESS);
            record(l, vm_testing::Op::Reserve, base, length, false);
            return nullptr;
        }
    } else if (length = roundUp(size, page);
               (type & MEM_COMMIT) && protect == PAGE_READWRITE &&
               (base = takeSpare(l, length, !(type & MEM_ANY_CONTENTS))) != 0) {
        // A spare region of the same length, already aligned and read/write.
        spare = true;
    } else {
        // Over-reserve by the granularity, then cut to an aligned start.
        void* got = mmap(nullptr, length + kGranularity, PROT_NONE, flags, -1, 0);
        if (got == MAP_FAILED) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            record(l, vm_testing::Op::Reserve, 0, length, false);
            return nullptr;
        }
        const uintptr_t raw = reinterpret_cast<uintptr_t>(got);
        base = roundUp(raw, kGranularity);
        if (base > raw) munmap(got, base - raw);
        const uintptr_t tail = raw + length + kGranularity - (base + length);
        if (tail) munmap(reinterpret_cast<void*>(base + length), tail);
    }
    auto& r = *l.reservations
                   .emplace(base, Reservation{length, std::vector<bool>(length / page, false),
                                              !address && (type & MEM_COMMIT) && protect == PAGE_READWRITE, 0,
                                              false, false, {}})
                   .first;
    l.reservedBytes += length;
    record(l, vm_testing::Op::Reserve, base, length, true);
    if (type & MEM_COMMIT) {
        if (protect != PAGE_READWRITE) r.second.committedNoAccess = true;
        if (!spare) mprotect(reinterpret_cast<void*>(base), length, protection(protect));
        markPages(l, r, base, base + length, true);
        record(l, vm_testing::Op::Commit, base, length, true);
    }
    return reinterpret_cast<void*>(base);
}

}  // namespace

void* VirtualAlloc(void* address, SIZE_T size, DWORD allocationType, DWORD protect) {
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const bool reserving = (allocationType & MEM_RESERVE) || !address;
    if (size == 0 || !(allocationType & (MEM_RESERVE | MEM_COMMIT)) || a >= kUserLimit || size >= kUserLimit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (l.failUntilRelease || l.failCount > 0) {
        if (l.failCount > 0) --l.failCount;
        SetLastError(l.failError);
        record(l, reserving ? vm_testing::Op::Reserve : vm_testing::Op::Commit, a, size, false);
        return nullptr;
    }
    if (reserving) return reserve(l, a, size, allocationType, protect);

    // Commit inside an existing reservation.
    const uintptr_t page = pageSize();
    const uintptr_t begin = roundDown(a, page);
    const uintptr_t end = roundUp(a + size, page);
    auto* r = findReservation(l, begin, end);
    if (!r) {
        SetLastError(ERROR_INVALID_ADDRESS);
        record(l, vm_testing::Op::Commit, begin, end - begin, false);
        return nullptr;
    }
    // The heap commits the pages it trimmed and takes them again all the
    // time: pages that are read/write already need no system call.
    const bool readWrite = protect == PAGE_READWRITE;
    if (!(readWrite && allReadWrite(*r, begin, end)) &&
        mprotect(reinterpret_cast<void*>(begin), end - begin, protection(protect)) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        record(l, vm_testing::Op::Commit, begin, end - begin, false);
        return nullptr;
    }
    if (!readWrite) r->second.accessChanged = r->second.committedNoAccess = true;
    reuseStale(l, *r, begin, end, !(allocationType & MEM_ANY_CONTENTS), protect == PAGE_READWRITE);
    markPages(l, *r, begin, end, true);
    record(l, vm_testing::Op::Commit, begin, end - begin, true);
    return reinterpret_cast<void*>(begin);
}

BOOL VirtualFree(void* address, SIZE_T size, DWORD freeType) {
    Layer& l = layer();
    std::lock_guard<std::mutex> lock(l.mutex);
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t page = pageSize();
    if (freeType == MEM_RELEASE) {
        auto it = l.reservations.find(a);
        if (size != 0 || it == l.reservations.end()) {
            SetLastError(size != 0 ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ADDRESS);
            record(l, vm_testing::Op::Release, a, size, false);
            return FALSE;
        }
        const size_t length = it->second.size;
        dropStale(l, *it, a, a + length);
        const bool kept = keepSpare(l, a, it->second);
        markPages(l, *it, a, a + length, false);
        if (!kept) munmap(address, length);
        l.reservedBytes -= length;
        l.reservations.erase(it);
        l.failUntilRelease = false;
        record(l, vm_testing::Op::Release, a, length, true);
        return TRUE;
    }
    if (freeType == MEM_DECOMMIT) {
        uintptr_t begin = roundDown(a, page);
        uintptr_t end = roundUp(a + size, page);
        std::pair<const uintptr_t, Reservation>* r = nullptr;
        if (size == 0) {  // the whole reservation starting at address
            auto it = l.reservations.find(a);
            if (it != l.reservations.end()) {
                r = &*it;
                end = a + it->second.size;
            }
        } else {
            r = findReservation(l, begin, end);
        }
        if (!r) {
            SetLastError(ERROR_INVALID_ADDRESS);
            record(l, vm_testing::Op::Decommit, begin, end - begin, false);
            return FALSE;
        }
        decommit(l, *r, begin, end);
        record(l, vm_testing::Op::Decommit, begin, end - begin, true);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

namespace {

// Looks the page up in the process's own mappings: fills the answer for a
// foreign mapping or a free range.
void queryProcessMaps(uintptr_t page, MEMORY_BASIC_INFORMATION* info) {
    uintptr_t freeEnd = kUserLimit;
    bool mapped = false;
    uintptr_t mappingStart = 0;
    uintptr_t mappingEnd = 0;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long start = 0;
            unsigned long end = 0;
            if (std::sscanf(line, "%lx-%lx", &start, &end) != 2) continue;
            if (page >= start && page < end) {
                mapped = true;
                mappingStart = start;
                mappingEnd = end;
                break;
            }
            if (start > page && start < freeEnd) freeEnd = start;
        }
        std::fclose(maps);
    }
    info->BaseAddress = reinterpret_cast<void*>(page);
    if (mapped) {
        info->AllocationBase = reinterpret_cast<void*>(mappingStart);
        info->AllocationProtect = PAGE_READWRITE;
        info->RegionSize = mappingEnd - page;
        info->State = MEM_COMMIT;
        info->Protect = PAGE_READWRITE;
        info->Type = MEM_PRIVATE;
    } else {
        info->AllocationBase = nullptr;
        info->AllocationProtect = 0;
        info->RegionSize = freeEnd - page;
        info->State = MEM_FREE;
        info->Protect = PAGE_NOACCESS;
        info->Type = 0;
    }
}

}  // namespace

SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* buffer, SIZE_T length) {
    const uintptr_t page = roundDown(reinterpret_cast<uintptr_t>(address), pageSize());
    if (!buffer || length < sizeof(MEMORY_BASIC_INFORMATION) || page >= kUserLimit) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Layer& l = layer();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        if (auto* r = findReservation(l, page, page + 1)) {
            const uintptr_t step = pageSize();
            const size_t first = (page - r->first) / step;
            const bool committed = r->second.committed[first];
            size_t last = first;
            while (last < r->second.committed.size() && r->second.committed[last] == committed) ++last;
            buffer->BaseAddress = reinterpret_cast<void*>(page);
            buffer->AllocationBase = reinterpret_cast<void*>(r->first);
            buffer->AllocationProtect = PAGE_NOACCESS;
            buffer->RegionSize = (last - first) * step;
            buffer->State = committed ? MEM_COMMIT : MEM_RESERVE;
            buffer->Protect = committed ? PAGE_READWRITE : PAGE_NOACCESS;
            buffer->Type = MEM_PRIVATE;
            return sizeof(MEMORY_BASIC_INFORMATION);
        }
        dropSpares(l);
    }
    queryProcessMaps(page, buffer);
    return sizeof(MEMORY_BASIC_INFORMATION);
}

// ---- Test side ------------------------------------------------------------------

namespace vm_testing {

void StartRecording() {
    std::lock_guard<std::mutex> lock(layer().mutex);
    layer().recording = true;
}
void StopRecording() {
    std::lock_guard<std::mutex> lock(layer().mutex);
    layer().recording = false;
}
std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(layer().mutex);
    return layer().events;
}
void ClearEvents() {
    std::lock_guard<std::mutex> lock(layer().mutex);
    layer().events.clear();
}
void FailNextAllocs(int count, DWORD error) {
    std::lock_guard<std::mutex> lock(layer().mutex);
    layer().failCount = count;
    layer().failError = error;
}
void FailAllocsUntilRelease(DWORD error) {
    std::lock_guard<std::mutex> lock(layer().mutex);
    layer().failUntilRelease = true;
    layer().failError = error;
}
void ClearFailures() {
    std::lock_guard<std::mutex> lock(layer().mutex);
    layer().failCount = 0;
    layer().failUntilRelease = false;
}
size_t CommittedBytes() {
    std::lock_guard<std::mutex> lock(layer().mutex);
    return layer().committedBytes;
}
size_t ReservedBytes() {
    std::lock_guard<std::mutex> lock(layer().mutex);
    return layer().reservedBytes;
}

}  // namespace vm_testing
