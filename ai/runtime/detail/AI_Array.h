#pragma once
// AI arrays and their handles: growable arrays of numbers, texts, object
// references, vectors or records that AI code reaches through a 32-bit
// handle naming one of the 5000 slots of the handle table. A released handle
// is recognised and names no array until its slot is used again.
//
// Elements of 4 bytes or less are values; a reference or text element is a
// pointer word (AI_Engine.h). Text elements (types 0x0B and 0x22) own their
// texts in the temporary string pool. The element operations refuse an
// index beyond the count with a message; appending at the count is allowed.
#include <cstdint>

#include "ai/runtime/detail/AI_Engine.h"

using AI_Handle = uint32_t;

constexpr uint32_t AI_k_HandleSlots = 5000;
constexpr AI_Handle AI_k_NoHandle = 0xFFFFFFFFu;
constexpr uint8_t AI_k_ArrayText = 0x0B;
constexpr uint8_t AI_k_ArrayWideText = 0x22;
constexpr uint8_t AI_k_ArrayRecord = 0x23;

struct AI_st_Array {
    int32_t m_lCapacity;
    int32_t m_lCount;
    uint16_t m_uwElementSize;
    uint8_t m_ucPersistence;
    uint8_t m_ucType;
    AI_Word m_ulDescriptor;   // type 0x23: pointer word of a record descriptor (16-bit count first)
    uint8_t* m_pucData;
};

struct AI_st_HandleTable {
    // A live slot holds its array; a free slot holds (next free slot * 2) + 1.
    uintptr_t m_aulSlots[AI_k_HandleSlots];
    int32_t m_lFreeHead;      // -1 when empty
    int32_t m_lUsedCount;     // slots ever used (high-water mark)
};

// Created by the runtime's start (null before it and after shutdown).
extern AI_st_HandleTable* AI_g_pstHandleTable;

AI_st_HandleTable* AI_fn_pNewHandleTable();
// Releases every array (level 0) and frees the global table.
void AI_fn_vFreeHandleTable();
// -1 (AI_k_NoHandle) when all 5000 slots are live.
AI_Handle AI_fn_hAllocObjectHandle(uint16_t uwElementSize, int32_t lCapacity, uint8_t ucType, AI_Word ulDescriptor,
                                   AI_Word ulValue);
AI_st_Array* AI_fn_pObjectFromHandle(AI_Handle hHandle);
int32_t AI_fn_lSlotFromHandle(const AI_st_HandleTable* pstTable, AI_Handle hHandle);
AI_Handle AI_fn_hHandleFromSlot(uint32_t ulSlot);
bool AI_fn_bReleaseHandle(AI_Handle hHandle);
// Releases every live array whose persistence byte + level is below 4.
void AI_fn_vReleaseHandlesForLevel(AI_st_HandleTable* pstTable, uint32_t ulLevel);
void AI_fn_vRelocateHandleTable(AI_st_HandleTable* pstTable);

// ulValue is the descriptor word's value for types 0xFE and 0xFF; the
// descriptor argument is used otherwise.
AI_st_Array* AI_fn_pNewArray(uint16_t uwElementSize, int32_t lCapacity, uint8_t ucType, AI_Word ulDescriptor,
                             AI_Word ulValue);
void AI_fn_vDeleteArray(AI_st_Array* pstArray);
void AI_fn_vArrayClear(AI_st_Array* pstArray);
void AI_fn_vArrayReserve(AI_st_Array* pstArray, int32_t lCount);
// The value of an element: the element itself for 4 bytes or less (a
// pointer word to the text for text arrays), a pointer word to the element's
// bytes for larger elements.
void AI_fn_vArraySetAt(AI_st_Array* pstArray, int32_t lIndex, AI_Word ulValue);
AI_Word AI_fn_ulArrayGetAt(AI_st_Array* pstArray, int32_t lIndex);
AI_Word AI_fn_ulArrayPop(AI_st_Array* pstArray);
void AI_fn_vArrayInsertAt(AI_st_Array* pstArray, int32_t lIndex, AI_Word ulValue);
void AI_fn_vArrayRemoveAt(AI_st_Array* pstArray, int32_t lIndex, bool bKeepOrder);
int32_t AI_fn_lArrayFindNext(const AI_st_Array* pstArray, int32_t lStart, AI_Word ulValue);
uint8_t* AI_fn_pArrayElement(AI_st_Array* pstArray, int32_t lIndex);
void AI_fn_vRelocateArray(AI_st_Array* pstArray);
