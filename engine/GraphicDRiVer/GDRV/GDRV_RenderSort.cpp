/*
 * Orders and culls what the renderer draws: radix sorts of pointer arrays with their keys, paired
 * arrays, a screen test, a matrix inverse and four-lane comparisons. A sort reads a 32-bit key
 * from each record through a key function fixed at compile time and moves just the pointers, going
 * back and forth between the array and one global scratch array. Because that scratch is shared,
 * two sorts must not overlap in time. The distance and effect keys take the camera position and
 * view range from the renderer context, with 0 standing in when there is none.
 */
#include "engine/GraphicDRiVer/GDRV/GDRV_RenderSort.h"

#include <cmath>
#include <cstring>

#include "engine/GraphicDRiVer/GDRV/GDRV_Driver.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_RendererContext.h"
#include "engine/MEMory/MEM.h"

// Keeps its block between sorts until GDRV_fn_vFreeRadixScratch, so a later sort of no greater
// size can reuse it.
BAS_st_Array<void*> GDRV_g_stRadixScratch = {};

void GDRV_fn_vFreeRadixScratch() { BAS_fn_vFreeArray(&GDRV_g_stRadixScratch); }

// ---- Keys -------------------------------------------------------------------------------------------

uint32_t GDRV_fn_ulPlainSortKey(const void* pvRecord) {
    uint32_t key;
    // The raw bits serve as an unsigned number; memcpy reads them without assuming a type for the
    // record.
    std::memcpy(&key, static_cast<const uint8_t*>(pvRecord) + GDRV_C_SortKeyOffset, 4);
    return key;
}

uint32_t GDRV_fn_ulInverseSortKey(const void* pvRecord) {
    float x;
    std::memcpy(&x, static_cast<const uint8_t*>(pvRecord) + GDRV_C_SortKeyOffset, 4);
    // Larger distances sort first among positive ones; 0 and below last.
    const float value = x > 0.0f ? 1.0f / x : 3.4028235e38f;
    // For positive floats the bit pattern rises with the value, so the bits can serve as the key:
    // x = 4 gives 0.25 (0x3E800000) and sorts before x = 2 with 0.5 (0x3F000000).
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

template <uint32_t (*Key)(const void*)>
void sort_vPass(void* const* src, void** dst, uint32_t count, uint32_t shift) {
    // One counting pass over a single byte of the key. Equal bytes keep their order, and the later
    // passes depend on that to preserve what the lower bytes have settled.
    uint32_t counters[256] = {};
    for (uint32_t i = 0; i < count; ++i) ++counters[(Key(src[i]) >> shift) & 0xFF];
    uint32_t running = 0;
    // Turns the counts into start positions: counts 2, 0, 3 become 0, 2, 2.
    for (uint32_t& c : counters) {
        const uint32_t n = c;
        c = running;
        running += n;
    }
    for (uint32_t i = 0; i < count; ++i) dst[counters[(Key(src[i]) >> shift) & 0xFF]++] = src[i];
}

template <uint32_t (*Key)(const void*)>
void sort_vRadix(BAS_st_Array<void*>* array) {
    const uint32_t count = BAS_fn_ulGetCount(array);
    if (count < 2) return;
    BAS_fn_vReserveAtLeast(&GDRV_g_stRadixScratch, count);
    BAS_fn_vSetCount(&GDRV_g_stRadixScratch, count);
    void** scratch = BAS_fn_pGetData(&GDRV_g_stRadixScratch);
    std::memset(static_cast<void*>(scratch), 0, size_t(count) * sizeof(void*));
    void** data = BAS_fn_pGetData(array);
    // The lowest byte goes first. The number of passes is even, so the result ends in the caller's
    // array and needs no copy back. The key is read twice per record in each pass and must not
    // change during the sort.
    sort_vPass<Key>(data, scratch, count, 0);
    sort_vPass<Key>(scratch, data, count, 8);
    sort_vPass<Key>(data, scratch, count, 16);
    sort_vPass<Key>(scratch, data, count, 24);
}

}  // namespace

void GDRV_fn_vRadixSortArray(BAS_st_Array<void*>* pstArray) { sort_vRadix<GDRV_fn_ulPlainSortKey>(pstArray); }
void GDRV_fn_vRadixSortByInverse(BAS_st_Array<void*>* pstArray) { sort_vRadix<GDRV_fn_ulInverseSortKey>(pstArray); }
void GDRV_fn_vRadixSortByIndirectKey(BAS_st_Array<void*>* pstArray) {
    sort_vRadix<GDRV_fn_ulIndirectSortKey>(pstArray);
}

// ---- Effect sort key --------------------------------------------------------------------------------

float GDRV_fn_fDistanceToCameraSq(const float* pfPoint) {
    // The square is enough for ordering and is the form that GDRV_fn_ulEffectSortKey takes.
    const GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    if (!context) return 0.0f;
    float d = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float delta = pfPoint[i] - context->m_afCameraPosition[i];
        d += delta * delta;
    }
    return d;
}

// Within the range r, a farther effect gives a smaller value and so a smaller key, which puts it
// earlier in an ascending sort. With r = 100, squared distances of 3600 and 2500 give 6400 and
// 7500, so the farther one leads.
uint32_t GDRV_fn_ulEffectSortKey(float fDistanceSq, uint32_t ulComponentIndex) {
    const GDRV_st_RendererContext* context = GDRV_g_pstRendererContext;
    const float coefficient = GDRV_g_pstDriver ? GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef : 1.0f;
    const float r = (context ? context->m_fViewRange : 0.0f) * coefficient;
    const float value = r * r - fDistanceSq;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // The lowest 5 mantissa bits make room for the component index, 0 to 31; an index of 33 would
    // be stored as 1. Values that differ only in those bits are ordered by the index.
    return (bits & ~0x1Fu) | (ulComponentIndex & 0x1Fu);
}

// ---- Paired arrays ----------------------------------------------------------------------------------

void GDRV_fn_vDropLeadingEntries(GDRV_st_PairedArrays* pstArrays, uint32_t ulCount) {
    for (BAS_st_Array<void*>* a : {&pstArrays->m_stFirst, &pstArrays->m_stSecond}) {
        const uint32_t count = BAS_fn_ulGetCount(a);
        // The drop is limited to this array's own count, so a request beyond the end empties it.
        const uint32_t drop = ulCount < count ? ulCount : count;
        if (drop && count > drop) BAS_fn_vMoveElements(a, 0, drop, count - drop);
        const uint32_t remaining = (count - drop) & 0xFFFFu;
        BAS_fn_vReserveAtLeast(a, remaining);
        a->m_ulCount = remaining;
    }
}

void GDRV_fn_vPushPair(GDRV_st_PairedArrays* pstArrays, void* pvFirst, const uint8_t* pucFlags, void* pvSecond) {
    // A flag in 0x18 replaces the first pointer with null, yet the pair is still pushed so that
    // the two arrays stay in step. A null pucFlags counts as no flags.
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
    // Fetched after the block itself has been relocated, so the loop walks the entries through the
    // updated pointer.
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
        // Bits 0, 1 and 2 of the corner number pick maximum or minimum for x, y and z: corner 5 is
        // (max x, min y, max z). The point is a row vector, so the translation sits in m[12] to
        // m[14].
        const float p[4] = {pfBox[(corner & 1) ? 3 : 0], pfBox[(corner & 2) ? 4 : 1], pfBox[(corner & 4) ? 5 : 2], 1.0f};
        float out[4];
        for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
        for (int c = 0; c < 3; ++c) {
            const float v = out[c] / out[3];
            if (v < lo[c]) lo[c] = v;
            if (v > hi[c]) hi[c] = v;
        }
    }
    // The bounds are compared with Direct3D's clip volume, x and y from -1 to 1 and z from 0 to 1;
    // touching an edge counts as on screen.
    return lo[0] <= 1.0f && lo[1] <= 1.0f && lo[2] <= 1.0f && hi[0] >= -1.0f && hi[1] >= -1.0f && hi[2] >= 0.0f;
}

void GDRV_fn_vInvertMatrixFull(const float* pfMatrix, float* pfOut) {
    const float* a = pfMatrix;
    // The cofactors go to a local array first, so pfOut may be the same matrix as pfMatrix.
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
    // The determinant reuses four cofactors already computed: row 0 of the matrix times column 0
    // of the adjugate.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    float* out = pfOut;
    // A determinant this close to 0 yields the identity matrix instead of a division; i % 5 == 0
    // picks the diagonal 0, 5, 10, 15.
    if (std::fabs(det) < 1.0000002e-39f) {
        for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return;
    }
    // The division is left out for determinants within 1e-6 of 1, as a rotation with translation
    // has.
    const bool divide = std::fabs(det - 1.0f) > 1e-6f;
    for (int i = 0; i < 16; ++i) out[i] = divide ? inv[i] / det : inv[i];
}

// ---- Four-lane comparisons -----------------------------------------------------------------------------

bool GDRV_fn_bXYZNotAbove(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    // The fourth lane is ignored, whatever it holds.
    return a.v[0] <= b.v[0] && a.v[1] <= b.v[1] && a.v[2] <= b.v[2];
}
bool GDRV_fn_bAllLanesEqual(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
}
bool GDRV_fn_bAllLanesNotAbove(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    return GDRV_fn_ulLanesNotAboveMask(a, b) == 0xF;
}
// Bit i stands for lane i: a = (1, 5, 2, 0) against b = (3, 4, 2, 0) gives 0xD, as lane 1 fails. A
// NaN leaves its bit clear, which makes GDRV_fn_bAllLanesNotAbove false.
uint32_t GDRV_fn_ulLanesNotAboveMask(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b) {
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (a.v[i] <= b.v[i]) mask |= 1u << i;
    return mask;
}
GDRV_st_Lanes GDRV_fn_stSplat(float f) { return {{f, f, f, f}}; }
