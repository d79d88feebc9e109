#pragma once
// Bitmap fonts (bigfile type 6612) and the text context's font selection,
// style and metrics. Metrics are in screen units (640 across, 480 down),
// scaled by the size of the font material's first-layer texture.
//
// Font payload, little-endian: the fallback rectangle then the 256 glyph
// rectangles, 4 floats each (top v, bottom v, left u, right u), 4,112 bytes;
// the entry's first key names the material.
#include <cstddef>
#include <cstdint>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/foundation/bigfile/BIG.h"

struct MAT_cl_Texture;

constexpr uint32_t GDRV_C_FontPayloadSize = 257 * 16;

// Made by the rendering layer's start, deleted by its close.
extern GDRV_st_TextContext* GDRV_g_pstTextContext;
// Font records alive (created and not yet freed).
extern uint32_t GDRV_g_ulLiveFonts;

// ---- Context ---------------------------------------------------------------------------------------
GDRV_st_TextContext* GDRV_fn_pstNewTextContext();
// Releases the fonts it holds, its text-buffer pool, and the record.
void GDRV_fn_vDeleteTextContext(GDRV_st_TextContext* pstContext);

// ---- Fonts -----------------------------------------------------------------------------------------
// The loader bound to type 6612.
void* GDRV_fn_pstLoadFont(int32_t lEntry, const LOA_st_LoadContext& roContext);
// A font from its payload and its material's key. Null, with a message and
// nothing kept, when the payload is not a whole font or the material cannot
// be requested.
GDRV_st_Font* GDRV_fn_pstReadFont(const uint8_t* pucPayload, size_t ulSize, uint32_t ulMaterialKey);
// Count 0, no material, zero rectangles.
GDRV_st_Font* GDRV_fn_pstNewFont();
// Count - 1; at 0 the material is released, the loader forgets the record
// and it is freed.
void GDRV_fn_vReleaseFont(GDRV_st_Font* pstFont);
// The font's material; a font without one gets a one-layer material, kept.
MAT_st_Material* GDRV_fn_pstFontMaterial(GDRV_st_Font* pstFont);
MAT_st_Material* GDRV_fn_pstCurrentFontMaterial();
// The texture of the material's first layer, null when it has none.
MAT_cl_Texture* GDRV_fn_pstFontTexture(const GDRV_st_Font* pstFont);
// Codes 0 to 255 their rectangle, larger codes the fallback.
const GDRV_st_GlyphRect* GDRV_fn_pfGlyphRect(const GDRV_st_Font* pstFont, uint32_t ulCode);

// ---- Metrics (current font; 0 when there is none or its material has no texture) -------------------
float GDRV_fn_fRectWidth(const GDRV_st_GlyphRect* pstRect);
float GDRV_fn_fRectHeight(const GDRV_st_GlyphRect* pstRect);
float GDRV_fn_fCharWidth(uint32_t ulCode);
// The unscaled height of 'A', which every text line and glyph quad takes.
float GDRV_fn_fFontLineHeight();
// The advance of a glyph for the context's kind, factor and scale.
float GDRV_fn_fGlyphWidth(const GDRV_st_TextContext* pstContext, const GDRV_st_GlyphRect* pstRect);
// Kind 2 centres the glyph in its cell: how far right it moves; 0 for the others.
float GDRV_fn_fGlyphCentreOffset(const GDRV_st_TextContext* pstContext, const GDRV_st_GlyphRect* pstRect);
// Line height of the current font x the context's scale.
float GDRV_fn_fLineHeight();

// ---- Selection and style ---------------------------------------------------------------------------
// The key becomes the context's current key. Key -1 releases the current
// font; a loaded key's font becomes current (one more reference, the
// previous one released); an unloaded key leaves the font as it is.
void GDRV_fn_vSelectFontKey(uint32_t ulKey, GDRV_st_TextContext* pstContext);
// Selects the font of the first slot with that id and a key, else the
// default font; the current font after it.
GDRV_st_Font* GDRV_fn_pstGetFont(int32_t lId);
void GDRV_fn_vSetTextKind(int32_t lKind, float fFactor);
void GDRV_fn_vSetTextScaleRamp(uint8_t ucMode, float fStart, float fEnd);
void GDRV_fn_vSetDefaultFontKey(uint32_t ulKey);
void GDRV_fn_vSetFontSlot(uint32_t ulIndex, int32_t lId, uint32_t ulKey);

// ---- Relocation ------------------------------------------------------------------------------------
void GDRV_fn_vRelocateFont(GDRV_st_Font* pstFont);
// The fonts the table names, through the bigfile entries (after the reader's
// own step has translated them).
void GDRV_fn_vRelocateFontTable(GDRV_st_TextContext* pstContext);
// The context's step: its fonts, its table and its pool.
void GDRV_fn_vRelocateTextContext(GDRV_st_TextContext* pstContext);

// The rest of the module's face.
#include "engine/rendering/fonts/detail/GDRV_TextLayout.h"
