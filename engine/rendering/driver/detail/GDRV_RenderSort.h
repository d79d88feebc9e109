#pragma once
// The scene renderer's sorting machinery and small geometric tests: stable
// radix sorts of pointer arrays by a 32-bit key (plain, inverse distance or
// indirect) over one shared scratch array, the render queues with their keys
// and sorts, the distance key of transparent effect components, paired
// arrays, the box-on-screen test, a general 4x4 inverse and four-lane
// comparisons.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

// ---- Sorted records -----------------------------------------------------------------------------
// Records sorted by the plain and inverse-distance keys carry their 32-bit
// key at this byte of the record.
constexpr uint32_t GDRV_C_SortKeyOffset = 72;
// The record sorted by the indirect key: its second field points to an
// object whose selector byte chooses the key (0: key 0, else *m_pulKey).
struct GDRV_st_SortKeyObject {
    uint8_t m_ucKeySelector;
    const uint32_t* m_pulKey;
};
struct GDRV_st_IndirectSortRecord {
    uint32_t m_ulFirst;
    const GDRV_st_SortKeyObject* m_pstKeyObject;
};

// The shared scratch of every sort, empty at start-up.
extern BAS_st_Array<void*> GDRV_g_stRadixScratch;
void GDRV_fn_vFreeRadixScratch();

// One stable counting pass: the count items of src go to dst ordered by the
// byte (key >> ulShift) & 0xFF of their key (keyOf(item)), equal bytes in
// their order. Four passes, shifts 0, 8, 16 and 24, sort by the whole key.
template <class T, class KeyOf>
inline void GDRV_fn_vRadixPass(uint32_t ulShift, uint32_t ulCount, const T* src, T* dst, KeyOf keyOf) {
    uint32_t starts[256] = {};
    for (uint32_t i = 0; i < ulCount; ++i) ++starts[(keyOf(src[i]) >> ulShift) & 0xFF];
    uint32_t running = 0;
    for (uint32_t& start : starts) {
        const uint32_t n = start;
        start = running;
        running += n;
    }
    for (uint32_t i = 0; i < ulCount; ++i) dst[starts[(keyOf(src[i]) >> ulShift) & 0xFF]++] = src[i];
}

// Stable ascending sorts of the pointers in place.
void GDRV_fn_vRadixSortArray(BAS_st_Array<void*>* pstArray);
void GDRV_fn_vRadixSortByInverse(BAS_st_Array<void*>* pstArray);
void GDRV_fn_vRadixSortByIndirectKey(BAS_st_Array<void*>* pstArray);
// The keys themselves.
uint32_t GDRV_fn_ulPlainSortKey(const void* pvRecord);
uint32_t GDRV_fn_ulInverseSortKey(const void* pvRecord);
uint32_t GDRV_fn_ulIndirectSortKey(const void* pvRecord);

// ---- Render queues -------------------------------------------------------------------------------
// An entry of the renderer's render queues: a transparent primitive group of
// a model element (kind 0) or an effect component (kind 1), drawn after the
// opaque passes in the order of its key. The draw fields are the queue
// users'; the sort reads only the owner, the component, the element and the
// kind.
constexpr uint8_t GDRV_k_QueueElementEntry = 0;
constexpr uint8_t GDRV_k_QueueEffectEntry = 1;
struct GDRV_st_RenderQueueEntry {
    void* m_pvOwner;            // the visual (kind 0) or the effect set (kind 1)
    void* m_pvComponent;        // the effect component drawn (kind 1), or the user's pointer
    uint32_t m_ulSortKey;
    float m_fOpacity;           // negative: fade, at its absolute value
    uint8_t m_ucDrawElement;    // element index within the LOD
    uint8_t m_ucModelElement;   // index of the model element drawn
    uint8_t m_ucDrawGroup;
    uint8_t m_ucKind;
    uint16_t m_uwPrimitiveCount;
    uint8_t m_ucMorphSet;
    uint8_t m_ucZero;
    float m_fDrawTime;
    uint32_t m_ulUserWord;
};
using GDRV_st_RenderQueue = BAS_st_Array<GDRV_st_RenderQueueEntry>;

// Queues up to this many entries sort by exchanges, longer ones by radix.
constexpr uint32_t GDRV_C_ExchangeSortMax = 59;
// The radix sort's work block holds this many entries on the stack; longer
// queues take it from the C run-time heap.
constexpr uint32_t GDRV_C_QueueStackEntries = 128;

// The keys, from v = far - the owner's farthest box corner along the view
// axis: bits 31-24 of v (two-octave bands, farther first), then a priority
// nibble, then the rest of v. An element's nibble is (priority - 8) & 15, so
// priorities -8 to 7 (the byte read as signed) come in ascending order; an
// effect component's is 8, that of priority 0, and its low five bits are
// its index in its set. Beyond the far distance v is negative and the entry
// sorts after every entry within it.
uint32_t GDRV_fn_ulElementQueueKey(float fFar, float fMaxDistance, uint8_t ucPriority);
uint32_t GDRV_fn_ulEffectQueueKey(float fFar, float fMaxDistance, uint32_t ulComponentIndex);

// Ascending by key, in place: 0 or 1 entry untouched, up to 59 by the
// exchange sort (equal keys may change order), more by the stable radix sort.
void GDRV_fn_vSortQueueEntries(GDRV_st_RenderQueueEntry* pstEntries, uint32_t ulCount);
void GDRV_fn_vExchangeSortQueue(GDRV_st_RenderQueueEntry* pstEntries, uint32_t ulCount);
void GDRV_fn_vRadixSortQueue(GDRV_st_RenderQueueEntry* pstEntries, uint32_t ulCount);

// Appends an effect entry {set, component, kind 1}; its key is computed when
// the queue is sorted.
void GDRV_fn_vPushEffectEntry(GDRV_st_RenderQueue* pstQueue, void* pvEffectSet, void* pvComponent);
// Translates the entry array and, once per compaction, each owner and the
// component of effect entries (an element entry's second pointer is its
// user's, not a block).
void GDRV_fn_vRelocateQueue(GDRV_st_RenderQueue* pstQueue);

// ---- Effect sort key ---------------------------------------------------------------------------------
// Squared distance from the renderer context's current camera to a point.
float GDRV_fn_fDistanceToCameraSq(const float* pfPoint);
// The key of one effect component for the transparent pass, from its squared
// distance to the camera (0 for kinds that have none) and its index in its
// owner's component array: the bits of r^2 - d, r the view's range x the
// far-clip coefficient, with the low 5 bits the index modulo 32.
uint32_t GDRV_fn_ulEffectSortKey(float fDistanceSq, uint32_t ulComponentIndex);

// ---- Paired arrays ----------------------------------------------------------------------------------
struct GDRV_st_PairedArrays {
    BAS_st_Array<void*> m_stFirst;
    BAS_st_Array<void*> m_stSecond;
};
// Removes the first n entries of both arrays (later entries move down).
void GDRV_fn_vDropLeadingEntries(GDRV_st_PairedArrays* pstArrays, uint32_t ulCount);
// Appends one entry to each; the first is stored as null when its object's
// flag byte (pucFlags, may be null) has bit 3 or bit 4 set.
void GDRV_fn_vPushPair(GDRV_st_PairedArrays* pstArrays, void* pvFirst, const uint8_t* pucFlags, void* pvSecond);
void GDRV_fn_vReleasePairedArrays(GDRV_st_PairedArrays* pstArrays);
// Translates the data pointer and then every pointer in the array.
void GDRV_fn_vRelocatePointerArray(BAS_st_Array<void*>* pstArray);

// ---- Screen tests ---------------------------------------------------------------------------------------
// Matrices are sixteen floats, row by row (a MATH_st_Matrix), points as row
// vectors.
// Whether a box (minimum xyz, maximum xyz) can be on screen through a
// projection matrix (divided by w): all eight corners are projected.
bool GDRV_fn_bBoxOnScreen(const float* pfProjection, const float* pfBox);
// General 4x4 inverse: identity for a determinant of magnitude below
// 1.0000002e-39, the adjugate, divided by the determinant unless it is
// within 1e-6 of 1.
void GDRV_fn_vInvertMatrixFull(const float* pfMatrix, float* pfOut);

// ---- Four-lane comparisons ------------------------------------------------------------------------------
struct GDRV_st_Lanes {
    float v[4];
};
bool GDRV_fn_bXYZNotAbove(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b);
bool GDRV_fn_bAllLanesEqual(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b);
bool GDRV_fn_bAllLanesNotAbove(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b);
// Bit i set when lane i of a is not above lane i of b.
uint32_t GDRV_fn_ulLanesNotAboveMask(const GDRV_st_Lanes& a, const GDRV_st_Lanes& b);
GDRV_st_Lanes GDRV_fn_stSplat(float f);
