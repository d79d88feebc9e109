/*
 * Loads the game's sound data and keeps the index that locates it. SND_fn_bReadSoundIni finds the
 * data folder, parses sound.fat into SND_g_pstSoundFat, leaves sound.bin open and then publishes
 * both through sndData_stLink. SND_fn_bLoadProject relies on the folder stored by that call to
 * load the project object. After that, an entry id is turned into an entry number, the number into
 * an item list, and the list is loaded into or unloaded from the sound engine by object id. The
 * table, file handle and language positions are shared globals, so freeing or moving them also
 * updates the link.
 */
#include "engine/audio/gamesound/detail/SND_Data.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Thread.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/text/TXT.h"
#include "platform/kernel/kernel_api.h"
#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"

// Owns the entry array and its item lists. Pointers returned by SND_fn_pGetFatItems point into it
// and stop being valid once SND_fn_vFreeSoundFat runs.
SND_tdstSoundFatTable* SND_g_pstSoundFat = nullptr;
void* SND_g_hSoundBin = nullptr;
// Only the first SND_g_ulFatLanguageCount ids count. An id's index here is also its index in each
// entry's apLanguage.
int32_t SND_g_alFatLanguageIds[SND_k_ulMaxFatLanguages] = {};
uint32_t SND_g_ulFatLanguageCount = 0;
// This is a language id, while SND_g_ulCurrentLanguagePosition is the index of a list in
// apLanguage. The two must be changed together, or lookups return the items of another language.
int32_t SND_g_lCurrentLanguageId = 0;
uint32_t SND_g_ulCurrentLanguagePosition = 0;
// Position 0 is also stored when the language is not in the file, so a 0 here does not prove that
// it was found.
uint32_t SND_g_ulLanguage1Position = 0;
uint32_t SND_g_ulEngineLanguagePosition = 0;

namespace {

// The size of sound.bin when it was opened: items are checked against it.
uint64_t sndData_ullSoundBinSize = 0;
// The project block as allocated (the interface keeps its aligned start).
void* sndData_pvProjectBlock = nullptr;
// The last link handed to SND_fn_vSetGameSoundLink. A null pInterface means nothing has been
// published yet, and the functions that free, close or move data then skip handing it on again.
SND_st_GameSoundLink sndData_stLink;

// Also used on a table whose parsing stopped halfway: the entries are zeroed when allocated, so
// lists not yet read are null and are skipped.
void sndData_vFreeTable(SND_tdstSoundFatTable* pstTable) {
    if (!pstTable) return;
    for (uint32_t e = 0; e < pstTable->ulCount; ++e) {
        SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[e];
        if (stEntry.pShared) MEM_fn_vFree(stEntry.pShared);
        for (SND_tdstSoundFatItem* pList : stEntry.apLanguage)
            if (pList) MEM_fn_vFree(pList);
    }
    if (pstTable->pEntries) MEM_fn_vFree(pstTable->pEntries);
    MEM_fn_vFree(pstTable);
}

// K items of three words each, with their language flag; null for none.
SND_tdstSoundFatItem* sndData_pReadItems(ByteReader& data, uint32_t ulCount, uint32_t ulLanguage) {
    // Callers must already have checked that ulCount times 12 bytes remain in the data, because
    // the reads below are not checked one by one. An empty list is a null pointer, which the
    // lookups and the free treat as having no items.
    if (ulCount == 0) return nullptr;
    auto* pItems = static_cast<SND_tdstSoundFatItem*>(MEM_fn_pvAlloc(ulCount * sizeof(SND_tdstSoundFatItem)));
    for (uint32_t i = 0; i < ulCount; ++i) {
        pItems[i].ulId = data.u32();
        pItems[i].ulOffset = data.u32();
        pItems[i].ulSize = data.u32();
        pItems[i].ulLanguage = ulLanguage;
        pItems[i].ulHandle = 0;
    }
    return pItems;
}

// A directory of the same name does not count as the file.
bool sndData_bFileExists(const char* szPath) {
    const DWORD ulAttributes = GetFileAttributesA(szPath);
    return ulAttributes != INVALID_FILE_ATTRIBUTES && !(ulAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Positions the file and reads exactly ulLength bytes.
bool sndData_bReadAt(HANDLE hFile, uint64_t ullOffset, void* pvOut, uint32_t ulLength) {
    // The offset is split into two 32-bit halves. A low half of 0xFFFFFFFF, as in offset
    // 0x1FFFFFFFF, is a valid position but equals INVALID_SET_FILE_POINTER, so only the last error
    // tells it from a failure. It is cleared first so that an older error is not taken for this
    // call's.
    LONG lHigh = static_cast<LONG>(ullOffset >> 32);
    SetLastError(0);
    const DWORD ulLow = SetFilePointer(hFile, static_cast<LONG>(ullOffset & 0xFFFFFFFFu), &lHigh, FILE_BEGIN);
    if (ulLow == INVALID_SET_FILE_POINTER && GetLastError() != 0) return false;
    DWORD ulRead = 0;
    // ReadFile succeeds with fewer bytes at the end of a file, so the count is compared as well.
    return ReadFile(hFile, pvOut, ulLength, &ulRead, nullptr) && ulRead == ulLength;
}

}  // namespace

// Returns the index of the first match, or -1 when the id is not listed. Callers must test for -1
// before casting to unsigned.
int32_t SND_fn_lFindFatLanguagePosition(int32_t lLanguageId) {
    for (uint32_t p = 0; p < SND_g_ulFatLanguageCount; ++p)
        if (SND_g_alFatLanguageIds[p] == lLanguageId) return static_cast<int32_t>(p);
    return -1;
}

// The global and the link lose the table before its memory is freed, so neither still points at it
// while the lists go. Calling it with no table loaded is harmless.
void SND_fn_vFreeSoundFat() {
    SND_tdstSoundFatTable* pstTable = SND_g_pstSoundFat;
    SND_g_pstSoundFat = nullptr;
    sndData_stLink.pTable = nullptr;
    if (sndData_stLink.pInterface) SND_fn_vSetGameSoundLink(&sndData_stLink);
    sndData_vFreeTable(pstTable);
}

// Parses the header, the language ids, the common lists of all entries and then, language by
// language, one list per entry. The old table is freed first, so a failed build leaves no table at
// all. The language globals are written only after the whole file has parsed. Everything kept is
// copied out of pucData, which the caller may free afterwards.
bool SND_fn_bBuildSoundFat(const uint8_t* pucData, size_t ulSize) {
    SND_fn_vFreeSoundFat();
    ByteReader data(pucData, ulSize);
    data.u32();  // header word: not interpreted
    const uint32_t ulLanguageCount = data.u32();
    if (!data.ok()) {
        DBG_fn_vError("sound.fat: %zu bytes do not hold its header", ulSize);
        return false;
    }
    // The table has six language slots per entry.
    if (ulLanguageCount > SND_k_ulMaxFatLanguages) {
        DBG_fn_vError("sound.fat lists %u languages; at most %u are allowed", ulLanguageCount,
                      SND_k_ulMaxFatLanguages);
        return false;
    }
    // One id is stored even when the language count is 0, so at least one is read. Skipping it
    // would shift every later field by four bytes.
    const uint32_t ulIds = ulLanguageCount > 1 ? ulLanguageCount : 1;
    int32_t alIds[SND_k_ulMaxFatLanguages] = {};
    for (uint32_t p = 0; p < ulIds; ++p) alIds[p] = data.i32();
    const uint32_t ulEntryCount = data.u32();
    // Each entry needs at least its id and its count: a count past the end
    // is refused before anything is allocated.
    if (!data.ok() || ulEntryCount > data.remaining() / 8) {
        DBG_fn_vError("sound.fat: its entry count %u runs past the end of the file", ulEntryCount);
        return false;
    }

    auto* pstTable = static_cast<SND_tdstSoundFatTable*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundFatTable)));
    pstTable->ulCount = ulEntryCount;
    pstTable->pEntries = nullptr;
    if (ulEntryCount) {
        pstTable->pEntries =
            static_cast<SND_tdstSoundFatEntry*>(MEM_fn_pvAlloc(ulEntryCount * sizeof(SND_tdstSoundFatEntry)));
        // The zeroing gives null lists and zero counts, which sndData_vFreeTable needs after a
        // fault and the lookups need for languages that have no list.
        std::memset(pstTable->pEntries, 0, ulEntryCount * sizeof(SND_tdstSoundFatEntry));
    }
    const char* szFault = nullptr;
    for (uint32_t e = 0; e < ulEntryCount && !szFault; ++e) {
        SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[e];
        stEntry.ulEntryId = data.u32();
        const uint32_t ulCount = data.u32();
        // An item takes 12 bytes: with 100 bytes left, at most 8 items are accepted. Dividing the
        // remainder instead of multiplying the count keeps a huge count from overflowing past the
        // check.
        if (!data.ok() || ulCount > data.remaining() / 12) {
            szFault = "a common item count runs past the end of the file";
            break;
        }
        stEntry.ulSharedCount = ulCount;
        stEntry.pShared = sndData_pReadItems(data, ulCount, 0);
    }
    // With C = 0 no language lists follow; with C = 1 one.
    for (uint32_t p = 0; p < ulLanguageCount && !szFault; ++p) {
        for (uint32_t e = 0; e < ulEntryCount; ++e) {
            SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[e];
            const uint32_t ulCount = data.u32();
            if (!data.ok() || ulCount > data.remaining() / 12) {
                szFault = "a language item count runs past the end of the file";
                break;
            }
            // One count serves every language of an entry.
            if (p > 0 && ulCount != stEntry.ulLanguageCount) {
                szFault = "the language lists of one entry differ in length";
                break;
            }
            stEntry.ulLanguageCount = ulCount;
            stEntry.apLanguage[p] = sndData_pReadItems(data, ulCount, 1);
        }
    }
    // Both loops leave through szFault, so the half-built table is released in one place. It has
    // not been stored in SND_g_pstSoundFat yet.
    if (szFault) {
        DBG_fn_vError("sound.fat: %s", szFault);
        sndData_vFreeTable(pstTable);
        return false;
    }

    // Languages: every position is recorded wherever it stands.
    const int32_t lEngineLanguage = SND_g_lCurrentLanguageId;
    // The engine's language is saved above because the choice below may overwrite
    // SND_g_lCurrentLanguageId, and its position is still looked up afterwards.
    std::memcpy(SND_g_alFatLanguageIds, alIds, sizeof(alIds));
    SND_g_ulFatLanguageCount = ulIds;
    if (ulLanguageCount <= 1) {
        // The one id is the language, whatever the engine's is.
        SND_g_lCurrentLanguageId = alIds[0];
        SND_g_ulCurrentLanguagePosition = 0;
    } else {
        // With ids 3, 1, 5 and engine language 5, the position is 2 and the language stays 5. With
        // engine language 7, which is not listed, the language becomes 1 at position 1. If 1 is
        // missing too, position 0 is used.
        const int32_t lPosition = SND_fn_lFindFatLanguagePosition(lEngineLanguage);
        if (lPosition >= 0) {
            SND_g_ulCurrentLanguagePosition = static_cast<uint32_t>(lPosition);
        } else {
            SND_g_lCurrentLanguageId = 1;
            const int32_t lFirst = SND_fn_lFindFatLanguagePosition(1);
            SND_g_ulCurrentLanguagePosition = lFirst >= 0 ? static_cast<uint32_t>(lFirst) : 0;
        }
    }
    const int32_t lPosition1 = SND_fn_lFindFatLanguagePosition(1);
    const int32_t lPositionEngine = SND_fn_lFindFatLanguagePosition(lEngineLanguage);
    SND_g_ulLanguage1Position = lPosition1 >= 0 ? static_cast<uint32_t>(lPosition1) : 0;
    SND_g_ulEngineLanguagePosition = lPositionEngine >= 0 ? static_cast<uint32_t>(lPositionEngine) : 0;
    SND_g_pstSoundFat = pstTable;
    return true;
}

// Can be called with nothing open. The size goes back to 0 along with the handle, and the link is
// handed on again without the file.
void SND_fn_vCloseSoundBin() {
    if (SND_g_hSoundBin) CloseHandle(SND_g_hSoundBin);
    SND_g_hSoundBin = nullptr;
    sndData_ullSoundBinSize = 0;
    sndData_stLink.hSoundDataFile = nullptr;
    if (sndData_stLink.pInterface) SND_fn_vSetGameSoundLink(&sndData_stLink);
}

// Returns true only when the folder is set, the table is built and sound.bin is open. The link is
// published last because SND_fn_vPublishGameSoundLink copies the table pointer and the file handle
// as they are at that moment.
bool SND_fn_bReadSoundIni(SND_cl_VeskInterface* poInterface) {
    SND_fn_vResetBankQueues();
    SND_fn_vCloseSoundBin();

    // Read wider than the folder so that a value too long for its backslash
    // is seen, not cut.
    char szFolder[1024];
    GetPrivateProfileStringA("Sound", "Sound_Bin_PC", "Sound_Bin_PC\\", szFolder, sizeof(szFolder), ".\\kolm.ini");
    size_t ulLength = std::strlen(szFolder);
    const bool bNeedsBackslash = ulLength == 0 || szFolder[ulLength - 1] != '\\';
    // The sum counts the added backslash but not the terminator, hence >=. "Data" becomes 5
    // characters with its backslash and needs a folder size of at least 6.
    if (ulLength + (bNeedsBackslash ? 1 : 0) >= SND_k_ulSoundDataFolderSize) {
        DBG_fn_vError("kolm.ini [Sound] Sound_Bin_PC: a folder of %zu characters does not fit in %u", ulLength,
                      SND_k_ulSoundDataFolderSize - 1);
        return false;
    }
    if (bNeedsBackslash) szFolder[ulLength++] = '\\';
    szFolder[ulLength] = 0;
    std::memcpy(poInterface->m_szSoundDataFolder, szFolder, ulLength + 1);

    // The 16 spare bytes hold the file name added to the folder: "sound.fat" takes 9 characters
    // and a terminator.
    char szPath[SND_k_ulSoundDataFolderSize + 16];
    std::snprintf(szPath, sizeof(szPath), "%ssound.fat", poInterface->m_szSoundDataFolder);
    if (!sndData_bFileExists(szPath)) {
        // A program run from another folder than its data's says what it
        // looked for rather than running silent.
        char szFolder[1024] = {};
        // When the buffer is too small, GetCurrentDirectoryA returns the size it needs, so a
        // result not below the buffer size means szFolder holds no usable path and is left out of
        // the message.
        const DWORD ulFolder = GetCurrentDirectoryA(sizeof(szFolder), szFolder);
        const bool bRelative = szPath[0] != '/' && szPath[0] != '\\' && ulFolder > 0 && ulFolder < sizeof(szFolder);
        DBG_fn_vError("sound: no sound data at \"%s%s%s\" (kolm.ini [Sound] Sound_Bin_PC names its folder); the game "
                      "runs without sound\n",
                      bRelative ? szFolder : "", bRelative ? "/" : "", PATH_NativePath(szPath).c_str());
        return false;
    }
    HANDLE hFat = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFat == INVALID_HANDLE_VALUE) return false;
    DWORD ulHigh = 0;
    const DWORD ulSize = GetFileSize(hFat, &ulHigh);
    // A nonzero high word means 4 GB or more, which the 32-bit size used for the allocation and
    // the read cannot express.
    if (ulSize == INVALID_FILE_SIZE || ulSize == 0 || ulHigh != 0) {
        CloseHandle(hFat);
        DBG_fn_vError("%s: the file is empty or too large; the game runs without sound\n", szPath);
        return false;
    }
    auto* pucBytes = static_cast<uint8_t*>(MEM_fn_pvAlloc(ulSize));
    DWORD ulRead = 0;
    const bool bRead = ReadFile(hFat, pucBytes, ulSize, &ulRead, nullptr) && ulRead == ulSize;
    CloseHandle(hFat);
    if (!bRead) DBG_fn_vError("%s: the file could not be read; the game runs without sound\n", szPath);
    const bool bBuilt = bRead && SND_fn_bBuildSoundFat(pucBytes, ulSize);
    // The bytes are needed only while parsing, so they are freed whether or not the table was
    // built.
    MEM_fn_vFree(pucBytes);
    if (!bBuilt) return false;

    std::snprintf(szPath, sizeof(szPath), "%ssound.bin", poInterface->m_szSoundDataFolder);
    if (!SND_fn_bOpenSoundBin(szPath)) return false;
    SND_fn_vPublishGameSoundLink(poInterface);
    return true;
}

// Replaces any file already open. The close clears the link's handle and nothing here sets it
// again, so SND_fn_vPublishGameSoundLink must follow before the link carries the new file.
bool SND_fn_bOpenSoundBin(const char* szPath) {
    SND_fn_vCloseSoundBin();
    if (!sndData_bFileExists(szPath)) return false;
    HANDLE hBin = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_WRITE_THROUGH, nullptr);
    if (hBin == INVALID_HANDLE_VALUE) return false;
    DWORD ulBinHigh = 0;
    const DWORD ulBinLow = GetFileSize(hBin, &ulBinHigh);
    SND_g_hSoundBin = hBin;
    // An unknown size is stored as 0. The file then stays open, but SND_fn_vLoadFatItems refuses
    // to read items from it because none lies inside 0 bytes.
    sndData_ullSoundBinSize = ulBinLow == INVALID_FILE_SIZE ? 0 : (uint64_t(ulBinHigh) << 32) | ulBinLow;
    return true;
}

const char* SND_fn_pszGetLanguageName() { return SND_g_szLanguageName; }

// Sets the language name and the master directory before loading the project object. It returns
// true only if the project was initialised and ucProjectLoadError stayed clear. A project that was
// read but refused shuts the sound down, while a missing or unreadable file just returns false.
bool SND_fn_bLoadProject(SND_cl_VeskInterface* poInterface) {
    const int32_t lLanguage = SND_g_lCurrentLanguageId;
    // Valid ids run from 1 to LOC_k_LanguageCount inclusive. Anything else gives an empty name
    // instead of indexing outside the table.
    const char* szName = lLanguage >= 1 && lLanguage <= LOC_k_LanguageCount ? LOC_k_LanguageNames[lLanguage] : "";
    std::snprintf(SND_g_szLanguageName, sizeof(SND_g_szLanguageName), "%s", szName);
    SND_fn_vSetCurrentLanguage(SND_g_szLanguageName);
    SND_fn_vSetMasterDirectory(poInterface->m_szSoundDataFolder);

    char szPath[SND_k_ulSoundDataFolderSize + 16];
    std::snprintf(szPath, sizeof(szPath), "%s%08x.bao", poInterface->m_szSoundDataFolder, SND_k_ulProjectId);
    if (!sndData_bFileExists(szPath)) return false;
    HANDLE hFile = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD ulHigh = 0;
    const DWORD ulSize = GetFileSize(hFile, &ulHigh);
    // The upper bound also keeps ulSize plus the alignment below from wrapping in 32 bits.
    if (ulSize == INVALID_FILE_SIZE || ulHigh != 0 || ulSize > 0x7FFFF000u) {
        CloseHandle(hFile);
        DBG_fn_vError("%s: the sound project is too large; the game runs without sound\n", szPath);
        return false;
    }
    // The project's bytes start on a 2,048-byte boundary.
    if (sndData_pvProjectBlock) MEM_fn_vFree(sndData_pvProjectBlock);
    // The extra alignment bytes leave room to move the start up. For a block at 0x10010, adding
    // 0x7FF gives 0x1080F, and clearing the low 11 bits gives 0x10800, so 0x7F0 bytes are skipped.
    // The mask works only for a power of two.
    sndData_pvProjectBlock = MEM_fn_pvAlloc(ulSize + SND_k_ulProjectAlignment);
    const uintptr_t ulStart = (reinterpret_cast<uintptr_t>(sndData_pvProjectBlock) + SND_k_ulProjectAlignment - 1) &
                              ~uintptr_t(SND_k_ulProjectAlignment - 1);
    void* pvData = reinterpret_cast<void*>(ulStart);
    DWORD ulRead = 0;
    const bool bRead = ReadFile(hFile, pvData, ulSize, &ulRead, nullptr) && ulRead == ulSize;
    CloseHandle(hFile);
    // The interface gets the aligned start, which must not be passed to MEM_fn_vFree. Only
    // sndData_pvProjectBlock is the address that was allocated.
    poInterface->m_pvProjectData = pvData;
    if (!bRead) {
        DBG_fn_vError("%s: the sound project could not be read; the game runs without sound\n", szPath);
        return false;
    }

    // The error count is taken before the load, so an unchanged count afterwards shows that
    // nothing reported the refusal.
    const uint32_t ulErrors = DBG_fn_ulErrorsOnThisThread();
    // Cleared first so that a set flag after the initialisation belongs to this load and not to an
    // earlier one.
    poInterface->m_stFlags.ucProjectLoadError = 0;
    SNDObjectHandle hProject = SND_fn_hLoadAtomicObject(SND_k_ulProjectId, pvData, ulSize);
    const bool bInitialised = SND_fn_bInitProjectFromHandle(hProject);
    const bool bLoaded = bInitialised && !poInterface->m_stFlags.ucProjectLoadError;
    // The handle goes back while the sound engine is still up: after its
    // shutdown there is no object table left to release it into.
    {
        SND_ThreadSndLock lock;
        hProject.Release();
    }
    // A project refused without a word of its own is named here.
    if (!bLoaded && DBG_fn_ulErrorsOnThisThread() == ulErrors)
        DBG_fn_vError("%s: the sound project of %u bytes is refused; the game runs without sound\n", szPath, ulSize);
    if (!bLoaded) SND_fn_vShutdownSound(poInterface);
    return bLoaded;
}

// Clears both pointers, so a second call frees nothing. The interface may be null, in which case
// only the block is released.
void SND_fn_vFreeProjectData(SND_cl_VeskInterface* poInterface) {
    if (sndData_pvProjectBlock) MEM_fn_vFree(sndData_pvProjectBlock);
    sndData_pvProjectBlock = nullptr;
    if (poInterface) poInterface->m_pvProjectData = nullptr;
}

// Several entries may carry the same id. The search runs to the end and keeps the last one whose
// requested list is not empty. If entries 2, 5 and 9 match with 0, 3 and 1 items, the result is 9.
// The result is -1 when no match has items or no table is loaded.
int32_t SND_fn_lFindFatEntry(uint32_t ulKey, bool bLanguage) {
    const SND_tdstSoundFatTable* pstTable = SND_g_pstSoundFat;
    if (!pstTable) return -1;
    int32_t lFound = -1;
    for (uint32_t e = 0; e < pstTable->ulCount; ++e) {
        const SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[e];
        if (stEntry.ulEntryId != ulKey) continue;
        if ((bLanguage ? stEntry.ulLanguageCount : stEntry.ulSharedCount) != 0) lFound = static_cast<int32_t>(e);
    }
    return lFound;
}

// Stops at the first match even if its lists are empty, unlike SND_fn_lFindFatEntry: for matches
// at 2, 5 and 9 it returns 2.
int32_t SND_fn_lFirstFatEntry(uint32_t ulKey) {
    const SND_tdstSoundFatTable* pstTable = SND_g_pstSoundFat;
    if (!pstTable) return -1;
    for (uint32_t e = 0; e < pstTable->ulCount; ++e)
        if (pstTable->pEntries[e].ulEntryId == ulKey) return static_cast<int32_t>(e);
    return -1;
}

// pulCount must not be null, as it is set to 0 before any check. The list still belongs to the
// table, so the caller must not free it.
SND_tdstSoundFatItem* SND_fn_pGetFatItems(uint32_t ulEntry, bool bLanguage, uint32_t* pulCount) {
    *pulCount = 0;
    const SND_tdstSoundFatTable* pstTable = SND_g_pstSoundFat;
    if (!pstTable || ulEntry >= pstTable->ulCount) return nullptr;
    SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[ulEntry];
    if (!bLanguage) {
        *pulCount = stEntry.pShared ? stEntry.ulSharedCount : 0;
        return stEntry.pShared;
    }
    // Language items come from the list at the current position, so the same entry number gives
    // another list after a language switch.
    const uint32_t ulPosition = SND_g_ulCurrentLanguagePosition;
    if (ulPosition >= SND_k_ulMaxFatLanguages || !stEntry.apLanguage[ulPosition]) return nullptr;
    *pulCount = stEntry.ulLanguageCount;
    return stEntry.apLanguage[ulPosition];
}

// Adds one load per item that is not streamed, either on an object the sound engine already has or
// from bytes read out of sound.bin. A bad item is reported and skipped, and the rest of the list
// still loads.
void SND_fn_vLoadFatItems(SND_tdstSoundFatItem* pstItems, uint32_t ulCount) {
    for (uint32_t i = 0; i < ulCount; ++i) {
        SND_tdstSoundFatItem& stItem = pstItems[i];
        // Streamed sound data: the sound engine reads it itself.
        if (stItem.ulId >= SND_k_ulFirstStreamedId) continue;
        // The engine already knows this object, so a further load is taken without data and
        // sound.bin is not read. The handle is only temporary and is released under the sound
        // lock.
        if (SND_fn_bRegisterAtomicObjectData(stItem.ulId, nullptr, 0)) {
            SNDObjectHandle hKnown = SND_fn_hLoadAtomicObject(stItem.ulId, nullptr, 0);
            SND_ThreadSndLock lock;
            hKnown.Release();
            continue;
        }
        // The sum is made in 64 bits: offset 0xFFFFFF00 plus 0x200 bytes would wrap to 0x100 in 32
        // bits and pass as being inside the file.
        if (!SND_g_hSoundBin || uint64_t(stItem.ulOffset) + stItem.ulSize > sndData_ullSoundBinSize ||
            stItem.ulSize == 0) {
            DBG_fn_vError("sound.fat: item %08x (offset %u, %u bytes) does not lie inside sound.bin", stItem.ulId,
                          stItem.ulOffset, stItem.ulSize);
            continue;
        }
        auto* pucData = static_cast<uint8_t*>(MEM_fn_pvAlloc(stItem.ulSize));
        bool bRead = true;
        // Reads the item in pieces of at most SND_k_ulSoundBinPiece bytes, the last one shorter if
        // needed. An item of two and a half pieces takes three reads. A failed piece ends the loop
        // through bRead.
        for (uint32_t ulDone = 0; ulDone < stItem.ulSize && bRead;) {
            const uint32_t ulPiece =
                stItem.ulSize - ulDone < SND_k_ulSoundBinPiece ? stItem.ulSize - ulDone : SND_k_ulSoundBinPiece;
            bRead = sndData_bReadAt(SND_g_hSoundBin, uint64_t(stItem.ulOffset) + ulDone, pucData + ulDone, ulPiece);
            ulDone += ulPiece;
        }
        if (!bRead) {
            DBG_fn_vError("sound.bin: item %08x could not be read", stItem.ulId);
            MEM_fn_vFree(pucData);
            continue;
        }
        SNDObjectHandle hLoaded = SND_fn_hLoadAtomicObject(stItem.ulId, pucData, stItem.ulSize);
        {
            SND_ThreadSndLock lock;
            // The index is taken before the release because the item keeps only this number, not a
            // handle.
            stItem.ulHandle = hLoaded.GetIndex();
            hLoaded.Release();
        }
        MEM_fn_vFree(pucData);
    }
}

// Takes back one load per item, the counterpart of SND_fn_vLoadFatItems, and skips the same
// streamed ids. An object loaded for several banks needs one call for each of them.
void SND_fn_vUnloadFatItems(const SND_tdstSoundFatItem* pstItems, uint32_t ulCount) {
    for (uint32_t i = 0; i < ulCount; ++i)
        if (pstItems[i].ulId < SND_k_ulFirstStreamedId) SND_fn_bUnloadAtomicObject(pstItems[i].ulId);
}

// Removes all loads of an object rather than one. An id the engine does not know ends the loop
// before any unload.
void SND_fn_vDropAtomicObject(uint32_t ulId) {
    // Each bank that named the object added a load; the bound only guards
    // against an object that never reports its last load gone.
    for (int i = 0; i < 65536 && SND_fn_bRegisterAtomicObjectData(ulId, nullptr, 0); ++i)
        if (SND_fn_bUnloadAtomicObject(ulId) != 0) break;
}

// Drops each object completely, whichever bank loaded it, and forgets its index. ulHandle is
// written under the sound lock here, as it is in SND_fn_vLoadFatItems.
void SND_fn_vDropFatItems(SND_tdstSoundFatItem* pstItems, uint32_t ulCount) {
    for (uint32_t i = 0; i < ulCount; ++i) {
        if (pstItems[i].ulId >= SND_k_ulFirstStreamedId) continue;
        SND_fn_vDropAtomicObject(pstItems[i].ulId);
        SND_ThreadSndLock lock;
        pstItems[i].ulHandle = 0;
    }
}

// Corrects the stored pointers after memory blocks have moved. The order runs from the outside in:
// the table pointer first, then the entry array, then the lists, since each is reached through the
// one before it.
void SND_fn_vRelocateSoundData(SND_cl_VeskInterface* poInterface) {
    MEM_fn_vRelocate(SND_g_pstSoundFat);
    if (SND_tdstSoundFatTable* pstTable = SND_g_pstSoundFat; pstTable && MEM_fn_bBeginRelocation(pstTable)) {
        MEM_fn_vRelocate(pstTable->pEntries);
        for (uint32_t e = 0; e < pstTable->ulCount; ++e) {
            SND_tdstSoundFatEntry& stEntry = pstTable->pEntries[e];
            MEM_fn_vRelocate(stEntry.pShared);
            for (SND_tdstSoundFatItem*& pList : stEntry.apLanguage) MEM_fn_vRelocate(pList);
        }
    }
    // The interface keeps the aligned start inside the block: both move by
    // the same distance.
    void* pvOldBlock = sndData_pvProjectBlock;
    MEM_fn_vRelocate(sndData_pvProjectBlock);
    // The old block address serves only for the subtraction. With the block moved from 0x10010 to
    // 0x20010, a start of 0x10800 lies 0x7F0 bytes in and becomes 0x20800.
    if (poInterface && poInterface->m_pvProjectData && pvOldBlock != sndData_pvProjectBlock)
        poInterface->m_pvProjectData = static_cast<uint8_t*>(sndData_pvProjectBlock) +
                                       (static_cast<uint8_t*>(poInterface->m_pvProjectData) -
                                        static_cast<uint8_t*>(pvOldBlock));
    // The link holds its own copies of the table pointer and of the address of m_stFlags inside
    // the interface, so both are renewed before it is handed on again.
    if (sndData_stLink.pInterface) {
        sndData_stLink.pTable = SND_g_pstSoundFat;
        if (poInterface) sndData_stLink.pInterface = &poInterface->m_stFlags;
        SND_fn_vSetGameSoundLink(&sndData_stLink);
    }
}

// A null interface clears the link and withdraws it. Otherwise the table and file handle are
// copied, while the language position, table mode and bank selection are passed as addresses. A
// change to those globals therefore shows through the link without another call, but a new table
// or file needs one.
void SND_fn_vPublishGameSoundLink(SND_cl_VeskInterface* poInterface) {
    if (!poInterface) {
        sndData_stLink = SND_st_GameSoundLink{};
        SND_fn_vSetGameSoundLink(nullptr);
        return;
    }
    sndData_stLink.pTable = SND_g_pstSoundFat;
    sndData_stLink.hSoundDataFile = SND_g_hSoundBin;
    sndData_stLink.pulCurrentLanguageIndex = &SND_g_ulCurrentLanguagePosition;
    sndData_stLink.pbTableMode = &SND_g_bLanguageSwitchInProgress;
    sndData_stLink.pBankSelection = &SND_g_stBankSelection;
    sndData_stLink.pInterface = &poInterface->m_stFlags;
    sndData_stLink.lLanguage = LOC_fn_lGetLanguage();
    SND_fn_vSetGameSoundLink(&sndData_stLink);
}
