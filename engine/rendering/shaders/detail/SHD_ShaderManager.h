#pragma once
// The shader cache: turns a shader key into a device shader, from its table
// when the shader exists already, from the byte code the cache files gave at
// start-up, or by compiling the HLSL a requester supplies. Every new shader
// is written back to the cache files in the user's shader folder (one set per
// graphics-card vendor, with backups made at each start), so that the next
// run creates it from stored byte code. One manager exists, created by the
// render managers' start and destroyed at their close.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "platform/d3d9/d3d9_api.h"

struct GDRV_st_ShaderHandle;

// Shader identity: three words, three halves, three bytes, then the world
// index (0xFF none), the category (never 0 in a used key) and the kind. The
// cache files store it field by field, little-endian.
struct SHD_st_ShaderKey {
    uint32_t m_aulWords[3];
    uint16_t m_auwHalves[3];
    uint8_t m_aucBytes[3];
    uint8_t m_ucWorldIndex;
    uint8_t m_ucCategory;
    uint8_t m_ucKind;
};
static_assert(sizeof(SHD_st_ShaderKey) == 24, "the key's text and file forms are 24 bytes");

// Categories of key.
constexpr uint8_t SHD_C_CategoryTree = 1;           // stored; device shader only while its world is current
constexpr uint8_t SHD_C_CategoryTreeNotStored = 2;  // never written to the cache files
constexpr uint8_t SHD_C_CategoryPost = 3;
constexpr uint8_t SHD_C_CategoryParticles = 4;
constexpr uint8_t SHD_C_CategorySimple = 5;
constexpr uint8_t SHD_C_CategoryClassic = 6;
// Kinds of shader.
constexpr uint8_t SHD_C_KindVertex = 1;
constexpr uint8_t SHD_C_KindPixel = 2;

constexpr uint32_t SHD_C_SlotCount = 65536;
constexpr uint32_t SHD_C_WriteBufferSize = 262144;
constexpr uint32_t SHD_C_KeyTextLength = 48;  // hexadecimal digits of a key's text form
constexpr uint32_t SHD_C_KeyLineLength = 50;  // a key list line: the text, CR, LF
constexpr uint32_t SHD_C_CacheHeaderSize = 24;
constexpr uint32_t SHD_C_SatEntrySize = 52;
constexpr uint32_t SHD_C_SdfRecordHeaderSize = 32;
constexpr uint32_t SHD_C_CacheVersion = 4;

// Equality of the six 32-bit words.
bool SHD_fn_bSameKey(const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b);
// Key order: bytes 0-7, 8-15, 16-23, each a signed 64-bit little-endian
// number; negative, 0 or positive.
int SHD_fn_lCompareKeys(const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b);
// The 48 lower-case hexadecimal digits of the key (each field at its own
// width), then a line feed when asked, then a 0: at most 50 bytes.
void SHD_fn_vKeyToText(const SHD_st_ShaderKey& stKey, char* szOut, bool bLineFeed);
// Reads 48 hexadecimal digits (either case); false when one is not a digit.
bool SHD_fn_bTextToKey(const char* szText, SHD_st_ShaderKey* pstKey);
// The table index of a key.
uint32_t SHD_fn_ulHashKey(const SHD_st_ShaderKey& stKey);

// One compiled shader; the slots pointing at it hold its references. Keys
// whose compiled code is identical share one entry.
struct SHD_st_ShaderEntry {
    SHD_st_ShaderKey m_stKey;           // the key its code was first made for
    GDRV_st_ShaderHandle* m_pstHandle;  // vertex or pixel by the key's kind; holds one reference
    void* m_pvCode;                     // byte code kept with the entry (engine heap), usually null
    uint32_t m_ulCodeSize;              // byte size of the shader's function tokens
    uint32_t m_ulCodeCRC;               // CRC-32 of those tokens
    uint32_t m_ulTag;                   // the request's tag
    uint16_t m_uwRefCount;              // slots pointing at the entry
};

// A slot is free while its key's category is 0.
struct SHD_st_CacheSlot {
    SHD_st_ShaderKey m_stKey;
    SHD_st_ShaderEntry* m_pstEntry;  // null: the key is known but has no shader
};

// What a requester asks for: the key and how to compile its shader, from
// source text when given, else from the file at the path. Fields not set
// are 0.
struct SHD_st_ShaderRequest {
    SHD_st_ShaderKey m_stKey;
    GDRV_st_ShaderHandle* m_pstHandle;  // out
    void* m_pvCode;                     // byte code while the request is served (engine heap)
    uint32_t m_ulCodeSize;
    uint32_t m_ulCodeCRC;
    const char* m_szPath;
    const char* m_szSource;
    const char* m_szEntryPoint;
    uint32_t m_ulProfile;          // index in the driver's profile table
    const D3DXMACRO* m_pstMacros;  // ends with a null name; may be null
    uint32_t m_ulTag;
};

// The cache files, by index in SHD_cl_ShaderManager::m_aszFileNames: the
// four files, then their four backups.
enum SHD_en_CacheFile : uint32_t {
    SHD_e_FileList = 0,
    SHD_e_FileMicrocode = 1,
    SHD_e_FileAssociation = 2,
    SHD_e_FileSource = 3,
    SHD_e_FileBackup = 4,  // add to a file's index for its backup
    SHD_e_FileCount = 8,
};
constexpr uint32_t SHD_C_FileNameSize = 40;

class SHD_cl_ShaderManager {
public:
    // Start-up of the cache: file names, header checks and restore, backups,
    // the table, then the key list, association and microcode files.
    void vInit();
    // The slot of the key, or null. The caller has written the world index
    // into the key; a slot whose entry has a handle is a hit.
    SHD_st_CacheSlot* pstFindShader(const SHD_st_ShaderKey* pstKey);
    // The entry whose shader serves the request (kept, shared or compiled
    // and written to the cache files), or null when none can be made: a
    // compile error, a failed creation, or a full table. Writes the current
    // world index into the request's key. A requester that keeps the handle
    // adds its own reference.
    SHD_st_ShaderEntry* pstGetShader(SHD_st_ShaderRequest* pstRequest);
    // Compiles the request and creates its shader, leaving its byte code,
    // size and CRC in the request; true when the compiler reported an error.
    bool bCompileShader(SHD_st_ShaderRequest* pstRequest);
    // Writes the current world index into the key; its entry when that has a
    // shader, else null.
    SHD_st_ShaderEntry* pstFindCompiledShader(SHD_st_ShaderKey* pstKey);
    // Removes every slot of category 1 or 2 whose word 0 is the value.
    void vForgetSetShaders(uint32_t ulValue);
    // Appends the key of every vertex-shader slot whose word 0 is the value.
    void vCollectSetVertexKeys(uint32_t ulValue, BAS_st_Array<SHD_st_ShaderKey>* pstKeys);
    // Removes the key so that every other key stays findable; its entry
    // loses one reference. False when the key is not in the table.
    bool bRemoveKey(const SHD_st_ShaderKey& stKey);
    // Puts the key with the entry into the table unless it is there (an
    // existing slot without an entry takes the entry, without a reference
    // added); the key's slot, or null when the table is full.
    SHD_st_CacheSlot* pstInsertKey(const SHD_st_ShaderKey& stKey, SHD_st_ShaderEntry* pstEntry);
    // Slots in use.
    uint32_t ulKeyCount() const;

    // Cache files (SHD_CacheFiles.cpp).
    // False when the key list exists but cannot be read.
    bool bLoadKeyList();
    void vLoadAssociationFile();
    void vLoadMicrocodeFile();
    // Takes into the table the keys another program on the same shader
    // folder added to the association file since this manager last read or
    // wrote it, so that the next write keeps them (entries without a shader:
    // the other program stored their code). The caller holds the folder's
    // lock over this and the writes that follow.
    void vMergeAssociationFile();
    void vWriteKeyList();
    void vWriteAssociationFile();
    bool bAppendCodeToSDF(const SHD_st_ShaderRequest* pstRequest, const SHD_st_ShaderEntry* pstEntry);
    // Restores the association and microcode files from their backups;
    // false when a step failed.
    bool bRestoreFromBackups();
    void vDeleteAllFiles();
    // The path of a cache file in the shader folder, in a MAX_PATH buffer.
    void vFilePath(uint32_t ulFile, char* szOut) const;
    // The shader folder's lock, around every read and write of the files:
    // another program on the same folder neither reads a file this one is
    // writing nor writes between this one's read and write. Nested holders
    // share the lock; the outermost takes and releases it.
    void vLockFolder();
    void vUnlockFolder();

    const uint8_t* m_pucScratch;  // byte code being taken out of the read buffer
    SHD_st_CacheSlot* m_pstSlots;  // SHD_C_SlotCount slots
    uint8_t* m_pucReadBuffer;      // the file being loaded, whole
    uint32_t m_ulReadCursor;
    uint32_t m_ulReadSize;
    uint64_t m_ullTimeStamp;
    uint8_t* m_pucWriteBuffer;  // SHD_C_WriteBufferSize bytes
    uint32_t m_ulWriteCount;
    uint8_t m_ucWritingDisabled;  // no cache file is written during the run
    uint8_t m_ucWorldIndex;       // current world's index, 0xFF none
    // The microcode file was found cut or holding damaged records this run.
    // Where it cannot be rewritten (a read-only folder) every world's reload
    // finds it so again: it is reported once.
    uint8_t m_ucRepairReported;
    // A cache file could not be written this run (a full disk, a read-only
    // folder): said once, so that a cache that keeps nothing is not silent.
    uint8_t m_ucWriteFailureReported;
    int32_t m_lFolderLock;        // the lock's token while held, -1 when it could not be had
    uint32_t m_ulFolderLockDepth;  // holders of the lock
    // The association file's entries as this manager last read or wrote
    // them: their byte count and a hash. A file whose entries differ was
    // written by another program.
    uint32_t m_ulKnownEntryBytes;
    uint64_t m_ullKnownEntryHash;
    // Where the microcode file ended when this manager last read or appended
    // to it: records past it were stored by another program.
    uint32_t m_ulKnownMicrocodeEnd;
    BAS_st_Array<SHD_st_ShaderKey> m_stWanted;  // entry keys of the current world's trees, sorted
    char m_aszFileNames[SHD_e_FileCount][SHD_C_FileNameSize];
};

// Holds the manager's folder lock for its scope.
class SHD_cl_FolderLock {
public:
    explicit SHD_cl_FolderLock(SHD_cl_ShaderManager* pstManager) : m_pstManager(pstManager) {
        m_pstManager->vLockFolder();
    }
    ~SHD_cl_FolderLock() { m_pstManager->vUnlockFolder(); }
    SHD_cl_FolderLock(const SHD_cl_FolderLock&) = delete;
    SHD_cl_FolderLock& operator=(const SHD_cl_FolderLock&) = delete;

private:
    SHD_cl_ShaderManager* m_pstManager;
};

extern SHD_cl_ShaderManager* SHD_g_pstShaderManager;

// What the cache did during the run, for the program's report: keys in the
// table when the manager was destroyed, shaders compiled, and shaders
// created from stored byte code.
struct SHD_st_CacheCounts {
    uint32_t m_ulKeys;
    uint32_t m_ulCompiled;
    uint32_t m_ulFromFiles;
};
extern SHD_st_CacheCounts SHD_g_stCacheCounts;

// A new manager from the engine heap, started with vInit (the time stamp
// first taken from the performance counter).
SHD_cl_ShaderManager* SHD_fn_pstCreateShaderManager();
// Releases every slot's entry, the table, the wanted list and the buffers,
// and clears the fields; the caller frees the manager.
void SHD_fn_vDestroyShaderManager(SHD_cl_ShaderManager* pstManager);
// Relocation step of the manager at SHD_g_pstShaderManager and what it holds.
void SHD_fn_vRelocateShaderManager();
// The world manager's current world changed: its index among the known
// worlds, or -1. Other worlds' tree shaders lose their device shaders; the
// new world's come back from the microcode file.
void SHD_fn_vSetShaderWorld(int32_t lWorldIndex);

// Cache entries: a zeroed entry from the engine heap; one reference less
// (its contents released and the entry freed at 0); its shader (by the key's
// kind) and byte code released and every field but the count cleared; its
// relocation step (once per compaction: the shader handle by kind and the
// byte code).
SHD_st_ShaderEntry* SHD_fn_pstNewCompiledShader();
void SHD_fn_vReleaseCompiledShader(SHD_st_ShaderEntry* pstEntry);
void SHD_fn_vReleaseShaderEntry(SHD_st_ShaderEntry* pstEntry);
void SHD_fn_vFixUpCompiledShader(SHD_st_ShaderEntry* pstEntry);

// True when the code is a function of the kind (vertex or pixel version
// token first) whose end token lies within its size: what must hold before
// stored byte code reaches the device, which reads until the end token.
bool SHD_fn_bCodeIsComplete(const void* pvCode, uint32_t ulSize, uint8_t ucKind);
