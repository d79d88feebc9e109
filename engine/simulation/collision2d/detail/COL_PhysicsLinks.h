#pragma once
// The physics-links record of a world: a loaded, reference-counted record of
// the physics side listing the objects of the world, loaded with the world.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct OBJ_cl_GameObject;

struct COL_st_PhysicsLinks {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucEnabled;
    BAS_st_Array<OBJ_cl_GameObject*> m_stObjects;
};

// An empty record, reference count 0, on the engine heap.
COL_st_PhysicsLinks* COL_fn_pstNewPhysicsLinks();
// Lowers the reference count; at zero frees the list and the record.
void COL_fn_vReleasePhysicsLinks(COL_st_PhysicsLinks* links);
// Enables the record's entries; called for a started world's record and for
// an included one. A null record enables nothing.
void COL_fn_vEnablePhysicsLinks(void* physicsLinks);
// Removes the object from the record (the last entry takes its place).
void COL_fn_vForgetPhysicsLinkObject(COL_st_PhysicsLinks* links, OBJ_cl_GameObject* object);
// Relocation step: header test, then the list block and every object pointer.
void COL_fn_vRelocatePhysicsLinks(COL_st_PhysicsLinks* links);
