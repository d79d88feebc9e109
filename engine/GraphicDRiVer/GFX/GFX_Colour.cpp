/*
 * Converts colours between four floats and a packed 32-bit word with alpha in the top byte, then
 * red, green and blue. It also builds opaque colours and scales them. Only packing limits
 * components to 0 to 1; the float functions leave them unbounded.
 */
#include "engine/GraphicDRiVer/GFX/GFX_Colour.h"

#include <cstring>

namespace {

constexpr float colour_kByteScale = 1.0f / 255.0f;

// For 0xFF804020 and shift 16 the byte is 0x80, so the result is 128 / 255, about 0.502.
float colourByte(uint32_t ulWord, uint32_t ulShift) {
    return static_cast<float>((ulWord >> ulShift) & 0xFFu) * colour_kByteScale;
}

// 0 to 255, rounded to the nearest with halves going to the even integer:
// adding 2^23 in single precision leaves the rounded value in the low bits.
uint32_t colourComponentByte(float fComponent) {
    float scaled = fComponent * 255.0f;
    // The negated test also turns a NaN into 0, which a plain "less than 0" test would let
    // through.
    if (!(scaled > 0.0f)) scaled = 0.0f;
    // Without this limit a larger value would wrap in the final mask: 256 would come out as 0.
    if (scaled > 255.0f) scaled = 255.0f;
    // For 0.5, scaled is 127.5; the sum lies halfway between two floats and goes to 8388736, whose
    // low byte is 128.
    const float shifted = scaled + 8388608.0f;
    uint32_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return bits & 0xFFu;
}

}  // namespace

void GFX_fn_vMakeOpaqueColor(GFX_st_Color* pstOut, float fRed, float fGreen, float fBlue) {
    pstOut->m_fRed = fRed;
    pstOut->m_fGreen = fGreen;
    pstOut->m_fBlue = fBlue;
    pstOut->m_fAlpha = 1.0f;
}

void GFX_fn_vARGBToColor(GFX_st_Color* pstOut, uint32_t ulARGB) {
    pstOut->m_fRed = colourByte(ulARGB, 16);
    pstOut->m_fGreen = colourByte(ulARGB, 8);
    pstOut->m_fBlue = colourByte(ulARGB, 0);
    pstOut->m_fAlpha = colourByte(ulARGB, 24);
}

uint32_t GFX_fn_ulColorToARGB(const GFX_st_Color* pstColor) {
    return (colourComponentByte(pstColor->m_fAlpha) << 24) | (colourComponentByte(pstColor->m_fRed) << 16) |
           (colourComponentByte(pstColor->m_fGreen) << 8) | colourComponentByte(pstColor->m_fBlue);
}

void GFX_fn_vScaleColor(GFX_st_Color* pstColor, float fFactor) {
    pstColor->m_fRed *= fFactor;
    pstColor->m_fGreen *= fFactor;
    pstColor->m_fBlue *= fFactor;
    pstColor->m_fAlpha *= fFactor;
}

void GFX_fn_vScaleColorRGB(GFX_st_Color* pstColor, float fFactor) {
    pstColor->m_fRed *= fFactor;
    pstColor->m_fGreen *= fFactor;
    pstColor->m_fBlue *= fFactor;
}
