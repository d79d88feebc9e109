#pragma once
// Slot records: reference-counted records loaded with a world, each listing
// game objects; a world keeps them by their index (512 slots) and shares them
// with the worlds it includes.
#include <cstdint>

struct OBJ_cl_GameObject;

struct WOR_st_SlotRecord {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwIndex;          // the world slot the record belongs in
    uint16_t m_uwObjectCount;    // length of the object list
    uint16_t m_uwReserved;
    OBJ_cl_GameObject* m_apoObjects[1];   // m_uwObjectCount entries, each holding a reference
};

// A record for n objects (null entries), reference count 0, on the engine heap.
WOR_st_SlotRecord* WOR_fn_pstNewSlotRecord(uint16_t index, uint16_t objectCount);
// Lowers the reference count. At zero the record's address is forgotten by
// the loader, every object of its list released and the record freed; above
// zero the list drops the entries of objects that are gone (null).
void WOR_fn_vReleaseSlotRecord(void* record);
// Relocation step: header test, then every object pointer of the list.
void WOR_fn_vRelocateSlotRecord(void* record);
