#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "ai/runtime/AI_StringPool.h"
#include "engine/DBG/DBG.h"

AI_Word AI_Function_DBG_NopA(const AI_Word*) { return 0; }

AI_Word AI_Function_DBG_Print(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char>(args[0]);
    if (text) DBG_fn_vTrace("%s", text);
    AI_fn_vReleaseTempString(text);
    return 0;
}

AI_Word AI_Function_DBG_Zero12(const AI_Word*) { return 0; }
AI_Word AI_Function_DBG_MinusOne15(const AI_Word*) { return AI_Word(0xFFFFFFFFu); }
AI_Word AI_Function_DBG_Identity(const AI_Word* args) { return args[0]; }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesDBG(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x0A, DBG_NopA, "n:"),
        AI_NATIVE(0x0E, DBG_Print, "n:s"),
        AI_NATIVE(0x12, DBG_Zero12, "i:"),
        AI_NATIVE(0x15, DBG_MinusOne15, "i:"),
        AI_NATIVE(0x17, DBG_Identity, "i:i"),
        {0x46B, AI_Function_DBG_Identity, "AI_Function_DBG_Identity2", "i:i"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
