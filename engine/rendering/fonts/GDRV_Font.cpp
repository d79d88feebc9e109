/*
 * Loads bitmap fonts, counts their references, selects the one that text is drawn with, and
 * measures glyphs. A font enters through the loader, which checks the payload and requests the
 * material; selection then finds it by key among the bigfile entries and takes a reference that
 * the context later gives back. Measuring needs the texture of the font's material, because glyph
 * rectangles are fractions of it, and gives 0 without one. Fonts and contexts can be moved by a
 * memory compaction, so the relocation functions at the end must reach each pointer kept here.
 */
#include "engine/rendering/fonts/GDRV_Font.h"

#include <cstring>
#include <new>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

GDRV_st_TextContext* GDRV_g_pstTextContext = nullptr;
// Raised in GDRV_fn_pstNewFont and lowered in fontFree, so a font must be freed through fontFree
// for the count to hold.
uint32_t GDRV_g_ulLiveFonts = 0;

namespace {

constexpr float kFontScreenWidth = 640.0f;
constexpr float kFontScreenHeight = 480.0f;

GDRV_st_Font* fontCurrent() { return GDRV_g_pstTextContext ? GDRV_g_pstTextContext->m_pstFont : nullptr; }

// The loaded record of a key, null when the key is not loaded.
void* fontLoadedAddress(uint32_t ulKey) {
    // Without an open bigfile no key can be resolved, so the answer is the same as for a key that
    // is not loaded.
    const BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || ulKey == GDRV_C_FontNoKey) return nullptr;
    const int32_t entry = BIG_fn_lFindKey(r, ulKey);
    if (entry < 0 || uint32_t(entry) >= r->m_ulEntryCount) return nullptr;
    const BIG_st_Entry& e = r->m_pstEntries[entry];
    // A key of another type (a damaged settings block) names no font: its
    // record would be read as one.
    if (BIG_fn_uwTypeAtIndex(r, e.m_ucTypeIndex) != GDRV_C_FontType) return nullptr;
    return e.m_pvAddress;
}

// Width and height of the texture the metrics are taken from, false when the
// font has no texture to measure.
bool fontTextureSize(const GDRV_st_Font* pstFont, float* pfWidth, float* pfHeight) {
    // The outputs are written only on success, so callers must test the result before using them.
    const MAT_cl_Texture* texture = pstFont ? GDRV_fn_pstFontTexture(pstFont) : nullptr;
    if (!texture) return false;
    *pfWidth = texture->m_uwWidth;
    *pfHeight = texture->m_uwHeight;
    return true;
}

float fontRectWidth(const GDRV_st_Font* pstFont, const GDRV_st_GlyphRect* r) {
    float w, h;
    if (!r || !fontTextureSize(pstFont, &w, &h)) return 0.0f;
    // The rectangle is a fraction of the texture: u from 0.25 to 0.3125 on a texture 256 wide is
    // 16 texels, and 16 / 640 gives 0.025.
    return (r->m_fRight - r->m_fLeft) * w / kFontScreenWidth;
}

float fontRectHeight(const GDRV_st_Font* pstFont, const GDRV_st_GlyphRect* r) {
    float w, h;
    if (!r || !fontTextureSize(pstFont, &w, &h)) return 0.0f;
    return (r->m_fBottom - r->m_fTop) * h / kFontScreenHeight;
}

void fontReadRect(ByteReader& in, GDRV_st_GlyphRect* r) {
    r->m_fTop = in.f32();
    r->m_fBottom = in.f32();
    r->m_fLeft = in.f32();
    r->m_fRight = in.f32();
}

// Gives back only the memory and the count. A material reference must be released before this, or
// it is lost with the font.
void fontFree(GDRV_st_Font* pstFont) {
    MEM_fn_vFree(pstFont);
    --GDRV_g_ulLiveFonts;
}

}  // namespace

// ---- Context -----------------------------------------------------------------------------------------

GDRV_st_TextContext* GDRV_fn_pstNewTextContext() {
    auto* c = static_cast<GDRV_st_TextContext*>(MEM_fn_pvAlloc(sizeof(GDRV_st_TextContext)));
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    // A line break in a text is this character followed by the letter n, two units and not a
    // control character.
    c->m_ucEscape = '\\';
    // With the kind factor left at 0 by the clearing above, kind 1 advances by the plain glyph
    // width times the scale.
    c->m_lKind = 1;
    c->m_fScale = 1.0f;
    c->m_ulCurrentFontKey = GDRV_C_FontNoKey;
    c->m_ulDefaultFontKey = GDRV_C_FontNoKey;
    for (GDRV_st_FontSlot& s : c->m_astSlots) {
        // A cleared slot would look like id 0 with key 0, so empty slots are marked explicitly;
        // GDRV_fn_pstGetFont passes over slots without a key.
        s.m_lId = -1;
        s.m_ulKey = GDRV_C_FontNoKey;
    }
    return c;
}

void GDRV_fn_vDeleteTextContext(GDRV_st_TextContext* pstContext) {
    if (!pstContext) return;
    // This drops only the context's own reference; the font lives on if something else still holds
    // it.
    if (pstContext->m_pstFont) GDRV_fn_vReleaseFont(pstContext->m_pstFont);
    pstContext->m_pstFont = nullptr;
    GDRV_fn_vReleaseTextBufferPool(pstContext);
    // The global is cleared only if it names this context, so deleting another one leaves the
    // current context in place.
    if (GDRV_g_pstTextContext == pstContext) GDRV_g_pstTextContext = nullptr;
    MEM_fn_vFree(pstContext);
}

// ---- Fonts --------------------------------------------------------------------------------------------

GDRV_st_Font* GDRV_fn_pstNewFont() {
    auto* f = static_cast<GDRV_st_Font*>(MEM_fn_pvAlloc(sizeof(GDRV_st_Font)));
    std::memset(static_cast<void*>(f), 0, sizeof(*f));
    // The count of references starts at 0, not 1: whoever keeps the font adds its own.
    ++GDRV_g_ulLiveFonts;
    return f;
}

GDRV_st_Font* GDRV_fn_pstReadFont(const uint8_t* pucPayload, size_t ulSize, uint32_t ulMaterialKey) {
    if (!pucPayload || ulSize == 0) return nullptr;
    // The rectangles are read only when they are all there: a short payload
    // would leave glyphs the text builders read as garbage.
    if (ulSize < GDRV_C_FontPayloadSize) {
        DBG_fn_vError("font: a payload of %zu bytes holds no whole font (%u bytes)\n", ulSize,
                      GDRV_C_FontPayloadSize);
        return nullptr;
    }
    GDRV_st_Font* font = GDRV_fn_pstNewFont();
    ByteReader in(pucPayload, ulSize);
    fontReadRect(in, &font->m_stFallback);
    for (GDRV_st_GlyphRect& r : font->m_astRects) fontReadRect(in, &r);
    // The loader is handed the address of the font's material field to fill. The reference
    // requested here is the one that GDRV_fn_vReleaseFont gives back.
    if (!LOA_fn_bRequestLoadAs(ulMaterialKey, MAT_C_TypeMaterial, LOA_k_AddReference, 0,
                               reinterpret_cast<void**>(&font->m_pstMaterial))) {
        DBG_fn_vError("font: its material %08X cannot be requested\n", ulMaterialKey);
        // Freed directly, not released: no material reference was obtained and the loader has not
        // been given this font yet.
        fontFree(font);
        return nullptr;
    }
    return font;
}

void* GDRV_fn_pstLoadFont(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, GDRV_C_FontType, "font", LOA_k_RecordView);
    if (!record.ok()) return nullptr;
    ByteReader& data = record.data();
    if (record.keyCount() == 0) {
        // A record with neither keys nor data is passed over without a message; only one that
        // holds data is reported.
        if (data.remaining() != 0) DBG_fn_vError("font: no material key\n");
        return nullptr;
    }
    const uint32_t materialKey = record.keys().u32();
    GDRV_st_Font* font = GDRV_fn_pstReadFont(data.cursor(), data.remaining(), materialKey);
    // The font was read through a reader of its own, so the record's reader has not moved. The
    // record is therefore told what was used: the 4,112 bytes and one key.
    if (font) LOA_fn_vRecordReadAs(record, GDRV_C_FontPayloadSize, 1);
    return font;
}

void GDRV_fn_vReleaseFont(GDRV_st_Font* pstFont) {
    if (!pstFont) return;
    // A count of 2 drops to 1 and the font stays. A count of 1 or 0 goes on to the freeing, so a
    // font that nobody ever referenced can be released too.
    if (pstFont->m_uwRefCount > 1) {
        --pstFont->m_uwRefCount;
        return;
    }
    pstFont->m_uwRefCount = 0;
    if (pstFont->m_pstMaterial) MAT_fn_vReleaseMaterial(pstFont->m_pstMaterial);
    pstFont->m_pstMaterial = nullptr;
    // The loader must forget the address before the memory is freed, or a lookup by key could
    // still return the dead record.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstFont, BIG_g_pstReader);
    fontFree(pstFont);
}

MAT_st_Material* GDRV_fn_pstFontMaterial(GDRV_st_Font* pstFont) {
    if (!pstFont) return nullptr;
    if (!pstFont->m_pstMaterial) {
        pstFont->m_pstMaterial = MAT_fn_pCreateMaterial(1);
        // The font takes a reference on the material it made, so the release treats it like a
        // loaded one.
        ++pstFont->m_pstMaterial->m_uwRefCount;
    }
    return pstFont->m_pstMaterial;
}

MAT_st_Material* GDRV_fn_pstCurrentFontMaterial() { return GDRV_fn_pstFontMaterial(fontCurrent()); }

// Follows the material to its first layer and that layer's first stage. A gap on the way gives
// null, which the metrics turn into 0.
MAT_cl_Texture* GDRV_fn_pstFontTexture(const GDRV_st_Font* pstFont) {
    MAT_st_Material* m = pstFont ? pstFont->m_pstMaterial : nullptr;
    if (!m || m->m_ucLayerCount == 0) return nullptr;
    MAT_st_Layer* layer = MAT_fn_pstGetLayer(m, 0);
    if (!layer->m_pstStages || layer->m_ucStageCount == 0) return nullptr;
    return MAT_fn_pGetSlotTexture(&layer->m_pstStages[0].m_stSlot);
}

// The result points into the font itself, so it must not be kept across a release or a relocation
// of the font.
const GDRV_st_GlyphRect* GDRV_fn_pfGlyphRect(const GDRV_st_Font* pstFont, uint32_t ulCode) {
    if (!pstFont) return nullptr;
    return ulCode < 256 ? &pstFont->m_astRects[ulCode] : &pstFont->m_stFallback;
}

// ---- Metrics ----------------------------------------------------------------------------------------------

float GDRV_fn_fRectWidth(const GDRV_st_GlyphRect* pstRect) { return fontRectWidth(fontCurrent(), pstRect); }
float GDRV_fn_fRectHeight(const GDRV_st_GlyphRect* pstRect) { return fontRectHeight(fontCurrent(), pstRect); }

float GDRV_fn_fCharWidth(uint32_t ulCode) {
    const GDRV_st_Font* f = fontCurrent();
    return fontRectWidth(f, GDRV_fn_pfGlyphRect(f, ulCode));
}

float GDRV_fn_fFontLineHeight() {
    const GDRV_st_Font* f = fontCurrent();
    return fontRectHeight(f, GDRV_fn_pfGlyphRect(f, 'A'));
}

float GDRV_fn_fGlyphWidth(const GDRV_st_TextContext* pstContext, const GDRV_st_GlyphRect* pstRect) {
    const GDRV_st_Font* f = pstContext->m_pstFont;
    const float w = fontRectWidth(f, pstRect);
    const float s = pstContext->m_fScale;
    const float k = pstContext->m_fKindFactor;
    // With w = 0.02, glyph height 0.04, k = 0.5 and s = 2, kinds 0 and 2 advance by 0.02 * 0.5 * 2
    // = 0.02, and kind 1 by (0.02 + 0.04 * 0.5) * 2 = 0.08. Another kind does not move the pen.
    switch (pstContext->m_lKind) {
        case 0:
        case 2: return w * k * s;
        case 1: return (w + fontRectHeight(f, pstRect) * k) * s;
        default: return 0.0f;
    }
}

float GDRV_fn_fGlyphCentreOffset(const GDRV_st_TextContext* pstContext, const GDRV_st_GlyphRect* pstRect) {
    if (pstContext->m_lKind != 2) return 0.0f;
    const float w = fontRectWidth(pstContext->m_pstFont, pstRect);
    // Half the gap between the cell and the drawn glyph: a width of 0.02 with factor 1.5 and scale
    // 1 has a cell of 0.03 and moves by 0.005. A factor below 1 makes it negative, a move to the
    // left.
    return (GDRV_fn_fGlyphWidth(pstContext, pstRect) - w * pstContext->m_fScale) * 0.5f;
}

float GDRV_fn_fLineHeight() {
    return GDRV_g_pstTextContext ? GDRV_fn_fFontLineHeight() * GDRV_g_pstTextContext->m_fScale : 0.0f;
}

// ---- Selection and style ---------------------------------------------------------------------------------

void GDRV_fn_vSelectFontKey(uint32_t ulKey, GDRV_st_TextContext* pstContext) {
    if (!pstContext) return;
    // The key is stored even when its font is not loaded, so the current key and the current font
    // can differ.
    pstContext->m_ulCurrentFontKey = ulKey;
    if (ulKey == GDRV_C_FontNoKey) {
        if (pstContext->m_pstFont) GDRV_fn_vReleaseFont(pstContext->m_pstFont);
        pstContext->m_pstFont = nullptr;
        return;
    }
    auto* font = static_cast<GDRV_st_Font*>(fontLoadedAddress(ulKey));
    // Selecting the font already held changes no count, so repeated selection does not pile up
    // references.
    if (!font || font == pstContext->m_pstFont) return;
    ++font->m_uwRefCount;
    // If the context held the last reference, the previous font is freed here and the old pointer
    // is dead until the next line replaces it.
    if (pstContext->m_pstFont) GDRV_fn_vReleaseFont(pstContext->m_pstFont);
    pstContext->m_pstFont = font;
}

GDRV_st_Font* GDRV_fn_pstGetFont(int32_t lId) {
    GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    if (!c) return nullptr;
    // An id of -1 marks an empty slot, so it is not searched for and goes straight to the default
    // font.
    if (lId != -1) {
        for (const GDRV_st_FontSlot& s : c->m_astSlots) {
            if (s.m_lId == lId && s.m_ulKey != GDRV_C_FontNoKey) {
                // The search ends here even if this key is not loaded: the font that was current
                // stays current and is returned, without a try at the default.
                GDRV_fn_vSelectFontKey(s.m_ulKey, c);
                return c->m_pstFont;
            }
        }
    }
    if (c->m_ulDefaultFontKey != GDRV_C_FontNoKey) GDRV_fn_vSelectFontKey(c->m_ulDefaultFontKey, c);
    return c->m_pstFont;
}

void GDRV_fn_vSetTextKind(int32_t lKind, float fFactor) {
    if (!GDRV_g_pstTextContext) return;
    GDRV_g_pstTextContext->m_lKind = lKind;
    GDRV_g_pstTextContext->m_fKindFactor = fFactor;
}

// Only stored here. The scale itself is set from these values when the next text mesh is built.
void GDRV_fn_vSetTextScaleRamp(uint8_t ucMode, float fStart, float fEnd) {
    if (!GDRV_g_pstTextContext) return;
    GDRV_g_pstTextContext->m_ucRampMode = ucMode;
    GDRV_g_pstTextContext->m_fRampStart = fStart;
    GDRV_g_pstTextContext->m_fRampEnd = fEnd;
}

void GDRV_fn_vSetDefaultFontKey(uint32_t ulKey) {
    if (GDRV_g_pstTextContext) GDRV_g_pstTextContext->m_ulDefaultFontKey = ulKey;
}

void GDRV_fn_vSetFontSlot(uint32_t ulIndex, int32_t lId, uint32_t ulKey) {
    if (!GDRV_g_pstTextContext || ulIndex >= GDRV_C_FontSlotCount) return;
    // A slot holds a key and no reference, so naming a font here does not keep it loaded.
    GDRV_g_pstTextContext->m_astSlots[ulIndex] = {lId, ulKey};
}

// ---- Relocation -------------------------------------------------------------------------------------------

void GDRV_fn_vRelocateFont(GDRV_st_Font* pstFont) {
    if (!pstFont || !MEM_fn_bBeginRelocation(pstFont)) return;
    // The pointer is translated before the material behind it is followed, because the walk needs
    // the new address.
    MEM_fn_vRelocate(pstFont->m_pstMaterial);
    if (MEM_fn_bShouldFollow(pstFont->m_pstMaterial)) MAT_fn_vRelocateMaterial(pstFont->m_pstMaterial);
}

void GDRV_fn_vRelocateFontTable(GDRV_st_TextContext* pstContext) {
    // Slots store keys, so there is no pointer here to translate; the font's address is looked up
    // in the bigfile entry.
    auto follow = [](uint32_t key) {
        void* font = fontLoadedAddress(key);
        if (MEM_fn_bShouldFollow(font)) GDRV_fn_vRelocateFont(static_cast<GDRV_st_Font*>(font));
    };
    follow(pstContext->m_ulDefaultFontKey);
    for (const GDRV_st_FontSlot& s : pstContext->m_astSlots) follow(s.m_ulKey);
}

void GDRV_fn_vRelocateTextContext(GDRV_st_TextContext* pstContext) {
    if (!pstContext || !MEM_fn_bBeginRelocation(pstContext)) return;
    MEM_fn_vRelocate(pstContext->m_pstFont);
    if (MEM_fn_bShouldFollow(pstContext->m_pstFont)) GDRV_fn_vRelocateFont(pstContext->m_pstFont);
    MEM_fn_vRelocate(pstContext->m_pstSecondFont);
    if (MEM_fn_bShouldFollow(pstContext->m_pstSecondFont)) GDRV_fn_vRelocateFont(pstContext->m_pstSecondFont);
    GDRV_fn_vRelocateFontTable(pstContext);
    GDRV_fn_vRelocateTextBuffers(pstContext);
}
