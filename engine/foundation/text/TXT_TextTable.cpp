// The text system and its table fallbacks.
#include "engine/foundation/text/detail/TXT_TextTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/text/detail/LOC_Language.h"

TXT_st_TextSystem* TXT_g_pstTextSystem = nullptr;

namespace {

constexpr char16_t k_DefaultText[] = u"Blob Error";
// Tried in this order when neither the current language nor English has a file.
constexpr int32_t k_FirstFallback = 2;
// The range is inclusive. Languages 10 to 14 are loaded only when they are the current language,
// never as a fallback.
constexpr int32_t k_LastFallback = 9;

// The string module's messages are not shown to the player.
void discardMessage(const char*, int32_t) {}

}  // namespace

TXT_st_TextSystem* TXT_fn_pCreate() {
    // The memory comes without a constructor, so the pointers are set to null by hand.
    // TXT_fn_vSetDefaultText and the loader both test them before freeing or closing.
    auto* system = static_cast<TXT_st_TextSystem*>(MEM_fn_pvAlloc(sizeof(TXT_st_TextSystem)));
    system->m_szFolder[0] = 0;
    system->m_pwcDefaultText = nullptr;
    system->m_poTable = nullptr;
    STR_fn_vSetMessageCallback(discardMessage);
    return system;
}

void TXT_fn_vSetDefaultText() {
    TXT_st_TextSystem* system = TXT_g_pstTextSystem;
    if (!system) return;
    if (system->m_pwcDefaultText) MEM_fn_vFree(system->m_pwcDefaultText);
    // The size includes the terminator: 11 units of 2 bytes, 22 in all.
    system->m_pwcDefaultText = static_cast<char16_t*>(MEM_fn_pvAlloc(sizeof k_DefaultText));
    std::memcpy(system->m_pwcDefaultText, k_DefaultText, sizeof k_DefaultText);
}

void TXT_fn_vInit() {
    // Published before the next call, which works on the global and returns without effect while
    // it is null.
    TXT_g_pstTextSystem = TXT_fn_pCreate();
    TXT_fn_vSetDefaultText();
    char folder[MAX_PATH + 16];
    BAS_fn_vGetFolder(folder, BAS_k_FolderCurrent);
    BAS_fn_vAppendLanguageFolder(folder);
    // The record keeps at most 255 characters of it.
    const size_t length = std::min<size_t>(std::strlen(folder), TXT_k_FolderSize - 1);
    std::memcpy(TXT_g_pstTextSystem->m_szFolder, folder, length);
    TXT_g_pstTextSystem->m_szFolder[length] = 0;
    // The answer is dropped on purpose of the design of lookups: with no table m_poTable stays
    // null, and string lookups on null give the empty text.
    TXT_fn_bLoadTextTable(TXT_g_pstTextSystem);
}

void TXT_fn_vBuildTablePath(int32_t lLanguage, const TXT_st_TextSystem* pstSystem, char* szOut) {
    szOut[0] = 0;
    if (lLanguage < 1 || lLanguage > LOC_k_LanguageCount) return;
    std::snprintf(szOut, TXT_k_PathSize, "%.*s%s_PC.str", int(TXT_k_FolderSize - 1), pstSystem->m_szFolder,
                  LOC_k_LanguageNames[lLanguage]);
}

bool TXT_fn_bLoadLanguageIfMissing(TXT_st_TextSystem* pstSystem, int32_t lLanguage) {
    // A loaded table wins whatever language is asked for, so a caller that wants another one must
    // close the old table first.
    if (!pstSystem->m_poTable) {
        char path[TXT_k_PathSize];
        TXT_fn_vBuildTablePath(lLanguage, pstSystem, path);
        if (path[0]) pstSystem->m_poTable = STR_fn_poOpenBlob(path, STR_k_MemoryMode);
    }
    return pstSystem->m_poTable != nullptr;
}

bool TXT_fn_bLoadTextTable(TXT_st_TextSystem* pstSystem) {
    // Closed before the search, since the attempts below do nothing while a table is loaded. If
    // none succeeds, the system is left without a table.
    if (pstSystem->m_poTable) pstSystem->m_poTable = STR_fn_vCloseBlob(pstSystem->m_poTable);

    const int32_t language = LOC_fn_lGetLanguage();
    if (TXT_fn_bLoadLanguageIfMissing(pstSystem, language)) return true;
    if (language != LOC_k_English && TXT_fn_bLoadLanguageIfMissing(pstSystem, LOC_k_English)) return true;
    for (int32_t other = k_FirstFallback; other <= k_LastFallback; ++other) {
        // The current language has already failed above. English lies outside this range, so no
        // language is tried twice.
        if (other == language) continue;
        if (TXT_fn_bLoadLanguageIfMissing(pstSystem, other)) return true;
    }
    return false;
}

void TXT_fn_vClose() {
    TXT_st_TextSystem* system = TXT_g_pstTextSystem;
    if (!system) return;
    // The table and the text go before the record that holds their pointers. Clearing the global
    // last makes a second close return at the top.
    system->m_poTable = STR_fn_vCloseBlob(system->m_poTable);
    if (system->m_pwcDefaultText) MEM_fn_vFree(system->m_pwcDefaultText);
    MEM_fn_vFree(system);
    TXT_g_pstTextSystem = nullptr;
}

void TXT_fn_vRelocate(TXT_st_TextSystem* pstSystem) {
    if (!MEM_fn_bShouldFollow(pstSystem) || !MEM_fn_bBeginRelocation(pstSystem)) return;
    // The table lives in the C run-time heap and never moves.
    MEM_fn_vRelocate(pstSystem->m_pwcDefaultText);
}
