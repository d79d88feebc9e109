#pragma once
// The bigfile: one archive of every resource of the game, addressed by 32-bit
// keys. This header gives the file's constants, the in-memory directory
// (BIG_st_Entry), the one reader record every resource loader reads through
// (BIG_st_Reader) and the reading operations.
//
// File layout (little-endian):
//   0            128-byte header: m (u16 at 2), n (u32 at 4), flags (u8 at 11,
//                bit 0 = compact directory), zero-terminated name from 58
//   128          n directory records: 10 bytes (compact) or 96 bytes (long)
//   128 + 96 n   long form only: m records of 64 bytes, skipped
//   data base    entries: at data base + location, a u32 size s then s bytes
//                (u32 key count k, k keys, then the payload)
//
// Nothing in a bigfile is trusted: every count, size and location read from
// the file is checked against the file's size before it is used. A directory
// that does not fit the file fails the directory read (the start-up then runs
// without a bigfile); a damaged entry, alternatives reference or packed
// payload reads as no data. Each says why on the error channel.
//
// Entry data is read through the read scheduler (AIO_ReadQueue.h) on the
// overlapped handle; the header, the directory and the synchronous reads go
// through the ordinary handle. Main thread only.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/kernel/kernel_api.h"
#include "engine/foundation/bigfile/detail/LOA_LoadContext.h"

typedef uint32_t BIG_Key;

constexpr BIG_Key BIG_k_NoKey = 0xFFFFFFFFu;             // no resource
constexpr BIG_Key BIG_k_AlternativesKey = 0x1000;        // the table of alternative locations
constexpr uint32_t BIG_k_NoData = 0xFFFFFFFFu;           // location word of an entry without data
constexpr uint32_t BIG_k_AlternativesMask = 0xFC000000u;  // (location & mask) == tag: alternatives reference
constexpr uint32_t BIG_k_AlternativesTag = 0xF8000000u;
constexpr uint32_t BIG_k_AlternativesCountShift = 20;     // bits 20..25: number of copies
constexpr uint32_t BIG_k_AlternativesCountMask = 0x3F;
constexpr uint32_t BIG_k_AlternativesIndexMask = 0xFFFFF;  // bits 0..19: first position in the table
constexpr uint8_t BIG_k_NoTypeIndex = 255;
constexpr uint16_t BIG_k_NoType = 0xFFFF;
constexpr uint16_t BIG_k_WordListType = 0x12B0;

constexpr uint32_t BIG_k_HeaderSize = 128;
constexpr uint32_t BIG_k_CompactRecordSize = 10;
constexpr uint32_t BIG_k_LongRecordSize = 96;
constexpr uint32_t BIG_k_TrailerRecordSize = 64;
constexpr uint32_t BIG_k_HeaderNameOffset = 58;
constexpr uint32_t BIG_k_HeaderFlagsOffset = 11;
constexpr uint8_t BIG_k_CompactDirectory = 0x01;           // header flags bit 0
constexpr uint32_t BIG_k_OwnBufferSize = 32768;
constexpr uint32_t BIG_k_MinFileSize = 256;                // a usable bigfile is larger than this
constexpr uint32_t BIG_k_NameChars = 32;                   // header name kept: at most 31 characters
constexpr uint32_t BIG_k_PathChars = 260;
// A single read of the scheduler is below 256 MB (28-bit lengths).
constexpr uint32_t BIG_k_MaxEntrySize = 0x0FFFFFFFu - 4;

// Why the last open or directory read of a reader failed (the reader's
// m_ucOpenFailure); the failure is also said on the error channel, once,
// with the path.
enum BIG_en_OpenFailure : uint8_t {
    BIG_k_OpenOk = 0,
    BIG_k_OpenMissing,           // no file (or no folder) at the path
    BIG_k_OpenUnreadable,        // a folder, no access, or a failed read of the header or directory
    BIG_k_OpenNotBigfile,        // too small, too large, or a header no bigfile can have
    BIG_k_OpenDirectoryDamaged,  // a bigfile header whose directory does not fit the file (a cut file)
};
// "missing", "unreadable", "not a bigfile", "directory damaged" ("opened" for
// BIG_k_OpenOk).
const char* BIG_fn_szOpenFailure(uint8_t ucFailure);

inline bool BIG_fn_bIsAlternatives(uint32_t ulLocation) {
    return (ulLocation & BIG_k_AlternativesMask) == BIG_k_AlternativesTag;
}
inline uint32_t BIG_fn_ulAlternativesCount(uint32_t ulLocation) {
    return (ulLocation >> BIG_k_AlternativesCountShift) & BIG_k_AlternativesCountMask;
}
inline uint32_t BIG_fn_ulAlternativesIndex(uint32_t ulLocation) { return ulLocation & BIG_k_AlternativesIndexMask; }

// One directory entry.
struct BIG_st_Entry {
    uint32_t m_ulLocation;   // location word: offset from the data base, alternatives reference, or BIG_k_NoData
    BIG_Key m_ulKey;
    void* m_pvAddress;       // the record its loader built, null while not loaded
    uint8_t m_ucTypeIndex;   // position of the type id in the loader's registration list; 255 none
};

// A counted array of 32-bit words (the word-list resource, type 0x12B0).
struct BIG_st_WordList {
    uint32_t m_ulCount;
    uint32_t* m_pulWords;    // engine heap; null when the count is 0
};

struct BIG_st_Reader {
    HANDLE m_hSyncFile;              // header, directory and synchronous entry reads; INVALID_HANDLE_VALUE closed
    uint32_t m_ulDirectoryOffset;    // always 128
    uint32_t m_ulDataBase;           // start of the data area
    uint32_t m_ulEntryCount;
    BIG_st_Entry* m_pstEntries;      // engine heap
    uint32_t m_ulRemaining;          // payload bytes from the payload start to the end of the current entry
    uint32_t m_ulOwnBufferSize;
    uint8_t* m_pucOwnBuffer;         // engine heap: synchronous entry reads
    uint8_t* m_pucDataCursor;        // next payload byte of the current entry
    uint8_t* m_pucKeyCursor;         // next referenced key of the current entry
    HASH_st_KeyTable m_stKeyTable;      // key -> entry index
    HASH_st_KeyTable m_stAddressTable;  // loaded address (low 32 bits) -> entry index
    uint8_t* m_pucPayloadStart;      // first payload byte of the current entry
    char m_szFileName[BIG_k_PathChars];
    char m_szHeaderName[BIG_k_NameChars];
    HANDLE m_hOverlappedFile;        // overlapped unbuffered data reads; INVALID_HANDLE_VALUE closed
    int32_t m_lCompletionId;         // BIG_fn_vOnReadDone's id with the read scheduler; -1 until registered
    uint8_t m_ucBusy;                // set while a synchronous read spins on the scheduler
    void* m_pvHandedOverData;        // returned by the next entry read instead of reading
    uint32_t m_ulHandedOverSize;
    void* m_pvUnpackBuffer;          // result of the last BIG_fn_pvUnpackPayload
    uint32_t m_ulUnpackedSize;
    // Ours, after the fields above:
    uint32_t m_ulLoadedCount;        // entries holding an address
    uint32_t m_ulFileSize;           // size of the open file (every extent is checked against it)
    const uint16_t* m_puwTypes;      // the loader's registration list (type ids in order of registration)
    const uint32_t* m_pulTypeCount;  // and its count; null: nothing registered
    uint8_t m_ucOpenFailure;         // BIG_en_OpenFailure of the last open or directory read
};

extern BIG_st_Reader* BIG_g_pstReader;          // the one reader; created with the loader context
extern void* BIG_g_pvCurrentData;               // data of the last finished read of the reader
extern BIG_st_WordList* BIG_g_pstAlternatives;  // the table of alternative locations

// ---- Reader record ---------------------------------------------------------------------
// Fields as at creation: handles closed, counts 0, own buffer of 32,768 bytes,
// empty names and tables, completion id -1, no type list.
void BIG_fn_vInitReader(BIG_st_Reader* pstReader);
// Frees the entry table, the own buffer, the unpack buffer and both hash
// tables (the handles stay as they are).
void BIG_fn_vFreeReader(BIG_st_Reader* pstReader);
// Closes both handles (our addition for tools, tests and a clean exit).
void BIG_fn_vCloseReader(BIG_st_Reader* pstReader);
// The registration list that the type ids of the directory are looked up in:
// the loader hands its own list here (types[0 .. *count)) when it creates the
// context; it must be complete before the directory is read. The reader's
// relocation step translates both pointers.
void BIG_fn_vSetTypeList(BIG_st_Reader* pstReader, const uint16_t* puwTypes, const uint32_t* pulCount);
// Position of a type id in the registration list (first one), 255 when absent.
uint8_t BIG_fn_ucTypeIndex(const BIG_st_Reader* pstReader, uint16_t uwType);
// Type id at a position of the list; 0xFFFF outside it.
uint16_t BIG_fn_uwTypeAtIndex(const BIG_st_Reader* pstReader, uint32_t ulIndex);

// ---- Opening and the directory (BIG_g_pstReader) -----------------------------------------------
// Opens the overlapped handle and the sync handle, hands the overlapped
// handle to the read scheduler and registers the completion callback once.
// Each open, and the directory read below, that fails says why on the error
// channel (one message naming the path and a reason of BIG_fn_szOpenFailure)
// and keeps the reason in the reader's m_ucOpenFailure.
bool BIG_fn_bOpenRead(const char* szPath);
bool BIG_fn_bOpenSync(bool bReadOnly, const char* szPath, BIG_st_Reader* pstReader, bool bSkipSizeCheck);
// Reads header and directory and builds the tables. The type of each record
// is looked up in the registration list (BIG_fn_vSetTypeList), which must be
// complete by then. False (with a message on
// the error channel, and an empty directory) when the file cannot hold the
// directory its header announces or the directory cannot be read.
bool BIG_fn_bReadDirectory();
// Checks a bigfile before the engine starts, with a reader of its own (the
// engine's, BIG_g_pstReader, is left alone): opens szPath, reads its header
// and directory, and calls pfnRecord (when given) with the key and the type
// id of each record that BIG_fn_bReadDirectory keeps when every type has a
// loader, in the file's order (BIG_k_NoType for a record without a type).
// False, said once on the error channel with the path and the reason as the
// open and the directory read say it, when either fails.
using BIG_tdpfn_vCheckedRecord = void (*)(void* pvContext, BIG_Key ulKey, uint16_t uwType);
bool BIG_fn_bCheckBigFile(const char* szPath, BIG_tdpfn_vCheckedRecord pfnRecord, void* pvContext);
// Reads the header, sizes the entry table, sets directory offset, data base
// and name; stores the flags byte through pucFlags when given. A header that
// cannot be read, or that announces more than the file holds, leaves an empty
// directory (and a message on the error channel).
void BIG_fn_vReadHeader(BIG_st_Reader* pstReader, uint8_t* pucFlags);
void BIG_fn_vBuildTables(BIG_st_Reader* pstReader);

// ---- Lookups -----------------------------------------------------------------------------------
// Entry index of a key, -1 when absent (or 0 / -1).
int32_t BIG_fn_lFindKey(const BIG_st_Reader* pstReader, BIG_Key ulKey);
// Entry index holding this loaded address, -1 when none.
int32_t BIG_fn_lFindAddress(const BIG_st_Reader* pstReader, const void* pvAddress);
// Type id of a key's entry (through the registration list); 0xFFFF when its
// type index lies outside the list; 0 when the key is absent or 0 / -1.
uint16_t BIG_fn_uwGetEntryType(BIG_Key ulKey);

// ---- Entry reads through the read scheduler (main thread) -------------------------------------------
// Size word of an entry; 0 when it has no data (or cannot be read).
uint32_t BIG_fn_ulReadEntrySize(int32_t lIndex, BIG_st_Reader* pstReader);
// The entry data (from its key count on) and its size; null and 0 when the
// entry has no data or is damaged. Valid until the caller issues another read.
void* BIG_fn_pvReadEntry(int32_t lIndex, uint32_t* pulSize);
// BIG_fn_pvReadEntry, then the reader's cursors on that data; the size is
// reduced by 4. Null when the key list does not fit the entry.
void* BIG_fn_pvReadEntryWithKeys(int32_t lIndex, uint32_t* pulSize);
// Sets the cursors on entry data d of size s (what every loader does after
// its entry read): false, with the cursors cleared, when the key list does
// not fit.
bool BIG_fn_bSetCursors(BIG_st_Reader* pstReader, void* pvData, uint32_t ulSize);
// Loader path: the read of the size word (4 bytes) or of size word and data
// (size + 4 bytes) at the entry's nearest copy, delivered to the completion
// callback with the given id and user value. False when the entry has no
// data or its extent lies outside the file.
bool BIG_fn_bQueueSizeRead(int32_t lIndex, uintptr_t ulRequest, int32_t lCompletionId);
void BIG_fn_vQueueDataRead(int32_t lIndex, uint32_t ulSize, uintptr_t ulRequest, int32_t lCompletionId);
// The reader's read-completion callback (for the read scheduler).
void BIG_fn_vOnReadDone(void* pvData, uint32_t ulPosition, uint32_t ulSize, uintptr_t ulUser);

// ---- Payload helpers ---------------------------------------------------------------------------
// Inflates a packed payload at the data cursor (u32 unpacked size, then a
// zlib stream to the end of the entry). Null (nothing kept) when the stream
// is damaged or does not inflate to exactly the announced size.
void* BIG_fn_pvUnpackPayload();
void BIG_fn_vFreeUnpacked();
// The same inflation under the name the record loaders use; the caller frees
// the buffer (BIG_fn_vFreeUnpacked) when its record is read.
void LOA_fn_vInflateRecordBody();
// Copies min(n, 32) / 4 words from the data cursor and skips the rest of the
// n / 4 words (stops at the end of the entry).
void LOA_fn_vReadWordsUpTo32(uint32_t ulBytes, void* pvDestination);
// Copies the 16-bit value at the data cursor and advances the cursor by 2.
// Fewer than 2 bytes left in the entry: 0, a message, the cursor stays.
void LOA_fn_vReadU16(uint16_t* puwValue);

// ---- Alternatives --------------------------------------------------------------------------------
// Among count locations from the first index of the alternatives table, the
// one nearest to the head (in 256-byte units, first on ties); -1 when none.
int32_t BIG_fn_lNearestAlternative(uint32_t ulCount, uint32_t ulFirst, uint32_t ulHead);
// The empty table installed at context creation, and its release.
void BIG_fn_vCreateAlternatives();
void BIG_fn_vDestroyAlternatives();
// When the table holds words, frees it and installs an empty one.
void LOA_fn_vResetAlternatives();

// ---- Word lists ----------------------------------------------------------------------------------------
// Type handler of the word-list resource (0x12B0).
void* BIG_fn_pvLoadWordList(int32_t lIndex, const LOA_st_LoadContext& roContext);
void BIG_fn_vFreeWordList(BIG_st_WordList* pstList);

// ---- Synchronous reads through the sync handle -------------------------------------------------
// Reads an entry into the own buffer (alternatives: their first copy).
void* BIG_fn_pvReadEntrySync(int32_t lIndex, uint32_t* pulSize);
// For a 20-byte entry: word 1, 4, 3 or 2 for selector 1, 2, 4 or 8; else -1.
int32_t BIG_fn_lReadEntryWord(int32_t lIndex, uint32_t ulSelector);
// The key of the entry's alternative record for a variant (bit 1, 2, 4 or
// 8): the word that BIG_fn_lReadEntryWord gives for it; 0xFFFFFFFF when the
// entry is no table of alternatives or names none for the variant.
uint32_t LOA_fn_ulAlternativeKey(int32_t lIndex, uint32_t ulVariant);
// Reads the entry (BIG_fn_pvReadEntryWithKeys) and leaves the reader's data
// and key cursors on it; null when it has no data or its key list does not fit.
void* LOA_fn_pvReadEntryToCursor(int32_t lIndex);

// ---- Loaded addresses ----------------------------------------------------------------------------
bool LOA_fn_bSetEntryAddress(int32_t lIndex, BIG_st_Reader* pstReader, void* pvAddress);
bool LOA_fn_bClearEntryAddress(int32_t lIndex, BIG_st_Reader* pstReader);
bool LOA_fn_bForgetAddress(void* pvAddress, BIG_st_Reader* pstReader);

// ---- Relocation ----------------------------------------------------------------------------------
// After a heap compaction (from the relocate-all pass): translates the
// reader's block (and BIG_g_pstReader when it is that reader), its arrays,
// buffers and cursors, both tables, the registration-list pointers and every
// loaded address, which it enters in the address table again.
void BIG_fn_vRelocateReader(BIG_st_Reader* pstReader);
// Translates BIG_g_pstAlternatives and its word array.
void BIG_fn_vRelocateAlternatives();
