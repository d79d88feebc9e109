#pragma once
// The renderer's screen-space draws outside the visual lists: the screen
// sprites collected for a view (textured rectangles of up to three texture
// layers), a single screen picture drawn with a material, and the nine
// overlay cells (full-screen pictures, each one cell of a 3 x 3 atlas with
// an opacity of its own: blood, dirt and the like).
#include <cstdint>

struct GDRV_st_RendererContext;
struct GDRV_st_ScreenSprite;
struct GFX_st_ViewOverlaySlot;
struct MAT_st_Material;

// A picture in the orthographic view space of the current view (y up, the
// view's height 1, its centre at 0): the material, the rectangle (x1, y1)
// to (x2, y2), the colour, the texture coordinates of the corners (x1, y1),
// (x2, y1), (x2, y2), (x1, y2) as u, v pairs, and the aspect byte (set: the
// x values are in view-height units and are multiplied by the aspect).
struct GDRV_st_ScreenPicture {
    MAT_st_Material* m_pstMaterial;
    float m_fX1;
    float m_fY1;
    float m_fX2;
    float m_fY2;
    float m_afColour[4];
    float m_afTexCoords[8];
    uint8_t m_ucAspect;
};

// Pixel-constant register of the overlay cells' opacity (its first
// component; the cells' shader reads no other).
constexpr uint32_t GDRV_k_OverlayOpacityRegister = 0;
// A cell is drawn only when its opacity is above this.
constexpr float GDRV_k_OverlayThreshold = 0.001f;
constexpr uint32_t GDRV_k_OverlayCellCount = 9;

// The context's sprite list, in the overlay pass: every layer of each
// sprite's material whose classic set-up succeeds, as one two-triangle
// strip. Nothing for an empty list. The depth test and depth writes are off
// for the duration; blending is left SRCALPHA / INVSRCALPHA.
void GDRV_fn_vDrawScreenSprites(GDRV_st_RendererContext* pstContext);
// One picture, with an orthographic projection and an identity view for the
// call (the context's projection kind and view matrix are restored), blended
// as the material's flags ask. Nothing for a null record or context, or when
// the material has no shader tree or its set-up fails.
void GDRV_fn_vDrawScreenPicture(GDRV_st_RendererContext* pstContext, const GDRV_st_ScreenPicture* pstPicture);
// The nine overlay cells of a record (a view's overlay slots), in order: each
// with a material and an opacity above GDRV_k_OverlayThreshold is drawn over
// the whole render target with its atlas cell, alpha-blended at that
// opacity. Returns true.
bool GDRV_fn_bDrawScreenOverlays(const GFX_st_ViewOverlaySlot* pstCells);
// The texture rectangle (u0, v0, u1, v1) of overlay cell k (0 to 8): the
// cells go round the atlas clockwise from its top-left corner and end in
// its centre.
void GDRV_fn_vOverlayCellRect(uint32_t ulCell, float afRect[4]);

// Relocation step of one sprite record: its material.
void GDRV_fn_vRelocateScreenSprite(GDRV_st_ScreenSprite* pstSprite);
