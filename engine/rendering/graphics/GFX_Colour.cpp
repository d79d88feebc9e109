/*
 * Converts between four-float colours and packed 32-bit ARGB words, and scales colours in place
 * with no clamping, so a factor above 1 can push a channel past 1.
 */
#include "engine/rendering/graphics/detail/GFX_Colour.h"

#include "engine/rendering/driver/GDRV.h"

namespace {

constexpr float colour_kByteScale = 1.0f / 255.0f;

float colourByte(uint32_t ulWord, uint32_t ulShift) {
    return static_cast<float>((ulWord >> ulShift) & 0xFFu) * colour_kByteScale;
}

}  // namespace

void GFX_fn_vMakeOpaqueColor(GFX_st_Color* pstOut, float fRed, float fGreen, float fBlue) {
    pstOut->m_fRed = fRed;
    pstOut->m_fGreen = fGreen;
    pstOut->m_fBlue = fBlue;
    pstOut->m_fAlpha = 1.0f;
}

// Alpha sits in the top byte and blue in the lowest: 0x80FF4000 gives red 1.0, green 64/255 (about
// 0.25), blue 0 and alpha 128/255 (about 0.5).
void GFX_fn_vARGBToColor(GFX_st_Color* pstOut, uint32_t ulARGB) {
    pstOut->m_fRed = colourByte(ulARGB, 16);
    pstOut->m_fGreen = colourByte(ulARGB, 8);
    pstOut->m_fBlue = colourByte(ulARGB, 0);
    pstOut->m_fAlpha = colourByte(ulARGB, 24);
}

uint32_t GFX_fn_ulColorToARGB(const GFX_st_Color* pstColor) {
    // The driver's packer is the one packing of the engine.
    const float c[4] = {pstColor->m_fRed, pstColor->m_fGreen, pstColor->m_fBlue, pstColor->m_fAlpha};
    return GDRV_fn_ulColorToARGB(c);
}

void GFX_fn_vScaleColor(GFX_st_Color* pstColor, float fFactor) {
    pstColor->m_fRed *= fFactor;
    pstColor->m_fGreen *= fFactor;
    pstColor->m_fBlue *= fFactor;
    pstColor->m_fAlpha *= fFactor;
}

// Alpha is kept, unlike in GFX_fn_vScaleColor, so the colour darkens without growing more
// transparent.
void GFX_fn_vScaleColorRGB(GFX_st_Color* pstColor, float fFactor) {
    pstColor->m_fRed *= fFactor;
    pstColor->m_fGreen *= fFactor;
    pstColor->m_fBlue *= fFactor;
}
