// The debug natives (DBG): the trace and print calls that AI code built with
// traces makes, kept as stubs so that such code runs unchanged (those that
// take a text release it), the console print, world names, the current
// world's viewport sizes and the lower-texture-resolution switch.
#include "ai/natives/AI_Natives.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/world/WOR.h"

namespace {

// The constant empty text the string stubs answer.
const char dbgEmptyText[] = "";

AI_Word dbgNothing(const AI_Word*) { return 0; }
AI_Word dbgEmpty(const AI_Word*) { return AI_fn_ulPointerWord(dbgEmptyText); }
AI_Word dbgMinusOne(const AI_Word*) { return AI_Word(0xFFFFFFFFu); }
// A trace of one text: the text is released, nothing else.
AI_Word dbgTrace(const AI_Word* args) {
    AI_cl_TakenString text(args[0]);
    return 0;
}
// A trace of a value and a text: the text (second word) is released.
AI_Word dbgTraceValue(const AI_Word* args) {
    AI_cl_TakenString text(args[1]);
    return 0;
}

// The pixel size of a current-world viewport times its scale, rounded as the
// float sum with 2^23 rounds it (to nearest, ties to even) for products
// below 2^23; 0 for an index at or past the world's viewports, a free
// viewport slot or no current world.
AI_Word dbgViewportSize(AI_Word ulIndex, bool bHeight) {
    const WOR_cl_World* world = WOR_g_pstCurrentWorld;
    const uint8_t index = static_cast<uint8_t>(ulIndex);
    if (!world || index >= world->mst_Viewports.m_ulCount) return 0;
    const GFX_st_View* view = BAS_fn_pGetElement(&world->mst_Viewports, index)->pstView;
    if (!view) return 0;
    const float product = bHeight ? float(view->m_uwHeight) * view->m_fHeight : float(view->m_uwWidth) * view->m_fWidth;
    const float sum = product + 8388608.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &sum, sizeof bits);
    return bits & 0xFFFFu;
}

}  // namespace

AI_Word AI_Function_DBG_NopA(const AI_Word* args) { return dbgNothing(args); }

// The console is the program's standard output: the text and a line end.
AI_Word AI_Function_DBG_Print(const AI_Word* args) {
    AI_cl_TakenString text(args[0]);
    if (text.Get()) {
        std::fputs(text.Get(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}

AI_Word AI_Function_DBG_Zero12(const AI_Word* args) { return dbgNothing(args); }
AI_Word AI_Function_DBG_MinusOne15(const AI_Word* args) { return dbgMinusOne(args); }
AI_Word AI_Function_DBG_Identity(const AI_Word* args) { return args[0]; }
AI_Word AI_Function_DBG_True(const AI_Word*) { return 1; }

// A key outside the name table is formatted into one static buffer, which
// the next such call overwrites.
AI_Word AI_Function_DBG_GetWorldName(const AI_Word* args) {
    return AI_fn_ulPointerWord(WOR_fn_pszGetWorldName(args[0]));
}

AI_Word AI_Function_DBG_GetViewportWidth(const AI_Word* args) { return dbgViewportSize(args[0], false); }
AI_Word AI_Function_DBG_GetViewportHeight(const AI_Word* args) { return dbgViewportSize(args[0], true); }

// The same byte as the graphics natives' switch.
AI_Word AI_Function_DBG_SetLowerTextureRes(const AI_Word* args) {
    GFX_fn_vSetLowerTextureRes((args[0] & 0xFF) != 0);
    return 0;
}

// The entries of this file's natives, which the library's list gathers. The
// stubs share their few bodies; each id keeps its own name.
const AI_st_NativePair* AI_fn_pNativesDBG(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x0A, DBG_NopA, "n:"),
        {0x0B, dbgNothing, "AI_Function_DBG_NopB", "n:"},
        {0x0C, dbgNothing, "AI_Function_DBG_NopC", "n:"},
        {0x0D, dbgTrace, "AI_Function_DBG_TraceD", "n:s"},
        AI_NATIVE(0x0E, DBG_Print, "n:s"),
        {0x0F, dbgNothing, "AI_Function_DBG_NopF", "n:"},
        {0x10, dbgNothing, "AI_Function_DBG_Nop10", "n:"},
        {0x11, dbgEmpty, "AI_Function_DBG_EmptyString11", "s:"},
        AI_NATIVE(0x12, DBG_Zero12, "i:"),
        {0x14, dbgEmpty, "AI_Function_DBG_EmptyString14", "s:"},
        AI_NATIVE(0x15, DBG_MinusOne15, "i:"),
        AI_NATIVE(0x16, DBG_GetWorldName, "s:i"),
        AI_NATIVE(0x17, DBG_Identity, "i:i"),
        {0x18, dbgTrace, "AI_Function_DBG_Trace18", "n:s"},
        {0x19, dbgNothing, "AI_Function_DBG_Nop19", "n:"},
        {0x1A, dbgNothing, "AI_Function_DBG_Nop1A", "n:"},
        {0x1B, dbgMinusOne, "AI_Function_DBG_MinusOne1B", "i:"},
        {0x1C, dbgTraceValue, "AI_Function_DBG_TraceValue1C", "n:is"},
        {0x1D, dbgTraceValue, "AI_Function_DBG_TraceValue1D", "n:is"},
        {0x1E, dbgNothing, "AI_Function_DBG_Nop1E", "n:"},
        {0x1F, dbgNothing, "AI_Function_DBG_Nop1F", "n:"},
        {0x21, dbgTrace, "AI_Function_DBG_Trace21", "n:s"},
        AI_NATIVE(0x22, DBG_GetViewportWidth, "h:i"),
        AI_NATIVE(0x23, DBG_GetViewportHeight, "h:i"),
        {0x24, dbgNothing, "AI_Function_DBG_Nop24", "n:"},
        {0x25, dbgNothing, "AI_Function_DBG_Nop25", "n:"},
        {0x26, dbgEmpty, "AI_Function_DBG_EmptyString26", "s:"},
        {0x27, dbgTrace, "AI_Function_DBG_Trace27", "n:s"},
        {0x46B, AI_Function_DBG_Identity, "AI_Function_DBG_Identity2", "i:i"},
        {0x9CE, dbgNothing, "AI_Function_DBG_Nop9CE", "n:"},
        {0x9CF, dbgTrace, "AI_Function_DBG_Trace9CF", "n:s"},
        {0x9D0, dbgEmpty, "AI_Function_DBG_EmptyString9D0", "s:"},
        {0x9D1, dbgNothing, "AI_Function_DBG_Zero9D1", "i:"},
        {0x9D2, dbgNothing, "AI_Function_DBG_Nop9D2", "n:"},
        AI_NATIVE(0x9D3, DBG_SetLowerTextureRes, "n:i"),
        {0x9D4, dbgTraceValue, "AI_Function_DBG_TraceValue9D4", "n:is"},
        {0x9D5, dbgNothing, "AI_Function_DBG_False9D5", "b:"},
        {0x9D6, dbgNothing, "AI_Function_DBG_False9D6", "b:"},
        {0x9D7, dbgNothing, "AI_Function_DBG_Nop9D7", "n:"},
        {0x9D8, dbgTraceValue, "AI_Function_DBG_TraceValue9D8", "n:is"},
        {0x9D9, dbgTrace, "AI_Function_DBG_Trace9D9", "n:s"},
        {0x9DA, dbgTraceValue, "AI_Function_DBG_TraceValue9DA", "n:is"},
        {0x9DB, dbgTrace, "AI_Function_DBG_Trace9DB", "n:s"},
        {0x9DC, dbgTraceValue, "AI_Function_DBG_TraceValue9DC", "n:is"},
        {0x9DD, dbgTrace, "AI_Function_DBG_Trace9DD", "n:s"},
        {0x9DE, dbgTrace, "AI_Function_DBG_Trace9DE", "n:s"},
        {0x9DF, dbgTrace, "AI_Function_DBG_Trace9DF", "n:s"},
        {0x9E0, dbgNothing, "AI_Function_DBG_Nop9E0", "n:"},
        {0x9E1, dbgNothing, "AI_Function_DBG_False9E1", "b:"},
        {0x9E2, dbgEmpty, "AI_Function_DBG_EmptyString9E2", "s:"},
        {0x9E3, dbgNothing, "AI_Function_DBG_Nop9E3", "n:"},
        {0x9E6, dbgNothing, "AI_Function_DBG_Nop9E6", "n:"},
        {0x9E7, dbgNothing, "AI_Function_DBG_Nop9E7", "n:"},
        {0x9E8, dbgTrace, "AI_Function_DBG_Trace9E8", "n:s"},
        {0x9E9, dbgEmpty, "AI_Function_DBG_EmptyString9E9", "s:"},
        AI_NATIVE(0x9EA, DBG_True, "b:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
