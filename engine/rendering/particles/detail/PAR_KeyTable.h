#pragma once
// Parameter key tables of particle-system models (the stored, editable form
// of one curve), their packed form that the particle simulation reads, and
// the memory counters of the particle code.
#include <atomic>
#include <cstdint>

class ByteReader;

// One key: four value floats, one float carried along, the key time and a
// flag word (28 bytes, the same in memory and in the stored form). Flag bit
// 0: the cubic evaluation goes linear towards this key; bit 2 on the first
// key: nothing may be placed at or before it; bit 3 on the last key: nothing
// at or after it; bits 16 to 19 of the axis table's first key: the
// orientation kind.
struct PAR_st_Key {
    float x, y, z, w;
    float fUnused;
    float t;
    uint32_t ulFlags;
};
static_assert(sizeof(PAR_st_Key) == 28);

struct PAR_st_KeyTable {
    PAR_st_Key* m_pstKeys;   // engine heap, the shared default table, or null
    uint8_t m_ucCount;
    uint8_t m_ucCapacity;
    uint8_t m_ucKind;
    uint8_t m_ucInterpolation;
};

// The two keys {0, 0, 0, 0; time 0; flags 6} and {0, 0, 0, 0; time 1; flags
// 10}. A table pointing here owns no block: freeing it only clears the
// pointer, and relocation leaves it alone.
extern PAR_st_Key PAR_k_DefaultKeyTable[2];

// A zeroed array of two keys, capacity 2, count 0; the interpolation kind is
// 2 for kind 3, 1 for kinds 4 and 5, 3 otherwise.
void PAR_fn_vInitKeyTable(PAR_st_KeyTable* table, uint8_t kind);
// Two keys at times 0 and 1 (flags 6 and 10) holding the value (x, y, z, w),
// count 2, on a table that holds its initial array.
void PAR_fn_vSetDefaultKeys(PAR_st_KeyTable* table, float x, float y, float z, float w);
// Frees the keys unless null or the shared default table; pointer null,
// count and capacity 0.
void PAR_fn_vFreeKeyTable(PAR_st_KeyTable* table);
void PAR_fn_vResetKeyTable(PAR_st_KeyTable* table);
PAR_st_KeyTable* PAR_fn_pstNewKeyTable(uint8_t kind);
void PAR_fn_vDeleteKeyTable(PAR_st_KeyTable* table);
void PAR_fn_vRelocateKeyTable(PAR_st_KeyTable* table);

// Reads the stored form (count, kind, interpolation words, then count keys).
// False, the table left empty, when the data is cut short. Two keys equal to
// the shared default table share it.
bool PAR_fn_vLoadKeyTable(PAR_st_KeyTable* table, ByteReader& data);
// Advances past a stored table; false when it is cut short.
bool PAR_fn_vSkipKeyTable(ByteReader& data);

// Linear evaluation of value component 0: 0 without keys, the only key's
// value for one, the end values outside the keys' times.
float PAR_fn_fEvaluateKeyTable(const PAR_st_KeyTable* table, float t);
// Cubic evaluation of one value component, going linear towards keys with
// flag bit 0.
float PAR_fn_fEvaluateKeyTableCubic(const PAR_st_KeyTable* table, uint32_t component, float t);
// Value or time of key i, i clamped to the keys; 0 for an empty table.
float PAR_fn_fKeyValue(const PAR_st_KeyTable* table, int32_t i, uint32_t component);
float PAR_fn_fKeyTime(const PAR_st_KeyTable* table, int32_t i);

// ---- Editing (the tools' side) ------------------------------------------------------
int32_t PAR_fn_lFindKey(const PAR_st_KeyTable* table, const PAR_st_Key* key);
void PAR_fn_vRemoveKey(PAR_st_KeyTable* table, const PAR_st_Key* key);
void PAR_fn_vSortKeys(PAR_st_KeyTable* table);
bool PAR_fn_bMayPlaceKey(const PAR_st_KeyTable* table, float t);
// t kept inside (first time + 0.0001, last time - 0.0001), the lower bound first.
float PAR_fn_fClampKeyTime(const PAR_st_KeyTable* table, float t);
PAR_st_Key* PAR_fn_pstNewKey();
PAR_st_Key* PAR_fn_pstCopyKey(const PAR_st_Key* key);
void PAR_fn_vDeleteKey(PAR_st_Key* key);
void PAR_fn_vCopyKey(const PAR_st_Key* from, PAR_st_Key* to);
void PAR_fn_vSetKey(PAR_st_Key* key, uint32_t flags, float t, float x, float y, float z);
bool PAR_fn_bReadKey(ByteReader& data, PAR_st_Key* out);
bool PAR_fn_bSkipKey(ByteReader& data);
void PAR_fn_vDefaultRange(float* low, float* high);

// ---- Packed curves ------------------------------------------------------------------
constexpr uint32_t PAR_k_PackedSlotCount = 16;

// A compiled curve: its key count and its keys in the model's curve block.
struct PAR_st_PackedSlot {
    uint32_t m_ulCount;
    float* m_pfKeys;
};

void PAR_fn_vShiftPackedSlot(PAR_st_PackedSlot* curves, uint32_t slot, intptr_t displacement);
void PAR_fn_vShiftPackedSlots(PAR_st_PackedSlot* curves, intptr_t displacement);
void PAR_fn_vClearPackedSet(PAR_st_PackedSlot* curves);

// ---- Particle memory counters ---------------------------------------------------------
// Read by no behaviour; atomic because particle systems are made and freed on
// several frame threads.
extern std::atomic<uint32_t> PAR_g_ulValueRecordCount;   // 24-byte value records
extern std::atomic<uint32_t> PAR_g_ulValueRecordBytes;
extern std::atomic<uint32_t> PAR_g_ulModelCount;
extern std::atomic<uint32_t> PAR_g_ulModelBytes;
extern std::atomic<uint32_t> PAR_g_ulKeyBytes;           // 28 per key
extern std::atomic<uint32_t> PAR_g_ulInstanceCount;
extern std::atomic<uint32_t> PAR_g_ulInstanceBytes;
extern std::atomic<uint32_t> PAR_g_ulSlotArrayCount;
extern std::atomic<uint32_t> PAR_g_ulSlotArrayBytes;
// The size a model counts for.
constexpr uint32_t PAR_k_ModelCountedBytes = 1568;
void PAR_fn_vClearCounter(std::atomic<uint32_t>* counter);
std::atomic<uint32_t>* PAR_fn_pulClearCounter(std::atomic<uint32_t>* counter);

// 24-byte value records (six 32-bit words).
struct PAR_st_ValueRecord {
    float af[6];
};
// Zeroed, counted.
PAR_st_ValueRecord* PAR_fn_pstNewValueRecord();
// Null does nothing.
void PAR_fn_vFreeValueRecord(PAR_st_ValueRecord* record);
void PAR_fn_vClearValueRecord(PAR_st_ValueRecord* record);

// Allocation helpers of the model code (the engine heap takes its own lock).
void* PAR_fn_pvAlloc(uint32_t size);
void PAR_fn_vFree(void* p);
// Reallocates when given a pointer, allocates otherwise.
void* PAR_fn_pvRealloc(void* p, uint32_t size);
