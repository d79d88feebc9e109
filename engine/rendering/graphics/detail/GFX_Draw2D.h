#pragma once
// Drawing in screen pixels: outlined and filled rectangles (plain or with a
// two-colour gradient), lines and points between GFX_fn_vBegin2D and
// GFX_fn_vEnd2D; a line of text in the current font; and a picture shown
// on its own outside the frame (while loading). Coordinates are 16-bit
// pixels, colours ARGB words. Main thread only; nothing without a device.
#include <cstdint>

struct MAT_cl_Texture;

// What every 2D shape is drawn with (declaration 68).
struct GFX_st_Vertex2D {
    float m_fX;
    float m_fY;
    float m_fZ;    // 0
    float m_fRhw;  // 1.0
    uint32_t m_ulColour;
};
static_assert(sizeof(GFX_st_Vertex2D) == 20, "the 2D declaration reads 20 bytes a vertex");

// What a full-screen picture is drawn with (declaration 65).
struct GFX_st_PictureVertex {
    float m_fX;
    float m_fY;
    float m_fZ;    // 0
    float m_fRhw;  // 1.0
    uint32_t m_ulColour;  // opaque white
    float m_fU;
    float m_fV;
};
static_assert(sizeof(GFX_st_PictureVertex) == 28, "the picture declaration reads 28 bytes a vertex");

// Saves the cull, blend, alpha-test, depth, colour-write, stencil and blend
// factor states and sets those of flat 2D drawing: no culling, blending by
// source alpha, no depth test or write, every colour channel, no stencil;
// stage 0 passes the vertex colour through; declaration 68; no shaders.
void GFX_fn_vBegin2D();
// Restores what GFX_fn_vBegin2D saved.
void GFX_fn_vEnd2D();
// The four edges of (x, y)-(x + w, y + h) as a list of four lines.
void GFX_fn_vDrawRect2D(uint32_t ulColour, int16_t wX, int16_t wY, int16_t wWidth, int16_t wHeight);
// Filled: a strip of (x, y), (x + w, y), (x, y + h), (x + w, y + h).
void GFX_fn_vFillRect2D(uint32_t ulColour, int16_t wX, int16_t wY, int16_t wWidth, int16_t wHeight);
// The same strip; the top two vertices take the first colour, the bottom two the second.
void GFX_fn_vFillRect2DVertical(uint32_t ulTop, uint32_t ulBottom, int16_t wX, int16_t wY, int16_t wWidth,
                                int16_t wHeight);
// The same strip; the right two vertices take the first colour, the left two the second.
void GFX_fn_vFillRect2DHorizontal(uint32_t ulRight, uint32_t ulLeft, int16_t wX, int16_t wY, int16_t wWidth,
                                  int16_t wHeight);
void GFX_fn_vDrawLine2D(uint32_t ulColour, int16_t wX0, int16_t wY0, int16_t wX1, int16_t wY1);
void GFX_fn_vDrawPoint2D(uint32_t ulColour, int16_t wX, int16_t wY);

// The string in the text context's current font, centred on x at line y.
// The context's current key is selected again first (a font that has been
// loaded since it was asked for becomes current). Alpha blending and
// testing are off while the font's material, prepared as a screen-space
// draw of the classic path (MAT_fn_bPrepareDraw), draws the glyphs
// (declaration 60, then 68 again); then stage 0 is cleared and the four
// alpha states restored. Nothing without a font with a texture; not drawn
// when the material cannot be prepared (no classic variant sets).
void GFX_fn_vDrawScreenText(int16_t wX, int16_t wY, const char* pcText);

// Shows the texture alone and presents it: the screen fade ends, the frame
// lists are emptied, the back buffer is cleared to black and the picture is
// drawn over (W x left, H x top)-(W x right, H x bottom) of the W x H back
// buffer when ucUseRectangle is 1, else as a 64-pixel square whose
// bottom-right corner is at (0.9 W, 0.9 H). Nothing without a texture.
void GFX_fn_vPresentFullScreenPicture(MAT_cl_Texture* pstTexture, float fLeft, float fRight, float fTop,
                                      float fBottom, uint8_t ucUseRectangle);
constexpr float GFX_C_PictureSquareSize = 64.0f;
constexpr float GFX_C_PictureSquareCorner = 0.9f;
// The simple vertex shader that places the picture (screen pixels in,
// colour and one texture coordinate through) and its pixel-to-clip register.
constexpr uint32_t GFX_C_PictureVertexShaderSlot = 4;
constexpr uint32_t GFX_C_ScreenToClipRegister = 9;
