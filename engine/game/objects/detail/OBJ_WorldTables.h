#pragma once
// The identity word cached in the current world's activation and visibility
// tables ({object, identity} pairs).
#include <cstdint>

#include "engine/game/objects/detail/OBJ_GameObject.h"

struct WOR_cl_World;

// The current world (OBJ_st_WorldServices), or null.
WOR_cl_World* OBJ_fn_poGetCurrentWorld();

// Write the cached identity of the entry at the index of the current world's
// visible or active table; nothing without a current world or past the table.
void OBJ_fn_vSetVisibleTableIdentity(uint32_t index, OBJ_fl_Identity identity);
void OBJ_fn_vSetActiveTableIdentity(uint32_t index, OBJ_fl_Identity identity);
// After an identity change: the object's entries in the current world's
// active and visible tables (when it is in them) cache its new identity.
void OBJ_fn_vFollowIdentityInWorldTables(OBJ_cl_GameObject* object);
