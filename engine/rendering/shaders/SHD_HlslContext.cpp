/*
 * Supplies the pieces that shader nodes use to write HLSL text into the sections of a
 * SHD_st_HlslContext. Draw state and pass word become context flags, and those flags decide which
 * shared blocks are written and in what form. A shared block typically reserves a slot of
 * interpolator components, assigns them in the vertex body and reads the same slot back in the
 * pixel body. The declarations are derived from the components taken, so
 * SHD_fn_vDeclareInterpolators has to run after the last allocation. Links between nodes turn into
 * expressions through the cast tables, and the last part keeps a context's pointers valid when
 * memory is compacted.
 */
#include "engine/rendering/shaders/detail/SHD_HlslContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"
#include "engine/foundation/memory/MEM.h"

SHD_st_InterpolatorSlot* SHD_g_pstVelocityScreenSlot = nullptr;
SHD_st_InterpolatorSlot* SHD_g_pstPrePassDepthSlot = nullptr;

namespace {

// Indexed by component number, so 0 to 3 give x, y, z and w.
const char hlslctx_acLetters[] = "xyzw";

// A chunk to format into; without a pool (a caller outside a generation) a
// scratch buffer, so that nothing is written through null.
char* hlslctx_szChunk() {
    // One buffer shared by all calls made without a pool: a second call overwrites the first
    // result, so such a caller must use each text before asking for another.
    static char s_acScratch[SHD_k_TextChunkSize];
    char* chunk = SHD_fn_pstGetTextPool() ? SHD_fn_szTakeTextChunk() : nullptr;
    if (!chunk) chunk = s_acScratch;
    chunk[0] = '\0';
    return chunk;
}

// The pattern with every "%s" replaced by szName, bounded by the chunk.
char* hlslctx_szSubstitute(const char* szPattern, const char* szName) {
    // With the name "uv0" the pattern "float2(%s.x, %s.y)" becomes "float2(uv0.x, uv0.y)". The
    // patterns hold from zero to four "%s", which is why this walks the text instead of using
    // snprintf with a fixed argument list.
    char* out = hlslctx_szChunk();
    size_t used = 0;
    const size_t nameLength = strlen(szName);
    for (const char* p = szPattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            size_t n = nameLength;
            // A name that does not fit is cut so that one character remains for the terminator;
            // used therefore stops at SHD_k_TextChunkSize - 1.
            if (used + n >= SHD_k_TextChunkSize) n = SHD_k_TextChunkSize - 1 - used;
            memcpy(out + used, szName, n);
            used += n;
            // Steps over the 's'; the loop's own increment then passes the rest of the pair.
            ++p;
            if (used >= SHD_k_TextChunkSize - 1) break;
        } else {
            if (used + 1 >= SHD_k_TextChunkSize) break;
            out[used++] = *p;
        }
    }
    out[used] = '\0';
    return out;
}

// Reads up to ulCount floats from pfDefaults, and four for a width outside 1 to 3. The "%f" format
// writes six decimals, so 0.5 and 1 give "float2(0.500000,1.000000)", and a value below about
// 0.0000005 is written as zero.
char* hlslctx_szDefaults(uint32_t ulCount, const float* pfDefaults) {
    char* out = hlslctx_szChunk();
    switch (ulCount) {
    case 1: snprintf(out, SHD_k_TextChunkSize, "%f", double(pfDefaults[0])); break;
    case 2: snprintf(out, SHD_k_TextChunkSize, "float2(%f,%f)", double(pfDefaults[0]), double(pfDefaults[1])); break;
    case 3:
        snprintf(out, SHD_k_TextChunkSize, "float3(%f,%f,%f)", double(pfDefaults[0]), double(pfDefaults[1]),
                 double(pfDefaults[2]));
        break;
    default:
        snprintf(out, SHD_k_TextChunkSize, "float4(%f,%f,%f,%f)", double(pfDefaults[0]), double(pfDefaults[1]),
                 double(pfDefaults[2]), double(pfDefaults[3]));
        break;
    }
    return out;
}

// The source's output type (1..4), or 0 when the link gives none to cast.
uint32_t hlslctx_ulSourceType(const SHD_st_InputLink* pstLink) {
    if (!pstLink || !pstLink->poSource) return 0;
    // The index is checked before the node is asked for its type, so a link with an output number
    // out of range falls back to the defaults.
    if (pstLink->ulOutput >= SHD_k_MaxOutputs) return 0;
    const uint32_t type = pstLink->poSource->ulGetOutputType(pstLink->ulOutput, false);
    return (type >= SHD_e_TypeFloat2 && type <= SHD_e_TypeFloat) ? type : 0;
}

// The cast patterns, [source type float2, float3, float4, float][selector];
// null: the defaults.
const char* const hlslctx_apszCast1[4][8] = {
    {nullptr, nullptr, "%s.x", "%s.z", "%s.x", "%s.y", nullptr, nullptr},
    {nullptr, "%s.x", "%s.x", "%s.z", "%s.x", "%s.y", "%s.z", nullptr},
    {"%s.x", "%s.x", "%s.x", "%s.z", "%s.x", "%s.y", "%s.z", "%s.w"},
    {"%s.x", "%s.x", "%s.x", "%s.x", "%s.x", "%s.x", "%s.x", "%s.x"},
};
// The float3 source's single-component selectors write the broadcast the
// float4 source gets: a text that compiles where the original left none.
const char* const hlslctx_apszCast2[4][8] = {
    {"(%s).xy", "(%s).xy", "(%s).xy", "(%s).xy", "(%s).xy", "(%s).xy", "(%s).xy", "(%s).xy"},
    {"float2(%s.x, %s.y)", "float2(%s.x, %s.y)", "float2(%s.x, %s.y)", "float2(%s.z, %s.w)", "float2(%s.x, %s.x)",
     "float2(%s.y, %s.y)", "float2(%s.z, %s.z)", "float2(%s.w, %s.w)"},
    {"float2(%s.x, %s.y)", "float2(%s.x, %s.y)", "float2(%s.x, %s.y)", "float2(%s.z, %s.w)", "float2(%s.x, %s.x)",
     "float2(%s.y, %s.y)", "float2(%s.z, %s.z)", "float2(%s.w, %s.w)"},
    {"float2(%s, %s)", "float2(%s, %s)", "float2(%s, %s)", "float2(%s, %s)", "float2(%s, %s)", "float2(%s, %s)",
     "float2(%s, %s)", "float2(%s, %s)"},
};
// Casts to three components. What the selector does not supply is filled with 1.0f, so the x
// selector on a float4 named c gives "float3(c.x, 1.0f, 1.0f)". A float source fills all three
// components with its value.
const char* const hlslctx_apszCast3[4][8] = {
    {nullptr, nullptr, "float3(%s.x, %s.y, 1.0f)", nullptr, "float3(%s.x, 1.0f, 1.0f)", "float3(%s.y, 1.0f, 1.0f)",
     nullptr, nullptr},
    {"float3(%s.x, %s.y, %s.z)", "%s", "float3(%s.x, %s.y, 1.0f)", "float3(%s.z, %s.w, 1.0f)",
     "float3(%s.x, 1.0f, 1.0f)", "float3(%s.y, 1.0f, 1.0f)", "float3(%s.z, 1.0f, 1.0f)", nullptr},
    {"float3(%s.x, %s.y, %s.z)", "float3(%s.x, %s.y, %s.z)", "float3(%s.x, %s.y, 1.0f)", "float3(%s.z, %s.w, 1.0f)",
     "float3(%s.x, 1.0f, 1.0f)", "float3(%s.y, 1.0f, 1.0f)", "float3(%s.z, 1.0f, 1.0f)", "float3(%s.w, 1.0f, 1.0f)"},
    {"float3(%s, %s, %s)", "float3(%s, %s, %s)", "float3(%s, %s, %s)", "float3(%s, %s, %s)", "float3(%s, %s, %s)",
     "float3(%s, %s, %s)", "float3(%s, %s, %s)", "float3(%s, %s, %s)"},
};
// Casts to four components, for float2, float3 and float4 sources only; hlslctx_szCast handles a
// float source itself. A single-component selector repeats that component four times for float3
// and float4 sources, while a float2 source is padded with ones.
const char* const hlslctx_apszCast4[3][8] = {
    {"float4(%s.x, %s.y,1.0f,1.0f)", "float4(%s.x, %s.y,1.0f,1.0f)", "float4(%s.x, %s.y,1.0f,1.0f)",
     "float4(%s.z, %s.w,1.0f,1.0f)", "float4(%s.x, 1.0f,1.0f,1.0f)", "float4(%s.y, 1.0f,1.0f,1.0f)",
     "float4(1.0f, 1.0f, 1.0f,1.0f)", "float4(1.0f, 1.0f, 1.0f,1.0f)"},
    {"float4(%s.x,%s.y,%s.z,1.0f)", "float4(%s.x,%s.y,%s.z,1.0f)", "float4(%s.x,%s.y,1.0f,1.0f)",
     "float4(%s.z,%s.w,1.0f,1.0f)", "float4(%s.x,%s.x,%s.x,%s.x)", "float4(%s.y,%s.y,%s.y,%s.y)",
     "float4(%s.z,%s.z,%s.z,%s.z)", "float4(%s.w,%s.w,%s.w,%s.w)"},
    {"%s", "float4(%s.x,%s.y,%s.z,1.0f)", "float4(%s.x,%s.y,1.0f,1.0f)", "float4(%s.z,%s.w,1.0f,1.0f)",
     "float4(%s.x,%s.x,%s.x,%s.x)", "float4(%s.y,%s.y,%s.y,%s.y)", "float4(%s.z,%s.z,%s.z,%s.z)",
     "float4(%s.w,%s.w,%s.w,%s.w)"},
};

// Turns a link into an expression of ulWidth components. The source's type picks the table row and
// the selector picks the column. An unconnected link, an unusable type or a null pattern gives the
// caller's defaults, so the result is usable text in each case.
char* hlslctx_szCast(const SHD_st_InputLink* pstLink, uint32_t ulWidth, const float* pfDefaults) {
    const uint32_t type = hlslctx_ulSourceType(pstLink);
    if (type == 0) return hlslctx_szDefaults(ulWidth, pfDefaults);
    // The mask keeps the index inside the eight columns of the tables.
    const uint32_t selector = pstLink->ulSelector & 7;
    const char* name = pstLink->poSource->szGetOutputName(pstLink->ulOutput);
    if (!name) name = "";
    // Row order of the tables: float2, float3, float4, float.
    const uint32_t row = type == SHD_e_TypeFloat ? 3 : type - 1;
    const char* pattern = nullptr;
    switch (ulWidth) {
    case 1: pattern = hlslctx_apszCast1[row][selector]; break;
    case 2: pattern = hlslctx_apszCast2[row][selector]; break;
    case 3: pattern = hlslctx_apszCast3[row][selector]; break;
    default:
        if (row == 3) {
            // Here the link's own type counts, not only the source's: a link typed float casts the
            // name as it is, and other link types add .x or .y before the cast.
            if (pstLink->ulType == SHD_e_TypeFloat) pattern = "((float4)%s)";
            else pattern = selector == SHD_e_SelX ? "((float4)%s.x)" : "((float4)%s.y)";
        } else {
            pattern = hlslctx_apszCast4[row][selector];
        }
        break;
    }
    // A null table entry is a deliberate gap and ends in the defaults, the same as an unconnected
    // link.
    if (!pattern) return hlslctx_szDefaults(ulWidth, pfDefaults);
    return hlslctx_szSubstitute(pattern, name);
}

uint32_t hlslctx_ulTaken(const SHD_st_HlslContext* pstCtx, uint32_t ulInterpolator) {
    uint32_t taken = 0;
    for (uint32_t c = 0; c < 4; ++c) taken += pstCtx->m_aucInterpolators[ulInterpolator][c] ? 1u : 0u;
    return taken;
}

// The slot reserved for a shared block: allocated with four components on
// first use.
SHD_st_InterpolatorSlot* hlslctx_pstSharedSlot(SHD_st_HlslContext* pstCtx, uint32_t eSlot) {
    // A zero count marks a slot that has not been allocated. Later callers find the count set and
    // get the same components, so the vertex side and the pixel side agree on where the value
    // travels.
    SHD_st_InterpolatorSlot* slot = SHD_fn_pstContextSlot(pstCtx, eSlot);
    if (slot->ucCount == 0) SHD_fn_vAllocInterpolators(slot, pstCtx, 4);
    return slot;
}

char* hlslctx_szVs(SHD_st_HlslContext* pstCtx) { return SHD_fn_szSection(pstCtx, SHD_e_VsBody); }
char* hlslctx_szPs(SHD_st_HlslContext* pstCtx) { return SHD_fn_szSection(pstCtx, SHD_e_PsBody); }

}  // namespace

// ---- draw configuration -------------------------------------------------------

void SHD_fn_vCopyDrawConfiguration(SHD_st_HlslContext* pstCtx, const GFX_st_DrawState* pstDraw, uint32_t ulPassWord) {
    // Bits are added to the flags already in the context, and only SHD_k_CtxBShadowSplit is
    // cleared first. A context used again for another draw state therefore keeps its earlier bits
    // unless the caller resets them.
    uint32_t a = pstCtx->m_ulFlagsA;
    uint32_t b = pstCtx->m_ulFlagsB & ~SHD_k_CtxBShadowSplit;
    // Moves the two low bits of the fog field into bits 10 and 11: a pass word of 0x00600000 adds
    // 0xC00.
    a |= ((ulPassWord >> 21) & 3u) << 10;
    if (ulPassWord & (1u << 30)) a |= SHD_k_CtxAFogCombine;
    if (ulPassWord & (1u << 7)) a |= SHD_k_CtxAHighRange;
    if (ulPassWord & (1u << 15)) a |= SHD_k_CtxAOcclusionMap;
    // Without a draw state only the bits taken from the pass word are added.
    if (pstDraw) {
        const uint32_t f = pstDraw->m_ulDrawFlags;
        const uint32_t m = pstDraw->m_ulDrawMode;
        const uint32_t bits = pstDraw->m_ucFlags;
        if (f & (1u << 4)) a |= SHD_k_CtxASkinned;
        if (f & (1u << 9)) a |= SHD_k_CtxACompressedPos;
        if (f & (7u << 5)) a |= SHD_k_CtxAMorph;
        if (f & (1u << 13)) a |= SHD_k_CtxANearAlpha;
        if (bits & (1u << 2)) a |= SHD_k_CtxAParticle;
        if (f & (1u << 2)) a |= SHD_k_CtxANoTangentFrame;
        if (bits & (1u << 3)) a |= SHD_k_CtxATerrain;
        // Either wet bit sets the one flag. Which root input feeds the wet term is decided
        // separately, by genvar_Graph::vWet.
        if (f & (3u << 23)) a |= SHD_k_CtxAWet;
        if (f & (1u << 25)) a |= SHD_k_CtxAInstancing2;
        if (f & (1u << 26)) a |= SHD_k_CtxAInstancing3;
        if (f & (1u << 19)) b |= SHD_k_CtxBAlphaBlendTest;
        if (bits & (1u << 5)) b |= SHD_k_CtxBVelocity;
        // Double skinning needs bits 3 and 4 together, while bit 4 alone already sets
        // SHD_k_CtxASkinned.
        if ((f & (3u << 3)) == (3u << 3)) b |= SHD_k_CtxBDoubleSkinning;
        if (f & (1u << 27)) b |= SHD_k_CtxBTrail;
        if (f & (1u << 29)) b |= SHD_k_CtxBVertexLightColor;
        if (m & (1u << 11)) b |= SHD_k_CtxBDistortion;
        if (m & (1u << 12)) b |= SHD_k_CtxBDistortionDepth;
        if (f & (1u << 18)) b |= SHD_k_CtxBShadowSplit;
        if (f & (1u << 28)) b |= SHD_k_CtxBPrePassAlphaTest;
        if (m & (1u << 6)) b |= SHD_k_CtxBPrePassDepth;
        // Bits 7 and 8 of the draw mode form a two-bit number that moves to bits 14 and 15: a mode
        // of 0x180 adds 0xC000.
        b |= ((m >> 7) & 3u) << 14;
        if (m & (1u << 9)) b |= SHD_k_CtxBFur;
        if (m & (1u << 10)) b |= SHD_k_CtxBBloomClamp;
        if (m & (1u << 13)) b |= SHD_k_CtxBAlphaBroadcast;
        if (m & (1u << 14)) b |= SHD_k_CtxBDistortionCorrection;
    }
    pstCtx->m_ulFlagsA = a;
    pstCtx->m_ulFlagsB = b;
}

// ---- interpolators -------------------------------------------------------------

void SHD_fn_vFreeGlobalSlot(SHD_st_InterpolatorSlot** ppstSlot) {
    if (!ppstSlot || !*ppstSlot) return;
    // The slot is returned to the C heap, so it must have come from malloc and not from the MEM
    // allocator. The caller's pointer is cleared afterwards, which makes a second call harmless.
    free(*ppstSlot);
    *ppstSlot = nullptr;
}

// Frees the components but not the slots that refer to them. A slot that keeps a nonzero ucCount
// would still name components that can now be given to someone else.
void SHD_fn_vClearInterpolators(SHD_st_HlslContext* pstCtx) {
    memset(pstCtx->m_aucInterpolators, 0, sizeof(pstCtx->m_aucInterpolators));
    pstCtx->m_ucInterpolatorOverflow = 0;
}

// An index out of range reports no free components, so it looks like a full interpolator.
uint32_t SHD_fn_ulFreeComponents(const SHD_st_HlslContext* pstCtx, uint32_t ulInterpolator) {
    if (ulInterpolator >= SHD_k_InterpolatorCount) return 0;
    return 4 - hlslctx_ulTaken(pstCtx, ulInterpolator);
}

uint32_t SHD_fn_ulFreeComponentsAll(const SHD_st_HlslContext* pstCtx) {
    uint32_t free = 0;
    for (uint32_t i = 0; i < SHD_k_InterpolatorCount; ++i) free += SHD_fn_ulFreeComponents(pstCtx, i);
    return free;
}

// Returns interpolator * 4 + component: with interpolator 0 full and x and y of interpolator 1
// taken, the result is 6. When nothing is free the result is 0, which is also a valid position, so
// only the overflow flag tells the two apart.
uint32_t SHD_fn_ulFirstFreeComponent(SHD_st_HlslContext* pstCtx) {
    for (uint32_t i = 0; i < SHD_k_InterpolatorCount; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            if (!pstCtx->m_aucInterpolators[i][c]) return i * 4 + c;
    pstCtx->m_ucInterpolatorOverflow = 1;
    return 0;
}

// Takes the first interpolator with room for the whole value. If interpolator 0 has three
// components taken, a request for two goes to x and y of interpolator 1, and a later request for
// one still finds w of interpolator 0. Counts outside 1 to 4 are clamped.
void SHD_fn_vAllocInterpolators(SHD_st_InterpolatorSlot* pstSlot, SHD_st_HlslContext* pstCtx, uint32_t ulCount) {
    if (!pstSlot || !pstCtx) return;
    if (ulCount < 1) ulCount = 1;
    if (ulCount > 4) ulCount = 4;
    pstSlot->ucCount = static_cast<uint8_t>(ulCount);
    for (uint32_t i = 0; i < SHD_k_InterpolatorCount; ++i) {
        if (SHD_fn_ulFreeComponents(pstCtx, i) < ulCount) continue;
        for (uint32_t j = 0; j < ulCount; ++j) {
            // The search for a free component ends in time because the interpolator was just found
            // to have at least ulCount of them. Taking the lowest one keeps the used components
            // contiguous from x.
            uint32_t c = 0;
            while (pstCtx->m_aucInterpolators[i][c]) ++c;
            pstCtx->m_aucInterpolators[i][c] = 1;
            pstSlot->aucInterpolator[j] = static_cast<uint8_t>(i);
            pstSlot->aucComponent[j] = static_cast<uint8_t>(c);
        }
        return;
    }
    // No interpolator holds the whole value: spread it, component by component.
    for (uint32_t j = 0; j < ulCount; ++j) {
        // The overflow flag is cleared for a moment so that it tells whether this one component
        // found a place, and is then combined with the earlier state so that an old overflow is
        // not lost.
        const bool wasOverflow = pstCtx->m_ucInterpolatorOverflow != 0;
        pstCtx->m_ucInterpolatorOverflow = 0;
        const uint32_t at = SHD_fn_ulFirstFreeComponent(pstCtx);
        const bool overflow = pstCtx->m_ucInterpolatorOverflow != 0;
        // On overflow nothing is marked; the component is recorded as x of interpolator 0 and
        // m_ucInterpolatorOverflow tells the caller that the layout does not fit.
        if (!overflow) pstCtx->m_aucInterpolators[at / 4][at % 4] = 1;
        pstCtx->m_ucInterpolatorOverflow = static_cast<uint8_t>(wasOverflow || overflow);
        pstSlot->aucInterpolator[j] = static_cast<uint8_t>(at / 4);
        pstSlot->aucComponent[j] = static_cast<uint8_t>(at % 4);
    }
}

void SHD_fn_vWriteInterpolators(const SHD_st_InterpolatorSlot* pstSlot, char* szSection, const char* szValue) {
    if (!pstSlot || !szSection) return;
    const uint32_t count = pstSlot->ucCount > 4 ? 4 : pstSlot->ucCount;
    for (uint32_t j = 0; j < count; ++j)
        SHD_fn_vAppendFormat(szSection, "\tOutput.MainInterpolator%02d.%c = (%s).%c;\n", pstSlot->aucInterpolator[j] & 7,
                             hlslctx_acLetters[pstSlot->aucComponent[j] & 3], szValue ? szValue : "0",
                             hlslctx_acLetters[j]);
}

// The counterpart of SHD_fn_vWriteInterpolators: the same slot gives
// "float2(MainInterpolator01.z,MainInterpolator01.w)". A null or unallocated slot reads x of
// interpolator 0, so the text stays a complete expression.
char* SHD_fn_szReadInterpolator(const SHD_st_InterpolatorSlot* pstSlot) {
    char* out = hlslctx_szChunk();
    const uint32_t count = (!pstSlot || pstSlot->ucCount == 0) ? 1 : (pstSlot->ucCount > 4 ? 4 : pstSlot->ucCount);
    // used runs along the text as pieces are added. The longest result has four components at 21
    // characters each after a prefix of 7, 91 characters in all.
    int used = count == 1 ? snprintf(out, SHD_k_TextChunkSize, "float(") :
                            snprintf(out, SHD_k_TextChunkSize, "float%1u(", count);
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t interpolator = pstSlot ? pstSlot->aucInterpolator[j] & 7 : 0;
        const uint32_t component = pstSlot ? pstSlot->aucComponent[j] & 3 : 0;
        used += snprintf(out + used, SHD_k_TextChunkSize - static_cast<size_t>(used), "MainInterpolator%02u.%c%c",
                         interpolator, hlslctx_acLetters[component], j + 1 == count ? ')' : ',');
    }
    return out;
}

// Writes the vertex output structure and the pixel parameters from the same counts, so the two
// stages match. An allocation made after this call could use a component that was not declared.
void SHD_fn_vDeclareInterpolators(SHD_st_HlslContext* pstCtx) {
    static const char* const types[5] = {"", "float", "float2", "float3", "float4"};
    for (uint32_t i = 0; i < SHD_k_InterpolatorCount; ++i) {
        // The count can serve as the width because allocation always takes the lowest free
        // component: two taken components are x and y, which float2 covers. Marking components out
        // of order would break this.
        const uint32_t taken = hlslctx_ulTaken(pstCtx, i);
        if (taken == 0) continue;
        SHD_fn_vAppendFormat(SHD_fn_szSection(pstCtx, SHD_e_VsOutputStruct), "\t%s MainInterpolator%02u : TEXCOORD%u;\n",
                             types[taken], i, i);
        SHD_fn_vAppendFormat(SHD_fn_szSection(pstCtx, SHD_e_PsParameters),
                             "\tin %s MainInterpolator%02u : TEXCOORD%u,\n", types[taken], i, i);
    }
}

// ---- casts ---------------------------------------------------------------------

char* SHD_fn_szCastToFloat1(const SHD_st_InputLink* pstLink, float f0) {
    // The array always has four entries, with zeros behind the ones given, because
    // hlslctx_szDefaults picks how many to read by the width. The defaults are used only when the
    // link gives no usable expression.
    const float defaults[4] = {f0, 0, 0, 0};
    return hlslctx_szCast(pstLink, 1, defaults);
}
char* SHD_fn_szCastToFloat2(const SHD_st_InputLink* pstLink, float f0, float f1) {
    const float defaults[4] = {f0, f1, 0, 0};
    return hlslctx_szCast(pstLink, 2, defaults);
}
char* SHD_fn_szCastToFloat3(const SHD_st_InputLink* pstLink, float f0, float f1, float f2) {
    const float defaults[4] = {f0, f1, f2, 0};
    return hlslctx_szCast(pstLink, 3, defaults);
}
char* SHD_fn_szCastToFloat4(const SHD_st_InputLink* pstLink, float f0, float f1, float f2, float f3) {
    const float defaults[4] = {f0, f1, f2, f3};
    return hlslctx_szCast(pstLink, 4, defaults);
}

// ---- shared node blocks --------------------------------------------------------

int32_t SHD_fn_lPixelShaderLevel() {
    // Without a driver (tools, tests) the generation targets shader model 3.
    const uint32_t level = GDRV_g_ulPixelShaderProfile;
    return level == 0 ? 13 : static_cast<int32_t>(level);
}

// Writes a comment into the pixel body that names the node, which makes the generated text easier
// to follow. A null node writes nothing.
void SHD_fn_vEmitNodeHeader(SHD_st_HlslContext* pstCtx, const SHD_cl_ShaderNode* poNode) {
    if (!poNode) return;
    const SHD_st_NodeDescriptor* desc = poNode->pstGetDescriptor();
    SHD_fn_vAppendFormat(hlslctx_szPs(pstCtx), "\n\t// ---- %s ----\n",
                         desc && desc->szEnumName ? desc->szEnumName : "node");
}

// Passes the view normal to the pixel body as v3Normal. The flag guard matters because the block
// declares that name in several sections, and a second declaration would not compile. The vertex
// body must already have vViewNormal.
void SHD_fn_vEmitViewNormal(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode) {
    if (!SHD_fn_bFirstFlagA(pstCtx, SHD_k_CtxAViewNormal)) return;
    SHD_cl_TextMarkScope mark;
    SHD_fn_vEmitNodeHeader(pstCtx, poNode);
    SHD_fn_vAppendString(SHD_fn_szSection(pstCtx, SHD_e_VsOutputStruct), "\tfloat3 v3Normal : COLOR0;\n");
    SHD_fn_vAppendString(SHD_fn_szSection(pstCtx, SHD_e_PsParameters), "\tin float3 v3Normal_packed : COLOR0,\n");
    // Colour interpolators are limited to the range 0 to 1 before shader model 3, so the normal is
    // packed as n * 0.5 + 0.5 and unpacked as 2 * p - 1: -1 travels as 0 and comes back as -1.
    // From level 13 on it is passed as it is.
    if (SHD_fn_lPixelShaderLevel() < 13) {
        SHD_fn_vAppendString(hlslctx_szVs(pstCtx),
                             "\tOutput.v3Normal = normalize(vViewNormal.xyz) * 0.5f + float3(0.5f,0.5f,0.5f);\n");
        SHD_fn_vAppendString(hlslctx_szPs(pstCtx),
                             "\tfloat3 v3Normal = normalize(2.0f * v3Normal_packed - (float3)1.0f);\n");
    } else {
        SHD_fn_vAppendString(hlslctx_szVs(pstCtx), "\tOutput.v3Normal = /*normalize*/(vViewNormal.xyz);\n");
        // Interpolation between vertices changes the length of the vector, so it is normalized
        // again for each pixel.
        SHD_fn_vAppendString(hlslctx_szPs(pstCtx), "\tfloat3 v3Normal = normalize(v3Normal_packed);\n");
    }
}

// There is no flag guard as in the neighbouring blocks: each call writes the declarations again,
// so a caller must not repeat it within one context. The pixel variable takes the name of the
// node's output 0, while the vertex variable has a fixed name.
void SHD_fn_vEmitTangentEyeVector(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode) {
    SHD_cl_TextMarkScope mark;
    SHD_st_InterpolatorSlot* slot = hlslctx_pstSharedSlot(pstCtx, SHD_e_SlotTangentEyeVector);
    const char* name = poNode ? poNode->szGetOutputName(0) : nullptr;
    SHD_fn_vAppendFormat(hlslctx_szPs(pstCtx), "\tfloat4 %s = %s\n;", name ? name : "vTangentEyeVec0",
                         SHD_fn_szReadInterpolator(slot));
    // In view space the eye sits at the origin, so the negated position points from the surface to
    // the eye.
    SHD_fn_vAppendString(hlslctx_szVs(pstCtx),
                         "float3\t\tViewEyeVec = -vViewPosition;\t\t\t\n\tfloat4 vTangentEyeVec0 = float4(ViewEyeVec,0.0f);\t\n");
    SHD_fn_vWriteInterpolators(slot, hlslctx_szVs(pstCtx), "vTangentEyeVec0");
}

void SHD_fn_vEmitTangentSpace(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode) {
    if (pstCtx->m_ulFlagsA & SHD_k_CtxATangentSpace) return;
    // The normal has to come first, because the pixel text below uses v3Normal in the cross
    // product.
    SHD_fn_vEmitViewNormal(pstCtx, poNode);
    pstCtx->m_ulFlagsA |= SHD_k_CtxATangentSpace;
    SHD_cl_TextMarkScope mark;
    SHD_st_InterpolatorSlot* slot = hlslctx_pstSharedSlot(pstCtx, SHD_e_SlotTangentFrame);
    // The handedness rides in w, so the tangent and the sign fit one slot of four components.
    SHD_fn_vAppendString(hlslctx_szVs(pstCtx),
                         "\tfloat4 vTangent0_tmp = vObjectTangentView0;\n\tvTangent0_tmp.w = fTangentHandiness;\n");
    SHD_fn_vWriteInterpolators(slot, hlslctx_szVs(pstCtx), "vTangent0_tmp");
    // Only xyz is normalized, which leaves the sign in w intact for the binormal. The rows are
    // tangent, binormal and normal, and the transposed matrix serves as the way back to view
    // space, as holds for perpendicular unit rows.
    SHD_fn_vAppendFormat(hlslctx_szPs(pstCtx),
                         "\tfloat4 vTangent0 = %s;\n\tvTangent0.xyz = normalize(vTangent0.xyz);\n"
                         "\tfloat3 vBinormal0 = cross(v3Normal.xyz, vTangent0.xyz) * vTangent0.w;\n"
                         "\tfloat3x3 vViewToTangentSpace0 = float3x3(vTangent0.xyz, vBinormal0.xyz, v3Normal.xyz);\n"
                         "\tfloat3x3 vTangentSpaceToView0 = transpose(vViewToTangentSpace0);\n",
                         SHD_fn_szReadInterpolator(slot));
}

void SHD_fn_vEmitViewPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode* poNode) {
    if (!SHD_fn_bFirstFlagA(pstCtx, SHD_k_CtxAViewPosition)) return;
    (void)poNode;
    SHD_cl_TextMarkScope mark;
    // The slot is reserved on first use, so vertex write and pixel read share its components. The
    // pixel variable repeats the vertex name, which is possible because each lives in its own
    // function.
    SHD_st_InterpolatorSlot* slot = hlslctx_pstSharedSlot(pstCtx, SHD_e_SlotViewPosition);
    SHD_fn_vWriteInterpolators(slot, hlslctx_szVs(pstCtx), "vViewPosition");
    SHD_fn_vAppendFormat(hlslctx_szPs(pstCtx), "\tfloat4 vViewPosition = %s;\n", SHD_fn_szReadInterpolator(slot));
}

void SHD_fn_vEmitWorldPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode*) {
    if (!SHD_fn_bFirstFlagB(pstCtx, SHD_k_CtxBWorldPosition)) return;
    // A skinned mesh gets no text from here, although the flag has already been tested. For other
    // meshes the position is built from three dot products, one for each row of gm_ObjectToWorld.
    if (pstCtx->m_ulFlagsA & SHD_k_CtxASkinned) return;
    SHD_fn_vAppendString(hlslctx_szVs(pstCtx),
                         "\tfloat3 vWorldPosition;\n"
                         "\tvWorldPosition.x = dot(vPosition, gm_ObjectToWorld[0]);\n"
                         "\tvWorldPosition.y = dot(vPosition, gm_ObjectToWorld[1]);\n"
                         "\tvWorldPosition.z = dot(vPosition, gm_ObjectToWorld[2]);\n");
}

void SHD_fn_vEmitCustomProjPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode*) {
    if (!SHD_fn_bFirstFlagA(pstCtx, SHD_k_CtxACustomProjPosition)) return;
    SHD_cl_TextMarkScope mark;
    SHD_st_InterpolatorSlot* slot = hlslctx_pstSharedSlot(pstCtx, SHD_e_SlotCustomProjPosition);
    // Projects the view position and a second point one unit higher in y. Only z and w of both are
    // kept, as z1, z2, w1, w2, so that they fit one slot: the pixel side finds the first depth as
    // x over z and the second as y over w.
    SHD_fn_vAppendString(hlslctx_szVs(pstCtx),
                         "\tfloat4 vViewPosition2 = vViewPosition + float4(0.0f, 1.0f, 0.0f, 0.0f);\n"
                         "\tfloat4 ProjPosition1;\n\tfloat4 ProjPosition2;\n"
                         "\tProjPosition1.x = dot(vViewPosition, g_mProjection[0]);\n"
                         "\tProjPosition1.y = dot(vViewPosition, g_mProjection[1]);\n"
                         "\tProjPosition1.z = dot(vViewPosition, g_mProjection[2]);\n"
                         "\tProjPosition1.w = dot(vViewPosition, g_mProjection[3]);\n"
                         "\tProjPosition2.x = dot(vViewPosition2, g_mProjection[0]);\n"
                         "\tProjPosition2.y = dot(vViewPosition2, g_mProjection[1]);\n"
                         "\tProjPosition2.z = dot(vViewPosition2, g_mProjection[2]);\n"
                         "\tProjPosition2.w = dot(vViewPosition2, g_mProjection[3]);\n"
                         "\tProjPosition1 = float4(ProjPosition1.z, ProjPosition2.z, ProjPosition1.w, ProjPosition2.w);\n");
    SHD_fn_vWriteInterpolators(slot, hlslctx_szVs(pstCtx), "ProjPosition1");
    SHD_fn_vAppendFormat(hlslctx_szPs(pstCtx), "\tfloat4 vCustomProjPos = %s;\n", SHD_fn_szReadInterpolator(slot));
}

void SHD_fn_vEmitScreenPosition(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode*) {
    if (!SHD_fn_bFirstFlagA(pstCtx, SHD_k_CtxAScreenPosition)) return;
    SHD_cl_TextMarkScope mark;
    SHD_st_InterpolatorSlot* slot = hlslctx_pstSharedSlot(pstCtx, SHD_e_SlotScreenPosition);
    // When SHD_k_CtxAVertexScreenPos is set the block is skipped, so vTempScreenPos must already
    // be in the vertex body; the write below uses it in both cases. The matrix gives 0.5 * x + 0.5
    // * w and -0.5 * y + 0.5 * w, so after division by w the range -1 to 1 becomes 0 to 1 with y
    // turned over. That division is left to the reader of vScreenPosition.
    if (!(pstCtx->m_ulFlagsA & SHD_k_CtxAVertexScreenPos))
        SHD_fn_vAppendString(hlslctx_szVs(pstCtx),
                             "\tfloat4x4 Mr = { 0.5f, 0.0f, 0.0f, 0.0f,\n"
                             "\t                0.0f, -0.5f, 0.0f, 0.0f,\n"
                             "\t                0.0f, 0.0f, 1.0f, 0.0f,\n"
                             "\t                0.5f, 0.5f, 0.0f, 1.0f };\n"
                             "\tfloat4 vTempScreenPos = mul(vProjPosition, Mr);\n");
    SHD_fn_vWriteInterpolators(slot, hlslctx_szVs(pstCtx), "vTempScreenPos");
    SHD_fn_vAppendFormat(hlslctx_szPs(pstCtx), "\tfloat4 vScreenPosition = %s;\n", SHD_fn_szReadInterpolator(slot));
}

void SHD_fn_vEmitVertexColorInput(SHD_st_HlslContext* pstCtx, SHD_cl_ShaderNode*) {
    if (!SHD_fn_bFirstFlagA(pstCtx, SHD_k_CtxAVertexColorIn)) return;
    SHD_fn_vAppendString(SHD_fn_szSection(pstCtx, SHD_e_VsParameters), "\tfloat4 v4Color0 : COLOR0,\n");
    // Trails scale the colour in place, so vertex text that follows sees the scaled value. The
    // register c119 has to agree with the gf_TrailHDRI entry of the register table.
    if (pstCtx->m_ulFlagsB & SHD_k_CtxBTrail) {
        SHD_fn_vAppendString(SHD_fn_szSection(pstCtx, SHD_e_VsDeclarations), "float gf_TrailHDRI : register(c119);\n");
        SHD_fn_vAppendString(hlslctx_szVs(pstCtx), "\tv4Color0.rgb *= gf_TrailHDRI;\n");
    }
}

// ---- register map --------------------------------------------------------------

namespace {
// Each entry gives the stage (0 vertex, 1 pixel), the register kind, the first and last register,
// both included, and the name. Ranges overlap on purpose of use: c119 of the vertex stage serves
// gam_BlendMatrices as well as gf_TrailHDRI, so a register number does not identify a constant. A
// name alone does not either, as MaterialDiffuse is c3 in one stage and c0 in the other. Array
// lengths also differ by stage: gav_PointLightPositions spans 15 registers for vertices and 8 for
// pixels.
const SHD_st_RegisterEntry hlslctx_astRegisters[] = {
    {0, 'c', 0, 2, "g_mObjectToView"},
    {0, 'c', 3, 3, "MaterialDiffuse"},
    {0, 'c', 4, 7, "g_mProjection"},
    {0, 'c', 8, 8, "g_AverageColor"},
    {0, 'c', 9, 11, "g_mObjectToView_Previous"},
    {0, 'c', 12, 15, "g_mProjection_Previous"},
    {0, 'c', 10, 24, "gav_PointLightPositions"},
    {0, 'c', 25, 39, "gav_PointLightParams"},
    {0, 'c', 40, 54, "gav_PointLightColors"},
    {0, 'c', 55, 61, "gav_SpotLightPositions"},
    {0, 'c', 62, 68, "gav_SpotLightDirections"},
    {0, 'c', 69, 75, "gav_SpotLightParams"},
    {0, 'c', 76, 82, "gav_SpotLightColors"},
    {0, 'i', 0, 0, "g_mNbPointLights"},
    {0, 'i', 5, 5, "g_mNbSpotLights"},
    {0, 'c', 20, 109, "gam_BlendMatrices_Previous"},
    {0, 'c', 84, 84, "gv_CSPreMultiplier"},
    {0, 'c', 85, 85, "gv_CSSpeeds"},
    {0, 'c', 86, 86, "gv_CSAmplitudes"},
    {0, 'c', 87, 87, "gaf_SunLightShadowCoef"},
    {0, 'c', 87, 89, "gmViewToWorldMatrix"},
    {0, 'c', 88, 99, "gav_ShadowMatrices"},
    {0, 'c', 100, 100, "gv_Wind"},
    {0, 'c', 103, 103, "gaf_ShadowParams"},
    {0, 'c', 104, 105, "gm_ViewportMatrix"},
    {0, 'c', 106, 109, "gm_ShadowMapProjMatrix"},
    {0, 'c', 110, 112, "gm_ObjectToWorld"},
    {0, 'c', 113, 113, "g_vNbMorphValues"},
    {0, 'c', 114, 114, "gaf_MorphBlendCoef"},
    {0, 'c', 115, 115, "MaterialSpecular"},
    {0, 'c', 116, 116, "MaterialEmissive"},
    {0, 'c', 117, 117, "g_vTimeAndInflate"},
    {0, 'c', 118, 118, "gaf_UnpackPosInfos"},
    {0, 'c', 119, 238, "gam_BlendMatrices"},
    {0, 'c', 119, 119, "g_vVgtCompressionData"},
    {0, 'c', 120, 120, "g_vVgtIndexXenon"},
    {0, 'c', 121, 121, "g_vVgtAtlasInfo"},
    {0, 'c', 119, 119, "gf_TrailHDRI"},
    {0, 'c', 240, 240, "g_vMotionBlurVertexParams"},
    {1, 'c', 0, 0, "MaterialDiffuse"},
    {1, 'c', 1, 1, "MaterialSpecular"},
    {1, 'c', 2, 2, "MaterialEmissive"},
    {1, 'c', 3, 3, "gv_AmbientCube"},
    {1, 'c', 4, 5, "gvViewCubeCenter"},
    {1, 'c', 7, 7, "v4CubeAmbiant_LODDelta"},
    {1, 'c', 8, 8, "gav_CubeMapColor1"},
    {1, 'c', 9, 9, "gav_CubeMapColor2"},
    {1, 'c', 10, 10, "g_vTimeVector"},
    {1, 'c', 11, 11, "gv_SunLightDirection"},
    {1, 'c', 12, 12, "gv_SunLightColor"},
    {1, 'c', 13, 13, "gaf_ShadowParams"},
    {1, 'c', 13, 13, "gf_NearAlphaDistance"},
    {1, 'c', 14, 14, "gaf_SunLightShadowCoef"},
    {1, 'c', 15, 26, "gav_ShadowMatrices"},
    {1, 'c', 27, 29, "gmViewToWorldMatrix"},
    {1, 'c', 27, 30, "gm_WorldToViewMat"},
    {1, 'c', 30, 30, "gaf_AdditionnalFogParameters"},
    {1, 'c', 31, 31, "gaf_FogParameters"},
    {1, 'c', 32, 32, "gaf_AlphaTestBlendAndBloomParameters"},
    {1, 'c', 34, 34, "gav_OtherFlags"},
    {1, 'c', 35, 35, "g_AverageColor"},
    {1, 'c', 36, 43, "gav_PointLightPositions"},
    {1, 'c', 44, 51, "gav_PointLightParams"},
    {1, 'c', 52, 59, "gav_PointLightColors"},
    {1, 'i', 0, 0, "g_mNbPointLights"},
    {1, 'c', 60, 64, "gav_SpotLightPositions"},
    {1, 'c', 65, 69, "gav_SpotLightDirections"},
    {1, 'c', 70, 74, "gav_SpotLightParams"},
    {1, 'c', 75, 79, "gav_SpotLightColors"},
    {1, 'i', 8, 8, "g_mNbSpotLights"},
    {1, 'c', 100, 100, "gv_SfxParticleColor"},
    {1, 'c', 101, 101, "gaf_ZNearFarParameters"},
    {1, 'b', 5, 10, "gab_CompressedNM"},
    {1, 'b', 13, 13, "gb_VertexAmbientOcclusion"},
    {1, 's', 0, 15, "texture stages"},
};
}  // namespace

// The table is static and must not be freed. The count follows from the array's size, so a new
// entry needs no other change, and pulCount may be null.
const SHD_st_RegisterEntry* SHD_fn_pstRegisterMap(uint32_t* pulCount) {
    if (pulCount) *pulCount = sizeof(hlslctx_astRegisters) / sizeof(hlslctx_astRegisters[0]);
    return hlslctx_astRegisters;
}

// ---- relocation ----------------------------------------------------------------

namespace {
// A node's own step, once per compaction: the deformation node is also a
// node of the tree, whose step reaches it too.
void hlslctx_vFixUpNode(SHD_cl_ShaderNode* poNode) {
    // The order of the tests matters: relocation is begun only for a node that exists and should
    // be followed, and vFixUp runs only if that begin succeeds.
    if (poNode && MEM_fn_bShouldFollow(poNode) && MEM_fn_bBeginRelocation(poNode)) poNode->vFixUp();
}
}  // namespace

// Brings a context's pointers up to date after a compaction. Each pointer is translated before the
// object behind it is touched, since the old address may no longer hold it. A null context is
// ignored.
void SHD_fn_vRelocateHlslContext(SHD_st_HlslContext* pstCtx) {
    if (!pstCtx) return;
    MEM_fn_vRelocate(pstCtx->m_poPreNode);
    hlslctx_vFixUpNode(pstCtx->m_poPreNode);
    MEM_fn_vRelocate(pstCtx->m_poDeformation);
    hlslctx_vFixUpNode(pstCtx->m_poDeformation);
    // The cast is needed because the relocation call updates the pointer it is given; the vertex
    // input words themselves are not changed.
    uint32_t* inputs = const_cast<uint32_t*>(pstCtx->m_pulVertexInputs);
    MEM_fn_vRelocate(inputs);
    pstCtx->m_pulVertexInputs = inputs;
    MEM_fn_vRelocate(pstCtx->m_pstTree);
    if (SHD_st_ShaderTree* tree = pstCtx->m_pstTree) {
        // Through the set's step, which runs once per compaction whoever
        // asks: the tree's own step would translate its pointers again when
        // the set's holder relocates it too.
        SHD_st_ShaderTreeSet* owner = tree->m_pstOwner;
        // This translates a local copy. The owner field inside the tree is left for the tree's own
        // step, which would otherwise translate it a second time.
        MEM_fn_vRelocate(owner);
        // A tree with an owner is handled by the set, and only if the set should be followed. A
        // tree without one has nobody else to do it, so its own step is called directly.
        if (owner && MEM_fn_bShouldFollow(owner)) SHD_fn_vFixUpShaderTreeSet(owner);
        else if (!owner) SHD_fn_vRelocateShaderTree(tree);
    }
    // The links are inputs of the root, whose own step has translated their
    // sources already: translating them again would move them twice.
    MEM_fn_vRelocate(pstCtx->m_pstLink13);
    MEM_fn_vRelocate(pstCtx->m_pstLink14);
    MEM_fn_vRelocate(pstCtx->m_pstLink16);
    // Only the context's pointer is translated; the root's contents belong to the tree's step
    // above.
    MEM_fn_vRelocate(pstCtx->m_poRoot);
}
