#pragma once
// Small numeric routines of the sound engine: the table arctangent of the
// 3D conversion, a tolerance comparison, a byte comparison with tolerated
// ranges (a resource record loaded again) and a sign.
#include <cstdint>

// The angle of a ratio as a fraction of a turn, with the ratio's sign: the
// largest whole degree whose tangent is below |r|, from a table of 0 to 90
// degrees (no interpolation); 0 for 0, 0.25 past the last tangent.
float SND_fn_fTableArcTan(float fRatio);
// 1 when b - tolerance <= a <= b + tolerance.
int32_t SND_fn_bIsNear(float fA, float fB, float fTolerance);

// A byte range [start, end) in which two records may differ.
struct SND_tdstByteRange {
    uint32_t ulStart;
    uint32_t ulEnd;
};
// 1 when every byte is equal or lies in one of the ranges.
int32_t SND_fn_bCompareBytesExcept(const void* pvFirst, const void* pvSecond, uint32_t ulCount,
                                   const SND_tdstByteRange* pRanges, uint32_t ulRangeCount);
// -1 for a negative value, else 1.
int32_t SND_fn_lSign(float fValue);
