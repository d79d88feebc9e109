/*
 * Turns bare sound file names into paths by trying them against a list of partial directories and
 * a master directory, with or without a language folder, and answers lookups in a hashed table of
 * file names. The directory state sits in one shared structure with g_oDirectoryMutex as its lock;
 * the searches copy their candidate paths under that mutex and touch the file system after it is
 * released. The master must be set before a partial directory can be added. The name table has its
 * own state and follows the order init, load, find, free; a lookup before a load gives the answer
 * 0.
 */
#include "sound/core/detail/SNDdirectories.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_api.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

namespace {

struct DirPath {
    char ac[SND_k_ulMaxDataPath];
};

// An empty stMaster means that no master directory is set. The order of oPartials is the search
// order, since new entries go to the tail and searches start at the head.
struct Directories {
    DirPath stMaster = {};
    sndCList<DirPath> oPartials;
    DirPath stSoft = {};
    sndCString oLanguage;
};

// Guards the directory lists and the language while they are read or changed.
std::mutex g_oDirectoryMutex;

// The static is constructed on the first call. No lock is taken here, and g_oDirectoryMutex is not
// recursive, so a function that holds it must not call another one that locks it.
Directories& dirs() {
    static Directories s_stDirectories;
    return s_stDirectories;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool endsWithSeparator(const char* sz) {
    const size_t ul = std::strlen(sz);
    return ul > 0 && isSeparator(sz[ul - 1]);
}

// Copies at most size - 1 characters and terminates.
void copyOut(const char* szSource, char* szBuffer, size_t ulSize) {
    if (ulSize == 0) return;
    const size_t ul = strnlen(szSource, ulSize - 1);
    std::memcpy(szBuffer, szSource, ul);
    szBuffer[ul] = 0;
}

// A candidate exists when the file layer serves it (the game's sound data,
// streamed data on disk) or it is a file on disk: package and project files
// are read from disk by name.
bool candidateExists(const char* szPath) {
    // The file layer is asked first; a name it does not serve must pass the path check before the
    // disk is queried, and a directory of that name does not count as a file.
    if (SND_fn_bTestFileExistSnd(szPath)) return true;
    if (!SND_fn_bIsSafeSoundPath(szPath, SND_k_ulMaxFilePath)) return false;
    const DWORD ulAttributes = GetFileAttributesA(szPath);
    return ulAttributes != INVALID_FILE_ATTRIBUTES && !(ulAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

void reportDir(uint32_t ulCode, const char* szText) { SND_fn_vDisplayError(ulCode, szText); }

// The candidates of a resolution, built under the lock from one consistent
// view of the lists; false when one does not fit.
bool buildCandidates(const char* szName, bool bPartials, bool bMasterLast, bool bLanguage,
                     VeskVector<DirPath>& oOut) {
    // The order of the candidates decides which file wins. With partials A and B, a language and
    // the master M the list is A, B, A+language, B+language, M, M+language, so a plain file in a
    // partial directory is found before its localised twin. On false, oOut may already hold the
    // earlier candidates.
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    Directories& d = dirs();
    const bool bHasLanguage = bLanguage && !d.oLanguage.IsEmpty();
    const char* szLanguage = d.oLanguage.GetString();
    auto build = [&](const char* szDirectory, bool bWithLanguage) {
        DirPath stPath;
        const size_t ulDir = strnlen(szDirectory, SND_k_ulMaxDataPath - 1);
        const size_t ulLang = bWithLanguage ? std::strlen(szLanguage) + 1 : 0;
        const size_t ulName = std::strlen(szName);
        // Checked before the first copy, as nothing after it tests the space. For "data/", "fr"
        // with its separator and "a.bao" the sum is 5 + 3 + 5 = 13; the terminator comes on top.
        if (ulDir + ulLang + ulName > SND_k_ulMaxDataPath - 2) return false;
        std::memcpy(stPath.ac, szDirectory, ulDir);
        size_t ul = ulDir;
        if (bWithLanguage) {
            std::memcpy(stPath.ac + ul, szLanguage, ulLang - 1);
            ul += ulLang - 1;
            stPath.ac[ul++] = SND_fn_cGetDirectorySeparator();
        }
        std::memcpy(stPath.ac + ul, szName, ulName + 1);
        oOut.PushBack(stPath);
        return true;
    };
    if (bPartials) {
        for (auto* p = d.oPartials.GetHead(); p; p = p->pNext)
            if (!build(p->value.ac, false)) return false;
        if (bHasLanguage)
            for (auto* p = d.oPartials.GetHead(); p; p = p->pNext)
                if (!build(p->value.ac, true)) return false;
    }
    if (bMasterLast) {
        if (!build(d.stMaster.ac, false)) return false;
        if (bHasLanguage && !build(d.stMaster.ac, true)) return false;
    }
    return true;
}

void resolve(const char* szName, char* szBuffer, size_t ulSize, bool bLanguage) {
    // szName must not share memory with szBuffer, whose first byte is cleared before the name is
    // read. A null name leaves an empty string and no error report.
    if (!szBuffer || ulSize == 0) return;
    szBuffer[0] = 0;
    if (!szName) return;
    VeskVector<DirPath> oCandidates;
    // One candidate that is too long makes the whole list fail, and the name then takes the same
    // way out as a file that was not found.
    if (buildCandidates(szName, true, true, bLanguage, oCandidates)) {
        for (const DirPath& stPath : oCandidates) {
            if (candidateExists(stPath.ac)) {
                copyOut(stPath.ac, szBuffer, ulSize);
                return;
            }
        }
    }
    char acText[SND_k_ulMaxDataPath + 64];
    std::snprintf(acText, sizeof acText, "File %s cannot be found in any DataDirectory", szName);
    reportDir(12, acText);
    // The caller gets the bare name back, cut if it does not fit, so a non-empty result does not
    // prove that the file exists.
    copyOut(szName, szBuffer, ulSize);
}

// ---- SndToc ----
constexpr uint32_t k_ulTocBuckets = 256;
constexpr uint32_t k_ulTocEntrySize = 44;
constexpr uint32_t k_ulTocNameSize = 40;

// pucEntries is owned by the bucket and holds ulCount packed entries of 44 bytes, a 40-byte name
// and a 4-byte flag word; it is null when the count is 0.
struct TocBucket {
    uint32_t ulCount;
    uint8_t* pucEntries;
};

// A name belongs to the bucket whose index is its key from SND_fn_lGenerateSndTocKey. bLoaded is
// set once the full set of buckets has been read, so a half-read table is not searched.
struct SndToc {
    TocBucket a_stBuckets[k_ulTocBuckets];
    bool bLoaded;
    bool bInitialised;
};

SndToc g_stToc = {};

void freeBuckets() {
    for (TocBucket& b : g_stToc.a_stBuckets) {
        SND_fn_vFreeSnd(b.pucEntries);
        b = TocBucket{0, nullptr};
    }
}

const uint8_t k_a_ucPermutation[256] = {
    0,   61,  166, 19,  71,  94,  66,  252, 84,  238, 45,  219, 9,   3,   161, 127, 73,  205, 25,  118, 167, 248,
    171, 202, 144, 12,  225, 20,  79,  251, 22,  6,   8,   147, 134, 169, 186, 102, 100, 10,  230, 57,  220, 141,
    245, 160, 98,  241, 62,  133, 60,  227, 99,  109, 191, 92,  101, 55,  24,  153, 177, 115, 210, 13,  173, 68,
    193, 216, 46,  195, 114, 107, 39,  135, 123, 129, 28,  214, 226, 145, 132, 30,  91,  187, 2,   37,  29,  229,
    32,  85,  165, 174, 130, 93,  206, 113, 7,   59,  217, 106, 194, 97,  244, 188, 126, 203, 104, 192, 121, 181,
    53,  90,  34,  200, 1,   152, 209, 157, 136, 49,  143, 35,  122, 207, 117, 235, 213, 253, 255, 5,   86,  232,
    211, 75,  15,  254, 40,  164, 21,  76,  111, 116, 240, 231, 204, 112, 182, 16,  70,  125, 81,  131, 78,  17,
    146, 103, 148, 87,  58,  233, 67,  224, 222, 221, 33,  184, 69,  168, 26,  89,  239, 249, 159, 110, 51,  11,
    52,  175, 41,  156, 74,  142, 137, 96,  201, 50,  197, 208, 247, 48,  236, 185, 72,  176, 243, 189, 140, 23,
    199, 128, 31,  212, 138, 158, 234, 47,  162, 18,  154, 163, 190, 150, 223, 172, 64,  228, 44,  80,  54,  77,
    95,  250, 82,  149, 63,  242, 83,  215, 88,  183, 65,  179, 178, 151, 42,  218, 120, 105, 108, 170, 27,  38,
    119, 56,  139, 4,   198, 155, 124, 237, 246, 196, 43,  36,  14,  180,
};

}  // namespace

// ---- Directories -------------------------------------------------------------------------------

void SND_fn_vSetMasterDirectory(const char* szPath) {
    SND_ThreadSndLock oLock;
    if (!szPath) {
        reportDir(SND_k_ulErrWarning, "Error in SND_fn_vSetMasterDirectory : Game send us a NULL pointer string");
        return;
    }
    // A path cut to fit loses its final separator, so it is refused here too.
    DirPath stCopy;
    copyOut(szPath, stCopy.ac, sizeof stCopy.ac);
    // An empty path is accepted and clears the master directory, after which
    // SND_fn_vAddPartialDirectory refuses to add more. A longer path must end in a separator
    // because file names are appended to it directly.
    if (stCopy.ac[0] && (!endsWithSeparator(stCopy.ac) || std::strlen(szPath) >= SND_k_ulMaxDataPath)) {
        reportDir(SND_k_ulErrWarning,
               "Error in SND_fn_vSetMasterDirectory : path string must include final \\ or /.");
        return;
    }
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    dirs().stMaster = stCopy;
}

bool SND_fn_bGetMasterDirectory(char* szBuffer, size_t ulSize) {
    SND_ThreadSndLock oLock;
    if (!szBuffer) {
        reportDir(SND_k_ulErrWarning,
               "Error in SND_fn_vGetMasterDirectory : the function receive a NULL pointer string");
        return false;
    }
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    copyOut(dirs().stMaster.ac, szBuffer, ulSize);
    return true;
}

void SND_fn_vAddPartialDirectory(const char* szPath) {
    SND_ThreadSndLock oLock;
    if (!szPath) {
        reportDir(SND_k_ulErrWarning, "Error in SndFile:SND_fn_vAddPartialDirectory : Game send us a NULL pointer string");
        return;
    }
    {
        // The mutex is held for this check alone: SND_fn_bIsDataDirectory below takes it again,
        // and locking a std::mutex twice on one thread is undefined behaviour.
        std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
        if (!dirs().stMaster.ac[0]) {
            reportDir(SND_k_ulErrWarning,
                   "Error in SndFile:SND_fn_vAddPartialDirectory : Game has not set the Master Directory.");
            return;
        }
    }
    DirPath stCopy;
    copyOut(szPath, stCopy.ac, sizeof stCopy.ac);
    if (!endsWithSeparator(stCopy.ac) || std::strlen(szPath) >= SND_k_ulMaxDataPath) {
        reportDir(SND_k_ulErrWarning, "Error in SND_fn_vAddPartialDirectory : path string must include final \\ or /.");
        return;
    }
    // A directory that is already known, also in its form with the language folder, is dropped
    // without a report, so the list gets no second copy.
    if (SND_fn_bIsDataDirectory(stCopy.ac)) return;
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    dirs().oPartials.AddTail(stCopy);
}

void SND_fn_vRemovePartialDirectory(const char* szPath) {
    SND_ThreadSndLock oLock;
    if (!szPath) return;
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    for (auto* p = dirs().oPartials.GetHead(); p; p = p->pNext) {
        if (SND_fn_lStriCmp(p->value.ac, szPath) == 0) {
            // The loop has to end here, because p no longer belongs to the list once it is
            // removed.
            dirs().oPartials.RemoveAt(p);
            return;
        }
    }
}

bool SND_fn_bGetOnePartialDirectory(uint32_t ulIndex, char* szBuffer, size_t ulSize) {
    SND_ThreadSndLock oLock;
    if (!szBuffer) {
        reportDir(SND_k_ulErrWarning, "Invalid string pointer.");
        return false;
    }
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    // The bound keeps the walk below from running off the list: with 3 entries the indexes 0 to 2
    // are valid.
    if (ulIndex >= dirs().oPartials.GetCount()) {
        reportDir(SND_k_ulErrWarning,
               "Partial directory element number is bigger than current number of PArtial directories.");
        return false;
    }
    auto* p = dirs().oPartials.GetHead();
    for (uint32_t i = 0; i < ulIndex; ++i) p = p->pNext;
    copyOut(p->value.ac, szBuffer, ulSize);
    return true;
}

uint32_t SND_fn_ulGetNumberOfPartialDirectory() {
    SND_ThreadSndLock oLock;
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    return dirs().oPartials.GetCount() + 1;
}

void SND_fn_vPurgeAllDirectories() {
    SND_ThreadSndLock oLock;
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    dirs().stMaster.ac[0] = 0;
    dirs().oPartials.RemoveAll();
}

const char* SND_fn_szGetSoftDirectory() { return dirs().stSoft.ac; }

void SND_fn_vSetSoftDirectory(const char* szPath) {
    SND_ThreadSndLock oLock;
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    copyOut(szPath ? szPath : "", dirs().stSoft.ac, sizeof dirs().stSoft.ac);
}

void SND_fn_vSetCurrentLangDirectory(const char* szName) {
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    dirs().oLanguage = szName;
}

sndCString SND_fn_csGetCurrentLangDirectory() {
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    return dirs().oLanguage;
}

bool SND_fn_bIsDataDirectory(const char* szPath) {
    SND_ThreadSndLock oLock;
    if (!szPath) return false;
    std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
    Directories& d = dirs();
    const bool bLanguage = !d.oLanguage.IsEmpty();
    auto matches = [&](const char* szDirectory, bool* pbTooLong) {
        if (SND_fn_lStriCmp(szDirectory, szPath) == 0) return true;
        if (!bLanguage) return false;
        // The 1 stands for the separator after the language: "data/" with "fr" gives 5 + 2 + 1 = 8
        // characters, and with '/' as the separator the path "data/fr/" counts as a data directory
        // too.
        const size_t ulLength = std::strlen(szDirectory) + d.oLanguage.GetLength() + 1;
        if (ulLength >= SND_k_ulMaxDataPath) {
            *pbTooLong = true;
            return false;
        }
        char acForm[SND_k_ulMaxDataPath * 2 + 2];
        const int lLength = std::snprintf(acForm, sizeof acForm, "%s%s%c", szDirectory, d.oLanguage.GetString(),
                                          SND_fn_cGetDirectorySeparator());
        return lLength > 0 && SND_fn_lStriCmp(acForm, szPath) == 0;
    };
    bool bTooLong = false;
    bool bFound = matches(d.stMaster.ac, &bTooLong);
    // A directory whose language form is too long ends the search, and the answer is false even if
    // a later entry would have matched.
    for (auto* p = d.oPartials.GetHead(); p && !bFound && !bTooLong; p = p->pNext) bFound = matches(p->value.ac, &bTooLong);
    if (bTooLong) {
        reportDir(SND_k_ulErrWarning, "Invalid size of path.");
        return false;
    }
    return bFound;
}

void SND_fn_vResolveFileName(const char* szName, char* szBuffer, size_t ulSize) {
    resolve(szName, szBuffer, ulSize, true);
}

void SND_fn_vResolveFileNameNoLanguage(const char* szName, char* szBuffer, size_t ulSize) {
    resolve(szName, szBuffer, ulSize, false);
}

bool SND_fn_bBuildDataPath(const char* szDirectory, const char* szName, char* szBuffer, size_t ulSize,
                           bool bWithLanguage) {
    if (!szDirectory || !szName || !szBuffer || ulSize == 0) return false;
    sndCString oLanguage = SND_fn_csGetCurrentLangDirectory();
    char acWork[SND_k_ulMaxDataPath * 2 + 8];
    const int lLength = bWithLanguage
                            ? std::snprintf(acWork, sizeof acWork, "%.255s%s%c%s", szDirectory, oLanguage.GetString(),
                                            SND_fn_cGetDirectorySeparator(), szName)
                            : std::snprintf(acWork, sizeof acWork, "%.255s%s", szDirectory, szName);
    // snprintf returns the length it wanted to write, so a cut result is seen here. The caller's
    // buffer is untouched on failure; ulSize - 1 characters is the longest result that fits with
    // its terminator.
    if (lLength < 0 || static_cast<size_t>(lLength) >= sizeof acWork || static_cast<size_t>(lLength) > ulSize - 1)
        return false;
    std::memcpy(szBuffer, acWork, static_cast<size_t>(lLength) + 1);
    return true;
}

bool SND_fn_bFindDataFile(const char* szName, char* szBuffer, size_t ulSize, bool bWithLanguage) {
    if (!szName || !szBuffer || ulSize == 0) return false;
    VeskVector<DirPath> oPartials;
    // Here the partial directories are tried without the language folder; bWithLanguage acts on
    // the master path at the end.
    if (!buildCandidates(szName, true, false, false, oPartials)) return false;
    (void)bWithLanguage;
    for (const DirPath& stPath : oPartials) {
        if (candidateExists(stPath.ac)) {
            if (std::strlen(stPath.ac) > ulSize - 1) return false;
            copyOut(stPath.ac, szBuffer, ulSize);
            return true;
        }
    }
    DirPath stMaster;
    {
        std::lock_guard<std::mutex> oGuard(g_oDirectoryMutex);
        // A copy is taken and the mutex dropped, because SND_fn_bBuildDataPath locks it again to
        // read the language.
        stMaster = dirs().stMaster;
    }
    // The master path is not checked on disk, so true means that a path was built, not that the
    // file is there.
    return SND_fn_bBuildDataPath(stMaster.ac, szName, szBuffer, ulSize, bWithLanguage);
}

bool SND_fn_bFileNameExist(const char* szName) {
    if (!szName) return false;
    VeskVector<DirPath> oCandidates;
    if (!buildCandidates(szName, true, true, false, oCandidates)) return false;
    for (const DirPath& stPath : oCandidates) {
        const SND_hFile hFile = SND_fn_hOpenFileReadSnd(stPath.ac);
        if (hFile != SND_k_hNoFile) {
            SND_fn_vCloseFileSnd(hFile);
            return true;
        }
    }
    return false;
}

// szFileName is used as given, without a search of the directories. A short read returns false,
// though part of pvBuffer may have been written by then.
bool SND_fn_bLoadDataInMem(void* pvBuffer, uint32_t ulSize, const char* szFileName, uint32_t ulOffset) {
    if (!pvBuffer || !szFileName) return false;
    const SND_hFile hFile = SND_fn_hOpenFileReadSnd(szFileName);
    if (hFile == SND_k_hNoFile) return false;
    SND_fn_ulSeekFileSnd(hFile, ulOffset);
    const uint32_t ulRead = SND_fn_ulReadFileSnd(hFile, ulSize, pvBuffer);
    SND_fn_vCloseFileSnd(hFile);
    return ulRead == ulSize;
}

void SND_fn_vDesInitSndData() {
    SND_fn_vSetCurrentLangDirectory(nullptr);
    SND_fn_vPurgeAllDirectories();
}

// ---- SndToc ----------------------------------------------------------------------------------

int32_t SND_fn_lGenerateSndTocKey(const char* szName) {
    if (!szName) return -1;
    char acName[37];
    SND_fn_vStrncpy(acName, szName, sizeof acName);
    SND_fn_lStrLwr(acName);
    for (const char* p = acName; *p; ++p) {
        if (static_cast<uint8_t>(*p) >= 0x80) {
            char acText[96];
            std::snprintf(acText, sizeof acText, "Filename %s contains an invalid character for SNDTOC.", acName);
            reportDir(12, acText);
            return -1;
        }
    }
    // The first character sets the start value and each later one is mixed in through the table.
    // For "ab" it starts at 97 + 1 = 98, and 'b' (98) then picks index 98 ^ 98 = 0. An empty name
    // has the key 1. The final mask keeps the key within the 256 buckets.
    uint32_t h = static_cast<uint8_t>(acName[0]) + 1u;
    if (acName[0])
        for (const char* p = acName + 1; *p; ++p) h = k_a_ucPermutation[(static_cast<uint8_t>(*p) ^ h) & 0xFF];
    return static_cast<int32_t>(h & 0xFF);
}

// Returns 0 when there is no answer (no table, or a name without a key), 1 for a name with a
// non-zero flag, 2 for a flag of 0 and 3 for a name that is not listed.
int32_t SND_fn_lFindInSndToc(const char* szName) {
    if (!g_stToc.bInitialised || !g_stToc.bLoaded) return 0;
    const int32_t lKey = SND_fn_lGenerateSndTocKey(szName);
    if (lKey < 0) return 0;
    const TocBucket& b = g_stToc.a_stBuckets[lKey];
    for (uint32_t i = 0; i < b.ulCount; ++i) {
        const uint8_t* pucEntry = b.pucEntries + i * k_ulTocEntrySize;
        // A name may fill its 40 bytes without a terminator, so it is copied into 41 bytes and
        // ended there.
        char acEntry[k_ulTocNameSize + 1];
        std::memcpy(acEntry, pucEntry, k_ulTocNameSize);
        acEntry[k_ulTocNameSize] = 0;
        if (SND_fn_lStriCmp(acEntry, szName) == 0) {
            uint32_t ulFlag;
            std::memcpy(&ulFlag, pucEntry + k_ulTocNameSize, sizeof ulFlag);
            return ulFlag ? 1 : 2;
        }
    }
    return 3;
}

bool SND_fn_bInitSndToc() {
    freeBuckets();
    g_stToc.bLoaded = false;
    g_stToc.bInitialised = true;
    return true;
}

bool SND_fn_bLoadSndToc(const void* pvBlock, uint32_t ulSize) {
    if (!g_stToc.bInitialised) return false;
    // The old table goes before the new one is read, so a failed load leaves no table instead of
    // the old one.
    freeBuckets();
    g_stToc.bLoaded = false;
    ByteReader oReader(pvBlock, pvBlock ? ulSize : 0);
    for (TocBucket& b : g_stToc.a_stBuckets) {
        // The block holds the buckets in order, each as a count and its packed entries: 3 entries
        // take 4 + 3 * 44 = 136 bytes. Empty buckets still need their count, so the smallest valid
        // block has 256 * 4 = 1024 bytes.
        const uint32_t ulCount = oReader.u32();
        const size_t ulBytes = static_cast<size_t>(ulCount) * k_ulTocEntrySize;
        const uint8_t* pucEntries = oReader.view(ulBytes);
        if (!oReader.ok()) {
            reportDir(SND_k_ulErrObsoleteFile, "The SndToc of the project runs past its block.");
            freeBuckets();
            return false;
        }
        if (ulCount) {
            b.pucEntries = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulBytes, 4, 0, 0, 0, "SndToc"));
            std::memcpy(b.pucEntries, pucEntries, ulBytes);
            b.ulCount = ulCount;
        }
    }
    g_stToc.bLoaded = true;
    return true;
}

// The initialised flag stays set, so a new load may follow directly; after SND_fn_vDesInitSndToc
// it needs SND_fn_bInitSndToc first.
void SND_fn_vFreeSndToc() {
    freeBuckets();
    g_stToc.bLoaded = false;
}

void SND_fn_vDesInitSndToc() {
    freeBuckets();
    g_stToc.bLoaded = false;
    g_stToc.bInitialised = false;
}
