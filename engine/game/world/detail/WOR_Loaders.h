#pragma once
// Loaders of a world's bigfile records (the world record, its object list,
// navshape list and settings block), their loader callbacks, and the world
// start that prepares a loaded world when it becomes the current one.
//
// The loaders run on the thread that runs the loader step; the world start
// runs on the main thread between frames.
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

struct WOR_cl_World;
struct OBJ_cl_GameObject;

// Record types of a world.
constexpr uint16_t WOR_k_WorldType = 0x5DF2;
constexpr uint16_t WOR_k_ObjectListType = 0x1DEC;
constexpr uint16_t WOR_k_NavshapeListType = 0x5C2C;
constexpr uint16_t WOR_k_SettingsBlockType = 0x5DE3;
// The game-object record type: the only entries of an object list that load.
constexpr uint16_t WOR_k_GameObjectType = 0x1C2F;

// World-record bits.
constexpr uint16_t WOR_k_RecordLeftOut = 0x8000;       // recordFlags: not in the loaded-world set
constexpr uint16_t WOR_k_RecordSlotCountMask = 0x7FFF;
constexpr uint16_t WOR_k_VersionMask = 0x00FF;
constexpr uint16_t WOR_k_HasPhysicsKey = 0x8000;
constexpr uint16_t WOR_k_SkipsKey = 0x4000;
constexpr uint16_t WOR_k_HasFloats = 0x2000;
constexpr uint16_t WOR_k_HasFirstSubWorld = 0x0400;
constexpr uint16_t WOR_k_HasEnvironmentObject = 0x0200;

// A settings block of this size or less has no version and no floats.
constexpr uint32_t WOR_k_SettingsVersionlessSize = 174;
constexpr uint32_t WOR_k_SettingsPairCount = 8;

// Default game object of a world: the first key the bigfile holds.
constexpr uint32_t WOR_k_DefaultObjectKey = 0xD6201E97u;
constexpr uint32_t WOR_k_FallbackDefaultObjectKey = 0x7C00158Du;
// The world key that starts without the screen fade.
constexpr uint32_t WOR_k_NoFadeWorldKey = 0x8F00AFFFu;

// Registers the world-record loaders and reserves the two global request
// key lists for 64 keys each.
void WOR_fn_vRegisterWorldLoaders();

// Loader of type 0x5DF2: the new world (user value: its kind), or null for
// an empty or refused record.
void* WOR_fn_pLoadWorld(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Loader of type 0x1DEC (user value: the world): the world's object table.
void* WOR_fn_pLoadObjectList(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Loader of type 0x5C2C (user value: the world): the world's navshape table.
void* WOR_fn_pLoadNavshapeList(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Loader of type 0x5DE3 (user value: the world): the world.
void* WOR_fn_pLoadSettingsBlock(int32_t lEntry, const LOA_st_LoadContext& roContext);

// Loader callback once the world's slot records are in: moves each record to
// the slot of its own index and releases those whose index is out of range.
// (argument 0: the world)
void WOR_fn_vOnSlotRecordsLoaded(uintptr_t ulWorld, uintptr_t, uintptr_t, uintptr_t);
// Loader callback of one game object of an object list: copies the object's
// identity word into the slot's second word (0 when the object is null).
// (argument 0: the slot, a {object, identity} pair)
void WOR_fn_vOnObjectLoaded(uintptr_t ulSlot, uintptr_t, uintptr_t, uintptr_t);

// Starts the current world (WOR_g_pstCurrentWorld).
void WOR_fn_vStartWorld();
// Prepares one object of a world being started or included.
void WOR_fn_vPrepareObject(WOR_cl_World* world, OBJ_cl_GameObject* object, uint8_t included);

// The ideal processor of the start thread for a thread count.
uint32_t WOR_fn_ulStartThreadProcessor(uint32_t threadCount);
