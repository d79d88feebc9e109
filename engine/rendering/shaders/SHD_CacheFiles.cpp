// The shader cache's files in the user's shader folder: the key list, the
// association file (which key points at which entry) and the microcode file
// (each entry's byte code), their backups, the checks and restore at start,
// and the writes after each new shader. The association and microcode files
// belong together through their time stamp; an interrupted write leaves a
// signature that makes the pair invalid, and the backups replace it.
// Programs sharing the folder take turns on the files under the folder's
// lock, and each write of the association file keeps the keys another
// program added to it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"
#include "platform/kernel/kernel_api.h"

namespace {

enum class ShdcfHeader { Absent, Invalid, Valid };

constexpr uint8_t kShdcfMark = '#';

const char* const kShdcfNameFormats[SHD_e_FileCount] = {
    "%sSHADERS_PC_List.txt",         "%sSHADERS_PC_Microcode.sdf",     "%sSHADERS_PC_Association.sat",
    "%sSHADERS_PC_Source.sds",       "%sSHADERS_PC_List_bak.txt",      "%sSHADERS_PC_Microcode_bak.sdf",
    "%sSHADERS_PC_Association_bak.sat", "%sSHADERS_PC_Source_bak.sds",
};

// ---- Little-endian fields --------------------------------------------------------------------------------

void shdcfPut32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void shdcfPutKey(uint8_t* p, const SHD_st_ShaderKey& k) {
    for (int i = 0; i < 3; ++i) shdcfPut32(p + 4 * i, k.m_aulWords[i]);
    for (int i = 0; i < 3; ++i) {
        p[12 + 2 * i] = static_cast<uint8_t>(k.m_auwHalves[i]);
        p[13 + 2 * i] = static_cast<uint8_t>(k.m_auwHalves[i] >> 8);
    }
    p[18] = k.m_aucBytes[0];
    p[19] = k.m_aucBytes[1];
    p[20] = k.m_aucBytes[2];
    p[21] = k.m_ucWorldIndex;
    p[22] = k.m_ucCategory;
    p[23] = k.m_ucKind;
}

SHD_st_ShaderKey shdcfTakeKey(ByteReader& r) {
    SHD_st_ShaderKey k;
    for (uint32_t& w : k.m_aulWords) w = r.u32();
    for (uint16_t& h : k.m_auwHalves) h = r.u16();
    for (uint8_t& b : k.m_aucBytes) b = r.u8();
    k.m_ucWorldIndex = r.u8();
    k.m_ucCategory = r.u8();
    k.m_ucKind = r.u8();
    return k;
}

struct ShdcfHeaderFields {
    char signature[4];
    uint32_t version;
    uint64_t stamp;
    uint32_t count;
    uint8_t marks[2];  // bytes 20 and 21
};

ShdcfHeaderFields shdcfTakeHeader(ByteReader& r) {
    ShdcfHeaderFields h{};
    r.bytes(h.signature, 4);
    h.version = r.u32();
    h.stamp = r.u64();
    h.count = r.u32();
    h.marks[0] = r.u8();
    h.marks[1] = r.u8();
    r.u16();
    return h;
}

void shdcfPutHeader(uint8_t* p, const char* signature, uint64_t stamp, uint32_t count, bool microcode) {
    std::memcpy(p, signature, 4);
    shdcfPut32(p + 4, SHD_C_CacheVersion);
    shdcfPut32(p + 8, static_cast<uint32_t>(stamp));
    shdcfPut32(p + 12, static_cast<uint32_t>(stamp >> 32));
    shdcfPut32(p + 16, count);
    p[20] = microcode ? kShdcfMark : 0;
    p[21] = microcode ? 0 : kShdcfMark;
    p[22] = 0;
    p[23] = 0;
}

// ---- Files ---------------------------------------------------------------------------------------------------

bool shdcfExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Opens a cache file without sharing. Writing: an existing file for reading
// and writing, else a new one. Reading: an existing file, else a copy of the
// default file of that name in the working folder, else nothing.
HANDLE shdcfOpen(const SHD_cl_ShaderManager* m, uint32_t file, bool write, bool* created) {
    char path[MAX_PATH];
    m->vFilePath(file, path);
    if (created) *created = false;
    if (write) {
        if (shdcfExists(path))
            return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created && h != INVALID_HANDLE_VALUE) *created = true;
        return h;
    }
    if (!shdcfExists(path)) {
        char beside[MAX_PATH];
        BAS_fn_vGetFolder(beside, BAS_k_FolderCurrent);
        const size_t used = std::strlen(beside);
        std::snprintf(beside + used, sizeof beside - used, "%s", m->m_aszFileNames[file]);
        if (!shdcfExists(beside) || !CopyFileA(beside, path, FALSE)) return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// True when the file is gone (or was not there).
bool shdcfDelete(const SHD_cl_ShaderManager* m, uint32_t file) {
    char path[MAX_PATH];
    m->vFilePath(file, path);
    return DeleteFileA(path) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

void shdcfFreeReadBuffer(SHD_cl_ShaderManager* m) {
    if (m->m_pucReadBuffer) MEM_fn_vFree(m->m_pucReadBuffer);
    m->m_pucReadBuffer = nullptr;
    m->m_ulReadCursor = 0;
    m->m_ulReadSize = 0;
}

// Reads the whole file into the read buffer; false when it cannot be opened
// or read (then there is no read buffer).
bool shdcfReadWhole(SHD_cl_ShaderManager* m, uint32_t file) {
    shdcfFreeReadBuffer(m);
    HANDLE h = shdcfOpen(m, file, false, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(h, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size < 0xFFFFFFE0u;
    if (ok && size > 0) {
        m->m_pucReadBuffer = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
        uint32_t done = 0;
        ok = FIL_fn_bReadFile(h, m->m_pucReadBuffer, size, &done) && done == size;
        if (ok) m->m_ulReadSize = size;
    }
    CloseHandle(h);
    if (!ok) shdcfFreeReadBuffer(m);
    return ok;
}

ShdcfHeader shdcfCheckAssociation(SHD_cl_ShaderManager* m) {
    HANDLE h = shdcfOpen(m, SHD_e_FileAssociation, false, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ShdcfHeader::Absent;
    uint8_t bytes[SHD_C_CacheHeaderSize];
    uint32_t done = 0;
    const bool read = FIL_fn_bReadFile(h, bytes, sizeof bytes, &done) && done == sizeof bytes;
    CloseHandle(h);
    if (!read) return ShdcfHeader::Invalid;
    ByteReader r(bytes, sizeof bytes);
    const ShdcfHeaderFields f = shdcfTakeHeader(r);
    if (std::memcmp(f.signature, "SATP", 4) != 0 || f.version != SHD_C_CacheVersion || f.marks[0] != 0)
        return ShdcfHeader::Invalid;
    if (f.marks[1] != kShdcfMark) {
        m->vDeleteAllFiles();
        return ShdcfHeader::Invalid;
    }
    m->m_ullTimeStamp = f.stamp;
    return ShdcfHeader::Valid;
}

ShdcfHeader shdcfCheckMicrocode(SHD_cl_ShaderManager* m) {
    HANDLE h = shdcfOpen(m, SHD_e_FileMicrocode, false, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ShdcfHeader::Absent;
    uint8_t bytes[SHD_C_CacheHeaderSize];
    uint32_t done = 0;
    const bool read = FIL_fn_bReadFile(h, bytes, sizeof bytes, &done) && done == sizeof bytes;
    CloseHandle(h);
    if (!read) return ShdcfHeader::Invalid;
    ByteReader r(bytes, sizeof bytes);
    const ShdcfHeaderFields f = shdcfTakeHeader(r);
    if (std::memcmp(f.signature, "SDFP", 4) != 0 || f.stamp != m->m_ullTimeStamp || f.version != SHD_C_CacheVersion)
        return ShdcfHeader::Invalid;
    if (f.marks[0] != kShdcfMark) {
        m->vDeleteAllFiles();
        return ShdcfHeader::Invalid;
    }
    return ShdcfHeader::Valid;
}

bool shdcfConsistent(ShdcfHeader a, ShdcfHeader s) {
    return (a == ShdcfHeader::Valid && s == ShdcfHeader::Valid) ||
           (a == ShdcfHeader::Absent && s == ShdcfHeader::Absent);
}

// Appends the write buffer at the end of the file and empties it; false on a
// failed seek or a short write.
bool shdcfFlush(SHD_cl_ShaderManager* m, HANDLE h) {
    if (m->m_ulWriteCount == 0) return true;
    const int64_t end = FIL_fn_llSeekFile(h, 0, FILE_END);
    if (static_cast<uint32_t>(end) == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
    uint32_t done = 0;
    const bool ok = FIL_fn_bWriteFile(h, m->m_pucWriteBuffer, m->m_ulWriteCount, &done) && done == m->m_ulWriteCount;
    m->m_ulWriteCount = 0;
    return ok;
}

// A cache file that could not be written: said once a run, with the
// system's reason, since the shaders it did not keep are compiled again on
// every start until it can be.
void shdcfReportWriteFailure(SHD_cl_ShaderManager* m, uint32_t file, DWORD error) {
    if (m->m_ucWriteFailureReported) return;
    m->m_ucWriteFailureReported = 1;
    char path[MAX_PATH];
    m->vFilePath(file, path);
    const char* reason = error == ERROR_HANDLE_DISK_FULL      ? "the disk is full"
                         : error == ERROR_WRITE_PROTECT       ? "the file system is read-only"
                         : error == ERROR_ACCESS_DENIED       ? "access denied"
                         : error == ERROR_PATH_NOT_FOUND      ? "its folder is missing"
                         : error == ERROR_SHARING_VIOLATION   ? "in use by another program"
                         : error == ERROR_SUCCESS             ? "only part of it was written: the disk may be full"
                                                              : nullptr;
    char other[32];
    if (!reason) {
        std::snprintf(other, sizeof other, "system error %u", static_cast<unsigned>(error));
        reason = other;
    }
    DBG_fn_vError("shader cache: \"%s\" could not be written (%s): the shaders compiled in this run are not kept, "
                  "and are compiled again at the next start\n",
                  PATH_NativePath(path).c_str(), reason);
}

bool shdcfSeekStart(HANDLE h) {
    const int64_t at = FIL_fn_llSeekFile(h, 0, FILE_BEGIN);
    return !(static_cast<uint32_t>(at) == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

bool shdcfWriteAll(HANDLE h, const void* data, uint32_t size) {
    uint32_t done = 0;
    return FIL_fn_bWriteFile(h, data, size, &done) && done == size;
}

// A slot written to the key list and the association file: in use, with an
// entry, and of a category that is stored.
bool shdcfStored(const SHD_st_CacheSlot& slot) {
    return slot.m_stKey.m_ucCategory != 0 && slot.m_pstEntry &&
           slot.m_stKey.m_ucCategory != SHD_C_CategoryTreeNotStored;
}

// Creates the shader of the entry from byte code in the read buffer; the
// device reads tokens directly, so code not on a token boundary is copied
// first.
GDRV_st_ShaderHandle* shdcfCreateFromCode(const uint8_t* code, uint32_t size, uint8_t kind) {
    void* copy = nullptr;
    const DWORD* tokens = nullptr;
    if (reinterpret_cast<uintptr_t>(code) % alignof(DWORD) == 0) {
        tokens = reinterpret_cast<const DWORD*>(code);
    } else {
        copy = MEM_fn_pvAlloc(size);
        std::memcpy(copy, code, size);
        tokens = static_cast<const DWORD*>(copy);
    }
    GDRV_st_ShaderHandle* handle =
        kind == SHD_C_KindVertex ? GDRV_fn_pCreateVertexShaderHandle(tokens) : GDRV_fn_pCreatePixelShaderHandle(tokens);
    if (copy) MEM_fn_vFree(copy);
    return handle;
}

void shdcfReleaseHandle(uint8_t kind, GDRV_st_ShaderHandle* handle) {
    if (kind == SHD_C_KindVertex)
        GDRV_fn_vReleaseVertexShaderHandle(handle);
    else
        GDRV_fn_vReleasePixelShaderHandle(handle);
}

// Points the slot at the entry with a reference of its own, dropping the
// one it held.
void shdcfPoint(SHD_st_CacheSlot* slot, SHD_st_ShaderEntry* entry) {
    if (slot->m_pstEntry == entry) return;
    SHD_st_ShaderEntry* old = slot->m_pstEntry;
    slot->m_pstEntry = entry;
    ++entry->m_uwRefCount;
    SHD_fn_vReleaseCompiledShader(old);
}

SHD_st_ShaderEntry* shdcfNewEntry(const SHD_st_ShaderKey& key, uint32_t tag) {
    SHD_st_ShaderEntry* e = SHD_fn_pstNewCompiledShader();
    e->m_stKey = key;
    e->m_ulTag = tag;
    return e;
}

// The hash of an association file's entries (FNV-1a), continued from `hash`.
constexpr uint64_t kShdcfHashStart = 0xCBF29CE484222325ull;

uint64_t shdcfHash(uint64_t hash, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 0x100000001B3ull;
    return hash;
}

enum class ShdcfLine { Usable, Free, Junk, Crossed };

// What an association line's keys are worth. Keys of no category name
// nothing. A key the cache never stores (a category it has no shaders of,
// the category kept out of the files, a kind that is neither vertex nor
// pixel) comes from damage: taken, it would be written back at every run
// and never served. An entry is shared only by keys of its own category and
// kind: a line that points across them is damaged too (a vertex shader's
// key would be served a pixel shader).
ShdcfLine shdcfCheckLine(const SHD_st_ShaderKey& first, const SHD_st_ShaderKey& second) {
    if (first.m_ucCategory == 0 || second.m_ucCategory == 0) return ShdcfLine::Free;
    for (const SHD_st_ShaderKey* k : {&first, &second}) {
        const uint8_t c = k->m_ucCategory;
        if (c > SHD_C_CategoryClassic || c == SHD_C_CategoryTreeNotStored) return ShdcfLine::Junk;
        if (k->m_ucKind != SHD_C_KindVertex && k->m_ucKind != SHD_C_KindPixel) return ShdcfLine::Junk;
    }
    if (first.m_ucCategory != second.m_ucCategory || first.m_ucKind != second.m_ucKind) return ShdcfLine::Crossed;
    return ShdcfLine::Usable;
}

// Takes a usable line into the table: the first key points at the entry of
// the second (made without a shader when the second has none). False when
// the table is full.
bool shdcfTakeLine(SHD_cl_ShaderManager* m, const SHD_st_ShaderKey& first, const SHD_st_ShaderKey& second,
                   uint32_t tag) {
    SHD_st_CacheSlot* slot = m->pstInsertKey(first, nullptr);
    if (!slot) return false;
    if (SHD_fn_bSameKey(first, second)) {
        if (!slot->m_pstEntry) shdcfPoint(slot, shdcfNewEntry(first, tag));
        return true;
    }
    SHD_st_CacheSlot* other = m->pstInsertKey(second, nullptr);
    if (!other) return false;
    if (!other->m_pstEntry) shdcfPoint(other, shdcfNewEntry(second, tag));
    shdcfPoint(slot, other->m_pstEntry);
    return true;
}

// Where the record of the key with the same code (size and CRC) ends, when
// the microcode file holds one between `from` and `end`; else 0.
uint32_t shdcfFindRecord(HANDLE h, uint32_t from, uint32_t end, const SHD_st_ShaderKey& key, uint32_t size,
                         uint32_t crc) {
    const int64_t at = FIL_fn_llSeekFile(h, from, FILE_BEGIN);
    if (static_cast<uint32_t>(at) == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return 0;
    const uint32_t length = end - from;
    auto* bytes = static_cast<uint8_t*>(MEM_fn_pvAlloc(length));
    uint32_t done = 0;
    uint32_t found = 0;
    if (FIL_fn_bReadFile(h, bytes, length, &done)) {
        ByteReader r(bytes, done);
        while (!found && r.remaining() >= SHD_C_SdfRecordHeaderSize) {
            const SHD_st_ShaderKey k = shdcfTakeKey(r);
            const uint32_t recordSize = r.u32();
            const uint32_t recordCrc = r.u32();
            if (!r.skip(recordSize)) break;
            if (SHD_fn_bSameKey(k, key) && recordSize == size && recordCrc == crc)
                found = from + static_cast<uint32_t>(r.offset());
        }
    }
    MEM_fn_vFree(bytes);
    return found;
}

// Rewrites the microcode file from the records kept at the start of the
// read buffer: its first `bytes` bytes with the header's count set to
// `records`. Records appended to a file cut inside a record would sit
// behind the cut, never read again, and the same shaders would be compiled
// and appended on every start. Written as an append is: "_DFP" until the
// rest is on disk. False when the file could not be rewritten.
bool shdcfRewriteMicrocode(SHD_cl_ShaderManager* m, uint32_t records, size_t bytes, uint64_t stamp) {
    if (m->m_ucWritingDisabled || bytes < SHD_C_CacheHeaderSize || !shdcfDelete(m, SHD_e_FileMicrocode)) return false;
    HANDLE h = shdcfOpen(m, SHD_e_FileMicrocode, true, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint8_t header[SHD_C_CacheHeaderSize];
    shdcfPutHeader(header, "_DFP", stamp, records, true);
    const uint32_t body = static_cast<uint32_t>(bytes - SHD_C_CacheHeaderSize);
    bool ok = shdcfWriteAll(h, header, sizeof header) &&
              (body == 0 || shdcfWriteAll(h, m->m_pucReadBuffer + SHD_C_CacheHeaderSize, body));
    if (ok) ok = FlushFileBuffers(h) != FALSE && shdcfSeekStart(h);
    if (ok) {
        shdcfPutHeader(header, "SDFP", stamp, records, true);
        ok = shdcfWriteAll(h, header, sizeof header);
    }
    CloseHandle(h);
    return ok;
}

}  // namespace

// ---- Names and paths -------------------------------------------------------------------------------------

void SHD_cl_ShaderManager::vFilePath(uint32_t ulFile, char* szOut) const {
    BAS_fn_vGetFolder(szOut, BAS_k_FolderShaders);
    const size_t used = std::strlen(szOut);
    std::snprintf(szOut + used, MAX_PATH - used, "%s", m_aszFileNames[ulFile % SHD_e_FileCount]);
}

void SHD_cl_ShaderManager::vDeleteAllFiles() {
    for (uint32_t f = 0; f < SHD_e_FileCount; ++f) shdcfDelete(this, f);
}

void SHD_cl_ShaderManager::vLockFolder() {
    if (m_ulFolderLockDepth++ > 0) return;
    char folder[MAX_PATH];
    BAS_fn_vGetFolder(folder, BAS_k_FolderShaders);
    m_lFolderLock = PATH_LockFolder(folder);
}

void SHD_cl_ShaderManager::vUnlockFolder() {
    if (m_ulFolderLockDepth == 0 || --m_ulFolderLockDepth > 0) return;
    PATH_UnlockFolder(m_lFolderLock);
    m_lFolderLock = -1;
}

bool SHD_cl_ShaderManager::bRestoreFromBackups() {
    char file[MAX_PATH], backup[MAX_PATH];
    auto restore = [&](uint32_t which) {
        vFilePath(which, file);
        vFilePath(which + SHD_e_FileBackup, backup);
        if (!DeleteFileA(file) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
        return MoveFileA(backup, file) != FALSE;
    };
    if (restore(SHD_e_FileAssociation) && restore(SHD_e_FileMicrocode)) return true;
    vFilePath(SHD_e_FileAssociation, file);
    vFilePath(SHD_e_FileAssociation + SHD_e_FileBackup, backup);
    DeleteFileA(backup);
    MoveFileA(file, backup);
    return false;
}

// ---- Start-up ------------------------------------------------------------------------------------------------

void SHD_cl_ShaderManager::vInit() {
    const uint32_t vendor = GDRV_fn_ulGetVendor();
    const char* prefix = vendor == GDRV_C_VendorAti ? "ATI_" : vendor == GDRV_C_VendorNvidia ? "" : "Oth_";
    for (uint32_t f = 0; f < SHD_e_FileCount; ++f)
        std::snprintf(m_aszFileNames[f], SHD_C_FileNameSize, kShdcfNameFormats[f], prefix);

    // Another program on the same folder may be writing the files: what is
    // read here, restored, copied to the backups and loaded is whole.
    SHD_cl_FolderLock lock(this);
    ShdcfHeader association = shdcfCheckAssociation(this);
    ShdcfHeader microcode = shdcfCheckMicrocode(this);
    bool consistent = shdcfConsistent(association, microcode);
    if (!consistent) {
        bool restored = false;
        if (bRestoreFromBackups()) {
            association = shdcfCheckAssociation(this);
            microcode = shdcfCheckMicrocode(this);
            consistent = restored = association == ShdcfHeader::Valid && microcode == ShdcfHeader::Valid;
        }
        if (!consistent) {
            vDeleteAllFiles();
            association = shdcfCheckAssociation(this);
            microcode = shdcfCheckMicrocode(this);
            consistent = shdcfConsistent(association, microcode);
            if (!consistent) vDeleteAllFiles();
        }
        DBG_fn_vError("shader cache: %s and %s are damaged, cut short or do not belong together: %s\n",
                      m_aszFileNames[SHD_e_FileAssociation], m_aszFileNames[SHD_e_FileMicrocode],
                      restored ? "taken from their backups" : "deleted; the shaders are compiled again");
    }

    m_ucWorldIndex = 0xFF;
    BAS_fn_vInitArray(&m_stWanted);
    BAS_fn_vSetCapacity(&m_stWanted, 256);

    char file[MAX_PATH], backup[MAX_PATH];
    for (uint32_t f = 0; f < SHD_e_FileBackup; ++f) {
        vFilePath(f, file);
        vFilePath(f + SHD_e_FileBackup, backup);
        DeleteFileA(backup);
        if (shdcfExists(file)) CopyFileA(file, backup, FALSE);
    }

    m_ullTimeStamp = 0;
    m_pucWriteBuffer = static_cast<uint8_t*>(MEM_fn_pvAlloc(SHD_C_WriteBufferSize));
    m_ucWritingDisabled = m_pucWriteBuffer ? 0 : 1;
    m_ulWriteCount = 0;
    m_pstSlots = static_cast<SHD_st_CacheSlot*>(MEM_fn_pvAlloc(SHD_C_SlotCount * sizeof(SHD_st_CacheSlot)));
    std::memset(static_cast<void*>(m_pstSlots), 0, SHD_C_SlotCount * sizeof(SHD_st_CacheSlot));

    // The association file names the keys as well: a key list that cannot
    // be read is passed over. Stopping here would leave the stored shaders
    // unloaded, and each start would compile them again and append them to
    // the microcode file, which would grow without end.
    if (!bLoadKeyList())
        DBG_fn_vError("shader cache: %s cannot be read; the keys are taken from %s\n", m_aszFileNames[SHD_e_FileList],
                      m_aszFileNames[SHD_e_FileAssociation]);
    if (consistent && association == ShdcfHeader::Valid) vLoadAssociationFile();
}

bool SHD_cl_ShaderManager::bLoadKeyList() {
    char path[MAX_PATH];
    vFilePath(SHD_e_FileList, path);
    char beside[MAX_PATH];
    BAS_fn_vGetFolder(beside, BAS_k_FolderCurrent);
    const size_t used = std::strlen(beside);
    std::snprintf(beside + used, sizeof beside - used, "%s", m_aszFileNames[SHD_e_FileList]);
    if (!shdcfExists(path) && !shdcfExists(beside)) return true;  // no key list is no error
    if (!shdcfReadWhole(this, SHD_e_FileList)) return false;
    ByteReader r(m_pucReadBuffer, m_ulReadSize);
    while (r.remaining() >= SHD_C_KeyLineLength) {
        const uint8_t* line = r.view(SHD_C_KeyLineLength);
        // A line that does not end in CR LF, or whose text is not 48
        // hexadecimal digits, ends the list; the keys before it stay.
        if (line[SHD_C_KeyTextLength] != '\r' || line[SHD_C_KeyTextLength + 1] != '\n') break;
        char text[SHD_C_KeyTextLength + 1];
        std::memcpy(text, line, SHD_C_KeyTextLength);
        text[SHD_C_KeyTextLength] = 0;
        SHD_st_ShaderKey key;
        if (!SHD_fn_bTextToKey(text, &key)) break;
        if (key.m_ucCategory == 0) continue;  // a free key names nothing
        if (!pstInsertKey(key, nullptr)) break;
    }
    shdcfFreeReadBuffer(this);
    return true;
}

void SHD_cl_ShaderManager::vLoadAssociationFile() {
    if (!shdcfReadWhole(this, SHD_e_FileAssociation)) {
        // The file went away since it was checked: no key keeps an entry.
        for (uint32_t i = 0; i < SHD_C_SlotCount; ++i) {
            SHD_fn_vReleaseCompiledShader(m_pstSlots[i].m_pstEntry);
            m_pstSlots[i].m_pstEntry = nullptr;
        }
        vLoadMicrocodeFile();
        return;
    }
    ByteReader r(m_pucReadBuffer, m_ulReadSize);
    const ShdcfHeaderFields f = shdcfTakeHeader(r);
    if (!r.ok() || std::memcmp(f.signature, "SATP", 4) != 0 || f.version != SHD_C_CacheVersion || f.marks[0] != 0 ||
        f.marks[1] != kShdcfMark) {
        shdcfFreeReadBuffer(this);
        vDeleteAllFiles();
        vLoadMicrocodeFile();
        return;
    }
    m_ullTimeStamp = f.stamp;
    m_ulKnownEntryBytes = m_ulReadSize - SHD_C_CacheHeaderSize;
    m_ullKnownEntryHash = shdcfHash(kShdcfHashStart, m_pucReadBuffer + SHD_C_CacheHeaderSize, m_ulKnownEntryBytes);
    uint32_t crossed = 0;
    uint32_t junk = 0;
    for (uint32_t n = 0; n < f.count && r.remaining() >= SHD_C_SatEntrySize; ++n) {
        const SHD_st_ShaderKey first = shdcfTakeKey(r);
        const SHD_st_ShaderKey second = shdcfTakeKey(r);
        const uint32_t tag = r.u32();
        const ShdcfLine line = shdcfCheckLine(first, second);
        if (line == ShdcfLine::Crossed) ++crossed;
        if (line == ShdcfLine::Junk) ++junk;
        if (line != ShdcfLine::Usable) continue;
        if (!shdcfTakeLine(this, first, second, tag)) {
            shdcfFreeReadBuffer(this);
            vDeleteAllFiles();
            return;
        }
    }
    if (crossed)
        DBG_fn_vError(
            "shader cache: %u entries of %s point a key at a shader of another kind or category: "
            "passed over\n",
            crossed, m_aszFileNames[SHD_e_FileAssociation]);
    // Dropped here, they are left out of the next write of the file.
    if (junk)
        DBG_fn_vError("shader cache: %u entries of %s hold a key of no stored category or kind: dropped\n", junk,
                      m_aszFileNames[SHD_e_FileAssociation]);
    shdcfFreeReadBuffer(this);
    vLoadMicrocodeFile();
}

void SHD_cl_ShaderManager::vLoadMicrocodeFile() {
    if (!m_pstSlots) return;
    SHD_cl_FolderLock lock(this);
    if (!shdcfReadWhole(this, SHD_e_FileMicrocode)) return;
    ByteReader r(m_pucReadBuffer, m_ulReadSize);
    const ShdcfHeaderFields f = shdcfTakeHeader(r);
    if (!r.ok() || std::memcmp(f.signature, "SDFP", 4) != 0 || f.stamp != m_ullTimeStamp ||
        f.version != SHD_C_CacheVersion || f.marks[0] != kShdcfMark) {
        shdcfFreeReadBuffer(this);
        vDeleteAllFiles();
        return;
    }
    const SHD_st_ShaderKey* wanted = BAS_fn_pGetData(&m_stWanted);
    const uint32_t wantedCount = BAS_fn_ulGetCount(&m_stWanted);
    // The records read whole, and where the last of them ends. Records whose
    // code fails its check are dropped from the file: left in it, each start
    // would take the damaged record first, remove its key again and split
    // the keys sharing its entry from the good copy appended after it, so
    // that they are compiled at every start. The records kept are moved
    // down in the read buffer over the dropped ones as the walk goes on.
    uint32_t whole = 0;
    uint32_t dropped = 0;
    size_t wholeEnd = r.offset();
    size_t keptEnd = r.offset();
    const auto keep = [&](size_t start) {
        const size_t length = r.offset() - start;
        if (keptEnd != start) std::memmove(m_pucReadBuffer + keptEnd, m_pucReadBuffer + start, length);
        keptEnd += length;
    };
    bool tableFull = false;
    for (uint32_t n = 0; n < f.count && r.remaining() >= SHD_C_SdfRecordHeaderSize; ++n) {
        const size_t start = r.offset();
        const SHD_st_ShaderKey key = shdcfTakeKey(r);
        const uint32_t size = r.u32();
        const uint32_t crc = r.u32();
        if (key.m_ucCategory == 0) {
            if (!r.skip(size)) break;
            ++whole;
            wholeEnd = r.offset();
            keep(start);
            continue;
        }
        SHD_st_CacheSlot* slot = pstInsertKey(key, nullptr);
        if (!slot) {
            tableFull = true;
            break;
        }
        if (!slot->m_pstEntry) shdcfPoint(slot, shdcfNewEntry(key, 0));
        SHD_st_ShaderEntry* entry = slot->m_pstEntry;
        bool skip = entry->m_pstHandle != nullptr;
        if (!skip && key.m_ucCategory == SHD_C_CategoryTree) {
            skip = true;
            for (uint32_t lo = 0, hi = wantedCount; lo < hi;) {
                const uint32_t mid = lo + (hi - lo) / 2;
                const int order = SHD_fn_lCompareKeys(wanted[mid], key);
                if (order == 0) {
                    skip = false;
                    break;
                }
                if (order < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
        }
        m_pucScratch = r.view(size);
        if (!m_pucScratch) break;
        if (key.m_ucKind != SHD_C_KindVertex && key.m_ucKind != SHD_C_KindPixel) break;
        ++whole;
        wholeEnd = r.offset();
        if (skip) {
            keep(start);
            continue;
        }
        // Stored code reaches the device, which reads up to the end token:
        // code that does not hold one of the key's kind is treated like a
        // CRC mismatch.
        if (BAS_fn_ulCRC32(size, m_pucScratch) != crc || !SHD_fn_bCodeIsComplete(m_pucScratch, size, key.m_ucKind)) {
            bRemoveKey(key);
            ++dropped;
            continue;
        }
        entry->m_ulCodeSize = size;
        entry->m_ulCodeCRC = crc;
        GDRV_st_ShaderHandle* handle = shdcfCreateFromCode(m_pucScratch, size, key.m_ucKind);
        if (entry->m_pstHandle) shdcfReleaseHandle(key.m_ucKind, entry->m_pstHandle);
        entry->m_pstHandle = handle;
        if (handle) {
            ++handle->m_uwRefCount;
            ++SHD_g_stCacheCounts.m_ulFromFiles;
        }
        keep(start);
    }
    m_pucScratch = nullptr;
    // A file cut short, with bytes past its records or with damaged records
    // is rebuilt once from its sound records; this run's new shaders then
    // follow those.
    m_ulKnownMicrocodeEnd = m_ulReadSize;
    if (!tableFull && (dropped || whole < f.count || wholeEnd != m_ulReadSize)) {
        const bool rebuilt = shdcfRewriteMicrocode(this, whole - dropped, keptEnd, f.stamp);
        m_ulKnownMicrocodeEnd = rebuilt ? static_cast<uint32_t>(keptEnd) : 0;
        if (!m_ucRepairReported) {
            if (dropped)
                DBG_fn_vError("shader cache: %s holds %u shaders whose code fails its check: compiled again when asked "
                              "for; %s\n",
                              m_aszFileNames[SHD_e_FileMicrocode], dropped,
                              rebuilt ? "the file is rebuilt without them" : "the file cannot be rewritten");
            if (whole < f.count || wholeEnd != m_ulReadSize)
                DBG_fn_vError("shader cache: %s is cut or runs on past its records (%u of %u shaders whole): %s\n",
                              m_aszFileNames[SHD_e_FileMicrocode], whole, f.count,
                              rebuilt ? "rebuilt from the whole ones"
                                      : "the whole ones are used, the file cannot be rewritten");
        }
        m_ucRepairReported = 1;
    }
    shdcfFreeReadBuffer(this);
}

// ---- Writing -------------------------------------------------------------------------------------------------

void SHD_cl_ShaderManager::vMergeAssociationFile() {
    if (!m_pstSlots) return;
    SHD_cl_FolderLock lock(this);
    // Only a file in the folder: the defaults beside the program are copied
    // in at start, not here.
    char path[MAX_PATH];
    vFilePath(SHD_e_FileAssociation, path);
    if (!shdcfExists(path) || !shdcfReadWhole(this, SHD_e_FileAssociation)) return;
    ByteReader r(m_pucReadBuffer, m_ulReadSize);
    const ShdcfHeaderFields f = shdcfTakeHeader(r);
    // A file being rewritten, damaged, or of another pair of files is not
    // taken: the next start deals with it as with any such file.
    const bool valid = r.ok() && std::memcmp(f.signature, "SATP", 4) == 0 && f.version == SHD_C_CacheVersion &&
                       f.marks[0] == 0 && f.marks[1] == kShdcfMark && f.stamp == m_ullTimeStamp;
    const uint32_t bytes = valid ? m_ulReadSize - SHD_C_CacheHeaderSize : 0;
    if (!valid || (bytes == m_ulKnownEntryBytes &&
                   shdcfHash(kShdcfHashStart, m_pucReadBuffer + SHD_C_CacheHeaderSize, bytes) == m_ullKnownEntryHash)) {
        shdcfFreeReadBuffer(this);
        return;
    }
    // This manager's own keys stay as they are: only keys it does not hold,
    // or holds without an entry, are taken.
    for (uint32_t n = 0; n < f.count && r.remaining() >= SHD_C_SatEntrySize; ++n) {
        const SHD_st_ShaderKey first = shdcfTakeKey(r);
        const SHD_st_ShaderKey second = shdcfTakeKey(r);
        const uint32_t tag = r.u32();
        if (shdcfCheckLine(first, second) != ShdcfLine::Usable) continue;
        const SHD_st_CacheSlot* held = pstFindShader(&first);
        if (held && held->m_pstEntry) continue;
        if (!shdcfTakeLine(this, first, second, tag)) break;
    }
    shdcfFreeReadBuffer(this);
}

void SHD_cl_ShaderManager::vWriteKeyList() {
    if (m_ucWritingDisabled || !m_pucWriteBuffer || !m_pstSlots) return;
    SHD_cl_FolderLock lock(this);
    // A file that cannot be deleted is not written: opened again it would be
    // appended to.
    if (!shdcfDelete(this, SHD_e_FileList)) return;
    HANDLE h = shdcfOpen(this, SHD_e_FileList, true, nullptr);
    if (h == INVALID_HANDLE_VALUE) return shdcfReportWriteFailure(this, SHD_e_FileList, GetLastError());
    m_ulWriteCount = 0;
    bool ok = true;
    for (uint32_t i = 0; i < SHD_C_SlotCount && ok; ++i) {
        if (!shdcfStored(m_pstSlots[i])) continue;
        if (m_ulWriteCount + SHD_C_KeyLineLength > SHD_C_WriteBufferSize) ok = shdcfFlush(this, h);
        char text[SHD_C_KeyTextLength + 2];
        SHD_fn_vKeyToText(m_pstSlots[i].m_stKey, text, false);
        std::memcpy(m_pucWriteBuffer + m_ulWriteCount, text, SHD_C_KeyTextLength);
        m_pucWriteBuffer[m_ulWriteCount + SHD_C_KeyTextLength] = '\r';
        m_pucWriteBuffer[m_ulWriteCount + SHD_C_KeyTextLength + 1] = '\n';
        m_ulWriteCount += SHD_C_KeyLineLength;
    }
    if (ok) ok = shdcfFlush(this, h);
    if (!ok) shdcfReportWriteFailure(this, SHD_e_FileList, GetLastError());
    m_ulWriteCount = 0;
    CloseHandle(h);
}

void SHD_cl_ShaderManager::vWriteAssociationFile() {
    if (m_ucWritingDisabled || !m_pucWriteBuffer || !m_pstSlots) return;
    SHD_cl_FolderLock lock(this);
    // Until the file is whole again its entries are not known.
    m_ulKnownEntryBytes = 0xFFFFFFFFu;
    if (!shdcfDelete(this, SHD_e_FileAssociation)) return;
    HANDLE h = shdcfOpen(this, SHD_e_FileAssociation, true, nullptr);
    if (h == INVALID_HANDLE_VALUE) return shdcfReportWriteFailure(this, SHD_e_FileAssociation, GetLastError());
    uint8_t header[SHD_C_CacheHeaderSize];
    shdcfPutHeader(header, "_ATP", m_ullTimeStamp, 0, false);
    bool ok = shdcfWriteAll(h, header, sizeof header);
    m_ulWriteCount = 0;
    uint32_t count = 0;
    uint64_t hash = kShdcfHashStart;
    for (uint32_t i = 0; i < SHD_C_SlotCount && ok; ++i) {
        const SHD_st_CacheSlot& slot = m_pstSlots[i];
        if (!shdcfStored(slot)) continue;
        if (m_ulWriteCount + SHD_C_SatEntrySize > SHD_C_WriteBufferSize) ok = shdcfFlush(this, h);
        uint8_t* p = m_pucWriteBuffer + m_ulWriteCount;
        shdcfPutKey(p, slot.m_stKey);
        shdcfPutKey(p + 24, slot.m_pstEntry->m_stKey);
        shdcfPut32(p + 48, slot.m_pstEntry->m_ulTag);
        hash = shdcfHash(hash, p, SHD_C_SatEntrySize);
        m_ulWriteCount += SHD_C_SatEntrySize;
        ++count;
    }
    if (ok) ok = shdcfFlush(this, h);
    m_ulWriteCount = 0;
    // The complete signature goes last: a write that failed on the way leaves
    // "_ATP", which the next start does not trust.
    if (ok) ok = shdcfSeekStart(h);
    if (ok) {
        shdcfPutHeader(header, "SATP", m_ullTimeStamp, count, false);
        ok = shdcfWriteAll(h, header, sizeof header);
        if (ok) {
            m_ulKnownEntryBytes = count * SHD_C_SatEntrySize;
            m_ullKnownEntryHash = hash;
        }
    }
    if (!ok) shdcfReportWriteFailure(this, SHD_e_FileAssociation, GetLastError());
    CloseHandle(h);
}

bool SHD_cl_ShaderManager::bAppendCodeToSDF(const SHD_st_ShaderRequest* pstRequest, const SHD_st_ShaderEntry* pstEntry) {
    if (m_ucWritingDisabled || !m_pucWriteBuffer || !pstRequest->m_pvCode || !pstRequest->m_ulCodeSize) return false;
    const SHD_st_ShaderKey& key = pstEntry->m_stKey;
    if (key.m_ucCategory == 0 || key.m_ucCategory == SHD_C_CategoryTreeNotStored) return false;
    // Held from the read of the header to its last write: another program
    // appending at the same time would find "_DFP" and take the file for
    // damaged, or write the same count.
    SHD_cl_FolderLock lock(this);
    bool created = false;
    HANDLE h = shdcfOpen(this, SHD_e_FileMicrocode, true, &created);
    if (h == INVALID_HANDLE_VALUE) {
        shdcfReportWriteFailure(this, SHD_e_FileMicrocode, GetLastError());
        bRestoreFromBackups();
        return false;
    }
    uint8_t header[SHD_C_CacheHeaderSize];
    uint32_t count = 0;
    uint64_t stamp = m_ullTimeStamp;
    bool ok = true;
    if (!created) {
        uint32_t done = 0;
        ok = FIL_fn_bReadFile(h, header, sizeof header, &done) && done == sizeof header;
        if (!ok || std::memcmp(header, "SDFP", 4) != 0) {
            CloseHandle(h);
            vDeleteAllFiles();
            return false;
        }
        ByteReader r(header, sizeof header);
        const ShdcfHeaderFields f = shdcfTakeHeader(r);
        count = f.count;
        stamp = f.stamp;
        // Another program on the folder may have stored this very shader
        // since this one last looked (both compiled it at once): its
        // record serves, and a second copy would only grow the file. The
        // records after it are looked at the next time: two programs on
        // the same run store the same shaders in the same order.
        DWORD high = 0;
        const DWORD size = GetFileSize(h, &high);
        const uint32_t from = std::max<uint32_t>(m_ulKnownMicrocodeEnd, SHD_C_CacheHeaderSize);
        const uint32_t found =
            size != INVALID_FILE_SIZE && high == 0 && size > from
                ? shdcfFindRecord(h, from, size, key, pstRequest->m_ulCodeSize, pstRequest->m_ulCodeCRC)
                : 0;
        if (found) {
            m_ulKnownMicrocodeEnd = found;
            CloseHandle(h);
            return true;
        }
        ok = shdcfSeekStart(h);
    }
    // "_DFP" while the record is being added: a program stopped before the
    // last header leaves a file the next start replaces by its backup.
    if (ok) {
        shdcfPutHeader(header, "_DFP", stamp, count, true);
        ok = shdcfWriteAll(h, header, sizeof header);
    }
    int64_t end = SHD_C_CacheHeaderSize;
    if (ok && !created) {
        end = FIL_fn_llSeekFile(h, 0, FILE_END);
        ok = !(static_cast<uint32_t>(end) == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
    }
    if (ok) {
        ++count;
        uint8_t record[SHD_C_SdfRecordHeaderSize];
        shdcfPutKey(record, key);
        shdcfPut32(record + 24, pstRequest->m_ulCodeSize);
        shdcfPut32(record + 28, pstRequest->m_ulCodeCRC);
        ok = shdcfWriteAll(h, record, sizeof record) && shdcfWriteAll(h, pstRequest->m_pvCode, pstRequest->m_ulCodeSize);
    }
    if (ok) ok = FlushFileBuffers(h) != FALSE;
    if (ok) ok = shdcfSeekStart(h);
    if (ok) {
        shdcfPutHeader(header, "SDFP", stamp, count, true);
        ok = shdcfWriteAll(h, header, sizeof header);
    }
    if (!ok) shdcfReportWriteFailure(this, SHD_e_FileMicrocode, GetLastError());
    CloseHandle(h);
    // The file's end as this program left it; after a failure the backups
    // are back and the whole file is looked through the next time.
    m_ulKnownMicrocodeEnd =
        ok ? static_cast<uint32_t>(end) + SHD_C_SdfRecordHeaderSize + pstRequest->m_ulCodeSize : 0;
    if (!ok) bRestoreFromBackups();
    return ok;
}
