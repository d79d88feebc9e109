#pragma once
// The sound data files: the folder named by the engine ini, the table file
// sound.fat (bank keys to the atomic objects of each bank, one common list
// and one list per language), the data file sound.bin that holds the
// objects' bytes and stays open, and the project file 40000000.bao. The
// sound thread loads a bank's items out of sound.bin; the sound engine's file
// hooks read the same table during a language switch.
#include <cstddef>
#include <cstdint>

#include "sound/include/SNDinclude.h"

struct SND_cl_VeskInterface;

// The in-memory table is the one the sound engine's file hooks read.
using SND_tdstSoundFatItem = SND_st_SoundDataRecord;
using SND_tdstSoundFatEntry = SND_st_SoundDataEntry;
using SND_tdstSoundFatTable = SND_st_SoundDataTable;

constexpr uint32_t SND_k_ulProjectId = 0x40000000u;
constexpr uint32_t SND_k_ulFirstStreamedId = 0x50000000u;
constexpr uint32_t SND_k_ulSoundBinPiece = 32768;
constexpr uint32_t SND_k_ulMaxFatLanguages = SND_k_lMaxSoundLanguages;
constexpr uint32_t SND_k_ulProjectAlignment = 2048;

// ---- State (engine globals) -----------------------------------------------------------------
// The table; null before sound.fat was read.
extern SND_tdstSoundFatTable* SND_g_pstSoundFat;
// sound.bin, open for the life of the process once start-up opened it; null when not open.
extern void* SND_g_hSoundBin;
// The language ids of sound.fat in file order (positions 0..count-1).
extern int32_t SND_g_alFatLanguageIds[SND_k_ulMaxFatLanguages];
extern uint32_t SND_g_ulFatLanguageCount;
extern int32_t SND_g_lCurrentLanguageId;
extern uint32_t SND_g_ulCurrentLanguagePosition;
extern uint32_t SND_g_ulLanguage1Position;
extern uint32_t SND_g_ulEngineLanguagePosition;

// ---- Operations ------------------------------------------------------------------------------
// The folder from the ini, the table from sound.fat, sound.bin opened; true
// when sound.bin is open. A folder too long for its backslash, or a damaged
// sound.fat, fails with a message.
bool SND_fn_bReadSoundIni(SND_cl_VeskInterface* poInterface);
// The project file loaded and the sound project initialised from it; a
// failed initialisation shuts the sound engine down.
bool SND_fn_bLoadProject(SND_cl_VeskInterface* poInterface);
// Frees the project's bytes (module stop).
void SND_fn_vFreeProjectData(SND_cl_VeskInterface* poInterface);
// The folder name of the current language.
const char* SND_fn_pszGetLanguageName();

// Builds the table from the bytes of a sound.fat, replacing the current one,
// and records the language positions (SND_g_lCurrentLanguageId is the
// engine's language on entry). False, with a message and no table, for more
// than six languages, counts past the end of the bytes or language lists of
// one entry with different lengths.
bool SND_fn_bBuildSoundFat(const uint8_t* pucData, size_t ulSize);
// Frees the table.
void SND_fn_vFreeSoundFat();
// Opens sound.bin (kept open, its size kept for the item checks); false
// when it is missing or cannot be opened.
bool SND_fn_bOpenSoundBin(const char* szPath);
// Closes sound.bin.
void SND_fn_vCloseSoundBin();
// The position of a language id in the file's list; -1 when absent.
int32_t SND_fn_lFindFatLanguagePosition(int32_t lLanguageId);

// The index of the last entry of the key whose chosen list (common, or the
// current language's) has items; -1 when none.
int32_t SND_fn_lFindFatEntry(uint32_t ulKey, bool bLanguage);
// The index of the first entry of the key; -1 when none.
int32_t SND_fn_lFirstFatEntry(uint32_t ulKey);
// The chosen list of an entry and its count (null and 0 when empty).
SND_tdstSoundFatItem* SND_fn_pGetFatItems(uint32_t ulEntry, bool bLanguage, uint32_t* pulCount);

// Loads the items of one list into the sound engine: streamed ids skipped,
// objects already known taken and released, the others read from sound.bin
// in pieces of at most 32,768 bytes and handed over. An item that does not
// lie inside sound.bin is skipped with a message.
void SND_fn_vLoadFatItems(SND_tdstSoundFatItem* pstItems, uint32_t ulCount);
// Unloads the items of one list (ids below the streamed range).
void SND_fn_vUnloadFatItems(const SND_tdstSoundFatItem* pstItems, uint32_t ulCount);

// Drops every load of the items (several banks may share an object) and
// clears their handle words.
void SND_fn_vDropFatItems(SND_tdstSoundFatItem* pstItems, uint32_t ulCount);
// Drops every load of one atomic object.
void SND_fn_vDropAtomicObject(uint32_t ulId);

// Relocation step of the table, its entries and item lists, and the project
// bytes; the sound engine's link is given the moved table.
void SND_fn_vRelocateSoundData(SND_cl_VeskInterface* poInterface);

// Fills the sound engine's link to this table, the language switch flag, the
// bank selection and the interface's flags (null clears it).
void SND_fn_vPublishGameSoundLink(SND_cl_VeskInterface* poInterface);
