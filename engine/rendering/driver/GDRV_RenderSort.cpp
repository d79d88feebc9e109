/*
 * Orders records and render queue entries by 32-bit keys, and holds smaller helpers for paired
 * pointer arrays, box visibility, matrix inversion and four-lane comparisons. Float distances
 * become keys through their bit patterns, which rise with the value as long as it is not negative.
 * Pointer arrays go through one radix sort with a choice of key function and a shared scratch
 * array, so two such sorts must not overlap. Queue entries are sorted by the key stored in them,
 * and GDRV_fn_vSortQueueEntries picks the method by their number.
 */
#include "engine/rendering/driver/detail/GDRV_RenderSort.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/rendering/driver/detail/GDRV_Driver.h"
#include "engine/rendering/driver/detail/GDRV_RendererContext.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

BAS_st_Array<void*> GDRV_g_stRadixScratch = {};

void GDRV_fn_vFreeRadixScratch() { BAS_fn_vFreeArray(&GDRV_g_stRadixScratch); }

// ---- Keys -------------------------------------------------------------------------------------------

uint32_t GDRV_fn_ulPlainSortKey(const void* pvRecord) {
    // The raw four bytes are compared as unsigned, so a float stored there sorts in order only
    // while it is not negative.
    uint32_t key;
    std::memcpy(&key, static_cast<const uint8_t*>(pvRecord) + GDRV_C_SortKeyOffset, 4);
    return key;
}

uint32_t GDRV_fn_ulInverseSortKey(const void* pvRecord) {
    float x;
    std::memcpy(&x, static_cast<const uint8_t*>(pvRecord) + GDRV_C_SortKeyOffset, 4);
    // Larger distances sort first among positive ones; 0 and below last.
    const float value = x > 0.0f ? 1.0f / x : 3.4028235e38f;
    // x = 4 gives 0.25 (0x3E800000) and x = 2 gives 0.5 (0x3F000000), so the larger distance has
    // the smaller key.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

uint32_t GDRV_fn_ulIndirectSortKey(const void* pvRecord) {
    const auto* record = static_cast<const GDRV_st_IndirectSortRecord*>(pvRecord);
    const GDRV_st_SortKeyObject* object = record->m_pstKeyObject;
    // Records without a usable key get 0 and so come first in the ascending order.
    if (!object || object->m_ucKeySelector == 0 || !object->m_pulKey) return 0;
    return *object->m_pulKey;
}

// ---- Radix sorts ------------------------------------------------------------------------------------

namespace {

// The key functions only read the records, so each key is computed once and
// carried beside its pointer through the passes: the order is the one the
// four stable byte passes give when they compute the key at every step. A
// pass whose byte is the same for every element would leave the order as it
// is, so it is skipped. The keys live in the scratch array's capacity past
// its count, where its relocation does not take them for pointers.
template <uint32_t (*Key)(const void*)>
void sort_vRadix(BAS_st_Array<void*>* array) {
    const uint32_t count = BAS_fn_ulGetCount(array);
    if (count < 2) return;
    // The second half of the room holds both key runs, which fits because a pointer is twice as
    // wide as a key: count slots of 8 bytes take 2 * count keys of 4.
    BAS_fn_vReserveAtLeast(&GDRV_g_stRadixScratch, 2 * count);
    BAS_fn_vSetCount(&GDRV_g_stRadixScratch, count);
    void** scratch = BAS_fn_pGetData(&GDRV_g_stRadixScratch);
    uint32_t* keys = reinterpret_cast<uint32_t*>(scratch + count);  // two runs of count keys
    void** data = BAS_fn_pGetData(array);

    // All four histograms come from one reading, since the passes change the order of the keys and
    // not how often a byte value occurs.
    uint32_t starts[4][256] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = Key(data[i]);
        keys[i] = key;
        ++starts[0][key & 0xFF];
        ++starts[1][(key >> 8) & 0xFF];
        ++starts[2][(key >> 16) & 0xFF];
        ++starts[3][key >> 24];
    }

    void** src = data;
    void** dst = scratch;
    uint32_t* srcKeys = keys;
    uint32_t* dstKeys = keys + count;
    for (uint32_t pass = 0; pass < 4; ++pass) {
        uint32_t* bucket = starts[pass];
        const uint32_t shift = 8 * pass;
        if (bucket[(srcKeys[0] >> shift) & 0xFF] == count) continue;
        // Counts turn into start positions: 2, 0, 3 become 0, 2, 2.
        uint32_t running = 0;
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t n = bucket[b];
            bucket[b] = running;
            running += n;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // Going forward and raising the start after each use keeps equal bytes in their
            // earlier order, which the later passes depend on.
            const uint32_t at = bucket[(srcKeys[i] >> shift) & 0xFF]++;
            dst[at] = src[i];
            dstKeys[at] = srcKeys[i];
        }
        std::swap(src, dst);
        std::swap(srcKeys, dstKeys);
    }
    // After an odd number of passes that were not skipped, the result lies in the scratch array
    // and has to go back.
    if (src != data) std::memcpy(static_cast<void*>(data), src, size_t(count) * sizeof(void*));
}

}  // namespace

void GDRV_fn_vRadixSortArray(BAS_st_Array<void*>* pstArray) { sort_vRadix<GDRV_fn_ulPlainSortKey>(pstArray); }
void GDRV_fn_vRadixSortByInverse(BAS_st_Array<void*>* pstArray) { sort_vRadix<GDRV_fn_ulInverseSortKey>(pstArray); }
void GDRV_fn_vRadixSortByIndirectKey(BAS_st_Array<void*>* pstArray) {
    sort_vRadix<GDRV_fn_ulIndirectSortKey>(pstArray);
}

// ---- Render queues ---------------------------------------------------------------------------------

namespace {

// Farther things give a smaller difference, and so a smaller key that sorts first. Beyond fFar the
// difference is negative and the sign bit puts the key after the positive ones.
uint32_t queue_ulBits(float fFar, float fMaxDistance) {
    const float value = fFar - fMaxDistance;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

// The layout is the top byte of the float, four bits of priority, then bits 4 to 23 of the float.
// Priority therefore decides among entries whose top byte is equal, a span of up to a factor of
// four in the difference. Priorities 8 to 15 give 0 to 7, and 0 to 7 give 8 to 15. A difference of
// 100 (0x42C80000) with priority 10 gives 0x422C8000.
uint32_t GDRV_fn_ulElementQueueKey(float fFar, float fMaxDistance, uint8_t ucPriority) {
    const uint32_t b = queue_ulBits(fFar, fMaxDistance);
    return (b & 0xFF000000u) | ((uint32_t(ucPriority - 8) & 15u) << 20) | ((b >> 4) & 0xFFFFFu);
}

// Bit 23 is always set and bits 20 to 22 stay clear, which equals a priority field of 8 in
// GDRV_fn_ulElementQueueKey: elements of priority 8 to 15 with the same top byte sort before the
// effect. The low five bits hold the component index, modulo 32. A difference of 100 with
// component 3 gives 0x428C8003.
uint32_t GDRV_fn_ulEffectQueueKey(float fFar, float fMaxDistance, uint32_t ulComponentIndex) {
    const uint32_t b = queue_ulBits(fFar, fMaxDistance);
    return (b & 0xFF800000u) | (((b & 0xFFFE00u) | 0x08000000u) >> 4) | (ulComponentIndex & 31u);
}

void GDRV_fn_vSortQueueEntries(GDRV_st_RenderQueueEntry* pstEntries, uint32_t ulCount) {
    if (ulCount < 2) return;
    if (ulCount <= GDRV_C_ExchangeSortMax)
        GDRV_fn_vExchangeSortQueue(pstEntries, ulCount);
    else
        GDRV_fn_vRadixSortQueue(pstEntries, ulCount);
}

// Equal keys may change their order: 2a, 2b, 1 ends as 1, 2b, 2a, as the trade moves 2a behind 2b.
void GDRV_fn_vExchangeSortQueue(GDRV_st_RenderQueueEntry* pstEntries, uint32_t ulCount) {
    // Its work areas hold 59 entries: longer queues go to the radix sort.
    if (ulCount > GDRV_C_ExchangeSortMax) {
        GDRV_fn_vRadixSortQueue(pstEntries, ulCount);
        return;
    }
    if (ulCount < 2) return;
    // The {key, position} pairs, keys and positions in two arrays. Position
    // i holds the smallest key seen so far in registers and trades it with
    // every later pair whose key is smaller, which leaves the same pairs in
    // the same places as exchanging in memory. Trades are rare once the
    // first few keys are passed: the test is written as a branch, so that the
    // scan does not wait on each comparison.
    uint32_t keys[GDRV_C_ExchangeSortMax];
    // A byte is enough for a position as long as GDRV_C_ExchangeSortMax is at most 256.
    uint8_t positions[GDRV_C_ExchangeSortMax];
    for (uint32_t i = 0; i < ulCount; ++i) {
        keys[i] = pstEntries[i].m_ulSortKey;
        positions[i] = uint8_t(i);
    }
    for (uint32_t i = 0; i + 1 < ulCount; ++i) {
        uint32_t key = keys[i];
        uint8_t position = positions[i];
        for (uint32_t j = i + 1; j < ulCount; ++j) {
            if (__builtin_expect(keys[j] < key, 0)) {
                const uint32_t k = keys[j];
                const uint8_t p = positions[j];
                keys[j] = key;
                positions[j] = position;
                key = k;
                position = p;
            }
        }
        keys[i] = key;
        positions[i] = position;
    }
    // Gathered in a copy, because writing in place would overwrite entries that a later position
    // still refers to.
    GDRV_st_RenderQueueEntry sorted[GDRV_C_ExchangeSortMax];
    for (uint32_t i = 0; i < ulCount; ++i) sorted[i] = pstEntries[positions[i]];
    std::memcpy(static_cast<void*>(pstEntries), sorted, size_t(ulCount) * sizeof(GDRV_st_RenderQueueEntry));
}

void GDRV_fn_vRadixSortQueue(GDRV_st_RenderQueueEntry* pstEntries, uint32_t ulCount) {
    if (ulCount < 2) return;
    GDRV_st_RenderQueueEntry onStack[GDRV_C_QueueStackEntries];
    GDRV_st_RenderQueueEntry* block = onStack;
    if (ulCount > GDRV_C_QueueStackEntries) {
        block = static_cast<GDRV_st_RenderQueueEntry*>(std::malloc(size_t(ulCount) * sizeof(GDRV_st_RenderQueueEntry)));
        if (!block) DBG_fn_vFatal("Out of memory: %u render queue entries to sort", ulCount);
    }
    auto key = [](const GDRV_st_RenderQueueEntry& entry) { return entry.m_ulSortKey; };
    // Four passes, lowest byte first, go back and forth between the two blocks; their even number
    // leaves the result in pstEntries.
    GDRV_fn_vRadixPass(0, ulCount, pstEntries, block, key);
    GDRV_fn_vRadixPass(8, ulCount, block, pstEntries, key);
    GDRV_fn_vRadixPass(16, ulCount, pstEntries, block, key);
    GDRV_fn_vRadixPass(24, ulCount, block, pstEntries, key);
    if (block != onStack) std::free(block);
}

// The sort key is not set here, so it has to be filled in before the queue is sorted.
void GDRV_fn_vPushEffectEntry(GDRV_st_RenderQueue* pstQueue, void* pvEffectSet, void* pvComponent) {
    GDRV_st_RenderQueueEntry entry{};
    entry.m_pvOwner = pvEffectSet;
    entry.m_pvComponent = pvComponent;
    entry.m_ucKind = GDRV_k_QueueEffectEntry;
    BAS_fn_ulPushValue(pstQueue, &entry);
}

void GDRV_fn_vRelocateQueue(GDRV_st_RenderQueue* pstQueue) {
    BAS_fn_vRelocateArrayData(pstQueue);
    GDRV_st_RenderQueueEntry* entries = BAS_fn_pGetData(pstQueue);
    // The entry block's done-mark: a second step in the same compaction
    // leaves the translated entries alone.
    if (!entries || !MEM_fn_bShouldFollow(entries) || !MEM_fn_bBeginRelocation(entries)) return;
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pstQueue); ++i) {
        MEM_fn_vRelocatePointer(&entries[i].m_pvOwner);
        // The component field is followed as a pointer for effect entries alone; other kinds keep
        // its value as it is.
        if (entries[i].m_ucKind == GDRV_k_QueueEffectEntry) MEM_fn_vRelocatePointer(&entries[i].m_pvComponent);
    }
}

// ---- Effect sort key --------------------------------------------------------------------------------

float GDRV_fn_fDistanceToCameraSq(const float* pfPoint) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    if (!context) return 0.0f;
    float d = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float delta = pfPoint[i] - context->m_afCameraPosition[i];
        d += delta * delta;
    }
    return d;
}

uint32_t GDRV_fn_ulEffectSortKey(float fDistanceSq, uint32_t ulComponentIndex) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRenderer;
    const float coefficient = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef : 1.0f;
    const float r = (context ? context->m_fViewRange : 0.0f) * coefficient;
    // A range of 100 and a squared distance of 3600 give 6400 (0x45C80000), and component 3 makes
    // the key 0x45C80003. The index replaces the lowest five bits, so it decides only between
    // distances that are nearly the same.
    const float value = r * r - fDistanceSq;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return (bits & ~0x1Fu) | (ulComponentIndex & 0x1Fu);
}

// ---- Paired arrays ----------------------------------------------------------------------------------

void GDRV_fn_vDropLeadingEntries(GDRV_st_PairedArrays* pstArrays, uint32_t ulCount) {
    for (BAS_st_Array<void*>* a : {&pstArrays->m_stFirst, &pstArrays->m_stSecond}) {
        const uint32_t count = BAS_fn_ulGetCount(a);
        // Each array is cut by its own length, so a count past the end empties it.
        const uint32_t drop = ulCount < count ? ulCount : count;
        if (drop && count > drop) BAS_fn_vMoveElements(a, 0, drop, count - drop);
        const uint32_t remaining = (count - drop) & 0xFFFFu;
        BAS_fn_vReserveAtLeast(a, remaining);
        a->m_ulCount = remaining;
    }
}

void GDRV_fn_vPushPair(GDRV_st_PairedArrays* pstArrays, void* pvFirst, const uint8_t* pucFlags, void* pvSecond) {
    // Flag bits 0x18 blank the first pointer but a null is still pushed, so that both arrays keep
    // the same indices.
    void* first = pucFlags && (*pucFlags & 0x18) ? nullptr : pvFirst;
    BAS_fn_ulPushValue(&pstArrays->m_stFirst, &first);
    BAS_fn_ulPushValue(&pstArrays->m_stSecond, &pvSecond);
}

void GDRV_fn_vReleasePairedArrays(GDRV_st_PairedArrays* pstArrays) {
    BAS_fn_vFreeArray(&pstArrays->m_stFirst);
    BAS_fn_vFreeArray(&pstArrays->m_stSecond);
}

void GDRV_fn_vRelocatePointerArray(BAS_st_Array<void*>* pstArray) {
    BAS_fn_vRelocateArrayData(pstArray);
    void** data = BAS_fn_pGetData(pstArray);
    for (uint32_t i = 0; i < BAS_fn_ulGetCount(pstArray); ++i) MEM_fn_vRelocatePointer(&data[i]);
}

// ---- Screen tests ----------------------------------------------------------------------------------------

bool GDRV_fn_bBoxOnScreen(const float* pfProjection, const float* pfBox) {
    const float* m = pfProjection;
    float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    // Every corner: two opposite ones do not bound the projected box.
    for (int corner = 0; corner < 8; ++corner) {
        // Bit 0 of corner picks x, bit 1 y and bit 2 z, from the minimum in pfBox[0..2] or the
        // maximum in pfBox[3..5]: corner 5 is maximum x, minimum y, maximum z.
        const float p[4] = {pfBox[(corner & 1) ? 3 : 0], pfBox[(corner & 2) ? 4 : 1], pfBox[(corner & 4) ? 5 : 2], 1.0f};
        float out[4];
        for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
        for (int c = 0; c < 3; ++c) {
            const float v = out[c] / out[3];
            if (v < lo[c]) lo[c] = v;
            if (v > hi[c]) hi[c] = v;
        }
    }
    // The ranges are -1 to 1 for x and y and 0 to 1 for z. Testing bounds can accept a box whose
    // projected shape misses the screen near a corner.
    return lo[0] <= 1.0f && lo[1] <= 1.0f && lo[2] <= 1.0f && hi[0] >= -1.0f && hi[1] >= -1.0f && hi[2] >= 0.0f;
}

// Each inv entry is a cofactor, stored transposed. The results gather in a local array, so pfOut
// may be the same matrix as pfMatrix.
void GDRV_fn_vInvertMatrixFull(const float* pfMatrix, float* pfOut) {
    const float* a = pfMatrix;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    float* out = pfOut;
    if (std::fabs(det) < 1.0000002e-39f) {
        for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return;
    }
    // A determinant within 1e-6 of 1, as for a rotation with translation, needs no division.
    const bool divide = std::fabs(det - 1.0f) > 1e-6f;
    for (int i = 0; i < 16; ++i) out[i] = divide ? inv[i] / det : inv[i];
}

// ---- Four-lane comparisons -----------------------------------------------------------------------------

bool GDRV_fn_bXYZNotAbove(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    return a.v[0] <= b.v[0] && a.v[1] <= b.v[1] && a.v[2] <= b.v[2];
}
bool GDRV_fn_bAllLanesEqual(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
}
bool GDRV_fn_bAllLanesNotAbove(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    return GDRV_fn_ulLanesNotAboveMask(a, b) == 0xF;
}
// Lane i sets bit i: a = (1, 5, 2, 0) against b = (3, 3, 3, 3) gives 0xD. A NaN in either lane
// leaves its bit clear.
uint32_t GDRV_fn_ulLanesNotAboveMask(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (a.v[i] <= b.v[i]) mask |= 1u << i;
    return mask;
}
GDRV_st_Lanes GDRV_fn_stSplat(float f) { return {{f, f, f, f}}; }
