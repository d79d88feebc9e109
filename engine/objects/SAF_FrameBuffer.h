#pragma once
// The safe-data snapshot: what the drawing threads read of the frame's worlds
// and objects, copied once per frame so that drawing never reads a record
// while the frame's tasks change it.
//
// The snapshot is one block; each world or object that was copied keeps an
// entry word whose low 20 bits are the byte offset of its entry in the block
// (-1: no entry). Offsets, not addresses, so the block can grow. A thread
// reads the snapshot only while it is marked as a reader; every other thread
// reads the live records.
#include <cstddef>
#include <cstdint>

#include "engine/geometry/GEO_Shapes.h"
#include "engine/math/MATH.h"

struct OBJ_cl_GameObject;

constexpr uint32_t SAF_k_EntryOffsetMask = 0x000FFFFFu;
constexpr uint32_t SAF_k_NoEntry = 0xFFFFFFFFu;

// Per-thread safe-data modes.
constexpr int8_t SAF_k_ModeLive = 0;      // reads the live records
constexpr int8_t SAF_k_ModeStore = -1;    // the thread that stores the snapshot
constexpr int8_t SAF_k_ModeReader = 1;    // reads the snapshot

// An object's entry: one word, then the object's matrix (entry address + 4),
// its world box and a distance word that the world side writes.
struct SAF_st_ObjectEntry {
    uint32_t ulWord;
    MATH_st_Matrix stMatrix;
    GEO_st_Box stBox;
    uint32_t ulDistance;
};
static_assert(offsetof(SAF_st_ObjectEntry, stMatrix) == 4, "the matrix follows the entry's first word");

struct SAF_st_FrameBuffer {
    uint8_t* m_pucBase;     // engine heap; null before the first entry
    uint32_t m_ulUsed;      // bytes in use
    uint32_t m_ulCapacity;  // bytes allocated, at most the 20-bit offset range
};
extern SAF_st_FrameBuffer SAF_g_stFrameBuffer;

void SAF_fn_vSetThreadMode(int8_t mode);
int8_t SAF_fn_cGetThreadMode();
inline bool SAF_fn_bIsReaderThread() { return SAF_fn_cGetThreadMode() > 0; }

// Base + the low 20 bits of the entry word; null for -1, before any snapshot,
// or when the entry would not lie inside the snapshot.
void* SAF_fn_pGetEntry(uint32_t entryWord, uint32_t entrySize);
// The object's entry in the snapshot, or null when it has none.
SAF_st_ObjectEntry* SAF_fn_pstGetObjectEntry(const OBJ_cl_GameObject* object);

// Empties the snapshot for a new frame (the block is kept). The objects'
// entry words are left: each store gives its object a new one.
void SAF_fn_vReset();
// Appends the object's entry (its matrix, or the identity at its position,
// or at the origin without a transform; its world box when it has one) and
// gives the object the entry word. False, with a message, when the 20-bit
// offset range is full.
bool SAF_fn_bStoreObjectEntry(OBJ_cl_GameObject* object);
// Frees the block; every entry word becomes meaningless until the next store.
void SAF_fn_vCloseFrameBuffer();
// The address of the object's entry in the snapshot (base + the low 20 bits
// of its entry word); null when it has none.
inline void* OBJ_fn_pGetSafeDataEntry(const OBJ_cl_GameObject* object) { return SAF_fn_pstGetObjectEntry(object); }
