#pragma once
// AI variables: the descriptors that lay out a model's global and instance
// variable blocks (positions, sizes, initial values, references, persistence)
// and the per-instance override tables of initial values.
//
// A variable that holds resource references keeps each reference as a
// pointer-sized word (its value block holds size / 4 of them); inside a
// variable block the references are written pointer-sized from the
// variable's offset, never beyond the block.
#include <cstdint>

class ByteReader;

constexpr uint16_t AI_k_VarInitial = 0x1;
constexpr uint16_t AI_k_VarOverridable = 0x2;
constexpr uint16_t AI_k_VarEmbedded = 0x40;
constexpr uint16_t AI_k_VarReferences = 0x80;
constexpr uint16_t AI_k_VarWorldRecord = 0x100;
constexpr uint16_t AI_k_VarDataSize = 0x200;  // override entries: a 16-bit data size follows
constexpr uint16_t AI_k_VarPoolString = 0x2000;
constexpr uint32_t AI_k_MaxOverrides = 512;
constexpr uint16_t AI_k_NoVariable = 0xFFFF;

// Counted resource types: references on these add to the record's count.
constexpr uint16_t AI_k_ResCurve = 3762;
constexpr uint16_t AI_k_ResMaterial = 13364;
constexpr uint16_t AI_k_ResPostProcess = 16880;
constexpr uint16_t AI_k_ResSequence = 19633;
constexpr uint16_t AI_k_ResSoundMix = 19896;
constexpr uint16_t AI_k_ResSoundBank = 19915;
constexpr uint16_t AI_k_ResSoundRecord = 20179;
constexpr uint16_t AI_k_ResModel = 1312;
constexpr uint16_t AI_k_ResInstanceData = 1334;
constexpr uint16_t AI_k_ResGameObject = 7215;
constexpr uint16_t AI_k_ResXmlDocument = 25004;

struct AI_st_VarEntry {
    uint32_t m_ulId;
    uint32_t m_ulSize;      // bytes
    uint32_t m_ulOffset;    // in the block
    uint16_t m_uwFlags;
    uint16_t m_uwLayout;    // flag 0x40: bits 0-5 base-model steps, bits 6-15 linked-model index
    uintptr_t m_ulValue;    // size <= 4: the value (or a record address); else address of a block of size bytes
};

struct AI_st_VarDescriptor {
    uint32_t m_ulCount;
    uint32_t m_ulCapacity;
    uint32_t m_ulLastFound;
    AI_st_VarEntry* m_pstEntries;   // in the same allocation, after the header
};

struct AI_st_OverrideEntry {
    uint16_t m_uwVariable;   // index in the model's instance descriptor
    uint16_t m_uwFlags;      // as read; 0x80 marks references
    uintptr_t m_ulValue;     // as in AI_st_VarEntry
};

struct AI_st_OverrideTable {
    uint32_t m_ulCount;
    uint32_t m_ulCapacity;
    AI_st_OverrideEntry* m_pstEntries;   // engine heap, grows when an entry is appended
};

// Keys of a record's key list, taken in order. A list that runs out marks the
// cursor failed (the record is damaged).
struct AI_st_KeyCursor {
    ByteReader* m_pReader;
    uint32_t next();
    bool ok() const;
};

inline uint8_t AI_fn_ucPersistence(uint16_t uwFlags) { return static_cast<uint8_t>(uwFlags >> 14); }
inline uint32_t AI_fn_ulReferenceCount(uint32_t ulSize) { return ulSize <= 4 ? 1 : ulSize / 4; }

// Reads a descriptor (null, with a message, when the data is damaged or an
// entry does not fit in a block of ulBlockSize bytes). pvWorld is the load
// context (the current world's attached record for flag 0x100 comes from
// ulWorldRecordKey).
AI_st_VarDescriptor* AI_fn_pReadVariableDescriptor(ByteReader& data, AI_st_KeyCursor& keys, uint32_t ulBlockSize,
                                                   uint32_t ulWorldRecordKey);
void AI_fn_vDeleteVariableDescriptor(AI_st_VarDescriptor* pstDescriptor);
// Index of a variable by id (search from after the last found one, then
// wrapping); AI_k_NoVariable when absent.
uint16_t AI_fn_uwFindVariable(AI_st_VarDescriptor* pstDescriptor, uint32_t ulId);
void AI_fn_vResetVariableBlock(const AI_st_VarDescriptor* pstDescriptor, uint8_t* pucBlock, uint32_t ulBlockSize,
                               uint32_t ulLevel);

AI_st_OverrideTable* AI_fn_pReadOverrideTable(ByteReader& data, AI_st_KeyCursor& keys,
                                              AI_st_VarDescriptor* pstDescriptor, uintptr_t ulWorld);
void AI_fn_vApplyOverrides(const AI_st_OverrideTable* pstTable, uint32_t ulLevel,
                           const AI_st_VarDescriptor* pstDescriptor, uint8_t* pucBlock, uint32_t ulBlockSize);
AI_st_OverrideEntry* AI_fn_pGetOverride(AI_st_OverrideTable* pstTable, uint16_t uwVariable,
                                        const AI_st_VarDescriptor* pstDescriptor);
AI_st_OverrideTable* AI_fn_pNewOverrideTable(uint32_t ulCapacity);
AI_st_OverrideTable* AI_fn_pDuplicateOverrideTable(const AI_st_OverrideTable* pstTable,
                                                   const AI_st_VarDescriptor* pstDescriptor);
void AI_fn_vDeleteOverrideTable(AI_st_OverrideTable* pstTable, const AI_st_VarDescriptor* pstDescriptor);

// Check mode of the readers: nothing is requested (references read as null).
bool AI_fn_bDryRead();
void AI_fn_vSetDryRead(bool bDry);

// Resource type of a loaded record: 0 for null or an address that is not a
// loaded record, 0xFFFF when its type has no registration.
uint16_t AI_fn_uwResourceType(const void* pvRecord);
void AI_fn_vAddResourceRef(void* pvRecord);
void AI_fn_vReleaseResourceRef(void* pvRecord);

// Relocation steps: value blocks and held references are translated.
void AI_fn_vRelocateVariableDescriptor(AI_st_VarDescriptor* pstDescriptor);
void AI_fn_vRelocateVariableBlock(const AI_st_VarDescriptor* pstDescriptor, uint8_t* pucBlock, uint32_t ulBlockSize);
void AI_fn_vRelocateOverrideTable(AI_st_OverrideTable* pstTable, const AI_st_VarDescriptor* pstDescriptor);
