#pragma once
// The scene renderer's sorting machinery and small geometric tests: stable
// radix sorts of pointer arrays by a 32-bit key (plain, inverse distance or
// indirect) over one shared scratch array, the distance key of transparent
// effect components, paired arrays, the box-on-screen test, a general 4x4
// inverse and four-lane comparisons.
#include <cstdint>

#include "engine/base/BAS_Array.h"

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

// Stable ascending sorts of the pointers in place.
void GDRV_fn_vRadixSortArray(BAS_st_Array<void*>* pstArray);
void GDRV_fn_vRadixSortByInverse(BAS_st_Array<void*>* pstArray);
void GDRV_fn_vRadixSortByIndirectKey(BAS_st_Array<void*>* pstArray);
// The keys themselves.
uint32_t GDRV_fn_ulPlainSortKey(const void* pvRecord);
uint32_t GDRV_fn_ulInverseSortKey(const void* pvRecord);
uint32_t GDRV_fn_ulIndirectSortKey(const void* pvRecord);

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
