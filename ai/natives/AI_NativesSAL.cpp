// The saved-game natives (SAL): each calls one operation of the save and
// load manager. Without a manager they answer their neutral value (0, -1,
// false or the empty text) and still release their name argument.
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/game/saveload/SAL.h"

namespace {

SAL_cl_BaseSaveAndLoadManager* SalNativesManager() { return SAL_g_pSaveAndLoadManager; }

// A copy of the text in the temporary string pool, or the constant empty
// text when there is nothing to copy or no room.
AI_Word SalNativesPoolText(const char16_t* wszText) {
    static const char16_t s_wszEmpty[1] = {0};
    if (!wszText || !wszText[0]) return AI_fn_ulPointerWord(s_wszEmpty);
    uint32_t n = 0;
    while (wszText[n]) ++n;
    char16_t* pool = AI_fn_wszNewPoolString(n);
    if (!pool) return AI_fn_ulPointerWord(s_wszEmpty);
    for (uint32_t i = 0; i <= n; ++i) pool[i] = wszText[i];
    return AI_fn_ulPointerWord(pool);
}

}  // namespace

AI_Word AI_Function_SAL_RefreshSaves(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    return m ? AI_Word(m->EnumerateSaves()) : AI_Word(-1);
}

AI_Word AI_Function_SAL_FreeSaves(const AI_Word*) {
    if (SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager()) m->ForgetSaves();
    return 0;
}

AI_Word AI_Function_SAL_GetSaveCount(const AI_Word*) {
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    return m ? AI_Word(m->GetSaveCount()) : 0;
}

AI_Word AI_Function_SAL_GetSaveName(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    return SalNativesPoolText(m ? m->GetSaveName(int32_t(args[0])) : nullptr);
}

AI_Word AI_Function_SAL_FindSave(const AI_Word* args) {
    const auto* name = AI_fn_pWordAs<const char16_t>(args[0]);
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    const int32_t index = (m && name) ? m->FindSave(name) : -1;
    AI_fn_vReleaseTempWString(name);
    return AI_Word(index);
}

AI_Word AI_Function_SAL_SaveExists(const AI_Word* args) {
    const auto* name = AI_fn_pWordAs<const char16_t>(args[0]);
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    const bool exists = m && name && m->SaveExists(name);
    AI_fn_vReleaseTempWString(name);
    return exists ? 1 : 0;
}

AI_Word AI_Function_SAL_WriteSave(const AI_Word* args) {
    const auto* name = AI_fn_pWordAs<const char16_t>(args[0]);
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    const int32_t result = (m && name) ? m->WriteSave(name, args[1], args[2], 0) : -1;
    AI_fn_vReleaseTempWString(name);
    return AI_Word(result);
}

AI_Word AI_Function_SAL_ReadSave(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    return m ? AI_Word(m->ReadSave(int32_t(args[0]), args[1], args[2], args[3])) : AI_Word(-1);
}

AI_Word AI_Function_SAL_DeleteSave(const AI_Word* args) {
    SAL_cl_BaseSaveAndLoadManager* m = SalNativesManager();
    return m ? AI_Word(m->DeleteSave(int32_t(args[0]))) : AI_Word(-1);
}

// A second block of ids makes the same four calls.
AI_Word AI_Function_SAL_WriteSaveB(const AI_Word* args) { return AI_Function_SAL_WriteSave(args); }
AI_Word AI_Function_SAL_ReadSaveB(const AI_Word* args) { return AI_Function_SAL_ReadSave(args); }
AI_Word AI_Function_SAL_DeleteSaveB(const AI_Word* args) { return AI_Function_SAL_DeleteSave(args); }
AI_Word AI_Function_SAL_RefreshSavesB(const AI_Word* args) { return AI_Function_SAL_RefreshSaves(args); }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesSAL(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x60E, SAL_GetSaveCount, "i:"),
        AI_NATIVE(0x60F, SAL_GetSaveName, "w:i"),
        AI_NATIVE(0x616, SAL_WriteSave, "i:wii"),
        AI_NATIVE(0x617, SAL_ReadSave, "i:iiii"),
        AI_NATIVE(0x618, SAL_DeleteSave, "i:i"),
        AI_NATIVE(0x619, SAL_RefreshSaves, "i:"),
        AI_NATIVE(0x61A, SAL_FreeSaves, "n:"),
        AI_NATIVE(0x61B, SAL_FindSave, "i:w"),
        AI_NATIVE(0x61C, SAL_SaveExists, "b:w"),
        AI_NATIVE(0x62E, SAL_WriteSaveB, "i:wii"),
        AI_NATIVE(0x62F, SAL_DeleteSaveB, "i:i"),
        AI_NATIVE(0x630, SAL_RefreshSavesB, "i:"),
        AI_NATIVE(0x631, SAL_ReadSaveB, "i:iiii"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
