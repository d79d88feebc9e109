#pragma once
// The 8-bit world ids stored in game objects, and the two tables that map
// world keys to ids and back.
#include <cstdint>

struct OBJ_cl_GameObject;

// Key of the current world (0xFFFFFFFF when none); the world manager keeps
// it up to date, and new objects take the id of this key.
extern uint32_t OBJ_g_ulCurrentWorldKey;

// Gives the object the id of the key (a new id when the key has none yet) and
// returns it.
uint8_t OBJ_fn_ucGetKeyId(OBJ_cl_GameObject* object, uint32_t worldKey);
bool OBJ_fn_bFindKeySorted(uint32_t key, uint32_t* index);
bool OBJ_fn_bFindIdSorted(uint32_t id, uint32_t* index);
uint32_t* OBJ_fn_pFindOrAddKeyValue(uint32_t id);
// Relocation step of the two tables' data.
void OBJ_fn_vRelocateWorldIdTables();
