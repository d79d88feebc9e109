#pragma once
// Collision models: loaded, reference-counted records holding a table of
// entries, one of which is the default.
#include <cstdint>

struct PHY_st_DynamicsModel;

struct COL_st_CollisionModel {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwEntryCount;
    uint16_t m_uwDefaultIndex;
    uint16_t m_uwSecondCount;   // a keyed item list's second count, as read; unused
    void** m_ppvEntries;   // m_uwEntryCount entry pointers, engine heap
    // The dynamics model the physics side provides for the model; null when
    // the model has none. Not owned here.
    PHY_st_DynamicsModel* m_pstDynamicsModel;
};

// A model of n null entries (reference count 0), on the engine heap.
COL_st_CollisionModel* COL_fn_pstNewCollisionModel(uint16_t uwEntryCount);
// Lowers the reference count; at 0 frees the entry table and the model.
void COL_fn_vReleaseCollisionModel(COL_st_CollisionModel* pstModel);
void COL_fn_vRelocateCollisionModel(COL_st_CollisionModel* pstModel);
