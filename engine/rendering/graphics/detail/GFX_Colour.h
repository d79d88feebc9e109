#pragma once
// Colours as the rendering layer passes them around: four floats (red,
// green, blue, alpha; 0.0 to 1.0 is a component's full range) and the packed
// 32-bit word of the device (alpha in the top byte, then red, green, blue).
#include <cstdint>

struct GFX_st_Color {
    float m_fRed;
    float m_fGreen;
    float m_fBlue;
    float m_fAlpha;
};

// (red, green, blue, 1.0).
void GFX_fn_vMakeOpaqueColor(GFX_st_Color* pstOut, float fRed, float fGreen, float fBlue);
// Each byte of the packed word times 1/255.
void GFX_fn_vARGBToColor(GFX_st_Color* pstOut, uint32_t ulARGB);
// Each component times 255, to the nearest integer (halves to the even one).
// A component outside 0.0 to 1.0 is held at the nearer end, so that it never
// spills into the neighbouring byte (NaN counts as 0).
uint32_t GFX_fn_ulColorToARGB(const GFX_st_Color* pstColor);
// All four components times the factor, in place.
void GFX_fn_vScaleColor(GFX_st_Color* pstColor, float fFactor);
// Red, green and blue times the factor; alpha unchanged.
void GFX_fn_vScaleColorRGB(GFX_st_Color* pstColor, float fFactor);
