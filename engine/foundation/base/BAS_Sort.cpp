#include "engine/foundation/base/detail/BAS_Sort.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"

namespace {

constexpr size_t k_StackWorkArea = 4096;

// A work area of a given size: on the caller's stack buffer when it fits,
// else from the run-time heap (a failure there ends the program in order).
class WorkArea {
public:
    WorkArea(unsigned char* stackBuffer, size_t size) : m_p(stackBuffer) {
        if (size > k_StackWorkArea) {
            m_heap = static_cast<unsigned char*>(std::malloc(size));
            if (!m_heap) DBG_fn_vFatal("BAS: out of memory for a sort work area of %zu bytes", size);
            m_p = m_heap;
        }
    }
    ~WorkArea() { std::free(m_heap); }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    unsigned char* get() const { return m_p; }

private:
    unsigned char* m_p;
    unsigned char* m_heap = nullptr;
};

// One counting pass on the key byte at `shift`: records move, in input order,
// from src to the next free position of their byte value in dst. Sizes 2, 4
// and 8 are copied as whole values.
template <size_t Size>
void RadixPassFixed(const unsigned char* src, unsigned char* dst, uint32_t count, unsigned shift,
                    BAS_tdpfn_SortKey pfnKey) {
    uint32_t position[256] = {};
    for (uint32_t i = 0; i < count; ++i) ++position[(pfnKey(src + size_t(i) * Size) >> shift) & 0xFFu];
    uint32_t sum = 0;
    for (uint32_t& p : position) {
        const uint32_t n = p;
        p = sum;
        sum += n;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* record = src + size_t(i) * Size;
        const uint32_t slot = position[(pfnKey(record) >> shift) & 0xFFu]++;
        std::memcpy(dst + size_t(slot) * Size, record, Size);
    }
}

void RadixPassBytes(const unsigned char* src, unsigned char* dst, uint32_t count, size_t size, unsigned shift,
                    BAS_tdpfn_SortKey pfnKey) {
    uint32_t position[256] = {};
    for (uint32_t i = 0; i < count; ++i) ++position[(pfnKey(src + i * size) >> shift) & 0xFFu];
    uint32_t sum = 0;
    for (uint32_t& p : position) {
        const uint32_t n = p;
        p = sum;
        sum += n;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* record = src + i * size;
        const uint32_t slot = position[(pfnKey(record) >> shift) & 0xFFu]++;
        std::memcpy(dst + slot * size, record, size);
    }
}

void RadixPass(const unsigned char* src, unsigned char* dst, uint32_t count, size_t size, unsigned shift,
               BAS_tdpfn_SortKey pfnKey) {
    switch (size) {
        case 2: RadixPassFixed<2>(src, dst, count, shift, pfnKey); break;
        case 4: RadixPassFixed<4>(src, dst, count, shift, pfnKey); break;
        case 8: RadixPassFixed<8>(src, dst, count, shift, pfnKey); break;
        default: RadixPassBytes(src, dst, count, size, shift, pfnKey); break;
    }
}

// Runs `passes` byte passes (1, 2 or 4) from the lowest key byte up; the
// records end in the caller's buffer.
void RadixSortPasses(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey,
                     unsigned passes) {
    if (ulCount < 2 || ulRecordSize == 0) return;
    const size_t bytes = size_t(ulCount) * ulRecordSize;
    alignas(16) unsigned char stackBuffer[k_StackWorkArea];
    WorkArea work(stackBuffer, bytes);
    unsigned char* records = static_cast<unsigned char*>(pvRecords);
    unsigned char* buffers[2] = {records, work.get()};
    for (unsigned pass = 0; pass < passes; ++pass)
        RadixPass(buffers[pass & 1], buffers[(pass & 1) ^ 1], ulCount, ulRecordSize, pass * 8, pfnKey);
    // An odd number of passes leaves the result in the work area.
    if (passes & 1) std::memcpy(records, work.get(), bytes);
}

}  // namespace

void BAS_fn_vSort(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey) {
    if (ulCount < 2) return;
    if (ulCount > BAS_k_SortSmallMax)
        BAS_fn_vRadixSort(pvRecords, ulCount, ulRecordSize, pfnKey);
    else
        BAS_fn_vSortSmall(pvRecords, ulRecordSize, ulCount, pfnKey);
}

void BAS_fn_vSortSmall(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey) {
    if (ulCount < 2 || ulRecordSize == 0) return;
    struct Pair {
        uint32_t key;
        uint32_t index;
    };
    unsigned char* records = static_cast<unsigned char*>(pvRecords);
    const size_t size = ulRecordSize;

    // The pair table is small for the counts this sort is meant for; a caller
    // passing more still gets a correct (slow) sort rather than a stack overflow.
    alignas(16) unsigned char pairBuffer[k_StackWorkArea];
    WorkArea pairArea(pairBuffer, size_t(ulCount) * sizeof(Pair));
    Pair* pairs = reinterpret_cast<Pair*>(pairArea.get());
    for (uint32_t i = 0; i < ulCount; ++i) pairs[i] = Pair{pfnKey(records + i * size), i};

    // Exchange sort: every later pair with a smaller key swaps with position i.
    for (uint32_t i = 0; i + 1 < ulCount; ++i)
        for (uint32_t j = i + 1; j < ulCount; ++j)
            if (pairs[j].key < pairs[i].key) {
                const Pair t = pairs[i];
                pairs[i] = pairs[j];
                pairs[j] = t;
            }

    // Large records would not fit a stack work area; they take the heap.
    alignas(16) unsigned char stackBuffer[k_StackWorkArea];
    WorkArea work(stackBuffer, size_t(ulCount) * size);
    unsigned char* out = work.get();
    for (uint32_t i = 0; i < ulCount; ++i) std::memcpy(out + i * size, records + pairs[i].index * size, size);
    std::memcpy(records, out, size_t(ulCount) * size);
}

void BAS_fn_vRadixSort(void* pvRecords, uint32_t ulCount, uint32_t ulRecordSize, BAS_tdpfn_SortKey pfnKey) {
    RadixSortPasses(pvRecords, ulRecordSize, ulCount, pfnKey, 4);
}

void BAS_fn_vRadixSortKey8(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey) {
    RadixSortPasses(pvRecords, ulRecordSize, ulCount, pfnKey, 1);
}

void BAS_fn_vRadixSortKey16(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey) {
    RadixSortPasses(pvRecords, ulRecordSize, ulCount, pfnKey, 2);
}

void BAS_fn_vRadixSortKey32(void* pvRecords, uint32_t ulRecordSize, uint32_t ulCount, BAS_tdpfn_SortKey pfnKey) {
    RadixSortPasses(pvRecords, ulRecordSize, ulCount, pfnKey, 4);
}
