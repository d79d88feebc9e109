#pragma once
// Small checks and conversions the renderer and the render-target pool share.
#include <cstdint>

struct GDRV_st_RenderTexture;

// True when the record's device texture (level 0, as the device describes
// it) is at least as wide and as high as the record asks; false without a
// texture.
bool GDRV_fn_bRenderTargetFits(const GDRV_st_RenderTexture* pstEntry);
// From four 16-bit values a, b, c, d: b / (a + b), d / (c + d), a / (a + b),
// c / (c + d); a pair summing to 0 gives 0 for both of its ratios.
void GDRV_fn_vGetSplitRatios(const uint16_t auwValues[4], float afOut[4]);
