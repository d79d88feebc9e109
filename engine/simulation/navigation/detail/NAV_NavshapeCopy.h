#pragma once
// Navshapes of groups of linked objects: finding an object's element, the
// copy of a navshape for the copies of its anchor objects, and the relocation
// step of a group's list of objects and navshapes.
#include <cstdint>

#include "engine/simulation/navigation/detail/NAV_Navshape.h"

struct OBJ_st_LinkedObjects;

// A navshape with one reference, no element, no network.
NAV_st_Navshape* NAV_fn_poNewNavshape();
// Makes `destination` (a fresh navshape) a copy of `source` for other
// objects: the flags, type mask and tags are copied; each element's anchor is
// looked up in `oldObjects` and the element is appended for the object at the
// same index of `newObjects`, with its states and values. An anchor that is
// not found ends the copy (the elements appended so far stay). A source that
// owns a network gives the destination a new network with the same value; a
// source that refers to another navshape refers to the same one.
void NAV_fn_vCopyNavshape(NAV_st_Navshape* destination, const NAV_st_Navshape* source,
                          OBJ_cl_GameObject* const* oldObjects, OBJ_cl_GameObject* const* newObjects, uint32_t count);
// The first element whose anchor is the object; null when none.
NAV_st_Element* NAV_fn_poFindEntryByKey(const NAV_st_Navshape* navshape, const OBJ_cl_GameObject* object);
// Relocation step of a linked-objects record: its object and navshape
// pointers translated and each navshape's own step run.
void NAV_fn_vRelocateNavshapeList(OBJ_st_LinkedObjects* linked);
