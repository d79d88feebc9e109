#pragma once
// The text system: the one string table of the process, chosen by the
// current language with fallbacks, through which the game looks its texts up
// (STR_fn_szGetString / STR_fn_bHasString on m_poTable).
//
// The table file of a language is <folder><language name>_PC.str, the folder
// being "Language\" under the working folder. When the current language has
// no file the table falls back to English, then to the first present of the
// languages 2 to 9; the language id itself never changes, so dates and
// numbers keep the current language's formats.
#include <cstdint>

#include "engine/foundation/text/detail/STR_Blob.h"

constexpr uint32_t TXT_k_FolderSize = 256;
// Enough for the longest folder, language name and suffix.
constexpr uint32_t TXT_k_PathSize = TXT_k_FolderSize + 32;

struct TXT_st_TextSystem {
    char m_szFolder[TXT_k_FolderSize];  // ends in a backslash
    char16_t* m_pwcDefaultText;         // engine-heap copy of "Blob Error"; null before it is set
    STR_st_Blob* m_poTable;             // the loaded table, or null
};

extern TXT_st_TextSystem* TXT_g_pstTextSystem;

// Start of the text system: creates and publishes it, sets the default text,
// takes the current folder's "Language\" folder and loads the table.
void TXT_fn_vInit();
// A new record with no default text and no table; installs a string-module
// message receiver that discards every message.
TXT_st_TextSystem* TXT_fn_pCreate();
// Replaces the global text system's default text by a fresh copy of "Blob Error".
void TXT_fn_vSetDefaultText();
// Loads the table of the current language, with the fallbacks above; true
// when some table is loaded.
bool TXT_fn_bLoadTextTable(TXT_st_TextSystem* pstSystem);
// <folder><language name>_PC.str into szOut (TXT_k_PathSize characters); an
// id outside the language list gives an empty path.
void TXT_fn_vBuildTablePath(int32_t lLanguage, const TXT_st_TextSystem* pstSystem, char* szOut);
// When no table is loaded, opens the language's file; true when a table is
// loaded afterwards.
bool TXT_fn_bLoadLanguageIfMissing(TXT_st_TextSystem* pstSystem, int32_t lLanguage);
// Closes the table, frees the default text and the global record.
void TXT_fn_vClose();
// Relocation step of the record (the owner translates its pointer to it first).
void TXT_fn_vRelocate(TXT_st_TextSystem* pstSystem);
