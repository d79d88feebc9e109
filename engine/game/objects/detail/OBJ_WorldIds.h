#pragma once
// The 8-bit world ids stored in game objects, and the two tables that map
// world keys to ids and back.
#include <cstdint>

struct OBJ_cl_GameObject;
struct OBJ_st_KeyValueTable;

// Key of the current world (0xFFFFFFFF when none); the world manager keeps
// it up to date, and new objects take the id of this key.
extern uint32_t OBJ_g_ulCurrentWorldKey;

// Gives the object the id of the key (a new id when the key has none yet) and
// returns it.
uint8_t OBJ_fn_ucGetKeyId(OBJ_cl_GameObject* object, uint32_t worldKey);
bool OBJ_fn_bFindKeySorted(uint32_t key, uint32_t* index);
bool OBJ_fn_bFindIdSorted(uint32_t id, uint32_t* index);
uint32_t* OBJ_fn_pFindOrAddKeyValue(uint32_t id);
// One key table ({key, value} entries, OBJ_GameObject.h). Find: a binary
// search when the table is sorted (the index is then the insertion point of
// a missing key), else a linear one. Every append clears the sorted flag;
// the sort sets it.
bool OBJ_fn_bFindKeyValue(const OBJ_st_KeyValueTable* pstTable, uint32_t key, uint32_t* index);
void OBJ_fn_vSortKeyTable(OBJ_st_KeyValueTable* pstTable);
// Room for n entries, n rounded up to even: 0 releases the table; a capacity
// below the count is refused (nothing changes).
void OBJ_fn_vReserveKeyTable(OBJ_st_KeyValueTable* pstTable, uint32_t n);
// Frees the entries; count and capacity 0.
void OBJ_fn_vReleaseKeyTable(OBJ_st_KeyValueTable* pstTable);
// Relocation step of the two tables' data.
void OBJ_fn_vRelocateWorldIdTables();
