/*
 * Measures strings and turns them into textured glyph quads, either in the buffers of a mesh or in
 * a static array of screen vertices. A mesh is laid out word by word: a word is measured, fitted
 * on the line or moved to the next, then written as quads. The layout record carries the pen, text
 * position, line and vertex count from step to step, so the steps must run in that order. A line
 * is aligned horizontally when it closes, the whole block vertically after the last one. Narrow
 * and wide strings share the templates, and a scale ramp changes the context's scale while quads
 * are written.
 */
#include "engine/rendering/fonts/detail/GDRV_TextLayout.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/fonts/GDRV_Font.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

// Absorbs rounding. A box measured from the same text adds the advances in another order than the
// layout does, and without slack its last word could wrap.
constexpr float kLayoutSlack = 0.000001f;
constexpr float kScreenTextScale = 275.0f;

// One array serves all calls, so the vertices of a screen text last only until the next one is
// built.
GDRV_st_ScreenTextVertex s_astScreenText[GDRV_C_ScreenTextVertices];

// Uses the context's scale at the moment of the call, so under a ramp the same character measures
// differently along the text.
float layoutAdvance(const GDRV_st_TextContext* c, uint32_t ulCode) {
    return GDRV_fn_fGlyphWidth(c, GDRV_fn_pfGlyphRect(c->m_pstFont, ulCode));
}

// The character code of one unit: bytes of narrow strings are codes 0 to
// 255, units of wide strings 0 to 65,535 (256 and above take the font's
// default glyph).
uint32_t layoutCode(char c) { return static_cast<uint8_t>(c); }
uint32_t layoutCode(uint16_t c) { return c; }

template <class Unit>
bool layoutIsBreak(const GDRV_st_TextContext* c, const Unit* s, uint32_t i, uint32_t n) {
    // In the four units a, b, backslash, n, the pair at 2 and 3 is a break. A backslash in the
    // last place has no partner and counts as an ordinary character.
    return i + 1 < n && layoutCode(s[i]) == c->m_ucEscape && layoutCode(s[i + 1]) == 'n';
}

// Copied as bytes because the vertices are addressed as a byte array, not as floats.
void layoutWriteFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

// Units up to the terminating zero, looked at no further than the cut.
template <class Unit>
uint32_t layoutLength(const Unit* pText) {
    uint32_t n = 0;
    while (n < GDRV_C_TextMaxLength && pText[n]) ++n;
    return n;
}

template <class Unit>
uint32_t layoutFullLength(const Unit* pText) {
    uint32_t n = 0;
    while (pText[n]) ++n;
    return n;
}

}  // namespace

// ---- Sizes ----------------------------------------------------------------------------------------------

namespace {
template <class Unit>
float layoutStringWidth(const Unit* pText) {
    const GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    if (!c || !pText) return 0.0f;
    float w = 0.0f;
    // Breaks are not recognised here: a backslash and its n add their glyph widths like other
    // characters, which suits text kept on one line.
    for (const Unit* p = pText; *p; ++p) w += layoutAdvance(c, layoutCode(*p));
    return w;
}

template <class Unit>
float layoutAutoWidth(const Unit* pText) {
    const GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    if (!c || !pText) return 0.0f;
    const uint32_t n = layoutFullLength(pText);
    float widest = 0.0f, line = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        if (layoutIsBreak(c, pText, i, n)) {
            widest = std::max(widest, line);
            line = 0.0f;
            // Steps over the n; the loop's own increment steps over the backslash.
            ++i;
            continue;
        }
        line += layoutAdvance(c, layoutCode(pText[i]));
    }
    // No break follows the last line, so it is compared here. With advances of 0.02, lines of two
    // and three characters give 0.06.
    return std::max(widest, line);
}

template <class Unit>
float layoutAutoHeight(const Unit* pText) {
    const GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    if (!c || !pText) return 0.0f;
    const uint32_t n = layoutFullLength(pText);
    uint32_t breaks = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (layoutIsBreak(c, pText, i, n)) {
            ++breaks;
            ++i;
        }
    }
    // Two breaks make three lines, and an empty text still counts as one.
    return GDRV_fn_fFontLineHeight() * c->m_fScale * float(1 + breaks);
}
}  // namespace

float GDRV_fn_fStringWidth(const char* pcText) { return layoutStringWidth(pcText); }
float GDRV_fn_fAutoTextWidth(const char* pcText) { return layoutAutoWidth(pcText); }
float GDRV_fn_fAutoTextHeight(const char* pcText) { return layoutAutoHeight(pcText); }
float GDRV_fn_fAutoWideTextWidth(const uint16_t* puwText) { return layoutAutoWidth(puwText); }
float GDRV_fn_fAutoWideTextHeight(const uint16_t* puwText) { return layoutAutoHeight(puwText); }

// ---- World text ---------------------------------------------------------------------------------------

void GDRV_fn_vEmitGlyphQuad(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout,
                            const GDRV_st_GlyphRect* pstRect, float fLineOffset, float fHalfWidth, float fHalfHeight) {
    GDRV_st_TextLayout& l = *pstLayout;
    const float s = pstContext->m_fScale;
    // The box is centred on the origin: with a width of 1.0 and the pen at 0.2, the quad starts at
    // -0.5 + 0.2 = -0.3, plus the centring of kind 2.
    const float left = -fHalfWidth + l.m_fPenX + GDRV_fn_fGlyphCentreOffset(pstContext, pstRect);
    const float right = left + GDRV_fn_fRectWidth(pstRect) * s;
    const float top = fHalfHeight - fLineOffset;
    // The quad is as tall as the line, whatever the height of the glyph's own rectangle.
    const float bottom = top - GDRV_fn_fFontLineHeight() * s;
    if (l.m_pucVertices) {
        // Top left, bottom left, top right, bottom right: the index pattern in layoutBuildMesh
        // relies on this order.
        const float corners[4][4] = {{left, top, pstRect->m_fLeft, pstRect->m_fTop},
                                     {left, bottom, pstRect->m_fLeft, pstRect->m_fBottom},
                                     {right, top, pstRect->m_fRight, pstRect->m_fTop},
                                     {right, bottom, pstRect->m_fRight, pstRect->m_fBottom}};
        // The write place follows from the vertex count alone, so the count must grow by exactly
        // four for each quad. Room in the buffer is the caller's concern.
        uint8_t* v = l.m_pucVertices + size_t(l.m_uwVertexCount) * GDRV_C_TextVertexSize;
        for (const auto& c : corners) {
            layoutWriteFloat(v + 0, c[0]);
            // The text lies in the x, z plane with z up, so y is always 0.
            layoutWriteFloat(v + 4, 0.0f);
            layoutWriteFloat(v + 8, c[1]);
            layoutWriteFloat(v + 12, c[2]);
            layoutWriteFloat(v + 16, c[3]);
            std::memset(v + GDRV_C_TextVertexColour, 0xFF, 4);
            v += GDRV_C_TextVertexSize;
        }
    }
    // The pen moves by the advance, not by the quad's width, so kind and factor change the spacing
    // without stretching the glyphs.
    l.m_fPenX += GDRV_fn_fGlyphWidth(pstContext, pstRect);
    l.m_uwVertexCount = static_cast<uint16_t>(l.m_uwVertexCount + 4);
    ++l.m_ulGlyphCount;
}

namespace {
// Measures the next word and records its range, leaving the position where it was, before the
// leading spaces; only a break moves it. False means that nothing is left to lay out, which
// includes trailing spaces.
template <class Unit>
bool layoutNextWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const Unit* pcText) {
    GDRV_st_TextLayout& l = *pstLayout;
    const uint32_t n = l.m_uwLength;
    if (l.m_ulPosition >= n) return false;
    float spaces = 0.0f;
    uint32_t i = l.m_ulPosition;
    while (i < n && layoutCode(pcText[i]) == ' ') {
        spaces += layoutAdvance(pstContext, ' ');
        ++i;
    }
    l.m_bNewline = false;
    if (i >= n) {
        if (n != 1) return false;
        // A text of one space is laid out as that space.
        l.m_ulWordStart = n;
        l.m_ulWordEnd = n;
        l.m_fWordWidth = spaces;
        l.m_fBareWordWidth = 0.0f;
        return true;
    }
    l.m_ulWordStart = i;
    if (layoutIsBreak(pstContext, pcText, i, n)) {
        l.m_fWordWidth = 0.0f;
        l.m_fBareWordWidth = 0.0f;
        // Jumping past the break also drops the spaces in front of it, since nothing emits them.
        l.m_ulPosition = i + 2;
        l.m_ulWordStart = i + 2;
        l.m_ulWordEnd = i + 2;
        l.m_bNewline = true;
        return true;
    }
    float word = 0.0f;
    // A word also ends at a break, so two words joined by one come out as word, break, word.
    while (i < n && layoutCode(pcText[i]) != ' ' && !layoutIsBreak(pstContext, pcText, i, n)) {
        word += layoutAdvance(pstContext, layoutCode(pcText[i]));
        ++i;
    }
    l.m_ulWordEnd = i;
    // Both widths are needed: the spaces count if the word stays on the line and are dropped if it
    // starts a new one. One space and two letters of 0.02 each give 0.06 and 0.04.
    l.m_fWordWidth = spaces + word;
    l.m_fBareWordWidth = word;
    return true;
}

template <class Unit>
bool layoutFitWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const Unit* pcText, float fWidth,
                   float fHeight) {
    GDRV_st_TextLayout& l = *pstLayout;
    const float lineHeight = GDRV_fn_fFontLineHeight() * pstContext->m_fScale;
    // A break fails this test whatever room is left, so it always goes on to open a line.
    if (l.m_fPenX + l.m_fWordWidth <= fWidth + kLayoutSlack && !l.m_bNewline) return true;
    // With lines of 0.05 in a box of 0.12, the used height goes 0.05, 0.10, and a third line would
    // need 0.15. False ends the layout and the rest of the text is not shown.
    if (l.m_fUsedHeight + lineHeight > fHeight + kLayoutSlack) return false;
    // The closed line must be aligned before the pen is reset, because its free room is computed
    // from the pen.
    GDRV_fn_vAlignTextLine(pstLayout, fWidth);
    l.m_fPenX = 0.0f;
    ++l.m_ucLineCount;
    l.m_ulPosition = l.m_ulWordStart;   // leading spaces are dropped at a line start
    l.m_fUsedHeight += lineHeight;
    if (!l.m_bNewline && l.m_fBareWordWidth > fWidth) {
        // Cut the word before the character that makes it reach the box's
        // width; its first character stays, so that the layout always moves on.
        float sum = 0.0f;
        uint32_t i = l.m_ulPosition;
        for (; i < l.m_ulWordEnd; ++i) {
            const float a = layoutAdvance(pstContext, layoutCode(pcText[i]));
            if (sum + a >= fWidth && i > l.m_ulPosition) break;
            sum += a;
        }
        // The rest of the word is taken up by the next call as a word of its own. In a width of
        // 0.05 with advances of 0.02, five letters go out as two, two and one, if the height
        // allows.
        l.m_ulWordEnd = i;
    }
    return true;
}

template <class Unit>
void layoutEmitWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const Unit* pcText, float fWidth,
                    float fHeight) {
    GDRV_st_TextLayout& l = *pstLayout;
    // A break has no glyphs, and finding it already moved the position past it.
    if (l.m_bNewline) return;
    const float h0 = GDRV_fn_fFontLineHeight();
    // Starts at the position, not at the word's start, so that spaces before a word on the same
    // line move the pen too.
    for (uint32_t i = l.m_ulPosition; i < l.m_ulWordEnd; ++i) {
        const uint32_t code = layoutCode(pcText[i]);
        const GDRV_st_GlyphRect* rect = GDRV_fn_pfGlyphRect(pstContext->m_pstFont, code);
        // Spaces between words only move the pen; a text that is one space
        // (what an empty text or one that starts with a space becomes) shows
        // that space's glyph, so that the model always has a quad.
        if (code == ' ' && l.m_uwLength != 1) {
            l.m_fPenX += GDRV_fn_fGlyphWidth(pstContext, rect);
        } else {
            const float s = pstContext->m_fScale;
            float d = float(l.m_ucLineCount) * h0 * s;
            // Keeps glyphs of changing size in line. On the first line, mode 1 holds the bottoms
            // at the level of the starting scale and mode 2 the middles, while mode 3 leaves the
            // tops level. With h0 = 0.05, start 1 and s = 2, mode 1 raises the glyph by 0.05,
            // exactly its extra height.
            if (pstContext->m_ucRampMode == 1) d -= h0 * (s - pstContext->m_fRampStart);
            else if (pstContext->m_ucRampMode == 2) d -= h0 * (s - pstContext->m_fRampStart) * 0.5f;
            GDRV_fn_vEmitGlyphQuad(pstContext, pstLayout, rect, d, fWidth * 0.5f, fHeight * 0.5f);
        }
        // Spaces step the scale as well as glyphs, because the step was derived from the number of
        // units in the text.
        pstContext->m_fScale += pstContext->m_fScaleStep;
    }
    // This is what moves the layout on; without it the next call would find the same word again.
    l.m_ulPosition = l.m_ulWordEnd;
}

}  // namespace

bool GDRV_fn_bNextTextWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const char* pcText) {
    return layoutNextWord(pstContext, pstLayout, pcText);
}

bool GDRV_fn_bFitTextWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const char* pcText,
                          float fWidth, float fHeight) {
    return layoutFitWord(pstContext, pstLayout, pcText, fWidth, fHeight);
}

void GDRV_fn_vEmitTextWord(GDRV_st_TextContext* pstContext, GDRV_st_TextLayout* pstLayout, const char* pcText,
                           float fWidth, float fHeight) {
    layoutEmitWord(pstContext, pstLayout, pcText, fWidth, fHeight);
}

void GDRV_fn_vOffsetTextVertices(GDRV_st_TextLayout* pstLayout, uint32_t ulFirst, uint32_t ulEnd, float fDx, float fDz) {
    // Without locked vertices there is nothing to move. The range below excludes ulEnd, so an
    // empty line is an empty range.
    if (!pstLayout->m_pucVertices) return;
    for (uint32_t i = ulFirst; i < ulEnd; ++i) {
        uint8_t* v = pstLayout->m_pucVertices + size_t(i) * GDRV_C_TextVertexSize;
        float x, z;
        std::memcpy(&x, v, 4);
        std::memcpy(&z, v + 8, 4);
        layoutWriteFloat(v, x + fDx);
        layoutWriteFloat(v + 8, z + fDz);
    }
}

void GDRV_fn_vAlignTextLine(GDRV_st_TextLayout* pstLayout, float fWidth) {
    GDRV_st_TextLayout& l = *pstLayout;
    // With a width of 1.0 and the pen at 0.6 the room is 0.4: mode 1 moves the line right by 0.4,
    // mode 2 by 0.2 to centre it, and other modes leave it at the left.
    const float room = fWidth - l.m_fPenX;
    if (l.m_ucHorizontalMode == 1) GDRV_fn_vOffsetTextVertices(pstLayout, l.m_ulLineStart, l.m_uwVertexCount, room, 0.0f);
    else if (l.m_ucHorizontalMode == 2)
        GDRV_fn_vOffsetTextVertices(pstLayout, l.m_ulLineStart, l.m_uwVertexCount, room * 0.5f, 0.0f);
    // Recorded in every mode, so that the next line's shift does not move this one again.
    l.m_ulLineStart = l.m_uwVertexCount;
}

void GDRV_fn_vAlignTextBlock(GDRV_st_TextLayout* pstLayout, float fHeight) {
    GDRV_st_TextLayout& l = *pstLayout;
    // Downwards is negative z. A height of 0.3 with 0.1 used moves the block down by 0.2 in mode
    // 1, to the bottom, or by 0.1 in mode 2, to the middle. It covers all vertices, so it must run
    // once, after the last line.
    const float room = fHeight - l.m_fUsedHeight;
    if (l.m_ucVerticalMode == 1) GDRV_fn_vOffsetTextVertices(pstLayout, 0, l.m_uwVertexCount, 0.0f, -room);
    else if (l.m_ucVerticalMode == 2) GDRV_fn_vOffsetTextVertices(pstLayout, 0, l.m_uwVertexCount, 0.0f, -room * 0.5f);
}

namespace {
template <class Unit>
void layoutBuildMesh(GDRV_st_TextContext* pstContext, GRO_cl_Mesh* pstMesh, const Unit* pcText, float fWidth,
                     float fHeight, uint8_t ucHorizontal, uint8_t ucVertical) {
    if (!pstContext || !pstMesh || pstMesh->m_ucElementCount == 0) return;
    static const Unit kOneSpace[2] = {Unit(' '), Unit(0)};
    if (!pcText || !*pcText || layoutCode(pcText[0]) == ' ') pcText = kOneSpace;
    pstMesh->m_ulFlags |= GDRV_C_MeshIsText;

    GDRV_st_TextLayout l{};
    const float h0 = GDRV_fn_fFontLineHeight();
    // The first line is counted before a word is placed; layoutFitWord adds only the lines after
    // it.
    l.m_fUsedHeight = h0;
    l.m_uwLength = static_cast<uint16_t>(layoutLength(pcText));
    l.m_ucHorizontalMode = ucHorizontal;
    l.m_ucVerticalMode = ucVertical;

    GDRV_st_TextContext& c = *pstContext;
    if (c.m_ucRampMode >= 1 && c.m_ucRampMode <= 3) {
        c.m_fScale = c.m_fRampStart;
        // Five units from scale 1 to 2 step by 0.25, so the last unit is drawn at 2. A single unit
        // has no step, which also avoids dividing by zero.
        c.m_fScaleStep = l.m_uwLength > 1 ? (c.m_fRampEnd - c.m_fRampStart) / float(l.m_uwLength - 1) : 0.0f;
    } else {
        // A ramp leaves the scale where its last character ended, so a text without one must start
        // again from 1.
        c.m_fScale = 1.0f;
        c.m_fScaleStep = 0.0f;
    }
    c.m_fLargestRampScale = std::max(c.m_fRampStart, c.m_fRampEnd);
    // A size of 0 asks for a box that fits the text. This comes after the scale is set, since the
    // measured sizes are multiplied by it.
    if (fWidth == 0.0f) fWidth = layoutAutoWidth(pcText);
    if (fHeight == 0.0f) fHeight = layoutAutoHeight(pcText);

    // The pool marks the entry in use; the mesh's references hold its buffers.
    GDRV_st_TextBufferEntry* pair = GDRV_fn_pstFindTextBuffer(pstContext, l.m_uwLength);
    // If there is no buffer or the lock fails, the vertex pointer stays null, the layout is
    // skipped and the mesh ends up with zero counts.
    IDirect3DVertexBuffer9* vb = pair ? GDRV_fn_pVertexBuffer(pair->m_pstVertices) : nullptr;
    void* locked = nullptr;
    if (vb && vb->Lock(0, 0, &locked, GDRV_fn_ulBufferLockFlags(pair->m_pstVertices, false)) == D3D_OK)
        l.m_pucVertices = static_cast<uint8_t*>(locked);

    // Without a font texture there is no line height: nothing is laid out.
    if (l.m_pucVertices && h0 > 0.0f && fHeight >= h0) {
        while (layoutNextWord(pstContext, &l, pcText)) {
            if (!layoutFitWord(pstContext, &l, pcText, fWidth, fHeight)) break;
            layoutEmitWord(pstContext, &l, pcText, fWidth, fHeight);
        }
    }
    // No later word closes the last line, so it is aligned here, before the block.
    GDRV_fn_vAlignTextLine(&l, fWidth);
    GDRV_fn_vAlignTextBlock(&l, fHeight);
    // Unlocked only now, because both alignments still rewrite vertices in the locked memory.
    if (l.m_pucVertices) vb->Unlock();

    IDirect3DIndexBuffer9* ib = pair ? GDRV_fn_pIndexBuffer(pair->m_pstIndices) : nullptr;
    void* indices = nullptr;
    if (ib && l.m_ulGlyphCount && ib->Lock(0, 0, &indices, GDRV_fn_ulBufferLockFlags(pair->m_pstIndices, false)) == D3D_OK) {
        auto* out = static_cast<uint16_t*>(indices);
        for (uint32_t g = 0; g < l.m_ulGlyphCount; ++g) {
            // Each quad uses four vertices: glyph 2 starts at 8 and gives the triangles 8, 9, 10
            // and 9, 11, 10, which share the edge from 9 to 10.
            const uint16_t b = static_cast<uint16_t>(4 * g);
            const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3),
                                     uint16_t(b + 2)};
            std::memcpy(out + 6 * g, six, sizeof(six));
        }
        ib->Unlock();
    }

    GRO_st_MeshElement& e = pstMesh->element(0);
    // Set even when nothing was laid out, so that the counts of an earlier text do not stay in the
    // element.
    e.m_uwFirstVertex = 0;
    e.m_uwVertexCount = l.m_uwVertexCount;
    e.m_uwStartIndex = 0;
    e.m_uwPrimitiveCount = static_cast<uint16_t>(2 * l.m_ulGlyphCount);
    e.m_ucPrimitiveType = D3DPT_TRIANGLELIST;
    if (pair) {
        // The mesh is given the buffer's full capacity, four vertices for each character; the
        // element's counts limit what is drawn.
        GRO_fn_vSetMeshVertexBuffer(pstMesh, pair->m_pstVertices, 4u * pair->m_uwCapacity);
        GRO_fn_vSetMeshIndexBuffer(pstMesh, pair->m_pstIndices);
        pstMesh->m_ucVertexSize = GDRV_C_TextVertexSize;
    }

    float box[6];
    if (fWidth != 0.0f && fHeight != 0.0f) {
        // The box is flat in y and centred like the quads: 0.4 by 0.1 spans x from -0.2 to 0.2 and
        // z from -0.05 to 0.05.
        const float b[6] = {-fWidth * 0.5f, 0.0f, -fHeight * 0.5f, fWidth * 0.5f, 0.0f, fHeight * 0.5f};
        std::memcpy(box, b, sizeof(box));
    } else {
        // A side can still be 0 here, for instance when nothing could be measured. The other side
        // then gives a square, and with both at 0 the box is a point.
        const float sq = (fWidth != 0.0f ? fWidth : fHeight) * 0.5f;
        const float b[6] = {-sq, 0.0f, -sq, sq, 0.0f, sq};
        std::memcpy(box, b, sizeof(box));
    }
    GRO_fn_vSetMeshBox(pstMesh, box);
}
}  // namespace

void GDRV_fn_vBuildTextMesh(GDRV_st_TextContext* pstContext, GRO_cl_Mesh* pstMesh, const char* pcText, float fWidth,
                            float fHeight) {
    layoutBuildMesh(pstContext, pstMesh, pcText, fWidth, fHeight, 0, 0);
}

void GDRV_fn_vBuildWideTextMesh(GDRV_st_TextContext* pstContext, GRO_cl_Mesh* pstMesh, const uint16_t* puwText,
                                float fWidth, float fHeight, uint8_t ucHorizontal, uint8_t ucVertical) {
    layoutBuildMesh(pstContext, pstMesh, puwText, fWidth, fHeight, ucHorizontal, ucVertical);
}

// ---- Screen text ---------------------------------------------------------------------------------------

const GDRV_st_ScreenTextVertex* GDRV_fn_pBuildScreenText(const char* pcText, float fX, float fY,
                                                         uint32_t* pulVertexCount) {
    uint32_t count = 0;
    const GDRV_st_TextContext* c = GDRV_g_pstTextContext;
    if (c && pcText) {
        // Half the text's width, so that the text is centred on fX: a width of 0.2 gives 0.2 * 0.5
        // * 275 = 27.5, and with fX = 320 the first glyph starts at 292.5.
        const float a = GDRV_fn_fStringWidth(pcText) * 0.5f * kScreenTextScale;
        const float b = GDRV_fn_fFontLineHeight() * c->m_fScale * 0.5f * kScreenTextScale;
        float pen = fX;
        // Stops while six more vertices still fit in the limit; characters beyond it are left out.
        for (const char* p = pcText; *p && count + 6 <= GDRV_C_ScreenTextMaxChars * 6; ++p) {
            const GDRV_st_GlyphRect* r = GDRV_fn_pfGlyphRect(c->m_pstFont, static_cast<uint8_t>(*p));
            if (!r) break;
            const float left = pen - a;
            const float right = left + GDRV_fn_fRectWidth(r) * c->m_fScale * kScreenTextScale;
            // Here y grows downwards, unlike the z of mesh text, so the top is the smaller value.
            const float top = fY - b, bottom = fY + b;
            // There is no index buffer for screen text, so the two triangles of a glyph repeat the
            // corners they share.
            const GDRV_st_ScreenTextVertex six[6] = {
                {left, top, 0.9f, 1.0f, r->m_fLeft, r->m_fTop},        {left, bottom, 0.9f, 1.0f, r->m_fLeft, r->m_fBottom},
                {right, top, 0.9f, 1.0f, r->m_fRight, r->m_fTop},      {left, bottom, 0.9f, 1.0f, r->m_fLeft, r->m_fBottom},
                {right, bottom, 0.9f, 1.0f, r->m_fRight, r->m_fBottom}, {right, top, 0.9f, 1.0f, r->m_fRight, r->m_fTop}};
            std::memcpy(&s_astScreenText[count], six, sizeof(six));
            count += 6;
            pen += GDRV_fn_fGlyphWidth(c, r) * kScreenTextScale;
        }
    }
    // The returned array is never null and may still hold an earlier text, so the caller must go
    // by this count.
    if (pulVertexCount) *pulVertexCount = count;
    return s_astScreenText;
}

void GDRV_fn_vDrawText(GRO_st_ModelElement* pstElement, const char* pcText, float fWidth, float fHeight) {
    if (!pstElement || !pstElement->m_pstMesh) return;
    // Slot 0 has to exist before its material can be set on the next line.
    if (pstElement->m_ucSlotCount == 0) GFX_fn_vSetElementMaterialCount(pstElement, 1);
    GRO_fn_vSetElementMaterial(pstElement, 0, nullptr);
    GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, pstElement->m_pstMesh, pcText, fWidth, fHeight);
}
