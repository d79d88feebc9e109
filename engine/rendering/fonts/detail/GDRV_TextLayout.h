#pragma once
// Strings as geometry, with the text context's font and style: world text
// laid out in a box and written as glyph quads into a mesh (x right, z up,
// in the plane y = 0, centred on the origin), and screen text written as
// pre-transformed triangles into one static array.
#include <cstdint>

#include "engine/rendering/driver/GDRV_Drawing.h"

class GRO_cl_Mesh;
struct GRO_st_ModelElement;

// Every glyph quad of world text is four 64-byte vertices: position at byte
// 0, u and v at byte 12, an opaque white colour at byte 36.
constexpr uint32_t GDRV_C_TextVertexSize = 64;
constexpr uint32_t GDRV_C_TextVertexColour = 36;
// Mesh flag set by the text builder.
constexpr uint32_t GDRV_C_MeshIsText = 0x2000;
// Four vertices a character, counted in 16 bits: longer strings are cut.
constexpr uint32_t GDRV_C_TextMaxLength = 0xFFFF / 4;
constexpr uint32_t GDRV_C_ScreenTextVertices = 256;
constexpr uint32_t GDRV_C_ScreenTextMaxChars = 42;

struct GDRV_st_TextLayout {
    uint8_t* m_pucVertices;
    float m_fWordWidth;       // with its leading spaces
    float m_fBareWordWidth;
    float m_fPenX;
    float m_fUsedHeight;
    uint16_t m_uwLength;
    uint32_t m_ulGlyphCount;
    uint32_t m_ulPosition;
    uint32_t m_ulWordEnd;
    uint32_t m_ulWordStart;
    uint16_t m_uwVertexCount;
    uint8_t m_ucLineCount;
    bool m_bNewline;
    uint32_t m_ulLineStart;
    uint8_t m_ucHorizontalMode;   // 1 right, 2 centre
    uint8_t m_ucVerticalMode;     // 1 bottom, 2 centre
};

struct GDRV_st_ScreenTextVertex {
    float m_fX, m_fY, m_fZ, m_fRhw, m_fU, m_fV;
};

// Lays the string out in a box of width by height (0: as large as the text
// needs) and makes it the mesh's geometry, with buffers from the context's pool.
void GDRV_fn_vBuildTextMesh(GDRV_st_TextContext* pstContext, GRO_cl_Mesh* pstMesh, const char* pcText, float fWidth,
                            float fHeight);
// The same for a UTF-16 string (codes of 256 and above take the font's
// default glyph), with the last line aligned horizontally (1 right, 2
// centre) and the block vertically (1 bottom, 2 centre) in the box.
void GDRV_fn_vBuildWideTextMesh(GDRV_st_TextContext* pstContext, GRO_cl_Mesh* pstMesh, const uint16_t* puwText,
                                float fWidth, float fHeight, uint8_t ucHorizontal, uint8_t ucVertical);
// Rebuilds the text shown by a text visual's model element: the element gets
// one material slot when it has none, gives back the material of its first
// slot, and its mesh is laid out again (GDRV_fn_vBuildTextMesh with the text
// context). An element without a mesh is left alone.
void GDRV_fn_vDrawText(GRO_st_ModelElement* pstElement, const char* pcText, float fWidth, float fHeight);
// The triangles of the string centred on x at y: two a character, at most 42
// characters; the number of vertices written goes to pulVertexCount.
const GDRV_st_ScreenTextVertex* GDRV_fn_pBuildScreenText(const char* pcText, float fX, float fY,
                                                         uint32_t* pulVertexCount);

float GDRV_fn_fAutoTextWidth(const char* pcText);
float GDRV_fn_fAutoTextHeight(const char* pcText);
float GDRV_fn_fStringWidth(const char* pcText);
float GDRV_fn_fAutoWideTextWidth(const uint16_t* puwText);
float GDRV_fn_fAutoWideTextHeight(const uint16_t* puwText);

// Steps of the world-text build, shared with the wide-string builder.
bool GDRV_fn_bNextTextWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const char* pcText);
bool GDRV_fn_bFitTextWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const char* pcText,
                          float fWidth, float fHeight);
void GDRV_fn_vEmitTextWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const char* pcText,
                           float fWidth, float fHeight);
void GDRV_fn_vEmitGlyphQuad(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout,
                            const GDRV_st_GlyphRect* pstRect, float fLineOffset, float fHalfWidth, float fHalfHeight);
void GDRV_fn_vAlignTextLine(GDRV_st_TextLayout* pstLayout, float fWidth);
void GDRV_fn_vAlignTextBlock(GDRV_st_TextLayout* pstLayout, float fHeight);
// Moves vertices [first, end) by dx along x and dz along z.
void GDRV_fn_vOffsetTextVertices(GDRV_st_TextLayout* pstLayout, uint32_t ulFirst, uint32_t ulEnd, float fDx, float fDz);
