/*
 * Turns sound paths into numeric ids and serves the matching records from one shared data file. In
 * table mode a handle is the address of a table record: opening finds the record by id and counts
 * the open, reading and sizing accept only handles still counted, and closing drops the count.
 * Outside table mode the handle is the id itself, reads return nothing, and the size comes from
 * the bank entry currently selected. The count map is shared between threads and guarded by one
 * mutex. The path helpers check names and join them to a folder without touching the table.
 */
#include "sound/include/SNDinclude.h"

#include <cstring>
#include <mutex>

#include "platform/kernel/kernel_api.h"
#include "sound/system/detail/SNDcontainer.h"

namespace {

// Table-mode handles that are open, with their open counts: a closed or
// made-up handle reads nothing.
std::mutex g_oOpenMutex;
// Built on first use. The callers hold g_oOpenMutex for as long as they use the map or a node from
// it.
VeskMap<uintptr_t, uint32_t>& openHandles() {
    static VeskMap<uintptr_t, uint32_t> s_oOpen;
    return s_oOpen;
}

// Must be true before findRecord is called, which follows the table and language pointers without
// testing them.
bool tableMode() {
    const SND_st_GameSoundLink& l = SND_fn_rGetGameSoundLink();
    return l.pTable && l.pbTableMode && *l.pbTableMode && l.pulCurrentLanguageIndex;
}

// Walks the entries in order and looks only in their lists for the current language, not in the
// shared ones. If an id occurs twice, the first one found wins.
const SND_st_SoundDataRecord* findRecord(uint32_t ulId) {
    const SND_st_GameSoundLink& l = SND_fn_rGetGameSoundLink();
    uint32_t ulLanguage = *l.pulCurrentLanguageIndex;
    // The index belongs to the game and is read afresh on each call, so it is bounded before it
    // selects a list.
    if (ulLanguage >= SND_k_lMaxSoundLanguages) return nullptr;
    for (uint32_t e = 0; e < l.pTable->ulCount; ++e) {
        const SND_st_SoundDataEntry& stEntry = l.pTable->pEntries[e];
        const SND_st_SoundDataRecord* pList = stEntry.apLanguage[ulLanguage];
        for (uint32_t r = 0; pList && r < stEntry.ulLanguageCount; ++r)
            if (pList[r].ulId == ulId) return &pList[r];
    }
    return nullptr;
}

// The handle is looked up as a plain number and becomes a pointer only if it is in the map, so a
// stale value is never followed.
const SND_st_SoundDataRecord* openRecord(SND_hFile hFile) {
    std::lock_guard<std::mutex> oGuard(g_oOpenMutex);
    if (openHandles().Find(hFile) == openHandles().End()) return nullptr;
    return reinterpret_cast<const SND_st_SoundDataRecord*>(hFile);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Reads the id as hex from the last 12 characters, up to the dot: "0012ab34.wav" gives 0x12AB34.
// An x is skipped, so "0x12ab34.wav" gives the same id. Zero doubles as the answer for a null
// path, a short one or a character that is not hex.
uint32_t SND_fn_ulGetFileIdFromPath(const char* szPath) {
    if (!szPath) return 0;
    size_t ulLength = std::strlen(szPath);
    if (ulLength < 12) return 0;
    uint32_t ulId = 0;
    for (const char* p = szPath + ulLength - 12; *p && *p != '.'; ++p) {
        if (*p == 'x' || *p == 'X') continue;
        int lDigit = hexDigit(*p);
        if (lDigit < 0) return 0;
        ulId = (ulId << 4) | static_cast<uint32_t>(lDigit);
    }
    return ulId;
}

// Refuses a path that is empty, longer than ulMaxLength or has a part that is exactly "..". Names
// such as "a..b" pass, since whole parts are compared, and the terminator closes the last part
// just as a separator would.
bool SND_fn_bIsSafeSoundPath(const char* szPath, size_t ulMaxLength) {
    if (!szPath || !*szPath) return false;
    // Looks one character past the limit at most, which is enough to tell that a string is too
    // long without scanning all of it.
    size_t ulLength = strnlen(szPath, ulMaxLength + 1);
    if (ulLength > ulMaxLength) return false;
    const char* pStart = szPath;
    for (const char* p = szPath;; ++p) {
        if (*p == 0 || isSeparator(*p)) {
            size_t ulPart = static_cast<size_t>(p - pStart);
            if (ulPart == 2 && pStart[0] == '.' && pStart[1] == '.') return false;
            if (*p == 0) break;
            pStart = p + 1;
        }
    }
    return true;
}

// The name must be relative and have no drive colon. All checks come before the first write, so
// szOut is unchanged when the answer is false.
bool SND_fn_bMakeSoundFilePath(const char* szFolder, const char* szName, char* szOut, size_t ulSize) {
    if (!szFolder || !szName || !szOut || ulSize == 0 || !*szName) return false;
    if (isSeparator(szName[0]) || std::strchr(szName, ':') || !PATH_IsContainedName(szName) ||
        !SND_fn_bIsSafeSoundPath(szName, ulSize))
        return false;
    size_t ulFolder = std::strlen(szFolder);
    bool bSeparator = ulFolder > 0 && !isSeparator(szFolder[ulFolder - 1]);
    // Counts the terminator too: folder "a" and name "b.wav" need 1 + 1 + 5 + 1 = 8 bytes.
    size_t ulNeeded = ulFolder + (bSeparator ? 1 : 0) + std::strlen(szName) + 1;
    if (ulNeeded > ulSize) return false;
    std::memcpy(szOut, szFolder, ulFolder);
    if (bSeparator) szOut[ulFolder++] = '\\';
    std::memcpy(szOut + ulFolder, szName, std::strlen(szName) + 1);
    return true;
}

extern "C" {

// Opens nothing on disk. Opening the same record twice gives the same handle with a count of 2, so
// it takes two closes to retire it.
SND_hFile SND_fn_hOpenFileReadSnd(const char* szPath) {
    uint32_t ulId = SND_fn_ulGetFileIdFromPath(szPath);
    if (!tableMode()) return ulId;
    const SND_st_SoundDataRecord* pRecord = findRecord(ulId);
    if (!pRecord) return SND_k_hNoFile;
    SND_hFile h = reinterpret_cast<SND_hFile>(pRecord);
    std::lock_guard<std::mutex> oGuard(g_oOpenMutex);
    ++openHandles()[h];
    return h;
}

uint32_t SND_fn_ulReadFileSnd(SND_hFile hFile, uint32_t ulCount, void* pvBuffer) {
    if (!tableMode() || hFile == SND_k_hNoFile || !pvBuffer) return 0;
    const SND_st_SoundDataRecord* pRecord = openRecord(hFile);
    HANDLE hData = SND_fn_rGetGameSoundLink().hSoundDataFile;
    if (!pRecord || pRecord->ulSize == 0 || !hData) return 0;
    // The count is the caller's, not the record's: a count past the record's
    // end goes on into the bytes that follow it. It stops at the end of the
    // data file, and a record that starts past that end reads nothing.
    DWORD ulSizeHigh = 0;
    DWORD ulSizeLow = GetFileSize(hData, &ulSizeHigh);
    // INVALID_FILE_SIZE can also be the true low half of a large size, so the last error decides
    // whether the call failed.
    if (ulSizeLow == INVALID_FILE_SIZE && GetLastError() != 0) return 0;
    uint64_t ullFileSize = (static_cast<uint64_t>(ulSizeHigh) << 32) | ulSizeLow;
    if (pRecord->ulOffset >= ullFileSize) return 0;
    // With a file of 1000 bytes and a record at 900, a request for 300 becomes 100. The check
    // above keeps this unsigned subtraction from wrapping.
    if (ulCount > ullFileSize - pRecord->ulOffset) ulCount = static_cast<uint32_t>(ullFileSize - pRecord->ulOffset);
    // The game's loaders share the file, so its position is set for every
    // read rather than trusted from the last one.
    LONG lHigh = 0;
    if (SetFilePointer(hData, static_cast<LONG>(pRecord->ulOffset), &lHigh, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != 0)
        return 0;
    DWORD ulRead = 0;
    if (!ReadFile(hData, pvBuffer, ulCount, &ulRead, nullptr)) return 0;
    return ulRead;
}

// Each read starts at its record's offset, so a handle has no position to move.
uint32_t SND_fn_ulSeekFileSnd(SND_hFile, uint32_t) { return 0; }

// A handle that is not in the map is ignored, which covers the plain ids given out when table mode
// is off.
void SND_fn_vCloseFileSnd(SND_hFile hFile) {
    std::lock_guard<std::mutex> oGuard(g_oOpenMutex);
    auto* pNode = openHandles().Find(hFile);
    if (pNode != openHandles().End() && --pNode->value == 0) openHandles().Erase(pNode);
}

// Streamed ids are looked for on disk, where a directory does not count as a file. Other ids are
// looked up in the table, or outside table mode just have to be nonzero.
bool SND_fn_bTestFileExistSnd(const char* szPath) {
    uint32_t ulId = SND_fn_ulGetFileIdFromPath(szPath);
    if (SND_fn_bIsStreamedId(ulId)) {
        if (!SND_fn_bIsSafeSoundPath(szPath, SND_k_ulMaxFilePath)) return false;
        DWORD ulAttributes = GetFileAttributesA(szPath);
        return ulAttributes != INVALID_FILE_ATTRIBUTES && !(ulAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    if (tableMode()) return findRecord(ulId) != nullptr;
    return ulId != 0;
}

// Outside table mode hFile plays no part: the answer is the size of the first record in the
// selected entry's language or shared list, or 0 if that list is missing or empty.
uint32_t SND_fn_ulGetFileSize(SND_hFile hFile) {
    if (tableMode()) {
        const SND_st_SoundDataRecord* pRecord = openRecord(hFile);
        return pRecord ? pRecord->ulSize : 0;
    }
    const SND_st_GameSoundLink& l = SND_fn_rGetGameSoundLink();
    if (!l.pTable || !l.pBankSelection || !l.pulCurrentLanguageIndex) return 0;
    uint32_t ulEntry = l.pBankSelection->ulEntry, ulLanguage = *l.pulCurrentLanguageIndex;
    if (ulEntry >= l.pTable->ulCount) return 0;
    const SND_st_SoundDataEntry& stEntry = l.pTable->pEntries[ulEntry];
    if (l.pBankSelection->bLanguage) {
        if (ulLanguage >= SND_k_lMaxSoundLanguages || !stEntry.apLanguage[ulLanguage] || stEntry.ulLanguageCount == 0)
            return 0;
        return stEntry.apLanguage[ulLanguage][0].ulSize;
    }
    if (!stEntry.pShared || stEntry.ulSharedCount == 0) return 0;
    return stEntry.pShared[0].ulSize;
}

char SND_fn_cGetDirectorySeparator() { return '\\'; }

}  // extern "C"
