#pragma once
// The bitmap font record and the one text state that text builders read.
// Declared with the driver, so that the text-buffer pool (GDRV_TextBufferPool)
// can reach the context; fonts are loaded and the context is made
// by engine/rendering/fonts, which sits above the materials.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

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

// An entry of the text-buffer pool: a vertex and an index buffer for G
// glyphs (G x 256 bytes: four 64-byte vertices a glyph; G x 6 indices), one
// reference to each held by the pool.
struct GDRV_st_TextBufferEntry {
    GDRV_st_BufferHandle* m_pstVertices;
    GDRV_st_BufferHandle* m_pstIndices;
    uint16_t m_uwCapacity;   // glyphs
    uint16_t m_uwStamp;      // bit 0 in use; bits 1-15 the low 15 bits of the pool's frame at the hand-out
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
    uint16_t m_uwPoolFrame;              // the text-buffer pool's frame counter
    uint8_t m_ucRampMode;                // 1 to 3 ramp the scale across a string
    float m_fRampStart;
    float m_fRampEnd;
    // The key last asked for (GDRV_C_FontNoKey: none). A key whose font is
    // not loaded yet is kept, and screen text selects it again before each
    // draw, so the font is taken up once the loader has it.
    uint32_t m_ulCurrentFontKey;
    uint32_t m_ulDefaultFontKey;
    GDRV_st_FontSlot m_astSlots[GDRV_C_FontSlotCount];
    BAS_st_Array<GDRV_st_TextBufferEntry> m_stPool;
};
