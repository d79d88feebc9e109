#pragma once
// The world-masked object lists a world holds, one reference each: released
// with the world, brought in line with the world mask by its restart and
// relocated with it.
#include <cstdint>

struct WOR_cl_World;
struct OBJ_st_MaskedObjectList;

// The world takes a reference on the list (once per list).
void WOR_fn_vAddMaskedObjectList(WOR_cl_World* world, OBJ_st_MaskedObjectList* list);
// Drops the world's reference on each list and frees the world's array.
void WOR_fn_vReleaseMaskedObjectLists(WOR_cl_World* world);
// Each list loads and releases its objects as the world mask now asks.
void WOR_fn_vUpdateMaskedObjectLists(WOR_cl_World* world);
// Relocation step of the world's array and of each list in it.
void WOR_fn_vRelocateMaskedObjectLists(WOR_cl_World* world);
