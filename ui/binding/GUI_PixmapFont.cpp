/*
 * Loads bitmap fonts through the asynchronous bigfile loader and draws strings as textured quads
 * in the shared quad batch. Load sends a request to the loader as its context; HandleRecord gets
 * it back, reads the font and frees it. Font and request point at each other, so a font that is
 * destroyed or loaded again first clears the request's pointer to it. Draw puts each glyph page in
 * its own textured slot, adds the underline, flushes, then draws icons it held back.
 */
#include "ui/binding/detail/GUI_PixmapFont.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "ui/binding/detail/GUI_EngineBinding.h"
#include "ui/binding/detail/GUI_Factories.h"
#include "ui/binding/detail/GUI_Files.h"
#include "ui/binding/detail/GUI_Image.h"
#include "ui/binding/detail/GUI_QuadBatch.h"
#include "ui/binding/detail/GUI_Render.h"
#include "ui/core/Core.h"
#include "ui/text/Texts.h"
#include "ui/widgets/Widgets.h"

namespace quarn {

namespace {

// The request owns its key array and its full name, so both go before the block that points to
// them. The font is only referenced and stays.
void FreeRequest(FontLoadRequest* request) {
    MEM_fn_vFree(request->m_pulKeys);
    MEM_fn_vFree(request->m_pcName);
    MEM_fn_vFree(request);
}

}  // namespace

PixmapFontZQV::PixmapFontZQV() { GUI_g_stFontRegistry.Add(this); }

PixmapFontZQV::~PixmapFontZQV() {
    GUI_g_stFontRegistry.Remove(this);
    // A record still on its way must not be read into the freed font.
    if (m_pRequest) m_pRequest->m_pFont = nullptr;
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(this, BIG_g_pstReader);
}

// True means only that the loader took the request. The outcome comes later, when HandleRecord
// sets m_ucLoaded.
bool PixmapFontZQV::Load(const FileName* fileName, const char* fontName, Package* owner) {
    if (!fileName || !fontName) return false;
    m_Name = fontName;
    const auto* keyName = dynamic_cast<const FileNameKOLM*>(fileName);
    // 0xFFFFFFFF stands for no key, which also covers a file name of another type, where the cast
    // gives null.
    const uint32_t key = keyName ? keyName->GetKey() : 0xFFFFFFFFu;
    if (key == 0xFFFFFFFFu) {
        DBG_fn_vError("UI bitmap font \"%s\": \"%s\" names no bigfile record\n", fontName,
                      fileName->GetText().c_str());
        return false;
    }
    auto* request = static_cast<FontLoadRequest*>(MEM_fn_pvAlloc(sizeof(FontLoadRequest)));
    std::memset(request, 0, sizeof *request);
    request->m_pFont = this;
    // The zeroed block supplies the terminator when a long name is cut here. The uncut name
    // travels in m_pcName, and that is the one HandleRecord reads with.
    std::strncpy(request->m_acName, fontName, sizeof request->m_acName - 1);
    request->m_pOwner = owner;
    request->m_ulKeyCount = 1;
    request->m_pulKeys = static_cast<uint32_t*>(MEM_fn_pvAlloc(sizeof(uint32_t)));
    request->m_pulKeys[0] = key;
    const size_t length = std::strlen(fontName);
    request->m_pcName = static_cast<char*>(MEM_fn_pvAlloc(static_cast<uint32_t>(length + 1)));
    std::memcpy(request->m_pcName, fontName, length + 1);
    // An earlier request still under way loses its font here. When its record arrives,
    // HandleRecord just frees it, so the latest Load decides what the font holds.
    if (m_pRequest) m_pRequest->m_pFont = nullptr;
    m_pRequest = request;
    // The request travels as the loader's context: only the font loader may get it.
    if (LOA_fn_bRequestLoadAs(key, GUI_k_TypeFont, 0, reinterpret_cast<uintptr_t>(request), nullptr)) return true;
    DBG_fn_vError("UI bitmap font \"%s\": the loader refuses its record %08X\n", fontName, key);
    // A refused request still belongs to this method. The font must let go of it before it is
    // freed, or the destructor would write into freed memory.
    m_pRequest = nullptr;
    FreeRequest(request);
    return false;
}

// Ends the request: past the null check it is freed on each path. The font is returned only after
// a successful read; a request that lost its font gives null.
void* PixmapFontZQV::HandleRecord(void* userValue, int32_t entry) {
    auto* request = static_cast<FontLoadRequest*>(userValue);
    if (!request) {
        DBG_fn_vError("UI bitmap font (entry %d) arrived without the request of a font\n", static_cast<int>(entry));
        return nullptr;
    }
    PixmapFontZQV* font = request->m_pFont;
    bool read = false;
    if (font) {
        font->m_pRequest = nullptr;
        // Only the bytes of this record are read: the current reader serves them.
        FileNameKOLM name;
        name.SetKey(request->m_pulKeys[0]);
        // The qualified name reaches the base class's reader. A plain call would land in this
        // class's Load and queue another request.
        read = font->PixmapFont::Load(&name, request->m_pcName, request->m_pOwner);
        font->m_ucLoaded = read ? 1 : 0;
        if (read) ++GUI_g_stRunCounts.m_ulFonts;
    }
    FreeRequest(request);
    return read ? font : nullptr;
}

// ---- Drawing -------------------------------------------------------------------------------------

namespace {

// An icon has its own texture, so it waits here until the text has been flushed instead of
// breaking up the glyph batches.
struct QueuedIcon {
    QuadDesc m_stQuad;
    QuadBatchState m_stState;
};

}  // namespace

// The length comes from count alone; a zero character does not end the text. Vertical positions
// are flipped against the display height: with height 720 and y 700 the baseline lies at 20.
bool PixmapFontZQV::Draw(const WChar* text, float x, float y, const text::FontDrawParams& params, uintptr_t,
                         bool alphaFirst, float spaceExtra, int32_t count) {
    const uint32_t alpha = params.m_Colour.m_uiColor >> 24;
    if (!GDRV_g_pstDriver || alpha == 0) return false;
    DisplayStack* display = DisplayStack::Get();
    if (!display) return false;
    display->m_iLastBlendingMode = 0;
    display->m_ucLastAlphaBlendFirst = alphaFirst ? 1 : 0;
    display->m_ucBlendingChanged = 0;
    const auto mask = static_cast<int8_t>(display->GetMaskMode());
    const float height = display->GetDisplayHeight();
    const float depth = (1.0f - display->GetMaskDepth()) * 16.0f;
    // The transform's translation; its scale is not applied to text (the
    // draw parameters' scale serves).
    const MatrixStackEntry transform = CurrentTransform();
    const float tx = transform.m_fTranslationX;
    const float ty = transform.m_fTranslationY;

    const float s = params.m_fScale;
    const Glyph* space = FindGlyph(u' ');
    // Italic moves the top corners by a quarter of the space's scaled advance: an advance of 8 at
    // scale 1 gives 2. A font without a space glyph stays upright.
    const float skew = (params.m_ucFlags & text::FontDrawParams::kItalic) && space ? space->m_wAdvance * s * 0.25f : 0.0f;
    const uint32_t colour = ToDeviceColor(params.m_Colour.m_uiColor);
    const bool bold = (params.m_ucFlags & text::FontDrawParams::kBold) != 0;
    const uint32_t quadsPerGlyph = bold ? 2 : 1;

    // The coloured batch and the textured slots keep no order between them, so coloured quads
    // queued earlier must go out now to stay beneath the text.
    if (ColouredQuadCount() != 0) FlushQuadBatch();
    const uint32_t pages = m_ucPageCount < kMaxDrawnPages ? m_ucPageCount : kMaxDrawnPages;
    QuadBatchState pageStates[kMaxDrawnPages] = {};
    for (uint32_t i = 0; i < pages; ++i) {
        MAT_cl_Texture* texture = GUI_fn_pstMaterialEngineTexture(m_Pages[i].m_pMaterial);
        pageStates[i] = QuadBatchState{kTexturedVertexShader,
                                       static_cast<int8_t>(texture && texture->m_ucFormatClass == 14 ? 3 : 0),
                                       mask, 0, 5, 6, 1, 1, texture};
        SetTexturedBatchState(i, pageStates[i]);
    }

    QueuedIcon icons[kMaxIcons];
    uint32_t iconCount = 0;
    EngineZQV* engine = EngineZQV::Get();
    // Stands in for missing glyphs with zero metrics, so the icon and underline arithmetic needs
    // no null checks.
    const Glyph none{};
    auto glyphOr = [&](WChar c) -> const Glyph& {
        const Glyph* g = FindGlyph(c);
        return g ? *g : none;
    };

    float pen = x;
    for (int32_t n = 0; text && n < count; ++n) {
        const WChar c = text[n];
        // A backslash and the character after it name an icon. Before an n the backslash is
        // handled as an ordinary glyph, and at the end of the text it is dropped.
        if (c == u'\\' && (n + 1 >= count || text[n + 1] != u'n')) {
            const WChar code = n + 1 < count ? text[n + 1] : 0;
            // The code character is used up even when no icon matches, so an unknown code draws
            // nothing and takes no room.
            ++n;
            if (code == 0 || !engine) continue;
            const TextIcon* icon = nullptr;
            for (const TextIcon& entry : engine->m_astTextIcons)
                if (entry.m_uwCharacter == code && entry.m_pTexture) {
                    icon = &entry;
                    break;
                }
            if (!icon) continue;
            const Glyph& b = glyphOr(u'\\');
            const Glyph& g = glyphOr(code);
            const Glyph& u = glyphOr(u'U');
            // Icons beyond kMaxIcons are not drawn, but the pen below still moves on, so the text
            // after them keeps its place.
            if (iconCount < kMaxIcons) {
                const float cx = ((pen + s * b.m_wOffsetX) + (pen + s * (g.m_wOffsetX + g.m_uwWidth + b.m_uwWidth + b.m_wOffsetX))) * 0.5f;
                const float cy = ((height - (y + g.m_wOffsetY * s)) + (height - (y + (g.m_wOffsetY - g.m_uwHeight) * s))) * 0.5f;
                // The width of U sets the size: at scale 1, icon scale 1.5, width 10 and offset 2,
                // half is 9 and the icon is 18 wide.
                const float half = s * engine->m_fIconScale * (u.m_uwWidth + u.m_wOffsetX) * 0.5f;
                QueuedIcon& queued = icons[iconCount++];
                queued.m_stQuad = QuadDesc{cx - half, cx + half, cy - half, cy + half, tx, ty, depth, 0.0f,
                                           0.0f, 0.0f, 1.0f, 1.0f, (alpha << 24) | 0x00FFFFFFu};
                queued.m_stState = QuadBatchState{kTexturedVertexShader, 0, mask, 0, 5, 6, 1, 1,
                                                  static_cast<MAT_cl_Texture*>(icon->m_pTexture)};
            }
            pen += s * (g.m_wAdvance + b.m_wAdvance) + params.m_fTracking;
            continue;
        }
        const Glyph* g = FindGlyph(c);
        if (!g) continue;
        const uint32_t slot = g->m_uwPage & 1u;
        if (g->m_uwPage < pages) {
            const float top = height - (y + s * g->m_wOffsetY);
            const float bottom = height - (y + s * (g->m_wOffsetY - g->m_uwHeight));
            QuadDesc quad{pen + s * g->m_wOffsetX, pen + s * (g->m_wOffsetX + g->m_uwWidth), top, bottom, tx, ty,
                          depth, skew, g->m_fULeft, 1.0f - g->m_fVTop, g->m_fURight, 1.0f - g->m_fVBottom, colour};
            // Both quads of a bold glyph are reserved together, so they lie side by side and the
            // second starts four vertices on.
            UIVertex* write = ReserveTexturedQuads(slot, quadsPerGlyph);
            WriteTexturedQuad(quad, write);
            if (bold) {
                // The second copy is shifted and larger: a glyph spanning 0 to 10 is drawn again
                // from 0.5 to 11.5, and half a unit taller at each end, all times the scale.
                quad.m_fLeft = pen + s * (g->m_wOffsetX + 0.5f);
                quad.m_fRight = pen + s * (g->m_wOffsetX + g->m_uwWidth + 1.5f);
                quad.m_fTop = height - (y + s * (g->m_wOffsetY + 0.5f));
                quad.m_fBottom = height - (y + s * (g->m_wOffsetY - g->m_uwHeight - 0.5f));
                WriteTexturedQuad(quad, write + 4);
            }
            CommitTexturedQuads(slot, quadsPerGlyph);
            GUI_g_stRunCounts.m_ulGlyphs += 1;
        } else if (g->m_uwPage < m_ucPageCount && !m_ucWarnedPages) {
            // Two textured slots: a third page has nowhere to go.
            m_ucWarnedPages = 1;
            DBG_fn_vError("UI bitmap font \"%s\": glyphs on pages 3 and up are not drawn\n", m_Name.c_str());
        }
        pen += s * g->m_wAdvance + params.m_fTracking + (c == u' ' ? spaceExtra : 0.0f);
    }

    if ((params.m_ucFlags & text::FontDrawParams::kUnderline) && pages > 0) {
        // Placed as the framework's own draw places it, on the glyphs' baseline.
        const Glyph& first = count > 0 && text ? glyphOr(text[0]) : none;
        const float baseline = height - y;
        float top = baseline - s * (m_fUnderlineOffset + m_fUnderlineThickness / 2);
        float bottom = baseline - s * (m_fUnderlineOffset - m_fUnderlineThickness / 2);
        // Vertices are truncated to whole units, so a thinner line could vanish. A line from 21.8
        // to 22.2 becomes 22.2 to 23.2.
        if (bottom - top < 1.0f) {
            top = bottom;
            bottom = top + 1.0f;
        }
        QuadBatchState state = pageStates[0];
        state.m_cVertexShader = kColouredVertexShader;
        state.m_cPixelShader = kColouredPixelShader;
        UIVertex* write = SetTexturedBatchState(0, state);
        // The pen stands after the last character's tracking, which is taken off so that the line
        // does not stick out.
        const QuadDesc quad{s * first.m_wOffsetX + x, pen - params.m_fTracking, top, bottom, tx, ty, depth, 0.0f,
                            0.0f, 0.0f, 0.0f, 0.0f, colour};
        WriteTexturedQuad(quad, write);
        CommitTexturedQuads(0, 1);
    }
    // Empties both slots, so the icons, which all go through slot 0, land on top of the glyphs of
    // either page.
    FlushTexturedQuadBatches();

    for (uint32_t i = 0; i < iconCount; ++i) {
        UIVertex* write = SetTexturedBatchState(0, icons[i].m_stState);
        WriteTexturedQuad(icons[i].m_stQuad, write);
        CommitTexturedQuads(0, 1);
        FlushTexturedQuadBatches();
    }
    display->m_iLastBlendingMode = -1;
    display->m_ucLastAlphaBlendFirst = 0;
    return true;
}

}  // namespace quarn
