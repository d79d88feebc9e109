// The bigfile reader record, opening, the header and directory, and the key
// and address tables over the directory.
#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/detail/AIO_ReadQueue.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"
#include "engine/foundation/bigfile/detail/BIG_Local.h"
#include "platform/kernel/kernel_api.h"

// Opens a bigfile through a reader record, decodes its header and directory into an entry array,
// and keeps two hash tables over that array, one by key and one by loaded address.
// BIG_fn_bOpenRead sets up the handles, BIG_fn_bReadDirectory fills and sorts the entries, and
// BIG_fn_vBuildTables indexes them. The tables store positions in the array, so reordering or
// resizing it calls for building them again. Opening, the directory read and the type lookup by
// key work on the global reader below, which must be set first. The LOA functions change an
// entry's address, the address table and the loaded count together.
BIG_st_Reader* BIG_g_pstReader = nullptr;

namespace {

// Upper bound for the size asked of the address table. It is a power of two, so the doubling loop
// in BIG_fn_vBuildTables ends on it exactly and cannot overflow.
constexpr uint32_t k_MaxAddressTableCount = 65536;

// Null and INVALID_HANDLE_VALUE both count as no handle. The field ends as INVALID_HANDLE_VALUE,
// so closing the same field twice does nothing the second time.
void CloseHandleField(HANDLE* phHandle) {
    if (*phHandle != INVALID_HANDLE_VALUE && *phHandle != nullptr) CloseHandle(*phHandle);
    *phHandle = INVALID_HANDLE_VALUE;
}

// Says why an open or a directory read failed, once, with the path, and
// keeps the reason for the caller.
__attribute__((format(printf, 4, 5))) void ReportOpenFailure(BIG_st_Reader* r, const char* path,
                                                             BIG_en_OpenFailure failure, const char* format, ...) {
    // A longer reason is cut to 255 characters; the path is printed separately and takes no room
    // here.
    char detail[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(detail, sizeof detail, format, arguments);
    va_end(arguments);
    r->m_ucOpenFailure = failure;
    DBG_fn_vError("bigfile \"%s\": %s (%s)\n", path, BIG_fn_szOpenFailure(failure), detail);
}

// A CreateFileA that failed, by its last error.
void ReportCreateFailure(BIG_st_Reader* r, const char* path) {
    // Must be read first: the attribute and status calls below can replace the thread's last
    // error.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return ReportOpenFailure(r, path, BIG_k_OpenMissing, "no such file");
    if (error == ERROR_PATH_NOT_FOUND) return ReportOpenFailure(r, path, BIG_k_OpenMissing, "no such folder");
    // Windows reports a folder opened as a file as access denied, so the folder test has to come
    // before the error codes are translated, or the message would blame the rights.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReportOpenFailure(r, path, BIG_k_OpenUnreadable, "it is a folder");
    // A named pipe, a socket or a device is refused before it is opened
    // (reading one could wait for ever): it is no file, whatever the rights.
    std::error_code noStatus;
    // The overload with an error code does not throw. When the status cannot be had, the checks on
    // the last error below still give a reason.
    const std::filesystem::file_status status = std::filesystem::status(PATH_NativePath(path), noStatus);
    if (!noStatus && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return ReportOpenFailure(r, path, BIG_k_OpenUnreadable, "not a regular file: %s",
                                 std::filesystem::is_fifo(status)     ? "a named pipe"
                                 : std::filesystem::is_socket(status) ? "a socket"
                                                                      : "a device");
    if (error == ERROR_ACCESS_DENIED) return ReportOpenFailure(r, path, BIG_k_OpenUnreadable, "access denied");
    if (error == ERROR_SHARING_VIOLATION)
        return ReportOpenFailure(r, path, BIG_k_OpenUnreadable, "in use by another program");
    ReportOpenFailure(r, path, BIG_k_OpenUnreadable, "system error %u", static_cast<unsigned>(error));
}

// Brings the directory back to the empty state. The zero count matters as much as the null
// pointer: ReadHeader allocates only when the announced count differs from the stored one. The
// tables go too, since they index the freed array.
void ClearDirectory(BIG_st_Reader* r) {
    if (r->m_pstEntries) MEM_fn_vFree(r->m_pstEntries);
    r->m_pstEntries = nullptr;
    r->m_ulEntryCount = 0;
    r->m_ulLoadedCount = 0;
    HASH_fn_vDestroy(&r->m_stKeyTable);
    HASH_fn_vDestroy(&r->m_stAddressTable);
}

// The 128-byte header; false (with a message) when it cannot be read or the
// directory it announces does not fit the file.
bool ReadHeader(BIG_st_Reader* r, uint8_t* pucFlags) {
    uint8_t header[BIG_k_HeaderSize];
    if (!BIG_fn_bReadAt(r->m_hSyncFile, 0, header, sizeof header)) {
        ReportOpenFailure(r, r->m_szFileName, BIG_k_OpenUnreadable, "the header cannot be read");
        return false;
    }
    ByteReader in(header, sizeof header);
    // The trailer count is the 16-bit value at offset 2 and the record count the 32-bit value at
    // offset 4.
    in.skip(2);
    const uint32_t trailerCount = in.u16();
    const uint32_t recordCount = in.u32();
    in.seek(BIG_k_HeaderFlagsOffset);
    const uint8_t flags = in.u8();
    in.seek(BIG_k_HeaderNameOffset);
    ByteReader name = in.sub(BIG_k_HeaderSize - BIG_k_HeaderNameOffset);
    size_t length = 0;
    // The name ends at its first zero, at BIG_k_NameChars - 1 characters or at the end of the
    // header, whichever comes first. The terminator is then written separately, so a name without
    // one in the file still ends properly in the reader.
    while (length < BIG_k_NameChars - 1 && name.has(1) && name.data()[length] != 0) {
        name.skip(1);
        ++length;
    }
    std::memcpy(r->m_szHeaderName, name.data(), length);
    r->m_szHeaderName[length] = 0;
    if (pucFlags) *pucFlags = flags;

    const bool compact = (flags & BIG_k_CompactDirectory) != 0;
    // Summed in 64 bits because the counts come straight from the file: in 32 bits a huge record
    // count could wrap to a small end and pass the size check below.
    const uint64_t directoryEnd =
        compact ? uint64_t(BIG_k_HeaderSize) + uint64_t(BIG_k_CompactRecordSize) * recordCount
                : uint64_t(BIG_k_HeaderSize) + uint64_t(BIG_k_LongRecordSize) * recordCount +
                      uint64_t(BIG_k_TrailerRecordSize) * trailerCount;
    // Later code leans on this check: since the directory ends within a file whose size fits 32
    // bits, its byte count and the data base fit 32 bits as well.
    if (directoryEnd > r->m_ulFileSize) {
        // The header carries no signature. A cut bigfile keeps a header that
        // any bigfile could have; other files announce a directory past the
        // format's 4 GB or leave the name without its end.
        const bool bigfileHeader =
            directoryEnd <= UINT32_MAX &&
            std::memchr(header + BIG_k_HeaderNameOffset, 0, BIG_k_HeaderSize - BIG_k_HeaderNameOffset) != nullptr;
        // With a terminated name, a directory ending at 5,000,000 in a file of 1,000,000 bytes is
        // reported as damaged; one ending past 4,294,967,295 is reported as not a bigfile.
        ReportOpenFailure(r, r->m_szFileName, bigfileHeader ? BIG_k_OpenDirectoryDamaged : BIG_k_OpenNotBigfile,
                          "its header announces a directory of %u records ending at %llu, past the end of the file "
                          "(%u bytes)",
                          recordCount, static_cast<unsigned long long>(directoryEnd), r->m_ulFileSize);
        return false;
    }
    if (recordCount > HASH_k_MaxElements) {
        ReportOpenFailure(r, r->m_szFileName, BIG_k_OpenUnreadable,
                          "%u directory records are more than the key table can index", recordCount);
        return false;
    }
    // Only the array's size is settled here; its contents stay undefined until StoreEntry writes
    // them. A count of zero takes the comma expression, which frees the old block and yields null.
    if (recordCount != r->m_ulEntryCount) {
        r->m_pstEntries = recordCount ? static_cast<BIG_st_Entry*>(MEM_fn_pvRealloc(
                                            r->m_pstEntries, uint32_t(recordCount * sizeof(BIG_st_Entry))))
                                      : (MEM_fn_vFree(r->m_pstEntries), nullptr);
        r->m_ulEntryCount = recordCount;
    }
    r->m_ulDirectoryOffset = BIG_k_HeaderSize;
    // File data starts right after the directory, trailer records included in the long form. The
    // cast loses nothing after the size check above.
    r->m_ulDataBase = static_cast<uint32_t>(directoryEnd);
    return true;
}

// The address must be set to null because the array comes from realloc unfilled, and
// BIG_fn_vBuildTables takes a non-null address for a loaded entry.
void StoreEntry(BIG_st_Entry* e, uint32_t location, BIG_Key key, uint8_t typeIndex) {
    e->m_ulLocation = location;
    e->m_ulKey = key;
    e->m_pvAddress = nullptr;
    e->m_ucTypeIndex = typeIndex;
}

// Two values mean "no key". The directory read drops records that carry them, and BIG_fn_lFindKey
// answers -1 for them without a search.
bool IsKey(BIG_Key key) { return key != 0 && key != BIG_k_NoKey; }

}  // namespace

// ---- Small shared helpers ---------------------------------------------------------------
bool BIG_fn_bReadAt(HANDLE hFile, uint64_t ullPosition, void* pvBuffer, uint32_t ulLength) {
    // An empty read succeeds without touching the handle or the buffer.
    if (ulLength == 0) return true;
    // On a synchronous handle the OVERLAPPED only carries the position, so no seek is needed
    // beforehand. Position 0x123456789 splits into Offset 0x23456789 and OffsetHigh 1.
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(ullPosition);
    overlapped.OffsetHigh = static_cast<DWORD>(ullPosition >> 32);
    DWORD read = 0;
    // A read cut short by the end of the file counts as a failure, although the start of the
    // buffer may already be overwritten.
    return ReadFile(hFile, pvBuffer, ulLength, &read, &overlapped) && read == ulLength;
}

// Keeps the low 32 bits, so with 64-bit pointers the key is not unique: 0x100001000 and
// 0x200001000 both give 0x00001000. BIG_fn_lFindAddress therefore compares the full pointer
// afterwards.
uint32_t BIG_fn_ulAddressKey(const void* pvAddress) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pvAddress));
}

const char* BIG_fn_szOpenFailure(uint8_t ucFailure) {
    switch (ucFailure) {
    case BIG_k_OpenOk: return "opened";
    case BIG_k_OpenMissing: return "missing";
    case BIG_k_OpenUnreadable: return "unreadable";
    case BIG_k_OpenNotBigfile: return "not a bigfile";
    case BIG_k_OpenDirectoryDamaged: return "directory damaged";
    default: return "not opened";
    }
}

// ---- Reader record --------------------------------------------------------------------------
void BIG_fn_vInitReader(BIG_st_Reader* r) {
    // Zeroing makes the pointers, counts and tables empty, so BIG_fn_vFreeReader works even if no
    // directory was read. It also forgets what the record held, so a reader in use must be closed
    // and freed before being initialised again.
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->m_hSyncFile = INVALID_HANDLE_VALUE;
    r->m_hOverlappedFile = INVALID_HANDLE_VALUE;
    // Marks that no completion callback is registered yet; BIG_fn_bOpenRead tests for this value.
    r->m_lCompletionId = -1;
    r->m_ulOwnBufferSize = BIG_k_OwnBufferSize;
    r->m_pucOwnBuffer = static_cast<uint8_t*>(MEM_fn_pvAlloc(BIG_k_OwnBufferSize));
}

// Releases memory only. The file handles belong to BIG_fn_vCloseReader, so ending a reader takes
// both calls.
void BIG_fn_vFreeReader(BIG_st_Reader* r) {
    ClearDirectory(r);
    if (r->m_pucOwnBuffer) MEM_fn_vFree(r->m_pucOwnBuffer);
    r->m_pucOwnBuffer = nullptr;
    r->m_ulOwnBufferSize = 0;
    if (r->m_pvUnpackBuffer) MEM_fn_vFree(r->m_pvUnpackBuffer);
    r->m_pvUnpackBuffer = nullptr;
    r->m_ulUnpackedSize = 0;
    r->m_pucDataCursor = r->m_pucKeyCursor = r->m_pucPayloadStart = nullptr;
}

void BIG_fn_vCloseReader(BIG_st_Reader* r) {
    CloseHandleField(&r->m_hSyncFile);
    CloseHandleField(&r->m_hOverlappedFile);
}

// Only the pointers are kept, so the list and its count must outlive their use by the reader. Set
// them before BIG_fn_bReadDirectory, which drops typed long records that find no index. Entries
// store positions in this list, so its order must not change afterwards.
void BIG_fn_vSetTypeList(BIG_st_Reader* r, const uint16_t* puwTypes, const uint32_t* pulCount) {
    r->m_puwTypes = puwTypes;
    r->m_pulTypeCount = pulCount;
}

uint8_t BIG_fn_ucTypeIndex(const BIG_st_Reader* r, uint16_t uwType) {
    if (!r || !r->m_puwTypes || !r->m_pulTypeCount) return BIG_k_NoTypeIndex;
    // The search stops short of BIG_k_NoTypeIndex, so a real position cannot be mistaken for the
    // "none" answer and fits the byte returned. If a type is listed twice, the first position
    // wins.
    const uint32_t count = *r->m_pulTypeCount < BIG_k_NoTypeIndex ? *r->m_pulTypeCount : BIG_k_NoTypeIndex;
    for (uint32_t i = 0; i < count; ++i)
        if (r->m_puwTypes[i] == uwType) return static_cast<uint8_t>(i);
    return BIG_k_NoTypeIndex;
}

// The reverse of BIG_fn_ucTypeIndex. BIG_k_NoTypeIndex comes back as BIG_k_NoType as long as the
// list holds no more than BIG_k_NoTypeIndex types.
uint16_t BIG_fn_uwTypeAtIndex(const BIG_st_Reader* r, uint32_t ulIndex) {
    if (!r || !r->m_puwTypes || !r->m_pulTypeCount || ulIndex >= *r->m_pulTypeCount) return BIG_k_NoType;
    return r->m_puwTypes[ulIndex];
}

// ---- Opening ------------------------------------------------------------------------------------
bool BIG_fn_bOpenSync(bool bReadOnly, const char* szPath, BIG_st_Reader* r, bool bSkipSizeCheck) {
    // The old handle goes first, so a failed open leaves the reader without a synchronous file
    // instead of still on the previous one.
    CloseHandleField(&r->m_hSyncFile);
    const DWORD access = bReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // A read-only open does not share writing, so it fails with a sharing violation while another
    // program holds the file open for writing.
    const DWORD share = bReadOnly ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = CreateFileA(szPath, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Stored before the result is checked, because later header and directory messages take the
    // path from here. strncpy leaves a path that fills the buffer unterminated, hence the explicit
    // zero.
    std::strncpy(r->m_szFileName, szPath, BIG_k_PathChars - 1);
    r->m_szFileName[BIG_k_PathChars - 1] = 0;
    if (h == INVALID_HANDLE_VALUE) {
        ReportCreateFailure(r, szPath);
        return false;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(h, &high);
    // INVALID_FILE_SIZE is also the genuine low word of a file of 4,294,967,295 bytes; only the
    // last error tells the two apart.
    if (size == INVALID_FILE_SIZE && GetLastError() != 0) {
        ReportOpenFailure(r, szPath, BIG_k_OpenUnreadable, "its size cannot be read");
        CloseHandle(h);
        return false;
    }
    if (high != 0) {
        // Locations and read positions are 32-bit: the format ends at 4 GB.
        ReportOpenFailure(r, szPath, BIG_k_OpenNotBigfile, "4 GB or larger, past the format's end");
        CloseHandle(h);
        return false;
    }
    // The flag waives only the minimum size; the 4 GB limit above still applies.
    if (!bSkipSizeCheck && size <= BIG_k_MinFileSize) {
        ReportOpenFailure(r, szPath, BIG_k_OpenNotBigfile, "%u bytes, a bigfile is larger than %u",
                          static_cast<unsigned>(size), BIG_k_MinFileSize);
        CloseHandle(h);
        return false;
    }
    // The reader takes the handle only after the checks have passed, which is why each failure
    // above closes the local one itself.
    r->m_hSyncFile = h;
    r->m_ulFileSize = size;
    r->m_ucOpenFailure = BIG_k_OpenOk;
    return true;
}

// Gives the global reader two handles on one file, or neither. Its previous overlapped handle is
// closed before the new open is tried.
bool BIG_fn_bOpenRead(const char* szPath) {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r) {
        DBG_fn_vError("bigfile \"%s\": no reader to open it with\n", szPath);
        return false;
    }
    CloseHandleField(&r->m_hOverlappedFile);
    // Unbuffered reads need sector-aligned positions, lengths and buffers. The header and
    // directory reads do not meet that, so they go through the second, ordinary handle opened
    // below.
    HANDLE h = CreateFileA(szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ReportCreateFailure(r, szPath);
        return false;
    }
    r->m_hOverlappedFile = h;
    if (!BIG_fn_bOpenSync(true, szPath, r, false)) {
        CloseHandleField(&r->m_hOverlappedFile);
        return false;
    }
    // The open also succeeds without a read queue; then no file is set and no callback registered
    // here. The kept id stops a reopen from registering the callback a second time.
    if (AIO_g_pstReadQueue) {
        AIO_fn_vSetFile(h);
        if (r->m_lCompletionId == -1) r->m_lCompletionId = AIO_fn_lRegisterCallback(BIG_fn_vOnReadDone);
    }
    return true;
}

// ---- Header and directory ---------------------------------------------------------------------
void BIG_fn_vReadHeader(BIG_st_Reader* r, uint8_t* pucFlags) {
    // The caller gets no result: after a failure the directory is simply empty. After success the
    // entry array has its size but not yet its contents.
    if (!ReadHeader(r, pucFlags)) ClearDirectory(r);
}

namespace {

// Reads the header and the directory of the reader's open file and hands
// each record to visit (location, key, type id), in the file's order: the
// type of a long record without data flags is BIG_k_NoType. The compact flag
// through pbCompact. False (with a message, the reader's entry table sized
// or not) when the header or the directory cannot be read.
template <class Visit>
bool ReadRecords(BIG_st_Reader* r, bool* pbCompact, Visit visit) {
    uint8_t flags = 0;
    if (!ReadHeader(r, &flags)) return false;
    const uint32_t n = r->m_ulEntryCount;
    // Handed to the caller before the first visit, because the visitors capture this flag by
    // reference and test it for each record.
    const bool compact = (flags & BIG_k_CompactDirectory) != 0;
    *pbCompact = compact;
    const uint32_t recordSize = compact ? BIG_k_CompactRecordSize : BIG_k_LongRecordSize;
    const uint32_t bytes = n * recordSize;  // fits: the directory lies inside a file below 4 GB
    // The whole directory is read before any record is visited, so a failed read means no visit
    // took place. An empty directory needs no buffer and still succeeds.
    uint8_t* buffer = bytes ? static_cast<uint8_t*>(MEM_fn_pvAlloc(bytes)) : nullptr;
    if (bytes && !BIG_fn_bReadAt(r->m_hSyncFile, r->m_ulDirectoryOffset, buffer, bytes)) {
        ReportOpenFailure(r, r->m_szFileName, BIG_k_OpenUnreadable, "the directory cannot be read");
        MEM_fn_vFree(buffer);
        return false;
    }
    ByteReader in(buffer, bytes);
    for (uint32_t i = 0; i < n; ++i) {
        // Cutting out a full record moves on by recordSize, whatever part of the record is decoded
        // below.
        ByteReader record = in.sub(recordSize);
        const uint32_t location = record.u32();
        const BIG_Key key = record.u32();
        uint16_t type;
        if (compact) {
            type = record.u16();
        } else {
            // In a long record the type sits at offset 12 and the flags byte at offset 22. Only
            // the low five bits of that byte count: 0x21 keeps the type, 0xE0 turns it into
            // BIG_k_NoType.
            record.skip(4);
            type = record.u16();
            record.skip(8);
            if ((record.u8() & 0x1F) == 0) type = BIG_k_NoType;
        }
        visit(location, key, type);
    }
    if (buffer) MEM_fn_vFree(buffer);
    return true;
}

}  // namespace

bool BIG_fn_bReadDirectory() {
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || r->m_hSyncFile == INVALID_HANDLE_VALUE) {
        DBG_fn_vError("bigfile: the directory is read before the file is open\n");
        return false;
    }
    // Drops the previous entries together with the addresses recorded in them, and makes
    // ReadHeader allocate a fresh array.
    ClearDirectory(r);
    bool compact = false;
    uint32_t kept = 0;
    const bool read = ReadRecords(r, &compact, [r, &compact, &kept](uint32_t location, BIG_Key key, uint16_t type) {
        if (!IsKey(key)) return;
        // A compact record of a type missing from the list is kept with this value; a long one is
        // dropped below.
        uint8_t typeIndex = BIG_k_NoTypeIndex;
        if (type != BIG_k_NoType) typeIndex = BIG_fn_ucTypeIndex(r, type);
        if (!compact) {
            // The long form keeps only entries with data whose type, when
            // they have one, has a loader.
            if (location == BIG_k_NoData) return;
            if (type != BIG_k_NoType && typeIndex == BIG_k_NoTypeIndex) return;
        }
        // At most one entry is stored per record visited, so kept stays within the array sized for
        // the full count. Five records, one without a key and one without data in the long form,
        // fill positions 0 to 2.
        StoreEntry(&r->m_pstEntries[kept++], location, key, typeIndex);
    });
    if (!read) {
        // ReadHeader may have sized the array before the directory read failed; unfilled entries
        // must not stay behind.
        ClearDirectory(r);
        return false;
    }
    const uint32_t n = r->m_ulEntryCount;
    // Only the long form is sorted and shrunk; the compact form keeps the file's order. The sort
    // is stable, so entries with equal locations also stay in that order.
    if (!compact) {
        // Alternatives references (0xF8...) sort after every plain location.
        std::stable_sort(r->m_pstEntries, r->m_pstEntries + kept,
                         [](const BIG_st_Entry& a, const BIG_st_Entry& b) { return a.m_ulLocation < b.m_ulLocation; });
        if (kept != n) {
            if (kept) {
                r->m_pstEntries = static_cast<BIG_st_Entry*>(
                    MEM_fn_pvRealloc(r->m_pstEntries, uint32_t(kept * sizeof(BIG_st_Entry))));
            } else {
                MEM_fn_vFree(r->m_pstEntries);
                r->m_pstEntries = nullptr;
            }
        }
    }
    // From here the count covers only the stored entries. The tables come last because sorting
    // changes the positions and shrinking may move the array.
    r->m_ulEntryCount = kept;
    BIG_fn_vBuildTables(r);
    r->m_ucOpenFailure = BIG_k_OpenOk;
    return true;
}

// Runs the same open and decoding as the engine but leaves the global reader alone. The callback
// may be null, and it receives BIG_k_NoType for long records without data flags. A false result
// means it was not called, since failures come before the first visit.
bool BIG_fn_bCheckBigFile(const char* szPath, BIG_tdpfn_vCheckedRecord pfnRecord, void* pvContext) {
    // A reader of its own: the engine's is not made yet, and this one reads
    // only the header and the directory.
    BIG_st_Reader reader;
    BIG_fn_vInitReader(&reader);
    bool compact = false;
    const bool read =
        BIG_fn_bOpenSync(true, szPath, &reader, false) &&
        ReadRecords(&reader, &compact, [&compact, pfnRecord, pvContext](uint32_t location, BIG_Key key, uint16_t type) {
            // The records the directory read keeps, whatever loaders exist.
            if (!IsKey(key) || (!compact && location == BIG_k_NoData)) return;
            if (pfnRecord) pfnRecord(pvContext, key, type);
        });
    // Reached after a failure too: initialising the reader allocated its buffer even if the file
    // did not open.
    BIG_fn_vCloseReader(&reader);
    BIG_fn_vFreeReader(&reader);
    return read;
}

void BIG_fn_vBuildTables(BIG_st_Reader* r) {
    const uint32_t count = r->m_ulEntryCount;
    HASH_fn_vCreate(&r->m_stKeyTable, static_cast<int32_t>(count), r->m_pstEntries, offsetof(BIG_st_Entry, m_ulKey),
                    sizeof(BIG_st_Entry));
    // The smallest power of two that holds the count, up to the cap: 0 entries give 1, 1000 give
    // 1024, 100,000 give 65536.
    uint32_t expected = 1;
    while (expected < count && expected < k_MaxAddressTableCount) expected <<= 1;
    HASH_fn_vCreate(&r->m_stAddressTable, static_cast<int32_t>(expected), r->m_pstEntries,
                    offsetof(BIG_st_Entry, m_pvAddress), sizeof(BIG_st_Entry));
    // Counted afresh from the entries. Right after a directory read no entry has an address, so
    // the count stays 0 and the address table empty.
    r->m_ulLoadedCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const BIG_st_Entry& e = r->m_pstEntries[i];
        if (e.m_ulKey != 0) HASH_fn_bInsertKey(&r->m_stKeyTable, e.m_ulKey, i);
        if (e.m_pvAddress) {
            HASH_fn_bInsertKey(&r->m_stAddressTable, BIG_fn_ulAddressKey(e.m_pvAddress), i);
            ++r->m_ulLoadedCount;
        }
    }
}

// ---- Lookups ------------------------------------------------------------------------------------------
int32_t BIG_fn_lFindKey(const BIG_st_Reader* r, BIG_Key ulKey) {
    if (!r || !IsKey(ulKey)) return -1;
    return HASH_fn_lFindKey(&r->m_stKeyTable, ulKey);
}

int32_t BIG_fn_lFindAddress(const BIG_st_Reader* r, const void* pvAddress) {
    if (!r || !pvAddress) return -1;
    // The table hashes the low 32 bits of the address; two records whose
    // addresses differ only above them fall back to a scan.
    const int32_t index = HASH_fn_lFindKey(&r->m_stAddressTable, BIG_fn_ulAddressKey(pvAddress));
    // A miss in the table means no loaded entry has these low 32 bits, so the scan is skipped. It
    // runs only after a hit on another address: with entries at 0x100001000 and 0x200001000, a
    // search for the second may hit the first.
    if (index >= 0 && r->m_pstEntries[index].m_pvAddress == pvAddress) return index;
    if (index < 0) return -1;
    for (uint32_t i = 0; i < r->m_ulEntryCount; ++i)
        if (r->m_pstEntries[i].m_pvAddress == pvAddress) return static_cast<int32_t>(i);
    return -1;
}

// An unknown key, or no global reader, gives 0; a known entry without a usable type index gives
// BIG_k_NoType.
uint16_t BIG_fn_uwGetEntryType(BIG_Key ulKey) {
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, ulKey);
    if (index < 0) return 0;
    return BIG_fn_uwTypeAtIndex(BIG_g_pstReader, BIG_g_pstReader->m_pstEntries[index].m_ucTypeIndex);
}

// ---- Loaded addresses ---------------------------------------------------------------------------------
bool LOA_fn_bSetEntryAddress(int32_t lIndex, BIG_st_Reader* r, void* pvAddress) {
    if (!r || lIndex < 0 || static_cast<uint32_t>(lIndex) >= r->m_ulEntryCount) {
        DBG_fn_vError("bigfile: no entry %d to record a loaded address in\n", lIndex);
        return false;
    }
    BIG_st_Entry& e = r->m_pstEntries[lIndex];
    if (e.m_pvAddress == pvAddress) return false;
    if (e.m_pvAddress) {
        // The old address is needed to find its table slot, so this comes before the field is
        // overwritten. The index picks the right entry when several share the same low 32 bits.
        HASH_fn_lRemoveKey(&r->m_stAddressTable, BIG_fn_ulAddressKey(e.m_pvAddress), static_cast<uint32_t>(lIndex));
        --r->m_ulLoadedCount;
    }
    e.m_pvAddress = pvAddress;
    if (!pvAddress) return false;
    HASH_fn_bInsertKey(&r->m_stAddressTable, BIG_fn_ulAddressKey(pvAddress), static_cast<uint32_t>(lIndex));
    ++r->m_ulLoadedCount;
    return true;
}

// Unlike LOA_fn_bSetEntryAddress it takes a bad index without a message, and returns true when an
// address was actually cleared.
bool LOA_fn_bClearEntryAddress(int32_t lIndex, BIG_st_Reader* r) {
    if (!r || lIndex < 0 || static_cast<uint32_t>(lIndex) >= r->m_ulEntryCount) return false;
    BIG_st_Entry& e = r->m_pstEntries[lIndex];
    if (!e.m_pvAddress) return false;
    HASH_fn_lRemoveKey(&r->m_stAddressTable, BIG_fn_ulAddressKey(e.m_pvAddress), static_cast<uint32_t>(lIndex));
    e.m_pvAddress = nullptr;
    --r->m_ulLoadedCount;
    return true;
}

// Clears one entry per call, even if several hold the same address.
bool LOA_fn_bForgetAddress(void* pvAddress, BIG_st_Reader* r) {
    const int32_t index = BIG_fn_lFindAddress(r, pvAddress);
    if (index < 0) return false;
    return LOA_fn_bClearEntryAddress(index, r);
}

// ---- Relocation --------------------------------------------------------------------------------------
void BIG_fn_vRelocateReader(BIG_st_Reader* r) {
    if (!r) return;
    // The reader's own block may have moved: the global follows it.
    void* moved = r;
    MEM_fn_vRelocatePointer(&moved);
    // Compared with the old pointer, so it must run before r is replaced on the next line.
    if (BIG_g_pstReader == r) BIG_g_pstReader = static_cast<BIG_st_Reader*>(moved);
    r = static_cast<BIG_st_Reader*>(moved);
    // If this declines, the contents are left as they are, but the global already points to the
    // reader's new place.
    if (!MEM_fn_bBeginRelocation(r)) return;
    MEM_fn_vRelocate(r->m_pstEntries);
    MEM_fn_vRelocate(r->m_pucOwnBuffer);
    MEM_fn_vRelocate(r->m_pucDataCursor);
    MEM_fn_vRelocate(r->m_pucKeyCursor);
    MEM_fn_vRelocate(r->m_pucPayloadStart);
    MEM_fn_vRelocate(r->m_pvUnpackBuffer);
    // The list pointers are const, so they pass through plain void pointers to be adjusted and are
    // then stored back.
    void* types = const_cast<uint16_t*>(r->m_puwTypes);
    void* typeCount = const_cast<uint32_t*>(r->m_pulTypeCount);
    MEM_fn_vRelocatePointer(&types);
    MEM_fn_vRelocatePointer(&typeCount);
    r->m_puwTypes = static_cast<const uint16_t*>(types);
    r->m_pulTypeCount = static_cast<const uint32_t*>(typeCount);
    // Keys do not depend on where memory lies, so this table is not refilled; the address table
    // is, in the loop below. The entries were relocated above.
    HASH_fn_vRelocate(&r->m_stKeyTable, false);
    HASH_fn_vRelocate(&r->m_stAddressTable, true);
    // Addresses moved, and so did their hashes: enter every one again.
    for (uint32_t i = 0; i < r->m_ulEntryCount; ++i) {
        BIG_st_Entry& e = r->m_pstEntries[i];
        if (!e.m_pvAddress) continue;
        // The address is adjusted before it is hashed, or the table would hold its old value. The
        // loaded count is left alone, as the same entries stay loaded.
        MEM_fn_vRelocate(e.m_pvAddress);
        HASH_fn_bInsertKey(&r->m_stAddressTable, BIG_fn_ulAddressKey(e.m_pvAddress), i);
    }
}
