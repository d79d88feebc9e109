/*
 * Loads packages by name and unloads them again by id. A name stands for two files, .pk and .lpk;
 * their atomic objects go to the object manager and their streamed entries into tables shared by
 * the packages. A synchronous load reads in the caller's thread, while an asynchronous one queues
 * a request that the loader thread serves and answers through a callback. Both end in a record
 * filed by id and by name, whose load count rises with each repeated load and falls with each
 * unload. The manager's lock guards the tables but is not held while files are read or objects
 * loaded.
 */
#include "sound/core/detail/SNDpackage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_api.h"
#include "sound/core/detail/SNDcoreservices.h"
#include "sound/core/detail/SNDdirectories.h"
#include "sound/core/detail/SNDobjectmanager.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

namespace {

// The index follows straight after these bytes. Of the header, the reader uses bytes 1 and 2 (the
// version) and the word at 4 (the index size).
constexpr uint32_t k_ulHeaderSize = 64;
constexpr uint32_t k_ulLoaderStack = 0x8000;
// Queueing a request does not signal the thread, so this time-out is also the polling period: each
// request waits for a time-out before it is served, even when several are queued.
constexpr DWORD k_ulLoaderWake = 1000;

// What one package has taken, kept apart by part so that the localised half can be dropped and
// read again alone. Nested package files add to the lists of the part that names them.
struct PackageRecord {
    VeskVector<uint32_t> oPkObjects;
    VeskVector<uint32_t> oLpkObjects;
    VeskVector<uint32_t> oPkStreamed;
    VeskVector<uint32_t> oLpkStreamed;
    uint32_t ulLoadCount = 0;
    sndCString oName;
};

// Shared between packages: ulUses counts the package entries that name this id, and the entry goes
// when the last of them is unloaded.
struct StreamedEntry {
    uint32_t ulUses = 0;
    uint32_t ulPosition = 0;
    uint32_t ulWord = 0;
    sndCString oFileName;
};

// Owned by the pending list until the loader thread takes it; serveRequest then deletes it, and
// SND_fn_vDestroyPackageManager deletes those never served.
struct PackageRequest {
    int32_t lId;
    sndCString oName;
    SND_tdpfnPackageCallback pfnCallback;
};

// Constructs in memory from the sound allocator, so the object must end in deleteSnd; a plain
// delete would hand the block to the wrong heap.
template <class T, class... A>
T* newSnd(A&&... args) {
    return new (SND_fn_pvMallocSnd(sizeof(T), 8, 0, 0, 0, "Package")) T(static_cast<A&&>(args)...);
}
template <class T>
void deleteSnd(T* p) {
    // The destructor is called by hand because the object was built with placement new; null is
    // accepted.
    if (!p) return;
    p->~T();
    SND_fn_vFreeSnd(p);
}

}  // namespace

struct SND_tdstPackageManager {
    // Name to id. It must agree with oPackages: a name found here is looked up there with no
    // further test, so entries enter and leave both maps under one hold of the lock.
    VeskMap<sndCString, int32_t> oLoaded;
    VeskMap<int32_t, PackageRecord*> oPackages;
    // Ids already promised to asynchronous callers for names not loaded yet. Further requests for
    // the same name share the id; a failed read leaves the reservation, so a later request gets
    // the same id again.
    VeskMap<sndCString, int32_t> oReserved;
    VeskVector<PackageRequest*> oPending;
    // Counts the streamed entries per file name, across ids and packages.
    VeskMap<sndCString, uint32_t> oStreamedNames;
    VeskMap<uint32_t, StreamedEntry> oStreamed;
    SND_CriticalSection oLock;
    SND_Thread oThread;
    SND_Event oStop;
    // Ids start at 0, so 0 is a valid package and failure needs the separate value -1. Unloading
    // does not give an id back.
    int32_t lNextId = 0;
    bool bThreadStarted = false;
};

namespace {

// Null before the first SND_fn_pGetPackageManager and again after the teardown. The streamed
// lookups, the reload and the unload of all packages test it and do not create a manager.
SND_tdstPackageManager* g_pPackageManager = nullptr;

// Holds the manager's lock for a scope, so the early returns inside such scopes release it too.
class ManagerLock {
public:
    explicit ManagerLock(SND_tdstPackageManager* p) : m_p(p) { m_p->oLock.Enter(); }
    ~ManagerLock() { m_p->oLock.Leave(); }
    ManagerLock(const ManagerLock&) = delete;
    ManagerLock& operator=(const ManagerLock&) = delete;

private:
    SND_tdstPackageManager* m_p;
};

void engineVersion(uint32_t* pulMajor, uint32_t* pulMinor) {
    // The numbers set here stand unless the service writes others; the patch number is asked for
    // and dropped, since packages are matched on major and minor alone.
    uint32_t ulPatch = 0;
    *pulMajor = 27;
    *pulMinor = 2;
    SND_g_stCoreServices.m_pfnGetVersion(pulMajor, pulMinor, &ulPatch);
}

// The file's size, 0 when it cannot be opened.
bool fileSize(const char* szPath, uint32_t* pulSize) {
    HANDLE hFile = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return false;
    DWORD ulHigh = 0;
    const DWORD ulLow = GetFileSize(hFile, &ulHigh);
    CloseHandle(hFile);
    // Offsets in a package are passed on as 32-bit values, so a file of 4 GiB or more is refused.
    // On failure *pulSize is left untouched.
    if (ulHigh != 0 || ulLow == INVALID_FILE_SIZE) return false;
    *pulSize = ulLow;
    return true;
}

// Reads size bytes at the offset through the stream; a size of 0 succeeds.
bool readPackageBytes(SND_hStream hStream, uint32_t ulOffset, uint32_t ulSize, uint8_t* pucDest) {
    if (ulSize == 0) return true;
    SND_fn_vStartStreamAsyncSnd(hStream, ulOffset, ulSize);
    uint32_t ulDone = 0;
    // A read that makes no progress for this long has stalled: the package
    // fails rather than hanging its thread.
    constexpr uint32_t k_ulMaxIdleMs = 10000;
    // Counts polls in a row that brought nothing; a single delivered byte sets it back to 0, so a
    // slow but moving read is not cut off.
    uint32_t ulIdleSpins = 0;
    while (ulDone < ulSize) {
        uint32_t ulDelivered = 0;
        // Asks only for what is still missing and writes behind what has arrived, so partial
        // deliveries join up and cannot run past the destination.
        const SND_eStreamStatus e = SND_fn_eSynchStreamAsyncSnd(hStream, ulSize - ulDone, pucDest + ulDone, &ulDelivered);
        ulDone += ulDelivered;
        if (e == SND_k_eStreamError || e == SND_k_eStreamInvalid) return false;
        if (ulDone >= ulSize) break;
        ulIdleSpins = ulDelivered ? 0 : ulIdleSpins + 1;
        // Yield first; once the reader is slow, wait a millisecond at a time.
        if (ulIdleSpins < 1000) {
            SND_fn_vSleepSnd(0);
        } else {
            // Empty polls 1 to 999 yield and 1000 to 10999 wait; the 11000th gives up, after 10000
            // waits of a millisecond.
            if (ulIdleSpins - 1000 >= k_ulMaxIdleMs) return false;
            SND_fn_vSleepSnd(1);
        }
    }
    return true;
}

// Gives back one part's objects and streamed entries, one use per listed id, then empties both
// lists. A second call on the same lists therefore does nothing, which matters when a nested
// failure is rolled back at each level on its way out.
void unloadPart(SND_tdstPackageManager* pManager, VeskVector<uint32_t>& oObjects, VeskVector<uint32_t>& oStreamed) {
    for (uint32_t ulId : oObjects) SND_fn_bUnloadAtomicObject(ulId);
    {
        ManagerLock oGuard(pManager);
        for (uint32_t ulId : oStreamed) {
            auto* pEntry = pManager->oStreamed.Find(ulId);
            if (pEntry == pManager->oStreamed.End()) continue;
            // The name's count has to come down first: its key is read from the entry, which may
            // be erased two lines further on.
            auto* pName = pManager->oStreamedNames.Find(pEntry->value.oFileName);
            if (pName != pManager->oStreamedNames.End() && --pName->value == 0) pManager->oStreamedNames.Erase(pName);
            // An id listed by two loaded packages has 2 uses; unloading one leaves 1 and the entry
            // stays for the other.
            if (--pEntry->value.ulUses == 0) pManager->oStreamed.Erase(pEntry);
        }
    }
    oObjects.Clear();
    oStreamed.Clear();
}

// The resolved paths of the files being read, outermost first.
struct Ancestors {
    // Borrowed pointers to path buffers in the calling frames, valid because those frames are
    // still running. run() does not descend once ulCount has reached the nesting limit, which
    // keeps the writes inside the array.
    const char* a_szPaths[SND_k_ulMaxPackageNesting + 1];
    uint32_t ulCount;
};

// Declared ahead because run() and this function call each other for nested files.
bool readPackageFile(SND_tdstPackageManager* pManager, const char* szPath, VeskVector<uint32_t>& oObjects,
                     VeskVector<uint32_t>& oStreamed, Ancestors& stAncestors);

// One step of a package file; on failure it reports and rolls back.
class PackageReader {
public:
    PackageReader(SND_tdstPackageManager* pManager, const char* szPath, VeskVector<uint32_t>& oObjects,
                  VeskVector<uint32_t>& oStreamed)
        : m_pManager(pManager), m_szPath(szPath), m_oObjects(oObjects), m_oStreamed(oStreamed) {}
    // Closes the stream only. The blocks are given back by freeBlocks(), which readPackageFile
    // calls whatever the outcome.
    ~PackageReader() {
        if (m_hStream != SND_k_hNoStream) SND_fn_vDestroyStreamAsyncSnd(m_hStream);
    }
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // Returns false so that a step can end with "return fail(...)". When a nested file fails, its
    // own reader reports first and each outer reader then adds its message. Blocks stay allocated
    // here, so texts and names pointing into them remain readable.
    bool fail(const char* szStep, uint32_t ulCode = 13) {
        char acText[SND_k_ulMaxDataPath + 160];
        std::snprintf(acText, sizeof acText, "Problem while opening the package file %s.\n%s", m_szPath, szStep);
        SND_fn_vDisplayError(ulCode, acText);
        if (m_hStream != SND_k_hNoStream) {
            SND_fn_vDestroyStreamAsyncSnd(m_hStream);
            m_hStream = SND_k_hNoStream;
        }
        unloadPart(m_pManager, m_oObjects, m_oStreamed);
        return false;
    }

    // Reads a block at the offset when it lies in the file.
    bool read(uint64_t ullOffset, uint32_t ulSize, uint8_t* pucDest) {
        // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
        // 8 bytes at 92 pass and 8 at 96 fail. Passing also means that the offset fits the 32-bit
        // cast below.
        if (ullOffset > m_ulFileSize || ulSize > m_ulFileSize - ullOffset) return false;
        return readPackageBytes(m_hStream, static_cast<uint32_t>(ullOffset), ulSize, pucDest);
    }
    // A block read into fresh memory that the reader frees.
    uint8_t* readBlock(uint64_t ullOffset, uint32_t ulSize) {
        if (ullOffset > m_ulFileSize || ulSize > m_ulFileSize - ullOffset) return nullptr;
        // The slot is made first and filled before the read, so a block whose read fails is still
        // on the list and gets freed.
        m_oBlocks.Resize(m_oBlocks.GetCount() + 1);
        // An empty block still gets one byte: callers take null as failure, and a package with no
        // names or entries must not fail.
        uint8_t* pucBlock = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulSize ? ulSize : 1, 4, 0, 0, 0, "PackageBlock"));
        m_oBlocks[m_oBlocks.GetCount() - 1] = pucBlock;
        return readPackageBytes(m_hStream, static_cast<uint32_t>(ullOffset), ulSize, pucBlock) ? pucBlock : nullptr;
    }
    // Clearing the list makes a second call harmless; after a success both run() and
    // readPackageFile call it.
    void freeBlocks() {
        for (uint8_t* p : m_oBlocks) SND_fn_vFreeSnd(p);
        m_oBlocks.Clear();
    }

    bool run(Ancestors& stAncestors);

private:
    SND_tdstPackageManager* m_pManager;
    const char* m_szPath;
    VeskVector<uint32_t>& m_oObjects;
    VeskVector<uint32_t>& m_oStreamed;
    SND_hStream m_hStream = SND_k_hNoStream;
    uint32_t m_ulFileSize = 0;
    VeskVector<uint8_t*> m_oBlocks;
};

// Walks the file front to back: header, index, objects, streamed names and entries, then nested
// package names. Objects and entries are registered as they are met, so a failure further on has
// to take them back through fail().
bool PackageReader::run(Ancestors& stAncestors) {
    // The size comes before everything else because all later bounds checks measure against it.
    if (!fileSize(m_szPath, &m_ulFileSize)) return fail("Couldn't open file.", 12);
    m_hStream = SND_fn_hCreateStreamAsyncSnd(m_szPath, -2);
    if (m_hStream == SND_k_hNoStream) return fail("Couldn't open file.", 12);

    uint8_t a_ucHeader[k_ulHeaderSize];
    if (!read(0, k_ulHeaderSize, a_ucHeader)) return fail("Couldn't read package header.");
    uint32_t ulMajor = 0, ulMinor = 0;
    engineVersion(&ulMajor, &ulMinor);
    if (a_ucHeader[1] != ulMajor || a_ucHeader[2] != ulMinor)
        return fail("Obsolete package file; VESK's version and package's version doesn't match.");
    const uint32_t ulIndexSize = SND_fn_ulBlockWord(a_ucHeader, 4);
    const uint8_t* pucIndex = readBlock(k_ulHeaderSize, ulIndexSize);
    if (!pucIndex) return fail("Couldn't read package header baos.");

    // Objects lie end to end behind the index, so each position is the sum of the sizes before it.
    // An index of 24 bytes holds 3 objects and the first starts at 88; with sizes 10 and 20 the
    // others start at 98 and 118.
    uint64_t ullOffset = uint64_t{k_ulHeaderSize} + ulIndexSize;
    for (uint32_t i = 0; i < ulIndexSize / 8; ++i) {
        const uint32_t ulId = SND_fn_ulBlockWord(pucIndex, i * 8);
        const uint32_t ulSize = SND_fn_ulBlockWord(pucIndex, i * 8 + 4);
        // Tested before the allocation, so a damaged size cannot ask for a huge block, and also
        // for objects whose bytes are not read below.
        if (ullOffset > m_ulFileSize || ulSize > m_ulFileSize - ullOffset) return fail("Could not load BAO from package.");
        uint8_t* pucRecord = nullptr;
        // Asked without data first: on true the bytes are not read and the load gets a null record
        // of size 0; on false they are read from the package.
        if (!SND_fn_bRegisterAtomicObjectData(ulId, nullptr, 0)) {
            pucRecord = static_cast<uint8_t*>(SND_fn_pvMallocSnd(ulSize ? ulSize : 1, 4, 0, 0, 0, "PackageBao"));
            if (!read(ullOffset, ulSize, pucRecord)) {
                SND_fn_vFreeSnd(pucRecord);
                return fail("Could not load BAO from package.");
            }
        }
        SNDObjectHandle hObject = SND_fn_hLoadAtomicObject(ulId, pucRecord, pucRecord ? ulSize : 0);
        // The record is freed straight after the load, so the load may not keep pointers into it.
        SND_fn_vFreeSnd(pucRecord);
        bool bLoaded;
        {
            SND_ThreadSndLock oLock;
            bLoaded = hObject.GetObjectPtr() != nullptr;
            hObject.Release();
        }
        if (!bLoaded) {
            // A load the object manager took without an object is dropped again.
            SND_fn_bUnloadAtomicObject(ulId);
            return fail("Could not load BAO from package.");
        }
        // Listed only once loaded: fail() unloads the ids on the list, and the one that failed has
        // already been undone above.
        m_oObjects.PushBack(ulId);
        ullOffset += ulSize;
    }

    uint8_t a_ucCounts[8];
    if (!read(ullOffset, 8, a_ucCounts)) return fail("Could not load streamed package file header.");
    const uint32_t ulStreamedCount = SND_fn_ulBlockWord(a_ucCounts, 0);
    const uint32_t ulNamesSize = SND_fn_ulBlockWord(a_ucCounts, 4);
    ullOffset += 8;
    const uint8_t* pucNames = readBlock(ullOffset, ulNamesSize);
    if (!pucNames) return fail("Could not read streamed file names.");
    ullOffset += ulNamesSize;
    // Worked out in 64 bits because 0x10000000 entries of 16 bytes would wrap to 0 in 32. The
    // comparison with the file size then makes the narrowing cast below exact.
    const uint64_t ullEntriesSize = uint64_t{ulStreamedCount} * 16;
    if (ullEntriesSize > m_ulFileSize) return fail("Could not load streamed package file header baos.");
    const uint8_t* pucEntries = readBlock(ullOffset, static_cast<uint32_t>(ullEntriesSize));
    if (!pucEntries) return fail("Could not load streamed package file header baos.");
    ullOffset += ullEntriesSize;
    // Every name offset must start a name that ends inside the block.
    for (uint32_t i = 0; i < ulStreamedCount; ++i) {
        const uint32_t ulNameOffset = SND_fn_ulBlockWord(pucEntries, i * 16 + 4);
        // The whole table is checked before the first entry is registered, so the loop under the
        // lock can build its strings unchecked. With 10 bytes of names, offset 10 is refused and
        // offset 9 passes only if that byte is the zero.
        if (ulNameOffset >= ulNamesSize ||
            !std::memchr(pucNames + ulNameOffset, 0, ulNamesSize - ulNameOffset))
            return fail("Could not read streamed file names.");
    }
    {
        ManagerLock oGuard(m_pManager);
        for (uint32_t i = 0; i < ulStreamedCount; ++i) {
            // An entry is four words: id, offset of its name, position, and one more word that is
            // only stored.
            const uint8_t* pucEntry = pucEntries + i * 16;
            const uint32_t ulId = SND_fn_ulBlockWord(pucEntry, 0);
            const sndCString oName(reinterpret_cast<const char*>(pucNames + SND_fn_ulBlockWord(pucEntry, 4)));
            ++m_pManager->oStreamedNames[oName];
            StreamedEntry stNew;
            stNew.ulPosition = SND_fn_ulBlockWord(pucEntry, 8);
            stNew.ulWord = SND_fn_ulBlockWord(pucEntry, 12);
            stNew.oFileName = oName;
            // A new entry carries 0 uses and the increment is made on the entry in the map, so a
            // new id ends at 1. The push below lists the id once for that use.
            ++m_pManager->oStreamed.InsertUnique(ulId, stNew).first->value.ulUses;
            m_oStreamed.PushBack(ulId);
        }
    }

    if (!read(ullOffset, 8, a_ucCounts)) return fail("Could not load streamed package file header.");
    const uint32_t ulNestedCount = SND_fn_ulBlockWord(a_ucCounts, 0);
    const uint32_t ulNestedSize = SND_fn_ulBlockWord(a_ucCounts, 4);
    ullOffset += 8;
    const uint8_t* pucNested = readBlock(ullOffset, ulNestedSize);
    if (!pucNested) return fail("Could not read huge objects package file names.");
    // What is still needed is in memory, so the stream is closed before descending; a chain of
    // nested files then holds one stream open at a time.
    SND_fn_vDestroyStreamAsyncSnd(m_hStream);
    m_hStream = SND_k_hNoStream;

    uint32_t ulPos = 0;
    for (uint32_t i = 0; i < ulNestedCount; ++i) {
        // A count larger than the names present ends here. For two names of four characters the
        // block has 10 bytes: ulPos goes 0, 5, 10, and a third name finds nothing left.
        const void* pvEnd = ulPos < ulNestedSize ? std::memchr(pucNested + ulPos, 0, ulNestedSize - ulPos) : nullptr;
        if (!pvEnd) return fail("Could not read huge objects package file names.");
        const char* szName = reinterpret_cast<const char*>(pucNested + ulPos);
        ulPos = static_cast<uint32_t>(static_cast<const uint8_t*>(pvEnd) - pucNested) + 1;
        // Names from data stay inside the data directories.
        char acChecked[SND_k_ulMaxDataPath];
        char acPath[SND_k_ulMaxDataPath];
        if (!SND_fn_bMakeSoundFilePath("", szName, acChecked, sizeof acChecked))
            return fail("Could not load huge objects package.");
        SND_fn_vResolveFileName(acChecked, acPath, sizeof acPath);
        // A file that names one still being read further up would recurse without end. Reaching
        // the depth limit takes the same exit, which also bounds long chains of different files.
        bool bCycle = stAncestors.ulCount >= SND_k_ulMaxPackageNesting;
        for (uint32_t a = 0; a < stAncestors.ulCount && !bCycle; ++a)
            bCycle = SND_fn_lStriCmp(stAncestors.a_szPaths[a], acPath) == 0;
        if (bCycle || !readPackageFile(m_pManager, acPath, m_oObjects, m_oStreamed, stAncestors))
            return fail("Could not load huge objects package.");
    }
    freeBlocks();
    return true;
}

bool readPackageFile(SND_tdstPackageManager* pManager, const char* szPath, VeskVector<uint32_t>& oObjects,
                     VeskVector<uint32_t>& oStreamed, Ancestors& stAncestors) {
    // The path is on the list only while its file is being read. Two nested names side by side may
    // therefore name the same file; only a file inside itself is refused.
    stAncestors.a_szPaths[stAncestors.ulCount++] = szPath;
    PackageReader oReader(pManager, szPath, oObjects, oStreamed);
    const bool bOk = oReader.run(stAncestors);
    oReader.freeBlocks();
    --stAncestors.ulCount;
    return bOk;
}

bool loadPackagePart(SND_tdstPackageManager* pManager, const sndCString& oName, bool bLocalised,
                     VeskVector<uint32_t>& oObjects, VeskVector<uint32_t>& oStreamed) {
    char acFile[SND_k_ulMaxDataPath];
    char acPath[SND_k_ulMaxDataPath];
    // The name "music" gives music.pk and music.lpk. snprintf returns the length it needed, so a
    // cut name is seen below and refused instead of opening some other file.
    const int lLength = std::snprintf(acFile, sizeof acFile, "%s.%s", oName.GetString(), bLocalised ? "lpk" : "pk");
    if (lLength < 0 || static_cast<size_t>(lLength) >= sizeof acFile) {
        SND_fn_vDisplayError(12, "Package name is too long.");
        return false;
    }
    SND_fn_vResolveFileName(acFile, acPath, sizeof acPath);
    Ancestors stAncestors = {};
    return readPackageFile(pManager, acPath, oObjects, oStreamed, stAncestors);
}

// Reads both parts into a new record; null on failure with nothing kept.
PackageRecord* readPackage(SND_tdstPackageManager* pManager, const sndCString& oName) {
    PackageRecord* pRecord = newSnd<PackageRecord>();
    // The first count belongs to the load being served, so one unload is enough to release it.
    pRecord->ulLoadCount = 1;
    pRecord->oName = oName;
    if (loadPackagePart(pManager, oName, false, pRecord->oPkObjects, pRecord->oPkStreamed)) {
        if (loadPackagePart(pManager, oName, true, pRecord->oLpkObjects, pRecord->oLpkStreamed)) return pRecord;
        // The localised part has already rolled itself back; the main part loaded completely and
        // must be undone here. A package thus needs both files.
        unloadPart(pManager, pRecord->oPkObjects, pRecord->oPkStreamed);
    }
    deleteSnd(pRecord);
    return nullptr;
}

// The caller must hold the manager's lock, so that no other thread sees the name without its
// record.
void bind(SND_tdstPackageManager* pManager, int32_t lId, PackageRecord* pRecord) {
    pManager->oLoaded[pRecord->oName] = lId;
    pManager->oPackages[lId] = pRecord;
}

// Answers with 0 for a failed read, 1 for a package read now and 2 for one already loaded. Of two
// queued requests for one name, the first gets 1 and the second 2, with a load count of 2. The
// callback's id is the loaded package's, which differs from the reserved one if a synchronous load
// got there first.
void serveRequest(SND_tdstPackageManager* pManager, PackageRequest* pRequest) {
    int32_t lId = pRequest->lId;
    int32_t lResult = 0;
    bool bLoaded = false;
    {
        ManagerLock oGuard(pManager);
        auto* pNode = pManager->oLoaded.Find(pRequest->oName);
        if (pNode != pManager->oLoaded.End()) {
            lId = pNode->value;
            ++pManager->oPackages[lId]->ulLoadCount;
            bLoaded = true;
            lResult = 2;
        }
    }
    if (!bLoaded) {
        if (PackageRecord* pRecord = readPackage(pManager, pRequest->oName)) {
            ManagerLock oGuard(pManager);
            bind(pManager, lId, pRecord);
            pManager->oReserved.EraseKey(pRequest->oName);
            lResult = 1;
        }
    }
    // Runs on the loader thread with the manager's lock released, so it may use the package
    // functions, but not the manager's teardown, which waits for this very thread.
    if (pRequest->pfnCallback) pRequest->pfnCallback(lId, lResult);
    deleteSnd(pRequest);
}

DWORD loaderThread(LPVOID pvManager) {
    auto* pManager = static_cast<SND_tdstPackageManager*>(pvManager);
    // One request per wake; the stop event (or anything but a time-out) ends it.
    while (pManager->oStop.Wait(k_ulLoaderWake) == -1) {
        PackageRequest* pRequest = nullptr;
        {
            ManagerLock oGuard(pManager);
            const uint32_t ulCount = pManager->oPending.GetCount();
            if (ulCount) {
                // Takes the oldest request and closes the gap, so requests are served in the order
                // they were queued.
                pRequest = pManager->oPending[0];
                pManager->oPending.RemoveGap(ulCount - 1, 0);
                pManager->oPending.SetCount(ulCount - 1);
            }
        }
        if (pRequest) serveRequest(pManager, pRequest);
    }
    return 0;
}

}  // namespace

// ---- Manager ---------------------------------------------------------------------------------

SND_tdstPackageManager* SND_fn_pGetPackageManager() {
    SND_ThreadSndLock oLock;
    if (!g_pPackageManager) {
        g_pPackageManager = newSnd<SND_tdstPackageManager>();
        // Done before the thread lock is released, as callers enter oLock as soon as they have the
        // pointer.
        g_pPackageManager->oLock.Init();
        g_pPackageManager->oStop.Create();
    }
    return g_pPackageManager;
}

bool SND_fn_bInitPackageMode() {
    SND_g_stCoreServices.m_pfnResolveSoundTextureHandles();
    SND_tdstPackageManager* pManager = SND_fn_pGetPackageManager();
    if (!pManager->bThreadStarted) {
        // On failure the flag stays down: a later call tries again and the teardown does not wait
        // for a thread that never ran.
        if (!pManager->oThread.Start(k_ulLoaderStack, &loaderThread, pManager)) return false;
        pManager->bThreadStarted = true;
        pManager->oThread.Resume();
    }
    return true;
}

bool SND_fn_bIsPackageThreadRunning() { return g_pPackageManager && g_pPackageManager->bThreadStarted; }

void SND_fn_vDestroyPackageManager() {
    SND_tdstPackageManager* pManager;
    {
        SND_ThreadSndLock oLock;
        pManager = g_pPackageManager;
        // Cleared before the teardown begins, so functions that test the pointer no longer reach
        // the manager about to go.
        g_pPackageManager = nullptr;
    }
    if (!pManager) return;
    pManager->oStop.Set();
    // The thread may be reading a package: the manager goes only once it has
    // ended, as it still uses the manager until then.
    if (pManager->bThreadStarted) pManager->oThread.Join(INFINITE);
    pManager->bThreadStarted = false;
    pManager->oStop.Close();
    // Requests still queued are dropped without a call to their callbacks.
    for (PackageRequest* p : pManager->oPending) deleteSnd(p);
    // Frees the records only; their objects stay loaded unless SND_fn_vUnloadAllPackages has run
    // before.
    for (auto* pNode = pManager->oPackages.First(); pNode != pManager->oPackages.End();
         pNode = pManager->oPackages.Next(pNode))
        deleteSnd(pNode->value);
    pManager->oLock.Delete();
    deleteSnd(pManager);
}

bool SND_fn_bUnloadPackageMode() {
    // The packages go first, since releasing them needs both the package manager's tables and the
    // object manager.
    SND_fn_vUnloadAllPackages();
    SND_fn_vDestroyPackageManager();
    SND_ObjectManagerBase::DestroyInstance();
    return true;
}

int32_t SND_fn_lLoadPackage(const char* szName) {
    if (!szName) return -1;
    SND_tdstPackageManager* pManager = SND_fn_pGetPackageManager();
    const sndCString oName(szName);
    {
        ManagerLock oGuard(pManager);
        auto* pNode = pManager->oLoaded.Find(oName);
        if (pNode != pManager->oLoaded.End()) {
            ++pManager->oPackages[pNode->value]->ulLoadCount;
            return pNode->value;
        }
    }
    PackageRecord* pRecord = readPackage(pManager, oName);
    if (!pRecord) return -1;
    ManagerLock oGuard(pManager);
    // Drawn only after a successful read, so a failed load uses up no id.
    const int32_t lId = pManager->lNextId++;
    bind(pManager, lId, pRecord);
    return lId;
}

// Returns the id at once; until the thread has bound the record, SND_fn_bIsPackageLoaded answers
// false for it. If the package is already loaded, the callback runs inside this call, before it
// returns.
int32_t SND_fn_lLoadPackageAsync(const char* szName, SND_tdpfnPackageCallback pfnCallback) {
    if (!szName) return -1;
    SND_tdstPackageManager* pManager = SND_fn_pGetPackageManager();
    const sndCString oName(szName);
    int32_t lId;
    {
        ManagerLock oGuard(pManager);
        auto* pNode = pManager->oLoaded.Find(oName);
        if (pNode == pManager->oLoaded.End()) {
            auto* pReserved = pManager->oReserved.Find(oName);
            if (pReserved != pManager->oReserved.End()) {
                lId = pReserved->value;
            } else {
                lId = pManager->lNextId++;
                pManager->oReserved[oName] = lId;
            }
            // Queued even when the id was already reserved, so each caller gets its own callback
            // and its own count.
            pManager->oPending.PushBack(newSnd<PackageRequest>(PackageRequest{lId, oName, pfnCallback}));
            return lId;
        }
        lId = pNode->value;
        ++pManager->oPackages[lId]->ulLoadCount;
    }
    if (pfnCallback) pfnCallback(lId, 2);
    return lId;
}

// True also when only the count went down. False means the id is not loaded, which includes one
// reserved for a request not served yet.
bool SND_fn_bUnloadPackage(int32_t lPackageId) {
    SND_tdstPackageManager* pManager = SND_fn_pGetPackageManager();
    PackageRecord* pRecord = nullptr;
    {
        ManagerLock oGuard(pManager);
        auto* pNode = pManager->oPackages.Find(lPackageId);
        if (pNode == pManager->oPackages.End()) return false;
        if (--pNode->value->ulLoadCount != 0) return true;
        pRecord = pNode->value;
        // Taken out of both maps under the lock before anything is unloaded, so a load of the same
        // name no longer finds the record.
        pManager->oLoaded.EraseKey(pRecord->oName);
        pManager->oPackages.Erase(pNode);
    }
    unloadPart(pManager, pRecord->oPkObjects, pRecord->oPkStreamed);
    unloadPart(pManager, pRecord->oLpkObjects, pRecord->oLpkStreamed);
    deleteSnd(pRecord);
    return true;
}

bool SND_fn_bIsPackageLoaded(int32_t lPackageId) {
    SND_tdstPackageManager* pManager = SND_fn_pGetPackageManager();
    ManagerLock oGuard(pManager);
    return pManager->oPackages.Find(lPackageId) != pManager->oPackages.End();
}

void SND_fn_vUnloadAllPackages() {
    if (!g_pPackageManager) return;
    SND_tdstPackageManager* pManager = g_pPackageManager;
    // Ids and counts are copied first because SND_fn_bUnloadPackage erases nodes from the map
    // being walked. A count of 3 needs three calls, the last of which releases the package.
    VeskVector<int32_t> oIds;
    VeskVector<uint32_t> oCounts;
    {
        ManagerLock oGuard(pManager);
        for (auto* p = pManager->oPackages.First(); p != pManager->oPackages.End(); p = pManager->oPackages.Next(p)) {
            oIds.PushBack(p->key);
            oCounts.PushBack(p->value->ulLoadCount);
        }
    }
    for (uint32_t i = 0; i < oIds.GetCount(); ++i)
        for (uint32_t n = 0; n < oCounts[i]; ++n) SND_fn_bUnloadPackage(oIds[i]);
}

sndCString SND_fn_vGetPackagedResourceName(uint32_t ulId) {
    if (!g_pPackageManager) return sndCString();
    ManagerLock oGuard(g_pPackageManager);
    auto* pNode = g_pPackageManager->oStreamed.Find(ulId);
    return pNode == g_pPackageManager->oStreamed.End() ? sndCString() : pNode->value.oFileName;
}

uint32_t SND_fn_pGetPackagedResource(uint32_t ulId) {
    if (!g_pPackageManager) return 0;
    ManagerLock oGuard(g_pPackageManager);
    auto* pNode = g_pPackageManager->oStreamed.Find(ulId);
    // An entry whose position is 0 gives the same answer as an unknown id; the name lookup above
    // can tell them apart.
    return pNode == g_pPackageManager->oStreamed.End() ? 0 : pNode->value.ulPosition;
}

void SND_fn_vReloadLocalisedPackages() {
    if (!g_pPackageManager) return;
    SND_tdstPackageManager* pManager = g_pPackageManager;
    VeskVector<PackageRecord*> oRecords;
    {
        ManagerLock oGuard(pManager);
        for (auto* p = pManager->oPackages.First(); p != pManager->oPackages.End(); p = pManager->oPackages.Next(p))
            oRecords.PushBack(p->value);
    }
    for (PackageRecord* pRecord : oRecords) {
        // Empties the lists that the next line fills again; the record keeps its id, its count and
        // its main part. If the reload fails, its rollback leaves the lists empty and the package
        // stays loaded without localised data.
        unloadPart(pManager, pRecord->oLpkObjects, pRecord->oLpkStreamed);
        loadPackagePart(pManager, pRecord->oName, true, pRecord->oLpkObjects, pRecord->oLpkStreamed);
    }
}
