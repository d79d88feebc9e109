#include "ai/natives/AI_Natives.h"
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
