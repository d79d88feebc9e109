#pragma once
// The bitmap font record and the one text state that text builders read.
// Declared here, below the meshes, so that the glyph buffer pool (kept with
// the meshes) can reach the context; fonts are loaded and the context is made
// by engine/GraphicDRiVer/Text, which sits above the materials.
#include <cstdint>

#include "engine/base/BAS_Array.h"

struct MAT_st_Material;
struct GDRV_st_BufferHandle;

constexpr uint16_t GDRV_C_FontType = 6612;
constexpr uint32_t GDRV_C_FontSlotCount = 8;
constexpr uint32_t GDRV_C_FontNoKey = 0xFFFFFFFFu;

// One glyph's place in the font texture: top v, bottom v, left u, right u.
struct GDRV_st_GlyphRect {
    float m_fTop;
    float m_fBottom;
    float m_fLeft;
    float m_fRight;
};

struct GDRV_st_Font {
    uint16_t m_uwRefCount;
    GDRV_st_GlyphRect m_astRects[256];
    GDRV_st_GlyphRect m_stFallback;   // codes from 256 on
    MAT_st_Material* m_pstMaterial;   // one reference
};

struct GDRV_st_FontSlot {
    int32_t m_lId;
    uint32_t m_ulKey;
};

// A vertex and index buffer pair of the glyph buffer pool, sized for a
// number of characters. The pool holds one reference to each buffer; a pair
// whose buffers nobody else holds is free.
struct GDRV_st_GlyphBuffers {
    GDRV_st_BufferHandle* m_pstVertices;
    GDRV_st_BufferHandle* m_pstIndices;
    uint16_t m_uwCapacity;
    uint16_t m_uwStamp;
};

struct GDRV_st_TextContext {
    uint8_t m_ucEscape;                  // '\\': followed by 'n' breaks a line
    GDRV_st_Font* m_pstFont;             // current font, one reference
    GDRV_st_Font* m_pstSecondFont;
    int32_t m_lKind;                     // 0, 1 or 2
    float m_fKindFactor;
    float m_fScale;
    float m_fScaleStep;
    float m_fLargestRampScale;
    uint16_t m_uwPoolStamp;
    uint8_t m_ucRampMode;                // 1 to 3 ramp the scale across a string
    float m_fRampStart;
    float m_fRampEnd;
    // The key last asked for (GDRV_C_FontNoKey: none). A key whose font is
    // not loaded yet is kept, and screen text selects it again before each
    // draw, so the font is taken up once the loader has it.
    uint32_t m_ulCurrentFontKey;
    uint32_t m_ulDefaultFontKey;
    GDRV_st_FontSlot m_astSlots[GDRV_C_FontSlotCount];
    BAS_st_Array<GDRV_st_GlyphBuffers> m_stPool;
};
