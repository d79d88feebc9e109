#pragma once
// What the sound engine's file hooks and error report read of the game's sound
// interface. The game owns these records and fills them; the sound engine only
// reads them (the project-load error byte aside, which it sets).
#include <cstdint>

struct SND_st_SoundDataRecord {
    uint32_t ulId;
    uint32_t ulOffset;  // in the sound data file
    uint32_t ulSize;
    uint32_t ulLanguage;  // 0 shared, 1 language
    // The object word of the handle the sound engine gave once the item was
    // loaded; 0 until then. Written under the sound lock; the engine never
    // reads it.
    uint32_t ulHandle;
};

enum { SND_k_lMaxSoundLanguages = 6 };

struct SND_st_SoundDataEntry {
    uint32_t ulEntryId;  // the bank key the entry's items belong to
    SND_st_SoundDataRecord* pShared;
    SND_st_SoundDataRecord* apLanguage[SND_k_lMaxSoundLanguages];
    uint32_t ulLanguageCount;
    uint32_t ulSharedCount;
    uint32_t ulSpare;
};

// The game's in-memory form of its sound index file.
struct SND_st_SoundDataTable {
    uint32_t ulCount;
    SND_st_SoundDataEntry* pEntries;
};

// The entry and language flag that the game's bank loader is reading.
struct SND_st_BankLoaderSelection {
    uint32_t ulEntry;
    bool bLanguage;
};

// The flags of the game's sound interface that the error report looks at.
struct SND_st_VeskInterfaceFlags {
    uint8_t ucEnabled;
    uint8_t ucStarted;
    uint8_t ucProjectLoadError;
};

// The game's side, as one record so the game can hand it over at its start.
// Every pointer may be null while the game has nothing to offer.
struct SND_st_GameSoundLink {
    const SND_st_SoundDataTable* pTable = nullptr;
    // The game's packed sound data file, opened by the game (a platform file
    // handle) and shared with its loaders; the file hooks set its position
    // before each read.
    void* hSoundDataFile = nullptr;
    const uint32_t* pulCurrentLanguageIndex = nullptr;
    const bool* pbTableMode = nullptr;
    const SND_st_BankLoaderSelection* pBankSelection = nullptr;
    SND_st_VeskInterfaceFlags* pInterface = nullptr;
    // The game's language number (1 English, 3 German, 4 French, 5 Spanish,
    // 6 Italian, ...): the language of the texts the engine shows itself.
    int32_t lLanguage = 1;
};

// Replaces the link (null clears it). Called by the game's sound interface.
void SND_fn_vSetGameSoundLink(const SND_st_GameSoundLink* pLink);
const SND_st_GameSoundLink& SND_fn_rGetGameSoundLink();
