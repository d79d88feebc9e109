#pragma once
// Text shown by a visual: a one-element model whose mesh holds the glyph
// quads of the text context's current font, and the layout record the text
// builders read. Also the two small geometry helpers the text and mesh code
// share with the rendering layer.
#include <cstdint>

#include "engine/rendering/graphics/detail/GFX_Visual.h"

struct MATH_st_Matrix;
struct MATH_st_Vector;
struct GDRV_st_Font;

// Set by the object module before a text is built.
struct GFX_st_TextLayout {
    int32_t m_lValue;
    float m_fValue;
    uint8_t m_ucAlign;
    float m_afAlign[2];
};
extern GFX_st_TextLayout GFX_g_stTextLayout;

// A one-element model (no reference taken yet) whose mesh holds the text laid
// out with the text context's current font in a box of width by height (0:
// as the text needs); its box is the mesh's.
GRO_st_Model* GFX_fn_pstCreateTextModel(const char* pcText, float fWidth, float fHeight);
// A one-element, one-row model (no reference taken yet) whose mesh holds a
// UTF-16 text laid out with the text context's current font in a box of
// width by height (0: as the text needs), its last line aligned by the
// horizontal mode (0 none, 1 right, 2 centre) and the block by the vertical
// one (0 none, 1 bottom, 2 centre); its element has one empty material slot.
GRO_st_Model* GFX_fn_pstCreateWideTextModel(const uint16_t* puwText, float fWidth, float fHeight, uint8_t ucHorizontal,
                                            uint8_t ucVertical);
// The second text builder: a new one-element text model with the text laid
// out in a box of width by height (0: as the text needs), given to the visual.
void GFX_fn_vSetTextVisual(GFX_st_Visual* pstVisual, const char* pcText, GDRV_st_Font* pstFont, float fWidth,
                           float fHeight);
// Lays the text out again into the model's mesh and takes its box.
void GFX_fn_vBuildTextGeometry(GRO_st_Model* pstModel, const char* pcText, float fWidth, float fHeight);
// Widens the box {minimum xyz, maximum xyz} so that it holds the point.
void GFX_fn_vExtendBox(const float* pfPoint, float* pfBox);
// out = (p x M).xyz / (p x M).w for the row vector p = (x, y, z, 1).
void GFX_fn_vProjectPoint(const MATH_st_Matrix* pstMatrix, const MATH_st_Vector* pstPoint, MATH_st_Vector* pstOut);
