#pragma once
// The game-object record loader (resource type 0x1C2F) and the module's other
// record types.
//
// A record is a data stream of little-endian fields and a key list, read in
// one fixed order that the identity flags govern. An object whose record
// names a template that is loaded already becomes an instance of it: it reads
// none of the sections the template supplies and skips exactly their bytes
// and keys. The record is checked whole before anything is built, so a record
// cut short gives null (with a message) and leaves nothing behind.
#include <cstdint>

struct LOA_st_LoadContext;  // the loader's, for the handlers declared here
struct OBJ_cl_GameObject;

constexpr uint16_t OBJ_k_GameObjectType = 0x1C2F;
constexpr uint16_t OBJ_k_EmptyRecordType = 0xDE2;
constexpr uint16_t OBJ_k_KeyedItemListType = 0xDF4;
constexpr uint32_t OBJ_k_NoKey = 0xFFFFFFFFu;
constexpr uint32_t OBJ_k_AbsentKey = 0xFFFFFFFEu;   // -2: none, where the record allows it
// Identity bits an instance keeps of its record's flags.
constexpr uint32_t OBJ_k_InstanceIdentityMask = 0xE2805207u;

// Loader of type 0x1C2F: (entry index, world being built or 0). The new
// object, or null when the record is empty, excluded by the load mask, a
// light-only record of an object that is no light, cut short, or when its
// light cannot be read.
void* OBJ_fn_pLoadGameObjectRecord(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Completion of the world-side link request (argument: the object): the
// keyed item list delivered into the object's collision pair selects its
// default entry.
void OBJ_fn_vOnWorldSideRecord(uintptr_t ulObject, uintptr_t, uintptr_t, uintptr_t);
// Loader of type 0xDE2: such records make nothing.
void* OBJ_fn_pLoadNothing(int32_t lEntry, const LOA_st_LoadContext& roContext);

// A record is skipped when the world manager's object load mask
// (OBJ_st_WorldServices) has no bit outside the record's exclusion mask.
