#pragma once
// The renderer's frustum test of a visual: the box test that also records,
// in the visual's cull flags (its draw word), which planes hold the box,
// which plane rejected it and how far outside it lies.
#include <cstdint>

struct GFX_st_Visual;

// The cull flags.
constexpr uint16_t GDRV_k_CullInsideBits = 0x003F;    // bit i: the box lies wholly on the inner side of plane i
constexpr uint16_t GDRV_k_CullPlaneBits = 0x0E00;     // the rejecting plane (0 to 5), 6 when none
constexpr uint32_t GDRV_k_CullPlaneShift = 9;
constexpr uint16_t GDRV_k_CullNoPlane = 6;
constexpr uint16_t GDRV_k_CullOutside = 0x2000;
constexpr uint16_t GDRV_k_CullClearedBits = 0xC000;  // cleared by the test

// The visual's box (its bounding volume's minimum and maximum corners)
// against the six planes in order, stopping at the first that rejects it:
// 0 outside, 1 inside every plane, 2 cut. Bits 0-5 and 13-15 of the cull
// flags are cleared and bits 9-11 rewritten; bits 6-8 and 12 stay. Outside:
// the plane's index in bits 9-11, bit 13 and the far corner's distance
// beyond it in m_fOutsideDistance. Otherwise 6 in bits 9-11 and an inside
// bit for each plane that holds the whole box. A visual without a box
// cannot be culled: it is cut, with no inside bits.
uint8_t GDRV_fn_bClassifyBoxInFrustum(const float (*paafPlanes)[4], GFX_st_Visual* pstVisual);
