#pragma once
// Pools of fixed-size elements handed out by index, with a free list
// threaded through the free elements (each holds the index of the next free
// one in its first 32-bit word; the last holds the pool's size). The pool
// grows by adding blocks, so an element never moves while the pool lives:
// records may point into it. Its capacity is 16-bit: it stops at 65,535
// elements. The free list is sorted again whenever a give-back leaves a
// multiple of 50 elements in use, so that takes go back to the low indices.
//
// The sound handle table is one such pool of 4-byte entries; the game sound
// interface makes its id-slot and event-record pools the same way.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

class ByteReader;

struct SND_st_PoolBlock {
    uint8_t* m_pucData;  // m_ulCount elements
    uint32_t m_ulFirst;  // index of its first element
    uint32_t m_ulCount;
};

struct SND_st_HandlePool {
    BAS_st_Array<SND_st_PoolBlock> m_stBlocks;  // in index order
    uint32_t m_ulElementSize;                   // 4 or more
    uint16_t m_uwCapacity;                      // elements the blocks have room for
    uint16_t m_uwSize;                          // elements in use or on the free list
    uint32_t m_ulFreeHead;                      // first free element; the size when none
    uint32_t m_ulInUse;                         // elements handed out
    uint32_t m_ulHighWater;                     // largest in-use count seen
    uint8_t m_ucSorted;                         // the free list is in ascending order
};

constexpr uint32_t SND_k_PoolMaxElements = 0xFFFF;
constexpr uint32_t SND_k_NoHandle = 0xFFFFFFFFu;
// A give-back that leaves a multiple of this in use sorts an unsorted free list.
constexpr uint32_t SND_k_PoolSortPeriod = 50;

// ---- Any pool --------------------------------------------------------------------------------
// Empty, its free list sorted; ulElementSize below 4 is taken as 4.
void SND_fn_vInitPool(SND_st_HandlePool* pstPool, uint32_t ulElementSize);
// Frees every block and clears the counts (the element size stays).
void SND_fn_vFreePool(SND_st_HandlePool* pstPool);
// Capacity n rounded up to a multiple of 4 (at most 65,535), keeping every
// element: growing adds a block; shrinking drops only whole blocks past the
// elements in use; 0 frees the pool.
void SND_fn_vSetPoolCapacity(SND_st_HandlePool* pstPool, uint32_t n);
// When n exceeds the capacity: the capacity doubled (n when it was 0) until
// it reaches n.
void SND_fn_vReservePool(SND_st_HandlePool* pstPool, uint32_t n);
// The first free element, else a new one at the end (the capacity doubled
// when full); in use + 1, the high-water mark follows. SND_k_NoHandle, with
// a message and nothing changed, when 65,535 elements are in use.
uint32_t SND_fn_ulPoolTake(SND_st_HandlePool* pstPool);
// A new element at the end, neither free nor counted in use; null when full.
void* SND_fn_pPoolAppend(SND_st_HandlePool* pstPool);
// The element of an index; null at or past the size.
void* SND_fn_pPoolElement(const SND_st_HandlePool* pstPool, uint32_t ulIndex);
// The index of an element's address; SND_k_NoHandle for an address that is
// not the start of one of the pool's elements.
uint32_t SND_fn_ulPoolIndexOf(const SND_st_HandlePool* pstPool, const void* pvElement);
// The element goes to the front of the free list; the list stays marked
// sorted only when it was and the index is below the old head; in use - 1;
// an unsorted list is sorted when a multiple of 50 stay in use. An address
// that is not an element is refused with a message.
void SND_fn_vPoolGiveBack(SND_st_HandlePool* pstPool, void* pvElement);
// The free list in ascending order, marked sorted.
void SND_fn_vSortPoolFreeList(SND_st_HandlePool* pstPool);
// Relocation step: the block table and every block.
void SND_fn_vRelocatePool(SND_st_HandlePool* pstPool);

// ---- The sound handle table (4-byte entries; a handle is an entry's index) -------------------
extern SND_st_HandlePool SND_g_stHandleTable;

// The table's capacity (SND_fn_vSetPoolCapacity).
void SND_fn_vReserveArray4c(uint32_t n);
// The table's capacity by doubling (SND_fn_vReservePool).
void SND_fn_vReserveHandles(uint32_t n);
uint32_t SND_fn_ulTakeHandle();
// The taken entry's address; null when the table is full.
uint32_t* SND_fn_pTakeHandleEntry();
// The same, the entry set to 0xFFFFFFFF.
uint32_t* SND_fn_pNewHandleEntry();
void SND_fn_vGiveBackHandle(uint32_t* pulEntry);
// Sets the entry to 0xFFFFFFFF, then gives it back.
void SND_fn_vClearAndGiveBackHandle(uint32_t* pulEntry);
// Handles handed out.
uint32_t SND_fn_ulHandleCount();
uint32_t* SND_fn_pHandleEntry(uint32_t ulIndex);
inline uint32_t SND_fn_ulHandleEntry(const uint32_t* pulEntry) { return *pulEntry; }
uint32_t* SND_fn_pAppendHandleEntry();
// A 20-byte stream record: a 32-bit word into *pulOut, then 16 bytes skipped;
// false when the record does not fit.
bool SND_fn_bReadHandleRecord(ByteReader* pstStream, uint32_t* pulOut);
