#pragma once
// Small checks and conversions the renderer and the render-target pool share.
#include <cstdint>

struct BAS_st_ArrayBase;
struct GDRV_st_RenderTexture;

// True when the record's device texture (level 0, as the device describes
// it) is at least as wide and as high as the record asks; false without a
// texture.
bool GDRV_fn_bRenderTargetFits(const GDRV_st_RenderTexture* pstEntry);
// From four 16-bit values a, b, c, d: b / (a + b), d / (c + d), a / (a + b),
// c / (c + d); a pair summing to 0 gives 0 for both of its ratios.
void GDRV_fn_vGetSplitRatios(const uint16_t auwValues[4], float afOut[4]);
// The capacity of a growable array of 4-byte elements (raised to a multiple
// of 4 elements) or of 12-byte elements (its bytes raised to a multiple of
// 16), the block reallocated on the engine heap. 0 frees the block and sets
// data, capacity and count to 0; a capacity below the count in use is
// refused (the array is left as it is), so that no element in use is cut off.
void GDRV_fn_vSetArrayCapacity4(BAS_st_ArrayBase* pstArray, uint32_t ulCapacity);
void GDRV_fn_vSetArrayCapacity12(BAS_st_ArrayBase* pstArray, uint32_t ulCapacity);
