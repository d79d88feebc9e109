// Localisation (LOC): the current language, the texts of the loaded string
// table, and text objects made or rebuilt with one shared block of text
// settings that AI code fills before it asks for a text.
#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include <string>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/text/TXT.h"

namespace {

// The text settings every text object of these natives is made with.
struct LOC_st_TextSettings {
    uint8_t m_ucSet;          // 1 after a reset, 0 once cleared
    // Cut to 8 bits when it is set, so an argument of 256 is stored as 0; the builders receive it
    // widened again as an int32_t.
    uint8_t m_ucColour;
    uint8_t m_ucAnchor;
    int32_t m_lFont;          // -1: the default font
    float m_fSize;
    float m_fX;
    float m_fY;
    // Handed to the builders as a pointer into the shared block, not as two values, so a builder
    // reads whatever the last setter left here.
    float m_afAnchor[2];
};

// One block serves every caller: settings left by one piece of AI code stay in force for the next
// text until a setter or a reset replaces them. The start values differ from a reset only in
// m_ucSet.
LOC_st_TextSettings locnatives_stSettings = {0, 0, 0, -1, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f}};

// Looked up afresh on each call, so no native holds on to a table that has since been replaced.
// The answer is null both without a text system and with one that has no table loaded.
const STR_st_Blob* locnatives_Table() { return TXT_g_pstTextSystem ? TXT_g_pstTextSystem->m_poTable : nullptr; }

// A pool copy of a wide text; the constant empty text when the pool is full.
AI_Word locnatives_WideResult(const char16_t* wszText) {
    size_t n = 0;
    while (wszText && wszText[n]) ++n;
    // Lengths 1 to 0x7FFF are copied. A longer text is not cut short but answered with the empty
    // text, as a null or empty one is.
    if (n == 0 || n >= 0x8000) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    // The count passed leaves out the terminator, yet copy[n] is written below, so the pool must
    // provide n + 1 units for a request of n.
    char16_t* copy = AI_fn_wszNewPoolString(static_cast<uint32_t>(n));
    if (!copy) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    for (size_t i = 0; i < n; ++i) copy[i] = wszText[i];
    copy[n] = 0;
    return AI_fn_ulPointerWord(copy);
}

// The objects' text builders take 8-bit texts: a code they cannot show
// becomes '?'.
std::string locnatives_Narrow(const char16_t* wszText) {
    std::string text;
    // Works on single 16-bit units: 0xE9 is kept as one byte, 0x20AC becomes '?', and a surrogate
    // pair becomes two of them. A null text gives an empty string.
    for (const char16_t* c = wszText; c && *c; ++c) text.push_back(*c < 256 ? static_cast<char>(*c) : '?');
    return text;
}

using CreateFn = OBJ_cl_GameObject* (*)(OBJ_cl_GameObject**, const char*, int32_t, int32_t, float, float, float,
                                        uint8_t, const float*);
using SetFn = void (*)(OBJ_cl_GameObject*, const char*, int32_t, int32_t, float, float, float, uint8_t, const float*);

// Shared by both creating natives, which differ only in the builder passed in. A null text is
// built as an empty one, and a failed creation comes back as the word of a null pointer.
AI_Word locnatives_Create(CreateFn pfnCreate, const char* szText) {
    const LOC_st_TextSettings& s = locnatives_stSettings;
    OBJ_cl_GameObject* o = pfnCreate(nullptr, szText ? szText : "", s.m_lFont, s.m_ucColour, s.m_fSize, s.m_fX, s.m_fY,
                                     s.m_ucAnchor, s.m_afAnchor);
    // The bit is added to the flags the builder set, through the engine's function rather than by
    // writing the field, and only when it is missing.
    if (o && !(o->m_ulIdentity & OBJ_k_Id_WorldBox))
        OBJ_fn_vChangeIdentityFlags(o, o->m_ulIdentity | OBJ_k_Id_WorldBox);
    return AI_fn_ulPointerWord(o);
}

// The target is the AI's current object, never an argument. An object without the visual identity
// bit or without a visual is left as it is, and the calling native still answers 0.
void locnatives_Set(SetFn pfnSet, const char* szText) {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Visual) || !o->m_pstVisual) return;
    const LOC_st_TextSettings& s = locnatives_stSettings;
    pfnSet(o, szText ? szText : "", s.m_lFont, s.m_ucColour, s.m_fSize, s.m_fX, s.m_fY, s.m_ucAnchor, s.m_afAnchor);
}

// ---- Natives ---------------------------------------------------------------------------

AI_Word AI_Function_LOC_GetLanguage(const AI_Word*) { return static_cast<AI_Word>(LOC_fn_lGetLanguage()); }

// The key's text, the table's default text for a key it lacks; the empty text
// without a table.
AI_Word AI_Function_LOC_GetText(const AI_Word* args) {
    const STR_st_Blob* table = locnatives_Table();
    if (!table) return AI_fn_ulPointerWord(AI_fn_wszEmptyText());
    // Keys are 16 bits wide: an argument of 0x10005 looks up key 5. LOC_HasText narrows in the
    // same way, so the two natives agree on which keys exist.
    const auto key = static_cast<uint16_t>(args[0]);
    if (STR_fn_bHasString(table, key)) return locnatives_WideResult(STR_fn_szGetString(table, key));
    // The text system needs no second null test here, because the table checked above was read
    // from it.
    return locnatives_WideResult(TXT_g_pstTextSystem->m_pwcDefaultText);
}

AI_Word AI_Function_LOC_HasText(const AI_Word* args) {
    const STR_st_Blob* table = locnatives_Table();
    return table && STR_fn_bHasString(table, static_cast<uint16_t>(args[0]));
}

// Replaces the whole block, so font, offset and anchor values from earlier calls cannot leak into
// the next text.
AI_Word AI_Function_LOC_ResetTextSettings(const AI_Word*) {
    locnatives_stSettings = LOC_st_TextSettings{1, 0, 0, -1, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f}};
    return 0;
}

// Touches the flag alone. Font, offset and anchor stay, and texts made afterwards still use them,
// since neither locnatives_Create nor locnatives_Set looks at the flag.
AI_Word AI_Function_LOC_ClearTextSettingsFlag(const AI_Word*) {
    locnatives_stSettings.m_ucSet = 0;
    return 0;
}

AI_Word AI_Function_LOC_SetTextFont(const AI_Word* args) {
    locnatives_stSettings.m_lFont = static_cast<int32_t>(args[0]);
    locnatives_stSettings.m_ucColour = static_cast<uint8_t>(args[1]);
    locnatives_stSettings.m_fSize = AI_fn_fWordFloat(args[2]);
    return 0;
}

AI_Word AI_Function_LOC_SetTextOffset(const AI_Word* args) {
    locnatives_stSettings.m_fX = AI_fn_fWordFloat(args[0]);
    locnatives_stSettings.m_fY = AI_fn_fWordFloat(args[1]);
    return 0;
}

// The anchor code is cut to 8 bits; the two floats that go with it are replaced in the same call,
// so the three values stay matched.
AI_Word AI_Function_LOC_SetTextAnchor(const AI_Word* args) {
    locnatives_stSettings.m_ucAnchor = static_cast<uint8_t>(args[0]);
    locnatives_stSettings.m_afAnchor[0] = AI_fn_fWordFloat(args[1]);
    locnatives_stSettings.m_afAnchor[1] = AI_fn_fWordFloat(args[2]);
    return 0;
}

AI_Word AI_Function_LOC_CreateText(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char>(args[0]);
    const AI_Word object = locnatives_Create(&OBJ_fn_poCreateGameObject, text);
    // The release has to follow the creation, because the builder reads this same text.
    AI_fn_vReleaseTempString(text);
    return object;
}

AI_Word AI_Function_LOC_CreateWideText(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char16_t>(args[0]);
    // The narrowed string is a temporary that lives until the end of this statement, so the
    // builder must have copied the text by the time it returns.
    const AI_Word object = locnatives_Create(&OBJ_fn_poCreateGameObject2, locnatives_Narrow(text).c_str());
    AI_fn_vReleaseTempWString(text);
    return object;
}

AI_Word AI_Function_LOC_SetObjectText(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char>(args[0]);
    locnatives_Set(&OBJ_fn_vSetObjectText, text);
    // Reached even when locnatives_Set found no object to change, so the text is released on that
    // path too.
    AI_fn_vReleaseTempString(text);
    return 0;
}

AI_Word AI_Function_LOC_SetObjectWideText(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char16_t>(args[0]);
    locnatives_Set(&OBJ_fn_vSetObjectText2, locnatives_Narrow(text).c_str());
    AI_fn_vReleaseTempWString(text);
    return 0;
}

}  // namespace

// In a signature the letter before the colon stands for the result and those after it for the
// arguments in order: "n:iif" takes args[0] to args[2]. A native that reads another argument needs
// its signature changed along with it.
const AI_st_NativePair* AI_fn_pNativesLOC(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        {0x55A, AI_Function_LOC_GetLanguage, "AI_Function_LOC_GetLanguage", "i:"},
        {0x55B, AI_Function_LOC_GetText, "AI_Function_LOC_GetText", "w:i"},
        {0x55C, AI_Function_LOC_ResetTextSettings, "AI_Function_LOC_ResetTextSettings", "b:"},
        {0x55D, AI_Function_LOC_ClearTextSettingsFlag, "AI_Function_LOC_ClearTextSettingsFlag", "n:"},
        {0x55E, AI_Function_LOC_CreateText, "AI_Function_LOC_CreateText", "o:s"},
        {0x55F, AI_Function_LOC_CreateWideText, "AI_Function_LOC_CreateWideText", "o:w"},
        {0x560, AI_Function_LOC_SetObjectText, "AI_Function_LOC_SetObjectText", "n:s"},
        {0x561, AI_Function_LOC_SetObjectWideText, "AI_Function_LOC_SetObjectWideText", "n:w"},
        {0x562, AI_Function_LOC_SetTextFont, "AI_Function_LOC_SetTextFont", "n:iif"},
        {0x563, AI_Function_LOC_SetTextOffset, "AI_Function_LOC_SetTextOffset", "n:ff"},
        {0x564, AI_Function_LOC_SetTextAnchor, "AI_Function_LOC_SetTextAnchor", "n:iff"},
        {0x565, AI_Function_LOC_HasText, "AI_Function_LOC_HasText", "b:i"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
