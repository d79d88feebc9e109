#pragma once
// Parameter key tables of particle-system models and their packed form, the
// compact buffer the particle simulation reads.
#include <cstdint>

// One key: four value floats, one float the packing does not use, the key
// time and a flag word (28 bytes, as stored).
struct PAR_st_Key {
    float x, y, z, w;
    float fUnused;
    float t;
    uint32_t ulFlags;
};
static_assert(sizeof(PAR_st_Key) == 28);

struct PAR_st_KeyTable {
    PAR_st_Key* m_pstKeys;   // engine heap, or the shared empty array
    uint8_t m_ucCount;
    uint8_t m_ucCapacity;
    uint8_t m_ucKindA;
    uint8_t m_ucKindB;
};

// What a freed table points to; relocation leaves it alone.
extern PAR_st_Key PAR_g_astEmptyKeys[1];

// Gives the table two keys at times 0.0 and 1.0 (flag words 6 and 10) whose
// first valueCount value floats hold 1.0; the key-storage counter grows by
// 28 bytes per key.
void PAR_fn_vInitKeyTable(PAR_st_KeyTable* table, uint32_t valueCount);
// Frees the keys (not the shared empty array) and leaves an empty table on
// the shared empty array.
void PAR_fn_vFreeKeyTable(PAR_st_KeyTable* table);

constexpr uint32_t PAR_k_PackedSlotCount = 16;

struct PAR_st_PackedSlot {
    uint32_t m_ulCount;
    float* m_pfKeys;   // into the model's packing buffer
};

struct PAR_st_PackedKeySet {
    PAR_st_PackedSlot m_astSlots[PAR_k_PackedSlotCount];
};

void PAR_fn_vShiftPackedSlot(PAR_st_PackedKeySet* set, uint32_t slot, intptr_t displacement);
void PAR_fn_vShiftPackedSlots(PAR_st_PackedKeySet* set, intptr_t displacement);
void PAR_fn_vClearPackedSet(PAR_st_PackedKeySet* set);

// ---- Particle memory counters ----------------------------------------------------
extern uint32_t PAR_g_ulValueRecordCount;   // 24-byte value records
extern uint32_t PAR_g_ulValueRecordBytes;
extern uint32_t PAR_g_ulModelCount;
extern uint32_t PAR_g_ulModelBytes;
extern uint32_t PAR_g_ulKeyBytes;           // 28 per key
// The size a model counts for.
constexpr uint32_t PAR_k_ModelCountedBytes = 1568;
void PAR_fn_vClearCounter(uint32_t* counter);
uint32_t* PAR_fn_pulClearCounter(uint32_t* counter);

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
